// The chain's walk and removal rules, and the keyed texture list over it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/renderer.h"
#include "resources/chain_list.h"
#include "resources/resource_list.h"

namespace {

// Checks the chain with short integer lists and the keyed texture list with an owner that has no
// device. The chain tests number the payloads from 1, remove by cursor, by node or at an end, and
// then compare the forward walk, the backward walk, the count and the end pointers with the
// expected contents. The texture tests share a fixture that builds a new owner and list for each
// test. They hang counting textures on records, so a reference given back twice or not at all
// shows in the number.
std::vector<int> Values(const ChainList<int>& list) {
    std::vector<int> values;
    for (auto* node = list.first; node != nullptr; node = node->next)
        values.push_back(node->payload);
    return values;
}

// Walks both directions, so a broken prev link shows as well as a broken next link.
void ExpectChain(const ChainList<int>& list, const std::vector<int>& expected) {
    EXPECT_EQ(Values(list), expected);
    std::vector<int> backwards;
    for (auto* node = list.last; node != nullptr; node = node->prev) {
        backwards.insert(backwards.begin(), node->payload);
    }
    EXPECT_EQ(backwards, expected);
    EXPECT_EQ(list.count, static_cast<int>(expected.size()));
    EXPECT_EQ(list.first == nullptr, expected.empty());
    EXPECT_EQ(list.last == nullptr, expected.empty());
}

// Payloads start at 1, so in a newly filled list a payload is its zero-based index plus one, and 0
// stays free to mean "no node" in the case table.
void Fill(ChainList<int>& list, int n) {
    for (int i = 1; i <= n; ++i) list.Append()->payload = i;
}

// The index counts from zero. An index equal to the list's size yields null, and a larger one
// would step through that null, so callers stay within the list.
ChainList<int>::Node* NodeAt(ChainList<int>& list, int index) {
    auto* node = list.first;
    while (index-- > 0) node = node->next;
    return node;
}

TEST(ChainList, RemoveAtCursorAnswersTheNodeInItsPlace) {
    struct Case {
        const char* name;
        int size;
        int at;
        int answered;  // payload of the answer, 0 for null
        std::vector<int> left;
    };
    const Case cases[] = {
        {"head", 3, 0, 2, {2, 3}},
        {"middle", 3, 1, 3, {1, 3}},
        {"tail", 3, 2, 0, {1, 2}},
        {"only node", 1, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainList<int> list;
        Fill(list, c.size);
        list.cursor = NodeAt(list, c.at);
        auto* answer = list.RemoveAtCursor();
        EXPECT_EQ(answer == nullptr ? 0 : answer->payload, c.answered);
        // The answer is also left in the cursor, which is what lets a walk carry on after a
        // removal.
        EXPECT_EQ(list.cursor, answer);
        ExpectChain(list, c.left);
    }
}

TEST(ChainList, RemovingWalkContinuesWithTheAnswer) {
    ChainList<int> list;
    Fill(list, 6);
    // The loop header has no step because a removal already moves the cursor on. Removing 1 puts
    // it on 2, removing 2 puts it on 3, and 3 is kept, so only then does the else branch advance.
    // Stepping after a removal as well would jump over 2.
    for (list.cursor = list.first; list.cursor != nullptr;) {
        if (list.cursor->payload % 2 == 0 || list.cursor->payload == 1) {
            list.RemoveAtCursor();
        } else {
            list.cursor = list.cursor->next;
        }
    }
    ExpectChain(list, {3, 5});
}

TEST(ChainList, RemoveFindsByIdentityAndIgnoresStrangers) {
    ChainList<int> list;
    Fill(list, 3);
    ChainList<int> other;
    Fill(other, 3);

    // This stranger carries payload 2, as does a node of the list itself, so a match by payload
    // instead of by address would wrongly remove one here.
    list.Remove(NodeAt(other, 1));
    ExpectChain(list, {1, 2, 3});
    EXPECT_EQ(list.cursor, nullptr);

    list.Remove(NodeAt(list, 1));
    ExpectChain(list, {1, 3});
    // The head is read anew for each call: the first removes 1, the second removes 3, which by
    // then is the only node.
    list.Remove(list.first);
    list.Remove(list.first);
    ExpectChain(list, {});
}

TEST(ChainList, EndsAndClearOnEmptyAndFilledLists) {
    ChainList<int> list;
    list.RemoveFirst();
    list.RemoveLast();
    EXPECT_EQ(list.RemoveAtCursor(), nullptr);
    ExpectChain(list, {});

    Fill(list, 4);
    list.RemoveFirst();
    list.RemoveLast();
    ExpectChain(list, {2, 3});
    list.Clear();
    ExpectChain(list, {});
    // Appending after Clear shows that both end pointers were reset and the chain can be filled
    // again.
    list.Append()->payload = 7;
    ExpectChain(list, {7});
}

// A texture that only counts the references given back to it.
class CountedTexture : public IDirect3DTexture9 {
  public:
    int releases = 0;

    ULONG AddRef() override { return 1; }
    // Only counts and deletes nothing, because the tests keep these textures as local variables.
    ULONG Release() override {
        ++releases;
        return 0;
    }
    HRESULT GetDevice(IDirect3DDevice9**) override { return D3DERR_INVALIDCALL; }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return 1; }
    HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetSurfaceLevel(UINT, IDirect3DSurface9**) override { return D3DERR_INVALIDCALL; }
    HRESULT LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT UnlockRect(UINT) override { return D3DERR_INVALIDCALL; }
};

// The owner is declared before the list because the list is built with its address; members are
// destroyed in reverse, so the owner also outlives the list.
class ResourceListTest : public ::testing::Test {
  protected:
    Renderer owner;
    ResourceList list{&owner};
};

TEST_F(ResourceListTest, EmptyListAnswersNullAndSurvivesEmptying) {
    for (int key : {0, 1, 1024, kResourceSlots - 1}) EXPECT_EQ(list.GetItem(key), nullptr);
    list.RemoveItem(5);
    list.RemoveAll();
    list.Destroy();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.GetItem(0), nullptr);
}

TEST_F(ResourceListTest, RecordsCarryTheirKey) {
    TextureObject* record = list.CreateItem(kResourceSlots - 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->key, kResourceSlots - 1);
    EXPECT_EQ(record->device, nullptr);  // the owner has no device yet
    EXPECT_EQ(record->texture, nullptr);
    EXPECT_EQ(list.GetItem(kResourceSlots - 1), record);
}

TEST_F(ResourceListTest, RecreatingASlotReleasesTheOldTextureOnce) {
    CountedTexture first;
    CountedTexture second;
    list.CreateItem(3)->texture = &first;
    // Creating on an occupied slot gives back the old record's texture at once and puts a new
    // record in the slot.
    TextureObject* replacement = list.CreateItem(3);
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(list.GetItem(3), replacement);
    replacement->texture = &second;

    // Emptying the list here matters: the fixture's list outlives the local textures, so a record
    // must not keep pointing at them. The first texture's count has to stay at 1, since its record
    // is already gone.
    list.Destroy();
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(second.releases, 1);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.GetItem(3), nullptr);
}

TEST_F(ResourceListTest, RemoveItemReleasesAndUnlinksOnlyThatSlot) {
    CountedTexture texture;
    list.CreateItem(10);
    list.CreateItem(11)->texture = &texture;
    list.CreateItem(12);
    list.RemoveItem(11);
    EXPECT_EQ(texture.releases, 1);
    EXPECT_EQ(list.GetItem(11), nullptr);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.GetItem(10)->key, 10);
    EXPECT_EQ(list.GetItem(12)->key, 12);

    // Neither a slot that was just emptied nor one that was not filled in this test may change the
    // count.
    list.RemoveItem(11);
    list.RemoveItem(500);
    EXPECT_EQ(list.count, 2);
    list.RemoveAll();
    EXPECT_EQ(list.count, 0);
}

TEST_F(ResourceListTest, KeysOutsideTheTableAreRefused) {
    list.CreateItem(0);
    for (int key : {-1, -10, kResourceSlots, kResourceSlots + 1, 1 << 30}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(list.CreateItem(key), nullptr);
        EXPECT_EQ(list.GetItem(key), nullptr);
        list.RemoveItem(key);
    }
    // The record at key 0 is still the only one, so no refused key was counted or mapped onto
    // another slot.
    EXPECT_EQ(list.count, 1);
}

// Every slot at once: a table sized for 4-byte pointers would be overrun from slot 1024 on.
TEST_F(ResourceListTest, EverySlotHoldsItsOwnRecord) {
    for (int key = 0; key < kResourceSlots; ++key) list.CreateItem(key);
    // Reading starts only after the whole table is filled, so a later slot that overwrote an
    // earlier one is noticed.
    for (int key = 0; key < kResourceSlots; ++key) {
        ASSERT_NE(list.GetItem(key), nullptr);
        ASSERT_EQ(list.GetItem(key)->key, key);
    }
    list.Destroy();
    TextureObject* again = list.CreateItem(2047);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(list.GetItem(2047), again);
    EXPECT_EQ(list.count, 1);
}

}  // namespace
