// The Bookmarks page's rules and edits: the name checks and the characters that become "_",
// renaming with the hyperlinks that lead to the old name, deleting several bookmarks and linking
// the selection, each undone in one step.
#include "panels/BookmarkFrm.h"

#include <gtest/gtest.h>

#include <memory>

#include "../editing/DocInvariants.h"
#include "../framework/ShownMainForm.h"
#include "../editing/EditingFakes.h"
#include "../files/RtfTestSupport.h"
#include "commands/CommandMenus.h"
#include "commands/CommandPorts.h"
#include "editing/Bookmarks.h"
#include "editing/EditingEntry.h"
#include "editing/Hyperlinks.h"
#include "editing/UndoHistory.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "framework/App.h"
#include "framework/forms/DlgButtons.h"
#include "framework/forms/Forms.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "panels/ControlBrd.h"
#include "platform/testing/GuiHarness.h"
#include "shell/MessageBoxes.h"

namespace {

// BookmarkRenameProblem takes the name as typed and gives back the message to show, or an empty
// text when the name may be used. The flag is a second result, set for the reserved name alone, so
// a caller can tell that refusal from the others without comparing texts.
TEST(BookmarkNames, TheRulesOfANewName) {
    // The names already taken. "chapter" in the cases collides with "Chapter" here, so the
    // duplicate check ignores case.
    const std::vector<std::u16string> others = {u"Chapter", u"Intro"};
    struct Case {
        const char16_t* name;
        const char* problem;
        bool reserved;
    } cases[] = {
        {u"", "This value cannot be blank.", false},
        {u"_pictureBullets", "\"_pictureBullets\" is a reserved bookmark name. Please choose another name.", true},
        {u"2nd", "Bookmark names must begin with a letter.", false},
        {u"chapter", "Bookmark \"chapter\" already exists. Please choose another name.", false},
        {u"In'tro", "", false},  // the quote becomes "_": "In_tro" is free
        {u"Intro\u2019", "", false},
        {u"Fresh name", "", false},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a true left by the "_pictureBullets" case cannot pass for the
        // answer to the next one.
        bool reserved = false;
        EXPECT_EQ(panels::BookmarkRenameProblem(c.name, others, reserved), c.problem) << WideToUtf8(c.name);
        EXPECT_EQ(reserved, c.reserved);
    }
    // Renaming applies both sets: spaces, apostrophes, punctuation become "_".
    EXPECT_EQ(WideToUtf8(panels::ReplaceBookmarkCharacters(u"Don't stop-now\u201d", true)), "Don_t_stop_now_");
    // With false the quotes alone are replaced: the space in "a b'c" stays and the apostrophe
    // becomes "_". The call above passes true and loses its space and hyphen as well.
    EXPECT_EQ(WideToUtf8(panels::ReplaceBookmarkCharacters(u"a b'c", false)), "a b_c");
    // Counts the members of both sets over all 16-bit values. The counter is wider than the
    // characters on purpose: a char16_t would wrap from 0xFFFF to 0, stay below 0x10000 and loop
    // forever.
    int separators = 0, quotes = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        separators += panels::IsBookmarkSeparator(static_cast<char16_t>(c)) ? 1 : 0;
        quotes += panels::IsBookmarkQuote(static_cast<char16_t>(c)) ? 1 : 0;
    }
    // The totals pin the size of the sets. Adding or dropping a character changes a sum and fails
    // here; swapping one for another does not, so such an edit needs a case of its own.
    EXPECT_EQ(separators, 59);
    EXPECT_EQ(quotes, 10);
}

// The bookmark checks of the commands ("New bookmark", the toolbar's bookmark box) refuse only
// the reserved name, in any case, through the side panel's rule; other names beginning with an
// underscore are the user's to take.
TEST(BookmarkNames, TheCommandsRefuseOnlyTheReservedName) {
    TSilentMessages quiet;
    // The host has no bookmark rule of its own and asks through the installed port, so the port
    // must be in place before the first question. It is one pointer shared by the whole program,
    // hence the reset to null at the end: a later test would otherwise find the panels still
    // installed.
    commands::InstallPanelsPort(&panels::PanelsPortOfProgram());
    commands::MenuHost host;
    EXPECT_TRUE(host.BookmarkNameReserved(u"_PICTUREBULLETS"));
    EXPECT_FALSE(host.BookmarkNameReserved(u"_Own"));
    EXPECT_FALSE(host.BookmarkNameReserved(u"Chapter"));
    commands::InstallPanelsPort(nullptr);
}

// Tests here build a small document with Read from pieces made by Mark and Link, call one panel
// function, and look at the result through Names or HyperlinksToBookmark.
class BookmarkEditingTest : public editing_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        editing::InstallBookmarks();
        editing::InstallFieldOperations();
        editing::InstallHyperlinks();
    }
    // Wraps the body in the smallest RTF header with one font and parses it from memory. The index
    // is rebuilt at the end because the bookmark look-ups work from it. A failed read is recorded
    // but does not stop the test, which still gets a document.
    std::unique_ptr<model::TDoc> Read(const std::string& body) {
        const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + body + "}";
        auto doc = std::make_unique<model::TDoc>(false);
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        EXPECT_TRUE(files::ReadRtf(open));
        editing::RebuildFieldIndex(*doc);
        return doc;
    }
    // The name serves as the bookmark's text too, and a space follows outside the bookmark.
    // Mark("a") + Mark("b") therefore reads "a b " in the document, which the offsets in the tests
    // count on.
    static std::string Mark(const std::string& name) {
        return "{\\*\\bkmkstart " + name + "}" + name + "{\\*\\bkmkend " + name + "} ";
    }
    // The four backslashes reach the RTF as two, which the reader takes as one literal backslash,
    // so the field's instruction is HYPERLINK \l "old": a link to a place in the same document.
    // "go" is the text shown for it.
    static std::string Link(const std::string& target) {
        return "{\\field{\\*\\fldinst HYPERLINK \\\\l \"" + target + "\"}{\\fldrslt go}} ";
    }
    // Rebuilds the index first, so the answer reflects the document after an edit or an undo and
    // not an index from before it. Names are joined in the index's order, as in "a,b,c"; no
    // bookmarks give an empty text.
    static std::string Names(model::TDoc& doc) {
        editing::RebuildFieldIndex(doc);
        std::string out;
        for (const auto& [name, bookmark] : editing::FieldIndexOf(doc).bookmarkNames)
            out += (out.empty() ? "" : ",") + WideToUtf8(name);
        return out;
    }
    rtf_testing::FixedFonts fonts;
};

TEST_F(BookmarkEditingTest, RenamingUpdatesTheLinksToTheOldNameWhenAskedAndUndoesInOneStepEach) {
    // The link is written "old" while the bookmark is "Old", so finding it proves that targets
    // match without regard to case. The link to "Other" is there to be left out: the count below
    // must be 1, not 2.
    auto doc = Read("\\pard " + Mark("Old") + Link("old") + Link("Other") + "\\par");
    model::TField* bookmark = editing::FindBookmark(*doc, u"Old");
    ASSERT_NE(bookmark, nullptr);
    ASSERT_EQ(panels::HyperlinksToBookmark(*doc, u"Old").size(), 1u);
    const auto before = editing_test::Snapshot(*doc);
    int asked = 0;
    // The callback is the question whether the links should follow; true means yes. The result is
    // the name really given, which differs from the typed one here because the space becomes "_".
    const std::u16string name = panels::RenameBookmark(*doc, *bookmark, u"New one", [&] {
        ++asked;
        return true;
    });
    EXPECT_EQ(WideToUtf8(name), "New_one");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Names(*doc), "New_one");
    EXPECT_TRUE(panels::HyperlinksToBookmark(*doc, u"Old").empty());
    EXPECT_EQ(panels::HyperlinksToBookmark(*doc, u"new_ONE").size(), 1u);
    // Undo runs backwards, so the links, changed last, come back first. In between, the link leads
    // to "old" again while the bookmark is still "New_one".
    doc->Undo(false);  // the links
    EXPECT_EQ(panels::HyperlinksToBookmark(*doc, u"Old").size(), 1u);
    EXPECT_EQ(Names(*doc), "New_one");
    doc->Undo(false);  // the name
    // The second undo must restore the whole document, not just the name, so the full snapshot is
    // compared.
    EXPECT_TRUE(editing_test::Snapshot(*doc) == before);
    // Only the case changes: still a rename. Declined: the links keep the old name.
    asked = 0;
    // The pointer found at the start is used again: the bookmark's field object outlives the
    // rename and both undos. "OLD" is not refused as a duplicate of "Old", since that is the
    // bookmark's own name.
    EXPECT_EQ(WideToUtf8(panels::RenameBookmark(*doc, *bookmark, u"OLD", [&] {
                  ++asked;
                  return false;
              })),
              "OLD");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Names(*doc), "OLD");
    // The bookmark already has exactly this name, so nothing is renamed and the result is empty.
    // No question comes up either, which is why a null callback will do.
    EXPECT_EQ(panels::RenameBookmark(*doc, *bookmark, u"OLD", nullptr), u"");
}

TEST_F(BookmarkEditingTest, DeletingSeveralBookmarksIsOneUndoStep) {
    auto doc = Read("\\pard " + Mark("a") + Mark("b") + Mark("c") + "\\par");
    panels::DeleteBookmarks(*doc, {u"a", u"b", u"c"});
    EXPECT_EQ(Names(*doc), "");
    doc->Undo(false);
    EXPECT_EQ(Names(*doc), "a,b,c");
    // Checks that the text returned in its old order along with the names: three marks of one
    // letter and a space make the six characters compared.
    EXPECT_EQ(WideToUtf8(doc->Paragraph(0)->WideText()).substr(0, 6), "a b c ");
    doc->Redo();  // and one redo deletes all three again
    EXPECT_EQ(Names(*doc), "");
}

TEST_F(BookmarkEditingTest, LinkingTheSelectionMakesAHyperlinkToTheBookmark) {
    auto doc = Read("\\pard " + Mark("target") + "some text\\par");
    // "target" and the space after it take offsets 0 to 6, so "some" runs from 7 to 11, the end
    // being the offset after its last letter.
    doc->SetSelection(0, 7, 0, 11, 0);  // "some"
    doc->SelectionChanged();
    // Taken after the selection is set and before the link is made, so the single undo below has
    // to bring back just this state.
    const auto before = editing_test::Snapshot(*doc);
    panels::LinkSelectionToBookmark(*doc, u"target");
    const std::vector<model::TField*> links = panels::HyperlinksToBookmark(*doc, u"target");
    ASSERT_EQ(links.size(), 1u);
    doc->Undo(false);
    EXPECT_TRUE(panels::HyperlinksToBookmark(*doc, u"target").empty());
    EXPECT_TRUE(editing_test::Snapshot(*doc) == before);
}

// A point bookmark is previewed one character wide on each side where its line has one; a
// bookmark with text is shown as it is.
TEST_F(BookmarkEditingTest, APointBookmarkIsWidenedWithinItsParagraph) {
    auto doc = Read("\\pard abcd\\par");
    // "abcd" has offsets 0 to 4. A point at 2 grows both ways to 1–3; at 0 nothing lies before it,
    // giving 0–1; at 4 nothing lies behind it, giving 3–4.
    const struct {
        int offset, start, end;
    } cases[] = {{2, 1, 3}, {0, 0, 1}, {4, 3, 4}};
    for (const auto& c : cases) {
        // Start and end are equal, which is what makes the range a point.
        model::DocRange range{{0, c.offset, 0, 0}, {0, c.offset, 0, 0}};
        panels::WidenPointBookmark(*doc, range);
        EXPECT_EQ(range.start.offset, c.start) << c.offset;
        EXPECT_EQ(range.end.offset, c.end) << c.offset;
    }
    // A range from 1 to 3 covers text already and must come back unchanged, or the preview would
    // show characters outside the bookmark.
    model::DocRange text{{0, 1, 0, 0}, {0, 3, 0, 0}};
    panels::WidenPointBookmark(*doc, text);
    EXPECT_EQ(text.start.offset, 1);
    EXPECT_EQ(text.end.offset, 3);
}

// The form is never shown. The test calls its handlers itself where a user's typing and clicking
// would, so the order of the calls stands in for the events.
TEST_F(BookmarkEditingTest, TheChooserScrollsToTypedNamesAndRefusesUnknownOnes) {
    std::string marks;
    // The names are in sorted order, so a name's place here is its row: eight "a" names fill rows
    // 0 to 7, "chapter" is row 8 and "charlie" row 9. The twelve names behind them leave the list
    // room to bring row 8 to the top.
    for (const char* name : {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "chapter", "charlie", "d1", "d2", "d3",
                             "d4", "d5", "d6", "d7", "d8", "d9", "e1", "e2", "e3"})
        marks += Mark(name);
    auto doc = Read("\\pard " + marks + "\\par");
    // The control classes and the form's class are registered before the form is created from
    // them. The null check afterwards shows that its controls were bound to their fields.
    RegisterStdControls();
    RegisterClass(panels::TBookmarkFormClass);
    std::unique_ptr<panels::TBookmarkForm> form(CreateForm<panels::TBookmarkForm>(nullptr));
    ASSERT_NE(form->NameLstBx, nullptr);
    // The document has to be set before the list is filled from it. An empty name to highlight
    // leaves the first row selected.
    form->Document = doc.get();
    form->FillBookmarkList(u"");
    ASSERT_EQ(form->NameLstBx->Items.Count(), 22);
    EXPECT_EQ(form->NameLstBx->GetItemIndex(), 0);
    // Typing scrolls the first name that begins with the text to the top, selecting nothing new.
    form->NameEdt->SetTextW(u"ch");
    form->NameEdtChange();
    EXPECT_EQ(form->NameLstBx->GetTopIndex(), 8);
    EXPECT_EQ(form->NameLstBx->GetItemIndex(), 0);
    // OK with a name that is not listed keeps the dialog open; a listed one is chosen.
    TSilentMessages quiet;
    TDlgButton* ok = form->ButtonRow ? form->ButtonRow->Button(dbOk) : nullptr;
    ASSERT_NE(ok, nullptr);
    // Stands for the result that OK gives the dialog. The handler then vetoes it by setting
    // mrNone. The box still holds "ch" from above, so the beginning of a listed name is not
    // enough; the whole name must match.
    form->ModalResult = mrOk;
    form->DlgButtonClick(ok);
    EXPECT_EQ(form->ModalResult, mrNone);
    form->NameEdt->SetTextW(u"charlie");
    form->ModalResult = mrOk;
    form->DlgButtonClick(ok);
    EXPECT_EQ(form->ModalResult, mrOk);
    EXPECT_EQ(WideToUtf8(form->Chosen), "charlie");
}

// The chooser run as the hyperlink dialog runs it, over a shown main window.
class BookmarkChooserRun : public BookmarkEditingTest, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        BookmarkEditingTest::SetUp();
        ShowMainForm();
    }
    // The reverse of SetUp: the window goes first, while what the document fixture set up is still
    // there.
    void TearDown() override {
        CloseMainForm();
        BookmarkEditingTest::TearDown();
    }
};

TEST_F(BookmarkChooserRun, TheChooserOpensWithTheHighlightedNameReadyForOk) {
    auto doc = Read("\\pard " + Mark("alpha") + Mark("beta") + "\\par");
    testing_support::DialogDriver driver;
    // Registered before ChooseBookmark, because that call stays in the modal dialog until it
    // closes and the test could not act meanwhile. The name passed in is empty, so the first
    // bookmark is highlighted and its name already stands in the box.
    driver.OnModal("Bookmarks", [](testing_support::FormDriver& f) {
        EXPECT_EQ(f.ReadText("NameEdt"), u"alpha");
        f.PressOk();
    });
    std::u16string name;
    EXPECT_TRUE(panels::ChooseBookmark(*doc, name));
    EXPECT_EQ(name, u"alpha");
    // A refused name would have brought up a message, so an empty list shows that OK was accepted
    // at the first press.
    EXPECT_TRUE(driver.MessageDialogs().empty());
}

TEST(BookmarkPanel, TypedCharactersPickTheRowThatBeginsWithThem) {
    testing_support::GuiHarness gui;
    auto app = std::make_unique<TApp>();
    auto* main = new TForm(nullptr);
    main->SetBounds(0, 0, 300, 400);
    app->MainWindowForm = main;
    main->Show();
    // The panel gets the form as its owner and goes with it, so the test deletes just the form at
    // the end.
    auto* owned = new panels::TBookmarkPanel(main);
    panels::TBookmarkPanel& panel = *owned;
    panel.SetParent(main);
    panel.SetBounds(0, 0, 200, 300);
    gui.RunUntilIdle();
    // The addresses of these four integers serve as distinct identities for the rows; their values
    // play no part.
    int objects[4] = {};
    panel.View().Fill({{&objects[0], u"alpha"}, {&objects[1], u"Beta"}, {&objects[2], u"bravo"}, {&objects[3], u"charlie"}},
                      false);
    // A typed character is added to the prefix so far. If no row begins with the longer prefix,
    // the prefix starts anew with that character alone: "c" after "x" tries "xc", finds nothing
    // and continues as "c". Matching ignores case and takes the first row that fits, so "b" and
    // "B" both pick "Beta" in row 1.
    struct Step {
        char16_t typed;
        const char* prefix;
        int selected;
    } steps[] = {
        {u'b', "b", 1},
        {u'r', "br", 2},
        {u'x', "x", 2},  // nothing begins with "brx" or "x": the selection stays
        {u'c', "c", 3},
        {u'h', "ch", 3},
        {u'B', "B", 1},
    };
    for (const Step& step : steps) {
        panel.TypeCharacter(step.typed);
        EXPECT_EQ(WideToUtf8(panel.TypeAhead), step.prefix);
        EXPECT_EQ(panel.View().Selected(), step.selected) << step.prefix;
    }
    EXPECT_EQ(panel.SelectedBookmarks().size(), 1u);
    delete main;
}

}  // namespace
