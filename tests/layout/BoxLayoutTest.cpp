#include "layout/BoxLayout.h"

#include <algorithm>

#include "PageFixture.h"
#include "layout/Pagination.h"
#include "model/DocObjects.h"
#include "model/Shapes.h"

namespace {

using namespace layout;
namespace ParAttr = model::ParAttr;

class BoxLayoutTest : public layout_test::PageTest {
protected:
    BoxLayoutTest() {
        while (doc_->ParagraphCount() < 4)
            doc_->AppendParagraph(0);
    }
    void Set(int paragraph, int attr, std::int32_t value) {
        model::SetParFormatAttr(doc_->Paragraph(paragraph)->format, attr, value);
    }
};

TEST_F(BoxLayoutTest, AutomaticSpaceBeforeFollowsListsAndPageTop) {
    struct Case {
        const char* name;
        std::int32_t list1, list2, spaceBefore;
        bool blockHasLines, atPageTop, afterForcedBreak, pageBreakBefore;
        std::int32_t previousAfter, expected;
    } cases[] = {
        {"same list", 7, 7, kAutoSpacing, true, false, false, false, 0, 0},
        {"different lists", 7, 8, kAutoSpacing, true, false, false, false, 0, 280},
        {"no list", 0, 0, kAutoSpacing, true, false, false, false, 0, 280},
        {"empty block", 7, 8, kAutoSpacing, false, false, false, false, 0, 0},
        {"less the space after above", 0, 0, 400, true, false, false, false, 150, 250},
        {"never below zero", 0, 0, 100, true, false, false, false, 150, 0},
        {"top of page", 0, 0, 400, true, true, false, false, 0, 0},
        {"top of page after a forced break", 0, 0, 400, true, true, true, false, 0, 400},
        {"top of page with page break before", 0, 0, 400, true, true, false, true, 0, 400},
    };
    for (const Case& c : cases) {
        Set(1, ParAttr::List, c.list1);
        Set(2, ParAttr::List, c.list2);
        Set(2, ParAttr::SpaceBefore, c.spaceBefore);
        Set(2, ParAttr::PageBreakBefore, c.pageBreakBefore);
        SpaceBeforeContext context;
        context.blockHasLines = c.blockHasLines;
        context.atPageTop = c.atPageTop;
        context.afterForcedBreak = c.afterForcedBreak;
        context.previousSpaceAfter = c.previousAfter;
        EXPECT_EQ(EffectiveSpaceBefore(*doc_, 2, context), c.expected) << c.name;
    }
}

TEST_F(BoxLayoutTest, SpaceBeforeNextToTablesAndContextualSpacing) {
    Set(2, ParAttr::SpaceBefore, kAutoSpacing);
    SpaceBeforeContext context;
    context.afterTable = true;
    EXPECT_EQ(EffectiveSpaceBefore(*doc_, 2, context), 280);  // even with an empty block

    context = SpaceBeforeContext{};
    context.blockHasLines = true;
    Set(2, ParAttr::ContextualSpacing, 1);
    EXPECT_EQ(EffectiveSpaceBefore(*doc_, 2, context), 0);  // same style above
    Set(1, ParAttr::Style, 3);
    EXPECT_EQ(EffectiveSpaceBefore(*doc_, 2, context), 280);
    context.firstOfStory = true;
    EXPECT_EQ(EffectiveSpaceBefore(*doc_, 2, context), 0);
}

TEST_F(BoxLayoutTest, EffectiveSpaceAfter) {
    Set(1, ParAttr::SpaceAfter, kAutoSpacing);
    EXPECT_EQ(EffectiveSpaceAfter(*doc_, 1, false), 280);
    EXPECT_EQ(EffectiveSpaceAfter(*doc_, 1, true), 0);  // last of its story
    Set(1, ParAttr::List, 5);
    Set(2, ParAttr::List, 5);
    EXPECT_EQ(EffectiveSpaceAfter(*doc_, 1, false), 0);
    Set(2, ParAttr::InTable, 1);
    EXPECT_EQ(EffectiveSpaceAfter(*doc_, 1, false), 280);  // right before a table
    Set(1, ParAttr::SpaceAfter, 120);
    Set(1, ParAttr::ContextualSpacing, 1);
    EXPECT_EQ(EffectiveSpaceAfter(*doc_, 1, false), 120);
    Set(2, ParAttr::InTable, 0);
    EXPECT_EQ(EffectiveSpaceAfter(*doc_, 1, false), 0);  // next has the same style
}

TEST_F(BoxLayoutTest, GrowBoxAsksTheParentsAndHonoursLimits) {
    TBox* block = AddLayoutBox(*area_, BoxKind::Box);
    block->BoxFlags = BoxFlag::TextBlock;
    std::int32_t granted = 0;
    ASSERT_TRUE(GrowBox(area_, block, 600, false, granted));
    EXPECT_EQ(granted, 600);
    EXPECT_EQ(block->Height(), 600);
    EXPECT_EQ(area_->Height(), 600);
    EXPECT_EQ(column_->Height(), 600);

    column_->Limit = 1000;
    EXPECT_FALSE(GrowBox(area_, block, 600, false, granted));
    EXPECT_EQ(block->Height(), 600);  // nothing changed
    EXPECT_EQ(area_->Height(), 600);
    EXPECT_TRUE(GrowBox(area_, block, 600, true, granted));
    EXPECT_EQ(granted, 400);
    EXPECT_EQ(block->Height(), 1000);
    EXPECT_EQ(column_->Height(), 1000);

    block->Limit = 1000;
    EXPECT_FALSE(GrowBox(area_, block, 10, true, granted));
}

// A cell of a row with an exact height takes all its text, which the painter clips, while the
// table makes room only for the row's height; a row of at-least height grows the table with it.
TEST_F(BoxLayoutTest, ExactRowHeightLetsACellTakeItsTextButNotTheTableGrow) {
    auto row = std::make_unique<model::TTableRow>();
    auto* table = static_cast<TTableBox*>(AddLayoutBox(*area_, BoxKind::Table));
    auto* cell = static_cast<TCellBox*>(AddLayoutBox(*table, BoxKind::Cell));
    cell->Row = row.get();
    TBox* text = AddLayoutBox(*cell, BoxKind::Box);
    std::int32_t granted = 0;
    row->record.height = -300;
    EXPECT_TRUE(GrowBox(cell, text, 200, false, granted));
    EXPECT_EQ(table->Height(), 200);
    EXPECT_TRUE(GrowBox(cell, text, 500, false, granted));
    EXPECT_EQ(text->Height(), 700);
    EXPECT_EQ(cell->Height(), 700);
    EXPECT_EQ(table->Height(), 300);
    row->record.height = 300;
    EXPECT_TRUE(GrowBox(cell, text, 100, false, granted));
    EXPECT_EQ(table->Height(), 800);
}

TEST_F(BoxLayoutTest, BoxAtPageTopOnlyWithoutTextAboveIt) {
    model::TPar& par = Lay("one", 5000);
    TBox* first = AddLayoutBox(*area_, BoxKind::Box);
    EXPECT_TRUE(IsBoxAtPageTop(*first));
    TBox* second = AddLayoutBox(*area_, BoxKind::Box);
    EXPECT_FALSE(IsBoxAtPageTop(*second));

    TBox* nextSection = AddLayoutBox(*page_, BoxKind::Box);
    nextSection->BoxFlags = BoxFlag::SectionBlock;
    TBox* nextColumn = AddLayoutBox(*nextSection, BoxKind::Box);
    nextColumn->BoxFlags = BoxFlag::Column;
    TBox* later = AddLayoutBox(*GetPageArea(nextColumn, AreaKind::Main), BoxKind::Box);
    EXPECT_TRUE(IsBoxAtPageTop(*later));
    first->PlaceLine(Line(par, 0));
    EXPECT_FALSE(IsBoxAtPageTop(*first));
    EXPECT_FALSE(IsBoxAtPageTop(*later));  // an earlier section block holds text
}

TEST_F(BoxLayoutTest, AlignmentPlacesSubBoxesInTheFreeHeight) {
    TBox* footer = AddLayoutBox(*page_, BoxKind::Box);
    footer->Bounds = RECT{0, 14000, 9000, 15000};
    footer->Insets = RECT{0, 100, 0, 100};
    TBox* a = AddLayoutBox(*footer, BoxKind::Box);
    a->Bounds.bottom = 200;
    TBox* b = AddLayoutBox(*footer, BoxKind::Box);
    b->Bounds.bottom = 300;
    struct Case {
        void (*align)(TBox&);
        std::int32_t aTop, bTop;
    } cases[] = {{AlignBoxContentTop, 100, 300}, {AlignBoxContentMiddle, 250, 450}, {AlignBoxContentBottom, 400, 600}};
    for (const Case& c : cases) {
        c.align(*footer);
        EXPECT_EQ(a->Bounds.top, c.aTop);
        EXPECT_EQ(b->Bounds.top, c.bTop);
        EXPECT_EQ(b->Height(), 300);
    }
}

}  // namespace

namespace {

using namespace layout;
namespace ParAttr = model::ParAttr;

// Paragraphs laid into the main area of a one-column page whose column is limit lines high.
class LayoutBoxTest : public BoxLayoutTest {
protected:
    // Each word of the box face is 720 twips; a column 1000 wide holds one word a line.
    void Paragraphs(const std::vector<std::string>& texts) {
        while (doc_->ParagraphCount() < static_cast<int>(texts.size()))
            doc_->AppendParagraph(0);
        for (size_t i = 0; i < texts.size(); ++i)
            model_test::Load(*doc_->Paragraph(static_cast<int>(i)), model_test::Stream().Text(texts[i]).End());
        count_ = static_cast<int>(texts.size());
        column_->Bounds.right = 1000;
        area_->Bounds.right = 1000;
        lineHeight_ = Line(Lay(texts[0], 1000), 0).Height;
    }
    int Run(int limitLines, model::DocRange& range) {
        column_->Limit = limitLines * lineHeight_;
        range = model::DocRange{{0, 0, 0, 0}, {count_, 0, 0, 0}};
        return LayoutBox(*area_, range);
    }
    // Lays out texts ("aa" and "bb" unless given) afresh in a column width twips wide, up to ten
    // lines, beside one shape that setUp shapes once the lines' height is known. The page owns its
    // shape list: filled, not swapped for another.
    template <typename SetUp>
    int RunBesideShape(SetUp setUp, const std::vector<std::string>& texts = {"aa", "bb"}, std::int32_t width = 1000) {
        Paragraphs(texts);
        column_->Bounds.right = area_->Bounds.right = width;
        ReleaseSubBoxes(*area_);
        area_->Bounds.bottom = column_->Bounds.bottom = section_->Bounds.bottom = 0;
        model::TShape shape(nullptr);
        setUp(shape);
        page_->Shapes->Clear();
        page_->Shapes->Add(&shape);
        model::DocRange range;
        const int result = Run(10, range);
        page_->Shapes->Clear();
        return result;
    }
    int count_ = 0;
    std::int32_t lineHeight_ = 0;
};

TEST_F(LayoutBoxTest, LinesStackAndTheRangeAdvances) {
    Paragraphs({"aa", "bb cc dd"});
    model::DocRange range;
    const int result = Run(10, range);
    EXPECT_EQ(result, LayoutResult::Completed);
    EXPECT_EQ(Placed(0), 1);
    EXPECT_EQ(Placed(1), 3);
    EXPECT_EQ(Line(*doc_->Paragraph(1), 2).Top, 3 * lineHeight_);
    EXPECT_EQ(range.start.paragraph, 2);
}

TEST_F(LayoutBoxTest, WidowControlMovesTheLastTwoLines) {
    Paragraphs({"aa", "bb cc dd ee"});
    model::SetParFormatAttr(doc_->Paragraph(1)->format, ParAttr::WidowControl, 1);
    model::DocRange range;
    const int result = Run(4, range);  // room for the first and three lines of the second
    EXPECT_EQ(result, LayoutResult::TextLeft);
    EXPECT_EQ(Placed(1), 2);
    EXPECT_EQ(range.start.paragraph, 1);
    EXPECT_EQ(range.start.offset, Line(*doc_->Paragraph(1), 2).CharOffset);
}

TEST_F(LayoutBoxTest, OrphanControlMovesTheParagraphWhole) {
    Paragraphs({"aa", "bb cc dd ee"});
    model::SetParFormatAttr(doc_->Paragraph(1)->format, ParAttr::WidowControl, 1);
    model::DocRange range;
    Run(2, range);
    EXPECT_EQ(Placed(0), 1);
    EXPECT_EQ(Placed(1), 0);
    EXPECT_EQ(range.start.paragraph, 1);
    EXPECT_EQ(range.start.offset, 0);
    EXPECT_EQ(area_->Count(), 1);  // the second paragraph's block was given back
}

TEST_F(LayoutBoxTest, KeepWithNextChainMovesUnlessItStartsThePage) {
    Paragraphs({"aa", "bb", "cc dd ee"});
    model::SetParFormatAttr(doc_->Paragraph(1)->format, ParAttr::KeepWithNext, 1);
    model::DocRange range;
    Run(3, range);
    EXPECT_EQ(Placed(0), 1);
    EXPECT_EQ(Placed(1), 0);
    EXPECT_EQ(Placed(2), 0);
    EXPECT_EQ(range.start.paragraph, 1);

    ReleaseSubBoxes(*area_);
    area_->Bounds.bottom = 0;
    column_->Bounds.bottom = 0;
    section_->Bounds.bottom = 0;
    model::SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::KeepWithNext, 1);
    Run(3, range);  // the chain starts at the top of the page: it is split
    EXPECT_EQ(Placed(0), 1);
    EXPECT_EQ(Placed(1), 1);
    EXPECT_EQ(Placed(2), 1);
    EXPECT_EQ(range.start.paragraph, 2);
}

// A page break inside a chain ends the page there: the chain's text before the break stays,
// the rest starts the next page, with no page holding the break alone.
TEST_F(LayoutBoxTest, APageBreakInAKeepWithNextChainEndsThePageThere) {
    Paragraphs({"aa", "bb", "cc"});
    for (int p : {1, 2}) {
        SCOPED_TRACE(p);
        model_test::Load(*doc_->Paragraph(p),
                         model_test::Stream().Tag(model::TagType::Special, model::CharCode::PageBreak).Text("bb").End());
        model::SetParFormatAttr(doc_->Paragraph(1)->format, ParAttr::KeepWithNext, 1);
        ReleaseSubBoxes(*area_);
        area_->Bounds.bottom = column_->Bounds.bottom = section_->Bounds.bottom = 0;
        model::DocRange range;
        const int result = Run(10, range);
        EXPECT_TRUE(result & LayoutResult::PageBreak);
        EXPECT_EQ(Placed(0), 1);
        EXPECT_EQ(Placed(1), 1);
        EXPECT_EQ(Placed(p), 1) << "the break's line";
        EXPECT_EQ(range.start.paragraph, p);
        EXPECT_GT(range.start.offset, 0);
        model_test::Load(*doc_->Paragraph(p), model_test::Stream().Text(p == 1 ? "bb" : "cc").End());
    }
}

TEST_F(LayoutBoxTest, SpaceBeforeIsDroppedAtThePageTop) {
    Paragraphs({"aa", "bb"});
    model::SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::SpaceBefore, 400);
    model::SetParFormatAttr(doc_->Paragraph(1)->format, ParAttr::SpaceBefore, 400);
    model::DocRange range;
    Run(10, range);
    EXPECT_EQ(Line(*doc_->Paragraph(0), 0).Height, lineHeight_);
    EXPECT_EQ(Line(*doc_->Paragraph(1), 0).Height, lineHeight_ + 400);
    EXPECT_EQ(Line(*doc_->Paragraph(1), 0).Top, lineHeight_);
}

TEST_F(LayoutBoxTest, LinesEndAtTheRightIndent) {
    Paragraphs({"aa bb", "aa", "aa"});
    column_->Bounds.right = area_->Bounds.right = 2000;
    const struct {
        int alignment;
        std::int32_t rightIndent;
    } pars[] = {{0, 1000}, {1, 400}, {2, 400}};
    for (int p = 0; p < 3; ++p) {
        Set(p, ParAttr::Alignment, pars[p].alignment);
        Set(p, ParAttr::RightIndent, pars[p].rightIndent);
    }
    model::DocRange range;
    Run(10, range);
    // "aa bb" fits in the column but not within 1000.
    EXPECT_EQ(Placed(0), 2);
    const TLine& centred = Line(*doc_->Paragraph(1), 0);
    EXPECT_GT(centred.X(0), 0);
    EXPECT_NEAR(centred.X(0) + centred.X(2), TwipsToLayout(1600), 1);  // as far from either edge
    EXPECT_EQ(Line(*doc_->Paragraph(2), 0).X(2), TwipsToLayout(1600));
}

// A range ending inside a paragraph places its text up to that offset and no further; the rest
// goes on from there, and laid out whole again the paragraph breaks as it did before.
TEST_F(LayoutBoxTest, ARangeEndingInsideAParagraphEndsItsLinesThere) {
    Paragraphs({"aa bb cc dd ee ff"});
    auto fresh = [&] {
        ReleaseSubBoxes(*area_);
        area_->Bounds.bottom = column_->Bounds.bottom = section_->Bounds.bottom = 0;
        column_->Bounds.right = area_->Bounds.right = 1700;  // two words a line
        column_->Limit = 10 * lineHeight_;
    };
    const model::TPar& par = *doc_->Paragraph(0);
    auto end = [&](int line) { return Line(par, line).CharOffset + Line(par, line).CharCount; };
    fresh();
    model::DocRange range{{0, 0, 0, 0}, {0, 9, 0, 0}};  // up to "dd"
    EXPECT_EQ(LayoutBox(*area_, range), LayoutResult::Completed);
    EXPECT_EQ(range.start.offset, 9);
    ASSERT_GE(par.LineCount(), 3);
    EXPECT_EQ(end(0), 6);
    EXPECT_EQ(end(1), 9);
    EXPECT_EQ(Placed(0), 2);

    model::DocRange rest{{0, 9, 0, 0}, {1, 0, 0, 0}};
    EXPECT_EQ(LayoutBox(*area_, rest), LayoutResult::Completed);
    EXPECT_EQ(end(1), 9) << "the placed line keeps its end";
    EXPECT_EQ(Line(par, 2).CharOffset, 9);
    EXPECT_EQ(Placed(0), par.LineCount());

    fresh();
    model::DocRange whole{{0, 0, 0, 0}, {1, 0, 0, 0}};
    EXPECT_EQ(LayoutBox(*area_, whole), LayoutResult::Completed);
    EXPECT_EQ(par.LineCount(), 3);
    EXPECT_EQ(end(1), 12);
}

TEST_F(LayoutBoxTest, TextUnderACollapsedHeadingIsSkipped) {
    Paragraphs({"aa", "bb", "cc", "dd"});
    const int outline[] = {0, 9, 9, 0};
    for (int p = 0; p < 4; ++p)
        Set(p, ParAttr::OutlineLevel, outline[p]);
    Set(0, ParAttr::Collapsed, 1);
    doc_->MarkCollapsedRangesDirty();
    model::DocRange range;
    EXPECT_EQ(Run(10, range), LayoutResult::Completed);
    EXPECT_EQ(Placed(1) + Placed(2), 0);
    ASSERT_EQ(Placed(3), 1);
    EXPECT_EQ(Line(*doc_->Paragraph(3), 0).Top, lineHeight_);
}

TEST_F(LayoutBoxTest, SpaceAfterMayHangBelowTheColumnFoot) {
    struct Case {
        std::int32_t room;  // beyond two lines
        int placed;
    } cases[] = {{0, 1}, {-1, 0}};
    for (const Case& c : cases) {
        Paragraphs({"aa", "bb"});
        Set(1, ParAttr::SpaceAfter, 400);
        ReleaseSubBoxes(*area_);
        area_->Bounds.bottom = column_->Bounds.bottom = section_->Bounds.bottom = 0;
        column_->Limit = 2 * lineHeight_ + c.room;
        model::DocRange range{{0, 0, 0, 0}, {2, 0, 0, 0}};
        LayoutBox(*area_, range);
        EXPECT_EQ(Placed(1), c.placed) << c.room;
        EXPECT_LE(area_->Height(), column_->Limit) << c.room;
    }
}

TEST_F(LayoutBoxTest, AParagraphOfOnlyASectionBreakGoesOnTheRowAbove) {
    Paragraphs({"aa", "", "cc"});
    model_test::Load(*doc_->Paragraph(1),
                     model_test::Stream().Tag(model::TagType::SectionBreak, doc_->Section(0)->Handle()));
    model::DocRange range;
    EXPECT_TRUE(Run(10, range) & LayoutResult::SectionBreak);
    ASSERT_EQ(Placed(1), 1);
    const TLine& above = Line(*doc_->Paragraph(0), 0);
    const TLine& mark = Line(*doc_->Paragraph(1), 0);
    EXPECT_EQ(mark.Top, above.Top);
    EXPECT_EQ(mark.X(0), above.X(above.CharCount));
    EXPECT_GE(mark.X(1) - mark.X(0), 150);
    EXPECT_TRUE(mark.Flags & LineFlag::ContinuesRow);
    EXPECT_TRUE(above.Flags & LineFlag::FollowedOnRow);
    EXPECT_EQ(mark.Box->CurY, lineHeight_);  // no height of its own
    EXPECT_EQ(range.start.paragraph, 2);
}

TEST_F(LayoutBoxTest, TallLineAtThePageTopIsPlacedAnyway) {
    Paragraphs({"aa", "bb"});
    model::DocRange range;
    column_->Limit = lineHeight_ / 2;
    range = model::DocRange{{0, 0, 0, 0}, {2, 0, 0, 0}};
    LayoutBox(*area_, range);
    EXPECT_EQ(Placed(0), 1);  // progress even though it does not fit
    EXPECT_EQ(Placed(1), 0);
    EXPECT_EQ(range.start.paragraph, 1);
}

TEST_F(LayoutBoxTest, FirstFootnoteReservesTheSeparator) {
    struct Case {
        std::int32_t extra;  // column height beyond two lines
        int placedSecond;
        std::int32_t separator;
    } cases[] = {{kNoteSeparatorTwips, 1, kNoteSeparatorTwips}, {kNoteSeparatorTwips - 1, 0, 0}};
    for (const Case& c : cases) {
        Paragraphs({"aa", "bb cc"});
        model::TPar& second = *doc_->Paragraph(1);
        second.Reformat(true, 1000);
        Line(second, 0).FootnoteRef = 1;
        ReleaseSubBoxes(*column_);
        column_->Bounds.bottom = section_->Bounds.bottom = 0;
        area_ = GetPageArea(column_, AreaKind::Main);
        area_->Bounds.right = 1000;
        column_->Limit = 2 * lineHeight_ + c.extra;
        model::DocRange range{{0, 0, 0, 0}, {2, 0, 0, 0}};
        EXPECT_EQ(LayoutBox(*area_, range), LayoutResult::TextLeft) << c.extra;
        EXPECT_EQ(Placed(1), c.placedSecond) << c.extra;
        TBox* notes = GetPageArea(column_, AreaKind::Footnotes);
        EXPECT_EQ(notes->Insets.top, c.separator) << c.extra;
        EXPECT_EQ(notes->Height(), c.separator) << c.extra;
    }
}

TEST_F(LayoutBoxTest, TextFlowsAroundTheFloatingShapesOfThePage) {
    struct Case {
        const char* name;
        std::int32_t wrapMode;
        bool pushed;  // the second paragraph starts below the shape
    } cases[] = {{"top and bottom", model::wmTopBottom, true}, {"square", model::wmSquare, true}, {"text ignores it", model::wmNone, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = RunBesideShape([&](model::TShape& shape) {
            shape.Props().wrapMode = c.wrapMode;
            // Across the whole column, from the second line down.
            shape.rect = RECT{0, lineHeight_, 1000, 2 * lineHeight_ + 100};
        });
        EXPECT_EQ(result, LayoutResult::Completed);
        EXPECT_EQ(Line(*doc_->Paragraph(0), 0).Top, 0);
        EXPECT_EQ(Line(*doc_->Paragraph(1), 0).Top, c.pushed ? 2 * lineHeight_ + 100 : lineHeight_);
        EXPECT_EQ(Placed(1), 1);
    }
}

// The segments left and right of a shape in the middle of the column form one row: they stand
// at one top, whatever space before the paragraph has or the page top takes from it.
TEST_F(LayoutBoxTest, SegmentsOfARowBesideAShapeShareTheirTop) {
    struct Case {
        const char* name;
        std::int32_t spaceBefore;
        std::vector<std::string> texts;
        int wrapped;  // the paragraph beside the shape
    } cases[] = {
        {"at the page top", 0, {"aa bb cc dd ee ff", "gg"}, 0},
        {"space before dropped at the page top", 240, {"aa bb cc dd ee ff", "gg"}, 0},
        {"space before below a paragraph", 240, {"xx", "aa bb cc dd ee ff"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set(c.wrapped, ParAttr::SpaceBefore, c.spaceBefore);
        // Room for one word on either side of the shape, down the first five lines.
        const int result = RunBesideShape(
            [&](model::TShape& shape) {
                shape.Props().wrapMode = model::wmSquare;
                shape.Props().SetProp(model::spWrapDistLeft, 0);
                shape.Props().SetProp(model::spWrapDistRight, 0);
                shape.rect = RECT{1000, 0, 1600, 5 * lineHeight_};
            },
            c.texts, 2600);
        Set(c.wrapped, ParAttr::SpaceBefore, 0);
        EXPECT_EQ(result, LayoutResult::Completed);
        const model::TPar& par = *doc_->Paragraph(c.wrapped);
        ASSERT_GE(par.LineCount(), 4);
        for (int i = 0; i + 1 < par.LineCount(); i += 2) {
            const TLine& left = Line(par, i);
            const TLine& right = Line(par, i + 1);
            ASSERT_EQ(left.Row, right.Row) << i;
            EXPECT_EQ(right.Top, left.Top) << i;
            EXPECT_EQ(right.SpaceBefore, left.SpaceBefore) << i;
            EXPECT_EQ(right.Height, left.Height) << i;
            EXPECT_LE(left.X(2), TwipsToLayout(1000)) << i;  // the word; its space may hang over
            EXPECT_GE(right.X(0), TwipsToLayout(1600)) << i;
        }
    }
}

TEST_F(LayoutBoxTest, TightAndThroughShapesKeepTextOutOfTheirOwnPolygonOnly) {
    // The rectangle spans the column from the second line down; its polygon is the left fifth
    // only (200 twips), so one 720-twip word still fits beside it.
    const std::vector<POINT> leftFifth{{0, 0}, {model::kWrapUnit / 5, 0}, {model::kWrapUnit / 5, model::kWrapUnit},
                                       {0, model::kWrapUnit}};
    struct Case {
        const char* name;
        std::int32_t wrapMode, wrapSide;
        bool ownPolygon;
        bool beside;  // the second paragraph stays on its line, right of the polygon
    } cases[] = {
        {"tight", model::wmTight, model::wsBoth, true, true},
        {"through", model::wmThrough, model::wsBoth, true, true},
        {"tight without a polygon of its own", model::wmTight, model::wsBoth, false, false},
        {"square ignores the polygon", model::wmSquare, model::wsBoth, true, false},
        {"tight with text on the left only", model::wmTight, model::wsLeft, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = RunBesideShape([&](model::TShape& shape) {
            shape.Props().wrapMode = c.wrapMode;
            shape.Props().wrapSide = c.wrapSide;
            if (c.ownPolygon)
                shape.Props().wrapPolygon = leftFifth;
            shape.rect = RECT{0, lineHeight_, 1000, 2 * lineHeight_ + 100};
        });
        EXPECT_EQ(result, LayoutResult::Completed);
        const TLine& second = Line(*doc_->Paragraph(1), 0);
        if (c.beside) {
            EXPECT_EQ(second.Top, lineHeight_);
            EXPECT_GE(second.X(0), TwipsToLayout(200));
        } else {
            EXPECT_EQ(second.Top, 2 * lineHeight_ + 100);
        }
    }
}

TEST_F(LayoutBoxTest, FootnoteBodiesGoIntoTheNotesAreaOrTheLineMovesOn) {
    struct Case {
        std::int32_t extra;  // column height beyond the two main lines and the note's line
        int placedSecond, placedNote;
    } cases[] = {{kNoteSeparatorTwips, 1, 1}, {kNoteSeparatorTwips - 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        Paragraphs({"aa", "b", "cc", "nn"});
        model::TField body, mark, endnote;
        body.kind = model::FieldKind::NoteBody;
        body.range = model::DocRange{{3, 0, 0, 0}, {4, 0, 0, 0}};
        mark.kind = model::FieldKind::NoteReference;
        mark.linked = &body;
        mark.number = 6;
        endnote.kind = model::FieldKind::NoteReference;
        endnote.endnote = 1;
        endnote.number = 2;
        model_test::Load(*doc_->Paragraph(0), model_test::Stream()
                                                   .Text("aa")
                                                   .Tag(model::TagType::ObjectStart, endnote.Handle())
                                                   .Tag(model::TagType::ObjectEnd, endnote.Handle())
                                                   .End());
        page_->NextFootnote = page_->NextEndnote = 1;
        model_test::Load(*doc_->Paragraph(1), model_test::Stream()
                                                   .Text("b")
                                                   .Tag(model::TagType::ObjectStart, mark.Handle())
                                                   .Text("1")
                                                   .Tag(model::TagType::ObjectEnd, mark.Handle())
                                                   .End());
        ReleaseSubBoxes(*column_);
        column_->Bounds.bottom = section_->Bounds.bottom = 0;
        area_ = GetPageArea(column_, AreaKind::Main);
        area_->Bounds.right = 1000;
        column_->Limit = 3 * lineHeight_ + c.extra;
        model::DocRange range{{0, 0, 0, 0}, {2, 0, 0, 0}};
        LayoutBox(*area_, range);
        EXPECT_EQ(Placed(1), c.placedSecond);
        EXPECT_EQ(Placed(3), c.placedNote);
        TBox* notes = GetPageArea(column_, AreaKind::Footnotes);
        EXPECT_EQ(notes->Height(), c.placedNote ? kNoteSeparatorTwips + lineHeight_ : 0);
        // Numbering on the next page goes on after the last note this one holds.
        EXPECT_EQ(page_->NextFootnote, c.placedNote ? 7 : 1);
        EXPECT_EQ(page_->NextEndnote, 3);
        ReleaseSubBoxes(*column_);  // before the fields go
    }
}

// Makes paragraph p "b" followed by the reference mark of a footnote whose body is paragraph
// note; the fields stay the caller's.
void ReferToFootnote(model::TDoc& doc, int p, int note, model::TField& body, model::TField& mark) {
    body.kind = model::FieldKind::NoteBody;
    body.range = model::DocRange{{note, 0, 0, 0}, {note + 1, 0, 0, 0}};
    mark.kind = model::FieldKind::NoteReference;
    mark.linked = &body;
    mark.number = 1;
    model_test::Load(*doc.Paragraph(p), model_test::Stream()
                                            .Text("b")
                                            .Tag(model::TagType::ObjectStart, mark.Handle())
                                            .Text("1")
                                            .Tag(model::TagType::ObjectEnd, mark.Handle())
                                            .End());
}

// Paragraph 1 refers to a footnote whose body, paragraph 3, is three lines long.
TEST_F(LayoutBoxTest, AFootnoteThatDoesNotFitRunsOverToTheNextPage) {
    struct Case {
        const char* name;
        bool startsPage;     // the referring line is the first of the page
        bool separatorRoom;  // the column has room for the separator beyond the main lines
        int noteLines;       // and for as many lines more beside one line for paragraph 2
        int placedNote;      // note lines on this page
        int waitingOffset;   // where the waiting rest of the note starts, -1: nothing waits
        int placedAfter;     // lines of paragraph 2, which the waiting note keeps off the page
    } cases[] = {
        {"whole", false, true, 3, 3, -1, 1},
        {"one line fits", false, true, 0, 1, 3, 0},
        {"at the page top with no room", true, false, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paragraphs({"aa", "b", "cc", "n1 n2 n3"});
        model::TField body, mark;
        ReferToFootnote(*doc_, 1, 3, body, mark);
        ReleaseSubBoxes(*column_);
        column_->Bounds.bottom = section_->Bounds.bottom = 0;
        model::ResetFragment(*(page_->Footnotes ? page_->Footnotes : (page_->Footnotes = model::AcquireFragment())));
        area_ = GetPageArea(column_, AreaKind::Main);
        area_->Bounds.right = 1000;
        const int first = c.startsPage ? 1 : 0;
        column_->Limit = (3 - first + c.noteLines) * lineHeight_ + (c.separatorRoom ? kNoteSeparatorTwips : 0);
        model::DocRange range{{first, 0, 0, 0}, {3, 0, 0, 0}};
        LayoutBox(*area_, range);
        EXPECT_EQ(Placed(1), 1);
        EXPECT_EQ(Placed(3), c.placedNote);
        EXPECT_EQ(Placed(2), c.placedAfter);
        const model::DocRange waiting = page_->Footnotes->GetRange(0);
        if (c.waitingOffset < 0) {
            EXPECT_TRUE(RangeEmpty(waiting));
        } else {
            EXPECT_EQ(page_->Footnotes->Count(), 1);
            EXPECT_EQ(waiting.start.paragraph, 3);
            EXPECT_EQ(waiting.start.offset, c.waitingOffset);
            EXPECT_EQ(waiting.end.paragraph, 4);
        }
        ReleaseSubBoxes(*column_);  // before the fields go
    }
}

TEST_F(LayoutBoxTest, HeaderAndFooterStoriesAlignInTheirBoxes) {
    Paragraphs({"aa", "hh", "ff"});
    model::TField header, footer;
    header.kind = footer.kind = model::FieldKind::HeaderFooter;
    header.range = model::DocRange{{1, 0, 0, 0}, {2, 0, 0, 0}};
    footer.range = model::DocRange{{2, 0, 0, 0}, {3, 0, 0, 0}};
    page_->HeaderObject = header.Handle();
    page_->FooterObject = footer.Handle();
    page_->HeaderBox = AddLayoutBox(*page_, BoxKind::Box);
    page_->FooterBox = AddLayoutBox(*page_, BoxKind::Box);
    page_->HeaderBox->Bounds = RECT{0, 0, 1000, 1000};
    page_->FooterBox->Bounds = RECT{0, 14000, 1000, 15000};
    for (TBox* box : {page_->HeaderBox, page_->FooterBox}) {
        box->AreaKind = AreaKind::HeaderFooter;
        box->Insets = RECT{0, 100, 0, 100};
    }
    for (int round = 0; round < 2; ++round) {  // laid out again for another page: nothing piles up
        SCOPED_TRACE(round);
        EXPECT_EQ(LayoutHeaderFooter(*page_, page_->HeaderObject), LayoutResult::Completed);
        EXPECT_EQ(LayoutHeaderFooter(*page_, page_->FooterObject), LayoutResult::Completed);
        ASSERT_EQ(page_->HeaderBox->Count(), 1);
        ASSERT_EQ(page_->FooterBox->Count(), 1);
        EXPECT_EQ(page_->HeaderBox->SubBox(0)->Bounds.top, 100);
        EXPECT_EQ(page_->FooterBox->SubBox(0)->Bounds.bottom, 1000 - 100);
    }
    EXPECT_EQ(LayoutHeaderFooter(*page_, 0), LayoutResult::NothingPlaced);
}

TEST_F(LayoutBoxTest, LinesAreNumberedFromTheSectionsStart) {
    Paragraphs({"aa", "bb cc", "", "dd", "ee"});
    model::TSection* section = doc_->GetSectionOfParagraph(0);
    ASSERT_TRUE(section);
    section->pageSetup.lineNumberInterval = 1;
    section->pageSetup.firstLineNumber = 5;
    model::SetParFormatAttr(doc_->Paragraph(3)->format, ParAttr::SuppressLineNumbers, 1);
    model::DocRange range;
    Run(20, range);
    const std::vector<std::pair<int, int>> lines = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 0}};
    const std::vector<int> expected = {5, 6, 7, 0, 0, 8};  // empty and suppressed paragraphs carry none
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(Line(*doc_->Paragraph(lines[i].first), lines[i].second).LineNumber, expected[i]) << i;

    // Another page restarts the count when the section counts per page.
    TPage* next = NewLayoutPage(*doc_);
    TBox* block = AddLayoutBox(*next, BoxKind::Box);
    block->AreaKind = AreaKind::Main;
    block->Doc = doc_.get();
    Line(*doc_->Paragraph(0), 0).Box = block;
    section->pageSetup.lineNumberRestart = 0;
    ReleaseSubBoxes(*area_);
    area_->Bounds.bottom = column_->Bounds.bottom = section_->Bounds.bottom = 0;
    range = model::DocRange{{1, 0, 0, 0}, {2, 0, 0, 0}};
    LayoutBox(*area_, range);
    EXPECT_EQ(Line(*doc_->Paragraph(1), 0).LineNumber, 5);
    section->pageSetup.lineNumberRestart = 2;  // continuous
    ReleaseSubBoxes(*area_);
    area_->Bounds.bottom = column_->Bounds.bottom = section_->Bounds.bottom = 0;
    range = model::DocRange{{1, 0, 0, 0}, {2, 0, 0, 0}};
    Line(*doc_->Paragraph(0), 0).Box = block;
    LayoutBox(*area_, range);
    EXPECT_EQ(Line(*doc_->Paragraph(1), 0).LineNumber, 6);
    Line(*doc_->Paragraph(0), 0).Box = nullptr;
    ReleaseLayoutBox(next);
}

// Paragraph 1 anchors one floating shape, wrapped top and bottom across the column and placed
// relative to its paragraph at the stored offsets.
class AnchoredShapeTest : public LayoutBoxTest, public model::ParagraphObjects {
protected:
    AnchoredShapeTest() : shape_(doc_.get()) {
        model::SetParagraphObjects(this);
        shape_.Props().wrapMode = model::wmTopBottom;
    }
    ~AnchoredShapeTest() override { model::SetParagraphObjects(nullptr); }
    model::DocObjectFacts ObjectFacts(std::uint32_t field) override {
        model::DocObjectFacts facts;
        if (field == kAnchor) {
            facts.kind = model::DocObjectKind::ShapeAnchor;
            facts.shape = shape_.Handle();
        }
        return facts;
    }
    bool IsHorizontalRule(std::uint32_t) override { return false; }
    void ShapePlaced(std::uint32_t, model::TPar&, int, std::uint32_t) override {}

    int RunInPasses(const RECT& stored) {
        Prepare(stored);
        return LayoutBoxInPasses(*area_, range_);
    }
    void Prepare(const RECT& stored) {
        Paragraphs({"aa", "bb", "cc"});
        model_test::Load(*doc_->Paragraph(1), model_test::Stream()
                                                   .Text("bb")
                                                   .Tag(model::TagType::ObjectStart, kAnchor)
                                                   .Tag(model::TagType::ObjectEnd, kAnchor)
                                                   .End());
        shape_.Props().rect = stored;
        column_->Limit = 40 * lineHeight_;
        range_ = model::DocRange{{0, 0, 0, 0}, {count_, 0, 0, 0}};
    }
    static constexpr std::uint32_t kAnchor = 4;
    model::TShape shape_;
    model::DocRange range_{};
};

TEST_F(AnchoredShapeTest, AnchoredShapeJoinsThePageAndTextBelowWrapsAroundIt) {
    // Right of the block at first, and starting where the anchor line ends.
    const int result = RunInPasses(RECT{500, 240, 1500, 540});
    ASSERT_EQ(lineHeight_, 240);
    ASSERT_EQ(result, LayoutResult::Completed);
    ASSERT_TRUE(page_->Shapes);
    EXPECT_EQ(page_->Shapes->Count(), 1);
    EXPECT_EQ(Line(*doc_->Paragraph(1), 0).Top, 240);
    EXPECT_EQ(shape_.rect.top, 480);
    EXPECT_EQ(shape_.rect.left, 0);  // moved back inside the block
    EXPECT_EQ(shape_.rect.right, 1000);
    EXPECT_EQ(Line(*doc_->Paragraph(2), 0).Top, 780);
}

TEST_F(AnchoredShapeTest, ShapeAskingForANewPassTakesItsParagraphBack) {
    Prepare(RECT{0, 240, 1000, 540});
    const int result = LayoutBox(*area_, range_);
    EXPECT_EQ(result, LayoutResult::NewPass);  // a restart, not a full box
    EXPECT_EQ(Placed(0), 1);
    EXPECT_EQ(Placed(1), 0);  // laid out again in the next pass
    EXPECT_EQ(range_.start.paragraph, 1);
    EXPECT_EQ(page_->Shapes->Count(), 1);  // kept through the roll-back
}

TEST_F(AnchoredShapeTest, AShapeCoveringItsAnchorLineStaysAtTheParagraphsTop) {
    // Covering its own anchor line, which goes on below it: the shape keeps its paragraph's top
    // rather than following the line it pushes down.
    const int result = RunInPasses(RECT{0, 0, 1000, 300});
    EXPECT_EQ(result, LayoutResult::Completed);
    EXPECT_TRUE(RangeEmpty(range_));
    EXPECT_EQ(page_->Shapes->Count(), 1);
    EXPECT_EQ(Placed(1), 1);
    EXPECT_EQ(shape_.rect.top, lineHeight_);
    EXPECT_EQ(Line(*doc_->Paragraph(1), 0).Top, shape_.rect.bottom);
    EXPECT_LE(Line(*doc_->Paragraph(2), 0).Top, Line(*doc_->Paragraph(1), 0).Top + 2 * lineHeight_);
}

TEST_F(AnchoredShapeTest, FooterShapeMovesWithTheFooterText) {
    Paragraphs({"aa", "bb", "cc"});
    model_test::Load(*doc_->Paragraph(1), model_test::Stream()
                                               .Text("bb")
                                               .Tag(model::TagType::ObjectStart, kAnchor)
                                               .Tag(model::TagType::ObjectEnd, kAnchor)
                                               .End());
    shape_.Props().wrapMode = model::wmNone;        // in front of the text, which keeps its line
    shape_.Props().rect = RECT{600, 0, 1000, 100};  // beside the footer's line
    model::TField footer;
    footer.kind = model::FieldKind::HeaderFooter;
    footer.range = model::DocRange{{1, 0, 0, 0}, {2, 0, 0, 0}};
    page_->FooterObject = footer.Handle();
    page_->FooterBox = AddLayoutBox(*page_, BoxKind::Box);
    page_->FooterBox->Bounds = RECT{0, 14000, 1000, 15000};
    page_->FooterBox->AreaKind = AreaKind::HeaderFooter;
    TList* mainShapes = page_->Shapes;
    // Laid out again (as each page is painted) the footer's shape stays on the page once.
    for (int layout = 0; layout < 2; ++layout) {
        EXPECT_EQ(LayoutHeaderFooter(*page_, footer.Handle()), LayoutResult::Completed);
        EXPECT_EQ(page_->Shapes, mainShapes);  // the page's own list, the footer's shape joining it
        ASSERT_EQ(mainShapes->Count(), 1);
        EXPECT_EQ(mainShapes->Get(0), &shape_);
    }
    const TLine& line = Line(*doc_->Paragraph(1), 0);
    EXPECT_EQ(page_->FooterBox->SubBox(0)->Bounds.top, 1000 - line.Height);
    EXPECT_EQ(shape_.rect.top, 14000 + 1000 - line.Height);  // moved down with the line
}


// A paragraph whose first letter is a drop cap, after a plain one-line paragraph.
class DropCapTest : public LayoutBoxTest, public model::ParagraphObjects {
protected:
    DropCapTest() {
        model::SetParagraphObjects(this);
        dropCap_.kind = model::FieldKind::DropCap;
        dropCap_.dropCap = std::make_unique<model::DropCapSettings>();
        dropCap_.dropCap->distance = 100;
    }
    ~DropCapTest() override { model::SetParagraphObjects(nullptr); }
    model::DocObjectFacts ObjectFacts(std::uint32_t field) override { return model::FieldObjectFacts(field); }
    bool IsHorizontalRule(std::uint32_t) override { return false; }
    void ShapePlaced(std::uint32_t, model::TPar&, int, std::uint32_t) override {}

    int Run(int limitLines, model::DocRange& range) {
        Paragraphs({"aa", "x"});
        model_test::Stream stream;
        stream.Tag(model::TagType::ObjectStart, dropCap_.Handle()).Text("W").Tag(model::TagType::ObjectEnd, dropCap_.Handle());
        model_test::Load(*doc_->Paragraph(1), stream.Text("ord and more text here").End());
        column_->Bounds.right = area_->Bounds.right = 3000;
        return LayoutBoxTest::Run(limitLines, range);
    }
    static const TBox* FindDropCapBox(const TBox& box) {
        for (int i = 0; i < box.Count(); ++i) {
            const TBox* sub = box.SubBox(i);
            if (sub->BoxFlags & BoxFlag::DropCap)
                return sub;
            if (const TBox* found = FindDropCapBox(*sub))
                return found;
        }
        return nullptr;
    }
    model::TField dropCap_;
};

TEST_F(DropCapTest, LettersStandInTheirOwnBoxBesideTheFirstLines) {
    struct Case {
        const char* name;
        std::int32_t position;
        std::int32_t indent;
        bool inMargin;
        std::int32_t margin;  // the area's left inset, where its paragraphs start
    } cases[] = {{"dropped", 1, 0, false, 0},
                 {"dropped, indented", 1, 500, false, 0},
                 {"in the margin", 2, 1440, true, 0},
                 {"in the margin, kept on the page", 2, 0, true, 0},
                 {"dropped, inside the page margin", 1, 0, false, 1440},
                 {"in the page margin", 2, 0, true, 1440}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropCap_.dropCap->position = c.position;
        Set(1, ParAttr::LeftIndent, c.indent);
        area_->Insets.left = c.margin;
        ReleaseSubBoxes(*area_);
        area_->Bounds.bottom = column_->Bounds.bottom = section_->Bounds.bottom = 0;
        model::DocRange range;
        ASSERT_EQ(Run(20, range), LayoutResult::Completed);
        model::TPar& par = *doc_->Paragraph(1);
        ASSERT_TRUE(Line(par, 0).IsDropCap());
        const TBox* box = FindDropCapBox(*area_);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->BoxFlags, BoxFlag::TextBlock | BoxFlag::DropCap);
        EXPECT_EQ(Line(par, 0).Box, box);
        EXPECT_EQ(box->Insets.left, 280);
        const TLine& letter = Line(par, 0);
        const std::int32_t width = LayoutToTwips(letter.X(letter.CharCount) - letter.X(0)) + 100 + 280;
        EXPECT_EQ(box->Width(), width);
        EXPECT_EQ(box->Bounds.top, lineHeight_);
        // The box reaches from the text's top to half a descent below the baseline of the third
        // text line (three lines dropped), whatever the letters' own font measures.
        const TLine& text = Line(par, 1);
        EXPECT_EQ(box->Height(),
                  LayoutToTwips(text.Ascent) + 2 * text.Height + LayoutToTwips(text.Descent) / 2);
        // The letters' line keeps only their distance to the text as its height, but what reads
        // its height on screen (painting, hit-testing, repaint bands) gets the box's.
        EXPECT_EQ(letter.Height, -100);
        EXPECT_EQ(GetLineShownHeight(letter), box->Height());
        EXPECT_EQ(GetLinePixelHeight(letter), doc_->TwipsToPixelsY(box->Height()));
        const std::int32_t wanted = c.margin + (c.inMargin ? c.indent - 280 - width : c.indent - 280);
        EXPECT_EQ(box->Bounds.left, std::max(0, wanted));

        // The first text line sits beside the letters, on the paragraph's first row.
        const TLine& first = Line(par, 1);
        ASSERT_NE(first.Box, nullptr);
        EXPECT_NE(first.Box, box);
        EXPECT_EQ(first.Top, lineHeight_);
        EXPECT_GE(c.margin + LayoutToTwips(first.X(0)), box->Bounds.right - 100);
        EXPECT_EQ(Placed(1), par.LineCount());
    }
}

TEST_F(DropCapTest, LettersWithoutRoomForTextMoveOnWithTheirParagraph) {
    model::DocRange range;
    EXPECT_EQ(Run(1, range), LayoutResult::TextLeft);
    EXPECT_EQ(range.start.paragraph, 1);
    EXPECT_EQ(range.start.offset, 0);
    EXPECT_EQ(FindDropCapBox(*area_), nullptr);
    EXPECT_EQ(Line(*doc_->Paragraph(1), 0).Box, nullptr);
}

// Four one-line paragraphs, the second referring to a footnote of some thirteen lines, on
// pages of six lines and the separator.
class NoteRunOverTest : public layout_test::LayoutTest {
protected:
    NoteRunOverTest() { InstallPaginationHooks(); }
    ~NoteRunOverTest() override {
        doc_->ClearPages();  // before the fields go
        TrimBoxPools();
    }
    int PageOfLine(int p, int i) {
        const TBox* box = Line(*doc_->Paragraph(p), i).Box;
        return box ? PageOfBox(const_cast<TBox&>(*box))->PageNumber : -1;
    }
};

TEST_F(NoteRunOverTest, PaginationContinuesTheNoteOnTheFollowingPages) {
    const std::int32_t line = Line(Lay("aa", 9000), 0).Height;
    while (doc_->StoryCount(model::Story::Main) < 4)
        doc_->AppendParagraph(model::Story::Main);
    for (int i = 0; i < 4; ++i)
        model_test::Load(*doc_->Paragraph(i), model_test::Stream().Text("aa").End());
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "nnnn ";
    model_test::Load(*doc_->AppendParagraph(model::Story::Footnotes), model_test::Stream().Text(text).End());
    const int note = doc_->GetStoryStart(model::Story::Footnotes);
    model::TField body, mark;
    ReferToFootnote(*doc_, 1, note, body, mark);
    model::PageSetup& setup = doc_->Section(0)->pageSetup;
    setup.pageHeight = setup.topMargin + setup.bottomMargin + 6 * line + kNoteSeparatorTwips;
    doc_->CompletePagination();
    ASSERT_TRUE(doc_->PaginatedToEnd());
    std::vector<int> pages;
    for (int i = 0; i < doc_->Paragraph(note)->LineCount(); ++i)
        pages.push_back(PageOfLine(note, i));
    ASSERT_GT(pages.size(), 10u);
    // The note starts on its reference's page and every line of it stands once, in order.
    EXPECT_EQ(pages.front(), PageOfLine(1, 0));
    EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()));
    EXPECT_EQ(std::count(pages.begin(), pages.end(), -1), 0);
    EXPECT_GE(pages.back(), 2);
    for (int p = 0; p < 4; ++p)
        EXPECT_GE(PageOfLine(p, 0), 0) << p;
    doc_->ClearPages();
}

}  // namespace
