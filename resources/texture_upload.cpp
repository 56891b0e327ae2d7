#include "resources/texture_upload.h"

#include "resources/resource_list.h"
#include "resources/texture_object.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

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
        const std::uint8_t* pixel = pixels + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, texel += 4, pixel += 4) {
            // Little-endian order of alpha<<24 | red<<16 | green<<8 | blue.
            texel[0] = pixel[2];
            texel[1] = pixel[1];
            texel[2] = pixel[0];
            texel[3] = pixel[3];
        }
    }
}

std::uint8_t* DownsampleHalf(const std::uint8_t* pixels, int width, int height, int bytesPerPixel) {
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return nullptr;
    const int outWidth = width / 2;
    const int outHeight = height / 2;
    const std::size_t bytes = PixelBytes(outWidth, outHeight, bytesPerPixel);
    // An empty result is still a buffer the caller can free.
    auto* out = static_cast<std::uint8_t*>(std::malloc(bytes > 0 ? bytes : 1));
    if (out == nullptr || bytes == 0) return out;

    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    std::uint8_t* dest = out;
    for (int i = 0; i < outHeight; ++i) {
        const std::uint8_t* centreRow = pixels + static_cast<std::size_t>(2 * i) * rowBytes;
        const std::uint8_t* upRow = i > 0 ? centreRow - rowBytes : centreRow;
        const std::uint8_t* downRow = centreRow + rowBytes;
        for (int j = 0; j < outWidth; ++j) {
            const std::size_t c = static_cast<std::size_t>(2 * j) * bytesPerPixel;
            const std::size_t l = j > 0 ? c - bytesPerPixel : c;
            const std::size_t r = c + bytesPerPixel;
            for (int k = 0; k < bytesPerPixel; ++k) {
                const unsigned sum = upRow[c + k] + downRow[c + k] + 4u * centreRow[c + k] +
                                     centreRow[l + k] + centreRow[r + k];
                *dest++ = static_cast<std::uint8_t>(sum >> 3);
            }
        }
    }
    return out;
}

namespace {

// Writes one level through LockRect with the pitch the texture reports. A failed lock, or one
// that hands back no memory or too short a pitch, leaves the level unwritten and answers false.
bool WriteLevel(IDirect3DTexture9* texture, UINT level, const std::uint8_t* pixels, int width,
                int height) {
    D3DLOCKED_RECT locked = {};
    if (FAILED(texture->LockRect(level, &locked, nullptr, 0))) return false;
    const bool usable =
        locked.pBits != nullptr && locked.Pitch >= static_cast<std::int64_t>(width) * 4;
    if (usable) {
        WriteTexelRows(static_cast<std::uint8_t*>(locked.pBits), locked.Pitch, pixels, width,
                       height);
    }
    texture->UnlockRect(level);
    return usable;
}

// Levels 1 and on, each the 2:1 reduction of the one above.
bool WriteMipChain(IDirect3DTexture9* texture, int levels, const std::uint8_t* scaled, int width,
                   int height) {
    std::uint8_t* working = DownsampleHalf(scaled, width, height, 4);
    bool written = true;
    for (int level = 1; level < levels && written; ++level) {
        width /= 2;
        height /= 2;
        written = working != nullptr &&
                  WriteLevel(texture, static_cast<UINT>(level), working, width, height);
        if (written) {
            std::uint8_t* next = DownsampleHalf(working, width, height, 4);
            std::free(working);
            working = next;
        }
    }
    std::free(working);
    return written;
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

    // An empty side on either end, or no pixels, makes no texture: the slot stays empty.
    std::uint8_t* scaled = ScaleNearest(pixels, sourceWidth, sourceHeight, width, height);
    if (scaled == nullptr || device == nullptr) {
        std::free(scaled);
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
        const bool written = WriteLevel(texture, 0, scaled, width, height) &&
                             (!mipmaps || WriteMipChain(texture, levels, scaled, width, height));
        if (!written) ReleaseContents();
    }
    std::free(scaled);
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
