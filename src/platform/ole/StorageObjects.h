// Shared pieces of the storage objects. Internal to the ole area.
#pragma once

#include <atomic>
#include <vector>

#include "platform/Storage.h"

namespace platform::cfb {

// Reference counting for our implementations of the storage interfaces: created with one
// reference, deleted when the last is given back.
template <class Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<ULONG> refs_{1};
};

// Hands out a list of elements, as EnumElements does for both kinds of storage.
class ElementList : public RefCounted<IEnumSTATSTG> {
public:
    explicit ElementList(std::vector<STATSTG> items) : items_(std::move(items)) {}
    HRESULT Next(ULONG count, STATSTG* elements, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override {
        at_ = 0;
        return S_OK;
    }

private:
    std::vector<STATSTG> items_;
    std::size_t at_ = 0;
};

// The new position of a Seek from `current` in a stream of `size` bytes, or false when it
// would lie before the start or the origin is unknown.
bool SeekPosition(ULONGLONG current, ULONGLONG size, LARGE_INTEGER move, DWORD origin, ULONGLONG& result);

}  // namespace platform::cfb
