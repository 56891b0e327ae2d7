// The beat heard with the pulse seen: the real program plays the click-track show through a
// private PulseAudio server, a hook in front of its present says when each pulse was seen, a
// recorder of the sink's monitor when each click was heard. Every click is heard within a frame
// of its pulse, and half of them within half a frame. Once quiet, once with every other core
// busy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3d9/seen_late.h"
#include "tests/support/run_process.h"
#include "tests/support/tracks.h"
#include "tests/sync/beat_offsets.h"

namespace {

using testsupport::RunProcess;

constexpr long long kBeatNs = 476'000'000;  // 28 clock units of 17 ms
constexpr double kFrameMs = 16.7;
constexpr double kMedianMs = 8.0;
// How far the figure the sound path starts late by may stand from the frames' measured lag.
constexpr double kLagToleranceMs = 4.0;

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

// One run of the probe, judged. `hostFault` says that the misses are the recording's own clock
// stepping: the sound server or the recorder was held up by the host, and the run measured that
// rather than the program.
struct Verdict {
    std::vector<std::string> faults;
    bool hostFault = false;
    std::string summary;
};

// Each click's offset from its pulse as a sink keeping the system's time would have played it.
// The private server's null sink rounds its period to whole microseconds and so plays some 230
// ppm fast (seen with nothing playing): by the last click the music is some 7 ms early for that
// alone, as it would be on a card whose crystal ran fast; the show follows the frame clock alone
// by design. Taken out at the rate the recording itself shows, so the figure is the program's.
struct Offsets {
    std::vector<double> raw, played, kept;  // kept: also without the recording's steps
    double driftPpm = 0;
};

Offsets Measure(const std::vector<synctest::Offset>& offsets, const std::vector<long long>& heard,
                const std::vector<synctest::Chunk>& chunks) {
    Offsets o;
    const auto steps = synctest::ClockSteps(chunks, heard, 44100);
    const double drift = synctest::ClockDrift(chunks, heard, 44100);
    o.driftPpm = drift * 1e6;
    for (const synctest::Offset& offset : offsets) {
        const auto at = static_cast<std::size_t>(
            std::find(heard.begin(), heard.end(), offset.heard) - heard.begin());
        const double played =
            offset.ms() - drift * static_cast<double>(offset.heard - heard.front()) / 1e6;
        o.raw.push_back(offset.ms());
        o.played.push_back(played);
        o.kept.push_back(played - (at < steps.size() ? steps[at] : 0.0));
    }
    return o;
}

Verdict Judge(const audiotest::TempDir& dir, int clicks, const std::string& load) {
    Verdict v;
    const auto fail = [&v](const std::string& what) { v.faults.push_back(what); };
    if (testsupport::ReadText(dir.File("status")) != "0\n") fail("the show did not end with 0");
    const std::string errors = testsupport::ReadText(dir.File("errors.txt"));
    if (errors.find("Orvanthe:") != std::string::npos) fail("the program said: " + errors);
    const auto frames = synctest::ReadFrames(dir.File("seen.txt"));
    const auto heard = synctest::ReadClicks(dir.File("heard.txt"));
    int stalled = 0;
    const auto offsets =
        synctest::Pair(synctest::SeenBeats(frames, kBeatNs, &stalled), heard, kBeatNs);
    // Each click once, each against a pulse: none lost, repeated or far off.
    if (static_cast<int>(heard.size()) != clicks || static_cast<int>(offsets.size()) != clicks) {
        fail(std::to_string(heard.size()) + " clicks heard, " + std::to_string(offsets.size()) +
             " against a pulse, of " + std::to_string(clicks));
    }
    const bool whole = v.faults.empty();
    const Offsets o = Measure(offsets, heard, synctest::ReadChunks(dir.File("heard.txt")));
    bool missed = false;
    for (std::size_t i = 0; i < o.played.size(); ++i) {
        if (std::fabs(o.played[i]) <= kFrameMs) continue;
        missed = true;
        char line[160];
        std::snprintf(line, sizeof line, "click %zu heard %+.1f ms from its pulse", i, o.played[i]);
        fail(line);
    }
    const synctest::Spread spread = synctest::SpreadOf(o.played);
    const synctest::Spread raw = synctest::SpreadOf(o.raw);
    const synctest::Spread lag = synctest::SpreadOf(synctest::Lags(frames));
    const synctest::Spread kept = synctest::SpreadOf(o.kept);
    if (std::fabs(spread.median) > kMedianMs) {
        missed = true;
        fail("median " + std::to_string(spread.median) + " ms");
    }
    const bool lagged =
        std::fabs(lag.median - d3d9sw::kFramesSeenLateUsec / 1000.0) > kLagToleranceMs;
    if (lagged) fail("frames seen " + std::to_string(lag.median) + " ms late");
    // The host's fault only when the run missed nothing but beats, and the recording's own clock
    // accounts for every miss: with its steps taken out each click is within a frame and the
    // median within half. A miss on a steady clock is the program's.
    v.hostFault = whole && missed && !lagged && kept.min >= -kFrameMs && kept.max <= kFrameMs &&
                  std::fabs(kept.median) <= kMedianMs;
    char summary[560];
    std::snprintf(summary, sizeof summary,
                  "%s machine: heard minus seen over %zu beats: median %+.1f ms, %+.1f to %+.1f "
                  "(as recorded: %+.1f, %+.1f to %+.1f, on a sink whose clock ran %+.0f ppm off "
                  "the system's); frames seen %.1f ms after their time (median), %d beats' "
                  "frames held up by the host; without the recording's steps %+.1f to %+.1f ms",
                  load.empty() ? "quiet" : "busy", offsets.size(), spread.median, spread.min,
                  spread.max, raw.median, raw.min, raw.max, o.driftPpm, lag.median, stalled,
                  kept.min, kept.max);
    v.summary = summary;
    return v;
}

class SyncTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SyncTest, EveryClickIsHeardWithinAFrameOfItsPulse) {
    const std::string load = GetParam();
    audiotest::TempDir media;
    const std::string show = media.File("show");
    ASSERT_EQ(mkdir(show.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((show + "/data").c_str(), 0755), 0);
    ASSERT_EQ(RunProcess({ORVANTHE_MEDIA_TOOL, "--clicks", show + "/data"}), 0);
    const int clicks = ClicksIn(audiotest::Oggdec(show + "/data/fuck.ogg"));
    ASSERT_GT(clicks, 0);

    Verdict verdict;
    for (int run = 0; run < 2; ++run) {
        audiotest::TempDir dir;
        ASSERT_EQ(RunProcess({"bash", std::string(ORVANTHE_SOURCE_DIR) + "/tests/sync/sync_run.sh",
                              ORVANTHE_PROGRAM, ORVANTHE_SYNC_HOOK, ORVANTHE_SYNC_RECORDER, show,
                              dir.Path(), load}),
                  0);
        verdict = Judge(dir, clicks, load);
        std::printf("%s\n", verdict.summary.c_str());
        // What the host did can only be waited out: once more, and said.
        if (!verdict.hostFault || run == 1) break;
        std::printf(
            "the sound server or the recorder was held up by the host where a click "
            "missed (%s); recording once more\n",
            verdict.faults.front().c_str());
    }
    for (const std::string& fault : verdict.faults) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Load, SyncTest, ::testing::Values("", "busy"),
                         [](const auto& run) { return *run.param ? "Busy" : "Quiet"; });

}  // namespace
