// Which DrawState fields change what the fast path may take as given.
#include "platform/d3d9/raster/draw_needs.h"

#include "platform/d3d9/raster/field_count.h"
#include "platform/d3d9/raster/pixel.h"

namespace d3d9sw {

// A new DrawState field: decide here what it needs of the fast path (most need nothing: the
// general loop reads every field), teach it to the random scenes of tests/d3d9/paths_test.cpp,
// then change the count.
static_assert(FieldCount<DrawState>() == 56, "a DrawState field not yet weighed by NeedsOf");

namespace {

BlendKind BlendOf(const DrawState& st) {
    if (!st.blendEnable) return BlendKind::None;
    const bool plainOp = st.blendOp == BlendOp::Add &&
                         (!st.separateAlphaBlend ||
                          (st.blendOpAlpha == BlendOp::Add && st.srcBlendAlpha == st.srcBlend &&
                           st.destBlendAlpha == st.destBlend));
    const bool sourceAlpha =
        (st.srcBlend == Blend::SrcAlpha && st.destBlend == Blend::InvSrcAlpha) ||
        st.srcBlend == Blend::BothSrcAlpha;
    return plainOp && sourceAlpha ? BlendKind::SourceAlpha : BlendKind::General;
}

bool ReadsSpecular(const DrawState& st) {
    if (st.specularEnable) return true;
    for (int s = 0; s < st.stageCount; ++s) {
        const StageState& stage = st.stages[s];
        for (std::uint32_t a :
             {stage.colourArg1, stage.colourArg2, stage.alphaArg1, stage.alphaArg2})
            if ((a & arg::kSourceMask) == arg::kSpecular) return true;
    }
    return false;
}

bool OneModulatedTexture(const DrawState& st) {
    if (st.stageCount != 1) return false;
    const StageState& s = st.stages[0];
    if (!StageSamples(s) || s.texCoordSet >= kTexCoordSets) return false;
    auto plain = [](TextureOp op, std::uint32_t a1, std::uint32_t a2) {
        const bool modulates =
            op == TextureOp::Modulate && ((a1 == arg::kTexture && a2 == arg::kDiffuse) ||
                                          (a1 == arg::kDiffuse && a2 == arg::kTexture));
        return modulates || (op == TextureOp::SelectArg1 && a1 == arg::kTexture);
    };
    return plain(s.colourOp, s.colourArg1, s.colourArg2) &&
           plain(s.alphaOp, s.alphaArg1, s.alphaArg2) &&
           (s.colourOp == TextureOp::SelectArg1) == (s.alphaOp == TextureOp::SelectArg1);
}

}  // namespace

DrawNeeds NeedsOf(const DrawState& state, const DepthBuffer* depth) {
    DrawNeeds needs;
    needs.blend = BlendOf(state);
    needs.specular = ReadsSpecular(state);
    needs.alphaTest = state.alphaTest;
    // The depth and stencil fields act only through the bound buffer, which the loops take.
    needs.depthStencil = depth != nullptr;
    needs.masked = state.colourWriteMask != 0xF;
    needs.oneModulatedTexture = OneModulatedTexture(state);
    // Shading, culling, wrapping, the texture factor and the clip rectangle change which
    // pixels are covered and their colours, never which loop may draw them.
    return needs;
}

}  // namespace d3d9sw
