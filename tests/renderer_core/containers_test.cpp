// Vertex layouts from flags, and what a container writes into its vertices.
#include <gtest/gtest.h>

#include <cstring>

#include "resources/vertex_buffer_container.h"

namespace {

TEST(VertexLayout, FlagsGiveKindSizeAndFormat) {
    // The size follows from the format's vertex parts: 0x142 is position 12, colour 4 and one
    // texture pair 8, so 24; 0x452 adds a normal and has four pairs, 12 + 12 + 4 + 32 = 60. Flag
    // 0x8000 raises the kind by 32 and the size by 20, as in 24 to 44. Flag 0x40000 gives kind 9
    // only together with 0x8; with 0x400 alone the kind stays 7.
    const struct {
        std::uint32_t flags;
        int kind;
        int size;
        DWORD format;
    } cases[] = {
        {0x0, 0, 24, 0x142},      {0x4, 1, 24, 0x142},       {0x83, 2, 16, 0x42},
        {0x87, 3, 24, 0x142},     {0x46, 4, 32, 0x242},      {0x8, 5, 32, 0x112},
        {0x206, 6, 32, 0x242},    {0x408, 7, 40, 0x342},     {0x687, 7, 40, 0x342},
        {0x40408, 9, 60, 0x452},  {0x40400, 7, 40, 0x342},   {0x8000, 32, 44, 0x114E},
        {0x8002, 34, 36, 0x104E}, {0x8040, 36, 52, 0x124E},  {0x8008, 37, 52, 0x111E},
        {0x8400, 39, 60, 0x134E}, {0x48408, 41, 80, 0x145E}, {0x280000, 0, 24, 0x142},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(VertexKindOf(c.flags), c.kind);
        EXPECT_EQ(VertexSizeOf(c.kind), c.size);
        EXPECT_EQ(VertexFormatOf(c.kind), c.format);
    }
    // Kinds without a layout answer 0. They include the gap at 8, the same gap with 32 added, and
    // a negative kind.
    for (int kind : {8, 40, 10, 31, -1}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(VertexSizeOf(kind), 0);
    }
}

TEST(VertexLayout, OutOfTableKindsCreateNothingAndSucceed) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    // No device is needed: nothing is created.
    EXPECT_TRUE(CreateDeviceVertexBuffer(10, nullptr, &buffer, 0, 8, 1, 1));
    EXPECT_TRUE(CreateDeviceVertexBuffer(10, nullptr, &buffer, 1, 12, 0, 0));
    EXPECT_EQ(buffer, nullptr);
    // Having no layout does not make every call succeed: with 2 as the fifth argument the result
    // is false.
    EXPECT_FALSE(CreateDeviceVertexBuffer(10, nullptr, &buffer, 0, 2, 0, 0));
}

// Copies the bytes out, since a colour in a byte array need not be aligned for a direct read. The
// vertex must exist; nothing is checked here.
std::uint32_t ColourAt(const VertexBufferContainer& c, int vertex, int offset) {
    std::uint32_t colour;
    std::memcpy(&colour, c.shadowVertices + vertex * c.vertexSize + offset, sizeof colour);
    return colour;
}

// Without a device a shadow-mode container still keeps its copy, and every write lands there.
class ShadowOnly : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both are globals that a renderer's Init also sets, so they are put back afterwards.
        // Otherwise later tests would run in this fixture's mode.
        savedShadow = shadowMode;
        savedFirst = firstDevice;
        shadowMode = true;
        firstDevice = nullptr;
    }
    void TearDown() override {
        shadowMode = savedShadow;
        firstDevice = savedFirst;
    }
    bool savedShadow = false;
    IDirect3DDevice9* savedFirst = nullptr;
};

TEST_F(ShadowOnly, CreateWithoutBuffersFillsTheShadowCopy) {
    // The colour follows the position, the blend data and the normal, where the kind has them: 12
    // for 0x87, 12 + 12 = 24 for 0x40408, 12 + 20 = 32 for 0x8000, and 12 + 20 + 12 = 44 for
    // 0x48408.
    const struct {
        std::uint32_t flags;
        int colourOffset;  // -1: the kind has no colour
    } cases[] = {{0x87, 12}, {0x83, 12}, {0x40408, 24}, {0x8000, 32}, {0x48408, 44}, {0x8, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        VertexBufferContainer container;
        container.flags = c.flags;
        container.Create(3, 6, 0);
        EXPECT_EQ(container.vertexBuffer, nullptr);
        EXPECT_EQ(container.lockedVertices, nullptr);
        ASSERT_NE(container.shadowVertices, nullptr);
        ASSERT_NE(container.shadowIndices, nullptr);
        for (int v = 0; v < 3; ++v) {
            if (c.colourOffset >= 0) {
                EXPECT_EQ(ColourAt(container, v, c.colourOffset), 0xFFFFFFFFu);
            }
            if (container.kind & kBlendedKind) {
                // The 20 bytes after the position are four float weights and four index bytes.
                static const std::uint8_t zeros[20] = {};
                EXPECT_EQ(std::memcmp(container.shadowVertices + v * container.vertexSize + 12,
                                      zeros, sizeof zeros),
                          0);
            }
        }
        // With no colour in the layout the whole copy must stay zero, so no white has been written
        // over a normal or a texture coordinate.
        if (c.colourOffset < 0) {
            for (int i = 0; i < 3 * container.vertexSize; ++i) {
                ASSERT_EQ(container.shadowVertices[i], 0) << i;
            }
        }
    }
}

TEST_F(ShadowOnly, ColourChannelsTruncateAndWrap) {
    VertexBufferContainer container;
    container.flags = 0x87;
    container.Create(1, 0, 0);
    // A channel is multiplied by 255, cut to an integer and reduced to its low byte. So 0.5 gives
    // 127.5, then 0x7F; 1.5 gives 382, or 0x17E, which leaves 0x7E; -1.5 gives -382, whose low
    // byte is 0x82. Alpha stays 0xFF.
    const struct {
        float r, g, b;
        std::uint32_t colour;
    } cases[] = {
        {1.0f, 0.5f, 0.0f, 0xFFFF7F00u},
        {0.5f, 0.0f, 1.0f, 0xFF7F00FFu},
        {1.5f, 0.999f, 0.002f, 0xFF7EFE00u},
        {-1.5f, 0.0f, 0.0f, 0xFF820000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        container.SetColour(0, c.r, c.g, c.b);
        EXPECT_EQ(ColourAt(container, 0, 12), c.colour);
    }
}

TEST_F(ShadowOnly, WritesOutsideTheVerticesAreIgnored) {
    VertexBufferContainer container;
    container.flags = 0x8000;
    container.Create(2, 2, 0);
    // Two vertices of 44 bytes make 88 bytes. Each of these six calls has one index out of range:
    // vertex 2, -1 or 5, weight slot 4, or index slot -1.
    container.SetColour(2, 0, 0, 0);
    container.SetColour(-1, 0, 0, 0);
    container.SetBlendWeight(0, 4, 1.0f);
    container.SetBlendWeight(2, 0, 1.0f);
    container.SetBlendIndex(0, -1, 7);
    container.SetBlendIndex(5, 0, 7);
    for (int v = 0; v < 2; ++v) EXPECT_EQ(ColourAt(container, v, 32), 0xFFFFFFFFu);

    container.SetBlendWeight(1, 3, 0.25f);
    container.SetBlendIndex(1, 2, 9);
    float weight;
    // In vertex 1, weight 3 lies at 12 + 3 * 4 = 24, and blend index 2 at 28 + 2 = 30.
    std::memcpy(&weight, container.shadowVertices + 44 + 24, sizeof weight);
    EXPECT_EQ(weight, 0.25f);
    EXPECT_EQ(container.shadowVertices[44 + 30], 9);
}

TEST(ContainerRegistry, RegistersOnceAndForgetsDestroyedContainers) {
    auto& list = ContainerRegistry::List();
    // The list is shared by the whole process and may already hold containers, so counts are
    // compared with this one.
    const int before = list.count;
    {
        VertexBufferContainer container;
        ContainerRegistry::Register(&container);
        ContainerRegistry::Register(&container);
        EXPECT_EQ(list.count, before + 1);
        EXPECT_EQ(list.last->payload, &container);
    }
    EXPECT_EQ(list.count, before);
    // Destroying a container has to take its node out, not just clear the payload, so a walk over
    // the list meets no null.
    for (auto* node = list.first; node != nullptr; node = node->next) {
        EXPECT_NE(node->payload, nullptr);
    }
}

}  // namespace
