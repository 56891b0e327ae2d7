// What the device asks of the window layer, in one place.
#pragma once

#include "platform/win32.h"

struct SDL_Window;

namespace d3d9sw {

// Size of the desktop window's client rectangle; false when it cannot be read.
bool DesktopSize(UINT* width, UINT* height);
// Client size of a window; false for a null or unknown window.
bool ClientSize(HWND window, UINT* width, UINT* height);
// A window that is minimised, hidden or gone: a device on it counts as lost.
bool WindowCannotShow(HWND window);
// The SDL window behind a handle, or null.
SDL_Window* SdlWindow(HWND window);
// `hook` runs just before any window's SDL window, and its surface with it, is destroyed.
void SetWindowEndHook(void (*hook)(HWND window));

}  // namespace d3d9sw
