// A secondary DirectSound buffer: the application's bytes in a ring that a sink plays from.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dsound.h"
#include "platform/dsound/sink.h"

namespace dsound {

class SoundBuffer final : public IDirectSoundBuffer, public Stream {
  public:
    // `owner` is kept referenced for the buffer's life. `sink` is opened at the first Play.
    SoundBuffer(IDirectSound8* owner, const WAVEFORMATEX& format, DWORD bytes,
                std::shared_ptr<Sink> sink);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audioPtr1, DWORD* audioBytes1,
                 LPVOID* audioPtr2, DWORD* audioBytes2, DWORD flags) override;
    HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID audioPtr1, DWORD audioBytes1, LPVOID audioPtr2,
                   DWORD audioBytes2) override;
    HRESULT Restore() override;

    void Pull(BYTE* out, DWORD bytes) override;
    DWORD Queued() override;

  private:
    ~SoundBuffer();
    // Latches the loss of a device that went away; true while the buffer is lost.
    bool CheckLost();
    // Where an Unlock'ed range ends, for Queued().
    void NoteWritten(DWORD offset, DWORD bytes);
    bool InShadow(const void* p, DWORD bytes) const;

    std::atomic<ULONG> refs_{1};
    IDirectSound8* owner_;
    const WAVEFORMATEX format_;
    const DWORD size_;
    std::shared_ptr<Sink> sink_;

    // The application side (Play, Stop, Restore, Release) serialises on this; never held by the
    // sink's thread, so the sink may be opened and closed under it.
    std::mutex controlMutex_;
    bool sinkOpen_ = false;
    bool lost_ = false;

    // Locked regions point into shadow_, copied back into ring_ by Unlock, so the sink's thread
    // never reads bytes the application is still writing.
    std::vector<BYTE> shadow_;
    std::mutex ringMutex_;  // guards the fields below
    std::vector<BYTE> ring_;
    DWORD cursor_ = 0;
    bool playing_ = false;
    bool looping_ = false;
    std::uint64_t played_ = 0;     // bytes played since creation
    std::uint64_t queuedEnd_ = 0;  // value of played_ at which the last written byte plays
};

}  // namespace dsound
