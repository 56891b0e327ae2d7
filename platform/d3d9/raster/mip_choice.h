// Level of detail and the choice of mip levels, for both paths.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/d3d9/raster/raster.h"

namespace d3d9sw {

// log2 of texels per pixel along the steeper screen axis, from the derivatives of the texel
// coordinates (u and v times the top level's size); -1000 for a constant coordinate.
inline float LevelOfDetail(double dudx, double dvdx, double dudy, double dvdy) {
    double rho =
        std::max(std::sqrt(dudx * dudx + dvdx * dvdx), std::sqrt(dudy * dudy + dvdy * dvdy));
    return rho > 0 ? static_cast<float>(std::log2(rho)) : -1000.0f;
}

// The levels a sample reads and how: level0 alone, or level0 and level1 blended by `fraction`.
struct MipChoice {
    int level0 = 0, level1 = 0;
    Filter filter = Filter::Point;
    float fraction = 0;  // of level1; 0 when one level is read
};

// `lod` before the sampler's bias. MAXMIPLEVEL makes a lower level the texture's top,
// magnified or not; without mip filtering minification reads level 0.
inline MipChoice ChooseMip(const TextureView& texture, const SamplerState& sampler, float lod) {
    lod += sampler.lodBias;
    const int last = texture.levelCount - 1;
    const bool mips = sampler.mipFilter != Filter::None && last > 0;
    const int base = mips ? static_cast<int>(std::min<std::uint32_t>(
                                sampler.maxMipLevel, static_cast<std::uint32_t>(last)))
                          : 0;
    if (!(lod > 0)) return {base, base, sampler.magFilter, 0};
    if (!mips) return {0, 0, sampler.minFilter, 0};
    float l = std::min(std::max(lod, static_cast<float>(base)), static_cast<float>(last));
    if (sampler.mipFilter == Filter::Point) {
        int level = static_cast<int>(std::floor(l + 0.5f));
        return {level, level, sampler.minFilter, 0};
    }
    int l0 = static_cast<int>(std::floor(l));
    int l1 = std::min(l0 + 1, last);
    return {l0, l1, sampler.minFilter, l1 == l0 ? 0.0f : l - static_cast<float>(l0)};
}

// None filters as Point; Anisotropic, and values beyond it, as Linear.
inline bool FiltersLinearly(Filter f) {
    return static_cast<std::uint32_t>(f) >= static_cast<std::uint32_t>(Filter::Linear);
}

}  // namespace d3d9sw
