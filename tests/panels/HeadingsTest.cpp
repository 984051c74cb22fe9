// The document map: the heading list read from a document and kept while nothing changes, the
// current heading for the caret, the rows under collapsed headings and levels, the copied map,
// and the map's edits (drops, level changes) as single undo steps.
#include "panels/ControlBrd.h"
#include "panels/Headings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "../editing/DocInvariants.h"
#include "../editing/EditingFakes.h"
#include "../files/RtfTestSupport.h"
#include "docwindow/ActiveDocument.h"
#include "editing/DeleteText.h"
#include "editing/UndoHistory.h"
#include "model/CompoundFragment.h"
#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "layout/BoxWalk.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "panels/DocMapEditing.h"
#include "shell/settings/Options.h"

namespace {

using panels::TDocMapItems;

std::unique_ptr<model::TDoc> ReadRtf(const std::string& rtf) {
    auto doc = std::make_unique<model::TDoc>(false);
    files::OpenContext open(*doc, rtf.data(), rtf.size());
    EXPECT_TRUE(files::ReadRtf(open));
    return doc;
}

// Paragraphs given as "1:Title" (heading level 1, the "heading 1" style) or "Body".
std::unique_ptr<model::TDoc> Outline(std::initializer_list<const char*> paragraphs) {
    std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0 heading 1;}"
        "{\\s2\\outlinelevel1 heading 2;}{\\s3\\outlinelevel2 heading 3;}}";
    std::size_t n = 0;
    for (const char* p : paragraphs) {
        const std::string text = p;
        if (text.size() > 1 && text[1] == ':') {
            const int level = text[0] - '1';
            rtf += "\\pard\\s" + std::to_string(level + 1) + "\\outlinelevel" + std::to_string(level) + " " +
                   text.substr(2);
        } else {
            rtf += "\\pard\\s0 " + text;
        }
        if (++n < paragraphs.size())  // the last paragraph is the main text's last
            rtf += "\\par ";
    }
    rtf += "}";
    return ReadRtf(rtf);
}

std::string Texts(model::TDoc& doc) {
    std::string out;
    for (int p = 0; p <= doc.GetStoryEnd(model::Story::Main); ++p) {
        std::u16string text;
        doc.GetParagraphDisplayText(p, text);
        out += (p ? "|" : "") + WideToUtf8(text);
    }
    return out;
}

std::string Levels(const TDocMapItems& items) {
    std::string out;
    for (const panels::TDocMapItem& item : items.Items)
        out += std::to_string(item.Level);
    return out;
}

TEST(DocMap, TheCorpusHeadingsMakeThreeRowsAndCopyAsIndentedLines) {
    rtf_testing::FixedFonts fonts;
    std::ifstream in("/work/shared/corpus/rtf/pandoc/heading.rtf", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto doc = ReadRtf(bytes.str());
    ASSERT_TRUE(panels::BuildDocMapItems(*doc));
    TDocMapItems* items = panels::DocMapItemsOf(*doc);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->Count(), 3);
    EXPECT_EQ(WideToUtf8((*items)[0].Text), "Heading 1");
    EXPECT_EQ(WideToUtf8((*items)[2].Text), "Heading 3");
    EXPECT_EQ(Levels(*items), "012");
    EXPECT_EQ(WideToUtf8(panels::MapClipboardText(items, panels::MapRows(*items, 8))),
              "Heading 1\r\n\tHeading 2\r\n\t\tHeading 3");
    // Only the top levels shown: fewer rows; none at all: the placeholder text.
    EXPECT_EQ(panels::MapRows(*items, 1), (std::vector<int>{0, 1}));
    EXPECT_EQ(WideToUtf8(panels::MapClipboardText(items, {})), "<No heading in document>");
}

TEST(DocMap, TheListIsKeptUntilTheHeadingsChange) {
    rtf_testing::FixedFonts fonts;
    auto doc = Outline({"1:One", "Body", "2:", "1:Two"});
    ASSERT_TRUE(panels::BuildDocMapItems(*doc));
    TDocMapItems* first = panels::DocMapItemsOf(*doc);
    ASSERT_EQ(first->Count(), 3);
    EXPECT_EQ(WideToUtf8((*first)[1].Text), "_textless heading_");
    EXPECT_EQ((*first)[1].ParIndex, 2);
    first->SetSelected(2, true);
    first->TopRow = 1;
    // Nothing changed: no new list; marked changed without a change: the same list stays.
    EXPECT_FALSE(panels::BuildDocMapItems(*doc));
    model::SetOutlineChanged(*doc, true);
    EXPECT_FALSE(panels::BuildDocMapItems(*doc));
    EXPECT_EQ(panels::DocMapItemsOf(*doc), first);
    // A heading's text changes: a new list that keeps the scroll position, and the selection
    // that lives on the paragraph.
    model_test::Load(*doc->Paragraph(3), model_test::Stream().Text("Three").End());
    EXPECT_TRUE(model::OutlineChanged(*doc));
    ASSERT_TRUE(panels::BuildDocMapItems(*doc));
    TDocMapItems* second = panels::DocMapItemsOf(*doc);
    EXPECT_EQ(WideToUtf8((*second)[2].Text), "Three");
    EXPECT_EQ(second->TopRow, 1);
    EXPECT_TRUE(second->Selected(2));
}

TEST(DocMap, TheCurrentHeadingFollowsTheCaretAndTheLevelsShown) {
    rtf_testing::FixedFonts fonts;
    // Paragraphs: 0 body, 1 "A" level 1, 2 body, 3 "B" level 2, 4 "C" level 3, 5 body.
    auto doc = Outline({"Body", "2:A", "Body", "3:B", "3:C", "Body"});
    panels::BuildDocMapItems(*doc);
    const TDocMapItems& items = *panels::DocMapItemsOf(*doc);
    ASSERT_EQ(Levels(items), "122");
    struct Case {
        int caret, levels, current;
    } cases[] = {
        {0, 8, 0},   // above the first heading: the first heading
        {2, 8, 0}, {3, 8, 1}, {5, 8, 2},
        {5, 1, 0},   // deeper headings are not shown: the last shown one before the caret
        {2, 0, -1},  // the first heading is not shown and nothing shown comes before the caret
    };
    for (const Case& c : cases)
        EXPECT_EQ(items.GetCurrentItem(c.caret, c.levels), c.current) << c.caret << " " << c.levels;
    EXPECT_EQ(TDocMapItems().GetCurrentItem(3, 8), -1);
}

// While a header or footer is edited, the current heading is the one over the first line of the
// edited page, not the one the caret had before.
TEST(DocMap, WhileAHeaderIsEditedTheEditedPagesFirstLineGivesTheHeading) {
    rtf_testing::FixedFonts fonts;
    // Paragraphs: 0 "A", 1 body, 2 "B" after a page break, 3 body; the section has a header.
    auto doc = ReadRtf(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0 heading 1;}}"
        "\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt1440\\margb1440"
        "{\\header\\pard Head\\par}"
        "\\pard\\s1\\outlinelevel0 A\\par\\pard\\s0 Body\\page\\par"
        "\\pard\\s1\\outlinelevel0 B\\par\\pard\\s0 Body}");
    doc->viewMode = 0;
    doc->CompletePagination();
    // The page whose text starts with "B"; the caret stays in "A".
    int page = -1;
    for (int p = 0; p < doc->pages.Count() && page < 0; ++p) {
        int first = -1, offset = -1;
        if (layout::PageStartPosition(*doc, p, first, offset) && first == 2)
            page = p;
    }
    ASSERT_GE(page, 0);
    std::uint32_t header = 0;
    for (std::uint32_t object : doc->Section(0)->headerFooter)
        header = header ? header : object;
    ASSERT_NE(header, 0u);
    doc->ToggleHeaderFooterMode(header, page, nullptr);
    ASSERT_TRUE(doc->IsEditingHeaderFooter());
    EXPECT_EQ(panels::MapCaretParagraph(*doc), 2);
}

TEST(DocMap, CollapsedRowsHideTheirSubtreeAndStandForIt) {
    rtf_testing::FixedFonts fonts;
    auto doc = Outline({"1:A", "2:A1", "3:A1a", "2:A2", "1:B", "3:B1"});
    panels::BuildDocMapItems(*doc);
    TDocMapItems& items = *panels::DocMapItemsOf(*doc);
    ASSERT_EQ(Levels(items), "012102");
    // Expanders only where a deeper heading that shows follows before the next of the same level.
    const bool expected[] = {true, true, false, false, true, false};
    for (int i = 0; i < items.Count(); ++i)
        EXPECT_EQ(panels::HasExpander(items, i, 8, false), expected[i]) << i;
    EXPECT_FALSE(panels::HasExpander(items, 0, 0, false));  // only the top level shown
    EXPECT_FALSE(panels::HasExpander(items, 4, 1, false));  // B's child is level 3
    items.SetCollapsed(1, true);
    EXPECT_EQ(panels::MapRows(items, 8), (std::vector<int>{0, 1, 3, 4, 5}));
    EXPECT_EQ(panels::OutermostCollapsedAncestor(items, 2), 1);
    items.SetCollapsed(0, true);
    EXPECT_EQ(panels::MapRows(items, 8), (std::vector<int>{0, 4, 5}));
    EXPECT_EQ(panels::OutermostCollapsedAncestor(items, 2), 0);
    EXPECT_EQ(panels::OutermostCollapsedAncestor(items, 5), 5);
    // A selected collapsed heading drags its whole subtree.
    items.SetSelected(0, true);
    EXPECT_EQ(panels::DraggedItems(items), (std::vector<int>{0, 1, 2, 3}));
}

TEST(DocMap, ALevelDragMovesByWholeIndentsOfTheDistance) {
    const std::pair<int, int> cases[] = {{0, 0}, {10, 0}, {11, 1}, {-11, -1}, {22, 1}, {32, 1}, {33, 2}, {-33, -2}};
    for (const auto& [dx, steps] : cases)
        EXPECT_EQ(panels::LevelDragSteps(dx), steps) << dx;
    // A level-2 heading (level 1 in code) dragged 22 pixels to the right.
    EXPECT_EQ(panels::LevelHintText(1 + panels::LevelDragSteps(22)), "Level 3");
}

class DocMapEditingTest : public editing_test::EditingTest {
protected:
    rtf_testing::FixedFonts fonts;
    TDocMapItems& Items(model::TDoc& doc) {
        model::SetOutlineChanged(doc, true);
        panels::BuildDocMapItems(doc);
        return *panels::DocMapItemsOf(doc);
    }
};

TEST_F(DocMapEditingTest, DropsMoveHeadingsWithTheirBodyTextAsOneUndoStep) {
    struct Case {
        const char* name;
        std::vector<int> selected;
        int dropRow;
        bool moves;
        const char* after;
        const char* caret;  // the first heading that moved
    } cases[] = {
        {"on the row just below its own", {0}, 1, false, "A|a|B|b|C|c", ""},
        {"on its own row", {1}, 1, false, "A|a|B|b|C|c", ""},
        {"two selected before a third", {0, 2}, 1, true, "A|a|C|c|B|b", "C"},
        {"two selected below the last", {0, 1}, 3, true, "C|c|A|a|B|b", "A"},
        {"below the last row", {0}, 3, true, "B|b|C|c|A|a", "A"},
        {"up to the top", {2}, 0, true, "C|c|A|a|B|b", "C"},
    };
    for (const Case& c : cases) {
        auto doc = Outline({"1:A", "a", "1:B", "b", "1:C", "c"});
        TDocMapItems& items = Items(*doc);
        for (int i : c.selected)
            items.SetSelected(i, true);
        const auto before = editing_test::Snapshot(*doc);
        const bool moved = panels::MoveHeadings(*doc, items, panels::DraggedItems(items), panels::MapRows(items, 8),
                                                c.dropRow, 8);
        EXPECT_EQ(moved, c.moves) << c.name;
        EXPECT_EQ(Texts(*doc), c.after) << c.name;
        if (moved) {
            // The caret stands at the first moved heading; the marks went with the paragraphs.
            std::u16string caretText;
            doc->GetParagraphDisplayText(doc->cursor.paragraph, caretText);
            EXPECT_EQ(WideToUtf8(caretText), c.caret) << c.name;
            EXPECT_EQ(Items(*doc).CountSelected(), static_cast<int>(c.selected.size())) << c.name;
            doc->Undo(false);
            EXPECT_TRUE(editing_test::Snapshot(*doc) == before) << c.name;
        }
    }
}

TEST_F(DocMapEditingTest, AMainTextThatWouldEndInASectionBreakGetsAnEmptyLastParagraph) {
    auto doc = ReadRtf(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0 heading 1;}}"
        "\\pard\\s1\\outlinelevel0 A\\par\\pard\\s0 a\\sect\\pard\\s1\\outlinelevel0 B}");
    TDocMapItems& items = Items(*doc);
    ASSERT_EQ(items.Count(), 2);
    items.SetSelected(0, true);
    const auto before = editing_test::Snapshot(*doc);
    EXPECT_TRUE(panels::MoveHeadings(*doc, items, panels::DraggedItems(items), panels::MapRows(items, 8), 2, 8));
    EXPECT_EQ(Texts(*doc), "B|A|a|");
    const int last = doc->GetStoryEnd(model::Story::Main);
    EXPECT_EQ(doc->Paragraph(last)->GetSectionMark(), nullptr);
    EXPECT_NE(doc->Paragraph(last - 1)->GetSectionMark(), nullptr);
    doc->Undo(false);
    EXPECT_TRUE(editing_test::Snapshot(*doc) == before);
}

TEST_F(DocMapEditingTest, ACollapsedSelectedHeadingCarriesItsSubtree) {
    auto doc = Outline({"1:A", "2:A1", "a", "1:B", "b"});
    TDocMapItems& items = Items(*doc);
    items.SetCollapsed(0, true);
    items.SetSelected(0, true);
    const std::vector<int> rows = panels::MapRows(items, 8);
    ASSERT_EQ(rows, (std::vector<int>{0, 2}));
    EXPECT_TRUE(panels::MoveHeadings(*doc, items, panels::DraggedItems(items), rows, 2, 8));
    EXPECT_EQ(Texts(*doc), "B|b|A|A1|a");
}

TEST_F(DocMapEditingTest, LevelChangesStayWithinTheLevelsShownAndUndoAsOne) {
    auto doc = Outline({"1:A", "2:B", "2:C"});
    TDocMapItems& items = Items(*doc);
    items.SetSelected(1, true);
    items.SetSelected(2, true);
    const std::vector<int> dragged = panels::DraggedItems(items);
    EXPECT_TRUE(panels::CanShiftLevels(items, dragged, -1, 8));
    EXPECT_FALSE(panels::CanShiftLevels(items, dragged, -2, 8));
    EXPECT_FALSE(panels::CanShiftLevels(items, dragged, 1, 1));  // level 3 is not shown
    const auto before = editing_test::Snapshot(*doc);
    panels::ShiftLevels(*doc, items, dragged, 1);
    EXPECT_EQ(Levels(Items(*doc)), "022");
    doc->Undo(false);
    EXPECT_TRUE(editing_test::Snapshot(*doc) == before);
    // A level drag: the first dragged item keeps its level, nothing is recorded.
    TDocMapItems& again = Items(*doc);
    for (panels::TDocMapItem& item : again.Items)
        item.NewLevel = item.Level;
    const std::int32_t serial = doc->GetLastOperationSerial();
    EXPECT_FALSE(panels::ApplyNewLevels(*doc, again, panels::DraggedItems(again)));
    EXPECT_EQ(doc->GetLastOperationSerial(), serial);
    panels::ConvertToBodyText(*doc, again, panels::DraggedItems(again));
    EXPECT_EQ(Levels(Items(*doc)), "0");
}

TEST_F(DocMapEditingTest, DeletingHeadingsTakesTheirBodyTextOnlyWhenAsked) {
    editing::InstallTextDeletion();
    struct Case {
        bool withBody;
        const char* after;
    } cases[] = {{false, "A|a|b|C|c"}, {true, "A|a|C|c"}};
    for (const Case& c : cases) {
        auto doc = Outline({"1:A", "a", "1:B", "b", "1:C", "c"});
        TDocMapItems& items = Items(*doc);
        items.SetSelected(1, true);
        const auto before = editing_test::Snapshot(*doc);
        model::TCompoundFragment* fragment =
            panels::HeadingsFragment(*doc, items, panels::DraggedItems(items), c.withBody, 8);
        const model::DocRange last = fragment->Last();
        EXPECT_EQ(last.end.paragraph, c.withBody ? 3 : 2);  // "b" too, or only "B"
        model::ReleaseFragment(fragment);
        panels::DeleteHeadings(*doc, items, panels::DraggedItems(items), c.withBody, 8);
        EXPECT_EQ(Texts(*doc), c.after) << c.withBody;
        doc->Undo(false);
        EXPECT_TRUE(editing_test::Snapshot(*doc) == before) << c.withBody;
    }
}

// The map as the page builds it for the active document: rows at their indent, clicks that select
// and collapse, and a change of the levels shown that drops every document's selection.
TEST(DocMapControl, ThePageBuildsRowsAndClicksSelectAndCollapse) {
    rtf_testing::FixedFonts fonts;
    const int savedLevels = Options().DocMapLvls;
    Options().DocMapLvls = 8;
    auto doc = Outline({"1:One", "2:Two", "3:Three", "1:Four"});
    auto other = Outline({"1:Elsewhere"});
    docwindow::SetActiveDocument(other.get());
    panels::TDocMap map(nullptr);
    map.Measure = [](const std::u16string& text) { return static_cast<int>(text.size()) * 6; };
    map.SetBounds(0, 0, 300, 400);
    panels::BuildDocMapPage();
    panels::DocMapItemsOf(*other)->SetSelected(0, true);
    docwindow::SetActiveDocument(doc.get());
    doc->cursor = model::DocPosition{2, 0, 0, 0};
    panels::BuildDocMapPage();
    ASSERT_EQ(map.Items, panels::DocMapItemsOf(*doc));
    ASSERT_EQ(map.RowCount(), 4);
    EXPECT_EQ(map.Items->CurrentItem, 2);
    EXPECT_TRUE(map.Items->Selected(2));  // the selection follows the caret
    for (int r = 0; r < 4; ++r) {
        const panels::TDocMapItem& item = (*map.Items)[map.ItemOfRow(r)];
        EXPECT_EQ(item.ItemRect.left, 22 * item.Level + 14) << r;
        EXPECT_EQ(item.ItemRect.top, r * map.RowHeight + 3) << r;
    }
    const auto rowY = [&](int row) { return row * map.RowHeight + 3 + map.RowHeight / 2; };
    // Ctrl+click adds a row, and a later caret move keeps a selection of two.
    map.ClickItem(22 * 0 + 16, rowY(0), false, ssCtrl);
    EXPECT_EQ(map.Items->CountSelected(), 2);
    EXPECT_EQ(doc->cursor.paragraph, 0);
    doc->cursor = model::DocPosition{3, 0, 0, 0};
    panels::BuildDocMapPage();
    EXPECT_EQ(map.Items->CountSelected(), 2);
    // The expander of "One" collapses its subtree; a click beside a row's text does nothing.
    map.ClickItem(14 - 9 - 2 + 1, rowY(0), false, 0);
    EXPECT_TRUE(map.Items->Collapsed(0));
    EXPECT_EQ(map.RowCount(), 2);
    map.ClickItem(250, rowY(1), false, 0);
    EXPECT_EQ(map.RowCount(), 2);
    // Fewer levels: every document's map selection goes, the rows follow at the next build.
    Options().DocMapLvls = 0;
    panels::BuildDocMapPage();
    EXPECT_EQ(panels::DocMapItemsOf(*doc)->CountSelected(), 1);  // the caret's heading again
    EXPECT_EQ(panels::DocMapItemsOf(*other)->CountSelected(), 0);
    EXPECT_EQ(map.RowCount(), 2);
    EXPECT_FALSE(panels::HasExpander(*map.Items, 0, 0, false));
    EXPECT_EQ(WideToUtf8(panels::MapClipboardText(map.Items, map.VisibleRows)), "One\r\nFour");
    // Collapse All and Expand All through the page's commands.
    Options().DocMapLvls = 8;
    panels::BuildDocMapPage();
    ASSERT_EQ(map.RowCount(), 2);  // "One" is still collapsed
    EXPECT_TRUE(panels::HeadingsCommand(6550));
    EXPECT_EQ(map.RowCount(), 4);
    EXPECT_TRUE(panels::HeadingsCommand(6551));
    EXPECT_EQ(map.RowCount(), 2);
    EXPECT_EQ(map.Items->CountSelected(), 1);  // the caret's row stands for the hidden ones
    EXPECT_FALSE(panels::HeadingsCommand(6400));
    // Both boards hidden: the map forgets the list and takes it again when next built.
    const auto boards = Options().ControlBoard;
    Options().ControlBoard[0] = 0;
    panels::UpdateControlBoards(map);
    EXPECT_EQ(map.Items, nullptr);
    Options().ControlBoard = boards;
    panels::BuildDocMapPage();
    EXPECT_EQ(map.Items, panels::DocMapItemsOf(*doc));
    docwindow::SetActiveDocument(nullptr);
    Options().DocMapLvls = savedLevels;
}

}  // namespace
