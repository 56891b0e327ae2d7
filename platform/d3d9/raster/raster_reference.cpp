// The reference path: every pixel of a triangle's bounds tested and shaded on its own, with
// the plain floating-point stages of pixel.h. Slow and obvious on purpose.
#include <algorithm>
#include <cmath>

#include "platform/d3d9/raster/depth_stencil.h"
#include "platform/d3d9/raster/mip_choice.h"
#include "platform/d3d9/raster/pixel.h"
#include "platform/d3d9/raster/raster_paths.h"
#include "platform/d3d9/raster/setup.h"

namespace d3d9sw {

namespace {

// A NaN comes out as 0, because std::max keeps its first argument when the comparison fails;
// swapping the arguments would lose that.
float Clamp01(double x) {
    return static_cast<float>(std::min(1.0, std::max(0.0, x)));
}

void ShadePixel(const DrawState& state, const RasterTriangle& t, const ColourBuffer& target,
                const DepthBuffer* depth, int x, int y) {
    const double px = x, py = y;
    const double w = t.rhw.At(px, py);
    // With perspective on, the planes hold attributes already multiplied by rhw, so multiplying by
    // 1/w recovers the value at this pixel.
    const double inv = t.perspective ? 1.0 / w : 1.0;
    auto value = [&](const Plane& p) { return p.At(px, py) * inv; };
    // Derivative of an interpolated value along x or y, by the quotient rule under rhw.
    auto slope = [&](const Plane& p, bool alongX) {
        double d = alongX ? p.dx : p.dy;
        if (!t.perspective) return d;
        double dw = alongX ? t.rhw.dx : t.rhw.dy;
        // With p = 6, w = 2, d = 1 and dw = 0.5 this gives (1 * 2 - 6 * 0.5) / 4 = -0.25.
        return (d * w - p.At(px, py) * dw) / (w * w);
    };

    Colour diffuse, specular;
    if (t.flat) {
        diffuse = {t.flatDiffuse[0], t.flatDiffuse[1], t.flatDiffuse[2], t.flatDiffuse[3]};
        specular = {t.flatSpecular[0], t.flatSpecular[1], t.flatSpecular[2], t.flatSpecular[3]};
    } else {
        diffuse = {Clamp01(value(t.diffuse[0])), Clamp01(value(t.diffuse[1])),
                   Clamp01(value(t.diffuse[2])), Clamp01(value(t.diffuse[3]))};
        specular = {Clamp01(value(t.specular[0])), Clamp01(value(t.specular[1])),
                    Clamp01(value(t.specular[2])), Clamp01(value(t.specular[3]))};
    }

    Colour textures[kStageCount] = {};
    for (int s = 0; s < state.stageCount; ++s) {
        const StageState& stage = state.stages[s];
        // A stage that samples nothing still hands CombineStages a defined colour.
        textures[s] = {0, 0, 0, 1};
        if (!StageSamples(stage)) continue;
        // Keeps the index into t.tex within range.
        if (stage.texCoordSet >= kTexCoordSets) continue;
        const Plane& pu = t.tex[stage.texCoordSet][0];
        const Plane& pv = t.tex[stage.texCoordSet][1];
        const MipLevel& top = stage.texture->levels[0];
        // Scaling by the top level's size turns coordinate slopes into texels per pixel: 0.01
        // across a width of 256 is 2.56.
        double dudx = slope(pu, true) * top.width, dvdx = slope(pv, true) * top.height;
        double dudy = slope(pu, false) * top.width, dvdy = slope(pv, false) * top.height;
        float lod = LevelOfDetail(dudx, dvdx, dudy, dvdy);
        textures[s] = SampleTexture(*stage.texture, stage.sampler, static_cast<float>(value(pu)),
                                    static_cast<float>(value(pv)), lod);
    }
    std::uint32_t source = PackArgb(CombineStages(state, diffuse, specular, textures));

    // Runs before the depth and stencil step, so a pixel rejected here leaves those buffers
    // untouched.
    if (state.alphaTest && !Compare<std::uint32_t>(state.alphaFunc, source >> 24, state.alphaRef))
        return;

    if (depth) {
        const std::size_t at =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(depth->pitch) +
            static_cast<std::size_t>(x);
        // Depth is read straight from its plane, without the division by w that the colours and
        // coordinates get.
        if (!DepthStencilTest(state, t.clockwise, *depth, at, StoredDepth(*depth, t.z.At(px, py))))
            return;
    }

    std::uint32_t& pixel =
        target.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(target.pitch) +
                      static_cast<std::size_t>(x)];
    // The old pixel is needed twice, by the blend and by the write mask, so it is overwritten only
    // once both are done.
    std::uint32_t out =
        state.blendEnable ? BlendPixel(state, source, pixel, target.hasAlpha) : source;
    pixel = MaskWrite(state.colourWriteMask, out, pixel);
}

}  // namespace

// Triangles are drawn strictly in array order, since blending and depth tests depend on what
// earlier ones left behind.
void DrawReference(const DrawState& state, const ColourBuffer& target, const DepthBuffer* depth,
                   const Vertex* vertices, const Triangle* triangles, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const Triangle& tri = triangles[i];
        RasterTriangle t;
        if (!SetUpTriangle(state, vertices[tri.v[0]], vertices[tri.v[1]], vertices[tri.v[2]],
                           vertices[tri.flat], &t))
            continue;
        // The bounds are half-open and ShadePixel indexes the buffers unchecked, so SetUpTriangle
        // must keep them inside the target.
        for (int y = t.minY; y < t.maxY; ++y) {
            for (int x = t.minX; x < t.maxX; ++x) {
                // Each edge's threshold decides whether a pixel exactly on it counts: an edge
                // value of 0 passes a threshold of 0 but fails 1.
                bool inside = true;
                for (int e = 0; e < 3; ++e)
                    inside = inside && t.A[e] * x + t.B[e] * y + t.C[e] >= t.threshold[e];
                if (inside) ShadePixel(state, t, target, depth, x, y);
            }
        }
    }
}

}  // namespace d3d9sw
