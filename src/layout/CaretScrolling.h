// Tying the cursor to the layout: positions laid out on demand (paginating in doubling steps),
// the caret's place and shape, keeping it in view by scrolling, repaints now or at the next idle
// pass, and reformatting everything after a global change. The TDoc methods of this group are
// defined here.
#pragma once

#include "model/FormatRecords.h"
#include "platform/Types.h"

namespace model {
class TDoc;
class TSharedFont;
class TShape;
struct DocPosition;
}

namespace layout {

// Fills the position's line and page as TDoc::EnsurePositionLaidOut does, keeping the line the
// position names where its offset both ends that line's predecessor and starts it: a caret
// moved down to a wrapped line's start stays on that line. False for a position no page shows.
bool EnsurePositionOnItsLine(model::TDoc& doc, model::DocPosition& position);

// Slack around the caret when testing whether it is visible.
inline constexpr int kCaretSlackX = 14;
inline constexpr int kCaretSlackY = 2;

namespace CursorFlag {
enum : int { KeepCaret = 1, KeepOnLineEnd = 2, Collapse = 4 };
}

namespace ScrollMode {
enum : int {
    Normal = 0,
    Centre = 1,        // bottom of the caret at the middle, never scrolling up
    NearTop = 2,
    HorizontalSlack = 3,
    Context = 4,       // twice the caret height above and below
    PageUp = 5,
    PageDown = 6,
    Bottom = 7,        // the caret line at the bottom of the window
};
}

namespace FormatFontFlag {
enum : int {
    ScreenAtZoom = 1,      // the size in screen pixels at the zoom; else device units
    Kerning = 2,           // the kerning pairs too, when the format's threshold is reached
    ScriptFont = 4,        // also the superscript/subscript font (65 %, 52 % with small caps)
    SmallCaps = 8,         // small capitals at 80 % of the size
    DeviceMode = 16,       // measuring for a device rather than the screen
};
}

struct FormatFontMetrics {
    int ascent = 0;
    int descent = 0;
    model::TSharedFont* font = nullptr;
    model::TSharedFont* scriptFont = nullptr;  // with FormatFontFlag::ScriptFont
};

// Selects the font of a character format into the measuring device context and reports its
// ascent and descent; the font stays the font manager's current one.
FormatFontMetrics SelectFormatFont(model::TDoc& document, const model::CharFormat& format, int flags);

// The view's new scroll origin for a rectangle in canvas pixels; pure, for tests and callers.
struct ScrollOriginInput {
    RECT rect{};
    int mode = ScrollMode::Normal;
    POINT scroll{};
    SIZE client{};
    SIZE canvas{};
    bool keepContext = false;
    bool textWidthMode = false;
};
POINT ComputeScrollOriginFor(const ScrollOriginInput& input);

// The page of the first line that a change in the paragraph can move: the nearest paragraph at
// or before it that is not hidden under a collapsed heading, moved back over paragraphs that
// keep with the next one and to the start of its table row (the row before when that also
// belongs to the table); a header or footer paragraph from the first page. -1 when that
// paragraph is not laid out.
int FirstPageChangedByParagraph(model::TDoc& document, int paragraph);
// A floating shape's frame in canvas pixels on the page that shows it, paginating eight pages at
// a time until one does; false when none does.
bool ShapeCanvasRect(model::TDoc& document, const model::TShape& shape, RECT& out);
// The selected floating shapes scrolled into view, paginating eight pages at a time until
// each is placed; with keepWhenVisible a view already showing part of them stays. True when
// the view moved.
bool ScrollSelectedShapesIntoView(model::TDoc& document, bool keepWhenVisible);
// Whether the page carries content continued from the page before it (notes still waiting).
bool PageContinuesContent(model::TDoc& document, int page);

}  // namespace layout
