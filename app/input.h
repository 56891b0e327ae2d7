// The window procedure and the table of keys held down.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Indexed by virtual-key code: 1 while the key is down.
extern std::int32_t keyState[256];

void ClearKeyState();

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
