// Screen-space quads: drawn at once as a fan, or queued as triangle pairs in the quad batch and
// drawn together by FlushQuads.
#include <cmath>
#include <cstdlib>

#include "render/renderer.h"
#include "render/state_commands_detail.h"

namespace {

// factor x 255 truncated toward zero; only the low byte counts. Non-finite or huge factors,
// which would make the conversion undefined, give 0.
DWORD ColourByte(float factor) {
    const double scaled = factor * 255.0;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 2147483648.0) return 0;
    return static_cast<DWORD>(static_cast<std::int32_t>(scaled)) & 0xFFu;
}

D3DCOLOR QuadColour(float red, float green, float blue) {
    return 0xFF000000u | ColourByte(red) << 16 | ColourByte(green) << 8 | ColourByte(blue);
}

// The four corners, clockwise on the screen: top-left, top-right, bottom-right, bottom-left.
struct Corners {
    QuadVertex v[4];
};

Corners MakeCorners(float x, float y, float width, float height, float uLeft, float vTop,
                    float uRight, float vBottom, float rhw, D3DCOLOR colour) {
    const float right = x + width;
    const float bottom = y + height;
    constexpr float z = 0.01f;
    return {{
        {x, y, z, rhw, colour, uLeft, vTop},
        {right, y, z, rhw, colour, uRight, vTop},
        {right, bottom, z, rhw, colour, uRight, vBottom},
        {x, bottom, z, rhw, colour, uLeft, vBottom},
    }};
}

}  // namespace

HRESULT Renderer::DrawQuad(float x, float y, float width, float height, float uLeft, float vTop,
                           float uRight, float vBottom, float red, float green, float blue) {
    if (quadBatch != nullptr) {
        const auto rhw = static_cast<float>(nearPlane + 0.1);
        if (quadBatchCount > kQuadBatchTriangles - 1) FlushQuads();
        const Corners c = MakeCorners(x, y, width, height, uLeft, vTop, uRight, vBottom, rhw,
                                      QuadColour(red, green, blue));
        QuadVertex* triangle = quadBatch + quadBatchCount * 3;
        triangle[0] = c.v[0];
        triangle[1] = c.v[1];
        triangle[2] = c.v[2];
        triangle[3] = c.v[0];
        triangle[4] = c.v[2];
        triangle[5] = c.v[3];
        quadBatchCount += 2;
        return D3D_OK;
    }

    if (d3dDevice == nullptr) return D3DERR_INVALIDCALL;
    const D3DCOLOR colour = QuadColour(red, green, blue);
    const auto rhw = static_cast<float>(2.0 / (farPlane + nearPlane));
    const Corners c = MakeCorners(x, y, width, height, uLeft, vTop, uRight, vBottom, rhw, colour);
    d3dDevice->SetFVF(kQuadVertexFormat);
    return d3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, c.v, sizeof(QuadVertex));
}

void Renderer::FlushQuads() {
    if (quadBatchCount <= 0) return;
    // Without a device the queued triangles cannot be drawn; they are dropped all the same so
    // the batch never runs past its end.
    if (d3dDevice != nullptr && quadBatch != nullptr) {
        d3dDevice->SetFVF(kQuadVertexFormat);
        d3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(quadBatchCount), quadBatch,
                                   sizeof(QuadVertex));
    }
    quadBatchCount = 0;
}

void Renderer::EndFrame() {
    FlushQuads();
    if (renderTargetId != kBackBufferTarget) ReturnToBackBuffer();
    if (d3dDevice != nullptr) d3dDevice->EndScene();
}

namespace state_commands {

void SwitchQuadBatching(Renderer& r, std::int32_t value) {
    switch (value) {
        case kOn:
            // A parked buffer stays parked beside the new one, for 88 to resume with.
            if (r.quadBatch == nullptr) {
                r.quadBatch = static_cast<QuadVertex*>(std::malloc(kQuadBatchBytes));
            }
            r.quadBatchCount = 0;
            break;
        case kOff:
            std::free(r.quadBatch);
            r.quadBatch = nullptr;
            r.quadBatchCount = 0;
            break;
        case kBatchPark:
            r.quadBatchCount = 0;
            if (r.quadBatch != nullptr) {
                // Parking over a parked buffer would otherwise lose the older one.
                std::free(r.quadBatchStash);
                r.quadBatchStash = r.quadBatch;
                r.quadBatch = nullptr;
            } else {
                r.quadBatch = r.quadBatchStash;
                r.quadBatchStash = nullptr;
            }
            break;
        default:
            break;
    }
}

}  // namespace state_commands
