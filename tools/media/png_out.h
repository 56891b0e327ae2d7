// PNG files as the show's reader takes them: 8-bit RGBA, not interlaced, no ancillary chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error);

}  // namespace media
