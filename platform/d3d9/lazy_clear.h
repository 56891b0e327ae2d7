// Clears of a whole surface are kept as values (SurfaceStorage::pending) and written only when
// something needs the pixels: a lock, a present, a texture read, or a draw. A draw that covers
// every pixel of its target without reading it makes a pending colour clear moot. What the
// colour rows already hold is tracked too (SurfaceStorage::held), so that clearing a frame
// again to the same colour writes only where the last frame drew.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/objects.h"
#include "platform/d3d9/raster/raster.h"

namespace d3d9sw {

// Clear() on [left, right) x [top, bottom), already inside the viewport; clipped to the surface.
void ClearColour(SurfaceStorage& surface, int left, int top, int right, int bottom,
                 std::uint32_t colour);
void ClearDepthStencil(SurfaceStorage& surface, int left, int top, int right, int bottom,
                       bool depth, float z, bool stencil, std::uint8_t value);

// Writes out whatever clear the surface still holds.
void WriteOutPendingClear(SurfaceStorage& surface);

// Settles the pending clears of a draw's target and (when the draw uses it) depth-stencil
// surface: drops a colour clear the draw makes moot and hands over the rest, which the draw
// must write before its triangles (DrawTriangles does, inside its bands). Counts the pixels
// the draw may write as no longer known.
TargetClear ClearsBeforeDraw(SurfaceStorage& target, SurfaceStorage* depthStencil,
                             const DrawState& state, const Vertex* vertices,
                             const Triangle* triangles, std::size_t count);

// After anything but a clear or a draw may have written the colour rows.
void ForgetHeldColour(SurfaceStorage& surface);

}  // namespace d3d9sw
