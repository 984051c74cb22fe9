#include "layout/PaintBoxes.h"

#include "platform/Gdi.h"

namespace layout {

void PaintBox(TBox& box, HDC dc, int x, int y, model::TCompoundFragment* fragment) {
    if (box.BoxFlags & BoxFlag::CoveredCell)
        return;
    for (int i = 0; i < box.Count(); ++i) {
        TBox* sub = box.SubBox(i);
        if (sub)
            PaintBox(*sub, dc, x + sub->ScreenOrigin.x, y + sub->ScreenOrigin.y, fragment);
    }
}

bool PlaceShapeAnchorMark(TPage&) { return false; }

}  // namespace layout
