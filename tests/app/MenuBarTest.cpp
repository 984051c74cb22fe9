// The main window's menu bar in the running program, seen from the toolbars while its menus are
// open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProgramWorld.h"
#include "commands/CommandBar.h"
#include "framework/Menus.h"
#include "framework/Utf8.h"
#include "shell/documents/DocDisp.h"
#include "shell/mainwindow/MainForm.h"
#include "platform/Menus.h"
#include "platform/User.h"

namespace {

class MenuBar : public app_tests::ProgramWorld {
protected:
    // Opens a menu of the bar by its access key and gives the captions and tags of every item
    // below the bar while it is open.
    std::vector<std::pair<std::string, int>> ItemsWhileOpen(char key) {
        std::vector<std::pair<std::string, int>> items;
        gui.OnModalIdle([&] {
            gui.OnModalIdle(nullptr);
            const std::function<void(TMenuItem*)> walk = [&](TMenuItem* parent) {
                for (int i = 0; i < parent->GetCount(); ++i) {
                    TMenuItem* item = parent->GetItem(i);
                    if (item->Visible())
                        items.emplace_back(item->Caption(), item->Tag);
                    walk(item);
                }
            };
            walk(MainForm->MainMenu->Items());
            EndMenu();
        });
        SendMessageW(MainForm->Handle(), WM_SYSCOMMAND, SC_KEYMENU, key);
        Settle();
        return items;
    }
    static bool Holds(const std::vector<std::pair<std::string, int>>& items, const std::string& text, int tag) {
        for (const auto& [caption, itemTag] : items)
            if (caption.find(text) != std::string::npos && itemTag == tag)
                return true;
        return false;
    }
    static bool InWindowList(const std::vector<std::pair<std::string, int>>& items, const std::string& text) {
        for (const auto& [caption, tag] : items)
            if (caption.find(text) != std::string::npos && tag >= 90105 && tag < 90114)
                return true;
        return false;
    }
};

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

// Documents opened after start appear in File > Recent Documents and in the window list of the
// View menu the next time a menu of the bar opens; a closed one leaves the window list.
TEST_F(MenuBar, TheRecentDocumentsAndTheWindowListFollowTheOpenedDocuments) {
    Run([&](model::TDoc&) {
        const std::filesystem::path first = CopyOfCorpus("rtf/pandoc/formatting.rtf");
        const std::filesystem::path second = first.parent_path() / "second.rtf";
        std::filesystem::copy_file(first, second);
        ASSERT_TRUE(DocDispatcher().OpenPath(Utf8ToWide(first.string())));
        ASSERT_TRUE(DocDispatcher().OpenPath(Utf8ToWide(second.string())));
        Settle();
        auto items = ItemsWhileOpen('f');
        EXPECT_TRUE(Holds(items, "second.rtf", 0));
        EXPECT_TRUE(Holds(items, "formatting.rtf", -1));
        EXPECT_TRUE(Holds(items, "Remove Obsolete", 340));
        items = ItemsWhileOpen('v');
        EXPECT_TRUE(InWindowList(items, "formatting"));
        EXPECT_TRUE(InWindowList(items, "second"));

        DocDispatcher().CloseDocument(DocDispatcher().FindDocument(Utf8ToWide(first.string()), true), true);
        Settle();
        items = ItemsWhileOpen('v');
        EXPECT_TRUE(InWindowList(items, "second"));
        EXPECT_FALSE(InWindowList(items, "formatting"));
    });
}

}  // namespace
