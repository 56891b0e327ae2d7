// Test tracks: tones we generate, encoded with oggenc and decoded by oggdec as the reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace audiotest {

using Bytes = std::vector<std::uint8_t>;

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

// Encodes `frames` frames of a two-tone signal (a different pitch per channel) into `path`.
// A noisy track spreads over many pages, as music does; a pure tone fits in one or two.
void MakeTrack(const std::string& path, int frames, int rate = 44100, int channels = 2,
               bool noisy = false);

// What oggdec makes of `path`: raw little-endian signed 16-bit samples.
Bytes Oggdec(const std::string& path);

}  // namespace audiotest
