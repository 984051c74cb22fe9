// The command manager: the command-id space, categories, the command-target document, hints and
// captions, the program-wide state flags, and the three operations on a command: running it,
// its enabled state (with the reason when it is not) and its checked state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/Memory.h"
#include "model/FormatRecords.h"

class TCheckBox;
class TComponent;
class TControl;
class TEdit;
class TStdDlgForm;
class TWinControl;
class TMenu;
class TMenuItem;
class TPopupMenu;
class TStrings;
struct TPMPARAMS;

namespace model {
class TDoc;
}

namespace commands {

using CommandId = std::int32_t;

// Program-wide state flags (TCommandManager::flags).
namespace CommandFlag {
enum : std::uint32_t {
    ClipboardChanged = 0x1,
    PasteRunning = 0x2,
    Browsing = 0x4,
    CopyingClip = 0x8,
    SpellcheckAtCursor = 0x10,
    RebuildFavourites = 0x20,
    RebuildRecentDocuments = 0x40,
    RebuildWindowList = 0x80,
    FromPopupMenu = 0x100,
    FromListGallery = 0x200,
    SectionFromPanel = 0x400,
    WritingInstalledSettings = 0x800,
    ClipboardOutput = 0x1000,
    SavingSelection = 0x2000,
    LongSearch = 0x4000,
    StopRequested = 0x8000,
    ApplyingPaletteItem = 0x10000,
    SpotlightPreview = 0x40000,
    StylesChanged = 0x80000,
    RecomputingFields = 0x100000,
    NewIndex = 0x200000,
    Restarting = 0x400000,
};
inline constexpr std::uint32_t kInitial = 0xE1;
}  // namespace CommandFlag

inline constexpr int kCategoryCount = 32;
inline constexpr int kReasonDepths = 11;
// The reason of a command whose executor or target service is not part of this build.
inline constexpr std::uint8_t kReasonNotInBuild = 255;

// Mouse modes of the main window.
namespace MouseMode {
enum : int { Normal = 0, EasyHand, FormatBrush, Magnifier, Highlight, FontColor, PickFormat };
}

struct CommandCategory {
    const char* name;        // may hold "\r"
    std::uint8_t storedNumber;
    std::vector<CommandId> ids;
};
const CommandCategory& Category(int index);
// The category's name on one line.
std::string CategoryDisplayName(int index);
bool IsFormatBrushCommand(CommandId id);
// The text completing "This command is currently unavailable because %s.", unformatted.
const char* ReasonText(int reason);
// The underline style code of an underline command (12160-12169).
int UnderlineStyleOfCommand(CommandId id);

// The value of a command that carries one, as the hot-key dialogs show it.
struct TVarCommand_Param {
    std::u16string text;
    std::int32_t number = 0;
};

// One running command: what its executor reads.
struct ExecutionFrame {
    CommandId id;
    class TCommandManager* manager;
    void* value;  // ExecuteCommandWithParam's value, else null
};
using CommandExecutor = void (*)(const ExecutionFrame& frame);

// A menu item as TidyMenuSeparators sees it.
struct MenuEntry {
    std::string caption;
    CommandId id = 0;
    bool visible = true;
};

class TCommandManager {
public:
    TCommandManager();
    ~TCommandManager();
    TCommandManager(const TCommandManager&) = delete;
    TCommandManager& operator=(const TCommandManager&) = delete;

    // --- the command-target document ------------------------------------------------------
    model::TDoc* GetCommandTargetDoc() const;
    void PushCommandTargetDoc(model::TDoc* document);
    void PopCommandTargetDoc();

    // --- hints and captions ---------------------------------------------------------------
    // flags: 1 append the hot key, 2 empty instead of "Unknown command", 4 append the category.
    std::string GetCommandHint(CommandId id, int flags);
    std::string GetCommandExtHint(CommandId id, int& helpTopic);
    std::string GetUnavailableReasonText() const;
    std::string GetCommandHotKeyText(CommandId id) const;
    // Appends each command of the categories in mask (bit n = category n) not yet listed, with
    // its hint as text and its id as the object.
    void AddCategoryCommands(TStrings* list, std::uint32_t mask);
    static int ToolbarIndexOfNumber(int number);
    // kind 0 font, 1 size (half points), 2 font colour, 3 highlight colour.
    std::string GetValueCommandCaption(int kind, const TVarCommand_Param& value) const;
    static std::string GetEditVerbCaption(CommandId id);
    CommandId GetDefaultPasteCommand();
    static void TidyMenuSeparators(std::vector<MenuEntry>& items);
    // WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR run their command and set result to 1; true when the
    // message was one of them.
    bool ExecuteClipboardMessage(unsigned message, std::intptr_t& result);
    // The outside thesaurus is never searched for or loaded: the list stays empty.
    std::vector<void*> CollectThesaurusWindows() const { return {}; }

    // --- execution, enabled and checked states ---------------------------------------------
    void ExecuteCommand(CommandId id);
    void ExecuteCommandWithParam(CommandId id, void* value);
    bool IsCommandEnabled(CommandId id);
    std::uint8_t GetCommandCheckState(CommandId id);
    // The reason recorded at nesting depth 0.
    std::uint8_t LastReason() const { return reasons_[0]; }
    // Selection objects and other per-refresh facts are gathered again at the next query.
    void InvalidateStateCache() { ++stateGeneration_; }

    // --- menus (CommandMenus.cpp, MenuStates.cpp) ---------------------------------------------
    // Click handler, key text and owner drawing of every item; nothing for no menu.
    void PrepareMenu(TMenu* menu);
    void PrepareMenuItem(TMenuItem* item);
    // Every item's state, then access-key clashes among the top-level items repaired.
    void UpdateMenu(TMenu* menu);
    static void FixMnemonic(TMenuItem* item);
    // Runs the sender's tag (a menu item's) as a command.
    void MenuItemClick(TComponent* sender);
    // While the toolbars are customised: the bar (the control itself, else its parent) the
    // Customize Toolbars dialog selects next.
    void SelectCustomizedToolbar(TComponent* control);
    int customizedToolbar = -1;
    // One popup made of the menus (an empty entry: a separator) shown at a screen point;
    // params may hold a rectangle to keep clear. Returns the tracking result.
    int ShowMergedPopupMenu(int x, int y, const std::vector<TPopupMenu*>& menus, const TPMPARAMS* params);
    static void CopyMenuItem(TMenuItem* target, const TMenuItem* source);
    // The rules of the states and captions, for the item and its sub-items.
    void UpdateMenuItem(TMenuItem* item, TMenu* menu);
    // The vertical alignment of the selected cells and the alignment of their paragraphs: -1
    // outside a table, 0x80000000 when mixed.
    void GetCellAlignment(std::int32_t& vertical, std::int32_t& horizontal);
    // The lists of the menu bar, rebuilt when their flag is set.
    void UpdateFavouritesMenu(TMenu* menuBar);
    void UpdateRecentMenu(TMenu* menuBar);
    void UpdateWindowMenu(TMenu* menuBar);
    void InsertFavouriteItems(TMenuItem* parent, int index);
    void InsertRecentItems(TMenuItem* parent, int index);
    void InsertWindowItems(TMenuItem* parent, int index);
    void FavouriteItemClick(TComponent* item);
    void RecentItemClick(TComponent* item);
    // The separators of an item's sub-items tidied like TidyMenuSeparators.
    static void TidyMenuItemSeparators(TMenuItem* parent);

    // --- handlers of generated items, repaint helpers, name checks (CommandHandlers.cpp) ----
    // Spelling items: tag −1 − i for suggestion i, the custom dictionary's number, −language.
    void AddToDictionaryItemClick(TComponent* item);
    void EditDictionaryItemClick(TComponent* item);
    void ReplaceWithSuggestionItemClick(TComponent* item);
    void AddAutoCorrectItemClick(TComponent* item);
    void SetLanguageItemClick(TComponent* item);
    void GoToBookmarkByIndex(int index);
    void RefreshToolbarsAndPalette();
    // A Format Palette item the Format Brush was loaded with stops being named once the brush
    // changes.
    void DropBrushPaletteItem();
    // Accepted, or the message shown and false; the bookmark check writes the name it
    // accepts (spaces as underscores) back.
    // The clip check is for a new name of the clip library's current clip.
    bool ValidateBookmarkName(std::u16string& name);
    bool ValidateClipName(const std::u16string& name);
    // The Vivir Uded controls of the options dialog of its command: switching it on (which
    // asks to switch Spellcheck-As-You-Type on first), the word collection options, and their
    // enabling, which follows the first box.
    struct PowerTypeControls {
        TCheckBox* enable = nullptr;
        TCheckBox* collect = nullptr;
        TCheckBox* exclude = nullptr;
        TControl* length = nullptr;  // the number box
    } powerType;
    // Adds the controls to the list dialog of the Vivir Uded command: its main control (the
    // list) and its text box (at most 63 characters), and grows the dialog to hold them.
    void ExtendPowerTypeDialog(TStdDlgForm* dialog, TWinControl* mainControl, TEdit* textBox);
    // Whether the number box holds a valid length (1-20).
    bool PowerTypeValuesValid() const;
    void PowerTypeCheckClick();
    void PowerTypeOptionClick(TComponent* sender);
    void UpdatePowerTypeControls();

    // --- fields -----------------------------------------------------------------------------
    std::uint32_t flags = CommandFlag::kInitial;
    bool canPaste = false;
    std::uint8_t clipboardTableKind = 255;
    std::uint8_t exportParameter = 255;
    TMemory windowPlacements;
    std::vector<std::u16string> favourites;
    TPopupMenu* mergedPopup = nullptr;  // the last merged popup menu, until the next
    model::TDoc* pasteDestination = nullptr;  // not owned; only while a paste runs

private:
    friend struct EnabledRules;
    void Run(CommandId id, void* value, bool withValue);
    void Dispatch(const ExecutionFrame& frame, bool withValue);
    bool Evaluate(CommandId id);
    void RefreshPasteState();
    void PrepareSelectionObjects(model::TDoc& document);
    std::string StateNotes(CommandId id);

    std::vector<model::TDoc*> targets_;  // pushed documents, innermost last; not owned
    std::uint8_t reasons_[kReasonDepths] = {};
    int depth_ = -1;
    std::uint64_t stateGeneration_ = 1;
    std::uint64_t collectedGeneration_ = 0;
    model::TDoc* collectedFor_ = nullptr;
    std::string_view hints_, extHints_;
    bool hintsLoaded_ = false;
};

// The instance; created by start-up before menus and toolbars.
TCommandManager& CommandManager();
void CreateCommandManager();
void DestroyCommandManager();

// A command run with a document pushed as its target, popped again however it ends.
struct CommandTarget {
    explicit CommandTarget(model::TDoc& document) : manager(CommandManager()) {
        manager.PushCommandTargetDoc(&document);
    }
    ~CommandTarget() { manager.PopCommandTargetDoc(); }
    CommandTarget(const CommandTarget&) = delete;
    CommandTarget& operator=(const CommandTarget&) = delete;
    TCommandManager& manager;
};

// The font format that Copy Font Format keeps for Paste Font Format.
struct CopiedFontFormat {
    bool filled = false;
    model::CharFormat format{};
};
CopiedFontFormat& FontFormatClipboard();

// While on, commands are not run and every toolbar command reads as disabled.
extern bool CustomizeMode;

// Executors by range. A range without an executor in this build, and the commands executors
// list as waiting, stand in the pending list with the service they wait for.
struct PendingCommand {
    CommandId first, last;
    const char* service;
};
std::vector<PendingCommand> PendingCommands();
bool IsPendingCommand(CommandId id);
// Installs the executor of the range holding first (a plain or a value range); returns the one
// it replaces. Tests use it to stand in for executors.
CommandExecutor SetRangeExecutor(CommandId first, CommandExecutor executor);

}  // namespace commands
