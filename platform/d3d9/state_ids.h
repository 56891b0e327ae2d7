// Render, stage and sampler states of Direct3D 9 that the device keeps and draws with beyond the
// ones the renderer sets by name in platform/d3d9.h.
#pragma once

#include "platform/d3d9.h"

namespace d3d9sw {

constexpr DWORD kRsTwoSidedStencil = 185;
constexpr DWORD kRsCcwStencilFail = 186;
constexpr DWORD kRsCcwStencilZFail = 187;
constexpr DWORD kRsCcwStencilPass = 188;
constexpr DWORD kRsCcwStencilFunc = 189;
constexpr DWORD kRsBlendOp = 171;
constexpr DWORD kRsBlendFactor = 193;
constexpr DWORD kRsSeparateAlphaBlend = 206;
constexpr DWORD kRsSrcBlendAlpha = 207;
constexpr DWORD kRsDestBlendAlpha = 208;
constexpr DWORD kRsBlendOpAlpha = 209;
constexpr DWORD kTssColourArg0 = 26, kTssAlphaArg0 = 27, kTssResultArg = 28;
constexpr DWORD kSampMaxAnisotropy = 10;

}  // namespace d3d9sw
