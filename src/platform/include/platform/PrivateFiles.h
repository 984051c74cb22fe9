// Part of the kernel services: folders and files of this user's alone, for copies of documents
// (safe copies, temporary copies, extraction folders) that must not be read or planted by
// other users.
#pragma once

#include <string>

#include "platform/Types.h"

namespace platform {

// Makes the folder (mode 0700) or claims an existing one: it must be a real folder, not a
// symbolic link, owned by this user; group and other permissions are taken away. FALSE with
// ERROR_ACCESS_DENIED for a folder that is not ours.
BOOL CreatePrivateFolderW(const char16_t* path);
// The folder "<cache home>/quillora/<leaf>/" ($XDG_CACHE_HOME, else ~/.cache), each level of
// ours private; it survives a restart. Empty when it cannot be made ours.
std::u16string PrivateCacheFolderW(const std::u16string& leaf);
// Creates an empty file exclusively with mode 0600 (never through a symbolic link); FALSE with
// ERROR_FILE_EXISTS when the name is taken.
BOOL CreatePrivateFileW(const char16_t* path);
// CreateFileForReplaceW for a file of personal data (settings, the registry): the new file is
// readable and writable by its owner only (0600), whatever mode the old one had.
HANDLE CreatePrivateFileForReplaceW(const char16_t* target);
HANDLE CreatePrivateFileForReplaceA(const char* target);

}  // namespace platform
