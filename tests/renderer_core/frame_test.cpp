// Frames: begin on each cooperative level, the recovery after a loss, clear and present.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/renderer_core/device_fixture.h"
#include "tests/support/expected_calls.h"
#include "tests/support/picture.h"

namespace renderer_core {
namespace {

using recording::Recording;
using recording::RecoveryStates;
using recording::StageSetUp;

using FrameTest = DeviceTest;

TEST_F(FrameTest, ClearCoversStencilOnlyWhenThereIsOne) {
    struct Case {
        const char* name;
        bool refuseStencil;
        DWORD flags;
    };
    const Case cases[] = {
        {"with stencil", false, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL},
        {"without stencil", true, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already been set up once. Each case replaces it, because a refusal has
        // to be in place before Init chooses the depth format, and a new recording numbers its
        // objects from 1.
        TearDown();
        SetUp();
        if (c.refuseStencil) rec->refusedDepthFormats = {D3DFMT_D24S8};
        ASSERT_EQ(Init(), 1);
        // Take hands over the calls so far and empties the record, so the comparison below sees
        // only what Clear does.
        rec->Take();
        r->Clear();
        EXPECT_EQ(rec->Take(),
                  Concat({{Call("Clear", 0, "null", c.flags, "0x0", 1.0f, 0)}, StageSetUp()}));
    }
}

TEST_F(FrameTest, BeginFrameOnEachCooperativeLevel) {
    ASSERT_EQ(Init(), 1);
    rec->Take();

    rec->cooperativeLevel = D3D_OK;
    EXPECT_TRUE(r->BeginFrame());
    EXPECT_EQ(rec->Take(), Calls({Call("TestCooperativeLevel"), Call("BeginScene")}));
    r->EndFrame();
    EXPECT_EQ(r->Present(), D3D_OK);
    EXPECT_EQ(rec->Take(), Calls({Call("EndScene"), Call("Present")}));

    // Lost: nothing but the question, on every call.
    rec->cooperativeLevel = D3DERR_DEVICELOST;
    // A refused frame has begun no scene, so there is no EndFrame to pair with it. Repeating it
    // shows that waiting for the device adds no calls.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(r->BeginFrame());
        EXPECT_EQ(rec->Take(), Calls({Call("TestCooperativeLevel")}));
    }
    // Drops the forced answer, and the device's own level counts again.
    rec->cooperativeLevel.reset();
}

// The recovery after DEVICENOTRESET, call by call, on a real device that was really lost.
TEST_F(FrameTest, RecoveryReleasesResetsAndRebuildsInOrder) {
    // The first BeginFrame finds the device lost and only asks. After the restore the second one
    // does the whole recovery but still returns false; drawing starts with the call after that.
    ASSERT_EQ(Init(), 1);
    rec->Take();
    d3d9ext::LoseDevice(rec->RealDevice());
    EXPECT_FALSE(r->BeginFrame());
    d3d9ext::RestoreDevice(rec->RealDevice());
    EXPECT_FALSE(r->BeginFrame());
    const Calls calls = rec->Take();

    Calls release;
    // Containers go first, the index buffer before the vertex buffer in each.
    for (int i = 1; i <= 4; ++i) {
        release.push_back("ib" + std::to_string(i) + ".Release()");
        release.push_back("vb" + std::to_string(i) + ".Release()");
    }
    // Each target gives up its texture, then its colour surface, then its depth surface. Surfaces
    // are numbered in pairs: the third target, i = 2, holds tex3, surf5 and surf6.
    for (int i = 0; i < 3; ++i) {
        release.push_back("tex" + std::to_string(i + 1) + ".Release()");
        release.push_back("surf" + std::to_string(2 * i + 1) + ".Release()");
        release.push_back("surf" + std::to_string(2 * i + 2) + ".Release()");
    }
    Calls rebuild;
    // Bytes per vertex and the matching format: 0x42 is a position and a colour, 12 + 4 = 16. With
    // 20000 vertices that makes a buffer of 320000 bytes.
    const struct {
        int bytes;
        const char* format;
    } layouts[] = {{16, "0x42"}, {24, "0x142"}, {16, "0x42"}, {40, "0x342"}};
    // Object numbers are not reused after a release, so the new buffers continue at 5.
    for (int i = 0; i < 4; ++i) {
        const std::string vb = "vb" + std::to_string(5 + i);
        const std::string ib = "ib" + std::to_string(5 + i);
        rebuild.push_back(Call("CreateVertexBuffer", 20000 * layouts[i].bytes, "0x208",
                               layouts[i].format, D3DPOOL_DEFAULT) +
                          " -> " + vb);
        rebuild.push_back(Call("CreateIndexBuffer", 80000, "0x0", D3DFMT_INDEX32, D3DPOOL_DEFAULT) +
                          " -> " + ib);
        rebuild.push_back(vb + "." + Call("Lock", 0, 0, "0xa000"));
        rebuild.push_back(vb + "." + Call("Unlock"));
        // The index buffer is locked here although Init does not lock it: the recovery has shadow
        // indices to copy back.
        rebuild.push_back(ib + "." + Call("Lock", 0, 0, "0x0"));
        rebuild.push_back(ib + "." + Call("Unlock"));
    }
    // The first target has half the base size of 256, the other two have the full size.
    const int sizes[] = {128, 256, 256};
    // Six surfaces existed before, so the numbers go on from 7: the second target, i = 1, gets
    // tex5 with surf9 for colour and surf10 for depth.
    for (int i = 0; i < 3; ++i) {
        const int s = sizes[i];
        const std::string tex = "tex" + std::to_string(4 + i);
        rebuild.push_back(Call("CreateTexture", s, s, 1, 1, D3DFMT_A8R8G8B8, 0) + " -> " + tex);
        rebuild.push_back(tex + "." + Call("GetSurfaceLevel", 0) + " -> surf" +
                          std::to_string(7 + 2 * i));
        rebuild.push_back(Call("CreateDepthStencilSurface", s, s, D3DFMT_D24S8, 0, 0, 1) +
                          " -> surf" + std::to_string(8 + 2 * i));
    }
    const Calls expectedUntilTargets = Concat({
        {Call("TestCooperativeLevel"), Call("TestCooperativeLevel")},
        release,
        {Call("Reset")},
        RecoveryStates(),
        rebuild,
    });
    // Has to stop the test when it fails, because the ranges below would otherwise read past the
    // end of the recorded calls.
    ASSERT_GE(calls.size(), expectedUntilTargets.size());
    EXPECT_EQ(Calls(calls.data(), calls.data() + expectedUntilTargets.size()),
              expectedUntilTargets);

    // Then every target is made current, given depth and cleared black, and the back buffer
    // comes back last.
    const Calls rest(calls.data() + expectedUntilTargets.size(), calls.data() + calls.size());
    Calls switches;
    for (int i = 0; i < 3; ++i) {
        switches.push_back(Call("SetRenderTarget", 0, "surf" + std::to_string(7 + 2 * i)));
        switches.push_back(Call("SetDepthStencilSurface", "surf" + std::to_string(8 + 2 * i)));
        switches.push_back(
            Call("SetViewport", D3DVIEWPORT9{0, 0, DWORD(sizes[i]), DWORD(sizes[i]), 0.0f, 1.0f}));
        switches.push_back(Call("SetRenderState", D3DRS_ZENABLE, 1));
        switches.push_back(Call("SetRenderState", D3DRS_ZWRITEENABLE, 1));
        switches.push_back(Call("Clear", 0, "null", 7, "0x0", 1.0f, 0));
    }
    // Keeps the calls that switch targets and drops other state changes. 7 is D3DRS_ZENABLE and 14
    // is D3DRS_ZWRITEENABLE; the comma after the number keeps longer state numbers such as 70 from
    // matching.
    const Calls observed =
        Recording::Only(rest, {"SetRenderTarget", "SetDepthStencilSurface", "SetViewport", "Clear",
                               "SetRenderState(7,", "SetRenderState(14,"});
    // Six calls for each of three targets make 18, and three more bring back the back buffer. Only
    // the first of those is checked by name, and its surface number is left open.
    ASSERT_EQ(observed.size(), switches.size() + 3);
    EXPECT_EQ(Calls(observed.data(), observed.data() + switches.size()), switches);
    EXPECT_EQ(observed[switches.size()].rfind("SetRenderTarget(0, surf", 0), 0u);
    EXPECT_EQ(r->renderTargetId, kBackBufferTarget);
    // A reference kept to the back buffer or its depth surface would make the next Reset fail, so
    // both must have been given up.
    EXPECT_EQ(r->savedBackBuffer, nullptr);
    EXPECT_EQ(r->savedDepthStencil, nullptr);

    // The frame after the reset is drawn.
    EXPECT_TRUE(r->BeginFrame());
    r->EndFrame();
}

// Reset refuses while a default-pool resource lives, so a reset that succeeds shows the recovery
// gave back every one; the containers come back with the bytes of their shadow copies.
TEST_F(FrameTest, RealLossAndResetKeepTheShadowBytes) {
    ASSERT_EQ(Init(), 1);
    // The last container has the 40-byte layout, which includes a colour for SetColour to write.
    VertexBufferContainer& container = r->vertexContainers[3];
    container.LockVertices();
    ASSERT_NE(container.lockedVertices, nullptr);
    // Steps of 97 spread the writes over the buffer, and the remainders by 7, 5 and 3 vary the
    // three channels independently.
    for (int v = 0; v < container.vertexCount; v += 97) {
        container.SetColour(v, static_cast<float>(v % 7) / 7.0f, static_cast<float>(v % 5) / 5.0f,
                            static_cast<float>(v % 3) / 3.0f);
    }
    container.UnlockVertices();
    const std::size_t indexBytes = std::size_t(container.indexCount) * 4;
    // Written to the shadow copy alone, not to the device's buffer. A match at the end can
    // therefore only come from the recovery copying the shadow back.
    for (std::size_t i = 0; i < indexBytes; ++i) container.shadowIndices[i] = std::uint8_t(i * 31);

    // The second round loses the objects that the first recovery made, so those must be released
    // and rebuilt just as well.
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        rec->Take();
        d3d9ext::LoseDevice(rec->RealDevice());
        EXPECT_FALSE(r->BeginFrame());
        EXPECT_FALSE(r->BeginFrame());
        d3d9ext::RestoreDevice(rec->RealDevice());
        EXPECT_FALSE(r->BeginFrame());
        // Three calls of BeginFrame, two while lost and one after the restore, lead to a single
        // Reset.
        const Calls resets = Recording::Only(rec->Take(), {"Reset"});
        EXPECT_EQ(resets, Calls({Call("Reset")}));
        EXPECT_TRUE(r->BeginFrame());
        r->EndFrame();
        r->Present();
    }

    for (VertexBufferContainer& c : r->vertexContainers) {
        ASSERT_NE(c.vertexBuffer, nullptr);
        ASSERT_NE(c.indexBuffer, nullptr);
    }
    // Read the rebuilt buffers through the real device, past the recording.
    auto* vertices = Real(container.vertexBuffer);
    // Real gives null if the object is not of the expected type, which the checks below catch
    // before the locks.
    auto* indices = Real(container.indexBuffer);
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    void* data = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(data, container.shadowVertices,
                          std::size_t(container.vertexCount) * std::size_t(container.vertexSize)),
              0);
    vertices->Unlock();
    ASSERT_EQ(indices->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(data, container.shadowIndices, indexBytes), 0);
    indices->Unlock();
}

// A new container's buffer holds its shadow's bytes, every colour white, whether its lock refills
// it from the shadow (a dynamic buffer) or it is whitened where it lies (a static one).
TEST_F(FrameTest, NewContainersHoldTheirShadowsWhiteVertices) {
    ASSERT_EQ(Init(), 1);
    ASSERT_TRUE(shadowMode);
    constexpr int kColourOffset = 12;  // kind 3, 24-byte vertices
    for (const std::uint32_t flags : {0x87u, 0x87u | 0x200000u}) {
        SCOPED_TRACE(flags);
        VertexBufferContainer container;
        container.flags = flags;
        container.device = r->d3dDevice;
        container.Create(300, 6, 0);
        auto* vertices = Real(container.vertexBuffer);
        ASSERT_NE(vertices, nullptr);
        ASSERT_NE(container.shadowVertices, nullptr);
        const std::size_t bytes =
            std::size_t(container.vertexCount) * std::size_t(container.vertexSize);
        void* data = nullptr;
        ASSERT_EQ(vertices->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(std::memcmp(data, container.shadowVertices, bytes), 0);
        for (int v = 0; v < container.vertexCount; ++v) {
            std::uint32_t colour = 0;
            std::memcpy(
                &colour,
                static_cast<const std::uint8_t*>(data) + v * container.vertexSize + kColourOffset,
                sizeof colour);
            ASSERT_EQ(colour, 0xFFFFFFFFu) << v;
        }
        vertices->Unlock();
        container.ReleaseBuffers();
    }
}

TEST_F(FrameTest, RefusedResetIsRetriedWithoutTouchingReleasedObjects) {
    ASSERT_EQ(Init(), 1);
    d3d9ext::LoseDevice(rec->RealDevice());
    d3d9ext::RestoreDevice(rec->RealDevice());
    // The real device is ready again, but the first Reset is made to fail. Later ones go through.
    rec->Fail("Reset", 1, D3DERR_DEVICELOST);
    rec->Take();
    EXPECT_FALSE(r->BeginFrame());
    const Calls first = rec->Take();
    // Reset is the last call, so a refusal stops the recovery before anything is created or any
    // state is set.
    EXPECT_EQ(first.back(), Call("Reset") + " -> failed");
    EXPECT_TRUE(Recording::Only(first, {"Create", "Set"}).empty());
    // The pointers must be cleared along with the release, or the retry would release the same
    // surfaces again.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r->renderTargetDepth[i], nullptr);

    // The next frame touches none of the objects released before the refused Reset.
    std::vector<std::string> released;
    // Turns "vb1.Release()" into the filter "vb1.". The dot stays, so that vb1 does not also match
    // a name such as vb10.
    for (const std::string& line : first) {
        const auto dot = line.find(".Release()");
        if (dot != std::string::npos) released.push_back(line.substr(0, dot) + ".");
    }
    // With an empty filter the check for touched objects would prove nothing.
    EXPECT_FALSE(released.empty());
    // This frame repeats the Reset and rebuilds, so it returns false as well; the next one draws.
    EXPECT_FALSE(r->BeginFrame());
    const Calls second = rec->Take();
    EXPECT_TRUE(Recording::Only(second, released).empty());
    EXPECT_EQ(Recording::Only(second, {"Reset"}), Calls({Call("Reset")}));
    EXPECT_TRUE(r->BeginFrame());
    r->EndFrame();
}

// The frame of an empty show: begun, cleared, ended and presented, the back buffer is black.
TEST_F(FrameTest, AClearedFrameIsBlack) {
    ASSERT_EQ(Init(), 1);
    IDirect3DDevice9* real = rec->RealDevice();
    // Paints the back buffer through the real device first. Without it, a buffer that happened to
    // be black would pass even if the renderer's Clear did nothing.
    ASSERT_EQ(real->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF3366CCu, 1.0f, 0), D3D_OK);

    ASSERT_TRUE(r->BeginFrame());
    r->Clear();
    r->EndFrame();
    EXPECT_EQ(r->Present(), D3D_OK);

    const testsupport::Picture back = testsupport::ReadBackBuffer(real);
    ASSERT_EQ(back.width, kWidth);
    ASSERT_EQ(back.height, kHeight);
    // Counts the pixels that are not black, so a failure shows how much of the picture is wrong
    // instead of reporting each pixel.
    int coloured = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) coloured += !back.Black(x, y);
    }
    EXPECT_EQ(coloured, 0);
}

// Init has not run, so there is no device. Each call has to notice that by itself: Clear has no
// result to report it with and simply does nothing.
TEST_F(FrameTest, PresentWithoutDeviceFailsQuietly) {
    EXPECT_FALSE(r->BeginFrame());
    EXPECT_EQ(r->Present(), D3DERR_INVALIDCALL);
    r->Clear();
    EXPECT_TRUE(rec->Take().empty());
}

}  // namespace
}  // namespace renderer_core
