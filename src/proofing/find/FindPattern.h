// The find and replace pattern language: the text of the Find what and Replace with boxes
// compiled into token trees (caret codes always, and with Use wildcards on groups, repeat counts,
// character sets, word and paragraph anchors and the context bars), and the format conditions
// that go with a search.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/DocPosition.h"
#include "model/FormatRecords.h"

namespace proofing {

namespace TokenKind {
enum : std::uint8_t { Group = 0, Char = 1, Set = 2, NegatedSet = 3, GroupRef = 4, WordStart = 5, WordEnd = 6,
                      ParagraphStart = 7 };
}

// Pattern codes of character tokens below 32 (the paragraph text's own codes for marks and
// special characters) and the classes and replace-only codes.
namespace PatternCode {
enum : std::uint16_t { ParagraphMark = 2, SectionBreak = 3, ColumnBreak = 6, LineBreak = 7, PageBreak = 8, Tab = 9,
                       Picture = 10, NonBreakingSpace = 11, NonBreakingHyphen = 12, LongDash = 13, ShortDash = 14,
                       OptionalHyphen = 15, NoteMark = 16, EnSpace = 18, EmSpace = 19, QuarterEmSpace = 20,
                       AnyChar = 21, AnyDigit = 22, AnyLetter = 23, AnyUpper = 24, AnyLower = 25, WhiteSpace = 26,
                       FootnoteMark = 27, EndnoteMark = 28, FoundText = 29, Clipboard = 30, Caret = 94 };
}

inline constexpr std::int32_t kUnboundedCount = 2147483647;
inline constexpr std::int32_t kNoContext = static_cast<std::int32_t>(0x80000000u);

// Option bits of the find state (the Find/Replace window's option byte).
inline constexpr std::uint8_t kFindExactMatch = 1;
inline constexpr std::uint8_t kFindWholeWords = 2;
inline constexpr std::uint8_t kFindBackward = 4;
inline constexpr std::uint8_t kFindWildcards = 8;

class TToken {
public:
    std::uint8_t Kind = TokenKind::Group;
    bool Greedy = false;
    bool Exhausted = false;
    bool IsCode = false;
    std::int32_t Count = 0;
    std::int32_t MinCount = 1;
    std::int32_t MaxCount = 1;
    std::int32_t CountCap = kUnboundedCount;
    model::DocPosition MatchStart{};
    model::DocPosition MatchEnd{};
    std::vector<std::unique_ptr<TToken>> Tokens;
    // Root only: the groups in the order their ")" was read; group n is item n − 1.
    std::vector<TToken*> Groups;
    std::uint16_t Code = 0;
    // Set tokens: high 16 bits the last code, low 16 bits the first.
    std::vector<std::uint32_t> Ranges;
    std::int32_t GroupIndex = 0;  // −1: the whole selected match
    bool Referenced = false;
    bool Copied = false;
    std::int32_t ContextStart = kNoContext;
    std::int32_t ContextEnd = kNoContext;
    // Copies of the matcher state while a group is retried or the matcher backtracks.
    struct SavedState {
        std::int32_t Count = 0;
        std::int32_t CountCap = kUnboundedCount;
        model::DocPosition MatchStart{};
        model::DocPosition MatchEnd{};
    } SavedA, SavedB;

    bool IsAnchor() const { return Kind >= TokenKind::WordStart; }
    void AddRange(std::uint16_t first, std::uint16_t last) { Ranges.push_back((std::uint32_t{last} << 16) | first); }
};

// The format conditions of a find or a replace: a character slot of kNoCharCondition and a mixed
// paragraph attribute set none; an empty style name sets none. A find's highlight slot may hold
// kAnyHighlight.
// A new record holds no condition (as after ClearFindFormat).
struct TFindFormat {
    TFindFormat();
    model::CharFormat Chars;
    model::ParFormat Paragraph;
    std::u16string Style;
};
inline constexpr std::int32_t kNoCharCondition = static_cast<std::int32_t>(0x80000000u);
inline constexpr std::int32_t kAnyHighlight = static_cast<std::int32_t>(0xFE000000u);
void ClearFindFormat(TFindFormat& format);
bool IsFindFormatEmpty(const TFindFormat& format);
bool HasParagraphCondition(const TFindFormat& format);

// The program-wide find state.
TToken& FindRoot();
TToken& ReplaceRoot();
TFindFormat& FindFormat();
TFindFormat& ReplaceFormat();
// The text of the last compile error, empty when the failure has none.
std::string& PatternError();
// The compiled find pattern is the default pattern of a search for formatting only.
bool FormatOnlyPattern();
// The matcher steps over optional hyphens unless the find pattern holds "^-".
bool SkipSoftHyphens();
// The option byte the compiler reads Whole words and Use wildcards from; the Find/Replace
// window keeps it current.
std::uint8_t& FindOptions();

// Creates the two pattern roots and clears the find and replace formats (start-up).
void InitFindPatterns();

// Compiles text from the 1-based position into root. A group is compiled by a nested call
// (nested 1), which leaves position on the ")" that ended it. False on failure, with
// PatternError() holding the reason or empty.
bool CompilePattern(TToken& root, const std::u16string& text, int& position, bool wildcards, bool replacePattern,
                    int nested = 0);

}  // namespace proofing
