// Painting a box tree (normally a page) on a device context: sub-boxes, placed lines, floating
// shapes in their layers, table borders and cell shading, note separators, column rules, the
// per-page re-layout of headers and footers, and on the screen the view's guides and handles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout/Boxes.h"
#include "model/CompoundFragment.h"
#include "platform/Types.h"

namespace layout {

// Paints box with its top-left at (x, y) in dc's pixels. fragment, when given, limits a text
// block's repaint to the rows around its ranges (selection changes); not owned. With document
// switch 3 set (printer or preview) every screen-only element is left out.
void PaintBox(TBox& box, HDC dc, int x, int y, model::TCompoundFragment* fragment = nullptr);

// The rectangle of the anchor mark of the selected floating shapes on page (the page's screen
// pixels) stored into the document's paint state; false when there is none to show.
bool PlaceShapeAnchorMark(TPage& page);

// Whether a floating shape has a wrap outline whose points can be shown and edited: it is
// wrapped tightly or through and its anchor paragraph is laid out.
bool HasWrapOutline(const model::TShape& shape);

// The label of page's header (or footer) while headers and footers are edited, such as
// "Odd Page Header" or "Section 2 First Page Footer".
std::string HeaderFooterLabel(const model::TDoc& document, const TPage& page, bool footer);

// Updates the page-dependent fields (page numbers, page counts) of a header or footer story for
// the page about to be painted; the fields' owner wires it in. Unwired, the story is laid out as
// it stands.
using HeaderFooterFieldUpdater = void (*)(model::TDoc& document, const model::DocRange& story, const TPage& page);
void SetHeaderFooterFieldUpdater(HeaderFooterFieldUpdater updater);

// The printable area of the section's page on the current printer, twips from the page's
// top-left corner; printing wires it in. Print preview clips pages to it; unwired, or false,
// the whole page shows.
using PrintableAreaLookup = bool (*)(model::TDoc& document, const model::TSection* section, RECT& area);
void SetPrintableAreaLookup(PrintableAreaLookup lookup);

// Display options painting reads; the settings own the values and copy them in.
struct BoxPaintOptions {
    bool Gridlines = true;
    bool TextBoundaries = false;
    bool FormattingMarks = false;
    bool CornerMarks = true;  // the text area's corners on a page on the screen
};
BoxPaintOptions& PaintOptions();

// For its life, pages are painted without the guides of the text area (its corner marks and
// boundaries): a preview of a quick table or a clip shows content, not a page.
class PreviewPainting {
public:
    PreviewPainting();
    ~PreviewPainting();
    PreviewPainting(const PreviewPainting&) = delete;
    PreviewPainting& operator=(const PreviewPainting&) = delete;

private:
    BoxPaintOptions saved_;
};

namespace TableResize {
enum : int { None = 0, Columns = 1, Rows = 2 };
}

// What the view keeps per document for painting. Regions are in the painted DC's pixels.
struct TBoxPaintState {
    TBoxPaintState();
    ~TBoxPaintState();
    TBoxPaintState(const TBoxPaintState&) = delete;
    TBoxPaintState& operator=(const TBoxPaintState&) = delete;

    HRGN UpdateRegion = nullptr;          // not owned; null paints every box on the screen
    HRGN RepaintRegion = nullptr;         // owned: where painting asks for a copy to the window
    HRGN SelectionRegion = nullptr;       // owned: selected cells and shape frames
    HRGN ShapeSelectionRegion = nullptr;  // owned: frames of the selected floating shapes
    bool ForceGridlines = false;          // the document draws gridlines on paper too
    bool MainTextHidden = false;          // while headers and footers are edited
    // The spotlight's band is brought back to the window's middle at the next paint.
    bool SpotlightRecentre = false;
    // The spotlight range the view was last painted with.
    model::DocRange PaintedSpotlight{};
    bool HasPaintedSpotlight = false;
    // The pages the view was last painted with (-1 before the first paint): pages that leave
    // the view give their lines' positions back.
    int ShownFirst = -1, ShownLast = -1;
    // The anchor mark of the selected floating shapes, page pixels (PlaceShapeAnchorMark).
    RECT AnchorMark{};
    bool HasAnchorMark = false;
    // During a shape drag: the page and paragraph the document window reports, else -1.
    int DragPage = -1;
    int DragAnchorParagraph = -1;
    // The current table (its first paragraph, -1 for none) and the border drag in progress on
    // it: while columns are resized, the dragged row's cell edges (pixels from the table box's
    // left), marked along the table's top beside a filled corner box.
    int CurrentTable = -1;
    int Resizing = TableResize::None;
    std::vector<int> ResizeEdges;
    // The heading paragraph under the pointer: its collapse mark shows even when expanded.
    const model::TPar* HoveredHeading = nullptr;
    // The row (1) or column (2) insertion mark under the pointer, 0 none: its button and the
    // line it draws across the table, canvas pixels.
    int InsertMarkKind = 0;
    RECT InsertMarkRect{}, InsertMarkLine{};
    // While a wrap point is dragged: its index (-n a new point inserted at n; INT32_MIN none)
    // and its place in the polygon's 0-21600 space, drawn instead of the stored one.
    int WrapDragIndex = INT32_MIN;
    POINT WrapDragPoint{};
    // Floating shapes framed by the last paint (handles).
    std::vector<std::uint32_t> FramedShapes;
};
// Made on first use; ForgetBoxPaintState drops it with the document.
TBoxPaintState& BoxPaintState(const model::TDoc& document);
void ForgetBoxPaintState(const model::TDoc& document);

}  // namespace layout
