// Presenter back ends: what shows a finished back buffer. One narrow interface, an SDL
// renderer behind it for real windows and a headless one for tests and offscreen runs.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32.h"

namespace d3d9sw {

struct Frame {
    const std::uint32_t* pixels;  // A8R8G8B8 / X8R8G8B8 rows
    int width;
    int height;
    int pitch;  // bytes
    bool hasAlpha;
};

class Presenter {
  public:
    virtual ~Presenter() = default;
    // Shows the frame. False when the window cannot show anything any more; the caller then
    // drops this presenter. Never blocks longer than one vertical blank.
    virtual bool Show(const Frame& frame) = 0;
};

// Picks the back end for a window: SDL when the window has an SDL window behind it (with
// vertical-blank waits when `vsync`), otherwise headless.
std::unique_ptr<Presenter> MakePresenter(HWND window, bool vsync);
std::unique_ptr<Presenter> MakeHeadlessPresenter();

}  // namespace d3d9sw
