// IDirect3DDevice9: argument checks and result codes as Direct3D 9 gives them, state kept with
// its documented defaults, and device loss; drawing goes to the rasterizer.
#include "platform/d3d9/device.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/d3d9/capture.h"
#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/lazy_clear.h"
#include "platform/d3d9/refusal.h"
#include "platform/d3d9/window_link.h"
#include "platform/win32/sdl_lock.h"

namespace d3d9sw {

namespace {

constexpr DWORD kOne = 0x3F800000u;  // 1.0f as a render-state value

// Render states that differ from zero in a new device (ZENABLE is set apart).
struct StateDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};
constexpr StateDefault kRenderStateDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_FOGEND, kOne},
    {D3DRS_FOGDENSITY, kOne},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_POINTSIZE, kOne},
    {D3DRS_POINTSIZE_MIN, kOne},
    {D3DRS_POINTSCALE_A, kOne},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_DEBUGMONITORTOKEN, 0xBAADCAFE},
    {D3DRS_POINTSIZE_MAX, 0x42800000},  // 64.0f
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONDEGREE, D3DDEGREE_CUBIC},
    {D3DRS_NORMALDEGREE, D3DDEGREE_LINEAR},
    {D3DRS_MINTESSELLATIONLEVEL, kOne},
    {D3DRS_MAXTESSELLATIONLEVEL, kOne},
    {D3DRS_ADAPTIVETESS_Z, kOne},
    {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_COLORWRITEENABLE1, 0xF},
    {D3DRS_COLORWRITEENABLE2, 0xF},
    {D3DRS_COLORWRITEENABLE3, 0xF},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFF},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

std::atomic<d3d9ext::FrameHook> frameHook{nullptr};
std::atomic<void*> frameHookContext{nullptr};

Surface* AsSurface(IDirect3DSurface9* surface) {
    return dynamic_cast<Surface*>(surface);
}

}  // namespace

// ---- Creation and lifetime

Device::Device(Direct3D* parent, D3DDEVTYPE type, HWND window)
    : parent_(parent), type_(type), focusWindow_(window) {
    parent_->AddRef();
}

Device::~Device() {
    // The presenter may own the pixels the back buffer is lent.
    if (backBuffer_) backBuffer_->Storage().TakeBackColour();
    presenter_.reset();
    UnbindAll();
    if (backBuffer_) backBuffer_->ReleaseInternal();
    if (autoDepth_) autoDepth_->ReleaseInternal();
    parent_->Release();
}

ULONG Device::AddRef() {
    return ++refs_;
}

ULONG Device::Release() {
    if (refs_.load() == 0) return 0;
    ULONG now = --refs_;
    if (now == 0) delete this;
    return now;
}

void Device::Track(Lifetime* resource) {
    tracked_.insert(resource);
}
void Device::Untrack(Lifetime* resource) {
    tracked_.erase(resource);
}

HRESULT Device::Initialise(D3DPRESENT_PARAMETERS* parameters) {
    HRESULT result = BuildSwapChain(*parameters);
    if (FAILED(result)) return result;
    *parameters = parameters_;  // Direct3D writes back the values it chose
    SetDefaultStates();
    std::lock_guard sdl(platform::SdlLock());
    AttachPresenter(Window());
    return D3D_OK;
}

HRESULT Device::BuildSwapChain(const D3DPRESENT_PARAMETERS& requested) {
    D3DPRESENT_PARAMETERS p = requested;
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY)
        return InvalidCall("swap effect out of range");
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE)
        return InvalidCall("multisampling is not supported");
    if (p.BackBufferCount > 3) return InvalidCall("more than three back buffers");
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    if (p.BackBufferFormat == D3DFMT_UNKNOWN && p.Windowed) p.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (!IsColourFormat(p.BackBufferFormat))
        return InvalidCall("back buffer format is not a colour format");
    if (p.EnableAutoDepthStencil && !IsDepthFormat(p.AutoDepthStencilFormat))
        return InvalidCall("depth-stencil format is not a depth format");
    switch (p.PresentationInterval) {
        case D3DPRESENT_INTERVAL_DEFAULT:
        case D3DPRESENT_INTERVAL_ONE:
        case 2:
        case 4:
        case 8:
        case D3DPRESENT_INTERVAL_IMMEDIATE:
            break;
        default:
            return InvalidCall("no such presentation interval");
    }
    HWND window = p.hDeviceWindow ? p.hDeviceWindow : focusWindow_;
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
        // A windowed device takes the size it leaves open from the window's client area.
        UINT w = 0, h = 0;
        if (!ClientSize(window, &w, &h)) return InvalidCall("the window has no client size");
        if (p.BackBufferWidth == 0) p.BackBufferWidth = w;
        if (p.BackBufferHeight == 0) p.BackBufferHeight = h;
    }
    if (p.BackBufferWidth > kMaxSurfaceSize || p.BackBufferHeight > kMaxSurfaceSize)
        return InvalidCall("back buffer larger than the largest surface");

    D3DSURFACE_DESC desc{};
    desc.Format = p.BackBufferFormat;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.Pool = D3DPOOL_DEFAULT;
    desc.Width = p.BackBufferWidth;
    desc.Height = p.BackBufferHeight;
    bool lockable = (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    auto* back = new (std::nothrow) Surface(this, desc, lockable, true);
    if (!back) return E_OUTOFMEMORY;
    back->AddInternal();
    if (!back->Storage().Allocate(desc.Format, desc.Width, desc.Height)) {
        back->ReleaseInternal();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    Surface* depth = nullptr;
    if (p.EnableAutoDepthStencil) {
        desc.Format = p.AutoDepthStencilFormat;
        desc.Usage = D3DUSAGE_DEPTHSTENCIL;
        depth = new (std::nothrow) Surface(this, desc, false, true);
        if (depth) depth->AddInternal();
        if (!depth || !depth->Storage().Allocate(desc.Format, desc.Width, desc.Height)) {
            if (depth) depth->ReleaseInternal();
            back->ReleaseInternal();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
    }
    if (backBuffer_) {
        backBuffer_->Storage().TakeBackColour();  // an application may still hold it
        backBuffer_->ReleaseInternal();
    }
    if (autoDepth_) autoDepth_->ReleaseInternal();
    backBuffer_ = back;
    autoDepth_ = depth;
    parameters_ = p;
    return D3D_OK;
}

void Device::UnbindAll() {
    for (Texture*& t : textures_) {
        if (t) t->ReleaseInternal();
        t = nullptr;
    }
    if (renderTarget_) renderTarget_->ReleaseInternal();
    renderTarget_ = nullptr;
    if (depthStencil_) depthStencil_->ReleaseInternal();
    depthStencil_ = nullptr;
}

void Device::BindRenderTarget(Surface* surface) {
    if (surface) surface->AddInternal();
    if (renderTarget_) renderTarget_->ReleaseInternal();
    renderTarget_ = surface;
}

void Device::BindDepthStencil(Surface* surface) {
    if (surface) surface->AddInternal();
    if (depthStencil_) depthStencil_->ReleaseInternal();
    depthStencil_ = surface;
}

void Device::FullViewport() {
    viewport_.X = 0;
    viewport_.Y = 0;
    viewport_.Width = renderTarget_->Desc().Width;
    viewport_.Height = renderTarget_->Desc().Height;
    viewport_.MinZ = 0.0f;
    viewport_.MaxZ = 1.0f;
}

void Device::SetDefaultStates() {
    UnbindAll();
    BindRenderTarget(backBuffer_);
    BindDepthStencil(autoDepth_);
    FullViewport();

    std::fill(std::begin(renderStates_), std::end(renderStates_), 0u);
    for (const StateDefault& d : kRenderStateDefaults) renderStates_[d.state] = d.value;
    renderStates_[D3DRS_ZENABLE] = autoDepth_ ? 1 : 0;

    for (DWORD s = 0; s < kStageCount; ++s) {
        DWORD* t = stageStates_[s];
        std::fill(t, t + D3DTSS_LIMIT, 0u);
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;

        DWORD* m = samplerStates_[s];
        std::fill(m, m + D3DSAMP_LIMIT, 0u);
        m[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        m[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        m[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        m[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        m[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        m[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        m[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (D3DMATRIX& m : transforms_) {
        m = D3DMATRIX{};
        for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    }
    material_ = D3DMATERIAL9{};
    fvf_ = 0;
    inScene_ = false;
}

// ---- Loss and reset

void Device::Lose() {
    forcedLoss_ = true;
    state_ = DeviceState::Lost;
}

void Device::Restore() {
    forcedLoss_ = false;
    if (state_ == DeviceState::Lost && !WindowLost()) state_ = DeviceState::NotReset;
}

HWND Device::Window() const {
    return parameters_.hDeviceWindow ? parameters_.hDeviceWindow : focusWindow_;
}

bool Device::WindowLost() {
    return WindowCannotShow(Window());
}

HRESULT Device::TestCooperativeLevel() {
    bool windowLost = WindowLost();
    if (windowLost)
        state_ = DeviceState::Lost;
    else if (state_ == DeviceState::Lost && !forcedLoss_)
        state_ = DeviceState::NotReset;
    switch (state_) {
        case DeviceState::Operational:
            return D3D_OK;
        case DeviceState::Lost:
            return D3DERR_DEVICELOST;
        case DeviceState::NotReset:
            return D3DERR_DEVICENOTRESET;
    }
    return D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters) return InvalidCall("no presentation parameters");
    if (TestCooperativeLevel() == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
    for (Lifetime* resource : tracked_) {
        if (resource->PublicCount() > 0) {
            // A failed reset leaves the device waiting for another.
            state_ = DeviceState::NotReset;
            return InvalidCall("a resource of the default pool is still held");
        }
    }
    UnbindAll();
    HRESULT result = BuildSwapChain(*parameters);
    if (FAILED(result)) {
        state_ = DeviceState::NotReset;
        // Keep a usable binding to the old swap chain.
        BindRenderTarget(backBuffer_);
        BindDepthStencil(autoDepth_);
        FullViewport();
        return result;
    }
    *parameters = parameters_;
    SetDefaultStates();
    state_ = DeviceState::Operational;
    if (presenter_ && presenterWindow_ == Window()) {
        std::lock_guard sdl(platform::SdlLock());
        DrawIntoWindow();
    }
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return InvalidCall("no caps to fill");
    FillCaps(type_, caps);
    return D3D_OK;
}

// ---- Presenting

HRESULT Device::Present(const RECT* source, const RECT* dest, HWND destWindow,
                        const void* dirtyRegion) {
    (void)dirtyRegion;
    if ((source || dest) && parameters_.SwapEffect != D3DSWAPEFFECT_COPY)
        return InvalidCall("rectangles need the copy swap effect");
    HWND window = destWindow ? destWindow : Window();
    if (WindowCannotShow(window)) state_ = DeviceState::Lost;
    if (state_ != DeviceState::Operational) return D3DERR_DEVICELOST;

    // Presenting calls SDL, which the music's player thread may be calling too.
    std::lock_guard sdl(platform::SdlLock());
    if (!presenter_ || presenterWindow_ != window) AttachPresenter(window);
    CheckWindowOverwrite();
    WriteOutPendingClear(backBuffer_->Storage());
    const Frame frame = BackBufferFrame();
    if (d3d9ext::FrameHook hook = frameHook.load())
        hook(frameHookContext.load(), frame.pixels, frame.width, frame.height, frame.pitch);
    SurfaceStorage& s = backBuffer_->Storage();
    Canvas next;
    const bool shown = FlipsToLastFrame() && s.ColourLent() ? presenter_->ShowFlipping(frame, &next)
                                                            : presenter_->Show(frame);
    if (!shown) {
        // A window that can no longer show frames gets the headless back end from now on.
        s.TakeBackColour();
        presenter_ = MakeHeadlessPresenter();
    } else if (next.pixels && s.ColourLent()) {
        s.FlipLentColour(next.pixels, next.pitch);
    } else if (!s.ColourLent()) {
        DrawIntoWindow();
    }
    return D3D_OK;
}

// After a present the back buffer may hold what the display showed before: its rows are left
// undefined by a discarding swap chain and are the old front buffer's in one that flips over a
// single back buffer.
bool Device::FlipsToLastFrame() const {
    return parameters_.SwapEffect == D3DSWAPEFFECT_DISCARD ||
           (parameters_.SwapEffect == D3DSWAPEFFECT_FLIP && parameters_.BackBufferCount <= 1);
}

Frame Device::BackBufferFrame() {
    SurfaceStorage& s = backBuffer_->Storage();
    return Frame{reinterpret_cast<const std::uint32_t*>(s.colour.get()), static_cast<int>(s.width),
                 static_cast<int>(s.height), s.pitch, s.format == D3DFMT_A8R8G8B8};
}

// Made with the device, so that even its first frame is drawn straight into the window.
void Device::AttachPresenter(HWND window) {
    backBuffer_->Storage().TakeBackColour();
    bool vsync = parameters_.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
    presenter_ = MakePresenter(window, vsync);
    presenterWindow_ = window;
    DrawIntoWindow();
}

void Device::CheckWindowOverwrite() {
    if (presenter_ && presenter_->TakeOverwritten()) ForgetHeldColour(backBuffer_->Storage());
}

// From now on frames are drawn straight into the window's pixels when the presenter lends them.
void Device::DrawIntoWindow() {
    Canvas canvas = presenter_->Lend(BackBufferFrame(), [this] {
        backBuffer_->Storage().TakeBackColour();
        return BackBufferFrame();
    });
    // Without memory to take the rows back into, the loan stays unused: frames are copied.
    SurfaceStorage& s = backBuffer_->Storage();
    if (canvas.pixels && s.ReserveSpare()) s.LendColour(canvas.pixels, canvas.pitch);
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                              IDirect3DSurface9** surface) {
    if (!surface) return InvalidCall("no surface to fill");
    *surface = nullptr;
    if (swapChain != 0 || index >= parameters_.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO)
        return InvalidCall("no such swap chain, back buffer or buffer type");
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

// ---- Resources

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) {
    if (!texture) return InvalidCall("no texture to fill");
    *texture = nullptr;
    if (shared || width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize)
        return InvalidCall("shared handle, empty size or larger than the largest texture");
    if (!IsColourFormat(format)) return InvalidCall("format is not a colour format");
    if (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY))
        return InvalidCall("usage outside render target, dynamic and write-only");
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM)
        return InvalidCall("no such pool");
    // Render targets and dynamic textures live in the default pool only.
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) && pool != D3DPOOL_DEFAULT)
        return InvalidCall("render targets and dynamic textures live in the default pool");
    UINT full = 1;
    for (UINT side = std::max(width, height); side > 1; side /= 2) ++full;
    if (levels > full) return InvalidCall("more levels than the full chain");

    auto* created = new (std::nothrow) Texture(this, width, height, levels, usage, format, pool);
    if (!created) return E_OUTOFMEMORY;
    if (!created->Allocate()) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = created;
    return D3D_OK;
}

namespace {

// What both kinds of buffer refuse, or null. The caller says it, so that the refusal names it.
const char* BufferRefusal(UINT length, DWORD usage, D3DPOOL pool, HANDLE* shared) {
    if (shared || length == 0) return "shared handle or no length";
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM)
        return "no such pool";
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return "dynamic buffers cannot be managed";
    return nullptr;
}

template <class BufferType, class Desc, class Interface>
HRESULT MakeBuffer(Device* device, const Desc& desc, Interface** buffer) {
    auto* created = new (std::nothrow) BufferType(device, desc);
    if (!created) return E_OUTOFMEMORY;
    if (!created->Allocate()) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = created;
    return D3D_OK;
}

}  // namespace

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer, HANDLE* shared) {
    if (!buffer) return InvalidCall("no buffer to fill");
    *buffer = nullptr;
    if (const char* why = BufferRefusal(length, usage, pool, shared)) return InvalidCall(why);
    D3DVERTEXBUFFER_DESC desc{};
    desc.Format = static_cast<D3DFORMAT>(100);  // D3DFMT_VERTEXDATA
    desc.Type = D3DRTYPE_VERTEXBUFFER;
    desc.Usage = usage;
    desc.Pool = pool;
    desc.Size = length;
    desc.FVF = fvf;
    return MakeBuffer<VertexBuffer>(this, desc, buffer);
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE* shared) {
    if (!buffer) return InvalidCall("no buffer to fill");
    *buffer = nullptr;
    if (const char* why = BufferRefusal(length, usage, pool, shared)) return InvalidCall(why);
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
        return InvalidCall("index format is neither 16 nor 32 bits");
    D3DINDEXBUFFER_DESC desc{};
    desc.Format = format;
    desc.Type = D3DRTYPE_INDEXBUFFER;
    desc.Usage = usage;
    desc.Pool = pool;
    desc.Size = length;
    return MakeBuffer<IndexBuffer>(this, desc, buffer);
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                          D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                          BOOL discard, IDirect3DSurface9** surface,
                                          HANDLE* shared) {
    (void)discard;
    if (!surface) return InvalidCall("no surface to fill");
    *surface = nullptr;
    if (shared || width == 0 || height == 0 || width > kMaxSurfaceSize ||
        height > kMaxSurfaceSize || !IsDepthFormat(format) || multiSample != D3DMULTISAMPLE_NONE ||
        quality != 0)
        return InvalidCall("empty or oversized surface, not a depth format, or multisampled");
    D3DSURFACE_DESC desc{};
    desc.Format = format;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = D3DUSAGE_DEPTHSTENCIL;
    desc.Pool = D3DPOOL_DEFAULT;
    desc.Width = width;
    desc.Height = height;
    auto* created = new (std::nothrow) Surface(this, desc, false, false);
    if (!created) return E_OUTOFMEMORY;
    if (!created->Storage().Allocate(format, width, height)) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *surface = created;
    return D3D_OK;
}

// ---- Targets

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    if (index != 0)
        return InvalidCall("only render target 0 exists");  // one simultaneous render target
    Surface* s = AsSurface(surface);
    if (!s || !(s->Desc().Usage & D3DUSAGE_RENDERTARGET))
        return InvalidCall("not a render-target surface");
    BindRenderTarget(s);
    FullViewport();  // as Direct3D does on every render-target change
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (!surface) return InvalidCall("no surface to fill");
    *surface = nullptr;
    if (index != 0 || !renderTarget_) return InvalidCall("no such render target");
    renderTarget_->AddRef();
    *surface = renderTarget_;
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    if (!surface) {
        BindDepthStencil(nullptr);
        return D3D_OK;
    }
    Surface* s = AsSurface(surface);
    if (!s || !(s->Desc().Usage & D3DUSAGE_DEPTHSTENCIL))
        return InvalidCall("not a depth-stencil surface");
    BindDepthStencil(s);
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface) return InvalidCall("no surface to fill");
    *surface = nullptr;
    constexpr HRESULT kNotFound = static_cast<HRESULT>(0x88760866u);  // D3DERR_NOTFOUND
    if (!depthStencil_) return kNotFound;
    depthStencil_->AddRef();
    *surface = depthStencil_;
    return D3D_OK;
}

// ---- Scenes and clears

HRESULT Device::BeginScene() {
    if (inScene_) return InvalidCall("a scene is already begun");
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return InvalidCall("no scene is begun");
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                      DWORD stencil) {
    if ((count > 0) != (rects != nullptr))
        return InvalidCall("rectangle count and rectangles disagree");
    if (flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return InvalidCall("no clear flags, or unknown ones");
    bool clearDepth = (flags & D3DCLEAR_ZBUFFER) != 0;
    bool clearStencil = (flags & D3DCLEAR_STENCIL) != 0;
    if ((clearDepth || clearStencil) && !depthStencil_)
        return InvalidCall("depth or stencil cleared without a depth-stencil surface");
    if (clearStencil && !depthStencil_->Storage().stencil)
        return InvalidCall("stencil cleared on a surface without stencil");
    if (!(z >= 0.0f && z <= 1.0f)) return InvalidCall("depth outside 0 to 1");
    if (state_ != DeviceState::Operational) return D3D_OK;
    CheckWindowOverwrite();

    const int vpLeft = static_cast<int>(viewport_.X), vpTop = static_cast<int>(viewport_.Y);
    const int vpRight = vpLeft + static_cast<int>(viewport_.Width);
    const int vpBottom = vpTop + static_cast<int>(viewport_.Height);
    auto clearRect = [&](int l, int t, int r, int b) {
        l = std::max(l, vpLeft);
        t = std::max(t, vpTop);
        r = std::min(r, vpRight);
        b = std::min(b, vpBottom);
        if (flags & D3DCLEAR_TARGET) ClearColour(renderTarget_->Storage(), l, t, r, b, colour);
        if (clearDepth || clearStencil)
            ClearDepthStencil(depthStencil_->Storage(), l, t, r, b, clearDepth, z, clearStencil,
                              static_cast<std::uint8_t>(stencil));
    };
    if (count == 0) {
        clearRect(vpLeft, vpTop, vpRight, vpBottom);
    } else {
        for (DWORD i = 0; i < count; ++i)
            clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    }
    return D3D_OK;
}

// ---- Fixed-function state that pre-transformed vertices do not use is kept

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix || state >= 512) return InvalidCall("no matrix, or no such transform");
    transforms_[state] = *matrix;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix || state >= 512) return InvalidCall("no matrix, or no such transform");
    *matrix = transforms_[state];
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) return InvalidCall("no viewport");
    const D3DSURFACE_DESC& rt = renderTarget_->Desc();
    if (static_cast<std::uint64_t>(viewport->X) + viewport->Width > rt.Width ||
        static_cast<std::uint64_t>(viewport->Y) + viewport->Height > rt.Height)
        return InvalidCall("viewport outside the render target");
    if (!(viewport->MinZ >= 0.0f && viewport->MinZ <= 1.0f && viewport->MaxZ >= 0.0f &&
          viewport->MaxZ <= 1.0f))
        return InvalidCall("viewport depth range outside 0 to 1");
    viewport_ = *viewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return InvalidCall("no viewport to fill");
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return InvalidCall("no material");
    material_ = *material;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    if (!material) return InvalidCall("no material to fill");
    *material = material_;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= D3DRS_LIMIT) return InvalidCall("no such render state");
    renderStates_[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state >= D3DRS_LIMIT)
        return InvalidCall("no value to fill, or no such render state");
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= kStageCount) return InvalidCall("no such texture stage");
    Texture* t = nullptr;
    if (texture) {
        t = dynamic_cast<Texture*>(texture);
        if (!t) return InvalidCall("not a texture of this device");
        t->AddInternal();
    }
    if (textures_[stage]) textures_[stage]->ReleaseInternal();
    textures_[stage] = t;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (!texture) return InvalidCall("no texture to fill");
    *texture = nullptr;
    if (stage >= kStageCount) return InvalidCall("no such texture stage");
    if (textures_[stage]) {
        textures_[stage]->AddRef();
        *texture = textures_[stage];
    }
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= kStageCount || type >= D3DTSS_LIMIT)
        return InvalidCall("no such texture stage or stage state");
    stageStates_[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= kStageCount || type >= D3DTSS_LIMIT)
        return InvalidCall("no value to fill, or no such texture stage or stage state");
    *value = stageStates_[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= kStageCount || type >= D3DSAMP_LIMIT)
        return InvalidCall("no such sampler or sampler state");
    samplerStates_[sampler][type] = value;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (!value || sampler >= kStageCount || type >= D3DSAMP_LIMIT)
        return InvalidCall("no value to fill, or no such sampler or sampler state");
    *value = samplerStates_[sampler][type];
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    fvf_ = fvf;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (!fvf) return InvalidCall("no vertex format to fill");
    *fvf = fvf_;
    return D3D_OK;
}

}  // namespace d3d9sw

namespace d3d9ext {

void SetFrameHook(FrameHook hook, void* context) {
    d3d9sw::frameHookContext.store(context);
    d3d9sw::frameHook.store(hook);
}

}  // namespace d3d9ext
