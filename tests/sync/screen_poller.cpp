// sync_screen_poller OUT: reads the centre row of the X screen as fast as the server answers and
// writes to OUT, whenever the pulse on it has changed, a line as sync_hook.cpp writes ("frame NS
// -1 PULSE"), the time being that of the read that first saw it. For a program whose present
// cannot be hooked (the Windows program under Wine); runs until SIGINT or SIGTERM.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include <csignal>
#include <cstdio>

namespace {

constexpr double kFullPulseWidth = 900.0;
constexpr double kViewWidth = 1920.0;

volatile std::sig_atomic_t stopRequested = 0;

void Stop(int) {
    stopRequested = 1;
}

long long Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool Red(unsigned long pixel, const XImage* image) {
    const unsigned long r = (pixel & image->red_mask) * 255 / image->red_mask;
    const unsigned long g = (pixel & image->green_mask) * 255 / image->green_mask;
    const unsigned long b = (pixel & image->blue_mask) * 255 / image->blue_mask;
    return r > 160 && g < 96 && b < 96;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sync_screen_poller OUT\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    Display* display = XOpenDisplay(nullptr);
    if (!out || !display) return 1;
    std::signal(SIGINT, &Stop);
    std::signal(SIGTERM, &Stop);
    const Window root = DefaultRootWindow(display);
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    int previous = -1;
    while (!stopRequested) {
        XImage* row = XGetImage(display, root, 0, height / 2, static_cast<unsigned>(width), 1,
                                AllPlanes, ZPixmap);
        const long long seen = Now();
        if (!row) break;
        int red = 0;
        for (int x = 0; x < width; ++x) red += Red(XGetPixel(row, x, 0), row) ? 1 : 0;
        XDestroyImage(row);
        if (red != previous) {
            const double pulse = red == 0 ? -1.0 : red / (kFullPulseWidth * width / kViewWidth);
            std::fprintf(out, "frame %lld -1 %.5f\n", seen, pulse);
            std::fflush(out);
            previous = red;
        }
    }
    XCloseDisplay(display);
    std::fclose(out);
    return 0;
}
