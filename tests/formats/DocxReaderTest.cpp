// The DOCX reader on small packages: the package and its failures, the value conventions,
// properties, styles and numbering, the body's objects and tables, and pictures.
#include <gtest/gtest.h>

#include "../files/CorpusText.h"
#include "DocxTestSupport.h"
#include "files/XmlReader.h"
#include "formats/DocxPackage.h"
#include "model/DocObjects.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/Styles.h"

using namespace docx_testing;
using namespace model;

namespace {

std::string Text(TDoc& doc) { return corpus_text::DocumentText(doc); }

const char* const kNumbering =
    "<w:abstractNum w:abstractNumId=\"7\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"3\"/><w:numFmt w:val=\"decimal\"/>"
    "<w:lvlText w:val=\"%3.\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"lowerLetter\"/>"
    "<w:lvlText w:val=\"%1.%2)\"/></w:lvl></w:abstractNum><w:num w:numId=\"4\"><w:abstractNumId w:val=\"7\"/></w:num>";

}  // namespace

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
    ASSERT_EQ(doc.lists.size(), 1u);
    const TAutoList& list = *doc.lists[0];
    EXPECT_EQ(list.Level(0).start, 3);
    // "%3" at level 0 names a deeper level: it is lowered to level 0's own number.
    EXPECT_EQ(list.Level(0).numberText, std::u16string(u"\0.", 2));
    EXPECT_EQ(list.Level(1).numberStyle, 4);
    EXPECT_EQ(static_cast<std::uint32_t>(GetParFormatAttr(doc.Paragraph(0)->format, ParAttr::List)), doc.lists[0]->Handle());
    EXPECT_EQ(GetParFormatAttr(doc.Paragraph(1)->format, ParAttr::ListLevel), 1);
    EXPECT_EQ(GetParFormatAttr(doc.Paragraph(2)->format, ParAttr::List), 0);
    EXPECT_EQ(corpus_text::Normalize(Text(doc)), "3.one3.a)subnone");
}

TEST(DocxPackageTables, NamesAndValuesAreByteSortedAndFound) {
    for (int i = 1; i < formats::DocxEl::Count; ++i)
        EXPECT_LT(std::string(formats::kDocxElementNames[i - 1]), std::string(formats::kDocxElementNames[i]));
    for (int i = 1; i < formats::DocxVal::Count; ++i)
        EXPECT_LT(std::string(formats::kDocxValueNames[i - 1]), std::string(formats::kDocxValueNames[i]));
    EXPECT_EQ(formats::DocxName("w:numPr"), formats::DocxEl::numPr);
    EXPECT_EQ(formats::DocxName("w:zoom"), formats::DocxEl::zoom);
    EXPECT_EQ(formats::DocxName("w:autoHyphenation"), formats::DocxEl::autoHyphenation);
    EXPECT_EQ(formats::DocxName("w:P"), -1);
    EXPECT_EQ(formats::DocxName("m:p"), -1);
    EXPECT_EQ(formats::DocxValue("upperRoman"), formats::DocxVal::upperRoman);
    EXPECT_EQ(formats::DocxValue("Left"), -1);
}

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

TEST(DocxDebug, Dump) {
    const char* file = std::getenv("DOCX_DUMP");
    if (!file) GTEST_SKIP();
    DocxReading reading;
    ASSERT_TRUE(reading.ReadFile(file));
    TDoc& doc = *reading.doc;
    for (int i = 0; i < doc.ParagraphCount(); ++i) {
        TPar& p = *doc.Paragraph(i);
        std::string plain(reinterpret_cast<const char*>(p.PlainText().Data()), p.Length());
        for (char& c : plain) if (static_cast<unsigned char>(c) < 32) c = '#';
        printf("%d story=%d list=%d lvl=%d style=%d [%s]\n", i, doc.GetStoryOfParagraph(i), GetParFormatAttr(p.format, ParAttr::List),
               GetParFormatAttr(p.format, ParAttr::ListLevel), GetParFormatAttr(p.format, ParAttr::Style), plain.c_str());
    }
    for (auto& l : doc.lists) printf("list id=%d handle=%u single=%d text0=%d\n", l->listId, l->Handle(), l->singleLevel, (int)l->levels[0].numberText.size());
}
