// PNG reader: checks the header and image-data CRCs, joins the IDAT chunks, inflates them,
// undoes the row filters and writes red, green, blue, alpha pixels.
#include "image/png.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "image/inflate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::uint8_t defaultAlpha = 255;
constexpr float luminanceFloor = 0.2f;

// A Deflate symbol takes at least one bit and yields at most 258 bytes through a match of at
// least two bits, so no stream expands by more than this; a header claiming more is a lie and
// is refused before anything large is allocated.
constexpr std::uint64_t kMaxExpansion = 1032;

// The chunk CRC of the PNG standard, eight bytes per step: crcTable[0] is the classic byte
// table, crcTable[k] advances a byte's contribution by k more bytes.
std::uint32_t crcTable[8][256];
bool crcTableBuilt = false;

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    if (!crcTableBuilt) {
        for (std::uint32_t i = 0; i < 256; i++) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            crcTable[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; i++) {
            for (int k = 1; k < 8; k++) {
                std::uint32_t prev = crcTable[k - 1][i];
                crcTable[k][i] = (prev >> 8) ^ crcTable[0][prev & 0xFF];
            }
        }
        crcTableBuilt = true;
    }
    std::uint32_t c = 0xFFFFFFFFu;
    for (; n >= 8; n -= 8, p += 8) {
        std::uint32_t lo = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
        std::uint32_t hi = std::uint32_t{p[4]} | std::uint32_t{p[5]} << 8 |
                           std::uint32_t{p[6]} << 16 | std::uint32_t{p[7]} << 24;
        c = crcTable[7][lo & 0xFF] ^ crcTable[6][(lo >> 8) & 0xFF] ^
            crcTable[5][(lo >> 16) & 0xFF] ^ crcTable[4][lo >> 24] ^ crcTable[3][hi & 0xFF] ^
            crcTable[2][(hi >> 8) & 0xFF] ^ crcTable[1][(hi >> 16) & 0xFF] ^ crcTable[0][hi >> 24];
    }
    for (; n > 0; n--, p++) c = crcTable[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool IsType(const std::uint8_t* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
}

// Owns a malloc'd block until released to the caller.
struct Block {
    std::uint8_t* p = nullptr;
    explicit Block(std::size_t n) : p(static_cast<std::uint8_t*>(std::malloc(n ? n : 1))) {}
    ~Block() { std::free(p); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    std::uint8_t* Release() {
        std::uint8_t* r = p;
        p = nullptr;
        return r;
    }
};

// Walks the chunks after IHDR up to IEND. Calls `visit(type, data, length)` for each whole
// chunk; returns false when the file ends first.
template <typename Visit>
bool ForEachChunk(const std::uint8_t* file, std::size_t size, Visit&& visit) {
    std::size_t pos = 33;
    for (;;) {
        if (size - pos < 12) return false;
        std::uint32_t length = Be32(file + pos);
        if (length > size - pos - 12) return false;
        const std::uint8_t* type = file + pos + 4;
        if (IsType(type, "IEND")) return true;
        if (!visit(type, file + pos + 8, length)) return false;
        pos += 12 + std::size_t{length};
    }
}

bool ChunkCrcMatches(const std::uint8_t* type, std::uint32_t length) {
    return Crc32(type, 4 + std::size_t{length}) == Be32(type + 4 + length);
}

inline std::uint8_t Paeth(int a, int b, int c) {
    int pa = std::abs(b - c);
    int pb = std::abs(a - c);
    int pc = std::abs(a + b - 2 * c);
    int r = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    return static_cast<std::uint8_t>(r);
}

#if defined(__SSE2__)
// Paeth a pixel at a time, its channels side by side in 16-bit lanes; the same choice as the
// scalar Paeth (a when pa is smallest, else b when pb is, else c).
template <std::uint32_t Bpp>
inline __m128i LoadPixel(const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, Bpp);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

template <std::uint32_t Bpp>
void PaethRowSse(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                 std::uint32_t n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i a = zero, c = zero;
    for (std::uint32_t i = 0; i < n; i += Bpp) {
        __m128i b = LoadPixel<Bpp>(prev + i);
        __m128i x = LoadPixel<Bpp>(src + i);
        __m128i pa = _mm_sub_epi16(b, c);  // |p - a| = |b - c|
        __m128i pb = _mm_sub_epi16(a, c);  // |p - b| = |a - c|
        __m128i pc = _mm_add_epi16(pa, pb);
        pa = _mm_max_epi16(pa, _mm_sub_epi16(zero, pa));
        pb = _mm_max_epi16(pb, _mm_sub_epi16(zero, pb));
        pc = _mm_max_epi16(pc, _mm_sub_epi16(zero, pc));
        __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        __m128i useA = _mm_cmpeq_epi16(pa, smallest);
        __m128i useB = _mm_andnot_si128(useA, _mm_cmpeq_epi16(pb, smallest));
        __m128i useC = _mm_andnot_si128(_mm_or_si128(useA, useB), _mm_set1_epi16(-1));
        __m128i pred = _mm_or_si128(_mm_or_si128(_mm_and_si128(useA, a), _mm_and_si128(useB, b)),
                                    _mm_and_si128(useC, c));
        a = _mm_and_si128(_mm_add_epi16(x, pred), low);
        std::uint32_t v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(a, a)));
        std::memcpy(dst + i, &v, Bpp);
        c = b;
    }
}
#endif

// Reconstructs one row: dst[i] = src[i] + predictor, where `prev` is the reconstructed row
// above (zeros for row 0). dst may be src.
template <std::uint32_t Bpp>
void UnfilterRow(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                 std::uint32_t n, std::uint8_t filter) {
    switch (filter) {
        case 0:
            if (dst != src) std::memcpy(dst, src, n);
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
                dst[i] = src[i] + ((dst[i - Bpp] + prev[i]) >> 1);
            break;
        default:  // 4, and any unknown filter type, is Paeth
#if defined(__SSE2__)
            if constexpr (Bpp >= 3) {
                PaethRowSse<Bpp>(dst, src, prev, n);
                break;
            }
#endif
            for (std::uint32_t i = 0; i < Bpp; i++) dst[i] = src[i] + prev[i];
            for (std::uint32_t i = Bpp; i < n; i++) {
                dst[i] = src[i] + Paeth(dst[i - Bpp], prev[i], prev[i - Bpp]);
            }
            break;
    }
}

// Rows of `rowBytes` reconstructed bytes go to dst, `dstStride` apart; the filtered rows are
// read from `inflated`, one filter-type byte before each. dst may be inflated + 1 with the
// same stride, reconstructing in place.
template <std::uint32_t Bpp>
void UnfilterImage(std::uint8_t* dst, std::size_t dstStride, const std::uint8_t* inflated,
                   std::uint32_t rowBytes, std::uint32_t height, const std::uint8_t* zeroRow) {
    const std::uint8_t* prev = zeroRow;
    for (std::uint32_t y = 0; y < height; y++) {
        const std::uint8_t* src = inflated + std::size_t{y} * (rowBytes + 1);
        std::uint8_t* row = dst + std::size_t{y} * dstStride;
        UnfilterRow<Bpp>(row, src + 1, prev, rowBytes, src[0]);
        prev = row;
    }
}

void Unfilter(std::uint32_t bpp, std::uint8_t* dst, std::size_t dstStride,
              const std::uint8_t* inflated, std::uint32_t rowBytes, std::uint32_t height,
              const std::uint8_t* zeroRow) {
    switch (bpp) {
        case 1:
            UnfilterImage<1>(dst, dstStride, inflated, rowBytes, height, zeroRow);
            break;
        case 3:
            UnfilterImage<3>(dst, dstStride, inflated, rowBytes, height, zeroRow);
            break;
        default:
            UnfilterImage<4>(dst, dstStride, inflated, rowBytes, height, zeroRow);
            break;
    }
}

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

void ExpandTruecolour(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count,
                      std::uint8_t mode) {
    for (std::uint32_t i = 0; i < count; i++, src += 3, dst += 4) {
        std::uint8_t r = src[0], g = src[1], b = src[2];
        std::uint8_t a;
        switch (mode) {
            case 1:
                a = r + g + b < 10 ? 0 : defaultAlpha;
                break;
            case 2:
                a = LuminanceAlpha(r, g, b);
                break;
            case 3:
                a = 128;
                break;
            case 4:
                a = 70;
                break;
            case 5:
                a = 150;
                break;
            case 6:
                a = defaultAlpha;
                break;
            case 7:
                if (std::abs(r - 255) < 3 && g < 3 && std::abs(b - 255) < 3) {
                    r = g = b = a = 0;
                } else {
                    a = defaultAlpha;
                }
                break;
            default:
                a = 255;
                break;
        }
        dst[0] = r;
        dst[1] = g;
        dst[2] = b;
        dst[3] = a;
    }
}

}  // namespace

void LoadPngFromMemory(const std::uint8_t* file, std::size_t size, Image* image, int alphaMode) {
    // The signature and the first chunk's length and type are not looked at: a file that is not
    // PNG fails the IHDR CRC.
    if (file == nullptr || size < 33) return;
    if (Crc32(file + 12, 17) != Be32(file + 29)) return;
    const std::uint8_t* ihdr = file + 16;
    std::uint32_t width = Be32(ihdr);
    std::uint32_t height = Be32(ihdr + 4);
    std::uint8_t colourType = ihdr[9];
    if (ihdr[8] != 8 || ihdr[12] != 0 || width == 0 || height == 0) return;
    std::uint32_t bpp;
    switch (colourType) {
        case 0:
        case 3:
            bpp = 1;
            break;
        case 2:
            bpp = 3;
            break;
        case 6:
            bpp = 4;
            break;
        default:
            return;
    }
    std::uint64_t stride64 = std::uint64_t{bpp} * width + 1;
    std::uint64_t expected64 = stride64 * height;
    std::uint64_t pixelBytes64 = std::uint64_t{width} * height * (colourType == 0 ? 1 : 4);
    if (expected64 > 0xFFFFFFFFu || pixelBytes64 > 0xFFFFFFFFu) return;
    const std::uint32_t stride = static_cast<std::uint32_t>(stride64);
    const std::uint32_t expected = static_cast<std::uint32_t>(expected64);

    std::uint8_t palette[768] = {};
    bool havePalette = false;
    std::uint64_t idatTotal = 0;
    std::vector<std::pair<const std::uint8_t*, std::uint32_t>> idats;
    bool complete = ForEachChunk(
        file, size, [&](const std::uint8_t* type, const std::uint8_t* data, std::uint32_t length) {
            if (IsType(type, "IDAT")) {
                // A damaged IDAT is left out; the stream then usually comes up short and the file
                // is refused below.
                if (ChunkCrcMatches(type, length)) {
                    idats.emplace_back(data, length);
                    idatTotal += length;
                }
            } else if (IsType(type, "PLTE")) {
                if (length > sizeof palette) return false;
                std::memcpy(palette, data, length);
                havePalette = true;
            }
            return true;
        });
    if (!complete || idatTotal == 0 || idatTotal > 0xFFFFFFFFu) return;
    if (colourType == 3 && !havePalette) return;
    if (expected64 > idatTotal * kMaxExpansion) return;

    const std::uint8_t* stream = idats[0].first;
    Block joined(idats.size() > 1 ? idatTotal : 0);
    if (idats.size() > 1) {
        if (joined.p == nullptr) return;
        std::uint8_t* w = joined.p;
        for (const auto& [data, length] : idats) {
            std::memcpy(w, data, length);
            w += length;
        }
        stream = joined.p;
    }

    Block inflated(expected);
    Block zeroRow(stride);
    Block pixels(pixelBytes64);
    if (inflated.p == nullptr || zeroRow.p == nullptr || pixels.p == nullptr) return;
    inflateExpectedSize = expected;
    if (InflateZlib(stream, static_cast<std::uint32_t>(idatTotal), inflated.p, 0) != expected) {
        return;
    }

    std::memset(zeroRow.p, 0, stride);
    const std::uint8_t mode = static_cast<std::uint8_t>(alphaMode & 0xFF);
    const std::uint32_t rowBytes = stride - 1;
    if (colourType == 0 || colourType == 6) {
        // The file's layout is the picture's: reconstruct straight into it.
        Unfilter(bpp, pixels.p, rowBytes, inflated.p, rowBytes, height, zeroRow.p);
    } else {
        Unfilter(bpp, inflated.p + 1, stride, inflated.p, rowBytes, height, zeroRow.p);
        for (std::uint32_t y = 0; y < height; y++) {
            const std::uint8_t* src = inflated.p + std::size_t{y} * stride + 1;
            if (colourType == 2) {
                ExpandTruecolour(src, pixels.p + std::size_t{y} * width * 4, width, mode);
            } else if (mode == 'X') {
                std::memcpy(pixels.p + std::size_t{y} * width, src, width);
            } else {
                std::uint8_t* dst = pixels.p + std::size_t{y} * width * 4;
                for (std::uint32_t x = 0; x < width; x++, dst += 4) {
                    const std::uint8_t* c = palette + 3 * src[x];
                    dst[0] = c[0];
                    dst[1] = c[1];
                    dst[2] = c[2];
                    dst[3] = 255;
                }
            }
        }
    }
    if (colourType == 3 && mode == 'X') {
        // Index mode fills only the first quarter; the rest is zeroed rather than left as it
        // came from malloc.
        std::size_t used = std::size_t{width} * height;
        std::memset(pixels.p + used, 0, pixelBytes64 - used);
    }

    image->pixels = pixels.Release();
    image->width = width;
    image->height = height;
    image->hasAlpha = colourType == 6 ? 1 : 0;
    image->isGreyscale = colourType == 0 ? 1 : 0;
}

void LoadPng(const char* fileName, Image* image, int alphaMode) {
    std::FILE* f = std::fopen(fileName, "rb");
    if (f == nullptr) return;
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    for (;;) {
        if (size == capacity) {
            std::size_t grown = capacity ? capacity * 2 : 65536;
            auto* p = static_cast<std::uint8_t*>(std::realloc(data, grown));
            if (p == nullptr) {
                std::free(data);
                std::fclose(f);
                return;
            }
            data = p;
            capacity = grown;
        }
        std::size_t got = std::fread(data + size, 1, capacity - size, f);
        size += got;
        if (got == 0) break;
    }
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (!readError) LoadPngFromMemory(data, size, image, alphaMode);
    std::free(data);
}
