// The hot-key manager: every key press that can mean a command passes through it. It turns a key
// into a key code, keeps the state of two-key chords, looks the code up (tooltip help, fast
// navigation, commands, then inside a document style keys, symbol keys, value keys and Format
// Palette items), owns the keys registered as system-wide hot keys, and the Alt+numpad and
// Alt+X character entry. It also holds the bindings: the default table (resource
// "HOTKEYTABLE"), the user's binding records, the keys bound to font names, sizes and colours
// and the keys bound to symbols. The dialogs that edit them are ShowHotKeysDialog and its
// neighbours (HotKeysFrm, ChooseHotKey, HotKey, AssignedHotKeys).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "framework/controls/Controls.h"

namespace model {
class TDoc;
}

namespace commands {

// Modifiers in bits 0-7 (Shift 1, Alt 2, Ctrl 4), the virtual key in bits 8-15, the second key
// of a two-key chord in bits 16-23. 0 is no key.
using HotKeyCode = std::uint32_t;
inline constexpr HotKeyCode kShiftBit = 1, kAltBit = 2, kCtrlBit = 4;
inline constexpr HotKeyCode MakeHotKey(std::uint32_t shift, std::uint32_t key, std::uint32_t second = 0) {
    return (shift & 0xFF) | (key & 0xFF) << 8 | (second & 0xFF) << 16;
}

// The hot-key id under which Esc is registered around long operations.
inline constexpr int kEscapeHotKeyId = 50;
// The commands registered as system-wide hot keys while the program is active.
inline const std::vector<CommandId> kSystemWideCommands{845};

// The value lists of value keys: font names, font sizes (half points), font colours and
// highlight colours.
enum ValueKeyList : int { kFontNames = 0, kFontSizes, kFontColors, kHighlightColors, kValueKeyListCount };

// A Format Palette entry as the hot-key lookups see it.
struct PaletteKey {
    int index = 0;
    std::u16string name;
    HotKeyCode key = 0;
};

// Message kinds and buttons of the questions the hot-key dialogs ask.
namespace HotKeyMessage {
enum : int { Warning = 0, Error = 1, Information = 2, Question = 3 };
enum : int { Yes = 1, No = 2, Ok = 4 };
enum : int { ResultYes = 6, ResultNo = 7, ResultOk = 1 };
}  // namespace HotKeyMessage

// What the hot-key manager and its dialogs need of the subsystems above the commands. Each
// default does nothing (a question answers No); the owners install theirs at start-up, tests
// install fakes.
class HotKeyHost {
public:
    virtual ~HotKeyHost() = default;
    // The main window, which owns the system-wide hot keys; null before it exists.
    virtual HWND MainWindow() const { return nullptr; }
    // The document dispatcher jumps to the fast-navigation slot of the digit; false when the
    // slot holds no mark.
    virtual bool GoToFastNavSlot(int digit) { return false; }
    // Whether the document's window takes keyboard input now.
    virtual bool DocumentTakesInput(model::TDoc& document) { return true; }
    // The document window inserts the character typed by its decimal code (Alt+numpad; the
    // digits as typed, since a leading zero chooses the character set), and converts between a
    // character and its hexadecimal code at the cursor (Alt+X).
    virtual void InsertCharacterCode(model::TDoc& document, const std::u16string& digits) {}
    virtual void ConvertCharacterCode(model::TDoc& document) {}
    // The Format Palette's entries that carry a key (the palette is made first when needed);
    // applying one to the selection, or loading the Format Brush with it; clearing its key.
    virtual std::vector<PaletteKey> FormatPaletteKeys() { return {}; }
    virtual void ApplyFormatPaletteItem(int index, bool toSelection) {}
    virtual void ClearFormatPaletteKey(int index) {}
    // The options' current font or highlight colour.
    virtual void SetCurrentColor(bool highlight, std::int32_t color) {}
    // The bars and the Format Palette list repaint.
    virtual void RefreshToolbarsAndPalette() {}
    // The command bars hide their advanced tooltips.
    virtual void CancelAllExtHints() {}
    // The main window prepares its menus again and marks the interface for refresh.
    virtual void PrepareAllMenus() {}
    // The optional message of the index (kind as HotKeyMessage), which the user may silence.
    virtual void ShowOptionalMessage(int index, const std::string& text, int kind) {}
    // A message box: text, kind, buttons (HotKeyMessage); returns the button pressed.
    virtual int ShowMessage(const std::string& text, int kind, int buttons) { return HotKeyMessage::ResultNo; }
    // Text put on the clipboard; false when it could not be.
    virtual bool CopyTextToClipboard(const std::u16string& text) { return false; }
    // What the Hot Keys dialog offers as values: installed font names, the program's font sizes
    // (half points) and its colour list (the first entry is never offered).
    virtual std::vector<std::u16string> InstalledFonts();
    virtual std::vector<std::int32_t> FontSizes();
    virtual std::vector<std::uint32_t> ColorList();
};
// Not owned; null puts the inert default back.
void InstallHotKeyHost(HotKeyHost* host);
HotKeyHost& HotKeyServices();

// A key bound to a value: the list and line it was found in, and the value.
struct ValueKeyHit {
    int list = -1;
    int line = -1;
    TVarCommand_Param value;
};

class THotKeyManager : public ::THotKeyManager {
public:
    // The default table comes from the bytes of the resource: keys, then their commands.
    explicit THotKeyManager(std::string_view table);
    THotKeyManager(const THotKeyManager&) = delete;
    THotKeyManager& operator=(const THotKeyManager&) = delete;

    // --- keys ------------------------------------------------------------------------------
    // 1 when the key press was consumed, else 0.
    int DispatchKey(std::uint8_t shift, std::uint8_t key);
    bool ExecuteKey(HotKeyCode code);
    void HandleKeyDown(TMessage& message) override;
    void HandleSysKeyDown(TMessage& message) override;
    void HandleSysKeyUp(TMessage& message) override;
    void HandleSysChar(TMessage& message) override;
    void RegisterSystemHotKeys(const std::vector<CommandId>& ids);
    void UnregisterSystemHotKeys();
    // Esc as hot key 50 of the window (the main window when null).
    void RegisterEscapeHotKey(HWND window) override;
    void RegisterEscapeHotKey() { RegisterEscapeHotKey(nullptr); }
    void UnregisterEscapeHotKey() override;
    static bool IsReservedHotKey(HotKeyCode code);
    static bool IsSilentCommand(CommandId id);
    bool IsChordPrefix(std::uint32_t code) override;
    // The three chord prefixes, in table order.
    std::vector<HotKeyCode> ChordPrefixes() const;

    // --- bindings --------------------------------------------------------------------------
    CommandId FindCommand(HotKeyCode code) const;
    std::vector<HotKeyCode> GetCommandKeys(CommandId id) const;
    std::vector<HotKeyCode> GetDefaultKeys(CommandId id) const;
    void AddCommandKey(CommandId id, HotKeyCode code);
    void RemoveCommandKey(CommandId id, HotKeyCode code);
    void StoreBinding(CommandId id, const std::vector<HotKeyCode>& keys);
    void DeleteBinding(CommandId id);
    ValueKeyHit FindValueKey(HotKeyCode code) const;
    // The key bound to the value of the list (0 when none), with its line (-1 when none).
    HotKeyCode FindValueKeyByValue(int list, const TVarCommand_Param& value, int& line) const;
    void AddValueKey(int list, const TVarCommand_Param& value, HotKeyCode code);
    // The line bound to the code (-1 when none), with its character and font.
    int FindSymbolKey(HotKeyCode code, std::int32_t& character, std::u16string& font) const;
    HotKeyCode FindSymbolKeyBySymbol(std::int32_t character, const std::u16string& font, int& line) const;
    std::string KeyCodeText(std::uint32_t code) override;
    static std::string KeyText(HotKeyCode code);
    // The caption, a TAB and the text of the command's first key; the caption alone without one.
    std::string MenuCaptionWithKey(CommandId id, const std::string& caption) const;
    void CollectFreeKeys(std::vector<HotKeyCode>& list, bool withChords);

    // --- state -----------------------------------------------------------------------------
    std::vector<HotKeyCode> defaultKeys;
    std::vector<CommandId> registeredIds;
    std::vector<CommandId> defaultCommands;  // entry i is the command of default key i
    HotKeyCode currentKey = 0;               // the chord buffer
    // The user's records {command, count, keys}, little endian; four zero bytes hold none.
    std::vector<std::uint8_t> bindings{0, 0, 0, 0};
    // Lines "value<TAB>key" (UTF-8).
    std::array<std::vector<std::string>, kValueKeyListCount> valueKeys;
    // Lines "font<TAB>character<TAB>key" (UTF-8).
    std::vector<std::string> symbolKeys;
    // Bit 0: the last key was consumed by a binding; bit 1: a lookup is running.
    std::uint8_t flags = 0;
    bool numpadEntryPending = false;
    bool collectingDigits = false;
    bool escRegistered = false;
    std::string collectedDigits;
    std::int32_t tooltipHelpId = 0;
    std::uint32_t ctrlReleaseTime = 0;
    std::uint32_t ctrlReleaseCount = 0;

private:
    struct Record {
        CommandId id;
        std::vector<HotKeyCode> keys;
        std::size_t offset, size;
    };
    // The records the store holds, in order; a record that runs past the block ends it.
    std::vector<Record> Records() const;
    bool ApplyValueKey(const ValueKeyHit& hit, model::TDoc& document);
    HWND escWindow_ = nullptr;
};

// The single manager; CreateHotKeyManager must have run.
THotKeyManager& HotKeyManager();
bool HotKeyManagerExists();
// The key's text as the manager shows it ("Ctrl+B"), or as the key alone names it before the
// manager is made.
std::string HotKeyText(std::uint32_t key);
// Made from the "HOTKEYTABLE" resource and installed as the framework's hot-key manager.
void CreateHotKeyManager();
void DestroyHotKeyManager();

// The hot-key texts of the three chord prefixes, one a line ("\r").
std::string ChordPrefixTexts();
// "The "%s" hot key is already assigned to the "%s" command. ..." asked as a Yes/No question.
bool ConfirmHotKeyReassign(HotKeyCode code, const std::string& owner, const std::string& newOwner);
// The owner of a key other than a command: a value, a Format Palette item, a symbol; with its
// description. Kind 0 none, 1 command, 2 value, 3 palette item, 4 symbol.
struct KeyOwner {
    int kind = 0;
    CommandId command = -1;
    ValueKeyHit value;
    int paletteIndex = -1;
    int symbolLine = -1;
    std::string description;
};
KeyOwner FindKeyOwner(HotKeyCode code);
// Takes the key from its owner (the reassignment's Yes).
void FreeKey(const KeyOwner& owner, HotKeyCode code);
// "'%s' symbol #%d" and "Format Palette item (%s)".
std::string SymbolDescription(const std::u16string& font, std::int32_t character);
std::string PaletteItemDescription(const std::u16string& name);

// The Hot Keys dialog (command 642): system-wide keys off while it runs, bindings and value
// lists restored on Cancel, menus prepared again on OK.
void ShowHotKeysDialog();

}  // namespace commands
