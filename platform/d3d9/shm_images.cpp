// Shared-memory images (MIT-SHM) on SDL's own X connection, so that requests stay in order with
// SDL's. Each segment is marked for removal as soon as the server has attached it, so none is
// left behind however the process ends.
#include "platform/d3d9/shm_images.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <memory>
#include <vector>

namespace d3d9sw {

namespace {

// Shows frames through memory shared with the X server, so the pixels need not travel over the
// connection. Make checks the window system, the extension and the visual, then creates all images
// at the window's current size, or returns null. Pixels gives the rows to draw into and Put only
// queues their display, so the server may still be reading them until Sync returns. The flag below
// carries an attach error from Xlib's handler, which receives no context of ours, back to Add.
std::atomic<bool> attachFailed{false};

int NoteAttachError(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

// The masks must match exactly, so that pixels can be shown without conversion.
bool HoldsX8R8G8B8(const XWindowAttributes& attributes) {
    const Visual* visual = attributes.visual;
    return attributes.depth >= 24 && visual != nullptr && visual->red_mask == 0xff0000 &&
           visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
}

// The image keeps a pointer to its segment's record: neither may move.
struct Image {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
};

class XShmImages final : public ShmImages {
  public:
    XShmImages(Display* display, ::Window window) : display_(display), window_(window) {}

    ~XShmImages() override {
        for (const std::unique_ptr<Image>& image : images_) {
            XShmDetach(display_, &image->segment);
            // The segment is released by shmdt, so the image gives up its pointer before it is
            // destroyed.
            image->image->data = nullptr;
            XDestroyImage(image->image);
            shmdt(image->segment.shmaddr);
        }
        if (gc_) XFreeGC(display_, gc_);
        // Sends the queued detach requests and waits until the server has handled them.
        XSync(display_, False);
    }

    // On failure the images made so far stay in images_, and the destructor releases them.
    bool Create(const XWindowAttributes& attributes, int count) {
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        if (!gc_) return false;
        for (int i = 0; i < count; ++i)
            if (!Add(attributes)) return false;
        return true;
    }

    // All images are made from the same attributes, so the first speaks for the rest; at least one
    // must exist.
    int Width() const override { return images_[0]->image->width; }
    int Height() const override { return images_[0]->image->height; }
    int Pitch() const override { return images_[0]->image->bytes_per_line; }
    std::uint8_t* Pixels(int image) const override {
        return reinterpret_cast<std::uint8_t*>(
            images_[static_cast<std::size_t>(image)]->image->data);
    }

    bool Put(int image) override {
        XImage* x = images_[static_cast<std::size_t>(image)]->image;
        // The final False asks for no completion event.
        if (!XShmPutImage(display_, window_, gc_, x, 0, 0, 0, 0, static_cast<unsigned>(x->width),
                          static_cast<unsigned>(x->height), False))
            return false;
        // Without the flush the request could sit in Xlib's buffer and the frame would appear
        // late.
        XFlush(display_);
        return true;
    }

    bool Sync() override { return XSync(display_, False) != 0; }

  private:
    bool Add(const XWindowAttributes& attributes) {
        auto owned = std::make_unique<Image>();
        Image& image = *owned;
        image.image = XShmCreateImage(display_, attributes.visual,
                                      static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                                      &image.segment, static_cast<unsigned>(attributes.width),
                                      static_cast<unsigned>(attributes.height));
        if (!image.image) return false;
        // Rows must be whole multiples of 16 bytes: a width of 1366 gives 5464 bytes, which leaves
        // 8 over, and is refused.
        if (image.image->bits_per_pixel != 32 || image.image->bytes_per_line % 16 != 0) {
            XDestroyImage(image.image);
            return false;
        }
        const auto bytes = static_cast<std::size_t>(image.image->bytes_per_line) *
                           static_cast<std::size_t>(image.image->height);
        image.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        // shmat reports failure as -1, not null, so both values are tested below.
        void* address = image.segment.shmid >= 0 ? shmat(image.segment.shmid, nullptr, 0) : nullptr;
        if (address == nullptr || address == reinterpret_cast<void*>(-1)) {
            if (image.segment.shmid >= 0) shmctl(image.segment.shmid, IPC_RMID, nullptr);
            XDestroyImage(image.image);
            return false;
        }
        image.segment.shmaddr = image.image->data = static_cast<char*>(address);
        image.segment.readOnly = True;
        // A server that cannot reach our memory (another host, another namespace) answers with
        // an error, which would otherwise end the process.
        attachFailed = false;
        XErrorHandler previous = XSetErrorHandler(&NoteAttachError);
        const bool sent = XShmAttach(display_, &image.segment) != 0;
        // Errors arrive asynchronously. This round trip brings the attach error in while our
        // handler is still installed.
        XSync(display_, False);
        XSetErrorHandler(previous);
        // Done after the round trip, when the server has had its chance to attach; the memory
        // itself lasts until the last side detaches.
        shmctl(image.segment.shmid, IPC_RMID, nullptr);
        if (!sent || attachFailed) {
            if (sent) XShmDetach(display_, &image.segment);
            image.image->data = nullptr;
            XDestroyImage(image.image);
            shmdt(address);
            return false;
        }
        // Moving the pointer leaves the Image at its heap address, so the segment address held by
        // the XImage stays valid as the vector grows.
        images_.push_back(std::move(owned));
        return true;
    }

    Display* display_;
    ::Window window_;
    GC gc_ = nullptr;
    std::vector<std::unique_ptr<Image>> images_;
};

}  // namespace

std::unique_ptr<ShmImages> ShmImages::Make(SDL_Window* window, int count) {
    SDL_SysWMinfo info;
    // SDL reads the version from the structure before filling it, so it must be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    Display* display = info.info.x11.display;
    if (!XShmQueryExtension(display)) return nullptr;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return nullptr;
    if (!HoldsX8R8G8B8(attributes) || attributes.width <= 0 || attributes.height <= 0)
        return nullptr;
    auto images = std::make_unique<XShmImages>(display, info.info.x11.window);
    // Returning here destroys the partly built set, which detaches and frees what was created.
    if (!images->Create(attributes, count)) return nullptr;
    return images;
}

}  // namespace d3d9sw
