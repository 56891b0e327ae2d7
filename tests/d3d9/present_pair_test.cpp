// A window of 3840x2160 on a real X server (a virtual one, see CMakeLists.txt) gets two
// shared-memory images drawn into in turn: the back buffer moves between them at each present,
// holds the frame before as a flipping swap chain's does, each frame reaches the window, and
// what the lazy clear knows of each image stays with that image.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/d3d9.h"
#include "platform/d3d9/present_sdl.h"
#include "platform/d3d9/window_link.h"
#include "platform/d3d9/window_pixels.h"
#include "platform/host.h"
#include "platform/win32.h"
#include "platform/win32/window_sdl.h"
#include "tests/support/resident_pages.h"
#include "tests/support/test_window.h"

// After everything else: Xlib's macros (None, Bool) clash with names in the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int W = 3840, H = 2160;

// The window's pixel as the X server has it.
std::uint32_t ServerPixel(SDL_Window* window, int x, int y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0xDEADBEEF;
    Display* display = info.info.x11.display;
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xDEADBEEF;
    const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixel;
}

struct PairDevice {
    HWND window;
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = nullptr;

    PairDevice()
        : PairDevice(testsupport::CreateTestWindow({.width = W, .height = H, .shown = true})) {}
    explicit PairDevice(HWND shown) : window(shown) {
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = W;
        p.BackBufferHeight = H;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        p.Windowed = TRUE;
        p.hDeviceWindow = window;
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                          &device);
    }
    ~PairDevice() {
        if (device) device->Release();
        d3d->Release();
        if (window) DestroyWindow(window);
    }
    // Where the back buffer's rows are and its pixel at (x, y), as a locking application sees
    // them.
    const void* BackBuffer(int x, int y, std::uint32_t* pixel) {
        IDirect3DSurface9* back = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        D3DLOCKED_RECT locked{};
        back->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        const auto* row = static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch;
        *pixel = reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFFu;
        back->UnlockRect();
        back->Release();
        return locked.pBits;
    }
};

TEST(PresentPair, FramesAlternateBetweenTwoImagesAndReachTheWindow) {
    ASSERT_TRUE(platform::InitVideo());
    PairDevice d;
    ASSERT_NE(d.device, nullptr);
    SDL_Window* sdl = d3d9sw::SdlWindow(d.window);
    ASSERT_NE(sdl, nullptr);
    std::uint32_t held = 0;
    const void* first = d.BackBuffer(0, 0, &held);
    const std::uint32_t colours[] = {0x336699, 0xC08040, 0x10E020, 0x806040};
    const void* seen[2] = {nullptr, nullptr};
    for (int k = 0; k < 4; ++k) {
        d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | colours[k], 1, 0);
        ASSERT_EQ(d.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(ServerPixel(sdl, W / 2, H / 2), colours[k]) << k;
        EXPECT_EQ(ServerPixel(sdl, W - 1, H - 1), colours[k]) << k;
        // The back buffer is now the other image, holding the frame before (black at first).
        const void* now = d.BackBuffer(W - 1, H - 1, &held);
        EXPECT_EQ(held, k == 0 ? 0u : colours[k - 1]) << k;
        seen[k % 2] = now;
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_TRUE(seen[1] == first || seen[0] == first);
}

// A corner drawn into one image only: after a frame in the other, a whole clear of the first
// must clear the corner again, though the clear before it left the rest as it was.
TEST(PresentPair, EachImageKeepsWhatTheClearKnowsOfIt) {
    ASSERT_TRUE(platform::InitVideo());
    PairDevice d;
    ASSERT_NE(d.device, nullptr);
    SDL_Window* sdl = d3d9sw::SdlWindow(d.window);
    const D3DRECT corner{0, 0, 8, 8};
    const D3DCOLOR ground = 0xFF204060, mark = 0xFFFF00FF;
    for (int pass = 0; pass < 2; ++pass) {  // the corner in either image
        d.device->Clear(0, nullptr, D3DCLEAR_TARGET, ground, 1, 0);
        d.device->Clear(1, &corner, D3DCLEAR_TARGET, mark, 1, 0);
        ASSERT_EQ(d.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(ServerPixel(sdl, 2, 2), mark & 0xFFFFFFu) << pass;
        for (int frame = 0; frame < 3; ++frame) {
            d.device->Clear(0, nullptr, D3DCLEAR_TARGET, ground, 1, 0);
            ASSERT_EQ(d.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            EXPECT_EQ(ServerPixel(sdl, 2, 2), ground & 0xFFFFFFu) << pass << "," << frame;
        }
    }
}

// A window destroyed under the device: the back buffer comes home with the frame it held, and
// the device is lost rather than writing to a window that is gone.
TEST(PresentPair, ADestroyedWindowGivesTheBackBufferBack) {
    ASSERT_TRUE(platform::InitVideo());
    PairDevice d;
    ASSERT_NE(d.device, nullptr);
    d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1, 0);
    ASSERT_EQ(d.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566, 1, 0);
    DestroyWindow(d.window);
    d.window = nullptr;
    EXPECT_EQ(d.device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    std::uint32_t held = 0;
    d.BackBuffer(W - 1, H - 1, &held);
    EXPECT_EQ(held, 0x445566u);
}

// A window prepared before its device gets its two images then, with their pages brought in
// before any frame is drawn there; the device takes them, and its frames reach the window.
TEST(PresentPair, APreparedWindowsImagesAreMadeAheadAndTakenByTheDevice) {
    ASSERT_TRUE(platform::InitVideo());
    if (!testsupport::KernelPopulates()) GTEST_SKIP() << "the kernel does not populate pages";
    HWND window = testsupport::CreateTestWindow({.width = W, .height = H, .shown = true});
    SDL_Window* sdl = d3d9sw::SdlWindow(window);
    ASSERT_NE(sdl, nullptr);
    if (!d3d9sw::PresentsWithoutRenderer(sdl)) GTEST_SKIP() << "frames go through a GPU here";
    {
        // Taken here to be looked at, once: the next take finds none.
        platform::PrepareToDraw(window);
        const d3d9sw::PreparedImages prepared = d3d9sw::TakePreparedImages(window, sdl);
        ASSERT_NE(prepared.images, nullptr);
        EXPECT_EQ(prepared.images->Width(), W);
        EXPECT_EQ(prepared.images->Height(), H);
        const auto bytes = static_cast<std::size_t>(prepared.images->Pitch()) * H;
        EXPECT_TRUE(testsupport::BecomeResident(prepared.images->Pixels(0), bytes));
        EXPECT_TRUE(testsupport::BecomeResident(prepared.images->Pixels(1), bytes));
        EXPECT_EQ(d3d9sw::TakePreparedImages(window, sdl).images, nullptr);
    }
    platform::PrepareToDraw(window);
    PairDevice d(window);
    ASSERT_NE(d.device, nullptr);
    EXPECT_EQ(d3d9sw::TakePreparedImages(window, sdl).images, nullptr);
    for (const std::uint32_t colour : {0x336699u, 0xC08040u}) {
        d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | colour, 1, 0);
        ASSERT_EQ(d.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(ServerPixel(sdl, W / 2, H / 2), colour);
    }
}

}  // namespace
