// The two rasterizer paths behind DrawTriangles.
#pragma once

#include <cstddef>

#include "platform/d3d9/raster/raster.h"

namespace d3d9sw {

void DrawReference(const DrawState& state, const ColourBuffer& target, const DepthBuffer* depth,
                   const Vertex* vertices, const Triangle* triangles, std::size_t count);
void DrawFast(const DrawState& state, const ColourBuffer& target, const DepthBuffer* depth,
              const Vertex* vertices, const Triangle* triangles, std::size_t count);

}  // namespace d3d9sw
