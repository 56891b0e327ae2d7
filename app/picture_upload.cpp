// A picture that decoded but could not become a texture is named, as one that could not be read.
#include "app/picture_upload.h"

#include <cstdio>

#include "render/renderer.h"
#include "resources/texture_object.h"

bool UploadPicture(Renderer& target, std::int32_t slot, const char* file,
                   const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                   std::uint32_t flags) {
    target.LoadTexture(slot, width, height, pixels, width, height, flags);
    const TextureObject* record = target.textureList->GetItem(slot);
    if (record != nullptr && record->GetTexture() != nullptr) return true;
    std::fprintf(stderr,
                 "Orvanthe: %s: no texture could be made of it; the show goes on without it\n",
                 file);
    return false;
}
