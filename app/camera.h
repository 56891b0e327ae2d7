// The orbiting camera: an eye on a sphere about the origin, moved by the held keys.
#pragma once

#include <cstdint>

#include "resources/vector_math.h"

struct Camera {
    float distance = 150.0f;
    float yaw = 2.5132742f;      // 0.8 pi
    float pitch = -0.62831855f;  // -0.2 pi
};

Vector3 CameraEye(const Camera& camera);

// Page Up/Down move in and out, the arrows turn; opposite keys cancel. Nothing is limited.
void MoveCamera(Camera& camera, const std::int32_t keys[256]);

// A view from the eye towards the origin.
void CameraView(Matrix4& view, const Vector3& eye);
