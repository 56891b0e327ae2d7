// Preloaded into a program that draws through OpenGL on a virtual X screen (Wine's Direct3D 9 over
// Mesa's software rasterizer), where frames reach the window as XPutImage or XShmPutImage of the
// whole back buffer: writes to SYNC_PROBE_FILE the same lines as sync_hook.cpp, without the lag
// (the program's clock is its own).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kFullPulseWidth = 900.0;
constexpr double kViewWidth = 1920.0;
// Smaller images are not frames of the show (cursors, icons).
constexpr int kSmallestFrame = 640;

long long Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int ProbeFile() {
    static int fd = [] {
        const char* path = std::getenv("SYNC_PROBE_FILE");
        return path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

bool Red(unsigned long pixel, const XImage* image) {
    const unsigned long r = (pixel & image->red_mask) * 255 / image->red_mask;
    const unsigned long g = (pixel & image->green_mask) * 255 / image->green_mask;
    const unsigned long b = (pixel & image->blue_mask) * 255 / image->blue_mask;
    return r > 160 && g < 96 && b < 96;
}

void Note(XImage* image, int srcY, unsigned height) {
    if (!image || image->width < kSmallestFrame || ProbeFile() < 0) return;
    if (image->red_mask == 0 || image->green_mask == 0 || image->blue_mask == 0) return;
    const long long presented = Now();
    const int y = srcY + static_cast<int>(height / 2);
    int red = 0;
    for (int x = 0; x < image->width; ++x) red += Red(XGetPixel(image, x, y), image) ? 1 : 0;
    const double pulse = red == 0 ? -1.0 : red / (kFullPulseWidth * image->width / kViewWidth);
    char line[96];
    const int n = std::snprintf(line, sizeof line, "frame %lld -1 %.5f\n", presented, pulse);
    if (n > 0) (void)!write(ProbeFile(), line, static_cast<size_t>(n));
}

}  // namespace

extern "C" int XPutImage(Display* display, Drawable d, GC gc, XImage* image, int srcX, int srcY,
                         int destX, int destY, unsigned width, unsigned height) {
    static auto next = reinterpret_cast<int (*)(Display*, Drawable, GC, XImage*, int, int, int, int,
                                                unsigned, unsigned)>(dlsym(RTLD_NEXT, "XPutImage"));
    const int result = next(display, d, gc, image, srcX, srcY, destX, destY, width, height);
    if (width >= kSmallestFrame) {
        XSync(display, False);
        Note(image, srcY, height);
    }
    return result;
}

extern "C" Bool XShmPutImage(Display* display, Drawable d, GC gc, XImage* image, int srcX, int srcY,
                             int destX, int destY, unsigned width, unsigned height,
                             Bool sendEvent) {
    static auto next =
        reinterpret_cast<Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned,
                                  unsigned, Bool)>(dlsym(RTLD_NEXT, "XShmPutImage"));
    const Bool result =
        next(display, d, gc, image, srcX, srcY, destX, destY, width, height, sendEvent);
    if (width >= kSmallestFrame) {
        XSync(display, False);
        Note(image, srcY, height);
    }
    return result;
}
