// The Headings page of the Control Board: the document map, an outline of the active document's
// headings indented by level. A click puts the caret at a heading; rows collapse and expand
// inside the map (the document is not touched), several rows can be selected, pointing at a row
// previews the heading in the document, and a hint shows the whole text of a row that is cut
// off. Dragging rows moves headings or changes their level (see DocMapEditing).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/Controls.h"
#include "framework/forms/Hints.h"
#include "model/OutlineState.h"

class TScrollBarEx;

namespace model {
class TDoc;
class TPar;
}

namespace panels {

// Fixed geometry of the map in pixels (not scaled with the interface).
inline constexpr int kMapIndent = 22;
inline constexpr int kMapMargin = 3;
inline constexpr int kExpanderSize = 9;
inline constexpr int kMapTimer = 7;
inline constexpr std::int32_t kNoDropRow = static_cast<std::int32_t>(0x80000000u);

inline constexpr char16_t kTextlessHeading[] = u"_textless heading_";
inline constexpr char16_t kNoHeadingInDocument[] = u"<No heading in document>";

struct TDocMapItem {
    std::u16string Text;
    int ParIndex = 0;
    model::TPar* Par = nullptr;
    int Level = 0;
    RECT ItemRect{};  // the row's text in unscrolled map coordinates
    int BlockStart = 0, BlockLength = 0, NewLevel = 0;
};

// One document's heading list with the map's current heading and scroll positions; the document
// owns it (TDoc::outlineList), so each document keeps its own.
class TDocMapItems : public model::TDocOutlineList {
public:
    TDocMapItems() = default;
    ~TDocMapItems() override;  // the map forgets a list it shows

    std::vector<TDocMapItem> Items;
    int CurrentItem = -1;
    int HorzScroll = 0;
    int TopRow = 0;

    int Count() const { return static_cast<int>(Items.size()); }
    TDocMapItem& operator[](int i) { return Items[static_cast<std::size_t>(i)]; }
    const TDocMapItem& operator[](int i) const { return Items[static_cast<std::size_t>(i)]; }
    bool Collapsed(int i) const;
    bool Selected(int i) const;
    void SetCollapsed(int i, bool on);
    void SetSelected(int i, bool on);
    // The current heading for the caret's paragraph with the levels shown (0-8).
    int GetCurrentItem(int caretParagraph, int levels) const;
    int CountSelected() const;
    void ClearSelection();
    // Same paragraphs, levels and texts.
    bool SameHeadings(const TDocMapItems& other) const;
};

// The document's list, null before the first build.
TDocMapItems* DocMapItemsOf(model::TDoc& document);
// The headings of the main text (outline level 0-8) as a new list.
std::unique_ptr<TDocMapItems> CollectDocMapItems(model::TDoc& document);
// Reads the headings again when the document's outline changed; true when its list was replaced
// (a list equal to the stored one is dropped, keeping the stored one with its state).
bool BuildDocMapItems(model::TDoc& document);
// The paragraph whose heading the map makes current: the caret's, a note's reference mark for a
// caret in a note, the first main paragraph of the caret's page while a header or footer is
// edited.
int MapCaretParagraph(model::TDoc& document);

// The deepest level the map shows (0-8).
int DocMapLevels();

// The item that stands for item c: its outermost collapsed ancestor, or c itself.
int OutermostCollapsedAncestor(const TDocMapItems& items, int c);
// The items shown as rows, in order: deeper than the levels shown or under a collapsed row are
// left out.
std::vector<int> MapRows(const TDocMapItems& items, int levels);
// Whether the row of an item draws an expander: a deeper heading the map would show follows
// before the next heading of its level or higher (newLevels: during a level drag).
bool HasExpander(const TDocMapItems& items, int item, int levels, bool newLevels);
// The levels a level drag moves by for a pointer moved dx pixels sideways: the distance rounded
// to the nearest 22 pixels (an exact half rounds away from the press point).
int LevelDragSteps(int dx);
// The hint of a level drag over headings of one level, for the new level (0-based).
std::string LevelHintText(int newLevel);
// The map as text: one line per row with a tab per level, lines ended by CR LF but the last.
std::u16string MapClipboardText(const TDocMapItems* items, const std::vector<int>& rows);

extern const TClass TDocMapClass;

class TDocMap : public TCustomControl {
public:
    explicit TDocMap(TComponent* owner);
    ~TDocMap() override;
    const TClass* ClassType() const override { return &TDocMapClass; }

    bool HorzShown = false, VertShown = false, NoFeedback = false, NoPaint = false;
    int ContentWidth = 0;
    int RowsHeight = 0;
    bool Ready = false;
    std::vector<int> VisibleRows;
    int RowHeight = 16;
    TScrollBarEx* HorzBar = nullptr;
    TScrollBarEx* VertBar = nullptr;
    TDocMapItems* Items = nullptr;
    POINT Press{0, 0};
    bool Dragging = false, LevelDrag = false;
    std::int32_t DropRow = kNoDropRow;
    std::int32_t LevelDelta = kNoDropRow;
    bool SingleLevel = false, TimerRunning = false, IgnoreButtonUp = false, Building = false,
         RebuildPending = false;
    bool Pressed = false;  // the press landed on a row and the map holds the mouse

    int RowCount() const { return static_cast<int>(VisibleRows.size()); }
    int ItemOfRow(int row) const { return VisibleRows[static_cast<std::size_t>(row)]; }
    // Makes item c current (or its outermost collapsed ancestor) and rebuilds the rows.
    void Rebuild(int c);
    void UpdateScrollBars(int w, int h);
    void SetTopRow(int row);
    void ScrollBarChanged(TObject* bar);
    bool PointOnScrollBars(int x, int y) const;
    void ClickItem(int x, int y, bool doubleClick, TShiftState shift);
    // The x of an item's text at a level, scrolled.
    int TextX(int level) const;
    int TextWidth(const std::u16string& text);
    // The rows' texts are measured with this when set (tests), else with the canvas.
    std::function<int(const std::u16string&)> Measure;

    // Editing from the map (Headings commands); each acts on the dragged items.
    void ShowLevelHint(int x, int y, const std::string& text);
    void EndDrag();

protected:
    void ControlProc(TMessage& message) override;
    void Paint(HDC dc) override;

private:
    void PaintItem(HDC dc, HRGN background, int row);
    void DrawItemText(HDC dc, HRGN background, const std::u16string& text, int x, int y, bool current,
                      COLORREF back, COLORREF fore);
    void DrawExpander(HDC dc, HRGN background, int x, int y, bool collapsed);
    void MouseMoved(int x, int y, WPARAM keys);
    void ButtonDown(int x, int y);
    void ButtonUp(int x, int y);
    void CancelMode();
    void HintShow(THintInfo& info);
    void DragMove(int x, int y);
    void StartDrag(int x, int y);
    int RowAtY(int y) const { return (y - kMapMargin) / RowHeight + TopRowValue(); }
    int TopRowValue() const { return Items ? Items->TopRow : 0; }
    int HorzScrollValue() const { return Items && HorzShown ? Items->HorzScroll : 0; }
    THintWindow* levelHint_ = nullptr;
    RECT confined_{};
};

// The tip over a cut-off row of the map: it lies exactly over the row's text, in the map's font.
class TDocMapHintWindow : public THintWindow {
public:
    explicit TDocMapHintWindow(TComponent* owner) : THintWindow(owner) {}
    static THintWindow* Make(TComponent* owner) { return new TDocMapHintWindow(owner); }
    // The screen rectangle of the row under the pointer (the window adds its 2-pixel frame).
    RECT MeasureTip(int maxWidth, const std::string& text) override;

protected:
    void Paint(HDC dc) override;
};

// The program's one map, null before the Headings page is first shown.
TDocMap* DocMap();
// The page builder.
void BuildDocMapPage();
// The map forgets its list (the boards went, the levels changed); the next build takes the
// active document's list again.
void ForgetDocMapItems();
// The Headings page with the boards.
void RegisterHeadingsPage();

}  // namespace panels
