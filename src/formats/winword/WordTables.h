// The document-wide tables the Word binary reader reads before the text: the document settings
// (DOP), the document properties, bookmarks, the font table, the list table with its overrides
// and the style sheet. Each reads its FIB tables into the reading context.
#pragma once

namespace formats {

struct WordReadContext;

// The DOP: at most 500 bytes into the context's zero-filled buffer, then the document settings,
// the first section's note settings, the dates, the counts and the zoom it gives.
void ReadWordDop(WordReadContext& context);
// The association strings, then (Word 97) the two summary property sets when their code page
// is 1250-1257 or 65001; values of the sets replace those of the strings.
void ReadWordProperties(WordReadContext& context);
// The bookmark names (SttbfBkmk) and their starts and ends (PlcfBkf, PlcfBkl), and one bookmark
// object per end entry in the context, named in order; the text reader places them.
void ReadWordBookmarks(WordReadContext& context);
// The font map: each FFN's name (or its alternative name when only that is known) and character
// set (Macintosh becomes ANSI) looked up or added in the document-font table.
void ReadWordFonts(WordReadContext& context);
// Word 97 only: the list table (from fcPlcfLst up to fcPlfLfo) into the context, then one
// document list per list override, shared by overrides of the same list without start-at.
void ReadWordLists(WordReadContext& context);
// The style sheet: paragraph styles into the document's list, character styles into the open
// context's; an empty sheet gives the document a copy of Normal.
void ReadWordStyles(WordReadContext& context);

}  // namespace formats
