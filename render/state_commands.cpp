// Renderer::SetState: each recognised (type, value) pair stands for a fixed group of device calls
// and setting writes; anything else does nothing.
#include "render/renderer.h"
#include "render/state_commands_detail.h"

using state_commands::DeviceCalls;
using state_commands::FloatBits;

namespace {

// Turns a numeric (type, value) pair into Direct3D 9 state changes, setting writes and renderer
// fields. Renderer::SetState picks a helper by type, and types without a case of their own are
// looked up in a table of pairs that only write a setting. The helpers send device state through
// DeviceCalls and reach settings through GetSetting, so choices made before the device exists are
// still recorded. Several types flush the quad batch before changing state. Offscreen targets
// depend on a saved back buffer, which SwitchRenderTarget takes when leaving it and
// ReturnToBackBuffer restores and releases.
void DepthTest(Renderer& r, const DeviceCalls& d, std::int32_t value) {
    *r.GetSetting(kSettingLastDepthTest) = value;
    auto zfunc = [&](D3DCMPFUNC func) { d.Rs(D3DRS_ZFUNC, func); };
    switch (value) {
        case kOff:
        case kTestOff:
            d.Rs(D3DRS_ZENABLE, 0);
            d.Rs(D3DRS_ZWRITEENABLE, 0);
            break;
        case kOn:
        case kTestOn:
            d.Rs(D3DRS_ZENABLE, 1);
            // Turning the test on also turns depth writes back on, which undoes an earlier
            // kDepthWritesOff.
            d.Rs(D3DRS_ZWRITEENABLE, 1);
            break;
        case kDepthWritesOff:
            // ZENABLE is left alone, so a running depth test goes on comparing against depths that
            // are no longer updated.
            d.Rs(D3DRS_ZWRITEENABLE, 0);
            break;
        case kCompareLess:
            zfunc(D3DCMP_LESS);
            break;
        case kCompareGreater:
            zfunc(D3DCMP_GREATER);
            break;
        case kCompareAlways:
            zfunc(D3DCMP_ALWAYS);
            break;
        case kCompareLessEqual:
        case kDepthCompareLessEqual:
            zfunc(D3DCMP_LESSEQUAL);
            break;
        case kCompareGreaterEqual:
            zfunc(D3DCMP_GREATEREQUAL);
            break;
        case kCompareEqual:
            zfunc(D3DCMP_EQUAL);
            break;
        case kCompareNotEqual:
            zfunc(D3DCMP_NOTEQUAL);
            break;
        default:
            break;
    }
}

// The winding is recorded as 0 for clockwise and 1 for counter-clockwise. kOff records nothing, so
// the setting keeps the last winding chosen.
void Culling(Renderer& r, const DeviceCalls& d, std::int32_t value) {
    switch (value) {
        case kOff:
            d.Rs(D3DRS_CULLMODE, D3DCULL_NONE);
            break;
        case kCullClockwise:
            *r.GetSetting(kSettingCullOrder) = 0;
            d.Rs(D3DRS_CULLMODE, D3DCULL_CW);
            break;
        case kCullCounterClockwise:
            *r.GetSetting(kSettingCullOrder) = 1;
            d.Rs(D3DRS_CULLMODE, D3DCULL_CCW);
            break;
        default:
            break;
    }
}

void StageZero(Renderer& r, const DeviceCalls& d, std::int32_t value) {
    switch (value) {
        case kOff:
            // Reset together with the unbinding below, so the field does not go on naming a
            // texture that is no longer bound.
            r.currentTextureSlot = kNoTextureSlot;
            d.Texture(0, nullptr);
            d.Texture(1, nullptr);
            // Stage zero stays active with modulate; it is not disabled the way StageOne disables
            // its stage.
            d.Tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            d.Tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            break;
        case kOn:
            d.Tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d.Tss(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            d.Tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            d.Tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            d.Tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            d.Tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            break;
        case kStageModulate:
        case kStageAdd: {
            // Only the colour operation follows the choice. The alpha arguments are set below but
            // ALPHAOP is not, so alpha goes on combining as an earlier command left it.
            const D3DTEXTUREOP op = value == kStageModulate ? D3DTOP_MODULATE : D3DTOP_ADD;
            // Remembered on the renderer as well as sent to the device. kOn and kOff set the
            // device operation without touching this field.
            r.stage0ColourOp = op;
            d.Tss(0, D3DTSS_COLOROP, op);
            d.Tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d.Tss(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            d.Tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            d.Tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            break;
        }
        case kWrapOn:
            // Wrapping in u and v.
            d.Rs(D3DRS_WRAP0, 3);
            // The wrap states belong to texture coordinate sets, not to stages, so the second set
            // is switched along with the first. The 3 is 1 for u plus 2 for v.
            d.Rs(D3DRS_WRAP1, 3);
            break;
        case kWrapOff:
            d.Rs(D3DRS_WRAP0, 0);
            d.Rs(D3DRS_WRAP1, 0);
            break;
        default:
            break;
    }
}

// Every blending mode sets the enable flag and both factors, so none depends on the mode before
// it. kSettingLastBlend becomes 0 for off and alpha, 1 for additive and 2 for inverse alpha.
void Blending(Renderer& r, const DeviceCalls& d, std::int32_t value) {
    auto blend = [&](D3DBLEND source, D3DBLEND dest) {
        d.Rs(D3DRS_ALPHABLENDENABLE, 1);
        d.Rs(D3DRS_SRCBLEND, source);
        d.Rs(D3DRS_DESTBLEND, dest);
    };
    switch (value) {
        case kOff:
            // The factors stay in the device, but they have no effect until blending is enabled
            // again.
            d.Rs(D3DRS_ALPHABLENDENABLE, 0);
            *r.GetSetting(kSettingLastBlend) = 0;
            break;
        case kBlendAlpha:
            // With a source alpha of 0.25 the result is 0.25 x source + 0.75 x destination.
            blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            *r.GetSetting(kSettingLastBlend) = 0;
            break;
        case kBlendAdditive:
            // The destination is kept whole: a source alpha of 0.25 adds a quarter of the source
            // to it.
            blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
            *r.GetSetting(kSettingLastBlend) = 1;
            break;
        case kBlendMultiply:
            // Source x destination + 0, the product of both colours. No setting is written here,
            // so kSettingLastBlend keeps the previous mode's number.
            blend(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
            break;
        case kBlendInverseAlpha:
            blend(D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
            *r.GetSetting(kSettingLastBlend) = 2;
            break;
        default:
            break;
    }
}

// Makes no device calls: each choice is only stored, and textures already bound are not touched.
void LaterTextures(Renderer& r, std::int32_t value) {
    auto set = [&](const char* name, std::int32_t v) { *r.GetSetting(name) = v; };
    switch (value) {
        case kClampOn:
            set(kSettingClamped, 1);
            break;
        case kClampOff:
            set(kSettingClamped, 0);
            break;
        case kToggleState:
            // Flips between 0 and 1: from 1, (1 - 1) & 1 is 0; from 0, -1 has all bits set and & 1
            // leaves 1.
            r.stateToggle = (r.stateToggle - 1) & 1;
            break;
        case kRecordZOn:
            set(kSettingZ, 1);
            break;
        case kRecordZOff:
            set(kSettingZ, 0);
            break;
        case kMipChainsOn:
            set(kSettingMipChains, 1);
            break;
        case kMipChainsOff:
            set(kSettingMipChains, 0);
            break;
        case kRecordWOff:
            set(kSettingW, 0);
            break;
        case kRecordWOn:
            set(kSettingW, 1);
            break;
        default:
            break;
    }
}

// Only records how many targets are wanted; no surface is created or released here.
void RenderTargetPlan(Renderer& r, std::int32_t value) {
    switch (value) {
        case kOn:
            r.renderTargetsEnabled = 1;
            r.renderTargetCount = 1;
            break;
        case kOff:
            // The count is left as it was; only the flag says that no targets are wanted.
            r.renderTargetsEnabled = 0;
            break;
        case kScreenAspectOn:
            *r.GetSetting(kSettingScreenAspect) = 1;
            break;
        case kScreenAspectOff:
            *r.GetSetting(kSettingScreenAspect) = 0;
            break;
        default:
            break;
    }
    // A range test after the switch, since these values have no case of their own. 38 plans 38 -
    // 38 + 1 = 1 target, 40 plans 3 and 47 plans 10. Planning any number also enables targets.
    if (value >= kFirstTarget && value <= kLastTarget) {
        r.renderTargetCount = value - kFirstTarget + 1;
        r.renderTargetsEnabled = 1;
    }
}

// Specular is white whatever the arguments are. An argument of 1 gives a plain white surface; 0
// gives a black one, alpha included, on which only the specular highlight adds light. A higher
// power makes that highlight smaller and sharper.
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

// Any value other than kOn turns lighting off. Turning it on also replaces the current material,
// including the black one Specular may have set.
void Lighting(Renderer& r, const DeviceCalls& d, std::int32_t value) {
    if (value == kOn) {
        d.Rs(D3DRS_LIGHTING, 1);
        WhiteMaterial(d, 1.0f, 20.0f);
        // Specular's last choice is kept in specularWanted, so highlights come back after lighting
        // has been switched off and on again. The off branch clears the device state but not this
        // field.
        d.Rs(D3DRS_SPECULARENABLE, r.specularWanted ? 1 : 0);
    } else {
        d.Rs(D3DRS_LIGHTING, 0);
        d.Rs(D3DRS_SPECULARENABLE, 0);
    }
}

// Value n becomes a slope-scaled bias of n x -0.5, so 2 gives -1.0 and 3 gives -1.5. The negative
// sign lowers the computed depth, more so on polygons steep to the view.
void DepthBias(const DeviceCalls& d, std::int32_t value) {
    // Value 0 must give +0.0: 0 x -0.5 would be -0.0, whose bits differ.
    const float slope = value == 0 ? 0.0f : static_cast<float>(value * -0.5);
    // The constant bias is always zeroed, so only the slope term acts.
    d.Rs(D3DRS_DEPTHBIAS, FloatBits(0.0f));
    d.Rs(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(slope));
}

void StageOne(Renderer& r, const DeviceCalls& d, std::int32_t value) {
    switch (value) {
        case kOff:
            // Switching stage one off unbinds stage zero's texture as well, so the current slot is
            // cleared with it.
            d.Texture(0, nullptr);
            d.Texture(1, nullptr);
            r.currentTextureSlot = kNoTextureSlot;
            d.Tss(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            d.Tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            break;
        case kOn:
            // Only the arguments are chosen here; the operation comes from kStageModulate or
            // kStageAdd. D3DTA_CURRENT is the result of stage zero, so stage one combines its
            // texture with that.
            d.Tss(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d.Tss(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
            break;
        case kStageModulate:
            r.stage1ColourOp = D3DTOP_MODULATE;
            d.Tss(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
            break;
        case kStageAdd:
            r.stage1ColourOp = D3DTOP_ADD;
            d.Tss(1, D3DTSS_COLOROP, D3DTOP_ADD);
            break;
        default:
            break;
    }
}

// specularWanted is written along with the device state because Lighting reads it when lighting is
// next turned on.
void Specular(Renderer& r, const DeviceCalls& d, std::int32_t value) {
    if (value == kOn) {
        r.specularWanted = 1;
        d.Rs(D3DRS_SPECULARENABLE, 1);
    } else if (value == kSpecularBlackMaterial) {
        r.specularWanted = 0;
        d.Rs(D3DRS_SPECULARENABLE, 0);
        d.Rs(D3DRS_LIGHTING, 1);
        // Diffuse and ambient are 0, so lit surfaces contribute only their highlights. Lighting
        // has to be on for the material to count, and specular is switched on again afterwards, so
        // the branch ends with both enabled.
        WhiteMaterial(d, 0.0f, 60.0f);
        r.specularWanted = 1;
        d.Rs(D3DRS_SPECULARENABLE, 1);
    } else {
        // The material is not restored: a black one set by kSpecularBlackMaterial stays until
        // another is set, as Lighting does for kOn.
        r.specularWanted = 0;
        d.Rs(D3DRS_SPECULARENABLE, 0);
    }
}

void AlphaTest(const DeviceCalls& d, std::int32_t value) {
    // Numbers below 256 are the reference itself, and the comparison codes start at 256, so the
    // two cannot collide. Sending 128, then kCompareGreater, then kTestOn lets through pixels
    // whose alpha is above 128.
    if (value < kCompareLess) {
        d.Rs(D3DRS_ALPHAREF, static_cast<DWORD>(value));
        return;
    }
    auto func = [&](D3DCMPFUNC f) { d.Rs(D3DRS_ALPHAFUNC, f); };
    switch (value) {
        case kCompareLess:
            func(D3DCMP_LESS);
            break;
        case kCompareGreater:
            func(D3DCMP_GREATER);
            break;
        case kCompareAlways:
            func(D3DCMP_ALWAYS);
            break;
        case kCompareLessEqual:
            func(D3DCMP_LESSEQUAL);
            break;
        case kCompareGreaterEqual:
            func(D3DCMP_GREATEREQUAL);
            break;
        case kCompareEqual:
            func(D3DCMP_EQUAL);
            break;
        case kCompareNotEqual:
            func(D3DCMP_NOTEQUAL);
            break;
        case kCompareNever:
            func(D3DCMP_NEVER);
            break;
        case kTestOn:
            // Enabling is separate from the function and reference, which the device keeps while
            // the test is off.
            d.Rs(D3DRS_ALPHATESTENABLE, 1);
            break;
        case kTestOff:
            d.Rs(D3DRS_ALPHATESTENABLE, 0);
            break;
        default:
            break;
    }
}

void SamplerFilters(const DeviceCalls& d, std::int32_t value) {
    // Values that name no sampler also give 0 here, but neither branch below then runs.
    const DWORD sampler = (value == kLinearSampler1 || value == kPointSampler1) ? 1 : 0;
    if (value == kLinearSampler0 || value == kLinearSampler1) {
        // Without a mip filter only the largest level of a texture is sampled.
        d.Ss(sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        d.Ss(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d.Ss(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    } else if (value == kPointSampler0 || value == kPointSampler1) {
        d.Ss(sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        d.Ss(sampler, D3DSAMP_MAGFILTER, D3DTEXF_NONE);
        d.Ss(sampler, D3DSAMP_MINFILTER, D3DTEXF_NONE);
    }
}

// Type 23 packs two choices: a low part (value AND 1023) and a high part (the rest).
void PackedChoices(Renderer& r, std::int32_t value) {
    auto set = [&](const char* name, std::int32_t v) { *r.GetSetting(name) = v; };
    // The mask takes the low ten bits: 3072 + 5 = 3077 splits into low 5 and high 3072. As 5 is no
    // known low choice, the high part is then used.
    const std::int32_t low = value & kPackedLowMask;
    const std::int32_t high = value - low;
    switch (low) {
        case kPackedBOn:
            set(kSettingLowerB, 1);
            // A recognised low part ends the command, so in 3072 + 59 the 3072 is ignored. The
            // other low cases return in the same way.
            return;
        case kPackedBOff:
            set(kSettingLowerB, 0);
            return;
        case kPackedAOne:
            set(kSettingLowerA, 1);
            return;
        case kPackedATwo:
            set(kSettingLowerA, 2);
            return;
        case kPackedAZero:
            set(kSettingLowerA, 0);
            return;
        default:
            break;
    }
    // High parts are matched as whole numbers, not bit by bit. The clearing pair and
    // kPackedHighTwo also reset kSettingLowerA, while kPackedHighThree leaves it alone.
    if (high == kPackedHighClear || high == kPackedHighClearToo) {
        set(kSettingLowerC, 0);
        set(kSettingLowerA, 0);
    } else if (high == kPackedHighTwo) {
        set(kSettingLowerC, 2);
        set(kSettingLowerA, 0);
    } else if (high == kPackedHighThree) {
        set(kSettingLowerC, 3);
    }
    // Catches combinations that match none of the whole numbers above, such as 16384 + 1024 =
    // 17408. Those numbers are all below 16384, so this never overrides one of them.
    if (high & kPackedHighThreeBit) set(kSettingLowerC, 3);
}

// Types that only record a choice in a setting: (type, value) -> (name, stored value).
struct RecordedChoice {
    std::uint32_t type;
    std::int32_t value;
    const char* name;
    std::int32_t stored;
};
// Values are unique only within a type: 73 stores 0 in kSettingF under kRecordFH but 2 in
// kSettingL under kRecordL. A new row therefore needs a pair not yet in the table.
constexpr RecordedChoice kRecordedChoices[] = {
    {kRecordK, kRecordKOn, kSettingK, 1},
    {kRecordK, kRecordKOff, kSettingK, 0},
    {kRecordE, kRecordOne, kSettingE, 1},
    {kRecordE, kRecordZero, kSettingE, 0},
    {kRecordLowerD, kRecordOne, kSettingLowerD, 1},
    {kRecordLowerD, kRecordZero, kSettingLowerD, 0},
    {kRecordLowerD, kRecordTwo, kSettingLowerD, 2},
    {kVertexProcessing, kOn, kSettingMixedVertexWanted, 1},
    {kVertexProcessing, kOff, kSettingMixedVertexWanted, 0},
    {kRecordFH, kRecordFOne, kSettingF, 1},
    {kRecordFH, kRecordFTwo, kSettingF, 2},
    {kRecordFH, kRecordFZero, kSettingF, 0},
    {kRecordFH, kRecordHOn, kSettingH, 1},
    {kRecordFH, kRecordHOff, kSettingH, 0},
    {kRecordL, kRecordLOne, kSettingL, 1},
    {kRecordL, kRecordLZero, kSettingL, 0},
    {kRecordL, kRecordLTwo, kSettingL, 2},
    {kRecordL, kRecordLThree, kSettingL, 3},
    {kQuadBatchingOrV, kRecordVOn, kSettingV, 1},
    {kQuadBatchingOrV, kRecordVOff, kSettingV, 0},
    {kStencilReplaceAtEnd, kOn, kSettingStencilReplaceAtEnd, 1},
    {kStencilReplaceAtEnd, kOff, kSettingStencilReplaceAtEnd, 0},
    {kRecordI, kRecordIOn, kSettingI, 1},
    {kRecordI, kRecordIOff, kSettingI, 0},
    {kMipFiltering, kTestOn, kSettingMipFiltering, 1},
    {kMipFiltering, kTestOff, kSettingMipFiltering, 0},
};

// Returns whether the pair was in the table. SetState uses a false result for kQuadBatchingOrV to
// pass the value on to quad batching; for the other types it ignores it.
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
    // Built afresh from the current device pointer on each call, so commands start reaching the
    // device as soon as one exists.
    const DeviceCalls d{d3dDevice};
    switch (type) {
        case kDepthTest:
            DepthTest(*this, d, value);
            break;
        case kCulling:
            // Has to come before the state change, so that quads already collected are drawn with
            // the state they were queued under. The same holds for the other flushes in this
            // switch.
            FlushQuads();
            Culling(*this, d, value);
            break;
        case kStageZero:
            FlushQuads();
            StageZero(*this, d, value);
            break;
        case kBlending:
            FlushQuads();
            Blending(*this, d, value);
            break;
        case kTextureUploads:
            LaterTextures(*this, value);
            break;
        case kRenderTargetPlan:
            RenderTargetPlan(*this, value);
            break;
        case kRenderTarget:
            FlushQuads();
            // Target numbers and preset numbers do not overlap, so one command does one or the
            // other: a preset skips this switch, and a target number matches nothing in
            // ApplyPreset. Both are recorded as the last target value, even if the switch was
            // refused.
            if (value == kBackBuffer || value == kTargetZero ||
                (value >= kFirstTarget && value <= kLastTarget)) {
                SwitchRenderTarget(value);
            }
            *GetSetting(kSettingLastTarget) = value;
            state_commands::ApplyPreset(*this, value);
            break;
        case kLighting:
            FlushQuads();
            Lighting(*this, d, value);
            break;
        case kDepthBias:
            DepthBias(d, value);
            break;
        case kStencil:
            state_commands::StencilOperations(*this, value);
            break;
        case kDither:
            // Any value other than kOn turns dithering off, unlike clipping and antialiased lines
            // below, which ignore values other than 0 and 1.
            d.Rs(D3DRS_DITHERENABLE, value == kOn ? 1 : 0);
            break;
        case kStageOne:
            StageOne(*this, d, value);
            break;
        case kSpecular:
            Specular(*this, d, value);
            break;
        // Every value except kRecordLowerEOn stores 0.
        case kRecordLowerE:
            *GetSetting(kSettingLowerE) = value == kRecordLowerEOn ? 1 : 0;
            break;
        case kStoreState20:
            storedState20 = value;
            break;
        case kAlphaTest:
            FlushQuads();
            AlphaTest(d, value);
            break;
        case kPackedChoices:
            PackedChoices(*this, value);
            break;
        case kStoreState25:
            storedState25 = value;
            break;
        case kStoreState26:
            storedState26 = value;
            break;
        case kQuadBatching:
            state_commands::SwitchQuadBatching(*this, value);
            break;
        case kQuadBatchingOrV:
            // The table holds only kRecordVOn and kRecordVOff for this type; every other value is
            // meant for the batch.
            if (!RecordChoice(*this, type, value)) state_commands::SwitchQuadBatching(*this, value);
            break;
        case kClipping:
            if (value == kOff || value == kOn) d.Rs(D3DRS_CLIPPING, static_cast<DWORD>(value));
            break;
        case kAntialiasedLines:
            if (value == kOff || value == kOn) {
                d.Rs(D3DRS_ANTIALIASEDLINEENABLE, static_cast<DWORD>(value));
            }
            break;
        case kSamplerFilters:
            SamplerFilters(d, value);
            break;
        // Values from 1 to 15 are stored as they are, and anything else becomes 1: 15 stays 15,
        // while 0 and 16 both store 1.
        case kRecordB:
            *GetSetting(kSettingB) = (value >= 1 && value <= 15) ? value : 1;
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
    // Target 0 has two numbers, kTargetZero and kFirstTarget; from there 40 gives 40 - 38 = 2. The
    // check below keeps the index inside the target arrays.
    const std::int32_t target = value == kTargetZero ? 0 : value - kFirstTarget;
    if (target < 0 || target >= kRenderTargetSlots) return;
    // A target that device creation did not make is not switched to, so drawing stays visible
    // on the current target instead of going to null surfaces.
    if (d3dDevice == nullptr || renderTargetColour[target] == nullptr) return;
    // The back buffer is saved only when leaving it. Going from one offscreen target to another
    // keeps the first save, which would otherwise be replaced by an offscreen surface.
    if (renderTargetId == kBackBufferTarget) {
        if (FAILED(d3dDevice->GetRenderTarget(0, &savedBackBuffer))) {
            savedBackBuffer = nullptr;
            // renderTargetId has not changed yet, so a failure leaves the renderer on the back
            // buffer with nothing to restore.
            return;
        }
        if (FAILED(d3dDevice->GetDepthStencilSurface(&savedDepthStencil))) {
            // A missing depth surface does not stop the switch; the null is later set back as no
            // depth buffer.
            savedDepthStencil = nullptr;
        }
        d3dDevice->GetViewport(&savedViewport);
    }
    renderTargetId = value;
    d3dDevice->SetRenderTarget(0, renderTargetColour[target]);
    d3dDevice->SetDepthStencilSurface(renderTargetDepth[target]);
    // Set last, because SetRenderTarget resets the viewport to the full size of the new target.
    d3dDevice->SetViewport(&renderTargetViewports[target]);
}

void Renderer::ReturnToBackBuffer() {
    // Makes a repeated call harmless: the saved surfaces are restored and released once per
    // departure from the back buffer.
    if (renderTargetId == kBackBufferTarget) return;
    renderTargetId = kBackBufferTarget;
    if (d3dDevice != nullptr) {
        d3dDevice->SetRenderTarget(0, savedBackBuffer);
        d3dDevice->SetDepthStencilSurface(savedDepthStencil);
        d3dDevice->SetViewport(&savedViewport);
    }
    // Gives back the references taken by GetRenderTarget and GetDepthStencilSurface, after the
    // surfaces are bound again. This happens even without a device, so the references do not leak.
    if (savedBackBuffer != nullptr) savedBackBuffer->Release();
    if (savedDepthStencil != nullptr) savedDepthStencil->Release();
    savedBackBuffer = nullptr;
    savedDepthStencil = nullptr;
}
