// sync_table LABEL OUT...: the per-beat table of sync probe runs (tests/sync/sync_run.sh), heard
// minus seen for each click as recorded, one column per run, and each run's median, range, frame
// lag and how fast the sink's clock ran.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/sync/beat_offsets.h"

namespace {

constexpr long long kBeatNs = 476'000'000;

struct Run {
    std::string label;
    std::vector<synctest::Offset> offsets;
    synctest::Spread lag;
    bool lagKnown;
    int stalled;      // beats whose frame the host held up
    double driftPpm;  // the recording's clock against the system's
};

Run Read(const std::string& label, const std::string& dir) {
    // The hook's frames, or else those read off the screen.
    auto frames = synctest::ReadFrames(dir + "/seen.txt");
    if (frames.empty()) frames = synctest::ReadFrames(dir + "/screen.txt");
    const auto heard = synctest::ReadClicks(dir + "/heard.txt");
    int stalled = 0;
    const auto seen = synctest::SeenBeats(frames, kBeatNs, &stalled);
    const double drift =
        synctest::ClockDrift(synctest::ReadChunks(dir + "/heard.txt"), heard, 44100);
    return {label,
            synctest::Pair(seen, heard, kBeatNs),
            synctest::SpreadOf(synctest::Lags(frames)),
            !synctest::Lags(frames).empty(),
            stalled,
            drift * 1e6};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: sync_table LABEL OUT [LABEL OUT]...\n");
        return 2;
    }
    std::vector<Run> runs;
    std::size_t rows = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        runs.push_back(Read(argv[i], argv[i + 1]));
        rows = std::max(rows, runs.back().offsets.size());
    }
    std::printf("heard minus seen, ms\n%-6s", "click");
    for (const Run& run : runs) std::printf("%12s", run.label.c_str());
    std::printf("\n");
    for (std::size_t row = 0; row < rows; ++row) {
        std::printf("%-6zu", row + 1);
        for (const Run& run : runs) {
            if (row < run.offsets.size()) {
                std::printf("%+12.1f", run.offsets[row].ms());
            } else {
                std::printf("%12s", "-");
            }
        }
        std::printf("\n");
    }
    for (const Run& run : runs) {
        const synctest::Spread s = synctest::SpreadOf(synctest::Milliseconds(run.offsets));
        std::printf(
            "%s: %zu clicks, median %+.1f ms, %+.1f to %+.1f, as recorded on a sink whose "
            "clock ran %+.0f ppm off the system's",
            run.label.c_str(), run.offsets.size(), s.median, s.min, s.max, run.driftPpm);
        if (run.lagKnown) {
            std::printf("; frames seen %.1f ms late, %d beats' frames held up by the host",
                        run.lag.median, run.stalled);
        }
        std::printf("\n");
    }
    return 0;
}
