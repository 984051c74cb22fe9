// Index: the INDEX code the options make, and the dialog reading a code back, its enabled
// controls, the "Auto" columns, the bookmark check and the remembered layout, driven by script.
#include "dialogs/references/Index.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "framework/controls/Panels.h"
#include "framework/controls/ScrollingControls.h"
#include "framework/testing/DialogDriver.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

TEST(IndexInstruction, TheOptionsGiveTheSwitchesInOrder) {
    auto make = [](int columns, bool runIn, bool right, int leader, bool headings) {
        model::TIndexOptions o;
        o.columns = columns;
        o.runIn = runIn;
        o.rightAlignPageNumbers = right;
        o.leader = static_cast<std::uint8_t>(leader);
        o.headings = headings;
        o.language = 1033;
        return o;
    };
    const struct {
        model::TIndexOptions options;
        bool columnsAllowed;
        std::u16string code;
    } cases[] = {
        {make(0, false, true, 3, false), true, u"INDEX \\e \"\t\" \\y4 \\z \"1033\""},
        {make(2, false, true, 0, true), true, u"INDEX \\c \"2\" \\h \"A\" \\e \"\t\" \\y1 \\z \"1033\""},
        {make(2, false, false, 1, false), false, u"INDEX \\z \"1033\""},        // in a table: no \c
        {make(3, true, true, 1, false), true, u"INDEX \\c \"3\" \\r \\z \"1033\""},  // run-in: no \e, \y
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogs::BuildIndexInstruction(c.options, c.columnsAllowed, true), c.code);

    // The full form adds the trimmed, escaped identifier and bookmark; the short one does not.
    model::TIndexOptions o = make(0, false, false, 1, true);
    o.identifier = u" a\"b ";
    o.bookmark = u"  intro ";
    EXPECT_EQ(dialogs::BuildIndexInstruction(o, true, true), u"INDEX \\h \"A\" \\f \"a\\\"b\" \\b intro \\z \"1033\"");
    EXPECT_EQ(dialogs::BuildIndexInstruction(o, true, false), u"INDEX \\h \"A\" \\z \"1033\"");
    // The code reads back as the same options.
    model::TIndexOptions back;
    model::ParseIndexArgs(dialogs::BuildIndexInstruction(o, true, true), back);
    EXPECT_EQ(back.identifier, u"a\"b");
    EXPECT_EQ(back.bookmark, u"intro");
    EXPECT_EQ(back.headings, 1);
    // The preview shows the section's columns for "Auto".
    EXPECT_EQ(dialogs::BuildIndexInstruction(make(0, true, false, 1, false), true, false, 2),
              u"INDEX \\c \"2\" \\r \\z \"1033\"");
}

class IndexDialogTest : public dialogs_test::DialogWorld {};

TEST_F(IndexDialogTest, TheDialogReadsTheCodeBackAndChecksTheBookmark) {
    model::TDoc& doc = OpenCorpusDocument();
    commands::Shell().SetIndexInstruction(u"INDEX");
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("TIndexForm", [&](FormDriver& f) {
        EXPECT_TRUE(f.IsChecked("IndentedBtn"));
        EXPECT_TRUE(f.IsChecked("AlignNumChkBx"));
        EXPECT_EQ(f.ReadText("TabLeaderCmbBx"), u"----------");
        EXPECT_EQ(f.ReadText("ColUpDnEdt"), u"Auto");
        EXPECT_EQ(f.ReadText("IDCmbBx"), u"x");
        // The preview is a whole sample page that scrolls in its box.
        auto& form = *static_cast<dialogs::TIndexForm*>(f.Form());
        ASSERT_NE(form.PreviewBox, nullptr);
        EXPECT_EQ(form.PreviewImg->Parent(), form.PreviewBox);
        EXPECT_GT(form.PreviewImg->Height(), 4 * form.PreviewBox->Height());
        EXPECT_LT(form.PreviewImg->Width(), form.PreviewBox->Width()) << "room for the vertical scroll bar";
        // Exactly as wide as the box's client area beside its vertical bar: no horizontal bar.
        const RECT client = form.PreviewBox->ClientArea();
        EXPECT_EQ(form.PreviewImg->Width(), client.right - client.left);
        f.Click("RunInBtn");
        EXPECT_FALSE(f.IsEnabled("AlignNumChkBx"));
        EXPECT_FALSE(f.IsEnabled("TabLeaderCmbBx"));
        f.Click("IndentedBtn");
        EXPECT_TRUE(f.IsEnabled("TabLeaderCmbBx"));
        f.Choose("TabLeaderCmbBx", u"_____");
        f.SetText("ColUpDnEdt", u"2");
        f.SetText("BookmarkCmbBx", u"  nowhere ");
        f.PressOk();
        EXPECT_TRUE(f.Form()->Visible) << "refused";
        f.SetText("BookmarkCmbBx", u"");
        f.SetChecked("HChkBx", true);
        f.PressOk();
    });
    std::u16string code = u"INDEX \\e \"\t\" \\y3 \\f \"x\" \\z \"1033\"";
    commands::CommandManager().flags |= commands::CommandFlag::NewIndex;
    const bool ok = dialogs::ShowIndexDialog(doc, code);
    commands::CommandManager().flags &= ~static_cast<std::uint32_t>(commands::CommandFlag::NewIndex);
    ASSERT_TRUE(ok);
    EXPECT_EQ(code, u"INDEX \\c \"2\" \\h \"A\" \\e \"\t\" \\y4 \\f \"x\" \\z \"1033\"");
    // A new index remembers its layout without the identifier.
    EXPECT_EQ(commands::Shell().IndexInstruction(), u"INDEX \\c \"2\" \\h \"A\" \\e \"\t\" \\y4 \\z \"1033\"");
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "The \"nowhere\" bookmark could not be found in this document.");

    // Modifying an index remembers nothing; Cancel leaves the code as it was.
    driver.OnModal("TIndexForm", [&](FormDriver& f) {
        f.SetText("ColUpDnEdt", u"0");
        EXPECT_EQ(f.ReadText("ColUpDnEdt"), u"Auto");
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowIndexDialog(doc, code));
    EXPECT_EQ(code, u"INDEX \\c \"2\" \\h \"A\" \\e \"\t\" \\y4 \\f \"x\" \\z \"1033\"");
    commands::Shell().SetIndexInstruction(u"INDEX");
}

}  // namespace
