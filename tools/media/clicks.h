// The click-track show, for measuring sync: a click where each pulse of the show begins, and
// flat pictures whose pulse a probe can measure by its width on the screen.
#pragma once

#include <vector>

#include "pictures.h"
#include "synth.h"

namespace media {

// The beats at which a pulse starts and the music is already heard: the opening's and the
// reprise's first three beats of each eight, the break's second and third.
std::vector<int> PulseBeats();

// As long as the show's track; silent but for a 20 ms, 1 kHz click at each of PulseBeats().
Stereo ComposeClicks();

// The show's four picture files as flat opaque squares: the pulse red, the others blue.
std::vector<Picture> FlatPictures();

}  // namespace media
