// The left mouse button on floating shapes and pictures in the document window: pressing and
// selecting them, resizing a picture by its handles, moving and resizing shapes with their
// outlines drawn and their edges snapped, dragging the points of a wrap polygon and moving a
// shape's anchor to another paragraph.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocDragDrop.h"
#include "docwindow/DocForm.h"
#include "docwindow/DocHitTest.h"
#include "docwindow/DocWindowServices.h"
#include "docwindow/SplitPanes.h"
#include "editing/EditPositions.h"
#include "editing/fields/FieldIndex.h"
#include "editing/EditingEntry.h"
#include "editing/Hyperlinks.h"
#include "editing/shapes/ShapeFormatting.h"
#include "files/DocOpen.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "model/ViewState.h"
#include "platform/Gdi.h"
#include "editing/tables/TableSelection.h"
#include "layout/BoxLayout.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/PaintBoxes.h"
#include "editing/Typing.h"
#include "layout/Lines.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Fonts.h"
#include "model/FormatRecords.h"
#include "model/Lists.h"
#include "model/Document.h"
#include "model/NumberStyles.h"
#include "model/Paragraph.h"
#include "model/Selection.h"
#include "platform/Keyboard.h"
#include "platform/User.h"

namespace docwindow {

namespace {

constexpr int kDocMouseKeepSelectedShapes = 18;
constexpr int kMinShapeTwips = 72;
constexpr int kMovePicCursor = 59, kMoveAnchorCursor = 60, kMoveWrapPointCursor = 63;

// The edges a dragged shape snaps to, in page twips: every box's outer and content edges, and
// each of them less the shape's extent, so that either side of the shape can meet it.
void CollectSnapEdges(const layout::TBox& box, POINT origin, SIZE shape, std::vector<int>& xs, std::vector<int>& ys) {
    const int left = origin.x, top = origin.y, right = origin.x + box.Width(), bottom = origin.y + box.Height();
    for (const int x : {left, right, left + box.Insets.left, right - box.Insets.right}) {
        xs.push_back(x);
        xs.push_back(x - shape.cx);
    }
    for (const int y : {top, bottom, top + box.Insets.top, bottom - box.Insets.bottom}) {
        ys.push_back(y);
        ys.push_back(y - shape.cy);
    }
    for (int i = 0; i < box.Count(); ++i)
        if (const layout::TBox* child = box.SubBox(i))
            CollectSnapEdges(*child, POINT{left + child->Bounds.left, top + child->Bounds.top}, shape, xs, ys);
}

// The first page under a canvas point that holds lines of the main text.
layout::TPage* TextPageAt(model::TDoc& doc, POINT canvas) {
    for (int i = 0; i < doc.pages.Count(); ++i) {
        auto* page = doc.pages.GetAs<layout::TPage>(i);
        const RECT& r = page->ScreenBounds;
        if (canvas.x >= r.left && canvas.x < r.right && canvas.y >= r.top && canvas.y < r.bottom &&
            layout::FindFirstLineInAreas(*page, 1u << layout::AreaKind::Main))
            return page;
    }
    return nullptr;
}

// Where a floating shape whose top-left lies at `at` (page twips) is anchored: of the lines of
// the main text on the page (row ends left out), the one whose top is nearest at or above the
// point, else the nearest below; at equal heights the nearer at or left of it. Paragraphs
// starting on the page come first, as the layout places a shape by its paragraph's first line.
// The offset is 0 when the paragraph's first line is on the page, else the line's start.
struct ShapeAnchorLine {
    const layout::TLine* line = nullptr;
    int offset = 0;
};

ShapeAnchorLine AnchorLineAt(const layout::TPage& page, POINT at) {
    struct Best {
        const layout::TLine* line = nullptr;
        bool above = false, left = false;
        long long dy = 0, dx = 0;
    };
    Best best[2];  // [0] paragraphs starting here, [1] any line
    TList* lines = layout::CollectLinesInAreas(page, 1u << layout::AreaKind::Main);
    for (int i = 0; i < lines->Count(); ++i) {
        const auto* line = lines->GetAs<layout::TLine>(i);
        if (!line || !line->Par || !line->Box || (line->Box->BoxFlags & layout::BoxFlag::RowEnd))
            continue;
        const POINT origin = layout::MapBoxPointToPage(line->Box, POINT{line->Box->Insets.left, line->Top});
        const bool above = origin.y <= at.y, left = origin.x <= at.x;
        const long long dy = std::llabs(static_cast<long long>(at.y) - origin.y);
        const long long dx = std::llabs(static_cast<long long>(at.x) - origin.x);
        for (int k = line->Index == 0 ? 0 : 1; k < 2; ++k) {
            Best& b = best[k];
            const bool better = !b.line || (above != b.above ? above
                                            : dy != b.dy     ? dy < b.dy
                                            : left != b.left ? left
                                                             : dx < b.dx);
            if (better)
                b = Best{line, above, left, dy, dx};
        }
    }
    ReleaseList(lines);
    // A line that starts no paragraph is taken only when no paragraph starts on the page.
    const layout::TLine* line = best[0].line ? best[0].line : best[1].line;
    return ShapeAnchorLine{line, line && line->Index != 0 ? line->CharOffset : 0};
}

// The alignment a shape takes in the views without pages from where it is dropped in its
// column: right when its right edge is nearer the column's right than its other edges are to
// theirs, centre when its centre is nearer the column's centre than its left edge to the left,
// else left. `left` and `width` are the shape's; the column is given by its left and width.
int ContinuousAlignment(int left, int width, int columnLeft, int columnWidth) {
    const long long toLeft = std::llabs(static_cast<long long>(left) - columnLeft);
    const long long toCentre = std::llabs(static_cast<long long>(left) + width / 2 - (columnLeft + columnWidth / 2));
    const long long toRight = std::llabs(static_cast<long long>(left) + width - (columnLeft + columnWidth));
    if (toRight < toLeft && toRight < toCentre)
        return 3;
    if (toRight < toCentre)
        return 1;
    return toCentre < toLeft ? 2 : 1;
}

// The shape's anchor in the text: the paragraph and offset of its anchor mark.
model::DocPosition ShapeAnchorOf(model::TDoc& doc, const model::TShape& shape) {
    model::DocPosition at{shape.anchorParagraph ? shape.anchorParagraph->index : -1, 0, 0, 0};
    if (!editing::ShapeAnchorPosition(doc, shape, at) && shape.anchorParagraph)
        at = model::DocPosition{shape.anchorParagraph->index, 0, 0, 0};
    return at;
}

}  // namespace

void TDocForm::PressShape(const HitInfo& hit, WPARAM keys) {
    model::TDoc& doc = *Doc;
    model::TShape* shape = hit.HandleShape ? hit.HandleShape : hit.FloatingShape;
    const std::uint32_t handle = shape->Handle();
    std::vector<std::uint32_t>& selected = doc.selectedShapes;
    const bool shiftOrCtrl = (keys & (MK_SHIFT | MK_CONTROL)) != 0;
    const auto found = std::find(selected.begin(), selected.end(), handle);
    if (!hit.HandleShape && (selected.empty() || selected.back() != handle || shiftOrCtrl)) {
        if (!shiftOrCtrl) {
            if (found == selected.end())
                selected.assign(1, handle);
        } else if (found != selected.end()) {
            selected.erase(found);
        } else {
            selected.push_back(handle);
        }
    }
    // Editing wrap points ends once its shape is no longer selected or no longer wrapped
    // tightly or through.
    if (doc.caret.editedShape) {
        const auto* edited = model::LookupModelObjectAs<model::TShape>(doc.caret.editedShape, model::ModelObjectKind::Shape);
        const std::int32_t wrap = edited ? edited->Props().wrapMode : -1;
        if (!edited || std::find(selected.begin(), selected.end(), doc.caret.editedShape) == selected.end() ||
            (wrap != model::wmTight && wrap != model::wmThrough)) {
            doc.caret.editedShape = 0;
            doc.ScheduleRepaint(0);
        }
    }
    doc.PushFlag(kDocMouseKeepSelectedShapes);
    const model::DocPosition anchorAt = ShapeAnchorOf(doc, *shape);
    if (anchorAt.paragraph >= 0 && anchorAt.paragraph != doc.cursor.paragraph)
        doc.SetCursor(anchorAt.paragraph, anchorAt.offset, 0, 0);
    if (!(keys & MK_CONTROL))
        doc.CollapseSelection(0);
    doc.PopFlag();
    if (hit.HandleShape) {
        // A handle: the shapes' size follows the pointer, the opposite edges fixed.
        const RECT r = SelectedShapeCanvasRect(hit.HandleShape->Handle());
        const POINT canvas = ClientToDoc(ScreenToClientPoint(PressPoint));
        const int h = hit.ShapeHandle;
        ShapeResizeHandle = h;
        ShapeResizeShape = hit.HandleShape;
        ShapeResizeStart = r;
        ShapeGrabPoint = POINT{h == 1 || h == 4 || h == 6 ? r.left - canvas.x : h == 3 || h == 5 || h == 8 ? r.right - canvas.x : 0,
                               h == 1 || h == 2 || h == 3 ? r.top - canvas.y : h == 6 || h == 7 || h == 8 ? r.bottom - canvas.y : 0};
        const RECT& own = hit.HandleShape->rect;
        ShapeNewSize = SIZE{own.right - own.left, own.bottom - own.top};
        ShapeOutlines.clear();
        for (std::uint32_t handle : selected)
            if (const RECT sr = SelectedShapeCanvasRect(handle); sr.right > sr.left)
                ShapeOutlines.push_back(sr);
        ShapeMoveStarted = false;
        SetFlags(DocFlag::ResizingShapes, true);
        if (HasWindow())
            SetCapture(Handle());
    } else if (!selected.empty()) {
        ShapeResizeHandle = 0;
        ShapeMoved = shape;
        ShapeMovedPage = nullptr;
        for (int i = 0; i < doc.pages.Count() && !ShapeMovedPage; ++i) {
            auto* page = doc.pages.GetAs<layout::TPage>(i);
            if (page->Shapes && page->Shapes->IndexOf(shape) >= 0)
                ShapeMovedPage = page;
        }
        ShapeDeltaTwips = POINT{0, 0};
        ShapeTargetPage = ShapeMovedPage;
        ShapeOwnAnchor = anchorAt;
        ShapeTargetParagraph = anchorAt.paragraph;
        ShapeTargetOffset = anchorAt.offset;
        ShapeAlignment = 0;
        // The shapes follow the pointer once it moves; the views without pages show the held
        // one only.
        ShapeOutlines.clear();
        for (std::uint32_t h : selected)
            if (doc.viewMode == 0 || h == handle)
                if (const RECT r = SelectedShapeCanvasRect(h); r.right > r.left)
                    ShapeOutlines.push_back(r);
        ShapeGrabPoint = ClientToDoc(ScreenToClientPoint(PressPoint));
        ShapeDelta = POINT{0, 0};
        ShapeMoveStarted = false;
        SetFlags(DocFlag::MovingShapes, true);
        if (HasWindow())
            SetCapture(Handle());
    }
    doc.Repaint();
    GetDocWindowServices().InvalidateUI();
}

RECT TDocForm::SelectedShapeCanvasRect(std::uint32_t handle) {
    for (int i = 0; i < Doc->pages.Count(); ++i) {
        auto* page = Doc->pages.GetAs<layout::TPage>(i);
        for (int k = 0; page->Shapes && k < page->Shapes->Count(); ++k)
            if (auto* shape = page->Shapes->GetAs<model::TShape>(k); shape && shape->Handle() == handle)
                return ShapeCanvasRect(*Doc, *page, *shape);
    }
    return RECT{};
}

void TDocForm::BeginPictureResize(const HitInfo& hit, POINT client) {
    HideCaret();
    const RECT& r = hit.PictureRect;
    const POINT p = ClientToDoc(client);
    const int h = hit.PictureHandle;
    PictureShape = hit.PictureShape;
    PictureHandle = h;
    PictureStart = PictureCurrent = r;
    // The limits are 5 % and 1000 % of the unscaled picture, the range its scales keep, so that
    // the outline and the percentages shown never go where the release cannot follow.
    const model::TShapeProps none;
    const model::TShapeProps& props = PictureShape ? PictureShape->Props() : none;
    auto unscaled = [&](int shown, int natural, int scale, bool across) {
        if (natural > 0)
            return std::max(1, across ? Doc->TwipsToPixelsX(natural) : Doc->TwipsToPixelsY(natural));
        return std::max(1, scale > 0 ? shown * 100 / scale : shown);
    };
    const int width = unscaled(r.right - r.left, props.naturalWidth, props.scaleX, true);
    const int height = unscaled(r.bottom - r.top, props.naturalHeight, props.scaleY, false);
    PictureLimits = PictureResizeLimits{std::max(1, width * 5 / 100), width * 10, std::max(1, height * 5 / 100), height * 10};
    ShapeGrabPoint = POINT{h == 1 || h == 4 || h == 6 ? r.left - p.x : h == 3 || h == 5 || h == 8 ? r.right - p.x : 0,
                           h == 1 || h == 2 || h == 3 ? r.top - p.y : h == 6 || h == 7 || h == 8 ? r.bottom - p.y : 0};
    SetFlags(DocFlag::ResizingPicture, true);
    if (HasWindow())
        SetCapture(Handle());
}

void TDocForm::ResizePicture(POINT client) {
    if (!PictureShape)
        return;
    const model::TShapeProps& props = PictureShape->Props();
    const POINT p = ClientToDoc(client);
    const bool locked = props.HasProp(model::spLockAspectRatio) && props.GetProp(model::spLockAspectRatio) != 0;
    const double ratio = static_cast<double>(std::max<int>(1, PictureStart.right - PictureStart.left)) /
                         std::max<int>(1, PictureStart.bottom - PictureStart.top);
    const RECT next = ResizePictureRect(PictureStart, PictureHandle, POINT{p.x + ShapeGrabPoint.x, p.y + ShapeGrabPoint.y},
                                        PictureLimits, locked, ratio);
    if (HasFlag(DocFlag::ShapeOutlineShown))
        DrawShapeOutlines();
    PictureCurrent = next;
    DrawShapeOutlines();
    const int widthPercent = PicturePercent(true), heightPercent = PicturePercent(false);
    char text[96];
    std::snprintf(text, sizeof text, "Picture size: %d%% on width, %d%% on height", widthPercent, heightPercent);
    GetDocWindowServices().SetStatusText(2, std::u16string(text, text + std::strlen(text)));
}

int TDocForm::PicturePercent(bool width) const {
    if (!PictureShape)
        return 100;
    const model::TShapeProps& props = PictureShape->Props();
    const int natural = width ? props.naturalWidth : props.naturalHeight;
    const int pixels = width ? PictureCurrent.right - PictureCurrent.left : PictureCurrent.bottom - PictureCurrent.top;
    const int twips = width ? Doc->PixelsToTwipsX(pixels) : Doc->PixelsToTwipsY(pixels);
    if (natural <= 0) {
        const int start = width ? PictureStart.right - PictureStart.left : PictureStart.bottom - PictureStart.top;
        return start > 0 ? static_cast<int>(std::lround(100.0 * pixels / start * (width ? props.scaleX : props.scaleY) / 100)) : 100;
    }
    return static_cast<int>(std::lround(100.0 * twips / natural));
}

void TDocForm::DropPicture() {
    if (HasFlag(DocFlag::ShapeOutlineShown))
        DrawShapeOutlines();
    GetDocWindowServices().SetStatusText(2, u"");
    if (!PictureShape || EqualRect(&PictureCurrent, &PictureStart))
        return;
    model::TShapeProps props = PictureShape->Props();
    props.scaleX = std::clamp(PicturePercent(true), 5, 1000);
    props.scaleY = std::clamp(PicturePercent(false), 5, 1000);
    if (props.scaleX == PictureShape->Props().scaleX && props.scaleY == PictureShape->Props().scaleY)
        return;
    editing::FormatShapesArguments arguments;
    arguments.mode = editing::FormatShapesMode::Properties;
    arguments.shapes.push_back(PictureShape);
    arguments.data.properties.push_back(props);
    Doc->PerformOperation(editing::EditAction::FormatShapes, &arguments);
}

void TDocForm::DrawShapeOutlines() {
    if (!HasWindow())
        return;
    // The picture's outline only while it is resized: a resize ended by Esc leaves its handle.
    if (HasFlag(DocFlag::ResizingPicture)) {
        HDC dc = GetDC(Handle());
        const POINT a = DocToClient(POINT{PictureCurrent.left, PictureCurrent.top});
        const RECT shown{a.x, a.y, a.x + PictureCurrent.right - PictureCurrent.left, a.y + PictureCurrent.bottom - PictureCurrent.top};
        DrawFocusRect(dc, &shown);
        ReleaseDC(Handle(), dc);
        SetFlags(DocFlag::ShapeOutlineShown, !HasFlag(DocFlag::ShapeOutlineShown));
        return;
    }
    if (ShapeOutlines.empty())
        return;
    HDC dc = GetDC(Handle());
    for (const RECT& r : ShapeOutlines) {
        RECT shown = ResizedOutline(r);
        const POINT a = DocToClient(POINT{shown.left, shown.top});
        OffsetRect(&shown, a.x - shown.left, a.y - shown.top);
        DrawFocusRect(dc, &shown);
    }
    ReleaseDC(Handle(), dc);
    SetFlags(DocFlag::ShapeOutlineShown, !HasFlag(DocFlag::ShapeOutlineShown));
}

RECT TDocForm::ResizedOutline(const RECT& r) const {
    if (!ShapeResizeHandle)
        return RECT{r.left + ShapeDelta.x, r.top + ShapeDelta.y, r.right + ShapeDelta.x, r.bottom + ShapeDelta.y};
    // The edges opposite the handle stay.
    const int h = ShapeResizeHandle;
    RECT out = r;
    const int width = Doc->TwipsToPixelsX(ShapeNewSize.cx), height = Doc->TwipsToPixelsY(ShapeNewSize.cy);
    if (h == 1 || h == 4 || h == 6)
        out.left = out.right - width;
    else if (h == 3 || h == 5 || h == 8)
        out.right = out.left + width;
    if (h == 1 || h == 2 || h == 3)
        out.top = out.bottom - height;
    else if (h == 6 || h == 7 || h == 8)
        out.bottom = out.top + height;
    return out;
}

void TDocForm::ResizeShapes(POINT client, WPARAM keys) {
    if (!ShapeMoveStarted) {
        if (!PastDragThreshold(client))
            return;
        ShapeMoveStarted = true;
    } else {
        AutoScrollCheck(client, keys);
    }
    const POINT canvas = ClientToDoc(client);
    const RECT& r = ShapeResizeStart;
    const int h = ShapeResizeHandle;
    int width = r.right - r.left, height = r.bottom - r.top;
    const int x = canvas.x + ShapeGrabPoint.x, y = canvas.y + ShapeGrabPoint.y;
    if (h == 1 || h == 4 || h == 6)
        width = r.right - x;
    else if (h == 3 || h == 5 || h == 8)
        width = x - r.left;
    if (h == 1 || h == 2 || h == 3)
        height = r.bottom - y;
    else if (h == 6 || h == 7 || h == 8)
        height = y - r.top;
    // A changed side snaps to the grid (or stays at the shape's own size), never below 72 twips.
    const RECT own = ShapeResizeShape ? ShapeResizeShape->rect : RECT{0, 0, 0, 0};
    const int ownWidth = own.right - own.left, ownHeight = own.bottom - own.top;
    const bool changesWidth = h != 2 && h != 7, changesHeight = h != 4 && h != 5;
    const int snappedWidth = changesWidth ? model::SnapRulerPosition(Doc->PixelsToTwipsX(width), ownWidth, nullptr, true) : ownWidth;
    const int snappedHeight =
        changesHeight ? model::SnapRulerPosition(Doc->PixelsToTwipsY(height), ownHeight, nullptr, true) : ownHeight;
    const SIZE size{std::max(kMinShapeTwips, snappedWidth), std::max(kMinShapeTwips, snappedHeight)};
    if (size.cx == ShapeNewSize.cx && size.cy == ShapeNewSize.cy && HasFlag(DocFlag::ShapeOutlineShown))
        return;
    if (HasFlag(DocFlag::ShapeOutlineShown))
        DrawShapeOutlines();
    ShapeNewSize = size;
    DrawShapeOutlines();
}

void TDocForm::MoveShapes(POINT client, WPARAM keys) {
    if (!ShapeMoveStarted) {
        if (!PastDragThreshold(client))
            return;
        ShapeMoveStarted = true;
    } else {
        AutoScrollCheck(client, keys);
    }
    SetPointer(kMovePicCursor);
    model::TDoc& doc = *Doc;
    const POINT canvas = ClientToDoc(client);
    const bool continuous = doc.viewMode != 0;
    // The shape goes to the page under the pointer that holds text; a new page takes the
    // outlines off first.
    const bool findsPage = !doc.IsEditingHeaderFooter() && ShapeMoved && ShapeMovedPage &&
                           ShapeMoved->anchorStory == model::Story::Main;
    layout::TPage* target = ShapeMovedPage;
    if (findsPage)
        if (layout::TPage* under = TextPageAt(doc, canvas))
            target = under;
    const bool pageChanged = target != ShapeTargetPage;
    if (pageChanged && HasFlag(DocFlag::ShapeOutlineShown))
        DrawShapeOutlines();
    ShapeTargetPage = target;
    POINT shift{0, 0};  // from the shape's own page to the target page, canvas pixels
    if (target && ShapeMovedPage)
        shift = POINT{target->ScreenBounds.left - ShapeMovedPage->ScreenBounds.left,
                      target->ScreenBounds.top - ShapeMovedPage->ScreenBounds.top};
    POINT delta{canvas.x - ShapeGrabPoint.x - shift.x, canvas.y - ShapeGrabPoint.y - shift.y};
    POINT twips{doc.PixelsToTwipsX(delta.x), doc.PixelsToTwipsY(delta.y)};
    const RECT own = ShapeMoved ? ShapeMoved->rect : RECT{};
    if (ShapeMoved && target) {
        // The held shape's top-left snaps to the grid, or to an edge of the page's boxes met by
        // either of its sides; with Alt it goes exactly where the pointer puts it.
        std::vector<int> xs, ys;
        CollectSnapEdges(*target, POINT{0, 0}, SIZE{own.right - own.left, own.bottom - own.top}, xs, ys);
        const int x = model::SnapRulerPosition(own.left + twips.x, own.left, &xs, true);
        const int y = model::SnapRulerPosition(own.top + twips.y, own.top, &ys, true);
        twips = POINT{x - own.left, y - own.top};
    }
    // The line nearest the new top-left takes the anchor.
    int anchor = ShapeTargetParagraph, offset = ShapeTargetOffset, alignment = ShapeAlignment;
    if (findsPage && target)
        if (const ShapeAnchorLine found = AnchorLineAt(*target, POINT{own.left + twips.x, own.top + twips.y}); found.line) {
            anchor = found.line->Par->index;
            // Without pages the anchor keeps its place while its paragraph stays.
            offset = !continuous ? found.offset : anchor == ShapeOwnAnchor.paragraph ? ShapeOwnAnchor.offset : 0;
            if (continuous) {
                // The shape takes the alignment in its column nearest to where it is dropped,
                // and stays on its own line while its paragraph does.
                const layout::TBox* box = found.line->Box;
                const POINT column = layout::MapBoxPointToPage(box, POINT{box->Insets.left, found.line->Top});
                const int columnWidth = box->Width() - box->Insets.left - box->Insets.right;
                const int width = own.right - own.left;
                alignment = ContinuousAlignment(own.left + twips.x, width, column.x, columnWidth);
                const int x = alignment == 3 ? column.x + columnWidth - width
                              : alignment == 2 ? column.x + (columnWidth - width) / 2
                                               : column.x;
                const std::int32_t h = ShapeMoved->Props().GetProp(model::spPosH);
                const int y = anchor == ShapeOwnAnchor.paragraph
                                  ? own.top - doc.PixelsToTwipsY(shift.y)
                                  : column.y + (h >= 1 && h <= 3 ? ShapeMoved->Props().rect.top : 0);
                twips = POINT{x - own.left, y - own.top};
            }
        }
    delta = POINT{doc.TwipsToPixelsX(own.left + twips.x) - doc.TwipsToPixelsX(own.left),
                  doc.TwipsToPixelsY(own.top + twips.y) - doc.TwipsToPixelsY(own.top)};
    const bool anchorChanged = anchor != ShapeTargetParagraph;
    if (!pageChanged && !anchorChanged && offset == ShapeTargetOffset && alignment == ShapeAlignment &&
        twips.x == ShapeDeltaTwips.x && twips.y == ShapeDeltaTwips.y && HasFlag(DocFlag::ShapeOutlineShown))
        return;
    if (HasFlag(DocFlag::ShapeOutlineShown))
        DrawShapeOutlines();
    ShapeDelta = POINT{delta.x + shift.x, delta.y + shift.y};
    ShapeDeltaTwips = twips;
    ShapeTargetParagraph = anchor;
    ShapeTargetOffset = offset;
    ShapeAlignment = alignment;
    if (anchorChanged) {
        // The anchor mark moves to the target paragraph on the target page.
        layout::TBoxPaintState& state = layout::BoxPaintState(doc);
        state.DragPage = anchor >= 0 && target ? doc.pages.IndexOf(target) : -1;
        state.DragAnchorParagraph = anchor;
        doc.Repaint();
        if (HasWindow())
            UpdateWindow(Handle());
    }
    DrawShapeOutlines();
}

void TDocForm::DropShapes() {
    model::TDoc& doc = *Doc;
    if (HasFlag(DocFlag::ShapeOutlineShown))
        DrawShapeOutlines();
    if (ShapeResizeHandle) {
        const RECT& own = ShapeResizeShape ? ShapeResizeShape->rect : RECT{};
        if (!ShapeMoveStarted || !ShapeResizeShape ||
            (ShapeNewSize.cx == own.right - own.left && ShapeNewSize.cy == own.bottom - own.top))
            return;
        const int h = ShapeResizeHandle;
        editing::FormatShapesArguments arguments;
        arguments.mode = editing::FormatShapesMode::Properties;
        for (std::uint32_t handle : doc.selectedShapes) {
            auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
            if (!shape)
                continue;
            model::TShapeProps props = shape->Props();
            RECT& r = props.rect;
            if (h == 1 || h == 4 || h == 6)
                r.left = r.right - ShapeNewSize.cx;
            else if (h == 3 || h == 5 || h == 8)
                r.right = r.left + ShapeNewSize.cx;
            if (h == 1 || h == 2 || h == 3)
                r.top = r.bottom - ShapeNewSize.cy;
            else if (h == 6 || h == 7 || h == 8)
                r.bottom = r.top + ShapeNewSize.cy;
            arguments.shapes.push_back(shape);
            arguments.data.properties.push_back(props);
        }
        if (!arguments.shapes.empty())
            doc.PerformOperation(editing::EditAction::FormatShapes, &arguments);
        return;
    }
    layout::TBoxPaintState& paint = layout::BoxPaintState(doc);
    const bool anchorShown = paint.DragAnchorParagraph >= 0;
    paint.DragPage = paint.DragAnchorParagraph = -1;
    if (anchorShown)
        doc.Repaint();
    const int anchor = ShapeTargetParagraph;
    const model::DocPosition anchorAt{anchor, ShapeTargetOffset, 0, 0};
    ShapeTargetParagraph = -1;
    const bool newAnchor = ShapeMoved && ShapeMoved->anchorParagraph && anchor >= 0 &&
                           anchor != ShapeMoved->anchorParagraph->index;
    if (!ShapeMoveStarted || (ShapeDeltaTwips.x == 0 && ShapeDeltaTwips.y == 0 && !newAnchor))
        return;
    const int dx = ShapeDeltaTwips.x, dy = ShapeDeltaTwips.y;
    editing::FormatShapesArguments arguments;
    arguments.mode = editing::FormatShapesMode::Properties;
    // Without pages a shape goes by its anchor's line and its alignment in the column; one that
    // followed no alignment before stands on its anchor's line, as it was shown.
    const bool aligned = doc.viewMode != 0 && ShapeAlignment != 0 && anchor >= 0;
    model::TShapePlacement place;
    const bool placed = !aligned && newAnchor && layout::GetParagraphShapePlacement(doc, anchor, place);
    if (aligned || newAnchor) {
        // A new anchor: the shapes go with it, each rectangle worked out again from where the
        // layout will put it, so that aligned and paragraph-relative positions land under the pointer.
        arguments.mode = editing::FormatShapesMode::Align;
        arguments.data.anchor = anchorAt;
        arguments.data.alignment = aligned ? ShapeAlignment : 0;
    }
    for (std::uint32_t handle : doc.selectedShapes) {
        auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
        if (!shape)
            continue;
        model::TShapeProps props = shape->Props();
        if (aligned) {
            if (const std::int32_t h = props.GetProp(model::spPosH); h < 1 || h > 3)
                OffsetRect(&props.rect, 0, -props.rect.top);
        } else {
            OffsetRect(&props.rect, dx, dy);
            if (dx || newAnchor)
                props.SetProp(model::spPosH, 0);
            if (dy || newAnchor)
                props.SetProp(model::spPosV, 0);
        }
        if (placed) {
            RECT where = shape->rect;
            OffsetRect(&where, dx, dy);
            const model::TShapeProps saved = shape->Props();
            const RECT relative = model::RelativizeShapeRect(*shape, where, place);
            props = shape->Props();
            shape->Props() = saved;
            props.rect = relative;
        }
        arguments.shapes.push_back(shape);
        arguments.data.properties.push_back(props);
    }
    if (!arguments.shapes.empty())
        doc.PerformOperation(editing::EditAction::FormatShapes, &arguments);
}

namespace {

model::TShape* EditedWrapShape(model::TDoc& doc) {
    if (doc.selectedShapes.size() != 1 || doc.selectedShapes[0] != doc.caret.editedShape)
        return nullptr;
    return model::LookupModelObjectAs<model::TShape>(doc.caret.editedShape, model::ModelObjectKind::Shape);
}

void SetWrapPolygon(model::TDoc& doc, model::TShape& shape, const std::vector<POINT>& polygon) {
    model::TShapeProps props = shape.Props();
    props.wrapPolygon = polygon;
    editing::FormatShapesArguments arguments;
    arguments.mode = editing::FormatShapesMode::Properties;
    arguments.shapes.push_back(&shape);
    arguments.data.properties.push_back(props);
    doc.PerformOperation(editing::EditAction::FormatShapes, &arguments);
}

}  // namespace

void TDocForm::PressWrapPoint(const HitInfo& hit, WPARAM keys) {
    model::TDoc& doc = *Doc;
    model::TShape* shape = EditedWrapShape(doc);
    if (!shape)
        return;
    if (hit.WrapPoint >= 0 && (keys & MK_CONTROL)) {
        // Ctrl+click deletes the point, leaving at least three.
        std::vector<POINT> polygon = shape->Props().HasWrapPolygon() ? shape->Props().wrapPolygon : model::DefaultWrapPolygon();
        if (polygon.size() < 4 || hit.WrapPoint >= static_cast<int>(polygon.size()))
            return;
        polygon.erase(polygon.begin() + hit.WrapPoint);
        SetWrapPolygon(doc, *shape, polygon);
        return;
    }
    WrapDragIndex = hit.WrapPoint >= 0 ? hit.WrapPoint : -hit.WrapEdge;
    WrapDragPoint = POINT{hit.WrapX, hit.WrapY};
    WrapDragMoved = false;
    SetFlags(DocFlag::DraggingWrapPoint, true);
    if (HasWindow())
        SetCapture(Handle());
    layout::TBoxPaintState& state = layout::BoxPaintState(doc);
    state.WrapDragIndex = WrapDragIndex;
    state.WrapDragPoint = WrapDragPoint;
}

void TDocForm::MoveWrapPoint(POINT client) {
    model::TDoc& doc = *Doc;
    model::TShape* shape = EditedWrapShape(doc);
    SetPointer(kMoveWrapPointCursor);
    if (!shape)
        return;
    // The pointer in the polygon's space of the shape's page.
    const POINT canvas = ClientToDoc(client);
    RECT page{};
    for (int i = 0; i < doc.pages.Count(); ++i) {
        auto* candidate = doc.pages.GetAs<layout::TPage>(i);
        for (int k = 0; candidate->Shapes && k < candidate->Shapes->Count(); ++k)
            if (candidate->Shapes->GetAs<model::TShape>(k) == shape)
                page = candidate->ScreenBounds;
    }
    const POINT at = WrapPolygonPoint(doc, page, *shape, canvas);
    if (at.x == WrapDragPoint.x && at.y == WrapDragPoint.y)
        return;
    WrapDragPoint = at;
    WrapDragMoved = true;
    layout::TBoxPaintState& state = layout::BoxPaintState(doc);
    state.WrapDragPoint = at;
    doc.ScheduleRepaint(0);
}

void TDocForm::DropWrapPoint() {
    model::TDoc& doc = *Doc;
    SetFlags(DocFlag::DraggingWrapPoint, false);
    layout::TBoxPaintState& state = layout::BoxPaintState(doc);
    state.WrapDragIndex = INT32_MIN;
    model::TShape* shape = EditedWrapShape(doc);
    doc.Repaint();
    if (!shape || (WrapDragIndex >= 0 && !WrapDragMoved))
        return;
    std::vector<POINT> polygon = shape->Props().HasWrapPolygon() ? shape->Props().wrapPolygon : model::DefaultWrapPolygon();
    if (WrapDragIndex >= 0 && WrapDragIndex < static_cast<int>(polygon.size()))
        polygon[static_cast<std::size_t>(WrapDragIndex)] = WrapDragPoint;
    else if (WrapDragIndex < 0 && -WrapDragIndex <= static_cast<int>(polygon.size()))
        polygon.insert(polygon.begin() - WrapDragIndex, WrapDragPoint);
    else
        return;
    SetWrapPolygon(doc, *shape, polygon);
}

void TDocForm::BeginAnchorMove() {
    AnchorTarget = model::DocPosition{-1, 0, 0, 0};
    SetFlags(DocFlag::MovingAnchor, true);
    if (HasWindow())
        SetCapture(Handle());
}

void TDocForm::MoveAnchor(POINT client, WPARAM keys) {
    model::TDoc& doc = *Doc;
    auto* first = doc.selectedShapes.empty()
                      ? nullptr
                      : model::LookupModelObjectAs<model::TShape>(doc.selectedShapes[0], model::ModelObjectKind::Shape);
    if (!first || !first->anchorParagraph)
        return;
    if (AnchorTarget.paragraph < 0) {
        if (!PastDragThreshold(client))
            return;
        AnchorTarget = model::DocPosition{first->anchorParagraph->index, first->anchorIndex, 0, 0};
    } else {
        AutoScrollCheck(client, keys);
    }
    SetPointer(kMoveAnchorCursor);
    // The line under the pointer in the anchor's story; its paragraph takes the anchor.
    const int story = doc.GetStoryOfParagraph(first->anchorParagraph->index);
    HitInfo hit;
    HitTest(client.x, client.y, hit, story >= 0 && story < 8 ? static_cast<std::uint8_t>(1u << story) : 0);
    if (!hit.HasCaretPos() || doc.GetStoryOfParagraph(hit.CaretPos.paragraph) != story)
        return;
    model::DocPosition target{hit.CaretPos.paragraph, 0, hit.CaretPos.page, 0};
    if (target.paragraph == AnchorTarget.paragraph)
        return;
    AnchorTarget = target;
    layout::TBoxPaintState& state = layout::BoxPaintState(doc);
    state.DragPage = hit.CaretPos.page;
    state.DragAnchorParagraph = target.paragraph;
    doc.Repaint();
}

void TDocForm::DropAnchor() {
    model::TDoc& doc = *Doc;
    SetFlags(DocFlag::MovingAnchor, false);
    layout::TBoxPaintState& state = layout::BoxPaintState(doc);
    state.DragPage = state.DragAnchorParagraph = -1;
    auto* first = doc.selectedShapes.empty()
                      ? nullptr
                      : model::LookupModelObjectAs<model::TShape>(doc.selectedShapes[0], model::ModelObjectKind::Shape);
    const model::DocPosition target = AnchorTarget;
    AnchorTarget.paragraph = -1;
    doc.Repaint();
    if (!first || !first->anchorParagraph || target.paragraph < 0 || target.paragraph == first->anchorParagraph->index)
        return;
    editing::FormatShapesArguments arguments;
    arguments.mode = editing::FormatShapesMode::MoveAnchor;
    arguments.data.anchor = target;
    for (std::uint32_t handle : doc.selectedShapes)
        if (auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape))
            arguments.shapes.push_back(shape);
    doc.PerformOperation(editing::EditAction::FormatShapes, &arguments);
}

}  // namespace docwindow
