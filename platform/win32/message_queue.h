// One thread's queue of posted window messages.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/win32.h"

namespace platform {

// Which messages a PeekMessageA or GetMessageA call takes, with Windows' rules: a null window
// takes the thread's own and every window's messages, (HWND)-1 only the thread's own; a range of
// 0..0 takes all, and WM_QUIT passes any range.
struct MessageFilter {
    HWND window;
    UINT first;
    UINT last;

    bool Matches(const MSG& message) const;
};

class MessageQueue {
  public:
    // Any thread may post; only the owning thread takes.
    void Post(const MSG& message);
    bool Take(const MessageFilter& filter, bool remove, MSG* message);
    // Drops what is queued for a window that no longer exists.
    void DropWindow(HWND window);
    // Waits until something is posted or the time has passed.
    void WaitForPost(std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<MSG> messages_;
    unsigned long long posts_ = 0;
};

// The calling thread's queue, made on first use.
std::shared_ptr<MessageQueue> CurrentQueue();

}  // namespace platform
