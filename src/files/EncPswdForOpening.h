// The password dialog of an encrypted document being opened, and what both password dialogs
// share: the password characters, the "show password" toggle and the wiping of the typed text.
#pragma once

#include <string>
#include <vector>

struct TClass;
class TCheckBox;
class TEdit;

namespace files {

extern const TClass TEncPswdForOpeningFormClass;

// Shows the dialog: on OK the password (UTF-8; the caller wipes it) and, with the check box,
// the remembered password for opening; the "ReuseEncPass" bit 0 follows the box. False for
// Cancel.
bool RunOpenPasswordDialog(std::string& password);

// The edits show "*"; the toggle shows their characters while it is checked. When the program
// carries the toolbar picture of the "show password" command, a button with that picture at
// the right end of the first edit takes the toggle's place and shows them while it is down.
void SetUpPasswordEdits(TCheckBox* toggle, const std::vector<TEdit*>& edits);
bool PasswordEditEmpty(TEdit* edit);
// The edit's text as UTF-8; the copies made on the way are wiped.
std::string TakePasswordText(TEdit* edit);
// Shows an information box (or a warning) over the form's window.
void ShowPasswordMessage(void* owner, const std::u16string& text, bool warning = false);

}  // namespace files
