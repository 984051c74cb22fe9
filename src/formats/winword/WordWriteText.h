// The Word binary writer's text: the main text, the footnote, header and endnote stories with
// their paragraph and character runs, the field marks, bookmarks, note references and section
// marks met on the way, and the tables that give them their positions (field, note and bookmark
// tables, the piece table).
#pragma once

#include "formats/winword/WordWrite.h"

namespace formats {

// True when some character of the document needs UTF-16 text: a byte that code page 1252 does
// not give as it stands (0x80, or 0x80 and above under a font of another code page), one of the
// spaces of their own width, a UTF-16 character, or an object name or instruction beyond ASCII.
bool NeedsUnicodeText(WordWriteContext& context);
// The paragraph format as written: a list paragraph with a hanging indent gets a tab stop at
// its left indent when it has none there.
model::ParFormat WithListTabStop(const model::ParFormat& format);
// Writes every story's text with its formatting pages and section table.
void WriteDocumentText(WordWriteContext& context);
// The note reference and note text tables of footnotes and endnotes.
void WriteNotePlcs(WordWriteContext& context);
// The field tables of the main text, the header story, footnotes and endnotes.
void WriteFieldPlcs(WordWriteContext& context);
// The bookmark names with the tables of their starts and ends.
void WriteBookmarkTables(WordWriteContext& context);
// One piece over the whole text.
void WritePieceTable(WordWriteContext& context);

}  // namespace formats
