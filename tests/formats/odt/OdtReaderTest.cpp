// The ODT reader on small hand-written parts: names and values, styles and settings, lists, and
// the body's paragraphs, fields, notes, frames, tables and sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../../files/CorpusText.h"
#include "../../files/LayoutFonts.h"
#include "../../files/ModelDump.h"
#include "../../files/RtfTestSupport.h"
#include "../PagePainting.h"
#include "files/OpenContext.h"
#include "files/RtfWriter.h"
#include "files/XML.h"
#include "formats/odt/OdtReader.h"
#include "formats/odt/OdtVocabulary.h"
#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "model/TabStops.h"
#include "model/Tables.h"
#include "model/Borders.h"

using namespace formats;
using namespace model;

namespace {

// Wraps body markup and automatic styles in the smallest content.xml the reader takes. No
// namespace is declared, so the tests rely on prefixed names such as text:p being matched as they
// are written. An automatic style put here is seen by the body, not by headers, which take theirs
// from styles.xml.
std::string Content(const std::string& body, const std::string& automatic = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content><office:automatic-styles>" +
           automatic + "</office:automatic-styles><office:body><office:text>" + body +
           "</office:text></office:body></office:document-content>";
}

// Builds a styles.xml from its three parts. Named styles, list outlines and note settings go in
// the first, page layouts and header styles in the second, master pages in the third. A page
// layout has an effect here once a master page names it through style:page-layout-name.
std::string Styles(const std::string& styles, const std::string& automatic = "", const std::string& masters = "") {
    return "<?xml version=\"1.0\"?><office:document-styles><office:styles>" + styles +
           "</office:styles><office:automatic-styles>" + automatic + "</office:automatic-styles><office:master-styles>" +
           masters + "</office:master-styles></office:document-styles>";
}

// A part a few bytes at a time, as a package's part comes while it is unpacked.
class PieceSource : public TXmlSource {
public:
    // Takes the text by value and keeps its own copy, so the source stays valid after the caller's
    // string is gone.
    explicit PieceSource(std::string text) : text_(std::move(text)) {}
    std::size_t Read(char* buffer, std::size_t size) override {
        // At most 7 bytes a call, however large the buffer, so that longer tag names and values
        // are split between reads: "style:style" alone needs two. A text of 20 bytes comes as 7,
        // 7, 6 and then 0, and 0 tells the reader that the part has ended.
        const std::size_t n = std::min({size, std::size_t{7}, text_.size() - at_});
        // At the end of the text at_ equals its size, which std::string::copy allows and answers
        // with no bytes; it would throw only for a position past the end. An empty part therefore
        // gives 0 on the first call.
        text_.copy(buffer, n, at_);
        at_ += n;
        return n;
    }

private:
    std::string text_;
    // The next byte to hand out. It grows by exactly what Read returned and so never passes the
    // size of the text, which keeps the subtraction in Read from wrapping round.
    std::size_t at_ = 0;
};

// The document of the parts, with styles.xml read as it is unpacked; read from the whole text,
// the document is the same.
std::unique_ptr<TDoc> ReadOdtXml(const std::string& content, const std::string& styles = "", const std::string& settings = "",
                           const std::string& meta = "") {
    // Indexed by the bool of the loop: 0 is the document read with styles.xml as one string, 1 the
    // one read through PieceSource.
    std::unique_ptr<TDoc> docs[2];
    for (const bool unpacked : {false, true}) {
        auto doc = std::make_unique<TDoc>(true);
        // New parts for each pass, because the source of the second pass is used up by reading.
        // The content, settings and meta parts are given as whole strings both times; only the way
        // styles.xml arrives differs.
        OdtParts parts;
        parts.content = content;
        parts.settings = settings;
        parts.meta = meta;
        if (unpacked)
            parts.stylesSource = std::make_unique<PieceSource>(styles);
        else
            parts.styles = styles;
        {
            // The inner block ends the context before the document is handed on, so nothing is
            // still working on the document through it when the two models are dumped and
            // compared.
            files::OpenContext open(*doc, "", 0);
            // An expectation and not an assertion: this function returns a value, and a gtest
            // assertion needs a void one. After a refused read the caller still gets a document,
            // and its own checks run on it.
            EXPECT_TRUE(ReadOdtParts(open, parts));
        }
        docs[unpacked] = std::move(doc);
    }
    // Every test that reads through this helper also checks that reading styles in pieces changes
    // nothing in the model. A difference is reported here, in addition to whatever the test itself
    // expects.
    EXPECT_EQ(model_dump::DumpModel(*docs[1]), model_dump::DumpModel(*docs[0])) << "styles.xml read as unpacked";
    return std::move(docs[1]);
}

// The visible text of each paragraph of a story, its closing mark left out.
std::vector<std::string> StoryTexts(TDoc& doc, int story) {
    std::vector<std::string> texts;
    // The end of a story is inclusive, so a count of zero has to be asked for separately; without
    // that test the loop could read a paragraph that belongs to another story. An empty story
    // gives an empty list.
    for (int i = doc.GetStoryStart(story); i <= doc.GetStoryEnd(story) && doc.StoryCount(story) > 0; ++i) {
        TPar& par = *doc.Paragraph(i);
        std::u16string text;
        // The wide text runs parallel to the plain codes: position k is the same character in
        // both. The codes tell the special characters apart, and the wide text gives the real
        // ones, also those outside any code page.
        const std::u16string& wide = par.WideText();
        for (int k = 0; k < par.Length(); ++k) {
            const std::uint8_t code = par.PlainText().Data()[k];
            // Only these two closing marks are dropped. The mark that ends a table cell stays in
            // the text, so tests that look at cells compare with that in mind or cut it off
            // themselves.
            if (code == CharCode::ParagraphEnd || code == CharCode::SectionBreak)
                continue;
            // An automatic note number is stored as a code and not as digits, so it is shown as #
            // to make it visible in the expected texts. A tab becomes a real tab. Other codes come
            // through as the wide text holds them, for example a line break as \x07.
            text += code == CharCode::NoteNumber ? u'#' : code == CharCode::Tab ? u'\t' : wide[static_cast<std::size_t>(k)];
        }
        texts.push_back(WideToUtf8(text));
    }
    return texts;
}

// The value of the last tag of that type in the paragraph's stream, -1 when there is none.
std::int64_t LastTagValue(const TPar& par, int type) {
    // Wider than the 32-bit tag value, so that -1 for "no such tag" cannot be mistaken for a tag
    // whose value has all its bits set.
    std::int64_t value = -1;
    // Tags are visited in stream order and each match overwrites the one before, so the result is
    // the value in force at the end of the paragraph. Returning true keeps the walk going;
    // stopping at the first match would give the first value instead.
    ForEachParagraphTag(par, [&](int, int, int t, std::uint32_t v) {
        if (t == type)
            value = v;
        return true;
    });
    return value;
}

// An A4 page with 2 cm margins as the standard master page, for tests that paginate.
std::string A4Styles(const std::string& styles = "<style:style style:name=\"Standard\" style:family=\"paragraph\"/>") {
    // The layout pm1 reaches the document through the master page named Standard. A caller that
    // passes its own styles replaces the default argument whole, and so has to define the Standard
    // paragraph style again if it needs one.
    return Styles(styles,
                  "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"21cm\" "
                  "fo:page-height=\"29.7cm\" fo:margin-top=\"2cm\" fo:margin-bottom=\"2cm\" fo:margin-left=\"2cm\" "
                  "fo:margin-right=\"2cm\"/></style:page-layout>",
                  "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>");
}

// The lookup gives an index into a sorted table, and index 0 holds the empty name. That is why 0
// can stand for "not known": an unknown name such as text:ruby and the empty name both give it,
// and no real name has it.
TEST(OdtValues, VocabularyIsByteSortedAndFound) {
    // The size is fixed here on purpose of the check: adding or removing a name changes the
    // indexes of the names sorted after it, and this number has to be changed with it.
    EXPECT_EQ(OdtVocabulary.size(), 190u);
    EXPECT_TRUE(std::is_sorted(OdtVocabulary.begin(), OdtVocabulary.end()));
    EXPECT_EQ(OdtVocabulary[0], "");
    EXPECT_GT(LookupOdtName("text:p"), 0);
    // The index leads back to the name it was looked up by. The entry zxx is an attribute value (a
    // language) and not an element, so the table serves values as well as names.
    EXPECT_EQ(OdtVocabulary[static_cast<std::size_t>(LookupOdtName("zxx"))], "zxx");
    EXPECT_EQ(LookupOdtName("text:ruby"), 0);
    EXPECT_EQ(LookupOdtName(""), 0);
}

// The readers of single values, called directly. Broken input never fails: a measure falls back to
// its number or to 0, and a colour to the automatic one.
TEST(OdtValues, MeasuresColoursAndNumberLetters) {
    // There are 1440 twips to the inch, so 2.54cm, 72pt and 1in agree, and 5mm is 283.46, rounded
    // to 283. A number without a unit, with a percent sign or with an unknown unit is kept as it
    // is; text without a number, or with two decimal points, gives 0.
    const struct { const char16_t* text; int twips; } measures[] = {
        {u"2.54cm", 1440}, {u"72pt", 1440}, {u"1in", 1440}, {u"5mm", 283}, {u"-0.5in", -720},
        {u"12", 12}, {u"150%", 150}, {u"3furlong", 3}, {u"cm", 0}, {u"1.2.3cm", 0},
    };
    for (const auto& m : measures)
        EXPECT_EQ(OdtMeasureToTwips(m.text), m.twips) << WideToUtf8(m.text);
    // Colours are stored with blue in the high byte and red in the low one, the reverse of the
    // file's order: #00FF80 has red 00, green FF and blue 80 and becomes 0x80FF00.
    EXPECT_EQ(ParseOdtColor(u"#ff0000"), 0x0000FFu);
    EXPECT_EQ(ParseOdtColor(u"#00FF80"), 0x80FF00u);
    // A colour name, a lone #, a digit that is not hexadecimal, too many digits and an empty value
    // all give the automatic colour, so a damaged value never turns into some arbitrary colour.
    for (const char16_t* bad : {u"red", u"#", u"#12345g", u"#123456789", u""})
        EXPECT_EQ(ParseOdtColor(bad), kAutoColor) << WideToUtf8(bad);
    // These are the codes that page numbers use. Notes have codes of their own: the letter a is 1
    // here, but 4 as a footnote format in the page layout test below.
    EXPECT_EQ(OdtNumberLetterToStyle(u"a"), 1);
    EXPECT_EQ(OdtNumberLetterToStyle(u"I"), 4);
    EXPECT_EQ(OdtNumberLetterToStyle(u"1"), 0);
}

// Values that cannot be taken from a style alone: a size in percent of the parent's, a tab stop
// measured from an indent, and two automatic styles with the same name, one in each part.
TEST(OdtStyles, PercentSizesTabsAndAutomaticStylesOfBothParts) {
    const std::string styles = Styles(
        "<style:default-style style:family=\"paragraph\"><style:text-properties fo:font-size=\"10pt\"/></style:default-style>"
        "<style:style style:name=\"Base\" style:family=\"paragraph\"><style:text-properties fo:font-size=\"12pt\"/></style:style>"
        "<style:style style:name=\"Big\" style:family=\"paragraph\" style:parent-style-name=\"Base\">"
        "<style:text-properties fo:font-size=\"150%\"/></style:style>"
        "<style:style style:name=\"Indented\" style:family=\"paragraph\"><style:paragraph-properties fo:margin-left=\"2cm\">"
        "<style:tab-stops><style:tab-stop style:position=\"1cm\"/></style:tab-stops></style:paragraph-properties></style:style>",
        "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
        "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"21cm\" fo:margin-left=\"1in\"/></style:page-layout>",
        "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"><style:header><text:p text:style-name=\"P1\">Head</text:p></style:header></style:master-page>");
    // The body and the header both ask for P1. Each part has to look in its own automatic styles
    // first, or the second P1 read would replace the other one's format.
    auto doc = ReadOdtXml(Content("<text:p text:style-name=\"P1\">Body</text:p><text:p text:style-name=\"Big\">x</text:p>",
                            "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:text-properties fo:font-style=\"italic\"/></style:style>"),
                    styles);
    TStyleList& list = *doc->styleList;
    const int big = list.FindByDisplayName(u"Big");
    ASSERT_GE(big, 0);
    // Sizes are in half points: 150% of the parent's 12pt is 18pt, so 36. Taken from the default
    // style's 10pt it would be 30, which is how this check notices a wrong base.
    EXPECT_EQ(list[big].Work().resolvedChar[CharSlot::Size], 36);
    const int indented = list.FindByDisplayName(u"Indented");
    ASSERT_GE(indented, 0);
    // The tabs attribute holds a handle to a shared table and not the stops themselves, so it has
    // to be looked up before a position can be read.
    const TTabTable* tabs = TabManager().GetTabTable(GetParFormatAttr(list[indented].Work().resolvedPar, ParAttr::Tabs));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(UnpackTabStop(tabs->Stop(0)).position, 1701);  // 3 cm: the stop moved by the indent

    // The body's P1 is content.xml's (italic), the header's the one of styles.xml (bold).
    const TPar& body = *doc->Paragraph(doc->GetStoryStart(Story::Main));
    EXPECT_EQ(LastTagValue(body, CharSlot::Italic), 1);
    // "Not 1" covers both allowed results: no bold tag at all, which gives -1, and a tag that
    // turns bold off, which gives 0.
    EXPECT_NE(LastTagValue(body, CharSlot::Bold), 1);
    // The main story closes with an empty paragraph after the body's own, so the last paragraph
    // with text is the one before the end.
    EXPECT_EQ(LastTagValue(*doc->Paragraph(doc->GetStoryEnd(Story::Main) - 1), CharSlot::Size), 36);
    ASSERT_EQ(StoryTexts(*doc, Story::HeadersFooters), std::vector<std::string>{"Head"});
    const TPar& head = *doc->Paragraph(doc->GetStoryStart(Story::HeadersFooters));
    EXPECT_EQ(LastTagValue(head, CharSlot::Bold), 1);
    EXPECT_NE(LastTagValue(head, CharSlot::Italic), 1);
    EXPECT_NE(doc->Section(0)->headerFooter[HeaderSlot::Header], 0u);
    // 21cm is 11905.5 twips, rounded up to 11906. The margin of one inch is 1440.
    EXPECT_EQ(doc->Section(0)->pageSetup.pageWidth, 11906);
    EXPECT_EQ(doc->Section(0)->pageSetup.leftMargin, 1440);
}

// Each text and paragraph property as a style's own value.
TEST(OdtStyles, PropertiesGiveTheirSlotsAndAttributes) {
    // One attribute string, where its value is expected to land, and that value. Character slots
    // and paragraph attributes both count from 0, so an attribute a is stored as -1 - a: attribute
    // 0 becomes -1 and cannot be taken for slot 0.
    struct Case {
        const char* attributes;
        int slot;  // a character slot, or -1 - a paragraph attribute
        std::int32_t value;
    };
    // A strike and its double exclude each other, as do engraving and embossing, so such a pair
    // appears twice, once for the slot set and once for the one cleared. Line spacing counts 240
    // to a single line: 150% is 360, an extra 0.1in adds 144 to give 384, and an exact height is
    // negative, 0.5in being -720. fo:hyphenate="false" turns round into NoHyphenation 1.
    const Case cases[] = {
        {"style:text-underline-style=\"dash\" style:text-underline-width=\"bold\"", CharSlot::Underline, 23},
        {"style:text-underline-style=\"solid\" style:text-underline-type=\"double\"", CharSlot::Underline, 3},
        {"style:text-underline-style=\"solid\" style:text-line-through-mode=\"skip-white-space\"", CharSlot::Underline, 2},
        {"style:text-underline-style=\"wave\"", CharSlot::Underline, 11},
        {"style:text-underline-style=\"long-dash\"", CharSlot::Underline, 39},
        {"style:text-line-through-type=\"double\"", CharSlot::DoubleStrike, 1},
        {"style:text-line-through-type=\"double\"", CharSlot::Strike, 0},
        {"style:text-line-through-style=\"solid\"", CharSlot::Strike, 1},
        {"style:font-relief=\"engraved\"", CharSlot::Engrave, 1},
        {"style:font-relief=\"engraved\"", CharSlot::Emboss, 0},
        {"style:text-position=\"sub 58%\"", CharSlot::VertAlign, 2},
        {"style:text-position=\"super\"", CharSlot::VertAlign, 1},
        {"fo:text-transform=\"uppercase\"", CharSlot::AllCaps, 1},
        {"fo:font-variant=\"small-caps\"", CharSlot::SmallCaps, 1},
        {"fo:letter-spacing=\"1pt\"", CharSlot::Spacing, 20},
        {"fo:letter-spacing=\"normal\"", CharSlot::Spacing, 0},
        {"style:letter-kerning=\"true\"", CharSlot::Kerning, 20},
        {"fo:language=\"zxx\"", CharSlot::Language, 1024},
        {"fo:color=\"#ff0000\"", CharSlot::TextColor, 0x0000FF},
        {"fo:color=\"#ff0000\" style:use-window-font-color=\"true\"", CharSlot::TextColor, static_cast<std::int32_t>(kAutoColor)},
        {"style:text-outline=\"true\"", CharSlot::Outline, 1},
        {"fo:text-shadow=\"1pt 1pt\"", CharSlot::Shadow, 1},
        {"style:text-scale=\"80%\"", CharSlot::HorzScale, 80},
        {"fo:font-size=\"10.5pt\"", CharSlot::Size, 21},
        {"fo:line-height=\"150%\"", -1 - ParAttr::LineSpacing, 360},
        {"fo:line-height=\"0.5in\"", -1 - ParAttr::LineSpacing, -720},
        {"style:line-spacing=\"0.1in\"", -1 - ParAttr::LineSpacing, 384},
        {"style:line-height-at-least=\"1cm\"", -1 - ParAttr::LineSpacing, 567},
        {"fo:text-align=\"end\"", -1 - ParAttr::Alignment, 2},
        {"fo:text-align=\"justify\"", -1 - ParAttr::Alignment, 3},
        {"fo:keep-with-next=\"always\"", -1 - ParAttr::KeepWithNext, 1},
        {"fo:hyphenate=\"false\"", -1 - ParAttr::NoHyphenation, 1},
        {"fo:widows=\"0\"", -1 - ParAttr::WidowControl, 0},
        {"fo:break-before=\"page\"", -1 - ParAttr::PageBreakBefore, 1},
        {"fo:text-indent=\"-0.25in\"", -1 - ParAttr::FirstIndent, -360},
    };
    std::string styles;
    // Every case gets a style of its own, S0, S1 and so on, so attributes of one case cannot hide
    // or change the result of another, and the same attributes can be checked for two slots.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The sign of the slot decides which properties element carries the attributes; in the
        // wrong element the reader would not see them as that kind of property.
        const char* element = cases[i].slot >= 0 ? "style:text-properties" : "style:paragraph-properties";
        styles += "<style:style style:name=\"S" + std::to_string(i) + "\" style:family=\"paragraph\"><" + element + " " +
                  cases[i].attributes + "/></style:style>";
    }
    // The single paragraph uses none of these styles. Named styles are taken over whether or not
    // the text refers to them, and the checks below depend on that.
    auto doc = ReadOdtXml(Content("<text:p>a</text:p>"), Styles(styles));
    TStyleList& list = *doc->styleList;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The styles have no display name, so their plain name serves as one and the search by
        // display name finds them.
        const int s = list.FindByDisplayName(Utf8ToWide("S" + std::to_string(i)));
        ASSERT_GE(s, 0) << i;
        const Case& c = cases[i];
        // Reads the value stored in the style itself and not the resolved one, so a value that
        // merely came from a default would not pass. Applying -1 - slot a second time gives the
        // attribute back: -1 - (-1 - a) is a.
        const std::int32_t got = c.slot >= 0 ? list[s].format[c.slot] : GetParFormatAttr(list[s].parFormat, -1 - c.slot);
        EXPECT_EQ(got, c.value) << c.attributes;
    }
}

// A master page's header and footer spacing, uneven columns and the note settings.
TEST(OdtStyles, PageLayoutSpacingColumnsAndNoteSettings) {
    // All the values meet in one layout because they depend on each other: the column widths come
    // from the page width less its margins, and the text margins from the page margins plus the
    // header or footer.
    const std::string styles = Styles(
        "<style:style style:name=\"Standard\" style:family=\"paragraph\"/>"
        "<text:notes-configuration text:note-class=\"footnote\" style:num-format=\"a\" text:start-value=\"4\" "
        "text:footnotes-position=\"document\" text:start-numbering-at=\"page\"/>"
        "<text:notes-configuration text:note-class=\"endnote\" style:num-format=\"I\"/>",
        "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"8.5in\" "
        "fo:margin-left=\"1in\" fo:margin-right=\"1in\" fo:margin-top=\"1in\" fo:margin-bottom=\"0.5in\" style:num-format=\"I\">"
        "<style:columns fo:column-count=\"2\" fo:column-gap=\"0.5in\"><style:column-sep style:style=\"solid\"/>"
        "<style:column style:rel-width=\"2*\" fo:start-indent=\"0in\" fo:end-indent=\"0.25in\"/>"
        "<style:column style:rel-width=\"1*\" fo:start-indent=\"0.25in\" fo:end-indent=\"0in\"/></style:columns>"
        "</style:page-layout-properties>"
        "<style:header-style><style:header-footer-properties fo:min-height=\"0.5in\" fo:margin-bottom=\"0.25in\"/></style:header-style>"
        "<style:footer-style><style:header-footer-properties fo:min-height=\"0in\" fo:margin-top=\"0.25in\"/></style:footer-style>"
        "</style:page-layout>",
        "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>");
    auto doc = ReadOdtXml(Content("<text:p>a</text:p>"), styles);
    const TSection& section = *doc->Section(0);
    // The header stands at the top margin; the text starts below the larger of its height and spacing.
    EXPECT_EQ(section.pageSetup.headerDistance, 1440);
    // The header is 720 high at least and has 360 of spacing; the larger, 720, is added to the
    // page margin of 1440.
    EXPECT_EQ(section.pageSetup.topMargin, 1440 + 720);
    EXPECT_EQ(section.pageSetup.footerDistance, 720);
    // The footer has no minimum height, so here the spacing of 360 is the larger and goes on top
    // of the page margin of 720. The two checks together show that neither value is simply
    // preferred.
    EXPECT_EQ(section.pageSetup.bottomMargin, 720 + 360);
    EXPECT_EQ(section.pageNumberFormat, 4);
    EXPECT_EQ(section.format.columnCount, 2);
    // Columns with widths of their own clear this flag; the widths of the single columns count
    // only because it is 0.
    EXPECT_EQ(section.format.equalWidths, 0);
    EXPECT_TRUE(section.format.lineBetween);
    // 6.5 inches shared 2 : 1, each column giving up half of the 0.5 inch between them.
    EXPECT_EQ(section.format.columns[0].spaceAfter, 720);
    // The page leaves 12240 - 2880 = 9360 twips for the text. Shared 2 : 1 that is 6240 and 3120,
    // and each column gives up its own indent of 360. The result adds up again: 5880 + 720 + 2760
    // = 9360.
    EXPECT_EQ(section.format.columns[0].width, 6240 - 360);
    EXPECT_EQ(section.format.columns[1].width, 3120 - 360);
    EXPECT_EQ(section.footnotes.numberFormat, 4);
    // The file's start value counts from 0 and the model's start number from 1, so 4 becomes 5.
    EXPECT_EQ(section.footnotes.startNumber, 5);
    EXPECT_EQ(section.footnotes.position, 3);
    EXPECT_EQ(section.footnotes.restart, 2);
    EXPECT_EQ(section.endnotes.numberFormat, 1);
}

// The same style is read with a settings part and without one. The first reading shows that the
// settings are taken, the second which values hold when there are none.
TEST(OdtStyles, SettingsGiveZoomAndTabMode) {
    const std::string tabStyle = Styles(
        "<style:style style:name=\"T\" style:family=\"paragraph\"><style:paragraph-properties fo:margin-left=\"2cm\">"
        "<style:tab-stops><style:tab-stop style:position=\"1cm\"/></style:tab-stops></style:paragraph-properties></style:style>");
    // View settings sit inside an indexed map with an entry per view, while the tab setting is a
    // direct item of its set. The reader has to find items at both depths.
    const std::string settings =
        "<office:document-settings><office:settings>"
        "<config:config-item-set config:name=\"ooo:view-settings\"><config:config-item-map-indexed config:name=\"Views\">"
        "<config:config-item-map-entry><config:config-item config:name=\"ZoomType\">3</config:config-item>"
        "<config:config-item config:name=\"ZoomFactor\">150</config:config-item></config:config-item-map-entry>"
        "</config:config-item-map-indexed></config:config-item-set>"
        "<config:config-item-set config:name=\"ooo:configuration-settings\">"
        "<config:config-item config:name=\"TabsRelativeToIndent\">false</config:config-item></config:config-item-set>"
        "</office:settings></office:document-settings>";
    auto withSettings = ReadOdtXml(Content("<text:p>a</text:p>"), tabStyle, settings);
    EXPECT_EQ(withSettings->pageLayoutMode, 1);
    EXPECT_EQ(withSettings->Zoom(), 150);
    TStyleList& list = *withSettings->styleList;
    // With the setting false the stop counts from the margin and stays at 1cm, 567 twips. The
    // setting must be known before the tabs of the styles are worked out, although it comes from
    // another part. The only style of the part is the first in the list.
    EXPECT_EQ(UnpackTabStop(TabManager().GetTabTable(GetParFormatAttr(list[0].Work().resolvedPar, ParAttr::Tabs))->Stop(0)).position, 567);

    auto without = ReadOdtXml(Content("<text:p>a</text:p>"), tabStyle);
    EXPECT_EQ(without->Zoom(), 100);
    EXPECT_EQ(without->pageLayoutMode, 0);
    TStyleList& plain = *without->styleList;
    // Without settings a stop counts from the indent: 2cm + 1cm is 1701 twips.
    EXPECT_EQ(UnpackTabStop(TabManager().GetTabTable(GetParFormatAttr(plain[0].Work().resolvedPar, ParAttr::Tabs))->Stop(0)).position, 1701);
}

// Two things about numbering: how an outline level that shows its parents is turned into a number
// text, and when a list with a style already used goes on counting or starts again.
TEST(OdtLists, OutlineLevelsAndContinuedNumbering) {
    const std::string styles = Styles(
        "<text:outline-style style:name=\"Outline\">"
        "<text:outline-level-style text:level=\"1\" style:num-format=\"1\"/>"
        "<text:outline-level-style text:level=\"2\" style:num-format=\"1\" text:display-levels=\"2\"/>"
        "<text:outline-level-style text:level=\"3\" style:num-format=\"1\" text:display-levels=\"3\"/>"
        "</text:outline-style>");
    const std::string numbered =
        "<text:list-style style:name=\"L1\"><text:list-level-style-number text:level=\"1\" style:num-suffix=\".\" "
        "style:num-format=\"1\"/></text:list-style>";
    auto doc = ReadOdtXml(Content("<text:list text:style-name=\"L1\"><text:list-item><text:p>A</text:p></text:list-item></text:list>"
                            "<text:p>between</text:p>"
                            "<text:list text:style-name=\"L1\" text:continue-numbering=\"true\"><text:list-item><text:p>B</text:p>"
                            "</text:list-item></text:list>"
                            "<text:list text:style-name=\"L1\"><text:list-item><text:p>C</text:p></text:list-item></text:list>",
                            numbered),
                    styles);
    ASSERT_GE(doc->lists.size(), 1u);
    // In a number text the characters 0, 1 and 2 stand for the numbers of the first three levels,
    // with the dots between them as plain text. The length is given because the text begins with a
    // null character, which would otherwise end it at once.
    EXPECT_EQ(doc->lists[0]->Level(2).numberText, std::u16string(u"\x00.\x01.\x02", 5));
    EXPECT_EQ(doc->lists[0]->Level(0).numberText, std::u16string(1, u'\0'));
    // The second list asks to continue and so gets 2, across the paragraph in between. The third
    // has the same style but does not ask, and starts at 1 again: a shared style alone does not
    // join two lists.
    EXPECT_EQ(corpus_text::NormalizeWords(corpus_text::DocumentText(*doc)), "1. A between 2. B 1. C");
}

// An item with its own start value numbers on from there, and the items after it follow; a list
// style without levels still numbers its items.
TEST(OdtLists, StartValuesAndStylesWithoutLevels) {
    // The same item is used throughout, so the numbers are all that differs in the resulting text.
    const std::string item = "<text:list-item><text:p>i</text:p></text:list-item>";
    auto doc = ReadOdtXml(Content("<text:list text:style-name=\"L1\">" + item + item + "</text:list>"
                                  "<text:list text:style-name=\"L1\"><text:list-item text:start-value=\"80\">"
                                  "<text:p>s</text:p></text:list-item>" + item + "</text:list>"
                                  "<text:list text:style-name=\"L1\" text:continue-numbering=\"true\">" + item +
                                  "</text:list>",
                                  "<text:list-style style:name=\"L1\"/>"));
    // The first list gives 1 and 2. The second starts at 80 by its item's own value and goes on to
    // 81. The third continues from there with 82, so a start value also moves the count that later
    // lists take up. The style has no levels, and its items still get a number with a full stop.
    EXPECT_EQ(corpus_text::NormalizeWords(corpus_text::DocumentText(*doc)), "1. i 2. i 80. s 81. i 82. i");
}

// One small body per behaviour, with the main text's paragraphs it gives.
TEST(OdtBody, ElementsGiveTheirParagraphs) {
    // The empty text at the end of every expected list is the closing paragraph of the main story.
    // Content that cannot stand inside a paragraph, such as a text box or a list, follows the
    // paragraph that holds it, whose own text is joined again: "before" and "after" give
    // "beforeafter". An unknown element loses its text, while a known field keeps the text stored
    // in it.
    const struct { const char* name; std::string body; std::vector<std::string> texts; } cases[] = {
        {"table cells in a frame become paragraphs",
         "<text:p>x<draw:frame svg:width=\"1cm\" svg:height=\"1cm\"><draw:text-box><table:table><table:table-column/>"
         "<table:table-row><table:table-cell><text:p>A</text:p></table:table-cell>"
         "<table:table-cell><text:p>B</text:p></table:table-cell></table:table-row></table:table></draw:text-box>"
         "</draw:frame></text:p>",
         {"x", "A", "B", ""}},
        {"spaces", "<text:p>a<text:s text:c=\"3\"/>b<text:s text:c=\"0\"/>c<text:s/>d</text:p>", {"a   bc d", ""}},
        {"text box after its frame",
         "<text:p>before<draw:frame svg:width=\"1cm\" svg:height=\"1cm\"><draw:text-box><text:p>inside</text:p>"
         "</draw:text-box></draw:frame>after</text:p><text:p>next</text:p>",
         {"beforeafter", "inside", "next", ""}},
        {"tabs, breaks and unknown elements",
         "<text:p>a<text:tab/>b<text:line-break/>c<text:ruby>gone</text:ruby><text:sequence>7</text:sequence></text:p>",
         {"a\tb\x07" "c7", ""}},
        {"a drop-down shows its chosen entry as text, its entries leave nothing",
         "<text:p>pick <text:drop-down text:name=\"Role\"><text:label text:value=\"one\"/>"
         "<text:label text:value=\"two\" text:current-selected=\"true\"/>two</text:drop-down>.</text:p>",
         {"pick two.", ""}},
        {"lists in a paragraph come after it",
         "<text:p>x<text:list><text:list-item><text:p>y</text:p></text:list-item></text:list>z</text:p>", {"xz", "y", ""}},
        {"a text box anchored to a page before the text",
         "<draw:frame text:anchor-type=\"page\" text:anchor-page-number=\"1\" svg:x=\"2cm\" svg:y=\"3cm\" "
         "svg:width=\"5cm\" svg:height=\"2cm\"><draw:text-box><text:p>boxed</text:p><text:p>twice</text:p>"
         "</draw:text-box></draw:frame><text:p>first</text:p><text:p>second</text:p>",
         {"boxed", "twice", "first", "second", ""}},
        {"characters of no code page", "<text:p>\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80</text:p>",
         {"\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reads each body without styles, so that the expected paragraphs come from the elements
        // alone.
        auto doc = ReadOdtXml(Content(c.body));
        EXPECT_EQ(StoryTexts(*doc, Story::Main), c.texts);
    }
}

// The row records of the main story's row ends, in order.
std::vector<TableRowRecord> TableRows(TDoc& doc) {
    std::vector<TableRowRecord> rows;
    // Goes through the main story only; a table in a header or a note would not be counted.
    for (int p = doc.GetStoryStart(Story::Main); p <= doc.GetStoryEnd(Story::Main); ++p)
        ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            // A row's format hangs on the tag at the end of the row, whose value is a handle. A
            // handle that leads to no row is passed over. The record is copied, so the list stays
            // usable without the document.
            if (type == TagType::RowEnd)
                if (const TTableRow* row = TableRowFromHandle(value))
                    rows.push_back(row->record);
            return true;
        });
    return rows;
}

// A table keeps its structure: columns give the cells' edges, spans across widen a cell, spans
// down merge the cells below, the header row is marked, and cells keep their borders,
// backgrounds, paddings and vertical alignment; rows and heights come from their styles.
TEST(OdtTables, TablesKeepColumnsSpansAndCellFormats) {
    // Declared before the document and therefore destroyed after it, since the end of this test
    // lays out and paints the document with these fonts.
    testing_support::LayoutFonts fonts;
    const std::string automatic =
        "<style:style style:name=\"T1\" style:family=\"table\"><style:table-properties style:width=\"3in\" "
        "fo:margin-left=\"0.5in\" table:align=\"margins\"/></style:style>"
        "<style:style style:name=\"T1.A\" style:family=\"table-column\"><style:table-column-properties "
        "style:column-width=\"1in\"/></style:style>"
        "<style:style style:name=\"R1\" style:family=\"table-row\"><style:table-row-properties "
        "style:min-row-height=\"0.5in\"/></style:style>"
        "<style:style style:name=\"C1\" style:family=\"table-cell\"><style:table-cell-properties "
        "fo:background-color=\"#ff0000\" fo:border=\"1pt solid #0000ff\" fo:border-left=\"none\" "
        "fo:padding=\"0.1in\" style:vertical-align=\"middle\"/></style:style>";
    // The attributes are put straight after the element name, so a caller has to begin them with a
    // space.
    const auto cell = [](const std::string& text, const std::string& attributes = "") {
        return "<table:table-cell" + attributes + "><text:p>" + text + "</text:p></table:table-cell>";
    };
    // A grid of three columns, each one inch. The second row has a cell two columns wide and one
    // that reaches down into the third row. As the format asks, the places they cover are still
    // written, as covered cells.
    auto doc = ReadOdtXml(Content(
        "<text:p>before</text:p><table:table table:style-name=\"T1\"><table:table-column table:style-name=\"T1.A\" "
        "table:number-columns-repeated=\"3\"/><table:table-header-rows><table:table-row>" +
            cell("H1") + cell("H2") + cell("H3") +
            "</table:table-row></table:table-header-rows><table:table-row table:style-name=\"R1\">" +
            cell("wide", " table:number-columns-spanned=\"2\" table:style-name=\"C1\"") +
            "<table:covered-table-cell/>" + cell("tall", " table:number-rows-spanned=\"2\" table:style-name=\"C1\"") +
            "</table:table-row><table:table-row>" + cell("a") + cell("b") +
            "<table:covered-table-cell/></table:table-row></table:table><text:p>after</text:p>",
        automatic), A4Styles());
    const std::vector<TableRowRecord> rows = TableRows(*doc);
    ASSERT_EQ(rows.size(), 3u);
    // Cells are stored by their right edge, measured from the same origin as the row's left edge,
    // so the edges include the table's margin.
    const auto rights = [](const TableRowRecord& row) {
        std::vector<int> edges;
        for (int i = 0; i < row.cellCount; ++i)
            edges.push_back(row.cells[i].right);
        return edges;
    };
    EXPECT_EQ(rights(rows[0]), (std::vector<int>{720 + 1440, 720 + 2880, 720 + 4320}));
    // The margin is 720 and each column 1440. The wide cell takes the edge of the second column,
    // and the cell it covers is gone: two cells remain in this row.
    EXPECT_EQ(rights(rows[1]), (std::vector<int>{720 + 2880, 720 + 4320}));
    // A place covered from above does not vanish like one covered from the side. The row keeps
    // three cells, the last of them being the lower part of the merged one.
    EXPECT_EQ(rights(rows[2]), (std::vector<int>{720 + 1440, 720 + 2880, 720 + 4320}));
    EXPECT_EQ(rows[0].left, 720);
    EXPECT_EQ(rows[0].headerRow, 1);
    EXPECT_EQ(rows[1].headerRow, 0);
    EXPECT_EQ(rows[1].height, 720);

    const TableCell& wide = rows[1].cells[0];
    // Red in the stored order of bytes. The border's blue, #0000ff, becomes 0xFF0000 in the same
    // way.
    EXPECT_EQ(wide.shading, 0x0000FFu);
    EXPECT_EQ(wide.borders[CellSide::Top].style, kBorderSingle);
    // 1pt is 20 twips.
    EXPECT_EQ(wide.borders[CellSide::Top].width, 20);
    EXPECT_EQ(wide.borders[CellSide::Top].color, 0xFF0000u);
    // fo:border sets all four sides and fo:border-left then takes one away: the setting for a
    // single side wins over the one for all sides.
    EXPECT_EQ(wide.borders[CellSide::Left].style, kBorderNone);
    // 0.1in is 144 twips.
    EXPECT_EQ(wide.margins[0], 144);
    EXPECT_EQ(wide.verticalAlign, 1);
    // The upper cell of a merge has both marks, so the merged flag alone does not tell that a cell
    // is covered. IsCovered makes that distinction for the cell below.
    EXPECT_TRUE(rows[1].cells[1].mergeStart && rows[1].cells[1].merged);
    EXPECT_TRUE(IsCovered(rows[2].cells[2]));
    EXPECT_EQ(rows[2].cells[2].shading, 0x0000FFu) << "the covered part has the format of the cell above";
    // The lower edge of a merged cell belongs to its last part, so the border has to be present
    // there as well.
    EXPECT_EQ(rows[2].cells[2].borders[CellSide::Bottom].style, kBorderSingle);

    // Every cell keeps its text in its own paragraph, and the paragraphs around stay outside.
    std::vector<std::string> cells;
    for (int p = 0; p < doc->ParagraphCount(); ++p) {
        TPar& par = *doc->Paragraph(p);
        // The last code of a paragraph shows whether it closes a cell. The mark itself is cut from
        // the text before comparing. The empty text at the end comes from the cell covered from
        // above, which still has a paragraph; the one covered from the side has none.
        if (par.Length() > 0 && par.PlainText().Data()[par.Length() - 1] == CharCode::CellEnd)
            cells.push_back(WideToUtf8(par.WideText().substr(0, static_cast<std::size_t>(par.Length() - 1))));
    }
    EXPECT_EQ(cells, (std::vector<std::string>{"H1", "H2", "H3", "wide", "tall", "a", "b", ""}));
    EXPECT_EQ(GetParFormatAttr(doc->Paragraph(0)->format, ParAttr::InTable), 0);
    EXPECT_EQ(GetParFormatAttr(doc->Paragraph(1)->format, ParAttr::InTable), 1);
    // The last paragraph of the story is the empty closing one, so the text after the table is
    // second from the end.
    EXPECT_EQ(StoryTexts(*doc, Story::Main).end()[-2], "after");

    // The red cell two inches wide and at least half an inch high paints on the first page.
    const testing_support::Image page = page_painting::PaintFirstPage(*doc);
    // Two inches by half an inch at 96 dots to the inch are 192 by 48 pixels; the limit is a
    // little lower, leaving room for edges. The other cell with the same style is red too and adds
    // to the count, so this checks that the background is painted and not its exact size.
    EXPECT_GT(testing_support::CountPixels(page, RGB(255, 0, 0)), 190 * 46);
}

// A cell without a background of its own shows its row's, else its table's; saved as RTF (how
// ODT documents are saved) every cell keeps the colour it shows.
TEST(OdtTables, CellsShowTheirRowsOrTheirTablesBackground) {
    // Three colours on three levels, so the result shows which level each cell took its background
    // from: blue on the first row, red on one cell, green on the table.
    const std::string automatic =
        "<style:style style:name=\"T1\" style:family=\"table\"><style:table-properties style:width=\"2in\" "
        "fo:background-color=\"#00ff00\"/></style:style>"
        "<style:style style:name=\"R1\" style:family=\"table-row\"><style:table-row-properties "
        "fo:background-color=\"#0000ff\"/></style:style>"
        "<style:style style:name=\"C1\" style:family=\"table-cell\"><style:table-cell-properties "
        "fo:background-color=\"#ff0000\"/></style:style>";
    const std::string cell = "<table:table-cell><text:p>x</text:p></table:table-cell>";
    auto doc = ReadOdtXml(Content("<table:table table:style-name=\"T1\"><table:table-column table:number-columns-repeated=\"2\"/>"
                                  "<table:table-row table:style-name=\"R1\">" + cell +
                                  "<table:table-cell table:style-name=\"C1\"><text:p>x</text:p></table:table-cell>"
                                  "</table:table-row><table:table-row>" + cell + cell + "</table:table-row></table:table>",
                                  automatic));
    // Row by row, in the stored order of bytes: the first cell shows its row's blue, the second
    // its own red, and both cells of the second row, which has no colour, the table's green.
    const std::vector<COLORREF> expected = {0xFF0000, 0x0000FF, 0x00FF00, 0x00FF00};
    const auto shadings = [](TDoc& d) {
        std::vector<COLORREF> colours;
        for (const TableRowRecord& row : TableRows(d))
            for (int i = 0; i < row.cellCount; ++i)
                colours.push_back(row.cells[i].shading);
        return colours;
    };
    // The fallback is settled while reading: each cell record already holds the colour it shows.
    // The RTF writer can therefore save the cells one by one without knowing where a colour came
    // from.
    EXPECT_EQ(shadings(*doc), expected);
    // Goes through a real save and load, so a colour that the cells held but the writer left out
    // would be noticed.
    auto copy = rtf_testing::ReadRtfText(files::WriteRtfToString(*doc));
    EXPECT_EQ(shadings(*copy), expected);
}

// A paragraph's background and borders (with their padding) are the paragraph's.
TEST(OdtStyles, ParagraphBordersAndBackground) {
    auto doc = ReadOdtXml(Content("<text:p text:style-name=\"P1\">boxed</text:p>",
                                  "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:paragraph-properties "
                                  "fo:background-color=\"#00ff00\" fo:border=\"0.5pt double #000000\" "
                                  "fo:padding=\"2pt\"/></style:style>"));
    const ParFormat& format = doc->Paragraph(0)->format;
    // Attributes are signed numbers, so the value is cast back before it is compared as a colour.
    // Pure green reads the same in either order of bytes; the order itself is checked by other
    // tests.
    EXPECT_EQ(static_cast<std::uint32_t>(GetParFormatAttr(format, ParAttr::Shading)), 0x00FF00u);
    // The attribute is a handle to a shared set of borders. One fo:border and one fo:padding have
    // to reach all four sides of it.
    const BorderSet set = GetBorderSet(GetParFormatAttr(format, ParAttr::Borders));
    for (const Border* border : {&set.left, &set.top, &set.right, &set.bottom}) {
        EXPECT_EQ(border->style, 3);
        // Half a point is 10 twips, and the padding of 2pt is 40 twips between border and text.
        EXPECT_EQ(border->width, 10);
        EXPECT_EQ(border->spacing, 40);
    }
}

// A combining accent that the Western page holds only as a spacing look-alike keeps its code.
TEST(OdtBody, CombiningAccentsKeepTheirCodes) {
    // The accents after e and A are separate characters, while the last accented letter is a
    // single code. Each form has to come back as it went in: neither joined into one letter, nor
    // taken apart, nor replaced by a similar sign.
    auto doc = ReadOdtXml(Content("<text:p>Cafe\u0301 A\u030Angstr\u00F6m</text:p>"));
    EXPECT_EQ(StoryTexts(*doc, Story::Main).front(), "Cafe\u0301 A\u030Angstr\u00F6m");
}

// The heading names no style. It finds one by its level, through the style whose default outline
// level is the same, and not by the style's name.
TEST(OdtBody, HeadingsTakeTheirLevelsStyle) {
    const std::string styles = Styles(
        "<style:style style:name=\"Standard\" style:family=\"paragraph\"/>"
        "<style:style style:name=\"Heading_20_2\" style:display-name=\"Heading 2\" style:family=\"paragraph\" "
        "style:default-outline-level=\"2\"/>");
    auto doc = ReadOdtXml(Content("<text:h text:outline-level=\"2\">Title</text:h><text:p>body</text:p>"), styles);
    const TPar& heading = *doc->Paragraph(0);
    // The paragraph holds the style's index in the list. The search uses the display name, since
    // the name in the file has its space written as _20_.
    EXPECT_EQ(GetParFormatAttr(heading.format, ParAttr::Style), doc->styleList->FindByDisplayName(u"Heading 2"));
    // Outline levels count from 0 in the model, so level 2 is stored as 1. Text that is no heading
    // has 9, one past the last heading level.
    EXPECT_EQ(GetParFormatAttr(heading.format, ParAttr::OutlineLevel), 1);
    EXPECT_EQ(GetParFormatAttr(doc->Paragraph(1)->format, ParAttr::OutlineLevel), 9);
}

// A note whose citation has a label keeps that mark as plain text; one without is numbered by the
// program, so the number stored in the citation is not copied and a number code takes its place.
TEST(OdtBody, NotesKeepTheirMarks) {
    auto doc = ReadOdtXml(Content(
        "<text:p>x<text:note text:note-class=\"footnote\"><text:note-citation text:label=\"\"/>"
        "<text:note-body><text:p>first</text:p></text:note-body></text:note>"
        "y<text:note text:note-class=\"endnote\"><text:note-citation>1</text:note-citation>"
        "<text:note-body><text:p>second</text:p><text:p>more</text:p></text:note-body></text:note></text:p>"));
    // The first mark shows as ordinary text and the second as #, the sign StoryTexts uses for an
    // automatic number.
    EXPECT_EQ(StoryTexts(*doc, Story::Main), (std::vector<std::string>{"x?y#", ""}));
    // The body of a note begins with the same kind of mark as in the text, followed by a tab.
    EXPECT_EQ(StoryTexts(*doc, Story::Footnotes), (std::vector<std::string>{"?\tfirst"}));
    // Only the first paragraph of a note takes the mark. The note stories have no empty closing
    // paragraph, unlike the main one.
    EXPECT_EQ(StoryTexts(*doc, Story::Endnotes), (std::vector<std::string>{"#\tsecond", "more"}));
    EXPECT_EQ(doc->GetNoteBodies(Story::Footnotes).size(), 1u);
}

// A bookmark ending at the start of the next paragraph ends with the one before; a point bookmark
// starts and ends at once; a span's text style holds for its text only; a line break in a justified
// paragraph without tabs gets a tab before it.
TEST(OdtBody, BookmarksSpansAndJustifiedLineBreaks) {
    auto doc = ReadOdtXml(Content(
        "<text:p text:style-name=\"J\">a<text:bookmark-start text:name=\"B\"/>b<text:line-break/>c</text:p>"
        "<text:p><text:bookmark-end text:name=\"B\"/>d<text:bookmark text:name=\"Point\"/>"
        "<text:span text:style-name=\"T1\">e</text:span>f</text:p>",
        "<style:style style:name=\"J\" style:family=\"paragraph\"><style:paragraph-properties fo:text-align=\"justify\"/></style:style>"
        "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"));
    const TPar& first = *doc->Paragraph(0);
    // Compares the raw codes, because the tab that is put in and the line break have to be told
    // apart and counted exactly. The closing mark is part of them.
    const std::string codes(reinterpret_cast<const char*>(first.PlainText().Data()), static_cast<std::size_t>(first.Length()));
    EXPECT_EQ(codes, std::string("ab") + char(CharCode::Tab) + char(CharCode::LineBreak) + "c" + char(CharCode::ParagraphEnd));
    std::vector<std::tuple<int, int, std::u16string>> marks;  // paragraph, tag type, name
    std::vector<std::uint32_t> bold;
    for (int p = 0; p < 2; ++p)
        ForEachParagraphTag(*doc->Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            // A tag's value is a field handle only for these two types. For others it is a plain
            // number, which must not be looked up as a handle.
            const TField* field = type == TagType::ObjectStart || type == TagType::ObjectEnd ? FieldFromHandle(value) : nullptr;
            if (field && field->kind == FieldKind::Bookmark)
                marks.emplace_back(p, type, field->instruction);
            // Keeps every bold tag of the second paragraph in order and not just the last, so that
            // both ends of the span can be checked.
            if (p == 1 && type == CharSlot::Bold)
                bold.push_back(value);
            return true;
        });
    // The end of B is written in the second paragraph of the file but is found in the first here.
    // Point gives a start and an end in the same paragraph.
    EXPECT_EQ(marks, (std::vector<std::tuple<int, int, std::u16string>>{{0, TagType::ObjectStart, u"B"},
                                                                        {0, TagType::ObjectEnd, u"B"},
                                                                        {1, TagType::ObjectStart, u"Point"},
                                                                        {1, TagType::ObjectEnd, u"Point"}}));
    // Bold is turned on for the span's text and off again behind it, so the f after it is plain.
    EXPECT_EQ(bold, (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(StoryTexts(*doc, Story::Main)[1], "def");
}

// The entries name a heading by number and text, such as "#1.Intro|outline", and stand before the
// headings they lead to. The link must end up with the name of a bookmark that is placed on the
// heading further down.
TEST(OdtBody, TableOfContentsLinksFindTheHeadings) {
    auto doc = ReadOdtXml(Content(
        "<text:table-of-content><text:table-of-content-source text:outline-level=\"2\"/><text:index-body>"
        "<text:p><text:a xlink:href=\"#1.Intro|outline\">Intro</text:a></text:p>"
        "<text:p><text:a xlink:href=\"#2.Next|outline\">Next</text:a></text:p></text:index-body></text:table-of-content>"
        "<text:h text:outline-level=\"1\">Intro</text:h><text:p>text</text:p><text:h text:outline-level=\"2\">Next</text:h>"));
    std::vector<std::pair<int, std::u16string>> bookmarks;
    std::vector<std::u16string> links;
    for (int p = 0; p < doc->ParagraphCount(); ++p)
        ForEachParagraphTag(*doc->Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            const TField* field = type == TagType::ObjectStart ? FieldFromHandle(value) : nullptr;
            if (field && field->kind == FieldKind::Bookmark)
                bookmarks.emplace_back(p, field->instruction);
            if (field && field->kind == FieldKind::Field && field->fieldCode == FieldCode::Hyperlink)
                links.push_back(field->instruction);
            return true;
        });
    // Paragraphs 0 and 1 are the entries, so the headings are 2 and 4. The bookmarks are not in
    // the file: they are made for the headings, as h1 and h2.
    EXPECT_EQ(bookmarks, (std::vector<std::pair<int, std::u16string>>{{2, u"h1"}, {4, u"h2"}}));
    ASSERT_EQ(links.size(), 2u);
    // Checks just that the link names the bookmark; the rest of the instruction is left open.
    EXPECT_NE(links[0].find(u"h1"), std::u16string::npos);
    EXPECT_NE(links[1].find(u"h2"), std::u16string::npos);
}

// A link's text shows as a link, underlined and in the link colour, and the text after it as
// before; the entries of a table of contents keep their own look.
TEST(OdtBody, LinksShowAsLinksOutsideATableOfContents) {
    auto doc = ReadOdtXml(Content(
        "<text:table-of-content><text:index-body><text:p><text:a xlink:href=\"#a\">Entry</text:a></text:p>"
        "</text:index-body></text:table-of-content>"
        "<text:p>see <text:a xlink:href=\"http://example.com/\">here</text:a> now</text:p>"));
    // The characters of each paragraph written while underlined.
    const auto underlined = [&](int p) {
        // Reads the raw stream, because only there do text and format tags stand in their order.
        // Text is collected while the last underline tag seen is not 0.
        std::string text;
        std::int32_t underline = 0;
        const TPar& par = *doc->Paragraph(p);
        const std::uint8_t* s = par.Stream().Data();
        for (int at = 0; at < par.Stream().Size();) {
            const int n = StreamItemLength(s, at, par.Stream().Size());
            // An item that starts with a zero byte is a tag and anything else is a character. The
            // walk must move on by the whole length of the item, or bytes inside a tag would be
            // read as text.
            if (s[at] != 0)
                text.append(underline ? std::string(reinterpret_cast<const char*>(s + at), static_cast<std::size_t>(n)) : "");
            else if (n == kTagSize && TagTypeAt(s, at) == CharSlot::Underline)
                underline = static_cast<std::int32_t>(TagValueAt(s, at));
            at += n;
        }
        return text;
    };
    // The entry of the table of contents is a link as well, yet nothing in it is underlined.
    EXPECT_EQ(underlined(0), "");
    EXPECT_EQ(underlined(1), "here");
}

// A section of the text with columns of its own becomes a section of the model, which needs a
// break before and after it: a, then b and c, then d.
TEST(OdtBody, SectionWithColumnsHasContinuousBreaksAround) {
    auto doc = ReadOdtXml(Content("<text:p>a</text:p><text:section text:style-name=\"Sect1\"><text:p>b</text:p><text:p>c</text:p>"
                            "</text:section><text:p>d</text:p>",
                            "<style:style style:name=\"Sect1\" style:family=\"section\"><style:section-properties>"
                            "<style:columns fo:column-count=\"2\" fo:column-gap=\"0.5cm\"/></style:section-properties></style:style>"));
    ASSERT_EQ(doc->SectionCount(), 3);
    EXPECT_EQ(doc->Section(1)->format.columnCount, 2);
    // The kind is kept on the section that a break closes, so it is the first section's kind that
    // lets the columns begin on the same page.
    EXPECT_EQ(doc->Section(0)->format.breakKind, SectionBreakKind::Continuous);
    EXPECT_EQ(doc->Section(1)->format.breakKind, SectionBreakKind::Continuous);
    EXPECT_EQ(doc->Section(2)->format.breakKind, SectionBreakKind::Continuous);
    // The columns end with their section, and the text after it goes back to the page's own single
    // column.
    EXPECT_EQ(doc->Section(2)->format.columnCount, 1);
    const auto last = [&](int p) { return doc->Paragraph(p)->PlainText().Data()[doc->Paragraph(p)->Length() - 1]; };
    // A section break takes the place of the paragraph's closing mark and adds no paragraph. The
    // paragraph b lies inside the section and keeps an ordinary end.
    EXPECT_EQ(last(0), CharCode::SectionBreak);
    EXPECT_EQ(last(1), CharCode::ParagraphEnd);
    EXPECT_EQ(last(2), CharCode::SectionBreak);

    // On a page of two columns the text after a section of three goes on in the page's two.
    auto paged = ReadOdtXml(Content("<text:p>a</text:p><text:section text:style-name=\"Sect1\"><text:p>b</text:p>"
                                    "</text:section><text:p>d</text:p>",
                                    "<style:style style:name=\"Sect1\" style:family=\"section\"><style:section-properties>"
                                    "<style:columns fo:column-count=\"3\"/></style:section-properties></style:style>"),
                            Styles("<style:style style:name=\"Standard\" style:family=\"paragraph\"/>",
                                   "<style:page-layout style:name=\"pm1\"><style:page-layout-properties><style:columns "
                                   "fo:column-count=\"2\" fo:column-gap=\"1cm\"/></style:page-layout-properties></style:page-layout>",
                                   "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>"));
    ASSERT_EQ(paged->SectionCount(), 3);
    EXPECT_EQ(paged->Section(0)->format.columnCount, 2);
    EXPECT_EQ(paged->Section(1)->format.columnCount, 3);
    // The text after the section takes the columns of the page layout and not a fixed single one;
    // the gap of 1cm comes back too, as 567 twips.
    EXPECT_EQ(paged->Section(2)->format.columnCount, 2);
    EXPECT_EQ(paged->Section(2)->format.spacing, 567);
}


// Sections of the body follow each other on one page: every break between them is continuous,
// since a break takes its kind from the section that ends at it.
TEST(OdtBody, SectionsShareAPage) {
    // Stands before the document so that the fonts are still there while its pages are counted and
    // until it is gone.
    testing_support::LayoutFonts fonts;
    auto doc = ReadOdtXml(Content("<text:p>a</text:p><text:section text:name=\"S1\"><text:p>b</text:p></text:section>"
                                  "<text:section text:name=\"S2\"><text:p>c</text:p></text:section><text:p>d</text:p>"),
                          A4Styles());
    // At least three, since the exact number of sections does not matter here; what counts is the
    // kind of each break.
    ASSERT_GE(doc->SectionCount(), 3);
    // The last section is left out, because no break follows it.
    for (int i = 0; i + 1 < doc->SectionCount(); ++i)
        EXPECT_EQ(doc->Section(i)->format.breakKind, SectionBreakKind::Continuous) << "the break after section " << i;
    doc->CompletePagination();
    // The result the breaks are for: four short paragraphs in several sections still fill a single
    // page.
    EXPECT_EQ(doc->pages.Count(), 1);
}

// fo:break-after of a paragraph's style, its own or one it is based on, or of a table's style
// starts the next paragraph on a new page, as fo:break-before of the next one would.
TEST(OdtBody, BreakAfterStartsTheNextParagraphsPage) {
    testing_support::LayoutFonts fonts;
    const std::string styles = A4Styles("<style:style style:name=\"Standard\" style:family=\"paragraph\"/>"
                                        "<style:style style:name=\"Closing\" style:family=\"paragraph\">"
                                        "<style:paragraph-properties fo:break-after=\"page\"/></style:style>");
    auto doc = ReadOdtXml(
        Content("<text:p text:style-name=\"P1\">a</text:p><text:p>b</text:p><text:p text:style-name=\"P2\">c</text:p>"
                "<text:p>d</text:p><text:p>e</text:p><table:table table:style-name=\"T1\"><table:table-row>"
                "<table:table-cell><text:p>x</text:p></table:table-cell></table:table-row></table:table><text:p>f</text:p>",
                "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:paragraph-properties "
                "fo:break-after=\"page\"/></style:style><style:style style:name=\"P2\" style:family=\"paragraph\" "
                "style:parent-style-name=\"Closing\"/><style:style style:name=\"T1\" style:family=\"table\">"
                "<style:table-properties fo:break-after=\"page\"/></style:style>"),
        styles);
    // The model has no break after a paragraph, so the reader has to carry it over to the next
    // one, where it shows as a page break before.
    const auto breaks = [&](int p) { return GetParFormatAttr(doc->Paragraph(p)->format, ParAttr::PageBreakBefore) == 1; };
    EXPECT_FALSE(breaks(0));
    // The break of a's own automatic style arrives at b, while a itself has none.
    EXPECT_TRUE(breaks(1));
    EXPECT_FALSE(breaks(2));
    // P2 says nothing about breaks and gets its break from Closing, a style in the other part.
    // Inheritance has to be followed from the automatic styles into the named ones.
    EXPECT_TRUE(breaks(3));
    EXPECT_FALSE(breaks(4));
    const std::vector<std::string> texts = StoryTexts(*doc, Story::Main);
    // Searched by its text, because the table puts paragraphs of its own between e and f, whose
    // number the test does not rely on.
    const auto f = std::find(texts.begin(), texts.end(), "f");
    ASSERT_NE(f, texts.end());
    // The cell's paragraph is not moved by its own table's break; the break belongs to what
    // follows the table.
    EXPECT_FALSE(breaks(5));
    EXPECT_TRUE(breaks(static_cast<int>(f - texts.begin())));
    doc->CompletePagination();
    // The pages hold a; b and c; d, e and the table; and f.
    EXPECT_EQ(doc->pages.Count(), 4);

}

// Fields become instructions with the text stored in the file shown as their result, and the meta
// part fills in the document's properties.
TEST(OdtBody, FieldsAndDocumentProperties) {
    auto doc = ReadOdtXml(
        Content("<text:p><text:page-number style:num-format=\"i\">iv</text:page-number>"
                "<text:date style:data-style-name=\"N1\">1/2/2026</text:date><text:chapter text:outline-level=\"2\"/>"
                "<text:file-name text:display=\"full\">f.odt</text:file-name><text:title>T</text:title></text:p>",
                "<number:date-style style:name=\"N1\"><number:day number:style=\"long\"/><number:text>/</number:text>"
                "<number:month/><number:text>/</number:text><number:year number:style=\"long\"/></number:date-style>"),
        "", "",
        "<office:document-meta><office:meta><dc:title>Title</dc:title><meta:keyword>one</meta:keyword>"
        "<meta:keyword>two</meta:keyword><meta:initial-creator>Ann</meta:initial-creator><dc:creator>Bob</dc:creator>"
        "<meta:creation-date>2026-12-14T10:00:00</meta:creation-date></office:meta></office:document-meta>");
    std::vector<std::u16string> instructions;
    ForEachParagraphTag(*doc->Paragraph(0), [&](int, int, int type, std::uint32_t value) {
        // Only the start of a field is looked at, so each field counts once although it has an end
        // tag too.
        if (const TField* field = type == TagType::ObjectStart ? FieldFromHandle(value) : nullptr)
            instructions.push_back(field->instruction);
        return true;
    });
    EXPECT_EQ(instructions, (std::vector<std::u16string>{u"PAGE \\* roman", u"DATE \\@ \"dd/MM/yyyy\"",
                                                         u"STYLEREF \"Heading 2\"", u"FILENAME \\p", u"TITLE"}));
    // Each field shows the text saved with it, not one worked out anew. The chapter field has no
    // text in the file and shows as a single space.
    EXPECT_EQ(StoryTexts(*doc, Story::Main)[0], "iv1/2/2026 f.odtT");
    EXPECT_EQ(doc->properties.title, u"Title");
    // Each keyword is an element of its own in the file; the model keeps one text with commas
    // between them.
    EXPECT_EQ(doc->properties.keywords, u"one, two");
    // The two names must not be exchanged: the initial creator is the author, and dc:creator is
    // the one who saved last.
    EXPECT_EQ(doc->properties.author, u"Ann");
    EXPECT_EQ(doc->properties.lastSavedBy, u"Bob");
    EXPECT_GT(doc->properties.created, 0);
}

// A paragraph style or a table style naming a master page (or a table breaking the page) starts a
// section with that page's layout.
TEST(OdtBody, MasterPagesStartSections) {
    const std::string styles = Styles(
        "<style:style style:name=\"Standard\" style:family=\"paragraph\"/>",
        "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"21cm\"/></style:page-layout>"
        "<style:page-layout style:name=\"pm2\"><style:page-layout-properties fo:page-width=\"29.7cm\" "
        "style:print-orientation=\"landscape\"/></style:page-layout>",
        "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>"
        "<style:master-page style:name=\"Wide\" style:page-layout-name=\"pm2\"/>");
    // Three paragraphs, three pages: a on the standard page, b on the page its style names, and
    // the table on a new page by its own break.
    auto doc = ReadOdtXml(Content("<text:p>a</text:p><text:p text:style-name=\"P1\">b</text:p>"
                            "<table:table table:style-name=\"Table1\"><table:table-row><table:table-cell><text:p>c</text:p>"
                            "</table:table-cell></table:table-row></table:table>",
                            "<style:style style:name=\"P1\" style:family=\"paragraph\" style:master-page-name=\"Wide\"/>"
                            "<style:style style:name=\"Table1\" style:family=\"table\"><style:table-properties "
                            "fo:break-before=\"page\"/></style:style>"),
                    styles);
    ASSERT_EQ(doc->SectionCount(), 3);
    EXPECT_EQ(doc->Section(0)->pageSetup.pageWidth, 11906);
    // 29.7cm is 16838 twips, from the layout behind the master page Wide.
    EXPECT_EQ(doc->Section(1)->pageSetup.pageWidth, 16838);
    EXPECT_EQ(doc->Section(1)->pageSetup.orientation, 1);
    // The table asks for a new page but names no master page, and the section it starts has the
    // standard width again and not the wide one before it.
    EXPECT_EQ(doc->Section(2)->pageSetup.pageWidth, 11906);
    EXPECT_EQ(doc->Section(1)->format.breakKind, SectionBreakKind::NextPage);
    // Each new section is closed off by the paragraph before it, whose end mark turns into a
    // section break.
    for (int p : {0, 1})
        EXPECT_EQ(doc->Paragraph(p)->PlainText().Data()[doc->Paragraph(p)->Length() - 1], CharCode::SectionBreak);
}

// A page layout of the standard master page gives the document its settings (an insertion
// takes them); a file without styles gives only defaults and says so.
TEST(OdtBody, TheSettingsReadMarkIsSetOnlyWhenAPageLayoutGivesSettings) {
    const std::string styles =
        Styles("", "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"20cm\"/>"
                   "</style:page-layout>",
               "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>");
    auto with = ReadOdtXml(Content("<text:p>a</text:p>"), styles);
    ASSERT_EQ(with->SectionCount(), 1);
    EXPECT_EQ(with->Section(0)->settingsRead, 1);
    // 20cm is 11339 twips, a width given by no default here, so it must come from the layout.
    EXPECT_EQ(with->Section(0)->pageSetup.pageWidth, 11339);

    auto without = ReadOdtXml(Content("<text:p>a</text:p>"));
    ASSERT_EQ(without->SectionCount(), 1);
    EXPECT_EQ(without->Section(0)->settingsRead, 0);
}

// Nesting beyond the walkers' limit is skipped, not followed down the stack; what is read stays.
TEST(OdtBody, DeepNestingIsCutOff) {
    std::string spans;
    // 4000 open spans stay within the depth the XML reader allows, as this text has to be read
    // without being refused. The limit met here is the one of the code that walks through the
    // elements.
    for (int i = 0; i < 4000; ++i)
        spans += "<text:span>";
    spans += "deep";
    for (int i = 0; i < 4000; ++i)
        spans += "</text:span>";
    auto doc = ReadOdtXml(Content("<text:p>top" + spans + "</text:p>"));
    // The text around the spans is kept, and the word inside the innermost one is left out.
    EXPECT_EQ(StoryTexts(*doc, Story::Main), (std::vector<std::string>{"top", ""}));
}

// Both refusals use the same document and context. The first content is no XML at all; the second
// is sound at its start and fails later on.
TEST(OdtBody, ContentThatDoesNotParseIsRefused) {
    TDoc doc(true);
    files::OpenContext open(doc, "", 0);
    OdtParts parts;
    parts.content = "not xml at all";
    EXPECT_FALSE(ReadOdtParts(open, parts));
    // The body is read a paragraph at a time: nesting past the XML reader's limit after
    // paragraphs already read still refuses the whole.
    std::string nested;
    // The spans alone reach the limit, and the elements around them go past it. They are never
    // closed, but reading has to stop at the depth before the missing end tags matter.
    for (int i = 0; i < kMaxXmlDepth; ++i)
        nested += "<text:span>";
    parts.content = Content("<text:p>read</text:p><text:p>" + nested + "</text:p>");
    // The counter is shared by all reads of the program, so the test compares it with its value
    // just before and not with a fixed number.
    const int failuresBefore = XmlReadsTooDeep;
    EXPECT_FALSE(ReadOdtParts(open, parts));
    // A rise of exactly one shows that the depth was the cause of the refusal, and not the missing
    // end tags.
    EXPECT_EQ(XmlReadsTooDeep, failuresBefore + 1);
}

// Content cut off anywhere, even only its closing tags, is refused as damaged with the reason the
// user is shown: opening the text before the cut would let a save lose the rest. A styles part
// cut off keeps the styles it holds.
TEST(OdtBody, ContentCutOffIsRefusedAndStylesCutOffKeepWhatTheyHold) {
    const std::string whole = Content("<text:p>one</text:p><text:p>two</text:p>");
    // Three places: inside the text, after the last complete paragraph, and within the last
    // closing tag, where nothing but three characters is lost. Even the last one is refused.
    for (const std::size_t cut : {whole.find("two"), whole.find("</office:body>"), whole.size() - 3}) {
        SCOPED_TRACE(whole.substr(0, cut));
        TDoc doc(true);
        files::OpenContext open(doc, "", 0);
        OdtParts parts;
        parts.content = whole.substr(0, cut);
        EXPECT_FALSE(ReadOdtParts(open, parts));
        // The reader returns false and leaves the reason in the context, from which the sentence
        // for the user is made. The reason has to be the cut and not a general failure to parse.
        EXPECT_EQ(files::RefusalSentence(open.refusal),
                  u"The file is damaged: its document text (content.xml) is cut off.");
    }
    const std::string styles = Styles("<style:style style:name=\"Kept\" style:family=\"paragraph\"/>"
                                      "<style:style style:name=\"Cut\" style:family=\"paragraph\">");
    // Cuts in the middle of the second style. The helper expects reading to succeed, and does it
    // with the styles both as a string and in pieces, so a cut is tolerated in either case.
    auto doc = ReadOdtXml(Content("<text:p text:style-name=\"Kept\">one</text:p>"),
                          styles.substr(0, styles.find("</office:styles>")));
    EXPECT_GE(doc->styleList->FindStyle(u"Kept"), 0);
}

}  // namespace

// A list header's paragraphs have no number, not even a heading's outline number, and do not
// count: the items after it number on from the items before it, at every level, in the document
// and in its copies (as LibreOffice numbers them).
TEST(OdtLists, ListHeadersTakeNoNumberAndTheItemsAfterThemCountOn) {
    // The outline numbers headings by their level through the first named style, so a heading gets
    // a number without standing in any list.
    const std::string styles = Styles(
        "<style:style style:name=\"Standard\" style:family=\"paragraph\"/>"
        "<style:style style:name=\"Heading_20_1\" style:display-name=\"Heading 1\" style:family=\"paragraph\" "
        "style:default-outline-level=\"1\"/><text:outline-style style:name=\"Outline\"><text:outline-level-style "
        "text:level=\"1\" style:num-format=\"1\" style:num-suffix=\".\"/></text:outline-style>");
    // The second level shows two levels, so an item of a sublist reads 1.1. and also proves that
    // its parent has been counted.
    const std::string listStyle =
        "<text:list-style style:name=\"L1\"><text:list-level-style-number text:level=\"1\" style:num-suffix=\".\" "
        "style:num-format=\"1\"/><text:list-level-style-number text:level=\"2\" style:num-suffix=\".\" "
        "style:num-format=\"1\" text:display-levels=\"2\"/></text:list-style>";
    const auto item = [](const std::string& text) { return "<text:list-item><text:p>" + text + "</text:p></text:list-item>"; };
    const auto header = [](const std::string& paragraphs) { return "<text:list-header>" + paragraphs + "</text:list-header>"; };
    // Extra attributes go straight behind the style name, so the argument has to begin with its
    // own space.
    const auto list = [](const std::string& items, const std::string& more = "") {
        return "<text:list text:style-name=\"L1\"" + more + ">" + items + "</text:list>";
    };
    const auto heading = [](const std::string& text, const std::string& more = "") {
        return "<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\"" + more + ">" + text + "</text:h>";
    };
    // In each case H or the heading without a number stands where a wrong count would show. In the
    // sublist case E is 1., the header has no number, F is still 1.1. and not 1.2., and G goes on
    // with 2.
    const struct {
        const char* name;
        std::string body;
        const char* text;
    } cases[] = {
        {"a header first", list(header("<text:p>H</text:p>") + item("A") + item("B")), "H 1. A 2. B"},
        {"a header between items", list(item("C") + header("<text:p>H</text:p>") + item("D")), "1. C H 2. D"},
        {"a header of two paragraphs", list(header("<text:p>H</text:p><text:p>I</text:p>") + item("E")), "H I 1. E"},
        {"a header of a sublist",
         list("<text:list-item><text:p>E</text:p><text:list>" + header("<text:p>H</text:p>") + item("F") +
              "</text:list></text:list-item>" + item("G")),
         "1. E H 1.1. F 2. G"},
        {"a header of a continued list", list(item("A")) + list(header("<text:p>H</text:p>") + item("B"),
                                                                " text:continue-numbering=\"true\""),
         "1. A H 2. B"},
        {"a heading in the outline's list header",
         "<text:list text:style-name=\"Outline\">" + header(heading("Contents")) + "</text:list>" + heading("Intro") +
             heading("Body"),
         "Contents 1. Intro 2. Body"},
        {"a heading marked as a list header",
         heading("Intro") + heading("Unnumbered", " text:is-list-header=\"true\"") + heading("Body"),
         "1. Intro Unnumbered 2. Body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = ReadOdtXml(Content(c.body, listStyle), styles);
        EXPECT_EQ(corpus_text::NormalizeWords(corpus_text::DocumentText(*doc)), c.text);
        // Numbers are counted anew in the copy, so the RTF has to carry the fact that a header has
        // no number. Comparing with the same text shows that it was not lost in saving.
        auto copy = rtf_testing::ReadRtfText(files::WriteRtfToString(*doc, {}));
        EXPECT_EQ(corpus_text::NormalizeWords(corpus_text::DocumentText(*copy)), c.text) << "the RTF copy";
    }
}

// A section's background and its margins reach the paragraphs in it (not those around it, nor
// a paragraph with a background of its own, nor table cells).
TEST(OdtBody, SectionBackgroundAndMarginsReachItsParagraphs) {
    // This paragraph has both a margin and a background, because the two meet the section's values
    // differently: the margins are added and the background stays its own.
    const std::string paragraphStyles =
        "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:paragraph-properties fo:margin-left=\"0.5cm\" "
        "fo:background-color=\"#00ff00\"/></style:style>";
    // The expected values are those of the plain paragraph. Colours are in the stored order of
    // bytes, so yellow, #ffff00, is 0x00FFFF. Transparent counts as no background at all.
    const struct {
        const char* name;
        const char* properties;
        std::uint32_t shading;  // of the plain paragraph in the section
        std::int32_t left, right;
    } cases[] = {
        {"background", "fo:background-color=\"#ffff00\"", 0x00FFFF, 0, 0},
        {"margins", "fo:margin-left=\"1cm\" fo:margin-right=\"0.5cm\"", kAutoColor, 567, 283},
        {"both, with columns", "fo:background-color=\"#0000ff\" fo:margin-left=\"2.54cm\"", 0xFF0000, 1440, 0},
        {"transparent", "fo:background-color=\"transparent\"", kAutoColor, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = ReadOdtXml(
            Content("<text:p>before</text:p><text:section text:style-name=\"Sect1\"><text:p>plain</text:p>"
                    "<text:p text:style-name=\"P1\">own</text:p><table:table><table:table-column/><table:table-row>"
                    "<table:table-cell><text:p>cell</text:p></table:table-cell></table:table-row></table:table>"
                    "</text:section><text:p>after</text:p>",
                    paragraphStyles + "<style:style style:name=\"Sect1\" style:family=\"section\"><style:section-properties " +
                        c.properties + "><style:columns fo:column-count=\"2\"/></style:section-properties></style:style>"));
        // Compares the beginning of the text, as the paragraph's closing mark follows it. When
        // nothing is found it reports the failure and returns the first paragraph, because a
        // reference has to refer to something.
        const auto paragraph = [&](const char* text) -> const TPar& {
            for (int p = 0; p < doc->ParagraphCount(); ++p)
                if (rtf_testing::Plain(*doc->Paragraph(p)).rfind(text, 0) == 0)
                    return *doc->Paragraph(p);
            ADD_FAILURE() << "no paragraph " << text;
            return *doc->Paragraph(0);
        };
        const auto shading = [](const TPar& par) { return static_cast<std::uint32_t>(GetParFormatAttr(par.format, ParAttr::Shading)); };
        EXPECT_EQ(shading(paragraph("plain")), c.shading);
        EXPECT_EQ(GetParFormatAttr(paragraph("plain").format, ParAttr::LeftIndent), c.left);
        EXPECT_EQ(GetParFormatAttr(paragraph("plain").format, ParAttr::RightIndent), c.right);
        // The section's colour fills in only where a paragraph has none; in the background cases
        // it would otherwise cover the green here.
        EXPECT_EQ(shading(paragraph("own")), 0x00FF00u);
        // The indents add up: 0.5cm of its own is 283, and with a section margin of 1cm, 567, it
        // becomes 850.
        EXPECT_EQ(GetParFormatAttr(paragraph("own").format, ParAttr::LeftIndent), 283 + c.left);
        // The cell lies inside the section and is still left as it was, like the paragraphs before
        // and after it.
        for (const char* outside : {"before", "after", "cell"}) {
            EXPECT_EQ(shading(paragraph(outside)), kAutoColor) << outside;
            EXPECT_EQ(GetParFormatAttr(paragraph(outside).format, ParAttr::LeftIndent), 0) << outside;
        }
    }
}

// A text box anchored to a later page stands after the first paragraph of that page (as far as
// the page breaks in the text tell; at the end of the text when they do not reach it), not at
// the top of the first page.
TEST(OdtBody, TextBoxesAnchoredToAPageStandOnThatPage) {
    // The page number is the only thing that changes; where the frame stands in the text does not
    // decide its place.
    const auto frame = [](int page) {
        return "<draw:frame text:anchor-type=\"page\" text:anchor-page-number=\"" + std::to_string(page) +
               "\" svg:width=\"5cm\" svg:height=\"2cm\"><draw:text-box><text:p>box</text:p></draw:text-box></draw:frame>";
    };
    const std::string breakBefore = "<style:style style:name=\"PB\" style:family=\"paragraph\">"
                                    "<style:paragraph-properties fo:break-before=\"page\"/></style:style>";
    // Pages are counted by the breaks in the text: each paragraph in style PB starts the next one.
    // With the frame asking for page 2, "two" is the first paragraph there and the box follows it.
    // Asking for page 3 when there is one break, the box waits until the end. A frame before the
    // first paragraph is treated as one inside it.
    const struct {
        const char* name;
        std::string body;
        std::vector<std::string> texts;
    } cases[] = {
        {"page 1", "<text:p>" + frame(1) + "one</text:p><text:p text:style-name=\"PB\">two</text:p><text:p>three</text:p>",
         {"one", "box", "two", "three"}},
        {"page 2", "<text:p>" + frame(2) + "one</text:p><text:p text:style-name=\"PB\">two</text:p><text:p>three</text:p>",
         {"one", "two", "box", "three"}},
        {"page 3 of three", frame(3) + "<text:p>one</text:p><text:p text:style-name=\"PB\">two</text:p>"
                                       "<text:p text:style-name=\"PB\">three</text:p><text:p>four</text:p>",
         {"one", "two", "three", "box", "four"}},
        {"past the page breaks", "<text:p>" + frame(3) + "one</text:p><text:p text:style-name=\"PB\">two</text:p>",
         {"one", "two", "box"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = ReadOdtXml(Content(c.body, breakBefore));
        std::vector<std::string> texts = StoryTexts(*doc, Story::Main);
        // Drops the empty paragraphs at the end, whose number may differ when the box itself comes
        // last, so that the cases compare the order of the texts alone.
        while (!texts.empty() && texts.back().empty())
            texts.pop_back();
        EXPECT_EQ(texts, c.texts);
    }
}

// Drop-down lists (a text:drop-down field, or the form mark other programs write for a Word
// drop-down field) become drop-down form fields with their entries, showing the chosen one.
TEST(OdtBody, DropDownListsBecomeDropDownFormFields) {
    // The chosen entry is an index from 0. It comes from three places: the label marked as
    // selected, the label whose value equals the field's text, and for the form mark a number that
    // also counts from 0, so 2 is "three".
    const struct {
        const char* name;
        std::string element;
        std::vector<std::u16string> entries;
        int chosen;
    } cases[] = {
        {"a drop-down field with a selected entry",
         "<text:drop-down text:name=\"dd\"><text:label text:value=\"one\"/><text:label text:value=\"two\" "
         "text:current-selected=\"true\"/><text:label text:value=\"three\"/>two</text:drop-down>",
         {u"one", u"two", u"three"}, 1},
        {"a drop-down field known by its text",
         "<text:drop-down text:name=\"dd\"><text:label text:value=\"one\"/><text:label text:value=\"three\"/>three"
         "</text:drop-down>",
         {u"one", u"three"}, 1},
        {"a form mark",
         "<field:fieldmark text:name=\"__Fieldmark__1\" field:type=\"vnd.oasis.opendocument.field.FORMDROPDOWN\">"
         "<field:param field:name=\"Dropdown_ListEntry\" field:value=\"one\"/><field:param field:name=\"Dropdown_ListEntry\" "
         "field:value=\"two\"/><field:param field:name=\"Dropdown_ListEntry\" field:value=\"three\"/>"
         "<field:param field:name=\"Dropdown_Selected\" field:value=\"2\"/></field:fieldmark>",
         {u"one", u"two", u"three"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = ReadOdtXml(Content("<text:p>A " + c.element + " B</text:p>"));
        const TField* found = nullptr;
        ForEachParagraphTag(*doc->Paragraph(0), [&](int, int, int type, std::uint32_t value) {
            if (const TField* field = type == TagType::ObjectStart ? FieldFromHandle(value) : nullptr)
                found = field;
            // Ends the walk at the first field found, so that a later one could not take its
            // place.
            return !found;
        });
        ASSERT_TRUE(found);
        EXPECT_EQ(found->instruction.rfind(u"FORMDROPDOWN", 0), 0u);
        ASSERT_TRUE(found->form);
        EXPECT_EQ(found->form->entries, c.entries);
        EXPECT_EQ(found->form->chosen, c.chosen);
        // The form mark has no text in the file, so what it shows must come from its list of
        // entries. The text around has to remain, without the entries that were not chosen.
        EXPECT_EQ(StoryTexts(*doc, Story::Main)[0], "A " + WideToUtf8(c.entries[static_cast<std::size_t>(c.chosen)]) + " B");
    }
}
