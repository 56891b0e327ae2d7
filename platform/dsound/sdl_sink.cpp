// SDL audio output as a DirectSound device: SDL's thread pulls the ring through a callback.
// Every SDL call made here holds platform::SdlLock(): the player thread opens and closes devices
// while the main thread presents through SDL.
#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/dsound/sink.h"
#include "platform/win32/sdl_lock.h"

namespace dsound {

namespace {

// How long an open waits for SDL's audio thread to call back for the first time. Until then
// that thread reads SDL's shared state (its hints) while setting itself up.
constexpr auto kFirstCallbackWait = std::chrono::milliseconds(200);

bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.nSamplesPerSec == b.nSamplesPerSec && a.nChannels == b.nChannels &&
           a.wBitsPerSample == b.wBitsPerSample;
}

class SdlSink final : public Sink {
  public:
    explicit SdlSink(std::string name) : name_(std::move(name)) {}
    ~SdlSink() override { Close(); }

    bool Open(const WAVEFORMATEX& format, Stream* stream) override {
        const SDL_AudioDeviceID held = device_.load();
        if (held != 0 && SameFormat(format, format_) && Present()) {
            // The device opened to find out whether it can be opened plays on for the stream.
            stream_.store(stream);
            return true;
        }
        Close();
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(format.nSamplesPerSec);
        want.format = format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(format.nChannels);
        want.samples = 1024;
        want.callback = &SdlSink::Feed;
        want.userdata = this;
        stream_.store(stream);
        called_.store(false);
        std::lock_guard sdl(platform::SdlLock());
        // No changes allowed: SDL converts to whatever the hardware takes.
        SDL_AudioDeviceID device =
            SDL_OpenAudioDevice(name_.empty() ? nullptr : name_.c_str(), 0, &want, nullptr, 0);
        if (device == 0 && openedBefore_) {
            // A driver whose connection went away with the device (a sound server that was
            // restarted) opens nothing until it is started again.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
                device = SDL_OpenAudioDevice(name_.empty() ? nullptr : name_.c_str(), 0, &want,
                                             nullptr, 0);
            }
        }
        if (device == 0) {
            stream_.store(nullptr);
            return false;
        }
        format_ = format;
        openedBefore_ = true;
        device_.store(device);
        SDL_PauseAudioDevice(device, 0);
        const auto deadline = std::chrono::steady_clock::now() + kFirstCallbackWait;
        while (!called_.load() && std::chrono::steady_clock::now() < deadline &&
               SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_PLAYING) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    void Close() override {
        const SDL_AudioDeviceID device = device_.exchange(0);
        if (device != 0) {
            std::lock_guard sdl(platform::SdlLock());
            SDL_CloseAudioDevice(device);
        }
        stream_.store(nullptr);
    }

    bool Present() override {
        // A device that failed or was unplugged is stopped by SDL and stays so. The status is
        // the device's own atomic flag; only this sink's Open and Close change the device.
        const SDL_AudioDeviceID device = device_.load();
        return device != 0 && SDL_GetAudioDeviceStatus(device) != SDL_AUDIO_STOPPED;
    }

    bool MovesByItself() const override { return true; }

  private:
    // Runs on SDL's audio thread; silence while no stream plays through the device.
    static void Feed(void* self, Uint8* out, int bytes) {
        auto* sink = static_cast<SdlSink*>(self);
        sink->called_.store(true);
        if (Stream* stream = sink->stream_.load()) {
            stream->Pull(out, static_cast<DWORD>(bytes));
        } else {
            SDL_memset(out, sink->format_.wBitsPerSample == 8 ? 0x80 : 0,
                       static_cast<std::size_t>(bytes));
        }
    }

    std::string name_;
    std::atomic<SDL_AudioDeviceID> device_{0};
    std::atomic<Stream*> stream_{nullptr};
    std::atomic<bool> called_{false};
    bool openedBefore_ = false;  // by Open, which the buffer serialises
    WAVEFORMATEX format_{};      // of the open device; written before the device starts
};

}  // namespace

std::shared_ptr<Sink> MakeSdlSink(const std::string& deviceName) {
    return std::make_shared<SdlSink>(deviceName);
}

}  // namespace dsound
