// A vertex buffer (plus optional extra streams) and a 32-bit index buffer of one layout, with
// system-memory copies in shadow mode so default-pool buffers can be rebuilt after a reset.
#pragma once

#include <cstdint>

#include "platform/d3d9.h"
#include "resources/chain_list.h"

// Behaviour bits of VertexBufferContainer::flags; the layout bits are read by VertexKindOf.
inline constexpr std::uint32_t VB_BLENDED = 0x8000;   // kind + 32: blend weights and indices
inline constexpr std::uint32_t VB_STREAMS = 0x80000;  // streamCount extra vertex buffers
inline constexpr std::uint32_t VB_STATIC = 0x200000;  // not dynamic

inline constexpr std::int32_t kBlendedKind = 32;

// Set by device creation before any container is made: buffers in the default pool with
// system-memory copies (mixed vertex processing).
extern bool shadowMode;
// The first device the renderer created; containers without a device of their own use it.
extern IDirect3DDevice9* firstDevice;

// Bytes per vertex of a kind (0 to 9, plus 32 when blended); 0 for a kind no flags produce.
std::int32_t VertexSizeOf(std::int32_t kind);
// Flexible vertex format of a kind; 0 for a kind no flags produce.
DWORD VertexFormatOf(std::int32_t kind);
// The kind that Create derives from a flags word.
std::int32_t VertexKindOf(std::uint32_t flags);

// Creates one vertex buffer of vertexCount vertices of the kind. True when it was made, and for
// a base kind outside the table, where nothing is made.
bool CreateDeviceVertexBuffer(std::int32_t vertexCount, IDirect3DDevice9* device,
                              IDirect3DVertexBuffer9** buffer, std::int32_t blended,
                              std::int32_t baseKind, std::int32_t defaultPool,
                              std::int32_t dynamic);

class VertexBufferContainer {
  public:
    std::uint32_t flags = 0;
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
    std::int32_t vertexSize = 0;
    std::int32_t kind = 0;
    std::int32_t dynamic = 0;
    void* lockedVertices = nullptr;
    void* lockedIndices = nullptr;
    std::uint8_t* shadowVertices = nullptr;      // vertexCount x vertexSize bytes, shadow mode only
    std::uint8_t* shadowIndices = nullptr;       // indexCount x 4 bytes, shadow mode only
    IDirect3DVertexBuffer9** streams = nullptr;  // streamCount entries when flags has VB_STREAMS
    std::int32_t streamCount = 0;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    IDirect3DDevice9* device = nullptr;

    VertexBufferContainer() = default;
    VertexBufferContainer(const VertexBufferContainer&) = delete;
    VertexBufferContainer& operator=(const VertexBufferContainer&) = delete;
    // Leaves the registry and frees the shadow copies; makes no device call.
    ~VertexBufferContainer();

    // Registers the container, creates its buffers and fills every vertex with opaque white
    // (and zero blend weights and indices). A buffer that could not be made stays null.
    void Create(std::int32_t newVertexCount, std::int32_t newIndexCount,
                std::int32_t newStreamCount);

    void LockVertices();
    void UnlockVertices();
    void LockIndices();
    void UnlockIndices();

    // Writes into the locked vertices and the shadow copy; vertex indices outside the buffer
    // and kinds without the element write nothing.
    void SetColour(std::int32_t vertex, float red, float green, float blue);
    void SetBlendWeight(std::int32_t vertex, std::int32_t weight, float value);
    void SetBlendIndex(std::int32_t vertex, std::int32_t index, std::uint8_t value);

    // Unlocks and releases every buffer, keeping the shadow copies and counts.
    void ReleaseBuffers();

  private:
    void Whiten(std::uint8_t* vertices) const;
    // A dynamic buffer in shadow mode is discarded at each lock and refilled from the shadow.
    bool RefillsFromShadow() const;
};

// Every container that has been created, once each, in order of creation. Lives until the
// process ends.
class ContainerRegistry {
  public:
    static ChainList<VertexBufferContainer*>& List();

    static void Register(VertexBufferContainer* container);
    static void Unregister(VertexBufferContainer* container);
    // Before a reset: releases the buffers of the containers on `device`.
    static void ReleaseForDevice(IDirect3DDevice9* device);
    // After a reset: rebuilds them in the default pool and refills them from the shadow copies.
    // A container whose vertex buffer cannot be made again leaves the registry.
    static void RecreateForDevice(IDirect3DDevice9* device);
};
