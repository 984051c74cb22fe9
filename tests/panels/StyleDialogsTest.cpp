// The Style dialog, the style editor and Import Styles, driven as a user would: new styles and
// their names, deleting with and without derived styles, the checks before the list is applied,
// the editor's refusals, the import, and every confirmed change as one undo step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "../editing/DocInvariants.h"
#include "../editing/EditingFakes.h"
#include "../editing/RandomEdits.h"
#include "../editing/TableFixtures.h"
#include "../framework/ShownMainForm.h"
#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "commands/HotKeys.h"
#include "docwindow/ActiveDocument.h"
#include "editing/UndoHistory.h"
#include "editing/styles/StyleOperations.h"
#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "framework/controls/CheckLists.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/Hints.h"
#include "framework/controls/StdCtrls.h"
#include "framework/controls/TreeViewEx.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/Styles.h"
#include "panels/EditStyleFrm.h"
#include "panels/EditStyleListFrm.h"
#include "panels/ImportStylesFrm.h"
#include "panels/PanelPages.h"
#include "panels/RevealPanel.h"
#include "shell/settings/Options.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// The Windows message box results IDYES, IDNO, IDCANCEL and IDIGNORE. Tests queue them with
// AnswerMessageDialogs, which hands them out in order, one to each message that comes up.
constexpr int kYes = 6, kNo = 7, kCancel = 2, kIgnore = 5;

// Normal (0), Heading 1 (1) based on Normal, Body (2) based on Normal, Quote (3) based on Body,
// Small Quote (4) based on Quote; the two paragraphs use Quote and Small Quote.
const char* const kStyles =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1\\sbasedon0\\b\\fs32 heading 1;}"
    "{\\s2\\sbasedon0\\fs20 Body;}{\\s3\\sbasedon2\\i Quote;}{\\s4\\sbasedon3\\fs16 Small Quote;}}"
    "\\pard\\s3 First\\par\\pard\\s4 Second\\par}";

// Gives each test a shown main form and a fresh document read from kStyles, already made the
// active one. Styles(), Find() and StyleOf() look at the document's own list, while a list taken
// from BeginStyleListInfo is a working copy that reaches the document through
// PerformStyleListChange.
class StyleDialogsTest : public editing_test::EditingTest, protected app_tests::ShownMainForm {
protected:
    // The option values are saved before the test body can change them, so that TearDown can put
    // them back. OpenStyles comes last because it builds on the base fixture and the main form.
    void SetUp() override {
        EditingTest::SetUp();
        ShowMainForm();
        editing::InstallStyleOperations();
        savedFlags = Options().GeneralFlags;
        savedImport = Options().ImportStylesFile;
        OpenStyles();
    }
    // Also called in the middle of a test to begin again with an empty undo history. The active
    // document is cleared first, because assigning doc destroys the previous document while it
    // would still be registered as active.
    void OpenStyles() {
        docwindow::SetActiveDocument(nullptr);
        doc = std::make_unique<model::TDoc>(false);
        // kStyles is a plain char pointer, so the length is counted up to the terminating zero,
        // which is not passed to the reader.
        files::OpenContext open(*doc, kStyles, std::char_traits<char>::length(kStyles));
        ASSERT_TRUE(files::ReadRtf(open));
        editing_test::CloseOpenParagraphs(*doc);
        model::ResolveBuiltInStyleIds(*doc->styleList);
        docwindow::SetActiveDocument(doc.get());
    }
    // Undoes SetUp from the inside out: the document is deregistered before it is destroyed, and
    // the main form closes before the base fixture goes. The import sources are emptied because
    // the import test installs callbacks that capture its local variables by reference.
    void TearDown() override {
        docwindow::SetActiveDocument(nullptr);
        doc.reset();
        panels::SetImportStylesSources({});
        Options().GeneralFlags = savedFlags;
        Options().ImportStylesFile = savedImport;
        editing_test::RemoveActionRoutines(true);
        CloseMainForm();
        EditingTest::TearDown();
    }
    model::TStyleList& Styles() { return *doc->styleList; }
    // Returns the style's number in the document's list, or a negative value when the name is
    // absent, which the tests check as less than 0. The number also fits a working copy from
    // BeginStyleListInfo as long as no style was deleted from either list.
    std::int32_t Find(const char16_t* name) { return Styles().FindStyle(name); }
    // The number of the style stored in the paragraph's own format, to be compared with Find().
    std::int32_t StyleOf(int paragraph) {
        return model::GetParFormatAttr(doc->Paragraph(paragraph)->format, model::ParAttr::Style);
    }
    // The cast is unchecked, so this may be used just in handlers registered for
    // "TEditStyleListForm".
    static panels::TEditStyleListForm& ListForm(FormDriver& f) {
        return *static_cast<panels::TEditStyleListForm*>(f.Form());
    }

    std::unique_ptr<model::TDoc> doc;
    std::uint32_t savedFlags = 0;
    std::u16string savedImport;
};

// The two editor handlers are used up in the order they were registered, one for each click on
// NewBtn. Both expect the name "Style 1": cancelling the first editor must give the name free
// again, or the second would be offered another.
TEST_F(StyleDialogsTest, NewStyleTakesTheFirstFreeNameAndCancellingItsEditorRemovesIt) {
    panels::TFormatStyleListInfo probe;
    // The count is also the number a new style would get, since the existing ones are numbered 0
    // to before - 1. That is why the handler below looks for the tree node with this number to see
    // whether the cancelled style has gone.
    const int before = Styles().Count();
    const auto snapshot = editing_test::Snapshot(*doc);
    DialogDriver driver;
    // Click("NewBtn") runs the style editor modally, so its handler has finished by the time the
    // next line here executes.
    driver.OnModal("TEditStyleListForm", [&](FormDriver& f) {
        f.Click("NewBtn");  // cancelled below
        EXPECT_EQ(ListForm(f).Tree->Root.FindNode(before), nullptr) << "the cancelled style is gone";
        f.Click("NewBtn");
        f.PressOk();
    });
    driver.OnModal("TEditStyleForm", [&](FormDriver& f) {
        EXPECT_EQ(f.Form()->GetTextW(), u"New Style");
        EXPECT_EQ(f.ReadText("NameEdt"), u"Style 1");
        f.PressCancel();
    });
    driver.OnModal("TEditStyleForm", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("NameEdt"), u"Style 1");
        f.SetText("NameEdt", u"Letter");
        f.PressOk();
    });
    EXPECT_TRUE(panels::RunStyleDialog(*doc));
    ASSERT_EQ(Styles().Count(), before + 1);
    EXPECT_GE(Find(u"Letter"), 0);
    // The added style, its new name and the cancelled attempt before it together leave a single
    // operation.
    EXPECT_EQ(editing::OperationCount(*doc), 1) << "one undo step";
    EXPECT_EQ(StyleOf(0), Find(u"Quote")) << "OK applies no style";
    doc->UndoAll();
    EXPECT_EQ(Styles().Count(), before);
    EXPECT_LT(Find(u"Letter"), 0);
    EXPECT_TRUE(editing_test::Snapshot(*doc) == snapshot);
}

// The first run confirms a new style in the editor but cancels the dialog around it, so the style
// must not reach the document. The second run closes the dialog by a double click on a tree node.
TEST_F(StyleDialogsTest, ApplyAndDoubleClickApplyTheSelectedStyleAndCancelChangesNothing) {
    const std::int32_t body = Find(u"Body");
    DialogDriver driver;
    driver.OnModal("TEditStyleListForm", [&](FormDriver& f) {
        EXPECT_EQ(ListForm(f).Selected, Find(u"Quote")) << "opens on the cursor paragraph's style";
        f.Click("NewBtn");
        f.PressCancel();
    });
    driver.OnModal("TEditStyleForm", [](FormDriver& f) { f.PressOk(); });
    EXPECT_FALSE(panels::RunStyleDialog(*doc));
    // The editor was closed with OK, so "Style 1" did exist in the dialog's list; the outer Cancel
    // has to throw it away.
    EXPECT_LT(Find(u"Style 1"), 0);
    EXPECT_EQ(editing::OperationCount(*doc), 0);

    // The last argument asks for a double click. The handler presses no button, so the double
    // click itself has to close the dialog with OK.
    driver.OnModal("TEditStyleListForm", [&](FormDriver& f) { f.ClickTreeNode("StyleTree", body, false, true); });
    EXPECT_TRUE(panels::RunStyleDialog(*doc));
    EXPECT_EQ(StyleOf(0), body) << "the double click applies the style";
    EXPECT_EQ(editing::OperationCount(*doc), 1);
}

// The tree also lets a style be dragged onto another; still one click selects the style under
// the pointer, and the next click the next style, not the one pressed before.
TEST_F(StyleDialogsTest, OneClickSelectsTheStyleUnderThePointer) {
    const std::int32_t body = Find(u"Body"), quote = Find(u"Quote");
    DialogDriver driver;
    driver.OnModal("TEditStyleListForm", [&](FormDriver& f) {
        ASSERT_EQ(ListForm(f).Selected, quote);
        f.ClickTreeNode("StyleTree", body, false, false);
        EXPECT_EQ(ListForm(f).Selected, body);
        // Going back to the first style exposes a selection that lags one click behind: it would
        // still show Body here.
        f.ClickTreeNode("StyleTree", quote, false, false);
        EXPECT_EQ(ListForm(f).Selected, quote);
        f.PressCancel();
    });
    EXPECT_FALSE(panels::RunStyleDialog(*doc));
}

// Body (2) is the base of Quote (3), which is the base of Small Quote (4), so deleting Body raises
// the question about derived styles. Each case works on a fresh copy of the list; the No case
// alone is carried into the document, and is undone before the next case begins.
TEST_F(StyleDialogsTest, DeletingAStyleWithDerivedStyles) {
    // The answer given, whether DeleteStyle reports a deletion, and whether Quote is still in the
    // list afterwards.
    struct Case {
        int answer;
        bool deleted;
        bool derivedKept;
    } cases[] = {{kNo, true, true}, {kYes, true, false}, {kCancel, false, true}};
    for (const Case& c : cases) {
        auto info = panels::BeginStyleListInfo(*doc);
        DialogDriver driver;
        driver.AnswerMessageDialogs({c.answer});
        // Passed as a variable because DeleteStyle writes back the style to be selected next, as
        // the Yes case checks.
        std::int32_t index = Find(u"Body");
        EXPECT_EQ(panels::DeleteStyle(*info, index, false), c.deleted);
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        // The question names the whole chain, not just the direct child: Small Quote is based on
        // Quote, not on Body.
        EXPECT_NE(driver.MessageDialogs()[0].Text.find("Quote, Small Quote"), std::string::npos);
        const model::TStyleList& list = *info->styles;
        const std::int32_t quote = list.FindStyle(u"Quote");
        EXPECT_EQ(quote >= 0, c.derivedKept) << c.answer;
        if (c.answer == kNo) {
            // Quote was based on Body (2), whose own base is Normal (0), so Quote moves up one
            // level. Both styles are looked up by name, which holds even if the deletion shifts
            // the numbers.
            EXPECT_EQ(list[quote].basedOn, list.FindStyle(u"Normal")) << "re-based on the deleted style's base";
            // These are the numbers the styles have in the document. Small Quote (4) is marked
            // too, although its direct base is still Quote, because what it inherits comes through
            // the deleted style.
            EXPECT_EQ(info->changed, (std::vector<std::int32_t>{3, 4})) << "the derived styles are marked changed";
            EXPECT_EQ(info->deleted, (std::vector<std::int32_t>{2}));
            // The document keeps its paragraphs' look: one undo step brings Body back.
            panels::PerformStyleListChange(*doc, std::move(info));
            // Find() reads the document's list, so this shows that the deletion has left the
            // working copy and reached the document. The info has been moved away by now, and
            // neither it nor the reference list is used again in this case.
            EXPECT_LT(Find(u"Body"), 0);
            EXPECT_EQ(StyleOf(0), Find(u"Quote"));
            // Besides checking undo, this brings Body back for the next case, which looks it up
            // again.
            doc->UndoAll();
            EXPECT_GE(Find(u"Body"), 0);
            EXPECT_EQ(StyleOf(0), Find(u"Quote"));
        }
        if (c.answer == kYes) {
            // With Yes the whole branch goes: Body (2), Quote (3) and Small Quote (4).
            EXPECT_EQ(info->deleted, (std::vector<std::int32_t>{2, 3, 4}));
            EXPECT_EQ(index, list.FindStyle(u"Normal")) << "the base is selected next";
        }
    }
}

// The three queued answers serve the three calls in turn: OK closes the refusal for Normal, No
// leaves Small Quote in place, and Yes deletes it.
TEST_F(StyleDialogsTest, TheDefaultStyleIsNeverDeletedAndALoneStyleIsConfirmed) {
    auto info = panels::BeginStyleListInfo(*doc);
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDOK, kNo, kYes});
    std::int32_t index = Find(u"Normal");
    EXPECT_FALSE(panels::DeleteStyle(*info, index, false));
    index = Find(u"Small Quote");
    EXPECT_FALSE(panels::DeleteStyle(*info, index, false)) << "No counts as Cancel";
    // The refused deletion left index alone, so it still means Small Quote and can be used for a
    // second try.
    EXPECT_TRUE(panels::DeleteStyle(*info, index, false));
    ASSERT_EQ(driver.MessageDialogs().size(), 3u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "Style \"Normal\" is the default style and cannot be deleted.");
    EXPECT_EQ(driver.MessageDialogs()[1].Text, "Are you sure that you want to delete style \"Small Quote\"?");
    // After a deletion index holds the deleted style's base, here Quote.
    EXPECT_EQ(index, info->styles->FindStyle(u"Quote"));
}

TEST_F(StyleDialogsTest, ValidationRefusesNamesEqualButForCaseAndAsksAboutSharedHotKeys) {
    auto info = panels::BeginStyleListInfo(*doc);
    model::TStyleList& list = *info->styles;
    // Written straight into the working list, past the editor, which would have refused the name.
    // Body (2) now collides with Quote (3) when case is ignored.
    list[Find(u"Body")].displayName = u"QUOTE";
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDOK});
    std::vector<std::int32_t> edited;
    // The callback stands in for opening the style editor and records the number it is asked for.
    // It changes nothing, so the clash remains and validation fails.
    EXPECT_FALSE(panels::ValidateStyleList(*info, [&](std::int32_t j) { edited.push_back(j); }));
    EXPECT_EQ(edited, (std::vector<std::int32_t>{Find(u"Quote")})) << "the editor opens on the second";
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_NE(driver.MessageDialogs()[0].Text.find("several styles with the same \"QUOTE\" name"), std::string::npos);

    list[Find(u"Body")].displayName = u"Body";
    list[1].hotKey = list[4].hotKey = 0x7004;  // Ctrl+F7
    // A shared hot key is a question, not an error: Cancel makes validation fail, and Ignore lets
    // the same list pass on the second call.
    driver.AnswerMessageDialogs({kCancel, kIgnore});
    EXPECT_FALSE(panels::ValidateStyleList(*info, nullptr));
    EXPECT_TRUE(panels::ValidateStyleList(*info, nullptr));
    // The driver keeps its messages over the whole test: one about the name, then one for each of
    // the two hot key questions.
    ASSERT_EQ(driver.MessageDialogs().size(), 3u);
    EXPECT_NE(driver.MessageDialogs()[1].Text.find("Styles \"Heading 1\" and \"Small Quote\" have same hot key"),
              std::string::npos)
        << driver.MessageDialogs()[1].Text;
}

TEST_F(StyleDialogsTest, TheStyleDialogOpensTheEditorOnADuplicateWithItsNameEditable) {
    // A file may bring names equal but for case; the second here is a built-in style.
    model::TStyle& second = Styles()[Find(u"Small Quote")];
    // Small Quote is number 4 and Body number 2, so with both called heading 2 the later one,
    // Small Quote, is the duplicate the editor opens on.
    second.baseName = second.displayName = u"heading 2";
    second.builtInId = 2;
    Styles()[Find(u"Body")].displayName = u"HEADING 2";
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("TEditStyleListForm", [&](FormDriver& f) {
        // The first OK fails validation and leads into the editor, whose handler renames the style
        // to "Title". With the clash gone, the second OK closes the dialog.
        f.PressOk();  // refused: the editor opens on the second "Heading 2"
        f.PressOk();
    });
    driver.OnModal("TEditStyleForm", [](FormDriver& f) {
        EXPECT_EQ(f.ReadText("NameEdt"), u"heading 2");
        EXPECT_TRUE(f.IsEnabled("NameEdt")) << "built-in, still editable";
        f.SetText("NameEdt", u"Title");
        f.PressOk();
    });
    // True in spite of the refused first OK, because the result is that of the OK that finally
    // closed the dialog.
    EXPECT_TRUE(panels::RunStyleDialog(*doc));
    EXPECT_GE(Find(u"Title"), 0);
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_NE(driver.MessageDialogs()[0].Text.find("same \"HEADING 2\" name"), std::string::npos)
        << driver.MessageDialogs()[0].Text;
}

// One editor session walks through five refusals and then succeeds. A refused OK leaves the editor
// open, so the handler can correct one field and press OK again, queuing an answer before each
// step that brings up a message.
TEST_F(StyleDialogsTest, TheEditorRefusesBadBasesNamesAndKeys) {
    auto info = panels::BeginStyleListInfo(*doc);
    const std::int32_t body = Find(u"Body");
    DialogDriver driver;
    driver.OnModal("TEditStyleForm", [&](FormDriver& f) {
        auto& form = *static_cast<panels::TEditStyleForm*>(f.Form());
        EXPECT_EQ(f.Form()->GetTextW(), u"Edit Style");
        driver.AnswerMessageDialogs({IDOK});
        // Small Quote is based on Quote and Quote on Body, so making it the base of Body would
        // close a loop. The refusal comes as soon as the entry is chosen, without OK.
        f.Choose("BasedOnCmbBx", u"Small Quote");
        EXPECT_EQ(form.BasedOnCmbBx->GetSelectedTextW(), u"Normal") << "the old base shown again";
        // One character more than the 255 the message allows.
        f.SetText("NameEdt", std::u16string(256, u'x'));
        driver.AnswerMessageDialogs({IDOK});
        f.PressOk();
        // Differs from the existing style "Quote" just in case, which still counts as the same
        // name.
        f.SetText("NameEdt", u"quote");
        driver.AnswerMessageDialogs({IDOK});
        f.PressOk();
        f.SetText("NameEdt", u"Body Text");
        form.HotKey->SetHotKey(0x7302);  // Alt+F4: reserved
        driver.AnswerMessageDialogs({IDOK});
        f.PressOk();
        EXPECT_EQ(form.HotKey->HotKey(), 0u) << "the old key put back";
        (*info->styles)[1].hotKey = 0x7704;
        // Heading 1 (1) was given this same key in the working list on the line before, so the
        // clash is found in the list being edited, not in the document.
        form.HotKey->SetHotKey(0x7704);
        driver.AnswerMessageDialogs({IDOK});
        f.PressOk();
        form.HotKey->SetHotKey(0x7604);  // Ctrl+F7: free
        f.PressOk();
    });
    // The editor changes this detached copy. Body's number is passed along with it, so that the
    // checks know which entry of the list is being edited.
    std::unique_ptr<model::TStyle> copy = model::TStyle::CreateCopy(info->styles.get(), (*info->styles)[body]);
    EXPECT_TRUE(panels::EditStyle(*info, *copy, body, 0));
    EXPECT_EQ(copy->displayName, u"Body Text");
    EXPECT_EQ(copy->hotKey, 0x7604);
    const auto& messages = driver.MessageDialogs();
    // Five refusals and no more: the last OK, with a valid name and a free key, passes without a
    // message.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].Text,
              "Style \"Small Quote\" is derived from style \"Body\" and cannot be specified as base style for style "
              "\"Body\".");
    EXPECT_EQ(messages[1].Text, "Style name cannot be longer than 255 characters.");
    EXPECT_EQ(messages[2].Text, "Style \"quote\" is already present in the style list.");
    EXPECT_NE(messages[3].Text.find("hot key is reserved"), std::string::npos);
    EXPECT_NE(messages[4].Text.find("is already assigned to style \"Heading 1\" in the style list"), std::string::npos)
        << messages[4].Text;
}

// Runs the import dialog three times: a confirmed import that reaches the document, one cancelled
// at the question about replacing a style, and one whose remembered source no longer exists. The
// second run depends on the first, which brings the style Base into the document.
TEST_F(StyleDialogsTest, ImportRefusesNothingTickedAndBringsMissingBasesAlong) {
    auto source = std::make_unique<model::TDoc>(false);
    const char* rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1\\sbasedon0\\fs28 Base;}"
        "{\\s2\\sbasedon1\\i Child;}}\\pard Text\\par}";
    files::OpenContext open(*source, rtf, std::char_traits<char>::length(rtf));
    ASSERT_TRUE(files::ReadRtf(open));
    doc->fileName = u"/docs/destination.rtf";
    panels::ImportStylesSources sources;
    // The destination is offered on purpose, to show that the dialog filters it out.
    sources.list = [] {
        return std::vector<std::u16string>{u"/docs/destination.rtf", u"/docs/a.rtf", u"/docs/b.rtf"};
    };
    // Hands out a plain pointer and leaves the owning parameter untouched, because the test keeps
    // the source document. For a.rtf it returns null, which stands for a document that could not
    // be loaded.
    sources.load = [&](const std::u16string& path, std::unique_ptr<model::TDoc>&) -> model::TDoc* {
        return path == u"/docs/b.rtf" ? source.get() : nullptr;
    };
    sources.rowText = [](const std::u16string& path) { return path; };
    panels::SetImportStylesSources(sources);
    Options().ImportStylesFile = u"/docs/b.rtf";

    auto info = panels::BeginStyleListInfo(*doc);
    const int before = info->styles->Count();
    DialogDriver driver;
    driver.OnModal("TImportStylesForm", [&](FormDriver& f) {
        auto& form = *static_cast<panels::TImportStylesForm*>(f.Form());
        EXPECT_EQ(form.Paths, (std::vector<std::u16string>{u"/docs/a.rtf", u"/docs/b.rtf"})) << "never the destination";
        // b.rtf is third in the list of sources, but with the destination filtered out the rows
        // are a.rtf (0) and b.rtf (1).
        EXPECT_EQ(f.Selection("DocLstBx"), 1) << "the source confirmed last time";
        // Normal, Base and Child, the three styles of the source document.
        ASSERT_EQ(form.StyleLstBx->Items.GetCount(), 3);
        // With nothing ticked OK is refused and the dialog stays open, so the handler can tick a
        // style and press OK again.
        driver.AnswerMessageDialogs({IDOK});
        f.PressOk();
        EXPECT_EQ(driver.MessageDialogs().back().Text, "Please select the styles to be imported.");
        // Just Child is ticked. Its base, the style Base, is missing in the destination and has to
        // come along.
        form.StyleLstBx->SetChecked(form.StyleLstBx->Items.IndexOfWide(u"Child"), 1);
        f.PressOk();
    });
    std::int32_t index = -1;
    ASSERT_TRUE(panels::ImportStylesIntoList(*info, index));
    const model::TStyleList& list = *info->styles;
    EXPECT_EQ(list.Count(), before + 2) << "Child and its missing base";
    const std::int32_t child = list.FindStyle(u"Child");
    ASSERT_GE(child, 0);
    // The base is followed by number within the destination's list, so this shows that basedOn was
    // translated from the source's numbering.
    EXPECT_EQ(list[list[child].basedOn].displayName, u"Base");
    // The old count is the number of the first style added, so the selection moves to the start of
    // the imported ones.
    EXPECT_EQ(index, before);
    EXPECT_EQ(list[child].Work().index, -1);
    panels::PerformStyleListChange(*doc, std::move(info));
    EXPECT_GE(Find(u"Child"), 0);
    EXPECT_EQ(editing::OperationCount(*doc), 1);

    // Cancel at the question about a style of the same name leaves the list as it was.
    std::vector<std::string> questions;
    // Replaces the question about a style of the same name by one that records its text and
    // answers Cancel. It captures the local questions by reference and is therefore taken out
    // again straight after the import.
    model::StyleServices services;
    services.askReplace = [&](const std::string& question) {
        questions.push_back(question);
        return model::StyleReplaceAnswer::Cancel;
    };
    model::SetStyleServices(services);
    // Taken from the document after the first import, so this list already contains Base and
    // ticking Base in the dialog must raise the question.
    auto replacing = panels::BeginStyleListInfo(*doc);
    const int count = replacing->styles->Count();
    driver.OnModal("TImportStylesForm", [&](FormDriver& f) {
        auto& form = *static_cast<panels::TImportStylesForm*>(f.Form());
        form.StyleLstBx->SetChecked(form.StyleLstBx->Items.IndexOfWide(u"Base"), 1);
        f.PressOk();
    });
    EXPECT_FALSE(panels::ImportStylesIntoList(*replacing, index));
    model::SetStyleServices({});
    EXPECT_EQ(replacing->styles->Count(), count);
    EXPECT_TRUE(replacing->changed.empty());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("Replace style \"Base\""), std::string::npos);

    // Reopened with the remembered source gone: the first row.
    Options().ImportStylesFile = u"/docs/gone.rtf";
    auto again = panels::BeginStyleListInfo(*doc);
    // The remembered path matches neither a.rtf nor b.rtf, so row 0 is selected.
    driver.OnModal("TImportStylesForm", [&](FormDriver& f) {
        EXPECT_EQ(f.Selection("DocLstBx"), 0);
        f.PressCancel();
    });
    EXPECT_FALSE(panels::ImportStylesIntoList(*again, index));
}

// Needs neither a document nor a form: the check follows the basedOn numbers of a bare list.
TEST(StyleRebasing, ADropIsAllowedOnlyOnAStyleThatIsNeitherItsBaseNorItsDescendant) {
    model::TStyleList list;
    for (int i = 0; i < 5; ++i)
        list.Add(std::make_unique<model::TStyle>(&list));
    // 0 <- 1 <- 2 <- 3, 0 <- 4
    list[1].basedOn = 0;
    list[2].basedOn = 1;
    list[3].basedOn = 2;
    list[4].basedOn = 0;
    // d is the style dragged and t the one it is dropped on. On 1, style 2 is refused because 1 is
    // already its base; 1 on 3 is refused because 3 leads through 2 back to 1. Style 3 may go on
    // 0, which is an ancestor but not its direct base. A target of -1 means no style.
    struct Case {
        int d, t;
        bool allowed;
    } cases[] = {{2, 1, false}, {1, 3, false}, {1, 2, false}, {2, 2, false}, {2, -1, false},
                 {2, 4, true},  {4, 3, true},  {3, 0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(panels::CanRebaseStyle(list, c.d, c.t), c.allowed) << c.d << " on " << c.t;
    // A based-on loop read from a file does not hang the check.
    list[0].basedOn = 3;
    // The bases now run in a circle, 0 to 3 to 2 to 1 and back to 0. From style 4 the chain is 4,
    // 0, 3, 2, 1, so 4 has become a descendant of 1 and the drop is refused.
    EXPECT_FALSE(panels::CanRebaseStyle(list, 1, 4));
}

}  // namespace

namespace {

// A key held by a command is offered and taken at once on Yes; a symbol's key is found after
// the commands; No keeps the key where it was and puts the style's old key back.
TEST_F(StyleDialogsTest, KeysOfCommandsAndSymbolsAreOfferedAndTakenOnYes) {
    // The command manager is created before the hot key manager and destroyed after it.
    commands::CreateCommandManager();
    commands::CreateHotKeyManager();
    commands::THotKeyManager& keys = commands::HotKeyManager();
    commands::HotKeyCode commandKey = 0;
    // Takes the first default key that is not reserved, has nothing above its low 16 bits and is
    // held by a command right now. Zero serves as "none found yet" and ends the test at the
    // assertion below if it remains.
    for (std::size_t i = 0; i < keys.defaultKeys.size() && !commandKey; ++i)
        if (!commands::THotKeyManager::IsReservedHotKey(keys.defaultKeys[i]) && (keys.defaultKeys[i] >> 16) == 0 &&
            keys.FindCommand(keys.defaultKeys[i]) >= 0)
            commandKey = keys.defaultKeys[i];
    ASSERT_NE(commandKey, 0u);
    // Remembered now, because once the style has taken the key FindCommand no longer leads to this
    // command, and its hint is needed for the last check.
    const commands::CommandId holder = keys.FindCommand(commandKey);
    const commands::HotKeyCode symbolKey = commands::MakeHotKey(commands::kCtrlBit | commands::kAltBit, 'Q');
    // Commands are searched before symbols, so a command holding this key would hide the symbol
    // the test is about.
    ASSERT_LT(keys.FindCommand(symbolKey), 0);
    // Three fields separated by tabs: the font name, the character number and the key. The message
    // turns them into "'Symbol' symbol #65".
    keys.symbolKeys = {"Symbol\t65\t" + std::to_string(symbolKey)};

    auto info = panels::BeginStyleListInfo(*doc);
    const std::int32_t body = Find(u"Body");
    DialogDriver driver;
    driver.OnModal("TEditStyleForm", [&](FormDriver& f) {
        auto& form = *static_cast<panels::TEditStyleForm*>(f.Form());
        form.HotKey->SetHotKey(symbolKey);
        // No leaves the editor open with the key field reset to the style's old value, 0, so
        // another key can be tried in the same session.
        driver.AnswerMessageDialogs({kNo});
        f.PressOk();
        EXPECT_EQ(form.HotKey->HotKey(), 0u) << "No refuses and puts the old key back";
        form.HotKey->SetHotKey(commandKey);
        driver.AnswerMessageDialogs({kYes});
        f.PressOk();
    });
    std::unique_ptr<model::TStyle> copy = model::TStyle::CreateCopy(info->styles.get(), (*info->styles)[body]);
    EXPECT_TRUE(panels::EditStyle(*info, *copy, body, 0));
    EXPECT_EQ(static_cast<commands::HotKeyCode>(copy->hotKey), commandKey);
    // The key is taken from the command while the style is still a detached copy that has not been
    // put into any list.
    EXPECT_LT(keys.FindCommand(commandKey), 0) << "the command lost its key at once";
    EXPECT_EQ(keys.symbolKeys.size(), 1u) << "the symbol kept its key after No";
    const auto& messages = driver.MessageDialogs();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].Text.find("'Symbol' symbol #65"), std::string::npos) << messages[0].Text;
    EXPECT_NE(messages[1].Text.find("Would you like to reassign this hot key to style \"Body\"?"), std::string::npos);
    EXPECT_NE(messages[1].Text.find(commands::CommandManager().GetCommandHint(holder, 2)), std::string::npos);
    commands::DestroyHotKeyManager();
    commands::DestroyCommandManager();
}

}  // namespace

namespace {

// Selecting a style's paragraphs in a table: a cell's last paragraph keeps its end mark out
// unless every paragraph of the cell has the style.
TEST_F(StyleDialogsTest, SelectingAStylesParagraphsLeavesAPartCellsEndMarkOut) {
    commands::CreateCommandManager();
    // Makes paragraph 0 "one" and paragraph 1 "two" in the first cell, and paragraph 2 "x" in the
    // second.
    auto table = editing_test::MakeTableDoc({"one/two|x"});
    docwindow::SetActiveDocument(table.get());
    panels::TStylePanel panel(main);
    // The table document takes over the styles of kStyles, so that style 1, which the test gives
    // to paragraphs 1 and 2, exists in its list.
    table->styleList->AssignFrom(*doc->styleList);
    panels::BuildStylesPage(panel, table.get());
    ASSERT_GT(panel.Styles->Count(), 1);
    // "two" ends the first cell, whose "one" keeps style 0; "x" is a whole cell.
    for (int p : {1, 2})
        model::SetParFormatAttr(table->Paragraph(p)->format, model::ParAttr::Style, 1);
    panel.SelectStyle(1);
    EXPECT_EQ(panels::SelectStyleParagraphs(panel, false), 2);
    ASSERT_EQ(table->selection->Count(), 2);
    // Paragraph 1 shares its cell with "one", which has another style, so the range stops one
    // position short of the paragraph's length. Paragraph 2 fills its cell alone, and the next
    // check expects its full length.
    EXPECT_EQ(table->selection->GetRange(0).end.offset, table->ParLength(1) - 1);
    EXPECT_EQ(table->selection->GetRange(1).end.offset, table->ParLength(2));
    // The table document is local and is destroyed at the end of the test, so it must not stay
    // registered as active.
    docwindow::SetActiveDocument(nullptr);
}

TEST_F(StyleDialogsTest, TheStylesPagePreviewsSelectsAndRebasesStyles) {
    commands::CreateCommandManager();
    auto* panel = new panels::TStylePanel(main);
    panel->SetParent(main);
    panel->SetBounds(0, 0, 220, 400);
    Styles()[Find(u"Body")].hotKey = 0x7604;  // Ctrl+F7
    panels::ViewOf(*doc).style.clear();
    panels::BuildStylesPage(*panel, doc.get());
    gui.RunUntilIdle();
    EXPECT_EQ(panel->SelectedStyle(), Find(u"Quote")) << "the caret paragraph's style";
    EXPECT_EQ(panel->PreviewText(Find(u"Body")), u"Body (" + Utf8ToWide(commands::THotKeyManager::KeyText(0x7604)) + u")");
    EXPECT_EQ(panel->PreviewText(Find(u"Quote")), u"Quote");

    // Sizes previewed within 4 and 14 points.
    model::TStyle& big = Styles()[Find(u"heading 1")];
    // Sizes are counted in half points: 144 is 72 points and is shown as 28, or 14 points; 4 is 2
    // points and is raised to 8, or 4 points; 20 lies in between and stays.
    for (auto [size, shown] : {std::pair{144, 28}, {4, 8}, {20, 20}}) {
        big.format[model::CharSlot::Size] = size;
        EXPECT_EQ(panels::StylePreviewCharFormat(big)[model::CharSlot::Size], shown) << size;
    }

    // Selecting a style's paragraphs: one for Quote, none for Normal.
    EXPECT_EQ(panels::SelectStyleParagraphs(*panel, true), 1);
    panel->SelectStyle(Find(u"Normal"));
    EXPECT_EQ(panels::SelectStyleParagraphs(*panel, true), 0);

    // Drops refused on a descendant, the current base and the expand boxes; an allowed one is
    // one undo step.
    const std::int32_t body = Find(u"Body"), quote = Find(u"Quote"), small = Find(u"Small Quote");
    // Small Quote descends from Body through Quote, so this drop would make a loop.
    EXPECT_FALSE(panel->DropStyle(body, small));
    EXPECT_FALSE(panel->DropStyle(quote, body));
    // The complement of a style's number stands for the expand box of its row: for Body (2) it is
    // -3, which cannot be mistaken for a style.
    EXPECT_FALSE(panel->DropStyle(quote, ~body));
    EXPECT_EQ(editing::OperationCount(*doc), 0);
    EXPECT_TRUE(panel->DropStyle(small, Find(u"heading 1")));
    EXPECT_EQ(Styles()[Find(u"Small Quote")].basedOn, Find(u"heading 1"));
    EXPECT_EQ(editing::OperationCount(*doc), 1);
    doc->UndoAll();
    EXPECT_EQ(Styles()[Find(u"Small Quote")].basedOn, Find(u"Quote"));

    // Update Style to Match Selection redefines the highlighted style from the selection; it
    // does not apply that style to the selected paragraph.
    doc->UndoAll();
    doc->SetSelection(0, 0, 0, 5, 0);
    panel->SelectStyle(Find(u"Body"));
    // Cleared beforehand, since an earlier step may have set it; the check after the command then
    // proves that the command itself sets it.
    commands::CommandManager().flags &= ~std::uint32_t{commands::CommandFlag::StylesChanged};
    ASSERT_TRUE(panels::StylePanelCommand(9609));
    EXPECT_EQ(StyleOf(0), Find(u"Quote"));
    // The style box is told to list the changed style.
    EXPECT_TRUE(commands::CommandManager().flags & commands::CommandFlag::StylesChanged);
    // Deleted here, although the main form owns it, so that it is gone before the command manager
    // is destroyed.
    delete panel;
    commands::DestroyCommandManager();
}

// With popup descriptions on, the list's tip describes the style of the row under the pointer
// and is asked for again after 300 ms, so that it follows the pointer from row to row.
TEST_F(StyleDialogsTest, TheStylesListDescribesTheRowUnderThePointer) {
    commands::CreateCommandManager();
    auto* panel = new panels::TStylePanel(main);
    panel->SetParent(main);
    panel->SetBounds(0, 0, 220, 400);
    panels::BuildStylesPage(*panel, doc.get());
    panel->ViewButtonClick(true);
    gui.RunUntilIdle();
    ASSERT_GE(panel->List->Items.GetCount(), 2);
    // Sends the list the request for a tip with the pointer five pixels inside the given row, and
    // returns the tip's text and data. The delay and the wrap width, one and a half times the
    // list's width, are checked on each call, so they hold with descriptions switched off as well.
    auto hintAt = [&](int row) {
        const RECT rect = panel->List->ItemRect(row);
        THintInfo info;
        info.ClientCursor = POINT{rect.left + 5, rect.top + 5};
        // A leftover text, so that an empty tip has to be written by the handler and cannot pass
        // just because nothing was touched.
        info.Text = "stale";
        EXPECT_EQ(panel->List->Deliver(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
        EXPECT_EQ(info.AskAgainAfter, 300);
        EXPECT_EQ(info.WrapWidth, panel->List->Width() * 3 / 2);
        return std::pair{info.Text, info.Data};
    };
    // Each row carries its style's number in its object pointer, so the row order need not match
    // the order of the style list.
    auto styleOf = [&](int row) {
        return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(panel->List->Items.GetObject(row)));
    };
    // This bit of GeneralFlags switches the popup descriptions on; TearDown restores the saved
    // flags.
    Options().GeneralFlags |= 0x800;
    for (int row : {0, 1}) {
        const model::TStyle& style = (*panel->Styles)[styleOf(row)];
        // The data is the address of the style itself, which tells two rows apart even if their
        // descriptions should read the same.
        EXPECT_EQ(hintAt(row), std::pair(WideToUtf8(style.Describe(true)), static_cast<const void*>(&style))) << row;
    }
    Options().GeneralFlags &= ~0x800u;
    EXPECT_EQ(hintAt(0).first, "");
    delete panel;
    commands::DestroyCommandManager();
}

}  // namespace

namespace {

// The style list has the focus when the dialog opens, and Return there is OK.
TEST_F(StyleDialogsTest, ReturnClosesTheStyleDialogWithOk) {
    DialogDriver driver;
    driver.OnModal("TEditStyleListForm", [&](FormDriver& f) {
        // Checked first, because the key goes to the focused control and the test is about Return
        // pressed in the tree.
        EXPECT_EQ(ControlOfWindow(GetFocus()), ListForm(f).Tree);
        f.PressKey(VK_RETURN);
    });
    EXPECT_TRUE(panels::RunStyleDialog(*doc));
}

}  // namespace

namespace {

// Lists chosen in the List dialog of the style editor go back on Cancel; on OK the style takes
// the edited list with the other styles in one undo step. The same through the Style dialog and
// through the Formatting page's style link, which opens the style editor alone.
TEST_F(StyleDialogsTest, ListsChosenThroughTheStyleEditorFollowTheStyleDialog) {
    // Both routes share the handlers below; what differs is the outermost dialog, whose OK or
    // Cancel decides whether the edited list is kept.
    for (bool fromReport : {false, true}) {
        SCOPED_TRACE(fromReport ? "Formatting page" : "Style dialog");
        // A fresh document for each route, so that the operation count at the end covers that
        // route alone.
        OpenStyles();
        auto list = std::make_unique<model::TAutoList>();
        // Kept as a plain pointer because the document takes ownership on the next line. The style
        // refers to the list by its handle, not by this pointer.
        model::TAutoList* own = list.get();
        doc->lists.push_back(std::move(list));
        const int quote = Find(u"Quote");
        model::SetParFormatAttr(Styles()[quote].parFormat, model::ParAttr::List, static_cast<std::int32_t>(own->Handle()));
        const std::size_t listsBefore = doc->lists.size();
        // The Formatting page opens the style editor through this hook. It is cleared after both
        // rounds, so that it does not stay set for other tests.
        panels::SetRevealStyleEditor(&panels::EditStyle);
        // Cancel comes before OK, so the OK round also shows that the cancelled one left no
        // changed list behind.
        for (bool confirm : {false, true}) {
            DialogDriver driver;
            if (!fromReport)
                driver.OnModal("TEditStyleListForm", [&](FormDriver& f) {
                    f.Click("EditBtn");  // opens on Quote, the cursor paragraph's style
                    confirm ? f.PressOk() : f.PressCancel();
                });
            driver.OnModal("TEditStyleForm", [&](FormDriver& f) {
                f.Click("ListBtn");
                // Through the Style dialog the editor is confirmed in both rounds, so it is the
                // outer Cancel that has to put the list back. From the Formatting page the editor
                // is the outermost dialog and is cancelled itself.
                confirm || !fromReport ? f.PressOk() : f.PressCancel();
            });
            // The list dialog is confirmed in both rounds, so the new start value always gets as
            // far as the style editor.
            driver.OnModal("TListForm", [](FormDriver& f) {
                f.SetText("StartAtUpDnEdt", u"7");
                f.PressOk();
            });
            if (fromReport)
                panels::RevealLinkAction(*doc, 60, quote, {}, false);
            else
                EXPECT_EQ(panels::RunStyleDialog(*doc), confirm);
            // The handle is read again in each round, because a confirmed edit gives the style a
            // different list instead of changing the old one.
            const auto handle = static_cast<std::uint32_t>(model::GetParFormatAttr(Styles()[quote].parFormat, model::ParAttr::List));
            model::TAutoList* now = model::ListFromHandle(handle);
            ASSERT_NE(now, nullptr) << confirm;
            EXPECT_EQ(now->Level(0).start, confirm ? 7 : 1) << confirm;
            // Still 1 after OK as well, when the style's list starts at 7: the edit was made on
            // another list, which lets undo return to this one.
            EXPECT_EQ(own->Level(0).start, 1) << "the document's own list is not changed behind the undo history";
        }
        panels::SetRevealStyleEditor(nullptr);
        // The cancelled round records nothing, and the confirmed one puts the changed style and
        // its list into one operation.
        EXPECT_EQ(editing::OperationCount(*doc), 1);
        doc->UndoAll();
        EXPECT_EQ(static_cast<std::uint32_t>(model::GetParFormatAttr(Styles()[quote].parFormat, model::ParAttr::List)),
                  own->Handle())
            << "undo gives the style its list back";
        // At least as many lists as before: the original must not be lost, while the list added by
        // the edit may remain after undo.
        EXPECT_GE(doc->lists.size(), listsBefore);
    }
}

}  // namespace
