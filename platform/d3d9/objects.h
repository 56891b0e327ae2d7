// The COM-shaped objects of our Direct3D 9: resources and their reference counts. The device
// front (device.h) checks arguments and hands drawing to the rasterizer (raster.h), which
// knows nothing of these classes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9.h"
#include "platform/d3d9/raster/raster.h"

namespace d3d9sw {

class Device;

// Memory aligned for SIMD rows; freed with std::free unless it was only lent to us.
struct AlignedFree {
    bool owned = true;
    void operator()(void* p) const;
};
using AlignedBytes = std::unique_ptr<std::uint8_t[], AlignedFree>;
AlignedBytes AllocateAligned(std::size_t bytes);

// Direct3D counts references that applications hold; the device's own bindings (set render
// target, set texture, the implicit swap-chain surfaces) are counted apart, so Release answers
// what the application holds and a resource lives while either count is positive. While the
// application holds any reference the resource holds one on its device.
class Lifetime {
  public:
    // `blocksReset`: a default-pool resource that Reset refuses to run beside.
    Lifetime(Device* device, bool startPublic, bool blocksReset);
    virtual ~Lifetime();

    ULONG AddPublic();
    ULONG ReleasePublic();
    void AddInternal();
    void ReleaseInternal();
    ULONG PublicCount() const { return publicRefs_.load(); }
    Device* OwnerDevice() const { return device_; }
    bool BlocksReset() const { return blocksReset_; }

  private:
    void DestroyIfUnused();

    Device* device_;
    bool blocksReset_;
    std::atomic<ULONG> publicRefs_;
    std::atomic<ULONG> internalRefs_{0};
};

class Texture;

// Colour or depth-stencil storage of one surface.
struct SurfaceStorage {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT width = 0;
    UINT height = 0;
    bool isDepth = false;
    // Colour: 32-bit texels, pitch in bytes.
    AlignedBytes colour;
    INT pitch = 0;
    // Depth: floats and, for stencil formats, one byte per pixel; rows `width` wide.
    std::unique_ptr<float[]> depth;
    std::unique_ptr<std::uint8_t[]> stencil;

    // A clear of the whole surface not yet written (lazy_clear.h).
    TargetClear pending;
    // What the colour rows are known to hold: outside [left, right) x [top, bottom), `value`.
    struct HeldColour {
        bool known = false;
        std::uint32_t value = 0;
        int left = 0, top = 0, right = 0, bottom = 0;
    } held;

    // The colour rows may live in memory lent from elsewhere (the window's own pixels, so that
    // presenting copies nothing); `spare` is then reserved, untouched, for taking them back.
    AlignedBytes spare;
    // With two lent images drawn into in turn: the one left at the last flip, and what it holds.
    struct Parked {
        const std::uint8_t* pixels = nullptr;
        HeldColour held;
    } parked;

    // New storage starts as a pending clear (colour 0, depth 1, stencil 0): its pages stay
    // untouched until something needs them, and a first frame that clears never pays twice.
    bool Allocate(D3DFORMAT fmt, UINT w, UINT h);
    // Reserves `spare` (its pages untouched); false when it cannot be had.
    bool ReserveSpare();
    // After ReserveSpare: moves the rows, as they are, to `pixels` (16-byte aligned with a pitch
    // of a multiple of 16 bytes) and frees our own memory.
    void LendColour(std::uint8_t* pixels, INT rowPitch);
    // Moves the rows, as they are, back into memory of our own. Cannot fail.
    void TakeBackColour();
    // While lent: the rows are from now on those of other lent pixels, as they are (a swap
    // chain that flips); what each is known to hold goes with it.
    void FlipLentColour(std::uint8_t* pixels, INT rowPitch);
    bool ColourLent() const { return colour && !colour.get_deleter().owned; }
    // Every colour row is still to be written by the pending clear: moving them copies nothing.
    bool RowsPending() const { return pending.colour && !held.known; }
    ColourBuffer ColourView();
    DepthBuffer DepthView();
};

class Surface final : public IDirect3DSurface9, public Lifetime {
  public:
    // A surface of a texture shares the texture's reference counts.
    Surface(Device* device, Texture* container, D3DSURFACE_DESC desc, bool lockable);
    // A surface of its own; an implicit one (back buffer, automatic depth-stencil) belongs to
    // the device and starts with no application reference.
    Surface(Device* device, D3DSURFACE_DESC desc, bool lockable, bool implicit);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    void AddInternal();
    void ReleaseInternal();
    Lifetime& Root();
    SurfaceStorage& Storage() { return storage_; }
    const D3DSURFACE_DESC& Desc() const { return desc_; }
    Texture* Container() const { return container_; }
    bool Locked() const { return locked_; }

  private:
    Device* device_;
    Texture* container_;
    D3DSURFACE_DESC desc_;
    bool lockable_;
    bool locked_ = false;
    SurfaceStorage storage_;
};

class Texture final : public IDirect3DTexture9, public Lifetime {
  public:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
            D3DPOOL pool);
    ~Texture() override;
    bool Allocate();

    ULONG AddRef() override { return AddPublic(); }
    ULONG Release() override { return ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    D3DPOOL Pool() const { return pool_; }
    DWORD Usage() const { return usage_; }
    Surface* Level(UINT level) { return levels_[level].get(); }
    // The levels as the sampler reads them.
    TextureView View();

  private:
    D3DPOOL pool_;
    DWORD usage_;
    std::vector<std::unique_ptr<Surface>> levels_;
};

// Vertex and index buffers: plain memory; a discarding lock of a dynamic buffer hands out the
// other of two blocks, so earlier contents are not promised to survive it.
class BufferMemory {
  public:
    bool Allocate(UINT length, bool dynamic);
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    const std::uint8_t* Data() const { return blocks_[current_].get(); }

  private:
    AlignedBytes blocks_[2];
    UINT length_ = 0;
    int current_ = 0;
    bool dynamic_ = false;
    int lockCount_ = 0;
};

// A vertex or an index buffer: the two interfaces differ only in their description.
template <class Interface, class Desc, D3DRESOURCETYPE kType>
class Buffer final : public Interface, public Lifetime {
  public:
    Buffer(Device* device, Desc desc);
    ~Buffer() override;
    bool Allocate() { return memory_.Allocate(desc_.Size, desc_.Usage & D3DUSAGE_DYNAMIC); }

    ULONG AddRef() override { return AddPublic(); }
    ULONG Release() override { return ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return kType; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        return memory_.Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return memory_.Unlock(); }
    HRESULT GetDesc(Desc* desc) override;

  private:
    Desc desc_;
    BufferMemory memory_;
};

using VertexBuffer = Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC, D3DRTYPE_VERTEXBUFFER>;
using IndexBuffer = Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC, D3DRTYPE_INDEXBUFFER>;
extern template class Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC, D3DRTYPE_VERTEXBUFFER>;
extern template class Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC, D3DRTYPE_INDEXBUFFER>;

bool IsColourFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
// Largest side a texture or surface may have.
inline constexpr UINT kMaxTextureSize = 8192;
inline constexpr UINT kMaxSurfaceSize = 16384;

}  // namespace d3d9sw
