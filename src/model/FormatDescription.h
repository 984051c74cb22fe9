// Formatting described in words: one English phrase per attribute a CharFormat and a ParFormat
// set ("bold", "font size: 10.5 pt", "left indent: 2.5 cm"), for style descriptions, the
// formatting inspector and the format dialogs. Mixed attributes are skipped.
#pragma once

#include <string>
#include <vector>

#include "model/FormatRecords.h"
#include "platform/Types.h"

namespace model {

struct StyleServices;

namespace DescribeFlag {
enum : unsigned {
    DefaultFontAndSize = 1,  // a mixed font or size is described from the default CharFormat
    Negatives = 2,           // also "not strike", "not double strike", "no tab stops"
    ColorValues = 4,         // colours as byte 0x13, the value, byte 0x13, a space and the name
    NoBreakSpaces = 8,       // spaces inside a phrase become U+00A0 so a phrase never wraps
};
}

// The colour manager installs its colour names; until then a colour is named by its hexadecimal
// value ("#rrggbb") and the automatic colour "auto".
using ColorNameLookup = std::string (*)(COLORREF color);
void SetColorNameLookup(ColorNameLookup lookup);

// The phrases in order, UTF-8.
std::vector<std::string> DescribeFormattingPhrases(const CharFormat& cf, const ParFormat& pf, unsigned flags);
// The phrases joined by separator (which keeps its own characters under NoBreakSpaces).
void DescribeFormatting(const CharFormat& cf, const ParFormat& pf, const std::string& separator,
                        std::string& text, unsigned flags);

// Fills the style hooks this unit and the list definitions answer: the describing of
// formatting and the indents of a list level. Start-up passes the result to SetStyleServices.
void FillModelStyleServices(StyleServices& services);

}  // namespace model
