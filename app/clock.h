// The frame clock, in units of 17 ms.
#pragma once

#include <cstdint>

extern std::int64_t clockFrequency;
extern std::int64_t clockLast;

void ClockStart();
// Units since the previous ClockStart or ClockElapsed.
float ClockElapsed();
