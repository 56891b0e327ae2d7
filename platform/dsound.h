// The DirectSound 8 interfaces, structures and constants the music player uses. On Windows they
// are the system's own; elsewhere we declare them, with DirectSound's own values, and our
// stand-in over SDL2 audio (platform/dsound/) stands behind them.
#pragma once

#include <cstdint>

#include "platform/win32.h"

#ifdef _WIN32
// WAVEFORMATEX, which <dsound.h> takes for granted.
#include <mmsystem.h>

#include <dsound.h>
#else

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using LPGUID = GUID*;
using LPCGUID = const GUID*;
inline constexpr GUID GUID_NULL{};

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}

inline constexpr WORD WAVE_FORMAT_PCM = 1;

// CreateSoundBuffer refuses a format whose derived fields disagree: nBlockAlign must be nChannels
// * wBitsPerSample / 8, and nAvgBytesPerSec must be nSamplesPerSec * nBlockAlign. Stereo at 16
// bits and 44100 Hz gives 4 and 176400.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
using LPWAVEFORMATEX = WAVEFORMATEX*;

// dwSize must be sizeof(DSBUFFERDESC) (or the size of the older description without
// guid3DAlgorithm); on a 64-bit build that is not the 36 bytes of a 32-bit one.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    // Must be a whole number of blocks: with 4-byte blocks 4096 is accepted and 4098 refused.
    DWORD dwBufferBytes;
    DWORD dwReserved;
    // Must not be null; the buffer keeps its own copy, so the format need only live through the
    // call.
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};
using LPCDSBUFFERDESC = const DSBUFFERDESC*;

#ifndef FAILED
// Failure is the sign bit, which rests on HRESULT being signed and 32 bits wide: 0x88780096 turns
// negative, DS_OK stays 0.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#endif
#ifndef SUCCEEDED
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#endif

// Results.
inline constexpr HRESULT DS_OK = 0;
inline constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
inline constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
inline constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
inline constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
inline constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
inline constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
inline constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

// Cooperative levels.
inline constexpr DWORD DSSCL_NORMAL = 1;
inline constexpr DWORD DSSCL_PRIORITY = 2;
inline constexpr DWORD DSSCL_EXCLUSIVE = 3;
inline constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Buffer capabilities.
inline constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
inline constexpr DWORD DSBCAPS_STATIC = 0x2;
inline constexpr DWORD DSBCAPS_LOCHARDWARE = 0x4;
inline constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
inline constexpr DWORD DSBCAPS_CTRL3D = 0x10;
inline constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
inline constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
inline constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
inline constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
inline constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;
inline constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

inline constexpr DWORD DSBSIZE_MIN = 4;
inline constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;
inline constexpr DWORD DSBFREQUENCY_MIN = 100;
inline constexpr DWORD DSBFREQUENCY_MAX = 200000;

// Without it the buffer stops by itself at its end, with the cursor back at 0.
inline constexpr DWORD DSBPLAY_LOOPING = 0x1;

inline constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x1;
inline constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2;

inline constexpr DWORD DSBSTATUS_PLAYING = 0x1;
inline constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
inline constexpr DWORD DSBSTATUS_LOOPING = 0x4;

struct IUnknown;

// Counted references: an object is freed when its count falls to zero.
struct IDirectSoundBuffer {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Either pointer may be null, but not both. The play cursor trails the write cursor by what
    // the device holds unheard: in a 1000-byte buffer with the write cursor at 100 and 300 bytes
    // held, it is (100 + 1000 - 300) % 1000 = 800.
    virtual HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    // A range that runs past the end comes back in two parts: 300 bytes at offset 900 of a
    // 1000-byte buffer give 100 bytes there and 200 at the start. Passing null for both audioPtr2
    // and audioBytes2 drops the second part; passing null for just one is refused.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audioPtr1, DWORD* audioBytes1,
                         LPVOID* audioPtr2, DWORD* audioBytes2, DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    // Takes the pointers Lock gave. The bytes reach the sink only through the copy made here, so
    // what is written but not unlocked is not played.
    virtual HRESULT Unlock(LPVOID audioPtr1, DWORD audioBytes1, LPVOID audioPtr2,
                           DWORD audioBytes2) = 0;
    // Does nothing to a buffer that is not lost. While the device still cannot be opened it
    // returns DSERR_BUFFERLOST, and the caller may try again.
    virtual HRESULT Restore() = 0;

  protected:
    // Protected, so that deleting through the interface does not compile and Release stays the way
    // to let go.
    ~IDirectSoundBuffer() = default;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

struct IDirectSound8 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                                      IUnknown* outer) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;

  protected:
    ~IDirectSound8() = default;
};
using LPDIRECTSOUND8 = IDirectSound8*;

// Called once per device; returning FALSE ends the enumeration.
using LPDSENUMCALLBACKA = BOOL (*)(LPGUID guid, LPCSTR description, LPCSTR module, LPVOID context);

// The first call has a null guid and stands for the default device; with no devices there are no
// calls and the result is still DS_OK. Each later guid points to a local variable, so the callback
// must copy it to keep it.
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context);
HRESULT DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* directSound, IUnknown* outer);
#endif  // _WIN32
