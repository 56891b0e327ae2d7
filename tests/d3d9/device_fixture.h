// A headless device for tests, and the readback helper: pixels are read through the back
// buffer's own LockRect and compared per channel with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/d3d9.h"

namespace d3d9test {

struct Argb {
    int a, r, g, b;
};
inline Argb Split(std::uint32_t c) {
    return {static_cast<int>(c >> 24), static_cast<int>((c >> 16) & 0xFF),
            static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
}

// Compares red, green, blue (and alpha when `withAlpha`) within `tolerance`.
::testing::AssertionResult ColourNear(std::uint32_t actual, std::uint32_t expected, int tolerance,
                                      bool withAlpha = false);

D3DPRESENT_PARAMETERS PresentParameters(UINT width, UINT height, D3DFORMAT depth = D3DFMT_D24S8,
                                        D3DFORMAT colour = D3DFMT_X8R8G8B8);

class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Recreates the device with other parameters.
    void Recreate(const D3DPRESENT_PARAMETERS& parameters);

    // Whole surface read through LockRect; rows top to bottom, no padding.
    std::vector<std::uint32_t> ReadSurface(IDirect3DSurface9* surface, UINT* width = nullptr,
                                           UINT* height = nullptr);
    std::vector<std::uint32_t> ReadBackBuffer(UINT* width = nullptr, UINT* height = nullptr);
    std::uint32_t Pixel(int x, int y);
    ::testing::AssertionResult PixelNear(int x, int y, std::uint32_t expected, int tolerance = 1,
                                         bool withAlpha = false);

    // Pre-transformed vertex with diffuse and one texture coordinate set (FVF 0x144).
    struct QuadVertex {
        float x, y, z, rhw;
        D3DCOLOR colour;
        float u, v;
    };
    static constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // Draws an axis-aligned quad as a clockwise fan inside its own scene.
    void DrawQuad(float x0, float y0, float x1, float y1, D3DCOLOR colour, float u0 = 0,
                  float v0 = 0, float u1 = 1, float v1 = 1, float z = 0.5f, float rhw = 1.0f);
    void DrawTriangles(D3DPRIMITIVETYPE type, UINT count, const QuadVertex* vertices);
    // A managed texture filled with `texels` (width x height, rows packed).
    IDirect3DTexture9* MakeTexture(UINT width, UINT height,
                                   const std::vector<std::uint32_t>& texels, UINT levels = 1,
                                   D3DFORMAT format = D3DFMT_A8R8G8B8);
    void FillLevel(IDirect3DTexture9* texture, UINT level, std::uint32_t value);

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    D3DPRESENT_PARAMETERS parameters_{};
};

}  // namespace d3d9test
