/*
 * Exercises the life of layout boxes, from being taken out of a pool and filled with paragraph
 * lines to being released, reused or rolled back to a checkpoint. The fixture supplies a page with
 * one column, and the tests hang areas, blocks and tables below it. Lines and boxes point at one
 * another, so the checks look at both ends after a release. Box counts are mostly compared with a
 * count taken just before the step under test, because the pools are shared by kind and not owned
 * by a document.
 */
#include "layout/Boxes.h"

#include "LayoutFixture.h"

namespace {

using namespace layout;

class BoxesTest : public layout_test::LayoutTest {
protected:
    // Builds page and column by hand, without pagination. The Column flag is what lets GetPageArea
    // find column_, and the bounds give it a width of 5000 - 1000 = 4000 twips.
    BoxesTest() {
        InstallBoxHooks();
        page_ = NewLayoutPage(*doc_);
        column_ = AddLayoutBox(*page_, BoxKind::Box);
        column_->BoxFlags = BoxFlag::Column;
        column_->Bounds = RECT{1000, 1000, 5000, 9000};
        column_->Insets = RECT{100, 0, 200, 0};
    }
    // Releasing page_ takes the whole tree with it, so column_ gets no release of its own. A test
    // that releases the page itself has to leave a new one in page_.
    ~BoxesTest() override {
        ReleaseLayoutBox(page_);
        // Pooled boxes would outlive the fixture's document otherwise.
        TrimBoxPools();
    }

    // A text block in the main area holding every line of a paragraph wrapped at 1200 twips.
    TBox* BlockWithLines(model::TPar*& par) {
        // The paragraph comes back through the reference parameter because tests need it to look
        // at its lines after the block is gone.
        par = &Lay("one two three four five", 1200);
        TBox* block = AddLayoutBox(*GetPageArea(column_, AreaKind::Main), BoxKind::Box);
        block->BoxFlags = BoxFlag::TextBlock;
        for (int i = 0; i < par->LineCount(); ++i)
            block->PlaceLine(Line(*par, i));
        return block;
    }

    TPage* page_;
    TBox* column_;
};

TEST_F(BoxesTest, ReleasingAPageDetachesEveryLineAndPoolsTheTree) {
    model::TPar* par;
    TBox* block = BlockWithLines(par);
    ASSERT_GE(par->LineCount(), 2);
    EXPECT_EQ(block->Root, page_);
    EXPECT_EQ(Line(*par, 1).Box, block);
    EXPECT_EQ(Line(*par, 1).BoxIndex, 1);

    const int pooled = PooledBoxCount(BoxKind::Box);
    ReleaseLayoutBox(page_);
    for (int i = 0; i < par->LineCount(); ++i)
        EXPECT_EQ(Line(*par, i).Box, nullptr) << i;
    EXPECT_EQ(PooledBoxCount(BoxKind::Box), pooled + 3);  // column, area, block
    // An absolute count works here since the fixture trims the pools after a test and this one has
    // released a single page.
    EXPECT_EQ(PooledBoxCount(BoxKind::Page), 1);

    // Takes the pooled page out again, which brings the count back to 0 and gives the destructor a
    // page to release.
    page_ = NewLayoutPage(*doc_);
    EXPECT_EQ(PooledBoxCount(BoxKind::Page), 0);
    EXPECT_EQ(page_->Count(), 0);
    ASSERT_NE(page_->Shapes, nullptr);
    EXPECT_EQ(page_->Shapes->Count(), 0);
    // The box comes from the pool and may have been the column, the area or the block. The old
    // column had a right edge of 5000 and a flag set, so the zeros below show that reuse resets
    // the fields.
    TBox* reused = AddLayoutBox(*page_, BoxKind::Box);
    EXPECT_EQ(reused->LineCount(), 0);
    EXPECT_EQ(reused->BoxFlags, 0u);
    EXPECT_EQ(reused->AreaKind, AreaKind::None);
    EXPECT_EQ(reused->Limit, kUnlimitedBottom);
    EXPECT_EQ(reused->Bounds.right, 0);
}

TEST_F(BoxesTest, LineReleasedByItsParagraphLeavesAnEmptySlot) {
    model::TPar* par;
    TBox* block = BlockWithLines(par);
    const int placed = block->LineCount();
    Lay("one", 1200);  // the paragraph keeps one line and releases the others
    ASSERT_EQ(par->LineCount(), 1);
    // The block keeps its number of slots, so the indexes of the other lines do not shift; only
    // the pointers in the slots are cleared.
    ASSERT_EQ(block->LineCount(), placed);
    for (int i = 1; i < placed; ++i)
        EXPECT_EQ(block->LineAt(i), nullptr) << i;
    // Releasing the box afterwards touches no released line.
    ReleaseSubBoxes(*page_);
    // The column went with the page's sub-boxes, so the pointer would dangle. page_ itself is
    // still alive for the destructor.
    column_ = nullptr;
}

TEST_F(BoxesTest, ReusedTableBoxStartsWithoutHeaderRows) {
    auto* table = static_cast<TTableBox*>(AddLayoutBox(*page_, BoxKind::Table));
    table->HeaderRows = 2;
    table->HeaderHeight = 600;
    table->LastHeaderPar = 7;
    // Takes the table, the child added last, out of the page before it is released; otherwise the
    // page would still list a box that is already in the pool.
    page_->Delete(page_->Count() - 1);
    ReleaseLayoutBox(table);
    auto* again = static_cast<TTableBox*>(AddLayoutBox(*page_, BoxKind::Table));
    // Getting the same address back proves that the box was reused, so the checks below test the
    // reset and not a newly built box.
    EXPECT_EQ(again, table);
    EXPECT_EQ(again->HeaderRows, 0);
    EXPECT_EQ(again->HeaderHeight, 0);
    EXPECT_EQ(again->LastHeaderPar, -1);
    EXPECT_EQ(again->Kind, BoxKind::Table);
}

TEST_F(BoxesTest, PageAreaIsMadeOnceWithTheColumnsWidthAndInsets) {
    TBox* inner = AddLayoutBox(*column_, BoxKind::Box);
    inner->AreaKind = AreaKind::Main;
    // The search starts at a box inside the column and climbs to it, so the new area becomes a
    // child of column_, not of inner.
    TBox* notes = GetPageArea(inner, AreaKind::Footnotes);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->Parent, column_);
    EXPECT_EQ(notes->BoxFlags, BoxFlag::PageArea);
    EXPECT_EQ(notes->Width(), 4000);
    EXPECT_EQ(notes->Insets.left, 100);
    EXPECT_EQ(notes->Insets.right, 200);
    EXPECT_EQ(GetPageArea(column_, AreaKind::Footnotes), notes);
    // The box marked as Main by hand counts as the column's main area, so no second one is made.
    EXPECT_EQ(GetPageArea(column_, AreaKind::Main), inner);
    EXPECT_EQ(GetPageArea(page_, AreaKind::Main), nullptr);  // no column above a page
}

TEST_F(BoxesTest, PageMarginsGiveWayToHeaderAndFooterBoxes) {
    model::TSection section(doc_.get());
    section.pageSetup.topMargin = 1440;
    section.pageSetup.bottomMargin = 1000;
    page_->Section = &section;
    // Limit acts as the page's lower edge, from which the bottom margin is measured when a footer
    // box exists.
    page_->Limit = 15840;
    EXPECT_EQ(PageTopMargin(*page_), 1440);
    EXPECT_EQ(PageBottomMargin(*page_), 1000);

    page_->HeaderBox = AddLayoutBox(*page_, BoxKind::Box);
    page_->FooterBox = AddLayoutBox(*page_, BoxKind::Box);
    struct Case {
        std::int32_t headerBottom, footerTop, top, bottom;
    } cases[] = {{1200, 15000, 1440, 1000}, {1800, 14000, 1800, 1840}};
    // The larger of the set margin and the space taken by the box wins. A footer top of 15000
    // needs 15840 - 15000 = 840, so the margin of 1000 stays; a top of 14000 needs 1840 and
    // replaces it.
    for (const Case& c : cases) {
        page_->HeaderBox->Bounds.bottom = c.headerBottom;
        page_->FooterBox->Bounds.top = c.footerTop;
        EXPECT_EQ(PageTopMargin(*page_), c.top) << c.headerBottom;
        EXPECT_EQ(PageBottomMargin(*page_), c.bottom) << c.footerTop;
    }
    // The section is a local that dies before the destructor releases page_, so the page must let
    // go of it here.
    page_->Section = nullptr;
}

TEST_F(BoxesTest, RestoringACheckpointUndoesPlacementAndReleasesLaterBoxes) {
    model::TPar* par = &Lay("one two three four five", 1200);
    ASSERT_GE(par->LineCount(), 3);
    TBox* area = GetPageArea(column_, AreaKind::Main);
    TBox* block = AddLayoutBox(*area, BoxKind::Box);
    block->PlaceLine(Line(*par, 0));
    block->Bounds.bottom = 300;
    block->CurY = 280;
    page_->NextFootnote = 3;
    page_->Footnotes = model::AcquireFragment();
    page_->Footnotes->SetSingleRange(4, 0, 4, 1);
    SaveCheckpoint(*page_);

    block->PlaceLine(Line(*par, 1));
    block->Bounds.bottom = 900;
    block->CurY = 560;
    TBox* later = AddLayoutBox(*area, BoxKind::Box);
    later->PlaceLine(Line(*par, 2));
    page_->NextFootnote = 5;
    page_->Footnotes->SetSingleRange(4, 0, 6, 1);
    page_->Shapes->AddInt(42);
    // Counted after the later box was taken, so its return to the pool shows up as exactly one
    // more.
    const int pooled = PooledBoxCount(BoxKind::Box);

    for (int round = 0; round < 2; ++round) {  // the checkpoint stays for another try
        ASSERT_TRUE(RestoreCheckpoint(*page_));
        EXPECT_EQ(area->Count(), 1);
        EXPECT_EQ(PooledBoxCount(BoxKind::Box), pooled + 1);
        EXPECT_EQ(block->LineCount(), 1);
        EXPECT_EQ(Line(*par, 0).Box, block);
        EXPECT_EQ(Line(*par, 1).Box, nullptr);
        EXPECT_EQ(Line(*par, 2).Box, nullptr);
        EXPECT_EQ(block->Bounds.bottom, 300);
        EXPECT_EQ(block->CurY, 280);
        EXPECT_EQ(page_->NextFootnote, 3);
        EXPECT_EQ(page_->Footnotes->GetRange(0).end.paragraph, 4);
        EXPECT_EQ(page_->Shapes->Count(), 0);
        // Dirties the state again, so the second round has something to undo. No box is added,
        // which is why the expected pool count is the same in both rounds.
        block->PlaceLine(Line(*par, 1));
        page_->Shapes->AddInt(42);
    }
    // The last round left one shape in the list; with this flag the restore keeps it while the
    // rest is rolled back.
    page_->BoxFlags |= BoxFlag::KeepShapesOnRestore;
    RestoreCheckpoint(*page_);
    EXPECT_EQ(page_->Shapes->Count(), 1);

    // Only one checkpoint was saved, so dropping it empties the list and a further restore reports
    // false.
    DropCheckpoint(*page_);
    EXPECT_TRUE(page_->Checkpoints.empty());
    EXPECT_FALSE(RestoreCheckpoint(*page_));
}

TEST_F(BoxesTest, BoxReleasedAndHandedOutAgainIsNotTakenForTheRecordedOne) {
    TBox* area = GetPageArea(column_, AreaKind::Main);
    TBox* block = AddLayoutBox(*area, BoxKind::Box);
    SaveCheckpoint(*page_);
    area->Delete(0);
    ReleaseLayoutBox(block);
    TBox* fresh = AddLayoutBox(*area, BoxKind::Box);
    ASSERT_EQ(fresh, block);  // the same storage from the pool
    // A comparison by address alone would take this box for the recorded one and keep it. The
    // restore has to see that it was handed out anew and remove it.
    fresh->CurY = 77;
    RestoreCheckpoint(*page_);
    EXPECT_EQ(area->Count(), 0);
}

TEST_F(BoxesTest, DocumentGivesItsPagesBackThroughTheReleaser) {
    auto document = std::make_unique<model::TDoc>(true);
    TPage* page = NewLayoutPage(*document);
    AddLayoutBox(*page, BoxKind::Cell);
    document->pages.Add(page);
    EXPECT_EQ(model::GetDocumentServices().ApplicationTerminating(), false);
    // Both counts are taken while the page and its cell are in use, so destroying the document
    // must raise each by one without a release call in the test.
    const int cells = PooledBoxCount(BoxKind::Cell);
    const int pages = PooledBoxCount(BoxKind::Page);
    document.reset();
    EXPECT_EQ(PooledBoxCount(BoxKind::Cell), cells + 1);
    EXPECT_EQ(PooledBoxCount(BoxKind::Page), pages + 1);
}

}  // namespace
