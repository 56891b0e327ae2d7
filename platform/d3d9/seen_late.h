// How late a presented frame is seen after the moment it was drawn for: each frame is drawn for
// the time read just after the previous present and reaches the screen with the next one. The
// sound path starts this much later, so that the beat is heard with the pulse seen.
#pragma once

namespace d3d9sw {

// Measured with the sync probe (tests/sync): the median of present time minus drawn-for time
// over a whole show, on a virtual screen; a compositor or a GPU queue would add to it.
inline constexpr unsigned kFramesSeenLateUsec = 16700;

}  // namespace d3d9sw
