// What the window's hit test finds under a point where the page holds more than plain text: the
// tables of the part of the page not being edited, the lines beside a drop cap, a shape whose
// wrap points are edited, a raised inline picture and a table whose rows differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "DocWindowFixture.h"
#include "ShapeOnPage.h"
#include "docwindow/DocHitTest.h"
#include "editing/tables/TableSelection.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/Measure.h"
#include "layout/PaintBoxes.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "model/ViewState.h"

namespace docwindow_test {
namespace {

using docwindow::HitInfo;
using docwindow::TDocForm;

// The first drawn cell box under a box, depth first.
layout::TBox* FirstCellUnder(layout::TBox* box) {
    if (!box)
        return nullptr;
    for (int i = 0; i < box->Count(); ++i) {
        layout::TBox* sub = box->SubBox(i);
        if (sub->Kind == layout::BoxKind::Cell && !(sub->BoxFlags & layout::BoxFlag::RowEnd))
            return sub;
        if (layout::TBox* found = FirstCellUnder(sub))
            return found;
    }
    return nullptr;
}

class HitTestCase : public DocWindowTest {
protected:
    // A document of the given RTF body (after the font table), shown from its top.
    model::TDoc& Shown(const std::string& body, const std::string& name) {
        model::TDoc& doc = OpenBytes("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n" + body + "}", name);
        doc.ScrollTo(0, 0);
        gui.RunUntilIdle();
        return doc;
    }
    // A box's rectangle in the window's client pixels.
    RECT ClientRect(model::TDoc& doc, const layout::TBox* box) {
        const RECT r = docwindow::CanvasRect(box);
        const POINT tl = Form(doc)->DocToClient(POINT{r.left, r.top});
        return RECT{tl.x, tl.y, tl.x + r.right - r.left, tl.y + r.bottom - r.top};
    }
    HitInfo At(model::TDoc& doc, POINT client) {
        HitInfo hit;
        Form(doc)->HitTest(client.x, client.y, hit, 0);
        return hit;
    }
};

const char* const kPng =
    "\\picw1\\pich1\\picwgoal600\\pichgoal600 89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de"
    "0000000c4944415478"
    "9c63f8cfc0000003010100c9fe92ef0000000049454e44ae426082";

// A table answers the mouse only while the part of the page it stands in is edited: the body's
// table while the body is, the header's while the header is.
TEST_F(HitTestCase, OnlyTheTableOfThePartBeingEditedAnswersTheMouse) {
    const std::string row = "\\trowd\\trgaph108\\cellx2000\\cellx4000\\pard\\intbl ";
    const struct {
        const char* name;
        std::string rtf;
        bool inHeader;
    } cases[] = {
        {"the body's table",
         "{\\header \\pard Header\\par}\n\\pard Body\\par\n" + row + "B1\\cell B2\\cell\\row\n" + row +
             "B3\\cell B4\\cell\\row\n\\pard After\\par",
         false},
        {"the header's table",
         "{\\header " + row + "H1\\cell H2\\cell\\row\n" + row + "H3\\cell H4\\cell\\row\n\\pard Header\\par}\n"
             "\\pard Body\\par\n\\pard After\\par",
         true},
    };
    struct Found {
        bool strip, rowZone, table;
        int border;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::TDoc& doc = Shown(c.rtf, "table.rtf");
        auto* page = doc.pages.GetAs<layout::TPage>(0);
        ASSERT_NE(page->HeaderObject, 0u);
        auto toggleHeader = [&] {
            doc.ToggleHeaderFooterMode(page->HeaderObject, 0, nullptr);
            gui.RunUntilIdle();
        };
        // The table's first cell, found while its part is edited.
        if (c.inHeader)
            toggleHeader();
        const auto* cell = static_cast<const layout::TCellBox*>(FirstCellUnder(c.inHeader ? page->HeaderBox : page));
        ASSERT_NE(cell, nullptr);
        const RECT r = ClientRect(doc, cell);
        const int y = (r.top + r.bottom) / 2;
        // Each spot of the cell that a press would act on.
        auto spots = [&] {
            Found found{};
            found.strip = At(doc, POINT{r.left + 4, y}).OnCellStrip;
            found.border = At(doc, POINT{r.right, y}).CellBorder;
            found.rowZone = At(doc, POINT{r.left - 8, y}).OnRowStrip;
            found.table = At(doc, POINT{r.left + 20, y}).Table != nullptr;
            return found;
        };
        const Found active = spots();
        toggleHeader();
        ASSERT_EQ(doc.IsEditingHeaderFooter(), !c.inHeader);
        const Found inactive = spots();
        EXPECT_TRUE(active.strip);
        EXPECT_NE(active.border, 0) << "the edge between the cells";
        EXPECT_TRUE(active.rowZone);
        EXPECT_TRUE(active.table);
        EXPECT_FALSE(inactive.strip);
        EXPECT_EQ(inactive.border, 0);
        EXPECT_FALSE(inactive.rowZone);
        EXPECT_FALSE(inactive.table) << "no hover, handles or insertion marks";
    }
}

TEST_F(HitTestCase, BesideADropCapTheMarginFindsTheLetter) {
    std::string rtf = "\\pard\\dropcapli3\\dropcapt1\\fs96 T\\par\n\\pard\\fs24 he";
    for (int i = 0; i < 12; ++i)
        rtf += " words that run on beside the big letter";
    rtf += "\\par\n\\pard Next\\par";
    model::TDoc& doc = Shown(rtf, "dropcap.rtf");
    model::DocPosition at{0, 5, 0, -1};
    ASSERT_TRUE(doc.EnsurePositionLaidOut(at, false));
    layout::TLine* dropCap = layout::LineAt(*doc.Paragraph(0), 0);
    layout::TLine* beside = layout::LineAt(*doc.Paragraph(0), 2);
    ASSERT_TRUE(dropCap && dropCap->IsDropCap() && dropCap->Box);
    ASSERT_TRUE(beside && layout::IsLineBesideDropCap(*beside));
    const RECT letter = ClientRect(doc, dropCap->Box);
    const RECT text = ClientRect(doc, beside->Box);
    const int y = text.top + doc.TwipsToPixelsY(beside->Top) + layout::GetLinePixelHeight(*beside) / 2;
    // In the margin left of the letter, level with a line beside it: the drop cap's line.
    HitInfo hit = At(doc, POINT{letter.left - 4, y});
    EXPECT_EQ(hit.CaretPos.paragraph, 0);
    EXPECT_EQ(hit.CaretPos.line, 0);
    // On the letter itself: within its line's height, so on its text.
    hit = At(doc, POINT{(letter.left + letter.right) / 2, (letter.top + letter.bottom) / 2});
    EXPECT_EQ(hit.CaretPos.line, 0);
    EXPECT_TRUE(hit.InLineHeight);
    // Right of the letter's box: the line beside it.
    hit = At(doc, POINT{letter.right + 30, y});
    EXPECT_EQ(hit.CaretPos.line, 2);

    // The nearest line to a point, as the page keys look for it: the letters' line reaches down
    // their box, yet right of it the line beside them is meant.
    const RECT canvasLetter = docwindow::CanvasRect(dropCap->Box);
    const RECT canvasText = docwindow::CanvasRect(beside->Box);
    const int canvasY = canvasText.top + doc.TwipsToPixelsY(beside->Top) + layout::GetLinePixelHeight(*beside) / 2;
    model::DocPosition nearest{};
    ASSERT_TRUE(Form(doc)->HitTest(POINT{canvasLetter.right + 30, canvasY}, nearest));
    EXPECT_EQ(nearest.line, 2);
    ASSERT_TRUE(Form(doc)->HitTest(POINT{(canvasLetter.left + canvasLetter.right) / 2, canvasLetter.bottom - 2}, nearest));
    EXPECT_EQ(nearest.line, 0) << "low on the letter";
}

TEST_F(HitTestCase, WhileWrapPointsAreEditedTheShapesCornersAreNoHandles) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    const docwindow_tests::ShapeOnPage placed = docwindow_tests::AddShapeOnFirstPage(doc, gui);
    doc.selectedShapes = {placed.shape->Handle()};
    const POINT corner = form->DocToClient(POINT{placed.canvas.left + 1, placed.canvas.top + 1});
    struct Case {
        const char* what;
        std::int32_t wrap;
        bool edited;
        int handle, wrapPoint;
    } cases[] = {
        {"selected", model::wmTight, false, 1, -1},
        {"its wrap points edited", model::wmTight, true, 0, 3},  // the default outline's top-left
        {"wrapped square: no outline to edit", model::wmSquare, true, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        placed.shape->Props().wrapMode = c.wrap;
        doc.caret.editedShape = c.edited ? placed.shape->Handle() : 0;
        const HitInfo hit = At(doc, corner);
        EXPECT_EQ(hit.ShapeHandle, c.handle);
        EXPECT_EQ(hit.WrapPoint, c.wrapPoint);
    }
    doc.caret.editedShape = 0;
    doc.selectedShapes.clear();
    placed.page->Shapes->Remove(placed.shape);
}

TEST_F(HitTestCase, ARaisedInlinePictureHasItsHandlesWhereItIsDrawn) {
    const std::string rtf = std::string("\\pard Pic: {\\up24{\\pict\\pngblip") + kPng + "}} after\\par\n\\pard Next\\par";
    model::TDoc& doc = Shown(rtf, "raised.rtf");
    int offset = -1;
    for (int i = 0; i < doc.ParLength(0) && offset < 0; ++i)
        if (doc.GetShapeAt(model::DocPosition{0, i, 0, 0}))
            offset = i;
    ASSERT_GE(offset, 0);
    doc.SetSelection(0, offset, 0, offset + 1, 0);
    ASSERT_TRUE(doc.IsSingleShapeSelected());
    gui.RunUntilIdle();
    // The picture's middle gives its rectangle; a lowered baseline would put it 240 twips down.
    model::DocPosition at{0, offset, 0, -1};
    ASSERT_TRUE(doc.EnsurePositionLaidOut(at, false));
    layout::TLine* line = layout::LineAt(*doc.Paragraph(0), at.line);
    const RECT box = ClientRect(doc, line->Box);
    const int left = box.left + doc.TwipsToPixelsX(line->Box->Insets.left) + doc.ApplyZoom(layout::GetCharXInLine(*line, offset - line->CharOffset));
    const int side = doc.TwipsToPixelsX(600);
    const int baseline = box.top + doc.TwipsToPixelsY(line->Top) + doc.TwipsToPixelsY(std::max(0, line->SpaceBefore)) +
                         doc.TwipsToPixelsY(layout::LayoutToTwips(line->Ascent)) - doc.TwipsToPixelsY(240);
    HitInfo hit = At(doc, POINT{left + side / 2, baseline - side / 2});
    ASSERT_TRUE(hit.OnInlinePicture);
    const POINT drawn = Form(doc)->DocToClient(POINT{hit.PictureRect.left, hit.PictureRect.bottom});
    EXPECT_EQ(drawn.y, baseline);
    EXPECT_NEAR(drawn.x, left, 1);
    // Its top-left and bottom-right handles where they are drawn.
    EXPECT_EQ(At(doc, POINT{left + 2, baseline - side + 2}).PictureHandle, 1);
    EXPECT_EQ(At(doc, POINT{left + side - 2, baseline - 2}).PictureHandle, 8);
}

TEST_F(HitTestCase, AColumnEdgeOfALaterRowOffersAColumnMark) {
    const std::string rtf =
        "\\pard Before\\par\n"
        "\\trowd\\trgaph108\\cellx2000\\cellx4000\\pard\\intbl A\\cell B\\cell\\row\n"
        "\\trowd\\trgaph108\\cellx3000\\cellx4000\\pard\\intbl C\\cell D\\cell\\row\n\\pard After\\par";
    model::TDoc& doc = Shown(rtf, "uneven.rtf");
    auto* page = doc.pages.GetAs<layout::TPage>(0);
    const auto* first = static_cast<const layout::TCellBox*>(FirstCellUnder(page));
    ASSERT_TRUE(first && first->Row);
    const RECT cell = ClientRect(doc, first);
    // Hovering the table, then at its top edge over each edge.
    gui.MoveTo(Form(doc)->Handle(), POINT{cell.left + 20, cell.top + 8});
    ASSERT_GE(layout::BoxPaintState(doc).CurrentTable, 0);
    const std::int32_t origin = first->Row->CellLeft(0);
    for (const std::int32_t edge : {2000, 3000}) {
        SCOPED_TRACE(edge);
        const HitInfo hit = At(doc, POINT{cell.left + doc.TwipsToPixelsX(edge - origin), cell.top + 1});
        EXPECT_EQ(hit.InsertMark.kind, 2);
        EXPECT_EQ(hit.InsertMark.columnEdge, edge);
    }
}

}  // namespace
}  // namespace docwindow_test
