// Painting a box tree (normally a page) on a device context: sub-boxes, placed lines, floating
// shapes in their layers, table borders and cell shading, note separators, column rules, the
// per-page re-layout of headers and footers, and on the screen the view's guides and handles.
#pragma once

#include "layout/Boxes.h"
#include "model/CompoundFragment.h"
#include "platform/Types.h"

namespace layout {

// Paints box with its top-left at (x, y) in dc's pixels. fragment, when given, limits a text
// block's repaint to the rows around its ranges (selection changes); not owned. With document
// switch 3 set (printer or preview) every screen-only element is left out.
void PaintBox(TBox& box, HDC dc, int x, int y, model::TCompoundFragment* fragment = nullptr);

// The rectangle of the anchor mark of the selected floating shapes on page (the page's screen
// pixels) stored into the document; false when there is none to show.
bool PlaceShapeAnchorMark(TPage& page);

}  // namespace layout
