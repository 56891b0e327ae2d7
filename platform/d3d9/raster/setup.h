// Triangle set-up: snapping to the sub-pixel grid, culling by on-screen winding, edge
// equations with the top-left rule, and the planes the attributes are interpolated on.
#pragma once

#include <cstdint>

#include "platform/d3d9/raster/raster.h"

namespace d3d9sw {

inline constexpr int kSubPixelBits = 8;

// a + dx * x + dy * y at pixel centre (x, y).
struct Plane {
    double a = 0, dx = 0, dy = 0;
    double At(double x, double y) const { return a + dx * x + dy * y; }
};

// A triangle ready to rasterize: its edge equations, pixel bounds and attribute planes.
struct RasterTriangle {
    // Edge i covers pixel (x, y) when A[i] * x + B[i] * y + C[i] >= threshold[i]; the
    // threshold is 0 on top and left edges and 1 elsewhere, which is the top-left rule.
    std::int64_t A[3], B[3], C[3], threshold[3];
    // Pixel bounds, already clipped: [minX, maxX) x [minY, maxY).
    int minX, minY, maxX, maxY;
    bool clockwise;  // as seen on screen, y down

    // With `perspective` the colour and texture planes hold value x rhw and are divided by
    // the rhw plane per pixel; otherwise they hold the values themselves.
    bool perspective;
    Plane rhw;
    Plane z;  // depth bias included
    Plane diffuse[4], specular[4];
    Plane tex[kTexCoordSets][2];
    bool flat;
    float flatDiffuse[4], flatSpecular[4];
};

// False when the triangle draws nothing: culled, degenerate, non-finite or off the clip rect.
bool SetUpTriangle(const DrawState& state, const Vertex& v0, const Vertex& v1, const Vertex& v2,
                   const Vertex& flatVertex, RasterTriangle* out);

// The pixels [*x0, *x1) of row y that the triangle covers, from its edge equations; empty
// (x0 >= x1) when none.
void RowSpan(const RasterTriangle& t, int y, int* x0, int* x1);

// Whether triangles[0] and [1] together are exactly a rectangle with sides along the axes.
bool FormAxisAlignedRectangle(const Vertex* vertices, const Triangle* triangles);

// Texture-coordinate sets that some running stage samples with.
std::uint32_t UsedTexCoordSets(const DrawState& state);

}  // namespace d3d9sw
