// The floor the show is measured against: the least a program can do to keep a borderless
// desktop-sized window on the screen at 60 Hz. It opens the window as the show does (hidden,
// borderless, then shown), fills SDL's window surface once and presents that same frame on a
// 60 Hz clock for the seconds given, or as fast as the X server takes it when a present runs
// late. What it costs is what SDL and the X server cost with no drawing at all.
// usage: orvanthe_floor [SECONDS]
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void Fill(SDL_Surface* surface) {
    for (int y = 0; y < surface->h; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                             static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x)
            row[x] = static_cast<std::uint32_t>(((x ^ y) & 0x40) != 0 ? 0x404040 : 0x202020);
    }
}

// Presents the surface until `seconds` have passed; false when a present fails.
bool PresentFor(SDL_Window* window, double seconds) {
    const auto period = std::chrono::nanoseconds(1'000'000'000 / 60);
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    auto due = Clock::now();
    while (Clock::now() < end) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        std::this_thread::sleep_until(due);
        if (SDL_UpdateWindowSurface(window) != 0) return false;
        due += period;
        const auto now = Clock::now();
        if (due < now) due = now;  // late: the next goes out at once, at the server's pace
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "orvanthe_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) mode.w = 640, mode.h = 480;
    SDL_Window* window =
        SDL_CreateWindow("floor", 0, 0, mode.w, mode.h, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (window) SDL_ShowWindow(window);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) {
        std::fprintf(stderr, "orvanthe_floor: %s\n", SDL_GetError());
        return 1;
    }
    Fill(surface);
    const bool shown = PresentFor(window, seconds);
    if (!shown) std::fprintf(stderr, "orvanthe_floor: %s\n", SDL_GetError());
    SDL_DestroyWindow(window);
    SDL_Quit();
    return shown ? 0 : 1;
}
