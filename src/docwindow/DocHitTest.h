// What lies under a point of the document window: the record the mouse handlers, the pointer
// shapes, the hints, the context menu and the keyboard read, filled by TDocForm::HitTest.
#pragma once

#include <cstdint>
#include <climits>

#include "model/DocPosition.h"
#include "platform/Types.h"

namespace layout {
class TBox;
class TPage;
}
namespace model {
class TDoc;
class TField;
class TPar;
class TShape;
class TTableRow;
}  // namespace model

namespace docwindow {

inline constexpr std::int32_t kNoHitParagraph = static_cast<std::int32_t>(0x80000000u);
inline constexpr std::int32_t kSpaceCharOffset = static_cast<std::int32_t>(0x80000000u);

// A row (kind 1) or column (kind 2) insertion mark of a table.
struct TableInsertMark {
    std::int32_t kind = 0;
    RECT rect{};  // document pixels
    std::int32_t tableParagraph = -1;
    model::TTableRow* copyRow = nullptr;
    model::TTableRow* beforeRow = nullptr;
    std::int32_t rowLineLength = 0;
    std::int32_t columnEdge = 0;  // twips
};

// A web or mail address written as text.
struct WebAddressSpan {
    model::DocPosition start{};
    std::int32_t length = 0;
    std::int32_t spare = 0;
};

// Handles of pictures and shapes: 1 top-left, 2 top-middle, 3 top-right, 4 middle-left,
// 5 middle-right, 6 bottom-left, 7 bottom-middle, 8 bottom-right; 0 none.
struct HitInfo {
    layout::TBox* Box = nullptr;
    layout::TBox* TextBox = nullptr;
    model::DocPosition CaretPos{};
    model::TPar* HeadingPar = nullptr;
    bool InSelectionBar = false;
    bool InSelection = false;
    bool OnWebAddress = false;
    bool OnInlinePicture = false;
    std::int32_t XInLine = 0;
    model::DocPosition CharPos{};
    WebAddressSpan WebAddress{};
    bool InLineHeight = false;
    bool InLineExtent = false;
    std::uint8_t PictureHandle = 0;
    bool OnListNumber = false;
    model::TShape* PictureShape = nullptr;
    model::DocPosition SpanPos{};
    RECT PictureRect{};
    bool OnCollapseMark = false;
    bool OnPageGap = false;
    bool OnTableMoveHandle = false;
    bool OnTableResizeHandle = false;
    layout::TBox* Table = nullptr;
    bool OnCellStrip = false;
    bool OnColumnStrip = false;
    bool OnRowStrip = false;
    std::uint8_t CellBorder = 0;  // 4 left, 5 right, 7 bottom
    bool OutsideSpotlight = false;
    bool OnAnchorIcon = false;
    std::uint8_t ShapeHandle = 0;
    model::TShape* HandleShape = nullptr;
    std::int32_t GrabX = 0, GrabY = 0;
    layout::TBox* Cell = nullptr;
    layout::TBox* BorderCell = nullptr;
    TableInsertMark InsertMark{};
    model::TField* NoteRef = nullptr;
    model::TField* NoteNumber = nullptr;
    model::TField* NoteBody = nullptr;
    model::TField* Field = nullptr;
    model::TField* Hyperlink = nullptr;
    model::TShape* FloatingShape = nullptr;
    std::int32_t WrapPoint = -1;
    std::int32_t WrapEdge = 0;
    std::int32_t WrapX = 0, WrapY = 0;

    bool HasCaretPos() const { return CaretPos.paragraph != kNoHitParagraph; }
};

// A floating shape's rectangle on the canvas (pixels) as its page shows it.
RECT ShapeCanvasRect(const model::TDoc& doc, const layout::TPage& page, const model::TShape& shape);
// A canvas point (pixels) in the 0-21600 space of a shape's wrap polygon, the shape lying on the
// page whose canvas rectangle is pageBounds.
POINT WrapPolygonPoint(const model::TDoc& doc, const RECT& pageBounds, const model::TShape& shape, POINT canvas);
// The handle (1-8) of a shape's rectangle under a point, 0 none: corners always, the middles of
// the top and bottom when the shape is three handles wide, of the sides when three high.
std::uint8_t ShapeHandleAt(const RECT& shapeRect, POINT point);

// The handle (1-8) of a selected inline picture under a point, 0 none: each handle's 16-pixel
// hot zone reaches 4 pixels beyond its 8-pixel square; of several, the zone whose centre is
// nearest (x plus y distance) wins, the higher number on a tie.
std::uint8_t PictureHandleAt(const RECT& pictureRect, POINT point);

// An inline picture resized by a handle: the handle's edges follow the point (the grab offsets
// applied), the opposite edges stay and each side keeps within its limits; with locked
// proportions a corner keeps width : height at ratio (the lagging side grows).
struct PictureResizeLimits {
    int minWidth = 1, maxWidth = INT32_MAX, minHeight = 1, maxHeight = INT32_MAX;
};
RECT ResizePictureRect(const RECT& start, int handle, POINT point, const PictureResizeLimits& limits, bool lockRatio,
                       double ratio);

// Document order of two places by paragraph and offset alone, for the mouse and keyboard
// handlers that compare places within one story.
bool PlaceBefore(const model::DocPosition& a, const model::DocPosition& b);
bool SamePlace(const model::DocPosition& a, const model::DocPosition& b);
// The page and the header or footer area a box of a page lies in; no page outside them.
struct HeaderFooterSpot {
    layout::TPage* page = nullptr;
    int index = -1;
    bool header = false;
};
HeaderFooterSpot HeaderFooterSpotOf(model::TDoc& doc, layout::TBox* box);

// A box's top-left corner and its screen rectangle in the coordinates of the page canvas.
POINT CanvasOrigin(const layout::TBox* box);
RECT CanvasRect(const layout::TBox* box);

}  // namespace docwindow
