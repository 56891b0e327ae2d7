// What Windows does by default with the messages a window procedure passes on: closing on
// WM_CLOSE, the close command on Alt+F4, and nothing for the rest.
#include "platform/win32/window_registry.h"

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    constexpr LPARAM altHeld = LPARAM{1} << 29;
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4 && (lParam & altHeld) != 0) {
                platform::SendToWindow(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits are Windows' own.
            if ((wParam & 0xFFF0) == SC_CLOSE) platform::SendToWindow(window, WM_CLOSE, 0, 0);
            return 0;
        default:
            return 0;
    }
}
