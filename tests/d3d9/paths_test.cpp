// The fast path against the reference path on random scenes: the same pixels covered, the
// same colours within a small rounding tolerance, the same depth and stencil.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/d3d9/raster.h"

namespace {

using namespace d3d9sw;

// A smooth, periodic picture with mip levels, so wrapping has no seam and one texel of
// rounding difference between the paths stays a small colour difference.
struct Picture {
    std::vector<std::vector<std::uint32_t>> levels;
    TextureView view;
    explicit Picture(int size) {
        for (int s = size; s >= 1; s /= 2) {
            std::vector<std::uint32_t> texels(static_cast<std::size_t>(s) * s);
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x) {
                    double u = (x + 0.5) / s, v = (y + 0.5) / s;
                    auto channel = [](double phase) {
                        return static_cast<std::uint32_t>(128 + 40 * std::cos(6.2831853 * phase));
                    };
                    texels[y * s + x] = channel(u + 0.3) << 24 | channel(u) << 16 |
                                        channel(v) << 8 | channel(u + v);
                }
            levels.push_back(std::move(texels));
        }
        view.levelCount = static_cast<int>(levels.size());
        for (int i = 0, s = size; i < view.levelCount; ++i, s /= 2)
            view.levels[i] = {levels[i].data(), s, s, s};
    }
};

TEST(RasterPaths, FastPathMatchesTheReferenceOnRandomScenes) {
    constexpr int W = 97, H = 83;
    Picture picture(32);
    std::mt19937 rng(1234);
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    auto pick = [&](std::initializer_list<std::uint32_t> values) {
        return *(values.begin() +
                 std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng));
    };
    int worst = 0;
    std::size_t compared = 0;
    for (int scene = 0; scene < 60; ++scene) {
        DrawState st;
        st.clipLeft = static_cast<int>(uniform(0, 10));
        st.clipTop = static_cast<int>(uniform(0, 10));
        st.clipRight = W - static_cast<int>(uniform(0, 10));
        st.clipBottom = H - static_cast<int>(uniform(0, 10));
        st.cullMode = pick({1, 2, 3});
        st.flatShading = uniform(0, 1) < 0.3f;
        st.stageCount = static_cast<int>(pick({0, 1, 1, 2}));
        for (int s = 0; s < st.stageCount; ++s) {
            StageState& stage = st.stages[s];
            stage.texture = &picture.view;
            stage.texCoordSet = 0;
            stage.colourOp = pick({2, 3, 4, 5, 7, 8, 10});
            stage.alphaOp = pick({1, 2, 4, 7});
            stage.colourArg1 = pick({2, 2, 0, 1, 3, 2 | 0x10, 2 | 0x20});
            stage.colourArg2 = pick({0, 1, 2, 3});
            stage.alphaArg1 = pick({2, 0, 1});
            stage.alphaArg2 = pick({0, 1, 2});
            stage.sampler.addressU = pick({1, 2, 3});
            stage.sampler.addressV = pick({1, 2, 3});
            stage.sampler.magFilter = pick({1, 2});
            stage.sampler.minFilter = pick({1, 2});
            stage.sampler.mipFilter = pick({0, 1, 2});
        }
        st.textureFactor = rng();
        // No alpha test here: one unit of rounding flips it, and the conformance table checks
        // it exactly on both paths.
        st.blendEnable = uniform(0, 1) < 0.6f;
        st.srcBlend = pick({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
        st.destBlend = pick({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        st.blendOp = pick({1, 1, 2, 3, 4, 5});
        st.colourWriteMask = uniform(0, 1) < 0.8f ? 0xF : pick({1, 6, 9});
        bool withDepth = uniform(0, 1) < 0.5f;
        st.depthEnable = withDepth;
        st.depthWrite = uniform(0, 1) < 0.7f;
        st.depthFunc = pick({2, 4, 5, 8});
        st.stencilEnable = withDepth && uniform(0, 1) < 0.5f;
        st.stencilFunc = pick({3, 6, 8});
        st.stencilPass = pick({1, 3, 4, 7, 8});
        st.stencilFail = pick({1, 2, 6});
        st.stencilDepthFail = pick({1, 5, 7});
        st.stencilRef = static_cast<std::uint8_t>(rng() & 3);

        std::vector<Vertex> vertices(3 * 6);
        std::vector<Triangle> triangles;
        bool perspective = uniform(0, 1) < 0.5f;
        for (std::uint32_t i = 0; i < vertices.size(); ++i) {
            Vertex& v = vertices[i];
            std::memset(&v, 0, sizeof v);
            v.x = uniform(-20, W + 20);
            v.y = uniform(-20, H + 20);
            v.z = uniform(0, 1);
            v.rhw = perspective ? uniform(0.2f, 1.5f) : 0.5f;
            for (float& c : v.diffuse) c = uniform(0, 1);
            for (float& c : v.specular) c = uniform(0, 1);
            v.tex[0][0] = uniform(-2, 3);
            v.tex[0][1] = uniform(-2, 3);
            if (i % 3 == 2) triangles.push_back({{i - 2, i - 1, i}, i - 2});
        }

        std::vector<std::uint32_t> start(W * H);
        for (auto& p : start) p = rng();
        std::vector<float> depthStart(W * H);
        for (auto& d : depthStart) d = uniform(0, 1);
        std::vector<std::uint8_t> stencilStart(W * H);
        for (auto& s : stencilStart) s = static_cast<std::uint8_t>(rng() & 3);

        std::vector<std::uint32_t> colour[2] = {start, start};
        std::vector<float> depth[2] = {depthStart, depthStart};
        std::vector<std::uint8_t> stencil[2] = {stencilStart, stencilStart};
        for (int path = 0; path < 2; ++path) {
            ColourBuffer target{colour[path].data(), W, H, W, true};
            DepthBuffer db{depth[path].data(), stencil[path].data(), W, H, W, 16777215.0};
            DrawTriangles(st, target, withDepth ? &db : nullptr, vertices.data(), triangles.data(),
                          triangles.size(), path == 0 ? RasterPath::Reference : RasterPath::Fast);
        }
        for (int i = 0; i < W * H; ++i) {
            bool changedRef = colour[0][i] != start[i], changedFast = colour[1][i] != start[i];
            ASSERT_EQ(depth[0][i], depth[1][i]) << "scene " << scene << " pixel " << i;
            ASSERT_EQ(stencil[0][i], stencil[1][i]) << "scene " << scene << " pixel " << i;
            for (int shift = 0; shift < 32; shift += 8) {
                int a = static_cast<int>((colour[0][i] >> shift) & 0xFF);
                int b = static_cast<int>((colour[1][i] >> shift) & 0xFF);
                worst = std::max(worst, std::abs(a - b));
                ASSERT_LE(std::abs(a - b), 6)
                    << "scene " << scene << " pixel (" << i % W << ", " << i / W << ") changed "
                    << changedRef << "/" << changedFast;
            }
            compared += changedRef || changedFast;
        }
    }
    EXPECT_GT(compared, 50000u) << "the scenes should cover many pixels";
    RecordProperty("worst_channel_difference", worst);
}

}  // namespace
