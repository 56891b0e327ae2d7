// The type 9 presets and the type 12 stencil commands. Without stencil bits in the depth buffer
// the stencil presets and every stencil command do nothing, type 12 not even its flush.
#include "render/renderer.h"
#include "render/state_commands_detail.h"

using state_commands::DeviceCalls;
using state_commands::kAllBits;

namespace {

// Reference with full masks and the pass/fail pair.
void ReplaceAndMask(const DeviceCalls& d, DWORD ref, D3DSTENCILOP pass) {
    d.Rs(D3DRS_STENCILREF, ref);
    d.Rs(D3DRS_STENCILMASK, kAllBits);
    d.Rs(D3DRS_STENCILWRITEMASK, kAllBits);
    d.Rs(D3DRS_STENCILPASS, pass);
    d.Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
}

// Reference, comparison and the pass/fail pair, masks untouched.
void Compare(const DeviceCalls& d, DWORD ref, D3DCMPFUNC func, D3DSTENCILOP pass) {
    d.Rs(D3DRS_STENCILREF, ref);
    d.Rs(D3DRS_STENCILFUNC, func);
    d.Rs(D3DRS_STENCILPASS, pass);
    d.Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
}

// Counting up or down; the depth-fail case counts too after the preset of (9, 34).
void Count(Renderer& r, const DeviceCalls& d, D3DSTENCILOP op) {
    ReplaceAndMask(d, 1, op);
    if (r.GetSettingValue("U") == 1) d.Rs(D3DRS_STENCILZFAIL, op);
}

void StencilMarking(const DeviceCalls& d, D3DSTENCILOP zfail) {
    d.Rs(D3DRS_ALPHABLENDENABLE, 1);
    d.Rs(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    d.Rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d.Rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    d.Rs(D3DRS_STENCILZFAIL, zfail);
    d.Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    d.Rs(D3DRS_ZENABLE, 1);
    d.Rs(D3DRS_ZWRITEENABLE, 0);
    d.Rs(D3DRS_STENCILENABLE, 1);
    d.Rs(D3DRS_SHADEMODE, D3DSHADE_FLAT);
}

void StencilTested(const DeviceCalls& d, DWORD depthWrites) {
    d.Rs(D3DRS_ZENABLE, 1);
    d.Rs(D3DRS_ZWRITEENABLE, depthWrites);
    d.Rs(D3DRS_STENCILENABLE, 1);
    d.Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    d.Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    d.Rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}

}  // namespace

namespace state_commands {

void ApplyPreset(Renderer& r, std::int32_t value) {
    const DeviceCalls d{r.d3dDevice};
    const bool stencil = r.stencilAvailable != 0;
    switch (value) {
        case 19:
        case 34:
            if (!stencil) return;
            StencilMarking(d, value == 19 ? D3DSTENCILOP_KEEP : D3DSTENCILOP_REPLACE);
            *r.GetSetting("U") = value == 19 ? 0 : 1;
            break;
        case 20:
            d.Rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
            d.Rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
            d.Rs(D3DRS_ZENABLE, 1);
            d.Rs(D3DRS_ZWRITEENABLE, 1);
            d.Rs(D3DRS_STENCILENABLE, 0);
            d.Rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
            break;
        case 21:
        case 57:
            if (!stencil) return;
            StencilTested(d, value == 21 ? 0 : 1);
            break;
        case 35:
            d.Rs(D3DRS_ALPHABLENDENABLE, 1);
            d.Rs(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            d.Rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
            d.Rs(D3DRS_ZWRITEENABLE, 1);
            break;
        default:
            break;
    }
}

void StencilOperations(Renderer& r, std::int32_t value) {
    if (!r.stencilAvailable) return;
    r.FlushQuads();
    const DeviceCalls d{r.d3dDevice};
    if (value >= 1000 && value <= 2000) {
        ReplaceAndMask(d, static_cast<DWORD>(value - 1000), D3DSTENCILOP_REPLACE);
        return;
    }
    if (value >= 2001) {
        Compare(d, static_cast<DWORD>(value - 2000), D3DCMP_EQUAL, D3DSTENCILOP_REPLACE);
        return;
    }
    switch (value) {
        case 22:
            Count(r, d, D3DSTENCILOP_INCR);
            break;
        case 23:
            Count(r, d, D3DSTENCILOP_DECR);
            break;
        case 24:
            ReplaceAndMask(d, 1, D3DSTENCILOP_REPLACE);
            break;
        case 65:
            ReplaceAndMask(d, 0, D3DSTENCILOP_REPLACE);
            break;
        case 25:
            Compare(d, 0, D3DCMP_EQUAL, D3DSTENCILOP_KEEP);
            break;
        case 26:
            Compare(d, 1, D3DCMP_EQUAL, D3DSTENCILOP_KEEP);
            break;
        case 28:
            Compare(d, 1, D3DCMP_NOTEQUAL, D3DSTENCILOP_KEEP);
            break;
        case 29:
            Compare(d, 0, D3DCMP_NOTEQUAL, D3DSTENCILOP_KEEP);
            break;
        case 30:
            Compare(d, 1, D3DCMP_LESSEQUAL, D3DSTENCILOP_KEEP);
            break;
        case 31:
            Compare(d, 1, D3DCMP_GREATEREQUAL, D3DSTENCILOP_KEEP);
            break;
        case 258:
            Compare(d, 1, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP);
            break;
        case 32:
            ReplaceAndMask(d, 1, D3DSTENCILOP_INCRSAT);
            break;
        case 33:
            ReplaceAndMask(d, 1, D3DSTENCILOP_DECRSAT);
            break;
        case 74:
            d.Rs(D3DRS_STENCILREF, 0);
            d.Rs(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
            d.Rs(D3DRS_STENCILMASK, kAllBits);
            d.Rs(D3DRS_STENCILWRITEMASK, kAllBits);
            d.Rs(D3DRS_STENCILPASS, D3DSTENCILOP_ZERO);
            d.Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_INCR);
            d.Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR);
            break;
        case 75:
            Compare(d, 0, D3DCMP_NOTEQUAL, D3DSTENCILOP_REPLACE);
            break;
        case 76:
            Compare(d, 0, D3DCMP_EQUAL, D3DSTENCILOP_REPLACE);
            break;
        default:
            break;
    }
}

}  // namespace state_commands
