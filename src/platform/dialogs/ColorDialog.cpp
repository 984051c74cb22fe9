// The colour dialog: 48 basic colours of our own, the caller's 16 custom colours, and, opened
// in full, a hue by saturation field, a luminance bar, hue/saturation/luminance (0-240) and
// red/green/blue edits and "Add to Custom Colors", which writes the caller's array in place.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/CommDlg.h"
#include "platform/Controls.h"
#include "platform/Keyboard.h"
#include "platform/SysColors.h"
#include "platform/core/Hsl.h"
#include "platform/dialogs/DialogRunner.h"
#include "platform/ServicePorts.h"

namespace platform::dialogs {
namespace {

// Rows of light tints, full colours, soft, deep and dark shades, then greys.
constexpr COLORREF kBasic[48] = {
    RGB(255, 192, 192), RGB(255, 224, 192), RGB(255, 255, 192), RGB(192, 255, 192),
    RGB(192, 255, 255), RGB(192, 192, 255), RGB(224, 192, 255), RGB(255, 192, 224),
    RGB(255, 0, 0),     RGB(255, 128, 0),   RGB(255, 255, 0),   RGB(0, 255, 0),
    RGB(0, 255, 255),   RGB(0, 0, 255),     RGB(128, 0, 255),   RGB(255, 0, 255),
    RGB(224, 96, 96),   RGB(224, 160, 96),  RGB(224, 224, 96),  RGB(96, 224, 96),
    RGB(96, 224, 224),  RGB(96, 96, 224),   RGB(160, 96, 224),  RGB(224, 96, 160),
    RGB(192, 0, 0),     RGB(192, 96, 0),    RGB(192, 192, 0),   RGB(0, 192, 0),
    RGB(0, 192, 192),   RGB(0, 0, 192),     RGB(96, 0, 192),    RGB(192, 0, 192),
    RGB(128, 0, 0),     RGB(128, 64, 0),    RGB(128, 128, 0),   RGB(0, 128, 0),
    RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(64, 0, 128),    RGB(128, 0, 128),
    RGB(255, 255, 255), RGB(224, 224, 224), RGB(192, 192, 192), RGB(160, 160, 160),
    RGB(128, 128, 128), RGB(96, 96, 96),    RGB(64, 64, 64),    RGB(0, 0, 0),
};

constexpr int kHlsMax = 240;
// The count doubles as the divisor for hue fractions and as the modulus that wraps 240 back to 0.
// Pixel mappings use 239 instead, so that both ends of the field are valid hues.
constexpr int kHueCount = 240;  // hues run 0-239

struct Hls {
    int h = 0;
    int l = 0;
    int s = 0;
};

// Scales fractional HSL to the dialog's integer ranges, rounding to nearest. A hue fraction of
// 0.999 becomes 239.76, rounds to 240 and wraps to 0, because hue is a circle; luminance and
// saturation may reach 240 itself.
Hls ToHls(COLORREF c) {
    const HslColor hsl = HslOfColor(c);
    Hls out;
    out.h = static_cast<int>(std::lround(hsl.h * kHueCount)) % kHueCount;
    out.l = static_cast<int>(std::lround(hsl.l * kHlsMax));
    out.s = static_cast<int>(std::lround(hsl.s * kHlsMax));
    return out;
}

// Member order matters here: HslColor is filled as hue, saturation, luminance, while Hls holds
// hue, luminance, saturation. Hue is divided by 240, not 239, so hue 80 is exactly a third of the
// circle.
COLORREF FromHls(Hls v) {
    return ColorOfHsl({v.h / static_cast<double>(kHueCount), v.s / static_cast<double>(kHlsMax), v.l / static_cast<double>(kHlsMax)});
}

// State for one run of the dialog. It lives on the stack of ChooseColorA for the length of the
// modal call, and the frame and its parts reach it through a window property.
struct ColorDialog {
    // The caller's structure, borrowed: its flags and hook are read while the dialog runs, and
    // rgbResult is written on OK.
    CHOOSECOLORA* cc = nullptr;
    HWND frame = nullptr;
    COLORREF color = 0;
    // Kept beside the colour rather than derived from it on demand, because several hue and
    // saturation pairs give the same RGB value: at luminance 0 they are all black.
    Hls hls;
    // Working copy that the custom grid paints from, so the grid works even when the caller passes
    // no array.
    COLORREF custom[16] = {};
    // -1 means that no basic swatch is marked, as when the starting colour is not in the table.
    int basicSel = -1;
    // Both the marked custom swatch and the slot that the next "Add to Custom Colors" overwrites.
    int customSel = 0;
    bool full = false;
    bool updating = false;  // the edits are being set from the colour
};

// Returns null until WM_INITDIALOG has set the property and again after WM_DESTROY has removed it,
// so both window procedures must check the result.
ColorDialog* ColorDialogStateOf(HWND frame) {
    return reinterpret_cast<ColorDialog*>(GetPropW(frame, u"QuilloraColorDialog"));
}

// Layout, in 96-dpi pixels: the dialog scales every measure to the screen as the interface font.
constexpr int kCellW = 25;
// Cell sizes are pitches that include the gap between swatches. Eight columns take 200 pixels and
// six rows 126, so the basic grid, placed at 26, ends at 152, above the custom label at 160.
constexpr int kCellH = 21;
constexpr int kLeftWidth = 216;
constexpr int kFullWidth = 444;
constexpr int kHeight = 292;
// Lies beyond kLeftWidth, so in the compact dialog everything placed from here on falls outside
// the client area without having to be hidden.
constexpr int kFieldX = 226;
constexpr int kFieldW = 180;
constexpr int kFieldH = 160;

// Setting an edit's text sends EN_CHANGE back to the frame before the call returns. The updating
// flag makes EditChanged ignore those notifications; otherwise each write would recompute the
// colour from rounded values and rewrite the other edits.
void SetEdits(ColorDialog& d) {
    d.updating = true;
    SetDlgItemInt(d.frame, kColorDlgHue, static_cast<UINT>(d.hls.h), FALSE);
    SetDlgItemInt(d.frame, kColorDlgSat, static_cast<UINT>(d.hls.s), FALSE);
    SetDlgItemInt(d.frame, kColorDlgLum, static_cast<UINT>(d.hls.l), FALSE);
    SetDlgItemInt(d.frame, kColorDlgRed, GetRValue(d.color), FALSE);
    SetDlgItemInt(d.frame, kColorDlgGreen, GetGValue(d.color), FALSE);
    SetDlgItemInt(d.frame, kColorDlgBlue, GetBValue(d.color), FALSE);
    d.updating = false;
}

void Repaint(ColorDialog& d) {
    for (int id : {kColorDlgBasic, kColorDlgCustom, kColorDlgField, kColorDlgLuminance, kColorDlgSample})
        InvalidateRect(GetDlgItem(d.frame, id), nullptr, TRUE);
}

// For colours that arrive as RGB, such as swatches and the starting colour. The mask drops the top
// byte of the COLORREF, leaving just the three channels.
void SetColor(ColorDialog& d, COLORREF color) {
    d.color = color & 0xFFFFFF;
    d.hls = ToHls(d.color);
    SetEdits(d);
    Repaint(d);
}

// For picks made in the field or the bar. The given hue, luminance and saturation are stored as
// they are, not recomputed from the RGB result: dragging luminance down to 0 gives black, yet hue
// 160 survives and returns when the bar is dragged up again.
void SetHls(ColorDialog& d, Hls hls) {
    d.hls = hls;
    d.color = FromHls(hls);
    SetEdits(d);
    Repaint(d);
}

void FillSolid(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Swatches run eight to a row. At 96 dpi, index 10 is column 2, row 1: its cell starts at (50,
// 21), measures 21 by 17 once the gap is taken off, and then shifts by 2 to centre it in its
// pitch.
void PaintGrid(HDC dc, const ColorDialog& d, bool basic, const RECT& client, bool focused) {
    FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
    int count = basic ? 48 : 16;
    int selected = basic ? d.basicSel : d.customSel;
    const int cellW = ToScreen(kCellW), cellH = ToScreen(kCellH), gap = ToScreen(4);
    for (int i = 0; i < count; ++i) {
        RECT cell{(i % 8) * cellW, (i / 8) * cellH, (i % 8) * cellW + cellW - gap, (i / 8) * cellH + cellH - gap};
        OffsetRect(&cell, gap / 2, gap / 2);
        RECT edge = cell;
        // BF_ADJUST shrinks the rectangle to the inside of the sunken border, so the colour fill
        // that follows does not paint over the edge.
        DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        FillSolid(dc, edge, basic ? kBasic[i] : d.custom[i]);
        if (i == selected) {
            // The ring sits two pixels outside the swatch, in the gap, and the focus rectangle one
            // pixel inside the ring, so neither hides the colour.
            RECT mark = cell;
            InflateRect(&mark, 2, 2);
            FrameRect(dc, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            if (focused) {
                InflateRect(&mark, -1, -1);
                DrawFocusRect(dc, &mark);
            }
        }
    }
}

// Hue runs left to right and saturation from 240 at the top to 0 at the bottom. Luminance is held
// at 120, so the field looks the same whatever the current luminance is. The mapping must match
// the one in PartProc, or clicks would pick a colour other than the one shown.
void PaintField(HDC dc, const ColorDialog& d, const RECT& client) {
    // One colour is computed per 4 by 4 block: a 180 by 160 area takes 45 x 40 = 1800 fills
    // instead of 28800.
    constexpr int step = 4;
    for (int x = 0; x < client.right; x += step)
        for (int y = 0; y < client.bottom; y += step) {
            Hls v{MulDiv(x, kHueCount - 1, std::max<int>(client.right - 1, 1)), kHlsMax / 2,
                  kHlsMax - MulDiv(y, kHlsMax, std::max<int>(client.bottom - 1, 1))};
            FillSolid(dc, RECT{x, y, std::min<int>(x + step, client.right), std::min<int>(y + step, client.bottom)},
                      FromHls(v));
        }
    // The cross hair on the current hue and saturation.
    int cx = MulDiv(d.hls.h, std::max<int>(client.right - 1, 1), kHueCount - 1);
    // The inverse of the block mapping: with 160 rows, saturation 60 gives 180 x 159 / 240, which
    // rounds to row 119.
    int cy = MulDiv(kHlsMax - d.hls.s, std::max<int>(client.bottom - 1, 1), kHlsMax);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Four short bars leave the middle open, so the chosen point stays visible.
    RECT h1{cx - 8, cy - 1, cx - 3, cy + 1}, h2{cx + 3, cy - 1, cx + 8, cy + 1};
    RECT v1{cx - 1, cy - 8, cx + 1, cy - 3}, v2{cx - 1, cy + 3, cx + 1, cy + 8};
    for (const RECT& r : {h1, h2, v1, v2})
        FillRect(dc, &r, black);
}

// Shows the current hue and saturation at each luminance, 240 at the top and 0 at the bottom, in
// strips two pixels high. The rightmost six pixels are kept for the marker.
void PaintLuminance(HDC dc, const ColorDialog& d, const RECT& client) {
    int barWidth = client.right - 6;
    for (int y = 0; y < client.bottom; y += 2) {
        Hls v{d.hls.h, kHlsMax - MulDiv(y, kHlsMax, std::max<int>(client.bottom - 1, 1)), d.hls.s};
        FillSolid(dc, RECT{0, y, barWidth, std::min<int>(y + 2, client.bottom)}, FromHls(v));
    }
    // The marker's strip is cleared on each paint, since background erasing is suppressed and the
    // previous marker would otherwise remain.
    RECT rest{barWidth, 0, client.right, client.bottom};
    FillRect(dc, &rest, GetSysColorBrush(COLOR_3DFACE));
    int y = MulDiv(kHlsMax - d.hls.l, std::max<int>(client.bottom - 1, 1), kHlsMax);
    RECT mark{barWidth + 1, y - 3, client.right, y + 4};
    FillRect(dc, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// The swatch grids, the field, the luminance bar and the sample: one class, told apart by id.
LRESULT PartProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND frame = GetParent(hwnd);
    // The state hangs on the parent frame. Messages that come after the frame has dropped its
    // property get default handling.
    ColorDialog* d = frame ? ColorDialogStateOf(frame) : nullptr;
    int id = GetDlgCtrlID(hwnd);
    if (!d)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    bool grid = id == kColorDlgBasic || id == kColorDlgCustom;
    switch (msg) {
        // Without DLGC_WANTARROWS the dialog manager would use the arrow keys to move between
        // controls, and WM_KEYDOWN below would not see them.
        case WM_GETDLGCODE: return grid ? DLGC_WANTARROWS : 0;
        case WM_SETFOCUS:
        // The focus rectangle in a grid depends on GetFocus, so gaining or losing focus needs a
        // repaint.
        case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, FALSE); return 0;
        // Reports the background as erased, which avoids flicker. In return, each painting routine
        // has to cover its whole client area.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT client;
            GetClientRect(hwnd, &client);
            if (grid)
                PaintGrid(dc, *d, id == kColorDlgBasic, client, GetFocus() == hwnd);
            else if (id == kColorDlgField)
                PaintField(dc, *d, client);
            else if (id == kColorDlgLuminance)
                PaintLuminance(dc, *d, client);
            else
                FillSolid(dc, client, d->color);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE: {
            if (msg == WM_MOUSEMOVE && !(wParam & MK_LBUTTON))
                return 0;
            if (msg == WM_LBUTTONDOWN && grid)
                SetFocus(hwnd);
            RECT client;
            GetClientRect(hwnd, &client);
            // While the mouse is captured, coordinates can be negative or past the edge; clamping
            // pins the pick to the nearest border. The inner max keeps the upper bound from
            // dropping below 0 in an empty window.
            int x = std::clamp<int>(GET_X_LPARAM(lParam), 0, std::max<int>(client.right - 1, 0));
            int y = std::clamp<int>(GET_Y_LPARAM(lParam), 0, std::max<int>(client.bottom - 1, 0));
            if (grid) {
                int count = id == kColorDlgBasic ? 48 : 16;
                // Hit test by pitch, so a click in a gap still counts. At 96 dpi, (60, 30) is row
                // 1, column 2, hence index 10.
                int i = (y / ToScreen(kCellH)) * 8 + x / ToScreen(kCellW);
                // Swatches are chosen on the press, not while dragging. The index travels in the
                // high word of WM_COMMAND, where a standard control puts its notification code,
                // and the frame reads it from there.
                if (msg == WM_LBUTTONDOWN && i >= 0 && i < count)
                    SendMessageW(frame, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(i)),
                                 reinterpret_cast<LPARAM>(hwnd));
            } else if (id == kColorDlgField) {
                // Capture keeps the drag going when the pointer leaves the part; WM_LBUTTONUP
                // releases it.
                SetCapture(hwnd);
                SetHls(*d, {MulDiv(x, kHueCount - 1, std::max<int>(client.right - 1, 1)), d->hls.l,
                            kHlsMax - MulDiv(y, kHlsMax, std::max<int>(client.bottom - 1, 1))});
            } else if (id == kColorDlgLuminance) {
                SetCapture(hwnd);
                SetHls(*d, {d->hls.h, kHlsMax - MulDiv(y, kHlsMax, std::max<int>(client.bottom - 1, 1)), d->hls.s});
            }
            return 0;
        }
        case WM_LBUTTONUP:
            if (GetCapture() == hwnd)
                ReleaseCapture();
            return 0;
        case WM_KEYDOWN: {
            if (!grid)
                break;
            int count = id == kColorDlgBasic ? 48 : 16;
            // With no basic swatch marked, the keys start from index 0, so the first Right selects
            // swatch 1.
            int i = id == kColorDlgBasic ? std::max(d->basicSel, 0) : d->customSel;
            switch (wParam) {
                // Adding count before taking the remainder avoids a negative index: Left from 0
                // gives 47 in the basic grid, and Up from 3 gives 43, the same column in the last
                // row.
                case VK_LEFT: i = (i + count - 1) % count; break;
                case VK_RIGHT: i = (i + 1) % count; break;
                case VK_UP: i = (i + count - 8) % count; break;
                case VK_DOWN: i = (i + 8) % count; break;
                default: return 0;
            }
            // Takes the same route as a click, so moving with the arrows changes the current
            // colour at once.
            SendMessageW(frame, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(i)),
                         reinterpret_cast<LPARAM>(hwnd));
            return 0;
        }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

constexpr const char16_t* kPartClass = u"QuilloraColorPart";

// The class is registered on first use; later dialogs find it and return early.
void EnsurePartClass() {
    WNDCLASSW existing;
    if (GetClassInfoW(nullptr, kPartClass, &existing))
        return;
    WNDCLASSW wc;
    wc.lpfnWndProc = PartProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPartClass;
    wc.style = CS_GLOBALCLASS;
    RegisterClassW(&wc);
}

// Converts the wanted client size to a window size and leaves the position alone. The Define
// button is enabled only while the dialog is compact and the caller allows opening it.
void SetFull(ColorDialog& d, bool full) {
    d.full = full;
    RECT r{0, 0, ToScreen(full ? kFullWidth : kLeftWidth), ToScreen(kHeight)};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(d.frame, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(d.frame, GWL_EXSTYLE)));
    SetWindowPos(d.frame, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EnableWindow(GetDlgItem(d.frame, kColorDlgDefine), !full && !(d.cc->Flags & CC_PREVENTFULLOPEN));
}

// Creates every control, whatever the starting size, because SetFull only resizes the window.
// Creation order is also tab order, and each label comes just before its control so that its
// mnemonic leads there.
void ColorDialogBuild(ColorDialog& d) {
    HWND f = d.frame;
    // Each control at its 96-dpi place scaled to the screen.
    auto place = [](HWND parent, const char16_t* cls, const char16_t* text, int id, DWORD style, RECT r) {
        return AddControl(parent, cls, text, id, style,
                          {ToScreen(r.left), ToScreen(r.top), ToScreen(r.right), ToScreen(r.bottom)});
    };
    place(f, u"Static", u"&Basic colors:", 730, SS_LEFT, {8, 8, 208, 24});
    place(f, kPartClass, u"", kColorDlgBasic, WS_TABSTOP | WS_GROUP, {8, 26, 8 + 8 * kCellW, 26 + 6 * kCellH});
    place(f, u"Static", u"&Custom colors:", 731, SS_LEFT, {8, 160, 208, 176});
    place(f, kPartClass, u"", kColorDlgCustom, WS_TABSTOP | WS_GROUP, {8, 178, 8 + 8 * kCellW, 178 + 2 * kCellH});
    place(f, u"Button", u"&Define Custom Colors >>", kColorDlgDefine, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,
               {8, 226, 208, 249});
    place(f, u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, {8, 260, 70, 283});
    place(f, u"Button", u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, {76, 260, 138, 283});

    place(f, kPartClass, u"", kColorDlgField, WS_BORDER, {kFieldX, 8, kFieldX + kFieldW, 8 + kFieldH});
    place(f, kPartClass, u"", kColorDlgLuminance, 0, {kFieldX + kFieldW + 8, 8, kFieldX + kFieldW + 26, 8 + kFieldH});
    place(f, kPartClass, u"", kColorDlgSample, WS_BORDER, {kFieldX, 176, kFieldX + 64, 248});
    struct Field {
        int id;
        const char16_t* label;
        int x;
        int y;
    };
    const Field fields[] = {
        {kColorDlgHue, u"Hu&e:", kFieldX + 70, 176},   {kColorDlgSat, u"&Sat:", kFieldX + 70, 202},
        {kColorDlgLum, u"&Lum:", kFieldX + 70, 228},   {kColorDlgRed, u"&Red:", kFieldX + 144, 176},
        {kColorDlgGreen, u"&Green:", kFieldX + 144, 202}, {kColorDlgBlue, u"Bl&ue:", kFieldX + 144, 228},
    };
    for (const Field& fd : fields) {
        place(f, u"Static", fd.label, fd.id + 20, SS_RIGHT, {fd.x, fd.y + 3, fd.x + 36, fd.y + 19});
        place(f, u"Edit", u"", fd.id, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, {fd.x + 38, fd.y, fd.x + 72, fd.y + 22});
        // Three digits are enough for 240 and 255; larger entries such as 999 are capped in
        // EditChanged.
        SendDlgItemMessageW(f, fd.id, EM_LIMITTEXT, 3, 0);
    }
    place(f, u"Button", u"&Add to Custom Colors", kColorDlgAdd, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,
               {kFieldX, 260, kFieldX + 206, 283});
    SendMessageW(f, DM_SETDEFID, IDOK, 0);
}

// Applies what the user types in one edit. The group it belongs to, HLS or RGB, becomes the source
// and the other is derived: red 255 typed over black gives RGB (255, 0, 0), shown as hue 0,
// saturation 240, luminance 120.
void EditChanged(ColorDialog& d, int id) {
    if (d.updating)
        return;
    BOOL ok = FALSE;
    UINT value = GetDlgItemInt(d.frame, id, &ok, FALSE);
    // An empty edit does not parse, so the colour stays as it was while the user clears the text
    // to type a new number.
    if (!ok)
        return;
    int v = static_cast<int>(value);
    d.updating = true;  // the other edits follow; this one keeps what is being typed
    Hls hls = d.hls;
    COLORREF c = d.color;
    switch (id) {
        // The cap applies to the stored value, not to the text: typing 300 uses hue 239 while the
        // edit still shows 300.
        case kColorDlgHue: hls.h = std::min(v, kHueCount - 1); break;
        case kColorDlgSat: hls.s = std::min(v, kHlsMax); break;
        case kColorDlgLum: hls.l = std::min(v, kHlsMax); break;
        case kColorDlgRed: c = RGB(static_cast<BYTE>(std::min(v, 255)), GetGValue(c), GetBValue(c)); break;
        case kColorDlgGreen: c = RGB(GetRValue(c), static_cast<BYTE>(std::min(v, 255)), GetBValue(c)); break;
        case kColorDlgBlue: c = RGB(GetRValue(c), GetGValue(c), static_cast<BYTE>(std::min(v, 255))); break;
    }
    if (id == kColorDlgHue || id == kColorDlgSat || id == kColorDlgLum) {
        d.hls = hls;
        d.color = FromHls(hls);
    } else {
        d.color = c;
        d.hls = ToHls(c);
    }
    for (int other : {kColorDlgHue, kColorDlgSat, kColorDlgLum, kColorDlgRed, kColorDlgGreen, kColorDlgBlue}) {
        if (other == id)
            continue;
        int shown = other == kColorDlgHue ? d.hls.h : other == kColorDlgSat ? d.hls.s : other == kColorDlgLum ? d.hls.l
                    : other == kColorDlgRed ? GetRValue(d.color) : other == kColorDlgGreen ? GetGValue(d.color)
                                                                                   : GetBValue(d.color);
        SetDlgItemInt(d.frame, other, static_cast<UINT>(shown), FALSE);
    }
    d.updating = false;
    Repaint(d);
}

// During WM_INITDIALOG the state comes in lParam, as the property does not exist yet; after that
// it comes from the property. Messages that arrive before then are left to the default handling.
INT_PTR ColorDialogFrameProc(HWND frame, UINT msg, WPARAM wParam, LPARAM lParam) {
    ColorDialog* d = msg == WM_INITDIALOG ? reinterpret_cast<ColorDialog*>(lParam) : ColorDialogStateOf(frame);
    if (!d)
        return FALSE;
    CHOOSECOLORA* cc = d->cc;
    bool hooked = (cc->Flags & CC_ENABLEHOOK) && cc->lpfnHook;
    // The hook sees each message first, and a nonzero answer ends its handling here. WM_INITDIALOG
    // is held back until the controls exist.
    if (hooked && msg != WM_INITDIALOG && cc->lpfnHook(frame, msg, wParam, lParam))
        return TRUE;
    switch (msg) {
        case WM_INITDIALOG: {
            d->frame = frame;
            // Must come before the controls are built, since their window procedure finds the
            // state through this property.
            SetPropW(frame, u"QuilloraColorDialog", d);
            ColorDialogBuild(*d);
            // CC_PREVENTFULLOPEN wins over CC_FULLOPEN. Sizing comes before centring, so that the
            // final size is what gets centred.
            SetFull(*d, (cc->Flags & CC_FULLOPEN) && !(cc->Flags & CC_PREVENTFULLOPEN));
            CentreDialog(frame, GetWindow(frame, GW_OWNER));
            // Without CC_RGBINIT the dialog starts at black, which is entry 47 of the table, so
            // the last basic swatch is marked.
            COLORREF start = (cc->Flags & CC_RGBINIT) ? cc->rgbResult & 0xFFFFFF : RGB(0, 0, 0);
            for (int i = 0; i < 48; ++i)
                if (kBasic[i] == start) {
                    d->basicSel = i;
                    break;
                }
            SetColor(*d, start);
            SendMessageW(frame, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(frame, kColorDlgBasic)), TRUE);
            // Called last, so the hook finds a finished dialog; it receives the CHOOSECOLORA in
            // lParam rather than the internal state.
            if (hooked)
                cc->lpfnHook(frame, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(cc));
            // FALSE tells the dialog manager to keep the focus just given to the basic grid.
            return FALSE;
        }
        case WM_COMMAND: {
            int id = LOWORD(wParam);
            switch (id) {
                case IDOK:
                    // The result is written on OK alone, so Cancel leaves the caller's rgbResult
                    // untouched.
                    cc->rgbResult = d->color;
                    EndDialog(frame, TRUE);
                    return TRUE;
                case IDCANCEL: EndDialog(frame, FALSE); return TRUE;
                case kColorDlgBasic:
                    d->basicSel = HIWORD(wParam);
                    SetColor(*d, kBasic[d->basicSel]);
                    return TRUE;
                case kColorDlgCustom:
                    d->customSel = HIWORD(wParam) % 16;
                    SetColor(*d, d->custom[d->customSel]);
                    return TRUE;
                case kColorDlgDefine:
                    if (HIWORD(wParam) == BN_CLICKED) {
                        SetFull(*d, true);
                        // SetFull has just disabled the Define button, which may hold the focus,
                        // so the focus moves on to the hue edit.
                        SendMessageW(frame, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(frame, kColorDlgHue)), TRUE);
                    }
                    return TRUE;
                case kColorDlgAdd:
                    if (HIWORD(wParam) == BN_CLICKED) {
                        d->custom[d->customSel] = d->color;
                        // The caller's array changes at once, so added colours remain even if the
                        // dialog is then cancelled.
                        if (cc->lpCustColors)
                            cc->lpCustColors[d->customSel] = d->color;
                        // Steps to the next slot, from 15 back to 0, so repeated adds fill
                        // successive swatches. The current colour does not change.
                        d->customSel = (d->customSel + 1) % 16;
                        Repaint(*d);
                    }
                    return TRUE;
                case kColorDlgHue:
                case kColorDlgSat:
                case kColorDlgLum:
                case kColorDlgRed:
                case kColorDlgGreen:
                case kColorDlgBlue:
                    if (HIWORD(wParam) == EN_CHANGE)
                        EditChanged(*d, id);
                    return TRUE;
            }
            return FALSE;
        }
        case WM_DESTROY: RemovePropW(frame, u"QuilloraColorDialog"); return FALSE;
    }
    return FALSE;
}

}  // namespace
}  // namespace platform::dialogs

using namespace platform;
using namespace platform::dialogs;

// Returns TRUE for OK and FALSE for both cancel and failure. The error code is cleared first, so
// after a cancelled dialog it is still 0 and the caller can tell the two apart.
BOOL ChooseColorA(CHOOSECOLORA* cc) {
    SetCommDlgError(0);
    if (!cc) {
        SetCommDlgError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if ((cc->Flags & CC_ENABLEHOOK) && !cc->lpfnHook) {
        SetCommDlgError(CDERR_NOHOOK);
        return FALSE;
    }
    // An installed interceptor may answer in place of the dialog; an empty optional lets the
    // dialog open as usual. The argument checks above come first either way.
    if (ColorDialogInterceptor& intercept = InterceptorSlot<ColorDialogInterceptor>())
        if (std::optional<BOOL> answer = intercept(cc))
            return *answer;
    EnsurePartClass();
    ColorDialog d;
    d.cc = cc;
    // A caller that supplies an array must provide all 16 entries. With none, the custom swatches
    // start white.
    if (cc->lpCustColors)
        std::copy(cc->lpCustColors, cc->lpCustColors + 16, d.custom);
    else
        std::fill(std::begin(d.custom), std::end(d.custom), RGB(255, 255, 255));
    DialogTemplate layout;
    layout.caption = u"Color";
    INT_PTR r = DialogBoxIndirectParamW(nullptr, &layout, cc->hwndOwner, ColorDialogFrameProc, reinterpret_cast<LPARAM>(&d));
    // -1 means that the dialog could not be created, as opposed to the 0 that Cancel passes to
    // EndDialog.
    if (r == -1) {
        SetCommDlgError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    return r == TRUE ? TRUE : FALSE;
}

namespace platform {

// Hands back the previous interceptor so that a caller can restore it later; passing an empty one
// brings the real dialog back.
ColorDialogInterceptor SetColorDialogInterceptor(ColorDialogInterceptor interceptor) {
    return std::exchange(InterceptorSlot<ColorDialogInterceptor>(), std::move(interceptor));
}
QUILLORA_SERVICE_PORT(SetColorDialogInterceptor, InterceptorSlot<ColorDialogInterceptor>() != nullptr);

}  // namespace platform
