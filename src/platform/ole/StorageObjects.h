// Shared pieces of the storage objects. Internal to the ole area.
#pragma once

#include <algorithm>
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

// Hands out a list, as EnumElements and IPropertyStorage::Enum do.
template <class Interface, class Item>
class ListEnum : public RefCounted<Interface> {
public:
    explicit ListEnum(std::vector<Item> items) : items_(std::move(items)) {}
    // S_OK when all `count` were fetched, S_FALSE when fewer.
    HRESULT Next(ULONG count, Item* items, ULONG* fetched) override {
        if (items == nullptr && count > 0)
            return STG_E_INVALIDPOINTER;
        ULONG given = 0;
        while (given < count && at_ < items_.size())
            items[given++] = items_[at_++];
        if (fetched != nullptr)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        std::size_t left = items_.size() - at_;
        at_ += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        at_ = 0;
        return S_OK;
    }

private:
    std::vector<Item> items_;
    std::size_t at_ = 0;
};
using ElementList = ListEnum<IEnumSTATSTG, STATSTG>;
using PropertyList = ListEnum<IEnumSTATPROPSTG, STATPROPSTG>;

// The new position of a Seek from `current` in a stream of `size` bytes, or false when it
// would lie before the start or the origin is unknown.
bool SeekPosition(ULONGLONG current, ULONGLONG size, LARGE_INTEGER move, DWORD origin, ULONGLONG& result);

}  // namespace platform::cfb
