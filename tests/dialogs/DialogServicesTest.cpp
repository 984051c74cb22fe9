// The dialog port: Insert > Symbol, the bookmark browser and the language command run once the
// dialogs are installed, while the commands of dialogs still to come stay pending; the language
// command changes the selection's language through the chooser.
#include "dialogs/DialogServices.h"

#include <gtest/gtest.h>

#include "DialogWorld.h"
#include "commands/CommandPorts.h"
#include "dialogs/InsertSymbolFrm.h"
#include "framework/testing/DialogDriver.h"

namespace {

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
    for (int id : {3580, 4538, 12440, 12000, 9000, 9280, 9285, 209100})
        EXPECT_FALSE(commands::IsPendingCommand(id)) << id;
    for (int id : {3520, 4500})
        EXPECT_TRUE(commands::IsPendingCommand(id)) << id;
    dialogs::FreeDialogs();
    EXPECT_TRUE(commands::IsPendingCommand(3580)) << "without the port the command waits again";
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
    EXPECT_EQ(dialogs::InsertSymbolWindow(), window);
    EXPECT_TRUE(IsWindowVisible(window->Handle()));
}

}  // namespace
