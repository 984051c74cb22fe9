// Global memory blocks. Every block lives in one table under a mutex, keyed by its handle: a
// fixed block's handle is its address (16-byte aligned), a movable block's handle a counter
// value with bit 3 set, so the two never meet and an address never passes for a token.

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Kernel.h"

namespace {

struct Block {
    std::unique_ptr<BYTE[]> bytes;
    SIZE_T size = 0;
    bool movable = false;
    int locks = 0;
};

struct Table {
    std::mutex mutex;
    std::map<std::uintptr_t, Block> blocks;
    std::map<const void*, std::uintptr_t> byAddress;
    std::uintptr_t nextToken = 1;
};

Table& Blocks() {
    static auto* table = new Table;  // never destroyed: blocks may be freed from late destructors
    return *table;
}

constexpr SIZE_T kMaxBlock = SIZE_T{1} << 31;

std::unique_ptr<BYTE[]> NewBytes(SIZE_T size) {
    // One byte at least, so that every block has an address of its own.
    return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[size ? size : 1]());
}

// The block of a handle; null with the last error set when there is none.
Block* Find(Table& t, HGLOBAL memory) {
    auto it = t.blocks.find(reinterpret_cast<std::uintptr_t>(memory));
    if (it == t.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (bytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Block block;
    block.bytes = NewBytes(bytes);
    if (!block.bytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block.size = bytes;
    block.movable = flags & GMEM_MOVEABLE;
    Table& t = Blocks();
    std::lock_guard lock(t.mutex);
    std::uintptr_t handle = block.movable ? (t.nextToken++ << 4) | 0x8
                                          : reinterpret_cast<std::uintptr_t>(block.bytes.get());
    t.byAddress[block.bytes.get()] = handle;
    t.blocks.emplace(handle, std::move(block));
    return reinterpret_cast<HGLOBAL>(handle);
}

HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags) {
    Table& t = Blocks();
    std::lock_guard lock(t.mutex);
    Block* block = Find(t, memory);
    if (!block)
        return nullptr;
    // A fixed block's address is its handle: it cannot move, so it cannot grow in place here.
    if (bytes > kMaxBlock || (!block->movable && bytes > block->size)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!block->movable) {
        block->size = bytes;
        return memory;
    }
    auto fresh = NewBytes(bytes);
    if (!fresh) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memcpy(fresh.get(), block->bytes.get(), std::min(bytes, block->size));
    t.byAddress.erase(block->bytes.get());
    block->bytes = std::move(fresh);
    block->size = bytes;
    t.byAddress[block->bytes.get()] = reinterpret_cast<std::uintptr_t>(memory);
    (void)flags;
    return memory;
}

void* GlobalLock(HGLOBAL memory) {
    Table& t = Blocks();
    std::lock_guard lock(t.mutex);
    Block* block = Find(t, memory);
    if (!block)
        return nullptr;
    if (block->movable)
        ++block->locks;
    return block->bytes.get();
}

BOOL GlobalUnlock(HGLOBAL memory) {
    Table& t = Blocks();
    std::lock_guard lock(t.mutex);
    Block* block = Find(t, memory);
    if (!block)
        return FALSE;
    if (block->locks > 0)
        --block->locks;
    SetLastError(ERROR_SUCCESS);
    return block->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    Table& t = Blocks();
    std::lock_guard lock(t.mutex);
    Block* block = Find(t, memory);
    if (!block)
        return 0;
    return block->size;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    if (!memory)
        return nullptr;
    Table& t = Blocks();
    std::unique_ptr<BYTE[]> gone;  // released outside the lock
    std::lock_guard lock(t.mutex);
    Block* block = Find(t, memory);
    if (!block)
        return memory;
    t.byAddress.erase(block->bytes.get());
    gone = std::move(block->bytes);
    t.blocks.erase(reinterpret_cast<std::uintptr_t>(memory));
    return nullptr;
}

HGLOBAL GlobalHandle(const void* address) {
    Table& t = Blocks();
    std::lock_guard lock(t.mutex);
    auto it = t.byAddress.find(address);
    if (it == t.byAddress.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<HGLOBAL>(it->second);
}
