// Helpers shared by the image tests: zlib and libpng as reference decoders and encoders, and a
// small PNG chunk builder for hand-made fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/files.h"

using Bytes = std::vector<std::uint8_t>;

// zlib as encoder. flushEvery > 0 flushes with flushMode after every that many input bytes,
// which yields streams of many blocks.
struct ZlibOptions {
    int level = 6;
    int strategy = 0;  // Z_DEFAULT_STRATEGY
    int windowBits = 15;
    int memLevel = 8;
    std::size_t flushEvery = 0;
    int flushMode = 2;  // Z_SYNC_FLUSH
};
Bytes ZlibCompress(const Bytes& raw, const ZlibOptions& options = {});
// zlib as decoder: true when the whole stream (checksum included) is valid.
bool ZlibDecompress(const Bytes& stream, Bytes* out, std::size_t limit = std::size_t{1} << 28);
// The same for raw Deflate data: true when it reaches its final block's end.
bool ZlibInflateRaw(const Bytes& deflate, Bytes* out, std::size_t limit);

// Our decoder over exactly sized copies of the input and output, so that the sanitizers see any
// access outside them. Returns the end position; `out` receives the bytes written.
std::uint32_t OurInflateZlib(const Bytes& stream, std::uint32_t expected, Bytes* out);

// PNG building blocks.
Bytes Chunk(const char* type, const Bytes& data, bool goodCrc = true);
Bytes IhdrData(std::uint32_t width, std::uint32_t height, std::uint8_t depth = 8,
               std::uint8_t colourType = 6, std::uint8_t interlace = 0);
Bytes PngFile(const std::vector<Bytes>& chunks);  // signature + chunks, as given
Bytes Concat(const std::vector<Bytes>& parts);

// Encoder-side PNG filtering of raw pixel rows; filters[y % filters.size()] is row y's type.
Bytes FilterRows(const Bytes& raw, std::uint32_t width, std::uint32_t height, std::uint32_t bpp,
                 const std::vector<std::uint8_t>& filters);

// A picture of `channels` bytes per pixel with gradients, flat areas and noise.
Bytes TestPicture(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                  std::uint32_t seed);
// A palette of 256 distinct colours.
Bytes TestPalette();

struct Decoded {
    bool ok = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int hasAlpha = 0;
    int isGreyscale = 0;
    Bytes pixels;
};
// LoadPngFromMemory over an exactly sized copy; pixels holds the whole buffer it returned.
Decoded DecodeOurs(const Bytes& file, int alphaMode = 0);
// The same through LoadPng, from a file.
Decoded DecodeOursFromFile(const std::string& path, int alphaMode = 0);
// libpng's decode of the same file, laid out as LoadPng lays it out with alphaMode 0 (tRNS is
// ignored, as the reader ignores it). Fails for forms the reader does not take.
Decoded DecodeLibpng(const Bytes& file);

// libpng as encoder. For colour type 3 `pixels` holds indices and `palette` 3 bytes per entry.
struct PngWriteOptions {
    int level = 6;
    int strategy = 0;
    int filters = -1;          // PNG_FILTER_* mask; -1 leaves libpng's default
    std::size_t idatSize = 0;  // 0 leaves libpng's default of 8192
};
Bytes EncodeLibpng(const Bytes& pixels, std::uint32_t width, std::uint32_t height, int colourType,
                   const Bytes& palette, const PngWriteOptions& options);

using testsupport::TempDir;
// Runs a shell command; true when it exits with status 0.
bool RunCommand(const std::string& command);
