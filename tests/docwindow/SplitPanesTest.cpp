// The split window: the bar's drag with its limits, rounding, tip and cancel, its double click,
// and the inactive pane taking over on a click or the wheel.
#include <gtest/gtest.h>

#include <algorithm>

#include "DocWindowFixture.h"
#include "docwindow/SplitPanes.h"
#include "editing/Bookmarks.h"
#include "editing/ObjectTags.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "layout/ViewServices.h"
#include "framework/controls/ScrollBarEx.h"
#include "platform/DragDrop.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"
#include "platform/testing/GuiHarness.h"
#include "platform/User.h"

namespace docwindow_test {
namespace {

using docwindow::TDocForm;
using docwindow::TSVResizer;

class SplitPanesTest : public DocWindowTest {
protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        doc = &Open("rtf/pandoc/table_error_codes.rtf");
        form = Form(*doc);
        form->SetBounds(0, 0, 700, 600);
        gui.RunUntilIdle();
        doc->ToggleSplitView();
        gui.RunUntilIdle();
        ASSERT_NE(form->Splitter, nullptr);
        splitter = form->Splitter;
    }
    // Presses the bar at its middle and moves the pointer by dy.
    void Drag(int dy) {
        const int x = splitter->Width() / 2;
        splitter->Deliver(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 2));
        splitter->Deliver(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, static_cast<short>(2 + dy)));
    }
    void Release() { splitter->Deliver(WM_LBUTTONUP, 0, MAKELPARAM(splitter->Width() / 2, 2 + splitter->DragOffset)); }

    model::TDoc* doc = nullptr;
    TDocForm* form = nullptr;
    TSVResizer* splitter = nullptr;
};

TEST_F(SplitPanesTest, ThePanesShareTheClientAroundTheBar) {
    const RECT client = form->ClientArea();
    EXPECT_EQ(form->PaneRect.top, client.top);
    EXPECT_EQ(form->PaneRect.bottom, client.top + MulDiv(client.bottom - 4, 5000, 10000));
    EXPECT_EQ(form->SplitterRect.top, form->PaneRect.bottom);
    EXPECT_EQ(form->InactivePaneRect.top, form->SplitterRect.bottom);
    EXPECT_EQ(form->InactivePaneRect.bottom, client.bottom);
    EXPECT_LE(form->TextArea.bottom, form->PaneRect.bottom);
}

// The inactive pane's picture covers its text area; where the pane's scroll bar stands while
// it is active the window face shows, not the unpainted (black) part of the picture.
TEST_F(SplitPanesTest, TheInactivePaneShowsTheWindowFaceBesideItsText) {
    ASSERT_TRUE(form->VertScrollBar && form->VertScrollBar->Visible);
    InvalidateRect(form->Handle(), nullptr, FALSE);
    gui.RunUntilIdle();
    HBITMAP shown = testing_support::GuiHarness::SnapshotClient(form->Handle());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shown);
    const RECT& inactive = form->InactivePaneRect;
    const RECT text = form->TextAreaOf(inactive);
    ASSERT_LT(text.right, inactive.right);
    const int middle = (inactive.top + inactive.bottom) / 2;
    EXPECT_EQ(GetPixel(dc, inactive.right - 3, middle), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(GetPixel(dc, text.right - 3, middle), GetPixel(dc, form->TextArea.right - 3, form->TextArea.top + 20))
        << "the pane's own picture up to its text area's edge";
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shown);
}

// The inactive pane's picture shows its horizontal ruler, as the active pane shows its own.
TEST_F(SplitPanesTest, TheInactivePaneShowsItsRuler) {
    services.options.horizontalRuler = true;
    services.options.verticalRuler = false;
    form->UpdateLayout(form->ClientArea());
    doc->RenderInactivePane();
    InvalidateRect(form->Handle(), nullptr, FALSE);
    gui.RunUntilIdle();
    ASSERT_TRUE(form->Ruler->Visible);
    ASSERT_EQ(form->InactivePaneRulers.size(), 1u);
    const RECT active = form->Ruler->BoundsRect(), inactive = form->InactivePaneRulers[0];
    ASSERT_GE(inactive.top, form->InactivePaneRect.top);
    HBITMAP shown = testing_support::GuiHarness::SnapshotClient(form->Handle());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shown);
    // Both panes show the same document at the same zoom: their rulers match pixel for pixel.
    int differing = 0, marks = 0;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int y = 0; y < active.bottom - active.top; ++y)
        for (int x = 0; x < active.right - active.left; x += 3) {
            const COLORREF mine = GetPixel(dc, active.left + x, active.top + y);
            differing += mine != GetPixel(dc, inactive.left + x, inactive.top + y);
            marks += mine != face;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(marks, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shown);
}

TEST_F(SplitPanesTest, TheRatioStopsAtTheLimitsAndRoundsToHalfPercents) {
    Drag(-2000);
    Release();
    EXPECT_EQ(doc->split.position, 2000);
    EXPECT_FALSE(splitter->Dragging);
    splitter = form->Splitter;
    Drag(2000);
    Release();
    EXPECT_EQ(doc->split.position, 8000);

    // A line at 34.74 % of the two panes is stored as 34.5 %.
    const int total = (form->PaneRect.bottom - form->PaneRect.top) + (form->InactivePaneRect.bottom - form->InactivePaneRect.top);
    const int top = std::min(form->PaneRect.top, form->InactivePaneRect.top);
    int raw = 0, offset = 0;
    for (int d = -splitter->Top(); d < total && !(raw > 3450 && raw <= 3474); ++d) {
        raw = MulDiv(d + splitter->Top() - top, 10000, total);
        offset = d;
    }
    ASSERT_GT(raw, 3450);
    ASSERT_LE(raw, 3474);
    EXPECT_EQ(splitter->RatioFromOffset(offset), 3450);
    EXPECT_EQ(splitter->RatioFromOffset(-5000), 2000);
    EXPECT_EQ(TSVResizer::RatioText(3450), "34.5%");
    EXPECT_EQ(TSVResizer::RatioText(3475), "34.75%");
    EXPECT_EQ(TSVResizer::RatioText(5000), "50%");
}

TEST_F(SplitPanesTest, EscCancelsTheDragAndADoubleClickClosesTheSplit) {
    Drag(-100);
    EXPECT_TRUE(splitter->Dragging);
    EXPECT_TRUE(splitter->TipShown);
    splitter->Deliver(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(splitter->Dragging);
    EXPECT_FALSE(splitter->TipShown);
    EXPECT_EQ(doc->split.position, 5000);

    gui.DoubleClick(splitter->Handle(), POINT{splitter->Width() / 2, 2});
    EXPECT_EQ(services.commands, std::vector<int>{docwindow::kCloseSplit});
}

TEST_F(SplitPanesTest, AClickMakesTheInactivePaneActiveWithItsOwnSelection) {
    doc->SetCursor(0, 0, 0, 0);
    doc->SwitchSplitPane(false);  // the second pane takes the view
    doc->SetCursor(doc->ParagraphCount() - 1, 0, 0, 0);
    const int otherCursor = doc->cursor.paragraph;
    ASSERT_TRUE(doc->split.activeSecond);
    form->InactivePane->Deliver(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_FALSE(doc->split.activeSecond);
    EXPECT_EQ(doc->cursor.paragraph, 0);
    EXPECT_EQ(doc->split.inactive.cursor.paragraph, otherCursor);
}

// A drag from another program that comes over the inactive pane makes it the active one, so
// that the drag goes on over the document there.
TEST_F(SplitPanesTest, ADragComingOverTheInactivePaneMakesItActive) {
    docwindow::TSVInactivePane* pane = form->InactivePane;
    ASSERT_NE(pane->DropTarget, nullptr);
    // Registered with the pane's window: a second target is refused.
    EXPECT_EQ(RegisterDragDrop(pane->Handle(), pane->DropTarget), DRAGDROP_E_ALREADYREGISTERED);
    const bool second = doc->split.activeSecond;
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(pane->DropTarget->DragEnter(nullptr, MK_LBUTTON, POINTL{10, 10}, &effect), S_OK);
    EXPECT_NE(doc->split.activeSecond, second);
}

TEST_F(SplitPanesTest, TheWheelOverTheInactivePaneActivatesItThenScrolls) {
    doc->ScrollTo(0, 0);
    const RECT pane = form->InactivePaneRect;
    POINT at{(pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2};
    ClientToScreen(form->Handle(), &at);
    SetCursorPos(at.x, at.y);
    const int before = doc->split.inactive.scroll.y;
    form->InactivePane->Deliver(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(at.x, at.y));
    EXPECT_TRUE(doc->split.activeSecond);
    EXPECT_EQ(doc->scroll.y, before + 48);
}

// Selected text dragged into the other pane: near its edge the drag stays in this pane; well
// inside it, that pane takes over with the selection and shows the drop point.
TEST_F(SplitPanesTest, ATextDragMovesIntoTheOtherPaneWellInsideIt) {
    // A document of plain paragraphs, split, its first words selected.
    doc = &Open("rtf/pandoc/formatting.rtf");
    form = Form(*doc);
    form->SetBounds(0, 0, 700, 600);
    gui.RunUntilIdle();
    doc->ToggleSplitView();
    gui.RunUntilIdle();
    ASSERT_NE(form->InactivePane, nullptr);
    doc->ScrollTo(0, 0);
    doc->SetSelection(0, 0, 0, 6, 0);
    gui.RunUntilIdle();
    POINT inside{-1, -1};
    docwindow::HitInfo hit;
    for (int y = form->TextArea.top; y < form->TextArea.bottom && inside.x < 0; y += 3)
        for (int x = form->TextArea.left; x < form->TextArea.right && inside.x < 0; x += 5) {
            form->HitTest(x, y, hit, 0);
            if (hit.InSelection && hit.InLineExtent && !hit.InSelectionBar)
                inside = POINT{x, y};
        }
    ASSERT_GE(inside.x, 0);
    const bool second = doc->split.activeSecond;
    HWND window = form->Handle();
    gui.MouseDown(window, inside);
    ASSERT_TRUE(form->HasFlag(docwindow::DocFlag::DraggingText));
    const RECT other = form->InactivePaneRect;
    const int middle = (other.left + other.right) / 2;
    gui.MoveTo(window, POINT{middle, other.top + 30});
    EXPECT_EQ(doc->split.activeSecond, second);
    gui.MoveTo(window, POINT{middle, (other.top + other.bottom) / 2});
    EXPECT_NE(doc->split.activeSecond, second);
    EXPECT_TRUE(doc->HasSelection());
    EXPECT_TRUE(form->HasFlag(docwindow::DocFlag::DraggingText));
    // The next step shows the drop point in the pane now under the pointer.
    gui.MoveTo(window, POINT{middle + 4, (other.top + other.bottom) / 2});
    EXPECT_TRUE(form->HasFlag(docwindow::DocFlag::DropCaretShown));
    form->Deliver(WM_CANCELMODE);
    EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::DropCaretShown));
}

// The split view's option to follow jumps into the other pane.
class FollowingJumps : public layout::ViewServices {
public:
    layout::SplitSettings GetSplitSettings() override {
        layout::SplitSettings settings;
        settings.followJumps = follow;
        return settings;
    }
    bool follow = true;
};

// With the split view's option to follow jumps, going to a bookmark takes the other pane to it
// and the pane the user was in keeps its place; without the option the active pane goes.
TEST_F(SplitPanesTest, AJumpToABookmarkGoesToTheOtherPaneWhenTheOptionSaysSo) {
    FollowingJumps view;
    layout::SetViewServices(&view);
    const int last = doc->ParagraphCount() - 1;
    model::TField* mark = editing::NewDocumentObject(*doc, model::FieldKind::Bookmark, 0, u"far");
    editing::InsertObjectTags(*doc, mark, last, 0, last, 0);
    doc->SetCursor(0, 0, 0, 0);
    ASSERT_FALSE(doc->split.activeSecond);

    editing::GoToBookmark(*doc, u"far", false, nullptr);
    EXPECT_TRUE(doc->split.activeSecond) << "the other pane took the jump";
    EXPECT_EQ(doc->cursor.paragraph, last);
    EXPECT_EQ(doc->split.inactive.cursor.paragraph, 0) << "the first pane keeps its place";

    view.follow = false;
    doc->SetCursor(0, 0, 0, 0);
    editing::GoToBookmark(*doc, u"far", false, nullptr);
    EXPECT_TRUE(doc->split.activeSecond) << "no pane switch";
    EXPECT_EQ(doc->cursor.paragraph, last);
    layout::SetViewServices(nullptr);
}

// A double-clicked note reference (or a followed NOTEREF) takes the other pane to the note.
TEST_F(SplitPanesTest, AJumpToANoteGoesToTheOtherPaneWhenTheOptionSaysSo) {
    FollowingJumps view;
    layout::SetViewServices(&view);
    model::TDoc& noted = OpenBytes("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Noted{\\super\\chftn}"
                                   "{\\footnote \\pard {\\super\\chftn} The note body}\\par}",
                                   "noted.rtf");
    noted.ToggleSplitView();
    gui.RunUntilIdle();
    model::TField* reference = editing::FindField(noted, model::DocPosition{0, 5, 0, 0}, nullptr,
                                                  model::FieldKind::NoteReference, editing::kAnyFieldCode);
    ASSERT_NE(reference, nullptr);
    noted.SetCursor(0, 0, 0, 0);
    ASSERT_FALSE(noted.split.activeSecond);
    ASSERT_TRUE(docwindow::JumpToNoteOf(noted, *reference));
    EXPECT_TRUE(noted.split.activeSecond) << "the other pane took the jump";
    EXPECT_EQ(noted.GetStoryOfParagraph(noted.cursor.paragraph), model::Story::Footnotes);
    EXPECT_EQ(noted.split.inactive.cursor.paragraph, 0) << "the first pane keeps its place";
    layout::SetViewServices(nullptr);
}

}  // namespace
}  // namespace docwindow_test
