/*
 * Tests a picture's life from taking in data to painting it. Helpers encode small PNG and JPEG
 * pictures in memory, SetDataFile hands them to a picture, and the tests then load, share, measure
 * or paint it. Pixel checks read back a memory surface after Paint. The picture temp folder, the
 * memory total and the document services are global state, so the fixture sets and resets the
 * folder, the tests compare the total with an earlier reading, and the test that installs services
 * removes them.
 */
#include "model/DocGraphic.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Jpeg.h"
#include "framework/graphics/Png.h"
#include "framework/Streams.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "model/Shapes.h"
#include "EmfFixture.h"
#include "platform/Gdi.h"
#include "platform/testing/Testing.h"

using namespace model;
namespace fs = std::filesystem;

namespace {

// A 24-bit picture, black where ink(x, y) holds and white elsewhere.
template <typename Ink>
std::string MakePngOf(int width, int height, Ink ink) {
    TPNGImage image;
    image.SetPixelFormat(pf24bit);
    image.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        // Rows are addressed one at a time, with three bytes per pixel. All three get the same
        // value, so the channel order does not matter for black and white.
        auto* row = static_cast<std::uint8_t*>(image.GetScanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = ink(x, y) ? 0 : 255;
        }
    }
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Bytes();
}

// Black inside, with a white border of the given width.
std::string MakePng(int width, int height, int border) {
    // With width 40 and border 10, x from 10 to 29 is black. A border of 0 gives a fully black
    // picture, and a border of half the width leaves no black at all.
    return MakePngOf(width, height, [&](int x, int y) {
        return x >= border && y >= border && x < width - border && y < height - border;
    });
}

// The bitmap is never painted, so callers may rely on the size and the format but not on the
// colours.
std::string MakeJpeg(int width, int height) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(width, height);
    TJPEGImage jpeg;
    jpeg.Compress(&bitmap);
    TMemoryStream stream;
    jpeg.SaveToStream(stream);
    return stream.Bytes();
}

// Each test gets its own temp folder. TearDown runs before the temp member is destroyed, so the
// global setting stops naming the folder before it goes.
class DocGraphicTest : public ::testing::Test {
protected:
    void SetUp() override { SetPictureTempFolder(temp.Path().string()); }
    void TearDown() override { SetPictureTempFolder(std::string()); }
    testing_support::TempFolder temp;
};

}  // namespace

TEST_F(DocGraphicTest, LoadingCountsPictureMemoryAndUnloadingGivesItBack) {
    const std::string png = MakePng(10, 6, 0);
    TShape shape(nullptr);
    TDocGraphic& picture = shape.Picture();
    // With an empty name the bytes come from memory. Taking them in sets the kind but does not
    // decode them, so the picture starts out unloaded.
    ASSERT_TRUE(picture.SetDataFile(std::string(), png.data(), png.size()));
    EXPECT_EQ(picture.Kind(), GraphicKind::Png);
    EXPECT_TRUE(picture.IsUnloaded());
    const std::int64_t before = PictureMemoryTotal();
    picture.SetUnloaded(false);
    EXPECT_FALSE(picture.IsUnloaded());
    // Decoded memory is counted as width times height times three bytes, here 180, whatever the
    // size of the PNG data.
    EXPECT_EQ(PictureMemoryTotal(), before + 10 * 6 * 3);
    picture.SetUnloaded(false);  // no change, counted once
    EXPECT_EQ(PictureMemoryTotal(), before + 180);
    // Natural size is in twips at 15 per pixel (1440 / 96), so 10 by 6 pixels become 150 by 90.
    EXPECT_EQ(picture.NaturalWidth(), 150);
    EXPECT_EQ(picture.NaturalHeight(), 90);
    picture.SetUnloaded(true);
    EXPECT_EQ(PictureMemoryTotal(), before);
}

TEST_F(DocGraphicTest, EachKindDecodesWithItsSizeAndNaturalSize) {
    const std::string emf = model_testing::MakeTestEmf();
    const struct {
        const char* name;
        std::string bytes;
        GraphicKind kind;
        // Pixel pictures count their 24-bit size, for example 8 * 4 * 3 = 96. A metafile counts
        // the length of its own data instead.
        std::int64_t decoded;
        // -1 marks the metafile row, whose width is checked with a tolerance rather than exactly.
        int naturalWidth;
    } rows[] = {
        {"png", MakePng(8, 4, 0), GraphicKind::Png, 8 * 4 * 3, 8 * 15},
        {"jpeg", MakeJpeg(16, 8), GraphicKind::Jpeg, 16 * 8 * 3, 16 * 15},
        {"metafile", emf, GraphicKind::Metafile, static_cast<std::int64_t>(emf.size()), -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TDocGraphic picture(nullptr);
        ASSERT_TRUE(picture.SetDataFile(std::string(), row.bytes.data(), row.bytes.size()));
        EXPECT_EQ(picture.Kind(), row.kind);
        const std::int64_t before = PictureMemoryTotal();
        picture.SetUnloaded(false);
        ASSERT_FALSE(picture.IsUnloaded());
        EXPECT_EQ(picture.DecodedSize(), row.decoded);
        EXPECT_EQ(PictureMemoryTotal(), before + row.decoded);
        if (row.naturalWidth > 0) EXPECT_EQ(picture.NaturalWidth(), row.naturalWidth);
        else EXPECT_NEAR(picture.NaturalWidth(), 2 * 1440, 2 * 15);  // two inches at the reference device
        // A metafile has no pixels of its own, yet GetBitmap must still deliver a 24-bit bitmap
        // for it.
        auto bitmap = picture.GetBitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->PixelFormat(), pf24bit);
    }
}

TEST_F(DocGraphicTest, DamagedOrForeignDataIsRefusedOrStaysUnloaded) {
    TDocGraphic picture(nullptr);
    const std::string text = "not a picture at all";
    EXPECT_FALSE(picture.SetDataFile(std::string(), text.data(), text.size()));
    EXPECT_EQ(picture.Kind(), GraphicKind::None);
    EXPECT_FALSE(picture.SetDataFile(temp.File("missing.png"), nullptr, 0));

    // A PNG signature over garbage is taken as data but never decodes.
    std::string broken = MakePng(4, 4, 0).substr(0, 40);
    ASSERT_TRUE(picture.SetDataFile(std::string(), broken.data(), broken.size()));
    const std::int64_t before = PictureMemoryTotal();
    // A failed decode does not throw from here: the picture just stays unloaded and adds nothing
    // to the memory total. LoadPngFromMemory, called directly on the same bytes below, does throw.
    picture.SetUnloaded(false);
    EXPECT_TRUE(picture.IsUnloaded());
    EXPECT_EQ(PictureMemoryTotal(), before);
    EXPECT_EQ(picture.GetBitmap(), nullptr);
    // Without a decoded picture the natural width falls back to 1440 twips, one inch.
    EXPECT_EQ(picture.NaturalWidth(), 1440);
    EXPECT_THROW(LoadPngFromMemory(broken.data(), broken.size()), std::exception);
}

TEST_F(DocGraphicTest, OnlyFilesWeMadeAreDeletedAndSharedFilesLiveWhileUsed) {
    const std::string userFile = temp.Write("photo.png", MakePng(3, 3, 0));
    std::string copyName;
    {
        TShape linked(nullptr);
        // The last argument chooses between linking and copying. True keeps the user's path and no
        // ownership; false makes a copy in a file that the picture owns.
        ASSERT_TRUE(linked.Picture().SetDataFile(userFile, nullptr, 0, true));
        EXPECT_EQ(linked.Picture().FileName(), userFile);
        EXPECT_FALSE(linked.Picture().OwnsFile());

        TShape copied(nullptr);
        ASSERT_TRUE(copied.Picture().SetDataFile(userFile, nullptr, 0, false));
        copyName = copied.Picture().FileName();
        EXPECT_NE(copyName, userFile);
        EXPECT_TRUE(copied.Picture().OwnsFile());
        EXPECT_EQ(testing_support::ReadFile(copyName), testing_support::ReadFile(userFile));
    }
    // Both shapes were destroyed at the end of the block above, so this shows what their
    // destructors did to the files.
    EXPECT_TRUE(fs::exists(userFile));  // the user's file survives its shape
    EXPECT_FALSE(fs::exists(copyName));

    auto first = std::make_unique<TShape>(nullptr);
    const std::string png = MakePng(2, 2, 0);
    ASSERT_TRUE(first->Picture().SetDataFile(std::string(), png.data(), png.size()));
    const std::string shared = first->Picture().FileName();
    auto second = std::make_unique<TShape>(nullptr);
    // Both pictures now use one file. It must outlast the first shape, because the second has not
    // decoded it yet, and it goes when the last user goes.
    second->Picture().ShareDataWith(first->Picture());
    first.reset();
    EXPECT_TRUE(fs::exists(shared));
    second->Picture().SetUnloaded(false);
    EXPECT_FALSE(second->Picture().IsUnloaded());
    second.reset();
    EXPECT_FALSE(fs::exists(shared));
}

TEST_F(DocGraphicTest, TightWrapPolygonFromPixels) {
    TDocGraphic opaque(nullptr);
    const std::string full = MakePng(40, 40, 0);
    ASSERT_TRUE(opaque.SetDataFile(std::string(), full.data(), full.size()));
    // A picture with no white edge must give the default polygon point for point, in the same
    // order.
    const auto fullPolygon = opaque.BuildWrapPolygon();
    ASSERT_EQ(fullPolygon.size(), DefaultWrapPolygon().size());
    for (std::size_t i = 0; i < fullPolygon.size(); ++i) {
        EXPECT_EQ(fullPolygon[i].x, DefaultWrapPolygon()[i].x);
        EXPECT_EQ(fullPolygon[i].y, DefaultWrapPolygon()[i].y);
    }

    TDocGraphic framed(nullptr);
    const std::string border = MakePng(40, 40, 10);
    ASSERT_TRUE(framed.SetDataFile(std::string(), border.data(), border.size()));
    const auto inset = framed.BuildWrapPolygon();
    ASSERT_GE(inset.size(), 3u);
    // The minimums start at the far end and the maximums at zero, so the first point replaces
    // them.
    LONG minX = kWrapUnit, maxX = 0, minY = kWrapUnit, maxY = 0;
    for (const POINT& p : inset) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // The black square spans 10..30 of 40 pixels; the sampling window blurs it by a cell.
    EXPECT_GT(minX, kWrapUnit / 8);
    EXPECT_LT(maxX, kWrapUnit * 7 / 8);
    EXPECT_GT(minY, kWrapUnit / 8);
    EXPECT_LT(maxY, kWrapUnit * 7 / 8);

    // A cup open at the top: the outline dips into it, so through-wrapped text can enter.
    TDocGraphic cup(nullptr);
    // The walls are ten pixels wide and the floor covers rows 30 to 39, which leaves columns 10 to
    // 29 open down to row 29.
    const std::string cupPng = MakePngOf(40, 40, [](int x, int y) { return x < 10 || x >= 30 || y >= 30; });
    ASSERT_TRUE(cup.SetDataFile(std::string(), cupPng.data(), cupPng.size()));
    bool dipsIn = false;
    // 5400 and 16200 are 10/40 and 30/40 of 21600, the inner faces of the walls, and 10800 is half
    // of it. A point between the walls and below the middle can only come from an outline that
    // enters the cup.
    for (const POINT& p : cup.BuildWrapPolygon()) dipsIn = dipsIn || (p.x > 5400 && p.x < 16200 && p.y > 10800);
    EXPECT_TRUE(dipsIn);

    TDocGraphic blank(nullptr);
    // A border of 4 on both sides of 8 pixels leaves no black pixel. White counts as empty when
    // the outline is traced.
    const std::string white = MakePng(8, 8, 4);
    ASSERT_TRUE(blank.SetDataFile(std::string(), white.data(), white.size()));
    EXPECT_EQ(blank.BuildWrapPolygon().size(), 4u);  // nothing opaque: the default square
}

TEST_F(DocGraphicTest, SolidColourPictureAndColourCount) {
    TShape shape(nullptr);
    // A COLORREF keeps red in its lowest byte, while a 24-bit bitmap row stores blue first, hence
    // the check of pixel[2] below.
    shape.Props().SetProp(spFillColor, 0x0000FF);
    ASSERT_TRUE(shape.MakeSolidColorGraphic());
    auto bitmap = shape.Picture().GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 1);
    const auto* pixel = static_cast<const std::uint8_t*>(bitmap->GetScanLine(0));
    EXPECT_EQ(pixel[2], 0xFF);  // red, in B, G, R order
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(shape.Picture().CountColors(), 1);

    TDocGraphic two(nullptr);
    const std::string png = MakePng(6, 6, 1);
    ASSERT_TRUE(two.SetDataFile(std::string(), png.data(), png.size()));
    EXPECT_EQ(two.CountColors(), 2);
    // The comparison is of the encoded bytes, not just the pixels: a picture that came in as PNG
    // must come back unchanged.
    EXPECT_EQ(two.BuildPngCopy(), png);
}

namespace {

// A 32-bit memory surface to paint into, white at first.
class Surface {
public:
    Surface(int width, int height) : dc_(CreateCompatibleDC(nullptr)) {
        bitmap_ = CreateBitmap(width, height, 1, 32, nullptr);
        // A new memory DC has only a one-pixel bitmap, so ours must be selected before any
        // painting. The old one is kept for the destructor.
        old_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, width, height};
        HBRUSH white = CreateSolidBrush(0xFFFFFF);
        FillRect(dc_, &all, white);
        DeleteObject(white);
    }
    ~Surface() {
        // GDI will not delete a bitmap that is still selected into a DC, so the original goes back
        // in first.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    // Colours come back as COLORREF, so pure red reads 0x0000FF. The mask drops the top byte,
    // which holds no colour.
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y) & 0xFFFFFF; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

}  // namespace

TEST_F(DocGraphicTest, HorizontalRulePaintsThinBarBelowTargetTop) {
    TShape rule(nullptr);
    rule.Props().SetProp(spHorizRule, 1);
    rule.Props().SetProp(spFillColor, 0x0000FF);
    rule.Props().naturalHeight = 100;
    Surface surface(60, 30);
    TGraphicPaint paint;
    paint.dc = surface.dc();
    paint.target = {0, 10, 60, 30};
    paint.background = 0xFFFFFF;  // explicit: no adjustment
    rule.Picture().Paint(paint);
    // Integer division gives 4800 / 1440 = 3, so the bar lies on row 13. Rows 12 and 14 must stay
    // white, which also fixes its thickness at one pixel.
    const int top = 10 + 50 * 96 / 1440;  // 50 twips at 96 dpi
    EXPECT_EQ(surface.At(30, top - 1), 0xFFFFFFu);
    EXPECT_EQ(surface.At(30, top), 0x0000FFu);
    EXPECT_EQ(surface.At(30, top + 1), 0xFFFFFFu);
}

// A line made by Insert Horizontal Line comes in as a picture group without a size: its height
// property alone says how thick it is (8 points here), not its unset natural height.
TEST_F(DocGraphicTest, HorizontalRuleIsAsThickAsItsHeightProperty) {
    TShape rule(nullptr);
    SetDefaultHorizontalLineProps(rule.Props());
    // Set after the defaults, so that this height and colour are the ones in force.
    rule.Props().SetProp(spHeightHR, 160);
    rule.Props().SetProp(spFillColor, 0x0000FF);
    Surface surface(60, 40);
    TGraphicPaint paint;
    paint.dc = surface.dc();
    paint.target = {0, 0, 60, 18};  // 260 twips at 96 dpi
    paint.background = 0xFFFFFF;
    rule.Picture().Paint(paint);
    // The top is row 3 and the bottom 3 + 15360 / 1440 = 13. Row 13 itself is not checked, because
    // 160 twips are 10.67 pixels and rounding decides whether it is painted.
    const int top = 50 * 96 / 1440, bottom = top + 160 * 96 / 1440;
    EXPECT_EQ(surface.At(30, top - 1), 0xFFFFFFu);
    EXPECT_EQ(surface.At(30, top), 0x0000FFu);
    EXPECT_EQ(surface.At(30, bottom - 1), 0x0000FFu);
    EXPECT_EQ(surface.At(30, bottom + 1), 0xFFFFFFu);
}

TEST_F(DocGraphicTest, PicturesPaintScaledFromACachedCopyAfterThreeEqualPaints) {
    const std::string png = MakePng(100, 100, 0);
    TShape shape(nullptr);
    ASSERT_TRUE(shape.Picture().SetDataFile(std::string(), png.data(), png.size()));
    Surface surface(200, 200);
    TGraphicPaint paint;
    paint.dc = surface.dc();
    // Twice the picture's 100 pixels, so each paint has to scale. Only scaled paints are
    // candidates for the cached copy.
    paint.target = {0, 0, 200, 200};
    bool fromCopy[5];
    // The same shape and target are used throughout, since it is the repetition that brings the
    // copy into use: paints 0 to 2 build up to it and the fourth, index 3, is the first to use it.
    for (bool& used : fromCopy) {
        shape.Picture().Paint(paint);
        used = shape.Picture().PaintedFromCopy();
    }
    EXPECT_FALSE(fromCopy[0]);
    EXPECT_FALSE(fromCopy[2]);
    EXPECT_TRUE(fromCopy[3]);
    EXPECT_TRUE(fromCopy[4]);
    EXPECT_EQ(surface.At(100, 100), 0u);  // the black picture covers the target
    EXPECT_EQ(shape.Picture().paintCount, 5);
    EXPECT_FALSE(shape.Picture().IsUnloaded());  // kept: memory is under the limit

    paint.target = {0, 0, 100, 100};  // natural size: drawn directly
    // The copy made for 200 by 200 must not be used for this target, even though the picture has
    // been painted from it before.
    shape.Picture().Paint(paint);
    EXPECT_FALSE(shape.Picture().PaintedFromCopy());
}

// A picture of an inactive part (a body seen while a header is edited) paints lightened; once
// the part is active again it paints in its own colours, at its natural size and scaled.
TEST_F(DocGraphicTest, ADimmedPaintLeavesThePicturesOwnColoursAlone) {
    const std::string png = MakePng(40, 40, 0);
    TShape shape(nullptr);
    ASSERT_TRUE(shape.Picture().SetDataFile(std::string(), png.data(), png.size()));
    Surface surface(100, 100);
    TGraphicPaint paint;
    paint.dc = surface.dc();
    // The first target is the natural size and the second is doubled, to cover direct and scaled
    // drawing. One shape serves both rounds, so lightening that altered the stored pixels would
    // show in the plain paint that follows.
    for (const RECT target : {RECT{0, 0, 40, 40}, RECT{0, 0, 80, 80}}) {
        paint.target = target;
        paint.flags = gpDimmed;
        shape.Picture().Paint(paint);
        EXPECT_NE(surface.At(20, 20), 0u) << "lightened black";
        paint.flags = 0;
        shape.Picture().Paint(paint);
        EXPECT_EQ(surface.At(20, 20), 0u) << "black again at width " << target.right;
    }
}

TEST_F(DocGraphicTest, ThePlaceholderOptionFramesPicturesOnlyInTheDocumentsViews) {
    struct Placeholders : DocumentServices {
        bool PicturePlaceholders() override { return true; }
    } host;
    SetDocumentServices(&host);
    const std::string png = MakePng(20, 20, 0);
    TDoc doc(true);
    TShape shape(&doc);
    ASSERT_TRUE(shape.Picture().SetDataFile(std::string(), png.data(), png.size()));
    struct Case {
        const char* where;
        // The first three choose where the picture is drawn; frame is the expected result. Only
        // the plain window shows a frame, although the host asks for placeholders in every case.
        bool printer, preview, original, frame;
    };
    for (const Case c : {Case{"the window", false, false, false, true}, Case{"paper", true, false, false, false},
                         Case{"print preview", false, true, false, false}, Case{"a file", false, false, true, false}}) {
        doc.SetSwitch(DocSwitch::PrinterDrawing, c.printer);
        doc.printPreview = c.preview;
        // Unloaded again for each case, so that the state after Paint tells whether this paint
        // decoded the picture.
        shape.Picture().SetUnloaded(true);
        // A fresh white surface per case keeps an earlier picture from passing for a new one.
        Surface surface(80, 40);
        TGraphicPaint paint;
        paint.dc = surface.dc();
        paint.target = {0, 0, 80, 40};
        paint.original = c.original;
        shape.Picture().Paint(paint);
        if (c.frame) {
            EXPECT_TRUE(shape.Picture().IsUnloaded()) << "a frame needs no decoding";
            // Column 0 lies on the left edge of the target, where the frame runs. The point (40,
            // 2) is just inside the top edge, so it stays white unless the picture itself is
            // drawn.
            EXPECT_NE(surface.At(0, 20), 0xFFFFFFu) << "the frame";
            EXPECT_EQ(surface.At(40, 2), 0xFFFFFFu) << "no picture inside";
        } else {
            EXPECT_EQ(surface.At(40, 2), 0u) << c.where << ": the black picture";
        }
    }
    // The host is a local object, so the global pointer must be cleared before the test returns.
    SetDocumentServices(nullptr);
}
