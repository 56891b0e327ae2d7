/*
 * Feeds SDL input events to the fixture's window and checks the Windows messages they turn into.
 * Most tests push events into SDL's queue, then call Drain to collect the resulting messages as a
 * vector and compare their codes, wParam and lParam fields. The queue is shared between the cases
 * of a table, so each case drains its own messages before the next one pushes. The character test
 * skips SDL: it hands TranslateMessage a message built by hand and drains what that posts.
 */
#include <utility>

#include "tests/platform/window_fixture.h"

namespace {

using testing_window::WindowTest;

constexpr LPARAM altBit = LPARAM{1} << 29;
constexpr LPARAM previousBit = LPARAM{1} << 30;
// Bit 31 is the sign bit of a 32-bit value, so the shift is done unsigned and converted
// afterwards.
constexpr LPARAM releaseBit = static_cast<LPARAM>(std::uint32_t{1} << 31);
constexpr LPARAM extendedBit = LPARAM{1} << 24;

// Each event must give exactly one message, whose lParam is checked in pieces: repeat count in
// bits 0 to 15, scan code in 16 to 23, flags above. For "A up" that is 1, 0x1E << 16 and bits 30
// and 31, together 0xC01E0001.
TEST_F(WindowTest, KeysBecomeKeyMessagesWithWindowsCodes) {
    struct Case {
        const char* what;
        Uint32 type;
        // The physical key sets the scan code while the layout's symbol sets the virtual key:
        // "letter by layout" presses the Q position with symbol a, and expects 'A' with scan code
        // 0x10.
        SDL_Scancode scancode;
        SDL_Keycode sym;
        // Either Alt held with an ordinary key makes the message a WM_SYSKEY one and sets altBit.
        // When Alt itself is released the modifier is already gone, so "Alt up" is still
        // WM_SYSKEYUP but without altBit.
        Uint16 mod;
        // A nonzero repeat sets previousBit on a key-down. Key-ups carry that bit regardless,
        // since the key was down before its release.
        Uint8 repeat;
        // F10 is a system key even by itself, so it gives WM_SYSKEYDOWN with altBit clear.
        UINT message;
        WPARAM virtualKey;
        LPARAM flags;  // bits 24, 29, 30 and 31 of lParam
        BYTE scanCode;
    } cases[] = {
        {"A down", SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0, 0, WM_KEYDOWN, 'A', 0, 0x1E},
        {"A repeat", SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0, 1, WM_KEYDOWN, 'A', previousBit, 0x1E},
        {"A up", SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, 0, 0, WM_KEYUP, 'A', previousBit | releaseBit,
         0x1E},
        {"letter by layout", SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_a, 0, 0, WM_KEYDOWN, 'A', 0, 0x10},
        {"digit", SDL_KEYDOWN, SDL_SCANCODE_7, SDLK_7, 0, 0, WM_KEYDOWN, '7', 0, 0x08},
        {"keypad digit", SDL_KEYDOWN, SDL_SCANCODE_KP_7, SDLK_KP_7, 0, 0, WM_KEYDOWN, 0x67, 0,
         0x47},
        {"escape", SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 0, WM_KEYDOWN, VK_ESCAPE, 0,
         0x01},
        {"F12", SDL_KEYDOWN, SDL_SCANCODE_F12, SDLK_F12, 0, 0, WM_KEYDOWN, VK_F12, 0, 0x58},
        {"page up", SDL_KEYDOWN, SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, 0, WM_KEYDOWN, VK_PRIOR,
         extendedBit, 0x49},
        {"page down", SDL_KEYDOWN, SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, 0, WM_KEYDOWN, VK_NEXT,
         extendedBit, 0x51},
        {"left", SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT, 0, 0, WM_KEYDOWN, VK_LEFT, extendedBit,
         0x4B},
        {"right", SDL_KEYDOWN, SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, 0, WM_KEYDOWN, VK_RIGHT,
         extendedBit, 0x4D},
        {"up", SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP, 0, 0, WM_KEYDOWN, VK_UP, extendedBit, 0x48},
        {"down", SDL_KEYUP, SDL_SCANCODE_DOWN, SDLK_DOWN, 0, 0, WM_KEYUP, VK_DOWN,
         extendedBit | previousBit | releaseBit, 0x50},
        {"shift is its own key", SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT, 0,
         WM_KEYDOWN, VK_SHIFT, 0, 0x36},
        {"key with Alt", SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LALT, 0, WM_SYSKEYDOWN,
         VK_LEFT, extendedBit | altBit, 0x4B},
        {"release with Alt", SDL_KEYUP, SDL_SCANCODE_UP, SDLK_UP, KMOD_RALT, 0, WM_SYSKEYUP, VK_UP,
         extendedBit | altBit | previousBit | releaseBit, 0x48},
        {"Alt down", SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, 0, WM_SYSKEYDOWN,
         VK_MENU, altBit, 0x38},
        {"Alt up", SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT, 0, 0, WM_SYSKEYUP, VK_MENU,
         previousBit | releaseBit, 0x38},
        {"F10 alone", SDL_KEYDOWN, SDL_SCANCODE_F10, SDLK_F10, 0, 0, WM_SYSKEYDOWN, VK_F10, 0,
         0x44},
    };
    constexpr LPARAM flagMask = extendedBit | altBit | previousBit | releaseBit;
    for (const Case& c : cases) {
        PushKey(c.type, c.scancode, c.sym, c.mod, c.repeat);
        const std::vector<MSG> messages = Drain();
        ASSERT_EQ(messages.size(), 1u) << c.what;
        const MSG& m = messages[0];
        EXPECT_EQ(m.hwnd, window) << c.what;
        EXPECT_EQ(m.message, c.message) << c.what;
        EXPECT_EQ(m.wParam, c.virtualKey) << c.what;
        EXPECT_EQ(m.lParam & flagMask, c.flags) << c.what;
        EXPECT_EQ((m.lParam >> 16) & 0xFF, c.scanCode) << c.what;
        EXPECT_EQ(m.lParam & 0xFFFF, 1) << c.what << ": repeat count";
    }
}

// A key known to SDL but without a Windows code is dropped just like an unknown one: no message
// with a zero virtual key appears.
TEST_F(WindowTest, KeysWithoutAVirtualKeyAreDropped) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN);
    EXPECT_TRUE(Drain().empty());
}

// SDL releases every held key when focus leaves, just before it reports the loss; Windows sends
// no key-up to a window losing focus. Key-ups with anything else after them are real ones.
TEST_F(WindowTest, FocusLossSendsNoKeyUpsForHeldKeys) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a);
    // A real release: other events follow it before the focus loss, so its key-up is expected
    // below.
    PushKey(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT);
    // SDL's queue is read 32 events at a time: the first release is the 32nd.
    for (int i = 0; i < 27; ++i) {
        // Four key events and these 27 motions make 31, which puts the two releases that follow on
        // either side of the boundary between two reads.
        SDL_Event motion = {};
        motion.motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = SdlId();
        ASSERT_EQ(SDL_PushEvent(&motion), 1);
    }
    // These two releases stand directly before the loss, so neither may appear in the result. The
    // first is the last event of one read and the second opens the next, so a release at the end
    // of a batch cannot be passed on before the following events are known.
    PushKey(SDL_KEYUP, SDL_SCANCODE_UP, SDLK_UP, KMOD_LALT);
    PushKey(SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, SdlId());
    PushKey(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a);  // after the loss: passed on
    std::vector<std::pair<UINT, WPARAM>> seen;
    for (const MSG& m : Drain()) {
        // The filler motions produce these two messages, which say nothing about keys.
        if (m.message != WM_MOUSEMOVE && m.message != WM_SETCURSOR) {
            seen.emplace_back(m.message, m.wParam);
        }
    }
    const std::vector<std::pair<UINT, WPARAM>> expected = {{WM_KEYDOWN, VK_UP},
                                                           {WM_KEYDOWN, 'A'},
                                                           {WM_KEYUP, 'A'},
                                                           {WM_SYSKEYDOWN, VK_MENU},
                                                           {WM_ACTIVATE, WA_INACTIVE},
                                                           {WM_ACTIVATEAPP, FALSE},
                                                           {WM_KILLFOCUS, 0},
                                                           {WM_KEYUP, 'A'}};
    EXPECT_EQ(seen, expected);
}

// One motion event gives two messages, WM_SETCURSOR first, so that the program can choose the
// pointer's shape before it handles the move.
TEST_F(WindowTest, PointerMotionAsksForTheCursorThenMoves) {
    SDL_Event event = {};
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.windowID = SdlId();
    event.motion.x = 300;
    event.motion.y = -2;  // captured drags leave the window
    event.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK;
    SDL_PushEvent(&event);
    const std::vector<MSG> messages = Drain();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_SETCURSOR);
    EXPECT_EQ(messages[0].wParam, reinterpret_cast<WPARAM>(window));
    // The low word is the hit-test result and the high word the mouse message that caused the
    // request.
    EXPECT_EQ(messages[0].lParam, HTCLIENT | (LPARAM{WM_MOUSEMOVE} << 16));
    EXPECT_EQ(messages[1].message, WM_MOUSEMOVE);
    EXPECT_EQ(messages[1].wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON), MK_LBUTTON | MK_MBUTTON);
    EXPECT_EQ(static_cast<short>(messages[1].lParam & 0xFFFF), 300);
    // Each coordinate is a signed 16-bit half of lParam: -2 is stored as 0xFFFE, and without the
    // cast to short it would read as 65534.
    EXPECT_EQ(static_cast<short>((messages[1].lParam >> 16) & 0xFFFF), -2);
}

TEST_F(WindowTest, ButtonsAndWheelBecomeTheirMessages) {
    struct Case {
        Uint8 button;
        bool down;
        UINT message;
    } buttons[] = {
        {SDL_BUTTON_LEFT, true, WM_LBUTTONDOWN},   {SDL_BUTTON_LEFT, false, WM_LBUTTONUP},
        {SDL_BUTTON_RIGHT, true, WM_RBUTTONDOWN},  {SDL_BUTTON_RIGHT, false, WM_RBUTTONUP},
        {SDL_BUTTON_MIDDLE, true, WM_MBUTTONDOWN}, {SDL_BUTTON_MIDDLE, false, WM_MBUTTONUP}};
    for (const Case& c : buttons) {
        SDL_Event event = {};
        event.button.type = c.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = SdlId();
        event.button.button = c.button;
        event.button.x = 10;
        event.button.y = 20;
        SDL_PushEvent(&event);
        const std::vector<MSG> messages = Drain();
        ASSERT_FALSE(messages.empty());
        // The button message comes last whether or not a WM_SETCURSOR precedes it, so back()
        // serves presses and releases alike.
        const MSG& m = messages.back();
        EXPECT_EQ(m.message, c.message);
        // x is in the low word and y in the high word: 10 and 20 give 0x0014000A.
        EXPECT_EQ(m.lParam, 10 | (20 << 16)) << c.message;
        // A press asks for the cursor first, naming the button message.
        if (c.down) {
            ASSERT_EQ(messages.size(), 2u);
            EXPECT_EQ(messages[0].message, WM_SETCURSOR);
            EXPECT_EQ(messages[0].lParam >> 16, LPARAM{c.message});
        } else {
            EXPECT_EQ(messages.size(), 1u);
        }
    }

    // One wheel step is 120 and the sign is the direction, so y = -2 gives -240. A flipped event
    // reports the opposite sign, so y = 1 becomes -120.
    struct Wheel {
        Sint32 y;
        Uint32 direction;
        short delta;
    } wheels[] = {{1, SDL_MOUSEWHEEL_NORMAL, 120},
                  {-2, SDL_MOUSEWHEEL_NORMAL, -240},
                  {1, SDL_MOUSEWHEEL_FLIPPED, -120}};
    for (const Wheel& w : wheels) {
        SDL_Event event = {};
        event.wheel.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = SdlId();
        event.wheel.y = w.y;
        event.wheel.direction = w.direction;
        SDL_PushEvent(&event);
        const std::vector<MSG> messages = Drain();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].message, WM_MOUSEWHEEL);
        // The delta is the signed high word of wParam; the cast restores the sign of negative
        // steps.
        EXPECT_EQ(static_cast<short>(messages[0].wParam >> 16), w.delta);
    }
}

// TranslateMessage posts WM_CHAR to the queue instead of returning the character, so Drain picks
// it up. The virtual key 'Q' gives a lower-case 'q' as no Shift is held.
TEST_F(WindowTest, KeyDownTranslatesToCharacters) {
    struct Case {
        WPARAM virtualKey;
        int character;  // 0: none
    } cases[] = {{'Q', 'q'},        {'5', '5'},  {VK_SPACE, ' '},
                 {VK_RETURN, '\r'}, {VK_F12, 0}, {VK_LEFT, 0}};
    for (const Case& c : cases) {
        const MSG key = {window, WM_KEYDOWN, c.virtualKey, 1, 0, {0, 0}};
        // True means that this was a key message, not that it gave a character: F12 and the left
        // arrow return true and post nothing.
        EXPECT_TRUE(TranslateMessage(&key));
        const std::vector<MSG> messages = Drain();
        if (c.character == 0) {
            EXPECT_TRUE(messages.empty()) << c.virtualKey;
        } else {
            ASSERT_EQ(messages.size(), 1u) << c.virtualKey;
            EXPECT_EQ(messages[0].message, WM_CHAR);
            EXPECT_EQ(messages[0].wParam, static_cast<WPARAM>(c.character));
        }
    }
    const MSG other = {window, WM_MOUSEMOVE, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(TranslateMessage(&other));
}

}  // namespace
