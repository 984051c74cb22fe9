// The toolbar pictures and the chrome colours. Every toolbar button shows a picture cut from one
// strip ("TOOLBARIMAGES"); "TOOLBARIMAGECOMMANDS" names the command of each picture. The chrome
// colours follow the toolbar background and also serve menus, popup lists, the status bar and
// the side panel, which turn dark when the toolbar colour is dark.
#pragma once

#include <cstdint>
#include <vector>

#include "commands/Command.h"
#include "platform/Types.h"

class TBitmap;

namespace commands {

// The ids of the pictures, ascending; entry 0 is 0 (no command).
const std::vector<CommandId>& ImageCommandIds();
// The strip as loaded and rescaled: picture i at x = i × IconSize. Null before the unit starts.
TBitmap* ToolbarImageStrip();

// Once at start: the picture ids, the empty strip, and (off 96 dpi) the size tables, the
// interface measures and the ruler metrics scaled to the screen.
void InitCommandBarUnit();
// Off 96 dpi, the program-wide pixel measures declared at 96 dpi (the speed buttons' glyph gap,
// the hyperlink box's cells, indents and margin) scaled to the screen, once per run.
void ScaleInterfaceMeasures();
// At start after the settings are read, and whenever the Customize Toolbars dialog applies a
// change: the button metrics, the strip at IconSize, the bar background and the chrome colours.
void LoadToolbarImages(bool compactSpacing, int buttonSize);
// The picture index of a command (after its alias), or -1; never 0.
int GetCommandImageIndex(CommandId id);
// The menus' picture column draws from the toolbar strip and a drop-down's toolbar button is
// repainted when its menu closes; start-up installs this once the strip exists.
void InstallMenuCommandBar();
// Sizes bitmap to IconSize square and copies the command's picture into it.
void GetCommandGlyph(CommandId id, TBitmap* bitmap);
// The alias a command borrows its picture from, or the id itself.
CommandId ImageAliasOf(CommandId id);
struct ImageAlias {
    CommandId id, picture;
};
const std::vector<ImageAlias>& ImageAliases();

// ---- Colours (0x00BBGGRR, red in the low byte)

struct ToolbarTint {
    int red = 255, green = 255, blue = 255;
    double darkness = 0;  // 1 − (r + g + b) ÷ 765
};

extern ToolbarTint BarTint;
extern COLORREF BarBackground;
extern HBRUSH BarBackgroundBrush;
extern bool DarkChrome;
extern COLORREF ChromeTextColor, ChromeGrayTextColor, ChromeWindowColor, ChromeAccentColor, ChromeBlueColor,
    ChromeRedColor, ChromeShadowColor, ChromeWarningColor, ChromeErrorTextColor, HotFrameColor;
extern HBRUSH ChromeBorderBrush;  // a stock brush
extern COLORREF PressedColor, PressedTextColor, PressedGrayTextColor;
extern HBRUSH PressedBrush;

bool IsDarkColor(COLORREF color);
// From the layout in force.
void UpdateBarBackground();
void ApplyToolbarColor();
// The framework's chrome colours and the menu colours from the dark flag: the light set (the
// system's menu colours), or a dark set on the bars' background.
void ApplyWindowChromeColors(bool dark);
// After the toolbar colour changed: the bars take the new tint and the chrome colours, the
// windows drawn in them repaint (through the main window's port).
void ApplyChromeChange();
// The bar background a dark colour would give; any other colour as it is.
COLORREF GetEffectiveToolbarColor(COLORREF color);
// Text of colour text made readable on background.
COLORREF ContrastTextColor(COLORREF text, COLORREF background);

}  // namespace commands

// ---- Command bars: the control that shows one toolbar, its buttons, the banner and the long
// hint under an expanded bar, and the band that holds the 32 toolbars.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "commands/Toolbars.h"
#include "framework/controls/Controls.h"

class TPopupMenu;
class TForm;
class TRichViewer;
struct THintInfo;

namespace commands {

class TCommandBar;
class TCommandBarBand;

// What the bars read from the main window and the rest of the program. The default answers
// as a program without a main window would; the main window installs its own at start-up.
class CommandBarPort {
public:
    virtual ~CommandBarPort() = default;
    virtual std::uint32_t Tick() const;  // milliseconds, wrapping at 2^31
    virtual POINT CursorPos() const;
    virtual bool AppActive() const { return true; }
    virtual bool MainWindowEnabled() const { return true; }
    virtual bool PopupMenuShown() const;  // a pop-up menu loop runs
    virtual bool ColorPaletteShown() const { return false; }
    virtual bool MainMenuFocused() const { return false; }
    // A toolbar box on screen that is dropped down, and whether it has the focus.
    virtual bool FocusedBoxDroppedDown() const { return false; }
    virtual bool ActiveDocumentBusy() const { return false; }
    // The monitor of the main window.
    virtual RECT MonitorRect() const;
    virtual HWND BandWindow() const { return nullptr; }
    virtual HWND DocumentBarWindow() const { return nullptr; }
    // Counts of what the active document's selection holds, for the banner.
    struct Counts {
        bool documentOpen = false;
        int hyperlinks = 0, pictures = 0, lines = 0, footnotes = 0, endnotes = 0, dropCaps = 0;
        bool bulletedOutline = false, numberedOutline = false;
    };
    virtual Counts SelectionCounts() const { return {}; }
    // The name of the change Undo (or Redo) would take back, empty for none.
    virtual std::string UndoName(bool redo) const { return {}; }
    // The colours the highlight (704) and font colour (705) buttons show; FF000000 automatic,
    // 80000000 mixed. The automatic colours are the colour scheme's page and text colours.
    // The colour the highlight (704) or font colour (705) button applies.
    virtual std::uint32_t IndicatorColor(CommandId id) const;
    virtual COLORREF AutomaticColor(CommandId id) const { return id == 704 ? 0xFFFFFF : 0x000000; }
    // The main window's mark that the style list changed (the style box refreshes while open).
    // Here it is the command manager's mark, raised by a command that adds or renames a style;
    // the main window adds a switch of document and a change of the document's list.
    virtual bool StyleListChanged() const;
    virtual void ClearStyleListChanged();
    // The sizing-frame inset of a full-screen band without display options, else 0.
    virtual int FullScreenInset() const { return 0; }
    // Keep automatically hidden toolbars shown and lay the main window out again.
    virtual void RevealHiddenBand() {}
    // The drop-down menu of a menu-button command or of a split button's arrow part.
    virtual TPopupMenu* DropDownMenuFor(CommandId id, bool arrowPart) { return nullptr; }
    // Refreshes a toolbar box's contents; focuses and drops it down.
    virtual void RefreshBox(TControl* box, CommandId id) {}
    virtual void DropDownBox(TControl* box) {}
    virtual bool BoxFocused(TControl* box) const { return false; }
    virtual bool BoxDroppedDown(TControl* box) const { return false; }
    // The chrome colours changed: the side panels and the main window repaint in them.
    virtual void ChromeChanged() {}
};
// The counts of the command-target document's selection the banners show; documentOpen is
// false without a target document.
CommandBarPort::Counts SelectionBannerCounts();
CommandBarPort& CommandBarEnvironment();
void SetCommandBarEnvironment(CommandBarPort* port);  // nil restores the default

// Set from start until the main window handled its post-start message: buttons look enabled.
extern bool StartupPainting;
// The toolbar selected in the Customize Toolbars dialog, -1 for none.
extern int SelectedToolbar;
// The button whose drop-down menu is open.
extern class TCommandBarButton* DropDownOwner;

// ---- Populate's arithmetic

struct BarLayoutParams {
    bool hasOverflow = false, isOverflowBar = false, customizable = false, palette = false;
    bool toolbarsAtTop = true;
    int rows = 1;
    int width = 0;
};
struct BarItemPlace {
    int listIndex = 0;
    CommandId id = 0;
    int left = 0, top = 0;
    int width = 0;  // the room taken less the gaps
};
struct BarLayout {
    std::vector<BarItemPlace> items;  // every placed entry, a kept slot (-1) included
    int rowsUsed = 0;
    // Where the overflow bar's list starts; -1 when the bar gives it nothing, and emptyOverflow
    // when it must be emptied.
    int overflowStart = -1;
    bool emptyOverflow = false;
};
// Lays out list from start. itemWidth gives the room of a box (its width without the gaps).
BarLayout LayoutCommandBar(const std::vector<CommandId>& list, int start, const BarLayoutParams& params,
                           const std::function<int(CommandId)>& boxWidth);
// The bar height for n rows (step 7 of Populate).
int CommandBarHeight(int rows, bool overflowBar, bool toolbarsAtTop);

// ---- Button shading

struct ShadeParams {
    bool enabledLook = true, hotLook = false, dark = false;
    int brightness = 1;     // IconBrightness 0-4
    int downState = 0;      // 0 up, 1 down, 2 mixed
    ToolbarTint tint;       // r, g, b of BackgroundColor and its darkness
    bool frameless = false;  // a button without frames that is hot and enabled
    bool pressed = false;    // the mouse is held down on it
    // The document bar's own marks (selected document, unsaved changes).
    bool selectedDocument = false, unsavedDocument = false;
    int width = 0, height = 0;
};
// Shades one pixel (x, y) of a button picture in place; components 0-255.
void ShadePixel(const ShadeParams& params, int x, int y, int& r, int& g, int& b);
// The colour bar of the highlight and font colour buttons in button coordinates.
RECT ColorIndicatorRect(int buttonWidth, int imageWidth);
// The pixel at (x, y) of the bar for a colour value (0x00BBGGRR; 80000000 mixed).
COLORREF ColorIndicatorPixel(std::uint32_t color, int x, int y);

// ---- Banner and long hint arithmetic

// The toolbar name for the banner, with counts for some toolbars.
std::string GetBannerText(int toolbar, bool customizing, const CommandBarPort::Counts& counts);
// Narrows a hint from 300 pixels in 5-pixel steps while the line count holds (never below 100).
int NarrowHintWidth(const std::function<int(int width)>& lineCount);

// ---- The controls

extern const TClass TCommandBarButtonClass;
extern const TClass TCommandBarClass;
extern const TClass TCommandBarBandClass;

class TCommandBarButton : public TGraphicControl {
public:
    explicit TCommandBarButton(TComponent* owner);
    const TClass* ClassType() const override { return &TCommandBarButtonClass; }

    std::int32_t Tag = 0;  // the command id
    int LayoutLeft = 0;
    bool Hot = false;
    int ListIndex = 0;
    int ImageIndex = 0;
    std::uint8_t DownState = 0;
    bool MouseArmed = false;
    bool HasFrame = true;
    bool AlwaysFramed = false;
    int ImageWidth = 0, ImageHeight = 0;
    std::function<void(void* data, TCommandBarButton* button, HDC dc)> OnPaintGlyph;
    void* PaintGlyphData = nullptr;
    TCommandBarButton* Partner = nullptr;
    bool HasArrowPart = false;
    bool IsArrowPart = false;
    TPopupMenu* DropDownMenu = nullptr;
    // Set for the document bar's buttons (their own marks and drop-down list).
    bool DocumentSelected = false, DocumentUnsaved = false, DocumentListShown = false;

    CommandId Command() const { return static_cast<CommandId>(Tag); }
    // Draws the button into a 24-bit bitmap of its size (the picture shaded and framed).
    void Render(TBitmap& bitmap);
    // Whether the mouse pointer is over the button now.
    bool CursorOver() const;

protected:
    void ControlProc(TMessage& message) override;
    void Paint(HDC dc) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    TCommandBar* ParentBar() const;
};
// Opens the button's drop-down menu below it, framed as open while the menu runs.
void DropDownButtonMenu(TCommandBarButton* button);
void SetButtonDown(TCommandBarButton* button, bool down);
bool IsMenuOrDropDownActive();
// While customising, a click on one of the band's toolbars (its buttons, boxes, free space or
// banner) picks that toolbar in Customize Toolbars.
void PickForCustomizing(TCommandBar& bar);

class TCommandBar : public TCustomControl {
public:
    explicit TCommandBar(TComponent* owner);
    ~TCommandBar() override;
    const TClass* ClassType() const override { return &TCommandBarClass; }

    std::int32_t Tag = 0;  // the toolbar index, 0 for bars that show no toolbar
    TControl* HintControl = nullptr;
    CommandId HintCommand = 0;
    std::uint32_t HintStartTick = 0;
    int RowsUsed = 0;
    bool DropFromPalette = false, DragFromSameBar = false, RowResizing = false;
    int ResizeLineY = 0, ResizeGrabOffset = 0;
    std::uint32_t ExpandTick = 0, CollapseTick = 0;
    bool HasOverflow = false;
    bool Expanded = false;
    bool IsOverflowBar = false;
    int BorderSides = 0;  // 1 left, 2 right, 4 top, 8 bottom
    bool ExtendedHints = false;
    bool IsPalette = false;
    bool IsContextToolbar = false;
    bool Customizable = false;
    TForm* OverflowForm = nullptr;
    TCommandBar* OverflowBar = nullptr;  // the bar inside OverflowForm
    TCommandBar* OwnerBar = nullptr;
    bool RightAligned = false;
    // Clicks of the buttons; by default the command manager runs the tag.
    TNotifyEvent OnButtonClick;
    // A box's width without its gaps (the boxes come from the drop-down box unit).
    std::function<int(CommandId)> BoxWidth;
    // Makes the control of a box command; none without it.
    std::function<TControl*(TCommandBar* bar, CommandId id)> CreateBox;

    int ToolbarIndex() const { return static_cast<int>(Tag); }
    // Where an item dragged to (x, y) of the bar would go while the toolbar is customised.
    struct DropPosition DropPositionAt(int x, int y) const;
    // Gives the bar and its items the drag handlers of toolbar editing; sources: the items can
    // be dragged off.
    void WireDragging(bool sources);
    void Populate(const std::vector<CommandId>& list, int start, int flags, int toolbar, int rows, int width);
    void UpdateStates();
    void Expand();
    void Collapse();
    // A box of the overflow bar was clicked or dropped down: the form comes to the top and the
    // banner is shown again above it.
    void RaiseOverflowForm();
    void TrackHover();
    // Whether the screen point lies on one of the bar's buttons or boxes.
    bool CursorOnItem(POINT screen) const;
    // Whether the bar has room beside its items for the pointer to rest on: a gap between two
    // items, or a row that ends at least half a button short of the bar's inner edge.
    bool HasFreeSpace() const;
    bool HasBanner() const;
    bool IsCursorInside(int inset) const;
    // The extended hint: one 50 ms tick after TrackHover, start and cancel.
    void CheckExtHint();
    void StartHintTimer(TControl* control);
    void CancelExtHint();
    bool IsShowingExtHint() const;
    // The button or box of a command on this bar, nil for none.
    TControl* FindCommandControl(CommandId id) const;
    // The expanded-while-customising and timer machinery call it each 50 ms.
    void Tick();
    // Whether a hover, an overflow or a hint of the bar is under way, which Tick must watch.
    bool NeedsTick() const;
    // Starts the bar's 50 ms timer when Tick has something to watch and stops it when not: an
    // idle program with its toolbars shown sleeps.
    void PaceTick();
    // A drop-down of this bar (a box on it dropped down, or a menu opened by its buttons) is open.
    bool OwnDropDownOpen() const;
    RECT ScreenRect() const;
    // The command of one of the bar's children, 0 for none.
    CommandId CommandOf(const TControl* control) const;

protected:
    void ControlProc(TMessage& message) override;
    void Paint(HDC dc) override;
    void FillCreateParams(TCreateParams& params) override;

private:
    void ClearChildren();
    bool OverflowHasItems() const;
    void ShowExtHint();
    void PlaceExtHint(int width, int height);
    void ShowBanner(const RECT& formRect);
    // Where the overflow form comes out on the screen, for a banner of that text.
    RECT OverflowPlace(const std::u16string& bannerText) const;
    // Moves a button's tip clear of the overflow that comes out over it.
    void KeepHintBesideOverflow(THintInfo& info) const;
    void SetTicking(bool on);
    bool ticking_ = false;
    std::vector<std::unique_ptr<TControl>> owned_;
    std::vector<std::pair<TControl*, CommandId>> boxes_;
    std::unique_ptr<TCommandBar> overflowBar_;
    std::unique_ptr<TForm> overflowForm_;
};

// The one banner and the one long-hint window, for tests and the main window.
struct CommandBarPopups {
    std::u16string bannerText;
    RECT bannerArea{};
    TCommandBar* bannerOwner = nullptr;
    bool bannerShown = false;
    TCommandBar* hintOwner = nullptr;
    RECT hintArea{};
    bool hintShown = false;
    int hintHelpTopic = 0;
};
const CommandBarPopups& CommandBarPopupState();
// Paces every bar's timer after a change that Tick watches for but no bar is told of (customising
// begins or ends, another toolbar is selected).
void PaceCommandBarTicks();
// The banner's rectangle for an anchor rectangle (screen) and a measured text size.
RECT PlaceBanner(const RECT& anchor, SIZE text, const RECT& monitor);

// ---- The band

struct BandArrangeInput {
    bool vertical = false;
    int bandLength = 0;  // width across the top, height at an edge
    int inset = 0;
    int scrollButton = 24;
    std::uint32_t visible = 0;
    std::array<int, kToolbarCount> extent{};
    int firstShown = 0;
    int bringIntoView = -1;
};
struct BandArrangeResult {
    bool scrolling = false;
    int firstShown = 0;
    bool backEnabled = false, forwardEnabled = false;
    int start = 0, avail = 0;
    std::array<int, kToolbarCount> pos{};    // -1 hidden
    std::array<int, kToolbarCount> length{};
    int helpShift = 0;  // across the top without scrolling: how far Help's buttons move right
};
BandArrangeResult ArrangeBandLayout(const BandArrangeInput& input);

class TCommandBarBand : public TCustomControl {
public:
    explicit TCommandBarBand(TComponent* owner);
    ~TCommandBarBand() override;
    const TClass* ClassType() const override { return &TCommandBarBandClass; }

    std::vector<TCommandBar*> Bars;
    std::uint32_t VisibleSet = 0;
    int FirstShown = 0;
    int BringIntoView = -1;
    bool Scrolling = false;
    TCommandBarButton* ScrollButtons[2] = {nullptr, nullptr};

    void Arrange(bool quick);
    void ScrollButtonClick(TObject* button);
    void UpdateStates();
    void CollapseAll();
    void RefreshBanner();
    bool IsIdle() const;
    void CancelAllExtHints();
    bool ShowCommandControl(CommandId id);

protected:
    void Paint(HDC dc) override;
};

}  // namespace commands
