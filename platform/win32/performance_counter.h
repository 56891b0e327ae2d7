// Replaceable source of QueryPerformanceCounter/Frequency, so tests and offline capture can run
// the show on a clock of their own.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class PerformanceCounter {
  public:
    virtual ~PerformanceCounter() = default;
    virtual std::int64_t Frequency() const = 0;
    virtual std::int64_t Read() = 0;
};

// Installs a replacement; null goes back to the system's monotonic clock. The object must stay
// alive while installed. Any thread may call this and the counter functions.
void SetPerformanceCounter(PerformanceCounter* counter);

// Moves only when told.
class ManualCounter final : public PerformanceCounter {
  public:
    explicit ManualCounter(std::int64_t frequency, std::int64_t start = 0)
        : frequency_(frequency), value_(start) {}
    std::int64_t Frequency() const override { return frequency_; }
    std::int64_t Read() override { return value_.load(); }
    void Set(std::int64_t value) { value_.store(value); }
    void Advance(std::int64_t counts) { value_.fetch_add(counts); }

  private:
    std::int64_t frequency_;
    std::atomic<std::int64_t> value_;
};

// Moves by a fixed step on every read: a loop that reads the counter once per pass sees passes
// of exactly one step, however long they really take.
class SteppingCounter final : public PerformanceCounter {
  public:
    SteppingCounter(std::int64_t frequency, std::int64_t step)
        : frequency_(frequency), step_(step) {}
    std::int64_t Frequency() const override { return frequency_; }
    std::int64_t Read() override { return value_.fetch_add(step_); }

  private:
    std::int64_t frequency_;
    std::int64_t step_;
    std::atomic<std::int64_t> value_{0};
};

}  // namespace platform
