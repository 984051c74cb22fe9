/*
 * Stores pixel areas as horizontal bands and implements the region calls on top of them. Bands run
 * top to bottom without overlapping, and each holds a sorted, even-length list of left/right
 * edges, with right and bottom exclusive. Shapes and boolean operations feed rows in ascending
 * order to a builder that drops empty bands and merges equal neighbours, so that equality can
 * compare bands directly. The exported functions look up the object behind a handle, work on its
 * region and report errors through SetLastError.
 */
#include "platform/gdi/Region.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/Kernel.h"

namespace platform::gdi {

namespace {

// Combines two sorted span lists with a boolean operation, by sweeping their edges.
std::vector<int> CombineSpans(const std::vector<int>* a, const std::vector<int>* b, int mode) {
    // RowSpans returns null for a row without pixels; the shared empty list lets the sweep treat
    // that as no edges.
    static const std::vector<int> kNone;
    const std::vector<int>& sa = a ? *a : kNone;
    const std::vector<int>& sb = b ? *b : kNone;
    std::vector<int> out;
    std::size_t ia = 0, ib = 0;
    bool inA = false, inB = false, inOut = false;
    while (ia < sa.size() || ib < sb.size()) {
        int x = INT32_MAX;
        if (ia < sa.size())
            x = std::min(x, sa[ia]);
        if (ib < sb.size())
            x = std::min(x, sb[ib]);
        // All edges at x from both lists are consumed before the result is judged. For a union of
        // 0..5 and 5..9, one closes and the other opens at 5, inside stays true and a single span
        // 0..9 comes out.
        while (ia < sa.size() && sa[ia] == x) {
            inA = !inA;
            ++ia;
        }
        while (ib < sb.size() && sb[ib] == x) {
            inB = !inB;
            ++ib;
        }
        bool inside;
        switch (mode) {
        case RGN_AND: inside = inA && inB; break;
        case RGN_XOR: inside = inA != inB; break;
        case RGN_DIFF: inside = inA && !inB; break;
        case RGN_COPY: inside = inA; break;
        default: inside = inA || inB; break;
        }
        // An edge is written only when the result flips, so starts and ends alternate. Both inputs
        // end outside, which closes the last span.
        if (inside != inOut) {
            if (!inside && !out.empty() && out.back() == x)
                out.pop_back();  // empty span: drop its start
            else
                out.push_back(x);
            inOut = inside;
        }
    }
    return out;
}

}  // namespace

Region::Region(const RECT& rect) {
    // An empty or inverted rectangle leaves no bands, the one representation of an empty region.
    if (rect.left < rect.right && rect.top < rect.bottom)
        bands_.push_back({rect.top, rect.bottom, {rect.left, rect.right}});
}

RECT Region::Bounds() const {
    RECT r{};
    // front() and back() below need at least one band; an empty region reports an all-zero
    // rectangle.
    if (bands_.empty())
        return r;
    r.top = bands_.front().top;
    r.bottom = bands_.back().bottom;
    r.left = INT32_MAX;
    r.right = INT32_MIN;
    // Vertical limits come from the outer bands, but any band may reach furthest left or right, so
    // all are scanned.
    for (const Band& band : bands_) {
        r.left = std::min(r.left, band.spans.front());
        r.right = std::max(r.right, band.spans.back());
    }
    return r;
}

int Region::Complexity() const {
    if (bands_.empty())
        return NULLREGION;
    // Simple means exactly one rectangle: one band with one pair of edges.
    return bands_.size() == 1 && bands_[0].spans.size() == 2 ? SIMPLEREGION : COMPLEXREGION;
}

bool Region::IsRect(RECT& rect) const {
    // rect is left unchanged when the answer is false.
    if (Complexity() != SIMPLEREGION)
        return false;
    const Band& band = bands_[0];
    rect = {band.spans[0], band.top, band.spans[1], band.bottom};
    return true;
}

std::vector<RECT> Region::Rects() const {
    std::vector<RECT> rects;
    for (const Band& band : bands_)
        for (std::size_t i = 0; i + 1 < band.spans.size(); i += 2)
            rects.push_back({band.spans[i], band.top, band.spans[i + 1], band.bottom});
    return rects;
}

const std::vector<int>* Region::RowSpans(int y) const {
    // Finds the first band whose bottom lies below y, then checks that it has started. With bands
    // 0..4 and 10..12, row 4 finds the second, whose top of 10 is past it, so the result is null.
    // The pointer leads into the region and is good only until the region changes.
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                               [](int value, const Band& band) { return value < band.bottom; });
    if (it == bands_.end() || it->top > y)
        return nullptr;
    return &it->spans;
}

Region Region::Combine(const Region& a, const Region& b, int mode) {
    // Two rectangles meet in a rectangle: the common case of clipping, without the band walk.
    if (mode == RGN_AND && a.bands_.size() == 1 && b.bands_.size() == 1 && a.bands_[0].spans.size() == 2 &&
        b.bands_[0].spans.size() == 2) {
        const Band& p = a.bands_[0];
        const Band& q = b.bands_[0];
        // Rectangles that do not meet produce inverted edges here, which the constructor turns
        // into an empty region.
        return Region(RECT{std::max(p.spans[0], q.spans[0]), std::max(p.top, q.top), std::min(p.spans[1], q.spans[1]),
                           std::min(p.bottom, q.bottom)});
    }
    // Every band edge of either operand starts a band of the result; the builder merges
    // neighbouring bands that come out equal, so results stay minimal.
    std::vector<int> ys;
    // Rows 0..10 and 5..15 give the cuts 0, 5, 10, 15 and so three strips.
    for (const Region* r : {&a, &b})
        for (const Band& band : r->bands_) {
            ys.push_back(band.top);
            ys.push_back(band.bottom);
        }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Builder builder;
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        // No band edge lies strictly between two cuts, so the strip's first row stands for all its
        // rows.
        std::vector<int> spans = CombineSpans(a.RowSpans(ys[i]), b.RowSpans(ys[i]), mode);
        builder.AddBand(ys[i], ys[i + 1], spans);
    }
    return builder.Take();
}

void Region::Builder::AddBand(int top, int bottom, const std::vector<int>& spans) {
    // Bands must arrive from top to bottom. Skipping an empty one leaves a gap, and the bottom ==
    // top test below then prevents merging across it.
    if (spans.empty() || top >= bottom)
        return;
    auto& bands = region_.bands_;
    if (!bands.empty() && bands.back().bottom == top && bands.back().spans == spans) {
        bands.back().bottom = bottom;
        return;
    }
    bands.push_back({top, bottom, spans});
}

void Region::Offset(int dx, int dy) {
    // Moving everything by the same amount keeps the order of bands and spans, so nothing needs
    // rebuilding. The additions have no overflow check.
    for (Band& band : bands_) {
        band.top += dy;
        band.bottom += dy;
        for (int& x : band.spans)
            x += dx;
    }
}

bool Region::Contains(int x, int y) const {
    const std::vector<int>* spans = RowSpans(y);
    if (!spans)
        return false;
    for (std::size_t i = 0; i + 1 < spans->size(); i += 2)
        if (x >= (*spans)[i] && x < (*spans)[i + 1])
            return true;
    return false;
}

bool Region::IntersectsRect(const RECT& rect) const {
    // An empty or inverted rectangle becomes an empty region and therefore intersects nothing.
    return !Intersect(Region(rect)).Empty();
}

bool Region::operator==(const Region& other) const {
    // Comparing band by band is enough only because equal neighbouring bands have been merged; the
    // same area split differently would count as unequal.
    if (bands_.size() != other.bands_.size())
        return false;
    for (std::size_t i = 0; i < bands_.size(); ++i)
        if (bands_[i].top != other.bands_[i].top || bands_[i].bottom != other.bands_[i].bottom ||
            bands_[i].spans != other.bands_[i].spans)
            return false;
    return true;
}

Region Region::FromPolygons(const POINT* points, const int* counts, int polygons, int fillMode) {
    int total = 0;
    // The polygons' points lie one after another in a single array, so the counts add up to its
    // length.
    for (int i = 0; i < polygons; ++i)
        total += counts[i];
    std::vector<PointF> converted(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i)
        converted[static_cast<std::size_t>(i)] = {double(points[i].x), double(points[i].y)};
    return FromPolygonsF(converted.data(), counts, polygons, fillMode);
}

Region Region::FromPolygonsF(const PointF* points, const int* counts, int polygons, int fillMode) {
    // Edges are stored with y0 above y1, and dir keeps the original direction for the winding
    // rule: 1 for down, -1 for up.
    struct Edge {
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    double minYf = 1e18, maxYf = -1e18;
    const PointF* p = points;
    for (int poly = 0; poly < polygons; ++poly) {
        int n = counts[poly];
        for (int i = 0; i < n; ++i) {
            // The modulo joins the last point to the first, so polygons need not be closed by the
            // caller.
            PointF a = p[i], b = p[(i + 1) % n];
            minYf = std::min(minYf, a.y);
            maxYf = std::max(maxYf, a.y);
            // A horizontal edge crosses no scanline and would divide by zero in the interpolation
            // below.
            if (a.y == b.y)
                continue;
            if (a.y < b.y)
                edges.push_back({a.x, a.y, b.x, b.y, 1});
            else
                edges.push_back({b.x, b.y, a.x, a.y, -1});
        }
        p += n;
    }
    if (edges.empty())
        return {};
    int minY = static_cast<int>(std::floor(minYf)), maxY = static_cast<int>(std::ceil(maxYf));
    // Pixels are inside when their centres are: right and bottom edges stay outside, as GDI
    // fills polygons.
    Builder builder;
    std::vector<std::pair<double, int>> crossings;
    for (int y = minY; y < maxY; ++y) {
        double yc = y + 0.5;
        crossings.clear();
        for (const Edge& e : edges)
            if (yc >= e.y0 && yc < e.y1)
                crossings.push_back({e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir});
        std::sort(crossings.begin(), crossings.end());
        std::vector<int> spans;
        int winding = 0;
        for (std::size_t i = 0; i < crossings.size(); ++i) {
            int before = winding;
            // WINDING sums directions and is inside while the sum is not zero; otherwise crossings
            // are merely counted and odd means inside. Two nested squares drawn the same way are
            // thus filled throughout by WINDING and left with a hole by the other mode.
            winding += fillMode == WINDING ? crossings[i].second : 1;
            bool wasIn = fillMode == WINDING ? before != 0 : (before & 1);
            bool isIn = fillMode == WINDING ? winding != 0 : (winding & 1);
            if (wasIn == isIn)
                continue;
            // Gives the first pixel whose centre is at or right of the crossing: 2.5 gives 2, 2.6
            // gives 3. The same rounding serves both edges, the second being exclusive, so
            // crossings at 0 and 4 fill columns 0 to 3.
            int x = static_cast<int>(std::ceil(crossings[i].first - 0.5));
            if (isIn) {
                if (!spans.empty() && spans.back() >= x)
                    spans.pop_back();  // touches the previous span: extend it
                else
                    spans.push_back(x);
            } else if (x > spans.back()) {
                spans.push_back(x);
            } else {
                // Both edges rounded to the same column, so no pixel centre lies between them and
                // the start is withdrawn.
                spans.pop_back();
            }
        }
        if (spans.size() % 2)
            spans.pop_back();
        // Each row is offered as its own band; the builder joins identical ones, so an upright
        // rectangle ends up as one band.
        builder.AddBand(y, y + 1, spans);
    }
    return builder.Take();
}

Region Region::FromEllipse(const RECT& box) {
    Builder builder;
    double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
    if (rx <= 0 || ry <= 0)
        return {};
    for (int y = box.top; y < box.bottom; ++y) {
        // The row centre's distance from the middle, scaled so that 1 is the ellipse's edge; the
        // half width follows from the circle equation.
        double dy = (y + 0.5 - cy) / ry;
        if (dy * dy > 1)
            continue;
        double hw = rx * std::sqrt(1 - dy * dy);
        // Columns are kept when their centres fall inside. For the box 0,0,4,4 the first row has a
        // half width of about 1.32 and covers 1..3, while the second has about 1.94 and covers
        // 0..4.
        int x0 = static_cast<int>(std::ceil(cx - hw - 0.5));
        int x1 = static_cast<int>(std::floor(cx + hw - 0.5)) + 1;
        if (x0 < x1)
            builder.AddBand(y, y + 1, {x0, x1});
    }
    return builder.Take();
}

std::shared_ptr<RegionObject> GetRegion(HRGN region) {
    return HandleTable::Instance().GetAs<RegionObject>(HandleValue(region), HandleKind::Region);
}

HRGN AddRegion(Region region) {
    auto object = std::make_shared<RegionObject>();
    object->region = std::move(region);
    std::uintptr_t h = HandleTable::Instance().Add(HandleKind::Region, object);
    // The error is set here, so the creating functions can simply return the result.
    if (h == 0)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return MakeHandle<HRGN>(h);
}

}  // namespace platform::gdi

using namespace platform::gdi;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // Corners may come in any order. Coinciding edges still produce a valid handle, to an empty
    // region.
    RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    return AddRegion(Region(r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    // Two points are accepted: the outline runs there and back, the crossings coincide, and the
    // region comes out empty.
    if (!points || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return AddRegion(Region::FromPolygons(points, &count, 1, fillMode));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    return AddRegion(Region::FromEllipse(r));
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    auto object = GetRegion(region);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The object's contents are replaced while the handle stays the same, so every holder of the
    // handle sees the new area.
    object->region =
        Region(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
    return TRUE;
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
    auto d = GetRegion(dest);
    auto a = GetRegion(src1);
    // RGN_COPY ignores src2; reusing the first source lets the shared null check pass.
    auto b = mode == RGN_COPY ? a : GetRegion(src2);
    if (!d || !a || !b || mode < RGN_AND || mode > RGN_COPY) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    // Combine builds a separate result before it is assigned, so dest may also be one of the
    // sources.
    d->region = mode == RGN_COPY ? a->region : Region::Combine(a->region, b->region, mode);
    return d->region.Complexity();
}

int OffsetRgn(HRGN region, int dx, int dy) {
    auto object = GetRegion(region);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    object->region.Offset(dx, dy);
    return object->region.Complexity();
}

int GetRgnBox(HRGN region, RECT* rect) {
    auto object = GetRegion(region);
    if (!object || !rect) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    *rect = object->region.Bounds();
    return object->region.Complexity();
}

BOOL PtInRegion(HRGN region, int x, int y) {
    auto object = GetRegion(region);
    // An invalid handle simply gives FALSE; no error is set here.
    return object && object->region.Contains(x, y);
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
    auto object = GetRegion(region);
    return object && rect && object->region.IntersectsRect(*rect);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto ra = GetRegion(a);
    auto rb = GetRegion(b);
    if (!ra || !rb) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    return ra->region == rb->region;
}

DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data) {
    auto object = GetRegion(region);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::vector<RECT> rects = object->region.Rects();
    DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    // Calling with no buffer, or one too small, returns the required size and writes nothing.
    // Callers can ask first, allocate, and call again.
    if (!data || size < needed)
        return needed;
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    data->rdh.rcBound = object->region.Bounds();
    if (!rects.empty())
        std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return needed;
}

HRGN ExtCreateRegion(const void* xform, DWORD size, const RGNDATA* data) {
    // Dividing the available bytes, rather than multiplying nCount, keeps a huge count from
    // overflowing and passing the check.
    if (!data || size < sizeof(RGNDATAHEADER) || data->rdh.iType != RDH_RECTANGLES ||
        (size - sizeof(RGNDATAHEADER)) / sizeof(RECT) < data->rdh.nCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Region result;
    for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        RECT r;
        // Buffer is raw bytes with no promise of RECT alignment, so each rectangle is copied out.
        std::memcpy(&r, data->Buffer + i * sizeof(RECT), sizeof(RECT));
        // Adding them one by one allows rectangles in any order, even overlapping; empty ones
        // contribute nothing, and a count of 0 yields an empty region.
        result = Region::Combine(result, Region(r), RGN_OR);
    }
    return AddRegion(std::move(result));
}
