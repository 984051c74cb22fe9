// Save Selection As: the selection written as a document of any saveable format, without
// changing the document. Selections of several ranges, with shapes, or table selections saved
// as DOCX go through a scratch copy of the selection.
#pragma once

#include <string>

namespace model {
class TDoc;
}

namespace files {

// Writes the document's selection to the file in the format; false when cancelled or failed,
// and then no file is left behind.
bool WriteSelectionToFile(model::TDoc& document, const std::u16string& path, int format);
// The command: 0 saved, 1 cancelled, 2 failed.
int SaveSelectionAs(model::TDoc& document);
// The format the last Save Selection As used (RTF at first).
int LastSelectionFormat();
void SetLastSelectionFormat(int format);

}  // namespace files
