// The toolbar drop-down menus: the resource of each command, the live lists added to them, the
// placeholder of an empty drop-down and the columns of a tall one.
#include <gtest/gtest.h>

#include <memory>

#include "CommandTestSupport.h"
#include "commands/MenuResources.h"
#include "commands/ToolbarMenus.h"
#include "framework/Menus.h"
#include "framework/forms/Forms.h"
#include "framework/controls/Panels.h"
#include "platform/testing/GuiHarness.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/graphics/Graphics.h"
#include "model/FormatRecords.h"

namespace commands_test {
namespace {

using namespace commands;

// Serves the live lists from plain fields that a test fills before building a menu. They start out
// empty, so a test that sets nothing sees the menus without a history.
class FakeListsHost : public ToolbarMenuHost {
public:
    std::vector<std::u16string> ClipboardHistory() override { return clips; }
    void PasteHistoryEntry(int index) override { pasted.push_back(index); }
    std::vector<std::u16string> InsertedPictures() override { return pictures; }
    std::vector<std::u16string> InsertedDocuments() override { return documents; }
    std::vector<Language> LanguageHistory() override { return languages; }
    // Draws nothing and notes the brush colour at the moment of the call, because that is how the
    // menu hands over the ink. Resolving it turns system colours into plain values that can be
    // compared.
    void DrawUnderlineSample(TCanvas* canvas, const RECT&, int) override {
        sampleInk.push_back(ResolveColor(canvas->Brush()->Color()));
    }
    std::vector<COLORREF> sampleInk;
    std::vector<std::u16string> clips, pictures, documents;
    std::vector<Language> languages;
    std::vector<int> pasted;
};

class ToolbarMenusTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        InstallToolbarMenuHost(&lists);
        menu = std::make_unique<TPopupMenu>(nullptr);
    }
    // The menu is destroyed while the host is still installed, and the host is withdrawn before
    // the lists member goes away with the fixture.
    void TearDown() override {
        menu.reset();
        InstallToolbarMenuHost(nullptr);
        CommandTest::TearDown();
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (int i = 0; i < menu->Items()->GetCount(); ++i)
            out.push_back(menu->Items()->GetItem(i)->Caption());
        return out;
    }
    FakeListsHost lists;
    std::unique_ptr<TPopupMenu> menu;
};

// One menu is rebuilt for all the ids, as happens when one drop-down is opened after another, and
// CurrentDropDownCommand must follow the latest build.
TEST_F(ToolbarMenusTest, EveryResourceRowLoadsItsMenu) {
    for (CommandId id : {100, 120, 200, 300, 640, 850, 1260, 3360, 3485, 3580, 3600, 3740, 4040, 8127, 9235, 15001,
                         15049, 15640, 15670, 15810, 15940, 15950, 16170, 100000, 101120}) {
        SCOPED_TRACE(id);
        ASSERT_FALSE(DropDownMenuResource(id).empty());
        auto loaded = std::make_unique<TPopupMenu>(nullptr);
        // Loads the resource on its own as well, since a built menu is not empty even when it
        // holds just a placeholder.
        LoadMenuFromResource(loaded.get(), DropDownMenuResource(id));
        EXPECT_GT(loaded->Items()->GetCount(), 0);
        BuildDropDownMenu(menu.get(), id);
        EXPECT_EQ(CurrentDropDownCommand(), id);
        EXPECT_GT(menu->Items()->GetCount(), 0);
    }
    EXPECT_TRUE(DropDownMenuResource(3620).empty());
}

// Three kinds of empty drop-down are told apart: a list without entries, a command without a menu,
// and a gallery. The same menu is reused, so each build must also remove the previous items.
TEST_F(ToolbarMenusTest, EmptyDropDownsSayWhy) {
    BuildDropDownMenu(menu.get(), 3620);
    ASSERT_EQ(Captions(), std::vector<std::string>{"(No history)"});
    EXPECT_FALSE(menu->Items()->GetItem(0)->Enabled());
    BuildDropDownMenu(menu.get(), 4500);  // a command with no drop-down of its own
    EXPECT_EQ(Captions(), std::vector<std::string>{"(Empty)"});
    BuildDropDownMenu(menu.get(), 12160);  // a gallery draws itself: no placeholder
    EXPECT_TRUE(Captions().empty());
    // With a history the inserted documents follow the resource's items, "&" doubled.
    lists.documents = {u"/home/a&b.rtf"};
    BuildDropDownMenu(menu.get(), 3620);
    // A single "&" in a caption marks the access key, so the path needs two for one to be shown.
    EXPECT_EQ(Captions().back(), "/home/a&&b.rtf");
    EXPECT_GT(Captions().size(), 1u);
}

TEST_F(ToolbarMenusTest, TheClipboardHistoryFollowsThePasteOptions) {
    auto plain = std::make_unique<TPopupMenu>(nullptr);
    LoadMenuFromResource(plain.get(), "PASTEOPTIONS");
    // The bare resource gives the baseline, so the test does not depend on how many paste options
    // there are.
    const int resourceItems = plain->Items()->GetCount();

    BuildDropDownMenu(menu.get(), 3360);
    ASSERT_EQ(menu->Items()->GetCount(), resourceItems);
    // With no clips the menu must not end in a separator that has nothing below it.
    EXPECT_NE(Captions().back(), "-");
    EXPECT_EQ(FindMenuItemByTag(menu.get(), 355), nullptr);

    lists.clips = {u"first", u"second"};
    BuildDropDownMenu(menu.get(), 3360);
    const std::vector<std::string> captions = Captions();
    // The five extra items are a separator, the two clips, another separator and the clearing
    // command.
    ASSERT_EQ(static_cast<int>(captions.size()), resourceItems + 5);
    std::vector<std::string> added(captions.begin() + resourceItems, captions.end());
    std::erase(added.back(), '&');  // the menu picks its own access key
    EXPECT_EQ(added, (std::vector<std::string>{"-", "first", "second", "-", "Clear Clipboard History"}));
    // Offset 0 after the resource items is the separator and offset 1 is "first", so offset 2 is
    // "second", whose index in the history is 1.
    menu->Items()->GetItem(resourceItems + 2)->Click();
    EXPECT_EQ(lists.pasted, std::vector<int>{1});
}

// Gives one list of 20 formats, dates at 0 to 17 and times at 18 and 19. The default is an index
// into that whole list, so the time default is 19 and not 1. The language makes no difference
// here.
class DateShell : public FakeShell {
public:
    std::vector<std::u16string> DateTimeFormats(std::uint16_t language) const override {
        std::vector<std::u16string> formats(18, u"yyyy");  // the English date formats come first
        formats.push_back(u"HH");
        formats.push_back(u"HH:mm");
        return formats;
    }
    int DefaultDateTimeFormat(std::uint16_t language, bool time) const override { return time ? 19 : 2; }
};

TEST_F(ToolbarMenusTest, DateAndTimeFormatsListTheLanguagesFormatsWithItsDefaultChecked) {
    DateShell dates;
    InstallShellPort(&dates);
    auto doc = ReadDoc("{\\rtf1\\ansi\\deflang1033 text\\par}");
    docwindow::SetActiveDocument(doc.get());
    struct Case {
        CommandId id;
        int count, firstTag, checked;
    };
    // The tag is 4260 plus the index in the whole list: the date menu starts at 4260 and checks
    // 4260 + 2 = 4262, the time menu starts at 4260 + 18 = 4278 and checks 4260 + 19 = 4279.
    for (const Case& c : {Case{3540, 18, 4260, 4262}, Case{3560, 2, 4278, 4279}}) {
        SCOPED_TRACE(c.id);
        BuildDropDownMenu(menu.get(), c.id);
        ASSERT_EQ(menu->Items()->GetCount(), c.count);
        EXPECT_EQ(menu->Items()->GetItem(0)->Tag, c.firstTag);
        for (int i = 0; i < c.count; ++i) {
            const TMenuItem* item = menu->Items()->GetItem(i);
            EXPECT_EQ(item->Checked(), item->Tag == c.checked) << i;
            EXPECT_FALSE(item->Caption().empty());
        }
    }
    docwindow::SetActiveDocument(nullptr);
    // The local shell is about to go out of scope, so the fixture's own one is put back first.
    InstallShellPort(&shell);
}

TEST_F(ToolbarMenusTest, TheUnderlineGalleryChecksTheCurrentStyleAndAppliesTheChosenOne) {
    // Static, so that the lambda can use it without a capture. It outlives a run of the test,
    // hence the clearing before use.
    static std::vector<std::int32_t> applied;
    applied.clear();
    const CommandExecutor saved = SetRangeExecutor(212000, [](const ExecutionFrame& frame) {
        if (frame.id == 212400)
            applied.push_back(*static_cast<const std::int32_t*>(frame.value));
    });
    auto doc = ReadDoc("{\\rtf1\\ansi text {\\ulwave wavy}\\par}");
    docwindow::SetActiveDocument(doc.get());
    Select(*doc, 0, 5, 0, 9);
    // The menu takes its check mark from this field, so it is set before the build; 11 is the
    // value expected for the wavy text selected above.
    doc->selectionCharFormat[model::CharSlot::Underline] = 11;  // as the selection's refresh finds it
    BuildUnderlineMenu(menu.get());
    ASSERT_EQ(menu->Items()->GetCount(), 18);
    std::vector<std::int32_t> checked;
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(menu->Items()->GetItem(i)->Tag, UnderlineStyleChoices()[i]);
        if (menu->Items()->GetItem(i)->Checked())
            checked.push_back(menu->Items()->GetItem(i)->Tag);
    }
    // Exactly one item may be checked, and it must be the one whose tag equals the selection's
    // underline.
    EXPECT_EQ(checked, std::vector<std::int32_t>{11});
    // The third item carries the style value 1, which must arrive as the value of command 212400.
    menu->Items()->GetItem(2)->Click();
    SetRangeExecutor(212000, saved);
    docwindow::SetActiveDocument(nullptr);
    EXPECT_EQ(applied, std::vector<std::int32_t>{1});
}

// The samples take the text colour the menu gives the item's state, so the checked style and
// the hot one stay readable on their darker grounds.
TEST_F(ToolbarMenusTest, UnderlineSamplesAreDrawnInTheTextColourOfTheItemsState) {
    BuildUnderlineMenu(menu.get());
    TMenuItem* item = menu->Items()->GetItem(2);
    TBitmap bitmap;
    bitmap.SetSize(120, 30);
    const TMenuColors& colors = MenuColors();
    struct Case {
        bool checked;
        UINT state;
        TColor ink;
    } cases[] = {{false, 0, colors.Text},
                 {false, kMenuItemSelected, colors.SelectionText},
                 {true, 0, colors.Text}};
    const COLORREF s = ResolveColor(colors.Selection);
    // Each channel is cut to eight tenths with integer division, so 200 becomes 160. The frame is
    // looked for at the left edge, halfway down the 30-pixel item.
    const COLORREF frame = RGB(GetRValue(s) * 8 / 10, GetGValue(s) * 8 / 10, GetBValue(s) * 8 / 10);
    for (const Case& c : cases) {
        item->SetChecked(c.checked);
        lists.sampleInk.clear();
        // The hot state is passed in the last argument alone; the selected flag stays false in all
        // three cases, so the ink has to follow the state bits.
        item->DrawItem(bitmap.GetCanvas(), {0, 0, 120, 30}, false, c.state);
        EXPECT_EQ(lists.sampleInk, std::vector<COLORREF>{ResolveColor(c.ink)}) << c.checked << " " << c.state;
        // A ticked sample stands on the menu's background in a frame of a darker selection colour.
        if (c.checked)
            EXPECT_EQ(GetPixel(bitmap.GetCanvas()->GetHandle(), 0, 15), frame);
    }
}

TEST_F(ToolbarMenusTest, TheLanguageHistoryStandsNewestFirstAboveTheResourceItems) {
    lists.languages = {{1031, u"German"}, {1033, u"English"}};
    BuildLanguageMenu(menu.get());
    auto plain = std::make_unique<TPopupMenu>(nullptr);
    LoadMenuFromResource(plain.get(), "LNGHIST");
    ASSERT_EQ(menu->Items()->GetCount(), plain->Items()->GetCount() + 2);
    EXPECT_EQ(menu->Items()->GetItem(0)->Caption(), "German");
    // History items carry the negated language id as their tag, which keeps them apart from the
    // positive command tags such as 12600 below them.
    EXPECT_EQ(menu->Items()->GetItem(0)->Tag, -1031);
    EXPECT_EQ(menu->Items()->GetItem(1)->Tag, -1033);
    EXPECT_NE(FindMenuItemByTag(menu.get(), 12600), nullptr);
    // Opening it again does not add the history twice.
    BuildLanguageMenu(menu.get());
    EXPECT_EQ(menu->Items()->GetCount(), plain->Items()->GetCount() + 2);
    // A language a spellchecker serves carries the spellchecker mark, the others none.
    struct EnglishSpellchecker : commands::ProofingPort {
        bool Installed() const override { return true; }
        bool HasSpellchecker(std::uint16_t language) override { return language == 1033; }
    } proofing;
    // The port is needed just while the menu is built: the mark is stored in each item's
    // GlyphIndex, so the checks still hold after the port is withdrawn.
    commands::InstallProofingPort(&proofing);
    BuildLanguageMenu(menu.get());
    commands::InstallProofingPort(nullptr);
    EXPECT_EQ(menu->Items()->GetItem(0)->GlyphIndex, -1);
    EXPECT_EQ(menu->Items()->GetItem(1)->GlyphIndex, 13);
}

// A gallery dropped from a toolbar button has the room below the button (or above it, when that
// is larger) on the work area, not the whole screen: its columns then never run off the bottom.
TEST(ToolbarMenuColumnsTest, TheRoomIsBelowOrAboveTheButton) {
    testing_support::GuiHarness gui;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    TForm form(nullptr);
    // The form fills the height of the work area, so one panel can sit near its top and another
    // near its bottom.
    form.SetBounds(work.left, work.top, 300, work.bottom - work.top);
    auto* high = new TPanel(&form);
    high->SetParent(&form);
    high->SetBounds(0, 40, 100, 30);
    auto* low = new TPanel(&form);
    low->SetParent(&form);
    form.Show();
    gui.RunUntilIdle();
    const POINT origin = form.ClientToScreenPoint({0, 0});
    // Placed after the form is shown, because the client area's origin on the screen is needed
    // first. Subtracting it puts the panel's top 60 pixels above the bottom of the work area, with
    // 30 pixels left below the panel.
    low->SetBounds(0, work.bottom - origin.y - 60, 100, 30);
    const int margin = UiScaled(6);
    // The panel ends at 40 + 30 = 70 in the form. With a work area from 0 to 1000, an origin at 20
    // and a margin of 6, the high panel has 1000 - 90 - 6 = 904 below it, the low one 940 - 6 =
    // 934 above it, and no button at all gives 994.
    EXPECT_EQ(MenuDropRoom(high), work.bottom - (origin.y + 70) - margin);
    EXPECT_EQ(MenuDropRoom(low), work.bottom - 60 - work.top - margin);
    EXPECT_EQ(MenuDropRoom(nullptr), work.bottom - work.top - margin);
}

// The room divided by the item height, held between 1 and 12, limits the rows. The count over that
// limit, rounded up, gives the columns, and the items are then spread evenly: 20 items at 12 rows
// need 2 columns, so each gets 10 rather than 12 and 8.
TEST(ToolbarMenuColumnsTest, TallMenusSplitIntoBalancedColumns) {
    struct Case {
        int count, available, itemHeight;
        int columns, rows;
    };
    const Case cases[] = {
        {20, 12 * 18, 18, 2, 10},  // room for 12 rows: two columns of 10
        {20, 50 * 18, 18, 2, 10},  // never more than 12 rows
        {12, 12 * 18, 18, 1, 12},
        {25, 5 * 18 + 17, 18, 5, 5},
        {3, 10, 18, 3, 1},         // no room at all still shows one row per column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        TPopupMenu menu(nullptr);
        for (int i = 0; i < c.count; ++i) {
            auto* item = new TMenuItem(&menu);
            item->SetCaption("x");
            menu.Items()->Add(item);
        }
        // In the fourth case 107 / 18 gives 5 whole rows, the remaining 17 pixels being too few
        // for a sixth. In the last, 10 / 18 gives 0, which is raised to 1.
        const MenuColumns columns = ArrangeMenuColumns(menu.Items(), c.available, c.itemHeight);
        EXPECT_EQ(columns.columns, c.columns);
        EXPECT_EQ(columns.rowsPerColumn, c.rows);
        int breaks = 0;
        for (int i = 0; i < c.count; ++i) {
            const bool starts = menu.Items()->GetItem(i)->Break() == 2;
            breaks += starts ? 1 : 0;
            // The first item starts a column without a break. With 20 items in columns of 10, item
            // 10 alone carries one.
            EXPECT_EQ(starts, i != 0 && i % c.rows == 0) << i;
        }
        EXPECT_EQ(breaks, c.columns - 1);
    }
}

}  // namespace
}  // namespace commands_test
