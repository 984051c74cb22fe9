/*
 * Wraps text carrying "^" marks into lines and paints them in the message font. SetText and a
 * window position change both run Layout, which calls BuildLine from one line start to the next
 * and stores each line's start, length and opening style. Painting walks those lines, and Runs
 * replays the marks from the opening style to recover the styled pieces. Laying out and painting
 * share style_: ApplyMark changes it, while MakeFont and Measure read it, so it must be right
 * before either is called.
 */
#include "framework/controls/RichViewer.h"

#include <algorithm>

#include "framework/SystemInterface.h"
#include "framework/base/Utils.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"
#include "platform/ServicePorts.h"

namespace {

// ASCII punctuation and blanks, as the program's separator table has them before start-up.
bool DefaultSeparator(char16_t c) {
    // The ampersand (38), apostrophe (39) and backquote (96) fall in the gaps between the ranges,
    // so they count as parts of a word, as letters and digits do.
    return (c >= 2 && c <= 14) || c == 16 || (c >= 18 && c <= 20) || (c >= 32 && c <= 37) || (c >= 40 && c <= 47) ||
           (c >= 58 && c <= 64) || (c >= 91 && c <= 95) || (c >= 123 && c <= 126);
}

TSeparatorTest separatorTest = &DefaultSeparator;

COLORREF FixedColor(std::uint8_t code) {
    switch (code) {
    case 5:
        return RGB(255, 0, 0);
    case 6:
        return RGB(0, 0, 255);
    case 7:
        return RGB(0, 128, 0);
    default:
        return RGB(100, 149, 237);
    }
}

}  // namespace

// The pointer is never null, so BuildLine calls it unchecked. All viewers share it, and lines
// already laid out keep their breaks until their next Layout.
void SetMessageSeparatorTest(TSeparatorTest test) {
    separatorTest = test ? test : &DefaultSeparator;
}
QUILLORA_SERVICE_PORT(SetMessageSeparatorTest, separatorTest != &DefaultSeparator);

TRichViewer::TRichViewer(TComponent* owner) : TCustomControl(owner) {
    NoErase = true;
    Padding = ScaleForUi(7);
    SetBounds(0, 0, 300, 40);
}

// GDI does not delete a font while it is selected into a context, so the context gets its original
// font back and goes first, then the cached fonts.
TRichViewer::~TRichViewer() {
    if (measure_) {
        SelectObject(measure_, measureFont_);
        DeleteDC(measure_);
    }
    for (HFONT font : fonts_)
        if (font)
            DeleteObject(font);
}

HDC TRichViewer::MeasuringDC() {
    if (!measure_) {
        measure_ = CreateCompatibleDC(nullptr);
        measureFont_ = GetCurrentObject(measure_, OBJ_FONT);
    }
    return measure_;
}

void TRichViewer::MakeFont(HDC dc) {
    // Each combination of flags has its own slot, filled on first use: bold and underlined gives 1
    // | 4 = 5. The colour is not part of the index and is set on every call.
    int index = (style_.Bold ? 1 : 0) | (style_.Italic ? 2 : 0) | (style_.Underline ? 4 : 0);
    if (!fonts_[index]) {
        NONCLIENTMETRICSW metrics{};
        LOGFONTW log{};
        if (GetNonClientMetrics(metrics))
            log = metrics.lfMessageFont;
        else
            GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof log, &log);
        log.lfWeight = style_.Bold ? FW_BOLD : FW_NORMAL;
        log.lfItalic = style_.Italic ? 1 : 0;
        log.lfUnderline = style_.Underline ? 1 : 0;
        fonts_[index] = CreateFontIndirectW(&log);
    }
    SelectObject(dc, fonts_[index]);
    SetTextColor(dc, style_.ColorCode <= 4 ? ResolveColor(TextColor) : FixedColor(style_.ColorCode));
}

// The b, i and u marks toggle, so a second one undoes the first, while a colour mark replaces the
// colour. A line end resets nothing: the style carries on into the next line.
bool TRichViewer::ApplyMark(char16_t mark) {
    switch (mark) {
    case u'd':
        style_ = DefaultStyle;
        break;
    case u'b':
        style_.Bold = !style_.Bold;
        break;
    case u'i':
        style_.Italic = !style_.Italic;
        break;
    case u'u':
        style_.Underline = !style_.Underline;
        break;
    case u'A':
        style_.ColorCode = 4;
        break;
    case u'R':
        style_.ColorCode = 5;
        break;
    case u'B':
        style_.ColorCode = 6;
        break;
    case u'G':
        style_.ColorCode = 7;
        break;
    case u'C':
        style_.ColorCode = 8;
        break;
    case u'p':
        return true;
    default:
        break;  // an unknown mark is skipped with its character
    }
    return false;
}

int TRichViewer::Measure(HDC dc, int start, int count) {
    if (count <= 0)
        return 0;
    MakeFont(dc);
    SIZE size{};
    GetTextExtentPoint32W(dc, text_.data() + start, count, &size);
    return size.cx;
}

void TRichViewer::SetText(const std::u16string& text) {
    text_ = text;
    Layout();
    if (HasWindow()) {
        Invalidate();
        Update();
    }
}

void TRichViewer::Layout() {
    laying_ = true;
    style_ = DefaultStyle;
    HDC dc = MeasuringDC();
    MakeFont(dc);
    SIZE size{};
    // Only the height is used. Measuring a space for empty text gives LineHeight a value even when
    // there are no lines.
    if (text_.empty())
        GetTextExtentPoint32W(dc, u" ", 1, &size);
    else
        GetTextExtentPoint32W(dc, text_.data(), static_cast<int>(text_.size()), &size);
    LineHeight = size.cy;
    lines_.clear();
    int position = 0;
    int total = static_cast<int>(text_.size());
    while (position < total) {
        // The style has to be copied here, before BuildLine moves style_ past the marks of this
        // line.
        TMessageLine line{this, style_, position, 0};
        line.Length = BuildLine(position);
        lines_.push_back(line);
        // Stepping by at least one character keeps the loop moving even for a line of length zero.
        position += std::max(1, line.Length);
    }
    laying_ = false;
}

// Builds the line from a position and gives its length. Characters gather in a pending chunk
// that is fitted as a whole: a word with its following space, a lone space, or the text up to
// a mark.
int TRichViewer::BuildLine(int start) {
    HDC dc = MeasuringDC();
    const int total = static_cast<int>(text_.size());
    const int available = Width() - 2 * Padding;
    int used = 0;
    int placed = 0;
    int length = 0;
    int pending = 0;
    enum class Fit { Goes, Ends };

    auto at = [&](int i) { return i < total ? text_[static_cast<std::size_t>(i)] : u'\0'; };
    auto fit = [&]() {
        int first = start + length;
        int count = pending;
        pending = 0;
        // A chunk that does not end in a space may be only the first part of a word. For "ab^bcd"
        // the mark is skipped and the width of "c" is counted too, so "ab" is not left at the end
        // of a line with no room for what follows.
        int look = 0;
        if (at(first + count - 1) != u' ') {
            int j = first + count;
            while (j < total && text_[static_cast<std::size_t>(j)] == u'^')
                j += 2;
            if (j < total && text_[static_cast<std::size_t>(j)] != u' ')
                look = Measure(dc, j, 1);
        }
        int width = Measure(dc, first, count);
        // The first chunk of a line is placed however wide it is, so a word wider than the viewer
        // gets a line instead of being put off for ever. A later chunk that is refused leaves
        // length unchanged, and the next line reads it again.
        if (look + used + width > available && placed > 0) {
            char16_t c = at(first);
            bool punctuation = c < 128 && separatorTest(c) && (count == 1 || (count == 2 && at(first + 1) == u' '));
            if (!punctuation)
                return Fit::Ends;  // the chunk starts the next line
        }
        int before = used;
        used += width;
        placed += count;
        length += count;
        // A chunk that exactly fills the line is placed but ends it: with 286 pixels available and
        // 200 used, a chunk of 86 fits, yet 286 < 286 is false.
        if (before + width < available)
            return Fit::Goes;
        // A forced break right after a full line is taken into that line; otherwise it would form
        // an empty line of its own.
        if (at(first + count) == u'^' && at(first + count + 1) == u'p')
            return Fit::Goes;
        return Fit::Ends;
    };

    while (start + length + pending < total) {
        int i = start + length + pending;
        char16_t c = text_[static_cast<std::size_t>(i)];
        if (c == u'^') {
            // The pending characters are fitted before the mark is applied because they belong to
            // the old style. If the line ends here, the mark stays unread and opens the next line.
            if (pending > 0 && fit() == Fit::Ends)
                return length;
            bool lineEnd = ApplyMark(at(i + 1));
            // A "^" as the last character has no mark after it, so only one character is consumed.
            length += std::min(2, total - i);
            if (lineEnd)
                return length;
            continue;
        }
        // This is the second of two spaces, or one at a line start or after a mark; the first
        // space after a word joins that word's chunk.
        if (c == u' ' && pending == 0) {
            // A space on its own is a word separator: always placed, and the line goes on.
            int width = Measure(dc, i, 1);
            used += width;
            placed += 1;
            length += 1;
            continue;
        }
        ++pending;
        if (at(i + 1) == u' ') {
            ++pending;
            if (fit() == Fit::Ends)
                return length;
        }
    }
    if (pending > 0)
        fit();  // a chunk that does not fit starts the next line
    return length;
}

std::vector<TMessageRun> TRichViewer::Runs(int index) {
    std::vector<TMessageRun> runs;
    if (index < 0 || index >= LineCount())
        return runs;
    const TMessageLine& line = lines_[static_cast<std::size_t>(index)];
    // Starting from the stored style lets any line be split without replaying the ones before it.
    // With a plain start, "a^bc" gives "a" plain and "c" bold.
    style_ = line.StartStyle;
    int end = std::min<int>(line.Start + line.Length, static_cast<int>(text_.size()));
    int i = line.Start;
    while (i < end) {
        if (text_[static_cast<std::size_t>(i)] == u'^') {
            ApplyMark(i + 1 < end ? text_[static_cast<std::size_t>(i + 1)] : u'\0');
            i += 2;
            continue;
        }
        int runEnd = i;
        while (runEnd < end && text_[static_cast<std::size_t>(runEnd)] != u'^')
            ++runEnd;
        runs.push_back({text_.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(runEnd - i)), style_});
        i = runEnd;
    }
    return runs;
}

void TRichViewer::PaintLines(HDC dc, const RECT& clip) {
    HBRUSH brush = CreateSolidBrush(ResolveColor(BackColor));
    FillRect(dc, &clip, brush);
    DeleteObject(brush);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = GetCurrentObject(dc, OBJ_FONT);
    for (int i = 0; i < LineCount(); ++i) {
        int y = Padding + i * LineHeight;
        int x = Padding;
        for (const TMessageRun& run : Runs(i)) {
            // Runs has left style_ as it stands at the end of the line, so each run sets its own
            // again.
            style_ = run.Style;
            MakeFont(dc);
            auto count = static_cast<int>(run.Text.size());
            TextOutW(dc, x, y, run.Text.data(), count);
            SIZE size{};
            GetTextExtentPoint32W(dc, run.Text.data(), count, &size);
            x += size.cx;
        }
    }
    SelectObject(dc, oldFont);
    SetBkMode(dc, oldMode);
}

void TRichViewer::Paint(HDC dc) {
    RECT clip{};
    if (GetClipBox(dc, &clip) == NULLREGION || IsRectEmpty(&clip))
        clip = ClientArea();
    PaintLines(dc, clip);
}

void TRichViewer::ControlProc(TMessage& m) {
    TCustomControl::ControlProc(m);
    // Line breaks depend on the width, so they are worked out again after the inherited handling.
    // The flag keeps a message that arrives during Layout from starting another one.
    if (m.Msg == WM_WINDOWPOSCHANGED && !laying_) {
        Layout();
        Invalidate();
    }
}

const TClass TRichViewerClass{"TRichViewer", &TCustomControlClass, &CreateComponent<TRichViewer>, {}, {}, {}};

void RegisterRichViewer() {
    RegisterClass(TRichViewerClass);
}
