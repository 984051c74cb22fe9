#include "layout/ViewChanges.h"

#include <cstdio>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "layout/Boxes.h"
#include "layout/Pagination.h"
#include "layout/ViewArrange.h"
#include "model/Section.h"
#include "platform/User.h"

namespace {

using namespace layout;

// Three paragraphs of the box face on a Letter page (39 characters a line), all in view.
class ViewChangesTest : public layout_test::LayoutTest {
protected:
    ViewChangesTest() {
        InstallPaginationHooks();
        model::PageSetup& setup = doc_->Section(0)->pageSetup;
        setup.pageWidth = 12240;
        setup.pageHeight = 15840;
        doc_->RecomputePageMetrics();
        doc_->arrangement.paintViewSize = SIZE{1000, 1200};
        while (doc_->StoryCount(model::Story::Main) < 3) doc_->AppendParagraph(model::Story::Main);
        for (int i = 0; i < 3; ++i) SetText(i, std::string(60, static_cast<char>('a' + i)));
        Relayout();
    }
    ~ViewChangesTest() override {
        doc_->ClearPages();
        TrimBoxPools();
    }
    // "w000 w001 ...": eight words a line, no two lines alike.
    static std::string Words(int count) {
        std::string words;
        for (int i = 0; i < count; ++i) {
            char word[8];
            std::snprintf(word, sizeof word, i ? " w%03d" : "w%03d", i);
            words += word;
        }
        return words;
    }
    void SetText(int paragraph, const std::string& text) {
        model_test::Load(*doc_->Paragraph(paragraph), model_test::Stream().Text(text).End());
    }
    void Relayout() {
        doc_->ClearPages();
        doc_->CompletePagination();
        doc_->ArrangePages();
    }
    static bool Covered(const std::vector<RECT>& rects, const RECT& r) {
        const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        for (const RECT& c : rects)
            if (PtInRect(&c, middle)) return true;
        return false;
    }
    // Whether the lines of each paragraph (as laid out now) are painted again.
    std::vector<bool> RepaintedParagraphs(const ViewLayoutSnapshot& after, const std::vector<RECT>& rects) {
        std::vector<bool> out;
        for (int p = 0; p < doc_->ParagraphCount(); ++p) {
            bool any = false;
            for (const auto& item : after.items)
                if (item.paragraph == doc_->Paragraph(p)) any = any || Covered(rects, item.rect);
            out.push_back(any);
        }
        return out;
    }
};

TEST_F(ViewChangesTest, OnlyTheChangedLinesAndWhatMovedPaintAgain) {
    const struct {
        const char* name;
        std::string text;  // paragraph 1's new text
        std::vector<bool> repainted;
    } cases[] = {
        {"a character typed, nothing re-wraps", std::string(61, 'b'), {false, true, false}},
        {"a third line pushes the next paragraph down", std::string(100, 'b'), {false, true, true}},
        {"a line fewer pulls the next paragraph up", std::string(20, 'b'), {false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetText(1, std::string(60, 'b'));
        Relayout();
        const ViewLayoutSnapshot before = SnapshotVisibleLayout(*doc_);
        ASSERT_TRUE(before.valid);
        SetText(1, c.text);
        Relayout();
        const ViewLayoutSnapshot after = SnapshotVisibleLayout(*doc_);
        std::vector<RECT> rects;
        ASSERT_TRUE(ChangedViewRects(before, after, rects));
        EXPECT_EQ(RepaintedParagraphs(after, rects), c.repainted);
    }
}

// The same number of characters changed in place moves nothing: the lines' content tells.
TEST_F(ViewChangesTest, CharactersChangedInPlacePaintAgain) {
    const ViewLayoutSnapshot before = SnapshotVisibleLayout(*doc_);
    SetText(2, std::string(60, 'z'));
    Relayout();
    const ViewLayoutSnapshot after = SnapshotVisibleLayout(*doc_);
    std::vector<RECT> rects;
    ASSERT_TRUE(ChangedViewRects(before, after, rects));
    EXPECT_EQ(RepaintedParagraphs(after, rects), (std::vector<bool>{false, false, true}));
    ASSERT_TRUE(ChangedViewRects(before, before, rects));
    EXPECT_TRUE(rects.empty()) << "nothing changed";
}

// Paragraph 1 as three lines of words; an edit at one place paints the lines whose text or
// breaks changed, not the lines before it nor those after it that only moved along the text.
TEST_F(ViewChangesTest, AnEditPaintsItsOwnLinesAndThoseItRewrapped) {
    const std::string words = Words(22);
    const auto linesOf = [this](const ViewLayoutSnapshot& s) {
        std::vector<ViewLayoutSnapshot::Item> lines;
        for (const auto& item : s.items)
            if (item.paragraph == doc_->Paragraph(1)) lines.push_back(item);
        return lines;
    };
    const struct {
        const char* name;
        int at, removed;
        const char* typed;
        std::vector<bool> repainted;  // paragraph 1's lines, as laid out after the edit
    } cases[] = {
        {"a character deleted in the middle line", 46, 1, "", {false, true, false}},
        {"a character typed in the last line", 100, 0, "x", {false, false, true}},
        {"a character typed in the middle line wraps its last word", 52, 0, "x", {false, true, true}},
        {"a word typed in the first line pushes words down", 5, 0, "xyzw ", {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetText(1, words);
        Relayout();
        const ViewLayoutSnapshot before = SnapshotVisibleLayout(*doc_);
        ASSERT_EQ(linesOf(before).size(), 3u);
        std::string edited = words;
        edited.replace(c.at, c.removed, c.typed);
        SetText(1, edited);
        Relayout();
        const ViewLayoutSnapshot after = SnapshotVisibleLayout(*doc_);
        std::vector<RECT> rects;
        ASSERT_TRUE(ChangedViewRects(before, after, rects));
        std::vector<bool> repainted;
        for (const auto& line : linesOf(after)) repainted.push_back(Covered(rects, line.rect));
        EXPECT_EQ(repainted, c.repainted);
        EXPECT_EQ(RepaintedParagraphs(after, rects), (std::vector<bool>{false, true, false}));
    }
}

// A line added on the one page in view moves its page break: the pages below are released for
// the background to build again. Nothing shown changes beyond the lines that moved, so only they
// paint again, not the whole view.
TEST_F(ViewChangesTest, PagesReleasedBelowTheViewLeaveTheRepaintToTheChangedLines) {
    doc_->arrangement.paintViewSize = SIZE{1000, 700};
    SetText(2, Words(480));
    Relayout();
    ASSERT_GE(doc_->pages.Count(), 2);
    const ViewLayoutSnapshot before = SnapshotVisibleLayout(*doc_);
    ASSERT_TRUE(before.valid);
    ASSERT_EQ(before.lastPage, 0) << "only the first page is in view";
    const int pagesBefore = doc_->pages.Count();
    SetText(1, std::string(100, 'b'));
    doc_->Paginate(0, 0);
    doc_->ArrangePages();
    ASSERT_LT(doc_->pages.Count(), pagesBefore) << "the pages after the edited one were released";
    const ViewLayoutSnapshot after = SnapshotVisibleLayout(*doc_);
    std::vector<RECT> rects;
    ASSERT_TRUE(ChangedViewRects(before, after, rects));
    EXPECT_EQ(RepaintedParagraphs(after, rects), (std::vector<bool>{false, true, true}));
}

TEST_F(ViewChangesTest, ANewPageOrNothingRememberedPaintsEverything) {
    const ViewLayoutSnapshot before = SnapshotVisibleLayout(*doc_);
    std::vector<RECT> rects;
    SetText(2, std::string(60 * 39, 'c'));
    Relayout();
    EXPECT_FALSE(ChangedViewRects(before, SnapshotVisibleLayout(*doc_), rects)) << "a new page";
    EXPECT_FALSE(ChangedViewRects(ViewLayoutSnapshot{}, before, rects)) << "nothing remembered";
}

}  // namespace
