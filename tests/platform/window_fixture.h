// A test window of a recording class: every message its procedure is given is logged.
#pragma once

#include <vector>

#include "tests/support/window_test.h"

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

class WindowTest : public testsupport::WindowTest {
  protected:
    WindowTest()
        : testsupport::WindowTest(
              {.procedure = Recording, .className = "Recording", .width = 320, .height = 200}) {}

    void SetUp() override {
        testsupport::WindowTest::SetUp();
        Log().clear();
    }
    void TearDown() override {
        testsupport::WindowTest::TearDown();
        Log().clear();
    }
};

}  // namespace testing_window
