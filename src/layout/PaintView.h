// Painting the visible part of a document: the desk, each visible page through PaintBox, page
// borders, and on the shared off-screen bitmap the spotlight dimming, the translucent overlays
// (selection, locked ranges, word occurrences, find results) and the wrap outline of the edited
// shape; then one copy to the window. TDoc::PaintView is defined here.
#pragma once

#include <cstdint>

#include "platform/Gdi.h"

namespace model {
class TDoc;
class TCompoundFragment;
}

namespace layout {

// Overlay kinds, in painting order.
namespace Overlay {
enum : int { Selection = 0, LockedRanges = 1, WordOccurrences = 2, FindResults = 3 };
}

// Blends one rectangle of the off-screen bitmap with the overlay colour. phase is added to x + y
// for the patterns of overlays 1-3, so that they stay put in document coordinates.
void BlendOverlayRect(const RECT& rect, int overlay, COLORREF color, int phase);

// The colour of overlays 1-3: each channel of the selection colour lightened to at least 208.
COLORREF LightOverlayColor(COLORREF selection);

// True while a view paint runs anywhere in the program; a nested paint returns at once.
bool ViewPaintRunning();

// While set, the document paints every highlighted instance of its selected text as selected
// (the preview of selecting them all); null ends it. The documents concerned repaint unless a
// document going away ends it.
void PreviewOccurrenceSelection(model::TDoc* document, bool repaint = true);
model::TDoc* OccurrenceSelectionPreview();

// The spotlight view's lit band in canvas pixels and its dimming. By default the band covers
// the lines of the spotlight range with the view services' dimming settings; a provider may
// replace that.
struct SpotlightBand {
    RECT band{};
    int level = 0;  // 0-4
    bool blur = false;
};
using SpotlightBandProvider = bool (*)(model::TDoc& document, SpotlightBand& out);
// Test-only by design: the program keeps the view's own band.
void SetSpotlightBandProvider(SpotlightBandProvider provider);

// The document's locked ranges (sorted, merged) for the hatched overlay; the editing layer's
// field index installs it. Unwired, or null for a document, nothing is hatched.
using LockedRangesProvider = const model::TCompoundFragment* (*)(model::TDoc& document);
void SetLockedRangesProvider(LockedRangesProvider provider);

// The spotlight is on and its range differs from the one the view was last painted with: a
// change of the selection is then shown over the whole window.
bool SpotlightMovedSincePaint(model::TDoc& document);

// Greys every pixel of the off-screen bitmap outside band, in the rows of area only.
void DimOutsideBand(const RECT& area, const SpotlightBand& band);

}  // namespace layout
