// The proofing caches of a paragraph: the spell-check cache (the checked part, the dictionaries'
// generation and the marks found) and the word list (the paragraph's words with their
// separators, sentences and positions, from which its word sequences follow) that background spell checking, the painting of marks
// and the word-frequency report read instead of recomputing an unchanged paragraph.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Paragraph.h"

namespace model {

struct SpellMark {
    std::int32_t key1;
    std::int32_t key2;
    std::int32_t value;
};
static_assert(sizeof(SpellMark) == 12);

inline constexpr std::int32_t kSpellMarkSpecial = 0x800000;
inline constexpr std::uint32_t kMarkCountMask = 0x3FFFFFFFu;
inline constexpr std::uint32_t kHasSpecialMark = 0x40000000u;  // some mark has kSpellMarkSpecial
inline constexpr std::uint32_t kHasOtherMark = 0x80000000u;    // some mark has another value

struct WordPosition {
    std::int32_t paragraph;
    std::int32_t start;
    std::int32_t end;
    std::uint8_t number;    // a number or number-like word
    std::uint8_t sequence;  // several words joined
    std::uint8_t zero;
    std::uint8_t pad;
};
static_assert(sizeof(WordPosition) == 16);

// A word of a paragraph's word list with what stands between it and the word before it in its
// sentence. Word sequences (the phrases of the word-frequency report) are not stored: each is a
// stretch of consecutive words, its text their texts with the separators between them.
struct ListedWord {
    std::string text;       // the word (UTF-8), as the word key gives it
    std::string separator;  // the separators before it, runs of spaces as one, never empty (UTF-8)
    std::int32_t sentence;  // its sentence's number in the paragraph
    WordPosition position;  // sequence is 0
    bool startsSequences;   // no dash stands before it
    bool endsSequences;     // no dash follows it
    bool joinsPrevious;     // a sequence may run on to it from the word before: same sentence, no
                            // sentence punctuation between
};

struct ParagraphWordList {
    std::vector<ListedWord> words;  // in their order in the paragraph
};

// The words a sequence may hold after its first.
inline constexpr int kMaxSequenceWords = 32;

// Calls visit(first, last) for every text of the list, in the order the texts begin: each word
// alone (first == last), then the word sequences beginning with it, shortest first.
template <typename Visit>
void ForEachListedText(const ParagraphWordList& list, Visit&& visit) {
    const int count = static_cast<int>(list.words.size());
    for (int i = 0; i < count; ++i) {
        visit(i, i);
        if (!list.words[i].startsSequences)
            continue;
        for (int j = i + 1; j < count && j <= i + kMaxSequenceWords && list.words[j].joinsPrevious; ++j)
            if (list.words[j].endsSequences)
                visit(i, j);
    }
}

// The text of words first to last: their texts with the separators between them.
std::string ListedText(const ParagraphWordList& list, int first, int last);
// Where words first to last stand: from the first's start to the last's end, a number when
// either is one, a sequence when they are more than one word.
WordPosition ListedPosition(const ParagraphWordList& list, int first, int last);

// A checked stretch of a paragraph, from start up to end (exclusive).
struct CheckedPart {
    std::int32_t start;
    std::int32_t end;
};

struct ParagraphProofing {
    std::uint32_t generation = 0;
    // The checked parts, ordered, none overlapping or touching another: the background check
    // grows one from the paragraph's start while painting checks the lines it is about to draw,
    // wherever they stand, so a line far into a long paragraph is checked alone.
    std::vector<CheckedPart> checked;
    // Ordered by start, then end, so that the marks about a word are found without reading all
    // of a long paragraph's; none is longer than longestMark.
    std::vector<SpellMark> marks;
    std::int32_t longestMark = 0;
    std::uint32_t markCountAndKinds = 0;
    std::vector<std::uint32_t> perChecker[2];  // one value per loaded spell checker
    // The checked part holds text of no language (1024): a language problem with no mark of its
    // own to paint.
    bool uncodedText = false;
    std::unique_ptr<ParagraphWordList> wordList;
};

// What the caches need of the proofing subsystem, installed at start-up. Every hook may be left
// empty: the generation is then 0, no checker is loaded, separators are text extraction's word
// separators, sentence punctuation is . ! and ?, the apostrophes are ' and the typographic
// single quotes, a word is its own key, addresses are what text extraction takes for web and
// mail addresses, and sentences are the document's sentence ranges.
struct ProofingCacheServices {
    std::function<std::uint32_t()> generation;
    std::function<int()> checkerCount;
    std::function<bool(std::uint8_t c, int language)> isSeparator;
    std::function<bool(std::uint8_t c, int language)> isApostrophe;
    std::function<bool(int language)> apostropheSeparates;
    // Whether the language's checker accepts the word; true when the language has none.
    std::function<bool(const std::string& word, int language)> checkWord;
    std::function<std::string(const std::string& word, int language)> normalizeApostrophes;
    std::function<bool(const std::string& word)> isNumberLike;
    std::function<std::string(const std::string& word, int language)> wordKey;
    // A whitespace-delimited token (closing punctuation removed) that is an address, file name
    // or the like, whose words are left out.
    std::function<bool(const std::string& word)> isAddressToken;
    std::function<bool(std::uint8_t c)> isSentencePunctuation;
    // Where the sentence that starts at character start ends (exclusive).
    std::function<int(TPar& paragraph, int start)> sentenceEnd;
};
void SetProofingCacheServices(ProofingCacheServices services);

// The paragraph's caches, created on first use.
ParagraphProofing& ProofingOf(TPar& paragraph);

void RefreshSpellCache(TPar& paragraph);
// Records [start, end) as checked: joined with the parts it overlaps or touches, or a part of
// its own.
void ExtendCheckedRange(TPar& paragraph, int start, int end);
void AddSpellMark(TPar& paragraph, std::int32_t key1, std::int32_t key2, std::int32_t value);
// Whether the cache is of the current generation and one checked part holds [start, end).
bool IsSpellCacheCurrent(TPar& paragraph, int start, int end);
// Where the checked part that holds offset ends; offset when none holds it.
int CheckedPartEnd(const ParagraphProofing& cache, int offset);
// The marks that may meet [start, end): from first up to last (indexes into marks), every
// mark that starts before end and no more than the longest mark before start.
struct MarkIndexes {
    std::size_t first;
    std::size_t last;
};
MarkIndexes MarksNear(const ParagraphProofing& cache, int start, int end);
// A misspelling mark of the current cache ends at end: the word before a typed delimiter is
// known to be misspelled. Marks of words without a spellchecker do not count.
bool MisspellingEndsAt(TPar& paragraph, int end);
// Notes text of no language in the checked part (kept until the generation or the text changes).
void MarkUncodedText(TPar& paragraph);
// Whether the cache knows of a language problem: a word without spellchecker or uncoded text.
bool HasLanguageProblem(const ParagraphProofing& cache);

// Builds the word list unless it is current; either way every position then carries index.
void BuildParagraphWordList(TPar& paragraph, int index);

// The paragraph's text changed: nothing of it counts as checked and its marks go.
void ForgetSpellCheck(TPar& paragraph);
// Drops the marks that overlap [start, end) (a range about to be checked again).
void ClearSpellMarks(TPar& paragraph, int start, int end);

// Spelling as you type: checks the word left pending by typing (the document's pending word);
// installed by the proofing subsystem. The cursor placement calls CursorLeftPendingWord, which
// runs the check once the cursor has left the word (a selection, another paragraph, a place
// outside its span), never while a word character is being typed.
using PendingWordCheck = void (*)(TDoc& document, bool repaint);
void SetPendingWordCheck(PendingWordCheck check);
void CursorLeftPendingWord(TDoc& document);
// Checks the pending word now, wherever the cursor is (a right click asks about the word it hits).
void CheckPendingWord(TDoc& document);

}  // namespace model
