// Windows virtual-key codes and keyboard scan codes for SDL's keys.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include "platform/win32.h"

namespace platform {

struct KeyCode {
    WPARAM virtualKey;  // 0: the key has no Windows counterpart
    BYTE scanCode;      // set-1 make code
    bool extended;      // an E0-prefixed key (navigation block, right Ctrl and Alt, ...)
};

// Letters and digits follow the keyboard layout, as Windows' virtual keys do; the other keys
// follow their position.
KeyCode KeyCodeFor(const SDL_Keysym& key);

}  // namespace platform
