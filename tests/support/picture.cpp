/*
 * Turns a Direct3D surface or a decoded PNG into the same packed rows of red, green, blue and
 * alpha bytes, so that the two can be compared directly. ReadBackBuffer fetches the surface and
 * leaves the conversion to ReadSurface, which reports trouble as a test failure and returns an
 * empty picture. LoadPicture reports it through its return value alone.
 */
#include "tests/support/picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "image/png.h"

namespace testsupport {

Picture ReadSurface(IDirect3DSurface9* surface) {
    Picture picture;
    D3DSURFACE_DESC desc = {};
    D3DLOCKED_RECT locked = {};
    if (surface == nullptr || FAILED(surface->GetDesc(&desc))) {
        ADD_FAILURE() << "no surface to read";
    } else if (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8) {
        ADD_FAILURE() << "surface format " << desc.Format;
    } else if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        ADD_FAILURE() << "surface cannot be locked";
    } else {
        picture.width = static_cast<int>(desc.Width);
        picture.height = static_cast<int>(desc.Height);
        picture.rgba.reserve(static_cast<std::size_t>(picture.width) *
                             static_cast<std::size_t>(picture.height) * 4);
        for (int y = 0; y < picture.height; ++y) {
            // Rows are found through Pitch, which can be larger than width * 4.
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < picture.width; ++x) {
                const std::uint32_t p = row[x];
                // A pixel is the value 0xAARRGGBB, so 0x80FF4020 is stored as FF, 40, 20, 80.
                for (int shift : {16, 8, 0, 24}) {
                    picture.rgba.push_back(static_cast<std::uint8_t>(p >> shift));
                }
            }
        }
        surface->UnlockRect();
    }
    return picture;
}

Picture ReadBackBuffer(IDirect3DDevice9* device) {
    IDirect3DSurface9* surface = nullptr;
    if (device == nullptr ||
        FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
        ADD_FAILURE() << "no back buffer";
        return {};
    }
    Picture picture = ReadSurface(surface);
    // GetBackBuffer added a reference; keeping it would make a later Reset of the device fail.
    surface->Release();
    return picture;
}

bool LoadPicture(const std::string& path, Picture& picture) {
    Image image = {};
    LoadPng(path.c_str(), &image, 0);
    // Nothing has been written to picture yet, so a failed load leaves the caller's contents
    // alone.
    if (image.pixels == nullptr) return false;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    const std::size_t count =
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    picture.rgba.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        if (image.isGreyscale) {
            std::memset(&picture.rgba[4 * i], image.pixels[i], 3);
            picture.rgba[4 * i + 3] = 255;
        } else {
            std::memcpy(&picture.rgba[4 * i], image.pixels + 4 * i, 4);
        }
    }
    std::free(image.pixels);
    return true;
}

}  // namespace testsupport
