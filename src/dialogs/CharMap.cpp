/*
 * Draws a grid of character cells, either all characters of a font or a list of favourites with a
 * font for each cell, and a magnified pop-up of the selected one. BuildFonts loads the characters,
 * sizes the scroll range and then selects, in that order, because Select limits the top row by the
 * range. Mouse, keys and the auto-scroll timer go through SelectIndex to Select, which updates the
 * selection and top row, tells the dialog, repaints and moves the pop-up. The pop-up never takes
 * focus and sends its mouse messages back to the grid. ScrollEventsOn is lowered whenever code
 * moves the bar, so that ScrollBarChange reacts to the user alone.
 */
#include "dialogs/CharMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/forms/Hints.h"
#include "framework/controls/ScrollBarEx.h"
#include "framework/SystemInterface.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "model/Fonts.h"
#include "platform/Controls.h"
#include "platform/Keyboard.h"
#include "platform/SysColors.h"

namespace dialogs {

namespace {

// The first number is the timer's identifier, the second its period in milliseconds; that both are
// 150 has no meaning.
constexpr UINT_PTR kAutoScrollTimer = 150;
constexpr UINT kAutoScrollInterval = 150;

// Halves go away from zero on both sides: 4.5 gives 5 and -5.5 gives -6. Negative values occur
// when a glyph is wider or taller than the box it is centred in.
int RoundHalfAway(double value) { return static_cast<int>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5)); }


}  // namespace

std::int32_t SubsetOfChar(std::uint32_t code) {
    return model::FindUnicodeBlock(code);
}

// Only neighbouring characters of one subset are merged, so the characters must come grouped by
// subset or a name is listed twice. Specials are put aside without touching the running subset: A,
// A, special, A, B gives A, B and then one Specials entry at the end.
std::vector<std::pair<std::u16string, std::int32_t>> SubsetsOfChars(const std::vector<std::uint32_t>& chars) {
    std::vector<std::pair<std::u16string, std::int32_t>> items;
    bool specials = false;
    std::int32_t last = kSpecialsSubset;
    bool any = false;
    for (std::uint32_t c : chars) {
        const std::int32_t subset = SubsetOfChar(c);
        if (subset == kSpecialsSubset) {
            specials = true;
            continue;
        }
        if (any && subset == last)
            continue;
        any = true;
        last = subset;
        const char* name = model::UnicodeBlockAt(subset).name;
        // Widens the name byte by byte, which is right for ASCII names only.
        items.emplace_back(std::u16string(name, name + std::char_traits<char>::length(name)), subset);
    }
    if (specials)
        items.emplace_back(u"Specials", kSpecialsSubset);
    return items;
}

// The size is in half points, so 32 asks for 16 points and 54 for 27. The caller owns the font and
// must delete it.
HFONT CreateGridFont(const std::u16string& face, int halfPoints) {
    LOGFONTW font{};
    font.lfHeight = HalfPointsToFontHeight(halfPoints);
    font.lfCharSet = DEFAULT_CHARSET;
    // LOGFONTW holds 32 units including the terminator, so a longer face name is cut to 31.
    const std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.data(), n, font.lfFaceName);
    font.lfFaceName[n] = 0;
    return CreateFontIndirectW(&font);
}

// The result is the height of the font's text line, which Windows reports whatever the letter, not
// the inked height of the A. The painting code centres that line height in the cell.
int CapitalHeight(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, u"A", 1, &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cy;
}

// Measures with the font now selected in the device context, so select the right one first. The
// code is cut to its low 16 bits, as it is when drawn.
int GlyphAdvance(HDC dc, std::uint32_t code) {
    const char16_t c = static_cast<char16_t>(code);
    SIZE size{};
    GetTextExtentPoint32W(dc, &c, 1, &size);
    return size.cx;
}

// Reads the character list through a temporary font on the screen's device context; hasCharMap is
// filled by the same call. The font is deselected before it is deleted, because GDI does not
// delete a font that is still selected.
std::vector<std::uint32_t> FontCharacters(const std::u16string& face, bool& hasCharMap) {
    HFONT font = CreateGridFont(face, 32);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<char16_t> codes;
    model::ReadFontCmapRanges(dc, codes, hasCharMap);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return std::vector<std::uint32_t>(codes.begin(), codes.end());
}

// ---- TCharMap ------------------------------------------------------------------------------

TCharMap::TCharMap(TComponent* owner, TCharMapOwner* dialog, bool favourites)
    : TCustomControl(owner), dialog_(dialog), favourites_(favourites) {
    SetTabStop(true);
    NoErase = true;
    VisibleRows = favourites ? 1 : 5;
    TotalRows = VisibleRows;
    CellWidth = ScaleForUi(30);
    CellHeight = ScaleForUi(32);
    if (favourites)
        Hint = "favourite symbol";  // replaced by the cell's own text when shown
    ScrollBar = new TScrollBarEx(this);
    ScrollBar->Vertical = true;
    // Keeps the Tab key from stopping at the bar, apart from the grid itself.
    ScrollBar->SetTabStop(false);
    ScrollBar->OnChange = [this](TObject*) { ScrollBarChange(); };
    ScrollBar->SetParent(this);
}

TCharMap::~TCharMap() {
    if (timerOn_ && HasWindow())
        KillTimer(Handle(), kAutoScrollTimer);
    // The clip rectangle and the cursor's show count are not tied to this window, so a grid
    // destroyed in mid-press has to give both back or the pointer stays hidden and confined.
    if (Pressing) {
        ClipCursor(nullptr);
        ShowCursor(TRUE);
    }
    // The preview keeps a plain pointer to the grid it shows, which would dangle after this.
    if (dialog_ && dialog_->LargePreview() && dialog_->LargePreview()->Grid == this)
        dialog_->LargePreview()->Grid = nullptr;
    if (GridFont)
        DeleteObject(GridFont);
    if (LargeFont)
        DeleteObject(LargeFont);
}

// Neighbouring cells share a border line, so the cells take one pixel more than columns times
// width. The bar then starts after a gap of one pixel and leaves one pixel free at its right.
void TCharMap::SetGridBounds(int left, int top) {
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    const int width = Columns * CellWidth + bar + 3;
    const int height = VisibleRows * CellHeight + 1;
    SetBounds(left, top, width, height);
    ScrollBar->SetBounds(width - bar - 1, 0, bar, height);
}

// Call this after FontName or the preset characters change. A favourites grid gets just its fonts
// here, as its characters and their fonts are not derived from FontName.
void TCharMap::BuildFonts() {
    if (GridFont)
        DeleteObject(GridFont);
    if (LargeFont)
        DeleteObject(LargeFont);
    GridFont = CreateGridFont(FontName, 32);
    GridFontHeight = CapitalHeight(GridFont);
    LargeFont = CreateGridFont(FontName, 54);
    LargeFontHeight = CapitalHeight(LargeFont);
    if (favourites_)
        return;
    if (HasPresetChars) {
        Chars = PresetChars;
        bool found = false;
        // The returned list is dropped; the call is made to learn whether the font has a character
        // map.
        FontCharacters(FontName, found);
        HasCharMap = found;
    } else {
        Chars = FontCharacters(FontName, HasCharMap);
    }
    UpdateScrollRange();
    if (dialog_)
        dialog_->FillSubsets(SubsetsOfChars(Chars));
    if (!Chars.empty()) {
        // The selected character survives a change of font when the new list has it; otherwise the
        // first one is taken.
        const bool listed = std::find(Chars.begin(), Chars.end(), SelChar) != Chars.end();
        const std::uint32_t code = listed ? SelChar : Chars.front();
        SelChar = kNoChar;  // the grid's characters changed: tell the window again
        Select(code, u"", kNoChar, false);
    }
}

// Rows are rounded up: with 16 columns, 33 characters need (33 + 15) / 16 = 3. The total never
// falls below the visible rows, so the highest top row, total minus visible, is never negative.
void TCharMap::UpdateScrollRange() {
    const int filled = (static_cast<int>(Chars.size()) + Columns - 1) / Columns;
    TotalRows = std::max(VisibleRows, filled);
    const bool old = ScrollEventsOn;
    ScrollEventsOn = false;
    if (TotalRows > VisibleRows) {
        ScrollBar->BeginUpdate();
        ScrollBar->Min = 0;
        // The range counts rows and the page covers the visible ones: 12 rows with 5 visible give
        // Max 11, while the last useful position is 12 - 5 = 7.
        ScrollBar->Max = TotalRows - 1;
        ScrollBar->PageSize = VisibleRows;
        ScrollBar->SmallChange = 1;
        ScrollBar->LargeChange = std::max(1, VisibleRows - 1);
        ScrollBar->EndUpdate();
        ScrollBar->SetEnabled(true);
    } else {
        ScrollBar->SetEnabled(false);
    }
    // A shorter list can leave the old top row past the end, so it is pulled back before the bar
    // gets it.
    TopRow = std::clamp(TopRow, 0, TotalRows - VisibleRows);
    ScrollBar->SetPosition(TopRow);
    ScrollEventsOn = old;
}

// Favourites are searched from the end and the character grid from the start, the same directions
// as in Select, so that row and SelIndex agree when an entry occurs twice. A character that is not
// found gives row 0.
int TCharMap::RowOfChar(std::uint32_t code, const std::u16string& font) const {
    if (favourites_) {
        for (std::size_t i = Chars.size(); i-- > 0;)
            if (Chars[i] == code && i < CellFonts.size() && CellFonts[i] == font)
                return static_cast<int>(i) / Columns;
        return 0;
    }
    auto it = std::find(Chars.begin(), Chars.end(), code);
    return it == Chars.end() ? 0 : static_cast<int>(it - Chars.begin()) / Columns;
}

// The hint is a cell index to scroll to first, or kNoChar for none; the selected row is brought
// into view afterwards and so wins over it. The font matters in a favourites grid alone, where the
// same character may be listed in several fonts.
void TCharMap::Select(std::uint32_t code, const std::u16string& fontIn, std::uint32_t hint, bool preview) {
    std::u16string font = favourites_ ? fontIn : u"";
    bool present = false;
    for (std::size_t i = 0; i < Chars.size(); ++i)
        if (Chars[i] == code && (!favourites_ || (i < CellFonts.size() && CellFonts[i] == font)))
            present = true;
    // An unknown character falls back to the first cell, so a filled grid always has a selected
    // one.
    if (!present && !Chars.empty()) {
        code = Chars.front();
        font = favourites_ && !CellFonts.empty() ? CellFonts.front() : u"";
    }
    // A hint can still scroll the grid when the selection stays the same, so this shortcut is
    // taken only without one.
    if (code == SelChar && font == SelFont && preview == PreviewOn && hint == kNoChar)
        return;
    const std::uint32_t oldChar = SelChar;
    const std::u16string oldFont = SelFont;
    const int oldRow = SelIndex / Columns;
    SelChar = code;
    SelFont = font;
    SelIndex = 0;
    if (favourites_) {
        for (std::size_t i = Chars.size(); i-- > 0;)
            if (Chars[i] == code && i < CellFonts.size() && CellFonts[i] == font) {
                SelIndex = static_cast<int>(i);
                break;
            }
    } else {
        auto it = std::find(Chars.begin(), Chars.end(), code);
        if (it != Chars.end())
            SelIndex = static_cast<int>(it - Chars.begin());
    }
    int top = TopRow;
    // Moves the top no further than needed to show the hinted row: with top 2 and 5 visible rows,
    // row 9 gives 9 + 1 - 5 = 5, row 4 leaves 2 and row 1 gives 1.
    if (hint != kNoChar) {
        const int r = static_cast<int>(hint) / Columns;
        if (r >= TopRow)
            top = r < TopRow + VisibleRows ? TopRow : r + 1 - VisibleRows;
        else
            top = r;
    }
    const int s = RowOfChar(code, font);
    if (s < top)
        top = s;
    else if (s >= top + VisibleRows)
        top = s - VisibleRows + 1;
    top = std::max(0, std::min(top, TotalRows - VisibleRows));
    const bool scrolled = top != TopRow;
    TopRow = top;
    // Without this the bar's change event could run ScrollBarChange, which turns the preview off.
    // The old value is restored rather than set to true, in case the caller had already lowered
    // it.
    const bool old = ScrollEventsOn;
    ScrollEventsOn = false;
    ScrollBar->SetPosition(TopRow);
    ScrollEventsOn = old;
    PreviewOn = preview;
    // The dialog is told after the index, top row and preview flag are set, so it reads the new
    // state. A change of the preview alone is not reported.
    if ((code != oldChar || font != oldFont) && dialog_)
        dialog_->GridSelectionChanged(*this);
    // A scroll moves all cells; otherwise the rows losing and gaining the selection are enough.
    if (scrolled) {
        Invalidate();
    } else {
        RepaintRow(oldRow);
        RepaintRow(SelIndex / Columns);
    }
    ShowLargePreview();
}

void TCharMap::RepaintRow(int row) {
    if (!HasWindow() || row < TopRow || row >= TopRow + VisibleRows)
        return;
    // The extra pixel takes in the closing border line, which the next column or row shares.
    RECT r{0, (row - TopRow) * CellHeight, Columns * CellWidth + 1, (row - TopRow + 1) * CellHeight + 1};
    InvalidateRect(Handle(), &r, FALSE);
}

// Returns an index into Chars, not a character code. Points outside are clamped to the grid, and
// those over the scroll bar count as the last column. An empty grid gives 0, so callers have to
// check the index or the list.
std::uint32_t TCharMap::CellAtPoint(POINT p, bool nearest) const {
    if (Chars.empty())
        return 0;
    const int x = std::clamp<int>(p.x, 0, std::max(0, Width() - 2));
    const int y = std::clamp<int>(p.y, 0, std::max(0, Height() - 2));
    const long i = std::min(x / CellWidth, Columns - 1) + static_cast<long>(Columns) * (y / CellHeight + TopRow);
    if (i < static_cast<long>(Chars.size()))
        return static_cast<std::uint32_t>(i);
    if (!nearest)
        return kNoChar;
    // The point is on an unused cell after the last character. The closest filled visible cell by
    // columns plus rows is taken; on a tie the upper, then the left one wins, as only a smaller
    // distance replaces the best.
    const int cx = x / CellWidth, cy = y / CellHeight;
    long best = -1;
    int bestDistance = 0;
    for (int row = 0; row < VisibleRows; ++row)
        for (int column = 0; column < Columns; ++column) {
            const long index = static_cast<long>(TopRow + row) * Columns + column;
            if (index >= static_cast<long>(Chars.size()))
                continue;
            const int distance = std::abs(column - cx) + std::abs(row - cy);
            if (best < 0 || distance < bestDistance) {
                best = index;
                bestDistance = distance;
            }
        }
    return best < 0 ? kNoChar : static_cast<std::uint32_t>(best);
}

// A favourites grid and the character grid give opposite answers, so the two do not both show the
// active highlight for the same symbol. The favourites hold it while the current grid is a
// favourites grid whose selection is the dialog's typed code.
bool TCharMap::HoldsCurrentSymbol() const {
    if (!dialog_)
        return true;
    TCharMap* current = dialog_->CurrentGrid();
    const bool favouritesHold = current && current->favourites_ && current->HasChars() &&
                                current->SelChar == dialog_->TypedCode();
    return favourites_ ? favouritesHold : !favouritesHold;
}

void TCharMap::PaintCell(HDC dc, int row, int column) {
    const long i = static_cast<long>(row) * Columns + column;
    const bool selected = !Chars.empty() && i == SelIndex;
    int back = COLOR_WINDOW, text = COLOR_WINDOWTEXT;
    if (selected) {
        const bool current = HoldsCurrentSymbol() && dialog_ && SelChar == dialog_->TypedCode();
        back = current ? COLOR_HIGHLIGHT : COLOR_INACTIVECAPTION;
        text = current ? COLOR_HIGHLIGHTTEXT : COLOR_INACTIVECAPTIONTEXT;
    }
    // Cells after the last character are drawn as a space, whose opaque background clears what
    // stood there.
    const std::uint32_t code = i < static_cast<long>(Chars.size()) ? Chars[static_cast<std::size_t>(i)] : 0x20;
    HFONT cellFont = nullptr;
    HGDIOBJ oldFont = nullptr;
    int capital = GridFontHeight;
    if (favourites_ && i < static_cast<long>(CellFonts.size())) {
        // A favourite is drawn in its own font, made for this one cell and deleted below.
        cellFont = CreateGridFont(CellFonts[static_cast<std::size_t>(i)], 32);
        capital = CapitalHeight(cellFont);
        oldFont = SelectObject(dc, cellFont);
    } else if (GridFont) {
        oldFont = SelectObject(dc, GridFont);
    }
    RECT cell{column * CellWidth, (row - TopRow) * CellHeight, 0, 0};
    cell.right = cell.left + CellWidth;
    cell.bottom = cell.top + CellHeight;
    // One pixel larger than the cell, so that borders of neighbours fall on the same line instead
    // of doubling.
    RECT frame{cell.left, cell.top, cell.right + 1, cell.bottom + 1};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkColor(dc, GetSysColor(back));
    SetTextColor(dc, GetSysColor(text));
    const char16_t c = static_cast<char16_t>(code);
    const int advance = GlyphAdvance(dc, code);
    // Centres in the inside of the cell: width 30 and advance 20 give (30 - 20 - 1) / 2 = 4.5,
    // rounded to 5, so the glyph starts 6 pixels from the cell's left edge. A glyph that is too
    // wide starts left of the cell and is clipped.
    const int x = cell.left + 1 + RoundHalfAway((CellWidth - advance - 1) / 2.0);
    const int y = cell.top + 1 + RoundHalfAway((CellHeight - capital - 1) / 2.0);
    RECT clip{cell.left + 1, cell.top + 1, cell.right, cell.bottom};
    ExtTextOutW(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &clip, &c, 1, nullptr);
    if (selected) {
        if (!PreviewOn && HasFocus() && !GetCapture())
            DrawFocusRect(dc, &clip);
        // Keeps the pop-up's glyph and grid in step with the cell just painted; it does not show
        // or repaint the pop-up.
        if (dialog_ && dialog_->LargePreview() && PreviewOn) {
            dialog_->LargePreview()->Glyph = code;
            dialog_->LargePreview()->Grid = this;
        }
    }
    // The cell's font must leave the device context before it can be deleted.
    if (oldFont)
        SelectObject(dc, oldFont);
    if (cellFont)
        DeleteObject(cellFont);
}

// The background is not erased beforehand, so the gaps beside the cells have to be filled here.
// With the size from SetGridBounds the lower strip is empty and the side strip one pixel wide.
void TCharMap::Paint(HDC dc) {
    SetBkMode(dc, OPAQUE);
    for (int row = TopRow; row < TopRow + VisibleRows; ++row)
        for (int column = 0; column < Columns; ++column)
            PaintCell(dc, row, column);
    // Below and right of the cells, up to the scroll bar.
    RECT rest{0, VisibleRows * CellHeight + 1, Columns * CellWidth + 1, Height()};
    if (rest.bottom > rest.top)
        FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
    RECT side{Columns * CellWidth + 1, 0, ScrollBar->Left(), Height()};
    if (side.right > side.left)
        FillRect(dc, &side, GetSysColorBrush(COLOR_BTNFACE));
}

void TCharMap::ShowLargePreview() {
    TSymbolLargePreviewForm* preview = dialog_ ? dialog_->LargePreview() : nullptr;
    if (!preview)
        return;
    if (!PreviewOn || Chars.empty() || !HasWindow()) {
        // With the preview switched off the pop-up is hidden whichever grid it shows; an empty or
        // windowless grid hides it only if it is its own.
        if (preview->Grid == this || !PreviewOn)
            preview->HideGlyph();
        return;
    }
    preview->Grid = this;
    preview->Glyph = SelChar;
    // LargeFont is built from FontName, but a favourite has its own font, so it is rebuilt for the
    // selected cell.
    if (favourites_ && SelIndex < static_cast<int>(CellFonts.size())) {
        if (LargeFont)
            DeleteObject(LargeFont);
        LargeFont = CreateGridFont(CellFonts[static_cast<std::size_t>(SelIndex)], 54);
        LargeFontHeight = CapitalHeight(LargeFont);
    }
    // The pop-up borrows this font; the grid goes on owning it and deletes it.
    preview->GlyphFont = LargeFont;
    preview->GlyphFontHeight = LargeFontHeight;
    const int column = SelIndex % Columns, row = SelIndex / Columns - TopRow;
    POINT corner = ClientToScreenPoint({column * CellWidth, row * CellHeight});
    // Five thirds of the cell, moved back by a third, centres the pop-up on it: a 30 pixel cell
    // gets 50 pixels, 10 beyond either side.
    preview->ShowAt({corner.x - CellWidth / 3, corner.y - CellHeight / 3}, CellWidth * 5 / 3, CellHeight * 5 / 3);
}

// Out-of-range indexes are clamped, which lets callers step past either end. The preview is always
// switched on here.
void TCharMap::SelectIndex(long index, std::uint32_t hint) {
    if (Chars.empty())
        return;
    index = std::clamp<long>(index, 0, static_cast<long>(Chars.size()) - 1);
    const auto i = static_cast<std::size_t>(index);
    Select(Chars[i], favourites_ && i < CellFonts.size() ? CellFonts[i] : u"", hint, true);
}

void TCharMap::KeyDown(WORD& key, TShiftState shift) {
    if (!Chars.empty()) {
        const long last = static_cast<long>(Chars.size()) - 1;
        // Paging keeps one row in common with the page before; the minimum of 1 lets a grid of one
        // row page at all.
        const int step = std::max(1, VisibleRows - 1);
        switch (key) {
            case VK_LEFT: SelectIndex(SelIndex - 1, kNoChar); break;
            case VK_RIGHT: SelectIndex(SelIndex + 1, kNoChar); break;
            case VK_UP:
                if (SelIndex >= Columns)
                    SelectIndex(SelIndex - Columns, kNoChar);
                break;
            case VK_DOWN:
                // Moving into a shorter last row lands on its last character: with 16 columns and
                // 35 characters, 28 + 16 = 44 is clamped to 34.
                if (SelIndex / Columns < static_cast<int>(last / Columns))
                    SelectIndex(SelIndex + Columns, kNoChar);
                break;
            case VK_HOME: SelectIndex(0, kNoChar); break;
            case VK_END: SelectIndex(last, kNoChar); break;
            case VK_PRIOR: SelectIndex(static_cast<long>(TopRow - step) * Columns, kNoChar); break;
            case VK_NEXT:
                if (TopRow + VisibleRows < TotalRows) {
                    const int d = std::min(std::max(0, TotalRows - VisibleRows), TopRow + step);
                    // The last cell as hint first pushes the view to the end, and the target row
                    // then pulls it back up so that it becomes the top row. With 12 rows, 5
                    // visible and top 0, the target is row 4: top goes to 7, then to 4. Without
                    // the hint row 4 is already in view and nothing would scroll.
                    SelectIndex(static_cast<long>(d) * Columns, static_cast<std::uint32_t>(last));
                }
                break;
            default: break;
        }
    }
    TCustomControl::KeyDown(key, shift);
}

// Button release, cancel mode and window destruction all end here, perhaps one after another. The
// flag lets the work run once per press, which matters because ShowCursor counts its calls.
void TCharMap::CancelPress() {
    if (!Pressing)
        return;
    Pressing = false;
    if (GetCapture() == Handle())
        ReleaseCapture();
    ClipCursor(nullptr);
    ShowCursor(TRUE);
}

// Mouse messages stop while the pointer rests at the edge, so the timer goes on scrolling from its
// position. Each tick selects the cell one row beyond the view in the same column, and Select
// scrolls by that row.
void TCharMap::AutoScrollStep() {
    if (!Pressing || Chars.empty())
        return;
    POINT p{};
    GetCursorPos(&p);
    p = ScreenToClientPoint(p);
    const long column = SelIndex % Columns;
    if (p.y < 0 && TopRow > 0)
        SelectIndex(static_cast<long>(TopRow - 1) * Columns + column, kNoChar);
    else if (p.y >= VisibleRows * CellHeight && TopRow + VisibleRows < TotalRows)
        SelectIndex(std::min<long>(static_cast<long>(TopRow + VisibleRows) * Columns + column,
                                   static_cast<long>(Chars.size()) - 1),
                    kNoChar);
}

void TCharMap::ScrollBarChange() {
    if (!ScrollEventsOn)
        return;
    const int position = ScrollBar->Position();
    // The selection stays where it is, even out of view; the preview goes because its cell has
    // moved. Positions past the last full page are put back with events off.
    if (position <= TotalRows - VisibleRows) {
        TopRow = position;
        PreviewOn = false;
        ShowLargePreview();
        Invalidate();
    } else {
        ScrollEventsOn = false;
        ScrollBar->SetPosition(TotalRows - VisibleRows);
        ScrollEventsOn = true;
    }
}

void TCharMap::ControlProc(TMessage& m) {
    switch (m.Msg) {
        case WM_GETDLGCODE:
            // Makes a dialog pass the arrow keys to the grid instead of moving the focus with
            // them.
            m.Result = DLGC_WANTARROWS;
            return;
        case CM_HINTSHOW: {
            // The favourites grid names the font and the code of the cell under the pointer.
            auto& info = *reinterpret_cast<THintInfo*>(m.LParam);
            info.Text.clear();
            const std::uint32_t index = CellAtPoint(info.ClientCursor, false);
            if (favourites_ && index != kNoChar && index < Chars.size() && index < CellFonts.size()) {
                char code[16];
                std::snprintf(code, sizeof code, dialog_ && dialog_->HexCodes() ? "%x" : "%u",
                              static_cast<unsigned>(Chars[index]));
                info.Text = WideToUtf8(CellFonts[index]) + " (" + code + ")";
                // Points into the list itself, so it is valid only until Chars changes.
                info.Data = &Chars[index];
            }
            info.AskAgainAfter = 300;
            m.Result = 0;
            return;
        }
        case WM_LBUTTONDOWN: {
            TakeFocus();
            // The casts to short keep negative coordinates, which occur while the mouse is
            // captured.
            const POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
            if (!Chars.empty()) {
                SelectIndex(static_cast<long>(CellAtPoint(p, true)), kNoChar);
                if (dialog_)
                    dialog_->SetCurrentGrid(this);
            }
            SetCapture(Handle());
            // A second press without a release must not hide the cursor again, as one release
            // shows it just once.
            if (!Pressing) {
                ShowCursor(FALSE);
                POINT origin = ClientToScreenPoint({0, 0});
                // The two pixels above and below let the pointer leave the rows while confined,
                // which AutoScrollStep needs to notice.
                RECT confine{origin.x, origin.y - 2, origin.x + Width(), origin.y + Height() + 2};
                ClipCursor(&confine);
            }
            Pressing = true;
            // The pop-up compares this time with the next press to recognise a double click.
            PressTick = GetTickCount31();
            TCustomControl::ControlProc(m);
            return;
        }
        case WM_MOUSEMOVE:
            if (Pressing && !Chars.empty()) {
                const POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
                SelectIndex(static_cast<long>(CellAtPoint(p, true)), kNoChar);
            }
            break;
        case WM_LBUTTONUP:
            TCustomControl::ControlProc(m);
            // The release ends the press by the same path as a cancelled one.
            Deliver(WM_CANCELMODE);
            return;
        case WM_CANCELMODE:
            CancelPress();
            break;
        case WM_LBUTTONDBLCLK:
            if (!Chars.empty())
                Select(SelChar, SelFont, kNoChar, false);
            break;
        case WM_SETFOCUS:
            TCustomControl::ControlProc(m);
            Invalidate();
            if (!timerOn_) {
                SetTimer(Handle(), kAutoScrollTimer, kAutoScrollInterval, nullptr);
                timerOn_ = true;
            }
            if (!Chars.empty() && dialog_)
                dialog_->GridFocused(*this);
            return;
        case WM_KILLFOCUS:
            TCustomControl::ControlProc(m);
            if (timerOn_) {
                KillTimer(Handle(), kAutoScrollTimer);
                timerOn_ = false;
            }
            PreviewOn = false;
            if (dialog_ && dialog_->LargePreview())
                dialog_->LargePreview()->HideGlyph();
            Invalidate();
            return;
        case WM_TIMER:
            if (m.WParam == kAutoScrollTimer) {
                AutoScrollStep();
                return;
            }
            break;
        case WM_DESTROY:
            CancelPress();
            // Windows removes the timer with the window; clearing the flag lets a new window start
            // it again on focus.
            timerOn_ = false;
            break;
        default:
            break;
    }
    TCustomControl::ControlProc(m);
}

// ---- TSymbolLargePreviewForm ---------------------------------------------------------------

TSymbolLargePreviewForm::TSymbolLargePreviewForm(TComponent* owner) : TForm(owner) {
    SetBorderStyle(bsNone);
    SetBorderIcons(0);
    NoErase = true;
    Hint = "symbol";  // replaced by the favourite's own text when shown
}

// Over a favourite's magnified glyph: its font and code, as the favourites grid names its
// cells; nothing while the character grid shows it.
std::string TSymbolLargePreviewForm::HintText() const {
    // The index is checked against both lists, since they may have changed since the selection was
    // made.
    if (!Grid || !Grid->IsFavourites() || !Grid->HasWindow() || !Grid->HasFocus())
        return {};
    const int index = Grid->SelIndex;
    if (index < 0 || static_cast<std::size_t>(index) >= Grid->Chars.size() ||
        static_cast<std::size_t>(index) >= Grid->CellFonts.size())
        return {};
    char code[16];
    std::snprintf(code, sizeof code, Grid->Dialog() && Grid->Dialog()->HexCodes() ? "%x" : "%u",
                  static_cast<unsigned>(Grid->Chars[static_cast<std::size_t>(index)]));
    return WideToUtf8(Grid->CellFonts[static_cast<std::size_t>(index)]) + " (" + code + ")";
}

void TSymbolLargePreviewForm::FillCreateParams(TCreateParams& params) {
    TForm::FillCreateParams(params);
    params.Style = WS_POPUP;
    // The pop-up must not become active: the grid would lose the focus, and its WM_KILLFOCUS hides
    // the pop-up.
    params.ExStyle |= WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
}

void TSymbolLargePreviewForm::ShowAt(POINT screen, int width, int height) {
    EnsureWindow();
    SetWindowPos(Handle(), HWND_TOPMOST, screen.x, screen.y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(Handle(), nullptr, FALSE);
    // Paints at once, so that the glyph keeps up with a dragged pointer.
    UpdateWindow(Handle());
}

void TSymbolLargePreviewForm::HideGlyph() {
    if (HasWindow() && IsWindowVisible(Handle()))
        ShowWindow(Handle(), SW_HIDE);
}

// Frame and opaque text together cover the whole client area, which is why erasing is refused in
// ControlProc.
void TSymbolLargePreviewForm::PaintOnDC(HDC dc) {
    RECT client{};
    GetClientRect(Handle(), &client);
    FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    HGDIOBJ old = GlyphFont ? SelectObject(dc, GlyphFont) : nullptr;
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    const char16_t c = static_cast<char16_t>(Glyph);
    const int advance = GlyphAdvance(dc, Glyph);
    const int width = client.right - client.left, height = client.bottom - client.top;
    const int x = RoundHalfAway((width - advance - 1) / 2.0);
    const int y = RoundHalfAway((height - GlyphFontHeight - 1) / 2.0);
    ExtTextOutW(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &inner, &c, 1, nullptr);
    if (old)
        SelectObject(dc, old);
}

void TSymbolLargePreviewForm::ControlProc(TMessage& m) {
    switch (m.Msg) {
        case WM_ERASEBKGND:
            m.Result = 1;
            return;
        case WM_PAINT: {
            // Painted here: the window is shown without the form's own showing.
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(Handle(), &paint);
            PaintOnDC(dc);
            EndPaint(Handle(), &paint);
            m.Result = 0;
            return;
        }
        case WM_MOUSEACTIVATE:
            m.Result = MA_NOACTIVATE;
            return;
        case CM_HINTSHOW: {
            auto& info = *reinterpret_cast<THintInfo*>(m.LParam);
            info.Text = HintText();
            info.AskAgainAfter = 1000;
            m.Result = 0;
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE: {
            // The pop-up lies over the selected cell and receives the mouse in its place, so
            // messages are passed on while the grid has the focus.
            if (!Grid || !Grid->HasWindow() || !Grid->HasFocus())
                break;
            POINT screen = ClientToScreenPoint(
                {static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))});
            POINT p = Grid->ScreenToClientPoint(screen);
            UINT msg = m.Msg;
            if (msg == WM_LBUTTONDOWN) {
                // A second press on the glyph soon after the grid's own press is a double click.
                const int w = Grid->CellWidth, h = Grid->CellHeight;
                // The first press went to the grid and the second hits this window, so Windows
                // does not pair them. The pop-up is centred on the cell, so half a cell around its
                // middle is the cell itself.
                const int cx = Width() / 2, cy = Height() / 2;
                const POINT local{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
                if (GetTickCount31() - Grid->PressTick <= GetDoubleClickTime() && std::abs(local.x - cx) <= w / 2 &&
                    std::abs(local.y - cy) <= h / 2)
                    msg = WM_LBUTTONDBLCLK;
            }
            // Coordinates are now relative to the grid; negative ones survive the 16-bit packing
            // because the grid reads them back as short.
            SendMessageW(Grid->Handle(), msg, m.WParam, MAKELPARAM(p.x, p.y));
            m.Result = 0;
            return;
        }
        default:
            break;
    }
    TForm::ControlProc(m);
}

}  // namespace dialogs
