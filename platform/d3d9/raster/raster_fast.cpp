// The fast path. Coverage comes row by row as spans solved from the same integer edge
// equations as the reference; each span is shaded in chunks, one pipeline stage at a time over
// the chunk, in 8-bit integer arithmetic with SSE2. The show's quads take their own loops:
// whole spans (raster_quad.h), or for an axis-aligned quad of constant scale whole rows
// (scaled_quad.h). Rows are split into bands that worker threads draw in parallel (every band
// draws all triangles in order, so results do not depend on the number of threads), each band
// first writing its rows of a clear handed to the draw.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/d3d9/raster/blend_rules.h"
#include "platform/d3d9/raster/depth_stencil.h"
#include "platform/d3d9/raster/draw_needs.h"
#include "platform/d3d9/raster/fast_stages.h"
#include "platform/d3d9/raster/mip_choice.h"
#include "platform/d3d9/raster/pixel.h"
#include "platform/d3d9/raster/raster_paths.h"
#include "platform/d3d9/raster/raster_quad.h"
#include "platform/d3d9/raster/raster_sampler.h"
#include "platform/d3d9/raster/scaled_quad.h"
#include "platform/d3d9/raster/setup.h"
#include "platform/d3d9/raster/worker_pool.h"

namespace d3d9sw {

namespace {

using namespace fast;

// Pixels shaded together by the general path; its scratch arrays are this long.
constexpr int kChunk = 64;

// What a stage samples with: its levels' samplers and, for triangles without perspective,
// the mip choice made once.
struct StageSampler {
    // PrepareStage sets this for each running stage; while it is false the other members are not
    // filled in and must not be read.
    bool active = false;
    const TextureView* texture = nullptr;
    const SamplerState* sampler = nullptr;
    LevelSampler levels[kMaxMipLevels];
    int set = 0;
    float width = 0, height = 0;  // of level 0
    // True when the level of detail can change the filter or mip level. When false, SampleStages
    // skips the per-pixel derivatives and keeps the triangle's single choice, even with
    // perspective.
    bool lodMatters = false;

    // A MipChoice with its fraction as a weight of 0..256.
    struct Choice {
        int level0, level1;
        Filter filter;
        int weight;
    };

    // The reference's SampleTexture chooses with ChooseMip too, so both read the same levels.
    Choice Choose(float lod) const {
        MipChoice c = ChooseMip(*texture, *sampler, lod);
        // Rounding can reach both ends: a fraction of 0.25 gives 64, and 0.999 gives 256, which is
        // the second level alone.
        return {c.level0, c.level1, c.filter, static_cast<int>(std::lround(c.fraction * 256.0f))};
    }

    __m128i Sample(const Choice& c, float u, float v) const {
        __m128i a = levels[c.level0].Sample(c.filter, u, v);
        // With no weight on the second level its lookup is skipped, which halves the sampling
        // work.
        if (c.weight == 0) return a;
        return Lerp(a, levels[c.level1].Sample(c.filter, u, v), c.weight);
    }
};

// ---- Blending, 8-bit

inline int MulDiv255(int x) {
    // Divides by 255 with rounding but without a division, for x in 0..65025. For example 127
    // gives 255 >> 8 = 0, 128 gives 257 >> 8 = 1, and 65025 gives 65407 >> 8 = 255.
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

// Blends one pixel with any factors and operations, in integers. Channels are unpacked as red,
// green, blue, alpha, so index 3 selects the alpha rule. A target without alpha reads as opaque,
// whatever its top byte holds.
std::uint32_t BlendGeneral(const DrawState& st, std::uint32_t source, std::uint32_t dest,
                           bool destHasAlpha) {
    auto channels = [](std::uint32_t c, bool alpha, int* out) {
        out[0] = static_cast<int>((c >> 16) & 0xFF);
        out[1] = static_cast<int>((c >> 8) & 0xFF);
        out[2] = static_cast<int>(c & 0xFF);
        out[3] = alpha ? static_cast<int>(c >> 24) : 255;
    };
    int s[4], d[4], k[4];
    channels(source, true, s);
    channels(dest, destHasAlpha, d);
    channels(st.blendFactor, true, k);
    const ChannelBlend colour = ChannelBlendOf(st, false), alpha = ChannelBlendOf(st, true);
    std::uint32_t out[4];
    for (int c = 0; c < 4; ++c) {
        int product = BlendChannelProduct(c == 3 ? alpha : colour, c, s, d, k, 255);
        // Products are on a scale of 255 * 255. They are clamped before the division because the
        // blend can leave that range, and MulDiv255 expects a value within it.
        out[c] = static_cast<std::uint32_t>(MulDiv255(std::clamp(product, 0, 255 * 255)));
    }
    return out[3] << 24 | out[0] << 16 | out[1] << 8 | out[2];
}

// ---- Drawing

// A triangle set up for the fast path.
struct FastTriangle {
    // The spans, planes and bounds come from the same setup for every drawing loop. A ScaledQuad
    // keeps a pointer to this member, so the FastTriangle must stay in place while one is in use.
    RasterTriangle t;
    StageSampler stages[kStageCount];
    StageSampler::Choice choice[kStageCount];  // when the triangle has no perspective
    bool constantDiffuse, constantSpecular;
    std::uint32_t diffuse, specular;  // their packed values then
    // One textured stage that modulates (or selects) the texture by a constant diffuse
    // colour, drawn by the quad span loops: the quads of the show.
    bool quadSpans = false;
};

// Clamps each channel to 0..1 and rounds it into A8R8G8B8, so 0.5 becomes 127.5 and then 128.
std::uint32_t PackFloats(double r, double g, double b, double a) {
    auto byte = [](double x) {
        return static_cast<std::uint32_t>(std::lround(std::min(1.0, std::max(0.0, x)) * 255.0));
    };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// The test against zero is exact: a colour with even a tiny slope is still interpolated.
bool ConstantPlanes(const Plane* planes) {
    for (int c = 0; c < 4; ++c)
        if (planes[c].dx != 0 || planes[c].dy != 0) return false;
    return true;
}

// Scratch of one chunk on the general path.
struct Chunk {
    // The 16-byte alignment suits SSE loads and stores. colour receives each stage's result and
    // finally the pixel to write.
    alignas(16) std::uint32_t diffuse[kChunk], specular[kChunk], colour[kChunk];
    alignas(16) float inverseW[kChunk];  // 1 / rhw, with perspective
    alignas(16) std::uint32_t samples[kStageCount][kChunk];
    // Cleared by the alpha test and then by the depth and stencil tests; Write skips pixels where
    // it is false.
    bool alive[kChunk];
};

// Holds what one draw shares between its bands. Prepare runs first, on the calling thread, for
// each triangle; Rows is then called from several workers at once, which works because it changes
// no member and bands share no rows. State, target and depth are held by reference or pointer, so
// they must outlive the bands.
class FastDraw {
  public:
    FastDraw(const DrawState& st, const ColourBuffer& target, const DepthBuffer* depth)
        : st_(st), target_(target), depth_(depth), needs_(NeedsOf(st, depth)) {}

    bool Prepare(const Vertex* vertices, const Triangle& tri, FastTriangle* p) const;
    // When the two triangles make one axis-aligned quad of constant scale (see
    // FormAxisAlignedRectangle).
    bool ScaledQuadOf(const FastTriangle& a, const FastTriangle& b, ScaledQuad* q) const;

    // Draws the part of one triangle that falls in rows [top, bottom). The limits are cut to the
    // triangle's own rows first, so a band that misses it does nothing.
    void Rows(const FastTriangle& p, int top, int bottom) const {
        const RasterTriangle& t = p.t;
        top = std::max(top, t.minY);
        bottom = std::min(bottom, t.maxY);
        for (int y = top; y < bottom; ++y) {
            int x0, x1;
            RowSpan(t, y, &x0, &x1);
            if (p.quadSpans) {
                if (x0 < x1) QuadSpanRow(p, y, x0, x1 - x0);
                continue;
            }
            // A span of 150 pixels starting at 10 is shaded as 64, 64 and 22 pixels, at x = 10, 74
            // and 138. Each chunk recomputes its start from the planes.
            for (int x = x0; x < x1; x += kChunk) ShadeChunk(p, y, x, std::min(kChunk, x1 - x));
        }
    }

  private:
    void PrepareStage(int s, FastTriangle* p) const;
    bool DrawsAsQuadSpans(const FastTriangle& p) const;
    QuadSpan QuadLook(const FastTriangle& p) const;
    void QuadSpanRow(const FastTriangle& p, int y, int xs, int n) const;

    // The order of the steps matters. Colours and texture coordinates need inverseW, the cascade
    // needs the samples, and the alpha test must precede DepthStencil so that a pixel it drops
    // leaves depth and stencil alone.
    void ShadeChunk(const FastTriangle& p, int y, int xs, int n) const {
        Chunk c;
        const RasterTriangle& t = p.t;
        if (t.perspective) {
            // The start is evaluated in double at the chunk's first pixel. Without perspective
            // inverseW stays unset, so its readers check t.perspective first.
            double r0 = t.rhw.a + t.rhw.dy * y + t.rhw.dx * xs;
            for (int i = 0; i < n; ++i)
                c.inverseW[i] = static_cast<float>(1.0 / (r0 + t.rhw.dx * i));
        }
        InterpolateColours(t, t.diffuse, p.constantDiffuse, p.diffuse, y, xs, n, c, c.diffuse);
        // When no specular is needed the array is still zeroed, as a stage argument may point at
        // it.
        if (needs_.specular)
            InterpolateColours(t, t.specular, p.constantSpecular, p.specular, y, xs, n, c,
                               c.specular);
        else
            std::fill(c.specular, c.specular + n, 0u);
        SampleStages(p, y, xs, n, &c);
        RunCascade(n, &c);
        if (depth_) DepthStencil(t, y, xs, n, c.alive);
        Write(y, xs, n, c.colour, c.alive);
    }

    void InterpolateColours(const RasterTriangle& t, const Plane* planes, bool constant,
                            std::uint32_t value, int y, int xs, int n, const Chunk& c,
                            std::uint32_t* out) const;
    void SampleStages(const FastTriangle& p, int y, int xs, int n, Chunk* c) const;
    void RunCascade(int n, Chunk* c) const;
    void DepthStencil(const RasterTriangle& t, int y, int xs, int n, bool* alive) const;
    void Write(int y, int xs, int n, const std::uint32_t* colour, const bool* alive) const;

    const DrawState& st_;
    const ColourBuffer& target_;
    const DepthBuffer* depth_;
    DrawNeeds needs_;
    // Picked once per draw, so all bands of a draw run the same loop even if the level is switched
    // meanwhile.
    QuadSpanFunction quadSpan_ = QuadSpanFor(FastSimdLevel());
};

// Returns false when setup rejects the triangle, leaving the rest of p unfilled, so the caller has
// to drop that entry. quadSpans is decided last because it depends on the constant-colour flags.
bool FastDraw::Prepare(const Vertex* vertices, const Triangle& tri, FastTriangle* p) const {
    if (!SetUpTriangle(st_, vertices[tri.v[0]], vertices[tri.v[1]], vertices[tri.v[2]],
                       vertices[tri.flat], &p->t))
        return false;
    const RasterTriangle& t = p->t;
    // With perspective the planes hold colour times rhw, so level planes do not mean a constant
    // colour. Such a triangle counts as constant only under flat shading.
    p->constantDiffuse = t.flat || (!t.perspective && ConstantPlanes(t.diffuse));
    p->constantSpecular = t.flat || (!t.perspective && ConstantPlanes(t.specular));
    if (t.flat) {
        p->diffuse =
            PackFloats(t.flatDiffuse[0], t.flatDiffuse[1], t.flatDiffuse[2], t.flatDiffuse[3]);
        p->specular =
            PackFloats(t.flatSpecular[0], t.flatSpecular[1], t.flatSpecular[2], t.flatSpecular[3]);
    } else {
        // The value at the origin is the colour everywhere when the slopes are zero. Otherwise
        // these packed colours are not used, as the constant flags are false.
        p->diffuse = PackFloats(t.diffuse[0].a, t.diffuse[1].a, t.diffuse[2].a, t.diffuse[3].a);
        p->specular =
            PackFloats(t.specular[0].a, t.specular[1].a, t.specular[2].a, t.specular[3].a);
    }
    for (int s = 0; s < st_.stageCount; ++s) PrepareStage(s, p);
    p->quadSpans = DrawsAsQuadSpans(*p);
    return true;
}

void FastDraw::PrepareStage(int s, FastTriangle* p) const {
    const StageState& stage = st_.stages[s];
    StageSampler& ss = p->stages[s];
    // A coordinate set past the last one makes the stage inactive, which keeps the index into
    // t.tex within bounds.
    ss.active = StageSamples(stage) && stage.texCoordSet < kTexCoordSets;
    if (!ss.active) return;
    ss.texture = stage.texture;
    ss.sampler = &stage.sampler;
    ss.set = stage.texCoordSet;
    for (int l = 0; l < stage.texture->levelCount; ++l) {
        const MipLevel& m = stage.texture->levels[l];
        // The mask is ORed in to make X8R8G8B8 texels opaque. The sampler keeps pointers into the
        // draw state and the texture, so both must stay alive until the bands are done.
        ss.levels[l] = {&m, &stage.sampler, stage.texture->hasAlpha ? 0u : 0xFF000000u,
                        static_cast<float>(m.width) * kTexelScale,
                        static_cast<float>(m.height) * kTexelScale};
    }
    ss.width = static_cast<float>(stage.texture->levels[0].width);
    ss.height = static_cast<float>(stage.texture->levels[0].height);
    const SamplerState& sm = stage.sampler;
    // Equal filters and no mip chain in use leave nothing for the level of detail to decide.
    ss.lodMatters = sm.magFilter != sm.minFilter ||
                    (sm.mipFilter != Filter::None && stage.texture->levelCount > 1);
    const Plane& pu = p->t.tex[ss.set][0];
    const Plane& pv = p->t.tex[ss.set][1];
    // Slopes are scaled from texture units to texels per pixel: u running 0..1 over 128 pixels of
    // a 256-texel level gives 2. With perspective these are slopes of u times rhw, so SampleStages
    // chooses again for each pixel where lodMatters.
    p->choice[s] = ss.Choose(
        LevelOfDetail(pu.dx * ss.width, pv.dx * ss.height, pu.dy * ss.width, pv.dy * ss.height));
}

bool FastDraw::DrawsAsQuadSpans(const FastTriangle& p) const {
    // The quad loops step u and v by fixed amounts and use one colour, which perspective or a
    // varying diffuse would break.
    return needs_.QuadSpans() && !p.t.perspective && p.constantDiffuse;
}

// Gathers stage 0's settings in the form that both the span loops and the scaled quad take, so the
// two draw with the same look.
QuadSpan FastDraw::QuadLook(const FastTriangle& p) const {
    const StageSampler& ss = p.stages[0];
    const StageSampler::Choice& choice = p.choice[0];
    QuadSpan q;
    q.level0 = &ss.levels[choice.level0];
    q.level1 = &ss.levels[choice.level1];
    q.weight = choice.weight;
    q.linear = FiltersLinearly(choice.filter);
    // Multiplying by opaque white changes nothing, so that case is drawn as a plain texture copy.
    q.modulate = st_.stages[0].colourOp == TextureOp::Modulate && p.diffuse != 0xFFFFFFFFu;
    q.diffuse = p.diffuse;
    q.blend = needs_.blend == BlendKind::SourceAlpha;
    q.destAlphaOr = target_.hasAlpha ? 0u : 0xFF000000u;
    return q;
}

// Draws a whole span in one call. The start is evaluated in double from the planes on each row and
// only then narrowed, so rounding does not build up from row to row.
void FastDraw::QuadSpanRow(const FastTriangle& p, int y, int xs, int n) const {
    const Plane& pu = p.t.tex[p.stages[0].set][0];
    const Plane& pv = p.t.tex[p.stages[0].set][1];
    const double py = y;
    quadSpan_(
        QuadLook(p), static_cast<float>(pu.a + pu.dy * py + pu.dx * xs),
        static_cast<float>(pv.a + pv.dy * py + pv.dx * xs), static_cast<float>(pu.dx),
        static_cast<float>(pv.dx),
        target_.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(target_.pitch) + xs,
        n);
}

// Checks that one column table and one row equation describe both triangles, then fills q. It
// tests only shading and coordinates; the caller has already checked the shape with
// FormAxisAlignedRectangle. On false, q is left as it was.
bool FastDraw::ScaledQuadOf(const FastTriangle& a, const FastTriangle& b, ScaledQuad* q) const {
    // The quad carries a single diffuse value, so the two triangles must pack to exactly the same
    // one.
    if (!a.quadSpans || !b.quadSpans || a.diffuse != b.diffuse) return false;
    const StageSampler::Choice& ca = a.choice[0];
    const StageSampler::Choice& cb = b.choice[0];
    if (ca.level0 != cb.level0 || ca.level1 != cb.level1 || ca.weight != cb.weight ||
        ca.filter != cb.filter)
        return false;
    // u along columns only and v along rows only, the same in both triangles.
    const int set = a.stages[0].set;
    const Plane& pu = a.t.tex[set][0];
    const Plane& pv = a.t.tex[set][1];
    const Plane& qu = b.t.tex[set][0];
    const Plane& qv = b.t.tex[set][1];
    // With these slopes zero, u depends on x alone and v on y alone, which is what lets columns be
    // worked out once for all rows.
    if (pu.dy != 0 || pv.dx != 0 || qu.dy != 0 || qv.dx != 0) return false;
    const int left = std::min(a.t.minX, b.t.minX), right = std::max(a.t.maxX, b.t.maxX);
    const int top = std::min(a.t.minY, b.t.minY), bottom = std::max(a.t.maxY, b.t.maxY);
    // Each triangle solves its own planes, so they may differ by rounding. Linear functions differ
    // most at the ends of a range, so checking the outer edges bounds the difference between them;
    // 1e-6 is about a thousandth of a texel on a 1024-texel level.
    constexpr double kAgree = 1e-6;
    for (int x : {left, right})
        if (std::fabs(pu.At(x, 0) - qu.At(x, 0)) > kAgree) return false;
    for (int y : {top, bottom})
        if (std::fabs(pv.At(0, y) - qv.At(0, y)) > kAgree) return false;

    const QuadSpan look = QuadLook(a);
    q->left = left;
    q->right = right;
    q->linear = look.linear;
    q->weight = look.weight;
    BuildScaledTaps(*look.level0, look.linear, pu.a, pu.dx, left, right, &q->levels[0]);
    // With a weight of 0 the second table is not rebuilt. As q is reused between draws it may
    // still hold an earlier draw's columns, so readers must check the weight.
    if (look.weight > 0)
        BuildScaledTaps(*look.level1, look.linear, pu.a, pu.dx, left, right, &q->levels[1]);
    q->va = pv.a;
    q->vdy = pv.dy;
    q->modulate = look.modulate;
    q->diffuse = look.diffuse;
    q->blend = look.blend;
    q->destAlphaOr = look.destAlphaOr;
    // These point into the caller's triangles, so DrawFast builds the quad only once its vector
    // has stopped growing.
    q->triangles[0] = &a.t;
    q->triangles[1] = &b.t;
    return true;
}

void FastDraw::InterpolateColours(const RasterTriangle& t, const Plane* planes, bool constant,
                                  std::uint32_t value, int y, int xs, int n, const Chunk& c,
                                  std::uint32_t* out) const {
    // Constant colours were already packed by Prepare, so interpolation and the perspective
    // division are skipped.
    if (constant) {
        std::fill(out, out + n, value);
        return;
    }
    // Lanes b, g, r, a, so that packing yields A8R8G8B8.
    const int order[4] = {2, 1, 0, 3};
    alignas(16) float base[4], step[4];
    for (int k = 0; k < 4; ++k) {
        const Plane& pl = planes[order[k]];
        base[k] = static_cast<float>(pl.a + pl.dy * y + pl.dx * xs);
        step[k] = static_cast<float>(pl.dx);
    }
    __m128 b = _mm_load_ps(base), s = _mm_load_ps(step);
    const __m128 scale = _mm_set1_ps(255.0f), zero = _mm_setzero_ps();
    for (int i = 0; i < n; ++i) {
        // Each pixel is computed from the base instead of a running sum, so rounding error does
        // not accumulate along the chunk.
        __m128 v = _mm_add_ps(b, _mm_mul_ps(s, _mm_set1_ps(static_cast<float>(i))));
        if (t.perspective) v = _mm_mul_ps(v, _mm_set1_ps(c.inverseW[i]));
        // Clamping comes before the conversion to integers because interpolated values can stray
        // slightly outside 0..1.
        v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, scale), zero), scale);
        __m128i w = _mm_cvtps_epi32(v);
        w = _mm_packs_epi32(w, w);
        out[i] = Pack(w);
    }
}

// Fills one row of samples per stage before the cascade starts. This can be done ahead because
// coordinates come from the triangle's planes and not from the result of an earlier stage.
void FastDraw::SampleStages(const FastTriangle& p, int y, int xs, int n, Chunk* c) const {
    const RasterTriangle& t = p.t;
    const double py = y;
    for (int s = 0; s < st_.stageCount; ++s) {
        const StageSampler& ss = p.stages[s];
        if (!ss.active) {
            // A stage without a usable texture reads as opaque black.
            std::fill(c->samples[s], c->samples[s] + n, 0xFF000000u);
            continue;
        }
        const Plane& pu = t.tex[ss.set][0];
        const Plane& pv = t.tex[ss.set][1];
        double u0 = pu.a + pu.dy * py + pu.dx * xs, v0 = pv.a + pv.dy * py + pv.dx * xs;
        float ub = static_cast<float>(u0), vb = static_cast<float>(v0);
        float ud = static_cast<float>(pu.dx), vd = static_cast<float>(pv.dx);
        for (int i = 0; i < n; ++i) {
            float fi = static_cast<float>(i);
            float u = ub + ud * fi, v = vb + vd * fi;
            StageSampler::Choice choice = p.choice[s];
            if (t.perspective) {
                float w = c->inverseW[i];
                // The planes carry u and v times rhw, so multiplying by 1 / rhw gives the true
                // coordinates at this pixel.
                float uu = u * w, vv = v * w;
                if (ss.lodMatters) {
                    // Derivatives of u / w by the quotient rule, per pixel.
                    float rdx = static_cast<float>(t.rhw.dx), rdy = static_cast<float>(t.rhw.dy);
                    // uu and vv are the coordinates after the division. The level 0 size then
                    // turns these slopes into texels per pixel, as in PrepareStage.
                    float dudx = (ud - uu * rdx) * w, dvdx = (vd - vv * rdx) * w;
                    float dudy = (static_cast<float>(pu.dy) - uu * rdy) * w;
                    float dvdy = (static_cast<float>(pv.dy) - vv * rdy) * w;
                    choice = ss.Choose(LevelOfDetail(dudx * ss.width, dvdx * ss.height,
                                                     dudy * ss.width, dvdy * ss.height));
                }
                u = uu;
                v = vv;
            }
            c->samples[s][i] = Pack(ss.Sample(choice, u, v));
        }
    }
}

// The cascade, one stage over the whole chunk at a time; then specular and the alpha test.
void FastDraw::RunCascade(int n, Chunk* c) const {
    alignas(16) std::uint32_t current[kChunk], factor[kChunk], alphaPart[kChunk];
    // The first stage sees the diffuse colour as its current value; with no stages at all, diffuse
    // is what comes out.
    std::copy(c->diffuse, c->diffuse + n, current);
    std::fill(factor, factor + n, st_.textureFactor);
    for (int s = 0; s < st_.stageCount; ++s) {
        const StageState& stage = st_.stages[s];
        const std::uint32_t* texture = c->samples[s];
        // Arguments point at the chunk's arrays without copying them. One of them may be current
        // itself, so current must stay unchanged until both operations of the stage have run.
        auto argument = [&](std::uint32_t a, bool forColour) {
            StageArgument out;
            switch (a & arg::kSourceMask) {
                case arg::kDiffuse:
                    out.pixels = c->diffuse;
                    break;
                case arg::kCurrent:
                    out.pixels = current;
                    break;
                case arg::kTexture:
                    out.pixels = texture;
                    break;
                case arg::kFactor:
                    out.pixels = factor;
                    break;
                case arg::kSpecular:
                    out.pixels = c->specular;
                    break;
                default:
                    break;  // reads as zero
            }
            out.complement = (a & arg::kComplement) != 0;
            out.alphaReplicate = forColour && (a & arg::kAlphaReplicate);
            return out;
        };
        StageInputs in{c->diffuse, texture, current, st_.textureFactor};
        // One pass serves colour and alpha when their operation and arguments agree. That holds
        // with ALPHAREPLICATE on the colour arguments too: alpha arguments ignore the bit, and it
        // leaves an argument's alpha lane as it was.
        const bool alphaRuns = stage.alphaOp != TextureOp::Disable;
        const bool shared =
            stage.alphaOp == stage.colourOp &&
            (stage.alphaArg1 & ~arg::kAlphaReplicate) ==
                (stage.colourArg1 & ~arg::kAlphaReplicate) &&
            (stage.alphaArg2 & ~arg::kAlphaReplicate) == (stage.colourArg2 & ~arg::kAlphaReplicate);
        // Alpha goes to its own array and colour to c->colour, so both operations read the
        // previous stage's result.
        if (alphaRuns && !shared)
            RunStageOp(stage.alphaOp, argument(stage.alphaArg1, false),
                       argument(stage.alphaArg2, false), in, n, alphaPart);
        RunStageOp(stage.colourOp, argument(stage.colourArg1, true),
                   argument(stage.colourArg2, true), in, n, c->colour);
        if (shared) {
            std::copy(c->colour, c->colour + n, current);
        } else {
            // A disabled alpha operation passes the previous alpha through. Merging colour
            // 0x11223344 with alpha from 0xAABBCCDD gives 0xAA223344.
            const std::uint32_t* a = alphaRuns ? alphaPart : current;
            for (int i = 0; i < n; ++i)
                current[i] = (c->colour[i] & 0x00FFFFFFu) | (a[i] & 0xFF000000u);
        }
    }
    // The arguments run from the highest lane down, so the three set lanes are blue, green and
    // red. The alpha lane is zero, and adding specular leaves alpha as the cascade made it.
    const __m128i rgbLanes = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
    for (int i = 0; i < n; ++i) {
        std::uint32_t out = current[i];
        if (st_.specularEnable)
            out = Pack(Clamp255(
                _mm_add_epi16(Unpack(out), _mm_and_si128(Unpack(c->specular[i]), rgbLanes))));
        c->colour[i] = out;
        // The test reads the final 8-bit alpha and compares it with the 8-bit reference, so no
        // rounding is involved.
        c->alive[i] =
            !st_.alphaTest || Compare<std::uint32_t>(st_.alphaFunc, out >> 24, st_.alphaRef);
    }
}

// Pixels that already failed are skipped, so they cause no stencil or depth update. The depth is
// rounded to the stored format before the test, to match the values it is compared with.
void FastDraw::DepthStencil(const RasterTriangle& t, int y, int xs, int n, bool* alive) const {
    const DepthBuffer& db = *depth_;
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(db.pitch);
    for (int i = 0; i < n; ++i) {
        if (!alive[i]) continue;
        const int x = xs + i;
        alive[i] = DepthStencilTest(st_, t.clockwise, db, row + static_cast<std::size_t>(x),
                                    StoredDepth(db, t.z.At(x, y)));
    }
}

// Blends and stores the surviving pixels. The target is read for a pixel only when blending or a
// partial write mask calls for it.
void FastDraw::Write(int y, int xs, int n, const std::uint32_t* colour, const bool* alive) const {
    std::uint32_t* row =
        target_.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(target_.pitch) + xs;
    const std::uint32_t mask = st_.colourWriteMask;
    const std::uint32_t destAlphaOr = target_.hasAlpha ? 0u : 0xFF000000u;
    for (int i = 0; i < n; ++i) {
        if (!alive[i]) continue;
        std::uint32_t out = colour[i];
        switch (needs_.blend) {
            case BlendKind::None:
                break;
            case BlendKind::SourceAlpha: {
                __m128i s = Unpack(out), d = Unpack(row[i] | destAlphaOr);
                __m128i a = AlphaOf(s);
                // This is MulDiv255 on 16-bit lanes. The sum peaks at 255 * 255 + 128 = 65153,
                // which fits only as unsigned, hence the logical shifts. Source 200 over 100 at
                // alpha 128 gives 25600 + 12700 + 128 = 38428, then (38428 + 150) >> 8 = 150.
                __m128i t = _mm_add_epi16(
                    _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, Complement(a))),
                    Splat(128));
                out = Pack(_mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8));
                break;
            }
            case BlendKind::General:
                out = BlendGeneral(st_, out, row[i], target_.hasAlpha);
                break;
        }
        // The mask applies after blending, so channels that are switched off keep the target's old
        // bits.
        row[i] = mask == 0xF ? out : MaskWrite(mask, out, row[i]);
    }
}

}  // namespace

void DrawFast(const DrawState& state, const ColourBuffer& target, const DepthBuffer* depth,
              const Vertex* vertices, const Triangle* triangles, std::size_t count,
              const TargetClear& clear) {
    FastDraw draw(state, target, depth);
    // Kept per calling thread so that its storage is reused from draw to draw; clear() drops the
    // old triangles but not the capacity.
    thread_local std::vector<FastTriangle> prepared;
    prepared.clear();
    // The range starts inverted so that the first triangle's minimum and maximum replace it.
    int top = state.clipBottom, bottom = state.clipTop;
    std::int64_t area = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The triangle is set up in place to avoid copying a large struct, and removed again if
        // Prepare rejects it.
        prepared.emplace_back();
        if (!draw.Prepare(vertices, triangles[i], &prepared.back())) {
            prepared.pop_back();
            continue;
        }
        const RasterTriangle& t = prepared.back().t;
        top = std::min(top, t.minY);
        bottom = std::max(bottom, t.maxY);
        // Bounding boxes give only a rough, usually high, measure of the pixels; it serves to
        // decide on splitting, not on what is drawn.
        area += static_cast<std::int64_t>(t.maxX - t.minX) * (t.maxY - t.minY);
    }
    // A clear still has to be written when no triangle survives.
    if (prepared.empty() && !clear.Any()) return;

    thread_local ScaledQuad scaled;
    // The checks run left to right: both triangles must have survived setup before prepared[1] may
    // be read, and the shape is confirmed before ScaledQuadOf compares the planes.
    const bool isScaled = count == 2 && prepared.size() == 2 &&
                          FormAxisAlignedRectangle(vertices, triangles) &&
                          draw.ScaledQuadOf(prepared[0], prepared[1], &scaled);
    const SimdLevel simd = FastSimdLevel();
    // Named here, for thread_local names mean each worker's own objects.
    const std::vector<FastTriangle>& work = prepared;
    const ScaledQuad& quad = scaled;
    auto drawRows = [&](int from, int to) {
        if (isScaled) {
            DrawScaledRows(quad, target, from, to, simd);
            return;
        }
        // Triangles keep their order within each band, so later ones land on top of or blend over
        // earlier ones.
        for (const FastTriangle& p : work) draw.Rows(p, from, to);
    };

    WorkerPool& pool = WorkerPool::Instance();
    if (clear.Any()) {
        // Each band clears its own rows of every buffer just before drawing them, while they
        // are in this core's cache.
        int clearTop = std::numeric_limits<int>::max(), clearBottom = 0;
        // The starting limits are neutral: if no buffer takes part in the clear, they leave top
        // and bottom unchanged below.
        if (clear.colour) {
            clearTop = std::max(clear.colourTop, 0);
            clearBottom = std::min(clear.colourBottom, target.height);
        }
        if (depth && (clear.depth || clear.stencil)) {
            // The colour rectangle does not apply to depth and stencil, so their clear needs every
            // row of that buffer.
            clearTop = 0;
            clearBottom = std::max(clearBottom, depth->height);
        }
        // Bands must span the rows of the clear as well as those of the triangles, or rows without
        // a triangle would not be cleared.
        top = std::min(top, clearTop);
        bottom = std::max(bottom, clearBottom);
        // A clear touches whole rows, so it can justify waking the workers even when the triangles
        // are tiny.
        area = std::max(area, static_cast<std::int64_t>(target.width) * (bottom - top));
    }
    const int rows = bottom - top;
    if (rows <= 0) return;
    // Small draws are not worth waking the workers for.
    int bands = area < 32 * 1024 ? 1 : std::min(pool.Workers() * 4, (rows + 7) / 8);
    // Splitting aims at about 8 rows or more per band, so 480 rows allow at most 60. This line
    // keeps one band even if the pool reports no workers.
    bands = std::max(bands, 1);
    pool.Run(bands, [&](int band) {
        // The product is taken in 64 bits against overflow, and each band ends where the next
        // begins: 100 rows in 3 bands split at 33 and 66.
        int from = top + static_cast<int>(static_cast<std::int64_t>(rows) * band / bands);
        int to = top + static_cast<int>(static_cast<std::int64_t>(rows) * (band + 1) / bands);
        // Clearing and drawing the same rows in one task means no band has to wait for another's
        // clear.
        if (clear.Any()) ClearRows(clear, target, depth, from, to);
        drawRows(from, to);
    });
}

}  // namespace d3d9sw
