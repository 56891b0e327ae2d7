// DecodeBlock against its budget: the player needs one 80 ms block per cycle, so the
// realtime_x counter (seconds of music decoded per second) must stay far above 1.
#include <benchmark/benchmark.h>

#include "audio/music.h"
#include "tests/audio/tracks.h"

namespace {

void BM_DecodeBlock(benchmark::State& state) {
    audiotest::TempDir dir;
    const std::string track = dir.File("music.ogg");
    // Ten seconds of dense material, at the encoder's default quality, looped so that the
    // reopen at the end of the track is part of the measurement.
    audiotest::MakeTrack(track, 10 * 44100, 44100, 2, true);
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
BENCHMARK(BM_DecodeBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
