// The program's command line: document paths and fourteen switches. Start-up reads it once; later
// anyone may ask whether a switch was given and what follows it. Switches begin with "-" (a "/"
// begins a path here) and are named by their short or long name, compared without regard to
// case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace layout {
struct CommandLinePrint;
}

enum CommandSwitch : int {
    kSwitchPrint = 0,             // "p", "Print"
    kSwitchPrintTo = 1,           // "pt", "PrintTo": file, printer, driver, port follow
    kSwitchNoPrintDialog = 2,     // "npd"
    kSwitchDontCreateNewDoc = 3,  // "n"
    kSwitchRestored = 4,          // "r"
    kSwitchMaximized = 5,         // "m"
    kSwitchDontLoadSettings = 6,  // "dls"
    kSwitchDontSaveSettings = 7,  // "dss"
    kSwitchFullScreen = 8,        // "fs"
    kSwitchSettingsFileName = 9,  // "sfn": takes the next argument
    kSwitchShutDown = 10,         // "sd": takes the next argument when there is one
    kSwitchUninstall = 11,        // "ui": takes the next argument when there is one
    kSwitchTakeOverSettings = 12, // "lsi": the "sfn" file's settings become this copy's own
    kSwitchStartedBySetup = 13,   // "ssr": accepted, nothing follows from it
    kSwitchCount = 14,
};
inline constexpr int kNoSwitch = 255;

// What reading the command line found.
struct TCommandLineState {
    std::vector<std::u16string> arguments;  // as given, the program name left out
    std::vector<std::u16string> files;      // absolute paths, in order
    std::u16string switchesText;            // every switch as written, each after a blank
    std::uint8_t startMode = 0;             // 0 no files, 1 open, 2 print
    int pathShorteningWidth = 300;          // pixels
    std::uint32_t defaultStatusPanels = 0x7C075;
};

// Reads the arguments with the screen's width in pixels and its dots per inch; the result
// becomes the program-wide state the functions below read.
const TCommandLineState& ParseCommandLine(const std::vector<std::u16string>& arguments, int screenWidth,
                                          int pixelsPerInch);
const TCommandLineState& CommandLineState();
// Forgets the command line (tests).
void ResetCommandLine();

// The index of the switch an argument names, or kNoSwitch.
int GetSwitchIndex(const std::u16string& argument);
bool IsSwitchPresent(int index);
// The argument after the switch as written; the default when the switch is absent or last.
std::u16string GetSwitchValue(int index, const std::u16string& fallback = {});
// The argument at a position of the command line; empty past its end.
std::u16string CommandLineArgument(std::size_t position);

// The print code's view of the switches: printing to a named printer (the file, printer,
// driver and output follow "-pt"), the dialog confirming itself.
layout::CommandLinePrint CommandLinePrintSwitches();

// Start-up's reading: the arguments parsed with the screen's measures, and the switches the
// start-up and the settings read handed to them.
const TCommandLineState& ReadCommandLine(const std::vector<std::u16string>& arguments);

// True when an argument asks for the usage text: "-h", "-?", "--help" or "-help".
bool IsHelpRequest(const std::vector<std::u16string>& arguments);
// The usage text: the switches by their short and long names, and what each does.
std::string CommandLineUsage();
// True when the arguments ask to print ("-p" or "-pt"): such a run needs no display.
bool IsPrintRequest(const std::vector<std::u16string>& arguments);
// A run without a display prints without showing the Print dialog, as "-npd" asks.
void SetRunningWithoutDisplay(bool without);
// A command-line print running with no display: nobody can answer a question.
bool IsRunningWithoutDisplay();

// The print services of the program as far as the command line goes: the print switches and the
// main window. Installed at start-up.
void InstallCommandLinePrintServices();
