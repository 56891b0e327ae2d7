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

// The largest picture the reader takes, in bytes of decoded pixels, whatever its sides (the
// upload scales every picture to the renderer's largest side). Larger ones are refused before
// anything is allocated.
constexpr std::uint64_t kPngMaxPixelBytes = std::uint64_t{256} << 20;

// Decodes `fileName` into `image`. Only the low byte of `alphaMode` counts:
//   0 alpha 255; 1 black key; 2 luminance ramp; 3 128; 4 70; 5 150; 6 255;
//   7 magenta key (the whole pixel becomes 0); 88 ('X') indexed files keep their index bytes.
// Any mode but 1-7 gives truecolour files alpha 255. Truecolour-with-alpha and greyscale
// files ignore the mode.
// A file that cannot be opened or is not a regular file (it is never waited for), ends inside
// its header, is larger than the limit above or than any data of its size could inflate to, or
// uses a form the reader does not handle (other bit depths, interlacing, greyscale with alpha)
// leaves `image` untouched, so a caller that
// starts with pixels = nullptr can tell. A damaged or cut file with a usable header (a wrong
// IHDR or IDAT CRC, image data that ends early or is not a zlib stream, no IEND, no palette)
// still fills `image`: what decoded, and zeros in place of the rest, before the row filters,
// the palette and the alpha mode; PngFailure then says so. The file is read as a stream: chunks
// the reader skips are never held in memory.
void LoadPng(const char* fileName, Image* image, int alphaMode);

// The same from a file already in memory.
void LoadPngFromMemory(const std::uint8_t* data, std::size_t size, Image* image, int alphaMode);

// Why the last LoadPng or LoadPngFromMemory left its image untouched or filled it only in
// part, in a few words for a message ("no such file", "not a regular file", "damaged or cut
// short", ...); empty after a picture was decoded whole.
const char* PngFailure();
