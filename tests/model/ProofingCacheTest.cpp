/*
 * Exercises the proofing data kept for a paragraph: the list of words and word sequences built
 * from its stream, and the spell cache with its checked parts and marks. The word tests load a
 * stream, build the list and walk the listed texts, while the spell tests call the cache functions
 * directly and read the outcome through ProofingOf. The fixture's paragraph is shared by the rows
 * of a table, so a new stream or ForgetSpellCheck has to come before the next row. Services are
 * installed process-wide and may refer to locals of a test, which is why the fixture empties them
 * after each one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/Document.h"
#include "model/ProofingCache.h"
#include "StreamBuilder.h"

namespace {

using namespace model;
using model_test::Stream;

struct Word {
    std::string text;
    int sentence;
    int start;
    int end;
    bool number;
    bool sequence;
    bool operator==(const Word&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and uses it to print a Word when a
// comparison fails; without it the failure would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Word& w) {
    return out << '{' << w.text << ' ' << w.sentence << ' ' << w.start << '-' << w.end << (w.number ? " num" : "")
               << (w.sequence ? " seq" : "") << '}';
}

class ProofingCacheTest : public ::testing::Test {
protected:
    // Callbacks installed by a test capture its locals by reference, so leaving them in place
    // would let the next test call into variables that no longer exist.
    void TearDown() override { SetProofingCacheServices({}); }

    // Loads the stream into the shared paragraph, rebuilds its list and flattens each listed text
    // into a Word. The sentence is taken from the first word of the text, and index must come back
    // as the paragraph number of each position.
    std::vector<Word> WordsOf(const Stream& stream, int index = 0) {
        model_test::Load(paragraph_, stream);
        BuildParagraphWordList(paragraph_, index);
        // The list must exist even when it has no words, since the rows that expect no texts
        // dereference it as well.
        const ParagraphWordList& list = *ProofingOf(paragraph_).wordList;
        std::vector<Word> out;
        ForEachListedText(list, [&](int first, int last) {
            const WordPosition p = ListedPosition(list, first, last);
            EXPECT_EQ(p.paragraph, index);
            out.push_back({ListedText(list, first, last), list.words[first].sentence, p.start, p.end, p.number != 0,
                           p.sequence != 0});
        });
        return out;
    }

    TDoc document_{true};
    // Declared after document_ because it keeps that address; members are destroyed in reverse, so
    // the paragraph goes first.
    TPar paragraph_{&document_};
};

// Ends are exclusive: "one" is 0-3 and the sequence "one two" is 0-7. The period at 7 closes
// sentence 0, so "Three" starts at 9 in sentence 1 and no sequence joins it to "two".
TEST_F(ProofingCacheTest, WordsSequencesAndSentences) {
    EXPECT_EQ(WordsOf(Stream().Text("one two. Three").End()),
              (std::vector<Word>{{"one", 0, 0, 3, false, false},
                                 {"one two", 0, 0, 7, false, true},
                                 {"two", 0, 4, 7, false, false},
                                 {"Three", 1, 9, 14, false, false}}));
}

// A sequence is listed after the single word it starts with and before the next word. Texts are
// normalized: the en dash comes back as a hyphen, a lone ampersand and a trailing apostrophe
// vanish, and the ellipsis byte returns as UTF-8. In "a b", dash, "c" the text "a b" is missing
// because it would stop right before the dash, while "a b-c" runs through it.
TEST_F(ProofingCacheTest, NumbersAndSeparatorsTable) {
    struct Row { const char* name; Stream stream; std::vector<std::string> words; };
    const Row rows[] = {
        {"decimal comma", Stream().Text("3,5").End(), {"3,5"}},
        {"time and fraction", Stream().Text("12:30 1/2").End(), {"12:30", "12:30 1/2", "1/2"}},
        {"comma between words", Stream().Text("a,b").End(), {"a", "a,b", "b"}},
        {"trailing apostrophe", Stream().Text("dogs' bone").End(), {"dogs", "dogs bone", "bone"}},
        {"lone ampersand", Stream().Text("x & y").End(), {"x", "x y", "y"}},
        {"ellipsis between words", Stream().Text("a\x85 b").End(), {"a", "a\xE2\x80\xA6 b", "b"}},
        {"typographic quotes", Stream().Text("\x93hi\x94").End(), {"hi"}},
        {"no sequence starts after a dash", Stream().Text("a").Tag(TagType::Special, CharCode::EnDash).Text("b c").End(),
         {"a", "a-b", "a-b c", "b", "c"}},
        {"no sequence ends before a dash", Stream().Text("a b").Tag(TagType::Special, CharCode::EnDash).Text("c").End(),
         {"a", "a b-c", "b", "b-c", "c"}},
        {"not proofed", Stream().Tag(CharSlot::Language, 1024).Text("skip me").End(), {}},
        {"end mark only", Stream().End(), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> texts;
        for (const Word& w : WordsOf(row.stream)) texts.push_back(w.text);
        EXPECT_EQ(texts, row.words);
    }
    // The table compares texts only, so the number flag gets its own check here.
    const std::vector<Word> number = WordsOf(Stream().Text("3,5").End());
    ASSERT_EQ(number.size(), 1u);
    EXPECT_TRUE(number[0].number);
}

// The web address is not listed and also breaks sequences, so there is no text joining "See" and
// "today". Its inner dots do not end a sentence: "today" is still in sentence 1.
TEST_F(ProofingCacheTest, DocumentParagraphsUseTheDocumentsSentencesAndSkipAddresses) {
    TPar& paragraph = *document_.Paragraph(0);
    model_test::Load(paragraph, Stream().Text("Hi there. See www.example.com today").End());
    BuildParagraphWordList(paragraph, 0);
    const ParagraphWordList& list = *ProofingOf(paragraph).wordList;
    std::vector<std::pair<std::string, std::intptr_t>> words;
    ForEachListedText(list, [&](int first, int last) {
        words.emplace_back(ListedText(list, first, last), list.words[first].sentence);
    });
    EXPECT_EQ(words, (std::vector<std::pair<std::string, std::intptr_t>>{
                         {"Hi", 0}, {"Hi there", 0}, {"there", 0}, {"See", 1}, {"today", 1}}));
}

TEST_F(ProofingCacheTest, CurrentListOnlyTakesTheNewParagraphIndex) {
    int built = 0;
    ProofingCacheServices services;
    // The key service serves as a probe: it is called once for the single word "alpha", so a
    // second call would reveal a rebuild.
    services.wordKey = [&built](const std::string& word, int) {
        ++built;
        return word;
    };
    SetProofingCacheServices(services);
    WordsOf(Stream().Text("alpha").End(), 3);
    EXPECT_EQ(built, 1);
    // The content is unchanged, so the list is kept and only its paragraph number moves from 3 to
    // 7.
    BuildParagraphWordList(paragraph_, 7);
    EXPECT_EQ(built, 1);
    const ParagraphWordList& list = *ProofingOf(paragraph_).wordList;
    EXPECT_EQ(list.words[0].position.paragraph, 7);
    EXPECT_EQ(list.words[0].text, "alpha");
}

TEST_F(ProofingCacheTest, SpellCacheFollowsTheGeneration) {
    std::uint32_t generation = 1;
    ProofingCacheServices services;
    services.generation = [&generation] { return generation; };
    services.checkerCount = [] { return 2; };
    SetProofingCacheServices(services);

    ExtendCheckedRange(paragraph_, 10, 20);
    ExtendCheckedRange(paragraph_, 30, 40);  // apart: a part of its own
    // Overlaps 10-20 and merges with it into 5-20, which is why an end of 20 is covered and 21 is
    // not.
    ExtendCheckedRange(paragraph_, 5, 12);
    EXPECT_TRUE(IsSpellCacheCurrent(paragraph_, 5, 20));
    EXPECT_FALSE(IsSpellCacheCurrent(paragraph_, 5, 21));
    // Swallows both earlier parts, so 30-40 now lies in one part.
    ExtendCheckedRange(paragraph_, 0, 50);
    EXPECT_TRUE(IsSpellCacheCurrent(paragraph_, 30, 40));

    AddSpellMark(paragraph_, 1, 2, kSpellMarkSpecial);
    AddSpellMark(paragraph_, 1, 2, 7);  // same keys: ignored
    AddSpellMark(paragraph_, 3, 4, 7);
    ParagraphProofing& cache = ProofingOf(paragraph_);
    EXPECT_EQ(cache.marks.size(), 2u);
    // One word packs the number of marks together with flags for the kinds present: two marks, one
    // special and one not.
    EXPECT_EQ(cache.markCountAndKinds, 2u | kHasSpecialMark | kHasOtherMark);

    generation = 2;
    // A changed generation makes the cache stale by itself, before anything is cleared.
    EXPECT_FALSE(IsSpellCacheCurrent(paragraph_, 30, 40));
    RefreshSpellCache(paragraph_);
    EXPECT_EQ(cache.markCountAndKinds, 0u);
    EXPECT_TRUE(cache.marks.empty());
    EXPECT_EQ(cache.perChecker[1], (std::vector<std::uint32_t>{0, 0}));
    // The refresh brought the generation up to date but also dropped the checked parts, so the
    // range still has to be checked again.
    EXPECT_FALSE(IsSpellCacheCurrent(paragraph_, 30, 40));
}

// Checked parts are kept apart until a new part overlaps or touches them; a range counts as
// checked only when one part holds all of it.
TEST_F(ProofingCacheTest, CheckedPartsJoinWhereTheyMeet) {
    using Parts = std::vector<std::pair<int, int>>;
    // Each case adds ranges in the order given and expects the parts sorted by start. Adding 15-55
    // meets all of 10-20, 30-40 and 50-60 and leaves 10-60, whereas 25-45 absorbs 30-40 but
    // reaches neither 20 nor 50. The reversed 40-30 is stored as 30-40, and the empty 5-5 adds
    // nothing.
    struct Case {
        Parts added, parts;
    } cases[] = {
        {{{10, 20}, {30, 40}}, {{10, 20}, {30, 40}}},
        {{{30, 40}, {10, 20}}, {{10, 20}, {30, 40}}},
        {{{10, 20}, {20, 30}}, {{10, 30}}},                                   // touching
        {{{10, 20}, {30, 40}, {50, 60}, {15, 55}}, {{10, 60}}},               // bridging three
        {{{10, 20}, {30, 40}, {50, 60}, {25, 45}}, {{10, 20}, {25, 45}, {50, 60}}},  // covering one
        {{{40, 30}, {5, 5}}, {{30, 40}}},                                     // reversed; empty
    };
    for (const Case& c : cases) {
        ForgetSpellCheck(paragraph_);
        for (const auto& [start, end] : c.added) ExtendCheckedRange(paragraph_, start, end);
        Parts parts;
        for (const CheckedPart& part : ProofingOf(paragraph_).checked) parts.emplace_back(part.start, part.end);
        EXPECT_EQ(parts, c.parts) << c.added.size() << " added";
    }

    ForgetSpellCheck(paragraph_);
    ExtendCheckedRange(paragraph_, 10, 20);
    ExtendCheckedRange(paragraph_, 30, 40);
    EXPECT_TRUE(IsSpellCacheCurrent(paragraph_, 30, 40));
    EXPECT_FALSE(IsSpellCacheCurrent(paragraph_, 15, 35));  // across the gap
    EXPECT_FALSE(IsSpellCacheCurrent(paragraph_, 25, 26));
    const ParagraphProofing& cache = ProofingOf(paragraph_);
    // An offset inside a part gives that part's end, and an unchecked offset gives itself back.
    // Part ends are exclusive, so 39 still belongs to 30-40 but 40 does not.
    EXPECT_EQ(CheckedPartEnd(cache, 12), 20);
    EXPECT_EQ(CheckedPartEnd(cache, 25), 25);
    EXPECT_EQ(CheckedPartEnd(cache, 39), 40);
    EXPECT_EQ(CheckedPartEnd(cache, 40), 40);
}

// Clearing a word's range drops exactly the marks that overlap it, whatever order they were
// added in and however long the longest is, and keeps the kinds of the marks left.
TEST_F(ProofingCacheTest, ClearingARangeDropsTheMarksThatOverlapIt) {
    // Added out of order on purpose; the cache must hand them back by start. The long mark 2-30
    // encloses 10-14, so the ends do not rise along with the starts, and a search that trusts the
    // nearest mark's end would miss the long one.
    const SpellMark added[] = {{40, 44, 7}, {2, 30, 7}, {10, 14, kSpellMarkSpecial}, {31, 35, 7}, {50, 52, 7}};
    // Ranges and marks are both half-open. Clearing 14-31 removes 2-30 but spares 10-14 and 31-35,
    // which only touch it; clearing 34-41 removes 31-35 and 40-44.
    struct Case {
        int start, end;
        std::vector<std::int32_t> left;  // the starts of the marks left
        std::uint32_t kinds;
    } cases[] = {
        {14, 31, {10, 31, 40, 50}, kHasSpecialMark | kHasOtherMark},   // inside the long mark only
        {13, 14, {31, 40, 50}, kHasOtherMark},                          // the only special mark goes
        {35, 40, {2, 10, 31, 40, 50}, kHasSpecialMark | kHasOtherMark}, // touching is not overlapping
        {0, 100, {}, 0u},
        {34, 41, {2, 10, 50}, kHasSpecialMark | kHasOtherMark},
    };
    for (const Case& c : cases) {
        ForgetSpellCheck(paragraph_);
        for (const SpellMark& mark : added)
            AddSpellMark(paragraph_, mark.key1, mark.key2, mark.value);
        ClearSpellMarks(paragraph_, c.start, c.end);
        const ParagraphProofing& cache = ProofingOf(paragraph_);
        std::vector<std::int32_t> left;
        for (const SpellMark& mark : cache.marks)
            left.push_back(mark.key1);
        EXPECT_EQ(left, c.left) << c.start << "-" << c.end;
        // Both the count and the kind flags must be recomputed: after clearing 13-14 three marks
        // remain and the special flag is gone.
        EXPECT_EQ(cache.markCountAndKinds, static_cast<std::uint32_t>(c.left.size()) | c.kinds) << c.start << "-" << c.end;
    }
}

}  // namespace
