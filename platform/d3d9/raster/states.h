// The rasterizer's names for pipeline values. Each keeps Direct3D 9's number, so the device
// front passes stored states through unchanged (it asserts the equality); values outside an
// enumeration arrive as they are and take the documented fallback of the stage that reads them.
#pragma once

#include <cstdint>

namespace d3d9sw {

enum class Blend : std::uint32_t {
    Zero = 1,
    One = 2,
    SrcColour = 3,
    InvSrcColour = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColour = 9,
    InvDestColour = 10,
    SrcAlphaSat = 11,
    BothSrcAlpha = 12,     // source SrcAlpha, destination InvSrcAlpha
    BothInvSrcAlpha = 13,  // source InvSrcAlpha, destination SrcAlpha
    BlendFactor = 14,
    InvBlendFactor = 15,
};

enum class BlendOp : std::uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };

enum class CompareFunc : std::uint32_t {
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8,
};

enum class StencilOp : std::uint32_t {
    Keep = 1,
    Zero = 2,
    Replace = 3,
    IncrSat = 4,
    DecrSat = 5,
    Invert = 6,
    Incr = 7,
    Decr = 8,
};

enum class TextureOp : std::uint32_t {
    Disable = 1,
    SelectArg1 = 2,
    SelectArg2 = 3,
    Modulate = 4,
    Modulate2x = 5,
    Modulate4x = 6,
    Add = 7,
    AddSigned = 8,
    AddSigned2x = 9,
    Subtract = 10,
    AddSmooth = 11,
    BlendDiffuseAlpha = 12,
    BlendTextureAlpha = 13,
    BlendFactorAlpha = 14,
    BlendTextureAlphaPm = 15,
    BlendCurrentAlpha = 16,
};

// A texture-stage argument: a source in the low four bits and two modifier bits.
namespace arg {
inline constexpr std::uint32_t kDiffuse = 0x0;
inline constexpr std::uint32_t kCurrent = 0x1;
inline constexpr std::uint32_t kTexture = 0x2;
inline constexpr std::uint32_t kFactor = 0x3;
inline constexpr std::uint32_t kSpecular = 0x4;
inline constexpr std::uint32_t kSourceMask = 0xF;
inline constexpr std::uint32_t kComplement = 0x10;
inline constexpr std::uint32_t kAlphaReplicate = 0x20;
}  // namespace arg

enum class Address : std::uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4 };

enum class Filter : std::uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };

enum class Cull : std::uint32_t { None = 1, Clockwise = 2, CounterClockwise = 3 };

}  // namespace d3d9sw
