/*
 * Tests which paragraphs a collapsed heading hides and how the cursor, pagination, footnotes and
 * find results react to that. Build makes a fresh document from a short outline, and Ranges brings
 * the document's list of hidden ranges up to date and prints it, so a test can compare it with a
 * string such as "2-3 5-5". Paragraph attributes are the source of truth and the ranges are
 * derived from them. Code that writes the collapsed attribute directly therefore has to mark the
 * ranges dirty, while the document's own toggling and expanding calls are tested as they stand.
 */
#include "layout/CollapsedHeadings.h"

#include <memory>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "NoteFixture.h"
#include "layout/Boxes.h"
#include "layout/CaretScrolling.h"
#include "layout/Pagination.h"
#include "layout/ViewArrange.h"
#include "layout/ViewServices.h"
#include "model/DocObjects.h"
#include "model/FormatRecords.h"
#include "model/Selection.h"

namespace {

using namespace layout;
namespace ParAttr = model::ParAttr;

// A paragraph of the test outlines: outline level (0-8 headings, 9 body), collapsed, in a table.
struct Outline {
    int level;
    bool collapsed = false;
    bool table = false;
};

// One-line paragraphs on pages of five lines.
class CollapsedHeadingsTest : public layout_test::LayoutTest {
protected:
    // The fixture's document serves only to measure the line height here; Build replaces it.
    CollapsedHeadingsTest() {
        InstallPaginationHooks();
        InstallViewHooks();
        InstallCollapsedHeadingHooks();
        lineHeight_ = Line(Lay("aa", 9000), 0).Height;
        doc_->Paragraph(0)->Reformat(false, 0);
    }
    ~CollapsedHeadingsTest() override {
        // Test services are locals that no longer exist at this point, so the pointer goes first.
        // Clearing the pages then fills the pools before they are trimmed.
        model::SetDocumentServices(nullptr);
        doc_->ClearPages();
        TrimBoxPools();
    }
    // Replaces doc_, so a pointer or reference into the old document is invalid after this call.
    // The old pages are given back before their document is destroyed.
    void Build(const std::vector<Outline>& outline) {
        doc_->ClearPages();
        doc_ = std::make_unique<model::TDoc>(true);
        // The new document needs its own default font and size, because the page height below
        // counts on lines as high as lineHeight_.
        doc_->defaultCharFormat[model::CharSlot::Font] = box_;
        doc_->defaultCharFormat[model::CharSlot::Size] = 24;
        while (doc_->StoryCount(model::Story::Main) < static_cast<int>(outline.size()))
            doc_->AppendParagraph(model::Story::Main);
        for (std::size_t i = 0; i < outline.size(); ++i) {
            model::TPar& par = *doc_->Paragraph(static_cast<int>(i));
            model_test::Load(par, model_test::Stream().Text("aa").End());
            SetParFormatAttr(par.format, ParAttr::OutlineLevel, outline[i].level);
            SetParFormatAttr(par.format, ParAttr::Collapsed, outline[i].collapsed ? 1 : 0);
            SetParFormatAttr(par.format, ParAttr::InTable, outline[i].table ? 1 : 0);
        }
        model::PageSetup& setup = doc_->Section(0)->pageSetup;
        setup.pageHeight = setup.topMargin + setup.bottomMargin + 5 * lineHeight_;
        doc_->RecomputePageMetrics();
    }
    // Lists the ranges as first-last pairs, both ends included and separated by spaces; an empty
    // string means that nothing is hidden.
    std::string Ranges() {
        std::string out;
        doc_->UpdateCollapsedRanges();
        for (const auto& [first, last] : doc_->collapsedHeadings.ranges)
            out += (out.empty() ? "" : " ") + std::to_string(first) + "-" + std::to_string(last);
        return out;
    }
    // Reads the heading's own attribute and says nothing about whether the paragraph itself is
    // hidden.
    bool Collapsed(int p) { return GetParFormatAttr(doc_->Paragraph(p)->format, ParAttr::Collapsed) == 1; }
    void Collapse(int p, bool on) {
        SetParFormatAttr(doc_->Paragraph(p)->format, ParAttr::Collapsed, on ? 1 : 0);
        // The attribute was written behind the document's back, so without this the old ranges
        // would stay in use.
        doc_->MarkCollapsedRangesDirty();
    }

    std::int32_t lineHeight_ = 0;
};

TEST_F(CollapsedHeadingsTest, HiddenRangesFollowTheOutline) {
    struct Case {
        const char* name;
        std::vector<Outline> outline;
        const char* ranges;
    };
    // The range starts after the collapsed heading and ends before the next heading of the same or
    // a higher rank outside a table. In the first case paragraph 0 is collapsed and paragraph 5 is
    // the next at level 0, so 1 to 4 are hidden and the heading itself stays in view.
    const Case cases[] = {
        {"level 1 hides level 2, body and a table up to the next level 1",
         {{0, true}, {1}, {9}, {9, false, true}, {9, false, true}, {0}, {9}},
         "1-4"},
        {"a table's own levels do not end the range", {{1, true}, {9}, {0, false, true}, {9}, {1}}, "1-3"},
        {"nothing deeper hides nothing", {{0, true}, {0}, {9}}, ""},
        {"collapsed body text has no effect", {{9, true}, {9}, {9}}, ""},
        {"a collapsed paragraph in a table has no effect", {{0, true, true}, {9, false, true}, {9}}, ""},
        {"a nested collapsed heading lies inside the outer range", {{0, true}, {1, true}, {9}, {0}, {9}}, "1-2"},
        {"an expanded outer heading leaves the inner range", {{0}, {1, true}, {9}, {2}, {1}, {9}}, "2-3"},
        {"the range runs to the end of the main text", {{0}, {2, true}, {9}, {9}}, "2-3"},
        {"two ranges", {{0, true}, {9}, {0, true}, {9}}, "1-1 3-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.outline);
        EXPECT_EQ(Ranges(), c.ranges);
    }
}

TEST_F(CollapsedHeadingsTest, QueriesOfHiddenParagraphs) {
    Build({{0}, {1, true}, {9}, {9}, {1}, {9}});
    int first = 0, last = 0;
    // Paragraph 3 is inside the range 2-3, and both ends come back through the reference
    // parameters. Paragraph 4 is shown, which is reported as -1.
    doc_->FindCollapsedRange(3, first, last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
    doc_->FindCollapsedRange(4, first, last);
    EXPECT_EQ(first, -1);
    EXPECT_TRUE(doc_->IsHiddenParagraph(2));
    EXPECT_FALSE(doc_->IsHiddenParagraph(1));
    EXPECT_TRUE(model::IsParagraphHidden(*doc_, 3));  // the model's lookup sees the same ranges
    // A hidden paragraph leads back to the heading that hides it, while a shown one is returned
    // unchanged.
    EXPECT_EQ(doc_->GetVisibleParagraphBefore(3), 1);
    EXPECT_EQ(doc_->GetVisibleParagraphBefore(5), 5);

    model::DocPosition position{3, 1, 0, 0};
    doc_->GetVisiblePositionBefore(position);
    EXPECT_EQ(position.paragraph, 1);
    // The position moves to the end of the heading's text, the nearest shown place before the
    // hidden paragraph.
    EXPECT_EQ(position.offset, doc_->ParLength(1));

    // A paragraph added under the heading joins the range without an explicit rebuild request.
    doc_->InsertParagraph(4, model::Story::Main, new model::TPar(doc_.get()));
    // As body text the new paragraph no longer ends the range. The level 1 heading has moved from
    // 4 to 5, so the range now reaches 4.
    SetParFormatAttr(doc_->Paragraph(4)->format, ParAttr::OutlineLevel, 9);
    EXPECT_EQ(Ranges(), "2-4");
}

TEST_F(CollapsedHeadingsTest, CanCollapseHeading) {
    Build({{0}, {1}, {1}, {9, false, true}, {9}, {9}, {2}});
    // A heading can collapse only if something deeper follows. Paragraph 1 is followed by its
    // equal and paragraph 6 by nothing, paragraph 3 stands in a table, and 4 and 5 are body text.
    const bool expected[] = {true, false, true, false, false, false, false};
    for (int p = 0; p < 7; ++p)
        EXPECT_EQ(doc_->CanCollapseHeading(p), expected[p]) << p;
}

TEST_F(CollapsedHeadingsTest, ExpandingOpensNestedHeadings) {
    Build({{0, true}, {1, true}, {9}, {0}, {0, true}, {9}});
    // A fragment is acquired and given back through a pair of functions, so the smart pointer
    // needs the release function as its deleter.
    auto fragment = std::unique_ptr<model::TCompoundFragment, void (*)(model::TCompoundFragment*)>(
        model::AcquireFragment(), model::ReleaseFragment);
    fragment->SetSingleRange(2, 0, 2, 1);
    // Paragraph 2 is hidden by both heading 0 and heading 1, so opening only the inner one would
    // leave it out of sight.
    EXPECT_TRUE(doc_->ExpandCollapsedInRanges(*fragment));
    EXPECT_FALSE(Collapsed(0));
    EXPECT_FALSE(Collapsed(1));
    EXPECT_TRUE(Collapsed(4));  // outside the fragment
    EXPECT_EQ(Ranges(), "5-5");
    // Nothing is collapsed over the fragment any more, so the second call reports that it changed
    // nothing.
    EXPECT_FALSE(doc_->ExpandCollapsedInRanges(*fragment));
}

TEST_F(CollapsedHeadingsTest, LayingOutAHiddenPositionExpandsItsHeadings) {
    std::vector<Outline> outline(30, Outline{9});
    outline[6] = {0, true};
    outline[7] = {1, true};
    outline[20] = {0};
    Build(outline);
    // Pages are laid out while 7 to 19 are hidden, so the expansion below has to replace an
    // existing layout.
    doc_->CompletePagination();
    ASSERT_EQ(Ranges(), "7-19");
    model::DocPosition position{12, 1, 0, 0};
    ASSERT_TRUE(doc_->EnsurePositionLaidOut(position, false));
    EXPECT_FALSE(Collapsed(6));
    EXPECT_FALSE(Collapsed(7));
    EXPECT_EQ(Ranges(), "");
    // With the text open again paragraph 12 takes its usual place, the third line of page 2.
    EXPECT_EQ(position.page, 12 / 5);
    EXPECT_TRUE(doc_->caret.repaintPending);  // the heading was on a page
}

// A cursor movement into hidden text steps over it to the next shown paragraph and leaves the
// heading collapsed; a position set directly opens it.
TEST_F(CollapsedHeadingsTest, MovingTheCursorStepsOverHiddenText) {
    std::vector<Outline> outline(12, Outline{9});
    outline[2] = {0, true};
    outline[6] = {0};
    Build(outline);
    doc_->CompletePagination();
    ASSERT_EQ(Ranges(), "3-5");
    for (int selectionMode : {1, 0}) {
        SCOPED_TRACE(selectionMode);
        // Puts the cursor back above the heading, so both selection modes start from the same
        // place.
        doc_->SetCursor(1, 0, 0, 0);
        doc_->MoveCursorTo(model::DocPosition{4, 1, 0, 0}, selectionMode, 40);
        EXPECT_EQ(doc_->cursor.paragraph, 6);
        EXPECT_EQ(doc_->cursor.offset, 0);
        EXPECT_TRUE(Collapsed(2));
    }
    // Done last because it leaves the heading open, and the loop above needs it collapsed.
    doc_->SetCursor(4, 1, 0, 0);
    EXPECT_FALSE(Collapsed(2));
}

// The page count and the commands change with the hidden text: the main window refreshes.
struct CountingRefreshes : ViewServices {
    void RefreshUserInterface() override { ++refreshes; }
    int refreshes = 0;
};

TEST_F(CollapsedHeadingsTest, TogglingAHeadingFlipsItAndPutsTheCursorThere) {
    CountingRefreshes services;
    SetViewServices(&services);
    Build({{9}, {0}, {9}, {9}, {0}});
    // A selection reaching across the heading is set up first, so the toggle has one to remove.
    doc_->SetSelection(2, 0, 0, 1, 3);
    doc_->ToggleCollapsedHeading(model::DocPosition{1, 1, 0, 0}, 0);
    EXPECT_EQ(Ranges(), "2-3");
    EXPECT_FALSE(doc_->HasSelection());
    EXPECT_EQ(doc_->cursor.paragraph, 1);
    EXPECT_EQ(doc_->cursor.offset, 1);
    // At least one refresh is required; the exact number is left open. The counter is then reset
    // so that the second toggle is judged by itself.
    EXPECT_GE(services.refreshes, 1);
    services.refreshes = 0;
    doc_->ToggleCollapsedHeading(model::DocPosition{1, 0, 0, 0}, 0);
    EXPECT_EQ(Ranges(), "");
    EXPECT_GE(services.refreshes, 1);
    // The fixture's destructor resets only the document services, so this pointer to a local must
    // be cleared here.
    SetViewServices(nullptr);
}

// Main paragraph 2, under a collapsed heading, holds the reference mark of a footnote; the
// heading after it holds that of a second one.
TEST_F(CollapsedHeadingsTest, AFootnoteWhoseReferenceIsHiddenIsHidden) {
    Build({{0, true}, {9}, {9}, {0}});
    model::TField body, mark, otherBody, otherMark;
    // The first note's mark sits in paragraph 2, hidden by heading 0; the second's sits in
    // paragraph 3, a heading in view. The notes differ only in that.
    const int notePar = layout_test::AddFootnote(*doc_, body, mark, "nn", 2, 1);
    const int otherNote = layout_test::AddFootnote(*doc_, otherBody, otherMark, "visible", 3, 1);
    EXPECT_FALSE(doc_->IsHiddenParagraph(otherNote));  // its reference is in view

    EXPECT_TRUE(doc_->IsNoteReferenceHidden(notePar));
    EXPECT_TRUE(doc_->IsHiddenParagraph(notePar));
    EXPECT_TRUE(model::IsParagraphHidden(*doc_, notePar));
    EXPECT_EQ(doc_->GetVisibleParagraphBefore(notePar), 3);  // the last main paragraph

    // Expanding for the note opens the heading that hides its reference.
    int page = 0;
    // page starts at 0, so the -1 checked next has to come from the call.
    EXPECT_TRUE(ExpandHeadingsHiding(*doc_, notePar, page));
    EXPECT_EQ(page, -1);  // nothing laid out
    EXPECT_FALSE(Collapsed(0));
    EXPECT_FALSE(doc_->IsHiddenParagraph(notePar));
}

// Plays the find panel: the highlights switch is what the document asks for, and the counter
// records that it was told of changed ranges.
class FindPanelServices : public model::DocumentServices {
public:
    bool FindPanelHighlights(const model::TDoc&) override { return highlights; }
    void CollapsedRangesChanged(model::TDoc&) override { ++changes; }
    bool highlights = true;
    int changes = 0;
};

TEST_F(CollapsedHeadingsTest, FindResultsHighlightAndItsReset) {
    Build({{0}, {9}, {9}});
    FindPanelServices services;
    model::SetDocumentServices(&services);
    EXPECT_FALSE(doc_->AreFindResultsHighlighted());  // no results yet
    // The highlight needs three things at once: a range in the results, the current flag, and a
    // panel that wants it shown.
    doc_->findResults.fragment.SetSingleRange(1, 0, 1, 2);
    doc_->findResults.current = true;
    EXPECT_TRUE(doc_->AreFindResultsHighlighted());
    services.highlights = false;
    EXPECT_FALSE(doc_->AreFindResultsHighlighted());
    services.highlights = true;

    // Painting swaps the results in for the selection and back.
    doc_->SwapFindResultsForPainting();
    EXPECT_EQ(doc_->selection->GetRange(0).end.offset, 2);
    doc_->SwapFindResultsForPainting();
    EXPECT_EQ(doc_->findResults.fragment.GetRange(0).end.offset, 2);

    // Collapsing a heading changes what is found: the highlight goes, a repaint follows.
    doc_->caret.repaintPending = false;
    Collapse(0, true);
    // Reading the ranges also brings them up to date, so the checks on its side effects have to
    // follow this line.
    EXPECT_EQ(Ranges(), "1-2");
    EXPECT_GE(services.changes, 1);
    EXPECT_FALSE(doc_->findResults.current);
    EXPECT_TRUE(doc_->caret.repaintPending);
}

}  // namespace
