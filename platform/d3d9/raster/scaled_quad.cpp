// The scaled-quad loops: taps built once per draw, filtered rows kept per band, and the
// vertical blend, mip blend, modulation and source-alpha blend of each output row.
#include "platform/d3d9/raster/scaled_quad.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/d3d9/raster/quad_lanes.h"
#include "platform/d3d9/raster/texel_address.h"

namespace d3d9sw::fast {

namespace {

constexpr int kGroup = 8;       // columns of the widest step
// Distinct from kNoRow, so that a kept border row is not mistaken for an empty slot.
constexpr int kBorderRow = -2;  // the id of a row outside a level under Border addressing
constexpr int kNoRow = -1;

int PaddedColumns(int columns) {
    // The count is rounded up to whole groups and one more group is added: 13 columns give 24. A
    // blend may start at any column, so its last load can run past the rounded count. With 13
    // columns and a span starting at offset 12, an eight-column load reads 12 to 19.
    return (columns + kGroup - 1) / kGroup * kGroup + kGroup;
}

// Two filtered rows of one level, kept while the band's output rows need them.
struct KeptRows {
    // The ids are row numbers after addressing. They name neither the level nor the taps, so they
    // mean something only within one draw.
    int id[2] = {kNoRow, kNoRow};
    std::vector<std::uint32_t> pixels[2];
    std::vector<std::uint32_t> source;  // a texel row with its alpha forced and the border colour
};

using FilterRowFunction = void (*)(const ScaledTaps& taps, const std::uint32_t* source, int n,
                                   std::uint32_t* out);
// Writes n pixels at `dest` from the kept rows of each level, starting at `offset` in them.
using BlendRowFunction = void (*)(const ScaledQuad& q, const std::uint32_t* const rows[2][2],
                                  const int fy[2], int offset, int n, std::uint32_t* dest);

// ---- SSE2, four columns a step

void FilterRowSse2(const ScaledTaps& t, const std::uint32_t* s, int n, std::uint32_t* out) {
    // The indices must be valid for all n columns, padding included, because every step reads four
    // of them. BuildScaledTaps fills the padding with index 0 and weight 0 for this.
    const std::int32_t* a = t.first.data();
    const std::int32_t* b = t.second.data();
    const __m128i zero = _mm_setzero_si128(), full = Splat(256);
    for (int c = 0; c < n; c += 4) {
        __m128i left = _mm_setr_epi32(static_cast<int>(s[a[c]]), static_cast<int>(s[a[c + 1]]),
                                      static_cast<int>(s[a[c + 2]]), static_cast<int>(s[a[c + 3]]));
        __m128i right =
            _mm_setr_epi32(static_cast<int>(s[b[c]]), static_cast<int>(s[b[c + 1]]),
                           static_cast<int>(s[b[c + 2]]), static_cast<int>(s[b[c + 3]]));
        // Each column has four equal weights, one per channel, so two registers cover the four
        // columns in the order the unpacks give them.
        const auto* w = reinterpret_cast<const __m128i*>(t.weights.data() + c * 4);
        __m128i w01 = _mm_loadu_si128(w), w23 = _mm_loadu_si128(w + 1);
        __m128i lo = LerpLanes(_mm_unpacklo_epi8(left, zero), _mm_unpacklo_epi8(right, zero), w01,
                               _mm_sub_epi16(full, w01));
        __m128i hi = LerpLanes(_mm_unpackhi_epi8(left, zero), _mm_unpackhi_epi8(right, zero), w23,
                               _mm_sub_epi16(full, w23));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(lo, hi));
    }
}

inline void BlendGroupSse2(const ScaledQuad& q, const std::uint32_t* const rows[2][2],
                           const int fy[2], int offset, std::uint32_t* dest) {
    const __m128i zero = _mm_setzero_si128();
    // Blends the two kept rows of level l into 16-bit lanes, two pixels in lo and two in hi. The
    // lanes stay unpacked so that the later stages can go on without another conversion.
    auto level = [&](int l, __m128i* lo, __m128i* hi) {
        __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[l][0] + offset));
        __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[l][1] + offset));
        const __m128i w = Splat(fy[l]), rest = Splat(256 - fy[l]);
        *lo = LerpLanes(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero), w, rest);
        *hi = LerpLanes(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero), w, rest);
    };
    __m128i lo, hi;
    level(0, &lo, &hi);
    // With a weight of zero the row pointers of level 1 are null, so they must not be read outside
    // this test.
    if (q.weight > 0) {
        __m128i lo1, hi1;
        level(1, &lo1, &hi1);
        // The weight may reach 256, where rest is 0 and level 1 alone counts.
        const __m128i w = Splat(q.weight), rest = Splat(256 - q.weight);
        lo = LerpLanes(lo, lo1, w, rest);
        hi = LerpLanes(hi, hi1, w, rest);
    }
    if (q.modulate) {
        // Unpack fills only four lanes, so the colour is doubled to cover both pixels of a
        // register.
        const __m128i diffuse = _mm_unpacklo_epi64(Unpack(q.diffuse), Unpack(q.diffuse));
        lo = Mul(lo, diffuse);
        hi = Mul(hi, diffuse);
    }
    auto* out = reinterpret_cast<__m128i*>(dest);
    // The destination is read before the store below overwrites it, with its alpha bits forced by
    // destAlphaOr first.
    if (q.blend) {
        __m128i d =
            _mm_or_si128(_mm_loadu_si128(out), _mm_set1_epi32(static_cast<int>(q.destAlphaOr)));
        lo = Over(lo, _mm_unpacklo_epi8(d, zero));
        hi = Over(hi, _mm_unpackhi_epi8(d, zero));
    }
    _mm_storeu_si128(out, _mm_packus_epi16(lo, hi));
}

// ---- AVX2, eight columns a step; unpacking within 128-bit lanes holds columns 0, 1, 4, 5 in
// one register and 2, 3, 6, 7 in the other, and packing puts them back in order.

// The texels at[offsets[k]] for offsets below 8, and below 16.
D3D9SW_AVX2 inline __m256i Pick8(const std::uint32_t* at, __m256i offsets) {
    // The permute looks only at the low three bits of each offset, so an offset of 8 or more would
    // silently pick a wrong texel. Eight texels are read from `at` whatever the offsets are.
    return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                                       offsets);
}

D3D9SW_AVX2 inline __m256i Pick16(const std::uint32_t* at, __m256i offsets) {
    // Both halves are permuted by the low three bits and the comparison then chooses between them.
    // Offset 11 picks element 3 of each half, and being above 7 it takes the high one, at[11]. All
    // sixteen texels are read in any case.
    __m256i low = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), offsets);
    __m256i high = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 8)), offsets);
    return _mm256_blendv_epi8(low, high, _mm256_cmpgt_epi32(offsets, _mm256_set1_epi32(7)));
}

D3D9SW_AVX2 void FilterRowAvx2(const ScaledTaps& t, const std::uint32_t* s, int n,
                               std::uint32_t* out) {
    const auto* source = reinterpret_cast<const int*>(s);
    // Held in locals: the stores to `out` could otherwise alias the vectors' own pointers.
    const std::int32_t* const groupBase = t.groupBase.data();
    const std::int32_t* const groupStep = t.groupStep.data();
    const std::uint8_t* const groupNarrow = t.groupNarrow.data();
    const std::int32_t* const offsetsAt = t.offsets.data();
    const std::int32_t* const first = t.first.data();
    const std::int32_t* const second = t.second.data();
    const std::uint16_t* const weights7 = t.groupWeights7.data();
    const __m256i zero = _mm256_setzero_si256();
    for (int c = 0; c < n; c += 8) {
        __m256i left, right;
        const auto g = static_cast<std::size_t>(c / 8);
        const int base = groupBase[g];
        // A negative base marks a group whose taps are not known to lie in one short run inside
        // the row, such as one that touches the border entry. Only then are `first` and `second`
        // read.
        if (base >= 0) {
            // Loads and shuffles in place of two gathers.
            const __m256i offsets =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsetsAt + c));
            const std::uint32_t* at = s + base;
            if (groupNarrow[g]) {
                left = Pick8(at, offsets);
                // Since `second` is a fixed step from `first` throughout the group, the same
                // offsets serve for both, with only the load address moved.
                right = Pick8(at + groupStep[g], offsets);
            } else {
                left = Pick16(at, offsets);
                right = Pick16(at + groupStep[g], offsets);
            }
        } else {
            left = _mm256_i32gather_epi32(
                source, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + c)), 4);
            right = _mm256_i32gather_epi32(
                source, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + c)), 4);
        }
        // groupWeights7 is already in the column order of the unpacks below, so the weights need
        // no shuffle. Both are laid out for lanes of 128 bits and must change together.
        const auto* w = reinterpret_cast<const __m256i*>(weights7 + c * 4);
        const __m256i wlo = _mm256_loadu_si256(w), whi = _mm256_loadu_si256(w + 1);
        __m256i lo = LerpLanesBelow256(_mm256_unpacklo_epi8(left, zero),
                                       _mm256_unpacklo_epi8(right, zero), wlo);
        __m256i hi = LerpLanesBelow256(_mm256_unpackhi_epi8(left, zero),
                                       _mm256_unpackhi_epi8(right, zero), whi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), _mm256_packus_epi16(lo, hi));
    }
}

// What an AVX2 row needs of the quad, in locals: a store through a vector pointer may alias any
// memory, so values read through the quad would be read again after every store.
struct BlendInputsAvx2 {
    // The pointers of level 1 are null when mip is false.
    const std::uint32_t* rows[2][2];
    __m256i fy7[2];  // the vertical weights, below 256, shifted for vpmulhrsw
    __m256i mipWeight, mipRest, diffuse, destAlphaOr;
    bool mip, modulate, blend;
};

D3D9SW_AVX2 inline BlendInputsAvx2 InputsAvx2(const ScaledQuad& q,
                                              const std::uint32_t* const rows[2][2],
                                              const int fy[2]) {
    BlendInputsAvx2 in;
    for (int l = 0; l < 2; ++l) {
        in.rows[l][0] = rows[l][0];
        in.rows[l][1] = rows[l][1];
        // The vertical weight must stay below 256: 255 << 7 is 32640 and fits a signed lane, while
        // 256 << 7 would turn negative.
        in.fy7[l] = _mm256_set1_epi16(static_cast<short>(fy[l] << 7));
    }
    in.mip = q.weight > 0;
    // The mip weight can be 256, which the shifted form cannot hold, so it is kept unshifted
    // together with its complement.
    in.mipWeight = _mm256_set1_epi16(static_cast<short>(q.weight));
    in.mipRest = _mm256_set1_epi16(static_cast<short>(256 - q.weight));
    in.modulate = q.modulate;
    // One unpacked pixel is 64 bits, so the broadcast gives all four pixels of a register the same
    // colour.
    in.diffuse = _mm256_broadcastq_epi64(Unpack(q.diffuse));
    in.blend = q.blend;
    in.destAlphaOr = _mm256_set1_epi32(static_cast<int>(q.destAlphaOr));
    return in;
}

// One level's vertical blend of its two kept rows.
D3D9SW_AVX2 inline void VerticalAvx2(const std::uint32_t* top, const std::uint32_t* bottom,
                                     __m256i fy7, __m256i* lo, __m256i* hi) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom));
    *lo = LerpLanesBelow256(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(b, zero), fy7);
    *hi = LerpLanesBelow256(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(b, zero), fy7);
}

template <bool Mip, bool Modulate, bool Blend>
D3D9SW_AVX2 inline void BlendGroupAvx2(const BlendInputsAvx2& in, int offset, std::uint32_t* dest) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i lo, hi;
    VerticalAvx2(in.rows[0][0] + offset, in.rows[0][1] + offset, in.fy7[0], &lo, &hi);
    // Level 1 is touched only in this branch, as its row pointers may be null otherwise.
    if constexpr (Mip) {
        __m256i lo1, hi1;
        VerticalAvx2(in.rows[1][0] + offset, in.rows[1][1] + offset, in.fy7[1], &lo1, &hi1);
        lo = LerpLanes2(lo, lo1, in.mipWeight, in.mipRest);
        hi = LerpLanes2(hi, hi1, in.mipWeight, in.mipRest);
    }
    if constexpr (Modulate) {
        lo = Mul2(lo, in.diffuse);
        hi = Mul2(hi, in.diffuse);
    }
    auto* out = reinterpret_cast<__m256i*>(dest);
    if constexpr (Blend) {
        // The load has to come before the store at the end, which writes the same eight pixels.
        const __m256i d = _mm256_or_si256(_mm256_loadu_si256(out), in.destAlphaOr);
        lo = Over2(lo, _mm256_unpacklo_epi8(d, zero));
        hi = Over2(hi, _mm256_unpackhi_epi8(d, zero));
    }
    _mm256_storeu_si256(out, _mm256_packus_epi16(lo, hi));
}

// The last n < Step pixels of a row, through a copy so that nothing past the span is touched.
template <int Step, typename Group>
inline void BlendTail(int n, std::uint32_t* dest, Group group) {
    // The group reads and writes a whole step, so it is pointed at this copy. Only n pixels come
    // from the row and only n go back; the zeros in the rest are worked on and dropped. The kept
    // rows are still read a full step wide, which their padding allows.
    std::uint32_t copy[static_cast<std::size_t>(Step)] = {};
    const auto bytes = static_cast<std::size_t>(n) * sizeof(std::uint32_t);
    std::memcpy(copy, dest, bytes);
    group(copy);
    std::memcpy(dest, copy, bytes);
}

// A row with the quad's choices fixed at compile time, so that the loop holds no tests.
template <bool Mip, bool Modulate, bool Blend>
D3D9SW_AVX2 void BlendRowAvx2With(const BlendInputsAvx2& inputs, int offset, int n,
                                  std::uint32_t* dest) {
    const BlendInputsAvx2 in = inputs;  // a copy no pointer reaches
    int i = 0;
    for (; i + 8 <= n; i += 8) BlendGroupAvx2<Mip, Modulate, Blend>(in, offset + i, dest + i);
    if (i < n) {
        // The lambda is a function of its own, so it carries D3D9SW_AVX2 itself.
        BlendTail<8>(n - i, dest + i, [&](std::uint32_t* to) D3D9SW_AVX2 {
            BlendGroupAvx2<Mip, Modulate, Blend>(in, offset + i, to);
        });
    }
}

// Each row function has its group inlined, which takes the instruction set along.
void BlendRowSse2(const ScaledQuad& q, const std::uint32_t* const rows[2][2], const int fy[2],
                  int offset, int n, std::uint32_t* dest) {
    // Ten pixels, for example, are two whole groups and a tail of two.
    int i = 0;
    for (; i + 4 <= n; i += 4) BlendGroupSse2(q, rows, fy, offset + i, dest + i);
    if (i < n) {
        BlendTail<4>(n - i, dest + i,
                     [&](std::uint32_t* to) { BlendGroupSse2(q, rows, fy, offset + i, to); });
    }
}

D3D9SW_AVX2 void BlendRowAvx2(const ScaledQuad& q, const std::uint32_t* const rows[2][2],
                              const int fy[2], int offset, int n, std::uint32_t* dest) {
    const BlendInputsAvx2 in = InputsAvx2(q, rows, fy);
    using Row = void (*)(const BlendInputsAvx2&, int, int, std::uint32_t*);
    // The order must follow the index computed below, with Mip worth 4, Modulate 2 and Blend 1.
    // Mip with Blend gives 5, the entry <true, false, true>.
    static constexpr Row kRows[8] = {
        BlendRowAvx2With<false, false, false>, BlendRowAvx2With<false, false, true>,
        BlendRowAvx2With<false, true, false>,  BlendRowAvx2With<false, true, true>,
        BlendRowAvx2With<true, false, false>,  BlendRowAvx2With<true, false, true>,
        BlendRowAvx2With<true, true, false>,   BlendRowAvx2With<true, true, true>,
    };
    kRows[(in.mip ? 4 : 0) | (in.modulate ? 2 : 0) | (in.blend ? 1 : 0)](in, offset, n, dest);
}

// The row of the level texel row y lands on, or kBorderRow.
int RowId(const LevelSampler& s, int y) {
    bool border = false;
    int row = AddressIndex(s.sampler->addressV, y, s.level->height, &border);
    // The border flag is tested first, so the index is not used for a row outside the level.
    return border ? kBorderRow : row;
}

// Row `id` of level l filtered by the taps, computed unless kept; `keep` is the id the
// caller still holds from this level.
const std::uint32_t* FilteredRow(const ScaledQuad& q, int l, int id, int keep, KeptRows& kept,
                                 FilterRowFunction filter) {
    // A hit costs only the comparison, which is what makes enlarged quads cheap: several output
    // rows in succession use the same two texture rows.
    for (int k = 0; k < 2; ++k)
        if (kept.id[k] == id) return kept.pixels[k].data();
    // The slot holding `keep` is spared, because the caller needs both rows at once. Going from
    // rows 4 and 5 to rows 5 and 6, row 5 is found in its slot and row 6 replaces row 4.
    const int slot = kept.id[0] == keep ? 1 : 0;
    const ScaledTaps& taps = q.levels[l];
    const LevelSampler& s = *taps.sampler;
    // The count must be the one BuildScaledTaps used, so left and right of the quad have to match
    // the range the taps were built for.
    const int padded = PaddedColumns(q.right - q.left);
    std::vector<std::uint32_t>& out = kept.pixels[slot];
    out.resize(static_cast<std::size_t>(padded));
    if (id == kBorderRow) {
        // A border row is the same colour in every column and needs no filtering. alphaOr is not
        // applied, just as LevelSampler::Texel leaves it out.
        std::fill(out.begin(), out.end(), s.sampler->borderColour);
    } else {
        const MipLevel& m = *s.level;
        const std::uint32_t* texels =
            m.texels + static_cast<std::size_t>(id) * static_cast<std::size_t>(m.pitch);
        // The texels can be read in place unless alpha has to be forced or a tap needs the border
        // entry, which lies one past the row's last texel.
        if (s.alphaOr != 0 || taps.border) {
            kept.source.resize(static_cast<std::size_t>(m.width) + 1);
            for (int x = 0; x < m.width; ++x)
                kept.source[static_cast<std::size_t>(x)] = texels[x] | s.alphaOr;
            // Taps on the border hold the index `width`, and this entry answers them without a
            // test in the filter loops.
            kept.source[static_cast<std::size_t>(m.width)] = s.sampler->borderColour;
            texels = kept.source.data();
        }
        // All columns are filtered, not just those of the current span, since a later output row
        // may reuse this one with a wider span.
        filter(taps, texels, padded, out.data());
    }
    kept.id[slot] = id;
    return out.data();
}

}  // namespace

void BuildScaledTaps(const LevelSampler& s, bool linear, double ua, double udx, int left, int right,
                     ScaledTaps* taps) {
    const auto padded = static_cast<std::size_t>(PaddedColumns(right - left));
    // Only the address is stored, so the sampler must stay alive and in place until the quad has
    // been drawn.
    taps->sampler = &s;
    // The zeros also serve the padding columns, whose taps are loaded by the filter loops though
    // no pixel shows them.
    taps->first.assign(padded, 0);
    taps->second.assign(padded, 0);
    taps->weights.assign(padded * 4, 0);
    taps->border = false;
    const int width = s.level->width;
    for (int c = 0; c < right - left; ++c) {
        // Each column is computed afresh from ua, so no error builds up across the quad. The
        // narrowing to float comes before the scaling, because the per-pixel sampler takes u as a
        // float.
        const float u = static_cast<float>(ua + udx * (left + c));
        int fu = TexelFixed(u * s.scaleU) - (linear ? kTexelHalf : 0);
        int x0 = fu >> kTexelFractionBits;
        bool border0 = false, border1 = false;
        int i0 = AddressIndex(s.sampler->addressU, x0, width, &border0);
        // For point sampling `second` repeats `first` with weight 0, so the same filter loop
        // returns the texel unchanged.
        int i1 = linear ? AddressIndex(s.sampler->addressU, x0 + 1, width, &border1) : i0;
        if (!linear) border1 = border0;
        taps->first[static_cast<std::size_t>(c)] = border0 ? width : i0;
        taps->second[static_cast<std::size_t>(c)] = border1 ? width : i1;
        taps->border = taps->border || border0 || border1;
        // The mask keeps the weight at 255 or less, which the shift by 7 below relies on.
        const auto weight = static_cast<std::uint16_t>(linear ? fu & 255 : 0);
        std::fill_n(taps->weights.begin() + static_cast<std::ptrdiff_t>(c) * 4, 4, weight);
    }
    const std::size_t groups = padded / kGroup;
    taps->groupWeights7.assign(padded * 4, 0);
    for (std::size_t g = 0; g < groups; ++g) {
        // Entry k is the column whose weight goes in place k. Place 2 holds column 4, because
        // unpacking the low halves of both 128-bit lanes gives columns 0, 1, 4 and 5.
        static constexpr int kLaneColumn[kGroup] = {0, 1, 4, 5, 2, 3, 6, 7};
        for (int k = 0; k < kGroup; ++k) {
            const std::uint16_t weight =
                taps->weights[(g * kGroup + static_cast<std::size_t>(kLaneColumn[k])) * 4];
            std::fill_n(
                taps->groupWeights7.begin() +
                    static_cast<std::ptrdiff_t>(g * kGroup + static_cast<std::size_t>(k)) * 4,
                4, static_cast<std::uint16_t>(weight << 7));
        }
    }
    // Groups start out as gathering ones and change only once the whole group has passed the test
    // below.
    taps->groupBase.assign(groups, -1);
    taps->groupStep.assign(groups, 0);
    taps->groupNarrow.assign(groups, 0);
    taps->offsets.assign(padded, 0);
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t c0 = g * kGroup;
        const int base = taps->first[c0];
        const int step = taps->second[c0] - base;
        // The widest load covers base to base + 15, or up to base + 16 for `second` with a step of
        // 1, hence 17 texels inside the row. The bound also shuts out the border index, and levels
        // narrower than 17 texels always gather.
        bool contiguous = (step == 0 || step == 1) && base + 2 * kGroup + 1 <= width;
        int widest = 0;
        for (std::size_t c = c0; c < c0 + kGroup && contiguous; ++c) {
            const int offset = taps->first[c] - base;
            // Every column must have the step of the first one and lie at or after it, so a group
            // where u runs backwards to an earlier texel gathers. So does one that wraps round to
            // the start of the row.
            contiguous =
                offset >= 0 && offset < 2 * kGroup && taps->second[c] - taps->first[c] == step;
            // Offsets written before a group fails are left behind; they do no harm, as groupBase
            // stays -1 and they are not read.
            taps->offsets[c] = offset;
            widest = std::max(widest, offset);
        }
        if (contiguous) {
            taps->groupBase[g] = base;
            taps->groupStep[g] = step;
            taps->groupNarrow[g] = widest < kGroup;
        }
    }
}

void DrawScaledRows(const ScaledQuad& q, const ColourBuffer& target, int top, int bottom,
                    SimdLevel level) {
    // Any level other than Avx2 takes the SSE2 pair.
    const bool avx2 = level == SimdLevel::Avx2;
    const FilterRowFunction filter = avx2 ? &FilterRowAvx2 : &FilterRowSse2;
    const BlendRowFunction blend = avx2 ? &BlendRowAvx2 : &BlendRowSse2;
    // Each thread has its own rows, so threads drawing different bands do not disturb each other,
    // and the buffers keep their capacity from draw to draw.
    thread_local KeptRows kept[2];
    for (KeptRows& k : kept) k.id[0] = k.id[1] = kNoRow;  // rows of an earlier draw
    const RasterTriangle& a = *q.triangles[0];
    const RasterTriangle& b = *q.triangles[1];
    top = std::max(top, std::min(a.minY, b.minY));
    bottom = std::min(bottom, std::max(a.maxY, b.maxY));
    const int levels = q.weight > 0 ? 2 : 1;
    for (int y = top; y < bottom; ++y) {
        // The two triangles' spans meet on the shared diagonal.
        int x0 = q.right, x1 = q.left;
        for (const RasterTriangle* t : q.triangles) {
            // RowSpan limits only the columns, so the triangle's vertical range, clipping
            // included, has to be tested here.
            if (y < t->minY || y >= t->maxY) continue;
            int s0, s1;
            RowSpan(*t, y, &s0, &s1);
            if (s0 >= s1) continue;
            x0 = std::min(x0, s0);
            x1 = std::max(x1, s1);
        }
        // The kept rows hold only the columns from left to right, so the span must not leave them.
        x0 = std::max(x0, q.left);
        x1 = std::min(x1, q.right);
        if (x0 >= x1) continue;
        const float v = static_cast<float>(q.va + q.vdy * y);
        const std::uint32_t* rows[2][2] = {};
        int fy[2] = {};
        for (int l = 0; l < levels; ++l) {
            const LevelSampler& s = *q.levels[l].sampler;
            // The same fixed-point steps as in LevelSampler, with half a texel taken off for
            // linear filtering only.
            int fv = TexelFixed(v * s.scaleV) - (q.linear ? kTexelHalf : 0);
            int y0 = fv >> kTexelFractionBits;
            fy[l] = q.linear ? fv & 255 : 0;
            // Both ids are needed before either row is fetched, so that each call can name the
            // other as the one to spare. When addressing maps both to one row, the second call
            // finds what the first produced.
            int id0 = RowId(s, y0), id1 = q.linear ? RowId(s, y0 + 1) : id0;
            rows[l][0] = FilteredRow(q, l, id0, id1, kept[l], filter);
            rows[l][1] = FilteredRow(q, l, id1, id0, kept[l], filter);
        }
        // The offset is counted from q.left, where the kept rows begin, while the destination is
        // counted from the start of the target row.
        blend(q, rows, fy, x0 - q.left, x1 - x0,
              target.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(target.pitch) +
                  x0);
    }
}

}  // namespace d3d9sw::fast
