// What the window and message layers need to know about SDL's video, beyond InitVideo.
#pragma once

namespace platform {

// True on the thread that started video: only it may pump SDL's events.
bool OnVideoThread();

// The desktop size, from the override when one is set, else from the first display.
bool DesktopSize(int* width, int* height);

}  // namespace platform
