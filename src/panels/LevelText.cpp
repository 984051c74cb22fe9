/*
 * Edits the number text of a list level, in which an ordinary character stands for itself and a
 * low code is a placeholder for a level's number, drawn as a coloured chip. TLevelTextTokens holds
 * the text, caret, scroll position and token widths without touching the screen, while
 * TLevelTextEdit measures and paints the tokens and feeds keys, clicks and pasted text to them.
 * New tokens have width zero until measured, so an edit must be followed by the control's
 * Relayout, which Changed runs before it notifies OnTextChange. The free functions keep a level's
 * number style, text and indents in agreement.
 */
#include "panels/LevelText.h"

#include <algorithm>

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "model/FormatRecords.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"
#include "platform/Clipboard.h"
#include "platform/Controls.h"
#include "platform/Keyboard.h"
#include "platform/Kernel.h"
#include "platform/User.h"
#include "shell/ColorUtils.h"

namespace panels {

namespace {

bool IsPlaceholder(char16_t c) { return c < model::kListLevelCount; }

// A mixed value is a marker and not a distance, so it counts as zero before any arithmetic.
std::int32_t LevelTextIndentOrZero(const model::TListLevel& level, int attr) {
    const std::int32_t value = model::GetParFormatAttr(level.parFormat, attr);
    return value == model::kMixed ? 0 : value;
}

}  // namespace

COLORREF LevelPlaceholderColor(int placeholder) {
    static const COLORREF colours[] = {RGB(192, 192, 192), RGB(255, 255, 0),   RGB(0, 255, 0),
                                       RGB(255, 128, 255), RGB(204, 153, 255), RGB(153, 204, 255),
                                       RGB(255, 166, 0),   RGB(153, 204, 0),   RGB(255, 204, 153)};
    // Paint passes in any token below 32, so the index is clamped to the nine colours: 12, for
    // example, gets the last one.
    return colours[std::clamp(placeholder, 0, 8)];
}

// Text beyond the limit is cut off. The caret is set last because it is clamped to the new count.
void TLevelTextTokens::SetText(const std::u16string& text, int caret) {
    tokens_ = text.substr(0, kMaxLevelTextTokens);
    widths.assign(tokens_.size(), 0);
    SetCaret(caret);
}

void TLevelTextTokens::SetCaret(int caret) { caret_ = std::clamp(caret, 0, Count()); }

// A placeholder is a single token, so one keystroke removes the whole chip. False means that
// nothing was removed, and the control then beeps.
bool TLevelTextTokens::Backspace() {
    if (tokens_.empty() || caret_ <= 0)
        return false;
    --caret_;
    tokens_.erase(static_cast<std::size_t>(caret_), 1);
    // widths runs parallel to the tokens, so the same index leaves both; the size test allows for
    // widths being shorter.
    if (static_cast<int>(widths.size()) > caret_)
        widths.erase(widths.begin() + caret_);
    return true;
}

bool TLevelTextTokens::Delete() {
    if (tokens_.empty() || caret_ >= Count())
        return false;
    tokens_.erase(static_cast<std::size_t>(caret_), 1);
    if (static_cast<int>(widths.size()) > caret_)
        widths.erase(widths.begin() + caret_);
    return true;
}

bool TLevelTextTokens::Type(char16_t c) {
    if (Count() >= kMaxLevelTextTokens)
        return false;
    tokens_.insert(static_cast<std::size_t>(caret_), 1, c);
    widths.insert(widths.begin() + std::min<int>(caret_, static_cast<int>(widths.size())), 0);
    ++caret_;
    return true;
}

// Stops at the first control character instead of skipping it, because a code below 32 would be
// taken for a placeholder: "ab", a tab and "cd" insert just "ab". It also stops when the text is
// full, and returns how many characters went in.
int TLevelTextTokens::Paste(const std::u16string& text) {
    int inserted = 0;
    for (const char16_t c : text.substr(0, kMaxLevelTextTokens)) {
        if (c < 32 || !Type(c))
            break;
        ++inserted;
    }
    return inserted;
}

// A placeholder already in the text is moved to the caret, not duplicated. With A, the placeholder
// and B and the caret at 3, removal leaves AB with the caret at 2, and insertion then gives A, B,
// placeholder with the caret at 3. Removing first also lets a placeholder move within a full text.
void TLevelTextTokens::InsertPlaceholder(int placeholder) {
    const char16_t p = static_cast<char16_t>(placeholder);
    const std::size_t at = tokens_.find(p);
    if (at != std::u16string::npos) {
        tokens_.erase(at, 1);
        if (at < widths.size())
            widths.erase(widths.begin() + static_cast<std::ptrdiff_t>(at));
        if (static_cast<int>(at) < caret_)
            --caret_;
    }
    if (Count() >= kMaxLevelTextTokens)
        return;
    tokens_.insert(static_cast<std::size_t>(caret_), 1, p);
    widths.insert(widths.begin() + std::min<int>(caret_, static_cast<int>(widths.size())), 0);
    ++caret_;
}

// Counts the tokens that fit from firstVisible on. The first counts whatever its width, so a text
// with tokens gives at least 1. With 50 pixels between the insets and tokens 20 wide, two fit (40)
// and the third does not (60). Widths are read unchecked, so there must be one for each token and
// firstVisible must be in range.
int TLevelTextTokens::VisibleCount(int controlWidth) const {
    if (tokens_.empty())
        return 0;
    int count = 1;
    int sum = widths[static_cast<std::size_t>(firstVisible)];
    for (int i = firstVisible + 1; i < Count(); ++i) {
        sum += widths[static_cast<std::size_t>(i)];
        if (sum > controlWidth - 2 * kLevelTextInset)
            break;
        ++count;
    }
    return count;
}

// Returns a caret position, not the token under the mouse: a click in a token's left half goes
// before it, one in the right half after it. With widths 10 and 20, measured from the inset, x
// below 5 gives the first position, 5 to 19 the second, and 20 or more the one after both.
int TLevelTextTokens::HitTest(int x, int controlWidth) const {
    const int visible = VisibleCount(controlWidth);
    if (visible == 0)
        return firstVisible;
    int left = kLevelTextInset;
    for (int i = firstVisible; i < firstVisible + visible; ++i) {
        const int width = widths[static_cast<std::size_t>(i)];
        if (left + width / 2 > x)
            return i;
        left += width;
    }
    return firstVisible + visible;
}

void TLevelTextTokens::Relayout(int first, int controlWidth) {
    // Sizing widths and clamping firstVisible come first, because VisibleCount indexes with both.
    widths.resize(tokens_.size(), 0);
    firstVisible = std::clamp(first, 0, std::max(0, Count() - 1));
    while (firstVisible > 0 && Count() < firstVisible + VisibleCount(controlWidth))
        --firstVisible;
    // Scrolls back until a caret left of the view is at its start.
    while (firstVisible > 0 && caret_ < firstVisible)
        --firstVisible;
    // Scrolls on until the caret is no further than just behind the last visible token. With five
    // tokens, two fitting at a time, and the caret at 5, firstVisible goes from 0 to 3, where 3 +
    // 2 reaches the caret.
    while (firstVisible < Count() - 1 && firstVisible + VisibleCount(controlWidth) < caret_)
        ++firstVisible;
}

// Sums only the tokens between the first visible one and the caret, so the result is right only
// after Relayout has measured and scrolled.
int TLevelTextTokens::CaretX() const {
    int x = kLevelTextInset;
    for (int i = firstVisible; i < caret_ && i < static_cast<int>(widths.size()); ++i)
        x += widths[static_cast<std::size_t>(i)];
    return x;
}

bool IsLevelTextDelimiter(char16_t c) {
    // Turning away codes below 9 keeps the level placeholders 0 to 8 from counting as delimiters.
    if (c < 9 || c > 255)
        return false;
    if ((c >= 9 && c <= 14) || c == 16 || (c >= 18 && c <= 20) || c == 0x20)
        return true;
    // The gaps between the ranges are deliberate to the result: digits and letters, but also the
    // ampersand, apostrophe and grave accent, are not delimiters.
    if ((c >= 0x21 && c <= 0x25) || (c >= 0x28 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x5F) ||
        (c >= 0x7B && c <= 0x7E))
        return true;
    // The program's delimiter table is indexed by code: its code-page punctuation entries.
    switch (c) {
    case 0x80: case 0x82: case 0x84: case 0x85: case 0x93: case 0x94: case 0x99:
    case 0xA9: case 0xAB: case 0xAE: case 0xBB: return true;
    default: return false;
    }
}

// Keeps the text in step with the style: None takes the level's own placeholder out, and another
// style puts it in if it is missing. A placeholder already present stays where it is.
void SetLevelNumberStyle(model::TListLevel& level, int ownLevel, int style) {
    level.numberStyle = style;
    const char16_t own = static_cast<char16_t>(ownLevel);
    std::u16string& text = level.numberText;
    const std::size_t at = text.find(own);
    if (style == model::ListNumberStyle::None) {
        if (at != std::u16string::npos)
            text.erase(at, 1);
        return;
    }
    if (at != std::u16string::npos)
        return;
    // The placeholder goes at the end, unless the text ends in a delimiter that stands alone or
    // follows another one; then it goes before that last delimiter. So ")" gets it in front and
    // "()" gets it between the brackets, while a higher level's placeholder followed by "." gets
    // it after the dot, as in 1.1.
    std::size_t where = text.size();
    if (!text.empty() && IsLevelTextDelimiter(text.back())) {
        const bool alone = text.size() == 1;
        const bool delimiterBefore = !alone && IsLevelTextDelimiter(text[text.size() - 2]);
        if (alone || delimiterBefore)
            where = text.size() - 1;
    }
    text.insert(where, 1, own);
}

// The counterpart of SetLevelNumberStyle for edits to the text: once the level's own placeholder
// is gone, the style becomes None. While it is present the style is left alone.
void LevelTextEdited(model::TListLevel& level, int ownLevel, const std::u16string& text) {
    level.numberText = text;
    if (text.find(static_cast<char16_t>(ownLevel)) == std::u16string::npos &&
        level.numberStyle != model::ListNumberStyle::None)
        level.numberStyle = model::ListNumberStyle::None;
}

void SetLevelTextPosition(model::TListLevel& level, std::int32_t textPosition) {
    // Read before the left indent changes, because the number's position is the left indent plus
    // the first-line indent. With indents 720 and -360 the number is at 360; moving the text to
    // 1080 makes the first-line indent -720, and the number stays at 360.
    const std::int32_t number = LevelNumberPosition(level);
    model::SetParFormatAttr(level.parFormat, model::ParAttr::LeftIndent, textPosition);
    model::SetParFormatAttr(level.parFormat, model::ParAttr::FirstIndent, number - textPosition);
}

void SetLevelNumberPosition(model::TListLevel& level, std::int32_t numberPosition) {
    const std::int32_t left = LevelTextIndentOrZero(level, model::ParAttr::LeftIndent);
    // Written back so that a mixed left indent really becomes the zero that the first-line indent
    // is computed from.
    model::SetParFormatAttr(level.parFormat, model::ParAttr::LeftIndent, left);
    model::SetParFormatAttr(level.parFormat, model::ParAttr::FirstIndent, numberPosition - left);
}

std::int32_t LevelNumberPosition(const model::TListLevel& level) {
    return LevelTextIndentOrZero(level, model::ParAttr::LeftIndent) + LevelTextIndentOrZero(level, model::ParAttr::FirstIndent);
}

std::int32_t LevelTextPosition(const model::TListLevel& level) { return LevelTextIndentOrZero(level, model::ParAttr::LeftIndent); }

std::int32_t LevelStartMinimum(int style) { return style >= 1 && style <= 7 ? 1 : 0; }

}  // namespace panels

// ---- TLevelTextEdit

namespace panels {

const TClass TLevelTextEditClass{"TLevelTextEdit", &TCustomControlClass, &CreateComponent<TLevelTextEdit>, {}, {}, {}};

TLevelTextEdit::TLevelTextEdit(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }

// Measures each token in the control's font, lets the tokens settle the scroll position, then
// repaints and moves the caret. The widths are kept, so this must run again after a change of
// text, font or control width.
void TLevelTextEdit::Relayout(int first) {
    Canvas.Font()->Assign(&Font);
    Tokens.widths.assign(static_cast<std::size_t>(Tokens.Count()), 0);
    for (int i = 0; i < Tokens.Count(); ++i) {
        const char16_t c = Tokens.Token(i);
        std::u16string shown(1, c);
        if (c < 32) {
            COLORREF colour = 0;
            // A placeholder is measured by its display text; without a callback, or with an empty
            // text, it takes no room. The colour matters only when painting.
            shown = PlaceholderDisplay ? PlaceholderDisplay(c, colour) : std::u16string();
        }
        Tokens.widths[static_cast<std::size_t>(i)] = shown.empty() ? 0 : Canvas.TextWidthW(shown);
    }
    Tokens.Relayout(first, Width());
    Invalidate();
    PlaceCaret();
}

void TLevelTextEdit::PlaceCaret() {
    // The system caret exists only while the control has the focus.
    if (!hasCaret_ || !Handle())
        return;
    Canvas.Font()->Assign(&Font);
    SetCaretPos(Tokens.CaretX(), (Height() - Canvas.TextHeight()) / 2);
}

void TLevelTextEdit::Paint(HDC dc) {
    (void)dc;
    // The caret is drawn onto the window itself, so it is hidden during painting to leave no
    // traces. Hiding is counted by the system, so it needs the matching ShowCaret at the end.
    if (hasCaret_)
        HideCaret(Handle());
    const int w = Width(), h = Height();
    // Everything is drawn off screen and copied in one go, which avoids flicker. The bitmap is at
    // least one pixel each way, even for an empty control.
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(std::max(1, w), std::max(1, h));
    TCanvas& c = *bitmap.GetCanvas();
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    c.Brush()->SetColor(static_cast<TColor>(window));
    c.FillRect(RECT{0, 0, w, h});
    // LineTo leaves out its end point, so an end of w draws up to pixel w - 1.
    auto line = [&](COLORREF colour, int x0, int y0, int x1, int y1) {
        c.Pen()->SetColor(static_cast<TColor>(colour));
        c.MoveTo(x0, y0);
        c.LineTo(x1, y1);
    };
    // The sunken frame.
    line(RGB(128, 128, 128), 0, h - 1, 0, 0);
    line(RGB(128, 128, 128), 0, 0, w, 0);
    line(window, 0, h - 1, w, h - 1);
    line(window, w - 1, 0, w - 1, h);
    line(RGB(64, 64, 64), 1, h - 2, 1, 1);
    line(RGB(64, 64, 64), 1, 1, w - 1, 1);
    line(RGB(192, 192, 192), 1, h - 2, w - 1, h - 2);
    line(RGB(192, 192, 192), w - 2, 1, w - 2, h - 1);
    c.Font()->Assign(&Font);
    const int top = (h - c.TextHeight()) / 2;
    int x = kLevelTextInset;
    for (int i = Tokens.firstVisible; i < Tokens.Count(); ++i) {
        const int width = Tokens.widths[static_cast<std::size_t>(i)];
        // This is VisibleCount's limit with the left inset already in x, except that a first token
        // too wide for the control is counted there but not drawn here.
        if (x + width > w - kLevelTextInset)
            break;
        const char16_t token = Tokens.Token(i);
        std::u16string shown(1, token);
        COLORREF back = window;
        if (token < 32) {
            // This is the starting colour, which the callback can replace through its reference
            // parameter.
            COLORREF colour = LevelPlaceholderColor(token);
            shown = PlaceholderDisplay ? PlaceholderDisplay(token, colour) : std::u16string();
            back = AdjustColorToBackground(colour, window);
        }
        // The text is drawn on the brush: the chip's colour or the window's.
        c.Brush()->SetColor(static_cast<TColor>(back));
        c.Font()->SetColor(static_cast<TColor>(GetSysColor(COLOR_WINDOWTEXT)));
        if (!shown.empty())
            c.TextOutW(x, top, shown);
        x += width;
    }
    Canvas.CopyRect(RECT{0, 0, w, h}, &c, RECT{0, 0, w, h});
    if (hasCaret_)
        ShowCaret(Handle());
}

void TLevelTextEdit::ControlProc(TMessage& message) {
    switch (message.Msg) {
    case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move the focus. Tab is not asked for,
        // so it still leaves the control.
        message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return;
    case WM_SETFOCUS:
        TCustomControl::ControlProc(message);
        Canvas.Font()->Assign(&Font);
        // The caret is as tall as the font, so the font is assigned first. hasCaret_ must be set
        // before PlaceCaret, which otherwise returns at once, and a new caret stays hidden until
        // ShowCaret.
        CreateCaret(Handle(), nullptr, 1, Canvas.TextHeight());
        hasCaret_ = true;
        PlaceCaret();
        ShowCaret(Handle());
        return;
    case WM_KILLFOCUS:
        TCustomControl::ControlProc(message);
        if (hasCaret_) {
            HideCaret(Handle());
            DestroyCaret();
            hasCaret_ = false;
        }
        return;
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
        // A nonzero result stops further handling, which could set another cursor.
        message.Result = 1;
        return;
    default:
        TCustomControl::ControlProc(message);
    }
}

void TLevelTextEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    // A hit is within the visible range or just behind it, so no scrolling is needed.
    Tokens.SetCaret(Tokens.HitTest(x, Width()));
    if (IsFocusable())
        TakeFocus();
    // Needed when the control already had the focus, since no focus message then places the caret.
    PlaceCaret();
}

void TLevelTextEdit::KeyDown(WORD& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    // The modifiers are compared as a whole, so Ctrl+Shift+V does not paste.
    const TShiftState mods = shift & (ssShift | ssCtrl | ssAlt);
    switch (key) {
    case VK_BACK:
        if (Tokens.Backspace())
            Changed();
        else
            MessageBeep(static_cast<UINT>(-1));
        break;
    case VK_DELETE:
        if (Tokens.Delete())
            Changed();
        else
            MessageBeep(static_cast<UINT>(-1));
        break;
    // Caret moves call Relayout only to scroll the caret into view; the text is unchanged, so
    // OnTextChange is not called.
    case VK_HOME: Tokens.Home(); Relayout(Tokens.firstVisible); break;
    case VK_END: Tokens.End(); Relayout(Tokens.firstVisible); break;
    case VK_LEFT: Tokens.Left(); Relayout(Tokens.firstVisible); break;
    case VK_RIGHT: Tokens.Right(); Relayout(Tokens.firstVisible); break;
    case VK_INSERT:
        if (mods == ssShift)
            PasteFromClipboard();
        break;
    case 'V':
        if (mods == ssCtrl)
            PasteFromClipboard();
        break;
    default: break;
    }
}

void TLevelTextEdit::KeyPress(char16_t& key) {
    TCustomControl::KeyPress(key);
    // Backspace and Ctrl+V also arrive here as control characters after KeyDown has handled them,
    // and a code this low would be stored as a placeholder.
    if (key <= 31)
        return;
    if (Tokens.Type(key))
        Changed();
    else
        MessageBeep(static_cast<UINT>(-1));
}

void TLevelTextEdit::PasteFromClipboard() {
    if (!OpenClipboard(Handle() != nullptr ? Handle() : nullptr))
        return;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        const SIZE_T bytes = GlobalSize(data);
        if (const auto* text = static_cast<const char16_t*>(GlobalLock(data))) {
            // The block's size limits the read, as the data might lack a terminator. The block can
            // also be larger than its text, so the copy is cut at the first null: 20 bytes holding
            // "ab" give at most 10 characters, then 2.
            std::size_t length = std::min<std::size_t>(kMaxLevelTextTokens, bytes / 2);
            std::u16string pasted(text, length);
            GlobalUnlock(data);
            if (const std::size_t end = pasted.find(u'\0'); end != std::u16string::npos)
                pasted.resize(end);
            Tokens.Paste(pasted);
            Changed();
        }
    }
    // Other programs cannot open the clipboard until this runs, so nothing may return early once
    // it is open.
    CloseClipboard();
}

void TLevelTextEdit::Changed() {
    // Comes before the notification, so the handler finds measured widths and the caret in view.
    Relayout(Tokens.firstVisible);
    if (OnTextChange)
        OnTextChange(this);
}

}  // namespace panels
