// A window prepared for drawing on a real X server (a virtual one, see CMakeLists.txt): its
// surface in memory shared with the server is made at once and its pages come in on a thread of
// their own, and the device made afterwards draws into that same surface. The page warmer under
// it brings in exactly the whole pages of its range and changes none of their contents.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d9.h"
#include "platform/d3d9/page_warmer.h"
#include "platform/d3d9/present_sdl.h"
#include "platform/d3d9/window_link.h"
#include "platform/host.h"
#include "platform/win32.h"
#include "platform/win32/window_sdl.h"
#include "tests/d3d9/device_fixture.h"
#include "tests/support/resident_pages.h"
#include "tests/support/test_window.h"

namespace {

const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// Which pages of [start, start + pages * kPage) are in memory; `start` is page-aligned.
std::vector<bool> Resident(const void* start, std::size_t pages) {
    std::vector<unsigned char> in(pages);
    if (mincore(const_cast<void*>(start), pages * kPage, in.data()) != 0) return {};
    std::vector<bool> resident(pages);
    for (std::size_t i = 0; i < pages; ++i) resident[i] = (in[i] & 1) != 0;
    return resident;
}

TEST(PageWarmer, BringsInTheWholePagesOfItsRangesAndKeepsTheirContents) {
    if (!testsupport::KernelPopulates()) GTEST_SKIP() << "the kernel does not populate pages";
    constexpr std::size_t kPages = 64;
    auto* memory = static_cast<std::uint8_t*>(
        mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(memory, MAP_FAILED);
    memory[5 * kPage + 7] = 0xA5;   // written before, inside a range: the warmer must leave it
    memory[30 * kPage + 1] = 0x5A;  // written before, between the ranges
    {
        // The first range starts inside page 1 and ends inside page 21, so pages 2 to 20 are
        // wholly in it; the second is pages 40 to 49 exactly.
        d3d9sw::PageWarmer warmer(
            {{memory + kPage + 100, 20 * kPage}, {memory + 40 * kPage, 10 * kPage}});
        warmer.Wait();
    }
    const std::vector<bool> resident = Resident(memory, kPages);
    ASSERT_EQ(resident.size(), kPages);
    for (std::size_t i = 0; i < kPages; ++i)
        EXPECT_EQ(resident[i], (i >= 2 && i <= 20) || (i >= 40 && i <= 49) || i == 30)
            << "page " << i;
    for (std::size_t i = 0; i < kPages * kPage; ++i) {
        const int expected = i == 5 * kPage + 7 ? 0xA5 : i == 30 * kPage + 1 ? 0x5A : 0;
        ASSERT_EQ(memory[i], expected) << "byte " << i;
    }
    munmap(memory, kPages * kPage);
}

TEST(PreparedWindow, TheDeviceDrawsIntoTheSurfaceMadeAhead) {
    ASSERT_TRUE(platform::InitVideo());
    if (!testsupport::KernelPopulates())
        GTEST_SKIP() << "the kernel does not populate pages on advice";
    constexpr int W = 1920, H = 1080;
    HWND window = testsupport::CreateTestWindow({.width = W, .height = H, .shown = true});
    ASSERT_NE(window, nullptr);
    SDL_Window* sdl = d3d9sw::SdlWindow(window);
    if (!d3d9sw::PresentsWithoutRenderer(sdl)) GTEST_SKIP() << "frames go through a GPU here";

    platform::PrepareToDraw(window);
    platform::PrepareToDraw(window);  // again: the same surface
    SDL_Surface* surface = SDL_GetWindowSurface(sdl);
    ASSERT_NE(surface, nullptr);
    // Made by SDL in memory shared with the server, whose pages nothing here has written.
    EXPECT_TRUE(testsupport::BecomeResident(
        surface->pixels, static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(H)));

    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p = d3d9test::PresentParameters(W, H, D3DFMT_UNKNOWN);
    p.hDeviceWindow = window;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                &device),
              D3D_OK);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DLOCKED_RECT locked{};
    back->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    back->UnlockRect();
    back->Release();
    EXPECT_EQ(locked.pBits, surface->pixels);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1, 0);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::uint32_t pixel = 0;
    std::memcpy(&pixel,
                static_cast<const std::uint8_t*>(surface->pixels) + (H - 1) * surface->pitch, 4);
    EXPECT_EQ(pixel & 0xFFFFFFu, 0x336699u);

    device->Release();
    d3d->Release();
    EXPECT_TRUE(DestroyWindow(window));
}

}  // namespace
