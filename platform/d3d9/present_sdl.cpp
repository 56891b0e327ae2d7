// Presenter through an SDL renderer: the back buffer goes into a streaming texture that is
// drawn over the whole window. The GLES2 renderer is tried first (the cheapest upload
// measured here), then SDL's own choice; vsync when asked.
#include <SDL.h>

#include <cstring>

#include "platform/d3d9/present.h"
#include "platform/d3d9/window_link.h"

namespace d3d9sw {

namespace {

class HeadlessPresenter final : public Presenter {
  public:
    bool Show(const Frame&) override { return true; }
};

SDL_Renderer* CreateRenderer(SDL_Window* window, bool vsync) {
    Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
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
    bool WindowAlive() const {
        return SdlWindow(handle_) == window_ && SDL_GetWindowFromID(windowId_) == window_;
    }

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
    if (!renderer) return MakeHeadlessPresenter();
    return std::make_unique<SdlPresenter>(window, sdlWindow, renderer);
}

}  // namespace d3d9sw
