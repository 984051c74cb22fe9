/*
 * Paints a document's visible pages, normally into the shared off-screen bitmap, lays overlays
 * over them and copies the result to the window. TDoc::PaintView drives it: it installs a
 * TViewPaint for the line painters, which gather selection and highlight rectangles into regions
 * while the pages are drawn. Afterwards the spotlight dimming and the overlays rewrite the
 * bitmap's pixels directly, in that order, followed by the wrap outline and the carets. When
 * painting goes straight to a device context these later steps are left out, as they need the
 * bitmap. BoxPaintState carries what has to last from one paint to the next, such as the shown
 * pages and the painted spotlight range.
 */
#include "layout/PaintView.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ServiceBitmap.h"
#include "layout/Boxes.h"
#include "layout/BoxWalk.h"
#include "layout/Lines.h"
#include "layout/ViewServices.h"
#include "layout/PaintBoxes.h"
#include "layout/PaintLines.h"
#include "layout/PaintLinesMarks.h"
#include "layout/ViewArrange.h"
#include "model/CaretBitmap.h"
#include "model/Colors.h"
#include "model/CompoundFragment.h"
#include "model/DocView.h"
#include "model/Document.h"
#include "model/Shapes.h"
#include "platform/User.h"
#include "platform/ServicePorts.h"

namespace layout {

namespace {

// Set for the length of PaintView. A paint requested while one is running returns at once, so the
// shared bitmap and the installed paint state are not used by two paints together.
bool viewPainting = false;
// Wrap-point handles of the edited shape, pixels (odd, so a handle centres on its point).
constexpr int kWrapHandleSize = 7;
// When null, SpotlightBandOf works out the band instead.
SpotlightBandProvider spotlightProvider = nullptr;
// When null, no locked-range overlay is gathered or blended.
LockedRangesProvider lockedRangesProvider = nullptr;

// The shift follows COLORREF order: 0 is red, 8 green and 16 blue. The bitmap's pixels have red
// and blue the other way round.
int Channel(COLORREF color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

}  // namespace

// Moves each channel a third of the way to white, but to no less than 208: 100 gives 151 and is
// raised to 208, while 200 gives 218. The result therefore takes the light branch in
// BlendOverlayRect.
COLORREF LightOverlayColor(COLORREF selection) {
    COLORREF result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int c = Channel(selection, shift);
        result |= static_cast<COLORREF>(std::max(208, c + (255 - c) / 3)) << shift;
    }
    return result;
}

// Recolours the pixels in place, so blending the same rectangle twice gives a different picture
// from blending it once. Without a bitmap, or with nothing left after clipping, it does nothing.
void BlendOverlayRect(const RECT& rect, int overlay, COLORREF color, int phase) {
    if (!ServiceBitmap || !ServiceBitmap->Bits())
        return;
    // GDI may hold drawing calls back in a batch; they must have reached the bitmap's memory
    // before it is read and written directly.
    GdiFlush();
    RECT r = rect;
    ServiceBitmap->ClipToBitmap(r);
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    // Pixels are 0x00RRGGBB in the DIB; the overlay is a COLORREF.
    const int red = Channel(color, 0), green = Channel(color, 8), blue = Channel(color, 16);
    const bool light = (red + green + blue) / 3 >= 128;
    // White paper takes the overlay colour itself, and darker pixels move away from it so that
    // text stays readable. With a light channel of 208, black gives 208 - 170 = 38; with a dark
    // channel of 40, black gives 40 + 255, capped at 255.
    auto blend = [light](int c, int p) { return light ? std::max(0, c - (255 - p) * 2 / 3) : std::min(255, c + (255 - p)); };
    std::uint32_t* bits = ServiceBitmap->Bits();
    for (int y = r.bottom - 1; y >= r.top; --y) {
        std::uint32_t* row = bits + static_cast<std::size_t>(y) * ServiceBitmap->Width;
        bool havePrevious = false;
        std::uint32_t previousIn = 0, previousOut = 0;
        for (int x = r.left; x < r.right; ++x) {
            const int pattern = x + y + phase;
            // Locked ranges colour two of every six pixels. The sum x + y is constant along a
            // diagonal, which makes the stripes slant; the second modulo keeps negative sums in
            // range, so -1 becomes 5.
            if (overlay == Overlay::LockedRanges && ((pattern % 6 + 6) % 6) > 1)
                continue;
            // Occurrences and find results take every other pixel, a checkerboard. The plain
            // selection passes both tests and covers all pixels.
            if ((overlay == Overlay::WordOccurrences || overlay == Overlay::FindResults) && (pattern & 1) == 0)
                continue;
            const std::uint32_t in = row[x];
            // Neighbouring pixels are often equal, so the last result is reused while the input
            // stays the same. The separate flag is needed because 0, the starting value, is also a
            // real black pixel.
            if (!havePrevious || in != previousIn) {
                const int pr = static_cast<int>((in >> 16) & 0xFF), pg = static_cast<int>((in >> 8) & 0xFF),
                          pb = static_cast<int>(in & 0xFF);
                previousOut = (static_cast<std::uint32_t>(blend(red, pr)) << 16) |
                              (static_cast<std::uint32_t>(blend(green, pg)) << 8) | static_cast<std::uint32_t>(blend(blue, pb));
                previousIn = in;
                havePrevious = true;
            }
            row[x] = previousOut;
        }
    }
}

bool ViewPaintRunning() { return viewPainting; }

void SetSpotlightBandProvider(SpotlightBandProvider provider) { spotlightProvider = provider; }

// Compares the present range with the one PaintView recorded. An active spotlight that has not
// been painted yet counts as moved; an inactive one does not.
bool SpotlightMovedSincePaint(model::TDoc& document) {
    if (!document.IsSpotlightActive())
        return false;
    const TBoxPaintState& state = BoxPaintState(document);
    model::DocRange now{};
    document.GetSpotlightRange(now);
    return !state.HasPaintedSpotlight || !model::PositionsEqual(now.start, state.PaintedSpotlight.start) ||
           !model::PositionsEqual(now.end, state.PaintedSpotlight.end);
}

void SetLockedRangesProvider(LockedRangesProvider provider) { lockedRangesProvider = provider; }
QUILLORA_SERVICE_PORT(SetLockedRangesProvider, lockedRangesProvider != nullptr);

// Turns the pixels of area outside the band grey and darker, in place, so it must run once on
// freshly painted rows. A pixel is left alone when it lies within both the band's rows and its
// columns.
void DimOutsideBand(const RECT& area, const SpotlightBand& spot) {
    if (!ServiceBitmap || !ServiceBitmap->Bits())
        return;
    GdiFlush();
    RECT rows = area;
    ServiceBitmap->ClipToBitmap(rows);
    // The limits keep the factor 6 - level between 6 and 2, so the strongest dimming still leaves
    // a third of the brightness.
    const int level = std::clamp(spot.level, 0, 4);
    const int width = ServiceBitmap->Width;
    auto sum = [](std::uint32_t p) { return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)); };
    auto grey = [](int value) {
        const auto g = static_cast<std::uint32_t>(std::min(255, value));
        return (g << 16) | (g << 8) | g;
    };
    std::vector<int> sums(static_cast<std::size_t>(width));
    for (int y = rows.top; y < rows.bottom; ++y) {
        std::uint32_t* row = ServiceBitmap->Bits() + static_cast<std::size_t>(y) * width;
        const bool inBandRow = y >= spot.band.top && y < spot.band.bottom;
        if (spot.blur) {
            // Running sum over 11 pixels, white beyond the row's ends; taken before any change.
            constexpr int kWhite = 3 * 255;
            // At the top of each step running holds the pixels x - 5 to x + 5. Moving on drops x -
            // 5 and takes in x + 6, two look-ups instead of eleven. The whole row is summed, not
            // just the painted columns, because pixels at their edges need neighbours from
            // outside.
            int running = 0;
            for (int x = -5; x <= 5; ++x)
                running += x < 0 || x >= width ? kWhite : sum(row[x]);
            for (int x = 0; x < width; ++x) {
                sums[static_cast<std::size_t>(x)] = running;
                const int out = x - 5, in = x + 6;
                running -= out < 0 ? kWhite : sum(row[out]);
                running += in >= width ? kWhite : sum(row[in]);
            }
        }
        for (int x = rows.left; x < rows.right; ++x) {
            if (inBandRow && x >= spot.band.left && x < spot.band.right)
                continue;
            // Dividing by 18 averages the three channels and takes (6 - level) / 6 of the result;
            // the blurred sum holds 11 pixels, hence 198. White at level 4 gives 765 * 2 / 18 =
            // 85, and blurred 8415 * 2 / 198 = 85 as well, so both ways dim equally.
            row[x] = spot.blur ? grey(sums[static_cast<std::size_t>(x)] * (6 - level) / 198)
                               : grey(sum(row[x]) * (6 - level) / 18);
        }
    }
}

}  // namespace layout

namespace model {

using namespace layout;

namespace {

// The regions of one paint, in off-screen bitmap pixels.
struct ViewPaintState {
    HRGN selection = nullptr;   // rectangles of the selection as the lines paint them
    HRGN second = nullptr;      // the other overlay being gathered
    // The first gathers the word occurrences, the second the find results.
    HRGN work[2] = {};
    HRGN extra = nullptr;       // blended with the selection overlay when present
    HRGN partial = nullptr;     // with a fragment: the rectangles touched, copied to the window
    HRGN update = nullptr;      // the part of the window to paint
    bool framedHighlight = false;
};

// Owns the region handles of one paint and deletes those that exist when it goes out of scope.
// PaintView creates update and partial later and puts them into the same state, so they must not
// be deleted separately.
struct PaintRegions {
    PaintRegions() {
        state.selection = CreateRectRgn(0, 0, 0, 0);
        state.second = CreateRectRgn(0, 0, 0, 0);
        state.work[0] = CreateRectRgn(0, 0, 0, 0);
        state.work[1] = CreateRectRgn(0, 0, 0, 0);
    }
    ~PaintRegions() {
        for (HRGN region : {state.selection, state.second, state.work[0], state.work[1], state.extra, state.partial,
                            state.update})
            if (region)
                DeleteObject(region);
    }
    ViewPaintState state;
};

// The drop caret of a text drag and the caret of an inactive window, last of all, in the
// caret's own look. Every paint draws them over pixels just painted, so the caret bitmap's
// inversion shows the same each time; the rest of the bitmap is not copied to the window.
void PaintDropCaret(TDoc& document, HDC dc, POINT offset) {
    const auto& caret = document.caret;
    TBitmap* bitmap = CaretBitmap();
    if ((!caret.dropShown && !caret.inactiveShown) || !bitmap || !bitmap->GetCanvas())
        return;
    for (const auto& [shown, r] : {std::pair{caret.dropShown, caret.drop}, std::pair{caret.inactiveShown, caret.inactive}}) {
        // The size is limited to the caret bitmap, so the copy does not read beyond its edges.
        const int width = std::min<int>(r.right - r.left, bitmap->GetWidth());
        const int height = std::min<int>(r.bottom - r.top, bitmap->GetHeight());
        if (shown && width > 0 && height > 0)
            BitBlt(dc, offset.x + r.left, offset.y + r.top, width, height, bitmap->GetCanvas()->GetHandle(), 0, 0,
                   SRCINVERT);
    }
}

// The wrap outline of the one selected shape whose wrap points are edited: a dotted red line
// through the points and a square handle on each but the last.
void PaintWrapOutline(TDoc& document, HDC dc, POINT offset, TColorPalette& palette) {
    if (document.printPreview || document.selectedShapes.size() != 1 ||
        document.selectedShapes[0] != document.caret.editedShape)
        return;
    for (int i = 0; i < document.pages.Count(); ++i) {
        TPage& page = *document.pages.GetAs<TPage>(i);
        for (int k = 0; page.Shapes && k < page.Shapes->Count(); ++k) {
            const TShape* shape = page.Shapes->GetAs<TShape>(k);
            if (!shape || shape->Handle() != document.caret.editedShape || !HasWrapOutline(*shape))
                continue;
            std::vector<POINT> polygon =
                shape->Props().HasWrapPolygon() ? shape->Props().wrapPolygon : DefaultWrapPolygon();
            // A point being dragged shows in its dragged place.
            const TBoxPaintState& boxes = BoxPaintState(document);
            // WrapDragIndex holds two cases. From 0 up it names the point being moved; a negative
            // value -n inserts a new point before point n, so -2 puts it between points 1 and 2.
            // INT32_MIN means neither and is tested first, because negating it would overflow.
            if (boxes.WrapDragIndex >= 0 && boxes.WrapDragIndex < static_cast<int>(polygon.size()))
                polygon[static_cast<std::size_t>(boxes.WrapDragIndex)] = boxes.WrapDragPoint;
            else if (boxes.WrapDragIndex != INT32_MIN && boxes.WrapDragIndex < 0 &&
                     -boxes.WrapDragIndex <= static_cast<int>(polygon.size()))
                polygon.insert(polygon.begin() - boxes.WrapDragIndex, boxes.WrapDragPoint);
            const RECT& r = shape->rect;
            std::vector<POINT> points;
            for (const POINT& p : polygon) {
                // Outline points are fractions of the shape's rectangle in units of kWrapUnit:
                // half a unit across a shape 1440 wide lies 720 from its left edge. MulDiv keeps
                // the product in 64 bits and rounds it.
                const int x = r.left + MulDiv(p.x, r.right - r.left, kWrapUnit);
                const int y = r.top + MulDiv(p.y, r.bottom - r.top, kWrapUnit);
                points.push_back(POINT{offset.x + page.ScreenBounds.left + document.TwipsToPixelsX(x),
                                       offset.y + page.ScreenBounds.top + document.TwipsToPixelsY(y)});
            }
            if (points.size() < 2)
                return;
            HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 0, 0));
            HGDIOBJ old = SelectObject(dc, pen);
            Polyline(dc, points.data(), static_cast<int>(points.size()));
            // The pen has to leave the device context before it can be deleted.
            SelectObject(dc, old);
            DeleteObject(pen);
            const int border = std::max(1, kWrapHandleSize / 7);
            for (std::size_t n = 0; n + 1 < points.size(); ++n) {
                // Half of 7 is 3 in whole numbers, so the handle covers 3 pixels on either side of
                // the point. The border then leaves a 5-pixel square inside a 1-pixel rim of page
                // colour.
                RECT handle{points[n].x - kWrapHandleSize / 2, points[n].y - kWrapHandleSize / 2, 0, 0};
                handle.right = handle.left + kWrapHandleSize;
                handle.bottom = handle.top + kWrapHandleSize;
                FillColorRect(dc, handle, palette.Color(cePageBackground));
                InflateRect(&handle, -border, -border);
                FillColorRect(dc, handle, palette.Color(ceAutoText));
            }
            return;
        }
    }
}

// The lit band of the spotlight in canvas pixels: from the top of the range's first placed line
// to the bottom of its last, between the lines' edges (the whole width across tables).
bool SpotlightBandOf(TDoc& document, SpotlightBand& out) {
    DocRange range{};
    document.GetSpotlightRange(range);
    bool any = false;
    RECT band{};
    // The range may reach past the paragraphs that exist, so both of its ends are limited before
    // any paragraph is fetched.
    const int last = std::min(range.end.paragraph, document.ParagraphCount() - 1);
    for (int p = std::max(0, range.start.paragraph); p <= last; ++p) {
        const TPar& par = *document.Paragraph(p);
        for (int i = 0; i < par.LineCount(); ++i) {
            const TLine& line = *LineAt(par, i);
            // A line without a box has not been placed and has no position to add.
            if (!line.Box)
                continue;
            const int end = line.CharOffset + line.CharCount;
            // Leaves out lines that touch the range only at a boundary. With a start offset of 40,
            // a line holding characters 0 to 39 ends at 40 and is skipped, while the next one
            // counts. An offset of 0 skips nothing, which keeps the line of an empty paragraph.
            if ((p == range.start.paragraph && end <= range.start.offset && range.start.offset > 0) ||
                (p == range.end.paragraph && line.CharOffset >= range.end.offset && range.end.offset > 0 &&
                 range.end.paragraph != range.start.paragraph))
                continue;
            // Inside a single paragraph both ends cut: with lines of 40 characters, the range 40
            // to 80 keeps just the second one. The test applies when the range is not empty.
            if (p == range.start.paragraph && p == range.end.paragraph && range.end.offset > range.start.offset &&
                (end <= range.start.offset || line.CharOffset >= range.end.offset))
                continue;
            const POINT origin = MapBoxScreenPointToAncestor(line.Box, POINT{0, 0}, nullptr);
            const RECT r{origin.x, origin.y + document.TwipsToPixelsY(line.Top),
                         origin.x + (line.Box->ScreenBounds.right - line.Box->ScreenBounds.left),
                         origin.y + document.TwipsToPixelsY(line.Top + GetLineShownHeight(line))};
            if (!any)
                band = r;
            else
                UnionRect(&band, &band, &r);
            any = true;
        }
    }
    if (!any)
        return false;
    // Lines in different cells may stand side by side, so their own edges would give a misleading
    // width. The limits stay well inside the integer range because the caller still shifts the
    // band by the scroll position.
    if (document.IsInTable(range.start.paragraph) != document.IsInTable(range.end.paragraph) ||
        (document.IsInTable(range.start.paragraph) && range.start.paragraph != range.end.paragraph)) {
        band.left = -0x40000000;
        band.right = 0x40000000;
    }
    const SpotlightSettings settings = GetViewServices().GetSpotlightSettings();
    const int height = band.bottom - band.top;
    if (settings.minBandHeight > height) {
        // A low band grows around its middle, and an odd pixel goes below: 21 pixels with a
        // minimum of 30 grow by 9, 4 above and 5 below.
        const int grow = settings.minBandHeight - height;
        band.top -= grow / 2;
        band.bottom += grow - grow / 2;
    }
    out.band = band;
    out.level = settings.dimming;
    out.blur = settings.blur;
    return true;
}

// Gathering rectangles in a region first merges those that overlap, so a pixel covered by two of
// them is still blended once.
void BlendRegion(HRGN region, int overlay, COLORREF color, int phase) {
    for (const RECT& r : RegionRects(region))
        BlendOverlayRect(r, overlay, color, phase);
}

}  // namespace

}  // namespace model

namespace layout {

namespace {
// The one document, if any, whose occurrences are being shown as selected. The pointer is not
// owned and is compared with the document being painted.
model::TDoc* occurrencePreview = nullptr;
}

void PreviewOccurrenceSelection(model::TDoc* document, bool repaint) {
    model::TDoc* previous = occurrencePreview;
    if (previous == document)
        return;
    // The new value is stored before either repaint, so the previous document is drawn without the
    // preview and the new one with it. When repaint is set, the previous document is still used
    // here and must be alive.
    occurrencePreview = document;
    if (repaint)
        for (model::TDoc* changed : {previous, document})
            if (changed && changed->AreOccurrencesShown())
                changed->Repaint();
}

model::TDoc* OccurrenceSelectionPreview() { return occurrencePreview; }

}  // namespace layout

namespace model {

// A null dc means the window's own, fetched here and released at the end. With a fragment just the
// touched rectangles are copied to the window, otherwise its update region or the whole area. The
// caret, the pushed flag, the palette and the outer paint state are changed on the way and put
// back, so an early return added after those steps would have to undo them.
void TDoc::PaintView(HDC dc, const TCompoundFragment* fragment) {
    if (viewPainting)
        return;
    viewPainting = true;
    DocumentServices& services = GetDocumentServices();
    HWND window = nullptr;
    RECT area{};
    if (!services.GetTextArea(*this, window, area) || !window) {
        window = nullptr;
        // With no window to ask, the arrangement's size gives the area, starting at 0, 0.
        area = RECT{0, 0, arrangement.paintViewSize.cx, arrangement.paintViewSize.cy};
    }
    // Direct painting draws the pages on the destination itself. The dimming, the overlays, the
    // outline and the carets are then skipped.
    const bool direct = arrangement.paintDirectly || !ServiceBitmap || !ServiceBitmap->DC();
    PaintRegions regions;
    ViewPaintState& paint = regions.state;
    paint.update = CreateRectRgnIndirect(&area);
    // A window's pending update region narrows the paint; page filling and line painting both keep
    // to the result.
    if (window && updateRegion)
        CombineRgn(paint.update, paint.update, updateRegion, RGN_AND);
    if (fragment)
        paint.partial = CreateRectRgn(0, 0, 0, 0);

    // Print preview shows the fixed default colours, every other view the user's. The palette in
    // force before the paint comes back afterwards: the panels and previews that draw between
    // paints take their colours from it, and a preview painted in the background must not leave
    // them in the fixed colours.
    TColorManager& colors = ColorManager();
    const bool userPaletteBefore = &colors.ActivePalette() == &colors.UserPalette();
    if (printPreview)
        colors.UseDefaultPalette();
    else
        colors.UseUserPalette();
    TColorPalette& palette = colors.ActivePalette();
    const bool draft = viewMode != ViewMode::PrintLayout;
    const COLORREF pageColor = palette.Color(cePageBackground);
    const COLORREF deskColor = draft ? pageColor : palette.Color(ceInterpageSpace);
    const bool spotlightOn = IsSpotlightActive();
    bool paintAgain = false;

    bool ownDc = false;
    HDC windowDc = dc;
    if (!windowDc && window) {
        windowDc = GetDC(window);
        ownDc = windowDc != nullptr;
    }
    HDC target = direct ? windowDc : ServiceBitmap->DC();
    if (target) {
        SelectClipRgn(target, paint.update);
        // A spotlight paint starts on a fresh background even for a fragment, because
        // DimOutsideBand works in place and would dim pixels kept from the last paint a second
        // time.
        if (!fragment || spotlightOn)
            FillColorRect(target, area, deskColor);
        else if (draft)
            FillColorRect(target, area, pageColor);
    }
    if (window)
        services.HideCaret(*this);
    PushFlagCleared(DocSwitch::UpdateCaretOnScroll);

    // The line and box painters gather selection and repaint rectangles into the paint's state.
    TViewPaint linePaint;
    linePaint.selection = paint.selection;
    linePaint.update = paint.update;
    linePaint.framedHighlight = highlight.state == 3 || highlight.state == 5;
    paint.framedHighlight = linePaint.framedHighlight;
    // Overlays 2 and 3 gather their own rectangles while the lines paint: the occurrences of the
    // selected word (the word itself left out) and the find panel's results.
    if (!direct && !printPreview && lockedRangesProvider) {
        const TCompoundFragment* locked = lockedRangesProvider(*this);
        // An empty fragment leaves the slot null, and the blending after the pages tests the slot
        // before it runs.
        if (locked && !IsFragmentEmpty(locked)) {
            linePaint.highlights[Overlay::LockedRanges - 1] = const_cast<TCompoundFragment*>(locked);
            linePaint.highlightRegions[Overlay::LockedRanges - 1] = paint.second;
        }
    }
    TCompoundFragment* occurrenceFragment = nullptr;
    const bool previewAll = !direct && OccurrenceSelectionPreview() == this && AreOccurrencesShown();
    if (previewAll) {
        // Every instance, the selected one too, looks selected.
        occurrenceFragment = CloneFragment(*occurrences.found);
        linePaint.highlights[Overlay::WordOccurrences - 1] = occurrenceFragment;
        linePaint.highlightRegions[Overlay::WordOccurrences - 1] = paint.work[0];
    } else if (!direct && AreOccurrencesShown()) {
        // Between the two swaps *selection is read as the occurrences to show. The copy outlives
        // the swap back, so the lines still see the user's real selection while they paint, and it
        // is released near the end.
        SwapOccurrencesForPainting(true);
        occurrenceFragment = CloneFragment(*selection);
        SwapOccurrencesForPainting(false);
        linePaint.highlights[Overlay::WordOccurrences - 1] = occurrenceFragment;
        linePaint.highlightRegions[Overlay::WordOccurrences - 1] = paint.work[0];
    }
    if (!direct && !printPreview && AreFindResultsHighlighted()) {
        // Points into the document's own fragment, so unlike the occurrence copy it is not
        // released.
        linePaint.highlights[Overlay::FindResults - 1] = &findResults.fragment;
        linePaint.highlightRegions[Overlay::FindResults - 1] = paint.work[1];
    }
    // linePaint is a local variable, so the previous pointer must be put back before this method
    // ends.
    TViewPaint* outerLinePaint = CurrentViewPaint();
    SetViewPaint(&linePaint);
    TBoxPaintState& boxes = BoxPaintState(*this);
    linePaint.markedHeading = boxes.HoveredHeading;
    // These regions outlast a single paint. Without emptying them, rectangles from the last paint
    // would be blended and copied again.
    for (HRGN region : {boxes.RepaintRegion, boxes.SelectionRegion, boxes.ShapeSelectionRegion})
        if (region)
            SetRectRgn(region, 0, 0, 0, 0);
    boxes.UpdateRegion = paint.update;

    // Pagination inside the page loop can add pages; the difference decides at the end whether the
    // page count is announced.
    const int pagesBefore = pages.Count();
    int first = -1, last = -1;
    if (target && VisiblePageRange(*this, first, last)) {
        if (arrangement.singlePage)
            last = first;
        for (int i = first; i <= last; ++i) {
            // Pages scrolled into view before pagination reached them are built now.
            if (i >= pages.Count() && !Switch(DocSwitch::PaginatedToEnd))
                Paginate(pages.Count(), last);
            // Pagination may yield fewer pages than the visible range asks for.
            if (i >= pages.Count())
                break;
            TPage& page = *pages.GetAs<TPage>(i);
            // A page coming into view takes back its paragraphs' texts only while it is shown.
            if (window && (boxes.ShownFirst < 0 || i < boxes.ShownFirst || i > boxes.ShownLast))
                MarkBoxLetGoTexts(page);
            RECT r = page.ScreenBounds;
            // Page bounds are canvas positions. With a page top of 1000, a scroll of 900 and an
            // area top of 20, the page is drawn at 120.
            OffsetRect(&r, area.left - scroll.x, area.top - scroll.y);
            if (!draft)
                FillColorRect(target, r, pageColor);
            PaintBox(page, target, r.left, r.top, const_cast<TCompoundFragment*>(fragment));
            if (!draft && !printPreview && (!fragment || spotlightOn)) {
                RECT border = r;
                // The border stands one pixel outside the page, so it covers none of the content.
                InflateRect(&border, 1, 1);
                FrameColorRect(target, border, palette.Color(cePageBorder));
            }
        }
    }
    // The clip comes off before paint.update is deleted and the bitmap's device context is used
    // again. The pixel loops that follow write to memory, where a clip has no effect.
    if (target)
        SelectClipRgn(target, nullptr);
    SetViewPaint(outerLinePaint);
    // The region belongs to this paint and is deleted with it, so the box state must not keep the
    // handle.
    boxes.UpdateRegion = nullptr;
    // Pages scrolled out of view (beyond the page either side) keep no positions and no texts
    // they brought back: those of a long document's pages do not pile up as the user reads
    // through it.
    if (window && first >= 0) {
        // Looks at the pages kept last time, which are the shown ones and one on either side.
        // Going from 4-5 to 7-8 examines 3 to 6 and lets go of 3, 4 and 5; page 6 stays as a
        // neighbour and is looked at again next time.
        for (int i = std::max(0, boxes.ShownFirst - 1); boxes.ShownFirst >= 0 && i <= boxes.ShownLast + 1 && i < pages.Count(); ++i)
            if (i < first - 1 || i > last + 1) {
                DropBoxPositions(*pages.GetAs<TPage>(i));
                LetGoBoxTexts(*pages.GetAs<TPage>(i));
            }
        boxes.ShownFirst = first;
        boxes.ShownLast = last;
    }

    if (!direct && target) {
        // Makes x + y + phase the sum of the canvas coordinates, so stripes and checkerboards move
        // with the text on scrolling, and a partial repaint meets the pattern already there.
        const int phase = scroll.x + scroll.y - area.left - area.top;
        SpotlightBand band;
        if (spotlightOn) {
            TBoxPaintState& state = BoxPaintState(*this);
            // Recorded even if no band is found below, so that SpotlightMovedSincePaint compares
            // with what this paint was based on.
            GetSpotlightRange(state.PaintedSpotlight);
            state.HasPaintedSpotlight = true;
        }
        if (spotlightOn && (spotlightProvider ? spotlightProvider(*this, band) : SpotlightBandOf(*this, band))) {
            // A requested re-centre scrolls the band's middle to the window's middle and paints
            // again.
            TBoxPaintState& state = BoxPaintState(*this);
            if (state.SpotlightRecentre && GetViewServices().GetSpotlightSettings().centreVertically) {
                // Cleared before the second paint, which therefore does not ask for another. While
                // vertical centring is off the request stays pending.
                state.SpotlightRecentre = false;
                // A band from 1000 to 1100 in a window 600 high gives 1050 - 300 = 750. Near the
                // ends of the document the clamp may return the present position, and then nothing
                // is scrolled or painted again.
                const int middle = (band.band.top + band.band.bottom) / 2 - (area.bottom - area.top) / 2;
                const POINT to = ClampScrollPos(POINT{scroll.x, middle});
                if (to.y != scroll.y) {
                    PushFlag(DocSwitch::NoRepaint);
                    ScrollTo(to.x, to.y);
                    PopFlag();
                    paintAgain = true;
                }
            }
            // SpotlightBandOf answers in canvas pixels, and a provider has to do the same; dimming
            // needs bitmap positions.
            OffsetRect(&band.band, area.left - scroll.x, area.top - scroll.y);
            // Only the rows being painted now; the others keep their dimmed pixels.
            RECT rows = area, updateBox{};
            if (GetRgnBox(paint.update, &updateBox) > NULLREGION) {
                rows.top = std::max(rows.top, updateBox.top);
                rows.bottom = std::min(rows.bottom, updateBox.bottom);
            }
            DimOutsideBand(rows, band);
        }
        // The overlays come after the dimming, which would otherwise turn them grey outside the
        // band.
        const COLORREF selection = palette.Color(ceSelection);
        // Selection rectangles from the boxes join those from the lines before blending, so places
        // covered by both are coloured once.
        if (boxes.SelectionRegion)
            CombineRgn(paint.selection, paint.selection, boxes.SelectionRegion, RGN_OR);
        BlendRegion(paint.selection, Overlay::Selection, selection, phase);
        if (paint.extra)
            BlendRegion(paint.extra, Overlay::Selection, selection, phase);
        if (paint.framedHighlight) {
            HBRUSH brush = CreateSolidBrush(palette.Color(ceRulerNewTab));
            FrameRgn(target, paint.selection, brush, 2, 2);
            DeleteObject(brush);
        }
        const COLORREF light = LightOverlayColor(selection);
        if (linePaint.highlights[Overlay::LockedRanges - 1])
            BlendRegion(paint.second, Overlay::LockedRanges, light, phase);
        if (linePaint.highlights[Overlay::WordOccurrences - 1] && previewAll) {
            // Occurrences and selection get the same full overlay here, so the part already
            // blended is taken out first.
            CombineRgn(paint.work[0], paint.work[0], paint.selection, RGN_DIFF);
            BlendRegion(paint.work[0], Overlay::Selection, selection, phase);
        } else if (linePaint.highlights[Overlay::WordOccurrences - 1]) {
            BlendRegion(paint.work[0], Overlay::WordOccurrences, light, phase);
        }
        if (linePaint.highlights[Overlay::FindResults - 1])
            BlendRegion(paint.work[1], Overlay::FindResults, light, phase);
        PaintWrapOutline(*this, target, POINT{area.left - scroll.x, area.top - scroll.y}, palette);
        PaintDropCaret(*this, target, POINT{area.left - scroll.x, area.top - scroll.y});
        if (windowDc) {
            if (fragment && boxes.RepaintRegion)
                CombineRgn(paint.partial, paint.partial, boxes.RepaintRegion, RGN_OR);
            // A window paint copies only its update region: the rest of the bitmap is not current.
            const std::vector<RECT> touched = fragment                  ? RegionRects(paint.partial)
                                              : window && updateRegion ? RegionRects(paint.update)
                                                                       : std::vector<RECT>{};
            // Touched rectangles are copied one by one. If a fragment touched nothing the whole
            // area is copied instead, but an update region that lies outside the area copies
            // nothing.
            if (!touched.empty()) {
                for (const RECT& r : touched)
                    BitBlt(windowDc, r.left, r.top, r.right - r.left, r.bottom - r.top, target, r.left, r.top, SRCCOPY);
            } else if (fragment || !window || !updateRegion) {
                BitBlt(windowDc, area.left, area.top, area.right - area.left, area.bottom - area.top, target, area.left,
                       area.top, SRCCOPY);
            }
        }
    }

    if (occurrenceFragment)
        ReleaseFragment(occurrenceFragment);
    // Matches PushFlagCleared before the page loop; the two must stay paired.
    PopFlag();
    if (ownDc)
        ReleaseDC(window, windowDc);
    if (window)
        services.UpdateCaret(*this);
    if (pages.Count() != pagesBefore)
        services.PageCountChanged(*this);
    if (userPaletteBefore)
        colors.UseUserPalette();
    else
        colors.UseDefaultPalette();
    // Must come before the second paint below, which would otherwise return at once. By now the
    // palette, the flag and the device context are restored too, so that paint starts from a
    // settled state and covers the whole view.
    viewPainting = false;
    if (paintAgain) {
        GetDocumentServices().ViewScrolled(*this);
        PaintView(nullptr, nullptr);
    }
}

}  // namespace model
