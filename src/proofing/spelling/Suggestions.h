// Suggestions for a misspelled word: hunspell's own for a hunspell spellchecker, then edits of
// the word tried against the spellchecker's lexicons (other cases and known alternatives,
// transpositions, deletions, insertions and replacements of one letter, prefixes and endings,
// splits into two words or at punctuation), ranked and trimmed to six.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

class TStrings;

namespace proofing {

class TSpellchecker;

inline constexpr int kMaxSuggestions = 6;

// Fills list (emptied first) with suggestions for word, misspelled for the spellchecker in the
// effective language. raw leaves out the case adaptation, ranking and trimming (the caller
// wants the forms as found). inQuotes tells that the word stands between plain double quotes,
// for the suggestions that split it at a double quote.
void GenerateSuggestions(TSpellchecker& spellchecker, const std::string& word, DWORD language, TStrings& list,
                         bool raw = false, bool inQuotes = false);

// Whether the word at [start, end) of a paragraph's 8-bit text stands between plain double
// quotes: the first double-quote-like character before it decides (a plain one yes, the
// typographic ones no); without one before it, the first after it; none at all means no.
bool StandsBetweenPlainQuotes(std::string_view text, std::size_t start, std::size_t end);

}  // namespace proofing
