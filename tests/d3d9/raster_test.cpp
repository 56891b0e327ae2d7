// Conformance of drawing, read back through the back buffer: the fill rule, culling, texel
// selection, addressing, filtering and mip levels, stage operations, blending, alpha, depth
// and stencil tests, shading, render-to-texture. Every test runs on both rasterizer paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d9.h"
#include "platform/d3d9/raster/raster.h"
#include "tests/d3d9/device_fixture.h"

using d3d9sw::RasterPath;
using d3d9test::ColourNear;
using d3d9test::PresentParameters;

namespace {

// Draws small shapes with known coordinates and colours through the device and compares the pixels
// read back with values worked out by hand. SetUp chooses the rasterizer path before the base
// class sets up its device, then Plain gives the black target and basic states that tests start
// from. A test adds its own states, draws, and checks the result with PixelNear or the counting
// helpers. Plain resets only culling, depth testing and lighting, so blending, alpha test,
// stencil, shading, texture and viewport settings carry over until the test changes them.
class RasterTest : public d3d9test::DeviceTest, public ::testing::WithParamInterface<RasterPath> {
  protected:
    // The path is a process-wide default, so it has to be chosen before the base SetUp for the
    // device made there to see it. Plain comes last because it needs that device.
    void SetUp() override {
        d3d9sw::SetDefaultRasterPath(GetParam());
        DeviceTest::SetUp();
        Plain();
    }
    // The default path outlives the fixture. Without setting it back to Fast, a later test in the
    // same process that never chooses a path would inherit Reference from here.
    void TearDown() override {
        DeviceTest::TearDown();
        d3d9sw::SetDefaultRasterPath(RasterPath::Fast);
    }
    // Black target, depth 1, stencil 0; no culling, no depth test, stage 0 showing diffuse.
    void Plain() {
        // Clearing depth and stencil needs a depth-stencil surface to be attached; Direct3D
        // otherwise rejects the whole call, colour included. The clear is also confined to the
        // current viewport.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1, 0);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    }
    // With both factors ONE, every draw adds to what is there, so a pixel touched twice shows it:
    // 0x101010 drawn twice becomes 0x202020. Plain does not switch this off again.
    void Additive() {
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    }
    // Compares the low 24 bits only, because the top byte of an X8R8G8B8 pixel has no meaning. A
    // pixel that was blended twice no longer matches rgb and drops out of the count.
    int Count(std::uint32_t rgb) {
        int n = 0;
        for (std::uint32_t p : ReadBackBuffer()) n += (p & 0xFFFFFF) == rgb;
        return n;
    }
    // Counts coverage whatever the colour. When it equals Count for the drawn colour, no pixel
    // holds a third value.
    int CountNonBlack() {
        int n = 0;
        for (std::uint32_t p : ReadBackBuffer()) n += (p & 0xFFFFFF) != 0;
        return n;
    }
    // The vertices are already in screen space, with depth 0.5 and rhw 1, and are passed on in the
    // order given, so the caller decides the winding.
    void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, D3DCOLOR c) {
        QuadVertex v[3] = {
            {x0, y0, 0.5f, 1, c, 0, 0}, {x1, y1, 0.5f, 1, c, 0, 0}, {x2, y2, 0.5f, 1, c, 0, 0}};
        DrawTriangles(D3DPT_TRIANGLELIST, 1, v);
    }
    // Colour and alpha both come from the texture alone, so the vertex colour of the quad drawn
    // afterwards does not matter. The mip filter is left as it was. The device holds a reference
    // to the bound texture, which is why tests unbind it before their own Release.
    void Bind(IDirect3DTexture9* t, DWORD filter = D3DTEXF_POINT,
              DWORD address = D3DTADDRESS_CLAMP) {
        device_->SetTexture(0, t);
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        device_->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
        device_->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    }
};

// Pixel centres lie on whole coordinates. The first triangle has the diagonal as its left edge,
// which belongs to it, so row y covers x from y to 4: 5 + 4 + 3 + 2 + 1 = 15. For the second the
// diagonal is a right edge and is left out, so row y covers x below y: 0 + 1 + 2 + 3 + 4 = 10.
TEST_P(RasterTest, TopLeftRuleOnTheDocumentedRectangle) {
    Additive();
    Triangle(0, 0, 5, 0, 5, 5, 0x101010);
    EXPECT_EQ(Count(0x101010), 15);
    // This blackens the target but leaves additive blending on, which the overlap check below
    // depends on.
    Plain();
    Triangle(0, 5, 0, 0, 5, 5, 0x101010);
    EXPECT_EQ(Count(0x101010), 10);
    // Together: 25 pixels, none drawn twice along the shared diagonal.
    Triangle(0, 0, 5, 0, 5, 5, 0x101010);
    // A diagonal pixel drawn by both triangles would hold 0x202020 and be missing here, while
    // still being counted as non-black on the next line. A gap would lower both numbers.
    EXPECT_EQ(Count(0x101010), 25);
    EXPECT_EQ(CountNonBlack(), 25);
    // The counts alone would accept 25 pixels anywhere; this pins them to the square itself.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_TRUE(PixelNear(x, y, 0x101010, 0));
}

TEST_P(RasterTest, QuadsCoverTheirPixelCentres) {
    struct Case {
        float x0, y0, x1, y1;
        int left, top, right, bottom;  // covered pixels, exclusive right and bottom
    } cases[] = {{0, 0, 8, 8, 0, 0, 8, 8},
                 {0.5f, 0.5f, 4.5f, 4.5f, 1, 1, 5, 5},
                 {2.25f, 3.75f, 6.5f, 6.5f, 3, 4, 7, 7},
                 {10, 10, 10.4f, 20, 10, 10, 11, 20},
                 {10.5f, 10, 10.9f, 20, 0, 0, 0, 0},
                 {-5, -5, 3, 3, 0, 0, 3, 3},
                 {60, 60, 70, 70, 60, 60, 64, 64}};
    for (const auto& c : cases) {
        Plain();
        DrawQuad(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFF);
        int expected = (c.right - c.left) * (c.bottom - c.top);
        EXPECT_EQ(CountNonBlack(), expected) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
        // The empty case has no corners to probe: its right - 1 and bottom - 1 would be -1.
        if (expected > 0) {
            EXPECT_TRUE(PixelNear(c.left, c.top, 0xFFFFFF, 0));
            EXPECT_TRUE(PixelNear(c.right - 1, c.bottom - 1, 0xFFFFFF, 0));
        }
    }
}

// Each spoke of the fan is shared by two triangles, and the fill rule must give its pixels to
// exactly one of them. Blending turns an overlap into a colour that the loop below rejects.
TEST_P(RasterTest, SharedEdgesOfAFanAreDrawnOnce) {
    Additive();
    // Six triangles around an off-grid centre: edges in every direction.
    const float cx = 20.3f, cy = 21.7f, r = 15.0f;
    std::vector<QuadVertex> fan{{cx, cy, 0.5f, 1, 0x202020, 0, 0}};
    // Seven rim vertices for six triangles: the last one, at a full turn, comes back to the first
    // and closes the hexagon.
    for (int i = 0; i <= 6; ++i) {
        float a = static_cast<float>(i) * 3.14159265f / 3;
        fan.push_back({cx + r * std::cos(a), cy + r * std::sin(a), 0.5f, 1, 0x202020, 0, 0});
    }
    DrawTriangles(D3DPT_TRIANGLEFAN, 6, fan.data());
    auto pixels = ReadBackBuffer();
    int covered = 0;
    // A pixel covered by two triangles would read 0x404040 and fail here.
    for (std::uint32_t p : pixels) {
        EXPECT_TRUE((p & 0xFFFFFF) == 0 || (p & 0xFFFFFF) == 0x202020) << std::hex << p;
        covered += (p & 0xFFFFFF) == 0x202020;
    }
    // The hexagon's area is 3 * sqrt(3) / 2 * r^2, about 584.6 pixels.
    EXPECT_NEAR(covered, 585, 25);
    // The centre is at (20.3, 21.7), so these two pixels lie just above and just below the point
    // where all six triangles meet, where a gap is most likely.
    EXPECT_TRUE(PixelNear(20, 21, 0x202020, 0));
    EXPECT_TRUE(PixelNear(20, 22, 0x202020, 0));
}

// The cull mode names the winding that is thrown away, so D3DCULL_CCW keeps clockwise triangles.
// The same three points are used for both windings, with the last two swapped.
TEST_P(RasterTest, CullingFollowsTheWindingOnScreen) {
    struct Case {
        DWORD cull;
        bool clockwise, drawn;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_NONE, false, true},
                 {D3DCULL_CCW, true, true},  {D3DCULL_CCW, false, false},
                 {D3DCULL_CW, true, false},  {D3DCULL_CW, false, true}};
    for (const auto& c : cases) {
        Plain();
        // Set after Plain, which would otherwise put the mode back to D3DCULL_NONE.
        device_->SetRenderState(D3DRS_CULLMODE, c.cull);
        // (0,0) -> (10,0) -> (10,10) runs clockwise with y down.
        if (c.clockwise)
            Triangle(0, 0, 10, 0, 10, 10, 0xFFFFFF);
        else
            Triangle(0, 0, 10, 10, 10, 0, 0xFFFFFF);
        EXPECT_EQ(CountNonBlack() > 0, c.drawn)
            << "cull " << c.cull << " clockwise " << c.clockwise;
    }
}

// Pixel centres on whole coordinates make pixel x of a quad w pixels wide sample u = x / w, which
// is texel coordinate 4x / w here. Width 4 gives texel x, width 8 gives x / 2 rounded down, and
// width 2 gives 2x. Point sampling copies the texel unchanged, so the tolerance is 0.
TEST_P(RasterTest, EachPixelSamplesItsTexel) {
    // The 16 colours all differ and none is black, so neither a wrong texel nor an undrawn pixel
    // can pass. The step keeps every channel below 256 (the last texel is 0xE1C3B5), so no channel
    // carries into the next.
    std::vector<std::uint32_t> texels(16);
    for (int i = 0; i < 16; ++i)
        texels[static_cast<std::size_t>(i)] =
            0xFF000000u | static_cast<std::uint32_t>(i * 0x0F0D0B + 0x10);
    IDirect3DTexture9* t = MakeTexture(4, 4, texels);
    Bind(t);
    DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);    // one texel per pixel
    DrawQuad(8, 0, 16, 8, 0xFFFFFFFF);   // two pixels per texel
    DrawQuad(20, 0, 22, 2, 0xFFFFFFFF);  // every other texel
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(PixelNear(x, y, texels[static_cast<std::size_t>(y * 4 + x)], 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_TRUE(
                PixelNear(8 + x, y, texels[static_cast<std::size_t>((y / 2) * 4 + x / 2)], 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_TRUE(
                PixelNear(20 + x, y, texels[static_cast<std::size_t>((y * 2) * 4 + x * 2)], 0));
    // Unbinding makes the device drop its reference, so the Release that follows gives up the last
    // one this test is responsible for.
    device_->SetTexture(0, nullptr);
    t->Release();
}

// Linear filtering measures from texel centres, half a texel in, so u = 0 on two texels is
// position -0.5: half of texel -1 and half of texel 0. Clamp and mirror turn texel -1 into A and
// give plain A, while wrap turns it into B and gives the mix 0x808000. At u = 0.5 the position is
// 0.5, an even mix of A and B in every mode. The texture is one row high, so the V address has no
// effect.
TEST_P(RasterTest, AddressingAndFilteringAtTexelCorners) {
    const std::uint32_t A = 0xFF00FF00, B = 0xFFFF0000;
    IDirect3DTexture9* t = MakeTexture(2, 1, {A, B});
    // Pixel x of a two-pixel quad samples u = x / 2: the corner of texel x.
    struct Case {
        // The two pixels sample u0 and the middle of u0 and u1. For 1 to 2 that is u = 1 and 1.5,
        // texels 2 and 3: wrap gives A and B, clamp gives B twice, and mirror gives B and A.
        DWORD filter, address;
        float u0, u1;
        std::uint32_t first, second;
    } cases[] = {
        {D3DTEXF_POINT, D3DTADDRESS_CLAMP, 0, 1, A, B},
        {D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 0, 1, A, 0xFF808000},
        {D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 0, 1, 0xFF808000, 0xFF808000},
        {D3DTEXF_LINEAR, D3DTADDRESS_MIRROR, 0, 1, A, 0xFF808000},
        {D3DTEXF_POINT, D3DTADDRESS_WRAP, 1, 2, A, B},    // one period on
        {D3DTEXF_POINT, D3DTADDRESS_CLAMP, 1, 2, B, B},   // clamped to the last texel
        {D3DTEXF_POINT, D3DTADDRESS_MIRROR, 1, 2, B, A},  // the mirrored period
        {D3DTEXF_POINT, D3DTADDRESS_CLAMP, -1, 0, A, A},
    };
    for (const auto& c : cases) {
        Plain();
        Bind(t, c.filter, c.address);
        DrawQuad(0, 0, 2, 1, 0xFFFFFFFF, c.u0, 0, c.u1, 1);
        // A tolerance of 1 allows either rounding of 127.5, half of 0xFF.
        EXPECT_TRUE(PixelNear(0, 0, c.first, 1))
            << "filter " << c.filter << " address " << c.address << " u " << c.u0;
        EXPECT_TRUE(PixelNear(1, 0, c.second, 1))
            << "filter " << c.filter << " address " << c.address << " u " << c.u0;
    }
    device_->SetTexture(0, nullptr);
    t->Release();
}

// Both filters are drawn into one frame, point on row 0 and linear on row 1, so a single picture
// holds the comparison.
TEST_P(RasterTest, MagnificationPointVersusLinear) {
    IDirect3DTexture9* t = MakeTexture(2, 1, {0xFF000000, 0xFFFFFFFF});
    Bind(t, D3DTEXF_POINT);
    DrawQuad(0, 0, 8, 1, 0xFFFFFFFF);
    Bind(t, D3DTEXF_LINEAR);
    DrawQuad(0, 1, 8, 2, 0xFFFFFFFF);
    // Pixel x lies at texel coordinate x / 4; the texel centres fall on pixels 2 and 6.
    const int point[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    // The weight of the white texel is x / 4 - 0.5, held between 0 and 1. Pixel 3 gets 0.25, about
    // 64; pixel 4 gets 0.5, about 128; pixel 5 gets 0.75, about 191. Pixels 0 and 1 fall before
    // the first texel centre and pixel 7 after the second, where clamping repeats the end colour.
    const int linear[8] = {0, 0, 0, 64, 128, 191, 255, 255};
    for (int x = 0; x < 8; ++x) {
        EXPECT_TRUE(PixelNear(x, 0, static_cast<std::uint32_t>(point[x] * 0x010101), 0));
        EXPECT_TRUE(PixelNear(x, 1, static_cast<std::uint32_t>(linear[x] * 0x010101), 2));
    }
    device_->SetTexture(0, nullptr);
    t->Release();
}

// The level is the base-2 logarithm of texels per pixel plus the bias. A 4 pixel quad over 16
// texels has 4 texels per pixel and so takes level 2; at 32 pixels the logarithm is -1 and level 0
// is used. Each level is one solid colour, so the colour read back names the level and filtering
// inside a level cannot change it.
TEST_P(RasterTest, MipLevelFollowsTexelsPerPixel) {
    const std::uint32_t level[5] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF};
    IDirect3DTexture9* t = nullptr;
    // Asking for 0 levels creates the full chain down to 1 by 1: sizes 16, 8, 4, 2 and 1, which
    // are the five levels checked next.
    ASSERT_EQ(device_->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
              D3D_OK);
    ASSERT_EQ(t->GetLevelCount(), 5u);
    for (UINT i = 0; i < 5; ++i) FillLevel(t, i, level[i]);
    struct Case {
        DWORD mip;
        float size;  // on screen, for 16 texels
        // The index of the most detailed level that may be used, not a count: with 2, even a quad
        // at one texel per pixel takes level 2.
        DWORD maxLevel;
        float bias;
        std::uint32_t expected;
    } cases[] = {
        {D3DTEXF_NONE, 4, 0, 0, level[0]},
        {D3DTEXF_POINT, 16, 0, 0, level[0]},
        {D3DTEXF_POINT, 8, 0, 0, level[1]},
        {D3DTEXF_POINT, 4, 0, 0, level[2]},
        {D3DTEXF_POINT, 2, 0, 0, level[3]},
        {D3DTEXF_POINT, 1, 0, 0, level[4]},
        {D3DTEXF_POINT, 32, 0, 0, level[0]},
        {D3DTEXF_POINT, 16, 2, 0, level[2]},
        {D3DTEXF_POINT, 16, 0, 1.0f, level[1]},
        {D3DTEXF_LINEAR, 8, 0, 0, level[1]},
        // lod 0.5: half of level 0, half of level 1
        {D3DTEXF_LINEAR, 16 / 1.41421356f, 0, 0, 0xFF808000},
    };
    for (const auto& c : cases) {
        Plain();
        Bind(t, D3DTEXF_LINEAR);
        device_->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mip);
        device_->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, c.maxLevel);
        DWORD bias;
        // The sampler state is a DWORD that carries the bits of a float. Converting the value
        // instead would turn 1.0f into the integer 1, whose bits read as a float are practically
        // zero, and the bias would vanish.
        std::memcpy(&bias, &c.bias, 4);
        device_->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, bias);
        DrawQuad(0, 0, c.size, c.size, 0xFFFFFFFF);
        // The 1 pixel quad covers only pixel (0, 0), so that is the one place every case can be
        // checked.
        EXPECT_TRUE(PixelNear(0, 0, c.expected, 3))
            << "mip " << c.mip << " size " << c.size << " max level " << c.maxLevel << " bias "
            << c.bias;
    }
    device_->SetTexture(0, nullptr);
    t->Release();
}

// The target needs a real alpha channel, as the expected values include alpha. The new device
// starts with default states, so Plain has to run again after Recreate.
TEST_P(RasterTest, StageOperationsAndArguments) {
    Recreate(PresentParameters(16, 16, D3DFMT_D24S8, D3DFMT_A8R8G8B8));
    Plain();
    // Worked per channel, MODULATE gives red 0xC0 * 0x80 / 255 = 0x60, and MODULATE2X doubles that
    // to 0xC0. ADD stops at 0xFF, since 0xC0 + 0x80 is too large for a byte, and SUBTRACT stops at
    // 0, as green 0x40 - 0x80 shows.
    const std::uint32_t T = 0x80C04080, D = 0xFF808020;
    IDirect3DTexture9* t = MakeTexture(1, 1, {T});
    device_->SetTexture(0, t);
    // Unlike both T and D in every channel, so a result that came from the wrong argument cannot
    // match.
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0x4000FF00);
    struct Case {
        DWORD op, arg1, arg2, alphaOp;
        std::uint32_t expected;  // A8R8G8B8
    } cases[] = {
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, 0x80C04080},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, 0xFF808020},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, 0x80602010},
        {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, 0x80C04020},
        {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADD, 0xFFFFC0A0},
        {D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SUBTRACT, 0x00400060},
        {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, 0x4000FF00},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
         0x7F3FBF7F},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
         0x80808080},
        {D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG1,
         0xFF808020},  // CURRENT is diffuse at stage 0
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE,
         0xFF602010},  // alpha passes through
    };
    // No blending is on, so each quad replaces the one before and no clear is needed between
    // cases.
    for (const auto& c : cases) {
        device_->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.arg1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.arg2);
        DrawQuad(0, 0, 4, 4, D);
        EXPECT_TRUE(PixelNear(1, 1, c.expected, 1, true))
            << "op " << c.op << " args " << c.arg1 << ", " << c.arg2;
    }

    // Stage 1 works on stage 0's result; a colour operation that reads a missing texture
    // switches its stage and every later one off.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Stage 0 now yields T, so adding diffuse here gives the same 0xFFFFC0A0 as the ADD case
    // above. The alpha is 0xFF because this stage selects diffuse alpha.
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device_->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    DrawQuad(0, 0, 4, 4, D);
    EXPECT_TRUE(PixelNear(1, 1, 0xFFFFC0A0, 1, true)) << "stage 1 adds diffuse to the texture";
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);  // nothing bound on stage 1
    DrawQuad(0, 0, 4, 4, D);
    // T comes back with its own alpha 0x80. The alpha operation of stage 1 reads only diffuse and
    // would have given 0xFF, so it is switched off together with the colour operation.
    EXPECT_TRUE(PixelNear(1, 1, T, 1, true)) << "stage 1 reads no texture, so it is off";
    device_->SetTexture(0, nullptr);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    DrawQuad(0, 0, 4, 4, D);
    EXPECT_TRUE(PixelNear(1, 1, D, 0, true)) << "no texture on stage 0: the diffuse colour";
    t->Release();
}

// The result is source * src + destination * dst for each channel, alpha included, held at 0xFF.
// The destination alpha factors need a target that stores alpha, hence A8R8G8B8.
TEST_P(RasterTest, EveryBlendFactor) {
    Recreate(PresentParameters(16, 16, D3DFMT_D24S8, D3DFMT_A8R8G8B8));
    Plain();
    // With SRCALPHA and INVSRCALPHA, green is 0x80 * 0.502 + 0xFF * 0.498, about 0xBF. SRCALPHASAT
    // uses the smaller of source alpha 0.502 and one minus destination alpha 0.749 for colour, but
    // 1 for alpha, which gives 0x80804000. The two BOTH factors set both sides themselves: their
    // rows pass ZERO as dst and still expect a full blend.
    const std::uint32_t S = 0x80FF8000, Dst = 0x4000FF80;
    struct Case {
        DWORD src, dst;
        std::uint32_t expected;
    } cases[] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO, S},
        {D3DBLEND_ZERO, D3DBLEND_ONE, Dst},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x6080BF40},
        {D3DBLEND_ONE, D3DBLEND_ONE, 0xC0FFFF80},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 0x20008000},
        {D3DBLEND_SRCCOLOR, D3DBLEND_ZERO, 0x40FF4000},
        {D3DBLEND_INVSRCCOLOR, D3DBLEND_ONE, 0x8000FF80},
        {D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, 0x5040DF60},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, 0x60FF0000},
        {D3DBLEND_SRCALPHASAT, D3DBLEND_ZERO, 0x80804000},
        {12 /* BOTHSRCALPHA */, D3DBLEND_ZERO, 0x6080BF40},
        {13 /* BOTHINVSRCALPHA */, D3DBLEND_ZERO, 0x607FC040},
        {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, 0x607FC040},
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0x20008000},
        {D3DBLEND_ZERO, D3DBLEND_INVDESTALPHA, 0x3000BF60},
    };
    for (const auto& c : cases) {
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        // Drawn with blending off so that the exact bytes of Dst, alpha included, are in place
        // before each blend.
        DrawQuad(0, 0, 4, 4, Dst);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, c.src);
        device_->SetRenderState(D3DRS_DESTBLEND, c.dst);
        DrawQuad(0, 0, 4, 4, S);
        EXPECT_TRUE(PixelNear(2, 2, c.expected, 1, true)) << "src " << c.src << " dest " << c.dst;
    }
    // On an X8R8G8B8 target the destination alpha reads as one.
    Recreate(PresentParameters(16, 16));
    Plain();
    // With destination alpha read as one, the source factor is 0 and the destination factor is 1,
    // so the green stays. Reading the stored 0 would swap the factors and show the red.
    DrawQuad(0, 0, 4, 4, 0x0000FF00);  // alpha byte 0 stored
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_INVDESTALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_DESTALPHA);
    DrawQuad(0, 0, 4, 4, 0xFFFF0000);
    EXPECT_TRUE(PixelNear(2, 2, 0x0000FF00, 1));
}

// The test is alpha FUNC (ref & 0xFF). A reference of 0x180 equals alpha 0x80, and 0x17F counts as
// 0x7F, which 0x80 exceeds; compared in full, both cases would fail.
TEST_P(RasterTest, AlphaTestFunctionsAndTheReferencesLowByte) {
    struct Case {
        DWORD func, ref, alpha;
        bool passes;
    } cases[] = {
        {D3DCMP_NEVER, 0, 0x80, false},          {D3DCMP_ALWAYS, 0xFF, 0x00, true},
        {D3DCMP_LESS, 0x81, 0x80, true},         {D3DCMP_LESS, 0x80, 0x80, false},
        {D3DCMP_EQUAL, 0x80, 0x80, true},        {D3DCMP_EQUAL, 0x180, 0x80, true},
        {D3DCMP_EQUAL, 0x7F, 0x80, false},       {D3DCMP_LESSEQUAL, 0x80, 0x80, true},
        {D3DCMP_GREATER, 0x80, 0x80, false},     {D3DCMP_GREATER, 0x17F, 0x80, true},
        {D3DCMP_NOTEQUAL, 0x80, 0x80, false},    {D3DCMP_NOTEQUAL, 0x81, 0x80, true},
        {D3DCMP_GREATEREQUAL, 0x80, 0x80, true}, {D3DCMP_GREATEREQUAL, 0x81, 0x80, false},
    };
    // Plain leaves this state alone, so setting it once covers every case.
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    for (const auto& c : cases) {
        Plain();
        device_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        device_->SetRenderState(D3DRS_ALPHAREF, c.ref);
        // No texture is bound, so the vertex alpha is the alpha that gets tested.
        DrawQuad(0, 0, 4, 4, (c.alpha << 24) | 0xFF0000);
        EXPECT_TRUE(PixelNear(1, 1, c.passes ? 0xFF0000 : 0, 0))
            << "func " << c.func << " ref " << c.ref;
    }
}

// The comparison is incoming FUNC stored. The stored depth comes from a clear and the incoming one
// from a draw, so the EQUAL cases also require both to turn 0.5 into the same stored value.
TEST_P(RasterTest, DepthFunctionsAndWrites) {
    struct Case {
        DWORD func;
        float stored, incoming;
        bool passes;
    } cases[] = {
        {D3DCMP_NEVER, 0.5f, 0.2f, false},       {D3DCMP_ALWAYS, 0.2f, 0.5f, true},
        {D3DCMP_LESS, 0.5f, 0.25f, true},        {D3DCMP_LESS, 0.5f, 0.5f, false},
        {D3DCMP_LESSEQUAL, 0.5f, 0.5f, true},    {D3DCMP_LESSEQUAL, 0.5f, 0.75f, false},
        {D3DCMP_EQUAL, 0.5f, 0.5f, true},        {D3DCMP_EQUAL, 0.5f, 0.25f, false},
        {D3DCMP_GREATER, 0.5f, 0.75f, true},     {D3DCMP_GREATER, 0.5f, 0.5f, false},
        {D3DCMP_NOTEQUAL, 0.5f, 0.25f, true},    {D3DCMP_NOTEQUAL, 0.5f, 0.5f, false},
        {D3DCMP_GREATEREQUAL, 0.5f, 0.5f, true}, {D3DCMP_GREATEREQUAL, 0.5f, 0.25f, false},
    };
    for (const auto& c : cases) {
        Plain();
        device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, c.stored, 0);
        // Plain has just switched depth testing off, so it has to be enabled again in each case.
        device_->SetRenderState(D3DRS_ZENABLE, TRUE);
        device_->SetRenderState(D3DRS_ZFUNC, c.func);
        DrawQuad(0, 0, 4, 4, 0xFF00FF00, 0, 0, 1, 1, c.incoming);
        EXPECT_TRUE(PixelNear(1, 1, c.passes ? 0x00FF00 : 0, 0))
            << "func " << c.func << " " << c.incoming;
    }
    // Writing without testing, then a test that sees what was written.
    Plain();
    device_->SetRenderState(D3DRS_ZENABLE, TRUE);
    device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.2f, 0);
    // ALWAYS passes and still writes, replacing 0.2 with 0.7. The right-hand quad at 0.65 can only
    // pass LESS if that write happened; against 0.2 it would fail and the pixel would stay blue.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    DrawQuad(0, 0, 4, 4, 0xFF0000FF, 0, 0, 1, 1, 0.7f);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    DrawQuad(0, 0, 2, 4, 0xFF00FF00, 0, 0, 1, 1, 0.75f);  // behind what was written
    DrawQuad(2, 0, 4, 4, 0xFFFF0000, 0, 0, 1, 1, 0.65f);  // in front of it
    EXPECT_TRUE(PixelNear(0, 1, 0x0000FF, 0));
    EXPECT_TRUE(PixelNear(3, 1, 0xFF0000, 0));
    // ZWRITEENABLE alone writes nothing while ZENABLE is off; nor does a disabled write.
    Plain();
    // The stored depth is 1 here. The quad at 0.1 is drawn with ZENABLE off and the one at 0.3
    // with writes off; had either stored its depth, the final quad at 0.5 would fail LESS and the
    // pixel would stay blue.
    device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    DrawQuad(0, 0, 4, 4, 0xFF0000FF, 0, 0, 1, 1, 0.1f);
    device_->SetRenderState(D3DRS_ZENABLE, TRUE);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawQuad(0, 0, 4, 4, 0xFF0000FF, 0, 0, 1, 1, 0.3f);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    DrawQuad(0, 0, 4, 4, 0xFF00FF00, 0, 0, 1, 1, 0.5f);
    EXPECT_TRUE(PixelNear(1, 1, 0x00FF00, 0));
}

// A new device's buffers read as cleared before anything clears them: black colour, depth at
// the far plane and stencil 0, whatever the memory under them held.
TEST_P(RasterTest, ANewDeviceStartsBlackAtTheFarPlaneWithStencilZero) {
    // SetUp has already cleared the first device through Plain, so a fresh one is needed to see
    // the initial contents.
    Recreate(parameters_);
    for (std::uint32_t pixel : ReadBackBuffer()) ASSERT_EQ(pixel & 0xFFFFFF, 0u);
    // Recreated once more so that the depth and stencil check also starts on a device that nothing
    // has drawn on or read.
    Recreate(parameters_);
    // These states are set one by one because Plain would clear the very buffers being checked.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device_->SetRenderState(D3DRS_STENCILREF, 0);
    // A depth of 0.99 passes LESS only if the stored depth is beyond it, and the stencil test
    // passes only on 0, so a green pixel proves both.
    DrawQuad(0, 0, 4, 4, 0xFF00FF00, 0, 0, 1, 1, 0.99f);
    EXPECT_TRUE(PixelNear(1, 1, 0x00FF00, 0));
    EXPECT_TRUE(PixelNear(5, 5, 0, 0));
}

// Each case sends the pixel down one path and puts the operation under test on that path, with
// KEEP on the other two, so an operation taken from the wrong path leaves the initial value. The
// saturating operations stop at 0 and 255, while INCR and DECR wrap: 255 goes to 0 and 0 to 255.
TEST_P(RasterTest, EveryStencilOperationOnPassFailAndDepthFail) {
    enum Path { Pass, Fail, DepthFail };
    struct Case {
        Path path;
        DWORD op;
        DWORD initial, expected;
    } cases[] = {
        {Pass, D3DSTENCILOP_KEEP, 7, 7},         {Pass, D3DSTENCILOP_ZERO, 7, 0},
        {Pass, D3DSTENCILOP_REPLACE, 7, 0x42},   {Pass, D3DSTENCILOP_INCRSAT, 7, 8},
        {Pass, D3DSTENCILOP_INCRSAT, 255, 255},  {Pass, D3DSTENCILOP_DECRSAT, 7, 6},
        {Pass, D3DSTENCILOP_DECRSAT, 0, 0},      {Pass, D3DSTENCILOP_INVERT, 0x0F, 0xF0},
        {Pass, D3DSTENCILOP_INCR, 255, 0},       {Pass, D3DSTENCILOP_INCR, 7, 8},
        {Pass, D3DSTENCILOP_DECR, 0, 255},       {Pass, D3DSTENCILOP_DECR, 7, 6},
        {Fail, D3DSTENCILOP_REPLACE, 7, 0x42},   {Fail, D3DSTENCILOP_INCR, 255, 0},
        {Fail, D3DSTENCILOP_KEEP, 7, 7},         {DepthFail, D3DSTENCILOP_INVERT, 0, 255},
        {DepthFail, D3DSTENCILOP_DECRSAT, 1, 0}, {DepthFail, D3DSTENCILOP_ZERO, 9, 0},
    };
    for (const auto& c : cases) {
        Plain();
        device_->Clear(0, nullptr, D3DCLEAR_STENCIL | D3DCLEAR_ZBUFFER, 0, 0.5f, c.initial);
        device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        // REPLACE writes the reference value, which is where the expected 0x42 comes from.
        device_->SetRenderState(D3DRS_STENCILREF, 0x42);
        // NEVER forces a stencil failure. For a depth failure the stencil test must pass first, so
        // only the depth function is NEVER in that case.
        device_->SetRenderState(D3DRS_STENCILFUNC, c.path == Fail ? D3DCMP_NEVER : D3DCMP_ALWAYS);
        device_->SetRenderState(D3DRS_ZENABLE, TRUE);
        device_->SetRenderState(D3DRS_ZFUNC, c.path == DepthFail ? D3DCMP_NEVER : D3DCMP_ALWAYS);
        device_->SetRenderState(D3DRS_STENCILPASS,
                                c.path == Pass ? c.op : DWORD{D3DSTENCILOP_KEEP});
        device_->SetRenderState(D3DRS_STENCILFAIL,
                                c.path == Fail ? c.op : DWORD{D3DSTENCILOP_KEEP});
        device_->SetRenderState(D3DRS_STENCILZFAIL,
                                c.path == DepthFail ? c.op : DWORD{D3DSTENCILOP_KEEP});
        DrawQuad(0, 0, 4, 4, 0xFF0000FF);
        // Read the value back: only pixels whose stencil equals it turn green.
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        // Depth testing is already off, so only the stencil decides whether the green quad shows,
        // and KEEP on both outcomes leaves the value alone while it is read.
        device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        device_->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        device_->SetRenderState(D3DRS_STENCILREF, c.expected);
        DrawQuad(0, 0, 4, 4, 0xFF00FF00);
        EXPECT_TRUE(PixelNear(1, 1, 0x00FF00, 0))
            << "path " << c.path << " op " << c.op << " from " << c.initial;
        device_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    }
    // Masks: (ref & mask) FUNC (stored & mask), and writes through the write mask.
    Plain();
    device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1, 0xA5);
    device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device_->SetRenderState(D3DRS_STENCILREF, 0x05);
    device_->SetRenderState(D3DRS_STENCILMASK, 0x0F);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    // The write mask lets only the high nibble change, so the stored value becomes (0xA5 & 0x0F) |
    // (0x05 & 0xF0) = 0x05, which the full-mask comparison below looks for.
    device_->SetRenderState(D3DRS_STENCILWRITEMASK, 0xF0);
    DrawQuad(0, 0, 4, 4, 0xFF0000FF);
    EXPECT_TRUE(PixelNear(1, 1, 0x0000FF, 0)) << "0x05 & 0x0F equals 0xA5 & 0x0F";
    device_->SetRenderState(D3DRS_STENCILMASK, 0xFF);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device_->SetRenderState(D3DRS_STENCILREF, 0x05);  // 0xA5 with the high nibble replaced by 0
    DrawQuad(0, 0, 4, 4, 0xFF00FF00);
    EXPECT_TRUE(PixelNear(1, 1, 0x00FF00, 0));
}

// The three corners have different pure colours, so any blending or a wrong choice of vertex shows
// at once.
TEST_P(RasterTest, FlatShadingTakesThePrimitivesFirstVertex) {
    const D3DCOLOR red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;
    QuadVertex list[3] = {
        {0, 0, 0.5f, 1, red, 0, 0}, {30, 0, 0.5f, 1, green, 0, 0}, {0, 30, 0.5f, 1, blue, 0, 0}};
    device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    DrawTriangles(D3DPT_TRIANGLELIST, 1, list);
    EXPECT_TRUE(PixelNear(10, 10, red, 0));
    EXPECT_TRUE(PixelNear(1, 25, red, 0));
    // A fan's triangle i takes vertex i + 1.
    Plain();
    QuadVertex fan[4] = {{0, 0, 0.5f, 1, red, 0, 0},
                         {30, 0, 0.5f, 1, green, 0, 0},
                         {30, 30, 0.5f, 1, blue, 0, 0},
                         {0, 30, 0.5f, 1, red, 0, 0}};
    // The triangles use vertices 0, 1, 2 and 0, 2, 3. The probes lie on either side of the
    // diagonal from (0, 0) to (30, 30), and the shared hub is red, so taking its colour would fail
    // both.
    DrawTriangles(D3DPT_TRIANGLEFAN, 2, fan);
    EXPECT_TRUE(PixelNear(20, 5, green, 0));
    EXPECT_TRUE(PixelNear(5, 20, blue, 0));
    // Gouraud blends the three.
    Plain();
    device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    DrawTriangles(D3DPT_TRIANGLELIST, 1, list);
    // Each corner has a weight of one third here, and 0xFF / 3 is 0x55 in every channel.
    EXPECT_TRUE(PixelNear(10, 10, 0x555555, 2));  // the centroid
    EXPECT_TRUE(PixelNear(0, 0, 0xFF0000, 1));
}

TEST_P(RasterTest, AttributesInterpolateWithRhw) {
    // Left edge rhw 1, right edge rhw 0.25, red 0 to 255: at the middle the perspective
    // correct value is (0.5 * 0.25) / (0.5 + 0.5 * 0.25) = 0.2 of the way.
    QuadVertex q[4] = {{0, 0, 0.5f, 1, 0xFF000000, 0, 0},
                       {32, 0, 0.5f, 0.25f, 0xFFFF0000, 1, 0},
                       {32, 4, 0.5f, 0.25f, 0xFFFF0000, 1, 1},
                       {0, 4, 0.5f, 1, 0xFF000000, 0, 1}};
    // Plain linear interpolation would give about 0x80 at the middle; one fifth of 255 is 51, or
    // 0x33.
    DrawTriangles(D3DPT_TRIANGLEFAN, 2, q);
    EXPECT_TRUE(PixelNear(16, 2, 0x330000, 2));
    // The texture coordinate follows the same curve.
    std::vector<std::uint32_t> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[static_cast<std::size_t>(i)] = 0xFF000000u | static_cast<std::uint32_t>(i) << 8;
    // Texel i holds green i, so the green read back is the texel index. At u = 0.2 that is 0.2 *
    // 256 = 51.2, texel 51 or 0x33.
    IDirect3DTexture9* t = MakeTexture(256, 1, ramp);
    Plain();
    Bind(t);
    DrawTriangles(D3DPT_TRIANGLEFAN, 2, q);
    EXPECT_TRUE(PixelNear(16, 2, 0x003300, 1));
    device_->SetTexture(0, nullptr);
    t->Release();
}

// Uses a colour surface of a texture as the target, then switches back and samples the same
// texture. The getters for the surfaces each add a reference, which the releases at the end give
// back.
TEST_P(RasterTest, RenderToTextureThenSampleIt) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9 *colour = nullptr, *back = nullptr, *depth = nullptr;
    target->GetSurfaceLevel(0, &colour);
    device_->GetRenderTarget(0, &back);
    device_->GetDepthStencilSurface(&depth);
    // Setting a render target also resets the viewport to cover that target, so the quad below is
    // clipped to 16 by 16 and drawing on the back buffer later has its full size again.
    ASSERT_EQ(device_->SetRenderTarget(0, colour), D3D_OK);
    // With no depth surface attached, the clear that follows may name only the colour target.
    device_->SetDepthStencilSurface(nullptr);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
    DrawQuad(0, 0, 8, 16, 0xFFFFFF00);
    device_->SetRenderTarget(0, back);
    // The depth surface has to be back before Plain, whose clear includes depth and stencil.
    device_->SetDepthStencilSurface(depth);
    Plain();
    Bind(target);
    // One texel per pixel: columns 0 to 7 show the yellow half and 8 to 15 the blue clear, so the
    // probes at 3 and 12 check one of each.
    DrawQuad(0, 0, 16, 16, 0xFFFFFFFF);
    EXPECT_TRUE(PixelNear(3, 3, 0xFFFF00, 0));
    EXPECT_TRUE(PixelNear(12, 3, 0x0000FF, 0));
    EXPECT_TRUE(PixelNear(20, 3, 0x000000, 0)) << "the back buffer beyond the quad is untouched";
    device_->SetTexture(0, nullptr);
    colour->Release();
    back->Release();
    depth->Release();
    target->Release();
}

// The viewport starts at (10, 12) and is 20 by 8, so it covers columns 10 to 29 and rows 12 to 19.
// The probes sit on its first and last pixels and just outside them.
TEST_P(RasterTest, DrawingStaysInsideTheViewportAndTheWriteMask) {
    D3DVIEWPORT9 vp{10, 12, 20, 8, 0, 1};
    device_->SetViewport(&vp);
    DrawQuad(0, 0, 64, 64, 0xFFFFFFFF);
    EXPECT_EQ(CountNonBlack(), 20 * 8);
    EXPECT_TRUE(PixelNear(10, 12, 0xFFFFFF, 0));
    EXPECT_TRUE(PixelNear(29, 19, 0xFFFFFF, 0));
    EXPECT_TRUE(PixelNear(30, 19, 0, 0));
    EXPECT_TRUE(PixelNear(9, 12, 0, 0));
    Plain();
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0x1 | 0x4);  // red and blue only
    DrawQuad(0, 0, 64, 64, 0xFF804020);
    // Green 0x40 is masked out and keeps the cleared 0. The viewport is still the small one, so
    // the probe has to lie inside it.
    EXPECT_TRUE(PixelNear(15, 15, 0x800020, 0));
}

// A clear of the whole target may wait for the next draw, which can make it moot; whatever
// that draw leaves uncovered, blends with or discards must still show the clear.
TEST_P(RasterTest, AWholeClearStaysBeneathWhatDoesNotOverwriteIt) {
    // Mix is the average of C and Q per channel: (0x20 + 0xC0) / 2 = 0x70, then 0x60 and 0x40. The
    // quad's alpha 0x80 gives that half weight.
    constexpr std::uint32_t C = 0x204060, Q = 0xC08020, Mix = 0x706040;
    struct Case {
        const char* what;
        float right;
        bool blend, alphaTest;
        std::uint32_t lastColumn, centre;
    } cases[] = {
        {"covers every pixel", 64, false, false, Q, Q},
        {"leaves the last column", 63, false, false, C, Q},
        {"blends half over the clear", 64, true, false, Mix, Mix},
        {"is discarded by the alpha test", 64, false, true, C, C},
    };
    for (const Case& c : cases) {
        // Nothing reads the target between this clear and the draw, so a clear that was put off is
        // still waiting when the quad arrives.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | C, 1, 0);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaTest);
        device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        // The quad's alpha of 0x80 is below 0xFF, so with the alpha test on every one of its
        // pixels is discarded.
        device_->SetRenderState(D3DRS_ALPHAREF, 0xFF);
        DrawQuad(0, 0, c.right, 64, 0x80000000 | Q);
        // Only the quad that ends at 63 treats column 63 differently from the middle, so this
        // probe tells whether the clear survived beside the quad.
        EXPECT_TRUE(PixelNear(63, 10, c.lastColumn, 1)) << c.what;
        EXPECT_TRUE(PixelNear(32, 32, c.centre, 1)) << c.what;
        EXPECT_TRUE(PixelNear(0, 63, c.centre, 1)) << c.what;
    }
}

// Clearing again to the colour the rows already hold writes only where something else was
// written since; every pixel must still come out as if the whole target had been cleared.
TEST_P(RasterTest, ClearsAgainRestoreEverythingWrittenSince) {
    // Frames run in order on one device, and each clear has to remove what the frame before it
    // left by a quad, a partial clear or a lock. Changing from C to D and back covers the case
    // where every pixel needs writing. The frames are therefore not independent, and reordering
    // them changes what is checked.
    constexpr std::uint32_t C = 0x204060, D = 0x102030, Q = 0xC08020;
    struct Rect {
        int left, top, right, bottom;
    };
    // A rectangle whose right is not greater than its left means that the step is skipped.
    const Rect none{0, 0, 0, 0};
    struct Frame {
        const char* what;
        std::uint32_t clear;
        Rect quad;     // drawn opaque in Q
        Rect written;  // then written through a lock (or, with `byClear`, cleared) in D
        bool byClear;
    } frames[] = {
        {"a quad", C, {8, 4, 40, 20}, none, false},
        {"a quad elsewhere", C, {30, 40, 60, 62}, none, false},
        {"nothing", C, none, none, false},
        {"another colour", D, {0, 0, 10, 10}, none, false},
        {"the first colour again", C, none, {50, 0, 64, 5}, true},
        {"after a partial clear", C, none, {3, 30, 9, 33}, false},
        {"after a lock", C, {20, 20, 24, 24}, none, false},
    };
    // A model of the target, row by row and without the top byte, updated by the same steps as the
    // device.
    std::vector<std::uint32_t> expected(64 * 64);
    for (const Frame& f : frames) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | f.clear, 1, 0);
        std::fill(expected.begin(), expected.end(), f.clear);
        if (f.quad.right > f.quad.left) {
            DrawQuad(static_cast<float>(f.quad.left), static_cast<float>(f.quad.top),
                     static_cast<float>(f.quad.right), static_cast<float>(f.quad.bottom),
                     0xFF000000 | Q);
            // On whole coordinates the quad covers left to right - 1 and top to bottom - 1, so the
            // model can be filled with the same numbers.
            for (int y = f.quad.top; y < f.quad.bottom; ++y)
                std::fill_n(&expected[static_cast<std::size_t>(y * 64 + f.quad.left)],
                            f.quad.right - f.quad.left, Q);
        }
        const Rect& w = f.written;
        if (w.right > w.left) {
            if (f.byClear) {
                const D3DRECT rect{w.left, w.top, w.right, w.bottom};
                device_->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF000000 | D, 1, 0);
            } else {
                // Writing through a lock changes pixels without any draw or clear call, and the
                // next frame's clear must still find them.
                IDirect3DSurface9* back = nullptr;
                ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
                D3DLOCKED_RECT locked{};
                ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
                // Rows are stepped by Pitch in bytes, since it may be larger than the width, and
                // the column offset is added only after the cast to pixels.
                for (int y = w.top; y < w.bottom; ++y)
                    std::fill_n(reinterpret_cast<std::uint32_t*>(
                                    static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch) +
                                    w.left,
                                w.right - w.left, 0xFF000000 | D);
                back->UnlockRect();
                back->Release();
            }
            for (int y = w.top; y < w.bottom; ++y)
                std::fill_n(&expected[static_cast<std::size_t>(y * 64 + w.left)], w.right - w.left,
                            D);
        }
        // Reading after Present checks the frame as presenting leaves it, which is also the state
        // that the next clear starts from.
        device_->Present(nullptr, nullptr, nullptr, nullptr);
        const std::vector<std::uint32_t> pixels = ReadBackBuffer();
        ASSERT_EQ(pixels.size(), expected.size());
        // Mismatches are added up so that a bad frame reports one number instead of up to 4096
        // failures.
        int wrong = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            wrong += (pixels[i] & 0xFFFFFFu) != expected[i];
        EXPECT_EQ(wrong, 0) << f.what;
    }
}

// The generated names become part of the test names, and GoogleTest requires them to be unique. A
// path added to the list needs its own name here, since anything other than Reference is called
// Fast.
INSTANTIATE_TEST_SUITE_P(Paths, RasterTest,
                         ::testing::Values(RasterPath::Reference, RasterPath::Fast),
                         [](const ::testing::TestParamInfo<RasterPath>& p) {
                             return p.param == RasterPath::Reference ? "Reference" : "Fast";
                         });

}  // namespace
