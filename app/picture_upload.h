// A decoded picture made a texture in its slot, and one line when no texture could be made.
#pragma once

#include <cstdint>

class Renderer;

// Renderer::LoadTexture of `pixels` (width x height, red, green, blue, alpha) into `slot`. When
// the slot is left without a texture (the memory for it, its scaled copy or its mip levels could
// not be had; the device refused it), its quads are drawn untextured, and one line on standard
// error names `file`. True when the texture was made.
bool UploadPicture(Renderer& target, std::int32_t slot, const char* file,
                   const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                   std::uint32_t flags);
