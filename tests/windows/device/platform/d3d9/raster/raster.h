// Stands in for our rasterizer's header when the device tests are built for Windows: there the
// device is the system's (under Wine, Wine's) own, so there is one path and choosing changes
// nothing.
#pragma once

namespace d3d9sw {

enum class RasterPath { Reference, Fast };
inline void SetDefaultRasterPath(RasterPath) {}

}  // namespace d3d9sw
