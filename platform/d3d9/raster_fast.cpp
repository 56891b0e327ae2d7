// The fast path. Until it has its own spans and SIMD it runs the reference path.
#include "platform/d3d9/raster_paths.h"

namespace d3d9sw {

void DrawFast(const DrawState& state, const ColourBuffer& target, const DepthBuffer* depth,
              const Vertex* vertices, const Triangle* triangles, std::size_t count) {
    DrawReference(state, target, depth, vertices, triangles, count);
}

}  // namespace d3d9sw
