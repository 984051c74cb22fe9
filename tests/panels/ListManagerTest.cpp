// The Lists page: the rows the filter keeps and their titles, the row height for the page
// height, and "Select list in document" on a list with and without reachable paragraphs.
#include "panels/ListManager.h"

#include <gtest/gtest.h>

#include "../dialogs/DialogWorld.h"
#include "../editing/TableFixtures.h"
#include "commands/CommandBar.h"
#include "editing/EditingEntry.h"
#include "editing/lists/ListFormatting.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "model/CompoundFragment.h"
#include "model/Lists.h"
#include "model/Document.h"
#include "model/NumberStyles.h"
#include "model/Paragraph.h"
#include "panels/PanelPages.h"
#include "shell/settings/Options.h"

namespace {

using testing_support::DialogDriver;

TEST(ListPageLayout, RowsFillThePageAtLeastOneHundredFiftyPixelsEach) {
    struct Case {
        int height, filter, edge, rows, rowHeight;
    };
    const Case cases[] = {
        {400, 21, 2, 2, 186},
        {100, 21, 2, 1, 73},
        {800, 21, 2, 5, 154},
    };
    for (const Case& c : cases) {
        int rows = 0;
        EXPECT_EQ(panels::ListPageRowHeight(c.height, c.filter, c.edge, rows), c.rowHeight) << c.height;
        EXPECT_EQ(rows, c.rows) << c.height;
    }
    EXPECT_EQ(panels::ListRowTitle(0, 2, false), u"List 1");
    EXPECT_EQ(panels::ListRowTitle(0, 0, true), u"List 1 (simple bulleted)");
    EXPECT_EQ(panels::ListRowTitle(2, 1, true), u"List 3 (simple numbered)");
}

class ListManagerTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        editing::InstallListFormatting();
        saved = Options().LstManShowLists;
    }
    void TearDown() override {
        Options().LstManShowLists = saved;
        DialogWorld::TearDown();
        // The world's fonts go with it: the paragraphs of later tests must not be laid out with
        // the layout's line building, which would measure with no font manager.
        model::SetParagraphLineHooks(nullptr, nullptr);
    }
    // Paragraphs 0 and 1 in simple lists, 2 in an outline list; the fourth list has none.
    model::TDoc& ListDocument() {
        model::TDoc& doc = OpenCorpusDocument("rtf/pandoc/heading.rtf");
        EXPECT_GE(doc.ParagraphCount(), 4);
        for (int kind : {0, 1, 2, 1}) {
            doc.lists.push_back(std::make_unique<model::TAutoList>());
            model::TAutoList& list = *doc.lists.back();
            list.singleLevel = kind == 2 ? 0 : 1;
            list.levels[0].numberStyle = kind == 0 ? model::ListNumberStyle::Bullet : 0;
        }
        const std::size_t base = doc.lists.size() - 4;
        for (int p = 0; p < 3; ++p)
            model::SetParFormatAttr(doc.Paragraph(p)->format, model::ParAttr::List,
                                    static_cast<std::int32_t>(doc.lists[base + static_cast<std::size_t>(p)]->Handle()));
        return doc;
    }
    // The page on the main window, built for the document under the filter.
    void Build(panels::TListManager& page, model::TDoc& doc, int filter) {
        page.SetParent(main);
        page.SetBounds(0, 0, 220, 400);
        Options().LstManShowLists = filter;
        panels::BuildListsPage(page, &doc);
    }
    std::int32_t saved = 3;
};

TEST_F(ListManagerTest, TheFilterKeepsTheListsOfItsKind) {
    model::TDoc& doc = ListDocument();
    const std::size_t base = doc.lists.size() - 4;
    EXPECT_EQ(panels::ListsForPage(doc, 2), std::vector<model::TAutoList*>{doc.lists[base + 2].get()});
    EXPECT_EQ(panels::ListsForPage(doc, 3).size(), 3u) << "the list without paragraphs is left out";
    EXPECT_EQ(panels::ListsForPage(doc, 1), std::vector<model::TAutoList*>{doc.lists[base + 1].get()});

    panels::TListManager page(main);
    Build(page, doc, 2);
    EXPECT_EQ(page.Shown.size(), 1u);
    EXPECT_EQ(page.List->Items.Count(), 1);
    EXPECT_EQ(page.Filter->GetItemIndex(), 2);

    // Select list in document: the outline list's paragraph becomes the selection.
    page.List->SetItemIndex(0);
    page.SelectListInDocument();
    ASSERT_TRUE(doc.HasSelection());
    EXPECT_EQ(doc.selection->GetRange(0).start.paragraph, 2);

    // A list without reachable paragraphs is reported.
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDOK});
    page.Shown = {doc.lists[base + 3].get()};
    page.SelectListInDocument();
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text,
              "This list actually includes no paragraphs, or such paragraphs are part of currently unavailable "
              "portions of this document.");
}

// The rows follow the paragraphs' first use of each list, then the lists only a style uses; with
// no list remembered for the document, the caret's list is the highlighted row.
TEST_F(ListManagerTest, RowsFollowFirstUseAndTheCaretsListIsHighlighted) {
    model::TDoc& doc = ListDocument();
    const std::size_t base = doc.lists.size() - 4;
    auto list = [&](std::size_t i) { return doc.lists[base + i].get(); };
    auto tie = [&](model::ParFormat& format, std::size_t i) {
        model::SetParFormatAttr(format, model::ParAttr::List, static_cast<std::int32_t>(list(i)->Handle()));
    };
    tie(doc.Paragraph(0)->format, 2);
    tie(doc.Paragraph(2)->format, 0);
    tie((*doc.styleList)[0].parFormat, 3);
    EXPECT_EQ(panels::ListsForPage(doc, 3), (std::vector<model::TAutoList*>{list(2), list(1), list(0), list(3)}));
    EXPECT_EQ(panels::ListsForPage(doc, 1), (std::vector<model::TAutoList*>{list(1), list(3)}));
    doc.cursor = {1, 0};
    panels::TListManager page(main);
    Build(page, doc, 3);
    EXPECT_EQ(page.List->GetItemIndex(), 1);
    EXPECT_EQ(page.HighlightedList(), list(1));
}

// Undoing the creation of a list takes it out of the document (and may free it) while the page
// still shows it: the row reads as empty and asks for a rebuild, which drops it.
TEST_F(ListManagerTest, AListTheDocumentNoLongerHoldsIsNeverReadAndTheNextBuildDropsIt) {
    model::TDoc& doc = ListDocument();
    const std::size_t base = doc.lists.size() - 4;
    panels::TListManager page(main);
    Build(page, doc, 3);
    ASSERT_EQ(page.Shown.size(), 3u);
    page.List->SetItemIndex(0);
    const auto gone = doc.lists.begin() + static_cast<std::ptrdiff_t>(base);
    std::unique_ptr<model::TAutoList> taken = std::move(*gone);
    doc.lists.erase(gone);
    panels::BoardPageMarks().lists = false;
    EXPECT_EQ(page.HighlightedList(), nullptr);
    model::TCompoundFragment fragment;
    EXPECT_FALSE(page.CollectListParagraphs(0, fragment));
    EXPECT_TRUE(panels::BoardPageMarks().lists) << "the page asks to be rebuilt";
    model::SetParFormatAttr(doc.Paragraph(0)->format, model::ParAttr::List, 0);
    panels::BuildListsPage(page, &doc);
    EXPECT_EQ(page.Shown.size(), 2u);
    EXPECT_EQ(page.Shown[0], doc.lists[base].get());
}

// A paragraph that comes to use its list through its style (or the other way round) refills the
// rows, though the lists themselves are unchanged.
TEST_F(ListManagerTest, AChangeBetweenStyleAndDirectUseRefillsThePage) {
    model::TDoc& doc = ListDocument();
    const std::size_t base = doc.lists.size() - 4;
    model::TAutoList* first = doc.lists[base].get();
    std::vector<panels::ListUse> uses;
    ASSERT_EQ(panels::ListsForPage(doc, 3, &uses).front(), first);
    EXPECT_EQ(uses.front(), (panels::ListUse{false, true, -1}));

    panels::TListManager page(main);
    Build(page, doc, 3);
    panels::BoardPageMarks().lists = false;
    auto* marker = reinterpret_cast<TObject*>(&page);
    page.List->Items.PutObject(0, marker);
    panels::BuildListsPage(page, &doc);
    ASSERT_EQ(page.List->Items.GetObject(0), marker) << "nothing changed: the rows stay";

    const std::int32_t style = model::GetParFormatAttr(doc.Paragraph(0)->format, model::ParAttr::Style);
    ASSERT_GE(style, 0);
    model::SetParFormatAttr((*doc.styleList)[style].parFormat, model::ParAttr::List,
                            static_cast<std::int32_t>(first->Handle()));
    panels::ListsForPage(doc, 3, &uses);
    EXPECT_EQ(uses.front(), (panels::ListUse{true, false, style}));
    panels::BuildListsPage(page, &doc);
    EXPECT_NE(page.List->Items.GetObject(0), marker) << "the rows are filled again";
    EXPECT_EQ(page.StoredUse.front(), (panels::ListUse{true, false, style}));
}

TEST_F(ListManagerTest, ADocumentWithoutListsGetsTheNoListRow) {
    model::TDoc& doc = OpenCorpusDocument("rtf/pandoc/heading.rtf");
    ASSERT_TRUE(panels::ListsForPage(doc, 3).empty());
    panels::TListManager page(main);
    page.SetParent(main);
    page.SetBounds(0, 0, 220, 400);
    Options().LstManShowLists = 3;
    // Nothing asks for a rebuild: the page's first build alone must give the row its text is drawn in.
    panels::BoardPageMarks().lists = false;
    panels::BuildListsPage(page, &doc);
    EXPECT_EQ(page.List->Items.Count(), 1);
    EXPECT_FALSE(page.List->Enabled);
    EXPECT_EQ(page.HighlightedList(), nullptr);
}

TEST_F(ListManagerTest, AListInPartOfACellLeavesTheCellsEndMarkOut) {
    auto doc = editing_test::MakeTableDoc({"one/two|x"});
    docwindow::SetActiveDocument(doc.get());
    doc->lists.push_back(std::make_unique<model::TAutoList>());
    model::TAutoList& list = *doc->lists.back();
    // "two" ends the first cell, whose "one" is no list item; "x" is a whole cell.
    for (int p : {1, 2})
        model::SetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::List, static_cast<std::int32_t>(list.Handle()));
    panels::TListManager page(main);
    page.SetParent(main);
    page.SetBounds(0, 0, 220, 400);
    page.Shown = {&list};
    model::TCompoundFragment fragment;
    ASSERT_TRUE(page.CollectListParagraphs(0, fragment));
    ASSERT_EQ(fragment.Count(), 2);
    EXPECT_EQ(fragment.GetRange(0).end.offset, doc->ParLength(1) - 1);
    EXPECT_EQ(fragment.GetRange(1).end.offset, doc->ParLength(2));
    docwindow::SetActiveDocument(nullptr);
}

// Selecting a list opens the headings that hide its paragraphs.
TEST_F(ListManagerTest, SelectingAListOpensTheHeadingsThatHideIt) {
    model::TDoc& doc = OpenCorpusDocument("rtf/pandoc/heading.rtf");
    int heading = -1;
    for (int p = 0; p + 1 < doc.ParagraphCount() && heading < 0; ++p)
        if (doc.CanCollapseHeading(p))
            heading = p;
    ASSERT_GE(heading, 0) << "the document has a heading over another paragraph";
    doc.lists.push_back(std::make_unique<model::TAutoList>());
    model::TAutoList& list = *doc.lists.back();
    model::SetParFormatAttr(doc.Paragraph(heading + 1)->format, model::ParAttr::List, static_cast<std::int32_t>(list.Handle()));
    doc.ToggleCollapsedHeading(model::DocPosition{heading, 0}, -1);
    ASSERT_TRUE(doc.IsHiddenParagraph(heading + 1));
    panels::TListManager page(main);
    Build(page, doc, 3);
    page.Shown = {&list};
    page.List->SetItemIndex(0);
    page.SelectListInDocument();
    EXPECT_FALSE(doc.IsHiddenParagraph(heading + 1));
    ASSERT_TRUE(doc.HasSelection());
    EXPECT_EQ(doc.selection->GetRange(0).start.paragraph, heading + 1);
}

// The filter takes the page's colour, but keeps the window colour on a dark chrome.
TEST_F(ListManagerTest, TheFilterKeepsTheWindowColourOnADarkChrome) {
    panels::TListManager page(main);
    const bool dark = commands::DarkChrome;
    for (const bool on : {false, true}) {
        commands::DarkChrome = on;
        page.UpdateColors();
        EXPECT_EQ(page.Filter->Color, on ? static_cast<TColor>(clWindow) : static_cast<TColor>(commands::BarBackground));
    }
    commands::DarkChrome = dark;
}

}  // namespace
