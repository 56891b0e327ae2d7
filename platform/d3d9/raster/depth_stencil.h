// The comparison functions, the stencil operations and the depth-stencil test of one pixel,
// for both paths.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/d3d9/raster/raster.h"

namespace d3d9sw {

template <typename T>
inline bool Compare(CompareFunc func, T value, T reference) {
    switch (func) {
        case CompareFunc::Never:
            return false;
        case CompareFunc::Less:
            return value < reference;
        case CompareFunc::Equal:
            return value == reference;
        case CompareFunc::LessEqual:
            return value <= reference;
        case CompareFunc::Greater:
            return value > reference;
        case CompareFunc::NotEqual:
            return value != reference;
        case CompareFunc::GreaterEqual:
            return value >= reference;
        default:
            return true;  // Always and undefined functions
    }
}

inline std::uint8_t StencilOperation(StencilOp op, std::uint8_t value, std::uint8_t reference) {
    switch (op) {
        case StencilOp::Zero:
            return 0;
        case StencilOp::Replace:
            return reference;
        case StencilOp::IncrSat:
            return value == 255 ? 255 : value + 1;
        case StencilOp::DecrSat:
            return value == 0 ? 0 : value - 1;
        case StencilOp::Invert:
            return static_cast<std::uint8_t>(~value);
        case StencilOp::Incr:
            return static_cast<std::uint8_t>(value + 1);
        case StencilOp::Decr:
            return static_cast<std::uint8_t>(value - 1);
        default:
            return value;  // Keep
    }
}

// Depth as the buffer's format stores it: clamped to [0, 1] and rounded to its levels.
inline float StoredDepth(const DepthBuffer& db, double z) {
    float d = static_cast<float>(std::min(1.0, std::max(0.0, z)));
    if (db.depthScale > 0)
        d = static_cast<float>(std::nearbyint(d * db.depthScale) / db.depthScale);
    return d;
}

// The stencil and depth tests of the pixel at `at`, with their writes; true when it passes.
// `clockwise` picks the counter-clockwise stencil states under two-sided stencil.
inline bool DepthStencilTest(const DrawState& st, bool clockwise, const DepthBuffer& db,
                             std::size_t at, float z) {
    if (st.stencilEnable) {
        const bool ccw = st.twoSidedStencil && !clockwise;
        const std::uint8_t stored = db.stencil[at];
        auto write = [&](StencilOp op) {
            std::uint8_t next = StencilOperation(op, stored, st.stencilRef);
            db.stencil[at] = static_cast<std::uint8_t>((stored & ~st.stencilWriteMask) |
                                                       (next & st.stencilWriteMask));
        };
        if (!Compare<std::uint8_t>(ccw ? st.ccwStencilFunc : st.stencilFunc,
                                   st.stencilRef & st.stencilMask, stored & st.stencilMask)) {
            write(ccw ? st.ccwStencilFail : st.stencilFail);
            return false;
        }
        if (st.depthEnable && !Compare(st.depthFunc, z, db.depth[at])) {
            write(ccw ? st.ccwStencilDepthFail : st.stencilDepthFail);
            return false;
        }
        write(ccw ? st.ccwStencilPass : st.stencilPass);
    } else if (st.depthEnable && !Compare(st.depthFunc, z, db.depth[at])) {
        return false;
    }
    if (st.depthWrite) db.depth[at] = z;
    return true;
}

}  // namespace d3d9sw
