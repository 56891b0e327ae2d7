// Present into a real SDL window: what the device cleared reaches the window's pixels, with
// the back buffer the window's size (drawn straight into the window) and smaller (copied,
// scaled), and a window that is gone or resized is a lost device or a copy, not a crash. SDL's
// dummy video driver renders on the CPU, so this is the window-surface path the presenter takes
// without a GPU.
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
    if (!s || x >= s->w || y >= s->h) return 0xDEADBEEF;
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

// A window and a device on it whose back buffer is the window's size.
struct WindowDevice {
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS parameters{};

    WindowDevice(int width, int height)
        : WindowDevice(
              testsupport::CreateTestWindow({.width = width, .height = height, .shown = true}),
              width, height) {}
    WindowDevice(HWND shown, int width, int height) : window(shown) {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS& p = parameters;
        p.BackBufferWidth = static_cast<UINT>(width);
        p.BackBufferHeight = static_cast<UINT>(height);
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        p.Windowed = TRUE;
        p.hDeviceWindow = window;
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                          &device);
    }
    ~WindowDevice() {
        if (device) device->Release();
        if (d3d) d3d->Release();
        if (window) DestroyWindow(window);
    }
    void Show(D3DCOLOR colour) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1, 0);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    // Where the back buffer's rows are, as a locking application sees them.
    const void* BackBufferBits() {
        IDirect3DSurface9* back = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        D3DLOCKED_RECT locked{};
        back->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        back->UnlockRect();
        back->Release();
        return locked.pBits;
    }
};

// A back buffer of the window's size is drawn straight into the window's pixels from the start,
// and again after a reset.
TEST(Present, TheBackBufferIsTheWindowsOwnPixels) {
    ASSERT_TRUE(platform::InitVideo());
    constexpr int W = 128, H = 64;
    WindowDevice w(W, H);
    ASSERT_NE(w.device, nullptr);
    SDL_Window* sdl = d3d9sw::SdlWindow(w.window);
    ASSERT_NE(sdl, nullptr);
    ASSERT_EQ(w.BackBufferBits(), SDL_GetWindowSurface(sdl)->pixels);
    w.Show(0xFF102030);
    EXPECT_EQ(WindowPixel(sdl, 0, 0), 0x102030u);
    w.Show(0xFF405060);
    EXPECT_EQ(WindowPixel(sdl, W - 1, H - 1), 0x405060u);

    D3DPRESENT_PARAMETERS again = w.parameters;
    ASSERT_EQ(w.device->Reset(&again), D3D_OK);
    EXPECT_EQ(w.BackBufferBits(), SDL_GetWindowSurface(sdl)->pixels);
    w.Show(0xFF203040);
    EXPECT_EQ(WindowPixel(sdl, W - 1, 0), 0x203040u);
}

// The window's pixels become the back buffer as they are, yet a frame presented before any
// clear is black, as a new back buffer of our own would be.
TEST(Present, ANewBackBufferInTheWindowsPixelsIsBlack) {
    ASSERT_TRUE(platform::InitVideo());
    constexpr int W = 64, H = 32;
    HWND window = testsupport::CreateTestWindow({.width = W, .height = H, .shown = true});
    SDL_Surface* surface = SDL_GetWindowSurface(d3d9sw::SdlWindow(window));
    ASSERT_NE(surface, nullptr);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x12, 0x34, 0x56));
    WindowDevice w(window, W, H);
    ASSERT_NE(w.device, nullptr);
    ASSERT_EQ(w.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    SDL_Window* sdl = d3d9sw::SdlWindow(w.window);
    ASSERT_EQ(w.BackBufferBits(), SDL_GetWindowSurface(sdl)->pixels);
    for (int y = 0; y < H; y += 7)
        for (int x = 0; x < W; x += 7) ASSERT_EQ(WindowPixel(sdl, x, y), 0u) << x << "," << y;
}

// A resize moves the back buffer back into memory of its own (frames scaled into the new
// surface) until the sizes match again; a window destroyed under it leaves it drawable, with
// what it held.
TEST(Present, AResizedOrDestroyedWindowGivesTheBackBufferBack) {
    ASSERT_TRUE(platform::InitVideo());
    constexpr int W = 128, H = 64;
    WindowDevice w(W, H);
    ASSERT_NE(w.device, nullptr);
    SDL_Window* sdl = d3d9sw::SdlWindow(w.window);
    ASSERT_NE(sdl, nullptr);
    SDL_SetWindowSize(sdl, W * 2, H * 2);
    w.Show(0xFF708090);
    EXPECT_EQ(WindowPixel(sdl, 2 * W - 1, 2 * H - 1), 0x708090u);
    EXPECT_NE(w.BackBufferBits(), SDL_GetWindowSurface(sdl)->pixels);

    SDL_SetWindowSize(sdl, W, H);
    w.Show(0xFFA0B0C0);  // copied into the new surface, then lent again
    EXPECT_EQ(WindowPixel(sdl, W / 2, H / 2), 0xA0B0C0u);
    w.Show(0xFFC0B0A0);
    EXPECT_EQ(WindowPixel(sdl, W / 2, H / 2), 0xC0B0A0u);
    EXPECT_EQ(w.BackBufferBits(), SDL_GetWindowSurface(sdl)->pixels);

    DestroyWindow(w.window);
    w.window = nullptr;
    const auto* row = static_cast<const std::uint32_t*>(w.BackBufferBits());
    EXPECT_EQ(row[0] & 0xFFFFFFu, 0xC0B0A0u);
    EXPECT_EQ(w.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0), D3D_OK);
    EXPECT_EQ(w.device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
}

// Two devices on one window: only one draws into its pixels, and each one's frame still reaches
// the window.
TEST(Present, OnlyOneDeviceDrawsIntoAWindow) {
    ASSERT_TRUE(platform::InitVideo());
    constexpr int W = 64, H = 64;
    WindowDevice w(W, H);
    ASSERT_NE(w.device, nullptr);
    IDirect3DDevice9* second = nullptr;
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = W;
    p.BackBufferHeight = H;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.hDeviceWindow = w.window;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(w.d3d->CreateDevice(0, D3DDEVTYPE_HAL, w.window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &p, &second),
              D3D_OK);
    SDL_Window* sdl = d3d9sw::SdlWindow(w.window);
    for (int pass = 0; pass < 2; ++pass) {
        w.Show(0xFF112233);
        EXPECT_EQ(WindowPixel(sdl, 3, 3), 0x112233u);
        second->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566, 1, 0);
        ASSERT_EQ(second->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(WindowPixel(sdl, 3, 3), 0x445566u);
    }
    second->Release();
}

}  // namespace
