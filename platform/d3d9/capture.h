// A hook that receives every frame the device presents, for tools that record the show
// (they usually run it with an offscreen window, where nothing reaches a screen).
#pragma once

#include <cstdint>

namespace d3d9ext {

// Called on the presenting thread inside IDirect3DDevice9::Present, before the frame is shown,
// with the back buffer's pixels (32-bit A8R8G8B8 or X8R8G8B8 values, rows top to bottom,
// `pitch` bytes apart). The pixels are only valid during the call.
using FrameHook = void (*)(void* context, const std::uint32_t* pixels, int width, int height,
                           int pitch);

// Installs the hook (null removes it). Applies to every device.
void SetFrameHook(FrameHook hook, void* context);

}  // namespace d3d9ext
