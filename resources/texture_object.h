// The record behind one texture slot: a managed Direct3D texture made from 32-bit pixels.
#pragma once

#include <cstdint>

#include "platform/d3d9.h"

// Upload flags; only the low 8 bits of a flags word are read.
inline constexpr std::uint32_t TEXTURE_ALPHA = 0x01;    // A8R8G8B8 only, else X8R8G8B8 first
inline constexpr std::uint32_t TEXTURE_CLAMP = 0x04;    // clamped addressing when selected
inline constexpr std::uint32_t TEXTURE_MIPMAPS = 0x10;  // a full chain of smaller levels

struct TextureObject {
    std::int32_t key = 0;              // slot number, set by ResourceList::CreateItem
    std::int32_t clampAddressing = 0;  // 1 when uploaded with TEXTURE_CLAMP
    std::int32_t width = 0;            // first level, in texels
    std::int32_t height = 0;
    std::int32_t hasMips = 0;              // 1 when uploaded with TEXTURE_MIPMAPS
    IDirect3DDevice9* device = nullptr;    // device current when the record was made
    IDirect3DTexture9* texture = nullptr;  // one counted reference, or null

    // Scales `pixels` (sourceWidth x sourceHeight, RGBA bytes, rows packed) to width x height,
    // creates the managed texture and fills its levels. Leaves `texture` null when the device
    // refuses every format.
    void Upload(std::int32_t newWidth, std::int32_t newHeight, const std::uint8_t* pixels,
                std::int32_t sourceWidth, std::int32_t sourceHeight, bool alpha, bool clamp,
                bool mipmaps);

    IDirect3DTexture9* GetTexture() const;

    // Drops the texture; safe to call again, which the keyed list relies on.
    void ReleaseContents() {
        if (texture != nullptr) texture->Release();
        texture = nullptr;
    }
};

// A malloc'd picture of (width / 2) x (height / 2) pixels of bytesPerPixel (3 or 4) bytes, each
// a weighted mean of a source pixel and its four edge neighbours; the caller frees it. An odd last
// row or column is dropped.
std::uint8_t* DownsampleHalf(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                             std::int32_t bytesPerPixel);
