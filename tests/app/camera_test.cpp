/*
 * Checks the camera from its starting state through key input to the view matrix. MoveCamera
 * changes distance, yaw and pitch from a table of held keys, CameraEye turns these into a
 * position, and CameraView builds the matrix from that position.
 */
#include "app/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "platform/win32.h"

namespace {

TEST(CameraTest, StartsOnItsOrbitAndLooksAtTheOrigin) {
    const Camera camera;
    const Vector3 eye = CameraEye(camera);
    EXPECT_NEAR(eye.x, 71.3292, 1e-3);
    EXPECT_NEAR(eye.y, -88.1678, 1e-3);
    EXPECT_NEAR(eye.z, -98.1763, 1e-3);

    Matrix4 view;
    CameraView(view, eye);
    // The origin lies straight ahead at the camera's distance, the eye at the view's origin.
    EXPECT_NEAR(view.m[12], 0.0, 1e-3);
    EXPECT_NEAR(view.m[13], 0.0, 1e-3);
    // The last row is where the origin lands in view space. The expected eye has length 150, so
    // the origin must appear at that depth.
    EXPECT_NEAR(view.m[14], 150.0, 1e-3);
    for (int c = 0; c < 3; ++c) {
        // Transforms the eye as a row vector, translation included; it must land on zero in x, y
        // and z.
        const double moved =
            eye.x * view.m[c] + eye.y * view.m[4 + c] + eye.z * view.m[8 + c] + view.m[12 + c];
        EXPECT_NEAR(moved, 0.0, 1e-3) << c;
    }
}

TEST(CameraTest, HeldKeysMoveItAndOppositeKeysCancel) {
    struct Case {
        std::initializer_list<WPARAM> held;
        float distance, yaw, pitch;  // changes
    } cases[] = {
        {{VK_PRIOR}, -10, 0, 0},        {{VK_NEXT}, 10, 0, 0},
        {{VK_LEFT}, 0, -0.01f, 0},      {{VK_RIGHT}, 0, 0.01f, 0},
        {{VK_UP}, 0, 0, -0.01f},        {{VK_DOWN}, 0, 0, 0.01f},
        {{VK_PRIOR, VK_NEXT}, 0, 0, 0}, {{VK_LEFT, VK_RIGHT}, 0, 0, 0},
        {{VK_UP, VK_DOWN}, 0, 0, 0},    {{VK_ESCAPE, VK_F12, VK_HOME, VK_END}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // One slot per virtual key code, nonzero while the key is held.
        std::int32_t keys[256] = {};
        for (WPARAM key : c.held) keys[key] = 1;
        Camera camera;
        MoveCamera(camera, keys);
        const Camera start;
        EXPECT_FLOAT_EQ(camera.distance - start.distance, c.distance) << *c.held.begin();
        // The angles get a tolerance because adding 0.01 to a float and subtracting the start
        // again leaves a rounding error.
        EXPECT_NEAR(camera.yaw - start.yaw, c.yaw, 1e-7) << *c.held.begin();
        EXPECT_NEAR(camera.pitch - start.pitch, c.pitch, 1e-7) << *c.held.begin();
    }
}

TEST(CameraTest, DistanceIsNotLimited) {
    std::int32_t keys[256] = {};
    keys[VK_PRIOR] = 1;
    Camera camera;
    // Sixteen steps of -10 take the distance from 150 to -10, past the origin.
    for (int frame = 0; frame < 16; ++frame) MoveCamera(camera, keys);
    EXPECT_EQ(camera.distance, -10.0f);
    Matrix4 view;
    CameraView(view, CameraEye(camera));  // behind the origin now, still a valid view
    for (float value : view.m) EXPECT_TRUE(std::isfinite(value));
}

}  // namespace
