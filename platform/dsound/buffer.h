// A secondary DirectSound buffer: the application's bytes in a ring that a sink plays from.
#pragma once

#include <atomic>
#include <condition_variable>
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
    DWORD Unseen() override;
    DWORD Size() override { return size_; }

  private:
    ~SoundBuffer();
    // Latches the loss of a device that went away; true while the buffer is lost.
    bool CheckLost();
    // Where an Unlock'ed range ends, for Queued().
    void NoteWritten(DWORD offset, DWORD bytes);
    bool InShadow(const void* p, DWORD bytes) const;
    // Waits a little for the sink to play something since the cursor was last read.
    void AwaitPlay();
    void PullRing(BYTE* out, DWORD bytes);

    std::atomic<ULONG> refs_{1};
    IDirectSound8* owner_;
    const WAVEFORMATEX format_;
    const DWORD size_;
    std::shared_ptr<Sink> sink_;

    // Opening, closing and losing the sink serialise on this; never taken by the sink's
    // thread, so the sink may be opened and closed under it. The flags are also read without
    // it, so that polling the cursor takes no lock the sink's thread needs.
    std::mutex controlMutex_;
    std::atomic<bool> sinkOpen_{false};
    std::atomic<bool> lost_{false};

    // Locked regions point into shadow_, copied back into ring_ by Unlock, so the sink's thread
    // never reads bytes the application is still writing.
    std::vector<BYTE> shadow_;
    std::mutex ringMutex_;  // guards the fields below
    std::vector<BYTE> ring_;
    std::atomic<DWORD> cursor_{0};  // written under ringMutex_
    bool playing_ = false;
    bool looping_ = false;
    std::atomic<std::uint64_t> played_{0};  // bytes played since creation; written under it
    std::uint64_t queuedEnd_ = 0;           // value of played_ at which the last written byte plays
    std::atomic<std::uint64_t> seen_{0};    // value of played_ when the cursor was last read

    // Readers in AwaitPlay, woken by Pull.
    std::mutex playMutex_;
    std::condition_variable playedMore_;
    std::atomic<int> awaiting_{0};
};

}  // namespace dsound
