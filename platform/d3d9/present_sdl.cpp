// Presenters through SDL. With a GPU behind the window an SDL renderer draws the back buffer
// from a streaming texture over the whole window and waits for the vertical blank itself; the
// GLES2 renderer is tried first (the cheapest upload measured), then SDL's own choice. When
// OpenGL itself runs on the CPU (llvmpipe or softpipe, as on a display without a GPU such as
// Xvfb), drawing that texture is a second full-screen pass on the processor and its threads
// compete with ours: there the back buffer is copied straight into the window surface (about
// a third of the cost at 1920x1080) and the vertical blank is kept by the display's refresh
// clock. Setting SDL_HINT_RENDER_DRIVER asks for that renderer whatever it runs on.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/d3d9/present.h"
#include "platform/d3d9/raster/worker_pool.h"
#include "platform/d3d9/window_link.h"

namespace d3d9sw {

namespace {

class HeadlessPresenter final : public Presenter {
  public:
    bool Show(const Frame&) override { return true; }
};

SDL_Renderer* CreateRenderer(SDL_Window* window, bool vsync) {
    Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
        if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, flags)) return r;
    }
    int drivers = SDL_GetNumRenderDrivers();
    for (int i = 0; i < drivers; ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, "opengles2") == 0) {
            if (SDL_Renderer* r = SDL_CreateRenderer(window, i, flags)) return r;
        }
    }
    if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, flags)) return r;
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// True when the renderer draws on the processor: SDL's software renderer, or OpenGL through
// Mesa's CPU drivers. Reads GL_RENDERER from the renderer's context, current after creation.
bool RendersOnTheCpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned kGlRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    if (!name) return false;
    for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, cpu)) return true;
    return false;
}

bool Alive(HWND handle, SDL_Window* window, Uint32 windowId) {
    return SdlWindow(handle) == window && SDL_GetWindowFromID(windowId) == window;
}

// The window surface: rows copied in and sent to the display, paced by the refresh clock
// when vsync is asked.
class SurfacePresenter final : public Presenter {
  public:
    SurfacePresenter(HWND handle, SDL_Window* window, bool vsync)
        : handle_(handle), window_(window), windowId_(SDL_GetWindowID(window)), vsync_(vsync) {
        SDL_DisplayMode mode;
        int hz = SDL_GetWindowDisplayMode(window, &mode) == 0 ? mode.refresh_rate : 0;
        period_ = std::chrono::nanoseconds(1'000'000'000 / (hz > 0 ? hz : 60));
        origin_ = std::chrono::steady_clock::now();
    }

    bool Show(const Frame& frame) override {
        if (!Alive(handle_, window_, windowId_)) return false;
        SDL_Surface* surface = SDL_GetWindowSurface(window_);  // remade after a resize
        if (!surface || !Copy(frame, surface)) return false;
        if (vsync_) WaitForBlank();
        return SDL_UpdateWindowSurface(window_) == 0;
    }

  private:
    static bool Copy(const Frame& frame, SDL_Surface* surface) {
        Uint32 format = surface->format->format;
        bool direct = surface->w == frame.width && surface->h == frame.height &&
                      (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888);
        if (!direct) {
            SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<std::uint32_t*>(frame.pixels), frame.width, frame.height, 32,
                frame.pitch, SDL_PIXELFORMAT_RGB888);
            if (!source) return false;
            int result = SDL_BlitScaled(source, nullptr, surface, nullptr);
            SDL_FreeSurface(source);
            return result == 0;
        }
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
        const auto* from = reinterpret_cast<const std::uint8_t*>(frame.pixels);
        auto* to = static_cast<std::uint8_t*>(surface->pixels);
        const std::size_t bytes = static_cast<std::size_t>(frame.width) * 4;
        const int pitch = surface->pitch, rows = frame.height;
        // In bands on the workers: one thread alone does not reach the memory's bandwidth.
        WorkerPool& pool = WorkerPool::Instance();
        const int bands = std::min(pool.Workers(), rows);
        pool.Run(bands, [&](int band) {
            for (int y = rows * band / bands; y < rows * (band + 1) / bands; ++y)
                std::memcpy(to + static_cast<std::size_t>(y) * pitch,
                            from + static_cast<std::size_t>(y) * frame.pitch, bytes);
        });
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        return true;
    }

    // Sleeps to the next tick of the refresh clock; a late frame waits for the tick after.
    void WaitForBlank() {
        auto now = std::chrono::steady_clock::now();
        auto ticks = (now - origin_) / period_ + 1;
        std::this_thread::sleep_until(origin_ + ticks * period_);
    }

    HWND handle_;
    SDL_Window* window_;
    Uint32 windowId_;
    bool vsync_;
    std::chrono::nanoseconds period_{};
    std::chrono::steady_clock::time_point origin_;
};

class SdlPresenter final : public Presenter {
  public:
    SdlPresenter(HWND handle, SDL_Window* window, SDL_Renderer* renderer)
        : handle_(handle),
          window_(window),
          windowId_(SDL_GetWindowID(window)),
          renderer_(renderer) {}

    ~SdlPresenter() override {
        // A destroyed window took its renderer with it; only a live one is ours to free.
        if (!WindowAlive()) return;
        if (texture_) SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
    }

    bool Show(const Frame& frame) override {
        if (!WindowAlive()) return false;
        if (!texture_ || width_ != frame.width || height_ != frame.height) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
            if (!texture_) return false;
            SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
            width_ = frame.width;
            height_ = frame.height;
        }
        if (SDL_UpdateTexture(texture_, nullptr, frame.pixels, frame.pitch) != 0) return false;
        if (SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0) return false;
        SDL_RenderPresent(renderer_);
        return true;
    }

  private:
    bool WindowAlive() const { return Alive(handle_, window_, windowId_); }

    HWND handle_;
    SDL_Window* window_;
    Uint32 windowId_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace

std::unique_ptr<Presenter> MakeHeadlessPresenter() {
    return std::make_unique<HeadlessPresenter>();
}

std::unique_ptr<Presenter> MakePresenter(HWND window, bool vsync) {
    SDL_Window* sdlWindow = SdlWindow(window);
    if (!sdlWindow) return MakeHeadlessPresenter();
    SDL_Renderer* renderer = SDL_GetRenderer(sdlWindow);
    if (renderer) return MakeHeadlessPresenter();  // the window already draws another way
    renderer = CreateRenderer(sdlWindow, vsync);
    if (renderer && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && RendersOnTheCpu(renderer)) {
        SDL_DestroyRenderer(renderer);
        // SDL would otherwise emulate the window surface with a renderer of its own.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_GetWindowSurface(sdlWindow))
            return std::make_unique<SurfacePresenter>(window, sdlWindow, vsync);
        renderer = CreateRenderer(sdlWindow, vsync);
    }
    if (!renderer) return MakeHeadlessPresenter();
    return std::make_unique<SdlPresenter>(window, sdlWindow, renderer);
}

}  // namespace d3d9sw
