// The Word binary writer's document tables: the Word font numbers and the font table, the style
// numbers and the style sheet, and the document properties record (DOP).
#pragma once

#include "formats/winword/WordWrite.h"

namespace formats {

// Gives every document font the text or a style uses a Word font number, in the order of the
// document-font table.
void AssignFontNumbers(WordWriteContext& context);
// Appends the three writer styles ("Default Paragraph Font", "Footnote Reference", "Endnote
// Reference", character styles) and numbers every style: Normal 0, headings 1-9 by their built-in
// ids, the writer styles 10-12, the others from 15 on.
void AddWriterStyles(WordWriteContext& context);
// The istd of the writer style "Footnote Reference" or "Endnote Reference".
std::int32_t NoteReferenceIstd(bool endnote);
// Removes every writer style from the document's style list again; the save's clean-up.
void RemoveWriterStyles(model::TDoc& document);
// The index of the style numbered istd, searching from the end of the list, or -1.
std::int32_t FindStyleByIstd(const WordWriteContext& context, std::int32_t istd);
// Numbers the picture bullets of the lists in use, in list order and level order.
void CollectPictureBullets(WordWriteContext& context);
// Decides the private bookmarks: the caret's position when it is kept and the picture bullets'
// range; the text writer puts them into the main text's last paragraph.
void AddPrivateBookmarks(WordWriteContext& context);
// Whether a bookmark of the document has the name.
bool DocumentHasBookmark(const model::TDoc& document, const std::u16string& name);
// Writes the style sheet; the style's resolved formats are kept for the text.
void WriteStyleSheet(WordWriteContext& context);
// The list definitions in use and their overrides: list n (from 1) has the identifier n + 0xFFFF.
void WriteListTables(WordWriteContext& context);
void WriteFontTable(WordWriteContext& context);
void WriteDop(WordWriteContext& context);
// The associated strings (SttbfAssoc) and both summary property sets, strings in UTF-8 under
// code page 65001.
void WriteAssocStrings(WordWriteContext& context);

}  // namespace formats
