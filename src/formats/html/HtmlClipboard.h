// The clipboard HTML reader: what the open flow calls for format code 0xF000 to turn the
// "HTML Format" data of the clipboard into a hidden document that the paste inserts.
#pragma once

#include "files/OpenContext.h"

namespace formats {

// Reads the clipboard data of the context into its document. Data without a "StartHTML:"
// header or with an offset outside the data adds nothing and succeeds; false when reading failed
// (memory ran out, say).
bool ReadHtmlClipboard(files::OpenContext& context);
// Registers the reader with the open flow (start-up).
void RegisterHtmlClipboardReader();

}  // namespace formats
