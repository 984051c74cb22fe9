// The hand-over to a running instance: a second start that has documents to open or print
// gives them to the instance already running and ends. The same requests let other code ask
// whether another instance runs at all, or one started without loading and saving settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

struct TCommandLineState;

// Posted to the main window when requests from another instance wait to be answered.
inline constexpr UINT kHandOverMessage = 0x07E8;

enum HandOverCode : int {
    kHandOverRestore = 0,          // restore and come to the front
    kHandOverMayOpen = 1,          // may files be handed over now?
    kHandOverOpen = 2,             // open this file
    kHandOverOpenPrintClose = 3,   // open, print and close this file
    kHandOverIsMinimized = 4,      // are you minimised?
    kHandOverMinimize = 5,         // minimise
    kHandOverFactorySettings = 6,  // do you run without loading and saving settings?
};

// How long a question (every request but the opening of a file) waits for the running
// instance's answer before this start goes its own way; tests shorten it.
inline int HandOverQuestionTimeoutMs = 30000;

// What answering a request needs of the running instance.
class THandOverTarget {
public:
    virtual ~THandOverTarget() = default;
    // Terminating, or started to print: every request is answered with 0 and ignored.
    virtual bool RefusesAll() = 0;
    virtual bool MainWindowEnabled() = 0;
    virtual int OpenDocumentCount() = 0;
    virtual bool ActiveDocumentInMouseDrag() = 0;
    virtual bool Minimized() = 0;
    virtual void RestoreToFront() = 0;
    virtual void Minimize() = 0;
    virtual bool RunsWithoutSettings() = 0;
    // Opens a document, a picture or a document project; true when it opened.
    virtual bool OpenFile(const std::u16string& path) = 0;
    // Prints the active document (the print command), then closes it.
    virtual void PrintAndCloseActive() = 0;
};

// The answer to one request (codes above 6 are ignored and answered with 0).
std::int32_t AnswerHandOver(THandOverTarget& target, int code, const std::u16string& path);

// The socket of the first running instance that fits: kind 0 any, 1 or 2 one that accepts
// files now, 3 one that runs without loading and saving settings. Empty when none fits.
std::string FindRunningInstance(int kind);
// Running instances, this one included once its main window exists.
int CountRunningInstances();
// Hands the command line's files to a running instance; true when they were all handed over
// and this start is to end. Otherwise `ownFiles` holds the files this start opens itself: all of
// them when no instance took any, or those left when the instance went silent midway.
bool HandOverToRunningInstance(const TCommandLineState& line, std::vector<std::u16string>& ownFiles);

// The running instance's listening end: opened once the main window exists (requests then
// post kHandOverMessage to it), closed before the main window goes.
void StartHandOverListener(HWND mainWindow);
void StopHandOverListener();
// Answers the waiting requests (the main window's handler of kHandOverMessage); the default
// target is the main window with the document dispatcher.
void ServeHandOverRequests();
void ServeHandOverRequests(THandOverTarget& target);
