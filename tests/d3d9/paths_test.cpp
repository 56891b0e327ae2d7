// The fast path against the reference path on random scenes: the same pixels covered, the
// same colours within a small rounding tolerance, the same depth and stencil.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/d3d9/raster/field_count.h"
#include "platform/d3d9/raster/raster.h"

namespace {

using namespace d3d9sw;

// A smooth, periodic picture with mip levels, so wrapping has no seam and one texel of
// rounding difference between the paths stays a small colour difference.
struct Picture {
    // Owns the texels that `view` points into. A copied Picture would carry a view of the source's
    // texels, so it must not outlive that source.
    std::vector<std::vector<std::uint32_t>> levels;
    TextureView view;
    explicit Picture(int size) : Picture(size, size) {}
    Picture(int width, int height) {
        // Each side halves, rounding down but never below 1, and the loop ends once the 1x1 level
        // is stored. A 37x23 picture gives 37x23, 18x11, 9x5, 4x2, 2x1 and 1x1: six levels.
        for (int w = width, h = height;; w = std::max(w / 2, 1), h = std::max(h / 2, 1)) {
            std::vector<std::uint32_t> texels(static_cast<std::size_t>(w) *
                                              static_cast<std::size_t>(h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Sampled at texel centres in 0..1, so each level evaluates the same function
                    // at its own resolution instead of averaging the level above.
                    double u = (x + 0.5) / w, v = (y + 0.5) / h;
                    auto channel = [](double phase) {
                        // The value stays within 88..168, so it fits in one byte and the shifts
                        // below cannot spill into a neighbouring channel. The phase is in whole
                        // periods, which is why u = 0 and u = 1 meet.
                        return static_cast<std::uint32_t>(128 + 40 * std::cos(6.2831853 * phase));
                    };
                    texels[static_cast<std::size_t>(y * w + x)] = channel(u + 0.3) << 24 |
                                                                  channel(u) << 16 |
                                                                  channel(v) << 8 | channel(u + v);
                }
            // The pointer is taken before the vector is moved into `levels`. Moving a vector hands
            // over its heap block, so the pointer still holds afterwards, and also when `levels`
            // grows and moves its elements. `levels.size()` is the index of this level because the
            // push comes second.
            view.levels[levels.size()] = {texels.data(), w, h, w};
            levels.push_back(std::move(texels));
            if (w == 1 && h == 1) break;
        }
        view.levelCount = static_cast<int>(levels.size());
    }
};

// Per channel, the largest difference between two pictures, and whether one exceeds `limit`.
::testing::AssertionResult ChannelsWithin(const std::vector<std::uint32_t>& reference,
                                          const std::vector<std::uint32_t>& fast, int width,
                                          int limit) {
    // The loop runs over the size of `reference`, so `fast` must hold at least as many pixels. It
    // stops at the first pixel with a channel beyond the limit, and a difference equal to `limit`
    // still passes. `width` serves the message alone: index 325 at width 320 is reported as (5,
    // 1), in decimal because the switch to hexadecimal comes after the coordinates.
    for (std::size_t i = 0; i < reference.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            int a = static_cast<int>((reference[i] >> shift) & 0xFF);
            int b = static_cast<int>((fast[i] >> shift) & 0xFF);
            if (std::abs(a - b) > limit)
                return ::testing::AssertionFailure()
                       << "pixel (" << i % static_cast<std::size_t>(width) << ", "
                       << i / static_cast<std::size_t>(width) << "): reference " << std::hex
                       << reference[i] << ", fast " << fast[i];
        }
    return ::testing::AssertionSuccess();
}

// The random scenes below set every field; a new one must be taught to them first.
static_assert(FieldCount<DrawState>() == 56, "a DrawState field the random scenes leave alone");
static_assert(FieldCount<StageState>() == 9, "a StageState field the random scenes leave alone");
static_assert(FieldCount<SamplerState>() == 8,
              "a SamplerState field the random scenes leave alone");

// One seeded generator feeds the state, the geometry and the starting buffers in turn, so adding,
// removing or reordering a random draw changes everything that follows it. Depth and stencil must
// agree exactly, colours within 6 per channel.
TEST(RasterPaths, FastPathMatchesTheReferenceOnRandomScenes) {
    constexpr int W = 97, H = 83;
    Picture picture(32);
    std::mt19937 rng(1234);
    // The range is half open, so `static_cast<int>(uniform(0, 10))` gives 0 to 9. The standard
    // leaves the distribution's algorithm to the library, so another standard library may build
    // other scenes from the same seed.
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    // Repeating a value in the list weights it: {0, 1, 1, 2} gives 1 half of the time. The list
    // must not be empty, since `size() - 1` would wrap round, and its elements must share one type
    // for T to be deduced, hence 0u beside 2u.
    auto pick = [&]<typename T>(std::initializer_list<T> values) {
        return *(values.begin() +
                 std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng));
    };
    int worst = 0;
    std::size_t compared = 0;
    for (int scene = 0; scene < 60; ++scene) {
        // Every field of the state, so a shortcut of the fast path that overlooks one shows.
        DrawState st;
        st.clipLeft = static_cast<int>(uniform(0, 10));
        st.clipTop = static_cast<int>(uniform(0, 10));
        st.clipRight = W - static_cast<int>(uniform(0, 10));
        st.clipBottom = H - static_cast<int>(uniform(0, 10));
        st.cullMode = pick({Cull::None, Cull::Clockwise, Cull::CounterClockwise});
        st.flatShading = uniform(0, 1) < 0.3f;
        // The random word is drawn just when the wrap is nonzero, so the number of values a scene
        // takes from the generator varies. The two low bits give 0 to 3.
        for (std::uint32_t& wrap : st.wrapCoords) wrap = uniform(0, 1) < 0.8f ? 0u : rng() & 3;
        // Zero is a valid count here: the loop below then sets up no stage and the scene is drawn
        // without one.
        st.stageCount = pick({0, 1, 1, 2});
        for (int s = 0; s < st.stageCount; ++s) {
            StageState& stage = st.stages[s];
            stage.texture = &picture.view;
            // Either set is usable because the vertices below fill all of their texture coordinate
            // sets.
            stage.texCoordSet = pick({0, 0, 1});
            stage.colourOp = pick({TextureOp::SelectArg1, TextureOp::SelectArg2,
                                   TextureOp::Modulate, TextureOp::Modulate2x, TextureOp::Add,
                                   TextureOp::AddSigned, TextureOp::Subtract});
            stage.alphaOp = pick(
                {TextureOp::Disable, TextureOp::SelectArg1, TextureOp::Modulate, TextureOp::Add});
            stage.colourArg1 = pick({arg::kTexture, arg::kTexture, arg::kDiffuse, arg::kCurrent,
                                     arg::kFactor, arg::kSpecular, arg::kTexture | arg::kComplement,
                                     arg::kTexture | arg::kAlphaReplicate});
            stage.colourArg2 = pick({arg::kDiffuse, arg::kCurrent, arg::kTexture, arg::kFactor});
            stage.alphaArg1 = pick({arg::kTexture, arg::kDiffuse, arg::kCurrent});
            stage.alphaArg2 = pick({arg::kDiffuse, arg::kCurrent, arg::kTexture});
            SamplerState& sampler = stage.sampler;
            sampler.addressU =
                pick({Address::Wrap, Address::Mirror, Address::Clamp, Address::Border});
            sampler.addressV =
                pick({Address::Wrap, Address::Mirror, Address::Clamp, Address::Border});
            sampler.magFilter = pick({Filter::Point, Filter::Linear});
            sampler.minFilter = pick({Filter::Point, Filter::Linear});
            sampler.mipFilter = pick({Filter::None, Filter::Point, Filter::Linear});
            sampler.lodBias = pick({0.0f, 0.0f, -1.0f, 1.5f});
            // The 32x32 picture has six levels, so a limit of 2 still names an existing one.
            sampler.maxMipLevel = pick({0u, 0u, 2u});
            sampler.borderColour = static_cast<std::uint32_t>(rng());
        }
        // The stages past the count get a texture too, while the rest of their fields keep the
        // defaults. A path that let such a stage take part would then differ from one that stops
        // at `stageCount`.
        for (int s = st.stageCount; s < kStageCount; ++s) st.stages[s].texture = &picture.view;
        st.textureFactor = static_cast<std::uint32_t>(rng());
        st.specularEnable = uniform(0, 1) < 0.3f;
        // The alpha test only as always or never: one unit of rounding flips a comparison, and
        // the conformance table checks those exactly on both paths.
        st.alphaTest = uniform(0, 1) < 0.2f;
        // With the test enabled, Never rejects all pixels, so some scenes leave the colours
        // untouched. That is why coverage is counted over the whole run and not per scene.
        st.alphaFunc = pick({CompareFunc::Always, CompareFunc::Never});
        st.alphaRef = static_cast<std::uint8_t>(rng());
        const std::initializer_list<Blend> factors = {Blend::Zero,
                                                      Blend::One,
                                                      Blend::SrcColour,
                                                      Blend::InvSrcColour,
                                                      Blend::SrcAlpha,
                                                      Blend::InvSrcAlpha,
                                                      Blend::DestAlpha,
                                                      Blend::InvDestAlpha,
                                                      Blend::DestColour,
                                                      Blend::InvDestColour,
                                                      Blend::SrcAlphaSat,
                                                      Blend::BothSrcAlpha,
                                                      Blend::BothInvSrcAlpha,
                                                      Blend::BlendFactor,
                                                      Blend::InvBlendFactor};
        // Add is listed twice, which gives it two chances in six.
        const std::initializer_list<BlendOp> ops = {BlendOp::Add,      BlendOp::Add,
                                                    BlendOp::Subtract, BlendOp::RevSubtract,
                                                    BlendOp::Min,      BlendOp::Max};
        st.blendEnable = uniform(0, 1) < 0.6f;
        st.srcBlend = pick(factors);
        st.destBlend = pick(factors);
        st.blendOp = pick(ops);
        st.separateAlphaBlend = uniform(0, 1) < 0.3f;
        st.srcBlendAlpha = pick(factors);
        st.destBlendAlpha = pick(factors);
        st.blendOpAlpha = pick(ops);
        st.blendFactor = static_cast<std::uint32_t>(rng());
        // The first arm is an int and the second unsigned, so the result is unsigned. The three
        // partial masks leave some channels unwritten, and those must keep their starting value on
        // both paths.
        st.colourWriteMask = uniform(0, 1) < 0.8f ? 0xF : pick({1u, 6u, 9u});
        // This one choice decides both the state and whether a depth buffer is passed to the draw,
        // so depth testing is not enabled without a buffer.
        bool withDepth = uniform(0, 1) < 0.5f;
        st.depthEnable = withDepth;
        st.depthWrite = uniform(0, 1) < 0.7f;
        st.depthFunc = pick(
            {CompareFunc::Less, CompareFunc::LessEqual, CompareFunc::Greater, CompareFunc::Always});
        st.depthBias = pick({0.0f, 0.0f, 0.01f, -0.02f});
        st.slopeScaleDepthBias = pick({0.0f, 0.0f, 0.5f, -1.0f});
        // These lambdas draw anew at each call, so the plain and the `ccw` settings are chosen
        // independently and a path that mixes up the two sets can be seen.
        auto stencilFunc = [&] {
            return pick({CompareFunc::Equal, CompareFunc::NotEqual, CompareFunc::Always});
        };
        auto passOp = [&] {
            return pick({StencilOp::Keep, StencilOp::Replace, StencilOp::IncrSat, StencilOp::Incr,
                         StencilOp::Decr});
        };
        auto failOp = [&] { return pick({StencilOp::Keep, StencilOp::Zero, StencilOp::Invert}); };
        auto depthFailOp = [&] {
            return pick({StencilOp::Keep, StencilOp::DecrSat, StencilOp::Incr});
        };
        // Stencil values live in the depth buffer object, so the stencil test needs `withDepth`.
        // The short circuit also skips a random draw when there is no depth.
        st.stencilEnable = withDepth && uniform(0, 1) < 0.5f;
        st.twoSidedStencil = uniform(0, 1) < 0.3f;
        st.stencilFunc = stencilFunc();
        st.stencilPass = passOp();
        st.stencilFail = failOp();
        st.stencilDepthFail = depthFailOp();
        st.ccwStencilFunc = stencilFunc();
        st.ccwStencilPass = passOp();
        st.ccwStencilFail = failOp();
        st.ccwStencilDepthFail = depthFailOp();
        // The reference and the starting stencil values are both 0 to 3, so Equal passes often
        // enough to matter: about one untouched pixel in four under a full mask, one in two under
        // mask 1.
        st.stencilRef = static_cast<std::uint8_t>(rng() & 3);
        st.stencilMask = static_cast<std::uint8_t>(pick({0xFF, 0xFF, 3, 1}));
        // A write mask of 2 lets the operations change a single bit, and 0 lets them change none,
        // even where the stencil test passes.
        st.stencilWriteMask = static_cast<std::uint8_t>(pick({0xFF, 0xFF, 2, 0}));

        // Six separate triangles that share no vertices. They may overlap, so later ones can blend
        // with and depth test against earlier ones.
        std::vector<Vertex> vertices(3 * 6);
        std::vector<Triangle> triangles;
        bool perspective = uniform(0, 1) < 0.5f;
        for (std::uint32_t i = 0; i < vertices.size(); ++i) {
            Vertex& v = vertices[i];
            // Zeroes any field the lines below leave unset, so both paths read the same bytes.
            std::memset(&v, 0, sizeof v);
            // Positions reach 20 pixels beyond the target on each side, so triangles also cross
            // its edges and the clip rectangle.
            v.x = uniform(-20, W + 20);
            v.y = uniform(-20, H + 20);
            v.z = uniform(0, 1);
            // An equal rhw on all vertices makes interpolation linear in screen space; differing
            // values need a per-pixel perspective correction.
            v.rhw = perspective ? uniform(0.2f, 1.5f) : 0.5f;
            for (float& c : v.diffuse) c = uniform(0, 1);
            for (float& c : v.specular) c = uniform(0, 1);
            for (auto& set : v.tex) {
                set[0] = uniform(-2, 3);
                set[1] = uniform(-2, 3);
            }
            // At i = 2 this adds vertices 0, 1, 2 with first vertex 0, and at i = 5 vertices 3, 4,
            // 5 with first vertex 3.
            if (i % 3 == 2) triangles.push_back({{i - 2, i - 1, i}, i - 2});
        }

        // The starting pixels are random, so blending reads varied destination values and a pixel
        // covered by one path alone is likely to stand out.
        std::vector<std::uint32_t> start(W * H);
        for (auto& p : start) p = static_cast<std::uint32_t>(rng());
        std::vector<float> depthStart(W * H);
        for (auto& d : depthStart) d = uniform(0, 1);
        std::vector<std::uint8_t> stencilStart(W * H);
        for (auto& s : stencilStart) s = static_cast<std::uint8_t>(rng() & 3);

        // Index 0 is the reference path and index 1 the fast one. Both start from the same
        // contents, and the originals are kept to tell which pixels changed.
        std::vector<std::uint32_t> colour[2] = {start, start};
        std::vector<float> depth[2] = {depthStart, depthStart};
        std::vector<std::uint8_t> stencil[2] = {stencilStart, stencilStart};
        for (int path = 0; path < 2; ++path) {
            ColourBuffer target{colour[path].data(), W, H, W, true};
            DepthBuffer db{depth[path].data(), stencil[path].data(), W, H, W, 16777215.0};
            // Without a depth buffer the depth and stencil copies are out of the draw's reach, so
            // the comparisons below hold for them trivially.
            DrawTriangles(st, target, withDepth ? &db : nullptr, vertices.data(), triangles.data(),
                          triangles.size(), path == 0 ? RasterPath::Reference : RasterPath::Fast);
        }
        for (std::size_t i = 0; i < start.size(); ++i) {
            // A pixel drawn with exactly the value it already had counts as unchanged, so these
            // flags serve the message and the coverage count and are not compared with each other.
            bool changedRef = colour[0][i] != start[i], changedFast = colour[1][i] != start[i];
            // An exact float comparison: both paths must produce the same depth value, with no
            // tolerance. A NaN in either would fail even if both held it.
            ASSERT_EQ(depth[0][i], depth[1][i]) << "scene " << scene << " pixel " << i;
            ASSERT_EQ(stencil[0][i], stencil[1][i]) << "scene " << scene << " pixel " << i;
            for (int shift = 0; shift < 32; shift += 8) {
                int a = static_cast<int>((colour[0][i] >> shift) & 0xFF);
                int b = static_cast<int>((colour[1][i] >> shift) & 0xFF);
                // Updated before the check. A failing ASSERT returns from the test, so the
                // property is recorded only when all scenes have been compared.
                worst = std::max(worst, std::abs(a - b));
                ASSERT_LE(std::abs(a - b), 6)
                    << "scene " << scene << " pixel (" << i % W << ", " << i / W << ") changed "
                    << changedRef << "/" << changedFast;
            }
            compared += changedRef || changedFast;
        }
    }
    // The scenes hold 60 * 97 * 83 = 483060 pixels in total, so a little over a tenth must change.
    // Without this, paths that drew nothing would agree and pass.
    EXPECT_GT(compared, 50000u) << "the scenes should cover many pixels";
    RecordProperty("worst_channel_difference", worst);
}

// A quad of the kinds the show draws: one texture modulated by (or selecting over) a constant
// colour, written or blended by source alpha, axis-aligned (whose rows keep one v) or turned a
// little, over textures of odd sizes with every addressing mode and filter.
struct QuadScene {
    DrawState st;
    std::vector<Vertex> vertices = std::vector<Vertex>(4);
    // Two triangles share the diagonal from corner 0 to corner 2, so the corners must be stored in
    // order around the quad.
    std::vector<Triangle> triangles = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
    bool targetAlpha = true;

    // Draws over whatever `pixels` holds, which must be width * height values with no padding
    // between rows. The scene itself is unchanged, so it can be drawn repeatedly onto fresh
    // copies.
    void Draw(std::vector<std::uint32_t>& pixels, int width, int height, RasterPath path) const {
        ColourBuffer target{pixels.data(), width, height, width, targetAlpha};
        DrawTriangles(st, target, nullptr, vertices.data(), triangles.data(), triangles.size(),
                      path);
    }
};

// `textures` must not be empty, because its size is used as a divisor. The returned scene keeps a
// pointer to one of the views, which must outlive it.
QuadScene RandomQuad(std::mt19937& rng, const std::vector<const TextureView*>& textures, int W,
                     int H) {
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    auto pick = [&]<typename T>(std::initializer_list<T> values) {
        return *(values.begin() +
                 std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng));
    };
    QuadScene q;
    DrawState& st = q.st;
    st.clipLeft = static_cast<int>(uniform(0, 6));
    st.clipTop = static_cast<int>(uniform(0, 6));
    st.clipRight = W - static_cast<int>(uniform(0, 6));
    st.clipBottom = H - static_cast<int>(uniform(0, 6));
    st.cullMode = Cull::None;
    st.stageCount = 1;
    StageState& stage = st.stages[0];
    stage.texture = textures[rng() % textures.size()];
    bool select = uniform(0, 1) < 0.3f;
    bool swapped = uniform(0, 1) < 0.5f;
    stage.colourOp = stage.alphaOp = select ? TextureOp::SelectArg1 : TextureOp::Modulate;
    // The condition groups as `(select || !swapped)`. Selection takes the first argument, so the
    // texture has to stay there and `swapped` is ignored. Modulation is commutative, so swapping
    // changes how the state is written but not the expected colour.
    stage.colourArg1 = stage.alphaArg1 = select || !swapped ? arg::kTexture : arg::kDiffuse;
    stage.colourArg2 = stage.alphaArg2 = select || !swapped ? arg::kDiffuse : arg::kTexture;
    SamplerState& sm = stage.sampler;
    sm.addressU = pick({Address::Wrap, Address::Mirror, Address::Clamp, Address::Border});
    sm.addressV = pick({Address::Wrap, Address::Mirror, Address::Clamp, Address::Border});
    sm.borderColour = static_cast<std::uint32_t>(rng());
    sm.magFilter = pick({Filter::Point, Filter::Linear});
    sm.minFilter = pick({Filter::Point, Filter::Linear});
    sm.mipFilter = pick({Filter::None, Filter::Point, Filter::Linear, Filter::Linear});
    st.blendEnable = uniform(0, 1) < 0.6f;
    // In Direct3D 9, BothSrcAlpha stands for source alpha and its inverse and overrides the
    // destination factor, so both choices describe the same blend.
    st.srcBlend = pick({Blend::SrcAlpha, Blend::BothSrcAlpha});
    st.destBlend = Blend::InvSrcAlpha;
    q.targetAlpha = uniform(0, 1) < 0.5f;

    float cx = uniform(0, static_cast<float>(W)), cy = uniform(0, static_cast<float>(H));
    // These are half sizes, so quads run from 8x8 up to about 520x320 and many extend past the
    // 320x200 target.
    float hw = uniform(4, 260), hh = uniform(4, 160);
    // A turn of exactly 0 makes the sine 0 and the cosine 1, so the two top corners get the
    // identical y and each row keeps a constant v. Small nonzero turns make v change along a row.
    float turn = uniform(0, 1) < 0.6f ? 0.0f : uniform(-0.5f, 0.5f);
    float u0 = uniform(-0.6f, 0.4f), v0 = uniform(-0.6f, 0.4f);
    // About one quad in five is mirrored in u, so its coordinate falls from left to right. With
    // both signs u1 spans roughly -2.4 to 2.2, which takes it through the addressing modes.
    float u1 = u0 + uniform(0.2f, 1.8f) * (uniform(0, 1) < 0.2f ? -1.0f : 1.0f);
    float v1 = v0 + uniform(0.2f, 1.8f);
    float colour[4] = {uniform(0, 1), uniform(0, 1), uniform(0, 1), uniform(0, 1)};
    // Modulating by 1 leaves the texture's colour as it is, a case that random colours would
    // hardly hit.
    if (uniform(0, 1) < 0.3f) colour[0] = colour[1] = colour[2] = colour[3] = 1;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        Vertex& v = q.vertices[static_cast<std::size_t>(i)];
        std::memset(&v, 0, sizeof v);
        float dx = corners[i][0] * hw, dy = corners[i][1] * hh;
        v.x = cx + dx * std::cos(turn) - dy * std::sin(turn);
        v.y = cy + dx * std::sin(turn) + dy * std::cos(turn);
        v.z = 0.5f;
        // The same rhw and the same colour at the four corners keep texture coordinates linear
        // across the screen and the diffuse colour constant.
        v.rhw = 0.25f;
        std::memcpy(v.diffuse, colour, sizeof colour);
        v.tex[0][0] = corners[i][0] < 0 ? u0 : u1;
        v.tex[0][1] = corners[i][1] < 0 ? v0 : v1;
    }
    return q;
}

// The pictures the quads sample: a square one, an odd-sized one, and a second view of the odd
// one's texels with `hasAlpha` off although their alpha bytes are well below 255. `opaque` copies
// `odd.view`, so it must be declared after `odd`. The pointers from `Views()` refer to members, so
// the object must outlive the scenes made from them.
struct QuadPictures {
    Picture square{64}, odd{37, 23};
    TextureView opaque = odd.view;
    QuadPictures() { opaque.hasAlpha = false; }
    std::vector<const TextureView*> Views() const { return {&square.view, &odd.view, &opaque}; }
};

// The quad span loops in every instruction set the processor has, on a target large enough
// for the workers.
TEST(RasterPaths, QuadSpansMatchTheReference) {
    constexpr int W = 320, H = 200;
    QuadPictures pictures;
    std::mt19937 rng(99);
    // SSE2 is tested unconditionally, and the best level is added when it is a different one, so
    // no level is run twice.
    std::vector<SimdLevel> levels = {SimdLevel::Sse2};
    if (BestSimdLevel() != SimdLevel::Sse2) levels.push_back(BestSimdLevel());
    for (int scene = 0; scene < 40; ++scene) {
        QuadScene q = RandomQuad(rng, pictures.Views(), W, H);
        std::vector<std::uint32_t> start(W * H);
        for (auto& p : start) p = static_cast<std::uint32_t>(rng());
        std::vector<std::uint32_t> reference = start;
        q.Draw(reference, W, H, RasterPath::Reference);
        // Guards against a scene that misses the target, where two untouched buffers would match
        // and prove nothing.
        ASSERT_NE(reference, start) << "scene " << scene << " should draw something";
        for (SimdLevel level : levels) {
            // The chosen level outlasts this call, so it is put back after the loop. The check in
            // between is an EXPECT, which does not return early; an ASSERT there could leave a
            // lower level set for later tests.
            SetFastSimdLevel(level);
            std::vector<std::uint32_t> fast = start;
            q.Draw(fast, W, H, RasterPath::Fast);
            EXPECT_TRUE(ChannelsWithin(reference, fast, W, 3))
                << "scene " << scene << ", instruction set " << static_cast<int>(level);
        }
        SetFastSimdLevel(BestSimdLevel());
    }
}

// The tolerance against the reference would let the two loops drift a step or two apart; they
// are meant to compute the same bytes.
TEST(RasterPaths, Sse2AndAvx2QuadSpansGiveTheSameBytes) {
    if (BestSimdLevel() != SimdLevel::Avx2) GTEST_SKIP() << "the processor lacks AVX2";
    constexpr int W = 320, H = 200;
    QuadPictures pictures;
    std::mt19937 rng(7);
    for (int scene = 0; scene < 60; ++scene) {
        QuadScene q = RandomQuad(rng, pictures.Views(), W, H);
        std::vector<std::uint32_t> start(W * H);
        for (auto& p : start) p = static_cast<std::uint32_t>(rng());
        std::vector<std::uint32_t> drawn[2] = {start, start};
        for (int i = 0; i < 2; ++i) {
            SetFastSimdLevel(i == 0 ? SimdLevel::Sse2 : SimdLevel::Avx2);
            q.Draw(drawn[i], W, H, RasterPath::Fast);
        }
        // Restored before the ASSERT below, which may return from the test.
        SetFastSimdLevel(BestSimdLevel());
        ASSERT_NE(drawn[0], start) << "scene " << scene << " should draw something";
        // Rounding of the linear filter's halves may differ by one; another texel would not.
        EXPECT_TRUE(ChannelsWithin(drawn[0], drawn[1], W, 1)) << "scene " << scene;
    }
}

// A NaN texture coordinate samples as the most negative coordinate on both paths, wherever the
// addressing mode sends that: under clamping the first texel, under a border the border colour.
TEST(RasterPaths, NanTextureCoordinatesSampleTheSameTexelOnBothPaths) {
    constexpr int W = 40, H = 30;
    // Three texels a side, so wrapping a far-off coordinate depends on its exact value.
    std::vector<std::uint32_t> texels(9);
    // Texel 0 is 0xFF102030 and texel 1 is 0xFF2C3C4C, 28 steps apart per channel, far beyond the
    // tolerance of 1. At i = 8 the sum carries between channels and gives 0xF10110, which still
    // stays below the alpha byte.
    for (std::uint32_t i = 0; i < 9; ++i) texels[i] = 0xFF000000u | (i * 0x1C1C1Cu + 0x102030u);
    TextureView view;
    view.levels[0] = {texels.data(), 3, 3, 3};
    view.levelCount = 1;
    struct Case {
        Address address;
        Filter filter;
        bool perspective;        // the per-pixel sampler, else the quad spans
        // Zero can serve as the marker because the texels and the border colour all have an alpha
        // of 0xFF.
        std::uint32_t expected;  // 0: only that both paths agree
    };
    // Matches none of the nine texels, so a border sample cannot be mistaken for a texture one.
    const std::uint32_t border = 0xFF445566u;
    const Case cases[] = {
        {Address::Clamp, Filter::Point, false, texels[0]},
        {Address::Clamp, Filter::Linear, false, texels[0]},
        {Address::Clamp, Filter::Point, true, texels[0]},
        {Address::Clamp, Filter::Linear, true, texels[0]},
        {Address::Border, Filter::Point, true, border},
        {Address::Wrap, Filter::Point, true, 0},
        {Address::Wrap, Filter::Linear, true, 0},
        {Address::Mirror, Filter::Linear, false, 0},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : cases) {
        DrawState st;
        st.clipRight = W;
        st.clipBottom = H;
        st.cullMode = Cull::None;
        st.stageCount = 1;
        StageState& stage = st.stages[0];
        stage.texture = &view;
        stage.colourOp = stage.alphaOp = TextureOp::SelectArg1;
        stage.sampler.addressU = stage.sampler.addressV = c.address;
        stage.sampler.magFilter = stage.sampler.minFilter = c.filter;
        stage.sampler.borderColour = border;
        const float corners[4][2] = {{2, 2}, {38, 2}, {38, 28}, {2, 28}};
        std::vector<Vertex> vertices(4);
        for (int i = 0; i < 4; ++i) {
            Vertex& v = vertices[static_cast<std::size_t>(i)];
            std::memset(&v, 0, sizeof v);
            v.x = corners[i][0];
            v.y = corners[i][1];
            // The perspective cases use 0.5, 0.75, 1.0 and 1.25 at the four corners; the others
            // use 1 throughout.
            v.rhw = c.perspective ? 0.5f + 0.25f * static_cast<float>(i) : 1.0f;
            // With NaN at all corners, interpolation gives NaN at each covered pixel, whatever the
            // weights.
            v.tex[0][0] = v.tex[0][1] = nan;
        }
        std::vector<Triangle> triangles = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
        std::vector<std::uint32_t> drawn[2] = {std::vector<std::uint32_t>(W * H),
                                               std::vector<std::uint32_t>(W * H)};
        for (int path = 0; path < 2; ++path) {
            ColourBuffer target{drawn[path].data(), W, H, W, true};
            DrawTriangles(st, target, nullptr, vertices.data(), triangles.data(), triangles.size(),
                          path == 0 ? RasterPath::Reference : RasterPath::Fast);
        }
        // Pixel (20, 15) is the middle of the quad, which spans 2..38 by 2..28. It is read from
        // the reference drawing; the fast one is tied to it by the comparison that follows.
        const std::uint32_t centre = drawn[0][15 * W + 20];
        // Rounding of the linear filter's halves may differ by one; another texel would not.
        EXPECT_TRUE(ChannelsWithin(drawn[0], drawn[1], W, 1))
            << "address " << static_cast<int>(c.address) << " filter " << static_cast<int>(c.filter)
            << " perspective " << c.perspective;
        if (c.expected != 0) {
            EXPECT_EQ(centre, c.expected) << "address " << static_cast<int>(c.address);
        }
    }
}

// A clear handed to a draw covers the whole of each buffer it names, drawn on or not, however
// the fast path splits the rows into bands (including depth rows below the colour target), and
// the draw then tests against the cleared values.
TEST(RasterPaths, ClearsHandedToADrawCoverEveryBufferOnBothPaths) {
    constexpr int W = 256, H = 160;
    struct Case {
        int depthHeight;
        Cull cull;  // Clockwise culls the quad, so only the clear is left
    };
    // The second case gives the depth buffer 197 rows against the colour target's 160.
    const Case cases[] = {{H, Cull::None}, {H + 37, Cull::None}, {H, Cull::Clockwise}};
    const TargetClear clear{true, 0xFF112233u, true, 0.5f, true, 7};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        DrawState st;
        st.clipRight = W;
        st.clipBottom = H;
        st.cullMode = c.cull;
        st.depthEnable = st.depthWrite = true;
        st.stencilEnable = true;
        st.stencilFunc = CompareFunc::Equal;
        // Equal to the cleared stencil value. The buffer starts at 0, so the test passes only if
        // the clear takes effect before the quad is drawn, and Incr then turns 7 into 8.
        st.stencilRef = 7;
        st.stencilPass = StencilOp::Incr;
        std::vector<Vertex> vertices(4);
        const float corners[4][2] = {{40.5f, 30}, {200, 30}, {200, 120.25f}, {40.5f, 120.25f}};
        for (int i = 0; i < 4; ++i) {
            Vertex& v = vertices[static_cast<std::size_t>(i)];
            std::memset(&v, 0, sizeof v);
            v.x = corners[i][0];
            v.y = corners[i][1];
            // Depth runs evenly from 0.25 at the top edge to 0.75 at the bottom and reaches 0.5
            // near row 75. Row 50 lies at about 0.36 and row 110 at about 0.7, on either side of
            // the cleared value.
            v.z = i < 2 ? 0.25f : 0.75f;  // the bottom half fails the cleared depth of 0.5
            v.rhw = 1;
            v.diffuse[0] = v.diffuse[3] = 1;
        }
        const std::vector<Triangle> triangles = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
        const std::size_t depthSize =
            static_cast<std::size_t>(W) * static_cast<std::size_t>(c.depthHeight);
        std::vector<std::uint32_t> colour[2];
        std::vector<float> depth[2];
        std::vector<std::uint8_t> stencil[2];
        for (int path = 0; path < 2; ++path) {
            colour[path].resize(W * H);
            // The generator runs on between the two paths, so their buffers start with different
            // colours. They can be equal afterwards only if the clear or the quad replaced the old
            // contents.
            for (auto& p : colour[path]) p = static_cast<std::uint32_t>(rng());
            depth[path].assign(depthSize, 0.0f);
            stencil[path].assign(depthSize, 0);
            ColourBuffer target{colour[path].data(), W, H, W, true};
            DepthBuffer db{depth[path].data(), stencil[path].data(), W, c.depthHeight, W, 0};
            DrawTriangles(st, target, &db, vertices.data(), triangles.data(), triangles.size(),
                          path == 0 ? RasterPath::Reference : RasterPath::Fast, clear);
        }
        const bool drawn = c.cull == Cull::None;
        EXPECT_EQ(colour[0], colour[1]) << "depth height " << c.depthHeight;
        EXPECT_EQ(depth[0], depth[1]) << "depth height " << c.depthHeight;
        EXPECT_EQ(stencil[0], stencil[1]) << "depth height " << c.depthHeight;
        for (int path = 0; path < 2; ++path) {
            EXPECT_EQ(colour[path][5 * W + 5], clear.colourValue) << "outside the quad";
            EXPECT_EQ(colour[path][(H - 1) * W + W - 1], clear.colourValue) << "last pixel";
            // The last element lies in row 196 when the depth buffer is the taller one, below any
            // row of the colour target. 0.5 is exact in binary, so plain equality holds.
            EXPECT_EQ(depth[path][depthSize - 1], 0.5f) << "last depth row";
            EXPECT_EQ(stencil[path][depthSize - 1], 7) << "last stencil row";
            // Inside: the top passes the depth test and takes red, the bottom keeps the clear.
            EXPECT_EQ(colour[path][50 * W + 100], drawn ? 0xFFFF0000u : clear.colourValue);
            // The culled case leaves the cleared 7; a drawn pixel has been incremented once, which
            // also shows that the two triangles do not both cover it.
            EXPECT_EQ(stencil[path][50 * W + 100], drawn ? 8 : 7);
            EXPECT_EQ(colour[path][110 * W + 100], clear.colourValue);
        }
    }
}

}  // namespace
