// Small language rules shared by the spellchecker and the other proofing tools: apostrophe
// characters, elision languages, word normalization before lookup and case classes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// Dutch word longer than two characters loses its possessive or contraction ending; English and
// French ligatures are spelt out.
std::string NormalizeWord(std::string_view word, DWORD language, bool stripPossessive);
// Œ œ Æ æ spelt out (OE or Oe, oe, AE or Ae, ae); returns whether anything changed.
bool ExpandLigatures(std::string& word);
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

// „ “ ” « » become a plain double quote and apostrophe characters "'".
std::string NormalizeQuotes(std::string_view text, DWORD language);
// NormalizeWord over UTF-16 text with the UTF-16 apostrophes.
std::u16string NormalizeWordW(std::u16string_view word, DWORD language, bool stripPossessive);
// An English "s" or "es", or a French "e" or "s", standing directly inside "(" and ")" of the
// paragraph text (span start and length in characters).
bool IsPluralMarker(std::string_view paragraph, int start, int length, std::string_view word, DWORD language);

// The groups of word forms the overused-words data keeps: built-in groups and the user's own.
// Installed by its owner; without one, no group is known.
class TWordFormGroups {
public:
    virtual ~TWordFormGroups() = default;
    // The word's group number in the built-in (custom = false) or the user's groups, −1 none.
    virtual int GroupOf(DWORD language, std::string_view word, bool custom) = 0;
    // The forms of a group.
    virtual std::vector<std::string> FormsOf(DWORD language, int group, bool custom) = 0;
};
void SetWordFormGroups(TWordFormGroups* groups);

struct TWordForm {
    std::string Text;
    std::intptr_t Tag = 0;
};

// Appends the word (lower case) and its candidate forms by the English and French prefix and
// suffix rules, each with the tag; forms shorter than four letters and words of a built-in group
// are left out. groupingCandidates skips the prefixes (word completion grouping its candidates).
void GenerateWordForms(std::string_view word, DWORD language, std::intptr_t tag, std::vector<TWordForm>& out,
                       bool groupingCandidates = false);
// Every form of the word through the groups and the rules, the word itself last.
void AllWordForms(std::string_view word, DWORD language, std::vector<std::string>& out);
// Whether two words are forms of one word. dictionaryForm tells the form in which the language's
// spellchecker holds a word; without one (no spellchecker) every pair is compared by its forms.
// Answers are remembered per language until ClearInflectionMemo.
bool IsInflectedForm(std::string_view first, std::string_view second, DWORD language,
                     std::string (*dictionaryForm)(const std::string& word, DWORD language) = nullptr);
void ClearInflectionMemo();

}  // namespace proofing
