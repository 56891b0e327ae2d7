/*
 * Drives the clock with a manual counter in place of the hardware one, so the expected times are
 * exact. A counter is installed first, then ClockStart takes the starting reading, and
 * ClockElapsed returns the time since the previous reading in units of 17 ms.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "app/clock.h"
#include "platform/win32/performance_counter.h"

namespace {

class ClockTest : public ::testing::Test {
  protected:
    // The counters are locals of the tests, so the pointer to them must not outlive the test body.
    void TearDown() override { platform::SetPerformanceCounter(nullptr); }
};

TEST_F(ClockTest, ElapsedIsMillisecondsOverSeventeen) {
    // Expected is counts / frequency * 1000 / 17: 38,080,000 counts at 10 MHz are 3808 ms, or 224
    // units.
    struct Case {
        std::int64_t frequency;
        std::int64_t start;
        std::int64_t counts;
        float expected;
    } cases[] = {
        {10'000'000, 0, 0, 0.0f},
        {10'000'000, 12345, 170'000, 1.0f},     // 17 ms
        {10'000'000, 0, 38'080'000, 224.0f},    // 3.808 s
        {10'000'000, 0, 380'800'000, 2240.0f},  // the whole show
        {1'000'000'000, 5, 17'000'000, 1.0f},
        {3'579'545, 0, 3'579'545, 58.823528f},                                    // one second
        {10'000, std::numeric_limits<std::int64_t>::max() - 5, 10, 0.05882353f},  // wraps
    };
    for (const Case& c : cases) {
        platform::ManualCounter counter(c.frequency, c.start);
        platform::SetPerformanceCounter(&counter);
        ClockStart();
        counter.Advance(c.counts);  // wraps past the largest value like the hardware would
        EXPECT_FLOAT_EQ(ClockElapsed(), c.expected) << c.frequency << " " << c.counts;
        // The reading just taken is the start of the next measurement.
        EXPECT_EQ(ClockElapsed(), 0.0f);
    }
}

TEST_F(ClockTest, StepsAddUpToTheShowLength) {
    platform::ManualCounter counter(10'000'000);
    platform::SetPerformanceCounter(&counter);
    ClockStart();
    float total = 0.0f;
    for (int frame = 0; frame < 2240; ++frame) {
        counter.Advance(170'000);
        total += ClockElapsed();
    }
    // Steps of exactly 1.0 add up without rounding at this size, so no tolerance is needed.
    EXPECT_EQ(total, 2240.0f);
}

}  // namespace
