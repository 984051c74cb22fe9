/*
 * Checks the picture helpers: cutting and recolouring shared glyphs, choosing a PNG copy for the
 * interface scale, lightening, rotating, reading text tables and converting metafiles. Input
 * pictures are built so that each pixel value tells where it came from, which lets a wrong offset
 * or a blended pixel show up directly. Several helpers depend on global state: the glyph strip,
 * the interface metrics and LightenFactor. The tests that set these put them back at the end, so
 * other tests in the process don't depend on the order of running.
 */
#include "framework/graphics/ImageHelpers.h"

#include <gtest/gtest.h>

#include <memory>

#include "../ImageFixtures.h"
#include "../ScreenPpiScope.h"
#include "framework/Exceptions.h"
#include "platform/Metafile.h"
#include "framework/graphics/Png.h"
#include "framework/StringLists.h"
#include "framework/base/Utils.h"
#include "platform/testing/Testing.h"

using namespace image_fixtures;

namespace {

// A strip wide enough for glyph 23 whose pixels tell where they came from: (x, y, 1), with
// every fourth column the key colour.
TPNGImage* TestStrip() {
    auto strip = new TPNGImage;
    // Glyph 23 ends at 373 + 21 = 394, so 400 columns are enough. The column number wraps at 256
    // to stay within the red byte: column 337 is stored as 81.
    Fill24(*strip, 400, 16, [](int x, int y) {
        return x % 4 == 0 ? static_cast<std::uint32_t>(kGlyphKeyColor) : static_cast<std::uint32_t>(x % 256 | y << 8 | 1 << 16);
    });
    return strip;
}

TEST(ImageHelpers, SharedGlyphsAreCutFromTheStripAndRecoloured) {
    SetSharedGlyphs(TestStrip());
    ScreenPpiScope ppi(96);
    struct Row { int glyph, x, width; };
    // Glyphs 0 to 21 are 16 wide, so glyph 21 starts at 21 * 16 = 336. From 352 on the cells are
    // 21 wide, which puts glyph 23 at 373.
    for (Row row : {Row{0, 0, 16}, Row{21, 336, 16}, Row{22, 352, 21}, Row{23, 373, 21}}) {
        SCOPED_TRACE(row.glyph);
        TBitmap glyph;
        PaintSharedGlyph(row.glyph, &glyph, clRed);
        ASSERT_EQ(glyph.GetWidth(), row.width);
        ASSERT_EQ(glyph.GetHeight(), 16);
        EXPECT_EQ(glyph.PixelFormat(), pf24bit);
        for (int i = 0; i < row.width; ++i) {
            const int x = row.x + i;
            // Key colour columns must come out in the requested red and the others unchanged. Row
            // 5 puts 5 in the green byte, so a vertical shift would be noticed too.
            const std::uint32_t expected = x % 4 == 0 ? 0x0000FFu : static_cast<std::uint32_t>(x % 256 | 5 << 8 | 1 << 16);
            ASSERT_EQ(PixelAt(glyph, i, 5), expected) << i;
        }
    }
    TBitmap plain;
    PaintSharedGlyph(3, &plain, clWhite);
    ScreenPpiScope large(120);
    TBitmap scaled;
    PaintSharedGlyph(3, &scaled, clWhite);
    // 16 * 120 / 96 = 20. At this scale just the size is checked.
    EXPECT_EQ(scaled.GetWidth(), 20);
    EXPECT_EQ(scaled.GetHeight(), 20);
    // On finer screens each pixel of the drawing becomes a block of itself: nothing is blended
    // (blending would blur the edges and leave traces of the key colour), nothing is shifted.
    for (int ppi : {144, 192}) {
        ScreenPpiScope finer(ppi);
        TBitmap glyph;
        PaintSharedGlyph(3, &glyph, clWhite);
        const int side = 16 * ppi / 96;
        ASSERT_EQ(glyph.GetWidth(), side);
        ASSERT_EQ(glyph.GetHeight(), side);
        // Each target pixel takes the source pixel under its centre. At 144 dpi the side is 24, so
        // x = 0, 1, 2, 3 read columns 0, 1, 1, 2. At 192 dpi each source column is used twice.
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                ASSERT_EQ(PixelAt(glyph, x, y), PixelAt(plain, (2 * x + 1) * 16 / (2 * side), (2 * y + 1) * 16 / (2 * side))) << ppi << ": " << x << "," << y;
    }
    // The strip is shared by the whole process, so the test's own must not stay behind for others.
    SetSharedGlyphs(nullptr);
}

TEST(ImageHelpers, DialogPicturesComeFromTheCopyDrawnForTheInterfaceScale) {
    // "UISCALEPIC" drawn 2 × 1 with a copy at twice the size (4 × 2) and none at 1.5 times.
    static const std::string plain = Png(Ihdr(2, 1, 8, 2), Bytes({0, 1, 1, 1, 1, 1, 1}));
    // Each row starts with a filter byte of 0. The colour bytes are 1 in the plain picture and 2
    // in the large one, so a single pixel tells which copy was loaded.
    static const std::string twice = Png(Ihdr(4, 2, 8, 2), Bytes({0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                                                  0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
    // The entries point into the strings above, so both are static to remain valid after the test
    // returns.
    static const ResourceEntry kTable[] = {{"PNG", "UISCALEPIC", plain.data(), plain.size()},
                                           {"PNG", "UISCALEPIC_200", twice.data(), twice.size()}};
    RegisterResourceTable(kTable, 2);
    struct Row { int ppi, fontHeight, width, value; };
    // 144 dpi has no 1.5× copy: the 2× one is reduced rather than the 1× one blown up.
    for (Row row : {Row{96, 13, 2, 1}, Row{144, 20, 4, 2}, Row{192, 26, 4, 2}}) {
        SetUiMetrics(row.ppi, row.fontHeight);
        TPNGImage picture;
        // The result is the size of the plain drawing, 2 × 1, whichever copy was loaded. A caller
        // lays out by it, not by the picture's own width of 4.
        const SIZE design = LoadPngResourceForUi("UiScalePic", &picture);
        EXPECT_EQ(picture.GetWidth(), row.width) << row.ppi;
        EXPECT_EQ(PixelAt(picture, 0, 0), 0x010101u * row.value) << row.ppi;
        EXPECT_EQ(design.cx, 2) << row.ppi;
        EXPECT_EQ(design.cy, 1) << row.ppi;
    }
    SetUiMetrics(96, 13);
    TPNGImage missing;
    EXPECT_THROW(LoadPngResourceForUi("NOSUCHPICTURE", &missing), EAbort);
}

TEST(ImageHelpers, LightenedColours) {
    struct Row { TColor color; int factor; TColor expected; };
    for (Row row : {Row{0x000000, 7, 0xB2B2B2}, Row{0xFFFFFF, 7, 0xFFFFFF}, Row{0xFF6400, 7, 0xFFD0B2},
                    Row{0x000000, 0, 0x000000}, Row{0x000000, 10, 0xFFFFFF}}) {
        // Each channel moves factor tenths of the way to 255, rounded down. With 7, 0 becomes 178
        // (0xB2) and 0x64 becomes 100 + 108 = 208 (0xD0). A factor of 0 changes nothing and 10
        // gives white.
        LightenFactor = row.factor;
        EXPECT_EQ(LightenColor(row.color), row.expected) << std::hex << row.color << " factor " << row.factor;
    }
    LightenFactor = 7;

    TBitmap bitmap;
    Fill24(bitmap, 2, 1, [](int x, int) { return x ? 0x804020u : 0u; });
    // The factor passed in applies to this call alone: 0x80 becomes 128 + 63 = 191 (0xBF), while
    // the global 7 must be unchanged afterwards.
    LightenBitmap(&bitmap, 5);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), 0x7F7F7Fu);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), 0xBF9F8Fu);
    EXPECT_EQ(LightenFactor, 7);
}

TEST(ImageHelpers, RotationTurnsAQuarterAnticlockwise) {
    // Old (row i, column j) goes to new (row width − 1 − j, column i).
    auto* bitmap = new TBitmap;
    Fill24(*bitmap, 3, 2, [](int x, int y) { return static_cast<std::uint32_t>(x | y << 8); });
    RotateBitmap90(bitmap);
    std::unique_ptr<TBitmap> owned(bitmap);
    ASSERT_EQ(bitmap->GetWidth(), 2);
    ASSERT_EQ(bitmap->GetHeight(), 3);
    // The pixel values hold the old column and row. The old top right pixel (2, 0) is expected at
    // the new top left, (0, 0).
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(PixelAt(*bitmap, i, 2 - j), static_cast<std::uint32_t>(j | i << 8)) << i << "," << j;
}

// A text table of the given ids and texts.
std::string TextTable(const std::vector<std::pair<std::uint32_t, std::string>>& items) {
    // The layout is a count, then the ids, then one word per entry, then the texts. An entry word
    // keeps the offset from the table's start above 10 bits of length, so a text can have at most
    // 1023 bytes. With three items the texts begin at 4 + 8 * 3 = 28, and "Open" is stored as 28
    // << 10 | 4.
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    std::string head = u32(static_cast<std::uint32_t>(items.size()));
    for (const auto& item : items)
        head += u32(item.first);
    std::uint32_t offset = static_cast<std::uint32_t>(4 + 8 * items.size());
    std::string texts;
    for (const auto& item : items) {
        head += u32(offset << 10 | static_cast<std::uint32_t>(item.second.size()));
        offset += static_cast<std::uint32_t>(item.second.size());
        texts += item.second;
    }
    return head + texts;
}

TEST(ImageHelpers, TextTablesLookUpByIdAndNeverReadPastTheEnd) {
    const std::string table = TextTable({{10, "Open"}, {20, "Save"}, {35, "Close"}});
    struct Row { std::uint32_t id; const char* expected; };
    for (Row row : {Row{10, "Open"}, Row{20, "Save"}, Row{35, "Close"}, Row{5, ""}, Row{36, ""}, Row{21, ""},
                    // the entry words hold offset << 10: never taken for ids
                    Row{(4 + 24) << 10 | 4, ""}}) {
        EXPECT_EQ(LookupResourceText(table, row.id), row.expected) << row.id;
    }
    std::string damaged = table;
    // The count goes from 3 to 127, whose ids and entries would need 4 + 8 * 127 = 1020 bytes,
    // while the table has 41.
    damaged[0] = '\x7F';  // count far beyond the data
    EXPECT_EQ(LookupResourceText(damaged, 10), "");
    std::string pointingOut = table;
    // Byte 17 is the second byte of the first entry word, which goes from 0x7004 to 0x7F04. That
    // reads as offset 31 and length 772, so the text would run past the end.
    pointingOut[4 + 12 + 1] = '\x7F';  // first entry's offset beyond the end
    EXPECT_EQ(LookupResourceText(pointingOut, 10), "");
    EXPECT_EQ(LookupResourceText("", 10), "");

    TStringList list;
    // Loading replaces what the list held: the count below is 3, not 4.
    list.Add("stale");
    LoadResourceTextList(table, &list);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(2), "Close");
    // The object slot carries the id as a plain number, so it must not be used as a pointer to an
    // object.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list.GetObject(2)), 35u);
}

TEST(ImageHelpers, PicturesAndFilesFromResources) {
    static const std::string png = Png(Ihdr(1, 1, 8, 2), Bytes({0, 9, 8, 7}));
    static const ResourceEntry kTable[] = {{"PNG", "CODECSTESTPIC", png.data(), png.size()}};
    RegisterResourceTable(kTable, 1);
    TPNGImage picture;
    LoadPngResource("CodecsTestPic", &picture);
    // The PNG stores red 9, green 8, blue 7, and the pixel value has red lowest, hence the
    // reversed digits.
    EXPECT_EQ(PixelAt(picture, 0, 0), 0x070809u);
    EXPECT_THROW(LoadPngResource("NOSUCHPICTURE", &picture), EAbort);

    testing_support::TempFolder folder;
    const std::string path = folder.File("out.png");
    EXPECT_TRUE(SaveResourceToFile("CODECSTESTPIC", "PNG", std::u16string(path.begin(), path.end())));
    EXPECT_EQ(testing_support::ReadFile(path), png);
    const std::string missing = folder.File("none.png");
    // Saving reports a missing resource or an unusable folder by returning false, whereas loading
    // a missing picture throws EAbort.
    EXPECT_FALSE(SaveResourceToFile("NOSUCHPICTURE", "PNG", std::u16string(missing.begin(), missing.end())));
    const std::string badFolder = folder.File("no/such/folder/x.png");
    EXPECT_FALSE(SaveResourceToFile("CODECSTESTPIC", "PNG", std::u16string(badFolder.begin(), badFolder.end())));
}

TEST(ImageHelpers, MetafilesRenderToPaletteBitmapsAndBack) {
    TBitmap source;
    Fill24(source, 8, 6, [](int x, int) { return x < 4 ? 0x0000FFu : 0xFF0000u; });
    HENHMETAFILE metafile = BitmapToMetafile(&source);
    ASSERT_NE(metafile, nullptr);
    TBitmap rendered;
    // Rendering at the source's own 8 × 6 keeps the edge between red and blue at column 4, so both
    // sample points lie well inside one colour.
    RenderMetafileToBitmap(metafile, &rendered, 8, 6);
    EXPECT_EQ(rendered.PixelFormat(), pf1bit);  // two colours
    EXPECT_EQ(PixelAt(rendered, 1, 1), 0x0000FFu);
    EXPECT_EQ(PixelAt(rendered, 6, 4), 0xFF0000u);
    HBITMAP handle = MetafileToBitmapHandle(metafile, 8, 6);
    EXPECT_NE(handle, nullptr);
    // The bitmap handle and the metafiles are the caller's to delete.
    DeleteObject(handle);
    DeleteEnhMetaFile(metafile);

    // A frame smaller than a pixel still gives one pixel.
    RECT frame{0, 0, 1, 1};
    HDC dc = CreateEnhMetaFileW(ScreenDC(), nullptr, &frame, nullptr);
    HENHMETAFILE tiny = CloseEnhMetaFile(dc);
    TBitmap one;
    RenderMetafileToBitmap(tiny, &one, 0, 0);
    EXPECT_EQ(one.GetWidth(), 1);
    EXPECT_EQ(one.GetHeight(), 1);
    DeleteEnhMetaFile(tiny);
}

}  // namespace

namespace {

TEST(ImageHelpers, ShippedGlyphStripHasTheCellsItsUsersIndex) {
    TPNGImage strip;
    const std::string bytes = testing_support::ReadFile(QUILLORA_GLYPHS_BUILD);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    // Writing leaves the position at the end, so the stream has to be rewound before the picture
    // can be read from it.
    stream.MoveTo(0);
    strip.LoadFromStream(stream);
    int x, width;
    // Glyph 23 is the rightmost cell the tests above cut, so a strip that reaches its end also
    // holds the cells before it.
    SharedGlyphCell(23, x, width);
    EXPECT_EQ(strip.GetHeight(), 16);
    EXPECT_GE(strip.GetWidth(), x + width);
    // Recolouring looks for exactly this colour, so a strip saved with a slightly different
    // background would keep it in the painted glyphs.
    EXPECT_EQ(PixelAt(strip, 0, 0), static_cast<std::uint32_t>(kGlyphKeyColor));
}

}  // namespace
