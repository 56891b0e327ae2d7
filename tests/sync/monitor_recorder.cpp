// sync_recorder SOURCE OUT [FRAGMENT_MS]: records SOURCE (the null sink's monitor) over libpulse
// and writes to OUT the monotonic time at which each click was heard, "click NS", one line each:
// the time a chunk came in, less the latency the server reports for its first sample, plus the
// click's place in it; "chunk FRAME NS" for each chunk, the frame it starts at and when that was
// heard. "ready" is written once the recording keeps time (below). Runs until SIGINT or SIGTERM.
// Chunks of 5 ms unless FRAGMENT_MS says otherwise (a short one asks the sink to run at a short
// period).
#include <pulse/pulseaudio.h>
#include <time.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t kRate = 44100;
// A click is a sample beyond a quarter of full scale after this long of quiet.
constexpr int kThreshold = 8192;
constexpr std::int64_t kQuietFrames = kRate / 10;
// A monitor stream's first second or so comes in at half speed while its reported latency
// says otherwise (seen with no playback at all): the chunks' times run away from their frames
// by some 670 ms before they settle. A click in that stretch would be stamped far early, so the
// recording is ready only once a chunk's time less its frames has stood within a millisecond
// of where it stood this long before.
constexpr std::int64_t kSteadyFrames = kRate * 3 / 10;
constexpr long long kSteadyNs = 1'000'000;

volatile std::sig_atomic_t stopRequested = 0;

void Stop(int) {
    stopRequested = 1;
}

long long Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Recorder {
    const char* source;
    std::FILE* out;
    pa_usec_t fragmentUsec = 5000;
    pa_stream* stream = nullptr;
    std::int64_t frames = 0;                // frames read so far
    std::int64_t lastLoud = -kQuietFrames;  // frame of the last loud sample
    bool ready = false;
    bool failed = false;
    // Where the recording's clock stood (a chunk's time less its frames) at the start of the
    // stretch being watched for steadiness, and that stretch's first frame.
    long long clockAtMark = 0;
    std::int64_t markFrame = -1;
};

long long ClockOf(const Recorder& r, long long heardNs) {
    return heardNs - r.frames * 1'000'000'000 / kRate;
}

// Whether the recording has kept time over the last stretch; called at each chunk.
bool Steady(Recorder& r, long long heardNs) {
    const long long clock = ClockOf(r, heardNs);
    if (r.markFrame < 0 || std::llabs(clock - r.clockAtMark) > kSteadyNs) {
        r.markFrame = r.frames;
        r.clockAtMark = clock;
        return false;
    }
    return r.frames - r.markFrame >= kSteadyFrames;
}

void Chunk(Recorder& r, const std::int16_t* samples, std::size_t count, long long firstNs) {
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        const int left = samples[i];
        if (left > kThreshold || left < -kThreshold) {
            if (r.frames - r.lastLoud >= kQuietFrames) {
                const auto offset = static_cast<long long>(i / 2) * 1'000'000'000 / kRate;
                std::fprintf(r.out, "click %lld\n", firstNs + offset);
                std::fflush(r.out);
            }
            r.lastLoud = r.frames;
        }
        ++r.frames;
    }
}

void Readable(pa_stream* stream, std::size_t, void* self) {
    auto& r = *static_cast<Recorder*>(self);
    while (pa_stream_readable_size(stream) > 0) {
        const long long now = Now();
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) < 0) latency = 0;
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0) return;
        if (bytes == 0) return;
        const long long age = static_cast<long long>(latency) * 1000 * (negative ? -1 : 1);
        if (data) {
            // Where the recording's own clock stands: a server or recorder that stalls shows as
            // a step here, against which a click's time is not the program's.
            std::fprintf(r.out, "chunk %lld %lld\n", static_cast<long long>(r.frames), now - age);
            const bool steady = Steady(r, now - age);
            Chunk(r, static_cast<const std::int16_t*>(data), bytes / 2, now - age);
            if (steady && !r.ready) {
                r.ready = true;
                std::fprintf(r.out, "ready\n");
                std::fflush(r.out);
            }
        } else {
            r.frames += static_cast<std::int64_t>(bytes / 4);  // a hole: silence
        }
        pa_stream_drop(stream);
    }
}

void StreamChanged(pa_stream* stream, void* self) {
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        static_cast<Recorder*>(self)->failed = true;
}

void ContextChanged(pa_context* context, void* self) {
    auto& r = *static_cast<Recorder*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(state)) {
        r.failed = true;
        return;
    }
    if (state != PA_CONTEXT_READY || r.stream) return;
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
    r.stream = pa_stream_new(context, "sync probe", &spec, nullptr);
    if (!r.stream) {
        r.failed = true;
        return;
    }
    pa_stream_set_read_callback(r.stream, &Readable, &r);
    pa_stream_set_state_callback(r.stream, &StreamChanged, &r);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(r.fragmentUsec, &spec));
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(r.stream, r.source, &attr, flags) < 0) r.failed = true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: sync_recorder SOURCE OUT [FRAGMENT_MS]\n");
        return 2;
    }
    Recorder r{argv[1], std::fopen(argv[2], "w")};
    if (!r.out) return 1;
    if (argc == 4) r.fragmentUsec = std::strtoul(argv[3], nullptr, 10) * 1000;
    std::signal(SIGINT, &Stop);
    std::signal(SIGTERM, &Stop);
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "sync probe");
    pa_context_set_state_callback(context, &ContextChanged, &r);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return 1;
    while (!stopRequested && !r.failed) {
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
    }
    if (r.stream) pa_stream_unref(r.stream);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    std::fclose(r.out);
    if (r.failed && !stopRequested) {
        std::fprintf(stderr, "sync_recorder: the recording stream failed\n");
        return 1;
    }
    return 0;
}
