/*
 * Inserts, follows, deactivates and repairs hyperlinks in small text documents and in documents
 * read from RTF. A recording host stands in for the application, so questions, sounds and opened
 * targets end up in vectors that the tests read. The fixture installs typing, formatting,
 * deletion, field and bookmark routines along with those for hyperlinks, since the tests mix them.
 * Where undo is checked, the snapshot is taken before the first operation and compared after
 * undoing the whole chain.
 */
#include "editing/Hyperlinks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../files/RtfTestSupport.h"
#include "DocInvariants.h"
#include "EditingFakes.h"
#include "editing/Bookmarks.h"
#include "editing/DeleteText.h"
#include "editing/Formatting.h"
#include "editing/Typing.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "model/CompoundFragment.h"
#include "model/FieldInstructions.h"
#include "platform/testing/Testing.h"

namespace {

using editing_test::DocumentConsistent;
using editing_test::ExpectUndoAllAndRedoAll;
using editing_test::Snapshot;
using model::DocRange;
using model::TDoc;
using model::TField;
using model_test::Stream;

// A text colour that differs from the one a link gives its text, so the tests can tell the two
// looks apart.
constexpr std::int32_t kRed = 0x000000FF;

// Answers questions with a fixed value and records calls in the order they arrive. The vectors are
// not emptied between steps, so a test that counts the calls of one step clears them itself.
class LinkHost : public editing_test::RecordingHost {
public:
    bool answer = true;
    std::vector<int> asked, sounds;
    std::vector<std::u16string> opened;
    // The number of the question is kept and its text is ignored, so the tests do not depend on
    // wording.
    bool AskOptional(int id, const std::string&) override {
        asked.push_back(id);
        return answer;
    }
    void PlaySound(int event) override { sounds.push_back(event); }
    void OpenLinkTarget(TDoc&, const std::u16string& target) override { opened.push_back(target); }
};

// The host is a member of the fixture, so it outlives the test body and the operations that call
// it.
class HyperlinksTest : public editing_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        // Set after the base fixture's own set-up, so that this host is the one in force during
        // the test.
        editing::SetEditingHost(&links);
        editing::InstallTyping();
        editing::InstallFormatting();
        editing::InstallTextDeletion();
        editing::InstallFieldOperations();
        editing::InstallBookmarks();
        editing::InstallHyperlinks();
    }
    void TearDown() override {
        editing_test::RemoveActionRoutines();
        // The history hook is not an action routine, so it is cleared separately from the call
        // above.
        editing::SetLinkHistoryPush(nullptr);
        EditingTest::TearDown();
    }
    // Turns existing text into a link: the range is selected, and with no display text given that
    // text stays as what the link shows. The selection is then emptied so that it does not affect
    // the caller's next step. The field is looked up again at the start of the range; the result
    // is null if no link is there, which callers check where they use it.
    static TField* Link(TDoc& doc, DocRange range, const std::u16string& address, const std::u16string& bookmark = {}) {
        doc.selection->SetSingleRange(range.start.paragraph, range.start.offset, range.end.paragraph, range.end.offset);
        doc.cursor = range.end;
        editing::InsertHyperlinkArguments args;
        args.instruction = model::BuildFieldHyperlink(address, bookmark, {});
        doc.PerformOperation(editing::EditAction::InsertHyperlink, &args);
        model::ResetFragment(*doc.selection);
        return editing::FindField(doc, range.start, nullptr, model::FieldKind::Field, model::FieldCode::Hyperlink);
    }
    // Gives the format of the character at the offset. The position passed on is one further, just
    // behind that character, because the format is taken from the character before a position.
    static model::CharFormat FormatOf(TDoc& doc, int paragraph, int offset) {
        return editing::CharFormatAt(doc, {paragraph, offset + 1});
    }
    LinkHost links;
};

TEST_F(HyperlinksTest, ADeactivatedLinkLooksLikeTheTextBesideIt) {
    struct Case {
        int start, end;
    } cases[] = {{0, 4}, {3, 7}};  // at the paragraph's start: the text after; else the text before
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // The paragraph's content is replaced with red text before the snapshot, so undo has to
        // return to the red text and not to an empty paragraph.
        auto doc = MakeDoc(1);
        model_test::Load(*doc->Paragraph(0), Stream().Tag(model::CharSlot::TextColor, kRed).Text("abcdefghij").End());
        const auto before = Snapshot(*doc);
        TField* link = Link(*doc, {{0, c.start}, {0, c.end}}, u"http://example.org/");
        ASSERT_NE(link, nullptr);
        // Confirms that inserting the link changed the look. Without this, the checks after
        // deactivation could pass on text that had never changed.
        EXPECT_EQ(FormatOf(*doc, 0, c.start)[model::CharSlot::Underline], 1);
        EXPECT_NE(FormatOf(*doc, 0, c.start)[model::CharSlot::TextColor], kRed);
        // The arguments name no link, so the cursor, placed one character into it, decides which
        // one is deactivated.
        doc->cursor = {0, c.start + 1};
        editing::DeactivateHyperlinkArguments args;
        doc->PerformOperation(editing::EditAction::DeactivateHyperlink, &args);
        EXPECT_TRUE(DocumentConsistent(*doc));
        EXPECT_EQ(editing::FindField(*doc, {0, c.start}, nullptr, model::FieldKind::Field, model::FieldCode::Hyperlink),
                  nullptr);
        // Runs over the whole former link, as a format restored at just one end would otherwise go
        // unnoticed.
        for (int i = c.start; i < c.end; ++i) {
            EXPECT_EQ(FormatOf(*doc, 0, i)[model::CharSlot::TextColor], kRed);
            EXPECT_NE(FormatOf(*doc, 0, i)[model::CharSlot::Underline], 1);
        }
        ExpectUndoAllAndRedoAll(*doc, before);
    }
}

TEST_F(HyperlinksTest, ANewLinkTypesItsTextAtTheCursorAndShowingAddressesReplacesIt) {
    auto doc = MakeTextDoc({"See "});
    const auto before = Snapshot(*doc);
    // Offset 4 is the end of "See ", and nothing is selected, so the display text is typed there
    // and covers offsets 4 to 8.
    doc->cursor = {0, 4};
    editing::InsertHyperlinkArguments args;
    args.instruction = model::BuildFieldHyperlink(u"http://example.org/", u"top", {});
    args.display = u"here";
    doc->PerformOperation(editing::EditAction::InsertHyperlink, &args);
    EXPECT_EQ(Text(*doc), "See here");
    EXPECT_EQ(doc->cursor.offset, 8);
    model::DocRange range;
    // Looks from inside the link at offset 5; the range handed back has to be the full 4 to 8, not
    // the position asked about.
    TField* link = editing::FindField(*doc, {0, 5}, &range, model::FieldKind::Field, model::FieldCode::Hyperlink);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(range.start.offset, 4);
    EXPECT_EQ(range.end.offset, 8);
    doc->selection->SetSingleRange(0, 0, 0, 8);
    doc->PerformOperation(editing::EditAction::ShowHyperlinkAddresses, nullptr);
    // The address and the bookmark are joined with "#", and the result replaces "here" while the
    // text before the link stays.
    EXPECT_EQ(Text(*doc), "See http://example.org/#top");
    EXPECT_TRUE(DocumentConsistent(*doc));
    // Covers both the insertion and the replacement, since the snapshot dates from before either
    // of them.
    ExpectUndoAllAndRedoAll(*doc, before);
}

TEST_F(HyperlinksTest, ABookmarkLinkIsRecordedAndBackSkipsLinksThatLeftTheDocument) {
    auto doc = MakeTextDoc({"target text", "link one", "link two"});
    doc->selection->SetSingleRange(0, 0, 0, 6);
    // The bookmark takes the selected range, here the word "target", so the selection has to be
    // set first.
    editing::AddBookmark(*doc, u"there");
    TField* first = Link(*doc, {{1, 0}, {1, 4}}, {}, u"there");
    TField* second = Link(*doc, {{2, 0}, {2, 4}}, {}, u"there");
    ASSERT_TRUE(first && second);
    editing::FollowHyperlink(*doc, first);
    EXPECT_EQ(doc->cursor.paragraph, 0);
    EXPECT_TRUE(links.sounds.empty());  // staying in the document plays nothing
    editing::GoBackInLinkHistory(*doc);
    // Back leads to the link that was followed, in paragraph 1, and not just to some earlier
    // cursor position; Forward then leads to its target again.
    EXPECT_EQ(doc->cursor.paragraph, 1);
    editing::GoForwardInLinkHistory(*doc);
    EXPECT_EQ(doc->cursor.paragraph, 0);
    // The history now holds the first link and then the second, which is what the next steps need.
    editing::FollowHyperlink(*doc, second);
    // The second link leaves the document: Back passes over it to the first.
    editing::RemoveObjectsArguments remove;
    remove.objects = {second};
    doc->PerformOperation(editing::EditAction::RemoveObjects, &remove);
    editing::GoBackInLinkHistory(*doc);
    // Without skipping, Back would stop at the removed link or try to reach it in paragraph 2.
    EXPECT_EQ(doc->cursor.paragraph, 1);
    editing::GoBackInLinkHistory(*doc);  // nothing left behind it
    EXPECT_EQ(doc->cursor.paragraph, 1);
}

TEST_F(HyperlinksTest, OutsideTargetsAreHandedOnAbsolute) {
    auto doc = MakeTextDoc({"x"});
    // Relative addresses are resolved against the directory of this name, so it has to be set
    // before any target is resolved.
    doc->fileName = u"/home/user/docs/report.rtf";
    struct Case {
        const char16_t* address;
        const char16_t* target;
    } cases[] = {
        {u"notes/a.rtf", u"/home/user/docs/notes/a.rtf"},
        {u"..\\other\\b.doc", u"/home/user/other/b.doc"},
        {u"file:///srv/c.txt", u"/srv/c.txt"},
        {u"/tmp/d.rtf", u"/tmp/d.rtf"},
        {u"http://example.org/x", u"http://example.org/x"},
        // An address with a scheme is never a file name; what it holds travels escaped.
        {u"http://example.org/a;touch /tmp/x", u"http://example.org/a;touch%20/tmp/x"},
        {u"HTTPS://example.org/b\tc", u"HTTPS://example.org/b%09c"},
        {u"mailto:someone@example.org", u"mailto:someone@example.org"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editing::ResolveLinkTarget(*doc, c.address), c.target);
    // The field is created as an object without any text in the document; following it needs just
    // its instruction.
    TField* link = editing::NewDocumentObject(*doc, model::FieldKind::Field, model::FieldCode::Hyperlink,
                                              model::BuildFieldHyperlink(u"notes/a.rtf", {}, {}));
    editing::FollowHyperlink(*doc, link);
    // Asserted and not merely expected, because the next line reads the first element and an empty
    // vector would make that undefined.
    ASSERT_EQ(links.opened.size(), 1u);
    EXPECT_EQ(links.opened[0], u"/home/user/docs/notes/a.rtf");
    EXPECT_EQ(links.sounds, std::vector<int>{editing::kFollowLinkSound});
    // Emptied so that the count below belongs to the second link alone.
    links.opened.clear();
    link = editing::NewDocumentObject(*doc, model::FieldKind::Field, model::FieldCode::Hyperlink,
                                      model::BuildFieldHyperlink(u"http://example.org/a b", u"part 2", {}));
    editing::FollowHyperlink(*doc, link);
    ASSERT_EQ(links.opened.size(), 1u);
    // The blank is escaped in the address and in the bookmark, while the "#" that joins them stays
    // as it is.
    EXPECT_EQ(links.opened[0], u"http://example.org/a%20b#part%202");
}

TEST_F(HyperlinksTest, ALinkShowingItsAddressFollowsADeletionAndAReplacedLinkIsDeactivated) {
    auto doc = MakeTextDoc({"go www.example.org now"});
    const auto before = Snapshot(*doc);
    // The text from offset 3 to 18 is the address itself, which is the condition for the link to
    // follow changes to its text.
    TField* link = Link(*doc, {{0, 3}, {0, 18}}, u"www.example.org");
    // "example." goes: the link keeps showing its address.
    editing::DeleteTextArguments remove;
    remove.range = {{0, 7}, {0, 15}};
    doc->PerformOperation(editing::EditAction::DeleteText, &remove);
    std::u16string address, bookmark;
    model::ParseHyperlinkArgs(link->instruction, address, bookmark);
    EXPECT_EQ(address, u"www.org");
    // Text typed over the whole link replaces a plain text: the link goes first.
    model::DocRange range;
    // Asked for again because the deletion shortened the link: it now runs from 3 to 10, and the
    // old range would reach into the text behind it.
    ASSERT_TRUE(editing::GetFieldRange(*doc, *link, range));
    editing::ReplaceRangeArguments replace;
    replace.range = range;
    replace.text = "there";
    doc->PerformOperation(editing::EditAction::ReplaceRangeWithText, &replace);
    EXPECT_EQ(Text(*doc), "go there now");
    // Offset 4 lies inside the new word, where a link that survived the replacement would be
    // found.
    EXPECT_EQ(editing::FindField(*doc, {0, 4}, nullptr, model::FieldKind::Field, model::FieldCode::Hyperlink), nullptr);
    EXPECT_TRUE(DocumentConsistent(*doc));
    ExpectUndoAllAndRedoAll(*doc, before);
}

TEST_F(HyperlinksTest, BrokenBookmarkLinksAreOfferedForSelection) {
    auto doc = MakeTextDoc({"one", "two", "three"});
    doc->selection->SetSingleRange(2, 0, 2, 5);
    editing::AddBookmark(*doc, u"kept");
    // Of the three links only the middle one points to an existing bookmark. The broken ones lie
    // on either side of it, so the selection has to consist of two separate ranges.
    Link(*doc, {{0, 0}, {0, 3}}, {}, u"gone");
    Link(*doc, {{1, 0}, {1, 3}}, {}, u"kept");
    Link(*doc, {{2, 0}, {2, 2}}, {}, u"lost");
    editing::CheckBrokenBookmarkLinks(*doc);
    // One question covers both broken links. The host answers yes by default, and that answer
    // leads to the selection checked next.
    EXPECT_EQ(links.asked, std::vector<int>{38});
    ASSERT_EQ(doc->selection->Count(), 2);
    EXPECT_EQ(doc->selection->GetRange(0).start.paragraph, 0);
    EXPECT_EQ(doc->selection->GetRange(1).start.paragraph, 2);
    // The cursor goes to the first broken link, not to the last range selected.
    EXPECT_EQ(doc->cursor.paragraph, 0);
    // The selection's state follows the new selection (toolbars, selection lists).
    EXPECT_TRUE(doc->previousSelection->Equals(*doc->selection));
}

}  // namespace

namespace {

// Links read from RTF documents: one to a bookmark of its own document, one to a web address.
TEST_F(HyperlinksTest, LinksOfReadDocumentsAreFollowedAndDeactivatedAsOneUndoableStep) {
    // The corpus is looked up at run time; where it is absent the test is skipped and does not
    // fail.
    const std::string root = testing_support::CorpusPath("rtf");
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "no corpus at " << root;
    rtf_testing::FixedFonts fonts;
    struct Case {
        const char* name;
        bool toBookmark;
    } cases[] = {{"pandoc/bookmark.rtf", true}, {"pandoc/link.rtf", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes are passed on by pointer and length, so this string has to live longer than
        // the open context below.
        const std::string bytes = testing_support::ReadFile(root + "/" + c.name);
        TDoc doc(false);
        {
            // The context is confined to this block: reading and the fix-ups after loading are
            // finished before the document is edited.
            files::OpenContext open(doc, bytes.data(), bytes.size());
            ASSERT_TRUE(files::ReadRtf(open));
            files::RunPostLoadFixUps(open);
        }
        // Done before the snapshot, so that the state undo is compared with is already normalized.
        for (int p = 0; p < doc.ParagraphCount(); ++p)
            model::NormalizeParagraphStream(*doc.Paragraph(p));
        const auto before = Snapshot(doc);
        // The index is built from the loaded document here, because the loop below finds the link
        // through it.
        editing::RebuildFieldIndex(doc);
        TField* link = nullptr;
        // The index holds other kinds of objects too, hence the test of kind and code. If there
        // are several links, the last one is kept.
        for (const editing::IndexedObject& entry : editing::FieldIndexOf(doc).objects)
            if (entry.field->kind == model::FieldKind::Field && entry.field->fieldCode == model::FieldCode::Hyperlink)
                link = entry.field;
        ASSERT_NE(link, nullptr);
        // The host is shared by both cases, so a target opened in an earlier case must not count
        // for this one.
        links.opened.clear();
        editing::CheckBrokenBookmarkLinks(doc);
        // Neither file has a broken link: one bookmark exists in its document, and the other link
        // leads to a web address.
        EXPECT_TRUE(links.asked.empty());
        editing::FollowHyperlink(doc, link);
        // A link to a bookmark moves within the document and opens nothing; the web link is handed
        // to the host.
        EXPECT_EQ(links.opened.empty(), c.toBookmark);
        if (!c.toBookmark) {
            ASSERT_EQ(links.opened.size(), 1u);
            EXPECT_EQ(links.opened[0], u"http://pandoc.org");
        }
        // Selects the main story from its start to one short of the last paragraph's length, so
        // the final paragraph mark stays outside.
        doc.selection->SetSingleRange(0, 0, doc.GetStoryEnd(model::Story::Main),
                                      doc.ParLength(doc.GetStoryEnd(model::Story::Main)) - 1);
        doc.PerformOperation(editing::EditAction::DeactivateSelectedHyperlinks, nullptr);
        EXPECT_TRUE(DocumentConsistent(doc));
        // The single operation is the deactivation: loading the document and following the link
        // must not have recorded any.
        EXPECT_EQ(editing::OperationCount(doc), 1);
        ExpectUndoAllAndRedoAll(doc, before);
    }
}

}  // namespace
