/*
 * Checks how instruction text becomes a field, when no field is made, how open fields are closed
 * and how link paths are rewritten. The field tests use an empty document and an OpenContext over
 * no bytes, so fields come from direct calls and not from a parsed file. That context carries the
 * shared state: the fields made, those still open and the paragraph that receives their tags.
 */
#include "files/ReaderFields.h"

#include <gtest/gtest.h>

#include "model/Paragraph.h"

using namespace files;
using namespace model;

TEST(ReaderFields, InstructionsAreNormalised) {
    // With kFindFieldCodeByName the first word chooses the field; with an explicit code such as 33
    // the text is ignored and the field's own name is used. The quoted "Arabe" stays because only
    // the switch argument is translated.
    const struct { int code; const char16_t* in; const char16_t* out; } cases[] = {
        {kFindFieldCodeByName, u"  pageref bm \\h ", u"PAGEREF bm \\h"},
        {kFindFieldCodeByName, u"SEQ Figure \\* Arabe", u"SEQ Figure \\* Arabic"},
        {kFindFieldCodeByName, u"SEQ \"Arabe\" \\* Arabe", u"SEQ \"Arabe\" \\* Arabic"},
        {kFindFieldCodeByName, u"PAGE \\* FORMATVERBINDEN", u"PAGE \\* MERGEFORMAT"},
        {kFindFieldCodeByName, u"PAGE \\* Ar\u00E1bigo", u"PAGE \\* Arabic"},
        {kFindFieldCodeByName, u"EX \"entry\"", u"XE \"entry\""},
        {kFindFieldCodeByName, u"DA\x01TE \\@ \"d\tM\"", u"DATE \\@ \"d\tM\""},  // control bytes go, tabs stay
        {33, u"anything", u"PAGE"},
    };
    for (const auto& c : cases) {
        TDoc doc(true);
        OpenContext open(doc, "", 0);
        const TField* field = CreateFieldFromInstruction(c.in, c.code, false, open);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->instruction, c.out);
    }
}

TEST(ReaderFields, FieldsThatAreNotMade) {
    TDoc doc(true);
    OpenContext open(doc, "", 0);
    EXPECT_EQ(CreateFieldFromInstruction(u"   ", kFindFieldCodeByName, false, open), nullptr);
    EXPECT_EQ(CreateFieldFromInstruction(u"NOSUCHFIELD x", kFindFieldCodeByName, false, open), nullptr);
    EXPECT_EQ(CreateFieldFromInstruction(u"TOC \\o", kFindFieldCodeByName, true, open), nullptr);
    // The same context now stands for a header or footer, where XE is refused but PAGE is still
    // made.
    open.intoHeaderFooter = true;
    EXPECT_EQ(CreateFieldFromInstruction(u"XE \"a\"", kFindFieldCodeByName, false, open), nullptr);
    EXPECT_NE(CreateFieldFromInstruction(u"PAGE", kFindFieldCodeByName, false, open), nullptr);
    // The refused calls must leave nothing behind: the only object is the PAGE field.
    EXPECT_TRUE(open.objects.size() == 1);
}

TEST(ReaderFields, OpenObjectsCloseLastFirst) {
    TDoc doc(true);
    OpenContext open(doc, "", 0);
    // A formatting tag adds bytes to the stream but no text, so the outer field still counts as
    // being at the paragraph's start.
    AppendParagraphTag(open.paragraph->Stream(), CharSlot::Bold, 1);
    TField* outer = CreateFieldFromCode(88, u"HYPERLINK x", open);
    open.paragraph->Stream().Append("ab", 2);
    open.paragraph->PlainText().Append("ab", 2);
    TField* inner = CreateFieldFromCode(33, u"PAGE", open);
    EXPECT_TRUE(IsObjectOpenAtParagraphStart(*outer, open));
    EXPECT_FALSE(IsObjectOpenAtParagraphStart(*inner, open));  // text comes before it
    // Offsets count plain text, not stream bytes: "ab" gives 2 despite the tags before it.
    EXPECT_EQ(inner->range.start.offset, 2);
    CloseOpenFields(open);
    const std::uint8_t* s = open.paragraph->Stream().Data();
    const int size = open.paragraph->Stream().Size();
    // The inner field's tag is written first, so it is second from the end.
    EXPECT_EQ(TagValueAt(s, size - 2 * kTagSize), inner->Handle());
    EXPECT_EQ(TagValueAt(s, size - kTagSize), outer->Handle());
    EXPECT_TRUE(open.openObjects.empty());
    // Closing empties only the open list; objects still owns both fields, in the order they were
    // made.
    EXPECT_EQ(open.objects.front().get(), outer);
}

TEST(ReaderFields, LinkPaths) {
    EXPECT_EQ(NormalizeLinkPath(u"a/b//c"), u"a\\b\\c");
    // Of three backslashes the first two become one and the third is kept, which leaves two.
    EXPECT_EQ(NormalizeLinkPath(u"\\\\\\x"), u"\\\\x");  // pairs, not runs
}
