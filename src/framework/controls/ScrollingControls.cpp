/*
 * Scrolls the children of a window with its own system scroll bars. Each bar holds a range and a
 * position; the range is either set by the caller or measured from the children. A change of range
 * or visibility goes to RefreshBars, which works out both bars together because each takes room
 * from the other. A change of position moves the children, so their coordinates are already
 * scrolled and code that measures or aligns them has to allow for the position.
 */
#include "framework/controls/ScrollingControls.h"

#include <algorithm>

#include "platform/Controls.h"

// ---- Published properties: a form sets HorzScrollBar.Visible and VertScrollBar.Visible.

namespace {

TPropInfo BarVisibleProp() {
    TPropInfo prop{"Visible", TTypeKind::Enumeration, 1, false, &BooleanEnum};
    prop.GetOrd = [](TObject* o, int) -> std::int32_t { return static_cast<TControlScrollBar*>(o)->Visible() ? 1 : 0; };
    prop.SetOrd = [](TObject* o, std::int32_t v, int) { static_cast<TControlScrollBar*>(o)->SetVisible(v != 0); };
    prop.Stored = [](TObject* o) { return !static_cast<TControlScrollBar*>(o)->Visible(); };  // shown by default
    return prop;
}

// The member pointer is a template argument, so one function serves both bars without the lambda
// capturing anything. The object handed out is a member of the control and must not be deleted.
template <TControlScrollBar TScrollingWinControl::*Bar>
TPropInfo BarProp(const char* name) {
    TPropInfo prop{name, TTypeKind::Class};
    prop.GetObject = [](TObject* o) -> TObject* { return &(static_cast<TScrollingWinControl*>(o)->*Bar); };
    return prop;
}

const TPropInfo kControlScrollBarProps[] = {BarVisibleProp()};
const TPropInfo kScrollingWinControlProps[] = {BarProp<&TScrollingWinControl::HorzScrollBar>("HorzScrollBar"),
                                               BarProp<&TScrollingWinControl::VertScrollBar>("VertScrollBar")};

const TClass TControlScrollBarClass{"TControlScrollBar", &TPersistentClass, nullptr, kControlScrollBarProps, {}, {}};

}  // namespace

const TClass TScrollingWinControlClass{"TScrollingWinControl", &TWinControlClass, nullptr, kScrollingWinControlProps,
                                       {}, {}};

// ---- TControlScrollBar

TControlScrollBar::TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind)
    : Control(control), Kind(kind) {}

const TClass* TControlScrollBar::ClassType() const { return &TControlScrollBarClass; }

void TControlScrollBar::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TControlScrollBar*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Visibility and range go before the position, because they decide the maximum it is clamped
    // to.
    SetVisible(other->visible_);
    SetRange(other->range_);
    SetPosition(other->position_);
    Increment = other->Increment;
}

void TControlScrollBar::SetPosition(int value) {
    // While the control is being read in, the value is kept unclamped, as the range may not be
    // known yet. Refresh later passes it through here again to clamp it.
    if (Control->ControlFlags & cfReading) {
        position_ = value;
        return;
    }
    value = std::clamp(value, 0, std::max(0, maxPosition_));
    if (value != position_) {
        int old = position_;
        position_ = value;
        // Children move against the position: going from 0 to 30 shifts them by -30.
        if (Kind == sbHorizontal)
            Control->ScrollContent(old - value, 0);
        else
            Control->ScrollContent(0, old - value);
    }
    int bar = Kind == sbHorizontal ? SB_HORZ : SB_VERT;
    // The system bar is touched only when it differs, which saves a redraw.
    if (Control->HasWindow() && GetScrollPos(Control->Handle(), bar) != position_)
        SetScrollPos(Control->Handle(), bar, position_, TRUE);
}

// A range set by the caller turns measuring off and is marked so that RescaleBars scales it.
// Measuring itself uses ApplyRange, which leaves both flags alone.
void TControlScrollBar::SetRange(int value) {
    Control->rangeFromContent_ = false;
    RangeSetExplicitly = true;
    ApplyRange(value);
}

void TControlScrollBar::ApplyRange(int value) {
    range_ = std::max(value, 0);
    Control->RefreshBars();
}

// Hiding a bar also makes its maximum 0 in Refresh, so the content goes back to its start.
void TControlScrollBar::SetVisible(bool value) {
    visible_ = value;
    Control->RefreshBars();
}

int TControlScrollBar::BarThickness() const {
    int thickness = GetSystemMetrics(Kind == sbHorizontal ? SM_CXHSCROLL : SM_CYVSCROLL);
    if (Control->HasWindow() && (GetWindowLongPtrW(Control->Handle(), GWL_STYLE) & (WS_BORDER | WS_THICKFRAME)))
        --thickness;
    return thickness;
}

// With controlHasBar the current client size is taken as it is. Otherwise it is corrected for the
// other bar: a client width of 300, with a 17-pixel vertical bar assumed but not yet shown, gives
// 283.
int TControlScrollBar::PageSize(bool controlHasBar, bool assumeBar) const {
    RECT client = Control->ClientArea();
    int size = Kind == sbVertical ? client.bottom - client.top : client.right - client.left;
    if (controlHasBar || !Control->HasWindow())
        return size;
    // The other bar takes room across this one.
    const TControlScrollBar& other = Kind == sbVertical ? Control->HorzScrollBar : Control->VertScrollBar;
    DWORD otherStyle = Kind == sbVertical ? WS_HSCROLL : WS_VSCROLL;
    bool windowHasIt = (GetWindowLongPtrW(Control->Handle(), GWL_STYLE) & otherStyle) != 0;
    if (assumeBar && !windowHasIt)
        size -= other.BarThickness();
    else if (!assumeBar && windowHasIt)
        size += other.BarThickness();
    return size;
}

void TControlScrollBar::Refresh(bool controlHasBar, bool assumeBar) {
    int page = PageSize(controlHasBar, assumeBar);
    // A range of 500 with a page of 200 can scroll to 300. Windows allows nMax - (nPage - 1), here
    // 500 - 200, so the page + 1 below makes both limits agree.
    maxPosition_ = visible_ ? std::max(0, range_ - page) : 0;
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    info.nMin = 0;
    // A maximum of 0 leaves nothing to scroll, and Windows then removes the bar.
    info.nMax = maxPosition_ <= 0 ? 0 : range_;
    info.nPage = static_cast<UINT>(page + 1);
    info.nPos = position_;
    info.nTrackPos = position_;
    SetScrollInfo(Control->Handle(), Kind == sbHorizontal ? SB_HORZ : SB_VERT, &info, TRUE);
    // Clamps the old position to the new maximum, moving the children back when the range shrank
    // or the window grew.
    SetPosition(position_);
}

// The thumb argument counts only for the two thumb codes. Paging moves by the current client size,
// and codes not listed, such as the end of scrolling, change nothing.
void TControlScrollBar::Scroll(WORD code, int thumb) {
    switch (code) {
    case SB_LINEUP:
        SetPosition(position_ - Increment);
        break;
    case SB_LINEDOWN:
        SetPosition(position_ + Increment);
        break;
    case SB_PAGEUP:
        SetPosition(position_ - PageSize(true, false));
        break;
    case SB_PAGEDOWN:
        SetPosition(position_ + PageSize(true, false));
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        SetPosition(thumb);
        break;
    case SB_TOP:
        SetPosition(0);
        break;
    case SB_BOTTOM:
        SetPosition(maxPosition_);
        break;
    default:
        break;
    }
}

// ---- TScrollingWinControl

TScrollingWinControl::TScrollingWinControl(TComponent* owner) : TWinControl(owner) {}

void TScrollingWinControl::SetRangeFromContent(bool value) {
    if (rangeFromContent_ == value)
        return;
    // Stored first, because MeasureContentRange returns at once while it is false.
    rangeFromContent_ = value;
    if (value) {
        MeasureContentRange();
    } else {
        HorzScrollBar.SetRange(0);
        VertScrollBar.SetRange(0);
    }
}

void TScrollingWinControl::MeasureContentRange() {
    // During WM_SIZE the base class aligns the children, which leads here; measuring then would
    // change the bars in the middle of the resize.
    if (sizing_ > 0 || !rangeFromContent_)
        return;
    for (TControlScrollBar* bar : {&HorzScrollBar, &VertScrollBar}) {
        bool horizontal = bar->Kind == sbHorizontal;
        int extent = 0, docked = 0;
        for (TControl* child : Children()) {
            if (!child->Visible)
                continue;
            if (child->Align() == alNone && !(child->ControlFlags & cfToolbarBand))
                extent = std::max(extent, bar->position_ + (horizontal ? child->Left() + child->Width()
                                                                       : child->Top() + child->Height()));
            else if (child->Align() == (horizontal ? alRight : alBottom))
                docked += horizontal ? child->Width() : child->Height();
        }
        bar->ApplyRange(extent + docked);
    }
}

void TScrollingWinControl::RefreshBars() {
    // Showing or hiding a bar resizes the client area and sends WM_SIZE from within the call,
    // which comes back here; the flag stops that recursion.
    if (!handle_ || updatingBars_)
        return;
    updatingBars_ = true;
    // The first bar is worked out on the assumption that the second will be there or not. By the
    // time the second is refreshed, the client area already reflects the first, so its size is
    // used directly.
    if (VertScrollBar.NeedsBar()) {
        HorzScrollBar.Refresh(false, true);
        VertScrollBar.Refresh(true, false);
    } else {
        VertScrollBar.Refresh(false, HorzScrollBar.NeedsBar());
        HorzScrollBar.Refresh(true, false);
    }
    updatingBars_ = false;
}

void TScrollingWinControl::RescaleBars(int numerator, int denominator) {
    if (numerator == denominator)
        return;
    // Outside reading both ranges are scaled. During reading only those set explicitly are, so a
    // range never given is left alone.
    if (!(ControlFlags & cfReading)) {
        HorzScrollBar.RangeSetExplicitly = true;
        VertScrollBar.RangeSetExplicitly = true;
    }
    // The children go back to unscrolled places first, so that RescaleBy scales true coordinates
    // and not shifted ones.
    HorzScrollBar.SetPosition(0);
    VertScrollBar.SetPosition(0);
    if (!rangeFromContent_)
        for (TControlScrollBar* bar : {&HorzScrollBar, &VertScrollBar})
            if (bar->RangeSetExplicitly)
                bar->SetRange(MulDiv(bar->range_, numerator, denominator));
    // Cleared last, because SetRange sets the flag again. A measured range is not scaled; it is
    // measured anew from the children.
    HorzScrollBar.RangeSetExplicitly = false;
    VertScrollBar.RangeSetExplicitly = false;
}

void TScrollingWinControl::RescaleBy(int numerator, int denominator) {
    RescaleBars(numerator, denominator);
    TWinControl::RescaleBy(numerator, denominator);
}

// The rectangle is in content coordinates, counted from the unscrolled top left, as the visible
// area is built from the positions.
void TScrollingWinControl::ScrollIntoSight(RECT rect) {
    int areaLeft = HorzScrollBar.Position(), areaTop = VertScrollBar.Position();
    int areaRight = areaLeft + Width() - (VertScrollBar.Visible() ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    int areaBottom = areaTop + Height() - (HorzScrollBar.Visible() ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    auto amount = [](int start, int end, int areaStart, int areaEnd) {
        if (start < areaStart)
            return start - areaStart;
        if (end > areaEnd)
            return std::min(end - areaEnd, std::max(start - areaStart, 0));
        return 0;
    };
    int dx = amount(rect.left, rect.right, areaLeft, areaRight);
    int dy = amount(rect.top, rect.bottom, areaTop, areaBottom);
    HorzScrollBar.SetPosition(HorzScrollBar.Position() + dx);
    VertScrollBar.SetPosition(VertScrollBar.Position() + dy);
}

// A positive direction scrolls down. Only the vertical bar follows the wheel.
void TScrollingWinControl::WheelScroll(int direction, int lines, bool page) {
    if (page)
        VertScrollBar.Scroll(direction > 0 ? SB_PAGEDOWN : SB_PAGEUP, 0);
    else
        VertScrollBar.SetPosition(VertScrollBar.Position() + direction * lines * VertScrollBar.Increment);
}

void TScrollingWinControl::FillCreateParams(TCreateParams& params) {
    TWinControl::FillCreateParams(params);
    params.ClassName = u"TQScrollingWinControl";  // a class style of its own needs a class of its own
    // Without these styles a resize does not repaint the whole client area.
    params.ClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

// Children are aligned in the whole content area, not just the visible part. With position 30,
// range 500 and client width 200 it runs from -30 to 470. The rectangle passed in is replaced by
// this area.
void TScrollingWinControl::AlignChildren(TControl* moving, RECT& rect) {
    // Comes first, because the area below is built from the ranges.
    MeasureContentRange();
    RECT client = ClientArea();
    RECT area{-HorzScrollBar.Position(), -VertScrollBar.Position(), 0, 0};
    area.right = area.left + std::max<int>(HorzScrollBar.Range(), client.right - client.left);
    area.bottom = area.top + std::max<int>(VertScrollBar.Range(), client.bottom - client.top);
    TWinControl::AlignChildren(moving, area);
    rect = area;
}

void TScrollingWinControl::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_HSCROLL:
    case WM_VSCROLL: {
        TControlScrollBar& bar = m.Msg == WM_HSCROLL ? HorzScrollBar : VertScrollBar;
        // A zero LParam means the window's own bar; a message from a scroll bar control carries
        // its handle and goes on to the base class.
        if (m.LParam == 0 && bar.Visible()) {
            bar.Scroll(LOWORD(m.WParam), static_cast<short>(HIWORD(m.WParam)));
            m.Result = 0;
            return;
        }
        break;
    }
    case WM_SIZE:
        // A counter rather than a flag, so a nested WM_SIZE does not switch measuring on again too
        // early.
        ++sizing_;
        TWinControl::ControlProc(m);
        --sizing_;
        if (HorzScrollBar.Visible() || VertScrollBar.Visible())
            RefreshBars();
        return;
    case WM_CREATE:
        TWinControl::ControlProc(m);
        // Ranges set before the window existed did not reach its bars, so they are applied now.
        RefreshBars();
        return;
    default:
        break;
    }
    TWinControl::ControlProc(m);
}

// ---- TScrollBox

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner) {
    ControlTraits = ctCaptureMouse | ctClicks | ctDoubleClicks;
}

void TScrollBox::FillCreateParams(TCreateParams& params) {
    TScrollingWinControl::FillCreateParams(params);
    // The class style below differs from the base's, and Windows keeps styles per class name, so
    // the name has to differ too.
    params.ClassName = u"TQScrollBox";
    // Puts back the full repaint on resize that the base class removed.
    params.ClassStyle |= CS_HREDRAW | CS_VREDRAW;
    if (BorderStyle == 1)
        params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TScrollBox::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_SIZE:
        TScrollingWinControl::ControlProc(m);
        // The base has finished by now and sizing_ is down again, so this measuring takes effect
        // where the one during alignment was skipped.
        MeasureContentRange();
        return;
    case WM_NCHITTEST:
        DefaultHandling(m);
        return;
    case WM_GETDLGCODE:
        // Lets the box receive the arrow keys itself instead of the dialog using them to move the
        // focus.
        m.Result = DLGC_WANTARROWS;
        return;
    default:
        TScrollingWinControl::ControlProc(m);
    }
}
