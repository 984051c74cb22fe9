// The status bar: panel texts, room and rectangles, the message line and its progress cells.
#include "shell/mainwindow/StatusBar.h"

#include <algorithm>
#include <cstdlib>

#include "layout/PaintView.h"
#include "commands/BrowseCommands.h"
#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "commands/FormatCommands.h"
#include "commands/ToolbarMenus.h"
#include "editing/fields/FieldIndex.h"
#include "docwindow/DocForm.h"
#include "framework/App.h"
#include "framework/forms/Hints.h"
#include "framework/graphics/Graphics.h"
#include "framework/Menus.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/Languages.h"
#include "model/Section.h"
#include "model/Paragraph.h"
#include "model/ParQueries.h"
#include "layout/BoxWalk.h"
#include "layout/Lines.h"
#include "framework/base/Units.h"
#include "framework/Format.h"
#include "files/DocOpen.h"
#include "editing/Typing.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "platform/Dialogs.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"
#include "platform/Kernel.h"
#include "shell/BackgroundWork.h"
#include "shell/documents/DocDisp.h"
#include "shell/HelpManager.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/startup/StartUp.h"
#include "shell/writing/WritingStatistics.h"
#include "shell/writing/WritingTarget.h"

const TClass TStatusBarClass{"TStatusBar", &TCustomControlClass, nullptr};

bool StatusBarIgnoresClicks = false;

namespace {

constexpr int kGoToCommand = 203600;

void PaintSlider(HDC dc, const ZoomSliderGeometry& g, int zoom, int pressed) {
    HBRUSH line = CreateSolidBrush(RGB(0x00, 0x00, 0x80));
    HBRUSH pressedBrush = CreateSolidBrush(RGB(0x64, 0x95, 0xED));
    const int midY = (g.track.top + g.track.bottom) / 2;
    // The track.
    RECT track{g.track.left, midY, g.track.right, midY + 1};
    FillRect(dc, &track, line);
    RECT tick{g.centre, midY - 3, g.centre + 1, midY + 4};
    FillRect(dc, &tick, line);
    // The buttons: a minus and a plus in a frame.
    for (int part : {0, 2}) {
        const RECT& r = part == 0 ? g.minus : g.plus;
        if (pressed == part)
            FillRect(dc, &r, pressedBrush);
        FrameRect(dc, &r, line);
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, arm = (r.right - r.left) / 2 - 3;
        RECT across{cx - arm, cy, cx + arm + 1, cy + 1};
        FillRect(dc, &across, line);
        if (part == 2) {
            RECT down{cx, cy - arm, cx + 1, cy + arm + 1};
            FillRect(dc, &down, line);
        }
    }
    // The knob.
    const int x = ZoomSliderKnobX(g, zoom);
    RECT knob{x - 2 * g.unit, g.track.top + 3 * g.unit, x + 2 * g.unit, g.track.bottom - 3 * g.unit};
    FillRect(dc, &knob, pressed == 1 ? pressedBrush : line);
    DeleteObject(line);
    DeleteObject(pressedBrush);
}

// Panel 4: up to three icons in 15-pixel slots centred in the panel: a safe copy was made (a
// small disk), the document was restored from one (a ring with an arrow head), it is encrypted
// (a padlock).
void PaintStatusIcons(HDC dc, const RECT& panel, std::uint8_t icons) {
    const int slots = 3, slot = 15;
    const int left = (panel.left + panel.right - slots * slot) / 2;
    const int top = (panel.top + panel.bottom - 13) / 2;
    for (int k = 0; k < slots; ++k) {
        if (!(icons & (1 << k)))
            continue;
        const int x = left + k * slot + 1;
        if (k == 0) {
            HBRUSH body = CreateSolidBrush(RGB(0x30, 0x50, 0xA0));
            HBRUSH label = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
            RECT r{x, top, x + 13, top + 13};
            FillRect(dc, &r, body);
            RECT l{x + 3, top + 1, x + 10, top + 6};
            FillRect(dc, &l, label);
            DeleteObject(body);
            DeleteObject(label);
        } else if (k == 1) {
            HPEN pen = CreatePen(PS_SOLID, 2, RGB(0x20, 0x90, 0x30));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            Ellipse(dc, x + 1, top + 1, x + 12, top + 12);
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            DeleteObject(pen);
            HBRUSH head = CreateSolidBrush(RGB(0x20, 0x90, 0x30));
            RECT a{x + 9, top, x + 13, top + 4};
            FillRect(dc, &a, head);
            DeleteObject(head);
        } else {
            HBRUSH body = CreateSolidBrush(RGB(0xC0, 0x90, 0x10));
            RECT r{x + 1, top + 6, x + 12, top + 13};
            FillRect(dc, &r, body);
            DeleteObject(body);
            HPEN pen = CreatePen(PS_SOLID, 2, RGB(0x60, 0x60, 0x60));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, x + 3, top + 1, x + 10, top + 8);
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            DeleteObject(pen);
        }
    }
}

// Panel 6: a page with lines and a tick, grey while automatic spellchecking is off; while a
// check runs the tick moves along the lines.
void PaintSpellIcon(HDC dc, const RECT& panel, int state, int animation) {
    const int x = (panel.left + panel.right - 11) / 2, top = (panel.top + panel.bottom - 13) / 2;
    const COLORREF ink = state == 0 ? RGB(0xA0, 0xA0, 0xA0) : RGB(0x30, 0x30, 0x30);
    HBRUSH lines = CreateSolidBrush(ink);
    for (int k = 0; k < 4; ++k) {
        RECT line{x, top + 2 + 3 * k, x + (k == 3 ? 6 : 11), top + 3 + 3 * k};
        FillRect(dc, &line, lines);
    }
    DeleteObject(lines);
    if (state == 0)
        return;
    HPEN pen = CreatePen(PS_SOLID, 2, state == 4 ? RGB(0xD0, 0x20, 0x20) : RGB(0x20, 0xA0, 0x20));
    HGDIOBJ old = SelectObject(dc, pen);
    const int shift = state == 5 ? animation % 3 : 0;
    MoveToEx(dc, x + 5, top + 9 - shift, nullptr);
    LineTo(dc, x + 7, top + 12 - shift);
    LineTo(dc, x + 12, top + 5 - shift);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Panels 14-16: lines of text (draft views, 40 % and 55 % of the panel's width, every second
// pixel), or a page with lines (page layout); tinted while it is the current view or pressed.
void PaintViewIcon(HDC dc, const RECT& panel, int which, bool current, bool pressed) {
    if (current || pressed) {
        HBRUSH tint = CreateSolidBrush(pressed ? RGB(0x99, 0xB4, 0xFF) : RGB(0xCC, 0xDA, 0xFF));
        RECT inner{panel.left + 1, panel.top + 1, panel.right - 1, panel.bottom - 1};
        FillRect(dc, &inner, tint);
        DeleteObject(tint);
        HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0xFF));
        FrameRect(dc, &inner, frame);
        DeleteObject(frame);
    }
    const int width = panel.right - panel.left, height = panel.bottom - panel.top;
    HBRUSH ink = CreateSolidBrush(RGB(0x40, 0x40, 0x40));
    if (which == 16) {
        const int pageWidth = width * 55 / 100, left = panel.left + (width - pageWidth) / 2;
        RECT page{left, panel.top + 3, left + pageWidth, panel.bottom - 2};
        FrameRect(dc, &page, ink);
        for (int y = page.top + 3; y < page.bottom - 2; y += 2) {
            RECT line{page.left + 3, y, page.right - 3, y + 1};
            FillRect(dc, &line, ink);
        }
    } else {
        // 15 wraps to the window: all lines as wide; 14 keeps lines of the page's width.
        const int lines = std::max(2, (height - 8) / 2);
        for (int k = 0; k < lines; ++k) {
            const int lineWidth = width * ((which == 15 || k % 3 != 2) ? 55 : 40) / 100;
            const int left = panel.left + (width - width * 55 / 100) / 2;
            RECT line{left, panel.top + 4 + 2 * k, left + lineWidth, panel.top + 5 + 2 * k};
            FillRect(dc, &line, ink);
        }
    }
    DeleteObject(ink);
}

// A band 3 pixels wide along the panel's border with every fifth pixel of a diagonal inverted.
// Panel 13 behind its text: reached, all green in one of two shades by the blink phase;
// otherwise the share of the progress filled in green and framed in darker green, or framed
// twice in red when more was removed than added.
void PaintTargetProgress(HDC dc, const RECT& panel, const TStatusBar::TargetState& target, int phase) {
    RECT inside{panel.left + 1, panel.top + 1, panel.right - 1, panel.bottom - 1};
    if (inside.right <= inside.left || inside.bottom <= inside.top)
        return;
    const auto fill = [dc](const RECT& r, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    };
    const auto frame = [dc](const RECT& r, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        FrameRect(dc, &r, brush);
        DeleteObject(brush);
    };
    if (target.reached) {
        fill(inside, phase ? RGB(0, 0xF0, 0) : RGB(0, 0xD0, 0));
        return;
    }
    RECT share = inside;
    share.right = inside.left + static_cast<int>(static_cast<long long>(inside.right - inside.left) *
                                                 std::clamp(target.fillPerMille, 0, 1000) / 1000);
    if (share.right > share.left)
        fill(share, RGB(0, 0xE0, 0));
    if (target.removedMore) {
        frame(inside, RGB(0xFF, 0, 0));
        RECT inner{inside.left + 1, inside.top + 1, inside.right - 1, inside.bottom - 1};
        if (inner.right > inner.left && inner.bottom > inner.top)
            frame(inner, RGB(0xFF, 0, 0));
    } else {
        frame(inside, RGB(0, 0xA0, 0));
    }
}

void PaintHatchedBorder(HDC dc, const RECT& panel) {
    for (int y = panel.top; y < panel.bottom; ++y)
        for (int x = panel.left; x < panel.right; ++x) {
            const bool band = x < panel.left + 3 || x >= panel.right - 3 || y < panel.top + 3 || y >= panel.bottom - 3;
            if (band && (x + y) % 5 == 0) {
                const COLORREF c = GetPixel(dc, x, y);
                SetPixel(dc, x, y, RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)));
            }
        }
}

// Base widths at 96 dots per inch.
constexpr std::array<int, kStatusPanelCount> kBaseWidths = {40, 40, 40, 20, 53, 50, 33, 30, 30, 30,
                                                            30, 50, 50, 100, 24, 24, 24, 150, 40};

bool StatusBarIn(std::uint32_t set, int panel) { return (set >> panel) & 1u; }

std::u16string Number(int value) { return Utf8ToWide(std::to_string(value)); }

}  // namespace

std::uint32_t DroppedStatusPanels(const std::array<int, kStatusPanelCount>& widths, std::uint32_t enabled,
                                  int barWidth) {
    int total = 0;
    for (int i = 0; i < kStatusPanelCount; ++i)
        if (StatusBarIn(enabled, i))
            total += widths[static_cast<std::size_t>(i)] + (i <= 14 ? 1 : 0);
    std::uint32_t dropped = 0;
    for (int i = 13; i >= 0 && total > barWidth; --i)
        if (StatusBarIn(enabled, i)) {
            dropped |= 1u << i;
            total -= widths[static_cast<std::size_t>(i)] + 1;
        }
    return dropped;
}

std::array<RECT, kStatusPanelCount> StatusPanelRects(const std::array<int, kStatusPanelCount>& widths,
                                                     std::uint32_t shown, int barWidth, int barHeight) {
    int free = barWidth;
    for (int i = 0; i < kStatusPanelCount; ++i)
        if (StatusBarIn(shown, i))
            free -= widths[static_cast<std::size_t>(i)] + (i <= 13 ? 1 : 0);
    free = std::max(free, 0);
    std::array<RECT, kStatusPanelCount> rects{};
    int x = -1;
    for (int i = 0; i < kStatusPanelCount; ++i) {
        if (!StatusBarIn(shown, i))
            continue;
        if (i <= 14)
            ++x;
        const int shift = i >= 14 ? free : 0;
        rects[static_cast<std::size_t>(i)] = {x + shift, 1, x + shift + widths[static_cast<std::size_t>(i)], barHeight};
        x += widths[static_cast<std::size_t>(i)];
    }
    return rects;
}

ZoomSliderGeometry ZoomSliderParts(const RECT& panel, int textHeight, int unit, int margin) {
    ZoomSliderGeometry g;
    g.unit = std::max(1, unit);
    int b = textHeight + 2 * g.unit;
    if ((b & 1) != (g.unit & 1))
        ++b;
    const int top = (panel.top + panel.bottom - b) / 2;
    g.minus = {panel.left + margin, top, panel.left + margin + b, top + b};
    g.plus = {panel.right - margin - b, top, panel.right - margin, top + b};
    g.track = {g.minus.right + 4 * g.unit, top, g.plus.left - 4 * g.unit, top + b};
    g.centre = (g.track.left + g.track.right) / 2;
    g.half = std::max(1, (g.track.right - g.track.left) / 2);
    return g;
}

int ZoomAtSliderX(const ZoomSliderGeometry& g, int x) {
    if (std::abs(x - g.centre) <= 2 * g.unit)
        return 100;
    if (x < g.centre) {
        const int zoom = 10 + 90 * (x - g.track.left) / g.half;
        return std::max(10, (zoom + 2) / 5 * 5);
    }
    const int zoom = 100 + 400 * (x - g.centre + 1) / g.half;
    return std::min(500, (zoom + 5) / 10 * 10);
}

int ZoomSliderKnobX(const ZoomSliderGeometry& g, int zoom) {
    if (zoom >= 100)
        return g.centre + g.half * (zoom - 100) / 400;
    return g.centre + g.half * (zoom - 10) / 90 - g.half;
}

TStatusBar::TStatusBar(TComponent* owner) : TCustomControl(owner) {
    // The stock font is the 96-dpi interface font: the bar, its panels, their margins and their
    // text grow with the screen's resolution.
    const int ppi = ScreenPpi();
    for (int i = 0; i < kStatusPanelCount; ++i)
        Panels[static_cast<std::size_t>(i)].width = MulDiv(kBaseWidths[static_cast<std::size_t>(i)], ppi, 96);
    font_ = platform::InterfaceFont();
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32W(dc, u"Ag", 2, &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    textHeight_ = MulDiv(size.cy, ppi, 96);
    // The tips are the panels' own (CM_HINTSHOW).
    Hint = " ";
    SetAlign(alBottom);
    SetBounds(0, 0, 200, MulDiv(size.cy + 2 * TextOffset + 1, ppi, 96));
    Margin = MulDiv(Margin, ppi, 96);
    TextOffset = MulDiv(TextOffset, ppi, 96);
}

TStatusBar::~TStatusBar() = default;

HGDIOBJ TStatusBar::SelectPanelFont(HDC dc) const {
    return SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));
}

void TStatusBar::SetPanelText(int panel, const std::u16string& text, bool warning) {
    Panel& p = Panels[static_cast<std::size_t>(panel)];
    p.text = text;
    p.warning = warning;
    p.textWidth = 0;
    if (!text.empty()) {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectPanelFont(dc);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        p.textWidth = size.cx;
    }
    // Panels grow to fit their texts and do not shrink.
    p.width = std::max(p.width, p.textWidth + 2 * Margin);
}

std::u16string GroupedNumber(std::int64_t value) {
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0 && ThousandSeparator)
            grouped += ThousandSeparator;
        grouped += digits[i];
    }
    return Utf8ToWide((negative ? "-" : "") + grouped);
}

namespace {

// The section (1-based) holding a paragraph.
int SectionNumberOf(model::TDoc& document, int paragraph) {
    model::TSection* section = document.GetSectionOfParagraph(paragraph);
    for (int i = 0; i < document.SectionCount(); ++i)
        if (document.Section(i) == section)
            return i + 1;
    return 1;
}

// The index of the laid-out line of par holding a position (0 while it is not laid out). The
// line the layout put the position on wins: the caret at a soft line end stands on the upper
// line after End and on the lower one after Home, at the same offset. Without that, the soft
// line end belongs to the upper line.
int HoldingLineIndex(const model::TPar& par, const model::DocPosition& at) {
    const int count = par.LineCount();
    const auto span = [&](int i) {
        const layout::TLine& line = *layout::LineAt(par, i);
        return model::LineSpan{line.CharOffset, line.CharCount, layout::IsLineEndedByBreak(line)};
    };
    if (at.line >= 0 && at.line < count) {
        const model::LineSpan hinted = span(at.line);
        if (hinted.first <= at.offset && at.offset <= hinted.first + hinted.count)
            return at.line;
    }
    return count > 0 ? model::FindLineAt(span, count, at.offset, 0, false) : 0;
}

// The laid-out line holding a position; null when its paragraph is not laid out.
const layout::TLine* LineHolding(model::TDoc& document, const model::DocPosition& at) {
    if (at.paragraph < 0 || at.paragraph >= document.ParagraphCount())
        return nullptr;
    const model::TPar& par = *document.Paragraph(at.paragraph);
    return par.LineCount() > 0 ? layout::LineAt(par, HoldingLineIndex(par, at)) : nullptr;
}

// The line (1-based) of the cursor, counted from the start of its story's first paragraph (of
// the header or footer edited).
int LineNumberOf(model::TDoc& document, const model::DocPosition& at) {
    int line = 1;
    int first = document.GetStoryStart(document.GetStoryOfParagraph(at.paragraph));
    if (document.IsEditingHeaderFooter()) {
        model::DocRange story{};
        document.GetCurrentStoryRange(story);
        first = story.start.paragraph;
    }
    for (int p = std::max(first, 0); p < at.paragraph && p < document.ParagraphCount(); ++p)
        line += std::max(document.Paragraph(p)->LineCount(), 1);
    if (at.paragraph >= 0 && at.paragraph < document.ParagraphCount())
        line += HoldingLineIndex(*document.Paragraph(at.paragraph), at);
    return line;
}

// The cursor's column (1-based) on its line (on the paragraph when it is not laid out).
int ColumnOf(const layout::TLine* line, int offset) {
    return offset - (line ? std::min(line->CharOffset, offset) : 0) + 1;
}

// Page layout's place of the cursor: "At" the top of its line's text on the page, the line
// counted from the top of the page (its headers and footers counted apart), and the column.
// Empty while the line is not placed on a page.
std::u16string PagePlaceText(model::TDoc& document, const model::DocPosition& at) {
    const layout::TLine* line = LineHolding(document, at);
    if (!line || !line->Box || !line->Box->Root)
        return {};
    const POINT top = layout::MapBoxPointToPage(line->Box, POINT{0, line->Top + line->SpaceBefore});
    const int number = layout::CountLinesBefore(*line->Box->Root, *line) + 1;
    return u"At " + Utf8ToWide(FormatTwipsInUnit(top.y)) + u"  Line " + Number(number) + u"  Col " +
           Number(ColumnOf(line, at.offset));
}

// The sum of the file sizes of documents that have a file of their own.
std::int64_t SavedFileSize(model::TDoc& document) {
    files::DocFileState& state = files::FileStateOf(document);
    if (!document.fileHandle || document.Switch(model::DocSwitch::NeverSaved) ||
        document.Switch(model::DocSwitch::VodediDaru) || state.openedFromCopy)
        return -1;
    return state.fileSize;
}

}  // namespace

// ---- The instances panel

std::u16string InstancesMessage(int count, bool done, int animation, bool headerFooter) {
    const std::u16string where = headerFooter ? u"The active header/footer contains " : u"The document contains ";
    std::u16string running;
    if (!done) {
        static const char16_t* const kFrames[] = {u"...   ", u" ...  ", u"  ... ", u" ...  "};
        running = std::u16string{hyper::TextColor} + u"255" + hyper::TextColor + kFrames[animation & 3] +
                  hyper::TextColor + hyper::TextColor;
    }
    const std::u16string bold{hyper::Bold};
    std::u16string text;
    if (count == 1) {
        text = where + bold + u"1" + running + bold + u" instance of the selected text.";
    } else {
        const std::u16string linkStart = done ? std::u16string{hyper::Link, hyper::IdStart} + u"1" + hyper::IdEnd : u"";
        const std::u16string linkEnd = done ? std::u16string{hyper::Link} : u"";
        text = where + linkStart + bold + GroupedNumber(count) + running + bold + u" instances" + linkEnd +
               u" of the selected text.";
    }
    text += u"        " + hyper::MakeLink(InstancesOptions, u"[" + bold + u"..." + bold + u"]");
    text += u"   " + hyper::MakeLink(InstancesHelp, u"[" + bold + u"?" + bold + u"]");
    text += u"   " + hyper::MakeLink(CloseInstances, u"[" + bold + u"X" + bold + u"]");
    return text;
}

RECT InstancesPanelRect(const std::array<RECT, kStatusPanelCount>& panels, int width, int barWidth, int barHeight) {
    int leftEnd = 0, rightStart = barWidth;
    for (int i = 0; i < kStatusPanelCount; ++i) {
        const RECT& r = panels[static_cast<std::size_t>(i)];
        if (IsRectEmpty(&r))
            continue;
        if (i < 14)
            leftEnd = std::max<int>(leftEnd, r.right);
        else
            rightStart = std::min<int>(rightStart, r.left);
    }
    width = std::min(width, barWidth);
    int left = leftEnd;
    if (width > rightStart - leftEnd)
        left = width <= rightStart ? rightStart - width : 0;
    return RECT{left, 1, left + width, barHeight};
}

void TContextPanel::Paint(HDC dc) {
    THyperBox::Paint(dc);
    HBRUSH frame = CreateSolidBrush(0x8080D0);
    const RECT r{0, 0, Width(), Height()};
    FrameRect(dc, &r, frame);
    DeleteObject(frame);
}

bool TStatusBar::InstancesPanelShown() const { return instances_ && instances_->Visible; }

void TStatusBar::UpdateInstancesPanel(model::TDoc* document) {
    const model::WordOccurrences* found = document ? &document->occurrences : nullptr;
    const int count = found && found->found ? found->found->Count() : 0;
    const bool done = found && found->state == model::OccurrenceSearch::Finished;
    const bool running = found && found->state >= 0;
    const bool shown = document && !document->printPreview && messageKind_ == 0 &&
                       ((done && count > 1) || (running && found->progress > 2 && count > 0));
    if (!shown) {
        if (instances_ && instances_->Visible) {
            instances_->SetVisible(false);
            layout::PreviewOccurrenceSelection(nullptr);
        }
        return;
    }
    if (!instances_) {
        instances_ = new TContextPanel(this);
        instances_->SetParent(this);
        instances_->Framed = false;
        instances_->Padding = 1;
        instances_->VisibleLines = 1;
        instances_->OnLinkClick = [this](THyperBoxHLink* link, POINT, int kind) {
            if (link && kind == 0)
                InstancesLinkClick(link->Id);
        };
        // Resting on the count previews the selection of every instance; leaving ends it.
        instances_->OnHotChange = [this](TObject*) { PreviewInstancesSelection(); };
        instances_->OnLinkHint = [](THintInfo& info, std::int32_t id, std::int32_t) {
            switch (id) {
                case SelectAllInstances:
                    info.Text = "Click to select all the highlighted instances.";
                    if (Options().EditFlags & option_bits::kEditEnterSelectsInstances)
                        info.Text += "\r\rAlternatively, press the Enter key.";
                    break;
                case InstancesOptions: info.Text = "Options"; break;
                case InstancesHelp: info.Text = commands::CommandManager().GetCommandHint(100000, 0); break;
                case CloseInstances: info.Text = "Close"; break;
                default: break;
            }
        };
    }
    const std::u16string text =
        InstancesMessage(count, done, found->progress, document->IsEditingHeaderFooter());
    const int barWidth = Width(), barHeight = Height();
    if (text != instances_->Text || instances_->Width() <= 0) {
        instances_->Text = text;
        // The narrowest box that holds the message on one line.
        int width = 128;
        for (; width < std::max(barWidth, 128) + 4; width += 4) {
            instances_->LayoutText(width);
            if (instances_->Lines.size() <= 1)
                break;
        }
        instances_->SetBounds(0, 1, width + 2, std::max(1, barHeight - 1));
    }
    std::array<RECT, kStatusPanelCount> panels{};
    for (int i = 0; i < kStatusPanelCount; ++i)
        panels[static_cast<std::size_t>(i)] = PanelRect(i);
    const RECT r = InstancesPanelRect(panels, instances_->Width(), barWidth, barHeight);
    instances_->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    instances_->LayoutText(r.right - r.left);
    if (!instances_->Visible)
        instances_->SetVisible(true);
}

void TStatusBar::PreviewInstancesSelection() {
    const THyperBoxHLink* hot = instances_ && instances_->Visible ? instances_->HotLink() : nullptr;
    model::TDoc* document = DocDispatcherExists() ? ActiveDocument() : nullptr;
    const bool preview = hot && hot->Id == SelectAllInstances && document &&
                         !(Options().EditFlags & option_bits::kEditNoInstanceHoverPreview);
    layout::PreviewOccurrenceSelection(preview ? document : nullptr);
}

void TStatusBar::InstancesLinkClick(int link) {
    model::TDoc* document = DocDispatcherExists() ? ActiveDocument() : nullptr;
    if (!document)
        return;
    switch (link) {
        case SelectAllInstances:
            document->SelectAllOccurrences();
            break;
        case InstancesOptions:
            if (TPopupMenu* menu = MainForm ? MainForm->GetPopupMenu("SELINSTANCES") : nullptr) {
                POINT at{};
                GetCursorPos(&at);
                POINT below{0, instances_ ? instances_->Height() : Height()};
                if (instances_ && instances_->HasWindow())
                    ClientToScreen(instances_->Handle(), &below);
                menu->Popup(at.x - 10, below.y);
            }
            return;
        case InstancesHelp:
            ShowHelpForId(234000);
            return;
        case CloseInstances:
            document->ClearOccurrenceHighlight();
            document->Repaint();
            break;
        default:
            return;
    }
    if (MainForm)
        MainForm->InvalidateUI();
}

void TStatusBar::Refresh(model::TDoc* document) {
    if (!document) {
        for (Panel& p : Panels) {
            p.text.clear();
            p.textWidth = 0;
        }
        statusIcons_ = 0;
        spellState_ = 0;
        target_ = {};
        CountsValid = false;
    } else {
        // A new view lets the position panels shrink to their new texts.
        if (document->viewMode != viewMode_) {
            viewMode_ = document->viewMode;
            Panels[0].width = Panels[1].width = 0;
        }
        const bool pageLayout = document->viewMode == 0;
        // While the pages are still being counted the caret may be beyond the last complete count.
        const int pages = std::max({1, document->pagination.completePageCount, document->pages.Count()});
        const model::DocPosition& cursor = document->cursor;
        const std::u16string sections =
            u"Sec " + Number(SectionNumberOf(*document, cursor.paragraph)) + u"/" + Number(document->SectionCount());
        SetPanelText(0, pageLayout ? u"Page " + Number(std::clamp(cursor.page + 1, 1, pages)) + u"/" + PageCountText(*document) +
                                         u"   " + sections
                                   : sections);
        std::u16string place = pageLayout ? PagePlaceText(*document, cursor) : std::u16string();
        if (place.empty())
            place = u"Line " + Number(LineNumberOf(*document, cursor)) + u"   Col " + Number(ColumnOf(LineHolding(*document, cursor), cursor.offset));
        SetPanelText(1, place);
        SetPanelText(2, document->Modified() ? u"Modified" : u"", true);
        const bool overwrite = MainForm && MainForm->Overwrite;
        SetPanelText(3, overwrite ? u"Ovr" : u"Ins", overwrite);
        files::DocFileState& state = files::FileStateOf(*document);
        statusIcons_ = static_cast<std::uint8_t>((document->Switch(model::DocSwitch::HasSafeCopy) ? 1 : 0) |
                                                 (state.restoredFromSafeCopy ? 2 : 0) | (state.encrypted ? 4 : 0));
        const LANGID language = editing::GetLanguageAtCursor(*document);
        SetPanelText(5, language && language != 1024 ? GetLangManager().GetLanguageName(language) : u"");
        // The document's background pass (1 not started … 5 running) while spelling is checked
        // as you type; 0 when it is not.
        spellState_ = (Options().SCFlags & option_bits::kSpellAsYouTypeOn)
                          ? std::clamp<int>(document->backgroundSpellState, 1, 5)
                          : 0;
        if (CountsValid) {
            SetPanelText(7, u"Chars: " + GroupedNumber(Counts.charactersWithoutSpaces));
            SetPanelText(8, u"Chars: " + GroupedNumber(Counts.characters));
            SetPanelText(9, u"Words: " + GroupedNumber(Counts.words));
        }
        // The file sizes of the counted documents that have a file of their own.
        std::int64_t size = -1;
        for (model::TDoc* counted : SelectedDocuments.empty() ? std::vector<model::TDoc*>{document} : SelectedDocuments)
            if (const std::int64_t own = SavedFileSize(*counted); own >= 0)
                size = std::max<std::int64_t>(size, 0) + own;
        SetPanelText(10, size >= 0 ? GroupedNumber(size) + u" bytes" : u"");
        SetPanelText(18, Number(document->Zoom()) + u"%");
        SetPanelText(11, WritingTimeText(document->editingTime));
        SetPanelText(12, WritingSpeedText(document->editingTime, document->typedChars));
        const TWritingTargetPanel target = WritingTargetPanel(WritingTargetOf(*document));
        SetPanelText(kWritingTargetPanel, target.text);
        target_ = {target.fillPerMille, target.reached, target.removedMore};
    }
    UpdateRoom();
    UpdateInstancesPanel(document);
    if (HasWindow())
        InvalidateRect(Handle(), nullptr, FALSE);
}

bool TStatusBar::StepSpellAnimation() {
    if (spellState_ == 0)
        return false;
    spellAnimation_ = (spellAnimation_ + 1) % 6;
    return spellState_ == 5;
}

bool TStatusBar::StepTargetBlink(unsigned long long now) {
    // Only a reached target whose panel is on a shown bar blinks; nothing repaints otherwise.
    if (!target_.reached || !Visible || !StatusBarIn(EnabledPanels, kWritingTargetPanel) ||
        now - targetBlinkTime_ < 500)
        return false;
    targetBlinkTime_ = now;
    targetBlinkPhase_ ^= 1;
    if (HasWindow())
        InvalidateRect(Handle(), nullptr, FALSE);
    return true;
}

void TStatusBar::UpdateRoom() {
    std::array<int, kStatusPanelCount> widths{};
    for (int i = 0; i < kStatusPanelCount; ++i)
        widths[static_cast<std::size_t>(i)] = Panels[static_cast<std::size_t>(i)].width;
    DroppedPanels = DroppedStatusPanels(widths, EnabledPanels, Width());
}

void TStatusBar::SetMessage(int kind, const std::u16string& text) {
    if (kind == messageKind_ && text == message_)
        return;
    messageKind_ = kind;
    message_ = text;
    if (HasWindow()) {
        InvalidateRect(Handle(), nullptr, FALSE);
        UpdateWindow(Handle());
    }
}

void TStatusBar::SetProgress(int minimum, int maximum) {
    progressMin_ = minimum;
    progressMax_ = maximum;
    progressPos_ = minimum;
}

int TStatusBar::ProgressCells() const {
    const int span = progressMax_ - progressMin_;
    return span > 0 ? std::clamp((progressPos_ - progressMin_) * 20 / span, 0, 20) : 0;
}

void TStatusBar::SetProgressPosition(int position) {
    position = std::clamp(position, progressMin_, std::max(progressMin_, progressMax_));
    const int before = ProgressCells();
    progressPos_ = position;
    if (before != ProgressCells() && HasWindow()) {
        InvalidateRect(Handle(), nullptr, FALSE);
        UpdateWindow(Handle());
    }
}

RECT TStatusBar::PanelRect(int panel) const {
    if (panel < 0 || panel >= kStatusPanelCount)
        return {};
    std::array<int, kStatusPanelCount> widths{};
    for (int i = 0; i < kStatusPanelCount; ++i)
        widths[static_cast<std::size_t>(i)] = Panels[static_cast<std::size_t>(i)].width;
    return StatusPanelRects(widths, ShownPanels(), Width(), Height())[static_cast<std::size_t>(panel)];
}

int TStatusBar::HitPanel(POINT client) const {
    // Panels answer the pointer only while there is a document to tell about and the main
    // window takes input: not during start-up, not while a modal window has disabled it, and not
    // while another program is the active one (the pointer merely passes over the bar).
    if (StartingUp || !DocDispatcherExists() || !ActiveDocument() || (App && !App->Active) ||
        (MainForm && MainForm->HasWindow() && !IsWindowEnabled(MainForm->Handle())))
        return 255;
    for (int i = 0; i < kStatusPanelCount; ++i) {
        const RECT r = PanelRect(i);
        if (r.right > r.left && client.x >= r.left && client.x < r.right && client.y >= 0 && client.y < Height())
            return i;
    }
    return 255;
}

ZoomSliderGeometry TStatusBar::Slider() const {
    return ZoomSliderParts(PanelRect(17), textHeight_, 1, Margin);
}

int TStatusBar::PanelCommand(int panel, bool severalDocuments) {
    if (severalDocuments && panel >= 7 && panel <= 10)
        return 1426;
    switch (panel) {
        case 0: case 1: return kGoToCommand;
        case 2: return 180;
        case 3: return 3720;
        case 5: return 12440;
        case 7: case 8: case 9: case 10: return 600;
        case 14: return 8100;
        case 15: return 8102;
        case 16: return 8101;
        case 18: return 6200;
        default: return 0;
    }
}

bool TStatusBar::PanelClickable(int panel) {
    // The modified panel saves, so it takes a click only while saving is possible.
    if (panel == 2)
        return commands::CommandManager().IsCommandEnabled(180);
    return PanelCommand(panel) != 0 || panel == kWritingTargetPanel || panel == kSpellPanel;
}

int TStatusBar::CurrentZoom() const {
    model::TDoc* document = DocDispatcherExists() ? ActiveDocument() : nullptr;
    return document ? document->Zoom() : 100;
}

void TStatusBar::ZoomTo(int zoom) {
    zoom = std::clamp(zoom, 10, 500);
    if (zoom == CurrentZoom() || !DocDispatcherExists() || !ActiveDocument())
        return;
    commands::ZoomValue value{static_cast<std::uint16_t>(zoom), 0};
    commands::CommandManager().ExecuteCommandWithParam(206100, &value);
    if (HasWindow())
        InvalidateRect(Handle(), nullptr, FALSE);
}

void TStatusBar::Press(POINT client, unsigned long long now) {
    pressedPanel_ = HitPanel(client);
    pressedPart_ = 255;
    repeats_ = 0;
    pressTime_ = lastRepeat_ = now;
    if (pressedPanel_ == 17) {
        const ZoomSliderGeometry g = Slider();
        if (PtInRect(&g.minus, client))
            pressedPart_ = 0;
        else if (PtInRect(&g.plus, client))
            pressedPart_ = 2;
        else if (client.x >= g.track.left && client.x < g.track.right)
            pressedPart_ = 1;
    } else if (!PanelClickable(pressedPanel_))
        pressedPanel_ = 255;
    if (HasWindow())
        InvalidateRect(Handle(), nullptr, FALSE);
}

void TStatusBar::RepeatTick(unsigned long long now) {
    if (pressedPanel_ != 17 || (pressedPart_ != 0 && pressedPart_ != 2))
        return;
    const unsigned long long due = repeats_ == 0 ? pressTime_ + kZoomRepeatDelay : lastRepeat_ + kZoomRepeatInterval;
    if (now < due)
        return;
    ++repeats_;
    lastRepeat_ = now;
    ZoomTo(CurrentZoom() + (pressedPart_ == 0 ? -10 : 10));
}

void TStatusBar::Release(POINT client) {
    const int panel = pressedPanel_;
    const int part = pressedPart_;
    pressedPanel_ = pressedPart_ = 255;
    if (panel == 255 || HitPanel(client) != panel) {
        if (HasWindow())
            InvalidateRect(Handle(), nullptr, FALSE);
        return;
    }
    if (panel == 17) {
        const ZoomSliderGeometry g = Slider();
        if (part == 1 && client.x >= g.track.left && client.x < g.track.right)
            ZoomTo(ZoomAtSliderX(g, client.x));
        else if ((part == 0 && PtInRect(&g.minus, client)) || (part == 2 && PtInRect(&g.plus, client))) {
            if (repeats_ == 0)
                ZoomTo(CurrentZoom() + (part == 0 ? -10 : 10));
        }
    } else if (panel == kWritingTargetPanel) {
        ShowWritingTargetDialog();
    } else if (panel == kSpellPanel) {
        SpellPanelClick(client);
    } else if (panel == 0 || panel == 1) {
        if (model::TDoc* document = DocDispatcherExists() ? ActiveDocument() : nullptr) {
            const RECT r = PanelRect(panel);
            std::uint8_t kind = GoToKindAt(panel, document->viewMode == 0, document->SectionCount(),
                                           client.x >= (r.left + r.right) / 2);
            commands::CommandManager().ExecuteCommandWithParam(kGoToCommand, &kind);
        }
    } else if (const int command = PanelCommand(panel, !SelectedDocuments.empty())) {
        commands::CommandManager().ExecuteCommand(command);
    }
    if (HasWindow())
        InvalidateRect(Handle(), nullptr, FALSE);
}

std::uint8_t TStatusBar::GoToKindAt(int panel, bool pageLayout, int sections, bool rightHalf) {
    if (panel == 1)
        return 3;
    return !pageLayout || (sections > 1 && rightHalf) ? 1 : 0;
}

TPopupMenu* TStatusBar::BookmarkMenu(model::TDoc& document) {
    if (document.IsEditingHeaderFooter())
        return nullptr;
    editing::RebuildFieldIndex(document);
    const auto& names = editing::FieldIndexOf(document).bookmarkNames;
    if (names.empty())
        return nullptr;
    if (!bookmarkMenu_)
        bookmarkMenu_ = new TPopupMenu(this);
    TMenuItem* items = bookmarkMenu_->Items();
    while (items->GetCount() > 0)
        delete items->GetItem(items->GetCount() - 1);
    // StatusBarIn the order the Go To window lists them: by name or by location as the user chose.
    const std::vector<int> order = commands::BookmarksInListOrder(document);
    for (int index : order) {
        auto* item = new TMenuItem(bookmarkMenu_);
        item->SetCaptionW(names[static_cast<std::size_t>(index)].first);
        item->Tag = index;
        item->OnClick = [index](TObject*) { commands::CommandManager().GoToBookmarkByIndex(index); };
        items->Add(item);
    }
    return bookmarkMenu_;
}

void TStatusBar::SpellPanelClick(POINT client) {
    model::TDoc* document = DocDispatcherExists() ? ActiveDocument() : nullptr;
    if (!document)
        return;
    if (document->printPreview)
        return;
    if (!(Options().SCFlags & option_bits::kSpellAsYouTypeOn)) {
        // Nothing to move to: the panel's options instead.
        if (TPopupMenu* menu = MainForm ? MainForm->GetPopupMenu("STATBAR_SPLCHCK") : nullptr) {
            POINT at = client;
            if (HasWindow())
                ClientToScreen(Handle(), &at);
            menu->Popup(at.x, at.y);
        }
        return;
    }
    // A long operation's Escape key is not needed any more.
    HotKeyManager().UnregisterEscapeHotKey();
    JumpToNextSpellingProblem(*document);
    if (MainForm)
        MainForm->InvalidateUI();
}

std::string TStatusBar::HintAt(POINT client) const {
    model::TDoc* document = DocDispatcherExists() ? ActiveDocument() : nullptr;
    if (!document || StartingUp || messageKind_ != 0)
        return {};
    const int panel = HitPanel(client);
    const RECT r = PanelRect(panel);
    const bool selection = document->HasSelection();
    const char* countKind = selection ? "selection" : !SelectedDocuments.empty() ? "selected documents" : "document";
    switch (panel) {
        case 0:
        case 1: {
            std::string hint = "Caret position in document.\r\rClick to go to another document location.";
            if (!document->IsEditingHeaderFooter()) {
                editing::RebuildFieldIndex(*document);
                if (!editing::FieldIndexOf(*document).bookmarkNames.empty())
                    hint += "\r\rRight-click to go to a bookmarked location.";
            }
            return hint;
        }
        case 2:
            return document->Modified() ? "Modified/Unmodified.\r\rClick to save changes." : "Modified/Unmodified";
        case 3:
            return "Insert/Overwrite mode.\r\rClick to toggle.";
        case 4: {
            // The icon of the 15-pixel slot under the pointer, when it is shown.
            static const char* const kIcons[] = {"Safe Copy created", "Restored from Safe Copy", "Encrypted"};
            const int slot = (client.x - ((r.left + r.right) / 2 - 45 / 2)) / 15;
            return slot >= 0 && slot < 3 && (statusIcons_ & (1 << slot)) ? kIcons[slot] : "";
        }
        case 5:
            return "Current language.\r\rClick to change.\r\rRight-click for options.";
        case 6: {
            if (document->printPreview)
                return {};
            static const char* const kStates[] = {
                "Automatic spellchecking disabled", "Click to start automatic spellchecking",
                "Automatic spellchecking complete. No misspelling to report",
                "Automatic spellchecking complete. Some words have no identifiable language (<none> marking)\ror "
                "belong to a language with no installed spellchecker.\r\rClick to move on to the next item",
                "Automatic spellchecking complete. Potential misspellings detected.\r\rClick to move on to the next item",
                "Automatic spellchecking in progress"};
            return std::string(kStates[std::clamp(spellState_, 0, 5)]) + ".\r\rRight-click for options.";
        }
        case 7:
        case 8:
        case 9:
        case 10: {
            std::string what = panel == 7   ? std::string("Number of characters (without spaces) in ") + countKind
                               : panel == 8 ? std::string("Number of characters (with spaces) in ") + countKind
                               : panel == 9 ? std::string("Number of words in ") + countKind
                               : SelectedDocuments.empty() ? std::string("Document file size")
                                                           : std::string("Combined file size of selected documents");
            return what + ".\r\rClick to open the dialog with detailed statistics.";
        }
        case 11:
            return "Writing time (Hours:Minutes:Seconds).\r\rRight-click for options.";
        case 12:
            return Panels[12].text.empty()
                       ? "Writing speed.\r\rType more text to make this information available.\r\rRight-click for options."
                       : "Writing speed.\r\rRight-click for options.";
        case 13:
            return std::string("Writing target.\r\rClick to specify the amount of words or characters that you want to "
                               "add to this document.") +
                   (target_.removedMore ? "\r\rNote: after setting the writing target, you removed more text than added."
                                        : "");
        case 14:
        case 15:
        case 16:
            return commands::CommandManager().GetCommandHint(PanelCommand(panel), 0);
        case 17: {
            const ZoomSliderGeometry g = Slider();
            if (PtInRect(&g.minus, client))
                return "Zoom out";
            if (PtInRect(&g.plus, client))
                return "Zoom in";
            const int knob = ZoomSliderKnobX(g, CurrentZoom());
            if (std::abs(client.x - knob) <= 2 * g.unit)
                return "Zoom";
            if (client.x >= g.track.left && client.x < g.track.right)
                return "Zoom " + std::to_string(ZoomAtSliderX(g, client.x)) + "%";
            return {};
        }
        case 18:
            return "Zoom level.\r\rClick to open the Zoom dialog.";
        default:
            return {};
    }
}

void TStatusBar::ControlProc(TMessage& message) {
    switch (message.Msg) {
        case CM_HINTSHOW: {
            // Shown above the bar at the panel's left edge; asked again so that it follows the
            // pointer (quickly over the zoom track, where it shows the zoom there).
            auto& info = *reinterpret_cast<THintInfo*>(message.LParam);
            info.Text = HintAt(info.ClientCursor);
            const int panel = HitPanel(info.ClientCursor);
            if (panel != 255) {
                POINT left{PanelRect(panel).left, 0};
                ClientToScreen(Handle(), &left);
                info.Position.x = left.x;
                info.AboveControl = true;
            }
            info.AskAgainAfter = panel == 17 ? 10 : 100;
            if (info.Text != hintText_) {
                hintText_ = info.Text;
                ++hintSerial_;
            }
            info.Data = &hintIdentity_[hintSerial_ & 1];
            message.Result = 0;
            return;
        }
        case WM_MOUSEMOVE: {
            // The panel under the pointer is framed; a change repaints.
            const int hot = HitPanel({static_cast<short>(LOWORD(message.LParam)), static_cast<short>(HIWORD(message.LParam))});
            if (hot != hotPanel_) {
                hotPanel_ = hot;
                if (HasWindow())
                    InvalidateRect(Handle(), nullptr, FALSE);
            }
            break;
        }
        case CM_MOUSELEAVE:
            if (hotPanel_ != 255) {
                hotPanel_ = 255;
                if (HasWindow())
                    InvalidateRect(Handle(), nullptr, FALSE);
            }
            break;
        case WM_LBUTTONDOWN:
            if (StartingUp || messageKind_ != 0 || StatusBarIgnoresClicks)
                break;
            Press({static_cast<short>(LOWORD(message.LParam)), static_cast<short>(HIWORD(message.LParam))},
                  GetTickCount64());
            if (pressedPanel_ == 17 && HasWindow()) {
                SetCapture(Handle());
                SetTimer(Handle(), 1, 10, nullptr);
            }
            return;
        case WM_LBUTTONUP:
            if (HasWindow()) {
                KillTimer(Handle(), 1);
                if (GetCapture() == Handle())
                    ReleaseCapture();
            }
            Release({static_cast<short>(LOWORD(message.LParam)), static_cast<short>(HIWORD(message.LParam))});
            return;
        case WM_TIMER:
            if (message.WParam == 1) {
                RepeatTick(GetTickCount64());
                return;
            }
            break;
        case WM_CANCELMODE:
            // A menu or another window took the mouse: nothing stays hot or pressed.
            pressedPanel_ = pressedPart_ = hotPanel_ = 255;
            if (HasWindow())
                InvalidateRect(Handle(), nullptr, FALSE);
            break;
        case WM_RBUTTONUP: {
            // The panel's context menu: spelling options, writing data, or the bar's own.
            if (StartingUp || messageKind_ != 0 || !MainForm || StatusBarIgnoresClicks)
                break;
            POINT at{static_cast<short>(LOWORD(message.LParam)), static_cast<short>(HIWORD(message.LParam))};
            const int panel = HitPanel(at);
            model::TDoc* document = DocDispatcherExists() ? ActiveDocument() : nullptr;
            const char* name = panel == 6 && !(document && document->printPreview) ? "STATBAR_SPLCHCK"
                               : panel == 11 || panel == 12                     ? "STATBAR_WRITINGDATA"
                                                                                : "STATBAR";
            // The caret panels offer the bookmarks, the language panel the languages.
            TPopupMenu* menu = nullptr;
            if ((panel == 0 || panel == 1) && document)
                menu = BookmarkMenu(*document);
            else if (panel == 5 && document)
                menu = commands::ToolbarLanguageMenu();
            if (!menu)
                menu = MainForm->GetPopupMenu(name);
            if (menu) {
                ClientToScreen(Handle(), &at);
                menu->Popup(at.x, at.y);
            }
            return;
        }
        default:
            break;
    }
    TCustomControl::ControlProc(message);
}

void TStatusBar::Paint(HDC dc) {
    RECT all{0, 0, Width(), Height()};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectPanelFont(dc);
    SetBkMode(dc, TRANSPARENT);
    // The top edge.
    RECT edge{0, 0, Width(), 1};
    FillRect(dc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
    if (messageKind_ != 0) {
        RECT text{Margin, TextOffset, Width() - Margin, Height()};
        if (messageKind_ == 1) {
            // A 20-cell bar at the margin, the text after it.
            const int height = Height();
            const int cell = (3 * height - 3) / 10 + (height % 2 == 0 ? 1 : 0);
            const int barWidth = (cell + 1) * 20 + 3;
            const int top = (height - cell - 4) / 2 + 1;
            RECT frame{Margin, top, Margin + barWidth, top + cell + 4};
            HBRUSH frameBrush = CreateSolidBrush(RGB(0x69, 0x69, 0x69));
            FrameRect(dc, &frame, frameBrush);
            DeleteObject(frameBrush);
            const int cells = ProgressCells();
            HBRUSH fill = CreateSolidBrush(RGB(0x7B, 0x68, 0xEE));
            for (int i = 0; i < cells; ++i) {
                RECT r{frame.left + 2 + i * (cell + 1), frame.top + 2, 0, frame.bottom - 2};
                r.right = r.left + cell;
                FillRect(dc, &r, fill);
            }
            DeleteObject(fill);
            text.left = frame.right + Margin;
        }
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, message_.data(), static_cast<int>(message_.size()), &text, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
    } else {
        model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
        const bool selected = active && active->HasSelection();
        for (int i = 0; i < kStatusPanelCount; ++i) {
            RECT r = PanelRect(i);
            if (r.right <= r.left)
                continue;
            RECT divider{r.right, 3, r.right + 1, Height() - 2};
            if (i <= 13)
                FillRect(dc, &divider, GetSysColorBrush(COLOR_BTNSHADOW));
            if (i == 17) {
                PaintSlider(dc, Slider(), CurrentZoom(), pressedPart_);
                continue;
            }
            if (i == 4) {
                PaintStatusIcons(dc, r, statusIcons_);
                continue;
            }
            if (i == 6) {
                PaintSpellIcon(dc, r, spellState_, spellAnimation_);
                continue;
            }
            if (i >= 14 && i <= 16) {
                // The view buttons: the current view is tinted and framed.
                const int view = i == 14 ? 1 : i == 15 ? 2 : 0;
                const bool current = active && active->viewMode == view && !active->printPreview;
                PaintViewIcon(dc, r, i, current, pressedPanel_ == i);
                continue;
            }
            // The hot panel, while nothing is pressed: blue when a click does something, else
            // a quieter frame (not on the icons and the slider).
            if (i == hotPanel_ && pressedPanel_ == 255 && i != 4 && i != 17 && !StartingUp) {
                const bool clickable = PanelClickable(i);
                HBRUSH frame = CreateSolidBrush(clickable ? RGB(0, 0, 0xFF) : RGB(0x80, 0x80, 0xC0));
                RECT inner{r.left, r.top, r.right, r.bottom};
                FrameRect(dc, &inner, frame);
                DeleteObject(frame);
            }
            if (i == kWritingTargetPanel && !Panels[kWritingTargetPanel].text.empty())
                PaintTargetProgress(dc, r, target_, targetBlinkPhase_);
            // Several documents counted together: the count panels get a hatched border.
            if (i >= 7 && i <= 10 && !SelectedDocuments.empty())
                PaintHatchedBorder(dc, r);
            const Panel& p = Panels[static_cast<std::size_t>(i)];
            if (p.text.empty())
                continue;
            // Counts of a selection are told apart by their colour.
            const bool selectionCount = i >= 7 && i <= 9 && selected;
            SetTextColor(dc, p.warning ? RGB(0xC0, 0, 0) : selectionCount ? RGB(0, 0, 0xFF) : GetSysColor(COLOR_BTNTEXT));
            RECT text{r.left + Margin, TextOffset, r.right - Margin, Height()};
            DrawTextW(dc, p.text.data(), static_cast<int>(p.text.size()), &text,
                      (i >= 13 ? DT_CENTER : DT_LEFT) | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
    }
    SelectObject(dc, oldFont);
}

namespace {
int pushDepth = 0;
int savedKind = 0;
std::u16string savedText;
}  // namespace

void PushStatusText(TStatusBar* bar, const std::u16string& text) {
    if (!bar)
        return;
    if (pushDepth++ == 0) {
        savedKind = bar->MessageKind();
        savedText = bar->MessageText();
    }
    bar->SetMessage(2, text);
}

void PopStatusText(TStatusBar* bar) {
    if (!bar || pushDepth == 0)
        return;
    if (--pushDepth == 0)
        bar->SetMessage(savedKind, savedText);
}
