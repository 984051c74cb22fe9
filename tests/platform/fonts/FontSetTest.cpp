// Matching logical fonts against the headless set: substitutes, styles, symbol fonts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "platform/GdiText.h"
#include "platform/fonts/FontSet.h"
#include "platform/fonts/RealizedFont.h"
#include "FontTesting.h"

using namespace font_testing;

namespace {

TEST(FontMatching, ReportsTheFaceActuallyUsed) {
    const struct {
        const char16_t* requested;
        BYTE pitchAndFamily;
        const char16_t* face;
    } rows[] = {
        {u"Arial", 0, u"Liberation Sans"},
        {u"Times New Roman", 0, u"Liberation Serif"},
        {u"Courier New", 0, u"Liberation Mono"},
        {u"liberation serif", 0, u"Liberation Serif"},  // case does not matter
        {u"  DejaVu Sans ", 0, u"DejaVu Sans"},         // nor surrounding spaces
        {u"No Such Face", 0, u"Liberation Sans"},       // the substitute, not the request
        {u"No Such Face", FF_ROMAN, u"Liberation Serif"},
        {u"", FIXED_PITCH, u"Liberation Mono"},
        {u"DejaVu Sans Condensed", 0, u"DejaVu Sans Condensed"},
        // Windows' names of a face's character sets are that face.
        {u"Times New Roman Cyr", 0, u"Liberation Serif"},
        {u"Arial CE", FF_ROMAN, u"Liberation Sans"},
        {u"Courier New Baltic", 0, u"Liberation Mono"},
        {u"Times New Roman (Hebrew)", 0, u"Liberation Serif"},
        {u"Cyr", FF_ROMAN, u"Liberation Serif"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(i);
        LOGFONTW log = MakeLogFont(row.requested, -16);
        log.lfPitchAndFamily = row.pitchAndFamily;
        FontDc f(log);
        EXPECT_EQ(f.Face(), row.face);
    }
}

TEST(FontMatching, PicksStylesAndSynthesisesMissingOnes) {
    const struct {
        const char16_t* face;
        LONG weight;
        bool italic;
        const char16_t* style;
        bool syntheticBold, syntheticItalic;
    } rows[] = {
        {u"Liberation Serif", FW_BOLD, true, u"Bold Italic", false, false},
        {u"Liberation Serif", FW_SEMIBOLD, false, u"Bold", false, false},
        {u"Liberation Serif", FW_DONTCARE, false, u"Regular", false, false},
        {u"DejaVu Sans", FW_NORMAL, true, u"Oblique", false, false},
        {u"Quillora Box", FW_BOLD, true, u"Regular", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.weight));
        auto font = platform::fonts::Realize(MakeLogFont(row.face, -20, row.weight, row.italic));
        ASSERT_TRUE(font);
        EXPECT_EQ(font->match.face->style, row.style);
        EXPECT_EQ(font->match.syntheticBold, row.syntheticBold);
        EXPECT_EQ(font->match.syntheticItalic, row.syntheticItalic);
    }
    // Synthetic bold keeps the regular advances, so box arithmetic holds for bold text too.
    FontDc bold(u"Quillora Box", -256, FW_BOLD);
    EXPECT_EQ(bold.Extent(u"abc").cx, 3 * 256);
    EXPECT_EQ(bold.Metrics().tmWeight, FW_BOLD);
}

// The bytes of the symbol faces (Symbol, Wingdings and the dingbats faces under their several
// names) reach their characters in a Unicode face and take its widths.
TEST(FontMatching, SymbolFontsMapBytesToUnicode) {
    const struct {
        const char16_t* face;
        unsigned char byte;
        char16_t unicode;
    } rows[] = {
        {u"Wingdings", 0xFC, u'\u2714'},  // check mark
        {u"Wingdings", 0x6C, u'\u25CF'},  // round bullet
        {u"Wingdings", 0xA7, u'\u25AA'},  // square bullet
        {u"Symbol", 0x61, u'\u03B1'},     // alpha
        {u"Symbol", 0xB7, u'\u2022'},     // bullet
        {u"Symbol", 0xAE, u'\u2192'},     // right arrow
        {u"Monotype Sorts", 0x6C, u'\u25CF'},     // round bullet, in a hole of the Dingbats block
        {u"Monotype Sorts", 0x6E, u'\u25A0'},     // square bullet
        {u"Monotype Sorts", 0x76, u'\u2756'},     // diamond bullet, in the block's order
        {u"Monotype Sorts", 0x33, u'\u2713'},     // check mark
        {u"Monotype Sorts", 0x8C, u'\u2774'},     // ornamental parenthesis
        {u"Monotype Sorts", 0xAC, u'\u2460'},     // circled one
        {u"Monotype Sorts", 0xD5, u'\u2192'},     // right arrow
        {u"Monotype Sorts", 0xE8, u'\u27A8'},     // heavy arrow
        {u"Zapf Dingbats", 0x34, u'\u2714'},      // heavy check mark
        {u"ITC Zapf Dingbats", 0xAB, u'\u2660'},  // spade
        {u"ZapfDingbats", 0x48, u'\u2605'},       // star
    };
    FontDc carrier(u"DejaVu Sans", -256);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.byte);
        FontDc f(MakeLogFont(row.face, -256, FW_NORMAL, false, SYMBOL_CHARSET));
        EXPECT_EQ(f.Face(), row.face);
        EXPECT_EQ(f.Metrics().tmCharSet, SYMBOL_CHARSET);
        int width = 0;
        ASSERT_TRUE(GetCharWidthA(f.dc(), row.byte, row.byte, &width));
        EXPECT_EQ(width, carrier.Width(row.unicode));
        // The same byte as UTF-16 (U+F0xx or U+00xx) lands on the same glyph.
        EXPECT_EQ(f.Width(0xF000 + row.byte), width);
        EXPECT_EQ(f.Width(row.byte), width);
        auto font = platform::fonts::Realize(MakeLogFont(row.face, -256));
        EXPECT_NE(font->byteGlyphs[row.byte], 0);
    }
}

// Where the face with the dingbats' own glyphs and widths is installed, it draws the bytes of
// every dingbats name itself, still reported under the name the document gave.
TEST(FontMatching, DingbatsFacesTakeTheMetricCompatibleFaceWhenInstalled) {
    const char* const file = "/usr/share/fonts/opentype/urw-base35/D050000L.otf";
    if (access(file, R_OK) != 0)
        GTEST_SKIP() << "the URW dingbats face is not installed";
    const std::u16string path(file, file + std::strlen(file));
    ASSERT_GT(AddFontResourceW(path.c_str()), 0);
    {
        FontDc metric(MakeLogFont(u"D050000L", -256, FW_NORMAL, false, SYMBOL_CHARSET));
        for (const char16_t* name : {u"Monotype Sorts", u"Zapf Dingbats"}) {
            SCOPED_TRACE(testing::PrintToString(std::u16string(name)));
            FontDc f(MakeLogFont(name, -256, FW_NORMAL, false, SYMBOL_CHARSET));
            EXPECT_EQ(f.Face(), name);
            auto font = platform::fonts::Realize(MakeLogFont(name, -256));
            EXPECT_EQ(font->match.face->family, u"D050000L");
            for (unsigned char byte : {0x6C, 0x76, 0xA8, 0xE8}) {
                EXPECT_NE(font->byteGlyphs[byte], 0) << int(byte);
                int width = 0, own = 0;
                ASSERT_TRUE(GetCharWidthA(f.dc(), byte, byte, &width));
                ASSERT_TRUE(GetCharWidthA(metric.dc(), byte, byte, &own));
                EXPECT_EQ(width, own) << int(byte);
            }
        }
    }
    EXPECT_TRUE(RemoveFontResourceW(path.c_str()));
}

TEST(FontMatching, CachedFontsAreShared) {
    LOGFONTW log = MakeLogFont(u"Liberation Sans", -300);
    auto a = platform::fonts::Realize(log);
    // Bytes after the face name's end do not make another font.
    log.lfFaceName[30] = u'x';
    auto b = platform::fonts::Realize(log);
    EXPECT_EQ(a.get(), b.get());
    log.lfHeight = -301;
    EXPECT_NE(platform::fonts::Realize(log).get(), a.get());
}

TEST(FontMatching, CharsetsFromCodePageBits) {
    platform::fonts::FaceInfo face;
    const struct {
        DWORD bits;
        BYTE charset;
    } rows[] = {{0x1, ANSI_CHARSET},         {0x2, EASTEUROPE_CHARSET},  {0x4 | 0x2, EASTEUROPE_CHARSET},
                {0x10000, THAI_CHARSET},     {0x20000, SHIFTJIS_CHARSET}, {0x80000000, SYMBOL_CHARSET},
                {0x100, VIETNAMESE_CHARSET}, {0, ANSI_CHARSET}};
    for (const auto& row : rows) {
        face.codePages[0] = row.bits;
        EXPECT_EQ(platform::fonts::FirstCharset(face), row.charset) << row.bits;
    }
    face.codePages[0] = 0x1;
    face.symbolEncoded = true;
    EXPECT_EQ(platform::fonts::FirstCharset(face), SYMBOL_CHARSET);
}

// A byte font in another character set measures its bytes through that code page.
TEST(FontMatching, RequestedCharsetChoosesTheCodePage) {
    FontDc cyrillic(MakeLogFont(u"DejaVu Sans", -256, FW_NORMAL, false, RUSSIAN_CHARSET));
    EXPECT_EQ(cyrillic.Metrics().tmCharSet, RUSSIAN_CHARSET);
    int zhe = 0;
    ASSERT_TRUE(GetCharWidthA(cyrillic.dc(), 0xC6, 0xC6, &zhe));  // cp1251 0xC6 = U+0416
    EXPECT_EQ(zhe, cyrillic.Width(0x0416));
    EXPECT_NE(zhe, cyrillic.Width(0x00C6));
}

}  // namespace
