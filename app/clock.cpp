#include "app/clock.h"

#include "platform/win32.h"

std::int64_t clockFrequency = 0;
std::int64_t clockLast = 0;

void ClockStart() {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    clockFrequency = value.QuadPart;
    QueryPerformanceCounter(&value);
    clockLast = value.QuadPart;
}

float ClockElapsed() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Unsigned 64-bit arithmetic: the subtraction borrows across the halves and the product
    // keeps its low 64 bits, whatever the counter's values.
    const std::uint64_t delta =
        static_cast<std::uint64_t>(now.QuadPart) - static_cast<std::uint64_t>(clockLast);
    const std::int64_t product = static_cast<std::int64_t>(delta * 1000u);
    const float ms = static_cast<float>(static_cast<long double>(product) /
                                        static_cast<long double>(clockFrequency));
    clockLast = now.QuadPart;
    return static_cast<float>(ms / 17.0);
}
