// The presenter over the window surface, for windows without a GPU behind them (SDL's software
// framebuffer: shared memory the X server reads, for one). When the back buffer matches the
// surface in size and format the device draws straight into the surface's pixels and a present
// only sends them to the display; otherwise each frame is copied in (scaled when the sizes
// differ). The vertical blank is kept by the display's refresh clock when vsync is asked.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/d3d9/present_sdl.h"
#include "platform/d3d9/raster/worker_pool.h"
#include "platform/d3d9/refresh_clock.h"
#include "platform/d3d9/window_link.h"

namespace d3d9sw {

namespace {

bool SameLayout(const Frame& frame, const SDL_Surface* surface) {
    const Uint32 format = surface->format->format;
    return surface->w == frame.width && surface->h == frame.height &&
           (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888);
}

// Two threads reach the memory's bandwidth for a copy; more bought no time and doubled the CPU.
void CopyRows(const Frame& frame, SDL_Surface* surface) {
    const auto* from = reinterpret_cast<const std::uint8_t*>(frame.pixels);
    auto* to = static_cast<std::uint8_t*>(surface->pixels);
    const std::size_t bytes = static_cast<std::size_t>(frame.width) * 4;
    const int pitch = surface->pitch, rows = frame.height;
    WorkerPool& pool = WorkerPool::Instance();
    const int bands = std::min({2, pool.Workers(), rows});
    pool.Run(bands, [&](int band) {
        for (int y = rows * band / bands; y < rows * (band + 1) / bands; ++y)
            std::memcpy(to + static_cast<std::ptrdiff_t>(y) * pitch,
                        from + static_cast<std::ptrdiff_t>(y) * frame.pitch, bytes);
    });
}

bool Copy(const Frame& frame, SDL_Surface* surface) {
    if (SameLayout(frame, surface)) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
        CopyRows(frame, surface);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        return true;
    }
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(frame.pixels), frame.width,
                                           frame.height, 32, frame.pitch, SDL_PIXELFORMAT_RGB888);
    if (!source) return false;
    const int result = SDL_BlitScaled(source, nullptr, surface, nullptr);
    SDL_FreeSurface(source);
    return result == 0;
}

class SurfacePresenter;

// Presenters with pixels lent out, so that a window about to be destroyed can have them back.
std::mutex lendersMutex;
std::vector<SurfacePresenter*> lenders;

void OnWindowEnd(HWND window);
void OverwriteLoans(HWND window, const SurfacePresenter* writer);

class SurfacePresenter final : public Presenter {
  public:
    SurfacePresenter(HWND handle, SDL_Window* window, bool vsync)
        : handle_(handle),
          window_(window),
          windowId_(SDL_GetWindowID(window)),
          vsync_(vsync),
          clock_(RefreshRate(window)) {
        static std::once_flag hooked;
        std::call_once(hooked, [] { SetWindowEndHook(&OnWindowEnd); });
    }
    ~SurfacePresenter() override { Forget(); }

    bool Show(const Frame& frame) override {
        if (!WindowAlive(handle_, window_, windowId_)) return false;
        bool waited = false;
        if (lent_ && frame.pixels == lent_) {
            WaitForBlank();
            if (SDL_UpdateWindowSurface(window_) == 0) return true;
            waited = true;  // the surface went stale (a resize); its pixels are still mapped
        }
        // Asking for the surface may free the old one: nothing may stay lent across it.
        const Frame source = lent_ ? Reclaim(frame) : frame;
        SDL_Surface* surface = SDL_GetWindowSurface(window_);  // remade after a resize
        if (!surface) return false;
        OverwriteLoans(handle_, this);
        if (!Copy(source, surface)) return false;
        if (!waited) WaitForBlank();
        return SDL_UpdateWindowSurface(window_) == 0;
    }

    Canvas Lend(const Frame& frame, TakeBack takeBack) override {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface || !SameLayout(frame, surface) || SDL_MUSTLOCK(surface)) return {};
        // Rows on 16-byte boundaries, as SDL's own allocations always are (it aligns to the
        // widest vector unit, which may be only 16 or 32 bytes); our stores need no more.
        const auto address = reinterpret_cast<std::uintptr_t>(surface->pixels);
        if (address % 16 != 0 || surface->pitch % 16 != 0) return {};
        std::lock_guard<std::mutex> lock(lendersMutex);
        for (const SurfacePresenter* other : lenders)
            if (other != this && other->handle_ == handle_) return {};
        if (std::find(lenders.begin(), lenders.end(), this) == lenders.end())
            lenders.push_back(this);
        lent_ = surface->pixels;
        takeBack_ = std::move(takeBack);
        return {static_cast<std::uint8_t*>(surface->pixels), surface->pitch};
    }

    bool TakeOverwritten() override { return overwritten_.exchange(false); }

    // Ends the loan and hands over what takes the pixels back (empty when none were lent).
    TakeBack Forget() {
        std::lock_guard<std::mutex> lock(lendersMutex);
        return ForgetLocked();
    }

  private:
    friend void OnWindowEnd(HWND window);
    friend void OverwriteLoans(HWND window, const SurfacePresenter* writer);

    TakeBack ForgetLocked() {
        lenders.erase(std::remove(lenders.begin(), lenders.end(), this), lenders.end());
        lent_ = nullptr;
        return std::move(takeBack_);
    }

    // The frame where it is once the loan has ended.
    Frame Reclaim(const Frame& frame) {
        const bool drawnThere = frame.pixels == lent_;
        TakeBack takeBack = Forget();
        if (!takeBack) return frame;
        const Frame moved = takeBack();
        return drawnThere ? moved : frame;
    }

    void WaitForBlank() {
        if (vsync_) clock_.WaitForBlank();
    }

    HWND handle_;
    SDL_Window* window_;
    Uint32 windowId_;
    bool vsync_;
    RefreshClock clock_;
    const void* lent_ = nullptr;  // the surface's pixels while a borrower draws there
    TakeBack takeBack_;
    std::atomic<bool> overwritten_{false};
};

// Tells whoever draws into the window's pixels that `writer` is about to copy a frame there.
void OverwriteLoans(HWND window, const SurfacePresenter* writer) {
    std::lock_guard<std::mutex> lock(lendersMutex);
    for (SurfacePresenter* p : lenders)
        if (p != writer && p->handle_ == window) p->overwritten_.store(true);
}

void OnWindowEnd(HWND window) {
    std::vector<Presenter::TakeBack> due;
    {
        std::lock_guard<std::mutex> lock(lendersMutex);
        std::vector<SurfacePresenter*> ending;
        for (SurfacePresenter* p : lenders)
            if (p->handle_ == window) ending.push_back(p);
        for (SurfacePresenter* p : ending) due.push_back(p->ForgetLocked());
    }
    for (Presenter::TakeBack& takeBack : due)
        if (takeBack) takeBack();
}

}  // namespace

int RefreshRate(SDL_Window* window) {
    SDL_DisplayMode mode;
    return SDL_GetWindowDisplayMode(window, &mode) == 0 ? mode.refresh_rate : 0;
}

std::unique_ptr<Presenter> MakeSurfacePresenter(HWND handle, SDL_Window* window, bool vsync) {
    if (!SDL_GetWindowSurface(window)) return nullptr;
    return std::make_unique<SurfacePresenter>(handle, window, vsync);
}

}  // namespace d3d9sw
