// Ogg Vorbis encoding of the track, checked by decoding it back.
#pragma once

#include <string>

#include "synth.h"

namespace media {

struct EncodeResult {
    double seconds = 0;  // decoded length
    double peakDb = 0;   // decoded peak, dBFS
};

// Encodes at VBR quality 0.4. Lossy coding can overshoot the input's peak; when the decoded peak
// comes out above -1.2 dBFS the track is turned down and encoded again.
bool WriteVorbis(const std::string& path, const Stereo& track, EncodeResult& result,
                 std::string& error);

}  // namespace media
