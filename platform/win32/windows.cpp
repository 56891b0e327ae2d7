// Window classes and windows over SDL windows. A window is created hidden and borderless when
// WS_POPUP asks for it; its visibility and minimised state are read back from SDL, so they are
// what the window system reports rather than what was last asked for.
#include <SDL2/SDL.h>

#include <atomic>

#include "platform/d3d9/window_pixels.h"
#include "platform/debug_channel.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/video_state.h"
#include "platform/win32/window_registry.h"
#include "platform/win32/window_sdl.h"

namespace {

// Carries out the Win32 window calls by resolving a handle through the registry and acting on the
// SDL window behind it. CreateWindowExA needs a registered class first, as the window's procedure
// comes from there; it then starts video, creates the SDL window and registers it. DestroyWindow
// takes the same things down again, with the procedure and the end hook called on the way. Only
// the cursor and the hook are kept here, as atomics shared by the whole process.
constexpr DWORD styleVisible = 0x10000000;                 // WS_VISIBLE
constexpr int useDefault = static_cast<int>(0x80000000u);  // CW_USEDEFAULT

// The pointer shown when no one asked for none: stands in for the standard arrow.
const HCURSOR arrowCursor = reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(0x10003));
std::atomic<HCURSOR> currentCursor{arrowCursor};
std::atomic<platform::WindowEndHook> windowEndHook{nullptr};

// Off the video thread, or before video has started, this does nothing and the choice merely stays
// in currentCursor; CreateWindowExA calls it again once video is up. Only shown or hidden reaches
// SDL, not which cursor was chosen.
void ApplyCursor() {
    if (platform::OnVideoThread()) {
        SDL_ShowCursor(currentCursor.load() != nullptr ? SDL_ENABLE : SDL_DISABLE);
    }
}

// An unknown window yields 0, so IsWindowVisible and IsIconic answer false for it without a check
// of their own.
Uint32 Flags(HWND window) {
    SDL_Window* sdlWindow = platform::SdlWindowOf(window);
    return sdlWindow != nullptr ? SDL_GetWindowFlags(sdlWindow) : 0;
}

}  // namespace

namespace platform {

SDL_Window* SdlWindowOf(HWND window) {
    const std::optional<WindowRecord> record = LookUpWindow(window);
    return record ? record->sdlWindow : nullptr;
}

void SetWindowEndHook(WindowEndHook hook) {
    windowEndHook.store(hook);
}

}  // namespace platform

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    return windowClass != nullptr ? platform::AddWindowClass(*windowClass) : 0;
}

HWND GetDesktopWindow() {
    return platform::DesktopWindowHandle();
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (rect == nullptr)
        return platform::Refuse(platform::Channel::kWin32, FALSE, "no rectangle to fill");
    int width = 0, height = 0;
    // The desktop has no registry entry, so it must be told apart before the lookup. Asking for
    // its size may start video.
    if (window == platform::DesktopWindowHandle()) {
        if (!platform::DesktopSize(&width, &height)) return FALSE;
    } else {
        SDL_Window* sdlWindow = platform::SdlWindowOf(window);
        if (sdlWindow == nullptr)
            return platform::Refuse(platform::Channel::kWin32, FALSE, "no such window");
        SDL_GetWindowSize(sdlWindow, &width, &height);
    }
    *rect = RECT{0, 0, width, height};
    return TRUE;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND, HMENU, HINSTANCE, LPVOID) {
    // Checked before video starts, so an unknown class costs nothing but the SDL error text left
    // for the caller.
    const WNDPROC procedure = platform::ProcedureOfClass(className);
    if (procedure == nullptr) {
        SDL_SetError("no window class named \"%s\"", className != nullptr ? className : "");
        return nullptr;
    }
    if (!platform::InitVideo()) return nullptr;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    // x alone decides: when it is the default, y is overwritten whatever was passed. Width and
    // height below work the same way and give 640 by 640.
    if (x == useDefault) x = y = static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    if (width == useDefault) width = height = 640;
    // Sizes of zero or less are raised to 1, each side on its own: 0 by 200 becomes 1 by 200.
    SDL_Window* sdlWindow = SDL_CreateWindow(windowName != nullptr ? windowName : "", x, y,
                                             width > 0 ? width : 1, height > 0 ? height : 1, flags);
    if (sdlWindow == nullptr) return nullptr;
    // CurrentQueue is asked on the creating thread, which ties the window's messages to that
    // thread.
    const HWND window = platform::AddWindow(sdlWindow, procedure, platform::CurrentQueue());
    ApplyCursor();
    // Has to follow AddWindow, because ShowWindow finds the SDL window through the handle.
    if (style & styleVisible) ShowWindow(window, SW_SHOW);
    return window;
}

BOOL ShowWindow(HWND window, int showCommand) {
    SDL_Window* sdlWindow = platform::SdlWindowOf(window);
    if (sdlWindow == nullptr) return FALSE;
    // Read before anything changes: the result tells whether the window was visible earlier, not
    // whether the command worked.
    const BOOL wasVisible = IsWindowVisible(window);
    switch (showCommand) {
        case SW_HIDE:
            SDL_HideWindow(sdlWindow);
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case 7:   // SW_SHOWMINNOACTIVE
        case 11:  // SW_FORCEMINIMIZE
            // Shown first because windows are created hidden, and a minimised window still counts
            // as visible.
            SDL_ShowWindow(sdlWindow);
            SDL_MinimizeWindow(sdlWindow);
            break;
        case SW_SHOWMAXIMIZED:
            SDL_ShowWindow(sdlWindow);
            SDL_MaximizeWindow(sdlWindow);
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            SDL_ShowWindow(sdlWindow);
            SDL_RestoreWindow(sdlWindow);
            break;
        case 4:  // SW_SHOWNOACTIVATE
        case SW_SHOW:
        case 8:  // SW_SHOWNA
        case SW_SHOWDEFAULT:
            SDL_ShowWindow(sdlWindow);
            break;
        // An unknown command leaves the window alone and still returns its visibility.
        default:
            break;
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND window) {
    // Sends no message and paints nothing; it only tells whether the handle has an SDL window.
    return platform::SdlWindowOf(window) != nullptr;
}

BOOL DestroyWindow(HWND window) {
    if (!platform::BeginDestroyWindow(window)) return FALSE;
    const std::optional<platform::WindowRecord> record = platform::LookUpWindow(window);
    platform::SendToWindow(window, WM_DESTROY, 0, 0);
    platform::RemoveWindow(window);
    record->queue->DropWindow(window);
    if (const platform::WindowEndHook hook = windowEndHook.load()) hook(window);
    d3d9sw::ForgetWindowPixels(window);
    SDL_DestroyWindow(record->sdlWindow);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    return platform::LookUpWindow(window).has_value();
}

BOOL IsWindowVisible(HWND window) {
    const Uint32 flags = Flags(window);
    // The minimised flag is not consulted, so a minimised window can be both visible and iconic.
    return (flags & SDL_WINDOW_SHOWN) != 0 && (flags & SDL_WINDOW_HIDDEN) == 0;
}

BOOL IsIconic(HWND window) {
    return (Flags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

HCURSOR SetCursor(HCURSOR cursor) {
    // Swapped in one step, so two threads setting cursors each get back the one they replaced. The
    // first call returns arrowCursor; passing null hides the pointer.
    const HCURSOR previous = currentCursor.exchange(cursor);
    ApplyCursor();
    return previous;
}
