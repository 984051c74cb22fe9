// The hot keys' values in section "General" survive a settings round trip byte for byte.
#include "shell/settings/HotKeySettingsOwner.h"

#include <gtest/gtest.h>

#include "../ProgramWorld.h"
#include "commands/HotKeys.h"
#include "framework/Utf8.h"
#include "shell/folders/DesktopPlaces.h"

namespace {

class HotKeySettingsOwnerTest : public ProgramWorld {
protected:
    std::string UserPath(const std::string& name) {
        return WideToUtf8(GetProgramFolder(kUserFilesFolder) + Utf8ToWide(name));
    }
    // The lines of section General that start with one of the hot-key keys.
    static std::vector<std::string> HotKeyLines(const std::string& file) {
        // The file must contain [General]: without it begin is npos and substr throws
        // std::out_of_range. The section runs to the next line that opens with a bracket, or to
        // the end of the file.
        std::vector<std::string> lines;
        const std::size_t begin = file.find("[General]");
        const std::size_t end = file.find("\r\n[", begin);
        const std::string general = file.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        for (const char* key : {"HotKeyOverridesEx=", "ComplexCmdHotKeys0=", "ComplexCmdHotKeys1=",
                                "ComplexCmdHotKeys2=", "ComplexCmdHotKeys3=", "SymbolHotKeys=", "FavSymbols="}) {
            // Searching with the line break in front matches a key just at the start of a line.
            // The + 2 below skips that break. On a last line without a break the length becomes
            // huge, and substr cuts it at the end of the text. A missing key still gets an entry,
            // so the positions in the result stay fixed.
            const std::size_t at = general.find(std::string("\r\n") + key);
            lines.push_back(at == std::string::npos ? std::string(key) + "(absent)"
                                                    : general.substr(at + 2, general.find("\r\n", at + 2) - at - 2));
        }
        return lines;
    }
};

TEST_F(HotKeySettingsOwnerTest, TheStoreAndTheKeyListsSurviveASettingsRoundTrip) {
    const std::vector<std::string> stored = {
        // {180, 1, F2} then {3340, 3, Ctrl+C, Ctrl+Ins, Ctrl+S}, then the zero tail.
        "HotKeyOverridesEx=b400000001000000007100000c0d00000300000004430000042d00000453000000000000",
        "ComplexCmdHotKeys0=Arial\t17412||Courier New\t5851908",
        "ComplexCmdHotKeys1=24\t13060",
        "ComplexCmdHotKeys2=-16777216\t13572",
        "ComplexCmdHotKeys3=65535\t14084",
        "SymbolHotKeys=Symbol\t945\t1604||Wingdings\t61548\t1860",
        "FavSymbols=Symbol\t945||Wingdings\t61548",
    };
    // Breaks go before the lines, not after them, so the last value ends with the file.
    std::string file = "[General]";
    for (const std::string& line : stored)
        file += "\r\n" + line;
    testing_support::WriteFile(WideToUtf8(DefaultSettingsFile()), file);

    commands::CreateHotKeyManager();
    TOptionsHolder& holder = GetOptionsHolder();
    // The storage is closed once the file has been written and before loading, here and again
    // before the second load below.
    holder.CloseStorage();
    LoadAndRegisterHotKeySettings();
    TOptions options;
    holder.LoadAll(options);
    commands::THotKeyManager& keys = commands::HotKeyManager();
    // This key code belongs to command 3340 while the stored overrides are in force; after they
    // are cleared below, the same code finds command 180.
    EXPECT_EQ(keys.FindCommand(0x5304), 3340);
    EXPECT_EQ(keys.GetCommandKeys(180), std::vector<commands::HotKeyCode>{0x7100});
    EXPECT_EQ(keys.FindValueKey(5851908).value.text, u"Courier New");

    // Saved under another name, so the comparison reads what was written and not the input file.
    ASSERT_TRUE(holder.SaveToIni(options, GetProgramFolder(kUserFilesFolder) + u"saved.ini"));
    EXPECT_EQ(HotKeyLines(testing_support::ReadFile(UserPath("saved.ini"))), stored);

    // Restore All leaves four zero bytes, which are written and read back as no record.
    keys.bindings = {0, 0, 0, 0};
    // Just the value lists are emptied. symbolKeys stays filled, which is why two symbol entries
    // are still expected after the reload.
    for (auto& list : keys.valueKeys)
        list.clear();
    ASSERT_TRUE(holder.SaveToIni(options, DefaultSettingsFile()));
    const std::vector<std::string> cleared = HotKeyLines(testing_support::ReadFile(WideToUtf8(DefaultSettingsFile())));
    EXPECT_EQ(cleared[0], "HotKeyOverridesEx=00000000");
    // An empty list writes no line, while the bindings are written even when they hold nothing but
    // the zero bytes.
    EXPECT_EQ(cleared[1], "ComplexCmdHotKeys0=(absent)");
    holder.CloseStorage();
    // Loads into the same manager, so the reference taken above stays valid until
    // DestroyHotKeyManager.
    LoadAndRegisterHotKeySettings();
    EXPECT_EQ(keys.bindings, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(keys.FindCommand(0x5304), 180);
    EXPECT_EQ(keys.symbolKeys.size(), 2u);

    // The slot is unregistered and the storage closed while the manager still exists.
    holder.Unregister(SettingsSlot::HotKeys);
    holder.CloseStorage();
    commands::DestroyHotKeyManager();
}

// A key with an empty value and keys missing from the file both have to work. The empty bindings
// value comes out as the same four zero bytes that a cleared record has.
TEST_F(HotKeySettingsOwnerTest, AbsentValuesLeaveNoRecordAndEmptyLists) {
    testing_support::WriteFile(WideToUtf8(DefaultSettingsFile()), "[General]\r\nHotKeyOverridesEx=");
    commands::CreateHotKeyManager();
    GetOptionsHolder().CloseStorage();
    LoadAndRegisterHotKeySettings();
    commands::THotKeyManager& keys = commands::HotKeyManager();
    EXPECT_EQ(keys.bindings, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(keys.symbolKeys.empty());
    EXPECT_TRUE(keys.valueKeys[0].empty());
    GetOptionsHolder().Unregister(SettingsSlot::HotKeys);
    GetOptionsHolder().CloseStorage();
    commands::DestroyHotKeyManager();
}

}  // namespace
