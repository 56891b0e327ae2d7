/*
 * Puts off clears of whole surfaces and works out how little of them must reach memory. A full
 * clear only replaces the pending values; a partial one first writes out what is pending, then
 * fills its rectangle. WriteOutPendingClear settles a surface at once, while ClearsBeforeDraw
 * hands the work to the draw. Both go through ColourClear, which uses `held` to skip pixels that
 * already have the right value, so each write to the colour rows here must also update `held`.
 */
#include "platform/d3d9/lazy_clear.h"

#include <algorithm>

#include "platform/d3d9/raster/setup.h"

namespace d3d9sw {

namespace {

using Held = SurfaceStorage::HeldColour;

// Grows the unknown rectangle to the box around itself and the new one. An empty rectangle is
// replaced, not merged, because its zeros would pull the box to the corner: adding [100, 200) x
// [50, 60) would give [0, 200) x [0, 60).
void AddWritten(Held& held, int left, int top, int right, int bottom) {
    if (!held.known || left >= right || top >= bottom) return;
    if (held.left >= held.right || held.top >= held.bottom) {
        held.left = left, held.top = top, held.right = right, held.bottom = bottom;
        return;
    }
    held.left = std::min(held.left, left);
    held.top = std::min(held.top, top);
    held.right = std::max(held.right, right);
    held.bottom = std::max(held.bottom, bottom);
}

// The colour clear that brings the rows to `value`: only the unknown part, or nothing.
TargetClear ColourClear(const SurfaceStorage& surface, std::uint32_t value) {
    TargetClear clear;
    clear.colourValue = value;
    const Held& held = surface.held;
    // With the same value held and [10, 30) x [5, 9) drawn since, only that rectangle is cleared;
    // with nothing drawn, the result comes back without a colour clear. An unknown or different
    // value leaves the bounds at their defaults.
    if (held.known && held.value == value) {
        if (held.left >= held.right || held.top >= held.bottom) return clear;
        clear.colourLeft = held.left;
        clear.colourTop = held.top;
        clear.colourRight = held.right;
        clear.colourBottom = held.bottom;
    }
    clear.colour = true;
    return clear;
}

// The pixels a draw may write: the bounds of its triangles, or all when there are many.
void AddDrawn(SurfaceStorage& target, const DrawState& state, const Vertex* vertices,
              const Triangle* triangles, std::size_t count) {
    Held& held = target.held;
    if (!held.known) return;
    constexpr std::size_t kMost = 8;
    // Setting up many triangles just for their bounds would cost more than it saves, so from nine
    // on the surface counts as unknown.
    if (count > kMost) {
        held.known = false;
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Triangle& tri = triangles[i];
        RasterTriangle t;
        // A triangle that SetUpTriangle turns down adds nothing to the rectangle.
        if (SetUpTriangle(state, vertices[tri.v[0]], vertices[tri.v[1]], vertices[tri.v[2]],
                          vertices[tri.flat], &t))
            AddWritten(held, t.minX, t.minY, t.maxX, t.maxY);
    }
}

}  // namespace

void ForgetHeldColour(SurfaceStorage& surface) {
    // The other fields can stay stale, since they are read only while `known` is true.
    surface.held.known = false;
}

void ClearColour(SurfaceStorage& surface, int left, int top, int right, int bottom,
                 std::uint32_t colour) {
    ColourBuffer view = surface.ColourView();
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, view.width);
    bottom = std::min(bottom, view.height);
    // Tested after clipping, so a rectangle larger than the surface counts as whole. An earlier
    // pending colour is replaced without ever being written, and `held` stays, since the rows have
    // not changed.
    if (left == 0 && top == 0 && right == view.width && bottom == view.height) {
        surface.pending.colour = true;
        surface.pending.colourValue = colour;
    } else if (left < right && top < bottom) {
        // The older clear must land first, or it would later wipe out this fill. It also resets
        // `held`, to which the filled rectangle is then added.
        WriteOutPendingClear(surface);
        FillColour(view, left, top, right, bottom, colour);
        AddWritten(surface.held, left, top, right, bottom);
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
        // Depth and stencil are recorded apart, so clearing one leaves a pending clear of the
        // other in force.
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
        // ColourClear needs the old `held`, so it has to run before the next line declares the
        // rows uniform with an empty rectangle.
        WriteOutClear(ColourClear(surface, clear.colourValue), &view, nullptr);
        surface.held = {true, clear.colourValue, 0, 0, 0, 0};
    }
}

TargetClear ClearsBeforeDraw(SurfaceStorage& target, SurfaceStorage* depthStencil,
                             const DrawState& state, const Vertex* vertices,
                             const Triangle* triangles, std::size_t count) {
    // The draw writes what stays pending band by band, just before it draws there.
    TargetClear clear;
    if (depthStencil) {
        // The pending clear moves into the result and is gone from the surface, so a caller that
        // drops the result loses the clear.
        clear = depthStencil->pending;
        depthStencil->pending = {};
    }
    if (target.pending.colour) {
        DepthBuffer depth;
        if (depthStencil) depth = depthStencil->DepthView();
        const std::uint32_t value = target.pending.colourValue;
        if (!OverwritesTarget(state, target.ColourView(), depthStencil ? &depth : nullptr, vertices,
                              triangles, count)) {
            // Copied field by field because `clear` may already carry the depth-stencil part.
            const TargetClear colour = ColourClear(target, value);
            clear.colour = colour.colour;
            clear.colourValue = value;
            clear.colourLeft = colour.colourLeft;
            clear.colourTop = colour.colourTop;
            clear.colourRight = colour.colourRight;
            clear.colourBottom = colour.colourBottom;
            // Describes the rows as they will be once the draw has written the clear; its
            // triangles are added below.
            target.held = {true, value, 0, 0, 0, 0};
        } else {
            // The clear is dropped unwritten, so its value says nothing about what the rows will
            // hold.
            target.held.known = false;
        }
        target.pending = {};
    }
    // Must follow the updates of `held` above, which would otherwise erase the drawn bounds. It
    // also runs when no clear was pending.
    AddDrawn(target, state, vertices, triangles, count);
    return clear;
}

}  // namespace d3d9sw
