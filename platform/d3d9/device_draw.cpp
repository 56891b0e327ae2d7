// Drawing on the device: the draw state derived from the stored render, stage and sampler
// states, the vertices decoded by their flexible format, and the triangles handed to the
// rasterizer.
#include <cassert>
#include <cstring>
#include <vector>

#include "platform/d3d9/device.h"
#include "platform/d3d9/lazy_clear.h"
#include "platform/d3d9/refusal.h"

namespace d3d9sw {

namespace {

// The rasterizer's state values are Direct3D's, so stored states pass through unchanged.
template <typename Ours, typename Theirs>
constexpr bool Same(Ours ours, Theirs theirs) {
    // Casting both sides to one unsigned type lets unrelated enumerations and plain constants be
    // compared, and constexpr lets the checks below run at compile time.
    return static_cast<std::uint32_t>(ours) == static_cast<std::uint32_t>(theirs);
}
// BuildDrawState converts stored DWORDs by a bare cast, with no table between. If a value here
// drifted from Direct3D's, draws would silently use another operation, so the build fails instead.
// The same holds for each group below.
static_assert(Same(TextureOp::Disable, D3DTOP_DISABLE) &&
              Same(TextureOp::SelectArg1, D3DTOP_SELECTARG1) &&
              Same(TextureOp::SelectArg2, D3DTOP_SELECTARG2) &&
              Same(TextureOp::Modulate, D3DTOP_MODULATE) &&
              Same(TextureOp::Modulate2x, D3DTOP_MODULATE2X) &&
              Same(TextureOp::Modulate4x, D3DTOP_MODULATE4X) && Same(TextureOp::Add, D3DTOP_ADD) &&
              Same(TextureOp::AddSigned, D3DTOP_ADDSIGNED) &&
              Same(TextureOp::AddSigned2x, D3DTOP_ADDSIGNED2X) &&
              Same(TextureOp::Subtract, D3DTOP_SUBTRACT) &&
              Same(TextureOp::AddSmooth, D3DTOP_ADDSMOOTH) &&
              Same(TextureOp::BlendDiffuseAlpha, D3DTOP_BLENDDIFFUSEALPHA) &&
              Same(TextureOp::BlendTextureAlpha, D3DTOP_BLENDTEXTUREALPHA) &&
              Same(TextureOp::BlendFactorAlpha, D3DTOP_BLENDFACTORALPHA) &&
              Same(TextureOp::BlendTextureAlphaPm, D3DTOP_BLENDTEXTUREALPHAPM) &&
              Same(TextureOp::BlendCurrentAlpha, D3DTOP_BLENDCURRENTALPHA));
// Argument words are handed over whole, so the modifier bits and the source mask have to agree as
// well as the source numbers.
static_assert(Same(arg::kDiffuse, D3DTA_DIFFUSE) && Same(arg::kCurrent, D3DTA_CURRENT) &&
              Same(arg::kTexture, D3DTA_TEXTURE) && Same(arg::kFactor, D3DTA_TFACTOR) &&
              Same(arg::kSpecular, D3DTA_SPECULAR) && Same(arg::kSourceMask, D3DTA_SELECTMASK) &&
              Same(arg::kComplement, D3DTA_COMPLEMENT) &&
              Same(arg::kAlphaReplicate, D3DTA_ALPHAREPLICATE));
static_assert(Same(Address::Wrap, D3DTADDRESS_WRAP) && Same(Address::Mirror, D3DTADDRESS_MIRROR) &&
              Same(Address::Clamp, D3DTADDRESS_CLAMP) && Same(Address::Border, D3DTADDRESS_BORDER));
static_assert(Same(Filter::None, D3DTEXF_NONE) && Same(Filter::Point, D3DTEXF_POINT) &&
              Same(Filter::Linear, D3DTEXF_LINEAR) &&
              Same(Filter::Anisotropic, D3DTEXF_ANISOTROPIC));
static_assert(Same(Cull::None, D3DCULL_NONE) && Same(Cull::Clockwise, D3DCULL_CW) &&
              Same(Cull::CounterClockwise, D3DCULL_CCW));
static_assert(Same(CompareFunc::Never, D3DCMP_NEVER) && Same(CompareFunc::Less, D3DCMP_LESS) &&
              Same(CompareFunc::Equal, D3DCMP_EQUAL) &&
              Same(CompareFunc::LessEqual, D3DCMP_LESSEQUAL) &&
              Same(CompareFunc::Greater, D3DCMP_GREATER) &&
              Same(CompareFunc::NotEqual, D3DCMP_NOTEQUAL) &&
              Same(CompareFunc::GreaterEqual, D3DCMP_GREATEREQUAL) &&
              Same(CompareFunc::Always, D3DCMP_ALWAYS));
static_assert(Same(StencilOp::Keep, D3DSTENCILOP_KEEP) &&
              Same(StencilOp::Zero, D3DSTENCILOP_ZERO) &&
              Same(StencilOp::Replace, D3DSTENCILOP_REPLACE) &&
              Same(StencilOp::IncrSat, D3DSTENCILOP_INCRSAT) &&
              Same(StencilOp::DecrSat, D3DSTENCILOP_DECRSAT) &&
              Same(StencilOp::Invert, D3DSTENCILOP_INVERT) &&
              Same(StencilOp::Incr, D3DSTENCILOP_INCR) && Same(StencilOp::Decr, D3DSTENCILOP_DECR));
static_assert(Same(Blend::Zero, D3DBLEND_ZERO) && Same(Blend::One, D3DBLEND_ONE) &&
              Same(Blend::SrcColour, D3DBLEND_SRCCOLOR) &&
              Same(Blend::InvSrcColour, D3DBLEND_INVSRCCOLOR) &&
              Same(Blend::SrcAlpha, D3DBLEND_SRCALPHA) &&
              Same(Blend::InvSrcAlpha, D3DBLEND_INVSRCALPHA) &&
              Same(Blend::DestAlpha, D3DBLEND_DESTALPHA) &&
              Same(Blend::InvDestAlpha, D3DBLEND_INVDESTALPHA) &&
              Same(Blend::DestColour, D3DBLEND_DESTCOLOR) &&
              Same(Blend::InvDestColour, D3DBLEND_INVDESTCOLOR) &&
              Same(Blend::SrcAlphaSat, D3DBLEND_SRCALPHASAT) &&
              Same(Blend::BothSrcAlpha, D3DBLEND_BOTHSRCALPHA) &&
              Same(Blend::BothInvSrcAlpha, D3DBLEND_BOTHINVSRCALPHA) &&
              Same(Blend::BlendFactor, D3DBLEND_BLENDFACTOR) &&
              Same(Blend::InvBlendFactor, D3DBLEND_INVBLENDFACTOR));
static_assert(Same(BlendOp::Add, D3DBLENDOP_ADD) && Same(BlendOp::Subtract, D3DBLENDOP_SUBTRACT) &&
              Same(BlendOp::RevSubtract, D3DBLENDOP_REVSUBTRACT) &&
              Same(BlendOp::Min, D3DBLENDOP_MIN) && Same(BlendOp::Max, D3DBLENDOP_MAX));

// States such as D3DRS_DEPTHBIAS carry a float's bits in a DWORD, so a numeric cast would be
// wrong: 0x3F800000 must become 1.0, not 1065353216. The memcpy reinterprets the bits without
// breaking aliasing rules.
float AsFloat(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Whether a texture operation reads argument 1 / argument 2.
bool OpReadsArg1(DWORD op) {
    // Only the two operations that certainly skip argument 1 are excluded; every other one counts
    // as reading it. OpReadsArg2 mirrors this.
    return op != D3DTOP_DISABLE && op != D3DTOP_SELECTARG2;
}
bool OpReadsArg2(DWORD op) {
    return op != D3DTOP_DISABLE && op != D3DTOP_SELECTARG1;
}
// The mask drops the modifiers, so a complemented texture argument, 0x12, still compares as
// D3DTA_TEXTURE, 2.
bool IsTextureArg(DWORD arg) {
    return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
}

// Vertex layout of a pre-transformed flexible vertex format; false when unsupported.
struct VertexLayout {
    // All offsets and the size are in bytes from the start of a vertex. An offset of -1 marks a
    // colour the format lacks; texture entries at or beyond texCount are meaningless.
    UINT size = 0;
    int diffuse = -1;
    int specular = -1;
    int texCount = 0;
    int texOffset[kTexCoordSets] = {};
    int texFloats[kTexCoordSets] = {};
};

// Walks the fields in the fixed order Direct3D lays them out, adding up the offset. For XYZRHW,
// diffuse and one two-float set (0x144), diffuse is at 16, the set at 20 and the size is 28. Pass
// a fresh layout: absent colours are not reset to -1, and a refusal may leave it partly filled.
bool DecodeFvf(DWORD fvf, VertexLayout* layout) {
    constexpr DWORD kPointSize = 0x20;
    // The whole upper half is accepted because it holds the texture coordinate sizes. Bits outside
    // this mask are refused, since an unrecognised field would shift the offsets of everything
    // after it.
    constexpr DWORD kKnown = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | kPointSize | D3DFVF_DIFFUSE |
                             D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | 0xFFFF0000u;
    if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW || (fvf & D3DFVF_NORMAL) || (fvf & ~kKnown))
        return false;
    // Position is four floats: x, y, z and the reciprocal w.
    UINT offset = 16;
    // Point size is stepped over but not recorded; it matters only for the offsets that follow.
    if (fvf & kPointSize) offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        layout->diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout->specular = static_cast<int>(offset);
        offset += 4;
    }
    int count = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // The count field can hold up to 15, so this must come before the loop writes to the fixed
    // arrays.
    if (count > kTexCoordSets) return false;
    layout->texCount = count;
    for (int i = 0; i < count; ++i) {
        // Two bits per set from bit 16: 0 two floats, 1 three, 2 four, 3 one.
        static constexpr int kFloats[4] = {2, 3, 4, 1};
        // Set 1, for example, is read from bits 18 and 19; a code of 3 there gives one float, 4
        // bytes.
        int floats = kFloats[(fvf >> (16 + 2 * i)) & 3];
        layout->texOffset[i] = static_cast<int>(offset);
        layout->texFloats[i] = floats;
        offset += static_cast<UINT>(4 * floats);
    }
    layout->size = offset;
    return true;
}

// Takes a packed colour with alpha in the top byte and writes red, green, blue, alpha in 0 to 1.
// 0x80FF0000 becomes 1, 0, 0 and about 0.502.
void UnpackColour(std::uint32_t c, float out[4]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
}

}  // namespace

// Expects a freshly constructed DrawState, because stageCount is written only when a stage is
// accepted, and a bound render target, which is read without a check. The stages are translated
// first, then the fixed states, then the clip rectangle that decides the result.
bool Device::BuildDrawState(DrawState* ds) {
    const DWORD* rs = renderStates_;
    for (int s = 0; s < kStageCount; ++s) {
        const DWORD* t = stageStates_[s];
        DWORD colourOp = t[D3DTSS_COLOROP];
        // The first disabled colour operation ends the cascade, so later stages are ignored even
        // if they are set up.
        if (colourOp == D3DTOP_DISABLE) break;
        bool readsTexture = (OpReadsArg1(colourOp) && IsTextureArg(t[D3DTSS_COLORARG1])) ||
                            (OpReadsArg2(colourOp) && IsTextureArg(t[D3DTSS_COLORARG2]));
        // Only the colour arguments are tested here. A stage that does not name the texture in
        // them carries on with a null texture pointer.
        if (readsTexture && !textures_[s]) break;
        StageState& st = ds->stages[s];
        st.colourOp = TextureOp{colourOp};
        st.colourArg1 = t[D3DTSS_COLORARG1];
        st.colourArg2 = t[D3DTSS_COLORARG2];
        st.alphaOp = TextureOp{t[D3DTSS_ALPHAOP]};
        st.alphaArg1 = t[D3DTSS_ALPHAARG1];
        st.alphaArg2 = t[D3DTSS_ALPHAARG2];
        // The low half selects the coordinate set; the high half holds coordinate generation
        // flags, which are dropped.
        st.texCoordSet = static_cast<int>(t[D3DTSS_TEXCOORDINDEX] & 0xFFFF);
        if (textures_[s]) {
            // The view is stored in the device because the stage keeps only a pointer to it, and
            // that pointer must outlive this function and last through the draw.
            views_[s] = textures_[s]->View();
            st.texture = &views_[s];
        } else {
            st.texture = nullptr;
        }
        const DWORD* m = samplerStates_[s];
        st.sampler.addressU = Address{m[D3DSAMP_ADDRESSU]};
        st.sampler.addressV = Address{m[D3DSAMP_ADDRESSV]};
        st.sampler.magFilter = Filter{m[D3DSAMP_MAGFILTER]};
        st.sampler.minFilter = Filter{m[D3DSAMP_MINFILTER]};
        st.sampler.mipFilter = Filter{m[D3DSAMP_MIPFILTER]};
        st.sampler.lodBias = AsFloat(m[D3DSAMP_MIPMAPLODBIAS]);
        st.sampler.maxMipLevel = m[D3DSAMP_MAXMIPLEVEL];
        st.sampler.borderColour = m[D3DSAMP_BORDERCOLOR];
        // Accepted stages are contiguous from 0, so this is both the count and the index after the
        // last one. If stage 2 breaks out, it stays at 2.
        ds->stageCount = s + 1;
    }
    ds->textureFactor = rs[D3DRS_TEXTUREFACTOR];
    ds->specularEnable = rs[D3DRS_SPECULARENABLE] != 0;
    ds->flatShading = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    ds->cullMode = Cull{rs[D3DRS_CULLMODE]};
    // The wrap states from D3DRS_WRAP0 to D3DRS_WRAP7 are numbered consecutively, so a set's
    // number can simply be added.
    for (int i = 0; i < kTexCoordSets; ++i)
        ds->wrapCoords[i] = rs[D3DRS_WRAP0 + static_cast<unsigned>(i)];

    bool hasDepth = depthStencil_ != nullptr;
    // The null test comes first because Storage() is reached through the depth surface.
    bool hasStencil = hasDepth && depthStencil_->Storage().stencil;
    // Any nonzero value turns depth testing on, so D3DZB_USEW is handled like D3DZB_TRUE.
    ds->depthEnable = hasDepth && rs[D3DRS_ZENABLE] != 0;
    // Direct3D writes no depth while depth testing is off, whatever D3DRS_ZWRITEENABLE says.
    ds->depthWrite = ds->depthEnable && rs[D3DRS_ZWRITEENABLE] != 0;
    ds->depthFunc = CompareFunc{rs[D3DRS_ZFUNC]};
    ds->depthBias = AsFloat(rs[D3DRS_DEPTHBIAS]);
    ds->slopeScaleDepthBias = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);

    ds->stencilEnable = hasStencil && rs[D3DRS_STENCILENABLE] != 0;
    ds->twoSidedStencil = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
    ds->stencilFunc = CompareFunc{rs[D3DRS_STENCILFUNC]};
    ds->stencilFail = StencilOp{rs[D3DRS_STENCILFAIL]};
    ds->stencilDepthFail = StencilOp{rs[D3DRS_STENCILZFAIL]};
    ds->stencilPass = StencilOp{rs[D3DRS_STENCILPASS]};
    ds->ccwStencilFunc = CompareFunc{rs[D3DRS_CCW_STENCILFUNC]};
    ds->ccwStencilFail = StencilOp{rs[D3DRS_CCW_STENCILFAIL]};
    ds->ccwStencilDepthFail = StencilOp{rs[D3DRS_CCW_STENCILZFAIL]};
    ds->ccwStencilPass = StencilOp{rs[D3DRS_CCW_STENCILPASS]};
    // Stencil values are eight bits wide here, so higher bits are cut off: a mask of 0xFFFFFFFF
    // becomes 0xFF.
    ds->stencilRef = static_cast<std::uint8_t>(rs[D3DRS_STENCILREF]);
    ds->stencilMask = static_cast<std::uint8_t>(rs[D3DRS_STENCILMASK]);
    ds->stencilWriteMask = static_cast<std::uint8_t>(rs[D3DRS_STENCILWRITEMASK]);

    ds->alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    ds->alphaFunc = CompareFunc{rs[D3DRS_ALPHAFUNC]};
    ds->alphaRef = static_cast<std::uint8_t>(rs[D3DRS_ALPHAREF]);

    ds->blendEnable = rs[D3DRS_ALPHABLENDENABLE] != 0;
    ds->srcBlend = Blend{rs[D3DRS_SRCBLEND]};
    ds->destBlend = Blend{rs[D3DRS_DESTBLEND]};
    ds->blendOp = BlendOp{rs[D3DRS_BLENDOP]};
    ds->separateAlphaBlend = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    ds->srcBlendAlpha = Blend{rs[D3DRS_SRCBLENDALPHA]};
    ds->destBlendAlpha = Blend{rs[D3DRS_DESTBLENDALPHA]};
    ds->blendOpAlpha = BlendOp{rs[D3DRS_BLENDOPALPHA]};
    ds->blendFactor = rs[D3DRS_BLENDFACTOR];
    // One bit each for red, green, blue and alpha.
    ds->colourWriteMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;

    const D3DSURFACE_DESC& rt = renderTarget_->Desc();
    // The viewport is cut to the target: X 600 and width 100 on a 640-wide target give a right
    // edge of 640, not 700.
    int right =
        std::min<int>(static_cast<int>(viewport_.X + viewport_.Width), static_cast<int>(rt.Width));
    int bottom = std::min<int>(static_cast<int>(viewport_.Y + viewport_.Height),
                               static_cast<int>(rt.Height));
    // A bound depth buffer that this draw does not use imposes no limit, however small it is.
    if (hasDepth && (ds->depthEnable || ds->stencilEnable)) {
        // A depth buffer smaller than the target limits where drawing can land.
        right = std::min<int>(right, static_cast<int>(depthStencil_->Desc().Width));
        bottom = std::min<int>(bottom, static_cast<int>(depthStencil_->Desc().Height));
    }
    ds->clipLeft = static_cast<int>(viewport_.X);
    ds->clipTop = static_cast<int>(viewport_.Y);
    ds->clipRight = right;
    ds->clipBottom = bottom;
    // Right and bottom are exclusive, so equal edges mean an empty area. A viewport starting at X
    // 600 over a 512-wide depth buffer in use ends at 512 and gives false.
    return ds->clipLeft < ds->clipRight && ds->clipTop < ds->clipBottom;
}

// Checks the arguments, decodes the vertices, lists the triangles as indices into them, then
// builds the state and rasterizes. The caller's memory is read only during the call, since
// everything needed later is copied into decoded_.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                UINT stride) {
    if (!vertices || !inScene_) return InvalidCall("no vertices, or no scene is begun");
    if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN)
        return InvalidCall("primitive type other than triangle list, strip or fan");
    VertexLayout layout;
    // layout.size is complete only once DecodeFvf succeeds, so the order of the tests matters. A
    // longer stride is fine: the extra bytes are skipped.
    if (!DecodeFvf(fvf_, &layout) || stride < layout.size)
        return InvalidCall("vertex format unknown, or stride shorter than a vertex");
    // This bound comes before the counts are multiplied, so 32-bit arithmetic below cannot
    // overflow: at most 3 * 1048575 = 3145725 vertices.
    if (primitiveCount > 0xFFFFF)
        return InvalidCall("more primitives than the device draws at once");
    // Placed after the checks, so bad arguments are reported even on a lost device. Zero
    // primitives must leave here, or a strip would still read two vertices.
    if (primitiveCount == 0 || state_ != DeviceState::Operational) return D3D_OK;

    // Four triangles need 12 vertices as a list but 6 as a strip or fan, where each one after the
    // first adds a single vertex.
    const std::size_t vertexCount =
        type == D3DPT_TRIANGLELIST ? primitiveCount * 3u : primitiveCount + 2u;
    decoded_.resize(vertexCount);
    const auto* bytes = static_cast<const std::uint8_t*>(vertices);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        const std::uint8_t* src = bytes + i * stride;
        Vertex& v = decoded_[i];
        // Fills four consecutive floats starting at x, so Vertex must keep its position members
        // together in this order. Copying bytes also copes with caller data that is not aligned.
        std::memcpy(&v.x, src, 16);
        std::uint32_t c = 0xFFFFFFFFu;  // a vertex without diffuse is opaque white
        if (layout.diffuse >= 0) std::memcpy(&c, src + layout.diffuse, 4);
        UnpackColour(c, v.diffuse);
        // Without specular the colour is zero in all four channels, so adding it changes nothing.
        c = 0;
        if (layout.specular >= 0) std::memcpy(&c, src + layout.specular, 4);
        UnpackColour(c, v.specular);
        // Covers every set, not just those in the format, so no coordinates survive from an
        // earlier draw. Only the first two floats are kept; a one-float set leaves its second
        // coordinate at 0.
        for (int t = 0; t < kTexCoordSets; ++t) {
            v.tex[t][0] = v.tex[t][1] = 0.0f;
            if (t < layout.texCount)
                std::memcpy(v.tex[t], src + layout.texOffset[t],
                            static_cast<std::size_t>(4 * std::min(layout.texFloats[t], 2)));
        }
    }
    triangles_.resize(primitiveCount);
    for (UINT i = 0; i < primitiveCount; ++i) {
        Triangle& t = triangles_[i];
        switch (type) {
            case D3DPT_TRIANGLELIST:
                // Triangle 2 uses vertices 6, 7 and 8; the index after the braces names its first
                // vertex, 6.
                t = {{3 * i, 3 * i + 1, 3 * i + 2}, 3 * i};
                break;
            // Triangle 1 becomes 2, 1, 3. The separate index stays at i for both cases, although
            // the swap lists that vertex second.
            case D3DPT_TRIANGLESTRIP:
                // Every other triangle swaps two vertices to keep the strip's winding.
                if (i % 2 == 0)
                    t = {{i, i + 1, i + 2}, i};
                else
                    t = {{i + 1, i, i + 2}, i};
                break;
            default:
                assert(type == D3DPT_TRIANGLEFAN);  // the others were refused
                // All triangles share vertex 0: triangle 2 is 0, 3, 4. The separate index is i +
                // 1, not the shared vertex, so it differs from one triangle to the next.
                t = {{0, i + 1, i + 2}, i + 1};
                break;
        }
    }

    DrawState ds;
    // An empty clip area is a successful draw of nothing. Leaving here comes before any step that
    // touches the surfaces' contents.
    if (!BuildDrawState(&ds)) return D3D_OK;
    // The depth buffer takes part when either test is on, since stencil can be used with depth
    // testing off. Otherwise a null pointer goes to the rasterizer.
    bool useDepth = depthStencil_ && (ds.depthEnable || ds.stencilEnable);
    SurfaceStorage* depthStorage = useDepth ? &depthStencil_->Storage() : nullptr;
    // Must precede the clear decision and the colour view, both of which work from what the target
    // is believed to hold.
    CheckWindowOverwrite();
    // Decided from the final state and the whole geometry before either buffer view is taken; the
    // result goes on to DrawTriangles with the draw itself.
    const TargetClear clear =
        ClearsBeforeDraw(renderTarget_->Storage(), depthStorage, ds, decoded_.data(),
                         triangles_.data(), triangles_.size());
    ColourBuffer target = renderTarget_->Storage().ColourView();
    DepthBuffer depth;
    if (useDepth) depth = depthStorage->DepthView();
    DrawTriangles(ds, target, useDepth ? &depth : nullptr, decoded_.data(), triangles_.data(),
                  triangles_.size(), DefaultRasterPath(), clear);
    return D3D_OK;
}

}  // namespace d3d9sw
