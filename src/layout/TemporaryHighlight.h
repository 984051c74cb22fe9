// Marking text without changing it: the temporary highlight that shows a found or referenced
// fragment as a blinking selection, the spotlight range, and the occurrences of the selected
// word searched in the background and overlaid. The TDoc methods of this group are defined here.
#pragma once

#include <string>

namespace layout {

// The longest selection whose occurrences are searched.
inline constexpr int kMaxOccurrenceText = 1024;
// Idle-handler pacing: a highlight step every 500 ms; search batches of 100 ms, 100 ms apart.
inline constexpr unsigned kHighlightStepMs = 500;
inline constexpr unsigned kOccurrenceBatchMs = 100;

// Selected text in the find engine's notation: special characters as caret codes, a literal
// caret doubled.
std::u16string ToFindPattern(const std::u16string& text);
// The pattern holds a letter or digit; a caret escape hides the character after it.
bool PatternHasWordCharacter(const std::u16string& pattern);
// Back from the notation to the text it stands for (unknown codes are dropped).
std::u16string FromFindPattern(const std::u16string& pattern);

}  // namespace layout
