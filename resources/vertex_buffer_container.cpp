// Vertex-buffer containers, their layouts, and the registry walked around a device reset.
#include "resources/vertex_buffer_container.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

// Read by Create and again by LockVertices, so it has to keep its value for as long as a container
// is in use: the lock flags must suit the pool and usage the buffer was made with.
bool shadowMode = false;
IDirect3DDevice9* firstDevice = nullptr;

namespace {

// Sizes and offsets are in bytes from the start of a vertex. LayoutOf is the one source for them,
// so buffer creation and the per-vertex setters agree.
struct Layout {
    std::int32_t size;
    DWORD format;
    std::int32_t colourOffset;  // -1: no colour
};

// Five blend values of four bytes each, the last read as four byte indices, which accounts for the
// 20 extra bytes.
constexpr DWORD kBlendedPosition = D3DFVF_XYZB5 | D3DFVF_LASTBETA_UBYTE4;
// Four float weights and four byte indices follow the position in a blended vertex.
constexpr std::int32_t kBlendBytes = 20;
// The position's three floats take bytes 0 to 11, the weights 12 to 27 and the indices 28 to 31.
constexpr std::int32_t kBlendWeightOffset = 12;
constexpr std::int32_t kBlendIndexOffset = 28;

// Kinds 8 and 40 are produced by no flags and have no layout.
bool LayoutOf(std::int32_t kind, Layout& layout) {
    // Kind 37 splits into blended and base 5. Kind 40 would be base 8 and is refused, as are bases
    // above 9, which also covers kinds of 64 and more.
    const bool blended = (kind & kBlendedKind) != 0;
    const std::int32_t base = kind & ~kBlendedKind;
    if (kind < 0 || base > 9 || base == 8) return false;
    switch (base) {
        case 2:
            layout = {16, D3DFVF_XYZ | D3DFVF_DIFFUSE, 12};
            break;
        case 4:
        case 6:
            // 12 bytes of position, 4 of colour and two texture coordinate pairs of 8 bytes make
            // 32.
            layout = {32, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2, 12};
            break;
        case 5:
            layout = {32, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, -1};
            break;
        case 7:
            layout = {40, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX3, 12};
            break;
        case 9:
            // The normal comes before the colour in the vertex, which moves the colour from offset
            // 12 to 24.
            layout = {60, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX4, 24};
            break;
        default:  // 0, 1, 3
            layout = {24, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, 12};
            break;
    }
    if (blended) {
        // The blend data sits directly behind the position, so everything after it shifts by 20
        // bytes. Kind 41 has 60 + 20 = 80 bytes and its colour at 44; a kind without colour keeps
        // -1.
        layout.size += kBlendBytes;
        layout.format = (layout.format & ~DWORD{D3DFVF_XYZ}) | kBlendedPosition;
        if (layout.colourOffset >= 0) layout.colourOffset += kBlendBytes;
    }
    return true;
}

// Byte count of `count` items of `size` bytes, or false when it does not fit a UINT.
bool ByteCount(std::int32_t count, std::int32_t size, UINT& bytes) {
    if (count < 0 || size < 0) return false;
    // Multiplied in 64 bits so the range test sees the true product: 100,000,000 vertices of 60
    // bytes are 6,000,000,000 bytes, too many for a UINT, and bytes is then left unchanged.
    const auto total = static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(size);
    if (total > std::numeric_limits<UINT>::max()) return false;
    bytes = static_cast<UINT>(total);
    return true;
}

// Low 8 bits of the channel times 255, truncated toward zero (1.5 gives 126).
std::uint32_t ChannelByte(float channel) {
    const double scaled = std::trunc(static_cast<double>(channel) * 255.0);
    // NaN and infinity give 0, because converting them to an integer is undefined.
    if (!std::isfinite(scaled)) return 0;
    // Brings large values within -255 to 255 before the integer conversion. A channel of -0.5
    // truncates to -127, and its low 8 bits are 129.
    const double wrapped = std::fmod(scaled, 256.0);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(wrapped)) & 0xFFu;
}

// Without a device, or with a size that does not fit, *buffer keeps its old value, so callers pass
// a pointer that is already null.
void CreateIndexBuffer(IDirect3DDevice9* device, std::int32_t indexCount, D3DPOOL pool,
                       IDirect3DIndexBuffer9** buffer) {
    UINT length = 0;
    if (device == nullptr || !ByteCount(indexCount, 4, length)) return;
    if (FAILED(device->CreateIndexBuffer(length, 0, D3DFMT_INDEX32, pool, buffer, nullptr))) {
        *buffer = nullptr;
    }
}

}  // namespace

std::int32_t VertexSizeOf(std::int32_t kind) {
    Layout layout{};
    return LayoutOf(kind, layout) ? layout.size : 0;
}

DWORD VertexFormatOf(std::int32_t kind) {
    Layout layout{};
    return LayoutOf(kind, layout) ? layout.format : 0;
}

std::int32_t VertexKindOf(std::uint32_t flags) {
    // The order of the tests is their priority: a later match replaces the kind found so far,
    // except that 0x4 adds one, turning 0 into 1 and 2 into 3. Flags 0x6 give 3, but 0x46 gives 4.
    std::int32_t kind = 0;
    if (flags & 0x2) kind = 2;
    if (flags & 0x4) kind += 1;
    if (flags & 0x40) kind = 4;
    if (flags & 0x8) kind = 5;
    if (flags & 0x200) kind = 6;
    if (flags & 0x400) kind = ((flags & 0x8) && (flags & 0x40000)) ? 9 : 7;
    // Added last so that no assignment above can drop it: 0x8008 gives 5 + 32 = 37.
    if (flags & VB_BLENDED) kind += kBlendedKind;
    return kind;
}

bool CreateDeviceVertexBuffer(std::int32_t vertexCount, IDirect3DDevice9* device,
                              IDirect3DVertexBuffer9** buffer, std::int32_t blended,
                              std::int32_t baseKind, std::int32_t defaultPool,
                              std::int32_t dynamic) {
    Layout layout{};
    // The base is checked before 32 is added. Otherwise a base of 32 with blended 0 would pass as
    // the blended form of kind 0.
    if (baseKind < 0 || baseKind > 9 ||
        !LayoutOf(baseKind + (blended ? kBlendedKind : 0), layout)) {
        return true;
    }
    UINT length = 0;
    if (device == nullptr || !ByteCount(vertexCount, layout.size, length)) return false;
    DWORD usage = D3DUSAGE_WRITEONLY;
    // Direct3D 9 refuses dynamic usage in the managed pool, so the request is dropped there.
    if (defaultPool && dynamic) usage |= D3DUSAGE_DYNAMIC;
    // The runtime restores managed buffers after a reset by itself, whereas default-pool buffers
    // must be released before it and made again.
    const D3DPOOL pool = defaultPool ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    if (FAILED(device->CreateVertexBuffer(length, usage, layout.format, pool, buffer, nullptr))) {
        *buffer = nullptr;
        return false;
    }
    return true;
}

VertexBufferContainer::~VertexBufferContainer() {
    // Must happen before the object is gone, or the registry would walk a dangling pointer at the
    // next reset. A container that was never created is simply not found.
    ContainerRegistry::Unregister(this);
    std::free(shadowVertices);
    std::free(shadowIndices);
    std::free(streams);
}

void VertexBufferContainer::Create(std::int32_t newVertexCount, std::int32_t newIndexCount,
                                   std::int32_t newStreamCount) {
    // Made once in the show; a second Create starts from nothing rather than leaking.
    ReleaseBuffers();
    std::free(shadowVertices);
    std::free(shadowIndices);
    std::free(streams);
    shadowVertices = nullptr;
    shadowIndices = nullptr;
    streams = nullptr;

    dynamic = (flags & VB_STATIC) ? 0 : 1;
    vertexCount = newVertexCount;
    indexCount = newIndexCount;
    streamCount = newStreamCount;
    lockedVertices = nullptr;
    lockedIndices = nullptr;
    if (device == nullptr) device = firstDevice;

    kind = VertexKindOf(flags);
    vertexSize = VertexSizeOf(kind);
    const std::int32_t baseKind = VertexKindOf(flags & ~VB_BLENDED);
    const std::int32_t blended = (flags & VB_BLENDED) ? 1 : 0;
    const std::int32_t defaultPool = shadowMode ? 1 : 0;

    // Zero-filled rather than left as malloc gives them, so a rebuilt buffer is deterministic.
    UINT bytes = 0;
    if (shadowMode) {
        if (ByteCount(vertexCount, vertexSize, bytes) && bytes > 0) {
            shadowVertices = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
        }
        if (ByteCount(indexCount, 4, bytes) && bytes > 0) {
            shadowIndices = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
        }
    }

    ContainerRegistry::Register(this);
    CreateDeviceVertexBuffer(vertexCount, device, &vertexBuffer, blended, baseKind, defaultPool,
                             dynamic);
    if ((flags & VB_STREAMS) && streamCount > 0) {
        streams = static_cast<IDirect3DVertexBuffer9**>(
            std::calloc(static_cast<std::size_t>(streamCount), sizeof(IDirect3DVertexBuffer9*)));
        if (streams == nullptr) streamCount = 0;
        for (std::int32_t i = 0; i < streamCount; ++i) {
            CreateDeviceVertexBuffer(vertexCount, device, &streams[i], blended, baseKind,
                                     defaultPool, dynamic);
        }
    } else {
        streamCount = 0;
    }
    CreateIndexBuffer(device, indexCount, shadowMode ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED,
                      &indexBuffer);

    // The shadow first: a lock that refills the buffer from it then copies white vertices, where
    // it would copy zeros to be whitened again, and the shadow's pages are written once, not
    // read first.
    if (shadowVertices != nullptr) Whiten(shadowVertices);
    LockVertices();
    const bool refilled = RefillsFromShadow() && shadowVertices != nullptr;
    if (lockedVertices != nullptr && !refilled) Whiten(static_cast<std::uint8_t*>(lockedVertices));
    UnlockVertices();
}

// What SetColour(v, 1, 1, 1) and zero blend weights and indices write, for every vertex at once:
// the show's containers hold 80,000 vertices between them.
void VertexBufferContainer::Whiten(std::uint8_t* vertices) const {
    Layout layout{};
    if (!LayoutOf(kind, layout)) return;
    const bool blended = (kind & kBlendedKind) != 0;
    const D3DCOLOR white = 0xFFFFFFFFu;
    const auto stride = static_cast<std::size_t>(vertexSize);
    for (std::size_t at = 0; at < static_cast<std::size_t>(vertexCount) * stride; at += stride) {
        if (blended) {
            std::memset(vertices + at + kBlendWeightOffset, 0, 4 * sizeof(float));
            std::memset(vertices + at + kBlendIndexOffset, 0, 4);
        }
        if (layout.colourOffset >= 0)
            std::memcpy(vertices + at + static_cast<std::size_t>(layout.colourOffset), &white,
                        sizeof white);
    }
}

bool VertexBufferContainer::RefillsFromShadow() const {
    return shadowMode && dynamic == 1;
}

void VertexBufferContainer::LockVertices() {
    lockedVertices = nullptr;
    if (vertexBuffer == nullptr) return;
    const bool refill = RefillsFromShadow();
    void* data = nullptr;
    const DWORD lockFlags = refill ? (D3DLOCK_DISCARD | D3DLOCK_NO_DIRTY_UPDATE) : 0;
    if (FAILED(vertexBuffer->Lock(0, 0, &data, lockFlags)) || data == nullptr) return;
    lockedVertices = data;
    UINT bytes = 0;
    if (refill && shadowVertices != nullptr && ByteCount(vertexCount, vertexSize, bytes)) {
        std::memcpy(lockedVertices, shadowVertices, bytes);
    }
}

void VertexBufferContainer::UnlockVertices() {
    // A failed lock leaves the pointer null, so calling this after one makes no device call.
    if (lockedVertices != nullptr && vertexBuffer != nullptr) vertexBuffer->Unlock();
    lockedVertices = nullptr;
}

void VertexBufferContainer::LockIndices() {
    lockedIndices = nullptr;
    if (indexBuffer == nullptr) return;
    void* data = nullptr;
    // Locked without discarding, so the existing indices remain and no refill is needed.
    if (FAILED(indexBuffer->Lock(0, 0, &data, 0)) || data == nullptr) return;
    lockedIndices = data;
}

void VertexBufferContainer::UnlockIndices() {
    if (lockedIndices != nullptr && indexBuffer != nullptr) indexBuffer->Unlock();
    lockedIndices = nullptr;
}

void VertexBufferContainer::SetColour(std::int32_t vertex, float red, float green, float blue) {
    Layout layout{};
    if (vertex < 0 || vertex >= vertexCount || !LayoutOf(kind, layout)) return;
    if (layout.colourOffset < 0) return;
    // Packed as alpha, red, green, blue from the top byte down. The channels (1, 0.5, 0) give
    // 0xFFFF7F00, as 127.5 truncates to 127.
    const D3DCOLOR colour =
        0xFF000000u | ChannelByte(red) << 16 | ChannelByte(green) << 8 | ChannelByte(blue);
    // Widened before multiplying so that large buffers do not overflow 32 bits. Vertex 2 of kind 0
    // has its colour at 2 * 24 + 12 = 60.
    const std::size_t at = static_cast<std::size_t>(vertex) * static_cast<std::size_t>(vertexSize) +
                           static_cast<std::size_t>(layout.colourOffset);
    if (lockedVertices != nullptr) {
        std::memcpy(static_cast<std::uint8_t*>(lockedVertices) + at, &colour, sizeof colour);
    }
    if (shadowVertices != nullptr) std::memcpy(shadowVertices + at, &colour, sizeof colour);
}

void VertexBufferContainer::SetBlendWeight(std::int32_t vertex, std::int32_t weight, float value) {
    if (vertex < 0 || vertex >= vertexCount || weight < 0 || weight > 3) return;
    // The size test turns away kinds such as 40, which carry the blended bit but have no layout.
    if (!(kind & kBlendedKind) || VertexSizeOf(kind) == 0) return;
    // In kind 32, with 44 bytes per vertex, weight 2 of vertex 1 lies at 44 + 12 + 8 = 64.
    const std::size_t at = static_cast<std::size_t>(vertex) * static_cast<std::size_t>(vertexSize) +
                           static_cast<std::size_t>(kBlendWeightOffset + 4 * weight);
    if (lockedVertices != nullptr) {
        std::memcpy(static_cast<std::uint8_t*>(lockedVertices) + at, &value, sizeof value);
    }
    if (shadowVertices != nullptr) std::memcpy(shadowVertices + at, &value, sizeof value);
}

void VertexBufferContainer::SetBlendIndex(std::int32_t vertex, std::int32_t index,
                                          std::uint8_t value) {
    if (vertex < 0 || vertex >= vertexCount || index < 0 || index > 3) return;
    if (!(kind & kBlendedKind) || VertexSizeOf(kind) == 0) return;
    // Indices are single bytes, so index 3 of vertex 1 in kind 32 lies at 44 + 28 + 3 = 75.
    const std::size_t at = static_cast<std::size_t>(vertex) * static_cast<std::size_t>(vertexSize) +
                           static_cast<std::size_t>(kBlendIndexOffset + index);
    if (lockedVertices != nullptr) static_cast<std::uint8_t*>(lockedVertices)[at] = value;
    if (shadowVertices != nullptr) shadowVertices[at] = value;
}

void VertexBufferContainer::ReleaseBuffers() {
    // Unlocking needs the buffers, so it comes before their release.
    if (lockedVertices != nullptr) UnlockVertices();
    if (lockedIndices != nullptr) UnlockIndices();
    if (indexBuffer != nullptr) indexBuffer->Release();
    if (vertexBuffer != nullptr) vertexBuffer->Release();
    // Cleared so that a second call releases nothing twice. The streams array itself stays
    // allocated, with null entries, for RecreateForDevice to fill.
    indexBuffer = nullptr;
    vertexBuffer = nullptr;
    if (streams == nullptr) return;
    for (std::int32_t i = 0; i < streamCount; ++i) {
        if (streams[i] != nullptr) streams[i]->Release();
        streams[i] = nullptr;
    }
}

// Never destroyed: containers leave it from their destructors, whatever the order in which
// static objects go.
ChainList<VertexBufferContainer*>& ContainerRegistry::List() {
    static auto* const list = new ChainList<VertexBufferContainer*>();
    return *list;
}

void ContainerRegistry::Register(VertexBufferContainer* container) {
    auto& list = List();
    // The walks share the list's own cursor, so code called during one of them must not register
    // or unregister a container. The search keeps a container that is created twice from being
    // listed twice.
    for (list.cursor = list.first; list.cursor != nullptr; list.cursor = list.cursor->next) {
        if (list.cursor->payload == container) return;
    }
    list.Append()->payload = container;
}

void ContainerRegistry::Unregister(VertexBufferContainer* container) {
    auto& list = List();
    for (list.cursor = list.first; list.cursor != nullptr;) {
        if (list.cursor->payload == container) {
            list.RemoveAtCursor();
            return;
        }
        list.cursor = list.cursor->next;
    }
}

void ContainerRegistry::ReleaseForDevice(IDirect3DDevice9* device) {
    auto& list = List();
    for (list.cursor = list.first; list.cursor != nullptr; list.cursor = list.cursor->next) {
        VertexBufferContainer* container = list.cursor->payload;
        // The container stays listed without buffers, which is how RecreateForDevice finds it
        // after the reset.
        if (container->device == device) container->ReleaseBuffers();
    }
}

void ContainerRegistry::RecreateForDevice(IDirect3DDevice9* device) {
    auto& list = List();
    for (list.cursor = list.first; list.cursor != nullptr;) {
        VertexBufferContainer* c = list.cursor->payload;
        if (c->device != device) {
            list.cursor = list.cursor->next;
            continue;
        }
        // The base kind is at most 9 and so fits the low four bits, clear of the 32. Kind 41
        // splits into blended 1 and base 9.
        const std::int32_t blended = (c->kind & kBlendedKind) ? 1 : 0;
        // The buffer pointers are overwritten here without a release, so ReleaseForDevice has to
        // run before the reset.
        if (!CreateDeviceVertexBuffer(c->vertexCount, device, &c->vertexBuffer, blended,
                                      c->kind & 0xF, 1, c->dynamic)) {
            // Left without buffers, never again released or rebuilt.
            list.RemoveAtCursor();
            continue;
        }
        CreateIndexBuffer(device, c->indexCount, D3DPOOL_DEFAULT, &c->indexBuffer);
        UINT bytes = 0;
        c->LockVertices();
        // LockVertices refills dynamic containers in shadow mode by itself; static ones get their
        // vertices back through this copy.
        if (c->lockedVertices != nullptr && c->shadowVertices != nullptr &&
            ByteCount(c->vertexCount, c->vertexSize, bytes)) {
            std::memcpy(c->lockedVertices, c->shadowVertices, bytes);
        }
        c->UnlockVertices();
        c->LockIndices();
        if (c->lockedIndices != nullptr && c->shadowIndices != nullptr &&
            ByteCount(c->indexCount, 4, bytes)) {
            std::memcpy(c->lockedIndices, c->shadowIndices, bytes);
        }
        c->UnlockIndices();
        // The extra streams have no shadow copy. They return with undefined contents and must be
        // filled again by whoever uses them.
        if (c->streams != nullptr) {
            for (std::int32_t i = 0; i < c->streamCount; ++i) {
                CreateDeviceVertexBuffer(c->vertexCount, device, &c->streams[i], blended,
                                         c->kind & 0xF, 1, c->dynamic);
            }
        }
        list.cursor = list.cursor->next;
    }
}
