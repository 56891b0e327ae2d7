// Start-up values and the one-message pump the timeline calls in every pass.
#pragma once

#include <cstdint>

#include "platform/win32.h"

extern HWND appWindow;
extern std::int32_t desktopWidth;
extern std::int32_t desktopHeight;

// Handles at most one queued message; false when that message was WM_QUIT.
bool PumpMessages();
