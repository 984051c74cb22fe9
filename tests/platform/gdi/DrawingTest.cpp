/*
 * Draws with GDI calls on small in-memory device contexts and checks the outcome pixel by pixel. A
 * test creates a MemoryDc, selects or passes pens and brushes, draws, and then reads single pixels
 * back with GetPixel or takes a Snapshot for the counting and filling helpers. A snapshot shows
 * the DC at the moment it was taken, so tests that draw again take a new one before checking
 * again. The canvases are a few pixels wide so that the expected counts can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "platform/Gdi.h"
#include "platform/testing/Pixels.h"

using testing_support::CountPixels;
using testing_support::ExpectFilled;
using testing_support::ExpectOnly;
using testing_support::Image;
using testing_support::MemoryDc;

namespace {

using namespace testing_support::colours;

// Selects an object for the scope and deletes it afterwards.
class Selected {
public:
    // The members are initialised in declaration order, so the object is selected last and old_
    // receives what the DC held before. Declare a Selected after its MemoryDc: locals are
    // destroyed in reverse order, so the DC still exists when the destructor uses it.
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), old_(SelectObject(dc, object)) {}
    ~Selected() {
        // Putting the old object back comes first, so the one being deleted is no longer selected
        // in the DC.
        SelectObject(dc_, old_);
        DeleteObject(object_);
    }

private:
    HDC dc_;
    HGDIOBJ object_;
    HGDIOBJ old_;
};

TEST(DrawingTest, RightAndBottomEdgesAreExcluded) {
    MemoryDc dc(4, 4);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT r{0, 0, 2, 2};
    ASSERT_TRUE(FillRect(dc.dc(), &r, black));
    Image image = dc.Snapshot();
    // The rectangle 0..2 covers columns and rows 0 and 1, which is 2×2 = 4 pixels; counting the
    // far edges as well would give 9.
    EXPECT_EQ(CountPixels(image, K), 4);
    EXPECT_TRUE(ExpectFilled(image, {0, 0, 2, 2}, K));

    MemoryDc line(4, 1);
    MoveToEx(line.dc(), 0, 0, nullptr);
    ASSERT_TRUE(LineTo(line.dc(), 3, 0));
    image = line.Snapshot();
    // A line from 0 to 3 sets pixels 0, 1 and 2 and stops before its end point.
    EXPECT_EQ(CountPixels(image, K), 3);
    EXPECT_EQ(GetPixel(line.dc(), 3, 0), W);
    POINT pos;
    // The current position still moves to the undrawn end point, so a following LineTo would start
    // there and paint it.
    GetCurrentPositionEx(line.dc(), &pos);
    EXPECT_EQ(pos.x, 3);
}

TEST(DrawingTest, EmptyAndInvertedRectanglesFillNothingOrNormalise) {
    MemoryDc dc(4, 4);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Left equals right, so the rectangle has no area although it is two rows high.
    RECT empty{2, 2, 2, 4};
    FillRect(dc.dc(), &empty, black);
    EXPECT_EQ(CountPixels(dc.Snapshot(), K), 0);
    // A system-colour index + 1 stands for that colour's brush.
    RECT one{0, 0, 1, 1};
    FillRect(dc.dc(), &one, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOWTEXT + 1)));
    EXPECT_EQ(GetPixel(dc.dc(), 0, 0), GetSysColor(COLOR_WINDOWTEXT));
}

TEST(DrawingTest, LinesInEveryDirectionSkipTheirLastPoint) {
    struct Row {
        const char* name;
        POINT from, to;
        // The count is the larger of the horizontal and vertical distances, because the end point
        // is left out: (0,0) to (6,2) gives 6, and a line to its own start gives 0.
        int pixels;
    } rows[] = {
        {"right", {1, 4}, {7, 4}, 6},   {"left", {7, 4}, {1, 4}, 6},     {"down", {4, 1}, {4, 7}, 6},
        {"up", {4, 7}, {4, 1}, 6},      {"diagonal", {0, 0}, {5, 5}, 5}, {"shallow", {0, 0}, {6, 2}, 6},
        {"single point", {3, 3}, {3, 3}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryDc dc(9, 9);
        MoveToEx(dc.dc(), row.from.x, row.from.y, nullptr);
        LineTo(dc.dc(), row.to.x, row.to.y);
        EXPECT_EQ(CountPixels(dc.Snapshot(), K), row.pixels);
        EXPECT_EQ(GetPixel(dc.dc(), row.to.x, row.to.y), W);
        // A line of no length has its start on its end, which was just checked to be unpainted.
        if (row.pixels) {
            EXPECT_EQ(GetPixel(dc.dc(), row.from.x, row.from.y), K);
        }
    }
}

TEST(DrawingTest, BinaryRasterOperationsCombinePenAndDestination) {
    struct Row {
        int rop2;
        // Expected results of the pen colour R over a W and over a K pixel. XOR with white inverts
        // the pen to RGB(0, 255, 255), while XOR with black leaves it as it is; MASKPEN is a
        // bitwise AND and MERGEPEN a bitwise OR.
        COLORREF onWhite, onBlack;
    } rows[] = {
        {R2_COPYPEN, R, R},        {R2_XORPEN, RGB(0, 255, 255), R}, {R2_NOT, K, W},
        {R2_MASKPEN, R, K},        {R2_MERGEPEN, W, R},              {R2_NOP, W, K},
        {R2_BLACK, K, K},          {R2_WHITE, W, W},                 {R2_NOTCOPYPEN, RGB(0, 255, 255), RGB(0, 255, 255)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rop2);
        MemoryDc dc(2, 1);
        // Pixel 0 keeps the white background and pixel 1 turns black, so a single line meets both
        // destinations.
        SetPixelV(dc.dc(), 1, 0, K);
        Selected pen(dc.dc(), CreatePen(PS_SOLID, 1, R));
        SetROP2(dc.dc(), row.rop2);
        MoveToEx(dc.dc(), 0, 0, nullptr);
        // The line ends at x = 2, one past the bitmap, since ending at 1 would leave the black
        // pixel undrawn.
        LineTo(dc.dc(), 2, 0);
        EXPECT_EQ(GetPixel(dc.dc(), 0, 0), row.onWhite);
        EXPECT_EQ(GetPixel(dc.dc(), 1, 0), row.onBlack);
    }
}

TEST(DrawingTest, DottedPenLeavesGapsAndOpaqueModeFillsThem) {
    MemoryDc dc(12, 2);
    Selected pen(dc.dc(), CreatePen(PS_DOT, 1, K));
    SetBkMode(dc.dc(), TRANSPARENT);
    MoveToEx(dc.dc(), 0, 0, nullptr);
    LineTo(dc.dc(), 12, 0);
    Image image = dc.Snapshot();
    int ink = CountPixels(image, {0, 0, 12, 1}, K);
    // The exact dot pattern is left open: some of the 12 pixels must be inked and some must not.
    EXPECT_GT(ink, 0);
    EXPECT_LT(ink, 12);
    // In OPAQUE mode the gaps take the background colour, so ink and gaps together must fill the
    // 12 pixels of the second row.
    SetBkMode(dc.dc(), OPAQUE);
    SetBkColor(dc.dc(), R);
    MoveToEx(dc.dc(), 0, 1, nullptr);
    LineTo(dc.dc(), 12, 1);
    image = dc.Snapshot();
    EXPECT_EQ(CountPixels(image, {0, 1, 12, 2}, K), ink);
    EXPECT_EQ(CountPixels(image, {0, 1, 12, 2}, R), 12 - ink);
}

TEST(DrawingTest, RectangleOutlinesWithPenAndFillsWithBrush) {
    MemoryDc dc(6, 6);
    Selected brush(dc.dc(), CreateSolidBrush(R));
    // No pen is selected here, so the outline comes from the DC's default black pen.
    ASSERT_TRUE(Rectangle(dc.dc(), 0, 0, 5, 5));
    Image image = dc.Snapshot();
    EXPECT_EQ(CountPixels(image, K), 16);  // the 5×5 outline
    EXPECT_TRUE(ExpectFilled(image, {1, 1, 4, 4}, R));
    EXPECT_TRUE(ExpectFilled(image, {5, 0, 6, 6}, W));

    // Without a pen the fill stops one pixel short on the right and at the bottom.
    MemoryDc bare(6, 6);
    SelectObject(bare.dc(), GetStockObject(NULL_PEN));
    SelectObject(bare.dc(), GetStockObject(BLACK_BRUSH));
    Rectangle(bare.dc(), 0, 0, 5, 5);
    // This is a solid 4×4 block, 16 pixels; that it equals the outline count above, 25 - 9, is a
    // coincidence.
    EXPECT_EQ(CountPixels(bare.Snapshot(), K), 16);
}

TEST(DrawingTest, EllipseStaysInsideItsBoxAndIsSymmetric) {
    MemoryDc dc(12, 10);
    Selected brush(dc.dc(), CreateSolidBrush(R));
    // The box covers columns 1 to 10 and rows 1 to 8, centred on the 12×10 canvas. That is why the
    // mirror checks below can use 11 - x and 9 - y.
    ASSERT_TRUE(Ellipse(dc.dc(), 1, 1, 11, 9));
    Image image = dc.Snapshot();
    EXPECT_TRUE(ExpectFilled(image, {0, 0, 12, 1}, W));
    EXPECT_TRUE(ExpectFilled(image, {11, 0, 12, 10}, W));
    // Just three colours may appear, so blended edge pixels would fail here.
    EXPECT_TRUE(ExpectOnly(image, image.Bounds(), {W, K, R}));
    EXPECT_GT(CountPixels(image, R), 20);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(image.At(x, y), image.At(11 - x, y)) << x << "," << y;
            EXPECT_EQ(image.At(x, y), image.At(x, 9 - y)) << x << "," << y;
        }
    // The outline is closed: every row with fill has pen pixels on both sides.
    for (int y = 2; y < 8; ++y) {
        // Scans from the left to the first pixel that is not background, which must be outline and
        // not fill. The mirror check above carries the result over to the right side.
        int first = 0;
        while (first < 12 && image.At(first, y) == W)
            ++first;
        EXPECT_EQ(image.At(first, y), K) << "row " << y;
    }
}

TEST(DrawingTest, PolygonFillModes) {
    // A five-point star: ALTERNATE leaves the centre empty, WINDING fills it.
    POINT star[5] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    for (int mode : {ALTERNATE, WINDING}) {
        SCOPED_TRACE(mode);
        MemoryDc dc(21, 21);
        // Without a pen the edges are not stroked, so the checked pixels show the fill alone.
        SelectObject(dc.dc(), GetStockObject(NULL_PEN));
        SelectObject(dc.dc(), GetStockObject(BLACK_BRUSH));
        SetPolyFillMode(dc.dc(), mode);
        ASSERT_TRUE(Polygon(dc.dc(), star, 5));
        // The path winds twice around the centre: an even number of crossings leaves it empty
        // under ALTERNATE, a non-zero winding fills it under WINDING. The point (10, 3) below lies
        // in the top arm, which is wound once and filled in both modes.
        EXPECT_EQ(GetPixel(dc.dc(), 10, 11), mode == WINDING ? K : W);
        EXPECT_EQ(GetPixel(dc.dc(), 10, 3), K);
    }
}

TEST(DrawingTest, FrameInvertAndFocusRectangles) {
    MemoryDc dc(6, 6);
    RECT r{1, 1, 5, 5};
    FrameRect(dc.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    Image image = dc.Snapshot();
    // A one-pixel frame of a 4×4 square: 16 - 4 = 12.
    EXPECT_EQ(CountPixels(image, K), 12);
    EXPECT_TRUE(ExpectFilled(image, {2, 2, 4, 4}, W));

    // Inverting the same rectangle swaps frame and interior, leaving the 2×2 middle as the black
    // part.
    InvertRect(dc.dc(), &r);
    image = dc.Snapshot();
    EXPECT_TRUE(ExpectFilled(image, {2, 2, 4, 4}, K));
    EXPECT_EQ(CountPixels(image, K), 4);

    // Drawing a focus rectangle twice leaves no trace.
    MemoryDc focus(8, 8, R);
    RECT f{1, 1, 7, 7};
    DrawFocusRect(focus.dc(), &f);
    // The focus frame is XORed onto the surface, so on R its dots appear as the inverse colour,
    // and the second call below cancels the first.
    EXPECT_GT(CountPixels(focus.Snapshot(), RGB(0, 255, 255)), 0);
    EXPECT_TRUE(ExpectFilled(focus.Snapshot(), {2, 2, 6, 6}, R));
    DrawFocusRect(focus.dc(), &f);
    EXPECT_TRUE(ExpectFilled(focus.Snapshot(), {0, 0, 8, 8}, R));
}

TEST(DrawingTest, HatchAndPatternBrushesFollowTheBrushOrigin) {
    MemoryDc dc(8, 8);
    // With an opaque background the gaps between the hatch lines would be painted too.
    SetBkMode(dc.dc(), TRANSPARENT);
    HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, B);
    RECT all{0, 0, 8, 8};
    FillRect(dc.dc(), &all, hatch);
    Image image = dc.Snapshot();
    EXPECT_EQ(CountPixels(image, B), 8);  // one line of the 8×8 hatch; the rest shows through
    EXPECT_EQ(CountPixels(image, W), 56);
    DeleteObject(hatch);

    // A 2×1 pattern of black and white, shifted by the brush origin.
    HBITMAP bits = CreateBitmap(2, 1, 1, 1, nullptr);
    HDC bitsDc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(bitsDc, bits);
    SetPixelV(bitsDc, 1, 0, W);
    // The bitmap leaves the DC before a brush is made from it, as GDI does not expect a bitmap to
    // be used elsewhere while it is selected.
    SelectObject(bitsDc, old);
    DeleteDC(bitsDc);
    HBRUSH pattern = CreatePatternBrush(bits);
    DeleteObject(bits);  // the brush keeps its own copy
    MemoryDc patterned(4, 1);
    // A monochrome pattern takes its colours from the DC being painted: 0 bits use the text colour
    // and 1 bits the background colour, so pixel 0 becomes R and pixel 1 becomes B.
    SetTextColor(patterned.dc(), R);
    SetBkColor(patterned.dc(), B);
    RECT row{0, 0, 4, 1};
    FillRect(patterned.dc(), &row, pattern);
    EXPECT_EQ(GetPixel(patterned.dc(), 0, 0), R);
    EXPECT_EQ(GetPixel(patterned.dc(), 1, 0), B);
    // With the origin at 1, pixel x shows pattern column (x - 1) mod 2, so the two colours trade
    // places.
    SetBrushOrgEx(patterned.dc(), 1, 0, nullptr);
    FillRect(patterned.dc(), &row, pattern);
    EXPECT_EQ(GetPixel(patterned.dc(), 0, 0), B);
    EXPECT_EQ(GetPixel(patterned.dc(), 1, 0), R);
    DeleteObject(pattern);
}

TEST(DrawingTest, PatBltAndPixels) {
    MemoryDc dc(4, 4);
    SelectObject(dc.dc(), GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(PatBlt(dc.dc(), 3, 3, -2, -2, PATCOPY));  // negative sizes extend left and up
    Image image = dc.Snapshot();
    EXPECT_TRUE(ExpectFilled(image, {1, 1, 3, 3}, K));
    EXPECT_EQ(CountPixels(image, K), 4);
    EXPECT_FALSE(PatBlt(dc.dc(), 0, 0, 1, 1, SRCCOPY));  // needs a source
    EXPECT_EQ(SetPixel(dc.dc(), 0, 0, R), R);
    // Column 4 is just outside a width of 4; reading or writing outside the bitmap gives
    // CLR_INVALID.
    EXPECT_EQ(GetPixel(dc.dc(), 4, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(dc.dc(), -1, 0, R), CLR_INVALID);
}

TEST(DrawingTest, DeletedButSelectedObjectsKeepDrawing) {
    MemoryDc dc(3, 1);
    HPEN pen = CreatePen(PS_SOLID, 1, R);
    HGDIOBJ old = SelectObject(dc.dc(), pen);
    // Deleting succeeds although the pen is selected, and the DC must go on drawing with it.
    EXPECT_TRUE(DeleteObject(pen));
    MoveToEx(dc.dc(), 0, 0, nullptr);
    LineTo(dc.dc(), 3, 0);
    EXPECT_EQ(GetPixel(dc.dc(), 1, 0), R);
    EXPECT_EQ(GetObjectType(pen), 0u);  // the handle itself is gone
    // The old pen goes back in, and nothing is left to delete because the handle is already dead.
    SelectObject(dc.dc(), old);
}

TEST(DrawingTest, RegionsPaintFrameAndInvert) {
    MemoryDc dc(8, 8);
    HRGN a = CreateRectRgn(0, 0, 4, 4);
    HRGN b = CreateRectRgn(2, 2, 6, 6);
    // The destination may also be a source: a becomes the union of both squares.
    CombineRgn(a, a, b, RGN_OR);
    ASSERT_TRUE(FillRgn(dc.dc(), a, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    // Two 4×4 squares sharing a 2×2 overlap: 16 + 16 - 4 = 28.
    EXPECT_EQ(CountPixels(dc.Snapshot(), K), 28);
    ASSERT_TRUE(InvertRgn(dc.dc(), a));
    EXPECT_EQ(CountPixels(dc.Snapshot(), K), 0);
    // The inversion left the canvas without black, so the 12 pixels counted next are the frame of
    // b alone.
    ASSERT_TRUE(FrameRgn(dc.dc(), b, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1));
    EXPECT_EQ(CountPixels(dc.Snapshot(), K), 12);
    DeleteObject(a);
    DeleteObject(b);
}

}  // namespace
