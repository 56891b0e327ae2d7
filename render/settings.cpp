// Named integer settings: a chain in creation order, searched by byte-sum hash, then by name.
#include <cstring>

#include "render/renderer.h"

namespace {

// Keeps named integers in a chain and hands out pointers to their stored values. Reading, writing
// and creating all start by turning the name into a fixed-size key, which is then looked up by
// walking the chain. Asking for a pointer creates a missing setting at zero, while asking for a
// value only reports that it is missing. The walk uses the chain's own cursor, so even a plain
// read changes shared state.
struct SettingKey {
    char name[kSettingNameSize];
    std::int32_t hash;
};

// A name too long for the record is cut at 63 characters, so it is found again the same way.
SettingKey MakeKey(const char* name) {
    // The zeroed key supplies the terminator that strncpy leaves out when it cuts a name, and
    // makes a null name an empty key with hash 0.
    SettingKey key{};
    if (name != nullptr) std::strncpy(key.name, name, kSettingNameSize - 1);
    for (const char* c = key.name; *c != '\0'; ++c) {
        // Bytes are summed unsigned. "ab" and "ba" both give 97 + 98 = 195, which is why Find
        // still compares the text.
        key.hash += static_cast<unsigned char>(*c);
    }
    return key;
}

Setting* Find(ChainList<Setting>& settings, const SettingKey& key) {
    for (settings.cursor = settings.first; settings.cursor != nullptr;) {
        Setting& record = settings.cursor->payload;
        // Advanced before the comparison, so after a match the cursor stands one record past the
        // returned one.
        settings.cursor = settings.cursor->next;
        if (record.hash == key.hash && std::strcmp(record.name, key.name) == 0) return &record;
    }
    return nullptr;
}

}  // namespace

Setting* Renderer::FindSetting(const char* name) {
    return Find(settings, MakeKey(name));
}

void Renderer::CreateSetting(const char* name) {
    const SettingKey key = MakeKey(name);
    // An existing setting keeps its value; creating it again does not reset it to 0.
    if (Find(settings, key) != nullptr) return;
    Setting& record = settings.Append()->payload;
    std::memcpy(record.name, key.name, sizeof record.name);
    record.hash = key.hash;
    record.value = 0;
}

std::int32_t* Renderer::GetSetting(const char* name) {
    Setting* record = FindSetting(name);
    if (record == nullptr) {
        CreateSetting(name);
        record = FindSetting(name);
    }
    return &record->value;
}

std::int32_t Renderer::GetSettingValue(const char* name) {
    const Setting* record = FindSetting(name);
    // Unlike GetSetting, a miss here adds no record.
    return record != nullptr ? record->value : kNoSetting;
}

void Renderer::SetDefaultSettings() {
    static constexpr struct {
        const char* name;
        std::int32_t value;
    } kDefaults[] = {
        {kSettingMipFiltering, 1},
        {kSettingB, 1},
        {kSettingH, 1},
        {kSettingI, 0},
        {kSettingLastTarget, kPresetOpaque},
        {kSettingK, 1},
        {kSettingL, 1},
        {kSettingLastDepthTest, 1},
        {kSettingScreenAspect, 1},
        {kSettingLastBlend, 0},
        {kSettingO, 0},
        {kSettingCullOrder, 0},
        {kSettingMixedVertexWanted, 1},
        {kSettingHardwareVertex, 0},
        {kSettingLodBias, 0},
        {kSettingStencilPreset, 0},
        {kSettingW, 0},
        {kSettingMipChains, 0},
        {kSettingClamped, 0},
        {kSettingZ, 0},
        {kSettingLargestTexture, 256},
        {kSettingLowerA, 0},
        {kSettingLowerC, 0},
        {kSettingLowerB, 0},
        {kSettingE, 1},
        {kSettingG, 0},
        {kSettingF, 0},
        {kSettingLowerD, 1},
        {kSettingLowerE, 1},
        {kSettingV, 1},
        {kSettingTwoSidedStencil, 0},
        {kSettingPixelShaders2, 0},
    };
    // Goes through GetSetting, so a repeated call overwrites existing values instead of adding
    // duplicates.
    for (const auto& setting : kDefaults) *GetSetting(setting.name) = setting.value;
}
