#include "files/RtfWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "CorpusText.h"
#include "ModelDump.h"
#include "PictureFixtures.h"
#include "RtfTestSupport.h"
#include "files/DocSave.h"
#include "files/Encrypt.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "framework/Streams.h"
#include "framework/Utf8.h"
#include "framework/graphics/Png.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "model/Tables.h"
#include "platform/Kernel.h"
#include "platform/testing/OutsideTools.h"
#include "platform/testing/Testing.h"

using namespace files;
using namespace model;

namespace {

std::unique_ptr<TDoc> ReadBack(const std::string& rtf) {
    auto doc = std::make_unique<TDoc>(true);
    OpenContext open(*doc, rtf.data(), rtf.size());
    EXPECT_TRUE(ReadRtf(open)) << rtf;
    // What the open flow does: the document takes the objects the reader made.
    for (auto& object : open.objects)
        doc->AdoptObject(std::move(object));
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

void ExpectInOrder(const std::string& text, std::initializer_list<std::string> parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        const std::size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << part << "\nin: " << text;
        at = found + part.size();
    }
}

}  // namespace

TEST(RtfWriter, OneDefaultParagraphWritesTheGroupsInOrder) {
    auto doc = ReadBack("{\\rtf1 Hello\\par}");
    const std::string rtf = Write(*doc);
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\uc1\\deflang", 0), 0u) << rtf;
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
        {"byte above 127", "{\\rtf1 caf\\'e9\\par}", " caf\\u233 \\'e9\\par"},
        {"em space", "{\\rtf1 a\\u8195?b\\par}", " a\\u8195 ?b\\par"},
        {"braces and backslash", "{\\rtf1 \\{x\\}\\\\\\par}", "\\{x\\}\\\\\\par"},
        {"special characters", "{\\rtf1 a\\tab b\\~c\\_d\\-e\\emdash\\endash\\line\\par}",
         " a\\tab b\\~c\\_d\\-e\\emdash\\endash\\line\\par"},
        {"formatting that stays on", "{\\rtf1 a\\i b\\par}", " a\\i b\\par"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = ReadBack(c.in);
        const std::string body = Body(Write(*doc));
        EXPECT_EQ(body.rfind(c.body, 0), 0u) << body;
    }
}

TEST(RtfWriter, RawModeWritesHighBytesAsTheyAre) {
    auto doc = ReadBack("{\\rtf1 caf\\'e9\\par}");
    SaveOptions options;
    options.settingsDocument = true;
    const std::string body = Body(Write(*doc, options));
    EXPECT_EQ(body.rfind(" caf\xe9\\par", 0), 0u) << body;
    EXPECT_EQ(body.find('\r'), std::string::npos);
}

TEST(RtfWriter, UnicodeUnitsAreSignedDecimal) {
    auto doc = ReadBack("{\\rtf1 \\u-10179?\\u-8694?\\par}");  // a surrogate pair
    const std::string body = Body(Write(*doc));
    EXPECT_EQ(body.rfind("\\u-10179 ?\\u-8694 ?\\par", 0), 0u) << body;
}

TEST(RtfWriter, NoControlWordEndsInALineBreak) {
    auto doc = ReadBack("{\\rtf1 {\\b a}\\par \\i b\\par\\qc c\\tab\\par}");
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
        auto doc = ReadBack(c.in);
        const std::string body = Body(Write(*doc));
        EXPECT_NE(body.find(c.expected), std::string::npos) << body;
    }
}

TEST(RtfWriter, AFormatThatCannotBeSwitchedOffStartsWithPard) {
    auto doc = ReadBack("{\\rtf1 \\intbl\\keepn a\\cell\\row\\pard b\\par}");
    const std::string body = Body(Write(*doc));
    // "b" leaves the table: there is no word that ends "intbl", so its format starts afresh.
    const std::size_t b = body.find(" b\\par");
    ASSERT_NE(b, std::string::npos) << body;
    EXPECT_NE(body.rfind("\\pard", b), std::string::npos);
    EXPECT_GT(body.rfind("\\pard", b), body.find("\\row"));
}

TEST(RtfWriter, ColourTables) {
    auto plain = ReadBack("{\\rtf1 a\\par}");
    EXPECT_NE(Write(*plain).find("{\\colortbl;}"), std::string::npos);
    auto coloured = ReadBack("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red1\\green2\\blue3;}\\cf2 a\\cf1 b\\par}");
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
    auto doc = ReadBack("{\\rtf1 \\trowd\\trleft100\\cellx1000\\cellx2000\\cellx3500 \\intbl a\\cell b\\cell c\\cell\\row\\pard\\par}");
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

namespace {

using model_dump::DumpModel;

const char* const kRoundTripFiles[] = {
    "libreoffice/bin-skipping.rtf", "libreoffice/copypaste-footnote.rtf", "libreoffice/invalid-hex.rtf",
    "pandoc/bookmark.rtf", "pandoc/footnote.rtf", "pandoc/formatting.rtf", "pandoc/heading.rtf", "pandoc/link.rtf",
    "pandoc/list_complex.rtf", "pandoc/list_simple.rtf", "pandoc/table_error_codes.rtf", "pandoc/table_nested.rtf",
    "pandoc/table_nested_malformed_itap.rtf", "pandoc/table_simple.rtf", "pandoc/unicode.rtf",
    "rtfparserkit/test10001Encoding.rtf", "rtfparserkit/test10007Encoding.rtf", "rtfparserkit/test874Encoding.rtf",
    "rtfparserkit/testDefaultEncodingParse.rtf", "rtfparserkit/testEncodingParse.rtf", "rtfparserkit/testGitHubIssue6.rtf",
    "rtfparserkit/testHex.rtf", "rtfparserkit/testJapaneseJisEncoding.rtf", "rtfparserkit/testJapaneseJisEncodingTwoFonts.rtf",
    "rtfparserkit/testJapaneseUtf8Encoding.rtf", "rtfparserkit/testKoreanEncoding.rtf", "rtfparserkit/testNecCharacters.rtf",
    "rtfparserkit/testNegativeUnicode.rtf", "rtfparserkit/testSpecialChars.rtf", "rtfparserkit/testStyles.rtf",
    "rtfparserkit/testTurkishEncoding.rtf", "rtfparserkit/testUnicode.rtf", "rtfparserkit/testUpr.rtf",
};

}  // namespace

namespace {

// Table paragraphs that no row end closes are written as ordinary paragraphs: what the copy
// reads back as.
void TakeUnclosedRowsOutOfTheTable(TDoc& doc) {
    bool closed = false;
    for (int p = doc.ParagraphCount() - 1; p >= 0; --p) {
        TPar& par = *doc.Paragraph(p);
        if (GetParFormatAttr(par.format, ParAttr::InTable) != 1) {
            closed = false;
            continue;
        }
        closed = closed || (par.Length() == 1 && par.PlainText().Data()[0] == CharCode::RowEnd);
        if (!closed)
            SetParFormatAttr(par.format, ParAttr::InTable, 0);
    }
}

}  // namespace

namespace {

// The text without its "{\\revtim ...}" group.
std::string WithoutSaveTime(std::string rtf) {
    const std::size_t at = rtf.find("{\\revtim");
    if (at != std::string::npos)
        rtf.erase(at, rtf.find('}', at) + 1 - at);
    return rtf;
}

}  // namespace

TEST(RtfWriter, CorpusFilesReadBackToTheSameModel) {
    const std::string root = testing_support::CorpusPath("rtf");
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "no corpus at " << root;
    for (const char* name : kRoundTripFiles) {
        SCOPED_TRACE(name);
        auto original = ReadBack(testing_support::ReadFile(root + "/" + name));
        const std::string written = Write(*original);
        ASSERT_FALSE(written.empty());
        auto again = ReadBack(written);
        TakeUnclosedRowsOutOfTheTable(*original);
        EXPECT_EQ(DumpModel(*again), DumpModel(*original)) << written;
        // Writing is stable: once the reader has filled in what it adds to every document, the
        // model read back writes the same bytes.
        // The save time goes into each copy, so two writes a second apart differ only there.
        const std::string second = Write(*again);
        EXPECT_EQ(WithoutSaveTime(Write(*ReadBack(second))), WithoutSaveTime(second));
    }
}

namespace {

// Files whose whole text the reader keeps today, so our copy holds all of it.
const char* const kTextFiles[] = {
    "libreoffice/bin-skipping.rtf", "libreoffice/invalid-hex.rtf", "pandoc/bookmark.rtf", "pandoc/heading.rtf", "pandoc/link.rtf",
    "pandoc/table_error_codes.rtf", "pandoc/unicode.rtf", "rtfparserkit/testDefaultEncodingParse.rtf",
    "rtfparserkit/testEncodingParse.rtf", "rtfparserkit/testHex.rtf", "rtfparserkit/testJapaneseUtf8Encoding.rtf",
    "rtfparserkit/testSpecialChars.rtf", "rtfparserkit/test10007Encoding.rtf", "rtfparserkit/test874Encoding.rtf",
    "rtfparserkit/testKoreanEncoding.rtf", "rtfparserkit/testStyles.rtf", "rtfparserkit/testTurkishEncoding.rtf",
    "rtfparserkit/testUpr.rtf",
};

}  // namespace

// An independent word processor opens what we write and finds the text the original holds.
TEST(RtfWriter, LibreOfficeReadsTheSameTextFromOurCopies) {
    const std::string root = testing_support::CorpusPath("rtf");
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "no corpus at " << root;
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice is not installed (scripts/setup.sh installs libreoffice-writer-nogui)";
    testing_support::TempFolder folder;
    std::vector<std::string> names, copies;
    for (const char* file : kTextFiles) {
        auto doc = ReadBack(testing_support::ReadFile(root + "/" + file));
        const std::string name = "copy" + std::to_string(names.size());
        copies.push_back(folder.Write(name + ".rtf", Write(*doc)));
        names.push_back(name);
    }
    ASSERT_TRUE(testing_support::ConvertWithLibreOffice(copies, "txt:Text (encoded):UTF8", folder.File("out")));
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(kTextFiles[i]);
        const std::string converted = folder.File("out/" + names[i] + ".txt");
        ASSERT_TRUE(std::filesystem::exists(converted));
        const std::string reference = testing_support::ReadFile(root + "/" + kTextFiles[i] + ".ref.txt");
        EXPECT_EQ(corpus_text::VisibleText(testing_support::ReadFile(converted)), corpus_text::VisibleText(reference));
    }
}

// Text beyond ASCII goes out as \u with the byte as fallback, under the real character set of
// its font, so that a reader taking another page for the font still finds the characters; the
// program reads its copy back to the same model.
TEST(RtfWriter, CharactersBeyondAsciiAreUnicodeWithTheirByteAsFallback) {
    rtf_testing::FixedFonts fonts;
    const struct {
        const char* name;
        const char* in;
        const char* written;   // in the body
        const char* charset;   // in the font table
        const char* utf8;      // what LibreOffice reads
    } cases[] = {
        {"curly quotes and German letters", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 \\'93Gr\\'fc\\'dfe\\'94\\par}",
         "\\u8220 \\'93Gr\\u252 \\'fc\\u223 \\'dfe\\u8221 \\'94", "\\fcharset0 Arial;",
         "\u201CGr\u00FC\u00DFe\u201D"},
        {"a Cyrillic font", "{\\rtf1{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 \\'c0\\'e1\\par}",
         "\\u1040 \\'c0\\u1073 \\'e1", "\\fcharset204 Arial;", "\u0410\u0431"},
        {"a character no page of the font holds", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 \\u8594?\\par}",
         "\\u8594 ?", "\\fcharset0 Arial;", "\u2192"},
    };
    testing_support::TempFolder folder;
    std::vector<std::string> copies;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = rtf_testing::ReadRtfText(c.in);
        const std::string rtf = Write(*doc);
        EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\uc1", 0), 0u);
        EXPECT_NE(Body(rtf).find(c.written), std::string::npos) << Body(rtf);
        EXPECT_NE(rtf.find(c.charset), std::string::npos) << rtf;
        EXPECT_EQ(rtf.find("\\fcharset1 "), std::string::npos) << rtf;
        EXPECT_EQ(DumpModel(*rtf_testing::ReadRtfText(rtf)), DumpModel(*doc));
        copies.push_back(folder.Write("chars" + std::to_string(copies.size()) + ".rtf", rtf));
    }
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice is not installed";
    ASSERT_TRUE(testing_support::ConvertWithLibreOffice(copies, "txt:Text (encoded):UTF8", folder.File("out")));
    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string text = testing_support::ReadFile(folder.File("out/chars" + std::to_string(i) + ".txt"));
        EXPECT_EQ(corpus_text::VisibleText(text), cases[i].utf8);
    }
}

namespace {

// Builds paragraph streams by hand from text and tags.
struct StreamBuilder {
    TMemory stream;
    StreamBuilder& Text(const char* text) {
        stream.Append(text, static_cast<int>(std::strlen(text)));
        return *this;
    }
    StreamBuilder& Tag(int type, std::uint32_t value) {
        AppendParagraphTag(stream, type, value);
        return *this;
    }
    StreamBuilder& End() { return Tag(TagType::Special, CharCode::ParagraphEnd); }
    void Into(TPar& par) {
        par.SetStream(stream.Data(), stream.Size());
        stream.Clear();
    }
};

TField* NewObject(TDoc& doc, std::uint8_t kind, const std::u16string& instruction, std::uint8_t code = 0) {
    auto field = std::make_unique<TField>();
    field->kind = kind;
    field->instruction = instruction;
    field->fieldCode = code;
    TField* raw = field.get();
    doc.AdoptObject(std::move(field));
    return raw;
}

TPar* AddStoryParagraph(TDoc& doc, int story) {
    auto* par = new TPar(&doc);
    par->format = DefaultParFormat();
    doc.InsertParagraph(doc.GetStoryEnd(story) + 1, story, par);
    return par;
}

}  // namespace

TEST(RtfWriter, FieldsAndBookmarks) {
    TDoc doc(true);
    TField* mark = NewObject(doc, FieldKind::Bookmark, u"mark");
    TField* hidden = NewObject(doc, FieldKind::Bookmark, u"_Toc1");
    hidden->flags = FieldFlag::HiddenBookmark;
    TField* page = NewObject(doc, FieldKind::Field, u"PAGE", FieldCode::Page);
    TField* symbol = NewObject(doc, FieldKind::Field, u"SYMBOL 65", FieldCode::Symbol);
    StreamBuilder b;
    b.Text("a").Tag(TagType::ObjectStart, mark->Handle()).Tag(TagType::ObjectStart, hidden->Handle())
        .Tag(TagType::ObjectStart, page->Handle()).Text("12").Tag(TagType::ObjectEnd, page->Handle())
        .Tag(TagType::ObjectEnd, hidden->Handle()).Tag(TagType::ObjectEnd, mark->Handle())
        .Tag(TagType::ObjectStart, symbol->Handle()).Text("x").Tag(TagType::ObjectEnd, symbol->Handle())
        .Text("z").End().Into(*doc.Paragraph(0));
    const std::string body = Body(Write(doc));
    ExpectInOrder(body, {" a{\\*\\bkmkstart mark}{{\\field{\\*\\fldinst{\\f", "  PAGE }}{\\fldrslt{\\f", " 12}}}}",
                         "{\\*\\bkmkend mark}{{\\field{\\*\\fldinst{\\f", "  SYMBOL 65 }}{\\fldrslt{\\f", "}}}}z\\par"});
    EXPECT_EQ(body.find("_Toc1"), std::string::npos);
    EXPECT_EQ(body.find('x'), std::string::npos) << "a SYMBOL field's result is rebuilt from its instruction";

    SaveOptions noObjects;
    noObjects.flags = SaveFlag::NoObjects;
    const std::string plain = Body(Write(doc, noObjects));
    EXPECT_EQ(plain.rfind(" a12xz\\par", 0), 0u) << plain;
}

// "a" and a footnote's reference mark, then " b", in the main text; the note's text is "note
// text", led by the note's own mark when ownMark. The reference shows numberText.
TPar* AddNote(TDoc& doc, bool ownMark, const std::u16string& numberText = u"") {
    TField* reference = NewObject(doc, FieldKind::NoteReference, u"");
    TField* body = NewObject(doc, FieldKind::NoteBody, u"");
    reference->linked = body;
    body->linked = reference;
    reference->numberText = numberText;
    TPar* note = AddStoryParagraph(doc, Story::Footnotes);
    StreamBuilder b;
    b.Text("a").Tag(TagType::ObjectStart, reference->Handle()).Tag(TagType::Special, CharCode::NoteNumber)
        .Tag(TagType::ObjectEnd, reference->Handle()).Text(" b").End().Into(*doc.Paragraph(0));
    b.Tag(TagType::ObjectStart, body->Handle());
    if (ownMark)
        b.Tag(TagType::Special, CharCode::NoteNumber).Text(" ");
    b.Text("note text").Tag(TagType::ObjectEnd, body->Handle()).End().Into(*note);
    MakeDocRange(note->index, 0, note->index, note->Length(), body->range);
    return note;
}

TEST(RtfWriter, NotesFollowTheirReferenceMark) {
    TDoc doc(true);
    AddNote(doc, false);
    const std::string rtf = Write(doc);
    const std::string n = std::to_string(doc.styleList->Count());
    ExpectInOrder(rtf, {"\\fet0{\\*\\ftnsep\\pard\\plain\\chftnsep\\par}", "{\\*\\aftnsepc\\pard\\plain\\chftnsepc\\par}",
                        " a\\cs", "\\chftn{\\footnote\\pard\\plain\\f", " note text}\\cs"});
    EXPECT_NE(rtf.find(" a\\cs" + std::to_string(doc.styleList->Count() + 1) + "\\chftn{\\footnote"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("note text}\\cs" + n + "  b\\par"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("note text\\par"), std::string::npos) << "the note's last end mark is the group's end";
}

// A range of a note's text that starts at the note's own mark (a copy out of the note) carries
// the number the mark shows: a mark outside a footnote group would read back as a mark of no
// note. The whole document keeps the mark in its note.
TEST(RtfWriter, ANotesOwnMarkCopiedOutOfItsNoteIsItsNumber) {
    TDoc doc(true);
    TPar* note = AddNote(doc, true, u"7");
    SaveOptions part;
    part.wholeDocument = false;
    MakeDocRange(note->index, 0, note->index, 5, part.range);
    const std::string rtf = Write(doc, part);
    EXPECT_EQ(rtf.find("\\chftn"), std::string::npos) << rtf;
    auto back = ReadBack(rtf);
    EXPECT_EQ(back->Paragraph(0)->WideText().substr(0, 5), u"7 not") << rtf;

    ExpectInOrder(Write(doc), {"\\chftn{\\footnote", "\\chftn", " note text}"});
}

TEST(RtfWriter, HeadersAndFootersOfASection) {
    TDoc doc(true);
    TPar* head = AddStoryParagraph(doc, Story::HeadersFooters);
    TPar* emptyFoot = AddStoryParagraph(doc, Story::HeadersFooters);
    TField* header = NewObject(doc, FieldKind::HeaderFooter, u"");
    TField* footer = NewObject(doc, FieldKind::HeaderFooter, u"");
    StreamBuilder b;
    b.Text("Head").End().Into(*head);
    b.End().Into(*emptyFoot);
    MakeDocRange(head->index, 0, head->index, head->Length(), header->range);
    MakeDocRange(emptyFoot->index, 0, emptyFoot->index, emptyFoot->Length(), footer->range);
    doc.Section(0)->headerFooter[HeaderSlot::Header] = header->Handle();
    doc.Section(0)->headerFooter[HeaderSlot::Footer] = footer->Handle();
    b.Text("body").End().Into(*doc.Paragraph(0));
    const std::string rtf = Write(doc);
    ExpectInOrder(rtf, {"\\pgncont", "{\\header\\pard\\plain\\f", " Head\\par", "}", "\\fet0", " body\\par"});
    EXPECT_EQ(rtf.find("{\\footer"), std::string::npos) << "an empty story is not written";
}

TEST(RtfWriter, PicturesAsMetafilesOrInTheirOwnForm) {
    TDoc doc(true);
    TShape shape(&doc);
    ASSERT_TRUE(shape.Picture().SetSolidColor(0x0000FF));
    shape.Props().naturalWidth = shape.Props().naturalHeight = 720;
    StreamBuilder b;
    b.Text("a").Tag(TagType::Shape, shape.Handle()).End().Into(*doc.Paragraph(0));
    const std::string png = testing_support::ReadFile(shape.Picture().FileName());
    ASSERT_GT(png.size(), 8u);
    std::string pngHex;
    for (const unsigned char c : png) {
        const char digits[] = "0123456789abcdef";
        pngHex += digits[c >> 4];
        pngHex += digits[c & 15];
    }

    const std::string metafile = Body(Write(doc));
    ExpectInOrder(metafile, {" a{\\pict{\\*\\picprop{\\sp{\\sn shapeType}{\\sv 75}}}\\wmetafile8\\picw1270\\pich1270\\picwgoal720\\pichgoal720 "});
    EXPECT_EQ(metafile.find(pngHex), std::string::npos);

    SaveOptions compact;
    compact.supercompact = true;
    const std::string native = Body(Write(doc, compact));
    ExpectInOrder(native, {"}\\pngblip\\picw1270\\pich1270\\picwgoal720\\pichgoal720 " + pngHex + "}\\par"});

    BeginInternalRtfSave();
    const std::string internal = Body(Write(doc, compact));
    EndInternalRtfSave();
    ExpectInOrder(internal, {"\\pichgoal720\\bin" + std::to_string(png.size()) + " " + png + "}\\par"});
}

// A picture with many colours comes back from a metafile with its colours: nothing on the way
// reduces it to a palette.
TEST(RtfWriter, MetafilePicturesKeepTheirColours) {
    constexpr int kWidth = 48, kHeight = 16;
    auto colourAt = [](int x, int y) {
        return std::array<int, 3>{x * 5, y * 16, 255 - x * 5};  // blue, green, red
    };
    const std::string png = picture_fixtures::PngOfColours(kWidth, kHeight, colourAt);
    TDoc doc(true);
    TShape shape(&doc);
    ASSERT_TRUE(shape.Picture().SetDataFile("", png.data(), png.size()));
    shape.Props().naturalWidth = kWidth * 15;
    shape.Props().naturalHeight = kHeight * 15;
    StreamBuilder b;
    b.Text("a").Tag(TagType::Shape, shape.Handle()).End().Into(*doc.Paragraph(0));
    const std::string rtf = Write(doc);
    ASSERT_NE(rtf.find("\\wmetafile8"), std::string::npos);

    auto back = ReadBack(rtf);
    DocPosition at;
    MakeDocPosition(0, 1, at);
    auto* read = LookupModelObjectAs<TShape>(back->GetShapeAt(at), ModelObjectKind::Shape);
    ASSERT_NE(read, nullptr);
    std::unique_ptr<TBitmap> bitmap = read->Picture().GetBitmap(kWidth, kHeight);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->GetWidth(), kWidth);
    ASSERT_EQ(bitmap->GetHeight(), kHeight);
    bitmap->SetPixelFormat(pf24bit);
    int worst = 0;
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(bitmap->GetScanLine(y));
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(row[x * 3 + c] - colourAt(x, y)[c]));
    }
    EXPECT_LE(worst, 2) << "the largest difference of one colour channel";

    // Shown smaller (a zoom, a scaled picture), every pixel keeps a colour of the gradient near
    // it: each channel lies within what the source holds around the matching place.
    constexpr int kShownWidth = kWidth * 3 / 4, kShownHeight = kHeight * 3 / 4;
    std::unique_ptr<TBitmap> shown = read->Picture().GetBitmap(kShownWidth, kShownHeight);
    ASSERT_NE(shown, nullptr);
    shown->SetPixelFormat(pf24bit);
    int outside = 0;
    for (int y = 0; y < kShownHeight; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(shown->GetScanLine(y));
        for (int x = 0; x < kShownWidth; ++x) {
            const int sx = x * kWidth / kShownWidth, sy = y * kHeight / kShownHeight;
            for (int c = 0; c < 3; ++c) {
                int low = 255, high = 0;
                for (int ny = std::max(0, sy - 1); ny <= std::min(kHeight - 1, sy + 2); ++ny)
                    for (int nx = std::max(0, sx - 1); nx <= std::min(kWidth - 1, sx + 2); ++nx) {
                        low = std::min(low, colourAt(nx, ny)[c]);
                        high = std::max(high, colourAt(nx, ny)[c]);
                    }
                if (row[x * 3 + c] < low - 2 || row[x * 3 + c] > high + 2)
                    ++outside;
            }
        }
    }
    EXPECT_EQ(outside, 0) << "channels darker or lighter than the gradient around them";
}

TEST(RtfWriter, InformationGroup) {
    // The file is revised when it is saved: the clock stands at the creation time first.
    platform::ScopedVirtualClock clock;
    SYSTEMTIME created{};
    created.wYear = 2024, created.wMonth = 2, created.wDay = 29, created.wHour = 13, created.wMinute = 45, created.wSecond = 30;
    ASSERT_TRUE(platform::VirtualClock::SetLocalTime(created));
    TDoc doc(true);
    doc.properties.title = u"caf\u00e9";
    doc.properties.author = u"Ann";
    doc.properties.company = u"Quill & Co";
    doc.properties.created = 45351 + (13 * 3600 + 45 * 60 + 30) / 86400.0;  // 29 Feb 2024 13:45:30
    doc.properties.modified = doc.properties.created;
    doc.properties.words = 12;
    doc.properties.revision = 3;
    const std::string rtf = Write(doc);
    ExpectInOrder(rtf, {"{\\info{\\operator Ann}", "{\\creatim\\yr2024\\mo2\\dy29\\hr13\\min45\\sec30}",
                        "{\\upr{\\title caf\\u233 \\'e9}{\\*\\ud{\\title caf\\u233 \\'e9}}}", "{\\author Ann}",
                        "{\\*\\company Quill & Co}", "{\\nofwords12}{\\version3}}"});
    EXPECT_EQ(rtf.find("\\revtim"), std::string::npos) << "a revision time equal to the creation time";
    EXPECT_EQ(rtf.find("\\subject"), std::string::npos) << "empty texts are left out";
    EXPECT_EQ(rtf.find("\\dskparnr"), std::string::npos);

    doc.cursor.paragraph = 0;
    doc.cursor.offset = 4;
    SaveOptions safeCopy;
    safeCopy.safeCopy = true;
    doc.fileName = u"/docs/a.rtf";
    ExpectInOrder(Write(doc, safeCopy), {"{\\info{\\*\\autosavedorigname /docs/a.rtf}{\\*\\autosavedorigfmt RTF}",
                                         "{\\dskcharnr4}}"});

    // Saved an hour and a second later, whatever the stored revision time was.
    doc.properties.modified = 45000;
    clock.Advance(3601 * 1000);
    ExpectInOrder(Write(doc), {"{\\creatim\\yr2024\\mo2\\dy29\\hr13\\min45\\sec30}{\\revtim\\yr2024\\mo2\\dy29\\hr14\\min45\\sec31}"});
    EXPECT_EQ(doc.properties.modified, 45000) << "a copy in memory leaves the document's date alone";
}

TEST(RtfWriter, FieldResultsKeepTheirFormatting) {
    TDoc doc(true);
    TField* date = NewObject(doc, FieldKind::Field, u"DATE", FieldCode::Date);
    StreamBuilder b;
    b.Text("a").Tag(TagType::ObjectStart, date->Handle()).Tag(CharSlot::Bold, 1).Tag(CharSlot::Language, 1031)
        .Text("1.2.").Tag(TagType::ObjectEnd, date->Handle()).Tag(CharSlot::Bold, 0)
        .Tag(CharSlot::Language, doc.defaultCharFormat[CharSlot::Language]).Text("b").End().Into(*doc.Paragraph(0));
    const std::string body = Body(Write(doc));
    ExpectInOrder(body, {" a{\\b\\lang1031{\\field{\\*\\fldinst{\\f", "\\lang1031  DATE }}{\\fldrslt{\\f", " 1.2.}}}}b\\par"});
}

TEST(RtfWriter, AHangingListParagraphGetsAListTabAtItsIndent) {
    TDoc doc(true);
    TAutoList list;
    list.levels[0].numberText = u"\u2022";
    TPar& par = *doc.Paragraph(0);
    SetParFormatAttr(par.format, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
    SetParFormatAttr(par.format, ParAttr::FirstIndent, -360);
    SetParFormatAttr(par.format, ParAttr::LeftIndent, 720);
    StreamBuilder{}.Text("item").End().Into(par);
    const std::string body = Body(Write(doc));
    EXPECT_NE(body.find("\\jclisttab\\tx720"), std::string::npos) << body;
    auto again = ReadBack(Write(doc));
    EXPECT_EQ(GetParFormatAttr(again->Paragraph(0)->format, ParAttr::Tabs), 0) << "the list tab is for other readers only";
}

TEST(RtfWriter, SectionsReadBackWithTheirFormats) {
    auto doc = ReadBack("{\\rtf1\\paperw11906\\margl1000\\headery500 a\\sect\\sectd\\lndscpsxn\\pgwsxn16838\\cols2\\colsx400"
                    "\\pgnrestart\\pgnstarts5\\pgnlcrm\\sbknone b\\par}");
    ASSERT_EQ(doc->SectionCount(), 2);
    const std::string rtf = Write(*doc);
    ExpectInOrder(rtf, {"\\paperw11906", "\\margl1000", "\\headery500", "\\pgncont", " a\\sect\\sectd\\pgwsxn16838",
                        "\\lndscpsxn", "\\pgnlcrm\\pgnrestart\\pgnstarts5\\cols2\\colsx400", "\\sbknone \r\nb\\par"});
    auto again = ReadBack(rtf);
    EXPECT_EQ(DumpModel(*again), DumpModel(*doc));
}

// "sectd" starts a section from the defaults: a landscape first section with a first-page
// header and line numbers does not make the next one so, in the file or after a round trip.
TEST(RtfWriter, SectdDoesNotCarryTheSectionBeforeIntoTheNext) {
    auto doc = ReadBack("{\\rtf1\\margmirror\\paperw15840\\paperh12240\\lndscpsxn\\titlepg\\headery500\\footery400"
                        "\\linemod5\\linestarts3\\linecont\\endnhere a\\sect\\sectd b\\par}");
    ASSERT_EQ(doc->SectionCount(), 2);
    auto again = ReadBack(Write(*doc));
    ASSERT_EQ(again->SectionCount(), 2);
    for (const TDoc* d : {doc.get(), again.get()}) {
        const PageSetup& second = d->Section(1)->pageSetup;
        EXPECT_EQ(second.orientation, 0);
        EXPECT_EQ(second.firstPage, 0);
        EXPECT_EQ(second.headerDistance, 720);
        EXPECT_EQ(second.footerDistance, 720);
        EXPECT_EQ(second.lineNumberInterval, 0);
        EXPECT_EQ(second.firstLineNumber, 1);
        EXPECT_EQ(second.noEndnotesHere, 1);
        // What the whole document shares stays.
        EXPECT_EQ(second.mirrorMargins, 1);
        EXPECT_EQ(second.pageWidth, 15840);
        EXPECT_EQ(d->Section(0)->pageSetup.orientation, 1);
        EXPECT_EQ(d->Section(0)->pageSetup.lineNumberInterval, 5);
    }
}

TEST(RtfWriter, EncryptedDocumentsGetTheEnvelopeAroundCipheredText) {
    SetEncryptedEnvelope({[](SaveFrame& frame) { WriteOutputText(std::string(kEncryptedHeaderSize, 'H'), frame); },
                          [](SaveFrame& frame) { WriteOutputText("TRAILER", frame); }});
    SetOutputCipher([](std::uint8_t* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] ^= 0x20;
    });
    auto doc = ReadBack("{\\rtf1 a\\par}");
    testing_support::TempFolder folder;
    SaveFrame frame;
    frame.document = doc.get();
    frame.options.format = model::DocFormat::Encrypted;
    CollectUsedFontsAndColors(frame);
    const int result = SaveToFileReplacing(Utf8ToWide(folder.File("a.cod")), frame, [](SaveFrame& f) { return WriteRtf(f); });
    InstallEncryptedWriter();  // the program's own envelope and cipher again
    ASSERT_EQ(result, 0);
    std::string file = testing_support::ReadFile(folder.File("a.cod"));
    ASSERT_GT(file.size(), static_cast<std::size_t>(kEncryptedHeaderSize));
    EXPECT_EQ(file.substr(0, kEncryptedHeaderSize), std::string(kEncryptedHeaderSize, 'H'));
    for (std::size_t i = kEncryptedHeaderSize; i < file.size(); ++i)
        file[i] = static_cast<char>(file[i] ^ 0x20);
    EXPECT_EQ(file.rfind("{\\rtf1\\ansi\\ansicpg1252\\uc1", kEncryptedHeaderSize), static_cast<std::size_t>(kEncryptedHeaderSize));
    EXPECT_EQ(file.substr(file.size() - 8), "}TRAILER");
    EXPECT_NE(file.find(" a\\par}"), std::string::npos) << "raw mode, as for every encrypted document";
}

TEST(RtfWriter, FeaturesReadBackToTheSameModel) {
    const struct {
        const char* name;
        const char* rtf;
    } cases[] = {
        {"character formatting",
         "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red10\\green20\\blue30;}"
         "a\\b\\i\\strike\\striked1\\uldb\\ulc1 b\\ulwave\\scaps\\caps c\\shad\\outl\\embo\\impr d\\plain"
         "\\cf3\\highlight2 e\\chcbpat3 f\\super g\\sub h\\nosupersub\\charscalex150\\expndtw-20\\up6 i\\dn4\\kerning20\\lang1031 j\\par}"},
        {"paragraph formatting",
         "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\fi-200\\li400\\ri300\\sl-360\\slmult0\\qc\\keepn\\keep\\pagebb"
         "\\hyphpar0\\sb100\\saauto1\\contextualspace\\noline\\outlinelevel2\\tqdec\\tlhyph\\tx2000\\tb3000"
         "\\brdrt\\brdrs\\brdrw10\\brdrcf1\\brsp20\\brdrbtw\\brdrdot\\cbpat1 a\\par\\pard b\\par}"},
        {"table with merges and cell formatting",
         "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\trowd\\trqc\\trgaph100\\trleft-100\\trrh400\\trhdr\\trkeep"
         "\\trpaddl50\\trpaddt60\\clvmgf\\clbrdrt\\brdrs\\brdrw15\\clcbpat1\\clvertalc\\clpadl80\\cellx2000"
         "\\clvertalb\\cellx4000\\intbl a\\cell b\\par c\\cell\\row"
         "\\trowd\\trqc\\trgaph100\\trleft-100\\clvmrg\\cellx2000\\cellx4000\\intbl\\cell d\\cell\\row\\pard e\\par}"},
        {"row borders, row and cell patterns",
         "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\trowd\\trcbpat1\\trcfpat2\\trshdng2500"
         "\\trbrdrt\\brdrs\\brdrw20\\brdrcf2\\trbrdrl\\brdrdb\\brdrw10\\trbrdrb\\brdrth\\brdrw30\\trbrdrr\\brdrdot\\brdrw10"
         "\\trbrdrh\\brdrs\\brdrw5\\trbrdrv\\brdrdash\\brdrw15\\clcfpat1\\clshdng1000\\cellx2000\\clcbpat2\\clshdng500\\cellx4000"
         "\\intbl a\\cell b\\cell\\row\\trowd\\clshdng0\\cellx3000\\intbl c\\cell\\row\\pard\\par}"},
        {"stylesheet with hot keys",
         "{\\rtf1{\\stylesheet{\\fs20 Normal;}{\\s1{\\*\\keycode \\shift\\ctrl\\fn5}\\sbasedon0\\snext0\\b\\qc heading 1;}"
         "{\\s2{\\*\\keycode \\alt K}\\sbasedon1\\snext2\\i Quote;}}\\s1 a\\par\\pard\\s2 b\\par}"},
        {"fonts", "{\\rtf1{\\fonttbl{\\f0 Times New Roman;}{\\f1\\fcharset0 Arial;}}\\f1 a\\f0 b\\par}"},
        {"headers and footers",
         "{\\rtf1\\titlepg{\\header\\pard\\qc head\\par}{\\footerf\\pard first {\\b foot}\\par} body\\par}"},
        {"a table in a header, a footer and a note",
         "{\\rtf1{\\header\\trowd\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row\\pard h\\par}"
         "{\\footer\\trowd\\trqc\\cellx3000\\intbl f\\cell\\row\\pard\\par}"
         " body{\\footnote \\chftn\\trowd\\cellx1500\\intbl n\\cell\\row\\pard note}\\par}"},
        {"bookmarks in a header",
         "{\\rtf1{\\header\\pard {\\*\\bkmkstart top}head{\\*\\bkmkend top} line\\par} body\\par}"},
        {"fields and bookmarks",
         "{\\rtf1 a{\\*\\bkmkstart here}b{\\*\\bkmkend here}{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} c\\par}"},
        {"drop cap", "{\\rtf1 \\pard\\li100\\dropcapli3\\dropcapt1 W\\par\\pard\\li100 hat a day\\par}"},
        {"breaks and special characters", "{\\rtf1 a\\line b\\page c\\column d\\~e\\_f\\-g\\emdash\\endash\\u8194?\\u8197?\\par}"},
        {"nested groups and undone runs", "{\\rtf1 a{\\b b{\\i c}d}e\\b f\\b0\\i g{\\i0 h}\\par}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto original = ReadBack(c.rtf);
        const std::string written = Write(*original);
        auto again = ReadBack(written);
        EXPECT_EQ(DumpModel(*again), DumpModel(*original)) << written;
        EXPECT_EQ(Write(*again), written);
    }
}

// A row's own borders, its fill's pattern and the cells' patterns are read and written back;
// a row without them writes none.
TEST(RtfWriter, RowBordersAndShadingPatternsAreKept) {
    auto doc = ReadBack("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\trowd\\trcfpat2\\trshdng2500"
                        "\\trshdng20000\\trbrdrh\\brdrs\\brdrw5\\brdrcf2\\trbrdrv\\brdrdash\\brdrw15\\clcbpat2\\clcfpat1\\clshdng1000"
                        "\\cellx2000\\intbl a\\cell\\row\\trowd\\cellx2000\\intbl b\\cell\\row\\pard\\par}");
    const model::TTableRow* row = doc->GetRowProps(0);
    ASSERT_NE(row, nullptr);
    const model::TableRowRecord& r = row->record;
    EXPECT_EQ(r.shading, model::kAutoColor);
    EXPECT_EQ(r.patternColor, 0xFF0000u);
    EXPECT_EQ(r.shadingPercent, 2500) << "a strength past 100 % is ignored";
    const model::Border& inside = r.borders[model::RowSide::InsideHorizontal];
    EXPECT_EQ(inside.style, 1);
    EXPECT_EQ(inside.width, 5);
    EXPECT_EQ(inside.color, 0xFF0000u);
    EXPECT_EQ(r.borders[model::RowSide::InsideVertical].style, 7);
    EXPECT_EQ(r.borders[model::RowSide::Top].style, 0);
    EXPECT_EQ(r.cells[0].shading, 0xFF0000u);
    EXPECT_EQ(r.cells[0].patternColor, 0x0000FFu);
    EXPECT_EQ(r.cells[0].shadingPercent, 1000);
    EXPECT_EQ(model::CellFillColor(r, r.cells[0]), 0xE5001Au);

    const std::string written = Write(*doc);
    // The colour table is the writer's own: blue comes first, as the row uses it first.
    EXPECT_NE(written.find("\\trcfpat1\\trshdng2500\\trbrdrh\\brdrs\\brdrw5\\brdrcf1\\trbrdrv\\brdrdash\\brdrw15"),
              std::string::npos) << written;
    EXPECT_NE(written.find("\\clcbpat1\\clcfpat2\\clshdng1000\\cellx"), std::string::npos) << written;
    const std::size_t second = written.rfind("\\trowd");
    ASSERT_NE(second, std::string::npos);
    for (const char* word : {"\\trbrdr", "\\trcfpat", "\\trshdng", "\\clshdng"})
        EXPECT_EQ(written.find(word, second), std::string::npos) << word << " in the plain row: " << written;
}

// A font's family kind and pitch are written back, so a reader missing the face finds one of
// its kind; a font given none is written without.
TEST(RtfWriter, FontFamilyKindsAreWrittenBack) {
    rtf_testing::FixedFonts fonts;
    auto original = ReadBack("{\\rtf1{\\fonttbl{\\f0\\fnil Plain Nowhere;}{\\f1\\fmodern\\fprq1 Consolas Nowhere;}}"
                             "\\f0 a\\f1 b\\par}");
    const std::string written = Write(*original);
    EXPECT_NE(written.find("\\fmodern\\fprq1\\fcharset0 Consolas Nowhere;"), std::string::npos) << written;
    EXPECT_NE(written.find("\\fcharset0 Plain Nowhere;"), std::string::npos) << written;
    EXPECT_EQ(written.find("\\fnil"), std::string::npos) << written;
}

TEST(RtfWriter, HyphenationSettingsReadBack) {
    auto original = ReadBack("{\\rtf1\\hyphauto1\\hyphcaps0\\hyphhotz200\\hyphconsec3 a\\par}");
    ASSERT_EQ(original->hyphenationLimit, 3);
    const std::string written = Write(*original);
    auto again = ReadBack(written);
    EXPECT_EQ(again->autoHyphenation, 1);
    EXPECT_EQ(again->hyphenateCapitals, 0);
    EXPECT_EQ(again->hyphenationZone, 200);
    EXPECT_EQ(again->hyphenationLimit, 3) << written;
    // No limit writes nothing.
    again->hyphenationLimit = 0;
    EXPECT_EQ(Write(*again).find("hyphconsec"), std::string::npos);
}

// A document saved at its own zoom reopens at it (a .doc read at 150 % and saved as RTF
// came back at 100 %); the two-pages kind is kept as a whole-page zoom.
TEST(RtfWriter, TheZoomAndItsKindReadBack) {
    const struct { int zoom, mode, modeBack; } cases[] = {
        {150, 0, 0}, {75, 1, 1}, {120, 2, 2}, {60, 3, 3}, {40, 4, 3}, {100, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " % kind " << c.mode);
        TDoc doc(true);
        doc.SetZoomAndLayoutMode(c.zoom, c.mode);
        const std::string written = Write(doc);
        auto again = ReadBack(written);
        EXPECT_EQ(again->Zoom(), c.zoom) << written;
        EXPECT_EQ(again->pageLayoutMode, c.modeBack);
    }
}

// The language chosen for the document's uncoded text (Default Language) goes with the file.
TEST(RtfWriter, TheDefaultLanguageCodingReadsBack) {
    auto original = ReadBack("{\\rtf1\\deflang1033\\deflangcoding1031 a\\par}");
    ASSERT_EQ(original->defaultLanguage, 1031);
    const std::string written = Write(*original);
    EXPECT_EQ(ReadBack(written)->defaultLanguage, 1031) << written;
    // None chosen writes nothing.
    original->defaultLanguage = 0;
    EXPECT_EQ(Write(*original).find("deflangcoding"), std::string::npos);
}

// Text in the program's own language keeps it in a document whose default language is another
// (\deflang): such text carries no language of its own, but the written file must say it.
TEST(RtfWriter, TextInTheProgramsLanguageKeepsItUnderAnotherDefault) {
    const std::int32_t program = model::DefaultCharFormat()[CharSlot::Language];
    ASSERT_NE(program, 2057);
    auto original = ReadBack("{\\rtf1\\deflang2057 \\lang" + std::to_string(program) + " Mine\\par Plain\\par}");
    ASSERT_EQ(original->GetLanguageAt(0, 1), program);
    const std::string written = Write(*original);
    auto copy = ReadBack(written);
    EXPECT_EQ(copy->defaultCharFormat[CharSlot::Language], 2057);
    EXPECT_EQ(copy->GetLanguageAt(0, 1), program) << written;
    EXPECT_EQ(copy->GetLanguageAt(1, 1), original->GetLanguageAt(1, 1)) << written;
}

// The note-number formats travel as the two reference character styles, a switched-off
// attribute as its "0" form (an unwritten one would read back as unset and take the text's).
TEST(RtfWriter, TheNoteNumberFormatsReadBack) {
    struct Case {
        std::int32_t bold, italic, size, vertAlign;
    };
    const Case cases[] = {{1, kMixed, kMixed, 1}, {0, 1, 28, 1}, {0, 0, kMixed, 0}};
    for (const Case& c : cases) {
        TDoc doc(true);
        CharFormat footnotes = AllMixedCharFormat(), endnotes = AllMixedCharFormat();
        footnotes[CharSlot::Bold] = c.bold;
        footnotes[CharSlot::Italic] = c.italic;
        footnotes[CharSlot::Size] = c.size;
        footnotes[CharSlot::VertAlign] = c.vertAlign;
        endnotes[CharSlot::Bold] = 1 - c.bold;
        endnotes[CharSlot::VertAlign] = c.vertAlign;
        doc.footnoteReferenceFormat = footnotes;
        doc.endnoteReferenceFormat = endnotes;
        const std::string rtf = Write(doc);
        auto again = std::make_unique<TDoc>(true);
        OpenContext open(*again, rtf.data(), rtf.size());
        ASSERT_TRUE(ReadRtf(open));
        RunPostLoadFixUps(open);
        for (const auto& [written, read] : {std::pair{&footnotes, &again->footnoteReferenceFormat},
                                            std::pair{&endnotes, &again->endnoteReferenceFormat}})
            for (int slot : {CharSlot::Bold, CharSlot::Italic, CharSlot::Size, CharSlot::VertAlign})
                EXPECT_EQ((*read)[slot], (*written)[slot]) << "slot " << slot << " bold " << c.bold << "\n" << rtf;
    }
}

TEST(RtfWriter, ListNumbersGoInAListTextGroupThatReadersPassOver) {
    TDoc doc(true);
    TAutoList list;
    list.levels[0].numberText = std::u16string(1, u'\0') + u".";
    TPar& par = *doc.Paragraph(0);
    SetParFormatAttr(par.format, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
    StreamBuilder b;
    b.Text("item").End().Into(par);
    auto* number = new TPar(&doc);
    number->flags |= ParFlag::Auxiliary;
    b.Tag(CharSlot::Bold, 1).Text("1.").Tag(TagType::Special, CharCode::Tab).Into(*number);
    par.SetListNumberParagraph(number);
    const std::string rtf = Write(doc);
    ExpectInOrder(Body(rtf), {"{\\listtext\\pard\\plain\\f", "\\b 1.\\tab}", "\\ls1", " item\\par"});
    auto again = ReadBack(rtf);
    EXPECT_EQ(std::string(again->Paragraph(0)->PlainText().View()), "item\x02");
}

TEST(RtfWriter, FloatingShapesWithTheirProperties) {
    TDoc doc(true);
    TShape shape(&doc);
    TShapeProps& props = shape.Props();
    props.wrapMode = wmSquare;
    props.rect = RECT{100, 200, 1100, 700};
    props.SetProp(spFillColor, 255);
    props.wrapPolygon = {{0, 0}, {21600, 0}, {0, 21600}};
    TField* anchor = NewObject(doc, FieldKind::ShapeAnchor, u"");
    anchor->shape = shape.Handle();
    StreamBuilder{}.Tag(TagType::ObjectStart, anchor->Handle()).Text("x").Tag(TagType::ObjectEnd, anchor->Handle())
        .End().Into(*doc.Paragraph(0));
    const std::string body = Body(Write(doc));
    ExpectInOrder(body, {"{\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright1100\\shpbottom700\\shpfhdr0\\shpwr2\\shpwrk0\\shpz0"
                         "\\shpbxignore\\shpbyignore{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv}}"
                         "{\\sp{\\sn fillColor}{\\sv 255}}",
                         "{\\sp{\\sn pWrapPolygonVertices}{\\sv 8;4;(0,0);(21600,0);(0,21600);(0,0)}}}}x\\par"});

    SaveOptions partial;
    partial.wholeDocument = false;
    MakeDocRange(0, 0, 0, 1, partial.range);
    EXPECT_EQ(Write(doc, partial).find("\\shp"), std::string::npos) << "an anchor goes only with its whole paragraph";
}

TEST(RtfWriter, NativePicturesReadBackInTheirOwnForm) {
    const std::string png = "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c49444154789c63f8"
                            "cfc0000003010100c9fe92ef0000000049454e44ae426082";
    // A scaled picture keeps its own size and its scales: it is not made smaller at each save.
    for (const char* scales : {"", "\\picscalex50\\picscaley40"}) {
        SCOPED_TRACE(scales);
        auto original =
            ReadBack(std::string("{\\rtf1 a{\\pict\\pngblip\\picwgoal720\\pichgoal720") + scales + " " + png + "}b\\par}");
        SaveOptions compact;
        compact.supercompact = true;
        const std::string written = Write(*original, compact);
        auto again = ReadBack(written);
        EXPECT_EQ(DumpModel(*again), DumpModel(*original)) << written;
        auto shown = [](TDoc& doc) {
            const auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc.shapes.GetInt(0)),
                                                                          model::ModelObjectKind::Shape);
            const model::TShapeProps& props = shape->Props();
            return std::pair{props.naturalWidth * props.scaleX / 100, props.naturalHeight * props.scaleY / 100};
        };
        ASSERT_EQ(again->shapes.Count(), 1);
        EXPECT_EQ(shown(*again), shown(*original)) << written;
    }
}

TEST(RtfWriter, ARangeStartsWithTheFormattingInForceAtItsStart) {
    auto doc = ReadBack("{\\rtf1 {\\b abc}def\\par ghijkl\\par}");
    SaveOptions range;
    range.wholeDocument = false;
    MakeDocRange(0, 1, 1, 3, range.range);
    const std::string body = Body(Write(*doc, range));
    EXPECT_EQ(body, "\\b bc\\b0 def\\par \r\nghi}") << body;
}

// Documents made of random formatting words, groups, text and table rows read back the same.
TEST(RtfWriter, RandomDocumentsReadBackToTheSameModel) {
    const char* const pieces[] = {"\\b ", "\\b0 ", "\\i ", "\\ul ", "\\ulnone ", "\\fs30 ", "\\cf1 ", "\\cf2 ", "\\super ",
                                  "\\nosupersub ", "\\plain ", "\\highlight2 ", "\\expndtw40 ", "\\up4 ", "{", "}", "{", "}",
                                  "word ", "caf\\'e9 ", "\\u8364? ", "\\tab ", "\\line ", "\\par ", "\\pard ", "\\qc ",
                                  "\\li300 ", "\\sb120 ", "\\keepn ", "\\{ ", "\\\\ ", "\\~", "\\emdash ", "\\sect ",
                                  "\\strike ", "\\fi-200 ", "\\brdrb\\brdrs ", "\\cbpat1 ", "\\tx2000 "};
    const char* const row = "\\trowd\\cellx1500\\cellx3000\\intbl {\\b x}\\cell y\\cell\\row\\pard ";
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 300; ++round) {
        std::string rtf = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
        int depth = 0;
        for (int i = 0, n = 5 + static_cast<int>(next(40)); i < n; ++i) {
            if (next(25) == 0) {
                if (depth == 0)
                    rtf += row;
                continue;
            }
            const std::string piece = pieces[next(std::size(pieces))];
            if (piece == "}" && depth == 0)
                continue;
            depth += piece == "{" ? 1 : piece == "}" ? -1 : 0;
            rtf += piece;
        }
        rtf += std::string(static_cast<std::size_t>(depth), '}') + "\\par}";
        SCOPED_TRACE(rtf);
        auto original = ReadBack(rtf);
        const std::string written = Write(*original);
        auto again = ReadBack(written);
        ASSERT_EQ(DumpModel(*again), DumpModel(*original)) << written;
    }
}

TEST(RtfWriter, StyleHotKeys) {
    TDoc doc(true);
    const struct {
        std::int32_t hotKey;
        const char* expected;
    } cases[] = {{5 | 116 << 8, "{\\*\\keycode\\shift\\ctrl \\fn5}"}, {2 | 'K' << 8, "{\\*\\keycode\\alt K}"}};
    for (const auto& c : cases) {
        auto style = std::make_unique<TStyle>(doc.styleList);
        style->displayName = u"S";
        style->hotKey = c.hotKey;
        ClearCharAttrs(style->format);
        style->parFormat = AllMixedParFormat();
        doc.styleList->Add(std::move(style));
    }
    const std::string rtf = Write(doc);
    for (const auto& c : cases)
        EXPECT_NE(rtf.find(c.expected), std::string::npos) << rtf;
}

TEST(RtfWriter, PictureBulletsGoInTheListPictureGroupAndTheListText) {
    TDoc doc(true);
    TShape bullet(&doc);
    ASSERT_TRUE(bullet.Picture().SetSolidColor(0x00FF00));
    TAutoList list;
    list.levels[0].pictureBullet = bullet.Handle();
    list.levels[0].numberText = u"\u2022";
    TPar& par = *doc.Paragraph(0);
    SetParFormatAttr(par.format, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
    StreamBuilder b;
    b.Text("item").End().Into(par);
    TShape placeholder(&doc);
    auto* number = new TPar(&doc);
    number->flags |= ParFlag::Auxiliary;
    b.Tag(TagType::Shape, placeholder.Handle()).Tag(TagType::Special, CharCode::Tab).Into(*number);
    par.SetListNumberParagraph(number);
    const std::string rtf = Write(doc);
    ExpectInOrder(rtf, {"{\\*\\listtable{\\*\\listpicture{\\*\\shppict{\\pict", "\\pngblip", "}}}{\\list\\listsimple{\\listlevel",
                        "\\levelpicture0", "{\\listtext\\pard\\plain\\f", "{\\pict", "\\tab}", " item\\par"});
}

// The writing target goes into the information group for the document's own file and the
// copies kept for it, never into other copies or once reached; the reader takes it back.
TEST(RtfWriter, TheWritingTargetStaysWithTheDocumentsOwnFile) {
    TDoc doc(true);
    doc.writingTarget.amount = 800;
    doc.writingTarget.kind = 0;
    doc.writingTarget.baseline = 42;
    doc.writingTarget.progress = 5;
    const std::string words = "{\\wrttargtype0}{\\wrttarg800}{\\wrttargrelto42}";
    SaveOptions copy, clipboard, safeCopy, backup;
    copy.flags = SaveFlag::Copy;
    clipboard.toMemory = clipboard.clipboard = true;
    safeCopy.flags = backup.flags = SaveFlag::Copy;
    safeCopy.safeCopy = backup.backup = true;
    const struct {
        const char* name;
        SaveOptions options;
        bool written;
    } cases[] = {{"own file", {}, true}, {"copy", copy, false}, {"clipboard", clipboard, false},
                 {"safe copy", safeCopy, true}, {"backup", backup, true}};
    testing_support::TempFolder folder;
    const std::string path = folder.File("target.rtf");
    // Files go through the save dispatch; the clipboard's copy stays in memory.
    auto written = [&](const SaveOptions& options) {
        if (options.toMemory)
            return Write(doc, options);
        EXPECT_EQ(SaveDocument(doc, options, Utf8ToWide(path)), 0);
        return testing_support::ReadFile(path);
    };
    for (const auto& c : cases) {
        const std::string rtf = written(c.options);
        EXPECT_EQ(rtf.find(words) != std::string::npos, c.written) << c.name;
    }
    EXPECT_EQ(Write(doc).find("wrttarg"), std::string::npos) << "a copy in memory";
    auto back = ReadBack(written({}));
    EXPECT_EQ(back->writingTarget.amount, 800);
    EXPECT_EQ(back->writingTarget.kind, 0);
    EXPECT_EQ(back->writingTarget.baseline, 42);
    EXPECT_EQ(back->writingTarget.progress, 0);

    doc.writingTarget.progress = TWritingTarget::kReached;
    EXPECT_EQ(written({}).find("wrttarg"), std::string::npos);
    // Amounts outside what the dialog allows bring no target; a missing baseline is counted later.
    for (const char* amount : {"9", "1000001"})
        EXPECT_FALSE(ReadBack(std::string("{\\rtf1\\ansi{\\info{\\wrttarg") + amount + "}}x\\par}")->writingTarget.Set()) << amount;
    auto noBaseline = ReadBack("{\\rtf1\\ansi{\\info{\\wrttargtype2}{\\wrttarg50}}x\\par}");
    EXPECT_EQ(noBaseline->writingTarget.amount, 50);
    EXPECT_EQ(noBaseline->writingTarget.baseline, -1);
}

// A drop-down list's choice reads back from our copy whichever entry it is: a result of 25 in
// the file stands for "the default holds".
TEST(RtfWriter, TheChosenEntryOfALongDropDownListReadsBack) {
    std::string entries;
    for (int i = 0; i < 31; ++i)
        entries += "{\\*\\ffl e" + std::to_string(i) + "}";
    const auto chosenIn = [](TDoc& doc) {
        int chosen = -1;
        for (int p = 0; p < doc.ParagraphCount(); ++p)
            ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
                const TField* field = type == TagType::ObjectStart ? FieldFromHandle(value) : nullptr;
                if (field && field->form)
                    chosen = field->form->chosen;
                return true;
            });
        return chosen;
    };
    for (const int chosen : {0, 24, 25, 30}) {
        SCOPED_TRACE(chosen);
        auto doc = ReadBack("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 {\\field{\\*\\fldinst { FORMDROPDOWN "
                            "{\\*\\formfield{\\fftype2\\ffres25\\ffdefres" + std::to_string(chosen) + entries +
                            "}}}{\\fldrslt {e" + std::to_string(chosen) + "}}}\\par}");
        ASSERT_EQ(chosenIn(*doc), chosen);
        EXPECT_EQ(chosenIn(*ReadBack(Write(*doc))), chosen);
    }
}

namespace {

const char* const kHeadingLists =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}{\\stylesheet{\\s0 Normal;}{\\s1\\ls1\\ilvl0 heading 1;}"
    "{\\s2 Body;}}{\\*\\listtable{\\list\\listtemplateid1"
    "{\\listlevel\\levelnfc0\\leveljc0\\levelfollow0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li360}"
    "{\\listlevel\\levelnfc4\\leveljc0\\levelfollow0\\levelstartat1{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}\\fi-360\\li720}"
    "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}";

// Each main-text paragraph's list (its position in the document's lists, -1 for none) and level.
std::vector<std::pair<int, int>> ListStates(TDoc& doc) {
    std::vector<std::pair<int, int>> states;
    for (int p = 0; p < doc.ParagraphCount(); ++p) {
        const TPar& par = *doc.Paragraph(p);
        if (doc.GetStoryOfParagraph(p) != Story::Main || par.Length() <= 1)
            continue;
        const auto handle = static_cast<std::uint32_t>(GetParFormatAttr(par.format, ParAttr::List));
        int list = -1;
        for (std::size_t i = 0; i < doc.lists.size(); ++i)
            if (doc.lists[i]->Handle() == handle)
                list = static_cast<int>(i);
        states.emplace_back(list, list < 0 ? 0 : GetParFormatAttr(par.format, ParAttr::ListLevel));
    }
    return states;
}

// The text LibreOffice reads from each RTF text, without white space; empty when soffice is
// missing.
std::vector<std::string> LibreOfficeTexts(const std::vector<std::string>& rtfs, const char* stem) {
    std::vector<std::string> texts;
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        return texts;
    testing_support::TempFolder folder;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < rtfs.size(); ++i)
        files.push_back(folder.Write(stem + std::to_string(i) + ".rtf", rtfs[i]));
    EXPECT_TRUE(testing_support::ConvertWithLibreOffice(files, "txt:Text (encoded):UTF8", folder.File("out")));
    for (std::size_t i = 0; i < rtfs.size(); ++i) {
        const std::string out = folder.File("out/" + std::string(stem) + std::to_string(i) + ".txt");
        texts.push_back(std::filesystem::exists(out) ? corpus_text::VisibleText(testing_support::ReadFile(out)) : "");
    }
    return texts;
}

// The pixel sizes of the device-independent bitmaps a Windows metafile draws.
std::vector<std::pair<int, int>> MetafileBitmapSizes(const std::string& wmf) {
    auto word = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(wmf[at]) | static_cast<unsigned char>(wmf[at + 1]) << 8); };
    auto dword = [&](std::size_t at) { return static_cast<std::int32_t>(word(at) | word(at + 2) << 16); };
    std::vector<std::pair<int, int>> sizes;
    for (std::size_t at = 18; at + 6 <= wmf.size();) {
        const std::size_t size = static_cast<std::size_t>(dword(at)) * 2;
        const unsigned function = word(at + 4);
        // META_STRETCHDIB and META_DIBSTRETCHBLT: the bitmap header after the fixed words.
        const std::size_t header = function == 0x0F43 ? 28 : function == 0x0B41 ? 26 : 0;
        if (header && at + header + 12 <= wmf.size() && dword(at + header) == 40)
            sizes.emplace_back(dword(at + header + 4), dword(at + header + 8));
        if (size < 6)
            break;
        at += size;
    }
    return sizes;
}

std::string UnHex(const std::string& hex) {
    std::string bytes;
    int high = -1;
    for (const char c : hex) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            bytes += static_cast<char>(high << 4 | digit);
            high = -1;
        }
    }
    return bytes;
}

}  // namespace

// A paragraph whose list differs from its style's (no number in a numbered heading style, another
// level) says so after the style, so that readers do not give it the style's number.
TEST(RtfWriter, AParagraphsOwnListStateGoesAfterItsStyle) {
    const struct {
        const char* name;
        std::string body;
        std::vector<std::pair<int, int>> lists;
        const char* libreOffice;
    } cases[] = {
        {"an unnumbered heading between numbered ones",
         "\\pard\\s1\\ls1 A\\par\\pard\\s1\\ls0 B\\par\\pard\\s1\\ls1 C\\par}", {{0, 0}, {-1, 0}, {0, 0}}, "1.AB2.C"},
        {"a heading at another level than its style's",
         "\\pard\\s1\\ls1 A\\par\\pard\\s1\\ls1\\ilvl1 B\\par\\pard\\s2 C\\par}", {{0, 0}, {0, 1}, {-1, 0}}, "1.Aa)BC"},
        {"the style's number, its list never named", "\\pard\\s1 A\\par\\pard\\s2 B\\par\\pard\\s1 C\\par}",
         {{0, 0}, {-1, 0}, {0, 0}}, "1.AB2.C"},
    };
    std::vector<std::string> written;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = rtf_testing::ReadRtfText(kHeadingLists + c.body);
        ASSERT_EQ(ListStates(*doc), c.lists) << "as read";
        written.push_back(Write(*doc));
        EXPECT_EQ(ListStates(*rtf_testing::ReadRtfText(written.back())), c.lists) << written.back();
    }
    const std::vector<std::string> texts = LibreOfficeTexts(written, "lists");
    if (texts.empty())
        GTEST_SKIP() << "soffice is not installed";
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i], cases[i].libreOffice) << cases[i].name;
}

// Table paragraphs that no row end closes (as some files end) go out as ordinary paragraphs:
// an "intbl" without a "row" after it makes other readers drop the text.
TEST(RtfWriter, TableParagraphsWithoutARowEndAreWrittenAsParagraphs) {
    const struct {
        const char* name;
        const char* rtf;
        std::vector<std::string> lines;  // of our reading of the copy
        const char* libreOffice;
    } cases[] = {
        {"cells to the end", "{\\rtf1\\ansi\\pard before\\par\\pard\\intbl A\\cell B\\cell\\pard\\intbl C\\par}",
         {"before", "A", "B", "C"}, "beforeABC"},
        {"after a whole row",
         "{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\pard\\intbl X\\cell Y\\cell\\row\\pard\\intbl A\\cell B\\par}",
         {"X", "Y", "", "A", "B"}, "XYAB"},
    };
    std::vector<std::string> written;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = rtf_testing::ReadRtfText(c.rtf);
        const std::string rtf = Write(*doc);
        written.push_back(rtf);
        const std::size_t lastRow = rtf.rfind("\\row");
        EXPECT_EQ(rtf.find("\\intbl", lastRow == std::string::npos ? 0 : lastRow), std::string::npos) << rtf;
        auto copy = rtf_testing::ReadRtfText(rtf);
        std::vector<std::string> lines;
        for (int p = 0; p < copy->ParagraphCount(); ++p) {
            std::string text;
            for (const char ch : rtf_testing::Plain(*copy->Paragraph(p)))
                if (static_cast<unsigned char>(ch) >= 32)
                    text += ch;
            lines.push_back(text);
        }
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        EXPECT_EQ(lines, c.lines) << rtf;
    }
    const std::vector<std::string> texts = LibreOfficeTexts(written, "rows");
    if (texts.empty())
        GTEST_SKIP() << "soffice is not installed";
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i], cases[i].libreOffice) << cases[i].name;
}

// A 640 x 480 picture shown at 80 %, painted on screen at two zooms between saves: every save
// writes it from its own pixels, never from the smaller copy the screen keeps.
TEST(RtfWriter, PicturesAreSavedFromTheirOwnPixelsWhateverTheScreenShowed) {
    constexpr int kWidth = 640, kHeight = 480;
    const std::string png = picture_fixtures::PngOfColours(kWidth, kHeight, [](int x, int y) {
        return std::array<int, 3>{x & 0xFF, y & 0xFF, (x ^ y) & 0xFF};
    });
    TDoc doc(true);
    TShape shape(&doc);
    ASSERT_TRUE(shape.Picture().SetDataFile("", png.data(), png.size()));
    shape.Props().naturalWidth = kWidth * 15;
    shape.Props().naturalHeight = kHeight * 15;
    shape.Props().scaleX = shape.Props().scaleY = 80;
    StreamBuilder b;
    b.Text("a").Tag(TagType::Shape, shape.Handle()).End().Into(*doc.Paragraph(0));

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::vector<std::string> saves;
    bool paintedFromCopy = false;
    for (int save = 0; save < 10; ++save) {
        saves.push_back(Write(doc));
        // The screen at 100 % (the picture's own 512 x 384) and at 125 % (640 x 480), each
        // painted often enough for the screen's copy to be made.
        const int zoom = save % 2 == 0 ? 100 : 125;
        for (int paint = 0; paint < 4; ++paint) {
            model::TGraphicPaint p;
            p.dc = dc;
            p.zoom = zoom;
            p.target = RECT{0, 0, kWidth * 80 / 100 * zoom / 100, kHeight * 80 / 100 * zoom / 100};
            shape.Picture().Paint(p);
            paintedFromCopy = paintedFromCopy || shape.Picture().PaintedFromCopy();
        }
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EXPECT_TRUE(paintedFromCopy) << "the screen kept a copy of its own";

    // The picture as each save wrote it (the rest holds the time of the save).
    auto picture = [](const std::string& rtf) {
        const std::size_t start = rtf.find("{\\pict");
        return start == std::string::npos ? std::string() : rtf.substr(start, rtf.find('}', rtf.find("\\wmetafile8", start)) - start);
    };
    ASSERT_FALSE(picture(saves[0]).empty());
    for (std::size_t i = 1; i < saves.size(); ++i)
        EXPECT_TRUE(picture(saves[i]) == picture(saves[0])) << "save " << i + 1 << " differs from the first";
    const std::string first = picture(saves[0]);
    const std::size_t data = first.find(' ', first.find("\\wmetafile8"));
    const auto sizes = MetafileBitmapSizes(UnHex(first.substr(data)));
    ASSERT_FALSE(sizes.empty());
    for (const auto& [width, height] : sizes) {
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(std::abs(height), kHeight);
    }
}
