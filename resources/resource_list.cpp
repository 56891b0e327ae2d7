// Keyed texture lists: the chain owns the records, the slot table finds them in one read.
#include "resources/resource_list.h"

#include <cstdlib>
#include <type_traits>

ResourceList::~ResourceList() {
    std::free(slots);
}

TextureObject* ResourceList::CreateItem(std::int32_t key) {
    if (key < 0 || key >= kResourceSlots) return nullptr;
    if (slots == nullptr) {
        slots = static_cast<TextureObject**>(std::calloc(kResourceSlots, sizeof(TextureObject*)));
        if (slots == nullptr) return nullptr;
    }
    // The replaced record stays in the chain, empty, until Destroy frees it.
    if (slots[key] != nullptr) slots[key]->ReleaseContents();
    TextureObject* record = &Append()->payload;
    slots[key] = record;
    record->key = key;
    record->device = owner != nullptr ? owner->CurrentDevice() : nullptr;
    return record;
}

void ResourceList::RemoveItem(std::int32_t key) {
    TextureObject* record = GetItem(key);
    if (record == nullptr) return;
    record->ReleaseContents();
    // The payload is the first member of a standard-layout node: the record's address is its
    // node's.
    static_assert(std::is_standard_layout_v<Node>);
    Remove(reinterpret_cast<Node*>(record));
    slots[key] = nullptr;
}

void ResourceList::RemoveAll() {
    if (slots == nullptr) return;
    for (std::int32_t key = 0; key < kResourceSlots; ++key) {
        if (slots[key] != nullptr) RemoveItem(key);
    }
}

void ResourceList::Destroy() {
    RemoveAll();
    std::free(slots);
    slots = nullptr;
    Clear();
}
