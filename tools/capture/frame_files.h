// Writing captured frames: RGB24 rows from the device's 32-bit back buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace capture {

// Drops the alpha byte of 0xAARRGGBB pixels: what the screen shows is red, green, blue.
void ToRgb(const std::uint32_t* pixels, int width, int height, int pitchBytes,
           std::vector<std::uint8_t>& rgb);

// An 8-bit RGB PNG file; false when it cannot be written.
bool WritePng(const std::string& path, const std::uint8_t* rgb, int width, int height);

// frame-00042.png under `dir`.
std::string FrameFileName(const std::string& dir, int index);

}  // namespace capture
