// The recording's own clock at each click: steady on a steady server, stepped after a stall.
#include "tests/sync/beat_offsets.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr long long kRate = 1000;  // a frame a millisecond
constexpr long long kMs = 1'000'000;

// Chunks of 10 frames from `start` ns, their stamps drifting by `drift` ns a chunk and moved by
// `shift` ns from chunk `from` on.
std::vector<synctest::Chunk> Chunks(int count, long long start, int from, long long shift,
                                    long long drift = 0) {
    std::vector<synctest::Chunk> chunks;
    for (int i = 0; i < count; ++i) {
        chunks.push_back({i * 10LL, start + i * (10 * kMs + drift) + (i >= from ? shift : 0)});
    }
    return chunks;
}

struct StepCase {
    const char* name;
    int shiftFrom;  // chunk
    long long shift;
    long long drift;
};

TEST(ClockStepsTest, ShowsWhereTheRecordingsClockSteppedFromItsStart) {
    const std::vector<StepCase> cases = {
        {"steady", 1000, 0, 0},
        {"a stall that shifts the rest", 220, 120 * kMs, 0},
        {"a stall soon after the first click", 70, 80 * kMs, 0},
        {"a recorder late by a little", 320, 3 * kMs, 0},
        {"a clock that drifts, then steps", 320, 40 * kMs, 6'000},
    };
    for (const StepCase& c : cases) {
        const auto chunks = Chunks(500, 5'000 * kMs, c.shiftFrom, c.shift, c.drift);
        // A click every 50 chunks, 4 ms into its chunk, as heard by that chunk's stamp.
        std::vector<long long> clicks;
        for (std::size_t at = 50; at < 500; at += 50) clicks.push_back(chunks[at].heard + 4 * kMs);
        const auto steps = synctest::ClockSteps(chunks, clicks, kRate);
        ASSERT_EQ(steps.size(), clicks.size()) << c.name;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const int chunk = 50 * static_cast<int>(i + 1);
            const double expected = chunk >= c.shiftFrom ? static_cast<double>(c.shift) / 1e6 : 0;
            EXPECT_NEAR(steps[i], expected, 0.1) << c.name << ", click " << i;
        }
    }
}

TEST(ClockStepsTest, TellsTheSteadyDriftFromASingleStep) {
    struct Case {
        const char* name;
        int shiftFrom;
        long long shift;
        long long drift;  // ns a chunk of 10 ms
    };
    for (const Case& c :
         {Case{"steady", 1000, 0, 0}, Case{"a sink that runs fast", 1000, 0, -2'300},
          Case{"one that runs slow, then steps", 220, 60 * kMs, 1'500}}) {
        const auto chunks = Chunks(500, 5'000 * kMs, c.shiftFrom, c.shift, c.drift);
        std::vector<long long> clicks;
        for (std::size_t at = 25; at < 500; at += 25) clicks.push_back(chunks[at].heard + 4 * kMs);
        EXPECT_NEAR(synctest::ClockDrift(chunks, clicks, kRate) * 1e6,
                    static_cast<double>(c.drift) / (10 * kMs) * 1e6, 1.0)
            << c.name;
    }
}

TEST(ClockStepsTest, AClickBeforeAnyChunkHasNoStep) {
    const auto chunks = Chunks(10, 1'000 * kMs, 3, 50 * kMs);
    EXPECT_EQ(synctest::ClockSteps(chunks, {10 * kMs}, kRate), std::vector<double>{0.0});
}

}  // namespace
