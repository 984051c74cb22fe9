// The main window's menu bar in the running program, seen from the toolbars while its menus are
// open.
#include <gtest/gtest.h>

#include "ProgramWorld.h"
#include "commands/CommandBar.h"
#include "platform/Menus.h"
#include "platform/User.h"

namespace {

class MenuBar : public app_tests::ProgramWorld {};

// While a menu of the menu bar is open the toolbars count a menu as open (they neither expand
// nor light up under it); once it closes they do not.
TEST_F(MenuBar, TheToolbarsKnowWhileAMenuOfTheBarIsOpen) {
    Run([&](model::TDoc&) {
        Settle();
        EXPECT_FALSE(commands::IsMenuOrDropDownActive());
        bool ran = false, menusActive = false;
        gui.OnModalIdle([&] {
            ran = true;
            menusActive = commands::IsMenuOrDropDownActive();
            gui.OnModalIdle(nullptr);
            EndMenu();
        });
        // Alt+I: the Insert menu opens and its loop runs until the script ends it.
        SendMessageW(MainForm->Handle(), WM_SYSCOMMAND, SC_KEYMENU, 'i');
        Settle();
        ASSERT_TRUE(ran);
        EXPECT_TRUE(menusActive);
        EXPECT_FALSE(commands::IsMenuOrDropDownActive());
    });
}

}  // namespace
