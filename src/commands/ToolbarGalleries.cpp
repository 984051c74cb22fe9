/*
 * Fills and draws the drop-down galleries that toolbar buttons open (columns, Quick Tables, lists,
 * brush styles) and prepares, places and answers the colour palette. A gallery menu is created
 * when first asked for and emptied and refilled when it pops up. Its items carry an index or row
 * in Tag, and the measure, draw and click handlers use that to find their data in file-level
 * variables or in the panels, so those variables must be set before items are shown. Clicks end in
 * commands or document calls, in some cases with shared state swapped for the length of the
 * command and then put back.
 */
#include "commands/ToolbarGalleries.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

#include "commands/ClipCommands.h"
#include "commands/CommandBar.h"
#include "commands/CommandInternal.h"
#include "commands/CommandMenus.h"
#include "commands/CommandPorts.h"
#include "commands/FormatCommands.h"
#include "commands/MenuResources.h"
#include "commands/ToolbarMenus.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/Menus.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Colors.h"
#include "model/FormatRecords.h"
#include "model/PageThumbnail.h"
#include "platform/Gdi.h"
#include "platform/User.h"
#include "platform/ServicePorts.h"

namespace commands {

// Colours here are in COLORREF order, 0x00BBGGRR, so 0x00FFFF is full red plus full green.
// ColorPaletteSelect changes these two when the choice is not for the Format Brush, and
// IndicatorColor reads them for the button's colour bar.
std::uint32_t CurrentHighlightColor = 0x00FFFFu;  // yellow
std::uint32_t CurrentFontColor = 0x0000FFu;       // red

namespace {

// The value of the palette's special entry, "Auto" or "(None)". Its top byte is set, so it cannot
// equal a plain 0x00BBGGRR colour, and black (0) stays a separate choice.
constexpr std::uint32_t kAutomatic = 0xFF000000u;
// Stands for "no single colour": the palette's current colour when there is no document to ask,
// and a text colour that gives no usable swatch. Like kAutomatic it lies outside the plain
// colours.
constexpr std::uint32_t kMixedColour = 0x80000000u;
constexpr int kPresetSpacing = 720;
constexpr std::uint8_t kLeaveBreakKind = 255;
// Height of the strip under the page thumbnail that holds the caption. MeasureColumnsItem adds it
// and DrawColumnsItem takes it off again, so both must go on using the same value.
constexpr int kCaptionBand = 30;

std::unique_ptr<TPopupMenu> columnsMenu;
ColorPaletteShowFn paletteShow = nullptr;
std::unique_ptr<TPopupMenu> quickTablesMenu;
// Runs parallel to quickTablePreviews: entry i of both belongs to the menu item with Tag i.
// RefreshQuickTablePreviews changes them together and compares the new list with this one to
// decide whether the old pictures will do.
std::vector<QuickTableFile> quickTableFiles;
std::vector<std::unique_ptr<TBitmap>> quickTablePreviews;  // null where the file did not open
// Counts attempts to render a preview, failed ones included. It does not go up when the cached
// pictures are reused, which makes the reuse visible through QuickTablePreviewsDrawn.
int previewsDrawn = 0;
constexpr int kPreviewWidth = 250, kPreviewHeight = 100, kFadeRows = 40;
constexpr CommandId kEditQuickTables = 5260;

bool InFormatBrushMode() { return Shell().MouseMode() == MouseMode::FormatBrush; }

// A gallery's menu, made on first use; every opening fills it again, with the drop-down sound
// when a toolbar button opens it.
TPopupMenu* GalleryMenu(std::unique_ptr<TPopupMenu>& owner, void (*fill)(TPopupMenu*)) {
    // The handler is attached only when the menu is created, so the fill function of the first
    // call stays in force for that owner; a later call with another one would change nothing.
    if (!owner) {
        owner = std::make_unique<TPopupMenu>(nullptr);
        TPopupMenu* menu = owner.get();
        // The handler holds a plain pointer to the menu that owns it, so the pointer lasts as long
        // as the handler does.
        menu->OnPopup = [menu, fill](TObject*) {
            if (dynamic_cast<TCommandBarButton*>(menu->InvokingControl))
                MenuServices().PlayEvent(400);
            fill(menu);
        };
    }
    return owner.get();
}

// Takes items from the end, so the remaining indexes do not shift, and detaches each one before
// freeing it. Pointers to a gallery's items are therefore dead after the next refill and must not
// be kept between openings.
void ClearMenu(TPopupMenu* menu) {
    TMenuItem* root = menu->Items();
    while (root->GetCount() > 0) {
        TMenuItem* item = root->GetItem(root->GetCount() - 1);
        root->Remove(item);
        FreeMenuItem(item);
    }
}

// The page at the cursor of the command-target document, or the default page.
model::PageSetup CursorPage() {
    model::PageSetup page;
    if (model::TDoc* document = CommandManager().GetCommandTargetDoc())
        document->GetCursorPageSetup(page);
    else
        model::InitPageSetup(page);
    return page;
}

// The presets the open columns menu shows, fitted to the page it was built for.
std::vector<ColumnPreset> shownPresets;
// Set with shownPresets in BuildColumnsMenu. The measure and draw handlers receive only the item,
// so this is how they learn the page's proportions.
model::PageSetup shownPage;

// The longer side of the page gets the full scaled 72 and the other side shrinks in proportion.
// With no scaling, a 12240 by 15840 page gives 72 * 12240 / 15840 = 55 wide and 72 high, and the
// caption strip makes the item 102 high. The lower limit of 1 on both sides keeps the division
// from meeting a zero.
void MeasureColumnsItem(TMenuItem* item, TCanvas* canvas, int& height, int& width) {
    const int s = UiScaled(72);
    const int w = std::max(1, shownPage.pageWidth), h = std::max(1, shownPage.pageHeight);
    int itemWidth = s, itemHeight = s;
    if (w <= h)
        itemWidth = s * w / h;
    else
        itemHeight = s * h / w;
    height = itemHeight + kCaptionBand;
    TFont* font = canvas->Font();
    // The caption is drawn bold, so it has to be measured bold or a long one would be cut off. The
    // old style goes back because the canvas is borrowed from the caller.
    const TFontStyles old = font->Style();
    font->SetStyle(fsBold);
    width = std::max(itemWidth, canvas->TextWidthW(Utf8ToWide(item->Caption())) + UiScaled(4));
    font->SetStyle(old);
}

void DrawColumnsItem(TMenuItem* item, TCanvas* canvas, bool selected, const RECT& rect) {
    const TMenuColors& colors = MenuColors();
    canvas->Brush()->SetColor(selected ? colors.Selection : colors.Background);
    canvas->FillRect(rect);
    const int index = item->Tag;
    if (index < 0 || index >= static_cast<int>(shownPresets.size()))
        return;
    // A copy, so that the selection's line setting below affects this picture only and leaves
    // shownPresets as built.
    model::SectionFormat format = shownPresets[static_cast<std::size_t>(index)].format;
    if (model::TDoc* document = CommandManager().GetCommandTargetDoc()) {
        model::SectionFormat current;
        document->GetSelectedSectionFormat(current);
        // A selection whose sections disagree about the line between columns is drawn without one.
        format.lineBetween = current.lineBetween == model::kMixed ? 0 : current.lineBetween;
    }
    // The thumbnail is drawn into an area larger than the item and cut back to 3 pixels inside it,
    // which trims the thumbnail's outer edge. An item 72 wide gives an area 88 wide, of which the
    // middle 66 show.
    const RECT clip{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3};
    HDC dc = canvas->GetHandle();
    // The clip must be undone before the caption is drawn, since it would otherwise go on cutting
    // whatever is painted next on this device context.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    const RECT area{rect.left - 8, rect.top - 6, rect.right + 8, rect.bottom - (kCaptionBand - 8)};
    model::DrawPageThumbnail(*canvas, area, shownPage, &format, nullptr, model::ApplyTo::WholeDocument, 0);
    RestoreDC(canvas->GetHandle(), saved);
    TFont* font = canvas->Font();
    const TFontStyles old = font->Style();
    font->SetStyle(fsBold);
    font->SetColor(selected ? colors.SelectionText : colors.Text);
    const std::u16string caption = Utf8ToWide(item->Caption());
    const int x = rect.left + (rect.right - rect.left - canvas->TextWidthW(caption)) / 2;
    const int y = rect.bottom - kCaptionBand + (kCaptionBand - canvas->TextHeight()) / 2;
    // A clear brush lets the text go on without a background box, so the selection colour already
    // filled in stays visible. The solid style is put back for the next user of the canvas.
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOutW(x, y, caption);
    canvas->Brush()->SetStyle(bsSolid);
    font->SetStyle(old);
}

}  // namespace

// ---- colour palette --------------------------------------------------------------------------

ColorPaletteSetup PrepareColorPalette(CommandId id) {
    // Only gathers what the palette shows: the special entry's caption and swatch, and the colour
    // to mark as current. Nothing is applied here; the choice comes back through
    // ColorPaletteSelect.
    ColorPaletteSetup setup;
    setup.command = id;
    setup.specialValue = kAutomatic;
    const CommandBarPort& bars = CommandBarEnvironment();
    FormattingSnapshot snapshot;
    switch (id) {
    case 704:
        setup.specialCaption = u"(None)";
        setup.specialColor = bars.AutomaticColor(704);
        setup.current = CurrentHighlightColor;
        // While the Format Brush is active the palette marks the colour from the formatting
        // snapshot in place of the last colour picked.
        if (InFormatBrushMode()) {
            TakeFormattingSnapshot(CommandManager(), id, snapshot);
            setup.current = static_cast<std::uint32_t>(snapshot.chars[model::CharSlot::BackColor]);
        }
        break;
    case 705:
        setup.specialCaption = u"Auto";
        setup.specialColor = bars.AutomaticColor(705);
        setup.current = CurrentFontColor;
        if (InFormatBrushMode()) {
            TakeFormattingSnapshot(CommandManager(), id, snapshot);
            setup.current = static_cast<std::uint32_t>(snapshot.chars[model::CharSlot::TextColor]);
        }
        break;
    case 12150: {
        setup.specialCaption = u"Auto";
        // No last-picked underline colour is kept, so the current one is read from a snapshot
        // whether or not the brush is active.
        TakeFormattingSnapshot(CommandManager(), id, snapshot);
        const auto text = static_cast<std::uint32_t>(snapshot.chars[model::CharSlot::TextColor]);
        // The "Auto" swatch shows the text's own colour. When that is automatic or mixed there is
        // no single colour to show, and the automatic font colour takes its place.
        setup.specialColor = text == kAutomatic || text == kMixedColour ? bars.AutomaticColor(705) : text;
        setup.current = static_cast<std::uint32_t>(snapshot.chars[model::CharSlot::UnderlineColor]);
        break;
    }
    case 16180:
        setup.specialCaption = u"(None)";
        setup.specialColor = bars.AutomaticColor(704);
        // Stays in force when there is no target document, so that no swatch is claimed as
        // current.
        setup.current = kMixedColour;
        if (model::TDoc* document = CommandManager().GetCommandTargetDoc())
            setup.current = SelectedCellShading(*document);
        break;
    default:
        setup.specialCaption = u"(None)";
        setup.current = kMixedColour;
        break;
    }
    return setup;
}

// Sends the chosen colour to one of two places. With the Format Brush active and its formats
// available, only the brush's formats change and the function returns before any command runs;
// otherwise the choice goes on to commands. Shading (16180) is the exception and does not look at
// the brush. Ids other than the four handled here are ignored.
void ColorPaletteSelect(CommandId id, std::uint32_t c) {
    TCommandManager& manager = CommandManager();
    const bool brush = InFormatBrushMode();
    model::CharFormat chars;
    model::ParFormat paragraph;
    if (id == 12150) {
        if (brush && Shell().FormatBrushFormats(chars, paragraph)) {
            chars[model::CharSlot::UnderlineColor] = static_cast<std::int32_t>(c);
            const std::int32_t style = chars[model::CharSlot::Underline];
            // A real colour would not show without an underline, so a single one is switched on
            // where there is none or the style is mixed. An existing style is kept, and choosing
            // "Auto" does not add one.
            if (c != kAutomatic && (style == 0 || style == model::kMixed))
                chars[model::CharSlot::Underline] = 1;
            Shell().SetFormatBrushFormats(chars, paragraph);
            Shell().RequestRefresh();
            return;
        }
        // Taken before the colour command runs, because the test below asks whether the text was
        // underlined beforehand.
        FormattingSnapshot before;
        TakeFormattingSnapshot(manager, 12160, before);
        std::int32_t colour = static_cast<std::int32_t>(c);
        manager.ExecuteCommandWithParam(212500, &colour);
        model::TDoc* document = manager.GetCommandTargetDoc();
        // With only a caret and no underline yet, a single underline is added so that the colour
        // has something to show on. With a selection, only the colour command runs.
        if ((!document || !document->HasSelection()) && before.chars[model::CharSlot::Underline] == 0) {
            std::int32_t single = 1;
            manager.ExecuteCommandWithParam(212400, &single);
        }
        return;
    }
    // The selected cells take the shading, as one step; "(None)" takes it off.
    if (id == 16180) {
        std::int32_t colour = static_cast<std::int32_t>(c);
        manager.ExecuteCommandWithParam(kCellShadingValue, &colour);
        return;
    }
    if (id != 704 && id != 705)
        return;
    const bool highlight = id == 704;
    // This returns before the remembered colour is changed, so colouring the brush does not alter
    // the toolbar button's own colour.
    if (brush && Shell().FormatBrushFormats(chars, paragraph)) {
        chars[highlight ? model::CharSlot::BackColor : model::CharSlot::TextColor] = static_cast<std::int32_t>(c);
        Shell().SetFormatBrushFormats(chars, paragraph);
        Shell().RequestRefresh();
        return;
    }
    (highlight ? CurrentHighlightColor : CurrentFontColor) = c;
    Shell().RequestRefresh();
    // When the mouse is already in the matching colouring mode, the button's command is not run
    // again. The new colour goes at once to an existing selection through 12500 or 12520; without
    // a selection it is only remembered.
    const bool sticky = Shell().MouseMode() == (highlight ? MouseMode::Highlight : MouseMode::FontColor);
    if (!sticky) {
        manager.ExecuteCommand(id);
    } else if (model::TDoc* document = manager.GetCommandTargetDoc(); document && document->HasSelection()) {
        manager.ExecuteCommand(highlight ? 12500 : 12520);
    }
}

// Any id other than 704 gets the font colour, so callers should ask only for the two colour
// buttons.
std::uint32_t CommandBarPort::IndicatorColor(CommandId id) const {
    return id == 704 ? CurrentHighlightColor : CurrentFontColor;
}

// Places the palette under the button, moved left if it would pass the right edge of the work
// area, or above the button if there is no room below. With a work area ending at 1000, a button
// from 960 to 984 and a palette 200 high, 984 + 200 is too far down, so the top becomes 960 - 200
// = 760.
POINT ColorPalettePosition(const RECT& buttonScreen, const RECT& workArea, SIZE palette, bool visualStyles) {
    POINT at;
    at.x = std::min(workArea.right - palette.cx, buttonScreen.left + (visualStyles ? 0 : 2));
    at.y = buttonScreen.bottom;
    if (at.y + palette.cy > workArea.bottom)
        at.y = buttonScreen.top - palette.cy;
    return at;
}

// Until a function is set here, ShowColorPalette returns without opening anything and leaves the
// bars as they are.
void SetColorPaletteShow(ColorPaletteShowFn show) { paletteShow = show; }
QUILLORA_SERVICE_PORT(SetColorPaletteShow, paletteShow != nullptr);

void ShowColorPalette(TCommandBarButton* button) {
    if (!button)
        return;
    const CommandId id = button->Command();
    // The palette is placed in screen coordinates, so the button's rectangle is rebuilt from its
    // client origin and size.
    const POINT topLeft = button->ClientToScreenPoint({0, 0});
    const RECT screen{topLeft.x, topLeft.y, topLeft.x + button->Width(), topLeft.y + button->Height()};
    auto* bar = dynamic_cast<TCommandBar*>(button->Parent());
    if (!paletteShow)
        return;
    // The steps that follow tidy up after the palette, and the repaint of the partner button
    // relies on the choice having been made by the time this returns.
    paletteShow(PrepareColorPalette(id), screen);
    // The bars collapse; the button's own bar re-expands only if the cursor still rests on it.
    if (bar) {
        // A bar that sits on a band is collapsed together with the band's other bars; one without
        // a band is collapsed alone.
        if (auto* band = dynamic_cast<TCommandBarBand*>(bar->Parent()))
            band->CollapseAll();
        else
            bar->Collapse();
    }
    button->Hot = false;
    button->Invalidate();
    // The colour bar of the button beside the arrow shows the new colour.
    if (button->Partner)
        button->Partner->Invalidate();
    if (bar && CommandBarEnvironment().AppActive()) {
        bar->ExpandTick = 0;
        bar->TrackHover();
    }
}

// ---- columns ---------------------------------------------------------------------------------

std::vector<ColumnPreset> ColumnPresets(int textWidth) {
    // "Left" and "Right" share out what remains of the text width after one gap. For a width of
    // 9360 that is 8640, giving columns of 2880 and 5760, which with the gap of 720 add up to 9360
    // again. The list runs down the menu's first column and then the second, so the odd counts
    // come before the even ones. An item's Tag is its place here, and ColumnsItemClick looks it up
    // in a fresh list, so the order must not depend on the width.
    const int w = textWidth - kPresetSpacing;
    const int gap = kPresetSpacing;
    return {{u"1 column", model::EqualColumnLayout(1, gap)},
            {u"3 columns", model::EqualColumnLayout(3, gap)},
            {u"5 columns", model::EqualColumnLayout(5, gap)},
            {u"Left", model::TwoColumnLayout(w / 3, w * 2 / 3, gap)},
            {u"2 columns", model::EqualColumnLayout(2, gap)},
            {u"4 columns", model::EqualColumnLayout(4, gap)},
            {u"6 columns", model::EqualColumnLayout(6, gap)},
            {u"Right", model::TwoColumnLayout(w * 2 / 3, w / 3, gap)}};
}

TPopupMenu* ToolbarColumnsMenu() { return GalleryMenu(columnsMenu, &BuildColumnsMenu); }

void BuildColumnsMenu(TPopupMenu* menu) {
    ClearMenu(menu);
    // The page and presets are stored before any item is added, because the items' handlers read
    // them.
    shownPage = CursorPage();
    shownPresets = ColumnPresets(model::PageTextWidth(shownPage));
    for (std::size_t i = 0; i < shownPresets.size(); ++i) {
        auto* item = new TMenuItem(menu);
        item->SetCaptionW(shownPresets[i].caption);
        item->Tag = static_cast<std::int32_t>(i);
        // The fifth entry starts the second menu column, which puts 1 beside 2, 3 beside 4, 5
        // beside 6 and "Left" beside "Right". It has to move if presets are added or removed.
        item->SetBreak(i == 4 ? 2 : 0);
        item->OnMeasureItem = MeasureColumnsItem;
        item->OnDrawItem = DrawColumnsItem;
        item->OnClick = [item](TObject*) { ColumnsItemClick(item->Tag); };
        menu->Items()->Add(item);
    }
}

void ColumnsItemClick(int index) {
    model::TDoc* document = CommandManager().GetCommandTargetDoc();
    if (!document || index < 0)
        return;
    model::PageSetup page;
    document->GetCursorPageSetup(page);
    // Worked out again from the page at the cursor instead of taken from shownPresets, so the
    // click does not depend on what the menu last showed, or on its having been opened.
    const std::vector<ColumnPreset> presets = ColumnPresets(model::PageTextWidth(page));
    if (index >= static_cast<int>(presets.size()))
        return;
    const int applyTo = document->GetApplyToChoices(nullptr, 0xFFFFFFFFu);
    document->SetViewMode(0);
    model::SectionFormattingRecord record;
    record.kind = model::SectionFormatting::Format;
    record.format = presets[static_cast<std::size_t>(index)].format;
    model::SectionFormat current;
    document->GetSelectedSectionFormat(current);
    // A preset sets the columns but should not drop a line the selection already has between them.
    // If the sections disagree, the preset's own setting stays.
    if (current.lineBetween != model::kMixed)
        record.format.lineBetween = current.lineBetween;
    record.format.breakKind = kLeaveBreakKind;
    document->ApplySectionFormatting(applyTo, nullptr, record);
    Shell().RequestRefresh();
}

// ---- Quick Tables ---------------------------------------------------------------------------

std::vector<QuickTableFile> CollectQuickTables(const std::u16string& clipLibraryFolder) {
    namespace fs = std::filesystem;
    std::vector<QuickTableFile> out;
    // An empty folder name joined with "Tables" would become a relative path and search under the
    // current directory.
    if (clipLibraryFolder.empty())
        return out;
    std::error_code error;
    const fs::path folder = fs::path(clipLibraryFolder) / u"Tables";
    // Errors are reported through the error code, not thrown. A missing folder sets it at once and
    // the result is empty; a failure while moving on ends the walk and keeps the files found so
    // far.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        std::u16string extension = it->path().extension().u16string();
        // Lowers ASCII capitals only, which is enough for names such as "A.RTF" or "B.Docx" to
        // pass the test below.
        for (char16_t& c : extension)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        if (extension != u".rtf" && extension != u".doc" && extension != u".docx")
            continue;
        QuickTableFile file;
        file.path = it->path().u16string();
        const auto written = fs::last_write_time(it->path(), error);
        if (!error) {
            const auto system = std::chrono::file_clock::to_sys(written);
            const std::time_t seconds = std::chrono::system_clock::to_time_t(system);
            std::tm local{};
            localtime_r(&seconds, &local);
            const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count() % 1000;
            // Milliseconds since local midnight: 14:05:09.250 becomes 50400000 + 300000 + 9000 +
            // 250 = 50709250.
            file.timeOfDay = local.tm_hour * 3600000LL + local.tm_min * 60000LL + local.tm_sec * 1000LL + millis;
        }
        // A file whose time cannot be read is still listed, with its time left at the default, and
        // the error must not carry over into the rest of the walk.
        error.clear();
        out.push_back(std::move(file));
    }
    // A directory walk has no promised order. Sorting by path keeps the menu order steady and lets
    // RefreshQuickTablePreviews recognise an unchanged list.
    std::sort(out.begin(), out.end(), [](const QuickTableFile& a, const QuickTableFile& b) { return a.path < b.path; });
    return out;
}

// Blends the bottom 40 rows into the background, changing the bitmap in place. In a picture 100
// high, row 60 has factor 39, so black over a background of 255 becomes 39 * (0 - 255) / 40 + 255
// = 7; row 80 gives 134, and row 99 has factor 0 and is pure background. The results stay between
// the two input values, so they fit a byte. A bitmap with fewer than 40 rows is faded from its top
// row.
void FadeQuickTablePreview(TBitmap& preview, COLORREF background) {
    TCanvas* canvas = preview.GetCanvas();
    const int width = preview.GetWidth(), height = preview.GetHeight();
    const int br = GetRValue(background), bg = GetGValue(background), bb = GetBValue(background);
    for (int j = std::max(0, height - kFadeRows); j < height; ++j) {
        const int factor = height - j - 1;
        for (int x = 0; x < width; ++x) {
            const COLORREF c = canvas->GetPixel(x, j);
            auto fade = [&](int value, int back) { return factor * (value - back) / kFadeRows + back; };
            canvas->SetPixel(x, j, static_cast<TColor>(RGB(static_cast<BYTE>(fade(GetRValue(c), br)),
                                                            static_cast<BYTE>(fade(GetGValue(c), bg)),
                                                            static_cast<BYTE>(fade(GetBValue(c), bb)))));
        }
    }
}

int QuickTablePreviewsDrawn() { return previewsDrawn; }

namespace {

COLORREF PageColour() { return CommandBarEnvironment().AutomaticColor(704); }

std::u16string FileTitle(const std::u16string& path) { return std::filesystem::path(path).stem().u16string(); }

// The preview bitmaps have a fixed pixel size, so the item is not scaled either. The extra 4 is a
// 2 pixel frame on both sides; the extra 34 is 2 above the picture and 32 below it for the
// caption.
void MeasureQuickTableItem(TMenuItem*, TCanvas*, int& height, int& width) {
    width = kPreviewWidth + 4;
    height = kPreviewHeight + 34;
}

void DrawQuickTableItem(TMenuItem* item, TCanvas* canvas, bool selected, const RECT& rect) {
    const TMenuColors& colors = MenuColors();
    const auto page = static_cast<TColor>(PageColour());
    canvas->Brush()->SetColor(colors.Background);
    canvas->FillRect(rect);
    canvas->Brush()->SetColor(page);
    canvas->FillRect({rect.left + 2, rect.top + 2, rect.right - 2, rect.top + 2 + kPreviewHeight});
    const int index = item->Tag;
    // A file that could not be rendered has a null entry here, and its item shows an empty page
    // area above the caption.
    if (item->Tag >= 0 && index < static_cast<int>(quickTablePreviews.size()) &&
        quickTablePreviews[static_cast<std::size_t>(index)])
        canvas->Draw(rect.left + 8, rect.top + 2, quickTablePreviews[static_cast<std::size_t>(index)].get());
    TFont* font = canvas->Font();
    const TFontStyles old = font->Style();
    font->SetStyle(fsBold);
    font->SetColor(static_cast<TColor>(ChromeTextColor));
    const std::u16string caption = Utf8ToWide(item->Caption());
    const int x = rect.left + (rect.right - rect.left - canvas->TextWidthW(caption)) / 2;
    const int y = rect.bottom - 32 + (30 - canvas->TextHeight()) / 2;
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOutW(x, y, caption);
    canvas->Brush()->SetStyle(bsSolid);
    font->SetStyle(old);
    const COLORREF schemeSelection = model::ColorManager().ActivePalette().Color(model::ceSelection);
    // Selection is shown only by this two pixel frame; an unselected item gets the same frame in
    // the page colour.
    canvas->Brush()->SetColor(selected ? static_cast<TColor>(schemeSelection) : page);
    canvas->FrameRect(rect);
    canvas->FrameRect({rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1});
    if (!selected) {
        TMenuItem* parent = item->Parent();
        const int at = parent ? parent->IndexOf(item) : -1;
        // An item ends its column when nothing follows it or the next item carries a column break.
        // Only items with a neighbour below get the separating line, which is painted over the
        // frame's bottom row and so must come after it.
        const bool lastInColumn = !parent || at + 1 >= parent->GetCount() || parent->GetItem(at + 1)->Break() != 0;
        if (!lastInColumn) {
            canvas->Brush()->SetColor(static_cast<TColor>(model::ColorManager().GridColor()));
            canvas->FillRect({rect.left, rect.bottom - 1, rect.right, rect.bottom});
        }
    }
}

void RefreshQuickTablePreviews(const std::vector<QuickTableFile>& files) {
    // Rendering opens each file, so an unchanged list keeps its pictures. Comparing the sizes as
    // well makes sure there is one entry per file before the indexes are relied on.
    if (files == quickTableFiles && quickTablePreviews.size() == files.size())
        return;
    quickTableFiles = files;
    quickTablePreviews.clear();
    for (const QuickTableFile& file : files) {
        auto preview = std::make_unique<TBitmap>();
        preview->SetPixelFormat(pf24bit);
        preview->SetSize(kPreviewWidth, kPreviewHeight);
        preview->GetCanvas()->Brush()->SetColor(static_cast<TColor>(PageColour()));
        preview->GetCanvas()->FillRect({0, 0, kPreviewWidth, kPreviewHeight});
        ++previewsDrawn;
        if (ToolbarMenuServices().RenderQuickTablePreview(file.path, *preview)) {
            FadeQuickTablePreview(*preview, PageColour());
            quickTablePreviews.push_back(std::move(preview));
        } else {
            // The null entry holds the place, so later previews still match their files by index.
            quickTablePreviews.push_back(nullptr);
        }
    }
}

}  // namespace

TPopupMenu* ToolbarQuickTablesMenu() { return GalleryMenu(quickTablesMenu, &BuildQuickTablesMenu); }

void BuildQuickTablesMenu(TPopupMenu* menu) {
    ClearMenu(menu);
    TMenuItem* root = menu->Items();
    const std::vector<QuickTableFile> files = CollectQuickTables(Shell().ClipLibraryFolder());
    if (files.empty()) {
        // With no files left, the cached pictures are dropped too, so the next files to appear are
        // rendered afresh.
        quickTableFiles.clear();
        quickTablePreviews.clear();
        auto* empty = new TMenuItem(menu);
        empty->SetCaption("(Empty)");
        empty->SetEnabled(false);
        root->Add(empty);
        return;
    }
    RefreshQuickTablePreviews(files);
    auto click = [](TObject* sender) { CommandManager().MenuItemClick(dynamic_cast<TComponent*>(sender)); };
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto* item = new TMenuItem(menu);
        item->SetCaptionW(FileTitle(files[i].path));
        item->Tag = static_cast<std::int32_t>(i);
        item->OnMeasureItem = MeasureQuickTableItem;
        item->OnDrawItem = DrawQuickTableItem;
        // The handler keeps its own copy of the path, because the local list is gone by the time
        // the item is clicked.
        const std::u16string path = files[i].path;
        // The table goes in as Insert Clip puts in a clip, standing in for the current clip.
        item->OnClick = [path](TObject*) {
            // The previous clip is read before it is replaced, and the guard's destructor puts it
            // back when the handler ends, even by an exception. Insert Clip therefore sees the
            // table's path only during this one command.
            const std::u16string previous = QuickTableClip();
            SetQuickTableClip(path);
            struct Restore {
                std::u16string previous;
                ~Restore() { SetQuickTableClip(previous); }
            } restore{previous};
            CommandManager().ExecuteCommand(5200);
            Shell().RequestRefresh();
        };
        root->Add(item);
    }
    auto* edit = new TMenuItem(menu);
    edit->SetCaption("Edit Quick Tables...");
    edit->Tag = kEditQuickTables;
    edit->OnMeasureItem = MeasureQuickTableItem;
    edit->OnClick = click;
    root->Add(edit);
    const MenuColumns columns = ArrangeMenuColumns(root, MenuDropRoom(dynamic_cast<TControl*>(menu->InvokingControl)), UiScaled(4) + kPreviewHeight + 30);
    // How many preview columns fit across the screen: at 1920 pixels, 1920 / 250 = 7.
    const int across = std::max(1, GetSystemMetrics(SM_CXSCREEN) / kPreviewWidth);
    if (across < columns.columns) {
        // One place is held back for "More...". With 7 columns of 8 rows, 55 items stay and
        // "More..." becomes the 56th. Items are removed from the end, so "Edit Quick Tables..."
        // goes first, and "More..." carries the same command in its place.
        const int keep = across * columns.rowsPerColumn - 1;
        while (root->GetCount() > std::max(0, keep)) {
            TMenuItem* last = root->GetItem(root->GetCount() - 1);
            root->Remove(last);
            FreeMenuItem(last);
        }
        auto* more = new TMenuItem(menu);
        more->SetCaption("More...");
        more->Tag = kEditQuickTables;
        more->OnClick = click;
        root->Add(more);
    }
}

// ---- list galleries -----------------------------------------------------------------------------

namespace {

std::unique_ptr<TPopupMenu> listGalleryMenu;
// The three list galleries share one menu, and this tells the measure and draw handlers which of
// them is showing.
CommandId listGalleryCommand = 9320;

// The preview sizes of the bullets, numbering and outline galleries at 96 dpi.
constexpr SIZE kListGalleryItem[3] = {{70, 50}, {90, 120}, {120, 200}};

// Maps 9320, 9321 and 9322 to 0, 1 and 2. Other ids are forced into that range, so the result can
// index kListGalleryItem; 9330, for example, gives 2.
int ListGalleryKindOf(CommandId id) { return std::clamp(id - 9320, 0, 2); }

COLORREF ListGalleryPageColor() { return model::ColorManager().ActivePalette().Color(model::cePageBackground); }

void MeasureListGalleryItem(TMenuItem*, TCanvas*, int& height, int& width) {
    const SIZE size = kListGalleryItem[ListGalleryKindOf(listGalleryCommand)];
    width = UiScaled(size.cx);
    height = UiScaled(size.cy);
}

void FrameGalleryItem(TCanvas* canvas, RECT rect, COLORREF color) {
    canvas->Brush()->SetColor(static_cast<TColor>(color));
    canvas->FrameRect(rect);
}

void DrawListGalleryItem(TMenuItem* item, TCanvas* canvas, bool selected, const RECT& rect) {
    const int kind = ListGalleryKindOf(listGalleryCommand);
    canvas->Brush()->SetColor(static_cast<TColor>(ListGalleryPageColor()));
    canvas->FillRect(rect);
    if (item->Tag >= 0) {
        const RECT inner{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3};
        Panels().DrawListGalleryItem(kind, item->Tag, *canvas, inner);
    }
    model::TColorManager& colors = model::ColorManager();
    // In 0xBBGGRR order this is blue for the selected item and light grey for the rest, adjusted
    // to the background.
    FrameGalleryItem(canvas, rect, colors.AdjustToBackground(selected ? 0xFF0000 : 0xC0C0C0));
    // The list at the caret (or "None" while the caret is in no list) is ringed in aqua.
    const int atCaret = Panels().ListGalleryItemAtCaret(kind);
    const bool current = item->Tag == atCaret || (item->Tag < 0 && atCaret == -1);
    // Other items get the ring in the page colour, which disappears into the fill.
    const COLORREF ring = current ? colors.AdjustToBackground(0xFFFF00) : ListGalleryPageColor();
    FrameGalleryItem(canvas, {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1}, ring);
    FrameGalleryItem(canvas, {rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2}, ring);
}

}  // namespace

// The id is remembered for a menu opened without a toolbar button. When a button opens it, the
// button's own command decides instead, so one menu can serve several buttons.
TPopupMenu* ToolbarListGalleryMenu(CommandId id) {
    listGalleryCommand = id;
    if (!listGalleryMenu) {
        listGalleryMenu = std::make_unique<TPopupMenu>(nullptr);
        TPopupMenu* menu = listGalleryMenu.get();
        menu->OnPopup = [menu](TObject*) {
            CommandId command = listGalleryCommand;
            if (auto* button = dynamic_cast<TCommandBarButton*>(menu->InvokingControl)) {
                MenuServices().PlayEvent(400);
                command = button->Command();
            }
            BuildListGalleryMenu(menu, command);
        };
    }
    return listGalleryMenu.get();
}

void BuildListGalleryMenu(TPopupMenu* menu, CommandId id) {
    // Set again here because the command may have come from the invoking button, and the measure
    // and draw handlers read this variable.
    listGalleryCommand = id;
    ClearMenu(menu);
    const int kind = ListGalleryKindOf(id);
    const int count = Panels().ListGalleryCount(kind);
    // Starts at -1 so that "None" comes first; its Tag of -1 is also the index passed on when it
    // is clicked.
    for (int index = -1; index < count; ++index) {
        auto* item = new TMenuItem(menu);
        item->SetCaptionW(index < 0 ? u"None" : u" ");
        item->Tag = index;
        item->OnMeasureItem = MeasureListGalleryItem;
        item->OnDrawItem = DrawListGalleryItem;
        item->OnClick = [item, id](TObject*) { ListGalleryItemClick(id, item->Tag); };
        menu->Items()->Add(item);
    }
    ArrangeMenuColumns(menu->Items(), MenuDropRoom(dynamic_cast<TControl*>(menu->InvokingControl)), UiScaled(kListGalleryItem[kind].cy));
}

void ListGalleryItemClick(CommandId id, int index) {
    const int kind = ListGalleryKindOf(id);
    TCommandManager& manager = CommandManager();
    // Makes the clicked entry the panel's choice and hands back the one before it. The choice and
    // the flag hold only while the command runs; the guard below undoes both on every way out.
    const int previous = Panels().ChooseListGalleryItem(kind, index);
    manager.flags |= CommandFlag::FromListGallery;
    struct Restore {
        TCommandManager& manager;
        int kind, previous;
        ~Restore() {
            manager.flags &= ~CommandFlag::FromListGallery;
            Panels().ChooseListGalleryItem(kind, previous);
        }
    } restore{manager, kind, previous};
    manager.ExecuteCommand(9320 + kind);
}

// ---- Format Brush styles ---------------------------------------------------------------------

namespace {

std::unique_ptr<TPopupMenu> styleBrushMenu;

// The standard item height, or more for a name drawn large.
void MeasureStyleBrushItem(TMenuItem* item, TCanvas* canvas, int& height, int& width) {
    // Turns the Tag back into a palette row: row 0 is stored as -1 and row 4 as -5, and -(-5) - 1
    // gives 4 again. The draw and click handlers use the same sum. The width is held between the
    // scaled 50 and 300, so very short or long names do not distort the menu.
    width = std::clamp(Panels().FormatPaletteItemWidth(-item->Tag - 1, *canvas), UiScaled(50), UiScaled(300));
    height = std::max(height, Panels().FormatPaletteItemHeight(-item->Tag - 1, *canvas));
}

void DrawStyleBrushItem(TMenuItem* item, TCanvas* canvas, bool selected, const RECT& rect) {
    Panels().DrawFormatPaletteItem(-item->Tag - 1, *canvas, rect, selected);
}

}  // namespace

TPopupMenu* ToolbarStyleBrushMenu() { return GalleryMenu(styleBrushMenu, &BuildStyleBrushMenu); }

void BuildStyleBrushMenu(TPopupMenu* menu) {
    ClearMenu(menu);
    // Item tags are minus the palette row plus one, so they never read as commands.
    const int count = Panels().FormatPaletteCount();
    for (int row = 0; row < count; ++row) {
        auto* item = new TMenuItem(menu);
        item->SetCaption(" ");
        item->Tag = -(row + 1);
        item->OnMeasureItem = MeasureStyleBrushItem;
        item->OnDrawItem = DrawStyleBrushItem;
        item->OnClick = [item](TObject*) {
            Panels().UseFormatPaletteItem(-item->Tag - 1);
            Shell().RequestRefresh();
        };
        menu->Items()->Add(item);
    }
    // An empty palette still gets one disabled entry, so the menu has something to show.
    if (count == 0) {
        auto* empty = new TMenuItem(menu);
        empty->SetCaption("(Empty)");
        empty->SetEnabled(false);
        menu->Items()->Add(empty);
    }
    ArrangeMenuColumns(menu->Items(), MenuDropRoom(dynamic_cast<TControl*>(menu->InvokingControl)), GetSystemMetrics(SM_CYMENU) + 1);
}

// Empties each menu before destroying it, so that its items go through FreeMenuItem as they do on
// a refill. The cached previews and presets go after the menus whose items draw from them. A
// gallery asked for afterwards is simply created anew.
void FreeToolbarGalleries() {
    if (styleBrushMenu)
        ClearMenu(styleBrushMenu.get());
    styleBrushMenu.reset();
    if (listGalleryMenu)
        ClearMenu(listGalleryMenu.get());
    listGalleryMenu.reset();
    if (columnsMenu)
        ClearMenu(columnsMenu.get());
    columnsMenu.reset();
    if (quickTablesMenu)
        ClearMenu(quickTablesMenu.get());
    quickTablesMenu.reset();
    quickTablePreviews.clear();
    quickTableFiles.clear();
    shownPresets.clear();
}

}  // namespace commands
