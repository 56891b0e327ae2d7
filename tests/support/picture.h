// Pictures for tests to look at: a Direct3D surface read back, or a PNG file decoded by the
// show's own reader, both as red, green, blue and alpha bytes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d9.h"
#include "tests/support/files.h"

namespace testsupport {

struct Rgba {
    int r, g, b, a;
};

struct Picture {
    int width = 0;
    int height = 0;
    Bytes rgba;  // rows top to bottom, no padding

    const std::uint8_t* At(int x, int y) const {
        const std::size_t pixel = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(x);
        return rgba.data() + pixel * 4;
    }
    Rgba Colour(int x, int y) const {
        const std::uint8_t* p = At(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    bool Black(int x, int y) const {
        const std::uint8_t* p = At(x, y);
        return (p[0] | p[1] | p[2]) == 0;
    }
};

// The whole surface, X8R8G8B8 or A8R8G8B8, through its own LockRect (the X byte becomes alpha).
// An empty picture and a test failure when it cannot be read.
Picture ReadSurface(IDirect3DSurface9* surface);
Picture ReadBackBuffer(IDirect3DDevice9* device);

// Greyscale becomes opaque grey. False when the file cannot be read.
bool LoadPicture(const std::string& path, Picture& picture);

}  // namespace testsupport
