// The main window: the MDI frame every document window lives in, with the menu bar, the
// command-bar band, the status bar, the program-wide timers, the idle work and the interface
// refresh; and its answers to the document dispatcher and the commands.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "shell/documents/DocDisp.h"
#include "shell/mainwindow/StatusCounting.h"

class TMainMenu;
class TPopupMenu;
class TStatusBar;
class TClipboardCollector;
class TOptionsHost;
class TDocBar;
class TDocBarHost;

namespace docwindow {
class DocWindowServices;
}

namespace full_screen {
struct Store;
}

namespace model {
struct CharFormat;
struct ParFormat;
}  // namespace model

namespace commands {
class TCommandBarBand;
class TCommandBar;
class ShellPort;
class CommandBarPort;
class HotKeyHost;
class MenuHost;
struct PaletteKey;
}  // namespace commands

// The application's title and the main window's first caption.
inline constexpr char16_t kProgramTitle[] = u"Quillora Word Processor";
// Posted once just before the message loop starts: start-up is over.
inline constexpr UINT kStartUpDoneMessage = 0x07FC;
// Posted by the close-signal waiter: the run ends as a session end does (EndRunOnSignal).
inline constexpr UINT kSessionEndMessage = 0x07FD;
// The smallest main window.
inline constexpr int kMinMainWindowSize = 370;

extern const TClass TMainFormClass;

class TMainForm : public TCommandForm, public TDocDispatcherHost {
public:
    TMainForm();
    ~TMainForm() override;
    const TClass* ClassType() const override { return &TMainFormClass; }

    // The menu bar from the "MAIN" menu resource, prepared by the command manager.
    void BuildMenus();
    // The 32 command bars of the band, filled from the toolbar settings.
    void BuildCommandBars();
    // The toolbars shown, hidden and placed as the toolbar view says, and kept in the settings;
    // refill: the bars take the layout of the toolbar style in force.
    // refill: the bars filled again (and their pictures loaded first when loadImages is set).
    void ApplyToolbarView(bool refill, bool loadImages = true);
    // A popup menu built from its menu resource on first use; null when there is none.
    TPopupMenu* GetPopupMenu(const std::string& name);
    // The menus prepared again (after the hot keys or command texts changed).
    void PrepareAllMenus();

    TMainMenu* MainMenu = nullptr;
    commands::TCommandBarBand* Band = nullptr;
    TStatusBar* StatusBar = nullptr;
    std::vector<commands::TCommandBar*> Bars;
    // The document bar: created hidden, shown and placed by the refresh.
    TDocBar* DocumentBar = nullptr;

    // The title without a project ("Quillora Word Processor").
    std::u16string BaseTitle;
    bool ClosingInProgress = false;
    bool ClosingConfirmed = false;
    bool RestartAfterLoadingSettings = false;
    // A settings dialog is open: the background spellcheck waits until it closes.
    bool ShowingSettingsDialog = false;
    // The window state the settings ask for, applied when the window is first shown.
    TWindowState PendingState = wsNormal;

    // --- the interface refresh ------------------------------------------------------------------
    void InvalidateUI() override { uiStale_ = true; }
    bool UIStale() const { return uiStale_; }
    // How often the background spellcheck steps while it has work (timer 9).
    static constexpr UINT kSpellStepInterval = 20;
    // A paced timer's interval while it runs, 0 while it is stopped.
    UINT PacedInterval(UINT_PTR id) const {
        const auto found = pacedTimers_.find(id);
        return found == pacedTimers_.end() ? 0 : found->second;
    }
    // Brings title, bars, menu states and status bar up to date; never nested, never throws.
    void UpdateUI();
    int UpdateCount() const { return updateCount_; }
    // One idle pass of the main window.
    void IdleWork();
    // Runs each work timer (1: background layout and the page-dependent fields' refresh, 9:
    // background spellcheck and target blink, 10: the spelling icon's animation, 12: the
    // periodic callback, 14: the wake-up for idle work due later) only while it has something
    // to do, so that an idle program sleeps; called after every idle pass and whenever work
    // appears.
    void PaceTimers();
    // The clipboard work at quiet moments (made with the clipboard manager's window).
    void InstallClipboardCollector();
    TClipboardCollector* Collector() const { return collector_.get(); }
    void ReleaseClipboardCollector();
    // Milliseconds since the user's last key or mouse input.
    ULONGLONG QuietTime() const;
    // Long work shows the busy pointer while it runs; once the user has been quiet for a moment
    // after it, the pointer takes again the shape of what it stands over.
    void SetBusyCursor();
    bool MouseResyncPending() const { return mouseResync_; }
    // The visible set of toolbars for the active document.
    std::uint32_t WantedToolbars() const;
    // Hides the floating tool windows that exist (find/replace, symbols, Go To, overused words).
    void HideToolWindows();
    // "Show next misspelling" asks the idle work to move the caret to the next misspelling once
    // the user has been quiet for a moment; the request stays while the document's background
    // check is still running and has nothing to show yet.
    bool NextMisspellingRequested() const { return nextMisspelling_; }
    void RequestNextMisspelling() { nextMisspelling_ = true; }
    // The command now running was started by a key: a hot key of the hot-key manager or a
    // system-wide hot key.
    bool RunningHotKeyCommand() const;

    // --- full-screen mode -----------------------------------------------------------------------
    bool FullScreen() const { return fullScreen_; }
    // Enters or leaves full-screen mode: the window covers its monitor without frame (and
    // without menu bar unless the settings keep it); the document windows' placements are kept
    // and put back on leaving, for the windows still open. False without a window.
    bool ToggleFullScreen();
    // Whether the settings keep a window element (a bit of "FS_GUI") now: always outside
    // full-screen mode.
    bool ElementShown(std::int32_t element) const;

    // --- what the dispatcher asks of the main window --------------------------------------------
    void RefreshCaptions() override;
    void RefreshTitle() override;
    void ClearStatusMessage() override;
    bool Terminating() override;
    int StartMode() override { return startMode_; }
    std::vector<std::u16string> CommandLineFiles() override { return commandLineFiles_; }
    bool DontCreateNewDocSwitch() override;
    bool DontSaveSettingsSwitch() override;
    void PostQuit() override;
    void LastDocumentClosed() override;
    void MarkDocumentBar(bool rebuild, bool showActive) override;
    void LayOutDocumentBar() override;
    void RemoveDocumentButton(model::TDoc& document) override;
    void MarkWindowList() override;
    bool ChooseTemplateFile(std::u16string& path) override;
    model::TDoc* VodediDaruDocument() override;
    void RequestVodediDaruWindow() override { vodediDaruWindowRequested_ = true; }
    // The Vodedi Daru's document is open in its window and the window shows.
    bool VodediDaruWindowShown() const;
    // Whether the refresh shows the document bar now.
    bool DocumentBarWanted() const;
    // Timer 13: activates the document after a second; null stops it.
    void StartDragHoverTimer(model::TDoc* document);
    void SetCommandLine(int startMode, std::vector<std::u16string> files) {
        startMode_ = startMode;
        commandLineFiles_ = std::move(files);
    }

    // The application's exception hook: an exception that ended a document's edit closes that
    // document after offering to save it under another name; the program runs on. Any other
    // exception shows its message alone.
    void HandleException(std::exception_ptr error);
    bool HandlingException() const { return handlingException_; }

    // Timer 12 calls this while it is set (a focused character map or list window sets it).
    std::function<void()> PeriodicCallback;
    // Timer 100, step 3: with timed backups on, each modified document whose last backup is
    // older than the backup interval gets a dated copy of what it holds now (after a copy of
    // its saved file). A failed temporary save ends the tick.
    void TimedBackups(ULONGLONG now);
    // Starts each open document's backup interval when timed backups first see it and forgets
    // closed ones; false when timed backups are off.
    bool TrackBackupTimes(ULONGLONG now);
    // Timer 100, step 5: a modified Vodedi Daru not being saved already is written to its file;
    // false when nothing was saved.
    bool SaveModifiedVodediDaru();
    // Timer 100, step 1: that many times a paragraph of an open document, each chosen at
    // random, gives back its cached screen widths (measured again when next painted).
    void DropLayoutCaches(int count);
    // Timer 100, step 7: files refused writing are listed in optional message 54 (at once), or
    // after 5 s of quiet the missing spellcheckers are offered; never while the window is
    // disabled, the mouse captured or a menu open. True when the files were reported.
    bool ReportAtQuietTime();

    // Typing goes over the text instead of into it (the Insert key's mode).
    bool Overwrite = false;

    // --- the mouse tools ------------------------------------------------------------------------
    // The tool every document window's mouse uses: 0 normal, 1 Easy Hand, 2 Format Brush, 3
    // Magnifying Glass, 4 Highlight, 5 Font color, 6 Format Picker.
    int MouseTool() const { return mouseTool_; }
    // A new tool (out of range: 0). The settings remember it for print preview or for the other
    // views, as the active document shows; the bars follow and the pointer over the active
    // document takes the tool's shape.
    void SetMouseTool(int tool);
    // The formats the Format Brush carries for every document; false until it was loaded.
    bool BrushFormats(model::CharFormat& chars, model::ParFormat& paragraph) const;
    void SetBrushFormats(const model::CharFormat& chars, const model::ParFormat& paragraph);

    // The main window's close query: every document may be closed (offering to save), then all
    // are closed; false when the user kept one.
    void FormCloseQuery(TObject* sender, bool& canClose);
    // The program became the active one or lost that (WM_ACTIVATEAPP): the caret width and the
    // favourites are read again and the system-wide hot keys registered; leaving, the hot keys
    // go, pending Ctrl taps are forgotten and a temporary highlight of the active document ends.
    void ApplicationActivated(bool active);
    // The shared off-screen bitmap grows to hold a window of that size (with a margin of 32).
    void GrowServiceBitmap(int width, int height);

protected:
    void ControlProc(TMessage& message) override;

private:
    void TimerTick(UINT_PTR id);
    void StartUpDone();
    void OfferPersonalisation();
    void EscapeHotKey();
    // Timer 100: the periodic housekeeping.
    void Housekeeping();
    void LayOutBand();
    void UpdateDocumentBar();
    // The document bar in its place (in the band's slot or docked at its edge), shown or hidden
    // as the options want; false when there is no bar to fill.
    bool PlaceDocumentBar();
    // Automatically hidden toolbars: hidden unless the pointer comes to the window's edge where
    // they stand, or they are in use; shown, they float over the document windows.
    bool IsToolbarAutoHide() const;
    bool ShouldHideToolbarBand() const;
    void ShowAutoHiddenBand(bool show);

public:
    // Shows automatically hidden toolbars until the pointer leaves them and they are no longer
    // in use (a key that opens one of their boxes or menus).
    void RevealHiddenBand();

private:

    bool uiStale_ = true;
    std::map<UINT_PTR, UINT> pacedTimers_;
    void Pace(UINT_PTR id, UINT interval);
    // The documents background layout works on: the active one, and side by side the other of
    // the pair.
    static std::vector<model::TDoc*> LaidOutInBackground(model::TDoc* active);
    bool vodediDaruWindowRequested_ = false;
    bool mouseResync_ = false;
    // The pointer's shape set again by the window under it (a document window hears a mouse
    // move with the keys held); false while the user is not yet quiet or a drag runs.
    bool ResyncMouse();
    // A mouse drag runs in the active document (selecting, moving text or a table, sizing a
    // picture).
    static bool ActiveDocumentDragging();
    int mouseTool_ = 0;
    // Full-screen mode: what leaving puts back.
    bool fullScreen_ = false;
    std::unique_ptr<full_screen::Store> fullScreenStore_;
    bool FullScreenMinMax(MINMAXINFO& info) const;
    struct BrushStore;
    std::unique_ptr<BrushStore> brush_;
    bool handlingException_ = false;
    bool messageShown_ = false;
    ULONGLONG lastHighlightStep_ = 0;
    bool nextMisspelling_ = false;
    ULONGLONG nextMisspellingTry_ = 0;
    bool systemHotKeyCommand_ = false;
    bool updating_ = false;
    int updateCount_ = 0;
    int startMode_ = 0;
    bool bandVertical_ = false;  // the band stands down a side of the window
    int bandLength_ = -1;        // the length the band was last arranged for
    std::uint32_t contextToolbars_ = 0;  // the context toolbars the active document calls for
    std::vector<std::u16string> commandLineFiles_;
    std::unique_ptr<commands::ShellPort> shellPort_;
    std::unique_ptr<commands::CommandBarPort> barPort_;
    std::unique_ptr<commands::HotKeyHost> hotKeyHost_;
    std::unique_ptr<commands::MenuHost> menuHost_;
    std::unique_ptr<TOptionsHost> optionsHost_;
    std::unique_ptr<docwindow::DocWindowServices> docWindowServices_;
    std::map<std::string, TPopupMenu*> popupMenus_;  // owned by the form
    std::unique_ptr<TClipboardCollector> collector_;
    HWND nextViewer_ = nullptr;
    bool joiningChain_ = false;
    ULONGLONG lastInput_ = 0;
    ULONGLONG lastSafeCopyPass_ = 0;
    // The mount the portable copy started from, and the housekeeping ticks that look for it.
    std::string programMount_;
    bool docBarRebuild_ = true;
    bool docBarShowActive_ = true;
    int docBarPlacedPosition_ = -1;
    model::TDoc* dragHoverDocument_ = nullptr;
    std::unique_ptr<TDocBarHost> docBarHost_;
    // Per document (by serial number): when its last timed backup was made, or when it was
    // first seen.
    std::map<std::uint32_t, ULONGLONG> backupTimes_;
    // The status bar's counting: a round per document (by serial number), the last slice.
    std::map<std::uint32_t, TCountingState> counting_;
    ULONGLONG lastCountingSlice_ = 0;
    void CountForStatusBar(model::TDoc* active, ULONGLONG now);
    // The document whose counting round has work (the active one first), or null.
    model::TDoc* DocumentToCount(model::TDoc* active);
    // Milliseconds until idle work waiting for a quiet span, a slice gap or a due time falls
    // due (at least 1), 0 while none waits.
    ULONGLONG IdleWorkDueIn(ULONGLONG now);
    // The open documents selected on the document bar when there are at least two, else none.
    std::vector<model::TDoc*> CountedSelection() const;
};

// The main window while it exists, else null.
extern TMainForm* MainForm;
// Once the window stands at the first start (or when the settings ask for it), the program
// offers to run the quick personalisation. Runs of the whole program in tests switch it off.
extern bool OfferFirstRunPersonalisation;

// What the main window asks of spelling as you type (the proofing subsystem's, installed at
// start-up): timer 9's step for the active document and the note of a typed character. Empty
// members do nothing.
struct BackgroundSpelling {
    std::function<void(model::TDoc& active)> timerTick;
    // Whether timerTick would have work for the active document; empty: never.
    std::function<bool(model::TDoc& active)> hasWork;
    std::function<void(model::TDoc& document)> characterTyped;
    // The status bar's click on the spelling state: the caret moves to the next problem of the
    // active document (or the pass starts); false when there was none.
    std::function<bool(model::TDoc& active)> jumpToNextProblem;
    // The spelling menu's current problem (the word its menu was opened on): where it stands,
    // and an AutoCorrect entry of its language.
    std::function<bool(int& paragraph, int& start, int& length)> problemRange;
    std::function<void(std::uint16_t language, const std::u16string& word, const std::u16string& replacement)>
        addAutoCorrectEntry;
    // Languages met without a spellchecker wait to be offered; the offer, made at a quiet moment.
    std::function<bool()> spellcheckerOfferWaits;
    std::function<void()> offerMissingSpellcheckers;
};
void SetBackgroundSpelling(BackgroundSpelling hooks);
// The installed jump to the next spelling problem; false without one.
bool JumpToNextSpellingProblem(model::TDoc& active);
// The pop-ups that typing opens under the caret: 1 the clip names, 2 the word completion
// (proofing's, installed at start-up). The document window routes its keys through them.
class TypingPopups {
public:
    virtual ~TypingPopups() = default;
    // After a typed character (spelling as you type has noted it).
    virtual void CharacterTyped(model::TDoc& document) {}
    virtual int Shown() { return 0; }
    virtual bool List(int& current, int& count, int& rows) { return false; }
    virtual void SetItem(int index) {}
    virtual void Accept(model::TDoc& document) {}
    virtual void Cancel(model::TDoc& document) {}
    // The caret went elsewhere or a command runs: the pop-ups hide.
    virtual void Hide() {}
};
void SetTypingPopups(TypingPopups* popups);  // not owned; null for none
TypingPopups& GetTypingPopups();
// The side panel's part of the interface refresh: creates, places, shows, refreshes or hides
// the Control Boards (installed at start-up; nothing by default).
void SetControlBoardsUpdater(void (*update)(TWinControl& mainWindow));
// The width the Control Boards will take once they dock beyond what they take now (installed at
// start-up; 0 by default): the document area a new window fits in leaves it out.
void SetUndockedBoardsWidth(int (*width)());
// The size left to document windows: the main window's MDI client less the boards still to dock;
// {0, 0} before the client exists.
SIZE DocumentAreaSize(const TMainForm& form);
// The tool windows that follow the caret (Go To) refresh with the interface.
void SetToolWindowsUpdater(void (*update)());
// What the main window opens of the dialogs (installed at start-up): the quick personalisation
// of the first start.
struct ShellDialogRoutines {
    void (*firstRunPersonalisation)() = nullptr;
};
void SetShellDialogRoutines(const ShellDialogRoutines& routines);
const ShellDialogRoutines& GetShellDialogRoutines();
// The floating tool windows' owners each add the routine that hides their window when it exists;
// the main window runs them all when it hides its tool windows.
void AddToolWindowHider(void (*hide)());
void RemoveToolWindowHider(void (*hide)());
// The Format Palette's part of the hot keys: its items that carry a key, applying one (to the
// selection, or loading the Format Brush) and clearing one's key (the side panel's, installed
// at start-up; no items by default).
struct FormatPaletteKeyHooks {
    std::vector<commands::PaletteKey> (*keys)() = nullptr;
    void (*apply)(int index, bool toSelection) = nullptr;
    void (*clear)(int index) = nullptr;
    // The Format Picker: a new item with the character format; false when none was added.
    bool (*pick)(const model::CharFormat& chars) = nullptr;
};
void SetFormatPaletteKeyHooks(const FormatPaletteKeyHooks& hooks);
