// The text form of a registry tree in its store file.
//
//   QuilloraRegistry 1
//   "RootValue" sz "text"
//   key "Software"
//   key "Software" "Quillora Word Processor"
//   "LastRunVer" dword 40202002
//   "Window" binary 0a00ff
//   "Other" type 7 hex 6100620000
//
// A key line names every level of the key as a quoted name; the value lines after it belong to
// it (those before the first key line to the root). Every key is listed, empty ones too.
// Quoted texts escape '"', '\' and control bytes as \" \\ \xHH. REG_SZ data ending in a NUL is
// written without that NUL; REG_DWORD holds a decimal number; anything else is
// "type <n> hex <bytes>". Lines starting with ';' or '#' and empty lines are ignored.
#pragma once

#include <string>

#include "platform/registry/RegistryTree.h"

namespace platform::registry {

std::string WriteRegistryText(const RegNode& root);

// Fills `root` (which must be empty) from the text; false when the text is not a store of
// this version or holds a line it cannot read. Keys get `time` as their last write time.
bool ReadRegistryText(const std::string& text, RegNode& root, const FILETIME& time);

}  // namespace platform::registry
