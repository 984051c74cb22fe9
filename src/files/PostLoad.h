// The fix-ups that run on a document after a reader filled it: bookmark names that clash with
// a receiving document, symbol-font bullets, linked pictures, shape defaults and the repair of
// tables (closing rows, border normalisation). They work on the model directly, without undo.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/OpenContext.h"
#include "model/Borders.h"

namespace files {

// Bookmark names may not grow beyond this when a suffix is added.
inline constexpr std::size_t kMaxBookmarkName = 40;

// Runs the fix-ups below in their fixed order.
void RunPostLoadFixUps(OpenContext& context);

// The fields the readers listed for removal (SHAPE fields, whose result is the shape itself)
// lose their tags; what they enclosed stays.
void RemoveListedFields(OpenContext& context);
// List levels whose picture bullet waits for a list picture by number take that picture, or
// none when the file has no picture of that number.
void ApplyPictureBullets(OpenContext& context);
// Adds the missing built-in styles; styles lose their language (unless kept), headings get
// their outline level, list references read as override numbers become lists; paragraphs take
// the list and outline level of their style.
void FixUpStylesAfterLoad(OpenContext& context);
// Paragraph numbering of files without a list table: consecutive numbered paragraphs share one
// list (levels joined into it), number texts get their placeholders, equal bullet lists merge.
void ConvertOldStyleNumbering(OpenContext& context);
// The "Footnote Reference" and "Endnote Reference" styles give the document's note-reference
// formats.
void FixUpNoteMarks(OpenContext& context);
// Renames the bookmarks whose names context.namesInUse holds to name + "_qlr" + a number, and
// makes PAGEREF, NOTEREF and bookmark HYPERLINK fields follow.
void RenameClashingBookmarks(OpenContext& context);
// Unset level indents become 0; a bullet below 256 in a symbol-set font moves to U+F0xx.
void FixUpSymbolBullets(OpenContext& context);
// Picture frames get the defaults the layout expects (crop, behind-text, polygon, aspect).
void FixUpShapesAfterLoad(OpenContext& context);
// Closes or unmarks unterminated rows (when asked) and normalises the tables' cells.
void RepairTablesAfterLoad(OpenContext& context);
// Makes the paragraph a proper row end: text it holds moves into a paragraph of its own before
// it, and a story that ends with it gets a paragraph after it.
void CloseTableRow(model::TDoc& document, int paragraph);
// An empty paragraph outside the table after the story's last paragraph, in its format.
void AppendParagraphAfterTable(model::TDoc& document, int story);
// A border without style takes the default (when given); styles above 1 but "none" become 1;
// widths are kept within 10..120; a border still without style becomes "none" of width 0.
void NormalizeCellBorder(model::Border& border, const model::Border* defaultBorder);

}  // namespace files
