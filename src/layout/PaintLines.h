// Painting one placed line: paragraph shading and borders, selection rectangles, list and line
// numbers, character backgrounds, field shading, text runs with their effects, tabs and leaders,
// formatting marks, pictures, note numbers, bookmark brackets, underlines, bar tabs and spelling
// marks. Positions come from the line's screen widths.
#pragma once

#include <cstdint>

#include "layout/Lines.h"
#include "platform/Gdi.h"

namespace layout {

// Paints line with its origin at (x, y) in device pixels of dc.
void PaintLine(TLine& line, HDC dc, std::int32_t x, std::int32_t y);

// The selection is exactly one shape character and it lies on this line.
bool LineHoldsSelectedShape(const TLine& line);

}  // namespace layout
