// The Windows Write reader: files built in the test (no Linux program writes Write files) with a
// header paragraph, a picture paragraph, tabs, page breaks, line ends and a subscript run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../files/CorpusText.h"
#include "../files/RtfTestSupport.h"
#include "platform/testing/Testing.h"
#include "files/DocFormats.h"
#include "files/OpenContext.h"
#include "formats/WriReader.h"
#include "model/DocGraphic.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Shapes.h"
#include "model/TabStops.h"

namespace {

std::string Le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(static_cast<std::uint16_t>(v)) + Le16(static_cast<std::uint16_t>(v >> 16)); }

// A property page: the first fc, runs given as (fcLim, FPROP bytes; empty for the defaults).
std::string PropertyPage(std::uint32_t first, const std::vector<std::pair<std::uint32_t, std::string>>& runs) {
    std::string page(128, '\0');
    page.replace(0, 4, Le32(first));
    std::size_t props = 60;  // FPROPs from offset 64
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& [limit, fprop] = runs[i];
        std::uint16_t bfprop = 0xFFFF;
        if (!fprop.empty()) {
            bfprop = static_cast<std::uint16_t>(props);
            page[4 + props] = static_cast<char>(fprop.size());
            page.replace(4 + props + 1, fprop.size(), fprop);
            props += 1 + fprop.size();
        }
        page.replace(4 + 6 * i, 6, Le32(limit) + Le16(bfprop));
    }
    page[127] = static_cast<char>(runs.size());
    return page;
}

using rtf_testing::Plain;

// A file of the text (from byte 128 on) with its character and paragraph property pages, a font
// table of Arial alone, and the header that points at them; a style sheet's name in the header
// marks the DOS word processor's files.
std::string AssembleFile(std::string text, const std::string& styleSheet, const std::string& characters,
                         const std::string& paragraphs) {
    const std::uint32_t fcMac = 128 + static_cast<std::uint32_t>(text.size());
    text.resize((text.size() + 127) / 128 * 128, '\0');
    const std::size_t charPage = 1 + text.size() / 128;
    std::string fonts(128, '\0');
    fonts.replace(0, 2, Le16(1));
    fonts.replace(2, 9, Le16(7) + std::string("\x02" "Arial\0", 7));
    std::string header(128, '\0');
    header.replace(0, 2, Le16(0xBE31));
    header.replace(4, 2, Le16(0xAB00));
    header.replace(14, 4, Le32(fcMac));
    header.replace(18, 2, Le16(static_cast<std::uint16_t>(charPage + 1)));
    header.replace(28, 2, Le16(static_cast<std::uint16_t>(charPage + 2)));
    header.replace(30, styleSheet.size(), styleSheet);
    header.replace(96, 2, Le16(static_cast<std::uint16_t>(charPage + 3)));
    return header + text + characters + paragraphs + fonts;
}

// A header paragraph, a picture paragraph with an empty Windows metafile, then two paragraphs in
// one paragraph run: a tab, a subscript run, a page break, a lone line feed.
std::string WriteFile() {
    const std::string wmf = Le16(1) + Le16(9) + Le16(0x300) + Le32(12) + Le16(0) + Le32(3) + Le16(0) + Le32(3) + Le16(0);
    std::string picture(40, '\0');
    picture.replace(0, 6, Le16(8) + Le16(2000) + Le16(1000));
    picture.replace(10, 4, Le16(1440) + Le16(720));
    picture.replace(32, 8, Le32(static_cast<std::uint32_t>(wmf.size())) + Le16(500) + Le16(1000));
    picture += wmf;
    const std::string head = "Head\r\n", body = "Hi\tthere\r\nx\fy\nz\r\n";
    const std::uint32_t pictureAt = 128 + static_cast<std::uint32_t>(head.size());
    const std::uint32_t bodyAt = pictureAt + static_cast<std::uint32_t>(picture.size());
    const std::uint32_t fcMac = bodyAt + static_cast<std::uint32_t>(body.size());
    // Running-head byte 16: 2 a header paragraph, 0x10 a picture paragraph.
    std::string headerPap(17, '\0'), picturePap(17, '\0');
    headerPap[0] = 61, headerPap[2] = 30, headerPap[16] = 2;
    picturePap[0] = 61, picturePap[2] = 30, picturePap[16] = 0x10;
    // The characters from "\tthere" on are lowered (a negative position) in font 0.
    return AssembleFile(head + picture + body, "",
                        PropertyPage(128, {{bodyAt + 2, ""}, {fcMac, std::string("\x01\x00\x18\x00\x00\xFE", 6)}}),
                        PropertyPage(128, {{pictureAt, headerPap}, {bodyAt, picturePap}, {fcMac, ""}}));
}

// A file of one paragraph of text in one run of each kind; pap gives the paragraph's properties
// (empty: the defaults), a style sheet's name in the header marks the DOS word processor's files.
std::string TextFile(const std::string& body, const std::string& styleSheet = "", const std::string& pap = "") {
    const std::uint32_t fcMac = 128 + static_cast<std::uint32_t>(body.size());
    return AssembleFile(body, styleSheet, PropertyPage(128, {{fcMac, ""}}), PropertyPage(128, {{fcMac, pap}}));
}

bool ReadWriBytes(model::TDoc& doc, const std::string& bytes) {
    files::OpenContext open(doc, bytes.data(), bytes.size());
    open.format = model::DocFormat::Write;
    return formats::ReadWri(open);
}

}  // namespace

TEST(WriReader, ParagraphsRunsAndPictures) {
    rtf_testing::FixedFonts fonts;
    model::TDoc doc(true);
    ASSERT_TRUE(ReadWriBytes(doc, WriteFile()));
    ASSERT_GE(doc.ParagraphCount(), 2);
    // The header paragraph is left out; the picture stands at the start of the next paragraph.
    EXPECT_EQ(Plain(*doc.Paragraph(0)), std::string("\x0aHi") + char(model::CharCode::Tab) + "there\x02");
    EXPECT_EQ(Plain(*doc.Paragraph(1)), std::string("x") + char(model::CharCode::PageBreak) + "yz\x02");
    ASSERT_EQ(doc.shapes.Count(), 1);
    auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc.shapes.GetInt(0)),
                                                            model::ModelObjectKind::Shape);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Props().naturalWidth, 1440);
    EXPECT_EQ(shape->Props().scaleX, 50);
    EXPECT_EQ(shape->Props().scaleY, 100);
    // The lowered run is subscript, in the font of the font table.
    int vertAlign = 0, font = -1;
    model::ForEachParagraphTag(*doc.Paragraph(0), [&](int, int, int type, std::uint32_t value) {
        if (type == model::CharSlot::VertAlign)
            vertAlign = static_cast<int>(value);
        if (type == model::CharSlot::Font)
            font = static_cast<int>(value);
        return true;
    });
    EXPECT_EQ(vertAlign, 2);
    EXPECT_EQ(font, model::FontManager->FindDocFontByName(u"Arial"));
}

TEST(WriReader, DamagedFilesEndCleanly) {
    rtf_testing::FixedFonts fonts;
    const std::string good = WriteFile();
    // A text end far past the file, property counts past their pages, a font table past the end.
    std::string farEnd = good, bigCounts = good, fontsBeyond = good;
    farEnd.replace(14, 4, Le32(0x7FFFFFFF));
    for (std::size_t page = 128; page + 128 <= bigCounts.size(); page += 128)
        bigCounts[page + 127] = static_cast<char>(0xFF);
    fontsBeyond.replace(28, 2, Le16(0x7FFF));
    for (const std::string* bytes : {&farEnd, &bigCounts, &fontsBeyond}) {
        model::TDoc doc(true);
        ReadWriBytes(doc, *bytes);
        EXPECT_GE(doc.ParagraphCount(), 1);
    }
    model::TDoc tiny(true);
    EXPECT_FALSE(ReadWriBytes(tiny, good.substr(0, 100)));
    // Those refused say why; a text that runs past the end would open cut short.
    const struct { const std::string bytes; const char16_t* detail; } refused[] = {
        {good.substr(0, 100), u"it is shorter than a Write file's header"},
        {farEnd, u"its text runs past the end of the file"},
    };
    for (const auto& c : refused) {
        model::TDoc doc(true);
        files::OpenContext open(doc, c.bytes.data(), c.bytes.size());
        open.format = model::DocFormat::Write;
        EXPECT_FALSE(formats::ReadWri(open));
        EXPECT_EQ(open.refusal.kind, files::RefusalKind::Damaged);
        EXPECT_EQ(open.refusal.detail, c.detail);
    }
}

// The Write files of the corpus: the one that loads opens with its title page as the reference
// shows it, the damaged ones end in a document or a clean failure. The whole text is not compared:
// the reference shows the file's box drawings in the OEM code page, its dot commands
// (".Begin Table C.") left out and its headers and footers on every page.
TEST(WriReader, CorpusFiles) {
    const std::string manifest = testing_support::CorpusPath("MANIFEST.tsv");
    if (!std::filesystem::exists(manifest))
        GTEST_SKIP() << "no corpus";
    rtf_testing::FixedFonts fonts;
    for (const char* name : {"wri/poi/MSWriteOld.wri", "bad/made/wri-bad-pointers.wri", "bad/made/wri-truncated.wri"}) {
        SCOPED_TRACE(name);
        const std::string path = testing_support::CorpusPath(name);
        model::TDoc doc(true);
        const bool ok = ReadWriBytes(doc, testing_support::ReadFile(path));
        if (std::string(name).starts_with("bad/"))
            continue;
        ASSERT_TRUE(ok);
        const std::string text = corpus_text::NormalizeWords(corpus_text::DocumentText(doc));
        const std::string expected = corpus_text::NormalizeWords(testing_support::ReadFile(path + ".ref.txt"));
        const std::size_t titlePage = expected.find("TABLE OF CONTENTS");
        ASSERT_NE(titlePage, std::string::npos);
        EXPECT_EQ(text.substr(0, titlePage), expected.substr(0, titlePage));
        EXPECT_NE(text.find("Radiopath"), std::string::npos);
    }
}

// Write's text is in the Windows code page; the DOS word processor's (whose files name a style
// sheet) in the OEM one: its box drawings stay box drawings and 0xFF is a no-break space.
TEST(WriReader, TextTakesTheCodePageOfItsProgram) {
    rtf_testing::FixedFonts fonts;
    const struct { const char* name; std::string styleSheet; std::u16string text; } cases[] = {
        {"Write", "", u"\u00C4\u00B3\u201A"},
        {"DOS", "NORMAL.STY", u"\u2500\u2502\u00E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::TDoc doc(true);
        ASSERT_TRUE(ReadWriBytes(doc, TextFile("\xC4\xB3\xFF\x82\r\n", c.styleSheet)));
        model::TPar& par = *doc.Paragraph(0);
        const std::u16string& wide = par.WideText();
        ASSERT_GE(wide.size(), 4u);
        EXPECT_EQ(std::u16string({wide[0], wide[1], wide[3]}), c.text);
        const bool noBreak = par.PlainText().Data()[2] == model::CharCode::NonBreakingSpace;
        EXPECT_EQ(noBreak, c.styleSheet != "");
    }
}

// Line heights in 240ths of a line are multiples; a negative one is a least height in twips.
TEST(WriReader, LineSpacingIsAMultipleOrALeastHeight) {
    rtf_testing::FixedFonts fonts;
    const struct { std::int16_t stored; int spacing, multiple; } cases[] = {{360, 360, 1}, {-280, 280, 0}};
    for (const auto& [stored, spacing, multiple] : cases) {
        SCOPED_TRACE(stored);
        std::string pap(12, '\0');
        pap[0] = 61, pap[2] = 30;
        pap.replace(10, 2, Le16(static_cast<std::uint16_t>(stored)));
        model::TDoc doc(true);
        ASSERT_TRUE(ReadWriBytes(doc, TextFile("text\r\n", "", pap)));
        const model::ParFormat& format = doc.Paragraph(0)->format;
        EXPECT_EQ(model::GetParFormatAttr(format, model::ParAttr::LineSpacing), spacing);
        EXPECT_EQ(model::GetParFormatAttr(format, model::ParAttr::LineSpacingMultiple), multiple);
    }
}

// Alignment, indents and tab stops of a paragraph run: the tab entries end at the first one of
// position 0, come out sorted, and any alignment bits make a decimal stop.
TEST(WriReader, ParagraphPropertiesGiveAlignmentIndentsAndTabs) {
    rtf_testing::FixedFonts fonts;
    std::string pap(22 + 4 * 4, '\0');
    pap[0] = 61, pap[1] = 2, pap[2] = 30;  // right-aligned
    pap.replace(4, 6, Le16(360) + Le16(720) + Le16(static_cast<std::uint16_t>(-360)));
    pap.replace(10, 2, Le16(240));
    pap.replace(22, 12, Le16(2880) + std::string("\x00\x00", 2) + Le16(1440) + std::string("\x03\x00", 2) + Le16(0) +
                            std::string("\x00\x00", 2));
    pap.replace(34, 4, Le16(4320) + std::string("\x00\x00", 2));  // after the end of the list
    model::TDoc doc(true);
    ASSERT_TRUE(ReadWriBytes(doc, TextFile("text\r\n", "", pap)));
    const model::ParFormat& format = doc.Paragraph(0)->format;
    EXPECT_EQ(model::GetParFormatAttr(format, model::ParAttr::Alignment), 2);
    EXPECT_EQ(model::GetParFormatAttr(format, model::ParAttr::RightIndent), 360);
    EXPECT_EQ(model::GetParFormatAttr(format, model::ParAttr::LeftIndent), 720);
    EXPECT_EQ(model::GetParFormatAttr(format, model::ParAttr::FirstIndent), -360);
    const model::TTabTable* tabs = model::TabManager().GetTabTable(model::GetParFormatAttr(format, model::ParAttr::Tabs));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->Count(), 2);
    EXPECT_EQ(model::UnpackTabStop(tabs->Stop(0)).position, 1440);
    EXPECT_EQ(model::UnpackTabStop(tabs->Stop(0)).alignment, model::taDecimal);
    EXPECT_EQ(model::UnpackTabStop(tabs->Stop(1)).position, 2880);
    EXPECT_EQ(model::UnpackTabStop(tabs->Stop(1)).alignment, model::taLeft);
}

// A paragraph flagged as a picture whose bytes are no picture data keeps its text.
TEST(WriReader, PictureParagraphWithoutPictureDataKeepsItsText) {
    std::string header(128, '\0');
    const std::string text = "Box\r\nEnd\r\n";
    const std::uint32_t fcMac = 128 + static_cast<std::uint32_t>(text.size());
    header.replace(0, 2, Le16(0xBE31));
    header.replace(4, 2, Le16(0xAB00));
    header.replace(14, 4, Le32(fcMac));
    header.replace(18, 2, Le16(3));
    std::string picturePap(17, '\0');
    picturePap[0] = 61, picturePap[2] = 30, picturePap[16] = 0x10;
    std::string body = text;
    body.resize(128, '\0');
    const std::string bytes = header + body + PropertyPage(128, {{fcMac, ""}}) +
                              PropertyPage(128, {{128 + 5, picturePap}, {fcMac, ""}});
    rtf_testing::FixedFonts fonts;
    model::TDoc doc(true);
    ASSERT_TRUE(ReadWriBytes(doc, bytes));
    EXPECT_EQ(Plain(*doc.Paragraph(0)), "Box\x02");
    EXPECT_EQ(doc.shapes.Count(), 0);
}
