// A table of values built once per key and kept for the life of the program; the values never
// change afterwards, so any thread may read them.
#pragma once

#include <map>
#include <memory>
#include <mutex>

namespace platform::nls {

template <typename Key, typename Value>
class SharedCache {
public:
    template <typename Make>
    const Value& Get(const Key& key, Make make) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& slot = values_[key];
        if (!slot)
            slot = make();
        return *slot;
    }

private:
    std::mutex mutex_;
    std::map<Key, std::unique_ptr<Value>> values_;
};

}  // namespace platform::nls
