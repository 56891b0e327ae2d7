// Worker threads that run the bands of one drawing call in parallel; the calling thread takes
// part, and Run returns once every band is done.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace d3d9sw {

class WorkerPool {
  public:
    static WorkerPool& Instance();
    ~WorkerPool();

    int Workers() const { return static_cast<int>(threads_.size()) + 1; }
    // Calls job(i) for i in [0, count), on any thread.
    void Run(int count, const std::function<void(int)>& job);

  private:
    explicit WorkerPool(int threads);
    void Loop();
    void Drain();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0;
    int next_ = 0;
    int finished_ = 0;
    unsigned generation_ = 0;
    bool stop_ = false;
};

}  // namespace d3d9sw
