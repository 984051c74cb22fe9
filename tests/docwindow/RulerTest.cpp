// The rulers: scale steps of the units, the layout of a fixture paragraph at two zooms, the
// refresh that repaints only what changed, and the painted face checked in pixels.
#include <gtest/gtest.h>

#include "DocWindowFixture.h"
#include "framework/forms/AttentionFrame.h"
#include "docwindow/Ruler.h"
#include "docwindow/RulerModel.h"
#include "editing/EditingEntry.h"
#include "editing/Formatting.h"
#include "editing/sections/PageSettings.h"
#include "editing/sections/SectionNoteEditing.h"
#include "editing/UndoHistory.h"
#include "model/Colors.h"
#include "model/FormatRecords.h"
#include "model/NumberStyles.h"
#include "model/TabStops.h"
#include "model/Tables.h"
#include "framework/base/Units.h"

namespace {

using docwindow::ComputeRulerLayout;
using docwindow::ComputeRulerScale;
using docwindow::RulerSnapshot;

// Checks two results together: majorStep, the distance between labels in hundredths of the unit
// (200 is two inches, 3600 is 36 points), and subdivisions, the parts the ticks cut that distance
// into. A part must stay wide enough to read. For points at 96 ppi, 36 pt are 48 px and six parts
// give 8 px each; at 20 ppi the labels move out to 72 pt, which is 20 px, and no tick is left
// between them.
TEST(RulerScale, LabelsAndTicksThinOutAsThePixelsShrink) {
    struct Case {
        int unit, ppi, major, parts;
    };
    // The finest parts accepted here are about 7.6 px wide (20 mm at 96 ppi are 75.6 px in ten
    // parts, and at 48 ppi 37.8 px in five), while parts of 5 px are refused. A change to the tick
    // threshold between those two sizes passes this table unnoticed.
    const Case cases[] = {
        {UNIT_INCH, 10, 200, 1},   // 1 inch = 10 px: labels every 2 inches, no ticks
        {UNIT_INCH, 40, 100, 4},   // eighths would be 5 px: quarters
        {UNIT_INCH, 96, 100, 8},
        {UNIT_INCH, 20, 100, 2},   // 20 px: quarters 5 px, halves 10 px
        {UNIT_CM, 96, 100, 4},
        {UNIT_POINT, 96, 3600, 6},
        {UNIT_POINT, 20, 7200, 1},
        {UNIT_MM, 96, 2000, 10},
        {UNIT_MM, 48, 2000, 5},
    };
    for (const Case& c : cases) {
        const docwindow::RulerScale scale = ComputeRulerScale(c.unit, c.ppi);
        EXPECT_EQ(scale.majorStep, c.major) << c.unit << " at " << c.ppi;
        EXPECT_EQ(scale.subdivisions, c.parts) << c.unit << " at " << c.ppi;
    }
}

// Letter paper with margins of 1 and 1.25 inches; a paragraph indented 0.5 inch on the left,
// its first line 0.25 inch further, 0.25 inch on the right.
RulerSnapshot FixtureSnapshot(int ppi) {
    // Lengths in the setup and the formats are twips, 1440 to the inch; origin and pageRect are
    // pixels. At 96 ppi a pixel is 15 twips, so the page is 816 by 1056 px; at 192 ppi it is 7.5
    // twips and the zoom comes out as 200. The tests below alter single members of this snapshot
    // and need no document or window to compute a layout.
    RulerSnapshot s;
    s.setup.pageWidth = 12240;
    s.setup.pageHeight = 15840;
    s.setup.leftMargin = 1440;
    s.setup.rightMargin = 1800;
    s.setup.topMargin = 1440;
    s.setup.bottomMargin = 720;
    s.textWidth = 12240 - 1440 - 1800;
    s.ppiX = s.ppiY = ppi;
    s.zoom = ppi * 100 / 96;
    // The page edge on the ruler is origin plus pageRect: 30 + 10 = 40 across and -24 + 20 = -4
    // down. Both parts are pixels that do not grow with ppi, which is why the left page edge is 40
    // at either zoom.
    s.origin = POINT{30, -24};
    s.pageRect = RECT{10, 20, 10 + 12240 * ppi / 1440, 20 + 15840 * ppi / 1440};
    s.scroll = POINT{0, 0};
    s.common = model::DefaultParFormat();
    model::SetParFormatAttr(s.common, model::ParAttr::LeftIndent, 720);
    model::SetParFormatAttr(s.common, model::ParAttr::FirstIndent, 360);
    model::SetParFormatAttr(s.common, model::ParAttr::RightIndent, 360);
    // The first paragraph starts out equal to the common format, so nothing is mixed. A test that
    // wants mixed values sets kMixed in common and the real value in first; setting just one of
    // them leaves the layout with a different case from the one meant.
    s.first = s.common;
    return s;
}

TEST(RulerLayout, MarginsAndIndentsLandOnTheirPixelsAtTwoZooms) {
    struct Case {
        int ppi, pageLeft, bandLeft, bandRight, pageRight, left, first, right;
    };
    const Case cases[] = {
        {96, 40, 136, 736, 856, 184, 208, 712},
        {192, 40, 232, 1432, 1672, 328, 376, 1384},
    };
    for (const Case& c : cases) {
        const docwindow::RulerLayout l = ComputeRulerLayout(FixtureSnapshot(c.ppi), false);
        EXPECT_EQ(l.page.left, c.pageLeft) << c.ppi;
        EXPECT_EQ(l.band.left, c.bandLeft) << c.ppi;
        EXPECT_EQ(l.band.right, c.bandRight) << c.ppi;
        EXPECT_EQ(l.page.right, c.pageRight) << c.ppi;
        // The margin areas end 3 px short of the band on either side. That strip belongs to the
        // grip that drags the margin, so an area reaching up to the band would compete with it in
        // hit testing.
        EXPECT_EQ(l.leftMargin.right, c.bandLeft - 3) << "the boundary grip";
        EXPECT_EQ(l.rightMargin.left, c.bandRight + 3);
        EXPECT_EQ(l.leftIndentX, c.left) << c.ppi;
        EXPECT_EQ(l.firstIndentX, c.first) << c.ppi;
        EXPECT_EQ(l.rightIndentX, c.right) << c.ppi;
        // A tab stop may be dragged past the right margin up to the page edge, but not to the left
        // of the band, so this range is wider than the band itself.
        EXPECT_EQ(l.tabDrag.left, c.bandLeft);
        EXPECT_EQ(l.tabDrag.right, c.pageRight);
    }
}

// A mixed left indent has no position of its own, so the markers take the first paragraph's 1440
// twips, 96 px from the band. The first-line marker depends on the left indent as well: its own
// 360 twips are common, yet it sits 24 px beyond the borrowed position and counts as mixed with
// it. The right indent is judged separately and stays normal.
TEST(RulerLayout, MixedIndentsComeFromTheFirstParagraphGrey) {
    RulerSnapshot s = FixtureSnapshot(96);
    model::SetParFormatAttr(s.common, model::ParAttr::LeftIndent, model::kMixed);
    model::SetParFormatAttr(s.first, model::ParAttr::LeftIndent, 1440);
    const docwindow::RulerLayout l = ComputeRulerLayout(s, false);
    EXPECT_TRUE(l.indentsMixed);
    EXPECT_FALSE(l.rightMixed);
    EXPECT_EQ(l.leftIndentX, 136 + 96);
    EXPECT_EQ(l.firstIndentX, 136 + 96 + 24);
}

TEST(RulerLayout, VerticalMarginAreasFollowTheEditedStoryAndHiddenWhiteSpace) {
    RulerSnapshot s = FixtureSnapshot(96);
    s.setup.footerDistance = 360;
    s.setup.headerDistance = 360;
    docwindow::RulerLayout l = ComputeRulerLayout(s, true);
    // The page starts at -4, above the ruler's own edge. The 1440 twips of top margin put the band
    // at 92, and the 720 of the bottom margin end it at -4 + 1056 - 48 = 1004.
    const int top = -24 + 20;
    EXPECT_EQ(l.page.top, top);
    EXPECT_EQ(l.band.top, top + 96);
    EXPECT_EQ(l.band.bottom, top + 1056 - 48);
    EXPECT_EQ(l.zero, top + 96);
    // Editing a footer: the band covers the footer, from the body's end to the footer distance.
    s.headerFooter = 1;
    // headerFooter and footerEdited are set together: the first says that a header or footer story
    // is edited, the second which of them. The footer's band begins where the body ended, at 1004,
    // and stops 360 twips, or 24 px, above the page end, at 1028.
    s.footerEdited = true;
    l = ComputeRulerLayout(s, true);
    EXPECT_EQ(l.band.top, top + 1056 - 48);
    EXPECT_EQ(l.band.bottom, top + 1056 - 24);
    // White space hidden: no margin areas.
    s = FixtureSnapshot(96);
    // The snapshot is built afresh first, so the footer state set above does not carry over into
    // this case.
    s.whiteSpaceHidden = true;
    l = ComputeRulerLayout(s, true);
    EXPECT_TRUE(IsRectEmpty(&l.topMargin));
    EXPECT_TRUE(IsRectEmpty(&l.bottomMargin));
}

// The text is 9360 twips or 624 px wide: a column of 288 px, a gap of 48 and a column of 288. The
// gap therefore runs from 288 to 336 px inside the band, and the second column starts at 336.
TEST(RulerLayout, TheScaleStartsAtTheCursorsTextColumnAndGapsLieBetweenColumns) {
    RulerSnapshot s = FixtureSnapshot(96);
    s.setup.rightMargin = 1440;
    s.textWidth = s.setup.textWidth = 12240 - 2880;  // two columns of 4320 with 720 between
    s.columnCount = 2;
    s.section.columnCount = 2;
    s.section.equalWidths = 1;
    s.section.spacing = 720;
    // Columns count from 0, so this is the second one. columnLeft and columnRight are distances
    // from the band's two edges to the column's edges, not positions on the ruler: 336 and 0 here,
    // 0 and 336 for the first column. The zero point and both indents are measured from the
    // column, so they move when the cursor changes column.
    s.column = 1;
    const docwindow::RulerLayout l = ComputeRulerLayout(s, false);
    const int bandLeft = 40 + 96;
    ASSERT_EQ(l.gapCount, 1);
    EXPECT_EQ(l.gaps[0].left, bandLeft + 288);
    EXPECT_EQ(l.gaps[0].right, bandLeft + 336);
    EXPECT_EQ(l.columnLeft, 336);
    EXPECT_EQ(l.columnRight, 0);
    EXPECT_EQ(l.zero, bandLeft + 336);
    EXPECT_EQ(l.leftIndentX, bandLeft + 336 + 48) << "indents measure from the column";
    s.column = 0;
    const docwindow::RulerLayout first = ComputeRulerLayout(s, false);
    EXPECT_EQ(first.columnRight, 336);
    EXPECT_EQ(first.rightIndentX, first.band.right - 336 - 24);
}

// Adds the page settings routines to the document window fixture. They sit in a table outside the
// fixture object, so what SetUp puts there outlives a test unless TearDown takes it out again.
class RulerWindowTest : public docwindow_test::DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        editing::InstallPageSettings();
    }
    void TearDown() override {
        // The routines are cleared before the base fixture is torn down, in the reverse order of
        // SetUp, so that none of these actions is left set for the next test.
        for (int action : {editing::EditAction::ChangePageSettings, editing::EditAction::ShrinkPageCount,
                           editing::EditAction::FormatTabs})
            editing::SetActionRoutine(action, nullptr);
        DocWindowTest::TearDown();
    }
};

// RefreshFromDocument takes a new snapshot and returns whether it differed from the one shown;
// PaintCount confirms that a repaint followed just in that case. The two calls at the start bring
// both rulers up to date, otherwise a difference left from opening the document would count as a
// change.
TEST_F(RulerWindowTest, ARefreshRepaintsOnlyTheRulerWhoseContentChanged) {
    model::TDoc& doc = Open("rtf/pandoc/heading.rtf");
    docwindow::TDocForm* form = Form(doc);
    ASSERT_TRUE(form->Ruler->Visible);
    ASSERT_TRUE(form->VerRuler->Visible);
    form->Ruler->RefreshFromDocument();
    form->VerRuler->RefreshFromDocument();
    const int h = form->Ruler->PaintCount, v = form->VerRuler->PaintCount;
    EXPECT_FALSE(form->Ruler->RefreshFromDocument()) << "nothing changed";
    doc.cursor.offset += 1;  // the caret moved within the paragraph
    EXPECT_FALSE(form->Ruler->RefreshFromDocument());
    EXPECT_FALSE(form->VerRuler->RefreshFromDocument());
    // The indent is written straight into the paragraph's format, without an edit action, so
    // nothing but the explicit refresh can notice it. An indent has no place on the vertical
    // ruler, whose snapshot stays equal and whose count must not move.
    model::SetParFormatAttr(doc.Paragraph(doc.cursor.paragraph)->format, model::ParAttr::LeftIndent, 1440);
    EXPECT_TRUE(form->Ruler->RefreshFromDocument());
    EXPECT_FALSE(form->VerRuler->RefreshFromDocument());
    EXPECT_EQ(form->Ruler->PaintCount, h + 1);
    EXPECT_EQ(form->VerRuler->PaintCount, v);
}

// While the personalisation wizard points at the rulers each paints the red frame round itself.
TEST_F(RulerWindowTest, TheAttentionFlagFramesTheRulersInRed) {
    model::TDoc& doc = Open("rtf/pandoc/heading.rtf");
    docwindow::TDocForm* form = Form(doc);
    // The flag is shared by the whole program. Running the off case last checks that the frame
    // disappears again and also leaves the flag cleared for later tests.
    for (bool on : {true, false}) {
        AttentionFlags() = on ? AttentionFlag::Rulers : 0;
        for (docwindow::TRuler* ruler : {form->Ruler, form->VerRuler}) {
            // The flag alone invalidates nothing here, so the paint is forced before the pixels
            // are read. The two opposite corners touch all four sides of the frame.
            RedrawWindow(ruler->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            gui.RunUntilIdle();
            HDC dc = GetDC(ruler->Handle());
            for (POINT p : {POINT{0, 0}, POINT{ruler->Width() - 1, ruler->Height() - 1}})
                EXPECT_EQ(GetPixel(dc, p.x, p.y) == RGB(255, 0, 0), on) << on << " " << p.x << "," << p.y;
            ReleaseDC(ruler->Handle(), dc);
        }
    }
}

// cursor.page counts from 0, so index 1 is the page numbered 2, a left-hand page, and its left
// margin is the outside one. The swap belongs to the snapshot and must not reach the document:
// page index 2 is read after the swapped page and has to show 1000 on the left again.
TEST_F(RulerWindowTest, MirrorMarginsShowTheOutsideMarginOnTheLeftOfOddPages) {
    model::TDoc& doc = Open("rtf/pandoc/heading.rtf");
    model::PageSetup& setup = doc.GetPageSetupSection(doc.cursor.paragraph)->pageSetup;
    setup.mirrorMargins = 1;
    setup.leftMargin = 1000;   // inside
    setup.rightMargin = 2000;  // outside
    for (int page : {0, 1, 2}) {
        doc.cursor.page = page;
        const RulerSnapshot s = docwindow::TakeRulerSnapshot(doc, POINT{}, SIZE{});
        EXPECT_EQ(s.setup.leftMargin, page == 1 ? 2000 : 1000) << page;
        EXPECT_EQ(s.setup.rightMargin, page == 1 ? 1000 : 2000) << page;
    }
    // Left and right pages go by the number shown: numbered from 2, the first page is a left one.
    doc.GetPageSetupSection(0)->pageNumberStart = 2;
    doc.cursor.page = 0;
    EXPECT_EQ(docwindow::TakeRulerSnapshot(doc, POINT{}, SIZE{}).setup.leftMargin, 2000);
}

// Looks for the first paragraph that lies in the second cell of a row, leaving out row-end
// paragraphs. The second cell is needed because its left edge has a neighbour, so both values of
// an edge pair can be checked.
TEST_F(RulerWindowTest, InACellIndentsMeasureFromTheCellContentAndTheRowEdgesShow) {
    model::TDoc& doc = Open("rtf/pandoc/table_simple.rtf");
    int cellPar = -1;
    for (int p = 0; p < doc.ParagraphCount() && cellPar < 0; ++p)
        if (doc.IsInTable(p) && !doc.IsRowEndParagraph(p) && doc.GetCellIndex(p) == 1)
            cellPar = p;
    ASSERT_GE(cellPar, 0);
    const model::TTableRow* row = doc.GetRowProps(cellPar);
    ASSERT_NE(row, nullptr);
    doc.cursor = model::DocPosition{cellPar, 0, 0, 0};
    RulerSnapshot s = docwindow::TakeRulerSnapshot(doc, POINT{}, SIZE{});
    const model::TableRowRecord& r = row->record;
    // A cell margin is either the cell's own or kMarginFromRow, which stands for the row's value.
    // Of the four margins, index 0 is used for the left side and index 2 for the right.
    auto padding = [](std::int32_t own, std::int32_t row) { return own != model::kMarginFromRow ? own : row; };
    EXPECT_FALSE(s.rowEnd);
    // Edge 1 lies between cells 0 and 1. Its first value is where the content of cell 0 ends, the
    // second where that of cell 1 starts, so the two differ by the padding on either side of the
    // border. Edges run from 0 to CellCount(), and pairs after that hold kNoCellEdge.
    EXPECT_EQ(s.leftReference, row->CellLeft(1) + padding(r.cells[1].margins[0], r.margins[0]));
    EXPECT_EQ(s.cells[1][1], s.leftReference) << "the second value of an edge starts the next cell's content";
    EXPECT_EQ(s.cells[1][0], row->CellLeft(1) - padding(r.cells[0].margins[2], r.margins[2]));
    EXPECT_EQ(s.cells[row->CellCount() + 1][0], docwindow::kNoCellEdge) << "pairs beyond the row";
    const docwindow::RulerLayout l = ComputeRulerLayout(s, false);
    const int left = model::GetParFormatAttr(s.common, model::ParAttr::LeftIndent);
    // Reference and indent are added as twips and converted once. Converting them separately could
    // round twice and miss the marker by a pixel.
    EXPECT_EQ(l.leftIndentX, l.zero + docwindow::RulerPixels(s, s.leftReference + left));
    // On the row end: the edges stay, no references.
    int rowEnd = cellPar;
    // The search starts inside a row, so it meets that row's end paragraph before it can leave the
    // table. Starting from a paragraph outside a table would break that condition.
    while (!doc.IsRowEndParagraph(rowEnd))
        ++rowEnd;
    doc.cursor = model::DocPosition{rowEnd, 0, 0, 0};
    s = docwindow::TakeRulerSnapshot(doc, POINT{}, SIZE{});
    EXPECT_TRUE(s.rowEnd);
    EXPECT_NE(s.cells[1][0], docwindow::kNoCellEdge);
}

// Redraw takes a snapshot made by hand, and PaintFace with a null context is used just for what it
// leaves in the service bitmap. The pixels are read there, so the result does not depend on the
// window being visible or on screen colours. Expected colours come from the active palette by
// element number, converted to the bitmap's own format.
TEST_F(RulerWindowTest, ThePaintedFaceShowsMarginsBandMarkersAndDefaultTabs) {
    model::TDoc& doc = Open("rtf/pandoc/heading.rtf");
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    RulerSnapshot s = FixtureSnapshot(96);
    s.origin = POINT{40, 0};
    s.defaultTab = 720;
    ruler->Redraw(s);
    ruler->PaintFace(nullptr);
    const docwindow::RulerLayout& l = ruler->Layout;
    model::TColorPalette& palette = model::ColorManager().ActivePalette();
    auto at = [&](int x, int y) { return ServiceBitmap->Pixel(x, y); };
    auto dib = [&](int element) { return TServiceBitmap::ToDibColor(static_cast<TColor>(palette.Color(element))); };
    const int y = l.band.top + 1;
    EXPECT_EQ(at(l.leftMargin.left + 5, y), dib(8)) << "left margin area";
    EXPECT_EQ(at(l.rightMargin.right - 2, y), dib(8)) << "right margin area";
    // The right indent marker is centred 24 px inside the band's right edge. Going in 30 px passes
    // the marker and finds plain band.
    EXPECT_EQ(at(l.band.right - 30, y), dib(9)) << "the band";
    EXPECT_EQ(at(l.page.right + 5, y), dib(7)) << "beyond the page";
    EXPECT_EQ(at(l.firstIndentX, l.band.top), dib(10)) << "first-line marker's base";
    EXPECT_EQ(at(l.firstIndentX, l.band.top + 2), dib(9)) << "first-line marker's inside";
    EXPECT_EQ(at(l.rightIndentX, l.band.bottom - 1), dib(10)) << "right marker's base";
    // Default stops after the left indent's box: every half inch, marks under the band.
    const int firstDefault = l.zero + 96;
    EXPECT_EQ(at(firstDefault, l.band.bottom + 1), dib(10));
    EXPECT_EQ(at(firstDefault + 1, l.band.bottom + 1), dib(7));
}

TEST_F(RulerWindowTest, ClickingTheTabSelectorCyclesTheKindsWithItsSound) {
    model::TDoc& doc = Open("rtf/pandoc/heading.rtf");
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    // The tab kind is shared by the rulers and not stored in a document, so the test sets its
    // starting value and puts it back to 0 at the end. From 3 the clicks give 4, then 0, then 1,
    // which covers the wrap after the last of the five kinds.
    docwindow::SetRulerTabKind(3);
    std::vector<int> kinds;
    for (int i = 0; i < 3; ++i) {
        gui.Click(ruler->Handle(), POINT{10, 10});
        kinds.push_back(docwindow::RulerTabKind());
    }
    EXPECT_EQ(kinds, (std::vector<int>{4, 0, 1})) << "bar wraps round to left";
    EXPECT_EQ(services.sounds, (std::vector<int>{11000, 11000, 11000}));
    // A click elsewhere on the ruler must leave the kind alone, since adding stops uses the kind
    // chosen last.
    gui.Click(ruler->Handle(), POINT{100, 10});
    EXPECT_EQ(docwindow::RulerTabKind(), 1) << "outside the selector";
    docwindow::SetRulerTabKind(0);
}

TEST_F(RulerWindowTest, APaintInsideAnEditLeavesTheRepaintPending) {
    model::TDoc& doc = Open("rtf/pandoc/heading.rtf");
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    // Switch 119 is where the ruler leaves word that a repaint is still due. It is cleared first
    // so that a value from opening the document cannot pass for the result, and it is read while
    // the edit is still open, before EndEdit gets the chance to act on it.
    doc.SetSwitch(119, false);
    model::TDoc::BeginEdit(&doc);
    ruler->Invalidate();
    gui.RunUntilIdle();
    const bool pending = doc.Switch(119);
    model::TDoc::EndEdit();
    EXPECT_TRUE(pending);
}

// The stops of the cursor paragraph as positions.
std::vector<int> StopsAtCursor(model::TDoc& doc) {
    // The Tabs attribute is not a list but an index into the tab manager's tables. An index
    // without a table gives an empty vector, which the tests read as no explicit stops. Alignment
    // and leader are packed into each stop too and are dropped here.
    std::vector<int> positions;
    const int index = model::GetParFormatAttr(doc.Paragraph(doc.cursor.paragraph)->format, model::ParAttr::Tabs);
    if (const model::TTabTable* table = model::TabManager().GetTabTable(index))
        for (int i = 0; i < table->Count(); ++i)
            positions.push_back(model::UnpackTabStop(table->Stop(i)).position);
    return positions;
}

// The same 80 twips are clicked at two zooms. At 15 twips to the pixel the click lands 5 px from
// zero and reads back as 75 twips; at 7.5 it lands on 10 or 11 px, 75 to 83 twips. Each of these
// snaps to 60, so pixel rounding must not show in the stored stop.
TEST_F(RulerWindowTest, AClickInTheBandAddsASnappedStopAsOneUndoStepAtAnyZoom) {
    const int savedUnit = MeasurementUnit();
    SetMeasurementUnit(UNIT_POINT);
    for (int zoom : {100, 200}) {
        model::TDoc& doc = Open("rtf/pandoc/heading.rtf");
        doc.SetZoomPercent(zoom);
        // The ruler takes its scale from the laid-out page, so the new zoom needs a layout before
        // the refresh; otherwise the click position would be computed at the old scale.
        Relayout(doc);
        docwindow::TRuler* ruler = Form(doc)->Ruler;
        ruler->RefreshFromDocument();
        ASSERT_TRUE(StopsAtCursor(doc).empty());
        const docwindow::RulerLayout& l = ruler->Layout;
        // 4 pt right of the column start snaps to 3 pt.
        gui.Click(ruler->Handle(), POINT{l.zero + docwindow::RulerPixels(ruler->Snapshot, 80), l.band.top + 6});
        EXPECT_EQ(StopsAtCursor(doc), std::vector<int>{60}) << zoom;
        EXPECT_EQ(services.sounds.back(), 11060);
        doc.Undo(true);
        EXPECT_TRUE(StopsAtCursor(doc).empty()) << "one undo step";
    }
    SetMeasurementUnit(savedUnit);
}

TEST_F(RulerWindowTest, AParagraphWithFiftyStopsGetsNoMoreAndAMessage) {
    model::TDoc& doc = Open("rtf/pandoc/heading.rtf");
    // Stops are added to a local table, which is then interned to get the index the paragraph
    // stores. The table is filled exactly to the limit, at 100, 200 and so on, so that one more
    // stop is one too many.
    model::TTabTable stops;
    for (int i = 1; i <= model::kMaxTabStops; ++i)
        model::AddTabStop(stops, model::PackTabStop(i * 100, model::taLeft, model::tlNone));
    model::SetParFormatAttr(doc.Paragraph(doc.cursor.paragraph)->format, model::ParAttr::Tabs, model::InternTabTable(stops));
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    ruler->RefreshFromDocument();
    const docwindow::RulerLayout& l = ruler->Layout;
    gui.Click(ruler->Handle(), POINT{(l.band.left + l.band.right) / 2, l.band.top + 6});
    EXPECT_EQ(StopsAtCursor(doc).size(), static_cast<std::size_t>(model::kMaxTabStops));
    // The refusal has to be reported once and leave the count as it was; a click that replaced an
    // old stop would pass the count but show no message.
    ASSERT_EQ(services.shown.size(), 1u);
    EXPECT_EQ(services.shown[0], u"Too many tab stops.");
}

// The explicit stop at 1440 twips lies 96 px from zero. It suppresses the default mark at 48 px,
// while the one at 144 px, 2160 twips, remains. With the first paragraph's left indent at 0, the
// left marker sits on zero and the first-line marker 24 px to its right, clear of the stop being
// sampled.
TEST_F(RulerWindowTest, TabStopsReplaceTheDefaultStopsBeforeThemAndMixedIndentsPaintGrey) {
    model::TDoc& doc = Open("rtf/pandoc/heading.rtf");
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    RulerSnapshot s = FixtureSnapshot(96);
    s.origin = POINT{40, 0};
    model::TTabTable stops;
    model::AddTabStop(stops, model::PackTabStop(1440, model::taRight, model::tlNone));
    model::SetParFormatAttr(s.common, model::ParAttr::Tabs, model::InternTabTable(stops));
    model::SetParFormatAttr(s.common, model::ParAttr::LeftIndent, model::kMixed);
    model::SetParFormatAttr(s.first, model::ParAttr::LeftIndent, 0);  // the markers drawn from it at zero
    ruler->Redraw(s);
    ruler->PaintFace(nullptr);
    const docwindow::RulerLayout& l = ruler->Layout;
    model::TColorPalette& palette = model::ColorManager().ActivePalette();
    auto at = [&](int x, int y) { return ServiceBitmap->Pixel(x, y); };
    auto dib = [&](int element) { return TServiceBitmap::ToDibColor(static_cast<TColor>(palette.Color(element))); };
    const int stop = l.zero + 96, bottom = l.band.bottom;
    // Three pixels pin down the shape of a right-aligned stop: the stem above its position, the
    // foot on the band's last row reaching left, and plain band above the foot. A left-aligned
    // stop drawn by mistake would fail the second.
    EXPECT_EQ(at(stop, bottom - 5), dib(11)) << "the right stop's stem";
    EXPECT_EQ(at(stop - 4, bottom - 1), dib(11)) << "its foot runs left";
    EXPECT_EQ(at(stop - 4, bottom - 5), dib(9)) << "above the foot the band shows";
    EXPECT_EQ(at(l.zero + 48, bottom + 1), dib(7)) << "no default stop before the explicit one";
    EXPECT_EQ(at(l.zero + 144, bottom + 1), dib(10)) << "the next multiple beyond it";
    EXPECT_EQ(l.leftIndentX, l.zero);
    // Mixed markers change both colours, outline 12 instead of 10 and inside 8 instead of 9. The
    // right indent is outlined in 10 as usual because its value is common to the paragraphs.
    EXPECT_EQ(at(l.firstIndentX, l.band.top), dib(12)) << "mixed indents in grey";
    EXPECT_EQ(at(l.firstIndentX, l.band.top + 2), dib(8));
    EXPECT_EQ(at(l.rightIndentX, bottom - 1), dib(10)) << "the right indent is common";
}

// ---- Mouse editing -------------------------------------------------------------------------------

TEST_F(RulerWindowTest, EveryElementOfTheHorizontalRulerHasItsHitKind) {
    model::TDoc& doc = Open("rtf/pandoc/heading.rtf");
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    RulerSnapshot s = FixtureSnapshot(96);
    model::TTabTable stops;
    model::AddTabStop(stops, model::PackTabStop(1440, model::taLeft, model::tlNone));
    model::SetParFormatAttr(s.common, model::ParAttr::Tabs, model::InternTabTable(stops));
    ruler->Redraw(s);
    // Band 136-736 on rows 5-18; left indent at 184, first line at 208, right indent at 712.
    namespace H = docwindow::RulerHitKind;
    struct Case {
        int x, y, kind;
    };
    const Case cases[] = {
        {10, 10, H::TabSelector},  {60, 10, H::LeftMarginArea}, {134, 10, H::LeftMarginGrip},
        {400, 10, H::Band},        {400, 21, H::BesideBand},    {737, 10, H::RightMarginGrip},
        {800, 10, H::RightMarginArea}, {208, 6, H::FirstIndent}, {184, 15, H::HangingIndent},
        {184, 20, H::LeftIndentBox}, {712, 15, H::RightIndent}, {233, 15, H::TabStop},
        {900, 10, H::Nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ruler->HitTest(c.x, c.y).kind, c.kind) << c.x << "," << c.y;
    // A tab hit also carries the index of the stop in the paragraph's table, which later steps use
    // to find the stop to move or remove.
    EXPECT_EQ(ruler->HitTest(233, 15).tab, 0);
    s.viewMode = 1;  // draft: no margin hits
    ruler->Redraw(s);
    EXPECT_NE(ruler->HitTest(60, 10).kind, H::LeftMarginArea);
}

// HintAt returns the text and sets its last argument along with it: 500 for an ordinary hint, 0
// with an empty one. The expected values are built with the same formatter as the hint, so the
// unit is set to inches first and the saved one is restored afterwards.
TEST_F(RulerWindowTest, HintsNameTheElementAndItsValue) {
    const int savedUnit = MeasurementUnit();
    SetMeasurementUnit(UNIT_INCH);
    model::TDoc& doc = Open("rtf/pandoc/heading.rtf");
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    RulerSnapshot s = FixtureSnapshot(96);
    ruler->Redraw(s);
    int again = 0;
    EXPECT_EQ(ruler->HintAt(60, 10, again), "Page left margin (" + FormatTwipsInUnit(1440) + ")");
    EXPECT_EQ(again, 500);
    EXPECT_EQ(ruler->HintAt(134, 10, again), "Change page left margin");
    EXPECT_EQ(ruler->HintAt(400, 10, again), "") << "no ghost shown";
    EXPECT_EQ(again, 0);
    // A hanging first line shows as an outdent; mixed values add their note.
    model::SetParFormatAttr(s.common, model::ParAttr::FirstIndent, -360);
    model::SetParFormatAttr(s.first, model::ParAttr::FirstIndent, -360);
    model::SetParFormatAttr(s.common, model::ParAttr::LeftIndent, model::kMixed);
    ruler->Redraw(s);
    const int first = ruler->Layout.firstIndentX;
    EXPECT_EQ(ruler->HintAt(first, 6, again),
              "First line outdent (" + FormatTwipsInUnit(360) +
                  ") (selected paragraphs have not the same value of first line indent/outdent each)");
    // Mirror margins: a left-hand page's left margin is the outside one.
    s = FixtureSnapshot(96);
    // In the snapshot the margins are already in the order shown, so the hint for the right side
    // reads 1800 from rightMargin as it stands. leftHandPage changes just the wording: outside on
    // the left and inside on the right, and the reverse once it is false.
    s.setup.mirrorMargins = 1;
    s.leftHandPage = true;
    ruler->Redraw(s);
    EXPECT_EQ(ruler->HintAt(134, 10, again), "Change page outside margin");
    EXPECT_EQ(ruler->HintAt(800, 10, again), "Page inside margin (" + FormatTwipsInUnit(1800) + ")");
    s.leftHandPage = false;
    ruler->Redraw(s);
    EXPECT_EQ(ruler->HintAt(134, 10, again), "Change page inside margin");
    SetMeasurementUnit(savedUnit);
}

// Drags and double clicks run through real mouse messages and end in edits of the document. The
// fixture therefore adds the formatting and section routines to the page settings ones and works
// in inches, the unit whose grid the expected positions below assume.
class RulerDragTest : public RulerWindowTest {
protected:
    void SetUp() override {
        RulerWindowTest::SetUp();
        editing::InstallFormatting();
        editing::InstallSectionNoteEditing();
        savedUnit = MeasurementUnit();
        SetMeasurementUnit(UNIT_INCH);
    }
    void TearDown() override {
        // The unit is shared by the whole program and is put back here, so a test that stops early
        // at an ASSERT does not pass inches on to the next one.
        SetMeasurementUnit(savedUnit);
        for (int action : {editing::EditAction::FormatParagraphs, editing::EditAction::FormatCharacters,
                           editing::EditAction::StepCharacterAttribute, editing::EditAction::ResetToStyleFormatting,
                           editing::EditAction::StepParagraphFormat, editing::EditAction::FormatSections,
                           editing::EditAction::InsertNote, editing::EditAction::ConvertNotes,
                           editing::EditAction::SetNoteSeparators})
            editing::SetActionRoutine(action, nullptr);
        RulerWindowTest::TearDown();
    }
    // A document whose cursor section has the given margins, its ruler refreshed.
    model::TDoc& Document(int left = 1440, int right = 1440) {
        model::TDoc& doc = Open("rtf/pandoc/heading.rtf");
        model::PageSetup& setup = Setup(doc);
        setup.leftMargin = left;
        setup.rightMargin = right;
        Relayout(doc);
        Form(doc)->Ruler->RefreshFromDocument();
        Form(doc)->VerRuler->RefreshFromDocument();
        return doc;
    }
    // The setup is looked up anew on each call, so a test reads what the section holds now, also
    // after an edit or an undo.
    static model::PageSetup& Setup(model::TDoc& doc) { return doc.GetPageSetupSection(doc.cursor.paragraph)->pageSetup; }
    // Both points are in the ruler's own client coordinates. With from equal to to this is a press
    // and a release without movement, a case several tests rely on. The queue is emptied at the
    // end, so the edit has been applied when the function returns.
    void Drag(docwindow::TRuler* ruler, POINT from, POINT to) {
        gui.Advance(1000);  // no double click with the press before
        gui.MouseDown(ruler->Handle(), from);
        gui.MoveTo(ruler->Handle(), to);
        gui.MouseUp(ruler->Handle(), to);
        gui.RunUntilIdle();
    }
    int Indent(model::TDoc& doc, int paragraph, int attr) {
        return model::GetParFormatAttr(doc.Paragraph(paragraph)->format, attr);
    }
    int savedUnit = 0;
};

TEST_F(RulerDragTest, TheLeftMarginStops180TwipsShortOfTheRightAsOneUndoStep) {
    model::TDoc& doc = Document();
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    // The layout is copied, not referenced. During a drag the ruler lays itself out again with the
    // live value, and a reference would move the points under the test.
    const docwindow::RulerLayout l = ruler->Layout;
    const int width = Setup(doc).pageWidth;
    // The press is one pixel left of the band, inside the 3 px grip, and the pointer goes nearly
    // to the page edge. The margin is held 180 twips before the right one: on a page 12240 wide
    // this gives 12240 - 1440 - 180 = 10620.
    Drag(ruler, POINT{l.band.left - 1, 10}, POINT{l.page.right - 2, 10});
    EXPECT_EQ(Setup(doc).leftMargin, width - 1440 - 180);
    EXPECT_EQ(services.sounds.back(), 11020);
    EXPECT_FALSE(ruler->Dragging);
    doc.Undo(true);
    EXPECT_EQ(Setup(doc).leftMargin, 1440);
}

// On this ruler the length runs along y, and the last argument of RulerPixels selects the vertical
// scale. The press and the release are both one pixel off the band edge; the movement counts from
// the press, so this pixel cancels out and the margin grows by 720 twips before snapping.
TEST_F(RulerDragTest, TheVerticalRulersTopGripMovesTheTopMargin) {
    model::TDoc& doc = Document();
    docwindow::TRuler* ruler = Form(doc)->VerRuler;
    const int top = Setup(doc).topMargin;
    const int bandTop = ruler->Layout.band.top;
    ASSERT_EQ(ruler->HitTest(10, bandTop - 1).kind, docwindow::RulerHitKind::TopMarginGrip);
    int again = 0;
    EXPECT_EQ(ruler->HintAt(10, bandTop - 1, again), "Change top margin");
    Drag(ruler, POINT{10, bandTop - 1}, POINT{10, bandTop - 1 + docwindow::RulerPixels(ruler->Snapshot, 720, true)});
    EXPECT_EQ(Setup(doc).topMargin, model::SnapRulerPosition(top + 720, top, nullptr, false));
    doc.Undo(true);
    EXPECT_EQ(Setup(doc).topMargin, top);
}

// The second page is a left-hand one, so the ruler shows the stored right margin, 2000, on its
// left. Dragging that grip 48 px, 720 twips, to the right must write rightMargin. Writing the
// margin by its side on the ruler would change leftMargin, the inside one.
TEST_F(RulerDragTest, WithMirrorMarginsTheLeftGripOfAnOddPageMovesTheOutsideMargin) {
    model::TDoc& doc = Document(1000, 2000);
    Setup(doc).mirrorMargins = 1;
    doc.cursor.page = 1;
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    ruler->RefreshFromDocument();
    const docwindow::RulerLayout l = ruler->Layout;
    int again = 0;
    EXPECT_EQ(ruler->HintAt(l.band.left - 1, 10, again), "Change page outside margin");
    Drag(ruler, POINT{l.band.left - 1, 10}, POINT{l.band.left - 1 + 48, 10});
    EXPECT_EQ(Setup(doc).leftMargin, 1000) << "the inside margin stays";
    EXPECT_EQ(Setup(doc).rightMargin, model::SnapRulerPosition(2000 + 720, 2000, nullptr, false));
}

TEST_F(RulerDragTest, ARightClickDuringADragDiscardsItAndAStillReleaseAppliesNothing) {
    model::TDoc& doc = Document();
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    const docwindow::RulerLayout l = ruler->Layout;
    // The number of operations is kept to show that neither the discarded drag nor the still press
    // adds an entry to the undo history.
    const std::size_t history = editing::HistoryOf(doc).operations.size();
    gui.MouseDown(ruler->Handle(), POINT{l.band.left - 1, 10});
    gui.MoveTo(ruler->Handle(), POINT{l.band.left + 100, 10});
    EXPECT_TRUE(ruler->Dragging);
    EXPECT_TRUE(doc.IsMouseDragActive()) << "a ruler's drag counts as the window's";
    // While dragging, the new value lives in the ruler's snapshot and the document is not yet
    // changed. Discarding is therefore just a fresh snapshot from the document.
    EXPECT_NE(ruler->Snapshot.setup.leftMargin, 1440) << "the ruler shows the live value";
    gui.MouseDown(ruler->Handle(), POINT{l.band.left + 100, 10}, 2);
    gui.RunUntilIdle();
    EXPECT_FALSE(ruler->Dragging);
    EXPECT_EQ(ruler->Snapshot.setup.leftMargin, 1440) << "taken again from the document";
    gui.MouseUp(ruler->Handle(), POINT{l.band.left + 100, 10}, 2);
    // The left button is still down when the right click discards the drag. Its later release
    // finds no drag and must not apply the last position.
    gui.MouseUp(ruler->Handle(), POINT{l.band.left + 100, 10});
    gui.RunUntilIdle();
    EXPECT_EQ(Setup(doc).leftMargin, 1440);
    Drag(ruler, POINT{l.band.left - 1, 10}, POINT{l.band.left - 1, 10});
    EXPECT_EQ(editing::HistoryOf(doc).operations.size(), history);
}

// The guide line is drawn by inverting pixels of the form, so drawing it a second time at the same
// place restores them. This holds as long as nothing else paints there in between, and each move
// has to erase the old line before it draws the new one.
TEST_F(RulerDragTest, GuideLinesInvertEveryOtherPixelAndEscErasesThem) {
    model::TDoc& doc = Document();
    docwindow::TDocForm* form = Form(doc);
    docwindow::TRuler* ruler = form->Ruler;
    const docwindow::RulerLayout l = ruler->Layout;
    const int x = ruler->Left() + l.band.left, top = form->TextArea.top;
    HDC dc = GetDC(form->Handle());
    std::vector<COLORREF> before;
    for (int k = 0; k < 16; ++k)
        before.push_back(GetPixel(dc, x, top + k));
    gui.MouseDown(ruler->Handle(), POINT{l.band.left - 1, 10});
    ASSERT_TRUE(ruler->GuideLinesShown);
    for (int k = 0; k < 16; ++k) {
        // The pattern repeats every 8 pixels: 0, 2 and 4 are inverted, then 5 to 7 stay as a gap.
        // Sixteen pixels cover two periods. The exclusive or with 0xFFFFFF flips the three colour
        // bytes of a pixel.
        const bool inverted = k % 8 == 0 || k % 8 == 2 || k % 8 == 4;
        EXPECT_EQ(GetPixel(dc, x, top + k), inverted ? (before[k] ^ 0xFFFFFF) : before[k]) << k;
    }
    // Moving first makes Esc undo two things: the line now stands at another column, and the
    // snapshot holds a changed margin. The starting column must have its old pixels back at the
    // end.
    gui.MoveTo(ruler->Handle(), POINT{l.band.left + 60, 10});
    ASSERT_NE(ruler->Snapshot.setup.leftMargin, 1440);
    gui.Press(VK_ESCAPE);
    gui.RunUntilIdle();
    EXPECT_FALSE(ruler->Dragging) << "Esc ends the drag";
    EXPECT_FALSE(ruler->GuideLinesShown);
    EXPECT_EQ(ruler->Snapshot.setup.leftMargin, 1440) << "and discards its live values";
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(GetPixel(dc, x, top + k), before[k]) << k;
    ReleaseDC(form->Handle(), dc);
    gui.MouseUp(ruler->Handle(), POINT{l.band.left - 1, 10});
}

// The first indent is relative to the left one. Moving the hanging marker by 720 twips keeps the
// first line in place by giving it -720, as 720 - 720 = 0. Moving the box changes the left indent
// alone, and the first line follows because its relative value is unchanged.
TEST_F(RulerDragTest, IndentDragsMoveTheirMarkersOnTheGridOrOffItWithAlt) {
    model::TDoc& doc = Document();
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    const int p = doc.cursor.paragraph;
    ASSERT_EQ(Indent(doc, p, model::ParAttr::LeftIndent), 0);
    ASSERT_EQ(Indent(doc, p, model::ParAttr::FirstIndent), 0);
    // The hanging marker half an inch right: the first line stays where it was.
    int x = ruler->Layout.leftIndentX;
    Drag(ruler, POINT{x, 15}, POINT{x + 48, 15});
    EXPECT_EQ(Indent(doc, p, model::ParAttr::LeftIndent), 720);
    EXPECT_EQ(Indent(doc, p, model::ParAttr::FirstIndent), -720);
    EXPECT_EQ(services.sounds.back(), 11040);
    // The box moves both; 50 pixels snap to the grid, with Alt they do not.
    ruler->RefreshFromDocument();
    x = ruler->Layout.leftIndentX;
    Drag(ruler, POINT{x, 20}, POINT{x + 50, 20});
    EXPECT_EQ(Indent(doc, p, model::ParAttr::LeftIndent), 720 + 720) << "750 twips snap to 720";
    EXPECT_EQ(Indent(doc, p, model::ParAttr::FirstIndent), -720);
    ruler->RefreshFromDocument();
    x = ruler->Layout.leftIndentX;
    // Alt is held from before the press until after the release, since the grid is switched off by
    // the state of the key. Without the grid the 50 px count in full: 1440 + 750 = 2190.
    gui.KeyDown(VK_MENU);
    Drag(ruler, POINT{x, 20}, POINT{x + 50, 20});
    gui.KeyUp(VK_MENU);
    EXPECT_EQ(Indent(doc, p, model::ParAttr::LeftIndent), 1440 + 750);
    doc.Undo(true);
    EXPECT_EQ(Indent(doc, p, model::ParAttr::LeftIndent), 1440) << "each drag one undo step";
}

// A still press on the box is an edit when the indents are mixed, unlike on a margin grip, where
// it does nothing. The cursor is put into the second paragraph on purpose: the value must come
// from the first paragraph of the selection, 360, and not from the one holding the cursor.
TEST_F(RulerDragTest, PressingTheGreyBoxGivesEverySelectedParagraphTheFirstOnesIndents) {
    model::TDoc& doc = Document();
    ASSERT_GE(doc.GetStoryEnd(model::Story::Main), 1);
    model::SetParFormatAttr(doc.Paragraph(0)->format, model::ParAttr::LeftIndent, 360);
    model::SetParFormatAttr(doc.Paragraph(1)->format, model::ParAttr::LeftIndent, 1080);
    doc.SetSelection(0, 0, 0, 1, 1);
    doc.cursor = model::DocPosition{1, 1, 0, 0};
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    ruler->RefreshFromDocument();
    ASSERT_TRUE(ruler->Layout.indentsMixed);
    const int x = ruler->Layout.leftIndentX;
    Drag(ruler, POINT{x, 20}, POINT{x, 20});
    EXPECT_EQ(Indent(doc, 0, model::ParAttr::LeftIndent), 360);
    EXPECT_EQ(Indent(doc, 1, model::ParAttr::LeftIndent), 360);
    doc.Undo(true);
    EXPECT_EQ(Indent(doc, 1, model::ParAttr::LeftIndent), 1080) << "one undo step";
}

// Dropping the first stop exactly on the second would leave two stops at one position, so the drag
// is refused and the table stays as it was. The ruler needs no refresh after that; after the real
// move it does, so that the next press is tested against the new stops.
TEST_F(RulerDragTest, AStopDraggedOffTheRulerGoesAndOneDraggedOntoAnotherStays) {
    model::TDoc& doc = Document();
    model::TTabTable stops;
    for (int at : {1440, 2880})
        model::AddTabStop(stops, model::PackTabStop(at, model::taLeft, model::tlNone));
    model::SetParFormatAttr(doc.Paragraph(doc.cursor.paragraph)->format, model::ParAttr::Tabs, model::InternTabTable(stops));
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    ruler->RefreshFromDocument();
    const docwindow::RulerLayout l = ruler->Layout;
    const int first = l.zero + docwindow::RulerPixels(ruler->Snapshot, 1440);
    const int second = l.zero + docwindow::RulerPixels(ruler->Snapshot, 2880);
    Drag(ruler, POINT{first, 15}, POINT{second, 15});
    EXPECT_EQ(StopsAtCursor(doc), (std::vector<int>{1440, 2880})) << "the place is taken";
    // 12 pixels are 180 twips: on the grid, through hundredths of an inch.
    const int moved = model::SnapRulerPosition(1620, 1440, nullptr, false);
    Drag(ruler, POINT{first, 15}, POINT{first + 12, 15});
    EXPECT_EQ(StopsAtCursor(doc), (std::vector<int>{moved, 2880}));
    EXPECT_EQ(services.sounds.back(), 11060);
    ruler->RefreshFromDocument();
    // Row 80 is far below the ruler. Leaving it with a stop removes the stop on release, and undo
    // brings back the position moved before, not the original one.
    Drag(ruler, POINT{second, 15}, POINT{second, 80});
    EXPECT_EQ(StopsAtCursor(doc), std::vector<int>{moved});
    doc.Undo(true);
    EXPECT_EQ(StopsAtCursor(doc), (std::vector<int>{moved, 2880}));
}

TEST_F(RulerDragTest, DuringADragTheElementStaysGreyWhereItStartedAndAStopOffTheRulerVanishes) {
    model::TDoc& doc = Document();
    model::TTabTable stops;
    model::AddTabStop(stops, model::PackTabStop(1440, model::taLeft, model::tlNone));
    model::SetParFormatAttr(doc.Paragraph(doc.cursor.paragraph)->format, model::ParAttr::Tabs, model::InternTabTable(stops));
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    ruler->RefreshFromDocument();
    model::TColorPalette& palette = model::ColorManager().ActivePalette();
    auto dib = [&](int element) { return TServiceBitmap::ToDibColor(static_cast<TColor>(palette.Color(element))); };
    // Paints into the bitmap on demand, so a colour can be read in the middle of a drag without
    // waiting for the window's own paint.
    auto paintedAt = [&](int x, int y) {
        ruler->PaintFace(nullptr);
        return ServiceBitmap->Pixel(x, y);
    };
    const int bottom = ruler->Layout.band.bottom;
    const int stop = ruler->Layout.zero + docwindow::RulerPixels(ruler->Snapshot, 1440);
    gui.Advance(1000);
    gui.MouseDown(ruler->Handle(), POINT{stop, 15});
    gui.MoveTo(ruler->Handle(), POINT{stop + 48, 15});
    EXPECT_EQ(paintedAt(stop, bottom - 4), dib(12)) << "the stop's old place, grey";
    EXPECT_EQ(paintedAt(stop + 48, bottom - 4), dib(11)) << "its new place";
    // The pointer leaves the ruler but the button is still down, so the stop can yet come back.
    // The grey trace at the old place therefore stays while the moving copy is no longer drawn.
    gui.MoveTo(ruler->Handle(), POINT{stop + 48, 80});
    EXPECT_EQ(paintedAt(stop + 48, bottom - 4), dib(9)) << "dragged off, it leaves the band";
    EXPECT_EQ(paintedAt(stop, bottom - 4), dib(12));
    gui.MouseUp(ruler->Handle(), POINT{stop + 48, 80});
    gui.RunUntilIdle();
    EXPECT_TRUE(StopsAtCursor(doc).empty());

    // The hanging marker dragged half an inch: grey at the start, normal at the pointer.
    ruler->RefreshFromDocument();
    // The position is kept before the press because leftIndentX follows the pointer during the
    // drag. The grey marker is expected at this old place and the normal one 48 px further.
    const int left = ruler->Layout.leftIndentX;
    gui.Advance(1000);
    gui.MouseDown(ruler->Handle(), POINT{left, 15});
    gui.MoveTo(ruler->Handle(), POINT{left + 48, 15});
    EXPECT_EQ(paintedAt(left, bottom - 1), dib(12)) << "old base, grey outline";
    EXPECT_EQ(paintedAt(left + 48, bottom - 1), dib(10)) << "new base";
    EXPECT_EQ(paintedAt(ruler->Layout.firstIndentX, ruler->Layout.band.top), dib(10)) << "the first line is not dragged";
    gui.MouseUp(ruler->Handle(), POINT{left + 48, 15});
    gui.RunUntilIdle();
    EXPECT_EQ(Indent(doc, doc.cursor.paragraph, model::ParAttr::LeftIndent), 720);
}

// Each double click aims at another element, and the order of the two lists is the order of the
// clicks. The click in the band uses its upper rows and keeps 40 px from the middle, so that it
// meets band and no marker or stop.
TEST_F(RulerDragTest, DoubleClicksRunTheirCommands) {
    model::TDoc& doc = Document();
    model::TTabTable stops;
    model::AddTabStop(stops, model::PackTabStop(2880, model::taLeft, model::tlNone));
    model::SetParFormatAttr(doc.Paragraph(doc.cursor.paragraph)->format, model::ParAttr::Tabs, model::InternTabTable(stops));
    docwindow::TDocForm* form = Form(doc);
    docwindow::TRuler* ruler = form->Ruler;
    ruler->RefreshFromDocument();
    const docwindow::RulerLayout l = ruler->Layout;
    const int stop = l.zero + docwindow::RulerPixels(ruler->Snapshot, 2880);
    gui.DoubleClick(ruler->Handle(), POINT{stop, 15});
    gui.DoubleClick(ruler->Handle(), POINT{(l.band.left + l.band.right) / 2 + 40, l.band.top + 2});
    gui.DoubleClick(ruler->Handle(), POINT{l.leftIndentX, 20});
    gui.DoubleClick(ruler->Handle(), POINT{l.leftMargin.left + 3, 10});
    gui.DoubleClick(form->VerRuler->Handle(), POINT{10, form->VerRuler->Layout.band.top + 20});
    gui.RunUntilIdle();
    using V = std::pair<int, std::int32_t>;
    // A command with a value is recorded in both lists. The stop passes 0, its index in the table;
    // the band passes the smallest 32-bit number, which cannot be the index of a stop.
    EXPECT_EQ(services.valueCommands, (std::vector<V>{{209100, 0}, {209100, static_cast<std::int32_t>(0x80000000u)}}));
    EXPECT_EQ(services.commands, (std::vector<int>{209100, 209100, 9000, 260, 260}))
        << "stop, band, indent, margin, then the vertical ruler's page settings";
}

TEST_F(RulerDragTest, TheGripOfUnequalColumnsLeavesNoColumnUnder720Twips) {
    model::TDoc& doc = Document();
    model::TSection* section = doc.GetSectionOfParagraph(doc.cursor.paragraph);
    // Both margins are 1440, so the text is the page width less 2880. The two widths and the space
    // between them must add up to it: on a page 12240 wide, 6640 + 720 + 2000 = 9360.
    const int text = Setup(doc).pageWidth - 2880;
    section->format.columnCount = 2;
    section->format.equalWidths = 0;
    section->format.columns[0].width = text - 720 - 2000;
    section->format.columns[0].spaceAfter = 720;
    section->format.columns[1].width = 2000;
    Relayout(doc);
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    ruler->RefreshFromDocument();
    ASSERT_EQ(ruler->Layout.gapCount, 1);
    const RECT g = ruler->Layout.gaps[0];
    const int centre = (g.left + g.right) / 2;
    ASSERT_EQ(ruler->HitTest(centre, 10).kind, docwindow::RulerHitKind::GapGrip);
    // The grip is dropped beyond the band, which would leave the second column no width at all. It
    // is held at 720, and the first column takes what the second gives up, 7920 in the example
    // above; the space between them keeps its 720.
    Drag(ruler, POINT{centre, 10}, POINT{ruler->Layout.band.right + 1, 10});
    const model::SectionFormat& f = doc.GetSectionOfParagraph(doc.cursor.paragraph)->format;
    EXPECT_EQ(f.columns[1].width, 720);
    EXPECT_EQ(f.columns[0].width + f.columns[1].width, text - 720);
    doc.Undo(true);
    EXPECT_EQ(doc.GetSectionOfParagraph(doc.cursor.paragraph)->format.columns[1].width, 2000);
}

// The pointer is one pixel past the stop's place, 97 px or 1455 twips from zero, and the ghost
// snaps back to 1440. GhostTab holds the snapped position in pixels on the ruler, so it equals the
// place a click would use and not the pointer's.
TEST_F(RulerDragTest, TheGhostShowsWhereAClickWouldAddAStop) {
    model::TDoc& doc = Document();
    docwindow::TRuler* ruler = Form(doc)->Ruler;
    const docwindow::RulerLayout l = ruler->Layout;
    const int at = l.zero + docwindow::RulerPixels(ruler->Snapshot, 1440);
    const int y = l.band.top + 6;
    gui.MoveTo(ruler->Handle(), POINT{at + 1, y});
    EXPECT_EQ(ruler->GhostTab, at);
    int again = 0;
    EXPECT_EQ(ruler->HintAt(at + 1, y, again), "Add new tab position: " + FormatTwipsInUnit(1440));
    EXPECT_EQ(again, 250);
    // Just under the band a click adds no stop, so the ghost is withdrawn and GhostTab returns to
    // the value that stands for none.
    gui.MoveTo(ruler->Handle(), POINT{at + 1, l.band.bottom + 3});
    EXPECT_EQ(ruler->GhostTab, docwindow::kNoRulerValue) << "off the band";
}

}  // namespace
