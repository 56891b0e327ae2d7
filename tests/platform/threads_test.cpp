/*
 * Runs real threads through CreateThread and checks waiting, early exit, handle lifetime and
 * priorities. Most tests share a Gate with their thread: the thread reports its start in progress
 * and waits until the test sets open, so the test can act while the thread is known to be
 * unfinished. It then records its own nice value and reports its end.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/win32.h"

namespace {

// Holds a thread at a point of the test's choosing.
struct Gate {
    std::atomic<bool> open{false};
    // 0 before the routine runs, 1 once it has started, 2 when it has passed the gate.
    std::atomic<int> progress{0};
    // Not atomic: the thread writes it before it ends, and tests read it after waiting for that
    // end.
    int niceSeen = 0;
};

// On Linux a nice value belongs to a single thread, so the kernel's thread id is asked about, not
// the process id.
int OwnNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

DWORD WaitAtGate(LPVOID parameter) {
    auto* gate = static_cast<Gate*>(parameter);
    gate->progress = 1;
    while (!gate->open) Sleep(1);
    gate->niceSeen = OwnNice();
    gate->progress = 2;
    return 0;
}

DWORD EndEarly(LPVOID parameter) {
    auto* gate = static_cast<Gate*>(parameter);
    gate->progress = 1;
    ExitThread(7);
}

TEST(ThreadTest, RunsItsRoutineAndCanBeWaitedFor) {
    Gate gate;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    // The gate is still closed, so the thread cannot have ended and the wait must time out.
    EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
    gate.open = true;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(gate.progress, 2);
    // An ended thread's handle stays usable until it is closed.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(ThreadTest, ExitThreadEndsTheThreadWhereItIsCalled) {
    Gate gate;
    HANDLE thread = CreateThread(nullptr, 64 * 1024, EndEarly, &gate, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // Progress stays at the value set just before ExitThread.
    EXPECT_EQ(gate.progress, 1);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(ThreadTest, HandleOutlivesAThreadClosedWhileRunning) {
    Gate gate;
    HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    // With the handle closed, progress is the only sign of the thread's end. The gate lives on
    // this stack, so the test must not return before the thread has finished with it.
    gate.open = true;
    while (gate.progress != 2) Sleep(1);
}

TEST(ThreadTest, ClosedOrUnknownHandlesAreRefused) {
    Gate gate;
    gate.open = true;
    HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(CloseHandle(thread));

    int unrelated = 0;
    // A closed handle, an address that was never a handle and null must all fail alike.
    for (HANDLE bad : {thread, static_cast<HANDLE>(&unrelated), static_cast<HANDLE>(nullptr)}) {
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
        EXPECT_FALSE(SetThreadPriority(bad, THREAD_PRIORITY_NORMAL));
    }
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

// Each priority step is worth 5 nice levels, up to the limit of 19. Lowering is checked exactly:
// from nice 0, priority -2 gives 10, and from nice 12 it gives 19 instead of 22. Raising may need
// rights the process lacks, so the value only has to be no higher than before.
TEST(ThreadTest, PriorityIsRaisedAsFarAsAllowedAndLoweredExactly) {
    const int processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    struct Case {
        int priority;
        bool accepted;
    } cases[] = {{THREAD_PRIORITY_HIGHEST, true},
                 {-2, true},
                 {THREAD_PRIORITY_NORMAL, true},
                 {3, false},
                 {-16, false}};
    for (const Case& c : cases) {
        Gate gate;
        HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        // Asked for before and after the thread has started alike.
        EXPECT_EQ(SetThreadPriority(thread, c.priority), c.accepted ? TRUE : FALSE) << c.priority;
        gate.open = true;
        ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(thread);
        if (!c.accepted) {
            // A refused priority must leave the thread at the nice value it inherited.
            EXPECT_EQ(gate.niceSeen, processNice) << c.priority;
        } else if (c.priority > 0) {
            EXPECT_LE(gate.niceSeen, processNice) << c.priority;
        } else {
            EXPECT_EQ(gate.niceSeen, std::min(processNice - 5 * c.priority, 19)) << c.priority;
        }
    }

    // On a thread that is already running.
    Gate gate;
    HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr);
    while (gate.progress == 0) Sleep(1);
    EXPECT_TRUE(SetThreadPriority(thread, -1));
    gate.open = true;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(gate.niceSeen, std::min(processNice + 5, 19));
}

}  // namespace
