// The display's refresh, kept by a clock of its own: SDL's window surface has no vertical
// blank to wait for, so a present waits for the next tick of a clock at the display's rate.
#pragma once

#include <chrono>
#include <thread>

namespace d3d9sw {

class RefreshClock {
  public:
    explicit RefreshClock(int hz)
        : period_(1'000'000'000 / (hz > 0 ? hz : 60)), origin_(std::chrono::steady_clock::now()) {}

    // Sleeps to the next tick; a late frame waits for the tick after. The first frame has
    // nothing to tear against and goes out at once.
    void WaitForBlank() {
        if (!shown_) {
            shown_ = true;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        const auto ticks = (now - origin_) / period_ + 1;
        std::this_thread::sleep_until(origin_ + ticks * period_);
    }

  private:
    std::chrono::nanoseconds period_;
    std::chrono::steady_clock::time_point origin_;
    bool shown_ = false;
};

}  // namespace d3d9sw
