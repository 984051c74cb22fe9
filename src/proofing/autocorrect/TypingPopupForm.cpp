/*
 * Builds the small borderless window that holds a list next to the caret while the document keeps
 * the focus. The list holds only blank rows; their looks come from the DrawItem callback, and a
 * double click or Enter is passed on through OnAccept. Sizes are worked out before showing:
 * SetLabel measures the caption, SetRows derives the list and form size from it, SetMinimumWidth
 * may widen that, and ShowAt applies the stored size. Two free functions give the screen area and
 * the caret line from which a position can be chosen.
 */
#include "proofing/autocorrect/TypingPopupForm.h"

#include <algorithm>

#include "docwindow/ActiveDocument.h"
#include "framework/controls/StdCtrls.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"
#include "platform/User.h"
#include "shell/mainwindow/MainForm.h"

namespace proofing {

namespace {

constexpr int kFrame = 2;  // the list's border inside the form

// The list scrolls only up and down: its items are measured to fit.
class TPopupListBox : public TListBox {
public:
    using TListBox::TListBox;

protected:
    void FillCreateParams(TCreateParams& params) override {
        TListBox::FillCreateParams(params);
        // The base class fills in the style first, so the bit has to be cleared after its call.
        params.Style &= ~WS_HSCROLL;
    }
};

// The window of the active document gets the focus back; null when there is none.
HWND FocusDocumentWindow() {
    model::TDoc* document = docwindow::ActiveDocument();
    HWND window = nullptr;
    RECT area{};
    if (!document || !model::GetDocumentServices().GetTextArea(*document, window, area) || !window)
        return nullptr;
    // A click on the list made its form the active window: the document's takes it back.
    SetForegroundWindow(GetAncestor(window, GA_ROOT));
    SetFocus(window);
    return window;
}

}  // namespace

TTypingPopupForm::TTypingPopupForm() : TShadowedForm(nullptr) {
    SetBorderStyle(bsNone);
    SetBorderIcons(0);
    MainLbl = new TLabel(this);
    MainLbl->SetParent(this);
    MainLbl->SetVisible(false);
    LstBx = new TPopupListBox(this);
    LstBx->SetParent(this);
    LstBx->SetStyle(lbOwnerDrawFixed);
    // The row number is the only link to the caller's data, as the item text is a blank.
    LstBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT state) {
        HDC dc = LstBx->Canvas.GetHandle();
        if (DrawItem && dc)
            DrawItem(dc, index, rect, (state & ODS_SELECTED) != 0);
    };
    // The choice is accepted first and the focus moved afterwards, the same order as for Enter
    // below.
    LstBx->OnDblClick = [this](TObject*) {
        if (OnAccept)
            OnAccept();
        FocusDocumentWindow();
    };
    // A click gives the list the focus: Enter and Esc there act as in the document, which then
    // takes the focus back.
    LstBx->OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
        if (key == VK_RETURN) {
            key = 0;
            if (OnAccept)
                OnAccept();
            FocusDocumentWindow();
        } else if (key == VK_ESCAPE) {
            key = 0;
            // Esc hides nothing here: it is sent on to the document window, which decides what it
            // does. Without a document window the key is dropped.
            if (HWND window = FocusDocumentWindow())
                SendMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
        }
    };
}

TTypingPopupForm::~TTypingPopupForm() = default;

void TTypingPopupForm::FillCreateParams(TCreateParams& params) {
    TShadowedForm::FillCreateParams(params);
    // The style is assigned, not added to, so nothing the base class chose remains; the extended
    // style keeps its bits and gains three.
    params.Style = WS_POPUP | WS_BORDER;
    params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
}

// Call this before SetRows, which reads the label's visibility and size. An empty caption hides
// the label and skips the measuring.
void TTypingPopupForm::SetLabel(const std::u16string& caption) {
    MainLbl->SetAutoSize(false);
    MainLbl->SetTextW(caption);
    MainLbl->SetVisible(!caption.empty());
    if (caption.empty())
        return;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32W(dc, caption.data(), static_cast<int>(caption.size()), &size);
    // The old font goes back before the screen DC is released, since a DC must not be given back
    // with another object selected.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    MainLbl->SetBounds(4, 2, size.cx + 2, size.cy + 2);
}

// Replaces all rows and recomputes the size, undoing an earlier SetMinimumWidth. With no label,
// HeaderHeight 0, width 100, item height 16 and 5 rows, the list is 104 by 84 and the form 106 by
// 86; the last 2 are the form's one-pixel borders.
void TTypingPopupForm::SetRows(int count, int itemHeight, int width, int rows, int current) {
    rows_ = std::max(1, rows);
    const int labelHeight = std::max(MainLbl->Visible ? MainLbl->Height() + 4 : 0, HeaderHeight);
    const int listWidth = std::max(width, MainLbl->Visible ? MainLbl->Width() + 8 : 0);
    LstBx->Items.BeginUpdate();
    LstBx->Items.Clear();
    for (int i = 0; i < count; ++i)
        LstBx->Items.AddWide(u" ");
    LstBx->Items.EndUpdate();
    LstBx->SetItemHeight(itemHeight);
    LstBx->SetBounds(0, labelHeight, listWidth + 2 * kFrame, rows_ * itemHeight + 2 * kFrame);
    size_ = SIZE{listWidth + 2 * kFrame + 2, labelHeight + rows_ * itemHeight + 2 * kFrame + 2};
    SetCurrent(current);
}

// Only ever widens, and the list stays 2 narrower than the form for its borders.
void TTypingPopupForm::SetMinimumWidth(int width) {
    if (width <= size_.cx)
        return;
    size_.cx = width;
    LstBx->SetBounds(LstBx->Left(), LstBx->Top(), width - 2, LstBx->Height());
}

void TTypingPopupForm::ShowAt(POINT at) {
    SetBounds(at.x, at.y, size_.cx, size_.cy);
    EnsureWindow();
    if (MainLbl->Visible) {
        MainLbl->EnsureWindow();
        ShowWindow(MainLbl->Handle(), SW_SHOWNA);
    } else if (MainLbl->HasWindow()) {
        ShowWindow(MainLbl->Handle(), SW_HIDE);
    }
    SetWindowPos(Handle(), HWND_TOPMOST, at.x, at.y, size_.cx, size_.cy, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // New candidates can fill the same rows at the same size, so a repaint is forced.
    InvalidateRect(LstBx->Handle(), nullptr, TRUE);
}

void TTypingPopupForm::HidePopup() {
    if (HasWindow())
        ShowWindow(Handle(), SW_HIDE);
}

bool TTypingPopupForm::Showing() const { return HasWindow() && IsWindowVisible(Handle()); }

int TTypingPopupForm::Current() { return LstBx->GetItemIndex(); }

// While hidden it returns false and leaves the three outputs untouched.
bool TTypingPopupForm::ListState(int& current, int& count, int& rows) {
    if (!Showing())
        return false;
    current = Current();
    count = LstBx->Items.Count();
    rows = rows_;
    return true;
}

RECT TypingPopupWorkArea() {
    // The whole primary screen serves as the fallback when the main window or its monitor's data
    // cannot be had.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (::MainForm && ::MainForm->HasWindow()) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (GetMonitorInfoW(MonitorFromWindow(::MainForm->Handle(), MONITOR_DEFAULTTONEAREST), &info))
            work = info.rcWork;
    }
    return work;
}

bool CaretLineOnScreen(model::TDoc& document, RECT& line) {
    HWND window = nullptr;
    RECT area{};
    if (!model::GetDocumentServices().GetTextArea(document, window, area) || !window)
        return false;
    const RECT caret = document.GetCaretRect();
    // The caret is in document coordinates: taking off the scroll and adding the text area's
    // origin gives client ones. Caret top 500, scroll 400 and area top 30 give 130.
    POINT top{area.left + caret.left - document.scroll.x, area.top + caret.top - document.scroll.y};
    POINT bottom{top.x, area.top + caret.bottom - document.scroll.y};
    ClientToScreen(window, &top);
    ClientToScreen(window, &bottom);
    // Left and right are equal: only the caret's x and the line's height matter.
    line = RECT{top.x, top.y, top.x, bottom.y};
    return true;
}

void TTypingPopupForm::SetCurrent(int index) {
    // An index outside the list is ignored, so -1 does not clear the selection.
    if (index >= 0 && index < LstBx->Items.Count())
        LstBx->SetItemIndex(index);
}

}  // namespace proofing
