#include "platform/d3d9/window_pixels.h"

#include <SDL.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/d3d9/present_sdl.h"
#include "platform/d3d9/window_link.h"
#include "platform/host.h"
#include "platform/win32/sdl_lock.h"
#include "platform/win32/video_state.h"

namespace {

// Taken after SdlLock() where both are held.
std::mutex preparedMutex;

// What was made ahead for each window, until the device takes it or the window goes. The
// window surface itself stays SDL's: only its warmer is kept here.
std::map<HWND, d3d9sw::PreparedImages>& Prepared() {
    static std::map<HWND, d3d9sw::PreparedImages> prepared;
    return prepared;
}

std::size_t ImageBytes(const d3d9sw::ShmImages& images) {
    return static_cast<std::size_t>(images.Pitch()) * static_cast<std::size_t>(images.Height());
}

d3d9sw::PreparedImages Prepare(SDL_Window* window) {
    d3d9sw::PreparedImages made;
    if (!d3d9sw::PresentsWithoutRenderer(window)) return made;
    if (d3d9sw::WantsTwoImages(window)) {
        made.images = d3d9sw::ShmImages::Make(window, 2);
        if (!made.images) return made;  // the device says why, if it is ever made
        const std::size_t bytes = ImageBytes(*made.images);
        made.warmer = std::make_unique<d3d9sw::PageWarmer>(std::vector<d3d9sw::PageWarmer::Range>{
            {made.images->Pixels(0), bytes}, {made.images->Pixels(1), bytes}});
        return made;
    }
    SDL_Surface* surface = d3d9sw::WindowSurface(window);
    if (surface == nullptr) return made;
    made.warmer = std::make_unique<d3d9sw::PageWarmer>(
        surface->pixels,
        static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(surface->h));
    return made;
}

}  // namespace

void platform::PrepareToDraw(HWND handle) {
    SDL_Window* window = d3d9sw::SdlWindow(handle);
    if (window == nullptr || !OnVideoThread()) return;
    std::lock_guard sdl(SdlLock());
    std::lock_guard lock(preparedMutex);
    if (Prepared().contains(handle)) return;
    d3d9sw::PreparedImages made = Prepare(window);
    if (made.warmer) Prepared()[handle] = std::move(made);
}

d3d9sw::PreparedImages d3d9sw::TakePreparedImages(HWND handle, SDL_Window* window) {
    PreparedImages taken;
    std::lock_guard lock(preparedMutex);
    const auto found = Prepared().find(handle);
    if (found == Prepared().end() || !found->second.images) return taken;
    taken = std::move(found->second);
    Prepared().erase(found);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (taken.images->Width() != width || taken.images->Height() != height) taken = {};
    return taken;
}

void d3d9sw::ForgetWindowPixels(HWND handle) {
    PreparedImages forgotten;  // warmer stopped and joined, then images freed, outside the lock
    std::lock_guard lock(preparedMutex);
    if (auto found = Prepared().find(handle); found != Prepared().end()) {
        forgotten = std::move(found->second);
        Prepared().erase(found);
    }
}
