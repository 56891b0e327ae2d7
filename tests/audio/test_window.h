// The window a sound device cooperates with, on SDL's headless video.
#pragma once

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "platform/win32/window_sdl.h"

namespace audiotest {

// One window for the whole test program.
inline HWND TestWindow() {
    static HWND window = [] {
        if (!platform::InitVideo()) return HWND{};
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "AudioTest";
        RegisterClassA(&windowClass);
        return CreateWindowExA(0, "AudioTest", "Audio", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr,
                               nullptr, nullptr);
    }();
    EXPECT_NE(window, nullptr);
    return window;
}

}  // namespace audiotest
