/*
 * Turns a distance and two angles in radians into an eye position, shifts them by fixed steps for
 * held keys, and builds the view matrix from that eye.
 */
#include "app/camera.h"

#include <cmath>

#include "platform/win32.h"

namespace {

constexpr float distanceStep = 10.0f;
constexpr float angleStep = 0.01f;

}  // namespace

Vector3 CameraEye(const Camera& camera) {
    const double yaw = camera.yaw, pitch = camera.pitch, distance = camera.distance;
    // Yaw 0 and pitch 0 put the eye at (0, 0, distance); a small positive pitch raises y.
    return Vector3{static_cast<float>(std::sin(yaw) * std::cos(pitch) * distance),
                   static_cast<float>(std::sin(pitch) * distance),
                   static_cast<float>(std::cos(yaw) * std::cos(pitch) * distance)};
}

void MoveCamera(Camera& camera, const std::int32_t keys[256]) {
    // Steps apply per call, not per elapsed time.
    if (keys[VK_PRIOR]) camera.distance -= distanceStep;
    if (keys[VK_NEXT]) camera.distance += distanceStep;
    if (keys[VK_LEFT]) camera.yaw -= angleStep;
    if (keys[VK_RIGHT]) camera.yaw += angleStep;
    if (keys[VK_UP]) camera.pitch -= angleStep;
    if (keys[VK_DOWN]) camera.pitch += angleStep;
}

void CameraView(Matrix4& view, const Vector3& eye) {
    view.SetIdentity();
    view.LookAt(eye.x, eye.y, eye.z, -eye.x, -eye.y, -eye.z, 0.0f);
}
