/*
 * Gives each Direct3D test a fresh device, helpers to draw simple shapes and make textures, and
 * ways to read the result back as 32-bit pixels. A test draws through `DrawQuad` or
 * `DrawTriangles`, then checks with `PixelNear`, which copies the back buffer into memory and
 * compares one pixel within a tolerance. The helpers share one device and its parameters, which
 * `Recreate` replaces together. Teardown expects the device's last reference to go, so a test must
 * first release whatever it made.
 */
#include "tests/d3d9/device_fixture.h"

#include <cstdlib>
#include <cstring>

namespace d3d9test {

::testing::AssertionResult ColourNear(std::uint32_t actual, std::uint32_t expected, int tolerance,
                                      bool withAlpha) {
    // Channels are compared one by one, so the tolerance is per channel and not a total. Without
    // `withAlpha` the alpha may differ by any amount, and the message says so.
    Argb a = Split(actual), e = Split(expected);
    bool ok = std::abs(a.r - e.r) <= tolerance && std::abs(a.g - e.g) <= tolerance &&
              std::abs(a.b - e.b) <= tolerance && (!withAlpha || std::abs(a.a - e.a) <= tolerance);
    if (ok) return ::testing::AssertionSuccess();
    char text[160];
    std::snprintf(text, sizeof text, "got a%d r%d g%d b%d, expected a%d r%d g%d b%d (+-%d%s)", a.a,
                  a.r, a.g, a.b, e.a, e.r, e.g, e.b, tolerance, withAlpha ? "" : ", alpha ignored");
    return ::testing::AssertionFailure() << text;
}

D3DPRESENT_PARAMETERS PresentParameters(UINT width, UINT height, D3DFORMAT depth,
                                        D3DFORMAT colour) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = colour;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.Windowed = TRUE;
    // A depth buffer is made only when the caller names a format for it.
    p.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
    p.AutoDepthStencilFormat = depth;
    // Without this flag Direct3D 9 refuses to lock the back buffer, and `ReadSurface` depends on
    // that lock.
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    return p;
}

// A fatal failure here, including one inside `Recreate`, makes GoogleTest skip the test body but
// still run `TearDown`, which therefore checks both pointers.
void DeviceTest::SetUp() {
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    Recreate(PresentParameters(64, 64));
}

void DeviceTest::Recreate(const D3DPRESENT_PARAMETERS& parameters) {
    if (device_) device_->Release();
    // Cleared before the new device is made, so that if creation fails `TearDown` doesn't release
    // the old one twice.
    device_ = nullptr;
    // Kept as a member because `CreateDevice` takes a pointer it can write to, while the caller's
    // parameters are const.
    parameters_ = parameters;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE,
                                 &parameters_, &device_),
              D3D_OK);
}

void DeviceTest::TearDown() {
    if (device_) {
        // `Release` returns the references left. Direct3D 9 resources hold one on their device, so
        // a texture the test forgot to release shows up here as a count above 0.
        EXPECT_EQ(device_->Release(), 0u) << "a test left a reference behind";
    }
    if (d3d_) d3d_->Release();
}

// Returns the rows packed without padding, so pixel (x, y) is at y * width + x. The surface must
// have 32-bit pixels. If the lock fails, the test is marked failed, the pixels are all zero and
// `width` and `height` are left as they were.
std::vector<std::uint32_t> DeviceTest::ReadSurface(IDirect3DSurface9* surface, UINT* width,
                                                   UINT* height) {
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(desc.Width) * desc.Height);
    D3DLOCKED_RECT locked{};
    if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) {
        ADD_FAILURE() << "surface cannot be locked";
        return pixels;
    }
    // Rows are copied singly because the surface's pitch, in bytes, may be larger than width * 4.
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(
            &pixels[static_cast<std::size_t>(y) * desc.Width],
            static_cast<const std::uint8_t*>(locked.pBits) + y * static_cast<UINT>(locked.Pitch),
            desc.Width * 4);
    surface->UnlockRect();
    if (width) *width = desc.Width;
    if (height) *height = desc.Height;
    return pixels;
}

std::vector<std::uint32_t> DeviceTest::ReadBackBuffer(UINT* width, UINT* height) {
    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    auto pixels = ReadSurface(back, width, height);
    // `GetBackBuffer` added a reference, which would otherwise fail the check in `TearDown`.
    back->Release();
    return pixels;
}

// Copies the whole back buffer for a single pixel, so a test that looks at many should call
// `ReadBackBuffer` once. The coordinates must lie inside the buffer: in one 64 wide, (3, 2) is
// element 131.
std::uint32_t DeviceTest::Pixel(int x, int y) {
    UINT w = 0;
    auto pixels = ReadBackBuffer(&w);
    return pixels[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)];
}

::testing::AssertionResult DeviceTest::PixelNear(int x, int y, std::uint32_t expected,
                                                 int tolerance, bool withAlpha) {
    auto result = ColourNear(Pixel(x, y), expected, tolerance, withAlpha);
    if (!result) result << " at pixel (" << x << ", " << y << ")";
    return result;
}

// Opens and closes its own scene, so it must not be called between a test's own `BeginScene` and
// `EndScene`. `count` is in primitives, not vertices.
void DeviceTest::DrawTriangles(D3DPRIMITIVETYPE type, UINT count, const QuadVertex* vertices) {
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    device_->SetFVF(kQuadFvf);
    // Not a fatal check, so `EndScene` still runs after a failed draw.
    EXPECT_EQ(device_->DrawPrimitiveUP(type, count, vertices, sizeof(QuadVertex)), D3D_OK);
    device_->EndScene();
}

void DeviceTest::DrawQuad(float x0, float y0, float x1, float y1, D3DCOLOR colour, float u0,
                          float v0, float u1, float v1, float z, float rhw) {
    // The corners go round the rectangle, as a fan needs: its triangles are 0, 1, 2 and 0, 2, 3.
    QuadVertex q[4] = {{x0, y0, z, rhw, colour, u0, v0},
                       {x1, y0, z, rhw, colour, u1, v0},
                       {x1, y1, z, rhw, colour, u1, v1},
                       {x0, y1, z, rhw, colour, u0, v1}};
    DrawTriangles(D3DPT_TRIANGLEFAN, 2, q);
}

// Fills level 0 only; the other levels are left for `FillLevel`. `texels` must hold at least width
// * height values for a 32-bit format. The caller owns the texture and must release it before
// teardown; on failure the result is null.
IDirect3DTexture9* DeviceTest::MakeTexture(UINT width, UINT height,
                                           const std::vector<std::uint32_t>& texels, UINT levels,
                                           D3DFORMAT format) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(width, height, levels, 0, format, D3DPOOL_MANAGED, &texture,
                                     nullptr),
              D3D_OK);
    if (!texture) return nullptr;
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * static_cast<UINT>(locked.Pitch),
                    &texels[static_cast<std::size_t>(y) * width], width * 4);
    texture->UnlockRect(0);
    return texture;
}

void DeviceTest::FillLevel(IDirect3DTexture9* texture, UINT level, std::uint32_t value) {
    // The size comes from the level itself, since each level halves the one above: level 2 of a 64
    // x 64 texture is 16 x 16.
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(level, &desc);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < desc.Height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) +
                                                     y * static_cast<UINT>(locked.Pitch));
        for (UINT x = 0; x < desc.Width; ++x) row[x] = value;
    }
    texture->UnlockRect(level);
}

}  // namespace d3d9test
