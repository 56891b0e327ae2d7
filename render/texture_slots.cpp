// Texture slots: uploading a picture into a slot of the texture table, and binding a slot (a
// picture, or an offscreen target as -1 - t) to stage 0 with the sampler states it needs.
#include "render/renderer.h"
#include "resources/texture_object.h"

void Renderer::LoadTexture(std::int32_t slot, std::int32_t width, std::int32_t height,
                           const std::uint8_t* pixels, std::int32_t sourceWidth,
                           std::int32_t sourceHeight, std::uint32_t flags) {
    if (GetSettingValue(kSettingMipChains) != 0) flags |= TEXTURE_MIPMAPS;
    const std::int32_t clamp = GetSettingValue(kSettingClamped);
    // Each side is limited on its own; nothing keeps the aspect or rounds to a power of two.
    const std::int32_t largest = GetSettingValue(kSettingLargestTexture);
    if (largest < width) width = largest;
    if (largest < height) height = largest;
    if (clamp != 0) flags |= TEXTURE_CLAMP;
    textureList->CreateTexture(slot, width, height, pixels, sourceWidth, sourceHeight, flags);
}

void Renderer::SelectTexture(std::int32_t slot) {
    // Quads queued so far belong to the texture bound when they were queued.
    if (slot != currentTextureSlot) FlushQuads();
    currentTextureSlot = slot;
    if (d3dDevice == nullptr) return;

    if (slot < 0 && slot >= -kRenderTargetSlots) {
        // Null for a target that was not made.
        d3dDevice->SetTexture(0, renderTargetTextures[-1 - slot]);
        d3dDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d3dDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        d3dDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        d3dDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d3dDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        return;
    }

    // Slots beyond 2047 or below -10 answer null here and so count as empty.
    const TextureObject* record = textureList->GetItem(slot);
    if (record == nullptr) {
        d3dDevice->SetTexture(0, nullptr);
        return;
    }
    d3dDevice->SetTexture(0, record->GetTexture());
    const DWORD address = record->clampAddressing != 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    d3dDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
    d3dDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
    const bool mipFiltering = record->hasMips == 1 && GetSettingValue(kSettingMipFiltering) != 0;
    d3dDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, mipFiltering ? D3DTEXF_LINEAR : D3DTEXF_NONE);
}
