// Device creation for the program's window, frame begin with lost-device recovery, clear and
// present.
#include <algorithm>
#include <climits>

#include "platform/host.h"
#include "render/renderer.h"

namespace {

// The containers' flags, in the order they are created: position and colour (dynamic), the
// same with one texture set, a second position-and-colour one, and three texture sets.
constexpr std::uint32_t kContainerFlags[kVertexContainerCount] = {0x83, 0x87, 0x03, 0x687};
// Every container gets the same room for vertices and indices, whatever its flags;
// CreateContainers hands both numbers to Create.
constexpr std::int32_t kContainerVertices = 20000;
constexpr std::int32_t kContainerIndices = 20000;

// Tried in order with the first match taken, so the deepest buffer wins. D24S8 is missing because
// ChooseDepthStencil tries it separately, and only when stencil was asked for.
constexpr D3DFORMAT kBackBufferDepthFormats[] = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
// In order of preference: a format with alpha comes first, and the ones without it are taken only
// when the adapter refuses it.
constexpr D3DFORMAT kTargetFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8};
// Here a stencil format leads the list, whatever stencilAvailable holds.
constexpr D3DFORMAT kTargetDepthFormats[] = {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};

// Takes the pointer by reference so the caller's own copy becomes null. A second call on the same
// pointer then does nothing, which lets release code run over slots that are already empty.
template <typename T>
void ReleaseAndClear(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// renderTargetCount is a public field; never index past the ten targets, whatever it holds.
std::int32_t TargetCount(std::int32_t renderTargetCount) {
    // A count of 12 becomes 10, and -3 becomes 0, which makes the loops over the targets run no
    // turns at all.
    return std::clamp(renderTargetCount, 0, kRenderTargetSlots);
}

}  // namespace

// Only stores the handle. It has to come before Init, which copies the handle into the present
// parameters and passes it to CreateDevice.
void Renderer::SetWindow(HWND window) {
    windowHandle = window;
}

// The steps depend on each other: the adapter decides whose caps are read, the caps decide vertex
// processing and the largest target size, and the device must exist before containers and targets
// are made. E_FAIL is not zero either, so only a comparison with 1 tells success.
std::int32_t Renderer::Init(std::int32_t width, std::int32_t height, std::int32_t mode) {
    viewWidth = width;
    viewHeight = height;

    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (direct3d == nullptr) return 0;

    ChooseAdapter(mode);

    // Fields not set below stay zero, which means no multisampling and the refresh rate of 0 that
    // a windowed device requires.
    presentParameters = {};
    presentParameters.Windowed = TRUE;
    presentParameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    presentParameters.EnableAutoDepthStencil = TRUE;

    D3DDISPLAYMODE displayMode{};
    if (FAILED(direct3d->GetAdapterDisplayMode(0, &displayMode))) return E_FAIL;
    adapterFormat = displayMode.Format;
    // A back buffer in the desktop's own format needs no colour conversion when it is presented to
    // the window.
    presentParameters.BackBufferFormat = adapterFormat;

    ChooseDepthStencil();

    // A negative size would turn into a huge unsigned one, so it becomes 0, and for a windowed
    // device Direct3D replaces 0 with the size of the window's client area.
    presentParameters.BackBufferWidth = static_cast<UINT>(std::max(width, 0));
    presentParameters.BackBufferHeight = static_cast<UINT>(std::max(height, 0));
    presentParameters.BackBufferCount = 1;
    presentParameters.hDeviceWindow = windowHandle;
    presentParameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // Present waits for the vertical retrace, so the display's refresh rate limits the frame rate.
    presentParameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;

    // No texture of an old device may survive into the new one.
    textureList->Destroy();

    // Cleared first because the result of GetDeviceCaps is not tested: caps that were not filled
    // in read as no shaders and no optional features.
    deviceCaps = {};
    direct3d->GetDeviceCaps(static_cast<UINT>(adapterIndex), D3DDEVTYPE_HAL, &deviceCaps);
    PublishCaps();
    const DWORD behaviour = ChooseVertexProcessing();

    d3dDevice = nullptr;
    if (FAILED(direct3d->CreateDevice(static_cast<UINT>(adapterIndex), D3DDEVTYPE_HAL, windowHandle,
                                      behaviour, &presentParameters, &d3dDevice))) {
        // Without a hardware device the reference rasteriser is tried on the same adapter. It runs
        // in software, so software vertex processing replaces the chosen behaviour.
        d3dDevice = nullptr;
        if (FAILED(direct3d->CreateDevice(static_cast<UINT>(adapterIndex), D3DDEVTYPE_REF,
                                          windowHandle, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                          &presentParameters, &d3dDevice))) {
            d3dDevice = nullptr;
            return 0;
        }
    }
    // An earlier device keeps its place as the first one; ReleaseDevice clears firstDevice only
    // when it is this renderer's own.
    if (firstDevice == nullptr) firstDevice = d3dDevice;

    // Sizes are settled before CreateRenderTargets reads them.
    MakeRenderTargetSizes();
    CreateContainers();
    if (renderTargetsEnabled) CreateRenderTargets();
    SetClosingStates();

    renderTargetId = kBackBufferTarget;
    stateToggle = 1;
    return 1;
}

// Takes the first adapter whose hardware device passes the full-screen format test, and stays with
// adapter 0 when there is just one or none passes.
void Renderer::ChooseAdapter(std::int32_t mode) {
    adapterIndex = 0;
    const UINT count = direct3d->GetAdapterCount();
    if (count <= 1) return;
    for (UINT adapter = 0; adapter < count; ++adapter) {
        bool passes;
        // Either 16-bit layout will do, 5-6-5 or 5-5-5; other modes ask for 32-bit colour.
        if (mode == 1) {
            passes = SUCCEEDED(direct3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, D3DFMT_R5G6B5,
                                                         D3DFMT_R5G6B5, FALSE)) ||
                     SUCCEEDED(direct3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5,
                                                         D3DFMT_X1R5G5B5, FALSE));
        } else {
            passes = SUCCEEDED(direct3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                         D3DFMT_X8R8G8B8, FALSE));
        }
        if (passes) {
            adapterIndex = static_cast<std::int32_t>(std::min<UINT>(adapter, INT_MAX));
            return;
        }
    }
}

// Always asked of adapter 0, whose display mode gave the back-buffer format.
void Renderer::ChooseDepthStencil() {
    // The display format and the render-target format are the same argument twice, because the
    // back buffer was given the display's format.
    const auto matches = [this](D3DFORMAT format) {
        return SUCCEEDED(direct3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, adapterFormat,
                                                          adapterFormat, format));
    };
    D3DFORMAT chosen = D3DFMT_UNKNOWN;
    // stencilAvailable is both request and answer. It enters as the caller's wish and leaves as 1
    // only if D24S8 matched; a wish of 1 with no match ends as 0 and falls through to the plain
    // depth formats.
    if (stencilAvailable && matches(D3DFMT_D24S8)) {
        chosen = D3DFMT_D24S8;
        stencilAvailable = 1;
    } else {
        stencilAvailable = 0;
        for (D3DFORMAT format : kBackBufferDepthFormats) {
            if (matches(format)) {
                chosen = format;
                break;
            }
        }
    }
    presentParameters.AutoDepthStencilFormat = chosen;
    // Format 0 is no depth format at all: without a match the device gets no depth buffer.
    if (chosen == D3DFMT_UNKNOWN) presentParameters.EnableAutoDepthStencil = FALSE;
}

// The width is capped at INT_MAX so a large unsigned value cannot turn negative. The shader and
// two-sided stencil settings are only raised to 1 here and otherwise keep their value, while the
// LOD bias setting is written either way.
void Renderer::PublishCaps() {
    *GetSetting(kSettingLargestTexture) =
        static_cast<std::int32_t>(std::min<DWORD>(deviceCaps.MaxTextureWidth, INT_MAX));
    // The mask drops the tag in the upper half and leaves major and minor: version 1.4 is 0x0104
    // and fails against 0x0200, version 3.0 is 0x0300 and passes.
    if ((deviceCaps.PixelShaderVersion & 0xFFFF) >= (D3DPS_VERSION(2, 0) & 0xFFFF)) {
        *GetSetting(kSettingPixelShaders2) = 1;
    }
    if (deviceCaps.StencilCaps & D3DSTENCILCAPS_TWOSIDED) *GetSetting(kSettingTwoSidedStencil) = 1;
    *GetSetting(kSettingLodBias) = (deviceCaps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS) ? 1 : 0;
}

// Also decides shadowMode, which tells Recover whether the containers must be released and remade
// around a Reset. It is true only together with mixed processing.
DWORD Renderer::ChooseVertexProcessing() {
    // FPU_PRESERVE keeps Direct3D from switching the calling thread's floating-point unit to
    // single precision, which would reduce the precision of the program's own double arithmetic.
    constexpr DWORD kSoftware = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
    constexpr DWORD kMixed = D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
    // Only a stored 0 refuses mixed processing. An absent setting reads as kNoSetting, which is
    // not 0, and counts as wanted.
    if (GetSettingValue(kSettingMixedVertexWanted) == 0) {
        shadowMode = false;
        return kSoftware;
    }
    *GetSetting(kSettingHardwareVertex) = 1;
    shadowMode = true;
    // Vertex shader 1.x (1.1 included) and none at all get software processing.
    const DWORD major = (deviceCaps.VertexShaderVersion >> 8) & 0xFF;
    // Version 0xFFFE0101 gives major 1 and falls back to software; 0xFFFE0200 gives 2 and keeps
    // mixed processing.
    if (major <= 1) {
        *GetSetting(kSettingHardwareVertex) = 0;
        shadowMode = false;
        return kSoftware;
    }
    return kMixed;
}

// The table is filled once: a base of 256 gives 128 for the first target and 256 for the other
// nine. Later changes to the base size have no effect while renderTargetSizesSet holds.
void Renderer::MakeRenderTargetSizes() {
    if (!renderTargetSizesSet) {
        renderTargetSizes[0] = renderTargetBaseSize / 2;
        for (std::int32_t i = 1; i < kRenderTargetSlots; ++i) {
            renderTargetSizes[i] = renderTargetBaseSize;
        }
        renderTargetSizesSet = 1;
    }
    // PublishCaps must have stored this setting already, since an absent one would read as -666
    // and pull every size down to that. The limit is applied on each Init and can only shrink the
    // sizes.
    const std::int32_t largest = GetSettingValue(kSettingLargestTexture);
    for (std::int32_t& size : renderTargetSizes) size = std::min(size, largest);
}

void Renderer::CreateContainers() {
    for (std::int32_t i = 0; i < kVertexContainerCount; ++i) {
        VertexBufferContainer& container = vertexContainers[i];
        // Create receives nothing but sizes, so flags and device are put in place before the call.
        container.flags = kContainerFlags[i];
        // The renderer's own device, which is firstDevice unless the process made another.
        container.device = d3dDevice;
        container.Create(kContainerVertices, kContainerIndices, 0);
    }
}

// All or nothing: any failure clears renderTargetsEnabled, and whatever had been made by then is
// released at the end.
void Renderer::CreateRenderTargets() {
    renderTargetFormat = D3DFMT_UNKNOWN;
    bool formatFound = false;
    for (D3DFORMAT format : kTargetFormats) {
        if (SUCCEEDED(direct3d->CheckDeviceFormat(
                static_cast<UINT>(adapterIndex), D3DDEVTYPE_HAL, presentParameters.BackBufferFormat,
                D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, format))) {
            renderTargetFormat = format;
            formatFound = true;
            break;
        }
    }
    if (!formatFound) {
        renderTargetsEnabled = 0;
        return;
    }

    // The pointers are overwritten without a Release, so targets of an earlier device must be gone
    // before this runs. Starting from null lets the final release skip what was never made.
    const std::int32_t count = TargetCount(renderTargetCount);
    for (std::int32_t i = 0; i < count; ++i) {
        renderTargetTextures[i] = nullptr;
        renderTargetColour[i] = nullptr;
        renderTargetDepth[i] = nullptr;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const UINT size = static_cast<UINT>(std::max(renderTargetSizes[i], 0));
        if (FAILED(d3dDevice->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET,
                                            renderTargetFormat, D3DPOOL_DEFAULT,
                                            &renderTargetTextures[i], nullptr))) {
            renderTargetTextures[i] = nullptr;
            renderTargetsEnabled = 0;
        }
        // GetSurfaceLevel adds a reference of its own, so the colour surface needs a separate
        // Release beside its texture's.
        if (renderTargetTextures[i] != nullptr &&
            FAILED(renderTargetTextures[i]->GetSurfaceLevel(0, &renderTargetColour[i]))) {
            renderTargetColour[i] = nullptr;
            renderTargetsEnabled = 0;
        }
        bool depthFound = false;
        for (D3DFORMAT format : kTargetDepthFormats) {
            if (SUCCEEDED(direct3d->CheckDepthStencilMatch(static_cast<UINT>(adapterIndex),
                                                           D3DDEVTYPE_HAL, adapterFormat,
                                                           renderTargetFormat, format))) {
                renderTargetDepthFormat = format;
                depthFound = true;
                break;
            }
        }
        if (!depthFound) renderTargetsEnabled = 0;
        // After a failure the remaining turns make no depth surface; the textures they still
        // create go in the release after the loop.
        if (!renderTargetsEnabled) continue;
        if (FAILED(d3dDevice->CreateDepthStencilSurface(size, size, renderTargetDepthFormat,
                                                        D3DMULTISAMPLE_NONE, 0, TRUE,
                                                        &renderTargetDepth[i], nullptr))) {
            renderTargetDepth[i] = nullptr;
            renderTargetsEnabled = 0;
            continue;
        }
        // The viewport covers the whole target with the full depth range, in the size its surfaces
        // were made with.
        renderTargetViewports[i] = {0, 0, size, size, 0.0f, 1.0f};
    }
    if (!renderTargetsEnabled) ReleaseRenderTargets();
}

// Everything made for the offscreen targets goes, and the pointers with it: the state commands
// and texture slots take a missing target to be null.
void Renderer::ReleaseRenderTargets() {
    for (std::int32_t i = 0; i < TargetCount(renderTargetCount); ++i) {
        ReleaseAndClear(renderTargetTextures[i]);
        ReleaseAndClear(renderTargetColour[i]);
        ReleaseAndClear(renderTargetDepth[i]);
    }
}

// With the mip filter off, stages 0 and 1 sample only a texture's top level, smoothed linearly.
void Renderer::SetClosingStates() {
    d3dDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    d3dDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d3dDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d3dDevice->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d3dDevice->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d3dDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    d3dDevice->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

// False means no scene is open and the frame should be skipped. A lost device simply gives false
// again each frame until it reports that it may be reset.
bool Renderer::BeginFrame() {
    if (d3dDevice == nullptr) return false;
    const HRESULT level = d3dDevice->TestCooperativeLevel();
    if (level == D3D_OK) {
        d3dDevice->BeginScene();
        return true;
    }
    // While the device is lost nothing can be done; the recovery runs once it may be reset.
    if (level == D3DERR_DEVICENOTRESET) Recover();
    return false;
}

// Reset fails while any default-pool resource is alive, hence the order: release, Reset, set
// states, rebuild.
void Renderer::Recover() {
    if (shadowMode) ContainerRegistry::ReleaseForDevice(d3dDevice);
    const std::int32_t count = TargetCount(renderTargetCount);
    if (renderTargetsEnabled) {
        // A surface whose texture could not be remade still blocks Reset, so each goes on its
        // own.
        for (std::int32_t i = 0; i < count; ++i) {
            ReleaseAndClear(renderTargetTextures[i]);
            ReleaseAndClear(renderTargetColour[i]);
            ReleaseAndClear(renderTargetDepth[i]);
        }
    }

    // A refused Reset leaves the device unusable: building on it could only make objects that
    // would block the next Reset. Everything is released by now, so the next frame's recovery
    // finds nothing to release and tries the Reset again.
    if (FAILED(d3dDevice->Reset(&presentParameters))) return;

    // Reset returns the device to its default states, where lighting is on and filtering takes the
    // nearest texel.
    d3dDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    d3dDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d3dDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    if (shadowMode) ContainerRegistry::RecreateForDevice(d3dDevice);

    if (!renderTargetsEnabled) return;
    for (std::int32_t i = 0; i < count; ++i) {
        const UINT size = static_cast<UINT>(std::max(renderTargetSizes[i], 0));
        // Sizes and formats are those Init settled on. A failure here leaves a null pointer but
        // keeps the targets enabled, so the next recovery tries to make them again.
        if (FAILED(d3dDevice->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET,
                                            renderTargetFormat, D3DPOOL_DEFAULT,
                                            &renderTargetTextures[i], nullptr))) {
            renderTargetTextures[i] = nullptr;
        }
        if (renderTargetTextures[i] != nullptr &&
            FAILED(renderTargetTextures[i]->GetSurfaceLevel(0, &renderTargetColour[i]))) {
            renderTargetColour[i] = nullptr;
        }
        if (FAILED(d3dDevice->CreateDepthStencilSurface(size, size, renderTargetDepthFormat,
                                                        D3DMULTISAMPLE_NONE, 0, TRUE,
                                                        &renderTargetDepth[i], nullptr))) {
            renderTargetDepth[i] = nullptr;
        }
        renderTargetViewports[i] = {0, 0, size, size, 0.0f, 1.0f};
    }
    // Every target starts black with depth 1.0.
    for (std::int32_t i = 0; i < count; ++i) {
        // Clear works on whatever target is current, so each one is selected first; the back
        // buffer is selected again after the loop.
        SetState(kRenderTarget, kFirstTarget + i);
        SetState(kDepthTest, kOn);
        Clear();
    }
    SetState(kRenderTarget, kBackBuffer);
}

void Renderer::Clear() {
    if (d3dDevice == nullptr) return;
    DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    // Direct3D refuses the whole clear when stencil is requested on a depth buffer without stencil
    // bits.
    if (stencilAvailable) flags |= D3DCLEAR_STENCIL;
    d3dDevice->Clear(0, nullptr, flags, 0, 1.0f, 0);

    // Stage 0 multiplies texture by vertex colour, so 0.5 times 0.5 gives 0.25. Stage 1 is off,
    // which ends the blending there, but its arguments are set so that changing its operation is
    // enough to use it.
    d3dDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3dDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3dDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3dDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d3dDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3dDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d3dDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d3dDevice->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3dDevice->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d3dDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d3dDevice->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3dDevice->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
}

HRESULT Renderer::Present() {
    if (d3dDevice == nullptr) return D3DERR_INVALIDCALL;
    const HRESULT result = d3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
    platform::PaceFrame();
    return result;
}

// Everything living on the device goes before the device, and the device before Direct3D. Init can
// then run again.
void Renderer::ReleaseDevice() {
    ReleaseAndClear(savedBackBuffer);
    ReleaseAndClear(savedDepthStencil);
    renderTargetId = kBackBufferTarget;
    // Goes over all ten slots instead of renderTargetCount, so lowering that public field after
    // Init leaves no target behind.
    for (std::int32_t i = 0; i < kRenderTargetSlots; ++i) {
        ReleaseAndClear(renderTargetTextures[i]);
        ReleaseAndClear(renderTargetColour[i]);
        ReleaseAndClear(renderTargetDepth[i]);
    }
    for (VertexBufferContainer& container : vertexContainers) {
        container.ReleaseBuffers();
        container.device = nullptr;
    }
    textureList->Destroy();
    auxTextureList->Destroy();
    // Compared before the release below, which sets d3dDevice to null.
    if (d3dDevice != nullptr && firstDevice == d3dDevice) firstDevice = nullptr;
    ReleaseAndClear(d3dDevice);
    ReleaseAndClear(direct3d);
    adapterIndex = -1;
}
