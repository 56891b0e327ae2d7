// The renderer: one global object over the Direct3D 9 device, holding the named settings, the
// texture tables, the offscreen render targets, the vertex-buffer containers and the view.
//
// The one instance is `renderer` (below), built by static construction before WinMain and used
// from the main thread only. Its methods live in one file per concern:
//   render/renderer.cpp        construction, exit-time release, ReleaseDevice
//   render/settings.cpp        named settings
//   render/device.cpp          SetWindow, Init, BeginFrame and recovery, Clear, Present
//   render/state_commands.cpp  SetState, SwitchRenderTarget, ReturnToBackBuffer
//                              (render/state_names.h names its numbers and the settings)
//   render/quads.cpp           DrawQuad, FlushQuads, EndFrame
//   render/texture_slots.cpp   LoadTexture, SelectTexture
//   render/transforms.cpp      SetProjection, SetViewMatrix
#pragma once

#include <cstdint>

#include "platform/d3d9.h"
#include "platform/win32.h"
#include "render/state_names.h"
#include "resources/chain_list.h"
#include "resources/device_owner.h"
#include "resources/resource_list.h"
#include "resources/vector_math.h"
#include "resources/vertex_buffer_container.h"

// One named integer setting. Names of up to 63 characters; longer ones are cut there.
struct Setting {
    char name[64];
    std::int32_t hash;  // sum of the name's bytes, each as 0 to 255
    std::int32_t value;
};

inline constexpr std::int32_t kSettingNameSize = 64;
// GetSettingValue's answer for a name that does not exist.
inline constexpr std::int32_t kNoSetting = -666;

// Pre-transformed vertex of the screen-space quads (XYZRHW | DIFFUSE | TEX1).
struct QuadVertex {
    float x;
    float y;
    float z;
    float rhw;
    D3DCOLOR colour;
    float u;
    float v;
};
static_assert(sizeof(QuadVertex) == 28);

inline constexpr DWORD kQuadVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
inline constexpr std::int32_t kQuadBatchTriangles = 512;
inline constexpr std::int32_t kQuadBatchBytes = kQuadBatchTriangles * 3 * 28;  // 43,008

inline constexpr std::int32_t kRenderTargetSlots = 10;
// renderTargetId while the back buffer is the render target.
inline constexpr std::int32_t kBackBufferTarget = kBackBuffer;
// currentTextureSlot while no slot is bound.
inline constexpr std::int32_t kNoTextureSlot = -555;
inline constexpr std::int32_t kVertexContainerCount = 4;

class Renderer final : public DeviceOwner {
  public:
    Renderer();
    // Exit-time release: deletes the two texture-list headers and nothing more; the device and
    // what lives on it end with the process.
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // --- named settings -------------------------------------------------------------------
    ChainList<Setting> settings;

    // --- render-target selection ----------------------------------------------------------
    std::int32_t renderTargetId = kBackBufferTarget;
    std::int32_t storedState20 = 1;
    // Set by the caller to ask for stencil; Init leaves it 1 only when the depth buffer has it.
    std::uint8_t stencilAvailable = 0;
    std::int32_t renderTargetCount = 0;

    // --- state-command memory -------------------------------------------------------------
    std::uint8_t specularWanted = 1;
    std::int32_t storedState25 = 0;
    std::int32_t storedState26 = 0;

    // --- render-target sizes --------------------------------------------------------------
    std::int32_t renderTargetSizes[kRenderTargetSlots] = {128, 256, 256, 256, 256,
                                                          256, 256, 256, 256, 256};
    std::uint8_t renderTargetSizesSet = 0;

    // --- texture lists --------------------------------------------------------------------
    ResourceList* textureList = nullptr;  // the texture table, slots 0 to 2047
    ResourceList* auxTextureList = nullptr;

    // --- quad batch -----------------------------------------------------------------------
    std::int32_t quadBatchCount = 0;       // triangles queued
    QuadVertex* quadBatch = nullptr;       // kQuadBatchBytes, null while batching is off
    QuadVertex* quadBatchStash = nullptr;  // a batch parked by SetState(27, 88)

    // --- device block ---------------------------------------------------------------------
    std::int32_t adapterIndex = -1;  // -1 until a device has been made
    std::int32_t stateToggle = 1;
    D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;  // display mode of adapter 0, also the back buffer
    D3DFORMAT renderTargetFormat = D3DFMT_UNKNOWN;
    D3DFORMAT renderTargetDepthFormat = D3DFMT_UNKNOWN;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* d3dDevice = nullptr;
    IDirect3DDevice9* CurrentDevice() const override { return d3dDevice; }

    // --- offscreen render targets (slots -1 to -10) ---------------------------------------
    IDirect3DTexture9* renderTargetTextures[kRenderTargetSlots] = {};
    IDirect3DSurface9* renderTargetColour[kRenderTargetSlots] = {};
    IDirect3DSurface9* renderTargetDepth[kRenderTargetSlots] = {};
    D3DVIEWPORT9 renderTargetViewports[kRenderTargetSlots] = {};

    // --- back-buffer surfaces, held while an offscreen target is current ------------------
    IDirect3DSurface9* savedBackBuffer = nullptr;
    IDirect3DSurface9* savedDepthStencil = nullptr;

    // --- device description ---------------------------------------------------------------
    D3DCAPS9 deviceCaps = {};
    D3DPRESENT_PARAMETERS presentParameters = {};  // given unchanged to every Reset

    // --- saved viewport and stage memory --------------------------------------------------
    D3DVIEWPORT9 savedViewport = {};
    std::int32_t stage0ColourOp = D3DTOP_MODULATE;
    std::int32_t stage1ColourOp = D3DTOP_MODULATE;

    // --- window ---------------------------------------------------------------------------
    HWND windowHandle = nullptr;

    // --- view settings --------------------------------------------------------------------
    std::int32_t viewWidth = 1024;
    std::int32_t viewHeight = 768;
    float pixelAspect = 1.0f;
    float focalLength = 768.0f;  // pixels at which one unit covers one pixel
    float nearPlane = 0.1f;
    float farPlane = 3000.0f;

    // --- render-target switch -------------------------------------------------------------
    std::uint8_t renderTargetsEnabled = 0;
    std::int32_t renderTargetBaseSize = 256;

    // --- vertex-buffer containers, created by Init in this order --------------------------
    VertexBufferContainer vertexContainers[kVertexContainerCount];

    // --- texture binding ------------------------------------------------------------------
    std::int32_t currentTextureSlot = kNoTextureSlot;

    // --- transforms -----------------------------------------------------------------------
    Matrix4 currentView;        // as last given to SetViewMatrix, not mirrored
    Matrix4 currentProjection;  // as last set by SetProjection

    // --- named settings -------------------------------------------------------------------
    // The value's address, creating the setting with 0 when it does not exist.
    std::int32_t* GetSetting(const char* name);
    // The value, or kNoSetting (-666) for an absent name; never creates.
    std::int32_t GetSettingValue(const char* name);
    // The record or null; leaves `settings.cursor` after the record found.
    Setting* FindSetting(const char* name);
    void CreateSetting(const char* name);
    void SetDefaultSettings();

    // --- device and frames ----------------------------------------------------------------
    void SetWindow(HWND window);
    // 1 when the device is ready; 0 when Direct3D or both device types fail; E_FAIL when the
    // display mode cannot be read. `mode` 1 prefers an adapter with 16-bit colour.
    std::int32_t Init(std::int32_t width, std::int32_t height, std::int32_t mode);
    // True when a scene has been begun. Recovers a device that may be reset (that frame is not
    // drawn).
    bool BeginFrame();
    // Clears target, depth (and stencil when available) and sets the modulate stage set-up.
    void Clear();
    HRESULT Present();
    // Releases everything the renderer made on the device, then the device and Direct3D. The
    // show never calls it (the device lives until the process ends); it lets a process make a
    // device more than once.
    void ReleaseDevice();

    // --- render-state commands ------------------------------------------------------------
    void SetState(std::uint32_t type, std::int32_t value);
    // Type 9 values 13, 14 and 38 to 47.
    void SwitchRenderTarget(std::int32_t value);
    // Makes the back buffer current again and gives back the surfaces held for it.
    void ReturnToBackBuffer();

    // --- screen-space quads ---------------------------------------------------------------
    HRESULT DrawQuad(float x, float y, float width, float height, float uLeft, float vTop,
                     float uRight, float vBottom, float red, float green, float blue);
    void FlushQuads();
    // Flushes, returns to the back buffer and ends the scene.
    void EndFrame();

    // --- texture slots --------------------------------------------------------------------
    void LoadTexture(std::int32_t slot, std::int32_t width, std::int32_t height,
                     const std::uint8_t* pixels, std::int32_t sourceWidth,
                     std::int32_t sourceHeight, std::uint32_t flags);
    void SelectTexture(std::int32_t slot);

    // --- transforms -----------------------------------------------------------------------
    void SetProjection();
    void SetViewMatrix(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                       float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                       float m32, float m33);

  private:
    // Init step by step.
    void ChooseAdapter(std::int32_t mode);
    void ChooseDepthStencil();
    void PublishCaps();
    DWORD ChooseVertexProcessing();
    void MakeRenderTargetSizes();
    void CreateContainers();
    void CreateRenderTargets();
    void ReleaseRenderTargets();
    void SetClosingStates();
    // Recovery after DEVICENOTRESET.
    void Recover();
};

extern Renderer renderer;
