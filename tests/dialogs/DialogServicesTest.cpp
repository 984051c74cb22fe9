// The dialog port: Insert > Symbol, the bookmark browser and the language command run once the
// dialogs are installed, while the commands of dialogs still to come stay pending; the language
// command changes the selection's language through the chooser.
#include "dialogs/DialogServices.h"

#include "dialogs/format/Borders.h"

#include <gtest/gtest.h>

#include "DialogWorld.h"
#include "commands/CommandPorts.h"
#include "dialogs/InsertSymbolFrm.h"
#include "../files/ModelDump.h"
#include "commands/Command.h"
#include "editing/Formatting.h"
#include "editing/sections/PageSettings.h"
#include "model/Borders.h"
#include "model/Paragraph.h"
#include "model/TabStops.h"
#include "framework/base/Units.h"
#include "framework/controls/Panels.h"
#include "framework/testing/DialogDriver.h"

namespace {

// Reaches the dialogs through the command manager and the dialog port instead of calling them
// directly. The fixture installs the port on top of the shared world and frees it before that
// world is taken down. For the modal dialogs, handlers queued on a driver fill in the form while
// the command runs; the test then reads the paragraph's format and undoes the change. The symbol
// window is not modal, so its test pumps messages until idle before it looks at visibility.
class DialogServicesTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        dialogs::InstallDialogs();
    }
    void TearDown() override {
        dialogs::FreeDialogs();
        DialogWorld::TearDown();
    }
};

TEST_F(DialogServicesTest, TheBuiltDialogsRunAndTheOthersStayPending) {
    for (int id : {3580, 4538, 12440, 12000, 9000, 9280, 9285, 209100, 12300, 4500, 3595, 4540, 4541, 15500, 3520,
                   4600, 4601, 5295, 5050, 5074, 240, 3630, 4930, 15700, 5300, 15750, 620, 8120, 640, 643})
        EXPECT_FALSE(commands::IsPendingCommand(id)) << id;
    dialogs::FreeDialogs();
    EXPECT_TRUE(commands::IsPendingCommand(3580)) << "without the port the command waits again";
    // Put back so that TearDown finds the port installed, as it does after the other tests.
    dialogs::InstallDialogs();
}

TEST_F(DialogServicesTest, InsertSymbolShowsTheWindowOnce) {
    model::TDoc& doc = OpenCorpusDocument();
    commands::Dialogs().ShowInsertSymbol(doc);
    dialogs::TInsertSymbolForm* window = dialogs::InsertSymbolWindow();
    ASSERT_NE(window, nullptr);
    gui.RunUntilIdle();
    EXPECT_TRUE(IsWindowVisible(window->Handle()));
    window->Close();
    gui.RunUntilIdle();
    EXPECT_FALSE(IsWindowVisible(window->Handle())) << "closing only hides it";
    commands::Dialogs().ShowInsertSymbol(doc);
    gui.RunUntilIdle();
    // The second command shows the hidden form again and does not build another.
    EXPECT_EQ(dialogs::InsertSymbolWindow(), window);
    EXPECT_TRUE(IsWindowVisible(window->Handle()));
}

// Format > Tabs and Borders and Shading change the paragraph at the caret, each as one undo step.
TEST_F(DialogServicesTest, TabsAndBordersCommandsFormatTheParagraphAsOneStep) {
    editing::InstallFormatting();
    editing::InstallPageSettings();
    // The unit is a setting shared beyond this test, so the old one is kept and put back at the
    // end.
    const int unit = MeasurementUnit();
    SetMeasurementUnit(UNIT_POINT);
    model::TDoc& doc = OpenCorpusDocument();
    doc.cursor = {1, 2};
    doc.SetSelection(1, 2, 0, 2, 1);
    // Both undos below are measured against this dump of the untouched document.
    const std::string original = model_dump::DumpModel(doc);
    testing_support::DialogDriver driver;
    // The position dialog opens inside the click on AddTabStopBtn, while this handler is still
    // running, so its own handler must be queued before that click.
    driver.OnModal("Tabs", [&](testing_support::FormDriver& f) {
        driver.OnModal("Tab position", [](testing_support::FormDriver& t) {
            t.SetText("Edt", u"36");
            t.PressOk();
        });
        f.Click("AddTabStopBtn");
        // Clicked after the stop was added, and it applies to that stop: the table ends up with
        // one stop, aligned right.
        f.Click("RightAlignRadBtn");
        f.PressOk();
    });
    commands::CommandManager().ExecuteCommand(9280);
    // The format holds only a key to the tab table; the stops themselves come from the tab
    // manager.
    const model::TTabTable* tabs =
        model::TabManager().GetTabTable(model::GetParFormatAttr(doc.Paragraph(1)->format, model::ParAttr::Tabs));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->Count(), 1);
    // The typed 36 is read in points, and a point is 20 twips: 36 * 20 = 720.
    EXPECT_EQ(model::UnpackTabStop(tabs->Stop(0)).position, 720);
    EXPECT_EQ(model::UnpackTabStop(tabs->Stop(0)).alignment, model::taRight);
    // A single Undo must take back both the stop and its alignment. It also gives the borders part
    // an unchanged document to start from.
    doc.Undo(true);
    EXPECT_EQ(model_dump::DumpModel(doc), original);

    driver.OnModal("Paragraph Borders & Shading", [&](testing_support::FormDriver& f) {
        auto& form = *static_cast<dialogs::TBorderForm*>(f.Form());
        form.PresetBtns[2]->Click();  // outside borders
        f.PressOk();
    });
    commands::CommandManager().ExecuteCommand(9285);
    const model::BorderSet set =
        model::GetBorderSet(model::GetParFormatAttr(doc.Paragraph(1)->format, model::ParAttr::Borders));
    EXPECT_EQ(set.left.style, model::kBorderSingle);
    EXPECT_EQ(set.bottom.width, 10);
    // The line between paragraphs is not an outer edge, so this preset leaves it off.
    EXPECT_EQ(set.between.style, model::kBorderNone);
    doc.Undo(true);
    EXPECT_EQ(model_dump::DumpModel(doc), original);
    SetMeasurementUnit(unit);
}

}  // namespace
