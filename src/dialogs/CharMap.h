// The character grid of the Symbols & Characters window: every character of one font (or a list
// the caller gives) in 16 columns, picked with the mouse or the keys, grouped into the Unicode
// subsets of the window's subset box. With one row and a font per cell it is the favourites
// grid. The magnified glyph over the selected cell is TSymbolLargePreviewForm.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/forms/Forms.h"

class TScrollBarEx;

namespace dialogs {

class TCharMap;
class TSymbolLargePreviewForm;

inline constexpr std::uint32_t kNoChar = 0x80000000u;
inline constexpr std::int32_t kSpecialsSubset = static_cast<std::int32_t>(0x80000000u);

// The row of the subset table holding the code, kSpecialsSubset when none does.
std::int32_t SubsetOfChar(std::uint32_t code);
// The subset box's items for a character list: each subset once, in the order the characters
// first reach it, with "Specials" last when a character lies outside every subset.
std::vector<std::pair<std::u16string, std::int32_t>> SubsetsOfChars(const std::vector<std::uint32_t>& chars);
// The characters a font shows: its character map's codes, or 32-255 without one (then
// hasCharMap is false); the control codes 128-160 and the soft hyphen never.
std::vector<std::uint32_t> FontCharacters(const std::u16string& font, bool& hasCharMap);

// What a grid asks of the window it lives in.
class TCharMapOwner {
public:
    virtual ~TCharMapOwner() = default;
    // The code typed in the code box, kNoChar when it does not parse.
    virtual std::uint32_t TypedCode() = 0;
    virtual TCharMap* CurrentGrid() = 0;
    virtual void SetCurrentGrid(TCharMap* grid) = 0;
    // The code box, the subset box (main grid) and the hot-key display follow the grid's selection.
    virtual void GridSelectionChanged(TCharMap& grid) = 0;
    // The grid took the focus: it becomes current, the code box shows its code, the other grid
    // repaints.
    virtual void GridFocused(TCharMap& grid) = 0;
    // The main grid's characters were rebuilt: the subset box gets these items.
    virtual void FillSubsets(const std::vector<std::pair<std::u16string, std::int32_t>>& subsets) = 0;
    virtual TSymbolLargePreviewForm* LargePreview() = 0;
    // Codes are shown in hexadecimal.
    virtual bool HexCodes() = 0;
};

class TCharMap : public TCustomControl {
public:
    TCharMap(TComponent* owner, TCharMapOwner* dialog, bool favourites);
    ~TCharMap() override;

    // Sized for its columns and rows, with the scroll bar at the right edge.
    void SetGridBounds(int left, int top);
    // The grid and magnified fonts; the main grid also rebuilds its characters and the subsets.
    void BuildFonts();
    void UpdateScrollRange();
    // The one way to change the selection; hint is an index to bring into view or kNoChar.
    void Select(std::uint32_t code, const std::u16string& font, std::uint32_t hint, bool preview);
    // The index under a client point; kNoChar when none (unless nearest).
    std::uint32_t CellAtPoint(POINT p, bool nearest) const;
    int RowOfChar(std::uint32_t code, const std::u16string& font) const;
    void ShowLargePreview();
    void RepaintRow(int row);
    // Selecting one row up or down while the button is held and the pointer is outside.
    void AutoScrollStep();
    bool HasChars() const { return !Chars.empty(); }
    bool IsFavourites() const { return favourites_; }
    TCharMapOwner* Dialog() const { return dialog_; }

    bool ScrollEventsOn = true;
    bool Pressing = false;
    TScrollBarEx* ScrollBar = nullptr;
    std::u16string FontName;
    std::vector<std::uint32_t> Chars;
    std::vector<std::u16string> CellFonts;  // favourites grid: one font per character
    bool HasCharMap = false;
    HFONT GridFont = nullptr;
    int GridFontHeight = 0;
    HFONT LargeFont = nullptr;
    int LargeFontHeight = 0;
    int Columns = 16;
    int TotalRows = 5;
    int VisibleRows = 5;
    int TopRow = 0;
    int CellWidth = 30, CellHeight = 32;
    std::uint32_t SelChar = kNoChar;
    std::u16string SelFont;
    int SelIndex = 0;
    bool PreviewOn = false;
    std::vector<std::uint32_t> PresetChars;
    bool HasPresetChars = false;
    std::uint32_t PressTick = 0;

protected:
    void ControlProc(TMessage& message) override;
    void Paint(HDC dc) override;
    void KeyDown(WORD& key, TShiftState shift) override;

private:
    void PaintCell(HDC dc, int row, int column);
    void ScrollBarChange();
    void CancelPress();
    bool HoldsCurrentSymbol() const;
    void SelectIndex(long index, std::uint32_t hint);

    TCharMapOwner* dialog_;
    bool favourites_;
    bool timerOn_ = false;
};

// The magnified glyph: a borderless window that never takes the activation; its mouse buttons
// go to the grid that has the focus.
class TSymbolLargePreviewForm : public TForm {
public:
    explicit TSymbolLargePreviewForm(TComponent* owner);
    void ShowAt(POINT screen, int width, int height);
    void HideGlyph();

    std::uint32_t Glyph = 0x20;
    HFONT GlyphFont = nullptr;  // not owned
    int GlyphFontHeight = 0;
    TCharMap* Grid = nullptr;   // the grid whose glyph it shows
    // "font (code)" of the favourite shown while the favourites grid has the focus, else empty.
    std::string HintText() const;

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
    void PaintOnDC(HDC dc) override;
};

// Creates a font of the face at the height of the half-point size on the screen.
HFONT CreateGridFont(const std::u16string& face, int halfPoints);
// The height of "A" in the font, and the advance width of a character.
int CapitalHeight(HFONT font);
int GlyphAdvance(HDC dc, std::uint32_t code);

}  // namespace dialogs
