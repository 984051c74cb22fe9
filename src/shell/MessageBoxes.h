// The program's message boxes: every question, warning and notice goes through ShowMessageBox or
// one of its short forms. On top of the framework's message dialog it plays the sound of the
// message kind, pauses Spellcheck-As-You-Type while the box is open, keeps a silent mode, falls
// back on the system's message box while the program terminates, and runs the optional messages
// (numbered questions whose answer the user can have remembered in the settings).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/forms/MessageDialogs.h"

// Kinds: 0 warning, 1 error, 2 information, 3 question (mkWarning ... of MessageDialogs.h).
// Buttons: the bit mask of MessageDialogs.h (1 Yes, 2 No, 4 OK, 8 Cancel ... 1024 Help).
// Results: 6 Yes, 7 No, 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 8 All, 9 No to All,
// 10 Yes to All, 0 Help. Texts are UTF-8.
int ShowMessageBox(const std::string& text, std::uint8_t kind, std::uint16_t buttons);
// The spelling options as the user set them: an open message box keeps spelling as you type off
// while it shows, and settings saved meanwhile (the program closed under the box) keep it on.
std::uint32_t WithSpellingKeptAside(std::uint32_t flags);
// A box whose buttons have captions of their own (by button index, empty for the standard one),
// twice as wide when asked; a box opened over it keeps the standard captions.
struct TMessageBoxCaptions {
    std::array<std::string, kMsgDlgButtonCount> captions{};
    bool wide = false;
};
int ShowMessageBox(const std::string& text, std::uint8_t kind, std::uint16_t buttons, const TMessageBoxCaptions& own);
int ShowInfoMessage(const std::string& text);
int ShowWarningMessage(const std::string& text);
int ShowErrorMessage(const std::string& text);
// The format's "%s" filled with the text first.
int ShowInfoMessageFmt(const std::string& format, const std::u16string& text);
int ShowWarningMessageFmt(const std::string& format, const std::u16string& text);
int ShowErrorMessageFmt(const std::string& format, const std::u16string& text);

// Optional messages: index 0-54 of the table below, the text with its placeholders filled in.
inline constexpr int kOptionalMessageCount = 55;
int ShowOptionalMessage(const std::string& text, std::uint8_t kind, int index);

struct TOptionalMessage {
    std::uint16_t buttons;  // 0 for an unused entry
    const char* text;       // with its placeholders; empty for an unused entry
};
const TOptionalMessage& OptionalMessage(int index);
// The messages the Optional Messages dialog lists, in its order, and the text it shows for one
// ("###" for a text placeholder, "#" for a number, line breaks as spaces).
const std::vector<int>& ListedOptionalMessages();
std::string OptionalMessageListText(int index);

// Messages raised where no dialog may open wait in the main window's queue, first in first out.
struct TDeferredMessage {
    std::string text;
    std::uint8_t kind = 0;
    std::uint16_t buttons = 0;
    std::uint8_t index = 255;  // the optional message, 255 for a plain one
};
void QueueMessage(const std::string& text, std::uint8_t kind, std::uint16_t buttons, std::uint8_t index = 255);
// Takes the oldest queued message; false when none waits.
bool TakeDeferredMessage(TDeferredMessage& message);
int DeferredMessageCount();
// Shows a queued message as it was raised: an optional one by its index, else a plain box.
int ShowDeferredMessage(const TDeferredMessage& message);

// While set, every box answers Cancel (2) at once without a sound and nothing is queued.
void SetSilentMode(bool silent);
bool SilentMode();
class TSilentMessages {
public:
    TSilentMessages() : was_(SilentMode()) { SetSilentMode(true); }
    ~TSilentMessages() { SetSilentMode(was_); }
    TSilentMessages(const TSilentMessages&) = delete;
    TSilentMessages& operator=(const TSilentMessages&) = delete;

private:
    bool was_;
};

// What the boxes ask of higher parts of the program; each owner installs its hook at start-up
// and every hook may stay empty.
struct TMessageBoxHooks {
    // The spellcheck manager's pause flag; empty while there is no spellcheck manager.
    std::function<void(bool paused)> SetSpellcheckPaused;
    // Marks the interface for refresh; empty while there is no main window.
    std::function<void()> InvalidateUI;
    // Tells the active document that a box was shown while it is inside an editing operation.
    std::function<void()> MessageBoxShown;
};
TMessageBoxHooks& MessageBoxHooks();

// Makes the framework's message dialog keep its remembered answers in the settings ("OptMsgs")
// and show its own information and warning boxes (and so the numeric edits' warnings) through
// ShowMessageBox. Undone by UninstallMessageBoxServices.
void InstallMessageBoxServices();
void UninstallMessageBoxServices();
