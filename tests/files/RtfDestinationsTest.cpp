#include "files/RtfDestinations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "files/RtfReader.h"
#include "framework/DateTime.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Paragraph.h"
#include "model/Styles.h"
#include "RtfTestSupport.h"

using namespace files;
using namespace model;

namespace {

// Reads RTF into a fresh document with a font manager that knows a fixed set of families.
class RtfTables : public ::testing::Test {
protected:
    bool Read(const std::string& rtf) {
        open_ = std::make_unique<OpenContext>(*doc, rtf.data(), rtf.size());
        return ReadRtf(*open_);
    }

    std::string Render(int index) { return rtf_testing::RenderStream(*doc->Paragraph(index)); }
    std::int32_t Attr(int paragraph, int attr) { return GetParFormatAttr(doc->Paragraph(paragraph)->format, attr); }
    std::int32_t Font(const char16_t* name) { return fonts_.Manager().FindDocFontByName(name); }

    rtf_testing::FixedFonts fonts_;
    std::unique_ptr<TDoc> doc = std::make_unique<TDoc>(true);
    std::unique_ptr<OpenContext> open_;
};

std::string Tag(int type, std::int32_t value) { return "<" + std::to_string(type) + ":" + std::to_string(value) + ">"; }

TEST_F(RtfTables, ColourTableEntriesAndNumbersOutsideIt) {
    ASSERT_TRUE(Read("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\green5;\\red256\\blue1;}"
                     "\\cf1 a\\cf2 b\\cf3 c\\cf0 d\\cf5 e}"));
    const std::string automatic = std::to_string(static_cast<std::int32_t>(kAutoColor));
    EXPECT_EQ(Render(0), "<15:255>a<15:1280>b<15:65536>c<15:" + automatic + ">d<15:" + automatic + ">e");
}

TEST_F(RtfTables, FontTableFirstEntryIsTheDefault) {
    const std::int32_t symbol = Font(u"Symbol"), arial = Font(u"Arial");
    ASSERT_TRUE(Read("{\\rtf1{\\fonttbl{\\f1\\fnil\\fcharset2 Symbol;}{\\f0\\fswiss Arial{\\*\\falt Helvetica};}}"
                     "\\f0 a\\f9 b\\plain c}"));
    // The table makes its first entry current; an unknown number and "plain" give it too.
    const std::string text = Render(0);
    const std::string start = Tag(0, symbol) + Tag(0, arial) + "a" + Tag(0, symbol) + "b";
    EXPECT_EQ(text.substr(0, start.size()), start);
    EXPECT_EQ(text.find("<0:", start.size()), std::string::npos);
}

TEST_F(RtfTables, FontEntryForms) {
    const struct {
        const char* table;
        const char16_t* face;  // the face font 5 gets; null: the built-in default stays
    } rows[] = {
        {"{\\fonttbl\\f0\\froman Times New Roman;\\f5\\fswiss Arial;}", u"Arial"},
        {"{\\fonttbl{\\f5 \\'41rial;}}", u"Arial"},
        {"{\\fonttbl{\\f5\\fcharset0 \\u65 ?rial;}}", u"Arial"},
        {"{\\fonttbl{\\f5 Courier New  ;}}", u"Courier New"},
        {"{\\fonttbl\r\n{\\f5\\fcharset77 Arial;}\r\n}", u"Arial"},
        {"{\\fonttbl{\\f5 ;}}", nullptr},
        {"{\\fonttbl}", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.table);
        doc = std::make_unique<TDoc>(true);
        ASSERT_TRUE(Read(std::string("{\\rtf1") + row.table + "\\f5 x}"));
        const std::string text = Render(0);
        const std::size_t x = text.rfind('x');
        ASSERT_NE(x, std::string::npos);
        const std::size_t tag = text.rfind("<0:", x);
        ASSERT_NE(tag, std::string::npos);
        const std::int32_t font = std::stoi(text.substr(tag + 3));
        if (row.face)
            EXPECT_EQ(fonts_.Manager().GetFontName(font), row.face);
        else
            EXPECT_EQ(font, DefaultCharFormat()[CharSlot::Font]);
    }
}

// The family word and pitch of an entry go with its font, so that a face missing here is
// replaced by one of the same kind; the first table to name the font decides.
TEST_F(RtfTables, FontEntriesKeepTheirFamilyKind) {
    ASSERT_TRUE(Read("{\\rtf1{\\fonttbl{\\f0\\fmodern\\fprq1 Consolas;}{\\f1\\froman\\fprq2 Garamond Nowhere;}"
                     "{\\f2\\fscript Brush Nowhere;}{\\f3\\fdecor Stencil Nowhere;}{\\f4\\fswiss Verdana Nowhere;}"
                     "{\\f5\\fnil Plain Nowhere;}}x}"));
    const struct {
        const char16_t* name;
        BYTE pitchAndFamily;
    } rows[] = {
        {u"Consolas", FF_MODERN | FIXED_PITCH}, {u"Garamond Nowhere", FF_ROMAN | VARIABLE_PITCH},
        {u"Brush Nowhere", FF_SCRIPT},          {u"Stencil Nowhere", FF_DECORATIVE},
        {u"Verdana Nowhere", FF_SWISS},         {u"Plain Nowhere", 0},
    };
    for (const auto& row : rows) {
        const std::int32_t font = Font(row.name);
        ASSERT_GE(font, 0);
        EXPECT_EQ(fonts_.Manager().DocFont(font).pitchAndFamily, row.pitchAndFamily);
    }
    doc = std::make_unique<TDoc>(true);
    ASSERT_TRUE(Read("{\\rtf1{\\fonttbl{\\f0\\fswiss Consolas;}}x}"));
    EXPECT_EQ(fonts_.Manager().DocFont(Font(u"Consolas")).pitchAndFamily, FF_MODERN | FIXED_PITCH);
}

TEST_F(RtfTables, StylesheetNamesNumbersAndHotKeys) {
    ASSERT_TRUE(Read("{\\rtf1{\\stylesheet{\\ql\\fs20 Normal;}{\\s1\\sbasedon0\\snext4\\b heading 1;}"
                     "{\\s2\\i heading 1;}{\\s3\\i;}{\\s4\\ul;}{\\ql Numberless;}{\\*\\cs10 Default Paragraph Font;}"
                     "{\\s5{\\*\\keycode \\ctrl\\fn5}\\sbasedon222 Hot;}{\\s6\\sbasedon6 Self;}}"
                     "\\s1 a\\par\\s2 b\\par\\s4 c}"));
    const TStyleList& styles = *doc->styleList;
    ASSERT_EQ(styles.Count(), 6);
    const char16_t* names[] = {u"Normal", u"heading 1", u"Style 1", u"Style 2", u"Hot", u"Self"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(styles[i].displayName, names[i]) << i;
    EXPECT_EQ(styles[0].format[CharSlot::Size], 20);
    EXPECT_EQ(styles[1].format[CharSlot::Bold], 1);
    EXPECT_EQ(styles[1].basedOn, 0);
    EXPECT_EQ(styles[1].next, 3);
    EXPECT_EQ(styles[2].format[CharSlot::Italic], 1);
    EXPECT_EQ(styles[4].basedOn, -1);
    EXPECT_EQ(styles[4].hotKey, MakeRtfHotKey(4, 116));
    EXPECT_EQ(styles[5].basedOn, -1);
    EXPECT_EQ(GetParFormatAttr(styles[3].parFormat, ParAttr::Style), 3);
    ASSERT_EQ(open_->characterStyles.Count(), 1);
    EXPECT_EQ(open_->characterStyles[0].displayName, u"Default Paragraph Font");
    // Paragraphs name styles by index; the dropped duplicate's number falls back to Normal.
    EXPECT_EQ(Attr(0, ParAttr::Style), 1);
    EXPECT_EQ(Attr(1, ParAttr::Style), 0);
    EXPECT_EQ(Attr(2, ParAttr::Style), 3);
    // The formatting words inside the table leave no tags in the text.
    EXPECT_EQ(Render(0), "a<23:2>");
}

// Style names in a font of a double-byte character set are in its page, pairs and all.
TEST_F(RtfTables, StyleNamesInDoubleByteFonts) {
    ASSERT_TRUE(Read("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset128 Mincho;}}"
                     "{\\stylesheet{\\s1\\f1 \\'8c\\'a9\\'8f\\'6f\\'82\\'b5 1;}{\\s2\\f0 \\'8c\\'a9;}}x}"));
    const TStyleList& styles = *doc->styleList;
    ASSERT_EQ(styles.Count(), 2);
    EXPECT_EQ(styles[0].displayName, u"\u898B\u51FA\u3057 1");
    EXPECT_EQ(styles[1].displayName, u"\u0152\u00A9");
}

TEST_F(RtfTables, StyleOverridesReplaceWhatCameBefore) {
    ASSERT_TRUE(Read("{\\rtf1{\\stylesheet{\\s1\\b\\qc{\\*\\stloverrides\\i} One;}}x}"));
    const std::int32_t index = doc->styleList->FindStyle(u"One");
    ASSERT_GE(index, 0);
    const TStyle& one = (*doc->styleList)[index];
    EXPECT_TRUE(open_->styleOverridesSeen);
    EXPECT_EQ(one.format[CharSlot::Italic], 1);
    EXPECT_EQ(one.format[CharSlot::Bold], kMixed);
    EXPECT_TRUE(IsParFormatAttrMixed(one.parFormat, ParAttr::Alignment));
    EXPECT_EQ(GetParFormatAttr(one.parFormat, ParAttr::Style), index);
}

const char kLists[] =
    "{\\rtf1{\\*\\listtable{\\list\\listtemplateid7"
    "{\\listlevel\\levelnfc0\\leveljc5\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}"
    "{\\listlevel\\levelnfc23\\levelpicture3{\\leveltext\\'01\\u8226 ?;}\\b}\\listid42}"
    "{\\list\\listsimple{\\listlevel\\levelnfc4{\\leveltext\\'02\\'00);}}\\listid43}stray}"
    "{\\*\\listoverridetable{\\listoverride\\listid42\\listoverridecount0\\ls1}"
    "{\\listoverride\\listid42{\\lfolevel\\listoverridestartat\\levelstartat5}{\\lfolevel{\\listlevel\\b\\levelnfc3}}\\ls2}"
    "{\\listoverride\\listid42\\ls3}{\\listoverride\\listid99\\ls4}{\\listoverride\\listid43\\ls5}}"
    "\\pard\\ls1 one\\par\\pard\\ls2 two\\par\\pard\\ls3 three\\par\\pard\\ls4 four\\par\\pard\\ls5 five}";

TEST_F(RtfTables, ListTableAndOverridesMakeDocumentLists) {
    ASSERT_TRUE(Read(kLists));
    EXPECT_TRUE(open_->listTableRead);
    ASSERT_EQ(doc->lists.size(), 3u);
    const TAutoList& plain = *doc->lists[0];
    EXPECT_EQ(plain.listId, 42);
    EXPECT_EQ(plain.overrideNumbers, (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(plain.singleLevel, 0);
    EXPECT_EQ(plain.levels[0].numberText, std::u16string(u"\0.", 2));
    EXPECT_EQ(plain.levels[0].alignment, 2);
    EXPECT_EQ(GetParFormatAttr(plain.levels[0].parFormat, ParAttr::FirstIndent), -360);
    EXPECT_EQ(GetParFormatAttr(plain.levels[0].parFormat, ParAttr::LeftIndent), 720);
    EXPECT_EQ(plain.levels[1].numberStyle, 23);
    EXPECT_EQ(plain.levels[1].numberText, u"\u2022");
    EXPECT_EQ(plain.levels[1].charFormat[CharSlot::Bold], 1);
    // No list picture was read before: the number waits for the fix-ups after loading.
    EXPECT_EQ(plain.levels[1].pictureBullet, kPendingPictureBullet | 3);

    // The start-at override is a copy with its own values over the list's.
    const TAutoList& restarted = *doc->lists[1];
    EXPECT_EQ(restarted.overrideNumbers, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(restarted.levels[0].start, 5);
    EXPECT_EQ(restarted.levels[0].numberText, plain.levels[0].numberText);
    EXPECT_EQ(restarted.levels[1].numberStyle, 3);
    EXPECT_EQ(restarted.levels[2].numberStyle, plain.levels[2].numberStyle);

    EXPECT_EQ(doc->lists[2]->singleLevel, 1);
    EXPECT_EQ(doc->lists[2]->levels[0].numberText, std::u16string(u"\0)", 2));

    const std::int32_t expected[] = {static_cast<std::int32_t>(doc->lists[0]->Handle()),
                                     static_cast<std::int32_t>(doc->lists[1]->Handle()),
                                     static_cast<std::int32_t>(doc->lists[0]->Handle()), 0,
                                     static_cast<std::int32_t>(doc->lists[2]->Handle())};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Attr(i, ParAttr::List), expected[i]) << i;
    // Neither stray text nor the override's level formats reach the document's text.
    EXPECT_EQ(Render(0), "one<23:2>");
}

// A level text of 10 or 13 characters starts with a line feed or a carriage return as its
// length; only the line breaks of the file itself are left out.
TEST_F(RtfTables, LevelTextsKeepEveryCharacterAfterTheirLength) {
    ASSERT_TRUE(Read("{\\rtf1{\\*\\listtable{\\list\\listtemplateid7"
                     "{\\listlevel\\levelnfc1{\\leveltext\\'0aArticle \\'00.;}}"
                     "{\\listlevel\\levelnfc0{\\leveltext\\'0dChapter\r\n \\'00 - \\'01;}}\\listid42}}"
                     "{\\*\\listoverridetable{\\listoverride\\listid42\\listoverridecount0\\ls1}}"
                     "\\pard\\ls1 one}"));
    ASSERT_EQ(doc->lists.size(), 1u);
    EXPECT_EQ(doc->lists[0]->levels[0].numberText, std::u16string(u"Article \0.", 10));
    EXPECT_EQ(doc->lists[0]->levels[1].numberText, std::u16string(u"Chapter \0 - \1", 13));
}

TEST_F(RtfTables, OldStyleNumberingMakesASimpleList) {
    ASSERT_TRUE(Read("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}"
                     "\\fi-360\\li720{\\*\\pn\\pnlvlblt\\pnf1\\pnstart3{\\pntxtb\\'b7}}a\\par"
                     "\\pard{\\*\\pn\\pnlvl4\\pnstart1}b}"));
    ASSERT_EQ(doc->lists.size(), 1u);
    const TAutoList& list = *doc->lists[0];
    EXPECT_EQ(list.singleLevel, 1);
    const TListLevel& level = list.levels[0];
    EXPECT_EQ(level.numberStyle, 23);
    EXPECT_EQ(level.start, 3);
    EXPECT_EQ(level.textBefore, u"\u00B7");
    EXPECT_EQ(level.numberText, u"\u00B7");
    EXPECT_EQ(level.charFormat[CharSlot::Font], Font(u"Symbol"));
    EXPECT_EQ(GetParFormatAttr(level.parFormat, ParAttr::FirstIndent), -360);
    EXPECT_EQ(GetParFormatAttr(level.parFormat, ParAttr::LeftIndent), 720);
    EXPECT_EQ(Attr(0, ParAttr::List), static_cast<std::int32_t>(doc->lists[0]->Handle()));
    // Without a text before or after, numbering makes no list; the level word still counts.
    EXPECT_EQ(Attr(1, ParAttr::List), 0);
    EXPECT_EQ(Attr(1, ParAttr::ListLevel), 3);
}

TEST_F(RtfTables, InformationGroupFillsTheProperties) {
    ASSERT_TRUE(Read("{\\rtf1{\\info{\\title \\b The \\'e9t\\u233?{\\i !}}{\\author A\\par U}{\\operator Op}"
                     "{\\creatim\\yr2001\\mo2\\dy3\\hr4\\min5}{\\revtim\\yr2001\\mo2\\dy30}{\\doccomm c}"
                     "{\\* \\company Co}{\\subject s\\'4}{\\nofpages7}}{\\*\\autosavedorigfmt docx}{\\*\\autosavedorigname a.doc}x}"));
    const DocumentProperties& p = doc->properties;
    EXPECT_EQ(p.title, u"The \u00E9t\u00E9!");
    EXPECT_EQ(p.author, u"AU");
    EXPECT_EQ(p.lastSavedBy, u"Op");
    EXPECT_EQ(p.comments, u"c");
    EXPECT_EQ(p.company, u"Co");
    EXPECT_EQ(p.subject, u"s");  // a cut-off escape does not take the group's brace
    EXPECT_EQ(p.pages, 7);
    EXPECT_DOUBLE_EQ(p.created, EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 0, 0));
    EXPECT_GT(p.modified, EncodeDate(2020, 1, 1));  // an invalid date is the time of reading
    EXPECT_EQ(open_->formatBeforeAutosave, model::DocFormat::Docx);
    EXPECT_EQ(open_->autosavedName, u"a.doc");
    // Only the body's text is in the document: the properties' breaks and tags are not.
    ASSERT_EQ(doc->ParagraphCount(), 1);
    EXPECT_EQ(Render(0).back(), 'x');
    EXPECT_EQ(Render(0).find("<2:1>x"), std::string::npos);  // the title's bold ends with it
}

// A file, safe copy or not, comes back in the zoom it was saved with; a pasted file (a
// fragment load) leaves the target's zoom alone.
TEST_F(RtfTables, TheFileBringsBackItsZoom) {
    const std::string safeCopy = "{\\*\\autosavedorigname a.rtf}";
    struct Case {
        std::string settings;
        bool safe, fragment;
        int zoom, mode;
    } cases[] = {
        {"\\viewscale150\\viewzk2", true, false, 150, 1},  // page width
        {"\\viewscale75\\viewzk3", true, false, 75, 2},    // text width
        {"\\viewzk1", true, false, 100, 3},                 // whole page
        {"\\viewscale150", false, false, 150, 0},
        {"\\viewscale150\\viewzk2", false, true, 100, 0},
        {"", false, false, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings + (c.safe ? " in a safe copy" : "") + (c.fragment ? " pasted" : ""));
        doc = std::make_unique<TDoc>(true);
        doc->SetSwitch(DocSwitch::FragmentLoad, c.fragment);
        ASSERT_TRUE(Read("{\\rtf1" + c.settings + "{\\info" + (c.safe ? safeCopy : "") + "}x}"));
        EXPECT_EQ(doc->Zoom(), c.zoom);
        EXPECT_EQ(doc->pageLayoutMode, c.mode);
    }
}

TEST_F(RtfTables, HeadersAndFootersBecomeStoriesOfTheSection) {
    ASSERT_TRUE(Read("{\\rtf1 body{\\header\\pard\\qc head one\\par head {\\footer nested}two\\par}"
                     "{\\footerf\\pard foot\\sect er}\\par more}"));
    std::vector<std::string> stories[Story::Count];
    for (int i = 0; i < doc->ParagraphCount(); ++i)
        stories[doc->GetStoryOfParagraph(i)].push_back(std::string(doc->Paragraph(i)->PlainText().View()));
    EXPECT_EQ(stories[Story::Main], (std::vector<std::string>{"body\x02", "more"}));
    // The empty paragraph after the header's last "par" is not kept; a header inside it is skipped.
    EXPECT_EQ(stories[Story::HeadersFooters], (std::vector<std::string>{"head one\x02", "head two\x02", "foot\x02", "er\x02"}));
    EXPECT_EQ(doc->SectionCount(), 1);  // a section break there ends a paragraph
    const TSection& section = *doc->Section(0);
    for (int slot = 0; slot < HeaderSlot::Count; ++slot)
        EXPECT_EQ(section.headerFooter[slot] != 0, slot == HeaderSlot::Header || slot == HeaderSlot::FirstFooter) << slot;
    const int head = doc->GetStoryStart(Story::HeadersFooters);
    EXPECT_EQ(Attr(head, ParAttr::Alignment), 1);
    // The story object's range follows its paragraphs, which body text read later has moved.
    const TField* header = FieldFromHandle(section.headerFooter[HeaderSlot::Header]);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->range.start.paragraph, head);
    EXPECT_EQ(header->range.end.paragraph, head + 1);
    EXPECT_EQ(Attr(doc->GetStoryStart(Story::Main) + 1, ParAttr::Alignment), 0);
}

TEST_F(RtfTables, HostileNestingIsBounded) {
    std::string rtf = "{\\rtf1";
    for (int i = 0; i < 20000; ++i)
        rtf += "{\\*\\listtable{\\list{\\listlevel";
    rtf += " x}";
    EXPECT_TRUE(Read(rtf));
    EXPECT_TRUE(doc->lists.empty());
    // A style name and a level text never grow past 255 characters.
    doc = std::make_unique<TDoc>(true);
    ASSERT_TRUE(Read("{\\rtf1{\\stylesheet{\\s1 " + std::string(1000, 'n') + ";}}x}"));
    ASSERT_EQ(doc->styleList->Count(), 1);
    EXPECT_EQ((*doc->styleList)[0].displayName.size(), 255u);
}

}  // namespace
