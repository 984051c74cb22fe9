// Painting one placed line: paragraph shading and borders, selection rectangles, list and line
// numbers, character backgrounds, field shading, text runs with their effects, tabs and leaders,
// formatting marks, pictures, note numbers, bookmark brackets, underlines, bar tabs and spelling
// marks. Positions come from the line's screen widths.
#pragma once

#include <cstdint>

#include "layout/Lines.h"
#include "model/CompoundFragment.h"
#include "platform/Gdi.h"

namespace layout {

// Paints line on dc. x is the left of the box's content (the box's left edge plus its left inset;
// characters stand at x plus their own x), y the line's top, both in device pixels. On the screen (document
// switch 3 clear) the view's marks and overlays are drawn too; for a printer only the text.
void PaintLine(TLine& line, HDC dc, std::int32_t x, std::int32_t y);

// The selection is exactly one shape character and it lies on this line.
bool LineHoldsSelectedShape(const TLine& line);

// The colour of text in state: 0xC0C0C0 (adjusted to the page) when dimmed, an explicit colour
// as it is, automatic text the contrasting colour of a shaded background (background not
// automatic) or the scheme's text colour.
COLORREF GetTextColor(const model::CharFormat& state, bool dimmed, COLORREF background);

// The display settings the painter reads; the program's options fill them (the defaults are
// those of a new installation).
struct TDisplayOptions {
    bool formattingMarks = false;  // the general switch; each mark also needs its own
    bool tabs = true;
    bool spaces = true;
    bool paragraphMarks = true;
    bool optionalHyphens = true;
    bool bookmarks = true;
    bool noteFrames = true;
    bool fieldMarks = true;
    int fieldShading = 2;  // 0 never, 1 always, 2 when selected
    bool spellingMarks = true;
    bool checkSpellingAsYouType = true;
    bool forceSpellingMarks = false;  // the spellcheck manager's flag
    bool showPointBookmarks = false;
};
TDisplayOptions& DisplayOptions();

// The state of the view paint in progress, owned by the view painter, which installs it for the
// time of one paint (null outside a paint: rectangles then go nowhere and nothing is culled).
struct TViewPaint {
    HRGN selection = nullptr;   // receives AddSelectionRect; not owned
    HRGN update = nullptr;      // lines outside it are skipped; null paints everything
    bool hasClip = false;
    RECT clip{};                // limits paragraph border boxes when hasClip
    bool framedHighlight = false;  // the temporary highlight is in a framed phase, not swapped
    bool showSelection = true;
    // The three highlight fragments (locked ranges, occurrences, find results) and their regions;
    // a null fragment is not shown. Not owned.
    model::TCompoundFragment* highlights[3] = {};
    HRGN highlightRegions[3] = {};
    bool spotlight = false;     // lines outside the spotlight range are dimmed
    model::DocRange spotlightRange{};
    const model::TPar* markedHeading = nullptr;  // collapse button shown even when expanded
};
void SetViewPaint(TViewPaint* paint);
TViewPaint* CurrentViewPaint();

// Clips rect to the off-screen bitmap, ignores it when empty, grows it by 2 pixels on each side
// during a framed highlight phase and adds it to the paint's selection region.
void AddSelectionRect(model::TDoc& document, RECT rect);

// Checks a paragraph range for spelling so that its cache becomes current; the spell checking
// subsystem installs it. Unset, unchecked paragraphs show no marks.
using LineSpellchecker = void (*)(model::TDoc& document, model::TPar& paragraph, int start, int end);
void SetLineSpellchecker(LineSpellchecker check);

}  // namespace layout
