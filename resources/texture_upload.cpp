#include "resources/texture_upload.h"

#include "resources/resource_list.h"
#include "resources/texture_object.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ORVANTHE_DOWNSAMPLE_SSE2 1
#endif

namespace {

// Bytes of a width x height picture of 4-byte pixels, or 0 when the size is empty or too large
// to address.
std::size_t PixelBytes(int width, int height, int bytesPerPixel) {
    if (width <= 0 || height <= 0) return 0;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t b = static_cast<std::size_t>(bytesPerPixel);
    if (w > SIZE_MAX / h || w * h > SIZE_MAX / b) return 0;
    return w * h * b;
}

}  // namespace

int TextureLevelCount(int width, int height) {
    const int shorter = width < height ? width : height;
    if (shorter < 2) return 1;
    int bit = 1;
    while (((shorter >> bit) & 1) == 0) ++bit;
    return bit + 1;
}

std::uint8_t* ScaleNearest(const std::uint8_t* pixels, int sourceWidth, int sourceHeight, int width,
                           int height) {
    if (pixels == nullptr || sourceWidth <= 0 || sourceHeight <= 0) return nullptr;
    const std::size_t bytes = PixelBytes(width, height, 4);
    if (bytes == 0) return nullptr;
    auto* out = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (out == nullptr) return nullptr;

    // 64-bit intermediates: the 8.8 products of large pictures do not fit 32 bits.
    const std::int64_t step = (static_cast<std::int64_t>(sourceWidth) * 256) / width;
    std::uint8_t* dest = out;
    for (int y = 0; y < height; ++y) {
        const std::int64_t sourceRow = (static_cast<std::int64_t>(y) * sourceHeight) / height;
        const std::uint8_t* row = pixels + sourceRow * sourceWidth * 4;
        if (width == sourceWidth) {  // a step of exactly one column
            std::memcpy(dest, row, static_cast<std::size_t>(width) * 4);
            dest += static_cast<std::size_t>(width) * 4;
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const std::int64_t sourceColumn = (x * step) >> 8;
            std::memcpy(dest, row + sourceColumn * 4, 4);
            dest += 4;
        }
    }
    return out;
}

void WriteTexelRows(std::uint8_t* dest, int pitch, const std::uint8_t* pixels, int width,
                    int height) {
    for (int y = 0; y < height; ++y) {
        std::uint8_t* texel = dest + static_cast<std::ptrdiff_t>(y) * pitch;
        const std::uint8_t* pixel =
            pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        if constexpr (std::endian::native == std::endian::little) {
            // Red and blue trade places in each 32-bit word; the loop vectorises.
            for (int x = 0; x < width; ++x, texel += 4, pixel += 4) {
                std::uint32_t p;
                std::memcpy(&p, pixel, 4);
                p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
                std::memcpy(texel, &p, 4);
            }
            continue;
        }
        for (int x = 0; x < width; ++x, texel += 4, pixel += 4) {
            // Little-endian order of alpha<<24 | red<<16 | green<<8 | blue.
            texel[0] = pixel[2];
            texel[1] = pixel[1];
            texel[2] = pixel[0];
            texel[3] = pixel[3];
        }
    }
}

namespace {

// Output pixel j of a row: up + down + 4 centre + left + right, over 8; the left neighbour of the
// first column is the centre itself.
void DownsamplePixel(std::uint8_t* dest, const std::uint8_t* upRow, const std::uint8_t* centreRow,
                     const std::uint8_t* downRow, int j, int bytesPerPixel) {
    const auto step = static_cast<std::size_t>(bytesPerPixel);
    const std::size_t c = static_cast<std::size_t>(2 * j) * step;
    const std::size_t l = j > 0 ? c - step : c;
    const std::size_t r = c + step;
    for (std::size_t k = 0; k < step; ++k) {
        const unsigned sum = upRow[c + k] + downRow[c + k] + 4u * centreRow[c + k] +
                             centreRow[l + k] + centreRow[r + k];
        dest[k] = static_cast<std::uint8_t>(sum >> 3);
    }
}

#ifdef ORVANTHE_DOWNSAMPLE_SSE2
// Pixels 2j and 2j + 2 of four, widened to 16 bits a channel.
inline __m128i EvenPixels(__m128i fourPixels) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi64(_mm_unpacklo_epi8(fourPixels, zero),
                              _mm_unpackhi_epi8(fourPixels, zero));
}

inline __m128i OddPixels(__m128i fourPixels) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpackhi_epi64(_mm_unpacklo_epi8(fourPixels, zero),
                              _mm_unpackhi_epi8(fourPixels, zero));
}

inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Output pixels j and j + 1 (4-byte pixels), j >= 1, source pixels 2j - 1 to 2j + 3 in range.
inline __m128i TwoPixels(const std::uint8_t* upRow, const std::uint8_t* centreRow,
                         const std::uint8_t* downRow, int j) {
    const std::size_t c = static_cast<std::size_t>(8 * j);
    const __m128i centre = Load(centreRow + c);
    const __m128i left = EvenPixels(Load(centreRow + c - 4));
    __m128i sum = _mm_add_epi16(EvenPixels(Load(upRow + c)), EvenPixels(Load(downRow + c)));
    sum = _mm_add_epi16(sum, _mm_slli_epi16(EvenPixels(centre), 2));
    sum = _mm_add_epi16(sum, _mm_add_epi16(left, OddPixels(centre)));
    return _mm_srli_epi16(sum, 3);
}
#endif

void DownsampleRow(std::uint8_t* dest, const std::uint8_t* upRow, const std::uint8_t* centreRow,
                   const std::uint8_t* downRow, int width, int outWidth, int bytesPerPixel) {
    int j = 0;
#ifdef ORVANTHE_DOWNSAMPLE_SSE2
    if (bytesPerPixel == 4 && outWidth > 1) {
        DownsamplePixel(dest, upRow, centreRow, downRow, 0, 4);
        // Four outputs read source pixels up to 2j + 7, all of which the row holds.
        for (j = 1; j + 3 < outWidth && 2 * j + 7 < width; j += 4) {
            const __m128i low = TwoPixels(upRow, centreRow, downRow, j);
            const __m128i high = TwoPixels(upRow, centreRow, downRow, j + 2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 4 * j), _mm_packus_epi16(low, high));
        }
    }
#else
    (void)width;
#endif
    for (; j < outWidth; ++j) {
        DownsamplePixel(
            dest + static_cast<std::size_t>(j) * static_cast<std::size_t>(bytesPerPixel), upRow,
            centreRow, downRow, j, bytesPerPixel);
    }
}

// The 2:1 reduction of a width x height picture whose rows start `pitch` bytes apart, into rows
// `outPitch` bytes apart.
void Downsample(const std::uint8_t* pixels, std::size_t pitch, int width, int height,
                int bytesPerPixel, std::uint8_t* out, std::size_t outPitch) {
    const int outWidth = width / 2;
    for (int i = 0; i < height / 2; ++i) {
        const std::uint8_t* centreRow = pixels + static_cast<std::size_t>(2 * i) * pitch;
        const std::uint8_t* upRow = i > 0 ? centreRow - pitch : centreRow;
        const std::uint8_t* downRow = centreRow + pitch;
        DownsampleRow(out + static_cast<std::size_t>(i) * outPitch, upRow, centreRow, downRow,
                      width, outWidth, bytesPerPixel);
    }
}

}  // namespace

std::uint8_t* DownsampleHalf(const std::uint8_t* pixels, int width, int height, int bytesPerPixel) {
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return nullptr;
    const int outWidth = width / 2;
    const int outHeight = height / 2;
    const std::size_t bytes = PixelBytes(outWidth, outHeight, bytesPerPixel);
    // An empty result is still a buffer the caller can free.
    auto* out = static_cast<std::uint8_t*>(std::malloc(bytes > 0 ? bytes : 1));
    if (out == nullptr || bytes == 0) return out;
    const auto size = static_cast<std::size_t>(bytesPerPixel);
    Downsample(pixels, static_cast<std::size_t>(width) * size, width, height, bytesPerPixel, out,
               static_cast<std::size_t>(outWidth) * size);
    return out;
}

namespace {

// Locks one level with the pitch the texture reports. A failed lock, or one that hands back no
// memory or too short a pitch, is unlocked again and answers false.
bool LockLevel(IDirect3DTexture9* texture, UINT level, int width, D3DLOCKED_RECT* locked) {
    *locked = {};
    if (FAILED(texture->LockRect(level, locked, nullptr, 0))) return false;
    if (locked->pBits != nullptr && locked->Pitch >= static_cast<std::int64_t>(width) * 4)
        return true;
    texture->UnlockRect(level);
    return false;
}

// Levels 1 and on, each the 2:1 reduction of the one above, read from the level above while it is
// still locked (the levels are locked in order, each once, and each unlocked after the next is
// written). The reduction treats every byte alike, so reducing packed texels gives the packed
// texels of the reduced picture, and no level needs a buffer of its own. Leaves every level
// unlocked, `above` (level 0, locked) included.
bool WriteMipChain(IDirect3DTexture9* texture, int levels, const D3DLOCKED_RECT& above, int width,
                   int height) {
    D3DLOCKED_RECT source = above;
    UINT level = 1;
    for (; static_cast<int>(level) < levels; ++level) {
        D3DLOCKED_RECT locked;
        if (!LockLevel(texture, level, width / 2, &locked)) break;
        Downsample(static_cast<const std::uint8_t*>(source.pBits),
                   static_cast<std::size_t>(source.Pitch), width, height, 4,
                   static_cast<std::uint8_t*>(locked.pBits),
                   static_cast<std::size_t>(locked.Pitch));
        texture->UnlockRect(level - 1);
        source = locked;
        width /= 2;
        height /= 2;
    }
    texture->UnlockRect(level - 1);
    return static_cast<int>(level) == levels;
}

// Level 0 from the scaled picture, then the chain when asked for; false when a level could not
// be locked.
bool WriteLevels(IDirect3DTexture9* texture, int levels, const std::uint8_t* scaled, int width,
                 int height) {
    D3DLOCKED_RECT locked;
    if (!LockLevel(texture, 0, width, &locked)) return false;
    WriteTexelRows(static_cast<std::uint8_t*>(locked.pBits), locked.Pitch, scaled, width, height);
    if (levels > 1) return WriteMipChain(texture, levels, locked, width, height);
    texture->UnlockRect(0);
    return true;
}

}  // namespace

void TextureObject::Upload(std::int32_t newWidth, std::int32_t newHeight,
                           const std::uint8_t* pixels, std::int32_t sourceWidth,
                           std::int32_t sourceHeight, bool alpha, bool clamp, bool mipmaps) {
    ReleaseContents();
    clampAddressing = clamp ? 1 : 0;
    hasMips = mipmaps ? 1 : 0;
    width = newWidth;
    height = newHeight;
    const int levels = mipmaps ? TextureLevelCount(width, height) : 1;

    // An empty side on either end, or no pixels, makes no texture: the slot stays empty. A
    // picture of the texture's own size is used as it is rather than copied.
    const bool sameSize = pixels != nullptr && width > 0 && height > 0 && sourceWidth == width &&
                          sourceHeight == height;
    std::uint8_t* copy =
        sameSize ? nullptr : ScaleNearest(pixels, sourceWidth, sourceHeight, width, height);
    const std::uint8_t* scaled = sameSize ? pixels : copy;
    if (scaled == nullptr || device == nullptr) {
        std::free(copy);
        return;
    }

    constexpr D3DFORMAT kFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    for (std::size_t i = alpha ? 1 : 0; i < std::size(kFormats) && texture == nullptr; ++i) {
        if (FAILED(device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height),
                                         static_cast<UINT>(levels), 0, kFormats[i], D3DPOOL_MANAGED,
                                         &texture, nullptr))) {
            texture = nullptr;
        }
    }

    // A level that cannot be written would show whatever the memory held: drop the texture.
    if (texture != nullptr) {
        if (!WriteLevels(texture, levels, scaled, width, height)) ReleaseContents();
    }
    std::free(copy);
}

IDirect3DTexture9* TextureObject::GetTexture() const {
    return texture;
}

void ResourceList::CreateTexture(std::int32_t slot, std::int32_t width, std::int32_t height,
                                 const std::uint8_t* pixels, std::int32_t sourceWidth,
                                 std::int32_t sourceHeight, std::uint32_t flags) {
    TextureObject* record = CreateItem(slot);
    if (record == nullptr) return;  // slot outside the table
    record->Upload(width, height, pixels, sourceWidth, sourceHeight, (flags & TEXTURE_ALPHA) != 0,
                   (flags & TEXTURE_CLAMP) != 0, (flags & TEXTURE_MIPMAPS) != 0);
}
