// The presenter over an SDL renderer, for windows with a GPU behind them: the back buffer is
// drawn from a streaming texture over the whole window and the renderer waits for the vertical
// blank itself. The GLES2 renderer is tried first (the cheapest upload measured), then SDL's
// own choice; SDL_HINT_RENDER_DRIVER asks for a renderer whatever it runs on.
#include <SDL.h>

#include <cstring>

#include "platform/d3d9/present_sdl.h"
#include "platform/d3d9/window_link.h"

namespace d3d9sw {

namespace {

class RendererPresenter final : public Presenter {
  public:
    RendererPresenter(HWND handle, SDL_Window* window, SDL_Renderer* renderer)
        : handle_(handle),
          window_(window),
          windowId_(SDL_GetWindowID(window)),
          renderer_(renderer) {}

    ~RendererPresenter() override {
        // A destroyed window took its renderer with it; only a live one is ours to free.
        if (!WindowAlive(handle_, window_, windowId_)) return;
        if (texture_) SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
    }

    bool Show(const Frame& frame) override {
        if (!WindowAlive(handle_, window_, windowId_)) return false;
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
    HWND handle_;
    SDL_Window* window_;
    Uint32 windowId_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace

bool WindowAlive(HWND handle, SDL_Window* window, unsigned windowId) {
    return SdlWindow(handle) == window && SDL_GetWindowFromID(windowId) == window;
}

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

std::unique_ptr<Presenter> MakeRendererPresenter(HWND handle, SDL_Window* window,
                                                 SDL_Renderer* renderer) {
    return std::make_unique<RendererPresenter>(handle, window, renderer);
}

}  // namespace d3d9sw
