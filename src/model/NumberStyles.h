// Numbers in the program's three number-style families (page numbers and numeric field results,
// footnote and endnote numbers, list levels), the list-level placeholders of a number text, the
// recognition of a typed list prefix, and the snapping of ruler positions to the unit's grid.
// Pure functions; nothing here reports an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace model {

// Page-number style: section page numbers and numeric field results.
namespace PageNumberStyle {
enum : int { Decimal = 0, LowerLetter = 1, UpperLetter = 2, LowerRoman = 3, UpperRoman = 4 };
}
// Footnote and endnote number format; any other value means the four note symbols.
namespace NoteNumberFormat {
enum : int { Decimal = 0, UpperRoman = 1, LowerRoman = 2, UpperLetter = 3, LowerLetter = 4, Symbols = 9 };
}
// List-level number style (Word's number-format codes).
namespace ListNumberStyle {
enum : int { Decimal = 0, UpperRoman = 1, LowerRoman = 2, UpperLetter = 3, LowerLetter = 4,
             Ordinal = 5, CardinalText = 6, OrdinalText = 7, LeadingZero = 22, Bullet = 23, None = 255 };
}

// n in a page-number style; letters and roman numerals are empty for n ≤ 0. A letter, symbol or
// roman form that would repeat a character more than 255 times is written in decimal.
std::u16string FormatListNumber(int n, int pageNumberStyle);
// n in a note number format; the symbols are * † ‡ §, repeated once more every four numbers.
std::u16string FormatNoteNumber(int n, int noteNumberFormat);

bool IsBulletStyle(int listNumberStyle);
bool IsNumberedStyle(int listNumberStyle);

// For each level 0-8 whose placeholder (the character of that code) is in the number text, the
// 1-based position of its first occurrence, as one byte.
std::string LevelNumberPositions(std::u16string_view numberText);

// A typed list prefix such as "1.", "10)", "(iv)", "C." or "bb.": the list-level number styles
// it may stand for in kinds, with the matching numbers in values (both appended to). When rest
// is given it receives the prefix with the number replaced by the character 0, the template of
// the list's number text. True when a kind was recognized.
bool DetectListPrefix(std::string_view text, std::u16string* rest, std::vector<int>& kinds,
                      std::vector<int>& values);

inline constexpr int kNoSnapCandidate = INT32_MIN;
// x (twips) snapped to half a subdivision of the measurement unit's ruler, unless a candidate
// (the list's entries, then extra) lies closer than 96 twips or than the grid; kNoSnapCandidate
// entries are skipped. With honourAlt and the Alt key down x comes back as it is.
int SnapRulerPosition(int x, int extra, const std::vector<int>* candidates, bool honourAlt);

}  // namespace model
