// Texture records kept in a chain and found by slot number through a table of 2048 slots.
#pragma once

#include <cstdint>

#include "resources/chain_list.h"
#include "resources/device_owner.h"
#include "resources/texture_object.h"

inline constexpr std::int32_t kResourceSlots = 2048;

// The chain owns the records; the slot table only points into it.
class ResourceList : public ChainList<TextureObject> {
  public:
    // Slot table, malloc'd (kResourceSlots pointers) and zero-filled on the first CreateItem.
    TextureObject** slots = nullptr;
    // CreateItem gives each record the owner's current device.
    DeviceOwner* owner = nullptr;

    explicit ResourceList(DeviceOwner* listOwner) : owner(listOwner) {}
    ResourceList(const ResourceList&) = delete;
    ResourceList& operator=(const ResourceList&) = delete;
    // Frees the table and the nodes without touching the device (see ChainList).
    ~ResourceList();

    // A fresh record in slot `key`; a record already there has its texture released and can no
    // longer be reached by key. Null for a key outside 0 to kResourceSlots - 1, or when memory
    // runs out.
    TextureObject* CreateItem(std::int32_t key);
    // Null for an empty slot or a key outside the table.
    TextureObject* GetItem(std::int32_t key) const {
        if (slots == nullptr || key < 0 || key >= kResourceSlots) return nullptr;
        return slots[key];
    }
    void RemoveItem(std::int32_t key);
    void RemoveAll();
    // Empties the list completely; it stays usable.
    void Destroy();

    // CreateItem(slot), then TextureObject::Upload with the flags split into their three bits.
    void CreateTexture(std::int32_t slot, std::int32_t width, std::int32_t height,
                       const std::uint8_t* pixels, std::int32_t sourceWidth,
                       std::int32_t sourceHeight, std::uint32_t flags);
};
