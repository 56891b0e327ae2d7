/*
 * Checks the performance counter and Sleep against the system clock, then puts replacement
 * counters in its place. Counter and Frequency read through the Windows calls, so they see
 * whichever source is installed.
 */
#include <gtest/gtest.h>

#include "platform/win32.h"
#include "platform/win32/performance_counter.h"

namespace {

std::int64_t Counter() {
    LARGE_INTEGER value;
    EXPECT_TRUE(QueryPerformanceCounter(&value));
    return value.QuadPart;
}

std::int64_t Frequency() {
    LARGE_INTEGER value;
    EXPECT_TRUE(QueryPerformanceFrequency(&value));
    return value.QuadPart;
}

// Puts the system clock back whatever a test installed.
class CounterTest : public ::testing::Test {
  protected:
    // The installed counter is shared by the whole process, so one left behind would answer later
    // tests too.
    void TearDown() override { platform::SetPerformanceCounter(nullptr); }
};

TEST_F(CounterTest, SystemCounterIsMonotonicAndSleepWaitsAtLeastItsTime) {
    const std::int64_t frequency = Frequency();
    ASSERT_GT(frequency, 0);
    const std::int64_t before = Counter();
    Sleep(20);
    const std::int64_t after = Counter();
    // Converts 20 ms to ticks: at 10,000,000 ticks a second that is 200,000.
    EXPECT_GE(after - before, frequency * 20 / 1000);
    EXPECT_GE(Counter(), after);
}

TEST_F(CounterTest, ReplacementAnswersUntilRemoved) {
    platform::ManualCounter manual(10'000'000, 5);
    platform::SetPerformanceCounter(&manual);
    EXPECT_EQ(Frequency(), 10'000'000);
    EXPECT_EQ(Counter(), 5);
    manual.Advance(170'000);
    EXPECT_EQ(Counter(), 170'005);
    // Set may move the counter backwards, even below zero.
    manual.Set(-3);
    EXPECT_EQ(Counter(), -3);

    platform::SetPerformanceCounter(nullptr);
    EXPECT_GT(Counter(), 0);  // the system clock counts from boot
}

TEST_F(CounterTest, SteppingCounterMovesOneStepPerRead) {
    platform::SteppingCounter stepping(1000, 17);
    platform::SetPerformanceCounter(&stepping);
    const std::int64_t first = Counter();
    EXPECT_EQ(Counter() - first, 17);
    // The third read is two steps from the first: 2 * 17 = 34.
    EXPECT_EQ(Counter() - first, 34);
}

TEST(CounterArguments, NullOutputIsRefused) {
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

}  // namespace
