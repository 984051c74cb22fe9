// The document window: the MDI child that shows one document with its rulers, scroll bars, the
// panes of a split view, the caret, the auto-scroll timer and the tip of the vertical thumb. The
// document owns what it shows (selection, zoom, scroll position, layout and painting); the
// window turns window events into calls on the document.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "docwindow/DocHitTest.h"
#include "framework/forms/BaseForms.h"
#include "model/DocPosition.h"

class TScrollBarEx;
class THintWindow;
class TList;

namespace model {
class TCompoundFragment;
class TDoc;
class TField;
class TShape;
}  // namespace model
namespace layout {
class TBox;
}

namespace docwindow {

class TRuler;
class TSVInactivePane;
class TSVResizer;
struct HitInfo;

// A table row on one page: its laid-out height and the text height of that page (twips, 0 when
// unknown).
struct RowPart {
    std::int32_t laid = 0;
    std::int32_t pageHeight = 0;
};
// A row resized with its table: each page's share scaled by the ratio and kept within its page,
// the shares summed.
std::int32_t ScaledRowHeight(const std::vector<RowPart>& parts, double ratio);
struct SpellWord;
class TDocForm_OLEDragDrop_IDropTarget;

// What the window shows selected before a click or a key is handled: nothing, or the ranges.
// Clicks and keys are no commands, so no command's repaint shows what they select: the window
// repaints its view when the selection is no longer the same.
class ShownSelection {
public:
    explicit ShownSelection(model::TDoc& doc);
    ~ShownSelection();
    ShownSelection(const ShownSelection&) = delete;
    ShownSelection& operator=(const ShownSelection&) = delete;
    bool Same(model::TDoc& doc) const;

private:
    bool any_;
    model::TCompoundFragment* ranges_;
};

// Flags bits of the window.
namespace DocFlag {
enum : std::uint32_t {
    AutoScrolling = 0x1,
    DraggingText = 0x2,
    DragCopies = 0x4,
    OleDragOver = 0x8,
    OleDragRunning = 0x10,
    DragSoundPlayed = 0x20,
    MouseSelecting = 0x40,
    ShiftExtend = 0x80,
    ColumnBlockSelecting = 0x100,
    CollapsePending = 0x200,
    ResizingPicture = 0x400,
    DraggingTable = 0x800,
    CaretWanted = 0x1000,
    CaretShown = 0x2000,
    DropCaretShown = 0x4000,
    ScrollEventsOff = 0x8000,
    ThumbTipShown = 0x10000,
    Panning = 0x20000,
    MinimizedByCommand = 0x40000,
    WheelScrolling = 0x80000,
    HyperlinkPending = 0x100000,
    CapsLockPressed = 0x200000,
    NumLockPressed = 0x400000,
    KeyboardMenu = 0x800000,
    EscAfterCancel = 0x1000000,
    MovingShapes = 0x2000000,
    ResizingShapes = 0x4000000,
    MovingAnchor = 0x8000000,
    DraggingWrapPoint = 0x10000000,
    SimulatedTyping = 0x20000000,
    ShapeOutlineShown = 0x40000000,
};
}  // namespace DocFlag

// Mouse-mode bits cleared when the focus goes, and by the cancel-mode message.
inline constexpr std::uint32_t kFocusLossModeMask = 0x1E180C4E;
inline constexpr std::uint32_t kCancelModeMask = 0x1E1A0D4F;
// The mouse drags and mouse modes the document's tests look at.
inline constexpr std::uint32_t kMouseDragMask = 0x1E0A0D42;
inline constexpr std::uint32_t kMouseModeMask = 0x1E020D02;

// The auto-scroll timer of the window.
inline constexpr UINT_PTR kAutoScrollTimer = 3;
// The timer of the middle-button scrolling mode.
// Highlights the first item of the spelling menu shortly after it opens.
inline constexpr UINT_PTR kSpellMenuTimer = 0x5350;
inline constexpr int kMinimumWindowSize = 100;
inline constexpr int kSplitterThickness = 4;
inline constexpr int kLineStep = 16;

// Commands the window runs.
inline constexpr int kPreviousBrowseObject = 4225;
inline constexpr int kSelectBrowseObject = 4227;
inline constexpr int kNextBrowseObject = 4226;
inline constexpr int kDecreaseZoom = 6195;
inline constexpr int kIncreaseZoom = 6196;
inline constexpr int kCloseSplit = 8128;
inline constexpr int kModifiedQuestion = 6;

// Where a context menu requested from the keyboard is placed: the caret's line across the screen.
struct KeyboardMenuPlace {
    int size = 20;
    POINT topLeft{};
    POINT bottomRight{};
};

// The tip shown while the vertical thumb is dragged.
struct ThumbTipState {
    std::int32_t page = static_cast<std::int32_t>(0x80000000u);
    std::string text;  // UTF-8
    THintWindow* window = nullptr;
};

extern const TClass TDocFormClass;

class TDocForm : public TCommandForm {
public:
    // The window of the document: an MDI child of the main window when there is an MDI frame.
    TDocForm(TComponent* owner, model::TDoc* document);
    ~TDocForm() override;
    const TClass* ClassType() const override { return &TDocFormClass; }

    TRuler* Ruler = nullptr;
    TRuler* VerRuler = nullptr;
    TSVInactivePane* InactivePane = nullptr;
    TSVResizer* Splitter = nullptr;
    std::int32_t DesiredCaretX = static_cast<std::int32_t>(0x80000000u);
    std::int32_t DesiredXOrigin = 0;
    std::int32_t DesiredCellPage = -1;
    std::uint32_t AutoScrollKeys = 0;
    POINT AutoScrollPoint{};
    std::uint32_t AutoScrollTick = 0;
    ThumbTipState ThumbTip;
    std::int32_t ThumbTipWidth = 0;
    model::TDoc* Doc = nullptr;
    TScrollBarEx* VertScrollBar = nullptr;
    TScrollBarEx* HorzScrollBar = nullptr;
    RECT TextArea{};
    int TextAreaWidth = 0, TextAreaHeight = 0;
    RECT PaneRect{}, InactivePaneRect{}, SplitterRect{};
    // Where the text area and the rulers stood in the inactive pane's picture when it was
    // painted last.
    RECT InactivePaneText{};
    std::vector<RECT> InactivePaneRulers;
    std::uint32_t Flags = 0;
    // During a context menu requested from the keyboard, the place of the menu; null otherwise.
    const KeyboardMenuPlace* ContextMenuPoint = nullptr;
    // A list from the list pool kept for the mouse handlers; returned when the window goes.
    TList* MouseList = nullptr;

    // Keyboard state: keys down since the last key-up, the key that produced the character being
    // typed and the one before, the caret rectangle kept over repeated page keys, and the time
    // of the first shape nudge of a held key.
    int KeyDownCount = 0;
    int SoundKey = 0, LastSoundKey = 0;
    RECT PageKeyRect{};
    std::uint32_t NudgeStartTick = 0;
    // Mouse selection state the extension helpers use: the unit (4 after a double click on a
    // word), the double-clicked word and the press position of a character selection.
    std::uint8_t SelectionUnit = 0;
    model::DocRange DoubleClickWord{};
    model::DocPosition PressPosition{};

    // Keys and characters.
    // The key-down notification: true when the key was used.
    bool KeyNotification(WORD key, LPARAM keyData);
    // The window's own moves for a navigation key with the shift state (1 Shift, 2 Alt, 4 Ctrl).
    bool NavigateByKey(WORD key, int shift);
    void KeyDownMessage(WORD key);
    void KeyUpMessage(WORD key);
    // A character notification: true when it was used.
    bool CharNotification(char16_t code);
    // An input-method character (one UTF-16 unit; a pair arrives as two).
    void ImeChar(char16_t unit);
    // Inserts a character given by its code: "X" + hexadecimal, or decimal with "0" (ANSI) or
    // "00" (Unicode) in front, else the OEM code page; a lone "X" converts at the cursor.
    void InsertCharByCode(const std::u16string& text);

    // Selection helpers of the keyboard and the mouse.
    void PlaceCursorAt(model::DocPosition position);
    void ExtendSelectionTo(model::DocPosition position, bool addRange);
    // The column block of an Alt-drag: its anchor and moving corners (each with its line), the
    // horizontal span it covers (the line positions' units) and the block rows left empty, each
    // as the index of the range before it (-1 before the first).
    model::DocPosition BlockAnchor{}, BlockCorner{};
    std::int32_t XSpan[2] = {0, 0};
    std::vector<int> EmptyBlockRows;
    void BeginColumnBlock(model::DocPosition anchor);
    void UpdateColumnBlock(model::DocPosition corner);
    // Neither the block's anchor paragraph nor this one is in a table, or both are in one cell.
    bool SameCellAsAnchor(int paragraph) const;
    // The position under a point of the canvas (pixels), within the story being edited.
    bool HitTest(POINT canvas, model::DocPosition& out);
    // What lies under a client point: fills info, changing nothing else. areaMask: the stories
    // (bit 1 << story) the boxes may come from, 0 any. Returns whether the point lies outside
    // the spotlighted text.
    bool HitTest(int x, int y, HitInfo& info, std::uint8_t areaMask);

    // The mouse. The press point in screen pixels (x 0x80000000 once the pointer moved away),
    // the tick and screen point of the last double click (0 none), the client point of a press
    // on a link, the scroll origin of Easy Hand panning; a mouse selection that adds ranges to
    // a multiple selection; a text drag that went past the threshold.
    POINT PressPoint{static_cast<LONG>(0x80000000u), 0};
    std::uint32_t DoubleClickTick = 0;
    POINT DoubleClickPoint{};
    POINT HyperlinkPoint{};
    POINT PanOrigin{};
    bool ThirdClick = false;
    bool AddingRanges = false;
    bool DragStarted = false;
    // Where the press of a text drag put the cursor, inside the selection; a cancelled drag
    // leaves the cursor there again.
    std::optional<model::DocPosition> DragPressCursor;
    // The cell box a cell, column or row selection started in.
    layout::TBox* StartCell = nullptr;
    // A shape move: the selected shapes' canvas rectangles at the press, the press point on the
    // canvas, the distance moved (pixels) and whether the pointer left the press point.
    std::vector<RECT> ShapeOutlines;
    POINT ShapeGrabPoint{}, ShapeDelta{};
    bool ShapeMoveStarted = false;
    // The shape the pointer holds, its page and the distance moved in twips once snapped.
    model::TShape* ShapeMoved = nullptr;
    layout::TPage* ShapeMovedPage = nullptr;
    POINT ShapeDeltaTwips{};
    // Where the held shape goes: the page under the pointer (the distance in twips is in its
    // coordinates) and the paragraph that would anchor it there (-1: none found).
    layout::TPage* ShapeTargetPage = nullptr;
    int ShapeTargetParagraph = -1;
    // The offset of the anchor in that paragraph, the shape's own anchor at the press, and in
    // the views without pages the alignment it takes in its column (1 left, 2 centre, 3 right;
    // 0 while none is chosen).
    int ShapeTargetOffset = 0;
    model::DocPosition ShapeOwnAnchor{-1, 0, 0, 0};
    int ShapeAlignment = 0;
    // A shape resize: the handle grabbed (1-8, 0 while moving), the shape, its canvas rectangle
    // at the press and the new size in twips.
    int ShapeResizeHandle = 0;
    model::TShape* ShapeResizeShape = nullptr;
    RECT ShapeResizeStart{};
    SIZE ShapeNewSize{};
    // An inline picture resized by a handle: the shape, the handle, its rectangle at the press
    // and now (canvas pixels) and the limits of its sides.
    model::TShape* PictureShape = nullptr;
    int PictureHandle = 0;
    RECT PictureStart{}, PictureCurrent{};
    PictureResizeLimits PictureLimits{};
    // Draws (or, drawn a second time, removes) the moved shapes' outlines.
    void DrawShapeOutlines();
    // A table dragged by its move handle (kind 0), its resize handle (1) or a cell border (2:
    // border 4 left, 5 right, 7 bottom): the grab offsets, the limits of the drawn point (canvas
    // pixels), the start and current drawn points, the new indent or width and height or row
    // height and the dragged edge (twips), the rows taking part (first paragraphs), the table
    // part and the bordering cell, whether the feedback is drawn.
    struct TableDragState {
        int kind = 0, border = 0;
        POINT grab{};
        RECT limits{};
        POINT start{}, current{};
        std::int32_t width = 0, height = 0, edge = 0;
        std::int32_t startWidth = 0, startHeight = 0;
        std::vector<int> rows;
        // A column border: the nearest edges on either side in the rows taking part (twips; the
        // lowest and highest value when there is none), and each row's selected cells' extent
        // (empty without a cell selection in the table).
        std::int32_t leftEdge = 0, rightEdge = 0;
        std::vector<std::pair<std::int32_t, std::int32_t>> selectedSpans;
        layout::TBox* table = nullptr;
        layout::TBox* cell = nullptr;
        RECT tableRect{};  // canvas pixels at the press
        int rowTop = 0;    // canvas y of the dragged row's top
        bool shown = false;
    } TableDrag;
    // A press on a table's handle or a cell border; the steps of the drag, its feedback and its
    // release (true when the table changed).
    void BeginTableDrag(const HitInfo& hit, POINT client);
    void DragTable(POINT client);
    void DrawTableFeedback();
    // Takes away the view's marks of a border drag (the corner box and the edge markers).
    void EndBorderDragMarks();
    bool DropTable(WPARAM keys);
    // The boxes a table is laid out in, page by page.
    std::vector<layout::TBox*> LaidTableParts(int tableParagraph) const;
    // A click on a row or column insertion mark adds the row or column there.
    void PressInsertMark(const HitInfo& hit);
    // The anchor of the selected floating shapes dragged to another paragraph: the target
    // (paragraph -1 while unset), its steps and its release.
    model::DocPosition AnchorTarget{-1, 0, 0, 0};
    // A wrap point dragged: its index (-n a new point inserted at n) and its place in the
    // polygon's 0-21600 space; whether the pointer moved it.
    int WrapDragIndex = 0;
    POINT WrapDragPoint{};
    bool WrapDragMoved = false;
    void PressWrapPoint(const HitInfo& hit, WPARAM keys);
    void MoveWrapPoint(POINT client);
    void DropWrapPoint();
    void BeginAnchorMove();
    void MoveAnchor(POINT client, WPARAM keys);
    void DropAnchor();
    // The pointer while a table is dragged.
    int TableDragCursor() const;
    // List-item selection: whole list paragraphs, one range each, in paragraph order. It lasts
    // while the document's selection is still exactly those paragraphs.
    std::vector<int> ListItems;
    bool ListItemsActive() const;
    // A click on a list number: count 1 the clicked item (or the listed paragraphs of the
    // selection it lies in), 2 the items of its list at its level, 3 at every level; toggle
    // adds or removes the clicked item of an active list-item selection.
    void SelectListItems(int paragraph, int count, bool inSelection, bool toggle);
    // The window's registered drop target (owned through its reference); whether the drag over
    // the window carries a clip of the clip library.
    TDocForm_OLEDragDrop_IDropTarget* DropTarget = nullptr;
    bool OleDragClip = false;
    // Window mouse messages: true when handled.
    bool MouseMessage(TMessage& message);
    // What every button press or release does first: entropy, the completion pop-up hidden,
    // the pending command state settled, the framework's handling. False when the window is
    // not usable for the mouse now.
    bool PrepareButtonMessage(TMessage& message, POINT point);
    void LeftButtonDown(int x, int y, WPARAM keys);
    void LeftButtonUp(int x, int y, WPARAM keys);
    void LeftDoubleClick(int x, int y, WPARAM keys);
    // The right button: the mouse tools, the context menu and the spelling menu.
    void RightButtonDown(int x, int y, WPARAM keys);
    void ContextMenuAt(int x, int y);
    bool SelectionIsMarkedWord(int fieldCode);
    // While a header or footer is edited: enters the other header or footer the hit lies on.
    bool EnterHeaderFooterUnder(const HitInfo& hit);
    bool SpellMenuForCaret(int fieldCode);
    void ShowSpellMenu(const SpellWord& word, int fieldCode);
    TPopupMenu* SpellMenu = nullptr;  // the last spelling menu, owned by the window
    void MouseMoveMessage(int x, int y, WPARAM keys);
    // Pointer shapes: the cursor shown now (through the program's cursor set, not while another
    // window holds the mouse), the one for what lies under the pointer with no drag running, the
    // text cursor of the mouse tool and the scrolling direction of the middle-button mode.
    void SetPointer(int cursor);
    int PointerCursorAt(const HitInfo& hit, WPARAM keys);
    int TextCursor(const HitInfo& hit, int tool);
    int WheelCursor(POINT client) const;
    // The hovered table and heading go where the painting reads them; repaints on a change.
    void UpdateHover(const HitInfo& hit);
    // The table insertion mark under the pointer (kind 0 none).
    TableInsertMark HoveredMark{};
    // Middle-button scrolling: its origin (client pixels), the origin mark drawn on the window,
    // and one step, which the main window's 1 ms timer runs for the active document while the
    // window is in this mode.
    POINT WheelOrigin{};
    bool WheelMarkShown = false;
    void MiddleButtonDown(int x, int y);
    void DrawAutoScrollMark();
    void EraseAutoScrollMark();
    void WheelScrollStep();
    // The hint message: links, notes and the gap between pages.
    void DocumentHint(TMessage& message);
    std::u16string LinkHint(model::TField& link);
    // The note reference mark a NOTEREF field names through its bookmark.
    model::TField* NoteNamedBy(const model::TField& noteRef);
    std::u16string NoteHint(model::TField& reference);
    // The auto-scroll check of a selection or drag step at a client point.
    void AutoScrollCheck(POINT client, WPARAM keys);
    // Drops the dragged selection at the cursor (action 18); false when the notes refuse it.
    bool DropSelectedText();

    // Flags bits, mirrored into the document (with the rulers' drags) for its mouse-drag tests.
    void SetFlags(std::uint32_t bits, bool on);
    bool RulerDragging() const;
    bool HasFlag(std::uint32_t bit) const { return (Flags & bit) != 0; }

    // Lays out rulers, scroll bars and split panes for a client rectangle.
    void UpdateLayout(const RECT& client);
    RECT GetTextAreaRect(const RECT& client) const;
    // The text area of a pane: the pane less the rulers and scroll bars its active side shows.
    RECT TextAreaOf(RECT pane) const;
    void GetPaneRects(const RECT& client, RECT& pane, RECT& splitter, RECT& inactive) const;
    POINT ClientToDoc(POINT p) const;
    POINT DocToClient(POINT p) const;
    bool OverlapsTextArea(const RECT& r) const;
    void SetPaintView(int width, int height);

    // The caret.
    bool CaretAllowed();
    bool UpdateCaretWanted();
    void ShowCaret();
    void HideCaret();
    void UpdateCaret();

    bool IsUsable() const;
    void EndDragFeedback();
    // Ends every mouse mode and drag: feedback removed, flags cleared, capture released.
    void CancelMode();
    // The window's small icon: the icon of the document file's type on the window-face colour,
    // else the program's icon. Run when the document is created or opened, after it is saved
    // under a new name and when the appearance settings change.
    void UpdateIcon();
    // The window's normal (not maximised) place cut back to the document area as it is now:
    // the area may have shrunk between the window's making and its showing, as the document
    // bar appears for the second document.
    void FitNormalPlacementToArea();
    HICON SmallIcon() const { return smallIcon_; }
    // The document goes: the window stops serving it.
    void DetachDocument();

    // Scroll bars: ranges and page steps from the document's canvas, positions from its scroll.
    void SetScrollRanges(SIZE range, SIZE page);
    void UpdateScrollBars();
    // The wheel (shift state as kind, units, lines per notch, direction ±1).
    void MouseWheelScroll(int kind, int units, int lines, int direction);
    // Starts auto-scrolling from a client point (or a ruler's) with the mouse keys.
    void StartAutoScroll(POINT point, std::uint32_t keys);
    void StopAutoScroll();
    // One tick of timer 3.
    void AutoScrollStep();
    // Narrows a tick's new scroll position to what the table being dragged can reach.
    void KeepTableDragInView(POINT start, POINT& next) const;
    // Thumb tracking of the vertical bar: places the tip; EndThumbTip frees it.
    void ThumbTracking();
    void EndThumbTip();
    // The text the tip shows for a page, T (thumb position) and H (text area height).
    std::string ThumbTipText(int page, int thumb);
    int PageUnderThumb(int thumb);

    void FormCloseQuery(TObject* sender, bool& canClose);
    void FormClose(TObject* sender, TCloseAction& action);

protected:
    void MakeWindow(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
    void PaintOnDC(HDC dc) override;

private:
    bool IsThirdClick() const;
    bool PastDragThreshold(POINT client);
    void PressText(int x, int y, WPARAM keys, int tool);
    void ExtendMouseSelection(const HitInfo& hit, WPARAM keys);
    void DragTextMove(POINT client, WPARAM keys);
    void StartOleDrag();
    void DeleteDraggedSelection();
    bool SelectionIsWholeWords();
    void SelectRange(const model::DocPosition& start, const model::DocPosition& end, bool add,
                     const model::DocPosition& cursorAt);
    void SelectParagraphs(int first, int last, bool add, bool cursorAtStart);
    void SelectStoryAt(int paragraph);
    void SelectRanges(const std::vector<model::DocRange>& ranges);
    std::vector<model::DocRange> ColumnBand(int paragraph, std::int32_t middle);
    // A press on a cell, column or row strip; adding (Ctrl) toggles the cells in a multiple
    // selection.
    void PressTableStrip(const HitInfo& hit, bool adding = false);
    // The ranges join the selection, or leave it when it holds them all already; true when
    // they joined.
    bool ToggleSelectedRanges(const std::vector<model::DocRange>& item);
    void PressShape(const HitInfo& hit, WPARAM keys);
    RECT SelectedShapeCanvasRect(std::uint32_t handle);
    void MoveShapes(POINT client, WPARAM keys);
    void ResizeShapes(POINT client, WPARAM keys);
    RECT ResizedOutline(const RECT& r) const;
    void BeginPictureResize(const HitInfo& hit, POINT client);
    void ResizePicture(POINT client);
    void DropPicture();
    int PicturePercent(bool width) const;
    void DropShapes();
    void BeginMouseSelection(std::uint8_t unit);
    // Easy Hand: the page follows the pointer from (x, y) while the button is held.
    void BeginPanning(int x, int y);
    void TypeCharacter(const std::u16string& units);
    void NudgeShapes(WORD key, bool shift);
    bool ExtendByCells(WORD key);
    void SelectNextShape(bool backwards);
    bool VerticalTarget(const model::DocPosition& from, bool up, bool extending, model::DocPosition& out);
    void TakeDesiredX();
    // While a header or footer is edited: enters the header or footer of the page at a point,
    // or of the page after (before) the edited one when the point is still on it.
    void EnterHeaderFooterOfPageAt(POINT canvas, bool header, bool down);
    // A text drag's status text, and with pointerToo its pointer: a move or a copy.
    void ShowTextDragKind(bool pointerToo);
    void PageKey(bool down, int mode);
    void StoryEndKey(bool end, int mode);
    void ConvertAtCursorByCode();
    char16_t pendingHighSurrogate_ = 0;
    std::u16string imeBuffer_;  // the input method's result not yet inserted
    int imeSkip_ = 0;
    // Word-wise extension: the pointer has left the anchor's word since this anchor was set.
    bool leftAnchorWord_ = false;
    model::DocPosition wordAnchor_{-1, 0, 0, 0};
    HICON smallIcon_ = nullptr;  // made by UpdateIcon, owned by the window
    void ApplyCascadePlacement();
    void WindowPosChanging(WINDOWPOS& pos);
    void MdiActivate(TMessage& message);
    void KeyboardContextMenu();
    void VertScroll();
    void HorzScroll();
    void BrowseButton(int part);
    void ScrollBarHint(TMessage& message);
    void PaintSnapshot(HDC dc);
    void ApplyBarRanges();
    bool ScrollsByWheelAt(HWND under, POINT screen) const override;
    SIZE canvas_{};
    bool verticalAllowed_ = true;
    bool laying_ = false;
    bool destroying_ = false;
};

// The window of a document, null for a hidden one.
TDocForm* DocFormOf(const model::TDoc& document);
// Makes the document the active one, its window (a child of the main window) the active child,
// brought in front of the other documents' windows. Going over from another document's window
// (`from`, the active document before the caller began, e.g. before showing the window made it
// active already) is heard.
void ActivateDocumentWindow(model::TDoc& document);
void ActivateDocumentWindow(model::TDoc& document, model::TDoc* from);
// The document's mouse-drag tests over the flags its window mirrors into it.
bool IsMouseDragActive(const model::TDoc& document);
bool IsMouseModeActive(const model::TDoc& document);
// The window of the active document.
TDocForm* ActiveDocForm();
// Gives the keyboard focus to the document's window (the active document's), when it has one.
void FocusDocumentWindow(const model::TDoc& document);
void FocusActiveDocumentWindow();
// The search origin of a document when no series of find operations is running.
inline constexpr std::int32_t kNoSearchOrigin = INT32_MIN;
// A click, a key or a context menu ends a series of find operations: the next one starts from
// the cursor as it is then.
void ForgetSearchOrigin(model::TDoc& document);
// Lays the window out for its client area again and re-applies the document's zoom.
void RefreshDocFormLayout(TDocForm* form);
// Switches the document shown in the window to another view mode and keeps the caret in view.
void SetDocFormViewMode(TDocForm* form, int mode);
// The appearance settings changed: every document window draws its icon again.
void RefreshDocumentIcons();
// The icon of a document file's type at the size given, from its name alone. A type the
// system knows no icon for (an encrypted document, say) shows as a document of the program's
// own default type; null only when the system has no document icons at all. The caller owns it.
HICON LoadDocumentTypeIcon(const std::u16string& file, int size);

}  // namespace docwindow
