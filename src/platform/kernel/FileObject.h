// The object behind a file handle, shared by the file, replace and mapping calls. Internal to
// the kernel area.
#pragma once

#include <memory>
#include <string>

#include "platform/Kernel.h"
#include "platform/core/HandleTable.h"

namespace platform {

class FileObject : public HandleObject {
public:
    FileObject(int fd, DWORD access) : fd_(fd), access_(access) {}
    ~FileObject() override;  // closes the descriptor; an uncommitted replace removes its file
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    int Fd() const { return fd_; }
    DWORD Access() const { return access_; }

    // Set while the file is the temporary file of a replace (see CreateFileForReplaceW).
    struct Replace {
        std::string temp;    // our temporary file beside the target; empty while it has no name
        std::string target;  // symbolic links already followed
        int mode = -1;       // permissions to give; -1 keeps the target's
        bool committed = false;
    };
    Replace* Replacing() { return replace_.get(); }
    void SetReplace(std::unique_ptr<Replace> replace) { replace_ = std::move(replace); }

private:
    int fd_;
    DWORD access_;
    std::unique_ptr<Replace> replace_;
};

// Opens like CreateFileA without making a handle. Null with the last error set on failure;
// `existed` tells whether the file was there before.
std::shared_ptr<FileObject> OpenFileObject(const std::string& name, DWORD access, DWORD share, DWORD creation,
                                           DWORD flags, bool* existed = nullptr);

std::shared_ptr<FileObject> FileFromHandle(HANDLE file);  // null with ERROR_INVALID_HANDLE
HANDLE HandleForFile(std::shared_ptr<FileObject> file);

// Whether a regular file may be replaced or deleted: nobody has it open without sharing
// writes, and (when `needWrite`) this user may write it. Holds the probe open in `probe` (when
// given) so no new exclusive open can slip in before the caller is done. FALSE with the last
// error set.
BOOL ProbeReplaceable(const std::string& path, std::shared_ptr<FileObject>* probe = nullptr, bool needWrite = true);

// Creates an empty temporary file for replacing `target` (symbolic links followed) in the
// same folder, readable and writable.
// A private replace gives the file mode 0600 whatever the old file had.
std::shared_ptr<FileObject> CreateReplaceObject(const std::string& target, bool privateFile = false);
// Flushes, renames over the target (refusing an existing target when `noReplace`) and ends
// the replace; on failure the temporary file is removed. FALSE with the last error set.
BOOL CommitReplaceObject(FileObject& file, bool noReplace);

// rename() that fails with EEXIST instead of replacing an existing `to`.
int RenameNoReplace(const char* from, const char* to);

}  // namespace platform
