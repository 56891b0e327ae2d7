// What the fast path's span loops share: 8-bit pixel arithmetic in SSE2 lanes and the
// sampler of one mip level, with the addressing rules of texel_address.h.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/d3d9/raster/mip_choice.h"
#include "platform/d3d9/raster/raster.h"
#include "platform/d3d9/raster/texel_address.h"

namespace d3d9sw::fast {

// ---- 8-bit arithmetic on one pixel held as four 16-bit lanes (b, g, r, a)

inline __m128i Unpack(std::uint32_t c) {
    // Only the low four lanes hold the pixel; the upper four are zero.
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c)), _mm_setzero_si128());
}
inline std::uint32_t Pack(__m128i v) {
    // The pack saturates, so a lane above 255 becomes 255 and a negative one 0.
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}
// a * b / 255, rounded.
inline __m128i Mul(__m128i a, __m128i b) {
    // The largest sum, 255 * 255 + 128 = 65153, still fits an unsigned lane, which is why the
    // shifts must be logical. For 255 * 128 the steps give 32768, then 32896, then 128.
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}
inline __m128i Splat(int x) {
    return _mm_set1_epi16(static_cast<short>(x));
}
inline __m128i AlphaOf(__m128i v) {
    // The shuffle spreads lane 3 over the low four lanes and passes the upper four through.
    return _mm_shufflelo_epi16(v, 0xFF);
}
inline __m128i Complement(__m128i v) {
    return _mm_sub_epi16(Splat(255), v);
}
inline __m128i Clamp255(__m128i v) {
    return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), Splat(255));
}

// (a * (256 - w) + b * w) / 256 with w in 0..256, rounded.
inline __m128i Lerp(__m128i a, __m128i b, int w) {
    // Both pixels share one register so that a single multiply weighs them; only the low four
    // lanes of the result are meaningful.
    __m128i pair = _mm_unpacklo_epi64(a, b);
    __m128i weights = _mm_unpacklo_epi64(Splat(256 - w), Splat(w));
    __m128i m = _mm_mullo_epi16(pair, weights);
    m = _mm_add_epi16(m, _mm_srli_si128(m, 8));
    return _mm_srli_epi16(_mm_add_epi16(m, Splat(128)), 8);
}

// ---- Sampling

struct LevelSampler {
    // Both pointers are borrowed, so the level and the sampler state must outlive this object.
    const MipLevel* level;
    const SamplerState* sampler;
    std::uint32_t alphaOr;  // 0xFF000000 for textures without alpha
    float scaleU, scaleV;   // size x kTexelScale

    std::uint32_t Texel(int x, int y) const {
        bool border = false;
        int tx = AddressIndex(sampler->addressU, x, level->width, &border);
        int ty = AddressIndex(sampler->addressV, y, level->height, &border);
        // The border colour is returned as it stands, without alphaOr.
        if (border) return sampler->borderColour;
        return level->texels[static_cast<std::size_t>(ty) * static_cast<std::size_t>(level->pitch) +
                             static_cast<std::size_t>(tx)] |
               alphaOr;
    }

    __m128i Point(float u, float v) const {
        int fu = TexelFixed(u * scaleU), fv = TexelFixed(v * scaleV);
        return Unpack(Texel(fu >> kTexelFractionBits, fv >> kTexelFractionBits));
    }

    __m128i Linear(float u, float v) const {
        // Half a texel is taken off so that the fraction measures from texel centres. An lu of -64
        // gives x0 = -1 and fx = 192.
        int lu = TexelFixed(u * scaleU) - kTexelHalf, lv = TexelFixed(v * scaleV) - kTexelHalf;
        int x0 = lu >> 8, y0 = lv >> 8, fx = lu & 255, fy = lv & 255;
        std::uint32_t t00, t01, t10, t11;
        // As unsigned, a negative index becomes huge, so one comparison checks both ends. A level
        // one texel wide or high always takes the slower branch.
        if (static_cast<unsigned>(x0) < static_cast<unsigned>(level->width - 1) &&
            static_cast<unsigned>(y0) < static_cast<unsigned>(level->height - 1)) {
            const std::uint32_t* row =
                level->texels +
                static_cast<std::size_t>(y0) * static_cast<std::size_t>(level->pitch) + x0;
            t00 = row[0] | alphaOr;
            t01 = row[1] | alphaOr;
            t10 = row[level->pitch] | alphaOr;
            t11 = row[level->pitch + 1] | alphaOr;
        } else {
            t00 = Texel(x0, y0);
            t01 = Texel(x0 + 1, y0);
            t10 = Texel(x0, y0 + 1);
            t11 = Texel(x0 + 1, y0 + 1);
        }
        // Each horizontal blend is rounded to 8 bits before the vertical one. The scaled-quad
        // loops use the same order, and their bytes match only while it stays so.
        return Lerp(Lerp(Unpack(t00), Unpack(t01), fx), Lerp(Unpack(t10), Unpack(t11), fx), fy);
    }

    __m128i Sample(Filter filter, float u, float v) const {
        return FiltersLinearly(filter) ? Linear(u, v) : Point(u, v);
    }
};

}  // namespace d3d9sw::fast
