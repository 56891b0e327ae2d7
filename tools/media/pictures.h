// The show's four pictures, drawn from shapes and type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct Picture {
    std::string file;  // name under data/
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // straight alpha, rows top to bottom
};

// `fontDir` holds the DejaVu faces. Returns false with `error` set when a font is missing.
bool DrawPictures(const std::string& fontDir, std::vector<Picture>& out, std::string& error);

}  // namespace media
