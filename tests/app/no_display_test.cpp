/*
 * Runs WinMain in a child process without any display variables set, and checks its exit code and
 * its whole standard error.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win32.h"

namespace {

TEST(NoDisplayDeathTest, WinMainSaysSoInOneLineAndFails) {
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            std::exit(WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT));
        },
        ::testing::ExitedWithCode(1), "^Orvanthe: cannot open a window \\([^\n]+\\)\n$");
}

}  // namespace
