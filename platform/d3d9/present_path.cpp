// Which presenter a window gets. With a GPU behind the window an SDL renderer draws the frame;
// when OpenGL runs on the CPU (llvmpipe or softpipe, as on a display without a GPU such as
// Xvfb), drawing that texture is a second full-screen pass on the processor whose threads
// compete with ours, so frames go to the window surface instead. Without a render node under
// /dev/dri Mesa has no GPU to use, and OpenGL is not even loaded to find that out: its CPU
// driver alone costs about 50 MB and a large part of the start-up. With one, the renderer is
// made and asked what it runs on. Large windows on X11 get two images of their own instead of
// SDL's one, so that drawing a frame overlaps the server's copy of the last.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/d3d9/present_sdl.h"
#include "platform/d3d9/window_link.h"

namespace d3d9sw {

namespace {

class HeadlessPresenter final : public Presenter {
  public:
    bool Show(const Frame&) override { return true; }
};

bool HasRenderNode() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

bool RendererAskedFor() {
    return SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
}

std::unique_ptr<Presenter> SurfaceInstead(HWND handle, SDL_Window* window, bool vsync,
                                          std::string* refusal) {
    // SDL would otherwise emulate the window surface with a renderer of its own.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (auto pair = MakePairPresenter(handle, window, vsync)) return pair;
    auto surface = MakeSurfacePresenter(handle, window, vsync);
    if (!surface) *refusal = SDL_GetError();
    return surface;
}

// Neither the window surface nor a renderer takes frames (a screen of 8-bit colour, whose
// format SDL does not know): the show would play to an empty screen. Said once, under the
// window's title, as the program says its own failures.
std::unique_ptr<Presenter> NothingShown(SDL_Window* window, const std::string& refusal) {
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
        const std::string why = refusal.empty() ? std::string(SDL_GetError()) : refusal;
        std::fprintf(stderr, "%s: the screen cannot be drawn to (%s); nothing is shown\n",
                     SDL_GetWindowTitle(window), why.empty() ? "no way to draw" : why.c_str());
    }
    return MakeHeadlessPresenter();
}

}  // namespace

bool PresentsWithoutRenderer(SDL_Window* window) {
    return !SDL_GetRenderer(window) && !RendererAskedFor() && !HasRenderNode();
}

SDL_Surface* WindowSurface(SDL_Window* window) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_GetWindowSurface(window);
}

std::unique_ptr<Presenter> MakeHeadlessPresenter() {
    return std::make_unique<HeadlessPresenter>();
}

std::unique_ptr<Presenter> MakePresenter(HWND window, bool vsync) {
    SDL_Window* sdlWindow = SdlWindow(window);
    if (!sdlWindow) return MakeHeadlessPresenter();
    if (SDL_GetRenderer(sdlWindow)) return MakeHeadlessPresenter();  // it draws another way
    const bool rendererAskedFor = RendererAskedFor();
    std::string refusal;  // why the window surface was refused, when it was
    if (!rendererAskedFor && !HasRenderNode()) {
        if (auto presenter = SurfaceInstead(window, sdlWindow, vsync, &refusal)) return presenter;
    }
    SDL_Renderer* renderer = CreateRenderer(sdlWindow, vsync);
    if (renderer && !rendererAskedFor && RendersOnTheCpu(renderer)) {
        SDL_DestroyRenderer(renderer);
        if (auto presenter = SurfaceInstead(window, sdlWindow, vsync, &refusal)) return presenter;
        renderer = CreateRenderer(sdlWindow, vsync);
    }
    if (!renderer) return NothingShown(sdlWindow, refusal);
    return MakeRendererPresenter(window, sdlWindow, renderer);
}

}  // namespace d3d9sw
