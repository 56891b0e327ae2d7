// The Ogg Vorbis source over libvorbisfile: MusicPlay and the block decoder.
#include "audio/music.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "platform/host.h"

bool playerOpen = false;
int decodeActive = 0;
bool loopMusic = false;
char savedPath[kSavedPathBytes] = {};
FILE* oggFile = nullptr;
OggVorbis_File vorbisFile;
BYTE* pcmBlock = nullptr;
BYTE* pcmAccumulator = nullptr;
DWORD pcmPending = 0;
float musicVolume = 1.0f;

namespace {

// The logical stream ov_read last delivered from, and whether the file has yielded any audio
// since it was last (re)opened: a loop over a track without samples would never end.
int currentSection = 0;
bool audioSinceOpen = false;

// Why the last FileExists said no.
const char* fileReason = "";

HANDLE playerThread = nullptr;
HANDLE decoderThread = nullptr;
int threadsStarted = 0;

// Set while MusicStop waits for the music threads: a read in progress ends at once.
std::atomic<bool> stopping{false};

bool PlaysAsIs(OggVorbis_File* file, int section) {
    const vorbis_info* info = ov_info(file, section);
    return info && info->rate == 44100 && info->channels == 2;
}

std::size_t ReadTrack(void* out, std::size_t size, std::size_t count, void* file) {
    if (stopping.load(std::memory_order_relaxed)) return 0;
    return std::fread(out, size, count, static_cast<std::FILE*>(file));
}

int CloseTrackFile(void* file) {
    return std::fclose(static_cast<std::FILE*>(file));
}

// Without a seek function libvorbisfile reads the track as a stream, front to back, as the show
// plays it. Given one, it would look for the track's end before the first sample, scanning back
// through whatever follows the music: a padded or pre-allocated file kept the show from starting.
const ov_callbacks streamCallbacks = {ReadTrack, nullptr, CloseTrackFile, nullptr};

// Opens savedPath into vorbisFile; on failure nothing is left open.
bool OpenTrack() {
    oggFile = platform::OpenMediaFile(savedPath, nullptr);
    if (!oggFile) return false;
    if (ov_open_callbacks(oggFile, &vorbisFile, nullptr, 0, streamCallbacks) < 0) {
        std::fclose(oggFile);
        oggFile = nullptr;
        return false;
    }
    // From here the file belongs to the decoder, which closes it in ov_clear.
    currentSection = 0;
    audioSinceOpen = false;
    return true;
}

void CloseTrack() {
    ov_clear(&vorbisFile);
    oggFile = nullptr;
}

// For a loop: the file may have vanished or changed since MusicPlay looked at it.
bool ReopenTrack() {
    if (!OpenTrack()) return false;
    if (PlaysAsIs(&vorbisFile, -1)) return true;
    CloseTrack();
    return false;
}

// The stream's last page carries its end-of-stream flag: a read that runs out of file before it
// met that page found a track cut short, or whatever stands after its valid pages.
bool TrackComplete() {
    return vorbisFile.os.e_o_s != 0;
}

const char* DecodeFailure(long error) {
    switch (error) {
        case OV_EREAD:
            return "the track could not be read";
        case OV_EBADLINK:
        case OV_EBADHEADER:
        case OV_ENOTVORBIS:
            return "the track goes on with a damaged or foreign stream";
        default:
            return "the decoder failed";
    }
}

// Music threads: the music ends before the show, which goes on; one line says why.
void SayMusicStopped(const char* why) {
    if (stopping.load(std::memory_order_relaxed)) return;  // the end of a read cut off by MusicStop
    std::fprintf(stderr, "Orvanthe: %s: the music stopped (%s); the show goes on\n", savedPath,
                 why);
}

HANDLE StartThread(LPTHREAD_START_ROUTINE procedure) {
    HANDLE thread = CreateThread(nullptr, 0, procedure, nullptr, 0, nullptr);
    if (thread) {
        SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
        ++threadsStarted;
    }
    return thread;
}

void FreeBlocks() {
    std::free(pcmBlock);
    std::free(pcmAccumulator);
    pcmBlock = nullptr;
    pcmAccumulator = nullptr;
}

}  // namespace

bool FileExists(const char* path) {
    if (!path) {
        fileReason = "no file name";
        return false;
    }
    const char* why = nullptr;
    FILE* file = platform::OpenMediaFile(path, &why);
    if (!file) {
        fileReason = why;
        return false;
    }
    std::fclose(file);
    fileReason = "";
    return true;
}

const char* MusicFileReason() {
    return fileReason;
}

const char* MusicOpen(const char* path, int loop) {
    const bool exists = FileExists(path);
    if (playerOpen) return kMessagePlayerOpen;
    if (!exists) return kMessageNoFile;
    if (std::strlen(path) >= kSavedPathBytes) return kMessagePathTooLong;

    std::memcpy(savedPath, path, std::strlen(path) + 1);
    loopMusic = loop == 1;
    if (!OpenTrack()) return kMessageNotVorbis;
    // Blocks are played as 44.1 kHz stereo; any other track would play at the wrong speed or
    // layout, so it is refused.
    if (!PlaysAsIs(&vorbisFile, -1)) {
        CloseTrack();
        return kMessageFormat;
    }
    ov_comment(&vorbisFile, -1);

    pcmBlock = static_cast<BYTE*>(std::malloc(kBlockBytes));
    pcmAccumulator = static_cast<BYTE*>(std::malloc(kAccumulatorBytes));
    if (!pcmBlock || !pcmAccumulator) {
        FreeBlocks();
        CloseTrack();
        return kMessageNoMemory;
    }
    decodeActive = 1;
    playerOpen = true;
    pcmPending = 0;
    return nullptr;
}

const char* MusicPlay(const char* path, int loop) {
    if (const char* message = MusicOpen(path, loop)) return message;
    CreateStreamBuffer(kRingFrames);
    if (!streamBuffer) {
        // Without a device or a buffer nothing plays and nothing is left open.
        MusicStop();
        return kMessageNoSound;
    }
    stopRequest.store(0);
    decodeRequest.store(0);
    blockReady.store(0);
    threadsExited.store(0);
    playCalled.store(0);
    deviceAway.store(0);
    threadsStarted = 0;
    playerThread = StartThread(PlayerThread);
    decoderThread = StartThread(DecoderThread);
    // The show's clock starts as this returns, and the music is heard one ring after Play: a
    // player thread still decoding its first block, or waiting for a processor on a busy
    // machine, would put every beat that much behind its picture.
    if (playerThread) AwaitPlayCalled();
    return nullptr;
}

BYTE* DecodeBlock(int frames) {
    if (frames < 0) frames = 0;
    if (frames > kBlockFrames) frames = kBlockFrames;
    const DWORD need = static_cast<DWORD>(frames) * 4;

    if (!decodeActive) {
        std::memset(pcmBlock, 0, need);
    } else {
        char chunk[kReadBytes];
        bool ended = false;
        while (pcmPending < need && !ended) {
            int section = 0;
            const long got = ov_read(&vorbisFile, chunk, kReadBytes, 0, 2, 1, &section);
            if (got > 0 && section != currentSection && !PlaysAsIs(&vorbisFile, section)) {
                // A chained stream went on in another format: the music ends where it changed.
                const vorbis_info* info = ov_info(&vorbisFile, section);
                char why[96];
                std::snprintf(why, sizeof why, "the track goes on at %ld Hz with %d channels",
                              info ? info->rate : 0L, info ? info->channels : 0);
                SayMusicStopped(why);
                CloseTrack();
                ended = true;
            } else if (got > 0) {
                currentSection = section;
                audioSinceOpen = true;
                std::memcpy(pcmAccumulator + pcmPending, chunk, static_cast<std::size_t>(got));
                pcmPending += static_cast<DWORD>(got);
            } else if (got == OV_HOLE) {
                // Pages were lost or damaged: a gap in the music, which goes on after it.
                continue;
            } else if (got == 0 && loopMusic) {
                const bool hadAudio = audioSinceOpen;
                CloseTrack();
                // A track with nothing in it, or a reopen that fails, ends the music.
                ended = !hadAudio || !ReopenTrack();
                if (ended) {
                    SayMusicStopped(hadAudio ? "the track to loop again is gone or changed"
                                             : "the track holds no sound to loop");
                }
            } else if (got == 0) {
                if (!TrackComplete()) SayMusicStopped("the track ends before its last page");
                CloseTrack();
                ended = true;
            } else {
                SayMusicStopped(DecodeFailure(got));
                CloseTrack();
                ended = true;
            }
        }
        if (ended) {
            std::memcpy(pcmBlock, pcmAccumulator, pcmPending);
            std::memset(pcmBlock + pcmPending, 0, need - pcmPending);
            pcmPending = 0;
            decodeActive = 0;
        } else {
            std::memcpy(pcmBlock, pcmAccumulator, need);
            std::memmove(pcmAccumulator, pcmAccumulator + need, pcmPending - need);
            pcmPending -= need;
        }
    }
    ApplyVolume(frames);
    return pcmBlock;
}

void ApplyVolume(int frames) {
    const float volume = musicVolume;
    if (volume == 1.0f) return;  // every sample would pass unchanged
    for (int i = 0; i < 2 * frames; ++i) {
        std::int16_t sample;
        std::memcpy(&sample, pcmBlock + 2 * i, 2);
        const float scaled = static_cast<float>(sample) * volume;
        // Truncated toward zero and kept to 16 bits without clamping; only a product beyond
        // the int range (which no volume of this system makes) is pinned, to stay defined.
        int value = 0;
        if (scaled >= 2147483648.0f) {
            value = INT_MAX;
        } else if (scaled < -2147483648.0f) {
            value = INT_MIN;
        } else if (scaled == scaled) {
            value = static_cast<int>(scaled);
        }
        sample = static_cast<std::int16_t>(value);
        std::memcpy(pcmBlock + 2 * i, &sample, 2);
    }
}

void MusicStop() {
    if (!playerOpen) return;
    stopping.store(true, std::memory_order_relaxed);
    stopRequest.store(1);
    while (threadsExited.load(std::memory_order_acquire) < threadsStarted) Sleep(1);
    threadsStarted = 0;
    for (HANDLE* thread : {&playerThread, &decoderThread}) {
        if (*thread) {
            WaitForSingleObject(*thread, INFINITE);
            CloseHandle(*thread);
        }
        *thread = nullptr;
    }
    if (streamBuffer) {
        streamBuffer->Stop();
        streamBuffer->Release();
        streamBuffer = nullptr;
    }
    if (decodeActive) CloseTrack();
    decodeActive = 0;
    FreeBlocks();
    pcmPending = 0;
    playerOpen = false;
    stopping.store(false, std::memory_order_relaxed);
}
