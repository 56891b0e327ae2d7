// DirectSoundEnumerateA, DirectSoundCreate8 and the device object, over SDL audio or an
// installed sink.
#include <SDL2/SDL.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dsound.h"
#include "platform/dsound/buffer.h"
#include "platform/dsound/sink.h"

namespace {

std::mutex installedMutex;
std::shared_ptr<dsound::Sink> installedSink;

std::shared_ptr<dsound::Sink> InstalledSink() {
    std::lock_guard lock(installedMutex);
    return installedSink;
}

// Our device GUIDs carry 1 + the SDL device index in their last bytes; 0 there means SDL's
// default device, which is what is reported when SDL lists no devices by name.
constexpr GUID kDeviceGuidBase{0x6F72766Eu, 0x6473, 0x6E64, {0x80, 0, 0, 0, 0, 0, 0, 0}};

GUID DeviceGuid(DWORD number) {
    GUID guid = kDeviceGuidBase;
    for (int i = 0; i < 4; ++i) guid.Data4[7 - i] = static_cast<BYTE>(number >> (8 * i));
    return guid;
}

bool DeviceNumber(const GUID& guid, DWORD* number) {
    GUID base = guid;
    DWORD n = 0;
    for (int i = 0; i < 4; ++i) {
        n |= static_cast<DWORD>(guid.Data4[7 - i]) << (8 * i);
        base.Data4[7 - i] = 0;
    }
    if (!(base == kDeviceGuidBase)) return false;
    *number = n;
    return true;
}

void Silence(void*, Uint8* out, int bytes) {
    SDL_memset(out, 0, static_cast<std::size_t>(bytes));
}

// Only a device that really opens counts: SDL may list, or default to, one that does not.
bool CanOpen(const char* name) {
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Silence;
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(name, 0, &want, nullptr, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (device == 0) return false;
    SDL_CloseAudioDevice(device);
    return true;
}

struct SdlDevice {
    DWORD number;  // as in DeviceGuid
    std::string name;
};

// Needs the audio subsystem.
std::vector<SdlDevice> OpenableDevices() {
    std::vector<SdlDevice> devices;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (name && CanOpen(name)) devices.push_back({static_cast<DWORD>(i) + 1, name});
    }
    if (devices.empty() && CanOpen(nullptr)) devices.push_back({0, ""});
    return devices;
}

class SoundDevice final : public IDirectSound8 {
  public:
    SoundDevice(std::string name, std::shared_ptr<dsound::Sink> sink, bool ownsSdlAudio)
        : name_(std::move(name)), sink_(std::move(sink)), ownsSdlAudio_(ownsSdlAudio) {}

    ULONG AddRef() override { return ++refs_; }

    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            if (ownsSdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
            delete this;
        }
        return left;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        if (!window || !IsWindow(window)) return DSERR_INVALIDPARAM;
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                              IUnknown* outer) override {
        if (!buffer) return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (outer) return DSERR_NOAGGREGATION;
        if (!desc) return DSERR_INVALIDPARAM;
        if (desc->dwSize != sizeof(DSBUFFERDESC) &&
            desc->dwSize != offsetof(DSBUFFERDESC, guid3DAlgorithm)) {
            return DSERR_INVALIDPARAM;
        }
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) return DSERR_UNSUPPORTED;
        const WAVEFORMATEX* format = desc->lpwfxFormat;
        if (!format) return DSERR_INVALIDPARAM;
        if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels < 1 ||
            format->nChannels > 8 ||
            (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) ||
            format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8 ||
            format->nSamplesPerSec < DSBFREQUENCY_MIN ||
            format->nSamplesPerSec > DSBFREQUENCY_MAX ||
            format->nAvgBytesPerSec != format->nSamplesPerSec * format->nBlockAlign) {
            return DSERR_BADFORMAT;
        }
        const DWORD bytes = desc->dwBufferBytes;
        if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX || bytes % format->nBlockAlign != 0) {
            return DSERR_INVALIDPARAM;
        }
        std::shared_ptr<dsound::Sink> sink = sink_ ? sink_ : dsound::MakeSdlSink(name_);
        *buffer = new dsound::SoundBuffer(this, *format, bytes, std::move(sink));
        return DS_OK;
    }

  private:
    ~SoundDevice() = default;

    std::atomic<ULONG> refs_{1};
    const std::string name_;
    const std::shared_ptr<dsound::Sink> sink_;
    const bool ownsSdlAudio_;
};

constexpr char kPrimaryName[] = "Primary Sound Driver";

}  // namespace

namespace dsoundext {

void InstallSink(std::shared_ptr<dsound::Sink> sink) {
    std::lock_guard lock(installedMutex);
    installedSink = std::move(sink);
}

}  // namespace dsoundext

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
    if (!callback) return DSERR_INVALIDPARAM;
    std::vector<SdlDevice> devices;
    if (std::shared_ptr<dsound::Sink> sink = InstalledSink()) {
        if (sink->Present()) devices.push_back({1, "Virtual output"});
    } else if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        devices = OpenableDevices();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (devices.empty()) return DS_OK;
    if (!callback(nullptr, kPrimaryName, "", context)) return DS_OK;
    for (const SdlDevice& device : devices) {
        GUID guid = DeviceGuid(device.number);
        const std::string description = device.name.empty() ? "Default output" : device.name;
        if (!callback(&guid, description.c_str(), "", context)) break;
    }
    return DS_OK;
}

HRESULT DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* directSound, IUnknown* outer) {
    if (!directSound) return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    const bool defaultDevice = !device || *device == GUID_NULL;
    DWORD number = 0;
    if (!defaultDevice && !DeviceNumber(*device, &number)) return DSERR_NODRIVER;

    if (std::shared_ptr<dsound::Sink> sink = InstalledSink()) {
        if (!sink->Present() || (!defaultDevice && number != 1)) return DSERR_NODRIVER;
        *directSound = new SoundDevice("", std::move(sink), false);
        return DS_OK;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return DSERR_NODRIVER;
    std::string name;
    if (!defaultDevice && number != 0) {
        const char* listed = SDL_GetAudioDeviceName(static_cast<int>(number) - 1, 0);
        if (listed) name = listed;
    }
    const bool found = defaultDevice || number == 0 || !name.empty();
    if (!found || !CanOpen(name.empty() ? nullptr : name.c_str())) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return DSERR_NODRIVER;
    }
    *directSound = new SoundDevice(name, nullptr, true);
    return DS_OK;
}
