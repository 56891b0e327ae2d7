// Starting SDL's video and the desktop it reports.
#include <SDL2/SDL.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/desktop.h"
#include "platform/video_state.h"
#include "platform/window_sdl.h"

namespace platform {
namespace {

// Guards videoThread and makes starting SDL a single step, so two threads that call InitVideo
// together start it once.
std::mutex videoMutex;
std::atomic<bool> videoReady{false};
std::thread::id videoThread;

// Both are positive while an override is set and both are 0 without one.
std::atomic<int> desktopWidthOverride{0};
std::atomic<int> desktopHeightOverride{0};

bool IsHeadlessDriver(const char* driver) {
    return driver != nullptr &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

bool InitVideo() {
    std::lock_guard<std::mutex> lock(videoMutex);
    if (videoReady) return true;
    // SDL_GetHint also answers the SDL_VIDEODRIVER environment variable.
    const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // An empty hint counts as no request.
    const bool askedFor = requested != nullptr && requested[0] != '\0';
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (IsHeadlessDriver(driver) && !askedFor) {
        // SDL falls back to drawing into memory when it finds no display; a show nobody can
        // see is not what was asked for.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        SDL_SetError("no display found (only SDL's %s video driver is available)", driver);
        return false;
    }
    // Whichever thread gets here first becomes the video thread for good; later calls return early
    // above and leave it as it is.
    videoThread = std::this_thread::get_id();
    videoReady = true;
    return true;
}

// Until video has started no thread qualifies, not even the one that will start it.
bool OnVideoThread() {
    if (!videoReady) return false;
    std::lock_guard<std::mutex> lock(videoMutex);
    return videoThread == std::this_thread::get_id();
}

// An override answers without starting SDL. Otherwise the first call starts video, which makes the
// caller the video thread. On failure width and height keep their old values.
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

// One bad dimension clears both: 800 by 0 stores 0 and 0, and DesktopSize asks the display again.
void SetDesktopSize(int width, int height) {
    const bool valid = width > 0 && height > 0;
    desktopWidthOverride = valid ? width : 0;
    desktopHeightOverride = valid ? height : 0;
}

}  // namespace platform
