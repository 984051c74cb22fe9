// The main window's menu bar in the running program, seen from the toolbars while its menus are
// open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProgramWorld.h"
#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/MenuResources.h"
#include "framework/Menus.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "docwindow/ActiveDocument.h"
#include "framework/Utf8.h"
#include "shell/documents/DocDisp.h"
#include "shell/mainwindow/MainForm.h"
#include "platform/Menus.h"
#include "platform/User.h"
#include "platform/core/Input.h"
#include "platform/menus/MenuTracking.h"

#include <cstring>
#include <functional>
#include <vector>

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
                    if (item->Visible() && item->Checked() && item->Tag >= 90105 && item->Tag < 90114)
                        tickedWindow = item->Caption();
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
    // Opens formatting.rtf and a copy of it, second.rtf; the first's path (empty on failure).
    std::filesystem::path OpenFormattingAndSecond() {
        const std::filesystem::path first = CopyOfCorpus("rtf/pandoc/formatting.rtf");
        const std::filesystem::path second = first.parent_path() / "second.rtf";
        std::filesystem::copy_file(first, second);
        if (!DocDispatcher().OpenPath(Utf8ToWide(first.string())) || !DocDispatcher().OpenPath(Utf8ToWide(second.string())))
            return {};
        return first;
    }
    // The window list's ticked entry the last time a menu opened.
    std::string tickedWindow;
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

// A menu of the bar opened by the keyboard and closed by Esc leaves the bar lit; a right click
// in the text then brings up the text's context menu at once, not only at a second click.
TEST_F(MenuBar, ARightClickInTheTextAfterEscShowsTheContextMenuAtOnce) {
    Run([&](model::TDoc& document) {
        Settle();
        using namespace platform::user;
        HWND frame = MainForm->Handle();
        RECT view{};
        ASSERT_NE(GetMenu(frame), nullptr);
        GetWindowRect(docwindow::DocFormOf(document)->Handle(), &view);
        const POINT inText{(view.left + view.right) / 2, (view.top + view.bottom) / 2};
        auto click = [](POINT at, int button) {
            InjectMouseMove(at);
            InjectMouseButton(button, false, at);
            InjectMouseButton(button, true, at);
        };
        int step = 0;
        std::size_t underTheBar = 0, afterEsc = 1, afterTheClick = 0;
        gui.OnModalIdle([&] {
            switch (step++) {
                case 0:
                    underTheBar = OpenPopupWindows().size();
                    InjectKey(VK_ESCAPE, false);
                    InjectKey(VK_ESCAPE, true);
                    break;
                case 1:
                    afterEsc = OpenPopupWindows().size();
                    click(inText, 2);
                    break;
                default:
                    afterTheClick = OpenPopupWindows().size();
                    gui.OnModalIdle(nullptr);
                    EndMenu();
            }
        });
        for (BYTE key : {VK_F10, VK_DOWN}) {
            InjectKey(key, false);
            InjectKey(key, true);
        }
        Settle();
        gui.OnModalIdle(nullptr);
        EXPECT_EQ(step, 3);
        EXPECT_EQ(underTheBar, 1u);
        EXPECT_EQ(afterEsc, 0u);
        EXPECT_EQ(afterTheClick, 1u) << "the right click did not bring up the context menu";
        EXPECT_FALSE(platform::MenuLoopActive());
    });
}

// Documents opened after start appear in File > Recent Documents and in the window list of the
// View menu the next time a menu of the bar opens; a closed one leaves the window list.
TEST_F(MenuBar, TheRecentDocumentsAndTheWindowListFollowTheOpenedDocuments) {
    Run([&](model::TDoc&) {
        const std::filesystem::path first = OpenFormattingAndSecond();
        ASSERT_FALSE(first.empty());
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

// The window list ticks the active document however it became active: by a click into its
// tiled window as well as through the list.
TEST_F(MenuBar, TheWindowListTicksTheWindowClickedInto) {
    Run([&](model::TDoc&) {
        const std::filesystem::path first = OpenFormattingAndSecond();
        ASSERT_FALSE(first.empty());
        commands::CommandManager().ExecuteCommand(90040);  // tile vertically
        Settle();
        ItemsWhileOpen('v');
        EXPECT_NE(tickedWindow.find("second"), std::string::npos) << tickedWindow;
        model::TDoc* formatting = DocDispatcher().FindDocument(Utf8ToWide(first.string()), true);
        ASSERT_NE(formatting, nullptr);
        RECT view{};
        GetWindowRect(docwindow::DocFormOf(*formatting)->Handle(), &view);
        const POINT inside{(view.left + view.right) / 2, (view.top + view.bottom) / 2};
        using namespace platform::user;
        InjectMouseMove(inside);
        InjectMouseButton(1, false, inside);
        InjectMouseButton(1, true, inside);
        Settle();
        ASSERT_EQ(docwindow::ActiveDocument(), formatting);
        ItemsWhileOpen('v');
        EXPECT_NE(tickedWindow.find("formatting"), std::string::npos) << tickedWindow;
    });
}

// Whether the bitmap holds the strip's cell anywhere in its first columns, pixel for pixel.
bool HoldsStripCell(TBitmap& drawn, TBitmap& strip, int index, int cell) {
    std::vector<std::uint8_t*> to, from;
    drawn.GetScanLines(to);
    strip.GetScanLines(from);
    const std::size_t row = static_cast<std::size_t>(cell) * 3;
    for (int y = 0; y + cell <= drawn.GetHeight(); ++y)
        for (int x = 0; x < 48 && x + cell <= drawn.GetWidth(); ++x) {
            bool same = true;
            for (int line = 0; same && line < cell; ++line)
                same = std::memcmp(to[static_cast<std::size_t>(y + line)] + static_cast<std::size_t>(x) * 3,
                                   from[static_cast<std::size_t>(line)] + static_cast<std::size_t>(index * cell) * 3,
                                   row) == 0;
            if (same)
                return true;
        }
    return false;
}

// Items of the menu bar whose command has a toolbar picture draw that picture, pixel for pixel,
// in their picture column.
TEST_F(MenuBar, ItemsShowTheToolbarPictureOfTheirCommand) {
    Run([&](model::TDoc&) {
        Settle();
        TBitmap* strip = commands::ToolbarImageStrip();
        ASSERT_NE(strip, nullptr);
        ASSERT_EQ(MenuCommandBar().ToolbarImages(), strip);
        const int cell = MenuCommandBar().ToolbarImageSize();
        ASSERT_GT(cell, 0);
        auto draw = [&](TMenuItem* item, TBitmap& drawn) {
            drawn.SetPixelFormat(pf24bit);
            drawn.SetSize(260, cell + 8);
            item->DrawItem(drawn.GetCanvas(), RECT{0, 0, 260, cell + 8}, false, 0);
        };
        // Open, Copy and Insert Table: three menus, three pictures.
        for (int tag : {120, 3340, 15900}) {
            SCOPED_TRACE(tag);
            TMenuItem* item = commands::FindMenuItemByTag(MainForm->MainMenu, tag);
            ASSERT_NE(item, nullptr);
            const int index = commands::GetCommandImageIndex(tag);
            ASSERT_GT(index, 0);
            EXPECT_EQ(item->StripImageIndex, index);
            TBitmap drawn;
            draw(item, drawn);
            EXPECT_TRUE(HoldsStripCell(drawn, *strip, index, cell));
        }
    });
}

// The arrow of every split button drops a menu or gallery with something in it, and the button
// no longer shows as open once it has closed.
TEST_F(MenuBar, TheArrowsOfSplitButtonsDropTheirMenus) {
    Run([&](model::TDoc&) {
        Settle();
        auto arrowOf = [](int id) -> commands::TCommandBarButton* {
            for (commands::TCommandBar* bar : MainForm->Band->Bars)
                for (commands::TCommandBar* part : {bar, bar->OverflowBar})
                    for (int k = 0; part && k < part->ChildCount(); ++k)
                        if (auto* button = dynamic_cast<commands::TCommandBarButton*>(part->ChildAt(k));
                            button && button->IsArrowPart && button->Command() == id)
                            return button;
            return nullptr;
        };
        // Date, Time, Format Brush, Bullets, Numbering, Outline, and Open with its recent list.
        for (int id : {3540, 3560, 702, 9320, 9321, 9322, 120}) {
            SCOPED_TRACE(id);
            commands::TCommandBarButton* arrow = arrowOf(id);
            ASSERT_NE(arrow, nullptr);
            ASSERT_NE(arrow->DropDownMenu, nullptr);
            int items = 0;
            gui.OnModalIdle([&] {
                gui.OnModalIdle(nullptr);
                items = arrow->DropDownMenu->Items()->GetCount();
                EndMenu();
            });
            commands::DropDownButtonMenu(arrow);
            Settle();
            EXPECT_GT(items, 0);
            EXPECT_EQ(commands::DropDownOwner, nullptr);
        }
    });
}

}  // namespace
