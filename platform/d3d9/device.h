// The device front: Direct3D 9's argument checks, result codes, state storage and device
// loss, over the rasterizer (raster.h) and a presenter (present.h).
#pragma once

#include <atomic>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/d3d9.h"
#include "platform/d3d9/objects.h"
#include "platform/d3d9/present.h"
#include "platform/d3d9/raster/raster.h"

namespace d3d9sw {

// Holds Direct3D 9 state as the caller sets it and turns it into rasterizer input only when
// something is drawn. Setters store raw values in arrays indexed by Direct3D's own enumerators.
// DrawPrimitiveUP decodes vertices into scratch vectors, has BuildDrawState translate the stored
// values, then draws into the bound render target and depth buffer. Initialise must succeed before
// the device is used, and drawing needs a scene begun with BeginScene. The device state decides
// whether a valid draw has any effect.
class Direct3D;

// In any state other than Operational, DrawPrimitiveUP still checks its arguments but then returns
// D3D_OK without drawing.
enum class DeviceState { Operational, Lost, NotReset };

class Device final : public IDirect3DDevice9 {
  public:
    Device(Direct3D* parent, D3DDEVTYPE type, HWND window);
    ~Device();
    // Validates and completes `parameters` (as Direct3D writes back defaults) and builds the
    // swap chain; on failure the device must be deleted.
    HRESULT Initialise(D3DPRESENT_PARAMETERS* parameters);

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow,
                    const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                      IDirect3DSurface9** surface, HANDLE* shared) override;

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;

    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride) override;

    // Resource bookkeeping for Reset.
    void Track(Lifetime* resource);
    void Untrack(Lifetime* resource);

    void Lose();
    void Restore();
    DeviceState State() const { return state_; }

  private:
    HRESULT BuildSwapChain(const D3DPRESENT_PARAMETERS& parameters);
    void SetDefaultStates();
    void UnbindAll();
    void BindRenderTarget(Surface* surface);
    void BindDepthStencil(Surface* surface);
    void FullViewport();
    HWND Window() const;
    bool WindowLost();
    // Fills `state` from the stored states and the bound surfaces. It returns false when the clip
    // rectangle is empty, which means there is nothing to draw rather than an error. The result
    // points into views_, so it is good only until the next call.
    bool BuildDrawState(DrawState* state);
    Frame BackBufferFrame();
    bool FlipsToLastFrame() const;
    void AttachPresenter(HWND window);
    void DrawIntoWindow();
    // Before the back buffer's held colour is relied on: another frame may have been copied over
    // it.
    void CheckWindowOverwrite();

    Direct3D* parent_;
    D3DDEVTYPE type_;
    HWND focusWindow_;
    // Starts at one because the creator already owns a reference.
    std::atomic<ULONG> refs_{1};
    DeviceState state_ = DeviceState::Operational;
    bool forcedLoss_ = false;  // by d3d9ext::LoseDevice, until RestoreDevice
    bool inScene_ = false;

    D3DPRESENT_PARAMETERS parameters_{};
    Surface* backBuffer_ = nullptr;    // internal reference
    Surface* autoDepth_ = nullptr;     // internal reference, or null
    Surface* renderTarget_ = nullptr;  // internal reference
    Surface* depthStencil_ = nullptr;  // internal reference, or null
    // A null entry is an unbound stage. A stage whose colour operation reads a texture that is not
    // bound ends the texture cascade there.
    Texture* textures_[kStageCount] = {};

    // Every state is kept as the DWORD the caller passed, even where it carries a float. Depth
    // biases and the mip bias, for example, are reinterpreted bit for bit when a draw is built.
    DWORD renderStates_[D3DRS_LIMIT] = {};
    DWORD stageStates_[kStageCount][D3DTSS_LIMIT] = {};
    // Sampler s serves texture stage s, so both arrays have the same first dimension.
    DWORD samplerStates_[kStageCount][D3DSAMP_LIMIT] = {};
    // Indexed by transform state. World matrices start at 256, so D3DTS_WORLDMATRIX(255) lands on
    // 511, the last entry.
    D3DMATRIX transforms_[512] = {};
    D3DVIEWPORT9 viewport_{};
    D3DMATERIAL9 material_{};
    // Decoded afresh at each draw. Zero names no vertex position, so a draw before SetFVF is
    // refused.
    DWORD fvf_ = 0;

    std::unordered_set<Lifetime*> tracked_;
    std::unique_ptr<Presenter> presenter_;
    HWND presenterWindow_ = nullptr;

    // Scratch of DrawPrimitiveUP, kept to avoid allocating per call.
    TextureView views_[kStageCount];
    // Resizing keeps the old elements, so each draw must overwrite every vertex field it uses,
    // including those its vertex format lacks.
    std::vector<Vertex> decoded_;
    std::vector<Triangle> triangles_;
};

}  // namespace d3d9sw
