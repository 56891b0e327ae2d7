// Triangle set-up shared by both rasterizer paths.
#include "platform/d3d9/raster/setup.h"

#include <algorithm>
#include <cmath>

namespace d3d9sw {

namespace {

constexpr double kSubPixel = 1 << kSubPixelBits;
constexpr double kCoordLimit = 1 << 24;  // pixels; keeps every edge product inside 64 bits

// Integer division drops the fraction towards zero, so the quotient is lowered by one when the
// signs differ and a remainder is left: -7 / 2 gives -3 and then -4.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
    return -FloorDiv(-a, b);
}

struct PlaneBuilder {
    // The deltas run from vertex 0 to vertices 1 and 2, in pixels.
    double x0, y0, dx1, dy1, dx2, dy2, inverseArea;
    Plane Make(double f0, double f1, double f2) const {
        Plane p;
        double d1 = f1 - f0, d2 = f2 - f0;
        // Solves for the two gradients that carry f0 to f1 and f2 along those deltas. The term a
        // is then the value at pixel (0, 0), so the plane reads a + dx * x + dy * y.
        p.dx = (d1 * dy2 - d2 * dy1) * inverseArea;
        p.dy = (d2 * dx1 - d1 * dx2) * inverseArea;
        p.a = f0 - p.dx * x0 - p.dy * y0;
        return p;
    }
};

// Texture wrapping (D3DRS_WRAPn) interpolates a coordinate the short way round the cylinder.
void WrapCoordinate(float& a, float& b, float& c) {
    // Whole turns are added or taken away until the value is within half a turn of the reference.
    // With a reference of 0.9, 0.1 becomes 1.1, so the texture runs forward by 0.2 instead of back
    // by 0.8.
    auto near = [](float reference, float& value) {
        while (value - reference > 0.5f) value -= 1.0f;
        while (value - reference < -0.5f) value += 1.0f;
    };
    near(a, b);
    near(a, c);
}

}  // namespace

void RowSpan(const RasterTriangle& t, int y, int* left, int* right) {
    // Starts from the clipped bounds and lets each edge cut one end. The result is half-open, and
    // empty when left reaches right.
    int x0 = t.minX, x1 = t.maxX;
    for (int e = 0; e < 3 && x0 < x1; ++e) {
        // A * x + K >= 0 with K = B * y + C - threshold.
        std::int64_t a = t.A[e], k = t.B[e] * y + t.C[e] - t.threshold[e];
        if (a > 0) {
            // Rounds -k / a up in both signs. With a = 3 and k = -7 the first pixel is 3, since 3
            // * 3 - 7 is 2 while x = 2 would give -1.
            std::int64_t lo = -k >= 0 ? (-k + a - 1) / a : -((k) / a);
            x0 = static_cast<int>(std::max<std::int64_t>(x0, lo));
        } else if (a < 0) {
            std::int64_t na = -a;
            // Rounds k / na down, and the 1 added below turns the last pixel into an exclusive
            // end. With a = -3 and k = 7 the last pixel is 2 and the end 3.
            std::int64_t hi = k >= 0 ? k / na : -((-k + na - 1) / na);
            x1 = static_cast<int>(std::min<std::int64_t>(x1, hi + 1));
        } else if (k < 0) {
            x1 = x0;
        }
    }
    *left = x0;
    *right = x1;
}

std::uint32_t UsedTexCoordSets(const DrawState& state) {
    std::uint32_t sets = 0;
    for (int s = 0; s < state.stageCount; ++s) {
        // Stages without a texture do not count, and a set index out of range is ignored. Stages
        // sharing a set yield a single bit.
        if (state.stages[s].texture && state.stages[s].texCoordSet < kTexCoordSets)
            sets |= 1u << state.stages[s].texCoordSet;
    }
    return sets;
}

bool SetUpTriangle(const DrawState& state, const Vertex& v0, const Vertex& v1, const Vertex& v2,
                   const Vertex& flatVertex, RasterTriangle* t) {
    const Vertex* v[3] = {&v0, &v1, &v2};
    std::int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(v[i]->x) < kCoordLimit && std::fabs(v[i]->y) < kCoordLimit))
            return false;  // also rejects NaN
        // Positions are snapped to the sub-pixel grid, so the edge tests that follow are exact
        // integer arithmetic.
        X[i] = std::llround(static_cast<double>(v[i]->x) * kSubPixel);
        Y[i] = std::llround(static_cast<double>(v[i]->y) * kSubPixel);
    }
    // Twice the signed area; positive means clockwise on a screen whose y grows downwards.
    std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0) return false;
    t->clockwise = area > 0;
    if (state.cullMode == Cull::Clockwise && t->clockwise) return false;
    if (state.cullMode == Cull::CounterClockwise && !t->clockwise) return false;
    int order[3] = {0, 1, 2};
    // Swapping two vertices makes every triangle run clockwise for the edges, so that the inside
    // is the non-negative side RowSpan tests for.
    if (!t->clockwise) std::swap(order[1], order[2]);

    for (int e = 0; e < 3; ++e) {
        int p = order[e], q = order[(e + 1) % 3];
        std::int64_t dx = X[q] - X[p], dy = Y[q] - Y[p];
        // C is in squared sub-pixel units, while RowSpan passes whole pixels, so A and B carry the
        // missing factor.
        t->A[e] = -dy * (1 << kSubPixelBits);
        t->B[e] = dx * (1 << kSubPixelBits);
        t->C[e] = dy * X[p] - dx * Y[p];
        // A pixel exactly on an edge evaluates to 0 and passes only with a threshold of 0. Two
        // triangles sharing an edge run along it in opposite directions, so just one of them owns
        // such pixels.
        bool topLeft = (dy == 0 && dx > 0) || dy < 0;
        t->threshold[e] = topLeft ? 0 : 1;
    }

    std::int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    std::int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    std::int64_t sub = 1 << kSubPixelBits;
    // Pixels are sampled at whole coordinates. A triangle from 10.25 to 12 covers 11 and 12,
    // giving the bounds 11 and 13.
    t->minX = static_cast<int>(std::max<std::int64_t>(state.clipLeft, CeilDiv(minX, sub)));
    t->minY = static_cast<int>(std::max<std::int64_t>(state.clipTop, CeilDiv(minY, sub)));
    t->maxX = static_cast<int>(std::min<std::int64_t>(state.clipRight, FloorDiv(maxX, sub) + 1));
    t->maxY = static_cast<int>(std::min<std::int64_t>(state.clipBottom, FloorDiv(maxY, sub) + 1));
    if (t->minX >= t->maxX || t->minY >= t->maxY) return false;

    PlaneBuilder pb;
    // The planes use the snapped positions in the caller's vertex order, not `order`, because Make
    // is given its values in that order too.
    pb.x0 = static_cast<double>(X[0]) / kSubPixel;
    pb.y0 = static_cast<double>(Y[0]) / kSubPixel;
    pb.dx1 = static_cast<double>(X[1] - X[0]) / kSubPixel;
    pb.dy1 = static_cast<double>(Y[1] - Y[0]) / kSubPixel;
    pb.dx2 = static_cast<double>(X[2] - X[0]) / kSubPixel;
    pb.dy2 = static_cast<double>(Y[2] - Y[0]) / kSubPixel;
    pb.inverseArea = 1.0 / (pb.dx1 * pb.dy2 - pb.dx2 * pb.dy1);

    double w[3];
    for (int i = 0; i < 3; ++i) {
        double r = v[i]->rhw;
        w[i] = (std::isfinite(r) && r > 0) ? r : 1.0;  // a vertex without usable rhw is affine
    }
    t->perspective = !(w[0] == w[1] && w[1] == w[2]);
    double m[3];
    // Attributes times rhw are linear on the screen, so in the perspective case the planes hold
    // products to be divided by the rhw plane. With equal weights they hold the attributes
    // themselves.
    for (int i = 0; i < 3; ++i) m[i] = t->perspective ? w[i] : 1.0;
    t->rhw = pb.Make(w[0], w[1], w[2]);

    // Depth is already linear on the screen and is not weighted.
    t->z = pb.Make(v0.z, v1.z, v2.z);
    if (state.depthBias != 0 || state.slopeScaleDepthBias != 0) {
        double slope = std::max(std::fabs(t->z.dx), std::fabs(t->z.dy));
        // The bias goes into the constant term, so it shifts the whole plane and leaves the
        // gradients alone.
        t->z.a += state.depthBias + state.slopeScaleDepthBias * slope;
    }

    t->flat = state.flatShading;
    for (int c = 0; c < 4; ++c) {
        t->flatDiffuse[c] = flatVertex.diffuse[c];
        t->flatSpecular[c] = flatVertex.specular[c];
        t->diffuse[c] = pb.Make(v0.diffuse[c] * m[0], v1.diffuse[c] * m[1], v2.diffuse[c] * m[2]);
        t->specular[c] =
            pb.Make(v0.specular[c] * m[0], v1.specular[c] * m[1], v2.specular[c] * m[2]);
    }
    std::uint32_t sets = UsedTexCoordSets(state);
    for (int s = 0; s < kTexCoordSets; ++s) {
        // Planes of unused sets are left unwritten, so whoever reads them must go by the same
        // mask.
        if (!(sets & (1u << s))) continue;
        for (int k = 0; k < 2; ++k) {
            float a = v0.tex[s][k], b = v1.tex[s][k], c = v2.tex[s][k];
            // Wrapping has to come before the weighting, as it compares the plain coordinates. Bit
            // k of the mask stands for component k.
            if (state.wrapCoords[s] & (1u << k)) WrapCoordinate(a, b, c);
            t->tex[s][k] = pb.Make(a * m[0], b * m[1], c * m[2]);
        }
    }
    return true;
}

// Two triangles that make a rectangle with sides along the axes: four corners between them,
// each triangle on three, the corner each lacks opposite the other's, so they share a diagonal
// and the fill rule gives each pixel of the rectangle to exactly one.
bool FormAxisAlignedRectangle(const Vertex* vertices, const Triangle* triangles) {
    float xa = vertices[triangles[0].v[0]].x, xb = xa;
    float ya = vertices[triangles[0].v[0]].y, yb = ya;
    for (int t = 0; t < 2; ++t)
        for (std::uint32_t i : triangles[t].v) {
            xa = std::min(xa, vertices[i].x);
            xb = std::max(xb, vertices[i].x);
            ya = std::min(ya, vertices[i].y);
            yb = std::max(yb, vertices[i].y);
        }
    if (!(xa < xb && ya < yb)) return false;
    int missing[2];
    for (int t = 0; t < 2; ++t) {
        int corners = 0;
        for (std::uint32_t i : triangles[t].v) {
            const Vertex& v = vertices[i];
            // The comparison is exact: a vertex off a side by the smallest amount disqualifies the
            // pair.
            if ((v.x != xa && v.x != xb) || (v.y != ya && v.y != yb)) return false;
            // A corner's number has bit 0 set on the right and bit 1 at the bottom, and `corners`
            // collects one bit per corner seen.
            corners |= 1 << ((v.x == xb ? 1 : 0) | (v.y == yb ? 2 : 0));
        }
        // Fewer than three bits means that two vertices share a corner.
        if (__builtin_popcount(static_cast<unsigned>(corners)) != 3) return false;
        missing[t] = __builtin_ctz(~corners & 0xF);
    }
    // Opposite corners differ in both bits, as 0 and 3 or 1 and 2 do. Missing corners 0 and 1 give
    // 1, and such triangles would overlap.
    return (missing[0] ^ missing[1]) == 3;
}

}  // namespace d3d9sw
