// The HTML writer and Save as Web Page: the texts the page is made of, small documents read
// from RTF and written as pages, the page's pictures beside it, and the corpus documents'
// pages compared with their text and read by an independent HTML parser.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "../../files/CorpusText.h"
#include "../../framework/ShownMainForm.h"
#include "../../files/EmfBytes.h"
#include "../../files/PictureFixtures.h"
#include "../../files/RtfTestSupport.h"
#include "../docx/DocxTestSupport.h"
#include "files/DocSave.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "formats/html/SaveAsWeb.h"
#include "formats/html/HtmlWriter.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "platform/Controls.h"
#include "platform/testing/GuiHarness.h"
#include "model/Borders.h"
#include "model/DocGraphic.h"
#include "model/ObjectHandles.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "platform/testing/OutsideTools.h"
#include "platform/testing/Testing.h"
#include "shell/settings/Options.h"

namespace {

using formats::CharFormatToCss;
using formats::HtmlEscapeAttr;
using formats::HtmlEscapeText;
using formats::ParFormatToCss;
using formats::TwipsToCssPoints;

using rtf_testing::ReadRtfText;

// Wraps an RTF fragment in a whole document. The empty first entry of the colour table is the
// automatic colour, so \cf1 is red and \cf2 is blue; \f0 is Times New Roman and \f1 Arial. The
// space after \plain ends that control word, so the fragment may begin with plain text. Its braces
// must balance, because the last one added here closes the document.
std::string HtmlRtf(const std::string& body) {
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}"
           "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\pard\\plain " + body + "}";
}

// The common path of these tests: RTF text is read into a document, SaveDocument writes the page
// into a temporary folder, and the page's bytes come back as a string to search. GoogleTest builds
// a new fixture for each test, so pages and pictures of one test are not seen by the next.
class HtmlPages : public ::testing::Test {
protected:
    // SaveDocument reaches the HTML writer through this registration, so it must come before the
    // first Write.
    void SetUp() override { formats::RegisterHtmlWriter(); }

    // Writes the document through the save dispatcher's HTML flag and returns the page.
    std::string Write(model::TDoc& doc, bool clipboard = false, const std::string& name = "page.htm") {
        // The format stays PlainText; the Html flag is what turns the save into a page. The name
        // matters when a test keeps several pages in the folder, since a second Write under one
        // name replaces the first page. A failed save is recorded without ending the test, so the
        // caller's own checks still run on whatever was read.
        const std::string path = folder_.File(name);
        files::SaveOptions options;
        options.format = model::DocFormat::PlainText;
        options.flags = files::SaveFlag::Html | files::SaveFlag::Copy;
        options.clipboard = clipboard;
        options.silent = true;
        EXPECT_EQ(files::SaveDocument(doc, options, Utf8ToWide(path)), 0);
        return testing_support::ReadFile(path);
    }
    // The document is gone when this returns. A test that needs to look at the document after the
    // save, or to change it first, calls ReadRtfText and Write itself.
    std::string Page(const std::string& body, bool clipboard = false) {
        auto doc = ReadRtfText(HtmlRtf(body));
        return Write(*doc, clipboard);
    }

    rtf_testing::FixedFonts fonts_;
    testing_support::TempFolder folder_;
};

// What lies between <body> and </body>.
std::string Body(const std::string& page) {
    // The body tag may carry attributes such as a background colour, so its end is looked for from
    // "<body" onwards, and the 3 steps over the ">" and the line break after it.
    const std::size_t from = page.find(">\r\n", page.find("<body")) + 3;
    return page.substr(from, page.find("</body>") - from);
}

// Hits do not overlap: the search goes on behind each one, so "aa" is found once in "aaa". The
// part must not be empty, as the search would then stay at one place for ever.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST(HtmlTexts, EscapingPointsAndColours) {
    // A browser folds a run of spaces into one. All but the last of a run therefore become
    // no-break spaces: two spaces give one of them and a space, three give two and a space. The
    // last stays ordinary so that the line can still break there.
    EXPECT_EQ(HtmlEscapeText(u"a  b"), "a\u00A0 b");
    EXPECT_EQ(HtmlEscapeText(u"a   b"), "a\u00A0\u00A0 b");
    // Text and attribute values have their own rules: in text the angle brackets are escaped and
    // the quote stays, in an attribute the quote is escaped and "<" stays.
    EXPECT_EQ(HtmlEscapeText(u"a < b & \"c\" >"), "a &lt; b &amp; \"c\" &gt;");
    // The ampersand too: a browser would read "&copy" in an attribute as a character reference.
    EXPECT_EQ(HtmlEscapeAttr(u"a < b & \"c\""), "a < b &amp; &quot;c&quot;");
    EXPECT_EQ(HtmlEscapeAttr(u"R&D &copy; 2020"), "R&amp;D &amp;copy; 2020");
    // A point is 20 twips and the result is rounded to a tenth: 283 / 20 = 14.15 gives 14.2pt, and
    // 1 / 20 = 0.05 gives 0.1pt rather than vanishing. Zero is written without a unit.
    const std::pair<int, const char*> points[] = {{720, "36pt"}, {283, "14.2pt"}, {0, "0"}, {1, "0.1pt"}, {-360, "-18pt"}};
    for (const auto& [twips, text] : points)
        EXPECT_EQ(TwipsToCssPoints(twips), text) << twips;
    // A colour that has an HTML name is written by that name, others as lower-case hexadecimal
    // digits. The automatic colour comes out as the digits of black, not as the name.
    EXPECT_EQ(formats::HtmlColorName(RGB(255, 0, 0)), "red");
    EXPECT_EQ(formats::HtmlColorName(RGB(128, 128, 128)), "gray");
    EXPECT_EQ(formats::HtmlColorName(model::kAutoColor), "#000000");
    EXPECT_EQ(formats::HtmlColorName(RGB(0x12, 0x80, 0xFE)), "#1280fe");
    // A page address uses forward slashes and no bare spaces, so the backslash of a file path is
    // turned round and the space becomes %20.
    EXPECT_EQ(formats::HtmlUrlPath(u"a b\\c.png"), u"a%20b/c.png");
}

TEST(HtmlTexts, LineSpacingRules) {
    // The spacing is read together with the multiple flag. With the flag set, 240 stands for one
    // line, so 360 / 240 = 1.5. Without it the value is in twips, and a negative one means an
    // exact height: -240 is 240 / 20 = 12 points.
    struct Case {
        int spacing, multiple;
        const char* css;
    };
    const Case cases[] = {
        {-240, 0, "line-height:12pt"},  // exactly 12 pt
        {240, 1, "line-height:1"},      // single
        {360, 1, "line-height:1.5"},
        {240, 0, "line-height:1"},      // at least 12 pt
    };
    for (const Case& c : cases) {
        // The format starts with no attribute settled, and such attributes write no CSS. That is
        // why the whole string can be compared: it holds nothing but what the test set.
        model::ParFormat format = model::AllMixedParFormat();
        model::SetParFormatAttr(format, model::ParAttr::LineSpacing, c.spacing);
        model::SetParFormatAttr(format, model::ParAttr::LineSpacingMultiple, c.multiple);
        EXPECT_EQ(ParFormatToCss(format), c.css) << c.spacing;
    }
    // The order of the rules is the writer's own and not the order of setting: the alignment is
    // set last here and written first.
    model::ParFormat format = model::AllMixedParFormat();
    model::SetParFormatAttr(format, model::ParAttr::SpaceBefore, 720);
    model::SetParFormatAttr(format, model::ParAttr::Alignment, 1);
    EXPECT_EQ(ParFormatToCss(format), "text-align:center;margin-top:36pt");
}

TEST(HtmlTexts, CharacterMarkup) {
    // With false as the second argument the result is a pair of tag strings to put round the text,
    // with true it is CSS rules alone. The two forms differ in more than shape: superscript is a
    // sup element in the one and a vertical-align rule in the other. Shadow has no tag of its own
    // and is shown as bold.
    model::CharFormat shadow = model::AllMixedCharFormat();
    shadow[model::CharSlot::Shadow] = 1;
    EXPECT_EQ(CharFormatToCss(shadow, false, 24).opener, "<b>");
    model::CharFormat emboss = model::AllMixedCharFormat();
    emboss[model::CharSlot::Emboss] = 1;
    EXPECT_EQ(CharFormatToCss(emboss, true, 24).css, "color:#000000");
    model::CharFormat super = model::AllMixedCharFormat();
    super[model::CharSlot::VertAlign] = 1;
    // The size is in half-points, so 20 is 10pt. The raised text is set at 80 % of that, 8pt, in a
    // span inside the sup element, while the outer span keeps the full size. The closer must undo
    // the opener's three tags in reverse order.
    super[model::CharSlot::Size] = 20;
    const formats::HtmlCharMarkup markup = CharFormatToCss(super, false, 24);
    EXPECT_EQ(markup.opener, "<span style=\"font-size:10pt\"><sup><span style=\"font-size:8pt;\">");
    EXPECT_EQ(markup.closer, "</span></sup></span>");
    EXPECT_EQ(CharFormatToCss(super, true, 24).css, "font-size:10pt;vertical-align:super");
}

TEST(HtmlTexts, Borders) {
    // Border widths are in twips: 20 is 1pt and 10 is 0.5pt. The 40 in the solid border is its
    // distance from the text; it does not show in the border rule, as InnerSpaceToCss writes
    // padding separately. The inset border drops its blue, so only width and style are written.
    model::Border solid{20, 1, RGB(255, 0, 0), 40, {}};
    model::Border none{0, model::kBorderNone, model::kAutoColor, 0, {}};
    model::Border inset{10, 27, RGB(0, 0, 255), 0, {}};
    EXPECT_EQ(formats::BorderSideToCss(solid, "border-top"), "border-top:1pt solid red;");
    EXPECT_EQ(formats::BorderSideToCss(none, "border"), "border:none;");
    EXPECT_EQ(formats::BorderSideToCss(inset, "border"), "border:0.5pt inset;");
    // Four equal sides fold into one rule. Otherwise each side is written, and the expected text
    // shows the order of the arguments: left, right, top, bottom, with the second one being the
    // side that has no border.
    EXPECT_EQ(formats::BorderBoxToCss(solid, solid, solid, solid), "border:1pt solid red;");
    EXPECT_EQ(formats::BorderBoxToCss(solid, none, solid, solid),
              "border-left:1pt solid red;border-right:none;border-top:1pt solid red;border-bottom:1pt solid red;");
    // The arguments come as left, right, top, bottom, but CSS lists padding as top, right, bottom,
    // left. So 100 and 40 twips, 5pt and 2pt, end up in the last and the second place.
    EXPECT_EQ(formats::InnerSpaceToCss(100, 100, 100, 100), "padding:5pt;");
    EXPECT_EQ(formats::InnerSpaceToCss(100, 40, 0, 0), "padding:0 2pt 0 5pt;");
}

TEST_F(HtmlPages, FrameHeadAndBaseStyle) {
    const std::string page = Page("\\f1\\fs24\\sa120 Hello\\par World\\par");
    // Searching backwards from position 0 can only match at the very start, so this tests a
    // prefix.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n", 0), 0u) << page;
    // The p rule in the head carries the formatting most of the text shares. Here both paragraphs
    // have it, with \sa120 as 6pt and \fs24 as 12pt, so they are written below as bare p tags with
    // no style of their own.
    const std::regex style("<style>p\\{([^}]*)\\}</style>");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(page, match, style)) << page;
    for (const char* rule : {"margin-top:0", "margin-bottom:6pt", "font-family:Arial", "font-size:12pt"})
        EXPECT_NE(match[1].str().find(rule), std::string::npos) << rule << " in " << match[1];
    EXPECT_NE(page.find("<p>Hello</p>\r\n<p>World</p>"), std::string::npos) << page;
    // The two closing tags and the line break between them are 7 + 2 + 7 = 16 characters; nothing
    // may follow them.
    EXPECT_EQ(page.substr(page.size() - 16), "</body>\r\n</html>");
    EXPECT_EQ(page.find("<hr"), std::string::npos);  // no notes, no rule
}

// Text in one family counts for the page's font whatever character set each run is in: Arial
// in two sets outweighs the Times New Roman run longer than either.
TEST_F(HtmlPages, TheBaseFontCountsAFamilyInEveryCharacterSet) {
    // The Times run has 6 letters and each Arial run has 4. Counted by font table entry Times
    // would win with 6 against 4; counted by family Arial wins with 8 against 6.
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}{\\f2\\fcharset204 Arial;}}"
                            "\\pard\\plain\\f0 abcdef\\f1 wxyz\\f2 \\'e0\\'e1\\'e2\\'e3\\par}";
    auto doc = ReadRtfText(rtf);
    const std::string page = Write(*doc);
    const std::regex style("<style>p\\{([^}]*)\\}</style>");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(page, match, style)) << page;
    EXPECT_NE(match[1].str().find("font-family:Arial"), std::string::npos) << match[1];
}

TEST_F(HtmlPages, ClipboardPagesCarryTheFragmentComments) {
    // A clipboard page has no document type line. The markers stand just inside the body, so that
    // a program pasting the page can tell the copied part from the frame round it.
    const std::string page = Page("Hello\\par", true);
    EXPECT_EQ(page.find("<!DOCTYPE"), std::string::npos);
    EXPECT_NE(page.find("<!--StartFragment-->\r\n\r\n"), std::string::npos);
    EXPECT_NE(page.find("\r\n<!--EndFragment-->\r\n</body>"), std::string::npos);
}

TEST_F(HtmlPages, SpacesBreaksAndEmptyParagraphs) {
    // The first space after \line only ends the control word, so three are left at the start of
    // the new line. There all three become no-break spaces, as a browser drops ordinary spaces
    // after a break, while between "a" and "b" the last one stays ordinary.
    const std::string body = Body(Page("a  b\\line    c < d & \"e\"\\par\\par"));
    EXPECT_NE(body.find("a\u00A0 b<br>&nbsp;&nbsp;&nbsp;c &lt; d &amp; \"e\"</p>"), std::string::npos) << body;
    // The second \par makes an empty paragraph. It is given a no-break space, because a browser
    // shows a p element without content at no height.
    EXPECT_NE(body.find("<p>&nbsp;</p>"), std::string::npos) << body;
    // A break directly before another break or the paragraph's end keeps its line with a
    // no-break space; the special characters are written as their characters or entities.
    const struct {
        const char* rtf;
        const char* html;
    } cases[] = {
        {"f\\line\\par", "f<br>&nbsp;</p>"},
        {"g\\line\\line h\\par", "g<br>&nbsp;<br>h</p>"},
        {"n\\~o\\_p\\-q\\emdash r\\endash s\\par", "n&nbsp;o\u2011p&shy;q\u2014r\u2013s</p>"},
    };
    // Each case is a page of its own, written over the previous one under the same name.
    for (const auto& c : cases) {
        const std::string page = Body(Page(c.rtf));
        EXPECT_NE(page.find(c.html), std::string::npos) << c.rtf << "\n" << page;
    }
}

TEST_F(HtmlPages, CharacterFormattingNestsInOneSpan) {
    // The colour goes into one outer span, with the bold and italic tags inside it. The raised
    // text is at RTF's default size of 12pt, and 80 % of that is 9.6pt.
    const std::string body = Body(Page("plain {\\b\\i\\cf1 bold} {\\super up}\\par"));
    EXPECT_NE(body.find("<span style=\"color:red\"><b><i>bold</i></b></span>"), std::string::npos) << body;
    EXPECT_NE(body.find("<sup><span style=\"font-size:9.6pt;\">up</span></sup>"), std::string::npos) << body;
}

// A drop cap floats left of its paragraph at its distance from the text, and only the letter
// is inside the floating span.
TEST_F(HtmlPages, ADropCapFloatsBesideItsParagraph) {
    // The drop cap is read from WordprocessingML, where the letter is a framed paragraph of its
    // own before the paragraph it belongs to. On the page both must come together in one. The
    // distance of 144 twips becomes a right margin of 7.2pt.
    docx_testing::DocxReading reading;
    const std::string run = "<w:r><w:t xml:space=\"preserve\">";
    ASSERT_TRUE(reading.ReadParts({{"word/document.xml",
        docx_testing::Body("<w:p><w:pPr><w:framePr w:dropCap=\"drop\" w:lines=\"3\" w:hSpace=\"144\"/></w:pPr>" + run +
                           "D</w:t></w:r></w:p><w:p>" + run + "rop cap</w:t></w:r></w:p>")}}));
    const std::string body = Body(Write(*reading.doc));
    EXPECT_NE(body.find("<span style=\"float:left;margin-right:7.2pt\">D</span>rop cap"), std::string::npos) << body;
    EXPECT_EQ(Count(body, "float:left"), 1u) << body;
}

TEST_F(HtmlPages, ParagraphFormatsDifferingFromTheBase) {
    // The first three paragraphs outnumber the fourth and so settle the base rule. The fourth then
    // lists just its differences from it: \li720 is 36pt of left margin, and \qc is the centring.
    const std::string body = Body(Page("one\\par two\\par three\\par\\qc\\li720 centred\\par"));
    EXPECT_NE(body.find("<p style=\"margin-left:36pt;text-align:center\">centred</p>"), std::string::npos) << body;
}

TEST_F(HtmlPages, BorderedAndShadedParagraphs) {
    // The border is written on a div round the paragraph, with 20 twips as 1pt. The \pard takes
    // the borders off again, so the div must close directly after "boxed" and leave the shaded
    // paragraph outside.
    const std::string body =
        Body(Page("\\brdrt\\brdrs\\brdrw20\\brdrb\\brdrs\\brdrw20\\brdrl\\brdrs\\brdrw20\\brdrr\\brdrs\\brdrw20 boxed\\par"
                  "\\pard\\cbpat1 shaded\\par"));
    EXPECT_NE(body.find("<div style=\"border:1pt solid black;padding:"), std::string::npos) << body;
    EXPECT_NE(body.find("boxed</p>\r\n</div>\r\n"), std::string::npos) << body;
}

TEST_F(HtmlPages, FootnotesLinkBothWays) {
    const std::string page = Page("Text{\\chftn{\\footnote\\pard\\plain{\\chftn} The note.}} more\\par");
    const std::string body = Body(page);
    // An empty paragraph and a short rule part the notes from the text; a page without notes has
    // no rule.
    EXPECT_NE(body.find("<p>&nbsp;</p>\r\n<hr align=\"left\" size=\"1\" width=\"33%\">\r\n"), std::string::npos) << body;
    // The first group is the anchor at the reference in the text, the second the anchor it links
    // to. The note must carry the second as its id and link back to the first. The match keeps
    // iterators into the body, so the string searched has to be a named one that lives as long as
    // the match.
    std::smatch reference;
    ASSERT_TRUE(std::regex_search(body, reference, std::regex("<a id=\"(_\\d+)\"></a><a href=\"#(_\\d+)\">1</a>"))) << body;
    EXPECT_NE(body.find("<a id=\"" + reference[2].str() + "\"></a>"), std::string::npos) << body;
    EXPECT_NE(body.find("<a href=\"#" + reference[1].str() + "\">1</a>"), std::string::npos) << body;
    EXPECT_LT(body.find("<hr"), body.find("The note."));
}

TEST_F(HtmlPages, HyperlinksAndBookmarks) {
    // Four cases in one paragraph. Blue underlined text is how a browser shows a link anyway, so
    // the first link needs no style; the red struck-out one does. In the third address the RTF
    // escape leaves a backslash before the quote, which makes the quote part of the address
    // instead of its end. The last is a bookmark with a quote in its name.
    const std::string body = Body(Page(
        "{\\field{\\*\\fldinst HYPERLINK \"http://example.org/a b\"}{\\fldrslt{\\ul\\cf2 plain link}}} "
        "{\\field{\\*\\fldinst HYPERLINK \"www.example.org\"}{\\fldrslt{\\cf1\\strike red link}}} "
        "{\\field{\\*\\fldinst HYPERLINK \"http://x.org/\\\\\"><script>\"}{\\fldrslt{\\ul\\cf2 bad}}} "
        "{\\*\\bkmkstart a\"b}mark{\\*\\bkmkend a\"b}\\par"));
    EXPECT_NE(body.find("<a href=\"http://example.org/a%20b\">plain link</a>"), std::string::npos) << body;
    EXPECT_NE(body.find("<a href=\"http://www.example.org\" style=\"color:red;text-decoration:line-through\">"),
              std::string::npos) << body;
    // Addresses and names are attribute values: a quote in them stays inside.
    EXPECT_EQ(body.find("\"><script>"), std::string::npos) << body;
    EXPECT_NE(body.find("<a id=\"a&quot;b\"></a>"), std::string::npos) << body;
}

TEST_F(HtmlPages, TableWithAVerticalMerge) {
    // The first cell opens a vertical merge and the cell below it continues that merge. HTML has
    // no continuing cell: the upper cell spans two rows and the lower one is left out.
    const std::string row1 =
        "\\trowd\\clvmgf\\cellx2000\\cellx4000\\pard\\intbl A\\cell B\\cell\\row";
    const std::string row2 =
        "\\trowd\\clvmrg\\cellx2000\\cellx4000\\pard\\intbl\\cell C\\cell\\row";
    const std::string body = Body(Page(row1 + row2 + "\\pard after\\par"));
    EXPECT_NE(body.find("<table style=\"border-spacing:0;border-collapse:collapse;"), std::string::npos) << body;
    EXPECT_EQ(Count(body, "rowspan=\"2\""), 1u) << body;
    // The second row starts at the first row tag behind the end of the first row. It must hold a
    // single cell, the one with C; a cell written for the merged place would push C one column to
    // the right.
    const std::size_t second = body.find("<tr", body.find("</tr>"));
    ASSERT_NE(second, std::string::npos) << body;
    const std::string secondRow = body.substr(second, body.find("</tr>", second) - second);
    EXPECT_EQ(Count(secondRow, "<td"), 1u) << body;
    EXPECT_NE(secondRow.find(">C</p>"), std::string::npos) << body;
    EXPECT_NE(body.find("</table>\r\n<p>after</p>"), std::string::npos) << body;
}

TEST_F(HtmlPages, RowsWithDifferentEdgesGetSpacersAndASizingRow) {
    // The rows' edges lie at 0, 2000, 4000 and at 1000, 3000, 5000 twips. Together they cut the
    // table into five columns of 1000, so each cell covers two, the first row falls one column
    // short on the right and the second starts one column in. Empty cells without borders fill
    // those places, and a row of no height carries the column widths.
    const std::string body = Body(Page("\\trowd\\cellx2000\\cellx4000\\pard\\intbl a\\cell b\\cell\\row"
                                       "\\trowd\\trleft1000\\cellx3000\\cellx5000\\pard\\intbl c\\cell d\\cell\\row"
                                       "\\pard\\par"));
    EXPECT_NE(body.find("border:none\"></td>"), std::string::npos) << body;
    EXPECT_NE(body.find("colspan="), std::string::npos) << body;
    EXPECT_NE(body.find("<tr style=\"height:0;border:none\">"), std::string::npos) << body;
}

TEST_F(HtmlPages, ListNumbersAreText) {
    // In the level text \'02 is the length, \'00 the place of the number and "." the character
    // after it. The second paragraph has no \pard before it, so it stays in the list and counts on
    // to 2. The numbers are looked for as plain text in the body and the first must stand before
    // its paragraph's words.
    const std::string body = Body(Page(
        "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}"
        "{\\levelnumbers\\'01;}}\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
        "\\ls1 first\\par second\\par"));
    EXPECT_NE(body.find("1."), std::string::npos) << body;
    EXPECT_LT(body.find("1."), body.find("first")) << body;
    EXPECT_NE(body.find("2."), std::string::npos) << body;
}

// A bullet of a symbol font is a picture before its text: a browser has no Symbol face, and the
// private-use character it stands for shows as an empty box.
TEST_F(HtmlPages, ASymbolBulletIsAPictureBeforeItsText) {
    // RTF writes characters above 32767 as negative numbers: -3913 + 65536 = 61623, which is
    // U+F0B7. The question mark behind it is the substitute for readers without Unicode. The page
    // must not hold that character, whose UTF-8 form is the three bytes searched for below.
    auto doc = ReadRtfText(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f2\\fcharset2 Symbol;}}"
        "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\u-3913 ?;}"
        "{\\levelnumbers;}\\f2\\fi-360\\li720}\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
        "\\pard\\plain\\fi-360\\li720\\ls1 first\\par}");
    const std::string body = Body(Write(*doc));
    EXPECT_EQ(body.find("\xEF\x82\xB7"), std::string::npos) << body;  // U+F0B7
    const std::size_t picture = body.find("<img alt=\"\" src=\"symbol");
    ASSERT_NE(picture, std::string::npos) << body;
    EXPECT_LT(picture, body.find("first")) << body;
}

}  // namespace

namespace {

// A picture of the PNG fixture, in RTF.
std::string HtmlPictureRtf() {
    // The picture is 4 by 3 pixels, and its goal size of 60 by 45 twips is the same size at 96
    // pixels to the inch, where a pixel is 15 twips. Pages that keep the picture's own size
    // therefore say width 4 and height 3.
    return "{\\pict\\pngblip\\picw4\\pich3\\picwgoal60\\pichgoal45 " +
           picture_fixtures::Hex(picture_fixtures::PngBytes(4, 3)) + "}";
}

TEST_F(HtmlPages, AGreyCentredHalfWidthRule) {
    auto doc = ReadRtfText(HtmlRtf("x\\par"));
    // The rule is built by hand as a shape with the horizontal line properties. The width is in
    // tenths of a percent, so 500 is 50 %. With centring, the other 50 % is shared between the two
    // margins, which gives the 25 % on each side.
    auto shape = std::make_unique<model::TShape>(doc.get());
    model::SetDefaultHorizontalLineProps(shape->Props());
    shape->Props().SetProp(model::spPctHR, 500);
    shape->Props().SetProp(model::spAlignHR, 1);
    shape->Props().SetProp(model::spFillColor, static_cast<std::int32_t>(RGB(128, 128, 128)));
    // The document takes over the shape, and the paragraph refers to it by its handle alone.
    const std::uint32_t handle = doc->AddShape(std::move(shape))->Handle();
    model::TPar& par = *doc->Paragraph(0);
    // The tag is put straight into the paragraph's stream, past the usual editing calls. The plain
    // text is worked out from that stream, so it is rebuilt and the change announced before the
    // page is written.
    model::InsertParagraphTag(par.Stream(), 0, model::TagType::Shape, handle);
    par.RebuildPlainText();
    par.StreamChanged();
    const std::string body = Body(Write(*doc));
    EXPECT_NE(body.find("<hr style=\"width:50%;margin-left:25%;margin-right:25%;;height:1.5pt;background:gray;border:0\">"),
              std::string::npos) << body;
}

// For the tests of the web page export, which writes pictures to files of its own and can take the
// user through dialogs.
class WebPages : public HtmlPages {
protected:
    // The callbacks and the options belong to the whole process, not to the fixture. Without this
    // reset a later test would start with this one's choices, or call lambdas whose captured
    // variables are gone.
    void TearDown() override {
        formats::SetSaveAsWebUi({});
        Options().SepFldr = true;
        Options().BkClr = kNoValue;
        Options().BkImg.clear();
    }
    std::string PagePath() const { return folder_.File("Report.htm"); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(folder_.File(name)); }
};

TEST_F(WebPages, PicturesGoToTheFolderOfThePage) {
    // The same picture is used twice, and each use gets its own number and file.
    auto doc = ReadRtfText(HtmlRtf("one " + HtmlPictureRtf() + " two " + HtmlPictureRtf() + "\\par"));
    doc->fileName = Utf8ToWide(folder_.File("Report.rtf"));
    EXPECT_EQ(formats::SuggestedWebPageName(*doc), Utf8ToWide(folder_.File("Report.htm")));
    // A file of someone else's in the folder stays; a picture an earlier export left goes.
    std::filesystem::create_directories(folder_.File("Report_files"));
    testing_support::WriteFile(folder_.File("Report_files/notes.txt"), "mine");
    testing_support::WriteFile(folder_.File("Report_files/Img000007.png"), "old");
    formats::TSaveAsWebOptions options;
    ASSERT_EQ(formats::WriteWebPage(*doc, Utf8ToWide(PagePath()), options), 0);
    const std::string page = testing_support::ReadFile(PagePath());
    // The folder takes the page's name with "_files" after it, and the address is relative, so
    // page and folder can be moved together.
    EXPECT_NE(page.find("<img alt=\"\" src=\"Report_files/Img000001.png\" width=\"4\" height=\"3\">"), std::string::npos)
        << page;
    EXPECT_NE(page.find("src=\"Report_files/Img000002.png\""), std::string::npos) << page;
    // The PNG in the document is stored byte for byte, not decoded and encoded again.
    EXPECT_EQ(testing_support::ReadFile(folder_.File("Report_files/Img000001.png")), picture_fixtures::PngBytes(4, 3));
    EXPECT_TRUE(Exists("Report_files/notes.txt"));
    // The old export had a number this page does not reach, so overwriting alone would not have
    // removed it. It goes because its name has the form the export gives its pictures, while
    // notes.txt does not.
    EXPECT_FALSE(Exists("Report_files/Img000007.png"));
}

TEST_F(WebPages, WithoutTheFolderPicturesLieBesideThePageUnderFreeNames) {
    auto doc = ReadRtfText(HtmlRtf(HtmlPictureRtf() + "\\par"));
    // Beside the page a picture of that name may belong to anyone. So the export neither
    // overwrites nor deletes it but goes on to the next free number, here 2.
    testing_support::WriteFile(folder_.File("Img000001.png"), "taken");
    formats::TSaveAsWebOptions options;
    options.separateFolder = false;
    ASSERT_EQ(formats::WriteWebPage(*doc, Utf8ToWide(PagePath()), options), 0);
    const std::string page = testing_support::ReadFile(PagePath());
    EXPECT_NE(page.find("src=\"Img000002.png\""), std::string::npos) << page;
    EXPECT_EQ(testing_support::ReadFile(folder_.File("Img000001.png")), "taken");
    EXPECT_TRUE(Exists("Img000002.png"));
}

TEST_F(WebPages, TheBackgroundPictureIsTheFirstPicture) {
    auto doc = ReadRtfText(HtmlRtf(HtmlPictureRtf() + "\\par"));
    // The content is no real JPEG, so the test holds only if the file is copied as it is. The
    // upper-case extension is written in lower case. As the background takes number 1, the picture
    // in the text becomes number 2.
    const std::string paper = folder_.Write("Paper.JPG", "jpeg bytes");
    formats::TSaveAsWebOptions options;
    options.backgroundPicture = Utf8ToWide(paper);
    options.backgroundColor = RGB(255, 255, 0);
    ASSERT_EQ(formats::WriteWebPage(*doc, Utf8ToWide(PagePath()), options), 0);
    const std::string page = testing_support::ReadFile(PagePath());
    EXPECT_NE(page.find("<body bgcolor=yellow background=\"Report_files/Img000001.jpg\">"), std::string::npos) << page;
    EXPECT_NE(page.find("src=\"Report_files/Img000002.png\""), std::string::npos) << page;
    EXPECT_EQ(testing_support::ReadFile(folder_.File("Report_files/Img000001.jpg")), "jpeg bytes");
}


// A picture bullet is as high as the page shows it: 85 % of its number's font (20 pt here),
// not the picture's own 60 × 45 twips; the picture in the text keeps its own size.
TEST_F(WebPages, PictureBulletsTakeTheSizeOfTheirNumbersFont) {
    // The number's font size \fs40 is in half-points, so 20pt. Of that 85 % is 17pt or 340 twips,
    // and 340 / 45 makes the scale of 756 % used below. The picture in the text is the same one
    // and shows that only the bullet is scaled.
    auto doc = ReadRtfText(HtmlRtf("{\\*\\listtable{\\*\\listpicture" + HtmlPictureRtf() +
                               "}{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\levelstartat1\\levelpicture0"
                               "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}\\fs40\\fi-360\\li720}\\listid1}}"
                               "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
                               "\\pard\\fi-360\\li720\\ls1 first " + HtmlPictureRtf() + "\\par"));
    formats::TSaveAsWebOptions options;
    ASSERT_EQ(formats::WriteWebPage(*doc, Utf8ToWide(PagePath()), options), 0);
    const std::string body = Body(testing_support::ReadFile(PagePath()));
    // 45 twips × 756 % = 340 twips = 23 pixels high; 60 twips wide → 30 pixels.
    const std::size_t bullet = body.find("width=\"30\" height=\"23\">");
    ASSERT_NE(bullet, std::string::npos) << body;
    EXPECT_LT(bullet, body.find("first")) << body;
    EXPECT_NE(body.find("width=\"4\" height=\"3\">", body.find("first")), std::string::npos) << body;
}
TEST_F(WebPages, TheCommandAsksThenWritesAndCancelRestores) {
    auto doc = ReadRtfText(HtmlRtf("Hello\\par"));
    doc->properties.title = u"From properties";
    formats::SaveAsWebUi ui;
    std::string error;
    // The dialog callback reads this through a reference, so one set of callbacks serves both
    // runs: the first is cancelled, the second accepted.
    bool cancel = true;
    std::vector<std::u16string> offeredTitles;
    ui.chooseFile = [&](model::TDoc&, std::u16string& path) { return path = Utf8ToWide(PagePath()), true; };
    // Stands in for the dialog and changes all three things it can reach: the page information,
    // the export options and the program's global options. It changes them before it answers, so a
    // cancel has something to undo.
    ui.editPage = [&](model::TDoc&, const std::u16string&, formats::TSaveAsWeb_Info& info, formats::TSaveAsWebOptions& options) {
        offeredTitles.push_back(info.title);
        info.title = u"A \"quoted\" <title>";
        info.author = u"Ann \"A\"";
        options.separateFolder = false;
        Options().SepFldr = false;
        return !cancel;
    };
    ui.showError = [&](const std::string& message) { error = message; };
    formats::SetSaveAsWebUi(ui);
    // After the cancel the stored information is empty again, the global option is back at true
    // and no page has been written.
    EXPECT_FALSE(formats::SaveAsWebPage(*doc));
    EXPECT_TRUE(formats::SaveAsWebInfo(*doc).title.empty());
    EXPECT_TRUE(Options().SepFldr);
    EXPECT_FALSE(Exists("Report.htm"));
    cancel = false;
    ASSERT_TRUE(formats::SaveAsWebPage(*doc));
    const std::string page = testing_support::ReadFile(PagePath());
    // The title is element text, so its quotes stay and its angle brackets are escaped. The author
    // is an attribute value, so its quotes are escaped.
    EXPECT_NE(page.find("<title>A \"quoted\" &lt;title&gt;</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<meta name=\"Author\" content=\"Ann &quot;A&quot;\">"), std::string::npos) << page;
    EXPECT_FALSE(Options().SepFldr);
    // The second run is offered the title from the document's properties again, not the one typed
    // before the cancel.
    EXPECT_EQ(offeredTitles, (std::vector<std::u16string>{u"From properties", u"From properties"}));
    // A background picture that is gone blocks the save.
    std::filesystem::remove(PagePath());
    // The picture is named in the options but does not exist in the folder. The command has to
    // report it and return false without leaving a page behind.
    Options().BkImg = Utf8ToWide(folder_.File("gone.png"));
    EXPECT_FALSE(formats::SaveAsWebPage(*doc));
    EXPECT_EQ(error, "Cannot open file \"" + folder_.File("gone.png") + "\".");
    EXPECT_FALSE(Exists("Report.htm"));
    // Drops what was kept for this document while the document still exists.
    formats::ForgetSaveAsWebInfo(*doc);
}

// The page shows every note at the end of its section and every heading open; the document
// gets its own settings back afterwards, also when the dialog is cancelled.
TEST_F(WebPages, NotesAndCollapsedHeadingsAreLaidOpenOnlyForTheExport) {
    // One heading with a body paragraph under it, and in that body a footnote, so that both
    // settings have something to act on.
    auto doc = ReadRtfText("{\\rtf1\\ansi\\fet0\\ftnbj\\pard\\outlinelevel0 Head\\par\\pard Body"
                           "{\\super\\chftn{\\footnote\\pard\\super\\chftn  A note\\par}}\\par}");
    ASSERT_GT(doc->StoryCount(model::Story::Footnotes), 0);
    // Sets the two things the export changes for its own time: a note position other than the end
    // of the section, which is 0, and a collapsed heading. The ranges are worked out from the
    // paragraph formats, so they must be marked dirty before the update finds the one range.
    doc->Section(0)->footnotes.position = 1;
    model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::Collapsed, 1);
    doc->MarkCollapsedRangesDirty();
    ASSERT_EQ(doc->UpdateCollapsedRanges(), 1);
    formats::SaveAsWebUi ui;
    // Starting at -1 makes the test fail if the dialog callback is never called, as both expected
    // values are 0.
    int positionSeen = -1, rangesSeen = -1;
    ui.chooseFile = [&](model::TDoc&, std::u16string& path) { return path = Utf8ToWide(PagePath()), true; };
    // The dialog is the moment to look: by then the document has been opened out for the export.
    // Returning false takes the cancel path, where both settings must come back just as after a
    // finished save.
    ui.editPage = [&](model::TDoc& d, const std::u16string&, formats::TSaveAsWeb_Info&, formats::TSaveAsWebOptions&) {
        positionSeen = d.Section(0)->footnotes.position;
        rangesSeen = d.UpdateCollapsedRanges();
        return false;
    };
    formats::SetSaveAsWebUi(ui);
    EXPECT_FALSE(formats::SaveAsWebPage(*doc));
    EXPECT_EQ(positionSeen, 0);
    EXPECT_EQ(rangesSeen, 0);
    EXPECT_EQ(doc->Section(0)->footnotes.position, 1);
    EXPECT_EQ(doc->UpdateCollapsedRanges(), 1);
    formats::ForgetSaveAsWebInfo(*doc);
}

TEST_F(WebPages, AFailedSaveLeavesTheOldPageWhole) {
    auto doc = ReadRtfText(HtmlRtf(HtmlPictureRtf() + "\\par"));
    // The test asks that the existing page be untouched, so a save that fails at its pictures must
    // not have begun to overwrite it.
    testing_support::WriteFile(PagePath(), "old page");
    // The picture folder's place is taken by a file: the picture cannot be written.
    testing_support::WriteFile(folder_.File("Report_files"), "in the way");
    formats::TSaveAsWebOptions options;
    EXPECT_NE(formats::WriteWebPage(*doc, Utf8ToWide(PagePath()), options), 0);
    EXPECT_EQ(testing_support::ReadFile(PagePath()), "old page");
}

// The page as another program reads it: xmllint's HTML parser, its complaints and the text.
struct Parsed {
    // False means that xmllint is not installed. The empty strings then say nothing about the
    // page, so callers look at this first.
    bool available = false;
    std::string errors;
    std::string text;
};

// Returns what the command prints to its standard output; error output comes along only if the
// command line redirects it. A pipe that cannot be opened gives an empty string, and the exit
// status is not passed on.
std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        // A pipe may hand over less than a full buffer at a time, so the bytes are appended by the
        // count read, until a read brings none.
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

Parsed ParseWithXmllint(const std::string& path) {
    Parsed parsed;
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
        return parsed;
    parsed.available = true;
    // Two runs keep the parser's complaints and the text apart: the first prints no document and
    // sends its messages into the output, the second throws the messages away and prints the text
    // of the body.
    parsed.errors = RunCommand("xmllint --html --noout '" + path + "' 2>&1");
    parsed.text = RunCommand("xmllint --html --xpath 'string(/html/body)' '" + path + "' 2>/dev/null");
    return parsed;
}

// Compared without white space, no-break spaces, soft hyphens and ASCII case.
std::string Comparable(std::string text) {
    // Zero-width spaces show nothing, as the document's text has them.
    for (const std::string_view invisible :
         {std::string_view("\xC2\xA0"), std::string_view("\xC2\xAD"), std::string_view("\xE2\x80\x8B")})
        for (std::size_t at = text.find(invisible); at != std::string::npos; at = text.find(invisible, at))
            text.replace(at, invisible.size(), " ");
    // The replacements come first, so that the spaces they leave are treated like any others here.
    text = corpus_text::Normalize(text);
    // Only the ASCII capitals are changed, by adding 32. The bytes of longer UTF-8 characters lie
    // outside that range and stay as they are.
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch + 32);
    return text;
}

TEST_F(HtmlPages, CorpusPagesParseAndKeepTheDocumentText) {
    const std::string manifest = testing_support::CorpusPath("MANIFEST.tsv");
    if (!std::filesystem::exists(manifest))
        GTEST_SKIP() << "no corpus";
    std::istringstream lines(testing_support::ReadFile(manifest));
    int compared = 0;
    for (std::string line; std::getline(lines, line);) {
        // The manifest has tab-separated columns, of which the path, the format and the outcome
        // are used. A line with fewer columns leaves the outcome empty and is passed over.
        std::istringstream fields(line);
        std::string path, format, source, licence, outcome;
        std::getline(fields, path, '\t');
        std::getline(fields, format, '\t');
        std::getline(fields, source, '\t');
        std::getline(fields, licence, '\t');
        std::getline(fields, outcome, '\t');
        if (outcome != "loads" || format != "rtf")
            continue;
        // The context is given a pointer into these bytes, so they must stay alive until the
        // reading is done. The order matters too: read, then the fix-ups after loading, then the
        // page.
        const std::string bytes = testing_support::ReadFile(testing_support::CorpusPath(path));
        model::TDoc doc(true);
        files::OpenContext open(doc, bytes.data(), bytes.size());
        ASSERT_TRUE(files::ReadRtf(open)) << path;
        files::RunPostLoadFixUps(open);
        const std::string page = Write(doc);
        // Every document is written under the same name, so its page has to be parsed before the
        // next round replaces it.
        const Parsed parsed = ParseWithXmllint(folder_.File("page.htm"));
        if (!parsed.available)
            GTEST_SKIP() << "xmllint is not installed";
        EXPECT_EQ(parsed.errors, "") << path;
        // HTML Tidy finds no errors (warnings are allowed: it would have us write newer markup).
        if (std::system("command -v tidy >/dev/null 2>&1") == 0) {
            // The options keep tidy to its messages without printing the page, so a search for the
            // word "Error:" is enough.
            const std::string tidy = RunCommand("tidy -e -q '" + folder_.File("page.htm") + "' 2>&1");
            EXPECT_EQ(tidy.find("Error:"), std::string::npos) << path << "\n" << tidy;
        }
        EXPECT_EQ(Comparable(parsed.text), Comparable(corpus_text::DocumentText(doc))) << path;
        ++compared;
    }
    // Guards against a run in which the filter let next to nothing through and the loop checked
    // almost no pages.
    EXPECT_GT(compared, 20);
}

}  // namespace

namespace {

// Runs the command with the program's real dialog over a shown main form. Only the file choice is
// replaced; the page editing callback stays unset, so the dialog itself opens and a DialogDriver
// plays the user.
class SaveAsWebDialog : public HtmlPages, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        // The override hides the base class's SetUp, so the HTML writer is registered only if it
        // is called here.
        HtmlPages::SetUp();
        ShowMainForm();
        formats::SaveAsWebUi ui;
        ui.chooseFile = [this](model::TDoc&, std::u16string& path) {
            // The path comes in holding the command's suggestion. It is kept for the test before
            // the answer is written over it.
            offered = path;
            path = Utf8ToWide(folder_.File("Report.htm"));
            return true;
        };
        formats::SetSaveAsWebUi(ui);
    }
    void TearDown() override {
        // The callback holds a pointer to this fixture, so it must be gone before the fixture is.
        formats::SetSaveAsWebUi({});
        Options().SepFldr = true;
        Options().BkClr = kNoValue;
        Options().BkImg.clear();
        CloseMainForm();
    }
    // A drop-down choice as the user ends it: the list closes on the item.
    static void ChooseItem(testing_support::FormDriver& f, const std::string& name, int index) {
        f.Choose(name, index);
        auto* combo = f.FindAs<TComboBox>(name);
        // Choosing an item from code does not make a combo box notify its parent. The message is
        // therefore sent by hand, with the control's id in the low word, the notification in the
        // high word and the control's handle as the other parameter.
        SendMessageW(GetParent(combo->Handle()), WM_COMMAND,
                     MAKEWPARAM(GetDlgCtrlID(combo->Handle()), CBN_SELENDOK), reinterpret_cast<LPARAM>(combo->Handle()));
    }
    std::u16string offered;
};

TEST_F(SaveAsWebDialog, TheDialogSetsThePageAndCancelKeepsEverything) {
    auto doc = ReadRtfText(HtmlRtf("Hello " + HtmlPictureRtf() + "\\par"));
    doc->fileName = Utf8ToWide(folder_.File("Report.rtf"));
    doc->properties.title = u"Annual";
    doc->properties.author = u"Ann";
    testing_support::DialogDriver driver;
    // The handler is set up first and runs once the command opens the dialog. It checks what the
    // dialog starts with, taken from the document's properties and the options, then changes three
    // settings and cancels.
    driver.OnModal("Save As Web Page", [](testing_support::FormDriver& f) {
        EXPECT_EQ(f.FindAs<TEdit>("TitleEdt")->GetTextW(), u"Annual");
        EXPECT_TRUE(f.IsChecked("SepFldrChkBx"));
        EXPECT_FALSE(f.IsEnabled("ClearPictBtn"));
        EXPECT_EQ(f.FindAs<TEdit>("PictEdit")->GetTextW(), u"(None)");
        f.SetText("KeywordsEdt", u"reports");
        ChooseItem(f, "BkColorCmbBx", 2);  // Yellow
        f.Click("SepFldrChkBx");
        f.PressCancel();
    });
    // None of the three changes may have outlived the cancel: the folder option, the background
    // colour and the keywords are as before.
    EXPECT_FALSE(formats::SaveAsWebPage(*doc));
    EXPECT_EQ(offered, Utf8ToWide(folder_.File("Report.htm")));
    EXPECT_TRUE(Options().SepFldr);
    EXPECT_EQ(Options().BkClr, kNoValue);
    EXPECT_TRUE(formats::SaveAsWebInfo(*doc).keywords.empty());

    // The same changes again, this time accepted. The single click turns the separate folder off
    // only because the cancelled round left the box ticked.
    driver.OnModal("Save As Web Page", [](testing_support::FormDriver& f) {
        f.SetText("KeywordsEdt", u"reports");
        ChooseItem(f, "BkColorCmbBx", 2);
        f.Click("SepFldrChkBx");
        f.PressOk();
    });
    ASSERT_TRUE(formats::SaveAsWebPage(*doc));
    // What went wrong inside the driver is collected there, so it has to be asked for.
    EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
    const std::string page = testing_support::ReadFile(folder_.File("Report.htm"));
    EXPECT_NE(page.find("<title>Annual</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("<meta name=\"keywords\" content=\"reports\">"), std::string::npos) << page;
    EXPECT_NE(page.find("<body bgcolor=yellow>"), std::string::npos) << page;
    // Without a separate folder the picture lies beside the page, so its address has no folder
    // part.
    EXPECT_NE(page.find("src=\"Img000001.png\""), std::string::npos) << page;
    EXPECT_FALSE(Options().SepFldr);
    EXPECT_EQ(Options().BkClr, static_cast<std::int32_t>(RGB(255, 255, 0)));
    formats::ForgetSaveAsWebInfo(*doc);
}

}  // namespace

namespace {

TEST_F(HtmlPages, OneSymbolCharacterInOneFormatIsOnePicture) {
    // Three symbol characters: two in the same format with ordinary text between them, and a bold
    // one. The first two share a picture file, so the page has three images but names the first
    // file twice.
    auto doc = ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f2\\fcharset2 Symbol;}}\\pard\\plain "
                           "a {\\f2 a}b{\\f2 a} {\\f2\\b a}\\par}");
    const std::string body = Body(Write(*doc));
    std::smatch first;
    ASSERT_TRUE(std::regex_search(body, first, std::regex("<img alt=\"\" src=\"(symbol\\d+\\.png)\">"))) << body;
    EXPECT_EQ(Count(body, "src=\"" + first[1].str() + "\""), 2u) << body;
    EXPECT_EQ(Count(body, "<img"), 3u) << body;  // the bold one is a picture of its own
    const std::string png = testing_support::ReadFile(folder_.File(first[1].str()));
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // In a PNG file 8 bytes of signature, 4 of length, 4 of chunk type, 8 of width and height and
    // 1 of bit depth come first. Byte 25 is therefore the colour type, and 3 means a palette.
    EXPECT_EQ(png[25], 3) << "a few colours are stored with a palette";
}

}  // namespace

namespace {

TEST_F(HtmlPages, TabsFillTheirLaidOutWidth) {
    const std::string body = Body(Page("\\tx2880\\tqr\\tldot\\tx7200 a\\tab b\\tab c\\par"));
    // The marks are found by their neighbours: "b" comes after the semicolon of a no-break space
    // and before the first leader dot, and "c" comes after the last dot. The stops are at 2
    // inches, without a leader, and at 5 inches, aligned right with dots.
    const std::size_t a = body.find("<p>a"), b = body.find(";b.", a), c = body.find(".c", b);
    ASSERT_NE(c, std::string::npos) << body;
    // About two inches of no-break spaces, then dots up to the right tab stop.
    EXPECT_GT(Count(body.substr(a, b - a), "&nbsp;"), 20u) << body;
    EXPECT_GT(Count(body.substr(b, c - b), "."), 30u) << body;
}

// Without fonts nothing is laid out: a tab, whatever its leader, is one no-break space.
TEST_F(HtmlPages, WithoutALayoutATabIsOneSpace) {
    // The document is read while the fonts are still there; only the writing happens without them.
    auto doc = ReadRtfText(HtmlRtf("\\tqr\\tldot\\tx7200 a\\tab b\\par"));
    model::TFontManager* const fonts = model::FontManager;
    model::FontManager = nullptr;
    const std::string body = Body(Write(*doc));
    // The font manager is global, so it is put back before the check and before the fixture cleans
    // up.
    model::FontManager = fonts;
    EXPECT_NE(body.find("a&nbsp;b"), std::string::npos) << body;
}

TEST_F(HtmlPages, ATabsLeaderIsCountedByItsCharactersWidthInTheFont) {
    // The same tab filled with dots and with underscores: in a Times face an underscore is twice
    // as wide as a dot, so half as many of them fill it.
    const std::string body = Body(Page("\\tqr\\tldot\\tx7200 \\tab x\\par\\pard\\tqr\\tlul\\tx7200 \\tab x\\par"));
    // The first paragraph's end parts the two leaders: dots are counted before it and underscores
    // after it.
    const std::size_t second = body.find("</p>");
    ASSERT_NE(second, std::string::npos) << body;
    const double dots = static_cast<double>(Count(body.substr(0, second), "."));
    const double lines = static_cast<double>(Count(body.substr(second), "_"));
    // Also keeps the division below from having zero underneath. The counts are whole characters,
    // so the ratio comes near 2 but need not hit it.
    ASSERT_GT(lines, 10.0) << body;
    EXPECT_NEAR(dots / lines, 2.0, 0.25) << body;
}

}  // namespace

namespace {

// LibreOffice's HTML import reads our pages of the corpus documents and finds their text.
TEST_F(HtmlPages, LibreOfficeReadsTheDocumentTextFromOurPages) {
    const std::string manifest = testing_support::CorpusPath("MANIFEST.tsv");
    if (!std::filesystem::exists(manifest))
        GTEST_SKIP() << "no corpus";
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice is not installed";
    std::istringstream lines(testing_support::ReadFile(manifest));
    std::vector<std::string> pages;
    std::vector<std::pair<std::string, std::string>> expected;  // corpus file, its text
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string path, format, source, licence, outcome;
        std::getline(fields, path, '\t');
        std::getline(fields, format, '\t');
        std::getline(fields, source, '\t');
        std::getline(fields, licence, '\t');
        std::getline(fields, outcome, '\t');
        if (outcome != "loads" || format != "rtf")
            continue;
        const std::string bytes = testing_support::ReadFile(testing_support::CorpusPath(path));
        model::TDoc doc(true);
        files::OpenContext open(doc, bytes.data(), bytes.size());
        ASSERT_TRUE(files::ReadRtf(open)) << path;
        files::RunPostLoadFixUps(open);
        // The number is the count of documents so far, so page i belongs to entry i of the
        // expected texts. The names must differ here, as all pages are converted in one call after
        // the loop.
        const std::string name = "page" + std::to_string(expected.size());
        Write(doc, false, name + ".htm");
        pages.push_back(folder_.File(name + ".htm"));
        expected.emplace_back(path, corpus_text::DocumentText(doc));
    }
    ASSERT_TRUE(testing_support::ConvertWithLibreOffice(pages, "txt:Text (encoded):UTF8", folder_.File("out"),
                                                        "HTML (StarWriter)"));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::string text = testing_support::ReadFile(folder_.File("out/page" + std::to_string(i) + ".txt"));
        // Matches at the start of the text only; the mark is three bytes long in UTF-8.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);  // the byte-order mark of the text export
        EXPECT_EQ(Comparable(text), Comparable(expected[i].second)) << expected[i].first;
    }
}

}  // namespace

namespace {

TEST_F(HtmlPages, AutomaticTextStaysReadableOnDarkShading) {
    // The second colour table makes colour 1 navy. The longer paragraph below outweighs the word
    // in the cell, so the base rule follows the unshaded text and the cell has to carry its white
    // in a span of its own.
    const std::string body = Body(Page("{\\colortbl;\\red0\\green0\\blue128;}"
                                       "\\trowd\\clcbpat1\\cellx3000\\pard\\intbl dark\\cell\\row"
                                       "\\pard most of the words stand here\\par"));
    EXPECT_NE(body.find("background:navy;"), std::string::npos) << body;
    EXPECT_NE(body.find("<span style=\"color:white\">dark</span>"), std::string::npos) << body;
}

}  // namespace

namespace {

// Names from the document go into attributes: a quote or a tag in them stays text.
TEST_F(HtmlPages, FontNamesCannotEndTheirAttributeOrTheStyleElement) {
    // The font's name holds a backslash, a quote, a closing style tag and an opening script tag.
    // It can reach the page in two places, the style attribute of a run and the style element in
    // the head. A browser does not decode entities inside a style element, so the escaping for
    // attributes would not be enough there.
    auto doc = ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Evil\\\\\"></style><script>x;}}\\pard\\plain "
                           "a {\\f1 b}\\par}");
    const std::string page = Write(*doc);
    EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
    EXPECT_EQ(page.find("\"></"), std::string::npos) << page;
    EXPECT_EQ(Count(page, "</style>"), 1u) << page;
}

TEST_F(HtmlPages, ClipboardPicturesAreAbsoluteAndTickNamed) {
    auto doc = ReadRtfText(HtmlRtf(HtmlPictureRtf() + "\\par"));
    const std::string page = Write(*doc, true, "clip.htm");
    std::smatch source;
    // Pasted text has no page to be relative to, so the address is a full file address. The number
    // has at least seven digits, where the pictures of a saved web page above have six. The group
    // holds the path behind the scheme, so the file can be looked for on disk.
    ASSERT_TRUE(std::regex_search(page, source, std::regex("src=\"file://([^\"]*/Img\\d{7,}\\.png)\""))) << page;
    EXPECT_TRUE(std::filesystem::exists(source[1].str())) << source[1];
    EXPECT_EQ(page.find("<!DOCTYPE"), std::string::npos);
}

}  // namespace

namespace {

// Automatic text in a shaded cell that is the most common text of the page: the base style is
// worked out before the table is written, and still takes the cell's shading into account.
TEST_F(HtmlPages, AutomaticTextOfAShadedCellIsReadableInTheBaseStyleToo) {
    const std::string page = Page("{\\colortbl;\\red0\\green0\\blue128;}"
                                  "\\trowd\\clcbpat1\\cellx6000\\pard\\intbl most of the words stand here\\cell\\row"
                                  "\\pard x\\par");
    // Only the head's rule is looked at here. Since the cell's text is the larger part, its white
    // becomes the base colour: the cell's paragraph needs no style, and the single "x" outside
    // carries the black instead.
    const std::string style = page.substr(page.find("<style>"), page.find("</style>") - page.find("<style>"));
    EXPECT_NE(style.find("color:white"), std::string::npos) << style;
    EXPECT_NE(Body(page).find("<p>most of the words stand here</p>"), std::string::npos) << Body(page);
    EXPECT_NE(Body(page).find("<span style=\"color:black\">x</span>"), std::string::npos) << Body(page);
}

// Automatic spacing is what the page shows: none at the top and foot of the text and between
// the items of one list, a line's worth elsewhere.
TEST_F(HtmlPages, AutomaticSpacingIsTheLaidOutSpacing) {
    // A browser lets the margins of neighbouring paragraphs overlap and shows the larger. So 14pt
    // under "one" and 14pt over "two" make one gap of 14pt, not 28pt. Between "two" and "three",
    // which are items of one list, both margins are 0.
    const std::string page =
        Page("{\\*\\listtable{\\list\\listid1{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}}}"
             "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
             "\\sbauto1\\saauto1 one\\par\\ls1 two\\par three\\par\\pard\\sbauto1\\saauto1 four");
    // "one" and "three": none above, a line's worth below: the base rule.
    EXPECT_NE(page.find("<style>p{margin-top:0;margin-bottom:14pt;"), std::string::npos) << page;
    EXPECT_NE(page.find("<p>one</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("<p>2.&nbsp;three</p>"), std::string::npos) << page;
    // "two" follows a paragraph of no list and precedes one of its own; "four" ends the text.
    EXPECT_NE(page.find("<p style=\"margin-top:14pt;margin-bottom:0\">1.&nbsp;two</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("<p style=\"margin-top:14pt;margin-bottom:0\">four</p>"), std::string::npos) << page;
}

// Symbol-font text copied to the clipboard becomes pictures, named by their full file address.
TEST_F(HtmlPages, ClipboardSymbolTextIsPictures) {
    // The two symbol characters are different, so each becomes a picture of its own.
    auto doc = ReadRtfText("{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f2\\fcharset2 Symbol;}}\\pard\\plain "
                           "a {\\f2 ab}\\par}");
    const std::string body = Body(Write(*doc, true, "clip.htm"));
    std::smatch source;
    ASSERT_TRUE(std::regex_search(body, source, std::regex("src=\"file://([^\"]*/symbol\\d+\\.png)\""))) << body;
    EXPECT_TRUE(std::filesystem::exists(source[1].str())) << source[1];
    EXPECT_EQ(Count(body, "<img"), 2u) << body;
}

}  // namespace

namespace {

// Writing lays the document out in draft view. A shown document gets its view back (and is
// laid out again when next drawn); a hidden copy keeps the layout made for the page.
TEST_F(HtmlPages, OnlyAShownDocumentGetsItsViewBack) {
    // The draft view is 1 and the document starts in 0. The hidden copy stays in draft view and
    // laid out; the shown one returns to 0, and the layout made for the page is discarded because
    // it does not fit that view.
    for (const bool hidden : {true, false}) {
        auto doc = ReadRtfText(HtmlRtf("a\\tab b\\par c\\par"), hidden);
        ASSERT_EQ(doc->viewMode, 0);
        Write(*doc);
        EXPECT_EQ(doc->viewMode, hidden ? 1 : 0) << hidden;
        EXPECT_EQ(doc->Paragraph(0)->IsLaidOut(), hidden) << hidden;
    }
}

}  // namespace

namespace {

// A document picture that holds an enhanced metafile, which a page cannot show as it is.
std::string EmfRtf() { return "{\\pict\\emfblip " + picture_fixtures::Hex(picture_fixtures::EmfBytes()) + "}"; }

// A metafile is drawn into a PNG beside the page; one that was not in memory before is let go
// again afterwards when pictures already use more memory than they may.
TEST_F(HtmlPages, AMetafileDecodedForThePageIsLetGoOverTheMemoryLimit) {
    for (const bool over : {false, true}) {
        auto doc = ReadRtfText(HtmlRtf("x " + EmfRtf() + "\\par"));
        ASSERT_EQ(doc->shapes.Count(), 1);
        // The document's list holds the shapes' handles, so the shape is looked up by its handle
        // and kind.
        auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc->shapes.GetInt(0)),
                                                                model::ModelObjectKind::Shape);
        ASSERT_NE(shape, nullptr);
        model::TDocGraphic& picture = shape->Picture();
        ASSERT_EQ(picture.Kind(), model::GraphicKind::Metafile);
        // Marks the picture as not in memory, so that writing the page has to decode it.
        picture.SetUnloaded(true);
        // Raises the counted picture memory to one byte over the limit without using any: limit +
        // 1 - total is added to the total. In the other round nothing is added and the decoded
        // picture may stay.
        const std::int64_t lift = over ? model::kPictureMemoryLimit + 1 - model::PictureMemoryTotal() : 0;
        model::AdjustPictureMemoryForTesting(lift);
        const std::string body = Body(Write(*doc));
        // The state is read before the counter is set back, and the counter is set back before the
        // first check that can end the test, so that later tests find the true total.
        const bool unloaded = picture.IsUnloaded();
        model::AdjustPictureMemoryForTesting(-lift);
        std::smatch source;
        ASSERT_TRUE(std::regex_search(body, source, std::regex("src=\"(Img\\d+\\.png)\""))) << body;
        EXPECT_EQ(testing_support::ReadFile(folder_.File(source[1].str())).substr(1, 3), "PNG");
        EXPECT_EQ(unloaded, over);
    }
}

}  // namespace
