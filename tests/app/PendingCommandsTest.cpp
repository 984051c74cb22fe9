// What the running program still cannot do: every command a user reaches through the menu bar,
// the context and drop-down menus and the toolbars, started through the whole start-up table,
// checked for commands that are still pending. The expected list names each one with what it
// waits for, so what is left stays in view and a command made to work leaves the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/StartUpTable.h"
#include "ProgramWorld.h"
#include "commands/Command.h"
#include "commands/MenuResources.h"
#include "commands/ClipCommands.h"
#include "commands/CommandBar.h"
#include "commands/CommandBarComboBox.h"
#include "commands/CommandMenus.h"
#include "commands/CommandPorts.h"
#include "commands/ContextToolbars.h"
#include "commands/FormatCommands.h"
#include "commands/ToolbarMenus.h"
#include "commands/ToolbarGalleries.h"
#include "commands/Toolbars.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "dialogs/options/ToolbarColorPalette.h"
#include "dialogs/tables/InsTable.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "editing/DropCaps.h"
#include "editing/EditingEntry.h"
#include "editing/fields/FieldIndex.h"
#include "editing/UndoHistory.h"
#include "framework/testing/DialogDriver.h"
#include "model/Lists.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Shapes.h"
#include "model/Tables.h"
#include "framework/App.h"
#include "framework/Menus.h"
#include "framework/graphics/Canvas.h"
#include "framework/graphics/Png.h"
#include "framework/Streams.h"
#include "layout/Boxes.h"
#include "layout/BoxWalk.h"
#include "layout/envelopes/ManageAddrBooks.h"
#include "layout/ViewArrange.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "panels/FormatPalette.h"
#include "panels/ListGallery.h"
#include "panels/RevealPanel.h"
#include "platform/Menus.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/Testing.h"
#include "shell/documents/DocDisp.h"
#include "shell/DateFormats.h"
#include "shell/Languages.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/startup/StartUp.h"
#include "shell/settings/StoredPaths.h"
#include "shell/folders/TempFiles.h"

namespace {

using commands::CommandId;

// The names of every compiled menu, read from the resource list.
std::vector<std::string> MenuResourceNames() {
    std::ifstream list(std::string(QUILLORA_SOURCE_DIR) + "/resources/Resources.list");
    std::vector<std::string> names;
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string type, name;
        if (fields >> type >> name && type == "_MENU")
            names.push_back(name);
    }
    return names;
}

void CollectItemIds(TMenuItem* item, const std::string& path, std::map<CommandId, std::string>& where) {
    for (int i = 0; i < item->GetCount(); ++i) {
        TMenuItem* child = item->GetItem(i);
        // A separator's id only marks where a list of items is put in.
        if (child->Tag > 0 && !child->IsSeparator())
            where.emplace(child->Tag, path);
        CollectItemIds(child, path, where);
    }
}

// Each command of the menus and toolbars, with the first menu or toolbar that shows it.
std::map<CommandId, std::string> CommandsUsersReach() {
    std::map<CommandId, std::string> where;
    for (const std::string& name : MenuResourceNames()) {
        TPopupMenu menu(nullptr);
        commands::LoadMenuFromResource(&menu, name);
        CollectItemIds(menu.Items(), "menu " + name, where);
    }
    auto addBar = [&](const std::vector<CommandId>& ids, const std::string& bar) {
        for (CommandId id : ids)
            if (id != commands::kSeparatorCommand && id != commands::kRowBreakCommand)
                where.emplace(id, bar);
    };
    for (int bar = 0; bar < commands::kToolbarCount; ++bar)
        addBar(commands::DefaultToolbarCommands(bar), "toolbar " + std::to_string(bar));
    addBar(commands::ClassicToolbarCommands(), "classic toolbar");
    return where;
}

// What a pending command waits for, as the command manager names it.
std::string PendingService(CommandId id) {
    for (const commands::PendingCommand& range : commands::PendingCommands())
        if (id >= range.first && id <= range.last)
            return range.service;
    return "?";
}

// Commands still pending in the running program, grouped by what they wait for.
const std::map<std::string, std::set<CommandId>> kStillPending = {
};

// Items that are never enabled, by design: captions that only tell the state of the menu, and
// the thesaurus, which never loads an outside one.
const std::map<CommandId, std::string> kNeverEnabled = {
    {810, "the caption telling that there are no spelling suggestions"},
    {811, "the caption telling that the language has no spellchecker"},
    {880, "the thesaurus (no outside thesaurus is loaded)"},
};

class PendingCommands : public app_tests::ProgramWorld {};

TEST_F(PendingCommands, OnlyTheListedCommandsOfMenusAndToolbarsArePending) {
    Run([&](model::TDoc&) {
        const std::map<CommandId, std::string> reached = CommandsUsersReach();
        // The menu bar alone holds far more than a handful; an empty collection means the
        // menus did not load, not that nothing is pending.
        ASSERT_GT(reached.size(), 300u);
        std::map<std::string, std::set<CommandId>> pending;
        for (const auto& [id, where] : reached)
            if (commands::IsPendingCommand(id))
                pending[PendingService(id)].insert(id);
        std::ostringstream listing;
        for (const auto& [service, ids] : pending) {
            listing << "    {\"" << service << "\", {";
            const char* comma = "";
            for (CommandId id : ids) {
                listing << comma << id;
                comma = ", ";
            }
            listing << "}},\n";
        }
        EXPECT_EQ(pending, kStillPending) << "Pending now:\n" << listing.str();
        for (const auto& [id, what] : kNeverEnabled) {
            EXPECT_TRUE(reached.count(id)) << id << " " << what;
            EXPECT_FALSE(commands::CommandManager().IsCommandEnabled(id)) << id << " " << what;
        }
    });
}

// The program's composition gives every command its executor and every service it waits for:
// nothing at all is pending, whether a menu, a toolbar, the Control Board or a window reaches it.
TEST_F(PendingCommands, NothingIsPendingOnceTheProgramHasStarted) {
    Run([&](model::TDoc&) {
        std::ostringstream listing;
        for (const commands::PendingCommand& range : commands::PendingCommands())
            listing << "    " << range.first << "-" << range.last << ": " << range.service << "\n";
        EXPECT_TRUE(commands::PendingCommands().empty()) << "Pending now:\n" << listing.str();
        // The Control Board's clip and index buttons: Clip Library Options is always at hand.
        EXPECT_TRUE(commands::CommandManager().IsCommandEnabled(5215));
    });
}

// The list of paragraph 0, null for none.
model::TAutoList* ListOfFirstParagraph(model::TDoc& document) {
    return model::ListFromHandle(static_cast<std::uint32_t>(
        model::GetParFormatAttr(document.Paragraph(0)->format, model::ParAttr::List)));
}

using app_tests::Type;

// Bullets and Numbering put the gallery's default preset on the paragraph and take a list of
// their own kind off again; an item of the toolbar's gallery always applies. Each is one step.
TEST_F(PendingCommands, BulletsAndNumberingApplyTheGalleryPresetOrTakeTheirKindOff) {
    Run([&](model::TDoc& document) {
        commands::TCommandManager& manager = commands::CommandManager();
        Type(document, "First item");
        manager.ExecuteCommand(9320);
        model::TAutoList* bullets = ListOfFirstParagraph(document);
        ASSERT_NE(bullets, nullptr);
        EXPECT_TRUE(bullets->IsLevelBulleted(0));
        manager.ExecuteCommand(9320);
        EXPECT_EQ(ListOfFirstParagraph(document), nullptr);
        manager.ExecuteCommand(editing::kUndoCommand);
        EXPECT_EQ(ListOfFirstParagraph(document), bullets);
        // Numbering over bullets numbers; over numbers it takes them off, unless from the gallery.
        manager.ExecuteCommand(9321);
        ASSERT_NE(ListOfFirstParagraph(document), nullptr);
        EXPECT_TRUE(ListOfFirstParagraph(document)->IsLevelNumbered(0));
        manager.flags |= commands::CommandFlag::FromListGallery;
        manager.ExecuteCommand(9321);
        manager.flags &= ~commands::CommandFlag::FromListGallery;
        ASSERT_NE(ListOfFirstParagraph(document), nullptr);
        EXPECT_TRUE(ListOfFirstParagraph(document)->IsLevelNumbered(0));
        manager.ExecuteCommand(9321);
        EXPECT_EQ(ListOfFirstParagraph(document), nullptr);
        // The outline preset has more than one level.
        manager.ExecuteCommand(9322);
        ASSERT_NE(ListOfFirstParagraph(document), nullptr);
        EXPECT_GT(ListOfFirstParagraph(document)->UsedLevels(), 1);
    });
}

// The gallery of a toolbar button as dropping it opens it, the selection made known first.
TPopupMenu* DroppedGallery(model::TDoc& document, CommandId id) {
    document.SelectionChanged();
    TPopupMenu* gallery = commands::CommandBarEnvironment().DropDownMenuFor(id, true);
    if (gallery)
        gallery->OnPopup(gallery);
    return gallery;
}

// The numbering button's gallery, dropped from the toolbar: its third picture numbers the
// selected paragraphs with that preset in one undo step, and the gallery's own default preset
// stays as it was. "None" takes the list off again.
TEST_F(PendingCommands, TheNumberingGalleryAppliesThePictureClicked) {
    Run([&](model::TDoc& document) {
        Type(document, "First\rSecond");
        document.SetSelection(0, 0, 0, 6, 1);
        TPopupMenu* gallery = DroppedGallery(document, 9321);
        ASSERT_NE(gallery, nullptr);
        const std::vector<model::TAutoList*>& presets = panels::GalleryKindList(panels::kSimpleNumberedList);
        ASSERT_GE(presets.size(), 3u);
        ASSERT_EQ(gallery->Items()->GetCount(), static_cast<int>(presets.size()) + 1);
        EXPECT_EQ(gallery->Items()->GetItem(0)->Caption(), "None");
        const int defaultIndex = panels::GalleryDefaultIndex(panels::kSimpleNumberedList);
        const int steps = editing::OperationCount(document);
        gallery->Items()->GetItem(3)->Click();
        for (int p = 0; p < 2; ++p) {
            model::TAutoList* list = model::ListFromHandle(static_cast<std::uint32_t>(
                model::GetParFormatAttr(document.Paragraph(p)->format, model::ParAttr::List)));
            ASSERT_NE(list, nullptr) << p;
            EXPECT_TRUE(model::ListsEqual(*list, *presets[2], 0)) << p;
        }
        EXPECT_EQ(editing::OperationCount(document), steps + 1);
        EXPECT_EQ(panels::GalleryDefaultIndex(panels::kSimpleNumberedList), defaultIndex);
        EXPECT_EQ(commands::CommandManager().flags & commands::CommandFlag::FromListGallery, 0u);
        gallery->OnPopup(gallery);
        gallery->Items()->GetItem(0)->Click();
        EXPECT_EQ(ListOfFirstParagraph(document), nullptr);
        commands::CommandManager().ExecuteCommand(editing::kUndoCommand);
        EXPECT_NE(ListOfFirstParagraph(document), nullptr);
    });
}

// The Format Brush's styles gallery lists the Format Palette's items; one clicked with text
// selected formats the selection with it in one step.
TEST_F(PendingCommands, TheFormatBrushGalleryAppliesAPaletteItemToTheSelection) {
    Run([&](model::TDoc& document) {
        Type(document, "Some words");
        document.SetSelection(0, 0, 0, 4, 0);
        TPopupMenu* gallery = DroppedGallery(document, 702);
        ASSERT_NE(gallery, nullptr);
        const int count = panels::FormatPalette().Count();
        ASSERT_GT(count, 1);
        ASSERT_EQ(gallery->Items()->GetCount(), count);
        // The built-in palette's second item is "Bold".
        ASSERT_EQ(panels::FormatPalette().ItemText(1, false), u"Bold");
        const int steps = editing::OperationCount(document);
        gallery->Items()->GetItem(1)->Click();
        EXPECT_EQ(editing::OperationCount(document), steps + 1);
        for (int offset : {1, 6}) {
            model::CharFormat chars{};
            document.GetCharAttrsAt(model::DocPosition{0, offset, 0, 0}, chars);
            EXPECT_EQ(chars[model::CharSlot::Bold] == 1, offset == 1) << offset;
        }
    });
}

// Insert > Bookmark asks for the name in the one-line text dialog and stores it checked.
TEST_F(PendingCommands, InsertBookmarkAsksForTheNameOnOneLine) {
    Run([&](model::TDoc& document) {
        Type(document, "Some text");
        testing_support::DialogDriver driver;
        int shown = 0;
        // A name beginning with a digit is refused and the dialog comes again.
        for (const char16_t* name : {u"1st", u"my mark"})
            driver.OnModal("New bookmark", [&shown, name](testing_support::FormDriver& f) {
                ++shown;
                f.SetText("Edt", name);
                f.PressOk();
            });
        driver.AnswerMessageDialogs({1});
        commands::CommandManager().ExecuteCommand(4531);
        EXPECT_EQ(shown, 2);
        EXPECT_EQ(driver.MessageDialogs().size(), 1u);
        editing::RebuildFieldIndex(document);
        const auto& names = editing::FieldIndexOf(document).bookmarkNames;
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].first, u"my_mark");
    });
}

// The Format Brush drop-down: each row is as tall as its name drawn in its own format needs,
// so a large size is not cut off.
TEST_F(PendingCommands, TheFormatBrushDropDownRowsTakeTheirItemsHeight) {
    Run([&](model::TDoc&) {
        TPopupMenu menu(nullptr);
        commands::BuildStyleBrushMenu(&menu);
        ASSERT_GT(menu.Items()->GetCount(), 1);
        HDC dc = GetDC(nullptr);
        TCanvas canvas;
        canvas.SetHandle(dc);
        int tallest = 0, lowest = 1 << 20;
        for (int i = 0; i < menu.Items()->GetCount(); ++i) {
            TMenuItem* item = menu.Items()->GetItem(i);
            int width = 0, height = 0;
            item->MeasureItem(&canvas, width, false, height);
            // The name's own text height and the row's frames.
            const int needed = commands::Panels().FormatPaletteItemHeight(-item->Tag - 1, canvas);
            EXPECT_GE(height, needed) << i;
            EXPECT_GE(height, canvas.TextHeight() + 4) << i;
            tallest = std::max(tallest, height);
            lowest = std::min(lowest, height);
        }
        canvas.SetHandle(nullptr);
        ReleaseDC(nullptr, dc);
        EXPECT_GT(tallest, lowest) << "a large size takes a taller row";
    });
}

// View > Toolbars: hidden and shown, down either side and back, the classic style and back;
// the settings keep the view.
TEST_F(PendingCommands, TheToolbarsMenuHidesPlacesAndRestylesTheBand) {
    Run([&](model::TDoc&) {
        commands::TCommandManager& manager = commands::CommandManager();
        commands::TCommandBarBand* band = MainForm->Band;
        ASSERT_TRUE(band->Visible);
        manager.ExecuteCommand(6070);
        Settle();
        EXPECT_FALSE(band->Visible);
        EXPECT_EQ(Options().Toolbars[0], 0);
        EXPECT_EQ(manager.GetCommandCheckState(6070), 1);
        manager.ExecuteCommand(6071);
        Settle();
        EXPECT_TRUE(band->Visible);
        const int topHeight = band->Height();
        // Across the top every toolbar has the layout's command rows; down a side its own rows,
        // the rest of its buttons coming out beside it.
        const int commandRows = commands::GetToolbarManager().ActiveSettings().CommandRows;
        for (int t : {0, 5, 6})
            EXPECT_EQ(band->Bars[static_cast<std::size_t>(t)]->Height(), commands::CommandBarHeight(commandRows, false, true))
                << t;
        for (const auto& [id, align] : {std::pair{6076, alLeft}, std::pair{6077, alRight}}) {
            manager.ExecuteCommand(id);
            Settle();
            EXPECT_EQ(band->Align(), align) << id;
            EXPECT_EQ(band->Width(), commands::GetVerticalBandWidth()) << id;
            EXPECT_GT(band->Height(), topHeight) << id;
            EXPECT_EQ(Options().Toolbars[2], id - 6075);
            commands::TCommandBar* file = band->Bars[0];
            EXPECT_EQ(file->Height(), commands::CommandBarHeight(commands::GetToolbarRows(0), false, false)) << id;
            ASSERT_NE(file->OverflowBar, nullptr);
            EXPECT_GT(file->OverflowBar->ChildCount(), 0) << id;
        }
        manager.ExecuteCommand(6075);
        Settle();
        EXPECT_EQ(band->Align(), alTop);
        EXPECT_EQ(band->Width(), MainForm->ClientWidth());
        EXPECT_EQ(band->Height(), topHeight);
        // The classic style shows its own toolbar alone, with its own buttons, across the top
        // even when the bands stood down a side.
        manager.ExecuteCommand(6076);
        Settle();
        manager.ExecuteCommand(6079);
        Settle();
        EXPECT_EQ(Options().Toolbars[1], 1);
        const std::uint32_t documentBar = 1u << commands::kDocumentBarToolbar;
        EXPECT_EQ(band->VisibleSet & ~documentBar, 1u << commands::kClassicToolbar);
        EXPECT_EQ(band->Align(), alTop);
        commands::TCommandBar* classic = band->Bars[commands::kClassicToolbar];
        EXPECT_TRUE(classic->Visible);
        EXPECT_LT(classic->Left(), 10) << "it starts the first row";
        EXPECT_LE(classic->Top(), 2);
        for (int t : {0, 1, 2, 6, 8, commands::kHelpToolbar})
            EXPECT_FALSE(band->Bars[static_cast<std::size_t>(t)]->Visible) << t;
        EXPECT_NE(classic->FindCommandControl(commands::ClassicToolbarCommands()[0]), nullptr);
        // An object toolbar still comes with its object.
        EXPECT_EQ(MainForm->WantedToolbars() & commands::kContextToolbarMask,
                  band->VisibleSet & commands::kContextToolbarMask);
        manager.ExecuteCommand(6078);
        Settle();
        EXPECT_EQ(Options().Toolbars[1], 0);
        EXPECT_EQ(band->Align(), alLeft) << "the bands go back to their side";
        EXPECT_EQ(band->VisibleSet, MainForm->WantedToolbars());
        EXPECT_TRUE(band->Bars[0]->Visible);
        manager.ExecuteCommand(6075);
        Settle();
    });
}

// Two sections on three pages: the first with a header and a footer, the second with a header
// of its own.
std::filesystem::path WriteTwoSections(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "sections.rtf";
    std::ofstream(path) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\sectd{\\header\\pard First header\\par}"
                           "{\\footer\\pard First footer\\par}\\pard one\\par\\page two\\par\\sect\\sectd"
                           "{\\header\\pard Second header\\par}\\pard three\\par}";
    return path;
}

using app_tests::CursorParagraphText;

// The Header & Footer toolbar: the other one of the page, the previous and next different
// header (the second page shows the first section's again and is passed over), and the main
// text hidden while editing.
TEST_F(PendingCommands, TheHeaderFooterToolbarWalksToTheNextDifferentHeader) {
    const std::filesystem::path path = WriteTwoSections(root.Path());
    Run(
        [&](model::TDoc& document) {
            commands::TCommandManager& manager = commands::CommandManager();
            auto edited = [&] { return CursorParagraphText(document); };
            manager.ExecuteCommand(7200);
            ASSERT_TRUE(document.IsEditingHeaderFooter());
            EXPECT_EQ(edited(), "First header");
            const struct {
                commands::CommandId id;
                const char* text;
                int page;
            } steps[] = {{7350, "First footer", 0}, {7350, "First header", 0}, {7401, "Second header", 2},
                         {7401, "Second header", 2}, {7400, "First header", 1}};
            for (const auto& step : steps) {
                manager.ExecuteCommand(step.id);
                Settle();
                EXPECT_EQ(edited(), step.text) << step.id;
                EXPECT_EQ(document.editedHeaderFooterPage, step.page) << step.id;
            }
            EXPECT_EQ(manager.GetCommandCheckState(7300), 0);
            manager.ExecuteCommand(7300);
            EXPECT_EQ(manager.GetCommandCheckState(7300), 1);
            manager.ExecuteCommand(7410);
            EXPECT_FALSE(document.IsEditingHeaderFooter());
        },
        {Utf8ToWide(path.string())});
}

// The Header & Footer toolbar is up exactly while a header or footer is edited: entered from
// the View menu or by a double click into a page's header, left by the menu or a double click
// into the main text. Its Same as Previous, clicked on the second section's own header, asks
// and then lets that section show the first one's header.
TEST_F(PendingCommands, TheHeaderFooterToolbarShowsWhileAHeaderOrFooterIsEdited) {
    const std::filesystem::path path = WriteTwoSections(root.Path());
    Run(
        [&](model::TDoc& document) {
            commands::TCommandManager& manager = commands::CommandManager();
            commands::TCommandBarBand* band = MainForm->Band;
            commands::TCommandBar* bar = band->Bars[commands::kHeaderFooterToolbar];
            auto shown = [&] { return (band->VisibleSet & (1u << commands::kHeaderFooterToolbar)) && bar->Visible; };
            EXPECT_FALSE(shown());
            manager.ExecuteCommand(7200);
            Settle();
            EXPECT_TRUE(shown());
            // The first section's header has no earlier one to be the same as.
            EXPECT_FALSE(manager.IsCommandEnabled(7340));
            EXPECT_EQ(manager.GetUnavailableReasonText(), "the active header/footer is the first header/footer in the document");
            manager.ExecuteCommand(7200);
            Settle();
            EXPECT_FALSE(shown());

            // A double click into the header of the third page, the second section's.
            docwindow::TDocForm* form = docwindow::DocFormOf(document);
            document.CompletePagination();
            ASSERT_GE(document.pages.Count(), 3);
            auto* page = document.pages.GetAs<layout::TPage>(2);
            ASSERT_NE(page->HeaderBox, nullptr);
            document.ScrollTo(document.scroll.x, page->ScreenBounds.top);
            Settle();
            const RECT area = page->HeaderBox->ScreenBounds;
            const POINT inHeader = form->DocToClient(layout::MapBoxScreenPointToAncestor(
                page->HeaderBox, POINT{(area.right - area.left) / 2, (area.bottom - area.top) / 2}, nullptr));
            gui.DoubleClick(form->Handle(), inHeader);
            Settle();
            ASSERT_TRUE(document.IsEditingHeaderFooter());
            EXPECT_EQ(document.editedHeaderFooterPage, 2);
            EXPECT_EQ(CursorParagraphText(document), "Second header");
            ASSERT_TRUE(shown());

            // Same as Previous on the toolbar (in its overflow part, shown as a pointer resting on
            // the bar expands it), answered Yes.
            commands::TCommandBar* holder = bar;
            TControl* sameAsPrevious = bar->FindCommandControl(7340);
            if (!sameAsPrevious) {
                bar->Expand();
                Settle();
                ASSERT_NE(bar->OverflowBar, nullptr);
                holder = bar->OverflowBar;
                sameAsPrevious = holder->FindCommandControl(7340);
            }
            ASSERT_NE(sameAsPrevious, nullptr);
            ASSERT_TRUE(sameAsPrevious->Visible);
            testing_support::DialogDriver driver;
            driver.AnswerMessageDialogs({6});
            gui.Click(holder->Handle(), POINT{sameAsPrevious->Left() + sameAsPrevious->Width() / 2,
                                              sameAsPrevious->Top() + sameAsPrevious->Height() / 2});
            Settle();
            EXPECT_EQ(driver.MessageDialogs().size(), 1u);
            document.CompletePagination();
            std::uint32_t firstHeader = 0, thirdHeader = 0, footer = 0;
            ASSERT_TRUE(document.GetPageHeaderFooter(0, firstHeader, footer));
            ASSERT_TRUE(document.GetPageHeaderFooter(2, thirdHeader, footer));
            EXPECT_EQ(thirdHeader, firstHeader);
            EXPECT_EQ(manager.GetCommandCheckState(7340), 1);

            // A double click into the main text of the page ends the editing there.
            page = document.pages.GetAs<layout::TPage>(2);
            ASSERT_NE(page->HeaderBox, nullptr);
            document.ScrollTo(document.scroll.x, page->ScreenBounds.top);
            Settle();
            const POINT belowHeader = layout::MapBoxScreenPointToAncestor(
                page->HeaderBox, POINT{(area.right - area.left) / 2, page->HeaderBox->ScreenBounds.bottom -
                                                                        page->HeaderBox->ScreenBounds.top + 40},
                nullptr);
            const POINT inText = form->DocToClient(belowHeader);
            ASSERT_LT(inText.y, form->ClientHeight());
            gui.DoubleClick(form->Handle(), inText);
            Settle();
            EXPECT_FALSE(document.IsEditingHeaderFooter());
            EXPECT_GE(document.cursor.paragraph, 0);
            EXPECT_EQ(document.GetStoryOfParagraph(document.cursor.paragraph), model::Story::Main);
            EXPECT_FALSE(shown());
        },
        {Utf8ToWide(path.string())});
}

// Toolbar menu buttons run from a menu or a key drop their button's menu down below it.
TEST_F(PendingCommands, AToolbarMenuCommandDropsItsButtonsMenuDown) {
    Run([&](model::TDoc& document) {
        Type(document, "word");
        const struct {
            commands::CommandId id;
            commands::CommandId firstItem;
        } cases[] = {{4040, 3980}, {9235, 9240}};
        for (const auto& c : cases) {
            std::vector<commands::CommandId> items;
            gui.OnModalIdle([&] {
                if (TPopupMenu* menu = commands::ToolbarDropDownMenu())
                    for (int i = 0; i < menu->Items()->GetCount(); ++i)
                        items.push_back(menu->Items()->GetItem(i)->Tag);
                EndMenu();
            });
            commands::CommandManager().ExecuteCommand(c.id);
            Settle();
            ASSERT_FALSE(items.empty()) << c.id;
            EXPECT_EQ(items.front(), c.firstItem) << c.id;
        }
    });
}

// A click on a toolbar menu button drops its menu down once: the menu does not come back after
// an item is chosen, showing the marks from before the choice.
TEST_F(PendingCommands, AClickOnAToolbarMenuButtonDropsItsMenuOnce) {
    Run([&](model::TDoc& document) {
        Type(document, "word");
        Settle();
        // The Edit toolbar's Go To menu button, on the bar or in its overflow brought out.
        commands::TCommandBar* bar = nullptr;
        TControl* button = nullptr;
        for (commands::TCommandBar* candidate : MainForm->Band->Bars) {
            if (bar || !candidate->HasWindow() || !IsWindowVisible(candidate->Handle()))
                continue;
            if ((button = candidate->FindCommandControl(4040)))
                bar = candidate;
            else if (candidate->OverflowBar && (button = candidate->OverflowBar->FindCommandControl(4040))) {
                candidate->Expand();
                bar = candidate->OverflowBar;
            }
        }
        ASSERT_NE(button, nullptr) << "Go To is on no shown toolbar";
        Settle();
        int drops = 0;
        gui.OnModalIdle([&] {
            ++drops;
            EndMenu();
        });
        gui.Click(bar->Handle(), POINT{button->Left() + button->Width() / 2, button->Top() + button->Height() / 2});
        Settle();
        EXPECT_EQ(drops, 1);
    });
}

// Select, Copy and Delete Picture take the pictures of the selection alone; the text around
// them stays (the spaces too, with Smart Cut & Paste on), and the deletion is one undo step.
TEST_F(PendingCommands, PictureCommandsTakeThePicturesOfTheSelectionAlone) {
    Run([&](model::TDoc& document) {
        const std::filesystem::path png = root.Path() / "dot.png";
        TPNGImage picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(4, 4);
        TMemoryStream stream;
        picture.SaveToStream(stream);
        std::ofstream(png, std::ios::binary) << stream.Bytes();
        Options().EditFlags |= option_bits::kEditSmartCutAndPaste;
        Type(document, "ab ");
        commands::InsertClipFile(document, Utf8ToWide(png.string()));
        Settle();
        Type(document, " cd");
        const std::string before = WideToUtf8(document.Paragraph(0)->WideText());
        const std::size_t at = before.find('\x0a');
        ASSERT_NE(at, std::string::npos);
        commands::TCommandManager& manager = commands::CommandManager();
        manager.ExecuteCommand(3740);
        manager.ExecuteCommand(15045);
        ASSERT_EQ(document.selection->Count(), 1);
        const model::DocRange range = document.selection->GetRange(0);
        EXPECT_EQ(range.start.offset, static_cast<int>(at));
        EXPECT_EQ(range.end.offset, static_cast<int>(at) + 1);
        EXPECT_NE(document.GetShapeAt(range.start), 0u);
        manager.ExecuteCommand(3740);
        manager.ExecuteCommand(15047);
        Settle();
        EXPECT_EQ(WideToUtf8(document.Paragraph(0)->WideText()).substr(0, 6), "ab  cd");
        manager.ExecuteCommand(editing::kUndoCommand);
        Settle();
        EXPECT_EQ(WideToUtf8(document.Paragraph(0)->WideText()), before);
    });
}

// The Picture toolbar comes with selected pictures, but not when the document window selected
// whole paragraphs that happen to hold one; a selection of part of the paragraph brings it.
TEST_F(PendingCommands, ThePictureToolbarStaysAwayFromWholeParagraphsSelectedByTheWindow) {
    Run([&](model::TDoc& document) {
        const std::filesystem::path png = root.Path() / "dot.png";
        TPNGImage picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(4, 4);
        TMemoryStream stream;
        picture.SaveToStream(stream);
        std::ofstream(png, std::ios::binary) << stream.Bytes();
        Type(document, "ab");
        commands::InsertClipFile(document, Utf8ToWide(png.string()));
        Settle();
        Type(document, "cd");
        constexpr std::uint32_t kPictureToolbar = 1u << 20;
        docwindow::TDocForm* form = docwindow::DocFormOf(document);
        ASSERT_NE(form, nullptr);
        const int length = document.ParLength(0);
        struct Case {
            std::uint8_t unit;
            int start, end;
            bool toolbar;
        };
        for (const Case& c : {Case{3, 0, length, false}, Case{0, 0, length, true}, Case{3, 1, length, true},
                              Case{2, 0, length - 1, true}}) {
            form->SelectionUnit = c.unit;
            document.SetSelection(0, c.start, 0, c.end, 0);
            EXPECT_EQ((commands::ContextToolbarsOf(document) & kPictureToolbar) != 0, c.toolbar)
                << int(c.unit) << " " << c.start << "-" << c.end;
        }
        form->SelectionUnit = 0;
    });
}

// Select Picture with a floating picture chosen as an object keeps it chosen (the selection's
// refresh dropped it again, and the Picture toolbar went away).
TEST_F(PendingCommands, SelectPictureKeepsAFloatingPictureSelected) {
    Run([&](model::TDoc& document) {
        const std::filesystem::path png = root.Path() / "dot.png";
        TPNGImage picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(40, 40);
        TMemoryStream stream;
        picture.SaveToStream(stream);
        std::ofstream(png, std::ios::binary) << stream.Bytes();
        Type(document, "ab");
        commands::InsertClipFile(document, Utf8ToWide(png.string()));
        Settle();
        Type(document, "cd");
        commands::TCommandManager& manager = commands::CommandManager();
        manager.ExecuteCommand(3740);
        manager.ExecuteCommand(15045);
        ASSERT_EQ(document.selection->Count(), 1);
        const std::uint32_t handle = document.GetShapeAt(document.selection->GetRange(0).start);
        ASSERT_NE(handle, 0u);
        manager.ExecuteCommand(15082);  // square wrapping: the picture floats
        Settle();
        const auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
        ASSERT_NE(shape, nullptr);
        ASSERT_NE(shape->Props().wrapMode, model::wmInline);
        // The picture chosen as an object, as a click on it chooses it.
        document.selectedShapes = {handle};
        manager.ExecuteCommand(15045);
        Settle();
        EXPECT_EQ(document.selectedShapes, std::vector<std::uint32_t>{handle});
        EXPECT_NE(commands::ContextToolbarsOf(document) & (1u << 20), 0u) << "the Picture toolbar shows";
    });
}

// Insert > Addresses puts the chosen addresses in as paragraphs, an empty one between two.
TEST_F(PendingCommands, InsertAddressesTypesTheChosenAddressesAsParagraphs) {
    Run([&](model::TDoc& document) {
        std::filesystem::create_directories(WideToUtf8(layout::AddressBooksFolder()));
        ASSERT_TRUE(layout::WriteAddressBook(layout::AddressBooksFolder() + u"/Friends.txt",
                                             {{u"Ann", u"1 A Street\r\nTown"}, {u"Bob", u"2 B Street"}}));
        testing_support::DialogDriver driver;
        driver.OnModal("Choose Addresses", [&](testing_support::FormDriver& f) {
            f.FindAs<TWinControl>("AddrLstBx")->TakeFocus();
            f.PressKey('A', false, true);
            f.PressOk();
        });
        commands::CommandManager().ExecuteCommand(5100);
        Settle();
        std::vector<std::string> paragraphs;
        for (int p = 0; p < 5 && p < document.ParagraphCount(); ++p) {
            const std::string text = WideToUtf8(document.Paragraph(p)->WideText());
            paragraphs.push_back(std::string(text.begin(), std::find_if(text.begin(), text.end(), [](char c) {
                                                 return c >= 0 && c < ' ';
                                             })));
        }
        EXPECT_EQ(paragraphs, (std::vector<std::string>{"1 A Street", "Town", "", "2 B Street", ""}));
        EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
    });
}

// Clear Language History empties the list the language menus offer.
TEST_F(PendingCommands, ClearLanguageHistoryEmptiesTheHistory) {
    Run([&](model::TDoc&) {
        GetLangManager().AddToHistory(1036);
        ASSERT_FALSE(GetLangManager().History().empty());
        commands::CommandManager().ExecuteCommand(12600);
        EXPECT_TRUE(GetLangManager().History().empty());
    });
}

// Save to Backups keeps a dated copy of the document as it is now in the backup folder; the
// document itself stays unsaved.
TEST_F(PendingCommands, SaveToBackupsCopiesTheEditedDocumentIntoTheBackups) {
    const std::filesystem::path path = root.Path() / "note.rtf";
    std::ofstream(path) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard first\\par}";
    Run(
        [&](model::TDoc& document) {
            Type(document, "changed ");
            commands::CommandManager().ExecuteCommand(235);
            EXPECT_TRUE(document.Modified());
            const std::filesystem::path folder(WideToUtf8(commands::Shell().BackupFolder()));
            std::vector<std::string> copies;
            if (std::filesystem::exists(folder))
                for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
                    if (entry.is_regular_file())
                        copies.push_back(testing_support::ReadFile(entry.path().string()));
            ASSERT_EQ(copies.size(), 1u) << folder;
            EXPECT_NE(copies[0].find("changed"), std::string::npos);
            EXPECT_EQ(testing_support::ReadFile(path.string()).find("changed"), std::string::npos);
        },
        {Utf8ToWide(path.string())});
}

// A document never saved is backed up too, under its new-document name with its format's
// extension, and stays untitled and unsaved.
TEST_F(PendingCommands, SaveToBackupsKeepsAnUntitledDocumentUnderItsNewName) {
    Run([&](model::TDoc& document) {
        ASSERT_TRUE(document.Switch(model::DocSwitch::NeverSaved));
        const std::string name = std::filesystem::path(WideToUtf8(document.fileName)).stem().string();
        Type(document, "draft ");
        commands::CommandManager().ExecuteCommand(235);
        const std::filesystem::path folder(WideToUtf8(commands::Shell().BackupFolder()));
        std::vector<std::filesystem::path> copies;
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
                if (entry.is_regular_file())
                    copies.push_back(entry.path());
        ASSERT_EQ(copies.size(), 1u) << folder;
        EXPECT_EQ(copies[0].filename().string().rfind(name + " ", 0), 0u) << copies[0];
        EXPECT_EQ(copies[0].extension(), ".rtf");
        EXPECT_NE(testing_support::ReadFile(copies[0].string()).find("draft"), std::string::npos);
        EXPECT_TRUE(document.Switch(model::DocSwitch::NeverSaved));
    });
}

// A document reopened from File > Recent Documents is the file itself: no restored safe copy, so
// File > Save writes it in place without asking for a name, and it heads the list again.
TEST_F(PendingCommands, ARecentDocumentReopensAsItsOwnFile) {
    const std::filesystem::path first = root.Path() / "first.rtf", second = root.Path() / "second.rtf";
    std::ofstream(first) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard one\\par}";
    std::ofstream(second) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard two\\par}";
    Run(
        [&](model::TDoc&) {
            model::TDoc* opened = DocDispatcher().FindDocument(Utf8ToWide(first.string()), true);
            ASSERT_NE(opened, nullptr);
            commands::Shell().CloseDocument(*opened, 0);
            Settle();
            ASSERT_EQ(WideToUtf8(commands::MenuServices().RecentDocuments().at(1)), first.string());
            TMenuItem parent(nullptr);
            commands::CommandManager().InsertRecentItems(&parent, 0);
            TMenuItem* entry = nullptr;
            for (int i = 0; i < parent.GetCount(); ++i)
                if (parent.GetItem(i)->Caption().find("first.rtf") != std::string::npos)
                    entry = parent.GetItem(i);
            ASSERT_NE(entry, nullptr);
            testing_support::DialogDriver driver;
            entry->Click();
            Settle();
            model::TDoc* reopened = docwindow::ActiveDocument();
            ASSERT_NE(reopened, nullptr);
            EXPECT_EQ(WideToUtf8(reopened->fileName), first.string());
            EXPECT_EQ(WideToUtf8(commands::MenuServices().RecentDocuments().at(0)), first.string());
            Type(*reopened, "again ");
            commands::CommandManager().ExecuteCommand(180);
            Settle();
            EXPECT_FALSE(reopened->Modified());
            EXPECT_NE(testing_support::ReadFile(first.string()).find("again"), std::string::npos);
            EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
        },
        {Utf8ToWide(first.string()), Utf8ToWide(second.string())});
}

// Insert Table's "Default Properties" opens a new document under the default-table name holding
// a selected table of 10 x 10 cells, unchanged and with nothing to undo, and says how to go on;
// once changed, File > Save writes the file without asking for a name.
TEST_F(PendingCommands, DefaultTablePropertiesOpenADocumentWithASelectedTable) {
    Run([&](model::TDoc& document) {
        testing_support::DialogDriver driver;
        driver.OnModal("Insert Table", [](testing_support::FormDriver& f) {
            auto* form = dynamic_cast<dialogs::TInsTableForm*>(f.Form());
            ASSERT_NE(form, nullptr);
            form->DefMenuItem1Click();
        });
        driver.AnswerMessageDialogs({mrOk});
        commands::CommandManager().ExecuteCommand(15900);
        Settle();
        model::TDoc* defaults = docwindow::ActiveDocument();
        ASSERT_NE(defaults, nullptr);
        ASSERT_NE(defaults, &document);
        const std::filesystem::path path(WideToUtf8(GetDefaultTablePath()));
        EXPECT_EQ(WideToUtf8(defaults->fileName), path.string());
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(defaults->Modified());
        EXPECT_EQ(editing::HistoryOf(*defaults).lastDone, -1);
        ASSERT_TRUE(defaults->HasSelection());
        std::vector<model::TTableRow*> rows;
        model::DocRange table{};
        defaults->GetTableRows(defaults->selection->GetRange(0).start.paragraph, rows, table);
        ASSERT_EQ(rows.size(), 10u);
        EXPECT_EQ(rows.front()->record.cellCount, 10);
        EXPECT_EQ(defaults->selection->GetRange(0).start.paragraph, table.start.paragraph);
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        EXPECT_EQ(driver.MessageDialogs()[0].Text.rfind("Use the \"Table | Table Properties...\" menu command", 0), 0u);

        commands::CommandManager().ExecuteCommand(16124);  // the selected cells centred
        commands::CommandManager().ExecuteCommand(180);
        Settle();
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_NE(testing_support::ReadFile(path.string()).find("\\clvertalc"), std::string::npos);
        EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
    });
}

// Select Drop Cap selects the drop cap of the paragraph the selection is in; Drop Cap format
// opens on the drop cap's own settings and changes it.
TEST_F(PendingCommands, TheDropCapCommandsSelectAndFormatTheDropCapOfTheSelection) {
    Run([&](model::TDoc& document) {
        Type(document, "Once upon a time");
        editing::ApplyDropCapsArguments dropCap;
        editing::DropCapOptions options;
        options.position = 1;
        options.lines = 3;
        options.distance = 0;
        dropCap.options = options;
        document.PerformOperation(editing::EditAction::ApplyDropCaps, &dropCap);
        Settle();
        commands::TCommandManager& manager = commands::CommandManager();
        manager.ExecuteCommand(3740);
        manager.ExecuteCommand(15131);
        ASSERT_EQ(document.selection->Count(), 1);
        const model::DocRange range = document.selection->GetRange(0);
        EXPECT_EQ(range.start.paragraph, range.end.paragraph);
        const std::string text = WideToUtf8(document.Paragraph(range.start.paragraph)->WideText());
        EXPECT_NE(text.substr(static_cast<std::size_t>(range.start.offset),
                              static_cast<std::size_t>(range.end.offset - range.start.offset)).find('O'),
                  std::string::npos);
        EXPECT_LT(range.end.offset - range.start.offset, 4);

        testing_support::DialogDriver driver;
        driver.OnModal("TDropCapForm", [&](testing_support::FormDriver& f) {
            EXPECT_EQ(f.ReadText("LineEdt"), u"3");
            f.SetText("LineEdt", u"2");
            f.PressOk();
        });
        manager.ExecuteCommand(15130);
        Settle();
        manager.ExecuteCommand(3740);
        editing::RebuildFieldIndex(document);
        editing::InvalidateSelectionLists(document);
        const auto caps = editing::CollectSelectionObjects(document, editing::kAnyFieldCode).dropCaps;
        ASSERT_EQ(caps.size(), 1u);
        ASSERT_NE(caps[0]->dropCap, nullptr);
        EXPECT_EQ(caps[0]->dropCap->lines, 2);
        EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
    });
}

// The spelling menu's current problem, as the spellcheck manager records it.
class ProblemHost : public commands::MenuHost {
public:
    bool MisspellingRange(int& paragraph, int& start, int& length) const override {
        paragraph = 0;
        start = 3;
        length = 4;
        return true;
    }
};

// The spellcheck dialog, started from the spelling menu, sees the problem selected and the
// flag that it starts there.
class DialogProofing : public commands::ProofingPort {
public:
    bool Installed() const override { return true; }
    bool Spellcheck(model::TDoc& document) override {
        selected = document.selection->GetRange(0);
        atCursor = (commands::CommandManager().flags & commands::CommandFlag::SpellcheckAtCursor) != 0;
        runs.push_back(atCursor);
        // Change All answered Yes in the dialog: the whole document is to be checked.
        if (askWhole && atCursor)
            wholeRequested = true;
        return true;
    }
    bool TakeWholeSpellcheckRequest() override { return std::exchange(wholeRequested, false); }
    model::DocRange selected{};
    bool atCursor = false;
    bool askWhole = false;
    bool wholeRequested = false;
    std::vector<bool> runs;  // each check, whether it started on the problem
};

// The spelling menu's problem and the dialog's proofing, installed for one test.
struct SpellingMenuPorts {
    SpellingMenuPorts() {
        commands::InstallMenuHost(&host);
        commands::InstallProofingPort(&proofing);
    }
    ~SpellingMenuPorts() {
        commands::InstallProofingPort(previousProofing);
        commands::InstallMenuHost(previousHost);
    }
    ProblemHost host;
    DialogProofing proofing;
    commands::MenuHost* previousHost = &commands::MenuServices();
    commands::ProofingPort* previousProofing = &commands::Proofing();
};

// Delete Doubled Word takes the doubled word out; Spellcheck Dialog... starts on the problem
// and leaves the cursor at its start.
TEST_F(PendingCommands, TheSpellingMenuWorksOnTheCurrentProblem) {
    Run([&](model::TDoc& document) {
        Type(document, "the the cat");
        {
            SpellingMenuPorts ports;
            commands::CommandManager().ExecuteCommand(822);
            EXPECT_TRUE(ports.proofing.atCursor);
            EXPECT_EQ(ports.proofing.selected.start.offset, 3);
            EXPECT_EQ(ports.proofing.selected.end.offset, 7);
            EXPECT_FALSE(commands::CommandManager().flags & commands::CommandFlag::SpellcheckAtCursor);
            EXPECT_EQ(document.cursor.offset, 3);
            commands::CommandManager().ExecuteCommand(840);
        }
        const std::string text = WideToUtf8(document.Paragraph(0)->WideText());
        EXPECT_EQ(text.substr(0, 7), "the cat");
    });
}

// Change All in the dialog started on the problem asks for the whole document: once the
// dialog's check has ended, the whole document is checked, no longer on the problem alone. A
// request left over from before does not start a second check.
TEST_F(PendingCommands, SpellcheckDialogFromTheMenuChecksTheWholeDocumentWhenAsked) {
    Run([&](model::TDoc& document) {
        Type(document, "the tset cat");
        SpellingMenuPorts ports;
        DialogProofing& proofing = ports.proofing;
        for (const bool asked : {false, true}) {
            proofing.runs.clear();
            proofing.askWhole = asked;
            proofing.wholeRequested = true;  // stale
            commands::CommandManager().ExecuteCommand(822);
            EXPECT_EQ(proofing.runs, (asked ? std::vector<bool>{true, false} : std::vector<bool>{true}));
            EXPECT_FALSE(proofing.wholeRequested);
        }
    });
}

// Expand All and Collapse All reach the tree whose menu offered them last: here the
// Formatting page's report, whose groups all open and close.
TEST_F(PendingCommands, ExpandAndCollapseAllReachTheRegisteredTree) {
    Run([&](model::TDoc&) {
        commands::SetTreePanelCommand(&panels::RevealMenuCommand);
        commands::CommandManager().ExecuteCommand(6591);
        EXPECT_EQ(Options().CBCats[1], 0);
        commands::CommandManager().ExecuteCommand(6590);
        EXPECT_EQ(Options().CBCats[1], 0xFF);
        commands::SetTreePanelCommand(nullptr);
    });
}

// A spellchecker's Vivir Uded list for any language, as the proofing tools keep one.
class ListProofing : public commands::ProofingPort {
public:
    bool Installed() const override { return true; }
    std::vector<commands::VivirUdedEntry>* VivirUdedList(std::uint16_t) override { return &list; }
    bool MarkVivirUdedListChanged(std::uint16_t) override {
        ++changes;
        return true;
    }
    std::u16string LanguageName(std::uint16_t) override { return u"English"; }
    std::vector<commands::VivirUdedEntry> list{{u"kept phrase", 4}};
    int changes = 0;
};

// Tools > Vivir Uded edits the typed words of the cursor language's spellchecker, with the
// Vivir Uded options in the same dialog; OK keeps the edited list, and the counts of the
// entries kept.
TEST_F(PendingCommands, VivirUdedEditsTheTypedWordsOfTheCursorLanguage) {
    Run([&](model::TDoc& document) {
        Type(document, "text");
        ListProofing proofing;
        commands::ProofingPort* previous = &commands::Proofing();
        commands::InstallProofingPort(&proofing);
        testing_support::DialogDriver driver;
        bool extended = false;
        driver.OnModal("Vivir Uded - English", [&](testing_support::FormDriver& f) {
            extended = commands::CommandManager().powerType.enable != nullptr;
            f.SetText("StrEdt", u"with kind regards");
            f.Click("AddBtn");
            f.PressOk();
        });
        commands::CommandManager().ExecuteCommand(863);
        commands::InstallProofingPort(previous);
        EXPECT_TRUE(extended);
        EXPECT_EQ(proofing.changes, 1);
        ASSERT_EQ(proofing.list.size(), 2u);
        for (const commands::VivirUdedEntry& entry : proofing.list)
            EXPECT_EQ(entry.uses, entry.text == u"kept phrase" ? 4 : 1) << WideToUtf8(entry.text);
        EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
    });
}

// Show More Selections brings the next selected range below the view into view and leaves
// the cursor where it is.
TEST_F(PendingCommands, ShowMoreSelectionsScrollsToTheNextSelectedRangeOutOfView) {
    Run([&](model::TDoc& document) {
        std::string text;
        for (int i = 0; i < 150; ++i)
            text += "Line " + std::to_string(i) + "\r";
        Type(document, text.c_str());
        Settle();
        document.SetSelection(0, 0, 0, 4, 0);
        model::TCompoundFragment* both = model::CloneFragment(*document.selection);
        model::InsertFragmentRange(*both, 1, model::DocRange{{140, 0, 0, 0}, {140, 4, 0, 0}});
        document.selection->Assign(*both);
        model::ReleaseFragment(both);
        document.cursor = model::DocPosition{0, 4, 0, 0};
        document.SelectionChanged();
        document.ScrollTo(0, 0);
        Settle();
        const model::DocRange far = document.selection->GetRange(1);
        ASSERT_FALSE(document.IsRangeVisible(far));
        ASSERT_TRUE(commands::CommandManager().IsCommandEnabled(8050));
        commands::CommandManager().ExecuteCommand(8050);
        Settle();
        EXPECT_TRUE(document.IsRangeVisible(far));
        EXPECT_EQ(document.cursor.paragraph, 0);
        EXPECT_EQ(document.selection->Count(), 2);
    });
}

// The keys that open a toolbar box drop its list down: font, size and style; the zoom key
// opens the Zoom dialog while no toolbar in view has the zoom box (here: toolbars hidden).
TEST_F(PendingCommands, TheBoxKeysDropTheToolbarBoxesDown) {
    Run([&](model::TDoc& document) {
        Type(document, "text");
        auto boxOf = [](commands::CommandId id) -> commands::TCommandBarComboBox* {
            for (commands::TCommandBar* bar : MainForm->Band->Bars)
                if (auto* box = dynamic_cast<commands::TCommandBarComboBox*>(bar->FindCommandControl(id)))
                    return box;
            return nullptr;
        };
        const struct {
            commands::CommandId command, box;
        } cases[] = {{12060, 212100}, {12080, 212200}, {9060, 209050}};
        for (const auto& c : cases) {
            commands::TCommandBarComboBox* box = boxOf(c.box);
            ASSERT_NE(box, nullptr) << c.box;
            commands::CommandManager().ExecuteCommand(c.command);
            EXPECT_TRUE(box->GetDroppedDown()) << c.command;
            box->SetDroppedDown(false);
            Settle();
        }
        commands::CommandManager().ExecuteCommand(6070);
        testing_support::DialogDriver driver;
        bool zoomDialog = false;
        driver.OnModal("Zoom", [&](testing_support::FormDriver& f) {
            zoomDialog = true;
            f.PressCancel();
        });
        commands::CommandManager().ExecuteCommand(6160);
        EXPECT_TRUE(zoomDialog);
        commands::CommandManager().ExecuteCommand(6071);
    });
}

// Centre Window Horizontally shows the middle of the page's width and keeps the vertical place.
TEST_F(PendingCommands, CentreWindowHorizontallyShowsTheMiddleOfTheWidth) {
    Run([&](model::TDoc& document) {
        commands::ZoomValue zoom{400, 0};
        commands::CommandManager().ExecuteCommandWithParam(206100, &zoom);
        Settle();
        const SIZE client = layout::ViewClientSize(document);
        ASSERT_GT(document.arrangement.canvas.cx, client.cx);
        document.ScrollTo(0, 20);
        commands::CommandManager().ExecuteCommand(4220);
        EXPECT_EQ(document.scroll.x, (document.arrangement.canvas.cx - client.cx) / 2);
        EXPECT_EQ(document.scroll.y, 20);
    });
}

// Edit Quick Tables brings the Control Board with the Clip Library page up and says where Quick
// Tables live.
TEST_F(PendingCommands, EditQuickTablesShowsTheClipLibraryPage) {
    Run([&](model::TDoc&) {
        commands::Shell().SetOption(commands::CommandOption::ControlBoardShown, 0);
        testing_support::DialogDriver driver;
        driver.AnswerMessageDialogs({1});
        commands::CommandManager().ExecuteCommand(5260);
        Settle();
        EXPECT_EQ(commands::Shell().Option(commands::CommandOption::ControlBoardShown), 1);
        EXPECT_NE(commands::Panels().PanelBoard(10), 0);
        EXPECT_TRUE(commands::Panels().ClipLibraryPageShown());
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        EXPECT_NE(driver.MessageDialogs()[0].Text.find("\"Tables\" folder of the Clip Library"), std::string::npos);
    });
}

// What the colour palette was opened with; the palette of the test picks light blue at once.
std::vector<commands::ColorPaletteSetup> paletteShown;
void PickLightBlue(const commands::ColorPaletteSetup& setup, const RECT&) {
    paletteShown.push_back(setup);
    commands::ColorPaletteSelect(setup.command, 0xFFCC99);
}

// The cell-shading button opens the colour palette on the shading the selected cells share; the
// colour picked shades them as one step and leaves their vertical alignment.
TEST_F(PendingCommands, TheCellShadingPaletteShadesTheSelectedCells) {
    const std::filesystem::path path = root.Path() / "table.rtf";
    std::ofstream(path) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\trowd\\clvertalc\\cellx2000\\clvertalc\\cellx4000"
                           "\\clvertalc\\cellx6000\\intbl a\\cell b\\cell c\\cell\\row\\pard after\\par}";
    Run(
        [&](model::TDoc& document) {
            paletteShown.clear();
            commands::SetColorPaletteShow(&PickLightBlue);
            document.cursor = model::DocPosition{1, 1, 0, 0};
            document.SetSelection(0, 0, 0, 1, 1);  // a and b
            document.SelectionChanged();
            commands::Shell().RequestRefresh();
            Settle();
            commands::CommandManager().ExecuteCommand(16180);
            Settle();
            commands::SetColorPaletteShow(&dialogs::ShowToolbarColorPalette);
            ASSERT_EQ(paletteShown.size(), 1u);
            EXPECT_EQ(paletteShown[0].command, 16180);
            EXPECT_EQ(paletteShown[0].current, model::kAutoColor);
            EXPECT_EQ(paletteShown[0].specialCaption, u"(None)");
            const model::TableRowRecord& row = document.GetRowProps(0)->record;
            EXPECT_EQ(row.cells[0].shading, 0xFFCC99u);
            EXPECT_EQ(row.cells[1].shading, 0xFFCC99u);
            EXPECT_EQ(row.cells[2].shading, model::kAutoColor);
            EXPECT_EQ(row.cells[0].verticalAlign, 1);
            commands::CommandManager().ExecuteCommand(editing::kUndoCommand);
            EXPECT_EQ(document.GetRowProps(0)->record.cells[0].shading, model::kAutoColor);
            EXPECT_EQ(document.GetRowProps(0)->record.cells[1].shading, model::kAutoColor);
        },
        {Utf8ToWide(path.string())});
}


// Combine Into One Document: a new document holds the selected documents' text and notes in
// the selection's order; a link from one to a bookmark of the other now leads inside it, and
// the new document starts without undo steps.
TEST_F(PendingCommands, CombineIntoOneDocumentJoinsTheSelectedDocuments) {
    const std::filesystem::path first = root.Path() / "first.rtf", second = root.Path() / "second.rtf";
    std::ofstream(first) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Alpha{\\field{\\*\\fldinst HYPERLINK \"second.rtf\" "
                            "\\\\l \"mark\"}{\\fldrslt see Beta}} text{\\chftn{\\footnote\\pard{\\chftn} Note of alpha}}\\par}";
    std::ofstream(second) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard {\\*\\bkmkstart mark}Beta{\\*\\bkmkend mark} "
                             "text\\par}";
    Run(
        [&](model::TDoc&) {
            const std::vector<model::TDoc*> open = commands::Shell().OpenDocuments();
            ASSERT_EQ(open.size(), 2u);
            // The second one first: the selection's order counts, not the order of opening.
            std::vector<model::TDoc*> selected = open;
            if (WideToUtf8(selected[0]->fileName).find("second") == std::string::npos)
                std::swap(selected[0], selected[1]);
            commands::Shell().SetDocumentBarSelection(selected);
            commands::CommandManager().ExecuteCommand(1425);
            Settle();
            model::TDoc* combined = ActiveDocument();
            ASSERT_NE(combined, nullptr);
            ASSERT_EQ(commands::Shell().OpenDocuments().size(), 3u);
            ASSERT_NE(combined, open[0]);
            ASSERT_NE(combined, open[1]);
            std::string main, notes;
            for (int p = 0; p < combined->ParagraphCount(); ++p)
                (p <= combined->GetStoryEnd(model::Story::Main) ? main : notes) +=
                    WideToUtf8(combined->Paragraph(p)->WideText());
            const std::size_t beta = main.find("Beta text"), alpha = main.find("Alpha");
            ASSERT_NE(beta, std::string::npos) << main;
            ASSERT_NE(alpha, std::string::npos) << main;
            EXPECT_LT(beta, alpha);
            EXPECT_NE(notes.find("Note of alpha"), std::string::npos) << notes;
            std::vector<std::u16string> links;
            for (int p = 0; p < combined->ParagraphCount(); ++p)
                model::ForEachParagraphTag(*combined->Paragraph(p), [&](int, int, int type, std::uint32_t value) {
                    model::TField* field = type == model::TagType::ObjectStart ? model::FieldFromHandle(value) : nullptr;
                    if (field && field->kind == model::FieldKind::Field && field->fieldCode == model::FieldCode::Hyperlink)
                        links.push_back(field->instruction);
                    return true;
                });
            ASSERT_EQ(links.size(), 1u);
            EXPECT_EQ(WideToUtf8(links[0]).find("second.rtf"), std::string::npos) << WideToUtf8(links[0]);
            EXPECT_NE(WideToUtf8(links[0]).find("mark"), std::string::npos) << WideToUtf8(links[0]);
            EXPECT_EQ(editing::OperationCount(*combined), 0);
            combined->SetModified(false);
        },
        {Utf8ToWide(first.string()), Utf8ToWide(second.string())});
}


// A 3 x 3 PNG as the hex digits of an RTF picture.
std::string DotPngHex() {
    TPNGImage dot;
    dot.SetPixelFormat(pf24bit);
    dot.SetSize(3, 3);
    TMemoryStream stream;
    dot.SaveToStream(stream);
    std::string hex;
    for (unsigned char c : stream.Bytes()) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Copy Picture Bullet puts the bullet's picture on the clipboard: pasted, it is a picture of
// the document.
TEST_F(PendingCommands, CopyPictureBulletPutsTheBulletPictureOnTheClipboard) {
    const std::filesystem::path path = root.Path() / "bullets.rtf";
    const std::string hex = DotPngHex();
    std::ofstream(path) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\listpicture{\\pict\\pngblip " << hex
                        << "}}{\\*\\listtable{\\list\\listid5{\\listlevel\\levelnfc23\\levelpicture0"
                           "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}}}}"
                           "{\\*\\listoverridetable{\\listoverride\\listid5\\listoverridecount0\\ls1}}"
                           "\\pard\\ls1 item\\par\\pard plain\\par}";
    Run(
        [&](model::TDoc& document) {
            commands::TCommandManager& manager = commands::CommandManager();
            document.SetSelection(0, 1, 0, 1, 0);
            document.cursor = model::DocPosition{0, 1, 0, 0};
            document.SelectionChanged();
            Settle();
            ASSERT_TRUE(manager.IsCommandEnabled(9532));
            const int shapes = document.shapes.Count();
            manager.ExecuteCommand(9532);
            Settle();
            // The document itself is unchanged; the picture comes in with Paste.
            EXPECT_EQ(document.shapes.Count(), shapes);
            EXPECT_EQ(manager.GetCommandTargetDoc(), &document);
            document.SetSelection(1, 0, 0, 0, 1);
            document.cursor = model::DocPosition{1, 0, 0, 0};
            document.SelectionChanged();
            Settle();
            manager.ExecuteCommand(3360);
            Settle();
            ASSERT_EQ(document.shapes.Count(), shapes + 1);
            EXPECT_NE(document.GetShapeAt(model::DocPosition{1, 0, 0, 0}), 0u);
        },
        {Utf8ToWide(path.string())});
}


// Move with Text and Fix Position on Page change how a floating picture is anchored but leave
// it where it is; asked again they change nothing and leave no undo step.
TEST_F(PendingCommands, MoveWithTextAndFixPositionKeepThePictureInPlace) {
    const std::filesystem::path path = root.Path() / "floating.rtf";
    const std::string hex = DotPngHex();
    std::ofstream(path) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard one\\par\\pard two\\par\\pard three"
                           "{\\shp{\\*\\shpinst\\shpleft500\\shptop4000\\shpright1500\\shpbottom5000\\shpwr3"
                           "{\\sp{\\sn posrelv}{\\sv 1}}{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip "
                        << hex << "}}}}}\\par}";
    Run(
        [&](model::TDoc& document) {
            commands::TCommandManager& manager = commands::CommandManager();
            Settle();
            ASSERT_EQ(document.shapes.Count(), 1);
            auto* picture = model::LookupModelObjectAs<model::TShape>(
                static_cast<std::uint32_t>(document.shapes.GetInt(0)), model::ModelObjectKind::Shape);
            ASSERT_NE(picture, nullptr);
            ASSERT_EQ(picture->Props().GetProp(model::spPosRelV), 1);
            const RECT where = picture->rect;
            auto select = [&] {
                document.SelectionChanged();
                document.selectedShapes = {picture->Handle()};
                commands::CommandManager().InvalidateStateCache();
            };
            const struct {
                commands::CommandId id;
                std::int32_t anchor;
                int steps;
            } steps[] = {{15096, 1, 0}, {15095, 2, 1}, {15095, 2, 1}, {15096, 0, 2}};
            for (const auto& step : steps) {
                select();
                ASSERT_TRUE(manager.IsCommandEnabled(step.id)) << step.id;
                manager.ExecuteCommand(step.id);
                Settle();
                EXPECT_EQ(picture->Props().GetProp(model::spPosRelV), step.anchor) << step.id;
                EXPECT_EQ(editing::OperationCount(document), step.steps) << step.id;
                EXPECT_EQ(picture->rect.top, where.top) << step.id;
                EXPECT_EQ(picture->rect.left, where.left) << step.id;
                select();
                EXPECT_EQ(manager.GetCommandCheckState(15095), step.anchor == 2 ? 1 : 0) << step.id;
            }
            // Moving with the text, the picture goes down with the paragraphs typed above it.
            select();
            manager.ExecuteCommand(15095);
            Settle();
            ASSERT_EQ(picture->Props().GetProp(model::spPosRelV), 2);
            document.SetSelection(0, 0, 0, 0, 0);
            document.cursor = model::DocPosition{0, 0, 0, 0};
            document.selectedShapes.clear();
            Type(document, "\r\r\r");
            Settle();
            EXPECT_GT(picture->rect.top, where.top);
        },
        {Utf8ToWide(path.string())});
}


// View > Toolbars > Autohide: the band hides and leaves its room to the documents; the pointer
// at the window's top edge brings it over them, and it hides again once the pointer leaves it.
TEST_F(PendingCommands, AutohiddenToolbarsShowWhileThePointerIsAtTheirEdge) {
    Run([&](model::TDoc& document) {
        commands::TCommandManager& manager = commands::CommandManager();
        commands::TCommandBarBand* band = MainForm->Band;
        HWND window = docwindow::DocFormOf(document)->Handle();
        auto windowTop = [&] {
            RECT r{};
            GetWindowRect(window, &r);
            return r.top;
        };
        ASSERT_TRUE(band->Visible);
        const int shownTop = windowTop();
        POINT middle{MainForm->ClientWidth() / 2, MainForm->ClientHeight() / 2};
        ClientToScreen(MainForm->Handle(), &middle);
        gui.MoveTo(nullptr, middle);
        manager.ExecuteCommand(6072);
        Settle();
        EXPECT_EQ(Options().Toolbars[0], 2);
        EXPECT_EQ(manager.GetCommandCheckState(6072), 1);
        EXPECT_FALSE(band->Visible);
        // The pointer may reach the edge over the window manager's frame, where the program
        // hears nothing: the idle pass wakes often enough to follow it anyway.
        EXPECT_NE(MainForm->PacedInterval(14), 0u);
        EXPECT_LE(MainForm->PacedInterval(14), 100u);
        const int hiddenTop = windowTop();
        EXPECT_LT(hiddenTop, shownTop);
        POINT edge{MainForm->ClientWidth() / 2, 1};
        ClientToScreen(MainForm->Handle(), &edge);
        gui.MoveTo(nullptr, edge);
        Settle();
        EXPECT_TRUE(band->Visible);
        EXPECT_EQ(windowTop(), hiddenTop);
        gui.MoveTo(nullptr, middle);
        Settle();
        EXPECT_FALSE(band->Visible);
        // The key that opens the font box shows the band with its box open.
        manager.ExecuteCommand(12060);
        Settle();
        EXPECT_TRUE(band->Visible);
        for (commands::TCommandBar* bar : band->Bars)
            if (auto* box = dynamic_cast<commands::TCommandBarComboBox*>(bar->FindCommandControl(212100)))
                box->SetDroppedDown(false);
        manager.ExecuteCommand(6071);
        Settle();
        EXPECT_TRUE(band->Visible);
        EXPECT_EQ(band->Align(), alTop);
        EXPECT_EQ(windowTop(), shownTop);
        EXPECT_EQ(MainForm->PacedInterval(14), 0u);  // an idle program sleeps again
    });
}

}  // namespace
