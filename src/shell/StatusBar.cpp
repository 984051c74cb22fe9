// The status bar: panel texts, room and rectangles, the message line and its progress cells.
#include "shell/StatusBar.h"

#include <algorithm>

#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"

const TClass TStatusBarClass{"TStatusBar", &TCustomControlClass, nullptr};

namespace {

// Base widths at 96 dots per inch.
constexpr std::array<int, kStatusPanelCount> kBaseWidths = {40, 40, 40, 20, 53, 50, 33, 30, 30, 30,
                                                            30, 50, 50, 100, 24, 24, 24, 150, 40};

bool In(std::uint32_t set, int panel) { return (set >> panel) & 1u; }

std::u16string Number(int value) { return Utf8ToWide(std::to_string(value)); }

}  // namespace

std::uint32_t DroppedStatusPanels(const std::array<int, kStatusPanelCount>& widths, std::uint32_t enabled,
                                  int barWidth) {
    int total = 0;
    for (int i = 0; i < kStatusPanelCount; ++i)
        if (In(enabled, i))
            total += widths[static_cast<std::size_t>(i)] + (i <= 14 ? 1 : 0);
    std::uint32_t dropped = 0;
    for (int i = 13; i >= 0 && total > barWidth; --i)
        if (In(enabled, i)) {
            dropped |= 1u << i;
            total -= widths[static_cast<std::size_t>(i)] + 1;
        }
    return dropped;
}

std::array<RECT, kStatusPanelCount> StatusPanelRects(const std::array<int, kStatusPanelCount>& widths,
                                                     std::uint32_t shown, int barWidth, int barHeight) {
    int free = barWidth;
    for (int i = 0; i < kStatusPanelCount; ++i)
        if (In(shown, i))
            free -= widths[static_cast<std::size_t>(i)] + (i <= 13 ? 1 : 0);
    free = std::max(free, 0);
    std::array<RECT, kStatusPanelCount> rects{};
    int x = -1;
    for (int i = 0; i < kStatusPanelCount; ++i) {
        if (!In(shown, i))
            continue;
        if (i <= 14)
            ++x;
        const int shift = i >= 14 ? free : 0;
        rects[static_cast<std::size_t>(i)] = {x + shift, 1, x + shift + widths[static_cast<std::size_t>(i)], barHeight};
        x += widths[static_cast<std::size_t>(i)];
    }
    return rects;
}

TStatusBar::TStatusBar(TComponent* owner) : TCustomControl(owner) {
    for (int i = 0; i < kStatusPanelCount; ++i)
        Panels[static_cast<std::size_t>(i)].width = kBaseWidths[static_cast<std::size_t>(i)];
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32W(dc, u"Ag", 2, &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    SetAlign(alBottom);
    SetBounds(0, 0, 200, size.cy + 2 * TextOffset + 1);
}

void TStatusBar::SetPanelText(int panel, const std::u16string& text, bool warning) {
    Panel& p = Panels[static_cast<std::size_t>(panel)];
    p.text = text;
    p.warning = warning;
    p.textWidth = 0;
    if (!text.empty()) {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        p.textWidth = size.cx;
    }
    // Panels grow to fit their texts and do not shrink.
    p.width = std::max(p.width, p.textWidth + 2 * Margin);
}

void TStatusBar::Refresh(model::TDoc* document) {
    if (!document) {
        for (Panel& p : Panels) {
            p.text.clear();
            p.textWidth = 0;
        }
    } else {
        const int pages = std::max(1, document->pagination.completePageCount);
        SetPanelText(0, u"Page 1/" + Number(pages));
        SetPanelText(2, document->Modified() ? u"Modified" : u"", true);
        SetPanelText(3, u"Ins");
        SetPanelText(18, Number(document->Zoom()) + u"%");
    }
    UpdateRoom();
    if (HasWindow())
        InvalidateRect(Handle(), nullptr, FALSE);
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

void TStatusBar::SetProgressPosition(int position) {
    position = std::clamp(position, progressMin_, std::max(progressMin_, progressMax_));
    const int span = progressMax_ - progressMin_;
    const int before = span ? progressPos_ * 20 / span : 0;
    const int after = span ? position * 20 / span : 0;
    progressPos_ = position;
    if (before != after && HasWindow()) {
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
    for (int i = 0; i < kStatusPanelCount; ++i) {
        const RECT r = PanelRect(i);
        if (r.right > r.left && client.x >= r.left && client.x < r.right && client.y >= 0 && client.y < Height())
            return i;
    }
    return 255;
}

void TStatusBar::Paint(HDC dc) {
    RECT all{0, 0, Width(), Height()};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    // The top edge.
    RECT edge{0, 0, Width(), 1};
    FillRect(dc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
    if (messageKind_ != 0) {
        RECT text{Margin, TextOffset, Width() - Margin, Height()};
        if (messageKind_ == 1 && progressMax_ > progressMin_) {
            const int cells = (progressPos_ - progressMin_) * 20 / (progressMax_ - progressMin_);
            const int cell = 8;
            for (int i = 0; i < cells; ++i) {
                RECT r{Width() - Margin - (20 - i) * (cell + 2), TextOffset, 0, Height() - TextOffset};
                r.right = r.left + cell;
                FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            }
            text.right -= 20 * (cell + 2) + Margin;
        }
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, message_.data(), static_cast<int>(message_.size()), &text, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
    } else {
        for (int i = 0; i < kStatusPanelCount; ++i) {
            RECT r = PanelRect(i);
            if (r.right <= r.left)
                continue;
            RECT divider{r.right, 3, r.right + 1, Height() - 2};
            if (i <= 13)
                FillRect(dc, &divider, GetSysColorBrush(COLOR_BTNSHADOW));
            const Panel& p = Panels[static_cast<std::size_t>(i)];
            if (p.text.empty())
                continue;
            SetTextColor(dc, p.warning ? RGB(0xC0, 0, 0) : GetSysColor(COLOR_BTNTEXT));
            RECT text{r.left + Margin, TextOffset, r.right - Margin, Height()};
            DrawTextW(dc, p.text.data(), static_cast<int>(p.text.size()), &text,
                      (i >= 14 ? DT_CENTER : DT_LEFT) | DT_SINGLELINE | DT_END_ELLIPSIS);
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
