// zlib/Deflate decoder (RFC 1950/1951) that turns a PNG's joined IDAT data into scanlines.
#pragma once

#include <cstdint>

// Output bound of the next call: decoding stops once the output position reaches it, and
// back-references and stored blocks are cut there. The output buffer must hold this many bytes.
extern std::uint32_t inflateExpectedSize;

// Decodes the Deflate data that follows the two zlib header bytes of `stream`, writing from
// `out + start`. Returns the output position after the last byte written. Nothing past
// `stream + streamSize` is read; the Adler-32 trailer is not checked.
std::uint32_t InflateZlib(const std::uint8_t* stream, std::uint32_t streamSize, std::uint8_t* out,
                          std::uint32_t start);

// Decodes raw Deflate blocks from the first bit of `data`. A stream that is corrupt or ends
// early stops at the first bad symbol: the return value then tells how far the output got, so a
// caller that needs all inflateExpectedSize bytes compares against it.
std::uint32_t Inflate(const std::uint8_t* data, std::uint32_t dataSize, std::uint8_t* out,
                      std::uint32_t start);
