// Fixed-function transforms: identity world and view, a perspective projection whose vertical
// field of view makes one unit at focalLength cover one pixel, and the camera's view matrix.
#include <cmath>
#include <cstring>

#include "render/renderer.h"

namespace {

D3DMATRIX ToD3D(const Matrix4& matrix) {
    D3DMATRIX out;
    static_assert(sizeof out.m == sizeof matrix.m);
    std::memcpy(out.m, matrix.m, sizeof out.m);
    return out;
}

}  // namespace

void Renderer::SetProjection() {
    const auto halfHeight = static_cast<float>(viewHeight / (2.0 * focalLength));
    // In double and rounded once: the float arctangent is a unit in the last place off for
    // some screen heights.
    const auto halfAngle = static_cast<float>(std::atan(static_cast<double>(halfHeight)));
    const float fieldOfView = 2.0f * halfAngle;

    Matrix4 identity;
    identity.SetIdentity();
    const D3DMATRIX identityD3D = ToD3D(identity);
    if (d3dDevice != nullptr) {
        d3dDevice->SetTransform(D3DTS_WORLD, &identityD3D);
        d3dDevice->SetTransform(D3DTS_VIEW, &identityD3D);
    }

    // The offscreen targets are square, so they keep aspect 1 unless "M" asks for the screen's.
    float aspect = 1.0f;
    if ((renderTargetId == kBackBufferTarget || GetSettingValue(kSettingScreenAspect) != 0) &&
        viewHeight != 0) {
        const auto width = static_cast<float>(viewWidth * static_cast<double>(pixelAspect));
        aspect = static_cast<float>(width / static_cast<double>(viewHeight));
    }

    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, fieldOfView, aspect, nearPlane, farPlane);
    if (d3dDevice != nullptr) d3dDevice->SetTransform(D3DTS_PROJECTION, &projection);
    std::memcpy(currentProjection.m, projection.m, sizeof currentProjection.m);
}

void Renderer::SetViewMatrix(float m00, float m01, float m02, float m03, float m10, float m11,
                             float m12, float m13, float m20, float m21, float m22, float m23,
                             float m30, float m31, float m32, float m33) {
    currentView.Set(m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33);
    // Mirroring y in view space: negate the second column.
    D3DMATRIX view = ToD3D(currentView);
    for (auto& row : view.m) row[1] = -row[1];
    if (d3dDevice != nullptr) d3dDevice->SetTransform(D3DTS_VIEW, &view);
}
