// Screen-space quads on the immediate and the batched path, and switching the batch.
#include <cstring>
#include <vector>

#include "tests/renderer_drawing/drawing_fixture.h"

namespace drawing_test {
namespace {

// Draws quads through the renderer and checks both the recorded device calls and the vertex bytes
// handed over with them. An immediate quad reaches the device within DrawQuad, while a batched one
// waits in the renderer's buffer until FlushQuads or a full batch sends it. Tests therefore take
// the recorded calls after each step, to show when drawing happened, and decode the last recorded
// vertices to show what was drawn. The batch tests also follow the two pointers that hold the
// active and the parked buffer.
std::vector<QuadVertex> AsVertices(const std::vector<std::uint8_t>& bytes) {
    std::vector<QuadVertex> vertices(bytes.size() / sizeof(QuadVertex));
    std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(QuadVertex));
    return vertices;
}

class Quads : public DrawingTest {
  protected:
    // StartDevice takes the calls made by Init out of the recording, so each test begins with an
    // empty one. The plane distances enter the expected rhw of immediate quads.
    void SetUp() override {
        StartDevice(false);
        r->nearPlane = 0.1f;
        r->farPlane = 5000.0f;
    }

    std::vector<QuadVertex> LastDrawn() const {
        return recording->drawnVertices.empty() ? std::vector<QuadVertex>{}
                                                : AsVertices(recording->drawnVertices.back());
    }

    // A fan of two triangles needs four vertices. The stride of 28 bytes is seven 4-byte fields:
    // x, y, z, rhw, colour, u and v.
    const Calls fan = {Call("SetFVF", "0x144"), Call("DrawPrimitiveUP", D3DPT_TRIANGLEFAN, 2, 28)};
    static Calls List(int triangles) {
        return {Call("SetFVF", "0x144"),
                Call("DrawPrimitiveUP", D3DPT_TRIANGLELIST, triangles, 28)};
    }
};

struct Corner {
    float x, y, u, v;
};

void ExpectCorners(const std::vector<QuadVertex>& got, const std::vector<Corner>& want, float rhw,
                   D3DCOLOR colour) {
    // Stops this helper on a size mismatch, since the loop below indexes both vectors by the
    // wanted size.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "vertex " << i);
        EXPECT_EQ(got[i].x, want[i].x);
        EXPECT_EQ(got[i].y, want[i].y);
        EXPECT_EQ(got[i].z, 0.01f);
        EXPECT_FLOAT_EQ(got[i].rhw, rhw);
        EXPECT_EQ(got[i].colour, colour);
        EXPECT_EQ(got[i].u, want[i].u);
        EXPECT_EQ(got[i].v, want[i].v);
    }
}

// Texture coordinates all differ, so a swapped corner shows.
constexpr float kU0 = 0.125f, kV0 = 0.25f, kU1 = 0.625f, kV1 = 0.875f;
// The corners of the quad at 100, 50 with size 200 x 100, so right is 300 and bottom is 150.
const Corner kTopLeft{100, 50, kU0, kV0}, kTopRight{300, 50, kU1, kV0},
    kBottomRight{300, 150, kU1, kV1}, kBottomLeft{100, 150, kU0, kV1};

TEST_F(Quads, ImmediateQuadIsAClockwiseFan) {
    r->DrawQuad(100, 50, 200, 100, kU0, kV0, kU1, kV1, 1, 1, 1);
    EXPECT_EQ(recording->Take(), fan);
    // The immediate path takes its rhw from the planes, 2 / (0.1 + 5000), whereas the batched path
    // uses a fixed 0.2.
    ExpectCorners(LastDrawn(), {kTopLeft, kTopRight, kBottomRight, kBottomLeft}, 2.0f / 5000.1f,
                  0xFFFFFFFFu);
}

TEST_F(Quads, BatchedQuadIsTwoClockwiseTrianglesWithItsOwnRhw) {
    r->SetState(kQuadBatching, kOn);
    r->DrawQuad(100, 50, 200, 100, kU0, kV0, kU1, kV1, 1, 1, 1);
    EXPECT_EQ(recording->Take(), Calls{});
    r->FlushQuads();
    EXPECT_EQ(recording->Take(), List(2));
    // A triangle list shares no vertices, so the top-left and bottom-right corners on the diagonal
    // appear twice, making six.
    ExpectCorners(LastDrawn(),
                  {kTopLeft, kTopRight, kBottomRight, kTopLeft, kBottomRight, kBottomLeft}, 0.2f,
                  0xFFFFFFFFu);
    // The first flush emptied the queue, so a second has nothing to send.
    r->FlushQuads();
    EXPECT_EQ(recording->Take(), Calls{});
}

TEST_F(Quads, ColourFactorsBecomeTruncatedLowBytesWithOpaqueAlphaOnBothPaths) {
    struct Case {
        float red, green, blue;
        D3DCOLOR colour;
    };
    // Each factor is multiplied by 255, truncated and cut to its low byte without clamping: 0.5
    // gives 127.5, then 127, or 7F. For 1.5 the result is 382 - 256 = 126, or 7E, darker than a
    // factor of 1.
    const Case cases[] = {
        {1, 1, 1, 0xFFFFFFFFu},
        {0.5f, 0, 1, 0xFF7F00FFu},
        {1.5f, 0.999f, 0.25f, 0xFF7EFE3Fu},  // 382 keeps its low byte 126
        {-0.5f, 0, 0, 0xFF810000u},          // -127 as a byte
    };
    for (bool batched : {false, true}) {
        r->SetState(kQuadBatching, batched ? 1 : 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (batched ? "batched " : "immediate ") << c.red
                                            << ", " << c.green << ", " << c.blue);
            r->DrawQuad(0, 0, 8, 8, 0, 0, 1, 1, c.red, c.green, c.blue);
            // Needed for the batched pass, where the quad would otherwise still be queued when the
            // vertices are read.
            r->FlushQuads();
            for (const QuadVertex& v : LastDrawn()) EXPECT_EQ(v.colour, c.colour);
        }
    }
}

TEST_F(Quads, TheTwoHundredFiftySeventhQuadDrawsTheFullBatchFirst) {
    r->SetState(kQuadBatching, kOn);
    // Each quad's x is its own index, so the vertices tell which quads a batch holds. Filling the
    // buffer exactly does not draw it.
    for (int i = 0; i < 256; ++i) r->DrawQuad(static_cast<float>(i), 0, 1, 1, 0, 0, 1, 1, 1, 1, 1);
    EXPECT_EQ(recording->Take(), Calls{});

    r->DrawQuad(256, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1);
    // 256 quads of two triangles make 512. The draw happens before the new quad is stored, so that
    // quad is not part of it.
    EXPECT_EQ(recording->Take(), List(512));
    const auto full = LastDrawn();
    ASSERT_EQ(full.size(), 512u * 3);
    EXPECT_EQ(full[0].x, 0.0f);
    EXPECT_EQ(full[511 * 3 + 2].x, 255.0f);  // bottom-left of quad 255

    // Quad 256 went into the emptied buffer and is drawn alone.
    r->FlushQuads();
    EXPECT_EQ(recording->Take(), List(2));
    ExpectCorners(LastDrawn(),
                  {{256, 0, 0, 0},
                   {257, 0, 1, 0},
                   {257, 1, 1, 1},
                   {256, 0, 0, 0},
                   {257, 1, 1, 1},
                   {256, 1, 0, 1}},
                  0.2f, 0xFFFFFFFFu);
}

TEST_F(Quads, SwitchingParkingAndResumingTheBatchDropsWhatIsQueued) {
    // Both state numbers control the same batch. Each round ends with batching off and nothing
    // parked, so the second starts from the same state as the first.
    for (std::uint32_t type : {27u, 29u}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        r->SetState(type, 1);
        QuadVertex* const buffer = r->quadBatch;
        ASSERT_NE(buffer, nullptr);

        r->DrawQuad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
        r->SetState(type, 88);  // parked: batching off, buffer kept
        EXPECT_EQ(r->quadBatch, nullptr);
        EXPECT_EQ(r->quadBatchStash, buffer);
        // The quad queued before parking is gone: the flush sends nothing, and the next quad takes
        // the immediate path.
        r->FlushQuads();
        EXPECT_EQ(recording->Take(), Calls{});
        r->DrawQuad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
        EXPECT_EQ(recording->Take(), fan);

        r->SetState(type, 88);  // resumed
        EXPECT_EQ(r->quadBatch, buffer);
        EXPECT_EQ(r->quadBatchStash, nullptr);
        r->DrawQuad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
        // Switching on again keeps the buffer but discards the quad just queued, so the flush
        // below has nothing to draw.
        r->SetState(type, 1);  // still on, queue emptied
        EXPECT_EQ(r->quadBatch, buffer);
        r->FlushQuads();
        EXPECT_EQ(recording->Take(), Calls{});

        r->SetState(type, 7);  // unlisted: nothing
        EXPECT_EQ(r->quadBatch, buffer);
        r->SetState(type, 0);
        EXPECT_EQ(r->quadBatch, nullptr);
        r->DrawQuad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
        EXPECT_EQ(recording->Take(), fan);
    }
}

TEST_F(Quads, BatchingOnBesideAParkedBufferMakesANewOne) {
    r->SetState(kQuadBatching, kOn);
    QuadVertex* const parked = r->quadBatch;
    r->SetState(kQuadBatching, kBatchPark);
    r->SetState(kQuadBatching, kOn);  // a buffer of its own; the parked one stays parked
    ASSERT_NE(r->quadBatch, nullptr);
    // The parked buffer is still allocated, so a new one must have a different address.
    EXPECT_NE(r->quadBatch, parked);
    EXPECT_EQ(r->quadBatchStash, parked);
    r->SetState(kQuadBatching, kOff);
    // The same value parks an active batch and resumes a parked one; with batching off and a
    // buffer parked, it resumes.
    r->SetState(kQuadBatching, kBatchPark);  // resumes with the parked buffer
    EXPECT_EQ(r->quadBatch, parked);
    EXPECT_EQ(r->quadBatchStash, nullptr);

    // Parking over a parked buffer frees the older one (the leak check sees it).
    r->SetState(kQuadBatching, kBatchPark);
    r->SetState(kQuadBatching, kOn);
    QuadVertex* const second = r->quadBatch;
    r->SetState(kQuadBatching, kBatchPark);
    EXPECT_EQ(r->quadBatch, nullptr);
    // The stash now holds the newer buffer. The older pointer refers to freed memory from here on
    // and must not be used.
    EXPECT_EQ(r->quadBatchStash, second);
}

}  // namespace
}  // namespace drawing_test
