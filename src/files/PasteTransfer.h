// The file layer's side of pasting: contents read into a transfer document (from memory or
// from a file, obeying the paste-target marks the paste sets on it), a range of a document
// written as RTF in memory, and a document's text as UTF-16. Installed for the editing layer.
#pragma once

namespace files {

// Gives editing's paste its readers and writers (editing::SetPasteTransfer).
void InstallPasteTransfer();

}  // namespace files
