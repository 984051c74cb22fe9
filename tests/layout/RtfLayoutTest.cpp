// Layout of small RTF documents read by the program's own reader and paginated in Print Layout
// with the headless fonts: table rows of exact height, and paragraphs of a document whose default
// language and font are not the program's.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "../files/LayoutFonts.h"
#include "LayoutFixture.h"
#include "files/RtfReader.h"
#include "layout/BoxLayout.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/PaintLines.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/ObjectHandles.h"
#include "model/ParQueries.h"
#include "model/Shapes.h"
#include "platform/testing/Testing.h"

namespace {

using layout::TBox;

void Read(model::TDoc& doc, const std::string& rtf) {
    files::OpenContext open(doc, rtf.data(), rtf.size());
    ASSERT_TRUE(files::ReadRtf(open));
}

void CollectCells(const TBox& box, std::vector<const TBox*>& cells) {
    for (int i = 0; i < box.Count(); ++i) {
        const TBox* sub = box.SubBox(i);
        if (!sub)
            continue;
        if (sub->Kind == layout::BoxKind::Cell && !(sub->BoxFlags & layout::BoxFlag::RowEnd))
            cells.push_back(sub);
        CollectCells(*sub, cells);
    }
}

// Five one-cell rows of twelve lines each, every row of the given height record.
std::string TableOfTallRows(const char* height) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\fs24 ";
    for (int r = 0; r < 5; ++r) {
        rtf += std::string("\\trowd") + height + "\\cellx4000\\pard\\intbl row " + std::to_string(r);
        for (int l = 0; l < 11; ++l)
            rtf += "\\line more text";
        rtf += "\\cell\\row ";
    }
    return rtf + "\\pard after\\par}";
}

// A row whose exact height is below its text's height keeps that height, its text clipped, and
// stays on the page; a row of at-least height grows to its text and so needs more pages.
TEST(RtfLayout, ExactRowHeightClipsTextInsteadOfMovingTheRow) {
    testing_support::LayoutFonts fonts;
    {
        model::TDoc doc(true);
        Read(doc, TableOfTallRows("\\trrh-400"));
        doc.CompletePagination();
        ASSERT_TRUE(doc.PaginatedToEnd());
        EXPECT_EQ(doc.pages.Count(), 1);
        std::vector<const TBox*> cells;
        for (int p = 0; p < doc.pages.Count(); ++p)
            CollectCells(*doc.pages.GetAs<layout::TPage>(p), cells);
        ASSERT_EQ(cells.size(), 5u);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(cells[i]->Height(), 400);
            if (i > 0) {
                EXPECT_EQ(cells[i]->Bounds.top, cells[i - 1]->Bounds.bottom);
            }
        }
        doc.DiscardLayout();
    }
    {
        model::TDoc doc(true);
        Read(doc, TableOfTallRows("\\trrh400"));
        doc.CompletePagination();
        ASSERT_TRUE(doc.PaginatedToEnd());
        EXPECT_GE(doc.pages.Count(), 2);
        doc.DiscardLayout();
    }
}

// A document whose default language and font are not the program's: every paragraph keeps the
// document's language in the model, and its text is laid out in the font the model gives it.
TEST(RtfLayout, UntaggedTextIsMeasuredInTheFormatTheModelGives) {
    testing_support::LayoutFonts fonts;
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += " word";
    const std::string rtf = "{\\rtf1\\ansi\\deff1\\deflang2057{\\fonttbl{\\f0 Liberation Serif;}{\\f1 Liberation Sans;}}" +
                            words + "\\par" + words + "\\par\\pard" + words + "\\par}";
    model::TDoc doc(true);
    Read(doc, rtf);
    ASSERT_NE(model::DefaultCharFormat()[model::CharSlot::Language], 2057);
    doc.CompletePagination();
    ASSERT_TRUE(doc.PaginatedToEnd());
    std::int32_t sans = -1;
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const model::TPar& par = *doc.Paragraph(p);
        ASSERT_GT(par.LineCount(), 1);
        for (int i = 1; i < par.LineCount(); ++i) {
            const layout::TLine& line = *layout::LineAt(par, i);
            model::CharFormat laid{}, model{};
            layout::RestoreAttributeState(doc, line.StartState, laid);
            doc.GetCharAttrsInParagraph(p, line.CharOffset, model);
            EXPECT_EQ(model[model::CharSlot::Language], 2057);
            EXPECT_EQ(laid[model::CharSlot::Font], model[model::CharSlot::Font]);
            if (sans < 0)
                sans = model[model::CharSlot::Font];
            EXPECT_EQ(model[model::CharSlot::Font], sans);
        }
    }
    EXPECT_NE(sans, model::DefaultCharFormat()[model::CharSlot::Font]);
    doc.DiscardLayout();
}

// A 1 x 1 PNG picture's data as RTF writes it.
const char kOnePixelPng[] =
    "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c49444154789c63f8cfc0000003010100c9fe92"
    "ef0000000049454e44ae426082";

// A floating 1 x 1 PNG picture, 600 twips square, with the given position properties.
std::string FloatingPicture(const std::string& position) {
    return "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright600\\shpbottom600\\shpwr3" + position +
           "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + kOnePixelPng + "}}}}}";
}

std::string Property(const char* name, int value) {
    return std::string("{\\sp{\\sn ") + name + "}{\\sv " + std::to_string(value) + "}}";
}

// The layout places a floating picture by its anchor's page (margins mirrored on even-numbered pages, the
// laid-out top margin), its column or table cell, and its paragraph's indents; the placement it
// answers with puts the picture where the page shows it. A picture in a cell no longer stops the
// layout of the cell's text and what follows the table.
TEST(RtfLayout, FloatingPicturesArePlacedByTheirPageColumnCellAndIndents) {
    testing_support::LayoutFonts fonts;
    const std::string page = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\paperw12240\\paperh15840"
                             "\\margl1000\\margr1500\\margt900\\margb800";
    // Left of the column (or cell) plus the left indent, at the top margin.
    const std::string leftOfColumn = Property("posh", 1) + Property("posrelh", 2) + Property("posv", 1) +
                                     Property("posrelv", 0);
    const std::string leftOfMargin = Property("posh", 1) + Property("posrelh", 0);
    const struct {
        const char* name;
        std::string rtf;
        int pageIndex, marginLeft, marginRight;
        int columnLeft, columnWidth;  // columnWidth 0: a table cell, checked against its row
        bool inTable;
        int left, top;                // the picture's place on the page; top -1 unchecked
    } cases[] = {
        {"second of two columns", page + "\\sectd\\cols2\\colsx720\\pard one\\column\\par\\pard\\li400 two" +
                                      FloatingPicture(leftOfColumn) + "\\par}",
         0, 1000, 1500, 1000 + 4510 + 720, 4510, false, 1000 + 4510 + 720 + 400, 900},
        {"mirrored margins on the second page", page + "\\margmirror\\pard one\\page\\par\\pard two" + FloatingPicture(leftOfMargin) +
                                                    "\\par}",
         1, 1500, 1000, 1500, 9740, false, 1500, -1},
        {"second cell of a row", page + "\\trowd\\trgaph108\\cellx3000\\cellx6000\\pard\\intbl a\\cell b" +
                                     FloatingPicture(leftOfMargin) + "\\cell\\row\\pard after\\par}",
         0, 1000, 1500, 0, 0, true, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::TDoc doc(true);
        Read(doc, c.rtf);
        doc.CompletePagination();
        ASSERT_EQ(doc.shapes.Count(), 1);
        auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc.shapes.GetInt(0)),
                                                                model::ModelObjectKind::Shape);
        ASSERT_NE(shape, nullptr);
        model::TShapePlacement place;
        ASSERT_TRUE(layout::GetShapePlacement(*shape, place));
        EXPECT_EQ(place.pageIndex, c.pageIndex);
        EXPECT_EQ(place.marginLeft, c.marginLeft);
        EXPECT_EQ(place.marginRight, c.marginRight);
        EXPECT_EQ(place.sectionTopMargin, 900);
        EXPECT_EQ(place.sectionBottomMargin, 800);
        EXPECT_EQ(place.anchorInTable, c.inTable);
        EXPECT_FALSE(place.inHeaderFooter);
        for (int p = 0; p < doc.ParagraphCount(); ++p)
            EXPECT_GT(doc.Paragraph(p)->LineCount(), 0) << "paragraph " << p << " laid out";
        if (c.columnWidth > 0) {
            EXPECT_EQ(place.columnLeft, c.columnLeft);
            EXPECT_EQ(place.columnWidth, c.columnWidth);
        } else {
            // The cell from 3000 to 6000 past the left margin, less its text margins.
            EXPECT_GE(place.columnLeft, 1000 + 3000);
            EXPECT_LT(place.columnLeft, 1000 + 3000 + 300);
            EXPECT_GT(place.columnWidth, 2500);
            EXPECT_LE(place.columnLeft + place.columnWidth, 1000 + 6000);
        }
        EXPECT_EQ(place.marginTop, 900);
        EXPECT_EQ(place.marginBottom, 800);
        // In a cell the margin reference gives way to the cell.
        const int left = c.inTable ? place.columnLeft : c.left;
        const RECT placed = model::ResolveShapeRect(*shape, shape->Props().rect, place);
        EXPECT_EQ(placed.left, left);
        if (c.top >= 0)
            EXPECT_EQ(placed.top, c.top);
        EXPECT_EQ(shape->rect.left, left);
        if (c.top >= 0)
            EXPECT_EQ(shape->rect.top, c.top);
        doc.DiscardLayout();
    }
}

// A floating picture in a header is placed by the page showing the header: the layout answers
// its placement (margins of that page, the top margin area for a margin-relative position in a
// header) and puts it among each page's shapes, to be painted and hit there.
TEST(RtfLayout, AHeaderPictureIsPlacedOnEveryPageShowingTheHeader) {
    testing_support::LayoutFonts fonts;
    // Right of the margin; margin-relative at the top, which in a header means the page's top.
    const std::string position = Property("posh", 3) + Property("posrelh", 0) + Property("posv", 1) + Property("posrelv", 0);
    const std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\paperw12240\\paperh15840"
                            "\\margl1000\\margr1500\\margt900\\margb800\\headery300"
                            "{\\header\\pard head" + FloatingPicture(position) + "\\par}"
                            "\\pard one\\page two\\par}";
    model::TDoc doc(true);
    Read(doc, rtf);
    doc.CompletePagination();
    ASSERT_EQ(doc.pages.Count(), 2);
    ASSERT_EQ(doc.shapes.Count(), 1);
    auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc.shapes.GetInt(0)),
                                                            model::ModelObjectKind::Shape);
    ASSERT_NE(shape, nullptr);
    const RECT expected{12240 - 1500 - 600, 0, 12240 - 1500, 600};
    for (int p = 0; p < doc.pages.Count(); ++p) {
        SCOPED_TRACE(p);
        const auto* page = doc.pages.GetAs<layout::TPage>(p);
        ASSERT_NE(page->Shapes, nullptr);
        EXPECT_TRUE(page->Shapes->Contains(shape));
        EXPECT_EQ(page->Shapes->Count(), 1);
    }
    model::TShapePlacement place;
    ASSERT_TRUE(layout::GetShapePlacement(*shape, place));
    EXPECT_TRUE(place.inHeaderFooter);
    EXPECT_EQ(place.pageIndex, 0);
    EXPECT_EQ(place.marginLeft, 1000);
    EXPECT_EQ(place.marginRight, 1500);
    EXPECT_EQ(place.sectionTopMargin, 900);
    const RECT placed = model::ResolveShapeRect(*shape, shape->Props().rect, place);
    EXPECT_EQ(placed.left, expected.left);
    EXPECT_EQ(placed.top, expected.top);
    EXPECT_EQ(shape->rect.left, expected.left);
    EXPECT_EQ(shape->rect.top, expected.top);
    EXPECT_EQ(shape->rect.bottom, expected.bottom);
    doc.DiscardLayout();
}

// The pages holding parts of each cell (by its first paragraph) and the page whose shapes hold
// the document's one floating picture.
struct CellPages {
    std::vector<std::vector<int>> cells;  // per cell paragraph, the pages in order
    std::vector<int> shapePages;
};

CellPages PagesOfCells(model::TDoc& doc, const std::vector<int>& cellParagraphs) {
    CellPages out;
    out.cells.resize(cellParagraphs.size());
    const auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc.shapes.GetInt(0)),
                                                                  model::ModelObjectKind::Shape);
    for (int p = 0; p < doc.pages.Count(); ++p) {
        auto* page = doc.pages.GetAs<layout::TPage>(p);
        std::vector<const TBox*> cells;
        CollectCells(*page, cells);
        for (const TBox* cell : cells)
            for (std::size_t k = 0; k < cellParagraphs.size(); ++k)
                if (static_cast<const layout::TCellBox*>(cell)->CellRange.start.paragraph == cellParagraphs[k])
                    out.cells[k].push_back(p);
        if (page->Shapes && page->Shapes->Contains(const_cast<model::TShape*>(shape)))
            out.shapePages.push_back(p);
    }
    return out;
}

// A row anchoring a floating picture in its second cell: the cell's text is laid out around the
// picture in passes of its own, so the row is laid out as a row of plain text would be (whole
// where it fits, whole on the next page when it may not break, else split), and the picture
// goes with its anchor's page.
TEST(RtfLayout, ARowAnchoringAPictureStaysWholeWhereItFitsAndTakesThePictureAlong) {
    testing_support::LayoutFonts fonts;
    // 3000 twips of text height: eleven 276-twip lines fill it.
    const std::string page = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\fs24\\paperw12240\\paperh4000"
                             "\\margl1000\\margr1000\\margt500\\margb500\\widowctrl0 ";
    // Square wrapping: the anchor's text flows beside it.
    std::string picture = FloatingPicture(Property("posh", 1) + Property("posrelh", 0));
    picture.replace(picture.find("\\shpwr3"), 7, "\\shpwr2");
    auto document = [&](int fillers, bool keep) {
        std::string rtf = page;
        for (int i = 0; i < fillers; ++i)
            rtf += "\\pard filler " + std::to_string(i) + "\\par";
        rtf += std::string("\\trowd\\trgaph108") + (keep ? "\\trkeep" : "") +
               "\\cellx3000\\cellx6000\\pard\\intbl a\\line b\\line c\\cell x" + picture + "\\cell\\row\\pard after\\par}";
        return rtf;
    };
    const struct {
        const char* name;
        int fillers;
        bool keep;
        std::vector<int> first, second;  // pages of the two cells' parts
        int shapePage;                   // the picture's, its anchor line's too
    } cases[] = {
        {"at the top of the page", 0, false, {0}, {0}, 0},
        {"a kept row that fits", 6, true, {0}, {0}, 0},
        {"a breakable row that fits", 6, false, {0}, {0}, 0},
        {"a kept row past the page's end moves whole", 9, true, {1}, {1}, 1},
        {"a breakable row past the page's end splits", 8, false, {0, 1}, {0, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::TDoc doc(true);
        Read(doc, document(c.fillers, c.keep));
        doc.CompletePagination();
        ASSERT_EQ(doc.shapes.Count(), 1);
        const CellPages pages = PagesOfCells(doc, {c.fillers, c.fillers + 1});
        EXPECT_EQ(pages.cells[0], c.first);
        EXPECT_EQ(pages.cells[1], c.second);
        EXPECT_EQ(pages.shapePages, std::vector<int>{c.shapePage});
        auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc.shapes.GetInt(0)),
                                                                model::ModelObjectKind::Shape);
        model::TShapePlacement place;
        ASSERT_TRUE(layout::GetShapePlacement(*shape, place));
        EXPECT_EQ(place.pageIndex, c.shapePage);
        EXPECT_TRUE(place.anchorInTable);
        // Beside the anchor's line, in the cell's own text block.
        const layout::TLine& anchor = *layout::LineAt(*doc.Paragraph(c.fillers + 1), 0);
        ASSERT_NE(anchor.Box, nullptr);
        EXPECT_EQ(doc.pages.IndexOf(layout::PageOfBox(*anchor.Box)), c.shapePage);
        EXPECT_EQ(shape->rect.top, place.anchorBoxTop + anchor.Top);
        EXPECT_EQ(shape->rect.left, place.columnLeft);
        EXPECT_TRUE(anchor.Flags & layout::LineFlag::Segment) << "the cell's text flows around the picture";
        doc.DiscardLayout();
    }
}

}  // namespace

namespace {

// The top of box on its page.
std::int32_t TopOnPage(const TBox& box) {
    std::int32_t y = 0;
    for (const TBox* b = &box; b && b->Parent; b = b->Parent)
        y += b->Bounds.top;
    return y;
}

model::TShape* OnlyShape(model::TDoc& doc) {
    return doc.shapes.Count() == 1 ? model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc.shapes.GetInt(0)),
                                                                               model::ModelObjectKind::Shape)
                                   : nullptr;
}

// A floating picture, square-wrapped, of the given size, at the left of its column and at the
// top of its paragraph.
std::string WrappedPicture(int width, int height) {
    std::string picture = FloatingPicture(Property("posh", 1) + Property("posrelh", 2) + Property("posv", 0) +
                                          Property("posrelv", 2));
    picture.replace(picture.find("\\shpwr3"), 7, "\\shpwr2");
    picture.replace(picture.find("\\shpright600"), 12, "\\shpright" + std::to_string(width));
    picture.replace(picture.find("\\shpbottom600"), 13, "\\shpbottom" + std::to_string(height));
    return picture;
}

// One line of each script, as a document brings them (some through code-page fonts, some as
// Unicode characters, emoji as surrogate pairs): each paragraph is measured and laid out as one
// line, all on one page.
TEST(RtfLayout, EveryScriptOfTheFixtureLaysOutOnItsOwnLine) {
    testing_support::LayoutFonts fonts;
    model::TDoc doc(true);
    Read(doc, testing_support::ReadFile("tests/layout/data/scripts.rtf"));
    doc.CompletePagination();
    ASSERT_TRUE(doc.PaginatedToEnd());
    EXPECT_EQ(doc.pages.Count(), 1);
    ASSERT_GE(doc.ParagraphCount(), 6);
    for (int p = 0; p < 6; ++p) {
        model::TPar& par = *doc.Paragraph(p);
        SCOPED_TRACE(p);
        ASSERT_EQ(par.LineCount(), 1);
        const layout::TLine& line = *layout::LineAt(par, 0);
        EXPECT_GT(line.X(line.CharCount - 1) - line.X(0), 0);
    }
}

}  // namespace

// A picture as wide as its column leaves its own paragraph's first line no room beside it: the
// picture stays at the paragraph's top and the text goes on below it, instead of the picture
// following its line down pass after pass.
TEST(RtfLayout, APictureWithNoRoomBesideItsFirstLineStaysAtItsParagraphsTop) {
    testing_support::LayoutFonts fonts;
    const std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\fs24\\paperw12240\\paperh15840"
                            "\\margl1000\\margr1000\\margt1000\\margb1000 "
                            "\\pard before\\par\\pard anchor" + WrappedPicture(10240, 1000) + " text\\par\\pard after\\par}";
    model::TDoc doc(true);
    Read(doc, rtf);
    doc.CompletePagination();
    ASSERT_EQ(doc.pages.Count(), 1);
    model::TShape* shape = OnlyShape(doc);
    ASSERT_NE(shape, nullptr);
    const layout::TLine& before = *layout::LineAt(*doc.Paragraph(0), 0);
    const layout::TLine& anchor = *layout::LineAt(*doc.Paragraph(1), 0);
    ASSERT_NE(before.Box, nullptr);
    ASSERT_NE(anchor.Box, nullptr);
    const std::int32_t paragraphTop = TopOnPage(*before.Box) + before.Top + before.Height;
    EXPECT_EQ(shape->rect.top, paragraphTop);
    EXPECT_EQ(shape->rect.bottom, paragraphTop + 1000);
    EXPECT_GE(TopOnPage(*anchor.Box) + anchor.Top, shape->rect.bottom) << "the text goes on below the picture";
    EXPECT_LT(TopOnPage(*anchor.Box) + anchor.Top, shape->rect.bottom + 400);
    // The placement the layout answers puts the picture where the page shows it.
    model::TShapePlacement place;
    ASSERT_TRUE(layout::GetShapePlacement(*shape, place));
    EXPECT_EQ(model::ResolveShapeRect(*shape, shape->Props().rect, place).top, shape->rect.top);
    doc.DiscardLayout();
}

// A picture anchored in a cell that the cell's text wraps around makes its row as tall as the
// picture: the text after the table starts below it. Where the picture would pass the page's
// end, its cell's text goes on the next page with it (a breakable row splits; the other cell's
// text stays).
TEST(RtfLayout, ARowGrowsToHoldAPictureItsCellTextWrapsAround) {
    testing_support::LayoutFonts fonts;
    // 3000 twips of text height: eleven 276-twip lines fill it.
    const std::string page = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\fs24\\paperw12240\\paperh4000"
                             "\\margl1000\\margr1000\\margt500\\margb500\\widowctrl0 ";
    auto document = [&](int fillers) {
        std::string rtf = page;
        for (int i = 0; i < fillers; ++i)
            rtf += "\\pard filler " + std::to_string(i) + "\\par";
        return rtf + "\\trowd\\trgaph108\\cellx3000\\cellx6000\\pard\\intbl a" + WrappedPicture(600, 1500) +
               " text\\cell b\\cell\\row\\pard after\\par}";
    };
    const struct {
        const char* name;
        int fillers;
        int page;                // the picture's, its anchor's and the text after the table
        std::vector<int> cells;  // pages holding parts of the row
    } cases[] = {
        {"where it fits", 2, 0, {0}},
        {"past the page's end", 7, 1, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::TDoc doc(true);
        Read(doc, document(c.fillers));
        doc.CompletePagination();
        model::TShape* shape = OnlyShape(doc);
        ASSERT_NE(shape, nullptr);
        ASSERT_GT(doc.pages.Count(), c.page);
        const CellPages pages = PagesOfCells(doc, {c.fillers, c.fillers + 1});
        EXPECT_EQ(pages.cells[0], c.cells);
        EXPECT_EQ(pages.cells[1], c.cells);
        EXPECT_EQ(pages.shapePages, std::vector<int>{c.page});
        const layout::TLine& anchor = *layout::LineAt(*doc.Paragraph(c.fillers), 0);
        ASSERT_NE(anchor.Box, nullptr);
        EXPECT_EQ(doc.pages.IndexOf(layout::PageOfBox(*anchor.Box)), c.page);
        EXPECT_EQ(shape->rect.top, TopOnPage(*anchor.Box) + anchor.Top);
        EXPECT_LE(shape->rect.bottom, 4000 - 500) << "within the page's text";
        // Both cells of the row reach below the picture.
        std::vector<const TBox*> cells;
        CollectCells(*doc.pages.GetAs<layout::TPage>(c.page), cells);
        ASSERT_EQ(cells.size(), 2u);
        for (const TBox* cell : cells)
            EXPECT_GE(TopOnPage(*cell) + cell->Height(), shape->rect.bottom);
        const layout::TLine& after = *layout::LineAt(*doc.Paragraph(c.fillers + 3), 0);
        ASSERT_NE(after.Box, nullptr);
        EXPECT_EQ(doc.pages.IndexOf(layout::PageOfBox(*after.Box)), c.page);
        EXPECT_GE(TopOnPage(*after.Box) + after.Top, shape->rect.bottom);
        doc.DiscardLayout();
    }
}

namespace {

// The first paragraph whose text starts with text.
int ParagraphStarting(model::TDoc& doc, std::string_view text) {
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        if (doc.Paragraph(p)->PlainText().View().substr(0, text.size()) == text)
            return p;
    return -1;
}

// Paginated: the page of a paragraph's first line.
int PageOfParagraph(model::TDoc& doc, int paragraph) {
    const layout::TLine* line = layout::LineAt(*doc.Paragraph(paragraph), 0);
    if (!line || !line->Box)
        return -1;
    return doc.pages.IndexOf(line->Box->Root);
}

// The space before a paragraph right after a table is its own: contextual spacing does not take
// it away, although the row's mark above has the same style. Between two paragraphs it does.
TEST(RtfLayout, AParagraphRightAfterATableKeepsItsSpaceBefore) {
    testing_support::LayoutFonts fonts;
    const std::string head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\fs24 ";
    const std::string after = "\\pard\\contextualspace\\sb400 after\\par}";
    const struct {
        const char* name;
        std::string body;
        std::int32_t expected;
    } cases[] = {
        {"after a table", "\\trowd\\cellx4000\\pard\\intbl cell\\cell\\row ", 400},
        {"after a paragraph", "\\pard before\\par ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::TDoc doc(true);
        Read(doc, head + c.body + after);
        doc.CompletePagination();
        const int last = ParagraphStarting(doc, "after");
        ASSERT_GT(last, 0);
        const layout::TLine* line = layout::LineAt(*doc.Paragraph(last), 0);
        ASSERT_TRUE(line && line->Box);
        EXPECT_EQ(line->SpaceBefore, c.expected);
        doc.DiscardLayout();
    }
}

// A picture fitted to the page has the page to itself: the text after it starts the next page.
TEST(RtfLayout, TextAfterAPictureFittedToThePageStartsANewPage) {
    testing_support::LayoutFonts fonts;
    const std::string picture =
        std::string("{\\pict\\pngblip\\picw1\\pich1\\picwgoal600\\pichgoal600\\zoomtofitpage ") + kOnePixelPng + "}";
    model::TDoc doc(true);
    Read(doc, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\fs24 \\pard before\\par\\pard " + picture +
                  "\\par\\pard after\\par}");
    doc.CompletePagination();
    ASSERT_TRUE(doc.PaginatedToEnd());
    const int last = ParagraphStarting(doc, "after");
    ASSERT_GT(last, 1);
    ASSERT_TRUE(layout::LineAt(*doc.Paragraph(last - 1), 0)->Flags & layout::LineFlag::ScaledPicture);
    EXPECT_EQ(PageOfParagraph(doc, last), PageOfParagraph(doc, last - 1) + 1);
    doc.DiscardLayout();
}

}  // namespace

namespace {

const TBox* DropCapBoxOf(const TBox& box) {
    for (int i = 0; i < box.Count(); ++i) {
        const TBox* sub = box.SubBox(i);
        if (sub->BoxFlags & layout::BoxFlag::DropCap)
            return sub;
        if (const TBox* found = DropCapBoxOf(*sub))
            return found;
    }
    return nullptr;
}

// A picture on the first line of a paragraph with a drop cap does not stretch the letters' box:
// it spans the three lines of text it was made for, and the letters stay beside them.
TEST(RtfLayout, APictureBesideADropCapLeavesTheLettersBoxItsTextHeight) {
    testing_support::LayoutFonts fonts;
    const std::string picture = std::string("{\\pict\\pngblip\\picwgoal3000\\pichgoal3000 ") + kOnePixelPng + "}";
    std::int32_t heights[2] = {0, 0};
    for (int withPicture = 0; withPicture < 2; ++withPicture) {
        SCOPED_TRACE(withPicture);
        model::TDoc doc(true);
        Read(doc, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\fs24 {\\pard\\dropcapli3\\dropcapt1 S\\par}"
                  "\\pard econd " + std::string(withPicture ? picture : "") + " text\\par}");
        doc.CompletePagination();
        ASSERT_GT(doc.pages.Count(), 0);
        const TBox* box = DropCapBoxOf(*doc.pages.GetAs<layout::TPage>(0));
        ASSERT_NE(box, nullptr);
        heights[withPicture] = box->Height();
        doc.DiscardLayout();
    }
    EXPECT_EQ(heights[1], heights[0]);
}

// Selected drop-cap letters show selected over their whole box, and the caret before them stands
// on them, though their line's own height only carries the distance to the text.
TEST(RtfLayout, TheSelectionAndTheCaretStandOnADropCapsLetters) {
    testing_support::LayoutFonts fonts;
    model::TDoc doc(true);
    Read(doc, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\fs24 {\\pard\\dropcapli3\\dropcapt1 S\\par}"
              "\\pard econd line of text that runs on beside the letter for a while\\par}");
    doc.CompletePagination();
    ASSERT_GT(doc.pages.Count(), 0);
    const TBox* box = DropCapBoxOf(*doc.pages.GetAs<layout::TPage>(0));
    ASSERT_NE(box, nullptr);
    layout::TLine* letters = layout::LineAt(*doc.Paragraph(0), 0);
    ASSERT_TRUE(letters && letters->IsDropCap() && letters->Box == box);
    doc.SetSelection(0, 0, 0, 1, 0);
    layout::TViewPaint view;
    view.selection = CreateRectRgn(0, 0, 0, 0);
    layout::SetViewPaint(&view);
    HDC dc = CreateCompatibleDC(nullptr);
    layout::PaintLine(*letters, dc, 0, 0);
    RECT selected{};
    GetRgnBox(view.selection, &selected);
    EXPECT_EQ(selected.top, 0);
    EXPECT_EQ(selected.bottom, doc.TwipsToPixelsY(box->Height()));
    EXPECT_GT(selected.right, selected.left);
    layout::SetViewPaint(nullptr);
    DeleteDC(dc);
    DeleteObject(view.selection);
    // The caret before the letters stands on them, not above their box.
    doc.SetSelection(0, 0, 0, 0, 0);
    doc.UpdateCaretShape();
    doc.ComputeCaretPosition();
    const POINT origin = layout::MapBoxScreenPointToAncestor(box, POINT{0, 0}, nullptr);
    EXPECT_GE(doc.caret.position.y, origin.y);
    EXPECT_LT(doc.caret.position.y, origin.y + doc.TwipsToPixelsY(box->Height()));
    doc.DiscardLayout();
}

// An outer row whose cell holds a nested table of many one-line rows, after text that fills
// part of the page: the row may split, so it breaks inside its nested table (whose rows are
// the cell's paragraphs), the first rows staying on the first page below the text, instead of
// moving whole and leaving the page's foot empty. Paragraphs that keep with the next keep the
// row with the next row, not the cell's text together; a row that may not split still moves.
TEST(RtfLayout, ARowHoldingANestedTableBreaksInsideItAcrossPages) {
    testing_support::LayoutFonts fonts;
    const struct {
        const char* name;
        const char* nestedParagraph;  // the nested cells' paragraph properties
        const char* cellBefore;       // text of the outer cell before its nested table
        const char* outerRow;         // the outer row's properties
        bool splits;
    } cases[] = {
        {"plain nested rows", "", "", "", true},
        {"nested rows keeping with the next", "\\keepn", "", "", true},
        {"text above, kept with the nested rows", "\\keepn\\keep", "\\pard\\intbl\\keepn Above\\par ", "", true},
        {"outer row that may not split", "\\keepn", "", "\\trkeep", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\fs24 ";
        for (int i = 0; i < 25; ++i)
            rtf += "\\pard Filler paragraph " + std::to_string(i) + "\\par ";
        rtf += c.cellBefore;
        for (int r = 0; r < 40; ++r)
            rtf += std::string("\\pard\\intbl\\itap2") + c.nestedParagraph + " nested row " + std::to_string(r) +
                   "\\nestcell{\\*\\nesttableprops\\trowd\\cellx3000\\nestrow}{\\nonesttables\\par}";
        rtf += std::string("\\pard\\intbl\\itap1 outer end\\cell\\trowd") + c.outerRow + "\\cellx6000\\row\\pard after\\par}";
        model::TDoc doc(true);
        Read(doc, rtf);
        doc.CompletePagination();
        ASSERT_TRUE(doc.PaginatedToEnd());
        ASSERT_GE(doc.pages.Count(), 2);
        auto pageOf = [&](int p) {
            const model::TPar& par = *doc.Paragraph(p);
            const layout::TLine* line = par.LineCount() > 0 ? layout::LineAt(par, 0) : nullptr;
            return line && line->Box ? doc.pages.IndexOf(layout::PageOfBox(*line->Box)) : -1;
        };
        // The nested rows are the outer cell's paragraphs, one each, after the filler.
        const int firstNested = 25 + (*c.cellBefore ? 1 : 0), lastNested = firstNested + 39;
        ASSERT_TRUE(doc.IsInTable(lastNested));
        EXPECT_EQ(pageOf(24), 0);
        EXPECT_EQ(pageOf(firstNested), c.splits ? 0 : 1);
        EXPECT_EQ(pageOf(lastNested), 1);
        // Every nested row stands once, in page order.
        int previous = pageOf(firstNested);
        for (int p = firstNested; p <= lastNested; ++p) {
            const int page = pageOf(p);
            EXPECT_GE(page, previous) << p;
            previous = page;
        }
        doc.DiscardLayout();
    }
}

}  // namespace

namespace {

// Every x of every line placed on the document's pages, with whether its positions could be
// given back.
struct PlacedLine {
    layout::TLine* line;
    std::vector<std::int32_t> x;
};

void CollectPlacedLines(const TBox& box, std::vector<PlacedLine>& out) {
    for (int i = 0; i < box.LineCount(); ++i)
        if (layout::TLine* line = box.LineAt(i)) {
            std::vector<std::int32_t> x(static_cast<std::size_t>(std::max(0, line->CharCount)) + 1);
            layout::CopyX(*line, x.data());
            out.push_back({line, std::move(x)});
        }
    for (int i = 0; i < box.Count(); ++i)
        if (const TBox* sub = box.SubBox(i))
            CollectPlacedLines(*sub, out);
}

// Paginates doc as printing does (every line keeps its positions), then has every line give its
// positions back and measure them again: each x must come out as laid out. The count of lines
// that gave them back.
int ExpectPositionsMeasuredAgainMatch(model::TDoc& doc, const std::string& name) {
    doc.SetSwitch(model::DocSwitch::PrinterDrawing, true);
    doc.CompletePagination();
    doc.SetSwitch(model::DocSwitch::PrinterDrawing, false);
    std::vector<PlacedLine> lines;
    for (int p = 0; p < doc.pages.Count(); ++p)
        CollectPlacedLines(*doc.pages.GetAs<layout::TPage>(p), lines);
    int dropped = 0;
    for (PlacedLine& placed : lines) {
        const layout::TLine& line = *placed.line;
        EXPECT_FALSE(line.HasDroppedPositions()) << name;
        if (!layout::DropPositions(*placed.line))
            continue;
        ++dropped;
        EXPECT_TRUE(line.HasDroppedPositions());
        std::vector<std::int32_t> again(placed.x.size());
        layout::CopyX(line, again.data());
        EXPECT_FALSE(line.HasDroppedPositions());
        EXPECT_EQ(again, placed.x) << name << ", paragraph " << line.Par->index << ", line " << line.Index;
    }
    return dropped;
}

}  // namespace

// Lines of pages out of view give their positions back and measure them again when read: after
// alignment, justification, hyphens, list numbers, tab stops of every kind, mixed fonts and
// sizes, kerning, note references and table cells, every x comes out as first laid out.
TEST(RtfLayout, LinesMeasuredAgainGiveTheirPositionsBack) {
    testing_support::LayoutFonts fonts;
    layout_test::FakeHyphenation hyphenation;
    hyphenation.every = 3;
    layout::SetHyphenationService(&hyphenation);
    std::string words;
    for (int i = 0; i < 12; ++i)
        words += " {\\b bold} word{\\fs32  larger} {\\f1 sans} a hyphenation{\\up4 up} {\\i italic}";
    std::string rtf =
        "{\\rtf1\\ansi\\deff0\\hyphauto1\\hyphhotz0{\\fonttbl{\\f0 Liberation Serif;}{\\f1 Liberation Sans;}}"
        "{\\*\\listtable{\\list\\listid1{\\listlevel\\levelnfc0\\levelstartat1\\leveljc0\\levelfollow0"
        "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\fs24 ";
    for (const char* look : {"\\qj", "\\qc", "\\qr", "\\ql\\fi-400\\li800", "\\qj\\kerning1\\expndtw20", "\\qj\\ls1"})
        rtf += std::string("\\pard") + look + words + "\\par ";
    rtf += "\\pard\\qj\\tx1500\\tqr\\tx4000\\tqc\\tx5500\\tqdec\\tx7500 left\\tab right\\tab centre\\tab 12.345";
    rtf += words + "\\tab 7.5\\par ";
    rtf += "\\pard\\qj note{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} the note" + words + "}" + words + "\\par ";
    rtf += "\\trowd\\cellx3000\\cellx6000\\pard\\intbl\\qj" + words + "\\cell\\qc" + words + "\\cell\\row ";
    rtf += "\\pard\\qj" + words + "\\line" + words + "\\page" + words + "\\par}";
    model::TDoc doc(true);
    Read(doc, rtf);
    const int dropped = ExpectPositionsMeasuredAgainMatch(doc, "crafted");
    EXPECT_GT(dropped, 100);
    EXPECT_FALSE(hyphenation.asked.empty());
    doc.DiscardLayout();
    layout::SetHyphenationService(nullptr);
}

// The same for every RTF document of the corpus that loads.
TEST(RtfLayout, CorpusLinesMeasuredAgainGiveTheirPositionsBack) {
    testing_support::LayoutFonts fonts;
    std::ifstream manifest(std::string(QUILLORA_CORPUS_DIR) + "/MANIFEST.tsv");
    ASSERT_TRUE(manifest);
    int documents = 0, dropped = 0;
    for (std::string row; std::getline(manifest, row);) {
        std::vector<std::string> fields;
        for (std::size_t start = 0, tab;; start = tab + 1) {
            tab = row.find('\t', start);
            fields.push_back(row.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
        }
        if (fields.size() < 5 || fields[1] != "rtf" || fields[4] != "loads")
            continue;
        const std::string bytes = testing_support::ReadFile(std::string(QUILLORA_CORPUS_DIR) + "/" + fields[0]);
        model::TDoc doc(true);
        files::OpenContext open(doc, bytes.data(), bytes.size());
        if (!files::ReadRtf(open))
            continue;
        ++documents;
        dropped += ExpectPositionsMeasuredAgainMatch(doc, fields[0]);
        doc.DiscardLayout();
    }
    EXPECT_GT(documents, 20);
    EXPECT_GT(dropped, 200);
}

// A document paginated without a view keeps no positions on its pages' lines until something
// reads them; one paginated for printing keeps them all.
TEST(RtfLayout, PagesOutOfViewKeepNoPositionsUntilRead) {
    testing_support::LayoutFonts fonts;
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\fs24\\qj ";
    for (int p = 0; p < 80; ++p)
        rtf += "a paragraph long enough to take several lines of the page, justified, with words and more words\\par ";
    rtf += "}";
    for (const bool printing : {false, true}) {
        SCOPED_TRACE(printing);
        model::TDoc doc(true);
        Read(doc, rtf);
        doc.SetSwitch(model::DocSwitch::PrinterDrawing, printing);
        doc.CompletePagination();
        doc.SetSwitch(model::DocSwitch::PrinterDrawing, false);
        ASSERT_GT(doc.pages.Count(), 1);
        int placed = 0, given = 0;
        for (int p = 0; p < doc.ParagraphCount(); ++p)
            for (int i = 0; i < doc.Paragraph(p)->LineCount(); ++i) {
                const layout::TLine& line = *layout::LineAt(*doc.Paragraph(p), i);
                placed += line.Box && line.CharCount > 0;
                given += line.HasDroppedPositions();
            }
        EXPECT_GE(placed, 80);
        EXPECT_EQ(given, printing ? 0 : placed);
        if (!printing) {
            const layout::TLine& line = *layout::LineAt(*doc.Paragraph(40), 0);
            EXPECT_GT(line.X(line.CharCount), line.X(0));
            EXPECT_FALSE(line.HasDroppedPositions());
        }
        doc.DiscardLayout();
    }
}

// The same for text whose x the crafted document above does not reach: hidden text, page and
// date fields, right-to-left and complex-script runs, capitals, small capitals, bar and leader
// tabs, and two text columns.
TEST(RtfLayout, LinesMeasuredAgainKeepTheirXInFieldsScriptsAndColumns) {
    testing_support::LayoutFonts fonts;
    std::string words;
    for (int i = 0; i < 10; ++i)
        words += " word {\\v hidden text} {\\caps caps} {\\scaps Small} "
                 "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} {\\field{\\*\\fldinst DATE}{\\fldrslt 18.12.2026}} "
                 "{\\rtlch\\u1513?\\u1500?\\u1493?\\u1501? \\u1593?\\u1585?\\u1576?\\u1610?} \\u2325?\\u2381?\\u2359? more";
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}{\\f1 Liberation Sans;}}\\fs24 ";
    for (const char* look : {"\\qj", "\\qc\\rtlpar", "\\qj\\tb2000\\tldot\\tx4000\\tlhyph\\tqr\\tx6000"})
        rtf += std::string("\\pard") + look + words + "\\tab x\\tab y\\par ";
    rtf += "\\sect\\sbknone\\cols2\\pard\\qj" + words + words + words + "\\par}";
    model::TDoc doc(true);
    Read(doc, rtf);
    EXPECT_GT(ExpectPositionsMeasuredAgainMatch(doc, "fields and scripts"), 20);
    doc.DiscardLayout();
}

// A document whose table of line start formats is full reuses its last slot for each new
// format: a line that started in that slot would be measured again in another line's format.
TEST(RtfLayout, LinesInTheReusedStartFormatKeepTheirPositions) {
    testing_support::LayoutFonts fonts;
    std::string words;
    for (int i = 0; i < 30; ++i)
        words += " {\\b bold words that run on} {\\fs40 large words} {\\f1\\fs16 small sans words} plain";
    model::TDoc doc(true);
    Read(doc, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}{\\f1 Liberation Sans;}}\\fs24\\pard" + words + "\\par}");
    // Every slot but the last taken by formats no text of the document has.
    std::vector<model::CharFormat> filler(model::kMaxAttrStates - 1, model::DefaultCharFormat());
    for (std::size_t i = 0; i < filler.size(); ++i)
        filler[i][model::CharSlot::Size] = 100000 + static_cast<std::int32_t>(i);
    doc.attributeStates.Append(filler.data(), static_cast<int>(filler.size() * sizeof(model::CharFormat)));
    EXPECT_GT(ExpectPositionsMeasuredAgainMatch(doc, "full start formats"), 0);
    doc.DiscardLayout();
}

// A paragraph edited on a page out of view waits to be laid out again; its lines read before
// then are measured from the text as it now stands, in whatever form the old line bounds cut it.
TEST(RtfLayout, LinesOfAnEditedParagraphReadBeforeItsLayoutStayInOrder) {
    testing_support::LayoutFonts fonts;
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}{\\f1 Liberation Sans;}}\\fs24\\qj ";
    for (int p = 0; p < 60; ++p) {
        if (p % 2)
            for (int i = 0; i < 12; ++i) rtf += "{\\b b}{\\i i}{\\fs40 L}\\tab{\\f1 s}x{\\super\\chftn}{\\footnote\\pard n}";
        else
            for (int i = 0; i < 12; ++i) rtf += "plain words of a paragraph ";
        rtf += "\\par ";
    }
    rtf += "}";
    model::TDoc doc(true);
    Read(doc, rtf);
    doc.CompletePagination();
    int dropped = 0;
    for (int p = 0; p + 1 < 60; ++p) {
        model::TPar& par = *doc.Paragraph(p);
        const model::TPar& other = *doc.Paragraph(p % 2 ? p - 1 : p + 1);
        std::vector<std::uint8_t> bytes(other.Stream().Data(), other.Stream().Data() + other.Stream().Size());
        par.SetStream(bytes.data(), static_cast<int>(bytes.size()));
        for (int i = 0; i < par.LineCount(); ++i) {
            const layout::TLine& line = *layout::LineAt(par, i);
            std::vector<std::int32_t> x(static_cast<std::size_t>(std::max(0, line.CharCount)) + 1);
            dropped += line.HasDroppedPositions();
            layout::CopyX(line, x.data());
            EXPECT_TRUE(std::is_sorted(x.begin(), x.end())) << p << ", line " << i;
        }
    }
    EXPECT_GT(dropped, 20);
    doc.DiscardLayout();
}
