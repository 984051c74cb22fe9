/*
 * Checks what the box painter draws by letting it paint laid-out boxes into a recording device
 * context and comparing the recorded calls, written as text lines, with the expected ones. The
 * shared fixture starts from a page whose section, column and main area coincide, and tests add
 * table parts, rule shapes or loaded paragraphs to it. Boxes are laid out or given bounds in
 * twips, UpdateBoxScreenRects then refreshes their pixel rectangles, and only after that is a box
 * painted. Paint options and the header updater are global and paint state belongs to a document,
 * so they are reset between tests. A few tests check border combining, header labels or anchor
 * mark placement directly, without reading a recording.
 */
#include "layout/PaintBoxes.h"

#include <algorithm>
#include <cstdio>

#include "PageFixture.h"
#include "layout/BoxLayout.h"
#include "layout/BoxWalk.h"
#include "layout/TableBorders.h"
#include "model/Colors.h"
#include "model/DocObjects.h"
#include "model/Shapes.h"
#include "model/Tables.h"
#include "platform/gdi/RecordingDc.h"

namespace {

using namespace layout;
using platform::gdi::ClearRecording;
using platform::gdi::CreateRecordingDC;
using platform::gdi::RecordedLines;

// At 100 % a pixel is 15 twips.
class PaintBoxesTest : public layout_test::PageTest {
protected:
    // The recording surface is larger than the 600 by 800 pixels that the 9000 by 12000 twip area
    // takes at 100 %.
    PaintBoxesTest() : rec_(CreateRecordingDC(900, 1100)) {
        page_->Section = doc_->Section(0);
        // Bounds are relative to the parent box, so three equal rectangles at the origin put the
        // area in the page's corner and a child's twips divided by 15 give its pixel on the page.
        section_->Bounds = column_->Bounds = area_->Bounds = RECT{0, 0, 9000, 12000};
        // The options are shared by the whole process; resetting them here and in the destructor
        // keeps one test's settings out of the next.
        PaintOptions() = BoxPaintOptions{};
    }
    ~PaintBoxesTest() override {
        // The paint state is looked up by document, so it has to be dropped while the base class
        // still holds the document.
        ForgetBoxPaintState(*doc_);
        PaintOptions() = BoxPaintOptions{};
        DeleteDC(rec_);
    }

    // A one-cell table part in the main area: the cell from (150, 150) to (2850, 1350), every
    // border given.
    TTableBox* AddTablePart(std::uint32_t tableFlags, std::uint32_t cellFlags, const model::Border& border) {
        // The row is created once per test and shared by the parts added later. A second call
        // therefore also changes the borders of the first part's cell.
        if (!row_) {
            model::TableRowRecord record{};
            model::InitNewRowRecord(record, 1);
            rowHandle_ = model::CreateTableRow(record);
            row_ = model::TableRowFromHandle(rowHandle_);
        }
        // Writes into the shared record, so the border of the latest call counts for the existing
        // cells that point at it.
        for (model::Border& side : row_->record.cells[0].borders)
            side = border;
        // The new part becomes the last child of the area; tests that loop over cases release the
        // area's children before adding the next one.
        auto* table = static_cast<TTableBox*>(AddLayoutBox(*area_, BoxKind::Table));
        table->BoxFlags = BoxFlag::Table | tableFlags;
        table->Bounds = RECT{0, 0, 3000, 1500};
        auto* cell = static_cast<TCellBox*>(AddLayoutBox(*table, BoxKind::Cell));
        cell->BoxFlags = BoxFlag::Cell | BoxFlag::PageArea | cellFlags;
        // The cell refers to the record instead of copying it, so a test can change shading or
        // borders there and simply paint again.
        cell->CellProps = &row_->record.cells[0];
        cell->Row = row_;
        // In pixels this is (10, 10) to (190, 90) inside a part of 200 by 100, which is where the
        // coordinates in the expected lines come from.
        cell->Bounds = RECT{150, 150, 2850, 1350};
        // Painting works from screen rectangles, so a test that changes Bounds after this call has
        // to update them again.
        UpdateBoxScreenRects(*page_);
        return table;
    }
    void TearDown() override {
        // The handle stays 0 in tests that add no table, and then there is no row to free.
        if (rowHandle_)
            model::FreeTableRow(rowHandle_);
    }

    // Paints the box in full and returns only what this call drew, because the recording is
    // cleared first.
    std::vector<std::string> Paint(TBox& box) {
        ClearRecording(rec_);
        PaintBox(box, rec_, 0, 0);
        return RecordedLines(rec_);
    }
    // Counts the lines that contain the text, not its occurrences. A prefix such as "FillRect 299"
    // therefore matches whatever size and colour follow it.
    static int CountContaining(const std::vector<std::string>& lines, const std::string& part) {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }

    // Adds a horizontal rule filled with one colour, which the recorder shows as a single FillRect
    // ending in that colour. The rectangle is in twips from the page's corner; the flags and
    // zOrder choose the layer and the place within it.
    model::TShape& AddRuleShape(COLORREF color, RECT rect, bool behind, bool headerFooter, int zOrder) {
        // The fixture owns the shapes while the page's list holds plain pointers. Each shape is
        // allocated on its own, so growth of the vector leaves those pointers and the returned
        // reference valid.
        shapes_.push_back(std::make_unique<model::TShape>(doc_.get()));
        model::TShape& shape = *shapes_.back();
        shape.Props().SetProp(model::spHorizRule, 1);
        shape.Props().SetProp(model::spFillColor, static_cast<std::int32_t>(color));
        shape.Props().naturalHeight = 400;
        shape.Props().zOrder = zOrder;
        if (behind)
            shape.Props().SetProp(model::spBehindDocument, 1);
        // The story, not the position on the page, makes a shape belong to the header/footer
        // layers or to the body's.
        shape.anchorStory = headerFooter ? model::Story::HeadersFooters : model::Story::Main;
        shape.rect = rect;
        page_->Shapes->Add(&shape);
        return shape;
    }

    // Created in the constructor and deleted in the destructor; Paint clears its recording before
    // each use.
    HDC rec_;
    // Handle of the shared row, 0 until the first AddTablePart call.
    std::uint32_t rowHandle_ = 0;
    // The row behind rowHandle_. It is freed through the handle in TearDown, never through this
    // pointer.
    model::TTableRow* row_ = nullptr;
    // Keeps the shapes alive for the whole test, since the page's list and the selection refer to
    // them.
    std::vector<std::unique_ptr<model::TShape>> shapes_;
};

// The width is in twips, so 15 is one pixel and 30 is two at 100 %. A COLORREF has red in its low
// byte, so 0x0000FF is recorded as #FF0000.
model::Border SingleBorder(COLORREF color, int width) {
    model::Border b{};
    b.width = width;
    b.style = model::kBorderSingle;
    b.color = color;
    return b;
}

// The width stays 0 from the value initialisation. On the screen such a side can still show as a
// gridline.
model::Border NoBorder() {
    model::Border b{};
    b.style = model::kBorderNone;
    b.color = model::kAutoColor;
    return b;
}

// The painter places text where the layout placed the line: a paragraph's space before is
// dropped at the page top and reduced by the space after above it, and the text follows.
TEST_F(PaintBoxesTest, TextLiesInsideItsLaidOutLine) {
    // Each paragraph has its text and then its space before and after in twips. By the rule above,
    // the 480 of AAAA shrinks to 240 below an XXXX with 240 after, and to nothing below one with
    // 600 after.
    const struct { const char* name; std::vector<std::pair<std::string, std::pair<int, int>>> paragraphs; } cases[] = {
        {"page top", {{"AAAA", {480, 0}}, {"BBBB", {0, 0}}}},
        {"after space after", {{"XXXX", {0, 240}}, {"AAAA", {480, 0}}, {"BBBB", {0, 0}}}},
        {"more after than before", {{"XXXX", {0, 600}}, {"AAAA", {480, 120}}, {"BBBB", {360, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the boxes of the previous case, so the area holds only the layout made below.
        ReleaseSubBoxes(*area_);
        const int count = static_cast<int>(c.paragraphs.size());
        // Paragraphs are only added, and the later cases have at least as many as the earlier
        // ones, so no stale paragraph follows the laid-out range.
        while (doc_->ParagraphCount() < count)
            doc_->AppendParagraph(0);
        for (int p = 0; p < count; ++p) {
            model::TPar& par = *doc_->Paragraph(p);
            model_test::Load(par, model_test::Stream().Text(c.paragraphs[p].first).End());
            model::SetParFormatAttr(par.format, model::ParAttr::SpaceBefore, c.paragraphs[p].second.first);
            model::SetParFormatAttr(par.format, model::ParAttr::SpaceAfter, c.paragraphs[p].second.second);
        }
        // The end names the paragraph after the last one, so the range takes in the last paragraph
        // completely.
        model::DocRange range{{0, 0, 0, 0}, {count, 0, 0, 0}};
        LayoutBox(*area_, range);
        UpdateBoxScreenRects(*page_);
        std::vector<int> tops;
        for (const std::string& call : Paint(*area_)) {
            if (call.rfind("ExtTextOut ", 0) != 0)
                continue;
            // The recorded text follows the first quote. Each test word has four letters and is
            // unique within its case, so it identifies the paragraph it came from.
            const std::string text = call.substr(call.find('\'') + 1, 4);
            int p = 0;
            while (p < count && c.paragraphs[p].first != text)
                ++p;
            ASSERT_LT(p, count) << call;
            const TLine& line = Line(*doc_->Paragraph(p), 0);
            // The box's screen rectangle is already in pixels, while the line's top and the inset
            // are twips inside the box and need the division by 15.
            const int top = line.Box->ScreenBounds.top + (line.Top + line.Box->Insets.top) / 15;
            const int bottom = top + line.Height / 15;
            const int y = std::stoi(call.substr(call.find(',') + 1));
            // Together the two checks want the 16-pixel em inside the line: a painter that added
            // the space before a second time would push the text past the bottom.
            EXPECT_GE(y, top) << call;
            EXPECT_LE(y + 16, bottom) << call;  // the em of the box face
            tops.push_back(y);
        }
        // One text call per paragraph, so a run that is missing or drawn twice fails even if the
        // others are well placed.
        ASSERT_EQ(static_cast<int>(tops.size()), count);
        EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    }
}

TEST_F(PaintBoxesTest, SplitCellHasItsTopBorderOnTheFirstPartAndItsBottomOnTheSecond) {
    // Red 30-twip borders: 2-pixel bands centred on y 10 (top) and y 90 (bottom).
    const std::string top = "FillRect 10,9,190,11 solid #FF0000";
    const std::string bottom = "FillRect 10,89,190,91 solid #FF0000";
    struct Case {
        const char* name;
        std::uint32_t tableFlags, cellFlags;
        // Whether the top and bottom bands are expected. In the third case the cell is completed
        // but does not start in this part, so only the bottom band at y 90 is due.
        bool top, bottom;
    } cases[] = {
        {"whole cell", BoxFlag::TableStarts, BoxFlag::CellStartsHere | BoxFlag::FirstRowCell | BoxFlag::CellComplete,
         true, true},
        {"first part of a split cell", BoxFlag::TableStarts, BoxFlag::CellStartsHere | BoxFlag::FirstRowCell, true,
         false},
        {"second part of a split cell", 0, BoxFlag::FirstRowCell | BoxFlag::CellComplete, false, true},
        {"continued part, cell starting in it", 0, BoxFlag::CellStartsHere | BoxFlag::FirstRowCell | BoxFlag::CellComplete,
         true, true},
    };
    // The cell keeps the same rectangle in each case, so a missing band can only come from the
    // flags.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTableBox* table = AddTablePart(c.tableFlags, c.cellFlags, SingleBorder(0x0000FF, 30));
        const auto lines = Paint(*table);
        EXPECT_EQ(CountContaining(lines, top), c.top ? 1 : 0);
        EXPECT_EQ(CountContaining(lines, bottom), c.bottom ? 1 : 0);
        EXPECT_EQ(CountContaining(lines, "FillRect 9,10,11,90 solid #FF0000"), 1);  // left side always
        ReleaseSubBoxes(*area_);
    }
    doc_->viewMode = 1;  // without pages every cell is closed on both sides
    // The same flags in the paged view would describe a middle part with neither a start nor an
    // end; here both bands are still expected.
    TTableBox* table = AddTablePart(0, BoxFlag::FirstRowCell, SingleBorder(0x0000FF, 30));
    const auto lines = Paint(*table);
    EXPECT_EQ(CountContaining(lines, top), 1);
    EXPECT_EQ(CountContaining(lines, bottom), 1);
}

// While a header or footer is edited, a body table's borders stand back in grey like the body's
// text; printing draws them in their own colour.
TEST_F(PaintBoxesTest, BodyTableBordersAreDimmedWhileAHeaderIsEdited) {
    TTableBox* table = AddTablePart(BoxFlag::TableStarts,
                                    BoxFlag::CellStartsHere | BoxFlag::FirstRowCell | BoxFlag::CellComplete,
                                    SingleBorder(0x0000FF, 30));
    const std::string left = "FillRect 9,10,11,90 solid ";
    EXPECT_EQ(CountContaining(Paint(*table), left + "#FF0000"), 1);
    // The table is painted directly and not through the page, so only the colour of its borders
    // can change between the two paints.
    doc_->editedHeaderFooter = 1;
    EXPECT_EQ(CountContaining(Paint(*table), left + "#C0C0C0"), 1);
    // The header is still marked as being edited here, so this shows that printing takes
    // precedence over the dimming.
    doc_->SetSwitch(model::DocSwitch::PrinterDrawing, true);
    const auto printed = Paint(*table);
    EXPECT_EQ(CountContaining(printed, "#C0C0C0"), 0);
    // Only the colour is checked on paper, so this does not depend on where the bands lie there.
    EXPECT_GT(CountContaining(printed, "#FF0000"), 0);
    doc_->SetSwitch(model::DocSwitch::PrinterDrawing, false);
    doc_->editedHeaderFooter = 0;
}

// A one-row table: the cell fills its part, so its top and bottom borders lie on the part's
// edges and are drawn inside them at their full width.
TEST_F(PaintBoxesTest, BordersOnThePartsEdgesAreDrawnInsideIt) {
    struct Case {
        int twips;
        const char *top, *bottom;
    } cases[] = {
        {15, "FillRect 10,0,190,1 solid #FF0000", "FillRect 10,99,190,100 solid #FF0000"},
        {30, "FillRect 10,0,190,2 solid #FF0000", "FillRect 10,98,190,100 solid #FF0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.twips);
        TTableBox* table = AddTablePart(BoxFlag::TableStarts | BoxFlag::TableLastRow,
                                        BoxFlag::CellStartsHere | BoxFlag::FirstRowCell | BoxFlag::CellComplete,
                                        SingleBorder(0x0000FF, c.twips));
        // Stretches the cell over the part's full height of 1500 twips, or 100 pixels, while the
        // sides stay 150 twips in. The screen rectangles made by AddTablePart are out of date
        // after this.
        table->SubBox(0)->Bounds = RECT{150, 0, 2850, 1500};
        UpdateBoxScreenRects(*page_);
        const auto lines = Paint(*table);
        EXPECT_EQ(CountContaining(lines, c.top), 1);
        EXPECT_EQ(CountContaining(lines, c.bottom), 1);
        ReleaseSubBoxes(*area_);
    }
}

TEST_F(PaintBoxesTest, GridlinesAreDottedOnTheScreenAndAbsentOnPaperUnlessForced) {
    struct Case {
        const char* name;
        bool option, printing, preview, forced;
        int dotted;  // four sides of the borderless cell
    } cases[] = {
        {"screen, option on", true, false, false, false, 4},
        {"screen, option off", false, false, false, false, 0},
        {"printing", true, true, false, false, 0},
        {"print preview", true, false, true, false, 0},
        {"printing, forced by the document", false, true, false, true, 4},
    };
    // One table serves the whole loop, because the cases differ only in options and document
    // state, which are read when it is painted.
    TTableBox* table =
        AddTablePart(BoxFlag::TableStarts, BoxFlag::CellStartsHere | BoxFlag::FirstRowCell | BoxFlag::CellComplete,
                     NoBorder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintOptions().Gridlines = c.option;
        doc_->SetSwitch(model::DocSwitch::PrinterDrawing, c.printing);
        doc_->printPreview = c.preview;
        BoxPaintState(*doc_).ForceGridlines = c.forced;
        const auto lines = Paint(*table);
        EXPECT_EQ(CountContaining(lines, "pen #808080 1 style 2"), c.dotted);
        // The gridlines are pen strokes; a filled band would mean the missing border had been
        // drawn as a real one.
        EXPECT_EQ(CountContaining(lines, "FillRect"), 0);
    }
}

TEST_F(PaintBoxesTest, StrongerBorderTakesTheOverlapAndEqualNeighboursJoin) {
    const model::Border thin = SingleBorder(0x000000, 15), thick = SingleBorder(0x000000, 60);
    // A segment gives its direction, its border, its position across that direction, and its start
    // and end along it. The first three lie on one horizontal line at 100, the last two on one
    // vertical line at 0.
    const std::vector<BorderSegment> segments = {
        {false, thin, 100, 0, 1000},    {false, thick, 100, 400, 600},  // thick wins its middle
        {false, thin, 100, 1000, 1500},                                 // joins the thin right part
        {true, NoBorder(), 0, 0, 500},  {true, thin, 0, 200, 300},
    };
    // The thick piece cuts the first thin one into 0 to 400 and 600 to 1000, and the second of
    // these joins 1000 to 1500. The visible vertical piece likewise leaves 0 to 200 and 300 to 500
    // of the borderless one.
    const auto combined = CombineBorderSegments(segments);
    struct Expected {
        bool vertical;
        int start, end, width, style;
    } expected[] = {
        // weakest first: the gridline pieces, then the thin pieces, then the thick one
        {true, 0, 200, 0, model::kBorderNone}, {true, 300, 500, 0, model::kBorderNone},
        {false, 0, 400, 15, 1},                {false, 600, 1500, 15, 1},
        {true, 200, 300, 15, 1},               {false, 400, 600, 60, 1},
    };
    ASSERT_EQ(combined.size(), std::size(expected));
    // The results are compared position by position, so the order from weak to strong is part of
    // what is checked.
    for (std::size_t i = 0; i < combined.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& s = combined[i];
        const auto& e = expected[i];
        EXPECT_EQ(s.Vertical, e.vertical);
        EXPECT_EQ(s.Start, e.start);
        EXPECT_EQ(s.End, e.end);
        EXPECT_EQ(s.Border.style, e.style);
        // The width is compared only for visible borders.
        if (e.style != model::kBorderNone)
            EXPECT_EQ(s.Border.width, e.width);
    }
}

// Which border takes an overlap must not depend on which cell offered its segment first.
TEST_F(PaintBoxesTest, OverlapGoesToTheVisibleBorderWhicheverComesFirst) {
    model::Border doubled = SingleBorder(0x000000, 15);
    // Any visible style would do to tell the two segments apart; both cover the same stretch from
    // 0 to 100.
    doubled.style = 3;
    for (bool noneFirst : {true, false}) {
        SCOPED_TRACE(noneFirst);
        std::vector<BorderSegment> segments = {{false, NoBorder(), 0, 0, 100}, {false, doubled, 0, 0, 100}};
        // Swapping the input must not change the outcome: the borderless segment is covered
        // completely and leaves no piece of its own.
        if (!noneFirst)
            std::swap(segments[0], segments[1]);
        const auto combined = CombineBorderSegments(segments);
        ASSERT_EQ(combined.size(), 1u);
        EXPECT_EQ(combined[0].Border.style, 3);
    }
}

TEST_F(PaintBoxesTest, PageShapesPaintInLayersAroundTheText) {
    // Added out of order: header/footer shapes come first, behind-text shapes before the text,
    // and drawing order decides inside each layer.
    AddRuleShape(0x000006, RECT{0, 3000, 1500, 3400}, false, false, 9);
    AddRuleShape(0x000003, RECT{0, 1500, 1500, 1900}, false, true, 1);
    AddRuleShape(0x000004, RECT{0, 2000, 1500, 2400}, true, false, 7);
    AddRuleShape(0x000005, RECT{0, 2500, 1500, 2900}, false, false, 2);
    // Has a higher drawing order than the two header/footer shapes after it in the expected list,
    // yet comes first because it lies behind the text.
    AddRuleShape(0x000001, RECT{0, 0, 1500, 400}, true, true, 8);
    AddRuleShape(0x000002, RECT{0, 500, 1500, 900}, false, true, 0);
    // The table stands for the text layer: its four green borders have to fall between shapes 4
    // and 5.
    AddTablePart(BoxFlag::TableStarts, BoxFlag::CellStartsHere | BoxFlag::FirstRowCell | BoxFlag::CellComplete,
                 SingleBorder(0x00FF00, 15));
    std::vector<std::string> order;
    for (const std::string& line : Paint(*page_))
        if (line.rfind("FillRect", 0) == 0)
            order.push_back(line.substr(line.size() - 7));
    const std::vector<std::string> expected = {"#010000", "#020000", "#030000", "#040000", "#00FF00",
                                               "#00FF00", "#00FF00", "#00FF00", "#050000", "#060000"};
    EXPECT_EQ(order, expected);
}

TEST_F(PaintBoxesTest, SwitchThreeLeavesOutEveryScreenOnlyElement) {
    model::TShape& shape = AddRuleShape(0x000001, RECT{3000, 3000, 4500, 3400}, false, false, 0);
    // The borderless cell gives gridlines on the screen and nothing on paper, so it cannot add to
    // the single line expected there.
    AddTablePart(BoxFlag::TableStarts | BoxFlag::TableLastRow,
                 BoxFlag::CellStartsHere | BoxFlag::FirstRowCell | BoxFlag::CellComplete, NoBorder());
    // Together with the next two statements this turns on the selection frame, the text boundaries
    // and the table handles, so that the paper pass has something to leave out.
    doc_->selectedShapes = {shape.Handle()};
    PaintOptions().TextBoundaries = true;
    BoxPaintState(*doc_).CurrentTable = 0;

    const auto screen = Paint(*page_);
    EXPECT_GT(CountContaining(screen, "style 8"), 0);  // text boundaries
    EXPECT_GT(CountContaining(screen, "style 2"), 0);  // gridlines
    EXPECT_GT(CountContaining(screen, "FrameRect"), 0);  // shape frame, handles, table handles
    // Painting the selected shape also records its region in the document's paint state.
    EXPECT_NE(BoxPaintState(*doc_).SelectionRegion, nullptr);

    // Selection, options and current table stay as they were, so the switch alone has to suppress
    // their marks.
    doc_->SetSwitch(model::DocSwitch::PrinterDrawing, true);
    const auto paper = Paint(*page_);
    ASSERT_EQ(paper.size(), 1u);  // the shape itself and nothing around it
    EXPECT_EQ(paper[0].rfind("FillRect", 0), 0u);
    EXPECT_NE(paper[0].find("#010000"), std::string::npos);
}

// A preview paints the page's content only: neither the text area's corner marks nor its
// boundaries, and the options come back when the preview is done.
TEST_F(PaintBoxesTest, PreviewPaintingLeavesOutTheTextAreasGuides) {
    PaintOptions().TextBoundaries = true;
    // Room for the hash sign, six hexadecimal digits and the terminating zero.
    char guide[8];
    // Taken from the active palette, so the test still holds if the palette's entry changes.
    const COLORREF color = model::ColorManager().ActivePalette().Color(4);
    std::snprintf(guide, sizeof guide, "#%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
    // The corner marks are plain one-pixel strokes. Leaving out lines with a style keeps the
    // boundaries from being counted with them.
    const auto cornerLines = [&](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(std::string("pen ") + guide + " 1") != std::string::npos && l.find("style") == std::string::npos;
        });
    };
    const auto page = Paint(*page_);
    EXPECT_EQ(cornerLines(page), 8);  // two strokes at each corner
    EXPECT_GT(CountContaining(page, "style 8"), 0);
    {
        // Works through its lifetime: the options are changed while it exists and come back at the
        // closing brace, so the checks for the restored state must stay outside this block.
        const PreviewPainting preview;
        const auto shown = Paint(*page_);
        EXPECT_EQ(cornerLines(shown), 0);
        EXPECT_EQ(CountContaining(shown, "style 8"), 0);
    }
    EXPECT_TRUE(PaintOptions().TextBoundaries);
    // Painting once more shows that the guides really return, not just that the option has its old
    // value.
    EXPECT_EQ(cornerLines(Paint(*page_)), 8);
}

TEST_F(PaintBoxesTest, CoveredCellsAndBoxesOutsideTheUpdateRegionAreNotPainted) {
    TTableBox* table =
        AddTablePart(BoxFlag::TableStarts, BoxFlag::CellStartsHere | BoxFlag::FirstRowCell | BoxFlag::CellComplete,
                     SingleBorder(0x0000FF, 30));
    auto* cell = static_cast<TCellBox*>(table->SubBox(0));
    // The cell reads this record directly, so no new layout is needed. 0x00FFFF is red plus green,
    // recorded as #FFFF00.
    row_->record.cells[0].shading = 0x00FFFF;
    EXPECT_EQ(CountContaining(Paint(*table), "solid #FFFF00"), 1);

    // Well away from the table, which ends at pixel (200, 100).
    HRGN elsewhere = CreateRectRgn(500, 500, 600, 600);
    BoxPaintState(*doc_).UpdateRegion = elsewhere;
    EXPECT_TRUE(Paint(*table).empty());
    // The state still holds the handle, so it is cleared before the region is deleted.
    BoxPaintState(*doc_).UpdateRegion = nullptr;
    DeleteObject(elsewhere);

    // The update region is gone by now, so whatever is missing from the next paint is due to this
    // flag.
    cell->BoxFlags |= BoxFlag::CoveredCell;
    const auto lines = Paint(*table);
    EXPECT_EQ(CountContaining(lines, "#FFFF00"), 0);
    EXPECT_EQ(CountContaining(lines, "FillRect"), 0);  // a covered cell gives no borders either
}

// A cell without a fill of its own shows its row's; a shading pattern is drawn as its colour
// mixed into the fill (an automatic fill is white, an automatic pattern black).
TEST_F(PaintBoxesTest, CellsShowTheirRowsFillAndTheirPatterns) {
    TTableBox* table =
        AddTablePart(BoxFlag::TableStarts, BoxFlag::CellStartsHere | BoxFlag::FirstRowCell | BoxFlag::CellComplete,
                     SingleBorder(0x0000FF, 30));
    model::TableRowRecord& row = row_->record;
    model::TableCell& cell = row.cells[0];
    // The percentages are in hundredths of a percent: 2500 of red over blue gives 63.75 red and
    // 191.25 blue, recorded as 40 and BF. In the last case the cell's 0 lets the row's 10000
    // through, and the fill turns black.
    const struct {
        const char* name;
        COLORREF rowFill, cellFill, cellPattern;
        std::int32_t rowPercent, cellPercent;
        const char* fill;
    } cases[] = {
        {"the row's fill", 0x00FF00, model::kAutoColor, model::kUnsetColor, -1, -1, "solid #00FF00"},
        {"the cell's own fill", 0x00FF00, 0x00FFFF, model::kUnsetColor, -1, -1, "solid #FFFF00"},
        {"half black over white", model::kAutoColor, model::kAutoColor, model::kUnsetColor, -1, 5000, "solid #7F7F7F"},
        {"a quarter red over blue", model::kAutoColor, 0xFF0000, 0x0000FF, -1, 2500, "solid #4000BF"},
        {"the row's pattern", model::kAutoColor, model::kAutoColor, model::kUnsetColor, 10000, 0, "solid #000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        row.shading = c.rowFill;
        // Left unset in each case, so a row pattern is drawn in the automatic black.
        row.patternColor = model::kUnsetColor;
        row.shadingPercent = c.rowPercent;
        cell.shading = c.cellFill;
        cell.patternColor = c.cellPattern;
        cell.shadingPercent = c.cellPercent;
        EXPECT_EQ(CountContaining(Paint(*table), c.fill), 1);
    }
    // Shading the cell by hand drops its pattern; the row's fill stays under the other cells.
    model::SetCellShading(cell, 0x00FFFF);
    EXPECT_EQ(CountContaining(Paint(*table), "solid #FFFF00"), 1);
    row.shading = 0x00FF00;
    // The row's fill goes to cells without one and the row itself becomes automatic. This cell has
    // its own yellow and must keep it.
    model::MoveRowFillIntoCells(row);
    EXPECT_EQ(row.shading, model::kAutoColor);
    EXPECT_EQ(cell.shading, 0x00FFFFu);
}

TEST_F(PaintBoxesTest, HeaderFooterLabels) {
    model::TSection& section = *doc_->Section(0);
    // The page is the document's first; the number it shows is where its section starts counting.
    struct Case {
        const char* name;
        bool firstPage, oddEven, footer;
        // The number the section starts at, or -1 for no restart. 3 gives an odd page and 4 an
        // even one; without a restart the first page is number 1 and so odd.
        int numberStart;
        const char* label;
    } cases[] = {
        {"plain header", false, false, false, 3, "Header"},
        {"plain footer", false, false, true, 3, "Footer"},
        {"odd page", false, true, false, 3, "Odd Page Header"},
        {"page 1 unless restarted", false, true, false, -1, "Odd Page Header"},
        {"even page footer", false, true, true, 4, "Even Page Footer"},
        {"first page", true, true, false, 2, "First Page Header"},
    };
    // The label depends on the page's place in the document, so the page has to be in the
    // document's list first.
    doc_->pages.Add(page_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        section.pageSetup.firstPage = c.firstPage;
        section.pageSetup.oddAndEven = c.oddEven;
        section.pageNumberStart = c.numberStart;
        // In the last case the page is both first and, with number 2, even; the first-page label
        // takes precedence.
        EXPECT_EQ(HeaderFooterLabel(*doc_, *page_, c.footer), c.label);
    }
    doc_->pages.Clear();
}

// The same page painted at 100 % and at 200 %: every text run and border lands at twice the
// position (give or take the rounding of each).
TEST_F(PaintBoxesTest, PageAtTwoHundredPercentIsThePageAtOneHundredScaled) {
    // Three lines of text in a column an inch from the page's corner, a table below them.
    column_->Bounds = RECT{1440, 1440, 4440, 13440};
    // Relative to the column, so the text starts at 1440 twips, or 96 pixels, from the page's
    // corner at 100 %.
    area_->Bounds = RECT{0, 0, 3000, 12000};
    model_test::Load(*doc_->Paragraph(0), model_test::Stream().Text("alpha beta gamma delta epsilon zeta").End());
    model::DocRange range{{0, 0, 0, 0}, {1, 0, 0, 0}};
    LayoutBox(*area_, range);
    AddTablePart(BoxFlag::TableStarts, BoxFlag::CellStartsHere | BoxFlag::FirstRowCell | BoxFlag::CellComplete,
                 SingleBorder(0x0000FF, 30));
    // The table was added last, after the text had been laid out, so it is the area's last child.
    // Its screen rectangle is refreshed in positions below.
    area_->SubBox(area_->Count() - 1)->Bounds = RECT{0, 3000, 3000, 4500};

    // Repaints at the given zoom and returns one point per text run or filled band, in painting
    // order. The layout stays as it is; only the screen rectangles are computed again.
    auto positions = [&](int zoom) {
        doc_->SetZoomPercent(zoom);
        UpdateBoxScreenRects(*page_);
        std::vector<std::pair<int, int>> out;
        for (const std::string& line : Paint(*page_)) {
            int x = 0, y = 0, r = 0, b = 0;
            if (std::sscanf(line.c_str(), "ExtTextOut %d,%d", &x, &y) == 2)
                out.emplace_back(x, y);
            else if (std::sscanf(line.c_str(), "FillRect %d,%d,%d,%d", &x, &y, &r, &b) == 4)
                out.emplace_back((x + r) / 2, (y + b) / 2);
        }
        return out;
    };
    const auto at100 = positions(100);
    const auto at200 = positions(200);
    // Guards the loop below, which would pass without comparing anything if both recordings were
    // empty.
    ASSERT_GE(at100.size(), 7u);  // three runs, four border bands
    ASSERT_EQ(at100.size(), at200.size());
    for (std::size_t i = 0; i < at100.size(); ++i) {
        SCOPED_TRACE(i);
        // Two pixels allow for rounding: a position that is off by half a pixel at 100 % is off by
        // a whole one after doubling.
        EXPECT_NEAR(at200[i].first, 2 * at100[i].first, 2);
        EXPECT_NEAR(at200[i].second, 2 * at100[i].second, 2);
    }
}

}  // namespace

namespace {

TEST_F(PaintBoxesTest, ContinuedPartRepeatsTheHeaderCellsOfTheFirstPart) {
    doc_->pages.Add(page_);
    TTableBox* first =
        AddTablePart(BoxFlag::TableStarts, BoxFlag::CellStartsHere | BoxFlag::FirstRowCell | BoxFlag::CellComplete,
                     SingleBorder(0x0000FF, 30));
    // Yellow in the shared record marks the header cell, so it shows up wherever that cell is
    // painted.
    row_->record.cells[0].shading = 0x00FFFF;
    first->CellIndex = 0;
    // The continued part: its own row below the repeated header row (paragraphs 0-2).
    model::TableCell plain = row_->record.cells[0];
    // Without a fill of its own, the continued row cannot be the source of any yellow found later.
    plain.shading = model::kAutoColor;
    plain.borders[model::CellSide::Top] = NoBorder();
    TTableBox* part = AddTablePart(0, BoxFlag::CellStartsHere | BoxFlag::CellComplete, SingleBorder(0x0000FF, 30));
    part->Bounds.bottom = 2700;
    part->CellIndex = 0;
    auto* cell = static_cast<TCellBox*>(part->SubBox(0));
    // The cell keeps only the address, so the copy has to live until the last paint. It also
    // detaches this cell from the shared record.
    cell->CellProps = &plain;
    // Starts 90 pixels down, leaving the strip from 10 to 90 free for the repeated header row.
    cell->Bounds = RECT{150, 1350, 2850, 2550};
    // The first paragraph after the header's, which matches LastHeaderPar being 2 below.
    cell->CellRange.start.paragraph = 3;
    UpdateBoxScreenRects(*page_);

    // With no header rows the strip must stay empty, which shows that the yellow found afterwards
    // comes from the repetition.
    part->HeaderRows = 0;
    auto lines = Paint(*part);
    EXPECT_EQ(CountContaining(lines, "solid #FFFF00"), 0);
    EXPECT_EQ(CountContaining(lines, "FillRect 10,9,190,11 solid #FF0000"), 0);

    // One row is repeated. Its cell comes from the first part but is drawn at the top of this one,
    // at the same offset of 10 pixels.
    part->HeaderRows = 1;
    part->LastHeaderPar = 2;
    lines = Paint(*part);
    EXPECT_EQ(CountContaining(lines, "FillRect 10,10,190,90 solid #FFFF00"), 1);  // the header cell's shading
    EXPECT_EQ(CountContaining(lines, "FillRect 10,9,190,11 solid #FF0000"), 1);   // and its top border
    doc_->pages.Clear();
}

TEST_F(PaintBoxesTest, NoteSeparatorAndColumnRule) {
    TBox* notes = GetPageArea(column_, AreaKind::Footnotes);
    notes->Bounds = RECT{0, 9000, 9000, 12000};
    // The area begins at 9000 / 15 = 600, and a one-pixel bar centred in 18 pixels starts 8
    // further down, at y 608.
    notes->Insets.top = 270;  // 18 pixels, the bar centred in them
    auto& format = doc_->Section(0)->format;
    format.lineBetween = 1;
    // Gives the rule a neighbour to divide. There are 300 twips between the columns, yet the rule
    // is expected at the first column's edge, x 299 to 300, and not in the middle of the gap at
    // 310.
    TBox* second = AddLayoutBox(*section_, BoxKind::Box);
    second->BoxFlags = BoxFlag::Column;
    column_->Bounds = RECT{0, 0, 4500, 12000};
    second->Bounds = RECT{4800, 0, 9000, 12000};
    UpdateBoxScreenRects(*page_);
    struct Case {
        const char* name;
        bool printing;
        // Value for the document's noteSeparators: the bar is expected with 3 and absent with 2.
        int separators;
        const char* bar;   // note separator at (0, 608), 192 pixels long
        const char* rule;  // at the first column's right edge, 300 pixels
    } cases[] = {
        {"screen", false, 3, "FillRect 0,608,192,609 solid #C0C0C0", "FillRect 299,0,300,800 solid #000000"},
        {"paper", true, 3, "FillRect 0,608,192,609 solid #000000", "FillRect 299,0,300,800 solid #000000"},
        {"separator turned off", false, 2, nullptr, "FillRect 299,0,300,800 solid #000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc_->SetSwitch(model::DocSwitch::PrinterDrawing, c.printing);
        doc_->noteSeparators = static_cast<std::uint8_t>(c.separators);
        const auto lines = Paint(*section_);
        // Matched by position only, so with the separator off a bar of any length or colour would
        // be noticed.
        EXPECT_EQ(CountContaining(lines, "FillRect 0,608"), c.bar ? 1 : 0);
        if (c.bar)
            EXPECT_EQ(CountContaining(lines, c.bar), 1);
        EXPECT_EQ(CountContaining(lines, c.rule), 1);
    }
    // Turning the setting off must remove the rule even though both columns are still there.
    format.lineBetween = 0;
    EXPECT_EQ(CountContaining(Paint(*section_), "FillRect 299"), 0);
}

TEST_F(PaintBoxesTest, AnchorMarkStandsLeftOfTheAnchorLineAndMovesAwayFromShapes) {
    column_->Bounds = RECT{3000, 0, 9000, 12000};  // the text starts 200 pixels in
    area_->Bounds = RECT{0, 0, 6000, 12000};
    model_test::Load(*doc_->Paragraph(0), model_test::Stream().Text("anchor").End());
    model::DocRange range{{0, 0, 0, 0}, {1, 0, 0, 0}};
    LayoutBox(*area_, range);
    UpdateBoxScreenRects(*page_);
    // Starts well away from the text's first line, so the mark can take its normal place.
    model::TShape& shape = AddRuleShape(0x000001, RECT{6000, 3000, 7500, 3600}, false, false, 0);
    shape.anchorParagraph = doc_->Paragraph(0);
    TBoxPaintState& state = BoxPaintState(*doc_);

    EXPECT_FALSE(PlaceShapeAnchorMark(*page_));  // nothing selected
    doc_->selectedShapes = {shape.Handle()};
    ASSERT_TRUE(PlaceShapeAnchorMark(*page_));
    // The integer division gives 200 - 37 = 163, so the 14-pixel mark ends at 177 and leaves a gap
    // before the text at 200.
    EXPECT_EQ(state.AnchorMark.left, 200 - 14 * 8 / 3);
    EXPECT_EQ(state.AnchorMark.top, 0);
    EXPECT_EQ(state.AnchorMark.right - state.AnchorMark.left, 14);
    EXPECT_EQ(state.AnchorMark.bottom - state.AnchorMark.top, 15);

    // Reaches from x 170 to 300 and y 0 to 40, which overlaps the mark at 163 to 177.
    shape.rect = RECT{2550, 0, 4500, 600};  // from x 170: covers the mark
    ASSERT_TRUE(PlaceShapeAnchorMark(*page_));
    // Two mark widths left of the shape's edge, at 142, so the mark ends 14 pixels before the
    // shape.
    EXPECT_EQ(state.AnchorMark.left, 170 - 28);

    // Below the space before as the line was placed: the paragraph asks for 300 twips (20
    // pixels), the mark follows what the layout gave, and nothing while the layout gave none.
    model::SetParFormatAttr(doc_->Paragraph(0)->format, model::ParAttr::SpaceBefore, 300);
    ASSERT_TRUE(PlaceShapeAnchorMark(*page_));
    EXPECT_EQ(state.AnchorMark.top, 0);
    // Lays the paragraph out again with its new format, so that the line now holds the space it
    // was really given.
    LayoutBox(*area_, range);
    UpdateBoxScreenRects(*page_);
    const TLine* line = LineAt(*doc_->Paragraph(0), 0);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(PlaceShapeAnchorMark(*page_));
    // Compared with the line's own space before and not with 20 pixels, since the layout may drop
    // the space at the top of a page.
    EXPECT_EQ(state.AnchorMark.top, doc_->TwipsToPixelsY(line->Top + line->SpaceBefore));

    // Its anchor paragraph is not set, so the two selected shapes do not share one.
    model::TShape& other = AddRuleShape(0x000002, RECT{0, 6000, 1500, 6400}, false, false, 0);
    doc_->selectedShapes.push_back(other.Handle());  // anchored elsewhere: no common anchor
    EXPECT_FALSE(PlaceShapeAnchorMark(*page_));
    // A failed placement also clears the flag, so the mark of an earlier selection is not left
    // standing.
    EXPECT_FALSE(state.HasAnchorMark);
}

TEST_F(PaintBoxesTest, FragmentRepaintsOnlyTheRowsAroundItsRanges) {
    model_test::Load(*doc_->Paragraph(0), model_test::Stream().Text("aa bb cc dd ee ff gg hh ii jj").End());
    // 800 twips are about 53 pixels, narrow enough to break the ten words into at least ten lines.
    area_->Bounds = RECT{0, 0, 800, 12000};  // one word a line
    model::DocRange range{{0, 0, 0, 0}, {1, 0, 0, 0}};
    LayoutBox(*area_, range);
    UpdateBoxScreenRects(*page_);
    TBox* block = area_->SubBox(0);
    ASSERT_GE(block->LineCount(), 10);
    auto countRuns = [](const std::vector<std::string>& lines) { return CountContaining(lines, "ExtTextOut"); };
    // Sets the baseline: one text call per line, so the number of calls in the next paint is the
    // number of lines repainted.
    ASSERT_EQ(countRuns(Paint(*block)), block->LineCount());

    model::TCompoundFragment* fragment = model::AcquireFragment();
    // From character 0 to character 1 of paragraph 0.
    fragment->SetSingleRange(0, 0, 0, 1);  // inside the first line
    ClearRecording(rec_);
    // Called directly because Paint passes no fragment. The recording has to be cleared by hand
    // for the same reason.
    PaintBox(*block, rec_, 0, 0, fragment);
    // The fragment is needed only during the paint; the repaint region checked below stays in the
    // document's state.
    model::ReleaseFragment(fragment);
    EXPECT_EQ(countRuns(RecordedLines(rec_)), 5);  // the line and four rows after it
    // The painter leaves the area it covered here. Its top must be the block's top, as the changed
    // line is the first one.
    HRGN repaint = BoxPaintState(*doc_).RepaintRegion;
    ASSERT_NE(repaint, nullptr);
    RECT box{};
    GetRgnBox(repaint, &box);
    EXPECT_EQ(box.top, 0);
    EXPECT_GT(box.bottom, 0);
}

}  // namespace

namespace {

TEST_F(PaintBoxesTest, MixedBorderPrintsAsAGreyRamp) {
    // Red on purpose: the expected lines are grey, so the border's own colour must not show.
    model::Border mixed = SingleBorder(0x0000FF, 30);
    mixed.style = model::kMixed;
    TTableBox* table = AddTablePart(
        BoxFlag::TableStarts, BoxFlag::CellStartsHere | BoxFlag::FirstRowCell | BoxFlag::CellComplete, mixed);
    doc_->SetSwitch(model::DocSwitch::PrinterDrawing, true);
    const auto lines = Paint(*table);
    // Offsets from -4 to 4 around each side make nine lines, so the top side covers y 6 to 14
    // around the cell's edge at 10.
    EXPECT_EQ(CountContaining(lines, "LineTo"), 4 * 9);  // nine one-pixel lines a side
    EXPECT_EQ(CountContaining(lines, "LineTo 10,10 190,10 pen #E4E4E4"), 1);  // the middle line, 228
    EXPECT_EQ(CountContaining(lines, "LineTo 10,14 190,14 pen #FCFCFC"), 1);  // four out, 228 + 24
    EXPECT_EQ(CountContaining(lines, "FillRect"), 0);
}

// Filled by the updater below, which is registered as a plain function and so has no fixture to
// write to.
std::vector<int> g_updatedPages;

// Stands in for the field owner: the header's text becomes the number of the page painted.
void WriteStoryPageNumber(model::TDoc& doc, const model::DocRange& story, const TPage& page) {
    // The switch must be on while the updater runs; the test below checks that it is off again
    // afterwards.
    EXPECT_TRUE(doc.Switch(33));
    g_updatedPages.push_back(page.PageNumber);
    model_test::Load(*doc.Paragraph(story.start.paragraph),
                     model_test::Stream().Text("page " + std::to_string(page.PageNumber)).End());
}

TEST_F(PaintBoxesTest, OneHeaderStoryShowsEachPagesOwnNumber) {
    // Paragraph 1 becomes the header's story, apart from the body text in paragraph 0.
    doc_->AppendParagraph(0);
    model::TField header;
    header.kind = model::FieldKind::HeaderFooter;
    header.range = model::DocRange{{1, 0, 0, 0}, {2, 0, 0, 0}};
    page_->HeaderObject = header.Handle();
    page_->HeaderBox = AddLayoutBox(*page_, BoxKind::Box);
    page_->HeaderBox->AreaKind = AreaKind::HeaderFooter;
    page_->HeaderBox->Bounds = RECT{1440, 300, 9000, 1200};
    g_updatedPages.clear();  // other tests paint headers through the same updater
    SetHeaderFooterFieldUpdater(WriteStoryPageNumber);
    // One page is painted twice under different numbers, so a header layout kept from the first
    // pass would show "page 1" again.
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        page_->PageNumber = number;
        // Refreshes the screen rectangles, including that of the header box added above.
        UpdateBoxScreenRects(*page_);
        const auto lines = Paint(*page_);
        EXPECT_EQ(CountContaining(lines, "'page " + std::to_string(number) + "'"), 1);
        EXPECT_EQ(page_->HeaderBox->Count(), 0);  // laid out for this paint only
    }
    // The updater is global; leaving it set would make later tests write into their own headers.
    SetHeaderFooterFieldUpdater(nullptr);
    // Exactly one update per paint, in painting order.
    EXPECT_EQ(g_updatedPages, (std::vector<int>{1, 2}));
    EXPECT_FALSE(doc_->Switch(33));
}

}  // namespace

namespace {

// A header edited on page 1 and painted on page 2: page 2 shows its own number, page 1 keeps
// the layout it is edited in.
TEST_F(PaintBoxesTest, HeaderEditedOnAnotherPageGetsItsLayoutBack) {
    doc_->AppendParagraph(0);
    model::TField header;
    header.kind = model::FieldKind::HeaderFooter;
    header.range = model::DocRange{{1, 0, 0, 0}, {2, 0, 0, 0}};
    // The second page is made by this test and released by it at the end; the first one comes from
    // the fixture.
    TPage* pages[2] = {page_, NewLayoutPage(*doc_)};
    for (int i = 0; i < 2; ++i) {
        TPage& page = *pages[i];
        page.Bounds = RECT{0, 0, 12240, 15840};
        page.PageNumber = i + 1;
        page.HeaderObject = header.Handle();
        page.HeaderBox = AddLayoutBox(page, BoxKind::Box);
        page.HeaderBox->AreaKind = AreaKind::HeaderFooter;
        page.HeaderBox->Bounds = RECT{1440, 300, 9000, 1200};
        doc_->pages.Add(&page);
    }
    SetHeaderFooterFieldUpdater(WriteStoryPageNumber);
    // Gives page 1 the layout that editing works on before page 2 is painted, so there is
    // something to lose.
    LayoutHeaderFooter(*pages[0], header.Handle());
    doc_->editedHeaderFooter = header.Handle();
    // An index into the document's page list, so 0 is the page with PageNumber 1.
    doc_->editedHeaderFooterPage = 0;
    // Only page 2 is painted, so only its rectangles are needed.
    UpdateBoxScreenRects(*pages[1]);

    // This paint writes "page 2" into the paragraph both headers share, which would leave page 1
    // with the wrong text and lines if nothing were put back.
    EXPECT_EQ(CountContaining(Paint(*pages[1]), "'page 2'"), 1);
    // Unlike a header laid out for one paint only, the edited one must still have its box
    // afterwards.
    ASSERT_EQ(pages[0]->HeaderBox->Count(), 1);
    const TLine* line = pages[0]->HeaderBox->SubBox(0)->LineAt(0);
    ASSERT_NE(line, nullptr);
    // The line has to point back at page 1's box and not at a box that existed only while page 2
    // was painted.
    EXPECT_EQ(line->Box, pages[0]->HeaderBox->SubBox(0));
    // Reads six bytes from the line's start, the length of "page 1", to prove that the shared
    // paragraph has its old text again.
    std::string text(reinterpret_cast<const char*>(line->Par->PlainText().Data()) + line->CharOffset, 6);
    EXPECT_EQ(text, "page 1");

    SetHeaderFooterFieldUpdater(nullptr);
    doc_->editedHeaderFooter = 0;
    // The list is emptied first, so the document does not refer to the page released on the next
    // line.
    doc_->pages.Clear();
    ReleaseLayoutBox(pages[1]);
}

}  // namespace
