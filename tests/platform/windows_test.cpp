/*
 * Drives the Win32 window calls on the fixture's popup and checks the answers, partly against the
 * SDL window behind the handle. The tests cover visibility, client and desktop size, refusal of
 * bad handles and class registration. The fixture supplies the window and its registered class
 * "Recording" before a test body runs, and the class test relies on that name being taken.
 */
#include "platform/win32/desktop.h"
#include "tests/platform/window_fixture.h"

namespace {

using testing_window::Recording;
using testing_window::WindowTest;

TEST_F(WindowTest, IsCreatedHiddenAndShowWindowReportsThePreviousVisibility) {
    EXPECT_FALSE(IsWindowVisible(window));
    // The steps share one window, so `previous` in a row equals `visible` in the row before it.
    // The last row shows a window that is already shown: it returns TRUE and changes nothing.
    struct Step {
        int command;
        BOOL previous;
        BOOL visible;
    } steps[] = {{SW_SHOWDEFAULT, FALSE, TRUE}, {SW_HIDE, TRUE, FALSE},
                 {SW_SHOWNORMAL, FALSE, TRUE},  {SW_HIDE, TRUE, FALSE},
                 {SW_SHOW, FALSE, TRUE},        {SW_SHOW, TRUE, TRUE}};
    for (const Step& s : steps) {
        EXPECT_EQ(ShowWindow(window, s.command), s.previous) << s.command;
        EXPECT_EQ(IsWindowVisible(window), s.visible) << s.command;
        EXPECT_EQ(IsIconic(window), FALSE) << s.command;
    }
    // Minimising needs a window system that does it; the window is shown either way.
    ShowWindow(window, SW_HIDE);
    ShowWindow(window, SW_SHOWMINIMIZED);
    EXPECT_TRUE(IsWindowVisible(window));
    // Compared with SDL's own flag instead of a fixed value, because not every video driver
    // minimises.
    EXPECT_EQ(IsIconic(window) != 0,
              (SDL_GetWindowFlags(platform::SdlWindowOf(window)) & SDL_WINDOW_MINIMIZED) != 0);
}

TEST_F(WindowTest, PopupIsABorderlessSdlWindowOfTheGivenSizeAndTitle) {
    SDL_Window* sdlWindow = platform::SdlWindowOf(window);
    ASSERT_NE(sdlWindow, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_BORDERLESS);
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "Test");
    RECT rect;
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 200);
    EXPECT_TRUE(UpdateWindow(window));
}

TEST_F(WindowTest, DesktopReportsTheDisplayOrTheChosenSize) {
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
    RECT rect;
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &rect));
    EXPECT_EQ(rect.right - rect.left, mode.w);
    EXPECT_EQ(rect.bottom - rect.top, mode.h);

    // The chosen size replaces the display's until the call with a zero width below drops it
    // again.
    platform::SetDesktopSize(1920, 1080);
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &rect));
    EXPECT_EQ(rect.right, 1920);
    EXPECT_EQ(rect.bottom, 1080);

    platform::SetDesktopSize(0, 720);  // not a size: back to the display
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &rect));
    EXPECT_EQ(rect.right, mode.w);
    EXPECT_EQ(rect.bottom, mode.h);

    EXPECT_EQ(platform::SdlWindowOf(GetDesktopWindow()), nullptr);
    // A valid handle does not excuse a null rectangle: the call fails instead of writing.
    EXPECT_FALSE(GetClientRect(GetDesktopWindow(), nullptr));
}

TEST_F(WindowTest, UnknownAndDestroyedHandlesAreRefused) {
    ASSERT_TRUE(DestroyWindow(window));
    int notAWindow = 0;
    // Three kinds of bad handle: one that was valid until just now, one that points at an
    // unrelated int, and null. A handle therefore has to be recognised before anything is read
    // through it.
    for (HWND bad : {window, reinterpret_cast<HWND>(&notAWindow), static_cast<HWND>(nullptr)}) {
        RECT rect = {1, 2, 3, 4};
        EXPECT_FALSE(GetClientRect(bad, &rect));
        EXPECT_FALSE(IsWindow(bad));
        EXPECT_FALSE(IsWindowVisible(bad));
        EXPECT_FALSE(IsIconic(bad));
        EXPECT_FALSE(ShowWindow(bad, SW_SHOW));
        EXPECT_FALSE(UpdateWindow(bad));
        EXPECT_EQ(platform::SdlWindowOf(bad), nullptr);
    }
    // A new window never takes an old handle.
    const HWND next = CreateWindowExA(0, "Recording", "Next", WS_POPUP, 0, 0, 8, 8, nullptr,
                                      nullptr, nullptr, nullptr);
    EXPECT_NE(next, window);
    DestroyWindow(next);
}

TEST_F(WindowTest, ClassesAreRegisteredOnceByNameIgnoringCase) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Recording;
    windowClass.lpszClassName = "RECORDING";
    // Zero means refusal. The name differs from the fixture's class only in case, so it counts as
    // a duplicate.
    EXPECT_EQ(RegisterClassA(&windowClass), 0);
    windowClass.lpszClassName = "Second";
    EXPECT_NE(RegisterClassA(&windowClass), 0);
    windowClass.lpszClassName = "NoProcedure";
    windowClass.lpfnWndProc = nullptr;
    EXPECT_EQ(RegisterClassA(&windowClass), 0);
    EXPECT_EQ(RegisterClassA(nullptr), 0);

    // The refused registration left no class behind, so there is nothing to create a window from.
    EXPECT_EQ(CreateWindowExA(0, "NoProcedure", "x", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    // Registered as "Second" and found as "second": the lookup ignores case just as registration
    // does.
    const HWND second =
        CreateWindowExA(0, "second", "x", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(second, nullptr);
    DestroyWindow(second);
}

}  // namespace
