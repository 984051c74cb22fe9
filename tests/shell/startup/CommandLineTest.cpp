#include "shell/startup/CommandLine.h"

#include <gtest/gtest.h>

#include "layout/print/PrintServices.h"
#include "shell/folders/FileHelpers.h"

namespace {

class CommandLine : public ::testing::Test {
protected:
    ~CommandLine() override { ResetCommandLine(); }
    static std::u16string Abs(const std::u16string& path) { return NormalizePath(path); }
};

TEST_F(CommandLine, FilesSwitchesAndStartMode) {
    struct Row {
        std::vector<std::u16string> arguments;
        std::vector<std::u16string> files;
        int startMode;
        std::u16string switchesText;
    };
    const Row rows[] = {
        {{u"-P", u"f.rtf"}, {Abs(u"f.rtf")}, 2, u" -P"},
        {{u"-print", u"f.rtf"}, {Abs(u"f.rtf")}, 2, u" -print"},
        {{u"-sfn", u"x.ini", u"d.rtf"}, {Abs(u"d.rtf")}, 1, u" -sfn \"x.ini\""},
        {{u"-sd", u"d.rtf"}, {}, 0, u" -sd \"d.rtf\""},
        {{u"d.rtf", u"-sd"}, {Abs(u"d.rtf")}, 1, u" -sd"},
        {{u"-pt", u"d.rtf", u"prn"}, {Abs(u"d.rtf")}, 2, u" -pt"},
        {{u"-zz", u"d.rtf"}, {Abs(u"d.rtf")}, 1, u" -zz"},
        // A slash begins a path, never a switch.
        {{u"/P", u"f.rtf"}, {u"/P", Abs(u"f.rtf")}, 1, u""},
        {{u"-n", u"-DLS", u"-dontSaveSettings"}, {}, 0, u" -n -DLS -dontSaveSettings"},
        {{}, {}, 0, u""},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(i);
        const TCommandLineState& state = ParseCommandLine(row.arguments, 1024, 96);
        EXPECT_EQ(state.files, row.files);
        EXPECT_EQ(state.startMode, row.startMode);
        EXPECT_EQ(state.switchesText, row.switchesText);
    }
}

TEST_F(CommandLine, SwitchLookupsAndValues) {
    ParseCommandLine({u"-sfn", u"x.ini", u"d.rtf", u"-DontLoadSettings", u"-zz"}, 1024, 96);
    EXPECT_TRUE(IsSwitchPresent(kSwitchSettingsFileName));
    EXPECT_TRUE(IsSwitchPresent(kSwitchDontLoadSettings));
    EXPECT_FALSE(IsSwitchPresent(kSwitchDontSaveSettings));
    EXPECT_EQ(GetSwitchValue(kSwitchSettingsFileName), u"x.ini");
    EXPECT_EQ(GetSwitchValue(kSwitchShutDown, u"none"), u"none");
    EXPECT_EQ(GetSwitchIndex(u"-zz"), kNoSwitch);
    EXPECT_EQ(GetSwitchIndex(u"-PRINTTO"), kSwitchPrintTo);
    EXPECT_EQ(GetSwitchIndex(u"ui"), kSwitchUninstall);
    // A switch given last has no value.
    ParseCommandLine({u"d.rtf", u"-sd"}, 1024, 96);
    EXPECT_EQ(GetSwitchValue(kSwitchShutDown, u"none"), u"none");
}

// The one start of a newly installed copy: none of its switches is taken for a document.
TEST_F(CommandLine, SettingsTakeOverStartOpensNoDocument) {
    const TCommandLineState& state =
        ParseCommandLine({u"-lsi", u"-sfn", u"/tmp/s.ini", u"-ssr", u"-sd"}, 1024, 96);
    EXPECT_TRUE(state.files.empty());
    EXPECT_TRUE(IsSwitchPresent(kSwitchTakeOverSettings));
    EXPECT_TRUE(IsSwitchPresent(kSwitchStartedBySetup));
    EXPECT_TRUE(IsSwitchPresent(kSwitchShutDown));
    EXPECT_EQ(GetSwitchValue(kSwitchSettingsFileName), u"/tmp/s.ini");
}

TEST_F(CommandLine, ScreenDependentDefaults) {
    struct Row {
        int width, ppi, pathWidth;
        bool panels1_3_9, panels11_12;
    };
    const Row rows[] = {
        {1366, 96, 683, true, false},
        {1199, 96, 599, false, false},
        {1400, 96, 700, true, true},
        {2800, 192, 800, true, true},   // 1,400 at 96 dots per inch
        {2732, 192, 800, true, false},  // 1,366 at 96 dots per inch
        {400, 96, 300, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        const TCommandLineState& state = ParseCommandLine({}, row.width, row.ppi);
        EXPECT_EQ(state.pathShorteningWidth, row.pathWidth);
        EXPECT_EQ((state.defaultStatusPanels & 0x20A) == 0x20A, row.panels1_3_9);
        EXPECT_EQ((state.defaultStatusPanels & 0x1800) == 0x1800, row.panels11_12);
        EXPECT_EQ(state.defaultStatusPanels & 0x7C075, 0x7C075u);
    }
}

TEST_F(CommandLine, PrintSwitchesForThePrintCode) {
    ParseCommandLine({u"-pt", u"doc.rtf", u"Print to PDF file", u"", u"out.pdf"}, 1024, 96);
    layout::CommandLinePrint print = CommandLinePrintSwitches();
    EXPECT_TRUE(print.active);
    EXPECT_TRUE(print.printTo);
    EXPECT_EQ(print.printer, u"Print to PDF file");
    EXPECT_EQ(print.output, Abs(u"out.pdf"));

    ParseCommandLine({u"-pt", u"doc.rtf", u"prn"}, 1024, 96);
    EXPECT_TRUE(CommandLinePrintSwitches().output.empty());

    ParseCommandLine({u"-p", u"doc.rtf", u"-npd"}, 1024, 96);
    print = CommandLinePrintSwitches();
    EXPECT_TRUE(print.active);
    EXPECT_FALSE(print.printTo);
    EXPECT_TRUE(print.noPrintDialog);

    ParseCommandLine({u"doc.rtf"}, 1024, 96);
    EXPECT_FALSE(CommandLinePrintSwitches().active);
}

}  // namespace
