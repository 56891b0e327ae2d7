// The seam between a DirectSound buffer and what consumes its bytes: a PulseAudio stream, SDL's
// audio output, or a virtual device that plays by a clock it is given (tests and the capture
// tool).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dsound.h"

namespace dsound {

// A playing buffer as its sink sees it. Safe to call from the sink's own thread.
class Stream {
  public:
    // Copies the next `bytes` bytes from the play cursor into `out` and moves the cursor past
    // them, wrapping while looping; silence where the buffer is not playing.
    virtual void Pull(BYTE* out, DWORD bytes) = 0;
    // Bytes the application has written ahead of the play cursor and not yet played.
    virtual DWORD Queued() = 0;
    // Bytes played since the application last read the play cursor.
    virtual DWORD Unseen() = 0;
    virtual DWORD Size() = 0;

  protected:
    ~Stream() = default;
};

// One output device. A buffer calls these without holding the lock its Stream methods take.
class Sink {
  public:
    virtual ~Sink() = default;
    // Starts consuming `stream`; false when the device cannot be opened.
    virtual bool Open(const WAVEFORMATEX& format, Stream* stream) = 0;
    virtual void Close() = 0;
    // False once the device has gone away (until it is opened again).
    virtual bool Present() = 0;
    // The application asked for the play cursor: a sink that moves on demand moves now.
    virtual void Poll() {}
    // Whether the cursor moves on the sink's own thread, a device period at a time.
    virtual bool MovesByItself() const { return false; }
    // The buffer began to play through the open device (after Open, or after a Restore while
    // it plays). A sink that queues ahead replaces what it queued before with the stream.
    virtual void Started() {}
    // Bytes of the stream handed to the device and not yet heard: the play cursor stands this
    // far behind the bytes handed.
    virtual DWORD Held() { return 0; }
};

// A playback stream on the PulseAudio (or PipeWire) server the environment names; it does not
// open when no server answers. Its play cursor is the sample heard now, as the server reports.
std::shared_ptr<Sink> MakePulseSink();

// An SDL audio output device; an empty name is SDL's default device. SDL's audio subsystem must
// be initialised for as long as the sink lives.
std::shared_ptr<Sink> MakeSdlSink(const std::string& deviceName);

// A device without hardware: its play cursor follows `clock`, and every range of bytes it
// consumes is handed to `consumer` together with the clock time at which its first frame plays.
class VirtualSink final : public Sink {
  public:
    // Elapsed time in sample frames of the playing format; must not go backwards.
    using Clock = std::function<std::uint64_t()>;
    using Consumer =
        std::function<void(const BYTE* bytes, std::size_t count, std::uint64_t firstFrame)>;

    struct Options {
        Clock clock;
        Consumer consumer;  // may be empty
        // Paced: the cursor moves only in Pump, never past what the application has written
        // nor more than a quarter of the buffer past where the application last saw it (so a
        // writer that watches the cursor misses no stretch of it however fast the clock runs),
        // waiting up to maxWaitMs of real time for the application before playing old contents
        // as a device would. Unpaced: the cursor also catches up with the clock whenever it is
        // read.
        bool paced = false;
        unsigned maxWaitMs = 1000;
    };

    explicit VirtualSink(Options options);

    bool Open(const WAVEFORMATEX& format, Stream* stream) override;
    void Close() override;
    bool Present() override { return present_.load(); }
    void Poll() override;

    // Plays from the cursor up to the clock's present time. Call from one thread only; the
    // consumer runs on it.
    void Pump();

    // Waits up to `ms` of real time until a buffer has started playing through this device;
    // a clock held still until then makes the start of the music a fixed clock time.
    bool WaitUntilOpen(unsigned ms);

    // Unplugging makes the device vanish (its buffer becomes lost); plugging it back lets a
    // Restore open it again.
    void SetPresent(bool present) { present_.store(present); }

  private:
    Options options_;
    std::atomic<bool> present_{true};
    std::mutex mutex_;  // guards the fields below
    Stream* stream_ = nullptr;
    DWORD frameBytes_ = 0;
    std::uint64_t openedAt_ = 0;
    std::uint64_t playedFrames_ = 0;
    std::vector<BYTE> scratch_;
};

}  // namespace dsound

// Hooks of our own for tests and tools; DirectSound has none of these.
namespace dsoundext {

// While a sink is installed, DirectSound reports it as its only output device and every device
// created afterwards plays through it; null goes back to SDL's devices.
void InstallSink(std::shared_ptr<dsound::Sink> sink);

}  // namespace dsoundext
