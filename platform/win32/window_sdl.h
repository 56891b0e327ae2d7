// What the rest of the platform layer needs to know of a window beyond Win32's own calls.
#pragma once

#include "platform/host.h"
#include "platform/win32.h"

struct SDL_Window;

namespace platform {

// The SDL window behind a handle from CreateWindowExA; null for the desktop, a destroyed or an
// unknown window.
SDL_Window* SdlWindowOf(HWND window);

// Called on the destroying thread just before a window's SDL window, and its surface with it,
// goes away; one hook for the process, null for none.
using WindowEndHook = void (*)(HWND window);
void SetWindowEndHook(WindowEndHook hook);

// Starts SDL's video and event subsystems once. Honours SDL_VIDEODRIVER; when no driver was asked
// for and SDL can only offer its offscreen one, there is no display and this fails.
bool InitVideo();

// VideoFailureReason (platform/host.h) also covers a failed InitVideo.

}  // namespace platform
