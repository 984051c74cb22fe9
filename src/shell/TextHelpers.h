// Small text services: language tags and ids, the code page that can hold a character, the Mac
// OS Roman byte table, Base64, locale separators, caption escaping, GUID texts and widths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

struct LanguageTagRow {
    std::string_view tag;
    int id;
};
// The tables in byte order of their tags, for the binary searches.
const std::vector<LanguageTagRow>& LanguageTagTable();
const std::vector<LanguageTagRow>& PrimaryLanguageTable();

// "en-US" → 1033; an unknown region falls back to the primary language ("en-XX" → 1033); a
// text of digits is the id itself. Tags compare case-sensitively; 0 when nothing matches.
int LanguageIdFromTag(std::string_view tag);
// The tag of the id, else the id in decimal.
std::string LanguageTagFromId(int id);

inline constexpr UINT kNoCodePage = 0;
// The Windows ANSI code page that holds the UTF-16 character; `defaultCodePage` when none of
// the table does. In neutral mode the characters that every Latin page shares (dashes and the
// no-break space) belong to no page in particular.
UINT CodePageOfChar(char16_t c, UINT defaultCodePage, bool neutral = false);

// Text cut into runs of one code page, converted one byte per character: output[i] is text[i]
// in the code page of its run. Runs of no particular page use the user's ANSI page, which is
// the page recorded for them.
struct CodePageRuns {
    std::string bytes;
    std::vector<int> runEnds;
    std::vector<UINT> codePages;
};
CodePageRuns SplitTextByCodePage(std::u16string_view text, bool neutral = false);

// Translates bytes of the Mac OS Roman set into Windows-1252, in place.
void MacRomanToAnsi(char* bytes, std::size_t count);
// Standard-alphabet Base64; damaged text (a length not a multiple of 4, a stray character,
// misplaced padding) decodes to empty.
void DecodeBase64(std::string& text);
std::string UseLocaleDecimalSeparator(std::string_view text);
// "-" alone becomes "- " (so it is no separator); otherwise each "&" is doubled.
std::string EscapeAmpersands(std::string_view text);
// A new GUID in registry form without braces.
std::string NewGuidText();
// A + B + C of the character in the DC's font; 0 when it cannot be measured.
int GetCharAbcWidth(HDC dc, char16_t c);
