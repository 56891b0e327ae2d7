// The window classes and live windows behind the Win32 handles.
#pragma once

#include <SDL2/SDL_stdinc.h>

#include <memory>
#include <optional>

#include "platform/win32.h"
#include "platform/win32/message_queue.h"

struct SDL_Window;

namespace platform {

struct WindowRecord {
    HWND handle;
    SDL_Window* sdlWindow;
    WNDPROC procedure;
    std::shared_ptr<MessageQueue> queue;  // of the thread that created the window
};

// 0 when the name is empty, the procedure missing or the class already registered.
ATOM AddWindowClass(const WNDCLASSA& windowClass);
// Null when no class of that name (compared as Windows does, ignoring case) exists.
WNDPROC ProcedureOfClass(const char* className);

// Handles are never reused, so a stale one is simply unknown.
HWND AddWindow(SDL_Window* sdlWindow, WNDPROC procedure, std::shared_ptr<MessageQueue> queue);
std::optional<WindowRecord> LookUpWindow(HWND window);
HWND WindowOfSdlId(Uint32 sdlWindowId);
// Marks the window as being destroyed; false when it is unknown or already on its way out.
bool BeginDestroyWindow(HWND window);
void RemoveWindow(HWND window);

// Calls the window's procedure at once, as Windows' SendMessage does on the window's thread;
// 0 for an unknown window.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

HWND DesktopWindowHandle();

}  // namespace platform
