// The fast path. Coverage comes row by row as spans solved from the same integer edge
// equations as the reference; each span is shaded in chunks, one pipeline stage at a time over
// the chunk, in 8-bit integer arithmetic with SSE2; rows are split into bands that worker
// threads draw in parallel (every band draws all triangles in order, so results do not depend
// on the number of threads).
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d9/raster/pixel.h"
#include "platform/d3d9/raster/raster_paths.h"
#include "platform/d3d9/raster/raster_quad.h"
#include "platform/d3d9/raster/raster_sampler.h"
#include "platform/d3d9/raster/setup.h"
#include "platform/d3d9/raster/worker_pool.h"

namespace d3d9sw {

namespace {

using namespace fast;

constexpr int kChunk = 64;
constexpr std::uint32_t D3DTOP_MODULATE_ = 4;

// What a stage samples with: its levels' samplers and, for triangles without perspective,
// the level-of-detail decision made once.
struct StageSampler {
    bool active = false;
    const TextureView* texture = nullptr;
    const SamplerState* sampler = nullptr;
    LevelSampler levels[kMaxMipLevels];
    int set = 0;
    float width = 0, height = 0;  // of level 0
    bool lodMatters = false;

    // The choice for a given lod: one or two levels, a filter and the blend weight (0..256).
    struct Choice {
        int level0, level1;
        std::uint32_t filter;
        int weight;
    };

    Choice Choose(float lod) const {
        lod += sampler->lodBias;
        int last = texture->levelCount - 1;
        bool mips = sampler->mipFilter != 0 && last > 0;
        int base = mips ? static_cast<int>(std::min<std::uint32_t>(sampler->maxMipLevel, last)) : 0;
        if (!(lod > 0)) return {base, base, sampler->magFilter, 0};
        if (!mips) return {0, 0, sampler->minFilter, 0};
        float l = std::min(std::max(lod, static_cast<float>(base)), static_cast<float>(last));
        if (sampler->mipFilter == 1) {
            int level = static_cast<int>(std::floor(l + 0.5f));
            return {level, level, sampler->minFilter, 0};
        }
        int l0 = static_cast<int>(std::floor(l));
        int l1 = std::min(l0 + 1, last);
        int weight = static_cast<int>(std::lround((l - static_cast<float>(l0)) * 256.0f));
        return {l0, l1, sampler->minFilter, l1 == l0 ? 0 : weight};
    }

    __m128i Sample(const Choice& c, float u, float v) const {
        __m128i a = levels[c.level0].Sample(c.filter, u, v);
        if (c.weight == 0) return a;
        return Lerp(a, levels[c.level1].Sample(c.filter, u, v), c.weight);
    }
};

float LodOf(double dudx, double dvdx, double dudy, double dvdy) {
    double rho =
        std::max(std::sqrt(dudx * dudx + dvdx * dvdx), std::sqrt(dudy * dudy + dvdy * dvdy));
    return rho > 0 ? static_cast<float>(std::log2(rho)) : -1000.0f;
}

// ---- Stage cascade

inline __m128i Operate(std::uint32_t op, __m128i a1, __m128i a2, __m128i diffuse, __m128i texture,
                       __m128i factor, __m128i current) {
    switch (op) {
        case 2:
            return a1;
        case 3:
            return a2;
        case 4:
            return Mul(a1, a2);
        case 5:
            return Clamp255(_mm_slli_epi16(Mul(a1, a2), 1));
        case 6:
            return Clamp255(_mm_slli_epi16(Mul(a1, a2), 2));
        case 7:
            return Clamp255(_mm_add_epi16(a1, a2));
        case 8:
            return Clamp255(_mm_sub_epi16(_mm_add_epi16(a1, a2), Splat(128)));
        case 9:
            return Clamp255(_mm_slli_epi16(_mm_sub_epi16(_mm_add_epi16(a1, a2), Splat(128)), 1));
        case 10:
            return Clamp255(_mm_sub_epi16(a1, a2));
        case 11:
            return Clamp255(_mm_sub_epi16(_mm_add_epi16(a1, a2), Mul(a1, a2)));
        case 12: {
            __m128i w = AlphaOf(diffuse);
            return Clamp255(_mm_add_epi16(Mul(a1, w), Mul(a2, Complement(w))));
        }
        case 13: {
            __m128i w = AlphaOf(texture);
            return Clamp255(_mm_add_epi16(Mul(a1, w), Mul(a2, Complement(w))));
        }
        case 14: {
            __m128i w = AlphaOf(factor);
            return Clamp255(_mm_add_epi16(Mul(a1, w), Mul(a2, Complement(w))));
        }
        case 15:
            return Clamp255(_mm_add_epi16(a1, Mul(a2, Complement(AlphaOf(texture)))));
        case 16: {
            __m128i w = AlphaOf(current);
            return Clamp255(_mm_add_epi16(Mul(a1, w), Mul(a2, Complement(w))));
        }
        default:
            return a1;
    }
}

// The inputs of a stage that its operations read besides their arguments.
struct Stage {
    const std::uint32_t* diffuse;
    const std::uint32_t* texture;
    const std::uint32_t* current;
    std::uint32_t factor;
};

inline __m128i Load(const std::uint32_t* src, int i, bool complement, bool replicate) {
    __m128i v = src ? Unpack(src[i]) : _mm_setzero_si128();
    if (complement) v = Complement(v);
    if (replicate) v = AlphaOf(v);
    return v;
}

template <int Op>
void OpLoop(const std::uint32_t* s1, bool c1, bool r1, const std::uint32_t* s2, bool c2, bool r2,
            const Stage& in, int n, std::uint32_t* out) {
    const __m128i factor = Unpack(in.factor);
    for (int i = 0; i < n; ++i) {
        __m128i a1 = Load(s1, i, c1, r1), a2 = Op == 2 ? a1 : Load(s2, i, c2, r2);
        __m128i d = (Op == 12) ? Unpack(in.diffuse[i]) : a1;
        __m128i t = (Op == 13 || Op == 15) ? Unpack(in.texture[i]) : a1;
        __m128i c = (Op == 16) ? Unpack(in.current[i]) : a1;
        out[i] = Pack(Operate(Op, a1, a2, d, t, factor, c));
    }
}

void RunOp(std::uint32_t op, const std::uint32_t* s1, bool c1, bool r1, const std::uint32_t* s2,
           bool c2, bool r2, const Stage& in, int n, std::uint32_t* out) {
    switch (op) {
#define D3D9SW_OP(k)                                   \
    case k:                                            \
        OpLoop<k>(s1, c1, r1, s2, c2, r2, in, n, out); \
        return;
        D3D9SW_OP(3)
        D3D9SW_OP(4)
        D3D9SW_OP(5)
        D3D9SW_OP(6) D3D9SW_OP(7) D3D9SW_OP(8) D3D9SW_OP(9) D3D9SW_OP(10) D3D9SW_OP(11)
            D3D9SW_OP(12) D3D9SW_OP(13) D3D9SW_OP(14) D3D9SW_OP(15) D3D9SW_OP(16)
#undef D3D9SW_OP
                default : OpLoop<2>(s1, c1, r1, s2, c2, r2, in, n, out);
        return;
    }
}

// ---- Blending, 8-bit

inline int Factor(std::uint32_t f, int channel, const int* s, const int* d, const int* k) {
    switch (f) {
        case 1:
            return 0;
        case 2:
            return 255;
        case 3:
            return s[channel];
        case 4:
            return 255 - s[channel];
        case 5:
            return s[3];
        case 6:
            return 255 - s[3];
        case 7:
            return d[3];
        case 8:
            return 255 - d[3];
        case 9:
            return d[channel];
        case 10:
            return 255 - d[channel];
        case 11:
            return channel == 3 ? 255 : std::min(s[3], 255 - d[3]);
        case 14:
            return k[channel];
        case 15:
            return 255 - k[channel];
        default:
            return 255;
    }
}

inline int MulDiv255(int x) {
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

std::uint32_t BlendGeneral(const DrawState& st, std::uint32_t source, std::uint32_t dest,
                           bool destHasAlpha) {
    // Channels as a, r, g, b would be; index 3 is alpha.
    int s[4] = {static_cast<int>((source >> 16) & 0xFF), static_cast<int>((source >> 8) & 0xFF),
                static_cast<int>(source & 0xFF), static_cast<int>(source >> 24)};
    int d[4] = {static_cast<int>((dest >> 16) & 0xFF), static_cast<int>((dest >> 8) & 0xFF),
                static_cast<int>(dest & 0xFF), destHasAlpha ? static_cast<int>(dest >> 24) : 255};
    std::uint32_t kf = st.blendFactor;
    int k[4] = {static_cast<int>((kf >> 16) & 0xFF), static_cast<int>((kf >> 8) & 0xFF),
                static_cast<int>(kf & 0xFF), static_cast<int>(kf >> 24)};
    std::uint32_t src = st.srcBlend, dst = st.destBlend;
    if (src == 12) {
        src = 5;
        dst = 6;
    } else if (src == 13) {
        src = 6;
        dst = 5;
    }
    std::uint32_t out[4];
    for (int c = 0; c < 4; ++c) {
        bool alpha = c == 3 && st.separateAlphaBlend;
        std::uint32_t fs = alpha ? st.srcBlendAlpha : src, fd = alpha ? st.destBlendAlpha : dst;
        std::uint32_t op = alpha ? st.blendOpAlpha : st.blendOp;
        int a = s[c] * Factor(fs, c, s, d, k), b = d[c] * Factor(fd, c, s, d, k);
        int r;
        switch (op) {
            case 2:
                r = MulDiv255(std::max(a - b, 0));
                break;
            case 3:
                r = MulDiv255(std::max(b - a, 0));
                break;
            case 4:
                r = std::min(s[c], d[c]);
                break;
            case 5:
                r = std::max(s[c], d[c]);
                break;
            default:
                r = std::min(255, MulDiv255(a + b));
                break;
        }
        out[c] = static_cast<std::uint32_t>(r);
    }
    return out[3] << 24 | out[0] << 16 | out[1] << 8 | out[2];
}

enum class BlendKind { None, SourceAlpha, General };

BlendKind KindOf(const DrawState& st) {
    if (!st.blendEnable) return BlendKind::None;
    bool plainOp = st.blendOp == 1 && (!st.separateAlphaBlend ||
                                       (st.blendOpAlpha == 1 && st.srcBlendAlpha == st.srcBlend &&
                                        st.destBlendAlpha == st.destBlend));
    if (plainOp && ((st.srcBlend == 5 && st.destBlend == 6) || st.srcBlend == 12))
        return BlendKind::SourceAlpha;
    return BlendKind::General;
}

// ---- Drawing

struct Prepared {
    SetupTriangle t;
    StageSampler stages[kStageCount];
    StageSampler::Choice choice[kStageCount];  // when the triangle has no perspective
    bool constantDiffuse, constantSpecular;
    std::uint32_t diffuse, specular;  // their packed values then
    // One textured stage that modulates (or selects) the texture by a constant diffuse
    // colour, drawn in one pass per span: the quads of the show.
    bool fused = false;
};

std::uint32_t PackFloats(double r, double g, double b, double a) {
    auto byte = [](double x) {
        return static_cast<std::uint32_t>(std::lround(std::min(1.0, std::max(0.0, x)) * 255.0));
    };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

bool ConstantPlanes(const Plane* planes) {
    for (int c = 0; c < 4; ++c)
        if (planes[c].dx != 0 || planes[c].dy != 0) return false;
    return true;
}

class FastDraw {
  public:
    FastDraw(const DrawState& st, const ColourBuffer& target, const DepthBuffer* depth)
        : st_(st), target_(target), depth_(depth), blend_(KindOf(st)) {
        needSpecular_ = st.specularEnable;
        for (int s = 0; s < st.stageCount; ++s) {
            const StageState& stage = st.stages[s];
            for (std::uint32_t arg :
                 {stage.colourArg1, stage.colourArg2, stage.alphaArg1, stage.alphaArg2})
                if ((arg & 0xF) == 4) needSpecular_ = true;
        }
    }

    bool Prepare(const Vertex* vertices, const Triangle& tri, Prepared* p) const {
        if (!SetUpTriangle(st_, vertices[tri.v[0]], vertices[tri.v[1]], vertices[tri.v[2]],
                           vertices[tri.flat], &p->t))
            return false;
        const SetupTriangle& t = p->t;
        p->constantDiffuse = t.flat || (!t.perspective && ConstantPlanes(t.diffuse));
        p->constantSpecular = t.flat || (!t.perspective && ConstantPlanes(t.specular));
        if (t.flat) {
            p->diffuse =
                PackFloats(t.flatDiffuse[0], t.flatDiffuse[1], t.flatDiffuse[2], t.flatDiffuse[3]);
            p->specular = PackFloats(t.flatSpecular[0], t.flatSpecular[1], t.flatSpecular[2],
                                     t.flatSpecular[3]);
        } else {
            p->diffuse = PackFloats(t.diffuse[0].a, t.diffuse[1].a, t.diffuse[2].a, t.diffuse[3].a);
            p->specular =
                PackFloats(t.specular[0].a, t.specular[1].a, t.specular[2].a, t.specular[3].a);
        }
        for (int s = 0; s < st_.stageCount; ++s) {
            const StageState& stage = st_.stages[s];
            StageSampler& ss = p->stages[s];
            ss.active = StageSamples(stage) && stage.texCoordSet < kTexCoordSets;
            if (!ss.active) continue;
            ss.texture = stage.texture;
            ss.sampler = &stage.sampler;
            ss.set = stage.texCoordSet;
            for (int l = 0; l < stage.texture->levelCount; ++l) {
                const MipLevel& m = stage.texture->levels[l];
                ss.levels[l] = {&m, &stage.sampler, stage.texture->hasAlpha ? 0u : 0xFF000000u,
                                static_cast<float>(m.width) * 256.0f,
                                static_cast<float>(m.height) * 256.0f};
            }
            ss.width = static_cast<float>(stage.texture->levels[0].width);
            ss.height = static_cast<float>(stage.texture->levels[0].height);
            const SamplerState& sm = stage.sampler;
            ss.lodMatters = sm.magFilter != sm.minFilter ||
                            (sm.mipFilter != 0 && stage.texture->levelCount > 1);
            const Plane& pu = t.tex[ss.set][0];
            const Plane& pv = t.tex[ss.set][1];
            p->choice[s] = ss.Choose(
                LodOf(pu.dx * ss.width, pv.dx * ss.height, pu.dy * ss.width, pv.dy * ss.height));
        }
        p->fused = Fusable(*p);
        return true;
    }

    void Rows(const Prepared& p, int top, int bottom) const {
        const SetupTriangle& t = p.t;
        top = std::max(top, t.minY);
        bottom = std::min(bottom, t.maxY);
        for (int y = top; y < bottom; ++y) {
            int x0, x1;
            RowSpan(t, y, &x0, &x1);
            for (int x = x0; x < x1; x += kChunk) Shade(p, y, x, std::min(kChunk, x1 - x));
        }
    }

  private:
    bool Fusable(const Prepared& p) const {
        if (st_.stageCount != 1 || !p.stages[0].active || p.t.perspective || !p.constantDiffuse)
            return false;
        if (st_.specularEnable || st_.alphaTest || depth_ || st_.colourWriteMask != 0xF ||
            blend_ == BlendKind::General)
            return false;
        const StageState& s = st_.stages[0];
        auto plain = [](std::uint32_t op, std::uint32_t a1, std::uint32_t a2) {
            return (op == D3DTOP_MODULATE_ && ((a1 == 2 && a2 == 0) || (a1 == 0 && a2 == 2))) ||
                   (op == 2 && a1 == 2);
        };
        return plain(s.colourOp, s.colourArg1, s.colourArg2) &&
               plain(s.alphaOp, s.alphaArg1, s.alphaArg2) && (s.colourOp == 2) == (s.alphaOp == 2);
    }

    void FusedSpan(const Prepared& p, int y, int xs, int n) const {
        const SetupTriangle& t = p.t;
        const StageSampler& ss = p.stages[0];
        const StageSampler::Choice& choice = p.choice[0];
        const Plane& pu = t.tex[ss.set][0];
        const Plane& pv = t.tex[ss.set][1];
        const double py = y;
        QuadSpan q;
        q.level0 = &ss.levels[choice.level0];
        q.level1 = &ss.levels[choice.level1];
        q.weight = choice.weight;
        q.linear = choice.filter >= 2;
        q.modulate = st_.stages[0].colourOp == D3DTOP_MODULATE_ && p.diffuse != 0xFFFFFFFFu;
        q.diffuse = p.diffuse;
        q.blend = blend_ == BlendKind::SourceAlpha;
        q.destAlphaOr = target_.hasAlpha ? 0u : 0xFF000000u;
        quadSpan_(q, static_cast<float>(pu.a + pu.dy * py + pu.dx * xs),
                  static_cast<float>(pv.a + pv.dy * py + pv.dx * xs), static_cast<float>(pu.dx),
                  static_cast<float>(pv.dx),
                  target_.pixels + static_cast<std::size_t>(y) * target_.pitch + xs, n);
    }

    void Shade(const Prepared& p, int y, int xs, int n) const {
        if (p.fused) {
            FusedSpan(p, y, xs, n);
            return;
        }
        const SetupTriangle& t = p.t;
        alignas(16) std::uint32_t diffuse[kChunk], specular[kChunk], colour[kChunk];
        alignas(16) float inv[kChunk];
        bool alive[kChunk];
        const double py = y;

        // rhw per pixel when the triangle has perspective.
        if (t.perspective) {
            double r0 = t.rhw.a + t.rhw.dy * py + t.rhw.dx * xs;
            for (int i = 0; i < n; ++i) inv[i] = static_cast<float>(1.0 / (r0 + t.rhw.dx * i));
        }
        auto colours = [&](const Plane* planes, bool constant, std::uint32_t value,
                           std::uint32_t* out) {
            if (constant) {
                std::fill(out, out + n, value);
                return;
            }
            // Lanes b, g, r, a, so that packing yields A8R8G8B8.
            const int order[4] = {2, 1, 0, 3};
            alignas(16) float base[4], step[4];
            for (int c = 0; c < 4; ++c) {
                const Plane& pl = planes[order[c]];
                base[c] = static_cast<float>(pl.a + pl.dy * py + pl.dx * xs);
                step[c] = static_cast<float>(pl.dx);
            }
            __m128 b = _mm_load_ps(base), s = _mm_load_ps(step);
            const __m128 scale = _mm_set1_ps(255.0f), zero = _mm_setzero_ps();
            for (int i = 0; i < n; ++i) {
                __m128 v = _mm_add_ps(b, _mm_mul_ps(s, _mm_set1_ps(static_cast<float>(i))));
                if (t.perspective) v = _mm_mul_ps(v, _mm_set1_ps(inv[i]));
                v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, scale), zero), scale);
                __m128i w = _mm_cvtps_epi32(v);
                w = _mm_packs_epi32(w, w);
                out[i] = Pack(w);
            }
        };
        colours(t.diffuse, p.constantDiffuse, p.diffuse, diffuse);
        if (needSpecular_)
            colours(t.specular, p.constantSpecular, p.specular, specular);
        else
            std::fill(specular, specular + n, 0u);

        // Texture samples, stage by stage.
        alignas(16) std::uint32_t samples[kStageCount][kChunk];
        for (int s = 0; s < st_.stageCount; ++s) {
            const StageSampler& ss = p.stages[s];
            if (!ss.active) continue;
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
                    float w = inv[i];
                    float uu = u * w, vv = v * w;
                    if (ss.lodMatters) {
                        float rdx = static_cast<float>(t.rhw.dx),
                              rdy = static_cast<float>(t.rhw.dy);
                        float dudx = (ud - uu * rdx) * w, dvdx = (vd - vv * rdx) * w;
                        float dudy = (static_cast<float>(pu.dy) - uu * rdy) * w;
                        float dvdy = (static_cast<float>(pv.dy) - vv * rdy) * w;
                        choice = ss.Choose(LodOf(dudx * ss.width, dvdx * ss.height, dudy * ss.width,
                                                 dvdy * ss.height));
                    }
                    u = uu;
                    v = vv;
                }
                samples[s][i] = Pack(ss.Sample(choice, u, v));
            }
        }

        // The cascade, one stage over the whole chunk at a time.
        alignas(16) std::uint32_t current[kChunk], factor[kChunk], alphaPart[kChunk];
        std::copy(diffuse, diffuse + n, current);
        bool factorFilled = false;
        for (int s = 0; s < st_.stageCount; ++s) {
            const StageState& stage = st_.stages[s];
            const std::uint32_t* texture = p.stages[s].active ? samples[s] : nullptr;
            if (!texture) {
                std::fill(samples[s], samples[s] + n, 0xFF000000u);
                texture = samples[s];
            }
            auto source = [&](std::uint32_t arg) -> const std::uint32_t* {
                switch (arg & 0xF) {
                    case 0:
                        return diffuse;
                    case 1:
                        return current;
                    case 2:
                        return texture;
                    case 3:
                        if (!factorFilled) std::fill(factor, factor + n, st_.textureFactor);
                        factorFilled = true;
                        return factor;
                    case 4:
                        return specular;
                    default:
                        return nullptr;
                }
            };
            Stage in{diffuse, texture, current, st_.textureFactor};
            bool sameForAlpha = stage.alphaOp == stage.colourOp &&
                                stage.alphaArg1 == stage.colourArg1 &&
                                stage.alphaArg2 == stage.colourArg2 &&
                                !((stage.colourArg1 | stage.colourArg2) & 0x20);
            if (stage.alphaOp != 1 && !sameForAlpha) {
                RunOp(stage.alphaOp, source(stage.alphaArg1), stage.alphaArg1 & 0x10, false,
                      source(stage.alphaArg2), stage.alphaArg2 & 0x10, false, in, n, alphaPart);
            }
            RunOp(stage.colourOp, source(stage.colourArg1), stage.colourArg1 & 0x10,
                  stage.colourArg1 & 0x20, source(stage.colourArg2), stage.colourArg2 & 0x10,
                  stage.colourArg2 & 0x20, in, n, colour);
            if (sameForAlpha) {
                std::copy(colour, colour + n, current);
            } else {
                const std::uint32_t* a = stage.alphaOp == 1 ? current : alphaPart;
                for (int i = 0; i < n; ++i)
                    current[i] = (colour[i] & 0x00FFFFFFu) | (a[i] & 0xFF000000u);
            }
        }
        for (int i = 0; i < n; ++i) {
            std::uint32_t c = current[i];
            if (st_.specularEnable) {
                const __m128i rgbLanes = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
                c = Pack(Clamp255(
                    _mm_add_epi16(Unpack(c), _mm_and_si128(Unpack(specular[i]), rgbLanes))));
            }
            colour[i] = c;
            alive[i] =
                !st_.alphaTest || Compare<std::uint32_t>(st_.alphaFunc, c >> 24, st_.alphaRef);
        }

        if (depth_) DepthStencil(t, y, xs, n, alive);
        Write(y, xs, n, colour, alive);
    }

    void DepthStencil(const SetupTriangle& t, int y, int xs, int n, bool* alive) const {
        const DepthBuffer& db = *depth_;
        std::size_t row = static_cast<std::size_t>(y) * db.pitch;
        bool ccw = st_.twoSidedStencil && !t.clockwise;
        std::uint32_t func = ccw ? st_.ccwStencilFunc : st_.stencilFunc;
        std::uint32_t failOp = ccw ? st_.ccwStencilFail : st_.stencilFail;
        std::uint32_t zfailOp = ccw ? st_.ccwStencilDepthFail : st_.stencilDepthFail;
        std::uint32_t passOp = ccw ? st_.ccwStencilPass : st_.stencilPass;
        for (int i = 0; i < n; ++i) {
            if (!alive[i]) continue;
            int x = xs + i;
            std::size_t at = row + x;
            float z = static_cast<float>(std::min(1.0, std::max(0.0, t.z.At(x, y))));
            if (db.depthScale > 0)
                z = static_cast<float>(std::nearbyint(z * db.depthScale) / db.depthScale);
            if (st_.stencilEnable) {
                std::uint8_t stored = db.stencil[at];
                auto write = [&](std::uint32_t op) {
                    std::uint8_t next = StencilOperation(op, stored, st_.stencilRef);
                    db.stencil[at] = static_cast<std::uint8_t>((stored & ~st_.stencilWriteMask) |
                                                               (next & st_.stencilWriteMask));
                };
                if (!Compare<std::uint8_t>(func, st_.stencilRef & st_.stencilMask,
                                           stored & st_.stencilMask)) {
                    write(failOp);
                    alive[i] = false;
                    continue;
                }
                if (st_.depthEnable && !Compare(st_.depthFunc, z, db.depth[at])) {
                    write(zfailOp);
                    alive[i] = false;
                    continue;
                }
                write(passOp);
            } else if (st_.depthEnable && !Compare(st_.depthFunc, z, db.depth[at])) {
                alive[i] = false;
                continue;
            }
            if (st_.depthWrite) db.depth[at] = z;
        }
    }

    void Write(int y, int xs, int n, const std::uint32_t* colour, const bool* alive) const {
        std::uint32_t* row = target_.pixels + static_cast<std::size_t>(y) * target_.pitch + xs;
        const std::uint32_t mask = st_.colourWriteMask;
        const std::uint32_t destAlphaOr = target_.hasAlpha ? 0u : 0xFF000000u;
        for (int i = 0; i < n; ++i) {
            if (!alive[i]) continue;
            std::uint32_t out = colour[i];
            switch (blend_) {
                case BlendKind::None:
                    break;
                case BlendKind::SourceAlpha: {
                    __m128i s = Unpack(out), d = Unpack(row[i] | destAlphaOr);
                    __m128i a = AlphaOf(s);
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
            row[i] = mask == 0xF ? out : MaskWrite(mask, out, row[i]);
        }
    }

    const DrawState& st_;
    const ColourBuffer& target_;
    const DepthBuffer* depth_;
    BlendKind blend_;
    bool needSpecular_ = false;
    QuadSpanFunction quadSpan_ = QuadSpanFor(FastSimdLevel());
};

}  // namespace

void DrawFast(const DrawState& state, const ColourBuffer& target, const DepthBuffer* depth,
              const Vertex* vertices, const Triangle* triangles, std::size_t count) {
    FastDraw draw(state, target, depth);
    thread_local std::vector<Prepared> prepared;
    prepared.clear();
    int top = state.clipBottom, bottom = state.clipTop;
    std::int64_t area = 0;
    for (std::size_t i = 0; i < count; ++i) {
        prepared.emplace_back();
        if (!draw.Prepare(vertices, triangles[i], &prepared.back())) {
            prepared.pop_back();
            continue;
        }
        const SetupTriangle& t = prepared.back().t;
        top = std::min(top, t.minY);
        bottom = std::max(bottom, t.maxY);
        area += static_cast<std::int64_t>(t.maxX - t.minX) * (t.maxY - t.minY);
    }
    if (prepared.empty()) return;

    WorkerPool& pool = WorkerPool::Instance();
    // Small draws are not worth waking the workers for.
    int bands = area < 32 * 1024 ? 1 : std::min(pool.Workers() * 4, (bottom - top + 7) / 8);
    bands = std::max(bands, 1);
    const int rows = bottom - top;
    const std::vector<Prepared>& work = prepared;
    pool.Run(bands, [&](int band) {
        int from = top + static_cast<int>(static_cast<std::int64_t>(rows) * band / bands);
        int to = top + static_cast<int>(static_cast<std::int64_t>(rows) * (band + 1) / bands);
        for (const Prepared& p : work) draw.Rows(p, from, to);
    });
}

}  // namespace d3d9sw
