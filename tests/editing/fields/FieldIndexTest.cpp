/*
 * Checks how fields, bookmarks, notes and locked ranges marked by tags in paragraph text are found
 * again by position, range, name or selection. A test makes its objects through the fixture,
 * writes their handles as start and end tags into streams, and loads those into a document that
 * the lookups read. Tags take no offset of their own, so the expected numbers count letters only.
 * The index behind the lookups goes stale when tags are deleted and is rebuilt by a later query or
 * an explicit call.
 */
#include "editing/fields/FieldIndex.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../EditingFakes.h"
#include "model/CompoundFragment.h"
#include "editing/Bookmarks.h"
#include "editing/SubOperations.h"

namespace {

using editing::FindField;
namespace FieldKind = model::FieldKind;
using model::TField;
using model_test::Stream;
namespace Tag = model::TagType;

// The objects live in the fixture while a test's document is a local variable, so the document
// goes first and its tags do not outlive the objects they name by handle.
class FieldIndexTest : public editing_test::EditingTest {
public:
    // Kind and code are narrowed to a byte, so both must lie in 0 to 255. The returned reference
    // stays good while more objects are made, because the vector holds pointers and growing it
    // moves those, not the fields.
    TField& Make(int kind, std::u16string name = {}, int code = 0) {
        auto& field = objects.emplace_back(std::make_unique<TField>());
        field->kind = static_cast<std::uint8_t>(kind);
        field->instruction = std::move(name);
        field->fieldCode = static_cast<std::uint8_t>(code);
        return *field;
    }
    static model::DocPosition At(int par, int offset) {
        model::DocPosition p;
        model::MakeDocPosition(par, offset, p);
        return p;
    }
    std::unique_ptr<model::TDoc> Doc(const std::vector<Stream>& paragraphs) {
        auto doc = MakeDoc(static_cast<int>(paragraphs.size()));
        for (std::size_t i = 0; i < paragraphs.size(); ++i)
            model_test::Load(*doc->Paragraph(static_cast<int>(i)), paragraphs[i]);
        return doc;
    }
    std::vector<std::unique_ptr<TField>> objects;
};

// The paragraph reads abcde: outer covers 0 to 5, while first, second and link all cover 2 to 4. A
// range includes its start but not its end, so offset 3 lies in all four and offset 4 in outer
// alone.
TEST_F(FieldIndexTest, FindFieldPicksTheInnermostAndTheLaterOfEqualRanges) {
    TField& outer = Make(FieldKind::Bookmark, u"outer");
    TField& first = Make(FieldKind::Bookmark, u"first");
    TField& second = Make(FieldKind::Bookmark, u"second");
    TField& link = Make(FieldKind::Field, {}, model::FieldCode::Hyperlink);
    auto doc = Doc({Stream().Tag(Tag::ObjectStart, outer.Handle()).Text("ab")
                        .Tag(Tag::ObjectStart, first.Handle()).Tag(Tag::ObjectStart, second.Handle())
                        .Tag(Tag::ObjectStart, link.Handle()).Text("cd").Tag(Tag::ObjectEnd, link.Handle())
                        .Tag(Tag::ObjectEnd, second.Handle()).Tag(Tag::ObjectEnd, first.Handle())
                        .Text("e").Tag(Tag::ObjectEnd, outer.Handle()).End()});
    model::DocRange range;
    // The two inner bookmarks are equally tight, and the one whose start tag comes later wins. The
    // link opens later still, but its kind is not the one asked for.
    EXPECT_EQ(&second, FindField(*doc, At(0, 3), &range, FieldKind::Bookmark, editing::kAnyFieldCode));
    EXPECT_EQ(2, range.start.offset);
    EXPECT_EQ(4, range.end.offset);
    EXPECT_EQ(&outer, FindField(*doc, At(0, 4), nullptr, FieldKind::Bookmark, editing::kAnyFieldCode));
    // Any kind leaves bookmarks out; the excluded codes never match.
    EXPECT_EQ(&link, FindField(*doc, At(0, 2), nullptr, editing::kAnyObjectKind, editing::kAnyFieldCode));
    editing::FieldCodeSet excluded;
    excluded.set(model::FieldCode::Hyperlink);
    EXPECT_EQ(nullptr, FindField(*doc, At(0, 2), nullptr, editing::kAnyObjectKind, editing::kAnyFieldCode, excluded));
    EXPECT_EQ(nullptr, FindField(*doc, At(0, 5), nullptr, FieldKind::Bookmark, editing::kAnyFieldCode));
}

// Both objects sit between b and c, starting and ending at offset 2.
TEST_F(FieldIndexTest, EmptyObjectsAreFoundOnlyByTouching) {
    TField& mark = Make(FieldKind::Bookmark, u"here");
    TField& body = Make(FieldKind::NoteBody);
    auto doc = Doc({Stream().Text("ab").Tag(Tag::ObjectStart, mark.Handle()).Tag(Tag::ObjectEnd, mark.Handle())
                        .Tag(Tag::ObjectStart, body.Handle()).Tag(Tag::ObjectEnd, body.Handle()).Text("c").End()});
    EXPECT_EQ(nullptr, FindField(*doc, At(0, 2), nullptr, FieldKind::Bookmark, editing::kAnyFieldCode));
    // An empty note body is found by the plain lookup, unlike the empty bookmark at the same
    // place.
    EXPECT_EQ(&body, FindField(*doc, At(0, 2), nullptr, FieldKind::NoteBody, editing::kAnyFieldCode));
    doc->PushFlag(editing::IndexFlag::TouchingLookup);
    // While the pushed flag is on, a range that merely touches the position counts, so 2 to 2
    // matches offset 2. The flag must be popped again, or the range query below would run under it
    // too.
    EXPECT_EQ(&mark, FindField(*doc, At(0, 2), nullptr, FieldKind::Bookmark, editing::kAnyFieldCode));
    doc->PopFlag();
    std::vector<TField*> found;
    model::DocRange all;
    model::MakeDocRange(0, 0, 0, 3, all);
    editing::GetFieldsInRanges(*doc, {all}, found, editing::kAnyFieldCode, -1);
    EXPECT_TRUE(found.empty());
}

// wide opens in paragraph 0 and closes in paragraph 6, with five paragraphs between that hold a
// bookmark of their own. A search that looked only at objects starting near the position would
// miss it.
TEST_F(FieldIndexTest, AnObjectEnclosingFromFarBeforeIsACandidate) {
    TField& wide = Make(FieldKind::Bookmark, u"wide");
    std::vector<Stream> pars;
    pars.push_back(Stream().Tag(Tag::ObjectStart, wide.Handle()).Text("start").End());
    for (int i = 0; i < 5; ++i) {
        TField& small = Make(FieldKind::Bookmark, u"b" + std::u16string(1, char16_t(u'0' + i)));
        pars.push_back(Stream().Tag(Tag::ObjectStart, small.Handle()).Text("x")
                           .Tag(Tag::ObjectEnd, small.Handle()).Text("yz").End());
    }
    pars.push_back(Stream().Text("end").Tag(Tag::ObjectEnd, wide.Handle()).End());
    auto doc = Doc(pars);
    model::DocRange range;
    // Paragraph 4 reads xyz and its small bookmark covers 0 to 1, so the range 2 to 3 lies outside
    // it and wide alone encloses it.
    model::MakeDocRange(4, 2, 4, 3, range);
    std::vector<TField*> near;
    editing::GetObjectsNearRange(*doc, range, near);
    ASSERT_FALSE(near.empty());
    EXPECT_EQ(&wide, near.front());
    EXPECT_EQ(&wide, FindField(*doc, At(4, 2), nullptr, FieldKind::Bookmark, editing::kAnyFieldCode));
}

// Every field around a position, innermost first: also one starting where an inner one starts
// (a table of contents and its first entry's link) and one from a paragraph far before.
TEST_F(FieldIndexTest, FieldsAroundAPositionInnermostFirst) {
    // In paragraph 2, which reads cdef, toc covers 0 to 3 and link 0 to 2, while outer runs from
    // paragraph 0 to offset 4. mark has the same range as link but is a bookmark, so it must not
    // appear among the fields.
    TField& outer = Make(FieldKind::Field, {}, model::FieldCode::Toc);
    TField& toc = Make(FieldKind::Field, {}, model::FieldCode::Toc);
    TField& mark = Make(FieldKind::Bookmark, u"mark");
    TField& link = Make(FieldKind::Field, {}, model::FieldCode::Hyperlink);
    auto doc = Doc({Stream().Tag(Tag::ObjectStart, outer.Handle()).Text("a").End(), Stream().Text("b").End(),
                    Stream().Tag(Tag::ObjectStart, toc.Handle()).Tag(Tag::ObjectStart, mark.Handle())
                        .Tag(Tag::ObjectStart, link.Handle()).Text("cd").Tag(Tag::ObjectEnd, link.Handle())
                        .Tag(Tag::ObjectEnd, mark.Handle()).Text("e").Tag(Tag::ObjectEnd, toc.Handle())
                        .Text("f").Tag(Tag::ObjectEnd, outer.Handle()).End()});
    // Moving right by one letter leaves one more range behind: at 2 the link has ended, at 3 toc
    // has, and at 4 outer has, which leaves an empty list.
    const struct { int offset; std::vector<TField*> fields; } cases[] = {
        {1, {&link, &toc, &outer}}, {2, {&toc, &outer}}, {3, {&outer}}, {4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        // Starts with a leftover entry, so the comparison fails unless the call clears the list,
        // even at offset 4 where nothing is found.
        std::vector<TField*> found{&mark};
        editing::FindFieldsAround(*doc, At(2, c.offset), FieldKind::Field, found);
        EXPECT_EQ(found, c.fields);
    }
}

TEST_F(FieldIndexTest, BookmarkNamesAndPartialRefresh) {
    TField& zed = Make(FieldKind::Bookmark, u"zed");
    TField& alpha = Make(FieldKind::Bookmark, u"alpha");
    TField& hidden = Make(FieldKind::Bookmark, u"_hidden");
    hidden.flags = model::FieldFlag::HiddenBookmark;
    auto doc = Doc({Stream().Text("ab").Tag(Tag::ObjectStart, zed.Handle()).Text("c").Tag(Tag::ObjectEnd, zed.Handle()).End(),
                    Stream().Tag(Tag::ObjectStart, alpha.Handle()).Tag(Tag::ObjectStart, hidden.Handle()).Text("d")
                        .Tag(Tag::ObjectEnd, hidden.Handle()).Tag(Tag::ObjectEnd, alpha.Handle()).End()});
    EXPECT_TRUE(editing::BookmarkExists(*doc, u"alpha"));
    EXPECT_TRUE(editing::BookmarkExists(*doc, u"zed"));
    EXPECT_FALSE(editing::BookmarkExists(*doc, u"_hidden"));
    EXPECT_FALSE(editing::BookmarkExists(*doc, u"alph"));
    const auto& state = editing::FieldIndexOf(*doc);
    // Two names, not three, as the hidden one is left out. zed comes first because this list
    // follows the text, not the alphabet.
    ASSERT_EQ(2u, state.bookmarkNames.size());
    EXPECT_EQ(u"zed", state.bookmarkNames[0].first);

    // Deleting text in front of the bookmark refreshes that paragraph alone and keeps the index clean.
    editing::TInsDelOperation op(0, 0, 0, 1);
    op.Redo(*doc);
    EXPECT_FALSE(doc->Switch(editing::IndexFlag::FieldIndexStale));
    // Reads the range stored in the object itself: with one letter gone in front, its start moves
    // from 2 to 1 without a query in between.
    EXPECT_EQ(1, zed.range.start.offset);
    op.Undo(*doc);
    model::DocRange range;
    ASSERT_TRUE(editing::GetFieldRange(*doc, zed, range));
    EXPECT_EQ(2, range.start.offset);
    EXPECT_EQ(3, range.end.offset);
    // Deleting the bookmark's text with its tags leaves a full rebuild to the next query.
    editing::TInsDelOperation cut(0, 1, 0, 3);
    // Removes b and c, and with c both of zed's tags.
    cut.Redo(*doc);
    EXPECT_TRUE(doc->Switch(editing::IndexFlag::FieldIndexStale));
    EXPECT_FALSE(editing::BookmarkExists(*doc, u"zed"));
    cut.Undo(*doc);
    EXPECT_TRUE(editing::BookmarkExists(*doc, u"zed"));
}

// A bookmark's name is one name in any case: the user's "methods" keeps a heading's suggested
// bookmark from becoming a second "Methods", and lookups find it however it is written. A file
// may still hold two names that differ in case: each finds its own.
TEST_F(FieldIndexTest, BookmarkNamesIgnoreCase) {
    TField& methods = Make(FieldKind::Bookmark, u"methods");
    TField& upper = Make(FieldKind::Bookmark, u"Beta");
    TField& lower = Make(FieldKind::Bookmark, u"beta");
    auto doc = Doc({Stream().Tag(Tag::ObjectStart, methods.Handle()).Text("x").Tag(Tag::ObjectEnd, methods.Handle()).End(),
                    Stream().Text("Methods").End(),
                    Stream().Tag(Tag::ObjectStart, upper.Handle()).Tag(Tag::ObjectEnd, upper.Handle())
                        .Tag(Tag::ObjectStart, lower.Handle()).Tag(Tag::ObjectEnd, lower.Handle()).Text("y").End()});
    EXPECT_TRUE(editing::BookmarkExists(*doc, u"METHODS"));
    EXPECT_EQ(&methods, editing::FindBookmark(*doc, u"Methods"));
    // With two spellings in the text, the exact one wins over a match that ignores case.
    EXPECT_EQ(&upper, editing::FindBookmark(*doc, u"Beta"));
    EXPECT_EQ(&lower, editing::FindBookmark(*doc, u"beta"));
    EXPECT_NE(nullptr, editing::FindBookmark(*doc, u"BETA"));
    // The range holds the heading text Methods. That name counts as taken by methods, so a number
    // is added.
    EXPECT_EQ(u"Methods_1", editing::SuggestBookmarkName(*doc, {At(1, 0), At(1, 7)}));
    // The by-name list sorts as the user reads it, not capitals first.
    const auto& sorted = editing::FieldIndexOf(*doc).sortedNames;
    ASSERT_EQ(3u, sorted.size());
    EXPECT_EQ(u"methods", sorted.back().first);
}

TEST_F(FieldIndexTest, IndexEntriesInDocumentOrderOrByTextThenPosition) {
    // A capital sorts with its letter, not before every small letter.
    TField& pear = Make(FieldKind::Field, u"XE \"Pear\"", model::FieldCode::IndexEntry);
    // This entry and again share the entry text apple; the switch that follows it in again is not
    // part of what is sorted.
    TField& apple = Make(FieldKind::Field, u"XE \"apple\"", model::FieldCode::IndexEntry);
    TField& again = Make(FieldKind::Field, u"XE \"apple\" \\b", model::FieldCode::IndexEntry);
    TField& page = Make(FieldKind::Field, u"PAGE", model::FieldCode::Page);
    Stream stream;
    // The order in the text is pear, apple, page, again, one letter each. page was made last but
    // stands third, so the order of creation cannot pass for document order.
    for (TField* field : {&pear, &apple, &page, &again})
        stream.Tag(Tag::ObjectStart, field->Handle()).Text("x").Tag(Tag::ObjectEnd, field->Handle());
    auto doc = Doc({stream.End()});
    EXPECT_EQ((std::vector<TField*>{&pear, &apple, &again}), editing::CollectIndexEntryFields(*doc, false));
    editing::MarkFieldIndexDirty(*doc);
    // The two apple entries tie on text and keep their order by position, 1 before 3.
    EXPECT_EQ((std::vector<TField*>{&apple, &again, &pear}), editing::CollectIndexEntryFields(*doc, true));
    editing::FieldCodeSet codes;
    codes.set(model::FieldCode::Page);
    EXPECT_FALSE(editing::HeadersFootersContainFieldTypes(*doc, codes));  // no header/footer story
}

TEST_F(FieldIndexTest, ADocumentWithoutObjectsAnswersNothing) {
    auto doc = Doc({Stream().Text("plain").End()});
    // The leftover null entry must be cleared by the call, even though there is nothing to put in
    // its place.
    std::vector<TField*> near{nullptr};
    model::DocRange range;
    model::MakeDocRange(0, 0, 0, 3, range);
    editing::GetObjectsNearRange(*doc, range, near);
    EXPECT_TRUE(near.empty());
    EXPECT_EQ(nullptr, FindField(*doc, At(0, 1), nullptr, editing::kAnyObjectKind, editing::kAnyFieldCode));
    EXPECT_FALSE(editing::BookmarkExists(*doc, u"x"));
}

TEST_F(FieldIndexTest, LockedRangesAsFragmentInOrderAndNormalised) {
    auto empty = Doc({Stream().Text("a").End()});
    editing::RebuildFieldIndex(*empty);
    // A fragment with nothing in it still holds one range, so emptiness has to be asked of
    // IsFragmentEmpty and not read from Count.
    EXPECT_EQ(1, editing::FieldIndexOf(*empty).lockedFragment.Count());
    EXPECT_TRUE(model::IsFragmentEmpty(&editing::FieldIndexOf(*empty).lockedFragment));

    // Made in another order than they have in the text, so the list cannot come out right by order
    // of creation. first covers 0 to 3 and second 2 to 5 of abcde; they overlap without one
    // holding the other. none is empty, at offset 1 of paragraph 1.
    TField& second = Make(FieldKind::LockedRange);
    TField& first = Make(FieldKind::LockedRange);
    TField& none = Make(FieldKind::LockedRange);
    auto doc = Doc({Stream().Tag(Tag::ObjectStart, first.Handle()).Text("ab").Tag(Tag::ObjectStart, second.Handle())
                        .Text("c").Tag(Tag::ObjectEnd, first.Handle()).Text("de").Tag(Tag::ObjectEnd, second.Handle()).End(),
                    Stream().Text("f").Tag(Tag::ObjectStart, none.Handle()).Tag(Tag::ObjectEnd, none.Handle()).End()});
    editing::RebuildFieldIndex(*doc);
    const auto& index = editing::FieldIndexOf(*doc);
    ASSERT_EQ(3, index.lockedFragment.Count());  // document order, the empty one included
    EXPECT_EQ(3, index.lockedFragment.GetRange(0).end.offset);
    EXPECT_EQ(2, index.lockedFragment.GetRange(1).start.offset);
    EXPECT_EQ(1, index.lockedFragment.GetRange(2).start.paragraph);
    ASSERT_EQ(1, index.lockedNormalized.Count());  // merged, the empty one dropped
    EXPECT_EQ(0, index.lockedNormalized.GetRange(0).start.offset);
    EXPECT_EQ(5, index.lockedNormalized.GetRange(0).end.offset);
    // What the view hatches: the merged ranges, nothing for a document without locked ranges.
    EXPECT_EQ(&index.lockedNormalized, editing::LockedRangesOf(*doc));
    EXPECT_EQ(nullptr, editing::LockedRangesOf(*empty));
}

// The lists that commands ask of the selection: hyperlinks, fields of a code, notes in the order
// of their reference marks, headings; without a selection, what is at the cursor.
TEST_F(FieldIndexTest, SelectionListsFromTheSelectionAndFromTheCursor) {
    // Paragraph 1 reads abcde2f19: link covers 2 to 4, markB 5 to 6, markA 7 to 8 and pageRef 8 to
    // 9.
    TField& link = Make(FieldKind::Field, {}, model::FieldCode::Hyperlink);
    TField& pageRef = Make(FieldKind::Field, {}, model::FieldCode::PageRef);
    TField& markB = Make(FieldKind::NoteReference);
    TField& markA = Make(FieldKind::NoteReference);
    TField& bodyA = Make(FieldKind::NoteBody);
    TField& bodyB = Make(FieldKind::NoteBody);
    // A note's reference mark and its body point at each other; the lists get from the mark to the
    // body through this link.
    markA.linked = &bodyA, bodyA.linked = &markA;
    markB.linked = &bodyB, bodyB.linked = &markB;
    auto doc = Doc({Stream().Text("T").End(),
                    Stream().Text("ab").Tag(Tag::ObjectStart, link.Handle()).Text("cd").Tag(Tag::ObjectEnd, link.Handle())
                        .Text("e").Tag(Tag::ObjectStart, markB.Handle()).Text("2").Tag(Tag::ObjectEnd, markB.Handle())
                        .Text("f").Tag(Tag::ObjectStart, markA.Handle()).Text("1").Tag(Tag::ObjectEnd, markA.Handle())
                        .Tag(Tag::ObjectStart, pageRef.Handle()).Text("9").Tag(Tag::ObjectEnd, pageRef.Handle()).End()});
    // The bodies are appended as A, B while their marks stand in the text as B, A, so the two
    // orders can be told apart.
    for (TField* body : {&bodyA, &bodyB})
        model_test::Load(*doc->AppendParagraph(model::Story::Footnotes),
                         Stream().Tag(Tag::ObjectStart, body->Handle()).Text("n").Tag(Tag::ObjectEnd, body->Handle()).End());
    model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::OutlineLevel, 1);
    for (int p = 1; p < doc->ParagraphCount(); ++p)
        model::SetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::OutlineLevel, 9);

    doc->selection->SetSingleRange(0, 0, 1, 9);
    const auto& lists = editing::CollectSelectionObjects(*doc, model::FieldCode::PageRef);
    EXPECT_EQ(std::vector<TField*>{&link}, lists.hyperlinks);
    EXPECT_EQ(std::vector<TField*>{&pageRef}, lists.fields);
    EXPECT_EQ((std::vector<TField*>{&bodyB, &bodyA}), lists.footnotes);  // by reference mark
    EXPECT_EQ(lists.footnotes, lists.notes);
    EXPECT_EQ(std::vector<int>{0}, lists.headings);

    // Valid lists are kept for calls that ask for no field code.
    doc->selection->SetSingleRange(1, 4, 1, 4);
    model::MakeDocPosition(1, 4, doc->cursor);
    // Still the two bodies of the earlier selection: moving the selection does not by itself drop
    // the lists, and the invalidation that follows is what makes the next call collect anew.
    EXPECT_EQ(2u, editing::CollectSelectionObjects(*doc, editing::kAnyFieldCode).footnotes.size());
    editing::InvalidateSelectionLists(*doc);
    // At the cursor right after the hyperlink's end: found by the touching test.
    const auto& atCursor = editing::CollectSelectionObjects(*doc, editing::kAnyFieldCode);
    EXPECT_EQ(std::vector<TField*>{&link}, atCursor.hyperlinks);
    // markB starts at 5, one letter past the cursor, so it is not touched.
    EXPECT_TRUE(atCursor.footnotes.empty());
    EXPECT_TRUE(atCursor.headings.empty());
    // The note body that the mark at the cursor leads to.
    editing::InvalidateSelectionLists(*doc);
    model::MakeDocPosition(1, 5, doc->cursor);
    EXPECT_EQ(std::vector<TField*>{&bodyB}, editing::CollectSelectionObjects(*doc, editing::kAnyFieldCode).notes);
}

}  // namespace
