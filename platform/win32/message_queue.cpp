// Posted messages are kept in arrival order; WM_QUIT is queued like any other.
#include "platform/win32/message_queue.h"

#include <algorithm>

namespace platform {

namespace {
const HWND threadMessagesOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
}

// Both range ends are included. A range of 0x0100 to 0x0102 takes WM_CHAR but not WM_SYSKEYDOWN.
bool MessageFilter::Matches(const MSG& message) const {
    if (window == threadMessagesOnly) {
        if (message.hwnd != nullptr) return false;
    } else if (window != nullptr && message.hwnd != window) {
        return false;
    }
    if (first == 0 && last == 0) return true;
    if (message.message == WM_QUIT) return true;
    return message.message >= first && message.message <= last;
}

void MessageQueue::Post(const MSG& message) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(message);
        // Counts posts instead of relying on the queue's size: messages that a filter passes over
        // stay queued, and a wait for a non-empty queue would end at once every time.
        ++posts_;
    }
    posted_.notify_all();
}

// Takes the oldest match, even from behind messages that do not match; those keep their order.
// Without a match the caller's message stays untouched.
bool MessageQueue::Take(const MessageFilter& filter, bool remove, MSG* message) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(messages_.begin(), messages_.end(),
                           [&filter](const MSG& queued) { return filter.Matches(queued); });
    if (it == messages_.end()) return false;
    *message = *it;
    if (remove) messages_.erase(it);
    return true;
}

void MessageQueue::DropWindow(HWND window) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(messages_, [window](const MSG& queued) { return queued.hwnd == window; });
}

// Only a post made after this call begins ends the wait early, so callers need a finite timeout
// and must look at the queue again afterwards.
void MessageQueue::WaitForPost(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    const unsigned long long seen = posts_;
    posted_.wait_for(lock, timeout, [this, seen] { return posts_ != seen; });
}

std::shared_ptr<MessageQueue> CurrentQueue() {
    // Shared ownership lets other holders keep the queue past the end of its thread.
    thread_local std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
    return queue;
}

}  // namespace platform
