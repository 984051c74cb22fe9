// Font files for tests that need one the headless font set does not hold.
#pragma once

#include <string>

namespace testing_support {

// The built-in box face with "Box" renamed "Pad" in its UTF-16 names: a real font file of the
// family "Quillora Pad" (its 8-bit Macintosh names still say "Quillora Box").
std::string RenamedBoxFontFile();

}  // namespace testing_support
