// The EDIT class: single- and multi-line text with a caret, selection by keys and mouse, word
// moves, single-level undo, the clipboard messages, a text limit and password characters.
//
// Multi-line text keeps its "\r\n" line ends; without horizontal scrolling (ES_AUTOHSCROLL or
// WS_HSCROLL) its lines wrap at word boundaries. A password edit never lets its text out
// through the clipboard, and the buffers that held its text are zeroed before they are freed.

#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/Menus.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/ControlCommon.h"
#include "platform/controls/EditClipboard.h"
#include "platform/controls/SecureText.h"

namespace platform::controls {
namespace {

constexpr int kDefaultLimit = 30000;
// One below the largest int, so the limit still fits the int that holds it.
constexpr int kNoLimit = 0x7FFFFFFE;

// A stretch of EditState::text as an index and a count. After a wrap the next line starts right
// where this one stops; after a hard line end it starts two units later, past the "\r\n".
struct Line {
    int start = 0;
    int length = 0;  // without its line end
};

// All that one edit window knows. The anchor and caret are indices between 0 and the text's
// length, in either order, so code that needs a range goes through SelMin and SelMax. The lines
// hold good only while layoutDirty is false; whatever changes the text, font, margins or window
// size must set it.
struct EditState {
    ~EditState() {
        Wipe(text);
        Wipe(undoText);
    }
    SecureText text;
    int anchor = 0;  // the fixed end of the selection
    int caret = 0;   // the moving end
    int limit = kDefaultLimit;
    bool modified = false;
    SecureText undoText;
    int undoAnchor = 0, undoCaret = 0;
    bool canUndo = false;
    bool typing = false;  // the undo snapshot covers a run of typing still going on
    char16_t passwordChar = 0;
    HFONT font = nullptr;
    // 0 means not measured yet; EnsureMetrics fills it together with tabWidth.
    int lineHeight = 0;
    int leftMargin = 1, rightMargin = 1;
    int xOffset = 0;    // horizontal scroll in pixels
    int firstLine = 0;  // multi-line: the top visible line
    bool focused = false;
    bool mouseSelecting = false;
    std::vector<Line> lines;
    bool layoutDirty = true;
    // Pixel widths by the character as drawn, so they must be cleared when the font or the
    // password character changes.
    std::unordered_map<char16_t, int> widths;
    int tabWidth = 0;
};

bool MultiLine(HWND hwnd) {
    return (StyleOf(hwnd) & ES_MULTILINE) != 0;
}
int Length(const EditState& s) {
    return static_cast<int>(s.text.size());
}
int SelMin(const EditState& s) {
    return std::min(s.anchor, s.caret);
}
int SelMax(const EditState& s) {
    return std::max(s.anchor, s.caret);
}

// ---- measuring ----

class MeasureDc {
public:
    // Borrows the screen DC with the font selected, so text can be measured outside a paint. The
    // destructor puts the old font back before it releases the DC.
    explicit MeasureDc(HFONT font) : dc_(GetDC(nullptr)) { old_ = SelectObject(dc_, DrawingFont(font)); }
    ~MeasureDc() {
        SelectObject(dc_, old_);
        ReleaseDC(nullptr, dc_);
    }
    HDC dc() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// Measures once per font: a non-zero lineHeight marks both values as current. Both are kept at 1
// or more because the layout and hit-testing code divides by them. An average character width of 7
// gives tab stops every 56 pixels.
void EnsureMetrics(EditState& s) {
    if (s.lineHeight)
        return;
    MeasureDc m(s.font);
    TEXTMETRICW tm;
    GetTextMetricsW(m.dc(), &tm);
    s.lineHeight = std::max<int>(tm.tmHeight, 1);
    s.tabWidth = std::max<int>(tm.tmAveCharWidth * 8, 1);
}

char16_t Shown(const EditState& s, char16_t c) {
    return s.passwordChar ? s.passwordChar : c;
}

// Measures one UTF-16 unit on its own and remembers the result. Line widths are sums of these
// values, so layout, hit testing, caret and selection band agree with one another.
int CharWidth(EditState& s, char16_t c) {
    c = Shown(s, c);
    auto it = s.widths.find(c);
    if (it != s.widths.end())
        return it->second;
    MeasureDc m(s.font);
    SIZE size{};
    GetTextExtentPoint32W(m.dc(), &c, 1, &size);
    s.widths.emplace(c, size.cx);
    return size.cx;
}

// The width of text[from, to) on a line that starts at lineStart (tabs go to the next stop).
int TextWidth(EditState& s, bool multiLine, int from, int to) {
    int x = 0;
    for (int i = from; i < to; ++i) {
        char16_t c = s.text[static_cast<std::size_t>(i)];
        // With stops every 56 pixels, a tab at x = 60 goes to (60 / 56 + 1) * 56 = 112, and one
        // exactly at 56 also goes to 112, so a tab has a width even on a stop. Needs tabWidth,
        // which EditLayout has measured.
        if (c == u'\t' && multiLine && !s.passwordChar)
            x = (x / s.tabWidth + 1) * s.tabWidth;
        else
            x += CharWidth(s, c);
    }
    return x;
}

RECT FormatRect(HWND hwnd, const EditState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    r.left += s.leftMargin;
    r.right -= s.rightMargin;
    // Margins wider than the window give an empty rectangle instead of a negative width.
    if (r.right < r.left)
        r.right = r.left;
    return r;
}

bool Wraps(HWND hwnd) {
    DWORD style = StyleOf(hwnd);
    return (style & ES_MULTILINE) && !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
}

// Anything but blanks, tabs and line-end characters counts, so punctuation belongs to the word it
// touches.
bool IsWordChar(char16_t c) {
    return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n';
}

// Rebuilds the line table when something has marked it dirty, and otherwise costs nothing, so
// callers simply call it before they use the lines. Each "\r\n" closes a paragraph, and a wrapping
// edit cuts each paragraph further to the width of the formatting rectangle. The table has at
// least one line afterwards, even for empty text, which is why callers can index it without a
// check.
void EditLayout(HWND hwnd, EditState& s) {
    if (!s.layoutDirty)
        return;
    EnsureMetrics(s);
    s.layoutDirty = false;
    s.lines.clear();
    int n = Length(s);
    if (!MultiLine(hwnd)) {
        // A single-line edit is one line over the whole text, whatever characters it holds.
        s.lines.push_back({0, n});
        return;
    }
    bool wrap = Wraps(hwnd);
    RECT fr = FormatRect(hwnd, s);
    int width = fr.right - fr.left;
    int start = 0;
    for (;;) {
        int end = start;
        // Only the pair "\r\n" ends a paragraph; a lone '\r' or '\n' stays in the line as an
        // ordinary character.
        while (end < n && !(s.text[static_cast<std::size_t>(end)] == u'\r' && end + 1 < n &&
                            s.text[static_cast<std::size_t>(end) + 1] == u'\n'))
            ++end;
        // One paragraph [start, end): wrapped into lines at word boundaries.
        int lineStart = start;
        // With no width to wrap into, the paragraph is kept whole.
        while (wrap && width > 0 && lineStart < end) {
            int x = 0, i = lineStart, lastBreak = -1;
            while (i < end) {
                char16_t c = s.text[static_cast<std::size_t>(i)];
                // The distance to the next tab stop, in step with TextWidth: at x = 60 with stops
                // every 56 pixels it is 56 - 4 = 52, which again ends at 112.
                int w = c == u'\t' ? s.tabWidth - x % s.tabWidth : CharWidth(s, c);
                // The first character of a line is accepted even when it is too wide; otherwise
                // the line would be empty and the loop would not advance.
                if (x + w > width && i > lineStart)
                    break;
                x += w;
                ++i;
                // The break lies after the blank, so blanks stay at the end of the upper line and
                // the next one starts with a word.
                if (!IsWordChar(c))
                    lastBreak = i;
            }
            // The remainder fits; it is added after the loop as the paragraph's last line.
            if (i >= end)
                break;
            // Cuts at the last blank, or in mid-word when the line has none. If 8 equally wide
            // characters fit, "hello world" stops at i = 8 with lastBreak = 6, giving the lines
            // {0, 6} and {6, 5}.
            int cut = lastBreak > lineStart ? lastBreak : i;
            s.lines.push_back({lineStart, cut - lineStart});
            lineStart = cut;
        }
        // Also reached with an empty paragraph, which yields a line of length 0. Text "a\r\n"
        // therefore has two lines, {0, 1} and {3, 0}, and the caret can stand on the second.
        s.lines.push_back({lineStart, end - lineStart});
        if (end >= n)
            break;
        start = end + 2;
    }
}

// Binary search for the last line that starts at or before the index. An index on a wrap boundary
// belongs to the lower line, one inside a "\r\n" to the line it ends, and one past the text to the
// last line.
int LineOf(HWND hwnd, EditState& s, int index) {
    EditLayout(hwnd, s);
    int lo = 0, hi = static_cast<int>(s.lines.size()) - 1;
    while (lo < hi) {
        // Rounds up, because lo = mid must make progress: with lo = 0 and hi = 1, rounding down
        // would give mid = 0 for good.
        int mid = (lo + hi + 1) / 2;
        if (s.lines[static_cast<std::size_t>(mid)].start <= index)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The x of a line's start in client coordinates, after alignment and scrolling.
int LineLeft(HWND hwnd, EditState& s, const Line& line) {
    RECT fr = FormatRect(hwnd, s);
    DWORD style = StyleOf(hwnd);
    int x = fr.left - s.xOffset;
    if (style & (ES_CENTER | ES_RIGHT)) {
        // Only spare room shifts the line. In a width of 100, a line of 60 moves 40 to the right
        // when right-aligned and 20 when centred; a line wider than the rectangle starts at its
        // left edge.
        int free = (fr.right - fr.left) - TextWidth(s, MultiLine(hwnd), line.start, line.start + line.length);
        if (free > 0)
            x += (style & ES_RIGHT) ? free : free / 2;
    }
    return x;
}

// Client coordinates of the top left of a character. LineOf runs the layout first, so the line
// table is current before it is indexed. Results can lie outside the window when the line or
// column is scrolled away.
POINT PosFromChar(HWND hwnd, EditState& s, int index) {
    int li = LineOf(hwnd, s, index);
    const Line& line = s.lines[static_cast<std::size_t>(li)];
    RECT fr = FormatRect(hwnd, s);
    // An index inside the line end is held at the end of the visible text.
    int x = LineLeft(hwnd, s, line) + TextWidth(s, MultiLine(hwnd), line.start, std::min(index, line.start + line.length));
    int y = fr.top + (li - s.firstLine) * s.lineHeight;
    return {x, y};
}

// The counterpart of PosFromChar: picks the line from y, then walks its characters adding widths
// just as TextWidth does. Points beyond the text are pulled to the nearest line and to that line's
// start or end, so the result is a valid index.
int CharFromPos(HWND hwnd, EditState& s, POINT p) {
    EditLayout(hwnd, s);
    RECT fr = FormatRect(hwnd, s);
    // Points above the rectangle need their own case: integer division rounds toward zero, so -5 /
    // 16 would give 0 and not the line above. The -1 lets a drag past the top edge reach the line
    // before the first visible one.
    int li = s.firstLine + (p.y < fr.top ? -1 : (p.y - fr.top) / s.lineHeight);
    li = std::clamp(li, 0, static_cast<int>(s.lines.size()) - 1);
    const Line& line = s.lines[static_cast<std::size_t>(li)];
    int left = LineLeft(hwnd, s, line);
    bool tabs = MultiLine(hwnd) && !s.passwordChar;
    int x = 0;  // from the line's start, as TextWidth counts
    for (int i = line.start; i < line.start + line.length; ++i) {
        char16_t c = s.text[static_cast<std::size_t>(i)];
        int next = c == u'\t' && tabs ? (x / s.tabWidth + 1) * s.tabWidth : x + CharWidth(s, c);
        // The middle of the character decides. One that spans 10 to 18 has its middle at 14, so x
        // = 13 gives the index before it and x = 14 goes on to the next.
        if (p.x < left + (x + next) / 2)
            return i;
        x = next;
    }
    return line.start + line.length;
}

// Counts whole lines and reports at least 1, so that paging moves even in a very low window. The
// line height must already be measured, as it is the divisor.
int VisibleLines(HWND hwnd, EditState& s) {
    RECT fr = FormatRect(hwnd, s);
    return std::max(1, static_cast<int>((fr.bottom - fr.top) / s.lineHeight));
}

void UpdateScrollBars(HWND hwnd, EditState& s) {
    DWORD style = StyleOf(hwnd);
    if (!(style & ES_MULTILINE) || !(style & WS_VSCROLL))
        return;
    SCROLLINFO si;
    // SIF_DISABLENOSCROLL greys the bar when all lines fit instead of hiding it, so the client
    // width, and with it the wrapping, does not change.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    // The range is inclusive, hence the index of the last line and not the count.
    si.nMax = static_cast<int>(s.lines.size()) - 1;
    si.nPage = static_cast<UINT>(VisibleLines(hwnd, s));
    si.nPos = s.firstLine;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void PlaceCaret(HWND hwnd, EditState& s) {
    // The system caret is shared between windows; an edit without the focus would move a caret
    // that is not its own.
    if (!s.focused)
        return;
    POINT p = PosFromChar(hwnd, s, s.caret);
    SetCaretPos(p.x, p.y);
}

// Scrolls so that the caret is in view.
void ScrollToCaret(HWND hwnd, EditState& s) {
    EditLayout(hwnd, s);
    RECT fr = FormatRect(hwnd, s);
    int li = LineOf(hwnd, s, s.caret);
    int oldFirst = s.firstLine, oldX = s.xOffset;
    if (MultiLine(hwnd)) {
        int visible = VisibleLines(hwnd, s);
        if (li < s.firstLine)
            s.firstLine = li;
        else if (li >= s.firstLine + visible)
            s.firstLine = li - visible + 1;
        s.firstLine = std::clamp(s.firstLine, 0, std::max(0, static_cast<int>(s.lines.size()) - 1));
    }
    const Line& line = s.lines[static_cast<std::size_t>(li)];
    int x = TextWidth(s, MultiLine(hwnd), line.start, s.caret);  // from the line's start, unscrolled
    int width = fr.right - fr.left;
    // Overshoots by a quarter of the width so that typing at an edge does not scroll on every
    // character. In a width of 100, a caret at 120 sets the offset to 120 - 100 + 25 = 45; going
    // back to 30 then sets it to 30 - 25 = 5.
    if (x < s.xOffset)
        s.xOffset = std::max(0, x - width / 4);
    else if (x >= s.xOffset + width)
        s.xOffset = x - width + std::max(1, width / 4);
    // The redraw and the scroll notices go out only when the view has really moved.
    if (s.firstLine != oldFirst || s.xOffset != oldX) {
        Redraw(hwnd);
        if (s.firstLine != oldFirst) {
            UpdateScrollBars(hwnd, s);
            Notify(hwnd, EN_VSCROLL);
        }
        if (s.xOffset != oldX)
            Notify(hwnd, EN_HSCROLL);
    }
    // Needed even without scrolling, since the caret index may have changed within the view.
    PlaceCaret(hwnd, s);
}

// ---- changes ----

void SetSelection(HWND hwnd, EditState& s, int anchor, int caret) {
    int n = Length(s);
    anchor = std::clamp(anchor, 0, n);
    caret = std::clamp(caret, 0, n);
    // A caret never sits between the two units of a line end or a surrogate pair.
    auto fix = [&](int i) {
        if (i > 0 && i < n) {
            char16_t before = s.text[static_cast<std::size_t>(i) - 1], at = s.text[static_cast<std::size_t>(i)];
            // Steps back to the front of the pair: in "A\r\nB", index 2 becomes 1.
            if ((before == u'\r' && at == u'\n') || (before >= 0xD800 && before < 0xDC00 && at >= 0xDC00 && at < 0xE000))
                return i - 1;
        }
        return i;
    };
    anchor = fix(anchor);
    caret = fix(caret);
    // An unchanged selection returns early, so a run of typing also stays open.
    if (anchor == s.anchor && caret == s.caret)
        return;
    s.anchor = anchor;
    s.caret = caret;
    // Moving the caret ends the run of typing; the next character typed takes a fresh undo
    // snapshot.
    s.typing = false;
    Redraw(hwnd);
    ScrollToCaret(hwnd, s);
}

// Copies the whole text and the selection, replacing any earlier snapshot. It must run before the
// text is altered.
void TakeUndoSnapshot(EditState& s) {
    s.undoText = s.text;
    s.undoAnchor = s.anchor;
    s.undoCaret = s.caret;
    s.canUndo = true;
}

// The common end of every text change; the text, anchor and caret must already have their new
// values. The layout is rebuilt before EN_UPDATE, so a parent that asks for line data in its
// handler gets the new state. EN_CHANGE comes last, once the redraw has been requested and the
// caret placed.
void Changed(HWND hwnd, EditState& s) {
    s.layoutDirty = true;
    s.modified = true;
    EditLayout(hwnd, s);
    Notify(hwnd, EN_UPDATE);
    Redraw(hwnd);
    UpdateScrollBars(hwnd, s);
    ScrollToCaret(hwnd, s);
    Notify(hwnd, EN_CHANGE);
}

// Replaces the selection, keeping to the limit: text that does not fit is cut, and when any
// was cut the parent hears EN_MAXTEXT and the user a beep. False when nothing changed.
bool ReplaceSelection(HWND hwnd, EditState& s, std::u16string insert, bool canUndo, bool typing) {
    DWORD style = StyleOf(hwnd);
    if (!(style & ES_MULTILINE)) {
        // A single-line edit takes only what comes before the first line end, so inserting
        // "one\r\ntwo" adds "one".
        std::size_t lineEnd = insert.find_first_of(u"\r\n");
        if (lineEnd != std::u16string::npos)
            insert.resize(lineEnd);
    }
    // Both case conversions cover the letters A to Z alone; other letters pass unchanged.
    if (style & ES_UPPERCASE)
        for (auto& c : insert)
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - 32);
    if (style & ES_LOWERCASE)
        for (auto& c : insert)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
    int from = SelMin(s), to = SelMax(s);
    // The selected text is about to go, so its length counts as free. With a limit of 10, 9
    // characters and 3 of them selected, room is 10 - (9 - 3) = 4. It turns negative when the
    // limit was set below the present length, and then nothing of the insert is kept.
    long long room = static_cast<long long>(s.limit) - (Length(s) - (to - from));
    bool cut = false;
    if (static_cast<long long>(insert.size()) > room) {
        std::size_t keep = static_cast<std::size_t>(std::max<long long>(room, 0));
        // Drops the '\r' too when the cut would fall inside a line end, so no half of a pair is
        // stored.
        if (keep > 0 && keep < insert.size() && insert[keep - 1] == u'\r' && insert[keep] == u'\n')
            --keep;
        insert.resize(keep);
        cut = true;
    }
    if (cut) {
        Notify(hwnd, EN_MAXTEXT);
        MessageBeep(0);
    }
    // An empty insert over a selection is a deletion and goes on; without a selection there is
    // nothing to do.
    if (insert.empty() && from == to)
        return false;
    // The first character of a run of typing takes the snapshot and later ones keep it, so one
    // undo takes back the whole run.
    if (canUndo && !(typing && s.typing))
        TakeUndoSnapshot(s);
    s.text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), insert.data(), insert.size());
    s.anchor = s.caret = from + static_cast<int>(insert.size());
    s.typing = typing;
    Changed(hwnd, s);
    return true;
}

// Swaps the present state with the snapshot, so a second undo brings the undone change back. For
// the same reason canUndo stays true.
void Undo(HWND hwnd, EditState& s) {
    if (!s.canUndo)
        return;
    std::swap(s.text, s.undoText);
    std::swap(s.anchor, s.undoAnchor);
    std::swap(s.caret, s.undoCaret);
    s.typing = false;
    Changed(hwnd, s);
}

// Replaces the whole content as a fresh start: no undo, caret at 0 and the view scrolled back.
// Both buffers are wiped before new text is stored, so the former content does not linger in
// either.
void SetText(HWND hwnd, EditState& s, const char16_t* text) {
    Wipe(s.text);
    Wipe(s.undoText);
    s.canUndo = false;
    s.typing = false;
    if (text)
        s.text = text;
    // Only single-line text is cut to the limit here; multi-line text is taken whole.
    if (static_cast<int>(s.text.size()) > s.limit && !MultiLine(hwnd))
        s.text.resize(static_cast<std::size_t>(s.limit));
    s.anchor = s.caret = 0;
    s.xOffset = 0;
    s.firstLine = 0;
    Changed(hwnd, s);
    // Must follow Changed, which sets the flag: text set by the program does not count as modified
    // by the user.
    s.modified = false;
}

// ---- clipboard ----

bool MayCopy(const EditState& s) {
    return !s.passwordChar && SelMin(s) < SelMax(s);
}

void Copy(HWND hwnd, EditState& s) {
    if (!MayCopy(s))
        return;
    std::u16string selected(s.text.data() + SelMin(s), static_cast<std::size_t>(SelMax(s) - SelMin(s)));
    PutClipboardText(hwnd, selected);
}

bool ReadOnly(HWND hwnd) {
    return (StyleOf(hwnd) & ES_READONLY) != 0;
}

void Paste(HWND hwnd, EditState& s) {
    if (ReadOnly(hwnd))
        return;
    std::u16string text;
    // Goes in as an undo step of its own, and through ReplaceSelection, so the limit, the case
    // styles and the single-line rule apply to pasted text as well.
    if (GetClipboardText(hwnd, &text))
        ReplaceSelection(hwnd, s, text, true, false);
}

// The edit's own context menu, shown when nothing before the control's procedure took
// WM_CONTEXTMENU. Its items carry the messages they send; Select All sends EM_SETSEL.
void ShowContextMenu(HWND hwnd, EditState& s, LPARAM at) {
    POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    // An lParam of -1 marks a keyboard request. The menu then opens one line below the caret, so
    // that it does not cover it, and the point is converted because the menu call takes screen
    // coordinates.
    if (at == -1) {  // from the keyboard: at the caret
        p = PosFromChar(hwnd, s, s.caret);
        p.y += s.lineHeight;
        ClientToScreen(hwnd, &p);
    }
    const bool readOnly = ReadOnly(hwnd);
    const bool selection = SelMin(s) < SelMax(s);
    // With everything already selected, Select All is greyed.
    const bool all = SelMin(s) == 0 && SelMax(s) == Length(s);
    auto state = [](bool on) { return on ? MF_STRING : MF_STRING | MF_GRAYED; };
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    AppendMenuW(menu, state(s.canUndo && !readOnly), WM_UNDO, u"&Undo");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, state(MayCopy(s) && !readOnly), WM_CUT, u"Cu&t");
    AppendMenuW(menu, state(MayCopy(s)), WM_COPY, u"&Copy");
    AppendMenuW(menu, state(!readOnly && IsClipboardFormatAvailable(CF_UNICODETEXT)), WM_PASTE, u"&Paste");
    AppendMenuW(menu, state(selection && !readOnly), WM_CLEAR, u"&Delete");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, state(Length(s) > 0 && !all), EM_SETSEL, u"Select &All");
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    // TPM_RETURNCMD makes the call return the chosen item instead of sending WM_COMMAND; 0 means
    // the menu was dismissed or failed to open.
    const UINT command = static_cast<UINT>(
        TrackPopupMenuEx(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, p.x, p.y, hwnd, nullptr));
    // The menu is attached to no window, so nothing else would free it.
    DestroyMenu(menu);
    // Select All needs its own arguments: sent with 0 and 0, the message would put the caret at
    // the start instead.
    if (command == EM_SETSEL)
        SendMessageW(hwnd, EM_SETSEL, 0, -1);
    else if (command != 0)
        SendMessageW(hwnd, command, 0, 0);
}

// ---- keys ----

int WordLeft(const EditState& s, int i) {
    while (i > 0 && !IsWordChar(s.text[static_cast<std::size_t>(i) - 1]))
        --i;
    while (i > 0 && IsWordChar(s.text[static_cast<std::size_t>(i) - 1]))
        --i;
    return i;
}

int EditStep(const EditState& s, int i, int dir);

// Goes past the rest of the word and the blanks after it, to the start of the next word: in "foo
// bar", from 0 to 5. It halts at a line end, and only a call that starts there steps over it.
int WordRight(const EditState& s, int i) {
    int n = Length(s), start = i;
    while (i < n && IsWordChar(s.text[static_cast<std::size_t>(i)]))
        ++i;
    while (i < n && (s.text[static_cast<std::size_t>(i)] == u' ' || s.text[static_cast<std::size_t>(i)] == u'\t'))
        ++i;
    if (i == start)  // at a line end: over it
        i = EditStep(s, i, +1);
    return i;
}

// One caret step left or right, taking a "\r\n" or a surrogate pair as a single character, so that
// the caret does not stop inside it. In "a\r\nb", a step right from 1 gives 3 and a step left from
// 3 gives 1. At either end of the text the index stays put.
int EditStep(const EditState& s, int i, int dir) {
    int n = Length(s);
    if (dir < 0) {
        if (i <= 0)
            return 0;
        --i;
        if (i > 0 && ((s.text[static_cast<std::size_t>(i)] == u'\n' && s.text[static_cast<std::size_t>(i) - 1] == u'\r') ||
                      (s.text[static_cast<std::size_t>(i)] >= 0xDC00 && s.text[static_cast<std::size_t>(i)] < 0xE000)))
            --i;
        return i;
    }
    if (i >= n)
        return n;
    ++i;
    if (i < n && ((s.text[static_cast<std::size_t>(i)] == u'\n' && s.text[static_cast<std::size_t>(i) - 1] == u'\r') ||
                  (s.text[static_cast<std::size_t>(i)] >= 0xDC00 && s.text[static_cast<std::size_t>(i)] < 0xE000)))
        ++i;
    return i;
}

// The index on another line at the caret's x.
int VerticalMove(HWND hwnd, EditState& s, int lines) {
    EditLayout(hwnd, s);
    int li = std::clamp(LineOf(hwnd, s, s.caret) + lines, 0, static_cast<int>(s.lines.size()) - 1);
    POINT p = PosFromChar(hwnd, s, s.caret);
    RECT fr = FormatRect(hwnd, s);
    p.y = fr.top + (li - s.firstLine) * s.lineHeight;
    return CharFromPos(hwnd, s, p);
}

// Navigation keys only work out a target index and leave the switch for the shared SetSelection
// call at the end; editing keys act at once and return. False hands the key on to DefWindowProcW,
// as for the page keys in a single-line edit.
bool EditKeyDown(HWND hwnd, EditState& s, WPARAM vk) {
    bool shift = ShiftDown(), control = ControlDown(), multi = MultiLine(hwnd);
    EditLayout(hwnd, s);
    int target = -1;
    switch (vk) {
        case VK_LEFT:
            // Without Shift or Ctrl, an arrow key on a selection collapses it to the edge on that
            // side and does not step further: with 2 to 5 selected, Left gives 2 and Right gives
            // 5.
            if (!shift && SelMin(s) != SelMax(s) && !control)
                target = SelMin(s);
            else
                target = control ? WordLeft(s, s.caret) : EditStep(s, s.caret, -1);
            break;
        case VK_RIGHT:
            if (!shift && SelMin(s) != SelMax(s) && !control)
                target = SelMax(s);
            else
                target = control ? WordRight(s, s.caret) : EditStep(s, s.caret, +1);
            break;
        // A single-line edit has no other line to go to, so Up and Down act as steps left and
        // right.
        case VK_UP: target = multi ? VerticalMove(hwnd, s, -1) : EditStep(s, s.caret, -1); break;
        case VK_DOWN: target = multi ? VerticalMove(hwnd, s, +1) : EditStep(s, s.caret, +1); break;
        case VK_PRIOR:
            if (!multi)
                return false;
            target = VerticalMove(hwnd, s, -VisibleLines(hwnd, s));
            break;
        case VK_NEXT:
            if (!multi)
                return false;
            target = VerticalMove(hwnd, s, VisibleLines(hwnd, s));
            break;
        case VK_HOME: {
            const Line& line = s.lines[static_cast<std::size_t>(LineOf(hwnd, s, s.caret))];
            target = control || !multi ? 0 : line.start;
            break;
        }
        case VK_END: {
            const Line& line = s.lines[static_cast<std::size_t>(LineOf(hwnd, s, s.caret))];
            target = control || !multi ? Length(s) : line.start + line.length;
            break;
        }
        case VK_DELETE:
            if (ReadOnly(hwnd))
                return true;
            if (shift) {
                // Sent as a message and not called directly, so a procedure that subclasses the
                // edit sees it like a cut from elsewhere.
                SendMessageW(hwnd, WM_CUT, 0, 0);
                return true;
            }
            // With nothing selected, the next character is selected first and then removed like
            // any selection. The snapshot is taken after that, so undo brings the character back
            // selected.
            if (SelMin(s) == SelMax(s)) {
                int next = EditStep(s, s.caret, +1);
                if (next == s.caret)
                    return true;
                s.anchor = s.caret;
                s.caret = next;
            }
            ReplaceSelection(hwnd, s, u"", true, false);
            return true;
        case VK_INSERT:
            if (shift)
                SendMessageW(hwnd, WM_PASTE, 0, 0);
            else if (control)
                SendMessageW(hwnd, WM_COPY, 0, 0);
            return true;
        default: return false;
    }
    // Shift keeps the anchor and stretches the selection; without it both ends go to the target.
    SetSelection(hwnd, s, shift ? s.anchor : target, target);
    ScrollToCaret(hwnd, s);  // also when the caret stayed, but was scrolled away from
    return true;
}

// Handles translated characters. Ctrl with a letter arrives as the letter's position in the
// alphabet, so 0x03 is Ctrl+C, 0x16 Ctrl+V, 0x18 Ctrl+X and 0x1A Ctrl+Z. These come before the
// read-only test so that selecting and copying still work in a read-only edit.
void Char(HWND hwnd, EditState& s, char16_t c) {
    switch (c) {
        case 0x01: SetSelection(hwnd, s, 0, Length(s)); return;  // Ctrl+A
        case 0x03: SendMessageW(hwnd, WM_COPY, 0, 0); return;
        case 0x16: SendMessageW(hwnd, WM_PASTE, 0, 0); return;
        case 0x18: SendMessageW(hwnd, WM_CUT, 0, 0); return;
        case 0x1A: SendMessageW(hwnd, EM_UNDO, 0, 0); return;
        default: break;
    }
    if (ReadOnly(hwnd)) {
        MessageBeep(0);
        return;
    }
    bool multi = MultiLine(hwnd);
    if (c == u'\b' || c == 0x7F) {  // Backspace; Ctrl+Backspace takes the word before
        if (SelMin(s) == SelMax(s)) {
            int prev = c == 0x7F ? WordLeft(s, s.caret) : EditStep(s, s.caret, -1);
            if (prev == s.caret)
                return;
            // Only the anchor moves back; the caret stays, and the span between them is what gets
            // removed.
            s.anchor = prev;
        }
        ReplaceSelection(hwnd, s, u"", true, false);
        return;
    }
    if (c == u'\r') {
        // Enter arrives as a lone '\r' and is stored as the pair that EditLayout looks for. It
        // continues a run of typing.
        if (multi)
            ReplaceSelection(hwnd, s, u"\r\n", true, true);
        return;
    }
    if (c == u'\t' && !multi)
        return;
    // The remaining control codes have no text form and are dropped; a tab gets this far only in a
    // multi-line edit.
    if (c < 0x20 && c != u'\t')
        return;
    if ((StyleOf(hwnd) & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return;
    }
    ReplaceSelection(hwnd, s, std::u16string(1, c), true, true);
}

// ---- painting ----

void EditPaint(HWND hwnd, EditState& s, WPARAM wParam) {
    PaintScope paint(hwnd, wParam, s.font);
    HDC hdc = paint.dc();
    if (!hdc)
        return;
    EditLayout(hwnd, s);
    bool disabled = !IsWindowEnabled(hwnd);
    // Disabled and read-only edits ask for colours as a static control does, which lets the parent
    // treat them differently from editable ones.
    UINT colorMsg = disabled || ReadOnly(hwnd) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH brush = ControlColors(hwnd, hdc, colorMsg);
    RECT client = paint.client();
    if (brush)
        FillRect(hdc, &client, brush);
    // Read after ControlColors, because the parent sets its text colour in the DC while answering.
    // A disabled edit ignores that colour.
    COLORREF textColor = disabled ? GetSysColor(COLOR_GRAYTEXT) : GetTextColor(hdc);
    RECT fr = FormatRect(hwnd, s);
    // Keeps horizontally scrolled text out of the margins. It follows the fill, which has to cover
    // the margins too.
    IntersectClipRect(hdc, fr.left, fr.top, fr.right, client.bottom);
    bool multi = MultiLine(hwnd);
    bool showSel = s.focused || (StyleOf(hwnd) & ES_NOHIDESEL);
    int selFrom = SelMin(s), selTo = SelMax(s);
    // One more than the whole lines that fit, so a partly visible line at the bottom is drawn.
    int visible = VisibleLines(hwnd, s) + 1;
    // Otherwise the text would paint its own background box over the brush or the highlight band.
    SetBkMode(hdc, TRANSPARENT);
    for (int li = s.firstLine; li < static_cast<int>(s.lines.size()) && li < s.firstLine + visible; ++li) {
        const Line& line = s.lines[static_cast<std::size_t>(li)];
        int y = fr.top + (li - s.firstLine) * s.lineHeight;
        int left = LineLeft(hwnd, s, line);
        // Runs of the line: before, inside and after the selection.
        int cuts[4] = {line.start, std::clamp(selFrom, line.start, line.start + line.length),
                       std::clamp(selTo, line.start, line.start + line.length), line.start + line.length};
        // For a line from 0 to 10 and a selection from 3 to 5 the cuts are 0, 3, 5, 10. A
        // selection on a later line clamps to 10, 10, so the first run is the whole line and the
        // others are empty.
        for (int run = 0; run < 3; ++run) {
            int from = cuts[run], to = cuts[run + 1];
            if (from >= to)
                continue;
            bool selected = run == 1 && showSel;
            // Both edges are measured from the line's start and not from the run's, because a
            // tab's width depends on where it begins.
            int x0 = left + TextWidth(s, multi, line.start, from);
            int x1 = left + TextWidth(s, multi, line.start, to);
            if (selected) {
                RECT band{x0, y, x1, y + s.lineHeight};
                FillRect(hdc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else {
                SetTextColor(hdc, textColor);
            }
            // Tabs split the run: each piece starts at its own stop.
            int pieceStart = from;
            // Goes one past the last character so that the final piece is drawn as well; that
            // index is not read as text.
            for (int i = from; i <= to; ++i) {
                bool end = i == to;
                if (!end && !(multi && !s.passwordChar && s.text[static_cast<std::size_t>(i)] == u'\t'))
                    continue;
                if (i > pieceStart) {
                    std::u16string shown(s.text.data() + pieceStart, static_cast<std::size_t>(i - pieceStart));
                    // One password character for each stored unit, matching the widths that
                    // CharWidth counted.
                    if (s.passwordChar)
                        shown.assign(shown.size(), s.passwordChar);
                    TextOutW(hdc, left + TextWidth(s, multi, line.start, pieceStart), y, shown.c_str(),
                             static_cast<int>(shown.size()));
                }
                // The next piece starts after the tab, which itself draws nothing.
                pieceStart = i + 1;
            }
        }
    }
}

// The height is needed before the caret can be created, and a new caret starts hidden, hence the
// final ShowCaret. The focused flag must be set beforehand, or PlaceCaret leaves the caret where
// it is.
void StartCaret(HWND hwnd, EditState& s) {
    EnsureMetrics(s);
    CreateCaret(hwnd, nullptr, 1, s.lineHeight);
    PlaceCaret(hwnd, s);
    ShowCaret(hwnd);
}

void SelectWordAt(HWND hwnd, EditState& s, int index) {
    int n = Length(s);
    auto kind = [&](int i) { return IsWordChar(s.text[static_cast<std::size_t>(i)]); };
    if (n == 0)
        return;
    int at = std::min(index, n - 1);
    if (index == n || (!kind(at) && at > 0 && kind(at - 1)))
        at = std::max(0, at - 1);
    // The selection grows both ways over characters of the same kind, a word or a run of blanks,
    // and stops at line ends. In "foo bar", index 5 selects 4 to 7; index 3, the blank just after
    // a word, selects that word, 0 to 3.
    bool word = kind(at);
    int from = at, to = at;
    while (from > 0 && kind(from - 1) == word && s.text[static_cast<std::size_t>(from) - 1] != u'\n')
        --from;
    while (to < n && kind(to) == word && s.text[static_cast<std::size_t>(to)] != u'\r')
        ++to;
    SetSelection(hwnd, s, from, to);
}

LRESULT EditDialogCode(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    // Lets a multi-line edit receive Enter and Tab, which a dialog would otherwise use itself.
    if (MultiLine(hwnd))
        code |= DLGC_WANTALLKEYS;
    // Esc in a multi-line edit is left to the dialog, as Windows does.
    auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        code &= ~DLGC_WANTALLKEYS;
    (void)wParam;
    return code;
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* s = AttachState<EditState>(hwnd, msg);
    // Messages that arrive before WM_NCCREATE, or after the state was freed, have no state to work
    // on.
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_NCCREATE: {
            DWORD style = StyleOf(hwnd);
            if (style & ES_PASSWORD)
                s->passwordChar = u'*';
            if (style & ES_MULTILINE)
                s->limit = kNoLimit;
            auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            // A name whose bits above the low 16 are all zero is a resource number and not a
            // pointer, so it must not be read as text.
            if (cs && cs->lpszName && (reinterpret_cast<std::uintptr_t>(cs->lpszName) >> 16))
                s->text = cs->lpszName;  // kept here, never in the window's own text
            return TRUE;
        }
        case WM_NCDESTROY:
            // Deletes the state; s must not be used after this.
            DetachState<EditState>(hwnd);
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        case WM_CREATE:
            s->layoutDirty = true;
            return 0;
        case WM_SIZE:
            // The wrapping depends on the width, so the lines are rebuilt before the scroll bar
            // and the caret position are worked out from them.
            s->layoutDirty = true;
            EditLayout(hwnd, *s);
            UpdateScrollBars(hwnd, *s);
            ScrollToCaret(hwnd, *s);
            Redraw(hwnd);
            return 0;
        case WM_GETDLGCODE:
            if (HWND combo = ComboOfEdit(hwnd))
                return EditDialogCode(hwnd, wParam, lParam) | ComboEditDialogCode(combo, lParam);
            return EditDialogCode(hwnd, wParam, lParam);
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wParam);
            // Forces EnsureMetrics to measure again; the cached widths belong to the old font too.
            s->lineHeight = 0;
            s->widths.clear();
            s->layoutDirty = true;
            EnsureMetrics(*s);
            if (s->focused) {
                // A caret's height is fixed when it is created, so a new line height needs a new
                // caret.
                DestroyCaret();
                StartCaret(hwnd, *s);
            }
            if (LOWORD(static_cast<DWORD_PTR>(lParam)))
                Redraw(hwnd);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
        case WM_SETTEXT:
            SetText(hwnd, *s, reinterpret_cast<const char16_t*>(lParam));
            return TRUE;
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<char16_t*>(lParam);
            // A size of 0 must be caught here, since wParam - 1 below would wrap round to a huge
            // count.
            if (!buffer || wParam == 0)
                return 0;
            // wParam counts the terminator: for "hello" and a size of 4, three characters and a
            // null are written and 3 is returned.
            std::size_t n = std::min<std::size_t>(s->text.size(), wParam - 1);
            std::copy_n(s->text.begin(), n, buffer);
            buffer[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s->text.size());
        case WM_SETFOCUS:
            s->focused = true;
            StartCaret(hwnd, *s);
            Redraw(hwnd);
            Notify(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s->focused = false;
            s->mouseSelecting = false;
            // The caret is a shared resource, given up here and created again at the next
            // WM_SETFOCUS.
            DestroyCaret();
            Redraw(hwnd);
            Notify(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_ENABLE: Redraw(hwnd); return 0;
        case WM_KEYDOWN:
            // The combo box has first refusal of each key; only what it leaves reaches the edit.
            if (HWND combo = ComboOfEdit(hwnd))
                if (ComboEditKey(combo, wParam, lParam))
                    return 0;
            if (EditKeyDown(hwnd, *s, wParam))
                return 0;
            break;
        case WM_SYSKEYDOWN:
            // Only Up and Down with Alt are offered to the combo box; other system keys go to the
            // default handling, which runs the menus.
            if (HWND combo = ComboOfEdit(hwnd))
                if ((wParam == VK_UP || wParam == VK_DOWN) && ComboEditKey(combo, wParam, lParam))
                    return 0;
            break;
        case WM_CHAR: Char(hwnd, *s, static_cast<char16_t>(wParam)); return 0;
        case WM_LBUTTONDOWN: {
            if (GetFocus() != hwnd)
                SetFocus(hwnd);
            int index = CharFromPos(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            // A plain click puts both ends at the index, while Shift keeps the old anchor. The
            // moves that follow drag the caret and leave the anchor.
            SetSelection(hwnd, *s, (wParam & MK_SHIFT) ? s->anchor : index, index);
            s->mouseSelecting = true;
            // With the capture, moves and the button release arrive even when the pointer has left
            // the window.
            SetCapture(hwnd);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (s->mouseSelecting) {
                int index = CharFromPos(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
                SetSelection(hwnd, *s, s->anchor, index);
            }
            return 0;
        case WM_LBUTTONUP:
            if (s->mouseSelecting) {
                // Cleared first, because ReleaseCapture itself sends WM_CAPTURECHANGED to this
                // procedure.
                s->mouseSelecting = false;
                ReleaseCapture();
            }
            return 0;
        // Another window may take the capture in mid-drag, and then no button release would come
        // to end it.
        case WM_CAPTURECHANGED: s->mouseSelecting = false; return 0;
        case WM_LBUTTONDBLCLK:
            SelectWordAt(hwnd, *s, CharFromPos(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
            return 0;
        case WM_COPY: Copy(hwnd, *s); return 0;
        case WM_CUT:
            if (MayCopy(*s) && !ReadOnly(hwnd)) {
                Copy(hwnd, *s);
                ReplaceSelection(hwnd, *s, u"", true, false);
            }
            return 0;
        case WM_PASTE: Paste(hwnd, *s); return 0;
        case WM_CONTEXTMENU: ShowContextMenu(hwnd, *s, lParam); return 0;
        case WM_CLEAR:
            if (!ReadOnly(hwnd))
                ReplaceSelection(hwnd, *s, u"", true, false);
            return 0;
        case WM_UNDO:
        case EM_UNDO:
            Undo(hwnd, *s);
            return s->canUndo;
        case EM_CANUNDO: return s->canUndo;
        case EM_EMPTYUNDOBUFFER:
            Wipe(s->undoText);
            s->canUndo = false;
            return 0;
        case EM_GETSEL: {
            if (wParam)
                *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelMin(*s));
            if (lParam)
                *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(SelMax(*s));
            // Each half of the packed result holds 16 bits, so positions beyond 65535 are reported
            // as 65535; the two pointers receive the full values.
            return MAKELONG(static_cast<WORD>(std::min(SelMin(*s), 0xFFFF)), static_cast<WORD>(std::min(SelMax(*s), 0xFFFF)));
        }
        case EM_SETSEL: {
            // Narrowing to LONG first recovers a negative number from a caller that passed -1 as
            // 32 bits zero-extended.
            auto start = static_cast<int>(static_cast<LONG>(wParam)), end = static_cast<int>(static_cast<LONG>(lParam));
            if (start < 0) {
                SetSelection(hwnd, *s, s->caret, s->caret);  // -1 takes the selection away
                return 0;
            }
            // A negative end means the end of the text, so 0 and -1 select everything.
            if (end < 0)
                end = Length(*s);
            SetSelection(hwnd, *s, start, end);
            return 0;
        }
        case EM_REPLACESEL: {
            auto* text = reinterpret_cast<const char16_t*>(lParam);
            ReplaceSelection(hwnd, *s, text ? text : u"", wParam != 0, false);
            return 0;
        }
        case EM_SETLIMITTEXT:
            // 0 asks for no limit. Text already present is not shortened; the new limit counts
            // from the next insertion.
            s->limit = wParam == 0 || wParam > static_cast<WPARAM>(kNoLimit) ? kNoLimit : static_cast<int>(wParam);
            return 0;
        case EM_GETLIMITTEXT: return s->limit;
        case EM_GETMODIFY: return s->modified;
        case EM_SETMODIFY: s->modified = wParam != 0; return 0;
        case EM_SETPASSWORDCHAR:
            if (MultiLine(hwnd))
                return 0;
            s->passwordChar = static_cast<char16_t>(wParam);
            // The drawn character has changed for the whole text, so cached widths and layout are
            // both out of date.
            s->widths.clear();
            s->layoutDirty = true;
            SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? StyleOf(hwnd) | ES_PASSWORD : StyleOf(hwnd) & ~ES_PASSWORD));
            Redraw(hwnd);
            return 0;
        case EM_GETPASSWORDCHAR: return s->passwordChar;
        case EM_SETREADONLY:
            // ReadOnly looks at the style each time, so changing the bit is all it takes.
            SetWindowLongW(hwnd, GWL_STYLE,
                           static_cast<LONG>(wParam ? StyleOf(hwnd) | ES_READONLY : StyleOf(hwnd) & ~ES_READONLY));
            Redraw(hwnd);
            return TRUE;
        case EM_GETLINECOUNT: EditLayout(hwnd, *s); return static_cast<LRESULT>(s->lines.size());
        case EM_LINEINDEX: {
            EditLayout(hwnd, *s);
            int line = static_cast<int>(static_cast<LONG>(wParam));
            // A negative line number means the line with the caret.
            if (line < 0)
                line = LineOf(hwnd, *s, s->caret);
            if (line >= static_cast<int>(s->lines.size()))
                return -1;
            return s->lines[static_cast<std::size_t>(line)].start;
        }
        case EM_LINEFROMCHAR: {
            int index = static_cast<int>(static_cast<LONG>(wParam));
            return LineOf(hwnd, *s, index < 0 ? s->caret : index);
        }
        case EM_LINELENGTH: {
            int index = static_cast<int>(static_cast<LONG>(wParam));
            if (index < 0)
                return SelMin(*s) == SelMax(*s) ? s->lines[static_cast<std::size_t>(LineOf(hwnd, *s, s->caret))].length : 0;
            // The argument is a character index, not a line number; an index past the text gives
            // the last line's length.
            return s->lines[static_cast<std::size_t>(LineOf(hwnd, *s, std::min(index, Length(*s))))].length;
        }
        case EM_GETLINE: {
            EditLayout(hwnd, *s);
            auto* buffer = reinterpret_cast<char16_t*>(lParam);
            if (!buffer || wParam >= s->lines.size())
                return 0;
            WORD size;
            // The caller leaves the buffer's size in its first WORD, which must be read before the
            // text overwrites it. The copied text gets no terminator, so the caller relies on the
            // returned count.
            std::memcpy(&size, buffer, sizeof size);
            const Line& line = s->lines[wParam];
            std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(line.length), size);
            std::copy_n(s->text.begin() + line.start, n, buffer);
            return static_cast<LRESULT>(n);
        }
        case EM_GETFIRSTVISIBLELINE: return MultiLine(hwnd) ? s->firstLine : 0;
        case EM_LINESCROLL:
            if (MultiLine(hwnd)) {
                EditLayout(hwnd, *s);
                // The clamp lets the last line scroll up to the top but not out of view. The caret
                // index is left alone, so it may end up outside the window.
                s->firstLine = std::clamp(s->firstLine + static_cast<int>(static_cast<LONG>(lParam)), 0,
                                          std::max(0, static_cast<int>(s->lines.size()) - 1));
                UpdateScrollBars(hwnd, *s);
                PlaceCaret(hwnd, *s);
                Redraw(hwnd);
            }
            return TRUE;
        case EM_SCROLLCARET: ScrollToCaret(hwnd, *s); return TRUE;
        case EM_SETMARGINS:
            if (wParam & EC_LEFTMARGIN)
                s->leftMargin = LOWORD(static_cast<DWORD_PTR>(lParam));
            if (wParam & EC_RIGHTMARGIN)
                s->rightMargin = HIWORD(static_cast<DWORD_PTR>(lParam));
            // Margins narrow the wrapping width.
            s->layoutDirty = true;
            Redraw(hwnd);
            return 0;
        case EM_GETMARGINS: return MAKELONG(static_cast<WORD>(s->leftMargin), static_cast<WORD>(s->rightMargin));
        case EM_GETRECT:
            if (lParam)
                *reinterpret_cast<RECT*>(lParam) = FormatRect(hwnd, *s);
            return 0;
        case EM_POSFROMCHAR: {
            int index = static_cast<int>(wParam);
            if (index < 0 || index > Length(*s))
                return -1;
            // Coordinates go back as two 16-bit halves; a character scrolled out to the left or
            // above has negative ones.
            POINT p = PosFromChar(hwnd, *s, index);
            return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
        }
        case EM_CHARFROMPOS: {
            int index = CharFromPos(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return MAKELONG(static_cast<WORD>(index), static_cast<WORD>(LineOf(hwnd, *s, index)));
        }
        case WM_VSCROLL:
            if (MultiLine(hwnd)) {
                EditLayout(hwnd, *s);
                int page = VisibleLines(hwnd, *s), line = s->firstLine;
                switch (LOWORD(wParam)) {
                    case SB_LINEUP: --line; break;
                    case SB_LINEDOWN: ++line; break;
                    case SB_PAGEUP: line -= page; break;
                    case SB_PAGEDOWN: line += page; break;
                    case SB_THUMBTRACK:
                    case SB_THUMBPOSITION: line = HIWORD(wParam); break;
                    case SB_TOP: line = 0; break;
                    case SB_BOTTOM: line = static_cast<int>(s->lines.size()); break;
                    default: return 0;
                }
                // Passes on the difference, and EM_LINESCROLL clamps it, so the steps above may
                // run past either end; SB_BOTTOM counts on that.
                SendMessageW(hwnd, EM_LINESCROLL, 0, line - s->firstLine);
            }
            return 0;
        case WM_MOUSEWHEEL:
            if (MultiLine(hwnd)) {
                UINT lines = 3;
                SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
                // A positive delta means the wheel turned away from the user, which scrolls up,
                // hence the minus sign. With 3 lines per notch, 120 gives -3 and -240 gives 6; a
                // delta smaller than one notch rounds to 0.
                SendMessageW(hwnd, EM_LINESCROLL, 0, -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * static_cast<int>(lines));
                return 0;
            }
            break;
        // Reported as done because EditPaint fills the client area itself; erasing separately
        // would flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT: EditPaint(hwnd, *s, wParam); return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace platform::controls
