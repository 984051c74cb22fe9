// The toolbar drop-downs the program draws itself: the colour palette of the highlight, font
// colour and underline colour buttons, and the column layouts of the columns button.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "model/Section.h"
#include "platform/Types.h"

class TBitmap;
class TPopupMenu;

namespace commands {

class TCommandBarButton;

// The colours the highlight and font-colour buttons apply and show in their colour bar.
extern std::uint32_t CurrentHighlightColor;
extern std::uint32_t CurrentFontColor;

// What the colour palette opens with for a command: its special entry and the current colour.
struct ColorPaletteSetup {
    CommandId command = 0;
    std::u16string specialCaption;
    std::uint32_t specialValue = 0xFF000000u;
    std::uint32_t specialColor = 0;  // the colour the special entry is shown in
    std::uint32_t current = 0;
};
ColorPaletteSetup PrepareColorPalette(CommandId id);
// Applies colour c chosen in the palette opened for command id.
void ColorPaletteSelect(CommandId id, std::uint32_t c);
// Shows the palette set up for a command beside the button (a screen rectangle), topmost and
// active, and returns once it is hidden; a pick goes to ColorPaletteSelect. The dialogs install
// it at start-up; until then the buttons open nothing.
using ColorPaletteShowFn = void (*)(const ColorPaletteSetup& setup, const RECT& buttonScreen);
void SetColorPaletteShow(ColorPaletteShowFn show);
// Opens the palette below (or above) the button and waits until it closes.
void ShowColorPalette(TCommandBarButton* button);
// Where the palette of that size goes for a button at buttonScreen inside the work area.
POINT ColorPalettePosition(const RECT& buttonScreen, const RECT& workArea, SIZE palette, bool visualStyles);

// The eight column layouts of the columns button, "Left" and "Right" fitted to textWidth.
struct ColumnPreset {
    const char16_t* caption;
    model::SectionFormat format;
};
std::vector<ColumnPreset> ColumnPresets(int textWidth);
// The columns gallery, made on first use; it fills itself from the page at the cursor.
TPopupMenu* ToolbarColumnsMenu();
void BuildColumnsMenu(TPopupMenu* menu);
// Applies the layout of that index to the selection's default target in Print Layout view.
void ColumnsItemClick(int index);

// The Quick Tables: every rtf, doc and docx document under the clip library's "Tables" folder,
// sorted, each with its modification time of day in milliseconds.
struct QuickTableFile {
    std::u16string path;
    std::int64_t timeOfDay = 0;
    bool operator==(const QuickTableFile& other) const = default;
};
std::vector<QuickTableFile> CollectQuickTables(const std::u16string& clipLibraryFolder);
// The Quick Tables gallery, made on first use; previews are made again only when the files
// changed.
TPopupMenu* ToolbarQuickTablesMenu();
void BuildQuickTablesMenu(TPopupMenu* menu);
// How many documents drew their preview since start (each change of the folder draws them all).
int QuickTablePreviewsDrawn();
// Fades the bottom 40 rows of a preview towards the background colour.
void FadeQuickTablePreview(TBitmap& preview, COLORREF background);

// The Format Brush's styles (702): the Format Palette's items as the palette draws them; a
// click applies one to the selection, or in Format Brush mode loads the brush with it.
TPopupMenu* ToolbarStyleBrushMenu();
void BuildStyleBrushMenu(TPopupMenu* menu);

// The bullets (9320), numbering (9321) and outline (9322) galleries: "None" and the list
// gallery's presets of the command's kind as pictures, the list at the caret ringed. One menu
// serves the three buttons, filled for the button that opens it.
TPopupMenu* ToolbarListGalleryMenu(CommandId id);
void BuildListGalleryMenu(TPopupMenu* menu, CommandId id);
// Applies the preset index (-1 "None": the list comes off) as the command run from its gallery:
// the preset is the command's choice only while it runs. One undoable step.
void ListGalleryItemClick(CommandId id, int index);

void FreeToolbarGalleries();

}  // namespace commands
