// Renderer::SetState: each recognised (type, value) pair stands for a fixed group of device calls
// and setting writes; anything else does nothing.
#include "render/renderer.h"
#include "render/state_commands_detail.h"

using state_commands::DeviceCalls;
using state_commands::FloatBits;

namespace {

void DepthTest(Renderer& r, const DeviceCalls& d, std::int32_t value) {
    *r.GetSetting("Q") = value;
    auto zfunc = [&](D3DCMPFUNC func) { d.Rs(D3DRS_ZFUNC, func); };
    switch (value) {
        case 0:
        case 265:
            d.Rs(D3DRS_ZENABLE, 0);
            d.Rs(D3DRS_ZWRITEENABLE, 0);
            break;
        case 1:
        case 264:
            d.Rs(D3DRS_ZENABLE, 1);
            d.Rs(D3DRS_ZWRITEENABLE, 1);
            break;
        case 17:
            d.Rs(D3DRS_ZWRITEENABLE, 0);
            break;
        case 256:
            zfunc(D3DCMP_LESS);
            break;
        case 257:
            zfunc(D3DCMP_GREATER);
            break;
        case 258:
            zfunc(D3DCMP_ALWAYS);
            break;
        case 259:
        case 266:
            zfunc(D3DCMP_LESSEQUAL);
            break;
        case 260:
            zfunc(D3DCMP_GREATEREQUAL);
            break;
        case 261:
            zfunc(D3DCMP_EQUAL);
            break;
        case 262:
            zfunc(D3DCMP_NOTEQUAL);
            break;
        default:
            break;
    }
}

void Culling(Renderer& r, const DeviceCalls& d, std::int32_t value) {
    switch (value) {
        case 0:
            d.Rs(D3DRS_CULLMODE, D3DCULL_NONE);
            break;
        case 4:
            *r.GetSetting("P") = 0;
            d.Rs(D3DRS_CULLMODE, D3DCULL_CW);
            break;
        case 5:
            *r.GetSetting("P") = 1;
            d.Rs(D3DRS_CULLMODE, D3DCULL_CCW);
            break;
        default:
            break;
    }
}

void StageZero(Renderer& r, const DeviceCalls& d, std::int32_t value) {
    switch (value) {
        case 0:
            r.currentTextureSlot = kNoTextureSlot;
            d.Texture(0, nullptr);
            d.Texture(1, nullptr);
            d.Tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            d.Tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            break;
        case 1:
            d.Tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d.Tss(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            d.Tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            d.Tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            d.Tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            d.Tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            break;
        case 6:
        case 81: {
            const D3DTEXTUREOP op = value == 6 ? D3DTOP_MODULATE : D3DTOP_ADD;
            r.stage0ColourOp = op;
            d.Tss(0, D3DTSS_COLOROP, op);
            d.Tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d.Tss(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            d.Tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            d.Tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            break;
        }
        case 82:
            // Wrapping in u and v.
            d.Rs(D3DRS_WRAP0, 3);
            d.Rs(D3DRS_WRAP1, 3);
            break;
        case 83:
            d.Rs(D3DRS_WRAP0, 0);
            d.Rs(D3DRS_WRAP1, 0);
            break;
        default:
            break;
    }
}

void Blending(Renderer& r, const DeviceCalls& d, std::int32_t value) {
    auto blend = [&](D3DBLEND source, D3DBLEND dest) {
        d.Rs(D3DRS_ALPHABLENDENABLE, 1);
        d.Rs(D3DRS_SRCBLEND, source);
        d.Rs(D3DRS_DESTBLEND, dest);
    };
    switch (value) {
        case 0:
            d.Rs(D3DRS_ALPHABLENDENABLE, 0);
            *r.GetSetting("N") = 0;
            break;
        case 1:
            blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            *r.GetSetting("N") = 0;
            break;
        case 18:
            blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
            *r.GetSetting("N") = 1;
            break;
        case 49:
            blend(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
            break;
        case 58:
            blend(D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
            *r.GetSetting("N") = 2;
            break;
        default:
            break;
    }
}

void LaterTextures(Renderer& r, std::int32_t value) {
    auto set = [&](const char* name, std::int32_t v) { *r.GetSetting(name) = v; };
    switch (value) {
        case 8:
            set("Y", 1);
            break;
        case 9:
            set("Y", 0);
            break;
        case 10:
            r.stateToggle = (r.stateToggle - 1) & 1;
            break;
        case 11:
            set("Z", 1);
            break;
        case 12:
            set("Z", 0);
            break;
        case 15:
            set("X", 1);
            break;
        case 16:
            set("X", 0);
            break;
        case 66:
            set("W", 0);
            break;
        case 67:
            set("W", 1);
            break;
        default:
            break;
    }
}

void RenderTargetPlan(Renderer& r, std::int32_t value) {
    switch (value) {
        case 1:
            r.renderTargetsEnabled = 1;
            r.renderTargetCount = 1;
            break;
        case 0:
            r.renderTargetsEnabled = 0;
            break;
        case 36:
            *r.GetSetting("M") = 1;
            break;
        case 37:
            *r.GetSetting("M") = 0;
            break;
        default:
            break;
    }
    if (value >= 38 && value <= 47) {
        r.renderTargetCount = value - 37;
        r.renderTargetsEnabled = 1;
    }
}

void WhiteMaterial(const DeviceCalls& d, float diffuseAndAmbient, float power) {
    const float a = diffuseAndAmbient;
    D3DMATERIAL9 material = {};
    material.Diffuse = {a, a, a, a};
    material.Ambient = {a, a, a, a};
    material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    material.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
    material.Power = power;
    d.Material(material);
}

void Lighting(Renderer& r, const DeviceCalls& d, std::int32_t value) {
    if (value == 1) {
        d.Rs(D3DRS_LIGHTING, 1);
        WhiteMaterial(d, 1.0f, 20.0f);
        d.Rs(D3DRS_SPECULARENABLE, r.specularWanted ? 1 : 0);
    } else {
        d.Rs(D3DRS_LIGHTING, 0);
        d.Rs(D3DRS_SPECULARENABLE, 0);
    }
}

void DepthBias(const DeviceCalls& d, std::int32_t value) {
    // Value 0 must give +0.0: 0 x -0.5 would be -0.0, whose bits differ.
    const float slope = value == 0 ? 0.0f : static_cast<float>(value * -0.5);
    d.Rs(D3DRS_DEPTHBIAS, FloatBits(0.0f));
    d.Rs(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(slope));
}

void StageOne(Renderer& r, const DeviceCalls& d, std::int32_t value) {
    switch (value) {
        case 0:
            d.Texture(0, nullptr);
            d.Texture(1, nullptr);
            r.currentTextureSlot = kNoTextureSlot;
            d.Tss(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            d.Tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            break;
        case 1:
            d.Tss(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d.Tss(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
            break;
        case 6:
            r.stage1ColourOp = D3DTOP_MODULATE;
            d.Tss(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
            break;
        case 81:
            r.stage1ColourOp = D3DTOP_ADD;
            d.Tss(1, D3DTSS_COLOROP, D3DTOP_ADD);
            break;
        default:
            break;
    }
}

void Specular(Renderer& r, const DeviceCalls& d, std::int32_t value) {
    if (value == 1) {
        r.specularWanted = 1;
        d.Rs(D3DRS_SPECULARENABLE, 1);
    } else if (value == 54) {
        r.specularWanted = 0;
        d.Rs(D3DRS_SPECULARENABLE, 0);
        d.Rs(D3DRS_LIGHTING, 1);
        WhiteMaterial(d, 0.0f, 60.0f);
        r.specularWanted = 1;
        d.Rs(D3DRS_SPECULARENABLE, 1);
    } else {
        r.specularWanted = 0;
        d.Rs(D3DRS_SPECULARENABLE, 0);
    }
}

void AlphaTest(const DeviceCalls& d, std::int32_t value) {
    if (value <= 255) {
        d.Rs(D3DRS_ALPHAREF, static_cast<DWORD>(value));
        return;
    }
    auto func = [&](D3DCMPFUNC f) { d.Rs(D3DRS_ALPHAFUNC, f); };
    switch (value) {
        case 256:
            func(D3DCMP_LESS);
            break;
        case 257:
            func(D3DCMP_GREATER);
            break;
        case 258:
            func(D3DCMP_ALWAYS);
            break;
        case 259:
            func(D3DCMP_LESSEQUAL);
            break;
        case 260:
            func(D3DCMP_GREATEREQUAL);
            break;
        case 261:
            func(D3DCMP_EQUAL);
            break;
        case 262:
            func(D3DCMP_NOTEQUAL);
            break;
        case 263:
            func(D3DCMP_NEVER);
            break;
        case 264:
            d.Rs(D3DRS_ALPHATESTENABLE, 1);
            break;
        case 265:
            d.Rs(D3DRS_ALPHATESTENABLE, 0);
            break;
        default:
            break;
    }
}

void SamplerFilters(const DeviceCalls& d, std::int32_t value) {
    const DWORD sampler = (value == 85 || value == 87) ? 1 : 0;
    if (value == 84 || value == 85) {
        d.Ss(sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        d.Ss(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d.Ss(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    } else if (value == 86 || value == 87) {
        d.Ss(sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        d.Ss(sampler, D3DSAMP_MAGFILTER, D3DTEXF_NONE);
        d.Ss(sampler, D3DSAMP_MINFILTER, D3DTEXF_NONE);
    }
}

// Type 23 packs two choices: a low part (value AND 1023) and a high part (the rest).
void PackedChoices(Renderer& r, std::int32_t value) {
    auto set = [&](const char* name, std::int32_t v) { *r.GetSetting(name) = v; };
    const std::int32_t low = value & 1023;
    const std::int32_t high = value - low;
    switch (low) {
        case 59:
            set("b", 1);
            return;
        case 62:
            set("b", 0);
            return;
        case 60:
            set("a", 1);
            return;
        case 70:
            set("a", 2);
            return;
        case 61:
            set("a", 0);
            return;
        default:
            break;
    }
    if (high == 15360 || high == 7168) {
        set("c", 0);
        set("a", 0);
    } else if (high == 3072) {
        set("c", 2);
        set("a", 0);
    } else if (high == 1024) {
        set("c", 3);
    }
    if (high & 16384) set("c", 3);
}

// Types that only record a choice in a setting: (type, value) -> (name, stored value).
struct RecordedChoice {
    std::uint32_t type;
    std::int32_t value;
    const char* name;
    std::int32_t stored;
};
constexpr RecordedChoice kRecordedChoices[] = {
    {16, 51, "K", 1},
    {16, 50, "K", 0},
    {17, 52, "E", 1},
    {17, 53, "E", 0},
    {18, 52, "d", 1},
    {18, 53, "d", 0},
    {18, 54, "d", 2},
    {22, 1, "R", 1},
    {22, 0, "R", 0},
    {24, 63, "F", 1},
    {24, 64, "F", 2},
    {24, 73, "F", 0},
    {24, 79, "H", 1},
    {24, 80, "H", 0},
    {28, 68, "L", 1},
    {28, 69, "L", 0},
    {28, 73, "L", 2},
    {28, 74, "L", 3},
    {29, 71, "V", 1},
    {29, 72, "V", 0},
    {30, 1, "Stencil : Replace at End", 1},
    {30, 0, "Stencil : Replace at End", 0},
    {33, 77, "I", 1},
    {33, 78, "I", 0},
    {36, 264, "f", 1},
    {36, 265, "f", 0},
};

bool RecordChoice(Renderer& r, std::uint32_t type, std::int32_t value) {
    for (const RecordedChoice& choice : kRecordedChoices) {
        if (choice.type == type && choice.value == value) {
            *r.GetSetting(choice.name) = choice.stored;
            return true;
        }
    }
    return false;
}

}  // namespace

void Renderer::SetState(std::uint32_t type, std::int32_t value) {
    const DeviceCalls d{d3dDevice};
    switch (type) {
        case 1:
            DepthTest(*this, d, value);
            break;
        case 4:
            FlushQuads();
            Culling(*this, d, value);
            break;
        case 5:
            FlushQuads();
            StageZero(*this, d, value);
            break;
        case 6:
            FlushQuads();
            Blending(*this, d, value);
            break;
        case 7:
            LaterTextures(*this, value);
            break;
        case 8:
            RenderTargetPlan(*this, value);
            break;
        case 9:
            FlushQuads();
            if (value == 13 || value == 14 || (value >= 38 && value <= 47)) {
                SwitchRenderTarget(value);
            }
            *GetSetting("J") = value;
            state_commands::ApplyPreset(*this, value);
            break;
        case 10:
            FlushQuads();
            Lighting(*this, d, value);
            break;
        case 11:
            DepthBias(d, value);
            break;
        case 12:
            state_commands::StencilOperations(*this, value);
            break;
        case 13:
            d.Rs(D3DRS_DITHERENABLE, value == 1 ? 1 : 0);
            break;
        case 14:
            StageOne(*this, d, value);
            break;
        case 15:
            Specular(*this, d, value);
            break;
        case 19:
            *GetSetting("e") = value == 55 ? 1 : 0;
            break;
        case 20:
            storedState20 = value;
            break;
        case 21:
            FlushQuads();
            AlphaTest(d, value);
            break;
        case 23:
            PackedChoices(*this, value);
            break;
        case 25:
            storedState25 = value;
            break;
        case 26:
            storedState26 = value;
            break;
        case 27:
            state_commands::SwitchQuadBatching(*this, value);
            break;
        case 29:
            if (!RecordChoice(*this, type, value)) state_commands::SwitchQuadBatching(*this, value);
            break;
        case 31:
            if (value == 0 || value == 1) d.Rs(D3DRS_CLIPPING, static_cast<DWORD>(value));
            break;
        case 32:
            if (value == 0 || value == 1) {
                d.Rs(D3DRS_ANTIALIASEDLINEENABLE, static_cast<DWORD>(value));
            }
            break;
        case 34:
            SamplerFilters(d, value);
            break;
        case 35:
            *GetSetting("B") = (value >= 1 && value <= 15) ? value : 1;
            break;
        default:
            RecordChoice(*this, type, value);
            break;
    }
}

void Renderer::SwitchRenderTarget(std::int32_t value) {
    if (value == kBackBufferTarget) {
        ReturnToBackBuffer();
        return;
    }
    const std::int32_t target = value == 14 ? 0 : value - 38;
    if (target < 0 || target >= kRenderTargetSlots) return;
    // A target that device creation did not make is not switched to, so drawing stays visible
    // on the current target instead of going to null surfaces.
    if (d3dDevice == nullptr || renderTargetColour[target] == nullptr) return;
    if (renderTargetId == kBackBufferTarget) {
        if (FAILED(d3dDevice->GetRenderTarget(0, &savedBackBuffer))) {
            savedBackBuffer = nullptr;
            return;
        }
        if (FAILED(d3dDevice->GetDepthStencilSurface(&savedDepthStencil))) {
            savedDepthStencil = nullptr;
        }
        d3dDevice->GetViewport(&savedViewport);
    }
    renderTargetId = value;
    d3dDevice->SetRenderTarget(0, renderTargetColour[target]);
    d3dDevice->SetDepthStencilSurface(renderTargetDepth[target]);
    d3dDevice->SetViewport(&renderTargetViewports[target]);
}

void Renderer::ReturnToBackBuffer() {
    if (renderTargetId == kBackBufferTarget) return;
    renderTargetId = kBackBufferTarget;
    if (d3dDevice != nullptr) {
        d3dDevice->SetRenderTarget(0, savedBackBuffer);
        d3dDevice->SetDepthStencilSurface(savedDepthStencil);
        d3dDevice->SetViewport(&savedViewport);
    }
    if (savedBackBuffer != nullptr) savedBackBuffer->Release();
    if (savedDepthStencil != nullptr) savedDepthStencil->Release();
    savedBackBuffer = nullptr;
    savedDepthStencil = nullptr;
}
