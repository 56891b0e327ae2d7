// The device's front: creation, capabilities and checks, argument errors, default states,
// reference counts, resources, clears, device loss and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/d3d9.h"
#include "platform/d3d9/capture.h"
#include "tests/d3d9/device_fixture.h"

using d3d9test::DeviceTest;
using d3d9test::PresentParameters;

namespace {

// Receives the version that RecordingHook was called with. It is a global because the create hook
// is a bare function pointer with no context argument to carry a destination.
UINT hookVersion = 0;
// Returning null makes the hook's answer recognisable: without a hook, the same SDK version yields
// a real object, so a null from Direct3DCreate9 shows that the hook's result was passed on
// unchanged.
IDirect3D9* RecordingHook(UINT version) {
    hookVersion = version;
    return nullptr;
}

// Walks through a wrong version, a hooked call and an unhooked call in that order. The hooked call
// has to yield both the null result and the recorded version, since null alone would also be the
// answer to a refused version.
TEST(Direct3DCreate, AnswersOnlyItsSdkVersionAndHonoursTheHook) {
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    d3d9ext::SetDirect3DCreateHook(&RecordingHook);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    EXPECT_EQ(hookVersion, D3D_SDK_VERSION);
    // The hook outlives the call that used it, so it is cleared here. Left in place, it would turn
    // the creation below into null, and likewise the one in AdapterTest::SetUp.
    d3d9ext::SetDirect3DCreateHook(nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // A count of zero after one Release proves that creation hands out exactly one reference.
    EXPECT_EQ(d3d->Release(), 0u);
}

// Supplies only the IDirect3D9 object and no device, so each test can query the adapter or create
// devices with its own parameters.
class AdapterTest : public ::testing::Test {
  protected:
    void SetUp() override { d3d_ = Direct3DCreate9(D3D_SDK_VERSION); }
    void TearDown() override { d3d_->Release(); }
    IDirect3D9* d3d_;
};

TEST_F(AdapterTest, OneAdapterWithADesktopModeInX8R8G8B8) {
    EXPECT_EQ(d3d_->GetAdapterCount(), 1u);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d_->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_GT(mode.Width, 0u);
    EXPECT_GT(mode.Height, 0u);
    // Adapters are numbered from 0, so with a count of one, index 1 is the first that is out of
    // range. A null output pointer is refused with the same code.
    EXPECT_EQ(d3d_->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d_->GetAdapterDisplayMode(0, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(AdapterTest, CapabilitiesOfOrdinaryHardwareOnBothDeviceTypes) {
    // Both device types must report the same minimum abilities, and DeviceType must echo the type
    // asked for rather than a fixed one.
    for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF}) {
        D3DCAPS9 caps{};
        ASSERT_EQ(d3d_->GetDeviceCaps(0, type, &caps), D3D_OK);
        EXPECT_EQ(caps.DeviceType, type);
        // This floor agrees with the texture creation rules tested further down, where a width of
        // 8192 is accepted and 8193 is refused.
        EXPECT_GE(caps.MaxTextureWidth, 8192u);
        EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
        EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
        EXPECT_TRUE(caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED);
        EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS);
        // Both flags must be clear: together they mean that sizes need not be powers of two and
        // that no special conditions apply to other sizes. The 300x100 and 13x7 mip chain cases
        // depend on this.
        EXPECT_FALSE(caps.TextureCaps &
                     (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL));
    }
    D3DCAPS9 caps{};
    // The value 3 is neither of the two types accepted in the loop, so it must be refused even
    // though the adapter index and the output pointer are valid.
    EXPECT_EQ(d3d_->GetDeviceCaps(0, static_cast<D3DDEVTYPE>(3), &caps), D3DERR_INVALIDCALL);
}

TEST_F(AdapterTest, FormatChecksAnswerWhatTheDeviceSupports) {
    const D3DFORMAT X = D3DFMT_X8R8G8B8, A = D3DFMT_A8R8G8B8;
    // Each row pairs a desktop format with a back buffer format. An alpha back buffer goes with
    // the alpha-less desktop format, while a 16-bit format is refused even when both sides match.
    struct TypeCase {
        D3DFORMAT adapter, back;
        BOOL windowed;
        bool ok;
    } types[] = {{X, X, TRUE, true},
                 {X, A, TRUE, true},
                 {X, X, FALSE, true},
                 {D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE, false},
                 {D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, FALSE, false},
                 {X, D3DFMT_R5G6B5, TRUE, false}};
    // SUCCEEDED reduces the answer to yes or no, so these rows fix which combinations work without
    // fixing which error code a refusal carries.
    for (const auto& c : types)
        EXPECT_EQ(
            SUCCEEDED(d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, c.adapter, c.back, c.windowed)),
            c.ok)
            << c.adapter << " " << c.back;

    // The answer depends on usage, resource type and format together. D24S8 is accepted as a
    // depth-stencil surface but refused as a texture, and A8R8G8B8 is accepted as a texture but
    // refused for depth use.
    struct FormatCase {
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        bool ok;
    } formats[] = {
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, A, true},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, X, true},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8, false},
        {0, D3DRTYPE_TEXTURE, A, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, false},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, true},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, true},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, A, false},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D24S8, false},
    };
    for (const auto& c : formats)
        EXPECT_EQ(
            SUCCEEDED(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, X, c.usage, c.type, c.format)),
            c.ok)
            << "usage " << c.usage << " format " << c.format;

    // Four depth formats against two colour formats give eight pairs, and all must match: depth
    // and colour need not have the same number of bits, as D16 beside a 32-bit target shows.
    for (D3DFORMAT depth : {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D16})
        for (D3DFORMAT target : {A, X})
            EXPECT_EQ(d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, X, target, depth), D3D_OK);
    EXPECT_TRUE(FAILED(d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, X, X, A)));
    EXPECT_TRUE(
        FAILED(d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, X, D3DFMT_R5G6B5, D3DFMT_D16)));
}

TEST_F(AdapterTest, CreateDeviceRefusesBadArguments) {
    const DWORD sw = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    // Each row spoils one thing, either the creation flags or one field of otherwise valid
    // parameters, so a refusal can be traced to that cause. The lambdas capture nothing and
    // therefore convert to the plain function pointer in the table.
    struct Case {
        const char* name;
        void (*edit)(D3DPRESENT_PARAMETERS&);
        DWORD flags;
    } cases[] = {
        {"no vertex processing", [](D3DPRESENT_PARAMETERS&) {}, D3DCREATE_FPU_PRESERVE},
        {"two vertex processings", [](D3DPRESENT_PARAMETERS&) {},
         sw | D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {"16-bit back buffer", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_R5G6B5; },
         sw},
        {"multisampling",
         [](D3DPRESENT_PARAMETERS& p) { p.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(4); },
         sw},
        {"colour depth format",
         [](D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_A8R8G8B8; }, sw},
        {"no depth format",
         [](D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_UNKNOWN; }, sw},
        {"no size and no window", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferWidth = 0; }, sw},
        {"swap effect",
         [](D3DPRESENT_PARAMETERS& p) { p.SwapEffect = static_cast<D3DSWAPEFFECT>(9); }, sw},
    };
    for (const auto& c : cases) {
        // Parameters are built afresh for each row, so one row's edit can't leak into the next and
        // cause a refusal for the wrong reason.
        D3DPRESENT_PARAMETERS p = PresentParameters(32, 32);
        c.edit(p);
        // The pointer starts as a non-null dummy, so finding null afterwards proves that a failed
        // CreateDevice clears its output. The dummy is only compared, never dereferenced.
        IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
        EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, c.flags, &p, &device),
                  D3DERR_INVALIDCALL)
            << c.name;
        EXPECT_EQ(device, nullptr) << c.name;
    }
    // The parameters are valid again here, leaving the adapter index as the only error in the
    // first call and the missing parameter block as the only one in the second.
    D3DPRESENT_PARAMETERS p = PresentParameters(32, 32);
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(d3d_->CreateDevice(1, D3DDEVTYPE_HAL, nullptr, sw, &p, &device), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, sw, nullptr, &device),
              D3DERR_INVALIDCALL);
}

TEST_F(AdapterTest, BothDeviceTypesCreateAndWriteBackTheirChoices) {
    for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF}) {
        // The parameter block is both input and output. A count of 0 and an unknown format leave
        // the choice to the device, which must write back 1 and X8R8G8B8, while the explicit 40x30
        // size is kept.
        D3DPRESENT_PARAMETERS p = PresentParameters(40, 30);
        p.BackBufferCount = 0;
        p.BackBufferFormat = D3DFMT_UNKNOWN;
        IDirect3DDevice9* device = nullptr;
        ASSERT_EQ(
            d3d_->CreateDevice(0, type, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &device),
            D3D_OK);
        EXPECT_EQ(p.BackBufferCount, 1u);
        EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DSURFACE_DESC desc{};
        back->GetDesc(&desc);
        EXPECT_EQ(desc.Width, 40u);
        EXPECT_EQ(desc.Height, 30u);
        back->Release();
        // Present with no window shows nothing and succeeds.
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // The back buffer reference has been given back by now, so zero shows that neither it nor
        // the Present call left a reference on the device.
        EXPECT_EQ(device->Release(), 0u);
    }
}

TEST(Projection, PerspectiveFovLeftHanded) {
    D3DXMATRIX m;
    // These values give round numbers: tan(fov / 2) is about 0.703125, and times 16/9 that is
    // 1.25. The x scale is therefore about 0.8 and the y scale about 1.422.
    const float fov = 1.2256404f, aspect = 16.0f / 9.0f, zn = 0.1f, zf = 5000.0f;
    // The function returns its own output pointer, so that a call can be nested inside another
    // expression.
    ASSERT_EQ(D3DXMatrixPerspectiveFovLH(&m, fov, aspect, zn, zf), &m);
    float t = std::tan(fov / 2);
    // Vectors are rows multiplied from the left. The 1 in the third row copies view depth into w,
    // and the two z terms then map zn to 0 and zf to 1 after the divide: at z = zf the numerator
    // is zf, and zf / zf is 1.
    float expected[4][4] = {{1 / (aspect * t), 0, 0, 0},
                            {0, 1 / t, 0, 0},
                            {0, 0, zf / (zf - zn), 1},
                            {0, 0, zn * zf / (zn - zf), 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m.m[r][c], expected[r][c]) << r << "," << c;
}

// ---- The device

TEST_F(DeviceTest, NewDeviceHasTheDocumentedDefaults) {
    struct Rs {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } states[] = {
        {D3DRS_ZENABLE, TRUE},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_DITHERENABLE, FALSE},
        {D3DRS_SPECULARENABLE, FALSE},
        {D3DRS_ALPHAREF, 0},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILREF, 0},
        {D3DRS_STENCILMASK, 0xFFFFFFFF},
        {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_CLIPPING, TRUE},
        {D3DRS_WRAP0, 0},
        {D3DRS_WRAP1, 0},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
        {D3DRS_COLORWRITEENABLE, 0xF},
        {D3DRS_DEPTHBIAS, 0},
    };
    for (const auto& s : states) {
        // 12345 is no state's expected default, so a getter that reports success without writing
        // its output fails the comparison.
        DWORD value = 12345;
        ASSERT_EQ(device_->GetRenderState(s.state, &value), D3D_OK);
        EXPECT_EQ(value, s.value) << "render state " << s.state;
    }
    // The first stage is active and the second disabled, so a new device applies one texture. The
    // arguments are the same for both stages, while each stage's default coordinate set is its own
    // number.
    for (DWORD stage = 0; stage < 2; ++stage) {
        DWORD v = 0;
        device_->GetTextureStageState(stage, D3DTSS_COLOROP, &v);
        EXPECT_EQ(v, stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        device_->GetTextureStageState(stage, D3DTSS_ALPHAOP, &v);
        EXPECT_EQ(v, stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE);
        device_->GetTextureStageState(stage, D3DTSS_COLORARG1, &v);
        EXPECT_EQ(v, D3DTA_TEXTURE);
        device_->GetTextureStageState(stage, D3DTSS_COLORARG2, &v);
        EXPECT_EQ(v, D3DTA_CURRENT);
        device_->GetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, &v);
        EXPECT_EQ(v, stage);
        // Address modes and filters are different enum types, so they need separate lists. Naming
        // std::pair in the first element fixes the type for the braced elements after it.
        for (auto [type, expected] : {std::pair{D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
                                      {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP}}) {
            device_->GetSamplerState(stage, type, &v);
            EXPECT_EQ(v, static_cast<DWORD>(expected));
        }
        for (auto [type, expected] : {std::pair{D3DSAMP_MAGFILTER, D3DTEXF_POINT},
                                      {D3DSAMP_MINFILTER, D3DTEXF_POINT},
                                      {D3DSAMP_MIPFILTER, D3DTEXF_NONE}}) {
            device_->GetSamplerState(stage, type, &v);
            EXPECT_EQ(v, static_cast<DWORD>(expected));
        }
    }
    D3DMATRIX m{};
    device_->GetTransform(D3DTS_PROJECTION, &m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
    // Nothing has set a viewport yet, so 64x64 is the default that covers the fixture's whole
    // render target.
    D3DVIEWPORT9 vp{};
    device_->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 64u);
    EXPECT_EQ(vp.Height, 64u);
    EXPECT_EQ(vp.MaxZ, 1.0f);

    // The default of ZENABLE depends on how the device was created: it is on with an automatic
    // depth buffer, as in the table above, and off without one. Starting z at 1 exposes a getter
    // that writes nothing.
    Recreate(PresentParameters(16, 16, D3DFMT_UNKNOWN));
    DWORD z = 1;
    device_->GetRenderState(D3DRS_ZENABLE, &z);
    EXPECT_EQ(z, static_cast<DWORD>(FALSE)) << "no automatic depth buffer, no depth test";
}

TEST_F(DeviceTest, StateCallsCheckTheirIndices) {
    DWORD v;
    EXPECT_EQ(device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(D3DRS_LIMIT), 1),
              D3DERR_INVALIDCALL);
    // Index 8 is out of range for stage states, sampler states and textures alike. The SetTexture
    // call shows that the index is checked even when the texture is null and there is nothing to
    // bind.
    EXPECT_EQ(device_->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetSamplerState(8, D3DSAMP_MAGFILTER, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->GetRenderState(D3DRS_ZENABLE, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    device_->GetRenderState(D3DRS_LIGHTING, &v);
    EXPECT_EQ(v, static_cast<DWORD>(FALSE));
    // The remaining fields are zero, so Power is the one value that can show whether the material
    // was really stored and returned.
    D3DMATERIAL9 material{};
    material.Power = 20.0f;
    ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
    D3DMATERIAL9 back{};
    device_->GetMaterial(&back);
    EXPECT_EQ(back.Power, 20.0f);
}

TEST_F(DeviceTest, ReferencesAreCountedAsDirect3DCountsThem) {
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &target), D3D_OK);
    // AddRef returns the new count, so 2 means the caller held exactly one reference before it.
    // The device's own hold on the surface is not part of this number, which is why two releases
    // bring it to zero.
    EXPECT_EQ(target->AddRef(), 2u) << "GetRenderTarget handed out one reference";
    EXPECT_EQ(target->Release(), 1u);
    EXPECT_EQ(target->Release(), 0u);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
    EXPECT_EQ(depth->Release(), 0u);
    // The implicit surfaces are the device's: released to zero they still work.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1, 0),
              D3D_OK);
    EXPECT_TRUE(PixelNear(5, 5, 0xFF102030, 0));

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    // The texture counts one reference from CreateTexture and one from GetSurfaceLevel, so a third
    // makes 3. The Release that follows brings it back to 2.
    EXPECT_EQ(texture->AddRef(), 3u) << "a texture's surface shares the texture's count";
    texture->Release();

    // A bound texture lives on when the application lets go, and GetTexture hands it back.
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    // The two remaining references go one at a time, 2 to 1 to 0, although the texture is bound. A
    // binding keeps the object alive without showing in the public count.
    EXPECT_EQ(level->Release(), 1u);
    EXPECT_EQ(texture->Release(), 0u);
    IDirect3DBaseTexture9* bound = nullptr;
    // GetTexture raises the count from 0 to 1 on the same object, so the caller owes a Release
    // even for a texture it had already let go.
    ASSERT_EQ(device_->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    EXPECT_EQ(bound->GetLevelCount(), 1u);
    EXPECT_EQ(bound->Release(), 0u);
    // The binding is by now the last thing holding the texture, so the texture pointers must not
    // be used after this call.
    device_->SetTexture(0, nullptr);

    // Resources keep their device: released first, it goes only with the last of them.
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    // The fixture's reference goes and the vertex buffer's remains, hence 1. GetDevice then lifts
    // the count to 2, and releasing that result brings it back to 1.
    EXPECT_EQ(device_->Release(), 1u);
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(vb->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner->Release(), 1u);
    EXPECT_EQ(vb->Release(), 0u);
    // The device went with the buffer's last reference, so the fixture's pointer is cleared before
    // TearDown can touch it.
    device_ = nullptr;
}

TEST_F(DeviceTest, TexturesHaveFullMipChainsAndRealPitch) {
    // Zero levels asks for the whole chain down to 1x1, and its length follows the larger side:
    // 300 halves through 150, 75, 37, 18, 9, 4 and 2 to 1, which is 9 levels. A non-zero request
    // gives exactly that many.
    struct Case {
        UINT width, height, levels, expectedLevels;
    } cases[] = {{256, 512, 9, 9}, {256, 512, 0, 10}, {300, 100, 3, 3},
                 {300, 100, 0, 9}, {1, 1, 0, 1},      {13, 7, 0, 4}};
    for (const auto& c : cases) {
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(device_->CreateTexture(c.width, c.height, c.levels, 0, D3DFMT_A8R8G8B8,
                                         D3DPOOL_MANAGED, &t, nullptr),
                  D3D_OK);
        ASSERT_EQ(t->GetLevelCount(), c.expectedLevels) << c.width << "x" << c.height;
        for (UINT i = 0; i < c.expectedLevels; ++i) {
            D3DSURFACE_DESC d{};
            ASSERT_EQ(t->GetLevelDesc(i, &d), D3D_OK);
            // Sizes halve and round down, and a side that reaches 0 is held at 1. A 13x7 texture
            // therefore has levels of 13x7, 6x3, 3x1 and 1x1.
            EXPECT_EQ(d.Width, std::max(1u, c.width >> i));
            EXPECT_EQ(d.Height, std::max(1u, c.height >> i));
            D3DLOCKED_RECT lr{};
            ASSERT_EQ(t->LockRect(i, &lr, nullptr, 0), D3D_OK);
            // A row holds 4 bytes per texel but may be padded, so the pitch has only a lower bound
            // and the address below steps by pitch rather than by width.
            EXPECT_GE(lr.Pitch, static_cast<INT>(d.Width * 4));
            // The last texel of the last row is writable memory.
            static_cast<std::uint8_t*>(
                lr.pBits)[(d.Height - 1) * static_cast<UINT>(lr.Pitch) + d.Width * 4 - 1] = 7;
            t->UnlockRect(i);
        }
        EXPECT_EQ(t->Release(), 0u);
    }
    // Rows written at the pitch read back at the pitch.
    std::vector<std::uint32_t> texels(13 * 5);
    // Every texel gets its own value, so a shifted or swapped row shows up. The largest product,
    // 64 * 977 = 62528, stays below the alpha byte and leaves it at 0xFF.
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 977);
    IDirect3DTexture9* t = MakeTexture(13, 5, texels);
    IDirect3DSurface9* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    EXPECT_EQ(ReadSurface(s), texels);
    s->Release();
    t->Release();
}

TEST_F(DeviceTest, CreationAndLockRulesOfTextures) {
    // The rows combine usage, pool, size and format. In the default pool only the dynamic texture
    // can be locked, a render target must be in that pool, and 16x16 has just five levels (16, 8,
    // 4, 2, 1), so asking for six fails.
    struct Case {
        const char* name;
        UINT w, h, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
        HRESULT create;
        bool lockable;
    } cases[] = {
        {"managed", 16, 16, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3D_OK, true},
        {"render target", 16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
         D3D_OK, false},
        {"default, static", 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK, false},
        {"default, dynamic", 16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK,
         true},
        {"render target, managed", 16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
         D3DPOOL_MANAGED, D3DERR_INVALIDCALL, false},
        {"zero width", 0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, false},
        {"too wide", 8193, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, false},
        {"largest", 8192, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK, true},
        {"too many levels", 16, 16, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL,
         false},
        {"depth format", 16, 16, 1, 0, D3DFMT_D24S8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, false},
        {"16-bit", 16, 16, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, false},
    };
    for (const auto& c : cases) {
        // As in the device creation test, a non-null start value proves that failure sets the
        // output to null.
        IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(1);
        ASSERT_EQ(
            device_->CreateTexture(c.w, c.h, c.levels, c.usage, c.format, c.pool, &t, nullptr),
            c.create)
            << c.name;
        // A refused creation leaves no texture to lock or release, so the loop moves on to the
        // next row.
        if (FAILED(c.create)) {
            EXPECT_EQ(t, nullptr) << c.name;
            continue;
        }
        D3DLOCKED_RECT lr{};
        HRESULT lock = t->LockRect(0, &lr, nullptr, 0);
        EXPECT_EQ(lock == D3D_OK, c.lockable) << c.name;
        if (lock == D3D_OK) {
            // A level can be locked only once at a time. The refused second lock must leave the
            // first in place, because the UnlockRect after it still has to succeed.
            EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL)
                << c.name << ": locked twice";
            EXPECT_EQ(t->UnlockRect(0), D3D_OK);
        }
        // Both paths arrive here with the level unlocked, either because it was just unlocked or
        // because the lock was refused, so a further unlock is an error in each case.
        EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL) << c.name << ": not locked";
        // Levels are numbered from 0, so the level count itself is the first invalid index.
        EXPECT_EQ(t->LockRect(c.levels, &lr, nullptr, 0), D3DERR_INVALIDCALL) << c.name;
        t->Release();
    }
}

TEST_F(DeviceTest, LockingPartOfASurfacePointsIntoIt) {
    IDirect3DTexture9* t = MakeTexture(8, 8, std::vector<std::uint32_t>(64, 0));
    // The order is left, top, right, bottom, so the locked area starts at column 2 of row 3. The
    // write through pBits must land there, at index 3 * 8 + 2 = 26 of the packed read-back.
    RECT r{2, 3, 6, 5};
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->LockRect(0, &lr, &r, 0), D3D_OK);
    *static_cast<std::uint32_t*>(lr.pBits) = 0xFFABCDEF;
    t->UnlockRect(0);
    IDirect3DSurface9* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    EXPECT_EQ(ReadSurface(s)[3 * 8 + 2], 0xFFABCDEFu);
    // The right edge of 9 lies past the width of 8. A lock rectangle that leaves the surface is
    // refused outright, unlike a clear rectangle, which is clipped.
    RECT outside{6, 0, 9, 2};
    EXPECT_EQ(s->LockRect(&lr, &outside, 0), D3DERR_INVALIDCALL);
    s->Release();
    t->Release();
}

TEST_F(DeviceTest, BufferLocksHandOutTheirMemory) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(20000 * 24, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0x142,
                                          D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    D3DVERTEXBUFFER_DESC desc{};
    vb->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 20000u * 24);
    EXPECT_EQ(desc.FVF, 0x142u);
    void* p = nullptr;
    // Offset 0 with size 0 locks the whole buffer, so all 480000 bytes may be written.
    ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD | D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
    std::memset(p, 0xAB, 20000 * 24);
    vb->Unlock();
    // After a discard the fresh contents are the buffer's.
    ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    static_cast<std::uint8_t*>(p)[100] = 0x5A;
    vb->Unlock();
    // A no-overwrite lock must return the same memory as the last discard. Locking one byte at
    // offset 100 therefore finds the marker at the start of the returned pointer.
    ASSERT_EQ(vb->Lock(100, 1, &p, D3DLOCK_NOOVERWRITE), D3D_OK);
    EXPECT_EQ(*static_cast<std::uint8_t*>(p), 0x5A);
    vb->Unlock();
    // The range starts 4 bytes before the end and asks for 8, so it overruns by 4. The failed lock
    // leaves the buffer unlocked, which is why the Unlock after it is an error too.
    EXPECT_EQ(vb->Lock(20000 * 24 - 4, 8, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    vb->Release();

    IDirect3DIndexBuffer9* ib = nullptr;
    // 80000 bytes hold 20000 indices of 4 bytes each, so the last is number 19999 at byte 79996.
    // It is written through a full lock and read back through a lock of only those 4 bytes.
    ASSERT_EQ(device_->CreateIndexBuffer(80000, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    static_cast<std::uint32_t*>(p)[19999] = 42;
    ib->Unlock();
    ASSERT_EQ(ib->Lock(79996, 4, &p, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*static_cast<std::uint32_t*>(p), 42u);
    ib->Unlock();
    ib->Release();
    EXPECT_EQ(device_->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ib, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &vb, nullptr),
              D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, ClearStaysInsideTheViewport) {
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0), D3D_OK);
    // The viewport covers pixels 8 to 23 in both directions. The black clear before it ran over
    // the whole target, so anything that spills outside shows against black.
    D3DVIEWPORT9 vp{8, 8, 16, 16, 0, 1};
    ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0), D3D_OK);
    // The corners are 20 and 40 with the far edge excluded. Clipping to the viewport leaves pixels
    // 20 to 23, so the probe at 23,23 is green while 24,23 and 30,30 stay black.
    D3DRECT rect{20, 20, 40, 40};  // reaches past the viewport
    ASSERT_EQ(device_->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0), D3D_OK);
    struct Probe {
        int x, y;
        std::uint32_t colour;
    } probes[] = {{7, 7, 0xFF000000},   {8, 8, 0xFFFF0000},   {19, 19, 0xFFFF0000},
                  {20, 20, 0xFF00FF00}, {23, 23, 0xFF00FF00}, {24, 23, 0xFF000000},
                  {23, 24, 0xFF000000}, {30, 30, 0xFF000000}};
    for (const auto& p : probes) EXPECT_TRUE(PixelNear(p.x, p.y, p.colour, 0));

    // The rectangle count and pointer must agree: a count without rectangles and rectangles with a
    // count of zero are both errors.
    EXPECT_EQ(device_->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Clear(0, &rect, D3DCLEAR_TARGET, 0, 1, 0), D3DERR_INVALIDCALL);
    // This viewport would end at 60 + 8 = 68 on a target 64 pixels wide. It is refused, not
    // clipped.
    D3DVIEWPORT9 tooBig{60, 0, 8, 8, 0, 1};
    EXPECT_EQ(device_->SetViewport(&tooBig), D3DERR_INVALIDCALL);

    Recreate(PresentParameters(16, 16, D3DFMT_D24X8));
    // Clearing a plane the depth buffer doesn't have is an error. D24X8 has depth but no stencil,
    // so only the stencil clear fails, while the device without a depth buffer below refuses a
    // depth clear too.
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1, 0), D3DERR_INVALIDCALL)
        << "no stencil bits to clear";
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1, 0), D3D_OK);
    Recreate(PresentParameters(16, 16, D3DFMT_UNKNOWN));
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1, 0), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, RenderTargetSwitchesResetTheViewportAndReturn) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9 *colour = nullptr, *depth = nullptr, *savedColour = nullptr,
                      *savedDepth = nullptr;
    texture->GetSurfaceLevel(0, &colour);
    ASSERT_EQ(device_->CreateDepthStencilSurface(32, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                 &depth, nullptr),
              D3D_OK);
    // The getters hand out references to the original surfaces. They are needed to switch back
    // later and have to be released at the end like the created ones.
    device_->GetRenderTarget(0, &savedColour);
    device_->GetDepthStencilSurface(&savedDepth);

    // Setting a target also sets the viewport to that target's full size, so the width changes to
    // 32 here and back to 64 on return, with no SetViewport call in between.
    ASSERT_EQ(device_->SetRenderTarget(0, colour), D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth), D3D_OK);
    D3DVIEWPORT9 vp{};
    device_->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 32u);
    IDirect3DSurface9* current = nullptr;
    device_->GetRenderTarget(0, &current);
    EXPECT_EQ(current, colour);
    current->Release();
    // Only target index 0 exists, it can't be empty, and a depth surface can't serve as a colour
    // target. Each refusal is made while a valid target is set.
    EXPECT_EQ(device_->SetRenderTarget(1, colour), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetRenderTarget(0, depth), D3DERR_INVALIDCALL);

    ASSERT_EQ(device_->SetRenderTarget(0, savedColour), D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(savedDepth), D3D_OK);
    device_->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 64u);
    // The five objects have different types, and IUnknown is the base they share, so one loop can
    // release them. It runs after the original targets are back in place.
    for (IUnknown* u :
         std::initializer_list<IUnknown*>{savedColour, savedDepth, colour, depth, texture})
        u->Release();
}

TEST_F(DeviceTest, ScenesBracketDrawing) {
    // All three vertices are zero and fall on the same point, so the triangle has no area. The
    // test is about return codes, not pixels.
    QuadVertex v[3] = {};
    device_->SetFVF(kQuadFvf);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    // Scenes don't nest: a second BeginScene is refused, yet the first stays open, as the
    // successful draw and EndScene at the end show.
    EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
    // A QuadVertex takes 28 bytes: 16 for position and rhw, 4 for the colour and 8 for the texture
    // coordinates. A stride of 8 can't hold one.
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 8), D3DERR_INVALIDCALL)
        << "stride shorter than the vertex";
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, sizeof v[0]),
              D3DERR_INVALIDCALL);
    // Position and diffuse colour need only 16 bytes, so the 28-byte stride is long enough here
    // and the refusal comes from the vertex format itself.
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3DERR_INVALIDCALL)
        << "untransformed vertices are not drawn";
    device_->SetFVF(kQuadFvf);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
    EXPECT_EQ(device_->EndScene(), D3D_OK);
}

// ---- Loss and reset

TEST_F(DeviceTest, LossThenResetOnceNoDefaultPoolResourceIsLeft) {
    IDirect3DTexture9* managed = MakeTexture(2, 1, {0xFF112233, 0xFF445566});
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    // Changes one state away from its default, so that the check after Reset can tell a restored
    // default from a value that was merely kept.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);

    // The device goes from usable to lost, then to not reset once restored, and only a successful
    // Reset makes it usable again. While it is lost, Reset itself is refused with the lost code.
    d3d9ext::LoseDevice(device_);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->Reset(&parameters_), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0), D3D_OK)
        << "calls go on quietly";

    d3d9ext::RestoreDevice(device_);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // The live render target now blocks Reset. The failed attempt changes nothing, so the device
    // still answers not reset and Reset can be tried again after the target is released.
    EXPECT_EQ(device_->Reset(&parameters_), D3DERR_INVALIDCALL) << "a render target is still alive";
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    target->Release();
    ASSERT_EQ(device_->Reset(&parameters_), D3D_OK);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    DWORD cull = 0;
    device_->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW)) << "Reset restores the default states";
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(managed->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<std::uint32_t*>(lr.pBits)[1], 0xFF445566u) << "managed texels survive";
    managed->UnlockRect(0);
    managed->Release();
}

TEST_F(DeviceTest, ResetIsRefusedForEachKindOfLiveDefaultResource) {
    // Each entry creates one default-pool resource and returns it as IUnknown, since the loop only
    // needs to release it.
    struct Kind {
        const char* name;
        IUnknown* (*make)(IDirect3DDevice9*);
    } kinds[] = {
        {"depth-stencil surface",
         [](IDirect3DDevice9* d) -> IUnknown* {
             IDirect3DSurface9* s = nullptr;
             d->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &s,
                                          nullptr);
             return s;
         }},
        {"vertex buffer",
         [](IDirect3DDevice9* d) -> IUnknown* {
             IDirect3DVertexBuffer9* b = nullptr;
             d->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &b, nullptr);
             return b;
         }},
        {"index buffer",
         [](IDirect3DDevice9* d) -> IUnknown* {
             IDirect3DIndexBuffer9* b = nullptr;
             d->CreateIndexBuffer(64, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &b, nullptr);
             return b;
         }},
        {"surface of a render-target texture",
         [](IDirect3DDevice9* d) -> IUnknown* {
             IDirect3DTexture9* t = nullptr;
             d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &t,
                              nullptr);
             IDirect3DSurface9* s = nullptr;
             t->GetSurfaceLevel(0, &s);
             // Only the surface is held from here on. It shares the texture's count and so keeps
             // the whole texture alive, which must block Reset just as holding the texture would.
             t->Release();
             return s;
         }},
    };
    for (const auto& k : kinds) {
        IUnknown* resource = k.make(device_);
        ASSERT_NE(resource, nullptr) << k.name;
        // The same call fails while the resource lives and succeeds after its release, so the
        // resource is the sole cause. The successful Reset also leaves the device ready for the
        // next kind.
        EXPECT_EQ(device_->Reset(&parameters_), D3DERR_INVALIDCALL) << k.name;
        resource->Release();
        EXPECT_EQ(device_->Reset(&parameters_), D3D_OK) << k.name;
    }
    // Held references to the implicit surfaces and managed resources do not stand in the way,
    // nor does a released texture that only the device still binds.
    IDirect3DSurface9* back = nullptr;
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    IDirect3DVertexBuffer9* managed = nullptr;
    device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &managed, nullptr);
    IDirect3DTexture9* bound = nullptr;
    device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &bound,
                           nullptr);
    device_->SetTexture(0, bound);
    // After this Release the binding alone holds the texture. Reset drops bindings itself, so it
    // can let this default-pool texture go and succeed.
    bound->Release();
    EXPECT_EQ(device_->Reset(&parameters_), D3D_OK);
    // The dummy start value makes the null check meaningful: GetTexture must write null for an
    // empty stage rather than leave the output alone.
    IDirect3DBaseTexture9* after = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    device_->GetTexture(0, &after);
    EXPECT_EQ(after, nullptr) << "Reset unbinds textures";
    back->Release();
    managed->Release();
}

// ---- Presenting

struct Captured {
    int frames = 0;
    int width = 0, height = 0;
    std::uint32_t centre = 0;
};

// The context pointer is the Captured object given to SetFrameHook. The pitch counts bytes, so the
// address is worked out in bytes: for a 64x64 frame the centre is 32 * pitch + 32 * 4. Only the
// centre pixel is copied out, so the struct needs nothing from the frame after the call.
void Capture(void* context, const std::uint32_t* pixels, int width, int height, int pitch) {
    auto* c = static_cast<Captured*>(context);
    ++c->frames;
    c->width = width;
    c->height = height;
    c->centre = *reinterpret_cast<const std::uint32_t*>(
        reinterpret_cast<const std::uint8_t*>(pixels) + (height / 2) * pitch + (width / 2) * 4);
}

TEST_F(DeviceTest, EveryPresentedFrameReachesTheFrameHook) {
    Captured captured;
    d3d9ext::SetFrameHook(&Capture, &captured);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1, 0);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The second frame has another colour, so the captured centre shows that the hook saw the
    // latest frame and not the first one again.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF996633, 1, 0);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    d3d9ext::LoseDevice(device_);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The hook holds a pointer to a local variable, so it must be removed before the test returns,
    // or a later Present would write through a dangling pointer.
    d3d9ext::SetFrameHook(nullptr, nullptr);
    EXPECT_EQ(captured.frames, 2) << "a lost device presents nothing";
    EXPECT_EQ(captured.width, 64);
    EXPECT_EQ(captured.height, 64);
    // The mask drops the top byte, since an X8R8G8B8 pixel has no meaningful alpha.
    EXPECT_EQ(captured.centre & 0xFFFFFF, 0x996633u);
    RECT r{0, 0, 4, 4};
    d3d9ext::RestoreDevice(device_);
    // The device must be usable again before the last check. Otherwise Present would report the
    // device state instead of judging the source rectangle.
    device_->Reset(&parameters_);
    EXPECT_EQ(device_->Present(&r, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL)
        << "source rectangles need the copy swap effect";
}

}  // namespace
