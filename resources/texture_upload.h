// Pixel arithmetic behind texture uploads: level counts, nearest-neighbour scaling, packing into
// A8R8G8B8 texels. DownsampleHalf, which fills mip chains, is declared with TextureObject.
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
