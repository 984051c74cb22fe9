/*
 * Checks the state a device context carries, such as clip, saved levels, mapping, modes and
 * selected objects, and what the query calls report about it. Several clip tests flood the DC with
 * black and then count or read pixels, so the clip is proved by what it let through. Two tests go
 * beneath the GDI calls: they create a surface and put a window DC on it, with an origin and a
 * visible region of its own.
 */
#include <gtest/gtest.h>

#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/testing/Pixels.h"

using testing_support::CountPixels;
using testing_support::ExpectFilled;
using testing_support::Image;
using testing_support::MemoryDc;

namespace {

using namespace testing_support::colours;

// Fills far beyond the bitmap on purpose, so that only the DC's clip and surface limit what turns
// black. The margin of 100 logical units still covers the whole surface when a test has moved the
// origin by a few pixels.
void FillAll(HDC dc, int size) {
    RECT all{-100, -100, size + 100, size + 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

TEST(DeviceContextTest, ExcludeClipRectProtectsItsArea) {
    MemoryDc dc(4, 4);
    // Cutting the middle out of a 4×4 area leaves a shape that is no single rectangle, hence
    // COMPLEXREGION. The fill then blackens 16 − 4 = 12 pixels.
    EXPECT_EQ(ExcludeClipRect(dc.dc(), 1, 1, 3, 3), COMPLEXREGION);
    FillAll(dc.dc(), 4);
    Image image = dc.Snapshot();
    EXPECT_TRUE(ExpectFilled(image, {1, 1, 3, 3}, W));
    EXPECT_EQ(CountPixels(image, K), 12);
    // RectVisible is true as soon as some part of the rectangle can be drawn. The second one only
    // overlaps the hole at (1,1), so it still counts as visible.
    RECT inside{1, 1, 3, 3}, partly{0, 0, 2, 2};
    EXPECT_FALSE(RectVisible(dc.dc(), &inside));
    EXPECT_TRUE(RectVisible(dc.dc(), &partly));
    EXPECT_FALSE(PtVisible(dc.dc(), 2, 2));
}

TEST(DeviceContextTest, RestoreDcRestoresOriginAndClip) {
    MemoryDc dc(4, 4);
    int level = SaveDC(dc.dc());
    ASSERT_EQ(level, 1);
    // The origin must move before the clip is set, because clip rectangles are given in logical
    // units and stay at their device position afterwards. In the other order the clip would be
    // device (0,0)-(1,1).
    SetViewportOrgEx(dc.dc(), 2, 2, nullptr);
    IntersectClipRect(dc.dc(), 0, 0, 1, 1);  // device (2,2)-(3,3)
    FillAll(dc.dc(), 4);
    EXPECT_EQ(CountPixels(dc.Snapshot(), K), 1);
    EXPECT_EQ(GetPixel(dc.dc(), 0, 0), K);  // logical (0,0) is device (2,2)

    // −1 means the most recently saved state. One call brings back both the origin and the clip.
    ASSERT_TRUE(RestoreDC(dc.dc(), -1));
    POINT org;
    GetViewportOrgEx(dc.dc(), &org);
    EXPECT_EQ(org.x, 0);
    RECT box;
    EXPECT_EQ(GetClipBox(dc.dc(), &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 4);
    FillAll(dc.dc(), 4);
    // All 16 pixels being black shows that the one-pixel clip no longer applies to drawing, not
    // just to the reported box.
    EXPECT_EQ(CountPixels(dc.Snapshot(), K), 16);
    EXPECT_FALSE(RestoreDC(dc.dc(), -1));  // nothing left to restore
}

TEST(DeviceContextTest, SaveDcLevelsRestoreByNumber) {
    MemoryDc dc(2, 2);
    SetTextColor(dc.dc(), RGB(1, 1, 1));
    int first = SaveDC(dc.dc());
    SetTextColor(dc.dc(), RGB(2, 2, 2));
    SaveDC(dc.dc());
    SetTextColor(dc.dc(), RGB(3, 3, 3));
    SetROP2(dc.dc(), R2_XORPEN);
    // Restoring to level 1 skips over level 2 and discards it too. The text colour returns to the
    // value at the first save, and the drawing mode to its default, as it was changed only after
    // both saves.
    ASSERT_TRUE(RestoreDC(dc.dc(), first));
    EXPECT_EQ(GetTextColor(dc.dc()), RGB(1, 1, 1));
    EXPECT_EQ(GetROP2(dc.dc()), R2_COPYPEN);
    EXPECT_FALSE(RestoreDC(dc.dc(), 2));  // popped together with level 1
}

TEST(DeviceContextTest, SaveDcKeepsSelectedObjects) {
    MemoryDc dc(2, 2);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SaveDC(dc.dc());
    // SelectObject returns the pen it replaces, which is the one that was current at SaveDC and
    // must come back.
    HGDIOBJ black = SelectObject(dc.dc(), red);
    RestoreDC(dc.dc(), -1);
    EXPECT_EQ(GetCurrentObject(dc.dc(), OBJ_PEN), black);
    // The restore has already taken the red pen out of the DC, so it can be deleted.
    DeleteObject(red);
}

TEST(DeviceContextTest, MapModesAndOrigins) {
    MemoryDc dc(200, 200);
    // The logical values are chosen to fall on whole pixels at 96 per inch, so the way back
    // through DPtoLP is exact. 1440 twips, 254 tenths of a millimetre and 1000 thousandths of an
    // inch are each one inch. In the metric, English and twips modes y grows upwards, so negative
    // values map to positive device rows.
    struct Row {
        const char* name;
        int mode;
        POINT logical;
        POINT device;
    } rows[] = {
        {"text", MM_TEXT, {10, 20}, {10, 20}},
        {"twips: an inch is 96 pixels, y up", MM_TWIPS, {1440, -720}, {96, 48}},
        {"low metric", MM_LOMETRIC, {254, -254}, {96, 96}},
        {"high English", MM_HIENGLISH, {500, -1000}, {48, 96}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetMapMode(dc.dc(), row.mode);
        POINT p = row.logical;
        LPtoDP(dc.dc(), &p, 1);
        EXPECT_EQ(p.x, row.device.x);
        EXPECT_EQ(p.y, row.device.y);
        DPtoLP(dc.dc(), &p, 1);
        EXPECT_EQ(p.x, row.logical.x);
        EXPECT_EQ(p.y, row.logical.y);
    }

    // The mode comes first because extents can be set only in the isotropic and anisotropic modes.
    SetMapMode(dc.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(dc.dc(), 100, 100, nullptr);
    SetViewportExtEx(dc.dc(), 50, 200, nullptr);
    SetWindowOrgEx(dc.dc(), 10, 10, nullptr);
    SetViewportOrgEx(dc.dc(), 5, 5, nullptr);
    POINT p{30, 30};
    LPtoDP(dc.dc(), &p, 1);
    EXPECT_EQ(p.x, 15);  // (30 − 10) × 50/100 + 5
    EXPECT_EQ(p.y, 45);  // (30 − 10) × 200/100 + 5

    SetMapMode(dc.dc(), MM_ISOTROPIC);
    // In isotropic mode the window extent has to be set before the viewport extent, which is
    // adjusted to match it. The window is square and the requested scales are 0.5 and 2, so the
    // smaller wins and 50×200 becomes 50×50.
    SetWindowExtEx(dc.dc(), 100, 100, nullptr);
    SetViewportExtEx(dc.dc(), 50, 200, nullptr);
    SIZE ext;
    GetViewportExtEx(dc.dc(), &ext);
    EXPECT_EQ(ext.cx, 50);
    EXPECT_EQ(ext.cy, 50);  // the same scale on both axes
}

TEST(DeviceContextTest, ClipRegionsCombineAndReport) {
    MemoryDc dc(10, 10);
    HRGN region = CreateRectRgn(0, 0, 5, 5);
    EXPECT_EQ(SelectClipRgn(dc.dc(), region), SIMPLEREGION);
    HRGN more = CreateRectRgn(5, 5, 8, 8);
    // The two squares meet only at the corner (5,5), so the union stays two rectangles. The clip
    // box is their common bounding box, (0,0)-(8,8).
    EXPECT_EQ(ExtSelectClipRgn(dc.dc(), more, RGN_OR), COMPLEXREGION);
    RECT box;
    GetClipBox(dc.dc(), &box);
    EXPECT_EQ(box.right, 8);
    EXPECT_EQ(box.bottom, 8);
    // GetClipRgn writes into a region that must already exist, so an empty one is made to receive
    // the result. It returns 1 when the DC has a clip region and 0 when it has none.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dc.dc(), copy), 1);
    EXPECT_TRUE(PtInRegion(copy, 6, 6));
    FillAll(dc.dc(), 10);
    EXPECT_EQ(CountPixels(dc.Snapshot(), K), 25 + 9);
    // Changing the region afterwards does not change the DC's copy.
    SetRectRgn(region, 0, 0, 10, 10);
    SelectClipRgn(dc.dc(), nullptr);
    EXPECT_EQ(GetClipRgn(dc.dc(), copy), 0);
    DeleteObject(region);
    DeleteObject(more);
    DeleteObject(copy);
}

TEST(DeviceContextTest, BitmapSelectionRules) {
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    // A memory DC already holds a bitmap when it is created, so the returned handle is not null.
    // It is kept because selecting it again is how the DC lets go of the new bitmap.
    HGDIOBJ old = SelectObject(a, bitmap);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(GetObjectType(old), OBJ_BITMAP);
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);  // one DC at a time
    EXPECT_FALSE(DeleteObject(bitmap));           // deselect first
    // Bitmaps can be selected only into memory DCs, so the screen DC would refuse this one even if
    // it were free.
    EXPECT_EQ(SelectObject(screen, bitmap), nullptr);
    SelectObject(a, old);
    EXPECT_NE(SelectObject(b, bitmap), nullptr);
    // This bitmap came from a, which holds it again by now, yet b accepts it too: otherwise b
    // would still hold the new bitmap and the delete below would be refused. The one-DC rule does
    // not bind a memory DC's initial bitmap.
    SelectObject(b, old);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(GetObjectType(a), OBJ_MEMDC);
    EXPECT_EQ(GetObjectType(screen), OBJ_DC);
    DeleteDC(a);
    DeleteDC(b);
    DeleteDC(screen);
}

TEST(DeviceContextTest, StockObjectsAndObjectInformation) {
    HGDIOBJ black = GetStockObject(BLACK_PEN);
    EXPECT_TRUE(DeleteObject(black));  // a no-op
    LOGPEN pen{};
    // The handle must still work after the delete above, which reported success without destroying
    // the stock pen.
    ASSERT_EQ(GetObjectW(black, sizeof pen, &pen), static_cast<int>(sizeof pen));
    EXPECT_EQ(pen.lopnColor, RGB(0, 0, 0));
    EXPECT_EQ(GetStockObject(99), nullptr);

    LOGFONTW font{};
    font.lfHeight = -13;
    font.lfWeight = 700;
    font.lfFaceName[0] = u'A';
    HFONT handle = CreateFontIndirectW(&font);
    LOGFONTW back{};
    ASSERT_EQ(GetObjectW(handle, sizeof back, &back), static_cast<int>(sizeof back));
    EXPECT_EQ(back.lfHeight, -13);
    EXPECT_EQ(back.lfWeight, 700);
    EXPECT_EQ(back.lfFaceName[0], u'A');
    // With a null buffer GetObjectW returns the size needed instead of copying anything.
    EXPECT_EQ(GetObjectW(handle, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));
    DeleteObject(handle);
    // Clearing the error first ensures that the code read below was set by the query on the
    // deleted font.
    SetLastError(0);
    EXPECT_EQ(GetObjectW(handle, sizeof back, &back), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    LOGBRUSH brush{};
    // The system owns this brush, so the test does not delete it.
    GetObjectW(GetSysColorBrush(COLOR_BTNFACE), sizeof brush, &brush);
    EXPECT_EQ(brush.lbColor, GetSysColor(COLOR_BTNFACE));
}

TEST(DeviceContextTest, DeviceCapsDescribeTheHeadlessScreen) {
    HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    // Only the product is checked, so the depth may be reported as any split between bits and
    // planes.
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES), 32);
    EXPECT_GT(GetDeviceCaps(screen, HORZRES), 0);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 0);
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(CreateDCW(u"WINSPOOL", nullptr, nullptr, nullptr), nullptr);
    DeleteDC(screen);
    // A deleted DC handle must be recognised as dead: a second delete fails and a capability query
    // yields 0.
    EXPECT_FALSE(DeleteDC(screen));
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 0);
}

TEST(DeviceContextTest, SurfaceDcDrawsAtItsOriginInsideItsVisibleRegion) {
    // How a window DC sees its top-level surface: the client area at (10,10), partly covered.
    platform::gdi::BitmapFormat format;
    auto surface = platform::gdi::BitmapObject::Create(40, 40, true, format);
    // The surface starts white so that every pixel the black fill leaves alone can be told apart.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            surface->SetRaw(x, y, 0xFFFFFF);
    platform::gdi::Region visible(RECT{10, 10, 30, 30});
    // Removes the upper right quarter of the client area, as if another window covered it, which
    // makes the region complex.
    visible = platform::gdi::Region::Combine(visible, platform::gdi::Region(RECT{20, 10, 30, 20}), RGN_DIFF);
    HDC dc = platform::gdi::CreateSurfaceDC(platform::gdi::DcKind::Window, surface, {10, 10}, visible);
    ASSERT_NE(dc, nullptr);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    // The box is reported relative to the DC's origin: surface columns 10 to 30 become 0 to 20.
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 20);
    FillAll(dc, 40);
    EXPECT_EQ(surface->GetPixelColor(10, 10), 0u);
    EXPECT_EQ(surface->GetPixelColor(9, 10), 0xFFFFFFu);
    EXPECT_EQ(surface->GetPixelColor(25, 15), 0xFFFFFFu);  // covered
    // GetPixel gives CLR_INVALID outside the clip, even though the surface does have a pixel
    // there.
    EXPECT_EQ(GetPixel(dc, 15, 5), CLR_INVALID);  // surface (25,15)
    EXPECT_EQ(GetPixel(dc, 15, 15), RGB(0, 0, 0));
    HBITMAP bitmap = CreateBitmap(1, 1, 1, 1, nullptr);
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr);  // no bitmaps in window DCs
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(DeviceContextTest, ModeSettersRejectUnknownValues) {
    MemoryDc dc(1, 1);
    // A return of 0 means failure, and the mode in force must survive it. SetROP2 below shows the
    // same by returning the untouched default as the previous mode.
    EXPECT_EQ(SetBkMode(dc.dc(), 7), 0);
    EXPECT_EQ(GetBkMode(dc.dc()), OPAQUE);
    EXPECT_EQ(SetROP2(dc.dc(), 0), 0);
    EXPECT_EQ(SetROP2(dc.dc(), R2_XORPEN), R2_COPYPEN);
    EXPECT_EQ(SetStretchBltMode(dc.dc(), HALFTONE), BLACKONWHITE);
}

TEST(DeviceContextTest, EffectiveClipMeetsSurfaceVisibleRegionOwnClipAndBound) {
    // A window DC at (5,3) on a 40x30 surface; rectangles take a shortcut, other shapes the band
    // walk, and both must give the same pixels.
    using platform::gdi::Region;
    const Region covered =
        Region::Combine(Region(RECT{0, 0, 40, 30}), Region(RECT{20, 0, 40, 10}), RGN_DIFF);  // two bands
    // The bound and the expected region are in surface pixels, while the DC's own clip is set in
    // logical ones. For all three rectangles, columns narrow to 8-12 (bound left, visible right)
    // and rows to 5-11 (own clip top, bound bottom), so the result is (8,5)-(12,11).
    struct Case {
        const char* name;
        std::optional<Region> visible;
        int ownClip;  // 0 none, 1 a rectangle, 2 a rectangle with a hole
        std::optional<RECT> within;
        Region expected;  // surface pixels
    };
    const Case cases[] = {
        {"nothing narrows", std::nullopt, 0, std::nullopt, Region(RECT{0, 0, 40, 30})},
        {"visible rectangle", Region(RECT{2, 2, 50, 20}), 0, std::nullopt, Region(RECT{2, 2, 40, 20})},
        {"own rectangle moves with the origin", std::nullopt, 1, std::nullopt, Region(RECT{6, 5, 15, 13})},
        {"all three rectangles", Region(RECT{0, 0, 12, 30}), 1, RECT{8, 0, 40, 11}, Region(RECT{8, 5, 12, 11})},
        {"bound outside", std::nullopt, 1, RECT{30, 20, 35, 25}, Region()},
        {"inverted bound", std::nullopt, 0, RECT{10, 10, 5, 5}, Region()},
        {"visible of two bands", covered, 1, RECT{0, 0, 40, 12},
         Region::Combine(Region(RECT{6, 5, 15, 13}), Region(RECT{20, 0, 40, 10}), RGN_DIFF)
             .Intersect(Region(RECT{0, 0, 40, 12}))},
        {"own clip with a hole", Region(RECT{0, 0, 40, 30}), 2, RECT{0, 0, 40, 8},
         Region::Combine(Region(RECT{6, 5, 15, 8}), Region(RECT{8, 6, 10, 8}), RGN_DIFF)},
    };
    platform::gdi::BitmapFormat format;
    auto surface = platform::gdi::BitmapObject::Create(40, 30, true, format);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new DC, because IntersectClipRect and ExcludeClipRect can only narrow
        // the clip left by an earlier case.
        HDC dc = platform::gdi::CreateSurfaceDC(platform::gdi::DcKind::Window, surface, {5, 3}, c.visible);
        ASSERT_NE(dc, nullptr);
        // Cases 1 and 2 both start from this rectangle; case 2 then cuts a hole in it, which
        // forces a clip that is not a rectangle.
        if (c.ownClip)
            IntersectClipRect(dc, 1, 2, 10, 10);  // surface (6,5)-(15,13)
        if (c.ownClip == 2)
            ExcludeClipRect(dc, 3, 3, 5, 5);  // surface (8,6)-(10,8)
        auto context = platform::gdi::GetDc(dc);
        // A null pointer stands for no bound. That differs from an inverted rectangle, which must
        // give an empty clip.
        const RECT* within = c.within ? &*c.within : nullptr;
        EXPECT_TRUE(context->EffectiveClip(within) == c.expected);
        DeleteDC(dc);
    }
}

}  // namespace
