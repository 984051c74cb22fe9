// The password dialog of a document saved encrypted: the password typed twice, at least eight
// characters, optionally suggested again for the next encrypted document.
#pragma once

#include <string>

struct TClass;

namespace files {

extern const TClass TEncPswdForSavingFormClass;

// In: the password both edits start with when suggesting is on (may be empty). Out, on OK:
// the password (UTF-8; the caller wipes it); with the check box it is remembered for saving,
// and the "ReuseEncPass" bit 1 follows the box. False for Cancel.
bool RunSavePasswordDialog(std::string& password);

}  // namespace files
