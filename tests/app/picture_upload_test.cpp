// A decoded picture that cannot become a texture: its slot stays empty and one line names it,
// whichever step of the upload the memory ran out in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/picture_upload.h"
#include "resources/texture_object.h"
#include "tests/renderer_core/device_fixture.h"
#include "tests/support/errors_seen.h"

namespace {

using renderer_core::DeviceTest;

class PictureUploadTest : public DeviceTest {};

TEST_F(PictureUploadTest, APictureWithoutATextureIsNamedOnce) {
    ASSERT_EQ(Init(), 1);
    r->SetState(7, 15);  // mip chains, as the show uploads its pictures
    const std::vector<std::uint8_t> pixels(64 * 64 * 4, 0x80);
    struct Case {
        const char* name;
        const char* method;  // refused from its first call on; null: nothing is
        bool made;
    };
    const Case cases[] = {
        {"texture made", nullptr, true},
        // Failures stay in force: the later case refuses more.
        {"no memory for a level", "LockRect", false},
        {"no memory for the texture", "CreateTexture", false},
    };
    std::int32_t slot = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.method) rec->Fail(c.method, 0, E_OUTOFMEMORY);
        testsupport::ErrorsSeen errors;
        EXPECT_EQ(UploadPicture(*r, slot, "data/picture.png", pixels.data(), 64, 64, 1), c.made);
        const TextureObject* record = r->textureList->GetItem(slot);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetTexture() != nullptr, c.made);
        EXPECT_EQ(errors.Text(), c.made ? ""
                                        : "Orvanthe: data/picture.png: no texture could be made "
                                          "of it; the show goes on without it\n");
        ++slot;
    }
}

}  // namespace
