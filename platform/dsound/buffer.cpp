// A secondary DirectSound buffer over a sink: cursor, locks in two regions, loss and Restore.
#include "platform/dsound/buffer.h"

#include <algorithm>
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
            if (sinkOpen_) sink_->Close();
            sinkOpen_ = false;
        }
        IDirectSound8* owner = owner_;
        delete this;
        owner->Release();
    }
    return left;
}

bool SoundBuffer::CheckLost() {
    std::lock_guard control(controlMutex_);
    if (!lost_ && sinkOpen_ && !sink_->Present()) lost_ = true;
    return lost_;
}

HRESULT SoundBuffer::GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) {
    if (!playCursor && !writeCursor) return DSERR_INVALIDPARAM;
    if (CheckLost()) return DSERR_BUFFERLOST;
    {
        std::lock_guard control(controlMutex_);
        if (sinkOpen_) sink_->Poll();
    }
    std::lock_guard ring(ringMutex_);
    // Everything up to the play cursor has been handed to the device, so the write cursor
    // is the play cursor itself.
    if (playCursor) *playCursor = cursor_;
    if (writeCursor) *writeCursor = cursor_;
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
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = cursor_;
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
    DWORD ahead = (end + size_ - cursor_) % size_;
    // A write that ends at the cursor fills the ring up to one lap ahead.
    if (ahead == 0) ahead = size_;
    queuedEnd_ = played_ + ahead;
}

HRESULT SoundBuffer::Play(DWORD reserved1, DWORD priority, DWORD flags) {
    if (reserved1 != 0 || priority != 0) return DSERR_INVALIDPARAM;
    {
        std::lock_guard control(controlMutex_);
        if (!lost_ && sinkOpen_ && !sink_->Present()) lost_ = true;
        if (lost_) return DSERR_BUFFERLOST;
        if (!sinkOpen_) {
            // A device that cannot be opened is as good as one that went away.
            if (!sink_->Open(format_, this)) {
                lost_ = true;
                return DSERR_BUFFERLOST;
            }
            sinkOpen_ = true;
        }
    }
    std::lock_guard ring(ringMutex_);
    playing_ = true;
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

HRESULT SoundBuffer::Stop() {
    std::lock_guard ring(ringMutex_);
    playing_ = false;
    return DS_OK;
}

HRESULT SoundBuffer::Restore() {
    std::lock_guard control(controlMutex_);
    if (!lost_ && sinkOpen_ && !sink_->Present()) lost_ = true;
    if (!lost_) return DS_OK;
    if (sinkOpen_) sink_->Close();
    sinkOpen_ = false;
    if (!sink_->Open(format_, this)) return DSERR_BUFFERLOST;
    // The contents are kept and a playing buffer plays on from its cursor.
    sinkOpen_ = true;
    lost_ = false;
    return DS_OK;
}

void SoundBuffer::Pull(BYTE* out, DWORD bytes) {
    std::lock_guard ring(ringMutex_);
    while (bytes > 0) {
        if (!playing_) {
            std::memset(out, format_.wBitsPerSample == 8 ? 0x80 : 0, bytes);
            return;
        }
        const DWORD chunk = std::min(bytes, size_ - cursor_);
        std::memcpy(out, ring_.data() + cursor_, chunk);
        out += chunk;
        bytes -= chunk;
        cursor_ += chunk;
        played_ += chunk;
        if (cursor_ == size_) {
            cursor_ = 0;
            if (!looping_) playing_ = false;
        }
    }
}

DWORD SoundBuffer::Queued() {
    std::lock_guard ring(ringMutex_);
    if (queuedEnd_ <= played_) return 0;
    return static_cast<DWORD>(std::min<std::uint64_t>(queuedEnd_ - played_, size_));
}

}  // namespace dsound
