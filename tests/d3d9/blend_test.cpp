// Blending as a table, in the manner of llvmpipe's lp_test_blend: every source factor with
// every destination factor under every operation, on both raster paths, against a model in
// double precision written from Direct3D 9's definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/d3d9/raster/raster.h"

namespace {

using namespace d3d9sw;

using Rgba = std::array<double, 4>;  // red, green, blue, alpha, each 0..1

// Unpacks ARGB into red, green, blue, alpha order, so that index 3 is alpha throughout the model.
// 0x80FF8000 gives red 1, green 0.502, blue 0 and alpha 0.502.
Rgba Channels(std::uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
            (argb >> 24) / 255.0};
}

// A factor of channel c (3 is alpha) from the source s, the destination d and the blend factor k.
using Factor = double (*)(const Rgba& s, const Rgba& d, const Rgba& k, std::size_t c);

// One blend factor and the model's formula for it. `of` serves on either side of the blend,
// because its arguments are always the source and destination pixels, whichever side is being
// scaled. Rows that leave out `impliedDest` get a null pointer.
struct FactorRow {
    Blend blend;
    const char* name;
    Factor of;
    bool asDest;         // BothSrcAlpha and BothInvSrcAlpha are source factors only
    Factor impliedDest;  // what they set the destination factor to
};

// Thirteen of these fifteen rows can be destination factors. The test's final count has that 13
// written out, so a row added here with `asDest` true must change it too.
const FactorRow kFactors[] = {
    {Blend::Zero, "Zero", [](const Rgba&, const Rgba&, const Rgba&, std::size_t) { return 0.0; },
     true},
    {Blend::One, "One", [](const Rgba&, const Rgba&, const Rgba&, std::size_t) { return 1.0; },
     true},
    {Blend::SrcColour, "SrcColour",
     [](const Rgba& s, const Rgba&, const Rgba&, std::size_t c) { return s[c]; }, true},
    {Blend::InvSrcColour, "InvSrcColour",
     [](const Rgba& s, const Rgba&, const Rgba&, std::size_t c) { return 1 - s[c]; }, true},
    {Blend::SrcAlpha, "SrcAlpha",
     [](const Rgba& s, const Rgba&, const Rgba&, std::size_t) { return s[3]; }, true},
    {Blend::InvSrcAlpha, "InvSrcAlpha",
     [](const Rgba& s, const Rgba&, const Rgba&, std::size_t) { return 1 - s[3]; }, true},
    {Blend::DestAlpha, "DestAlpha",
     [](const Rgba&, const Rgba& d, const Rgba&, std::size_t) { return d[3]; }, true},
    {Blend::InvDestAlpha, "InvDestAlpha",
     [](const Rgba&, const Rgba& d, const Rgba&, std::size_t) { return 1 - d[3]; }, true},
    {Blend::DestColour, "DestColour",
     [](const Rgba&, const Rgba& d, const Rgba&, std::size_t c) { return d[c]; }, true},
    {Blend::InvDestColour, "InvDestColour",
     [](const Rgba&, const Rgba& d, const Rgba&, std::size_t c) { return 1 - d[c]; }, true},
    {Blend::SrcAlphaSat, "SrcAlphaSat",
     [](const Rgba& s, const Rgba& d, const Rgba&, std::size_t c) {
         // Colour channels take the smaller of source alpha and the room left in destination
         // alpha: with alphas 0.8 and 0.5 the factor is 0.5. Alpha itself is always scaled by 1.
         return c == 3 ? 1.0 : std::min(s[3], 1 - d[3]);
     },
     true},
    {Blend::BlendFactor, "BlendFactor",
     [](const Rgba&, const Rgba&, const Rgba& k, std::size_t c) { return k[c]; }, true},
    {Blend::InvBlendFactor, "InvBlendFactor",
     [](const Rgba&, const Rgba&, const Rgba& k, std::size_t c) { return 1 - k[c]; }, true},
    {Blend::BothSrcAlpha, "BothSrcAlpha",
     [](const Rgba& s, const Rgba&, const Rgba&, std::size_t) { return s[3]; }, false,
     [](const Rgba& s, const Rgba&, const Rgba&, std::size_t) { return 1 - s[3]; }},
    {Blend::BothInvSrcAlpha, "BothInvSrcAlpha",
     [](const Rgba& s, const Rgba&, const Rgba&, std::size_t) { return 1 - s[3]; }, false,
     [](const Rgba& s, const Rgba&, const Rgba&, std::size_t) { return s[3]; }},
};

// `of` receives the colours and factors separately, not yet multiplied, because Min and Max
// compare the bare colours.
struct OperationRow {
    BlendOp op;
    const char* name;
    double (*of)(double s, double fs, double d, double fd);
};

// Results are left unclamped: Add can reach 2 and the subtractions can reach -1. `Reference`
// brings them back into range.
const OperationRow kOperations[] = {
    {BlendOp::Add, "Add", [](double s, double fs, double d, double fd) { return s * fs + d * fd; }},
    {BlendOp::Subtract, "Subtract",
     [](double s, double fs, double d, double fd) { return s * fs - d * fd; }},
    {BlendOp::RevSubtract, "RevSubtract",
     [](double s, double fs, double d, double fd) { return d * fd - s * fs; }},
    {BlendOp::Min, "Min", [](double s, double, double d, double) { return std::min(s, d); }},
    {BlendOp::Max, "Max", [](double s, double, double d, double) { return std::max(s, d); }},
};

// The expected pixel, worked out channel by channel. For source 0x80FF8000 over 0x80808080 with
// SrcAlpha, InvSrcAlpha and Add, red is 1 x 0.502 + 0.502 x 0.498 = 0.752, which rounds to 192.
std::uint32_t Reference(const FactorRow& source, const FactorRow& dest, const OperationRow& op,
                        std::uint32_t src, std::uint32_t dst, std::uint32_t factor) {
    const Rgba s = Channels(src), d = Channels(dst), k = Channels(factor);
    // A Both... source factor overrides the destination row. The test still sets that row in the
    // draw state, so the rasteriser has to ignore it as well.
    const Factor destFactor = source.impliedDest ? source.impliedDest : dest.of;
    std::uint32_t out = 0;
    // Bit positions in the order of `Channels`: red, green, blue, alpha.
    constexpr int kShift[4] = {16, 8, 0, 24};
    for (std::size_t c = 0; c < 4; ++c) {
        const double v = op.of(s[c], source.of(s, d, k, c), d[c], destFactor(s, d, k, c));
        // Clamping comes before packing. A sum of 2 would otherwise become 510 and spill into the
        // neighbouring channel's bits.
        out |= static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)) << kShift[c];
    }
    return out;
}

// The largest difference of one channel.
int Distance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Bytes are compared one at a time as signed numbers, so a difference in one channel can't
        // borrow from the next and may go either way.
        const int x = static_cast<int>((a >> shift) & 0xFF),
                  y = static_cast<int>((b >> shift) & 0xFF);
        worst = std::max(worst, std::abs(x - y));
    }
    return worst;
}

// Each draw blends one flat source colour over a row of 32 different destinations, then checks
// every pixel against `Reference`. The generator's seed is fixed, so a failure comes back on the
// next run with the same colours.
TEST(Blending, EverySourceAndDestinationFactorUnderEveryOperationOnBothPaths) {
    // One row of destinations per draw: the corners of the colour cube and random colours.
    std::mt19937 rng(24);
    std::vector<std::uint32_t> destinations = {0x00000000u, 0xFFFFFFFFu, 0x80808080u,
                                               0xFF000000u, 0x00FFFFFFu, 0x7F00FF01u};
    while (destinations.size() < 32) destinations.push_back(static_cast<std::uint32_t>(rng()));
    const int width = static_cast<int>(destinations.size());
    // The alphas cover half, full and none, plus one random colour.
    const std::uint32_t sources[] = {0x80FF8000u, 0xFF204060u, 0x00C0FF10u,
                                     static_cast<std::uint32_t>(rng())};
    const float corners[4][2] = {
        {0, 0}, {static_cast<float>(width), 0}, {static_cast<float>(width), 1}, {0, 1}};
    // Two triangles cover the 32 x 1 row. A pixel on their shared diagonal must be blended exactly
    // once, since a second blend would change the result.
    const std::vector<Triangle> triangles = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};

    int worst = 0;
    std::size_t compared = 0;
    for (const FactorRow& source : kFactors) {
        for (const FactorRow& dest : kFactors) {
            // The Both... factors are tried as sources only.
            if (!dest.asDest) continue;
            for (const OperationRow& op : kOperations) {
                for (const std::uint32_t src : sources) {
                    DrawState st;
                    st.clipRight = width;
                    st.clipBottom = 1;
                    st.cullMode = Cull::None;
                    st.blendEnable = true;
                    st.srcBlend = source.blend;
                    st.destBlend = dest.blend;
                    st.blendOp = op.op;
                    // Drawn once per state, before the loop over paths, so both paths blend with
                    // the same factor.
                    st.blendFactor = static_cast<std::uint32_t>(rng());
                    const Rgba colour = Channels(src);
                    std::vector<Vertex> vertices(4);
                    for (std::size_t i = 0; i < 4; ++i) {
                        Vertex& v = vertices[i];
                        // Clears all the fields not set below, so that no stray values reach the
                        // rasteriser.
                        std::memset(&v, 0, sizeof v);
                        v.x = corners[i][0];
                        v.y = corners[i][1];
                        v.rhw = 1;
                        // All four corners carry the same colour, so interpolation has nothing to
                        // vary and any difference comes from blending.
                        for (std::size_t c = 0; c < 4; ++c)
                            v.diffuse[c] = static_cast<float>(colour[c]);
                    }
                    for (const RasterPath path : {RasterPath::Reference, RasterPath::Fast}) {
                        // Blending overwrites its destination, so each path needs a fresh copy of
                        // the row.
                        std::vector<std::uint32_t> target = destinations;
                        const ColourBuffer buffer{target.data(), width, 1, width, true};
                        DrawTriangles(st, buffer, nullptr, vertices.data(), triangles.data(),
                                      triangles.size(), path);
                        for (std::size_t x = 0; x < destinations.size(); ++x) {
                            const std::uint32_t want =
                                Reference(source, dest, op, src, destinations[x], st.blendFactor);
                            const int distance = Distance(target[x], want);
                            worst = std::max(worst, distance);
                            ++compared;
                            // One step of 255 is allowed for rounding, as the model works in
                            // doubles. The first larger difference ends the test, and the message
                            // gives all that is needed to repeat that one blend.
                            ASSERT_LE(distance, 1)
                                << (path == RasterPath::Fast ? "fast" : "reference") << " path, "
                                << source.name << " x " << dest.name << " " << op.name
                                << ": source " << std::hex << src << " destination "
                                << destinations[x] << " factor " << st.blendFactor << ": drawn "
                                << target[x] << ", model " << want;
                        }
                    }
                }
            }
        }
    }
    // Guards against loops that silently skip work: 15 x 13 x 5 x 4 x 2 x 32 = 249600 comparisons.
    EXPECT_EQ(compared, std::size(kFactors) * 13 * std::size(kOperations) * std::size(sources) * 2 *
                            destinations.size());
    // Stores the figure in the test report, so that a drift from 0 to 1 shows even while the test
    // passes.
    RecordProperty("worst_channel_difference", worst);
}

}  // namespace
