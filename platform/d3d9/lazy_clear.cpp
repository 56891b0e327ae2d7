#include "platform/d3d9/lazy_clear.h"

#include <algorithm>

namespace d3d9sw {

void ClearColour(SurfaceStorage& surface, int left, int top, int right, int bottom,
                 std::uint32_t colour) {
    ColourBuffer view = surface.ColourView();
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, view.width);
    bottom = std::min(bottom, view.height);
    if (left == 0 && top == 0 && right == view.width && bottom == view.height) {
        surface.pending.colour = true;
        surface.pending.colourValue = colour;
    } else if (left < right && top < bottom) {
        WriteOutPendingClear(surface);
        FillColour(view, left, top, right, bottom, colour);
    }
}

void ClearDepthStencil(SurfaceStorage& surface, int left, int top, int right, int bottom,
                       bool depth, float z, bool stencil, std::uint8_t value) {
    DepthBuffer view = surface.DepthView();
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, view.width);
    bottom = std::min(bottom, view.height);
    if (left == 0 && top == 0 && right == view.width && bottom == view.height) {
        if (depth) {
            surface.pending.depth = true;
            surface.pending.depthValue = z;
        }
        if (stencil) {
            surface.pending.stencil = true;
            surface.pending.stencilValue = value;
        }
    } else if (left < right && top < bottom) {
        WriteOutPendingClear(surface);
        FillDepthStencil(view, left, top, right, bottom, depth, z, stencil, value);
    }
}

void WriteOutPendingClear(SurfaceStorage& surface) {
    if (!surface.pending.Any()) return;
    const TargetClear clear = surface.pending;
    surface.pending = {};
    if (surface.isDepth) {
        DepthBuffer view = surface.DepthView();
        WriteOutClear(clear, nullptr, &view);
    } else {
        ColourBuffer view = surface.ColourView();
        WriteOutClear(clear, &view, nullptr);
    }
}

TargetClear ClearsBeforeDraw(SurfaceStorage& target, SurfaceStorage* depthStencil,
                             const DrawState& state, const Vertex* vertices,
                             const Triangle* triangles, std::size_t count) {
    // The draw writes what stays pending band by band, just before it draws there.
    TargetClear clear;
    if (depthStencil) {
        clear = depthStencil->pending;
        depthStencil->pending = {};
    }
    if (target.pending.colour) {
        DepthBuffer depth;
        if (depthStencil) depth = depthStencil->DepthView();
        if (!OverwritesTarget(state, target.ColourView(), depthStencil ? &depth : nullptr, vertices,
                              triangles, count)) {
            clear.colour = true;
            clear.colourValue = target.pending.colourValue;
        }
        target.pending = {};
    }
    return clear;
}

}  // namespace d3d9sw
