// Axis-aligned quads with a constant scale per axis: u depends on the column alone and v on the
// row alone. Each column's texel taps and weights are worked out once per draw; each texture row
// a band needs is filtered horizontally once and kept; each output row is then one vertical
// blend of two kept rows. The taps and rounding are those of LevelSampler, so the result is the
// per-pixel sampler's; the SSE2 loop steps four pixels, the AVX2 loop eight, with equal bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/raster/raster.h"
#include "platform/d3d9/raster/raster_sampler.h"
#include "platform/d3d9/raster/setup.h"

namespace d3d9sw::fast {

// The taps of one mip level over the columns [left, right) of the quad.
struct ScaledTaps {
    const LevelSampler* sampler = nullptr;
    // Texel indices into a row of the level after the addressing mode; the level's width stands
    // for the border colour. Padded to whole groups of eight columns.
    std::vector<std::int32_t> first, second;
    // The weight of `second`, 0..256, four times per column as the 16-bit lanes take it.
    std::vector<std::uint16_t> weights;
    // The same as the AVX2 loop takes them: per group of eight columns, the lanes of columns 0,
    // 1, 4, 5 and then of 2, 3, 6, 7, each weight shifted left by 7 (vpmulhrsw's scale).
    std::vector<std::uint16_t> groupWeights7;
    bool border = false;  // some tap reads the border colour
    // Per group of eight columns whose taps lie within 17 texels of a row inside the level:
    // the first texel (else -1, and the group gathers), whether `second` is `first` plus one
    // (else it equals `first`), and per column the offset of `first` from that texel.
    std::vector<std::int32_t> groupBase, groupStep, offsets;
    std::vector<std::uint8_t> groupNarrow;  // the group's offsets are all below eight
};

struct ScaledQuad {
    int left = 0, right = 0;  // columns the taps cover
    bool linear = false;
    ScaledTaps levels[2];
    int weight = 0;          // of levels[1], 0..256; levels[1] is read only when positive
    double va = 0, vdy = 0;  // v at row y is float(va + vdy * y)
    bool modulate = false;
    std::uint32_t diffuse = 0xFFFFFFFFu;
    bool blend = false;  // source alpha over the destination
    std::uint32_t destAlphaOr = 0;
    const RasterTriangle* triangles[2] = {};  // whose spans, joined, are the quad's rows
};

// The taps of `sampler` for u at column x = float(ua + udx * x).
void BuildScaledTaps(const LevelSampler& sampler, bool linear, double ua, double udx, int left,
                     int right, ScaledTaps* taps);

// Draws the quad's rows in [top, bottom) of `target`.
void DrawScaledRows(const ScaledQuad& quad, const ColourBuffer& target, int top, int bottom,
                    SimdLevel level);

}  // namespace d3d9sw::fast
