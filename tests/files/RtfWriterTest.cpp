#include "files/RtfWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "files/RtfReader.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "model/Tables.h"

using namespace files;
using namespace model;

namespace {

std::unique_ptr<TDoc> Read(const std::string& rtf) {
    auto doc = std::make_unique<TDoc>(true);
    OpenContext open(*doc, rtf.data(), rtf.size());
    EXPECT_TRUE(ReadRtf(open)) << rtf;
    return doc;
}

std::string Write(TDoc& doc, SaveOptions options = {}) { return WriteRtfToString(doc, options); }

// The body: what follows the last "\pard\plain\f..\fs.." of the header.
std::string Body(const std::string& rtf) {
    const std::size_t at = rtf.find("\\pard\\plain\\f");
    if (at == std::string::npos)
        return {};
    const std::size_t fs = rtf.find("\\fs", at);
    std::size_t end = fs + 3;
    while (end < rtf.size() && (std::isdigit(static_cast<unsigned char>(rtf[end])) != 0))
        ++end;
    return rtf.substr(end);
}

void ExpectInOrder(const std::string& text, std::initializer_list<const char*> parts) {
    std::size_t at = 0;
    for (const char* part : parts) {
        const std::size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << part << "\nin: " << text;
        at = found + std::strlen(part);
    }
}

}  // namespace

TEST(RtfWriter, OneDefaultParagraphWritesTheGroupsInOrder) {
    auto doc = Read("{\\rtf1 Hello\\par}");
    const std::string rtf = Write(*doc);
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\uc0\\deflang", 0), 0u) << rtf;
    ExpectInOrder(rtf, {"\\deflang", "{\\fonttbl{\\f", "}{\\colortbl;}", "{\\stylesheet", "{\\*\\listtable",
                        "{\\*\\listoverridetable", "{\\*\\generator Quillora 4.2.2.2;}", "{\\info", "\\htmautsp\\useltbaln\\alntblind",
                        "\\paperw", "\\fet0", "\\pard\\plain\\f", "\\fs", " Hello\\par"});
    EXPECT_EQ(rtf.back(), '}');
    EXPECT_EQ(rtf.find("\\clippybank"), std::string::npos);
}

TEST(RtfWriter, TextCharactersAndGrouping) {
    const struct {
        const char* name;
        const char* in;
        const char* body;  // expected at the start of the body
    } cases[] = {
        {"bold word in plain text", "{\\rtf1 a {\\b word} b\\par}", " a {\\b word} b\\par"},
        {"byte above 127", "{\\rtf1 caf\\'e9\\par}", " caf\\'e9\\par"},
        {"em space", "{\\rtf1 a\\u8195?b\\par}", " a\\u8195 b\\par"},
        {"braces and backslash", "{\\rtf1 \\{x\\}\\\\\\par}", "\\{x\\}\\\\\\par"},
        {"special characters", "{\\rtf1 a\\tab b\\~c\\_d\\-e\\emdash\\endash\\line\\par}",
         " a\\tab b\\~c\\_d\\-e\\emdash\\endash\\line\\par"},
        {"formatting that stays on", "{\\rtf1 a\\i b\\par}", " a\\i b\\par"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Read(c.in);
        const std::string body = Body(Write(*doc));
        EXPECT_EQ(body.rfind(c.body, 0), 0u) << body;
    }
}

TEST(RtfWriter, RawModeWritesHighBytesAsTheyAre) {
    auto doc = Read("{\\rtf1 caf\\'e9\\par}");
    SaveOptions options;
    options.settingsDocument = true;
    const std::string body = Body(Write(*doc, options));
    EXPECT_EQ(body.rfind(" caf\xe9\\par", 0), 0u) << body;
    EXPECT_EQ(body.find('\r'), std::string::npos);
}

TEST(RtfWriter, UnicodeUnitsAreSignedDecimal) {
    auto doc = Read("{\\rtf1 \\u-10179?\\u-8694?\\par}");  // a surrogate pair
    const std::string body = Body(Write(*doc));
    EXPECT_EQ(body.rfind("\\u-10179 \\u-8694 \\par", 0), 0u) << body;
}

TEST(RtfWriter, NoControlWordEndsInALineBreak) {
    auto doc = Read("{\\rtf1 {\\b a}\\par \\i b\\par\\qc c\\tab\\par}");
    const std::string rtf = Write(*doc);
    EXPECT_FALSE(std::regex_search(rtf, std::regex("\\\\[a-zA-Z]+-?[0-9]*\r\n"))) << rtf;
    EXPECT_NE(rtf.find("\\par \r\n"), std::string::npos);
}

TEST(RtfWriter, ParagraphFormatting) {
    const struct {
        const char* name;
        const char* in;
        const char* expected;
    } cases[] = {
        {"widow control", "{\\rtf1 \\widctlpar a\\par}", "\\nowidctlpar\\widctlpar a"},
        {"indents and alignment", "{\\rtf1 \\li720\\fi-360\\qr a\\par}", "\\fi-360\\li720\\qr a"},
        {"automatic spacing", "{\\rtf1 \\sb100\\sbauto1 a\\par}", "\\sb280\\sbauto1 a"},
        {"tabs", "{\\rtf1 \\tqr\\tldot\\tx5000\\tb300 a\\par}", "\\tb300\\tqr\\tldot\\tx5000 a"},
        {"borders", "{\\rtf1 \\brdrb\\brdrdb\\brdrw15\\brsp40 a\\par}", "\\brdrb\\brdrdb\\brdrw15\\brsp40 a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Read(c.in);
        const std::string body = Body(Write(*doc));
        EXPECT_NE(body.find(c.expected), std::string::npos) << body;
    }
}

TEST(RtfWriter, AFormatThatCannotBeSwitchedOffStartsWithPard) {
    auto doc = Read("{\\rtf1 \\intbl\\keepn a\\cell\\row\\pard b\\par}");
    const std::string body = Body(Write(*doc));
    // "b" leaves the table: there is no word that ends "intbl", so its format starts afresh.
    const std::size_t b = body.find(" b\\par");
    ASSERT_NE(b, std::string::npos) << body;
    EXPECT_NE(body.rfind("\\pard", b), std::string::npos);
    EXPECT_GT(body.rfind("\\pard", b), body.find("\\row"));
}

TEST(RtfWriter, ColourTables) {
    auto plain = Read("{\\rtf1 a\\par}");
    EXPECT_NE(Write(*plain).find("{\\colortbl;}"), std::string::npos);
    auto coloured = Read("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red1\\green2\\blue3;}\\cf2 a\\cf1 b\\par}");
    const std::string rtf = Write(*coloured);
    EXPECT_NE(rtf.find("{\\colortbl;\\red1\\green2\\blue3;\\red255\\green0\\blue0;}"), std::string::npos) << rtf;
    EXPECT_NE(Body(rtf).find("\\cf1 a\\cf2 b"), std::string::npos) << Body(rtf);
}

TEST(RtfWriter, StylesheetNumbersTheExtraCharacterStylesAfterTheParagraphStyles) {
    TDoc doc(true);
    const char16_t* names[] = {u"Normal", u"Heading 1", u"Quote"};
    const std::int32_t builtIn[] = {0, 1, -1};
    for (int i = 0; i < 3; ++i) {
        auto style = std::make_unique<TStyle>(doc.styleList);
        style->baseName = style->displayName = names[i];
        style->builtInId = builtIn[i];
        style->basedOn = i == 2 ? 0 : -1;
        style->next = 0;
        ClearCharAttrs(style->format);
        style->parFormat = AllMixedParFormat();
        if (i == 2) {
            style->format[CharSlot::Italic] = 1;
            SetParFormatAttr(style->parFormat, ParAttr::LeftIndent, 567);
        }
        doc.styleList->Add(std::move(style));
    }
    const std::string rtf = Write(doc);
    ExpectInOrder(rtf, {"{\\stylesheet{", "\\snext0", " Normal;}", "{\\s1", "heading 1;}", "{\\s2\\sbasedon0\\snext0",
                        "\\i", "\\li567", "{\\*\\stloverrides\\i\\li567} Quote;}",
                        "{\\*\\cs3\\additive Default Paragraph Font;}", "{\\*\\cs4\\additive\\sbasedon3",
                        "Footnote Reference;}", "{\\*\\cs5\\additive\\sbasedon3", "Endnote Reference;}}"});
}

TEST(RtfWriter, ANineLevelListHasOneOverrideWithItsListId) {
    TDoc doc(true);
    TAutoList list;
    list.singleLevel = 0;
    for (int level = 0; level < kListLevelCount; ++level) {
        list.levels[level].numberText = std::u16string(1, static_cast<char16_t>(level)) + u".";
        list.levels[level].charFormat = doc.defaultCharFormat;
        list.levels[level].parFormat = AllMixedParFormat();
    }
    SetParFormatAttr(doc.Paragraph(0)->format, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
    const std::string rtf = Write(doc);
    const std::string table = rtf.substr(rtf.find("{\\*\\listtable"));
    std::size_t levels = 0;
    for (std::size_t at = 0; (at = table.find("{\\listlevel", at)) != std::string::npos; ++at)
        ++levels;
    EXPECT_EQ(levels, 9u);
    EXPECT_EQ(table.find("\\listsimple"), std::string::npos);
    EXPECT_NE(table.find("{\\leveltext \\'02\\'00.;}{\\levelnumbers \\'01;}"), std::string::npos) << table;
    ExpectInOrder(table, {"\\listid65536}", "{\\*\\listoverridetable{\\listoverride\\listid65536\\listoverridecount0\\ls1}}"});
    EXPECT_EQ(table.find("{\\listoverride", table.find("\\ls1}")), std::string::npos);
    EXPECT_NE(Body(rtf).find("\\ls1"), std::string::npos);
}

TEST(RtfWriter, PageNumberingOfSections) {
    const struct {
        const char* name;
        std::int32_t start;
        const char* expected;
    } cases[] = {{"continues", -1, "\\pgncont"}, {"restarts at 5", 5, "\\pgnrestart\\pgnstarts5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDoc doc(true);
        doc.Section(0)->pageNumberStart = c.start;
        EXPECT_NE(Write(doc).find(c.expected), std::string::npos);
    }
}

TEST(RtfWriter, APartialRowStartsItsCellEdgesAtTheFirstWrittenCell) {
    auto doc = Read("{\\rtf1 \\trowd\\trleft100\\cellx1000\\cellx2000\\cellx3500 \\intbl a\\cell b\\cell c\\cell\\row\\pard\\par}");
    ASSERT_TRUE(doc->IsInTable(1));
    SaveOptions options;
    options.wholeDocument = false;
    MakeDocRange(1, 0, 2, 1, options.range);  // cells "b" and "c"
    const std::string rtf = Write(*doc, options);
    EXPECT_NE(rtf.find("\\trleft100"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\cellx1100\\cellx2600"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("\\cellx3500"), std::string::npos);
    EXPECT_EQ(rtf.find(" a\\cell"), std::string::npos);
}
