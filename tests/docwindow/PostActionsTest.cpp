// The post-actions of an edit in a windowed document: the caret back on screen with one repaint,
// and undo giving back the caret and the selection.
#include <gtest/gtest.h>

#include "DocWindowFixture.h"
#include "editing/EditingEntry.h"
#include "editing/TextInsertion.h"
#include "framework/controls/ScrollBarEx.h"
#include "model/CompoundFragment.h"
#include "model/Shapes.h"
#include "docwindow/DocHitTest.h"
#include "layout/Boxes.h"

namespace docwindow_test {
namespace {

// Every repaint of the whole view refreshes the rulers once.
class CountingServices : public docwindow::WindowDocumentServices {
public:
    void UpdateRulers(model::TDoc& document, bool horizontalOnly) override {
        ++rulerRefreshes;
        WindowDocumentServices::UpdateRulers(document, horizontalOnly);
    }
    int rulerRefreshes = 0;
};

TEST_F(DocWindowTest, TypingAtAScrolledAwayPositionShowsTheCaretWithOneRepaintAndUndoRestoresIt) {
    CountingServices counting;
    model::SetDocumentServices(&counting);
    auto previous = editing::SetActionRoutine(editing::EditAction::TypeText, editing::TypePlainText);
    model::TDoc& doc = Open("rtf/pandoc/table_error_codes.rtf");
    Form(doc)->SetBounds(0, 0, 700, 400);
    gui.RunUntilIdle();
    ASSERT_GE(doc.ParLength(0), 4);
    doc.SetSelection(0, 0, 0, 3, 0);
    doc.cursor = model::DocPosition{0, 3, 0, 0};
    doc.ScrollTo(0, 100000);
    ASSERT_GT(doc.scroll.y, 0);
    ASSERT_FALSE(doc.IsCaretVisible());

    counting.rulerRefreshes = 0;
    editing::TypeTextArguments args;
    args.text = "x";
    doc.PerformOperation(editing::EditAction::TypeText, &args);
    EXPECT_EQ(doc.cursor.paragraph, 0);
    EXPECT_EQ(doc.cursor.offset, 1);
    EXPECT_TRUE(doc.IsCaretVisible());
    EXPECT_EQ(counting.rulerRefreshes, 1);

    doc.ScrollTo(0, 100000);
    doc.Undo(true);
    ASSERT_TRUE(doc.HasSelection());
    const model::DocRange range = doc.selection->GetRange(0);
    EXPECT_EQ(range.start.offset, 0);
    EXPECT_EQ(range.end.offset, 3);
    // The selection was off screen: the cursor goes to its start, and the view follows.
    EXPECT_EQ(doc.cursor.paragraph, 0);
    EXPECT_EQ(doc.cursor.offset, 0);
    EXPECT_TRUE(doc.IsRangeVisible(range));
    EXPECT_EQ(Form(doc)->VertScrollBar->Position(), doc.scroll.y);

    editing::SetActionRoutine(editing::EditAction::TypeText, previous);
    docwindow::InstallDocumentWindowProviders();
}

TEST_F(DocWindowTest, AScrollPointOfThePostActionsIsShownWithItsMargin) {
    model::TDoc& doc = Open("rtf/pandoc/table_error_codes.rtf");
    Form(doc)->SetBounds(0, 0, 700, 300);
    gui.RunUntilIdle();
    doc.ScrollTo(0, 0);
    const int last = doc.ParagraphCount() - 1;
    model::TPostActions& record = doc.GetPostActions();
    record.cursor = doc.cursor;
    record.scrollParagraph = last;
    record.scrollOffset = 0;
    record.scrollX = 0;
    record.scrollY = 0;
    doc.ApplyPostActions();
    model::DocPosition at{last, 0, 0, 0};
    ASSERT_TRUE(doc.EnsurePositionLaidOut(at, false));
    ASSERT_GT(at.page, 0);
    EXPECT_GT(doc.scroll.y, 0);  // scrolled down to the last paragraph's line, not to the caret
    EXPECT_EQ(record.scrollX, model::kNoPage);
}

// A selected floating shape without a text selection: the view goes to the shape, not to the
// caret, and stays where it is while the shape shows.
TEST_F(DocWindowTest, ASelectedShapeIsScrolledIntoViewInsteadOfTheCaret) {
    model::TDoc& doc = Open("rtf/pandoc/table_error_codes.rtf");
    Form(doc)->SetBounds(0, 0, 700, 300);
    gui.RunUntilIdle();
    doc.CompletePagination();
    ASSERT_GT(doc.pages.Count(), 1);
    auto owned = std::make_unique<model::TShape>(&doc);
    owned->Props().wrapMode = model::wmSquare;
    owned->rect = owned->Props().rect = RECT{4000, 5000, 5440, 6440};
    owned->anchorParagraph = doc.Paragraph(doc.ParagraphCount() - 1);
    model::TShape* shape = doc.AddShape(std::move(owned));
    auto* page = doc.pages.GetAs<layout::TPage>(doc.pages.Count() - 1);
    if (!page->Shapes)
        page->Shapes = new TList;
    page->Shapes->Add(shape);
    doc.selectedShapes.assign(1, shape->Handle());
    doc.ScrollTo(0, 0);
    // As a shape operation asks: the shapes stay selected through the post-actions.
    doc.SetSwitch(model::DocSwitch::KeepSelectedShapes, true);
    doc.GetPostActions().cursor = model::DocPosition{0, 0, 0, 0};
    doc.ApplyPostActions();
    ASSERT_EQ(doc.selectedShapes.size(), 1u);
    const RECT onCanvas = docwindow::ShapeCanvasRect(doc, *page, *shape);
    EXPECT_GT(doc.scroll.y, 0);
    EXPECT_LT(doc.scroll.y, onCanvas.bottom);
    EXPECT_GT(doc.scroll.y + 300, onCanvas.top);

    // Shown in part: the view stays.
    doc.ScrollTo(0, onCanvas.top - 100);
    const int kept = doc.scroll.y;
    doc.SetSwitch(model::DocSwitch::KeepSelectedShapes, true);
    doc.GetPostActions().cursor = model::DocPosition{0, 0, 0, 0};
    doc.ApplyPostActions();
    EXPECT_EQ(doc.scroll.y, kept);
    page->Shapes->Remove(shape);
    doc.selectedShapes.clear();
}

TEST_F(DocWindowTest, ACursorHiddenUnderACollapsedHeadingGoesToTheFirstShownSelectionEnd) {
    model::TDoc& doc = Open("rtf/pandoc/heading.rtf");
    ASSERT_TRUE(doc.CanCollapseHeading(0));
    doc.ToggleCollapsedHeading(model::DocPosition{0, 0, 0, 0}, 0);
    ASSERT_TRUE(doc.IsHiddenParagraph(2));
    ASSERT_FALSE(doc.IsHiddenParagraph(0));
    model::TPostActions& record = doc.GetPostActions();
    record.selection->SetSingleRange(0, 1, 2, 1);
    record.cursor = model::DocPosition{2, 1, 0, 0};
    doc.ApplyPostActions();
    EXPECT_EQ(doc.cursor.paragraph, 0);
    EXPECT_EQ(doc.cursor.offset, 1);
}

// A covered cell of a vertical merge shows nothing: the cursor goes to the cell above that
// owns the merge, not on to the next cell of the row.
TEST_F(DocWindowTest, ACursorInACoveredMergedCellGoesToTheCellThatOwnsTheMerge) {
    model::TDoc& doc = OpenBytes(
        "{\\rtf1 \\trowd\\clvmgf\\cellx2000\\cellx4000\\pard\\intbl merged\\cell b\\cell\\row"
        "\\trowd\\clvmrg\\cellx2000\\cellx4000\\pard\\intbl \\cell c\\cell\\row\\pard e\\par}",
        "merged.rtf");
    ASSERT_TRUE(doc.IsInCoveredMergedCell(3));
    model::TPostActions& record = doc.GetPostActions();
    record.cursor = model::DocPosition{3, 0, 0, 0};
    doc.ApplyPostActions();
    EXPECT_EQ(doc.cursor.paragraph, 0);
    EXPECT_EQ(doc.cursor.offset, 0);
}

}  // namespace
}  // namespace docwindow_test
