// Direct3DCreate9 and the IDirect3D9 object: one adapter, its display mode, capabilities and
// format checks, and device creation.
#include <atomic>
#include <new>

#include "platform/d3d9.h"
#include "platform/d3d9/device.h"
#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/refusal.h"
#include "platform/d3d9/window_link.h"

namespace d3d9sw {

namespace {

// Answers an application's questions about one adapter, numbered 0, and creates devices on it.
// Direct3DCreate9 hands out a Direct3D object, or whatever an installed hook returns in its place.
// The check methods refuse a wrong adapter or device type through InvalidCall before they look at
// formats, then want X8R8G8B8 as the adapter format. CreateDevice builds a Device that must
// initialise before the caller gets it. The d3d9ext functions at the end set the hook and reach
// Lose and Restore on a device.
bool IsDeviceType(D3DDEVTYPE type) {
    return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF;
}

}  // namespace

// Starts from an all-zero structure, so a capability that is not set here reads as unsupported.
// The type is copied unchecked; GetDeviceCaps checks it first. Apart from DeviceType, both types
// get the same values.
void FillCaps(D3DDEVTYPE type, D3DCAPS9* caps) {
    *caps = D3DCAPS9{};
    caps->DeviceType = type;
    caps->AdapterOrdinal = 0;
    // DRAWPRIMTLVERTEX, HWTRANSFORMANDLIGHT, HWRASTERIZATION
    caps->DevCaps = 0x400 | 0x10000 | 0x80000;
    // ZTEST, MIPMAPLODBIAS, SLOPESCALEDEPTHBIAS, DEPTHBIAS
    caps->RasterCaps = 0x10 | D3DPRASTERCAPS_MIPMAPLODBIAS | 0x02000000 | 0x04000000;
    caps->ZCmpCaps = 0xFF;
    caps->AlphaCmpCaps = 0xFF;
    caps->SrcBlendCaps = 0x1FFF;  // ZERO .. BOTHINVSRCALPHA
    caps->DestBlendCaps = 0x1FFF;
    // COLORFLATRGB, COLORGOURAUDRGB, ALPHAFLATBLEND, ALPHAGOURAUDBLEND
    caps->ShadeCaps = 0x2 | 0x8 | 0x1000 | 0x4000;
    // PERSPECTIVE, ALPHA, MIPMAP; neither POW2 nor NONPOW2CONDITIONAL: any size goes.
    caps->TextureCaps = 0x1 | 0x4 | 0x4000;
    // MIN/MAG point and linear, MIP point and linear
    caps->TextureFilterCaps = 0x100 | 0x200 | 0x10000 | 0x20000 | 0x1000000 | 0x2000000;
    caps->TextureAddressCaps = 0x1 | 0x2 | 0x4 | 0x8;  // WRAP, MIRROR, CLAMP, BORDER
    // This is 8192 a side, half of kMaxSurfaceSize, so the limit reported here holds for textures
    // and not for plain surfaces.
    caps->MaxTextureWidth = kMaxTextureSize;
    caps->MaxTextureHeight = kMaxTextureSize;
    caps->StencilCaps = 0x1FF;  // every operation, two-sided
    // The low word of FVFCaps is the number of texture coordinate sets, so the count goes in as it
    // is.
    caps->FVFCaps = kTexCoordSets;
    // DISABLE .. SUBTRACT
    caps->TextureOpCaps = 0x3FF;
    caps->MaxTextureBlendStages = kStageCount;
    caps->MaxSimultaneousTextures = kStageCount;
    caps->MaxPrimitiveCount = 0xFFFFF;
    caps->MaxVertexIndex = 0xFFFFFF;
    caps->MaxStreams = 16;
    caps->VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps->PixelShaderVersion = D3DPS_VERSION(2, 0);
}

Direct3D::Direct3D() = default;

ULONG Direct3D::AddRef() {
    return ++refs_;
}

ULONG Direct3D::Release() {
    if (refs_.load() == 0) return 0;
    // The new count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    ULONG now = --refs_;
    if (now == 0) delete this;
    return now;
}

UINT Direct3D::GetAdapterCount() {
    return 1;
}

// The size is asked of the desktop on each call, while the refresh rate and format are fixed. The
// format must stay the one the check methods demand as adapterFormat, or applications that pass it
// back would be refused. On failure `mode` is left untouched.
HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter != 0 || !mode) return InvalidCall("no such adapter, or no mode to fill");
    UINT width = 0, height = 0;
    if (!DesktopSize(&width, &height)) return D3DERR_NOTAVAILABLE;
    mode->Width = width;
    mode->Height = height;
    mode->RefreshRate = 60;
    mode->Format = D3DFMT_X8R8G8B8;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                  D3DFORMAT backBufferFormat, BOOL windowed) {
    if (adapter != 0 || !IsDeviceType(type)) return InvalidCall("no such adapter or device type");
    if (adapterFormat != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
    // A windowed application may leave the back buffer format unknown to take the display's own.
    // With `windowed` false the value has to pass IsColourFormat like any other.
    if (backBufferFormat == D3DFMT_UNKNOWN && windowed) return D3D_OK;
    return IsColourFormat(backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    DWORD usage, D3DRESOURCETYPE resourceType,
                                    D3DFORMAT checkFormat) {
    if (adapter != 0 || !IsDeviceType(type)) return InvalidCall("no such adapter or device type");
    if (adapterFormat != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
    constexpr DWORD kKnownUsage =
        D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    // One bit outside the four is enough to refuse, so a request for D3DUSAGE_AUTOGENMIPMAP is
    // answered as not available instead of being ignored.
    if (usage & ~kKnownUsage) return D3DERR_NOTAVAILABLE;
    switch (resourceType) {
        case D3DRTYPE_SURFACE:
            // Depth-stencil and render target exclude each other: with both bits set, even a depth
            // format is refused.
            if (usage & D3DUSAGE_DEPTHSTENCIL)
                return (!(usage & D3DUSAGE_RENDERTARGET) && IsDepthFormat(checkFormat))
                           ? D3D_OK
                           : D3DERR_NOTAVAILABLE;
            return IsColourFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        case D3DRTYPE_TEXTURE:
            // Depth textures are not sampled by this device.
            if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_NOTAVAILABLE;
            return IsColourFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        // Vertex buffers have no pixel format, so checkFormat is not looked at.
        case D3DRTYPE_VERTEXBUFFER:
            return D3D_OK;
        case D3DRTYPE_INDEXBUFFER:
            return (checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32)
                       ? D3D_OK
                       : D3DERR_NOTAVAILABLE;
    }
    // Resource types without a case, such as cube and volume textures, end here.
    return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat,
                                         D3DFORMAT depthStencilFormat) {
    if (adapter != 0 || !IsDeviceType(type)) return InvalidCall("no such adapter or device type");
    if (adapterFormat != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
    // There is no table of pairs: each format is judged alone, so every accepted colour format
    // goes with every accepted depth format.
    return (IsColourFormat(renderTargetFormat) && IsDepthFormat(depthStencilFormat))
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter != 0 || !IsDeviceType(type) || !caps)
        return InvalidCall("no such adapter or device type, or no caps to fill");
    FillCaps(type, caps);
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                               DWORD behaviourFlags, D3DPRESENT_PARAMETERS* parameters,
                               IDirect3DDevice9** device) {
    // Checked before the other arguments so that the pointer can be cleared at once; each later
    // failure then leaves the caller with null.
    if (!device) return InvalidCall("no device pointer to fill");
    *device = nullptr;
    if (adapter != 0 || !IsDeviceType(type) || !parameters)
        return InvalidCall("no such adapter or device type, or no presentation parameters");
    // Masks out the other behaviour flags, which are not examined. Subtracting one and masking
    // clears the lowest set bit: software with hardware is 0x60, and 0x60 & 0x5F leaves 0x40, so
    // it is refused; hardware alone gives 0x40 & 0x3F = 0 and passes. The chosen mode is not
    // handed to the Device.
    DWORD processing =
        behaviourFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                          D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one vertex-processing mode.
    if (processing == 0 || (processing & (processing - 1)) != 0)
        return InvalidCall("not exactly one vertex processing mode");

    Device* created = new (std::nothrow) Device(this, type, focusWindow);
    if (!created) return E_OUTOFMEMORY;
    // Set-up that can fail is kept out of the constructor, so its HRESULT can reach the caller.
    HRESULT result = created->Initialise(parameters);
    if (FAILED(result)) {
        created->Release();
        return result;
    }
    *device = created;
    return D3D_OK;
}

}  // namespace d3d9sw

namespace {
// Null means no hook. It is atomic so that setting it while another thread creates an object is
// not a data race.
std::atomic<d3d9ext::CreateHook> createHook{nullptr};
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    // Loaded once into a local, so the pointer tested is the pointer called even if the hook
    // changes in between. The hook runs before the version test and has to judge sdkVersion
    // itself.
    if (d3d9ext::CreateHook hook = createHook.load()) return hook(sdkVersion);
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    // Running out of memory gives null, the same answer as a wrong version.
    return new (std::nothrow) d3d9sw::Direct3D();
}

namespace d3d9ext {

// Passing null brings back the built-in object. Objects handed out earlier are not affected.
void SetDirect3DCreateHook(CreateHook hook) {
    createHook.store(hook);
}

// The cast yields null for a null pointer or for a device of another class, such as one made
// behind a hook, and the call then does nothing.
void LoseDevice(IDirect3DDevice9* device) {
    if (auto* d = dynamic_cast<d3d9sw::Device*>(device)) d->Lose();
}

void RestoreDevice(IDirect3DDevice9* device) {
    if (auto* d = dynamic_cast<d3d9sw::Device*>(device)) d->Restore();
}

}  // namespace d3d9ext
