// The device's calls into the window layer.
#include "platform/d3d9/window_link.h"

#include "platform/window_sdl.h"

// Until the window layer is linked in these resolve to null and the device behaves as on a
// machine without a display: a 1920 x 1080 desktop and no window to lose or show.
HWND GetDesktopWindow() __attribute__((weak));
BOOL GetClientRect(HWND window, RECT* rect) __attribute__((weak));
BOOL IsWindow(HWND window) __attribute__((weak));
BOOL IsWindowVisible(HWND window) __attribute__((weak));
BOOL IsIconic(HWND window) __attribute__((weak));
namespace platform {
SDL_Window* SdlWindowOf(HWND window) __attribute__((weak));
}

namespace d3d9sw {

bool DesktopSize(UINT* width, UINT* height) {
    if (!GetDesktopWindow) {
        *width = 1920;
        *height = 1080;
        return true;
    }
    return ClientSize(GetDesktopWindow(), width, height);
}

bool ClientSize(HWND window, UINT* width, UINT* height) {
    RECT rect{};
    if (!GetClientRect || !GetClientRect(window, &rect)) return false;
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    *width = static_cast<UINT>(rect.right - rect.left);
    *height = static_cast<UINT>(rect.bottom - rect.top);
    return true;
}

bool WindowCannotShow(HWND window) {
    if (!window || !IsWindow) return false;  // a device without a window is never lost by one
    return !IsWindow(window) || IsIconic(window) || !IsWindowVisible(window);
}

SDL_Window* SdlWindow(HWND window) {
    if (!window || !platform::SdlWindowOf) return nullptr;
    return platform::SdlWindowOf(window);
}

}  // namespace d3d9sw
