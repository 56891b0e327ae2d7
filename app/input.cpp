// Keys are recorded from WM_KEYDOWN/WM_KEYUP only: system keys (Alt held) and keys released
// elsewhere leave the table as it was. F12 asks to quit, which the show reports but ignores.
#include "app/input.h"

#include <algorithm>
#include <iterator>

std::int32_t keyState[256];

void ClearKeyState() {
    std::fill(std::begin(keyState), std::end(keyState), 0);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Other programs may post key messages with any wParam; only real key codes have an entry.
    const bool keyInTable = wParam < std::size(keyState);
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_ACTIVATE:
        case WM_ACTIVATEAPP:
            return 0;
        case WM_SETCURSOR:
            SetCursor(nullptr);
            return 1;
        case WM_KEYDOWN:
            if (keyInTable) keyState[wParam] = 1;
            if (wParam == VK_F12) PostMessageA(window, WM_QUIT, 0, 0);
            break;
        case WM_KEYUP:
            if (keyInTable) keyState[wParam] = 0;
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
