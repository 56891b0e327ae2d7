// The type 9 presets and the type 12 stencil commands. Without stencil bits in the depth buffer
// the stencil presets and every stencil command do nothing, type 12 not even its flush.
#include "render/renderer.h"
#include "render/state_commands_detail.h"

using state_commands::DeviceCalls;
using state_commands::kAllBits;

namespace {

// Reference with full masks and the pass/fail pair.
void ReplaceAndMask(const DeviceCalls& d, DWORD ref, D3DSTENCILOP pass) {
    // The comparison, the depth-fail operation and the enable flag are not set here; they stay as
    // a preset or an earlier command left them.
    d.Rs(D3DRS_STENCILREF, ref);
    d.Rs(D3DRS_STENCILMASK, kAllBits);
    d.Rs(D3DRS_STENCILWRITEMASK, kAllBits);
    d.Rs(D3DRS_STENCILPASS, pass);
    d.Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
}

// Reference, comparison and the pass/fail pair, masks untouched.
void Compare(const DeviceCalls& d, DWORD ref, D3DCMPFUNC func, D3DSTENCILOP pass) {
    // The comparison runs through whatever mask was set last, for example the full one from
    // ReplaceAndMask.
    d.Rs(D3DRS_STENCILREF, ref);
    d.Rs(D3DRS_STENCILFUNC, func);
    d.Rs(D3DRS_STENCILPASS, pass);
    d.Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
}

// Counting up or down; the depth-fail case counts too after the preset of (9, 34).
void Count(Renderer& r, const DeviceCalls& d, D3DSTENCILOP op) {
    ReplaceAndMask(d, 1, op);
    // The preset setting is 1 after kPresetStencilMarkReplace and 0 after kPresetStencilMark.
    // Reading it with GetSettingValue does not create it when it is missing.
    if (r.GetSettingValue(kSettingStencilPreset) == 1) d.Rs(D3DRS_STENCILZFAIL, op);
}

// Prepares drawing that changes only the stencil buffer: the factors give 0 x source + 1 x
// destination, so colour stays as it is, and depth is tested but not written. The operation for
// passing pixels is not set here; a type 12 command such as kStencilCountUp supplies it.
void StencilMarking(const DeviceCalls& d, D3DSTENCILOP zfail) {
    d.Rs(D3DRS_ALPHABLENDENABLE, 1);
    d.Rs(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    d.Rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // With the stencil test always passing, the depth test alone decides between the pass
    // operation and zfail.
    d.Rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    d.Rs(D3DRS_STENCILZFAIL, zfail);
    d.Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    d.Rs(D3DRS_ZENABLE, 1);
    d.Rs(D3DRS_ZWRITEENABLE, 0);
    d.Rs(D3DRS_STENCILENABLE, 1);
    d.Rs(D3DRS_SHADEMODE, D3DSHADE_FLAT);
}

// Prepares normal drawing limited by the stencil. The comparison and the blend state are not set,
// so they carry over from earlier commands. Setting the depth-fail operation to keep undoes what
// StencilMarking or Count put there.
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
        case kPresetStencilMark:
        case kPresetStencilMarkReplace:
            // Leaves before the setting is written, so without stencil bits the recorded preset
            // does not change either.
            if (!stencil) return;
            StencilMarking(d,
                           value == kPresetStencilMark ? D3DSTENCILOP_KEEP : D3DSTENCILOP_REPLACE);
            *r.GetSetting(kSettingStencilPreset) = value == kPresetStencilMark ? 0 : 1;
            break;
        case kPresetOpaque:
            // One and zero copy the source unchanged, so the result is opaque whether or not
            // blending is enabled; the enable flag itself is not touched.
            d.Rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
            d.Rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
            d.Rs(D3DRS_ZENABLE, 1);
            d.Rs(D3DRS_ZWRITEENABLE, 1);
            d.Rs(D3DRS_STENCILENABLE, 0);
            d.Rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
            break;
        case kPresetStencilTest:
        case kPresetStencilTestWrites:
            if (!stencil) return;
            StencilTested(d, value == kPresetStencilTest ? 0 : 1);
            break;
        case kPresetStencilOnly:
            // Keeps the colour buffer as it is while depth is written. No stencil state is
            // involved, so this preset also works without stencil bits.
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
    // 1000 to 2000 write references 0 to 1000, so 1005 writes 5. 2000 belongs to this range, and
    // the next test starts at 2001, which gives reference 1. The switch values all lie below 1000,
    // so the ranges never hide one.
    if (value >= kStencilWriteBase && value <= kStencilWriteLast) {
        ReplaceAndMask(d, static_cast<DWORD>(value - kStencilWriteBase), D3DSTENCILOP_REPLACE);
        return;
    }
    if (value > kStencilEqualBase) {
        Compare(d, static_cast<DWORD>(value - kStencilEqualBase), D3DCMP_EQUAL,
                D3DSTENCILOP_REPLACE);
        return;
    }
    switch (value) {
        case kStencilCountUp:
            Count(r, d, D3DSTENCILOP_INCR);
            break;
        case kStencilCountDown:
            Count(r, d, D3DSTENCILOP_DECR);
            break;
        case kStencilWriteOne:
            ReplaceAndMask(d, 1, D3DSTENCILOP_REPLACE);
            break;
        case kStencilWriteZero:
            ReplaceAndMask(d, 0, D3DSTENCILOP_REPLACE);
            break;
        case kStencilEqualZero:
            Compare(d, 0, D3DCMP_EQUAL, D3DSTENCILOP_KEEP);
            break;
        case kStencilEqualOne:
            Compare(d, 1, D3DCMP_EQUAL, D3DSTENCILOP_KEEP);
            break;
        case kStencilNotOne:
            Compare(d, 1, D3DCMP_NOTEQUAL, D3DSTENCILOP_KEEP);
            break;
        case kStencilNotZero:
            Compare(d, 0, D3DCMP_NOTEQUAL, D3DSTENCILOP_KEEP);
            break;
        case kStencilAtMostOne:
            // Direct3D puts the reference on the left of the comparison, so this passes where 1 <=
            // stencil.
            Compare(d, 1, D3DCMP_LESSEQUAL, D3DSTENCILOP_KEEP);
            break;
        case kStencilAtLeastOne:
            Compare(d, 1, D3DCMP_GREATEREQUAL, D3DSTENCILOP_KEEP);
            break;
        case kCompareAlways:
            Compare(d, 1, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP);
            break;
        case kStencilSaturateUp:
            // Stops at the largest stencil value, where the plain increment of kStencilCountUp
            // wraps to 0: with 8 bits, 255 stays 255. The depth-fail operation is not changed,
            // whichever preset came before.
            ReplaceAndMask(d, 1, D3DSTENCILOP_INCRSAT);
            break;
        case kStencilSaturateDown:
            ReplaceAndMask(d, 1, D3DSTENCILOP_DECRSAT);
            break;
        case kStencilCountOutside:
            // Pixels that are not 0 pass and are cleared if the depth test passes too; all others
            // count up. A 3 becomes 0, a 0 becomes 1, and a 3 that fails the depth test becomes 4.
            d.Rs(D3DRS_STENCILREF, 0);
            d.Rs(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
            d.Rs(D3DRS_STENCILMASK, kAllBits);
            d.Rs(D3DRS_STENCILWRITEMASK, kAllBits);
            d.Rs(D3DRS_STENCILPASS, D3DSTENCILOP_ZERO);
            d.Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_INCR);
            d.Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR);
            break;
        case kStencilReplaceNotZero:
            // The reference is also the value written, so pixels that are not 0 are set to 0.
            Compare(d, 0, D3DCMP_NOTEQUAL, D3DSTENCILOP_REPLACE);
            break;
        case kStencilReplaceZero:
            Compare(d, 0, D3DCMP_EQUAL, D3DSTENCILOP_REPLACE);
            break;
        default:
            break;
    }
}

}  // namespace state_commands
