// The commands' pictures (the stored strip, its rescaling and the aliases that share a picture)
// and the colours of the bars and the window chrome.
#include "commands/CommandBar.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "commands/Toolbars.h"
#include "docwindow/Ruler.h"
#include "framework/controls/HyperBox.h"
#include "framework/controls/Panels.h"
#include "framework/forms/AttentionFrame.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/Menus.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/Resample.h"
#include "framework/Streams.h"
#include "platform/Gdi.h"

namespace commands {

namespace {

// Commands that show the picture of another.
const std::vector<ImageAlias> kAliases = {
    {291, 7410},       {4548, 7410},   {8122, 7410},   {8128, 7410},   {4230, 3640},   {150238, 3640},
    {4231, 150200},    {4232, 150230}, {4233, 150233}, {4234, 100},    {4235, 3630},   {4236, 4540},
    {4237, 4531},      {4238, 5051},   {4239, 5052},   {4242, 15900},  {5315, 4534},   {9001, 9000},
    {9002, 9000},      {9301, 9300},   {9302, 9300},   {150234, 9300}, {9502, 9332},   {9503, 9334},
    {9560, 9334},      {9504, 9335},   {9535, 9335},   {9505, 6582},   {9506, 6583},   {9562, 9330},
    {9609, 9310},      {12001, 12000}, {12002, 12000}, {12441, 12440}, {12442, 12440}, {15641, 15662},
    {15642, 15663},    {15825, 9508},  {90402, 90020}, {90403, 90040}, {150232, 5295}, {150235, 9315},
    // Browsing by repetition and by overlong sentence goes through the Overused Words window.
    {4240, 890},       {4241, 890},
    // The Control Board's page buttons.
    {150231, 4531},    {150236, 3000}, {150237, 3740}, {150239, 9508}, {150240, 5250},
    // The Clip Library and Format Palette pages' commands.
    {5200, 6400},      {5205, 3200},   {5210, 4601},   {5212, 3680},   {5213, 3340},   {5215, 640},
    {15800, 3500},     {706, 703},     {15810, 4601},  {15820, 3200},  {15830, 702},   {15835, 9300},
    // The Styles page's commands, drawn as the Format Palette page's alike ones.
    {9600, 3500},      {9601, 4601},   {9610, 3200},   {9615, 9300},   {9620, 4640},   {9625, 3620},
    // The Bookmarks and Index pages' commands.
    {4530, 4500},      {4532, 4601},   {4533, 3200},   {4535, 3820},   {4536, 4540},   {4537, 4531},
    {5301, 5300},      {5305, 4601},   {5310, 3200},   {5316, 3820},   {5320, 4500},
    // The Headings, Sections, Lists and locked-selection pages' commands.
    {6570, 3200},      {6571, 4655},   {6575, 9260},   {6580, 3780},   {6581, 3800},   {15661, 3810},
    {15664, 3200},     {15670, 3081},  {9331, 9351},   {9333, 9350},   {5350, 1004},   {5351, 6071},
    {5352, 6070},      {5353, 3200},   {5354, 3340},   {5355, 3745},
};

// The pictures after this many from the end are dialog pictures: they keep their 24-pixel size.
constexpr int kDialogPictures = 36;

struct Images {
    std::vector<CommandId> ids;
    std::unique_ptr<TBitmap> strip;
};

Images& State() {
    static Images images;
    return images;
}

void LoadImageIds(std::vector<CommandId>& ids) {
    ids.clear();
    TResourceStream stream("TOOLBARIMAGECOMMANDS", "TOOLBARIMAGECOMMANDS");
    const auto* bytes = static_cast<const std::uint8_t*>(stream.Memory());
    for (int at = 0; bytes && at + 4 <= stream.Size(); at += 4)
        ids.push_back(static_cast<CommandId>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                             static_cast<std::uint32_t>(bytes[at + 3]) << 24));
}

// The stored strip drawn for this screen: the pictures are rendered from their drawings at 24,
// 36 and 48 pixels, and the program takes the smallest set at least as fine as the screen's
// 24-pixel picture, so that pictures are only ever reduced, never blown up from a coarser set.
const char* StoredStripFor(int pixelsPerInch) {
    const int wanted = 24 * pixelsPerInch / 96;
    if (wanted <= 24)
        return "TOOLBARIMAGES";
    return wanted <= 36 ? "TOOLBARIMAGES36" : "TOOLBARIMAGES48";
}

// The strip as stored, as 24-bit pixels; its height is its pictures' side.
void LoadStoredStrip(TBitmap& strip) {
    TPNGImage png;
    TResourceStream stream(StoredStripFor(ScreenPixelsPerInch), "PNG");
    if (stream.Size() > 0)
        png.LoadFromStream(stream);
    strip.Assign(&png);
    strip.SetPixelFormat(pf24bit);
}

PixelRows Tile(std::vector<std::uint8_t*>& rows, int x, int width, int height) {
    PixelRows tile;
    tile.Width = width;
    tile.Height = height;
    for (int y = 0; y < height; ++y)
        tile.Rows.push_back(rows[static_cast<std::size_t>(y)] + static_cast<std::ptrdiff_t>(x) * 3);
    return tile;
}

// Every picture resampled from the stored side to size; the dialog pictures to their own size,
// clipped where the last one would pass the end of the strip.
void RescaleStrip(TBitmap& stored, TBitmap& strip, int count, int size) {
    const int storedSide = std::max(1, stored.GetHeight());
    const int dialogSize = ScaleToScreenDpi(24);
    strip.SetPixelFormat(pf24bit);
    // Tall enough for the dialog pictures too: on a fine screen they outgrow small buttons.
    strip.SetSize(count * size, std::max(dialogSize, size));
    std::vector<std::uint8_t*> from, to;
    stored.GetScanLines(from);
    strip.GetScanLines(to);
    for (std::uint8_t* row : to)
        std::memset(row, 0xFF, static_cast<std::size_t>(count * size) * 3);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(dialogSize * dialogSize) * 3);
    std::vector<std::uint8_t*> bufferRows;
    for (int y = 0; y < dialogSize; ++y)
        bufferRows.push_back(buffer.data() + static_cast<std::size_t>(y * dialogSize) * 3);
    for (int i = 0; i < count && (i + 1) * storedSide <= stored.GetWidth(); ++i) {
        const PixelRows source = Tile(from, i * storedSide, storedSide, storedSide);
        const bool dialog = i >= count - kDialogPictures;
        const int side = dialog ? dialogSize : size;
        const int x = i * size;
        if (x + side <= strip.GetWidth()) {
            ResamplePixels(source, Tile(to, x, side, side), false);
            continue;
        }
        PixelRows whole{side, side, {bufferRows.begin(), bufferRows.begin() + side}};
        ResamplePixels(source, whole, false);
        const std::size_t kept = static_cast<std::size_t>(strip.GetWidth() - x) * 3;
        for (int y = 0; y < side; ++y)
            std::memcpy(to[static_cast<std::size_t>(y)] + static_cast<std::ptrdiff_t>(x) * 3, bufferRows[static_cast<std::size_t>(y)], kept);
    }
}

int Red(COLORREF c) { return static_cast<int>(c & 0xFF); }
int Green(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }
COLORREF Rgb(int r, int g, int b) {
    return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
}

void ReplaceBrush(HBRUSH& brush, COLORREF color) {
    if (brush)
        DeleteObject(brush);
    brush = CreateSolidBrush(color);
}

}  // namespace

ToolbarTint BarTint;
COLORREF BarBackground = 0xFFFFFF;
HBRUSH BarBackgroundBrush = nullptr;
bool DarkChrome = false;
COLORREF ChromeTextColor = 0, ChromeGrayTextColor = 0x808080, ChromeWindowColor = 0xFFFFFF,
         ChromeAccentColor = 0xFF902A, ChromeBlueColor = 0xFF0000, ChromeRedColor = 0x0000FF,
         ChromeShadowColor = 0x808080, ChromeWarningColor = 0x0000FF, ChromeErrorTextColor = 0x0000E0,
         HotFrameColor = 0xFF8080;
HBRUSH ChromeBorderBrush = nullptr;
COLORREF PressedColor = 0xE5E5E5, PressedTextColor = 0, PressedGrayTextColor = 0;
HBRUSH PressedBrush = nullptr;

const std::vector<CommandId>& ImageCommandIds() { return State().ids; }
TBitmap* ToolbarImageStrip() { return State().strip.get(); }

void ScaleInterfaceMeasures() {
    // Once per run: a second start of the unit must not scale the scaled values again.
    static bool scaled = false;
    if (scaled || ScreenPixelsPerInch == 96)
        return;
    scaled = true;
    for (int* measure : {&SpeedButtonGlyphSpacing, &HyperBoxMeasures.CellWidth, &HyperBoxMeasures.CheckWidth,
                         &HyperBoxMeasures.IndentA, &HyperBoxMeasures.IndentB, &HyperBoxMeasures.TextMargin})
        ScaleToScreenDpiInPlace(*measure);
}

void InitCommandBarUnit() {
    Images& images = State();
    LoadImageIds(images.ids);
    images.strip = std::make_unique<TBitmap>();
    if (ScreenPixelsPerInch != 96)
        ScaleToolbarTables(ScreenPixelsPerInch);
    ScaleInterfaceMeasures();
    docwindow::ScaleRulerMetrics();
}

void LoadToolbarImages(bool compactSpacing, int buttonSize) {
    Images& images = State();
    if (!images.strip)
        InitCommandBarUnit();
    ComputeButtonMetrics(compactSpacing, buttonSize);
    TBitmap stored;
    LoadStoredStrip(stored);
    // The dialog pictures at the end keep the stored side, so a strip already at the buttons'
    // size is used as it is only where that side is also their size on this screen.
    if (IconSize == stored.GetHeight() && IconSize == ScaleToScreenDpi(24))
        images.strip->Assign(&stored);
    else
        RescaleStrip(stored, *images.strip, static_cast<int>(images.ids.size()), IconSize);
    UpdateBarBackground();
    ApplyToolbarColor();
}

const std::vector<ImageAlias>& ImageAliases() { return kAliases; }

CommandId ImageAliasOf(CommandId id) {
    for (const auto& alias : kAliases)
        if (alias.id == id)
            return alias.picture;
    return id;
}

namespace {

// What menus draw their command pictures from: the toolbar strip at the toolbars' picture size,
// and the toolbar button a drop-down menu was opened for, repainted once the menu is gone so it
// no longer shows as pressed.
class TToolbarMenuCommandBar : public TMenuCommandBar {
public:
    TBitmap* ToolbarImages() override { return ToolbarImageStrip(); }
    int ToolbarImageSize() override { return ToolbarImageStrip() ? IconSize : 0; }
    void RepaintToolbarButton(TComponent* component) override {
        if (auto* button = dynamic_cast<TCommandBarButton*>(component))
            button->Repaint();
    }
};

}  // namespace

void InstallMenuCommandBar() {
    static TToolbarMenuCommandBar bar;
    SetMenuCommandBar(&bar);
}

int GetCommandImageIndex(CommandId id) {
    id = ImageAliasOf(id);
    const std::vector<CommandId>& ids = State().ids;
    if (ids.size() < 2)
        return -1;
    auto it = std::lower_bound(ids.begin() + 1, ids.end(), id);
    return it != ids.end() && *it == id ? static_cast<int>(it - ids.begin()) : -1;
}

void GetCommandGlyph(CommandId id, TBitmap* bitmap) {
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(IconSize, IconSize);
    const int index = GetCommandImageIndex(id);
    TBitmap* strip = ToolbarImageStrip();
    if (index <= 0 || !strip || (index + 1) * IconSize > strip->GetWidth())
        return;
    std::vector<std::uint8_t*> from, to;
    strip->GetScanLines(from);
    bitmap->GetScanLines(to);
    for (int y = 0; y < IconSize && y < strip->GetHeight(); ++y)
        std::memcpy(to[static_cast<std::size_t>(y)], from[static_cast<std::size_t>(y)] + static_cast<std::ptrdiff_t>(index * IconSize) * 3,
                    static_cast<std::size_t>(IconSize) * 3);
}

bool IsDarkColor(COLORREF color) { return Red(color) <= 80 && Green(color) <= 80 && Blue(color) <= 80; }

void UpdateBarBackground() {
    const COLORREF color = GetToolbarManager().ActiveSettings().BackgroundColor;
    BarTint.red = Red(color);
    BarTint.green = Green(color);
    BarTint.blue = Blue(color);
    const double d = 1.0 - (BarTint.red + BarTint.green + BarTint.blue) / 765.0;
    BarTint.darkness = d;
    auto mix = [d](int c) { return static_cast<int>(c * d + (1 - d) * 255); };
    BarBackground = Rgb(mix(BarTint.red), mix(BarTint.green), mix(BarTint.blue));
    ReplaceBrush(BarBackgroundBrush, BarBackground);
}

COLORREF ContrastTextColor(COLORREF text, COLORREF background) {
    const int diff = (Red(text) - Red(background)) + (Green(text) - Green(background)) + (Blue(text) - Blue(background));
    const int f = (diff < 0 ? -(diff + 765) : 765 - diff) / 30;
    auto component = [f](int c) { return std::clamp(c + f, 0, 255); };
    return Rgb(component(Red(text)), component(Green(text)), component(Blue(text)));
}

void ApplyToolbarColor() {
    DarkChrome = IsDarkColor(GetToolbarManager().ActiveSettings().BackgroundColor);
    const bool dark = DarkChrome;
    ChromeTextColor = dark ? 0xF0F0F0 : 0x000000;
    ChromeGrayTextColor = dark ? 0xC0C0C0 : 0x808080;
    ChromeWindowColor = dark ? 0x000000 : 0xFFFFFF;
    ChromeAccentColor = dark ? 0xF7DFC8 : 0xFF902A;
    ChromeBlueColor = dark ? 0xFFC0A0 : 0xFF0000;
    ChromeRedColor = dark ? 0xD0D0FF : 0x0000FF;
    ChromeShadowColor = dark ? 0xC0C0C0 : 0x808080;
    ChromeWarningColor = dark ? 0x8080FF : 0x0000FF;
    ChromeErrorTextColor = dark ? 0xB0B0FF : 0x0000E0;
    HotFrameColor = dark ? 0xFFD0D0 : 0xFF8080;
    ChromeBorderBrush = static_cast<HBRUSH>(GetStockObject(dark ? LTGRAY_BRUSH : GRAY_BRUSH));

    auto pressed = [dark](int c) { return dark ? c + std::min(48, c * 12 / 10) : c * 9 / 10; };
    PressedColor = Rgb(pressed(Red(BarBackground)), pressed(Green(BarBackground)), pressed(Blue(BarBackground)));
    ReplaceBrush(PressedBrush, PressedColor);
    PressedTextColor = ContrastTextColor(ChromeTextColor, PressedColor);
    PressedGrayTextColor = ContrastTextColor(dark ? 0xA0A0A0 : 0xB8B8B8, PressedColor);
    ApplyWindowChromeColors(dark);
}

void ApplyWindowChromeColors(bool dark) {
    // The program's own controls (scroll bars, link boxes, trees) take the light set or, with a
    // dark toolbar colour, a dark set built on the bars' background.
    TChromeColors colors;
    if (dark) {
        colors.Face = static_cast<TColor>(BarBackground);
        colors.Text = static_cast<TColor>(ChromeTextColor);
        colors.Grey = static_cast<TColor>(ChromeGrayTextColor);
        colors.Highlight = static_cast<TColor>(Rgb(0, 96, 192));
        colors.HighlightText = static_cast<TColor>(Rgb(255, 255, 255));
        colors.Link = static_cast<TColor>(ChromeBlueColor);
        colors.Hover = static_cast<TColor>(ChromeRedColor);
        colors.Path = static_cast<TColor>(ChromeWarningColor);
        colors.Frame = static_cast<TColor>(Rgb(112, 112, 112));
    }
    const COLORREF face = static_cast<COLORREF>(colors.Face);
    auto track = [dark](int c) { return dark ? c + std::min(48, c * 12 / 10) : c * 9 / 10; };
    colors.ScrollTrack = static_cast<TColor>(Rgb(track(Red(face)), track(Green(face)), track(Blue(face))));
    colors.Dark = dark;
    ChromeColors = colors;
    // Menus and pop-up lists: the system's colours, or the dark chrome's.
    TMenuColors menu;
    if (dark) {
        menu.Background = static_cast<TColor>(BarBackground);
        menu.Text = static_cast<TColor>(ChromeTextColor);
        menu.GrayText = static_cast<TColor>(ChromeGrayTextColor);
        menu.Selection = static_cast<TColor>(PressedColor);
        menu.SelectionText = static_cast<TColor>(PressedTextColor);
    }
    MenuColors() = menu;
}

void ApplyChromeChange() {
    UpdateBarBackground();
    ApplyToolbarColor();
    CommandBarEnvironment().ChromeChanged();
}

COLORREF GetEffectiveToolbarColor(COLORREF color) {
    if (!IsDarkColor(color))
        return color;
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    const COLORREF saved = layout.BackgroundColor;
    const ToolbarTint tint = BarTint;
    const COLORREF background = BarBackground;
    layout.BackgroundColor = color;
    UpdateBarBackground();
    const COLORREF effective = BarBackground;
    layout.BackgroundColor = saved;
    BarTint = tint;
    BarBackground = background;
    ReplaceBrush(BarBackgroundBrush, BarBackground);
    return effective;
}


}  // namespace commands
