// SDL audio output as a DirectSound device: SDL's thread pulls the ring through a callback.
#include <SDL2/SDL.h>

#include "platform/dsound/sink.h"

namespace dsound {

namespace {

class SdlSink final : public Sink {
  public:
    explicit SdlSink(std::string name) : name_(std::move(name)) {}
    ~SdlSink() override { Close(); }

    bool Open(const WAVEFORMATEX& format, Stream* stream) override {
        Close();
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(format.nSamplesPerSec);
        want.format = format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(format.nChannels);
        want.samples = 1024;
        want.callback = &SdlSink::Feed;
        want.userdata = this;
        stream_ = stream;
        // No changes allowed: SDL converts to whatever the hardware takes.
        device_ =
            SDL_OpenAudioDevice(name_.empty() ? nullptr : name_.c_str(), 0, &want, nullptr, 0);
        if (device_ == 0) {
            stream_ = nullptr;
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void Close() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
        stream_ = nullptr;
    }

    bool Present() override {
        // A device that was unplugged is stopped by SDL and stays so.
        return device_ != 0 && SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED;
    }

  private:
    // Runs on SDL's audio thread.
    static void Feed(void* self, Uint8* out, int bytes) {
        static_cast<SdlSink*>(self)->stream_->Pull(out, static_cast<DWORD>(bytes));
    }

    std::string name_;
    SDL_AudioDeviceID device_ = 0;
    Stream* stream_ = nullptr;
};

}  // namespace

std::shared_ptr<Sink> MakeSdlSink(const std::string& deviceName) {
    return std::make_shared<SdlSink>(deviceName);
}

}  // namespace dsound
