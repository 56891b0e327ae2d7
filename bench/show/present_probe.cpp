// Preloaded into the real program by show_bench.py: stands between it and the calls that put a
// frame on the screen (SDL's two, and MIT-SHM's put of an image of its own, for a program that
// shows them itself), and writes to ORVANTHE_PROBE_FILE the monotonic time of the first
// one (once it has returned) and, at exit, how many there were and when each returned (from
// which the script counts the refreshes that passed without a new frame); for a breakdown of
// the start-up also when the window was made and each audio device opened. The program itself is
// not changed and reads nothing of this.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_AudioSpec;

namespace {

std::atomic<long> presents{0};
thread_local bool inSdlPresent = false;  // SDL's own put, already counted as its present
// Times of the presents, kept in memory until exit so that the show does no I/O for them.
constexpr long kKept = 1 << 16;
long long presentTimes[kKept];

void Note(const char* key, long long value) {
    const char* path = std::getenv("ORVANTHE_PROBE_FILE");
    if (!path) return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    char line[64];
    int n = std::snprintf(line, sizeof line, "%s %lld\n", key, value);
    if (n > 0) (void)!write(fd, line, static_cast<std::size_t>(n));
    close(fd);
}

long long Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void Presented() {
    const long long now = Now();
    const long index = presents.fetch_add(1);
    if (index < kKept) presentTimes[index] = now;
    if (index == 0) Note("first_present_ns", now);
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void WriteTimes() {
    const char* path = std::getenv("ORVANTHE_PROBE_FILE");
    const long count = presents.load();
    if (!path) return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    char line[64];
    for (long i = 0; i < count && i < kKept; ++i) {
        int n = std::snprintf(line, sizeof line, "present_ns %lld\n", presentTimes[i]);
        if (n > 0) (void)!write(fd, line, static_cast<std::size_t>(n));
    }
    close(fd);
}

struct AtExit {
    ~AtExit() {
        Note("presents", presents.load());
        WriteTimes();
    }
} atExit;

}  // namespace

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    static auto next = Next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    inSdlPresent = true;
    int result = next ? next(window) : -1;
    inSdlPresent = false;
    if (result == 0) Presented();
    return result;
}

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static auto next = Next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    if (next) next(renderer);
    Presented();
}

extern "C" int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int fromX,
                            int fromY, int toX, int toY, unsigned width, unsigned height,
                            int sendEvent) {
    static auto next = Next<int (*)(void*, unsigned long, void*, void*, int, int, int, int,
                                    unsigned, unsigned, int)>("XShmPutImage");
    int result =
        next ? next(display, drawable, gc, image, fromX, fromY, toX, toY, width, height, sendEvent)
             : 0;
    if (result && !inSdlPresent) Presented();
    return result;
}

extern "C" SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h,
                                        unsigned flags) {
    static auto next =
        Next<SDL_Window* (*)(const char*, int, int, int, int, unsigned)>("SDL_CreateWindow");
    SDL_Window* window = next ? next(title, x, y, w, h, flags) : nullptr;
    Note("window_ns", Now());
    return window;
}

extern "C" unsigned SDL_OpenAudioDevice(const char* device, int capture, const SDL_AudioSpec* want,
                                        SDL_AudioSpec* have, int changes) {
    static auto next =
        Next<unsigned (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int)>(
            "SDL_OpenAudioDevice");
    Note("audio_open_ns", Now());
    return next ? next(device, capture, want, have, changes) : 0;
}
