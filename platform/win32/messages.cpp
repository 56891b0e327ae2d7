// The message calls. Input reaches a thread's queue only when that thread looks for messages:
// PeekMessageA and GetMessageA first move SDL's pending events into the queues of the windows
// they are for. Only the thread that started video touches SDL's event queue.
#include <SDL2/SDL.h>

#include <vector>

#include "platform/debug_channel.h"
#include "platform/win32/event_translation.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/video_state.h"
#include "platform/win32/window_registry.h"

namespace {

// Must stay equal to the value MessageFilter::Matches compares with, or the filter would be
// accepted here and match nothing there.
const HWND threadMessagesOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

void TransferSdlEvents() {
    // Other threads skip this step and see only what has been posted to their queues.
    if (!platform::OnVideoThread()) return;
    SDL_PumpEvents();
    // All of it at once: a focus loss is judged together with the events just before it.
    std::vector<SDL_Event> events;
    SDL_Event chunk[32];
    int count;
    // Drains SDL's queue 32 events at a time: 70 events come as 32, 32 and 6, and the next call
    // returns 0. An error gives a negative count and ends the loop too.
    while ((count = SDL_PeepEvents(chunk, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
        events.insert(events.end(), chunk, chunk + count);
    }
    platform::DropFocusLossReleases(events);
    std::vector<MSG> messages;
    for (const SDL_Event& event : events) {
        const HWND window = platform::WindowOfSdlId(platform::SdlWindowIdOf(event));
        const std::optional<platform::WindowRecord> record = platform::LookUpWindow(window);
        // An event whose window has no record is dropped; it has already left SDL's queue.
        if (!record) continue;
        platform::EventTarget target{window, {0, 0}, false};
        // Mouse events give positions inside the window, and the window's origin turns them into
        // screen positions.
        SDL_GetWindowPosition(record->sdlWindow, &target.origin.x, &target.origin.y);
        target.minimized = (SDL_GetWindowFlags(record->sdlWindow) & SDL_WINDOW_MINIMIZED) != 0;
        messages.clear();
        platform::TranslateEvent(event, target, messages);
        // Posts to the queue stored with the window, not to the caller's own.
        for (const MSG& message : messages) record->queue->Post(message);
    }
}

// GetMessageA answers -1 for a window filter that names no window of ours.
bool ValidFilterWindow(HWND window) {
    return window == nullptr || window == threadMessagesOnly || IsWindow(window);
}

// SDL_GetTicks is also the clock behind SDL's event timestamps, so posted messages and input can
// be compared by time.
MSG Posted(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return MSG{window, message, wParam, lParam, SDL_GetTicks(), platform::LastPointerPosition()};
}

// Works out the character for a virtual key from the modifiers held now; 0 means that the key
// types nothing.
char CharacterOf(WPARAM virtualKey) {
    const SDL_Keymod modifiers = SDL_GetModState();
    if (modifiers & (KMOD_CTRL | KMOD_ALT)) return 0;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // Shift and Caps Lock cancel each other out: either one alone gives 'A', both together
        // give 'a'.
        const bool upper = ((modifiers & KMOD_SHIFT) != 0) != ((modifiers & KMOD_CAPS) != 0);
        return static_cast<char>(upper ? virtualKey : virtualKey - 'A' + 'a');
    }
    if (virtualKey >= '0' && virtualKey <= '9') {
        // What a shifted digit types depends on the keyboard layout, so it gives no character.
        return (modifiers & KMOD_SHIFT) ? 0 : static_cast<char>(virtualKey);
    }
    switch (virtualKey) {
        case VK_SPACE:
        case VK_RETURN:
        case VK_BACK:
        case VK_TAB:
        case VK_ESCAPE:
            return static_cast<char>(virtualKey);
        default:
            return 0;
    }
}

}  // namespace

BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (message == nullptr)
        return platform::Refuse(platform::Channel::kWin32, FALSE, "no message to fill");
    // Comes before Take so that input already waiting in SDL can be found by this very call.
    TransferSdlEvents();
    return platform::CurrentQueue()->Take({window, filterMin, filterMax},
                                          (removeFlags & PM_REMOVE) != 0, message);
}

BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
    if (message == nullptr || !ValidFilterWindow(window)) {
        return platform::Refuse(platform::Channel::kWin32, -1,
                                "no message to fill, or no such window");
    }
    const std::shared_ptr<platform::MessageQueue> queue = platform::CurrentQueue();
    const platform::MessageFilter filter{window, filterMin, filterMax};
    for (;;) {
        TransferSdlEvents();
        // WM_QUIT is removed and copied like any other message, so the caller finds the exit code
        // in wParam even though the result is 0.
        if (queue->Take(filter, true, message)) return message->message == WM_QUIT ? 0 : TRUE;
        if (platform::OnVideoThread()) {
            // Wakes for input at once and looks again for posts from other threads soon.
            SDL_WaitEventTimeout(nullptr, 10);
        } else {
            // A post ends this wait early. The limit bounds the delay when a post lands between
            // Take and the start of the wait.
            queue->WaitForPost(std::chrono::milliseconds(100));
        }
    }
}

// The key message itself is unchanged and still has to be dispatched. System keys count as
// translated but produce no character.
BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr) return FALSE;
    switch (message->message) {
        case WM_KEYDOWN: {
            const char character = CharacterOf(message->wParam);
            if (character != 0) {
                // WM_CHAR goes to the back of the queue, so it is seen after messages that were
                // already waiting.
                PostMessageA(message->hwnd, WM_CHAR, static_cast<unsigned char>(character),
                             message->lParam);
            }
            return TRUE;
        }
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            return TRUE;
        default:
            return FALSE;
    }
}

LRESULT DispatchMessageA(const MSG* message) {
    // Messages without a window, WM_QUIT among them, have no procedure to go to.
    if (message == nullptr || message->hwnd == nullptr) return 0;
    return platform::SendToWindow(message->hwnd, message->message, message->wParam,
                                  message->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const MSG posted = Posted(window, message, wParam, lParam);
    // Without a window the message goes to the calling thread's own queue, and only that thread
    // can take it.
    if (window == nullptr) {
        platform::CurrentQueue()->Post(posted);
        return TRUE;
    }
    const std::optional<platform::WindowRecord> record = platform::LookUpWindow(window);
    if (!record) return platform::Refuse(platform::Channel::kWin32, FALSE, "no such window");
    // The window's own queue receives it, so a thread can post to a window that another thread
    // serves.
    record->queue->Post(posted);
    return TRUE;
}

// Only queues WM_QUIT and returns. The loop ends when GetMessageA reaches it, after the messages
// queued earlier that its filter accepts.
void PostQuitMessage(int exitCode) {
    platform::CurrentQueue()->Post(Posted(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0));
}
