// The show: set-up, then the frame loop until the end time.
#pragma once

// Show length in clock units (38.08 s).
inline constexpr float timelineEnd = 2240.0f;

void RunTimeline();
