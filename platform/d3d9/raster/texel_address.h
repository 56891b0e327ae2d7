// Where a texture coordinate lands: the fixed-point texel coordinate and the addressing modes.
// The reference sampler, the fast path's per-pixel sampler and its four-pixel loops all go
// through these, so the paths pick the same texels.
#pragma once

#include <emmintrin.h>

#include "platform/d3d9/raster/states.h"

namespace d3d9sw {

// Texel coordinates carry 8 fractional bits, so a sample at an exact texel corner stays there
// whatever the float rounding of the interpolation.
inline constexpr int kTexelFractionBits = 8;
inline constexpr int kTexelHalf = 1 << (kTexelFractionBits - 1);
inline constexpr float kTexelScale = 1 << kTexelFractionBits;

// Limit of a fixed-point coordinate: 2^22 texels either way keeps the bilinear offsets and
// the addressing arithmetic inside 32 bits. A NaN coordinate becomes the negative limit (the
// maximum and minimum below return their second operand for NaN), so it samples wherever the
// addressing mode sends a far-off coordinate rather than reading an undefined integer.
inline constexpr float kTexelFixedLimit = 1 << 30;

// `scaled` is the coordinate times the level's size times kTexelScale; rounded to nearest.
inline int TexelFixed(float scaled) {
    __m128 s = _mm_max_ss(_mm_set_ss(scaled), _mm_set_ss(-kTexelFixedLimit));
    return _mm_cvtss_si32(_mm_min_ss(s, _mm_set_ss(kTexelFixedLimit)));
}
// The same for four coordinates.
inline __m128i TexelFixed4(__m128 scaled) {
    __m128 s = _mm_max_ps(scaled, _mm_set1_ps(-kTexelFixedLimit));
    return _mm_cvtps_epi32(_mm_min_ps(s, _mm_set1_ps(kTexelFixedLimit)));
}

// Texel index i of a level n texels wide, by `mode`; Border sets *border outside the level.
inline int AddressIndex(Address mode, int i, int n, bool* border) {
    if (static_cast<unsigned>(i) < static_cast<unsigned>(n)) return i;
    switch (mode) {
        case Address::Wrap: {
            int m = i % n;
            return m < 0 ? m + n : m;
        }
        case Address::Mirror: {
            int period = 2 * n;
            int m = i % period;
            if (m < 0) m += period;
            return m < n ? m : period - 1 - m;
        }
        case Address::Border:
            *border = true;
            return 0;
        default:  // Clamp, and modes this device does not offer
            return i < 0 ? 0 : n - 1;
    }
}

}  // namespace d3d9sw
