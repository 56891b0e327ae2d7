#include <vector>

#include "app/input.h"
#include "app/startup.h"
#include "app/timeline.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "platform/win32/desktop.h"
#include "platform/win32/performance_counter.h"
#include "render/renderer.h"
#include "tests/support/window_test.h"

namespace {

constexpr std::int64_t frequency = 10'000'000;
constexpr std::int64_t oneUnit = 170'000;  // 17 ms

// The show leaves its device, textures and music to the end of the process; a test that runs
// it more than once takes them down after each run.
void EndShow() {
    renderer.ReleaseDevice();
    MusicStop();
    SoundShutdown();
}

// A window of the show's own procedure.
class ShellTest : public testsupport::WindowTest {
  protected:
    ShellTest() : testsupport::WindowTest({.procedure = WindowProc, .className = "ShellTest"}) {}

    void SetUp() override {
        testsupport::WindowTest::SetUp();
        ClearKeyState();
    }

    void TearDown() override {
        testsupport::WindowTest::TearDown();
        SetCursor(reinterpret_cast<HCURSOR>(1));
        platform::SetPerformanceCounter(nullptr);
        platform::SetDesktopSize(0, 0);
    }

    void PushFocus(Uint8 which) const { PushWindowEvent(which, SdlId()); }
};

TEST_F(ShellTest, KeyTableFollowsKeyDownAndUpOnly) {
    struct Step {
        UINT message;
        WPARAM key;
        std::int32_t after;  // keyState[key] afterwards
    } steps[] = {
        {WM_KEYDOWN, VK_LEFT, 1}, {WM_KEYDOWN, VK_LEFT, 1},  // auto-repeat
        {WM_KEYUP, VK_LEFT, 0},   {WM_KEYDOWN, VK_ESCAPE, 1},
        {WM_SYSKEYDOWN, 'A', 0},                            // pressed with Alt held: not recorded
        {WM_KEYDOWN, VK_UP, 1},   {WM_SYSKEYUP, VK_UP, 1},  // released with Alt held
        {WM_KILLFOCUS, VK_UP, 1}, {WM_KEYUP, VK_UP, 0},
    };
    for (const Step& s : steps) {
        WindowProc(window, s.message, s.key, 0);
        EXPECT_EQ(keyState[s.key], s.after) << s.message << " " << s.key;
    }
    // Escape touches nothing but its own entry, and nothing was queued.
    for (int key = 0; key < 256; ++key) {
        if (key != VK_ESCAPE) {
            EXPECT_EQ(keyState[key], 0) << key;
        }
    }
    EXPECT_TRUE(Drain().empty());
}

// When focus leaves, SDL releases every held key before it reports the loss; Windows sends a
// window that loses focus no such key-up, so held keys stay held in the table.
TEST_F(ShellTest, KeysHeldWhenFocusLeavesStayHeld) {
    PushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT);
    PushKey(SDL_KEYUP, SDL_SCANCODE_LEFT, SDLK_LEFT);  // released in the window
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_PAGEUP, SDLK_PAGEUP);
    PushKey(SDL_KEYUP, SDL_SCANCODE_UP, SDLK_UP);  // SDL's reset of its keyboard
    PushKey(SDL_KEYUP, SDL_SCANCODE_PAGEUP, SDLK_PAGEUP);
    PushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
    PushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushKey(SDL_KEYUP, SDL_SCANCODE_PAGEUP, SDLK_PAGEUP);  // released after focus came back
    for (MSG& message : Drain()) DispatchMessageA(&message);
    EXPECT_EQ(keyState[VK_UP], 1);
    EXPECT_EQ(keyState[VK_LEFT], 0);
    EXPECT_EQ(keyState[VK_PRIOR], 0);
}

TEST_F(ShellTest, KeyCodesOutsideTheTableAreIgnored) {
    for (WPARAM key : {WPARAM{256}, WPARAM{0x1FF}, WPARAM{0xFFFFFFFF}}) {
        EXPECT_EQ(WindowProc(window, WM_KEYDOWN, key, 0), 0);
        EXPECT_EQ(WindowProc(window, WM_KEYUP, key, 0), 0);
    }
    for (std::int32_t entry : keyState) EXPECT_EQ(entry, 0);
}

TEST_F(ShellTest, F12RecordsItsKeyAndAsksToQuit) {
    WindowProc(window, WM_KEYDOWN, VK_F12, 0);
    EXPECT_EQ(keyState[VK_F12], 1);
    const std::vector<MSG> queued = Drain();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].hwnd, window);
    EXPECT_EQ(queued[0].message, WM_QUIT);
}

TEST_F(ShellTest, ActivationAndCursorAreAnsweredHere) {
    EXPECT_EQ(WindowProc(window, WM_ACTIVATE, WA_ACTIVE, 0), 0);
    EXPECT_EQ(WindowProc(window, WM_ACTIVATEAPP, TRUE, 0), 0);
    EXPECT_EQ(WindowProc(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), HTCLIENT), 1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(Drain().empty());
}

TEST_F(ShellTest, ClosingDestroysTheWindowAndQueuesOneQuit) {
    EXPECT_EQ(WindowProc(window, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(window));
    const std::vector<MSG> queued = Drain();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].message, WM_QUIT);
}

TEST_F(ShellTest, PumpHandlesOneMessageAndReportsQuitOnce) {
    EXPECT_TRUE(PumpMessages());  // empty queue

    PushKey(SDL_KEYDOWN, SDL_SCANCODE_PAGEUP, SDLK_PAGEUP);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_F12, SDLK_F12);
    EXPECT_TRUE(PumpMessages());
    EXPECT_EQ(keyState[VK_PRIOR], 1);
    EXPECT_EQ(keyState[VK_F12], 0);  // one message per call
    EXPECT_TRUE(PumpMessages());
    EXPECT_EQ(keyState[VK_F12], 1);
    EXPECT_FALSE(PumpMessages());  // the quit F12 asked for
    EXPECT_TRUE(PumpMessages());
    EXPECT_TRUE(Drain().empty());
}

TEST_F(ShellTest, TimelineRunsUntilTheClockReachesTheEnd) {
    struct Case {
        std::int64_t step;  // counts per pass
        int passes;
    } cases[] = {
        {oneUnit, 2240},
        {100 * oneUnit, 23},  // 2200 after 22 passes, 2300 after 23
        {3000 * oneUnit, 1},  // one long stall ends it at once
    };
    for (const Case& c : cases) {
        platform::SteppingCounter counter(frequency, c.step);
        platform::SetPerformanceCounter(&counter);
        // Quit requests and closing the window do not stop it.
        PostMessageA(window, WM_QUIT, 0, 0);
        PostMessageA(window, WM_CLOSE, 0, 0);
        RunTimeline();
        // The music and its device end with the show, not with the process.
        EXPECT_EQ(streamBuffer, nullptr);
        EXPECT_EQ(soundDevice, nullptr);
        EndShow();
        LARGE_INTEGER reads;
        QueryPerformanceCounter(&reads);
        // One reading at the clock's start and one per pass.
        EXPECT_EQ(reads.QuadPart, (1 + c.passes) * c.step) << c.step;
    }
}

TEST_F(ShellTest, WinMainOpensTheDesktopWindowAndReturnsAfterTheShow) {
    // Steps of ten units keep the drawing to 224 frames.
    platform::SteppingCounter counter(frequency, 10 * oneUnit);
    platform::SetPerformanceCounter(&counter);
    platform::SetDesktopSize(1920, 1080);
    keyState[VK_LEFT] = 1;
    PostQuitMessage(0);  // taken and dropped by the warm-up

    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT), 0);
    EndShow();

    EXPECT_EQ(desktopWidth, 1920);
    EXPECT_EQ(desktopHeight, 1080);
    ASSERT_TRUE(IsWindow(appWindow));
    SDL_Window* sdlWindow = platform::SdlWindowOf(appWindow);
    ASSERT_NE(sdlWindow, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "Orvanthe");
    EXPECT_TRUE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_BORDERLESS);
    int x = -1, y = -1;
    SDL_GetWindowPosition(sdlWindow, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    RECT client;
    ASSERT_TRUE(GetClientRect(appWindow, &client));
    EXPECT_EQ(client.right, 1920);
    EXPECT_EQ(client.bottom, 1080);
    EXPECT_TRUE(IsWindowVisible(appWindow));
    EXPECT_EQ(keyState[VK_LEFT], 0);

    LARGE_INTEGER reads;
    QueryPerformanceCounter(&reads);
    EXPECT_EQ(reads.QuadPart, 225 * 10 * oneUnit);

    // What is left is the close request posted at the end, never taken by the show.
    const std::vector<MSG> queued = Drain();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].hwnd, appWindow);
    EXPECT_EQ(queued[0].message, WM_CLOSE);
    DestroyWindow(appWindow);
}

}  // namespace
