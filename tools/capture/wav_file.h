// A RIFF WAVE file of 16-bit PCM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// `pcm` holds interleaved little-endian 16-bit samples; false when the file cannot be written.
bool WriteWav(const std::string& path, const std::vector<std::uint8_t>& pcm, int channels,
              int rate);

}  // namespace capture
