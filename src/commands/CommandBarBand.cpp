// The command-bar band: the arrangement of the toolbars in rows, and the band window that holds
// them above or below the documents.
#include "commands/CommandBar.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "commands/CommandBarComboBox.h"
#include "commands/CommandPorts.h"
#include "commands/CustomizeToolbars.h"
#include "commands/HotKeys.h"
#include "commands/ToolbarDragging.h"
#include "commands/ToolbarGalleries.h"
#include "commands/Toolbars.h"
#include "docwindow/Ruler.h"
#include "framework/App.h"
#include "framework/forms/AttentionFrame.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/Dragging.h"
#include "framework/forms/Forms.h"
#include "framework/Menus.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/RichViewer.h"
#include "framework/Streams.h"
#include "framework/Utf8.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"
#include "platform/Time.h"
#include "platform/User.h"

namespace commands {

// ---- The band

namespace {

// The range test comes before the shift, so an index such as -1 simply counts as not in the set.
bool InSet(std::uint32_t set, int index) { return index >= 0 && index < kToolbarCount && (set >> index) & 1u; }

}  // namespace

// Works on numbers alone and touches no window. Neighbouring toolbars overlap by one pixel to
// share a border, so each adds its extent less 1: extents 100 and 50 need 1 + 99 + 49 = 149 pixels
// and start at 0 and 99.
BandArrangeResult ArrangeBandLayout(const BandArrangeInput& in) {
    BandArrangeResult out;
    out.pos.fill(-1);
    std::vector<int> visible;
    for (int j = 0; j < kToolbarCount; ++j)
        if (InSet(in.visible, j))
            visible.push_back(j);
    int total = 1;
    for (int j : visible)
        total += in.extent[static_cast<std::size_t>(j)] - 1;
    int first = in.firstShown;
    if (!visible.empty() && first < visible.front())
        first = visible.front();
    int avail = in.bandLength - 2 * in.inset;
    // A lone toolbar never scrolls; if it is too long it is cut to the room by clamped.
    out.scrolling = visible.size() > 1 && avail < total;
    int start = in.inset;
    // avail is captured by reference, so once the scroll buttons have taken their share below, the
    // same lambda cuts to the smaller room.
    auto clamped = [&](int j) { return std::min(in.extent[static_cast<std::size_t>(j)], avail); };
    if (out.scrolling) {
        // The extra pixel at an edge matches Arrange, which sets the vertical scroll buttons one
        // pixel further in.
        const int h = in.inset + in.scrollButton + (in.vertical ? 1 : 0);
        avail -= 2 * h;
        start = h;
        // The wanted first toolbar may be hidden, for example after a step back; the search goes
        // down to the nearest visible one.
        while (first > 0 && !InSet(in.visible, first))
            --first;
        auto fits = [&](int from, int to) {
            int m = 1;
            for (int k = from; k <= to; ++k)
                if (InSet(in.visible, k))
                    m += clamped(k) - 1;
            return m <= avail;
        };
        const int b = in.bringIntoView;
        if (b >= 0 && InSet(in.visible, b)) {
            bool found = false;
            // Scrolls forward no further than needed: the lowest start from which everything up to
            // b still fits. It succeeds at j = b at the latest, since a clamped toolbar fits
            // alone.
            for (int j = first; j <= b && !found; ++j)
                if (InSet(in.visible, j) && fits(j, b)) {
                    first = j;
                    found = true;
                }
            // Reached without a result only when b lies before first; b then becomes the first
            // toolbar shown.
            for (int j = std::min(first - 1, b); j >= 0 && !found; --j)
                if (InSet(in.visible, j) && fits(j, b)) {
                    first = j;
                    found = true;
                }
        }
        int m = 1;
        for (int k : visible)
            if (k >= first)
                m += clamped(k) - 1;
        // Fills spare room at the end with earlier toolbars, so scrolling never leaves a gap that
        // one of them could use. With avail 300, 200 pixels in use and a previous toolbar of 80,
        // 200 + 79 = 279 fits and it joins.
        while (first >= 1 && m < avail) {
            int p = -1;
            // visible is ascending, so the last match is the nearest visible toolbar before first.
            for (int k : visible)
                if (k < first)
                    p = k;
            if (p < 0 || m + clamped(p) - 1 > avail)
                break;
            first = p;
            m += clamped(p) - 1;
        }
        out.backEnabled = !visible.empty() && visible.front() < first;
        out.forwardEnabled = m > avail;
    } else {
        first = 0;
    }
    out.firstShown = first;
    out.start = start;
    out.avail = avail;
    const int limit = start + avail;
    int pos = start;
    for (int j = 0; j < kToolbarCount; ++j) {
        if (j < first || !InSet(in.visible, j))
            continue;
        const int w = clamped(j);
        // Moving pos to the limit also keeps out later, shorter toolbars; otherwise one could slip
        // in after a skipped one and break the order.
        if (pos + w > limit) {
            pos = limit;
            continue;
        }
        out.pos[static_cast<std::size_t>(j)] = pos;
        out.length[static_cast<std::size_t>(j)] = w;
        pos += w - 1;
        // Help takes the slack of an unscrolled top band. With avail 1000 and total 800 it grows
        // by 200, its buttons shift right by 200, and toolbars after it move along to the far end.
        if (j == kHelpToolbar && !in.vertical && !out.scrolling) {
            const int extra = std::max(0, avail - total);
            out.length[static_cast<std::size_t>(j)] = w + extra;
            out.helpShift = extra;
            pos += extra;
        }
    }
    return out;
}

TCommandBarBand::TCommandBarBand(TComponent* owner) : TCustomControl(owner) {
    NoErase = true;
    // The band's background never covers its bars, which paint themselves when their states
    // change, before the band's own turn comes.
    ControlTraits |= ctContainer;
    const int side = ScaleToScreenDpi(24);
    for (int k = 0; k < 2; ++k) {
        auto* button = new TCommandBarButton(this);
        // The tag stays the same at an edge; only the picture changes, in Arrange.
        button->Tag = 151120 + k;
        button->HasFrame = false;
        button->SetBounds(0, 0, side, side);
        button->Visible = false;
        button->SetParent(this);
        button->OnClick = [this](TObject* sender) { ScrollButtonClick(sender); };
        ScrollButtons[k] = button;
    }
}

TCommandBarBand::~TCommandBarBand() = default;

void TCommandBarBand::CancelAllExtHints() {
    for (TCommandBar* bar : Bars)
        bar->CancelExtHint();
}

// Gathers the measures, lets ArrangeBandLayout decide, then moves the windows. A quick pass keeps
// the widths the bars have across the top and leaves expanded bars as they are.
void TCommandBarBand::Arrange(bool quick) {
    CancelAllExtHints();
    const ToolbarView& view = ToolbarSettings();
    const bool vertical = view.Position() != 0;
    BandArrangeInput in;
    in.vertical = vertical;
    in.bandLength = vertical ? Height() : Width();
    in.inset = CommandBarEnvironment().FullScreenInset();
    in.scrollButton = vertical ? ScrollButtons[0]->Height() : ScrollButtons[0]->Width();
    in.visible = VisibleSet;
    // Across the top the width is asked for afresh, because a bar's current width may be one an
    // earlier pass cut or, for Help, stretched.
    for (int j = 0; j < kToolbarCount && j < static_cast<int>(Bars.size()); ++j)
        in.extent[static_cast<std::size_t>(j)] = vertical ? Bars[static_cast<std::size_t>(j)]->Height() : GetToolbarWidth(j);
    in.firstShown = FirstShown;
    in.bringIntoView = BringIntoView;
    const BandArrangeResult r = ArrangeBandLayout(in);
    Scrolling = r.scrolling;
    // Stores the corrected value, so a raw step from ScrollButtonClick does not pile up beyond
    // what can be shown.
    FirstShown = r.firstShown;
    TCommandBarButton* back = ScrollButtons[0];
    TCommandBarButton* forward = ScrollButtons[1];
    if (Scrolling) {
        const int bw = back->Width(), bh = back->Height();
        if (vertical) {
            const int x = (Width() - bw) / 2;
            back->SetBounds(x, in.inset + 1, bw, bh);
            forward->SetBounds(x, Height() - bh - in.inset - 1, bw, bh);
        } else {
            const int y = (Height() - bh) / 2;
            back->SetBounds(in.inset, y, bw, bh);
            forward->SetBounds(Width() - bw - in.inset, y, bw, bh);
        }
        // A command without a picture gives -1, which becomes entry 0, the one that stands for no
        // command.
        back->ImageIndex = std::max(0, GetCommandImageIndex(vertical ? 151122 : 151120));
        forward->ImageIndex = std::max(0, GetCommandImageIndex(vertical ? 151123 : 151121));
        back->ImageWidth = back->ImageHeight = forward->ImageWidth = forward->ImageHeight = IconSize;
        back->Enabled = r.backEnabled;
        forward->Enabled = r.forwardEnabled;
        back->SetVisible(true);
        forward->SetVisible(true);
    } else {
        back->SetVisible(false);
        forward->SetVisible(false);
    }
    // Decided once, before drawing is switched off: WM_SETREDRAW with FALSE makes the window count
    // as not visible, and with TRUE it would show a band that was hidden.
    const bool redraw = HasWindow() && IsWindowVisible(Handle());
    if (redraw)
        SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
    for (int j = 0; j < static_cast<int>(Bars.size()) && j < kToolbarCount; ++j) {
        TCommandBar* bar = Bars[static_cast<std::size_t>(j)];
        // At an edge this depends on the position alone. Across the top only the document bar is
        // right-aligned, and only when Help is there to take the slack and push bars along.
        bar->RightAligned = vertical ? view.Position() == 2
                                     : j == kDocumentBarToolbar && !Scrolling && InSet(VisibleSet, kHelpToolbar);
        const int pos = r.pos[static_cast<std::size_t>(j)];
        if (pos < 0) {
            // Collapsed before it is hidden, so that no overflow stays out for a bar that is no
            // longer on screen.
            bar->Collapse();
            bar->SetVisible(false);
            continue;
        }
        const int w = r.length[static_cast<std::size_t>(j)];
        if (vertical)
            bar->SetBounds(0, pos, bar->Width(), bar->Height());
        else
            bar->SetBounds(pos, 0, quick ? bar->Width() : w, bar->Height());
        bar->SetVisible(true);
        if (!vertical && j == kHelpToolbar) {
            const int shift = Scrolling ? 0 : r.helpShift;
            // Counts from LayoutLeft, not from the present left, so repeated passes do not add up
            // the shift.
            for (int k = 0; k < bar->ChildCount(); ++k)
                if (auto* button = dynamic_cast<TCommandBarButton*>(bar->ChildAt(k)))
                    button->SetBounds(button->LayoutLeft + shift, button->Top(), button->Width(), button->Height());
        }
        // Runs after the bounds are set, so the overflow is worked out from the bar's new place.
        if (!quick && bar->Expanded)
            bar->Expand();
    }
    if (redraw) {
        // While drawing was off the bars shown, moved or widened here were not invalidated, and
        // the band clips its children: each bar is repainted along with the band.
        SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
        RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    // The request holds for one pass; if kept, it would pull the band back after the next click on
    // a scroll button.
    BringIntoView = -1;
}

void TCommandBarBand::ScrollButtonClick(TObject* button) {
    if (button == ScrollButtons[0]) {
        // May land on a hidden toolbar or below the first visible one; ArrangeBandLayout corrects
        // both.
        --FirstShown;
    } else {
        ++FirstShown;
        // Hidden toolbars must be skipped here, since the layout only searches backwards. With 2
        // and 5 visible, a step from 2 to 3 would fall back to 2; the loop goes on to 5.
        while (FirstShown < kToolbarCount - 1 && !InSet(VisibleSet, FirstShown))
            ++FirstShown;
    }
    Arrange(false);
}

void TCommandBarBand::UpdateStates() {
    for (int j = 0; j < static_cast<int>(Bars.size()); ++j)
        if (InSet(VisibleSet, j))
            Bars[static_cast<std::size_t>(j)]->UpdateStates();
    // Cleared only after the last bar, so that each visible bar's update can still see the mark.
    CommandBarEnvironment().ClearStyleListChanged();
}

void TCommandBarBand::CollapseAll() {
    for (TCommandBar* bar : Bars)
        if (bar->Expanded)
            bar->Collapse();
    DropDownOwner = nullptr;
}


// Idle means no open menu or drop-down, no expanded bar and no keyboard focus in a bar or its
// overflow form. IsChild does not count the window itself, hence the separate comparison of
// handles.
bool TCommandBarBand::IsIdle() const {
    if (IsMenuOrDropDownActive())
        return false;
    HWND focus = GetFocus();
    for (const TCommandBar* bar : Bars) {
        if (bar->Expanded)
            return false;
        if (focus && bar->HasWindow() && (focus == bar->Handle() || IsChild(bar->Handle(), focus)))
            return false;
        if (focus && bar->OverflowForm && bar->OverflowForm->HasWindow() &&
            (focus == bar->OverflowForm->Handle() || IsChild(bar->OverflowForm->Handle(), focus)))
            return false;
    }
    return true;
}

// Finds the first toolbar in the visible set that holds the command, on the bar itself or in its
// overflow, brings it on screen and then operates it. True means that a control was found; false,
// that the command is disabled or on none of these toolbars.
bool TCommandBarBand::ShowCommandControl(CommandId id) {
    if (!CommandManager().IsCommandEnabled(id))
        return false;
    CommandBarPort& env = CommandBarEnvironment();
    if (ToolbarSettings().displayState == 2 && !Visible)
        env.RevealHiddenBand();
    for (int j = 0; j < static_cast<int>(Bars.size()) && j < kToolbarCount; ++j) {
        if (!InSet(VisibleSet, j))
            continue;
        TCommandBar* bar = Bars[static_cast<std::size_t>(j)];
        TCommandBar* holder = bar;
        TControl* control = bar->FindCommandControl(id);
        if (!control && bar->OverflowBar) {
            control = bar->OverflowBar->FindCommandControl(id);
            holder = bar->OverflowBar;
        }
        if (!control)
            continue;
        // The bar is in the set but scrolled out of view; it must be placed before its overflow
        // can come out beside it.
        if (!bar->Visible) {
            BringIntoView = j;
            Arrange(true);
        }
        if (holder != bar) {
            bar->Expand();
            // Painted at once, because the menu or box opened next may hold up ordinary painting.
            if (bar->OverflowForm)
                bar->OverflowForm->Repaint();
        }
        auto* button = dynamic_cast<TCommandBarButton*>(control);
        if (!button) {
            control->Repaint();
            if (auto* combo = dynamic_cast<TCommandBarComboBox*>(control)) {
                combo->TakeFocus();
                combo->SetDroppedDown(true);
            } else {
                env.DropDownBox(control);
            }
        } else if (IsMenuButtonCommand(id) && button->DropDownMenu) {
            DropDownButtonMenu(button);
        } else if (button->OnClick) {
            button->OnClick(button);
        }
        return true;
    }
    return false;
}

void TCommandBarBand::Paint(HDC dc) {
    // An overflow bar sits in a form of its own, so repainting the band does not reach it.
    for (TCommandBar* bar : Bars)
        if (bar->Expanded && bar->OverflowBar)
            bar->OverflowBar->Invalidate();
    const int w = Width(), h = Height();
    RECT all{0, 0, w, h};
    // The stock brushes serve until the chrome brushes have been made.
    FillRect(dc, &all, BarBackgroundBrush ? BarBackgroundBrush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH border = ChromeBorderBrush ? ChromeBorderBrush : static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    const ToolbarView& view = ToolbarSettings();
    RECT line{};
    if (view.Position() == 0) {
        if (view.displayState != 2) {
            DrawAttentionFrameIf(AttentionFlag::ToolBand, this, this, dc);
            return;
        }
        line = {0, h - 1, w, h};
    } else if (view.Position() == 1) {
        // At an edge the line runs down one side only: the right side for position 1, the left for
        // position 2.
        line = {w - 1, 1, w, h};
    } else {
        line = {0, 1, 1, h};
    }
    FillRect(dc, &line, border);
    DrawAttentionFrameIf(AttentionFlag::ToolBand, this, this, dc);
}

}  // namespace commands
