// The performance counter and Sleep, over CLOCK_MONOTONIC and nanosleep.
#include <cerrno>
#include <ctime>

#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "platform/debug_channel.h"
#include "platform/win32.h"
#include "platform/win32/performance_counter.h"

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

std::atomic<platform::PerformanceCounter*> replacement{nullptr};

std::int64_t MonotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

}  // namespace

namespace platform {

void SetPerformanceCounter(PerformanceCounter* counter) {
    replacement.store(counter);
}

}  // namespace platform

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr)
        return platform::Refuse(platform::Channel::kWin32, FALSE, "no frequency to fill");
    platform::PerformanceCounter* counter = replacement.load();
    frequency->QuadPart = counter != nullptr ? counter->Frequency() : nanosecondsPerSecond;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* value) {
    if (value == nullptr)
        return platform::Refuse(platform::Channel::kWin32, FALSE, "no counter to fill");
    platform::PerformanceCounter* counter = replacement.load();
    value->QuadPart = counter != nullptr ? counter->Read() : MonotonicNanoseconds();
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        // Windows gives up the rest of the time slice.
        sched_yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) pause();
    }
    // Linux lets a sleep run 50 us long by default so that wake-ups can be batched; a
    // millisecond's sleep, as the message pumps take them, is then 5 % long. One nanosecond of
    // slack, set once for each thread that sleeps.
    static thread_local const bool tightened = prctl(PR_SET_TIMERSLACK, 1UL) == 0;
    (void)tightened;
    timespec remaining = {static_cast<time_t>(milliseconds / 1000),
                          static_cast<long>(milliseconds % 1000) * 1'000'000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
