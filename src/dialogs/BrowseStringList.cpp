/*
 * Shows a list of strings as a borderless pop-up and reports the index of the chosen one through a
 * callback. BrowseStringListAt creates the form, whose constructor measures the strings and fixes
 * the layout, and Place shows it; from then on ControlProc turns mouse, key and timer messages
 * into changes of SelIndex and TopIndex. Pick hides the form, queues its release and then calls
 * the callback. One pop-up is tracked at a time in openBrowser, and its destructor leaves the
 * scroll position and selection for the next one. The list must not be empty, since many lookups
 * index it directly.
 */
#include "dialogs/BrowseStringList.h"

#include <algorithm>
#include <cwctype>

#include "framework/App.h"
#include "framework/graphics/Resample.h"
#include "platform/Controls.h"
#include "platform/Keyboard.h"
#include "platform/SysColors.h"
#include "shell/mainwindow/StatusBar.h"

namespace dialogs {

namespace {

constexpr UINT_PTR kRepeatTimer = 150;
constexpr UINT kRepeatInterval = 150;
// One past the last button index, as the buttons are numbered 0 to 5.
constexpr int kNoButton = 6;
constexpr int kGlyphWidth = 9, kGlyphHeight = 10, kGlyphCount = 6;

TBrowseStrListForm* openBrowser = nullptr;

// What the last pop-up showed: its top string and its selected string, with their indexes.
struct Remembered {
    // -1 means that nothing is remembered yet. The strings are kept beside the indexes because the
    // next pop-up may show another list, where the same index means something else.
    int top = -1;
    std::u16string topString;
    int selected = -1;
    std::u16string selectedString;
} remembered;

// The six glyphs of "NAVBTNS": a plain-text bitmap, 1 for a black pixel.
const std::vector<bool>& NavGlyphBits() {
    // Parsed once, at first use; an empty result after a failure is kept too, and the buttons are
    // then painted without glyphs.
    static const std::vector<bool> bits = [] {
        std::vector<bool> result;
        HRSRC resource = FindResourceA(nullptr, "NAVBTNS", RT_RCDATA);
        if (!resource)
            return result;
        const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, resource)));
        // The resource has no terminating zero to rely on, so its size is passed explicitly.
        const std::string text(data, SizeofResource(nullptr, resource));
        // "P1", comments, width and height, then the pixels.
        std::size_t at = 0;
        int numbers = 0;
        bool header = true;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '#') {
                at = text.find('\n', at);
                if (at == std::string::npos)
                    break;
                continue;
            }
            if (header) {
                if (c == 'P') {
                    // Skips the letter and the digit after it together; otherwise the 1 of "P1"
                    // would be counted as the width.
                    at += 2;
                    continue;
                }
                if (c >= '0' && c <= '9') {
                    // A whole run of digits counts as one number. The values aren't used: after
                    // the second number the header is over, and from there each 0 or 1 is a pixel
                    // of its own.
                    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                        ++at;
                    if (++numbers == 2)
                        header = false;
                    continue;
                }
            } else if (c == '0' || c == '1') {
                result.push_back(c == '1');
            }
            ++at;
        }
        // Six glyphs of 9 by 10 make 540 pixels. PaintOnDC indexes the bits without a bounds
        // check, so any other amount is discarded.
        if (result.size() != static_cast<std::size_t>(kGlyphWidth * kGlyphCount * kGlyphHeight))
            result.clear();
        return result;
    }();
    return bits;
}

int TextHeightOf(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    // The old font is selected back before the DC is released, as a shared screen DC must not keep
    // it.
    GetTextExtentPoint32W(dc, u"A", 1, &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cy;
}

int TextWidthOf(HFONT font, const std::u16string& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

// Compares one UTF-16 unit at a time. An empty prefix matches every string, so an empty
// TypedPrefix never counts as a mismatch.
bool StartsWithIgnoringCase(const std::u16string& text, const std::u16string& prefix) {
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(text[i]) != std::towlower(prefix[i]))
            return false;
    return true;
}

}  // namespace

TBrowseStrListForm::TBrowseStrListForm(const std::vector<std::u16string>& strings, TStringPick onPick)
    : TPopupStayOnTopForm(nullptr), OnPick(std::move(onPick)), Strings(strings) {
    openBrowser = this;
    // Both settings are put back to false by the destructor.
    KeepCaptionActive = true;
    StatusBarIgnoresClicks = true;
    SetBorderStyle(bsNone);
    SetBorderIcons(0);
    NoErase = true;
    font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // The 6 extra pixels are 3 above and 3 below the text; painting and the caret use the same
    // offsets.
    RowHeight = TextHeightOf(font_) + 6;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int widest = 0;
    for (const std::u16string& s : Strings)
        widest = std::max(widest, TextWidthOf(font_, s));
    // Wider strings are cut with an ellipsis when painted.
    ListWidth = std::min(screenWidth * 2 / 3, widest);
    const int count = static_cast<int>(Strings.size());
    const int room = screenHeight * 3 / 4;
    // The 6 is the frame, 3 pixels at the top and at the bottom. On a screen 1080 high with rows
    // of 19, room is 810: 42 strings need 804 and fit, 43 need 823 and get the button bars.
    HasNavBars = room < count * RowHeight + 6;
    const int w = ListWidth;
    if (HasNavBars) {
        // Whole rows that fit the room, of which two are given to the bars. In the same example l
        // is 42, so 40 rows show strings and the pop-up is 804 high.
        const int l = (room - 6) / RowHeight;
        VisibleRows = std::max(1, l - 2);
        PopupHeight = l * RowHeight + 6;
        ButtonRects[0] = {3, 3, 3 + RowHeight, 3 + RowHeight};
        ButtonRects[1] = {3 + RowHeight, 3, 3 + 2 * RowHeight, 3 + RowHeight};
        // The third button takes the rest of the top bar, up to the right edge of the list.
        ButtonRects[2] = {3 + 2 * RowHeight, 3, w + 37, 3 + RowHeight};
        const int bottom = PopupHeight - RowHeight - 3;
        // The first bottom button is the wide one. With w 200 and rows of 19 it is 196 wide, from
        // 3 to 199, and the two square ones end at 218 and 237, which is w + 37.
        const int lineDown = w - 2 * RowHeight + 34;
        ButtonRects[3] = {3, bottom, 3 + lineDown, bottom + RowHeight};
        ButtonRects[4] = {3 + lineDown, bottom, 3 + lineDown + RowHeight, bottom + RowHeight};
        ButtonRects[5] = {3 + lineDown + RowHeight, bottom, 3 + lineDown + 2 * RowHeight, bottom + RowHeight};
        // The 34 is a margin of 17 on each side of the text.
        ListRect = {3, RowHeight + 3, 3 + w + 34, RowHeight + 3 + VisibleRows * RowHeight};
    } else {
        VisibleRows = count;
        PopupHeight = count * RowHeight + 6;
        ListRect = {3, 3, 3 + w + 34, 3 + VisibleRows * RowHeight};
    }
    // The old scroll position is used only if a full page still fits below it and the same string
    // stands at that index.
    if (remembered.top >= 0 && count >= remembered.top + VisibleRows &&
        Strings[static_cast<std::size_t>(remembered.top)] == remembered.topString)
        TopIndex = remembered.top;
    if (remembered.selected >= 0 && remembered.selected < count &&
        Strings[static_cast<std::size_t>(remembered.selected)] == remembered.selectedString)
        SelIndex = remembered.selected;
    else
        SelIndex = TopIndex;
}

TBrowseStrListForm::~TBrowseStrListForm() {
    // An empty list would make the upper clamp bound -1. The strings are copied because the form's
    // own list goes away with it.
    if (!Strings.empty()) {
        remembered.top = TopIndex;
        remembered.topString = Strings[static_cast<std::size_t>(std::clamp<int>(TopIndex, 0, Strings.size() - 1))];
        remembered.selected = SelIndex;
        remembered.selectedString =
            Strings[static_cast<std::size_t>(std::clamp<int>(SelIndex, 0, Strings.size() - 1))];
    }
    if (HasWindow())
        KillTimer(Handle(), kRepeatTimer);
    // Cleared only if it still points to this form, so a newer pop-up isn't forgotten.
    if (openBrowser == this)
        openBrowser = nullptr;
    KeepCaptionActive = false;
    StatusBarIgnoresClicks = false;
}

void TBrowseStrListForm::FillCreateParams(TCreateParams& params) {
    TPopupStayOnTopForm::FillCreateParams(params);
    // Assigned, not combined, so no caption or border style from the base class survives.
    params.Style = WS_POPUP;
    params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
}

void TBrowseStrListForm::Place(POINT at) {
    const int width = ListWidth + 40, height = PopupHeight;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int x = at.x, y = at.y;
    if (at.x == kCentredOnMainWindow) {
        RECT main{0, 0, screenWidth, screenHeight};
        // Without a main window the pop-up is centred on the screen.
        if (App && App->MainWindowForm && App->MainWindowForm->HasWindow())
            GetWindowRect(App->MainWindowForm->Handle(), &main);
        x = main.left + (main.right - main.left - width) / 2;
        y = main.top + (main.bottom - main.top - height) / 2;
    } else {
        if (x + width > screenWidth)
            x = screenWidth - width;
        // A pop-up too tall for the space below opens upwards if it fits there: at y 900 with
        // height 400 on a 1080 screen it moves to 500. At y 300 with height 804 it doesn't fit
        // above either, so it is pushed up to 276.
        if (y + height > screenHeight)
            y = height >= y ? screenHeight - height : y - height;
    }
    // Applied last, so that a window larger than the screen keeps its top left corner visible.
    x = std::max(0, x);
    y = std::max(0, y);
    SetBounds(x, y, width, height);
    // The timer needs a window handle. It runs for as long as the pop-up is open, and RepeatTick
    // ignores it unless a button is held.
    EnsureWindow();
    SetTimer(Handle(), kRepeatTimer, kRepeatInterval, nullptr);
    SetWindowPos(Handle(), HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW);
    Show();
    SetForegroundWindow(Handle());
    SetFocus(Handle());
    PlaceCaret();
}

// Buttons 0 to 2 scroll up and 3 to 5 down. The answer only chooses the glyph colour; ButtonAct
// limits the movement itself.
bool TBrowseStrListForm::ButtonCanAct(int button) const {
    if (button < 3)
        return TopIndex > 0;
    return TopIndex + VisibleRows < static_cast<int>(Strings.size());
}

void TBrowseStrListForm::ButtonAct(int button) {
    const int count = static_cast<int>(Strings.size());
    const int last = std::max(0, count - VisibleRows);
    int top = TopIndex;
    switch (button) {
        case 0: top = 0; break;
        // A page step keeps one row in common: with 40 visible rows, going down from 0 gives 39.
        // The last possible top is count minus VisibleRows, 60 for 100 strings.
        case 1: top = std::max(0, TopIndex - VisibleRows + 1); break;
        case 2: top = std::max(0, TopIndex - 1); break;
        case 3: top = std::min(last, TopIndex + 1); break;
        case 4: top = std::min(last, TopIndex + VisibleRows - 1); break;
        case 5: top = last; break;
        default: return;
    }
    // Only the view moves; the selection stays and may be scrolled out of sight.
    if (top != TopIndex) {
        TopIndex = top;
        if (HasWindow())
            InvalidateRect(Handle(), nullptr, FALSE);
        PlaceCaret();
    }
}

void TBrowseStrListForm::SelectIndex(int index) {
    const int count = static_cast<int>(Strings.size());
    // Clamping lets the key handlers pass indexes beyond either end; Up on the first row simply
    // stays there.
    index = std::clamp(index, 0, count - 1);
    if (index == SelIndex)
        return;
    SelIndex = index;
    // Scrolls just far enough to show the row: with top 0 and 40 visible rows, selecting 40 makes
    // the top 1.
    if (SelIndex < TopIndex)
        TopIndex = SelIndex;
    else if (SelIndex >= TopIndex + VisibleRows)
        TopIndex = SelIndex - VisibleRows + 1;
    if (HasWindow())
        InvalidateRect(Handle(), nullptr, FALSE);
    PlaceCaret();
}

void TBrowseStrListForm::PlaceCaret() {
    // Typed letters are dropped as soon as the selection no longer begins with them, so moving by
    // arrow key or mouse starts a new search. This comes before the caret test because it must
    // happen without a caret too.
    if (SelIndex >= 0 && SelIndex < static_cast<int>(Strings.size()) &&
        !StartsWithIgnoringCase(Strings[static_cast<std::size_t>(SelIndex)], TypedPrefix))
        TypedPrefix.clear();
    if (!hasCaret_ || !HasWindow())
        return;
    // Measured from the string itself, since its letters may differ in case, and so in width, from
    // those typed. The caret ends up just behind the matched part.
    const std::u16string covered = Strings[static_cast<std::size_t>(SelIndex)].substr(0, TypedPrefix.size());
    const int x = ListRect.left + 17 + (covered.empty() ? 0 : TextWidthOf(font_, covered));
    const int y = ListRect.top + (SelIndex - TopIndex) * RowHeight + 3;
    SetCaretPos(x, y);
}

void TBrowseStrListForm::Pick() {
    if (closing_)
        return;
    closing_ = true;
    // Index and callback are copied first, as the form is being released when the callback runs.
    // closing_ keeps a second Enter or click from picking again.
    const int index = SelIndex;
    TStringPick pick = OnPick;
    Hide();
    FreeLater();
    if (pick)
        pick(index);
}

void TBrowseStrListForm::TypeChar(char16_t c) {
    TypedPrefix.push_back(c);
    int found = -1;
    for (std::size_t i = 0; i < Strings.size(); ++i)
        if (StartsWithIgnoringCase(Strings[i], TypedPrefix)) {
            found = static_cast<int>(i);
            break;
        }
    // A letter that leads nowhere clears the whole search, so the next one starts afresh.
    if (found < 0) {
        TypedPrefix.clear();
        MessageBeep(0);
        PlaceCaret();
        return;
    }
    // A selection that still matches is kept, even if an earlier string matches as well. With
    // Alpha selected among Alpha and Alto, "al" stays there and "alt" moves on to Alto.
    if (!StartsWithIgnoringCase(Strings[static_cast<std::size_t>(SelIndex)], TypedPrefix))
        SelectIndex(found);
    PlaceCaret();
}

int TBrowseStrListForm::ButtonAt(POINT p) const {
    // Without the bars the rectangles are not laid out, so they must not be tested.
    if (!HasNavBars)
        return kNoButton;
    for (int i = 0; i < 6; ++i)
        if (PtInRect(&ButtonRects[i], p))
            return i;
    return kNoButton;
}

int TBrowseStrListForm::RowAt(POINT p) const {
    if (!PtInRect(&ListRect, p))
        return -1;
    // With the list at 22 and rows of 19, y 60 gives (60 - 22) / 19 = 2, the third visible row.
    // Space below the last string gives -1.
    const int row = TopIndex + (p.y - ListRect.top) / RowHeight;
    return row < static_cast<int>(Strings.size()) ? row : -1;
}

void TBrowseStrListForm::RepeatTick() {
    if (PressedButton == kNoButton)
        return;
    POINT p{};
    GetCursorPos(&p);
    p = ScreenToClientPoint(p);
    // Repeating pauses while the pointer is off the held button and goes on when it returns.
    if (!PtInRect(&ButtonRects[PressedButton], p))
        return;
    // The first tick is only counted, so scrolling begins between 150 and 300 milliseconds after
    // the press.
    if (++RepeatCount >= 2)
        ButtonAct(PressedButton);
}

void TBrowseStrListForm::PaintOnDC(HDC dc) {
    RECT client{0, 0, Width(), Height()};
    // The raised frame, two pixels, then a button-face line.
    auto line = [&](int left, int top, int right, int bottom, int color) {
        RECT r{left, top, right, bottom};
        FillRect(dc, &r, GetSysColorBrush(color));
    };
    // The order matters at the corners: the dark lines are drawn later and cover the ends of the
    // light ones.
    line(0, 0, client.right, 1, COLOR_BTNFACE);
    line(0, 0, 1, client.bottom, COLOR_BTNFACE);
    line(1, 1, client.right - 1, 2, COLOR_WINDOW);
    line(1, 1, 2, client.bottom - 1, COLOR_WINDOW);
    line(0, client.bottom - 1, client.right, client.bottom, COLOR_3DDKSHADOW);
    line(client.right - 1, 0, client.right, client.bottom, COLOR_3DDKSHADOW);
    line(1, client.bottom - 2, client.right - 1, client.bottom - 1, COLOR_BTNSHADOW);
    line(client.right - 2, 1, client.right - 1, client.bottom - 1, COLOR_BTNSHADOW);
    RECT inner{2, 2, client.right - 2, client.bottom - 2};
    FrameRect(dc, &inner, GetSysColorBrush(COLOR_BTNFACE));
    const COLORREF back = GetSysColor(COLOR_WINDOW);
    HBRUSH backBrush = GetSysColorBrush(COLOR_WINDOW);
    // The space between the list and the frame.
    RECT gap{3, 3, client.right - 3, client.bottom - 3};
    FillRect(dc, &gap, backBrush);
    if (HasNavBars) {
        const std::vector<bool>& bits = NavGlyphBits();
        // The glyphs follow the screen's pixels per inch, also between whole multiples.
        const int gw = std::max(kGlyphWidth, ScaleToScreenDpi(kGlyphWidth));
        const int gh = std::max(kGlyphHeight, ScaleToScreenDpi(kGlyphHeight));
        for (int b = 0; b < 6; ++b) {
            const RECT& r = ButtonRects[b];
            if (bits.empty())
                continue;
            const COLORREF ink = GetSysColor(ButtonCanAct(b) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
            HBRUSH brush = CreateSolidBrush(ink);
            const int x0 = r.left + (r.right - r.left - gw) / 2, y0 = r.top + (r.bottom - r.top - gh) / 2;
            // Each target pixel looks up its nearest source pixel. At double size, x 7 and y 5 of
            // button 2 read row 5 * 10 / 20 = 2 and column 7 * 9 / 18 = 3, so the bit is 2 * 54 +
            // 2 * 9 + 3 = 129.
            for (int y = 0; y < gh; ++y)
                for (int x = 0; x < gw; ++x)
                    if (bits[static_cast<std::size_t>(y * kGlyphHeight / gh * kGlyphWidth * kGlyphCount +
                                                      b * kGlyphWidth + x * kGlyphWidth / gw)]) {
                        RECT pixel{x0 + x, y0 + y, x0 + x + 1, y0 + y + 1};
                        FillRect(dc, &pixel, brush);
                    }
            // Created brushes must be deleted here; those from GetSysColorBrush belong to the
            // system and must not be.
            DeleteObject(brush);
        }
    }
    HGDIOBJ oldFont = SelectObject(dc, font_);
    for (int row = 0; row < VisibleRows; ++row) {
        const int index = TopIndex + row;
        RECT r{ListRect.left, ListRect.top + row * RowHeight, ListRect.right, ListRect.top + (row + 1) * RowHeight};
        const bool selected = index == SelIndex;
        // Filled before the index test, so a row without a string is still painted.
        FillRect(dc, &r, selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : backBrush);
        if (index >= static_cast<int>(Strings.size()))
            continue;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT text{r.left + 17, r.top + 3, r.right - 17, r.bottom};
        std::u16string s = Strings[static_cast<std::size_t>(index)];
        // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
        DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
    (void)back;
}

// Messages that end in return are finished here; those that break go on to the base class.
void TBrowseStrListForm::ControlProc(TMessage& m) {
    switch (m.Msg) {
        case WM_ERASEBKGND:
            // Reports the background as erased, because PaintOnDC fills it and erasing first would
            // flicker.
            m.Result = 1;
            return;
        case WM_SETFOCUS:
            TPopupStayOnTopForm::ControlProc(m);
            // A caret belongs to the window with the focus, so it is made here and destroyed when
            // the focus goes. Its height is that of the text.
            CreateCaret(Handle(), nullptr, 1, RowHeight - 6);
            hasCaret_ = true;
            PlaceCaret();
            ShowCaret(Handle());
            return;
        case WM_KILLFOCUS:
            if (hasCaret_)
                DestroyCaret();
            hasCaret_ = false;
            break;
        case WM_TIMER:
            if (m.WParam == kRepeatTimer) {
                RepeatTick();
                return;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // The casts to short keep the sign: while the mouse is captured, a pointer left of the
            // window has negative coordinates.
            const POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
            const int row = RowAt(p);
            if (row >= 0) {
                SelectIndex(row);
            } else {
                const int button = ButtonAt(p);
                if (button != kNoButton) {
                    // Pressing only records the button; the release or the timer scrolls. The
                    // capture makes sure the release arrives even outside the window.
                    PressedButton = button;
                    RepeatCount = 0;
                    SetCapture(Handle());
                }
            }
            PressSeen = true;
            m.Result = 0;
            return;
        }
        case WM_MOUSEMOVE:
            // The selection follows the pointer while no mouse button is down.
            if (PressedButton == kNoButton && !(m.WParam & MK_LBUTTON)) {
                const POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
                const int row = RowAt(p);
                if (row >= 0)
                    SelectIndex(row);
            }
            break;
        case WM_LBUTTONUP: {
            // A release without a press seen here, such as that of the click which opened the
            // pop-up, must not pick a row.
            if (!PressSeen)
                break;
            PressSeen = false;
            const POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
            if (PressedButton == kNoButton) {
                if (RowAt(p) >= 0) {
                    Pick();
                    return;
                }
            } else {
                const int button = PressedButton;
                // The single-row buttons skip the step on release once the timer has scrolled, so
                // holding one doesn't end with an extra row. The others act on release in either
                // case.
                const bool repeating = button == 2 || button == 3;
                if (ButtonAt(p) == button && (!repeating || RepeatCount < 2))
                    ButtonAct(button);
                if (GetCapture() == Handle())
                    ReleaseCapture();
                PressedButton = kNoButton;
                RepeatCount = 0;
            }
            m.Result = 0;
            return;
        }
        case WM_KEYDOWN: {
            const int count = static_cast<int>(Strings.size());
            switch (m.WParam) {
                case VK_RETURN: Pick(); return;
                case VK_ESCAPE:
                    // Closes without calling the callback.
                    if (!closing_) {
                        closing_ = true;
                        Hide();
                        FreeLater();
                    }
                    return;
                case VK_UP: SelectIndex(SelIndex - 1); return;
                case VK_DOWN: SelectIndex(SelIndex + 1); return;
                // Pages overlap by one row, as with the buttons, but the step is at least 1.
                case VK_PRIOR: SelectIndex(SelIndex - std::max(1, VisibleRows - 1)); return;
                case VK_NEXT: SelectIndex(SelIndex + std::max(1, VisibleRows - 1)); return;
                case VK_HOME: SelectIndex(0); return;
                case VK_END: SelectIndex(count - 1); return;
                default: break;
            }
            break;
        }
        case WM_CHAR:
            // Enter, Escape and Backspace also arrive as characters below 32 and must not enter
            // the search.
            if (m.WParam >= 32) {
                TypeChar(static_cast<char16_t>(m.WParam));
                return;
            }
            break;
        default:
            break;
    }
    TPopupStayOnTopForm::ControlProc(m);
}

TBrowseStrListForm* BrowseStringListAt(const std::vector<std::u16string>& list, POINT at, TStringPick onPick) {
    if (list.empty())
        return nullptr;
    // The old pop-up is deleted before the new one is built, so its position is already stored
    // when the new constructor reads it.
    if (openBrowser)
        delete openBrowser;
    auto* form = new TBrowseStrListForm(list, std::move(onPick));
    form->Place(at);
    // The form releases itself after a pick or Escape, so callers must not keep the pointer beyond
    // that.
    return form;
}

TBrowseStrListForm* OpenStringBrowser() { return openBrowser; }

}  // namespace dialogs
