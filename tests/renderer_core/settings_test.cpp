// Named settings: the built-in defaults, look-up by exact name, creation on demand.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "render/renderer.h"

namespace {

// Exercises a renderer's named settings without starting a device. Most checks go through look-up
// by name, and this helper copies the chain's names and values in order, so a test can compare the
// whole contents before and after a call. The settings chain has a cursor that each search moves,
// and some tests check where it ends up. Each test builds its own renderer and so starts from the
// defaults.
std::vector<std::pair<std::string, int>> Contents(const Renderer& r) {
    std::vector<std::pair<std::string, int>> contents;
    for (auto* node = r.settings.first; node != nullptr; node = node->next) {
        contents.emplace_back(node->payload.name, node->payload.value);
    }
    return contents;
}

TEST(Settings, ConstructionCreatesTheDefaultsInOrder) {
    const Renderer r;
    // Literal names: they are what callers use, and render/state_names.h must agree.
    const std::vector<std::pair<std::string, int>> expected = {
        {"f", 1},   {"B", 1}, {"H", 1}, {"I", 0},
        {"J", 20},  {"K", 1}, {"L", 1}, {"Q", 1},
        {"M", 1},   {"N", 0}, {"O", 0}, {"P", 0},
        {"R", 1},   {"T", 0}, {"S", 0}, {"U", 0},
        {"W", 0},   {"X", 0}, {"Y", 0}, {"Z", 0},
        {"D", 256}, {"a", 0}, {"c", 0}, {"b", 0},
        {"E", 1},   {"G", 0}, {"F", 0}, {"d", 1},
        {"e", 1},   {"V", 1}, {"A", 0}, {"Pixel Shaders 2.0", 0},
    };
    EXPECT_EQ(Contents(r), expected);
}

TEST(Settings, HashIsTheUnsignedByteSum) {
    Renderer r;
    const struct {
        const char* name;
        int hash;
    } cases[] = {{"a", 97}, {"D", 68}, {"Pixel Shaders 2.0", 1436}, {"\xE9t\xE9", 582}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r.CreateSetting(c.name);
        const Setting* setting = r.FindSetting(c.name);
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(setting->hash, c.hash);
    }
}

TEST(Settings, ValueOfAnAbsentNameIsMarkedAndCreatesNothing) {
    Renderer r;
    const auto before = Contents(r);
    EXPECT_EQ(r.GetSettingValue("no such setting"), kNoSetting);
    EXPECT_EQ(r.GetSettingValue(""), kNoSetting);
    EXPECT_EQ(r.FindSetting("no such setting"), nullptr);
    // A search that fails runs off the end of the chain, which leaves the cursor null.
    EXPECT_EQ(r.settings.cursor, nullptr);
    EXPECT_EQ(Contents(r), before);
}

TEST(Settings, AddressOfANewNameAppendsItWithZero) {
    Renderer r;
    int* value = r.GetSetting("Stencil : Replace at End");
    EXPECT_EQ(*value, 0);
    EXPECT_EQ(Contents(r).back(), (std::pair<std::string, int>{"Stencil : Replace at End", 0}));
    *value = 5;
    EXPECT_EQ(r.GetSettingValue("Stencil : Replace at End"), 5);
    // Asking again finds the same setting rather than making a second.
    EXPECT_EQ(r.GetSetting("Stencil : Replace at End"), value);
    r.CreateSetting("Stencil : Replace at End");
    // The 32 defaults plus the one new name; neither the second GetSetting nor CreateSetting added
    // a duplicate.
    EXPECT_EQ(r.settings.count, 33);
}

TEST(Settings, NamesAreExactAndTheHashOnlyFilters) {
    Renderer r;
    // Case pairs among the defaults, and names of equal byte sum.
    const char* names[] = {"e", "E", "d", "D",  "f",  "F",  "a",
                           "A", "b", "B", "ab", "ba", "ac", "bb"};
    int value = 100;
    // Values are written for the whole set before any is read back. If "ab" and "ba", both summing
    // to 195, or "ac" and "bb", both 196, shared a record, the later write would replace the
    // earlier value.
    for (const char* name : names) *r.GetSetting(name) = value++;
    value = 100;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(r.GetSettingValue(name), value++);
    }
}

TEST(Settings, FindLeavesTheCursorAfterTheRecord) {
    Renderer r;
    // "f" is the first default, so the cursor rests on the second, "B". The last default has no
    // successor, hence the null below.
    r.FindSetting("f");
    ASSERT_NE(r.settings.cursor, nullptr);
    EXPECT_STREQ(r.settings.cursor->payload.name, "B");
    r.FindSetting("Pixel Shaders 2.0");
    EXPECT_EQ(r.settings.cursor, nullptr);
}

// The record holds 63 characters and a terminator; longer names are cut there and still found.
TEST(Settings, OverlongNamesFitTheRecord) {
    Renderer r;
    const std::string longName(200, 'x');
    *r.GetSetting(longName.c_str()) = 9;
    // The look-up has to cut the name it is given in the same way as the stored one, or 200
    // characters would not match 63.
    EXPECT_EQ(r.GetSettingValue(longName.c_str()), 9);
    const Setting* setting = r.FindSetting(longName.c_str());
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(std::string(setting->name), std::string(63, 'x'));
    // The sum covers the stored characters only: 63 * 120 = 7560, not the 24000 of the full name.
    EXPECT_EQ(setting->hash, 63 * 'x');
    // Names that differ only past the cut are one setting.
    EXPECT_EQ(r.GetSettingValue((std::string(63, 'x') + "y").c_str()), 9);
    // One character short of the cut is a different name, so a mere prefix does not match.
    EXPECT_EQ(r.GetSettingValue(std::string(62, 'x').c_str()), kNoSetting);
}

}  // namespace
