/*
 * Checks the free functions that work on TField objects: display names, case switches, number and
 * date formatting, note numbering, and finding a field by handle or position. Most tests build
 * fields on the stack and, where text matters, load a paragraph with a tag stream that names those
 * fields by handle. Two hooks shared by the whole process, SetDocObjectIndex and
 * SetParagraphObjects, are pointed at stack objects, so the test that installs one has to set it
 * back to nullptr before it returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Section.h"
#include "StreamBuilder.h"

namespace {

using namespace model;
using model_test::Stream;

TEST(DocObjectsTest, DisplayNames) {
    struct Row { int kind; int code; std::u16string instruction; std::string name; };
    // A PAGEREF code has a fixed name, while code 24 falls back on the instruction: "AUTHOR \*
    // Upper" is cut at the blank to "AUTHOR", but a text that starts with a blank comes back
    // whole. The bookmark row carries the Toc code on purpose: its kind decides, so its own name
    // is shown.
    const Row rows[] = {
        {FieldKind::Field, FieldCode::PageRef, u"PAGEREF x", "Page Reference"},
        {FieldKind::Field, 24, u"AUTHOR \\* Upper", "AUTHOR"},
        {FieldKind::Field, 24, u" leading", " leading"},
        {FieldKind::Bookmark, FieldCode::Toc, u"_Toc1", "_Toc1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TField field;
        field.kind = static_cast<std::uint8_t>(row.kind);
        field.fieldCode = static_cast<std::uint8_t>(row.code);
        field.instruction = row.instruction;
        std::string name;
        GetFieldDisplayName(field, name);
        EXPECT_EQ(name, row.name);
    }
}

TEST(DocObjectsTest, CaseSwitchesAndNumberFormats) {
    struct Row { std::u16string instruction; std::u16string text; std::u16string result; };
    // Caps raises the first letter of the words, while FirstCap raises the first letter of the
    // text and lowers the rest, so "MONDAY, 3. MARCH" becomes "Monday, 3. march". With Lower and
    // Upper both present the result is upper case.
    const Row rows[] = {
        {u"DATE \\* Caps", u"monday, 3. march", u"Monday, 3. March"},
        {u"DATE \\* FirstCap", u"MONDAY, 3. MARCH", u"Monday, 3. march"},
        {u"DATE \\* Lower \\* Upper", u"Mixed", u"MIXED"},
        {u"DATE \\* FirstCap", u"", u""},
        {u"DATE", u"As Is", u"As Is"},
    };
    TField field;
    for (const Row& row : rows) {
        SCOPED_TRACE(WideToUtf8(row.instruction));
        field.instruction = row.instruction;
        std::u16string result;
        ApplyCaseSwitch(field, row.text, result);
        EXPECT_EQ(result, row.result);
    }

    std::u16string text;
    field.instruction = u"PAGE \\* ROMAN \\* Lower";
    // ROMAN picks the numerals and Lower then acts on them: 14 is XIV, written as xiv.
    FormatFieldNumber(field, 14, 0, text);
    EXPECT_EQ(text, u"xiv");
    field.instruction = u"PAGE";
    // With no format switch in the instruction, the passed 255 gives plain decimal digits.
    FormatFieldNumber(field, 14, 255, text);
    EXPECT_EQ(text, u"14");

    // The text still holds "14" from the call before, so the empty result shows that the output is
    // overwritten even when there is no date to write.
    FormatFieldDate(field, 1033, text, 0);
    EXPECT_EQ(text, u"");
    field.instruction = uR"(DATE \@ "yyyy")";
    FormatFieldDate(field, 1033, text, 45000);  // 15 March 2023
    EXPECT_EQ(text, u"2023");
}

TEST(DocObjectsTest, HyperlinkSwitchOnlyForReferenceFields) {
    TField field;
    field.instruction = u"PAGEREF bm \\h";
    field.fieldCode = FieldCode::PageRef;
    EXPECT_TRUE(FieldHasHyperlinkSwitch(field));
    // The instruction still contains \h, so the field code alone turns the answer to false.
    field.fieldCode = FieldCode::Hyperlink;
    EXPECT_FALSE(FieldHasHyperlinkSwitch(field));
    field.fieldCode = FieldCode::NoteRef;
    field.instruction = u"NOTEREF bm";
    EXPECT_FALSE(FieldHasHyperlinkSwitch(field));
}

TEST(DocObjectsTest, NoteNumbersFollowTheLinkedNotesFormat) {
    TDoc document(true);
    TSection section(&document);
    section.footnotes.numberFormat = 9;
    section.endnotes.numberFormat = 2;
    TField body, mark;
    // The number format comes from the note the mark links to: its endnote flag chooses between
    // the section's two formats. With the flag clear, footnote format 9 turns 2 into a dagger;
    // once it is set, endnote format 2 turns 4 into "iv".
    mark.linked = &body;
    EXPECT_TRUE(SetNoteNumber(mark, section, 2));
    EXPECT_EQ(mark.numberText, u"\u2020");
    // The return value reports a change, so giving the mark the number it already has yields
    // false.
    EXPECT_FALSE(SetNoteNumber(mark, section, 2));
    body.endnote = 1;
    EXPECT_TRUE(SetNoteNumber(mark, section, 4));
    EXPECT_EQ(mark.number, 4);
    EXPECT_EQ(mark.numberText, u"iv");
}

// Automatic references number on from the numbers given, footnotes and endnotes apart; a
// reference with its own mark keeps it.
TEST(DocObjectsTest, AutomaticNoteReferencesNumberOnFromWhereTheLineStarts) {
    TDoc document(true);
    // Fields without a linked note count as footnotes here; end1 becomes an endnote through
    // endBody.
    TField foot1, foot2, own, end1, endBody;
    endBody.endnote = 1;
    end1.linked = &endBody;
    for (TField* mark : {&foot1, &foot2, &own, &end1}) {
        mark->kind = FieldKind::NoteReference;
        // Without AutoNumber a reference is passed over: own keeps its 0 and does not use up a
        // footnote number between foot1 and foot2.
        mark->flags = mark == &own ? 0 : FieldFlag::AutoNumber;
    }
    // Writes an object with nothing between its start and end tags, which is all a reference mark
    // needs here.
    auto tags = [](Stream& s, TField& f) -> Stream& {
        return s.Tag(TagType::ObjectStart, f.Handle()).Tag(TagType::ObjectEnd, f.Handle());
    };
    Stream stream;
    stream.Text("a");
    tags(stream, foot1).Text("b");
    tags(stream, own).Text("c");
    tags(stream, end1).Text("d");
    tags(stream, foot2).End();
    model_test::Load(*document.Paragraph(0), stream);
    // The last two arguments are the first footnote and first endnote number. In text order foot1
    // takes 3, end1 takes 1 from its own count, and foot2 takes 4.
    EXPECT_TRUE(NumberNoteReferences(document, 0, 0, 3, 1));
    EXPECT_EQ(foot1.number, 3);
    EXPECT_EQ(foot2.number, 4);
    EXPECT_EQ(end1.number, 1);
    EXPECT_EQ(own.number, 0);
    EXPECT_EQ(foot2.numberText, u"4");
    // The same call again finds the numbers already in place and reports no change.
    EXPECT_FALSE(NumberNoteReferences(document, 0, 0, 3, 1));
    // A line starting after the first reference numbers only what follows it.
    EXPECT_TRUE(NumberNoteReferences(document, 0, 2, 7, 1));
    EXPECT_EQ(foot1.number, 3);
    EXPECT_EQ(foot2.number, 7);
}

// An index that answers from two preset fields instead of searching a document. The bookmark has
// to be set before a lookup by name, because FindBookmark reads its instruction without a null
// check; the mark is found solely at markAt and when a note reference is asked for.
class FakeIndex : public DocObjectIndex {
public:
    void Update(TDoc&) override { ++updates; }
    TField* FindBookmark(TDoc&, std::u16string_view name) override { return name == bookmark->instruction ? bookmark : nullptr; }
    TField* ObjectAt(TDoc&, const DocPosition& p, int kind) override {
        return kind == FieldKind::NoteReference && p.paragraph == markAt.paragraph && p.offset == markAt.offset ? mark : nullptr;
    }
    void ObjectsAt(TDoc&, const DocPosition&, int, std::vector<TField*>&) override {}
    int updates = 0;
    TField* bookmark = nullptr;
    TField* mark = nullptr;
    DocPosition markAt{};
};

TEST(DocObjectsTest, NoteRefTargetsTheMarkAtTheBookmarksStartOrLastCharacter) {
    TDoc document(true);
    TField bookmark, mark, ref;
    bookmark.kind = FieldKind::Bookmark;
    bookmark.instruction = u"_Ref1";
    // The end is exclusive, so the bookmark covers offsets 5 to 8 of paragraph 2 and its last
    // character is at 8. Those are the two places where the mark is put below.
    bookmark.range = {{2, 5}, {2, 9}};
    ref.fieldCode = FieldCode::NoteRef;
    ref.instruction = u"NOTEREF _Ref1 \\h";
    FakeIndex index;
    index.bookmark = &bookmark;
    index.mark = &mark;
    SetDocObjectIndex(&index);

    index.markAt = {2, 5};
    EXPECT_EQ(FindNoteRefTarget(ref, document), &mark);
    index.markAt = {2, 8};
    EXPECT_EQ(FindNoteRefTarget(ref, document), &mark);
    bookmark.range.end = bookmark.range.start;  // empty: the start only
    EXPECT_EQ(FindNoteRefTarget(ref, document), nullptr);
    ref.instruction = u"NOTEREF _Missing";
    // An unknown bookmark name gives no target, even though the mark itself is still in the index.
    EXPECT_EQ(FindNoteRefTarget(ref, document), nullptr);
    // A lower bound over the four lookups: it requires that the index is brought up to date,
    // without fixing how often.
    EXPECT_GE(index.updates, 3);
    SetDocObjectIndex(nullptr);
}

// Lets paragraph code see real fields: ObjectFacts passes the handle on to FieldObjectFacts, and
// the other two calls do nothing.
class FieldFacts : public ParagraphObjects {
public:
    DocObjectFacts ObjectFacts(std::uint32_t field) override { return FieldObjectFacts(field); }
    bool IsHorizontalRule(std::uint32_t) override { return false; }
    void ShapePlaced(std::uint32_t, TPar&, int, std::uint32_t) override {}
};

TEST(DocObjectsTest, DropCapObjectAtTheParagraphsStart) {
    FieldFacts facts;
    SetParagraphObjects(&facts);
    TDoc document(true);
    TPar paragraph(&document);
    TField dropCap, bookmark;
    dropCap.kind = FieldKind::DropCap;
    dropCap.dropCap = std::make_unique<DropCapSettings>();
    bookmark.kind = FieldKind::Bookmark;
    // The bookmark opens before the drop cap, yet the drop cap still counts as standing at the
    // start, since a tag is not text.
    model_test::Load(paragraph, Stream()
                                    .Tag(TagType::ObjectStart, bookmark.Handle())
                                    .Tag(TagType::ObjectStart, dropCap.Handle())
                                    .Text("W")
                                    .Tag(TagType::ObjectEnd, dropCap.Handle())
                                    .Text("ord")
                                    .Tag(TagType::ObjectEnd, bookmark.Handle())
                                    .End());
    EXPECT_EQ(GetDropCapObject(paragraph), &dropCap);

    // Now the letter W comes before the object, so it no longer opens the paragraph and must not
    // be found.
    model_test::Load(paragraph, Stream().Text("W").Tag(TagType::ObjectStart, dropCap.Handle()).Text("x")
                                    .Tag(TagType::ObjectEnd, dropCap.Handle()).End());
    EXPECT_EQ(GetDropCapObject(paragraph), nullptr);
    SetParagraphObjects(nullptr);
}

TEST(DocObjectsTest, HandlesGoStaleWithTheObject) {
    // Declared outside the block so that the number outlives the field it names.
    std::uint32_t handle = 0;
    {
        TField field;
        field.kind = FieldKind::ShapeAnchor;
        field.shape = 42;
        handle = field.Handle();
        EXPECT_EQ(FieldFromHandle(handle), &field);
        EXPECT_EQ(FieldObjectFacts(handle).shape, 42u);
    }
    // A handle whose field is gone resolves to nullptr, and its facts come back as Unknown, so
    // code that holds an old handle gets an answer it can test instead of a dangling pointer.
    EXPECT_EQ(FieldFromHandle(handle), nullptr);
    EXPECT_EQ(FieldObjectFacts(handle).kind, DocObjectKind::Unknown);
}

}  // namespace
