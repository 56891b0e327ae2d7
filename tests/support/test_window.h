// Windows for tests and benchmarks on SDL's video (headless under SDL_VIDEODRIVER=dummy, as ctest
// runs them), of a class with the procedure the caller gives.
#pragma once

#include <SDL2/SDL.h>

#include <vector>

#include "platform/win32.h"

namespace testsupport {

struct WindowOptions {
    WNDPROC procedure = DefWindowProcA;
    // Registered on first use; a name already registered with another procedure is refused.
    const char* className = "TestWindow";
    const char* title = "Test";
    int width = 64;
    int height = 64;
    // A hidden window loses a Direct3D device, as a minimised one does.
    bool shown = false;
};

// A popup window; null without video or when the class belongs to another procedure.
HWND CreateTestWindow(const WindowOptions& options = {});

// A window for the lifetime of the object. Destroying it (unless the caller already did) also
// empties the message queue, so what one user left queued never reaches the next.
class TestWindow {
  public:
    explicit TestWindow(const WindowOptions& options = {}) : window_(CreateTestWindow(options)) {}
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND Handle() const { return window_; }
    Uint32 SdlId() const;
    // A key event as SDL delivers it to this window; false when SDL's queue refuses it.
    bool PushKey(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE,
                 Uint8 repeat = 0) const;

  private:
    HWND window_;
};

// A window event for any SDL window id; false when SDL's queue refuses it.
bool PushWindowEvent(Uint8 which, Uint32 windowId);
// Every queued message, taken without dispatching.
std::vector<MSG> DrainMessages();
void DispatchMessages();

}  // namespace testsupport
