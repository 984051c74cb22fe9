/*
 * Exercises a picture shape from its property list through to its place on the page and the room
 * text leaves round it. A case builds a TShape or TShapeProps, sets properties or plain fields on
 * it, makes the call under test and compares the result with numbers worked out by hand. Resolving
 * a rectangle reads both the shape's properties and a TShapePlacement, and in views without pages
 * it also writes an alignment back to the shape. The RTF reader is program-wide state, so the test
 * that wires one also removes it. Rectangles are in twips, while wrap distances are stored in EMU
 * and wrap rectangles come in eighths of a twip.
 */
#include "model/Shapes.h"

#include <gtest/gtest.h>

#include "model/DocGraphic.h"
#include "model/ObjectHandles.h"

using namespace model;

TEST(ShapeProps, SetPropKeepsSortedPairsAndDropsDefaults) {
    TShapeProps props;
    // The shape type is written even though nothing has been set yet.
    EXPECT_EQ(props.ToRtf(), "{\\sp{\\sn shapeType}{\\sv 75}}");

    props.SetProp(spFillColor, 0x0000FF);
    props.SetProp(spLockAspectRatio, 0);  // kept at its default
    props.SetProp(spLayoutInCell, 1);     // likewise
    props.SetProp(spWrapDistLeft, 114305);  // default: not stored
    props.SetProp(5000, 7);                 // unnamed: stored, never written
    // The output follows the order of the property ids, not the order of the SetProp calls:
    // fillColor was set first but comes after fLockAspectRatio.
    EXPECT_EQ(props.ToRtf(),
              "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fLockAspectRatio}{\\sv 0}}"
              "{\\sp{\\sn fillColor}{\\sv 255}}{\\sp{\\sn fLayoutInCell}{\\sv 1}}");
    EXPECT_EQ(props.GetProp(5000), 7);
    EXPECT_FALSE(props.HasProp(spWrapDistLeft));
    // Reading a property that is not stored gives its default, while one without a default, such
    // as spPib below, gives kNoShapeProp.
    EXPECT_EQ(props.GetProp(spWrapDistLeft), 114305);
    EXPECT_EQ(props.GetProp(spPib), kNoShapeProp);

    // Setting a stored property to its default removes the pair already there. An unnamed property
    // has no default to return to, so kNoShapeProp removes it.
    props.SetProp(spFillColor, 0xFFFFFF);
    EXPECT_FALSE(props.HasProp(spFillColor));
    props.SetProp(5000, kNoShapeProp);
    EXPECT_FALSE(props.HasProp(5000));
    // The strict comparison also rules out two pairs with the same id.
    for (std::size_t i = 1; i < props.Pairs().size(); ++i) EXPECT_LT(props.Pairs()[i - 1].first, props.Pairs()[i].first);

    TShapeProps copy;
    copy.Assign(props);
    EXPECT_TRUE(copy.Equals(props));
    copy.wrapPolygon = {{0, 0}, {100, 0}, {0, 100}};
    EXPECT_FALSE(copy.Equals(props));
    EXPECT_TRUE(copy.HasWrapPolygon());
    // HasWrapPolygon compares with the default outline, so a polygon that is filled in but equal
    // to the default counts as none.
    copy.wrapPolygon = DefaultWrapPolygon();
    EXPECT_FALSE(copy.HasWrapPolygon());
}

namespace {
std::string g_readRtf;
// Changes the output before reporting failure, so a caller that handed over its own properties
// directly would be left with 0x123456 after a failed read.
bool FakeRtfReader(const std::string& rtf, TShapeProps& out) {
    g_readRtf = rtf;
    out.SetProp(spFillColor, 0x123456);
    return rtf.find("broken") == std::string::npos;
}
}  // namespace

TEST(ShapeProps, FromRtfWrapsGroupsInAPictureForTheReader) {
    TShapeProps props;
    EXPECT_FALSE(props.FromRtf("{\\sp{\\sn fillColor}{\\sv 1}}"));  // no reader wired
    SetShapeRtfReader(FakeRtfReader);
    EXPECT_TRUE(props.FromRtf("{\\sp}"));
    // The groups alone are not a document, so FromRtf puts them in a picprop group inside a pict
    // inside an rtf1 document before calling the reader.
    EXPECT_EQ(g_readRtf, "{\\rtf1\\ansi{\\pict{\\*\\picprop{\\sp}}}}");
    EXPECT_EQ(props.GetProp(spFillColor), 0x123456);
    props.SetProp(spFillColor, 7);
    EXPECT_FALSE(props.FromRtf("broken"));
    EXPECT_EQ(props.GetProp(spFillColor), 7);  // unchanged on failure
    // The reader is shared by the whole program. Left in place, it would make the result of
    // FromRtf in other tests depend on the order they run in.
    SetShapeRtfReader(nullptr);
}

TEST(Shape, HandleHorizontalRuleAndScale) {
    auto shape = std::make_unique<TShape>(nullptr);
    // The handle is copied out now because it is looked up again after the shape has been
    // destroyed.
    const std::uint32_t handle = shape->Handle();
    EXPECT_EQ(LookupModelObjectAs<TShape>(handle, ModelObjectKind::Shape), shape.get());
    EXPECT_FALSE(shape->IsHorizontalRule());
    // The property's presence is not enough: a stored 0 still means no horizontal rule.
    shape->Props().SetProp(spHorizRule, 0);
    EXPECT_FALSE(shape->IsHorizontalRule());
    shape->Props().SetProp(spHorizRule, 1);
    EXPECT_TRUE(shape->IsHorizontalRule());

    shape->Props().scaleX = 50;
    // The two directions scale independently, so the height stays at 100. Once fitToPage is set,
    // fitScale replaces both, giving 30 and 30 despite scaleX being 50.
    EXPECT_EQ(shape->GetScalePercent(), std::make_pair(50, 100));
    shape->Props().fitToPage = 1;
    shape->Props().fitScale = 30;
    EXPECT_EQ(shape->GetScalePercent(), std::make_pair(30, 30));
    shape.reset();
    EXPECT_EQ(LookupModelObject(handle, ModelObjectKind::Shape), nullptr);
}

// Alignment 0 adds the stored offset to the start of the reference area; other alignments ignore
// that offset. Centred on the margins, a 1440 wide shape has 12240 - 2880 = 9360 of room and lands
// at 1440 + (9360 - 1440) / 2 = 5400. Centred in the column it lands at 1000 + 3280 = 4280. The
// page size and top margin are the placement's own defaults.
TEST(ShapePlacement, ResolvesByAlignmentAndReference) {
    const struct {
        const char* name;
        int posh, posrelh, posv, posrelv;
        int pageIndex;
        bool header;
        LONG x, y;
    } rows[] = {
        {"centre on margin", 2, 0, 0, 0, 0, false, 5400, 1440 + 100},
        {"right on page, bottom", 3, 1, 3, 1, 0, false, 12240 - 1440, 15840 - 720},
        {"absolute in right margin", 0, 5, 0, 1, 0, false, 12240 - 1440 + 200, 100},
        {"centre page vertically", 0, 1, 2, 1, 0, false, 200, (15840 - 720) / 2},
        {"inside on odd page is left margin", 1, 6, 1, 4, 1, false, 0, 0},
        {"inside on even page is right margin", 1, 6, 1, 4, 0, false, 12240 - 1440, 0},
        {"header margin ref centred becomes page", 0, 1, 2, 0, 0, true, 200, (15840 - 720) / 2},
        {"header margin ref top becomes top margin", 0, 1, 1, 0, 0, true, 200, 0},
        {"column centre", 2, 2, 0, 2, 0, false, 1000 + (8000 - 1440) / 2, 100 + 3000 + 50},
    };
    TShapePlacement place;
    place.marginLeft = place.marginRight = 1440;
    place.columnLeft = 1000;
    place.columnWidth = 8000;
    place.anchorLineY = 3000;
    place.anchorBoxTop = 50;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TShape shape(nullptr);
        shape.Props().SetProp(spPosH, row.posh);
        shape.Props().SetProp(spPosRelH, row.posrelh);
        shape.Props().SetProp(spPosV, row.posv);
        shape.Props().SetProp(spPosRelV, row.posrelv);
        // pageIndex counts from 0, and index 1 puts the inside margin on the left, index 0 on the
        // right. The placement is shared by all rows, so both fields are set afresh for each one.
        place.pageIndex = row.pageIndex;
        place.inHeaderFooter = row.header;
        const RECT stored{200, 100, 200 + 1440, 100 + 720};
        const RECT placed = ResolveShapeRect(shape, stored, place);
        EXPECT_EQ(placed.left, row.x);
        EXPECT_EQ(placed.top, row.y);
        // Placement moves the rectangle but must not change its size.
        EXPECT_EQ(placed.right - placed.left, 1440);
        EXPECT_EQ(placed.bottom - placed.top, 720);
    }
    // A picture wider than the margin aligned to the page's edges stays on the page.
    for (const auto& [posh, x] : {std::pair{1, 0}, std::pair{2, (12240 - 2880) / 2}, std::pair{3, 12240 - 2880}}) {
        SCOPED_TRACE(posh);
        TShape shape(nullptr);
        shape.Props().SetProp(spPosH, posh);
        shape.Props().SetProp(spPosRelH, 1);
        place.pageIndex = 0;
        place.inHeaderFooter = false;
        // The free width is 12240 - 2880 = 9360, so the left edge is 0, 4680 or 9360 for left,
        // centre and right.
        EXPECT_EQ(ResolveShapeRect(shape, RECT{200, 100, 200 + 2880, 100 + 720}, place).left, x);
    }
}

// Relativizing has to come before resolving, because it rewrites the horizontal reference on the
// shape and the stored offsets only make sense against the new one. With the column at 1800, a
// left edge of 4000 is stored as 2200.
TEST(ShapePlacement, RelativizeInvertsResolve) {
    TShape shape(nullptr);
    shape.Props().SetProp(spPosRelH, 3);
    shape.Props().SetProp(spPosRelV, 0);
    TShapePlacement place;
    place.columnLeft = 1800;
    place.columnWidth = 8640;
    const RECT moved{4000, 5000, 5440, 6000};
    const RECT stored = RelativizeShapeRect(shape, moved, place);
    EXPECT_EQ(shape.Props().GetProp(spPosRelH), 2);  // character becomes column
    const RECT again = ResolveShapeRect(shape, stored, place);
    EXPECT_EQ(again.left, moved.left);
    EXPECT_EQ(again.top, moved.top);
    EXPECT_EQ(again.bottom, moved.bottom);
}

// When text may run on one side only, the exclusion reaches to the column's edge on the other
// side. For the largest side the shape leaves 2000 on its left and 9000 - 4000 = 5000 on its
// right, so text goes right and the exclusion starts at 0.
TEST(ShapeWrap, ExclusionByModeAndSide) {
    const RECT r{2000, 1000, 4000, 3000};
    const int column = 9000;
    const struct {
        const char* name;
        int mode, side;
        RECT expected;
    } rows[] = {
        {"top and bottom spans column", wmTopBottom, wsBoth, {0, 1000 - 10, column, 3000 + 20}},
        {"square both sides", wmSquare, wsBoth, {2000 - 180, 1000 - 10, 4000 + 180, 3000 + 20}},
        {"square text on left only", wmSquare, wsLeft, {2000 - 180, 990, column, 3020}},
        {"square text on right only", wmSquare, wsRight, {0, 990, 4180, 3020}},
        {"largest side: shape left of centre", wmSquare, wsLargest, {0, 990, 4180, 3020}},
        {"tight keeps height", wmTight, wsBoth, {1820, 1000, 4180, 3000}},
        {"none leaves it", wmNone, wsBoth, r},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TShape shape(nullptr);
        shape.Props().wrapMode = row.mode;
        shape.Props().wrapSide = row.side;
        shape.Props().SetProp(spWrapDistLeft, 180 * kEmuPerTwip);
        shape.Props().SetProp(spWrapDistRight, 180 * kEmuPerTwip);
        // Top and bottom differ so that a mix-up of the two would show. Tight wrapping leaves both
        // out and widens the shape only sideways.
        shape.Props().SetProp(spWrapDistTop, 10 * kEmuPerTwip);
        shape.Props().SetProp(spWrapDistBottom, 20 * kEmuPerTwip);
        const RECT got = shape.GetWrapExclusion(r, column);
        EXPECT_EQ(got.left, row.expected.left);
        EXPECT_EQ(got.top, row.expected.top);
        EXPECT_EQ(got.right, row.expected.right);
        EXPECT_EQ(got.bottom, row.expected.bottom);
    }
}

TEST(ShapeWrap, TightWrapFillsConcavityOnSameLines) {
    TShape shape(nullptr);
    // 2700 * 8 = 21600, the same span as the polygon below, so polygon coordinates can be compared
    // directly with the wrap rectangles.
    shape.rect = {0, 0, 2700, 2700};  // 21600 eighths of a twip
    shape.Props().wrapMode = wmTight;
    // A U: two posts joined at the bottom.
    shape.Props().wrapPolygon = {{0, 0},          {7200, 0},      {7200, 14400}, {14400, 14400},
                                 {14400, 0},      {21600, 0},     {21600, 21600}, {0, 21600}};
    const auto& rects = shape.GetWrapRectangles();
    ASSERT_FALSE(rects.empty());
    bool gapFilled = false;
    // Looks for the space between the posts, 7200 to 14400, at the very top. Tight wrapping closes
    // it because the shape lies on both sides of those lines; through wrapping leaves it open to
    // text.
    for (const RECT& r : rects) gapFilled = gapFilled || (r.left == 7200 && r.right == 14400 && r.top == 0);
    EXPECT_TRUE(gapFilled);

    shape.Props().wrapMode = wmThrough;
    // The mode is a plain field, so changing it does not tell the shape that rectangles worked out
    // for tight wrapping are out of date.
    shape.InvalidateWrap();
    for (const RECT& r : shape.GetWrapRectangles()) EXPECT_FALSE(r.left == 7200 && r.right == 14400 && r.top == 0);
}

TEST(ShapeResize, CornersKeepAspectWhenLockedAndOppositeEdgeStays) {
    TShape shape(nullptr);
    shape.rect = {1000, 1000, 2000, 1500};
    shape.Props().SetProp(spLockAspectRatio, 1);
    // The shape is 1000 by 500. With the aspect locked, 2.0 is used for both directions and 1.5 is
    // dropped, giving 2000 by 1000 rather than 2000 by 750.
    shape.ResizeByHandle(1, 2.0, 1.5);  // top left: bottom right stays
    EXPECT_EQ(shape.rect.right, 2000);
    EXPECT_EQ(shape.rect.bottom, 1500);
    EXPECT_EQ(shape.rect.right - shape.rect.left, 2000);
    EXPECT_EQ(shape.rect.bottom - shape.rect.top, 1000);
    // 2000 * 0.01 would be 20, so the minimum of 72 applies. An edge handle ignores both the
    // aspect lock and the factor for the other direction.
    shape.ResizeByHandle(4, 0.01, 3.0);  // right edge: width only, at least 72
    EXPECT_EQ(shape.rect.right - shape.rect.left, 72);
    EXPECT_EQ(shape.rect.bottom - shape.rect.top, 1000);
}

TEST(ShapeConvert, FloatingAndBackToInline) {
    TShape shape(nullptr);
    shape.Props().naturalWidth = 1500;
    shape.Props().naturalHeight = 1000;
    shape.Props().scaleX = 200;
    // The width is 1500 at 200 percent, so the shape runs from 300 to 3300. Its bottom is 2000 +
    // 240 = 2240.
    shape.Props().ConvertFloating(shape, true, {300, 2000, 0, 240, 1});
    const TShapeProps& p = shape.Props();
    EXPECT_EQ(p.GetProp(spPosH), 2);  // centred paragraph
    EXPECT_EQ(p.rect.left, 300);
    EXPECT_EQ(p.rect.right, 3300);
    EXPECT_EQ(p.rect.bottom, 2240);
    shape.Props().rect = {0, 0, 750, 2000};
    // Going inline turns the rectangle's size back into scales: 750 / 1500 is 50 percent and 2000
    // / 1000 is 200 percent. The stored properties are cleared.
    shape.Props().ConvertFloating(shape, false);
    EXPECT_EQ(p.Pairs().size(), 0u);
    EXPECT_EQ(p.scaleX, 50);
    EXPECT_EQ(p.scaleY, 200);
}

// The shape has 8000 - 1440 = 6560 of free room. A left edge of 100 is nearest 0 and 6510 is
// nearest 6560. The middle, 3280, counts as centred only with top and bottom wrapping; with square
// wrapping it is equally far from both sides and goes left.
TEST(ShapePlacement, ViewsWithoutPagesSnapToNearestAlignment) {
    const struct {
        const char* name;
        LONG left;
        int mode;
        int expected;
    } rows[] = {
        {"near left", 100, wmSquare, 1},
        {"near right", 8000 - 1440 - 50, wmSquare, 3},
        {"centred, top and bottom", (8000 - 1440) / 2, wmTopBottom, 2},
        {"centred but square: no centre", (8000 - 1440) / 2, wmSquare, 1},
    };
    TShapePlacement place;
    place.viewWithoutPages = true;
    place.columnWidth = 8000;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TShape shape(nullptr);
        shape.Props().wrapMode = row.mode;
        const RECT placed = ResolveShapeRect(shape, {row.left, 500, row.left + 1440, 1220}, place);
        // Resolving leaves the chosen alignment on the shape, so this can be read only after the
        // call above.
        EXPECT_EQ(shape.effectiveAlignment, row.expected);
        EXPECT_EQ(placed.top, 0);  // moved to the top of its line
        EXPECT_EQ(placed.bottom, 720);
    }
}

TEST(ShapeHandles, EdgeHandlesOnlyOnLongSides) {
    EXPECT_EQ(TShape::GetHandleRects({0, 0, 100, 100}).size(), 8u);
    // The 20 high sides are too short for a middle handle, so only the top and bottom edges add
    // one to the four corners.
    EXPECT_EQ(TShape::GetHandleRects({0, 0, 100, 20}).size(), 6u);
    const auto small = TShape::GetHandleRects({10, 10, 30, 30});
    ASSERT_EQ(small.size(), 4u);
    // Index 2 is the bottom right corner, and its handle ends flush with the shape's edges rather
    // than sticking out.
    EXPECT_EQ(small[2].right, 30);
    EXPECT_EQ(small[2].bottom, 30);
}
