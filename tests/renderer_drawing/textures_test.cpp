// Texture uploads read back texel by texel, the settings LoadTexture applies, and the sampler
// states each kind of slot selection sets.
#include <array>
#include <cstdlib>
#include <vector>

#include "resources/texture_object.h"
#include "tests/renderer_drawing/drawing_fixture.h"

namespace drawing_test {
namespace {

using Pixels = std::vector<std::uint8_t>;

// Pixel (x, y) of a w x h picture with every byte distinct enough to tell pixels apart.
Pixels Picture(int w, int h) {
    Pixels p;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            p.push_back(static_cast<std::uint8_t>(10 * x + 1));
            p.push_back(static_cast<std::uint8_t>(20 * y + 2));
            p.push_back(static_cast<std::uint8_t>(7 * (x + y) + 3));
            p.push_back(static_cast<std::uint8_t>(255 - 9 * x - y));
        }
    }
    return p;
}

// Turns bytes in R, G, B, A order into 0xAARRGGBB values. Pixel (0, 0) of Picture is 1, 2, 3, 255
// and becomes 0xFF010203. Alpha is kept whatever the format, so an X8R8G8B8 upload is expected to
// write it too.
std::vector<DWORD> Packed(const Pixels& p) {
    std::vector<DWORD> texels;
    for (std::size_t i = 0; i + 3 < p.size(); i += 4) {
        texels.push_back(DWORD{p[i + 3]} << 24 | DWORD{p[i]} << 16 | DWORD{p[i + 1]} << 8 |
                         p[i + 2]);
    }
    return texels;
}

// Returns an empty list when the lock fails, so the comparison with expected texels fails instead
// of a bad pointer being read.
std::vector<DWORD> ReadLevel(IDirect3DTexture9* texture, UINT level, int w, int h) {
    std::vector<DWORD> texels;
    D3DLOCKED_RECT locked = {};
    if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) return texels;
    for (int y = 0; y < h; ++y) {
        // Pitch counts bytes and may exceed w * 4, so the row start is found on a byte pointer and
        // only w texels are copied.
        const auto* row = reinterpret_cast<const DWORD*>(
            static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch);
        texels.insert(texels.end(), row, row + w);
    }
    texture->UnlockRect(level);
    return texels;
}

// Halves with DownsampleHalf itself, so a comparison of levels checks which level is made from
// which, not the filter. With a side of 1 the result is empty.
Pixels Halved(const Pixels& p, int w, int h) {
    std::uint8_t* half = DownsampleHalf(p.data(), w, h, 4);
    Pixels out(half, half + (w / 2) * (h / 2) * 4);
    std::free(half);
    return out;
}

class Textures : public DrawingTest {
  protected:
    void SetUp() override { StartDevice(true); }

    // Goes straight to the texture list, so what LoadTexture takes from the settings does not
    // apply. The returned record stays with the list and can be without a texture.
    TextureObject* Upload(std::int32_t slot, const Pixels& p, int w, int h, int sw, int sh,
                          std::uint32_t flags) {
        r->textureList->CreateTexture(slot, w, h, p.data(), sw, sh, flags);
        return r->textureList->GetItem(slot);
    }
    // Takes the recorded calls out of the recording, so each check sees only creations since the
    // last take; other calls taken along with them are lost.
    Calls Creations() { return recording::Recording::Only(recording->Take(), {"CreateTexture"}); }
    // Gives the call without its outcome; the tests append the texture's name or the word failed.
    static std::string Created(int w, int h, int levels, D3DFORMAT format) {
        return Call("CreateTexture", w, h, levels, 0, format, D3DPOOL_MANAGED);
    }
};

TEST_F(Textures, TexelsArePackedArgbInEitherFormat) {
    const Pixels p = Picture(2, 2);
    for (std::uint32_t flags : {TEXTURE_ALPHA, 0u}) {
        const D3DFORMAT format = flags ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        SCOPED_TRACE(testing::Message() << "format " << format);
        TextureObject* t = Upload(3, p, 2, 2, 2, 2, flags);
        ASSERT_NE(t->GetTexture(), nullptr);
        EXPECT_EQ(Creations(),
                  Calls{Created(2, 2, 1, format) + " -> " + recording->NameOf(t->GetTexture())});
        EXPECT_EQ(ReadLevel(t->GetTexture(), 0, 2, 2), Packed(p));
        EXPECT_EQ(t->width, 2);
        EXPECT_EQ(t->height, 2);
        EXPECT_EQ(t->hasMips, 0);
    }
}

TEST_F(Textures, ScalingSamplesNearestSourcePixels) {
    const Pixels p = Picture(4, 2);
    TextureObject* t = Upload(3, p, 2, 1, 4, 2, TEXTURE_ALPHA);
    const auto source = Packed(p);
    // Going from 4 x 2 to 2 x 1 steps two source pixels at a time, so both texels come from row 0,
    // columns 0 and 2.
    EXPECT_EQ(ReadLevel(t->GetTexture(), 0, 2, 1), (std::vector<DWORD>{source[0], source[2]}));

    t = Upload(3, p, 8, 4, 4, 2, TEXTURE_ALPHA);
    const auto up = ReadLevel(t->GetTexture(), 0, 8, 4);
    // ReadLevel gives nothing on a failed lock, and the loops below would then index past the end.
    ASSERT_EQ(up.size(), 32u);
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 8; ++x)
            EXPECT_EQ(up[y * 8 + x], source[(y / 2) * 4 + x / 2]) << x << "," << y;
    }
}

TEST_F(Textures, EveryMipLevelIsTheRepeatedHalvingOfTheFirst) {
    // Shorter side 8: four levels, 12x8, 6x4, 3x2 and 1x1.
    Pixels level = Picture(12, 8);
    TextureObject* t = Upload(3, level, 12, 8, 12, 8, TEXTURE_ALPHA | TEXTURE_MIPMAPS);
    EXPECT_EQ(Creations(), Calls{Created(12, 8, 4, D3DFMT_A8R8G8B8) + " -> " +
                                 recording->NameOf(t->GetTexture())});
    EXPECT_EQ(t->hasMips, 1);
    int w = 12, h = 8;
    for (UINT j = 0; j < 4; ++j) {
        EXPECT_EQ(ReadLevel(t->GetTexture(), j, w, h), Packed(level)) << "level " << j;
        // Becomes the expected picture of the next level; 3 x 2 halves to 1 x 1 without its third
        // column. The last pass halves 1 x 1 to an empty picture that is not compared.
        level = Halved(level, w, h);
        w /= 2;
        h /= 2;
    }
}

TEST_F(Textures, FormatFallbackAndRefusals) {
    const Pixels p = Picture(2, 2);
    // The count includes calls made while the device starts, so MadeByInit skips those and + 1 is
    // the first creation of this test. Refused calls count too: the X8R8G8B8 try and the A8R8G8B8
    // retry are 1 and 2, which makes the later upload to slot 5 number 3.
    recording->Fail("CreateTexture", MadeByInit("CreateTexture") + 1, D3DERR_INVALIDCALL);
    TextureObject* t = Upload(3, p, 2, 2, 2, 2, 0);
    EXPECT_EQ(Creations(), (Calls{Created(2, 2, 1, D3DFMT_X8R8G8B8) + " -> failed",
                                  Created(2, 2, 1, D3DFMT_A8R8G8B8) + " -> " +
                                      recording->NameOf(t->GetTexture())}));
    EXPECT_EQ(ReadLevel(t->GetTexture(), 0, 2, 2), Packed(p));

    // A8R8G8B8 refused for a picture with alpha: no texture, the record stays.
    recording->Fail("CreateTexture", MadeByInit("CreateTexture") + 3, D3DERR_INVALIDCALL);
    t = Upload(5, p, 2, 2, 2, 2, TEXTURE_ALPHA);
    EXPECT_EQ(Creations(), Calls{Created(2, 2, 1, D3DFMT_A8R8G8B8) + " -> failed"});
    ASSERT_EQ(r->textureList->GetItem(5), t);
    EXPECT_EQ(t->GetTexture(), nullptr);
}

TEST_F(Textures, UploadsThatCannotBeMadeOrFilledLeaveTheSlotWithoutTexture) {
    const Pixels p = Picture(4, 4);
    // Level 1 cannot be locked: the half-filled texture is dropped.
    recording->Fail("LockRect", MadeByInit("LockRect") + 2, D3DERR_INVALIDCALL);
    // Level 0 takes the first lock and level 1 the second, so the failure comes when one level is
    // already filled.
    TextureObject* t = Upload(3, p, 4, 4, 4, 4, TEXTURE_ALPHA | TEXTURE_MIPMAPS);
    const Calls calls = recording->Take();
    EXPECT_EQ(t->GetTexture(), nullptr);
    ASSERT_FALSE(calls.empty());
    const std::string created = recording::Recording::Only(calls, {"CreateTexture"}).at(0);
    // The text after the last space of the creation is the texture's name. Its Release must be the
    // very last call, so nothing uses the texture afterwards.
    EXPECT_EQ(calls.back(), created.substr(created.rfind(' ') + 1) + ".Release()");

    // A side of 0 on either end, or no pixels: nothing is created.
    for (auto [w, h, sw, sh] : {std::array{0, 4, 4, 4}, std::array{4, 0, 4, 4},
                                std::array{4, 4, 0, 4}, std::array{4, 4, 4, -2}}) {
        t = Upload(3, p, w, h, sw, sh, TEXTURE_ALPHA);
        // A refused upload still leaves a record in the slot; only its texture is null.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetTexture(), nullptr);
    }
    r->textureList->CreateTexture(3, 4, 4, nullptr, 4, 4, 0);
    EXPECT_EQ(r->textureList->GetItem(3)->GetTexture(), nullptr);
    EXPECT_EQ(Creations(), Calls{});

    // Slots outside the table make nothing.
    for (std::int32_t slot : {-1, 2048}) {
        r->LoadTexture(slot, 4, 4, p.data(), 4, 4, 0);
        EXPECT_EQ(r->textureList->GetItem(slot), nullptr);
    }
    EXPECT_EQ(Creations(), Calls{});
}

TEST_F(Textures, UploadingASlotAgainReleasesTheFirstTextureBeforeMakingTheSecond) {
    const Pixels p = Picture(2, 2);
    // The name is kept as text because the second upload releases this texture.
    const std::string first =
        recording->NameOf(Upload(3, p, 2, 2, 2, 2, TEXTURE_ALPHA)->GetTexture());
    recording->Take();
    TextureObject* second = Upload(3, p, 2, 2, 2, 2, TEXTURE_ALPHA);
    const Calls calls =
        recording::Recording::Only(recording->Take(), {first + ".Release", "CreateTexture"});
    EXPECT_EQ(calls, (Calls{first + ".Release()", Created(2, 2, 1, D3DFMT_A8R8G8B8) + " -> " +
                                                      recording->NameOf(second->GetTexture())}));
    EXPECT_EQ(r->textureList->GetItem(3), second);
}

TEST_F(Textures, LoadTextureLimitsEachSideAndAddsMipsAndClampFromSettings) {
    struct Case {
        int w, h;
        std::int32_t x, y;
        std::string created;
        std::int32_t clamp, mips;
    };
    // Each side is cut to 256 on its own, so 300 x 100 becomes 256 x 100 and its proportions
    // change. The level count follows the cut size: 100 has its lowest set bit at position 2, so 3
    // levels, and 32 at position 5, so 6.
    const Case cases[] = {
        {1024, 768, 0, 0, Created(256, 256, 1, D3DFMT_A8R8G8B8), 0, 0},
        {300, 100, 0, 0, Created(256, 100, 1, D3DFMT_A8R8G8B8), 0, 0},
        {32, 32, 1, 0, Created(32, 32, 6, D3DFMT_A8R8G8B8), 0, 1},
        {300, 100, 1, 1, Created(256, 100, 3, D3DFMT_A8R8G8B8), 1, 1},
    };
    *r->GetSetting(kSettingLargestTexture) = 256;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.created);
        *r->GetSetting(kSettingMipChains) = c.x;
        *r->GetSetting(kSettingClamped) = c.y;
        const Pixels p = Picture(c.w, c.h);
        // Only TEXTURE_ALPHA is passed, so mips and clamping can come from the settings alone.
        r->LoadTexture(7, c.w, c.h, p.data(), c.w, c.h, TEXTURE_ALPHA);
        EXPECT_EQ(Creations(), Calls{c.created + " -> " +
                                     recording->NameOf(r->textureList->GetItem(7)->GetTexture())});
        EXPECT_EQ(r->textureList->GetItem(7)->clampAddressing, c.clamp);
        EXPECT_EQ(r->textureList->GetItem(7)->hasMips, c.mips);
    }
}

TEST_F(Textures, SelectionSetsTheSamplerStatesOfItsKind) {
    const Pixels p = Picture(4, 4);
    // Has to be loaded before the settings change. Slot 3 still wraps in the cases below although
    // clamping is on by then: addressing is fixed at load time, not at selection.
    r->LoadTexture(3, 4, 4, p.data(), 4, 4, 0);  // wrap, no mips
    *r->GetSetting(kSettingMipChains) = 1;
    *r->GetSetting(kSettingClamped) = 1;
    r->LoadTexture(4, 4, 4, p.data(), 4, 4, 0);  // clamp, mips
    recording->Take();
    const std::string tex3 = recording->NameOf(r->textureList->GetItem(3)->GetTexture());
    const std::string tex4 = recording->NameOf(r->textureList->GetItem(4)->GetTexture());
    // Slot -1 - t selects render target t, so -1 is target 0 and -3 is target 2.
    auto target = [&](int t) {
        return Call("SetTexture", 0, recording->NameOf(r->renderTargetTextures[t]));
    };
    const Calls targetSamplers = {
        Ss(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), Ss(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP),
        Ss(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE), Ss(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
        Ss(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR)};
    auto with = [](std::string first, Calls rest) {
        rest.insert(rest.begin(), std::move(first));
        return rest;
    };
    struct Case {
        std::int32_t slot;
        std::int32_t f;  // setting "f"
        Calls calls;
    };
    // The target slots -4 and -10 set the sampler states even with no texture to bind, while -11,
    // 2048 and the empty slot 7 only unbind. For a loaded slot the mip filter is linear only if it
    // has mips and the setting is 1: slot 3 gets none with 1, slot 4 none with 0.
    const Case cases[] = {
        {-1, 1, with(target(0), targetSamplers)},
        {-3, 1, with(target(2), targetSamplers)},
        {-4, 1, with(NoTexture(0), targetSamplers)},  // target 3 was not made
        {-10, 1, with(NoTexture(0), targetSamplers)},
        {7, 1, {NoTexture(0)}},  // empty
        {3,
         1,
         {Call("SetTexture", 0, tex3), Ss(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP),
          Ss(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP), Ss(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE)}},
        {4,
         1,
         {Call("SetTexture", 0, tex4), Ss(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP),
          Ss(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP), Ss(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR)}},
        {4,
         0,
         {Call("SetTexture", 0, tex4), Ss(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP),
          Ss(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP), Ss(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE)}},
        {2048, 1, {NoTexture(0)}},  // outside the table: as an empty slot
        {-11, 1, {NoTexture(0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << ", f " << c.f);
        *r->GetSetting(kSettingMipFiltering) = c.f;
        r->SelectTexture(c.slot);
        // Slot 4 is selected twice in a row and both times binds its texture and sets all its
        // states again.
        EXPECT_EQ(recording->Take(), c.calls);
        EXPECT_EQ(r->currentTextureSlot, c.slot);
    }
}

TEST_F(Textures, OnlyAChangeOfSlotDrawsTheQueuedQuadsFirst) {
    const Pixels p = Picture(4, 4);
    r->LoadTexture(3, 4, 4, p.data(), 4, 4, 0);
    r->SelectTexture(3);
    r->SetState(kQuadBatching, kOn);
    // With batching on, the quad waits in a queue and still needs the texture of slot 3 when it is
    // drawn.
    r->DrawQuad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
    recording->Take();

    // Selecting the current slot binds its texture again but leaves the quad waiting.
    r->SelectTexture(3);
    EXPECT_EQ(
        recording::Recording::Only(recording->Take(), {"DrawPrimitiveUP", "SetTexture"}),
        Calls{Call("SetTexture", 0, recording->NameOf(r->textureList->GetItem(3)->GetTexture()))});

    // The quad must go out while the old texture is still bound, so the draw of two triangles,
    // with a vertex stride of 28 bytes, stands before the unbinding.
    r->SelectTexture(8);
    EXPECT_EQ(recording::Recording::Only(recording->Take(), {"DrawPrimitiveUP", "SetTexture"}),
              (Calls{Call("DrawPrimitiveUP", D3DPT_TRIANGLELIST, 2, 28), NoTexture(0)}));
}

}  // namespace
}  // namespace drawing_test
