/*
 * Creates windows through the Win32 calls and pushes input for them into SDL's event queue. Window
 * classes are registered once per name and kept when a window goes, so later windows share them.
 * Messages are read from one queue for all windows, either taken away or dispatched.
 */
#include "tests/support/test_window.h"

#include "platform/win32/window_registry.h"
#include "platform/win32/window_sdl.h"

namespace testsupport {

HWND CreateTestWindow(const WindowOptions& options) {
    if (!platform::InitVideo()) return nullptr;
    // A second window with the same procedure skips registration, which would fail for a name
    // already in use.
    const WNDPROC registered = platform::ProcedureOfClass(options.className);
    if (registered == nullptr) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = options.procedure;
        windowClass.lpszClassName = options.className;
        if (RegisterClassA(&windowClass) == 0) return nullptr;
    } else if (registered != options.procedure) {
        return nullptr;
    }
    HWND window =
        CreateWindowExA(0, options.className, options.title, WS_POPUP, 0, 0, options.width,
                        options.height, nullptr, nullptr, nullptr, nullptr);
    if (window != nullptr && options.shown) ShowWindow(window, SW_SHOW);
    return window;
}

TestWindow::~TestWindow() {
    if (IsWindow(window_)) DestroyWindow(window_);
    // Runs after the destruction so that messages queued by it are taken too.
    DrainMessages();
}

Uint32 TestWindow::SdlId() const {
    return SDL_GetWindowID(platform::SdlWindowOf(window_));
}

bool TestWindow::PushKey(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod,
                         Uint8 repeat) const {
    SDL_Event event = {};
    event.key.type = type;
    event.key.windowID = SdlId();
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    // SDL_PushEvent gives 0 when a filter drops the event and a negative value on error; both
    // become false.
    return SDL_PushEvent(&event) == 1;
}

bool PushWindowEvent(Uint8 which, Uint32 windowId) {
    SDL_Event event = {};
    event.window.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId;
    event.window.event = which;
    return SDL_PushEvent(&event) == 1;
}

std::vector<MSG> DrainMessages() {
    std::vector<MSG> taken;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) taken.push_back(message);
    return taken;
}

// Loops until the queue is empty, so messages a procedure posts while handling one are dispatched
// in the same call.
void DispatchMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

}  // namespace testsupport
