// DecodeBlock against its budget: the player needs one 80 ms block per cycle, so the
// realtime_x counter (seconds of music decoded per second) must stay far above 1.
#include <benchmark/benchmark.h>

#include "audio/music.h"
#include "tests/support/tracks.h"

namespace {

// Decodes `track` in a loop, so that the reopen at its end is part of the measurement.
void DecodeLooped(benchmark::State& state, const std::string& track) {
    if (MusicOpen(track.c_str(), 1) != nullptr) {
        state.SkipWithError("the track did not open");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeBlock(kBlockFrames));
    }
    MusicStop();
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 0.080, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlockBytes);
}
// Ten seconds of dense material at the encoder's default quality.
void BM_DecodeBlock(benchmark::State& state) {
    audiotest::TempDir dir;
    const std::string track = dir.File("music.ogg");
    audiotest::MakeTrack(track, 10 * 44100, 44100, 2, true);
    DecodeLooped(state, track);
}
BENCHMARK(BM_DecodeBlock)->Unit(benchmark::kMicrosecond);

// The show's own track.
void BM_DecodeBlockShowTrack(benchmark::State& state) {
    DecodeLooped(state, ORVANTHE_SOURCE_DIR "/data/fuck.ogg");
}
BENCHMARK(BM_DecodeBlockShowTrack)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
