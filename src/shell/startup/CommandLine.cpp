// The command line: the switch table, its reading at start-up and the look-ups.
#include "shell/startup/CommandLine.h"

#include <algorithm>

#include "layout/print/PrintServices.h"
#include "framework/App.h"
#include "framework/Utf8.h"
#include "framework/forms/Forms.h"
#include "platform/Gdi.h"
#include "platform/User.h"
#include "platform/core/Ascii.h"
#include "shell/folders/FileHelpers.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/startup/StartUp.h"

namespace {

// Keeps one program-wide record of the arguments and answers questions about it. ReadCommandLine
// measures the screen, has ParseCommandLine replace the record, then copies the switches into the
// program's and the settings' own flags. Later look-ups search the stored arguments again through
// SwitchPosition, so they give nothing useful before a parse. IsHelpRequest and IsPrintRequest
// work on the list they are handed and need no parse. The print code gets its view through the
// services object installed at the end.
struct SwitchName {
    const char16_t* shortName;
    const char16_t* longName;
};

// Indexed by the CommandSwitch values, so the rows must keep the order of that enum. A missing row
// would leave null names, which GetSwitchIndex would then compare.
constexpr SwitchName kSwitches[kSwitchCount] = {
    {u"p", u"Print"},
    {u"pt", u"PrintTo"},
    {u"npd", u"NoPrintDialog"},
    {u"n", u"DontCreateNewDoc"},
    {u"r", u"Restored"},
    {u"m", u"Maximized"},
    {u"dls", u"DontLoadSettings"},
    {u"dss", u"DontSaveSettings"},
    {u"fs", u"FullScreen"},
    {u"sfn", u"SettingsFileName"},
    {u"sd", u"ShutDown"},
    {u"ui", u"Uninstall"},
    {u"lsi", u"LoadSettingsInstall"},
    {u"ssr", u"StartedBySetup"},
};

// One object for the whole run: a reference handed out stays valid, but its contents change with
// the next parse or reset.
TCommandLineState& State() {
    static TCommandLineState state;
    return state;
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return platform::LowerAscii(x) == platform::LowerAscii(y);
           });
}

// A lone "-" is too short to be a switch and counts as a document path.
bool IsSwitchArgument(const std::u16string& argument) { return argument.size() > 1 && argument[0] == u'-'; }

// The position of the switch among the arguments, or npos.
std::size_t SwitchPosition(int index) {
    // The first occurrence wins: with "-sfn a -sfn b" the value found is "a".
    const std::vector<std::u16string>& arguments = State().arguments;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (IsSwitchArgument(arguments[i]) && GetSwitchIndex(arguments[i]) == index)
            return i;
    return std::u16string::npos;
}

// Kept apart from State(), so neither a new parse nor ResetCommandLine clears it.
bool& RunningWithoutDisplay() {
    static bool without = false;
    return without;
}

// Falls back to the path as written when normalizing yields nothing, so the argument is not lost.
std::u16string LongForm(const std::u16string& path) {
    const std::u16string normal = NormalizePath(path);
    return normal.empty() ? path : normal;
}

}  // namespace

// The dash is optional here, so a document named "p" would also match; callers test
// IsSwitchArgument first. Just one dash is removed: "--print" leaves "-print", which names no
// switch.
int GetSwitchIndex(const std::u16string& argument) {
    std::u16string_view name = argument;
    if (!name.empty() && name[0] == u'-')
        name.remove_prefix(1);
    for (int i = 0; i < kSwitchCount; ++i)
        if (SameIgnoringCase(name, kSwitches[i].shortName) || SameIgnoringCase(name, kSwitches[i].longName))
            return i;
    return kNoSwitch;
}

const TCommandLineState& ParseCommandLine(const std::vector<std::u16string>& arguments, int screenWidth,
                                          int pixelsPerInch) {
    TCommandLineState& state = State();
    // Empties the old record first, so `arguments` must not be the record's own list. The new list
    // has to be stored before SwitchPosition is called below, since that reads the record.
    state = TCommandLineState{};
    state.arguments = arguments;

    // Half the screen, held between 300 and 800: a width of 1024 gives 512, 1920 gives 800.
    state.pathShorteningWidth = std::max(300, std::min(800, screenWidth / 2));
    // Width as it would be at 96 dots per inch. 1920 pixels at 144 give 1280, which passes the
    // first limit below but not the second; at 96 they pass both.
    const int width96 = pixelsPerInch > 0 ? screenWidth * 96 / pixelsPerInch : screenWidth;
    if (width96 >= 1200)
        state.defaultStatusPanels |= 0x20A;
    if (width96 >= 1400)
        state.defaultStatusPanels |= 0x1800;

    // "-pt" takes over the whole line: other arguments are neither opened nor added to
    // switchesText, though IsSwitchPresent still finds them.
    const std::size_t printTo = SwitchPosition(kSwitchPrintTo);
    if (printTo != std::u16string::npos) {
        // The file and the printer follow the switch; the print code reads the rest itself.
        state.switchesText = u" " + arguments[printTo];
        if (printTo + 1 < arguments.size() && !arguments[printTo + 1].empty())
            state.files.push_back(LongForm(arguments[printTo + 1]));
    } else {
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const std::u16string& argument = arguments[i];
            if (argument.empty())
                continue;
            // An unknown switch is kept in switchesText as well and is not taken for a document.
            if (IsSwitchArgument(argument)) {
                state.switchesText += u" " + argument;
                const int index = GetSwitchIndex(argument);
                // "sfn", "sd" and "ui" take the argument after them.
                if (index >= kSwitchSettingsFileName && index <= kSwitchUninstall && i + 1 < arguments.size()) {
                    // Steps over the value so that it is not opened as a document: "-sfn my.ini
                    // a.rtf" leaves a.rtf as the one file.
                    ++i;
                    state.switchesText += u" \"" + arguments[i] + u"\"";
                }
                continue;
            }
            state.files.push_back(LongForm(argument));
        }
    }
    const bool printing = printTo != std::u16string::npos || IsSwitchPresent(kSwitchPrint);
    // Without a file there is nothing to print, so "-p" alone gives 0, while "-p a.rtf" gives 2.
    state.startMode = state.files.empty() ? 0 : printing ? 2 : 1;
    return state;
}

const TCommandLineState& CommandLineState() { return State(); }

void ResetCommandLine() { State() = TCommandLineState{}; }

bool IsSwitchPresent(int index) { return SwitchPosition(index) != std::u16string::npos; }

// An empty argument after the switch is returned as it is, not replaced by the fallback.
std::u16string GetSwitchValue(int index, const std::u16string& fallback) {
    const std::size_t position = SwitchPosition(index);
    if (position == std::u16string::npos || position + 1 >= State().arguments.size())
        return fallback;
    // Paths have no shorter form here: the value stays as written (a relative settings file
    // name is taken relative to the user files folder by the settings).
    return State().arguments[position + 1];
}

std::u16string CommandLineArgument(std::size_t position) {
    const std::vector<std::u16string>& arguments = State().arguments;
    return position < arguments.size() ? arguments[position] : std::u16string();
}

bool IsHelpRequest(const std::vector<std::u16string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::u16string& argument) {
        return SameIgnoringCase(argument, u"-h") || argument == u"-?" || SameIgnoringCase(argument, u"--help") ||
               SameIgnoringCase(argument, u"-help");
    });
}

bool IsPrintRequest(const std::vector<std::u16string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::u16string& argument) {
        if (!IsSwitchArgument(argument))
            return false;
        const int index = GetSwitchIndex(argument);
        return index == kSwitchPrint || index == kSwitchPrintTo;
    });
}

void SetRunningWithoutDisplay(bool without) { RunningWithoutDisplay() = without; }
bool IsRunningWithoutDisplay() { return RunningWithoutDisplay(); }

std::string CommandLineUsage() {
    struct Line {
        int index;
        const char* value;
        const char* what;
    };
    // "lsi" and "ssr" have no row, so the usage text leaves them out. A value begins with its own
    // blank because it is appended straight to the names.
    static constexpr Line kLines[] = {
        {kSwitchPrint, "", "print the documents named, then close them"},
        {kSwitchPrintTo, " FILE PRINTER [DRIVER [OUTPUT]]",
         "print FILE on PRINTER without showing the window;\n"
         "a printer that writes a file writes OUTPUT (DRIVER may be \"\")"},
        {kSwitchNoPrintDialog, "", "print without showing the Print dialog"},
        {kSwitchDontCreateNewDoc, "", "start without a new empty document"},
        {kSwitchRestored, "", "start with the main window restored"},
        {kSwitchMaximized, "", "start with the main window maximised"},
        {kSwitchDontLoadSettings, "", "start with the factory settings"},
        {kSwitchDontSaveSettings, "", "do not save the settings at exit"},
        {kSwitchFullScreen, "", "start in full screen"},
        {kSwitchSettingsFileName, " FILE", "read and save the settings in FILE"},
        {kSwitchShutDown, "", "close again as soon as the program has started"},
        {kSwitchUninstall, "", "remove the program's files and settings"},
    };
    std::string text =
        "Usage: quillora [SWITCH]... [DOCUMENT]...\n"
        "Opens the documents named in Quillora Word Processor.\n\n"
        "A switch is written after \"-\", by its short or its long name, in any case.\n";
    for (const Line& line : kLines) {
        const SwitchName& name = kSwitches[line.index];
        std::string names = "  -" + WideToUtf8(name.shortName) + ", -" + WideToUtf8(name.longName) + line.value;
        // Descriptions start at column 30. "  -p, -Print" has 12 characters and gets 18 blanks;
        // the "-pt" names with their values are longer than that, so the description moves to the
        // next line.
        text += names.size() < 30 ? names + std::string(30 - names.size(), ' ') : names + "\n" + std::string(30, ' ');
        for (const char* c = line.what; *c; ++c)
            text += *c == '\n' ? "\n" + std::string(30, ' ') : std::string(1, *c);
        text += '\n';
    }
    // 16 characters and 14 blanks make the same 30 columns.
    text += std::string("  -h, -?, --help") + std::string(14, ' ') + "show this text and exit\n\n";
    text +=
        "Examples:\n"
        "  quillora -p letter.rtf\n"
        "  quillora -p -npd letter.rtf\n"
        "  quillora -pt letter.rtf \"Print to PDF file\" \"\" letter.pdf\n";
    return text;
}

layout::CommandLinePrint CommandLinePrintSwitches() {
    layout::CommandLinePrint print;
    const TCommandLineState& state = State();
    print.active = state.startMode == 2;
    print.noPrintDialog = IsSwitchPresent(kSwitchNoPrintDialog) || RunningWithoutDisplay();
    const std::size_t printTo = SwitchPosition(kSwitchPrintTo);
    if (printTo != std::u16string::npos) {
        print.printTo = true;
        // Counted from "-pt": file 1, printer 2, driver 3, output 4. An unused driver must
        // therefore be given as "" to keep the output in its place.
        print.printer = CommandLineArgument(printTo + 2);
        const std::u16string output = CommandLineArgument(printTo + 4);
        if (!output.empty())
            print.output = LongForm(output);
    }
    return print;
}

const TCommandLineState& ReadCommandLine(const std::vector<std::u16string>& arguments) {
    // Stays at 96 when no screen device context can be had.
    int pixelsPerInch = 96;
    if (HDC dc = GetDC(nullptr)) {
        pixelsPerInch = GetDeviceCaps(dc, LOGPIXELSX);
        ReleaseDC(nullptr, dc);
    }
    const TCommandLineState& state = ParseCommandLine(arguments, GetSystemMetrics(SM_CXSCREEN), pixelsPerInch);
    // From here on the look-ups depend on the parse above having filled the record.
    ProgramSwitches().shutDown = IsSwitchPresent(kSwitchShutDown);
    ProgramSwitches().noSettings = IsSwitchPresent(kSwitchDontSaveSettings);
    TOptionsSwitches& switches = GetOptionsHolder().Switches;
    switches.dontLoadSettings = IsSwitchPresent(kSwitchDontLoadSettings);
    switches.dontSaveSettings = IsSwitchPresent(kSwitchDontSaveSettings);
    switches.maximized = IsSwitchPresent(kSwitchMaximized);
    switches.restored = IsSwitchPresent(kSwitchRestored);
    // Set for "-pt" alone; "-p" does not count as printing here.
    switches.printing = IsSwitchPresent(kSwitchPrintTo);
    // False when "-sfn" is absent, last or followed by an empty argument; the settings file name
    // then keeps its earlier value.
    switches.hasSettingsFileName = !GetSwitchValue(kSwitchSettingsFileName).empty();
    if (switches.hasSettingsFileName)
        switches.settingsFileName = GetSwitchValue(kSwitchSettingsFileName);
    // "-lsi" has no effect without a file named by "-sfn".
    switches.takeOverSettings = switches.hasSettingsFileName && IsSwitchPresent(kSwitchTakeOverSettings);
    return state;
}

namespace {

class TCommandLinePrintServices : public layout::PrintServices {
public:
    layout::CommandLinePrint CommandLine() override { return CommandLinePrintSwitches(); }
    // The main window may not exist yet when this is asked; the caller then gets a null handle.
    HWND MainWindow() override { return App && App->MainWindowForm ? App->MainWindowForm->Handle() : nullptr; }
};

}  // namespace

void InstallCommandLinePrintServices() {
    // Static because the print code keeps being served through this pointer after the function
    // returns.
    static TCommandLinePrintServices services;
    layout::SetPrintServices(&services);
}
