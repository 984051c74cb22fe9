// The "Symbols & Characters" window: a modeless tool window that inserts a character of any
// font, a favourite symbol or a special character into the active document, binds hot keys to
// symbols, keeps the favourites and exports a symbol to the clip library or the clipboard; and
// ChooseSymbol, the same window run modally to pick one character for a caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/FontPreviewTip.h"
#include "dialogs/CharMap.h"
#include "framework/forms/BaseForms.h"

class TButton;
class TComboBoxHint;
class TComboBox;
class TEdit;
class TLabel;
class TListBox;
class TPageControl;
class TRadioButton;

namespace dialogs {

extern const TClass TInsertSymbolFormClass;

struct TSpecSymbol {
    char16_t code;
    const char16_t* name;
    int command;
};
inline constexpr int kSpecSymbolCount = 22;
const TSpecSymbol& SpecSymbol(int index);

// The favourites of the settings ("font<TAB>decimal code" lines), those that parse: a non-empty
// font and a code of 32..65535.
std::vector<std::pair<std::u16string, std::uint32_t>> ParseFavouriteSymbols(const std::vector<std::string>& lines);
// The file an exported symbol is written to: "<font> (#<5-digit code>).rtf", or the special
// character's name with ".rtf"; either without the characters file names cannot hold.
std::u16string SymbolClipFileName(const std::u16string& font, std::uint32_t code);
std::u16string SpecialClipFileName(const std::u16string& name);

// Told after a symbol clip was written into the clip library (the clip library's page raises
// its change marks and shows the clip); none by default.
void SetSymbolClipHook(std::function<void(const std::u16string& path)> hook);

class TInsertSymbolForm : public TFormEx, public TCharMapOwner {
public:
    explicit TInsertSymbolForm(TComponent* owner);
    ~TInsertSymbolForm() override;
    const TClass* ClassType() const override { return &TInsertSymbolFormClass; }

    // Mode 3 inserts; 1 chooses in any font, 2 in a fixed font.
    void Prepare(int mode, const std::vector<std::uint32_t>* preset);
    void SetFontAndChar(const std::u16string& font, std::uint32_t code);
    void FillFontBox();
    // What the font box's tip shows for an item of the dropped list (no face: nothing).
    commands::FontPreview FontHintPreview(int item) const;
    void UpdateFontControls();
    void UpdateHotKeyDisplay();
    void ShowCode(std::uint32_t code);
    // The symbol the buttons act on: the favourite whose code is typed, or the typed code in
    // the grid's font; false when there is none.
    bool CurrentSymbol(std::uint32_t& code, std::u16string& font);
    // The favourites as the settings hold them, in grid order.
    std::vector<std::string> FavouriteLines() const;
    // The grid's font, character and favourites copied into the options record.
    void StoreSettings() const;

    // TCharMapOwner
    std::uint32_t TypedCode() override;
    TCharMap* CurrentGrid() override { return Current; }
    void SetCurrentGrid(TCharMap* grid) override { Current = grid; }
    void GridSelectionChanged(TCharMap& grid) override;
    void GridFocused(TCharMap& grid) override;
    void FillSubsets(const std::vector<std::pair<std::u16string, std::int32_t>>& subsets) override;
    TSymbolLargePreviewForm* LargePreview() override { return Preview; }
    bool HexCodes() override;

    // The handlers, reachable for the buttons and the grids.
    void FontCmbBxChange();
    void SubsetCmbBxChange();
    void CodeEdtChange();
    void RadBtnClick();
    void AddToFavBtnClick();
    void DelFavBtnClick();
    void CharMapDblClick(TCharMap* sender);
    void InsertBtnClick();
    void SpecSymbLstBxDblClick();
    void HotKeyBtnClick();
    void ExportBtnClick(bool toClipLibrary);

    std::uint8_t Mode = 3;
    bool EventsOn = false;
    TCharMap* CharMap = nullptr;
    TCharMap* FavCharMap = nullptr;
    TCharMap* Current = nullptr;
    TSymbolLargePreviewForm* Preview = nullptr;
    TPageControl* PageControl = nullptr;
    TLabel* FontLbl = nullptr;
    TComboBox* FontCmbBx = nullptr;
    TLabel* SubsetLbl = nullptr;
    TComboBox* SubsetCmbBx = nullptr;
    TLabel* FavLbl = nullptr;
    TButton* AddToFavBtn = nullptr;
    TButton* DelFavBtn = nullptr;
    TLabel* CodeLbl = nullptr;
    TEdit* CodeEdt = nullptr;
    TRadioButton* DecBtn = nullptr;
    TRadioButton* HexBtn = nullptr;
    TLabel* HotKeyLbl = nullptr;
    TEdit* HotKeyEdt = nullptr;
    TButton* HotKeyBtn = nullptr;
    TListBox* SpecSymbLstBx = nullptr;
    TButton* ClipBtn = nullptr;
    TButton* CopyBtn = nullptr;
    TButton* InsertBtn = nullptr;
    TButton* CloseBtn = nullptr;

protected:
    void ResourcesRead() override;
    void ControlProc(TMessage& message) override;

private:
    // A missing code's messages; true when a font was found and chosen for it.
    bool ReportMissingCode();
    void DrawSpecialItem(int index, const RECT& rect);
    void MoveUp(TControl* control, int by);
    void PaintFontHint(TComboBoxHint* hint, HDC dc, int item);
    std::vector<std::pair<std::u16string, std::int32_t>> subsets_;

public:
    std::unique_ptr<TComboBoxHint> FontHint;
};

// Shows the inserting window (created on first use from "InsSymbol_Font" and "InsSymbol_Char"),
// or brings it to the front.
void ShowInsertSymbol();
// The inserting window when it exists, else null; FreeInsertSymbol destroys it (at exit).
TInsertSymbolForm* InsertSymbolWindow();
void FreeInsertSymbol();
// The inserting window hidden when it is shown (one of the main window's tool windows).
void HideInsertSymbol();
// The installed fonts or the favourite fonts changed: the inserting window, when it exists,
// lists its fonts again and rebuilds its grids' fonts and characters.
void RefreshInsertSymbolFonts();
// The modal chooser: the chosen code (0 when cancelled); font receives the character's font.
std::uint32_t ChooseSymbol(std::u16string& font, std::uint32_t code, const std::vector<std::uint32_t>* preset,
                           int mode);

}  // namespace dialogs
