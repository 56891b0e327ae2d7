// Present into a real SDL window: what the device cleared reaches the window's pixels, with
// the back buffer the window's size and smaller (scaled), and a window that is gone is a
// lost device, not a crash. SDL's dummy video driver renders on the CPU, so this is the
// window-surface path the presenter takes without a GPU.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/d3d9.h"
#include "platform/d3d9/window_link.h"
#include "platform/win32.h"
#include "platform/win32/window_sdl.h"
#include "tests/support/test_window.h"

namespace {

std::uint32_t WindowPixel(SDL_Window* window, int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (!s) return 0xDEADBEEF;
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    std::uint8_t r, g, b;
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

TEST(Present, TheClearedBackBufferReachesTheWindow) {
    ASSERT_TRUE(platform::InitVideo());
    constexpr int W = 96, H = 64;
    struct Case {
        UINT width, height;
        DWORD interval;
    };
    for (const Case c :
         {Case{W, H, D3DPRESENT_INTERVAL_IMMEDIATE},
          Case{W / 2, H / 2, D3DPRESENT_INTERVAL_IMMEDIATE}, Case{W, H, D3DPRESENT_INTERVAL_ONE}}) {
        const testsupport::TestWindow shown({.width = W, .height = H, .shown = true});
        HWND window = shown.Handle();
        ASSERT_NE(window, nullptr);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = c.width;
        p.BackBufferHeight = c.height;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        p.hDeviceWindow = window;
        p.PresentationInterval = c.interval;
        IDirect3DDevice9* device = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &p, &device),
                  D3D_OK);
        for (D3DCOLOR colour : {0xFF336699u, 0xFFC08040u}) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1, 0);
            // A different colour in one corner shows that rows land where they belong.
            D3DRECT corner{0, 0, 4, 4};
            device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
            ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            SDL_Window* sdl = d3d9sw::SdlWindow(window);
            ASSERT_NE(sdl, nullptr);
            EXPECT_EQ(WindowPixel(sdl, W / 2, H / 2), colour & 0xFFFFFF) << c.width;
            EXPECT_EQ(WindowPixel(sdl, W - 1, H - 1), colour & 0xFFFFFF) << c.width;
            EXPECT_EQ(WindowPixel(sdl, 1, 1), 0x00FF00u) << c.width;
        }
        DestroyWindow(window);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
        device->Release();
        d3d->Release();
    }
}

}  // namespace
