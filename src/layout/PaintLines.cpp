#include "layout/PaintLines.h"

namespace layout {

void PaintLine(TLine& line, HDC dc, std::int32_t x, std::int32_t y) {
    (void)line;
    (void)dc;
    (void)x;
    (void)y;
}

bool LineHoldsSelectedShape(const TLine& line) {
    (void)line;
    return false;
}

}  // namespace layout
