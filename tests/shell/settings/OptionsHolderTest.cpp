/*
 * Takes settings through rounds of load and save against real files in a test world, and compares
 * what was written as parsed maps of sections and keys. A typical test writes a settings file,
 * lets LoadAll fill a TOptions, checks its fields, saves, and reads the file back. Two places must
 * be kept apart: the user's files folder and the config home, where SaveAtExit writes when no
 * switch is set. The later tests also call helpers below that level directly, for window
 * placement, control board pages and document blobs.
 */
#include "shell/settings/OptionsHolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <zlib.h>

#include "../ProgramWorld.h"
#include "framework/Registry.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "model/TextExtraction.h"
#include "platform/Registry.h"
#include "shell/folders/DesktopPlaces.h"
#include "shell/settings/IniFile.h"
#include "shell/settings/OptionBits.h"

namespace {

using IniMap = std::map<std::string, std::map<std::string, std::string>>;

// The sections and keys of a written settings file, for comparing whole files.
IniMap ParseIni(const std::string& bytes) {
    IniMap result;
    std::string section;
    // A leading byte order mark is skipped; left in, it would stand before the first '[' and that
    // header would not be recognised as a section.
    std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line[0] == '[') {
            section = line.substr(1, line.size() - 2);
            // Naming the section creates it, so a header without keys still shows in the map and
            // counts when two files are compared.
            result[section];
        } else if (const std::size_t eq = line.find('='); eq != std::string::npos) {
            result[section][line.substr(0, eq)] = line.substr(eq + 1);
        }
        start = end + 2;
    }
    return result;
}

// Saves a fixed text whatever it loaded, so "layout" in a file proves that SaveSettings ran.
class Owner : public TSettingsSectionOwner {
public:
    void LoadSettings(TSettingsStorage& storage) override { loaded = storage.ReadRawString("Toolbars"); }
    void SaveSettings(TSettingsStorage& writer) override { writer.WriteString("Toolbars", "layout"); }
    // Differs from the empty text a missing key gives, so a test can tell a load without a value
    // from no load at all.
    std::string loaded = "unset";
};

// UserFile, UserPath and ReadSaved work in the user's files folder; SettingsPath, WriteSettings
// and ReadSettings work in the config home. File names are appended directly, so GetProgramFolder
// has to end its result with a separator.
class OptionsHolderTest : public ProgramWorld {
protected:
    std::u16string UserFile(const std::string& name) { return GetProgramFolder(kUserFilesFolder) + Utf8ToWide(name); }
    std::string UserPath(const std::string& name) { return WideToUtf8(UserFile(name)); }
    // The settings file of an installed copy, among the settings of the config home.
    std::string SettingsPath() { return WideToUtf8(DefaultSettingsFile()); }
    void WriteSettings(const std::string& bytes) { testing_support::WriteFile(SettingsPath(), bytes); }
    IniMap ReadSaved(const std::string& name) { return ParseIni(testing_support::ReadFile(UserPath(name))); }
    IniMap ReadSettings() { return ParseIni(testing_support::ReadFile(SettingsPath())); }
};

TEST_F(OptionsHolderTest, NoSettingsFileGivesDefaultsAndSaveWritesWholeFile) {
    TOptionsHolder holder;
    Owner toolbars;
    // Registered before LoadAll, because the load is what calls the owner.
    holder.Register(SettingsSlot::Toolbars, &toolbars);
    TOptions o;
    holder.LoadAll(o);
    EXPECT_EQ(toolbars.loaded, "");
    EXPECT_EQ(o.GeneralFlags, 0x250139F0u);
    EXPECT_EQ(o.EditFlags, 0x2095BFu);
    // Web and mail addresses count as one word by default.
    EXPECT_TRUE(model::TokenNavigation());
    EXPECT_EQ(o.LoadSaveFlags, 0x5AB3u);
    EXPECT_EQ(o.AutoSave, 3);
    EXPECT_EQ(o.Histories, 10);
    EXPECT_EQ(o.FontSizes, DefaultFontSizes());
    EXPECT_EQ(o.ColPal.size(), 73u);
    EXPECT_EQ(o.ColPal[0], kAutomaticColor);
    EXPECT_EQ(o.ColPal[2], 0x4F4F2Fu);
    EXPECT_EQ(o.OptMsgs.size(), kOptMsgsSize);
    EXPECT_EQ(o.SCFlags, 0x01F0u | option_bits::kSpellAlwaysOn);
    EXPECT_EQ(o.BackupFolder, UserFile("Backup"));
    EXPECT_TRUE(FolderExists(o.BackupFolder));
    EXPECT_EQ(o.AutoCorrectFileExts.size(), 35u);
    EXPECT_EQ(o.TxtLineEnd, 2);  // new text files end their lines with LF

    ASSERT_TRUE(holder.SaveAtExit(o));
    IniMap first = ReadSettings();
    EXPECT_EQ(first["General"]["LastRunVer"], "40202002");
    // Saving counts the run: a fresh start is written as 1, a loaded 7 as 8.
    EXPECT_EQ(first["General"]["RunCount"], "1");
    EXPECT_EQ(first["General"]["Toolbars"], "layout");
    EXPECT_EQ(first["LoadSave"]["AutoSave"], "3");
    // The 35 default extensions are not spelled out; a lone dot stands for them.
    EXPECT_EQ(first["Autocorrect"]["FileExts"], ".");
    for (const char* section : {"General", "TOC", "Envelopes", "MainWnd", "NewDocParams", "Preview",
                                "FindReplace", "View", "Edit", "LoadSave", "Print", "Autocorrect",
                                "SaveAsWeb", "ClipLib", "DateTime", "OverusedWords"})
        EXPECT_TRUE(first.count(section)) << section;
    // Keys equal to their defaults are left out.
    EXPECT_FALSE(first["General"].count("FontSizes"));
    EXPECT_FALSE(first["General"].count("HRProps"));
    EXPECT_EQ(o.HRProps, "{\\sp{\\sn fillColor}{\\sv 8421504}}{\\sp{\\sn alignHR}{\\sv 1}}");
    EXPECT_FALSE(first.count("ColorScheme"));  // the built-in palette and no custom colours
    EXPECT_FALSE(first["Print"].count("BookletSize"));

    // Loading the file and saving it again writes the same keys, one run later.
    TOptionsHolder second;
    TOptions reloaded;
    second.LoadAll(reloaded);
    EXPECT_EQ(reloaded.RunCount, 1);
    ASSERT_TRUE(second.SaveToIni(reloaded, UserFile("again.ini")));
    IniMap again = ReadSaved("again.ini");
    EXPECT_EQ(again["General"]["RunCount"], "2");
    // Two differences are expected and evened out before the maps are compared: the run counter
    // has moved on, and second has no owner registered to write "layout".
    again["General"]["RunCount"] = "1";
    again["General"]["Toolbars"] = "layout";
    EXPECT_EQ(again, first);
}

// An installed copy keeps its settings in the config home, never among the user's documents;
// a file an earlier version left there is read once and saved to the new place.
TEST_F(OptionsHolderTest, SettingsLiveInTheConfigHomeAndOldOnesMoveThere) {
    EXPECT_EQ(SettingsPath(), WideToUtf8(GetProgramFolder(kUserDataFolder)) + "Quillora.ini");
    EXPECT_NE(SettingsPath().find("/.config/quillora/"), std::string::npos) << SettingsPath();
    // This test puts no file in the config home, so the 7 read below must come from the old place;
    // the save then writes 8 to the new one.
    testing_support::WriteFile(UserPath("Quillora.ini"), "[General]\r\nRunCount=7");
    TOptionsHolder holder;
    TOptions o;
    holder.LoadAll(o);
    EXPECT_EQ(o.RunCount, 7);
    ASSERT_TRUE(holder.SaveAtExit(o));
    EXPECT_EQ(ReadSettings()["General"]["RunCount"], "8");
    EXPECT_EQ(testing_support::ReadFile(UserPath("Quillora.ini")), "[General]\r\nRunCount=7") << "the old file is left";
}

TEST_F(OptionsHolderTest, EveryStoredValueSurvivesLoadAndSave) {
    // A file with a value other than the default in nearly every key: what is read must be
    // written back the same, so no setting is lost or changed by a run of the program.
    const std::string fixture = testing_support::ReadFile(testing_support::TestDataPath("FullSettings.ini"));
    WriteSettings(fixture);
    TOptionsHolder holder;
    TOptions o;
    holder.LoadAll(o);
    EXPECT_EQ(o.DefZoom, -3);
    EXPECT_EQ(o.CBPage[0], 3);
    EXPECT_EQ(o.CBPage[1], 5);
    EXPECT_EQ(o.Paths[1], u"/tmp/docs");
    EXPECT_EQ(o.RetAddr, u"Me\r\n1 Main Street");  // kept on one line, read back whole
    ASSERT_TRUE(holder.SaveToIni(o, UserFile("saved.ini")));
    IniMap expected = ParseIni(fixture);
    IniMap saved = ReadSaved("saved.ini");
    EXPECT_EQ(saved["General"]["RunCount"], "5");
    saved["General"]["RunCount"] = "4";
    // Compared in both directions: the first inner loop finds values lost or changed, the second
    // finds keys the fixture does not have. A missing key reads as an empty text, because
    // operator[] creates it.
    for (auto& [section, keys] : expected) {
        for (auto& [key, value] : keys)
            EXPECT_EQ(saved[section][key], value) << section << "/" << key;
        for (auto& [key, value] : saved[section])
            EXPECT_TRUE(keys.count(key)) << "extra " << section << "/" << key << "=" << value;
    }
}

TEST_F(OptionsHolderTest, SwitchesChooseTheStorage) {
    WriteSettings("[LoadSave]\r\nAutoSave=9");
    {
        TOptionsHolder holder;
        holder.Switches.dontLoadSettings = true;
        TOptions o;
        holder.LoadAll(o);
        EXPECT_EQ(o.AutoSave, 3);
    }
    {
        TOptionsHolder holder;
        TOptions o;
        holder.LoadAll(o);
        EXPECT_EQ(o.AutoSave, 9);
    }
    {
        // A named file that is missing is reported, and the program goes on with defaults.
        TOptionsHolder holder;
        holder.Switches.hasSettingsFileName = true;
        // A relative name is taken from the user's files folder, as the path in the error text
        // shows.
        holder.Switches.settingsFileName = u"missing.ini";
        TOptions o;
        holder.LoadAll(o);
        EXPECT_EQ(o.AutoSave, 3);
        ASSERT_EQ(holder.Errors.size(), 1u);
        EXPECT_EQ(holder.Errors[0], u"Cannot open file \"" + UserFile("missing.ini") + u"\".");
        holder.Switches.dontSaveSettings = true;
        EXPECT_FALSE(holder.SaveAtExit(o));
        EXPECT_FALSE(std::filesystem::exists(UserPath("missing.ini")));
    }
}

TEST_F(OptionsHolderTest, OlderInstallationsRegistryIsReadAndSavedAsFile) {
    // No settings file is written here, so LoadAll falls back to the registry, which this call
    // puts into a file of the test world.
    platform::SetRegistryFile(Root() + "/registry.txt");
    {
        TRegistry seed;
        // In the registry the version and the run counter sit under Internal; they belong to the
        // General section of the new file.
        ASSERT_TRUE(seed.OpenKey("\\Software\\Quillora Word Processor\\Internal"));
        seed.WriteInteger("LastRunVer", 40100000);
        seed.WriteInteger("RunCount", 3);
        ASSERT_TRUE(seed.OpenKey("\\Software\\Quillora Word Processor\\LoadSave"));
        seed.WriteInteger("AutoSave", 7);
    }
    TOptionsHolder holder;
    TOptions o;
    holder.LoadAll(o);
    // The registry is taken away before the save, so the values below have to come from what was
    // loaded.
    platform::SetRegistryFile("");
    EXPECT_EQ(o.LastRunVer, 40100000);
    EXPECT_EQ(o.RunCount, 3);
    EXPECT_EQ(o.AutoSave, 7);
    ASSERT_TRUE(holder.SaveAtExit(o));
    IniMap saved = ReadSettings();
    EXPECT_EQ(saved["General"]["RunCount"], "4");
    EXPECT_EQ(saved["LoadSave"]["AutoSave"], "7");
}

TEST_F(OptionsHolderTest, OldRegistryStyleFileLoadsAndSavesInNewFormat) {
    WriteSettings(testing_support::ReadFile(testing_support::TestDataPath("OldSettings.ini")));
    TOptionsHolder holder;
    TOptions o;
    holder.LoadAll(o);
    EXPECT_EQ(o.LastRunVer, 40200003);
    EXPECT_EQ(o.RunCount, 7);
    EXPECT_EQ(o.GeneralFlags, 0x25000000u);  // 25 and 27 cleared; 24, 26 and 29 set
    EXPECT_EQ(o.SavedSearches, "first||second");
    EXPECT_EQ(o.Histories, 5);
    EXPECT_EQ(o.FavFonts, (std::vector<std::string>{"Courier New", "Verdana"}));
    EXPECT_EQ(o.SCFlags, 0x120u);
    EXPECT_EQ(o.TocTitle, u"Übersicht");
    EXPECT_EQ(o.FindHistory, (std::vector<std::u16string>{u"needle", u"haystack"}));
    EXPECT_EQ(o.Toolbars, (std::array<std::uint8_t, 3>{2, 1, 2}));
    EXPECT_EQ(o.DocBar, (std::array<std::uint8_t, 3>{0, 3, 4}));
    EXPECT_EQ(o.ControlBoard, (std::array<std::uint8_t, 2>{1, 1}));
    EXPECT_EQ(o.CaretFlags, (std::array<std::uint8_t, 4>{3, 4, 6, 2}));
    EXPECT_EQ(o.InsPgNum, (std::array<std::uint8_t, 3>{0, 4, 0}));
    ASSERT_EQ(holder.Recent(kRecentDocs).GetCount(), 1);
    EXPECT_EQ(holder.Recent(kRecentDocs).GetWide(0), u"/tmp/old-recent.rtf");

    ASSERT_TRUE(holder.SaveAtExit(o));
    IniMap saved = ReadSettings();
    for (const auto& [section, keys] : saved)
        EXPECT_EQ(section.find("\\Software"), std::string::npos) << section;
    EXPECT_EQ(saved["General"]["LastRunVer"], "40202002");
    EXPECT_EQ(saved["General"]["SavedSearches"], "first||second");
    EXPECT_EQ(saved["TOC"]["Title"], "Übersicht");
    // Three bytes are packed into one number, the first one lowest: 2 + 1 * 256 + 2 * 65536 =
    // 131330.
    EXPECT_EQ(saved["View"]["Toolbars"], std::to_string(2 | 1 << 8 | 2 << 16));
    // Keys of the recent list count from 1, while GetWide counts from 0.
    EXPECT_EQ(saved["RecentDocs"]["1"], "/tmp/old-recent.rtf");

    TOptionsHolder next;
    TOptions again;
    next.LoadAll(again);
    EXPECT_EQ(again.RunCount, 8);
    EXPECT_EQ(again.CaretFlags, o.CaretFlags);
    EXPECT_EQ(again.InsPgNum, o.InsPgNum);
    EXPECT_EQ(again.FindHistory, o.FindHistory);
    EXPECT_EQ(again.GeneralFlags, o.GeneralFlags);
}

TEST_F(OptionsHolderTest, LoadNormalisesDamagedValues) {
    // The hex bytes hold five 32-bit sizes, lowest byte first: 20, 20, 1, 5000 and 18. Loading
    // drops the repeated 20 and the out-of-range 1 and 5000 and sorts the rest, which leaves 18
    // and 20. The length is passed because the literal contains zero bytes.
    WriteSettings(
        "[General]\r\nFontSizes=" + EncodeHexBytes("\x14\0\0\0\x14\0\0\0\x01\0\0\0\x88\x13\0\0\x12\0\0\0", 20) +
        "\r\nOpenDlgSize=$0000FFFF\r\n\r\n[Print]\r\nBookletSize=30\r\n\r\n[View]\r\nDefZoom=7\r\nSpotlightH=9\r\n"
        "DisCBTabs=$7FF\r\n\r\n[ColorScheme]\r\nColPal=?\r\nColDlg_CustCols=00");
    TOptionsHolder holder;
    TOptions o;
    holder.LoadAll(o);
    EXPECT_EQ(o.FontSizes, (std::vector<std::int32_t>{18, 20}));
    // Each half is clamped on its own: a 65535 % dialog cannot come back.
    EXPECT_EQ(o.OpenDlgSize, 95 | 20 << 16);
    EXPECT_EQ(o.BookletSize, 28);
    EXPECT_EQ(o.DefZoom, 0);
    EXPECT_EQ(o.SpotlightH, 0);
    // $7FF would disable all eleven pages; bit 0 is cleared, so page 0 stays available.
    EXPECT_EQ(o.DisabledCBPages, 0x7FEu);
    EXPECT_EQ(o.ColPal, std::vector<std::uint32_t>{kAutomaticColor});
    EXPECT_EQ(o.ColDlgCustCols[0], 0xFF);

    struct Row {
        std::int32_t in, out;
    };
    // Sizes go down to a multiple of four and no higher than 64: 30 gives 28, 7 gives 4, 100 gives
    // 64. INT32_MAX is exempt and passes unchanged.
    for (const Row& row : {Row{100, 64}, Row{30, 28}, Row{4, 4}, Row{INT32_MAX, INT32_MAX}, Row{7, 4}})
        EXPECT_EQ(NormalizeBookletSize(row.in), row.out) << row.in;
    // Both sizes are out of range; an empty list is not kept, the defaults take its place.
    EXPECT_EQ(NormalizeFontSizes({1, 5000}), DefaultFontSizes());
}

// The spotlight band's default height follows the interface font, as the rest of the interface.
TEST_F(OptionsHolderTest, SpotlightHeightDefaultGrowsWithTheInterfaceFont) {
    const UiMetrics before = GetUiMetrics();
    // The metrics are global, not part of the holder, so they are put back as soon as the load is
    // done.
    SetUiMetrics(before.pixelsPerInch, 26);
    TOptionsHolder holder;
    TOptions o;
    holder.LoadAll(o);
    SetUiMetrics(before.pixelsPerInch, before.fontHeight);
    EXPECT_EQ(o.SpotlightH, std::min(144, o.ScreenHeight));
}

class RecordingOptionsHost : public TOptionsHost {
public:
    std::vector<RECT> MonitorRects() override { return {{0, 0, 1024, 768}}; }
    int MouseMode() override { return 0; }
    void RunCommand(int command) override { commands.push_back(command); }
    std::vector<int> commands;
    int ActiveDocumentSplit() override { return split; }
    void TrimClipboardHistory(int count) override { clipboardKept = count; }
    void RefreshAfterOptionsChange() override { ++refreshes; }
    int split = 0;
    // -1 means not called; 0 is a real argument, passed when the histories are cut to nothing.
    int clipboardKept = -1;
    int refreshes = 0;
};

TEST_F(OptionsHolderTest, ApplyChangesTrimsHistoriesAndSaveRecordsTheSplit) {
    TOptionsHolder holder;
    RecordingOptionsHost host;
    holder.SetHost(&host);
    TOptions o;
    holder.LoadAll(o);
    for (const char16_t* path : {u"/a.rtf", u"/b.rtf", u"/c.rtf"})
        holder.Recent(kRecentDocs).AddToFront(path, 10);
    o.FindHistory = {u"x", u"y", u"z"};
    o.ReplaceHistory = {u"r"};
    o.Histories = 2;
    o.EditFlags |= option_bits::kEditClipboardHistory;
    // The new limit of 2 reaches the recent documents, the searches and, through the host, the
    // clipboard. The front of a list is kept, so x and y stay and z goes.
    holder.ApplyChanges(o);
    EXPECT_EQ(holder.Recent(kRecentDocs).GetCount(), 2);
    EXPECT_EQ(o.FindHistory, (std::vector<std::u16string>{u"x", u"y"}));
    EXPECT_EQ(o.ReplaceHistory.size(), 1u);
    EXPECT_EQ(host.clipboardKept, 2);
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_TRUE(model::TokenNavigation());
    // TokenNavigation reads state outside the options, so clearing the address bit shows there
    // after ApplyChanges has passed it on.
    o.EditFlags &= ~(option_bits::kEditClipboardHistory | option_bits::kEditInternetAddressIsWord);
    o.Histories = 0;
    holder.ApplyChanges(o);
    EXPECT_EQ(host.clipboardKept, 0);
    // Cleared in the Options dialog, addresses split into words again.
    EXPECT_FALSE(model::TokenNavigation());
    EXPECT_TRUE(o.FindHistory.empty());

    // A split seen side by side at exit sets the view bit; one above the other clears it.
    host.split = 1;
    // The host is asked before the file is written: the flags in the file already include the new
    // bit.
    ASSERT_TRUE(holder.SaveAtExit(o));
    EXPECT_TRUE(o.ViewFlags & option_bits::kViewSplitSideBySide);
    EXPECT_EQ(ReadSettings()["View"]["Flags"], std::to_string(o.ViewFlags));
    host.split = 2;
    ASSERT_TRUE(holder.SaveAtExit(o));
    EXPECT_FALSE(o.ViewFlags & option_bits::kViewSplitSideBySide);
}

TEST_F(OptionsHolderTest, MainWindowAndViewControlsAreApplied) {
    const std::string suffix = GetWindowKeySuffix();
    // x is 3000, right of the host's one monitor, which ends at 1024. The stored rectangle is
    // given up for one that spans the middle four sixths of the screen.
    WriteSettings("[MainWnd]\r\nState=1\r\nx" + suffix + "=3000\r\ny" + suffix + "=10\r\ncx" + suffix +
                  "=500\r\ncy" + suffix + "=400\r\n\r\n[View]\r\nCtrls=$01000101");
    TOptionsHolder holder;
    RecordingOptionsHost host;
    holder.SetHost(&host);
    TOptions o;
    holder.LoadAll(o);
    EXPECT_EQ(holder.MainWindowState, 0);  // a minimized window comes back normal
    EXPECT_EQ(holder.MainWindowRect.left, o.ScreenWidth / 6);
    EXPECT_EQ(holder.MainWindowRect.right - holder.MainWindowRect.left, 4 * o.ScreenWidth / 6);
    // One byte for each control, the lowest first: $01000101 gives 1, 1, 0, 1.
    EXPECT_EQ(o.ViewControls, (std::array<std::uint8_t, 4>{1, 1, 0, 1}));
    EXPECT_TRUE(host.commands.empty());  // the mouse mode in force already

    holder.ApplyViewControls(o, holder.PreviewViewControls);
    EXPECT_EQ(host.commands, std::vector<int>{703});

    TOptionsHolder maximized;
    // The same file still says State=1, so the switch has to win over the stored state.
    maximized.Switches.maximized = true;
    maximized.LoadAll(o);
    EXPECT_EQ(maximized.MainWindowState, 2);
}

TEST(OptionalMessages, RememberedAnswerCountsOnlyForOfferedButtons) {
    TOptions o(0);
    // The high bit 0x80 marks an answer as remembered and the seven bits below hold the button's
    // number; the mask of offered buttons has one bit for each number.
    o.OptMsgs[3] = 0x80 | 0;   // Yes
    o.OptMsgs[4] = 0x80 | 10;  // Help
    o.OptMsgs[5] = 0x80 | 127; // no such button: a hand-edited file
    o.OptMsgs[6] = 2;          // not remembered
    struct Row {
        int index;
        unsigned buttons;
        bool remembered;
        int result;
    };
    // Button 0 answers with 6 if mask bit 0 is set; mask 4 does not offer it. Button 10 needs bit
    // 1024 and answers with 0. Number 127 fits no bit even when all 32 are set.
    const Row rows[] = {{3, 1 | 2, true, 6}, {3, 4, false, 0}, {4, 1024 | 4, true, 0},
                        {5, 0xFFFFFFFF, false, 0}, {6, 4, false, 0}, {55, 1, false, 0}, {-1, 1, false, 0}};
    for (const Row& row : rows) {
        // Starts at -1 because 0 is a valid result, the one for Help.
        int result = -1;
        EXPECT_EQ(RememberedAnswer(o, row.index, row.buttons, result), row.remembered) << row.index;
        if (row.remembered)
            EXPECT_EQ(result, row.result) << row.index;
    }
}

TEST_F(OptionsHolderTest, SettingsTextsAndPaths) {
    // Versions before 4.2 wrote ANSI text in the user's code page (1252 in this world).
    EXPECT_EQ(DecodeSettingsText("\xFC", 40100000), u"\u00FC");
    EXPECT_EQ(DecodeSettingsText("\xC3\xBC", 40200000), u"\u00FC");
    EXPECT_EQ(DecodeSettingsText("\xC3\xBC", 0), u"\u00FC");
    EXPECT_EQ(MakeAbsoluteToUserFolder(u"/etc/q.ini"), u"/etc/q.ini");
    EXPECT_EQ(MakeAbsoluteToUserFolder(u"sub/q.ini"), UserFile("sub/q.ini"));
}

TEST(MainWindowPlacement, StoredRectangleMustMeetAMonitor) {
    const std::vector<RECT> monitors{{0, 0, 1200, 900}};
    struct Row {
        const char* name;
        RECT stored;
        RECT expected;
    };
    // A stored rectangle is dropped when too little of it can be seen: 1150 to 1800 leaves just 50
    // pixels on a monitor 1200 wide. The replacement starts at a sixth of the screen and spans
    // four sixths: 200 and 150, plus 800 and 600.
    const Row rows[] = {
        {"on screen", {100, 100, 700, 600}, {100, 100, 700, 600}},
        {"on a detached monitor", {1300, 0, 1900, 700}, {200, 150, 1000, 750}},
        {"only its edge on screen", {1150, 0, 1800, 700}, {200, 150, 1000, 750}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RECT r = PlaceMainWindow(row.stored, monitors, 1200, 900);
        EXPECT_EQ(r.left, row.expected.left);
        EXPECT_EQ(r.top, row.expected.top);
        EXPECT_EQ(r.right, row.expected.right);
        EXPECT_EQ(r.bottom, row.expected.bottom);
    }
}

TEST(ControlBoardPages, SecondBoardLosesDisabledAndFirstBoardPages) {
    TOptions o(0);
    o.ControlBoard = {1, 2};
    // Only page 3 stays enabled and the first board shows it. The second board loses 3 to the
    // first and 5 to the disabled set, and with no page left it is switched off.
    o.DisabledCBPages = 0x7FF & ~(1u << 3);
    o.CBPage[0] = 3;
    o.SecondBoardPages = (1u << 3) | (1u << 5);
    NormalizeControlBoardPages(o);
    EXPECT_EQ(o.SecondBoardPages, 0u);
    EXPECT_EQ(o.ControlBoard[1], 0);

    TOptions p(0);
    p.ControlBoard = {1, 2};
    // Pages run from 0 to 10, so with 4 disabled the first board moves to 10. That takes 10 away
    // from the second board, which keeps 2 and 6; as 7 is not among them, its current page becomes
    // 6, the highest left.
    p.DisabledCBPages = 1u << 4;
    p.CBPage[0] = 4;  // disabled: the highest enabled page takes over
    p.SecondBoardPages = (1u << 10) | (1u << 2) | (1u << 6);
    p.CBPage[1] = 7;
    NormalizeControlBoardPages(p);
    EXPECT_EQ(p.CBPage[0], 10);
    EXPECT_EQ(p.SecondBoardPages, (1u << 2) | (1u << 6));
    EXPECT_EQ(p.CBPage[1], 6);
    EXPECT_TRUE(IsControlBoardPageShown(p, 6));
    // Page 2 belongs to the second board but is not its current page, so it does not count as
    // shown.
    EXPECT_FALSE(IsControlBoardPageShown(p, 2));
}

TEST(DocBlobs, FrontCodingSharesAtMostEighteenCharacters) {
    EXPECT_EQ(FrontCode(u"", u"abc"), u"abc");
    EXPECT_EQ(FrontCode(u"axc", u"abc"), u"abc");  // one shared character is not worth a code
    // The code character is the shared length plus 13: 0123456789ABC is 13 characters long, so 26
    // stands for them.
    EXPECT_EQ(FrontCode(u"0123456789ABCzzz", u"0123456789ABCyy"), std::u16string(1, 26) + u"yy");
    // 25 characters are shared here, but the code stops at 18 + 13 = 31, the last value below the
    // space character; the other seven are written out again.
    EXPECT_EQ(FrontCode(u"0123456789ABCDEFGHIJKLMNOP", u"0123456789ABCDEFGHIJKLMNOQ"),
              std::u16string(1, 31) + u"IJKLMNOQ");
}

class DocBlobFiles : public ProgramWorld {};

TEST_F(DocBlobFiles, WritingDataDropsGoneAndStaleEntries) {
    const std::string a = Write("/docs/chapter-one.rtf");
    const std::string b = Write("/docs/chapter-two.rtf");
    const std::int32_t today = SettingsDayNumber(2026, 12, 14);
    auto record = [](std::int32_t day) {
        // Twelve bytes with the day number in the last four, lowest byte first; the encoder reads
        // the age of an entry from there.
        std::string r(12, '\x07');
        for (int i = 0; i < 4; ++i)
            r[8 + static_cast<std::size_t>(i)] = static_cast<char>((day >> (8 * i)) & 0xFF);
        return r;
    };
    // The first entry is recent and its file exists. The second is 181 days old, one past the
    // limit, and the third names a file that does not exist. The last, at exactly 180 days, is
    // kept although the test writes no file for its name.
    std::vector<TDocBlobEntry> entries{{Utf8ToWide(a), record(today - 3)},
                                       {Utf8ToWide(b), record(today - 181)},
                                       {Utf8ToWide(Root() + "/docs/gone.rtf"), record(today)},
                                       {kVodediDaruName, record(today - 180)}};
    const std::string blob = EncodeDocBlob(entries, true, today);
    // The encoder also drops the entries from the vector it was given, not just from the blob.
    ASSERT_EQ(entries.size(), 2u);
    std::vector<TDocBlobEntry> read = DecodeDocBlob(std::vector<std::uint8_t>(blob.begin(), blob.end()), true, 0);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].path, Utf8ToWide(a));
    EXPECT_EQ(read[0].data, record(today - 3));
    EXPECT_EQ(read[1].path, kVodediDaruName);

    // With false the data need not be a dated record of twelve bytes. The explicit 3 keeps the
    // zero byte inside the text.
    std::vector<TDocBlobEntry> ebook{{Utf8ToWide(a), "meta-a"}, {Utf8ToWide(b), std::string("m\0b", 3)}};
    const std::string meta = EncodeDocBlob(ebook, false, today);
    read = DecodeDocBlob(std::vector<std::uint8_t>(meta.begin(), meta.end()), false, 0);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].path, Utf8ToWide(b));
    EXPECT_EQ(read[1].data, std::string("m\0b", 3));
}

TEST(DocBlobs, DamagedDataReadsAsNoEntries) {
    // A length byte that runs past the end, and bytes that are not zlib at all.
    const std::string raw = std::string("\x0C\0", 2) + "\x40short";
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(size);
    compress(packed.data(), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    // compress puts the real size into size; the unused rest of the worst-case buffer is cut off,
    // so the damage lies in the contents alone.
    packed.resize(size);
    EXPECT_TRUE(DecodeDocBlob(packed, true, 0).empty());
    EXPECT_TRUE(DecodeDocBlob({1, 2, 3, 4, 5}, false, 0).empty());
}

}  // namespace
