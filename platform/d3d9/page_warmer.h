// Faults in the pages of fresh memory on a thread of its own, behind the drawing threads.
// Memory shared with the display server gets its pages as they are first written, one fault at a
// time: some 2.5 ms for a 1920x1080 window, 10 ms for a 3840x2160 image and 40 for a 7680x4320
// one, which a frame drawn there would pay on top of its own time.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace d3d9sw {

class PageWarmer {
  public:
    struct Range {
        void* pixels;
        std::size_t bytes;
    };
    // Starts faulting in the whole pages of each range for writing, one range after the other;
    // their contents stay as they are. Where the system cannot do it, the pages come as they
    // are written.
    explicit PageWarmer(std::vector<Range> ranges);
    PageWarmer(void* pixels, std::size_t bytes) : PageWarmer({Range{pixels, bytes}}) {}
    PageWarmer(const PageWarmer&) = delete;
    PageWarmer& operator=(const PageWarmer&) = delete;
    // The memory must outlive the warmer, or at least its mapping must: pages of memory unmapped
    // under it are refused by the system, harmlessly.
    ~PageWarmer() {
        Stop();
        Wait();
    }

    // Returns once the pages are in, or the warmer was stopped.
    void Wait();
    // Leaves the pages not yet in to come as they are written; returns at once.
    void Stop() { stop_.store(true); }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace d3d9sw
