// "SysTabControl32": a strip of tabs over a display area; the parent hears TCN_SELCHANGING (and
// may refuse) then TCN_SELCHANGE when the user picks another tab.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/GdiText.h"
#include "platform/SysColors.h"
#include "platform/controls/CommonControl.h"
#include "platform/gdi/DeviceContext.h"

namespace platform::controls {
namespace {

// A tab's room either side of its text and its height at 96 dpi; finer screens scale both, as
// they scale the interface font.
constexpr int kTabPadding = 6;
constexpr int kTabHeight = 20;

struct TabItem {
    std::u16string text;
    LPARAM param = 0;
    DWORD state = 0;
    RECT rect{};
};

struct TabControl {
    std::vector<TabItem> items;
    int selected = -1;
    int rows = 1;
    int tabHeight = kTabHeight;
    HFONT font = nullptr;
};

// Lays the tabs out left to right, in rows when TCS_MULTILINE lets them wrap.
void TabControlLayout(HWND hwnd, TabControl& s) {
    RECT client;
    GetClientRect(hwnd, &client);
    bool multi = (GetWindowLongW(hwnd, GWL_STYLE) & TCS_MULTILINE) != 0;
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(hdc, DrawingFont(s.font));
    const int dpi = gdi::GetScreenInfo().dpi;
    const int padding = MulDiv(kTabPadding, dpi, 96);
    const int height = s.tabHeight = MulDiv(kTabHeight, dpi, 96);
    int x = 2, row = 0;
    for (TabItem& item : s.items) {
        SIZE size{};
        GetTextExtentPoint32W(hdc, item.text.c_str(), static_cast<int>(item.text.size()), &size);
        int width = size.cx + 2 * padding;
        if (multi && x > 2 && x + width > client.right - 2) {
            ++row;
            x = 2;
        }
        item.rect = {x, row * height + 2, x + width, (row + 1) * height + 2};
        x += width;
    }
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    s.rows = row + 1;
    // The row holding the selected tab sits next to the display area.
    if (s.rows > 1 && s.selected >= 0) {
        int selectedRow = (s.items[static_cast<std::size_t>(s.selected)].rect.top - 2) / height;
        int last = s.rows - 1;
        for (TabItem& item : s.items) {
            int r = (item.rect.top - 2) / height;
            int moved = r == selectedRow ? last : (r == last ? selectedRow : r);
            OffsetRect(&item.rect, 0, (moved - r) * height);
        }
    }
}

int TabsBottom(const TabControl& s) {
    return s.rows * s.tabHeight + 2;
}

int HitTest(const TabControl& s, POINT p) {
    for (std::size_t i = 0; i < s.items.size(); ++i)
        if (PtInRect(&s.items[i].rect, p))
            return static_cast<int>(i);
    return -1;
}

void Select(HWND hwnd, TabControl& s, int index) {
    if (index == s.selected || index < 0 || static_cast<std::size_t>(index) >= s.items.size())
        return;
    if (NotifyParent(hwnd, TCN_SELCHANGING))
        return;  // the parent refused
    s.selected = index;
    TabControlLayout(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(hwnd, TCN_SELCHANGE);
}

void TabControlPaint(HWND hwnd, TabControl& s, HDC hdc) {
    RECT client;
    GetClientRect(hwnd, &client);
    RECT body{client.left, TabsBottom(s) - 2, client.right, client.bottom};
    FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(hdc, &body, EDGE_RAISED, BF_RECT | BF_SOFT);
    int mode = SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    for (std::size_t i = 0; i < s.items.size(); ++i) {
        RECT r = s.items[i].rect;
        bool selected = static_cast<int>(i) == s.selected;
        if (selected)
            InflateRect(&r, 2, 2);
        FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(hdc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
        RECT text = s.items[i].rect;
        DrawTextW(hdc, s.items[i].text.c_str(), static_cast<int>(s.items[i].text.size()), &text,
                  DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        if (selected && GetFocus() == hwnd) {
            InflateRect(&text, -3, -3);
            DrawFocusRect(hdc, &text);
        }
    }
    SetBkMode(hdc, mode);
}

void Fill(TabItem& item, const TCITEMW& info) {
    if ((info.mask & TCIF_TEXT) && info.pszText)
        item.text = info.pszText;
    if (info.mask & TCIF_PARAM)
        item.param = info.lParam;
    if (info.mask & TCIF_STATE)
        item.state = (item.state & ~info.dwStateMask) | (info.dwState & info.dwStateMask);
}

}  // namespace

LRESULT TabControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* s = AttachState<TabControl>(hwnd, msg);
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    auto count = static_cast<int>(s->items.size());
    auto index = static_cast<int>(wParam);
    LRESULT result = 0;
    if (CommonMessage<TabControl>(hwnd, msg, wParam, lParam, s->font, &result, [&](HDC hdc) { TabControlPaint(hwnd, *s, hdc); }))
        return result;
    switch (msg) {
        case WM_SIZE:
            TabControlLayout(hwnd, *s);
            return 0;
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wParam);
            TabControlLayout(hwnd, *s);
            if (lParam)
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN: {
            int hit = HitTest(*s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            if (!(GetWindowLongW(hwnd, GWL_STYLE) & TCS_FOCUSNEVER))
                SetFocus(hwnd);
            NotifyParent(hwnd, NM_CLICK);
            Select(hwnd, *s, hit);
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_LEFT || wParam == VK_RIGHT) {
                if (wParam == VK_LEFT && s->selected > 0)
                    Select(hwnd, *s, s->selected - 1);
                else if (wParam == VK_RIGHT && s->selected + 1 < count)
                    Select(hwnd, *s, s->selected + 1);
                return 0;
            }
            // Other keys (F1 asking for help) take the default way.
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case TCM_GETITEMCOUNT: return count;
        case TCM_GETCURSEL: return s->selected;
        case TCM_SETCURSEL: {
            int old = s->selected;
            if (index < 0 || index >= count)
                return -1;
            s->selected = index;
            TabControlLayout(hwnd, *s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case TCM_INSERTITEMW: {
            auto* info = reinterpret_cast<const TCITEMW*>(lParam);
            if (!info || index < 0)
                return -1;
            index = std::min(index, count);
            TabItem item;
            Fill(item, *info);
            s->items.insert(s->items.begin() + index, item);
            if (s->selected < 0)
                s->selected = 0;
            else if (index <= s->selected)
                ++s->selected;
            TabControlLayout(hwnd, *s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return index;
        }
        case TCM_SETITEMW:
        case TCM_GETITEMW: {
            auto* info = reinterpret_cast<TCITEMW*>(lParam);
            if (!info || index < 0 || index >= count)
                return FALSE;
            TabItem& item = s->items[static_cast<std::size_t>(index)];
            if (msg == TCM_SETITEMW) {
                Fill(item, *info);
                TabControlLayout(hwnd, *s);
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            }
            if ((info->mask & TCIF_TEXT) && info->pszText && info->cchTextMax > 0) {
                std::size_t n = std::min<std::size_t>(item.text.size(), static_cast<std::size_t>(info->cchTextMax - 1));
                std::copy_n(item.text.begin(), n, info->pszText);
                info->pszText[n] = 0;
            }
            if (info->mask & TCIF_PARAM)
                info->lParam = item.param;
            if (info->mask & TCIF_STATE)
                info->dwState = item.state & info->dwStateMask;
            return TRUE;
        }
        case TCM_DELETEITEM:
            if (index < 0 || index >= count)
                return FALSE;
            s->items.erase(s->items.begin() + index);
            if (index == s->selected)
                s->selected = -1;
            else if (index < s->selected)
                --s->selected;
            TabControlLayout(hwnd, *s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_DELETEALLITEMS:
            s->items.clear();
            s->selected = -1;
            TabControlLayout(hwnd, *s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_GETITEMRECT:
            if (index < 0 || index >= count || !lParam)
                return FALSE;
            *reinterpret_cast<RECT*>(lParam) = s->items[static_cast<std::size_t>(index)].rect;
            return TRUE;
        case TCM_HITTEST: {
            auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
            if (!info)
                return -1;
            int hit = HitTest(*s, info->pt);
            info->flags = hit < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
            return hit;
        }
        case TCM_GETROWCOUNT: return s->rows;
        case TCM_ADJUSTRECT: {
            // FALSE: the display area of a window rectangle; TRUE: the window for a display area.
            auto* r = reinterpret_cast<RECT*>(lParam);
            if (!r)
                return 0;
            int top = TabsBottom(*s);
            if (wParam)
                *r = {r->left - 2, r->top - top, r->right + 2, r->bottom + 2};
            else
                *r = {r->left + 2, r->top + top, r->right - 2, r->bottom - 2};
            return 0;
        }
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace platform::controls
