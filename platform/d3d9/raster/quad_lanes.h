// 8-bit pixel arithmetic in 16-bit lanes shared by the quad loops: SSE2 with two pixels to a
// register, AVX2 with four. Each rounds exactly as the fast path's per-pixel stages do.
#pragma once

#include <immintrin.h>

#include "platform/d3d9/raster/raster_sampler.h"

#define D3D9SW_AVX2 __attribute__((target("avx2")))

namespace d3d9sw::fast {

// (a * (256 - w) + b * w) / 256, rounded, as Lerp.
inline __m128i LerpLanes(__m128i a, __m128i b, __m128i w, __m128i rest) {
    __m128i m = _mm_add_epi16(_mm_mullo_epi16(a, rest), _mm_mullo_epi16(b, w));
    return _mm_srli_epi16(_mm_add_epi16(m, _mm_set1_epi16(128)), 8);
}

// Source alpha over the destination, rounded as the per-pixel blend.
inline __m128i Over(__m128i c, __m128i d) {
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF);
    __m128i m = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(c, a), _mm_mullo_epi16(d, _mm_sub_epi16(Splat(255), a))),
        Splat(128));
    return _mm_srli_epi16(_mm_add_epi16(m, _mm_srli_epi16(m, 8)), 8);
}

// (a * (256 - w) + b * w) / 256, rounded, with w and rest = 256 - w in every lane.
D3D9SW_AVX2 inline __m256i LerpLanes2(__m256i a, __m256i b, __m256i w, __m256i rest) {
    __m256i m = _mm256_add_epi16(_mm256_mullo_epi16(a, rest), _mm256_mullo_epi16(b, w));
    return _mm256_srli_epi16(_mm256_add_epi16(m, _mm256_set1_epi16(128)), 8);
}

// The same for w below 256, given w7 = w << 7: a + ((b - a) * w + 128) / 256, rounded down, is
// that exact value, and vpmulhrsw multiplies, rounds and shifts at once.
D3D9SW_AVX2 inline __m256i LerpLanesBelow256(__m256i a, __m256i b, __m256i w7) {
    return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), w7));
}

D3D9SW_AVX2 inline __m256i Mul2(__m256i a, __m256i b) {
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

D3D9SW_AVX2 inline __m256i Over2(__m256i c, __m256i d) {
    __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, 0xFF), 0xFF);
    __m256i m = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(c, a),
                         _mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), a))),
        _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(m, _mm256_srli_epi16(m, 8)), 8);
}

}  // namespace d3d9sw::fast
