// Starting SDL's video and the desktop it reports.
#include <SDL2/SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win32/desktop.h"
#include "platform/win32/video_state.h"
#include "platform/win32/window_sdl.h"

namespace platform {
namespace {

std::mutex videoMutex;
std::atomic<bool> videoReady{false};
std::thread::id videoThread;

std::atomic<int> desktopWidthOverride{0};
std::atomic<int> desktopHeightOverride{0};

bool IsHeadlessDriver(const char* driver) {
    return driver != nullptr &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
            std::strcmp(driver, "evdev") == 0);
}

// Without a runtime directory (or a socket path of its own) no Wayland compositor can be
// reached, and the Wayland library would say so on standard error while SDL merely probes.
bool WaylandReachable() {
    const char* socket = SDL_getenv("WAYLAND_DISPLAY");
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    return (runtime != nullptr && runtime[0] != '\0') || (socket != nullptr && socket[0] == '/');
}

void SkipWayland() {
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (std::strcmp(name, "wayland") == 0) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

}  // namespace

bool InitVideo() {
    std::lock_guard<std::mutex> lock(videoMutex);
    if (videoReady) return true;
    // SDL_GetHint also answers the SDL_VIDEODRIVER environment variable.
    const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool askedFor = requested != nullptr && requested[0] != '\0';
    // Ctrl+C and kill should end the program as usual rather than become an SDL_QUIT event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Characters come from the virtual keys (TranslateMessage), never from an input method, so
    // the compose table X11's input method would parse at start (some 15 ms for a UTF-8 locale)
    // is not wanted; a user's own XCOMPOSEFILE is left as it is.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    if (!askedFor && !WaylandReachable()) SkipWayland();
    const int started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (!askedFor) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (IsHeadlessDriver(driver) && !askedFor) {
        // SDL falls back to drawing into memory when it finds no display; a show nobody can
        // see is not what was asked for.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        SDL_SetError("no display found (only SDL's %s video driver is available)", driver);
        return false;
    }
    videoThread = std::this_thread::get_id();
    videoReady = true;
    return true;
}

const char* VideoFailureReason() {
    const char* reason = SDL_GetError();
    return reason != nullptr && reason[0] != '\0' ? reason : "unknown reason";
}

bool OnVideoThread() {
    if (!videoReady) return false;
    std::lock_guard<std::mutex> lock(videoMutex);
    return videoThread == std::this_thread::get_id();
}

bool DesktopSize(int* width, int* height) {
    const int overrideWidth = desktopWidthOverride, overrideHeight = desktopHeightOverride;
    if (overrideWidth > 0 && overrideHeight > 0) {
        *width = overrideWidth;
        *height = overrideHeight;
        return true;
    }
    if (!InitVideo()) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

void SetDesktopSize(int width, int height) {
    const bool valid = width > 0 && height > 0;
    desktopWidthOverride = valid ? width : 0;
    desktopHeightOverride = valid ? height : 0;
}

}  // namespace platform
