// Device creation: the calls made on ordinary and on reduced capabilities, and the offscreen
// targets' failure path.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/renderer_core/device_fixture.h"
#include "tests/support/expected_calls.h"

namespace renderer_core {
namespace {

using recording::ClosingStates;
using recording::Recording;

// Creation of the four containers, 20000 vertices and 20000 indices each, numbered from `first`.
Calls ContainerCreation(bool shadow, int first) {
    // Bytes per vertex and the format that gives them. The third layout repeats the first, and the
    // largest buffer is 20000 * 40 = 800000 bytes.
    const struct {
        int bytesPerVertex;
        const char* format;
    } layouts[] = {{16, "0x42"}, {24, "0x142"}, {16, "0x42"}, {40, "0x342"}};
    // Default-pool buffers are lost with the device and need the shadow copy to be refilled.
    // Managed ones are restored by Direct3D itself and need no copy.
    const D3DPOOL pool = shadow ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    Calls calls;
    for (int i = 0; i < 4; ++i) {
        const std::string vb = "vb" + std::to_string(first + i);
        const std::string ib = "ib" + std::to_string(first + i);
        // 0x208 is dynamic and write-only, 0x8 write-only alone; Direct3D does not allow dynamic
        // usage in the managed pool.
        calls.push_back(Call("CreateVertexBuffer", 20000 * layouts[i].bytesPerVertex,
                             shadow ? "0x208" : "0x8", layouts[i].format, pool) +
                        " -> " + vb);
        calls.push_back(Call("CreateIndexBuffer", 80000, "0x0", D3DFMT_INDEX32, pool) + " -> " +
                        ib);
        // 0xa000 includes the discard flag, which is valid only for dynamic buffers, so the
        // managed ones are locked with 0. Only the vertices are locked at creation, for their
        // initial contents.
        calls.push_back(vb + "." + Call("Lock", 0, 0, shadow ? "0xa000" : "0x0"));
        calls.push_back(vb + "." + Call("Unlock"));
    }
    return calls;
}

using InitTest = DeviceTest;

TEST_F(InitTest, OrdinaryHardwareTakesTheOrdinaryPath) {
    ASSERT_EQ(Init(), 1);

    const D3DFORMAT x8 = D3DFMT_X8R8G8B8;
    const D3DFORMAT a8 = D3DFMT_A8R8G8B8;
    // The texture format is asked for once and then used for all the targets.
    Calls targets = {Call("CheckDeviceFormat", 0, D3DDEVTYPE_HAL, x8, D3DUSAGE_RENDERTARGET,
                          D3DRTYPE_TEXTURE, a8)};
    const int sizes[] = {128, 256, 256};
    // Each target takes one texture and two surfaces, so the second, i = 1, is tex2 with surf3 for
    // colour and surf4 for depth.
    for (int i = 0; i < 3; ++i) {
        const std::string tex = "tex" + std::to_string(i + 1);
        const std::string colour = "surf" + std::to_string(2 * i + 1);
        const std::string depth = "surf" + std::to_string(2 * i + 2);
        const int s = sizes[i];
        targets.push_back(
            Call("CreateTexture", s, s, 1, D3DUSAGE_RENDERTARGET, a8, D3DPOOL_DEFAULT) + " -> " +
            tex);
        targets.push_back(tex + "." + Call("GetSurfaceLevel", 0) + " -> " + colour);
        // The depth format is checked again for each target, this time against the target's format
        // a8 and not the back buffer's x8.
        targets.push_back(Call("CheckDepthStencilMatch", 0, D3DDEVTYPE_HAL, x8, a8, D3DFMT_D24S8));
        targets.push_back(
            Call("CreateDepthStencilSurface", s, s, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE) +
            " -> " + depth);
    }
    // The whole sequence is compared, so an extra, missing or moved call fails the test. 0x82 asks
    // for mixed vertex processing and keeps the caller's floating-point precision. The containers
    // come before the targets, and the closing states are set last.
    const Calls expected = Concat({
        {
            Call("Direct3DCreate9", 32),
            Call("GetAdapterCount"),
            Call("GetAdapterDisplayMode", 0),
            Call("CheckDepthStencilMatch", 0, D3DDEVTYPE_HAL, x8, x8, D3DFMT_D24S8),
            Call("GetDeviceCaps", 0, D3DDEVTYPE_HAL),
            Call("CreateDevice", 0, D3DDEVTYPE_HAL, "hwnd", "0x82") + " -> dev1",
        },
        ContainerCreation(true, 1),
        targets,
        ClosingStates(),
    });
    EXPECT_EQ(rec->Take(), expected);

    EXPECT_EQ(r->adapterIndex, 0);
    EXPECT_EQ(r->adapterFormat, x8);
    EXPECT_EQ(r->renderTargetFormat, a8);
    EXPECT_EQ(r->renderTargetDepthFormat, D3DFMT_D24S8);
    EXPECT_EQ(r->stencilAvailable, 1);
    EXPECT_EQ(r->renderTargetsEnabled, 1);
    // Making the targets must not leave one of them current: drawing after Init goes to the back
    // buffer.
    EXPECT_EQ(r->renderTargetId, kBackBufferTarget);
    EXPECT_EQ(r->stateToggle, 1);
    EXPECT_EQ(r->viewWidth, kWidth);
    EXPECT_EQ(r->viewHeight, kHeight);
    // Mixed vertex processing turns shadow mode on, which is why ContainerCreation is asked for
    // the default-pool form above.
    EXPECT_TRUE(shadowMode);
    EXPECT_EQ(firstDevice, r->d3dDevice);
    EXPECT_EQ(r->GetSettingValue(kSettingHardwareVertex), 1);
    EXPECT_EQ(r->GetSettingValue(kSettingTwoSidedStencil), 1);
    EXPECT_EQ(r->GetSettingValue(kSettingLodBias), 1);
    EXPECT_EQ(r->GetSettingValue(kSettingPixelShaders2), 1);
    // Taken from the capabilities, so the expected value depends on the machine that runs the
    // test.
    EXPECT_EQ(r->GetSettingValue(kSettingLargestTexture),
              static_cast<int>(r->deviceCaps.MaxTextureWidth));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const D3DVIEWPORT9& v = r->renderTargetViewports[i];
        // Put into vectors so that the four values are compared at once and a failure prints them
        // all.
        EXPECT_EQ(std::vector<DWORD>({v.X, v.Y, v.Width, v.Height}),
                  std::vector<DWORD>({0, 0, DWORD(sizes[i]), DWORD(sizes[i])}));
        EXPECT_EQ(v.MinZ, 0.0f);
        EXPECT_EQ(v.MaxZ, 1.0f);
    }

    // One set is recorded for each attempt to create a device, and here the first attempt
    // succeeds.
    ASSERT_EQ(rec->presentParameters.size(), 1u);
    const D3DPRESENT_PARAMETERS& p = rec->presentParameters[0];
    EXPECT_EQ(p.BackBufferWidth, UINT(kWidth));
    EXPECT_EQ(p.BackBufferHeight, UINT(kHeight));
    EXPECT_EQ(p.BackBufferFormat, x8);
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_FLIP);
    EXPECT_EQ(p.hDeviceWindow, window);
    EXPECT_EQ(p.Windowed, TRUE);
    EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(p.Flags, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    // Direct3D requires a refresh rate of 0 for a windowed device.
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
}

// Each row changes one thing about the machine or the request and names what must follow.
TEST_F(InitTest, ReducedCapabilitiesChangeTheChoices) {
    struct Case {
        const char* name;
        // Run between SetUp and Init, since the capabilities and wishes are read while the device
        // is being created.
        std::function<void(Recording&, Renderer&)> arrange;
        Calls createDevice;
        bool shadow;
        int vertexProcessingSetting;  // "T"
        std::uint8_t stencil;
        D3DFORMAT depth;
        BOOL autoDepth;
    };
    // 0x82 is mixed and 0x22 software vertex processing, both with the caller's floating-point
    // precision kept.
    const std::string hal = Call("CreateDevice", 0, D3DDEVTYPE_HAL, "hwnd", "0x82");
    const std::string soft = Call("CreateDevice", 0, D3DDEVTYPE_HAL, "hwnd", "0x22");
    // When stencil is refused or not asked for, the depth format falls to D32 and the stencil flag
    // reads 0. Software processing turns off shadow mode and the hardware setting but leaves depth
    // and stencil alone. In the last row the second attempt uses the reference device with plain
    // software processing, 0x20, yet shadow mode and the setting keep the values of the first
    // attempt. The refused attempt takes no number, so the device is still dev1.
    const Case cases[] = {
        {"no D24S8",
         [](Recording& machine, Renderer&) { machine.refusedDepthFormats = {D3DFMT_D24S8}; },
         {hal + " -> dev1"},
         true,
         1,
         0,
         D3DFMT_D32,
         TRUE},
        {"only D16",
         [](Recording& machine, Renderer&) {
             // D32 was picked above while D24X8 was still allowed, so it is preferred. D16 is
             // reached only with the other three refused.
             machine.refusedDepthFormats = {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24X8};
         },
         {hal + " -> dev1"},
         true,
         1,
         0,
         D3DFMT_D16,
         TRUE},
        {"no depth format",
         [](Recording& machine, Renderer&) {
             // With nothing left, the device is created without a depth buffer: the format is
             // unknown, the automatic one is switched off, and Init still returns 1.
             machine.refusedDepthFormats = {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
         },
         {hal + " -> dev1"},
         true,
         1,
         0,
         D3DFMT_UNKNOWN,
         FALSE},
        {"stencil not asked for",
         [](Recording&, Renderer& target) { target.stencilAvailable = 0; },
         {hal + " -> dev1"},
         true,
         1,
         0,
         D3DFMT_D32,
         TRUE},
        {"vertex shader 1.1",
         [](Recording& machine, Renderer&) {
             // Vertex shaders 1.1 are not enough for mixed processing, so the outcome is the same
             // as with no vertex shader at all.
             machine.editCaps = [](D3DCAPS9& caps) {
                 caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
             };
         },
         {soft + " -> dev1"},
         false,
         0,
         1,
         D3DFMT_D24S8,
         TRUE},
        {"no vertex shader",
         [](Recording& machine, Renderer&) {
             machine.editCaps = [](D3DCAPS9& caps) { caps.VertexShaderVersion = 0; };
         },
         {soft + " -> dev1"},
         false,
         0,
         1,
         D3DFMT_D24S8,
         TRUE},
        {"R = 0",
         [](Recording&, Renderer& target) { *target.GetSetting(kSettingMixedVertexWanted) = 0; },
         {soft + " -> dev1"},
         false,
         0,
         1,
         D3DFMT_D24S8,
         TRUE},
        {"HAL refused",
         [](Recording& machine, Renderer&) { machine.refusedDeviceTypes = {D3DDEVTYPE_HAL}; },
         {hal + " -> failed", Call("CreateDevice", 0, D3DDEVTYPE_REF, "hwnd", "0x20") + " -> dev1"},
         true,
         1,
         1,
         D3DFMT_D24S8,
         TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row with a new renderer and recording, so one row's refusals do not reach
        // the next and the numbering begins at 1 again.
        TearDown();
        SetUp();
        c.arrange(*rec, *r);
        ASSERT_EQ(Init(), 1);
        const Calls calls = rec->Take();
        EXPECT_EQ(Recording::Only(calls, {"CreateDevice"}), c.createDevice);
        EXPECT_EQ(shadowMode, c.shadow);
        EXPECT_EQ(r->GetSettingValue(kSettingHardwareVertex), c.vertexProcessingSetting);
        EXPECT_EQ(r->stencilAvailable, c.stencil);
        // The last set belongs to the attempt that succeeded; the row with HAL refused records
        // two.
        const D3DPRESENT_PARAMETERS& p = rec->presentParameters.back();
        EXPECT_EQ(p.AutoDepthStencilFormat, c.depth);
        EXPECT_EQ(p.EnableAutoDepthStencil, c.autoDepth);
        // The containers follow the vertex-processing choice.
        const Calls buffers = Recording::Only(calls, {"CreateVertexBuffer", "CreateIndexBuffer"});
        // The same list as for ordinary creation, cut down to the creating calls. Usage and pool
        // in it depend on the row's shadow mode.
        const Calls creation = Recording::Only(ContainerCreation(c.shadow, 1),
                                               {"CreateVertexBuffer", "CreateIndexBuffer"});
        EXPECT_EQ(buffers, creation);
        EXPECT_NE(r->d3dDevice, nullptr);
    }
}

TEST_F(InitTest, CapabilitiesArePublishedAsSettings) {
    // Applied to the capabilities before the renderer sees them: a texture limit of 200, pixel
    // shaders below 2.0, and neither two-sided stencil nor a mipmap bias.
    rec->editCaps = [](D3DCAPS9& caps) {
        caps.MaxTextureWidth = 200;
        caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
        caps.StencilCaps &= ~D3DSTENCILCAPS_TWOSIDED;
        caps.RasterCaps &= ~D3DPRASTERCAPS_MIPMAPLODBIAS;
    };
    *r->GetSetting(kSettingTwoSidedStencil) = 7;
    *r->GetSetting(kSettingLodBias) = 7;
    // Both settings were given 7 beforehand, so a setting that Init leaves alone can be told from
    // one it writes as 0.
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(r->GetSettingValue(kSettingLargestTexture), 200);
    EXPECT_EQ(r->GetSettingValue(kSettingPixelShaders2), 0);
    EXPECT_EQ(r->GetSettingValue(kSettingTwoSidedStencil), 7);  // only ever set, never cleared
    EXPECT_EQ(r->GetSettingValue(kSettingLodBias), 0);
    // Every target is limited to "D" on its own.
    EXPECT_EQ(std::vector<int>(r->renderTargetSizes, r->renderTargetSizes + 10),
              std::vector<int>({128, 200, 200, 200, 200, 200, 200, 200, 200, 200}));
    // The first target keeps 128 because that is below the limit, while 256 becomes 200. Ten sizes
    // are worked out, but only the three targets asked for get a texture.
    const Calls textures = Recording::Only(rec->Take(), {"CreateTexture"});
    EXPECT_EQ(textures,
              Calls({Call("CreateTexture", 128, 128, 1, 1, D3DFMT_A8R8G8B8, 0) + " -> tex1",
                     Call("CreateTexture", 200, 200, 1, 1, D3DFMT_A8R8G8B8, 0) + " -> tex2",
                     Call("CreateTexture", 200, 200, 1, 1, D3DFMT_A8R8G8B8, 0) + " -> tex3"}));
}

TEST_F(InitTest, AdapterChoiceFollowsTheColourDepthAsked) {
    struct Case {
        const char* name;
        UINT adapters;
        // Passed as the third argument of Init: 1 asks for 16-bit colour and 3 for 32-bit.
        int mode;
        int chosen;
    };
    // Adapter 1 shows only 16-bit colour (X1R5G5B5), adapter 2 only 32-bit.
    const auto supports = [](UINT adapter, D3DFORMAT format) {
        // Adapter 0 supports neither format, so it can only be chosen as the fallback, not because
        // it passed.
        return (adapter == 1 && format == D3DFMT_X1R5G5B5) ||
               (adapter == 2 && format == D3DFMT_X8R8G8B8);
    };
    // With one adapter there is no choice to make. The last row asks for 32-bit colour with only
    // adapters 0 and 1 present; neither has it, so the choice falls back to 0.
    const Case cases[] = {
        {"one adapter", 1, 1, 0},
        {"16-bit", 3, 1, 1},
        {"32-bit", 3, 3, 2},
        {"none passes", 2, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        rec->adapterCount = c.adapters;
        rec->adapterSupports = supports;
        ASSERT_EQ(r->Init(kWidth, kHeight, c.mode), 1);
        EXPECT_EQ(r->adapterIndex, c.chosen);
        const Calls calls = rec->Take();
        // The display mode and the back buffer's depth check stay on adapter 0.
        EXPECT_EQ(Recording::Only(calls, {"GetAdapterDisplayMode"}),
                  Calls({Call("GetAdapterDisplayMode", 0)}));
        // The capabilities come from the chosen adapter, unlike the display mode, because the
        // device is created there.
        EXPECT_EQ(Recording::Only(calls, {"GetDeviceCaps"}),
                  Calls({Call("GetDeviceCaps", c.chosen, D3DDEVTYPE_HAL)}));
        // A lone adapter is taken without asking whether it supports the format, although this one
        // would have said no.
        if (c.adapters <= 1) {
            EXPECT_TRUE(Recording::Only(calls, {"CheckDeviceType"}).empty());
        }
    }
}

TEST_F(InitTest, FailuresAreReportedByTheResult) {
    // The two failures give different results: E_FAIL when the display mode cannot be read, 0 when
    // no device can be created. E_FAIL is not zero, so callers have to compare with 1 and not test
    // for a nonzero result.
    rec->Fail("GetAdapterDisplayMode", 1, D3DERR_INVALIDCALL);
    EXPECT_EQ(Init(), E_FAIL);
    EXPECT_EQ(r->d3dDevice, nullptr);

    // The first failure was set on the old recording and goes with it; the second needs a display
    // mode that can be read.
    TearDown();
    SetUp();
    rec->refusedDeviceTypes = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
    EXPECT_EQ(Init(), 0);
    EXPECT_EQ(r->d3dDevice, nullptr);
    // A failed Init leaves a renderer that can still be called: it has no device and refuses the
    // frame.
    EXPECT_FALSE(r->BeginFrame());
}

TEST_F(InitTest, RenderTargetFailureReleasesEverythingMadeForThem) {
    // The second target's depth surface cannot be made.
    rec->Fail("CreateDepthStencilSurface", 2, E_OUTOFMEMORY);
    // Offscreen targets are optional, so their failure does not fail Init.
    ASSERT_EQ(Init(), 1);
    const Calls calls =
        Recording::Only(rec->Take(), {"CreateTexture", "tex", "CreateDepthStencilSurface", "surf"});
    // The failure does not end the loop: the third target still gets its texture and colour
    // surface. The failed surface takes no number, so that colour surface is surf4. The release
    // then goes target by target and skips the depth surfaces that were not made, which leaves
    // seven releases for seven objects.
    const Calls expected = {
        Call("CreateTexture", 128, 128, 1, 1, D3DFMT_A8R8G8B8, 0) + " -> tex1",
        "tex1." + Call("GetSurfaceLevel", 0) + " -> surf1",
        Call("CreateDepthStencilSurface", 128, 128, D3DFMT_D24S8, 0, 0, 1) + " -> surf2",
        Call("CreateTexture", 256, 256, 1, 1, D3DFMT_A8R8G8B8, 0) + " -> tex2",
        "tex2." + Call("GetSurfaceLevel", 0) + " -> surf3",
        Call("CreateDepthStencilSurface", 256, 256, D3DFMT_D24S8, 0, 0, 1) + " -> failed",
        // Once off, no further depth surface is made.
        Call("CreateTexture", 256, 256, 1, 1, D3DFMT_A8R8G8B8, 0) + " -> tex3",
        "tex3." + Call("GetSurfaceLevel", 0) + " -> surf4",
        "tex1.Release()",
        "surf1.Release()",
        "surf2.Release()",
        "tex2.Release()",
        "surf3.Release()",
        "tex3.Release()",
        "surf4.Release()",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(r->renderTargetsEnabled, 0);
    // Covers every slot and not only the three in use, so no pointer to a released object stays
    // behind for a later release.
    for (int i = 0; i < kRenderTargetSlots; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r->renderTargetTextures[i], nullptr);
        EXPECT_EQ(r->renderTargetColour[i], nullptr);
        EXPECT_EQ(r->renderTargetDepth[i], nullptr);
    }
    // Nothing of the default pool is left but the containers', which the recovery handles:
    // a loss is recovered from.
    d3d9ext::LoseDevice(rec->RealDevice());
    d3d9ext::RestoreDevice(rec->RealDevice());
    // The first call resets the device and returns false. A target surface still alive would make
    // Reset fail, and the second call would then be refused too.
    EXPECT_FALSE(r->BeginFrame());
    EXPECT_TRUE(r->BeginFrame());
    r->EndFrame();
}

TEST_F(InitTest, NoRenderTargetFormatSwitchesTargetsOff) {
    // These are the three candidates for the target texture, hence the three questions below. The
    // refusal concerns only that use; the display format is still X8R8G8B8, so the device itself
    // is created.
    rec->refusedFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8};
    ASSERT_EQ(Init(), 1);
    const Calls calls = rec->Take();
    EXPECT_EQ(Recording::Only(calls, {"CheckDeviceFormat"}).size(), 3u);
    EXPECT_TRUE(Recording::Only(calls, {"CreateTexture", "CreateDepthStencilSurface"}).empty());
    EXPECT_EQ(r->renderTargetsEnabled, 0);
    // The closing states do not depend on the targets and are set in full without them.
    EXPECT_EQ(Recording::Only(calls, {"SetRenderState", "SetSamplerState"}), ClosingStates());
}

TEST_F(InitTest, InitEmptiesTheTextureTable) {
    // The table can be filled before there is a device. Such records do not belong to the one Init
    // creates, so Init drops them.
    r->textureList->CreateItem(4);
    r->textureList->CreateItem(1024);
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(r->textureList->count, 0);
    EXPECT_EQ(r->textureList->GetItem(4), nullptr);
    // Records made from now on belong to the new device.
    TextureObject* record = r->textureList->CreateItem(4);
    // Stops here on null, because the next line reads through the record. The id 4 is free again,
    // since Init removed its earlier record.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->device, r->d3dDevice);
}

}  // namespace
}  // namespace renderer_core
