// The menu bar in a top-level window's non-client area, the system menu, and how items are
// measured and painted in bars and pop-ups.

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/GdiText.h"
#include "platform/Kernel.h"
#include "platform/SysColors.h"
#include "platform/gdi/StylePainter.h"
#include "platform/menus/MenuObject.h"

namespace platform::user {
namespace {

// Lays out, measures, paints and hit-tests the menu bar in a window's frame, paints the caption,
// and keeps one system menu per window. Painting and hit-testing both run LayoutMenuBar first,
// which takes sizes from MeasureMenuItem and stores window-coordinate rectangles in the items;
// PaintMenuItem then draws from those rectangles. Sizes are cached in the items until their
// measured flag is cleared, as SetMenu and DrawMenuBar do. A bar's handle sits in the window's id
// field, while system menus live in a map guarded by a mutex. ForgetWindowMenus destroys both
// kinds for a window.
constexpr int kBarItemPadding = 6;  // either side of a bar item's text
constexpr int kSeparatorHeight = 9;

// The check glyph plus 6 pixels of room. Pop-up items reserve this width twice, on the left for
// the check mark and on the right for the sub-menu arrow, so measuring and painting must both use
// it.
int CheckColumn() {
    return GetSystemMetrics(SM_CXMENUCHECK) + 6;
}

// The mutex and the map below are allocated once and left undeleted, so they stay usable while
// other static objects are being destroyed at exit.
std::mutex& SystemMenuMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
// Reach this map only with SystemMenuMutex held. An entry may outlive its menu, because
// DestroyMenu does not touch the map; readers check the handle with IsMenu.
std::map<HWND, HMENU>& SystemMenus() {
    static auto* menus = new std::map<HWND, HMENU>;
    return *menus;
}

// The id field has two meanings: a menu handle for a top-level window, something else for a
// child-style one. The style test keeps a child's id from being taken for a handle.
HMENU BarMenuOf(const Window& w) {
    if (w.IsChildStyle() || !w.id)
        return nullptr;
    return reinterpret_cast<HMENU>(w.id);
}

// Text width without the "&" marks, split at a tab into the label and the shortcut.
SIZE TextSize(HDC hdc, const std::u16string& text) {
    RECT r{0, 0, 0, 0};
    if (text.empty())
        return {0, 0};
    // DT_CALCRECT draws nothing and only grows r to the text's extent. The font already selected
    // into hdc decides the result, so the caller selects MenuFont first.
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOCLIP);
    return {r.right - r.left, r.bottom - r.top};
}

HMENU NewSystemMenu(const Window& w) {
    HMENU menu = CreatePopupMenu();
    bool child = (w.exStyle & WS_EX_MDICHILD) != 0;
    AppendMenuW(menu, MF_STRING, SC_RESTORE, u"&Restore");
    AppendMenuW(menu, MF_STRING, SC_MOVE, u"&Move");
    AppendMenuW(menu, MF_STRING, SC_SIZE, u"&Size");
    AppendMenuW(menu, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
    AppendMenuW(menu, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // The tab divides label from shortcut; MeasureMenuItem and PaintMenuItem split the text there.
    AppendMenuW(menu, MF_STRING, SC_CLOSE, child ? u"&Close\tCtrl+F4" : u"&Close\tAlt+F4");
    if (child) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, SC_NEXTWINDOW, u"Nex&t\tCtrl+F6");
    }
    if (MenuPtr m = GetMenuObject(menu))
        m->system = true;
    return menu;
}

}  // namespace

// Created on the first call and kept for the process, so a later change of the system's menu font
// is not picked up.
HFONT MenuFont() {
    static HFONT font = [] {
        NONCLIENTMETRICSW metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        return CreateFontIndirectW(&metrics.lfMenuFont);
    }();
    return font;
}

// Returns the cached size while measured is set, so an owner sees WM_MEASUREITEM once until the
// flag is cleared. Code that changes an item's text or type must clear it, as Apply does.
SIZE MeasureMenuItem(MenuItem& item, HWND owner, bool bar) {
    if (item.measured)
        return item.size;
    if (item.OwnerDrawn()) {
        MEASUREITEMSTRUCT mis;
        mis.CtlType = ODT_MENU;
        mis.itemID = item.id;
        mis.itemData = item.data;
        // Filled in before the message goes out, so an owner that sets no height, or a missing
        // owner, leaves the standard menu height.
        mis.itemHeight = static_cast<UINT>(GetSystemMetrics(SM_CYMENU));
        if (owner)
            SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
        // As on the system this API follows, an owner-drawn item gets the width of a check mark
        // (less one pixel) beside the width its owner asks for.
        const LONG width = static_cast<LONG>(mis.itemWidth) + GetSystemMetrics(SM_CXMENUCHECK) - 1;
        item.size = {width, static_cast<LONG>(mis.itemHeight)};
    } else if (item.Separator()) {
        // A pop-up takes the width of its widest item, so a separator asks for the two columns
        // alone. In a bar it takes no width at all.
        item.size = {bar ? 0 : 2 * CheckColumn(), kSeparatorHeight};
    } else {
        HDC hdc = GetDC(nullptr);
        // The old font goes back before the screen DC is released, since MenuFont is shared and
        // must not stay selected there.
        HGDIOBJ old = SelectObject(hdc, MenuFont());
        std::u16string label = item.text, shortcut;
        if (auto tab = label.find(u'\t'); tab != std::u16string::npos) {
            shortcut = label.substr(tab + 1);
            label.resize(tab);
        }
        SIZE text = TextSize(hdc, label);
        SIZE keys = TextSize(hdc, shortcut);
        SelectObject(hdc, old);
        ReleaseDC(nullptr, hdc);
        // A bar item ignores the shortcut: a label 40 wide gives 40 + 2 * 6 = 52. In a pop-up with
        // a 13-pixel check glyph the columns are 19 each, so a label of 50 and a shortcut of 30
        // give 38 + 50 + 42 = 130, the 12 being the gap between the two.
        if (bar)
            item.size = {text.cx + 2 * kBarItemPadding, GetSystemMetrics(SM_CYMENU)};
        else
            item.size = {2 * CheckColumn() + text.cx + (keys.cx ? keys.cx + 12 : 0),
                         std::max<LONG>(GetSystemMetrics(SM_CYMENU), text.cy + 4)};
    }
    item.measured = true;
    return item.size;
}

// Needs item.rect laid out beforehand, and a background already painted, because an unselected
// item is not filled here. The caller's ods bits carry the tracking state; the item's own state
// bits are added to them.
void PaintMenuItem(HDC hdc, const MenuObject& menu, const MenuItem& item, HWND owner, bool bar, UINT ods) {
    if (item.state & MF_GRAYED)
        ods |= ODS_GRAYED;
    if (item.state & MF_DISABLED)
        ods |= ODS_DISABLED;
    if (item.state & MF_CHECKED)
        ods |= ODS_CHECKED;
    if (item.state & MF_DEFAULT)
        ods |= ODS_DEFAULT;
    if (item.OwnerDrawn()) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_MENU;
        dis.itemID = item.id;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = ods;
        dis.hwndItem = reinterpret_cast<HWND>(menu.handle);
        dis.hDC = hdc;
        dis.rcItem = item.rect;
        dis.itemData = item.data;
        // The owner draws the whole item. Without an owner nothing appears.
        if (owner)
            SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    RECT r = item.rect;
    bool selected = (ods & (ODS_SELECTED | ODS_HOTLIGHT)) != 0;
    if (item.Separator()) {
        // Places the two-pixel etched line in the middle: for an item from 100 to 109 the top is
        // 100 + 4 - 1 = 103.
        RECT line{r.left + 1, r.top + (r.bottom - r.top) / 2 - 1, r.right - 1, r.bottom};
        DrawEdge(hdc, &line, EDGE_ETCHED, BF_TOP);
        return;
    }
    if (selected && !bar)
        FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    // A bar item shows its state by an edge instead of a fill: sunken while its pop-up is open,
    // raised when merely hot.
    if (selected && bar)
        DrawEdge(hdc, &r, (ods & ODS_SELECTED) ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    HGDIOBJ oldFont = SelectObject(hdc, MenuFont());
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    // Disabled is tested first, so a greyed item keeps grey text even under the highlight. The
    // check mark and the arrow take the same colour.
    COLORREF color = GetSysColor(item.Disabled() ? COLOR_GRAYTEXT
                                                 : (selected && !bar ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    COLORREF oldColor = SetTextColor(hdc, color);
    // DT_HIDEPREFIX leaves out the underline but still swallows the "&", so the text does not
    // shift when the cues appear.
    UINT format = DT_SINGLELINE | DT_VCENTER | ((ods & ODS_NOACCEL) ? DT_HIDEPREFIX : 0);
    std::u16string label = item.text, shortcut;
    if (auto tab = label.find(u'\t'); tab != std::u16string::npos) {
        shortcut = label.substr(tab + 1);
        label.resize(tab);
    }
    if (bar) {
        DrawTextW(hdc, label.c_str(), static_cast<int>(label.size()), &r, format | DT_CENTER);
    } else {
        // Label and shortcut share this rectangle, one at its left and one at its right. They stay
        // apart because MeasureMenuItem counted both widths and the gap.
        RECT text{r.left + CheckColumn(), r.top, r.right - CheckColumn(), r.bottom};
        DrawTextW(hdc, label.c_str(), static_cast<int>(label.size()), &text, format);
        if (!shortcut.empty())
            DrawTextW(hdc, shortcut.c_str(), static_cast<int>(shortcut.size()), &text, format | DT_RIGHT);
        int glyph = GetSystemMetrics(SM_CXMENUCHECK);
        if (item.state & MF_CHECKED) {
            // Centres a glyph-sized box vertically, then the mark within it, as the mark's side
            // may differ from the glyph's.
            RECT box{r.left + 3, r.top + (r.bottom - r.top - glyph) / 2, 0, 0};
            box.right = box.left + glyph;
            box.bottom = box.top + glyph;
            const int side = gdi::StylePainter::CheckMarkSide(glyph);
            gdi::StylePainter::CheckMark(hdc, box.left + (glyph - side) / 2, box.top + (glyph - side) / 2, color, side);
        }
        if (item.submenu) {
            int cx = r.right - CheckColumn() / 2 - 2, cy = (r.top + r.bottom) / 2;
            HBRUSH brush = CreateSolidBrush(color);
            // A right-pointing triangle, 4 pixels high each way at 96 dpi, in proportion on
            // finer screens.
            const int reach = std::max(4, MulDiv(4, glyph, 13));
            for (int i = 0; i < reach; ++i) {
                // One-pixel columns shrink by two as they go right. With a reach of 4 their
                // heights are 7, 5, 3 and 1, all centred on row cy.
                RECT col{cx + i, cy - (reach - 1) + i, cx + i + 1, cy + reach - i};
                FillRect(hdc, &col, brush);
            }
            DeleteObject(brush);
        }
    }
    // The DC belongs to the caller and is used for further items, so colour, mode and font go back
    // to what they were.
    SetTextColor(hdc, oldColor);
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
}

namespace {

struct CaptionButton {
    RECT rect;
    UINT kind;    // DFCS_CAPTION…
    LRESULT hit;  // HTCLOSE, HTMAXBUTTON, HTMINBUTTON
};

// The caption's buttons from the right: close, then maximise or restore and minimise.
std::vector<CaptionButton> CaptionButtons(const Window& w, const RECT& band) {
    std::vector<CaptionButton> out;
    if (!(w.style & WS_SYSMENU))
        return out;
    // Buttons are two pixels wider than high. For a band 18 high ending at 200, close spans 182 to
    // 198, then after a gap of 2 maximise spans 164 to 180 and minimise 148 to 164.
    int size = band.bottom - band.top - 4;
    int x = band.right - 2;
    auto add = [&](UINT kind, LRESULT hit, int gap) {
        RECT b{x - size - 2, band.top + 2, x, band.bottom - 2};
        out.push_back({b, kind, hit});
        x = b.left - gap;
    };
    add(DFCS_CAPTIONCLOSE, HTCLOSE, 2);
    // A tool window gets the close button alone.
    if (!(w.exStyle & WS_EX_TOOLWINDOW) && (w.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
        add((w.style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX, HTMAXBUTTON, 0);
        add(DFCS_CAPTIONMIN, HTMINBUTTON, 2);
    }
    return out;
}

}  // namespace

// Uses the same rectangles as PaintCaption, so what is drawn and what is hit agree. The point must
// be in the band's coordinates.
LRESULT CaptionHitTest(const Window& w, const RECT& band, POINT p) {
    for (const CaptionButton& b : CaptionButtons(w, band))
        if (PtInRect(&b.rect, p))
            return b.hit;
    return HTCAPTION;
}

void PaintCaption(HDC hdc, const Window& w, const RECT& band, bool active) {
    RECT text = band;
    text.left += 2;
    bool small = (w.exStyle & WS_EX_TOOLWINDOW) != 0;
    int height = band.bottom - band.top;
    if (w.style & WS_SYSMENU) {
        for (CaptionButton& b : CaptionButtons(w, band)) {
            DrawFrameControl(hdc, &b.rect, DFC_CAPTION, b.kind);
            // The buttons come from right to left, so after the loop the text ends two pixels
            // before the leftmost one.
            text.right = b.rect.left - 2;
        }
        HICON icon = w.iconSmall ? w.iconSmall : w.cls->icon;
        if (icon && !small) {
            DrawIcon(hdc, text.left, band.top + (height - GetSystemMetrics(SM_CYSMICON)) / 2, icon);
            text.left += GetSystemMetrics(SM_CXSMICON) + 2;
        }
    }
    if (w.text.empty())
        return;
    static HFONT font = [] {
        NONCLIENTMETRICSW metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        return CreateFontIndirectW(&metrics.lfCaptionFont);
    }();
    HGDIOBJ old = SelectObject(hdc, font);
    int mode = SetBkMode(hdc, TRANSPARENT);
    COLORREF color = SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    // DT_NOPREFIX shows an "&" in a title as it is, unlike in menu text; a title too long for the
    // room ends in an ellipsis.
    DrawTextW(hdc, w.text.c_str(), static_cast<int>(w.text.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SetTextColor(hdc, color);
    SetBkMode(hdc, mode);
    SelectObject(hdc, old);
}

RECT MenuBarBand(const Window& w) {
    // Scroll bars and client edges are masked out so that they do not count in the insets; the
    // band then starts directly at the inset top and is one menu line high.
    DWORD style = w.style & ~(WS_VSCROLL | WS_HSCROLL);
    RECT in = NonClientInsets(style, w.exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), false, DesktopFrameOf(w));
    int width = w.rect.right - w.rect.left;
    return {in.left, in.top, width - in.right, in.top + GetSystemMetrics(SM_CYMENU)};
}

// Lays items in one row from the left, after the child's icon when a maximised MDI child decorates
// the bar. The row does not wrap, and items may run past the band's right end. Measuring can send
// WM_MEASUREITEM to the window.
void LayoutMenuBar(Window& w) {
    MenuPtr m = GetMenuObject(BarMenuOf(w));
    if (!m)
        return;
    RECT band = MenuBarBand(w);
    BarDecorations deco;
    int x = band.left;
    if (MenuBarDecorations(w, &deco))
        x = deco.icon.right;
    for (MenuItem& item : m->items) {
        SIZE s = MeasureMenuItem(item, w.hwnd, true);
        item.rect = {x, band.top, x + s.cx, band.bottom};
        x += s.cx;
    }
}

void PaintMenuBar(HDC hdc, Window& w) {
    RECT band = MenuBarBand(w);
    MenuPtr m = GetMenuObject(BarMenuOf(w));
    HBRUSH background = m && m->info.hbrBack ? m->info.hbrBack : GetSysColorBrush(COLOR_MENU);
    FillRect(hdc, &band, background);
    if (!m)
        return;
    // Item rectangles may be stale or empty until this runs, and PaintMenuItem relies on them.
    LayoutMenuBar(w);
    BarDecorations deco;
    if (MenuBarDecorations(w, &deco)) {
        WindowPtr child = PeekWindowObject(deco.child);
        // The child may have gone since the decorations were worked out; then the icon is left out
        // but the buttons are still drawn.
        HICON icon = child ? (child->iconSmall ? child->iconSmall : child->cls->icon) : nullptr;
        if (icon)
            DrawIcon(hdc, deco.icon.left + 1, deco.icon.top + 1, icon);
        // In the order of BarDecorations::buttons; the two must change together.
        const UINT kinds[3] = {DFCS_CAPTIONMIN, DFCS_CAPTIONRESTORE, DFCS_CAPTIONCLOSE};
        for (int i = 0; i < 3; ++i) {
            RECT b = deco.buttons[i];
            DrawFrameControl(hdc, &b, DFC_CAPTION, kinds[i]);
        }
    }
    // Starts as TRUE, so a failed query leaves the accelerator underlines showing.
    BOOL cues = TRUE;
    SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0);
    for (const MenuItem& item : m->items) {
        UINT ods = 0;
        if (item.state & MF_HILITE)
            ods |= m->barOpen ? ODS_SELECTED : ODS_HOTLIGHT;
        if (!cues && !m->showAccel)
            ods |= ODS_NOACCEL;
        PaintMenuItem(hdc, *m, item, w.hwnd, true, ods);
    }
}

// Draws nothing itself: it marks the frame as needing paint and leaves the rest to the
// pending-paint bookkeeping. Cached item sizes are kept.
void RepaintMenuBar(Window& w) {
    if (IsDrawable(w)) {
        w.frameNeeded = true;
        UpdatePaintPending(w);
    }
}

int MenuBarItemAt(Window& w, POINT p) {
    MenuPtr m = GetMenuObject(BarMenuOf(w));
    if (!m)
        return -1;
    LayoutMenuBar(w);
    for (std::size_t i = 0; i < m->items.size(); ++i)
        if (PtInRect(&m->items[i].rect, p))
            return static_cast<int>(i);
    return -1;
}

// With revert, an existing menu is destroyed and null returned; the next call builds a fresh one.
// With revert and no entry, it makes a menu as an ordinary call does. An entry whose menu was
// destroyed elsewhere is replaced.
HMENU SystemMenuOf(HWND hwnd, bool revert) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w || !(w->style & WS_SYSMENU))
        return nullptr;
    // Held until the return, and std::mutex is not recursive, so nothing called from here may come
    // back into SystemMenuOf.
    std::lock_guard lock(SystemMenuMutex());
    auto& menus = SystemMenus();
    auto it = menus.find(hwnd);
    if (it != menus.end() && revert) {
        DestroyMenu(it->second);
        menus.erase(it);
        return nullptr;
    }
    if (it != menus.end() && IsMenu(it->second))
        return it->second;
    HMENU menu = NewSystemMenu(*w);
    menus[hwnd] = menu;
    return menu;
}

void ForgetWindowMenus(Window& w) {
    HMENU sys = nullptr;
    {
        // The entry is taken out under the lock and the menu destroyed after it is released.
        std::lock_guard lock(SystemMenuMutex());
        auto it = SystemMenus().find(w.hwnd);
        if (it != SystemMenus().end()) {
            sys = it->second;
            SystemMenus().erase(it);
        }
    }
    // IsMenu is asked first because DestroyMenu sets the last error for a handle already gone.
    if (sys && IsMenu(sys))
        DestroyMenu(sys);
    if (HMENU bar = BarMenuOf(w); bar && IsMenu(bar))
        DestroyMenu(bar);
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    return SystemMenuOf(hwnd, revert != FALSE);
}

// Null takes the bar away. The former menu is not destroyed and stays with the caller, whereas the
// menu attached when the window goes is destroyed by ForgetWindowMenus.
BOOL SetMenu(HWND hwnd, HMENU menu) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return FALSE;
    if (w->IsChildStyle() || (menu && !GetMenuObject(menu)))
        return FALSE;
    bool had = w->id != 0;
    w->id = reinterpret_cast<LONG_PTR>(menu);
    // The menu may have been measured elsewhere, so its sizes are dropped.
    if (MenuPtr m = GetMenuObject(menu))
        for (MenuItem& item : m->items)
            item.measured = false;
    // The lookup above sets an error when menu is null, which is a valid argument here.
    SetLastError(0);
    // Gaining or losing a bar changes the frame's size, so it must be worked out again; swapping
    // one bar for another needs just a repaint.
    if (had != (menu != nullptr))
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    else
        DrawMenuBar(hwnd);
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    WindowPtr w = GetWindowObject(hwnd);
    return w ? BarMenuOf(*w) : nullptr;
}

// Call after changing a bar's items: it drops their sizes, so that owner-drawn items are asked
// again, and then marks the bar for painting.
BOOL DrawMenuBar(HWND hwnd) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return FALSE;
    if (MenuPtr m = GetMenuObject(BarMenuOf(*w)))
        for (MenuItem& item : m->items)
            item.measured = false;
    RepaintMenuBar(*w);
    return TRUE;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* rect) {
    MenuPtr m = GetMenuObject(menu);
    if (!m || !rect || position >= m->items.size())
        return FALSE;
    RECT r = m->items[position].rect;
    POINT origin{0, 0};
    if (WindowPtr w = PeekWindowObject(hwnd)) {
        if (BarMenuOf(*w) == menu) {
            // The bar is laid out anew and r read again, since the stored rectangle may predate a
            // change. Bar rectangles are relative to the window's corner: an item at 50 in a
            // window at 300 gives 350. Pop-up rectangles are relative to the client area, hence
            // the other origin.
            LayoutMenuBar(*w);
            r = m->items[position].rect;
            RECT wr = WindowRectOnScreen(*w);
            origin = {wr.left, wr.top};
        } else {
            origin = ClientOriginOnScreen(*w);
        }
    }
    *rect = r;
    OffsetRect(rect, origin.x, origin.y);
    return TRUE;
}
