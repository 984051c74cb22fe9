// The hot-key manager: the default table, key texts, dispatching keys in their lookup order,
// the key handlers with Alt+numpad and Alt+X, the binding store and the value and symbol keys.
#include "HotKeysTestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "framework/FileUtils.h"

namespace commands_test {
namespace {

using commands::HotKeyCode;
using commands::MakeHotKey;
using commands::THotKeyManager;

// Feeds the hot-key manager key codes, window messages and stored bindings, and checks what
// reached the recording host and the list of commands run. A key code packs the modifiers in its
// low byte (Shift 1, Alt 2, Ctrl 4), the virtual key in the next byte and the second key of a
// chord in the third, so Ctrl+K, Y is 0x594B04. Tests that expect a command to run open a document
// and create a RecordingExecutors first, and clear its list between steps. DispatchKey and the
// message results give 1 for a key that was taken and 0 for one left to others.
constexpr HotKeyCode kCtrl = commands::kCtrlBit, kShift = commands::kShiftBit, kAlt = commands::kAltBit;
// Bit 29 of a key message's lParam, the context code, which tells that Alt was down when the key
// was pressed.
constexpr LPARAM kAltKeyData = 0x20000000;

TMessage KeyMessage(UINT msg, WPARAM key, LPARAM data = 0) {
    TMessage m;
    m.Msg = msg;
    m.WParam = key;
    m.LParam = data;
    return m;
}

TEST_F(HotKeysTest, TheDefaultTableHoldsItsKeysSortedByCommandWithThePrefixesFirst) {
    std::size_t size = 0;
    ASSERT_NE(LoadResourceData("HOTKEYTABLE", "HOTKEYTABLE", size), nullptr);
    // 168 records of 8 bytes each make 1344.
    EXPECT_EQ(size, 1344u);
    const THotKeyManager& keys = Keys();
    ASSERT_EQ(keys.defaultKeys.size(), 168u);
    EXPECT_TRUE(std::is_sorted(keys.defaultCommands.begin(), keys.defaultCommands.end()));
    // The set keeps all 168 codes only if no key is bound to two commands.
    EXPECT_EQ(std::set<HotKeyCode>(keys.defaultKeys.begin(), keys.defaultKeys.end()).size(), 168u);
    // Ctrl+K, Ctrl+Shift+K and Shift+Alt+K, compared in this order.
    EXPECT_EQ(keys.ChordPrefixes(), (std::vector<HotKeyCode>{0x4B04, 0x4B05, 0x4B03}));
    EXPECT_EQ(keys.GetDefaultKeys(3860), (std::vector<HotKeyCode>{0x5904, 0x5A05, 0x0803}));
    // Alt+= is held twice, under the character code 0x3D and under the virtual key 0xBB, because
    // it can arrive as either.
    EXPECT_EQ(keys.GetDefaultKeys(4120), (std::vector<HotKeyCode>{0x3D02, 0xBB02}));
    EXPECT_EQ(keys.GetDefaultKeys(12280), (std::vector<HotKeyCode>{0xBE05}));
    EXPECT_EQ(keys.GetDefaultKeys(100070), (std::vector<HotKeyCode>{0x7001}));
    // A command without keys gives an empty list, not an error.
    EXPECT_TRUE(keys.GetDefaultKeys(642).empty());
}

// resc, built beside the test programs: <build>/tools/resc.
std::string ResourceCompiler() {
    char exe[PATH_MAX] = {};
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // With an empty path the existence check in the test below fails and ends that test before
    // anything is run.
    if (n <= 0)
        return {};
    // The first parent_path drops the program's name and the second its folder, which leaves the
    // build folder.
    return (std::filesystem::path(std::string(exe, static_cast<std::size_t>(n))).parent_path().parent_path() /
            "tools" / "resc")
        .string();
}

// Runs the real compiler as a child process on one small table per row. Both the failing exit
// status and the message count, and a double key or command is reported at its second line. The
// chord row is refused because a key code has a single modifier byte, so a second key cannot carry
// modifiers of its own.
TEST(HotKeyTableSourceTest, TheResourceCompilerRefusesADamagedTable) {
    ASSERT_TRUE(std::filesystem::exists(ResourceCompiler())) << ResourceCompiler();
    const struct {
        const char* source;
        const char* error;
    } rows[] = {
        {"100\tCtrl+N\n120\tCtrl+N\n", "(line 2): error: the key 'Ctrl+N' is bound twice"},
        {"100\tCtrl+Hyper+N\n", "(line 1): error: unknown key 'Ctrl+Hyper+N'"},
        {"100\tCtrl+K, Ctrl+Y\n", "(line 1): error: unknown key 'Ctrl+K, Ctrl+Y'"},
        {"100\tF25\n", "(line 1): error: unknown key 'F25'"},
        {"100\tCtrl+N\n100\tCtrl+O\n", "(line 2): error: command 100 is listed twice"},
        {"Save\tCtrl+S\n", "(line 1): error: expected command<TAB>keys"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        testing_support::TempFolder folder;
        folder.Write("keys.txt", row.source);
        folder.Write("list.txt", "HOTKEYTABLE HOTKEYTABLE hotkeys keys.txt\n");
        // The single quotes keep paths with spaces in one piece for the shell, and 2> catches the
        // error output for the search below.
        const std::string command = "'" + ResourceCompiler() + "' '" + folder.File("list.txt") + "' '" +
                                    folder.File("out.cpp") + "' 2> '" + folder.File("errors.txt") + "'";
        EXPECT_NE(std::system(command.c_str()), 0);
        EXPECT_NE(testing_support::ReadFile(folder.File("errors.txt")).find(row.error), std::string::npos)
            << testing_support::ReadFile(folder.File("errors.txt"));
    }
}

TEST_F(HotKeysTest, KeyTexts) {
    // The rows cover the order of the modifier names, the keypad keys (0x65 and 0x6F), which get a
    // suffix to tell them from the main keys, both parts of a chord, and code 0, which has an
    // empty text.
    const struct {
        HotKeyCode code;
        const char* text;
    } rows[] = {
        {0x594B04, "Ctrl+K, Y"}, {0x7407, "Ctrl+Shift+Alt+F5"}, {0x0800, "BkSp"},
        {0x6504, "Ctrl+5 (NumPad)"}, {0x6F04, "Ctrl+/ (NumPad)"}, {0x5304, "Ctrl+S"},
        {0x2E01, "Shift+Del"}, {0x084B04, "Ctrl+K, BkSp"}, {0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Keys().KeyCodeText(row.code), row.text);
    }
    // The framework's controls name keys through the installed manager.
    EXPECT_EQ(::HotKeyManager().KeyCodeText(0x594B04), "Ctrl+K, Y");
    // Copy has Ctrl+C and Ctrl+Ins by default; only the first key is named.
    EXPECT_EQ(Manager().GetCommandHotKeyText(3340), "Ctrl+C");
}

TEST_F(HotKeysTest, ReservedKeys) {
    // For a chord the modifiers are joined with the second key: 0x734B02 is judged as Alt+F4 and
    // is reserved, while 0x794B04 is judged as Ctrl+F10 and is free. F10 alone is free too, but
    // Shift+F10 is not.
    const struct {
        HotKeyCode code;
        bool reserved;
    } rows[] = {
        {0x1B00, true}, {0x2104, true}, {0x2801, true}, {0x2502, false},  // Alt+Left is free
        {0x7302, true}, {0x2002, true}, {0x7304, true}, {0x7504, true}, {0x7901, true},
        {0x794B04, false}, {0x734B02, true},  // a chord's second key stands in for the first
        {0x5304, false}, {0x7900, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(THotKeyManager::IsReservedHotKey(row.code), row.reserved) << std::hex << row.code;
}

TEST_F(HotKeysTest, ScriptedKeysRunTheirCommandsInLookupOrder) {
    OpenDocument();
    RecordingExecutors executors;
    struct Key {
        std::uint8_t shift, key;
    };
    // Each row presses its keys in turn. lastResult is the result of the last key only, and ran
    // lists the commands of the whole row, so a command started too early by a chord's first key
    // would show up there.
    const struct {
        const char* name;
        std::vector<Key> keys;
        int lastResult;
        std::vector<commands::CommandId> ran;
    } rows[] = {
        {"chord", {{4, 'K'}, {0, 'Y'}}, 1, {3280}},
        {"Ctrl alone inside a chord", {{4, 'K'}, {4, VK_CONTROL}, {4, 'Y'}}, 1, {3280}},
        {"second key's modifiers ignored", {{4, 'K'}, {1, 'Y'}}, 1, {3280}},
        {"chord to nothing is still taken", {{4, 'K'}, {0, 'Q'}}, 1, {}},
        {"keypad 5 without NumLock", {{4, VK_CLEAR}}, 1, {3740}},
        {"Alt+Clear keeps its key", {{2, VK_CLEAR}}, 1, {4220}},
        {"AltGr is not a hot key", {{6, VK_RMENU}}, 0, {}},
        {"unbound key types", {{0, 'Q'}}, 0, {}},
        {"F1 without a tooltip", {{0, VK_F1}}, 1, {100000}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingExecutors::ran().clear();
        // No dispatch result checked here is -1, so a row whose keys were never sent could not
        // pass.
        int result = -1;
        for (const Key& key : row.keys)
            result = Keys().DispatchKey(key.shift, key.key);
        EXPECT_EQ(result, row.lastResult);
        EXPECT_EQ(RecordingExecutors::ran(), row.ran);
        // A finished or failed chord must leave no prefix behind, or the first key of the next row
        // would be read as its second key.
        EXPECT_EQ(Keys().currentKey, 0u);
    }
    // front() on an empty list would be undefined, but the message after << is evaluated only when
    // the check fails, and then the list has an entry.
    EXPECT_TRUE(host.optional.empty()) << host.optional.front();
}

TEST_F(HotKeysTest, AltGrHeldKeepsEveryKeyFromTheHotKeys) {
    OpenDocument();
    RecordingExecutors executors;
    // 0x80 is the high bit of the key's state byte, which means held down. Ctrl+S is refused below
    // even though its modifier byte holds Ctrl alone, so the state of the right Alt key decides,
    // not the modifiers passed in.
    SetKey(VK_RMENU, 0x80);
    EXPECT_EQ(Keys().DispatchKey(6, 'Q'), 0);
    EXPECT_EQ(Keys().DispatchKey(4, 'S'), 0);
    EXPECT_TRUE(RecordingExecutors::ran().empty());
}

TEST_F(HotKeysTest, EscInFullScreenAndHelpOfATooltip) {
    OpenDocument();
    RecordingExecutors executors;
    // Esc is a reserved key that no binding can claim, yet in full screen it runs command 7000.
    shell.fullScreen = true;
    TMessage esc = KeyMessage(WM_KEYDOWN, VK_ESCAPE);
    Keys().HandleKeyDown(esc);
    EXPECT_EQ(esc.Result, 1);
    EXPECT_EQ(RecordingExecutors::ran(), std::vector<commands::CommandId>{7000});
    EXPECT_GT(help.entropy, 0);  // keys still feed the random pool

    RecordingExecutors::ran().clear();
    // With a help id set, F1 opens that topic and command 100000, which F1 runs otherwise, stays
    // out.
    Keys().tooltipHelpId = 4711;
    TMessage f1 = KeyMessage(WM_KEYDOWN, VK_F1);
    Keys().HandleKeyDown(f1);
    EXPECT_EQ(f1.Result, 1);
    EXPECT_EQ(help.topics, std::vector<int>{4711});
    EXPECT_TRUE(RecordingExecutors::ran().empty());
}

TEST_F(HotKeysTest, CtrlDigitPrefersAFastNavigationMark) {
    OpenDocument();
    RecordingExecutors executors;
    // The host is asked first. When it reports a mark the key is done; when it does not, the same
    // key goes on to its command 9180. The two entries in slotsAsked show that it was asked both
    // times, with the digit 1 and not the character code.
    host.fastNavMark = true;
    EXPECT_EQ(Keys().DispatchKey(4, '1'), 1);
    EXPECT_TRUE(RecordingExecutors::ran().empty());
    host.fastNavMark = false;
    EXPECT_EQ(Keys().DispatchKey(4, '1'), 1);
    EXPECT_EQ(RecordingExecutors::ran(), std::vector<commands::CommandId>{9180});
    EXPECT_EQ(host.slotsAsked, (std::vector<int>{1, 1}));
}

TEST_F(HotKeysTest, ADisabledCommandTellsWhyUnlessItIsSilent) {
    RecordingExecutors executors;
    // No document: Save and Copy are unavailable.
    EXPECT_EQ(Keys().DispatchKey(4, 'S'), 1);
    EXPECT_TRUE(host.optional.empty());
    EXPECT_EQ(Keys().DispatchKey(4, 'C'), 1);
    ASSERT_EQ(host.optional.size(), 1u);
    // GetUnavailableReasonText takes no command, so Copy's state is asked for right before the
    // reason is read into the expected text. The leading 52 is the message index, which the fake
    // host puts before the text.
    EXPECT_FALSE(Manager().IsCommandEnabled(3340));
    const std::string expected = "52: The \"" + Manager().GetCommandHint(3340, 2) +
                                 "\" command is currently unavailable because " +
                                 Manager().GetUnavailableReasonText() + ".";
    EXPECT_EQ(host.optional[0], expected);
    EXPECT_TRUE(RecordingExecutors::ran().empty());
    // Without a document nothing else is looked up: an unbound key is not taken.
    EXPECT_EQ(Keys().DispatchKey(0, 'Q'), 0);
}

TEST_F(HotKeysTest, AltNumpadDigitsTypeACharacterAndAltXConverts) {
    OpenDocument();
    RecordingExecutors executors;
    // The low bit of the state byte is the toggle, so this turns NumLock on without holding the
    // key down.
    SetKey(VK_NUMLOCK, 0x01);
    // The digits 6 and 5 are collected while Alt stays down, and nothing is inserted until Alt is
    // released. The host then gets the text "65" in one call and turns it into a character itself.
    for (BYTE digit : {BYTE(VK_NUMPAD0 + 6), BYTE(VK_NUMPAD0 + 5)}) {
        TMessage m = KeyMessage(WM_SYSKEYDOWN, digit, kAltKeyData);
        Keys().HandleSysKeyDown(m);
        EXPECT_EQ(m.Result, 1);
        EXPECT_TRUE(Keys().numpadEntryPending);
        // The digit's character that follows is no Alt+digit (no window switch, no message).
        TMessage typed = KeyMessage(WM_SYSCHAR, '0' + (digit - VK_NUMPAD0), kAltKeyData);
        Keys().HandleSysChar(typed);
        EXPECT_EQ(typed.Result, 1);
    }
    EXPECT_TRUE(host.optional.empty());
    // The release of Alt (VK_MENU) ends the entry: it hands over the digits and resets
    // collectingDigits, so that the next Alt+key starts afresh.
    TMessage up = KeyMessage(WM_SYSKEYUP, VK_MENU, kAltKeyData);
    Keys().HandleSysKeyUp(up);
    EXPECT_EQ(host.inserted, std::vector<std::u16string>{u"65"});
    EXPECT_TRUE(RecordingExecutors::ran().empty());  // Alt+5 and Alt+6 were not run
    EXPECT_FALSE(Keys().collectingDigits);

    TMessage x = KeyMessage(WM_SYSKEYDOWN, 'X', kAltKeyData);
    Keys().HandleSysKeyDown(x);
    EXPECT_EQ(x.Result, 1);
    EXPECT_EQ(host.conversions, 1);
    // The character notification that follows does nothing more.
    TMessage ch = KeyMessage(WM_SYSCHAR, 'x', kAltKeyData);
    Keys().HandleSysChar(ch);
    EXPECT_EQ(ch.Result, 1);
    EXPECT_TRUE(RecordingExecutors::ran().empty());

    // Once Alt+X is bound, its command wins over the built-in conversion, so the conversion count
    // stays at 1.
    Keys().AddCommandKey(3740, MakeHotKey(kAlt, 'X'));
    TMessage bound = KeyMessage(WM_SYSKEYDOWN, 'X', kAltKeyData);
    Keys().HandleSysKeyDown(bound);
    EXPECT_EQ(bound.Result, 1);
    EXPECT_EQ(host.conversions, 1);
    EXPECT_EQ(RecordingExecutors::ran(), std::vector<commands::CommandId>{3740});
}

TEST_F(HotKeysTest, SystemCharactersAreDispatchedAsTheirKeys) {
    OpenDocument();
    RecordingExecutors executors;
    // Alt+= arrives as the character '=' (0x3D), which the table binds for this reason.
    TMessage down = KeyMessage(WM_SYSKEYDOWN, 0xBB, kAltKeyData);
    // Bit 0 of flags marks a key that found its target. A key press clears it first, as Alt+Q
    // shows further down, so finding it set after Alt+= means that this key set it again.
    Keys().flags |= 1;
    Keys().HandleSysKeyDown(down);
    EXPECT_EQ(Keys().flags & 1, 1);  // Alt+= (0xBB) itself ran 4120
    RecordingExecutors::ran().clear();
    // With the mark still set, the character would count as part of the key already handled and
    // would run nothing. Clearing it makes '=' arrive as if its key press had not been taken.
    Keys().flags = 0;
    TMessage ch = KeyMessage(WM_SYSCHAR, '=', kAltKeyData);
    Keys().HandleSysChar(ch);
    EXPECT_EQ(ch.Result, 1);
    EXPECT_EQ(RecordingExecutors::ran(), std::vector<commands::CommandId>{4120});
    TMessage key = KeyMessage(WM_SYSKEYDOWN, 'Q', kAltKeyData);
    Keys().HandleSysKeyDown(key);  // clears the consumed mark of the last key
    EXPECT_EQ(key.Result, 0);
    TMessage unbound = KeyMessage(WM_SYSCHAR, 'q', kAltKeyData);
    Keys().HandleSysChar(unbound);
    EXPECT_EQ(unbound.Result, 0);  // left to the menus' access keys
}

TEST_F(HotKeysTest, TooManyAltDigitsTypeNothing) {
    OpenDocument();
    SetKey(VK_NUMLOCK, 0x01);
    // Twelve digits are too many for a character code. The whole entry is dropped when Alt is
    // released, not cut to its first digits.
    for (int i = 0; i < 12; ++i) {
        TMessage m = KeyMessage(WM_SYSKEYDOWN, VK_NUMPAD0 + 9, kAltKeyData);
        Keys().HandleSysKeyDown(m);
    }
    TMessage up = KeyMessage(WM_SYSKEYUP, VK_MENU, kAltKeyData);
    Keys().HandleSysKeyUp(up);
    EXPECT_TRUE(host.inserted.empty());
}

TEST_F(HotKeysTest, UserRecordsReplaceTheDefaultKeysOfTheirCommand) {
    THotKeyManager& keys = Keys();
    // A record is a command, a key count and that many key codes, each as four bytes with the
    // lowest first: 0x0C, 0x0D is 0x0D0C, or 3340. A count of 0 takes all keys from the command,
    // so neither Ctrl+C nor Ctrl+Ins finds Copy and its caption gets no key text.
    keys.bindings = {0x0C, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // {3340, 0} and a zero tail
    EXPECT_EQ(keys.FindCommand(0x4304), -1);
    EXPECT_EQ(keys.FindCommand(0x2D04), -1);
    EXPECT_EQ(keys.MenuCaptionWithKey(3340, "&Copy"), "&Copy");
    EXPECT_EQ(keys.MenuCaptionWithKey(180, "&Save"), "&Save\tCtrl+S");

    keys.bindings = {0x0C, 0x0D, 0, 0, 1, 0, 0, 0, 0x05, 0x43, 0, 0};  // {3340, 1, Ctrl+Shift+C}
    // A user record also wins over another command's default: Ctrl+Shift+C belongs to 12020 until
    // Copy claims it, and goes back to 12020 once the record is gone.
    EXPECT_EQ(keys.FindCommand(0x4305), 3340);
    EXPECT_EQ(keys.FindCommand(0x4304), -1);

    // Restore All leaves four zero bytes: no record.
    keys.bindings = {0, 0, 0, 0};
    EXPECT_EQ(keys.FindCommand(0x4304), 3340);
    EXPECT_EQ(keys.FindCommand(0x4305), 12020);

    // A record whose key count runs past the block ends the store there.
    keys.bindings = {0xB4, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x71, 0, 0, 0x0C, 0x0D, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x43};
    // The first record gives 180 the single key 0x7100. The second claims 0x7FFFFFFF keys with
    // only one byte left, so it is ignored and Copy keeps its defaults. Ctrl+S then finds nothing,
    // because the record for 180 replaced its defaults instead of adding to them.
    EXPECT_EQ(keys.GetCommandKeys(180), std::vector<HotKeyCode>{0x7100});
    EXPECT_EQ(keys.GetCommandKeys(3340), (std::vector<HotKeyCode>{0x4304, 0x2D04}));
    EXPECT_EQ(keys.FindCommand(0x5304), -1);
}

TEST_F(HotKeysTest, AddingAndRemovingKeysStoresRecordsAtTheFront) {
    THotKeyManager& keys = Keys();
    // The first change to a command copies its default keys into a record and applies the change
    // there. Save keeps one key, which takes 4 + 4 + 4 = 12 bytes; Copy gets a third, which takes
    // 4 + 4 + 12 = 20. Ctrl+S has to leave Save before Copy takes it, as one key should lead to
    // one command.
    keys.RemoveCommandKey(180, 0x5304);
    keys.AddCommandKey(3340, 0x5304);
    EXPECT_EQ(keys.GetCommandKeys(180), std::vector<HotKeyCode>{0x7100});
    EXPECT_EQ(keys.GetCommandKeys(3340), (std::vector<HotKeyCode>{0x4304, 0x2D04, 0x5304}));
    EXPECT_EQ(keys.FindCommand(0x5304), 3340);
    // The newest record comes first; the zero tail stays behind the records.
    EXPECT_EQ(keys.bindings.size(), 4u + 20u + 12u);
    EXPECT_EQ(keys.bindings[0], 0x0C);
    // Deleting both records leaves just the four zero bytes of the tail, which read as no record.
    keys.DeleteBinding(180);
    keys.DeleteBinding(3340);
    EXPECT_EQ(keys.bindings, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST_F(HotKeysTest, ValueAndSymbolKeys) {
    THotKeyManager& keys = Keys();
    // A value is either a text, as for font names, or a number, as for font sizes.
    commands::TVarCommand_Param arial{u"Arial", 0}, size{u"", 24};
    keys.AddValueKey(commands::kFontNames, arial, 0x4404);
    keys.AddValueKey(commands::kFontSizes, size, 0x594B04);
    // A line is the value, a tab and the key code in decimal: 0x4404 is 68 * 256 + 4 = 17412.
    EXPECT_EQ(keys.valueKeys[0], std::vector<std::string>{"Arial\t17412"});
    EXPECT_EQ(keys.valueKeys[1], std::vector<std::string>{"24\t5851908"});
    commands::ValueKeyHit hit = keys.FindValueKey(0x594B04);
    EXPECT_EQ(hit.list, 1);
    EXPECT_EQ(hit.line, 0);
    EXPECT_EQ(hit.value.number, 24);
    int line = 0;
    EXPECT_EQ(keys.FindValueKeyByValue(commands::kFontNames, arial, line), 0x4404u);
    EXPECT_EQ(line, 0);
    // A value that is not found gives key 0 and sets the line to -1, so the 0 left by the search
    // before does not linger.
    EXPECT_EQ(keys.FindValueKeyByValue(commands::kFontNames, {u"arial", 0}, line), 0u);  // case counts
    EXPECT_EQ(line, -1);
    keys.valueKeys[2] = {"red\t123", "-16777216\t2052"};
    EXPECT_EQ(keys.FindValueKey(123).line, -1);  // a value that is no number never matches its list
    EXPECT_EQ(keys.FindValueKey(2052).value.number, -16777216);

    // A symbol line is font, character code and key code, separated by tabs. Both lines hold the
    // same key on purpose.
    keys.symbolKeys = {"Symbol\t945\t1604", "Wingdings\t61548\t1604"};
    std::int32_t character = 0;
    std::u16string font;
    EXPECT_EQ(keys.FindSymbolKey(1604, character, font), 1);  // the last line wins
    EXPECT_EQ(font, u"Wingdings");
    EXPECT_EQ(keys.FindSymbolKeyBySymbol(945, u"Symbol", line), 1604u);
    EXPECT_EQ(line, 0);
}

TEST_F(HotKeysTest, KeysInADocumentReachSymbolsAndDropDamagedLines) {
    model::TDoc& document = OpenDocument();
    (void)document;
    THotKeyManager& keys = Keys();
    // Only the first line is whole. The others have an empty font, the character code 12, a code
    // that is no number, and a field too few; the dispatch drops them from the list and still
    // finds the symbol.
    keys.symbolKeys = {"Symbol\t945\t" + std::to_string(MakeHotKey(kCtrl | kAlt, 'Q')), "\t945\t1", "Symbol\t12\t1",
                       "Symbol\tx\t1", "only two\t1"};
    EXPECT_EQ(keys.DispatchKey(kCtrl | kAlt, 'Q'), 1);
    EXPECT_EQ(keys.symbolKeys.size(), 1u);
    EXPECT_EQ(keys.flags & 1, 1);

    // A palette item's key is compared with all its modifiers, so adding Shift below leaves the
    // key untaken.
    host.palette = {{3, u"Heading", MakeHotKey(kCtrl | kAlt, 'W')}};
    EXPECT_EQ(keys.DispatchKey(kCtrl | kAlt, 'W'), 1);
    EXPECT_EQ(host.appliedPalette, std::vector<int>{3});
    EXPECT_EQ(keys.DispatchKey(kCtrl | kAlt | kShift, 'W'), 0);
}

TEST_F(HotKeysTest, ValueKeysRunTheirValueCommandsOrPickAColour) {
    model::TDoc& document = OpenDocument();
    RecordingExecutors executors;
    THotKeyManager& keys = Keys();
    keys.valueKeys[0] = {"Arial\t" + std::to_string(MakeHotKey(kCtrl | kAlt, 'A'))};
    keys.valueKeys[1] = {"24\t" + std::to_string(MakeHotKey(kCtrl | kAlt, 'B'))};
    keys.valueKeys[2] = {"255\t" + std::to_string(MakeHotKey(kCtrl | kAlt, 'E'))};
    keys.valueKeys[3] = {"-16777216\t" + std::to_string(MakeHotKey(kCtrl | kAlt, 'G'))};
    // Font names and sizes run a value command. A colour key sets the current colour in every row;
    // what runs besides depends on the mouse mode and the selection: 705 in mode 0, 12520 in mode
    // 5 with a selection, and nothing in mode 4 without one.
    const struct {
        const char* name;
        std::uint8_t key;
        int mouseMode;
        bool selection;
        std::vector<commands::CommandId> ran;
        const char* color;
    } rows[] = {
        {"font name", 'A', 0, false, {212100}, nullptr},
        {"font size", 'B', 0, false, {212200}, nullptr},
        {"font colour picks the tool", 'E', 0, false, {705}, "font 255"},
        {"font colour with the tool applies", 'E', 5, true, {12520}, "font 255"},
        {"highlight without a selection", 'G', 4, false, {}, "highlight -16777216"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingExecutors::ran().clear();
        host.colors.clear();
        shell.mouseMode = row.mouseMode;
        Select(document, 0, 0, 0, row.selection ? 5 : 0);
        // The mouse mode and the selection were just changed, so states cached for the row before
        // must not be used for this one.
        Manager().InvalidateStateCache();
        EXPECT_EQ(keys.DispatchKey(kCtrl | kAlt, row.key), 1);
        EXPECT_EQ(RecordingExecutors::ran(), row.ran);
        EXPECT_EQ(host.colors, row.color ? std::vector<std::string>{row.color} : std::vector<std::string>{});
    }
    // One refresh for each of the three colour rows; the font rows ask for none.
    EXPECT_EQ(host.refreshes, 3);
}

// Letters are left out alone, with Shift and with Ctrl+Alt, even where no command holds them,
// since those combinations may type characters.
TEST_F(HotKeysTest, FreeKeysLeaveOutTypingBoundAndReservedKeys) {
    std::vector<HotKeyCode> free;
    Keys().CollectFreeKeys(free, false);
    auto offered = [&](HotKeyCode code) { return std::find(free.begin(), free.end(), code) != free.end(); };
    for (std::uint32_t letter = 'A'; letter <= 'Z'; ++letter) {
        EXPECT_FALSE(offered(MakeHotKey(0, letter)));
        EXPECT_FALSE(offered(MakeHotKey(kShift, letter)));
        EXPECT_FALSE(offered(MakeHotKey(kCtrl | kAlt, letter)));
    }
    EXPECT_FALSE(offered(0x4304));  // Ctrl+C is bound
    EXPECT_FALSE(offered(0x7304));  // Ctrl+F4 is reserved
    EXPECT_FALSE(offered(0x7000));  // F1 is bound
    EXPECT_TRUE(offered(0x7300));   // F4 and F11 are not
    EXPECT_TRUE(offered(0x7A00));
    EXPECT_TRUE(offered(0x3304));  // Ctrl+3
    // Without the second argument set, no code has a second key in its third byte.
    EXPECT_FALSE(std::any_of(free.begin(), free.end(), [](HotKeyCode c) { return c >> 16; }));

    // 13060 is 0x3304, which was offered above. Keys held by value lines count as bound, just like
    // those of commands.
    Keys().valueKeys[0] = {"Arial\t13060"};  // Ctrl+3 bound to a font
    std::vector<HotKeyCode> chords;
    Keys().CollectFreeKeys(chords, true);
    EXPECT_FALSE(std::find(chords.begin(), chords.end(), 0x3304u) != chords.end());
    EXPECT_TRUE(std::find(chords.begin(), chords.end(), 0x514B04u) != chords.end());   // Ctrl+K, Q
    EXPECT_FALSE(std::find(chords.begin(), chords.end(), 0x594B04u) != chords.end());  // Ctrl+K, Y
}

TEST_F(HotKeysTest, SystemWideKeysAreBookkeptAndEscIsRegisteredOnce) {
    THotKeyManager& keys = Keys();
    keys.AddCommandKey(845, MakeHotKey(kCtrl | kAlt, 'N'));
    keys.RegisterSystemHotKeys(commands::kSystemWideCommands);
    // Of the commands in the list only those with a key are registered, and the ids are kept so
    // that they can be released later.
    EXPECT_EQ(keys.registeredIds, std::vector<commands::CommandId>{845});
    keys.UnregisterSystemHotKeys();
    EXPECT_TRUE(keys.registeredIds.empty());
    keys.RegisterSystemHotKeys({100, 642});  // 642 has no key
    EXPECT_EQ(keys.registeredIds, std::vector<commands::CommandId>{100});

    keys.RegisterEscapeHotKey();
    // The second call changes nothing, and a single release is enough: the state is a flag, not a
    // count.
    keys.RegisterEscapeHotKey();
    EXPECT_TRUE(keys.escRegistered);
    keys.UnregisterEscapeHotKey();
    EXPECT_FALSE(keys.escRegistered);
}

}  // namespace
}  // namespace commands_test
