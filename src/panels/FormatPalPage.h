// The Format Palette page of the Control Board: the palette's items, each drawn in its own
// format, with buttons that move the highlighted item; the page's commands add, edit, delete,
// restore, apply the highlighted item or load it into the Format Brush.
#pragma once

#include <string>
#include <vector>

#include "framework/controls/Controls.h"
#include "model/FormatRecords.h"

class TCanvas;

class TListBox;
class TNonDlgLabel;
class TColorCheckBox;

namespace commands {
class TCommandBarButton;
struct PaletteKey;
}  // namespace commands

namespace model {
struct CharFormat;
class TStyle;
}  // namespace model

namespace panels {

// Gives the canvas the character format's font (face, size, styles, colour), as the palette and
// the style previews draw their items.
void SelectFormatFont(TCanvas& canvas, const model::CharFormat& format);

extern const TClass TFormatPalManagerClass;

inline constexpr int kFormatPaletteRowHeight = 28;

class TFormatPalManager : public TCustomControl {
public:
    explicit TFormatPalManager(TComponent* owner);
    ~TFormatPalManager() override;
    const TClass* ClassType() const override { return &TFormatPalManagerClass; }

    TNonDlgLabel* Caption = nullptr;
    TListBox* List = nullptr;
    int RememberedRow = 0;
    TColorCheckBox* PopupDescriptions = nullptr;
    commands::TCommandBarButton* UpButton = nullptr;
    commands::TCommandBarButton* DownButton = nullptr;

    void LayoutControls();
    void RefreshList();
    void DrawItem(int row, const RECT& rect, UINT state);
    void ItemClick();
    void ItemDblClick();
    void PopupDescriptionsClick();
    void MoveItem(int delta);
    void AddItem(const model::CharFormat* format);
    void EditItem(int command);
    void DeleteItem();
    void RestoreDefault();
    // The highlighted row, -1 none.
    int SelectedRow();

protected:
    void ControlProc(TMessage& message) override;
};

// The program-wide page, null before the board first shows it.
TFormatPalManager* FormatPalManager();

// The character format an item's row is drawn in: the default font at 11 points under the
// item's own settings, a symbol font replaced by the default, the size within 4 to 14 points.
model::CharFormat PaletteItemDrawnFormat(const model::TStyle& item);

// The page's commands (15800-15835 but 706); false for another id.
bool RunFormatPaletteCommand(int id);
// The page's list draws its items again; false when the page is not built.
bool RepaintFormatPalette();

// An item's row as the page and the Format Brush's styles gallery draw it: its name in its own
// format, framed blue when selected, red when the Format Brush holds it. The width its name
// asks for, and the gallery's click: outside Format Brush mode with a selection the item is
// applied to it, otherwise the Format Brush is loaded with it.
void DrawFormatPaletteRow(TCanvas& canvas, int row, const RECT& rect, bool selected);
int FormatPaletteRowWidth(TCanvas& canvas, int row);
// The height of a row with its name in its own format and the frames around it.
int FormatPaletteRowHeight(TCanvas& canvas, int row);
void UseFormatPaletteRow(int row);
// The tip of a row with "Popup descriptions" on: the item's description, capitalised, and its
// hot key in brackets; empty when the option is off or there is no such row.
std::u16string FormatPaletteRowHint(int row);

// Loads the Format Brush with the item, switching it on first when it is off.
void ApplyFormatPaletteItem(int row);
// Applies the item to the active document's selection as one undoable step.
void ApplyFormatPaletteItemToSelection(int row);

// The hot keys' side: the items that carry a key (by row), applying one by its key, and
// clearing one's key when the key goes to something else.
std::vector<commands::PaletteKey> FormatPaletteKeyList();
void ApplyFormatPaletteItemByKey(int row, bool toSelection);
void ClearFormatPaletteItemKey(int row);
// The Format Picker's click: a new item with the character format (shown in the page when
// it is open); true when one was added.
bool PickFormatPaletteItem(const model::CharFormat& chars);

}  // namespace panels
