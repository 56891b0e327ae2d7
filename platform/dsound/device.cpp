// DirectSoundEnumerateA, DirectSoundCreate8 and the device object, over a PulseAudio stream,
// SDL audio or an installed sink.
#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug_channel.h"
#include "platform/dsound.h"
#include "platform/dsound/buffer.h"
#include "platform/dsound/sink.h"
#include "platform/win32/sdl_lock.h"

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

// The format the show plays; a device is opened in it to find out whether it can be opened at
// all, and a first buffer of this format plays through that very device.
constexpr WAVEFORMATEX kShowFormat{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

struct SdlDevice {
    DWORD number;  // as in DeviceGuid
    std::string name;
};

// What SDL lists, without opening anything (DirectSoundCreate8 finds out whether a device
// opens). Needs the audio subsystem.
std::vector<SdlDevice> ListedDevices() {
    std::vector<SdlDevice> devices;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) {
            devices.push_back({static_cast<DWORD>(i) + 1, name});
        }
    }
    if (devices.empty()) devices.push_back({0, ""});
    return devices;
}

bool StartSdlAudio() {
    std::lock_guard sdl(platform::SdlLock());
    // SDL asks a PulseAudio server to buffer no more than one of its periods (23 ms), so the
    // server plays silence whenever SDL's thread is kept waiting a little longer; on a loaded
    // machine that is heard as gaps. A quarter of a second, well within the ring's lead, rides
    // that out; PulseAudio's library takes the figure from here (and a user's own value wins).
    setenv("PULSE_LATENCY_MSEC", "250", 0);
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void StopSdlAudio() {
    std::lock_guard sdl(platform::SdlLock());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The default device plays straight through the sound server, which tells what is heard when,
// unless SDL is asked for another way out.
bool ServerFirst() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return !driver || !*driver || std::strcmp(driver, "pulseaudio") == 0 ||
           std::strcmp(driver, "pipewire") == 0;
}

using SinkMaker = std::function<std::shared_ptr<dsound::Sink>()>;

class SoundDevice final : public IDirectSound8 {
  public:
    // `opened` is a sink already open on the device, handed to the first buffer; `makeSink`
    // makes one for every later buffer. A device over SDL keeps its audio subsystem running.
    SoundDevice(std::shared_ptr<dsound::Sink> opened, SinkMaker makeSink, bool ownsSdlAudio)
        : opened_(std::move(opened)), makeSink_(std::move(makeSink)), ownsSdlAudio_(ownsSdlAudio) {}

    ULONG AddRef() override { return ++refs_; }

    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            opened_.reset();
            if (ownsSdlAudio_) StopSdlAudio();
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
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            return platform::Refuse(platform::Channel::kDsound, DSERR_UNSUPPORTED,
                                    "no primary buffer");
        }
        const WAVEFORMATEX* format = desc->lpwfxFormat;
        if (!format) return DSERR_INVALIDPARAM;
        if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels < 1 ||
            format->nChannels > 8 ||
            (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) ||
            format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8 ||
            format->nSamplesPerSec < DSBFREQUENCY_MIN ||
            format->nSamplesPerSec > DSBFREQUENCY_MAX ||
            format->nAvgBytesPerSec != format->nSamplesPerSec * format->nBlockAlign) {
            return platform::Refuse(platform::Channel::kDsound, DSERR_BADFORMAT,
                                    "not a PCM format it plays");
        }
        const DWORD bytes = desc->dwBufferBytes;
        if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX || bytes % format->nBlockAlign != 0) {
            return platform::Refuse(platform::Channel::kDsound, DSERR_INVALIDPARAM,
                                    "buffer size out of range or not whole blocks");
        }
        std::shared_ptr<dsound::Sink> sink = opened_ ? std::move(opened_) : makeSink_();
        *buffer = new dsound::SoundBuffer(this, *format, bytes, std::move(sink));
        return DS_OK;
    }

  private:
    ~SoundDevice() = default;

    std::atomic<ULONG> refs_{1};
    std::shared_ptr<dsound::Sink> opened_;
    const SinkMaker makeSink_;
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
    } else if (StartSdlAudio()) {
        {
            std::lock_guard sdl(platform::SdlLock());
            devices = ListedDevices();
        }
        StopSdlAudio();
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
        *directSound = new SoundDevice(
            nullptr, [sink] { return sink; }, false);
        return DS_OK;
    }
    if (defaultDevice && ServerFirst()) {
        std::shared_ptr<dsound::Sink> server = dsound::MakePulseSink();
        if (server->Open(kShowFormat, nullptr)) {
            *directSound = new SoundDevice(std::move(server), &dsound::MakePulseSink, false);
            return DS_OK;
        }
    }
    if (!StartSdlAudio()) return DSERR_NODRIVER;
    std::string name;
    if (!defaultDevice && number != 0) {
        std::lock_guard sdl(platform::SdlLock());
        const char* listed = SDL_GetAudioDeviceName(static_cast<int>(number) - 1, 0);
        if (listed) name = listed;
    }
    // Only a device that really opens counts: SDL may list, or default to, one that does not.
    // It stays open for the first buffer, so that starting the music opens it only once.
    std::shared_ptr<dsound::Sink> opened;
    if (defaultDevice || number == 0 || !name.empty()) {
        opened = dsound::MakeSdlSink(name);
        if (!opened->Open(kShowFormat, nullptr)) opened.reset();
    }
    if (!opened) {
        StopSdlAudio();
        return DSERR_NODRIVER;
    }
    *directSound = new SoundDevice(
        std::move(opened), [name] { return dsound::MakeSdlSink(name); }, true);
    return DS_OK;
}
