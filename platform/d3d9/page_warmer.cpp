#include "platform/d3d9/page_warmer.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace d3d9sw {

namespace {

// A stop takes effect within one piece.
constexpr std::uintptr_t kPiece = 1 << 20;

}  // namespace

PageWarmer::PageWarmer(void* pixels, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(pixels);
    // Whole pages inside the range only: the ones it shares with other memory are not ours.
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t end = (begin + bytes) / page * page;
    if (end > first) {
        try {
            thread_ = std::thread([this, first, end] {
                // Behind the device's threads, whose bands of a frame wait for the slowest.
                (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
                for (std::uintptr_t at = first; at < end && !stop_.load(); at += kPiece) {
                    // An older kernel refuses the advice.
                    if (madvise(reinterpret_cast<void*>(at), std::min(kPiece, end - at),
                                MADV_POPULATE_WRITE) != 0)
                        return;
                }
            });
        } catch (const std::system_error&) {
        }
    }
#else
    (void)pixels;
    (void)bytes;
#endif
}

void PageWarmer::Wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace d3d9sw
