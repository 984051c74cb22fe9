// The measuring contract: metrics by the Windows rules, widths from the advance tables, kerning
// from the kern table, checked against numbers dumped once from the Liberation files.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/GdiText.h"
#include "platform/Kernel.h"
#include "platform/fonts/RealizedFont.h"
#include "FontTesting.h"

using namespace font_testing;

namespace {

// Checks the text measuring calls against three sources: table values dumped from the Liberation
// files, fixed numbers, and a box face whose glyphs are one em wide. Most tests select a font
// through FontDc, query its DC and compare with values that FontFixture::Scale rounds to pixels.
// Negative heights name the em and positive ones the whole cell. The later tests cover raw font
// tables, glyph boxes, rejected arguments and a DC with no font selected.
struct MetricsRow {
    const char* fixture;
    LONG em;
};

// Every metric the line breaker reads, by the Windows rules from the dumped table values.
TEST(FontMetrics, FollowTheWindowsRulesForEachFaceAndSize) {
    // At 2048 units per em, em 256 divides evenly by 8, while sizes such as 13 and 213 leave
    // fractions that exercise the rounding.
    const MetricsRow rows[] = {{"LiberationSerif-Regular", 256}, {"LiberationSerif-Regular", 13},
                               {"LiberationSans-Regular", 256},  {"LiberationSans-Regular", 213},
                               {"LiberationMono-Regular", 256},  {"LiberationMono-Regular", 16}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.fixture) + " em " + std::to_string(row.em));
        FontFixture fx = FontFixture::Load(row.fixture);
        FontDc f(Utf16(fx.family), -row.em);
        TEXTMETRICW tm = f.Metrics();
        // Ascent and descent are rounded separately and then added. Rounding their sum could
        // differ by a pixel: two halves give 1 + 1 = 2, but together they make 1.
        int ascent = fx.Scale(fx.winAscent, row.em), descent = fx.Scale(fx.winDescent, row.em);
        // The line gap shrinks by whatever the Windows ascent and descent already add over the
        // hhea extent. hheaDescender is negative below the baseline, so subtracting it adds its
        // depth. The result can fall below zero, hence the clamp to 0 where it is used.
        int gap = fx.lineGap - ((fx.winAscent + fx.winDescent) - (fx.hheaAscender - fx.hheaDescender));
        EXPECT_EQ(tm.tmAscent, ascent);
        EXPECT_EQ(tm.tmDescent, descent);
        EXPECT_EQ(tm.tmHeight, ascent + descent);
        EXPECT_EQ(tm.tmInternalLeading, ascent + descent - row.em);
        EXPECT_EQ(tm.tmExternalLeading, fx.Scale(std::max(gap, 0), row.em));
        EXPECT_EQ(tm.tmAveCharWidth, fx.Scale(fx.xAvgCharWidth, row.em));
        EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
        EXPECT_EQ(f.Face(), Utf16(fx.family));
    }
}

// Fixed numbers, so this test does not depend on the dump or on Scale. The cell is 228 + 55 = 283
// pixels, and 283 - 256 leaves the internal leading of 27.
TEST(FontMetrics, LiberationSerifAtEm256) {
    FontDc f(u"Liberation Serif", -256);
    TEXTMETRICW tm = f.Metrics();
    EXPECT_EQ(tm.tmAscent, 228);
    EXPECT_EQ(tm.tmDescent, 55);
    EXPECT_EQ(tm.tmExternalLeading, 11);
    EXPECT_EQ(tm.tmInternalLeading, 27);
    // TrueType, variable pitch (the bit is set for variable pitch), roman.
    EXPECT_EQ(tm.tmPitchAndFamily, TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE | FF_ROMAN);
}

// A positive height asks for the cell: the same font as its em when the cell matches.
TEST(FontMetrics, PositiveHeightIsTheCellHeight) {
    // 283 is the cell height that em 256 produces, so both requests must arrive at the same em and
    // the same widths.
    FontDc cell(u"Liberation Serif", 283);
    FontDc em(u"Liberation Serif", -256);
    TEXTMETRICW a = cell.Metrics(), b = em.Metrics();
    EXPECT_EQ(a.tmHeight, 283);
    EXPECT_EQ(a.tmAscent, b.tmAscent);
    EXPECT_EQ(a.tmInternalLeading, b.tmInternalLeading);
    EXPECT_EQ(cell.Width('W'), em.Width('W'));
}

TEST(FontWidths, EveryByteIsTheRoundedAdvanceAtTheEm) {
    for (const char* name : {"LiberationSerif-Regular", "LiberationSans-Regular", "LiberationMono-Regular"}) {
        SCOPED_TRACE(name);
        FontFixture fx = FontFixture::Load(name);
        for (LONG em : {256, 213, 11}) {
            FontDc f(Utf16(fx.family), -em);
            int widths[256];
            // Both ends of the range are included, so 0 to 255 fills all 256 entries.
            ASSERT_TRUE(GetCharWidthA(f.dc(), 0, 255, widths));
            for (int b = 0; b < 256; ++b)
                ASSERT_EQ(widths[b], fx.Scale(fx.advance[b], em)) << "byte " << b << " em " << em;
        }
    }
}

TEST(FontWidths, KnownValuesAtEm256) {
    const struct {
        const char16_t* face;
        char ch;
        int width;
    } rows[] = {{u"Liberation Serif", ' ', 64}, {u"Liberation Serif", 'A', 185}, {u"Liberation Serif", 'W', 242},
                {u"Liberation Serif", 'a', 114}, {u"Liberation Serif", 'i', 71},  {u"Liberation Serif", 'T', 156},
                {u"Liberation Sans", ' ', 71},   {u"Liberation Sans", 'A', 171},  {u"Liberation Sans", 'a', 142},
                {u"Liberation Sans", 'i', 57}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(1, row.ch));
        FontDc f(row.face, -256);
        EXPECT_EQ(f.Width(row.ch), row.width);
    }
}

// Bytes go through the code page of the font's character set; W calls take UTF-16.
TEST(FontWidths, ByteAndWideTextAgreeThroughTheCodePage) {
    FontDc f(u"Liberation Sans", -256);
    // A hex escape runs on through every following hex digit, so each one here is followed by a
    // space, a "q" or the closing quote. In code page 1252 these bytes are the euro sign, é and
    // the curly quotes spelled out in the wide string.
    const char bytes[] = "\x80 caf\xE9 \x93quoted\x94";
    const std::u16string wide = u"\u20AC caf\u00E9 \u201Cquoted\u201D";
    SIZE a, w;
    // The array's size counts the terminator, which must not be measured.
    ASSERT_TRUE(GetTextExtentPoint32A(f.dc(), bytes, sizeof bytes - 1, &a));
    ASSERT_TRUE(GetTextExtentPoint32W(f.dc(), wide.data(), static_cast<int>(wide.size()), &w));
    EXPECT_EQ(a.cx, w.cx);
    EXPECT_EQ(a.cy, f.Metrics().tmHeight);
    int euro = 0;
    ASSERT_TRUE(GetCharWidthA(f.dc(), 0x80, 0x80, &euro));
    EXPECT_EQ(euro, f.Width(0x20AC));
}

// A character the face lacks measures as the default glyph, never 0.
TEST(FontWidths, MissingCharacterTakesTheDefaultGlyphWidth) {
    FontFixture fx = FontFixture::Load("LiberationSerif-Regular");
    FontDc f(u"Liberation Serif", -256);
    int notdef = fx.Scale(fx.advance[0x81], 256);  // 0x81 is undefined in code page 1252
    // Without this check, a dump with no entry for 0x81 would make the expected width 0 and defeat
    // the point of the test.
    ASSERT_GT(notdef, 0);
    EXPECT_EQ(f.Width(0x4E00), notdef);
    int undefinedByte = 0;
    ASSERT_TRUE(GetCharWidthA(f.dc(), 0x81, 0x81, &undefinedByte));
    EXPECT_EQ(undefinedByte, notdef);
}

// The left bearing, black width and right bearing must sum to the advance, even for U+4E00, which
// the face lacks. abcB is unsigned, so it is cast to keep negative bearings from wrapping the sum.
TEST(FontWidths, AbcWidthsAddUpToTheAdvance) {
    FontDc f(u"Liberation Serif", -256);
    for (char16_t c : std::u16string(u" AWfjgT\u00E9\u4E00")) {
        SCOPED_TRACE(static_cast<int>(c));
        ABC abc;
        ASSERT_TRUE(GetCharABCWidthsW(f.dc(), c, c, &abc));
        EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, f.Width(c));
    }
    ABC j;  // the tail of "j" reaches left of its origin: xMin -59 units
    ASSERT_TRUE(GetCharABCWidthsW(f.dc(), 'j', 'j', &j));
    // -59 × 256 / 2048 is -7.375, rounded to -7. The right edge, 49.125, rounds to 49, so the box
    // is 49 + 7 = 56 wide.
    EXPECT_EQ(j.abcA, -7);
    EXPECT_EQ(j.abcB, 56u);  // to xMax 393 units = 49 px
}

// The box face makes layout arithmetic exact: 12 pt at 16× is em 256, every glyph one em.
TEST(FontWidths, BoxFaceArithmetic) {
    // 12 × 16 = 192, and 192 × 96 / 72 = 256.
    LONG em = MulDiv(12 * 16, 96, 72);
    ASSERT_EQ(em, 256);
    FontDc f(u"Quillora Box", -em);
    EXPECT_EQ(f.Face(), u"Quillora Box");
    EXPECT_EQ(f.Extent(u"Hello").cx, 5 * 256);
    // Five UTF-16 units, two of them outside ASCII, each still one em wide.
    EXPECT_EQ(f.Extent(u"H\u00E9 \u4E00!").cx, 5 * 256);  // missing characters too
    TEXTMETRICW tm = f.Metrics();
    // 205 + 51 is exactly the em of 256, which leaves no internal leading.
    EXPECT_EQ(tm.tmAscent, 205);
    EXPECT_EQ(tm.tmDescent, 51);
    EXPECT_EQ(tm.tmInternalLeading, 0);
    EXPECT_EQ(tm.tmExternalLeading, 0);
    EXPECT_EQ(tm.tmAveCharWidth, 256);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // fixed pitch
}

// lfWidth scales advances by lfWidth / the natural average width.
TEST(FontWidths, LogicalWidthScalesHorizontally) {
    LOGFONTW log = MakeLogFont(u"Quillora Box", -256);
    // The natural average is 256, so 128 halves the advances while the height stays 256.
    log.lfWidth = 128;
    FontDc half(log);
    EXPECT_EQ(half.Extent(u"abcd").cx, 4 * 128);
    EXPECT_EQ(half.Metrics().tmAveCharWidth, 128);
    EXPECT_EQ(half.Metrics().tmHeight, 256);

    FontFixture fx = FontFixture::Load("LiberationSerif-Regular");
    LOGFONTW wide = MakeLogFont(u"Liberation Serif", -256);
    wide.lfWidth = 2 * fx.Scale(fx.xAvgCharWidth, 256);
    FontDc twice(wide);
    // The doubled advance is rounded once. Doubling an already rounded width could be a pixel off:
    // half a pixel rounds to 1 and doubles to 2, while twice a half is exactly 1.
    EXPECT_EQ(twice.Width('W'), fx.Scale(2 * fx.advance['W'], 256));
}

TEST(FontWidths, InterfaceFontLetterIs13PixelsHighAt96Dpi) {
    FontDc f(platform::fonts::InterfaceLogFont(96));
    EXPECT_EQ(f.Extent(u"A").cy, 13);
    EXPECT_EQ(f.Metrics().tmHeight, 13);
}

TEST(FontKerning, PairsComeSortedAndScaledFromTheKernTable) {
    FontFixture fx = FontFixture::Load("LiberationSerif-Regular");
    ASSERT_FALSE(fx.kerning.empty());
    // At em 2048 a font unit is one pixel, so the raw table amounts show; em 256 divides them by 8
    // and tests the rounding.
    for (LONG em : {2048, 256}) {
        SCOPED_TRACE(em);
        FontDc f(u"Liberation Serif", -em);
        // A null buffer asks for the count alone. The match with the fixture's size must hold
        // before the loop indexes both lists.
        DWORD n = GetKerningPairsW(f.dc(), 0, nullptr);
        ASSERT_EQ(n, fx.kerning.size());
        std::vector<KERNINGPAIR> pairs(n);
        ASSERT_EQ(GetKerningPairsW(f.dc(), n, pairs.data()), n);
        for (DWORD i = 0; i < n; ++i) {
            // The fixture is sorted by first, then second code.
            EXPECT_EQ(pairs[i].wFirst, fx.kerning[i].first);
            EXPECT_EQ(pairs[i].wSecond, fx.kerning[i].second);
            EXPECT_EQ(pairs[i].iKernAmount, fx.Scale(fx.kerning[i].amount, em));
        }
    }
    // A face without kerning pairs reports 0.
    FontDc mono(u"Liberation Mono", -256);
    EXPECT_EQ(GetKerningPairsW(mono.dc(), 0, nullptr), 0u);
}

TEST(FontKerning, BoxFacePairsAreExact) {
    FontDc f(u"Quillora Box", -256);
    KERNINGPAIR pairs[4];
    // The buffer has room for four, but the result is the number of pairs written.
    ASSERT_EQ(GetKerningPairsW(f.dc(), 4, pairs), 2u);
    EXPECT_EQ(pairs[0].wFirst, 'A');
    EXPECT_EQ(pairs[0].wSecond, 'V');
    // An eighth of the em, and the T pair below a quarter, so both scale to whole pixels at 256.
    EXPECT_EQ(pairs[0].iKernAmount, -32);
    EXPECT_EQ(pairs[1].wFirst, 'T');
    EXPECT_EQ(pairs[1].iKernAmount, -64);
    // A short buffer takes the first pairs.
    ASSERT_EQ(GetKerningPairsW(f.dc(), 1, pairs), 1u);
}

TEST(FontData, TablesAndWholeFile) {
    FontDc f(u"Liberation Serif", -16);
    DWORD head = FontTableTag("head");
    // A null buffer asks for the size, and the head table is 54 bytes long.
    ASSERT_EQ(GetFontData(f.dc(), head, 0, nullptr, 0), 54u);
    std::uint8_t upem[2];
    // unitsPerEm lies at offset 18 of the head table, stored high byte first.
    ASSERT_EQ(GetFontData(f.dc(), head, 18, upem, 2), 2u);
    EXPECT_EQ((upem[0] << 8) | upem[1], 2048);
    // Offset 55 is past the end of the 54-byte table, so the call fails instead of returning 0.
    EXPECT_EQ(GetFontData(f.dc(), head, 55, nullptr, 0), static_cast<DWORD>(GDI_ERROR));
    EXPECT_EQ(GetFontData(f.dc(), FontTableTag("GLAT"), 0, nullptr, 0), static_cast<DWORD>(GDI_ERROR));
    auto fileSize = std::filesystem::file_size("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf");
    // Tag 0 stands for the whole font file, so the size must equal that of the installed file the
    // face is loaded from.
    EXPECT_EQ(GetFontData(f.dc(), 0, 0, nullptr, 0), fileSize);
}

// The box face's "p" fills only below the baseline and "É" only above it.
TEST(FontData, GlyphMetricsGiveTheBlackBox) {
    FontDc f(u"Quillora Box", -250);
    // Each FIXED holds its fraction first and then its whole part, so {0, 1} is 1.0 on the
    // diagonal.
    MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm;
    ASSERT_NE(GetGlyphOutlineW(f.dc(), u'\u00C9', GGO_METRICS, &gm, 0, nullptr, &identity), static_cast<DWORD>(GDI_ERROR));
    // The origin's y is the top of the black box above the baseline. A top of 200 and a height of
    // 200 put the box's bottom on the baseline; for "p" a top of 0 and a height of 50 put it all
    // below.
    EXPECT_EQ(gm.gmptGlyphOrigin.y, 200);
    EXPECT_EQ(gm.gmBlackBoxY, 200u);
    EXPECT_EQ(gm.gmBlackBoxX, 250u);
    EXPECT_EQ(gm.gmCellIncX, 250);
    ASSERT_NE(GetGlyphOutlineW(f.dc(), u'p', GGO_METRICS, &gm, 0, nullptr, &identity), static_cast<DWORD>(GDI_ERROR));
    EXPECT_EQ(gm.gmptGlyphOrigin.y, 0);
    EXPECT_EQ(gm.gmBlackBoxY, 50u);
    EXPECT_EQ(GetGlyphOutlineW(f.dc(), u'p', 2 /* GGO_BITMAP */, &gm, 0, nullptr, &identity),
              static_cast<DWORD>(GDI_ERROR));
}

TEST(FontData, UnicodeRangesOfTheBoxFace) {
    FontDc f(u"Quillora Box", -16);
    DWORD size = GetFontUnicodeRanges(f.dc(), nullptr);
    // GLYPHSET has room for one range, so a larger size is needed before ranges[1] is read below.
    ASSERT_GT(size, sizeof(GLYPHSET));
    std::vector<std::uint8_t> buffer(size);
    auto* set = reinterpret_cast<GLYPHSET*>(buffer.data());
    ASSERT_EQ(GetFontUnicodeRanges(f.dc(), set), size);
    EXPECT_EQ(set->cbThis, size);
    EXPECT_EQ(set->ranges[0].wcLow, 0x20);
    // 95 characters, 0x20 to 0x7E; the next range starts at 0xA0, so 0x7F to 0x9F are not covered.
    EXPECT_EQ(set->ranges[0].cGlyphs, 0x7F - 0x20);
    EXPECT_EQ(set->ranges[1].wcLow, 0xA0);
}

TEST(FontMeasuring, BadArgumentsFail) {
    FontDc f(u"Liberation Serif", -16);
    int widths[300];
    // Clearing the code first shows that the failing call itself set it.
    SetLastError(0);
    // 256 is not a byte value. The array has room for 257 widths, so the range alone is at fault.
    EXPECT_FALSE(GetCharWidthA(f.dc(), 0, 256, widths));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The last character comes before the first.
    EXPECT_FALSE(GetCharWidthW(f.dc(), 'b', 'a', widths));
    EXPECT_FALSE(GetTextExtentPoint32W(f.dc(), u"a", -1, nullptr));
    TEXTMETRICW tm;
    // Deleting the DC leaves a handle that once was valid, and measuring through it must report an
    // invalid handle.
    HDC stale = CreateCompatibleDC(nullptr);
    DeleteDC(stale);
    SetLastError(0);
    EXPECT_FALSE(GetTextMetricsW(stale, &tm));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetTextFaceW(stale, 0, nullptr), 0);
}

// A stock font (no font selected yet) measures too, and an empty text has no width.
TEST(FontMeasuring, FreshDcMeasuresWithItsStockFont) {
    HDC dc = CreateCompatibleDC(nullptr);
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(tm.tmHeight, 16);
    SIZE size;
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"", 0, &size));
    EXPECT_EQ(size.cx, 0);
    // Empty text still has the font's line height.
    EXPECT_EQ(size.cy, 16);
    DeleteDC(dc);
}

TEST(FontMeasuring, ExtentExPointCountsWhatFits) {
    FontDc f(u"Quillora Box", -10);
    int fit = -1;
    int dx[5];
    SIZE size;
    // At 10 pixels a glyph, 35 pixels hold three whole characters. The limit affects only the
    // count: dx and the size still cover all five, up to 50.
    ASSERT_TRUE(GetTextExtentExPointW(f.dc(), u"abcde", 5, 35, &fit, dx, &size));
    EXPECT_EQ(fit, 3);
    EXPECT_EQ(dx[0], 10);
    EXPECT_EQ(dx[4], 50);
    EXPECT_EQ(size.cx, 50);
}

}  // namespace
