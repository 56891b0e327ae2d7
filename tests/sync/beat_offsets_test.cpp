// The recording's own clock at each click: steady on a steady server, stepped after a stall.
#include "tests/sync/beat_offsets.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr long long kRate = 1000;  // a frame a millisecond
constexpr long long kMs = 1'000'000;

// Chunks of 10 frames from `start` ns, their stamps moved by `shift` ns from chunk `from` on.
std::vector<synctest::Chunk> Chunks(int count, long long start, int from, long long shift) {
    std::vector<synctest::Chunk> chunks;
    for (int i = 0; i < count; ++i) {
        chunks.push_back({i * 10LL, start + i * 10 * kMs + (i >= from ? shift : 0)});
    }
    return chunks;
}

struct StepCase {
    const char* name;
    int shiftFrom;
    long long shift;
    std::vector<double> expected;  // ms, at clicks in chunks 50, 250 and 450
};

TEST(ClockStepsTest, ShowsWhereTheRecordingsClockSteppedFromItsStart) {
    const std::vector<StepCase> cases = {
        {"steady", 1000, 0, {0, 0, 0}},
        {"a stall that shifts the rest", 200, 120 * kMs, {0, 120, 120}},
        {"a stall soon after the first click", 60, 80 * kMs, {0, 80, 80}},
        {"a recorder late by a little", 240, 3 * kMs, {0, 3, 3}},
    };
    for (const StepCase& c : cases) {
        const auto chunks = Chunks(500, 5'000 * kMs, c.shiftFrom, c.shift);
        // Each click 4 ms into its chunk, as heard by that chunk's stamp.
        const std::vector<long long> clicks = {
            chunks[50].heard + 4 * kMs, chunks[250].heard + 4 * kMs, chunks[450].heard + 4 * kMs};
        const auto steps = synctest::ClockSteps(chunks, clicks, kRate);
        ASSERT_EQ(steps.size(), clicks.size()) << c.name;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_NEAR(steps[i], c.expected[i], 1e-6) << c.name << ", click " << i;
        }
    }
}

TEST(ClockStepsTest, AClickBeforeAnyChunkHasNoStep) {
    const auto chunks = Chunks(10, 1'000 * kMs, 3, 50 * kMs);
    EXPECT_EQ(synctest::ClockSteps(chunks, {10 * kMs}, kRate), std::vector<double>{0.0});
}

}  // namespace
