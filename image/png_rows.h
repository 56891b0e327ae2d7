// The per-row steps of the PNG reader: undoing a row's filter, and widening reconstructed
// truecolour and indexed rows to red, green, blue, alpha.
#pragma once

#include <cstddef>
#include <cstdint>

// Reconstructs one row of `n` bytes with `bpp` bytes per pixel (1, 3 or 4): dst[i] = src[i] +
// the filter's predictor, `prev` being the reconstructed row above (zeros for the first row).
// Filter types above 4 are Paeth. dst may be src, or lie before it in the same buffer (a row
// moved back while reconstructed in place); it never overlaps prev.
void UnfilterRow(std::uint32_t bpp, std::uint8_t filter, std::uint8_t* dst, const std::uint8_t* src,
                 const std::uint8_t* prev, std::uint32_t n);

// `rows` (2 or 4) consecutive Paeth rows at once, row k reading src0 + k * srcStride and taking
// row k - 1's result as the row above. Row 0 goes to dst0 under UnfilterRow's rules for dst,
// src and prev; row k >= 1 goes to scratch + (k - 1) * n, which overlaps none of the others.
// Returns false, having written nothing, where there is no such path (one byte per pixel, no
// SSE2): the caller then takes the rows one by one. Four rows take AVX2 where the processor
// has it and `allowAvx2` is set, with the same bytes as the SSE2 path.
bool UnfilterPaethRows(std::uint32_t bpp, std::uint32_t rows, std::uint8_t* dst0,
                       const std::uint8_t* src0, std::size_t srcStride, std::uint8_t* scratch,
                       const std::uint8_t* prev, std::uint32_t n, bool allowAvx2 = true);

// `count` truecolour pixels of three bytes into four, the fourth by the low byte of alphaMode
// (see LoadPng). The two rows do not overlap.
void ExpandTruecolourRow(const std::uint8_t* rgb, std::uint8_t* rgba, std::uint32_t count,
                         std::uint8_t mode);

// `count` palette indices into the palette's colours with alpha 255; the rows do not overlap.
void ExpandIndexedRow(const std::uint8_t* indices, std::uint8_t* rgba, std::uint32_t count,
                      const std::uint8_t* palette);
