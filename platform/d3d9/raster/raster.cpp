// Entry points of the rasterizer: drawing on the chosen path, and fills.
#include "platform/d3d9/raster/raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "platform/d3d9/raster/depth_stencil.h"
#include "platform/d3d9/raster/draw_needs.h"
#include "platform/d3d9/raster/raster_paths.h"
#include "platform/d3d9/raster/setup.h"
#include "platform/d3d9/raster/worker_pool.h"

namespace d3d9sw {

namespace {
// These settings are atomic, so one thread may switch them while another draws; DrawFast reads the
// SIMD level as it starts, and a change shows in later draws.
std::atomic<RasterPath> defaultPath{RasterPath::Fast};
std::atomic<SimdLevel> simdLevel{BestSimdLevel()};
}  // namespace

RasterPath DefaultRasterPath() {
    return defaultPath.load();
}
void SetDefaultRasterPath(RasterPath path) {
    defaultPath.store(path);
}

SimdLevel BestSimdLevel() {
    return __builtin_cpu_supports("avx2") ? SimdLevel::Avx2 : SimdLevel::Sse2;
}
SimdLevel FastSimdLevel() {
    return simdLevel.load();
}
void SetFastSimdLevel(SimdLevel level) {
    // The minimum relies on SimdLevel listing its values from weakest to strongest: asking for
    // Avx2 on a processor without it stores Sse2.
    simdLevel.store(std::min(level, BestSimdLevel()));
}

void DrawTriangles(const DrawState& state, const ColourBuffer& target, const DepthBuffer* depth,
                   const Vertex* vertices, const Triangle* triangles, std::size_t count,
                   RasterPath path, const TargetClear& clear) {
    // The fast path takes the clear along so that each row band can write its own part; the
    // reference path has no clear parameter, so the clear is written out in full before it runs.
    if (path == RasterPath::Fast) {
        DrawFast(state, target, depth, vertices, triangles, count, clear);
        return;
    }
    WriteOutClear(clear, &target, depth);
    DrawReference(state, target, depth, vertices, triangles, count);
}

// Writes the part of a clear that falls in rows [top, bottom), so that bands which split the rows
// between them clear each row once. The clear's rectangle limits only the colour; depth and
// stencil are filled over their full width.
void ClearRows(const TargetClear& clear, const ColourBuffer& colour, const DepthBuffer* depth,
               int top, int bottom) {
    if (clear.colour) {
        const int left = std::max(clear.colourLeft, 0);
        const int right = std::min(clear.colourRight, colour.width);
        for (int y = std::max(top, clear.colourTop);
             y < std::min({bottom, colour.height, clear.colourBottom}); ++y) {
            std::uint32_t* row = colour.pixels + static_cast<std::size_t>(y) *
                                                     static_cast<std::size_t>(colour.pitch);
            std::fill(row + left, row + right, clear.colourValue);
        }
    }
    // Both limits are cut to the buffer's height, so a band lying wholly below the depth buffer
    // gets an empty range.
    if (depth && (clear.depth || clear.stencil))
        FillDepthStencil(*depth, 0, std::min(top, depth->height), depth->width,
                         std::min(bottom, depth->height), clear.depth, clear.depthValue,
                         clear.stencil, clear.stencilValue);
}

// Answers by solving the row spans of the triangles and checking that they join up across each
// row. It may say false for a draw that does cover the target, which only costs a clear.
bool OverwritesTarget(const DrawState& state, const ColourBuffer& target, const DepthBuffer* depth,
                      const Vertex* vertices, const Triangle* triangles, std::size_t count) {
    if (!NeedsOf(state, depth).PlainWrites()) return false;
    // Pixels outside the clip keep their old contents, so any clip other than the exact target
    // rules out full coverage.
    if (state.clipLeft != 0 || state.clipTop != 0 || state.clipRight != target.width ||
        state.clipBottom != target.height)
        return false;
    constexpr std::size_t kMost = 8;  // a quad or a few; larger meshes just clear
    if (count == 0 || count > kMost) return false;
    RasterTriangle set[kMost];
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Triangle& tri = triangles[i];
        // A rejected triangle does not advance n, so the next one reuses its slot.
        if (SetUpTriangle(state, vertices[tri.v[0]], vertices[tri.v[1]], vertices[tri.v[2]],
                          vertices[tri.flat], &set[n]))
            ++n;
    }
    for (int y = 0; y < target.height; ++y) {
        std::pair<int, int> spans[kMost];
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (y < set[i].minY || y >= set[i].maxY) continue;
            RowSpan(set[i], y, &spans[k].first, &spans[k].second);
            // An empty span is not counted and its slot is overwritten; k stays within n, so spans
            // cannot overflow.
            if (spans[k].first < spans[k].second) ++k;
        }
        for (std::size_t i = 1; i < k; ++i)  // by left end
            for (std::size_t j = i; j > 0 && spans[j] < spans[j - 1]; --j)
                std::swap(spans[j], spans[j - 1]);
        int covered = 0;
        // The walk stops at the first gap. With a width of 640, [0, 300) and [300, 640) reach 640,
        // while [0, 300) and [301, 640) stop at 300. The maximum is needed because a later span
        // may end inside an earlier one.
        for (std::size_t i = 0; i < k && spans[i].first <= covered; ++i)
            covered = std::max(covered, spans[i].second);
        if (covered < target.width) return false;
    }
    return true;
}

void FillColour(const ColourBuffer& target, int left, int top, int right, int bottom,
                std::uint32_t colour) {
    // Callers may pass a rectangle that clipping turned inside out; std::fill must not see an end
    // before its start.
    if (left >= right || top >= bottom) return;
    auto fill = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            std::uint32_t* row = target.pixels + static_cast<std::size_t>(y) *
                                                     static_cast<std::size_t>(target.pitch);
            std::fill(row + left, row + right, colour);
        }
    };
    const int rows = bottom - top;
    // Large fills go to the workers in row bands.
    if (static_cast<std::int64_t>(right - left) * rows < 256 * 1024) {
        // The limit is 262144 pixels: 640 x 400 is filled on this thread, 640 x 480 is split.
        fill(top, bottom);
        return;
    }
    WorkerPool& pool = WorkerPool::Instance();
    // Having no more bands than rows keeps each band non-empty. Neighbours share a boundary: 10
    // rows in 4 bands split at 0, 2, 5, 7 and 10.
    const int bands = std::min(pool.Workers() * 2, rows);
    pool.Run(bands,
             [&](int band) { fill(top + rows * band / bands, top + rows * (band + 1) / bands); });
}

void FillDepthStencil(const DepthBuffer& target, int left, int top, int right, int bottom,
                      bool depth, float z, bool stencil, std::uint8_t value) {
    // The fast path also passes its pixel depths through StoredDepth, so cleared and drawn values
    // compare at the same precision.
    if (depth) z = StoredDepth(target, z);
    for (int y = top; y < bottom; ++y) {
        std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(target.pitch);
        if (depth) std::fill(target.depth + at + left, target.depth + at + right, z);
        // A stencil fill on a format without stencil is skipped, while the depth part still takes
        // effect.
        if (stencil && target.stencil)
            std::fill(target.stencil + at + left, target.stencil + at + right, value);
    }
}

void WriteOutClear(const TargetClear& clear, const ColourBuffer* colour, const DepthBuffer* depth) {
    // Clamping turns the default open-ended rectangle into the whole buffer. One that lies outside
    // the buffer comes out empty or inverted, and FillColour returns at once.
    if (clear.colour && colour)
        FillColour(*colour, std::max(clear.colourLeft, 0), std::max(clear.colourTop, 0),
                   std::min(clear.colourRight, colour->width),
                   std::min(clear.colourBottom, colour->height), clear.colourValue);
    if ((clear.depth || clear.stencil) && depth)
        FillDepthStencil(*depth, 0, 0, depth->width, depth->height, clear.depth, clear.depthValue,
                         clear.stencil, clear.stencilValue);
}

}  // namespace d3d9sw
