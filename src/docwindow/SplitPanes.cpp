/*
 * Draws and drives the two child controls that a split adds to a document window. The inactive
 * pane copies the document's ready picture to the screen and switches the panes before a click or
 * wheel turn takes effect. The bar turns a mouse offset into a ratio, previews it as an inverted
 * line with a tip, and stores it in split.position only on release, when the form is laid out
 * again. Both work from rectangles the form keeps in its own client coordinates.
 */
#include "docwindow/SplitPanes.h"

#include <algorithm>

#include "docwindow/DocDragDrop.h"
#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/forms/Hints.h"
#include "framework/graphics/ServiceBitmap.h"
#include "model/Document.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"
#include "platform/User.h"

namespace docwindow {

namespace {

// While this document switch is on, the next Paint has the picture rendered afresh and turns the
// switch off.
constexpr int kInactivePaneStale = 166;
// While this one is on, Paint leaves at once and the stale switch keeps its value for a later
// paint.
constexpr int kInactivePaneUnpainted = 165;
// Ratios count ten-thousandths of the space both panes share, so the first pane keeps between a
// fifth and four fifths of it.
constexpr int kLowestRatio = 2000;
constexpr int kHighestRatio = 8000;

// The colour goes to GDI as it is, so a system colour has to be resolved with GetSysColor first,
// as the pane's Paint does.
void FillColor(HDC dc, const RECT& r, TColor color) {
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(color));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

}  // namespace

// ---- Inactive pane -----------------------------------------------------------------------------

TSVInactivePane::TSVInactivePane(TDocForm* form) : TCustomControl(form), form_(form) {}

TSVInactivePane::~TSVInactivePane() {
    // The registration belongs to the window handle, so it is revoked only while there is one;
    // after WM_DESTROY, DropTarget is already null and both steps do nothing.
    if (DropTarget && HasWindow())
        RevokeDragDrop(Handle());
    ReleaseDropTarget();
}

// A drag that comes over the pane makes its view the active one, where the drop then lands.
void TSVInactivePane::MakeWindow(TCreateParams& params) {
    TCustomControl::MakeWindow(params);
    if (!HasWindow() || DropTarget || !form_->Doc)
        return;
    DropTarget = new TSVInactivePane_OLEDragDrop_IDropTarget(*form_->Doc);
    CoLockObjectExternal(DropTarget, TRUE, FALSE);
    RegisterDragDrop(Handle(), DropTarget);
}

void TSVInactivePane::ReleaseDropTarget() {
    if (!DropTarget)
        return;
    // Undoes the lock taken in MakeWindow before the pane gives up its own reference. The null
    // afterwards lets MakeWindow register a new target if the window is made again.
    CoLockObjectExternal(DropTarget, FALSE, TRUE);
    DropTarget->Release();
    DropTarget = nullptr;
}

void TSVInactivePane::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // The press is used up by the switch of panes and does not reach the base class.
        m.Result = 0;
        if (form_->Doc)
            form_->Doc->SwitchSplitPane(false);
        return;
    case WM_MOUSEWHEEL: {
        m.Result = 1;
        if (GetDocWindowServices().CustomizeMode() || !form_->Doc)
            return;
        // A wheel message can arrive while the pointer is elsewhere, so the pointer is tested
        // against the pane. The switch comes before the form gets the message, so that the view
        // under the pointer is the active one by then.
        POINT cursor;
        GetCursorPos(&cursor);
        const POINT client = form_->ScreenToClientPoint(cursor);
        const RECT& r = form_->InactivePaneRect;
        if (form_->Doc->split.on && client.x >= r.left && client.x < r.right && client.y >= r.top && client.y < r.bottom)
            form_->Doc->SwitchSplitPane(false);
        form_->Deliver(m.Msg, m.WParam, m.LParam);
        return;
    }
    case WM_ERASEBKGND:
        m.Result = 1;
        return;
    case WM_DESTROY:
        // Revoked before the base class sees the message, while the handle is still valid.
        if (DropTarget) {
            RevokeDragDrop(Handle());
            ReleaseDropTarget();
        }
        break;
    default:
        break;
    }
    TCustomControl::ControlProc(m);
}

void TSVInactivePane::Paint(HDC dc) {
    model::TDoc* document = form_->Doc;
    if (!document || document->Switch(kInactivePaneUnpainted))
        return;
    if (document->Switch(kInactivePaneStale)) {
        if (!document->split.on)
            return;
        document->RenderInactivePane();
        document->SetSwitch(kInactivePaneStale, false);
    }
    TServiceBitmap* picture = document->split.paneBitmap.get();
    if (!picture || !picture->DC())
        return;
    // The picture uses the form's client coordinates, so the control's Left and Top are the source
    // origin.
    BitBlt(dc, 0, 0, Width(), Height(), picture->DC(), Left(), Top(), SRCCOPY);
    // The picture was painted over the pane's text area only: where the pane's rulers and
    // scroll bars stand while it is active, the control shows the window face.
    const TColor face = static_cast<TColor>(GetSysColor(COLOR_BTNFACE));
    // The text area as the pane was laid out when painted: its scroll bars may differ from the
    // active pane's.
    RECT text = IsRectEmpty(&form_->InactivePaneText) ? form_->TextAreaOf(BoundsRect()) : form_->InactivePaneText;
    // From form to control coordinates: with the pane at 400 and its text at 420, text.left
    // becomes 20 and a strip 20 pixels wide is filled.
    OffsetRect(&text, -Left(), -Top());
    if (text.left > 0)
        FillColor(dc, RECT{0, 0, text.left, Height()}, face);
    if (text.top > 0)
        FillColor(dc, RECT{0, 0, Width(), text.top}, face);
    if (text.right < Width())
        FillColor(dc, RECT{text.right, 0, Width(), Height()}, face);
    if (text.bottom < Height())
        FillColor(dc, RECT{0, text.bottom, Width(), Height()}, face);
    // The pane's rulers, painted with its picture, stand where they stand while it is active.
    const RECT bounds = BoundsRect();
    for (const RECT& ruler : form_->InactivePaneRulers) {
        RECT shown{};
        if (IntersectRect(&shown, &ruler, &bounds))
            BitBlt(dc, shown.left - Left(), shown.top - Top(), shown.right - shown.left, shown.bottom - shown.top,
                   picture->DC(), shown.left, shown.top, SRCCOPY);
    }
}

// ---- Splitter bar ------------------------------------------------------------------------------

TSVResizer::TSVResizer(TDocForm* form) : TCustomControl(form), form_(form) {}

TSVResizer::~TSVResizer() { delete Tip; }

bool TSVResizer::SideBySide() const { return form_->Doc && form_->Doc->split.vertical; }

// The line's distance from the first pane's edge, as a share of both panes without the bar,
// rounded to the nearest 50 and clamped. At 333 of 1000 pixels the value is 3330, which rounds to
// 3350. Panes with no size give 5000.
int TSVResizer::RatioFromOffset(int offset) const {
    const RECT& pane = form_->PaneRect;
    const RECT& inactive = form_->InactivePaneRect;
    int value;
    if (SideBySide()) {
        const int total = (pane.right - pane.left) + (inactive.right - inactive.left);
        value = total > 0 ? MulDiv(offset + Left() - std::min(pane.left, inactive.left), 10000, total) : 5000;
    } else {
        const int total = (pane.bottom - pane.top) + (inactive.bottom - inactive.top);
        value = total > 0 ? MulDiv(offset + Top() - std::min(pane.top, inactive.top), 10000, total) : 5000;
    }
    if (value < 0)
        return kLowestRatio;
    value = (value + 25) / 50 * 50;
    return std::clamp(value, kLowestRatio, kHighestRatio);
}

// Drops trailing zeros: 3350 gives "33.5%", 3405 gives "34.05%" and 5000 gives "50%".
std::string TSVResizer::RatioText(int ratio) {
    std::string text = std::to_string(ratio / 100);
    const int rest = ratio % 100;
    if (rest) {
        text += '.';
        text += static_cast<char>('0' + rest / 10);
        if (rest % 10)
            text += static_cast<char>('0' + rest % 10);
    }
    return text + "%";
}

// Inverting the same pixels twice restores them, so calls must come in pairs with the same offset,
// and TipShown tells which half of the pair this is. An unpaired call leaves a line on the screen.
void TSVResizer::ToggleLine(int offset) {
    const bool wasShown = TipShown;
    TipShown = !TipShown;
    if (wasShown && Tip) {
        // The tip goes first and the form repaints what it covered at once, so that no pending
        // paint mixes with the inversion below.
        Tip->DropWindow();
        if (form_->HasWindow())
            UpdateWindow(form_->Handle());
    }
    RECT line = BoundsRect();
    if (SideBySide())
        OffsetRect(&line, offset, 0);
    else
        OffsetRect(&line, 0, offset);
    if (form_->HasWindow()) {
        // The line is inverted in the window's own client area.
        HDC dc = GetDC(form_->Handle());
        InvertRect(dc, &line);
        ReleaseDC(form_->Handle(), dc);
    }
    if (!TipShown)
        return;
    if (!Tip)
        Tip = new THintWindow(nullptr);
    const std::string text = RatioText(RatioFromOffset(offset));
    RECT size = Tip->MeasureTip(GetSystemMetrics(SM_CXSCREEN) / 2, text);
    const int width = size.right - size.left, height = size.bottom - size.top;
    POINT at = SideBySide() ? POINT{line.right, (line.top + line.bottom) / 2} : POINT{(line.left + line.right) / 2, line.bottom};
    if (form_->HasWindow())
        ClientToScreen(form_->Handle(), &at);
    Tip->ShowTip(RECT{at.x, at.y, at.x + width, at.y + height}, text);
}

void TSVResizer::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button != mbLeft || (shift & ssDouble)) {
        TCustomControl::MouseDown(button, shift, x, y);
        return;
    }
    // Mouse coordinates are relative to the bar, so the distance from this point is how far the
    // line has moved.
    PressCoordinate = SideBySide() ? x : y;
    DragOffset = 0;
    ToggleLine(0);
    CaptureMouseWithEsc(this);
    Dragging = true;
}

void TSVResizer::DblClick() { GetDocWindowServices().ExecuteCommand(kCloseSplit); }

void TSVResizer::MouseMove(TShiftState shift, int x, int y) {
    if (!Dragging) {
        TCustomControl::MouseMove(shift, x, y);
        return;
    }
    // The mouse offset becomes a ratio and the ratio an offset again, so the line snaps to the
    // steps that can be stored: with 1000 pixels shared, ratio 3350 puts it 335 pixels from the
    // first pane's edge.
    const int ratio = RatioFromOffset((SideBySide() ? x : y) - PressCoordinate);
    const RECT& pane = form_->PaneRect;
    const RECT& inactive = form_->InactivePaneRect;
    int offset;
    if (SideBySide()) {
        const int total = (pane.right - pane.left) + (inactive.right - inactive.left) + kSplitterThickness;
        offset = MulDiv(total - kSplitterThickness, ratio, 10000) + std::min(pane.left, inactive.left) - Left();
    } else {
        const int total = (pane.bottom - pane.top) + (inactive.bottom - inactive.top) + kSplitterThickness;
        offset = MulDiv(total - kSplitterThickness, ratio, 10000) + std::min(pane.top, inactive.top) - Top();
    }
    if (offset != DragOffset) {
        // Erases at the old offset before drawing at the new one; DragOffset must name the line on
        // the screen, since release and cancel erase there.
        ToggleLine(DragOffset);
        ToggleLine(offset);
        DragOffset = offset;
    }
}

void TSVResizer::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (Dragging) {
        ToggleLine(DragOffset);
        // Cleared before the capture is released, so that a message sent by the release finds no
        // drag to cancel.
        Dragging = false;
        if (HasWindow() && GetCapture() == Handle())
            ReleaseCapture();
        if (form_->Doc) {
            form_->Doc->split.position = RatioFromOffset(DragOffset);
            RefreshDocFormLayout(form_);
        }
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

void TSVResizer::ControlProc(TMessage& m) {
    const bool escape = (m.Msg == WM_KEYDOWN || m.Msg == CN_BASE + WM_KEYDOWN) && m.WParam == VK_ESCAPE;
    // A cancelled drag erases its line and leaves split.position as it was. Escape ends here,
    // while WM_CANCELMODE still goes on to the base class.
    if ((m.Msg == WM_CANCELMODE || escape) && Dragging) {
        ToggleLine(DragOffset);
        Dragging = false;
        if (HasWindow() && GetCapture() == Handle())
            ReleaseCapture();
        if (escape) {
            m.Result = 0;
            return;
        }
    }
    TCustomControl::ControlProc(m);
}

void TSVResizer::Paint(HDC dc) {
    const RECT r = ClientArea();
    FillColor(dc, r, ChromeColors.Face);
    RECT first = r, second = r;
    if (SideBySide()) {
        first.right = first.left + 1;
        second.left = second.right - 1;
    } else {
        first.bottom = first.top + 1;
        second.top = second.bottom - 1;
    }
    FillColor(dc, first, ChromeColors.Frame);
    FillColor(dc, second, ChromeColors.Frame);
}

}  // namespace docwindow
