// Runs a piece of a test in a child process, so that a hang or a memory limit there cannot
// take the test runner with it.
#pragma once

#include <functional>
#include <string>

struct ChildResult {
    bool finished = false;  // false: still running at the deadline, and killed
    std::string output;     // what the body returned
};

// Forks; the child runs `body` under an address-space limit of `addressLimit` bytes (0 for
// none) and hands back its result. The parent polls until the child ends or `seconds` pass.
ChildResult RunInChild(const std::function<std::string()>& body, double seconds,
                       unsigned long long addressLimit = 0);

// The peak resident size of this process so far, in KiB (VmHWM).
long PeakResidentKiB();
