/*
 * Checks region arithmetic by turning regions into text. RectsOf reads a region's rectangles
 * through GetRegionData and Text prints them, so a test can compare both the returned complexity
 * and the exact list of rectangles. Other tests cover polygon regions, merging, hit testing,
 * rebuilding a region from its data, and failure on a deleted handle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Gdi.h"

namespace {

std::vector<RECT> RectsOf(HRGN region) {
    // With a null buffer the call returns the bytes needed, and the second call fills a buffer of
    // that size. The data starts with a header whose nCount gives the number of rectangles that
    // follow; an empty region yields an empty vector.
    DWORD size = GetRegionData(region, 0, nullptr);
    std::vector<char> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    EXPECT_EQ(GetRegionData(region, size, data), size);
    std::vector<RECT> rects(data->rdh.nCount);
    std::memcpy(rects.data(), data->Buffer, rects.size() * sizeof(RECT));
    return rects;
}

std::string Text(const std::vector<RECT>& rects) {
    std::string out;
    for (const RECT& r : rects)
        out += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + ")";
    return out;
}

TEST(RegionTest, CombineModesGiveBandedRectangles) {
    // The rectangles are listed in bands from top to bottom, and left to right within a band. For
    // RGN_OR the squares 0..4 and 2..6 share rows 2 to 4, where their spans join into 0..6, giving
    // the middle band (0,2,6,4).
    struct Row {
        int mode;
        int result;
        const char* rects;
    } rows[] = {
        {RGN_OR, COMPLEXREGION, "(0,0,4,2)(0,2,6,4)(2,4,6,6)"},
        {RGN_AND, SIMPLEREGION, "(2,2,4,4)"},
        {RGN_DIFF, COMPLEXREGION, "(0,0,4,2)(0,2,2,4)"},
        {RGN_XOR, COMPLEXREGION, "(0,0,4,2)(0,2,2,4)(4,2,6,4)(2,4,6,6)"},
        {RGN_COPY, SIMPLEREGION, "(0,0,4,4)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        HRGN a = CreateRectRgn(0, 0, 4, 4);
        HRGN b = CreateRectRgn(2, 2, 6, 6);
        // CombineRgn writes into an existing region, so an empty one is created first.
        HRGN out = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(out, a, b, row.mode), row.result);
        EXPECT_EQ(Text(RectsOf(out)), row.rects);
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(out);
    }
}

// Two rectangles meet in a rectangle, nothing when they only touch or lie apart; an empty
// operand or a banded one goes the general way and agrees.
TEST(RegionTest, RectanglesIntersectInARectangleOrNothing) {
    struct Row {
        RECT a, b;
        int result;
        const char* rects;
    } rows[] = {
        {{0, 0, 10, 10}, {5, 2, 20, 8}, SIMPLEREGION, "(5,2,10,8)"},
        {{0, 0, 10, 10}, {2, 2, 4, 4}, SIMPLEREGION, "(2,2,4,4)"},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, NULLREGION, ""},
        {{0, 0, 10, 10}, {0, 10, 10, 20}, NULLREGION, ""},
        {{0, 0, 10, 10}, {30, 30, 40, 40}, NULLREGION, ""},
        {{0, 0, 10, 10}, {5, 5, 5, 9}, NULLREGION, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Text({row.a, row.b}));
        HRGN a = CreateRectRgnIndirect(&row.a);
        HRGN b = CreateRectRgnIndirect(&row.b);
        HRGN out = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(out, a, b, RGN_AND), row.result);
        EXPECT_EQ(Text(RectsOf(out)), row.rects);
        // Intersection does not depend on operand order. Reusing out also shows that its former
        // content is replaced.
        EXPECT_EQ(CombineRgn(out, b, a, RGN_AND), row.result);
        EXPECT_EQ(Text(RectsOf(out)), row.rects);
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(out);
    }
    // A banded operand: an L shape cut by a rectangle.
    HRGN l = CreateRectRgn(0, 0, 4, 2);
    HRGN foot = CreateRectRgn(0, 2, 8, 4);
    // l becomes 4 wide in rows 0 to 2 and 8 wide in rows 2 to 4.
    CombineRgn(l, l, foot, RGN_OR);
    HRGN cut = CreateRectRgn(2, 1, 6, 3);
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(out, l, cut, RGN_AND), COMPLEXREGION);
    // The cut spans x 2..6 and y 1..3: the upper band ends at the L's edge, x = 4, while the lower
    // one keeps the full width up to 6.
    EXPECT_EQ(Text(RectsOf(out)), "(2,1,4,2)(2,2,6,3)");
    DeleteObject(l);
    DeleteObject(foot);
    DeleteObject(cut);
    DeleteObject(out);
}

TEST(RegionTest, DisjointPiecesMergeBackIntoOneRectangle) {
    HRGN a = CreateRectRgn(0, 0, 2, 4);
    HRGN b = CreateRectRgn(2, 0, 4, 4);
    // The halves meet at x = 2 with the same rows, so they must be joined into one rectangle and
    // not kept as two.
    EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), SIMPLEREGION);
    HRGN c = CreateRectRgn(0, 0, 4, 4);
    EXPECT_TRUE(EqualRgn(a, c));
    // Subtracting an equal region leaves nothing, which is reported as NULLREGION and not as an
    // error.
    EXPECT_EQ(CombineRgn(a, a, c, RGN_DIFF), NULLREGION);
    RECT box;
    EXPECT_EQ(GetRgnBox(a, &box), NULLREGION);
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(c);
}

TEST(RegionTest, PolygonRegionsFollowTheFillMode) {
    // A winding polygon of two overlapping squares drawn in one path.
    POINT points[8] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {6, 2}, {6, 6}, {2, 6}};
    HRGN winding = CreatePolygonRgn(points, 8, WINDING);
    RECT box;
    GetRgnBox(winding, &box);
    EXPECT_EQ(box.right, 6);
    EXPECT_TRUE(PtInRegion(winding, 1, 1));
    // The temporary vector lives until the end of the full expression, so its pointer is valid
    // during the call.
    HRGN triangle = CreatePolygonRgn(std::vector<POINT>{{0, 0}, {8, 0}, {0, 8}}.data(), 3, ALTERNATE);
    EXPECT_TRUE(PtInRegion(triangle, 0, 0));
    EXPECT_TRUE(PtInRegion(triangle, 6, 0));
    EXPECT_FALSE(PtInRegion(triangle, 7, 7));
    EXPECT_FALSE(PtInRegion(triangle, 8, 0));  // the right edge is outside
    RECT probe{5, 5, 8, 8};
    // The probe starts at (5, 5), where x + y is already 10, beyond the slanted edge x + y = 8.
    // Overlapping the triangle's bounding box is not enough.
    EXPECT_FALSE(RectInRegion(triangle, &probe));
    DeleteObject(winding);
    DeleteObject(triangle);
}

TEST(RegionTest, RegionDataRoundTripsAndBadHandlesFail) {
    HRGN a = CreateRectRgn(0, 0, 4, 4);
    HRGN b = CreateRectRgn(6, 0, 8, 2);
    CombineRgn(a, a, b, RGN_OR);
    DWORD size = GetRegionData(a, 0, nullptr);
    std::vector<char> buffer(size);
    GetRegionData(a, size, reinterpret_cast<RGNDATA*>(buffer.data()));
    HRGN copy = ExtCreateRegion(nullptr, size, reinterpret_cast<RGNDATA*>(buffer.data()));
    EXPECT_TRUE(EqualRgn(a, copy));
    // A count larger than the data is refused.
    reinterpret_cast<RGNDATA*>(buffer.data())->rdh.nCount = 1000;
    EXPECT_EQ(ExtCreateRegion(nullptr, size, reinterpret_cast<RGNDATA*>(buffer.data())), nullptr);
    EXPECT_EQ(OffsetRgn(a, 1, 1), COMPLEXREGION);
    // The second rectangle moved to (7,1,9,3), so this is its top-left pixel.
    EXPECT_TRUE(PtInRegion(a, 7, 1));
    DeleteObject(a);
    // a was deleted, and a dead source handle makes the whole call fail.
    EXPECT_EQ(CombineRgn(copy, a, b, RGN_OR), ERROR);
    DeleteObject(b);
    DeleteObject(copy);
}

}  // namespace
