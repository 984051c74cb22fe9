// The DOCX reader: the open flow runs ReadDocx for format code 2 on a fresh document whose
// package the flow has unpacked (or, for a source it has not, unpacks here).
#pragma once

namespace files {
class OpenContext;
}

namespace formats {

// True when the document was read. False for a package without content types or without a
// main document part, and for anything that went wrong inside (what was read stays).
bool ReadDocx(files::OpenContext& context);
// Registers ReadDocx with the open flow for format code 2.
void RegisterDocxReader();

}  // namespace formats
