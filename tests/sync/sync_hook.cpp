// Preloaded into the real program by sync_run.sh: stands in front of SDL's surface present and
// writes to SYNC_PROBE_FILE one line per frame, "frame PRESENTED LAG PULSE": the monotonic time
// at which the frame reached the window, how long after the time it was drawn for (the first
// monotonic clock read on the presenting thread after the frame before it), and how far the pulse
// in it has grown (its width on the centre row over its full width, 0 to 1; -1 without a pulse).
// Made for the click-track show, whose pulse is the only red picture. The program itself is not
// changed and reads nothing of this.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The pulse at full size on a 1920-pixel-wide view (app/schedule.cpp).
constexpr double kFullPulseWidth = 900.0;
constexpr double kViewWidth = 1920.0;

using ClockGettime = int (*)(clockid_t, timespec*);

ClockGettime RealClock() {
    static auto next = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return next;
}

long long Nanoseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

long long Now() {
    timespec now{};
    RealClock()(CLOCK_MONOTONIC, &now);
    return Nanoseconds(now);
}

// Set on the presenting thread after each present; the next clock read there takes it.
thread_local bool armed = false;
thread_local long long drawnFor = -1;

int ProbeFile() {
    static int fd = [] {
        const char* path = std::getenv("SYNC_PROBE_FILE");
        return path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

bool Red(Uint32 pixel, const SDL_PixelFormat* format) {
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(pixel, format, &r, &g, &b);
    return r > 160 && g < 96 && b < 96;
}

// The pulse's width on the centre row over its full width, or -1 where there is none.
double PulseFraction(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || surface->format->BytesPerPixel != 4 || surface->w <= 0) return -1.0;
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                      (surface->h / 2) * surface->pitch);
    int red = 0;
    for (int x = 0; x < surface->w; ++x) red += Red(row[x], surface->format) ? 1 : 0;
    if (red == 0) return -1.0;
    return red / (kFullPulseWidth * surface->w / kViewWidth);
}

}  // namespace

extern "C" int clock_gettime(clockid_t id, timespec* t) {
    const int result = RealClock()(id, t);
    if (armed && id == CLOCK_MONOTONIC && result == 0) {
        armed = false;
        drawnFor = Nanoseconds(*t);
    }
    return result;
}

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    static auto next =
        reinterpret_cast<int (*)(SDL_Window*)>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface"));
    const int result = next ? next(window) : -1;
    if (result != 0) return result;
    const long long presented = Now();
    const double pulse = PulseFraction(window);
    if (ProbeFile() >= 0) {
        char line[96];
        const int n = std::snprintf(line, sizeof line, "frame %lld %lld %.5f\n", presented,
                                    drawnFor < 0 ? -1 : presented - drawnFor, pulse);
        if (n > 0) (void)!write(ProbeFile(), line, static_cast<size_t>(n));
    }
    armed = true;
    return result;
}
