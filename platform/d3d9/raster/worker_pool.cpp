#include "platform/d3d9/raster/worker_pool.h"

#include <sched.h>

#include <algorithm>

namespace d3d9sw {

namespace {

// The cores this process may run on: a process pinned to two cores of a larger machine
// must not start a thread per core of the machine, which only makes the bands wait on
// each other.
int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

WorkerPool& WorkerPool::Instance() {
    // Memory bandwidth, not arithmetic, bounds a frame beyond a handful of cores.
    static WorkerPool pool(std::clamp(UsableCores(), 1, 8) - 1);
    return pool;
}

WorkerPool::WorkerPool(int threads) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

// Takes bands until none is left; called with the lock held, returns with it held.
void WorkerPool::Drain() {
    while (job_ && next_ < count_) {
        int index = next_++;
        const std::function<void(int)>* job = job_;
        mutex_.unlock();
        (*job)(index);
        mutex_.lock();
        if (++finished_ == count_) done_.notify_all();
    }
}

void WorkerPool::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    unsigned seen = generation_;
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        lock.release();
        Drain();
        lock = std::unique_lock<std::mutex>(mutex_, std::adopt_lock);
    }
}

void WorkerPool::Run(int count, const std::function<void(int)>& job) {
    if (count <= 0) return;
    if (count == 1 || threads_.empty()) {
        for (int i = 0; i < count; ++i) job(i);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &job;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    ++generation_;
    wake_.notify_all();
    lock.release();
    Drain();
    lock = std::unique_lock<std::mutex>(mutex_, std::adopt_lock);
    done_.wait(lock, [&] { return finished_ == count_; });
    job_ = nullptr;
}

}  // namespace d3d9sw
