#include "commands/ToolbarGalleries.h"

#include <algorithm>
#include <memory>

#include "commands/CommandBar.h"
#include "commands/CommandInternal.h"
#include "commands/CommandMenus.h"
#include "commands/CommandPorts.h"
#include "commands/MenuResources.h"
#include "commands/ToolbarMenus.h"
#include "framework/Canvas.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/PageThumbnail.h"
#include "platform/Gdi.h"

namespace commands {

std::uint32_t CurrentHighlightColor = 0x00FFFFu;  // yellow
std::uint32_t CurrentFontColor = 0x0000FFu;       // red

namespace {

constexpr std::uint32_t kAutomatic = 0xFF000000u;
constexpr std::uint32_t kMixedColour = 0x80000000u;
constexpr int kPresetSpacing = 720;
constexpr std::uint8_t kLeaveBreakKind = 255;
constexpr int kCaptionBand = 30;

std::unique_ptr<TPopupMenu> columnsMenu;
ColorPaletteShowFn paletteShow = nullptr;

bool InFormatBrushMode() { return Shell().MouseMode() == MouseMode::FormatBrush; }

void ClearMenu(TPopupMenu* menu) {
    TMenuItem* root = menu->Items();
    while (root->GetCount() > 0) {
        TMenuItem* item = root->GetItem(root->GetCount() - 1);
        root->Remove(item);
        FreeMenuItem(item);
    }
}

model::SectionFormat EqualColumns(int count) {
    model::SectionFormat format;
    format.columnCount = count;
    format.equalWidths = 1;
    format.spacing = kPresetSpacing;
    return format;
}

model::SectionFormat TwoColumns(int first, int second) {
    model::SectionFormat format;
    format.columnCount = 2;
    format.equalWidths = 0;
    format.spacing = kPresetSpacing;
    format.columns[0].width = first;
    format.columns[0].spaceAfter = kPresetSpacing;
    format.columns[1].width = second;
    return format;
}

int TextWidthOf(const model::PageSetup& page) {
    if (page.textWidth > 0)
        return page.textWidth;
    return std::max(0, page.pageWidth - page.leftMargin - page.rightMargin);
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
model::PageSetup shownPage;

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
    model::SectionFormat format = shownPresets[static_cast<std::size_t>(index)].format;
    if (model::TDoc* document = CommandManager().GetCommandTargetDoc()) {
        model::SectionFormat current;
        document->GetSelectedSectionFormat(current);
        format.lineBetween = current.lineBetween == model::kMixed ? 0 : current.lineBetween;
    }
    const RECT clip{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3};
    HDC dc = canvas->GetHandle();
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
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOutW(x, y, caption);
    canvas->Brush()->SetStyle(bsSolid);
    font->SetStyle(old);
}

}  // namespace

// ---- colour palette --------------------------------------------------------------------------

ColorPaletteSetup PrepareColorPalette(CommandId id) {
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
        TakeFormattingSnapshot(CommandManager(), id, snapshot);
        const auto text = static_cast<std::uint32_t>(snapshot.chars[model::CharSlot::TextColor]);
        setup.specialColor = text == kAutomatic || text == kMixedColour ? bars.AutomaticColor(705) : text;
        setup.current = static_cast<std::uint32_t>(snapshot.chars[model::CharSlot::UnderlineColor]);
        break;
    }
    default:
        setup.specialCaption = u"(None)";
        setup.current = kMixedColour;
        break;
    }
    return setup;
}

void ColorPaletteSelect(CommandId id, std::uint32_t c) {
    TCommandManager& manager = CommandManager();
    const bool brush = InFormatBrushMode();
    model::CharFormat chars;
    model::ParFormat paragraph;
    if (id == 12150) {
        if (brush && Shell().FormatBrushFormats(chars, paragraph)) {
            chars[model::CharSlot::UnderlineColor] = static_cast<std::int32_t>(c);
            const std::int32_t style = chars[model::CharSlot::Underline];
            if (c != kAutomatic && (style == 0 || style == model::kMixed))
                chars[model::CharSlot::Underline] = 1;
            Shell().SetFormatBrushFormats(chars, paragraph);
            Shell().RequestRefresh();
            return;
        }
        FormattingSnapshot before;
        TakeFormattingSnapshot(manager, 12160, before);
        std::int32_t colour = static_cast<std::int32_t>(c);
        manager.ExecuteCommandWithParam(212500, &colour);
        model::TDoc* document = manager.GetCommandTargetDoc();
        if ((!document || !document->HasSelection()) && before.chars[model::CharSlot::Underline] == 0) {
            std::int32_t single = 1;
            manager.ExecuteCommandWithParam(212400, &single);
        }
        return;
    }
    if (id != 704 && id != 705)
        return;
    const bool highlight = id == 704;
    if (brush && Shell().FormatBrushFormats(chars, paragraph)) {
        chars[highlight ? model::CharSlot::BackColor : model::CharSlot::TextColor] = static_cast<std::int32_t>(c);
        Shell().SetFormatBrushFormats(chars, paragraph);
        Shell().RequestRefresh();
        return;
    }
    (highlight ? CurrentHighlightColor : CurrentFontColor) = c;
    Shell().RequestRefresh();
    const bool sticky = Shell().MouseMode() == (highlight ? MouseMode::Highlight : MouseMode::FontColor);
    if (!sticky) {
        manager.ExecuteCommand(id);
    } else if (model::TDoc* document = manager.GetCommandTargetDoc(); document && document->HasSelection()) {
        manager.ExecuteCommand(highlight ? 12500 : 12520);
    }
}

std::uint32_t CommandBarPort::IndicatorColor(CommandId id) const {
    return id == 704 ? CurrentHighlightColor : CurrentFontColor;
}

POINT ColorPalettePosition(const RECT& buttonScreen, const RECT& workArea, SIZE palette, bool visualStyles) {
    POINT at;
    at.x = std::min(workArea.right - palette.cx, buttonScreen.left + (visualStyles ? 0 : 2));
    at.y = buttonScreen.bottom;
    if (at.y + palette.cy > workArea.bottom)
        at.y = buttonScreen.top - palette.cy;
    return at;
}

void SetColorPaletteShow(ColorPaletteShowFn show) { paletteShow = show; }

void ShowColorPalette(TCommandBarButton* button) {
    if (!button)
        return;
    const CommandId id = button->Command();
    const POINT topLeft = button->ClientToScreenPoint({0, 0});
    const RECT screen{topLeft.x, topLeft.y, topLeft.x + button->Width(), topLeft.y + button->Height()};
    auto* bar = dynamic_cast<TCommandBar*>(button->Parent());
    if (!paletteShow)
        return;
    paletteShow(PrepareColorPalette(id), screen);
    // The bars collapse; the button's own bar re-expands only if the cursor still rests on it.
    if (bar) {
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
    const int w = textWidth - kPresetSpacing;
    return {{u"1 column", EqualColumns(1)},  {u"3 columns", EqualColumns(3)},
            {u"5 columns", EqualColumns(5)}, {u"Left", TwoColumns(w / 3, w * 2 / 3)},
            {u"2 columns", EqualColumns(2)}, {u"4 columns", EqualColumns(4)},
            {u"6 columns", EqualColumns(6)}, {u"Right", TwoColumns(w * 2 / 3, w / 3)}};
}

TPopupMenu* ToolbarColumnsMenu() {
    if (!columnsMenu) {
        columnsMenu = std::make_unique<TPopupMenu>(nullptr);
        TPopupMenu* menu = columnsMenu.get();
        menu->OnPopup = [menu](TObject*) {
            if (dynamic_cast<TCommandBarButton*>(menu->InvokingControl))
                MenuServices().PlayEvent(400);
            BuildColumnsMenu(menu);
        };
    }
    return columnsMenu.get();
}

void BuildColumnsMenu(TPopupMenu* menu) {
    ClearMenu(menu);
    shownPage = CursorPage();
    shownPresets = ColumnPresets(TextWidthOf(shownPage));
    for (std::size_t i = 0; i < shownPresets.size(); ++i) {
        auto* item = new TMenuItem(menu);
        item->SetCaptionW(shownPresets[i].caption);
        item->Tag = static_cast<std::int32_t>(i);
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
    const std::vector<ColumnPreset> presets = ColumnPresets(TextWidthOf(page));
    if (index >= static_cast<int>(presets.size()))
        return;
    const int applyTo = document->GetApplyToChoices(nullptr, 0xFFFFFFFFu);
    document->SetViewMode(0);
    model::SectionFormattingRecord record;
    record.kind = model::SectionFormatting::Format;
    record.format = presets[static_cast<std::size_t>(index)].format;
    model::SectionFormat current;
    document->GetSelectedSectionFormat(current);
    if (current.lineBetween != model::kMixed)
        record.format.lineBetween = current.lineBetween;
    record.format.breakKind = kLeaveBreakKind;
    document->ApplySectionFormatting(applyTo, nullptr, record);
    Shell().RequestRefresh();
}

void FreeToolbarGalleries() {
    if (columnsMenu)
        ClearMenu(columnsMenu.get());
    columnsMenu.reset();
    shownPresets.clear();
}

}  // namespace commands
