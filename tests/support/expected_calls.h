// Device calls the renderer makes the same way from several places, as the tests expect them.
#pragma once

#include "tests/support/recording_device.h"

namespace recording {

// The states device creation ends with; recovery after a reset makes the first three again.
inline Calls ClosingStates() {
    return {
        Call("SetRenderState", D3DRS_LIGHTING, FALSE),
        Call("SetSamplerState", 0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
        Call("SetSamplerState", 0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR),
        Call("SetSamplerState", 1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
        Call("SetSamplerState", 1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR),
        Call("SetSamplerState", 0, D3DSAMP_MIPFILTER, D3DTEXF_NONE),
        Call("SetSamplerState", 1, D3DSAMP_MIPFILTER, D3DTEXF_NONE),
    };
}

inline Calls RecoveryStates() {
    Calls all = ClosingStates();
    all.resize(3);
    return all;
}

// Renderer::Clear's stage set-up: stage 0 modulates texture by diffuse, stage 1 is off.
inline Calls StageSetUp() {
    return {
        Call("SetTextureStageState", 0, D3DTSS_COLOROP, D3DTOP_MODULATE),
        Call("SetTextureStageState", 0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        Call("SetTextureStageState", 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
        Call("SetTextureStageState", 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
        Call("SetTextureStageState", 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
        Call("SetTextureStageState", 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
        Call("SetTextureStageState", 1, D3DTSS_COLOROP, D3DTOP_DISABLE),
        Call("SetTextureStageState", 1, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        Call("SetTextureStageState", 1, D3DTSS_COLORARG2, D3DTA_CURRENT),
        Call("SetTextureStageState", 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
        Call("SetTextureStageState", 1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
        Call("SetTextureStageState", 1, D3DTSS_ALPHAARG2, D3DTA_CURRENT),
    };
}

}  // namespace recording
