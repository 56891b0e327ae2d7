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

// Decodes `fileName` into `image`. Only the low byte of `alphaMode` counts:
//   0 alpha 255; 1 black key; 2 luminance ramp; 3 128; 4 70; 5 150; 6 255;
//   7 magenta key (the whole pixel becomes 0); 88 ('X') indexed files keep their index bytes.
// Any mode but 1-7 gives truecolour files alpha 255. Truecolour-with-alpha and greyscale
// files ignore the mode.
// A file that cannot be opened, is damaged or truncated, or uses a form the reader does not
// handle (other bit depths, interlacing, greyscale with alpha) leaves `image` untouched, so a
// caller that starts with pixels = nullptr can tell.
void LoadPng(const char* fileName, Image* image, int alphaMode);

// The same from a file already in memory.
void LoadPngFromMemory(const std::uint8_t* data, std::size_t size, Image* image, int alphaMode);
