// Keys follow Windows' rules for system keys: anything pressed or released with Alt held, Alt
// itself and F10 arrive as WM_SYSKEYDOWN/WM_SYSKEYUP. The lParam of a key message carries the
// repeat count, scan code, extended flag, Alt (bit 29), previous state (30) and transition (31).
#include "platform/win32/event_translation.h"

#include <atomic>

#include "platform/win32/key_map.h"

namespace platform {
namespace {

// Holds x in the high half and y in the low half. One atomic value keeps a reader on another
// thread from pairing the x of one event with the y of the next.
std::atomic<std::uint64_t> lastPointer{0};

void RememberPointer(POINT screen) {
    // y goes through an unsigned 32-bit type first. Widened directly, a y of -5 would carry its
    // sign bits into the upper half and overwrite x.
    lastPointer = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(screen.x)) << 32) |
                  static_cast<std::uint32_t>(screen.y);
}

// Two signed 16-bit coordinates in one lParam, as MAKELPARAM packs them.
LPARAM PackPoint(int x, int y) {
    // The cast to WORD cuts off the sign bits, so a negative x cannot spill into y: (-1, 2)
    // becomes 0x0002FFFF. Readers must take each half back as a signed 16-bit number.
    return static_cast<LPARAM>(static_cast<std::uint32_t>(static_cast<WORD>(x)) |
                               (static_cast<std::uint32_t>(static_cast<WORD>(y)) << 16));
}

// The buttons come from the caller, but Shift and Ctrl are read from SDL's state at the moment of
// translation.
WPARAM MouseKeys(Uint32 buttons) {
    WPARAM keys = 0;
    if (buttons & SDL_BUTTON_LMASK) keys |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) keys |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) keys |= MK_MBUTTON;
    const SDL_Keymod modifiers = SDL_GetModState();
    if (modifiers & KMOD_SHIFT) keys |= MK_SHIFT;
    if (modifiers & KMOD_CTRL) keys |= MK_CONTROL;
    return keys;
}

// The position comes from lastPointer, so a mouse event has to call RememberPointer before it
// builds its messages; otherwise they would carry the previous position.
MSG Message(const EventTarget& target, const SDL_Event& event, UINT message, WPARAM wParam,
            LPARAM lParam) {
    return MSG{target.window,        message, wParam, lParam, event.common.timestamp,
               LastPointerPosition()};
}

void TranslateKey(const SDL_KeyboardEvent& key, const SDL_Event& event, const EventTarget& target,
                  std::vector<MSG>& out) {
    const KeyCode code = KeyCodeFor(key.keysym);
    if (code.virtualKey == 0) return;
    const bool down = key.type == SDL_KEYDOWN;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    // Alt is named by its key code as well, because its own release may arrive when the modifier
    // is no longer set.
    const bool system = alt || code.virtualKey == VK_MENU || code.virtualKey == VK_F10;
    // A key being released was down before, so bit 30 is set on every key-up; on a key-down it
    // marks auto-repeat.
    const bool wasDown = down ? key.repeat != 0 : true;
    // With scan code 0x1E and Alt held, a first press gives 0x201E0001 and the release 0xE01E0001.
    // The repeat count in the low word is always 1, since SDL reports each repeat as an event of
    // its own.
    const std::uint32_t bits = 1u | (static_cast<std::uint32_t>(code.scanCode) << 16) |
                               (code.extended ? 1u << 24 : 0u) | (alt ? 1u << 29 : 0u) |
                               (wasDown ? 1u << 30 : 0u) | (down ? 0u : 1u << 31);
    const UINT message =
        down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    out.push_back(Message(target, event, message, code.virtualKey, static_cast<LPARAM>(bits)));
}

void TranslateButton(const SDL_MouseButtonEvent& button, const SDL_Event& event,
                     const EventTarget& target, std::vector<MSG>& out) {
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    UINT message;
    Uint32 mask;
    switch (button.button) {
        case SDL_BUTTON_LEFT:
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            mask = SDL_BUTTON_LMASK;
            break;
        case SDL_BUTTON_RIGHT:
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            mask = SDL_BUTTON_RMASK;
            break;
        case SDL_BUTTON_MIDDLE:
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            mask = SDL_BUTTON_MMASK;
            break;
        default:
            // Other buttons add no message and leave the remembered pointer position alone.
            return;
    }
    RememberPointer({target.origin.x + button.x, target.origin.y + button.y});
    // wParam tells the buttons held after this change.
    Uint32 held = SDL_GetMouseState(nullptr, nullptr);
    // Events are translated in batches, so SDL's button state may already reflect later ones.
    // Setting or clearing this event's own button keeps its message consistent with itself.
    held = down ? (held | mask) : (held & ~mask);
    if (down) {
        // Precedes the press so that the window can choose its cursor first. For the left button
        // lParam is 0x02010001: the message in the high word, HTCLIENT in the low word. Releases
        // send none.
        out.push_back(Message(target, event, WM_SETCURSOR, reinterpret_cast<WPARAM>(target.window),
                              static_cast<LPARAM>(HTCLIENT | (message << 16))));
    }
    out.push_back(Message(target, event, message, MouseKeys(held), PackPoint(button.x, button.y)));
}

}  // namespace

// The id sits in a different member of the event union for each type, so the type must be checked
// before reading it.
Uint32 SdlWindowIdOf(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT:
            return event.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return event.key.windowID;
        case SDL_MOUSEMOTION:
            return event.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return event.button.windowID;
        case SDL_MOUSEWHEEL:
            return event.wheel.windowID;
        default:
            return 0;
    }
}

// Needs the whole pending batch at once, since releases handled in an earlier call can no longer
// be taken back.
void DropFocusLossReleases(std::vector<SDL_Event>& events) {
    std::vector<SDL_Event> kept;
    kept.reserve(events.size());
    for (const SDL_Event& event : events) {
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Walks back from the loss and stops at the first event that is not a key-up of this
            // window. Key-up A, mouse motion, key-up B, focus loss therefore loses only B's
            // release.
            while (!kept.empty() && kept.back().type == SDL_KEYUP &&
                   kept.back().key.windowID == event.window.windowID) {
                kept.pop_back();
            }
        }
        kept.push_back(event);
    }
    events.swap(kept);
}

void TranslateEvent(const SDL_Event& event, const EventTarget& target, std::vector<MSG>& out) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKey(event.key, event, target, out);
            break;
        case SDL_MOUSEMOTION: {
            const SDL_MouseMotionEvent& motion = event.motion;
            RememberPointer({target.origin.x + motion.x, target.origin.y + motion.y});
            out.push_back(Message(target, event, WM_SETCURSOR,
                                  reinterpret_cast<WPARAM>(target.window),
                                  static_cast<LPARAM>(HTCLIENT | (WM_MOUSEMOVE << 16))));
            // The motion event brings its own button state, so no live query is needed here.
            out.push_back(Message(target, event, WM_MOUSEMOVE, MouseKeys(motion.state),
                                  PackPoint(motion.x, motion.y)));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            TranslateButton(event.button, event, target, out);
            break;
        case SDL_MOUSEWHEEL: {
            const SDL_MouseWheelEvent& wheel = event.wheel;
            int notches = wheel.y;
            // A flipped wheel reports reversed values; negating them restores the usual direction,
            // in which positive means away from the user.
            if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            // A purely horizontal scroll has y equal to 0 and adds nothing.
            if (notches == 0) break;
            // One notch towards the user is -120, stored as 0xFF88. Staying in 16 bits keeps the
            // sign from spreading above the high word of wParam.
            const WORD delta = static_cast<WORD>(static_cast<short>(notches * WHEEL_DELTA));
            const POINT at = LastPointerPosition();
            const WPARAM keys = MouseKeys(SDL_GetMouseState(nullptr, nullptr));
            // Unlike the other mouse messages, this one carries screen coordinates, hence the
            // remembered position instead of one relative to the window.
            out.push_back(Message(target, event, WM_MOUSEWHEEL,
                                  (static_cast<WPARAM>(delta) << 16) | keys,
                                  PackPoint(at.x, at.y)));
            break;
        }
        case SDL_WINDOWEVENT: {
            // WM_ACTIVATE tells in the high word of wParam whether the window is minimized.
            const WPARAM minimized = target.minimized ? WPARAM{1} << 16 : 0;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    out.push_back(Message(target, event, WM_CLOSE, 0, 0));
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    // The application is told before the window on gaining focus, and after it on
                    // losing focus below.
                    out.push_back(Message(target, event, WM_ACTIVATEAPP, TRUE, 0));
                    out.push_back(Message(target, event, WM_ACTIVATE, WA_ACTIVE | minimized, 0));
                    out.push_back(Message(target, event, WM_SETFOCUS, 0, 0));
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    out.push_back(Message(target, event, WM_ACTIVATE, WA_INACTIVE | minimized, 0));
                    out.push_back(Message(target, event, WM_ACTIVATEAPP, FALSE, 0));
                    out.push_back(Message(target, event, WM_KILLFOCUS, 0, 0));
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
}

// Undoes the packing of RememberPointer; going through 32 bits brings negative coordinates back.
// Before any mouse event it answers (0, 0).
POINT LastPointerPosition() {
    const std::uint64_t packed = lastPointer;
    return POINT{static_cast<LONG>(static_cast<std::uint32_t>(packed >> 32)),
                 static_cast<LONG>(static_cast<std::uint32_t>(packed))};
}

}  // namespace platform
