// Regions as y-x banded rectangle lists: each band is a run of rows with the same sorted,
// disjoint spans. Clipping, region handles and the shape fillers all use this one type.
#pragma once

#include <memory>
#include <vector>

#include "platform/Gdi.h"
#include "platform/core/HandleTable.h"

namespace platform::gdi {

class Region {
public:
    struct Band {
        int top = 0;
        int bottom = 0;
        std::vector<int> spans;  // x0, x1 pairs, right exclusive
    };

    Region() = default;
    explicit Region(const RECT& rect);

    bool Empty() const { return bands_.empty(); }
    RECT Bounds() const;
    int Complexity() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
    // Whether the region is one rectangle, and which.
    bool IsRect(RECT& rect) const;
    std::vector<RECT> Rects() const;
    const std::vector<Band>& Bands() const { return bands_; }

    static Region Combine(const Region& a, const Region& b, int mode);
    Region Intersect(const Region& other) const { return Combine(*this, other, RGN_AND); }
    void Offset(int dx, int dy);
    bool Contains(int x, int y) const;
    bool IntersectsRect(const RECT& rect) const;
    bool operator==(const Region& other) const;

    // The spans of row y, or null when the row is outside the region.
    const std::vector<int>* RowSpans(int y) const;

    class Builder;

    // Pixels whose centres lie inside the polygons (ALTERNATE or WINDING).
    static Region FromPolygons(const POINT* points, const int* counts, int polygons, int fillMode);
    struct PointF {
        double x, y;
    };
    static Region FromPolygonsF(const PointF* points, const int* counts, int polygons, int fillMode);
    static Region FromEllipse(const RECT& box);

private:
    std::vector<Band> bands_;
};

// Builds a region row by row, top to bottom; spans must be sorted and disjoint.
class Region::Builder {
public:
    void AddBand(int top, int bottom, const std::vector<int>& spans);
    Region Take() { return std::move(region_); }

private:
    Region region_;
};

// The region shrunk by nx pixels at the left and right and ny at the top and bottom.
Region Erode(Region region, int nx, int ny);

class RegionObject : public HandleObject {
public:
    Region region;
};

std::shared_ptr<RegionObject> GetRegion(HRGN region);
HRGN AddRegion(Region region);

}  // namespace platform::gdi
