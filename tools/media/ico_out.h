// Windows icon files holding PNG images, one per size, as Windows Vista and later read them.
#pragma once

#include <string>
#include <vector>

namespace media {

struct IcoImage {
    int size = 0;           // width and height, 1 to 256
    std::vector<char> png;  // a whole PNG file
};

bool WriteIco(const std::string& path, const std::vector<IcoImage>& images, std::string& error);

// The bytes of a file, for the PNG images written just before.
bool ReadWholeFile(const std::string& path, std::vector<char>& bytes, std::string& error);

}  // namespace media
