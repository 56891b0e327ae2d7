/*
 * Exercises the message queue and the path from a queued message to the window procedure. Messages
 * enter through PostMessageA, PostQuitMessage or pushed SDL events, and leave through PeekMessageA
 * or GetMessageA. Tests that dispatch them then read Log or LoggedMessages to see what the window
 * procedure received and in which order, including messages sent straight to it that never passed
 * through the queue.
 */
#include <algorithm>

#include "tests/platform/window_fixture.h"

namespace {

using testing_window::Log;
using testing_window::LoggedMessages;
using testing_window::WindowTest;

constexpr UINT kUser = 0x0400;
// As a filter, an HWND of -1 selects just the messages posted without a window.
const HWND threadOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

TEST_F(WindowTest, PostedMessagesArriveInOrderAndPeekingLeavesThemQueued) {
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));

    ASSERT_TRUE(PostMessageA(window, kUser, 1, 2));
    ASSERT_TRUE(PostMessageA(window, kUser + 1, 3, 4));
    // Peeking twice with PM_NOREMOVE must show the same first message, which proves that the first
    // look did not take it.
    for (int look = 0; look < 2; ++look) {
        ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(message.message, kUser);
    }
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.message, kUser);
    EXPECT_EQ(message.wParam, 1u);
    EXPECT_EQ(message.lParam, 2);
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, kUser + 1);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

// A range of 0 to 0 means no range. WM_QUIT ignores the range but not the window: filtering by the
// window leaves it queued, while the other filters return it last.
TEST_F(WindowTest, FiltersSelectByWindowAndRangeAndQuitPassesAnyRange) {
    struct Case {
        HWND filter;
        UINT first, last;
        std::vector<UINT> expected;
    } cases[] = {
        {window, 0, 0, {kUser}},
        {threadOnly, 0, 0, {kUser + 1, WM_QUIT}},
        {nullptr, kUser + 1, kUser + 5, {kUser + 1, WM_QUIT}},
        {nullptr, WM_KEYDOWN, WM_KEYUP, {WM_QUIT}},
        {nullptr, 0, 0, {kUser, kUser + 1, WM_QUIT}},
    };
    for (const Case& c : cases) {
        // A filtered case leaves messages behind, such as the quit after the first case, and these
        // would otherwise show up in the next one.
        Drain();
        ASSERT_TRUE(PostMessageA(window, kUser, 0, 0));
        ASSERT_TRUE(PostMessageA(nullptr, kUser + 1, 0, 0));
        PostQuitMessage(0);
        std::vector<UINT> seen;
        MSG message;
        while (PeekMessageA(&message, c.filter, c.first, c.last, PM_REMOVE)) {
            seen.push_back(message.message);
        }
        EXPECT_EQ(seen, c.expected) << "window " << c.filter << ", " << c.first << ".." << c.last;
    }
}

TEST_F(WindowTest, QuitIsTakenOnceWithItsCode) {
    PostQuitMessage(3);
    MSG message;
    // GetMessageA returns 0 for WM_QUIT alone, which is what ends an ordinary message loop; the
    // exit code travels in wParam.
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    // A quit posted to the window, as the F12 key does, is taken the same way.
    PostMessageA(window, WM_QUIT, 0, 0);
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), 0);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(WindowTest, BadArgumentsAreRefused) {
    MSG message;
    int notAWindow = 0;
    // A valid address that was never handed out as a window.
    const HWND bogus = reinterpret_cast<HWND>(&notAWindow);
    EXPECT_FALSE(PostMessageA(bogus, kUser, 0, 0));
    // Errors return -1, distinct from the 0 that means quit. As -1 is also nonzero, a loop that
    // tests only for truth would carry on.
    EXPECT_EQ(GetMessageA(&message, bogus, 0, 0), -1);
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
    EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageA(nullptr), 0);
}

// A message posted without a window has no procedure to go to, so two are dispatched and one is
// logged.
TEST_F(WindowTest, DispatchCallsTheProcedureAndThreadMessagesGoNowhere) {
    PostMessageA(window, kUser, 5, 6);
    PostMessageA(nullptr, kUser + 1, 0, 0);
    DispatchAll();
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].window, window);
    EXPECT_EQ(Log()[0].message, kUser);
    EXPECT_EQ(Log()[0].wParam, 5u);
    EXPECT_EQ(Log()[0].lParam, 6);
}

TEST_F(WindowTest, CloseDestroysTheWindowAndForgetsItsMessages) {
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE, SdlId());
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_CLOSE);
    // Posted after WM_CLOSE was taken, so it is still queued when the dispatch destroys the
    // window. It must vanish with the window, as the last peek below shows.
    PostMessageA(window, kUser, 0, 0);
    DispatchMessageA(&message);

    EXPECT_EQ(LoggedMessages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(platform::SdlWindowOf(window), nullptr);
    EXPECT_FALSE(PostMessageA(window, kUser, 0, 0));
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(DestroyWindow(window));
}

// The default handling passes the key along: WM_SYSKEYDOWN becomes WM_SYSCOMMAND with SC_CLOSE,
// that becomes WM_CLOSE, and that destroys the window. The leading WM_KEYDOWN is from the plain
// F4.
TEST_F(WindowTest, AltF4ClosesThroughTheSystemCommand) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4);  // F4 alone does nothing
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT);
    DispatchAll();
    const std::vector<UINT> expected = {WM_KEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE,
                                        WM_DESTROY};
    EXPECT_EQ(LoggedMessages(), expected);
    // Stops the test before the index below could run past a short log.
    ASSERT_GE(Log().size(), 3u);
    EXPECT_EQ(Log()[2].wParam, SC_CLOSE);
    EXPECT_FALSE(IsWindow(window));
}

// No WM_QUIT follows by default; a program that wants its loop to end must call PostQuitMessage
// itself.
TEST_F(WindowTest, DestroyingSendsWmDestroyWhoseDefaultPostsNothing) {
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(LoggedMessages(), (std::vector<UINT>{WM_DESTROY}));
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, EventsForOtherWindowsAreDropped) {
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE, SdlId() + 1000);
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE, 0);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(WindowTest, FocusBecomesActivation) {
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, SdlId());
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, SdlId());
    std::vector<std::pair<UINT, WPARAM>> seen;
    for (const MSG& m : Drain()) {
        EXPECT_EQ(m.hwnd, window);
        seen.emplace_back(m.message, m.wParam);
    }
    // Gaining focus reports the application before the window, losing it the window before the
    // application, and the focus message comes last in both.
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_ACTIVATEAPP, TRUE},     {WM_ACTIVATE, WA_ACTIVE}, {WM_SETFOCUS, 0},
        {WM_ACTIVATE, WA_INACTIVE}, {WM_ACTIVATEAPP, FALSE},  {WM_KILLFOCUS, 0}};
    EXPECT_EQ(seen, expected);
}

TEST_F(WindowTest, SetCursorNullHidesThePointerAndReturnsThePrevious) {
    const HCURSOR shown = SetCursor(nullptr);
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    // The previous cursor is the null set above, so null here is the expected answer and not a
    // failure.
    EXPECT_EQ(SetCursor(shown), nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

}  // namespace
