/*
 * Keeps the key assignments and turns key messages into actions. THotKeyManager starts with
 * default keys from a resource table; the user's changes lie in the packed byte store bindings,
 * which overrides them, while keys for fonts, sizes, colours and symbols are text lines split at
 * TABs. The message handlers pass a key to DispatchKey, which joins chords in currentKey and lets
 * ExecuteKey look for its action. The shared flags tell HandleSysChar whether the key-down before
 * it was used. CreateHotKeyManager must run before HotKeyManager is called. The dialogs move a key
 * with FindKeyOwner, then FreeKey.
 */
#include "commands/HotKeys.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "commands/CommandPorts.h"
#include "docwindow/ActiveDocument.h"
#include "editing/EditingEntry.h"
#include "editing/styles/StyleOperations.h"
#include "framework/base/Bytes.h"
#include "framework/forms/BaseForms.h"
#include "framework/FileUtils.h"
#include "framework/Menus.h"
#include "framework/SystemInterface.h"
#include "framework/Utf8.h"
#include "framework/base/StdColors.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Styles.h"
#include "platform/Keyboard.h"

namespace commands {

namespace {

// Serves while no host is installed, so HotKeyServices can return a reference without a null test.
HotKeyHost g_inertHost;
HotKeyHost* g_hotKeysHost = &g_inertHost;
std::unique_ptr<THotKeyManager> g_manager;

// Inserts four bytes, lowest first, and shifts what follows; nothing is overwritten. 0x7302 goes
// in as 02 73 00 00.
void HotKeysPutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), bytes, bytes + 4);
}

// The fields of a line split at its TABs.
std::vector<std::string_view> Fields(std::string_view line) {
    // There is one field more than there are TABs, so an empty line gives one empty field. The
    // views point into the line, which must outlive them and stay unchanged.
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

// A whole field read as a signed decimal number; false when it is not one.
bool ParseNumber(std::string_view text, std::int64_t& value) {
    if (text.empty())
        return false;
    // The end test rejects a number with a tail. For "12x" value has already become 12, so it
    // counts only when the result is true.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Fills the first "%s" of format with each argument in turn.
std::string HotKeysFill(std::string format, std::initializer_list<std::string> args) {
    std::size_t at = 0;
    for (const std::string& arg : args) {
        at = format.find("%s", at);
        if (at == std::string::npos)
            break;
        format.replace(at, 2, arg);
        // Moving past the inserted text keeps a "%s" inside one argument from being filled by the
        // next.
        at += arg.size();
    }
    return format;
}

bool ModifierKey(std::uint8_t key) {
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU;
}

std::uint8_t ShiftOfKeyData(LPARAM keyData) {
    return KeyDataToShift(keyData);
}

}  // namespace

// ---- the host's defaults

std::vector<std::u16string> HotKeyHost::InstalledFonts() {
    std::vector<std::u16string> names;
    if (model::FontManager)
        for (const model::TFontFamily& family : model::FontManager->Families())
            names.push_back(family.name);
    // std::unique drops only equal neighbours, so the names must be sorted first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::int32_t> HotKeyHost::FontSizes() {
    return {model::kFactoryFontSizes.begin(), model::kFactoryFontSizes.end()};
}

std::vector<std::uint32_t> HotKeyHost::ColorList() {
    return {StandardColors.begin(), StandardColors.end()};
}

// The host is borrowed: it must stay alive until another host or null is installed. Null brings
// back the inert one.
void InstallHotKeyHost(HotKeyHost* host) {
    g_hotKeysHost = host ? host : &g_inertHost;
}

HotKeyHost& HotKeyServices() {
    return *g_hotKeysHost;
}

// ---- creation

THotKeyManager::THotKeyManager(std::string_view table) {
    // The table holds all the keys first and then all the commands, 4 bytes each. With 24 bytes
    // there are 3 entries: keys at 0, 4 and 8, their commands at 12, 16 and 20. Bytes left over
    // after a multiple of 8 are ignored.
    const std::size_t count = table.size() / 8;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(table.data());
    for (std::size_t i = 0; i < count; ++i) {
        defaultKeys.push_back(ReadU32(bytes + 4 * i));
        defaultCommands.push_back(static_cast<CommandId>(ReadU32(bytes + 4 * (count + i))));
    }
}

// Valid only between CreateHotKeyManager and DestroyHotKeyManager; code that may run outside that
// time has to ask HotKeyManagerExists first.
THotKeyManager& HotKeyManager() {
    return *g_manager;
}

bool HotKeyManagerExists() {
    return g_manager != nullptr;
}

std::string HotKeyText(std::uint32_t key) {
    return g_manager ? g_manager->KeyCodeText(key) : THotKeyManager::KeyText(key);
}

void CreateHotKeyManager() {
    std::size_t size = 0;
    const void* data = LoadResourceData("HOTKEYTABLE", "HOTKEYTABLE", size);
    // Without the resource the manager still exists, with an empty table: there are no default
    // keys and no chord prefixes, but user bindings work.
    g_manager = std::make_unique<THotKeyManager>(
        data ? std::string_view(static_cast<const char*>(data), size) : std::string_view());
    SetHotKeyManager(g_manager.get());
}

void DestroyHotKeyManager() {
    if (!g_manager)
        return;
    // The pointer handed out at creation is withdrawn before the object dies, so nobody is left
    // holding a dead manager.
    SetHotKeyManager(nullptr);
    g_manager.reset();
}

// ---- key codes

bool THotKeyManager::IsReservedHotKey(HotKeyCode code) {
    const std::uint32_t shift = code & 0xFF;
    const std::uint32_t key = (code >> 8) & 0xFF;
    const std::uint32_t second = (code >> 16) & 0xFF;
    // Without Alt, Escape and the range VK_PRIOR (0x21) to VK_DOWN (0x28), which holds the paging,
    // Home, End and arrow keys, are refused. With Alt they go on to the list below.
    if (!(shift & kAltBit) && (key == VK_ESCAPE || (key >= VK_PRIOR && key <= VK_DOWN)))
        return true;
    // A chord is judged by its second key joined to the modifiers of its first. Modifiers 2 with
    // second key 0x73 give 0x7302, which is in the list, so that chord is reserved too.
    const HotKeyCode single = second ? MakeHotKey(shift, second) : MakeHotKey(shift, key);
    for (HotKeyCode reserved : {0x7302u, 0x2002u, 0x7304u, 0x7504u, 0x7901u})
        if (single == reserved)
            return true;
    return false;
}

// ExecuteKey takes the key of such a command even when the command is disabled, but shows no
// message about it.
bool THotKeyManager::IsSilentCommand(CommandId id) {
    for (CommandId silent : {140, 180, 220, 3840, 3860, 4225, 4226})
        if (id == silent)
            return true;
    return false;
}

std::vector<HotKeyCode> THotKeyManager::ChordPrefixes() const {
    std::vector<HotKeyCode> prefixes;
    // A chord prefix is a default key whose command is 0, and only the first three table entries
    // are looked at. In a table sorted by command those entries come first.
    for (std::size_t i = 0; i < 3 && i < defaultKeys.size(); ++i)
        if (defaultCommands[i] == 0)
            prefixes.push_back(defaultKeys[i]);
    return prefixes;
}

bool THotKeyManager::IsChordPrefix(std::uint32_t code) {
    // DispatchKey leaves 0 in currentKey when no chord is open, so 0 must not pass for a prefix.
    if (code == 0)
        return false;
    for (std::size_t i = 0; i < 3 && i < defaultKeys.size(); ++i)
        if (defaultCommands[i] == 0 && defaultKeys[i] == code)
            return true;
    return false;
}

std::string THotKeyManager::KeyText(HotKeyCode code) {
    // The key byte decides: a code that has only modifiers gives an empty text.
    if ((code & 0xFF00) == 0)
        return {};
    TShiftState shift = 0;
    if (code & kShiftBit)
        shift |= ssShift;
    if (code & kAltBit)
        shift |= ssAlt;
    if (code & kCtrlBit)
        shift |= ssCtrl;
    std::string text = ShortcutLabel(MakeShortCut(static_cast<WORD>((code >> 8) & 0xFF), shift));
    // A chord stores one set of modifiers, that of its first key, so the second key is shown bare.
    if (const auto second = static_cast<WORD>((code >> 16) & 0xFF))
        text += ", " + ShortcutLabel(MakeShortCut(second, 0));
    return text;
}

std::string THotKeyManager::KeyCodeText(std::uint32_t code) {
    return KeyText(code);
}

std::string THotKeyManager::MenuCaptionWithKey(CommandId id, const std::string& caption) const {
    const std::vector<HotKeyCode> keys = GetCommandKeys(id);
    // The TAB sets the key apart from the caption in a menu item. Only the first key of the
    // command is shown.
    return keys.empty() ? caption : caption + "\t" + KeyText(keys.front());
}

// ---- the binding store

std::vector<THotKeyManager::Record> THotKeyManager::Records() const {
    // A record is a command id, a key count and that many key codes, all 32-bit, so a command with
    // two keys takes 8 + 4 * 2 = 16 bytes. The offsets hold only until bindings changes.
    std::vector<Record> records;
    const std::size_t length = bindings.size();
    std::size_t at = 0;
    // A record needs its two header words; one whose keys run past the block ends the store.
    while (at + 8 <= length) {
        const CommandId id = static_cast<CommandId>(ReadU32(&bindings[at]));
        const std::uint32_t count = ReadU32(&bindings[at + 4]);
        // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
        // overflowing. With 20 bytes left, at most (20 - 8) / 4 = 3 keys are accepted.
        if (count > (length - at - 8) / 4)
            break;
        Record record{id, {}, at, 8 + 4 * static_cast<std::size_t>(count)};
        for (std::uint32_t k = 0; k < count; ++k)
            record.keys.push_back(ReadU32(&bindings[at + 8 + 4 * k]));
        at += record.size;
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<HotKeyCode> THotKeyManager::GetDefaultKeys(CommandId id) const {
    std::vector<HotKeyCode> keys;
    // The binary search needs defaultCommands in ascending order. Entries with the same id then
    // lie side by side, and each gives one key from the same index of defaultKeys.
    auto first = std::lower_bound(defaultCommands.begin(), defaultCommands.end(), id);
    for (auto it = first; it != defaultCommands.end() && *it == id; ++it)
        keys.push_back(defaultKeys[static_cast<std::size_t>(it - defaultCommands.begin())]);
    return keys;
}

std::vector<HotKeyCode> THotKeyManager::GetCommandKeys(CommandId id) const {
    // A stored record replaces the defaults as a whole. One with no keys gives an empty list,
    // which means the command has lost its keys; the defaults are not consulted then.
    for (const Record& record : Records())
        if (record.id == id)
            return record.keys;
    return GetDefaultKeys(id);
}

CommandId THotKeyManager::FindCommand(HotKeyCode code) const {
    if (code == 0)
        return -1;
    // User bindings are searched first, so a key given to another command beats the default that
    // held it.
    for (const Record& record : Records())
        if (std::find(record.keys.begin(), record.keys.end(), code) != record.keys.end())
            return record.id;
    for (std::size_t i = defaultKeys.size(); i-- > 0;) {
        if (defaultKeys[i] != code)
            continue;
        // The first default found from the end settles the answer. It counts only while the
        // command still has the key: if the user removed it, the stored record lacks it and the
        // result is -1. A chord prefix gives its command, 0, which callers testing for >= 0 take
        // as found.
        const CommandId id = defaultCommands[i];
        const std::vector<HotKeyCode> current = GetCommandKeys(id);
        return std::find(current.begin(), current.end(), code) != current.end() ? id : -1;
    }
    return -1;
}

void THotKeyManager::DeleteBinding(CommandId id) {
    for (const Record& record : Records())
        if (record.id == id) {
            // The offsets in the record list are stale after this erase, so the loop has to end
            // here.
            bindings.erase(bindings.begin() + static_cast<std::ptrdiff_t>(record.offset),
                           bindings.begin() + static_cast<std::ptrdiff_t>(record.offset + record.size));
            return;
        }
}

void THotKeyManager::StoreBinding(CommandId id, const std::vector<HotKeyCode>& keys) {
    DeleteBinding(id);
    // The new record goes in front of the others, its words at 0, 4, 8 and so on. There it can be
    // read even when a damaged record further on ends the store early.
    std::size_t at = 0;
    HotKeysPutU32(bindings, at, static_cast<std::uint32_t>(id));
    HotKeysPutU32(bindings, at += 4, static_cast<std::uint32_t>(keys.size()));
    for (HotKeyCode key : keys)
        HotKeysPutU32(bindings, at += 4, key);
}

void THotKeyManager::AddCommandKey(CommandId id, HotKeyCode code) {
    // Starting from the current keys copies the defaults into the first record made for a command;
    // otherwise that record would hide them.
    std::vector<HotKeyCode> keys = GetCommandKeys(id);
    keys.push_back(code);
    StoreBinding(id, keys);
}

void THotKeyManager::RemoveCommandKey(CommandId id, HotKeyCode code) {
    std::vector<HotKeyCode> keys = GetCommandKeys(id);
    auto it = std::find(keys.begin(), keys.end(), code);
    if (it != keys.end())
        keys.erase(it);
    // The record is stored even when no key is left. Dropping it would bring the default keys
    // back.
    StoreBinding(id, keys);
}

// ---- value and symbol keys

ValueKeyHit THotKeyManager::FindValueKey(HotKeyCode code) const {
    ValueKeyHit hit;
    // Lists are searched in the order of their numbers and each from its last line up, so in one
    // list the newest line for a key wins. A line is the value, a TAB and the key in decimal.
    for (int list = 0; list < kValueKeyListCount; ++list) {
        const std::vector<std::string>& lines = valueKeys[static_cast<std::size_t>(list)];
        for (std::size_t i = lines.size(); i-- > 0;) {
            const std::vector<std::string_view> fields = Fields(lines[i]);
            std::int64_t key = 0;
            // The comparison is made in 64 bits, so a negative or oversized number in a line
            // cannot wrap round and match a key.
            if (fields.size() < 2 || !ParseNumber(fields[1], key) || key != static_cast<std::int64_t>(code))
                continue;
            // A size or colour that is no number never matches: it would apply a wrong value.
            std::int64_t number = 0;
            if (list != kFontNames && !ParseNumber(fields[0], number))
                continue;
            hit.list = list;
            hit.line = static_cast<int>(i);
            if (list == kFontNames)
                hit.value.text = Utf8ToWide(fields[0]);
            else
                hit.value.number = static_cast<std::int32_t>(number);
            return hit;
        }
    }
    return hit;
}

HotKeyCode THotKeyManager::FindValueKeyByValue(int list, const TVarCommand_Param& value, int& line) const {
    line = -1;
    if (list < 0 || list >= kValueKeyListCount)
        return 0;
    const std::vector<std::string>& lines = valueKeys[static_cast<std::size_t>(list)];
    for (std::size_t i = lines.size(); i-- > 0;) {
        const std::vector<std::string_view> fields = Fields(lines[i]);
        if (fields.size() < 2)
            continue;
        std::int64_t number = 0;
        const bool same = list == kFontNames ? Utf8ToWide(fields[0]) == value.text
                                             : ParseNumber(fields[0], number) && number == value.number;
        if (!same)
            continue;
        std::int64_t key = 0;
        line = static_cast<int>(i);
        // The line is set even when its key cannot be read and 0 is returned. Callers must look at
        // the line, not at the result, to learn whether the value was found.
        return ParseNumber(fields[1], key) ? static_cast<HotKeyCode>(key) : 0;
    }
    return 0;
}

void THotKeyManager::AddValueKey(int list, const TVarCommand_Param& value, HotKeyCode code) {
    if (list < 0 || list >= kValueKeyListCount)
        return;
    const std::string text = list == kFontNames ? WideToUtf8(value.text) : std::to_string(value.number);
    // Appending makes this line the newest, so it wins in the searches, which run from the end.
    // Older lines for the same value or key stay. For size 12 and key 0x4102 the line is 12, a TAB
    // and 16642.
    valueKeys[static_cast<std::size_t>(list)].push_back(text + "\t" + std::to_string(code));
}

int THotKeyManager::FindSymbolKey(HotKeyCode code, std::int32_t& character, std::u16string& font) const {
    // A symbol line is the font name, the character number and the key. When none matches,
    // character and font keep what the caller put there.
    for (std::size_t i = symbolKeys.size(); i-- > 0;) {
        const std::vector<std::string_view> fields = Fields(symbolKeys[i]);
        std::int64_t key = 0, number = 0;
        if (fields.size() != 3 || !ParseNumber(fields[2], key) || key != static_cast<std::int64_t>(code))
            continue;
        ParseNumber(fields[1], number);
        character = static_cast<std::int32_t>(number);
        font = Utf8ToWide(fields[0]);
        return static_cast<int>(i);
    }
    return -1;
}

HotKeyCode THotKeyManager::FindSymbolKeyBySymbol(std::int32_t character, const std::u16string& font, int& line) const {
    line = -1;
    for (std::size_t i = symbolKeys.size(); i-- > 0;) {
        const std::vector<std::string_view> fields = Fields(symbolKeys[i]);
        std::int64_t number = 0, key = 0;
        if (fields.size() != 3 || Utf8ToWide(fields[0]) != font || !ParseNumber(fields[1], number) || number != character)
            continue;
        line = static_cast<int>(i);
        // As with value keys, a line whose key cannot be read gives 0 while its index is still
        // reported.
        return ParseNumber(fields[2], key) ? static_cast<HotKeyCode>(key) : 0;
    }
    return 0;
}

// ---- unused keys

void THotKeyManager::CollectFreeKeys(std::vector<HotKeyCode>& list, bool withChords) {
    // Asked for once, because offer runs for every candidate. Free keys are added to the list
    // without clearing it, so its earlier contents stay.
    const std::vector<PaletteKey> palette = HotKeyServices().FormatPaletteKeys();
    auto offer = [&](HotKeyCode code) {
        if (IsReservedHotKey(code) || FindCommand(code) >= 0 || FindValueKey(code).line >= 0)
            return;
        std::int32_t character = 0;
        std::u16string font;
        if (FindSymbolKey(code, character, font) >= 0)
            return;
        for (const PaletteKey& item : palette)
            if (item.key == code)
                return;
        list.push_back(code);
    };
    static const std::uint32_t kSets[] = {0, kCtrlBit, kShiftBit, kCtrlBit | kShiftBit, kCtrlBit | kAltBit,
                                          kShiftBit | kAltBit, kCtrlBit | kShiftBit | kAltBit};
    // Without chords there are 198 candidates: F1 to F12 in 7 sets make 84, letters in 4 sets 104,
    // and digits with Ctrl 10.
    for (std::uint32_t shift : kSets) {
        // Letters alone or with Shift type text, and Ctrl+Alt is what AltGr produces on many
        // layouts, so letters are not offered in these sets.
        const bool letters = shift != 0 && shift != kShiftBit && shift != (kCtrlBit | kAltBit);
        if (letters)
            for (std::uint32_t key = 'A'; key <= 'Z'; ++key)
                offer(MakeHotKey(shift, key));
        if (shift == kCtrlBit)
            for (std::uint32_t key = '0'; key <= '9'; ++key)
                offer(MakeHotKey(shift, key));
        for (std::uint32_t key = VK_F1; key < VK_F1 + 12u; ++key)
            offer(MakeHotKey(shift, key));
    }
    if (!withChords)
        return;
    // Each prefix adds 26 + 10 + 12 = 48 candidates. The second key goes into bits 16 to 23 and
    // has no modifiers of its own.
    for (HotKeyCode prefix : ChordPrefixes()) {
        for (std::uint32_t key = 'A'; key <= 'Z'; ++key)
            offer(prefix | key << 16);
        for (std::uint32_t key = '0'; key <= '9'; ++key)
            offer(prefix | key << 16);
        for (std::uint32_t key = VK_F1; key < VK_F1 + 12u; ++key)
            offer(prefix | key << 16);
    }
}

// ---- dispatching keys

int THotKeyManager::DispatchKey(std::uint8_t shift, std::uint8_t key) {
    // Returning before currentKey is touched lets the user press or hold Ctrl, Shift or Alt
    // between the two keys of a chord without losing the prefix.
    if (ModifierKey(key))
        return 0;
    // AltGr combinations type characters; they are never hot keys.
    if (key == VK_RMENU || GetKeyState(VK_RMENU) < 0)
        return 0;
    // Keypad 5 arrives as VK_CLEAR when Num Lock is off and is looked up as VK_NUMPAD5. With Alt
    // alone it stays VK_CLEAR.
    if (shift != kAltBit && key == VK_CLEAR)
        key = VK_NUMPAD0 + 5;
    // After a prefix this key becomes the second one, and the modifiers held with it are dropped:
    // prefix P and then A (0x41) give P | 0x410000.
    if (IsChordPrefix(currentKey))
        currentKey |= static_cast<HotKeyCode>(key) << 16;
    else
        currentKey = MakeHotKey(shift, key);
    const bool consumed = ExecuteKey(currentKey);
    // A prefix stays in currentKey to wait for the next key. Anything else, found or not, ends the
    // sequence, so a failed chord does not affect the key after it.
    if (!IsChordPrefix(currentKey))
        currentKey = 0;
    return consumed ? 1 : 0;
}

bool THotKeyManager::ApplyValueKey(const ValueKeyHit& hit, model::TDoc& document) {
    TCommandManager& manager = CommandManager();
    TVarCommand_Param value = hit.value;
    switch (hit.list) {
    case kFontNames:
        manager.ExecuteCommandWithParam(212100, &value);
        break;
    case kFontSizes:
        manager.ExecuteCommandWithParam(212200, &value);
        break;
    default: {
        const bool highlight = hit.list == kHighlightColors;
        // The colour becomes the current one before a tool command runs. If the matching mouse
        // mode is off, command 704 or 705 is run; if it is already on, the colour command is run
        // only when there is a selection.
        HotKeyServices().SetCurrentColor(highlight, value.number);
        HotKeyServices().RefreshToolbarsAndPalette();
        const int mode = highlight ? MouseMode::Highlight : MouseMode::FontColor;
        if (Shell().MouseMode() != mode)
            manager.ExecuteCommand(highlight ? 704 : 705);
        else if (document.HasSelection())
            manager.ExecuteCommand(highlight ? 12500 : 12520);
        break;
    }
    }
    return true;
}

bool THotKeyManager::ExecuteKey(HotKeyCode code) {
    // The destructor runs on each way out of the function, so bit 2 of flags, set during the
    // lookup, is cleared and the extended hints are cancelled on early returns too.
    struct LookupEnd {
        THotKeyManager& self;
        ~LookupEnd() {
            self.flags &= static_cast<std::uint8_t>(~2u);
            HotKeyServices().CancelAllExtHints();
        }
    } end{*this};

    // 0x7000 is F1 without modifiers. While a tooltip has a help topic, F1 opens that topic
    // instead of running its own binding.
    if (tooltipHelpId != 0 && code == 0x7000) {
        BaseFormServices().ShowHelpTopic(tooltipHelpId);
        return true;
    }
    const std::uint32_t shift = code & 0xFF, key = (code >> 8) & 0xFF, second = (code >> 16) & 0xFF;
    // Ctrl with a digit goes to the host first. Only when the host returns false is the digit
    // looked up as an ordinary hot key.
    if (shift == kCtrlBit && second == 0 && key >= '0' && key <= '9' &&
        HotKeyServices().GoToFastNavSlot(static_cast<int>(key - '0')))
        return true;

    flags |= 2;
    TCommandManager& manager = CommandManager();
    if (const CommandId id = FindCommand(code); id >= 0) {
        // Bit 1 records that the key has an owner. A disabled command still takes its key, so the
        // key does not fall through to a style or symbol with the same code.
        flags |= 1;
        if (manager.IsCommandEnabled(id)) {
            manager.ExecuteCommand(id);
        } else if (!IsSilentCommand(id)) {
            const std::string hint = manager.GetCommandHint(id, 2);
            const std::string reason = manager.GetUnavailableReasonText();
            HotKeyServices().ShowOptionalMessage(
                52,
                hint.empty() ? HotKeysFill("This command is currently unavailable because %s.", {reason})
                             : HotKeysFill("The \"%s\" command is currently unavailable because %s.", {hint, reason}),
                HotKeyMessage::Information);
        }
        return true;
    }

    // Commands work without a document. The styles, symbols, values and palette items below need
    // one that takes input.
    model::TDoc* document = docwindow::ActiveDocument();
    if (!document || !HotKeyServices().DocumentTakesInput(*document))
        return false;
    struct InputTime {
        ~InputTime() { ReadTickCount(); }
    } input;

    if (document->styleList) {
        const std::int32_t style = model::FindStyleByHotKey(*document->styleList, static_cast<std::int32_t>(code));
        if (code != 0 && style >= 0) {
            flags |= 1;
            editing::ApplyStyleArguments arguments;
            arguments.style = style;
            arguments.full = true;
            document->PerformOperation(editing::EditAction::ApplyStyle, &arguments);
            return true;
        }
    }

    // Symbol keys, newest first; a damaged line goes on the spot.
    for (std::size_t i = symbolKeys.size(); i-- > 0;) {
        const std::vector<std::string_view> fields = Fields(symbolKeys[i]);
        std::int64_t character = 0, lineKey = 0;
        if (fields.size() != 3 || fields[0].empty() || !ParseNumber(fields[1], character) || character < 32 ||
            character > 65535 || !ParseNumber(fields[2], lineKey)) {
            // The index runs downwards, so the erase shifts only lines that were already looked
            // at. Lines before a match are not reached and stay unchecked.
            symbolKeys.erase(symbolKeys.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (lineKey != static_cast<std::int64_t>(code))
            continue;
        flags |= 1;
        editing::InsertSymbolArguments arguments;
        arguments.character = static_cast<std::int32_t>(character);
        arguments.fontName = std::string(fields[0]);
        arguments.fromKeyboard = 2;
        document->PerformOperation(editing::EditAction::InsertSymbol, &arguments);
        return true;
    }

    if (const ValueKeyHit hit = FindValueKey(code); hit.line >= 0) {
        flags |= 1;
        return ApplyValueKey(hit, *document);
    }

    const std::vector<PaletteKey> palette = HotKeyServices().FormatPaletteKeys();
    // Searched from the end, so the last palette item with the key wins. The 0 test keeps items
    // without a key from answering an empty code.
    for (auto it = palette.rbegin(); it != palette.rend(); ++it)
        if (it->key == code && code != 0) {
            flags |= 1;
            HotKeyServices().ApplyFormatPaletteItem(
                it->index, document->HasSelection() && Shell().MouseMode() != MouseMode::FormatBrush);
            return true;
        }

    // A chord that found nothing is still taken: its second key is not typed.
    return second != 0;
}

// ---- key handlers

void THotKeyManager::HandleKeyDown(TMessage& message) {
    const auto key = static_cast<std::uint8_t>(message.WParam);
    BaseFormServices().AddEntropy(key);
    // Escape leaves full screen before any lookup, so nothing bound to it can keep the user there.
    if (key == VK_ESCAPE && Shell().FullScreen()) {
        CommandManager().ExecuteCommand(7000);
        message.Result = 1;
        return;
    }
    message.Result = DispatchKey(ShiftOfKeyData(message.LParam), key);
}

void THotKeyManager::HandleSysKeyDown(TMessage& message) {
    const auto key = static_cast<std::uint8_t>(message.WParam);
    BaseFormServices().AddEntropy(key);
    // Each system key-down starts with the bit clear. ExecuteKey sets it when the key has an
    // owner, and HandleSysChar then swallows the character that follows.
    flags &= static_cast<std::uint8_t>(~1u);
    const std::uint8_t shift = ShiftOfKeyData(message.LParam);
    const bool altOnly = shift == kAltBit;
    const bool numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    const bool keypadDigit = key >= VK_NUMPAD0 && key <= VK_NUMPAD9;
    // With Num Lock off the keypad digits arrive as navigation keys, as VK_CLEAR for 5 or as
    // VK_INSERT for 0, so those count as digits too. The next system key-down works the value out
    // anew.
    numpadEntryPending =
        altOnly && (numLock ? keypadDigit : ((key >= VK_PRIOR && key <= VK_DOWN) || key == VK_CLEAR || key == VK_INSERT));
    model::TDoc* document = docwindow::ActiveDocument();
    if (key == 'X') {
        collectingDigits = false;
        if (document && altOnly) {
            // A command bound to Alt+X comes first; only a free Alt+X converts the character code.
            // The bit is set by hand because ExecuteKey does not run here, and without it
            // HandleSysChar would dispatch the X again.
            if (FindCommand(MakeHotKey(kAltBit, 'X')) < 0) {
                flags |= 1;
                HotKeyServices().ConvertCharacterCode(*document);
                message.Result = 1;
            } else {
                message.Result = DispatchKey(shift, key);
            }
        }
        return;
    }
    if (document && altOnly && numLock && keypadDigit) {
        // The first digit of a run throws away what an abandoned run left behind. Digits are kept
        // as text, so Alt with 0, 1, 6, 9 collects "0169", leading zero included.
        if (!collectingDigits)
            collectedDigits.clear();
        collectingDigits = true;
        collectedDigits.push_back(static_cast<char>('0' + (key - VK_NUMPAD0)));
        message.Result = 1;
        return;
    }
    // Any key that gets this far breaks off the digit entry, so releasing Alt afterwards inserts
    // nothing.
    collectingDigits = false;
    if (!ModifierKey(key))
        message.Result = DispatchKey(shift, key);
}

void THotKeyManager::HandleSysKeyUp(TMessage& message) {
    if (!collectingDigits)
        return;
    message.Result = 1;
    // Digit keys coming up are taken but do not end the entry; only the release of Alt does.
    if (message.WParam != VK_MENU)
        return;
    collectingDigits = false;
    // Codes past the UTF-16 range are dropped rather than wrapped round.
    std::uint32_t code = 0;
    // The cap keeps long runs in range: 0x110000 * 10 + 9 is 11141129, well within 32 bits. Once
    // reached it holds, and the test below drops the code.
    for (char digit : collectedDigits)
        code = std::min<std::uint32_t>(code * 10 + static_cast<std::uint32_t>(digit - '0'), 0x110000);
    const std::string digits = std::move(collectedDigits);
    // A moved-from string has no certain content, so it is emptied explicitly.
    collectedDigits.clear();
    if (code == 0 || code > 0xFFFF)
        return;
    if (model::TDoc* document = docwindow::ActiveDocument())
        HotKeyServices().InsertCharacterCode(*document, Utf8ToWide(digits));
}

void THotKeyManager::HandleSysChar(TMessage& message) {
    const auto character = static_cast<char16_t>(message.WParam);
    BaseFormServices().AddEntropy(character);
    // Consumed at key-down by a binding, or the character of a keypad key pressed with Alt
    // (a digit of a character code, never Alt+digit).
    if ((flags & 1) || numpadEntryPending) {
        message.Result = 1;
        return;
    }
    std::uint8_t key = 0;
    if (character < 128)
        key = static_cast<std::uint8_t>(character);
    else
        key = static_cast<std::uint8_t>(VkKeyScanExW(character, GetKeyboardLayout(0)) & 0xFF);
    // VkKeyScanExW gives -1, low byte 0xFF, when the keyboard layout has no key for the character.
    if (key == 0 || key == 0xFF)
        return;
    message.Result = DispatchKey(ShiftOfKeyData(message.LParam), key);
}

// ---- system-wide hot keys

void THotKeyManager::UnregisterSystemHotKeys() {
    // Windows ties a hot key to its window, so this must run while MainWindow still gives the
    // window used for registering.
    const HWND window = HotKeyServices().MainWindow();
    for (std::size_t i = registeredIds.size(); i-- > 0;)
        UnregisterHotKey(window, registeredIds[i]);
    registeredIds.clear();
}

void THotKeyManager::RegisterSystemHotKeys(const std::vector<CommandId>& ids) {
    // The old registrations go first; their ids would otherwise be mixed with the new ones and
    // outlive a changed binding.
    UnregisterSystemHotKeys();
    const HWND window = HotKeyServices().MainWindow();
    for (CommandId id : ids) {
        const std::vector<HotKeyCode> keys = GetCommandKeys(id);
        if (keys.empty())
            continue;
        // Only the first key of a command is registered, under the command id. The bits are
        // translated because RegisterHotKey has its own modifier flags.
        const HotKeyCode first = keys.front();
        UINT modifiers = 0;
        if (first & kShiftBit)
            modifiers |= MOD_SHIFT;
        if (first & kAltBit)
            modifiers |= MOD_ALT;
        if (first & kCtrlBit)
            modifiers |= MOD_CONTROL;
        // A refused registration only means the key works inside the program alone.
        RegisterHotKey(window, id, modifiers, (first >> 8) & 0xFF);
        // The id is noted even after a refusal. Unregistering it later merely fails.
        registeredIds.push_back(id);
    }
}

void THotKeyManager::RegisterEscapeHotKey(HWND window) {
    if (escRegistered)
        return;
    // The main window answers the key: it cancels whatever holds the mouse. No other window
    // takes the hot-key message, so the window given serves only where there is no main window.
    HWND main = HotKeyServices().MainWindow();
    // The window is remembered so that UnregisterEscapeHotKey names the same one, even if the main
    // window has changed by then.
    escWindow_ = main ? main : window;
    RegisterHotKey(escWindow_, kEscapeHotKeyId, 0, VK_ESCAPE);
    escRegistered = true;
}

void THotKeyManager::UnregisterEscapeHotKey() {
    if (!escRegistered)
        return;
    UnregisterHotKey(escWindow_, kEscapeHotKeyId);
    escRegistered = false;
    escWindow_ = nullptr;
}

// ---- owners of keys, shared by the dialogs

std::string ChordPrefixTexts() {
    std::string text;
    // The separator goes before each text but the first, so the result has none at its end.
    for (HotKeyCode prefix : HotKeyManager().ChordPrefixes())
        text += (text.empty() ? "" : "\r") + THotKeyManager::KeyText(prefix);
    return text;
}

bool ConfirmHotKeyReassign(HotKeyCode code, const std::string& owner, const std::string& newOwner) {
    const std::string text =
        HotKeysFill("The \"%s\" hot key is already assigned to the \"%s\" command.\rWould you like to reassign this hot key "
             "to the \"%s\" command?",
             {THotKeyManager::KeyText(code), owner, newOwner});
    // Any answer other than Yes counts as a refusal.
    return HotKeyServices().ShowMessage(text, HotKeyMessage::Question, HotKeyMessage::Yes | HotKeyMessage::No) ==
           HotKeyMessage::ResultYes;
}

std::string SymbolDescription(const std::u16string& font, std::int32_t character) {
    return "'" + WideToUtf8(font) + "' symbol #" + std::to_string(character);
}

std::string PaletteItemDescription(const std::u16string& name) {
    return "Format Palette item (" + WideToUtf8(name) + ")";
}

KeyOwner FindKeyOwner(HotKeyCode code) {
    THotKeyManager& keys = HotKeyManager();
    TCommandManager& manager = CommandManager();
    KeyOwner owner;
    // The kinds are tried in turn and the first hit wins: 1 command, 2 value, 3 palette item, 4
    // symbol. Kind 0 means the key is free. Pass a real code, since only the command lookup
    // rejects 0.
    if ((owner.command = keys.FindCommand(code)) >= 0) {
        owner.kind = 1;
        owner.description = manager.GetCommandHint(owner.command, 2);
        return owner;
    }
    if ((owner.value = keys.FindValueKey(code)).line >= 0) {
        owner.kind = 2;
        owner.description = manager.GetValueCommandCaption(owner.value.list, owner.value.value);
        return owner;
    }
    for (const PaletteKey& item : HotKeyServices().FormatPaletteKeys())
        if (item.key == code) {
            owner.kind = 3;
            owner.paletteIndex = item.index;
            owner.description = PaletteItemDescription(item.name);
            return owner;
        }
    std::int32_t character = 0;
    std::u16string font;
    if ((owner.symbolLine = keys.FindSymbolKey(code, character, font)) >= 0) {
        owner.kind = 4;
        owner.description = SymbolDescription(font, character);
    }
    return owner;
}

void FreeKey(const KeyOwner& owner, HotKeyCode code) {
    THotKeyManager& keys = HotKeyManager();
    // The owner holds line numbers taken by FindKeyOwner, so it must be used before those lists
    // change. The size tests only prevent an erase past the end; they cannot tell that a line has
    // moved. Kind 0 does nothing.
    switch (owner.kind) {
    case 1:
        keys.RemoveCommandKey(owner.command, code);
        break;
    case 2: {
        auto& lines = keys.valueKeys[static_cast<std::size_t>(owner.value.list)];
        if (owner.value.line < static_cast<int>(lines.size()))
            lines.erase(lines.begin() + owner.value.line);
        break;
    }
    case 3:
        HotKeyServices().ClearFormatPaletteKey(owner.paletteIndex);
        break;
    case 4:
        if (owner.symbolLine < static_cast<int>(keys.symbolKeys.size()))
            keys.symbolKeys.erase(keys.symbolKeys.begin() + owner.symbolLine);
        break;
    default:
        break;
    }
}

}  // namespace commands
