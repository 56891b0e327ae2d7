#include "tests/support/resident_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

const auto kPage = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));

bool AllIn(std::uintptr_t first, std::uintptr_t end) {
    std::vector<unsigned char> in((end - first) / kPage);
    if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0) return false;
    return std::all_of(in.begin(), in.end(), [](unsigned char page) { return (page & 1) != 0; });
}

}  // namespace

bool KernelPopulates() {
#ifdef MADV_POPULATE_WRITE
    void* page = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool done = page != MAP_FAILED && madvise(page, kPage, MADV_POPULATE_WRITE) == 0;
    if (page != MAP_FAILED) munmap(page, kPage);
    return done;
#else
    return false;
#endif
}

bool BecomeResident(const void* memory, std::size_t bytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (begin + kPage - 1) / kPage * kPage;
    const std::uintptr_t end = (begin + bytes) / kPage * kPage;
    if (end <= first) return true;
    // The pages come in behind everything else on the machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!AllIn(first, end)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testsupport
