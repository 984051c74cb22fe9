/*
 * Shows a string with control codes in it as wrapped, scrollable lines with links, and turns mouse
 * input on those links into callbacks. LayoutText has to run before there is anything to show:
 * BuildLines cuts Text into Lines with one width per code unit, then ParseLinks fills Links.
 * Painting and hit testing both walk those stored widths, so a link reacts where it is drawn. hot_
 * and pressed_ point into Links, so they are dropped before each layout, and a callback that lays
 * out again makes older link pointers stale. Positions kept in lines and links count from 1,
 * indexes into Text from 0.
 */
#include "framework/controls/HyperBox.h"

#include <algorithm>
#include <cstdlib>

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/controls/ControlServices.h"
#include "framework/Dragging.h"
#include "framework/forms/Hints.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/ScrollBarEx.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"

// Shared by every box. Layout stores widths and wraps derived from these values while painting
// reads them afresh, so a change needs a new LayoutText before the two agree again.
THyperBoxMeasures HyperBoxMeasures;

namespace {

constexpr UINT_PTR kScrollTimer = 1;
constexpr int kArrowCursor = 1;

void HyperBoxFill(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void Frame(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
}

// Digits (with an optional minus) from a position up to a stop code; the position after it.
std::int64_t ReadNumber(const std::u16string& text, std::size_t& i, char16_t stop, char16_t stop2 = 0) {
    // Characters other than digits are skipped, and a minus counts only before the first digit:
    // "-12" gives -12, "1-2" gives 12. The position is left on the stop code itself, or at the end
    // of the text if there is none, so the caller has to step over it.
    std::int64_t value = 0;
    bool negative = false;
    bool any = false;
    while (i < text.size() && text[i] != stop && (stop2 == 0 || text[i] != stop2)) {
        char16_t c = text[i];
        if (c == u'-' && !any)
            negative = true;
        else if (c >= u'0' && c <= u'9' && value < 0x7FFFFFFFFFFFLL)
            value = value * 10 + (c - u'0'), any = true;
        ++i;
    }
    return negative ? -value : value;
}

// A colour value between two codes; the text position moves past the closing code. Empty
// gives the default.
TColor ReadColor(const std::u16string& text, std::size_t& i, char16_t code, TColor fallback) {
    std::size_t start = i;
    std::int64_t value = ReadNumber(text, i, code);
    // Emptiness is judged by position, not by value, so an explicit 0 is kept as a colour and only
    // two adjacent codes give the default.
    bool empty = i == start;
    if (i < text.size())
        ++i;
    // Keeping the low 32 bits lets negative numbers through as their bit pattern: -1 becomes
    // 0xFFFFFFFF.
    return empty ? fallback : static_cast<TColor>(value & 0xFFFFFFFF);
}

}  // namespace

// Writes the form that ParseLinks reads back: link code, id between its two codes, text, link
// code. The text goes in as it is, so a link code inside it would close the link early.
std::u16string hyper::MakeLink(int id, const std::u16string& text) {
    std::string digits = std::to_string(id);
    return std::u16string{Link, IdStart} + std::u16string(digits.begin(), digits.end()) + IdEnd + text + Link;
}

// The two ids are joined by a colon, so 12 and 7 are written as "12:7" and come back as Id 12 and
// Id2 7.
std::u16string hyper::MakeLink(int id, int id2, const std::u16string& text) {
    std::string digits = std::to_string(id) + ":" + std::to_string(id2);
    return std::u16string{Link, IdStart} + std::u16string(digits.begin(), digits.end()) + IdEnd + text + Link;
}

// Both indents can be on at once and then add up. Wrapping, hit testing and painting all take the
// indent from here, which keeps them in step.
int THyperBoxLine::Indent() const {
    return (State.IndentA ? HyperBoxMeasures.IndentA : 0) + (State.IndentB ? HyperBoxMeasures.IndentB : 0);
}

// The drawn box is only CellWidth wide; the scaled 4 on top is the gap before whatever follows it.
// CheckBoxWidth works the same way with 5.
int THyperBox::BoxWidth() {
    return HyperBoxMeasures.CellWidth + ScaleForUi(4);
}
int THyperBox::CheckBoxWidth() {
    return HyperBoxMeasures.CheckWidth + ScaleForUi(5);
}
int THyperBox::PictureWidth() {
    return ScaleToScreenDpi(16);
}

THyperBox::THyperBox(TComponent* owner) : TCustomControl(owner) {
    NoErase = true;
    Padding = ScaleForUi(4);
    SetBounds(0, 0, 200, 100);
    bar_ = new TScrollBarEx(this);
    bar_->Vertical = true;
    bar_->SetVisible(false);
    bar_->SetParent(this);
    bar_->OnChange = [this](TObject*) {
        // LayoutText sets settingBar_ while it adjusts the bar, so changes made by the layout
        // itself do not come back here as scrolling.
        if (!settingBar_)
            SetTopLine(bar_->Position());
    };
    WheelTarget = bar_;
}

THyperBox::~THyperBox() {
    StopTimer();
    // Only the derived bold font is owned here; the normal one belongs to Font.
    if (boldFont_)
        DeleteObject(boldFont_);
}

int THyperBox::GetLineHeight() {
    // Measured once and then cached until lineHeight_ is zero again.
    if (!lineHeight_) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, Font.GetHandle());
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        DeleteDC(dc);
        // At least 1, because LinkAt and AutoScroll divide by the line height.
        lineHeight_ = std::max<int>(1, metrics.tmHeight);
    }
    return lineHeight_;
}

HFONT THyperBox::FontFor(bool bold) {
    HFONT base = Font.GetHandle();
    if (!bold)
        return base;
    // The bold font is derived from the current base font and kept until the base handle changes.
    // Callers get a borrowed handle and must not delete it.
    if (!boldFont_ || boldBase_ != base) {
        if (boldFont_)
            DeleteObject(boldFont_);
        LOGFONTW log{};
        GetObjectW(base, sizeof log, &log);
        log.lfWeight = FW_BOLD;
        boldFont_ = CreateFontIndirectW(&log);
        boldBase_ = base;
    }
    return boldFont_;
}

int THyperBox::CharWidth(HDC dc, char16_t c) {
    SIZE size{};
    GetTextExtentPoint32W(dc, &c, 1, &size);
    return size.cx;
}

// Fills each line greedily and cuts at the last space when a character or picture no longer fits.
// Each code unit of Text, markup included, gets one entry in Widths, so Widths[k] belongs to
// Text[Start - 1 + k]; code that adds a case here must keep that pairing.
void THyperBox::BuildLines(int available) {
    Lines.clear();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFont = SelectObject(dc, FontFor(false));
    // The default colours are copied into the line states here, so a later change of TextColor or
    // BackColor reaches the lines only through another layout.
    THyperBoxState state{false, TextColor, BackColor, false, false, false};
    const std::size_t n = Text.size();
    std::size_t pos = 0;
    while (pos < n) {
        THyperBoxLine line;
        line.Start = static_cast<int>(pos) + 1;
        // The state before any code of this line. DrawLine replays the bold and text colour codes
        // from here, so those must not be written into line.State as they are met, or a toggle
        // would be applied twice.
        line.State = state;
        int width = 0;
        bool anything = false;
        std::size_t breakAt = 0;
        THyperBoxState breakState;
        int breakWidth = 0;
        std::size_t breakWidths = 0;
        std::size_t i = pos;
        std::size_t end = n;
        auto skipTo = [&](char16_t code) {
            // Markup up to and including the next code: no width.
            line.Widths.push_back(0);
            ++i;
            while (i < n && Text[i] != code) {
                line.Widths.push_back(0);
                ++i;
            }
            if (i < n) {
                line.Widths.push_back(0);
                ++i;
            }
        };
        auto startState = [&]() {
            // Back colour, indents and centring hold for a whole line. They change the current
            // line only while nothing but markup has been met on it; after that they take effect
            // from the next line.
            if (!anything) {
                line.State.BackColor = state.BackColor;
                line.State.IndentA = state.IndentA;
                line.State.IndentB = state.IndentB;
                line.State.Centre = state.Centre;
            }
        };
        // Takes a tested cell or character; false when the line ends before it. An indented
        // line is painted from its indent, so it has that much less room.
        auto tested = [&](int w) {
            // With 100 available and 95 used, a character of width 8 makes 103 and ends the line.
            // The test i > pos accepts the first code unit whatever its width, so each pass moves
            // forward even when the available width is zero or negative.
            if (width + w > available - line.Indent() && i > pos) {
                if (breakAt > pos) {
                    end = breakAt;
                    // Codes between the last space and the overflow will be read again on the next
                    // line, so the state goes back to what it was at the space. Otherwise a bold
                    // code in that stretch would toggle twice.
                    state = breakState;
                    width = breakWidth;
                    line.Widths.resize(breakWidths);
                } else {
                    // No space to fall back on: a word longer than the line is cut in the middle,
                    // just before the character that did not fit.
                    end = i;
                }
                return false;
            }
            width += w;
            return true;
        };
        while (i < n && end == n) {
            char16_t c = Text[i];
            // Bold characters can be wider, so the font has to follow the state before anything is
            // measured.
            SelectObject(dc, FontFor(state.Bold));
            switch (c) {
            case hyper::Link:
            case hyper::InactiveLink:
                // A link code counts as content even though it has no width, so a back colour or
                // indent code placed after it waits for the next line.
                anything = true;
                line.Widths.push_back(0);
                ++i;
                continue;
            case hyper::IdStart:
                skipTo(hyper::IdEnd);
                continue;
            case hyper::Hint:
                skipTo(hyper::Hint);
                continue;
            case hyper::Expand:
            case hyper::Collapse:
            case hyper::EmptyCell:
            case hyper::Unchecked:
            case hyper::Checked: {
                // These boxes are added without a fit test, so one of them does not start a new
                // line by itself and may stick out past the edge.
                int w = (c == hyper::Unchecked || c == hyper::Checked) ? CheckBoxWidth() : BoxWidth();
                anything = true;
                width += w;
                line.Widths.push_back(w);
                ++i;
                continue;
            }
            case hyper::Bold:
                state.Bold = !state.Bold;
                line.Widths.push_back(0);
                ++i;
                continue;
            case hyper::TextColor:
            case hyper::BackColor: {
                std::size_t from = i;
                ++i;
                TColor value = ReadColor(Text, i, c, c == hyper::TextColor ? TextColor : BackColor);
                // ReadColor has moved past the closing code, so all the units it passed get a zero
                // width: a code, "255" and the closing code make five.
                line.Widths.insert(line.Widths.end(), i - from, 0);
                if (c == hyper::TextColor) {
                    state.TextColor = value;
                } else {
                    state.BackColor = value;
                    startState();
                }
                continue;
            }
            case hyper::Grey:
                // Switching grey off goes back to the default text colour, not to a colour that
                // was set before it. DrawLine repeats this same toggle and has to match.
                state.TextColor = state.TextColor == GreyColor ? TextColor : GreyColor;
                line.Widths.push_back(0);
                ++i;
                continue;
            case hyper::IndentA:
            case hyper::IndentB:
            case hyper::Centre:
                if (c == hyper::IndentA)
                    state.IndentA = !state.IndentA;
                else if (c == hyper::IndentB)
                    state.IndentB = !state.IndentB;
                else
                    state.Centre = !state.Centre;
                startState();
                line.Widths.push_back(0);
                ++i;
                continue;
            case hyper::LineEnd:
                // The end code belongs to the line it closes. Two in a row therefore give an empty
                // line of length 1, while one at the very end of the text opens no further line.
                line.Widths.push_back(0);
                ++i;
                end = i;
                continue;
            case hyper::Rule:
                // A rule has a line to itself. Met after other units, it first ends the line
                // before it without being consumed; the next pass then finds it at its start,
                // takes it and ends that line too.
                if (i == pos) {
                    line.Widths.push_back(0);
                    ++i;
                }
                end = i;
                continue;
            case u' ': {
                int w = CharWidth(dc, u' ');
                anything = true;
                // A space is added without a fit test and stays at the end of its line, so
                // trailing spaces may hang over the edge instead of starting the next line.
                width += w;
                line.Widths.push_back(w);
                ++i;
                // Break just after the space. State, width and widths count are saved together
                // because a cut here has to restore all of them.
                breakAt = i;
                breakState = state;
                breakWidth = width;
                breakWidths = line.Widths.size();
                continue;
            }
            case hyper::Image:
            case hyper::Swatch: {
                int w = PictureWidth();
                if (!tested(w))
                    continue;
                anything = true;
                // The whole picture width sits on the opening code; the number and the closing
                // code get zero, so hit testing finds the picture at its first unit.
                line.Widths.push_back(w);
                ++i;
                while (i < n && Text[i] != c) {
                    line.Widths.push_back(0);
                    ++i;
                }
                if (i < n) {
                    line.Widths.push_back(0);
                    ++i;
                }
                continue;
            }
            default: {
                // Code 160 is as wide as a space but comes through here, where no break point is
                // saved, so lines are not cut after it.
                int w = CharWidth(dc, c == 160 ? u' ' : c);
                if (!tested(w))
                    continue;
                anything = true;
                line.Widths.push_back(w);
                ++i;
                continue;
            }
            }
        }
        if (end == n)
            end = i;
        line.Length = static_cast<int>(end - pos);
        // Painting and hit testing index Widths up to Length without checking its size, so the two
        // must be equal.
        line.Widths.resize(static_cast<std::size_t>(line.Length), 0);
        line.Width = width;
        Lines.push_back(std::move(line));
        pos = end;
    }
    SelectObject(dc, oldFont);
    DeleteDC(dc);
}

void THyperBox::ParseLinks() {
    // Frees the links that hot_ and pressed_ may point to; LayoutText clears both before it gets
    // here.
    Links.clear();
    const std::size_t n = Text.size();
    std::size_t i = 0;
    while (i < n) {
        char16_t c = Text[i];
        if (c != hyper::Link && c != hyper::InactiveLink) {
            ++i;
            continue;
        }
        THyperBoxHLink link;
        // The opening code alone decides whether the link is inactive; either link code closes it.
        link.Inactive = c == hyper::InactiveLink;
        // Start is the 1-based position of the opening code and End that of the closing one, so
        // the range is half open. Codes at indexes 4 and 10 give Start 5 and End 11.
        link.Start = static_cast<int>(i) + 1;
        std::size_t j = i + 1;
        if (j < n && Text[j] == hyper::IdStart) {
            ++j;
            // Stops at a colon as well as at the closing code, so a second id is read only when a
            // colon is really there.
            link.Id = static_cast<std::int32_t>(ReadNumber(Text, j, hyper::IdEnd, u':'));
            if (j < n && Text[j] == u':') {
                ++j;
                link.Id2 = static_cast<std::int32_t>(ReadNumber(Text, j, hyper::IdEnd));
            }
            if (j < n)
                ++j;  // the 3
            // A hint is taken only directly after the id; anywhere else it is left out of the
            // link, though it still has no width in the layout.
            if (j < n && Text[j] == hyper::Hint) {
                std::size_t from = ++j;
                while (j < n && Text[j] != hyper::Hint)
                    ++j;
                link.Hint = WideToUtf8(Text.substr(from, j - from));
                if (j < n)
                    ++j;
            }
        }
        while (j < n && Text[j] != hyper::Link && Text[j] != hyper::InactiveLink)
            ++j;
        // A link that is never closed runs to the end of the text: j is then n, and End becomes n
        // + 1 so that the last character is included.
        link.End = static_cast<int>(std::min(j, n)) + 1;
        Links.push_back(link);
        // Continues after the closing code, so that code is not taken for the start of another
        // link and links do not overlap.
        i = j + 1;
    }
}

int THyperBox::MaxTop() const {
    if (VisibleLines == kUnlimited)
        return 0;
    // With 30 lines and room for 10 this is 20, which puts the last line at the bottom. Fewer
    // lines than room give 0.
    return std::max(0, static_cast<int>(Lines.size()) - VisibleLines);
}

void THyperBox::SetTopLine(int line) {
    line = std::clamp(line, 0, MaxTop());
    // When the caller of LayoutText passed a scroll position, that variable is read and written
    // instead of top_. It must stay alive until a later layout replaces it.
    int& top = topRef_ ? *topRef_ : top_;
    if (top == line)
        return;
    top = line;
    if (!NoPaint)
        Invalidate();
}

void THyperBox::LayoutText(int width, int* scrollPosition) {
    topRef_ = scrollPosition;
    // Clears hot_ and pressed_ and ends a running drag before the links they point to are rebuilt.
    Deliver(WM_CANCELMODE);
    if (width <= 0)
        width = Width();
    GetLineHeight();
    int available = width - 2 * HyperBoxMeasures.TextMargin;
    // First pass at full width, to learn whether a scroll bar is needed at all. If it is, the bar
    // takes room from the text and everything is wrapped again: 192 available with a bar of 17
    // leaves 175.
    BuildLines(available);
    int& top = topRef_ ? *topRef_ : top_;
    int count = static_cast<int>(Lines.size());
    if (VisibleLines != kUnlimited && count > VisibleLines) {
        int barWidth = GetSystemMetrics(SM_CXVSCROLL);
        available -= barWidth;
        BuildLines(available);
        count = static_cast<int>(Lines.size());
        // A shorter text or wider box can leave the old top line beyond the new last page.
        top = std::clamp(top, 0, std::max(0, count - VisibleLines));
        if (!NoPaint) {
            settingBar_ = true;
            bar_->BeginUpdate();
            // The index of the last line, not the number of lines.
            bar_->Max = count - 1;
            bar_->LargeChange = std::max(1, VisibleLines - 1);
            bar_->PageSize = VisibleLines;
            bar_->EndUpdate();
            bar_->SetPosition(top);
            bar_->SetBounds(Width() - barWidth - 2, 2, barWidth, Height() - 4);
            bar_->UpdateLayout(Height() - 4);
            bar_->SetVisible(true);
            settingBar_ = false;
        }
        barShown_ = !NoPaint;
    } else {
        if (VisibleLines != kUnlimited)
            top = 0;
        bar_->SetVisible(false);
        barShown_ = false;
    }
    // The width finally used for wrapping, without the bar. Centring and rules are measured
    // against it, in painting and in hit testing alike.
    layoutWidth_ = available;
    widest_ = 0;
    for (const THyperBoxLine& line : Lines)
        widest_ = std::max(widest_, line.Width);
    ParseLinks();
    // The hot link was cleared above, so it is looked up again under the pointer; otherwise it
    // would stay unmarked until the mouse moved. This can call OnHotChange from within the layout.
    if (HasWindow()) {
        POINT cursor{};
        GetCursorPos(&cursor);
        UpdateHot(ScreenToClientPoint(cursor));
    }
    if (!NoPaint)
        Invalidate();
}

THyperBoxHLink* THyperBox::LinkAtPos(int position) {
    THyperBoxHLink* found = nullptr;
    for (THyperBoxHLink& link : Links)
        if (link.Start <= position && position < link.End)
            found = &link;
    return found;
}

THyperBoxHLink* THyperBox::LinkAt(POINT p) {
    int lineHeight = GetLineHeight();
    // Needed because integer division rounds towards zero: with a padding of 4, y = 1 would
    // otherwise give row 0.
    if (p.y < Padding)
        return nullptr;
    int row = (p.y - Padding) / lineHeight;
    if (VisibleLines != kUnlimited && row >= VisibleLines)
        return nullptr;
    int index = row + TopLine();
    if (index < 0 || index >= static_cast<int>(Lines.size()))
        return nullptr;
    const THyperBoxLine& line = Lines[static_cast<std::size_t>(index)];
    // The same starting x as in PaintContent. If one changes, the other has to change too, or
    // links react beside where they are drawn.
    int x = HyperBoxMeasures.TextMargin + line.Indent() + HOffset;
    if (line.State.Centre)
        x += (layoutWidth_ - line.Width) / 2;
    for (int k = 0; k < line.Length; ++k) {
        int w = line.Widths[static_cast<std::size_t>(k)];
        // Markup has zero width and cannot be hit. The result may be an inactive link; SetHot and
        // HintShow sort those out.
        if (w > 0 && p.x >= x && p.x < x + w)
            return LinkAtPos(line.Start + k);
        x += w;
    }
    return nullptr;
}

// Gives the centre of the first visible cell of an active link with this id, in client
// coordinates, or false when none of it is scrolled into view. If several links share the id, the
// later ones are tried when an earlier one is not visible.
bool THyperBox::LinkPoint(std::int32_t id, POINT& point) {
    const int lineHeight = GetLineHeight();
    int shown = VisibleLines == kUnlimited ? static_cast<int>(Lines.size()) : VisibleLines;
    for (const THyperBoxHLink& link : Links) {
        if (link.Id != id || link.Inactive)
            continue;
        for (int row = 0; row < shown; ++row) {
            int index = TopLine() + row;
            if (index < 0 || index >= static_cast<int>(Lines.size()))
                break;
            const THyperBoxLine& line = Lines[static_cast<std::size_t>(index)];
            int x = HyperBoxMeasures.TextMargin + line.Indent() + HOffset;
            if (line.State.Centre)
                x += (layoutWidth_ - line.Width) / 2;
            for (int k = 0; k < line.Length; ++k) {
                int position = line.Start + k;
                int w = line.Widths[static_cast<std::size_t>(k)];
                if (w > 0 && position > link.Start && position < link.End) {
                    // In row 2 with a line height of 16 and a padding of 4, y is 4 + 32 + 8 = 44.
                    point = {x + w / 2, Padding + row * lineHeight + lineHeight / 2};
                    return true;
                }
                x += w;
            }
        }
    }
    return false;
}

// Only the fields change here. Lines already built still carry the old default colours until
// LayoutText runs again.
void THyperBox::UpdateColors() {
    BackColor = ChromeColors.Face;
    TextColor = ChromeColors.Text;
    LinkColor = ChromeColors.Link;
    HoverColor = ChromeColors.Hover;
    GreyColor = ChromeColors.Grey;
}

void THyperBox::SetHot(THyperBoxHLink* link) {
    if (link && link->Inactive)
        link = nullptr;  // an inactive link is handled as text
    if (link == hot_)
        return;
    // Stored before the callback, so a handler that asks for the hot link sees the new one.
    hot_ = link;
    if (OnHotChange)
        OnHotChange(this);
    if (!NoPaint)
        Invalidate();
}

void THyperBox::UpdateHot(POINT client) {
    bool inside = client.x >= 0 && client.y >= 0 && client.x < Width() && client.y < Height();
    SetHot(inside ? LinkAt(client) : nullptr);
}

void THyperBox::StopTimer() {
    // The flag is cleared even without a window, and WM_TIMER checks it too, because a timer
    // message already queued can still arrive after KillTimer.
    if (timer_ && HasWindow())
        KillTimer(handle_, kScrollTimer);
    timer_ = false;
}

void THyperBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    // A press can come without a mouse move before it, so the hot link is brought up to date
    // first.
    UpdateHot({x, y});
    if (shift & ssDouble) {
        // The last argument tells a double click (1) from a single one (0). pressed_ stays unset
        // here, so the release that follows does not report another click.
        if (hot_ && OnLinkClick)
            OnLinkClick(hot_, POINT{x, y}, 1);
        return;
    }
    pressed_ = hot_;
    press_ = {x, y};
    if (!NoPaint)
        Invalidate();
}

void THyperBox::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    UpdateHot({x, y});
    if (pressed_ && DraggableLinks && OnLinkDrag) {
        if (dragging_) {
            OnLinkDrag(pressed_, x, y);
            return;
        }
        // Small movements during a click do not start a drag; either axis reaching the threshold
        // is enough.
        if (std::abs(x - press_.x) >= kDragThreshold || std::abs(y - press_.y) >= kDragThreshold) {
            if (OnLinkClick && !pressed_->Inactive)
                OnLinkClick(pressed_, press_, 0);
            // The click handler may have laid out the text again, which clears pressed_ and
            // replaces the links, so the link is looked up afresh at the press point. If it is
            // gone, no drag starts.
            pressed_ = LinkAt(press_);
            if (pressed_ && pressed_->Inactive)
                pressed_ = nullptr;
            if (!pressed_)
                return;
            dragging_ = true;
            timer_ = true;
            // Ticks every 200 ms so that the box keeps scrolling while the pointer is held still
            // outside it.
            SetTimer(EnsuredHandle(), kScrollTimer, 200, nullptr);
            return;
        }
    }
    // While a button is held on a link the cursor stays with that link, even when the pointer has
    // left it.
    THyperBoxHLink* over = pressed_ ? pressed_ : hot_;
    int cursor = over && OnLinkCursor ? OnLinkCursor(over->Id) : kArrowCursor;
    ControlServices().SetCursorNow(this, cursor);
}

void THyperBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (button != mbLeft)
        return;
    // Copied and cleared before any callback, since a handler may replace the links.
    THyperBoxHLink* pressed = pressed_;
    pressed_ = nullptr;
    if (dragging_) {
        dragging_ = false;
        StopTimer();
        if (OnEndDrag)
            OnEndDrag(this);
    } else if (pressed && pressed == hot_ && !pressed->Inactive && OnLinkClick) {
        OnLinkClick(pressed, POINT{x, y}, 0);
    }
    if (!NoPaint)
        Invalidate();
}

void THyperBox::AutoScroll() {
    POINT p{};
    GetCursorPos(&p);
    p = ScreenToClientPoint(p);
    int lineHeight = GetLineHeight();
    int top = TopLine();
    // The further the pointer is outside, the faster it scrolls, by at least one line each tick:
    // 40 above the box with a line height of 16 gives 2 lines.
    if (p.y < 0)
        top = std::max(0, top - std::max(1, -p.y / lineHeight));
    else if (p.y >= Height())
        top = std::min(MaxTop(), top + std::max(1, (p.y - Height()) / lineHeight));
    else
        return;
    SetTopLine(top);
    if (!NoPaint)
        Invalidate();
    // A pointer held still sends no mouse moves, so this call lets the owner react to lines
    // passing under it. It comes even when the end has been reached and the top line did not
    // change.
    if (OnAutoScroll)
        OnAutoScroll(this);
}

void THyperBox::HintShow(THintInfo& info) {
    ControlServices().UpdateUI();
    // The text stays empty unless OnLinkHint fills it, so plain text and inactive links get no
    // hint text.
    info.Text.clear();
    THyperBoxHLink* link = LinkAt(info.ClientCursor);
    if (!link || link->Inactive || !OnLinkHint)
        return;
    OnLinkHint(info, link->Id, link->Id2);
    if (!info.Text.empty()) {
        info.AskAgainAfter = 300;
        // Points into Links, so it holds only until the next layout.
        info.Data = link;
    }
}

void THyperBox::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_TIMER:
        if (m.WParam == kScrollTimer && timer_) {
            AutoScroll();
            return;
        }
        break;
    case WM_CANCELMODE:
        // The state is reset directly and not through SetHot or MouseUp, so neither OnHotChange
        // nor OnEndDrag is called for a cancelled drag or a new layout.
        TCustomControl::ControlProc(m);
        pressed_ = nullptr;
        hot_ = nullptr;
        dragging_ = false;
        StopTimer();
        return;
    case CM_MOUSELEAVE:
        TCustomControl::ControlProc(m);
        SetHot(nullptr);
        return;
    case CM_HINTSHOW:
        HintShow(*reinterpret_cast<THintInfo*>(m.LParam));
        m.Result = 0;
        return;
    case WM_DESTROY:
        // The timer has to be stopped while the window handle still exists.
        StopTimer();
        break;
    default:
        break;
    }
    TCustomControl::ControlProc(m);
}

// ---- Painting

void THyperBox::DrawLine(HDC dc, const THyperBoxLine& line, int x, int y) {
    // A copy that follows the codes along the line, just as BuildLines did. Each code that changes
    // bold or text colour there must be handled the same way here.
    THyperBoxState state = line.State;
    const int lineHeight = GetLineHeight();
    // A pressed link stays highlighted even when the pointer leaves it; during a drag the
    // highlight follows the pointer instead.
    THyperBoxHLink* active = (pressed_ && !dragging_) ? pressed_ : hot_;
    THyperBoxHLink* link = nullptr;
    // Trailing spaces are not drawn.
    int last = line.Length - 1;
    while (last >= 0 && Text[static_cast<std::size_t>(line.Start - 1 + last)] == u' ')
        --last;

    // With StyledLinks the link's state overrides the text colour, and OnLinkColor may adjust it
    // while the link is not active. Without it, links keep the colour of the markup, and the
    // active one changes only if that colour is LinkColor.
    auto inkOf = [&](bool& underline) {
        TColor color = state.TextColor;
        underline = false;
        if (link && !link->Inactive) {
            if (StyledLinks) {
                if (link == active) {
                    color = HoverColor;
                    underline = true;
                } else {
                    color = LinkColor;
                    if (OnLinkColor)
                        OnLinkColor(link, color);
                }
            } else if (link == active && color == LinkColor) {
                color = HoverColor;
            }
        }
        return color;
    };

    // Collects neighbouring characters of one style, so that they are drawn with a single call at
    // the x of the first.
    std::u16string run;
    int runX = x;
    auto flush = [&]() {
        if (run.empty())
            return;
        bool underline = false;
        TColor color = inkOf(underline);
        HFONT font = FontFor(state.Bold);
        HFONT underlined = nullptr;
        if (underline) {
            LOGFONTW log{};
            GetObjectW(font, sizeof log, &log);
            log.lfUnderline = 1;
            underlined = CreateFontIndirectW(&log);
        }
        HGDIOBJ old = SelectObject(dc, underlined ? underlined : font);
        SetTextColor(dc, ResolveColor(color));
        TextOutW(dc, runX, y, run.data(), static_cast<int>(run.size()));
        SelectObject(dc, old);
        if (underlined)
            DeleteObject(underlined);
        run.clear();
    };

    int k = 0;
    while (k < line.Length) {
        std::size_t at = static_cast<std::size_t>(line.Start - 1 + k);
        char16_t c = Text[at];
        int w = line.Widths[static_cast<std::size_t>(k)];
        // The codes handled below are all under 32; anything from there on is text.
        if (c >= 32) {
            if (run.empty())
                runX = x;
            if (k <= last)
                run += c == 160 ? u' ' : c;
            x += w;
            ++k;
            continue;
        }
        // Text collected so far must be drawn before the code changes the style or the link, or it
        // would take on the look of what follows.
        flush();
        bool underline = false;
        switch (c) {
        case hyper::Link:
        case hyper::InactiveLink:
            // The first link code on the line opens a link and the next one closes it. The
            // position passed is 1-based, hence the + 1.
            link = link ? nullptr : LinkAtPos(static_cast<int>(at) + 1);
            break;
        case hyper::Bold:
            state.Bold = !state.Bold;
            break;
        case hyper::Grey:
            state.TextColor = state.TextColor == GreyColor ? TextColor : GreyColor;
            break;
        case hyper::IdStart:
        case hyper::Hint: {
            // A link's id and hint are not drawn: on to the code that closes them.
            const char16_t close = c == hyper::IdStart ? hyper::IdEnd : hyper::Hint;
            ++k;
            while (k < line.Length && Text[static_cast<std::size_t>(line.Start - 1 + k)] != close)
                ++k;
            ++k;
            continue;
        }
        case hyper::TextColor:
        case hyper::BackColor: {
            std::size_t i = at + 1;
            TColor value = ReadColor(Text, i, c, c == hyper::TextColor ? TextColor : BackColor);
            // A back colour is read only to get past it, since PaintContent has already filled the
            // whole line with the one from its state.
            if (c == hyper::TextColor)
                state.TextColor = value;
            // Steps over the code, the number and the closing code; their widths are zero, so x
            // stays as it is.
            k += static_cast<int>(i - at);
            continue;
        }
        case hyper::Expand:
        case hyper::Collapse: {
            COLORREF ink = ResolveColor(inkOf(underline));
            int size = HyperBoxMeasures.CellWidth;
            int top = y + (lineHeight - size) / 2;
            RECT box{x, top, x + size, top + size};
            Frame(dc, box, ink);
            if (link && link == active && !link->Inactive) {
                RECT outer = box;
                InflateRect(&outer, 1, 1);
                Frame(dc, outer, ink);
            }
            int mid = top + size / 2;
            RECT bar{x + 2, mid, x + size - 2, mid + 1};
            // Both codes get the horizontal bar; Collapse adds the upright below, which makes a
            // plus. An EmptyCell code draws nothing and only takes up its width.
            HyperBoxFill(dc, bar, ink);
            if (c == hyper::Collapse) {
                RECT upright{x + size / 2, top + 2, x + size / 2 + 1, top + size - 2};
                HyperBoxFill(dc, upright, ink);
            }
            break;
        }
        case hyper::Unchecked:
        case hyper::Checked: {
            int size = HyperBoxMeasures.CheckWidth;
            int top = y + (lineHeight - size) / 2;
            RECT box{x, top, x + size, top + size};
            UINT state2 = DFCS_BUTTONCHECK | (c == hyper::Checked ? DFCS_CHECKED : 0);
            if (link && (link == hot_ || link == pressed_))
                state2 |= DFCS_HOT;
            DrawFrameControl(dc, &box, DFC_BUTTON, state2);
            break;
        }
        case hyper::Rule: {
            int mid = y + lineHeight / 2 - 1;
            // Starts at the text margin and not at x, so a rule spans the full layout width even
            // on an indented or centred line.
            int left = HyperBoxMeasures.TextMargin + HOffset;
            HyperBoxFill(dc, RECT{left, mid, left + layoutWidth_, mid + 2}, RGB(192, 192, 255));
            HyperBoxFill(dc, RECT{left, mid + 2, left + layoutWidth_, mid + 3}, RGB(224, 224, 224));
            break;
        }
        case hyper::Image:
        case hyper::Swatch: {
            std::size_t i = at + 1;
            std::int64_t value = ReadNumber(Text, i, c);
            int cell = w;
            if (c == hyper::Swatch) {
                // Smaller than the picture cell it stands in, which leaves a gap before the next
                // text.
                int size = ScaleToScreenDpi(12);
                int top = y + (lineHeight - size) / 2;
                RECT square{x, top, x + size, top + size};
                HyperBoxFill(dc, square, ResolveColor(static_cast<TColor>(value & 0xFFFFFFFF)));
                Frame(dc, square, ResolveColor(TextColor));
            } else {
                TBitmap glyph;
                PaintSharedGlyph(static_cast<int>(value), &glyph, state.BackColor);
                if (link && link == active && !link->Inactive)
                    LightenBitmap(&glyph, 4);
                HDC source = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(source, glyph.GetHandle());
                int gw = glyph.GetWidth(), gh = glyph.GetHeight();
                // The top left pixel gives the transparent colour. It is compared before any
                // inversion, so pixels of that colour leave the line's background showing.
                COLORREF key = GetPixel(source, 0, 0);
                bool invert = InvertImages && ChromeColors.Dark;
                int top = y + (lineHeight - gh) / 2;
                for (int py = 0; py < gh; ++py)
                    for (int px = 0; px < gw; ++px) {
                        COLORREF pixel = GetPixel(source, px, py);
                        if (pixel == key)
                            continue;
                        if (invert)
                            pixel = RGB(255 - GetRValue(pixel), 255 - GetGValue(pixel), 255 - GetBValue(pixel));
                        SetPixel(dc, x + px, top + py, pixel);
                    }
                // The glyph's bitmap must be out of the DC before the glyph is destroyed at the
                // end of this block.
                SelectObject(source, old);
                DeleteDC(source);
            }
            x += cell;
            // Moves past the closing code but not past the end of the line. Opening code at 10,
            // one digit and closing code at 12 give a step of 3; without a closing code, i is the
            // end of the text and the line's end limits the step.
            k += static_cast<int>(std::min(i + 1, at + static_cast<std::size_t>(line.Length - k))) - static_cast<int>(at);
            continue;
        }
        default:
            break;
        }
        x += w;
        ++k;
    }
    flush();
}

void THyperBox::PaintContent(HDC dc) {
    RECT all{0, 0, Width(), Height()};
    HyperBoxFill(dc, all, ResolveColor(BackColor));
    const int lineHeight = GetLineHeight();
    int top = TopLine();
    int shown = VisibleLines == kUnlimited ? static_cast<int>(Lines.size()) : VisibleLines;
    // Without this, text output would fill its own background over the line's colour.
    int oldMode = SetBkMode(dc, TRANSPARENT);
    for (int row = 0; row < shown; ++row) {
        int index = top + row;
        if (index < 0 || index >= static_cast<int>(Lines.size()))
            break;
        const THyperBoxLine& line = Lines[static_cast<std::size_t>(index)];
        int y = Padding + row * lineHeight;
        // The band covers the full width of the box, so a line's back colour also shows in the
        // margins and beside a short line.
        HyperBoxFill(dc, RECT{0, y, Width(), y + lineHeight}, ResolveColor(line.State.BackColor));
        int x = HyperBoxMeasures.TextMargin + HOffset + line.Indent();
        if (line.State.Centre)
            x += (layoutWidth_ - line.Width) / 2;
        DrawLine(dc, line, x, y);
    }
    SetBkMode(dc, oldMode);
}

void THyperBox::Paint(HDC dc) {
    if (NoPaint)
        return;
    int width = Width(), height = Height();
    if (width <= 0 || height <= 0)
        return;
    // The content is painted into a memory bitmap and copied in one go, which avoids flicker.
    BITMAPINFO info = TopDownRgbInfo(width, height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldFont = SelectObject(memory, FontFor(false));
    PaintContent(memory);
    int inset = 0;
    if (Framed) {
        inset = 2;
        // Two-tone edges: grey and the back colour outside, dark grey and light grey inside.
        HyperBoxFill(dc, RECT{0, 0, width, 1}, RGB(128, 128, 128));
        HyperBoxFill(dc, RECT{0, 0, 1, height}, RGB(128, 128, 128));
        HyperBoxFill(dc, RECT{0, height - 1, width, height}, ResolveColor(BackColor));
        HyperBoxFill(dc, RECT{width - 1, 0, width, height}, ResolveColor(BackColor));
        HyperBoxFill(dc, RECT{1, 1, width - 1, 2}, RGB(64, 64, 64));
        HyperBoxFill(dc, RECT{1, 1, 2, height - 1}, RGB(64, 64, 64));
        HyperBoxFill(dc, RECT{1, height - 2, width - 1, height - 1}, RGB(192, 192, 192));
        HyperBoxFill(dc, RECT{width - 2, 1, width - 1, height - 1}, RGB(192, 192, 192));
    }
    int right = width - inset;
    // The copy stops at the scroll bar's left edge, so the bar is not painted over.
    if (barShown_ && bar_->Visible)
        right = bar_->Left();
    // The frame was drawn straight to the target, so the copy leaves out its 2 pixels on each
    // side: a framed box 200 wide without a bar copies columns 2 to 197.
    BitBlt(dc, inset, inset, std::max(0, right - inset), height - 2 * inset, memory, inset, inset, SRCCOPY);
    // The old objects go back first, because a bitmap still selected in a DC cannot be deleted.
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

// Ties the class name to its parent's record and to the function that creates an instance;
// RegisterHyperBox passes it on.
const TClass THyperBoxClass{"THyperBox", &TCustomControlClass, &CreateComponent<THyperBox>, {}, {}, {}};

void RegisterHyperBox() {
    RegisterClass(THyperBoxClass);
}
