// The presenter with two shared-memory images shown in turn, for large windows without a GPU.
// With one image (SDL's window surface) the next frame cannot be drawn while the X server still
// reads the last, so a frame costs its drawing plus the server's copy; with two, the device
// draws into one while the server copies the other, and a frame costs the longer of the two.
// Only the frames of a swap chain that may flip are shown in turn (after a present its back
// buffer holds the frame before, as the other image does); the rest go out as from one image,
// or through SDL's surface when they do not fit the images.
#include <SDL.h>

#include <array>
#include <cstdint>

#include "platform/d3d9/page_warmer.h"
#include "platform/d3d9/present_sdl.h"
#include "platform/d3d9/refresh_clock.h"
#include "platform/d3d9/shm_images.h"
#include "platform/d3d9/window_pixels.h"

namespace d3d9sw {

namespace {

// Below this a frame's copy by the server is short next to a refresh (some 3 ms at 2560x1440),
// and a second image would only add its memory.
constexpr std::int64_t kPairedPixels = 3840 * 2160;

class PairPresenter final : public Presenter {
  public:
    PairPresenter(HWND handle, SDL_Window* window, bool vsync, PreparedImages images)
        : handle_(handle),
          window_(window),
          windowId_(SDL_GetWindowID(window)),
          vsync_(vsync),
          clock_(RefreshRate(window)),
          images_(std::move(images.images)),
          warmer_(std::move(images.warmer)) {}

    bool Show(const Frame& frame) override {
        if (!WindowAlive(handle_, window_, windowId_)) return false;
        const int image = ImageOf(frame);
        if (image < 0 || !FitsWindow()) return ShowElsewhere(frame);
        WaitForBlank();
        // The borrower draws the next frame into this same image: the server must be done
        // with it first.
        return images_->Put(image) && images_->Sync();
    }

    bool ShowFlipping(const Frame& frame, Canvas* next) override {
        *next = {};
        if (!WindowAlive(handle_, window_, windowId_)) return false;
        const int image = ImageOf(frame);
        if (image < 0 || !FitsWindow()) return ShowElsewhere(frame);
        WaitForBlank();
        // The other image was put one frame ago; once the server has read it, it is free.
        if (!images_->Sync() || !images_->Put(image)) return false;
        warmer_->Wait();  // the next frame is drawn there
        lent_ = 1 - image;
        *next = Canvas{images_->Pixels(lent_), images_->Pitch()};
        return true;
    }

    Canvas Lend(const Frame& frame, TakeBack takeBack) override {
        if (frame.width != images_->Width() || frame.height != images_->Height() || !FitsWindow())
            return {};
        takeBack_ = std::move(takeBack);
        if (lent_ < 0) lent_ = 0;
        return Canvas{images_->Pixels(lent_), images_->Pitch()};
    }

  private:
    int ImageOf(const Frame& frame) const {
        if (lent_ < 0) return -1;
        return frame.pixels == reinterpret_cast<const std::uint32_t*>(images_->Pixels(lent_))
                   ? lent_
                   : -1;
    }

    bool FitsWindow() const {
        int width = 0, height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        return width == images_->Width() && height == images_->Height();
    }

    // A frame the images do not hold, or a window that no longer fits them: the rows come home
    // and SDL's surface takes the frame (scaled when it must be).
    bool ShowElsewhere(const Frame& frame) {
        Frame source = frame;
        if (lent_ >= 0) {
            const bool drawnHere = ImageOf(frame) >= 0;
            TakeBack takeBack = std::move(takeBack_);
            lent_ = -1;
            if (takeBack) {
                const Frame moved = takeBack();
                if (drawnHere) source = moved;
            }
        }
        if (!surface_) surface_ = MakeSurfacePresenter(handle_, window_, vsync_);
        return surface_ && surface_->Show(source);
    }

    void WaitForBlank() {
        if (vsync_) clock_.WaitForBlank();
    }

    HWND handle_;
    SDL_Window* window_;
    Uint32 windowId_;
    bool vsync_;
    RefreshClock clock_;
    std::unique_ptr<ShmImages> images_;
    std::unique_ptr<Presenter> surface_;  // for frames that do not fit the images
    int lent_ = -1;                       // the image the borrower draws into
    TakeBack takeBack_;
    std::unique_ptr<PageWarmer> warmer_;  // declared after images_, which outlive it
};

}  // namespace

bool WantsTwoImages(SDL_Window* window) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    return static_cast<std::int64_t>(width) * height >= kPairedPixels;
}

std::unique_ptr<Presenter> MakePairPresenter(HWND handle, SDL_Window* window, bool vsync) {
    if (!WantsTwoImages(window)) return nullptr;
    PreparedImages images = TakePreparedImages(handle, window);
    if (!images.images) {
        images.images = ShmImages::Make(window, 2);
        if (!images.images) return nullptr;
        // The first image is written by the first frame, the second not before the second.
        images.warmer = std::make_unique<PageWarmer>(
            images.images->Pixels(1), static_cast<std::size_t>(images.images->Pitch()) *
                                          static_cast<std::size_t>(images.images->Height()));
    }
    return std::make_unique<PairPresenter>(handle, window, vsync, std::move(images));
}

}  // namespace d3d9sw
