// The process-wide table behind every opaque handle.
//
// A handle's value is (generation << 20) | (slot + 1), so it always fits in 31 bits and can be
// stored in a 32-bit field of a packed record. A freed slot gets a new generation, and a slot
// whose generation runs out is retired, so a stale handle fails forever instead of reaching an
// object that reused its slot. Objects are held by shared_ptr: a thread still waiting on an
// event keeps it alive after the handle is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

enum class HandleKind : std::uint8_t {
    None = 0,
    File,
    FindFile,
    FileMapping,
    Thread,
    Event,
    Mutex,
    Resource,
    Module,
    // GDI, window and other kinds are added by their areas.
    Window,
    Dc,
    Pen,
    Brush,
    Font,
    Bitmap,
    Region,
    Palette,
    EnhMetafile,
    Metafile,
    Menu,
    Icon,
    Cursor,
    Key,
    Monitor,
    Other,
};

class HandleObject {
public:
    virtual ~HandleObject() = default;
};

class HandleTable {
public:
    static HandleTable& Instance();

    // Stores the object and returns its handle value (never 0).
    std::uintptr_t Add(HandleKind kind, std::shared_ptr<HandleObject> object);

    // The object behind a handle of the given kind, or null for 0, a stale handle or a handle of
    // another kind.
    std::shared_ptr<HandleObject> Get(std::uintptr_t handle, HandleKind kind) const;
    HandleKind KindOf(std::uintptr_t handle) const;

    // Frees the slot; returns the object so the caller can finish with it outside the lock.
    std::shared_ptr<HandleObject> Remove(std::uintptr_t handle, HandleKind kind);

    template <typename T>
    std::shared_ptr<T> GetAs(std::uintptr_t handle, HandleKind kind) const {
        return std::dynamic_pointer_cast<T>(Get(handle, kind));
    }

    std::size_t LiveCount() const;

private:
    struct Slot {
        std::shared_ptr<HandleObject> object;
        HandleKind kind = HandleKind::None;
        std::uint32_t generation = 1;
    };
    static constexpr unsigned kSlotBits = 20;
    static constexpr std::uint32_t kMaxGeneration = (1u << 11) - 1;

    bool Decode(std::uintptr_t handle, std::size_t& slot) const;

    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
};

template <typename H>
inline std::uintptr_t HandleValue(H h) {
    return reinterpret_cast<std::uintptr_t>(h);
}

template <typename H>
inline H MakeHandle(std::uintptr_t value) {
    return reinterpret_cast<H>(value);
}

}  // namespace platform
