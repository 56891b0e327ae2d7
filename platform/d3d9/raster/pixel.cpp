// Per-pixel stages in plain floating point.
#include "platform/d3d9/raster/pixel.h"

#include <algorithm>
#include <cmath>

namespace d3d9sw {

namespace {

float Saturate(float x) {
    return std::min(1.0f, std::max(0.0f, x));
}

Colour Saturate(const Colour& c) {
    return {Saturate(c.r), Saturate(c.g), Saturate(c.b), Saturate(c.a)};
}

int Address(std::uint32_t mode, int i, int n, bool* border) {
    switch (mode) {
        case 1: {  // WRAP
            int m = i % n;
            return m < 0 ? m + n : m;
        }
        case 2: {  // MIRROR
            int period = 2 * n;
            int m = i % period;
            if (m < 0) m += period;
            return m < n ? m : period - 1 - m;
        }
        case 4:  // BORDER
            if (i < 0 || i >= n) *border = true;
            return std::min(std::max(i, 0), n - 1);
        default:  // CLAMP, and modes this device does not offer
            return std::min(std::max(i, 0), n - 1);
    }
}

Colour Texel(const TextureView& texture, const MipLevel& level, const SamplerState& sampler, int x,
             int y) {
    bool border = false;
    int tx = Address(sampler.addressU, x, level.width, &border);
    int ty = Address(sampler.addressV, y, level.height, &border);
    if (border) return UnpackArgb(sampler.borderColour);
    return UnpackArgb(level.texels[static_cast<std::size_t>(ty) * level.pitch + tx],
                      texture.hasAlpha);
}

Colour Lerp(const Colour& a, const Colour& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

Colour Argument(std::uint32_t arg, const Colour& current, const Colour& diffuse,
                const Colour& specular, const Colour& texture, std::uint32_t factor,
                bool forAlpha) {
    Colour c;
    switch (arg & 0xF) {
        case 0:
            c = diffuse;
            break;
        case 1:
            c = current;
            break;
        case 2:
            c = texture;
            break;
        case 3:
            c = UnpackArgb(factor);
            break;
        case 4:
            c = specular;
            break;
        default:
            c = {0, 0, 0, 0};
            break;  // TEMP and CONSTANT are not kept
    }
    if (arg & 0x10) c = {1 - c.r, 1 - c.g, 1 - c.b, 1 - c.a};  // COMPLEMENT
    if ((arg & 0x20) && !forAlpha) c = {c.a, c.a, c.a, c.a};   // ALPHAREPLICATE
    return c;
}

float Operate(std::uint32_t op, float a1, float a2, float diffuseAlpha, float textureAlpha,
              float factorAlpha, float currentAlpha) {
    switch (op) {
        case 2:
            return a1;  // SELECTARG1
        case 3:
            return a2;  // SELECTARG2
        case 4:
            return a1 * a2;  // MODULATE
        case 5:
            return a1 * a2 * 2;  // MODULATE2X
        case 6:
            return a1 * a2 * 4;  // MODULATE4X
        case 7:
            return a1 + a2;  // ADD
        case 8:
            return a1 + a2 - 0.5f;  // ADDSIGNED
        case 9:
            return (a1 + a2 - 0.5f) * 2;  // ADDSIGNED2X
        case 10:
            return a1 - a2;  // SUBTRACT
        case 11:
            return a1 + a2 - a1 * a2;  // ADDSMOOTH
        case 12:
            return a1 * diffuseAlpha + a2 * (1 - diffuseAlpha);
        case 13:
            return a1 * textureAlpha + a2 * (1 - textureAlpha);
        case 14:
            return a1 * factorAlpha + a2 * (1 - factorAlpha);
        case 15:
            return a1 + a2 * (1 - textureAlpha);  // BLENDTEXTUREALPHAPM
        case 16:
            return a1 * currentAlpha + a2 * (1 - currentAlpha);
        default:
            return a1;
    }
}

float Factor(std::uint32_t factor, int channel, const Colour& s, const Colour& d,
             const Colour& constant) {
    const float sv[4] = {s.r, s.g, s.b, s.a};
    const float dv[4] = {d.r, d.g, d.b, d.a};
    const float cv[4] = {constant.r, constant.g, constant.b, constant.a};
    switch (factor) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return sv[channel];
        case 4:
            return 1 - sv[channel];
        case 5:
            return s.a;
        case 6:
            return 1 - s.a;
        case 7:
            return d.a;
        case 8:
            return 1 - d.a;
        case 9:
            return dv[channel];
        case 10:
            return 1 - dv[channel];
        case 11:
            return channel == 3 ? 1 : std::min(s.a, 1 - d.a);  // SRCALPHASAT
        case 14:
            return cv[channel];  // BLENDFACTOR
        case 15:
            return 1 - cv[channel];
        default:
            return 1;
    }
}

float BlendChannel(std::uint32_t op, float s, float d, float fs, float fd) {
    switch (op) {
        case 2:
            return s * fs - d * fd;  // SUBTRACT
        case 3:
            return d * fd - s * fs;  // REVSUBTRACT
        case 4:
            return std::min(s, d);  // MIN
        case 5:
            return std::max(s, d);  // MAX
        default:
            return s * fs + d * fd;
    }
}

}  // namespace

Colour UnpackArgb(std::uint32_t argb, bool hasAlpha) {
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
            static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f,
            hasAlpha ? static_cast<float>(argb >> 24) / 255.0f : 1.0f};
}

std::uint32_t PackArgb(const Colour& c) {
    auto byte = [](float x) {
        return static_cast<std::uint32_t>(std::lround(Saturate(x) * 255.0f));
    };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

std::int64_t TexelFixed(float coordinate, int size) {
    constexpr double kLimit = static_cast<double>(1 << 22);
    double s = static_cast<double>(coordinate) * size;
    if (!(s > -kLimit)) s = -kLimit;  // NaN lands here too
    if (s > kLimit) s = kLimit;
    return std::llround(s * (1 << kTexelFractionBits));
}

Colour SampleLevel(const TextureView& texture, int level, const SamplerState& sampler,
                   std::uint32_t filter, float u, float v) {
    const MipLevel& m = texture.levels[level];
    std::int64_t fu = TexelFixed(u, m.width), fv = TexelFixed(v, m.height);
    if (filter < 2) {
        return Texel(texture, m, sampler, static_cast<int>(fu >> kTexelFractionBits),
                     static_cast<int>(fv >> kTexelFractionBits));
    }
    // Linear: the four texels around the sample, their centres half a texel in.
    constexpr int kHalf = 1 << (kTexelFractionBits - 1);
    std::int64_t lu = fu - kHalf, lv = fv - kHalf;
    int x0 = static_cast<int>(lu >> kTexelFractionBits);
    int y0 = static_cast<int>(lv >> kTexelFractionBits);
    float tu = static_cast<float>(lu & ((1 << kTexelFractionBits) - 1)) / (1 << kTexelFractionBits);
    float tv = static_cast<float>(lv & ((1 << kTexelFractionBits) - 1)) / (1 << kTexelFractionBits);
    Colour top =
        Lerp(Texel(texture, m, sampler, x0, y0), Texel(texture, m, sampler, x0 + 1, y0), tu);
    Colour bottom = Lerp(Texel(texture, m, sampler, x0, y0 + 1),
                         Texel(texture, m, sampler, x0 + 1, y0 + 1), tu);
    return Lerp(top, bottom, tv);
}

Colour SampleTexture(const TextureView& texture, const SamplerState& sampler, float u, float v,
                     float lod) {
    if (texture.levelCount == 0) return {0, 0, 0, 1};
    lod += sampler.lodBias;
    int last = texture.levelCount - 1;
    bool mips = sampler.mipFilter != 0 && last > 0;
    // MAXMIPLEVEL makes a lower level the texture's top, magnified or not.
    int base = mips ? static_cast<int>(std::min<std::uint32_t>(sampler.maxMipLevel, last)) : 0;
    if (!(lod > 0)) return SampleLevel(texture, base, sampler, sampler.magFilter, u, v);
    std::uint32_t filter = sampler.minFilter;
    if (!mips) return SampleLevel(texture, 0, sampler, filter, u, v);
    float l = std::min(std::max(lod, static_cast<float>(base)), static_cast<float>(last));
    if (sampler.mipFilter == 1)
        return SampleLevel(texture, static_cast<int>(std::floor(l + 0.5f)), sampler, filter, u, v);
    int l0 = static_cast<int>(std::floor(l));
    int l1 = std::min(l0 + 1, last);
    float t = l - static_cast<float>(l0);
    Colour a = SampleLevel(texture, l0, sampler, filter, u, v);
    if (t == 0 || l1 == l0) return a;
    return Lerp(a, SampleLevel(texture, l1, sampler, filter, u, v), t);
}

bool StageSamples(const StageState& s) {
    if (!s.texture) return false;
    auto reads = [](std::uint32_t arg) { return (arg & 0xF) == 2; };
    bool alphaRuns = s.alphaOp != 1;
    return reads(s.colourArg1) || reads(s.colourArg2) ||
           (alphaRuns && (reads(s.alphaArg1) || reads(s.alphaArg2))) || s.colourOp == 13 ||
           s.colourOp == 15 || s.alphaOp == 13 || s.alphaOp == 15;
}

Colour CombineStages(const DrawState& state, const Colour& diffuse, const Colour& specular,
                     const Colour* textures) {
    Colour current = diffuse;
    float factorAlpha = static_cast<float>(state.textureFactor >> 24) / 255.0f;
    for (int i = 0; i < state.stageCount; ++i) {
        const StageState& s = state.stages[i];
        const Colour& tex = textures[i];
        Colour c1 =
            Argument(s.colourArg1, current, diffuse, specular, tex, state.textureFactor, false);
        Colour c2 =
            Argument(s.colourArg2, current, diffuse, specular, tex, state.textureFactor, false);
        Colour next;
        next.r = Operate(s.colourOp, c1.r, c2.r, diffuse.a, tex.a, factorAlpha, current.a);
        next.g = Operate(s.colourOp, c1.g, c2.g, diffuse.a, tex.a, factorAlpha, current.a);
        next.b = Operate(s.colourOp, c1.b, c2.b, diffuse.a, tex.a, factorAlpha, current.a);
        if (s.alphaOp == 1) {
            next.a = current.a;  // alpha passes through a stage whose alpha is disabled
        } else {
            Colour a1 =
                Argument(s.alphaArg1, current, diffuse, specular, tex, state.textureFactor, true);
            Colour a2 =
                Argument(s.alphaArg2, current, diffuse, specular, tex, state.textureFactor, true);
            next.a = Operate(s.alphaOp, a1.a, a2.a, diffuse.a, tex.a, factorAlpha, current.a);
        }
        current = Saturate(next);
    }
    if (state.specularEnable) {
        current.r = Saturate(current.r + specular.r);
        current.g = Saturate(current.g + specular.g);
        current.b = Saturate(current.b + specular.b);
    }
    return current;
}

std::uint8_t StencilOperation(std::uint32_t op, std::uint8_t value, std::uint8_t reference) {
    switch (op) {
        case 2:
            return 0;  // ZERO
        case 3:
            return reference;  // REPLACE
        case 4:
            return value == 255 ? 255 : value + 1;  // INCRSAT
        case 5:
            return value == 0 ? 0 : value - 1;  // DECRSAT
        case 6:
            return static_cast<std::uint8_t>(~value);  // INVERT
        case 7:
            return static_cast<std::uint8_t>(value + 1);  // INCR
        case 8:
            return static_cast<std::uint8_t>(value - 1);  // DECR
        default:
            return value;  // KEEP
    }
}

std::uint32_t BlendPixel(const DrawState& state, std::uint32_t source, std::uint32_t dest,
                         bool destHasAlpha) {
    Colour s = UnpackArgb(source), d = UnpackArgb(dest, destHasAlpha);
    Colour k = UnpackArgb(state.blendFactor);
    std::uint32_t src = state.srcBlend, dst = state.destBlend;
    if (src == 12) {  // BOTHSRCALPHA
        src = 5;
        dst = 6;
    } else if (src == 13) {  // BOTHINVSRCALPHA
        src = 6;
        dst = 5;
    }
    std::uint32_t srcA = src, dstA = dst, opA = state.blendOp;
    if (state.separateAlphaBlend) {
        srcA = state.srcBlendAlpha;
        dstA = state.destBlendAlpha;
        opA = state.blendOpAlpha;
    }
    const float sv[4] = {s.r, s.g, s.b, s.a};
    const float dv[4] = {d.r, d.g, d.b, d.a};
    float out[4];
    for (int c = 0; c < 4; ++c) {
        bool alpha = c == 3;
        std::uint32_t fs = alpha ? srcA : src, fd = alpha ? dstA : dst;
        out[c] = BlendChannel(alpha ? opA : state.blendOp, sv[c], dv[c], Factor(fs, c, s, d, k),
                              Factor(fd, c, s, d, k));
    }
    return PackArgb({out[0], out[1], out[2], out[3]});
}

std::uint32_t MaskWrite(std::uint32_t mask, std::uint32_t value, std::uint32_t dest) {
    std::uint32_t keep = 0;
    if (!(mask & 1)) keep |= 0x00FF0000u;
    if (!(mask & 2)) keep |= 0x0000FF00u;
    if (!(mask & 4)) keep |= 0x000000FFu;
    if (!(mask & 8)) keep |= 0xFF000000u;
    return (value & ~keep) | (dest & keep);
}

}  // namespace d3d9sw
