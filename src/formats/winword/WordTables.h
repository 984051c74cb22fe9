// The document-wide tables the Word binary reader reads before the text: the document settings
// (DOP), the document properties, bookmarks, the font table, the list table with its overrides
// and the style sheet. Each reads its FIB tables into the reading context.
//
// FIXME: only the raw tables are read so far; turning them into the document's settings,
// properties, bookmarks, fonts, lists and styles is still to be built.
#pragma once

namespace formats {

struct WordReadContext;

// The DOP: at most 500 bytes into the context's zero-filled buffer.
void ReadWordDop(WordReadContext& context);
void ReadWordDocProperties(WordReadContext& context);
// The bookmark names (SttbfBkmk) and their starts and ends (PlcfBkf, PlcfBkl).
void ReadWordBookmarks(WordReadContext& context);
void ReadWordFonts(WordReadContext& context);
// Word 97 only: the list table (from fcPlcfLst up to fcPlfLfo) and the list overrides.
void ReadWordLists(WordReadContext& context);
void ReadWordStyles(WordReadContext& context);

}  // namespace formats
