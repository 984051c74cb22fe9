/*
 * Lays out, paints and drives a scroll bar drawn by the program, and puts one beside a list box in
 * place of the system bar. UpdateLayout turns the range, page and position into part offsets,
 * which painting, hit testing and dragging then share. A press records the part and takes the
 * capture, timer ticks repeat it through Step, and EndPress undoes it. Position changes made by
 * mouse or wheel go through SetPosition, whose OnChange makes the list scroll. In return the list
 * sets the bar from its own state after each paint.
 */
#include "framework/controls/ScrollBarEx.h"

#include <algorithm>

#include "framework/graphics/ChromeColors.h"
#include "framework/graphics/ImageHelpers.h"
#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"
#include "platform/Kernel.h"
#include "platform/User.h"
#include "platform/ServicePorts.h"

// PaintAt reads these at each paint, so a changed colour shows only once a bar is painted again.
TChromeColors ChromeColors;

namespace {

TPageBackgroundQuery pageBackgroundQuery = nullptr;

constexpr UINT_PTR kRepeatTimer = 1;

// The Marlett font of the glyphs, made once.
HFONT MarlettFont() {
    // The font stays alive for the whole run and is shared by the bars, so callers select it but
    // must not delete it.
    static HFONT font = nullptr;
    if (!font) {
        HDC screen = GetDC(nullptr);
        // Ten points in pixels: at 96 dots per inch MulDiv(10, 96, 72) gives 13. The minus sign
        // below asks for that character height rather than the cell height.
        int height = MulDiv(10, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(nullptr, screen);
        font = CreateFontW(-height, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, 0, 0, 0, 0, u"Marlett");
    }
    return font;
}

void ScrollBarExFill(HDC dc, const RECT& r, TColor color) {
    HBRUSH brush = CreateSolidBrush(ResolveColor(color));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// The grey of part frames: lightened by five tenths.
TColor LightGrey() {
    // LightenFactor is shared state, so it is put back afterwards; otherwise later lightening
    // elsewhere would also work at five tenths.
    int saved = LightenFactor;
    LightenFactor = 5;
    TColor color = LightenColor(ChromeColors.Grey);
    LightenFactor = saved;
    return color;
}

// The rectangle comes by value, so the caller's copy stays as it was, and the count of 1 draws a
// single character.
void Glyph(HDC dc, RECT r, const char16_t* text, TColor color) {
    SetTextColor(dc, ResolveColor(color));
    DrawTextW(dc, text, 1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
}

}  // namespace

// White until a query is set. The query is asked on each call, so nothing has to be told when the
// page colour changes.
COLORREF PageBackgroundColor() {
    return pageBackgroundQuery ? pageBackgroundQuery() : RGB(255, 255, 255);
}

// Passing null goes back to white.
void SetPageBackgroundQuery(TPageBackgroundQuery query) {
    pageBackgroundQuery = query;
}
QUILLORA_SERVICE_PORT(SetPageBackgroundQuery, pageBackgroundQuery != nullptr);

// ---- TScrollBarEx

TScrollBarEx::TScrollBarEx(TComponent* owner) : TCustomControl(owner) {
    ControlTraits &= static_cast<std::uint16_t>(~ctDoubleClicks);
    NoErase = true;
    // The width is that of a system vertical bar, and TListBoxEx keeps it when it places its bar.
    SetBounds(0, 0, GetSystemMetrics(SM_CXVSCROLL), 100);
}

// repeat_ is nonzero only while the timer runs, so an idle bar has nothing to stop.
TScrollBarEx::~TScrollBarEx() {
    if (repeat_ && HasWindow())
        KillTimer(handle_, kRepeatTimer);
}

// For a vertical bar with 17-pixel parts, length 200, range 0 to 100, page 20 and position 40, the
// arrows leave a track of 166 starting at 17. The thumb is 166 * 20 / 100 = 33 long, so it can
// travel 133, and it starts at 17 + 133 * 40 / 80 = 83.
void TScrollBarEx::UpdateLayout(int length) {
    int b = Vertical ? GetSystemMetrics(SM_CXVSCROLL) : GetSystemMetrics(SM_CYHSCROLL);
    if (length <= 0)
        length = Vertical ? Height() : Width();
    // The range fields are public and can be set in any order, so they are put in order here
    // before anything is divided by them.
    Max = std::max(Max, Min);
    PageSize = std::min(PageSize, Max - Min);
    position_ = std::clamp(position_, Min, Max);
    // The arrows, track and thumb come as a set: allowing one of them allows the four.
    if (AllowedParts & 0x0F)
        AllowedParts |= 0x0F;

    visible_ = 0;
    int remaining = length;
    auto allowed = [this](int part) { return (AllowedParts >> part) & 1; };
    auto show = [&](int part) {
        visible_ |= static_cast<std::uint8_t>(1 << part);
        remaining -= b;
    };
    if (AllowedParts & 0x0F) {
        visible_ |= (1 << sbpLineUp) | (1 << sbpLineDown);
        remaining -= 2 * b;
    }
    // Three extra buttons are fitted as a group. With 17-pixel parts they need 51 pixels; with 34
    // to 50 left only the outer two show, and below that none. The corner comes last, if room
    // remains.
    if (allowed(4) && allowed(5) && allowed(6)) {
        if (remaining >= 3 * b) {
            show(4), show(5), show(6);
        } else if (remaining >= 2 * b) {
            show(4), show(6);
        }
        if (allowed(7) && remaining >= b)
            show(7);
    } else {
        // With fewer than three extra buttons allowed, each part is fitted alone, starting from
        // the far end, so the corner wins the last free room.
        for (int part : {7, 6, 5, 4})
            if (allowed(part) && remaining >= b)
                show(part);
    }

    // Hidden parts must read as zero, since RelayoutAndRepaint compares the whole arrays with the
    // painted ones.
    std::fill(std::begin(start_), std::end(start_), 0);
    std::fill(std::begin(length_), std::end(length_), 0);
    // Parts are stacked backwards from the far end, and what is left after the first arrow becomes
    // the track.
    int end = length;
    for (int part : {7, 6, 5, 4, 3})
        if ((visible_ >> part) & 1) {
            end -= b;
            start_[part] = end;
            length_[part] = b;
        }
    int trackStart = 0;
    if (visible_ & (1 << sbpLineUp)) {
        start_[sbpLineUp] = 0;
        length_[sbpLineUp] = b;
        trackStart = b;
    }
    travel_ = 0;
    // When the buttons use up the length there is no track or thumb, and travel_ stays 0, which
    // also turns dragging off.
    if (end > trackStart) {
        int track = end - trackStart;
        visible_ |= (1 << sbpTrack) | (1 << sbpThumb);
        start_[sbpTrack] = trackStart;
        length_[sbpTrack] = track;
        // The sums are done in 64 bits, because the range and its products with pixel counts can
        // pass the 32-bit limit.
        long long range = static_cast<long long>(Max) - Min;
        long long thumb = range > 0 ? std::min<long long>(track, std::max<long long>(b, track * static_cast<long long>(PageSize) / range))
                                    : track;
        travel_ = track - static_cast<int>(thumb);
        // A page as large as the range leaves no span; the offset is then 0 instead of a division
        // by zero.
        long long span = range - PageSize;
        long long offset = span > 0 ? travel_ * (static_cast<long long>(position_) - Min) / span : 0;
        int thumbStart = trackStart + static_cast<int>(std::clamp<long long>(offset, 0, travel_));
        start_[sbpThumb] = thumbStart;
        length_[sbpThumb] = static_cast<int>(thumb);
    }
}

RECT TScrollBarEx::PartRect(int part) const {
    if (part < 0 || part > 7 || !((visible_ >> part) & 1))
        return {0, 0, 0, 0};
    int b = Vertical ? Width() : Height();
    if (Vertical)
        return {0, start_[part], b, start_[part] + length_[part]};
    return {start_[part], 0, start_[part] + length_[part], b};
}

// Right and bottom edges are exclusive, so a point on a shared border belongs to the later part.
// The track is tried last because its rectangle also contains the thumb.
int TScrollBarEx::PartAt(POINT p) const {
    for (int part : {0, 2, 3, 4, 5, 6, 7, 1}) {
        RECT r = PartRect(part);
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
            return part;
    }
    return sbpNone;
}

// With Max 100 and a page of 20 the highest position is 81. A page larger than the range gives
// Min. Setting the current value does nothing, so OnChange does not fire, and the new value is
// stored before it fires so that handlers read it.
void TScrollBarEx::SetPosition(std::int32_t value) {
    long long top = static_cast<long long>(Max) - PageSize + 1;
    value = static_cast<std::int32_t>(std::clamp<long long>(value, Min, std::max<long long>(Min, top)));
    if (value == position_)
        return;
    position_ = value;
    RelayoutAndRepaint();
    if (OnChange)
        OnChange(this);
}

// Writing Min, Max or PageSize directly repaints nothing, so callers wrap the writes in this pair.
// There is one set of saved values, so pairs must not be nested.
void TScrollBarEx::BeginUpdate() {
    updating_ = true;
    savedMin_ = Min;
    savedMax_ = Max;
    savedPage_ = PageSize;
}

void TScrollBarEx::EndUpdate() {
    updating_ = false;
    if (Min != savedMin_ || Max != savedMax_ || PageSize != savedPage_)
        RelayoutAndRepaint();
}

void TScrollBarEx::RelayoutAndRepaint() {
    UpdateLayout();
    if (visible_ != paintedVisible_ || !std::equal(std::begin(start_), std::end(start_), paintedStart_) ||
        !std::equal(std::begin(length_), std::end(length_), paintedLength_))
        Invalidate();
}

void TScrollBarEx::Paint(HDC dc) {
    PaintAt(dc, 0, 0);
}

void TScrollBarEx::PaintAt(HDC dc, int dx, int dy) {
    // Laying out again picks up fields written directly since the last layout. The result is then
    // recorded as painted, which is what RelayoutAndRepaint compares against.
    UpdateLayout();
    paintedVisible_ = visible_;
    std::copy(std::begin(start_), std::end(start_), paintedStart_);
    std::copy(std::begin(length_), std::end(length_), paintedLength_);
    HGDIOBJ oldFont = SelectObject(dc, MarlettFont());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    for (int part = 0; part < 8; ++part) {
        if (!((visible_ >> part) & 1))
            continue;
        RECT r = PartRect(part);
        OffsetRect(&r, dx, dy);
        // The track is filled as two strips on either side of the thumb, so the thumb's area is
        // not first painted over and does not flicker.
        if (part == sbpTrack) {
            RECT thumb = PartRect(sbpThumb);
            OffsetRect(&thumb, dx, dy);
            RECT before = r, after = r;
            if (Vertical) {
                before.bottom = thumb.top;
                after.top = thumb.bottom;
            } else {
                before.right = thumb.left;
                after.left = thumb.right;
            }
            ScrollBarExFill(dc, before, ChromeColors.ScrollTrack);
            ScrollBarExFill(dc, after, ChromeColors.ScrollTrack);
            continue;
        }
        if (part == sbpCorner) {
            ScrollBarExFill(dc, r, ChromeColors.ScrollTrack);
            continue;
        }
        bool pressed = part == pressed_ || part == held_;
        // The frame is the part filled whole, then covered by a fill one pixel smaller on each
        // side.
        ScrollBarExFill(dc, r, (pressed || part == hot_) ? ChromeColors.Highlight : LightGrey());
        RECT inside = r;
        InflateRect(&inside, -1, -1);
        ScrollBarExFill(dc, inside, pressed ? ChromeColors.Grey : ChromeColors.Face);
        TColor ink = pressed ? ChromeColors.HighlightText : ChromeColors.Text;
        // The outer extra buttons show a double arrow: one glyph drawn twice, a sixth of the
        // height up and down. A height of 18 moves them 3 pixels each way.
        int shift = (r.bottom - r.top) / 6;
        switch (part) {
        case sbpLineUp:
            Glyph(dc, r, Vertical ? u"5" : u"3", ink);
            break;
        case sbpLineDown:
            Glyph(dc, r, Vertical ? u"6" : u"4", ink);
            break;
        case sbpExtra1:
        case sbpExtra3: {
            const char16_t* glyph = part == sbpExtra1 ? u"5" : u"6";
            RECT up = r, down = r;
            OffsetRect(&up, 0, -shift);
            OffsetRect(&down, 0, shift);
            Glyph(dc, up, glyph, ink);
            Glyph(dc, down, glyph, ink);
            break;
        }
        case sbpExtra2:
            Glyph(dc, r, u"i", ink);
            break;
        default:
            break;
        }
    }
    // The context belongs to the caller, so its font and background mode are put back.
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

// Runs once at the press and then from the timer. Paging in the track halts by itself: once the
// thumb reaches the cursor, PartAt gives the thumb, which is no longer the pressed part.
void TScrollBarEx::Step() {
    if (PartAt(last_) != pressed_)
        return;  // the cursor left the part
    switch (pressed_) {
    case sbpLineUp:
        SetPosition(position_ - SmallChange);
        break;
    case sbpLineDown:
        SetPosition(position_ + SmallChange);
        break;
    case sbpTrack:
        SetPosition(Along(last_) < start_[sbpThumb] ? position_ - LargeChange : position_ + LargeChange);
        break;
    case sbpExtra1: case sbpExtra2: case sbpExtra3:
        if (RepeatingButtons & (1u << pressed_)) {
            // Marks the press as already fired, so EndPress does not fire the button once more at
            // the release.
            buttonRepeated_ = true;
            if (OnButton)
                OnButton(this, pressed_);
        }
        break;
    default:
        break;
    }
}

void TScrollBarEx::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    POINT p{x, y};
    int part = PartAt(p);
    if (part == sbpNone || part == sbpCorner)
        return;
    hot_ = sbpNone;
    pressed_ = part;
    last_ = p;
    pressAlong_ = Along(p);
    // The distance from the start of the part to the cursor. A drag subtracts it, so the thumb
    // does not jump to put its edge under the cursor.
    pressOffset_ = pressAlong_ - start_[part];
    // With the capture, moves and the release still arrive when the cursor leaves the bar.
    SetCapture(EnsuredHandle());
    Invalidate();
    if (part == sbpThumb && OnThumb)
        OnThumb(this);
    if (part == sbpLineUp || part == sbpLineDown || part == sbpTrack) {
        // The first step is immediate; repeats wait for the delay counted in ControlProc.
        Step();
        repeat_ = 1;
        SetTimer(handle_, kRepeatTimer, 50, nullptr);
    } else if (part >= sbpExtra1 && part <= sbpExtra3 && (RepeatingButtons & (1u << part))) {
        // The button fires at the release, or repeatedly once held past the first delay.
        buttonRepeated_ = false;
        repeat_ = 1;
        SetTimer(handle_, kRepeatTimer, 50, nullptr);
    }
}

// Unlike a press, a held part takes no capture and starts no timer; it is only drawn pressed.
void TScrollBarEx::SetHeldPart(int part) {
    if (part == held_)
        return;
    held_ = part;
    if (HasWindow())
        Invalidate();
}

void TScrollBarEx::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    POINT p{x, y};
    // Timer steps test this point, so moving off the pressed part pauses the repeat and moving
    // back resumes it.
    last_ = p;
    int under = PartAt(p);
    // During a press only the pressed part can light up, and only while the cursor is over it.
    int hot = pressed_ == sbpNone ? under : (under == pressed_ ? pressed_ : sbpNone);
    if (hot != hot_) {
        hot_ = hot;
        Invalidate();
    }
    // Movement across the bar is ignored, and travel_ above 0 guards the division below.
    if (pressed_ == sbpThumb && Along(p) != pressAlong_ && travel_ > 0) {
        pressAlong_ = Along(p);
        long long span = static_cast<long long>(Max) - Min - PageSize;
        // The reverse of the thumb placement in UpdateLayout. With the track at 17, a grab offset
        // of 5, travel 133 and span 80, a cursor at 105 gives 83 * 80 / 133 = 49.
        long long value = Min + (static_cast<long long>(pressAlong_) - start_[sbpTrack] - pressOffset_) * span / travel_;
        auto position = static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
        if (position != position_) {
            SetPosition(position);
            if (OnThumb)
                OnThumb(this);
        }
    }
}

void TScrollBarEx::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (pressed_ != sbpNone)
        EndPress(true, {x, y});
}

void TScrollBarEx::EndPress(bool released, POINT p) {
    int pressed = pressed_;
    // Cleared before the capture is released, because that sends WM_CAPTURECHANGED at once and the
    // press must not be ended a second time.
    pressed_ = sbpNone;
    if (repeat_) {
        repeat_ = 0;
        if (HasWindow())
            KillTimer(handle_, kRepeatTimer);
    }
    if (HasWindow() && GetCapture() == handle_)
        ReleaseCapture();
    const bool repeated = buttonRepeated_;
    buttonRepeated_ = false;
    // An extra button fires only when the release is over that same button and it has not
    // repeated. A cancelled press fires no button but still reaches OnEndScroll.
    if (released && !repeated && PartAt(p) == pressed && pressed >= sbpExtra1 && pressed <= sbpExtra3 && OnButton)
        OnButton(this, pressed);
    Invalidate();
    if (OnEndScroll)
        OnEndScroll(this);
}

void TScrollBarEx::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_TIMER:
        // A tick already queued when the timer was stopped finds repeat_ at 0 and goes to the base
        // class.
        if (m.WParam == kRepeatTimer && repeat_) {
            // repeat_ starts at 1, so the tenth tick is the first to step: about 500 ms after the
            // press, then every 50 ms.
            if (++repeat_ > 10)
                Step();
            return;
        }
        TCustomControl::ControlProc(m);
        return;
    case WM_CAPTURECHANGED:
        TCustomControl::ControlProc(m);
        // Only a capture taken by another window ends the press: releasing the button lets the
        // capture go before the release itself arrives.
        if (pressed_ != sbpNone && m.LParam && reinterpret_cast<HWND>(m.LParam) != handle_)
            EndPress(false, last_);
        return;
    case WM_CANCELMODE:
        TCustomControl::ControlProc(m);
        if (pressed_ != sbpNone)
            EndPress(false, last_);
        return;
    case CM_MOUSELEAVE:
        TCustomControl::ControlProc(m);
        if (hot_ != sbpNone) {
            hot_ = sbpNone;
            Invalidate();
        }
        return;
    case WM_SIZE:
        TCustomControl::ControlProc(m);
        UpdateLayout();
        return;
    default:
        TCustomControl::ControlProc(m);
    }
}

// ---- TListBoxEx

TListBoxEx::TListBoxEx(TComponent* owner) : TListBox(owner) {
    // The form or other owner also owns the bar; without an owner the list does. In the first case
    // FreeNotification tells the list when the bar goes first.
    bar_ = new TScrollBarEx(owner ? owner : this);
    if (owner)
        bar_->FreeNotification(this);
    bar_->Vertical = true;
    bar_->SetVisible(false);
    bar_->OnChange = [this](TObject*) {
        if (HasWindow())
            SetTopIndex(bar_->Position());
    };
    WheelTarget = bar_;
}

TListBoxEx::~TListBoxEx() {
    // The bar belongs to the owner and may outlive the list: it stops scrolling it.
    if (bar_ && !(bar_->ComponentState & csDestroying)) {
        // The handler captured this list, so it must go before the list does.
        bar_->OnChange = nullptr;
    }
}

// Both pointers are dropped, so later paints and wheel turns do not reach a destroyed bar.
void TListBoxEx::Notification(TComponent* component, TOperation operation) {
    TListBox::Notification(component, operation);
    if (operation == TOperation::Remove && component == bar_) {
        bar_ = nullptr;
        WheelTarget = nullptr;
    }
}

void TListBoxEx::FillCreateParams(TCreateParams& params) {
    TListBox::FillCreateParams(params);
    params.Style &= ~WS_VSCROLL;
}

// Only whole rows count: a height of 100 with 16-pixel items fits 6, so a seventh item needs the
// bar.
bool TListBoxEx::NeedsScrollBar() {
    int height = std::max(1, ItemHeight());
    return Items.Count() > Height() / height;
}

void TListBoxEx::UpdateScrollBar() {
    if (!bar_)
        return;
    RECT client = ClientArea();
    int clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
    int visible = Height() / std::max(1, ItemHeight());
    if (!Parent() || !Visible || Columns() > 1 || Items.Count() <= visible) {
        bar_->SetVisible(false);
        return;
    }
    bar_->BeginUpdate();
    bar_->Max = Items.Count();
    bar_->PageSize = visible;
    // A page step keeps one row of the previous page in view: with 10 visible rows it moves 9.
    bar_->LargeChange = std::max(1, visible - 1);
    bar_->EndUpdate();
    // This comes after the range is set, since SetPosition clamps to it. A change also runs
    // OnChange, which hands the index back to the list.
    bar_->SetPosition(GetTopIndex());
    bar_->SetParent(Parent());
    int barWidth = bar_->Width();
    // Half the difference between outer and client size is taken as the border. A list 120 wide
    // with a 116 client has 2 pixels, so the bar ends 2 pixels inside the right edge.
    bar_->SetBounds(Left() + Width() - (Width() - clientWidth) / 2 - barWidth, Top() + (Height() - clientHeight) / 2,
                    barWidth, clientHeight);
    bar_->UpdateLayout(clientHeight);
    bar_->SetVisible(true);
    // The bar is a sibling lying over the list, so it has to be in front to be seen.
    bar_->MoveToFront();
    bar_->Invalidate();
}

void TListBoxEx::ControlProc(TMessage& m) {
    TListBox::ControlProc(m);
    // Refreshing after each paint picks up changes in items, size or top row without separate
    // calls. A hidden list gets no paint, so hiding the bar needs the other branch.
    if (m.Msg == WM_PAINT)
        UpdateScrollBar();
    else if (m.Msg == CM_VISIBLECHANGED && !Visible && bar_)
        bar_->SetVisible(false);
}

// ---- TNonFlickListBox

TNonFlickListBox::TNonFlickListBox(TComponent* owner) : TListBoxEx(owner) {}

COLORREF TNonFlickListBox::ResolvedEraseColor() const {
    if (EraseColor == 0x80000000u)
        return GetSysColor(COLOR_WINDOW);
    if (EraseColor == 0xFF000000u)
        return PageBackgroundColor();
    return ResolveColor(static_cast<TColor>(EraseColor));
}

void TNonFlickListBox::ControlProc(TMessage& m) {
    if (m.Msg != WM_ERASEBKGND) {
        TListBoxEx::ControlProc(m);
        return;
    }
    auto dc = reinterpret_cast<HDC>(m.WParam);
    RECT client = ClientArea();
    // Pixels taken by the items from the top row on: 5 items, top index 2 and height 16 give 48.
    // Only the client area under that is filled, so rows are not blanked before they are drawn.
    int below = (Items.Count() - GetTopIndex()) * ItemHeight();
    if (below < client.bottom) {
        RECT rest = client;
        rest.top = std::max<int>(client.top, below);
        HBRUSH brush = CreateSolidBrush(ResolvedEraseColor());
        FillRect(dc, &rest, brush);
        DeleteObject(brush);
    }
    // Tells Windows the background is done, so it does not erase the rest itself.
    m.Result = 1;
}

// ---- Published tables

const TClass TScrollBarExClass{"TScrollBarEx", &TCustomControlClass, &CreateComponent<TScrollBarEx>, {}, {}, {}};
const TClass TListBoxExClass{"TListBoxEx", &TListBoxClass, &CreateComponent<TListBoxEx>, {}, {}, {}};
const TClass TNonFlickListBoxClass{"TNonFlickListBox", &TListBoxExClass, &CreateComponent<TNonFlickListBox>, {}, {}, {}};

void RegisterScrollBarEx() {
    static const TClass* const kClasses[] = {&TScrollBarExClass, &TListBoxExClass, &TNonFlickListBoxClass};
    RegisterClasses(kClasses, static_cast<int>(std::size(kClasses)));
}
