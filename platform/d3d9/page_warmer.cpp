#include "platform/d3d9/page_warmer.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

namespace d3d9sw {

namespace {

// A stop takes effect within one piece.
constexpr std::uintptr_t kPiece = 1 << 20;

}  // namespace

PageWarmer::PageWarmer(std::vector<Range> ranges) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> pages;
    for (const Range& range : ranges) {
        const auto begin = reinterpret_cast<std::uintptr_t>(range.pixels);
        // Whole pages inside the range only: the ones it shares with other memory are not ours.
        const std::uintptr_t first = (begin + page - 1) / page * page;
        const std::uintptr_t end = (begin + range.bytes) / page * page;
        if (end > first) pages.emplace_back(first, end);
    }
    if (pages.empty()) return;
    try {
        thread_ = std::thread([this, pages = std::move(pages)] {
            // Behind the device's threads, whose bands of a frame wait for the slowest.
            (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
            for (const auto& [first, end] : pages) {
                for (std::uintptr_t at = first; at < end && !stop_.load(); at += kPiece) {
                    // An older kernel refuses the advice.
                    if (madvise(reinterpret_cast<void*>(at), std::min(kPiece, end - at),
                                MADV_POPULATE_WRITE) != 0)
                        return;
                }
            }
        });
    } catch (const std::system_error&) {
    }
#else
    (void)ranges;
#endif
}

void PageWarmer::Wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace d3d9sw
