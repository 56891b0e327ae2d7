// DirectSound streaming: one looping ring of eight 80 ms blocks, kept filled by a player thread
// with blocks that a decoder thread makes (audio/music.h).
#pragma once

#include <atomic>

#include "platform/dsound.h"
#include "platform/win32.h"

inline constexpr DWORD kRingFrames = 28224;               // 640 ms
inline constexpr DWORD kRingBytes = kRingFrames * 4;      // 112,896
inline constexpr DWORD kStartThreshold = kRingBytes / 2;  // 56,448
inline constexpr DWORD kRoomBlocks = 4;

extern LPDIRECTSOUND8 soundDevice;
extern LPDIRECTSOUNDBUFFER streamBuffer;
extern DWORD writePosition;  // player thread only, once it runs

// Polled by the music threads; no lock is taken. The block is completely written before
// blockReady is set and completely read before decodeRequest is set.
extern std::atomic<int> stopRequest;
extern std::atomic<int> decodeRequest;
extern std::atomic<int> blockReady;
extern std::atomic<int> threadsExited;
// Set by the player thread once it has called Play, whatever came of it.
extern std::atomic<int> playCalled;
// 1 from when the player has said the device failed until it says the device is back; and the
// player's restores of a lost buffer so far. For watching the player from outside.
extern std::atomic<int> deviceAway;
extern std::atomic<int> deviceRestores;

// Opens the default output device for `window` into soundDevice: 1, or −1 when there is none or
// when it refuses the window's cooperative level (then the device is kept all the same). A device
// opened before is replaced, not released: call SoundShutdown first.
int SoundInit(HWND window);

// Makes streamBuffer, `frames` × 4 bytes of silence; leaves it null without a device.
void CreateStreamBuffer(DWORD frames);

// Bytes of the ring free for writing at `writePos` while the device plays at `playCursor`;
// equal positions count as a whole free ring.
DWORD RingRoom(DWORD playCursor, DWORD writePos);

// Copies `bytes` from `source` into the ring at writePosition once four times that much of the
// ring has been played. False when the buffer was lost and had to be restored. Player thread.
bool WriteBlock(const BYTE* source, DWORD bytes);

DWORD WINAPI PlayerThread(LPVOID);
// Returns once the player thread has called Play, or after a couple of seconds in which it did
// not get to run.
void AwaitPlayCalled();
DWORD WINAPI DecoderThread(LPVOID);

// Releases soundDevice (after MusicStop), so that SoundInit may run again.
void SoundShutdown();
