// Textures, surfaces and buffers: their memory, locks and reference counts.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/d3d9/device.h"
#include "platform/d3d9/lazy_clear.h"
#include "platform/d3d9/objects.h"
#include "platform/d3d9/refusal.h"

namespace d3d9sw {

// Objects here live while their public or internal count is above zero, and the release that
// brings both to zero deletes them. The first public reference also holds the device, and a
// texture's levels pass their counts on to the texture. Storage is allocated after construction
// and starts with a pending clear, not written pixels, so LockRect and View write that clear out
// before they hand out addresses. Colour rows can be replaced by a caller's with LendColour,
// exchanged with FlipLentColour and brought home with TakeBackColour, which needs ReserveSpare to
// have succeeded first.
void AlignedFree::operator()(void* p) const {
    if (owned) std::free(p);
}

// Rounds the size up because aligned_alloc wants a multiple of the alignment: 100 bytes become
// 128, and 0 becomes 64 rather than an empty request. The result is null when memory runs out, so
// callers must test it.
AlignedBytes AllocateAligned(std::size_t bytes) {
    constexpr std::size_t kAlign = 64;
    std::size_t rounded = (std::max<std::size_t>(bytes, 1) + kAlign - 1) / kAlign * kAlign;
    return AlignedBytes(static_cast<std::uint8_t*>(std::aligned_alloc(kAlign, rounded)));
}

namespace {

// Rows padded to 64 bytes: callers must honour the pitch.
INT RowPitch(UINT width) {
    // Four bytes a pixel: a width of 17 needs 68 bytes and gets a pitch of 128, while 16 fits 64
    // exactly.
    return static_cast<INT>((width * 4 + 63) / 64 * 64);
}

}  // namespace

bool IsColourFormat(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

bool IsDepthFormat(D3DFORMAT format) {
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X8 || format == D3DFMT_D32 ||
           format == D3DFMT_D16;
}

// ---- Lifetime

Lifetime::Lifetime(Device* device, bool startPublic, bool blocksReset)
    : device_(device), blocksReset_(blocksReset), publicRefs_(startPublic ? 1 : 0) {
    // This matches the device->Release() that ReleasePublic makes when the count falls to zero.
    if (startPublic) device_->AddRef();
    if (blocksReset_) device_->Track(this);
}

Lifetime::~Lifetime() {
    if (blocksReset_) device_->Untrack(this);
}

// Only the step from 0 to 1 takes a device reference, so an object kept alive by internal
// references alone can become public again and hold the device once more.
ULONG Lifetime::AddPublic() {
    ULONG now = ++publicRefs_;
    if (now == 1) device_->AddRef();
    return now;
}

ULONG Lifetime::ReleasePublic() {
    if (publicRefs_.load() == 0) return 0;  // an over-release must not free twice
    ULONG now = --publicRefs_;
    if (now == 0) {
        // Copied out first, because DestroyIfUnused may delete this object and device_ with it.
        Device* device = device_;
        DestroyIfUnused();
        device->Release();  // may free the device, after the resource has gone
    }
    // The local copy is returned since the members may already be gone.
    return now;
}

void Lifetime::AddInternal() {
    ++internalRefs_;
}

// The last internal release deletes the object only if the application holds no reference either;
// a release at zero is ignored.
void Lifetime::ReleaseInternal() {
    if (internalRefs_.load() == 0) return;
    if (--internalRefs_ == 0) DestroyIfUnused();
}

void Lifetime::DestroyIfUnused() {
    if (publicRefs_.load() == 0 && internalRefs_.load() == 0) delete this;
}

// ---- Surface storage

bool SurfaceStorage::Allocate(D3DFORMAT fmt, UINT w, UINT h) {
    // Both records describe the old contents, so they are reset before the new memory is set up.
    pending = {};
    held = {};
    format = fmt;
    width = w;
    height = h;
    isDepth = IsDepthFormat(fmt);
    // Widened before multiplying, so the product is not cut to 32 bits.
    std::size_t count = static_cast<std::size_t>(w) * h;
    if (isDepth) {
        depth.reset(new (std::nothrow) float[count]);
        if (!depth) return false;
        if (fmt == D3DFMT_D24S8) {
            stencil.reset(new (std::nothrow) std::uint8_t[count]);
            if (!stencil) return false;
            pending.stencil = true;
        }
        // The depth floats stay unwritten; the pending clear stands for 1.0 everywhere until it is
        // written out or replaced.
        pending.depth = true;
        pending.depthValue = 1.0f;
        return true;
    }
    pitch = RowPitch(w);
    colour = AllocateAligned(static_cast<std::size_t>(pitch) * h);
    if (!colour) return false;
    pending.colour = true;
    pending.colourValue = 0;
    return true;
}

// Sized with the surface's own pitch, since TakeBackColour turns this block into the colour
// memory. A spare that already exists is kept.
bool SurfaceStorage::ReserveSpare() {
    if (!spare) spare = AllocateAligned(static_cast<std::size_t>(RowPitch(width)) * height);
    return spare != nullptr;
}

namespace {

void CopyRows(std::uint8_t* to, INT toPitch, const std::uint8_t* from, INT fromPitch, UINT width,
              UINT height) {
    // Source and destination may be the same block, and memcpy does not allow overlap.
    if (to == from) return;
    // Goes row by row because the two pitches can differ; the padding after each row is not
    // copied.
    for (UINT y = 0; y < height; ++y)
        std::memcpy(to + static_cast<std::size_t>(y) * static_cast<std::size_t>(toPitch),
                    from + static_cast<std::size_t>(y) * static_cast<std::size_t>(fromPitch),
                    static_cast<std::size_t>(width) * 4);
}

}  // namespace

// Moves the surface onto the caller's rows, which it does not own. The current picture is copied
// across unless a pending clear would overwrite it anyway. Assigning to colour frees the block the
// surface owned, so coming back depends on the spare.
void SurfaceStorage::LendColour(std::uint8_t* pixels, INT rowPitch) {
    if (!RowsPending()) CopyRows(pixels, rowPitch, colour.get(), pitch, width, height);
    colour = AlignedBytes(pixels, AlignedFree{false});
    pitch = rowPitch;
    parked = {};
}

// Changes to another lent buffer without copying, so the surface then shows whatever that buffer
// last held. The colour must already be lent: assigning over an owned block would free it while
// parked still kept its address.
void SurfaceStorage::FlipLentColour(std::uint8_t* pixels, INT rowPitch) {
    // Must be read before parked is overwritten. With buffers A and B in turn, going back to A
    // finds A's record; with A, B, C and then A, parked holds only C's predecessor B, so the
    // record starts empty.
    const HeldColour found = parked.pixels == pixels ? parked.held : HeldColour{};
    parked = {colour.get(), held};
    held = found;
    colour = AlignedBytes(pixels, AlignedFree{false});
    pitch = rowPitch;
}

// Does nothing but forget the parked buffer when the colour is not lent. Otherwise the spare must
// exist, because it receives the rows and becomes the owned block.
void SurfaceStorage::TakeBackColour() {
    parked = {};
    if (!ColourLent()) return;
    const INT ownPitch = RowPitch(width);
    if (!RowsPending()) CopyRows(spare.get(), ownPitch, colour.get(), pitch, width, height);
    colour = std::move(spare);
    pitch = ownPitch;
}

ColourBuffer SurfaceStorage::ColourView() {
    ColourBuffer view;
    view.pixels = reinterpret_cast<std::uint32_t*>(colour.get());
    view.width = static_cast<int>(width);
    view.height = static_cast<int>(height);
    // Views count their pitch in pixels, storage in bytes, so a pitch of 128 bytes becomes 32.
    view.pitch = pitch / 4;
    view.hasAlpha = format == D3DFMT_A8R8G8B8;
    return view;
}

DepthBuffer SurfaceStorage::DepthView() {
    DepthBuffer view;
    view.depth = depth.get();
    view.stencil = stencil.get();
    view.width = static_cast<int>(width);
    view.height = static_cast<int>(height);
    // Depth and stencil rows have no padding, unlike colour rows.
    view.pitch = static_cast<int>(width);
    switch (format) {
        case D3DFMT_D16:
            // The largest value a 16-bit depth can hold, 2^16 - 1; the 24-bit formats below use
            // 2^24 - 1.
            view.depthScale = 65535.0;
            break;
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
            view.depthScale = 16777215.0;
            break;
        default:
            view.depthScale = 0;
            break;
    }
    return view;
}

// ---- Surface

Surface::Surface(Device* device, Texture* container, D3DSURFACE_DESC desc, bool lockable)
    : Lifetime(device, false, false),
      device_(device),
      container_(container),
      desc_(desc),
      lockable_(lockable) {}

// An implicit surface starts with no public reference, so it neither holds the device nor is
// tracked as blocking a reset. Other surfaces are tracked only in the default pool.
Surface::Surface(Device* device, D3DSURFACE_DESC desc, bool lockable, bool implicit)
    : Lifetime(device, !implicit, !implicit && desc.Pool == D3DPOOL_DEFAULT),
      device_(device),
      container_(nullptr),
      desc_(desc),
      lockable_(lockable) {}

// Picks whose counts apply. A texture level is owned by the texture's levels_, so its own counts
// must stay untouched, or it would delete itself under that owner.
Lifetime& Surface::Root() {
    if (container_) return *container_;
    return *this;
}

ULONG Surface::AddRef() {
    return Root().AddPublic();
}
ULONG Surface::Release() {
    return Root().ReleasePublic();
}
void Surface::AddInternal() {
    Root().AddInternal();
}
void Surface::ReleaseInternal() {
    Root().ReleaseInternal();
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device) {
    if (!device) return InvalidCall("no device pointer to fill");
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return InvalidCall("no description to fill");
    *desc = desc_;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked || !lockable_ || locked_ || storage_.isDepth)
        return InvalidCall("nothing to fill, not lockable, already locked, or a depth surface");
    LONG left = 0, top = 0;
    if (rect) {
        // Right and bottom are exclusive, so right may equal the width, but an empty rectangle is
        // refused.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
            rect->top >= rect->bottom || rect->right > static_cast<LONG>(desc_.Width) ||
            rect->bottom > static_cast<LONG>(desc_.Height))
            return InvalidCall("rectangle empty or outside the surface");
        left = rect->left;
        top = rect->top;
    }
    // Has to happen before the address goes out: the caller must see the cleared pixels, and a
    // clear written later would wipe what the caller wrote.
    WriteOutPendingClear(storage_);
    if (!(flags & D3DLOCK_READONLY)) ForgetHeldColour(storage_);  // anything may be written
    locked->Pitch = storage_.pitch;
    // With a pitch of 64, left 3 and top 2 give an offset of 2 * 64 + 3 * 4 = 140 bytes.
    locked->pBits = storage_.colour.get() +
                    static_cast<std::size_t>(top) * static_cast<std::size_t>(storage_.pitch) +
                    static_cast<std::size_t>(left) * 4;
    locked_ = true;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (!locked_) return InvalidCall("not locked");
    // The caller wrote straight into the storage, so there is nothing to copy back.
    locked_ = false;
    return D3D_OK;
}

// ---- Texture

namespace {
// Counts halvings of the longer side down to 1: a 5 x 3 texture goes 5, 2, 1 and has three levels.
UINT FullChainLength(UINT width, UINT height) {
    UINT levels = 1;
    for (UINT side = std::max(width, height); side > 1; side /= 2) ++levels;
    return levels;
}
}  // namespace

// Builds the level surfaces without pixel memory; Allocate must succeed before they are used. A
// level count of 0 asks for the full chain, so there is always a level 0 for front() to return.
Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool)
    : Lifetime(device, true, pool == D3DPOOL_DEFAULT), pool_(pool), usage_(usage) {
    UINT count = levels == 0 ? FullChainLength(width, height) : levels;
    // Render targets cannot be locked; nor can default-pool textures that are not dynamic.
    bool lockable =
        !(usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC));
    for (UINT i = 0; i < count; ++i) {
        D3DSURFACE_DESC desc{};
        desc.Format = format;
        desc.Type = D3DRTYPE_SURFACE;
        desc.Usage = usage;
        desc.Pool = pool;
        // The shorter side stops at 1: level 2 of an 8 x 2 texture is 2 x 1.
        desc.Width = std::max(1u, width >> i);
        desc.Height = std::max(1u, height >> i);
        levels_.push_back(std::make_unique<Surface>(device, this, desc, lockable));
    }
}

Texture::~Texture() = default;

// Stops at the first level that fails; levels already allocated keep their memory until the
// texture goes.
bool Texture::Allocate() {
    for (auto& level : levels_) {
        if (!level->Storage().Allocate(level->Desc().Format, level->Desc().Width,
                                       level->Desc().Height))
            return false;
    }
    return true;
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) {
    return levels_.front()->GetDevice(device);
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= levels_.size() || !desc)
        return InvalidCall("no such level, or no description to fill");
    *desc = levels_[level]->Desc();
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (level >= levels_.size() || !surface)
        return InvalidCall("no such level, or no surface pointer to fill");
    // Counted on the texture, because the returned surface's Release is passed on to it as well.
    AddPublic();
    *surface = levels_[level].get();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= levels_.size()) return InvalidCall("no such level");
    // Each level keeps its own lock flag, so different levels can be locked at the same time.
    return levels_[level]->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level >= levels_.size()) return InvalidCall("no such level");
    return levels_[level]->UnlockRect();
}

// The view borrows the levels' memory and takes no reference, so it must not outlive the texture
// or a change of its storage.
TextureView Texture::View() {
    TextureView view;
    view.levelCount = std::min<int>(static_cast<int>(levels_.size()), kMaxMipLevels);
    view.hasAlpha = levels_.front()->Desc().Format == D3DFMT_A8R8G8B8;
    for (int i = 0; i < view.levelCount; ++i) {
        SurfaceStorage& s = levels_[static_cast<std::size_t>(i)]->Storage();
        WriteOutPendingClear(s);  // a render target sampled as a texture
        view.levels[i].texels = reinterpret_cast<const std::uint32_t*>(s.colour.get());
        view.levels[i].width = static_cast<int>(s.width);
        view.levels[i].height = static_cast<int>(s.height);
        view.levels[i].pitch = s.pitch / 4;
    }
    return view;
}

// ---- Buffers

bool BufferMemory::Allocate(UINT length, bool dynamic) {
    length_ = length;
    dynamic_ = dynamic;
    // Zeroed by calloc, whose large blocks are fresh pages (on Linux) that the kernel zeroes as
    // they are first touched: the renamed block of a dynamic buffer costs nothing until it is
    // written. Vertices and indices are read as floats and integers; malloc's alignment serves.
    for (int i = 0; i < (dynamic ? 2 : 1); ++i) {
        blocks_[i] = AlignedBytes(static_cast<std::uint8_t*>(std::calloc(std::max(length, 1u), 1)));
        if (!blocks_[i]) return false;
    }
    return true;
}

HRESULT BufferMemory::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    if (!data) return InvalidCall("no data pointer to fill");
    if (size == 0) {
        // A size of 0 sets no end to the range, and an offset equal to the length is still
        // accepted.
        if (offset > length_) return InvalidCall("offset beyond the buffer");
    } else if (offset > length_ || size > length_ - offset) {
        // Comparing with length_ - offset avoids overflow: for length 100 and offset 90, a size of
        // 20 exceeds the 10 left, and a huge size cannot wrap round to look small.
        return InvalidCall("range beyond the buffer");
    }
    // A discarding lock of a dynamic buffer renames it; elsewhere Direct3D ignores the flag.
    if ((flags & D3DLOCK_DISCARD) && dynamic_ && lockCount_ == 0) current_ ^= 1;
    // Locks nest. Only the outermost may switch blocks, so pointers from overlapping locks refer
    // to the same memory.
    ++lockCount_;
    *data = blocks_[current_].get() + offset;
    return D3D_OK;
}

HRESULT BufferMemory::Unlock() {
    if (lockCount_ == 0) return InvalidCall("not locked");
    --lockCount_;
    return D3D_OK;
}

template <class Interface, class Desc, D3DRESOURCETYPE kType>
Buffer<Interface, Desc, kType>::Buffer(Device* device, Desc desc)
    : Lifetime(device, true, desc.Pool == D3DPOOL_DEFAULT), desc_(desc) {}

template <class Interface, class Desc, D3DRESOURCETYPE kType>
Buffer<Interface, Desc, kType>::~Buffer() = default;

template <class Interface, class Desc, D3DRESOURCETYPE kType>
HRESULT Buffer<Interface, Desc, kType>::GetDevice(IDirect3DDevice9** device) {
    if (!device) return InvalidCall("no device pointer to fill");
    OwnerDevice()->AddRef();
    *device = OwnerDevice();
    return D3D_OK;
}

template <class Interface, class Desc, D3DRESOURCETYPE kType>
HRESULT Buffer<Interface, Desc, kType>::GetDesc(Desc* desc) {
    if (!desc) return InvalidCall("no description to fill");
    *desc = desc_;
    return D3D_OK;
}

// The member bodies are in this source file, so the two kinds in use are instantiated here for
// other files to link against.
template class Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC, D3DRTYPE_VERTEXBUFFER>;
template class Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC, D3DRTYPE_INDEXBUFFER>;

}  // namespace d3d9sw
