// Small language rules shared by the spellchecker and the other proofing tools: apostrophe
// characters, elision languages, word normalization before lookup and case classes.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace proofing {

enum CaseClassKind : int { kAllLower = 0, kCapitalized = 1, kMixedCase = 2, kAllUpper = 3 };

// French and Italian elide articles with an apostrophe (l'homme).
bool IsElisionLanguage(DWORD language);
// ' ` ‘ ’ and, when byte 180 is ´ in both the language's and the system's code page, ´.
bool IsApostropheChar(char c, DWORD language);
bool IsApostropheCharW(char16_t c);
// The English possessive and contraction endings, in the order they are tried.
inline constexpr const char* kPossessiveEndings[] = {"'", "'d", "'ll", "'re", "'s", "'ve"};
// Non-breaking hyphens become "-" and apostrophe characters "'"; with strip set, an English or
// Dutch word longer than two characters loses its possessive or contraction ending.
std::string NormalizeWord(std::string_view word, DWORD language, bool stripPossessive);
// Exact comparison of the last characters.
bool EndsWith(std::string_view text, std::string_view ending);
// Whether some part between spaces, apostrophes and hyphens holds both cases and begins with a
// lower-case letter or holds more than one upper-case letter (current comparison locale).
bool IsMixedCase(std::string_view text);
// Every part between spaces, apostrophes and hyphens begins with a capital and continues in
// lower case (current comparison locale).
bool IsCapitalizedText(std::string_view text);
// In the language's locale.
int CaseClass(std::string_view text, DWORD language);

}  // namespace proofing
