// The program's start and end: the program-wide state the start-up owns, the shared objects
// every document uses, and the run itself — services up in a fixed order, the main window, the
// message loop, and everything torn down again in a fixed order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace model {
class IFontManagerHost;
}

// Set while the program starts; cleared when the main window handles its first message from
// the loop. While it is set the main window's timers, idle work and status texts do nothing.
extern bool StartingUp;
// 0 no files, 1 open files, 2 print files.
extern std::uint8_t StartMode;
// The removable drive of a portable copy is being removed, or is gone (nothing is written
// then).
extern bool DriveBeingRemoved;
extern bool DriveRemoved;
// After exit, start the program again with raised rights.
extern bool RestartElevatedPending;

// The switches of the command line that the start-up itself reads.
struct TProgramSwitches {
    bool shutDown = false;    // start fully, then close as soon as the loop runs
    bool noSettings = false;  // "DontSaveSettings"
};
TProgramSwitches& ProgramSwitches();

// The fonts, colours, styles and the drawing bitmap every document shares.
void CreateSharedObjects();
void FreeSharedObjects();
// What the font manager asks of the program (its questions, the refresh after the installed
// fonts changed), given to it when it is created; not owned.
void SetFontManagerHost(model::IFontManagerHost* host);

// What the composition root hands the run: the start-up table (installs every subsystem's
// services), the shut-down table, and the loop (the application's message loop unless a test
// drives it). The loop returns when the main window has closed.
struct TProgramRoutines {
    std::function<void()> startUp;
    std::function<void()> shutDown;
    std::function<void()> runLoop;
};

// A close signal (SIGTERM, SIGHUP, SIGINT) ends the run as the end of the desktop session does:
// whatever dialog is open, the modified documents are kept as safe copies for the restore
// offer of the next start, the settings are saved, nothing is asked, and the process exits with
// status 0. Runs on the main window's thread; does not return.
class TMainForm;
void EndRunOnSignal(TMainForm& form);
// What the end of a session writes besides the safe copies and the settings: the user's own
// data that a normal close writes as its owners are freed (the composition root installs it).
void SetSessionEndSaver(std::function<void()> saver);

// The whole run; the exit code (0 after a normal close).
int RunProgram(const std::vector<std::u16string>& arguments, const TProgramRoutines& routines);

// What must follow the settings: run once they are loaded at start-up and again after every
// change of the options (the composition root installs it).
void SetOptionsAppliedHook(std::function<void()> hook);
void OptionsApplied();

// The base of the main window's title, stored at start-up.
extern std::u16string BaseTitle;
