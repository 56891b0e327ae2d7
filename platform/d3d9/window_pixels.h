// A window's pixels made before the device first draws there (platform::PrepareToDraw). A window
// whose frames will go through SDL's window surface gets that surface, and its pages are faulted
// in behind the program's own threads (page_warmer.h): a program that waits a moment before it
// draws, as the show does while it pumps its first messages, then shows its first frame without
// some 2,000 page faults at 1920x1080.
#pragma once

#include "platform/win32.h"

namespace d3d9sw {

// Called by DestroyWindow before the window's SDL window, and its surface, go.
void ForgetWindowPixels(HWND window);

}  // namespace d3d9sw
