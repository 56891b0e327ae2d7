// WinMain: the window, a short warm-up of its messages, the show, and out.
#include "app/startup.h"

#include <cstdio>

#include "app/input.h"
#include "app/timeline.h"
#include "platform/host.h"

HWND appWindow = nullptr;
std::int32_t desktopWidth = 0;
std::int32_t desktopHeight = 0;

namespace {

constexpr char appName[] = "Orvanthe";
constexpr int warmUpRounds = 50;

}  // namespace

bool PumpMessages() {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) return true;
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) return false;
    if (got > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    platform::KeepReasonsForUser();
    platform::UseMediaBesideProgram();

    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = appName;
    RegisterClassA(&windowClass);

    RECT desktop = {};
    GetClientRect(GetDesktopWindow(), &desktop);
    desktopWidth = desktop.right - desktop.left;
    desktopHeight = desktop.bottom - desktop.top;

    appWindow = CreateWindowExA(0, appName, appName, WS_POPUP, 0, 0, desktopWidth, desktopHeight,
                                nullptr, nullptr, instance, nullptr);
    if (appWindow == nullptr) {
        // Nothing could be shown: say so rather than run a show nobody sees.
        std::fprintf(stderr, "Orvanthe: cannot open a window (%s)\n",
                     platform::VideoFailureReason());
        return 1;
    }
    ShowWindow(appWindow, showCommand);
    UpdateWindow(appWindow);

    ClearKeyState();

    // Let the window settle; a quit request this early is dropped.
    MSG message;
    for (int round = 0; round < warmUpRounds; ++round) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            if (GetMessageA(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        // The pictures decode and the window's pixels come in while the warm-up sleeps, from
        // after the window's first events: those take a dozen round trips to the display
        // server, each of which would otherwise wait for a core.
        if (round == 0) {
            platform::PrepareToDraw(appWindow);
            PrepareTimeline();
        }
        Sleep(1);
    }

    RunTimeline();

    PostMessageA(appWindow, WM_CLOSE, 0, 0);
    return 0;
}
