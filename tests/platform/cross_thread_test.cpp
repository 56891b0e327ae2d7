/*
 * Posts a message from a second thread while the test thread waits in GetMessageA, and checks that
 * the wait ends with that message.
 */
#include "tests/platform/window_fixture.h"

namespace {

using testing_window::WindowTest;

struct Post {
    HWND window;
    UINT message;
};

DWORD PostLater(LPVOID parameter) {
    const Post* post = static_cast<Post*>(parameter);
    // Gives the test thread time to block in GetMessageA before the post arrives.
    Sleep(30);
    PostMessageA(post->window, post->message, 7, 0);
    return 0;
}

TEST_F(WindowTest, GetMessageWaitsForAPostFromAnotherThread) {
    Post post{window, 0x0400};
    HANDLE thread = CreateThread(nullptr, 0, PostLater, &post, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    MSG message;
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.message, 0x0400u);
    EXPECT_EQ(message.wParam, 7u);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

}  // namespace
