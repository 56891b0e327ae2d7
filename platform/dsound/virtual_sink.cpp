// An output device without hardware: plays by a given clock and hands every byte to a consumer.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/dsound/sink.h"

namespace dsound {

namespace {
// Bytes pulled at a time, so a late Pump does not need one huge scratch buffer.
constexpr std::uint64_t kChunkFrames = 4096;
}  // namespace

VirtualSink::VirtualSink(Options options) : options_(std::move(options)) {}

bool VirtualSink::Open(const WAVEFORMATEX& format, Stream* stream) {
    std::lock_guard lock(mutex_);
    if (!present_.load() || stream_ || format.nBlockAlign == 0) return false;
    stream_ = stream;
    frameBytes_ = format.nBlockAlign;
    openedAt_ = options_.clock();
    playedFrames_ = 0;
    scratch_.assign(kChunkFrames * frameBytes_, 0);
    return true;
}

void VirtualSink::Close() {
    std::lock_guard lock(mutex_);
    stream_ = nullptr;
}

void VirtualSink::Poll() {
    if (!options_.paced) Pump();
}

void VirtualSink::Pump() {
    std::unique_lock lock(mutex_);
    if (!stream_ || !present_.load()) return;
    const std::uint64_t now = options_.clock();
    const std::uint64_t target = now > openedAt_ ? now - openedAt_ : 0;
    auto waitedSince = std::chrono::steady_clock::now();
    while (stream_ && playedFrames_ < target) {
        std::uint64_t frames = std::min(target - playedFrames_, kChunkFrames);
        if (options_.paced) {
            const std::uint64_t queued = stream_->Queued() / frameBytes_;
            if (queued == 0) {
                const auto waited = std::chrono::steady_clock::now() - waitedSince;
                if (waited < std::chrono::milliseconds(options_.maxWaitMs)) {
                    // Let the writer (which may need to open or close this sink) catch up.
                    lock.unlock();
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    lock.lock();
                    continue;
                }
            } else {
                frames = std::min(frames, queued);
            }
            waitedSince = std::chrono::steady_clock::now();
        }
        const auto bytes = static_cast<DWORD>(frames * frameBytes_);
        stream_->Pull(scratch_.data(), bytes);
        if (options_.consumer) options_.consumer(scratch_.data(), bytes, openedAt_ + playedFrames_);
        playedFrames_ += frames;
    }
}

}  // namespace dsound
