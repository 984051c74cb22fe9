// Matching logical fonts against the headless set: substitutes, styles, symbol fonts.
#include <gtest/gtest.h>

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

// Symbol and Wingdings bytes reach their characters in a Unicode face and take its widths.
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
