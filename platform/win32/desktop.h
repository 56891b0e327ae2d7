// Lets a tool choose the desktop size that GetClientRect(GetDesktopWindow()) reports, so the show
// can be rendered at any size, for instance through SDL's offscreen driver.
#pragma once

namespace platform {

// A positive width and height replace the display's size; anything else goes back to it.
void SetDesktopSize(int width, int height);

}  // namespace platform
