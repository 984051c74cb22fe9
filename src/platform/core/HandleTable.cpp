/*
 * Hands out integer handles for shared objects and resolves them back, with one mutex around each
 * operation. Add fills a slot and packs its generation and index into the value; Get, KindOf and
 * Remove unpack it through Decode, which expects the caller to hold the lock. Remove raises the
 * generation before the slot goes back on the free list, so the old value stops matching.
 */
#include "platform/core/HandleTable.h"

namespace platform {

HandleTable& HandleTable::Instance() {
    static HandleTable* table = new HandleTable;  // never destroyed: handles may outlive statics
    return *table;
}

std::uintptr_t HandleTable::Add(HandleKind kind, std::shared_ptr<HandleObject> object) {
    std::lock_guard lock(mutex_);
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        // Index + 1 must fit in 20 bits, so the last usable index is 1048574 and a full table
        // yields 0.
        if (index + 1 >= (1u << kSlotBits))
            return 0;
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    slot.object = std::move(object);
    slot.kind = kind;
    return (static_cast<std::uintptr_t>(slot.generation) << kSlotBits) | (index + 1);
}

bool HandleTable::Decode(std::uintptr_t handle, std::size_t& slot) const {
    if (handle == 0 || handle > 0x7FFFFFFF)
        return false;
    std::size_t index = (handle & ((1u << kSlotBits) - 1));
    if (index == 0 || index > slots_.size())
        return false;
    slot = index - 1;
    // 0x100001 splits into generation 1 and slot 0. The kind test matters for a retired slot,
    // whose generation stays at 2047 and still matches its last handle.
    return slots_[slot].generation == (handle >> kSlotBits) && slots_[slot].kind != HandleKind::None;
}

std::shared_ptr<HandleObject> HandleTable::Get(std::uintptr_t handle, HandleKind kind) const {
    std::lock_guard lock(mutex_);
    std::size_t slot;
    if (!Decode(handle, slot) || slots_[slot].kind != kind)
        return nullptr;
    return slots_[slot].object;
}

HandleKind HandleTable::KindOf(std::uintptr_t handle) const {
    std::lock_guard lock(mutex_);
    std::size_t slot;
    return Decode(handle, slot) ? slots_[slot].kind : HandleKind::None;
}

std::shared_ptr<HandleObject> HandleTable::Remove(std::uintptr_t handle, HandleKind kind) {
    std::lock_guard lock(mutex_);
    std::size_t slot;
    if (!Decode(handle, slot) || slots_[slot].kind != kind)
        return nullptr;
    Slot& s = slots_[slot];
    auto object = std::move(s.object);
    s.object.reset();
    s.kind = HandleKind::None;
    if (s.generation < kMaxGeneration) {
        ++s.generation;
        free_.push_back(static_cast<std::uint32_t>(slot));
    }  // else: retired for good
    return object;
}

std::size_t HandleTable::LiveCount() const {
    std::lock_guard lock(mutex_);
    std::size_t live = 0;
    for (const Slot& s : slots_)
        live += s.kind != HandleKind::None;
    return live;
}

}  // namespace platform
