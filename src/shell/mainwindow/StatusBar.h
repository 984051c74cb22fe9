// The status bar at the bottom of the main window: the panels about the active document, laid
// out from the left with the view and zoom panels kept at the right end, and the program's
// message and progress line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/controls/Controls.h"
#include "framework/controls/HyperBox.h"
#include "shell/mainwindow/StatusCounting.h"

class TPopupMenu;

namespace model {
class TDoc;
}

inline constexpr int kStatusPanelCount = 19;
// The panel of the spelling state.
inline constexpr int kSpellPanel = 6;
// The panels enabled by default: position, modified, status icons, language, spellcheck, the
// view buttons, the zoom slider and the zoom.
inline constexpr std::uint32_t kDefaultStatusPanels = 0x7C075;
// Set while a pop-up list (the bookmark browser) is open: the bar takes no clicks then, so a
// click meant to close the pop-up does not reopen it or run a panel's command.
extern bool StatusBarIgnoresClicks;

// Which enabled panels fit a bar of the width: enabled panels are dropped 13, 12, … 0 while
// the sum of the widths (plus 1 for each panel 0-14) is too large. Returns the dropped set.
std::uint32_t DroppedStatusPanels(const std::array<int, kStatusPanelCount>& widths, std::uint32_t enabled,
                                  int barWidth);
// The panel rectangles (empty for a panel not shown) of a bar of that size: left to right from
// x = -1, panels 14-18 shifted right by the free width.
std::array<RECT, kStatusPanelCount> StatusPanelRects(const std::array<int, kStatusPanelCount>& widths,
                                                     std::uint32_t shown, int barWidth, int barHeight);

// The zoom slider of panel 17: its parts within the panel (b × b buttons at the margins, the
// track 4u inside them), the zoom a pointer x picks on the track, and the knob's centre x.
struct ZoomSliderGeometry {
    RECT minus{}, plus{}, track{};
    int centre = 0, half = 0, unit = 1;
};
ZoomSliderGeometry ZoomSliderParts(const RECT& panel, int textHeight, int unit, int margin);
int ZoomAtSliderX(const ZoomSliderGeometry& slider, int x);
int ZoomSliderKnobX(const ZoomSliderGeometry& slider, int zoom);
// Held zoom buttons repeat first after this long, then at this interval.
inline constexpr int kZoomRepeatDelay = 350;
inline constexpr int kZoomRepeatInterval = 50;

// The instances panel's message in hyper-box markup: how many instances of the selected text
// the document (or the header or footer being edited) holds, the count a link once the search
// is done (a red animation while it runs), then the options, help and close links.
std::u16string InstancesMessage(int count, bool done, int animation, bool headerFooter);
// Where the instances panel of that width goes on a bar: in the gap between the left panels
// and the right group, else over left panels from the right, then over the right group.
RECT InstancesPanelRect(const std::array<RECT, kStatusPanelCount>& panels, int width, int barWidth, int barHeight);
// The links of the instances panel.
enum InstancesLink : int { SelectAllInstances = 1, InstancesOptions = 2, InstancesHelp = 3, CloseInstances = 4 };

// The box laid over the status bar with the instances message: a hyper box in a frame.
class TContextPanel : public THyperBox {
public:
    using THyperBox::THyperBox;

protected:
    void Paint(HDC dc) override;
};

extern const TClass TStatusBarClass;

class TStatusBar : public TCustomControl {
public:
    explicit TStatusBar(TComponent* owner);
    ~TStatusBar() override;
    const TClass* ClassType() const override { return &TStatusBarClass; }

    struct Panel {
        std::u16string text;
        int textWidth = 0;
        int width = 0;
        bool warning = false;  // drawn in red ("Modified", "Ovr")
    };
    std::array<Panel, kStatusPanelCount> Panels;
    std::uint32_t EnabledPanels = kDefaultStatusPanels | 0x20A;
    std::uint32_t DroppedPanels = 0;
    int Margin = 6;
    int TextOffset = 3;

    // The texts of the active document's panels (all cleared without a document).
    void Refresh(model::TDoc* document);
    // The counts of panels 7-9, once a counting round finished for the document as it is.
    TStatusCounts Counts;
    bool CountsValid = false;
    // The documents counted together (several selected on the document bar), else empty.
    std::vector<model::TDoc*> SelectedDocuments;
    // Panel 4's icons: bit 0 safe copy made, bit 1 restored from a safe copy, bit 2 encrypted.
    std::uint8_t StatusIcons() const { return statusIcons_; }
    // Panel 6: 0 automatic spellchecking off, 1 not run yet, 5 running (the icon animates).
    int SpellState() const { return spellState_; }
    // Steps the spellcheck icon's animation; true when the icon should be repainted.
    bool StepSpellAnimation();
    // Panel 13: the writing target's progress as the last refresh found it: the filled share
    // (0-1000), reached (the panel blinks, its phase flipping every 500 ms; true when it
    // flipped), or more removed than added (red frames and a note in the hint).
    struct TargetState {
        int fillPerMille = 0;
        bool reached = false;
        bool removedMore = false;
    };
    const TargetState& Target() const { return target_; }
    // The spelling icon moves while the background pass runs.
    bool SpellAnimating() const { return spellState_ == 5; }
    int TargetBlinkPhase() const { return targetBlinkPhase_; }
    bool StepTargetBlink(unsigned long long now);
    // Message kind 0 none, 1 progress with text, others text only; repaints when it changed.
    void SetMessage(int kind, const std::u16string& text);
    int MessageKind() const { return messageKind_; }
    const std::u16string& MessageText() const { return message_; }
    void SetProgress(int minimum, int maximum);
    void SetProgressPosition(int position);
    int ProgressPosition() const { return progressPos_; }
    // The filled cells of the 20-cell progress bar (none while maximum equals minimum).
    int ProgressCells() const;
    std::uint32_t ShownPanels() const { return EnabledPanels & ~DroppedPanels; }
    // The font the panels' texts are measured and drawn with.
    HFONT PanelFont() const { return font_; }
    RECT PanelRect(int panel) const;
    // The panel under a client point, 255 for none.
    int HitPanel(POINT client) const;
    ZoomSliderGeometry Slider() const;
    // The command a left click on the panel runs (0 for none); the statistics of several
    // selected documents have their own.
    static int PanelCommand(int panel, bool severalDocuments = false);
    // Whether a left click on the panel does something now (the slider has its own handling).
    static bool PanelClickable(int panel);
    // The kind of place the Go To window starts with after a click on panel 0 or 1: the line on
    // panel 1; on panel 0 the section in the draft views or on the right half of a document of
    // several sections, else the page.
    static std::uint8_t GoToKindAt(int panel, bool pageLayout, int sections, bool rightHalf);
    // The menu of the document's bookmarks (panels 0 and 1): null when it has none or a header
    // or footer is being edited. A choice goes to the bookmark.
    TPopupMenu* BookmarkMenu(model::TDoc& document);
    // Mouse handling (client points): press, release, and the repeat of a held zoom button,
    // driven by the bar's timer (or a test) with the time now.
    void Press(POINT client, unsigned long long now);
    void Release(POINT client);
    // A click on the spelling state: the next misspelling or unknown-language word (the pass
    // starts when it has not run); with spelling as you type off, the panel's options menu.
    void SpellPanelClick(POINT client);
    void RepeatTick(unsigned long long now);
    // The tip of what lies under a client point; empty for none.
    std::string HintAt(POINT client) const;
    // The instances panel laid over the bar while the document highlights other instances of
    // the selected text; null before its first use.
    TContextPanel* InstancesPanel() const { return instances_; }
    bool InstancesPanelShown() const;
    // A click on one of its links for the active document.
    void InstancesLinkClick(int link);
    // The active document previews the selection of every instance while the pointer rests on
    // the count (unless the option says not to).
    void PreviewInstancesSelection();
    // The zoom of the active document and its change through the zoom command.
    int CurrentZoom() const;
    void ZoomTo(int zoom);

protected:
    void Paint(HDC dc) override;
    void ControlProc(TMessage& message) override;

private:
    void SetPanelText(int panel, const std::u16string& text, bool warning = false);
    HGDIOBJ SelectPanelFont(HDC dc) const;
    void UpdateRoom();
    void UpdateInstancesPanel(model::TDoc* document);
    TContextPanel* instances_ = nullptr;
    // The panels' font: the interface font at the screen's resolution.
    HFONT font_ = nullptr;
    int textHeight_ = 13;
    std::uint8_t viewMode_ = 255;
    std::uint8_t statusIcons_ = 0;
    int spellState_ = 0;
    int spellAnimation_ = 0;
    TargetState target_;
    int targetBlinkPhase_ = 0;
    unsigned long long targetBlinkTime_ = 0;
    // The tip last shown, and two identities that alternate when it changes.
    std::string hintText_;
    TPopupMenu* bookmarkMenu_ = nullptr;
    int hintSerial_ = 0;
    char hintIdentity_[2] = {0, 0};
    int pressedPanel_ = 255;
    int hotPanel_ = 255;
    int pressedPart_ = 255;  // 0 zoom out, 1 track, 2 zoom in
    unsigned long long pressTime_ = 0, lastRepeat_ = 0;
    int repeats_ = 0;
    int messageKind_ = 0;
    std::u16string message_;
    int progressMin_ = 0, progressMax_ = 0, progressPos_ = 0;
};

// A count with the user's thousands separator.
std::u16string GroupedNumber(std::int64_t value);

// The nesting of PushStatusText / PopStatusText: the first push keeps the message, the last pop
// puts it back.
void PushStatusText(TStatusBar* bar, const std::u16string& text);
void PopStatusText(TStatusBar* bar);
