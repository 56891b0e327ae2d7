// What a draw asks of the fast path beyond a plain write of each pixel's colour, derived once
// from the DrawState. Every chooser of a shortcut (OverwritesTarget, the quad span loops, the
// blend loop) reads this, so a new DrawState field is taught to the fast path in one place:
// NeedsOf.
#pragma once

#include "platform/d3d9/raster/raster.h"

namespace d3d9sw {

enum class BlendKind {
    None,         // the colour is written as it comes
    SourceAlpha,  // source alpha over the target, one operation for all four channels
    General,
};

struct DrawNeeds {
    BlendKind blend = BlendKind::None;
    bool specular = false;      // added after the stages, or read by one of them
    bool alphaTest = false;     // a pixel may be discarded by its alpha
    bool depthStencil = false;  // a depth buffer is bound: its tests and writes run
    bool masked = false;        // some channels are not written
    // One textured stage that modulates (or selects) the texture by the diffuse colour, both
    // in colour and in alpha: the quads of the show, when the diffuse colour is constant.
    bool oneModulatedTexture = false;

    // Nothing is read back, discarded or tested: each covered pixel takes its colour.
    bool PlainWrites() const {
        return blend == BlendKind::None && !alphaTest && !depthStencil && !masked;
    }
    // The quad span loops draw it (with constant diffuse and no perspective per triangle).
    bool QuadSpans() const {
        return oneModulatedTexture && !specular && !alphaTest && !depthStencil && !masked &&
               blend != BlendKind::General;
    }
};

DrawNeeds NeedsOf(const DrawState& state, const DepthBuffer* depth);

}  // namespace d3d9sw
