// PNG reader: 8-bit, non-interlaced greyscale, truecolour, indexed and truecolour-with-alpha
// files into 32-bit red, green, blue, alpha pixels (one grey byte per pixel for greyscale).
#pragma once

#include <cstddef>
#include <cstdint>

struct Image {
    std::uint8_t* pixels;  // malloc'd, rows top to bottom; the caller frees it with free()
    std::uint32_t width;
    std::uint32_t height;
    std::int32_t hasAlpha;     // colour type 6
    std::int32_t isGreyscale;  // colour type 0: pixels holds width * height bytes
};

// The largest picture the reader takes: the device's largest texture side, and at most this
// many bytes of decoded pixels. Larger ones are refused before anything is allocated.
constexpr std::uint32_t kPngMaxSide = 8192;
constexpr std::uint64_t kPngMaxPixelBytes = std::uint64_t{256} << 20;

// Decodes `fileName` into `image`. Only the low byte of `alphaMode` counts:
//   0 alpha 255; 1 black key; 2 luminance ramp; 3 128; 4 70; 5 150; 6 255;
//   7 magenta key (the whole pixel becomes 0); 88 ('X') indexed files keep their index bytes.
// Any mode but 1-7 gives truecolour files alpha 255. Truecolour-with-alpha and greyscale
// files ignore the mode.
// A file that cannot be opened or is not a regular file (it is never waited for), is damaged
// or truncated, is larger than the limits above, or uses a form the reader does not handle
// (other bit depths, interlacing, greyscale with alpha) leaves `image` untouched, so a caller
// that starts with pixels = nullptr can tell. The file is read as a stream: chunks the reader
// skips are never held in memory.
void LoadPng(const char* fileName, Image* image, int alphaMode);

// The same from a file already in memory.
void LoadPngFromMemory(const std::uint8_t* data, std::size_t size, Image* image, int alphaMode);

// Why the last LoadPng or LoadPngFromMemory left its image untouched, in a few words for a
// message ("no such file", "not a regular file", "larger than 8192 pixels a side", ...); empty
// after a picture was decoded.
const char* PngFailure();
