// Whether memory's pages are in, as mincore(2) reports them: for checks of memory whose pages
// are brought in ahead of its first use.
#pragma once

#include <cstddef>

namespace testsupport {

// True when the kernel brings pages in on advice (MADV_POPULATE_WRITE, Linux 5.14 and on).
bool KernelPopulates();

// Polls until every whole page of [memory, memory + bytes) is in, or a deadline of some seconds
// passes; false then.
bool BecomeResident(const void* memory, std::size_t bytes);

}  // namespace testsupport
