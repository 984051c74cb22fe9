// Page Numbering Format driven by script: the style list, continuing against starting at a
// number, and no change when OK changes nothing.
#include "dialogs/references/PageNumFrm.h"
#include "dialogs/references/PgnFmtFrm.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "dialogs/DialogServices.h"
#include "editing/Formatting.h"
#include "editing/UndoHistory.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "editing/sections/HeaderFooterStories.h"
#include "editing/sections/PageNumbers.h"
#include "editing/sections/PageSettings.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/HeadersFooters.h"
#include "model/Selection.h"
#include "shell/settings/Options.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// Checks the page number dialogs at two levels. The first tests hand plain values to a dialog and
// compare what OK or Cancel leaves in them; the last runs the whole command, which remembers the
// choices in the options, creates the footers, puts the fields in and must undo as one step. Tests
// that go through the command layer call InstallDialogs first and FreeDialogs at the end.
class PageNumbersTest : public dialogs_test::DialogWorld {};

TEST_F(PageNumbersTest, ContinuingOrStartingAtANumber) {
    // The low byte of the format is the position in the style list, and a start of -1 means the
    // numbering continues. 0x1200 therefore opens on entry 0 with ContBtn checked and an empty
    // number field.
    dialogs::PageNumbering numbering{0x1200, -1};
    DialogDriver driver;
    driver.OnModal("Page Numbering Format", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TPgnFmtForm*>(f.Form());
        EXPECT_EQ(form.CmbBx->Items.GetWide(0), u"1, 2, 3, 4, 5, 6, 7, ...");
        EXPECT_EQ(form.CmbBx->Items.GetWide(3), u"i, ii, iii, iv, v, vi, vii, ...");
        EXPECT_EQ(f.Selection("CmbBx"), 0);
        EXPECT_TRUE(f.IsChecked("ContBtn"));
        EXPECT_EQ(f.ReadText("InitNumUpDnEdt"), u"");
        f.Click("RestartBtn");
        EXPECT_EQ(f.ReadText("InitNumUpDnEdt"), u"1");
        // Restarting offers 1. The first step down gives 0 and the second changes nothing, since 0
        // is the lowest start.
        f.Spin("InitNumUpDnEdt", -1);
        f.Spin("InitNumUpDnEdt", -1);
        EXPECT_EQ(f.ReadText("InitNumUpDnEdt"), u"0");
        f.Choose("CmbBx", 3);
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowPageNumberFormatDialog(numbering));
    EXPECT_EQ(numbering.format, 0x1203) << "the bytes above the style pass through";
    // 0 is a real start number, distinct from the -1 that means continuing.
    EXPECT_EQ(numbering.start, 0);

    // Typing a number while continuing starts the numbering there.
    driver.OnModal("Page Numbering Format", [&](FormDriver& f) {
        // The numbering still holds start 0 from the first run, so the dialog opens on restarting;
        // continuing has to be clicked first for the typed 7 to have something to switch.
        f.Click("ContBtn");
        f.SetText("InitNumUpDnEdt", u"7");
        EXPECT_TRUE(f.IsChecked("RestartBtn"));
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowPageNumberFormatDialog(numbering));
    EXPECT_EQ(numbering.start, 7);
}

TEST_F(PageNumbersTest, AnUnchangedFormatIsNotApplied) {
    dialogs::InstallDialogs();
    DialogDriver driver;
    driver.OnModal("Page Numbering Format", [&](FormDriver& f) { f.PressOk(); });
    std::uint8_t format = 2;
    std::int32_t start = -1;
    // OK alone is not enough for true: the call reports whether anything changed, so a caller can
    // skip an empty edit.
    EXPECT_FALSE(commands::Dialogs().PageNumberingFormat(format, start));
    driver.OnModal("Page Numbering Format", [&](FormDriver& f) {
        f.Choose("CmbBx", 4);
        f.PressOk();
    });
    EXPECT_TRUE(commands::Dialogs().PageNumberingFormat(format, start));
    EXPECT_EQ(format, 4);
    // Choosing another style must not start the numbering anew, so the start stays at -1.
    EXPECT_EQ(start, -1);
    dialogs::FreeDialogs();
}

// Insert Page Numbers opens on the placement (a byte beyond its choices reads as the default's)
// and stores the three choices on OK.
TEST_F(PageNumbersTest, InsertPageNumbersOpensOnThePlacement) {
    DialogDriver driver;
    driver.OnModal("Insert Page Numbers", [](FormDriver& f) {
        EXPECT_EQ(f.ReadText("PosCmbBx"), u"Bottom of page (Footer)");
        EXPECT_EQ(f.ReadText("AlignCmbBx"), u"Right");
        EXPECT_TRUE(f.IsChecked("FirstPageChkBx"));
        f.Choose("PosCmbBx", 0);
        f.Choose("AlignCmbBx", 4);
        f.SetChecked("FirstPageChkBx", false);
        f.PressOk();
    });
    // Position, alignment and number on the first page. The 7 lies beyond the alignment list, so
    // the dialog shows "Right" instead.
    dialogs::PageNumberPlacement placement{1, 7, 1};
    ASSERT_TRUE(dialogs::ShowPageNumbersDialog(placement));
    EXPECT_EQ(placement, (dialogs::PageNumberPlacement{0, 4, 0}));
    driver.OnModal("Insert Page Numbers", [](FormDriver& f) {
        f.Choose("AlignCmbBx", 0);
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowPageNumbersDialog(placement));
    // The script chose alignment 0 before it cancelled; the 4 stored by the first run must
    // survive.
    EXPECT_EQ(placement[1], 4);
}

// Insert > Page Numbers with "Outside" in the footers: a PAGE field right in the odd footer and
// left in the even one, odd-and-even pages on, all one undo step with the stories' creation.
TEST_F(PageNumbersTest, InsertPageNumbersNumbersTheFooters) {
    // The command needs all of these in place: the dialog, the creation of footer stories, and the
    // field, paragraph format and page setting operations it performs.
    dialogs::InstallDialogs();
    editing::InstallHeaderFooterStories();
    editing::InstallFieldOperations();
    editing::InstallFormatting();
    editing::InstallPageSettings();
    OpenCorpusDocument();
    document->cursor = {0, 0};
    // The options are global and the command writes to them, so they are saved here and put back
    // at the end.
    const auto saved = Options().InsPgNum;
    Options().InsPgNum = {1, 2, 1};
    DialogDriver driver;
    driver.OnModal("Insert Page Numbers", [](FormDriver& f) {
        f.Choose("AlignCmbBx", 4);
        f.PressOk();
    });
    ASSERT_FALSE(commands::IsPendingCommand(15750));
    commands::CommandManager().ExecuteCommand(15750);
    EXPECT_EQ(Options().InsPgNum, (std::array<std::uint8_t, 3>{1, 4, 1}));
    const model::TSection& section = *document->Section(0);
    EXPECT_EQ(section.pageSetup.oddAndEven, 1);
    // Outside means the outer edge of facing pages, so the alignment differs by footer: 2 is right
    // for the odd pages, 0 is left for the even ones.
    for (const auto& [slot, alignment] : {std::pair{model::HeaderSlot::Footer, 2}, std::pair{model::HeaderSlot::EvenFooter, 0}}) {
        int first = 0, last = -1;
        ASSERT_TRUE(document->GetHeaderFooterRange(section.headerFooter[slot], first, last)) << slot;
        // 33 is the PAGE field, looked for from the start of the footer's first paragraph.
        EXPECT_NE(editing::FindField(*document, {first, 0}, nullptr, model::FieldKind::Field, 33), nullptr) << slot;
        model::ParFormat format;
        document->GetFragmentParFormat(model::DocRange{{first, 0}, {first, 0}}, format);
        EXPECT_EQ(model::GetParFormatAttr(format, model::ParAttr::Alignment), alignment) << slot;
    }
    EXPECT_TRUE(editing::PageNumberStoriesReplaceable(*document, true)) << "numbers alone may be replaced";
    // Header/footer editing stays on, moved to the page's footer, with the caret inside it (not
    // left in a story whose editing has ended).
    ASSERT_TRUE(document->IsEditingHeaderFooter());
    const std::uint32_t edited = document->editedHeaderFooter;
    EXPECT_TRUE(edited == section.headerFooter[model::HeaderSlot::Footer] ||
                edited == section.headerFooter[model::HeaderSlot::EvenFooter]);
    int editedFirst = 0, editedLast = -1;
    ASSERT_TRUE(document->GetHeaderFooterRange(edited, editedFirst, editedLast));
    EXPECT_GE(document->cursor.paragraph, editedFirst);
    EXPECT_LE(document->cursor.paragraph, editedLast);

    // A footer with other text is left alone (the file flow tells the user why).
    int first = 0, last = -1;
    // The number field is already in this footer; another kind of field (code 31) is now added at
    // its start, so the footer no longer holds numbers alone.
    ASSERT_TRUE(document->GetHeaderFooterRange(section.headerFooter[model::HeaderSlot::Footer], first, last));
    document->SetSelection(first, 0, model::SelectFlag::Replace, 0, first);
    document->cursor = {first, 0};
    editing::InsertFieldArguments text;
    text.code = 31;
    document->PerformOperation(editing::EditAction::InsertField, &text);
    // The flag picks the footers when true and the headers when false. Only the footer gained
    // other content, so the headers may still be replaced.
    EXPECT_FALSE(editing::PageNumberStoriesReplaceable(*document, true));
    EXPECT_TRUE(editing::PageNumberStoriesReplaceable(*document, false));
    // Counted after the extra field went in, so an equal count later shows that the second run of
    // the command changed nothing.
    const int steps = editing::OperationCount(*document);
    driver.OnModal("Insert Page Numbers", [](FormDriver& f) { f.PressOk(); });
    commands::CommandManager().ExecuteCommand(15750);
    EXPECT_EQ(editing::OperationCount(*document), steps);
    // Takes back the extra field. The next Undo takes back the whole numbering, and with it the
    // footer stories and the odd-and-even setting; this works only because the refused command
    // added no step of its own.
    document->Undo(true);

    document->Undo(true);
    EXPECT_EQ(document->StoryCount(model::Story::HeadersFooters), 0);
    EXPECT_EQ(document->Section(0)->pageSetup.oddAndEven, 0);
    Options().InsPgNum = saved;
    // The story creator is a global hook, so it is taken out again for the tests that follow.
    model::SetHeaderFooterStoryCreator(nullptr);
    dialogs::FreeDialogs();
}

}  // namespace
