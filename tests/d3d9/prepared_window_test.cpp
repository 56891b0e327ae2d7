// A window prepared for drawing on a real X server (a virtual one, see CMakeLists.txt): its
// surface in memory shared with the server is made at once and its pages come in on a thread of
// their own, and the device made afterwards draws into that same surface. The page warmer under
// it brings in exactly the whole pages of its range and changes none of their contents.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/d3d9.h"
#include "platform/d3d9/page_warmer.h"
#include "platform/d3d9/present_sdl.h"
#include "platform/d3d9/window_link.h"
#include "platform/host.h"
#include "platform/win32.h"
#include "platform/win32/window_sdl.h"
#include "tests/d3d9/device_fixture.h"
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

bool AllResident(const void* start, std::size_t pages) {
    const std::vector<bool> resident = Resident(start, pages);
    return !resident.empty() &&
           std::find(resident.begin(), resident.end(), false) == resident.end();
}

// Polls until every page is in or the deadline passes: the warmer runs behind everything else.
bool BecomeResident(const void* start, std::size_t pages) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!AllResident(start, pages)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool KernelPopulates() {
#ifdef MADV_POPULATE_WRITE
    void* page = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool done = page != MAP_FAILED && madvise(page, kPage, MADV_POPULATE_WRITE) == 0;
    if (page != MAP_FAILED) munmap(page, kPage);
    return done;
#else
    return false;
#endif
}

TEST(PageWarmer, BringsInTheWholePagesOfItsRangeAndKeepsTheirContents) {
    if (!KernelPopulates()) GTEST_SKIP() << "the kernel does not populate pages on advice";
    constexpr std::size_t kPages = 64;
    auto* memory = static_cast<std::uint8_t*>(
        mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(memory, MAP_FAILED);
    memory[5 * kPage + 7] = 0xA5;  // written before: the warmer must leave it
    {
        // The range starts inside page 1 and ends inside page 62: pages 2 to 61 are wholly in it.
        d3d9sw::PageWarmer warmer(memory + kPage + 100, (kPages - 3) * kPage);
        warmer.Wait();
    }
    const std::vector<bool> resident = Resident(memory, kPages);
    ASSERT_EQ(resident.size(), kPages);
    for (std::size_t i = 0; i < kPages; ++i)
        EXPECT_EQ(resident[i], (i >= 2 && i <= 61) || i == 5) << "page " << i;
    for (std::size_t i = 0; i < kPages * kPage; ++i)
        ASSERT_EQ(memory[i], i == 5 * kPage + 7 ? 0xA5 : 0) << "byte " << i;
    munmap(memory, kPages * kPage);
}

TEST(PreparedWindow, TheDeviceDrawsIntoTheSurfaceMadeAhead) {
    ASSERT_TRUE(platform::InitVideo());
    if (!KernelPopulates()) GTEST_SKIP() << "the kernel does not populate pages on advice";
    constexpr int W = 1920, H = 1080;
    HWND window = testsupport::CreateTestWindow({.width = W, .height = H, .shown = true});
    ASSERT_NE(window, nullptr);
    SDL_Window* sdl = d3d9sw::SdlWindow(window);
    if (!d3d9sw::DrawsIntoWindowSurface(sdl)) GTEST_SKIP() << "frames go through a GPU here";

    platform::PrepareToDraw(window);
    platform::PrepareToDraw(window);  // again: the same surface
    SDL_Surface* surface = SDL_GetWindowSurface(sdl);
    ASSERT_NE(surface, nullptr);
    const auto begin = reinterpret_cast<std::uintptr_t>(surface->pixels);
    const std::uintptr_t first = (begin + kPage - 1) / kPage * kPage;
    const std::size_t pages =
        (begin + static_cast<std::size_t>(surface->pitch) * H) / kPage - first / kPage;
    // Made by SDL in memory shared with the server, whose pages nothing here has written.
    EXPECT_TRUE(BecomeResident(reinterpret_cast<void*>(first), pages));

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
