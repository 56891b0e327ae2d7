// Row filters of the PNG standard, a pixel at a time in SSE2 where pixels are 3 or 4 bytes
// (each pixel depends on the one before it, so the lanes hold one pixel's channels).
#include "image/png_rows.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVANTHE_PNG_AVX2 1
#define PNG_AVX2 __attribute__((target("avx2")))
#endif

namespace {

constexpr std::uint8_t defaultAlpha = 255;
constexpr float luminanceFloor = 0.2f;

inline std::uint8_t Paeth(int a, int b, int c) {
    int pa = std::abs(b - c);
    int pb = std::abs(a - c);
    int pc = std::abs(a + b - 2 * c);
    int r = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    return static_cast<std::uint8_t>(r);
}

// The scalar filters, for one byte per pixel and where SSE2 is missing. Each byte is read
// before any write that could cover it, so dst may lie before src.
template <std::uint32_t Bpp>
void UnfilterScalar(std::uint8_t filter, std::uint8_t* dst, const std::uint8_t* src,
                    const std::uint8_t* prev, std::uint32_t n) {
    switch (filter) {
        case 0:
            if (dst != src) std::memmove(dst, src, n);
            break;
        case 1:
            for (std::uint32_t i = 0; i < Bpp; i++) dst[i] = src[i];
            for (std::uint32_t i = Bpp; i < n; i++) dst[i] = src[i] + dst[i - Bpp];
            break;
        case 2:
            for (std::uint32_t i = 0; i < n; i++) dst[i] = src[i] + prev[i];
            break;
        case 3:
            for (std::uint32_t i = 0; i < Bpp; i++) dst[i] = src[i] + (prev[i] >> 1);
            for (std::uint32_t i = Bpp; i < n; i++)
                dst[i] = static_cast<std::uint8_t>(src[i] + ((dst[i - Bpp] + prev[i]) >> 1));
            break;
        default:
            for (std::uint32_t i = 0; i < Bpp; i++) dst[i] = src[i] + prev[i];
            for (std::uint32_t i = Bpp; i < n; i++) {
                dst[i] = src[i] + Paeth(dst[i - Bpp], prev[i], prev[i - Bpp]);
            }
            break;
    }
}

#if defined(__SSE2__)
// One pixel's channels in the low bytes of a register. Three-byte pixels are put together in
// registers: assembled in memory, they would stall each load behind the partial stores.
template <std::uint32_t Bpp>
inline __m128i LoadPixel(const std::uint8_t* p) {
    std::uint32_t v;
    if constexpr (Bpp == 4) {
        std::memcpy(&v, p, 4);
    } else {
        std::uint16_t low;
        std::memcpy(&low, p, 2);
        v = low | std::uint32_t{p[2]} << 16;
    }
    return _mm_cvtsi32_si128(static_cast<int>(v));
}
template <std::uint32_t Bpp>
inline void StorePixel(std::uint8_t* p, __m128i v) {
    const auto w = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    if constexpr (Bpp == 4) {
        std::memcpy(p, &w, 4);
    } else {
        const auto low = static_cast<std::uint16_t>(w);
        std::memcpy(p, &low, 2);
        p[2] = static_cast<std::uint8_t>(w >> 16);
    }
}

// Up has no dependency along the row: sixteen bytes at a time. Each block is loaded before it
// is stored, which keeps a row moved back in place right.
void UpRowSse(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
              std::uint32_t n) {
    std::uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi8(x, b));
    }
    for (; i < n; i++) dst[i] = src[i] + prev[i];
}

template <std::uint32_t Bpp>
void SubRowSse(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t n) {
    __m128i a = _mm_setzero_si128();
    for (std::uint32_t i = 0; i < n; i += Bpp) {
        a = _mm_add_epi8(a, LoadPixel<Bpp>(src + i));
        StorePixel<Bpp>(dst + i, a);
    }
}

// The rounded-up average of the complements is the complement of the rounded-down average,
// so with the left pixel carried as its complement ~a, ~(x + floor((a + b) / 2)) is
// avg(~a, ~b) - x: two steps along the row where the average rounded down directly takes four.
template <std::uint32_t Bpp>
void AverageRowSse(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                   std::uint32_t n) {
    const __m128i ones = _mm_set1_epi8(-1);
    __m128i notA = ones;
    for (std::uint32_t i = 0; i < n; i += Bpp) {
        const __m128i notB = _mm_xor_si128(LoadPixel<Bpp>(prev + i), ones);
        notA = _mm_sub_epi8(_mm_avg_epu8(notA, notB), LoadPixel<Bpp>(src + i));
        StorePixel<Bpp>(dst + i, _mm_xor_si128(notA, ones));
    }
}

// Paeth in 16-bit lanes, with the work that depends on the pixel to the left cut to a few
// compares. Mirrored so that b >= c (x -> -1 - x keeps every distance), the choice is:
// a unless 3c - 2b < a < b; inside that, b when 2a >= 3c - b, else c. That is the scalar
// Paeth's choice, ties included (a when pa is smallest, else b when pb is, else c). Returns the
// reconstructed lanes x + predictor, each kept to a byte.
inline __m128i PaethStep(__m128i a, __m128i b, __m128i c, __m128i x) {
    const __m128i mirror = _mm_cmpgt_epi16(c, b);
    const __m128i bm = _mm_xor_si128(b, mirror), cm = _mm_xor_si128(c, mirror);
    const __m128i lo =
        _mm_sub_epi16(_mm_add_epi16(cm, _mm_add_epi16(cm, cm)), _mm_add_epi16(bm, bm));  // 3c - 2b
    const __m128i split = _mm_add_epi16(lo, bm);                                         // 3c - b
    const __m128i am = _mm_xor_si128(a, mirror);
    const __m128i inside = _mm_and_si128(_mm_cmpgt_epi16(am, lo), _mm_cmpgt_epi16(bm, am));
    const __m128i useC = _mm_cmpgt_epi16(split, _mm_add_epi16(am, am));
    const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(useC, b), _mm_and_si128(useC, c));
    const __m128i pred = _mm_or_si128(_mm_andnot_si128(inside, a), _mm_and_si128(inside, bOrC));
    return _mm_and_si128(_mm_add_epi16(pred, x), _mm_set1_epi16(0xFF));
}

template <std::uint32_t Bpp>
void PaethRowSse(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                 std::uint32_t n) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, c = zero;
    for (std::uint32_t i = 0; i < n; i += Bpp) {
        const __m128i b = _mm_unpacklo_epi8(LoadPixel<Bpp>(prev + i), zero);
        a = PaethStep(a, b, c, _mm_unpacklo_epi8(LoadPixel<Bpp>(src + i), zero));
        StorePixel<Bpp>(dst + i, _mm_packus_epi16(a, a));
        c = b;
    }
}

// Paeth rows in pairs, a pair per register: the low half runs along one row, the high half two
// pixels behind along the next, and each pair two pixels behind the row before it, whose
// results of two and three steps ago are then the row above. One chain of dependent steps
// thus carries a pixel of every row. Row 0 goes to dst0, row k to scratch + (k - 1) * n.
template <std::uint32_t Bpp, int Regs>
void PaethRowsSse(std::uint8_t* dst0, const std::uint8_t* src0, std::size_t srcStride,
                  std::uint8_t* scratch, const std::uint8_t* prev, std::uint32_t w) {
    constexpr int kRows = 2 * Regs;
    constexpr auto kRegs = static_cast<std::size_t>(Regs);
    const std::uint32_t n = w * Bpp;
    const __m128i zero = _mm_setzero_si128();
    __m128i a[kRegs], h1[kRegs], h2[kRegs], h3[kRegs];  // h: the last three steps, newest first
    for (int g = 0; g < Regs; g++) a[g] = h1[g] = h2[g] = h3[g] = zero;
    __m128i cLow = zero;  // row 0's upper left
    auto widen = [zero](__m128i v) { return _mm_unpacklo_epi8(v, zero); };
    auto halves = [](__m128i low, __m128i high) {  // high half of low, low half of high
        return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(low), _mm_castsi128_pd(high), 1));
    };
    auto step = [&](std::int64_t i, auto atEnds) {
        constexpr bool kChecked = decltype(atEnds)::value;
        auto inRow = [&](int row) {
            const std::int64_t j = i - 2 * row;
            return !kChecked || (j >= 0 && j < std::int64_t{w});
        };
        auto load = [&](const std::uint8_t* row, int lag) {
            return inRow(lag) ? widen(LoadPixel<Bpp>(row + (i - 2 * lag) * Bpp)) : zero;
        };
        const __m128i bLow = load(prev, 0);
        __m128i next[kRegs];
        for (int g = 0; g < Regs; g++) {
            const __m128i b = g == 0 ? _mm_unpacklo_epi64(bLow, h2[0]) : halves(h2[g - 1], h2[g]);
            const __m128i c = g == 0 ? _mm_unpacklo_epi64(cLow, h3[0]) : halves(h3[g - 1], h3[g]);
            const __m128i x = _mm_unpacklo_epi64(
                load(src0 + static_cast<std::size_t>(2 * g) * srcStride, 2 * g),
                load(src0 + static_cast<std::size_t>(2 * g + 1) * srcStride, 2 * g + 1));
            next[g] = PaethStep(a[g], b, c, x);
        }
        cLow = bLow;
        for (int g = 0; g < Regs; g++) {
            a[g] = next[g];
            h3[g] = h2[g];
            h2[g] = h1[g];
            h1[g] = next[g];
            const __m128i packed = _mm_packus_epi16(next[g], next[g]);
            for (int half = 0; half < 2; half++) {
                const int row = 2 * g + half;
                if (!inRow(row)) continue;
                std::uint8_t* dst =
                    row == 0 ? dst0 : scratch + std::size_t{n} * static_cast<std::size_t>(row - 1);
                StorePixel<Bpp>(dst + (i - 2 * row) * Bpp,
                                half ? _mm_srli_si128(packed, 4) : packed);
            }
        }
    };
    constexpr std::int64_t kRamp = 2 * (kRows - 1);
    const std::int64_t steps = std::int64_t{w} + kRamp;
    const std::int64_t fullFrom = kRamp, fullTo = w;  // every row has a pixel in these steps
    std::int64_t i = 0;
    for (; i < steps && (i < fullFrom || fullFrom >= fullTo); i++) step(i, std::true_type{});
    for (; i < fullTo; i++) step(i, std::false_type{});
    for (; i < steps; i++) step(i, std::true_type{});
}

#if defined(ORVANTHE_PNG_AVX2)
// PaethStep on four pixels, one to each 64-bit lane.
PNG_AVX2 inline __m256i PaethStep4(__m256i a, __m256i b, __m256i c, __m256i x) {
    const __m256i mirror = _mm256_cmpgt_epi16(c, b);
    const __m256i bm = _mm256_xor_si256(b, mirror), cm = _mm256_xor_si256(c, mirror);
    const __m256i lo =
        _mm256_sub_epi16(_mm256_add_epi16(cm, _mm256_add_epi16(cm, cm)), _mm256_add_epi16(bm, bm));
    const __m256i split = _mm256_add_epi16(lo, bm);
    const __m256i am = _mm256_xor_si256(a, mirror);
    const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi16(am, lo), _mm256_cmpgt_epi16(bm, am));
    const __m256i useC = _mm256_cmpgt_epi16(split, _mm256_add_epi16(am, am));
    const __m256i bOrC = _mm256_or_si256(_mm256_andnot_si256(useC, b), _mm256_and_si256(useC, c));
    const __m256i pred =
        _mm256_or_si256(_mm256_andnot_si256(inside, a), _mm256_and_si256(inside, bOrC));
    return _mm256_and_si256(_mm256_add_epi16(pred, x), _mm256_set1_epi16(0xFF));
}

// Four Paeth rows in one register, a row to each lane, each two pixels behind the one before:
// the arrangement of PaethRowsSse with half the instructions per pixel. Row 0 goes to dst0,
// row k to scratch + (k - 1) * n.
struct PaethRows4 {
    std::uint8_t* dst0;
    const std::uint8_t* src0;
    std::size_t srcStride;
    std::uint8_t* scratch;
    const std::uint8_t* prev;
    std::uint32_t w;
    __m256i a, h1, h2, h3;  // h: the last three steps, newest first
    __m256i cLow;           // row 0's upper left, in lane 0
};

template <std::uint32_t Bpp, bool Checked>
PNG_AVX2 inline void PaethStep4Rows(PaethRows4& r, std::int64_t i) {
    int px[4];
    for (int row = 0; row < 4; row++) {
        const std::int64_t j = i - 2 * row;
        px[row] = !Checked || (j >= 0 && j < std::int64_t{r.w})
                      ? _mm_cvtsi128_si32(LoadPixel<Bpp>(
                            r.src0 + static_cast<std::size_t>(row) * r.srcStride + j * Bpp))
                      : 0;
    }
    const int above =
        !Checked || i < std::int64_t{r.w} ? _mm_cvtsi128_si32(LoadPixel<Bpp>(r.prev + i * Bpp)) : 0;
    const __m256i bLow = _mm256_cvtepu8_epi16(_mm_cvtsi32_si128(above));
    // Lanes 2, 1, 0, 0 of the older steps: each row's row above, two and three steps back.
    const __m256i b = _mm256_blend_epi32(_mm256_permute4x64_epi64(r.h2, 0x90), bLow, 0x03);
    const __m256i c = _mm256_blend_epi32(_mm256_permute4x64_epi64(r.h3, 0x90), r.cLow, 0x03);
    const __m256i x = _mm256_cvtepu8_epi16(_mm_setr_epi32(px[0], px[1], px[2], px[3]));
    r.a = PaethStep4(r.a, b, c, x);
    r.cLow = bLow;
    r.h3 = r.h2;
    r.h2 = r.h1;
    r.h1 = r.a;
    const __m256i packed = _mm256_packus_epi16(r.a, r.a);
    const __m128i rows01 = _mm256_castsi256_si128(packed);
    const __m128i rows23 = _mm256_extracti128_si256(packed, 1);
    const std::size_t n = std::size_t{r.w} * Bpp;
    for (int row = 0; row < 4; row++) {
        const std::int64_t j = i - 2 * row;
        if (Checked && (j < 0 || j >= std::int64_t{r.w})) continue;
        const __m128i half = row < 2 ? rows01 : rows23;
        std::uint8_t* dst = row == 0 ? r.dst0 : r.scratch + n * static_cast<std::size_t>(row - 1);
        StorePixel<Bpp>(dst + j * Bpp, row % 2 ? _mm_srli_si128(half, 4) : half);
    }
}

template <std::uint32_t Bpp>
PNG_AVX2 void PaethRowsAvx2(std::uint8_t* dst0, const std::uint8_t* src0, std::size_t srcStride,
                            std::uint8_t* scratch, const std::uint8_t* prev, std::uint32_t w) {
    const __m256i zero = _mm256_setzero_si256();
    PaethRows4 r{dst0, src0, srcStride, scratch, prev, w, zero, zero, zero, zero, zero};
    constexpr std::int64_t kRamp = 6;
    const std::int64_t steps = std::int64_t{w} + kRamp;
    const std::int64_t fullTo = w;  // from kRamp on, every row has a pixel in these steps
    std::int64_t i = 0;
    for (; i < steps && (i < kRamp || kRamp >= fullTo); i++) PaethStep4Rows<Bpp, true>(r, i);
    for (; i < fullTo; i++) PaethStep4Rows<Bpp, false>(r, i);
    for (; i < steps; i++) PaethStep4Rows<Bpp, true>(r, i);
}

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

// The same switch as UnfilterScalar's, kept apart: its rows are the SSE2 loops, tuned per pixel
// size, and the scalar one must build where SSE2 is missing.
template <std::uint32_t Bpp>
void UnfilterWide(std::uint8_t filter, std::uint8_t* dst, const std::uint8_t* src,
                  const std::uint8_t* prev, std::uint32_t n) {
    switch (filter) {
        case 0:
            if (dst != src) std::memmove(dst, src, n);
            break;
        case 1:
            SubRowSse<Bpp>(dst, src, n);
            break;
        case 2:
            UpRowSse(dst, src, prev, n);
            break;
        case 3:
            AverageRowSse<Bpp>(dst, src, prev, n);
            break;
        default:
            PaethRowSse<Bpp>(dst, src, prev, n);
            break;
    }
}
#else
template <std::uint32_t Bpp>
void UnfilterWide(std::uint8_t filter, std::uint8_t* dst, const std::uint8_t* src,
                  const std::uint8_t* prev, std::uint32_t n) {
    UnfilterScalar<Bpp>(filter, dst, src, prev, n);
}
#endif

std::uint8_t LuminanceAlpha(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    float fr = static_cast<float>(r / 255.0);
    float fg = static_cast<float>(g / 255.0);
    float fb = static_cast<float>(b / 255.0);
    float l = static_cast<float>(double{0.7f} * fg + double{0.2f} * fr + double{0.1f} * fb);
    if (l > 0.7f) return 255;
    if (l < luminanceFloor) return 0;
    // The difference is taken in double: in single precision pure green would round up to 255.
    return static_cast<std::uint8_t>(
        static_cast<int>((double{l} - double{luminanceFloor}) * 255 * 2));
}

// Modes whose alpha does not depend on the colour; 255 for every mode no caller uses.
std::uint8_t FixedAlpha(std::uint8_t mode) {
    switch (mode) {
        case 3:
            return 128;
        case 4:
            return 70;
        case 5:
            return 150;
        default:
            return defaultAlpha;
    }
}

template <typename Pixel>
void ForEachPixel(const std::uint8_t* rgb, std::uint8_t* rgba, std::uint32_t count, Pixel&& pixel) {
    for (std::uint32_t i = 0; i < count; i++, rgb += 3, rgba += 4) {
        rgba[0] = rgb[0];
        rgba[1] = rgb[1];
        rgba[2] = rgb[2];
        rgba[3] = pixel(rgba);
    }
}

}  // namespace

void UnfilterRow(std::uint32_t bpp, std::uint8_t filter, std::uint8_t* dst, const std::uint8_t* src,
                 const std::uint8_t* prev, std::uint32_t n) {
    // The header allows no other pixel size; the last case takes 4.
    assert(bpp == 1 || bpp == 3 || bpp == 4);
    switch (bpp) {
        case 1:
            UnfilterScalar<1>(filter, dst, src, prev, n);
            break;
        case 3:
            UnfilterWide<3>(filter, dst, src, prev, n);
            break;
        default:
            UnfilterWide<4>(filter, dst, src, prev, n);
            break;
    }
}

bool UnfilterPaethRows(std::uint32_t bpp, std::uint32_t rows, std::uint8_t* dst0,
                       const std::uint8_t* src0, std::size_t srcStride, std::uint8_t* scratch,
                       const std::uint8_t* prev, std::uint32_t n, bool allowAvx2) {
#if defined(__SSE2__)
    if ((bpp != 3 && bpp != 4) || (rows != 2 && rows != 4)) return false;
    const std::uint32_t w = n / bpp;
#if defined(ORVANTHE_PNG_AVX2)
    if (rows == 4 && allowAvx2 && HaveAvx2()) {
        if (bpp == 3) PaethRowsAvx2<3>(dst0, src0, srcStride, scratch, prev, w);
        if (bpp == 4) PaethRowsAvx2<4>(dst0, src0, srcStride, scratch, prev, w);
        return true;
    }
#else
    (void)allowAvx2;
#endif
    if (bpp == 3) {
        if (rows == 2) PaethRowsSse<3, 1>(dst0, src0, srcStride, scratch, prev, w);
        if (rows == 4) PaethRowsSse<3, 2>(dst0, src0, srcStride, scratch, prev, w);
    } else {
        if (rows == 2) PaethRowsSse<4, 1>(dst0, src0, srcStride, scratch, prev, w);
        if (rows == 4) PaethRowsSse<4, 2>(dst0, src0, srcStride, scratch, prev, w);
    }
    return true;
#else
    (void)bpp, (void)rows, (void)dst0, (void)src0, (void)srcStride, (void)scratch, (void)prev,
        (void)n, (void)allowAvx2;
    return false;
#endif
}

void ExpandTruecolourRow(const std::uint8_t* rgb, std::uint8_t* rgba, std::uint32_t count,
                         std::uint8_t mode) {
    switch (mode) {
        case 1:
            ForEachPixel(rgb, rgba, count, [](const std::uint8_t* p) {
                return p[0] + p[1] + p[2] < 10 ? std::uint8_t{0} : defaultAlpha;
            });
            break;
        case 2:
            ForEachPixel(rgb, rgba, count,
                         [](const std::uint8_t* p) { return LuminanceAlpha(p[0], p[1], p[2]); });
            break;
        case 7:
            ForEachPixel(rgb, rgba, count, [](std::uint8_t* p) {
                if (std::abs(p[0] - 255) < 3 && p[1] < 3 && std::abs(p[2] - 255) < 3) {
                    p[0] = p[1] = p[2] = 0;
                    return std::uint8_t{0};
                }
                return defaultAlpha;
            });
            break;
        default: {
            const std::uint32_t alpha = std::uint32_t{FixedAlpha(mode)} << 24;
            for (std::uint32_t i = 0; i < count; i++, rgb += 3, rgba += 4) {
                std::uint32_t v = std::uint32_t{rgb[0]} | std::uint32_t{rgb[1]} << 8 |
                                  std::uint32_t{rgb[2]} << 16 | alpha;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
                v = __builtin_bswap32(v);
#endif
                std::memcpy(rgba, &v, 4);
            }
            break;
        }
    }
}

void ExpandIndexedRow(const std::uint8_t* indices, std::uint8_t* rgba, std::uint32_t count,
                      const std::uint8_t* palette) {
    for (std::uint32_t x = 0; x < count; x++, rgba += 4) {
        const std::uint8_t* c = palette + 3 * indices[x];
        rgba[0] = c[0];
        rgba[1] = c[1];
        rgba[2] = c[2];
        rgba[3] = 255;
    }
}
