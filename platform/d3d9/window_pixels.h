// A window's pixels made before the device first draws there (platform::PrepareToDraw). A window
// whose frames will go through SDL's window surface gets that surface, and a large one on X11 the
// two images of its own (present_pair.cpp); their pages are faulted in behind the program's own
// threads (page_warmer.h). A program that waits a moment before it draws, as the show does while
// it pumps its first messages, then shows its first frame without some 2,000 page faults at
// 1920x1080, or 8,000 at 3840x2160.
#pragma once

#include <memory>

#include "platform/d3d9/page_warmer.h"
#include "platform/d3d9/shm_images.h"
#include "platform/win32.h"

namespace d3d9sw {

struct PreparedImages {
    std::unique_ptr<ShmImages> images;
    std::unique_ptr<PageWarmer> warmer;  // over them; declared after them, as it goes first
};

// The two images prepared for the window, with their warmer, when they still fit its size; taken
// once. Empty when none were prepared or they no longer fit (those are dropped).
PreparedImages TakePreparedImages(HWND window, SDL_Window* sdlWindow);

// Called by DestroyWindow before the window's SDL window, and its surface, go.
void ForgetWindowPixels(HWND window);

}  // namespace d3d9sw
