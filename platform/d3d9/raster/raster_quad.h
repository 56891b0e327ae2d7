// Spans of the show's quads on the fast path: one texture sampled on one or two mip levels,
// modulated by a constant colour, then written or blended by source alpha. Four pixels at a
// time, in an SSE2 loop and an AVX2 one chosen at run time; both give the same bytes as the
// fast path's per-pixel sampling.
#pragma once

#include <cstdint>

#include "platform/d3d9/raster/raster_sampler.h"

namespace d3d9sw::fast {

struct QuadSpan {
    const LevelSampler* level0 = nullptr;
    const LevelSampler* level1 = nullptr;  // read when weight > 0
    int weight = 0;                        // of level1, 0..256
    bool linear = false;                   // bilinear, else point
    bool modulate = false;                 // by `diffuse`
    std::uint32_t diffuse = 0xFFFFFFFFu;
    bool blend = false;  // source alpha over the destination
    std::uint32_t destAlphaOr = 0;
};

// Shades `n` pixels from `row`; pixel i samples at (u + du * i, v + dv * i).
using QuadSpanFunction = void (*)(const QuadSpan& q, float u, float v, float du, float dv,
                                  std::uint32_t* row, int n);

QuadSpanFunction QuadSpanFor(SimdLevel level);

}  // namespace d3d9sw::fast
