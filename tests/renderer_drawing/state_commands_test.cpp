// The render-state command table: each (type, value) against the device calls it makes, whether
// it draws the queued quads first, and the settings and fields it writes.
#include <functional>
#include <optional>
#include <vector>

#include "tests/renderer_drawing/drawing_fixture.h"

namespace drawing_test {
namespace {

// The renderer fields the commands write, seeded with values no command writes.
struct Fields {
    // The starting -9 is outside the counts the rows expect (1, 3 and 10), so a command that
    // forgets to write the count is caught. Value 0 of the plan command expects this -9 to
    // survive, since it clears the enabled flag and leaves the count alone.
    std::int32_t renderTargetCount = -9;
    // Held as a 32-bit integer although Into narrows it to a byte. The seed must therefore fit in
    // 0 to 255: 7 comes back as 7, while -9 would come back as 247 and fail the comparison in each
    // row.
    std::int32_t renderTargetsEnabled = 7;
    std::int32_t storedState20 = -9;
    std::int32_t storedState25 = -9;
    std::int32_t storedState26 = -9;
    // Starts at 0 because upload command 10 flips it. One row expects 0 to become 1, and a second
    // row seeds 1 and expects 0, so a command that merely stored 1 would fail.
    std::int32_t stateToggle = 0;
    std::int32_t stage0ColourOp = -9;
    std::int32_t stage1ColourOp = -9;
    // Must fit in a byte, like renderTargetsEnabled. The nonzero 7 also counts as wanted: the
    // lighting row without a seed of its own expects specular to be enabled, and the row seeded
    // with 0 expects it disabled.
    std::int32_t specularWanted = 7;
    // The rows that unbind both textures (value 0 of stage 0 and of stage 1) expect this to become
    // kNoTextureSlot; the other rows expect the 5 to survive.
    std::int32_t currentTextureSlot = 5;

    // Compares member by member, so a row also fails when a command touches a field the row did
    // not mention.
    bool operator==(const Fields&) const = default;

    // Reads the renderer back into the comparable form after a command has run.
    static Fields Of(const Renderer& r) {
        // The list is positional and must follow the declaration order above. The members share
        // one type, so swapping two of them would still compile and only show up as wrong
        // comparisons. A new member has to be added here, in Into and in the printer.
        return {r.renderTargetCount, r.renderTargetsEnabled, r.storedState20,  r.storedState25,
                r.storedState26,     r.stateToggle,          r.stage0ColourOp, r.stage1ColourOp,
                r.specularWanted,    r.currentTextureSlot};
    }
    // Overwrites these fields in the renderer before each row, so nothing written by one row
    // carries over into the expectations of the next.
    void Into(Renderer& r) const {
        r.renderTargetCount = renderTargetCount;
        r.renderTargetsEnabled = static_cast<std::uint8_t>(renderTargetsEnabled);
        r.storedState20 = storedState20;
        r.storedState25 = storedState25;
        r.storedState26 = storedState26;
        r.stateToggle = stateToggle;
        r.stage0ColourOp = stage0ColourOp;
        r.stage1ColourOp = stage1ColourOp;
        r.specularWanted = static_cast<std::uint8_t>(specularWanted);
        r.currentTextureSlot = currentTextureSlot;
    }
};

// GoogleTest finds this through the namespace of Fields and uses it when an EXPECT_EQ fails;
// without it the values would be shown as raw bytes. The byte-sized renderer fields print as
// numbers, not characters, because Fields holds them as 32-bit integers.
std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << "{targets " << f.renderTargetCount << "/" << f.renderTargetsEnabled << ", stored "
               << f.storedState20 << " " << f.storedState25 << " " << f.storedState26 << ", toggle "
               << f.stateToggle << ", ops " << f.stage0ColourOp << " " << f.stage1ColourOp
               << ", specular " << f.specularWanted << ", slot " << f.currentTextureSlot << "}";
}

// Fills the settings before each row. It has to differ from each value in the table's settings
// lists, otherwise a missing write of that value would go unnoticed; the negative -3 that a depth
// test row records is the reason a plain -1 style marker would be a risky choice.
constexpr std::int32_t kSeed = -7777;

// One command and everything it is expected to do. The members with defaults come last, so a row
// can stop after its calls; a row that needs a later member has to spell out the ones before it,
// which is why some rows contain {} and nullptr.
struct Row {
    std::uint32_t type;
    std::int32_t value;
    // True when the queued quad must be drawn before the command's own calls. When false the quad
    // must stay queued, because any draw call would make the recorded list differ from calls.
    bool flush;
    // The device calls in exact order. An empty list means the command must not touch the device,
    // apart from the draw that flush asks for.
    Calls calls;
    // Names and values the command must leave behind. Settings that are not listed must keep the
    // value they had just before the command, so a row with no list also checks that no setting
    // changes.
    std::vector<std::pair<const char*, std::int32_t>> settings = {};
    // Edits a copy of the seeded fields into the expected result. Left empty, it means the fields
    // must come out as they went in.
    std::function<void(Fields&)> fields = nullptr;
    // Copied into stencilAvailable. With false, the target presets 19, 34, 21 and 57 still draw
    // the queue and record their value but set no states, while the stencil commands do nothing at
    // all and do not even draw the queue.
    bool stencil = true;
    // Settings to put in place before the command, on top of kSeed. Stencil commands 22 and 23
    // need this: with the stencil preset at 1 they also set the depth-fail operation, and 22 with
    // the preset at 2 does not.
    std::vector<std::pair<const char*, std::int32_t>> before = {};
    // Starting fields for rows whose result depends on them. Designated initialisers such as
    // Fields{.stateToggle = 1} keep the other members at their defaults.
    std::optional<Fields> seed = std::nullopt;
};

// Builds the expected text of a SetMaterial call. Lighting 1 expects diffuse and ambient at 1 with
// power 20; specular 54 expects them at 0 with power 60, which leaves just the highlight.
std::string Material(float diffuseAndAmbient, float power) {
    const float a = diffuseAndAmbient;
    // Zeroing the whole structure keeps the emissive colour, which is not set below, at 0 and
    // therefore part of what is checked.
    D3DMATERIAL9 m = {};
    m.Diffuse = {a, a, a, a};
    m.Ambient = {a, a, a, a};
    m.Specular = {1, 1, 1, 1};
    m.Power = power;
    return Call("SetMaterial", m);
}

const DWORD kAll = 0xFFFFFFFFu;

Calls Zfunc(D3DCMPFUNC f) {
    return {Rs(D3DRS_ZFUNC, f)};
}
// Switches testing and writing together. Depth test values 1 and 264 expect both on, 0 and 265
// both off, while 17 turns off the writes alone and so does not use this helper.
Calls Depth(DWORD on) {
    return {Rs(D3DRS_ZENABLE, on), Rs(D3DRS_ZWRITEENABLE, on)};
}
// Enabling comes first, then source and destination factors. The order matters because the
// recorded calls are compared as a sequence.
Calls Blend(D3DBLEND s, D3DBLEND d) {
    return {Rs(D3DRS_ALPHABLENDENABLE, 1), Rs(D3DRS_SRCBLEND, s), Rs(D3DRS_DESTBLEND, d)};
}
// Sets the colour operation before the arguments and leaves the alpha operation alone. Stage 0
// value 1 sends the arguments first and then both operations, so its row is written out in full.
Calls Stage0Args(D3DTEXTUREOP op) {
    return {Tss(0, D3DTSS_COLOROP, op), Tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
            Tss(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), Tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
            Tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE)};
}
// Sets the reference, both masks and the pass operation but not the comparison function. The
// reference for values 1000 to 2000 is the value minus 1000: 1500 gives 500, and 2000 still
// belongs here with 1000.
Calls StencilReplace(DWORD ref, D3DSTENCILOP pass) {
    return {Rs(D3DRS_STENCILREF, ref), Rs(D3DRS_STENCILMASK, kAll),
            Rs(D3DRS_STENCILWRITEMASK, kAll), Rs(D3DRS_STENCILPASS, pass),
            Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)};
}
// Sets the comparison function but neither mask, so the masks in force stay as they were. Above
// 2000 the reference is the value minus 2000: 2001 gives 1 and 9000 gives 7000.
Calls StencilCompare(DWORD ref, D3DCMPFUNC f, D3DSTENCILOP pass) {
    return {Rs(D3DRS_STENCILREF, ref), Rs(D3DRS_STENCILFUNC, f), Rs(D3DRS_STENCILPASS, pass),
            Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)};
}
// Takes the first list by value, so appending changes a copy. The test relies on this when it puts
// the same flush list in front of one row after another.
Calls Plus(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Expected calls of the presets that write stencil and leave the picture alone: source times zero
// plus destination times one gives back the destination colour, and depth is tested but not
// written. Preset 19 keeps the stencil value on depth failure, 34 replaces it.
Calls Marking(D3DSTENCILOP zfail) {
    return Plus(
        Blend(D3DBLEND_ZERO, D3DBLEND_ONE),
        {Rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS), Rs(D3DRS_STENCILZFAIL, zfail),
         Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP), Rs(D3DRS_ZENABLE, 1), Rs(D3DRS_ZWRITEENABLE, 0),
         Rs(D3DRS_STENCILENABLE, 1), Rs(D3DRS_SHADEMODE, D3DSHADE_FLAT)});
}
// Expected calls of presets 21 and 57, which differ just in whether depth is written. The
// comparison function and reference are not part of the preset; the stencil commands set those.
Calls Tested(DWORD depthWrites) {
    return {Rs(D3DRS_ZENABLE, 1),
            Rs(D3DRS_ZWRITEENABLE, depthWrites),
            Rs(D3DRS_STENCILENABLE, 1),
            Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP),
            Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP),
            Rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD)};
}

// The values stay bare numbers: they are what callers pass, and render/state_names.h must agree.
const std::vector<Row>& Table() {
    // Built once, on the first call. Some rows pin down arithmetic: the slope bias is the value
    // times -0.5, so 3 gives -1.5 and -4 gives 2.0. For 0 the expected bits are 0, that is +0.0,
    // whereas a plain multiplication by -0.5 would give -0.0 with the sign bit set. Rows with
    // unlisted values, such as depth test 263 or culling 3, show which side effects remain when no
    // state is chosen.
    static const std::vector<Row> rows = {
        // Depth test: "Q" takes every value.
        {kDepthTest, 0, false, Depth(0), {{kSettingLastDepthTest, 0}}},
        {kDepthTest, 1, false, Depth(1), {{kSettingLastDepthTest, 1}}},
        {kDepthTest, 17, false, {Rs(D3DRS_ZWRITEENABLE, 0)}, {{kSettingLastDepthTest, 17}}},
        {kDepthTest, 256, false, Zfunc(D3DCMP_LESS), {{kSettingLastDepthTest, 256}}},
        {kDepthTest, 257, false, Zfunc(D3DCMP_GREATER), {{kSettingLastDepthTest, 257}}},
        {kDepthTest, 258, false, Zfunc(D3DCMP_ALWAYS), {{kSettingLastDepthTest, 258}}},
        {kDepthTest, 259, false, Zfunc(D3DCMP_LESSEQUAL), {{kSettingLastDepthTest, 259}}},
        {kDepthTest, 266, false, Zfunc(D3DCMP_LESSEQUAL), {{kSettingLastDepthTest, 266}}},
        {kDepthTest, 260, false, Zfunc(D3DCMP_GREATEREQUAL), {{kSettingLastDepthTest, 260}}},
        {kDepthTest, 261, false, Zfunc(D3DCMP_EQUAL), {{kSettingLastDepthTest, 261}}},
        {kDepthTest, 262, false, Zfunc(D3DCMP_NOTEQUAL), {{kSettingLastDepthTest, 262}}},
        {kDepthTest, 263, false, {}, {{kSettingLastDepthTest, 263}}},
        {kDepthTest, 264, false, Depth(1), {{kSettingLastDepthTest, 264}}},
        {kDepthTest, 265, false, Depth(0), {{kSettingLastDepthTest, 265}}},
        {kDepthTest, -3, false, {}, {{kSettingLastDepthTest, -3}}},
        // Culling.
        {kCulling, 0, true, {Rs(D3DRS_CULLMODE, D3DCULL_NONE)}},
        {kCulling, 4, true, {Rs(D3DRS_CULLMODE, D3DCULL_CW)}, {{kSettingCullOrder, 0}}},
        {kCulling, 5, true, {Rs(D3DRS_CULLMODE, D3DCULL_CCW)}, {{kSettingCullOrder, 1}}},
        {kCulling, 3, true, {}},
        // Stage 0 and wrapping.
        {kStageZero,
         0,
         true,
         {NoTexture(0), NoTexture(1), Tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
          Tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE)},
         {},
         [](Fields& f) { f.currentTextureSlot = kNoTextureSlot; }},
        {kStageZero,
         1,
         true,
         {Tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), Tss(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
          Tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), Tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
          Tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE), Tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE)}},
        {kStageZero,
         6,
         true,
         Stage0Args(D3DTOP_MODULATE),
         {},
         [](Fields& f) { f.stage0ColourOp = 4; }},
        {kStageZero, 81, true, Stage0Args(D3DTOP_ADD), {}, [](Fields& f) { f.stage0ColourOp = 7; }},
        {kStageZero, 82, true, {Rs(D3DRS_WRAP0, 3), Rs(D3DRS_WRAP1, 3)}},
        {kStageZero, 83, true, {Rs(D3DRS_WRAP0, 0), Rs(D3DRS_WRAP1, 0)}},
        {kStageZero, 7, true, {}},
        // Blending.
        {kBlending, 0, true, {Rs(D3DRS_ALPHABLENDENABLE, 0)}, {{kSettingLastBlend, 0}}},
        {kBlending,
         1,
         true,
         Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA),
         {{kSettingLastBlend, 0}}},
        {kBlending, 18, true, Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE), {{kSettingLastBlend, 1}}},
        {kBlending, 49, true, Blend(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO)},
        {kBlending,
         58,
         true,
         Blend(D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA),
         {{kSettingLastBlend, 2}}},
        {kBlending, 2, true, {}},
        // Choices for textures loaded later.
        {kTextureUploads, 8, false, {}, {{kSettingClamped, 1}}},
        {kTextureUploads, 9, false, {}, {{kSettingClamped, 0}}},
        {kTextureUploads, 10, false, {}, {}, [](Fields& f) { f.stateToggle = 1; }},
        {kTextureUploads,
         10,
         false,
         {},
         {},
         [](Fields& f) { f.stateToggle = 0; },
         true,
         {},
         Fields{.stateToggle = 1}},
        {kTextureUploads, 11, false, {}, {{kSettingZ, 1}}},
        {kTextureUploads, 12, false, {}, {{kSettingZ, 0}}},
        {kTextureUploads, 15, false, {}, {{kSettingMipChains, 1}}},
        {kTextureUploads, 16, false, {}, {{kSettingMipChains, 0}}},
        {kTextureUploads, 66, false, {}, {{kSettingW, 0}}},
        {kTextureUploads, 67, false, {}, {{kSettingW, 1}}},
        {kTextureUploads, 13, false, {}},
        // Offscreen targets and aspect, for the next device.
        {kRenderTargetPlan,
         1,
         false,
         {},
         {},
         [](Fields& f) {
             // Value 1 enables the targets with a count of one, the same result as value 38.
             f.renderTargetsEnabled = 1;
             f.renderTargetCount = 1;
         }},
        {kRenderTargetPlan, 0, false, {}, {}, [](Fields& f) { f.renderTargetsEnabled = 0; }},
        {kRenderTargetPlan, 36, false, {}, {{kSettingScreenAspect, 1}}},
        {kRenderTargetPlan, 37, false, {}, {{kSettingScreenAspect, 0}}},
        {kRenderTargetPlan,
         38,
         false,
         {},
         {},
         [](Fields& f) {
             f.renderTargetsEnabled = 1;
             // From 38 to 47 the count is the value minus 37, so 38 gives one target.
             f.renderTargetCount = 1;
         }},
        {kRenderTargetPlan,
         40,
         false,
         {},
         {},
         [](Fields& f) {
             f.renderTargetsEnabled = 1;
             // 40 minus 37 gives 3. The same number selects target 2 when it is used to switch, so
             // the plan names the last target and the count is one more than its index.
             f.renderTargetCount = 3;
         }},
        {kRenderTargetPlan,
         47,
         false,
         {},
         {},
         [](Fields& f) {
             f.renderTargetsEnabled = 1;
             // 47 is the top of the range and gives 10 targets; the next row expects 48 to change
             // nothing.
             f.renderTargetCount = 10;
         }},
        {kRenderTargetPlan, 48, false, {}},
        // Presets; the back buffer is already current, so 13 switches nothing.
        {kRenderTarget, 13, true, {}, {{kSettingLastTarget, 13}}},
        {kRenderTarget,
         20,
         true,
         {Rs(D3DRS_SRCBLEND, D3DBLEND_ONE), Rs(D3DRS_DESTBLEND, D3DBLEND_ZERO),
          Rs(D3DRS_ZENABLE, 1), Rs(D3DRS_ZWRITEENABLE, 1), Rs(D3DRS_STENCILENABLE, 0),
          Rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD)},
         {{kSettingLastTarget, 20}}},
        {kRenderTarget,
         35,
         true,
         Plus(Blend(D3DBLEND_ZERO, D3DBLEND_ONE), {Rs(D3DRS_ZWRITEENABLE, 1)}),
         {{kSettingLastTarget, 35}}},
        {kRenderTarget,
         19,
         true,
         Marking(D3DSTENCILOP_KEEP),
         {{kSettingLastTarget, 19}, {kSettingStencilPreset, 0}}},
        {kRenderTarget,
         34,
         true,
         Marking(D3DSTENCILOP_REPLACE),
         {{kSettingLastTarget, 34}, {kSettingStencilPreset, 1}}},
        {kRenderTarget, 21, true, Tested(0), {{kSettingLastTarget, 21}}},
        {kRenderTarget, 57, true, Tested(1), {{kSettingLastTarget, 57}}},
        {kRenderTarget, 19, true, {}, {{kSettingLastTarget, 19}}, nullptr, false},
        {kRenderTarget, 34, true, {}, {{kSettingLastTarget, 34}}, nullptr, false},
        {kRenderTarget, 21, true, {}, {{kSettingLastTarget, 21}}, nullptr, false},
        {kRenderTarget, 57, true, {}, {{kSettingLastTarget, 57}}, nullptr, false},
        {kRenderTarget,
         20,
         true,
         {Rs(D3DRS_SRCBLEND, D3DBLEND_ONE), Rs(D3DRS_DESTBLEND, D3DBLEND_ZERO),
          Rs(D3DRS_ZENABLE, 1), Rs(D3DRS_ZWRITEENABLE, 1), Rs(D3DRS_STENCILENABLE, 0),
          Rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD)},
         {{kSettingLastTarget, 20}},
         nullptr,
         false},
        {kRenderTarget, 99, true, {}, {{kSettingLastTarget, 99}}},
        // Lighting follows the wanted specular state.
        {kLighting, 1, true, {Rs(D3DRS_LIGHTING, 1), Material(1, 20), Rs(D3DRS_SPECULARENABLE, 1)}},
        {kLighting,
         1,
         true,
         {Rs(D3DRS_LIGHTING, 1), Material(1, 20), Rs(D3DRS_SPECULARENABLE, 0)},
         {},
         nullptr,
         true,
         {},
         Fields{.specularWanted = 0}},
        {kLighting, 0, true, {Rs(D3DRS_LIGHTING, 0), Rs(D3DRS_SPECULARENABLE, 0)}},
        {kLighting, 7, true, {Rs(D3DRS_LIGHTING, 0), Rs(D3DRS_SPECULARENABLE, 0)}},
        // Depth bias as float bits; 0 gives +0.0.
        {kDepthBias, 0, false, {Rs(D3DRS_DEPTHBIAS, 0), Rs(D3DRS_SLOPESCALEDEPTHBIAS, 0)}},
        {kDepthBias,
         3,
         false,
         {Rs(D3DRS_DEPTHBIAS, 0), Rs(D3DRS_SLOPESCALEDEPTHBIAS, Bits(-1.5f))}},
        {kDepthBias,
         -4,
         false,
         {Rs(D3DRS_DEPTHBIAS, 0), Rs(D3DRS_SLOPESCALEDEPTHBIAS, Bits(2.0f))}},
        // Stencil operations.
        {kStencil, 1000, true, StencilReplace(0, D3DSTENCILOP_REPLACE)},
        {kStencil, 1500, true, StencilReplace(500, D3DSTENCILOP_REPLACE)},
        {kStencil, 2000, true, StencilReplace(1000, D3DSTENCILOP_REPLACE)},
        {kStencil, 2001, true, StencilCompare(1, D3DCMP_EQUAL, D3DSTENCILOP_REPLACE)},
        {kStencil, 9000, true, StencilCompare(7000, D3DCMP_EQUAL, D3DSTENCILOP_REPLACE)},
        {kStencil, 22, true, StencilReplace(1, D3DSTENCILOP_INCR)},
        {kStencil,
         22,
         true,
         Plus(StencilReplace(1, D3DSTENCILOP_INCR), {Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR)}),
         {{kSettingStencilPreset, 1}},
         nullptr,
         true,
         {{kSettingStencilPreset, 1}}},
        {kStencil, 23, true, StencilReplace(1, D3DSTENCILOP_DECR)},
        {kStencil,
         23,
         true,
         Plus(StencilReplace(1, D3DSTENCILOP_DECR), {Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR)}),
         {{kSettingStencilPreset, 1}},
         nullptr,
         true,
         {{kSettingStencilPreset, 1}}},
        {kStencil,
         22,
         true,
         StencilReplace(1, D3DSTENCILOP_INCR),
         {{kSettingStencilPreset, 2}},
         nullptr,
         true,
         {{kSettingStencilPreset, 2}}},
        {kStencil, 24, true, StencilReplace(1, D3DSTENCILOP_REPLACE)},
        {kStencil, 65, true, StencilReplace(0, D3DSTENCILOP_REPLACE)},
        {kStencil, 25, true, StencilCompare(0, D3DCMP_EQUAL, D3DSTENCILOP_KEEP)},
        {kStencil, 26, true, StencilCompare(1, D3DCMP_EQUAL, D3DSTENCILOP_KEEP)},
        {kStencil, 28, true, StencilCompare(1, D3DCMP_NOTEQUAL, D3DSTENCILOP_KEEP)},
        {kStencil, 29, true, StencilCompare(0, D3DCMP_NOTEQUAL, D3DSTENCILOP_KEEP)},
        {kStencil, 30, true, StencilCompare(1, D3DCMP_LESSEQUAL, D3DSTENCILOP_KEEP)},
        {kStencil, 31, true, StencilCompare(1, D3DCMP_GREATEREQUAL, D3DSTENCILOP_KEEP)},
        {kStencil, 258, true, StencilCompare(1, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP)},
        {kStencil, 32, true, StencilReplace(1, D3DSTENCILOP_INCRSAT)},
        {kStencil, 33, true, StencilReplace(1, D3DSTENCILOP_DECRSAT)},
        {kStencil,
         74,
         true,
         {Rs(D3DRS_STENCILREF, 0), Rs(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL),
          Rs(D3DRS_STENCILMASK, kAll), Rs(D3DRS_STENCILWRITEMASK, kAll),
          Rs(D3DRS_STENCILPASS, D3DSTENCILOP_ZERO), Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_INCR),
          Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR)}},
        {kStencil, 75, true, StencilCompare(0, D3DCMP_NOTEQUAL, D3DSTENCILOP_REPLACE)},
        {kStencil, 76, true, StencilCompare(0, D3DCMP_EQUAL, D3DSTENCILOP_REPLACE)},
        {kStencil, 999, true, {}},
        {kStencil, 27, true, {}},
        {kStencil, 22, false, {}, {}, nullptr, false},
        {kStencil, 1500, false, {}, {}, nullptr, false},
        // Dithering.
        {kDither, 1, false, {Rs(D3DRS_DITHERENABLE, 1)}},
        {kDither, 0, false, {Rs(D3DRS_DITHERENABLE, 0)}},
        {kDither, 2, false, {Rs(D3DRS_DITHERENABLE, 0)}},
        // Stage 1.
        {kStageOne,
         0,
         false,
         {NoTexture(0), NoTexture(1), Tss(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
          Tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)},
         {},
         [](Fields& f) { f.currentTextureSlot = kNoTextureSlot; }},
        {kStageOne,
         1,
         false,
         {Tss(1, D3DTSS_COLORARG1, D3DTA_TEXTURE), Tss(1, D3DTSS_COLORARG2, D3DTA_CURRENT)}},
        {kStageOne,
         6,
         false,
         {Tss(1, D3DTSS_COLOROP, D3DTOP_MODULATE)},
         {},
         [](Fields& f) { f.stage1ColourOp = 4; }},
        {kStageOne,
         81,
         false,
         {Tss(1, D3DTSS_COLOROP, D3DTOP_ADD)},
         {},
         [](Fields& f) { f.stage1ColourOp = 7; }},
        {kStageOne, 2, false, {}},
        // Specular.
        {kSpecular,
         1,
         false,
         {Rs(D3DRS_SPECULARENABLE, 1)},
         {},
         [](Fields& f) { f.specularWanted = 1; }},
        {kSpecular,
         54,
         false,
         {Rs(D3DRS_SPECULARENABLE, 0), Rs(D3DRS_LIGHTING, 1), Material(0, 60),
          Rs(D3DRS_SPECULARENABLE, 1)},
         {},
         [](Fields& f) { f.specularWanted = 1; }},
        {kSpecular,
         0,
         false,
         {Rs(D3DRS_SPECULARENABLE, 0)},
         {},
         [](Fields& f) { f.specularWanted = 0; }},
        {kSpecular,
         9,
         false,
         {Rs(D3DRS_SPECULARENABLE, 0)},
         {},
         [](Fields& f) { f.specularWanted = 0; }},
        // Alpha test.
        {kAlphaTest, 255, true, {Rs(D3DRS_ALPHAREF, 255)}},
        {kAlphaTest, 0, true, {Rs(D3DRS_ALPHAREF, 0)}},
        {kAlphaTest, -5, true, {Rs(D3DRS_ALPHAREF, static_cast<DWORD>(-5))}},
        {kAlphaTest, 256, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_LESS)}},
        {kAlphaTest, 257, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_GREATER)}},
        {kAlphaTest, 258, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS)}},
        {kAlphaTest, 259, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL)}},
        {kAlphaTest, 260, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL)}},
        {kAlphaTest, 261, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_EQUAL)}},
        {kAlphaTest, 262, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL)}},
        {kAlphaTest, 263, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_NEVER)}},
        {kAlphaTest, 264, true, {Rs(D3DRS_ALPHATESTENABLE, 1)}},
        {kAlphaTest, 265, true, {Rs(D3DRS_ALPHATESTENABLE, 0)}},
        {kAlphaTest, 266, true, {}},
        // Clipping and line antialiasing, values 0 and 1 only.
        {kClipping, 1, false, {Rs(D3DRS_CLIPPING, 1)}},
        {kClipping, 0, false, {Rs(D3DRS_CLIPPING, 0)}},
        {kClipping, 2, false, {}},
        {kAntialiasedLines, 1, false, {Rs(D3DRS_ANTIALIASEDLINEENABLE, 1)}},
        {kAntialiasedLines, 0, false, {Rs(D3DRS_ANTIALIASEDLINEENABLE, 0)}},
        {kAntialiasedLines, -1, false, {}},
        // Sampler filters.
        {kSamplerFilters,
         84,
         false,
         {Ss(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE), Ss(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
          Ss(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR)}},
        {kSamplerFilters,
         85,
         false,
         {Ss(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE), Ss(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
          Ss(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR)}},
        {kSamplerFilters,
         86,
         false,
         {Ss(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE), Ss(0, D3DSAMP_MAGFILTER, D3DTEXF_NONE),
          Ss(0, D3DSAMP_MINFILTER, D3DTEXF_NONE)}},
        {kSamplerFilters,
         87,
         false,
         {Ss(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE), Ss(1, D3DSAMP_MAGFILTER, D3DTEXF_NONE),
          Ss(1, D3DSAMP_MINFILTER, D3DTEXF_NONE)}},
        {kSamplerFilters, 88, false, {}},
        // Recorded choices.
        {kRecordK, 51, false, {}, {{kSettingK, 1}}},
        {kRecordK, 50, false, {}, {{kSettingK, 0}}},
        {kRecordK, 52, false, {}},
        {kRecordE, 52, false, {}, {{kSettingE, 1}}},
        {kRecordE, 53, false, {}, {{kSettingE, 0}}},
        {kRecordLowerD, 52, false, {}, {{kSettingLowerD, 1}}},
        {kRecordLowerD, 53, false, {}, {{kSettingLowerD, 0}}},
        {kRecordLowerD, 54, false, {}, {{kSettingLowerD, 2}}},
        {kRecordLowerE, 55, false, {}, {{kSettingLowerE, 1}}},
        {kRecordLowerE, 56, false, {}, {{kSettingLowerE, 0}}},
        {kStoreState20, -12, false, {}, {}, [](Fields& f) { f.storedState20 = -12; }},
        {kVertexProcessing, 1, false, {}, {{kSettingMixedVertexWanted, 1}}},
        {kVertexProcessing, 0, false, {}, {{kSettingMixedVertexWanted, 0}}},
        {kVertexProcessing, 2, false, {}},
        {kRecordFH, 63, false, {}, {{kSettingF, 1}}},
        {kRecordFH, 64, false, {}, {{kSettingF, 2}}},
        {kRecordFH, 73, false, {}, {{kSettingF, 0}}},
        {kRecordFH, 79, false, {}, {{kSettingH, 1}}},
        {kRecordFH, 80, false, {}, {{kSettingH, 0}}},
        {kStoreState25, 31, false, {}, {}, [](Fields& f) { f.storedState25 = 31; }},
        {kStoreState26, 32, false, {}, {}, [](Fields& f) { f.storedState26 = 32; }},
        {kRecordL, 68, false, {}, {{kSettingL, 1}}},
        {kRecordL, 69, false, {}, {{kSettingL, 0}}},
        {kRecordL, 73, false, {}, {{kSettingL, 2}}},
        {kRecordL, 74, false, {}, {{kSettingL, 3}}},
        {kQuadBatchingOrV, 71, false, {}, {{kSettingV, 1}}},
        {kQuadBatchingOrV, 72, false, {}, {{kSettingV, 0}}},
        {kStencilReplaceAtEnd, 1, false, {}, {{kSettingStencilReplaceAtEnd, 1}}},
        {kStencilReplaceAtEnd, 0, false, {}, {{kSettingStencilReplaceAtEnd, 0}}},
        {kRecordI, 77, false, {}, {{kSettingI, 1}}},
        {kRecordI, 78, false, {}, {{kSettingI, 0}}},
        {kRecordB, 15, false, {}, {{kSettingB, 15}}},
        {kRecordB, 1, false, {}, {{kSettingB, 1}}},
        {kRecordB, 0, false, {}, {{kSettingB, 1}}},
        {kRecordB, 16, false, {}, {{kSettingB, 1}}},
        {kMipFiltering, 264, false, {}, {{kSettingMipFiltering, 1}}},
        {kMipFiltering, 265, false, {}, {{kSettingMipFiltering, 0}}},
        // Type 23: the low part decides alone; otherwise the high part and its bit 16384.
        {kPackedChoices, 1083, false, {}, {{kSettingLowerB, 1}}},
        {kPackedChoices, 62, false, {}, {{kSettingLowerB, 0}}},
        {kPackedChoices, 60, false, {}, {{kSettingLowerA, 1}}},
        {kPackedChoices, 70, false, {}, {{kSettingLowerA, 2}}},
        {kPackedChoices, 16384 + 61, false, {}, {{kSettingLowerA, 0}}},
        {kPackedChoices, 15360, false, {}, {{kSettingLowerC, 0}, {kSettingLowerA, 0}}},
        {kPackedChoices, 7168 + 5, false, {}, {{kSettingLowerC, 0}, {kSettingLowerA, 0}}},
        {kPackedChoices, 3072, false, {}, {{kSettingLowerC, 2}, {kSettingLowerA, 0}}},
        {kPackedChoices, 1024, false, {}, {{kSettingLowerC, 3}}},
        {kPackedChoices, 19456, false, {}, {{kSettingLowerC, 3}}},
        {kPackedChoices, 2048, false, {}},
        // Types outside the vocabulary.
        {0, 1, false, {}},
        {2, 1, false, {}},
        {3, 1, false, {}},
        {37, 1, false, {}},
        {0xFFFFFFFFu, 1, false, {}},
    };
    // For the packed rows just above, 1083 is 1024 + 59, and the 59 decides while the 1024 is
    // ignored. In 7168 + 5 the 5 selects nothing, so the high part applies. 19456 is 16384 + 3072:
    // with the extra bit the first choice becomes 3 and the second is left alone, whereas 3072 by
    // itself gives 2 and clears the second.
    return rows;
}

class StateCommandTable : public DrawingTest {};

// Runs each row against one device: seed settings and fields, queue a quad, discard the setup's
// calls, issue the command, then compare calls, settings and fields. Sharing the device is
// possible because each row sets its own starting state.
TEST_F(StateCommandTable, EachCommandMakesItsCallsFlushesAsMarkedAndWritesItsSettings) {
    StartDevice(false);
    // Collected once, before seeding. The stencil-replace-at-end name is appended by hand so that
    // it is seeded like the others; two rows expect writes to it.
    const std::vector<std::string> names = [&] {
        std::vector<std::string> all;
        for (const auto& [name, value] : SettingsOf(*r)) all.push_back(name);
        all.push_back(kSettingStencilReplaceAtEnd);
        return all;
    }();
    // What drawing the one queued quad looks like: two triangles with a 28-byte vertex. Format
    // 0x144 is transformed position (16 bytes), diffuse colour (4) and one texture coordinate pair
    // (8), which adds up to that stride.
    const Calls flush = {Call("SetFVF", "0x144"),
                         Call("DrawPrimitiveUP", D3DPT_TRIANGLELIST, 2, 28)};

    for (const Row& row : Table()) {
        // All rows fail on the same source lines, so the trace names the command. The stencil note
        // separates rows that repeat a type and value, such as target preset 19.
        SCOPED_TRACE(testing::Message() << "SetState(" << row.type << ", " << row.value << ")"
                                        << (row.stencil ? "" : " without stencil"));
        // Every setting at a value no command writes, so each write shows.
        for (const std::string& name : names) *r->GetSetting(name.c_str()) = kSeed;
        // Has to follow the seeding loop, which would otherwise overwrite these values.
        for (const auto& [name, value] : row.before) *r->GetSetting(name) = value;
        const Fields seed = row.seed.value_or(Fields{});
        seed.Into(*r);
        r->stencilAvailable = row.stencil ? 1 : 0;
        // Batching must be on before the quad is issued, so that the quad waits in the queue and
        // the command under test decides whether it is drawn.
        r->SetState(kQuadBatching, kOn);
        r->DrawQuad(1, 2, 3, 4, 0, 0, 1, 1, 1, 1, 1);
        // Taken after batching and the quad, so a setting changed by that preparation is not
        // blamed on the command.
        const auto settingsBefore = SettingsOf(*r);
        // Throws away whatever the preparation recorded; the next Take then holds the command's
        // calls alone.
        recording->Take();

        r->SetState(row.type, row.value);

        // A flushing row needs the draw first and the state changes after it, so that the quad is
        // drawn with the states it was queued under.
        EXPECT_EQ(recording->Take(), row.flush ? Plus(flush, row.calls) : row.calls);
        auto wantSettings = settingsBefore;
        for (const auto& [name, value] : row.settings) wantSettings[name] = value;
        EXPECT_EQ(SettingsOf(*r), wantSettings);
        // Starts from the seed and not from a snapshot, so the batching command, the quad and the
        // flush must leave these fields alone too.
        Fields wantFields = seed;
        if (row.fields) row.fields(wantFields);
        EXPECT_EQ(Fields::Of(*r), wantFields);
        // After a row without a flush the quad is still queued. Ending batching here separates the
        // rows, since the next flush is expected to draw exactly two triangles; any calls this
        // makes are dropped by the next row's first Take.
        r->SetState(kQuadBatching, kOff);
    }
}

// Offscreen targets 0 to 2 exist (sizes 32, 64, 64).
class RenderTargetSwitch : public DrawingTest {
  protected:
    void SetUp() override { StartDevice(true); }

    // Formats the expected call from the viewport the renderer keeps for that target. The index
    // must be that of an existing target, here 0 to 2.
    std::string Viewport(std::int32_t target) const {
        return Call("SetViewport", r->renderTargetViewports[target]);
    }
    // Gives the recorder's text for an object, so expectations can name surfaces whose identity is
    // not known in advance.
    std::string Name(IUnknown* object) const { return recording->NameOf(object); }
};

TEST_F(RenderTargetSwitch, SavesTheBackBufferOnceAndRestoresItOnce) {
    D3DVIEWPORT9 backViewport = {};
    // Remembers the viewport the final switch must restore. The query is itself recorded, hence
    // the Take that follows.
    r->d3dDevice->GetViewport(&backViewport);
    recording->Take();

    r->SetState(kRenderTarget, Target(2));  // target 2
    const Calls toFirst = recording->Take();
    // Must be an ASSERT: the indexing below would run past the end of a shorter list.
    ASSERT_EQ(toFirst.size(), 6u);
    // rfind with position 0 is a prefix test. The recorded surface name goes on after "surf", and
    // that part is not fixed by the test.
    EXPECT_EQ(toFirst[0].rfind("GetRenderTarget(0) -> surf", 0), 0u) << toFirst[0];
    EXPECT_EQ(toFirst[1].rfind("GetDepthStencilSurface() -> surf", 0), 0u) << toFirst[1];
    EXPECT_EQ(toFirst[2], Call("GetViewport"));
    EXPECT_EQ(toFirst[3], Call("SetRenderTarget", 0, Name(r->renderTargetColour[2])));
    EXPECT_EQ(toFirst[4], Call("SetDepthStencilSurface", Name(r->renderTargetDepth[2])));
    // The viewport has to come after the target, because Direct3D 9 resets it to the full target
    // size whenever a render target is set.
    EXPECT_EQ(toFirst[5], Viewport(2));
    EXPECT_EQ(r->renderTargetId, 40);
    // Both names are taken while the pointers are held, since returning to the back buffer clears
    // savedBackBuffer.
    const std::string back = Name(r->savedBackBuffer);
    const std::string depth = Name(r->savedDepthStencil);

    r->SetState(kRenderTarget, Target(1));  // target 1: nothing more is saved
    EXPECT_EQ(recording->Take(),
              (Calls{Call("SetRenderTarget", 0, Name(r->renderTargetColour[1])),
                     Call("SetDepthStencilSurface", Name(r->renderTargetDepth[1])), Viewport(1)}));
    EXPECT_EQ(r->GetSettingValue(kSettingLastTarget), 39);

    r->SetState(kRenderTarget, kBackBuffer);
    // The two releases give back the references that GetRenderTarget and GetDepthStencilSurface
    // added when the surfaces were saved. They come last, after the surfaces are bound again.
    EXPECT_EQ(
        recording->Take(),
        (Calls{Call("SetRenderTarget", 0, back), Call("SetDepthStencilSurface", depth),
               Call("SetViewport", backViewport), back + ".Release()", depth + ".Release()"}));
    EXPECT_EQ(r->renderTargetId, kBackBufferTarget);
    EXPECT_EQ(r->savedBackBuffer, nullptr);

    // With the back buffer already current there is nothing to restore, so a repeated request must
    // neither set a target nor release a second time.
    r->SetState(kRenderTarget, kBackBuffer);
    EXPECT_EQ(recording->Take(), Calls{});
}

// The six calls are the five of a restore (target, depth surface, viewport, two releases) followed
// by EndScene, so the restore happens while the scene is still open.
TEST_F(RenderTargetSwitch, EndFrameReturnsToTheBackBufferBeforeEndingTheScene) {
    r->d3dDevice->BeginScene();
    r->SetState(kRenderTarget, kTargetZero);  // target 0
    // Read before EndFrame, which clears the saved pointer during the restore.
    const std::string back = Name(r->savedBackBuffer);
    recording->Take();
    r->EndFrame();
    const Calls calls = recording->Take();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], Call("SetRenderTarget", 0, back));
    EXPECT_EQ(calls[5], Call("EndScene"));
    EXPECT_EQ(r->renderTargetId, kBackBufferTarget);

    // A second frame that never left the back buffer must end with EndScene alone.
    r->d3dDevice->BeginScene();
    recording->Take();
    r->EndFrame();
    EXPECT_EQ(recording->Take(), Calls{Call("EndScene")});
}

// Target numbers beyond those created must cause no device calls and leave the current target as
// it was.
TEST_F(RenderTargetSwitch, TargetsThatWereNotMadeAreNotSwitchedTo) {
    r->SetState(kRenderTarget, Target(5));  // target 5 of 3
    r->SetState(kRenderTarget, Target(9));  // target 9 of 3
    EXPECT_EQ(recording->Take(), Calls{});
    EXPECT_EQ(r->renderTargetId, kBackBufferTarget);
    // The request is recorded even though no switch took place: target 9 is 38 + 9 = 47. This
    // setting therefore tells what was last asked for, and renderTargetId what is actually bound.
    EXPECT_EQ(r->GetSettingValue(kSettingLastTarget), 47);
}

}  // namespace
}  // namespace drawing_test
