// The Ogg Vorbis music source: opens the track and cuts it into fixed blocks of 44.1 kHz
// stereo 16-bit PCM for the streaming player (audio/sound.h).
#pragma once

#include <cstdio>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "platform/win32.h"

inline constexpr int kBlockFrames = 3528;                    // 80 ms
inline constexpr DWORD kBlockBytes = kBlockFrames * 4;       // 14,112
inline constexpr DWORD kAccumulatorBytes = 4 * kBlockBytes;  // 56,448
inline constexpr int kReadBytes = 16384;                     // at most one decoder read
inline constexpr std::size_t kSavedPathBytes = 1024;

// Messages of MusicPlay.
inline constexpr char kMessagePlayerOpen[] = "Close OGG player before";
// Any file that cannot be opened for reading; MusicFileReason says why.
inline constexpr char kMessageNoFile[] = "File doesn't exist";
inline constexpr char kMessageNotVorbis[] = "File is not Ogg Vorbis";
inline constexpr char kMessageFormat[] = "OGG must be 44.1 kHz stereo";
inline constexpr char kMessagePathTooLong[] = "File name too long";
inline constexpr char kMessageNoSound[] = "No sound device";
inline constexpr char kMessageNoMemory[] = "Out of memory";

// Module state; one track at a time. Touched by the main thread only before the music threads
// start (and after MusicStop has ended them), by one music thread at a time in between.
extern bool playerOpen;
extern int decodeActive;
extern bool loopMusic;
extern char savedPath[kSavedPathBytes];
extern FILE* oggFile;
extern OggVorbis_File vorbisFile;
extern BYTE* pcmBlock;
extern BYTE* pcmAccumulator;
extern DWORD pcmPending;
extern float musicVolume;

// Starts the track at `path` on the music threads; loops only when `loop` is exactly 1.
// Returns null when the music started, otherwise one of the messages above.
const char* MusicPlay(const char* path, int loop);

// The source alone: checks the request, opens the decoder and allocates the blocks, so that
// DecodeBlock can run. Null on success, otherwise one of the messages above.
const char* MusicOpen(const char* path, int loop);

// Music threads, one at a time. Fills pcmBlock with the next `frames` frames (at most
// kBlockFrames): music, silence after the end, or the start again when looping. Returns pcmBlock.
// When the music ends before the track's last page (the file cut short, a chained stream in
// another format, a stream the decoder cannot follow), one line on standard error says why.
BYTE* DecodeBlock(int frames);

// True when `path` is a regular file that can be opened for binary reading. Never blocks on
// what stands in a file's place (a FIFO, a device).
bool FileExists(const char* path);

// Why the last FileExists said no, in a few words ("no such file", "permission denied", "not a
// regular file", ...); empty after a yes.
const char* MusicFileReason();

// Scales the first 2 × `frames` samples of pcmBlock by musicVolume.
void ApplyVolume(int frames);

// Ends the music threads and releases what MusicPlay or MusicOpen made, so that they may run
// again; a read of the track in progress is cut short rather than waited for. Main thread; the
// show calls it as it ends (app/timeline_music.h).
void MusicStop();
