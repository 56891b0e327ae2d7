// Quad spans, four pixels at a time. Texture coordinates are stepped in float exactly as the
// per-pixel sampler steps them; the four texels of a bilinear tap are filtered with
// _mm_madd_epi16 on channel pairs, which rounds as Lerp does. Any group of four that reaches
// outside the level (wrapping, clamping, the border) takes the per-pixel sampler instead.
#include "platform/d3d9/raster/raster_quad.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/d3d9/raster/quad_lanes.h"

namespace d3d9sw::fast {

namespace {

// Lanes with 0 <= x < limit.
inline __m128i Inside(__m128i x, int limit) {
    const __m128i sign = _mm_set1_epi32(static_cast<int>(0x80000000u));
    return _mm_cmplt_epi32(_mm_xor_si128(x, sign), _mm_xor_si128(_mm_set1_epi32(limit), sign));
}

// (256 - f) | f << 16 in each 32-bit lane: the weights of a lerp as _mm_madd_epi16 takes them.
inline __m128i Weights(__m128i fixed) {
    __m128i f = _mm_and_si128(fixed, _mm_set1_epi32(255));
    return _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(256), f), _mm_slli_epi32(f, 16));
}

// Where four pixels sample one level.
struct Taps {
    alignas(16) std::int32_t offset[4];  // of the (top-left) texel
    __m128i wx, wy;                      // linear only
};

// False when some pixel's texels are not all inside the level.
inline bool Locate(const LevelSampler& s, bool linear, __m128 u, __m128 v, Taps* t) {
    __m128i fu = TexelFixed4(_mm_mul_ps(u, _mm_set1_ps(s.scaleU)));
    __m128i fv = TexelFixed4(_mm_mul_ps(v, _mm_set1_ps(s.scaleV)));
    const MipLevel& m = *s.level;
    if (linear) {
        const __m128i half = _mm_set1_epi32(kTexelHalf);
        fu = _mm_sub_epi32(fu, half);
        fv = _mm_sub_epi32(fv, half);
    }
    __m128i x = _mm_srai_epi32(fu, kTexelFractionBits), y = _mm_srai_epi32(fv, kTexelFractionBits);
    const int reach = linear ? 1 : 0;
    __m128i inside = _mm_and_si128(Inside(x, m.width - reach), Inside(y, m.height - reach));
    if (_mm_movemask_ps(_mm_castsi128_ps(inside)) != 0xF) return false;
    // y * pitch + x; SSE2 multiplies 32-bit lanes only in pairs.
    const __m128i pitch = _mm_set1_epi32(m.pitch);
    __m128i even = _mm_mul_epu32(y, pitch), odd = _mm_mul_epu32(_mm_srli_epi64(y, 32), pitch);
    __m128i rows = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                      _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    _mm_store_si128(reinterpret_cast<__m128i*>(t->offset), _mm_add_epi32(rows, x));
    if (linear) {
        t->wx = Weights(fu);
        t->wy = Weights(fv);
    }
    return true;
}

inline __m128i TwoTexels(const std::uint32_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// The four texels of a bilinear tap, top pair then bottom pair.
inline __m128i Square(const std::uint32_t* p, std::ptrdiff_t pitch) {
    return _mm_unpacklo_epi64(TwoTexels(p), TwoTexels(p + pitch));
}

// Per-pixel sampler for groups that reach outside the level: 16-bit lanes, pixel k of the
// group in the low half of element k.
inline void SampleEach(const LevelSampler& s, bool linear, __m128 u, __m128 v, __m128i out[4]) {
    alignas(16) float us[4], vs[4];
    _mm_store_ps(us, u);
    _mm_store_ps(vs, v);
    for (int k = 0; k < 4; ++k) out[k] = linear ? s.Linear(us[k], vs[k]) : s.Point(us[k], vs[k]);
}

// ---- Spans that stay on one pair of texel rows with one vertical weight (the v coordinate
// does not change along the span, as on every axis-aligned quad): the vertical half of the
// bilinear filter is done once per texel column, and each pixel lerps two filtered columns.

// Spans are shaded in blocks of kSpanBlock pixels; a block's columns fit when it steps at most
// two texels a pixel (a mip chain keeps minified quads there) plus the filter's reach. Blocks
// that need more take the per-group taps.
constexpr int kSpanBlock = 64;
constexpr int kMaxColumns = 2 * kSpanBlock + 8;

struct Columns {
    bool ok = false;
    int first = 0;  // texel column of lanes[0..3]
    // Vertically filtered columns, b, g, r, a in 16 bits each; room for a 4-column overrun.
    alignas(32) std::uint16_t lanes[(kMaxColumns + 4) * 4];
};

// Lanes k with pixel indices i + k of a span starting at `u`, stepped as the group loops step.
inline __m128 Steps(float u, float du, int i) {
    return _mm_add_ps(_mm_set1_ps(u),
                      _mm_mul_ps(_mm_set1_ps(du), _mm_add_ps(_mm_set1_ps(static_cast<float>(i)),
                                                             _mm_set_ps(3, 2, 1, 0))));
}

// Sets up `c` for the `n` pixels of a span when the span qualifies.
inline void BuildColumns(const LevelSampler& s, float u, float v, float du, float dv, int n,
                         Columns* c) {
    c->ok = false;
    const int lastGroup = (n - 1) & ~3;  // every lane of the last group is sampled
    const __m128i half = _mm_set1_epi32(kTexelHalf);
    auto fixed = [&](float base, float step, float scale, int i) {
        return _mm_sub_epi32(TexelFixed4(_mm_mul_ps(Steps(base, step, i), _mm_set1_ps(scale))),
                             half);
    };
    alignas(16) std::int32_t v0[4], v1[4], u0[4], u1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v0), fixed(v, dv, s.scaleV, 0));
    _mm_store_si128(reinterpret_cast<__m128i*>(v1), fixed(v, dv, s.scaleV, lastGroup));
    if (v0[0] != v1[3]) return;  // monotonic along the span, so every pixel agrees
    _mm_store_si128(reinterpret_cast<__m128i*>(u0), fixed(u, du, s.scaleU, 0));
    _mm_store_si128(reinterpret_cast<__m128i*>(u1), fixed(u, du, s.scaleU, lastGroup));
    const int a = u0[0] >> kTexelFractionBits, b = u1[3] >> kTexelFractionBits;
    const int first = std::min(a, b), count = std::max(a, b) - first + 2;
    if (count > kMaxColumns) return;
    const int y = v0[0] >> kTexelFractionBits, fy = v0[0] & 255;
    const MipLevel& m = *s.level;
    std::uint16_t* out = c->lanes;
    int done = 0;
    if (y >= 0 && y + 1 < m.height && first >= 0) {
        // Inside the level: two columns per step from the rows themselves.
        const std::uint32_t* top =
            m.texels + static_cast<std::size_t>(y) * static_cast<std::size_t>(m.pitch) + first;
        const std::uint32_t* bottom = top + m.pitch;
        const __m128i alphaOr = _mm_set1_epi32(static_cast<int>(s.alphaOr));
        const __m128i w = Splat(fy), rest = Splat(256 - fy), zero = _mm_setzero_si128();
        const int inside = std::min(count, m.width - first) & ~1;
        for (; done < inside; done += 2) {
            __m128i t = _mm_unpacklo_epi8(_mm_or_si128(TwoTexels(top + done), alphaOr), zero);
            __m128i d = _mm_unpacklo_epi8(_mm_or_si128(TwoTexels(bottom + done), alphaOr), zero);
            _mm_store_si128(reinterpret_cast<__m128i*>(out + done * 4), LerpLanes(t, d, w, rest));
        }
    }
    // Columns outside the level, through the addressing modes.
    for (; done < count; ++done) {
        int x = first + done;
        __m128i t = Lerp(Unpack(s.Texel(x, y)), Unpack(s.Texel(x, y + 1)), fy);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + done * 4), t);
    }
    c->first = first;
    c->ok = true;
}

// ---- SSE2: four pixels as two registers of two pixels in 16-bit lanes

// One bilinear tap; b, g, r, a in 32-bit lanes.
inline __m128i Bilinear(__m128i square, __m128i wx, __m128i wy) {
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi32(128);
    __m128i x = _mm_shuffle_epi32(square, _MM_SHUFFLE(3, 1, 2, 0));  // t00 t10 t01 t11
    x = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));  // t00/t01 channel pairs, then t10/t11
    __m128i top = _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), wx);
    __m128i bottom = _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), wx);
    top = _mm_srli_epi32(_mm_add_epi32(top, round), 8);
    bottom = _mm_srli_epi32(_mm_add_epi32(bottom, round), 8);
    __m128i tb = _mm_packs_epi32(top, bottom);
    tb = _mm_unpacklo_epi16(tb, _mm_srli_si128(tb, 8));
    return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(tb, wy), round), 8);
}

template <int K>
inline __m128i Lane(__m128i v) {
    return _mm_shuffle_epi32(v, K * 0x55);
}

// Indices into Columns::lanes of the left columns of four pixels, and their weights.
inline __m128i ColumnTaps(const Columns& c, const LevelSampler& s, __m128 u, std::int32_t* at) {
    const __m128i half = _mm_set1_epi32(kTexelHalf);
    __m128i fu = _mm_sub_epi32(TexelFixed4(_mm_mul_ps(u, _mm_set1_ps(s.scaleU))), half);
    __m128i column = _mm_sub_epi32(_mm_srai_epi32(fu, kTexelFractionBits), _mm_set1_epi32(c.first));
    _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_slli_epi32(column, 2));
    return Weights(fu);
}

// Lerps the two columns at `lanes` by the weights in the low 32 bits of `pair`; the pixel in
// the low 64 bits.
inline __m128i ColumnLerp(const std::uint16_t* lanes, __m128i pair) {
    __m128i w = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pair, 0x00), 0x55);
    __m128i m = _mm_mullo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)), w);
    m = _mm_add_epi16(m, _mm_srli_si128(m, 8));
    return _mm_srli_epi16(_mm_add_epi16(m, Splat(128)), 8);
}

inline void RowSampleSse2(const Columns& c, const LevelSampler& s, __m128 u, __m128i* lo,
                          __m128i* hi) {
    alignas(16) std::int32_t at[4];
    const __m128i wx = ColumnTaps(c, s, u, at);
    *lo = _mm_unpacklo_epi64(ColumnLerp(c.lanes + at[0], Lane<0>(wx)),
                             ColumnLerp(c.lanes + at[1], Lane<1>(wx)));
    *hi = _mm_unpacklo_epi64(ColumnLerp(c.lanes + at[2], Lane<2>(wx)),
                             ColumnLerp(c.lanes + at[3], Lane<3>(wx)));
}

inline void SampleSse2(const LevelSampler& s, bool linear, __m128 u, __m128 v, __m128i* lo,
                       __m128i* hi) {
    Taps t;
    if (Locate(s, linear, u, v, &t)) {
        const std::uint32_t* texels = s.level->texels;
        const __m128i alphaOr = _mm_set1_epi32(static_cast<int>(s.alphaOr));
        if (linear) {
            const std::ptrdiff_t pitch = s.level->pitch;
            auto tap = [&](int offset, __m128i wx, __m128i wy) {
                return Bilinear(_mm_or_si128(Square(texels + offset, pitch), alphaOr), wx, wy);
            };
            __m128i r0 = tap(t.offset[0], Lane<0>(t.wx), Lane<0>(t.wy));
            __m128i r1 = tap(t.offset[1], Lane<1>(t.wx), Lane<1>(t.wy));
            __m128i r2 = tap(t.offset[2], Lane<2>(t.wx), Lane<2>(t.wy));
            __m128i r3 = tap(t.offset[3], Lane<3>(t.wx), Lane<3>(t.wy));
            *lo = _mm_packs_epi32(r0, r1);
            *hi = _mm_packs_epi32(r2, r3);
        } else {
            __m128i p = _mm_set_epi32(
                static_cast<int>(texels[t.offset[3]]), static_cast<int>(texels[t.offset[2]]),
                static_cast<int>(texels[t.offset[1]]), static_cast<int>(texels[t.offset[0]]));
            p = _mm_or_si128(p, alphaOr);
            *lo = _mm_unpacklo_epi8(p, _mm_setzero_si128());
            *hi = _mm_unpackhi_epi8(p, _mm_setzero_si128());
        }
        return;
    }
    __m128i each[4];
    SampleEach(s, linear, u, v, each);
    *lo = _mm_unpacklo_epi64(each[0], each[1]);
    *hi = _mm_unpacklo_epi64(each[2], each[3]);
}

void BlockSse2(const QuadSpan& q, float u, float v, float du, float dv, std::uint32_t* row, int n) {
    const __m128 steps = _mm_set_ps(3, 2, 1, 0);
    const __m128 ub = _mm_set1_ps(u), vb = _mm_set1_ps(v);
    const __m128 ud = _mm_set1_ps(du), vd = _mm_set1_ps(dv);
    const __m128i diffuse = _mm_unpacklo_epi64(Unpack(q.diffuse), Unpack(q.diffuse));
    const __m128i w = Splat(q.weight), rest = Splat(256 - q.weight);
    const __m128i destAlphaOr = _mm_set1_epi32(static_cast<int>(q.destAlphaOr));
    Columns columns[2];
    if (q.linear) {
        BuildColumns(*q.level0, u, v, du, dv, n, &columns[0]);
        if (q.weight > 0) BuildColumns(*q.level1, u, v, du, dv, n, &columns[1]);
    }
    auto sample = [&](int l, __m128 uu, __m128 vv, __m128i* lo, __m128i* hi) {
        const LevelSampler& s = l == 0 ? *q.level0 : *q.level1;
        if (columns[l].ok)
            RowSampleSse2(columns[l], s, uu, lo, hi);
        else
            SampleSse2(s, q.linear, uu, vv, lo, hi);
    };
    for (int i = 0; i < n; i += 4) {
        __m128 fi = _mm_add_ps(_mm_set1_ps(static_cast<float>(i)), steps);
        __m128 uu = _mm_add_ps(ub, _mm_mul_ps(ud, fi)), vv = _mm_add_ps(vb, _mm_mul_ps(vd, fi));
        __m128i lo, hi;
        sample(0, uu, vv, &lo, &hi);
        if (q.weight > 0) {
            __m128i lo1, hi1;
            sample(1, uu, vv, &lo1, &hi1);
            lo = LerpLanes(lo, lo1, w, rest);
            hi = LerpLanes(hi, hi1, w, rest);
        }
        if (q.modulate) {
            lo = Mul(lo, diffuse);
            hi = Mul(hi, diffuse);
        }
        // The last pixels go through a copy, so that no group reads or writes past the span.
        const int left = n - i;
        alignas(16) std::uint32_t copy[4] = {};
        if (left < 4) std::memcpy(copy, row + i, static_cast<std::size_t>(left) * 4);
        auto* out = reinterpret_cast<__m128i*>(left < 4 ? copy : row + i);
        if (q.blend) {
            __m128i d = _mm_or_si128(_mm_loadu_si128(out), destAlphaOr);
            lo = Over(lo, _mm_unpacklo_epi8(d, _mm_setzero_si128()));
            hi = Over(hi, _mm_unpackhi_epi8(d, _mm_setzero_si128()));
        }
        _mm_storeu_si128(out, _mm_packus_epi16(lo, hi));
        if (left < 4) std::memcpy(row + i, copy, static_cast<std::size_t>(left) * 4);
    }
}

// ---- AVX2: four pixels in one register, pixels 0 and 2 in the low half, 1 and 3 in the high
//
// These repeat the SSE2 functions above step for step on twice the width. They stay apart on
// purpose: the lane order differs, and each is tuned and timed for its own loop (bench/d3d9),
// which a template over the register width would tie together.

D3D9SW_AVX2 inline __m256i Bilinear2(__m256i squares, __m256i wx, __m256i wy) {
    const __m256i zero = _mm256_setzero_si256(), round = _mm256_set1_epi32(128);
    __m256i x = _mm256_shuffle_epi32(squares, _MM_SHUFFLE(3, 1, 2, 0));
    x = _mm256_unpacklo_epi8(x, _mm256_srli_si256(x, 8));
    __m256i top = _mm256_madd_epi16(_mm256_unpacklo_epi8(x, zero), wx);
    __m256i bottom = _mm256_madd_epi16(_mm256_unpackhi_epi8(x, zero), wx);
    top = _mm256_srli_epi32(_mm256_add_epi32(top, round), 8);
    bottom = _mm256_srli_epi32(_mm256_add_epi32(bottom, round), 8);
    __m256i tb = _mm256_packs_epi32(top, bottom);
    tb = _mm256_unpacklo_epi16(tb, _mm256_srli_si256(tb, 8));
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(tb, wy), round), 8);
}

D3D9SW_AVX2 inline __m256i SampleAvx2(const LevelSampler& s, bool linear, __m128 u, __m128 v) {
    Taps t;
    if (Locate(s, linear, u, v, &t)) {
        const std::uint32_t* texels = s.level->texels;
        if (linear) {
            const std::ptrdiff_t pitch = s.level->pitch;
            const __m256i alphaOr = _mm256_set1_epi32(static_cast<int>(s.alphaOr));
            const __m256i first = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
            const __m256i second = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
            __m256i wx = _mm256_castsi128_si256(t.wx), wy = _mm256_castsi128_si256(t.wy);
            __m256i s01 = _mm256_set_m128i(Square(texels + t.offset[1], pitch),
                                           Square(texels + t.offset[0], pitch));
            __m256i s23 = _mm256_set_m128i(Square(texels + t.offset[3], pitch),
                                           Square(texels + t.offset[2], pitch));
            __m256i r01 =
                Bilinear2(_mm256_or_si256(s01, alphaOr), _mm256_permutevar8x32_epi32(wx, first),
                          _mm256_permutevar8x32_epi32(wy, first));
            __m256i r23 =
                Bilinear2(_mm256_or_si256(s23, alphaOr), _mm256_permutevar8x32_epi32(wx, second),
                          _mm256_permutevar8x32_epi32(wy, second));
            return _mm256_packs_epi32(r01, r23);
        }
        __m128i p = _mm_setr_epi32(
            static_cast<int>(texels[t.offset[0]]), static_cast<int>(texels[t.offset[2]]),
            static_cast<int>(texels[t.offset[1]]), static_cast<int>(texels[t.offset[3]]));
        p = _mm_or_si128(p, _mm_set1_epi32(static_cast<int>(s.alphaOr)));
        return _mm256_cvtepu8_epi16(p);
    }
    __m128i each[4];
    SampleEach(s, linear, u, v, each);
    return _mm256_set_m128i(_mm_unpacklo_epi64(each[1], each[3]),
                            _mm_unpacklo_epi64(each[0], each[2]));
}

// Pixels a and b of a group from their columns, in the low 64 bits of each half.
D3D9SW_AVX2 inline __m256i ColumnLerp2(const Columns& c, const std::int32_t* at, int a, int b,
                                       __m256i wx, __m256i lanes) {
    // (256 - f) in the low four 16-bit lanes of each half, f in the high four.
    const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 0, 1, 0,
                                            1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3);
    __m256i w = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(wx, lanes), spread);
    __m256i cols =
        _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.lanes + at[b])),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.lanes + at[a])));
    __m256i m = _mm256_mullo_epi16(cols, w);
    m = _mm256_add_epi16(m, _mm256_srli_si256(m, 8));
    return _mm256_srli_epi16(_mm256_add_epi16(m, _mm256_set1_epi16(128)), 8);
}

D3D9SW_AVX2 inline __m256i RowSampleAvx2(const Columns& c, const LevelSampler& s, __m128 u) {
    alignas(16) std::int32_t at[4];
    const __m256i wx = _mm256_castsi128_si256(ColumnTaps(c, s, u, at));
    __m256i p01 = ColumnLerp2(c, at, 0, 1, wx, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
    __m256i p23 = ColumnLerp2(c, at, 2, 3, wx, _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3));
    return _mm256_unpacklo_epi64(p01, p23);
}

D3D9SW_AVX2 inline __m256i SampleLevelAvx2(const Columns& c, const LevelSampler& s, bool linear,
                                           __m128 u, __m128 v) {
    return c.ok ? RowSampleAvx2(c, s, u) : SampleAvx2(s, linear, u, v);
}

D3D9SW_AVX2 void BlockAvx2(const QuadSpan& q, float u, float v, float du, float dv,
                           std::uint32_t* row, int n) {
    const __m128 steps = _mm_set_ps(3, 2, 1, 0);
    const __m128 ub = _mm_set1_ps(u), vb = _mm_set1_ps(v);
    const __m128 ud = _mm_set1_ps(du), vd = _mm_set1_ps(dv);
    const __m256i diffuse = _mm256_broadcastq_epi64(Unpack(q.diffuse));
    const __m256i w = _mm256_set1_epi16(static_cast<short>(q.weight));
    const __m256i rest = _mm256_set1_epi16(static_cast<short>(256 - q.weight));
    const __m128i destAlphaOr = _mm_set1_epi32(static_cast<int>(q.destAlphaOr));
    Columns columns[2];
    if (q.linear) {
        BuildColumns(*q.level0, u, v, du, dv, n, &columns[0]);
        if (q.weight > 0) BuildColumns(*q.level1, u, v, du, dv, n, &columns[1]);
    }
    for (int i = 0; i < n; i += 4) {
        __m128 fi = _mm_add_ps(_mm_set1_ps(static_cast<float>(i)), steps);
        __m128 uu = _mm_add_ps(ub, _mm_mul_ps(ud, fi)), vv = _mm_add_ps(vb, _mm_mul_ps(vd, fi));
        __m256i c = SampleLevelAvx2(columns[0], *q.level0, q.linear, uu, vv);
        if (q.weight > 0) {
            __m256i m = _mm256_add_epi16(
                _mm256_mullo_epi16(c, rest),
                _mm256_mullo_epi16(SampleLevelAvx2(columns[1], *q.level1, q.linear, uu, vv), w));
            c = _mm256_srli_epi16(_mm256_add_epi16(m, _mm256_set1_epi16(128)), 8);
        }
        if (q.modulate) c = Mul2(c, diffuse);
        // The last pixels go through a copy, so that no group reads or writes past the span.
        const int left = n - i;
        alignas(16) std::uint32_t copy[4] = {};
        if (left < 4) std::memcpy(copy, row + i, static_cast<std::size_t>(left) * 4);
        auto* out = reinterpret_cast<__m128i*>(left < 4 ? copy : row + i);
        if (q.blend) {
            __m128i d = _mm_or_si128(_mm_loadu_si128(out), destAlphaOr);
            c = Over2(c, _mm256_cvtepu8_epi16(_mm_shuffle_epi32(d, _MM_SHUFFLE(3, 1, 2, 0))));
        }
        __m256i packed = _mm256_packus_epi16(c, c);
        _mm_storeu_si128(out, _mm_unpacklo_epi32(_mm256_castsi256_si128(packed),
                                                 _mm256_extracti128_si256(packed, 1)));
        if (left < 4) std::memcpy(row + i, copy, static_cast<std::size_t>(left) * 4);
    }
}

// Whole spans, block by block; each block starts from the coordinates the span reaches there.
template <void (*Block)(const QuadSpan&, float, float, float, float, std::uint32_t*, int)>
void Span(const QuadSpan& q, float u, float v, float du, float dv, std::uint32_t* row, int n) {
    for (int i = 0; i < n; i += kSpanBlock) {
        float fi = static_cast<float>(i);
        Block(q, u + du * fi, v + dv * fi, du, dv, row + i, std::min(kSpanBlock, n - i));
    }
}

}  // namespace

QuadSpanFunction QuadSpanFor(SimdLevel level) {
    return level == SimdLevel::Avx2 ? &Span<BlockAvx2> : &Span<BlockSse2>;
}

}  // namespace d3d9sw::fast
