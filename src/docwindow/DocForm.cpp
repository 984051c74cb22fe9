/*
 * Runs the window around one document: it places rulers, scroll bars and split panes, paints the
 * text, keeps the system caret and answers Windows messages. ControlProc is the hub. Size messages
 * lead to UpdateLayout, which fixes TextArea, and the painting, caret and coordinate code all
 * measure from that rectangle. The form and its document point at each other, and IsUsable is the
 * test that both ends still hold. Mode bits live in Flags and are copied to the document by
 * SetFlags, so a drag begun elsewhere can be undone by CancelMode. Closing asks about unsaved
 * changes first, then hands the document to the window services.
 */
#include "docwindow/DocForm.h"
#include "layout/PaintBoxes.h"
#include "layout/ViewArrange.h"
#include "layout/ViewServices.h"
#include "docwindow/DocDragDrop.h"

#include <algorithm>
#include <vector>

#include "docwindow/ActiveDocument.h"
#include "docwindow/DocWindowServices.h"
#include "docwindow/Ruler.h"
#include "docwindow/SplitPanes.h"
#include "editing/fields/FieldIndex.h"
#include "editing/EditingEntry.h"
#include "editing/UndoHistory.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/Classes.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/controls/Controls.h"
#include "framework/graphics/Graphics.h"
#include "framework/forms/Hints.h"
#include "framework/controls/ScrollBarEx.h"
#include "framework/graphics/ServiceBitmap.h"
#include "framework/Utf8.h"
#include "model/CaretBitmap.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "platform/Dialogs.h"
#include "platform/Gdi.h"
#include "platform/Menus.h"
#include "platform/Shell.h"
#include "platform/Keyboard.h"
#include "platform/User.h"

namespace docwindow {

const TClass TDocFormClass{"TDocForm", &TCommandFormClass, nullptr, {}, {}, {}};

namespace {

// Document switches the window reads and writes.
namespace Switch {
// These numbers index the document's own switches, through Switch and SetSwitch as well as
// PushFlag and PushFlagCleared. Each push made here needs a matching pop on the same path.
enum : int {
    NoCaret = 3,
    ScrollFromBar = 8,
    WheelScrolled = 10,
    UpdateCaretOnScroll = 11,
    NoRepaint = 13,
    KeepFittedZoom = 14,
    PaintSuspended = 121,
    RepaintPending = 119,
    Activated = 127,
    LayoutFromWindow = 151,
    SpotlightMoved = 162,
    InactivePaneStale = 166,
};
}  // namespace Switch

// The main window's cascade offset for the next document window.
POINT cascadeOffset{0, 0};

// Every document window alive, in creation order.
std::vector<TDocForm*>& LiveForms() {
    // A function-local static is built on the first call, so the list exists however early the
    // first window is made.
    static std::vector<TDocForm*> forms;
    return forms;
}

int RectWidth(const RECT& r) { return r.right - r.left; }
int RectHeight(const RECT& r) { return r.bottom - r.top; }

// The edges are half-open, so rectangles that merely touch do not overlap: one spanning 0 to 10
// and one spanning 10 to 20 fail the test because 10 < 10 is false.
bool Overlaps(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// ---- Construction -----------------------------------------------------------------------------

TDocForm::TDocForm(TComponent* owner, model::TDoc* document) : TCommandForm(owner), Doc(document) {
    SetBorderStyle(bsSizeable);
    // The window places its rulers, bars and panes itself; scroll bars of the window's own would
    // take room from them whenever a resize leaves a bar past the new edge for a moment.
    SetRangeFromContent(false);
    // A form may be made without a document; it then keeps its default caption, and the
    // UpdateLayout call at the end of the constructor returns at once.
    if (document)
        Caption = document->fileName;
    DocWindowServices& services = GetDocWindowServices();
    Ruler = new TRuler(this, false);
    Ruler->SetName("Ruler");
    Ruler->SetContextMenu(services.GetPopupMenu("RULER"));
    Ruler->SetParent(this);
    VerRuler = new TRuler(this, true);
    VerRuler->SetName("VerRuler");
    VerRuler->SetContextMenu(services.GetPopupMenu("VRULER"));
    VerRuler->SetParent(this);

    VertScrollBar = new TScrollBarEx(this);
    VertScrollBar->Vertical = true;
    // Bit 0x80, the corner square, is left out here; UpdateLayout switches it on and off with the
    // horizontal bar.
    VertScrollBar->AllowedParts = 0x7F;  // arrows, track, thumb and the three browse buttons
    VertScrollBar->SmallChange = kLineStep;
    VertScrollBar->Max = 0;
    VertScrollBar->SetContextMenu(services.GetPopupMenu("VSCRLBAR"));
    VertScrollBar->OnChange = [this](TObject*) { VertScroll(); };
    VertScrollBar->OnThumb = [this](TObject*) { ThumbTracking(); };
    VertScrollBar->OnEndScroll = [this](TObject*) { EndThumbTip(); };
    VertScrollBar->OnButton = [this](TObject*, int part) { BrowseButton(part); };
    // Held, Previous and Next go on browsing.
    VertScrollBar->RepeatingButtons = (1u << sbpExtra1) | (1u << sbpExtra3);
    VertScrollBar->OnHintShow = [this](TMessage& m) { ScrollBarHint(m); };
    VertScrollBar->SetParent(this);
    HorzScrollBar = new TScrollBarEx(this);
    HorzScrollBar->Vertical = false;
    HorzScrollBar->SmallChange = kLineStep;
    HorzScrollBar->Max = 0;
    HorzScrollBar->SetContextMenu(services.GetPopupMenu("HSCRLBAR"));
    HorzScrollBar->OnChange = [this](TObject*) { HorzScroll(); };
    HorzScrollBar->SetParent(this);

    OnWheel = [this](TShiftState shift, int units, int direction, int lines) {
        MouseWheelScroll(shift & (ssShift | ssAlt | ssCtrl), units, lines, direction);
    };
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
    // The list is borrowed for the window's lifetime and handed back by ReleaseList in the
    // destructor.
    MouseList = AcquireList();
    LiveForms().push_back(this);
    // This has to come last: UpdateLayout uses both rulers and both bars without testing them for
    // null.
    UpdateLayout(ClientArea());
}

TDocForm::~TDocForm() {
    // Set before anything else, because the steps below can send messages. It makes IsUsable false
    // and stops MdiActivate from making this form's document the active one.
    destroying_ = true;
    std::erase(LiveForms(), this);
    // Feedback is removed while Doc is still set, since hiding the drop caret goes through the
    // document.
    EndDragFeedback();
    ReleaseList(MouseList);
    MouseList = nullptr;
    EndThumbTip();
    // The document is touched only while it still names this form as its window; if it has been
    // given another one, both its window pointer and its active state are left alone.
    if (Doc && ActiveDocument() == Doc && Doc->window == this)
        SetActiveDocument(nullptr);
    if (Doc && Doc->window == this)
        Doc->window = nullptr;
    Doc = nullptr;
    if (smallIcon_) {
        // The window is told to drop the icon before the handle is destroyed, so it is not left
        // drawing with a dead one.
        if (HasWindow())
            SendMessageW(Handle(), WM_SETICON, ICON_SMALL, 0);
        DestroyIcon(smallIcon_);
    }
}

// Cuts the form loose from a document that goes on or ends without it. The mirrored flags are
// cleared on the document's side, and with Doc null the destructor has nothing more to do to it.
void TDocForm::DetachDocument() {
    if (Doc && ActiveDocument() == Doc)
        SetActiveDocument(nullptr);
    if (Doc) {
        Doc->windowFlags = 0;
        Doc->rulerDragging = false;
    }
    Doc = nullptr;
}

// Change Flags through this method: the document holds a copy in windowFlags, and a direct write
// would leave the two apart. With Flags 0101 in binary, clearing 0100 leaves 0001. The ruler drag
// state is sampled at the same moment, so it is as fresh as the last call.
void TDocForm::SetFlags(std::uint32_t bits, bool on) {
    Flags = on ? (Flags | bits) : (Flags & ~bits);
    if (Doc) {
        Doc->windowFlags = Flags;
        Doc->rulerDragging = RulerDragging();
    }
}

bool TDocForm::RulerDragging() const { return (Ruler && Ruler->Dragging) || (VerRuler && VerRuler->Dragging); }

bool IsMouseDragActive(const model::TDoc& document) { return document.IsMouseDragActive(); }

bool IsMouseModeActive(const model::TDoc& document) { return document.IsMouseModeActive(); }

// The gate for work that needs both a live window and its document. It also fails while the
// application is terminating or a document failure is being handled, when messages may still
// arrive but the document must not be laid out or painted.
bool TDocForm::IsUsable() const {
    return Doc && Doc->window == this && !destroying_ && HasWindow() && !(App && App->Terminated) &&
           !GetDocWindowServices().HandlingDocumentFailure();
}

// ---- Window creation and placement --------------------------------------------------------------

void TDocForm::MakeWindow(TCreateParams& params) {
    // The base class makes the window first, because the drop target, the placement and the icon
    // below work on its handle. The drop target is revoked again on WM_DESTROY.
    TCommandForm::MakeWindow(params);
    RegisterDocDropTarget(*this);
    if (FormFlags & ffMdiCreated)
        ApplyCascadePlacement();
    UpdateIcon();
}

// Rebuilds the small caption icon by drawing the file type's icon onto a square of the face
// colour. The old icon is withdrawn from the window before it is destroyed, and smallIcon_ owns
// the new one until the next call or the destructor.
void TDocForm::UpdateIcon() {
    if (smallIcon_) {
        if (HasWindow())
            SendMessageW(Handle(), WM_SETICON, ICON_SMALL, 0);
        DestroyIcon(smallIcon_);
        smallIcon_ = nullptr;
    }
    std::u16string file;
    if (Doc)
        file = Doc->Switch(model::DocSwitch::VodediDaru) ? model::GetDocumentServices().BankFilePath() : Doc->fileName;
    // The type comes from the name alone, so a document not yet saved needs no file on disk.
    const int size = GetSystemMetrics(SM_CXSMICON) > 0 ? GetSystemMetrics(SM_CXSMICON) : 16;
    // With no name, or no icon for it, smallIcon_ stays null and the message at the end falls back
    // to the form's general icon.
    if (HICON typeIcon = file.empty() ? nullptr : LoadDocumentTypeIcon(file, size)) {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP picture = CreateCompatibleBitmap(screen, size, size);
        HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);  // all clear: the face colour is opaque
        HGDIOBJ old = SelectObject(dc, picture);
        RECT all{0, 0, size, size};
        HBRUSH face = CreateSolidBrush(ResolveColor(ChromeColors.Face));
        FillRect(dc, &all, face);
        DeleteObject(face);
        DrawIcon(dc, 0, 0, typeIcon);
        // The picture must be out of the device context before CreateIconIndirect reads it, since
        // a bitmap still selected there cannot be used reliably.
        SelectObject(dc, old);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        ICONINFO info{};
        info.fIcon = TRUE;
        info.hbmMask = mask;
        info.hbmColor = picture;
        smallIcon_ = picture && mask ? CreateIconIndirect(&info) : nullptr;
        // CreateIconIndirect copies both bitmaps, so these originals are deleted whether or not it
        // succeeded.
        DeleteObject(picture);
        DeleteObject(mask);
        DestroyIcon(typeIcon);
    }
    if (HasWindow())
        SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_ ? smallIcon_ : Icon()));
}

// Tries the icon for the given name, then the one for a rich text document. The caller owns the
// returned handle and must destroy it; the result can still be null if both lookups fail.
HICON LoadDocumentTypeIcon(const std::u16string& file, int size) {
    if (HICON icon = platform::LoadFileTypeIcon(WideToUtf8(file), size))
        return icon;
    return platform::LoadFileTypeIcon("document.rtf", size);
}

void RefreshDocumentIcons() {
    for (TDocForm* form : LiveForms())
        if (form->Doc)
            form->UpdateIcon();
}

namespace {

// The area the document windows share: the shell's answer, else the MDI client as it stands.
SIZE DocumentAreaSize(TForm& frame) {
    // One dimension of zero or less is enough to reject the shell's answer as a whole; width and
    // height are not mixed from two sources.
    SIZE area = GetDocWindowServices().GetDocumentAreaSize();
    if (area.cx <= 0 || area.cy <= 0) {
        RECT client{};
        GetClientRect(frame.ClientHandle, &client);
        area = SIZE{RectWidth(client), RectHeight(client)};
    }
    return area;
}

}  // namespace

void TDocForm::FitNormalPlacementToArea() {
    TForm* frame = App ? App->MainWindowForm : nullptr;
    if (!frame || !HasWindow())
        return;
    // The normal rectangle is edited rather than the current one, so a maximised window is also
    // brought inside the area for when it is restored. With an area 800 wide, a right edge at 900
    // moves to 788; the minimum is applied last and wins if the left edge lies too far right.
    const SIZE area = DocumentAreaSize(*frame);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(Handle(), &placement);
    RECT& r = placement.rcNormalPosition;
    const RECT was = r;
    // The margin the cascade keeps at the right and the bottom stays; a window never gets
    // smaller than the smallest a document window may be.
    r.right = std::max<LONG>(std::min<LONG>(r.right, area.cx - 12), r.left + kMinimumWindowSize);
    r.bottom = std::max<LONG>(std::min<LONG>(r.bottom, area.cy - 12), r.top + kMinimumWindowSize);
    if (!EqualRect(&r, &was))
        SetWindowPlacement(Handle(), &placement);
}

void TDocForm::ApplyCascadePlacement() {
    TForm* frame = App ? App->MainWindowForm : nullptr;
    if (!frame || !HasWindow())
        return;
    // The new window is already counted, so a count of one means it is the first and the cascade
    // starts over.
    if (frame->CountMdiChildren() <= 1) {
        cascadeOffset = POINT{0, 0};
    } else {
        // One step is a frame plus a caption button's height, so the caption of the window behind
        // stays in sight. With metrics of 4 and 22 the step is 26, and the second window starts at
        // 32, 32 after the margin of 6.
        const int step = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSIZE);
        cascadeOffset.x += step;
        cascadeOffset.y += step;
    }
    const SIZE area = DocumentAreaSize(*frame);
    // The right and bottom edges below are fixed, so every step makes the next window smaller.
    // Once less than twice the minimum size would remain in either direction, the cascade returns
    // to the corner.
    if (2 * kMinimumWindowSize + cascadeOffset.x >= area.cx || 2 * kMinimumWindowSize + cascadeOffset.y >= area.cy)
        cascadeOffset = POINT{0, 0};
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(Handle(), &placement);
    placement.rcNormalPosition =
        RECT{cascadeOffset.x + 6, cascadeOffset.y + 6, static_cast<LONG>(area.cx - 12), static_cast<LONG>(area.cy - 12)};
    SetWindowPlacement(Handle(), &placement);
}

void TDocForm::WindowPosChanging(WINDOWPOS& pos) {
    // A minimised window is its caption bar: it keeps that size and the layout stays as it was.
    if ((pos.flags & SWP_NOSIZE) || (HasWindow() && IsIconic(Handle())))
        return;
    // The minimum is enforced ahead of the IsUsable test, so it also holds for a window whose
    // document is not ready.
    pos.cx = std::max(pos.cx, kMinimumWindowSize);
    pos.cy = std::max(pos.cy, kMinimumWindowSize);
    if (!IsUsable())
        return;  // a document still being made lays its window out once it is ready
    // Client size is not known yet, so the border is measured by adjusting a rectangle of known
    // size. If the frame adds 16 to its width, a proposed width of 816 gives a client width of
    // 800. The layout is thus done for the size to come, before Windows applies it.
    RECT frame{0, 0, kMinimumWindowSize, kMinimumWindowSize};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(Handle(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(Handle(), GWL_EXSTYLE)));
    const RECT client{0, 0, std::max(0, pos.cx - (RectWidth(frame) - kMinimumWindowSize)),
                      std::max(0, pos.cy - (RectHeight(frame) - kMinimumWindowSize))};
    const bool showing = (pos.flags & SWP_SHOWWINDOW) != 0;
    if (showing)
        Doc->PushFlagCleared(Switch::UpdateCaretOnScroll);
    UpdateLayout(client);
    Doc->ComputeCaretPosition();
    Doc->PushFlag(Switch::KeepFittedZoom);
    if (Doc->viewMode == 2) {
        // In this view the old layout is thrown away and rebuilt as far as the cursor, which is
        // then placed again, because its former coordinates belong to the discarded pages.
        Doc->SetSwitch(Switch::LayoutFromWindow, false);
        Doc->PushFlag(Switch::NoRepaint);
        Doc->DiscardLayout();
        Doc->ClearPages();
        Doc->EnsurePositionLaidOut(Doc->cursor, false);
        Doc->PlaceCursor(Doc->cursor, 0);
        Doc->Repaint();
        // Takes off NoRepaint and KeepFittedZoom together. The other branch pushed only
        // KeepFittedZoom and pops once; the switch pushed for a window being shown is popped after
        // both.
        Doc->PopFlags(2);
    } else {
        Doc->SetZoomPercent(Doc->Zoom());
        Doc->ArrangePages();
        Doc->PopFlag();
        Doc->Repaint();
    }
    if (showing)
        Doc->PopFlag();
    GetDocWindowServices().InvalidateUI();
}

// ---- Layout ------------------------------------------------------------------------------------

void TDocForm::GetPaneRects(const RECT& client, RECT& pane, RECT& splitter, RECT& inactive) const {
    // The pane is the active part and the inactive rectangle is the other, whichever side each
    // lies on. Without a split the pane is the whole client area and the other two rectangles are
    // empty.
    pane = client;
    splitter = inactive = RECT{};
    if (!Doc || !Doc->split.on)
        return;
    const bool sideBySide = Doc->split.vertical;
    const int total = sideBySide ? RectWidth(client) : RectHeight(client);
    // The position is in ten-thousandths of the room left beside the splitter. With 600 pixels
    // left and a position of 2500, the first part gets 150; if the second part is the active one,
    // its size is the remaining 450.
    const int first = MulDiv(total - kSplitterThickness, Doc->split.position, 10000);
    const int size = Doc->split.activeSecond ? total - kSplitterThickness - first : first;
    // Both start as the full client rectangle, so the edges not changed below already span the
    // window across the split.
    splitter = inactive = client;
    if (!Doc->split.activeSecond) {
        if (sideBySide) {
            pane.right = client.left + size;
            splitter.left = pane.right;
            splitter.right = splitter.left + kSplitterThickness;
            inactive.left = splitter.right;
        } else {
            pane.bottom = client.top + size;
            splitter.top = pane.bottom;
            splitter.bottom = splitter.top + kSplitterThickness;
            inactive.top = splitter.bottom;
        }
    } else {
        if (sideBySide) {
            // With the second part active, everything is measured back from the far edge: the pane
            // first, then the splitter, and the rest goes to the inactive part.
            pane.left = client.right - size;
            splitter.right = pane.left;
            splitter.left = splitter.right - kSplitterThickness;
            inactive.right = splitter.left;
        } else {
            pane.top = client.bottom - size;
            splitter.bottom = pane.top;
            splitter.top = splitter.bottom - kSplitterThickness;
            inactive.bottom = splitter.top;
        }
    }
}

RECT TDocForm::GetTextAreaRect(const RECT& client) const {
    RECT pane, splitter, inactive;
    GetPaneRects(client, pane, splitter, inactive);
    return TextAreaOf(pane);
}

RECT TDocForm::TextAreaOf(RECT pane) const {
    // The result depends on which rulers and bars are visible at this moment, so visibility has to
    // be set before measuring. The bars count at their system thickness, not at their current
    // bounds.
    if (VerRuler && VerRuler->Visible)
        pane.left += VerRuler->Width();
    if (Ruler && Ruler->Visible)
        pane.top += Ruler->Height();
    if (VertScrollBar && VertScrollBar->Visible)
        pane.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (HorzScrollBar && HorzScrollBar->Visible)
        pane.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A pane smaller than its rulers and bars gives an empty rectangle instead of one with
    // negative width or height.
    pane.right = std::max(pane.right, pane.left);
    pane.bottom = std::max(pane.bottom, pane.top);
    return pane;
}

void TDocForm::UpdateLayout(const RECT& client) {
    // Moving and showing the child controls can bring a size message back here; laying_ stops that
    // nested call. WM_SIZE tests the same field.
    if (!Doc || laying_)
        return;
    laying_ = true;
    DocWindowServices& services = GetDocWindowServices();
    const DocViewOptions options = services.ViewOptions(*Doc);
    const bool customize = services.CustomizeMode();
    const bool full = services.FullScreen();
    // 1-3: rulers and whether the vertical bar may show.
    const bool horizontalRuler =
        !customize && options.horizontalRuler && !(full && !options.fullScreenRulers) && Doc->viewMode != 2;
    const bool verticalRuler =
        !customize && options.verticalRuler && Doc->viewMode == 0 && !(full && !options.fullScreenRulers);
    // The scrollBars option reads as 1 for the horizontal bar, 2 for the vertical one and 3 for
    // both; customize mode overrides it, and full screen does too unless its own option keeps the
    // bars.
    const bool verticalAllowed = !customize && (options.scrollBars == 2 || options.scrollBars == 3) &&
                                 !(full && !options.fullScreenScrollBars);
    // The rulers are shown or hidden before the content is compared with the text area, because
    // TextAreaOf subtracts only visible ones.
    Ruler->SetVisible(horizontalRuler);
    VerRuler->SetVisible(verticalRuler);
    // 4: the field index first, when the document keeps one.
    if (Doc->history && editing::HistoryOf(*Doc).fieldIndex)
        editing::RebuildFieldIndex(*Doc);
    // 5: the horizontal bar when the content is wider than the text area.
    bool horizontal = !customize && (options.scrollBars == 1 || options.scrollBars == 3) &&
                      !(Doc->viewMode != 1 && Doc->viewMode != 2 && Doc->pageLayoutMode >= 1 && Doc->pageLayoutMode <= 4) &&
                      !(full && !options.fullScreenScrollBars);
    if (horizontal) {
        int content;
        if (Doc->viewMode == 1 || Doc->viewMode == 2) {
            std::int32_t gap = 0, widest = 0;
            Doc->GetLayoutExtent(gap, widest);
            // The gap counts at 1.8 times its value, multiplied before dividing to stay in whole
            // numbers: a gap of 200 and a widest line of 9000 give 360 + 9000 = 9360 twips.
            content = Doc->TwipsToPixelsX(gap * 18 / 10 + widest);
        } else {
            model::MaxPageMetrics metrics;
            Doc->GetMaxPageMetrics(metrics);
            content = metrics.pixelPageWidth + 20;
        }
        horizontal = content > RectWidth(GetTextAreaRect(client));
    }
    // 6: panes.
    GetPaneRects(client, PaneRect, SplitterRect, InactivePaneRect);
    const RECT& p = PaneRect;
    const int vw = GetSystemMetrics(SM_CXVSCROLL), hh = GetSystemMetrics(SM_CYHSCROLL);
    // Room for the vertical bar is kept beside the horizontal bar and ruler whenever the bar is
    // allowed, even if it is hidden for want of a range. In a pane 800 wide with a bar of 17 they
    // end at 783.
    const int v = verticalAllowed ? 1 : 0;
    // 7: the horizontal bar.
    if (horizontal) {
        HorzScrollBar->SetBounds(p.left, p.bottom - hh, RectWidth(p) - v * vw, hh);
        HorzScrollBar->UpdateLayout(RectWidth(p) - v * vw);
    }
    HorzScrollBar->SetVisible(horizontal);
    // 8: the vertical bar, with its corner square beside the horizontal one.
    if (horizontal)
        VertScrollBar->AllowedParts |= 0x80;
    else
        VertScrollBar->AllowedParts &= 0x7F;
    VertScrollBar->SetBounds(p.right - vw, p.top, vw, RectHeight(p));
    verticalAllowed_ = verticalAllowed;
    // A first guess from the range left by the previous layout. ApplyBarRanges below may change
    // that range, and the visibility is then checked again.
    VertScrollBar->SetVisible(verticalAllowed && VertScrollBar->Max > VertScrollBar->Min);
    // The text area with this visibility; then the bars' ranges and pages follow it.
    TextArea = GetTextAreaRect(client);
    TextAreaWidth = RectWidth(TextArea);
    TextAreaHeight = RectHeight(TextArea);
    ApplyBarRanges();
    const bool verticalShown = verticalAllowed && VertScrollBar->Max > VertScrollBar->Min;
    // Showing or hiding the bar changes the width of the text area, so area and ranges are
    // computed once more. There is just one such correction, so the bar cannot flip back and forth
    // within a layout.
    if (verticalShown != VertScrollBar->Visible) {
        VertScrollBar->SetVisible(verticalShown);
        TextArea = GetTextAreaRect(client);
        TextAreaWidth = RectWidth(TextArea);
        TextAreaHeight = RectHeight(TextArea);
        ApplyBarRanges();
    }
    VertScrollBar->UpdateLayout(RectHeight(p));
    // 10: rulers.
    const int rulerHeight = horizontalRuler ? Ruler->Height() : 0;
    Ruler->SetBounds(p.left, p.top, RectWidth(p) - v * vw, TRuler::kThickness);
    // The vertical ruler begins under the horizontal one and stops above the horizontal bar, which
    // leaves the corner between the rulers free.
    VerRuler->SetBounds(p.left, p.top + rulerHeight, TRuler::kThickness,
                        RectHeight(p) - (horizontal ? hh : 0) - rulerHeight);
    // 11: the split panes.
    if (Doc->split.on) {
        // The inactive pane and the splitter are made together at the first split and later only
        // hidden, so testing one pointer answers for both.
        if (!InactivePane) {
            InactivePane = new TSVInactivePane(this);
            InactivePane->SetParent(this);
            Splitter = new TSVResizer(this);
            Splitter->SetParent(this);
        }
        InactivePane->SetBoundsFromRect(InactivePaneRect);
        Splitter->SetBoundsFromRect(SplitterRect);
        Splitter->SetCursorIndex(Doc->split.vertical ? 5 : 3);
        InactivePane->Show();
        Splitter->Show();
        Doc->SetSwitch(Switch::InactivePaneStale, true);
    } else if (InactivePane) {
        InactivePane->Hide();
        Splitter->Hide();
    }
    // Any return added above must clear this too, or every later layout of the window would be
    // skipped.
    laying_ = false;
}

void TDocForm::ApplyBarRanges() {
    // 9: page sizes follow the text area; a bar has a range only when the canvas is larger.
    VertScrollBar->BeginUpdate();
    VertScrollBar->Min = 0;
    // Max is the last pixel, not the size: a canvas 1000 high in a text area of 600 gives 999. A
    // canvas that just fits gives 0, and UpdateLayout takes a Max no greater than Min as no need
    // for the bar.
    VertScrollBar->Max = canvas_.cy > TextAreaHeight ? canvas_.cy - 1 : 0;
    VertScrollBar->PageSize = TextAreaHeight;
    VertScrollBar->EndUpdate();
    HorzScrollBar->BeginUpdate();
    HorzScrollBar->Min = 0;
    HorzScrollBar->Max = canvas_.cx > TextAreaWidth ? canvas_.cx - 1 : 0;
    HorzScrollBar->PageSize = TextAreaWidth;
    HorzScrollBar->EndUpdate();
}

// Brings a window up to date after its view options change. The bars and rulers are placed first,
// so that zoom and page arrangement work with the new text area, and the caret follows once the
// pages have settled.
void RefreshDocFormLayout(TDocForm* form) {
    if (!form || !form->Doc)
        return;
    form->UpdateLayout(form->ClientArea());
    model::TDoc& doc = *form->Doc;
    doc.PushFlagCleared(Switch::UpdateCaretOnScroll);
    doc.SetZoomPercent(doc.Zoom());
    doc.ArrangePages();
    doc.PopFlag();
    form->UpdateCaret();
    form->Invalidate();
}

void SetDocFormViewMode(TDocForm* form, int mode) {
    if (!form || !form->Doc)
        return;
    model::TDoc& doc = *form->Doc;
    // Compared before SetViewMode overwrites the old mode. An unchanged mode still gets its layout
    // refreshed, but the scroll position is left alone.
    const bool changed = mode != doc.viewMode;
    doc.SetViewMode(mode);
    RefreshDocFormLayout(form);
    if (!changed)
        return;
    // The new view lays the pages out in other coordinates, so the old scroll position shows some
    // other part of the document (or canvas not laid out yet): lay out up to the caret and bring
    // it back into the window.
    model::DocPosition caret = doc.cursor;
    if (!doc.EnsurePositionLaidOut(caret, false))
        return;  // a position no page shows, such as an unused header's
    doc.ArrangePages();
    doc.PlaceCursor(caret, 0);
    form->Invalidate();
}

POINT TDocForm::ClientToDoc(POINT p) const {
    // Adds the scroll offset and removes the text area's origin: x 150 with a scroll of 300 and a
    // left edge of 20 becomes 430, and DocToClient turns 430 back into 150. Without a document the
    // point is returned as it came.
    return Doc ? POINT{p.x + Doc->scroll.x - TextArea.left, p.y + Doc->scroll.y - TextArea.top} : p;
}

POINT TDocForm::DocToClient(POINT p) const {
    return Doc ? POINT{p.x - Doc->scroll.x + TextArea.left, p.y - Doc->scroll.y + TextArea.top} : p;
}

bool TDocForm::OverlapsTextArea(const RECT& r) const { return Overlaps(r, TextArea); }

void TDocForm::SetPaintView(int width, int height) {
    // Replaces the measured text area by one at the origin, for painting at a given size. The
    // window's own values come back with the next UpdateLayout, not from here.
    TextArea = RECT{0, 0, width, height};
    TextAreaWidth = width;
    TextAreaHeight = height;
}

// ---- Painting ----------------------------------------------------------------------------------

void TDocForm::PaintOnDC(HDC dc) {
    if (!IsUsable())
        return;
    // BeginPaint has already marked the area as painted, so the request would be lost if it were
    // not noted in RepaintPending.
    if (Doc->Switch(Switch::PaintSuspended)) {
        Doc->SetSwitch(Switch::RepaintPending, true);
        return;
    }
    DocWindowServices& services = GetDocWindowServices();
    // While the document is laid out for the printer its pages do not match the screen, so the
    // window shows a copy of its earlier picture instead.
    if (services.RelayingOutForPrinting()) {
        PaintSnapshot(dc);
        return;
    }
    Doc->PaintView(dc, nullptr);
}

void TDocForm::PaintSnapshot(HDC dc) {
    HDC snapshot = GetDocWindowServices().SnapshotDC();
    TForm* frame = App ? App->MainWindowForm : nullptr;
    if (!snapshot || !frame || !frame->HasWindow())
        return;
    POINT own{0, 0}, main{0, 0};
    ClientToScreen(Handle(), &own);
    ClientToScreen(frame->Handle(), &main);
    const RECT client = ClientArea();
    // The snapshot is addressed from the main window's client corner. With this client area at
    // 210, 160 on the screen and the main one at 10, 60, copying starts at 200, 100.
    BitBlt(dc, 0, 0, RectWidth(client), RectHeight(client), snapshot, own.x - main.x, own.y - main.y, SRCCOPY);
}

// ---- Caret -------------------------------------------------------------------------------------

bool TDocForm::CaretAllowed() {
    // The caret belongs to plain typing, so it needs the focus here and gives way to a text
    // selection, selected shapes, a mouse drag and the NoCaret switch.
    return Doc && HasWindow() && GetFocus() == Handle() && !Doc->HasSelection() && Doc->selectedShapes.empty() &&
           !Doc->Switch(Switch::NoCaret) && !IsMouseDragActive(*Doc);
}

bool TDocForm::UpdateCaretWanted() {
    // Records the wish and passes it on to the services, but does not itself put the caret on the
    // screen; ShowCaret does that and clears the wish again.
    const bool allowed = CaretAllowed();
    SetFlags(DocFlag::CaretWanted, allowed);
    if (allowed && Doc)
        GetDocWindowServices().CaretWanted(*Doc);
    return allowed;
}

void TDocForm::ShowCaret() {
    DocWindowServices& services = GetDocWindowServices();
    if (services.CustomizeMode() || !HasWindow())
        return;
    if (Doc && Doc->IsSpotlightActive() && services.ViewOptions(*Doc).spotlightHidesCaret)
        return;
    ::ShowCaret(Handle());
    SetFlags(DocFlag::CaretWanted, false);
    SetFlags(DocFlag::CaretShown, true);
}

void TDocForm::HideCaret() {
    // Windows counts hide calls, and each extra one would need an extra show. Testing CaretShown
    // keeps the two in balance.
    if (!HasFlag(DocFlag::CaretShown))
        return;
    if (HasWindow())
        ::HideCaret(Handle());
    SetFlags(DocFlag::CaretShown, false);
}

void TDocForm::UpdateCaret() {
    if (!IsUsable() || Doc->Switch(Switch::PaintSuspended))
        return;
    const bool focused = GetFocus() == Handle();
    // Windows keeps one caret per message queue, so it is destroyed and remade only while this
    // window has the focus. The document's caret shape and position are computed either way.
    if (focused) {
        HideCaret();
        DestroyCaret();
    }
    Doc->UpdateCaretShape();
    if (focused) {
        TBitmap* bitmap = model::CaretBitmap();
        // A new caret starts hidden, hence the UpdateCaretWanted call further down. With no
        // bitmap, Windows draws a solid block of the given width and height.
        CreateCaret(Handle(), bitmap ? bitmap->GetHandle() : nullptr, Doc->caret.metrics.width,
                    Doc->caret.metrics.height);
    }
    Doc->ComputeCaretPosition();
    if (focused) {
        SetCaretPos(TextArea.left + Doc->caret.position.x - Doc->scroll.x,
                    TextArea.top + Doc->caret.position.y - Doc->scroll.y);
        UpdateCaretWanted();
    }
}

void TDocForm::EndDragFeedback() {
    // Each drawing is undone only if its own record says it is showing, so this can be called with
    // no drag under way, as focus loss, CancelMode and the destructor do.
    if (HasFlag(DocFlag::ShapeOutlineShown))
        DrawShapeOutlines();
    if (TableDrag.shown)
        DrawTableFeedback();
    if (Doc)
        Doc->HideDropCaret();
    SetFlags(DocFlag::DropCaretShown, false);
    for (TRuler* ruler : {Ruler, VerRuler})
        if (ruler && ruler->GuideLinesShown) {
            ruler->EraseGuideLines();
            ruler->ReleaseTip();
        }
    EraseAutoScrollMark();
}

// ---- Messages ----------------------------------------------------------------------------------

void TDocForm::ControlProc(TMessage& m) {
    // The mouse handler has first refusal; a message it takes does not reach the switch or the
    // base class.
    if (MouseMessage(m))
        return;
    switch (m.Msg) {
    case WM_ERASEBKGND:
        // A nonzero result tells Windows the background is dealt with, so the window is not
        // cleared before each paint and does not flicker.
        m.Result = 1;
        return;
    case CM_HINTSHOW:
        DocumentHint(m);
        return;
    case WM_PAINT:
        if (IsUsable() && !IsIconic(Handle())) {
            PAINTSTRUCT ps{};
            // A device context in WParam comes from a caller who wants the picture drawn there;
            // BeginPaint, EndPaint and the update region are then left out.
            HDC dc = reinterpret_cast<HDC>(m.WParam);
            const bool own = !dc;
            // The view paints only the lines and boxes of the part that needs it.
            HRGN update = own ? CreateRectRgn(0, 0, 0, 0) : nullptr;
            // The region has to be read before BeginPaint, which empties it. The document borrows
            // the handle for this one paint.
            if (update && GetUpdateRgn(Handle(), update, FALSE) != NULLREGION)
                Doc->updateRegion = update;
            if (own)
                dc = BeginPaint(Handle(), &ps);
            PaintOnDC(dc);
            if (own)
                EndPaint(Handle(), &ps);
            // The borrowed handle is withdrawn before it is deleted, so the document is not left
            // with a dead region.
            if (Doc)
                Doc->updateRegion = nullptr;
            if (update)
                DeleteObject(update);
            m.Result = 0;
            return;
        }
        break;
    case WM_WINDOWPOSCHANGING:
        TCommandForm::ControlProc(m);
        // The framework adjusts the proposed position first, so the minimum size and the layout
        // apply to its final values.
        if (m.LParam)
            WindowPosChanging(*reinterpret_cast<WINDOWPOS*>(m.LParam));
        return;
    case WM_WINDOWPOSCHANGED:
        TCommandForm::ControlProc(m);
        if (IsUsable()) {
            GetDocWindowServices().InvalidateUI();
            // A spotlight kept in the window's middle is centred again for the new size.
            if (Doc->IsSpotlightActive() && layout::GetViewServices().GetSpotlightSettings().centreVertically) {
                Doc->SetSwitch(Switch::SpotlightMoved, true);
                layout::RequestSpotlightRecentre(*Doc);
            }
        }
        return;
    case WM_SIZE:
        TCommandForm::ControlProc(m);
        if (IsUsable() && !laying_) {
            // The layout made in advance used a computed client size; this one uses the real
            // client area.
            UpdateLayout(ClientArea());
            Doc->ArrangePages();
        }
        return;
    case WM_MDIACTIVATE:
        TCommandForm::ControlProc(m);
        MdiActivate(m);
        return;
    case WM_SETFOCUS:
        TCommandForm::ControlProc(m);
        if (IsUsable()) {
            Doc->caret.active = true;
            if (CaretAllowed())
                UpdateCaret();
            GetDocWindowServices().InvalidateUI();
        }
        return;
    case WM_KILLFOCUS:
        TCommandForm::ControlProc(m);
        HideCaret();
        DestroyCaret();
        if (Doc)
            Doc->caret.active = false;
        // An OLE drag can take the focus away while it is still running, so its modes are kept
        // until the drag itself ends.
        if (!HasFlag(DocFlag::OleDragRunning))
            SetFlags(kFocusLossModeMask, false);
        if (HasWindow() && GetCapture() == Handle())
            ReleaseCapture();
        EndDragFeedback();
        // The pop-ups stay only when the focus goes into them.
        GetDocWindowServices().DocumentFocusLost(reinterpret_cast<HWND>(m.WParam));
        return;
    case CN_KEYDOWN:
        if (KeyNotification(static_cast<WORD>(m.WParam), m.LParam)) {
            m.Result = 1;
            return;
        }
        break;
    case WM_KEYDOWN:
        TCommandForm::ControlProc(m);
        // The menu key asks for the context menu at the caret, as Shift+F10 does; the window
        // has no pop-up menu of its own for the framework to show.
        if (m.WParam == VK_APPS && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 && HasWindow())
            SendMessageW(Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Handle()), -1);
        KeyDownMessage(static_cast<WORD>(m.WParam));
        return;
    case WM_KEYUP:
        TCommandForm::ControlProc(m);
        KeyUpMessage(static_cast<WORD>(m.WParam));
        return;
    case CN_CHAR:
        TCommandForm::ControlProc(m);
        // A character the framework has already taken leaves a nonzero result and must not be
        // typed as well.
        if (m.Result == 0 && CharNotification(static_cast<char16_t>(m.WParam)))
            m.Result = 1;
        return;
    case CN_SYSKEYDOWN:
    case CN_SYSCHAR:
        // System keys belong to the hot-key manager first.
        if (GetDocWindowServices().KeysSuspended()) {
            m.Result = 0;
            return;
        }
        // Cleared first so that the test below sees only the hot-key manager's answer. A key it
        // does not want goes on to the base class.
        m.Result = 0;
        if (m.Msg == CN_SYSKEYDOWN)
            HotKeyManager().HandleSysKeyDown(m);
        else
            HotKeyManager().HandleSysChar(m);
        if (m.Result)
            return;
        break;
    case CN_SYSKEYUP:
        // Releasing Alt after keypad digits types the character of that code; the release must
        // not then open the menu bar.
        m.Result = 0;
        if (!GetDocWindowServices().KeysSuspended())
            HotKeyManager().HandleSysKeyUp(m);
        if (m.Result)
            return;
        break;
    case WM_IME_CHAR:
        ImeChar(static_cast<char16_t>(m.WParam));
        m.Result = 0;
        return;
    case WM_CANCELMODE:
        // The window's own drags are ended before the framework handles the message, while their
        // flags and capture are still in place.
        CancelMode();
        TCommandForm::ControlProc(m);
        return;
    case WM_CONTEXTMENU:
        TCommandForm::ControlProc(m);
        // A right click opened its menu when pressed; only the keyboard's request (no point) is
        // answered here.
        if (IsUsable() && !GetDocWindowServices().CustomizeMode() && m.Result == 0 &&
            static_cast<std::uint32_t>(m.LParam) == 0xFFFFFFFFu)
            KeyboardContextMenu();
        return;
    case WM_TIMER:
        if (m.WParam == kAutoScrollTimer) {
            if (IsUsable())
                AutoScrollStep();
            return;
        }
        if (m.WParam == kSpellMenuTimer) {
            // One Down key to the open menu, which takes the thread's keys while it shows.
            KillTimer(Handle(), kSpellMenuTimer);
            PostMessageW(Handle(), WM_KEYDOWN, VK_DOWN, 0);
            return;
        }
        break;
    case WM_DESTROY:
        // The timer and the drop target both hang on the window handle, so they go before the base
        // class finishes the destruction.
        StopAutoScroll();
        RevokeDocDropTarget(*this);
        break;
    default:
        break;
    }
    TCommandForm::ControlProc(m);
}

void TDocForm::MdiActivate(TMessage& m) {
    // Windows sends this message both to the child being left and to the one being entered, with
    // the entered window in LParam. Both therefore reach the same active document at the end.
    const HWND activated = reinterpret_cast<HWND>(m.LParam);
    if (IsUsable()) {
        // The highlight is ended while the former document is still the active one; the call at
        // the end of this method changes that.
        if (model::TDoc* active = ActiveDocument(); active && active->highlight.state != 0)
            active->EndTemporaryHighlight();
        if (activated == Handle()) {
            Doc->SetSwitch(Switch::Activated, true);
            DocWindowServices& services = GetDocWindowServices();
            services.InvalidateUI();
            // A prompt of the document left before (a paste's) stays; another window's goes.
            if (!Doc->Switch(editing::TempFlag::KeepStatusText))
                services.SetStatusText(2, u"");
            Activate();
            services.DocumentWindowActivated(*Doc);
            services.InvalidateUI();
        }
    }
    model::TDoc* document = nullptr;
    // If the entered window is not a document form, or is being destroyed, document stays null and
    // no document is active.
    if (auto* form = dynamic_cast<TDocForm*>(ControlOfWindow(activated)); form && !form->destroying_)
        document = form->Doc;
    SetActiveDocument(document);
}

void TDocForm::KeyboardContextMenu() {
    // A caret outside the selection would open the menu for the wrong text, so it is first moved
    // onto the last selected character.
    if (Doc->HasSelection() && !Doc->IsInSelection(Doc->cursor)) {
        // One character before the first range's end: a range of whole paragraphs ends at the
        // start of the next one, so its last character is the previous paragraph's mark.
        const model::DocRange& first = Doc->selection->GetRange(0);
        model::DocPosition last = first.end;
        if (last.offset > 0)
            --last.offset;
        else if (last.paragraph > first.start.paragraph)
            last = model::DocPosition{last.paragraph - 1, Doc->ParLength(last.paragraph - 1) - 1, 0, 0};
        if (PlaceBefore(last, first.start))
            last = first.start;
        Doc->SetCursor(last.paragraph, std::max(0, last.offset), 0, 0);
    }
    Doc->UpdateCaretShape();
    Doc->ComputeCaretPosition();
    const int caretTop = TextArea.top + Doc->caret.position.y - Doc->scroll.y;
    const int caretHeight = Doc->caret.metrics.height;
    KeyboardMenuPlace place;
    place.topLeft = ClientToScreenPoint(POINT{0, caretTop});
    place.bottomRight = ClientToScreenPoint(POINT{GetSystemMetrics(SM_CXSCREEN) + 8, caretTop + caretHeight});
    // The pointer refers to a local variable, so the press must be handled within Deliver, and the
    // pointer is cleared before this method returns.
    ContextMenuPoint = &place;
    SetFlags(DocFlag::KeyboardMenu, true);
    const int x = TextArea.left + Doc->caret.position.x - Doc->scroll.x + 1;
    // The press lands one pixel into the character and halfway down the line, so hit testing picks
    // that character and not a neighbouring line. The ordinary right-button path does the rest,
    // told apart by KeyboardMenu.
    const int y = caretTop + std::max(1, caretHeight / 2);
    Deliver(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
    SetFlags(DocFlag::KeyboardMenu, false);
    ContextMenuPoint = nullptr;
}

namespace {

// Characters from a to b (a not after b).
long CharsBetween(const model::TDoc& doc, const model::DocPosition& a, const model::DocPosition& b) {
    if (a.paragraph == b.paragraph)
        return b.offset - a.offset;
    // Takes the rest of the first paragraph, the whole ones between and the start of the last.
    // From paragraph 2, offset 10 to paragraph 4, offset 5, with lengths 30 and 40, that is 20 +
    // 40 + 5 = 65.
    long count = doc.ParLength(a.paragraph) - a.offset;
    for (int p = a.paragraph + 1; p < b.paragraph; ++p)
        count += doc.ParLength(p);
    return count + b.offset;
}

// A mouse selection left half-way: its anchor goes to the nearer end of the range holding it
// (or to the first range's start), so that a Shift key extends what is shown selected.
void SnapAnchorToSelection(model::TDoc& doc) {
    if (!doc.HasSelection())
        return;
    const model::TCompoundFragment& ranges = *doc.selection;
    for (int i = 0; i < ranges.Count(); ++i) {
        const model::DocRange& r = ranges.GetRange(i);
        if (!model::RangeTouchesPosition(doc.anchor, r))
            continue;
        // For a range from 10 to 50 in one paragraph, an anchor at 20 is 10 from the start and 30
        // from the end, so it goes to the start. A tie goes to the start too.
        doc.anchor = CharsBetween(doc, r.start, doc.anchor) <= CharsBetween(doc, doc.anchor, r.end) ? r.start : r.end;
        return;
    }
    doc.anchor = ranges.GetRange(0).start;
}

}  // namespace

void TDocForm::CancelMode() {
    if (!Doc)
        return;
    // Remembered now because the flags are cleared further down, after which the question could no
    // longer be answered.
    const bool dragging = IsMouseDragActive(*Doc);
    if (HasFlag(DocFlag::Panning))
        GetDocWindowServices().PlayEventSound(kEasyHandReleaseSound);
    EndDragFeedback();
    // A text drag of this window's own gives the cursor back to its press, inside the selection.
    if (HasFlag(DocFlag::DraggingText) && !HasFlag(DocFlag::OleDragOver) && DragPressCursor) {
        // Keeps the view where it is while the cursor goes back to the place where the drag began.
        Doc->PushFlag(model::DocSwitch::NoScrollToCaret);
        Doc->MoveCursorTo(*DragPressCursor, 2, 0);
        Doc->PopFlag();
    }
    DragPressCursor.reset();
    if (HasFlag(DocFlag::DraggingWrapPoint)) {
        layout::BoxPaintState(*Doc).WrapDragIndex = INT32_MIN;
        Doc->ScheduleRepaint(0);
    }
    if (HasFlag(DocFlag::DraggingTable))
        EndBorderDragMarks();
    if (HasFlag(DocFlag::MovingAnchor | DocFlag::MovingShapes)) {
        layout::TBoxPaintState& state = layout::BoxPaintState(*Doc);
        // The drag marks painted with the boxes are reset to -1, and the repaint asked for below
        // removes them from the screen.
        state.DragPage = state.DragAnchorParagraph = -1;
        AnchorTarget.paragraph = -1;
        ShapeTargetParagraph = -1;
        Doc->ScheduleRepaint(0);
    }
    for (TRuler* ruler : {Ruler, VerRuler})
        if (ruler && ruler->HasWindow())
            ruler->Deliver(WM_CANCELMODE);
    StopAutoScroll();
    // The drag's prompt ("Move to where?", the picture size) goes with the drag.
    GetDocWindowServices().SetStatusText(2, u"");
    // Done before the mask clears the mode flags, which this test still needs.
    if (HasFlag(DocFlag::MouseSelecting))
        SnapAnchorToSelection(*Doc);
    SetFlags(kCancelModeMask, false);
    // The ranges a Ctrl-drag was adding to are forgotten.
    model::ResetFragment(*Doc->savedSelection);
    AddingRanges = false;
    // Releasing the capture makes Windows send a further message at once; by then the mode flags
    // are already cleared.
    if (HasWindow() && GetCapture() == Handle())
        ReleaseCapture();
    ClipCursor(nullptr);
    // The caret is not allowed during a drag, so it is made again now that the drag is over.
    if (dragging)
        UpdateCaret();
    GetDocWindowServices().PrepareForCommand();
}

// ---- Closing -----------------------------------------------------------------------------------

namespace {

// Changes that need no saving: a history of one header-and-footer operation, or one lock or
// fast-navigation operation since the last save.
bool OnlyUnsavedMarks(model::TDoc& document) {
    if (!document.history)
        return false;
    editing::DocHistory& history = editing::HistoryOf(document);
    const int count = static_cast<int>(history.operations.size());
    if (count == 1 && history.operations[0]->kind == 51)
        return true;
    // Looks only at the operation after the saved one: with savedMark 4 and lastDone 5, the kind
    // of operation 5 decides. Two or more steps since the save, or an undo back past it, count as
    // real changes.
    if (history.savedMark != editing::kNoMark && history.lastDone - history.savedMark == 1 && history.lastDone >= 0 &&
        history.lastDone < count) {
        const int kind = history.operations[static_cast<std::size_t>(history.lastDone)]->kind;
        return kind == 65 || kind == 67;
    }
    return false;
}

}  // namespace

void TDocForm::FormCloseQuery(TObject*, bool& canClose) {
    DocWindowServices& services = GetDocWindowServices();
    if (services.CustomizeMode()) {
        canClose = false;
        return;
    }
    canClose = true;
    if (services.ClosingWithoutQuestions() || !Doc)
        return;
    if (!Doc->Modified() || Doc->Switch(model::DocSwitch::VodediDaru) || OnlyUnsavedMarks(*Doc))
        return;
    // The document is brought forward first, so that the user sees which one the question is
    // about.
    files::ActivateDocument(*Doc);
    const std::u16string text = u"Document \"" + Doc->fileName + u"\" has been modified. Save changes?";
    const int answer = services.ShowOptionalMessage(kModifiedQuestion, text, MB_YESNOCANCEL);
    // Saving must report 0 for the window to close, so a failed save keeps the document open. No
    // closes without saving; any other answer keeps the window.
    if (answer == IDYES)
        canClose = files::Save(*Doc) == 0;
    else
        canClose = answer == IDNO;
}

void TDocForm::FormClose(TObject*, TCloseAction& action) {
    // The framework is told to do nothing with the form, because closing goes through the
    // services. After CloseDocument only the local services reference is used, so the last step
    // does not rely on the form or its document still being there.
    action = caNone;
    DocWindowServices& services = GetDocWindowServices();
    if (Doc)
        services.CloseDocument(*Doc);
    services.PlayEventSound(kClosingDocumentSound);
}

// ---- Lookups -----------------------------------------------------------------------------------

TDocForm* DocFormOf(const model::TDoc& document) { return static_cast<TDocForm*>(document.window); }

void ActivateDocumentWindow(model::TDoc& document) { ActivateDocumentWindow(document, ActiveDocument()); }

void ActivateDocumentWindow(model::TDoc& document, model::TDoc* from) {
    TDocForm* form = DocFormOf(document);
    TForm* frame = App ? App->MainWindowForm : nullptr;
    // The sound marks a change between two documents that both have windows; activating the
    // current one again, or the first one, is silent.
    if (from && from != &document && form && DocFormOf(*from))
        GetDocWindowServices().PlayEventSound(kActivateDocumentSound);
    if (form && form->HasWindow() && frame && frame->ClientHandle && (form->FormFlags & ffMdiCreated))
        SendMessageW(frame->ClientHandle, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(form->Handle()), 0);
    // Set directly as well, because a document without an MDI window gets no activation message
    // that would do it.
    SetActiveDocument(&document);
}

void ForgetSearchOrigin(model::TDoc& document) {
    // The mark goes into the paragraph number; the other parts of the position are merely zero.
    document.searchOrigin = model::DocPosition{kNoSearchOrigin, 0, 0, 0};
}

TDocForm* ActiveDocForm() {
    model::TDoc* document = ActiveDocument();
    // Null has two causes here: no document is active, or the active one has no window.
    return document ? DocFormOf(*document) : nullptr;
}

void FocusDocumentWindow(const model::TDoc& document) {
    if (TDocForm* form = DocFormOf(document); form && form->HasWindow())
        form->TakeFocus();
}

void FocusActiveDocumentWindow() {
    if (model::TDoc* document = ActiveDocument())
        FocusDocumentWindow(*document);
}

}  // namespace docwindow
