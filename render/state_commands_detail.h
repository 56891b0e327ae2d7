// What the files behind Renderer::SetState share: guarded device calls and the command families
// that live outside render/state_commands.cpp.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/d3d9.h"

class Renderer;

namespace state_commands {

// Device calls for commands that may arrive before the device exists: without one they are
// skipped, while the settings and fields a command writes are still written.
struct DeviceCalls {
    IDirect3DDevice9* device;

    void Rs(D3DRENDERSTATETYPE state, DWORD value) const {
        if (device != nullptr) device->SetRenderState(state, value);
    }
    void Tss(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) const {
        if (device != nullptr) device->SetTextureStageState(stage, type, value);
    }
    void Ss(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) const {
        if (device != nullptr) device->SetSamplerState(sampler, type, value);
    }
    void Texture(DWORD stage, IDirect3DBaseTexture9* texture) const {
        if (device != nullptr) device->SetTexture(stage, texture);
    }
    void Material(const D3DMATERIAL9& material) const {
        if (device != nullptr) device->SetMaterial(&material);
    }
};

// Render states that take a float travel as its bits.
inline DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline constexpr DWORD kAllBits = 0xFFFFFFFFu;

// Type 9's presets for values 19, 20, 21, 34, 35 and 57; the stencil ones need stencil bits.
void ApplyPreset(Renderer& renderer, std::int32_t value);
// Type 12: stencil reference, masks and operations; nothing at all without stencil bits.
void StencilOperations(Renderer& renderer, std::int32_t value);
// Types 27 and 29 (other than 71 and 72): switching, parking and resuming the quad batch.
void SwitchQuadBatching(Renderer& renderer, std::int32_t value);

}  // namespace state_commands
