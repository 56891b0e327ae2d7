// The two rasterizer paths behind DrawTriangles.
#pragma once

#include <cstddef>

#include "platform/d3d9/raster/raster.h"

namespace d3d9sw {

void DrawReference(const DrawState& state, const ColourBuffer& target, const DepthBuffer* depth,
                   const Vertex* vertices, const Triangle* triangles, std::size_t count);
// The fast path writes `clear` band by band, each band's rows just before it draws them.
void DrawFast(const DrawState& state, const ColourBuffer& target, const DepthBuffer* depth,
              const Vertex* vertices, const Triangle* triangles, std::size_t count,
              const TargetClear& clear);

// Writes the rows [top, bottom) of `clear` (the whole width of each buffer it names).
void ClearRows(const TargetClear& clear, const ColourBuffer& colour, const DepthBuffer* depth,
               int top, int bottom);

}  // namespace d3d9sw
