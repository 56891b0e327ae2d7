// The beat heard with the pulse seen: the real program plays the click-track show through a
// private PulseAudio server, a hook in front of its present says when each pulse was seen, a
// recorder of the sink's monitor when each click was heard. Every click is heard within a frame
// of its pulse, and half of them within half a frame. Once quiet, once with every other core
// busy.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3d9/seen_late.h"
#include "tests/support/tracks.h"
#include "tests/sync/beat_offsets.h"

extern char** environ;

namespace {

constexpr long long kBeatNs = 476'000'000;  // 28 clock units of 17 ms
constexpr double kFrameMs = 16.7;
constexpr double kMedianMs = 8.0;
// How far the figure the sound path starts late by may stand from the frames' measured lag.
constexpr double kLagToleranceMs = 4.0;

int RunProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Clicks in the decoded track: a sample beyond a quarter of full scale after a tenth of a second
// of quiet, as the recorder counts them.
int ClicksIn(const audiotest::Bytes& pcm) {
    int clicks = 0;
    long quiet = 4410;
    for (std::size_t i = 0; i + 3 < pcm.size(); i += 4) {
        const auto left = static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8);
        if (std::abs(left) > 8192) {
            if (quiet >= 4410) ++clicks;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return clicks;
}

class SyncTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SyncTest, EveryClickIsHeardWithinAFrameOfItsPulse) {
    audiotest::TempDir dir;
    const std::string load = GetParam();
    const std::string show = dir.File("show");
    ASSERT_EQ(mkdir(show.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((show + "/data").c_str(), 0755), 0);
    ASSERT_EQ(RunProcess({ORVANTHE_MEDIA_TOOL, "--clicks", show + "/data"}), 0);
    ASSERT_EQ(RunProcess({"bash", std::string(ORVANTHE_SOURCE_DIR) + "/tests/sync/sync_run.sh",
                          ORVANTHE_PROGRAM, ORVANTHE_SYNC_HOOK, ORVANTHE_SYNC_RECORDER, show,
                          dir.Path(), load}),
              0);
    EXPECT_EQ(testsupport::ReadText(dir.File("status")), "0\n");
    EXPECT_EQ(testsupport::ReadText(dir.File("errors.txt")).find("Orvanthe:"), std::string::npos)
        << testsupport::ReadText(dir.File("errors.txt"));

    const int clicks = ClicksIn(audiotest::Oggdec(show + "/data/fuck.ogg"));
    ASSERT_GT(clicks, 0);
    const auto frames = synctest::ReadFrames(dir.File("seen.txt"));
    const auto heard = synctest::ReadClicks(dir.File("heard.txt"));
    int stalled = 0;
    const auto offsets =
        synctest::Pair(synctest::SeenBeats(frames, kBeatNs, &stalled), heard, kBeatNs);
    // Each click once, each against a pulse: none lost, repeated or far off.
    EXPECT_EQ(static_cast<int>(heard.size()), clicks);
    ASSERT_EQ(static_cast<int>(offsets.size()), clicks);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_LE(std::fabs(offsets[i].ms()), kFrameMs) << "click " << i;
    }
    const synctest::Spread spread = synctest::SpreadOf(synctest::Milliseconds(offsets));
    const synctest::Spread lag = synctest::SpreadOf(synctest::Lags(frames));
    std::printf(
        "%s machine: heard minus seen over %zu beats: median %+.1f ms, %+.1f to %+.1f; "
        "frames seen %.1f ms after their time (median), %d beats' frames held up by the host\n",
        load.empty() ? "quiet" : "busy", offsets.size(), spread.median, spread.min, spread.max,
        lag.median, stalled);
    RecordProperty("median_ms", std::to_string(spread.median));
    EXPECT_LE(std::fabs(spread.median), kMedianMs);
    EXPECT_NEAR(lag.median, d3d9sw::kFramesSeenLateUsec / 1000.0, kLagToleranceMs);
}

INSTANTIATE_TEST_SUITE_P(Load, SyncTest, ::testing::Values("", "busy"),
                         [](const auto& run) { return *run.param ? "Busy" : "Quiet"; });

}  // namespace
