#include "commands/FontPreviewTip.h"

#include <algorithm>

#include "commands/CommandBar.h"
#include "framework/controls/AdvComboBox.h"
#include "framework/graphics/ChromeColors.h"
#include "model/Colors.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"

namespace commands {

namespace {

constexpr int kMaxPreviewCharacters = 256;
constexpr int kUnavailablePoints = 14;

int FontPreviewTipTextWidth(HDC dc, const std::u16string& text) {
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    return extent.cx;
}

}  // namespace

std::u16string FitPreviewText(const std::u16string& text, int room, int (*measure)(HDC, const std::u16string&),
                              HDC dc) {
    std::u16string shown = text.substr(0, kMaxPreviewCharacters);
    if (measure(dc, shown) <= room)
        return shown;
    while (!shown.empty() && measure(dc, shown + u"...") > room)
        shown.pop_back();
    return shown + u"...";
}

bool GrowPreviewTip(TComboBoxHint* hint, RECT& client, int width, int height) {
    if (width <= client.right && height <= client.bottom)
        return false;
    width = std::max<int>(width, client.right);
    height = std::max<int>(height, client.bottom);
    RECT window{};
    GetWindowRect(hint->Handle(), &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hint->Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    const int outerWidth = window.right - window.left + width - client.right;
    int left = window.left;
    if (left + outerWidth > monitor.rcMonitor.right)
        left = std::max<int>(monitor.rcMonitor.left, monitor.rcMonitor.right - outerWidth);
    SetWindowPos(hint->Handle(), HWND_TOPMOST, left, window.top, outerWidth, window.bottom - window.top + height - client.bottom,
                 SWP_NOACTIVATE);
    client.right = width;
    client.bottom = height;
    return true;
}

void PaintFontPreview(TComboBoxHint* hint, HDC dc, const FontPreview& preview) {
    if (!hint || preview.face.empty())
        return;
    std::u16string text = preview.text.empty() ? preview.face : preview.text;
    LOGFONTW logFont{};
    logFont.lfWeight = preview.bold && preview.installed ? FW_BOLD : FW_NORMAL;
    logFont.lfItalic = preview.italic && preview.installed;
    logFont.lfUnderline = preview.underline && preview.installed;
    const COLORREF background = preview.styleSample ? BarBackground : PageBackgroundColor();
    COLORREF color = preview.color < 0 || (static_cast<std::uint32_t>(preview.color) & 0xFF000000u)
                         ? ChromeTextColor
                         : static_cast<COLORREF>(preview.color);
    std::u16string face = preview.face;
    int points = preview.points;
    if (!preview.installed) {
        text = u"The \"" + preview.face + u"\" font is unavailable on this system";
        face = u"Sans";
        points = kUnavailablePoints;
        color = ChromeErrorTextColor;
    }
    color = model::ColorManager().AdjustToBackground(color, background);
    logFont.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), logFont.lfFaceName);
    HFONT font = CreateFontIndirectW(&logFont);
    HGDIOBJ old = SelectObject(dc, font);

    RECT window{};
    GetWindowRect(hint->Handle(), &window);
    RECT client{};
    GetClientRect(hint->Handle(), &client);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hint->Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    text = FitPreviewText(text, std::max<int>(20, monitor.rcMonitor.right - window.left - 20 - 20), &FontPreviewTipTextWidth, dc);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    const int maxHeight = (monitor.rcMonitor.bottom - monitor.rcMonitor.top) / 3;
    const int width = std::max<int>(client.right, extent.cx + 20);
    const int height = std::clamp<int>(extent.cy + 20, client.bottom, std::max<int>(client.bottom, maxHeight));
    // A tip that grows gets a new surface for its new size, which this paint's context does not
    // reach: the text is drawn on a context of the grown tip instead.
    HDC grown = GrowPreviewTip(hint, client, width, height) ? GetDC(hint->Handle()) : nullptr;
    if (grown) {
        SelectObject(dc, old);
        dc = grown;
        old = SelectObject(dc, font);
    }
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, background);
    SetTextColor(dc, color);
    // A style's sample starts where a line of text would, 10 pixels in; a font is shown centred.
    RECT area{preview.styleSample ? 10 : 1, 1, client.right - 1, client.bottom - 1};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              (preview.styleSample ? DT_LEFT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    if (grown)
        ReleaseDC(hint->Handle(), grown);
    DeleteObject(font);
}

}  // namespace commands
