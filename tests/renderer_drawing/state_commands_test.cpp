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
    std::int32_t renderTargetCount = -9;
    std::int32_t renderTargetsEnabled = 7;
    std::int32_t storedState20 = -9;
    std::int32_t storedState25 = -9;
    std::int32_t storedState26 = -9;
    std::int32_t stateToggle = 0;
    std::int32_t stage0ColourOp = -9;
    std::int32_t stage1ColourOp = -9;
    std::int32_t specularWanted = 7;
    std::int32_t currentTextureSlot = 5;

    bool operator==(const Fields&) const = default;

    static Fields Of(const Renderer& r) {
        return {r.renderTargetCount, r.renderTargetsEnabled, r.storedState20,  r.storedState25,
                r.storedState26,     r.stateToggle,          r.stage0ColourOp, r.stage1ColourOp,
                r.specularWanted,    r.currentTextureSlot};
    }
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

std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << "{targets " << f.renderTargetCount << "/" << f.renderTargetsEnabled << ", stored "
               << f.storedState20 << " " << f.storedState25 << " " << f.storedState26 << ", toggle "
               << f.stateToggle << ", ops " << f.stage0ColourOp << " " << f.stage1ColourOp
               << ", specular " << f.specularWanted << ", slot " << f.currentTextureSlot << "}";
}

constexpr std::int32_t kSeed = -7777;

struct Row {
    std::uint32_t type;
    std::int32_t value;
    bool flush;
    Calls calls;
    std::vector<std::pair<const char*, std::int32_t>> settings = {};
    std::function<void(Fields&)> fields = nullptr;
    bool stencil = true;
    std::vector<std::pair<const char*, std::int32_t>> before = {};
    std::optional<Fields> seed = std::nullopt;
};

std::string Material(float diffuseAndAmbient, float power) {
    const float a = diffuseAndAmbient;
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
Calls Depth(DWORD on) {
    return {Rs(D3DRS_ZENABLE, on), Rs(D3DRS_ZWRITEENABLE, on)};
}
Calls Blend(D3DBLEND s, D3DBLEND d) {
    return {Rs(D3DRS_ALPHABLENDENABLE, 1), Rs(D3DRS_SRCBLEND, s), Rs(D3DRS_DESTBLEND, d)};
}
Calls Stage0Args(D3DTEXTUREOP op) {
    return {Tss(0, D3DTSS_COLOROP, op), Tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
            Tss(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), Tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
            Tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE)};
}
Calls StencilReplace(DWORD ref, D3DSTENCILOP pass) {
    return {Rs(D3DRS_STENCILREF, ref), Rs(D3DRS_STENCILMASK, kAll),
            Rs(D3DRS_STENCILWRITEMASK, kAll), Rs(D3DRS_STENCILPASS, pass),
            Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)};
}
Calls StencilCompare(DWORD ref, D3DCMPFUNC f, D3DSTENCILOP pass) {
    return {Rs(D3DRS_STENCILREF, ref), Rs(D3DRS_STENCILFUNC, f), Rs(D3DRS_STENCILPASS, pass),
            Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)};
}
Calls Plus(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Calls Marking(D3DSTENCILOP zfail) {
    return Plus(
        Blend(D3DBLEND_ZERO, D3DBLEND_ONE),
        {Rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS), Rs(D3DRS_STENCILZFAIL, zfail),
         Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP), Rs(D3DRS_ZENABLE, 1), Rs(D3DRS_ZWRITEENABLE, 0),
         Rs(D3DRS_STENCILENABLE, 1), Rs(D3DRS_SHADEMODE, D3DSHADE_FLAT)});
}
Calls Tested(DWORD depthWrites) {
    return {Rs(D3DRS_ZENABLE, 1),
            Rs(D3DRS_ZWRITEENABLE, depthWrites),
            Rs(D3DRS_STENCILENABLE, 1),
            Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP),
            Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP),
            Rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD)};
}

const std::vector<Row>& Table() {
    static const std::vector<Row> rows = {
        // Depth test: "Q" takes every value.
        {1, 0, false, Depth(0), {{"Q", 0}}},
        {1, 1, false, Depth(1), {{"Q", 1}}},
        {1, 17, false, {Rs(D3DRS_ZWRITEENABLE, 0)}, {{"Q", 17}}},
        {1, 256, false, Zfunc(D3DCMP_LESS), {{"Q", 256}}},
        {1, 257, false, Zfunc(D3DCMP_GREATER), {{"Q", 257}}},
        {1, 258, false, Zfunc(D3DCMP_ALWAYS), {{"Q", 258}}},
        {1, 259, false, Zfunc(D3DCMP_LESSEQUAL), {{"Q", 259}}},
        {1, 266, false, Zfunc(D3DCMP_LESSEQUAL), {{"Q", 266}}},
        {1, 260, false, Zfunc(D3DCMP_GREATEREQUAL), {{"Q", 260}}},
        {1, 261, false, Zfunc(D3DCMP_EQUAL), {{"Q", 261}}},
        {1, 262, false, Zfunc(D3DCMP_NOTEQUAL), {{"Q", 262}}},
        {1, 263, false, {}, {{"Q", 263}}},
        {1, 264, false, Depth(1), {{"Q", 264}}},
        {1, 265, false, Depth(0), {{"Q", 265}}},
        {1, -3, false, {}, {{"Q", -3}}},
        // Culling.
        {4, 0, true, {Rs(D3DRS_CULLMODE, D3DCULL_NONE)}},
        {4, 4, true, {Rs(D3DRS_CULLMODE, D3DCULL_CW)}, {{"P", 0}}},
        {4, 5, true, {Rs(D3DRS_CULLMODE, D3DCULL_CCW)}, {{"P", 1}}},
        {4, 3, true, {}},
        // Stage 0 and wrapping.
        {5,
         0,
         true,
         {NoTexture(0), NoTexture(1), Tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
          Tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE)},
         {},
         [](Fields& f) { f.currentTextureSlot = kNoTextureSlot; }},
        {5,
         1,
         true,
         {Tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), Tss(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
          Tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), Tss(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
          Tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE), Tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE)}},
        {5, 6, true, Stage0Args(D3DTOP_MODULATE), {}, [](Fields& f) { f.stage0ColourOp = 4; }},
        {5, 81, true, Stage0Args(D3DTOP_ADD), {}, [](Fields& f) { f.stage0ColourOp = 7; }},
        {5, 82, true, {Rs(D3DRS_WRAP0, 3), Rs(D3DRS_WRAP1, 3)}},
        {5, 83, true, {Rs(D3DRS_WRAP0, 0), Rs(D3DRS_WRAP1, 0)}},
        {5, 7, true, {}},
        // Blending.
        {6, 0, true, {Rs(D3DRS_ALPHABLENDENABLE, 0)}, {{"N", 0}}},
        {6, 1, true, Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA), {{"N", 0}}},
        {6, 18, true, Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE), {{"N", 1}}},
        {6, 49, true, Blend(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO)},
        {6, 58, true, Blend(D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA), {{"N", 2}}},
        {6, 2, true, {}},
        // Choices for textures loaded later.
        {7, 8, false, {}, {{"Y", 1}}},
        {7, 9, false, {}, {{"Y", 0}}},
        {7, 10, false, {}, {}, [](Fields& f) { f.stateToggle = 1; }},
        {7,
         10,
         false,
         {},
         {},
         [](Fields& f) { f.stateToggle = 0; },
         true,
         {},
         Fields{.stateToggle = 1}},
        {7, 11, false, {}, {{"Z", 1}}},
        {7, 12, false, {}, {{"Z", 0}}},
        {7, 15, false, {}, {{"X", 1}}},
        {7, 16, false, {}, {{"X", 0}}},
        {7, 66, false, {}, {{"W", 0}}},
        {7, 67, false, {}, {{"W", 1}}},
        {7, 13, false, {}},
        // Offscreen targets and aspect, for the next device.
        {8,
         1,
         false,
         {},
         {},
         [](Fields& f) {
             f.renderTargetsEnabled = 1;
             f.renderTargetCount = 1;
         }},
        {8, 0, false, {}, {}, [](Fields& f) { f.renderTargetsEnabled = 0; }},
        {8, 36, false, {}, {{"M", 1}}},
        {8, 37, false, {}, {{"M", 0}}},
        {8,
         38,
         false,
         {},
         {},
         [](Fields& f) {
             f.renderTargetsEnabled = 1;
             f.renderTargetCount = 1;
         }},
        {8,
         40,
         false,
         {},
         {},
         [](Fields& f) {
             f.renderTargetsEnabled = 1;
             f.renderTargetCount = 3;
         }},
        {8,
         47,
         false,
         {},
         {},
         [](Fields& f) {
             f.renderTargetsEnabled = 1;
             f.renderTargetCount = 10;
         }},
        {8, 48, false, {}},
        // Presets; the back buffer is already current, so 13 switches nothing.
        {9, 13, true, {}, {{"J", 13}}},
        {9,
         20,
         true,
         {Rs(D3DRS_SRCBLEND, D3DBLEND_ONE), Rs(D3DRS_DESTBLEND, D3DBLEND_ZERO),
          Rs(D3DRS_ZENABLE, 1), Rs(D3DRS_ZWRITEENABLE, 1), Rs(D3DRS_STENCILENABLE, 0),
          Rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD)},
         {{"J", 20}}},
        {9,
         35,
         true,
         Plus(Blend(D3DBLEND_ZERO, D3DBLEND_ONE), {Rs(D3DRS_ZWRITEENABLE, 1)}),
         {{"J", 35}}},
        {9, 19, true, Marking(D3DSTENCILOP_KEEP), {{"J", 19}, {"U", 0}}},
        {9, 34, true, Marking(D3DSTENCILOP_REPLACE), {{"J", 34}, {"U", 1}}},
        {9, 21, true, Tested(0), {{"J", 21}}},
        {9, 57, true, Tested(1), {{"J", 57}}},
        {9, 19, true, {}, {{"J", 19}}, nullptr, false},
        {9, 34, true, {}, {{"J", 34}}, nullptr, false},
        {9, 21, true, {}, {{"J", 21}}, nullptr, false},
        {9, 57, true, {}, {{"J", 57}}, nullptr, false},
        {9,
         20,
         true,
         {Rs(D3DRS_SRCBLEND, D3DBLEND_ONE), Rs(D3DRS_DESTBLEND, D3DBLEND_ZERO),
          Rs(D3DRS_ZENABLE, 1), Rs(D3DRS_ZWRITEENABLE, 1), Rs(D3DRS_STENCILENABLE, 0),
          Rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD)},
         {{"J", 20}},
         nullptr,
         false},
        {9, 99, true, {}, {{"J", 99}}},
        // Lighting follows the wanted specular state.
        {10, 1, true, {Rs(D3DRS_LIGHTING, 1), Material(1, 20), Rs(D3DRS_SPECULARENABLE, 1)}},
        {10,
         1,
         true,
         {Rs(D3DRS_LIGHTING, 1), Material(1, 20), Rs(D3DRS_SPECULARENABLE, 0)},
         {},
         nullptr,
         true,
         {},
         Fields{.specularWanted = 0}},
        {10, 0, true, {Rs(D3DRS_LIGHTING, 0), Rs(D3DRS_SPECULARENABLE, 0)}},
        {10, 7, true, {Rs(D3DRS_LIGHTING, 0), Rs(D3DRS_SPECULARENABLE, 0)}},
        // Depth bias as float bits; 0 gives +0.0.
        {11, 0, false, {Rs(D3DRS_DEPTHBIAS, 0), Rs(D3DRS_SLOPESCALEDEPTHBIAS, 0)}},
        {11, 3, false, {Rs(D3DRS_DEPTHBIAS, 0), Rs(D3DRS_SLOPESCALEDEPTHBIAS, Bits(-1.5f))}},
        {11, -4, false, {Rs(D3DRS_DEPTHBIAS, 0), Rs(D3DRS_SLOPESCALEDEPTHBIAS, Bits(2.0f))}},
        // Stencil operations.
        {12, 1000, true, StencilReplace(0, D3DSTENCILOP_REPLACE)},
        {12, 1500, true, StencilReplace(500, D3DSTENCILOP_REPLACE)},
        {12, 2000, true, StencilReplace(1000, D3DSTENCILOP_REPLACE)},
        {12, 2001, true, StencilCompare(1, D3DCMP_EQUAL, D3DSTENCILOP_REPLACE)},
        {12, 9000, true, StencilCompare(7000, D3DCMP_EQUAL, D3DSTENCILOP_REPLACE)},
        {12, 22, true, StencilReplace(1, D3DSTENCILOP_INCR)},
        {12,
         22,
         true,
         Plus(StencilReplace(1, D3DSTENCILOP_INCR), {Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR)}),
         {{"U", 1}},
         nullptr,
         true,
         {{"U", 1}}},
        {12, 23, true, StencilReplace(1, D3DSTENCILOP_DECR)},
        {12,
         23,
         true,
         Plus(StencilReplace(1, D3DSTENCILOP_DECR), {Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR)}),
         {{"U", 1}},
         nullptr,
         true,
         {{"U", 1}}},
        {12, 22, true, StencilReplace(1, D3DSTENCILOP_INCR), {{"U", 2}}, nullptr, true, {{"U", 2}}},
        {12, 24, true, StencilReplace(1, D3DSTENCILOP_REPLACE)},
        {12, 65, true, StencilReplace(0, D3DSTENCILOP_REPLACE)},
        {12, 25, true, StencilCompare(0, D3DCMP_EQUAL, D3DSTENCILOP_KEEP)},
        {12, 26, true, StencilCompare(1, D3DCMP_EQUAL, D3DSTENCILOP_KEEP)},
        {12, 28, true, StencilCompare(1, D3DCMP_NOTEQUAL, D3DSTENCILOP_KEEP)},
        {12, 29, true, StencilCompare(0, D3DCMP_NOTEQUAL, D3DSTENCILOP_KEEP)},
        {12, 30, true, StencilCompare(1, D3DCMP_LESSEQUAL, D3DSTENCILOP_KEEP)},
        {12, 31, true, StencilCompare(1, D3DCMP_GREATEREQUAL, D3DSTENCILOP_KEEP)},
        {12, 258, true, StencilCompare(1, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP)},
        {12, 32, true, StencilReplace(1, D3DSTENCILOP_INCRSAT)},
        {12, 33, true, StencilReplace(1, D3DSTENCILOP_DECRSAT)},
        {12,
         74,
         true,
         {Rs(D3DRS_STENCILREF, 0), Rs(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL),
          Rs(D3DRS_STENCILMASK, kAll), Rs(D3DRS_STENCILWRITEMASK, kAll),
          Rs(D3DRS_STENCILPASS, D3DSTENCILOP_ZERO), Rs(D3DRS_STENCILFAIL, D3DSTENCILOP_INCR),
          Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR)}},
        {12, 75, true, StencilCompare(0, D3DCMP_NOTEQUAL, D3DSTENCILOP_REPLACE)},
        {12, 76, true, StencilCompare(0, D3DCMP_EQUAL, D3DSTENCILOP_REPLACE)},
        {12, 999, true, {}},
        {12, 27, true, {}},
        {12, 22, false, {}, {}, nullptr, false},
        {12, 1500, false, {}, {}, nullptr, false},
        // Dithering.
        {13, 1, false, {Rs(D3DRS_DITHERENABLE, 1)}},
        {13, 0, false, {Rs(D3DRS_DITHERENABLE, 0)}},
        {13, 2, false, {Rs(D3DRS_DITHERENABLE, 0)}},
        // Stage 1.
        {14,
         0,
         false,
         {NoTexture(0), NoTexture(1), Tss(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
          Tss(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)},
         {},
         [](Fields& f) { f.currentTextureSlot = kNoTextureSlot; }},
        {14,
         1,
         false,
         {Tss(1, D3DTSS_COLORARG1, D3DTA_TEXTURE), Tss(1, D3DTSS_COLORARG2, D3DTA_CURRENT)}},
        {14,
         6,
         false,
         {Tss(1, D3DTSS_COLOROP, D3DTOP_MODULATE)},
         {},
         [](Fields& f) { f.stage1ColourOp = 4; }},
        {14,
         81,
         false,
         {Tss(1, D3DTSS_COLOROP, D3DTOP_ADD)},
         {},
         [](Fields& f) { f.stage1ColourOp = 7; }},
        {14, 2, false, {}},
        // Specular.
        {15, 1, false, {Rs(D3DRS_SPECULARENABLE, 1)}, {}, [](Fields& f) { f.specularWanted = 1; }},
        {15,
         54,
         false,
         {Rs(D3DRS_SPECULARENABLE, 0), Rs(D3DRS_LIGHTING, 1), Material(0, 60),
          Rs(D3DRS_SPECULARENABLE, 1)},
         {},
         [](Fields& f) { f.specularWanted = 1; }},
        {15, 0, false, {Rs(D3DRS_SPECULARENABLE, 0)}, {}, [](Fields& f) { f.specularWanted = 0; }},
        {15, 9, false, {Rs(D3DRS_SPECULARENABLE, 0)}, {}, [](Fields& f) { f.specularWanted = 0; }},
        // Alpha test.
        {21, 255, true, {Rs(D3DRS_ALPHAREF, 255)}},
        {21, 0, true, {Rs(D3DRS_ALPHAREF, 0)}},
        {21, -5, true, {Rs(D3DRS_ALPHAREF, static_cast<DWORD>(-5))}},
        {21, 256, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_LESS)}},
        {21, 257, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_GREATER)}},
        {21, 258, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS)}},
        {21, 259, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL)}},
        {21, 260, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL)}},
        {21, 261, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_EQUAL)}},
        {21, 262, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL)}},
        {21, 263, true, {Rs(D3DRS_ALPHAFUNC, D3DCMP_NEVER)}},
        {21, 264, true, {Rs(D3DRS_ALPHATESTENABLE, 1)}},
        {21, 265, true, {Rs(D3DRS_ALPHATESTENABLE, 0)}},
        {21, 266, true, {}},
        // Clipping and line antialiasing, values 0 and 1 only.
        {31, 1, false, {Rs(D3DRS_CLIPPING, 1)}},
        {31, 0, false, {Rs(D3DRS_CLIPPING, 0)}},
        {31, 2, false, {}},
        {32, 1, false, {Rs(D3DRS_ANTIALIASEDLINEENABLE, 1)}},
        {32, 0, false, {Rs(D3DRS_ANTIALIASEDLINEENABLE, 0)}},
        {32, -1, false, {}},
        // Sampler filters.
        {34,
         84,
         false,
         {Ss(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE), Ss(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
          Ss(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR)}},
        {34,
         85,
         false,
         {Ss(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE), Ss(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
          Ss(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR)}},
        {34,
         86,
         false,
         {Ss(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE), Ss(0, D3DSAMP_MAGFILTER, D3DTEXF_NONE),
          Ss(0, D3DSAMP_MINFILTER, D3DTEXF_NONE)}},
        {34,
         87,
         false,
         {Ss(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE), Ss(1, D3DSAMP_MAGFILTER, D3DTEXF_NONE),
          Ss(1, D3DSAMP_MINFILTER, D3DTEXF_NONE)}},
        {34, 88, false, {}},
        // Recorded choices.
        {16, 51, false, {}, {{"K", 1}}},
        {16, 50, false, {}, {{"K", 0}}},
        {16, 52, false, {}},
        {17, 52, false, {}, {{"E", 1}}},
        {17, 53, false, {}, {{"E", 0}}},
        {18, 52, false, {}, {{"d", 1}}},
        {18, 53, false, {}, {{"d", 0}}},
        {18, 54, false, {}, {{"d", 2}}},
        {19, 55, false, {}, {{"e", 1}}},
        {19, 56, false, {}, {{"e", 0}}},
        {20, -12, false, {}, {}, [](Fields& f) { f.storedState20 = -12; }},
        {22, 1, false, {}, {{"R", 1}}},
        {22, 0, false, {}, {{"R", 0}}},
        {22, 2, false, {}},
        {24, 63, false, {}, {{"F", 1}}},
        {24, 64, false, {}, {{"F", 2}}},
        {24, 73, false, {}, {{"F", 0}}},
        {24, 79, false, {}, {{"H", 1}}},
        {24, 80, false, {}, {{"H", 0}}},
        {25, 31, false, {}, {}, [](Fields& f) { f.storedState25 = 31; }},
        {26, 32, false, {}, {}, [](Fields& f) { f.storedState26 = 32; }},
        {28, 68, false, {}, {{"L", 1}}},
        {28, 69, false, {}, {{"L", 0}}},
        {28, 73, false, {}, {{"L", 2}}},
        {28, 74, false, {}, {{"L", 3}}},
        {29, 71, false, {}, {{"V", 1}}},
        {29, 72, false, {}, {{"V", 0}}},
        {30, 1, false, {}, {{"Stencil : Replace at End", 1}}},
        {30, 0, false, {}, {{"Stencil : Replace at End", 0}}},
        {33, 77, false, {}, {{"I", 1}}},
        {33, 78, false, {}, {{"I", 0}}},
        {35, 15, false, {}, {{"B", 15}}},
        {35, 1, false, {}, {{"B", 1}}},
        {35, 0, false, {}, {{"B", 1}}},
        {35, 16, false, {}, {{"B", 1}}},
        {36, 264, false, {}, {{"f", 1}}},
        {36, 265, false, {}, {{"f", 0}}},
        // Type 23: the low part decides alone; otherwise the high part and its bit 16384.
        {23, 1083, false, {}, {{"b", 1}}},
        {23, 62, false, {}, {{"b", 0}}},
        {23, 60, false, {}, {{"a", 1}}},
        {23, 70, false, {}, {{"a", 2}}},
        {23, 16384 + 61, false, {}, {{"a", 0}}},
        {23, 15360, false, {}, {{"c", 0}, {"a", 0}}},
        {23, 7168 + 5, false, {}, {{"c", 0}, {"a", 0}}},
        {23, 3072, false, {}, {{"c", 2}, {"a", 0}}},
        {23, 1024, false, {}, {{"c", 3}}},
        {23, 19456, false, {}, {{"c", 3}}},
        {23, 2048, false, {}},
        // Types outside the vocabulary.
        {0, 1, false, {}},
        {2, 1, false, {}},
        {3, 1, false, {}},
        {37, 1, false, {}},
        {0xFFFFFFFFu, 1, false, {}},
    };
    return rows;
}

class StateCommandTable : public DrawingTest {};

TEST_F(StateCommandTable, EachCommandMakesItsCallsFlushesAsMarkedAndWritesItsSettings) {
    StartDevice(false);
    const std::vector<std::string> names = [&] {
        std::vector<std::string> all;
        for (const auto& [name, value] : SettingsOf(*r)) all.push_back(name);
        all.push_back("Stencil : Replace at End");
        return all;
    }();
    const Calls flush = {Call("SetFVF", "0x144"),
                         Call("DrawPrimitiveUP", D3DPT_TRIANGLELIST, 2, 28)};

    for (const Row& row : Table()) {
        SCOPED_TRACE(testing::Message() << "SetState(" << row.type << ", " << row.value << ")"
                                        << (row.stencil ? "" : " without stencil"));
        // Every setting at a value no command writes, so each write shows.
        for (const std::string& name : names) *r->GetSetting(name.c_str()) = kSeed;
        for (const auto& [name, value] : row.before) *r->GetSetting(name) = value;
        const Fields seed = row.seed.value_or(Fields{});
        seed.Into(*r);
        r->stencilAvailable = row.stencil ? 1 : 0;
        r->SetState(27, 1);
        r->DrawQuad(1, 2, 3, 4, 0, 0, 1, 1, 1, 1, 1);
        const auto settingsBefore = SettingsOf(*r);
        recording->Take();

        r->SetState(row.type, row.value);

        EXPECT_EQ(recording->Take(), row.flush ? Plus(flush, row.calls) : row.calls);
        auto wantSettings = settingsBefore;
        for (const auto& [name, value] : row.settings) wantSettings[name] = value;
        EXPECT_EQ(SettingsOf(*r), wantSettings);
        Fields wantFields = seed;
        if (row.fields) row.fields(wantFields);
        EXPECT_EQ(Fields::Of(*r), wantFields);
        r->SetState(27, 0);
    }
}

// Offscreen targets 0 to 2 exist (sizes 32, 64, 64).
class RenderTargetSwitch : public DrawingTest {
  protected:
    void SetUp() override { StartDevice(true); }

    std::string Viewport(std::int32_t target) const {
        return Call("SetViewport", r->renderTargetViewports[target]);
    }
    std::string Name(IUnknown* object) const { return recording->NameOf(object); }
};

TEST_F(RenderTargetSwitch, SavesTheBackBufferOnceAndRestoresItOnce) {
    D3DVIEWPORT9 backViewport = {};
    r->d3dDevice->GetViewport(&backViewport);
    recording->Take();

    r->SetState(9, 40);  // target 2
    const Calls toFirst = recording->Take();
    ASSERT_EQ(toFirst.size(), 6u);
    EXPECT_EQ(toFirst[0].rfind("GetRenderTarget(0) -> surf", 0), 0u) << toFirst[0];
    EXPECT_EQ(toFirst[1].rfind("GetDepthStencilSurface() -> surf", 0), 0u) << toFirst[1];
    EXPECT_EQ(toFirst[2], Call("GetViewport"));
    EXPECT_EQ(toFirst[3], Call("SetRenderTarget", 0, Name(r->renderTargetColour[2])));
    EXPECT_EQ(toFirst[4], Call("SetDepthStencilSurface", Name(r->renderTargetDepth[2])));
    EXPECT_EQ(toFirst[5], Viewport(2));
    EXPECT_EQ(r->renderTargetId, 40);
    const std::string back = Name(r->savedBackBuffer);
    const std::string depth = Name(r->savedDepthStencil);

    r->SetState(9, 39);  // target 1: nothing more is saved
    EXPECT_EQ(recording->Take(),
              (Calls{Call("SetRenderTarget", 0, Name(r->renderTargetColour[1])),
                     Call("SetDepthStencilSurface", Name(r->renderTargetDepth[1])), Viewport(1)}));
    EXPECT_EQ(r->GetSettingValue("J"), 39);

    r->SetState(9, 13);
    EXPECT_EQ(
        recording->Take(),
        (Calls{Call("SetRenderTarget", 0, back), Call("SetDepthStencilSurface", depth),
               Call("SetViewport", backViewport), back + ".Release()", depth + ".Release()"}));
    EXPECT_EQ(r->renderTargetId, kBackBufferTarget);
    EXPECT_EQ(r->savedBackBuffer, nullptr);

    r->SetState(9, 13);
    EXPECT_EQ(recording->Take(), Calls{});
}

TEST_F(RenderTargetSwitch, EndFrameReturnsToTheBackBufferBeforeEndingTheScene) {
    r->d3dDevice->BeginScene();
    r->SetState(9, 14);  // target 0
    const std::string back = Name(r->savedBackBuffer);
    recording->Take();
    r->EndFrame();
    const Calls calls = recording->Take();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], Call("SetRenderTarget", 0, back));
    EXPECT_EQ(calls[5], Call("EndScene"));
    EXPECT_EQ(r->renderTargetId, kBackBufferTarget);

    r->d3dDevice->BeginScene();
    recording->Take();
    r->EndFrame();
    EXPECT_EQ(recording->Take(), Calls{Call("EndScene")});
}

TEST_F(RenderTargetSwitch, TargetsThatWereNotMadeAreNotSwitchedTo) {
    r->SetState(9, 43);  // target 5 of 3
    r->SetState(9, 47);  // target 9 of 3
    EXPECT_EQ(recording->Take(), Calls{});
    EXPECT_EQ(r->renderTargetId, kBackBufferTarget);
    EXPECT_EQ(r->GetSettingValue("J"), 47);
}

}  // namespace
}  // namespace drawing_test
