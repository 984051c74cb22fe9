/*
 * Checks the reading and writing of field instructions, the text that tells a field what to show.
 * The tokenizer comes first, since its rules for quotes, backslashes and blanks show up again in
 * the per-field cases. Those cases pass literal instructions to a parser and compare the options
 * it fills in, or build an instruction from options and compare the text. Escaped arguments and
 * table-of-contents options are also taken through both directions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/Utf8.h"
#include "model/FieldInstructions.h"
#include "model/Styles.h"

namespace {

using namespace model;
using Tokens = std::vector<std::u16string>;

TEST(FieldInstructionsTest, TokenizeTable) {
    struct Row { std::u16string instruction; Tokens tokens; };
    // The field name is not among the tokens, so PAGE alone gives none. Blanks separate tokens
    // outside quotes, a backslash inside quotes protects the next quote or backslash, an empty
    // quoted argument is dropped, and a closing quote ends its token even with no blank after it:
    // "a"b gives a and b.
    const Row rows[] = {
        {u"PAGE", {}},
        {u"  TOC   \\o  ", {u"\\o"}},
        {uR"(HYPERLINK "a b" \l "x")", {u"a b", u"\\l", u"x"}},
        {uR"(XE "say \"hi\" now")", {u"say \"hi\" now"}},
        {uR"(XE "C:\\dir")", {u"C:\\dir"}},
        {uR"(TOC \e "" \n)", {u"\\e", u"\\n"}},
        {uR"(XE "a"b)", {u"a", u"b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(WideToUtf8(row.instruction));
        EXPECT_EQ(TokenizeFieldInstruction(row.instruction), row.tokens);
    }
}

TEST(FieldInstructionsTest, EscapedArgumentsTokenizeBack) {
    const std::u16string text = u"quote \" and back \\ slash";
    // The escape function leaves the surrounding quotes to its caller, so they are added here.
    const std::u16string instruction = u"XE \"" + EscapeFieldArgument(text) + u"\"";
    EXPECT_EQ(TokenizeFieldInstruction(instruction), Tokens{text});
}

TEST(FieldInstructionsTest, HyperlinkReadAndBuilt) {
    std::u16string address, bookmark, tip;
    // An address that starts with # names a place in the document: it lands in the bookmark
    // without the #, and the address stays empty.
    ParseHyperlinkArgs(u"HYPERLINK \"#x\"", address, bookmark, &tip);
    EXPECT_EQ(address, u"");
    EXPECT_EQ(bookmark, u"x");

    // The same variables are passed again, so values from the first call must be replaced. The
    // last argument belongs to no switch and comes after the address, which it must not overwrite.
    ParseHyperlinkArgs(uR"(HYPERLINK "http://a" \l "b" \o "the tip" "ignored")", address, bookmark, &tip);
    EXPECT_EQ(address, u"http://a");
    EXPECT_EQ(bookmark, u"b");
    EXPECT_EQ(tip, u"the tip");

    struct Row { std::u16string address, bookmark, tip, instruction; };
    // An address with an @ and no scheme gains mailto:, while one that already has a scheme is
    // left alone. With just a bookmark the address argument is omitted, but with nothing at all an
    // empty quoted one is still written.
    const Row rows[] = {
        {u"a@b", u"", u"", uR"(HYPERLINK "mailto:a@b")"},
        {u"http://a@b", u"", u"", uR"(HYPERLINK "http://a@b")"},
        {u"mailto:a@b", u"", u"", uR"(HYPERLINK "mailto:a@b")"},
        {u"", u"bm", u"", uR"(HYPERLINK \l "bm")"},
        {u"", u"", u"", uR"(HYPERLINK "")"},
        {u"x\"y", u"b", u"t", uR"(HYPERLINK "x\"y" \l "b" \o "t")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(WideToUtf8(row.instruction));
        EXPECT_EQ(BuildFieldHyperlink(row.address, row.bookmark, row.tip), row.instruction);
    }
}

TEST(FieldInstructionsTest, TocOptionsTable) {
    struct Row { std::u16string instruction; int levels, pageNumbers, rightAligned, leader; };
    // Without \o the level count is 3, and the range 1-10 comes out as 1. \r3 sets right alignment
    // together with leader 2, and \n turns page numbers off.
    const Row rows[] = {
        {uR"(TOC \o "1-5")", 5, 1, 0, 0},
        {uR"(TOC \o "1-10")", 1, 1, 0, 0},
        {u"TOC \\h", 3, 1, 0, 0},
        {u"TOC \\r3 \\n", 3, 0, 1, 2},
        {uR"(TOC \o "2-4")", 3, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(WideToUtf8(row.instruction));
        TGenerateTOC_Options options;
        ParseTocArgs(row.instruction, options);
        EXPECT_EQ(options.levels, row.levels);
        EXPECT_EQ(options.pageNumbers, row.pageNumbers);
        EXPECT_EQ(options.rightAligned, row.rightAligned);
        EXPECT_EQ(options.leader, row.leader);
    }
}

TEST(FieldInstructionsTest, TocInstructionRoundTrips) {
    TGenerateTOC_Options options;
    options.levels = 4;
    options.rightAligned = 1;
    // Leader values are one less than the number after \r, so 2 is written as \r3 and read back as
    // 2.
    options.leader = 2;
    options.hasSeparator = 1;
    options.separator = u"\"-\"";
    const std::u16string text = BuildTocInstruction(options);
    EXPECT_EQ(text, uR"(TOC \h \o "1-4" \r3 \e "\"-\"")");
    TGenerateTOC_Options back;
    ParseTocArgs(text, back);
    EXPECT_EQ(back.levels, 4);
    EXPECT_EQ(back.leader, 2);
    EXPECT_EQ(back.separator, options.separator);

    options = TGenerateTOC_Options{};
    EXPECT_EQ(BuildTocInstruction(options), uR"(TOC \h \o "1-3" \p " ")");
    // Without page numbers there is nothing to separate from the entry text, so \n takes the place
    // of the \p switch.
    options.pageNumbers = 0;
    EXPECT_EQ(BuildTocInstruction(options), uR"(TOC \h \o "1-3" \n)");
}

TEST(FieldInstructionsTest, IndexEntriesAndIndexes) {
    TXEOptions entry;
    // Blanks at the ends of the quoted entry and bookmark are trimmed. \b takes no argument here,
    // so the \t after it is still read as a switch.
    ParseXEField(uR"(XE " Main:Sub " \b \t "see other" \r " bm " \f x \y "yomi")", entry);
    EXPECT_EQ(entry.entry, u"Main:Sub");
    EXPECT_EQ(entry.bookmark, u"bm");
    EXPECT_EQ(entry.crossReference, u"see other");
    EXPECT_EQ(entry.identifier, u"x");
    EXPECT_EQ(entry.bold, 1);
    EXPECT_EQ(entry.italic, 0);

    TIndexOptions index;
    // Seven columns are limited to 4, and \y3 becomes leader 2. A switch's argument may follow
    // directly or after a blank.
    ParseIndexArgs(uR"(INDEX \c 7 \y3 \r \h "A" \e "x" \z 1031 \b bm)", index);
    EXPECT_EQ(index.columns, 4);
    EXPECT_EQ(index.leader, 2);
    EXPECT_EQ(index.runIn, 1);
    EXPECT_EQ(index.headings, 1);
    EXPECT_EQ(index.rightAlignPageNumbers, 0);
    EXPECT_EQ(index.language, 1031);
    EXPECT_EQ(index.bookmark, u"bm");

    // A tab as separator means right-aligned page numbers. The struct is reused, so the leader
    // going from 2 to 1 shows that old values do not survive.
    ParseIndexArgs(u"INDEX \\e \"\t\"", index);
    EXPECT_EQ(index.rightAlignPageNumbers, 1);
    EXPECT_EQ(index.leader, 1);
    EXPECT_NE(index.language, 0);  // the user's default language
}

TEST(FieldInstructionsTest, NumberStylesAndDatePictures) {
    EXPECT_EQ(NumberStyleFromSwitch(u"PAGE \\* ALPHABETIC", 0), 2);
    EXPECT_EQ(NumberStyleFromSwitch(u"PAGE \\* roman", 0), 3);
    // For Arabic the value passed in comes back, yet 255 without any switch gives 0.
    EXPECT_EQ(NumberStyleFromSwitch(u"PAGE \\* Arabic", 4), 4);
    EXPECT_EQ(NumberStyleFromSwitch(u"PAGE", 255), 0);

    // The last picture wins, but a final \@ with no argument does not erase the one before it.
    EXPECT_EQ(GetDateTimePicture(uR"(DATE \@ "d MMMM yyyy" \@ "HH:mm")"), u"HH:mm");
    EXPECT_EQ(GetDateTimePicture(uR"(DATE \@ "d MMMM" \@)"), u"d MMMM");
    EXPECT_EQ(GetDateTimePicture(u"DATE"), u"");
}

TEST(FieldInstructionsTest, SymbolFields) {
    std::u16string font;
    EXPECT_EQ(ParseSymbolField(uR"(SYMBOL 183 \f "Wingdings" \s 10)", font), 183);
    EXPECT_EQ(font, u"Wingdings");
    // A missing code gives a question mark and text that is no number gives 0. The font is emptied
    // when the field names none.
    EXPECT_EQ(ParseSymbolField(u"SYMBOL", font), '?');
    EXPECT_EQ(font, u"");
    EXPECT_EQ(ParseSymbolField(u"SYMBOL x", font), 0);
    // The code does not fit in 32 bits, so the check asks for a positive result and not for an
    // exact value.
    EXPECT_EQ(ParseSymbolField(u"SYMBOL 99999999999999", font) > 0, true);

    EXPECT_EQ(BuildSymbolField(183, u"Wingdings"), uR"(SYMBOL 183 \f "Wingdings" \u)");
    EXPECT_EQ(BuildSymbolField(65, u"Symbol"), uR"(SYMBOL 65 \f "Symbol")");
}

TEST(FieldInstructionsTest, ReferenceFields) {
    TStyleList styles;
    auto heading = std::make_unique<TStyle>(&styles);
    heading->baseName = u"heading 1";
    heading->displayName = u"Heading 1";
    styles.Add(std::move(heading));

    // Neither call below is expected to give -2, so a parser that left the index alone would be
    // noticed.
    std::int32_t index = -2;
    bool number = false;
    std::u16string name;
    // MERGEFORMAT belongs to \* and must not be taken for the style. The part before the comma
    // matches the base name, while the name handed back is the display name.
    EXPECT_TRUE(ParseStyleRefArgs(styles, uR"(STYLEREF \* MERGEFORMAT "heading 1,Chapter" \l \n)", index, number, name));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(number);
    EXPECT_EQ(name, u"Heading 1");
    EXPECT_FALSE(ParseStyleRefArgs(styles, u"STYLEREF Missing", index, number, name));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(name, u"Missing");

    bool hyperlink = false, relative = false;
    std::u16string bookmark;
    ParsePageRefArgs(u"PAGEREF _Ref1 \\h \\p", &hyperlink, &relative, bookmark);
    EXPECT_TRUE(hyperlink);
    EXPECT_TRUE(relative);
    EXPECT_EQ(bookmark, u"_Ref1");
    // Starts as true so that the check proves the parser clears it when the switch is absent. The
    // null pointer stands for a flag the caller does not want.
    bool fSwitch = true;
    ParseNoteRefArgs(u"NOTEREF _Ref2", nullptr, &fSwitch, bookmark);
    EXPECT_FALSE(fSwitch);
    EXPECT_EQ(bookmark, u"_Ref2");
}

}  // namespace
