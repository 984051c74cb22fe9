#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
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
    EXPECT_NE(RunTool("qpdf --check '" + pdf + "' 2>&1").find("No syntax or stream encoding errors"), std::string::npos);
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
    Collected out;
    PdfWriter writer(out.Output());
    PageCanvas* page = writer.BeginPage(Letter());
    Line line(*cff, u"Outlines", 600, 1000, 400);
    page->Glyphs(At(cff, 400), line.glyphs, line.clusters, false);
    ASSERT_TRUE(writer.Finish());
    const std::string pdf = Save(out.bytes);
    EXPECT_NE(RunTool("qpdf --check '" + pdf + "' 2>&1").find("No syntax or stream encoding errors"), std::string::npos);
    EXPECT_NE(RunTool("pdftotext '" + pdf + "' -").find("Outlines"), std::string::npos);
    EXPECT_NE(RunTool("pdffonts '" + pdf + "'").find("+NimbusSans"), std::string::npos);
    // The "O" is drawn: ink on its left stroke (the em is 400 device pixels, 48 points; the
    // baseline 192 points down, the line starting 144 points in).
    bool ink = false;
    for (int x = 144; x < 144 + 16 && !ink; ++x) {
        const long p = Pixel(pdf, 72, x, 192 - 17);
        ink = p >= 0 && (p & 0xFF) < 0x40;
    }
    EXPECT_TRUE(ink);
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
