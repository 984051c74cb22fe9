// The document bar: its arrangement arithmetic, and its buttons driven by the real mouse path.
#include "shell/mainwindow/DocBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../framework/ShownMainForm.h"
#include "framework/App.h"
#include "framework/Utf8.h"
#include "framework/forms/Forms.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/controls/Panels.h"
#include "model/Document.h"
#include "platform/DragDrop.h"
#include "platform/core/Input.h"
#include "platform/testing/GuiHarness.h"

namespace {

// Metrics at 96 dots per inch, whatever the test screen says.
const TDocBarMetrics kMetrics{};

struct ArrangeCase {
    const char* what;
    int position, rows, width, height, count;
    int buttonWidth, perRow, emptyRows;
    bool arrows;
};

TEST(DocBarArrange, RowsSlotsAndEmptyRows) {
    const ArrangeCase cases[] = {
        {"five in two rows, narrow", kDocBarBottom, 2, 454, 0, 5, 150, 3, 0, false},
        {"five in two rows, wide", kDocBarBottom, 2, 1004, 0, 5, 160, 5, 1, false},
        {"two in three rows", kDocBarBottom, 3, 1004, 0, 2, 160, 2, 2, false},
        {"one row at the top", kDocBarTop, 1, 800, 0, 3, 160, 3, 0, false},
        {"too many for the width", kDocBarBottom, 1, 400, 0, 12, 83, 4, 0, true},
    };
    for (const ArrangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TDocBarLayoutRequest q;
        q.position = c.position;
        q.rows = c.rows;
        q.width = c.width;
        q.height = c.height;
        q.count = c.count;
        const TDocBarLayout out = ArrangeDocBar(q, kMetrics);
        EXPECT_EQ(out.extent, 2 * 2 + 1 + c.rows * 26);
        EXPECT_EQ(out.buttonWidth, c.buttonWidth);
        EXPECT_EQ(out.perRow, c.perRow);
        EXPECT_EQ(out.emptyRows, c.emptyRows);
        EXPECT_EQ(out.arrows, c.arrows);
    }
}

TEST(DocBarArrange, ButtonsFillTheBottomRowsInOrder) {
    TDocBarLayoutRequest q;
    q.rows = 2;
    q.width = 454;
    q.count = 5;
    TDocBarLayout out = ArrangeDocBar(q, kMetrics);
    // 1-3 in the first row, 4-5 in the second.
    EXPECT_EQ(out.buttons[0].left, 2);
    EXPECT_EQ(out.buttons[2].left, 2 + 2 * 150);
    EXPECT_EQ(out.buttons[2].top, 3);
    EXPECT_EQ(out.buttons[3].left, 2);
    EXPECT_EQ(out.buttons[3].top, 3 + 26);
    // Two documents in three rows stand in the bottom row.
    q.rows = 3;
    q.width = 1004;
    q.count = 2;
    out = ArrangeDocBar(q, kMetrics);
    EXPECT_EQ(out.buttons[0].top, 3 + 2 * 26);
    EXPECT_EQ(out.buttons[1].top, 3 + 2 * 26);
    EXPECT_EQ(out.buttons[1].left, 2 + 160);
}

TEST(DocBarArrange, ArrowsScrollAndTheActiveButtonIsBroughtIntoView) {
    TDocBarLayoutRequest q;
    q.rows = 1;
    q.width = 400;
    q.count = 12;
    q.active = 10;
    q.ensureActiveVisible = true;
    TDocBarLayout out = ArrangeDocBar(q, kMetrics);
    ASSERT_TRUE(out.arrows);
    EXPECT_EQ(out.visibleCount, 4);
    EXPECT_EQ(out.firstVisible, 7);  // 7-10 shown: the active one is the last visible
    EXPECT_GT(out.buttons[10].right, out.buttons[10].left);
    EXPECT_EQ(out.buttons[6].right, out.buttons[6].left);  // hidden
    EXPECT_TRUE(out.backEnabled);
    EXPECT_TRUE(out.forwardEnabled);
    // Buttons start after the back arrow.
    EXPECT_EQ(out.buttons[7].left, 32 + 2);
    // Forward by a page less one, never past the end; back to the start.
    EXPECT_EQ(ScrollDocBar(out, kDocBarBottom, 1, 12, +1), 8);
    out.firstVisible = 0;
    EXPECT_EQ(ScrollDocBar(out, kDocBarBottom, 1, 12, -1), 0);
    // Without the wish to show the active one, scrolling stays where it was.
    q.ensureActiveVisible = false;
    q.firstVisible = 2;
    EXPECT_EQ(ArrangeDocBar(q, kMetrics).firstVisible, 2);
}

TEST(DocBarArrange, SidesTurnTheRowsOrListTheButtons) {
    TDocBarLayoutRequest q;
    q.position = kDocBarRight;
    q.rows = 2;
    q.width = 57;
    q.height = 454;
    q.count = 5;
    const TDocBarLayout turned = ArrangeDocBar(q, kMetrics);
    EXPECT_TRUE(turned.rotated);
    EXPECT_EQ(turned.extent, 57);
    // Button width runs along the height; columns across; x one further at the right.
    EXPECT_EQ(turned.buttons[0].bottom - turned.buttons[0].top, 150);
    EXPECT_EQ(turned.buttons[0].right - turned.buttons[0].left, 26);
    EXPECT_EQ(turned.buttons[0].left, 3 + 1);
    EXPECT_EQ(turned.buttons[3].left, 3 + 26 + 1);

    q.verticalButtons = true;
    q.position = kDocBarLeft;
    q.width = 170;
    q.height = 100;
    const TDocBarLayout list = ArrangeDocBar(q, kMetrics);
    EXPECT_FALSE(list.rotated);
    EXPECT_TRUE(list.arrows);  // five rows of 26 need more than 100 pixels
    EXPECT_EQ(list.buttons[0].right - list.buttons[0].left, 170 - 4 - 1);
}

TEST(DocBarArrange, EmbeddedTheLastPlaceShowsMoreWhenDocumentsRemain) {
    struct Case {
        int width, height, count;
        int perRow, rows, shown, moreSlot;
    };
    for (const Case& c : {Case{270, 26, 2, 2, 1, 2, -1}, Case{270, 26, 3, 2, 1, 1, 1}, Case{370, 54, 6, 3, 2, 6, -1},
                          Case{370, 54, 9, 3, 2, 5, 5}, Case{90, 26, 1, 1, 1, 1, -1}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.count));
        const TEmbeddedDocBarLayout e = ArrangeEmbeddedDocBar(c.width, c.height, c.count, kMetrics);
        EXPECT_EQ(e.perRow, c.perRow);
        EXPECT_EQ(e.rows, c.rows);
        EXPECT_EQ(e.shown, c.shown);
        EXPECT_EQ(e.moreSlot, c.moreSlot);
        if (c.shown < c.count)
            EXPECT_EQ(e.buttons[static_cast<std::size_t>(c.shown)].right, e.buttons[static_cast<std::size_t>(c.shown)].left);
    }
    // Second row below the first, a row and the padding apart.
    const TEmbeddedDocBarLayout e = ArrangeEmbeddedDocBar(370, 54, 9, kMetrics);
    EXPECT_EQ(e.buttons[3].top, 26 + 2);
    EXPECT_EQ(e.buttons[1].left, e.buttonWidth);
    EXPECT_EQ(e.more.left, 2 * e.buttonWidth);
}

TEST(DocBarArrange, TheOverflowBarTakesTheRestAndShowsMoreAfterItsLastRow) {
    struct Case {
        int count, maxRows;
        int shown, rows, moreSlot;
    };
    // Two per row; "More..." only when documents remain beyond the bar's rows.
    for (const Case& c : {Case{3, 15, 3, 2, -1}, Case{4, 2, 4, 2, -1}, Case{5, 2, 4, 3, 4}, Case{31, 15, 30, 16, 30}}) {
        SCOPED_TRACE(std::to_string(c.count) + " in " + std::to_string(c.maxRows));
        const TEmbeddedDocBarLayout o = ArrangeDocBarOverflow(270, 2, c.count, c.maxRows, kMetrics);
        EXPECT_EQ(o.shown, c.shown);
        EXPECT_EQ(o.rows, c.rows);
        EXPECT_EQ(o.moreSlot, c.moreSlot);
        EXPECT_EQ(o.height, c.rows * (26 + 2));
        if (c.moreSlot >= 0)
            EXPECT_EQ(o.more.top, (c.rows - 1) * (26 + 2));
    }
    // With an overflow bar the slot keeps every place for documents.
    const TEmbeddedDocBarLayout slot = ArrangeEmbeddedDocBar(270, 26, 5, kMetrics, true);
    EXPECT_EQ(slot.shown, 2);
    EXPECT_EQ(slot.moreSlot, -1);
    // At most 15 rows, and no more than half the screen holds.
    EXPECT_EQ(DocBarOverflowRows(1080, kMetrics), 15);
    EXPECT_EQ(DocBarOverflowRows(400, kMetrics), 7);
}

TEST(DocBarArrange, TheEdgeSizerKeepsOneToFiveRows) {
    for (auto [extent, rows] : {std::pair{0, 1}, {40, 1}, {60, 2}, {200, 5}, {2000, 5}})
        EXPECT_EQ(DocBarRowsForExtent(extent, kMetrics), rows) << extent;
}

// A bar of documents on a shown form, its host recording what the bar asks.
class FakeHost : public TDocBarHost {
public:
    std::vector<model::TDoc*> documents;
    model::TDoc* active = nullptr;
    std::vector<model::TDoc*> selection;
    std::vector<int> commands;
    std::vector<std::string> messages;
    model::TDoc* hoverTimerFor = nullptr;
    int rebuildMarks = 0;

    std::vector<model::TDoc*> Documents() override { return documents; }
    model::TDoc* ActiveDocument() override { return active; }
    void Activate(model::TDoc& document) override { active = &document; }
    void RunCommand(int command) override { commands.push_back(command); }
    std::vector<model::TDoc*>& Selection() override { return selection; }
    void MoveDocument(model::TDoc& document, int index) override {
        std::erase(documents, &document);
        documents.insert(documents.begin() + index, &document);
    }
    void SortDocumentsByName() override {}
    void StartDragHoverTimer(model::TDoc* document) override { hoverTimerFor = document; }
    void StopDragHoverTimer() override { hoverTimerFor = nullptr; }
    void QueueMessage(const std::string& text) override { messages.push_back(text); }
    bool DropAllowed() override { return true; }
    void MarkRebuild() override { ++rebuildMarks; }
    bool Customizing() override { return false; }
    model::TDoc* SpecialDocument() override { return special; }
    model::TDoc* special = nullptr;
};

class DocBarButtons : public ::testing::Test, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        ShowMainForm(700);
        for (int i = 0; i < 4; ++i) {
            docs.push_back(std::make_unique<model::TDoc>(true));
            docs.back()->fileName = u"/tmp/doc" + std::u16string(1, static_cast<char16_t>(u'1' + i)) + u".rtf";
            host.documents.push_back(docs.back().get());
        }
        host.active = docs[0].get();
        bar = new TDocBar(main);
        bar->SetHost(&host);
        bar->SetParent(main);
        bar->SetAlign(alNone);
        bar->SetBounds(0, 200, 660, bar->WantedExtent());
        bar->SetVisible(true);
        bar->Rebuild();
        gui.RunUntilIdle();
    }
    void TearDown() override {
        delete bar;
        CloseMainForm();
    }
    model::TDoc* Doc(int i) { return docs[static_cast<std::size_t>(i)].get(); }
    POINT Centre(int i) {
        TDocBarButton* b = bar->Button(i);
        return POINT{b->Left() + b->Width() / 2, b->Top() + b->Height() / 2};
    }
    // Presses at one point of the bar, moves to another, releases there (bar coordinates).
    void Drag(POINT from, POINT to) {
        using namespace platform::user;
        gui.Advance(1000);  // no double click with the last press
        const POINT a = testing_support::GuiHarness::OnScreen(bar->Handle(), from);
        const POINT b = testing_support::GuiHarness::OnScreen(bar->Handle(), to);
        InjectMouseMove(a);
        gui.RunUntilIdle();
        InjectMouseButton(1, false, a);
        gui.RunUntilIdle();
        InjectMouseMove(POINT{(a.x + b.x) / 2, (a.y + b.y) / 2});
        gui.RunUntilIdle();
        InjectMouseMove(b);
        gui.RunUntilIdle();
        InjectMouseButton(1, true, b);
        gui.RunUntilIdle();
    }
    // The same between two bars (each point in its own bar's coordinates).
    void DragBetween(TWinControl* fromBar, POINT from, TWinControl* toBar, POINT to) {
        using namespace platform::user;
        gui.Advance(1000);
        const POINT a = testing_support::GuiHarness::OnScreen(fromBar->Handle(), from);
        const POINT b = testing_support::GuiHarness::OnScreen(toBar->Handle(), to);
        InjectMouseMove(a);
        gui.RunUntilIdle();
        InjectMouseButton(1, false, a);
        gui.RunUntilIdle();
        InjectMouseMove(POINT{(a.x + b.x) / 2, (a.y + b.y) / 2});
        gui.RunUntilIdle();
        InjectMouseMove(b);
        gui.RunUntilIdle();
        InjectMouseButton(1, true, b);
        gui.RunUntilIdle();
    }
    void ClickWith(BYTE modifier, int button) {
        gui.KeyDown(modifier);
        gui.Click(bar->Handle(), Centre(button));
        gui.KeyUp(modifier);
    }

    FakeHost host;
    std::vector<std::unique_ptr<model::TDoc>> docs;
    TDocBar* bar = nullptr;
};

TEST_F(DocBarButtons, ShowTheFileNamesInOrderWithTheActiveOnePressed) {
    ASSERT_EQ(bar->ButtonCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bar->Button(i)->Document(), Doc(i));
    EXPECT_EQ(bar->Button(0)->CaptionText(), u"doc1");
    EXPECT_EQ(bar->Button(0)->DownState, 1);
    EXPECT_EQ(bar->Button(1)->DownState, 0);
    EXPECT_EQ(bar->Button(2)->Hint, "/tmp/doc3.rtf");
    EXPECT_EQ(bar->IndexOfDoc(Doc(3)), 3);
    bar->RemoveButton(1);
    EXPECT_EQ(bar->IndexOfDoc(Doc(3)), 2);
    EXPECT_EQ(bar->IndexOfDoc(Doc(1)), -1);
}

// Documents whose names differ only by their extensions keep the extensions on their buttons;
// the others show the name alone unless extensions are asked for.
// The Vodedi Daru's picture is the whole toolbar picture brought to the icon size, whatever
// size the toolbar pictures have.
TEST_F(DocBarButtons, TheVodediDaruShowsItsWholePictureAtTheIconSize) {
    host.special = Doc(1);
    TDocBarButton* button = bar->Button(1);
    button->RefreshIcon();
    ASSERT_NE(button->SpecialPicture(), nullptr);
    const int size = DocBarMetrics().iconSize;
    EXPECT_EQ(button->SpecialPicture()->GetWidth(), size);
    EXPECT_EQ(button->SpecialPicture()->GetHeight(), size);
    EXPECT_EQ(bar->Button(0)->SpecialPicture(), nullptr);
}

TEST(DocBarCaptions, NamesThatWouldReadAlikeKeepTheirExtensions) {
    struct Row {
        std::vector<std::u16string> paths;
        bool extensions;
        std::vector<std::u16string> captions;
    } rows[] = {
        {{u"/a/letter.txt", u"/a/letter.doc", u"/a/notes.rtf"}, false, {u"letter.txt", u"letter.doc", u"notes"}},
        {{u"/a/letter.rtf", u"/b/letter.rtf"}, false, {u"letter.rtf", u"letter.rtf"}},
        {{u"/a/letter.rtf", u"/b/Letter.rtf"}, false, {u"letter", u"Letter"}},
        {{u"/a/letter.txt", u"/a/letter"}, false, {u"letter.txt", u"letter"}},
        {{u"/a/letter.txt", u"/a/notes.doc"}, true, {u"letter.txt", u"notes.doc"}},
        {{u"/a/.profile", u"/a/x.y.rtf"}, false, {u".profile", u"x.y"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DocBarCaptions(row.paths, row.extensions), row.captions) << WideToUtf8(row.paths[0]);
}

TEST_F(DocBarButtons, TwoDocumentsNamedAlikeAreToldApartByTheirExtensions) {
    Doc(1)->fileName = u"/tmp/doc1.txt";
    bar->Rebuild();
    EXPECT_EQ(bar->Button(0)->CaptionText(), u"doc1.rtf");
    EXPECT_EQ(bar->Button(1)->CaptionText(), u"doc1.txt");
    EXPECT_EQ(bar->Button(2)->CaptionText(), u"doc3");
}

TEST_F(DocBarButtons, ASmallMoveIsAClickThatActivates) {
    POINT at = Centre(2);
    Drag(at, POINT{at.x + 3, at.y + 2});
    EXPECT_EQ(host.active, Doc(2));
    EXPECT_EQ(host.documents[2], Doc(2));
    EXPECT_TRUE(host.commands.empty());
}

TEST_F(DocBarButtons, ShiftAndCtrlSelectDocumentsTogether) {
    ClickWith(VK_SHIFT, 2);
    EXPECT_EQ(host.selection.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(std::find(host.selection.begin(), host.selection.end(), Doc(i)), host.selection.end());
    host.active = Doc(0);
    ClickWith(VK_CONTROL, 1);
    EXPECT_EQ(host.selection, (std::vector<model::TDoc*>{Doc(0), Doc(2)}));
    EXPECT_TRUE(bar->Button(2)->DocumentSelected);
    EXPECT_FALSE(bar->Button(1)->DocumentSelected);

    // Ctrl on the active document with nothing selected: selected and removed again.
    host.selection.clear();
    host.active = Doc(0);
    ClickWith(VK_CONTROL, 0);
    EXPECT_TRUE(host.selection.empty());
}

TEST_F(DocBarButtons, DraggingReordersUnlessNothingWouldChange) {
    const TDocBarButton* first = bar->Button(0);
    // The second right after the first, or onto itself: no change.
    Drag(Centre(1), POINT{first->Left() + first->Width() - 5, Centre(0).y});
    Drag(Centre(1), POINT{Centre(1).x + 20, Centre(1).y});
    EXPECT_EQ(host.documents, (std::vector<model::TDoc*>{Doc(0), Doc(1), Doc(2), Doc(3)}));
    // The fourth before the first.
    Drag(Centre(3), POINT{bar->Button(0)->Left() + 5, Centre(0).y});
    EXPECT_EQ(host.documents, (std::vector<model::TDoc*>{Doc(3), Doc(0), Doc(1), Doc(2)}));
    EXPECT_EQ(bar->Button(0)->Document(), Doc(3));
    // The first to the end.
    Drag(Centre(0), POINT{bar->Button(3)->Left() + bar->Button(3)->Width() - 5, Centre(3).y});
    EXPECT_EQ(host.documents, (std::vector<model::TDoc*>{Doc(0), Doc(1), Doc(2), Doc(3)}));
    EXPECT_TRUE(host.commands.empty());
}

TEST_F(DocBarButtons, SortedButtonsDoNotReorderButDraggingOffCloses) {
    bar->SortButtons = true;
    Drag(Centre(3), POINT{bar->Button(0)->Left() + 5, Centre(0).y});
    EXPECT_EQ(host.documents[0], Doc(0));
    EXPECT_TRUE(host.commands.empty());
    // Just off the bar: nothing; far off: the document is activated and closed.
    Drag(Centre(2), POINT{Centre(2).x, -5});
    EXPECT_TRUE(host.commands.empty());
    Drag(Centre(2), POINT{Centre(2).x, -60});
    EXPECT_EQ(host.active, Doc(2));
    EXPECT_EQ(host.commands, std::vector<int>{140});
}

TEST_F(DocBarButtons, TheCloseButtonClosesTheHoveredDocument) {
    gui.MoveTo(bar->Handle(), Centre(1));
    ASSERT_EQ(bar->HoveredButton(), bar->Button(1));
    ASSERT_TRUE(bar->CloseButton()->Visible);
    const TDocBarButton* b = bar->Button(1);
    EXPECT_EQ(bar->CloseButton()->Left() + bar->CloseButton()->Width(), b->Left() + b->Width() - 2);
    gui.Click(bar->Handle(), POINT{bar->CloseButton()->Left() + 5, bar->CloseButton()->Top() + 5});
    EXPECT_EQ(host.active, Doc(1));
    EXPECT_EQ(host.commands, std::vector<int>{140});
    EXPECT_FALSE(bar->CloseButton()->Visible);
}

// The refresh of the interface keeps the buttons' unsaved look with their documents, also while
// the same document stays active (typing into it, saving it).
TEST_F(DocBarButtons, TheUnsavedLookFollowsTheDocumentsWhileTheActiveOneStays) {
    for (const bool modified : {true, false}) {
        Doc(0)->SetModified(modified);
        Doc(2)->SetModified(modified);
        bar->SetActiveDocument(Doc(0), false);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bar->Button(i)->DocumentUnsaved, modified && (i == 0 || i == 2)) << modified << " " << i;
        EXPECT_EQ(bar->Button(0)->DownState, 1);
    }
}

TEST_F(DocBarButtons, ADoubleClickSaves) {
    gui.DoubleClick(bar->Handle(), Centre(3));
    EXPECT_EQ(std::count(host.commands.begin(), host.commands.end(), 180), 1);
}

TEST_F(DocBarButtons, DropsActivateAfterHoldingAndRefuseItems) {
    const DWORD both = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(bar->DragEnter(0, both), DROPEFFECT_MOVE);
    EXPECT_EQ(bar->DragEnter(MK_CONTROL, both), DROPEFFECT_COPY);
    EXPECT_EQ(bar->DragOver(0, Centre(2), both), DROPEFFECT_MOVE);
    EXPECT_EQ(host.hoverTimerFor, Doc(2));
    // Over the active document's button no timer runs; outside the buttons nothing is offered.
    EXPECT_EQ(bar->DragOver(0, Centre(0), both), DROPEFFECT_MOVE);
    EXPECT_EQ(host.hoverTimerFor, nullptr);
    EXPECT_EQ(bar->DragOver(0, POINT{bar->Width() - 2, 10}, both), DROPEFFECT_NONE);
    bar->DragOver(0, Centre(3), both);
    EXPECT_EQ(bar->Drop(false), DROPEFFECT_NONE);
    EXPECT_EQ(host.hoverTimerFor, nullptr);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind("You cannot drop an item onto a document button.", 0), 0u);
    // A file list dropped here is ignored.
    bar->Drop(true);
    EXPECT_EQ(host.messages.size(), 1u);
}

// Embedded in a slot of two places: the other documents stand in the overflow bar below it, and
// buttons are dragged between the two.
TEST_F(DocBarButtons, EmbeddedTheOverflowBarHoldsTheRestAndTakesDrags) {
    auto* panel = new TPanel(main);
    panel->SetParent(main);
    panel->SetBounds(0, 300, 300, 0);
    panel->SetVisible(true);
    bar->Position = kDocBarEmbedded;
    bar->OverflowPanel = panel;
    bar->SetBounds(0, 200, 270, 26);
    bar->Rebuild();
    gui.RunUntilIdle();
    TDocBar* twin = bar->Twin();
    ASSERT_NE(twin, nullptr);
    EXPECT_TRUE(twin->IsOverflowBar());
    ASSERT_EQ(bar->ButtonCount(), 2);
    ASSERT_EQ(twin->ButtonCount(), 2);
    EXPECT_EQ(twin->Button(0)->Document(), Doc(2));
    EXPECT_EQ(bar->FindButton(Doc(3)), twin->Button(1));
    EXPECT_TRUE(bar->MoreButton() == nullptr || !bar->MoreButton()->Visible);
    EXPECT_TRUE(twin->MoreButton() == nullptr || !twin->MoreButton()->Visible);
    EXPECT_EQ(twin->Height(), 26 + 2);
    EXPECT_GE(panel->Height(), twin->Height());
    // The active document's button is pressed in whichever bar holds it.
    bar->SetActiveDocument(Doc(3), true);
    EXPECT_EQ(twin->Button(1)->DownState, 1);

    auto centre = [](TDocBar* b, int i) {
        const TDocBarButton* button = b->Button(i);
        return POINT{button->Left() + button->Width() / 2, button->Top() + button->Height() / 2};
    };
    // The last document from the overflow bar to the slot's first place.
    const int marks = host.rebuildMarks;
    DragBetween(twin, centre(twin, 1), bar, POINT{bar->Button(0)->Left() + 5, centre(bar, 0).y});
    EXPECT_EQ(host.documents, (std::vector<model::TDoc*>{Doc(3), Doc(0), Doc(1), Doc(2)}));
    EXPECT_GT(host.rebuildMarks, marks);
    bar->Rebuild();
    gui.RunUntilIdle();
    EXPECT_EQ(bar->Button(0)->Document(), Doc(3));
    EXPECT_EQ(twin->Button(0)->Document(), Doc(1));
    // The slot's first to the end of the overflow bar.
    const TDocBarButton* last = twin->Button(1);
    DragBetween(bar, centre(bar, 0), twin, POINT{last->Left() + last->Width() - 5, centre(twin, 1).y});
    EXPECT_EQ(host.documents, (std::vector<model::TDoc*>{Doc(0), Doc(1), Doc(2), Doc(3)}));
    bar->Rebuild();
    gui.RunUntilIdle();
    EXPECT_TRUE(host.commands.empty());
    // Just below the overflow bar is near it: nothing; far off closes the document.
    DragBetween(twin, centre(twin, 0), twin, POINT{centre(twin, 0).x, twin->Height() + 5});
    EXPECT_TRUE(host.commands.empty());
    DragBetween(twin, centre(twin, 0), twin, POINT{centre(twin, 0).x, twin->Height() + 80});
    EXPECT_EQ(host.active, Doc(2));
    EXPECT_EQ(host.commands, std::vector<int>{140});
    // A drag held over a button of the overflow bar starts the activation timer too.
    host.active = Doc(0);
    bar->DragOver(0, bar->ScreenToClientPoint(twin->ClientToScreenPoint(centre(twin, 1))), DROPEFFECT_MOVE);
    EXPECT_EQ(host.hoverTimerFor, Doc(3));
    // A closing document's button goes at once, and both bars are built again.
    const int before = host.rebuildMarks;
    EXPECT_TRUE(bar->RemoveDocument(Doc(3)));
    EXPECT_EQ(twin->ButtonCount(), 1);
    EXPECT_GT(host.rebuildMarks, before);
    // All fit again: the overflow bar folds away.
    host.documents.resize(2);
    bar->Rebuild();
    EXPECT_FALSE(twin->Visible);
    EXPECT_EQ(panel->Height(), 0);
}

TEST_F(DocBarButtons, TheEdgeSizerChangesRows) {
    int reported = 0;
    bar->OnResized = [&](int rows, int) {
        reported = rows;
        // The bar keeps its bottom edge, as at the bottom of the main window.
        const int bottom = bar->Top() + bar->Height();
        bar->SetBounds(0, bottom - bar->WantedExtent(), 660, bar->WantedExtent());
    };
    bar->Position = kDocBarBottom;
    // Dragging the top edge up by two rows.
    Drag(POINT{300, 0}, POINT{300, -60});
    EXPECT_EQ(reported, 3);
    EXPECT_EQ(bar->Rows, 3);
    Drag(POINT{300, 0}, POINT{300, -200});
    EXPECT_EQ(bar->Rows, 5);
}

}  // namespace
