// Which format a document file is in, from its first read buffer, its size and, for the
// container formats, what the container holds. Verification of a given format and detection
// use the same tests; plain text is what no test accepts.
#pragma once

#include "files/OpenContext.h"

namespace files {

// Codes above 5 (plain text, unknown codes) are always accepted.
bool VerifyDocumentFormat(int format, OpenContext& context);
// 5, 4, 3, 2, 1 or 0 as the first test in that order accepts, else 6.
int DetectDocumentFormat(OpenContext& context);

// The file is a Word binary compound document (answer kept in the context). On success the
// storage stays open in the context for the Word binary reader.
bool IsWordBinaryFile(OpenContext& context);
// Opens the file as a ZIP container extracting into a new private temporary folder, once;
// true when a container is open.
bool OpenZipContainer(OpenContext& context);
// Releases what the Word binary test kept open (the storage and the copy of a read-only
// file); a writable document gets its handle back.
void ReleaseWordStorage(OpenContext& context);
// Copies the file into a new private temporary file (owner-only); false, with nothing left
// behind, when it cannot be made.
bool CopyToPrivateFile(const std::u16string& path, std::u16string& copy);

// The ten bytes that start an encrypted document.
inline constexpr char kEncryptedSignature[] = "987D Ttcad";

}  // namespace files
