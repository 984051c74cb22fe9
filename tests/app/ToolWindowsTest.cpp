// The program's floating tool windows as a user first meets them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ProgramWorld.h"
#include "commands/Command.h"
#include "framework/controls/StdCtrls.h"
#include "proofing/find/FindReplaceForm.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/mainwindow/StatusBar.h"

namespace {

class ToolWindows : public app_tests::ProgramWorld {};

// The Find/Replace window first shows centred over the main window near its bottom, not in the
// screen's corner over the menu bar.
TEST_F(ToolWindows, TheFindReplaceWindowFirstStandsCentredAtTheMainWindowsBottom) {
    Run([&](model::TDoc&) {
        commands::CommandManager().ExecuteCommand(3676);
        Settle();
        ASSERT_TRUE(proofing::FindReplaceFormExists());
        proofing::TFindReplaceForm& form = proofing::FindReplaceForm();
        ASSERT_TRUE(form.HasWindow() && IsWindowVisible(form.Handle()));
        RECT main{}, own{};
        GetWindowRect(MainForm->Handle(), &main);
        GetWindowRect(form.Handle(), &own);
        EXPECT_LE(std::abs((own.left + own.right) - (main.left + main.right)), 2);
        const int bar = MainForm->StatusBar ? MainForm->StatusBar->Height() : 0;
        EXPECT_EQ(own.bottom, main.bottom - form.Placement * bar);
        EXPECT_GT(own.top, main.top);
        form.Close();
        Settle();
    });
}

}  // namespace
