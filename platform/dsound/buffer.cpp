// A secondary DirectSound buffer over a sink: cursor, locks in two regions, loss and Restore.
#include "platform/dsound/buffer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace dsound {

SoundBuffer::SoundBuffer(IDirectSound8* owner, const WAVEFORMATEX& format, DWORD bytes,
                         std::shared_ptr<Sink> sink)
    : owner_(owner),
      format_(format),
      size_(bytes),
      sink_(std::move(sink)),
      shadow_(bytes, format.wBitsPerSample == 8 ? 0x80 : 0),
      ring_(shadow_) {
    owner_->AddRef();
}

SoundBuffer::~SoundBuffer() = default;

ULONG SoundBuffer::AddRef() {
    return ++refs_;
}

ULONG SoundBuffer::Release() {
    const ULONG left = --refs_;
    if (left == 0) {
        {
            std::lock_guard control(controlMutex_);
            if (sinkOpen_.load()) sink_->Close();
            sinkOpen_.store(false);
        }
        IDirectSound8* owner = owner_;
        delete this;
        owner->Release();
    }
    return left;
}

bool SoundBuffer::CheckLost() {
    if (lost_.load()) return true;
    if (!sinkOpen_.load() || sink_->Present()) return false;
    std::lock_guard control(controlMutex_);
    // Restore may have reopened the device meanwhile.
    if (sinkOpen_.load() && !sink_->Present()) lost_.store(true);
    return lost_.load();
}

HRESULT SoundBuffer::GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) {
    if (!playCursor && !writeCursor) return DSERR_INVALIDPARAM;
    if (CheckLost()) return DSERR_BUFFERLOST;
    if (sinkOpen_.load()) {
        sink_->Poll();
        if (played_.load() == seen_.load() && sink_->MovesByItself()) AwaitPlay();
    }
    // Read without the ring's lock: the player polls this in a tight loop, which must not keep
    // the sink's thread from the ring. The write cursor is the last byte handed to the device;
    // the play cursor stands behind it by what the device holds unheard (read after the cursor,
    // so a move between the two reads puts the play cursor behind, never ahead).
    seen_.store(played_.load());
    const DWORD cursor = cursor_.load();
    const DWORD held = sinkOpen_.load() ? std::min(sink_->Held(), size_) : 0;
    if (playCursor) *playCursor = (cursor + size_ - held) % size_;
    if (writeCursor) *writeCursor = cursor;
    return DS_OK;
}

HRESULT SoundBuffer::GetStatus(DWORD* status) {
    if (!status) return DSERR_INVALIDPARAM;
    const bool lost = CheckLost();
    std::lock_guard ring(ringMutex_);
    *status = (lost ? DSBSTATUS_BUFFERLOST : 0) | (playing_ ? DSBSTATUS_PLAYING : 0) |
              (playing_ && looping_ ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* audioPtr1, DWORD* audioBytes1,
                          LPVOID* audioPtr2, DWORD* audioBytes2, DWORD flags) {
    if (!audioPtr1 || !audioBytes1 || (!audioPtr2 != !audioBytes2)) return DSERR_INVALIDPARAM;
    if (CheckLost()) return DSERR_BUFFERLOST;
    std::lock_guard ring(ringMutex_);
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = cursor_.load();
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size_;
    if (offset >= size_ || bytes == 0 || bytes > size_) return DSERR_INVALIDPARAM;

    const DWORD first = std::min(bytes, size_ - offset);
    // Without a second pointer the lock ends at the end of the buffer.
    const DWORD second = audioPtr2 ? bytes - first : 0;
    std::memcpy(shadow_.data() + offset, ring_.data() + offset, first);
    std::memcpy(shadow_.data(), ring_.data(), second);
    *audioPtr1 = shadow_.data() + offset;
    *audioBytes1 = first;
    if (audioPtr2) {
        *audioPtr2 = second ? shadow_.data() : nullptr;
        *audioBytes2 = second;
    }
    return DS_OK;
}

bool SoundBuffer::InShadow(const void* p, DWORD bytes) const {
    const auto* b = static_cast<const BYTE*>(p);
    return b >= shadow_.data() && bytes <= size_ &&
           static_cast<std::size_t>(b - shadow_.data()) <= size_ - bytes;
}

HRESULT SoundBuffer::Unlock(LPVOID audioPtr1, DWORD audioBytes1, LPVOID audioPtr2,
                            DWORD audioBytes2) {
    if (!audioPtr1 || !InShadow(audioPtr1, audioBytes1)) return DSERR_INVALIDPARAM;
    if (audioPtr2 && !InShadow(audioPtr2, audioBytes2)) return DSERR_INVALIDPARAM;
    const auto offset1 = static_cast<DWORD>(static_cast<BYTE*>(audioPtr1) - shadow_.data());
    std::lock_guard ring(ringMutex_);
    std::memcpy(ring_.data() + offset1, audioPtr1, audioBytes1);
    if (audioPtr2 && audioBytes2) {
        const auto offset2 = static_cast<DWORD>(static_cast<BYTE*>(audioPtr2) - shadow_.data());
        std::memcpy(ring_.data() + offset2, audioPtr2, audioBytes2);
        NoteWritten(offset2, audioBytes2);
    } else if (audioBytes1) {
        NoteWritten(offset1, audioBytes1);
    }
    return DS_OK;
}

void SoundBuffer::NoteWritten(DWORD offset, DWORD bytes) {
    const DWORD end = static_cast<DWORD>((static_cast<std::uint64_t>(offset) + bytes) % size_);
    DWORD ahead = (end + size_ - cursor_.load()) % size_;
    // A write that ends at the cursor fills the ring up to one lap ahead.
    if (ahead == 0) ahead = size_;
    queuedEnd_ = played_.load() + ahead;
}

HRESULT SoundBuffer::Play(DWORD reserved1, DWORD priority, DWORD flags) {
    if (reserved1 != 0 || priority != 0) return DSERR_INVALIDPARAM;
    if (CheckLost()) return DSERR_BUFFERLOST;
    {
        std::lock_guard control(controlMutex_);
        if (!sinkOpen_.load()) {
            // A device that cannot be opened is as good as one that went away.
            if (!sink_->Open(format_, this)) {
                lost_.store(true);
                return DSERR_BUFFERLOST;
            }
            sinkOpen_.store(true);
        }
    }
    {
        std::lock_guard ring(ringMutex_);
        playing_ = true;
        looping_ = (flags & DSBPLAY_LOOPING) != 0;
    }
    // Outside the ring's lock, which the sink takes to pull what it starts with.
    sink_->Started();
    return DS_OK;
}

HRESULT SoundBuffer::Stop() {
    std::lock_guard ring(ringMutex_);
    playing_ = false;
    return DS_OK;
}

HRESULT SoundBuffer::Restore() {
    if (!CheckLost()) return DS_OK;
    std::lock_guard control(controlMutex_);
    if (sinkOpen_.load()) sink_->Close();
    sinkOpen_.store(false);
    if (!sink_->Open(format_, this)) return DSERR_BUFFERLOST;
    // The contents are kept and a playing buffer plays on from its cursor.
    sinkOpen_.store(true);
    lost_.store(false);
    bool playing = false;
    {
        std::lock_guard ring(ringMutex_);
        playing = playing_;
    }
    if (playing) sink_->Started();
    return DS_OK;
}

// A device moves the cursor a period at a time (some 23 ms), and a player may poll it in a
// tight loop, as ours does before its first block: a reader that would see the cursor where it
// last saw it waits for the next period instead of holding a processor the frames need. It
// wakes the moment the cursor moves, so the positions it sees are the same.
constexpr auto kUnplayedWait = std::chrono::milliseconds(1);

void SoundBuffer::AwaitPlay() {
    const std::uint64_t seen = seen_.load();
    std::unique_lock lock(playMutex_);
    awaiting_.fetch_add(1);
    playedMore_.wait_for(lock, kUnplayedWait, [&] { return played_.load() != seen; });
    awaiting_.fetch_sub(1);
}

void SoundBuffer::Pull(BYTE* out, DWORD bytes) {
    PullRing(out, bytes);
    // After played_ moved: a reader that counted itself in before sees it, or is woken.
    if (awaiting_.load() > 0) {
        { std::lock_guard lock(playMutex_); }
        playedMore_.notify_all();
    }
}

void SoundBuffer::PullRing(BYTE* out, DWORD bytes) {
    std::lock_guard ring(ringMutex_);
    while (bytes > 0) {
        if (!playing_) {
            std::memset(out, format_.wBitsPerSample == 8 ? 0x80 : 0, bytes);
            return;
        }
        DWORD cursor = cursor_.load();
        const DWORD chunk = std::min(bytes, size_ - cursor);
        std::memcpy(out, ring_.data() + cursor, chunk);
        out += chunk;
        bytes -= chunk;
        cursor += chunk;
        played_.store(played_.load() + chunk);
        if (cursor == size_) {
            cursor = 0;
            if (!looping_) playing_ = false;
        }
        cursor_.store(cursor);
    }
}

DWORD SoundBuffer::Queued() {
    std::lock_guard ring(ringMutex_);
    const std::uint64_t played = played_.load();
    if (queuedEnd_ <= played) return 0;
    return static_cast<DWORD>(std::min<std::uint64_t>(queuedEnd_ - played, size_));
}

DWORD SoundBuffer::Unseen() {
    const std::uint64_t played = played_.load();
    const std::uint64_t seen = seen_.load();
    return static_cast<DWORD>(std::min<std::uint64_t>(played > seen ? played - seen : 0, size_));
}

}  // namespace dsound
