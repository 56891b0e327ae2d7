// DirectSound streaming: the ring buffer and the player and decoder threads that fill it.
#include "audio/sound.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "audio/music.h"

LPDIRECTSOUND8 soundDevice = nullptr;
LPDIRECTSOUNDBUFFER streamBuffer = nullptr;
DWORD writePosition = 0;
std::atomic<int> stopRequest{0};
std::atomic<int> decodeRequest{0};
std::atomic<int> blockReady{0};
std::atomic<int> threadsExited{0};
std::atomic<int> playCalled{0};
std::atomic<int> deviceAway{0};
std::atomic<int> deviceRestores{0};

namespace {

std::mutex playCalledMutex;
std::condition_variable playCalledChanged;

BOOL CALLBACK CountDevice(LPGUID guid, LPCSTR, LPCSTR, LPVOID context) {
    // The primary driver comes with a null GUID and is not a device of its own.
    if (guid) ++*static_cast<int*>(context);
    return TRUE;
}

bool Stopping() {
    return stopRequest.load(std::memory_order_acquire) != 0;
}

// A device lost at every block for about a second and a half (a restore a block) is said to be
// gone; from then on it is tried again after a wait that doubles up to a few seconds, so that a
// device away for good costs the frames (whose SDL calls an open shares a lock with) next to
// nothing. It is back once this many blocks in a row went in without a loss.
constexpr int kMaxRestoresInARow = 20;
constexpr auto kFirstRetry = std::chrono::milliseconds(100);
constexpr auto kLongestRetry = std::chrono::milliseconds(3200);
constexpr int kBlocksToBeBack = 4;

void SayFailed() {
    std::fprintf(stderr, "Orvanthe: the sound device failed; the show goes on silent\n");
}

// The player gives up on a device that cannot play: one line, and the show goes on without it.
void DeviceFailed() {
    streamBuffer->Stop();
    SayFailed();
}

// The device's losses as the player sees them, block by block.
struct DeviceWatch {
    using Clock = std::chrono::steady_clock;
    int lostInARow = 0;
    int cleanInARow = 0;
    Clock::time_point nextTry{};
    Clock::duration retry = kFirstRetry;

    // Whether this block may try the device: always, unless it is gone and its wait is not up.
    bool MayTry() const { return deviceAway.load() == 0 || Clock::now() >= nextTry; }

    void Lost() {
        cleanInARow = 0;
        if (++lostInARow > kMaxRestoresInARow && deviceAway.exchange(1) == 0) SayFailed();
        if (deviceAway.load() != 0) {
            nextTry = Clock::now() + retry;
            retry = std::min<Clock::duration>(retry * 2, kLongestRetry);
        }
    }

    void Written() {
        lostInARow = 0;
        if (deviceAway.load() == 0 || ++cleanInARow < kBlocksToBeBack) return;
        deviceAway.store(0);
        retry = kFirstRetry;
        std::fprintf(stderr, "Orvanthe: the sound device is back; the music plays on\n");
    }
};

bool BufferLost() {
    DWORD status = 0;
    return SUCCEEDED(streamBuffer->GetStatus(&status)) && (status & DSBSTATUS_BUFFERLOST) != 0;
}

// One block into the ring, or past it while the device is gone and not to be tried yet: the
// ring's place moves on either way, so the music comes back where the clock is.
void PlayBlock(DeviceWatch& watch) {
    if (!watch.MayTry() && BufferLost()) {
        writePosition = (writePosition + kBlockBytes) % kRingBytes;
        return;
    }
    if (WriteBlock(pcmBlock, kBlockBytes)) {
        watch.Written();
    } else {
        watch.Lost();
    }
}

[[noreturn]] void EndThread() {
    threadsExited.fetch_add(1, std::memory_order_acq_rel);
    ExitThread(0);
}

}  // namespace

int SoundInit(HWND window) {
    int devices = 0;
    DirectSoundEnumerateA(CountDevice, &devices);
    if (devices == 0) return -1;
    // An earlier device is not released here (SoundShutdown does that); a failed create leaves
    // soundDevice as it was.
    LPDIRECTSOUND8 device = nullptr;
    if (FAILED(DirectSoundCreate8(nullptr, &device, nullptr))) return -1;
    soundDevice = device;
    // A device without its cooperative level still makes buffers: it is kept, and only the
    // result says that the level was refused.
    return FAILED(soundDevice->SetCooperativeLevel(window, DSSCL_PRIORITY)) ? -1 : 1;
}

void SoundShutdown() {
    if (soundDevice) soundDevice->Release();
    soundDevice = nullptr;
}

void CreateStreamBuffer(DWORD frames) {
    streamBuffer = nullptr;
    writePosition = 0;
    if (!soundDevice) return;

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.nAvgBytesPerSec = 176400;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;

    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(DSBUFFERDESC);  // not the 36 bytes of a 32-bit build
    desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = frames * 4;
    desc.dwReserved = 0;
    desc.lpwfxFormat = &format;
    desc.guid3DAlgorithm = GUID_NULL;

    LPDIRECTSOUNDBUFFER buffer = nullptr;
    if (FAILED(soundDevice->CreateSoundBuffer(&desc, &buffer, nullptr)) || !buffer) return;
    streamBuffer = buffer;

    LPVOID region1 = nullptr;
    LPVOID region2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    if (SUCCEEDED(
            streamBuffer->Lock(0, 0, &region1, &bytes1, &region2, &bytes2, DSBLOCK_ENTIREBUFFER))) {
        std::memset(region1, 0, bytes1);
        streamBuffer->Unlock(region1, bytes1, region2, bytes2);
    }
}

DWORD RingRoom(DWORD playCursor, DWORD writePos) {
    return writePos < playCursor ? playCursor - writePos : playCursor - writePos + kRingBytes;
}

bool WriteBlock(const BYTE* source, DWORD bytes) {
    for (;;) {
        DWORD playCursor = 0;
        // A cursor that cannot be read (a lost buffer) is no reason to wait: the lock below
        // restores the buffer.
        if (FAILED(streamBuffer->GetCurrentPosition(&playCursor, nullptr))) break;
        if (RingRoom(playCursor, writePosition) >= kRoomBlocks * bytes) break;
        if (Stopping()) return true;
        Sleep(1);
    }

    LPVOID region1 = nullptr;
    LPVOID region2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    HRESULT result =
        streamBuffer->Lock(writePosition, bytes, &region1, &bytes1, &region2, &bytes2, 0);
    const bool lost = result == DSERR_BUFFERLOST;
    if (lost) {
        deviceRestores.fetch_add(1);
        streamBuffer->Restore();
        result = streamBuffer->Lock(writePosition, bytes, &region1, &bytes1, &region2, &bytes2, 0);
    }
    if (SUCCEEDED(result)) {
        const DWORD first = std::min(bytes1, bytes);
        std::memcpy(region1, source, first);
        if (region2) std::memcpy(region2, source + first, std::min(bytes2, bytes - first));
        streamBuffer->Unlock(region1, bytes1, region2, bytes2);
    }
    // Also when the lock failed: that part of the ring plays its old contents again.
    writePosition = (writePosition + bytes) % kRingBytes;
    return !lost;
}

DWORD WINAPI PlayerThread(LPVOID) {
    DecodeBlock(kBlockFrames);
    HRESULT played = streamBuffer->Play(0, 0, DSBPLAY_LOOPING);
    if (played == DSERR_BUFFERLOST && SUCCEEDED(streamBuffer->Restore())) {
        played = streamBuffer->Play(0, 0, DSBPLAY_LOOPING);
    }
    writePosition = 0;
    {
        // Woken rather than polled: on a busy machine a polling thread sees the flag only once
        // its turn comes round again, milliseconds after Play.
        std::lock_guard lock(playCalledMutex);
        playCalled.store(1);
    }
    playCalledChanged.notify_one();
    // A buffer that does not play never moves its cursor: the music stays silent.
    if (FAILED(played)) {
        DeviceFailed();
        EndThread();
    }

    // The ring starts silent; the first block goes in once the cursor is past half of it, so
    // the music is heard one whole ring after Play.
    for (;;) {
        DWORD playCursor = 0;
        if (FAILED(streamBuffer->GetCurrentPosition(&playCursor, nullptr))) break;
        if (playCursor >= kStartThreshold || Stopping()) break;
    }
    blockReady.store(1, std::memory_order_release);

    DeviceWatch watch;
    while (!Stopping()) {
        while (!blockReady.load(std::memory_order_acquire)) {
            if (Stopping()) EndThread();
            Sleep(1);
        }
        PlayBlock(watch);
        blockReady.store(0, std::memory_order_relaxed);
        decodeRequest.store(1, std::memory_order_release);
        Sleep(70);
    }
    EndThread();
    return 0;
}

void AwaitPlayCalled() {
    std::unique_lock lock(playCalledMutex);
    playCalledChanged.wait_for(lock, std::chrono::seconds(2),
                               [] { return playCalled.load() != 0; });
}

DWORD WINAPI DecoderThread(LPVOID) {
    while (!Stopping()) {
        if (decodeRequest.load(std::memory_order_acquire) == 1) {
            DecodeBlock(kBlockFrames);
            decodeRequest.store(0, std::memory_order_relaxed);
            blockReady.store(1, std::memory_order_release);
        }
        Sleep(1);
    }
    EndThread();
    return 0;
}
