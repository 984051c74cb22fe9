// Text of the document in other forms than the paragraph stream: UTF-16 and 8-bit text of a
// span or range with special characters rendered as the flags ask, and the character classes
// behind words, tokens and sentences. The TDoc operations are declared in Document.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace model {

namespace TextFlag {
enum : int {
    OneLine = 1,          // breaks, tabs, cell and row ends as spaces, special spaces plain
    FindNotation = 2,     // special characters as caret codes, a literal ^ doubled
    NonBreakingSpace = 4, // U+00A0 rather than a space
    Readable = 8,         // names for breaks, tabs and pictures
    OptionalHyphen = 16,  // an optional hyphen as a space rather than nothing
    WideCopy = 32,        // from the paragraph's UTF-16 copy
};
}  // namespace TextFlag

// Character classes over one-byte text (the code page of the text).
bool IsSeparatorChar(std::uint8_t c);
bool IsWhiteSpaceChar(std::uint8_t c);
bool IsBreakCode(std::uint8_t c);
bool IsQuoteChar(std::uint8_t c);
bool IsTokenChar(std::uint8_t c);

class TPar;

// The characters that word navigation passes over as one word and that word counting counts as
// a word: no separators and no symbol-font characters; above 127 only letters and digits, so that
// a bullet or a dash typed as a character of the text's code page stands between words, while
// typographic apostrophes belong to the word.
class WordCharacters {
public:
    explicit WordCharacters(TPar& paragraph);
    bool operator()(int i) const;

private:
    // The wide copy first: building it normalizes the paragraph, which may move its text.
    const std::u16string& wide_;
    const std::uint8_t* text_;
    const std::vector<int>& symbols_;
};

// Word navigation and GetWordAt also respect address-like tokens; the program's options set it.
void SetTokenNavigation(bool on);
bool TokenNavigation();

// The extensions (".doc", lower case) that make a word a file name for GetFileTokenAt; the
// program's options install their list.
void SetKnownFileExtensions(std::vector<std::u16string> extensions);

// Languages whose apostrophes split words (l'homme); the proofing tools install the test.
// Without one, apostrophes belong to words.
using ApostropheLanguageTest = bool (*)(LANGID language);
void SetApostropheLanguageTest(ApostropheLanguageTest test);

// Abbreviations after which no sentence begins (the word with its final mark, "approx."), per
// language; the AutoCorrect lists install the test. Without one, only dotted abbreviations count.
using SentenceExceptionTest = bool (*)(LANGID language, std::u16string_view word);
void SetSentenceExceptionTest(SentenceExceptionTest test);

// A web or mail address: a known scheme and a colon, "www." and a dotted host, or
// name@host.domain.
bool LooksLikeWebAddress(std::u16string_view text);

}  // namespace model
