// A gtest fixture with a fresh test window for every test, and one window for a whole test
// program.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/win32/window_sdl.h"
#include "tests/support/test_window.h"

namespace testsupport {

class WindowTest : public ::testing::Test {
  protected:
    explicit WindowTest(const WindowOptions& options = {}) : options_(options) {}

    void SetUp() override {
        ASSERT_TRUE(platform::InitVideo()) << SDL_GetError();
        owned_.emplace(options_);
        window = owned_->Handle();
        ASSERT_NE(window, nullptr) << "class " << options_.className;
        Drain();
    }
    void TearDown() override {
        owned_.reset();
        window = nullptr;
    }

    static std::vector<MSG> Drain() { return DrainMessages(); }
    static void DispatchAll() { DispatchMessages(); }
    Uint32 SdlId() const { return owned_->SdlId(); }
    void PushKey(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE,
                 Uint8 repeat = 0) const {
        ASSERT_TRUE(owned_->PushKey(type, scancode, sym, mod, repeat));
    }
    static void PushWindowEvent(Uint8 which, Uint32 windowId) {
        ASSERT_TRUE(testsupport::PushWindowEvent(which, windowId));
    }

    HWND window = nullptr;

  private:
    WindowOptions options_;
    std::optional<TestWindow> owned_;
};

// For tests that only hand a window on (a sound device's cooperative window): created on first
// use and kept until the program ends.
inline HWND ProgramWindow() {
    static const HWND window = CreateTestWindow({.className = "ProgramWindow"});
    EXPECT_NE(window, nullptr);
    return window;
}

}  // namespace testsupport
