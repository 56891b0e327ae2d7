// The show: set-up, then the frame loop until the end time.
#pragma once

// Show length in clock units (38.08 s).
inline constexpr float timelineEnd = 2240.0f;

// What the set-up can do before the device exists, started on a thread of its own (the
// pictures' decoding), so that it is done while the warm-up pump sleeps.
void PrepareTimeline();
void RunTimeline();
