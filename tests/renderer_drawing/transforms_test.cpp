// Projection and view transforms against their stated values.
#include <cmath>
#include <vector>

#include "tests/renderer_drawing/drawing_fixture.h"

namespace drawing_test {
namespace {

// Runs SetProjection and SetViewMatrix on a recording device and compares the SetTransform calls
// with matrices built by D3DX or written out by hand. The projection tests set the view size and
// focal length first, since SetProjection works from them, and check both the recorded calls and
// the copy in currentProjection. Projections are compared byte for byte, so an angle that is off
// by one unit in the last place can show.
D3DMATRIX AsD3D(const Matrix4& m) {
    D3DMATRIX out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

D3DMATRIX Identity() {
    Matrix4 m;
    m.SetIdentity();
    return AsD3D(m);
}

class Transforms : public DrawingTest {
  protected:
    void SetUp() override { StartDevice(true); }
};

TEST_F(Transforms, ProjectionFollowsScreenHeightFocalLengthAndTarget) {
    struct Case {
        std::int32_t width, height;
        bool offscreen;
        std::int32_t m;  // setting "M"
        float fieldOfView, aspect;
    };
    // fieldOfView is 2 * atan(height / (2 * focal length)): 768 / 1536 = 0.5 gives 0.9272952.
    // aspect is width / height, except that an offscreen target with the setting at 0 gets 1.
    const Case cases[] = {
        {1024, 768, false, 0, 0.9272952f, 1.3333334f},
        {1920, 1080, false, 0, 1.2256404f, 1.7777778f},
        {1920, 1080, true, 0, 1.2256404f, 1.0f},
        {1920, 1080, true, 1, 1.2256404f, 1.7777778f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height
                                        << (c.offscreen ? " offscreen" : "") << ", M " << c.m);
        r->viewWidth = c.width;
        r->viewHeight = c.height;
        r->focalLength = 768.0f;
        *r->GetSetting(kSettingScreenAspect) = c.m;
        if (c.offscreen) r->SetState(kRenderTarget, Target(0));
        // Drops the calls made by switching the target, so that only those of SetProjection are
        // compared.
        recording->Take();

        r->SetProjection();

        D3DXMATRIX want;
        D3DXMatrixPerspectiveFovLH(&want, c.fieldOfView, c.aspect, r->nearPlane, r->farPlane);
        EXPECT_EQ(recording->Take(), (Calls{Call("SetTransform", D3DTS_WORLD, Identity()),
                                            Call("SetTransform", D3DTS_VIEW, Identity()),
                                            Call("SetTransform", D3DTS_PROJECTION, want)}));
        EXPECT_EQ(std::memcmp(r->currentProjection.m, want.m, sizeof want.m), 0);
        // The same values seen through the matrix itself.
        const float m00 = r->currentProjection.m[0], m11 = r->currentProjection.m[5];
        // m11 is the cotangent of half the field of view, and m00 is m11 / aspect.
        EXPECT_NEAR(2.0 * std::atan(1.0 / m11), c.fieldOfView, 1e-6);
        if (c.aspect == 1.0f) {
            EXPECT_EQ(m00, m11);
        } else {
            EXPECT_NEAR(m11 / m00, c.aspect, 1e-6);
        }
        r->SetState(kRenderTarget, kBackBuffer);
    }
}

// The half angle is the arctangent rounded once to single precision; a single-precision
// arctangent is one unit in the last place off for some heights.
TEST_F(Transforms, FieldOfViewIsTheArctangentRoundedOnce) {
    r->focalLength = 768.0f;
    std::vector<std::int32_t> wrong;
    for (std::int32_t height = 1; height <= 8192; ++height) {
        r->viewWidth = height;
        r->viewHeight = height;
        r->SetProjection();
        const auto t = static_cast<float>(height / (2.0 * 768.0));
        const auto halfAngle = static_cast<float>(std::atan(static_cast<long double>(t)));
        D3DXMATRIX want;
        // Doubling a float is exact here, so it adds no second rounding to the angle.
        D3DXMatrixPerspectiveFovLH(&want, 2.0f * halfAngle, 1.0f, r->nearPlane, r->farPlane);
        if (std::memcmp(r->currentProjection.m, want.m, sizeof want.m) != 0) {
            wrong.push_back(height);
        }
    }
    recording->Take();
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " heights, the first " << wrong.front();
}

TEST_F(Transforms, ViewMatrixIsSetWithItsSecondColumnNegated) {
    r->SetViewMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // Negation, so the zeros of the column become -0.
    const D3DMATRIX mirrored = {
        {{1, -0.0f, 0, 0}, {0, -1, 0, 0}, {0, -0.0f, 1, 0}, {0, -0.0f, 0, 1}}};
    EXPECT_EQ(recording->Take(), Calls{Call("SetTransform", D3DTS_VIEW, mirrored)});

    r->SetViewMatrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const D3DMATRIX want = {{{1, -2, 3, 4}, {5, -6, 7, 8}, {9, -10, 11, 12}, {13, -14, 15, 16}}};
    EXPECT_EQ(recording->Take(), Calls{Call("SetTransform", D3DTS_VIEW, want)});
    // currentView keeps the values as they were given; only the matrix sent to the device has the
    // negated column.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r->currentView.m[i], static_cast<float>(i + 1));
}

}  // namespace
}  // namespace drawing_test
