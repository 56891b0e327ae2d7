// Presenter back ends: what shows a finished back buffer. One narrow interface, SDL behind it
// for real windows (present_sdl.h) and a headless one for tests and offscreen runs.
#pragma once

#include <cstdint>
#include <functional>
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

// The window's own pixels, lent for drawing the next frames straight into.
struct Canvas {
    std::uint8_t* pixels = nullptr;  // 16-byte aligned; null when nothing is lent
    int pitch = 0;                   // bytes, a multiple of 16
};

class Presenter {
  public:
    // Called when lent pixels are about to go (the window was resized or is being destroyed):
    // the borrower moves its rows into memory of its own and answers where the frame is now.
    using TakeBack = std::function<Frame()>;

    virtual ~Presenter() = default;
    // Shows the frame. False when the window cannot show anything any more; the caller then
    // drops this presenter. Never blocks longer than one vertical blank.
    virtual bool Show(const Frame& frame) = 0;
    // The window's pixels, when frames of `frame`'s size and format can be drawn straight into
    // them (the borrower moves its rows in); nothing otherwise. A later Show of a frame there
    // sends it to the display without a copy. Lends to one borrower at a time; a presenter
    // destroyed with pixels lent does not call `takeBack`, so its borrower takes them back
    // first.
    virtual Canvas Lend(const Frame& frame, TakeBack takeBack) {
        (void)frame;
        (void)takeBack;
        return {};
    }
    // Shows a frame drawn in lent pixels whose rows may afterwards be those of the frame shown
    // before it (the old front buffer of a flipping swap chain), and answers in `next` where
    // the next frame is drawn: the second of two images, holding the frame shown before, so
    // that drawing there overlaps the display's reading of this one; or nothing when the loan
    // stays where it was.
    virtual bool ShowFlipping(const Frame& frame, Canvas* next) {
        *next = {};
        return Show(frame);
    }
    // True, once, after something else (another device's frame) was copied over the lent pixels.
    virtual bool TakeOverwritten() { return false; }
};

// Picks the back end for a window: SDL when the window has an SDL window behind it (with
// vertical-blank waits when `vsync`), otherwise headless.
std::unique_ptr<Presenter> MakePresenter(HWND window, bool vsync);
std::unique_ptr<Presenter> MakeHeadlessPresenter();

}  // namespace d3d9sw
