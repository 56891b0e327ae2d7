// The device's calls into the window layer.
#include "platform/d3d9/window_link.h"

#include "platform/win32/window_sdl.h"

namespace d3d9sw {

bool DesktopSize(UINT* width, UINT* height) {
    return ClientSize(GetDesktopWindow(), width, height);
}

bool ClientSize(HWND window, UINT* width, UINT* height) {
    RECT rect{};
    if (!GetClientRect(window, &rect)) return false;
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    *width = static_cast<UINT>(rect.right - rect.left);
    *height = static_cast<UINT>(rect.bottom - rect.top);
    return true;
}

bool WindowCannotShow(HWND window) {
    if (!window) return false;  // a device without a window is never lost by one
    return !IsWindow(window) || IsIconic(window) || !IsWindowVisible(window);
}

SDL_Window* SdlWindow(HWND window) {
    if (!window) return nullptr;
    return platform::SdlWindowOf(window);
}

void SetWindowEndHook(void (*hook)(HWND window)) {
    platform::SetWindowEndHook(hook);
}

}  // namespace d3d9sw
