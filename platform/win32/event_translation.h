// Turns SDL events into the window messages Windows would send for the same input.
#pragma once

#include <SDL2/SDL_events.h>

#include <vector>

#include "platform/win32.h"

namespace platform {

// The window an event is for, and where that window is on the screen.
struct EventTarget {
    HWND window;
    POINT origin;
    bool minimized;
};

// The SDL window an event is addressed to; 0 for events of no window.
Uint32 SdlWindowIdOf(const SDL_Event& event);

// Removes the key releases SDL makes up when a window loses the keyboard focus: it releases every
// held key just before it reports the loss, where Windows sends the window no key-up at all.
// They are the run of key-ups that directly precedes a focus loss of the same window.
void DropFocusLossReleases(std::vector<SDL_Event>& events);

// Appends the messages for one event, in the order Windows sends them; events Windows has no
// message for (or keys it has no virtual key for) add nothing.
void TranslateEvent(const SDL_Event& event, const EventTarget& target, std::vector<MSG>& out);

// Screen position of the pointer as last reported by a mouse event.
POINT LastPointerPosition();

}  // namespace platform
