// The D3DX helper the renderer uses, built into the program on every platform.
#include <cmath>

#include "platform/d3d9.h"

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear,
                                       float zFar) {
    if (!out) return nullptr;
    *out = D3DXMATRIX{};
    float t = std::tan(fovY / 2.0f);
    out->m[0][0] = 1.0f / (aspect * t);
    out->m[1][1] = 1.0f / t;
    out->m[2][2] = zFar / (zFar - zNear);
    out->m[2][3] = 1.0f;
    out->m[3][2] = zNear * zFar / (zNear - zFar);
    return out;
}
