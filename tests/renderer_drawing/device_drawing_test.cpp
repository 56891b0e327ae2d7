// Frames drawn on the real device and read back from the back buffer: which pixels a quad covers
// and what colours they take, offscreen targets selected as textures, and the opening's pulse.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "render/renderer.h"
#include "resources/texture_object.h"
#include "resources/vector_math.h"
#include "tests/support/picture.h"

namespace {

using testsupport::Picture;
using testsupport::Rgba;

// A w x h picture of four uniform quadrants: top-left, top-right, bottom-left, bottom-right.
std::vector<std::uint8_t> Quadrants(int w, int h, const Rgba (&colours)[4]) {
    std::vector<std::uint8_t> p;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba& c = colours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
            for (int v : {c.r, c.g, c.b, c.a}) p.push_back(static_cast<std::uint8_t>(v));
        }
    }
    return p;
}

::testing::AssertionResult Near(const Rgba& got, const Rgba& want, int tolerance = 1) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r << ", "
           << want.g << ", " << want.b << ")";
}

// A colour blended with source alpha over black.
Rgba OverBlack(const Rgba& c) {
    return {c.r * c.a / 255, c.g * c.a / 255, c.b * c.a / 255, 255};
}

class DeviceDrawing : public ::testing::Test {
  protected:
    void Start(int width, int height, bool renderTargets) {
        r->focalLength = 768.0f;
        if (renderTargets) {
            r->SetState(kRenderTargetPlan, PlannedTargets(3));
            r->renderTargetBaseSize = 64;
        }
        r->stencilAvailable = 1;
        ASSERT_EQ(r->Init(width, height, 3), 1);
        r->nearPlane = 0.1f;
        r->farPlane = 5000.0f;
    }

    void TearDown() override { r->ReleaseDevice(); }

    // One frame as the show draws it: back buffer, no depth bias, opaque preset, depth off,
    // clear, camera, culling; then the quads; then the end of the frame.
    void Frame(const Matrix4& view, const std::function<void()>& quads) {
        ASSERT_TRUE(r->BeginFrame());
        r->SetState(kRenderTarget, kBackBuffer);
        r->SetState(kDepthBias, 0);
        r->SetState(kRenderTarget, kPresetOpaque);
        r->SetState(kDepthTest, kOff);
        r->Clear();
        r->SetProjection();
        const float* m = view.m;
        r->SetViewMatrix(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11],
                         m[12], m[13], m[14], m[15]);
        r->SetState(kCulling, kCullCounterClockwise);
        quads();
        r->EndFrame();
    }

    void BlendedQuad(std::int32_t slot, float x, float y, float w, float h) {
        r->SelectTexture(slot);
        r->SetState(kBlending, kBlendAlpha);
        r->DrawQuad(x, y, w, h, 0, 0, 1, 1, 1, 1, 1);
        r->SetState(kBlending, kOff);
    }

    Picture BackBuffer() const { return testsupport::ReadBackBuffer(r->d3dDevice); }

    static Matrix4 Identity() {
        Matrix4 m;
        m.SetIdentity();
        return m;
    }

    std::unique_ptr<Renderer> r = std::make_unique<Renderer>();
};

TEST_F(DeviceDrawing, BlendedQuadCoversExactlyItsPixelsWithTheTexturesColours) {
    Start(64, 48, false);
    const Rgba colours[4] = {
        {255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 255}, {255, 255, 255, 64}};
    const auto pixels = Quadrants(16, 16, colours);
    r->LoadTexture(1, 16, 16, pixels.data(), 16, 16, TEXTURE_ALPHA);
    Frame(Identity(), [&] { BlendedQuad(1, 8, 8, 16, 16); });

    const Picture shown = BackBuffer();
    ASSERT_EQ(shown.width, 64);
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const int i = x - 8, j = y - 8;
            if (i < 0 || i >= 16 || j < 0 || j >= 16) {
                ASSERT_TRUE(shown.Black(x, y));
            } else if (i % 8 == 0 || j % 8 == 0) {
                // Pixel centres on texel corners: filtered across a quadrant border or the wrap.
                ASSERT_FALSE(shown.Black(x, y));
            } else {
                ASSERT_TRUE(Near(shown.Colour(x, y),
                                 OverBlack(colours[(j >= 8 ? 2 : 0) + (i >= 8 ? 1 : 0)])));
            }
        }
    }
}

TEST_F(DeviceDrawing, OffscreenTargetSelectedBySlotShowsWhatWasDrawnIntoIt) {
    Start(64, 48, true);  // target 0 is 32 x 32
    const Rgba green = {10, 200, 30, 255};
    const Rgba all[4] = {green, green, green, green};
    const auto pixels = Quadrants(4, 4, all);
    r->LoadTexture(2, 4, 4, pixels.data(), 4, 4, TEXTURE_ALPHA);

    Frame(Identity(), [&] {
        // The left half of target 0 green, the rest as cleared.
        r->SetState(kRenderTarget, Target(0));
        r->Clear();
        r->SelectTexture(2);
        r->DrawQuad(0, 0, 16, 32, 0, 0, 1, 1, 1, 1, 1);
        r->SetState(kRenderTarget, kBackBuffer);
        r->SelectTexture(-1);
        r->DrawQuad(8, 8, 32, 32, 0, 0, 1, 1, 1, 1, 1);
    });

    const Picture shown = BackBuffer();
    ASSERT_EQ(shown.width, 64);
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const int i = x - 8, j = y - 8;
            const bool inside = i >= 0 && i < 32 && j >= 0 && j < 32;
            if (inside && i < 16) {
                ASSERT_TRUE(Near(shown.Colour(x, y), green));
            } else if (!inside || i > 16) {
                ASSERT_TRUE(shown.Black(x, y));
            }
        }
    }
}

// The show's frame at phase 42 of the opening on a 960 x 540 screen: the pulse picture in slot 1,
// centred at half its peak size, over black, and nothing else.
TEST_F(DeviceDrawing, OpeningPulseAtPhase42ShowsThePictureCentredAtItsScheduledSize) {
    r->SetState(kTextureUploads, kMipChainsOn);
    r->SetState(kVertexProcessing, kOn);
    Start(960, 540, true);
    const Rgba colours[4] = {
        {250, 40, 20, 255}, {30, 220, 60, 200}, {40, 60, 230, 140}, {240, 240, 90, 90}};
    const auto pixels = Quadrants(64, 32, colours);
    r->LoadTexture(1, 64, 32, pixels.data(), 64, 32, TEXTURE_ALPHA);

    SetLookAtUp(0, -1, 0);
    const float yaw = 2.5132742f, pitch = -0.62831855f, distance = 150.0f;
    const float ex = std::sin(yaw) * std::cos(pitch) * distance, ey = std::sin(pitch) * distance,
                ez = std::cos(yaw) * std::cos(pitch) * distance;
    Matrix4 view;
    view.SetIdentity();
    view.LookAt(ex, ey, ez, -ex, -ey, -ez, 0);

    // Pulse factor of phase 42: the fraction of 42 / 28.
    const float scale = static_cast<float>(r->viewWidth / 1920.0);
    const auto beats = static_cast<float>(42.0f / 28.0);
    const float pulse = beats - std::trunc(beats);
    const auto w = static_cast<float>(900.0 * scale * pulse);
    const auto h = static_cast<float>(250.0 * scale * pulse);
    const auto x = static_cast<float>(r->viewWidth / 2 - w / 2.0);
    const auto y = static_cast<float>(r->viewHeight / 2 - h / 2.0);
    ASSERT_EQ(w, 225.0f);
    ASSERT_EQ(h, 62.5f);
    Frame(view, [&] { BlendedQuad(1, x, y, w, h); });

    const Picture shown = BackBuffer();
    ASSERT_EQ(shown.width, 960);
    for (int py = 0; py < shown.height; ++py) {
        for (int px = 0; px < shown.width; ++px) {
            SCOPED_TRACE(testing::Message() << "pixel " << px << ", " << py);
            // Covered: pixel centres (integer coordinates) within [x, x + w) x [y, y + h).
            const auto cx = static_cast<float>(px), cy = static_cast<float>(py);
            if (cx < x || cx >= x + w || cy < y || cy >= y + h) {
                ASSERT_TRUE(shown.Black(px, py));
                continue;
            }
            // Texel coordinates of the pixel centre; a quadrant shows pure where both filter taps
            // fall inside it.
            const float s = (cx - x) / w * 64 - 0.5f, t = (cy - y) / h * 32 - 0.5f;
            auto pure = [](float c, float half) {
                return (c > 0.05f && c < half - 1.05f) ||
                       (c > half + 0.05f && c < 2 * half - 1.05f);
            };
            if (pure(s, 32) && pure(t, 16)) {
                ASSERT_TRUE(Near(shown.Colour(px, py),
                                 OverBlack(colours[(t > 16 ? 2 : 0) + (s > 32 ? 1 : 0)])));
            } else {
                ASSERT_FALSE(shown.Black(px, py));
            }
        }
    }
}

}  // namespace
