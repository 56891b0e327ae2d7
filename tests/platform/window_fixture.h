// A window of a recording class on SDL's headless video, and helpers to inject SDL input.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32.h"
#include "platform/win32/window_sdl.h"

namespace testing_window {

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Everything the recording procedure was given, in order.
inline std::vector<Received>& Log() {
    static std::vector<Received> log;
    return log;
}

inline LRESULT CALLBACK Recording(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back({window, message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

inline std::vector<UINT> LoggedMessages() {
    std::vector<UINT> messages;
    for (const Received& r : Log()) messages.push_back(r.message);
    return messages;
}

class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(platform::InitVideo()) << SDL_GetError();
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = Recording;
        windowClass.lpszClassName = "Recording";
        RegisterClassA(&windowClass);
    }

    void SetUp() override {
        window = CreateWindowExA(0, "Recording", "Test", WS_POPUP, 0, 0, 320, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        Drain();
        Log().clear();
    }

    void TearDown() override {
        if (IsWindow(window)) DestroyWindow(window);
        Drain();
        Log().clear();
    }

    // Takes every queued message, without dispatching.
    static std::vector<MSG> Drain() {
        std::vector<MSG> taken;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) taken.push_back(message);
        return taken;
    }

    static void DispatchAll() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }

    Uint32 SdlId() const { return SDL_GetWindowID(platform::SdlWindowOf(window)); }

    void PushKey(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE,
                 Uint8 repeat = 0) const {
        SDL_Event event = {};
        event.key.type = type;
        event.key.windowID = SdlId();
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    void PushWindowEvent(Uint8 which, Uint32 windowId) const {
        SDL_Event event = {};
        event.window.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId;
        event.window.event = which;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    HWND window = nullptr;
};

}  // namespace testing_window
