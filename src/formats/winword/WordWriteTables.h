// The Word binary writer's document tables: the Word font numbers and the font table, the style
// numbers and the style sheet, and the document properties record (DOP).
#pragma once

#include "formats/winword/WordWrite.h"

namespace formats {

// Gives every document font the text or a style uses a Word font number, in the order of the
// document-font table.
void AssignFontNumbers(WordWriteContext& context);
// Numbers the paragraph styles (Normal 0, headings 1-9 by their built-in ids, the others from
// 15 on) and writes the style sheet; the style's resolved formats are kept for the text.
void WriteStyleSheet(WordWriteContext& context);
void WriteFontTable(WordWriteContext& context);
void WriteDop(WordWriteContext& context);
// The associated strings (SttbfAssoc) and both summary property sets, strings in UTF-8 under
// code page 65001.
void WriteAssocStrings(WordWriteContext& context);

}  // namespace formats
