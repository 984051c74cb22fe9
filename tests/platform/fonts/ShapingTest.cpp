// Shaped text: faces filling in for characters the font lacks, joining and clusters, right-to-left
// runs, and Latin text measured as before. The fill-in faces come from the Noto packages the set-up
// installs; a case whose face is missing is skipped rather than failed.
#include <gtest/gtest.h>

#include <hb.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "platform/GdiShaping.h"
#include "platform/fonts/FontSet.h"
#include "platform/fonts/RealizedFont.h"
#include "platform/gdi/RecordingDc.h"
#include "FontTesting.h"

using namespace font_testing;

namespace {

bool Installed(const char* path) { return access(path, R_OK) == 0; }

constexpr const char* kNotoArabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
constexpr const char* kNotoDevanagari = "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf";
constexpr const char* kNotoThai = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf";
constexpr const char* kNotoHebrew = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
constexpr const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* kNotoEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// What GetCharacterPlacementW reports of a text.
struct Placement {
    SIZE size{};
    std::vector<int> dx, caret;
    std::vector<UINT> order;
    std::vector<char16_t> glyphs;
};

Placement Place(HDC dc, const std::u16string& text) {
    Placement p;
    const auto n = text.size();
    p.dx.assign(n, -1);
    p.caret.assign(n, -1);
    p.order.assign(n, 0);
    p.glyphs.assign(4 * n + 4, 0);
    GCP_RESULTSW results;
    results.lpDx = p.dx.data();
    results.lpCaretPos = p.caret.data();
    results.lpOrder = p.order.data();
    results.lpGlyphs = p.glyphs.data();
    results.nGlyphs = static_cast<UINT>(p.glyphs.size());
    const DWORD extent = GetCharacterPlacementW(dc, text.data(), static_cast<int>(n), 0, &results, 0);
    EXPECT_NE(extent, 0u);
    p.glyphs.resize(results.nGlyphs);
    p.size = {static_cast<LONG>(extent & 0xFFFF), static_cast<LONG>(extent >> 16)};
    return p;
}

int Sum(const std::vector<int>& v) {
    int total = 0;
    for (int x : v)
        total += x;
    return total;
}

// Pixels that are not paper.
int Inked(const testing_support::Image& image) {
    return image.Width() * image.Height() - testing_support::CountPixels(image, RGB(255, 255, 255));
}

bool SamePixels(const testing_support::Image& a, const testing_support::Image& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.At(x, y) != b.At(x, y))
                return false;
    return true;
}

// Each script, asked for in a Latin face that lacks it, is drawn from a face that has it: no
// default glyph, real ink, and the measured width is what the output call uses.
TEST(FallbackFaces, EveryScriptDrawsFromAFaceThatHasIt) {
    const struct {
        const char* name;
        const char16_t* text;
        const char* face;
    } rows[] = {
        {"Arabic", u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", kNotoArabic},
        {"Hebrew", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", kNotoHebrew},
        {"Devanagari", u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0915\u094D\u0937\u093F", kNotoDevanagari},
        {"Thai", u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", kNotoThai},
        {"Chinese", u"\u4F60\u597D\u4E16\u754C", kNotoCjk},
        {"emoji", u"\U0001F600\U0001F44D\U0001F3FD", kNotoEmoji},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!Installed(row.face)) {
            ADD_FAILURE() << "not installed: " << row.face << " (scripts/setup.sh installs it)";
            continue;
        }
        FontDc f(MakeLogFont(u"Liberation Serif", -32), 400, 60);
        const std::u16string text = row.text;
        const Placement p = Place(f.dc(), text);
        ASSERT_FALSE(p.glyphs.empty());
        for (char16_t g : p.glyphs)
            EXPECT_NE(g, 0) << "a default glyph";
        EXPECT_EQ(Sum(p.dx), p.size.cx);
        EXPECT_EQ(f.Extent(text).cx, p.size.cx);
        ASSERT_TRUE(TextOutW(f.dc(), 4, 4, text.data(), static_cast<int>(text.size())));
        const auto image = f.Snapshot();
        EXPECT_GT(Inked(image), 40);
        // Nothing lands past the measured width.
        EXPECT_EQ(testing_support::CountPixels(image, {4 + p.size.cx + 8, 0, 400, 60}, RGB(255, 255, 255)),
                  (400 - 12 - p.size.cx) * 60);
    }
}

// A face without Latin letters (the Arabic and Devanagari faces) shows the Latin words of its
// paragraphs from a face that has them, in the byte calls the page layout measures and draws
// with as in the character calls: no default glyph, widths that agree, and ink.
TEST(FallbackFaces, LettersTheNamedFaceLacksFallBackWhateverTheirScript) {
    const struct {
        const char* file;
        const char16_t* family;
    } rows[] = {{kNotoArabic, u"Noto Sans Arabic"}, {kNotoDevanagari, u"Noto Sans Devanagari"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        if (!Installed(row.file)) {
            ADD_FAILURE() << "not installed: " << row.file << " (scripts/setup.sh installs it)";
            continue;
        }
        const std::u16string path(row.file, row.file + std::strlen(row.file));
        ASSERT_GT(AddFontResourceW(path.c_str()), 0);
        {
            FontDc f(MakeLogFont(row.family, -32), 400, 60);
            ASSERT_EQ(f.Face(), row.family);
            const auto font = platform::fonts::FontOfDc(f.dc());
            ASSERT_TRUE(font);
            EXPECT_FALSE(font->face->Covers(U'A'));  // the fixture's point
            const std::string bytes = "Arabic: Zeta";
            const auto run = font->RunFromBytes(bytes);
            ASSERT_EQ(run.faceOf.size(), bytes.size());
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                EXPECT_NE(run.glyphs[i], 0) << "a default glyph for '" << bytes[i] << "'";
                if (run.faceOf[i] != 0)
                    EXPECT_TRUE(run.faces[run.faceOf[i] - 1u]->Covers(static_cast<char32_t>(bytes[i])));
            }
            EXPECT_NE(run.faceOf[0], 0);
            // The byte and character calls measure the text alike, and the byte call draws it.
            SIZE byBytes{};
            ASSERT_TRUE(GetTextExtentPoint32A(f.dc(), bytes.data(), static_cast<int>(bytes.size()), &byBytes));
            const SIZE byChars = f.Extent(u"Arabic: Zeta");
            int widths[4] = {};
            ASSERT_TRUE(GetCharWidthA(f.dc(), 'Z', 'Z', widths));
            EXPECT_GT(widths[0], 10);
            EXPECT_NEAR(byBytes.cx, byChars.cx, 6);
            ASSERT_TRUE(TextOutA(f.dc(), 4, 4, bytes.data(), static_cast<int>(bytes.size())));
            const auto image = f.Snapshot();
            EXPECT_GT(Inked(image), 200);
            EXPECT_EQ(testing_support::CountPixels(image, {4 + byBytes.cx + 8, 0, 400, 60}, RGB(255, 255, 255)),
                      (400 - 12 - byBytes.cx) * 60);
            // Kerning pairs name the face's own glyphs only.
            for (const KERNINGPAIR& pair : font->KerningPairs())
                EXPECT_EQ(font->byteFace[pair.wFirst] + font->byteFace[pair.wSecond], 0);
        }
        EXPECT_TRUE(RemoveFontResourceW(path.c_str()));
    }
}

// DrawText measures and places text as the output call shapes it: a font name beside Chinese
// characters the face lacks takes the filled-in glyphs' widths, so a centred line fits the
// rectangle it was measured for and draws the same pixels as TextOut.
TEST(FallbackFaces, DrawTextMeasuresAndPlacesFilledInCharacters) {
    if (!Installed(kNotoCjk))
        GTEST_SKIP() << "Noto CJK is not installed";
    FontDc f(MakeLogFont(u"Liberation Serif", -24), 300, 40);
    const std::u16string text = u"Serif \u4F60\u597D\u4E16\u754C";
    const SIZE extent = f.Extent(text);
    RECT measured{4, 4, 4, 4};
    DrawTextW(f.dc(), text.data(), static_cast<int>(text.size()), &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(measured.right - measured.left, extent.cx);
    ASSERT_TRUE(TextOutW(f.dc(), 4, 4, text.data(), static_cast<int>(text.size())));
    const auto byTextOut = f.Snapshot();
    RECT clear{0, 0, 300, 40};
    FillRect(f.dc(), &clear, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT box{4, 4, 4 + extent.cx, 40};
    DrawTextW(f.dc(), text.data(), static_cast<int>(text.size()), &box, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_TRUE(SamePixels(f.Snapshot(), byTextOut));
}

// Emoji come from the colour face in their own colours, not as a silhouette in the text colour;
// a hand and its skin tone are one glyph of that face.
TEST(FallbackFaces, ColourGlyphsKeepTheirColours) {
    if (!Installed(kNotoEmoji))
        GTEST_SKIP() << "Noto Color Emoji is not installed";
    FontDc f(MakeLogFont(u"Liberation Serif", -40), 120, 60);
    const std::u16string text = u"\U0001F600\U0001F44D\U0001F3FD";
    EXPECT_EQ(Place(f.dc(), text).glyphs.size(), 2u);
    ASSERT_TRUE(TextOutW(f.dc(), 4, 4, text.data(), static_cast<int>(text.size())));
    const auto image = f.Snapshot();
    int coloured = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const COLORREF c = image.At(x, y);
            const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            if (std::max({r, g, b}) - std::min({r, g, b}) > 60)
                ++coloured;
        }
    EXPECT_GT(coloured, 200) << image.Save("emoji");
}

// Arabic letters take their joining forms, shown right to left; Devanagari vowel signs and
// conjuncts make clusters that measure on their first character and share its caret place.
TEST(Shaping, LettersJoinAndClustersStayTogether) {
    if (!Installed(kNotoArabic) || !Installed(kNotoDevanagari))
        GTEST_SKIP() << "Noto Arabic and Devanagari are not installed";
    FontDc f(MakeLogFont(u"Liberation Sans", -40), 200, 60);

    const char16_t beh = u'\u0628';
    const Placement alone = Place(f.dc(), std::u16string(1, beh));
    ASSERT_EQ(alone.glyphs.size(), 1u);
    const Placement word = Place(f.dc(), std::u16string(3, beh));
    ASSERT_EQ(word.glyphs.size(), 3u);
    // Initial, medial and final forms: three different glyphs, none the isolated one.
    EXPECT_EQ(std::set<char16_t>(word.glyphs.begin(), word.glyphs.end()).size(), 3u);
    for (char16_t g : word.glyphs)
        EXPECT_NE(g, alone.glyphs[0]);
    // Right to left: the first letter stands last in display order, its caret at its right edge.
    EXPECT_EQ(word.order[0], 2u);
    EXPECT_EQ(word.order[2], 0u);
    EXPECT_EQ(word.caret[0], word.size.cx);
    EXPECT_GT(word.caret[1], word.caret[2]);

    // ka + vowel sign i: one cluster whose sign is drawn before the consonant.
    const Placement ki = Place(f.dc(), u"\u0915\u093F");
    ASSERT_EQ(ki.glyphs.size(), 2u);
    EXPECT_EQ(ki.dx[0], ki.size.cx);
    EXPECT_EQ(ki.dx[1], 0);
    EXPECT_EQ(ki.caret[1], ki.caret[0]);
    // ka + virama + ssa: a conjunct of fewer glyphs than characters.
    const Placement kssa = Place(f.dc(), u"\u0915\u094D\u0937");
    EXPECT_LT(kssa.glyphs.size(), 3u);
    EXPECT_EQ(kssa.dx[1] + kssa.dx[2], 0);
}

// HarfBuzz's own shaping of text over one face of a font file alone, its glyphs in display order.
std::vector<char16_t> ReferenceGlyphs(const char* file, int index, const std::u16string& text) {
    std::unique_ptr<hb_blob_t, decltype(&hb_blob_destroy)> blob(hb_blob_create_from_file(file), hb_blob_destroy);
    std::unique_ptr<hb_face_t, decltype(&hb_face_destroy)> face(hb_face_create(blob.get(), static_cast<unsigned>(index)),
                                                                hb_face_destroy);
    std::unique_ptr<hb_font_t, decltype(&hb_font_destroy)> font(hb_font_create(face.get()), hb_font_destroy);
    std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(), hb_buffer_destroy);
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(font.get(), buffer.get(), nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    std::vector<char16_t> glyphs;
    for (unsigned i = 0; i < count; ++i)
        glyphs.push_back(static_cast<char16_t>(infos[i].codepoint));
    return glyphs;
}

// A word of each script, asked for in a Latin face, comes out as HarfBuzz itself shapes it from
// the file of the face that fills in: joining forms, conjuncts, reordered vowel signs and marks.
TEST(Shaping, WordsMatchHarfBuzzsOwnShapingOfTheFillInFace) {
    const struct {
        const char* name;
        std::u16string text;
    } rows[] = {
        {"Arabic", u"\u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
        {"Hebrew with points", u"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD"},
        {"Devanagari", u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F"},
        {"Thai", u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35"},
    };
    FontDc f(MakeLogFont(u"Liberation Sans", -40), 400, 60);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto face = platform::fonts::FallbackFace(row.text[0], u"Liberation Sans", 0, FW_NORMAL, false);
        if (!face || face->path.empty()) {
            ADD_FAILURE() << "no face has the script (scripts/setup.sh installs the Noto faces)";
            continue;
        }
        EXPECT_EQ(Place(f.dc(), row.text).glyphs, ReferenceGlyphs(face->path.c_str(), face->index, row.text))
            << face->path;
    }
}

// Explicit advances move whole clusters: a joined word drawn at its own widths matches the call
// without advances pixel for pixel, and widening one cluster moves only what follows it.
TEST(Shaping, ExplicitAdvancesPlaceClusters) {
    if (!Installed(kNotoDevanagari))
        GTEST_SKIP() << "Noto Devanagari is not installed";
    const std::u16string text = u"\u0915\u093F\u0915\u093F";  // two clusters
    FontDc natural(MakeLogFont(u"Liberation Sans", -40), 200, 60);
    FontDc given(MakeLogFont(u"Liberation Sans", -40), 200, 60);
    const Placement p = Place(natural.dc(), text);
    ASSERT_TRUE(TextOutW(natural.dc(), 4, 4, text.data(), 4));
    ASSERT_TRUE(ExtTextOutW(given.dc(), 4, 4, 0, nullptr, text.data(), 4, p.dx.data()));
    EXPECT_TRUE(SamePixels(natural.Snapshot(), given.Snapshot()));

    FontDc wide(MakeLogFont(u"Liberation Sans", -40), 200, 60);
    std::vector<int> dx = p.dx;
    dx[0] += 30;
    ASSERT_TRUE(ExtTextOutW(wide.dc(), 4, 4, 0, nullptr, text.data(), 4, dx.data()));
    const auto image = wide.Snapshot();
    const int cluster = p.dx[0];
    // The first cluster stays where it was; a gap opens after it.
    EXPECT_EQ(testing_support::CountPixels(image, {4 + cluster + 4, 0, 4 + cluster + 26, 60}, RGB(255, 255, 255)), 22 * 60);
}

// Latin text the face covers keeps the widths of the measuring rules, kerning pairs and all:
// shaping must not move a line break of the documents.
TEST(Shaping, CoveredLatinTextKeepsItsWidths) {
    FontDc f(u"Liberation Serif", -256);
    const std::u16string text = u"AVATAR Toffee fi \u00E9t\u00E9 \u0416\u0438\u0437\u043D\u044C";
    int sum = 0;
    for (char16_t c : text)
        sum += f.Width(c);
    const Placement p = Place(f.dc(), text);
    EXPECT_EQ(p.size.cx, sum);
    for (std::size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(p.dx[i], f.Width(text[i])) << i;
}

// The per-character measuring calls keep their rule: a character the face lacks takes the
// default glyph's width there; only the text calls fill in from other faces.
TEST(Shaping, SymbolAndBuiltInFacesNeverFallBack) {
    HDC dc = platform::gdi::CreateRecordingDC(64, 64);
    LOGFONTW log = MakeLogFont(u"Quillora Box", -16);
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ old = SelectObject(dc, font);
    const std::u16string text = u"\u4F60\u597D";
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, text.data(), 2, &size));
    EXPECT_EQ(size.cx, 32);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

}  // namespace
