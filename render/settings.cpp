// Named integer settings: a chain in creation order, searched by byte-sum hash, then by name.
#include <cstring>

#include "render/renderer.h"

namespace {

struct SettingKey {
    char name[kSettingNameSize];
    std::int32_t hash;
};

// A name too long for the record is cut at 63 characters, so it is found again the same way.
SettingKey MakeKey(const char* name) {
    SettingKey key{};
    if (name != nullptr) std::strncpy(key.name, name, kSettingNameSize - 1);
    for (const char* c = key.name; *c != '\0'; ++c) {
        key.hash += static_cast<unsigned char>(*c);
    }
    return key;
}

Setting* Find(ChainList<Setting>& settings, const SettingKey& key) {
    for (settings.cursor = settings.first; settings.cursor != nullptr;) {
        Setting& record = settings.cursor->payload;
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
    return record != nullptr ? record->value : kNoSetting;
}

void Renderer::SetDefaultSettings() {
    static constexpr struct {
        const char* name;
        std::int32_t value;
    } kDefaults[] = {
        {"f", 1},   {"B", 1}, {"H", 1}, {"I", 0},
        {"J", 20},  {"K", 1}, {"L", 1}, {"Q", 1},
        {"M", 1},   {"N", 0}, {"O", 0}, {"P", 0},
        {"R", 1},   {"T", 0}, {"S", 0}, {"U", 0},
        {"W", 0},   {"X", 0}, {"Y", 0}, {"Z", 0},
        {"D", 256}, {"a", 0}, {"c", 0}, {"b", 0},
        {"E", 1},   {"G", 0}, {"F", 0}, {"d", 1},
        {"e", 1},   {"V", 1}, {"A", 0}, {"Pixel Shaders 2.0", 0},
    };
    for (const auto& setting : kDefaults) *GetSetting(setting.name) = setting.value;
}
