// The document window on a headless MDI frame: placement and minimum size, the scroll-bar rules,
// painting through the document's view, the caret, and the close question.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "DocWindowFixture.h"
#include "docwindow/Ruler.h"
#include "framework/Classes.h"
#include "model/DocumentServices.h"
#include "editing/EditingEntry.h"
#include "editing/UndoHistory.h"
#include "framework/controls/ScrollBarEx.h"
#include "layout/Boxes.h"
#include "layout/PaintBoxes.h"
#include "layout/ViewArrange.h"
#include "layout/ViewServices.h"
#include "model/CompoundFragment.h"
#include "model/DocView.h"
#include "platform/Dialogs.h"
#include "platform/Gdi.h"
#include "platform/User.h"
#include "platform/testing/ScopedEnv.h"

namespace docwindow_test {
namespace {

using docwindow::TDocForm;

RECT NormalPosition(TDocForm* form) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(form->Handle(), &placement);
    return placement.rcNormalPosition;
}

TEST_F(DocWindowTest, AWindowKeepsItsMinimumSizeAndChildrenCascadeUntilTheAreaIsUsedUp) {
    TDocForm* first = Form(Open(kTableDoc));
    first->SetBounds(first->Left(), first->Top(), 50, 50);
    gui.RunUntilIdle();
    RECT outer;
    GetWindowRect(first->Handle(), &outer);
    EXPECT_EQ(outer.right - outer.left, 100);
    EXPECT_EQ(outer.bottom - outer.top, 100);
    EXPECT_GT(first->TextAreaWidth, 0);
    EXPECT_LE(first->TextArea.right, first->ClientArea().right);

    const int step = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSIZE);
    TDocForm* second = Form(Open(kTableDoc));
    TDocForm* third = Form(Open(kTableDoc));
    EXPECT_EQ(NormalPosition(second).left, 6 + step);
    EXPECT_EQ(NormalPosition(third).left, 6 + 2 * step);
    EXPECT_EQ(NormalPosition(third).top, 6 + 2 * step);

    // The next step would put 200 + offset beyond the area: the fourth starts again at (6, 6).
    services.area = SIZE{200 + 3 * step, 600};
    TDocForm* fourth = Form(Open(kTableDoc));
    EXPECT_EQ(NormalPosition(fourth).left, 6);
    EXPECT_EQ(NormalPosition(fourth).top, 6);
    EXPECT_EQ(NormalPosition(fourth).right, 200 + 3 * step - 12);
}

TEST_F(DocWindowTest, AMaximisedWindowFillsTheDocumentAreaAfterShrinking) {
    // Shrinking first leaves the bars past the new edge for a moment, as a window made at its
    // cascade size does just before it is maximised.
    TDocForm* form = Form(Open(kTableDoc));
    form->SetBounds(0, 0, 600, 400);
    gui.RunUntilIdle();
    form->SetBounds(0, 0, 300, 200);
    gui.RunUntilIdle();
    form->SetWindowState(wsMaximized);
    gui.RunUntilIdle();
    RECT area;
    GetClientRect(frame->ClientHandle, &area);
    const RECT client = form->ClientArea();
    EXPECT_EQ(client.right, area.right);
    EXPECT_EQ(client.bottom, area.bottom);
    EXPECT_EQ(form->PaneRect.right, area.right);
    EXPECT_EQ(form->PaneRect.bottom, area.bottom);
    EXPECT_EQ(form->VertScrollBar->Left() + form->VertScrollBar->Width(), area.right);
}

TEST_F(DocWindowTest, ScrollBarsFollowTheOptionAndTheContent) {
    model::TDoc& doc = Open(kTableDoc);
    TDocForm* form = Form(doc);
    form->SetBounds(0, 0, 600, 400);
    gui.RunUntilIdle();
    ASSERT_GT(doc.pages.Count(), 1);
    EXPECT_TRUE(form->VertScrollBar->Visible);  // two pages do not fit 400 pixels

    services.options.scrollBars = 1;
    Relayout(doc);
    EXPECT_FALSE(form->VertScrollBar->Visible);

    services.options.scrollBars = 2;
    form->SetBounds(0, 0, 800, 4000);  // both pages fit: the bar has no range
    Relayout(doc);
    EXPECT_FALSE(form->VertScrollBar->Visible);

    // Page view: the horizontal bar only when the widest page + 20 exceeds the text width.
    services.options.scrollBars = 3;
    model::MaxPageMetrics metrics;
    doc.GetMaxPageMetrics(metrics);
    for (int extra : {19, 21}) {
        SCOPED_TRACE(extra);
        for (int pass = 0; pass < 4 && form->TextAreaWidth != metrics.pixelPageWidth + extra; ++pass) {
            form->SetBounds(0, 0, form->Width() + metrics.pixelPageWidth + extra - form->TextAreaWidth, 400);
            Relayout(doc);
        }
        ASSERT_EQ(form->TextAreaWidth, metrics.pixelPageWidth + extra);
        EXPECT_EQ(form->HorzScrollBar->Visible, extra < 20);
    }
}

TEST_F(DocWindowTest, RulersFollowTheViewModeAndWrappedDraftFollowsTheTextArea) {
    model::TDoc& doc = Open(kTableDoc);
    TDocForm* form = Form(doc);
    struct Case {
        int viewMode;
        bool horizontal, vertical;
    } cases[] = {{0, true, true}, {1, true, false}, {2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewMode);
        doc.SetViewMode(c.viewMode);
        Relayout(doc);
        EXPECT_EQ(form->Ruler->Visible, c.horizontal);
        EXPECT_EQ(form->VerRuler->Visible, c.vertical);
    }
    // Text wrapped to the window: the widest line follows the text area when the window is sized.
    const int ppi = 96;
    for (int width : {500, 800}) {
        form->SetBounds(0, 0, width, 400);
        gui.RunUntilIdle();
        std::int32_t gap = 0, widest = 0;
        doc.GetLayoutExtent(gap, widest);
        EXPECT_EQ(widest, form->TextAreaWidth * 1440 / ppi - 2 * gap);
    }
    services.customize = true;
    Relayout(doc);
    EXPECT_FALSE(form->VertScrollBar->Visible);
    EXPECT_FALSE(form->Ruler->Visible);
    services.customize = false;

    // Full screen keeps rulers and bars only when its options ask for them.
    doc.SetViewMode(0);
    services.fullScreen = true;
    form->SetBounds(0, 0, 500, 300);
    Relayout(doc);
    EXPECT_FALSE(form->Ruler->Visible);
    EXPECT_FALSE(form->VertScrollBar->Visible);
    services.options.fullScreenRulers = services.options.fullScreenScrollBars = true;
    Relayout(doc);
    EXPECT_TRUE(form->Ruler->Visible);
    EXPECT_TRUE(form->VertScrollBar->Visible);
    services.fullScreen = false;
}

TEST_F(DocWindowTest, WhileDocumentsAreReLaidOutForPrintingTheWindowShowsTheMainWindowsPicture) {
    model::TDoc& doc = Open(kTableDoc);
    TDocForm* form = Form(doc);
    HDC screen = GetDC(nullptr);
    HDC picture = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 1400, 1000);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(picture, bitmap);
    RECT all{0, 0, 1400, 1000};
    HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
    FillRect(picture, &all, brush);
    DeleteObject(brush);
    services.snapshot = picture;
    InvalidateRect(form->Handle(), nullptr, FALSE);
    gui.RunUntilIdle();
    HBITMAP shown = testing_support::GuiHarness::SnapshotClient(form->Handle());
    HDC shownDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldShown = SelectObject(shownDc, shown);
    EXPECT_EQ(GetPixel(shownDc, form->TextArea.left + 40, form->TextArea.top + 40), RGB(10, 200, 30));
    SelectObject(shownDc, oldShown);
    DeleteDC(shownDc);
    DeleteObject(shown);
    services.snapshot = nullptr;
    SelectObject(picture, old);
    DeleteObject(bitmap);
    DeleteDC(picture);
}

TEST_F(DocWindowTest, TheWindowPaintsTheDocumentsViewAndErasesNothing) {
    model::TDoc& doc = Open(kTableDoc);
    TDocForm* form = Form(doc);
    form->SetBounds(0, 0, 700, 500);
    gui.RunUntilIdle();
    EXPECT_EQ(SendMessageW(form->Handle(), WM_ERASEBKGND, 0, 0), 1);

    InvalidateRect(form->Handle(), nullptr, FALSE);
    gui.RunUntilIdle();
    ShownAndFresh pictures(doc, form->Handle());
    const RECT& area = form->TextArea;
    // Every third pixel each way of the text area, the first few differences named.
    auto expectSame = [&] {
        int differing = 0;
        for (int y = area.top; y < area.bottom; y += 3)
            for (int x = area.left; x < area.right; x += 3)
                if (pictures.Differs(x, y) && ++differing < 5)
                    ADD_FAILURE() << x << "," << y << " " << pictures.Fresh(x, y) << " " << pictures.Shown(x, y);
        EXPECT_EQ(differing, 0);
    };
    expectSame();

    // A paint of part of the window paints that part and leaves the rest as it was.
    RECT part{area.left + 40, area.top + 30, area.left + 140, area.top + 90};
    InvalidateRect(form->Handle(), &part, FALSE);
    gui.RunUntilIdle();
    EXPECT_EQ(doc.updateRegion, nullptr);
    pictures.Reshoot();
    expectSame();
}

// A selection change repaints the lines it touches; one that takes in a cell's end mark (its
// highlight fills the cell) or moves the spotlight repaints the whole view.
TEST_F(DocWindowTest, ASelectionChangeRepaintsItsLinesOrTheWholeView) {
    model::TDoc& doc = OpenBytes(
        "{\\rtf1\\ansi before\\par\\trowd\\cellx3000\\cellx6000\\intbl one\\cell two\\cell\\row\\pard after\\par "
        "last\\par}",
        "rtf/cells.rtf");
    TDocForm* form = Form(doc);
    form->SetBounds(0, 0, 700, 500);
    gui.RunUntilIdle();
    const RECT& area = form->TextArea;
    const auto repainted = [&](int sp, int so, int eo, int ep) {
        ValidateRect(form->Handle(), nullptr);
        doc.SetSelection(sp, so, 0, eo, ep);
        RECT r{};
        GetUpdateRect(form->Handle(), &r, FALSE);
        gui.RunUntilIdle();
        return r;
    };
    const RECT line = repainted(0, 0, 3, 0);
    EXPECT_GT(line.bottom, line.top);
    EXPECT_LT(line.bottom - line.top, (area.bottom - area.top) / 4);
    ASSERT_TRUE(doc.IsInTable(1));
    const RECT inCell = repainted(1, 0, 1, 1);  // text of the cell only
    EXPECT_LT(inCell.bottom - inCell.top, (area.bottom - area.top) / 4);
    const RECT cell = repainted(1, 0, doc.ParLength(1), 1);
    EXPECT_EQ(cell.top, area.top);
    EXPECT_EQ(cell.bottom, area.bottom);

    doc.spotlight = 1;
    InvalidateRect(form->Handle(), nullptr, FALSE);
    gui.RunUntilIdle();
    const int last = doc.ParagraphCount() - 1;
    const RECT moved = repainted(last, 0, 2, last);
    EXPECT_EQ(moved.top, area.top);
    EXPECT_EQ(moved.bottom, area.bottom);
    doc.spotlight = 0;
}

// A new zoom rescales every laid-out box, the boxes of tables and their cells too: a table
// kept its old pixel size and drew its text outside its cells.
TEST_F(DocWindowTest, AZoomChangeRescalesEveryLaidOutBox) {
    model::TDoc& doc = Open(kTableDoc);
    TDocForm* form = Form(doc);
    form->SetBounds(0, 0, 700, 500);
    gui.RunUntilIdle();
    doc.Repaint();
    ASSERT_GT(doc.pages.Count(), 0);
    for (const int zoom : {200, 110, 100}) {
        SCOPED_TRACE(zoom);
        doc.SetZoom(zoom, nullptr);
        docwindow::RefreshDocFormLayout(form);
        gui.RunUntilIdle();
        int stale = 0, boxes = 0;
        std::function<void(layout::TBox&)> check = [&](layout::TBox& box) {
            for (int i = 0; i < box.Count(); ++i) {
                layout::TBox& sub = *box.SubBox(i);
                ++boxes;
                stale += sub.ScreenBounds.left != doc.TwipsToPixelsX(sub.Bounds.left) ||
                         sub.ScreenBounds.top != doc.TwipsToPixelsY(sub.Bounds.top);
                check(sub);
            }
        };
        for (int i = 0; i < doc.pages.Count(); ++i)
            check(*doc.pages.GetAs<layout::TBox>(i));
        EXPECT_GT(boxes, 0);
        EXPECT_EQ(stale, 0);
    }
}

// Wrapped to the window, the text keeps the window's width at any zoom: zoomed in, its lines
// ran past the right edge (wrapped at the width the window has at 100 %).
TEST_F(DocWindowTest, DraftWrappedToTheWindowWrapsAgainAtANewZoom) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    form->SetBounds(0, 0, 700, 500);
    gui.RunUntilIdle();
    doc.SetViewMode(model::ViewMode::DraftWrapped);
    docwindow::RefreshDocFormLayout(form);
    gui.RunUntilIdle();
    for (const int zoom : {200, 50}) {
        SCOPED_TRACE(zoom);
        layout::ZoomView(doc, zoom);
        docwindow::RefreshDocFormLayout(form);
        gui.RunUntilIdle();
        ASSERT_EQ(doc.Zoom(), zoom);
        std::int32_t gap = 0, widest = 0;
        doc.GetLayoutExtent(gap, widest);
        const int shown = doc.TwipsToPixelsX(2 * gap + widest);
        EXPECT_LE(shown, form->TextAreaWidth);
        EXPECT_GE(shown, form->TextAreaWidth - 3);
        EXPECT_EQ(doc.arrangement.canvas.cx, form->TextAreaWidth);
    }
}

// Changing the view lays the document out again in other coordinates: the view stayed at the
// old scroll position, so with the caret deep in a long paragraph the window showed blank canvas
// (or text far from the caret) and typing went on out of sight.
TEST_F(DocWindowTest, ChangingTheViewKeepsTheCaretInTheWindow) {
    std::string body;
    for (int i = 0; i < 3000; ++i)
        body += "words typed into one long paragraph ";
    model::TDoc& doc = OpenBytes("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard " + body + "\\par}", "long.rtf");
    TDocForm* form = Form(doc);
    form->SetBounds(0, 0, 900, 600);
    gui.RunUntilIdle();
    ASSERT_GT(doc.pages.Count(), 10);
    doc.SetCursor(0, static_cast<int>(body.size()) * 2 / 3, -1, 0);
    doc.ScrollToCaret(0);
    gui.RunUntilIdle();
    ASSERT_TRUE(doc.IsCaretVisible());
    for (const int mode : {1, 0, 2, 0}) {
        SCOPED_TRACE(mode);
        docwindow::SetDocFormViewMode(form, mode);
        gui.RunUntilIdle();
        EXPECT_TRUE(doc.IsCaretVisible()) << doc.GetCaretRect().top << " scroll " << doc.scroll.y;
    }
}

TEST_F(DocWindowTest, TheSmallIconShowsTheFileTypeOrElseTheProgramsIcon) {
    model::TDoc& doc = Open(kTableDoc);
    TDocForm* form = Form(doc);
    auto smallIcon = [&] { return reinterpret_cast<HICON>(SendMessageW(form->Handle(), WM_GETICON, ICON_SMALL, 0)); };
    if (std::filesystem::exists("/usr/share/mime/globs2") && std::filesystem::exists("/usr/share/icons/Adwaita/16x16")) {
        form->UpdateIcon();  // a name is enough: the file need not exist
        ASSERT_NE(form->SmallIcon(), nullptr);
        EXPECT_EQ(smallIcon(), form->SmallIcon());
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(form->SmallIcon(), &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
        EXPECT_EQ(bitmap.bmWidth, 16);
        EXPECT_EQ(bitmap.bmHeight, 16);
        DeleteObject(info.hbmMask);
        DeleteObject(info.hbmColor);
    }
    // Saving under a new name tells the window through the document's services. A type the
    // system knows no icon for (an encrypted document) shows as a document all the same.
    doc.fileName = u"/tmp/secret.cod";
    model::GetDocumentServices().DocumentFileChanged(doc);
    if (std::filesystem::exists("/usr/share/mime/globs2") && std::filesystem::exists("/usr/share/icons/Adwaita/16x16")) {
        EXPECT_NE(form->SmallIcon(), nullptr);
        EXPECT_EQ(smallIcon(), form->SmallIcon());
        doc.fileName = u"/tmp/renamed.rtf";
        docwindow::RefreshDocumentIcons();  // as after a change of the appearance settings
        EXPECT_NE(form->SmallIcon(), nullptr);
    }
    // Without any document icon in the system, the window shows the program's icon.
    testing_support::ScopedEnv noHome("XDG_DATA_HOME", "/nonexistent");
    testing_support::ScopedEnv noData("XDG_DATA_DIRS", "/nonexistent");
    docwindow::RefreshDocumentIcons();
    EXPECT_EQ(form->SmallIcon(), nullptr);
    EXPECT_EQ(smallIcon(), form->Icon());
}

TEST_F(DocWindowTest, LosingTheFocusEndsMouseModesAndOffersThePopUpsTheNewFocus) {
    model::TDoc& doc = Open(kTableDoc);
    TDocForm* form = Form(doc);
    ASSERT_NE(form->MouseList, nullptr);
    SetFocus(form->Handle());
    gui.RunUntilIdle();
    form->SetFlags(docwindow::DocFlag::MouseSelecting | docwindow::DocFlag::Panning, true);
    SetFocus(frame->Handle());
    gui.RunUntilIdle();
    EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::MouseSelecting));
    EXPECT_TRUE(form->HasFlag(docwindow::DocFlag::Panning));  // a mouse mode the focus loss keeps
    ASSERT_FALSE(services.focusLostTo.empty());
    EXPECT_EQ(services.focusLostTo.back(), frame->Handle());

    // The window's pooled list goes back to the pool with it.
    const int pooled = PooledListCount();
    docs.clear();
    gui.RunUntilIdle();
    EXPECT_GT(PooledListCount(), pooled);
}

TEST_F(DocWindowTest, TheCaretShowsOnlyWhileFocusedWithoutSelectionShapesOrDrag) {
    model::TDoc& doc = Open(kTableDoc);
    TDocForm* form = Form(doc);
    SetFocus(form->Handle());
    gui.RunUntilIdle();
    EXPECT_TRUE(form->CaretAllowed());
    form->UpdateCaret();
    EXPECT_TRUE(form->HasFlag(docwindow::DocFlag::CaretWanted));
    form->ShowCaret();
    EXPECT_TRUE(form->HasFlag(docwindow::DocFlag::CaretShown));

    form->SetFlags(docwindow::DocFlag::DraggingText, true);
    EXPECT_FALSE(form->CaretAllowed());
    EXPECT_TRUE(doc.IsMouseDragActive());
    EXPECT_TRUE(doc.IsMouseModeActive());
    form->SetFlags(docwindow::DocFlag::DraggingText, false);
    form->SetFlags(docwindow::DocFlag::MouseSelecting, true);  // a drag, not a mode
    EXPECT_TRUE(doc.IsMouseDragActive());
    EXPECT_FALSE(doc.IsMouseModeActive());
    form->SetFlags(docwindow::DocFlag::MouseSelecting, false);

    doc.selectedShapes.push_back(1);
    EXPECT_FALSE(form->CaretAllowed());
    doc.selectedShapes.clear();

    doc.SetSelection(0, 0, 0, 1, 0);
    EXPECT_FALSE(form->CaretAllowed());
    doc.CollapseSelection(0);

    SetFocus(nullptr);
    gui.RunUntilIdle();
    ASSERT_NE(GetFocus(), form->Handle());
    EXPECT_FALSE(form->CaretAllowed());
    EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::CaretShown));
}

TEST_F(DocWindowTest, TheCloseQuestionComesOnlyForChangesThatNeedSaving) {
    model::TDoc& doc = Open(kTableDoc);
    TDocForm* form = Form(doc);
    bool canClose = false;

    // Only a fast-navigation mark since saving: no question.
    editing::DocHistory& history = editing::HistoryOf(doc);
    history.operations.push_back(std::make_unique<editing::TOperation>(doc, 67));
    doc.EndOperation();
    history.lastDone = 0;
    history.savedMark = -1;
    doc.SetModified(true);
    form->FormCloseQuery(form, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(services.messages.empty());

    // A real edit: message 6; Cancel keeps the window.
    history.operations.push_back(std::make_unique<editing::TOperation>(doc, 1));
    doc.EndOperation();
    history.lastDone = 1;
    services.answer = IDCANCEL;
    form->FormCloseQuery(form, canClose);
    EXPECT_FALSE(canClose);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].id, 6);
    EXPECT_EQ(services.messages[0].text, u"Document \"/tmp/table_error_codes.rtf\" has been modified. Save changes?");

    services.answer = IDNO;
    form->FormCloseQuery(form, canClose);
    EXPECT_TRUE(canClose);

    // Yes closes only when the save succeeds.
    const std::u16string saved = doc.fileName;
    doc.fileName = u"/nonexistent-folder/x.rtf";
    services.answer = IDYES;
    form->FormCloseQuery(form, canClose);
    EXPECT_FALSE(canClose);
    testing_support::TempFolder folder;
    const std::string target = folder.File("saved.rtf");
    doc.fileName = std::u16string(target.begin(), target.end());
    form->FormCloseQuery(form, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(std::filesystem::exists(target));
    doc.fileName = saved;

    // Closing hands the document to the document set and plays its sound.
    TCloseAction action = caFree;
    form->FormClose(form, action);
    EXPECT_EQ(action, caNone);
    ASSERT_EQ(services.closed.size(), 1u);
    EXPECT_EQ(services.closed[0], &doc);
    EXPECT_EQ(services.sounds, std::vector<int>{docwindow::kClosingDocumentSound});
}

TEST_F(DocWindowTest, TheKeyboardMenuMovesTheCursorIntoTheSelectionAndOpensAtTheCaret) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    ASSERT_GE(doc.ParagraphCount(), 3);
    const int firstLength = doc.ParLength(0);
    ASSERT_GE(firstLength, 4);
    ASSERT_GE(doc.ParLength(1), 3);
    struct Case {
        const char* name;
        model::DocRange selected;
        model::DocPosition cursorAt;
    };
    const Case cases[] = {
        {"in one paragraph", {{0, 0, 0, 0}, {0, 3, 0, 0}}, {0, 2, 0, 0}},
        // Shift+Down from a paragraph's start: the cursor goes to the end of the selected text,
        // not to the line below.
        {"a whole paragraph", {{0, 0, 0, 0}, {1, 0, 0, 0}}, {0, firstLength - 1, 0, 0}},
        {"across paragraphs", {{0, 1, 0, 0}, {1, 2, 0, 0}}, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.SetSelection(c.selected.start.paragraph, c.selected.start.offset, 0, c.selected.end.offset,
                         c.selected.end.paragraph);
        doc.cursor = model::DocPosition{2, 0, 0, 0};
        bool placed = false;
        POINT at{};
        auto previous = form->MessageProc;
        form->MessageProc = [&](TMessage& m) {
            if (m.Msg == WM_RBUTTONDOWN) {
                placed = form->HasFlag(docwindow::DocFlag::KeyboardMenu) && form->ContextMenuPoint != nullptr;
                at = POINT{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
            }
            previous(m);
        };
        SendMessageW(form->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(form->Handle()), -1);
        form->MessageProc = previous;
        EXPECT_EQ(doc.cursor.paragraph, c.cursorAt.paragraph);
        EXPECT_EQ(doc.cursor.offset, c.cursorAt.offset);
        EXPECT_TRUE(doc.IsInSelection(doc.cursor));
        EXPECT_TRUE(placed);
        EXPECT_EQ(at.x, form->TextArea.left + doc.caret.position.x - doc.scroll.x + 1);
        EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::KeyboardMenu));
        EXPECT_EQ(form->ContextMenuPoint, nullptr);
    }
}

// Esc during a mouse selection: the prompt goes, the anchor stands at the nearer end of the
// range that held it, and the ranges a Ctrl-drag was adding to are forgotten.
TEST_F(DocWindowTest, CancellingAMouseSelectionClearsThePromptAndSnapsTheAnchorToTheSelection) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    ASSERT_GE(doc.ParLength(0), 12);
    ASSERT_GE(doc.ParagraphCount(), 3);
    struct Case {
        const char* name;
        model::DocPosition anchor;
        model::DocPosition snapped;
    };
    const Case cases[] = {
        {"nearer the start", {0, 3, 0, 0}, {0, 1, 0, 0}},
        {"nearer the end", {0, 8, 0, 0}, {0, 10, 0, 0}},
        {"outside every range", {2, 0, 0, 0}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.SetSelection(0, 1, 0, 10, 0);
        doc.anchor = c.anchor;
        doc.SaveSelectionForAdd();
        form->SetFlags(docwindow::DocFlag::MouseSelecting, true);
        services.statusTexts.clear();
        form->Deliver(WM_CANCELMODE);
        EXPECT_FALSE(form->HasFlag(docwindow::DocFlag::MouseSelecting));
        EXPECT_EQ(doc.anchor.paragraph, c.snapped.paragraph);
        EXPECT_EQ(doc.anchor.offset, c.snapped.offset);
        EXPECT_TRUE(model::IsFragmentEmpty(doc.savedSelection));
        EXPECT_EQ(services.statusTexts, std::vector<std::u16string>{u""});
    }
    // Without a mouse selection the anchor stays where it is.
    doc.anchor = model::DocPosition{0, 3, 0, 0};
    form->Deliver(WM_CANCELMODE);
    EXPECT_EQ(doc.anchor.offset, 3);
}

// Activating a window clears the status prompt another window left, unless the document keeps
// its own, and tells the main window (which takes the document's view as the default).
TEST_F(DocWindowTest, ActivatingAWindowClearsThePromptUnlessTheDocumentKeepsIt) {
    model::TDoc& first = Open(kFormatting);
    model::TDoc& second = Open(kTableDoc);
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "cleared");
        first.SetSwitch(editing::TempFlag::KeepStatusText, keep);
        docwindow::ActivateDocumentWindow(second);
        gui.RunUntilIdle();
        services.statusTexts.clear();
        services.activated.clear();
        docwindow::ActivateDocumentWindow(first);
        gui.RunUntilIdle();
        EXPECT_EQ(docwindow::ActiveDocument(), &first);
        EXPECT_EQ(services.activated, std::vector<model::TDoc*>{&first});
        EXPECT_EQ(services.statusTexts.size(), keep ? 0u : 1u);
    }
    // Going over from another window is heard; activating the active one again is not.
    services.sounds.clear();
    docwindow::ActivateDocumentWindow(first);
    EXPECT_TRUE(services.sounds.empty());
    docwindow::ActivateDocumentWindow(second);
    EXPECT_EQ(services.sounds, std::vector<int>{docwindow::kActivateDocumentSound});
}

// A spotlight kept in the window's middle is centred again when the window changes size; one
// that is not kept there is left where it is.
TEST_F(DocWindowTest, AResizedWindowCentresItsCentredSpotlightAgain) {
    model::TDoc& doc = Open(kFormatting);
    TDocForm* form = Form(doc);
    class Spotlight : public layout::ViewServices {
    public:
        layout::SpotlightSettings GetSpotlightSettings() override {
            layout::SpotlightSettings settings;
            settings.centreVertically = centred;
            return settings;
        }
        bool centred = true;
    } view;
    layout::SetViewServices(&view);
    doc.spotlight = 1;
    for (const bool centred : {true, false}) {
        SCOPED_TRACE(centred ? "centred" : "not centred");
        view.centred = centred;
        layout::BoxPaintState(doc).SpotlightRecentre = false;
        RECT r{};
        GetWindowRect(form->Handle(), &r);
        SetWindowPos(form->Handle(), nullptr, 0, 0, r.right - r.left - 40, r.bottom - r.top - 30,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(layout::BoxPaintState(doc).SpotlightRecentre, centred);
        gui.RunUntilIdle();
    }
    doc.spotlight = 0;
    layout::SetViewServices(nullptr);
}

}  // namespace
}  // namespace docwindow_test
