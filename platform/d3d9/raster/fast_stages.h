// The texture-stage cascade of the fast path: one stage operation over a chunk of pixels in
// 8-bit arithmetic, each argument read from a chunk-long array.
#pragma once

#include <cstdint>

#include "platform/d3d9/raster/states.h"

namespace d3d9sw::fast {

// One argument of an operation: where its pixels are (null reads as zero) and its modifiers.
struct StageArgument {
    const std::uint32_t* pixels = nullptr;
    bool complement = false;
    bool alphaReplicate = false;
};

// What the blending operations read besides their arguments.
struct StageInputs {
    const std::uint32_t* diffuse;
    const std::uint32_t* texture;
    const std::uint32_t* current;
    std::uint32_t factor;
};

// out[i] = op(arg1[i], arg2[i]) for i < n, all four channels; undefined operations select
// argument 1.
void RunStageOp(TextureOp op, const StageArgument& arg1, const StageArgument& arg2,
                const StageInputs& in, int n, std::uint32_t* out);

}  // namespace d3d9sw::fast
