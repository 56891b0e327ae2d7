// Per-pixel stages as Direct3D 9 defines them, written plainly in floating point: texture
// sampling, the texture-stage cascade, alpha, depth and stencil tests, and blending. The
// reference path is made of these; the fast path is tested against it.
#pragma once

#include <cstdint>

#include "platform/d3d9/raster/depth_stencil.h"
#include "platform/d3d9/raster/raster.h"

namespace d3d9sw {

struct Colour {
    float r, g, b, a;
};

Colour UnpackArgb(std::uint32_t argb, bool hasAlpha = true);
// Rounds to 8 bits per channel.
std::uint32_t PackArgb(const Colour& c);

// One level, one filter (point, or linear as FiltersLinearly says).
Colour SampleLevel(const TextureView& texture, int level, const SamplerState& sampler,
                   Filter filter, float u, float v);
// The whole sampler: `lod` is log2 of texels per pixel before the bias.
Colour SampleTexture(const TextureView& texture, const SamplerState& sampler, float u, float v,
                     float lod);

// The stage cascade, then specular; `textures` holds each running stage's sample.
Colour CombineStages(const DrawState& state, const Colour& diffuse, const Colour& specular,
                     const Colour* textures);

bool StageSamples(const StageState& stage);

// Blends a source pixel (already rounded to 8 bits) over the destination pixel.
std::uint32_t BlendPixel(const DrawState& state, std::uint32_t source, std::uint32_t dest,
                         bool destHasAlpha);

// Applies COLORWRITEENABLE.
std::uint32_t MaskWrite(std::uint32_t mask, std::uint32_t value, std::uint32_t dest);

}  // namespace d3d9sw
