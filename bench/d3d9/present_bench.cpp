// Cost of Present through the SDL presenter into a real window (run under a display, e.g.
// xvfb-run); without one the benchmark reports that it was skipped. The last argument forces
// the GLES2 renderer (SDL_HINT_RENDER_DRIVER) instead of the presenter's own choice, so both
// paths are measured in one run.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "platform/d3d9.h"
#include "platform/win32.h"
#include "tests/support/test_window.h"

namespace {

void BM_Present(benchmark::State& state) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, state.range(3) ? "opengles2" : nullptr);
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const testsupport::TestWindow shown({.width = w, .height = h, .shown = true});
    HWND window = shown.Handle();
    if (window == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = static_cast<UINT>(w);
    p.BackBufferHeight = static_cast<UINT>(h);
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.Windowed = TRUE;
    p.hDeviceWindow = window;
    p.PresentationInterval = static_cast<UINT>(state.range(2));
    IDirect3DDevice9* device = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device);
    for (auto _ : state) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        benchmark::DoNotOptimize(device->Present(nullptr, nullptr, nullptr, nullptr));
    }
    device->Release();
    d3d->Release();
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, nullptr);
}

// Interval IMMEDIATE (no vsync) and ONE; the presenter's choice, then the GLES2 renderer.
constexpr int kImmediate = static_cast<int>(D3DPRESENT_INTERVAL_IMMEDIATE);
BENCHMARK(BM_Present)
    ->Args({1920, 1080, kImmediate, 0})
    ->Args({1920, 1080, D3DPRESENT_INTERVAL_ONE, 0})
    ->Args({1920, 1080, kImmediate, 1})
    ->Args({1920, 1080, D3DPRESENT_INTERVAL_ONE, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
