// Pixel arithmetic behind texture uploads: level counts, nearest-neighbour scaling, packing into
// A8R8G8B8 texels and the 2:1 reduction that fills mip chains.
#pragma once

#include <cstddef>
#include <cstdint>

// Levels of a mip chain for a width x height texture: one more than the position of the lowest
// set bit of the shorter side, counting from bit 1. A shorter side of 1 (no bit from bit 1 up) or
// below gives a single level.
int TextureLevelCount(int width, int height);

// A new malloc'd width x height buffer of 4-byte pixels, sampled nearest-neighbour from the
// sourceWidth x sourceHeight picture with an 8.8 fixed-point column step. Null for a side below 1
// or when the buffer cannot be had.
std::uint8_t* ScaleNearest(const std::uint8_t* pixels, int sourceWidth, int sourceHeight, int width,
                           int height);

// Writes width x height pixels (red, green, blue, alpha) as texels alpha<<24 | red<<16 |
// green<<8 | blue, rows pitch bytes apart from dest.
void WriteTexelRows(std::uint8_t* dest, int pitch, const std::uint8_t* pixels, int width,
                    int height);

// A new malloc'd buffer of (width / 2) x (height / 2) pixels of bytesPerPixel (3 or 4) bytes, each
// the weighted mean (up + down + 4 x centre + left + right) / 8 around every second source pixel;
// up and left fall back to the centre on the first row and column. An odd last row or column is
// dropped. Null for another pixel size or when the buffer cannot be had.
std::uint8_t* DownsampleHalf(const std::uint8_t* pixels, int width, int height, int bytesPerPixel);
