// Guarded by one lock so that other threads may post to, or ask about, a window; the lock is
// never held while a window procedure runs.
#include "platform/win32/window_registry.h"

#include "platform/debug_channel.h"

#include <SDL2/SDL_video.h>
#include <strings.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

// Keeps two tables under one mutex: window classes, found by name, and windows, found by handle. A
// window carries its own procedure and queue from AddWindow on, so later calls never go back to
// its class. Lookups copy the record out, and callers work on the copy once the lock is released.
// Removal takes two steps, BeginDestroyWindow and then RemoveWindow, and between them the handle
// still resolves.
struct ClassRecord {
    std::string name;
    WNDPROC procedure;
};

struct Entry {
    WindowRecord record;
    // Stays 0 for an entry without an SDL window; WindowOfSdlId turns 0 away, so such an entry is
    // never matched.
    Uint32 sdlWindowId = 0;
    bool destroying = false;
};

std::mutex registryMutex;
std::vector<ClassRecord> classes;
std::map<HWND, Entry> windows;
// Starts one step above the desktop's 0x10000, so windows get 0x10010, 0x10020 and so on and none
// can equal the desktop handle.
std::uintptr_t nextHandle = 0x10010;
constexpr std::uintptr_t handleStep = 0x10;
const HWND desktop = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10000));

}  // namespace

ATOM AddWindowClass(const WNDCLASSA& windowClass) {
    if (windowClass.lpszClassName == nullptr || windowClass.lpszClassName[0] == '\0' ||
        windowClass.lpfnWndProc == nullptr) {
        return platform::Refuse(platform::Channel::kWin32, ATOM{0},
                                "no class name or no window procedure");
    }
    std::lock_guard<std::mutex> lock(registryMutex);
    for (const ClassRecord& known : classes) {
        if (strcasecmp(known.name.c_str(), windowClass.lpszClassName) == 0) {
            return platform::Refuse(platform::Channel::kWin32, ATOM{0}, "class already registered");
        }
    }
    // Appended before the atom is computed, hence the - 1: the first class makes the size 1 and
    // gets 0xC000, the second 0xC001.
    classes.push_back({windowClass.lpszClassName, windowClass.lpfnWndProc});
    // Windows' atoms for registered classes start at 0xC000.
    return static_cast<ATOM>(0xC000 + classes.size() - 1);
}

WNDPROC ProcedureOfClass(const char* className) {
    if (className == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex);
    for (const ClassRecord& known : classes) {
        if (strcasecmp(known.name.c_str(), className) == 0) return known.procedure;
    }
    return nullptr;
}

HWND AddWindow(SDL_Window* sdlWindow, WNDPROC procedure, std::shared_ptr<MessageQueue> queue) {
    std::lock_guard<std::mutex> lock(registryMutex);
    const HWND handle = reinterpret_cast<HWND>(nextHandle);
    nextHandle += handleStep;
    const Uint32 sdlId = sdlWindow != nullptr ? SDL_GetWindowID(sdlWindow) : 0;
    windows[handle] = Entry{{handle, sdlWindow, procedure, std::move(queue)}, sdlId};
    return handle;
}

std::optional<WindowRecord> LookUpWindow(HWND window) {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = windows.find(window);
    if (it == windows.end()) return std::nullopt;
    // The copy shares ownership of the queue, which outlives RemoveWindow for as long as the copy
    // does; the SDL window is a bare pointer and gets no such protection.
    return it->second.record;
}

HWND WindowOfSdlId(Uint32 sdlWindowId) {
    if (sdlWindowId == 0) return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex);
    for (const auto& [handle, entry] : windows) {
        if (entry.sdlWindowId == sdlWindowId) return handle;
    }
    return nullptr;
}

bool BeginDestroyWindow(HWND window) {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = windows.find(window);
    // Refuses a second destroy, including one made by the window's own procedure while it handles
    // WM_DESTROY.
    if (it == windows.end() || it->second.destroying) return false;
    it->second.destroying = true;
    return true;
}

void RemoveWindow(HWND window) {
    std::lock_guard<std::mutex> lock(registryMutex);
    windows.erase(window);
}

LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // LookUpWindow has released the mutex by the time it returns. The mutex is not recursive, so a
    // procedure that called back into the registry would otherwise deadlock.
    const std::optional<WindowRecord> record = LookUpWindow(window);
    if (!record || record->procedure == nullptr) return 0;
    return record->procedure(window, message, wParam, lParam);
}

HWND DesktopWindowHandle() {
    return desktop;
}

}  // namespace platform
