// The show's music: 126 bpm in A minor, following the show's opening, break, reprise and finale.
#pragma once

#include "synth.h"

namespace media {

// The show's clock reaches beat k at k * kBeat; the music is first heard kLeadIn after the clock
// starts, so beat k falls at track time k * kBeat - kLeadIn. Beats 0 and 1 come before the music.
constexpr double kBeat = 0.476;
constexpr double kLeadIn = 0.640;
constexpr double kTrackSeconds = 37.5;
// The show ends at beat 80 (38.08 s); the music has faded out just before.
constexpr double kFadeStart = 36.90;
constexpr double kFadeEnd = 37.40;

// First beat of each section after the opening.
constexpr int kBreakBeat = 48;
constexpr int kRepriseBeat = 64;
constexpr int kFinaleBeat = 72;
constexpr int kLastHitBeat = 78;

inline double BeatTime(int k) {
    return k * kBeat - kLeadIn;
}

// The mixed and mastered track, peak at -1.5 dBFS.
Stereo ComposeTrack();

}  // namespace media
