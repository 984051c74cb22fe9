// The in-memory tree of registry keys and values, shared by the store file format and the Reg*
// calls. Not thread-safe by itself: the registry's one mutex guards every tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform::registry {

inline constexpr std::size_t kMaxKeyNameBytes = 255;
inline constexpr std::size_t kMaxValueNameBytes = 16383;
inline constexpr std::size_t kMaxValueBytes = 16u << 20;

// Case-insensitive comparison key of a name: Unicode case folding of valid UTF-8; other bytes
// are kept with ASCII letters lowered, so two different invalid names never fold alike.
std::string FoldName(const std::string& name);

struct RegValue {
    std::string name;
    std::string folded;
    DWORD type = 0;
    std::string data;  // bytes as stored; string types hold UTF-8
};

struct RegNode {
    std::string name;
    std::string folded;
    std::vector<std::shared_ptr<RegNode>> children;  // ordered by `folded`
    std::vector<RegValue> values;                    // in the order first set
    FILETIME lastWrite;
    // Set once the key is deleted or its store forgotten; handles on it then fail.
    bool deleted = false;

    // The child or value with that folded name, or null.
    std::shared_ptr<RegNode> FindChild(const std::string& folded) const;
    RegValue* FindValue(const std::string& folded);
    // Inserts a new child keeping the order; the name must not be present yet.
    std::shared_ptr<RegNode> AddChild(const std::string& name, const FILETIME& time);
    // Removes and returns the child (null when missing).
    std::shared_ptr<RegNode> RemoveChild(const std::string& folded);
    // Puts a removed child back in its place.
    void InsertChild(std::shared_ptr<RegNode> child);
};

// Marks the node and everything below it deleted.
void MarkDeleted(RegNode& node);

// The time a key's last write is stamped with: now, in UTC.
FILETIME RegistryTimeNow();

// Splits a key path at backslashes. Null or empty gives no levels; trailing backslashes are
// ignored. Returns ERROR_BAD_PATHNAME for a leading backslash or an empty level and
// ERROR_INVALID_PARAMETER for a level longer than kMaxKeyNameBytes.
DWORD SplitKeyPath(const char* path, std::vector<std::string>& levels);

}  // namespace platform::registry
