/*
 * Gives out 32-bit handles for object pointers and resolves them again through one table shared by
 * the whole program. Registering takes a freed slot if there is one, else a new one; each lookup
 * and release goes through SlotOf, which checks the handle's slot and generation. The table does
 * not own the objects: releasing a handle only forgets the pointer.
 */
#include "model/ObjectHandles.h"

#include <vector>

namespace model {

namespace {

constexpr unsigned kSlotBits = 20;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr std::uint32_t kMaxGeneration = (1u << 11) - 1;

struct Slot {
    void* object = nullptr;
    ModelObjectKind kind = ModelObjectKind::None;
    std::uint32_t generation = 1;
};

struct Table {
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
    int live = 0;
};

Table& TheTable() {
    static Table table;
    return table;
}

Slot* SlotOf(std::uint32_t handle) {
    Table& table = TheTable();
    const std::uint32_t index = handle & kSlotMask;
    // The low bits hold the slot plus one, so 0 means no slot.
    if (index == 0 || index > table.slots.size())
        return nullptr;
    Slot& slot = table.slots[index - 1];
    if (slot.kind == ModelObjectKind::None || slot.generation != (handle >> kSlotBits))
        return nullptr;
    return &slot;
}

}  // namespace

std::uint32_t RegisterModelObject(ModelObjectKind kind, void* object) {
    Table& table = TheTable();
    std::uint32_t index;
    if (!table.freeSlots.empty()) {
        index = table.freeSlots.back();
        table.freeSlots.pop_back();
    } else {
        // Stopping here keeps index + 1 within 20 bits; the caller gets 0, which no lookup
        // resolves.
        if (table.slots.size() >= kSlotMask)
            return 0;
        table.slots.emplace_back();
        index = static_cast<std::uint32_t>(table.slots.size() - 1);
    }
    Slot& slot = table.slots[index];
    slot.object = object;
    // SlotOf takes a slot of kind None as free, so a handle resolves only if registered with
    // another kind.
    slot.kind = kind;
    ++table.live;
    // The first slot gives 1048577 in generation 1 and 2097153 when reused in generation 2.
    return (slot.generation << kSlotBits) | (index + 1);
}

void* LookupModelObject(std::uint32_t handle, ModelObjectKind kind) {
    Slot* slot = SlotOf(handle);
    return slot && slot->kind == kind ? slot->object : nullptr;
}

ModelObjectKind ModelObjectKindOf(std::uint32_t handle) {
    Slot* slot = SlotOf(handle);
    return slot ? slot->kind : ModelObjectKind::None;
}

void UnregisterModelObject(std::uint32_t handle) {
    Slot* slot = SlotOf(handle);
    // Releasing a handle twice ends here, so the live count drops once and the slot is not listed
    // as free twice.
    if (!slot)
        return;
    Table& table = TheTable();
    slot->object = nullptr;
    slot->kind = ModelObjectKind::None;
    --table.live;
    // A slot whose generations are used up is retired rather than reused.
    if (++slot->generation <= kMaxGeneration)
        table.freeSlots.push_back((handle & kSlotMask) - 1);
}

int LiveModelObjectCount() { return TheTable().live; }

}  // namespace model
