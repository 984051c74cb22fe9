// The DOCX writer: the save dispatcher runs WriteDocxPackage for format code 2. Every part is
// built as an XML tree in memory and handed to the archive writer, which puts the package over
// the target only when it is complete, so a failed save leaves the old file whole.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

class TXML;

namespace files {
struct SaveFrame;
}
namespace model {
class TDoc;
}

namespace formats {

// 0 on success, 2 when the package could not be written (the target is then unchanged).
int WriteDocxPackage(files::SaveFrame& frame);
// Registers WriteDocxPackage with the save dispatcher for format code 2.
void RegisterDocxWriter();

// The style id written for a style name: letters and digits only ("Heading 1" gives
// "Heading1"); empty when none remain.
std::u16string DocxStyleIdOf(std::u16string_view name);

// "wp:start" at the last point, then "wp:lineTo" for every point, so the outline closes.
void WriteDocxWrapPolygon(TXML* parent, const std::vector<POINT>& points);

// The ids of styles with these names, in the same order: each style's own id unless it is
// empty or a later style has it, then "Style0", "Style1" and so on.
std::vector<std::u16string> DocxStyleIds(const std::vector<std::u16string>& names);

// A level's number text as "w:lvlText": the codes 0-8 become "%1" to "%9".
std::u16string DocxLevelText(std::u16string_view numberText);

}  // namespace formats
