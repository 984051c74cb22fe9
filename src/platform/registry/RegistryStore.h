// The file behind HKEY_CURRENT_USER: where it is, reading it on first use and writing it back
// whole after each change.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/registry/RegistryTree.h"

namespace platform::registry {

class RegistryStore {
public:
    static RegistryStore& Instance();

    // The one lock of the registry; every member below expects the caller to hold it.
    std::mutex& Mutex() { return mutex_; }

    // The root key of HKEY_CURRENT_USER, read from the file on first use.
    std::shared_ptr<RegNode> UserRoot();
    // False when the file cannot be read or written, or there is no home to keep it in.
    bool UserWritable();
    // Writes the whole tree through a file replace. A damaged file is copied to its ".bad"
    // name first, and nothing is written while that copy fails. Leaves the last error alone.
    DWORD Save();

    // Forgets the tree (its handles fail from now on) and uses `path`, or the default place.
    void SetFile(const std::string& path);
    std::string File();

private:
    void Load();
    void ResolvePath();

    std::mutex mutex_;
    std::string path_;
    bool explicitPath_ = false;
    bool pathResolved_ = false;
    std::shared_ptr<RegNode> root_;
    bool writable_ = false;
    bool damaged_ = false;  // the file on disk could not be read as a store; not yet preserved
};

}  // namespace platform::registry
