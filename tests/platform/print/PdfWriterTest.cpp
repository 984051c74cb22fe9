#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <list>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fonts/FaceData.h"
#include "platform/print/FontSubset.h"
#include "platform/print/PdfWriter.h"
#include "platform/testing/Testing.h"

namespace {

using platform::fonts::FaceData;
using platform::fonts::FaceSource;
using platform::print::CanvasGlyph;
using platform::print::GlyphCluster;
using platform::print::GlyphFace;
using platform::print::PageCanvas;
using platform::print::PdfPageGeometry;
using platform::print::PdfWriter;
using testing_support::HasTool;
using testing_support::RunTool;
using testing_support::TempFolder;

std::shared_ptr<const FaceData> SystemFace(const std::string& family) {
    std::string path = RunTool("fc-match -f '%{file}' '" + family + "'");
    FaceSource source;
    source.path = path;
    return path.empty() ? nullptr : FaceData::Get(source);
}

// A face from a copy of a face's file with one table's directory entry changed: its tag
// renamed, or its length set. The copy lives as long as the program, as faces are kept by
// where their bytes are.
std::shared_ptr<const FaceData> PatchedFace(const std::string& path, const char* tag, const char* newTag,
                                            long newLength = -1) {
    static std::list<std::vector<std::uint8_t>> kept;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t>& bytes =
        kept.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t tables = bytes.size() < 12 ? 0 : (bytes[4] << 8) | bytes[5];
    for (std::size_t i = 0; i < tables && 12 + 16 * i + 16 <= bytes.size(); ++i) {
        std::uint8_t* record = bytes.data() + 12 + 16 * i;
        if (std::memcmp(record, tag, 4) != 0)
            continue;
        std::memcpy(record, newTag, 4);
        for (int k = 0; newLength >= 0 && k < 4; ++k)
            record[12 + k] = static_cast<std::uint8_t>(newLength >> (24 - 8 * k));
    }
    FaceSource source;
    source.memory = bytes;
    return FaceData::Get(source);
}

// A writer whose bytes gather in a string; writing fails once `room` bytes are taken.
struct Collected {
    std::string bytes;
    std::size_t room = std::string::npos;
    PdfWriter::Output Output() {
        return [this](const char* data, std::size_t size) {
            if (bytes.size() + size > room)
                return false;
            bytes.append(data, size);
            return true;
        };
    }
};

// A 600-dpi letter page with an inch of margin on the left and top.
PdfPageGeometry Letter() {
    PdfPageGeometry g;
    g.dpiX = g.dpiY = 600;
    g.offsetX = g.offsetY = 600;
    g.width = 3900;
    g.height = 5400;
    return g;
}

// Glyphs of text in a face, side by side from (x, y) at em pixels, one cluster per character.
struct Line {
    std::vector<CanvasGlyph> glyphs;
    std::vector<GlyphCluster> clusters;
    Line(const FaceData& face, std::u16string_view text, double x, double y, double em) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::uint16_t g = face.GlyphOf(text[i]);
            glyphs.push_back({g, x, y});
            clusters.push_back({1, text.substr(i, 1)});
            x += face.AdvanceUnits(g) * em / face.UnitsPerEm();
        }
    }
};

GlyphFace At(std::shared_ptr<const FaceData> face, double em) {
    GlyphFace f;
    f.face = std::move(face);
    f.xx = f.yy = em;
    return f;
}

// Pixel (x, y) of page 1 rendered at dpi, as 0xRRGGBB (-1 when it cannot be read).
long Pixel(const std::string& pdf, int dpi, int x, int y) {
    const std::string ppm = RunTool("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -x " + std::to_string(x) +
                                    " -y " + std::to_string(y) + " -W 1 -H 1 -singlefile '" + pdf + "'");
    int width = 0, height = 0, maxValue = 0, consumed = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3 || width != 1 ||
        height != 1 || ppm.size() < static_cast<std::size_t>(consumed) + 4)
        return -1;
    const std::size_t at = static_cast<std::size_t>(consumed) + 1;
    auto c = [&](int i) { return static_cast<unsigned char>(ppm[at + static_cast<std::size_t>(i)]); };
    return (c(0) << 16) | (c(1) << 8) | c(2);
}

// Whether any of the 16 points of row y from x on page 1 (at 72 dpi) is dark: a stroke's ink.
bool DarkAlong(const std::string& pdf, int x, int y) {
    for (int at = x; at < x + 16; ++at) {
        const long p = Pixel(pdf, 72, at, y);
        if (p >= 0 && (p & 0xFF) < 0x40)
            return true;
    }
    return false;
}

class PdfWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasTool("qpdf") || !HasTool("pdftotext") || !HasTool("pdffonts") || !HasTool("pdftoppm"))
            GTEST_SKIP() << "qpdf or poppler-utils missing";
        serif = SystemFace("Liberation Serif");
        if (!serif)
            GTEST_SKIP() << "Liberation Serif missing";
    }
    std::string Save(const std::string& bytes) { return folder.Write("out.pdf", bytes); }
    // A page of one line of text in a face, 400-pixel em, from an inch in at height y, its
    // glyphs placed by the advances of `placedBy`; the PDF's path.
    std::string OneLine(std::shared_ptr<const FaceData> face, const FaceData& placedBy, std::u16string_view text,
                        double y) {
        Collected out;
        PdfWriter writer(out.Output());
        PageCanvas* page = writer.BeginPage(Letter());
        Line line(placedBy, text, 600, y, 400);
        page->Glyphs(At(std::move(face), 400), line.glyphs, line.clusters, false);
        EXPECT_TRUE(writer.Finish());
        return Save(out.bytes);
    }
    static bool PassesChecker(const std::string& pdf) {
        return RunTool("qpdf --check '" + pdf + "' 2>&1").find("No syntax or stream encoding errors") !=
               std::string::npos;
    }

    TempFolder folder;
    std::shared_ptr<const FaceData> serif;
};

TEST_F(PdfWriterTest, PagesPassTheCheckerWithSubsetFontsTheirTextAndTheirPaint) {
    Collected out;
    PdfWriter writer(out.Output());
    writer.SetTitle(u"Report \u00e9t\u00e9");
    PageCanvas* page = writer.BeginPage(Letter());
    ASSERT_NE(page, nullptr);
    // A red square, and a tiled black and see-through stripe pattern in a clip.
    page->SetColour(0xFF0000);
    page->Rectangle(600, 600, 600, 600);
    page->Fill(false);
    page->Save();
    const RECT clip{1800, 600, 2400, 1200};
    page->ClipToRects({&clip, 1});
    const std::uint32_t stripes[4] = {0xFF000000u, 0xFF000000u, 0, 0};
    page->SetTiles(stripes, 2, 2, 0, 0);
    page->Rectangle(0, 0, 3900, 5400);
    page->Fill(true);
    page->Restore();
    // An outlined ellipse, dashed.
    page->Ellipse(3000, 600, 600, 600);
    page->SetColour(0x0000FF);
    page->Fill(false, true);
    page->SetColour(0x000000);
    const double dashes[2] = {20, 10};
    page->Stroke(4, dashes, platform::print::LineCap::Butt);
    // A green picture with a see-through right half.
    std::vector<std::uint32_t> picture(4 * 2);
    for (int i = 0; i < 8; ++i)
        picture[static_cast<std::size_t>(i)] = (i % 4) < 2 ? 0xFF00FF00u : 0;
    page->Image(picture.data(), 4, 2, 4, true, 600, 1800, 1200, 600, false);
    // Text, a rotated line, and a slanted bold line.
    page->SetColour(0x000000);
    Line plain(*serif, u"Quarterly figures", 600, 3000, 100);
    page->Glyphs(At(serif, 100), plain.glyphs, plain.clusters, false);
    GlyphFace turned = At(serif, 100);
    turned.xx = turned.yy = 0;
    turned.yx = -100;  // the baseline runs up the page
    turned.xy = 100;
    Line up(*serif, u"Sideways", 3000, 5000, 100);
    for (std::size_t i = 0; i < up.glyphs.size(); ++i) {
        up.glyphs[i].y = 5000 - (up.glyphs[i].x - 3000);
        up.glyphs[i].x = 3000;
    }
    page->Glyphs(turned, up.glyphs, up.clusters, false);
    GlyphFace styled = At(serif, 100);
    styled.syntheticBold = styled.syntheticItalic = true;
    Line bold(*serif, u"Bold claim", 600, 3400, 100);
    page->Glyphs(styled, bold.glyphs, bold.clusters, false);
    ASSERT_TRUE(writer.EndPage());
    page = writer.BeginPage(Letter());
    Line second(*serif, u"Second page", 600, 600, 100);
    page->Glyphs(At(serif, 100), second.glyphs, second.clusters, false);
    ASSERT_TRUE(writer.Finish());

    const std::string pdf = Save(out.bytes);
    EXPECT_TRUE(PassesChecker(pdf));
    const std::string info = RunTool("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("612 x 792"), std::string::npos) << info;
    EXPECT_NE(info.find("Report \xC3\xA9t\xC3\xA9"), std::string::npos) << info;
    const std::string text = RunTool("pdftotext -raw '" + pdf + "' -");
    for (const char* words : {"Quarterly figures", "Sideways", "Bold claim", "Second page"})
        EXPECT_NE(text.find(words), std::string::npos) << words << " in:\n" << text;
    const std::string fonts = RunTool("pdffonts '" + pdf + "'");
    EXPECT_NE(fonts.find("+LiberationSerif"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos) << fonts;

    // At 72 dpi a point is a pixel and the printable area starts at (72, 72); 600 device
    // pixels are 72 points. The red square's middle, the ellipse's, the picture's green and
    // see-through halves.
    EXPECT_EQ(Pixel(pdf, 72, 180, 180), 0xFF0000);
    EXPECT_EQ(Pixel(pdf, 72, 468, 180), 0x0000FF);
    EXPECT_EQ(Pixel(pdf, 72, 180, 324), 0x00FF00);
    EXPECT_EQ(Pixel(pdf, 72, 252, 324), 0xFFFFFF);
    // Stripes a device pixel high, black and see-through, average to grey; none outside the clip.
    const long grey = Pixel(pdf, 72, 324, 180);
    EXPECT_GT(grey & 0xFF, 0x30);
    EXPECT_LT(grey & 0xFF, 0xD0);
    EXPECT_EQ(Pixel(pdf, 72, 380, 180), 0xFFFFFF);
}

TEST_F(PdfWriterTest, OneGlyphDrawnForDifferentTextsReadsAsEachAndClustersReadWhole) {
    Collected out;
    PdfWriter writer(out.Output());
    PageCanvas* page = writer.BeginPage(Letter());
    // The space glyph stands for a space, then (as a picture's carrier) for "x"; a two-glyph
    // cluster reads as its one character, wherever its glyphs stand.
    const std::uint16_t space = serif->GlyphOf(u' '), a = serif->GlyphOf(u'a'), b = serif->GlyphOf(u'b');
    const CanvasGlyph words[] = {{a, 600, 600}, {space, 660, 600}, {b, 700, 600}};
    const GlyphCluster wordText[] = {{1, u"a"}, {1, u" "}, {1, u"b"}};
    page->Glyphs(At(serif, 100), words, wordText, true);
    const CanvasGlyph carried[] = {{space, 600, 900}};
    const GlyphCluster carriedText[] = {{1, u"x"}};
    page->Glyphs(At(serif, 100), carried, carriedText, true);
    const CanvasGlyph pair[] = {{b, 650, 1200}, {a, 600, 1200}};
    const GlyphCluster pairText[] = {{2, u"\u00e6"}};
    page->Glyphs(At(serif, 100), pair, pairText, true);
    ASSERT_TRUE(writer.Finish());
    const std::string text = RunTool("pdftotext -raw '" + Save(out.bytes) + "' -");
    EXPECT_NE(text.find("a b\nx\n\xC3\xA6"), std::string::npos) << text;
}

// A face of colour glyphs carries its characters, and glyphs it has no picture for (a face of
// COLR layers only) are drawn from their outlines.
TEST_F(PdfWriterTest, ColourFacesReadAsTheirTextAndGlyphsWithoutPicturesAreDrawn) {
    auto emoji = SystemFace("Noto Color Emoji");
    if (!emoji || !emoji->HasColorGlyphs())
        GTEST_SKIP() << "Noto Color Emoji missing";
    auto colr = PatchedFace(RunTool("fc-match -f '%{file}' 'Liberation Serif'"), "gasp", "COLR");
    ASSERT_TRUE(colr && colr->HasColorGlyphs());

    Collected out;
    PdfWriter writer(out.Output());
    PageCanvas* page = writer.BeginPage(Letter());
    const CanvasGlyph smile[] = {{emoji->GlyphOf(U'\U0001F600'), 600, 600}};
    const GlyphCluster smileText[] = {{2, u"\U0001F600"}};
    page->Glyphs(At(emoji, 200), smile, smileText, true);
    Line line(*colr, u"Ink", 600, 1200, 400);
    page->Glyphs(At(colr, 400), line.glyphs, line.clusters, true);
    ASSERT_TRUE(writer.Finish());
    const std::string pdf = Save(out.bytes);
    EXPECT_TRUE(PassesChecker(pdf));
    const std::string text = RunTool("pdftotext -raw '" + pdf + "' -");
    EXPECT_NE(text.find("\xF0\x9F\x98\x80\nInk"), std::string::npos) << text;
    // The picture shows (the em is 200 device pixels: 24 points from 144, 144), and the "I" of
    // the outlined line (48 points, its baseline at 216) leaves ink.
    const long face = Pixel(pdf, 72, 156, 136);
    EXPECT_NE(face, 0xFFFFFF);
    EXPECT_NE(face, -1);
    EXPECT_TRUE(DarkAlong(pdf, 144, 216 - 17));
}

// A face the subsetter cannot read (its advances' table cut to nothing) still prints its text:
// no empty font file is embedded.
TEST_F(PdfWriterTest, AFaceTheSubsetterRejectsStillPrints) {
    auto face = PatchedFace(RunTool("fc-match -f '%{file}' 'Liberation Serif'"), "hmtx", "hmtx", 0);
    if (!face)
        GTEST_SKIP() << "the damaged face is refused outright";
    // Placed by the sound face's advances: the damaged one has none.
    const std::string pdf = OneLine(face, *serif, u"Damaged", 1200);
    EXPECT_TRUE(PassesChecker(pdf));
    EXPECT_EQ(RunTool("qpdf --qdf --object-streams=disable '" + pdf + "' - | grep -c '/Length1 0 '"), "0\n");
    // A subset's tag is for an embedded file only: a font without one keeps its bare name.
    const std::string plain = RunTool("qpdf --qdf --object-streams=disable '" + pdf + "' -");
    const bool embedded = plain.find("/FontFile2") != std::string::npos;
    for (const char* key : {"/BaseFont /", "/FontName /"}) {
        const std::size_t at = plain.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        const std::string name = plain.substr(at, plain.find_first_of(" \n>", at + std::strlen(key)) - at);
        EXPECT_EQ(embedded, name.find('+') != std::string::npos) << name;
    }
    // The face gives no advances, so a reader spaces the letters out; they read in order.
    std::string text = RunTool("pdftotext '" + pdf + "' -");
    std::erase_if(text, [](char ch) { return ch == ' '; });
    EXPECT_NE(text.find("Damaged"), std::string::npos) << text;
    EXPECT_TRUE(DarkAlong(pdf, 144, 216 - 17));
}

// Glyphs far along a line drawn squeezed stand where they were put.
TEST_F(PdfWriterTest, GlyphsKeepTheirPlacesAlongASqueezedLine) {
    for (const double squeeze : {5.0 / 12, 1.0 / 12}) {
        Collected out;
        PdfWriter writer(out.Output());
        PageCanvas* page = writer.BeginPage(Letter());
        GlyphFace f = At(serif, 100);
        f.xx = 100 * squeeze;
        // "a" at the margin, "b" 4000 device pixels (480 points) on.
        const CanvasGlyph glyphs[] = {{serif->GlyphOf(u'a'), 0, 200}, {serif->GlyphOf(u'b'), 4000, 200}};
        const GlyphCluster text[] = {{1, u"a"}, {1, u"b"}};
        page->Glyphs(f, glyphs, text, true);
        ASSERT_TRUE(writer.Finish());
        const std::string boxes = RunTool("pdftotext -bbox '" + Save(out.bytes) + "' -");
        const std::size_t at = boxes.find(">b</word>");
        ASSERT_NE(at, std::string::npos) << boxes;
        const std::size_t word = boxes.rfind("xMin=\"", at);
        ASSERT_NE(word, std::string::npos);
        EXPECT_NEAR(std::stod(boxes.substr(word + 6)), 72 + 480, 0.05) << squeeze;
    }
}

TEST_F(PdfWriterTest, TextAClipHidesWhollyIsLeftOutAndTextItTouchesIsKept) {
    Collected out;
    PdfWriter writer(out.Output());
    PageCanvas* page = writer.BeginPage(Letter());
    // A row of fixed height shows one line and the tops of the next line's capitals (but not
    // its small letters, which the face's box would reach); further lines and a column beside
    // it are hidden, and after the row's clip is undone text shows again.
    page->Save();
    const RECT cell{500, 500, 1500, 700};
    page->ClipToRects({&cell, 1});
    const RECT narrower{400, 400, 1600, 1600};
    page->ClipToRects({&narrower, 1});  // the clip only narrows
    const struct {
        std::u16string_view text;
        double x, y;
    } runs[] = {{u"Shown", 520, 600}, {u"Sliver", 520, 760}, {u"ace", 1100, 760}, {u"Below", 520, 1000}, {u"Beside", 1800, 600}};
    for (const auto& run : runs) {
        const Line line(*serif, run.text, run.x, run.y, 100);
        page->Glyphs(At(serif, 100), line.glyphs, line.clusters, false);
    }
    page->Restore();
    const Line after(*serif, u"After", 520, 1300, 100);
    page->Glyphs(At(serif, 100), after.glyphs, after.clusters, false);
    ASSERT_TRUE(writer.Finish());
    const std::string text = RunTool("pdftotext -raw '" + Save(out.bytes) + "' -");
    for (const char* kept : {"Shown", "Sliver", "After"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in " << text;
    for (const char* hidden : {"ace", "Below", "Beside"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << " in " << text;
}

TEST_F(PdfWriterTest, FacesOfCffOutlinesAreRemadeAsTrueType) {
    auto cff = SystemFace("Nimbus Sans");
    if (!cff || cff->Sfnt().Has(platform::fonts::Tag("glyf")))
        GTEST_SKIP() << "no CFF-flavoured face";
    const std::string pdf = OneLine(cff, *cff, u"Outlines", 1000);
    EXPECT_TRUE(PassesChecker(pdf));
    EXPECT_NE(RunTool("pdftotext '" + pdf + "' -").find("Outlines"), std::string::npos);
    EXPECT_NE(RunTool("pdffonts '" + pdf + "'").find("+NimbusSans"), std::string::npos);
    // The "O" is drawn: ink on its left stroke (the em is 400 device pixels, 48 points; the
    // baseline 192 points down, the line starting 144 points in).
    EXPECT_TRUE(DarkAlong(pdf, 144, 192 - 17));
}

// Pages are packed while the next ones are drawn; the file still lists every object at its
// place, a picture drawn meanwhile included, and the pages in their order.
TEST_F(PdfWriterTest, ManyPagesWithAPictureAmongThemKeepTheirOrderAndPlaces) {
    Collected out;
    PdfWriter writer(out.Output());
    const std::uint32_t green[4] = {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
    for (int n = 1; n <= 12; ++n) {
        PageCanvas* page = writer.BeginPage(Letter());
        ASSERT_NE(page, nullptr);
        const std::u16string text = u"Sheet " + std::u16string(1, static_cast<char16_t>(u'a' + n - 1));
        Line line(*serif, text, 600, 600, 100);
        page->Glyphs(At(serif, 100), line.glyphs, line.clusters, false);
        if (n == 7)
            page->Image(green, 2, 2, 2, false, 600, 1800, 1200, 600, false);
        ASSERT_TRUE(writer.EndPage());
    }
    ASSERT_TRUE(writer.Finish());
    const std::string pdf = Save(out.bytes);
    const std::string check = RunTool("qpdf --check '" + pdf + "' 2>&1");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    const std::string text = RunTool("pdftotext -raw '" + pdf + "' -");
    std::size_t at = 0;
    for (int n = 1; n <= 12; ++n) {
        const std::string sheet = "Sheet " + std::string(1, static_cast<char>('a' + n - 1));
        const std::size_t found = text.find(sheet, at);
        ASSERT_NE(found, std::string::npos) << sheet << " in order in:\n" << text;
        at = found + sheet.size();
    }
}

TEST_F(PdfWriterTest, AFailingOutputIsReportedAtThePageAndAtTheEnd) {
    Collected out;
    out.room = 100;
    PdfWriter writer(out.Output());
    PageCanvas* page = writer.BeginPage(Letter());
    Line line(*serif, u"Lost", 600, 600, 100);
    page->Glyphs(At(serif, 100), line.glyphs, line.clusters, false);
    EXPECT_FALSE(writer.EndPage());
    EXPECT_TRUE(writer.Failed());
    EXPECT_FALSE(writer.Finish());
}

// A subset holds the glyphs drawn, numbered in order, and the parts of composite glyphs after
// them, with their outlines and advances.
TEST(FontSubsetTest, NumbersTheGlyphsDrawnAndBringsThePartsOfComposites) {
    auto face = SystemFace("DejaVu Sans");
    if (!face)
        GTEST_SKIP() << "DejaVu Sans missing";
    const std::uint16_t composite = face->GlyphOf(u'\u00e9'), x = face->GlyphOf(u'x');
    std::vector<std::uint16_t> glyphs{0, x, composite};
    const std::string subset = platform::print::SubsetTrueType(face->Sfnt(), glyphs);
    ASSERT_FALSE(subset.empty());
    ASSERT_GE(glyphs.size(), 4u);  // e and the accent came along
    EXPECT_EQ(glyphs[1], x);
    EXPECT_EQ(glyphs[2], composite);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(subset.data()),
                                 static_cast<FT_Long>(subset.size()), 0, &ft),
              0);
    EXPECT_EQ(ft->num_glyphs, static_cast<FT_Long>(glyphs.size()));
    for (std::size_t i = 1; i < glyphs.size(); ++i) {
        ASSERT_EQ(FT_Load_Glyph(ft, static_cast<FT_UInt>(i), FT_LOAD_NO_SCALE), 0) << i;
        EXPECT_GT(ft->glyph->outline.n_points, 0) << i;  // a composite's parts resolve
        EXPECT_EQ(ft->glyph->metrics.horiAdvance, face->AdvanceUnits(glyphs[i])) << i;
    }
    EXPECT_LT(subset.size(), face->Sfnt().File().size() / 20);
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
}

}  // namespace
