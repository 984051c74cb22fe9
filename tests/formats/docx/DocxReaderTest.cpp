// The DOCX reader on small packages: the package and its failures, the value conventions,
// properties, styles and numbering, the body's objects and tables, and pictures.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "../../files/CorpusText.h"
#include "../../files/PictureFiles.h"
#include "DocxTestSupport.h"
#include "files/XmlReader.h"
#include "files/RtfWriter.h"
#include "files/WriterBuffer.h"
#include "formats/docx/DocxPackage.h"
#include "formats/docx/DocxWriter.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/Lists.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "model/TabStops.h"

using namespace docx_testing;
using namespace model;

namespace {

std::string Text(TDoc& doc) { return corpus_text::DocumentText(doc); }

// The document's first object of that kind, null when it has none.
TField* FirstObject(TDoc& doc, int kind) {
    // Paragraphs are walked in document order and the callback returns false at the first match,
    // which ends the walk of that paragraph. The check after the walk then ends the outer loop
    // too, so a kind that occurs several times gives its earliest object.
    for (int i = 0; i < doc.ParagraphCount(); ++i) {
        TField* found = nullptr;
        ForEachParagraphTag(*doc.Paragraph(i), [&](int, int, int type, std::uint32_t value) {
            // Only a start tag counts. The end tag of the same object carries the same handle, so
            // it would name the field a second time.
            if (type == TagType::ObjectStart)
                if (TField* field = FieldFromHandle(value); field && field->kind == kind)
                    found = field;
            return !found;
        });
        if (found)
            return found;
    }
    return nullptr;
}

// The value of the last attribute tag of that slot in the paragraph, or the document default.
std::int32_t LastCharAttr(TDoc& doc, int paragraph, int slot) {
    // Starting from the document default means that a paragraph without a tag of this slot still
    // gives a value. The callback returns true throughout, so a later tag overwrites an earlier
    // one: with a bold run followed by a plain one, the plain one's tag decides.
    std::int32_t value = doc.defaultCharFormat[slot];
    ForEachParagraphTag(*doc.Paragraph(paragraph), [&](int, int, int type, std::uint32_t tag) {
        if (type == slot)
            value = static_cast<std::int32_t>(tag);
        return true;
    });
    return value;
}

// Wraps relationship items into a whole .rels part with the package namespace. The caller gives
// the part its path, and that path decides whose relationships they are:
// word/_rels/document.xml.rels serves word/document.xml and no other part.
std::string Relationships(const std::string& items) {
    return "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           items + "</Relationships>";
}

// Paragraph properties go before the runs, as the format orders them, and an empty pPr writes no
// w:pPr element at all. Nothing is escaped, so both strings must already be well-formed XML.
std::string Para(const std::string& runs, const std::string& pPr = "") {
    return "<w:p>" + (pPr.empty() ? "" : "<w:pPr>" + pPr + "</w:pPr>") + runs + "</w:p>";
}
// The preserve attribute keeps spaces at the ends of the text, as in a run that is to be joined to
// its neighbours. The text goes in unescaped: a caller that needs an ampersand or an angle bracket
// has to write the entity itself.
std::string TextRun(const std::string& text, const std::string& rPr = "") {
    return "<w:r>" + (rPr.empty() ? "" : "<w:rPr>" + rPr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// One definition (7) with one instance (4), shared by several tests. Level 0 starts at 3 and its
// text refers to a deeper level's number; level 1 gives no start and shows both numbers. The
// expected texts below, such as "3.one" and "3.a)sub", follow from these values, so a change here
// has to be carried into each of those tests.
const char* const kNumbering =
    "<w:abstractNum w:abstractNumId=\"7\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"3\"/><w:numFmt w:val=\"decimal\"/>"
    "<w:lvlText w:val=\"%3.\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"lowerLetter\"/>"
    "<w:lvlText w:val=\"%1.%2)\"/></w:lvl></w:abstractNum><w:num w:numId=\"4\"><w:abstractNumId w:val=\"7\"/></w:num>";

}  // namespace

// Three paragraphs cover a list's top level, its second level and numId 0. Level 0 starts at 3, so
// the first shows "3."; the second fills "%1.%2)" with 3 and the first letter and shows "3.a)";
// the third has no number. Normalize drops the white space, which gives "3.one3.a)subnone".
TEST(DocxNumbering, ListLevelsAndParagraphLists) {
    DocxReading reading;
    ASSERT_TRUE(reading.ReadParts({{"word/document.xml",
                                    Body("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"4\"/></w:numPr></w:pPr>"
                                         "<w:r><w:t>one</w:t></w:r></w:p>"
                                         "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"4\"/></w:numPr></w:pPr>"
                                         "<w:r><w:t>sub</w:t></w:r></w:p>"
                                         "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"0\"/></w:numPr></w:pPr>"
                                         "<w:r><w:t>none</w:t></w:r></w:p>")},
                                   {"word/numbering.xml", Root("numbering", kNumbering)}}));
    TDoc& doc = *reading.doc;
    // The one numbering instance makes one list. A wrong count has to stop the test here, because
    // lists[0] is dereferenced next.
    ASSERT_EQ(doc.lists.size(), 1u);
    const TAutoList& list = *doc.lists[0];
    EXPECT_EQ(list.Level(0).start, 3);
    // "%3" at level 0 names a deeper level: it is lowered to level 0's own number.
    EXPECT_EQ(list.Level(0).numberText, std::u16string(u"\0.", 2));
    // The lowerLetter format arrives as number style 4 of the model.
    EXPECT_EQ(list.Level(1).numberStyle, 4);
    // The paragraph's List attribute holds the list's handle and not its index in doc.lists.
    // Attributes are signed 32-bit values and handles unsigned ones, hence the cast.
    EXPECT_EQ(static_cast<std::uint32_t>(GetParFormatAttr(doc.Paragraph(0)->format, ParAttr::List)), doc.lists[0]->Handle());
    EXPECT_EQ(GetParFormatAttr(doc.Paragraph(1)->format, ParAttr::ListLevel), 1);
    // numId 0 is the format's way to say "no list". It must come out as 0 and not as a handle to
    // some list, and the paragraph's text then gets no number.
    EXPECT_EQ(GetParFormatAttr(doc.Paragraph(2)->format, ParAttr::List), 0);
    EXPECT_EQ(corpus_text::Normalize(Text(doc)), "3.one3.a)subnone");
}

// A numbering instance that overrides a level's start numbers from there, its definition's other
// instances and levels as before; an override's own level definition gives way to it.
TEST(DocxNumbering, StartOverridesNumberFromTheirValue) {
    DocxReading reading;
    // Builds one list paragraph for a numbering instance and level, so that the body can switch
    // between instances from one paragraph to the next.
    const auto item = [](int numId, int level, const std::string& text) {
        return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" +
               std::to_string(numId) + "\"/></w:numPr></w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
    };
    // Instances 4, 5 and 6 share definition 7. Instance 4 takes it as it is, 5 only sets level 0
    // to start at 10, and 6 sets the start to 20 and also brings a level of its own that says 2
    // and "(%1)".
    ASSERT_TRUE(reading.ReadParts(
        {{"word/document.xml", Body(item(4, 0, "a") + item(4, 0, "b") + item(5, 0, "c") + item(5, 0, "d") +
                                    item(5, 1, "e") + item(6, 0, "f"))},
         {"word/numbering.xml",
          Root("numbering", std::string(kNumbering) +
                                "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"7\"/><w:lvlOverride w:ilvl=\"0\">"
                                "<w:startOverride w:val=\"10\"/></w:lvlOverride></w:num>"
                                "<w:num w:numId=\"6\"><w:abstractNumId w:val=\"7\"/><w:lvlOverride w:ilvl=\"0\">"
                                "<w:startOverride w:val=\"20\"/><w:lvl w:ilvl=\"0\"><w:start w:val=\"2\"/>"
                                "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"(%1)\"/></w:lvl></w:lvlOverride></w:num>")}}));
    TDoc& doc = *reading.doc;
    // Each instance becomes a list of its own, in the order of the numbering part. The
    // expectations below rely on that order: lists 0, 1 and 2 are instances 4, 5 and 6.
    ASSERT_EQ(doc.lists.size(), 3u);
    EXPECT_EQ(doc.lists[0]->Level(0).start, 3);
    EXPECT_EQ(doc.lists[1]->Level(0).start, 10);
    // The override names level 0 alone. Level 1 of the same instance keeps the definition's
    // values, and as the definition gives no start there, it counts from 1.
    EXPECT_EQ(doc.lists[1]->Level(1).start, 1);
    // The start override (20) wins over the start inside the override's own level (2). The rest of
    // that level still holds, which is why the text below shows "(20)" in brackets and not "20.".
    EXPECT_EQ(doc.lists[2]->Level(0).start, 20);
    // Traced item by item: a and b count 3, 4 in the first list; c and d begin anew at 10 and go
    // on to 11; e, one level down, shows its parent's current number and its own letter, "11.a)";
    // f opens the third list with "(20)".
    EXPECT_EQ(corpus_text::Normalize(Text(doc)), "3.a4.b10.c11.d11.a)e(20)f");
}

TEST(DocxPackageTables, NamesAndValuesAreByteSortedAndFound) {
    // The strict comparison of neighbours proves two things at once: the names ascend by bytes,
    // and none occurs twice. They are turned into std::string first, because comparing the char
    // pointers themselves would compare addresses. A name added to either table has to go to its
    // sorted place, with its constant at the same index.
    for (int i = 1; i < formats::DocxEl::Count; ++i)
        EXPECT_LT(std::string(formats::kDocxElementNames[i - 1]), std::string(formats::kDocxElementNames[i]));
    for (int i = 1; i < formats::DocxVal::Count; ++i)
        EXPECT_LT(std::string(formats::kDocxValueNames[i - 1]), std::string(formats::kDocxValueNames[i]));
    // The lookup takes the name with its prefix and returns the constant of that element. The
    // samples lie in different places of the table, zoom near the end of the alphabet and
    // autoHyphenation near its start.
    EXPECT_EQ(formats::DocxName("w:numPr"), formats::DocxEl::numPr);
    EXPECT_EQ(formats::DocxName("w:zoom"), formats::DocxEl::zoom);
    EXPECT_EQ(formats::DocxName("w:autoHyphenation"), formats::DocxEl::autoHyphenation);
    // Names match by case and prefix: "w:P" is not "w:p", and "m:p" belongs to another vocabulary.
    // Both give -1, the answer for a name that is not in the table; values such as "Left" below
    // follow the same rule.
    EXPECT_EQ(formats::DocxName("w:P"), -1);
    EXPECT_EQ(formats::DocxName("m:p"), -1);
    EXPECT_EQ(formats::DocxValue("upperRoman"), formats::DocxVal::upperRoman);
    EXPECT_EQ(formats::DocxValue("Left"), -1);
}

// The style names its list by numId alone, without a level. A paragraph of that style gets the
// list with no numbering properties of its own, and a paragraph that names numId 0 beside the
// style gets none.
TEST(DocxNumbering, StyleListsReachTheirParagraphs) {
    DocxReading reading;
    ASSERT_TRUE(reading.ReadParts(
        {{"word/document.xml", Body("<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:r><w:t>head</w:t></w:r></w:p>"
                                    "<w:p><w:pPr><w:pStyle w:val=\"H1\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr></w:pPr>"
                                    "<w:r><w:t>plain</w:t></w:r></w:p>")},
         {"word/numbering.xml", Root("numbering", kNumbering)},
         {"word/styles.xml", Root("styles", "<w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
                                            "<w:style w:type=\"paragraph\" w:styleId=\"H1\"><w:name w:val=\"heading 1\"/>"
                                            "<w:basedOn w:val=\"Normal\"/><w:pPr><w:numPr><w:numId w:val=\"4\"/></w:numPr>"
                                            "</w:pPr></w:style>")}}));
    TDoc& doc = *reading.doc;
    EXPECT_EQ(static_cast<std::uint32_t>(GetParFormatAttr(doc.Paragraph(0)->format, ParAttr::List)), doc.lists[0]->Handle());
    // numId 0 removes the style's list.
    EXPECT_EQ(GetParFormatAttr(doc.Paragraph(1)->format, ParAttr::List), 0);
}

// Removing a style's list (numId 0) removes the list level's indents with the number: the
// paragraph's own indents, or else the style's, hold; another list brings its own.
TEST(DocxNumbering, RemovingTheStylesListRemovesItsIndents) {
    // Two definitions whose indents differ at each level: 720 and 1440 for the numbered one, 1080
    // for the bulleted one. An indent found in a paragraph therefore tells which level it came
    // from.
    const std::string numbering =
        "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
        "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"
        "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"lowerLetter\"/><w:lvlText w:val=\"%2)\"/>"
        "<w:pPr><w:ind w:left=\"1440\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"o\"/>"
        "<w:pPr><w:ind w:left=\"1080\" w:hanging=\"540\"/></w:pPr></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"1\"/></w:num><w:num w:numId=\"5\"><w:abstractNumId w:val=\"2\"/></w:num>";
    // H1 has the list and no indents, so its paragraphs show the level's indents. H2 has the list
    // and a left indent of its own, which must still be there after the list is taken away.
    const std::string styles =
        "<w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"H1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:numPr><w:numId w:val=\"4\"/></w:numPr></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"H2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:numPr><w:numId w:val=\"4\"/></w:numPr><w:ind w:left=\"1440\"/></w:pPr></w:style>";
    // Each row is one paragraph's properties with the list, indents and text they must give. In
    // the row for H2 the left indent 1440 is the style's and the first-line indent is 0: the
    // level's hanging 360 went with the number. In the last row the missing numId is taken from
    // the style and the level from the paragraph, so "%2)" shows "a)".
    const struct {
        const char* name;
        const char* pPr;
        int list;  // 0 none, else the document's list n - 1
        // Twips. A hanging indent is kept as a negative first-line indent, so w:hanging="360" is
        // expected as -360 and w:firstLine="100" as 100.
        std::int32_t left, first;
        const char* text;
    } cases[] = {
        {"the style's list", "<w:pStyle w:val=\"H1\"/>", 1, 720, -360, "1.x"},
        {"numId 0", "<w:pStyle w:val=\"H1\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr>", 0, 0, 0, "x"},
        {"numId 0 with its own indents",
         "<w:pStyle w:val=\"H1\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr><w:ind w:left=\"200\" w:firstLine=\"100\"/>", 0,
         200, 100, "x"},
        {"numId 0 in a style with indents", "<w:pStyle w:val=\"H2\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr>", 0, 1440, 0,
         "x"},
        {"another list", "<w:pStyle w:val=\"H1\"/><w:numPr><w:numId w:val=\"5\"/></w:numPr>", 2, 1080, -540, "ox"},
        // A level without a list number: the style's list at that level.
        {"a level of the style's list", "<w:pStyle w:val=\"H1\"/><w:numPr><w:ilvl w:val=\"1\"/></w:numPr>", 1, 1440,
         -360, "a)x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocxReading reading;
        ASSERT_TRUE(reading.ReadParts({{"word/document.xml", Body(Para(TextRun("x"), c.pPr))},
                                       {"word/numbering.xml", Root("numbering", numbering)},
                                       {"word/styles.xml", Root("styles", styles)}}));
        TDoc& doc = *reading.doc;
        const ParFormat& format = doc.Paragraph(0)->format;
        // Both instances are read in every case, also where the paragraph uses only one or none of
        // them. This keeps the list numbers of the table fixed: 1 is instance 4 and 2 is instance
        // 5.
        ASSERT_EQ(doc.lists.size(), 2u);
        EXPECT_EQ(static_cast<std::uint32_t>(GetParFormatAttr(format, ParAttr::List)),
                  c.list ? doc.lists[static_cast<std::size_t>(c.list - 1)]->Handle() : 0u);
        EXPECT_EQ(GetParFormatAttr(format, ParAttr::LeftIndent), c.left);
        EXPECT_EQ(GetParFormatAttr(format, ParAttr::FirstIndent), c.first);
        EXPECT_EQ(corpus_text::Normalize(Text(doc)), c.text);
    }
}


// The second argument of ReadParts is false where the test itself decides about the content types
// part. The first package gives one that has no entry for the document, and the part is still
// found at its usual path; the packages after it each lack something the read can't do without.
TEST(DocxPackage, PartsAreFoundOrTheReadFails) {
    DocxReading reading;
    // No Override for the document, but the part is where packages keep it.
    Parts parts{{"word/document.xml", Body(Para(TextRun("found")))}};
    // The content types are made from the list before the new entry is inserted, so they describe
    // the document part alone.
    parts.insert(parts.begin(), {"[Content_Types].xml", ContentTypes(parts, false)});
    EXPECT_TRUE(reading.ReadParts(parts, false));
    EXPECT_EQ(corpus_text::Normalize(Text(*reading.doc)), "found");

    EXPECT_FALSE(reading.ReadParts({{"word/document.xml", Body(Para(TextRun("x")))}}, false)) << "no content types";
    // An empty content types part counts as little as a missing one: the read fails although the
    // document part beside it is sound.
    EXPECT_FALSE(reading.ReadParts({{"[Content_Types].xml", ""}, {"word/document.xml", Body(Para(TextRun("x")))}}, false));
    // A styles part alone is not a document. Here ReadParts is left to its default for the content
    // types, so the missing main part is the reason for the failure.
    EXPECT_FALSE(reading.ReadParts({{"word/styles.xml", Root("styles", "")}})) << "no main part";
    EXPECT_FALSE(reading.ReadParts({{"word/document.xml", ""}})) << "empty main part";
}

// The same switch element is read once in a run and once in a style. The false spellings are
// "false", "0" and "off"; the element without a value counts as on, like "on", "1" and "true".
TEST(DocxValues, SwitchesColoursAndMarkers) {
    struct Case {
        const char* element;
        // The value expected in the run, then the one for the style. The check below turns 129 in
        // the style column into an expected 1 and any other number into 0.
        std::int32_t run, style;
    };
    const Case cases[] = {{"<w:b w:val=\"false\"/>", 0, 0}, {"<w:b w:val=\"0\"/>", 0, 0}, {"<w:b w:val=\"off\"/>", 0, 0},
                          {"<w:b/>", 1, 129},                {"<w:b w:val=\"on\"/>", 1, 129}, {"<w:b w:val=\"1\"/>", 1, 129},
                          {"<w:b w:val=\"true\"/>", 1, 129}};
    for (const Case& c : cases) {
        DocxReading reading;
        // The second style, M, has the hot key marker without a number and an ordinary XML
        // comment. Both must be passed over, while the marker with a number in style N is read.
        ASSERT_TRUE(reading.ReadParts(
            {{"word/document.xml", Body(Para(TextRun("x", c.element)))},
             {"word/styles.xml",
              Root("styles", std::string("<w:style w:type=\"paragraph\" w:styleId=\"N\"><w:name w:val=\"N\"/>"
                                         "<w:pPr><w:keepNext/></w:pPr><w:rPr>") + c.element + "</w:rPr>"
                             "<!-- qlr:hotKey=1234 --></w:style>"
                             "<w:style w:type=\"paragraph\" w:styleId=\"M\"><w:name w:val=\"M\"/><!-- qlr:hotKey -->"
                             "<!-- a comment --></w:style>")}}));
        EXPECT_EQ(LastCharAttr(*reading.doc, 0, CharSlot::Bold), c.run) << c.element;
        // The styles stand in the list in the order of the part, so index 0 is N and index 1 is M.
        const TStyle& style = (*reading.doc->styleList)[0];
        EXPECT_EQ(style.format[CharSlot::Bold], c.style == 129 ? 1 : 0) << "toggles resolve against the base";
        EXPECT_EQ(GetParFormatAttr(style.parFormat, ParAttr::KeepWithNext), 1);
        // The hot key travels in an XML comment inside the style, because the format has no
        // element for it. 1234 comes from the marker with a number; the marker without one leaves
        // 0.
        EXPECT_EQ(style.hotKey, 1234);
        EXPECT_EQ((*reading.doc->styleList)[1].hotKey, 0);
    }
    // The file writes red first, the model keeps red in the lowest byte: FF0000 becomes 0x0000FF.
    // "auto" gives 0xFF000000, a value no six-digit colour can reach, and text that is not a
    // colour gives the same.
    EXPECT_EQ(formats::DocxColor(u"auto"), 0xFF000000u);
    EXPECT_EQ(formats::DocxColor(u"FF0000"), 0x0000FFu);
    EXPECT_EQ(formats::DocxColor(u"zz"), 0xFF000000u);
}

// Values at or past the edge of what makes sense: each is either brought to a usable value or
// passed over, and the document still loads.
TEST(DocxProperties, ParagraphRunSectionAndSettingValues) {
    DocxReading reading;
    // A negative top margin is legal in the format, where the sign tells how the margin and the
    // header get along. The model's margin is expected as the plain distance, 1440.
    const std::string sect1 = "<w:sectPr><w:pgMar w:top=\"-1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\"/></w:sectPr>";
    // The sizes 1 and 2001, the character scale 0 and the line spacing 0 are the odd values here.
    // The section properties inside the second paragraph end the first section there, and those at
    // the end of the body describe the last one, so the document has two sections.
    ASSERT_TRUE(reading.ReadParts(
        {{"word/document.xml",
          Body(Para(TextRun("a", "<w:sz w:val=\"1\"/><w:w w:val=\"0\"/><w:lang w:val=\"en-US\"/>"),
                    "<w:spacing w:line=\"0\"/><w:ind w:firstLine=\"200\" w:hanging=\"300\"/>") +
               Para(TextRun("b", "<w:sz w:val=\"2001\"/>"), sect1) +
               Para(TextRun("c")) + "<w:sectPr><w:type w:val=\"continuous\"/></w:sectPr>")},
         {"word/settings.xml", Root("settings", "<w:defaultTabStop w:val=\"5\"/>")}}));
    TDoc& doc = *reading.doc;
    const ParFormat& first = doc.Paragraph(0)->format;
    // A line spacing of 0 would put the lines on top of each other. It comes out as 240 with the
    // multiple flag set, which is single spacing.
    EXPECT_EQ(GetParFormatAttr(first, ParAttr::LineSpacing), 240);
    EXPECT_EQ(GetParFormatAttr(first, ParAttr::LineSpacingMultiple), 1);
    // Where a paragraph gives both a first-line and a hanging indent, the hanging one wins: -300,
    // and neither 200 nor the sum of the two.
    EXPECT_EQ(GetParFormatAttr(first, ParAttr::FirstIndent), -300);
    // These three checks only demand that the odd value was not taken over. Which value holds
    // instead is left to the defaults, so a change of the default size doesn't break them.
    EXPECT_NE(LastCharAttr(doc, 0, CharSlot::Size), 1);
    EXPECT_NE(LastCharAttr(doc, 1, CharSlot::Size), 2001);
    EXPECT_NE(LastCharAttr(doc, 0, CharSlot::HorzScale), 0);
    // The language tag becomes a Windows language identifier; 1033 is the one for en-US.
    EXPECT_EQ(LastCharAttr(doc, 0, CharSlot::Language), 1033);
    // The default tab width is held between two limits: 5 is raised to 15 here, and 40000 in the
    // second package below is lowered to 31680, which is 22 inches of 1440 twips.
    EXPECT_EQ(doc.defaultTabWidth, 15);
    ASSERT_EQ(doc.SectionCount(), 2);
    EXPECT_EQ(doc.Section(0)->pageSetup.topMargin, 1440);
    // In the file, w:type tells how its own section begins. The model keeps the break with the
    // section that it ends, so the "continuous" of the last section is found in section 0.
    EXPECT_EQ(doc.Section(0)->format.breakKind, SectionBreakKind::Continuous);

    // The second read puts a new document into the same helper. The check after it goes through
    // reading.doc again, because the reference taken above belongs to the first document.
    ASSERT_TRUE(reading.ReadParts({{"word/document.xml", Body(Para(TextRun("x")))},
                                   {"word/settings.xml", Root("settings", "<w:defaultTabStop w:val=\"40000\"/>")}}));
    EXPECT_EQ(reading.doc->defaultTabWidth, 31680);
}

// The font table's family kind and pitch go with the fonts the runs name, whatever the case of
// the name, so a missing face can be replaced by one of its kind; a font the table gives no
// kind keeps none.
TEST(DocxProperties, TheFontTableGivesFontsTheirFamilyKind) {
    DocxReading reading;
    const std::string fontTable =
        "<w:font w:name=\"Consolas Nowhere\"><w:family w:val=\"modern\"/><w:pitch w:val=\"fixed\"/></w:font>"
        "<w:font w:name=\"Garamond Nowhere\"><w:family w:val=\"roman\"/><w:pitch w:val=\"variable\"/></w:font>"
        "<w:font w:name=\"Plain Nowhere\"><w:family w:val=\"auto\"/></w:font>";
    // The first run names its font in lower case while the table writes it with capitals, which
    // covers the match regardless of case. The other two runs use the table's spelling.
    ASSERT_TRUE(reading.ReadParts(
        {{"word/document.xml", Body(Para(TextRun("a", "<w:rFonts w:ascii=\"consolas nowhere\"/>")) +
                                    Para(TextRun("b", "<w:rFonts w:ascii=\"Garamond Nowhere\"/>")) +
                                    Para(TextRun("c", "<w:rFonts w:ascii=\"Plain Nowhere\"/>")))},
         {"word/fontTable.xml", Root("fonts", fontTable)}}));
    TDoc& doc = *reading.doc;
    // One byte for each paragraph, family in the high bits and pitch in the low ones, as Windows
    // packs them. The third font's family is "auto" and it has no pitch, so nothing is set and the
    // byte is 0.
    const BYTE expected[] = {FF_MODERN | FIXED_PITCH, FF_ROMAN | VARIABLE_PITCH, 0};
    for (int p = 0; p < 3; ++p) {
        // The run's font: the paragraph's first font tag (the end mark keeps the default font).
        std::int32_t font = -1;
        ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t tag) {
            if (type == CharSlot::Font)
                font = static_cast<std::int32_t>(tag);
            // Returning false at the first font tag keeps the run's font. LastCharAttr would not
            // do here, since it would go on to a later tag.
            return type != CharSlot::Font;
        });
        // -1 stays where the paragraph has no font tag. It has to stop the test, because the next
        // line uses the number to look a font up.
        ASSERT_GE(font, 0) << p;
        EXPECT_EQ(model::FontManager->DocFont(font).pitchAndFamily, expected[p]) << p;
    }
}

// A body that ends with section properties gives the document its settings (an insertion
// takes them); a body without any gives only defaults and says so.
TEST(DocxProperties, TheSettingsReadMarkIsSetOnlyWhenTheBodyGivesSectionProperties) {
    DocxReading reading;
    ASSERT_TRUE(reading.ReadParts({{"word/document.xml",
                                    Body(Para(TextRun("x")) + "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>")}}));
    ASSERT_EQ(reading.doc->SectionCount(), 1);
    EXPECT_EQ(reading.doc->Section(0)->settingsRead, 1);
    EXPECT_EQ(reading.doc->Section(0)->pageSetup.pageWidth, 12240);

    // The same body without section properties. The document still has its one section, filled
    // with defaults, so only the mark tells an insertion whether there is something to take over.
    ASSERT_TRUE(reading.ReadParts({{"word/document.xml", Body(Para(TextRun("x")))}}));
    ASSERT_EQ(reading.doc->SectionCount(), 1);
    EXPECT_EQ(reading.doc->Section(0)->settingsRead, 0);
}

// One table checks the style's conditional part, the spanned cell, the style's cell margin, a page
// break inside a cell and a nested table. The text check at its end shows that none of these lost
// or doubled any text.
TEST(DocxTables, ConditionalFormatsRowsAndCells) {
    DocxReading reading;
    // The style names itself as its base. Whoever follows the chain of bases has to notice that it
    // closes on itself, or reading this table would not end.
    const std::string style =
        "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:name w:val=\"Grid\"/><w:basedOn w:val=\"Grid\"/>"
        "<w:tblPr><w:tblCellMar><w:left w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>"
        "<w:tblStylePr w:type=\"firstRow\"><w:rPr><w:b/></w:rPr></w:tblStylePr></w:style>";
    // The cell spans both grid columns, so the row has one cell whose right edge is the sum of the
    // two widths, 1000 + 2000 = 3000.
    const std::string cell = "<w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>" + Para(TextRun("head")) + "</w:tc>";
    // The first digit of the conditional string stands for the first row. It links this row to the
    // firstRow part of the style, which is where the bold comes from.
    const std::string row1 = "<w:tr><w:trPr><w:cnfStyle w:val=\"100000000000\"/></w:trPr>" + cell + "</w:tr>";
    // The first cell has a page break in the middle of its paragraph, and the second holds nothing
    // but a table. The model has no place for either inside a cell, so the break becomes a line
    // break and the inner text joins the outer cell.
    const std::string row2 = "<w:tr><w:tc>" + Para(TextRun("one") + "<w:r><w:br w:type=\"page\"/></w:r>" + TextRun("two")) +
                             "</w:tc><w:tc><w:tbl><w:tr><w:tc>" + Para(TextRun("inner")) + "</w:tc></w:tr></w:tbl></w:tc></w:tr>";
    ASSERT_TRUE(reading.ReadParts(
        {{"word/document.xml",
          Body("<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"1000\"/>"
               "<w:gridCol w:w=\"2000\"/></w:tblGrid>" + row1 + row2 + "</w:tbl>" + Para(TextRun("after")))},
         {"word/styles.xml", Root("styles", style)}}));
    TDoc& doc = *reading.doc;
    // head ¶row | one two ¶ inner ¶ row | after
    ASSERT_GE(doc.ParagraphCount(), 6);
    EXPECT_EQ(LastCharAttr(doc, 0, CharSlot::Bold), 1) << "the firstRow part of the style";
    EXPECT_EQ(LastCharAttr(doc, 2, CharSlot::Bold), 0);
    // Row properties are found through the paragraph that ends the row. That is paragraph 1 here,
    // right after the paragraph "head" of the single cell.
    TTableRow* first = doc.GetRowProps(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->record.cellCount, 1);
    EXPECT_EQ(first->record.cells[0].right, 3000);
    EXPECT_EQ(first->record.margins[0], 108);
    // The plain text is a string of single bytes with the control codes in it, so it is compared
    // byte by byte. "\x07" is the line break code; the escape ends before the "t" of "two",
    // because that is not a hexadecimal digit.
    const std::string second(reinterpret_cast<const char*>(doc.Paragraph(2)->PlainText().Data()), doc.Paragraph(2)->Length());
    EXPECT_EQ(second, std::string("one\x07two") + char(CharCode::CellEnd)) << "a page break in a cell is a line break";
    EXPECT_EQ(corpus_text::Normalize(Text(doc)), "headonetwoinnerafter") << "the nested table's text is the outer cell's";
    EXPECT_EQ(GetParFormatAttr(doc.Paragraph(3)->format, ParAttr::InTable), 1);
}

// The styles part is read a style at a time: document defaults after the styles, links to styles
// further on and a table style the body asks for later come out as from the whole part, and a
// part nested too deeply to read is left out whole, with a word why.
TEST(DocxStylesPart, ReadAStyleAtATimeItGivesWhatTheWholePartGives) {
    // The order is awkward on purpose: A refers to B and C, which come later, and the document
    // defaults stand between the styles. A reader that settles each style as soon as it has read
    // it would miss the base, the next style and the default size.
    const std::string styles =
        "<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:name w:val=\"A\"/><w:basedOn w:val=\"B\"/>"
        "<w:next w:val=\"C\"/></w:style>"
        "<w:style w:type=\"table\" w:styleId=\"Grid\" w:default=\"1\"><w:name w:val=\"Grid\"/>"
        "<w:tblPr><w:tblCellMar><w:left w:w=\"99\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"B\"><w:name w:val=\"B\"/><w:rPr><w:b/></w:rPr></w:style>"
        "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"30\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:styleId=\"C\"><w:name w:val=\"C\"/></w:style>";
    // The table names no style, so its cell margin can only come from the style marked as default.
    // 99 is a value nothing else in the package gives.
    const std::string body =
        Body(Para(TextRun("x"), "<w:pStyle w:val=\"A\"/>") + "<w:tbl><w:tblGrid><w:gridCol w:w=\"1000\"/></w:tblGrid><w:tr><w:tc>" +
             Para(TextRun("cell")) + "</w:tc></w:tr></w:tbl>");
    DocxReading reading;
    ASSERT_TRUE(reading.ReadParts({{"word/document.xml", body}, {"word/styles.xml", Root("styles", styles)}}));
    TDoc& doc = *reading.doc;
    const TStyleList& list = *doc.styleList;
    // The styles are looked up by name, and the checks compare their indexes, because basedOn and
    // next hold positions in the list. A name that is missing gives a negative index, which must
    // not be used to read the list.
    const int a = list.FindByDisplayName(u"A"), b = list.FindByDisplayName(u"B"), c = list.FindByDisplayName(u"C");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    EXPECT_EQ(list[a].basedOn, b);
    EXPECT_EQ(list[a].next, c);
    EXPECT_EQ(LastCharAttr(doc, 0, CharSlot::Bold), 1) << "from the based-on style further on";
    EXPECT_EQ(LastCharAttr(doc, 0, CharSlot::Size), 30) << "the document defaults after the styles";
    const TTableRow* row = doc.GetRowProps(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->record.margins[0], 99) << "the default table style";
    // A part read in full leaves no notice behind. This is the counterpart of the single message
    // expected from the damaged part below.
    EXPECT_TRUE(reading.changes.empty());

    DocxReading deep;
    // The elements are opened and not closed, ten levels past the limit, so the reader hits its
    // depth limit before it could meet the missing end tags.
    std::string nested;
    for (int i = 0; i < kMaxXmlDepth + 10; ++i)
        nested += "<w:x>";
    // The deep style comes after the good ones, so these have already been read when the damage
    // shows. The document itself still opens.
    ASSERT_TRUE(deep.ReadParts({{"word/document.xml", body},
                                {"word/styles.xml", Root("styles", styles + "<w:style w:styleId=\"D\">" + nested + "</w:style>")}}));
    // Leaving the part out whole means taking back what was read before the damage: style A is
    // gone, and so is the default size of 30 that stood ahead of it. A half-read set of styles
    // would look like a sound one.
    EXPECT_LT(deep.doc->styleList->FindByDisplayName(u"A"), 0);
    EXPECT_NE(LastCharAttr(*deep.doc, 0, CharSlot::Size), 30);
    EXPECT_EQ(deep.changes, std::vector<std::u16string>{u"Its styles were left out: their part is damaged."});
}

// A bookmark that ends (or begins) between the cells of a row, as Word writes one around a
// whole row, keeps its tags: the row's end does not wipe them.
TEST(DocxBody, BookmarksBetweenCellsKeepTheirEnds) {
    DocxReading reading;
    // The first bookmark starts in the cell's paragraph and ends after the cell. The second starts
    // after the last cell and ends only in the paragraph behind the table. Both loose tags fall
    // where the row is being finished.
    const std::string row = "<w:tr><w:tc>" + Para("<w:bookmarkStart w:id=\"1\" w:name=\"row\"/>" + TextRun("cell")) +
                            "</w:tc><w:bookmarkEnd w:id=\"1\"/><w:bookmarkStart w:id=\"2\" w:name=\"gap\"/></w:tr>";
    ASSERT_TRUE(reading.ReadParts({{"word/document.xml",
                                    Body("<w:tbl><w:tblGrid><w:gridCol w:w=\"1000\"/></w:tblGrid>" + row + "</w:tbl>" +
                                         Para(TextRun("after") + "<w:bookmarkEnd w:id=\"2\"/>"))}}));
    TDoc& doc = *reading.doc;
    std::map<std::u16string, std::pair<int, int>> tags;  // starts and ends by name
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            // The value of a tag is an object's handle only in start and end tags. In a tag of
            // another type it is a plain value, so it is not looked up.
            const TField* field = type == TagType::ObjectStart || type == TagType::ObjectEnd ? FieldFromHandle(value) : nullptr;
            if (field && field->kind == FieldKind::Bookmark)
                ++(type == TagType::ObjectStart ? tags[field->instruction].first : tags[field->instruction].second);
            return true;
        });
    // One start and one end each. A bookmark that lost its tags altogether is not in the map; the
    // lookup then creates it with (0, 0) and the comparison fails as it should.
    for (const char16_t* name : {u"row", u"gap"})
        EXPECT_EQ(tags[name], std::make_pair(1, 1)) << WideToUtf8(name);
    EXPECT_EQ(corpus_text::Normalize(Text(doc)), "cellafter");
}

// Paragraph 0 has the note references, 1 the empty field and the empty hyperlink, 2 and 3 the
// bookmark across a paragraph end, and 4 and 5 the drop cap with its text. The paragraph numbers
// in the checks refer to this order.
TEST(DocxBody, NotesFieldsBookmarksAndDropCaps) {
    DocxReading reading;
    // Note -1 is marked as a separator but holds plain text instead of the separator element, so
    // it must not switch the document's own separator on. Note 2 is the one whose mark is typed by
    // hand.
    const std::string notes = Root("footnotes",
        "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:t>-</w:t></w:r></w:p></w:footnote>"
        "<w:footnote w:id=\"1\">" + Para(TextRun("note one")) + "</w:footnote>"
        "<w:footnote w:id=\"2\">" + Para(TextRun("custom")) + "</w:footnote>");
    // The second reference says that its mark follows, so the next run, "*", is the mark and
    // belongs to the reference. The "b" after it is ordinary text again.
    const std::string body =
        Para("<w:r><w:footnoteReference w:id=\"1\"/></w:r>" + TextRun("a") +
             "<w:r><w:footnoteReference w:customMarkFollows=\"1\" w:id=\"2\"/></w:r>" + TextRun("*") + TextRun("b")) +
        Para("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
             "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
             "<w:hyperlink w:anchor=\"there\"></w:hyperlink>") +
        Para("<w:bookmarkStart w:id=\"5\" w:name=\"mark\"/>" + TextRun("first")) +
        Para("<w:bookmarkEnd w:id=\"5\"/>" + TextRun("second")) +
        Para(TextRun("D"), "<w:framePr w:dropCap=\"drop\" w:lines=\"3\"/>") + Para(TextRun("rop cap"));
    ASSERT_TRUE(reading.ReadParts({{"word/document.xml", Body(body)}, {"word/footnotes.xml", notes}}));
    TDoc& doc = *reading.doc;
    EXPECT_EQ(doc.noteSeparators & 1, 0) << "a separator note without w:separator";
    // The custom mark's "*" lies inside its reference object.
    TField* custom = nullptr;
    const TPar& first = *doc.Paragraph(0);
    // The custom reference is told from the numbered one by the missing AutoNumber flag. The walk
    // goes on after a match, as the paragraph has only one such reference.
    ForEachParagraphTag(first, [&](int, int, int type, std::uint32_t value) {
        TField* field = FieldFromHandle(value);
        if (type == TagType::ObjectStart && field && field->kind == FieldKind::NoteReference && !(field->flags & FieldFlag::AutoNumber))
            custom = field;
        return true;
    });
    ASSERT_NE(custom, nullptr);
    // The numbered reference stands in the text as a single control code, and the custom one only
    // as its "*". The plain text can't show where an object begins or ends, so the stream itself
    // is searched next.
    const std::string firstText(reinterpret_cast<const char*>(first.PlainText().Data()), first.Length());
    EXPECT_EQ(firstText.substr(0, 4), std::string(1, char(CharCode::NoteNumber)) + "a*b");
    bool starInside = false, open = false;
    const std::uint8_t* s = first.Stream().Data();
    // The stream mixes text with tags that begin with a zero byte. Stepping by whole items is
    // essential: a step of one byte would land inside a tag, where a byte of its value could pass
    // for "*".
    for (int at = 0; at < first.Stream().Size();) {
        const int n = StreamItemLength(s, at, first.Stream().Size());
        // A tag that carries the reference's handle switches the state, on at its start and off at
        // its end. The star is inside when it is met while the state is on.
        if (s[at] == 0 && n == kTagSize && TagValueAt(s, at) == custom->Handle())
            open = TagTypeAt(s, at) == TagType::ObjectStart;
        else if (s[at] == '*')
            starInside = open;
        at += n;
    }
    EXPECT_TRUE(starInside);
    // The empty field and the empty hyperlink get a space each.
    const std::string fields(reinterpret_cast<const char*>(doc.Paragraph(1)->PlainText().Data()), doc.Paragraph(1)->Length());
    EXPECT_EQ(fields, std::string("  ") + char(CharCode::ParagraphEnd));
    // The bookmark's end came before the second paragraph's text: it ends the first paragraph.
    TField* bookmark = FirstObject(doc, FieldKind::Bookmark);
    ASSERT_NE(bookmark, nullptr);
    // The bookmark's end stands at the head of paragraph 3 in the file. Had it stayed there, the
    // range would take in the paragraph end and reach into the next paragraph.
    EXPECT_EQ(bookmark->range.end.paragraph, 2);
    // The drop cap and the next paragraph are one paragraph.
    TField* dropCap = FirstObject(doc, FieldKind::DropCap);
    ASSERT_NE(dropCap, nullptr);
    EXPECT_EQ(dropCap->range.start.paragraph, 4);
    // The "1" is the automatic number of the first note, and the texts of the notes follow the
    // body. "D" and "rop cap" come out joined as one word, since they now share a paragraph; the
    // space before "cap" is dropped by Normalize.
    EXPECT_EQ(corpus_text::Normalize(Text(doc)), "1a*bfirstsecondDropcapnoteonecustom");
}

namespace {

// rPic is a picture inside the package and rExt a file outside it, with an escaped space in its
// path. Targets are relative to the folder of the part that uses them, so the same text serves the
// document, the footnotes and the numbering, which share one folder.
const std::string kPictureRels = Relationships(
    "<Relationship Id=\"rPic\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"media/p.png\"/>"
    "<Relationship Id=\"rExt\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"file:///C:/My%20Pictures/a.png\" TargetMode=\"External\"/>");

// A picture in an inline or anchored frame. The extent is in EMU, 914400 to the inch and so 635 to
// the twip; positions and other children go in through the inside argument. The id may also be
// that of an external relationship.
std::string Drawing(const std::string& frame, const std::string& attributes, const std::string& inside, const char* id,
                    long long cx, long long cy) {
    return "<w:r><w:drawing><wp:" + frame + " " + attributes + "><wp:extent cx=\"" + std::to_string(cx) + "\" cy=\"" +
           std::to_string(cy) + "\"/>" + inside +
           "<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"" + id +
           "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:" + frame + "></w:drawing></w:r>";
}

// Shapes in document order of their tags: inline ones by their shape tag, floating ones by their anchor.
std::vector<TShape*> Shapes(TDoc& doc) {
    std::vector<TShape*> shapes;
    for (int i = 0; i < doc.ParagraphCount(); ++i)
        ForEachParagraphTag(*doc.Paragraph(i), [&](int, int, int type, std::uint32_t value) {
            // The handle stays 0 for tags that belong to no shape. Nothing is found for 0, so such
            // tags add nothing to the list.
            std::uint32_t handle = 0;
            if (type == TagType::Shape)
                handle = value;
            else if (TField* field = FieldFromHandle(value); type == TagType::ObjectStart && field && field->kind == FieldKind::ShapeAnchor)
                handle = field->shape;
            if (auto* shape = LookupModelObjectAs<TShape>(handle, ModelObjectKind::Shape))
                shapes.push_back(shape);
            return true;
        });
    return shapes;
}

}  // namespace

// A list's picture bullet is read with the lists, before the body: its picture is found through
// the numbering part's relationships, or, failing that, the document part's.
TEST(DocxPictures, PictureBulletsComeFromEitherPartsRelationships) {
    // The bullet picture hangs on a relationship id, and the same id is used whichever part's
    // relationships define it. The loop below puts the one .rels text under one name and then the
    // other.
    const std::string numbering = Root(
        "numbering",
        "<w:numPicBullet w:numPicBulletId=\"0\"><w:pict><v:shape style=\"width:9pt;height:9pt\">"
        "<v:imagedata r:id=\"rPic\"/></v:shape></w:pict></w:numPicBullet>"
        "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"x\"/>"
        "<w:lvlPicBulletId w:val=\"0\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");
    const std::string body =
        Body(Para(TextRun("item"), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"));
    for (const char* relationships : {"word/_rels/numbering.xml.rels", "word/_rels/document.xml.rels"}) {
        DocxReading reading;
        ASSERT_TRUE(reading.ReadParts({{"word/document.xml", body},
                                       {"word/numbering.xml", numbering},
                                       {relationships, kPictureRels},
                                       {"word/media/p.png", picture_fixtures::PngBytes(12, 12)}}));
        TDoc& doc = *reading.doc;
        ASSERT_EQ(doc.lists.size(), 1u) << relationships;
        // The level keeps the bullet as the handle of a shape. A picture that was not found would
        // leave a handle that leads to no shape.
        EXPECT_NE(LookupModelObjectAs<TShape>(doc.lists[0]->Level(0).pictureBullet, ModelObjectKind::Shape), nullptr)
            << relationships;
    }
}

// Seven paragraphs in the order of the checks: an oversized inline picture, an anchored one, two
// VML pictures, a horizontal rule, an external image and a footnote with a drawing. The external
// one becomes a field, so six shapes are expected and not seven.
TEST(DocxPictures, DrawingMlVmlRulesAndExternalImages) {
    DocxReading reading;
    const std::string png = picture_fixtures::PngBytes(96, 48);  // 1440 x 720 twips
    // The picture's natural size is 914400 x 457200 EMU. The first drawing asks for ten times the
    // width and a hundred times the height. The second gives its horizontal place twice, as an
    // alignment and as an offset, to show which one counts.
    const std::string body =
        Para(Drawing("inline", "", "", "rPic", 9144000, 457200 * 100)) +
        Para(Drawing("anchor", "behindDoc=\"1\" distL=\"114300\"",
                     "<wp:positionH relativeFrom=\"page\"><wp:align>center</wp:align><wp:posOffset>635000</wp:posOffset>"
                     "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>6350</wp:posOffset></wp:positionV>",
                     "rPic", 914400, 457200)) +
        Para("<w:r><w:pict><v:shape style=\"width:1in;height:36pt\"><v:imagedata r:id=\"rPic\"/></v:shape></w:pict></w:r>") +
        Para("<w:r><w:pict><v:shape style=\"width:2in\"><v:imagedata r:id=\"rPic\"/></v:shape></w:pict></w:r>") +
        Para("<w:r><w:pict><v:rect o:hr=\"t\" o:hrpct=\"500\" o:hralign=\"center\" fillcolor=\"#ff0000\" "
             "style=\"height:1.5pt\"/></w:pict></w:r>") +
        Para(Drawing("inline", "", "", "rExt", 914400, 457200)) +
        Para("<w:r><w:footnoteReference w:id=\"1\"/></w:r>");
    // The footnotes are a part of their own and need their own relationships, so the .rels text is
    // stored a second time for them. The drawing in the note is anchored, although a note can only
    // take it inline.
    const std::string notes = Root("footnotes", "<w:footnote w:id=\"1\">" +
                                                    Para(Drawing("anchor", "", "", "rPic", 914400, 457200)) + "</w:footnote>");
    ASSERT_TRUE(reading.ReadParts({{"word/document.xml", Body(body)},
                                   {"word/_rels/document.xml.rels", kPictureRels},
                                   {"word/footnotes.xml", notes},
                                   {"word/_rels/footnotes.xml.rels", kPictureRels},
                                   {"word/media/p.png", png}}));
    TDoc& doc = *reading.doc;
    const std::vector<TShape*> shapes = Shapes(doc);
    ASSERT_EQ(shapes.size(), 6u);
    const TShapeProps& big = shapes[0]->Props();
    EXPECT_EQ(big.wrapMode, wmInline);
    // Scales are in percent and end at 1000. Ten times the width reaches that limit exactly; a
    // hundred times the height would be 10000 and is cut to it.
    EXPECT_EQ(big.scaleX, 1000) << "ten times the natural width";
    EXPECT_EQ(big.scaleY, 1000) << "a hundred times the natural height";

    const TShapeProps& anchored = shapes[1]->Props();
    // The anchor names no wrapping, and square wrapping on both sides is what it then gets, even
    // though it is marked as behind the text.
    EXPECT_EQ(anchored.wrapMode, wmSquare);
    EXPECT_EQ(anchored.wrapSide, wsBoth);
    // Centred horizontally (2), measured from the page (1). Because the alignment decides the
    // place, the offset of 635000 EMU must not show up in the rectangle.
    EXPECT_EQ(anchored.GetProp(spPosH), 2);
    EXPECT_EQ(anchored.GetProp(spPosRelH), 1);
    EXPECT_EQ(anchored.rect.left, 0) << "an alignment wins over the offset";
    // 6350 EMU at 635 to the twip make 10. The height of 457200 EMU makes 720, which puts the
    // bottom edge at 730.
    EXPECT_EQ(anchored.rect.top, 10);
    EXPECT_EQ(anchored.rect.bottom, 730);
    // The distance to the text stays in EMU, unlike the rectangle, which is in twips.
    EXPECT_EQ(anchored.GetProp(spWrapDistLeft), 114300);

    const TShapeProps& vml = shapes[2]->Props();
    EXPECT_EQ(vml.scaleX, 100) << "1in is 914400 EMU, the picture's natural width";
    EXPECT_EQ(vml.scaleY, 100) << "36pt is 457200 EMU, its natural height";
    EXPECT_EQ(shapes[3]->Props().scaleX, 200);
    EXPECT_EQ(shapes[3]->Props().scaleY, 100) << "a style without a height leaves the height as it is";

    const TShapeProps& rule = shapes[4]->Props();
    EXPECT_TRUE(shapes[4]->IsHorizontalRule());
    // The fill is written as #ff0000 and kept with red in the lowest byte. The width of 500 is in
    // tenths of a percent, so half of the line, and the height of 1.5 points makes 30 twips.
    EXPECT_EQ(rule.GetProp(spFillColor), 0x0000FF);
    EXPECT_EQ(rule.GetProp(spPctHR), 500);
    EXPECT_EQ(rule.GetProp(spAlignHR), 1);
    EXPECT_EQ(rule.GetProp(spHeightHR), 30);

    EXPECT_EQ(shapes[5]->Props().wrapMode, wmInline) << "a picture in a footnote is inline";

    TField* include = nullptr;
    for (int i = 0; i < doc.ParagraphCount() && !include; ++i)
        ForEachParagraphTag(*doc.Paragraph(i), [&](int, int, int type, std::uint32_t value) {
            // The external image is looked for by its field code, 67, and by the start tag, so
            // that the field is met once.
            if (TField* field = FieldFromHandle(value); type == TagType::ObjectStart && field && field->fieldCode == 67)
                include = field;
            return !include;
        });
    ASSERT_NE(include, nullptr);
    // The path is shown unescaped: "%20" in the relationship's target has become a space in the
    // instruction. The scheme in front of it stays.
    EXPECT_EQ(include->instruction, u"INCLUDEPICTURE \"file:///C:/My Pictures/a.png\"");
}

// A floating drawing group, DrawingML or VML, is read as the pictures it holds, each at its
// place in the group and its own size (child coordinates of nested groups mapped to the frame),
// an inline one as one picture of the group; the text of its text boxes comes once; alternate
// content holding a group reads the group, not its VML twin.
TEST(DocxPictures, DrawingGroupsBringTheirPicturesAtTheirPlaces) {
    const std::string png = picture_fixtures::PngBytes(96, 48);  // 1440 x 720 twips
    // A transform inside the given element. The last argument is for groups: their child offset
    // and child extent define the units in which the members' places are written.
    const auto xfrm = [](const char* tag, long x, long y, long cx, long cy, const std::string& children = "") {
        return std::string("<") + tag + "><a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
               "\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/>" + children +
               "</a:xfrm></" + tag + ">";
    };
    const auto picture = [&](long x, long y, long cx, long cy) {
        return "<pic:pic><pic:blipFill><a:blip r:embed=\"rPic\"/></pic:blipFill>" + xfrm("pic:spPr", x, y, cx, cy) +
               "</pic:pic>";
    };
    const std::string textBox =
        "<wps:wsp><wps:txbx><w:txbxContent>" + Para(TextRun("caption")) + "</w:txbxContent></wps:txbx></wps:wsp>";
    // The group's children are in units of half an EMU: its child extent is twice its extent.
    const std::string group =
        "<wpg:wgp>" +
        xfrm("wpg:grpSpPr", 0, 0, 1828800, 914400, "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"3657600\" cy=\"1828800\"/>") +
        picture(0, 0, 3657600, 1828800) + textBox + "<wpg:grpSp>" +
        xfrm("wpg:grpSpPr", 1828800, 914400, 1828800, 914400,
             "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"914400\" cy=\"457200\"/>") +
        picture(0, 0, 914400, 457200) + "</wpg:grpSp></wpg:wgp>";
    // The frame is 2 x 1 inches, the same as the group's own extent, so the group is neither
    // stretched nor shrunk on its way to the page.
    const auto frame = [&](const std::string& kind, const std::string& inside) {
        return "<w:drawing><wp:" + kind + "><wp:extent cx=\"1828800\" cy=\"914400\"/>" + inside +
               "<a:graphic><a:graphicData>" + group + "</a:graphicData></a:graphic></wp:" + kind + "></w:drawing>";
    };
    // The offsets of 635000 and 1270000 EMU are 1000 and 2000 twips. The VML group says the same
    // with 50 and 100 points, so both kinds share their expected rectangles.
    const std::string anchor = frame("anchor", "<wp:positionH relativeFrom=\"column\"><wp:posOffset>635000</wp:posOffset>"
                                               "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>"
                                               "1270000</wp:posOffset></wp:positionV><wp:wrapSquare wrapText=\"bothSides\"/>");
    // The twin holds the same caption and a picture without a size. If it were read beside the
    // group, the caption would come twice and there would be a shape too many.
    const std::string vmlTwin = "<w:pict><v:group><v:shape><v:imagedata r:id=\"rPic\"/></v:shape><v:shape><v:textbox>"
                                "<w:txbxContent>" + Para(TextRun("caption")) + "</w:txbxContent></v:textbox></v:shape>"
                                "</v:group></w:pict>";
    // The same group in VML: 2 x 1 inches at 50 x 100 points from the column and paragraph,
    // its coordinates 1000 to the inch.
    const auto vmlGroup = [](const std::string& position) {
        return "<w:pict><v:group style=\"" + position + "width:144pt;height:72pt\" coordorigin=\"0,0\" coordsize=\"2000,1000\">"
               "<v:shape style=\"position:absolute;left:0;top:0;width:2000;height:1000\"><v:imagedata r:id=\"rPic\"/>"
               "</v:shape><v:group style=\"position:absolute;left:1000;top:500;width:1000;height:500\" coordsize=\"100,50\">"
               "<v:shape style=\"position:absolute;left:0;top:0;width:100;height:50\"><v:imagedata r:id=\"rPic\"/></v:shape>"
               "</v:group><v:shape style=\"left:0;top:900;width:2000;height:100\"><v:textbox><w:txbxContent>" +
               Para(TextRun("caption")) + "</w:txbxContent></v:textbox></v:shape><w10:wrap type=\"square\"/></v:group></w:pict>";
    };
    const struct {
        const char* name;
        std::string run;
        bool floating;
    } cases[] = {
        {"floating group", anchor, true},
        {"floating VML group", vmlGroup("position:absolute;margin-left:50pt;margin-top:100pt;"), true},
        {"inline VML group", vmlGroup(""), false},
        {"inline group", frame("inline", ""), false},
        {"group in alternate content", "<mc:AlternateContent><mc:Choice Requires=\"wpg\">" + anchor +
                                           "</mc:Choice><mc:Fallback>" + vmlTwin + "</mc:Fallback></mc:AlternateContent>",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocxReading reading;
        ASSERT_TRUE(reading.ReadParts({{"word/document.xml", Body(Para(TextRun("before") + "<w:r>" + c.run + "</w:r>"))},
                                       {"word/_rels/document.xml.rels", kPictureRels},
                                       {"word/media/p.png", png}}));
        TDoc& doc = *reading.doc;
        // Equal first and last positions mean that the caption occurs once at most. They are also
        // equal when it is missing altogether, which is why the next check is needed as well.
        EXPECT_EQ(corpus_text::Normalize(Text(doc)).find("caption"), corpus_text::Normalize(Text(doc)).rfind("caption"));
        EXPECT_NE(corpus_text::Normalize(Text(doc)).find("caption"), std::string::npos);
        const std::vector<TShape*> shapes = Shapes(doc);
        if (!c.floating) {
            // An inline group is one picture of its arrangement, as large as the group.
            ASSERT_EQ(shapes.size(), 1u);
            const TShapeProps& props = shapes[0]->Props();
            EXPECT_EQ(props.wrapMode, wmInline);
            // An inline group can't place its members one by one in a line of text, so it becomes
            // a single picture. Its natural size is that of the group: 2 x 1 inches are 2880 x
            // 1440 twips, shown at 100 percent.
            EXPECT_EQ(props.naturalWidth, 2880);
            EXPECT_EQ(props.naturalHeight, 1440);
            EXPECT_EQ(props.scaleX, 100);
            EXPECT_EQ(shapes[0]->Picture().Kind(), GraphicKind::Metafile);
            continue;
        }
        ASSERT_EQ(shapes.size(), 2u);
        // The first fills the group's frame (2 x 1 inches); the nested one its lower right
        // quarter (1 x 0.5 inches).
        const TShapeProps& whole = shapes[0]->Props();
        const TShapeProps& quarter = shapes[1]->Props();
        // The picture is naturally 1440 x 720 twips. The first copy fills 2880 x 1440, which is
        // 200 percent; the nested one fills 1440 x 720 and stays at 100.
        EXPECT_EQ(whole.scaleX, 200);
        EXPECT_EQ(whole.scaleY, 200);
        EXPECT_EQ(quarter.scaleX, 100);
        EXPECT_EQ(quarter.scaleY, 100);
        for (const TShapeProps* props : {&whole, &quarter}) {
            EXPECT_EQ(props->wrapMode, wmSquare);
            // Both members take the group's own reference, the column across and the paragraph
            // down (2 each), with the group's wrapping. Their places inside the group are added to
            // the group's offset.
            EXPECT_EQ(props->GetProp(spPosRelH), 2);
            EXPECT_EQ(props->GetProp(spPosRelV), 2);
        }
        EXPECT_EQ(whole.rect.left, 1000);
        EXPECT_EQ(whole.rect.top, 2000);
        EXPECT_EQ(whole.rect.right, 1000 + 2880);
        EXPECT_EQ(whole.rect.bottom, 2000 + 1440);
        // The nested group lies at 1828800, 914400 in child units of half an EMU. That is 914400,
        // 457200 EMU or 1440, 720 twips from the group's corner, so the quarter shares its right
        // and bottom edges with the whole.
        EXPECT_EQ(quarter.rect.left, 1000 + 1440);
        EXPECT_EQ(quarter.rect.top, 2000 + 720);
        EXPECT_EQ(quarter.rect.right, 1000 + 2880);
        EXPECT_EQ(quarter.rect.bottom, 2000 + 1440);
    }
}

// A group's rectangles filled with a colour come as shapes of that colour at their places and
// sizes; shapes that draw nothing add none.
TEST(DocxPictures, FilledRectanglesOfAGroupComeAsShapesOfTheirColour) {
    // A rectangle half an inch into the group, 1 inch wide and a quarter of an inch high. The
    // geometry and the fill are the arguments, so the same place can hold a filled shape and one
    // that draws nothing.
    const auto shape = [](const std::string& geometry, const std::string& fill) {
        return "<wps:wsp><wps:spPr><a:xfrm><a:off x=\"457200\" y=\"0\"/><a:ext cx=\"914400\" cy=\"228600\"/></a:xfrm>"
               "<a:prstGeom prst=\"" + geometry + "\"/>" + fill + "</wps:spPr></wps:wsp>";
    };
    const std::string red = "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";
    // The group gives no child offset or extent, so its members are measured in the group's own
    // EMU. The second rectangle has neither fill nor line and must not become a shape.
    const std::string group = "<wpg:wgp><wpg:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1828800\" cy=\"914400\"/>"
                              "</a:xfrm></wpg:grpSpPr>" + shape("rect", red) + shape("rect", "") +
                              "</wpg:wgp>";
    const std::string run = "<w:drawing><wp:anchor><wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset>"
                            "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset>"
                            "</wp:positionV><wp:extent cx=\"1828800\" cy=\"914400\"/><a:graphic><a:graphicData>" + group +
                            "</a:graphicData></a:graphic></wp:anchor></w:drawing>";
    DocxReading reading;
    ASSERT_TRUE(reading.ReadParts({{"word/document.xml", Body(Para("<w:r>" + run + "</w:r>"))}}));
    const std::vector<TShape*> shapes = Shapes(*reading.doc);
    ASSERT_EQ(shapes.size(), 1u);
    const TShapeProps& band = shapes[0]->Props();
    EXPECT_EQ(band.GetProp(spFillColor), 0x0000FF);
    // 1440 twips wide at 100 percent and 360 high at 25 percent: both scales are taken from a
    // natural size of 1440 a side. A change of that natural size changes these two numbers but not
    // the rectangle below.
    EXPECT_EQ(band.scaleX, 100);
    EXPECT_EQ(band.scaleY, 25);
    EXPECT_EQ(band.rect.left, 720);
    EXPECT_EQ(band.rect.right, 720 + 1440);
    EXPECT_EQ(band.rect.bottom - band.rect.top, 360);
    // Horizontal rules are filled shapes too. The rectangle must not be taken for one, or it would
    // be laid out as a rule and lose its place.
    EXPECT_FALSE(shapes[0]->IsHorizontalRule());
}

// The shapes a group brought keep their places, sizes and colours in a saved copy.
TEST(DocxPictures, AGroupsShapesKeepTheirPlacesInASavedCopy) {
    const std::string png = picture_fixtures::PngBytes(96, 48);
    const auto pictureAt = [](long x) {
        return "<pic:pic><pic:blipFill><a:blip r:embed=\"rPic\"/></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"" +
               std::to_string(x) + "\" y=\"0\"/><a:ext cx=\"914400\" cy=\"457200\"/></a:xfrm></pic:spPr></pic:pic>";
    };
    // The band fills the lower half of the group under the two pictures. It has no picture data in
    // the source, which is what makes its way through a saved file worth a check.
    const std::string band = "<wps:wsp><wps:spPr><a:xfrm><a:off x=\"0\" y=\"457200\"/><a:ext cx=\"1828800\" cy=\"457200\"/>"
                             "</a:xfrm><a:prstGeom prst=\"rect\"/><a:solidFill><a:srgbClr val=\"30A050\"/></a:solidFill>"
                             "</wps:spPr></wps:wsp>";
    const std::string run =
        "<w:drawing><wp:anchor><wp:positionH relativeFrom=\"column\"><wp:posOffset>635000</wp:posOffset></wp:positionH>"
        "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV><wp:extent cx=\"1828800\" "
        "cy=\"914400\"/><wp:wrapSquare wrapText=\"bothSides\"/><a:graphic><a:graphicData><wpg:wgp><wpg:grpSpPr><a:xfrm>"
        "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"1828800\" cy=\"914400\"/></a:xfrm></wpg:grpSpPr>" +
        pictureAt(0) + pictureAt(914400) + band + "</wpg:wgp></a:graphicData></a:graphic></wp:anchor></w:drawing>";
    DocxReading source, copy;
    ASSERT_TRUE(source.ReadParts({{"word/document.xml", Body(Para(TextRun("before") + "<w:r>" + run + "</w:r>"))},
                                  {"word/_rels/document.xml.rels", kPictureRels},
                                  {"word/media/p.png", png}}));
    files::SaveFrame frame;
    frame.document = source.doc.get();
    const std::string path = source.Folder().File("group.docx");
    frame.targetPath = Utf8ToWide(path);
    // The fonts and colours in use are collected from the document before the package is written.
    // WriteDocxPackage gets only the frame, so this call and the target path have to come first;
    // it answers 0 when it succeeds.
    files::CollectUsedFontsAndColors(frame);
    ASSERT_EQ(formats::WriteDocxPackage(frame), 0);
    ASSERT_TRUE(copy.ReadFile(path));
    // Both lists follow the order of the tags in their documents, so equal indexes are the same
    // shape before and after. The two counts are checked first, as the loop reads both lists with
    // one index.
    const std::vector<TShape*> before = Shapes(*source.doc), after = Shapes(*copy.doc);
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        const TShapeProps &a = before[i]->Props(), &b = after[i]->Props();
        // The rectangles and the wrapping are compared, not the scales: the copy may come to the
        // same place and size with another natural size.
        EXPECT_EQ(b.wrapMode, a.wrapMode);
        EXPECT_EQ(b.rect.left, a.rect.left);
        EXPECT_EQ(b.rect.top, a.rect.top);
        EXPECT_EQ(b.rect.right, a.rect.right);
        EXPECT_EQ(b.rect.bottom, a.rect.bottom);
    }
    EXPECT_EQ(before[1]->Props().rect.left, 1000 + 1440);
    // The band is a picture of its colour in the copy.
    EXPECT_EQ(after[2]->Picture().Kind() != GraphicKind::None, true);
}

namespace {

// A theme whose colour scheme and line styles drawn shapes refer to.
const std::string kTheme =
    "<?xml version=\"1.0\"?><a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
    "<a:clrScheme name=\"t\"><a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1><a:lt1><a:sysClr "
    "val=\"window\" lastClr=\"FFFFFF\"/></a:lt1><a:dk2><a:srgbClr val=\"44546A\"/></a:dk2><a:lt2><a:srgbClr "
    "val=\"E7E6E6\"/></a:lt2><a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1><a:accent2><a:srgbClr val=\"ED7D31\"/>"
    "</a:accent2></a:clrScheme><a:fmtScheme><a:lnStyleLst><a:ln w=\"6350\"/><a:ln w=\"25400\"/><a:ln w=\"38100\"/>"
    "</a:lnStyleLst></a:fmtScheme></a:themeElements></a:theme>";

// A drawn shape (wps:wsp) at x, y EMU of cx x cy, its geometry and fill or line inside spPr,
// its style after.
std::string WsShape(long x, long y, long cx, long cy, const std::string& properties, const std::string& style = "",
                    const std::string& transform = "") {
    // The transform text is put straight behind the tag name, so it has to begin with a space, as
    // in " flipV=\"1\"". The style goes after spPr and not into it.
    return "<wps:wsp><wps:spPr><a:xfrm" + transform + "><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>" + properties +
           "</wps:spPr>" + style + "</wps:wsp>";
}

// A drawing frame of cx x cy EMU around graphic data: floating 1 inch right of the column and
// below the paragraph, or inline.
std::string DrawingFrame(bool floating, const std::string& data, long cx = 1828800, long cy = 914400,
                         const std::string& attributes = "") {
    // An inline frame has no position of its own, so the position elements are written only for an
    // anchor. 914400 EMU make 1440 twips, the corner that the tests below expect. Like the
    // transform above, the attributes text needs its leading space.
    const std::string kind = floating ? "anchor" : "inline";
    const std::string position = floating ? "<wp:positionH relativeFrom=\"column\"><wp:posOffset>914400</wp:posOffset>"
                                            "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>914400"
                                            "</wp:posOffset></wp:positionV>"
                                          : "";
    return "<w:drawing><wp:" + kind + attributes + ">" + position + "<wp:extent cx=\"" + std::to_string(cx) + "\" cy=\"" +
           std::to_string(cy) + "\"/><wp:wrapNone/><a:graphic><a:graphicData>" + data + "</a:graphicData></a:graphic></wp:" +
           kind + "></w:drawing>";
}

std::string InRun(const std::string& content) { return "<w:r>" + content + "</w:r>"; }

std::string Alternate(const std::string& choice, const std::string& fallback) {
    return "<mc:AlternateContent><mc:Choice Requires=\"wps\">" + choice + "</mc:Choice><mc:Fallback>" + fallback +
           "</mc:Fallback></mc:AlternateContent>";
}

// The group's extent is by default that of the frame, and without child units its members are
// placed in plain EMU from its corner.
std::string Group(const std::string& members, long cx = 1828800, long cy = 914400) {
    return "<wpg:wgp><wpg:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" +
           std::to_string(cy) + "\"/></a:xfrm></wpg:grpSpPr>" + members + "</wpg:wgp>";
}

std::string Fill(const std::string& colour) { return "<a:solidFill>" + colour + "</a:solidFill>"; }

// A PNG of one colour, 0xRRGGBB.
std::string SolidPng(int width, int height, std::uint32_t rgb) {
    // The three bytes are handed over lowest first: blue, green, red. The top byte of rgb must be
    // 0, since it would otherwise end up in the last value.
    const std::array<int, 3> colour{int(rgb & 0xFF), int(rgb >> 8 & 0xFF), int(rgb >> 16)};
    return picture_fixtures::PngOfColours(width, height, [&](int, int) { return colour; });
}

// The colours of a picture drawn at width x height pixels (a metafile; other pictures at their
// own size), as 0xRRGGBB at fractions of its width and height.
struct Rendering {
    std::unique_ptr<TBitmap> bitmap;
    Rendering(TDocGraphic& picture, int width, int height) : bitmap(picture.GetBitmap(width, height)) {
        // The picture may give no bitmap. The constructor accepts that, but At does not check for
        // it, so the tests assert the bitmap before they read a colour. The 24-bit format is what
        // At counts on with its three bytes to a pixel.
        if (bitmap)
            bitmap->SetPixelFormat(pf24bit);
    }
    std::uint32_t At(double fx, double fy) const {
        // The clamp keeps a fraction of 1.0 on the last pixel: 1.0 of 200 pixels would be column
        // 200, one past the end.
        const int x = std::clamp(static_cast<int>(fx * bitmap->GetWidth()), 0, bitmap->GetWidth() - 1);
        const int y = std::clamp(static_cast<int>(fy * bitmap->GetHeight()), 0, bitmap->GetHeight() - 1);
        const auto* row = static_cast<const std::uint8_t*>(bitmap->GetScanLine(y));
        // A 24-bit row stores blue, green and red in that order, so the third byte goes to the top
        // to give 0xRRGGBB.
        return std::uint32_t(row[x * 3 + 2]) << 16 | std::uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
    }
};

}  // namespace

// The colours of drawn shapes resolve through the theme's colour scheme with their changes of
// luminance, shade and tint, the figures Office's own palette shows; a shape without a fill
// of its own takes its style's.
TEST(DocxPictures, ShapeColoursResolveThroughTheTheme) {
    // Luminance changes work on hue, saturation and luminance: accent 1 has a luminance of about
    // 0.518, and "lighter 40 %" makes it 0.518 * 0.6 + 0.4 = 0.711, which is 8FAADC. The shade
    // works on each channel instead: ED, 7D and 31 times 0.4 are 5F, 32 and 14.
    const struct {
        const char* name;
        std::string properties, style;
        std::uint32_t rgb;
    } cases[] = {
        {"RGB", Fill("<a:srgbClr val=\"FF0000\"/>"), "", 0xFF0000},
        {"accent", Fill("<a:schemeClr val=\"accent1\"/>"), "", 0x4472C4},
        {"darker 25 %", Fill("<a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr>"), "", 0x2F5597},
        {"lighter 40 %", Fill("<a:schemeClr val=\"accent1\"><a:lumMod val=\"60000\"/><a:lumOff val=\"40000\"/></a:schemeClr>"), "", 0x8FAADC},
        {"lighter 80 %", Fill("<a:schemeClr val=\"accent1\"><a:lumMod val=\"20000\"/><a:lumOff val=\"80000\"/></a:schemeClr>"), "", 0xDAE3F3},
        {"background", Fill("<a:schemeClr val=\"bg1\"/>"), "", 0xFFFFFF},
        {"second text", Fill("<a:schemeClr val=\"tx2\"/>"), "", 0x44546A},
        {"shade", Fill("<a:schemeClr val=\"accent2\"><a:shade val=\"40000\"/></a:schemeClr>"), "", 0x5F3214},
        {"system colour", Fill("<a:sysClr val=\"windowText\" lastClr=\"102030\"/>"), "", 0x102030},
        {"style's fill", "", "<wps:style><a:fillRef idx=\"1\"><a:schemeClr val=\"accent2\"/></a:fillRef></wps:style>", 0xED7D31},
    };
    // The names go through two steps: bg1 stands for the theme's first light colour and tx2 for
    // its second dark one. A system colour is taken from the value stored beside its name, 102030
    // here, so the result does not depend on the machine's settings.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shape = WsShape(0, 0, 914400, 457200, "<a:prstGeom prst=\"rect\"/>" + c.properties, c.style);
        DocxReading reading;
        ASSERT_TRUE(reading.ReadParts({{"word/document.xml", Body(Para(InRun(DrawingFrame(true, shape, 914400, 457200))))},
                                       {"word/theme/theme1.xml", kTheme}}));
        const std::vector<TShape*> shapes = Shapes(*reading.doc);
        ASSERT_EQ(shapes.size(), 1u);
        const std::uint32_t bgr = static_cast<std::uint32_t>(shapes[0]->Props().GetProp(spFillColor));
        // The property has red in the lowest byte. Red and blue are swapped here and green stays,
        // so that the table can be written as the file writes its colours: 0x0000FF turns into
        // 0xFF0000.
        EXPECT_EQ((bgr & 0xFF) << 16 | (bgr & 0xFF00) | bgr >> 16, c.rgb);
    }
}

// Shapes the model has no object for (ellipses, lines, outlined and turned shapes) are drawn,
// with the group's pictures, into one picture at the group's place and size: each shows where
// and as the author drew it. DrawingML, VML, alternate content and drawing canvases alike.
TEST(DocxPictures, DrawnShapesComeAsOnePictureOfTheirArrangement) {
    const std::string png = SolidPng(96, 96, 0x00A000);
    // A green picture on the left half, an ellipse of accent 1 darker 25 % on the right.
    const std::string picture = "<pic:pic><pic:blipFill><a:blip r:embed=\"rPic\"/></pic:blipFill><pic:spPr><a:xfrm>"
                                "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm></pic:spPr></pic:pic>";
    // The outline is switched off. A pen around the ellipse would colour pixels near the edge, and
    // the check outside the curve is made close to it.
    const std::string ellipse =
        WsShape(914400, 0, 914400, 914400, "<a:prstGeom prst=\"ellipse\"/>" +
                                               Fill("<a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr>") +
                                               "<a:ln><a:noFill/></a:ln>");
    const std::string group = Group(picture + ellipse);
    // The group measures 2000 x 1000 units over 144 x 72 points, so 1000 units are an inch and
    // both halves match the DrawingML ones. The fill is written out as the colour that accent 1
    // darkened by 25 percent gives.
    const std::string vml = "<w:pict><v:group style=\"position:absolute;margin-left:72pt;margin-top:72pt;width:144pt;"
                            "height:72pt\" coordsize=\"2000,1000\"><v:shape style=\"position:absolute;left:0;top:0;"
                            "width:1000;height:1000\"><v:imagedata r:id=\"rPic\"/></v:shape><v:oval style=\"position:"
                            "absolute;left:1000;top:0;width:1000;height:1000\" fillcolor=\"#2F5597\" stroked=\"f\"/>"
                            "</v:group></w:pict>";
    // Five ways to write one and the same drawing. They share the checks below, except that an
    // inline one has no place on the page to compare.
    const struct {
        const char* name;
        std::string run;
        bool floating;
    } cases[] = {
        {"floating group", DrawingFrame(true, group), true},
        {"inline group", DrawingFrame(false, group), false},
        {"VML group", vml, true},
        {"alternate content", Alternate(DrawingFrame(true, group), vml), true},
        {"drawing canvas", DrawingFrame(true, "<wpc:wpc><wpc:bg/>" + picture + ellipse + "</wpc:wpc>"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocxReading reading;
        ASSERT_TRUE(reading.ReadParts({{"word/document.xml", Body(Para(TextRun("before") + InRun(c.run)))},
                                       {"word/_rels/document.xml.rels", kPictureRels},
                                       {"word/media/p.png", png},
                                       {"word/theme/theme1.xml", kTheme}}));
        const std::vector<TShape*> shapes = Shapes(*reading.doc);
        // One shape in each case: the green picture is drawn into the arrangement and not added
        // beside it, and in alternate content only one branch is read.
        ASSERT_EQ(shapes.size(), 1u);
        TShape& shape = *shapes[0];
        const TShapeProps& props = shape.Props();
        EXPECT_EQ(shape.Picture().Kind(), GraphicKind::Metafile);
        // The picture's own size is the group's 2 x 1 inches in twips, so it is shown at 100
        // percent.
        EXPECT_EQ(props.naturalWidth, 2880);
        EXPECT_EQ(props.naturalHeight, 1440);
        EXPECT_EQ(props.scaleX, 100);
        if (c.floating) {
            EXPECT_EQ(props.rect.left, 1440);
            EXPECT_EQ(props.rect.top, 1440);
            EXPECT_EQ(props.rect.right, 1440 + 2880);
            EXPECT_EQ(props.rect.bottom, 1440 + 1440);
        } else {
            EXPECT_EQ(props.wrapMode, wmInline);
        }
        // At 200 x 100 pixels each half is a square of 100. The third point is pixel 103, 3:
        // inside the ellipse's box but 47 pixels off its centre both ways, which is outside a
        // radius of 50. A filled rectangle in place of the ellipse would fail there.
        const Rendering drawn(shape.Picture(), 200, 100);
        ASSERT_NE(drawn.bitmap, nullptr);
        EXPECT_EQ(drawn.At(0.25, 0.5), 0x00A000u) << "the picture";
        EXPECT_EQ(drawn.At(0.75, 0.5), 0x2F5597u) << "the ellipse's middle";
        EXPECT_EQ(drawn.At(0.515, 0.03), 0xFFFFFFu) << "outside the ellipse";
    }
}

// Lines and connectors run where their box and flips put them, as thick as their line or their
// style's theme line, with their arrowheads; a line of no height still shows, centred on its
// place. A shape of its own in alternate content is read from the choice, not the VML twin; a
// VML line runs between its ends.
TEST(DocxPictures, LinesAreDrawnWhereTheyRun) {
    // 12700 EMU are one point. The width matters for the checks, which read single pixels on the
    // line's centre.
    const std::string black = "<a:ln w=\"12700\">" + Fill("<a:srgbClr val=\"000000\"/>") + "</a:ln>";
    const std::string arrow = "<a:ln w=\"12700\">" + Fill("<a:srgbClr val=\"000000\"/>") + "<a:tailEnd type=\"triangle\"/></a:ln>";
    // The line reference takes its width from the third line of the theme, 38100 EMU, and its
    // colour from the scheme colour inside it. The shape gives no line itself, so without the
    // style there would be nothing to draw.
    const std::string styled = "<wps:style><a:lnRef idx=\"3\"><a:schemeClr val=\"accent1\"/></a:lnRef><a:fillRef idx=\"0\">"
                               "<a:schemeClr val=\"accent1\"/></a:fillRef></wps:style>";
    const std::string line = "<a:prstGeom prst=\"line\"/>";
    const std::string connector = "<a:prstGeom prst=\"straightConnector1\"/>";
    // The flipped diagonal rises from the lower left to the upper right, so the other two corners
    // stay paper. The VML line runs from 216, 72 to 72, 144 points, right to left and down: 144 x
    // 72 points are the 1828800 x 914400 EMU of its row.
    const struct {
        const char* name;
        std::string run;
        long cx, cy;
        // Points of the picture (fractions of its inner box) that are drawn, and that are not.
        std::vector<std::pair<double, double>> ink, paper;
        std::uint32_t colour;
    } cases[] = {
        {"level line", DrawingFrame(true, WsShape(0, 0, 1828800, 0, line + black), 1828800, 0), 1828800, 0,
         {{0.1, 0.5}, {0.5, 0.5}, {0.9, 0.5}}, {}, 0},
        {"flipped diagonal", DrawingFrame(true, WsShape(0, 0, 914400, 914400, line + black, "", " flipV=\"1\""), 914400, 914400),
         914400, 914400, {{0.9, 0.1}, {0.1, 0.9}, {0.5, 0.5}}, {{0.1, 0.1}, {0.9, 0.9}}, 0},
        {"styled connector", DrawingFrame(true, WsShape(0, 0, 1828800, 0, connector, styled), 1828800, 0), 1828800, 0,
         {{0.5, 0.5}}, {}, 0x4472C4},
        {"arrow", DrawingFrame(true, WsShape(0, 0, 1828800, 0, connector + arrow), 1828800, 0), 1828800, 0,
         {{0.5, 0.5}, {0.98, 0.5}}, {}, 0},
        {"alternate content", Alternate(DrawingFrame(true, WsShape(0, 0, 1828800, 0, line + black), 1828800, 0),
                                        "<w:pict><v:line from=\"72pt,72pt\" to=\"216pt,72pt\"/></w:pict>"),
         1828800, 0, {{0.5, 0.5}}, {}, 0},
        {"VML line", "<w:pict><v:line style=\"position:absolute\" from=\"216pt,72pt\" to=\"72pt,144pt\"/></w:pict>",
         1828800, 914400, {{0.99, 0.01}, {0.5, 0.5}, {0.01, 0.99}}, {{0.01, 0.01}, {0.99, 0.99}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocxReading reading;
        ASSERT_TRUE(reading.ReadParts({{"word/document.xml", Body(Para(TextRun("before") + InRun(c.run)))},
                                       {"word/theme/theme1.xml", kTheme}}));
        const std::vector<TShape*> shapes = Shapes(*reading.doc);
        ASSERT_EQ(shapes.size(), 1u);
        const TShapeProps& props = shapes[0]->Props();
        // The picture reaches past the line's box by a margin all round, for the pen and heads.
        const long margin = 1440 - props.rect.left;
        EXPECT_GT(margin, 0);
        EXPECT_EQ(1440 - props.rect.top, margin);
        // The line's box begins at 1440 twips, its size is the EMU value divided by 635, and the
        // same margin is added on each side. For the level line the height is 0, and the margins
        // alone give the picture its height.
        EXPECT_EQ(props.rect.right - 1440, c.cx / 635 + margin);
        EXPECT_EQ(props.rect.bottom - 1440, c.cy / 635 + margin);
        // Four pixels for every 15 twips. A line of one point, 20 twips, is then a little over
        // five pixels thick, so a point on its centre meets full ink and not a blended edge.
        const int width = 4 * (props.rect.right - props.rect.left) / 15, height = 4 * (props.rect.bottom - props.rect.top) / 15;
        const Rendering drawn(shapes[0]->Picture(), width, height);
        ASSERT_NE(drawn.bitmap, nullptr);
        // Turns a point of the line's box into a fraction of the whole picture by adding the
        // margin first. With a height of 0 the vertical fraction comes out at the middle, whatever
        // the second number of the point is.
        const auto pixel = [&](std::pair<double, double> at) {
            return drawn.At((margin + at.first * c.cx / 635) / (props.rect.right - props.rect.left),
                            (margin + at.second * c.cy / 635) / (props.rect.bottom - props.rect.top));
        };
        for (const auto& at : c.ink)
            EXPECT_EQ(pixel(at), c.colour) << at.first << ", " << at.second;
        for (const auto& at : c.paper)
            EXPECT_EQ(pixel(at), 0xFFFFFFu) << at.first << ", " << at.second;
    }
}

// A drawing anchored in a table cell that the file places from the page rather than the cell
// is left out: the layout would shift it into the cell, across the cell's text. One placed from
// its cell is drawn.
TEST(DocxPictures, DrawingsPlacedFromThePageInACellAreLeftOut) {
    // The argument is put into the tag of the line, so the same line can be written with and
    // without the permission to lie in the cell. Leaving the attribute out means that it is
    // allowed.
    const auto line = [](const std::string& inCell) {
        return "<w:r><w:pict><v:line style=\"position:absolute\" from=\"252pt,10pt\" to=\"520pt,10pt\"" + inCell +
               "/></w:pict></w:r>";
    };
    // The VML and the DrawingML spelling of "not in the cell" must both leave no shape. The middle
    // row shows that it is the attribute that decides and not the table.
    const struct {
        const char* name;
        std::string run;
        std::size_t shapes;
    } cases[] = {
        {"from the page", line(" o:allowincell=\"f\""), 0},
        {"from the cell", line(""), 1},
        {"DrawingML from the page",
         InRun(DrawingFrame(true, WsShape(0, 0, 914400, 0, "<a:prstGeom prst=\"line\"/><a:ln>" + Fill("<a:srgbClr val=\"000000\"/>") + "</a:ln>"),
                            914400, 0, " layoutInCell=\"0\"")),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocxReading reading;
        ASSERT_TRUE(reading.ReadParts({{"word/document.xml",
                                        Body("<w:tbl><w:tr><w:tc>" + Para(TextRun("cell") + c.run) + "</w:tc></w:tr></w:tbl>" +
                                             Para(TextRun("after")))}}));
        EXPECT_EQ(Shapes(*reading.doc).size(), c.shapes);
    }
}

// A group drawn as one picture keeps its place, size and look in a saved DOCX and RTF copy.
TEST(DocxPictures, AnArrangementKeepsItsPlaceAndLookInSavedCopies) {
    const std::string ellipse = WsShape(914400, 0, 914400, 914400, "<a:prstGeom prst=\"ellipse\"/>" +
                                                                       Fill("<a:srgbClr val=\"2F5597\"/>"));
    // The band covers the left half in red and the ellipse lies on the right. Each half has a
    // colour of its own, so a copy that was mirrored or cut would show in the samples.
    const std::string band = WsShape(0, 0, 914400, 914400, "<a:prstGeom prst=\"rect\"/>" + Fill("<a:srgbClr val=\"C00000\"/>"));
    DocxReading source, copy;
    ASSERT_TRUE(source.ReadParts({{"word/document.xml", Body(Para(TextRun("before") + InRun(DrawingFrame(true, Group(band + ellipse)))))}}));
    files::SaveFrame frame;
    frame.document = source.doc.get();
    const std::string path = source.Folder().File("arrangement.docx");
    frame.targetPath = Utf8ToWide(path);
    files::CollectUsedFontsAndColors(frame);
    ASSERT_EQ(formats::WriteDocxPackage(frame), 0);
    ASSERT_TRUE(copy.ReadFile(path));
    // The RTF copy is written from the source document and not from the DOCX copy, so a fault in
    // one format can't show up as one in the other. It goes through a string and needs no file.
    const std::unique_ptr<TDoc> rtfCopy = rtf_testing::ReadRtfText(files::WriteRtfToString(*source.doc));
    const std::vector<TShape*> before = Shapes(*source.doc);
    ASSERT_EQ(before.size(), 1u);
    for (TDoc* doc : {copy.doc.get(), rtfCopy.get()}) {
        SCOPED_TRACE(doc == rtfCopy.get() ? "RTF" : "DOCX");
        const std::vector<TShape*> after = Shapes(*doc);
        ASSERT_EQ(after.size(), 1u);
        const TShapeProps &a = before[0]->Props(), &b = after[0]->Props();
        EXPECT_EQ(b.rect.left, a.rect.left);
        EXPECT_EQ(b.rect.top, a.rect.top);
        EXPECT_EQ(b.rect.right, a.rect.right);
        EXPECT_EQ(b.rect.bottom, a.rect.bottom);
        // A format may store the picture with another natural size and make up for it with the
        // scale. Only the product is fixed: 2880 x 1440 twips as shown on the page.
        EXPECT_EQ(b.naturalWidth * b.scaleX / 100, 2880);
        EXPECT_EQ(b.naturalHeight * b.scaleY / 100, 1440);
        const Rendering drawn(after[0]->Picture(), 200, 100);
        ASSERT_NE(drawn.bitmap, nullptr);
        EXPECT_EQ(drawn.At(0.25, 0.5), 0xC00000u);
        EXPECT_EQ(drawn.At(0.75, 0.5), 0x2F5597u);
        EXPECT_EQ(drawn.At(0.515, 0.03), 0xFFFFFFu);
    }
}

// GIF, Windows metafile and bitmap pictures load as PNG and JPEG ones do, at the size the
// drawing gives, and decode to their pixels.
TEST(DocxPictures, EveryPictureFormatLoadsAndPaints) {
    DocxReading reading;
    // The order of this table is also the order of the paragraphs and so of the shapes; the loop
    // at the end uses one index for both.
    const struct { const char* name; int type; } kinds[] = {{"gif", picture_fixtures::kGifType},
                                                            {"wmf", picture_fixtures::kWmfType},
                                                            {"bmp", picture_fixtures::kBmpType}};
    Parts parts;
    std::string rels, body;
    for (const auto& kind : kinds) {
        // The picture files are made on the spot, with the reading's own folder as their
        // workplace. An empty result means that the format could not be written, and the test
        // stops rather than reading an empty part.
        const std::string bytes = picture_fixtures::PictureFileBytes(reading.Folder(), kind.type, 96, 48);
        ASSERT_FALSE(bytes.empty()) << kind.name;
        parts.push_back({std::string("word/media/p.") + kind.name, bytes});
        rels += std::string("<Relationship Id=\"r") + kind.name +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                "Target=\"media/p." + kind.name + "\"/>";
        // Each drawing asks for 914400 x 457200 EMU, which is 1440 x 720 twips or 96 x 48 pixels
        // at 96 to the inch, the size the files were made with.
        body += Para(Drawing("inline", "", "", (std::string("r") + kind.name).c_str(), 914400, 457200));
    }
    parts.push_back({"word/document.xml", Body(body)});
    parts.push_back({"word/_rels/document.xml.rels", Relationships(rels)});
    ASSERT_TRUE(reading.ReadParts(parts));
    const std::vector<TShape*> shapes = Shapes(*reading.doc);
    ASSERT_EQ(shapes.size(), 3u);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(kinds[i].name);
        const TShapeProps& props = shapes[i]->Props();
        EXPECT_GT(props.naturalWidth, 0);
        // Whole percents can't always hit the size exactly, and the formats state their natural
        // size with different precision. 30 twips, two pixels, are allowed for that. The product
        // is formed in 64 bits before the division.
        EXPECT_NEAR(static_cast<std::int64_t>(props.naturalWidth) * props.scaleX / 100, 1440, 30);
        EXPECT_NEAR(static_cast<std::int64_t>(props.naturalHeight) * props.scaleY / 100, 720, 30);
        EXPECT_TRUE(picture_fixtures::DecodesAs(shapes[i]->Picture(), 96, 48));
    }

}

// The style has stops at 720 and 1440. The paragraph clears the first and adds one at 5000, so
// 1440 and 5000 remain. The clear entry itself must not stay behind as a stop.
TEST(DocxProperties, TabStopsJoinTheStyleAndClearOnesGo) {
    DocxReading reading;
    ASSERT_TRUE(reading.ReadParts(
        {{"word/document.xml", Body(Para(TextRun("x"), "<w:pStyle w:val=\"T\"/><w:tabs><w:tab w:val=\"clear\" w:pos=\"720\"/>"
                                                       "<w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"5000\"/></w:tabs>"))},
         {"word/styles.xml", Root("styles", "<w:style w:type=\"paragraph\" w:styleId=\"T\"><w:name w:val=\"T\"/><w:pPr><w:tabs>"
                                            "<w:tab w:val=\"left\" w:pos=\"720\"/><w:tab w:val=\"center\" w:pos=\"1440\"/>"
                                            "</w:tabs></w:pPr></w:style>")}}));
    // The attribute holds a number for a table of stops kept by the tab manager, not the stops
    // themselves, and a paragraph without stops would give none to look at.
    const TTabTable* tabs = TabManager().GetTabTable(GetParFormatAttr(reading.doc->Paragraph(0)->format, ParAttr::Tabs));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->Count(), 2);
    EXPECT_EQ(UnpackTabStop(tabs->Stop(0)).position, 1440);
    EXPECT_EQ(UnpackTabStop(tabs->Stop(1)).position, 5000);
    EXPECT_EQ(UnpackTabStop(tabs->Stop(1)).alignment, taRight);
    EXPECT_EQ(UnpackTabStop(tabs->Stop(1)).leader, tlDots);
    // The style still has its two stops: joining made a new set for the paragraph and did not
    // change the one that other paragraphs of the style use.
    const TTabTable* style = TabManager().GetTabTable(GetParFormatAttr((*reading.doc->styleList)[0].parFormat, ParAttr::Tabs));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->Count(), 2);
}

// Headers and footers keep their bookmarks inside their story: an end there closes only what the
// header began, and what it leaves open ends with it.
TEST(DocxBody, BookmarksInHeadersStayInTheirStory) {
    DocxReading reading;
    const std::string rels = Relationships(
        "<Relationship Id=\"rH\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
        "Target=\"header1.xml\"/>");
    const auto start = [](int id, const char* name) {
        return "<w:bookmarkStart w:id=\"" + std::to_string(id) + "\" w:name=\"" + name + "\"/>";
    };
    const auto end = [](int id) { return "<w:bookmarkEnd w:id=\"" + std::to_string(id) + "\"/>"; };
    // The header ends its own bookmark 1 and also names 3, which the body began. It leaves 2 open.
    // Neither document part closes bookmark 3 or 2 properly, so both have to be ended by the
    // reader in the story they started in.
    ASSERT_TRUE(reading.ReadParts(
        {{"word/document.xml", Body(Para(start(3, "body") + TextRun("before")) +
                                    "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rH\"/></w:sectPr>")},
         {"word/_rels/document.xml.rels", rels},
         {"word/header1.xml", Root("hdr", Para(start(1, "top") + TextRun("head") + end(1) + end(3)) +
                                              Para(TextRun("x") + start(2, "open")))}}));
    TDoc& doc = *reading.doc;
    // Each bookmark's start and end tags, by the story of their paragraphs.
    std::map<std::u16string, std::pair<int, int>> stories;
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            const TField* field = FieldFromHandle(value);
            // The story is stored one higher than its number, so that 0 is left to mean that the
            // tag was not met. A bookmark without an end would then show as (n, 0) and fail the
            // comparison.
            if (field && field->kind == FieldKind::Bookmark && (type == TagType::ObjectStart || type == TagType::ObjectEnd))
                (type == TagType::ObjectStart ? stories[field->instruction].first : stories[field->instruction].second) =
                    doc.GetStoryOfParagraph(p) + 1;
            return true;
        });
    using Stories = std::map<std::u16string, std::pair<int, int>>;
    const int main = Story::Main + 1, headers = Story::HeadersFooters + 1;
    // The whole map is compared, which also proves that no bookmark beyond these three came in.
    EXPECT_EQ(stories, (Stories{{u"body", {main, main}}, {u"open", {headers, headers}}, {u"top", {headers, headers}}}));
}

TEST(DocxBody, HeadersFootersAndTextBoxes) {
    DocxReading reading;
    const std::string rels = Relationships(
        "<Relationship Id=\"rH\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
        "Target=\"header1.xml\"/><Relationship Id=\"rF\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" Target=\"footer1.xml\"/>");
    // The choice is an empty drawing that gives nothing to show, so the text has to come from the
    // fallback. The box has two paragraphs and stands in the middle of a centred one.
    const std::string box =
        "<mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing/></mc:Choice><mc:Fallback><w:pict><v:shape>"
        "<v:textbox><w:txbxContent>" + Para(TextRun("box one")) + Para(TextRun("box two")) +
        "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent>";
    ASSERT_TRUE(reading.ReadParts(
        {{"word/document.xml",
          Body(Para(TextRun("before") + "<w:r>" + box + "</w:r>" + TextRun("after"), "<w:jc w:val=\"center\"/>") +
               "<w:sectPr><w:headerReference w:type=\"first\" r:id=\"rH\"/><w:footerReference w:type=\"default\" r:id=\"rF\"/>"
               "<w:titlePg/></w:sectPr>")},
         {"word/_rels/document.xml.rels", rels},
         {"word/header1.xml", Root("hdr", Para(TextRun("head")))},
         {"word/footer1.xml", Root("ftr", Para(TextRun("foot")) + Para(""))}}));
    TDoc& doc = *reading.doc;
    // The box splits the paragraph around it, and its two paragraphs come between the halves. The
    // header and footer belong to another story and are not part of this text.
    EXPECT_EQ(corpus_text::Normalize(Text(doc)), "beforeboxoneboxtwoafter");
    const TSection& section = *doc.Section(0);
    EXPECT_EQ(section.pageSetup.firstPage, 1);
    // The section keeps its headers and footers as handles, one for each slot. The file's "first"
    // header must land in the first-page slot, and the "default" footer in the ordinary one.
    TField* header = FieldFromHandle(section.headerFooter[HeaderSlot::FirstHeader]);
    TField* footer = FieldFromHandle(section.headerFooter[HeaderSlot::Footer]);
    ASSERT_NE(header, nullptr);
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(doc.StoryCount(Story::HeadersFooters), 3) << "one header paragraph, two footer paragraphs";
    // The paragraph after the text box goes on with the format of the one it interrupted.
    const int after = doc.GetStoryEnd(Story::Main) - 1;
    // Alignment 1 is centred. It was given for the paragraph before the box, and the text after
    // the box is a paragraph of its own that has to repeat it.
    EXPECT_EQ(GetParFormatAttr(doc.Paragraph(after)->format, ParAttr::Alignment), 1);
}

// Floating text boxes of every kind bring their text in at their anchor, once: DrawingML shapes
// and groups, VML shapes, and either branch of alternate content (which holds the same box twice).
TEST(DocxBody, TextBoxesOfEveryKindComeInAtTheirAnchor) {
    const auto shape = [](const std::string& text) {
        return "<wps:wsp><wps:txbx><w:txbxContent>" + Para(TextRun(text)) + "</w:txbxContent></wps:txbx></wps:wsp>";
    };
    const auto drawing = [](const std::string& data) {
        return "<w:drawing><wp:anchor><wp:extent cx=\"914400\" cy=\"457200\"/><a:graphic><a:graphicData>" + data +
               "</a:graphicData></a:graphic></wp:anchor></w:drawing>";
    };
    const std::string vml = "<w:pict><v:rect><v:textbox><w:txbxContent>" + Para(TextRun("vml")) +
                            "</w:txbxContent></v:textbox></v:rect></w:pict>";
    // In "both branches" the choice and the fallback hold the same word, so reading both would
    // show as "vmlvml". The "symbol" row is the opposite: its choice holds an element that gives
    // no text here, and the fallback's "=" is used.
    const struct {
        const char* name;
        std::string run;
        const char* text;
    } cases[] = {
        {"drawing", drawing(shape("shape")), "beforeshapeafter"},
        {"group", drawing("<wpg:wgp>" + shape("one") + "<wpg:grpSp>" + shape("two") + "</wpg:grpSp></wpg:wgp>"),
         "beforeonetwoafter"},
        {"vml", vml, "beforevmlafter"},
        {"both branches", "<mc:AlternateContent><mc:Choice Requires=\"wps\">" + drawing(shape("vml")) +
                              "</mc:Choice><mc:Fallback>" + vml + "</mc:Fallback></mc:AlternateContent>",
         "beforevmlafter"},
        {"choice alone", "<mc:AlternateContent><mc:Choice Requires=\"wps\">" + drawing(shape("shape")) +
                             "</mc:Choice></mc:AlternateContent>",
         "beforeshapeafter"},
        {"symbol", "<mc:AlternateContent><mc:Choice Requires=\"w16se\"><w16se:symEx w16se:char=\"1F600\"/></mc:Choice>"
                   "<mc:Fallback><w:t>=</w:t></mc:Fallback></mc:AlternateContent>",
         "before=after"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocxReading reading;
        ASSERT_TRUE(reading.ReadParts(
            {{"word/document.xml", Body(Para(TextRun("before") + "<w:r>" + c.run + "</w:r>" + TextRun("after")))}}));
        EXPECT_EQ(corpus_text::Normalize(Text(*reading.doc)), c.text);
    }
}

// Check boxes and drop-down lists keep their state in w:ffData and have no result text of their
// own: each shows that state, a field with a result keeps it.
TEST(DocxBody, FormFieldsShowTheStateTheirDataKeeps) {
    // An empty result leaves out the separator as well, as in a field that was saved without any
    // result. The form data sits inside the begin mark, ahead of the instruction.
    const auto field = [](const std::string& data, const std::string& instruction, const std::string& result) {
        return "<w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData>" + data + "</w:ffData></w:fldChar></w:r>"
               "<w:r><w:instrText> " + instruction + " </w:instrText></w:r>" +
               (result.empty() ? "" : "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + TextRun(result)) +
               "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    };
    const std::string list = "<w:listEntry w:val=\"first\"/><w:listEntry w:val=\"second\"/>";
    // For a check box the checked value wins over the default, and a checked element without a
    // value means on. A list's result counts from 0: 1 is "second", none is "first", and 5, past
    // the two entries, shows a space. A result in the field, "kept", wins over the data.
    const struct {
        std::string data, instruction, result, shown;
    } cases[] = {
        {"<w:checkBox><w:default w:val=\"0\"/><w:checked w:val=\"1\"/></w:checkBox>", "FORMCHECKBOX", "", "[\u2612]"},
        {"<w:checkBox><w:default w:val=\"1\"/></w:checkBox>", "FORMCHECKBOX", "", "[\u2612]"},
        {"<w:checkBox><w:default w:val=\"1\"/><w:checked w:val=\"0\"/></w:checkBox>", "FORMCHECKBOX", "", "[\u2610]"},
        {"<w:checkBox><w:checked/></w:checkBox>", "FORMCHECKBOX", "", "[\u2612]"},
        {"<w:ddList><w:result w:val=\"1\"/>" + list + "</w:ddList>", "FORMDROPDOWN", "", "[second]"},
        {"<w:ddList>" + list + "</w:ddList>", "FORMDROPDOWN", "", "[first]"},
        {"<w:ddList><w:result w:val=\"5\"/>" + list + "</w:ddList>", "FORMDROPDOWN", "", "[ ]"},
        {"<w:ddList><w:result w:val=\"1\"/>" + list + "</w:ddList>", "FORMDROPDOWN", "kept", "[kept]"},
        {"<w:textInput/>", "FORMTEXT", "", "[ ]"},
    };
    for (const auto& c : cases) {
        DocxReading reading;
        ASSERT_TRUE(reading.ReadParts(
            {{"word/document.xml", Body(Para(TextRun("[") + field(c.data, c.instruction, c.result) + TextRun("]")))}}));
        // The text is compared as it is, because Normalize would drop the space that an empty
        // field shows. Only the head is taken, as the paragraph's end follows; the length counts
        // bytes, and the box characters have three each in UTF-8.
        EXPECT_EQ(Text(*reading.doc).substr(0, c.shown.size()), c.shown) << c.data;
    }
}

// A field whose keyword the program does not have leaves its result as plain text, whether it
// is complex or simple; a second bookmark of a name already read is left out.
TEST(DocxBody, UnknownFieldsStayTextAndRepeatedBookmarkNamesAreSkipped) {
    // The number of fields is 0 or 1 and is used as a yes or no. The PAGE row shows that a known
    // keyword in the same simple form does become a field, while its text stays the same.
    const struct {
        std::string runs;
        int fields;
    } cases[] = {
        {"<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>NOSUCHFIELD x</w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + TextRun("shown") +
         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>", 0},
        {"<w:fldSimple w:instr=\"NOSUCHFIELD\">" + TextRun("shown") + "</w:fldSimple>", 0},
        {"<w:fldSimple w:instr=\"PAGE\">" + TextRun("shown") + "</w:fldSimple>", 1},
    };
    for (const auto& c : cases) {
        DocxReading reading;
        ASSERT_TRUE(reading.ReadParts({{"word/document.xml", Body(Para(TextRun("[") + c.runs + TextRun("]")))}}));
        TDoc& doc = *reading.doc;
        EXPECT_EQ(corpus_text::Normalize(Text(doc)), "[shown]") << c.runs;
        EXPECT_EQ(FirstObject(doc, FieldKind::Field) != nullptr, c.fields == 1) << c.runs;
    }
    DocxReading reading;
    // Both bookmarks are complete and differ only in their ids, so it is the repeated name that
    // rules the second one out. Its text must still be read.
    ASSERT_TRUE(reading.ReadParts({{"word/document.xml",
        Body(Para("<w:bookmarkStart w:id=\"1\" w:name=\"twice\"/>" + TextRun("a") + "<w:bookmarkEnd w:id=\"1\"/>") +
             Para("<w:bookmarkStart w:id=\"2\" w:name=\"twice\"/>" + TextRun("b") + "<w:bookmarkEnd w:id=\"2\"/>"))}}));
    int starts = 0;
    for (int p = 0; p < reading.doc->ParagraphCount(); ++p)
        ForEachParagraphTag(*reading.doc->Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            const TField* field = FieldFromHandle(value);
            starts += type == TagType::ObjectStart && field && field->kind == FieldKind::Bookmark;
            return true;
        });
    EXPECT_EQ(starts, 1);
    ASSERT_NE(FirstObject(*reading.doc, FieldKind::Bookmark), nullptr);
    // The one that stays is the first, in paragraph 0. Names have to lead to a single place, and a
    // later bookmark must not move an earlier one.
    EXPECT_EQ(FirstObject(*reading.doc, FieldKind::Bookmark)->range.start.paragraph, 0);
}
