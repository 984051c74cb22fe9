/*
 * Paints a box tree, normally a whole page, onto a device context: floating shapes, header and
 * footer areas, body text and tables, and on the screen the editing guides and handles as well.
 * PaintBox gathers the page's shapes into one PaintContext and calls PaintBoxIn, which recurses
 * through the sub-boxes, clips to each box's rectangle and passes absolute pixel positions down. A
 * null fragment asks for a full paint; with a fragment, text blocks clear and redraw just the rows
 * around its ranges. What outlasts one paint sits in a TBoxPaintState per document, whose update
 * region limits screen painting and whose repaint and selection regions grow as boxes are painted.
 */
#include "layout/PaintBoxes.h"
#include "layout/PaintView.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "framework/graphics/ImageHelpers.h"
#include "framework/graphics/ServiceBitmap.h"
#include "layout/BoxLayout.h"
#include "layout/BoxWalk.h"
#include "layout/Measure.h"
#include "layout/Pagination.h"
#include "layout/PaintLines.h"
#include "layout/PaintLinesMarks.h"
#include "layout/TableBorders.h"
#include "layout/ViewServices.h"
#include "model/Colors.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/ObjectHandles.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"
#include "platform/SysColors.h"
#include "platform/User.h"
#include "platform/ServicePorts.h"

namespace layout {

namespace {

constexpr COLORREF kGuideGrey = 0xC0C0C0;
// COLORREF keeps red in the low byte, so 0x0000FF is pure red and not blue.
constexpr COLORREF kHandleRed = 0x0000FF;
constexpr int kHandleSize = 8;
constexpr int kAnchorWidth = 14;
constexpr int kAnchorHeight = 15;
constexpr int kLabelMargin = 10;
// Pushed while the page-dependent fields of a header or footer follow the page being painted.
constexpr int kPaintBoxesSwitchPageFields = 33;

// Both hooks may be null: without the updater a header keeps the field text it has, and without
// the lookup a preview page is clipped to its full rectangle.
HeaderFooterFieldUpdater g_fieldUpdater = nullptr;
PrintableAreaLookup g_printableArea = nullptr;

// The map lives in a function-local static, so it exists from the first call on, whichever code
// asks first. The key is the document's address, not its content.
std::map<const model::TDoc*, std::unique_ptr<TBoxPaintState>>& PaintStates() {
    static std::map<const model::TDoc*, std::unique_ptr<TBoxPaintState>> states;
    return states;
}

// One PaintBox call from the top: what every level of the recursion shares.
// A header-row shape shown on a continued table part, with its rectangle to put back.
struct BorrowedShape {
    model::TShape* shape;
    RECT saved;
};

struct PaintContext {
    model::TDoc& doc;
    HDC dc;
    // Taken from the document's PrinterDrawing switch, not from the DC. When set, the update
    // region, selection marks and editing guides are left out.
    bool printing;
    TBoxPaintState& state;
    TPage* page = nullptr;                      // the page being painted, null for a lone box
    std::vector<model::TShape*> shapes;         // the page's shapes in painting order
    std::vector<std::uint32_t> selectedMarks;  // shapes anchored in the selection
    std::vector<BorrowedShape> borrowed;
};

// Declared ahead because the functions that paint text blocks, sub-boxes and pages call it, and it
// calls them in turn.
void PaintBoxIn(PaintContext& ctx, TBox& box, int x, int y, model::TCompoundFragment* fragment);

bool Contains(const std::vector<std::uint32_t>& list, std::uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

int PixelsX(const model::TDoc& doc, int twips) { return doc.TwipsToPixelsX(twips); }
int PixelsY(const model::TDoc& doc, int twips) { return doc.TwipsToPixelsY(twips); }

COLORREF SchemeColor(int element) { return model::ColorManager().ActivePalette().Color(element); }
COLORREF WindowText() { return static_cast<COLORREF>(GetSysColor(COLOR_WINDOWTEXT)); }

bool OnServiceBitmap(HDC dc) { return ServiceBitmap && ServiceBitmap->DC() == dc; }

// Rectangles that do not meet give an empty result, never an inverted one: spans 0 to 10 and 20 to
// 30 first give left 20 and right 10, and then right is raised to 20.
RECT Intersection(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// The first non-empty rectangle becomes the region itself; later ones are merged in and their
// temporary region is deleted. The caller's handle therefore owns the result. Empty rectangles are
// ignored, so a null handle stays null for them.
void AddToRegion(HRGN& region, const RECT& rect) {
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    HRGN part = CreateRectRgnIndirect(&rect);
    if (!part)
        return;
    if (!region)
        region = part;
    else {
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
}

// Clipping to one box's rectangle, on the DC and on the off-screen bitmap's own clip, undone
// when the scope ends.
class ClipScope {
public:
    // The state is saved in the initialiser, before the clip is narrowed, because the destructor
    // goes back to exactly that state. Clips are intersected and not replaced, so a nested box can
    // never paint outside the boxes around it.
    ClipScope(HDC dc, const RECT& rect) : dc_(dc), saved_(SaveDC(dc)) {
        IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
        if (OnServiceBitmap(dc)) {
            // The bitmap carries a clip of its own beside the one in the DC. It is narrowed from
            // its present value, so that nested scopes shrink both in step.
            bitmapClip_ = ServiceBitmap->Clip;
            ServiceBitmap->Clip = Intersection(bitmapClip_, rect);
        }
    }
    ~ClipScope() {
        // SaveDC returns 0 on failure, and then there is nothing to go back to. RestoreDC brings
        // back the whole saved state, so fonts, colours and modes changed inside the scope are
        // undone along with the clip.
        if (saved_ > 0)
            RestoreDC(dc_, saved_);
        if (OnServiceBitmap(dc_))
            ServiceBitmap->Clip = bitmapClip_;
    }
    // A copy would restore the same saved state a second time.
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    HDC dc_;
    int saved_;
    RECT bitmapClip_{};
};

// The walk starts at the box itself and goes up through its parents, so a cell of a table inside a
// header counts as well as the header box.
bool IsInHeaderFooterArea(const TBox& box) {
    for (const TBox* b = &box; b; b = b->Parent)
        if (b->AreaKind == AreaKind::HeaderFooter)
            return true;
    return false;
}

// A null page gives -1, which matches no page position, so comparisons with the edited page's
// index fail for it.
int PageIndex(const model::TDoc& doc, const TPage* page) {
    return page ? doc.pages.IndexOf(const_cast<TPage*>(page)) : -1;
}

bool IsHeaderFooterShape(const model::TShape& shape) { return shape.anchorStory == model::Story::HeadersFooters; }

// A floating shape's rectangle on the page, in pixels from the page's top-left at (x, y).
RECT ShapeScreenRect(const model::TDoc& doc, const model::TShape& shape, int x, int y) {
    // Each edge is converted by itself instead of adding a converted width to the left edge, so
    // shapes that share an edge in twips share it in pixels too.
    return RECT{x + PixelsX(doc, shape.rect.left), y + PixelsY(doc, shape.rect.top), x + PixelsX(doc, shape.rect.right),
                y + PixelsY(doc, shape.rect.bottom)};
}

// --- floating shapes ------------------------------------------------------------------------

void CollectPageShapes(PaintContext& ctx, TPage& page) {
    ctx.shapes.clear();
    for (int i = 0; page.Shapes && i < page.Shapes->Count(); ++i)
        if (auto* shape = page.Shapes->GetAs<model::TShape>(i))
            ctx.shapes.push_back(shape);
    // Header and footer shapes first, then each group by its drawing order.
    std::stable_sort(ctx.shapes.begin(), ctx.shapes.end(), [](const model::TShape* a, const model::TShape* b) {
        const bool ha = IsHeaderFooterShape(*a), hb = IsHeaderFooterShape(*b);
        if (ha != hb)
            return ha;
        // Lower values are painted earlier and end up beneath. Equal values keep the order of
        // page.Shapes, because the sort is stable.
        return a->Props().zOrder < b->Props().zOrder;
    });
}

// The two flags split the shapes into four groups, and each shape belongs to exactly one of them.
// PaintPage calls this once for each combination, so a full page paint reaches every shape once.
void PaintShapeLayer(PaintContext& ctx, int x, int y, bool headerFooter, bool firstLayer) {
    model::TDoc& doc = ctx.doc;
    for (model::TShape* shape : ctx.shapes) {
        if (IsHeaderFooterShape(*shape) != headerFooter || shape->IsBehindOrTight() != firstLayer)
            continue;
        const RECT rect = ShapeScreenRect(doc, *shape, x, y);
        if (!ctx.printing && ctx.state.UpdateRegion && !RectInRegion(ctx.state.UpdateRegion, &rect))
            continue;
        model::TGraphicPaint paint;
        paint.dc = ctx.dc;
        paint.target = rect;
        paint.zoom = 100;
        paint.pixelsPerInch = doc.ZoomedPpiX();
        if (shape->anchorParagraph && doc.IsParagraphInactive(shape->anchorParagraph->index))
            paint.flags |= model::gpDimmed;
        // Two kinds of selection meet here: the shape's handle in selectedShapes, or its anchor
        // lying inside the selected text. Both paint the picture as selected, but only the first
        // kind adds the frame strips to the selection regions.
        const bool selected = !ctx.printing && Contains(doc.selectedShapes, shape->Handle());
        if (!ctx.printing && (selected || Contains(ctx.selectedMarks, shape->Handle())))
            paint.flags |= model::gpSelected;
        shape->Picture().Paint(paint);
        auto& framed = ctx.state.FramedShapes;
        if (selected) {
            // The frame around the shape, as four strips, takes part in selection repaints.
            const int h = kHandleSize;
            // The strips meet without overlapping. For a shape from (100, 100) to (200, 150) and a
            // handle size of 8, the top strip runs from (92, 92) to (208, 100), the bottom one
            // from (92, 150) to (208, 158), and the side strips fill y 100 to 150.
            const RECT strips[4] = {{rect.left - h, rect.top - h, rect.right + h, rect.top},
                                    {rect.left - h, rect.bottom, rect.right + h, rect.bottom + h},
                                    {rect.left - h, rect.top, rect.left, rect.bottom},
                                    {rect.right, rect.top, rect.right + h, rect.bottom}};
            for (const RECT& strip : strips) {
                AddToRegion(ctx.state.ShapeSelectionRegion, strip);
                AddToRegion(ctx.state.SelectionRegion, strip);
            }
            // The list outlasts this paint. A shape that is deselected later is still found here
            // by PaintBox, which then repaints the whole page so that the old frame disappears.
            if (!Contains(framed, shape->Handle()))
                framed.push_back(shape->Handle());
        } else {
            framed.erase(std::remove(framed.begin(), framed.end(), shape->Handle()), framed.end());
        }
    }
}

void PaintShapeFrames(PaintContext& ctx, int x, int y) {
    model::TDoc& doc = ctx.doc;
    // While a header or footer is edited, frames appear just on the page where the editing takes
    // place, though the same shape may be shown on many pages.
    if (doc.editedHeaderFooter != 0 && doc.editedHeaderFooterPage != PageIndex(doc, ctx.page))
        return;
    const COLORREF color = SchemeColor(1);
    for (model::TShape* shape : ctx.shapes) {
        if (!Contains(doc.selectedShapes, shape->Handle()))
            continue;
        const RECT rect = ShapeScreenRect(doc, *shape, x, y);
        FrameColorRect(ctx.dc, rect, color);
        // Each handle is filled before it is framed, so the shape and the frame line beneath do
        // not show through.
        for (const RECT& handle : model::TShape::GetHandleRects(rect)) {
            FillColorRect(ctx.dc, handle, 0xFFFFFF);
            FrameColorRect(ctx.dc, handle, color);
        }
    }
}

// --- guides on the screen --------------------------------------------------------------------

struct TextArea {
    int left, top, right, bottom;  // twips from the page's top-left
};

// The right and bottom values are positions, not margins: a page 12240 wide with side margins of
// 1440 gives left 1440 and right 10800. Without a section the side margins are 0, while top and
// bottom still come from the pagination functions.
TextArea PageTextArea(const TPage& page) {
    const model::TSection* section = page.Section;
    const int width = page.Bounds.right - page.Bounds.left;
    const int height = page.Bounds.bottom - page.Bounds.top;
    const int leftMargin = section ? section->pageSetup.leftMargin : 0;
    const int rightMargin = section ? section->pageSetup.rightMargin : 0;
    return TextArea{leftMargin, PageTopMargin(page), width - rightMargin, height - PageBottomMargin(page)};
}

void PaintCornerMarks(PaintContext& ctx, const TPage& page, int x, int y) {
    const model::TDoc& doc = ctx.doc;
    const TextArea area = PageTextArea(page);
    const int l = x + PixelsX(doc, area.left), r = x + PixelsX(doc, area.right);
    const int t = y + PixelsY(doc, area.top), b = y + PixelsY(doc, area.bottom);
    // 360 twips are a quarter of an inch, 24 pixels at 96 pixels per inch. The minimum of 4 keeps
    // the marks visible at small zooms.
    const int len = std::max(4, PixelsX(doc, 360));
    const COLORREF first = SchemeColor(4);
    // The second stroke differs by 4 in every channel so the mark stays visible on any paper.
    auto shifted = [](COLORREF c) {
        COLORREF out = 0;
        // Works on one colour byte at a time. Dark values go up and the others down, so a byte
        // never leaves 0 to 255 and never carries into its neighbour: 2 becomes 6, 200 becomes 196
        // and 255 becomes 251.
        for (int shift = 0; shift < 24; shift += 8) {
            const int v = static_cast<int>((c >> shift) & 0xFF);
            out |= static_cast<COLORREF>(v < 64 ? v + 4 : v - 4) << shift;
        }
        return out;
    };
    // The signs in dx and dy point away from the text area, so both arms of a mark lie in the page
    // margins: the top-left corner draws to the left and upwards.
    const struct {
        int cx, cy, dx, dy;
    } corners[4] = {{l, t, -1, -1}, {r, t, 1, -1}, {l, b, -1, 1}, {r, b, 1, 1}};
    for (COLORREF color : {first, shifted(first)})
        for (const auto& c : corners) {
            DrawSolidLine(ctx.dc, c.cx, c.cy, c.cx + c.dx * len, c.cy, color);
            DrawSolidLine(ctx.dc, c.cx, c.cy, c.cx, c.cy + c.dy * len, color);
        }
}

void PaintTextBoundaries(PaintContext& ctx, const TPage& page, int x, int y) {
    const model::TDoc& doc = ctx.doc;
    const TextArea area = PageTextArea(page);
    const COLORREF color = SchemeColor(4);
    const int width = PixelsX(doc, page.Width()), height = PixelsY(doc, page.Height());
    // During header and footer editing the horizontal lines are left to PaintHeaderFooterLabels,
    // which draws its own guides at the edges of those boxes.
    if (!doc.IsEditingHeaderFooter()) {
        // The header box's screen bounds are already pixels from the page's top, while the text
        // area is in twips and needs converting. Without a header box the line falls back to the
        // top margin.
        const int top = page.HeaderBox ? page.HeaderBox->ScreenBounds.bottom : PixelsY(doc, area.top);
        const int bottom = page.FooterBox ? page.FooterBox->ScreenBounds.top : PixelsY(doc, area.bottom);
        DrawDottedLine(ctx.dc, x, y + top, x + width, y + top, color, 3);
        DrawDottedLine(ctx.dc, x, y + bottom, x + width, y + bottom, color, 3);
    }
    DrawDottedLine(ctx.dc, x + PixelsX(doc, area.left), y, x + PixelsX(doc, area.left), y + height, color, 3);
    DrawDottedLine(ctx.dc, x + PixelsX(doc, area.right), y, x + PixelsX(doc, area.right), y + height, color, 3);
}

}  // namespace

// The label shown above a header box or below a footer box while headers and footers are
// edited.
std::string HeaderFooterLabel(const model::TDoc& doc, const TPage& page, bool footer) {
    const model::TSection* section = page.Section;
    // The kind the page's slots give, as pagination chose them.
    model::TDoc& document = const_cast<model::TDoc&>(doc);
    const int index = PageIndex(doc, &page);
    // The header slot decides the wording for footers too. It keeps this plain value when the page
    // has no section or is not in the document's page list.
    int header = model::HeaderSlot::Header, unused = 0;
    if (section && index >= 0)
        PageHeaderFooterSlots(*section, ShownPageNumber(document, index), PageStartsItsSection(document, index), header,
                              unused);
    std::string kind;
    // Tested before odd and even, so the first page of a section that uses both settings is
    // labelled as a first page.
    if (header == model::HeaderSlot::FirstHeader)
        kind = footer ? "First Page Footer" : "First Page Header";
    else if (section && section->pageSetup.oddAndEven)
        kind = header == model::HeaderSlot::EvenHeader ? (footer ? "Even Page Footer" : "Even Page Header")
                                                       : (footer ? "Odd Page Footer" : "Odd Page Header");
    else
        kind = footer ? "Footer" : "Header";
    // The section index counts from 0, so the even header of the section with index 1 reads
    // "Section 2 Even Page Header". A document with a single section gets no prefix.
    if (doc.SectionCount() > 1 && section)
        return "Section " + std::to_string(section->index + 1) + " " + kind;
    return kind;
}

namespace {

// An object that is in none of the section's own slots was taken over from elsewhere, and the
// label then adds "Same as Previous". Without a section the answer is true, so that note is not
// shown.
bool IsOwnHeaderFooterObject(const model::TSection* section, std::uint32_t object) {
    if (!section)
        return true;
    return std::find(std::begin(section->headerFooter), std::end(section->headerFooter), object) !=
           std::end(section->headerFooter);
}

void PaintHeaderFooterLabels(PaintContext& ctx, const TPage& page, int x, int y) {
    const model::TDoc& doc = ctx.doc;
    const bool boundaries = PaintOptions().TextBoundaries;
    const TextArea area = PageTextArea(page);
    const int pageWidth = PixelsX(doc, page.Width());
    const int left = x + (boundaries ? PixelsX(doc, area.left) : 0) + kLabelMargin;
    const int right = x + (boundaries ? PixelsX(doc, area.right) : pageWidth) - kLabelMargin;
    const COLORREF guide = SchemeColor(4);

    // Zeroed first, so the fields hold defined values even when the stock font cannot be read.
    LOGFONTW font{};
    HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
    if (gui)
        GetObjectW(gui, sizeof(font), &font);
    // The height below is points times 96 / 72, and the added 36 rounds it to the nearest pixel: 8
    // points give 804 / 72 = 11 and 7 points give 708 / 72 = 9. It is negative because GDI then
    // takes it as the character height without internal leading.
    const int points = doc.EffectiveZoom() <= 50 ? 7 : 8;
    // Interface text: screen points, whatever the zoom.
    font.lfHeight = -(points * 96 + 36) / 72;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = ANSI_CHARSET;
    HFONT handle = CreateFontIndirectW(&font);
    HGDIOBJ oldFont = handle ? SelectObject(ctx.dc, handle) : nullptr;
    const int oldMode = SetBkMode(ctx.dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(ctx.dc, WindowText());
    // The 4 extra pixels leave room for the leading that the font height does not include, so 8
    // points give a label 15 pixels high.
    const int lineHeight = std::max(1, -font.lfHeight) + 4;

    for (int footer = 0; footer < 2; ++footer) {
        const TBox* box = footer ? page.FooterBox : page.HeaderBox;
        const std::uint32_t object = footer ? page.FooterObject : page.HeaderObject;
        if (!box)
            continue;
        const int top = y + box->ScreenBounds.top, bottom = y + box->ScreenBounds.bottom;
        // The footer being edited has its guide right above its text, wherever the text area
        // ends.
        int guideTop = top;
        if (footer && object == doc.editedHeaderFooter && PageIndex(doc, &page) == doc.editedHeaderFooterPage) {
            // The offset is in twips and counts from the bottom edge of the text area. An offset
            // of 0 leaves the guide at the top of the footer box.
            if (const int offset = doc.GetFooterTextOffset(); offset != 0)
                guideTop = y + PixelsY(doc, page.Height() - PageBottomMargin(page) + offset);
        }
        DrawDottedLine(ctx.dc, x, guideTop - 1, x + pageWidth, guideTop - 1, guide, 3);
        DrawDottedLine(ctx.dc, x, bottom, x + pageWidth, bottom, guide, 3);
        RECT text = footer ? RECT{left, bottom + 1, right, bottom + 1 + lineHeight}
                           : RECT{left, top - 1 - lineHeight, right, top - 1};
        const std::string label = HeaderFooterLabel(doc, page, footer != 0);
        DrawTextA(ctx.dc, label.c_str(), -1, &text, DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
        if (object != 0 && !IsOwnHeaderFooterObject(page.Section, object))
            DrawTextA(ctx.dc, "Same as Previous", -1, &text, DT_RIGHT | DT_SINGLELINE | DT_NOCLIP);
    }
    SetTextColor(ctx.dc, oldColor);
    SetBkMode(ctx.dc, oldMode);
    if (handle) {
        // The old font goes back first, because a font must not be deleted while it is selected
        // into a DC.
        SelectObject(ctx.dc, oldFont);
        DeleteObject(handle);
    }
}

// --- table handles ---------------------------------------------------------------------------

void CollectTableParts(TBox& box, int table, int x, int y, std::vector<std::pair<TTableBox*, POINT>>& out) {
    // Gathers each part with its absolute pixel position. A matching part is not searched further,
    // but other tables are, so a nested table is found too. The search goes on after a match,
    // since one page may hold several parts.
    for (int i = 0; i < box.Count(); ++i) {
        TBox* sub = box.SubBox(i);
        const POINT at{x + sub->ScreenBounds.left, y + sub->ScreenBounds.top};
        if (sub->Kind == BoxKind::Table && static_cast<TTableBox*>(sub)->CellIndex == table)
            out.emplace_back(static_cast<TTableBox*>(sub), at);
        else
            CollectTableParts(*sub, table, at.x, at.y, out);
    }
}

// The hovered row or column insertion mark: a round button with a plus and the line where the
// row or column goes.
void PaintInsertMark(PaintContext& ctx, TPage& page, int x, int y) {
    TBoxPaintState& state = ctx.state;
    RECT mark = state.InsertMarkRect, line = state.InsertMarkLine;
    // The stored rectangles share the coordinate space of the page's ScreenBounds, while the page
    // is being painted at (x, y). With the page at 20 and x at 5, everything moves by -15.
    const int dx = x - page.ScreenBounds.left, dy = y - page.ScreenBounds.top;
    RECT onPage{};
    // With several pages on view, the mark is drawn just by a page it overlaps. A kind of 0 means
    // that no mark is shown.
    if (!state.InsertMarkKind || !IntersectRect(&onPage, &mark, &page.ScreenBounds))
        return;
    OffsetRect(&mark, dx, dy);
    OffsetRect(&line, dx, dy);
    const COLORREF red = AdjustToPage(kHandleRed);
    const int cx = (mark.left + mark.right) / 2, cy = (mark.top + mark.bottom) / 2;
    const RECT button{cx - 7, cy - 7, cx + 8, cy + 8};
    // Two overlapping fills make the 15 by 15 button, one a pixel narrower on each side and one a
    // pixel shorter at top and bottom. The four corner pixels stay unpainted, which makes the
    // button look round.
    FillColorRect(ctx.dc, RECT{button.left + 1, button.top, button.right - 1, button.bottom}, red);
    FillColorRect(ctx.dc, RECT{button.left, button.top + 1, button.right, button.bottom - 1}, red);
    const COLORREF white = AdjustToPage(0xFFFFFF);
    // Right and bottom edges are exclusive, so cx - 4 to cx + 5 gives a 9-pixel bar centred
    // exactly on cx. The vertical bar follows the same rule.
    FillColorRect(ctx.dc, RECT{cx - 4, cy, cx + 5, cy + 1}, white);
    FillColorRect(ctx.dc, RECT{cx, cy - 4, cx + 1, cy + 5}, white);
    if (line.right > line.left && line.bottom > line.top)
        FillColorRect(ctx.dc, line, red);
}

// The corner box of a table part while a border of the table is dragged: where its move
// handle is, or beside the extent of a part that goes on from an earlier page, kept on the page.
RECT ResizeCorner(const TTableBox& table, POINT at, const RECT& pageArea) {
    // The handle is stored relative to the table part, so it is moved by the part's position
    // before it is compared with the page's edges.
    RECT r = table.MoveHandle;
    if (IsRectEmpty(&r)) {
        const int size = std::max(1, GetViewServices().TableHandleSize());
        const RECT& e = table.ScreenExtent;
        r = RECT{e.left - kTableHandleOffset - size, e.top - kTableHandleOffset - size, e.left - kTableHandleOffset,
                 e.top - kTableHandleOffset};
    }
    OffsetRect(&r, at.x, at.y);
    // This shift can only go right or down. A corner 6 pixels beyond the page's left edge moves
    // right by 6, and one that is already inside does not move.
    OffsetRect(&r, std::max(0, static_cast<int>(pageArea.left - r.left)), std::max(0, static_cast<int>(pageArea.top - r.top)));
    return r;
}

// A marker of a resized edge: two 2-pixel bars with a line between, across the band from
// `from` to `to`; a column edge at x (vertical bars), a row's bottom at y (horizontal ones).
void PaintResizeMarker(HDC dc, int at, int from, int to, bool column, COLORREF colour) {
    // The marker keeps 4 pixels from the start of the band and 2 from its end, so a band of 6
    // pixels or less draws nothing. For an edge at 100 the strips cover 97 to 99, 100 to 101 and
    // 102 to 104, with a one-pixel gap on either side of the centre line.
    const int inner = from + 4, outer = to - 2;
    if (outer <= inner)
        return;
    for (const auto& [start, end] : {std::pair{at - 3, at - 1}, std::pair{at, at + 1}, std::pair{at + 2, at + 4}})
        FillColorRect(dc, column ? RECT{start, inner, end, outer} : RECT{inner, start, outer, end}, colour);
}

// The bottom of each row of a table part (its drawn cells' lowest edge).
std::vector<int> RowBottoms(const TTableBox& table) {
    // The map sorts rows by their first paragraph, so the result runs in document order. The
    // values are relative to the table part, and the caller adds the part's position.
    std::map<int, int> bottoms;  // the row's first paragraph: its bottom
    for (int i = 0; i < table.Count(); ++i) {
        const TBox* sub = table.SubBox(i);
        if (sub->Kind != BoxKind::Cell || (sub->BoxFlags & (BoxFlag::CoveredCell | BoxFlag::RowEnd)))
            continue;
        // Starting from the smallest integer lets the row's first cell set the value whatever it
        // is; the later cells can only lower the edge on the page.
        int& bottom = bottoms.try_emplace(static_cast<const TCellBox*>(sub)->RowRange.start.paragraph, INT32_MIN).first->second;
        bottom = std::max(bottom, static_cast<int>(sub->ScreenBounds.bottom));
    }
    std::vector<int> result;
    for (const auto& [row, bottom] : bottoms)
        result.push_back(bottom);
    return result;
}

void PaintTableHandles(PaintContext& ctx, TPage& page, int x, int y) {
    TBoxPaintState& state = ctx.state;
    PaintInsertMark(ctx, page, x, y);
    // A negative index means that no table is current. The insertion mark above does not depend on
    // this and is drawn in either case.
    if (state.CurrentTable < 0)
        return;
    std::vector<std::pair<TTableBox*, POINT>> parts;
    CollectTableParts(page, state.CurrentTable, x, y, parts);
    if (parts.empty())
        return;
    const COLORREF red = AdjustToPage(kHandleRed);
    if (state.Resizing == TableResize::None) {
        for (const auto& [table, at] : parts) {
            // The handles the layout placed beside the cells' extent (a table box may span its
            // whole column, so its own bounds would put them off the page).
            RECT frame = table->MoveHandle, resize = table->ResizeHandle;
            OffsetRect(&frame, at.x, at.y);
            OffsetRect(&resize, at.x, at.y);
            // The move handle belongs to the part that starts the table, and the resize handle
            // further down to the part with the last row. A table spread over three pages
            // therefore shows one on its first page and the other on its last.
            if (ctx.doc.viewMode == 0 && (table->BoxFlags & BoxFlag::TableStarts) && frame.right > frame.left) {
                // The move handle: a bar with an arrow head at each end, framed.
                FrameColorRect(ctx.dc, frame, red);
                const int mid = (frame.top + frame.bottom) / 2;
                FillColorRect(ctx.dc, RECT{frame.left + 3, mid, frame.right - 3, mid + 1}, red);
                // Each step draws one column of both arrow heads, 3 and then 5 pixels high. For a
                // frame from 0 to 16 the left head uses x = 3 and 4, and the right one x = 12 and
                // 11, so both point outwards.
                for (int d = 1; d <= 2; ++d) {
                    FillColorRect(ctx.dc, RECT{frame.left + 2 + d, mid - d, frame.left + 3 + d, mid + d + 1}, red);
                    FillColorRect(ctx.dc, RECT{frame.right - 3 - d, mid - d, frame.right - 2 - d, mid + d + 1}, red);
                }
            }
            if ((table->BoxFlags & BoxFlag::TableLastRow) && resize.right > resize.left)
                FrameColorRect(ctx.dc, resize, red);
        }
        return;
    }
    // A border drag: each part's corner box, filled and crossed, and the markers beside it.
    const COLORREF grey = AdjustToPage(kGuideGrey);
    const RECT pageArea{x, y, x + page.ScreenBounds.right - page.ScreenBounds.left,
                        y + page.ScreenBounds.bottom - page.ScreenBounds.top};
    for (const auto& [table, at] : parts) {
        const RECT corner = ResizeCorner(*table, at, pageArea);
        FillColorRect(ctx.dc, corner, grey);
        FrameColorRect(ctx.dc, corner, red);
        const int cx = (corner.left + corner.right) / 2, cy = (corner.top + corner.bottom) / 2;
        DrawSolidLine(ctx.dc, cx - 4, cy, cx + 5, cy, red);
        DrawSolidLine(ctx.dc, cx, cy - 4, cx, cy + 5, red);
        // Column edges are stored relative to the part's left edge and are marked across the
        // height of the corner box. Any other kind of resize marks the row bottoms across the
        // width of the box.
        if (state.Resizing == TableResize::Columns) {
            for (const int edge : state.ResizeEdges)
                PaintResizeMarker(ctx.dc, at.x + edge, corner.top, corner.bottom, true, red);
        } else {
            for (const int bottom : RowBottoms(*table))
                PaintResizeMarker(ctx.dc, at.y + bottom, corner.left, corner.right, false, red);
        }
    }
}

// Inverts small rectangles inside the mark into the shape of an anchor.
void PaintAnchorMark(HDC dc, const RECT& mark) {
    // The anchor is laid out on a grid of sevenths of the mark's width: a 14-pixel mark gives u =
    // 2, with the shank at 6 to 8 pixels from its left edge. The minimum of 1 keeps the parts from
    // collapsing in a narrower mark.
    const int u = std::max(1, (mark.right - mark.left) / 7);
    const int l = mark.left, t = mark.top, cx = mark.left + 3 * u;
    const RECT parts[] = {
        {cx - u, t, cx + 2 * u, t + u},                   // ring, top
        {cx - u, t + u, cx, t + 2 * u},                   // ring, left
        {cx + u, t + u, cx + 2 * u, t + 2 * u},           // ring, right
        {cx, t + 2 * u, cx + u, t + 6 * u},               // shank
        {l + u, t + 3 * u, l + 6 * u, t + 3 * u + std::max(1, u / 2)},  // cross bar
        {l, t + 5 * u, l + u, t + 6 * u},                 // left fluke, stepped
        {l + u, t + 6 * u, cx, t + 7 * u},
        {l + 6 * u, t + 5 * u, l + 7 * u, t + 6 * u},     // right fluke, stepped
        {cx + u, t + 6 * u, l + 6 * u, t + 7 * u},
    };
    // Inverting needs no colour of its own and contrasts with most backgrounds. The clipping keeps
    // the lowest and outermost pieces from inverting pixels outside the mark.
    for (const RECT& r : parts) {
        RECT clipped = Intersection(r, mark);
        InvertRect(dc, &clipped);
    }
}

// --- note separators and column rules ----------------------------------------------------------

void PaintNoteSeparator(PaintContext& ctx, const TBox& box, int x, int y) {
    const model::TDoc& doc = ctx.doc;
    const bool footnotes = box.AreaKind == AreaKind::Footnotes;
    // Bit 1 of noteSeparators switches the line on for footnotes, and bit 2 for other note areas.
    // The line is drawn inside the top inset, so a box without one has no room for it.
    if (box.Insets.top <= 0 || !(doc.noteSeparators & (footnotes ? 1 : 2)))
        return;
    const int thickness = std::max(1, PixelsY(doc, 16));
    const int innerWidth = box.Width() - box.Insets.left - box.Insets.right;
    // The line is two inches long, or as wide as the box inside its insets when that is less.
    const int length = PixelsX(doc, std::min(2880, innerWidth));
    const int left = x + PixelsX(doc, box.Insets.left);
    // Centred in the top inset: with an inset of 20 pixels and a thickness of 2, the line starts 9
    // pixels below the top of the box.
    const int top = y + (PixelsY(doc, box.Insets.top) - thickness) / 2;
    const COLORREF color = ctx.printing || doc.printPreview ? WindowText() : AdjustToPage(kGuideGrey);
    FillColorRect(ctx.dc, RECT{left, top, left + length, top + thickness}, color);
}

void PaintColumnRules(PaintContext& ctx, const TBox& block, int x, int y) {
    const model::TDoc& doc = ctx.doc;
    // The block's own section decides, with the page's section as the fallback, because a page can
    // hold blocks of several sections.
    const model::TSection* section = GetBoxSection(block);
    if (!section && ctx.page)
        section = ctx.page->Section;
    if (!section || !section->format.lineBetween)
        return;
    std::vector<const TBox*> columns;
    // Ends up as the lowest bottom edge among the columns, so each rule reaches the same depth
    // even beside a shorter column.
    int height = 0;
    for (int i = 0; i < block.Count(); ++i)
        if (block.SubBox(i)->BoxFlags & BoxFlag::Column) {
            columns.push_back(block.SubBox(i));
            height = std::max(height, block.SubBox(i)->ScreenBounds.bottom);
        }
    const bool grey = !ctx.printing && doc.IsEditingHeaderFooter() && !doc.printPreview;
    const COLORREF color = grey ? AdjustToPage(kGuideGrey) : WindowText();
    // The last column has no neighbour to its right, so three columns get two rules and a single
    // column gets none.
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
        const TBox& column = *columns[i];
        const int edge = x + column.ScreenBounds.right;
        const int top = y + column.ScreenBounds.top;
        RECT rule{edge - 1, top, edge, y + height};
        // On paper a one-pixel rule would be too thin, so the width comes from 16 twips. Starting
        // 8 twips before the column's right edge centres the rule on that edge.
        if (ctx.printing) {
            const int left = x + PixelsX(doc, column.Bounds.right - 8);
            rule = RECT{left, top, left + std::max(1, PixelsX(doc, 16)), y + height};
        }
        FillColorRect(ctx.dc, rule, color);
    }
}

// --- repeated header rows ----------------------------------------------------------------------

TTableBox* FindTablePart(TBox& box, int firstParagraph, bool wantStart) {
    // A depth-first search that looks inside other tables too, so nested tables are found. Parts
    // of one table share their CellIndex, and wantStart chooses between the part that starts the
    // table and a later part with header rows.
    for (int i = 0; i < box.Count(); ++i) {
        TBox* sub = box.SubBox(i);
        if (sub->Kind == BoxKind::Table) {
            auto* table = static_cast<TTableBox*>(sub);
            const bool starts = (table->BoxFlags & BoxFlag::TableStarts) != 0;
            if (table->CellIndex == firstParagraph && starts == wantStart &&
                (wantStart || table->HeaderRows > 0))
                return table;
        }
        if (TTableBox* found = FindTablePart(*sub, firstParagraph, wantStart))
            return found;
    }
    return nullptr;
}

// The part of the table that starts it, on whichever page holds it.
TTableBox* FirstPartOfTable(const model::TDoc& doc, const TTableBox& part) {
    // Searches from the first page on and compares CellIndex, which is the same in all parts of a
    // table. The result is null when no page currently holds the starting part, and callers must
    // allow for that.
    for (int i = 0; i < doc.pages.Count(); ++i)
        if (auto* page = doc.pages.GetAs<TPage>(i))
            if (TTableBox* first = FindTablePart(*page, part.CellIndex, true))
                return first;
    return nullptr;
}

// The cells of the first part's header rows, which a continued part shows at its top.
std::vector<const TCellBox*> RepeatedHeaderCells(const model::TDoc& doc, const TTableBox& part) {
    std::vector<const TCellBox*> cells;
    // The part that starts the table holds its header rows as ordinary cells. Repeating them there
    // would paint them twice.
    if (part.HeaderRows <= 0 || (part.BoxFlags & BoxFlag::TableStarts))
        return cells;
    const TTableBox* first = FirstPartOfTable(doc, part);
    for (int i = 0; first && i < first->Count(); ++i) {
        const TBox* box = first->SubBox(i);
        // LastHeaderPar is inclusive: with a value of 5, a cell that starts at paragraph 5 is
        // repeated and one that starts at 6 is not. The cells stay the property of the first part,
        // and this list just points to them.
        if (box->Kind == BoxKind::Cell &&
            static_cast<const TCellBox*>(box)->CellRange.start.paragraph <= part.LastHeaderPar)
            cells.push_back(static_cast<const TCellBox*>(box));
    }
    return cells;
}

void CollectContinuedParts(TBox& box, std::vector<TTableBox*>& out) {
    for (int i = 0; i < box.Count(); ++i) {
        TBox* sub = box.SubBox(i);
        if (sub->Kind == BoxKind::Table && sub->Parent && !(sub->BoxFlags & BoxFlag::TableStarts) &&
            static_cast<TTableBox*>(sub)->HeaderRows > 0)
            out.push_back(static_cast<TTableBox*>(sub));
        CollectContinuedParts(*sub, out);
    }
}

// Floating shapes anchored in the header rows of a continued part join the page while it is
// painted; those placed relative to their paragraph or line move with the repeated rows.
void BorrowHeaderRowShapes(PaintContext& ctx, TPage& page) {
    std::vector<TTableBox*> parts;
    CollectContinuedParts(page, parts);
    for (TTableBox* part : parts) {
        TTableBox* first = FirstPartOfTable(ctx.doc, *part);
        if (!first)
            continue;
        // The difference between the two positions is how far the header rows have moved. A first
        // part at y 5000 and a continued part at y 1440 shift a shape that follows its paragraph
        // up by 3560.
        const POINT here = MapBoxPointToPage(part, POINT{0, 0});
        const POINT there = MapBoxPointToPage(first, POINT{0, 0});
        const int last = std::min(part->LastHeaderPar, ctx.doc.ParagraphCount() - 1);
        for (int p = part->CellIndex; p <= last; ++p) {
            const model::TPar* par = ctx.doc.Paragraph(p);
            if (!par || !(par->flags & model::ParFlag::AnchorsShapes) || !par->AnchoredShapes())
                continue;
            for (int k = 0; k < par->AnchoredShapes()->Count(); ++k) {
                auto* shape = model::LookupModelObjectAs<model::TShape>(
                    static_cast<std::uint32_t>(par->AnchoredShapes()->GetInt(k)), model::ModelObjectKind::Shape);
                // A shape that is already on the page, or was borrowed through another part, is
                // not taken twice. Otherwise the second saved rectangle would be the shifted one,
                // and the shape would not return to its true place.
                if (!shape || std::find(ctx.shapes.begin(), ctx.shapes.end(), shape) != ctx.shapes.end())
                    continue;
                ctx.borrowed.push_back({shape, shape->rect});
                const int relative = shape->Props().GetProp(model::spPosRelV);
                if (relative == 2 || relative == 3)
                    OffsetRect(&shape->rect, here.x - there.x, here.y - there.y);
                // Added after the page's shapes were sorted, so within its layer a borrowed shape
                // is painted over the page's own shapes, whatever its drawing order.
                ctx.shapes.push_back(shape);
            }
        }
    }
}

// The rectangles belong to the model's shapes and not to this paint. This has to run once painting
// is done, or the shapes would keep the position they had on the continued page.
void ReturnBorrowedShapes(PaintContext& ctx) {
    for (const BorrowedShape& b : ctx.borrowed)
        b.shape->rect = b.saved;
    ctx.borrowed.clear();
}

// --- cells -----------------------------------------------------------------------------------

void PaintCellBackground(PaintContext& ctx, TCellBox& cell, const RECT& rect) {
    model::TDoc& doc = ctx.doc;
    const model::DocRange& range = cell.CellRange;
    // A cell whose whole range is selected shows selected; one paragraph is a whole cell too.
    if (!ctx.printing && doc.selection && !model::PositionsEqual(range.start, range.end)) {
        bool ownStory = true;
        // A header story is shown on many pages, but its selection belongs to the one page where
        // it is edited. The same cell on other pages must not be added to the selection region.
        if (IsInHeaderFooterArea(cell))
            ownStory = doc.editedHeaderFooter != 0 && doc.editedHeaderFooterPage == PageIndex(doc, ctx.page) &&
                       doc.GetSelectionStory() == model::Story::HeadersFooters;
        if (ownStory && doc.selection->FindRangeContaining(range) >= 0)
            AddToRegion(ctx.state.SelectionRegion, rect);
    }
    // An automatic colour means that there is nothing to fill, so what was painted beneath the
    // cell stays visible.
    COLORREF shading = CellBoxFill(cell);
    if (shading == model::kAutoColor)
        return;
    if (doc.IsParagraphInactive(range.start.paragraph))
        shading = static_cast<COLORREF>(LightenColor(static_cast<TColor>(shading)));
    FillColorRect(ctx.dc, rect, shading);
}

// --- text blocks -------------------------------------------------------------------------------

bool LineTouchesRange(const TLine& line, const model::DocRange& range) {
    if (!line.Par)
        return false;
    const int p = line.Par->index;
    // The line covers the characters from first up to, but not including, last. A line with no
    // characters counts as one long, so that a caret placed in it still touches it.
    const model::DocPosition first{p, line.CharOffset, 0, 0};
    const model::DocPosition last{p, line.CharOffset + std::max(1, line.CharCount), 0, 0};
    auto before = [](const model::DocPosition& a, const model::DocPosition& b) {
        return a.paragraph < b.paragraph || (a.paragraph == b.paragraph && a.offset < b.offset);
    };
    const bool empty = !before(range.start, range.end);
    // An empty range is a caret, and it belongs to the line that starts at its position. For a
    // line from 10 to 15, a caret at 10 touches it, but a caret at 15 belongs to what follows.
    if (empty)
        return !before(range.start, first) && before(range.start, last);
    // Ranges that only meet at an end do not touch: for a line from 10 to 15, the range 5 to 10
    // misses it and 14 to 20 touches it.
    return before(range.start, last) && before(first, range.end);
}

void PaintTextBlock(PaintContext& ctx, TBox& box, int x, int y, model::TCompoundFragment* fragment) {
    model::TDoc& doc = ctx.doc;
    // The insets apply to lines alone. The screen bounds of nested boxes are measured from the
    // outer corner of this box, so those are placed from x and y.
    const int ox = x + PixelsX(doc, box.Insets.left);
    const int oy = y + PixelsY(doc, box.Insets.top);
    const int count = box.LineCount();
    if (!fragment) {
        for (int i = 0; i < count; ++i)
            if (TLine* line = box.LineAt(i))
                PaintLine(*line, ctx.dc, ox, oy + PixelsY(doc, line->Top));
        for (int i = 0; i < box.Count(); ++i) {
            TBox* sub = box.SubBox(i);
            PaintBoxIn(ctx, *sub, x + sub->ScreenBounds.left, y + sub->ScreenBounds.top, nullptr);
        }
        return;
    }
    // Rows: segments of one row share it.
    std::vector<int> rowOf(count, 0);
    // A further segment of a row stays in the row of the segment before it, and anything else
    // opens a new one. A plain line, a row of two segments and another plain line give 0, 1, 1, 2.
    for (int i = 1, row = 0; i < count; ++i) {
        const TLine* a = box.LineAt(i - 1);
        const TLine* b = box.LineAt(i);
        const bool sameRow = a && b && (b->Flags & LineFlag::Segment) && !(b->Flags & LineFlag::FirstSegment) &&
                             a->Row == b->Row && a->Par == b->Par;
        rowOf[i] = sameRow ? row : ++row;
    }
    const int rows = count ? rowOf[count - 1] + 1 : 0;
    // Clearing and painting are two separate passes over the lines. In a single pass, the band of
    // a later line could wipe out text that had just been painted.
    std::vector<char> markedRow(rows, 0);
    const int innerBottom = PixelsY(doc, box.Height() - box.Insets.top - box.Insets.bottom);
    for (int i = 0; i < count; ++i) {
        TLine* line = box.LineAt(i);
        if (!line)
            continue;
        bool touched = false;
        for (int r = 0; r < fragment->Count() && !touched; ++r)
            touched = LineTouchesRange(*line, fragment->GetRange(r));
        if (!touched)
            continue;
        // Four rows on either side are redrawn as well, because the cleared band reaches into
        // neighbouring rows and glyphs may overhang their line. In a block of 8 rows, a touched
        // row 6 marks rows 2 to 7.
        for (int r = std::max(0, rowOf[i] - 4); r <= std::min(rows - 1, rowOf[i] + 4); ++r)
            markedRow[r] = 1;
        const TLine* previous = i > 0 ? box.LineAt(i - 1) : nullptr;
        const int top = previous ? PixelsY(doc, previous->Top + previous->Height) : PixelsY(doc, line->Top);
        // The drop cap's letters fill their box; the line's own height is only their distance.
        int bottom = line->IsDropCap() ? innerBottom : PixelsY(doc, line->Top + line->Height) + 3;
        // Extends the band to the end of the first line in the next row. That row is among the
        // marked ones, so what is cleared here is painted again.
        for (int j = i + 1; j < count; ++j)
            if (rowOf[j] != rowOf[i]) {
                if (const TLine* next = box.LineAt(j))
                    bottom = std::max(bottom, PixelsY(doc, next->Top + next->Height));
                break;
            }
        // Keeps the clearing inside the block's own text area, so that what stands below the block
        // is not erased.
        bottom = std::min(bottom, innerBottom);
        const RECT band{x, oy + top, x + box.ScreenBounds.right - box.ScreenBounds.left, oy + bottom};
        if (band.bottom > band.top) {
            FillColorRect(ctx.dc, band, AdjustToPage(SchemeColor(model::cePageBackground)));
            AddToRegion(ctx.state.RepaintRegion, band);
        }
    }
    for (int i = 0; i < count; ++i)
        if (TLine* line = box.LineAt(i); line && markedRow[rowOf[i]])
            PaintLine(*line, ctx.dc, ox, oy + PixelsY(doc, line->Top));
    if (box.Count() == 0 || !doc.selection)
        return;
    // Nested boxes are repainted for the whole selection and not for the fragment passed in. The
    // copy belongs to this function and must be released after the loop.
    model::TCompoundFragment* selection = model::CloneFragment(*doc.selection);
    for (int i = 0; i < box.Count(); ++i) {
        TBox* sub = box.SubBox(i);
        PaintBoxIn(ctx, *sub, x + sub->ScreenBounds.left, y + sub->ScreenBounds.top, selection);
    }
    model::ReleaseFragment(selection);
}

// --- the recursion ------------------------------------------------------------------------------

bool SkippedOnScreen(const PaintContext& ctx, const TBox& box, const RECT& rect) {
    // Printing takes no part in screen updates, so no box is skipped then.
    if (ctx.printing)
        return false;
    if (ctx.state.UpdateRegion && !RectInRegion(ctx.state.UpdateRegion, &rect))
        return true;
    // The parent test spares the page box. It lies outside any header or footer area, and skipping
    // it would lose the headers along with the main text.
    return ctx.state.MainTextHidden && ctx.doc.IsEditingHeaderFooter() && box.Parent &&
           !IsInHeaderFooterArea(box);
}

void LayOutHeaderFooterFor(model::TDoc& doc, TPage& page, std::uint32_t object) {
    // Fields are updated before the layout, because their new text can change line breaks and
    // height. The flag is set just around the updater, and the layout runs even when there is no
    // updater or the object has no range.
    model::DocRange story{};
    if (g_fieldUpdater && model::DocObjectRange(doc, object, story)) {
        doc.PushFlag(kPaintBoxesSwitchPageFields);
        g_fieldUpdater(doc, story, page);
        doc.PopFlag();
    }
    LayoutHeaderFooter(page, object);
}

// Lays the header or footer shown in box out again for the page being painted; returns its
// object, 0 when the box is painted as it stands (the story edited on this very page).
std::uint32_t RelayHeaderFooter(PaintContext& ctx, TBox& box) {
    // One story can serve many pages, but its field values fit just the page it was last laid out
    // for. A page number painted on page 6 would otherwise show up again on page 7.
    TPage* page = ctx.page;
    if (!page || box.Parent != page || (&box != page->HeaderBox && &box != page->FooterBox))
        return 0;
    const std::uint32_t object = &box == page->HeaderBox ? page->HeaderObject : page->FooterObject;
    model::TDoc& doc = ctx.doc;
    if (object == 0 || (doc.editedHeaderFooter == object && doc.editedHeaderFooterPage == PageIndex(doc, page)))
        return 0;
    LayOutHeaderFooterFor(doc, *page, object);
    return object;
}

// After a story that is being edited on another page was laid out for this one, the edited
// page gets its own layout (lines, field values and shape positions) back.
void RestoreEditedHeaderFooter(PaintContext& ctx, std::uint32_t object) {
    model::TDoc& doc = ctx.doc;
    if (doc.editedHeaderFooter != object)
        return;
    const int index = doc.editedHeaderFooterPage;
    // The stored index may no longer fit the document once its page count has changed.
    if (index < 0 || index >= doc.pages.Count())
        return;
    if (auto* edited = doc.pages.GetAs<TPage>(index); edited && edited != ctx.page)
        LayOutHeaderFooterFor(doc, *edited, object);
}

// PaintPage sets skipAreas because it has painted the header and footer areas by then. Without it
// they would be painted twice.
void PaintSubBoxes(PaintContext& ctx, TBox& box, int x, int y, model::TCompoundFragment* fragment, bool skipAreas) {
    for (int i = 0; i < box.Count(); ++i) {
        TBox* sub = box.SubBox(i);
        const bool area = sub->AreaKind == AreaKind::HeaderFooter;
        if (skipAreas && area)
            continue;
        PaintBoxIn(ctx, *sub, x + sub->ScreenBounds.left, y + sub->ScreenBounds.top, fragment);
    }
}

// Later steps cover earlier ones, so all header and footer content, even the shapes in front of
// its text, lies beneath the body's own back layer. Changing the order of these calls changes what
// hides what.
void PaintPage(PaintContext& ctx, TPage& page, int x, int y, model::TCompoundFragment* fragment) {
    // Header and footer shapes and areas, then the body in its two layers.
    PaintShapeLayer(ctx, x, y, true, true);
    for (int i = 0; i < page.Count(); ++i) {
        TBox* sub = page.SubBox(i);
        if (sub->AreaKind == AreaKind::HeaderFooter)
            PaintBoxIn(ctx, *sub, x + sub->ScreenBounds.left, y + sub->ScreenBounds.top, fragment);
    }
    PaintShapeLayer(ctx, x, y, true, false);
    PaintShapeLayer(ctx, x, y, false, true);
    PaintSubBoxes(ctx, page, x, y, fragment, true);
    PaintShapeLayer(ctx, x, y, false, false);
}

}  // namespace

void PaintBox(TBox& box, HDC dc, int x, int y, model::TCompoundFragment* fragment) {
    if (!box.Doc || !dc)
        return;
    model::TDoc& doc = *box.Doc;
    PaintContext ctx{doc, dc, doc.Switch(model::DocSwitch::PrinterDrawing), BoxPaintState(doc), nullptr, {}, {}};
    if (box.Kind == BoxKind::Page && !box.Parent) {
        ctx.page = static_cast<TPage*>(&box);
        // The page's shapes must be collected before any are borrowed: collecting clears the list,
        // and borrowing checks it for duplicates.
        CollectPageShapes(ctx, *ctx.page);
        if (box.BoxFlags & BoxFlag::RepeatsHeaderRows)
            BorrowHeaderRowShapes(ctx, *ctx.page);
        if (!ctx.printing && doc.selection && !IsFragmentEmpty(doc.selection))
            doc.CollectAnchoredShapes(*doc.selection, ctx.selectedMarks);
        // A selection touching shapes changes their frames: the whole page is repainted.
        if (fragment && !ctx.printing) {
            // Clearing text bands would also wipe a shape that lies over or behind the text, so
            // such shapes force a full repaint just as selected ones do. FramedShapes covers those
            // that have lost their selection but still show a frame on the screen.
            bool shapesInvolved = !ctx.selectedMarks.empty();
            for (const model::TShape* shape : ctx.shapes)
                shapesInvolved = shapesInvolved || Contains(doc.selectedShapes, shape->Handle()) ||
                                 Contains(ctx.state.FramedShapes, shape->Handle()) ||
                                 shape->Props().wrapMode == model::wmNone ||
                                 shape->Props().GetProp(model::spBehindDocument) > 0;
            if (shapesInvolved) {
                // From here on the call is a full paint, and the repaint region gets the page's
                // whole rectangle instead of single text bands.
                fragment = nullptr;
                AddToRegion(ctx.state.RepaintRegion, RECT{x, y, x + box.ScreenBounds.right - box.ScreenBounds.left,
                                                          y + box.ScreenBounds.bottom - box.ScreenBounds.top});
            }
        }
    } else {
        // A box painted alone still needs its page, to lay out a header for it, to recognise the
        // edited page and to find a section for column rules. It can be null, and those steps test
        // for that.
        ctx.page = PageOfBox(box);
        if (ctx.page)
            CollectPageShapes(ctx, *ctx.page);
    }
    PaintBoxIn(ctx, box, x, y, fragment);
    ReturnBorrowedShapes(ctx);
}

namespace {

void PaintBoxIn(PaintContext& ctx, TBox& box, int x, int y, model::TCompoundFragment* fragment) {
    model::TDoc& doc = ctx.doc;
    if (box.BoxFlags & BoxFlag::CoveredCell)
        return;
    const RECT rect{x, y, x + box.ScreenBounds.right - box.ScreenBounds.left,
                    y + box.ScreenBounds.bottom - box.ScreenBounds.top};
    // Returns before any clipping or layout, so a box outside the update region costs little and
    // its sub-boxes are not visited.
    if (SkippedOnScreen(ctx, box, rect))
        return;
    const bool isPage = box.Kind == BoxKind::Page && !box.Parent;
    const bool pageLayout = doc.viewMode == 0;
    TPage* page = isPage ? static_cast<TPage*>(&box) : nullptr;
    if (page && !ctx.printing && !doc.printPreview && pageLayout && page->Count() > 0 && PaintOptions().CornerMarks)
        PaintCornerMarks(ctx, *page, x, y);

    // Print preview cuts the page down to the area that can be printed. When the lookup is absent
    // or reports nothing, the whole page rectangle remains.
    RECT clipRect = rect;
    RECT printable{};
    if (page && doc.printPreview && g_printableArea && g_printableArea(doc, page->Section, printable))
        clipRect = Intersection(rect, RECT{x + PixelsX(doc, printable.left), y + PixelsY(doc, printable.top),
                                           x + PixelsX(doc, printable.right), y + PixelsY(doc, printable.bottom)});
    // Lasts until the function returns, so the labels, handles and anchor mark drawn at the end
    // are held inside the page as well.
    ClipScope clip(ctx.dc, clipRect);
    // Done before the sub-boxes are visited, because laying out replaces the lines they paint. A
    // partial repaint uses the existing layout. The object is remembered so that the layout can be
    // undone further down.
    const std::uint32_t relaid = !fragment && box.AreaKind == AreaKind::HeaderFooter ? RelayHeaderFooter(ctx, box) : 0;

    if (box.BoxFlags & BoxFlag::TextBlock) {
        PaintTextBlock(ctx, box, x, y, fragment);
    } else {
        // The background comes first, since a fill made after the content would cover it.
        if (box.Kind == BoxKind::Cell)
            PaintCellBackground(ctx, static_cast<TCellBox&>(box), rect);
        std::vector<const TCellBox*> headerCells;
        if (box.Kind == BoxKind::Table)
            headerCells = RepeatedHeaderCells(doc, static_cast<TTableBox&>(box));
        // These cells keep the offsets they have in the table's first part. Header rows stand at
        // the top there, so adding the offsets to this part's corner places them at its top too.
        for (const TCellBox* cell : headerCells)
            PaintBoxIn(ctx, const_cast<TCellBox&>(*cell), x + cell->ScreenBounds.left, y + cell->ScreenBounds.top,
                       fragment);
        if (page)
            PaintPage(ctx, *page, x, y, fragment);
        else
            PaintSubBoxes(ctx, box, x, y, fragment, false);
        // Borders follow the cells, so that neighbouring fills do not cover them. The repeated
        // header cells are not sub-boxes of this part and have to be handed over separately.
        if (box.Kind == BoxKind::Table)
            PaintTableBorders(doc, ctx.dc, static_cast<TTableBox&>(box), x, y,
                              TableBorderOptions{ctx.printing, PaintOptions().Gridlines, ctx.state.ForceGridlines},
                              headerCells);
    }
    if (box.AreaKind == AreaKind::Footnotes || box.AreaKind == AreaKind::Endnotes) {
        // Note areas get a separator just where they stand directly in a column.
        if (box.Parent && (box.Parent->BoxFlags & BoxFlag::Column))
            PaintNoteSeparator(ctx, box, x, y);
    }
    if (box.BoxFlags & BoxFlag::SectionBlock)
        PaintColumnRules(ctx, box, x, y);
    if (relaid) {
        // What the page's layout holds for this box is laid out again at the next paint.
        ReleaseSubBoxes(box);
        RestoreEditedHeaderFooter(ctx, relaid);
    }
    // Drawn after the content so that guides and handles lie on top. Printing, preview, other view
    // modes and pages without sub-boxes show none of them.
    if (page && !ctx.printing && !doc.printPreview && pageLayout && page->Count() > 0) {
        if (PaintOptions().TextBoundaries)
            PaintTextBoundaries(ctx, *page, x, y);
        if (doc.IsEditingHeaderFooter())
            PaintHeaderFooterLabels(ctx, *page, x, y);
        PaintTableHandles(ctx, *page, x, y);
        PaintShapeFrames(ctx, x, y);
        if (PlaceShapeAnchorMark(*page)) {
            // The stored mark is relative to the page's corner, so a copy is moved to the painting
            // position and the stored one is left as it is.
            RECT mark = ctx.state.AnchorMark;
            OffsetRect(&mark, x, y);
            PaintAnchorMark(ctx.dc, mark);
        }
    }
}

}  // namespace

// --- anchor mark ---------------------------------------------------------------------------------

namespace {

// The first line of paragraph par placed on page, and the box holding it.
TLine* FirstLineOnPage(const TPage& page, const model::TPar& par) {
    // A paragraph can run over several pages, so its first line here need not be its first line
    // overall. Lines that are in no box yet are passed over.
    for (int i = 0; i < par.LineCount(); ++i) {
        TLine* line = LineAt(par, i);
        if (line && line->Box && PageOfBox(*line->Box) == &page)
            return line;
    }
    return nullptr;
}

bool ShapeOnPage(const TPage& page, const model::TShape* shape) {
    return page.Shapes && page.Shapes->Contains(const_cast<model::TShape*>(shape));
}

}  // namespace

bool HasWrapOutline(const model::TShape& shape) {
    const std::int32_t mode = shape.Props().wrapMode;
    // Without an anchor paragraph, or before that paragraph is laid out, the answer is no, even
    // for these two wrap modes.
    return (mode == model::wmTight || mode == model::wmThrough) && shape.anchorParagraph &&
           shape.anchorParagraph->IsLaidOut();
}

bool PlaceShapeAnchorMark(TPage& page) {
    if (!page.Doc)
        return false;
    model::TDoc& doc = *page.Doc;
    TBoxPaintState& state = BoxPaintState(doc);
    // Cleared before the tests, so that each early return below leaves the document without a
    // mark. AnchorMark keeps its old value then, so HasAnchorMark must be checked before it is
    // read.
    state.HasAnchorMark = false;
    if (doc.selectedShapes.empty())
        return false;
    const int pageIndex = PageIndex(doc, &page);
    if (doc.IsEditingHeaderFooter() && doc.editedHeaderFooterPage != pageIndex)
        return false;
    const model::TPar* par = nullptr;
    // Both drag values must be valid, and the paragraph must still exist, before the drag takes
    // precedence over the selection.
    if (state.DragPage >= 0 && state.DragAnchorParagraph >= 0 && state.DragAnchorParagraph < doc.ParagraphCount()) {
        // While an anchor is dragged the mark shows only where it would go.
        if (state.DragPage != pageIndex)
            return false;
        par = doc.Paragraph(state.DragAnchorParagraph);
    } else {
        auto* first = model::LookupModelObjectAs<model::TShape>(doc.selectedShapes[0], model::ModelObjectKind::Shape);
        if (!first || !ShapeOnPage(page, first))
            return false;
        par = first->anchorParagraph;
        // One mark can stand for one anchor only. A selection whose shapes hang on different
        // paragraphs, or a handle that no longer leads to a shape, therefore shows none.
        for (std::uint32_t handle : doc.selectedShapes) {
            auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
            if (!shape || shape->anchorParagraph != par)
                return false;
        }
    }
    if (!par)
        return false;
    TLine* line = FirstLineOnPage(page, *par);
    if (!line)
        return false;
    const bool inTable = doc.IsInTable(par->index);
    const POINT boxAt = MapBoxScreenPointToAncestor(line->Box, POINT{0, 0}, &page);
    const TBox& box = *line->Box;
    std::int32_t textX = line->X(0);
    // A list number stands to the left of the text, so the mark is moved left by its width to keep
    // clear of it.
    if (LineCarriesListNumber(*line))
        textX -= ListNumberWidth(*line);
    // The distance is 14 * 8 / 3 = 37 pixels, so text that starts 96 pixels into the box puts the
    // mark at 59.
    int x = PixelsX(doc, LayoutToTwips(textX) + box.Insets.left) - kAnchorWidth * 8 / 3;
    // Applied before the box's position is added, so the limit is relative to the box: in a table
    // the mark may stick out at most 4 pixels to the left. Outside tables the limits below are
    // relative to the page.
    if (inTable)
        x = std::max(x, -kAnchorWidth / 3);
    x += boxAt.x;
    // The mark stands beside the text, below the space before as the line was placed (at a
    // page's top that may be less than the paragraph asks for).
    int y = PixelsY(doc, line->Top + std::max(0, line->SpaceBefore) + box.Insets.top) + boxAt.y;
    const int pageWidth = page.ScreenBounds.right - page.ScreenBounds.left;
    const int pageHeight = page.ScreenBounds.bottom - page.ScreenBounds.top;
    if (!inTable)
        x = std::min(std::max(x, kAnchorWidth / 3), pageWidth - kAnchorWidth);
    // Keeps the whole mark on the page even when its line starts at the very bottom.
    y = std::min(y, pageHeight - kAnchorHeight);
    RECT mark{x, y, x + kAnchorWidth, y + kAnchorHeight};
    // Shapes covering the mark push it to their left.
    for (int i = 0; page.Shapes && i < page.Shapes->Count(); ++i) {
        const auto* shape = page.Shapes->GetAs<model::TShape>(i);
        const RECT r = ShapeScreenRect(doc, *shape, 0, 0);
        if (RectsMeet(r, mark)) {
            // A shape whose left edge is at 100 moves the mark to 72 to 86, which leaves a gap one
            // mark wide. It never goes left of 4, and the shapes that follow are tested against
            // the moved mark.
            mark.left = std::max(kAnchorWidth / 3, static_cast<int>(r.left) - 2 * kAnchorWidth);
            mark.right = mark.left + kAnchorWidth;
        }
    }
    state.AnchorMark = mark;
    state.HasAnchorMark = true;
    return true;
}

// --- options and state --------------------------------------------------------------------------

void SetHeaderFooterFieldUpdater(HeaderFooterFieldUpdater updater) { g_fieldUpdater = updater; }
QUILLORA_SERVICE_PORT(SetHeaderFooterFieldUpdater, g_fieldUpdater != nullptr);
void SetPrintableAreaLookup(PrintableAreaLookup lookup) { g_printableArea = lookup; }
QUILLORA_SERVICE_PORT(SetPrintableAreaLookup, g_printableArea != nullptr);

// One set of options serves the whole process, so a change affects the painting of every document.
BoxPaintOptions& PaintOptions() {
    static BoxPaintOptions options;
    return options;
}

// The options are copied before the two switches are turned off. Settings not touched here, such
// as Gridlines, stay in force during the preview.
PreviewPainting::PreviewPainting() : saved_(PaintOptions()) {
    PaintOptions().TextBoundaries = false;
    PaintOptions().CornerMarks = false;
}

// Puts the whole set back, so changes made to any option in the meantime are lost. Nested scopes
// must end in reverse order.
PreviewPainting::~PreviewPainting() { PaintOptions() = saved_; }

TBoxPaintState::TBoxPaintState() = default;

TBoxPaintState::~TBoxPaintState() {
    // The state owns these three regions, which AddToRegion creates when first needed.
    // UpdateRegion is not deleted here.
    for (HRGN region : {RepaintRegion, SelectionRegion, ShapeSelectionRegion})
        if (region)
            DeleteObject(region);
}

// Creates the state on the first request, so callers always get a valid object. The reference
// stays good until ForgetBoxPaintState removes the entry, even while other documents are added.
TBoxPaintState& BoxPaintState(const model::TDoc& document) {
    auto& slot = PaintStates()[&document];
    if (!slot)
        slot = std::make_unique<TBoxPaintState>();
    return *slot;
}

// Must be called before a document's memory is freed, because a new document at the same address
// would otherwise inherit the old state. Erasing also deletes the regions held there, and a
// document without an entry is no problem.
void ForgetBoxPaintState(const model::TDoc& document) {
    PaintStates().erase(&document);
    // The occurrence preview refers to a document too, and is dropped here if that is the one
    // being forgotten.
    if (OccurrenceSelectionPreview() == &document)
        PreviewOccurrenceSelection(nullptr, false);
}

}  // namespace layout
