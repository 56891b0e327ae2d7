// Per-pixel stages in plain floating point.
#include "platform/d3d9/raster/pixel.h"

#include <algorithm>
#include <cmath>

#include "platform/d3d9/raster/blend_rules.h"
#include "platform/d3d9/raster/mip_choice.h"
#include "platform/d3d9/raster/texel_address.h"

namespace d3d9sw {

namespace {

float Saturate(float x) {
    // The argument order matters for NaN: std::max(0.0f, x) returns its first argument when the
    // comparison fails, so NaN becomes 0 and never reaches the rounding in PackArgb.
    return std::min(1.0f, std::max(0.0f, x));
}

Colour Saturate(const Colour& c) {
    return {Saturate(c.r), Saturate(c.g), Saturate(c.b), Saturate(c.a)};
}

Colour Texel(const TextureView& texture, const MipLevel& level, const SamplerState& sampler, int x,
             int y) {
    // Both axes share one flag, so leaving the texture on either of them gives the border colour,
    // and the return comes before tx and ty index the texels. The border keeps its own alpha even
    // when the texture has none.
    bool border = false;
    int tx = AddressIndex(sampler.addressU, x, level.width, &border);
    int ty = AddressIndex(sampler.addressV, y, level.height, &border);
    if (border) return UnpackArgb(sampler.borderColour);
    // The pitch counts texels, not bytes, since it indexes the 32-bit array directly.
    return UnpackArgb(
        level.texels[static_cast<std::size_t>(ty) * static_cast<std::size_t>(level.pitch) +
                     static_cast<std::size_t>(tx)],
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
    switch (arg & arg::kSourceMask) {
        case arg::kDiffuse:
            c = diffuse;
            break;
        case arg::kCurrent:
            c = current;
            break;
        case arg::kTexture:
            c = texture;
            break;
        case arg::kFactor:
            c = UnpackArgb(factor);
            break;
        case arg::kSpecular:
            c = specular;
            break;
        default:
            c = {0, 0, 0, 0};
            break;  // TEMP and CONSTANT are not kept
    }
    // The complement covers alpha too and comes before replication, so an alpha of 0.25 with both
    // modifiers gives 0.75 in each channel.
    if (arg & arg::kComplement) c = {1 - c.r, 1 - c.g, 1 - c.b, 1 - c.a};
    // For the alpha operation the caller reads only c.a, which replication would leave unchanged.
    if ((arg & arg::kAlphaReplicate) && !forAlpha) c = {c.a, c.a, c.a, c.a};
    return c;
}

// Results are not clamped here and may leave 0..1, as Subtract and Modulate4x can; CombineStages
// saturates once the whole stage is done.
float Operate(TextureOp op, float a1, float a2, float diffuseAlpha, float textureAlpha,
              float factorAlpha, float currentAlpha) {
    switch (op) {
        case TextureOp::SelectArg1:
            return a1;
        case TextureOp::SelectArg2:
            return a2;
        case TextureOp::Modulate:
            return a1 * a2;
        case TextureOp::Modulate2x:
            return a1 * a2 * 2;
        case TextureOp::Modulate4x:
            return a1 * a2 * 4;
        case TextureOp::Add:
            return a1 + a2;
        case TextureOp::AddSigned:
            return a1 + a2 - 0.5f;
        case TextureOp::AddSigned2x:
            return (a1 + a2 - 0.5f) * 2;
        case TextureOp::Subtract:
            return a1 - a2;
        case TextureOp::AddSmooth:
            return a1 + a2 - a1 * a2;
        case TextureOp::BlendDiffuseAlpha:
            return a1 * diffuseAlpha + a2 * (1 - diffuseAlpha);
        case TextureOp::BlendTextureAlpha:
            return a1 * textureAlpha + a2 * (1 - textureAlpha);
        case TextureOp::BlendFactorAlpha:
            return a1 * factorAlpha + a2 * (1 - factorAlpha);
        case TextureOp::BlendTextureAlphaPm:
            return a1 + a2 * (1 - textureAlpha);
        case TextureOp::BlendCurrentAlpha:
            return a1 * currentAlpha + a2 * (1 - currentAlpha);
        default:
            return a1;
    }
}

}  // namespace

Colour UnpackArgb(std::uint32_t argb, bool hasAlpha) {
    // Without alpha the top byte is ignored and the pixel counts as opaque, whatever that byte
    // holds.
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
            static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f,
            hasAlpha ? static_cast<float>(argb >> 24) / 255.0f : 1.0f};
}

std::uint32_t PackArgb(const Colour& c) {
    auto byte = [](float x) {
        // Saturating first keeps the rounded value within 0..255, so the shifted bytes cannot
        // overlap. Halves round up: 0.5 is 127.5 and becomes 128.
        return static_cast<std::uint32_t>(std::lround(Saturate(x) * 255.0f));
    };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

Colour SampleLevel(const TextureView& texture, int level, const SamplerState& sampler,
                   Filter filter, float u, float v) {
    const MipLevel& m = texture.levels[level];
    // The coordinate is scaled by this level's own size, so the same u and v address any mip
    // level. From here on texel positions are fixed-point integers.
    int fu = TexelFixed(u * (static_cast<float>(m.width) * kTexelScale));
    int fv = TexelFixed(v * (static_cast<float>(m.height) * kTexelScale));
    if (!FiltersLinearly(filter))
        return Texel(texture, m, sampler, fu >> kTexelFractionBits, fv >> kTexelFractionBits);
    // Linear: the four texels around the sample, their centres half a texel in.
    int lu = fu - kTexelHalf, lv = fv - kTexelHalf;
    // The shift rounds down for negative positions as well, and the mask below then yields the
    // matching positive fraction. At u = 0 the position is half a texel below zero, giving x0 = -1
    // and tu = 0.5; at 3.5 texels it gives x0 = 3 and tu = 0, texel 3 alone. Neighbours outside
    // the level are left to Texel's addressing.
    int x0 = lu >> kTexelFractionBits, y0 = lv >> kTexelFractionBits;
    constexpr int kFraction = (1 << kTexelFractionBits) - 1;
    float tu = static_cast<float>(lu & kFraction) / kTexelScale;
    float tv = static_cast<float>(lv & kFraction) / kTexelScale;
    Colour top =
        Lerp(Texel(texture, m, sampler, x0, y0), Texel(texture, m, sampler, x0 + 1, y0), tu);
    Colour bottom = Lerp(Texel(texture, m, sampler, x0, y0 + 1),
                         Texel(texture, m, sampler, x0 + 1, y0 + 1), tu);
    return Lerp(top, bottom, tv);
}

Colour SampleTexture(const TextureView& texture, const SamplerState& sampler, float u, float v,
                     float lod) {
    // A texture without levels reads as opaque black; ChooseMip would otherwise work with a last
    // level of -1.
    if (texture.levelCount == 0) return {0, 0, 0, 1};
    MipChoice c = ChooseMip(texture, sampler, lod);
    Colour a = SampleLevel(texture, c.level0, sampler, c.filter, u, v);
    // A zero fraction means one level is enough, and the second sample is skipped. With linear mip
    // filtering, enough levels and no bias, a lod of 1.25 reads levels 1 and 2 and takes a quarter
    // of level 2.
    if (c.fraction == 0) return a;
    return Lerp(a, SampleLevel(texture, c.level1, sampler, c.filter, u, v), c.fraction);
}

bool StageSamples(const StageState& s) {
    if (!s.texture) return false;
    auto reads = [](std::uint32_t a) { return (a & arg::kSourceMask) == arg::kTexture; };
    auto readsAlpha = [](TextureOp op) {
        return op == TextureOp::BlendTextureAlpha || op == TextureOp::BlendTextureAlphaPm;
    };
    // CombineStages does not evaluate the alpha arguments of a disabled alpha operation, so they
    // do not count. Colour arguments count even if the operation ignores them, which can only
    // cause an unneeded sample, never a missing one.
    bool alphaRuns = s.alphaOp != TextureOp::Disable;
    return reads(s.colourArg1) || reads(s.colourArg2) ||
           (alphaRuns && (reads(s.alphaArg1) || reads(s.alphaArg2))) || readsAlpha(s.colourOp) ||
           readsAlpha(s.alphaOp);
}

Colour CombineStages(const DrawState& state, const Colour& diffuse, const Colour& specular,
                     const Colour* textures) {
    // The first stage sees the diffuse colour as current, and with no stages the diffuse colour is
    // the result.
    Colour current = diffuse;
    float factorAlpha = static_cast<float>(state.textureFactor >> 24) / 255.0f;
    for (int i = 0; i < state.stageCount; ++i) {
        const StageState& s = state.stages[i];
        // The entry is bound even for a stage that does not sample, so textures must have
        // stageCount elements.
        const Colour& tex = textures[i];
        Colour c1 =
            Argument(s.colourArg1, current, diffuse, specular, tex, state.textureFactor, false);
        Colour c2 =
            Argument(s.colourArg2, current, diffuse, specular, tex, state.textureFactor, false);
        // The result is built apart from current because the alpha arguments and the current-alpha
        // blend must still see the previous stage's colour.
        Colour next;
        next.r = Operate(s.colourOp, c1.r, c2.r, diffuse.a, tex.a, factorAlpha, current.a);
        next.g = Operate(s.colourOp, c1.g, c2.g, diffuse.a, tex.a, factorAlpha, current.a);
        next.b = Operate(s.colourOp, c1.b, c2.b, diffuse.a, tex.a, factorAlpha, current.a);
        if (s.alphaOp == TextureOp::Disable) {
            next.a = current.a;  // alpha passes through a stage whose alpha is disabled
        } else {
            Colour a1 =
                Argument(s.alphaArg1, current, diffuse, specular, tex, state.textureFactor, true);
            Colour a2 =
                Argument(s.alphaArg2, current, diffuse, specular, tex, state.textureFactor, true);
            next.a = Operate(s.alphaOp, a1.a, a2.a, diffuse.a, tex.a, factorAlpha, current.a);
        }
        // Clamping after each stage affects the next one: 0.8 * 0.8 doubled is 1.28, stored as 1,
        // so a following modulation by 0.5 gives 0.5 and not 0.64.
        current = Saturate(next);
    }
    if (state.specularEnable) {
        // Specular is added to colour only; alpha stays as the stages left it.
        current.r = Saturate(current.r + specular.r);
        current.g = Saturate(current.g + specular.g);
        current.b = Saturate(current.b + specular.b);
    }
    return current;
}

std::uint32_t BlendPixel(const DrawState& state, std::uint32_t source, std::uint32_t dest,
                         bool destHasAlpha) {
    // A target without alpha reads as 1, so its inverse destination alpha factor is 0.
    Colour s = UnpackArgb(source), d = UnpackArgb(dest, destHasAlpha);
    Colour k = UnpackArgb(state.blendFactor);
    const float sv[4] = {s.r, s.g, s.b, s.a};
    const float dv[4] = {d.r, d.g, d.b, d.a};
    const float kv[4] = {k.r, k.g, k.b, k.a};
    const ChannelBlend colour = ChannelBlendOf(state, false), alpha = ChannelBlendOf(state, true);
    float out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = BlendChannelProduct(c == 3 ? alpha : colour, c, sv, dv, kv, 1.0f);
    // With a full value of 1 the products need no scaling back, and PackArgb saturates and rounds
    // them. Source 0x80FF0000 by source alpha over 0xFF000000 gives 0xBF800000.
    return PackArgb({out[0], out[1], out[2], out[3]});
}

std::uint32_t MaskWrite(std::uint32_t mask, std::uint32_t value, std::uint32_t dest) {
    // The mask's bits run red, green, blue, alpha from the lowest, unlike the pixel's byte order,
    // so each is mapped by hand. A mask of 7 keeps 0xFF000000, the target's alpha, and writes the
    // colour.
    std::uint32_t keep = 0;
    if (!(mask & 1)) keep |= 0x00FF0000u;
    if (!(mask & 2)) keep |= 0x0000FF00u;
    if (!(mask & 4)) keep |= 0x000000FFu;
    if (!(mask & 8)) keep |= 0xFF000000u;
    return (value & ~keep) | (dest & keep);
}

}  // namespace d3d9sw
