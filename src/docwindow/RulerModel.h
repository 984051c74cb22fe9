// What a ruler shows: the snapshot of the document state it paints from, the comparison that
// decides whether a refresh repaints, the scale steps of the measurement units and the layout
// of both rulers in ruler pixels. Pure values: the ruler control takes the snapshot and paints.
#pragma once

#include <cstdint>

#include "model/FormatRecords.h"
#include "model/Section.h"
#include "platform/Types.h"

namespace model {
class TDoc;
}

namespace docwindow {

inline constexpr std::int32_t kNoCellEdge = static_cast<std::int32_t>(0x80000000u);
inline constexpr int kRulerCellPairs = 64;

struct RulerSnapshot {
    model::ParFormat common{};  // the selection's common paragraph format (mixed where it differs)
    model::ParFormat first{};   // the first selected paragraph's format
    model::PageSetup setup{};   // the cursor's section; mirrored margins exchanged on left-hand pages
    std::int32_t paragraph = 0, offset = 0, page = 0, line = 0;
    bool leftHandPage = false;  // the cursor's page shows an even number
    RECT pageRect{};            // the cursor page in document pixels
    std::int32_t zoom = 100;
    std::int32_t ppiX = 96, ppiY = 96;  // pixels per inch at the zoom
    POINT origin{};             // the text area's origin in ruler pixels
    SIZE view{};
    std::int32_t defaultTab = 720;
    bool whiteSpaceHidden = false;
    bool preview = false;
    std::int32_t unit = 1;
    std::int32_t viewMode = 0;
    std::int32_t sideSpace = 0;   // draft views: the space beside the text (twips)
    std::int32_t textWidth = 0;   // the section's text width (twips)
    std::int32_t columnCount = 1;
    model::SectionFormat section{};
    std::int32_t column = 0;      // -1 while a header or footer is edited
    std::uint32_t headerFooter = 0;
    bool footerEdited = false;
    bool rowEnd = false;
    std::int32_t cells[kRulerCellPairs][2];
    std::int32_t leftReference = 0, rightReference = 0;
    POINT scroll{};

    RulerSnapshot();
};

// The state of the document and its window, the text area's origin given in ruler pixels.
RulerSnapshot TakeRulerSnapshot(model::TDoc& document, POINT textAreaOrigin, SIZE view);

// Whether a ruler of that orientation shows anything that differs between the two.
bool RulerSnapshotsDiffer(const RulerSnapshot& a, const RulerSnapshot& b, bool vertical);

// Twips to ruler pixels at a snapshot's pixels per inch, as the document converts them.
int RulerPixels(const RulerSnapshot& s, int twips, bool vertical = false);

struct RulerUnitInfo {
    const char* suffix;
    int baseStep;        // hundredths of the unit
    int leastLabelGap;   // pixels
    int subdivisions;
    int leastTickGap;    // pixels
    bool longMiddleTick;
};
const RulerUnitInfo& GetRulerUnit(int unit);

struct RulerScale {
    int majorStep = 0;          // hundredths of the unit between labels
    int majorStepPixels = 0;
    int subdivisions = 1;       // parts of a major step; 1: no minor ticks
    int minorStepPixels = 0;    // one part of the base step
};
RulerScale ComputeRulerScale(int unit, int pixelsPerInch);

struct RulerLayout {
    RECT page{}, leftMargin{}, rightMargin{}, band{}, bandColumn{}, tabDrag{};
    RECT topMargin{}, bottomMargin{};  // the vertical ruler's margin areas
    RulerScale scale;
    int zero = 0;       // the scale's zero point (pixels along the ruler)
    int scaleBefore = 0;  // pixels the scale runs back from zero
    int scaleAfter = 0;   // pixels the scale runs on from zero
    // Horizontal ruler: the markers' x positions.
    int firstIndentX = 0, leftIndentX = 0, rightIndentX = 0;
    bool indentsMixed = false, rightMixed = false;  // drawn grey from the first paragraph
    int columnLeft = 0, columnRight = 0;  // GetColumnExtent: pixels in from the margins
    int columnWidth = 0;                  // twips
    // Print layout with two text columns or more: the gaps between them, grips where the
    // columns are of unequal width.
    int gapCount = 0;
    RECT gaps[model::kMaxColumns - 1]{};
};

// length: the ruler's length in pixels (its width, or height for the vertical ruler).
RulerLayout ComputeRulerLayout(const RulerSnapshot& s, bool vertical);

}  // namespace docwindow
