// Layout of small RTF documents read by the program's own reader and paginated in Print Layout
// with the headless fonts: table rows of exact height, and paragraphs of a document whose default
// language and font are not the program's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../files/LayoutFonts.h"
#include "files/RtfReader.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "model/Document.h"
#include "model/FormatRecords.h"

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

}  // namespace
