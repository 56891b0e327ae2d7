// Images in memory shared with the X server, put on a window by our own requests on SDL's
// connection; Xlib's types stay in shm_images.cpp.
#pragma once

#include <cstdint>
#include <memory>

struct SDL_Window;

namespace d3d9sw {

class ShmImages {
  public:
    // `count` images of the window's size in its visual, when that visual holds X8R8G8B8 rows
    // and the server shares memory with us; null otherwise.
    static std::unique_ptr<ShmImages> Make(SDL_Window* window, int count);
    virtual ~ShmImages() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int Pitch() const = 0;  // bytes
    virtual std::uint8_t* Pixels(int image) const = 0;
    // Sends image `image` to the window and returns without waiting for the server to read it.
    virtual bool Put(int image) = 0;
    // Waits until the server has done with every image put so far.
    virtual bool Sync() = 0;
};

}  // namespace d3d9sw
