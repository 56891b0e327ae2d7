#include "platform/d3d9/window_pixels.h"

#include <SDL.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/d3d9/page_warmer.h"
#include "platform/d3d9/present_sdl.h"
#include "platform/d3d9/window_link.h"
#include "platform/host.h"
#include "platform/win32/sdl_lock.h"
#include "platform/win32/video_state.h"

namespace {

std::mutex warmersMutex;

// One for each window whose surface was made ahead, until the window goes.
std::map<HWND, std::unique_ptr<d3d9sw::PageWarmer>>& Warmers() {
    static std::map<HWND, std::unique_ptr<d3d9sw::PageWarmer>> warmers;
    return warmers;
}

}  // namespace

void platform::PrepareToDraw(HWND handle) {
    SDL_Window* window = d3d9sw::SdlWindow(handle);
    if (window == nullptr || !OnVideoThread()) return;
    std::lock_guard lock(warmersMutex);
    if (Warmers().contains(handle)) return;
    std::lock_guard sdl(SdlLock());
    if (!d3d9sw::DrawsIntoWindowSurface(window)) return;
    SDL_Surface* surface = d3d9sw::WindowSurface(window);
    if (surface == nullptr) return;  // the device says why, if it is ever made
    const std::size_t bytes =
        static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(surface->h);
    Warmers()[handle] = std::make_unique<d3d9sw::PageWarmer>(surface->pixels, bytes);
}

void d3d9sw::ForgetWindowPixels(HWND handle) {
    std::unique_ptr<PageWarmer> warmer;  // stopped and joined as it goes, outside the lock
    std::lock_guard lock(warmersMutex);
    if (auto found = Warmers().find(handle); found != Warmers().end()) {
        warmer = std::move(found->second);
        Warmers().erase(found);
    }
}
