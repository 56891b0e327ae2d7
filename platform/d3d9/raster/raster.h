// The CPU rasterizer behind our Direct3D 9 device. It draws pre-transformed triangles into
// plain memory under a flattened pipeline state and knows nothing of COM objects. Its state
// values (states.h) keep Direct3D's numbers so the device can copy states straight in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/d3d9/raster/states.h"

namespace d3d9sw {

// 32-bit A8R8G8B8 / X8R8G8B8 pixels; pitch in pixels.
struct ColourBuffer {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    bool hasAlpha = true;
};

// Depth in [0, 1] as floats, quantised to the format's precision on the way in; stencil is
// null for formats without it. Both are `pitch` entries per row.
struct DepthBuffer {
    float* depth = nullptr;
    std::uint8_t* stencil = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    // Levels of the fixed-point format minus one (65535 for 16 bits); 0 keeps the float.
    double depthScale = 0;
};

struct MipLevel {
    const std::uint32_t* texels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // in texels
};

inline constexpr int kMaxMipLevels = 15;
struct TextureView {
    MipLevel levels[kMaxMipLevels];
    int levelCount = 0;
    bool hasAlpha = true;  // X8R8G8B8 texels read with alpha 1
};

struct SamplerState {
    Address addressU = Address::Wrap;
    Address addressV = Address::Wrap;
    Filter magFilter = Filter::Point;
    Filter minFilter = Filter::Point;
    Filter mipFilter = Filter::None;
    float lodBias = 0;
    std::uint32_t maxMipLevel = 0;
    std::uint32_t borderColour = 0;
};

struct StageState {
    TextureOp colourOp = TextureOp::Disable;
    std::uint32_t colourArg1 = arg::kTexture;  // arg:: sources and modifiers
    std::uint32_t colourArg2 = arg::kCurrent;
    TextureOp alphaOp = TextureOp::Disable;
    std::uint32_t alphaArg1 = arg::kTexture;
    std::uint32_t alphaArg2 = arg::kCurrent;
    int texCoordSet = 0;
    const TextureView* texture = nullptr;
    SamplerState sampler;
};

inline constexpr int kStageCount = 8;
inline constexpr int kTexCoordSets = 8;

struct DrawState {
    // Stages 0 .. stageCount - 1 run; the device has cut the cascade at the first disabled
    // stage (or at one whose colour operation reads a missing texture).
    StageState stages[kStageCount];
    int stageCount = 0;
    std::uint32_t textureFactor = 0xFFFFFFFFu;
    bool specularEnable = false;

    bool flatShading = false;
    Cull cullMode = Cull::CounterClockwise;
    std::uint32_t wrapCoords[kTexCoordSets] = {};  // D3DRS_WRAPn: bit 0 u, bit 1 v

    bool depthEnable = false;
    bool depthWrite = false;
    CompareFunc depthFunc = CompareFunc::LessEqual;
    float depthBias = 0;
    float slopeScaleDepthBias = 0;

    bool stencilEnable = false;
    bool twoSidedStencil = false;
    CompareFunc stencilFunc = CompareFunc::Always;
    StencilOp stencilFail = StencilOp::Keep, stencilDepthFail = StencilOp::Keep,
              stencilPass = StencilOp::Keep;
    CompareFunc ccwStencilFunc = CompareFunc::Always;
    StencilOp ccwStencilFail = StencilOp::Keep, ccwStencilDepthFail = StencilOp::Keep,
              ccwStencilPass = StencilOp::Keep;
    std::uint8_t stencilRef = 0;
    std::uint8_t stencilMask = 0xFF;
    std::uint8_t stencilWriteMask = 0xFF;

    bool alphaTest = false;
    CompareFunc alphaFunc = CompareFunc::Always;
    std::uint8_t alphaRef = 0;

    bool blendEnable = false;
    Blend srcBlend = Blend::One, destBlend = Blend::Zero;
    BlendOp blendOp = BlendOp::Add;
    bool separateAlphaBlend = false;
    Blend srcBlendAlpha = Blend::One, destBlendAlpha = Blend::Zero;
    BlendOp blendOpAlpha = BlendOp::Add;
    std::uint32_t blendFactor = 0xFFFFFFFFu;
    std::uint32_t colourWriteMask = 0xF;  // bit 0 red, 1 green, 2 blue, 3 alpha

    // Pixels outside [left, right) x [top, bottom) are never touched (viewport and target).
    int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
};

// A decoded vertex. Colours are 0..1 as red, green, blue, alpha.
struct Vertex {
    float x, y, z, rhw;
    float diffuse[4];
    float specular[4];
    float tex[kTexCoordSets][2];
};

// Three vertex indices and the vertex whose colours flat shading takes.
struct Triangle {
    std::uint32_t v[3];
    std::uint32_t flat;
};

enum class RasterPath {
    Reference,  // one pixel at a time, straight from the definitions
    Fast,       // spans, SIMD and row bands on worker threads
};

// True when drawing the triangles sets every pixel of `target` without reading it (no
// blending, masks or tests, and no pixel left uncovered), so a clear before it is moot.
bool OverwritesTarget(const DrawState& state, const ColourBuffer& target, const DepthBuffer* depth,
                      const Vertex* vertices, const Triangle* triangles, std::size_t count);

// Values a whole colour, depth or stencil buffer is to be cleared to.
struct TargetClear {
    bool colour = false;
    std::uint32_t colourValue = 0;
    bool depth = false;
    float depthValue = 1.0f;
    bool stencil = false;
    std::uint8_t stencilValue = 0;
    // Only this part of the colour needs writing: the rest already holds the value.
    int colourLeft = 0, colourTop = 0;
    int colourRight = std::numeric_limits<int>::max(), colourBottom = colourRight;
    bool Any() const { return colour || depth || stencil; }
};

// Writes `clear` over the buffers it names (either may be null when it names none of theirs).
void WriteOutClear(const TargetClear& clear, const ColourBuffer* colour, const DepthBuffer* depth);

// Draws `count` triangles. `depth` may be null (no depth or stencil buffer bound). `clear`, if
// any, is written over the whole target and depth buffer first.
void DrawTriangles(const DrawState& state, const ColourBuffer& target, const DepthBuffer* depth,
                   const Vertex* vertices, const Triangle* triangles, std::size_t count,
                   RasterPath path, const TargetClear& clear = {});

// Fills a rectangle, already clipped by the caller, of each buffer.
void FillColour(const ColourBuffer& target, int left, int top, int right, int bottom,
                std::uint32_t colour);
void FillDepthStencil(const DepthBuffer& target, int left, int top, int right, int bottom,
                      bool depth, float z, bool stencil, std::uint8_t value);

// The path DrawTriangles uses when the device draws; tests and benchmarks switch it.
RasterPath DefaultRasterPath();
void SetDefaultRasterPath(RasterPath path);

// Instruction sets of the fast path. It uses the best one the processor has; tests lower it
// to hold each against the reference.
enum class SimdLevel { Sse2, Avx2 };
SimdLevel BestSimdLevel();
SimdLevel FastSimdLevel();
void SetFastSimdLevel(SimdLevel level);  // at most BestSimdLevel()

}  // namespace d3d9sw
