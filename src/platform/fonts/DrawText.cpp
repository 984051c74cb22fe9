// DrawText: formatting text in a rectangle with the DC's font — line breaks, word wrapping,
// tab expansion, alignment, the "&" prefix underline and measuring (DT_CALCRECT).
#include <algorithm>
#include <string>
#include <vector>

#include "platform/GdiText.h"
#include "platform/Kernel.h"
#include "platform/fonts/Shaping.h"
#include "platform/fonts/TextOutput.h"

namespace platform::fonts {

namespace {

// One character of a formatted line: its text unit, its advance (tabs get theirs when the line
// is laid out) and whether the prefix underlines it.
struct Cell {
    char16_t c;
    int advance;
    bool underline;
};

struct Line {
    std::vector<Cell> cells;
    int width = 0;
};

struct Format {
    UINT flags = 0;
    int tabWidth = 0;
    int width = 0;  // room for a line, margins taken off
};

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t'; }

// The cells of one paragraph after prefix processing ("&x" underlines x, "&&" is "&").
std::vector<Cell> PrefixCells(const RealizedFont& font, std::u16string_view text, UINT flags) {
    std::u16string shown;
    std::vector<bool> underline;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'&' && !(flags & DT_NOPREFIX)) {
            if (i + 1 >= text.size())
                break;  // a lone "&" at the end shows nothing
            c = text[++i];
            shown += c;
            underline.push_back(c != u'&' && !(flags & DT_HIDEPREFIX));
            continue;
        }
        shown += c;
        underline.push_back(false);
    }
    // Measured as the output call shapes it, so characters another face fills in for (CJK in a
    // Latin face, emoji) get their own widths instead of the missing-glyph box's; each cluster's
    // width stands on its first unit.
    const GlyphRun run = RunForText(font, shown, true);
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < shown.size(); ++i)
        cells.push_back({shown[i], run.unitAdvances[i], underline[i]});
    return cells;
}

int TabAdvance(const Format& f, int x) {
    if (f.tabWidth <= 0)
        return 0;
    return (x / f.tabWidth + 1) * f.tabWidth - x;
}

// Advance of a cell at x: tabs reach the next stop when tabs are expanded.
int CellAdvance(const Format& f, const Cell& cell, int x) {
    return cell.c == u'\t' && (f.flags & DT_EXPANDTABS) ? TabAdvance(f, x) : cell.advance;
}

void FinishLine(const Format& f, std::vector<Cell> cells, std::vector<Line>& lines) {
    Line line;
    line.cells = std::move(cells);
    for (auto& cell : line.cells) {
        cell.advance = CellAdvance(f, cell, line.width);
        line.width += cell.advance;
    }
    lines.push_back(std::move(line));
}

// Breaks one paragraph into lines no wider than the room, after the last space that fits.
// A word longer than the line keeps a line of its own (and may stand past the edge), as
// Windows does; only DT_EDITCONTROL cuts it before the character that does not fit. Spaces
// where a line breaks are dropped.
void WrapParagraph(const Format& f, const std::vector<Cell>& cells, std::vector<Line>& lines) {
    if (!(f.flags & DT_WORDBREAK) || (f.flags & DT_SINGLELINE)) {
        FinishLine(f, cells, lines);
        return;
    }
    const bool cutWords = (f.flags & DT_EDITCONTROL) != 0;
    std::size_t start = 0;
    while (true) {
        int x = 0;
        std::size_t end = cells.size();
        std::size_t lastBreak = 0;
        bool overlong = false;  // the first word does not fit: it ends at the next space
        for (std::size_t i = start; i < cells.size(); ++i) {
            int advance = CellAdvance(f, cells[i], x);
            if (IsSpace(cells[i].c)) {
                if (i > start && !IsSpace(cells[i - 1].c)) {
                    lastBreak = i;
                    if (overlong) {
                        end = i;
                        break;
                    }
                }
                x += advance;  // a space may stand past the edge: the line breaks at it
                continue;
            }
            if (!overlong && x + advance > f.width && i > start) {
                if (lastBreak > start) {
                    end = lastBreak;
                    break;
                }
                if (cutWords) {
                    end = i;
                    break;
                }
                overlong = true;
            }
            x += advance;
        }
        std::size_t trimmed = end;
        while (trimmed > start && IsSpace(cells[trimmed - 1].c))
            --trimmed;
        FinishLine(f, {cells.begin() + start, cells.begin() + trimmed}, lines);
        start = end;
        while (start < cells.size() && IsSpace(cells[start].c))
            ++start;
        if (start >= cells.size())
            return;
    }
}

std::vector<Line> LayOut(const RealizedFont& font, std::u16string_view text, const Format& f) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.size();
        std::size_t next = end;
        if (!(f.flags & DT_SINGLELINE)) {
            std::size_t nl = text.find_first_of(u"\r\n", start);
            if (nl != std::u16string_view::npos) {
                end = nl;
                next = nl + ((text[nl] == u'\r' && nl + 1 < text.size() && text[nl + 1] == u'\n') ? 2 : 1);
            }
        }
        std::u16string paragraph(text.substr(start, end - start));
        if (f.flags & DT_SINGLELINE)
            paragraph.erase(std::remove_if(paragraph.begin(), paragraph.end(),
                                           [](char16_t c) { return c == u'\r' || c == u'\n'; }),
                            paragraph.end());
        WrapParagraph(f, PrefixCells(font, paragraph, f.flags), lines);
        if (next >= text.size())
            break;
        start = next;
    }
    return lines;
}

// A line wider than the room loses characters from its end until it fits with "..." after them.
void EndWithEllipsis(const RealizedFont& font, const Format& f, std::vector<Line>& lines) {
    const GlyphRun dots = RunForText(font, u"...", true);
    int dotsWidth = 0;
    for (int advance : dots.unitAdvances)
        dotsWidth += advance;
    for (Line& line : lines) {
        if (line.width <= f.width)
            continue;
        while (!line.cells.empty() && line.width + dotsWidth > f.width) {
            line.width -= line.cells.back().advance;
            line.cells.pop_back();
        }
        for (std::size_t i = 0; i < dots.unitAdvances.size(); ++i)
            line.cells.push_back({u'.', dots.unitAdvances[i], false});
        line.width += dotsWidth;
    }
}

}  // namespace

int DrawTextCore(HDC hdc, std::u16string_view text, RECT* rect, UINT format, DRAWTEXTPARAMS* params) {
    auto font = FontForCall(hdc, !rect);
    if (!font)
        return 0;
    const TEXTMETRICW& tm = font->tm;
    int leftMargin = params ? params->iLeftMargin : 0, rightMargin = params ? params->iRightMargin : 0;
    Format f;
    f.flags = format;
    int tabChars = (format & DT_TABSTOP) ? static_cast<int>((format >> 8) & 0xFF) : 8;
    if (params && params->iTabLength > 0)
        tabChars = params->iTabLength;
    f.tabWidth = tabChars * tm.tmAveCharWidth;
    f.width = rect->right - rect->left - leftMargin - rightMargin;
    int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);

    std::vector<Line> lines = LayOut(*font, text, f);
    if ((format & DT_END_ELLIPSIS) && !(format & DT_CALCRECT))
        EndWithEllipsis(*font, f, lines);
    int widest = 0;
    for (const auto& line : lines)
        widest = std::max(widest, line.width);
    int height = lineHeight * static_cast<int>(lines.size());
    if (params)
        params->uiLengthDrawn = static_cast<UINT>(text.size());

    if (format & DT_CALCRECT) {
        rect->right = rect->left + leftMargin + widest + rightMargin;
        rect->bottom = rect->top + height;
        return height;
    }

    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineHeight;
    }
    const int top = y;
    UINT oldAlign = GetTextAlign(hdc);
    SetTextAlign(hdc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    const PostTable& post = font->face->Post();
    int ulTop = tm.tmAscent + std::max(1, -font->ScaleUnits(post.underlinePosition, false));
    int ulThick = std::max(1, font->ScaleUnits(post.underlineThickness, false));
    const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
    for (const auto& line : lines) {
        int x = rect->left + leftMargin;
        if (format & DT_CENTER)
            x += (f.width - line.width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - rightMargin - line.width;
        std::u16string shown;
        std::vector<int> dx;
        for (const auto& cell : line.cells) {
            shown += cell.c == u'\t' ? u' ' : cell.c;
            dx.push_back(cell.advance);
        }
        if (!(format & DT_PREFIXONLY) && !shown.empty())
            ExtTextOutW(hdc, x, y, clip ? ETO_CLIPPED : 0, clip, shown.data(), static_cast<UINT>(shown.size()),
                        dx.data());
        int cx = x;
        for (const auto& cell : line.cells) {
            if (cell.underline)
                FillTextRect(hdc, {cx, y + ulTop, cx + cell.advance, y + ulTop + ulThick}, GetTextColor(hdc), clip);
            cx += cell.advance;
        }
        y += lineHeight;
    }
    SetTextAlign(hdc, oldAlign);
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)))
        return top - rect->top + height;
    return height;
}

}  // namespace platform::fonts

namespace {

std::u16string_view Terminated(const char16_t* text, int count) {
    if (!text)
        return {};
    if (count < 0)
        return std::u16string_view(text);
    return {text, static_cast<std::size_t>(count)};
}

}  // namespace

int DrawTextExW(HDC hdc, const char16_t* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params) {
    if (!platform::fonts::FontForCall(hdc, !text && count != 0))
        return 0;
    return platform::fonts::DrawTextCore(hdc, Terminated(text, count), rect, format, params);
}

int DrawTextW(HDC hdc, const char16_t* text, int count, RECT* rect, UINT format) {
    return DrawTextExW(hdc, text, count, rect, format, nullptr);
}

int DrawTextA(HDC hdc, const char* text, int count, RECT* rect, UINT format) {
    auto font = platform::fonts::FontForCall(hdc, !text && count != 0);
    if (!font)
        return 0;
    std::string_view bytes = !text ? std::string_view() : count < 0 ? std::string_view(text)
                                                                      : std::string_view(text, count);
    // Bytes in the font's code page. A symbol font's bytes keep their own meaning (U+F0xx),
    // except the characters that steer the layout.
    std::u16string wide;
    for (unsigned char b : bytes) {
        bool steering = b == '\r' || b == '\n' || b == '\t' || b == '&' || b == ' ';
        wide += font->charset == SYMBOL_CHARSET && !steering ? static_cast<char16_t>(0xF000 + b) : font->byteChars[b];
    }
    return platform::fonts::DrawTextCore(hdc, wide, rect, format, nullptr);
}
