// The display's refresh, kept by a clock of its own: SDL's window surface has no vertical
// blank to wait for, so a present waits for the next tick of a clock at the display's rate.
// The clock is locked to no real retrace, so a frame that comes after its tick is not held for
// the tick after (that would only cost a refresh without a new frame): it goes out at once and
// takes its own tick's place, and the next frame waits for the next tick as usual.
#pragma once

#include <chrono>
#include <thread>

namespace d3d9sw {

class RefreshClock {
  public:
    explicit RefreshClock(int hz)
        : period_(1'000'000'000 / (hz > 0 ? hz : 60)), origin_(std::chrono::steady_clock::now()) {}

    // Sleeps to the tick after the last frame's, unless that tick has passed. The first frame
    // has nothing to tear against and goes out at once.
    void WaitForBlank() {
        const auto now = std::chrono::steady_clock::now();
        const long long current = (now - origin_) / period_;
        if (shown_ && current < last_ + 1) {
            std::this_thread::sleep_until(origin_ + (last_ + 1) * period_);
            last_ += 1;
            return;
        }
        shown_ = true;
        last_ = current;
    }

  private:
    std::chrono::nanoseconds period_;
    std::chrono::steady_clock::time_point origin_;
    bool shown_ = false;
    long long last_ = 0;  // the tick the last frame went out at, counted from `origin_`
};

}  // namespace d3d9sw
