// Frames of the show drawn through the device, against the memory floor of writing a frame's
// bytes once with the same worker threads. Heaviest frame: a full-screen textured quad and a
// 500 x 500 alpha-blended trilinear quad; opening frame: one blended quad over the clear.
// Names carry no time suffix so tables can find them; read the real (wall) time column.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/d3d9.h"
#include "platform/d3d9/raster/raster.h"

namespace {

// The field order and sizes follow the vertex format that Quad sets: four floats of position with
// rhw, a packed colour, then one pair of texture coordinates. That is 16 + 4 + 8 = 28 bytes, also
// the stride given to the draw call, so a change here needs the same change in SetFVF.
struct QuadVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};

class Scene {
  public:
    Scene(UINT width, UINT height) : width_(width), height_(height) {
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = width;
        p.BackBufferHeight = height;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p,
                           &device_);
        picture_ = MakeTexture(1024, 768);
        // Shrunk from 1024 to 500 pixels this is about 2.05 texels a pixel, just past mip level 1,
        // so trilinear filtering has two levels to mix.
        sprite_ = MakeTexture(1024, 1024);
    }
    ~Scene() {
        // A bound texture is referenced by the device too. It is unbound first, then the textures
        // go before the device and the device before the Direct3D object that made it.
        device_->SetTexture(0, nullptr);
        picture_->Release();
        sprite_->Release();
        device_->Release();
        d3d_->Release();
    }

    // What the renderer does each frame: clear, stage set-up, opaque preset without depth.
    void Begin() {
        device_->BeginScene();
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f,
                       0);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // Depth test and depth writes are off, so the quads cover each other purely in the order
        // they are drawn, even though all share z = 0.01.
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        for (DWORD f : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER})
            device_->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(f), D3DTEXF_LINEAR);
        device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }
    // Draws one textured rectangle given in pixels from the top left corner. The vertices are
    // already in screen space, so no matrix takes part. The blend factors are set on every call
    // but matter only when `blend` is true.
    void Quad(IDirect3DTexture9* texture, float x, float y, float w, float h, bool blend) {
        device_->SetTexture(0, texture);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // The same value at all four corners makes the perspective correction cancel out, so the
        // texture is stretched evenly over the rectangle.
        const float rhw = 2.0f / 5000.1f;
        QuadVertex q[4] = {{x, y, 0.01f, rhw, 0xFFFFFFFF, 0, 0},
                           {x + w, y, 0.01f, rhw, 0xFFFFFFFF, 1, 0},
                           {x + w, y + h, 0.01f, rhw, 0xFFFFFFFF, 1, 1},
                           {x, y + h, 0.01f, rhw, 0xFFFFFFFF, 0, 1}};
        device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        // The 2 counts triangles, not vertices: the fan gives corners 0, 1, 2 and 0, 2, 3. The
        // vertices are read from this local array, so no vertex buffer is needed.
        device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(QuadVertex));
    }
    // No Present follows, so a measured frame covers BeginScene to EndScene without the cost of
    // showing it.
    void End() { device_->EndScene(); }

    // The opaque picture must come first, as the sprite blends with what is already in the target.
    // At 1920 x 1080 the sprite spans 710 to 1210 across and 290 to 790 down.
    void Heaviest() {
        Begin();
        Quad(picture_, 0, 0, static_cast<float>(width_), static_cast<float>(height_), false);
        Quad(sprite_, static_cast<float>(width_) / 2 - 250, static_cast<float>(height_) / 2 - 250,
             500, 500, true);
        End();
    }
    // At 512 pixels the 1024-texel sprite is shrunk by exactly two, which lands on mip level 1.
    void Opening() {
        Begin();
        Quad(sprite_, static_cast<float>(width_) / 2 - 256, static_cast<float>(height_) / 2 - 256,
             512, 512, true);
        End();
    }

  private:
    // Asking for 0 levels gives the full chain, 11 levels for a side of 1024. Each level gets the
    // pattern written afresh from its own coordinates rather than averaged from the level above.
    // The caller owns the returned reference.
    IDirect3DTexture9* MakeTexture(UINT w, UINT h) {
        IDirect3DTexture9* t = nullptr;
        device_->CreateTexture(w, h, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
        for (UINT level = 0; level < t->GetLevelCount(); ++level) {
            D3DSURFACE_DESC d{};
            t->GetLevelDesc(level, &d);
            D3DLOCKED_RECT lr{};
            t->LockRect(level, &lr, nullptr, 0);
            for (UINT y = 0; y < d.Height; ++y) {
                // Pitch is in bytes and may be larger than the row's texels, so the row is found
                // by byte address before the cast to 32-bit texels.
                auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.pBits) +
                                                             y * static_cast<UINT>(lr.Pitch));
                // Packed as alpha, red, green, blue from the top byte down: x = 3, y = 5 gives
                // 0x06030508. The alpha varies from texel to texel, so a blended quad meets many
                // different weights.
                for (UINT x = 0; x < d.Width; ++x)
                    row[x] = ((x ^ y) & 0xFF) << 24 | (x & 0xFF) << 16 | (y & 0xFF) << 8 |
                             ((x + y) & 0xFF);
            }
            t->UnlockRect(level);
        }
        return t;
    }

    UINT width_, height_;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DTexture9* picture_ = nullptr;
    IDirect3DTexture9* sprite_ = nullptr;
};

template <void (Scene::*Frame)()>
void Run(benchmark::State& state, d3d9sw::RasterPath path) {
    // Set before the scene creates its device, and put back to Fast after the loop so that a
    // Reference run does not carry over into the benchmarks after it. Device and textures are made
    // outside the timed loop.
    d3d9sw::SetDefaultRasterPath(path);
    Scene scene(static_cast<UINT>(state.range(0)), static_cast<UINT>(state.range(1)));
    for (auto _ : state) (scene.*Frame)();
    d3d9sw::SetDefaultRasterPath(d3d9sw::RasterPath::Fast);
}

// The floor: the frame's bytes written once by the rasterizer's fill on the worker threads,
// each time into the next frame-sized part of a buffer larger than the last-level cache, so
// that every write goes to memory as a frame's does when the show's working set moves on.
void WriteFrameBytes(benchmark::State& state) {
    const auto width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::size_t frame = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    long cache = sysconf(_SC_LEVEL3_CACHE_SIZE);
    // sysconf gives 0 or -1 where the size is not known; 64 MiB then stands in.
    if (cache <= 0) cache = 64L << 20;
    // Room for at least one and a quarter caches, rounded up to whole frames. With 64 MiB and 1920
    // x 1080 that is 83,886,080 / 8,294,400 = 10, plus 1, so 11 frames; at 3840 x 2160 it is 3.
    const std::size_t frames =
        std::max<std::size_t>(2, (static_cast<std::size_t>(cache) * 5 / 4) / (frame * 4) + 1);
    std::vector<std::uint32_t> memory(frames * frame, 1u);  // touched, so no page faults later
    std::size_t next = 0;
    for (auto _ : state) {
        d3d9sw::ColourBuffer target{memory.data() + next * frame, width, height, width, false};
        d3d9sw::FillColour(target, 0, 0, width, height, 0x20202020u);
        // Makes the compiler treat the written pixels as observed, so that it cannot drop the
        // fill.
        benchmark::ClobberMemory();
        next = (next + 1) % frames;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(frame * 4));
}

// Plain functions around the template give BENCHMARK a short name to print for each case.
void HeaviestFrame(benchmark::State& s) {
    Run<&Scene::Heaviest>(s, d3d9sw::RasterPath::Fast);
}
void OpeningFrame(benchmark::State& s) {
    Run<&Scene::Opening>(s, d3d9sw::RasterPath::Fast);
}
void HeaviestFrameReference(benchmark::State& s) {
    Run<&Scene::Heaviest>(s, d3d9sw::RasterPath::Reference);
}

// The two numbers of each Args reach the functions as state.range(0), the width, and
// state.range(1), the height.
#define SIZES ->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)
BENCHMARK(WriteFrameBytes) SIZES;
BENCHMARK(HeaviestFrame) SIZES;
BENCHMARK(OpeningFrame) SIZES;
// The iteration count is fixed at three instead of being chosen by the library, and only the
// smaller size is run.
BENCHMARK(HeaviestFrameReference)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
