// The two SDL back ends of the presenter, chosen between by present_path.cpp.
#pragma once

#include <memory>

#include "platform/d3d9/present.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

namespace d3d9sw {

// The window surface: frames copied in (or drawn straight into it) and sent to the display.
// Null when the window has no surface.
std::unique_ptr<Presenter> MakeSurfacePresenter(HWND handle, SDL_Window* window, bool vsync);

// Two images of the window's size in memory shared with the X server, presented in turn, for
// windows large enough that the server's copy of a frame is worth overlapping with drawing the
// next (present_pair.cpp). Null when the window is smaller, not on X11, or cannot have them;
// frames that do not fit them go through `fallback`.
std::unique_ptr<Presenter> MakePairPresenter(HWND handle, SDL_Window* window, bool vsync);
// True when the window is large enough for the two images.
bool WantsTwoImages(SDL_Window* window);

// True when the presenter made for the window puts its frames in SDL's window surface, or in
// two images of its own when the window is large enough, without trying a renderer first: no
// GPU is there to draw them and none was asked for.
bool PresentsWithoutRenderer(SDL_Window* window);
// The window surface as that presenter has SDL make it (null when SDL cannot).
SDL_Surface* WindowSurface(SDL_Window* window);

// An SDL renderer that draws each frame from a streaming texture over the whole window.
SDL_Renderer* CreateRenderer(SDL_Window* window, bool vsync);
// True when the renderer draws on the processor: SDL's software renderer, or OpenGL through
// Mesa's CPU drivers. Reads GL_RENDERER from the renderer's context, current after creation.
bool RendersOnTheCpu(SDL_Renderer* renderer);
std::unique_ptr<Presenter> MakeRendererPresenter(HWND handle, SDL_Window* window,
                                                 SDL_Renderer* renderer);

// The display's refresh rate in Hz, 0 when SDL does not know it.
int RefreshRate(SDL_Window* window);

// Whether the window behind `handle` is still the one a presenter was made for.
bool WindowAlive(HWND handle, SDL_Window* window, unsigned windowId);

}  // namespace d3d9sw
