/*
 * Checks how video starts when the environment names no display: with no driver chosen, InitVideo
 * and the desktop query fail, while a driver named in SDL_VIDEODRIVER is used. The variables are
 * changed inside the child, before its first video call, and the result comes back as the exit
 * code.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win32.h"
#include "platform/win32/window_sdl.h"

namespace {

// Each case runs in a child process: video is started once per process.
void WithoutDisplay() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

TEST(VideoDeathTest, HeadlessFallbackCountsAsNoDisplay) {
    EXPECT_EXIT(
        {
            WithoutDisplay();
            unsetenv("SDL_VIDEODRIVER");
            std::exit(platform::InitVideo() ? 0 : 3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(VideoDeathTest, NoWindowWithoutADisplay) {
    EXPECT_EXIT(
        {
            WithoutDisplay();
            unsetenv("SDL_VIDEODRIVER");
            RECT rect;
            const bool desktop = GetClientRect(GetDesktopWindow(), &rect);
            std::exit(desktop ? 0 : 3);
        },
        ::testing::ExitedWithCode(3), "");
}

// Here 3 stands for success, unlike above. InitVideo runs twice, so a repeated call must succeed
// too.
TEST(VideoDeathTest, HeadlessDriverAskedForIsUsed) {
    for (const char* driver : {"offscreen", "dummy"}) {
        EXPECT_EXIT(
            {
                WithoutDisplay();
                setenv("SDL_VIDEODRIVER", driver, 1);
                std::exit(platform::InitVideo() && platform::InitVideo() ? 3 : 0);
            },
            ::testing::ExitedWithCode(3), "")
            << driver;
    }
}

}  // namespace
