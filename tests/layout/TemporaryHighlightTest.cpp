/*
 * Runs the selected-word occurrence search, the blinking temporary highlight and the spotlight
 * range on a small laid-out document and checks the state they leave in it. The fixture installs
 * the pagination and view hooks before a test loads text; Text then fills paragraphs and
 * paginates, Select sets a selection, and SearchToEnd drives the batched search. The selection is
 * the shared state: the search reads it, painting swaps it for the found ranges, and the highlight
 * replaces it until it ends.
 */
#include "layout/TemporaryHighlight.h"

#include "LayoutFixture.h"
#include "layout/Boxes.h"
#include "layout/Pagination.h"
#include "layout/ViewArrange.h"
#include "layout/ViewServices.h"
#include "model/CompoundFragment.h"

namespace {

using namespace layout;

// The two conversions must undo one another. The caret escapes itself, so the literal text "^t"
// becomes "^^t" and stays distinct from a tab, written "^t". The letter in a tab's pattern must
// not count as a word character.
TEST(FindPattern, NotationAndWordCharacters) {
    struct Case {
        std::u16string text, pattern;
        bool word;
    } cases[] = {
        {u"\t", u"^t", false},
        {u"^t", u"^^t", true},
        {u"a^b", u"a^^b", true},
        {u"  ", u"  ", false},
        {u"x\ty", u"x^ty", true},
        {u"42", u"42", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToFindPattern(c.text), c.pattern);
        EXPECT_EQ(PatternHasWordCharacter(c.pattern), c.word);
        EXPECT_EQ(FromFindPattern(c.pattern), c.text);
    }
}

class HighlightTest : public layout_test::LayoutTest {
protected:
    HighlightTest() {
        InstallPaginationHooks();
        InstallViewHooks();
        doc_->arrangement.paintViewSize = SIZE{800, 600};
    }
    ~HighlightTest() override {
        doc_->ClearPages();
        TrimBoxPools();
    }
    // Works once on a fresh document: paragraph 0 exists already, so appending starts with the
    // second string.
    void Text(std::initializer_list<std::string> paragraphs) {
        int i = 0;
        for (const std::string& text : paragraphs) {
            if (i > 0)
                doc_->AppendParagraph(model::Story::Main);
            model_test::Load(*doc_->Paragraph(i++), model_test::Stream().Text(text).End());
        }
        doc_->CompletePagination();
    }
    void Select(int par, int from, int to) { doc_->SetSelection(par, from, 0, to, par); }
    void SearchToEnd() {
        // The bound turns a search that never ends into a failed check instead of a hang.
        for (int guard = 0; guard < 1000 && doc_->SearchWordOccurrences(); ++guard) {
            doc_->occurrences.lastBatch = 0;  // no waiting between batches here
        }
    }
};

TEST_F(HighlightTest, OccurrenceSearchStartsOnlyForAWholeWordSelection) {
    // The x run starts at offset 23 and ends at 1047, so the 1025-character range also takes in
    // the space after it.
    Text({"alpha beta\talpha gamma " + std::string(1024, 'x') + " " + std::string(50, 'x')});
    struct Case {
        int from, to;
        bool starts;
    } cases[] = {
        {0, 5, true},       // "alpha"
        {1, 5, false},      // inside a word
        {10, 11, false},    // the tab alone: "^t" has no letter
        {23, 23 + 1024, true},
        {23, 23 + 1025, false},
    };
    for (const Case& c : cases) {
        Select(0, c.from, c.to);
        doc_->FindSelectedWordOccurrences();
        // The cases share one document, so a refused selection must also leave no search running
        // from the case before.
        EXPECT_EQ(doc_->occurrences.state >= 0, c.starts) << c.from << "-" << c.to;
    }
}

TEST_F(HighlightTest, MovingTheCursorStartsTheSearchForTheSelectedWord) {
    Text({"alpha beta alpha"});
    doc_->SetCursor(0, 0, 0, 0);
    doc_->MoveCursorTo(model::DocPosition{0, 5, 0, 0}, 0, 0);  // extends the selection over "alpha"
    EXPECT_GE(doc_->occurrences.state, 0);
    // Offset 8 lies inside "beta", so no whole word is selected any more and the search is
    // dropped.
    doc_->MoveCursorTo(model::DocPosition{0, 8, 0, 0}, 1, 0);
    EXPECT_EQ(doc_->occurrences.state, model::OccurrenceSearch::None);
}

TEST_F(HighlightTest, OccurrencesAreFoundAndShownOnlyWhenThereAreSeveral) {
    Text({"alpha beta alphabet Alpha", "gamma alpha"});
    Select(0, 0, 5);
    doc_->FindSelectedWordOccurrences();
    SearchToEnd();
    ASSERT_EQ(doc_->occurrences.state, model::OccurrenceSearch::Finished);
    // Offsets 0 and 20 in the first paragraph, the latter in another case, and offset 6 in the
    // second.
    EXPECT_EQ(doc_->occurrences.found->Count(), 3);  // not inside "alphabet"
    EXPECT_TRUE(doc_->AreOccurrencesShown());

    // The calls come in pairs: true puts the found ranges in the selection's place, false brings
    // the user's own selection back.
    doc_->SwapOccurrencesForPainting(true);
    EXPECT_EQ(doc_->selection->Count(), 2);  // the selected word itself is not overlaid
    doc_->SwapOccurrencesForPainting(false);
    EXPECT_EQ(doc_->selection->GetRange(0).end.offset, 5);

    Select(0, 6, 10);  // "beta": one occurrence, the selection itself
    doc_->FindSelectedWordOccurrences();
    SearchToEnd();
    EXPECT_FALSE(doc_->AreOccurrencesShown());
}

TEST_F(HighlightTest, HighlightBlinksAndEndingRestoresTheView) {
    Text({"one two three", "four five"});
    doc_->SetCursor(1, 2, 0, 0);
    model::TCompoundFragment* target = model::AcquireFragment();
    target->SetSingleRange(0, 4, 0, 7);
    doc_->BeginTemporaryHighlight(*target, false);
    EXPECT_EQ(doc_->highlight.state, 1);
    doc_->StepTemporaryHighlight();
    EXPECT_EQ(doc_->highlight.state, 2);
    EXPECT_TRUE(doc_->HasSelection());
    // The same fragment again does not restart it.
    doc_->BeginTemporaryHighlight(*target, false);
    EXPECT_EQ(doc_->highlight.state, 2);
    // Stepping cycles through 2 to 6 and returns to 2; state 1 is passed once, before the first
    // step.
    const int phases[] = {3, 4, 5, 6, 2};
    for (int phase : phases) {
        doc_->StepTemporaryHighlight();
        EXPECT_EQ(doc_->highlight.state, phase);
    }
    doc_->EndTemporaryHighlight();
    EXPECT_EQ(doc_->highlight.state, 0);
    EXPECT_FALSE(doc_->HasSelection());
    EXPECT_EQ(doc_->cursor.paragraph, 1);
    EXPECT_EQ(doc_->cursor.offset, 2);
    // The test acquired the fragment, so it releases it, after the highlight has ended.
    model::ReleaseFragment(target);
}

TEST_F(HighlightTest, SpotlightRangeIsTheCursorLineOrTheSelection) {
    Text({"one two three", "four five"});
    doc_->SetCursor(1, 2, 0, 0);
    model::DocRange range{};
    doc_->GetSpotlightRange(range);
    EXPECT_EQ(range.start.paragraph, 1);
    EXPECT_EQ(range.start.offset, 0);
    Select(0, 4, 7);
    doc_->GetSpotlightRange(range);
    EXPECT_EQ(range.start.offset, 4);
    EXPECT_EQ(range.end.offset, 7);
}

}  // namespace
