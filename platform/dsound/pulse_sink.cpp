// A PulseAudio playback stream as a DirectSound device, over libpulse's threaded main loop. The
// stream runs on silence from the moment the device is made; when the buffer starts, its bytes
// replace that queued silence from the server's read index on, so the first of them is heard
// within a frame. The play cursor is what the listener hears: bytes handed less what the server
// reports it still holds (its queue and the sink's own latency).
#include <pulse/pulseaudio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/d3d9/seen_late.h"
#include "platform/dsound/sink.h"

namespace dsound {

namespace {

// What the server holds for us once playing, sink included: deep enough that the stream rides
// out a quarter of a second in which none of our threads runs (a loaded machine whose CPU quota
// is spent; the server runs at a realtime priority the quota does not stop). Only bytes the
// application has written are handed, so depth never makes the server play stale ones.
constexpr pa_usec_t kTargetLatencyUsec = 300'000;
// The server asks for more in steps of this much.
constexpr pa_usec_t kRequestUsec = 10'000;
// The loop's thread feeds the server as a card's interrupt would: time critical, as SDL's audio
// thread takes it, where the system allows it.
constexpr int kLoopNice = -20;
// How long connecting to the server and making the stream may take.
constexpr auto kConnectWait = std::chrono::seconds(2);

// Holds the threaded main loop's lock for a scope.
class LoopLock {
  public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.nSamplesPerSec == b.nSamplesPerSec && a.nChannels == b.nChannels &&
           a.wBitsPerSample == b.wBitsPerSample;
}

pa_sample_spec SampleSpec(const WAVEFORMATEX& format) {
    pa_sample_spec spec{};
    spec.format = format.wBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.rate = format.nSamplesPerSec;
    spec.channels = static_cast<std::uint8_t>(format.nChannels);
    return spec;
}

class PulseSink final : public Sink {
  public:
    ~PulseSink() override { Close(); }

    bool Open(const WAVEFORMATEX& format, Stream* stream) override {
        if (loop_ && SameFormat(format, format_) && Present()) {
            // The stream made to find out whether the server answers plays on for the buffer.
            LoopLock lock(loop_);
            pending_ = stream;
            return true;
        }
        Close();
        format_ = format;
        if (!Connect()) {
            Close();
            return false;
        }
        LoopLock lock(loop_);
        pending_ = stream;
        return true;
    }

    void Close() override {
        if (!loop_) return;
        pa_threaded_mainloop_stop(loop_);
        if (stream_) {
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        stream_ = nullptr;
        context_ = nullptr;
        pending_ = nullptr;
        playing_ = nullptr;
        raised_ = false;
        ready_.store(false);
    }

    bool Present() override { return ready_.load(); }
    bool MovesByItself() const override { return true; }

    // The server asks for bytes once, as it plays; what it asked for while the application had
    // written nothing new stays owed, and a stream that ran dry is never asked again. So the
    // application's own calls hand over what is owed as soon as it has written it.
    void Poll() override {
        if (!loop_) return;
        LoopLock lock(loop_);
        if (!playing_ || !ready_.load()) return;
        const std::size_t owed = pa_stream_writable_size(stream_);
        if (owed != static_cast<std::size_t>(-1)) Write(owed, 0, PA_SEEK_RELATIVE);
    }

    void Started() override {
        if (!loop_) return;
        LoopLock lock(loop_);
        if (playing_ || !pending_ || !ready_.load()) return;
        playing_ = pending_;
        StartOnReadIndex();
    }

    DWORD Held() override {
        if (!loop_) return 0;
        LoopLock lock(loop_);
        if (!playing_) return 0;
        const std::uint64_t heard = HeardSinceStart();
        return static_cast<DWORD>(handedSinceStart_ - heard);
    }

  private:
    bool Connect() {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return false;
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Orvanthe");
        if (!context_) return false;
        pa_context_set_state_callback(context_, &PulseSink::ContextChanged, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return false;
        }
        if (pa_threaded_mainloop_start(loop_) < 0) return false;
        if (!AwaitState([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; },
                        [this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); })) {
            return false;
        }
        return MakeStream();
    }

    bool MakeStream() {
        {
            LoopLock lock(loop_);
            spec_ = SampleSpec(format_);
            stream_ = pa_stream_new(context_, "Music", &spec_, nullptr);
            if (!stream_) return false;
            pa_stream_set_state_callback(stream_, &PulseSink::StreamChanged, this);
            pa_stream_set_write_callback(stream_, &PulseSink::Writable, this);
            pa_buffer_attr attr{};
            attr.maxlength = static_cast<std::uint32_t>(-1);
            attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLatencyUsec, &spec_));
            // After an underrun the stream goes on as soon as a little is there again: what is
            // handed is capped by what the application wrote, which may stay below the target.
            attr.prebuf = static_cast<std::uint32_t>(pa_usec_to_bytes(2 * kRequestUsec, &spec_));
            attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kRequestUsec, &spec_));
            attr.fragsize = static_cast<std::uint32_t>(-1);
            const auto flags = static_cast<pa_stream_flags_t>(
                PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_UNMUTED);
            if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
                return false;
            }
        }
        return AwaitState([this] { return ready_.load(); },
                          [this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); });
    }

    // Waits, without holding the loop's lock between looks, until `done` or `failed` holds or
    // the time for connecting is up.
    template <typename Done, typename Failed>
    bool AwaitState(Done done, Failed failed) {
        const auto deadline = std::chrono::steady_clock::now() + kConnectWait;
        for (;;) {
            {
                LoopLock lock(loop_);
                if (done()) return true;
                if (failed()) return false;
            }
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    static void ContextChanged(pa_context* context, void* self) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            static_cast<PulseSink*>(self)->ready_.store(false);
        }
    }

    static void StreamChanged(pa_stream* stream, void* self) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        static_cast<PulseSink*>(self)->ready_.store(state == PA_STREAM_READY);
    }

    static void Writable(pa_stream* stream, std::size_t bytes, void* self) {
        auto* sink = static_cast<PulseSink*>(self);
        if (!sink->raised_) {
            sink->raised_ = true;
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLoopNice);
        }
        sink->Write(bytes, 0, PA_SEEK_RELATIVE);
        (void)stream;
    }

    // Writes `bytes` (whole frames) at `offset` from where `seek` says: the playing buffer's
    // bytes, as far as the application has written them, or silence before it starts.
    void Write(std::size_t bytes, std::int64_t offset, pa_seek_mode_t seek) {
        const std::size_t frame = pa_frame_size(&spec_);
        if (playing_) bytes = std::min<std::size_t>(bytes, playing_->Queued());
        bytes -= bytes % frame;
        while (bytes > 0) {
            void* data = nullptr;
            std::size_t room = bytes;
            if (pa_stream_begin_write(stream_, &data, &room) < 0 || !data || room < frame) return;
            room -= room % frame;
            auto* out = static_cast<BYTE*>(data);
            if (playing_) {
                playing_->Pull(out, static_cast<DWORD>(room));
                handedSinceStart_ += room;
            } else {
                std::memset(out, format_.wBitsPerSample == 8 ? 0x80 : 0, room);
            }
            if (pa_stream_write(stream_, data, room, nullptr, offset, seek) < 0) return;
            bytes -= room;
            offset = 0;
            seek = PA_SEEK_RELATIVE;
        }
    }

    // The buffer's first bytes go where the server reads next, plus the time a frame takes to
    // be seen less what the sink has already taken (which plays first): the silence queued
    // before is replaced, not waited out.
    void StartOnReadIndex() {
        pa_usec_t sinkUsec = 0;
        if (const pa_timing_info* timing = pa_stream_get_timing_info(stream_)) {
            sinkUsec = timing->sink_usec;
        }
        const auto frame = static_cast<std::int64_t>(pa_frame_size(&spec_));
        const auto late =
            static_cast<std::int64_t>(pa_usec_to_bytes(d3d9sw::kFramesSeenLateUsec, &spec_));
        const auto taken = static_cast<std::int64_t>(pa_usec_to_bytes(sinkUsec, &spec_));
        std::int64_t offset = late - taken;
        offset -= offset % frame;
        handedSinceStart_ = 0;
        startIndex_ = -1;
        const std::size_t queue = pa_usec_to_bytes(kTargetLatencyUsec, &spec_);
        Write(queue, offset, PA_SEEK_RELATIVE_ON_READ);
        // The reply says where the server put those bytes.
        if (pa_operation* op = pa_stream_update_timing_info(stream_, &PulseSink::Timed, this)) {
            pa_operation_unref(op);
        }
    }

    static void Timed(pa_stream* stream, int success, void* self) {
        auto* sink = static_cast<PulseSink*>(self);
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        if (!success || !timing || timing->write_index_corrupt || !sink->playing_) return;
        sink->startIndex_ =
            timing->write_index - static_cast<std::int64_t>(sink->handedSinceStart_);
    }

    // Bytes of the playing buffer heard so far, by the server's playback time; none until the
    // server has said where the first of them went.
    std::uint64_t HeardSinceStart() {
        // Should the reply to our own request have been overtaken, any later timing the library
        // holds uncorrupted places the first byte as well.
        if (startIndex_ < 0) Timed(stream_, 1, this);
        pa_usec_t usec = 0;
        if (startIndex_ < 0 || pa_stream_get_time(stream_, &usec) < 0) return 0;
        const auto heardIndex = static_cast<std::int64_t>(pa_usec_to_bytes(usec, &spec_));
        const std::int64_t heard = heardIndex - startIndex_;
        if (heard <= 0) return 0;
        return std::min(static_cast<std::uint64_t>(heard), handedSinceStart_);
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::atomic<bool> ready_{false};
    bool raised_ = false;  // the loop's thread, on it
    WAVEFORMATEX format_{};
    pa_sample_spec spec_{};
    // Under the loop's lock: the buffer opened on the device, the one playing through it, what
    // it has handed since it started, and the server's write index of its first byte.
    Stream* pending_ = nullptr;
    Stream* playing_ = nullptr;
    std::uint64_t handedSinceStart_ = 0;
    std::int64_t startIndex_ = -1;
};

}  // namespace

std::shared_ptr<Sink> MakePulseSink() {
    return std::make_shared<PulseSink>();
}

}  // namespace dsound
