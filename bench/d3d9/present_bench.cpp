// Cost of Present through the device into a real window (run under a display, e.g. xvfb-run);
// without one the benchmarks report that they were skipped. Present: the presenter's own
// choice; PresentGles2: the GLES2 renderer forced (SDL_HINT_RENDER_DRIVER), so both paths are
// measured in one run; the /vsync variants wait for the vertical blank. SurfaceUpdate is the
// floor of the window-surface path: SDL sending its window surface to the display, no copy.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "platform/d3d9.h"
#include "platform/win32.h"
#include "platform/win32/window_sdl.h"
#include "tests/support/test_window.h"

namespace {

void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

void Present(benchmark::State& state, DWORD interval, const char* renderDriver) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderDriver);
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
    p.PresentationInterval = interval;
    IDirect3DDevice9* device = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device);
    for (auto _ : state) {
        Pump();
        benchmark::DoNotOptimize(device->Present(nullptr, nullptr, nullptr, nullptr));
    }
    device->Release();
    d3d->Release();
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, nullptr);
}

void BM_Present(benchmark::State& state) {
    Present(state, D3DPRESENT_INTERVAL_IMMEDIATE, nullptr);
}
void BM_PresentVsync(benchmark::State& state) {
    Present(state, D3DPRESENT_INTERVAL_ONE, nullptr);
}
void BM_PresentGles2(benchmark::State& state) {
    Present(state, D3DPRESENT_INTERVAL_IMMEDIATE, "opengles2");
}
void BM_PresentGles2Vsync(benchmark::State& state) {
    Present(state, D3DPRESENT_INTERVAL_ONE, "opengles2");
}

void BM_SurfaceUpdate(benchmark::State& state) {
    const testsupport::TestWindow shown({.width = static_cast<int>(state.range(0)),
                                         .height = static_cast<int>(state.range(1)),
                                         .shown = true});
    SDL_Window* sdl = platform::SdlWindowOf(shown.Handle());
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!sdl || !SDL_GetWindowSurface(sdl)) {
        state.SkipWithError("no window surface");
    } else {
        for (auto _ : state) {
            Pump();
            benchmark::DoNotOptimize(SDL_UpdateWindowSurface(sdl));
        }
    }
}

#define SIZE ->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_Present) SIZE;
BENCHMARK(BM_SurfaceUpdate) SIZE;
BENCHMARK(BM_PresentVsync) SIZE;
BENCHMARK(BM_PresentGles2) SIZE;
BENCHMARK(BM_PresentGles2Vsync) SIZE;

}  // namespace

BENCHMARK_MAIN();
