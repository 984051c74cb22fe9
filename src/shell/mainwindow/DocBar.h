// The document bar: one button per open document in the dispatcher's order, docked at an edge of
// the main window, in 1-5 rows (or columns of turned buttons at the sides, or a vertical list),
// scrolled with arrows when the buttons do not fit, with the close button on the button under
// the mouse, reordering and closing by dragging a button, selecting several documents with Shift
// and Ctrl, and a drop target that activates the document whose button something is held over.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/CommandBar.h"
#include "framework/controls/Controls.h"

namespace model {
class TDoc;
}

class TDocBar;
class TPopupMenu;
class TBitmap;

// Sizes of the bar in pixels, scaled once from 96 dots per inch to the screen.
struct TDocBarMetrics {
    int rowHeight = 26;
    int padding = 2;
    int minBarSize = 60;
    int defaultButtonWidth = 80;
    int narrowButtonWidth = 60;
    int largestButtonWidth = 160;
    int embeddedButtonWidth = 120;
    int arrowSize = 32;
    int captionMargin = 35;
    int minSlotWidth = 100;
    int closeSize = 12;
    int iconSize = 16;
};
const TDocBarMetrics& DocBarMetrics();

// Where the bar stands (the "DocBar" position setting).
enum TDocBarPosition : int { kDocBarEmbedded = 0, kDocBarTop = 1, kDocBarBottom = 2, kDocBarLeft = 3, kDocBarRight = 4 };

// What one arrangement needs: the position, the rows (or columns), the bar's size, the number of
// buttons, the active one (-1 for none) and the scrolling.
struct TDocBarLayoutRequest {
    int position = kDocBarBottom;
    bool verticalButtons = false;  // at the sides: a vertical list of normal buttons
    int rows = 1;
    int width = 0, height = 0;
    int count = 0;
    int active = -1;
    int firstVisible = 0;
    bool ensureActiveVisible = false;
};

// The result: the bar's thickness across its edge, each button's rectangle (empty when hidden),
// the arrows and the scrolling.
struct TDocBarLayout {
    int extent = 0;
    int buttonWidth = 0;
    int perRow = 1;
    int emptyRows = 0;
    int firstVisible = 0;
    int visibleCount = 0;
    bool rotated = false;
    bool arrows = false;
    bool backEnabled = false, forwardEnabled = false;
    RECT back{}, forward{};
    std::vector<RECT> buttons;
    // How far one arrow click scrolls.
    int Page(int position, int rows) const;
};
TDocBarLayout ArrangeDocBar(const TDocBarLayoutRequest& request, const TDocBarMetrics& metrics = DocBarMetrics());
// Embedded in the toolbar band: as many buttons as the slot's rows hold, 120 pixels each at
// least. With an overflow bar the documents left over go there; without one, the last place
// shows "More..." instead (moreSlot, else -1).
struct TEmbeddedDocBarLayout {
    int perRow = 1, rows = 1, buttonWidth = 0;
    int shown = 0;     // documents with a place
    int moreSlot = -1;
    int height = 0;    // the overflow bar's height for its rows
    std::vector<RECT> buttons;  // per document; empty when it has no place
    RECT more{};
};
TEmbeddedDocBarLayout ArrangeEmbeddedDocBar(int width, int height, int count,
                                            const TDocBarMetrics& metrics = DocBarMetrics(), bool overflowBar = false);
// The overflow bar that drops down below the band's slot: the documents the slot has no place
// for, perRow in a row, at most maxRows rows; when documents still remain, "More..." stands in
// a row of its own after the last.
TEmbeddedDocBarLayout ArrangeDocBarOverflow(int width, int perRow, int count, int maxRows,
                                            const TDocBarMetrics& metrics = DocBarMetrics());
// Rows of the overflow bar at most: 15, and no more than half the screen's height holds.
int DocBarOverflowRows(int screenHeight, const TDocBarMetrics& metrics = DocBarMetrics());
// The first visible button after an arrow click (direction -1 back, +1 forward).
int ScrollDocBar(const TDocBarLayout& layout, int position, int rows, int count, int direction);
// Rows (or columns) for an edge sizer at the distance from the docked edge: 1 to 5.
int DocBarRowsForExtent(int extent, const TDocBarMetrics& metrics = DocBarMetrics());

// Where a dragged button would go: the gap before button `index` (count for the end), the mark's
// place in the bar, and whether the point lies inside the bar at all.
struct TDocBarInsertion {
    bool inside = false;
    int index = -1;
    int markX = 0, markY = 0, markLength = 0;
    bool horizontalMark = false;
};

// The buttons' captions for the documents' paths: each file name, without its extension unless
// extensions are shown or another document's caption would read the same; such names keep their
// extensions so that each tab can be told apart.
std::vector<std::u16string> DocBarCaptions(const std::vector<std::u16string>& paths, bool showExtensions);

// What the bar asks of the program; the main window installs its own, the defaults reach the
// document dispatcher and the command manager directly.
class TDocBarHost {
public:
    virtual ~TDocBarHost() = default;
    virtual std::vector<model::TDoc*> Documents();
    virtual model::TDoc* ActiveDocument();
    virtual void Activate(model::TDoc& document);
    virtual void RunCommand(int command);
    virtual std::vector<model::TDoc*>& Selection();
    // Moves a document to a place in the document list.
    virtual void MoveDocument(model::TDoc& document, int index);
    virtual void SortDocumentsByName();
    // The main window's timer 13: started for the document (1,000 ms), or stopped.
    virtual void StartDragHoverTimer(model::TDoc* document) {}
    virtual void StopDragHoverTimer() {}
    // The message shown at the next idle moment.
    virtual void QueueMessage(const std::string& text);
    // Dropping files on windows is allowed (the editing options).
    virtual bool DropAllowed();
    // The interface is to be refreshed; the bar is to be rebuilt at the next refresh.
    virtual void InvalidateUI() {}
    virtual void MarkRebuild() {}
    virtual void MarkWindowList() {}
    // The Vodedi Daru's document, which shows its own picture.
    virtual model::TDoc* SpecialDocument();
    // Toolbars are being customised: a press selects the bar instead.
    virtual bool Customizing();
    virtual void SelectCustomizedBar(TDocBar& bar);
};

extern const TClass TDocBarClass;
extern const TClass TDocBarButtonClass;

class TDocBarButton : public commands::TCommandBarButton {
public:
    TDocBarButton(TDocBar& bar, model::TDoc* document, const std::u16string& path);
    ~TDocBarButton() override;
    const TClass* ClassType() const override { return &TDocBarButtonClass; }

    model::TDoc* Document() const { return document_; }
    const std::u16string& Path() const { return path_; }
    // The file name (without its extension unless extensions are shown).
    const std::u16string& CaptionText() const { return captionText_; }
    // What the button shows: the caption text shortened to the width less the margin.
    const std::u16string& ShownCaption() const { return shown_; }
    bool Dragging() const { return dragging_; }
    // The Vodedi Daru's picture; null for other documents.
    TBitmap* SpecialPicture() const { return special_.get(); }

    void UpdateIcon();
    void RefreshIcon();
    void FitCaption(int width, bool force);
    // For the "More..." button.
    void SetFixedCaption(const std::u16string& caption);

protected:
    void Click() override {}
    void DblClick() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void ControlProc(TMessage& message) override;

private:
    friend class TDocBar;
    void PaintContent(HDC dc);
    void EndDrag();
    TDocBar& bar_;
    model::TDoc* document_;
    std::u16string path_;
    std::u16string captionText_;
    std::u16string shown_;
    int fittedWidth_ = -1;
    HICON icon_ = nullptr;  // owned by the bar's cache
    std::unique_ptr<TBitmap> special_;
    POINT press_{};
    bool pressed_ = false;
    bool dragging_ = false;
};

class TDocBar : public TCustomControl {
public:
    explicit TDocBar(TComponent* owner);
    ~TDocBar() override;
    const TClass* ClassType() const override { return &TDocBarClass; }

    // Not owned; null puts the default back.
    void SetHost(TDocBarHost* host) { host_ = host; }
    TDocBarHost& Host() {
        if (isOverflow_ && twin_)
            return twin_->Host();
        return host_ ? *host_ : defaultHost_;
    }

    // The settings the bar follows (the main window copies them from the options).
    int Position = kDocBarBottom;
    int Rows = 1;
    int ListWidth = 170;
    bool ShowExtensions = false;
    bool SortButtons = false;
    bool VerticalButtons = false;
    // Called with the new rows (or list width) after the user resized the bar.
    std::function<void(int rows, int listWidth)> OnResized;

    void Rebuild();
    void Arrange(bool ensureActiveVisible);
    void SetActiveDocument(model::TDoc* document, bool ensureVisible);
    TDocBarButton* AddButton(const std::u16string& path, model::TDoc* document,
                             const std::u16string* caption = nullptr);
    void RemoveButton(int index);
    // A closing document's button goes at once, from this bar or its overflow bar.
    bool RemoveDocument(const model::TDoc* document);
    int IndexOfDoc(const model::TDoc* document) const;
    TDocBarButton* FindButton(const model::TDoc* document) const;
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    TDocBarButton* Button(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
    const TDocBarLayout& Layout() const { return layout_; }
    int FirstVisible() const { return firstVisible_; }
    int ActiveIndex() const { return activeIndex_; }
    // The insertion point for a dragged button at a point of the bar's client area.
    TDocBarInsertion HitTest(int x, int y) const;
    // Forgets the hovered button once the mouse has left it.
    void CheckHover();
    // One arrow click: -1 back, +1 forward.
    void ScrollBy(int direction);
    // The thickness the bar wants across its edge (height at the top and bottom).
    int WantedExtent() const;
    // The close button and the button it is attached to.
    commands::TCommandBarButton* CloseButton() const { return close_; }
    TDocBarButton* HoveredButton() const { return hovered_; }
    commands::TCommandBarButton* BackArrow() const { return back_; }
    // The "More..." button of the embedded bar (null until first needed).
    TDocBarButton* MoreButton() const { return more_; }
    // Embedded: the overflow bar below the band's slot (for the main bar; null until first
    // needed), or the main bar (for the overflow bar).
    TDocBar* Twin() const { return twin_; }
    bool IsOverflowBar() const { return isOverflow_; }
    // The place of the first button of this bar in the document list.
    int FirstDocumentIndex() const;
    // Where the overflow bar goes: a panel below the slot, which drops down with it. Null
    // takes the slot's own overflow bar when the bar sits in a toolbar of the band.
    TWinControl* OverflowPanel = nullptr;
    commands::TCommandBarButton* ForwardArrow() const { return forward_; }
    // The small icon of a path's type, cached by extension.
    HICON IconFor(const std::u16string& path);
    bool Rotated() const { return (Position == kDocBarLeft || Position == kDocBarRight) && !VerticalButtons; }
    bool Horizontal() const { return Position <= kDocBarBottom; }

    // The drop target's steps (the window's registered target calls them).
    DWORD DragEnter(DWORD keyState, DWORD allowed);
    DWORD DragOver(DWORD keyState, POINT client, DWORD allowed);
    void DragLeave();
    DWORD Drop(bool holdsFiles);
    model::TDoc* DragHoverDocument() const { return dragHover_; }

    // The text shown when something is dropped on a button.
    static const char* DropRefusedText();

protected:
    void Paint(HDC dc) override;
    void ControlProc(TMessage& message) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void DblClick() override;
    void MakeWindow(TCreateParams& params) override;
    void KillWindow() override;

private:
    friend class TDocBarButton;
    bool OnSizer(int x, int y) const;
    void ArrangeEmbedded();
    void ApplyResize(int x, int y);
    void HoverButton(TDocBarButton* button);
    void CloseClicked();
    void ShowMark(const TDocBarInsertion& insertion);
    void HideMark();
    DWORD EffectFor(DWORD keyState, DWORD allowed) const;
    void ClearButtons();
    std::vector<std::u16string> CaptionsOf(const std::vector<model::TDoc*>& documents) const;
    TWinControl* FindOverflowPanel() const;
    void RebuildOverflow(const std::vector<model::TDoc*>& documents, int from, int perRow);
    void CollapseTwin();
    // The bar (this or the twin) and the insertion point at a screen point.
    struct TwinHit {
        TDocBar* bar = nullptr;
        TDocBarInsertion at;
    };
    TwinHit HitTestBoth(POINT screen) const;
    bool FarFromBoth(POINT screen) const;

    TDocBar* twin_ = nullptr;  // the overflow bar is owned by the main bar
    bool isOverflow_ = false;
    // The overflow bar's rows: per row, the documents from its first on, the rows at most.
    int overflowPerRow_ = 1, overflowCount_ = 0, overflowRows_ = 1;
    TDocBarHost* host_ = nullptr;
    TDocBarHost defaultHost_;
    std::vector<TDocBarButton*> buttons_;  // owned by the bar (as components)
    std::map<std::u16string, HICON> icons_;
    int activeIndex_ = -1;
    int firstVisible_ = 0;
    TDocBarLayout layout_;
    commands::TCommandBarButton* back_ = nullptr;
    commands::TCommandBarButton* forward_ = nullptr;
    commands::TCommandBarButton* close_ = nullptr;
    TDocBarButton* hovered_ = nullptr;
    TDocBarButton* more_ = nullptr;
    model::TDoc* dragHover_ = nullptr;
    bool resizing_ = false;
    int resizeStartRows_ = 1, resizeStartWidth_ = 0;
    TDocBarInsertion mark_;
    bool markShown_ = false;
    class DropTarget;
    DropTarget* dropTarget_ = nullptr;
};
