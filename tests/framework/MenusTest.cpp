// Menus: item trees filled into platform menus, the menu-bar signature, measuring and drawing
// the owner-drawn items, the menu-character rule, shortcut texts and the menu-id table, and
// pop-up menus shown through the shared window with their commands and placement.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "AppFixture.h"
#include "framework/Menus.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "platform/GdiText.h"
#include "platform/Keyboard.h"
#include "platform/core/Input.h"
#include "platform/gdi/RecordingDc.h"
#include "platform/menus/MenuTracking.h"

namespace app_tests {
namespace {

// A pop-up menu that counts the notifications reaching it.
class CountingPopup : public TPopupMenu {
public:
    using TPopupMenu::TPopupMenu;
    // Only counts: the base class's own handling is not called from here.
    void ItemsChanged() override { ++Changes; }
    int Changes = 0;
};

// The returned pointer is for further setup. Callers leave the item to the menu and its owner, and
// delete it themselves only where removal is what they test.
TMenuItem* AddItem(TMenuItem* parent, const std::string& caption, TComponent* owner) {
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

// The recorded text-out of a text, or an empty string.
std::string TextLine(const std::vector<std::string>& lines, const std::string& text) {
    // Calling rfind with position 0 is a starts-with test. The quotes around the text make the
    // match exact, so looking for "Open" does not find a line that draws "Open...".
    for (const std::string& line : lines)
        if (line.rfind("ExtTextOut ", 0) == 0 && line.find("'" + text + "'") != std::string::npos)
            return line;
    return {};
}

// The x of a recorded text-out line.
int TextX(const std::string& line) {
    // The number parse stops at the comma after x, so the rest of the line does no harm.
    return std::stoi(line.substr(std::string("ExtTextOut ").size()));
}

// A canvas over a recording DC with the menu font, as the pop-up window draws with.
class MenuCanvas {
public:
    // The canvas takes the system's menu font, so the widths a test measures through Width can be
    // compared with those the items compute for themselves.
    MenuCanvas() : dc_(platform::gdi::CreateRecordingDC(300, 60)) {
        canvas.SetHandle(dc_);
        NONCLIENTMETRICSW metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        canvas.Font()->SetWideName(metrics.lfMenuFont.lfFaceName);
        canvas.Font()->SetHeight(metrics.lfMenuFont.lfHeight);
        menuHeight = metrics.iMenuHeight;
    }
    ~MenuCanvas() {
        // The canvas is a member and is destroyed after this body, so it must let go of the DC
        // before the DC is deleted.
        canvas.SetHandle(nullptr);
        DeleteDC(dc_);
    }
    // DT_CALCRECT only computes the rectangle and draws nothing. Since prefixes are not switched
    // off, an ampersand takes no width: "&File" measures like "File" with an underlined letter.
    int Width(const std::u16string& text) {
        RECT r{};
        DrawTextW(canvas.GetHandle(), text.c_str(), static_cast<int>(text.size()), &r,
                  DT_CALCRECT | DT_NOCLIP | DT_SINGLELINE);
        return r.right - r.left;
    }
    std::vector<std::string> Recorded() { return platform::gdi::RecordedLines(dc_); }
    void Clear() { platform::gdi::ClearRecording(dc_); }
    HDC Dc() const { return dc_; }

    TCanvas canvas;
    int menuHeight = 0;

private:
    HDC dc_;
};

class MenusTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The tests below compare exact pixel sizes, so they all start from the same metrics.
        SetUiMetrics(96, 13);
    }
};

TEST_F(MenusTest, ItemsFillThePlatformMenuAsOwnerDrawnEntries) {
    CountingPopup menu(main);
    TMenuItem* root = menu.Items();
    TMenuItem* open = AddItem(root, "&Open", main);
    TMenuItem* hidden = AddItem(root, "Hidden", main);
    TMenuItem* separator = AddItem(root, "-", main);
    TMenuItem* column = AddItem(root, "Column", main);
    TMenuItem* barred = AddItem(root, "Barred", main);
    TMenuItem* recent = AddItem(root, "Recent", main);
    AddItem(recent, "one.txt", main);
    hidden->SetVisible(false);
    column->SetBreak(1);
    barred->SetBreak(2);

    HMENU handle = menu.Handle();
    ASSERT_EQ(GetMenuItemCount(handle), 5) << "the invisible item leaves no gap";
    // The rows follow the platform positions, from which the hidden item is missing. Break 1 must
    // become the flag 0x40, which starts a new column, and break 2 the flag 0x20, which also draws
    // a line between the columns.
    const struct {
        TMenuItem* item;
        UINT type;
    } rows[] = {
        {open, MFT_OWNERDRAW},
        {separator, MFT_OWNERDRAW | MFT_SEPARATOR},
        {column, MFT_OWNERDRAW | 0x40},
        {barred, MFT_OWNERDRAW | 0x20},
        {recent, MFT_OWNERDRAW},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].item->Caption());
        MENUITEMINFOW info;
        info.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU;
        char16_t text[32] = {};
        info.dwTypeData = text;
        info.cch = 32;
        ASSERT_TRUE(GetMenuItemInfoW(handle, static_cast<UINT>(i), TRUE, &info));
        EXPECT_EQ(info.fType, rows[i].type);
        EXPECT_EQ(info.wID, rows[i].item->MenuId());
        EXPECT_EQ(info.hSubMenu, rows[i].item == recent ? recent->Handle() : nullptr);
    }
    EXPECT_NE(recent->Handle(), nullptr);
    EXPECT_EQ(GetMenuItemCount(recent->Handle()), 1);

    // A new default clears its sibling's; the platform menu follows.
    open->SetDefault(true);
    column->SetDefault(true);
    EXPECT_FALSE(open->Default());
    EXPECT_EQ(GetMenuState(handle, open->MenuId(), MF_BYCOMMAND) & MF_DEFAULT, 0u);
    EXPECT_NE(GetMenuState(handle, column->MenuId(), MF_BYCOMMAND) & MF_DEFAULT, 0u);

    // Checking changes the entry in place: no refill, no notification.
    int changes = menu.Changes;
    open->SetChecked(true);
    EXPECT_EQ(menu.Changes, changes);
    EXPECT_NE(GetMenuState(handle, open->MenuId(), MF_BYCOMMAND) & MF_CHECKED, 0u);
    // Unlike a check mark, the enabled state does notify the menu, so the counter has to rise
    // here.
    open->SetEnabled(false);
    EXPECT_GT(menu.Changes, changes);
    EXPECT_EQ(GetMenuState(handle, open->MenuId(), MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED), MF_GRAYED | MF_DISABLED);

    // Freeing an item takes it out of its parent and the platform menu.
    delete column;
    EXPECT_EQ(GetMenuItemCount(handle), 4);
    // Tree positions still count the hidden item: after the deletion the order is open, hidden,
    // separator, barred, so barred is at 3 here but at 2 in the platform menu.
    EXPECT_EQ(root->IndexOf(barred), 3);
}

TEST_F(MenusTest, TheBarIsRedrawnOnlyWhenItsTopLevelTextsOrStatesChange) {
    TMainMenu menu(main);
    TMenuItem* file = AddItem(menu.Items(), "&File", main);
    TMenuItem* edit = AddItem(menu.Items(), "&Edit", main);
    TMenuItem* open = AddItem(file, "&Open", main);
    // The window needs the platform menu, and the menu needs to know the window it has to redraw.
    // Running until idle then uses up the first paint, so that it is not counted as a redraw
    // later.
    SetMenu(main->Handle(), menu.Handle());
    menu.SetWindow(main->Handle());
    gui.RunUntilIdle();
    EXPECT_EQ(menu.Signature(), "&File;&Edit;");

    // Counts the WM_NCPAINT messages caused by one change. The log is cleared first and the queue
    // is run empty afterwards, so the result covers that change alone.
    auto redraws = [&](const std::function<void()>& change) {
        main->Log.clear();
        change();
        gui.RunUntilIdle();
        return std::count_if(main->Log.begin(), main->Log.end(), [](const TMessage& m) { return m.Msg == WM_NCPAINT; });
    };
    EXPECT_EQ(redraws([&] { file->SetCaption("&Document"); }), 1);
    EXPECT_EQ(menu.Signature(), "&Document;&Edit;");
    // A disabled item adds $# after its caption in the signature, so a change of state alters the
    // signature even when the text stays the same.
    EXPECT_EQ(redraws([&] { edit->SetEnabled(false); }), 1);
    EXPECT_EQ(menu.Signature(), "&Document;&Edit$#;");
    // This item sits inside a drop-down and is not part of the signature, so the bar stays as it
    // is. The window still hears of the change through CM_MENUCHANGED, which can only come from
    // this step because the log was just cleared.
    EXPECT_EQ(redraws([&] { open->SetCaption("&Open..."); }), 0);
    EXPECT_TRUE(main->Got(CM_MENUCHANGED));

    MENUINFO info;
    info.fMask = MIM_BACKGROUND;
    menu.SetBackgroundBrush();
    ASSERT_TRUE(GetMenuInfo(menu.Handle(), &info));
    EXPECT_NE(info.hbrBack, nullptr);
    // The menu is a local while the window lives on, so it is taken off the window before it is
    // destroyed.
    SetMenu(main->Handle(), nullptr);
}

TEST_F(MenusTest, ItemsAreMeasuredWithTheirGlyphColumnAndShortcutColumn) {
    MenuCanvas c;
    TPopupMenu menu(main);
    // The glyph column is 18 pixels without an image and 26 with one. If "&Open" measures 30, the
    // drop-down item is 18 + 15 + 30 + 7 = 70 wide, and 78 with an image. A top-level item without
    // an image has no such column: its -7 and +7 cancel, leaving the text width.
    const int column16 = 16 + 2, column24 = 24 + 2;
    const struct {
        const char* name;
        std::string caption;
        bool topLevel;
        int strip;
        int width;   // expected, text widths added below
        int height;  // 0: the menu height (+1 for drop-down items)
    } rows[] = {
        {"separator", "-", false, -1, -2, 8},
        {"top level", "&File", true, -1, -7 + c.Width(u"&File") + 7, 0},
        {"top level with image", "&File", true, 3, column24 + c.Width(u"&File") + 7, 0},
        {"drop-down", "&Open", false, -1, column16 + 15 + c.Width(u"&Open") + 7, 0},
        {"drop-down with image", "&Open", false, 3, column24 + 15 + c.Width(u"&Open") + 7, 0},
        {"shortcut", "&Open\tCtrl+O", false, -1, column16 + 15 + c.Width(u"&Open") + c.Width(u"Ctrl+O") + 15 + 7, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TMenuItem item(main);
        item.SetCaption(row.caption);
        item.StripImageIndex = row.strip;
        int width = 0, height = 0;
        item.MeasureItem(&c.canvas, width, row.topLevel, height);
        EXPECT_EQ(width, row.width);
        EXPECT_EQ(height, row.height ? row.height : c.menuHeight + (row.topLevel ? 0 : 1));
    }

    // The measure event has the last word.
    TMenuItem item(main);
    item.SetCaption("Wide");
    // The event receives height before width, while MeasureItem takes width first. Both are int
    // references, so a swap would compile; the different values 40 and 200 reveal it.
    item.OnMeasureItem = [](TMenuItem*, TCanvas*, int& height, int& width) {
        height = 40;
        width = 200;
    };
    int width = 0, height = 0;
    item.MeasureItem(&c.canvas, width, false, height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 40);
}

TEST_F(MenusTest, ItemsDrawTheirCaptionShortcutCheckAndArrow) {
    MenuCanvas c;
    TPopupMenu menu(main);
    const RECT row{0, 0, 240, 22};

    TMenuItem* open = AddItem(menu.Items(), "Open\tCtrl+O", main);
    open->DrawItem(&c.canvas, row, false, 0);
    auto lines = c.Recorded();
    std::string name = TextLine(lines, "Open"), keys = TextLine(lines, "Ctrl+O");
    ASSERT_FALSE(name.empty()) << Lines(lines);
    ASSERT_FALSE(keys.empty()) << Lines(lines);
    EXPECT_LT(TextX(name), 40);
    // Shortcut texts are aligned at their right end, 20 pixels inside the row. In this 240 pixel
    // row they end at 220, whatever their width.
    EXPECT_EQ(TextX(keys) + c.Width(u"Ctrl+O"), row.right - 20) << keys;
    EXPECT_NE(name.find(platform::gdi::ColorText(GetSysColor(COLOR_MENUTEXT))), std::string::npos) << name;

    // A checked item without an image: the Marlett check mark (the symbol font's "a", which
    // the platform records at its private code point U+F061).
    c.Clear();
    open->SetChecked(true);
    open->DrawItem(&c.canvas, row, false, 0);
    std::string check = TextLine(c.Recorded(), "\xEF\x81\xA1");
    ASSERT_FALSE(check.empty()) << Lines(c.Recorded());
    EXPECT_NE(check.find("Marlett"), std::string::npos) << check;

    // Disabled: grey text even when selected.
    c.Clear();
    open->SetChecked(false);
    open->SetEnabled(false);
    open->DrawItem(&c.canvas, row, false, kMenuItemSelected);
    name = TextLine(c.Recorded(), "Open");
    EXPECT_NE(name.find(platform::gdi::ColorText(GetSysColor(COLOR_GRAYTEXT))), std::string::npos) << name;

    // A checked item with an image on an unselected row keeps the menu's background, unlike the
    // item under the pointer; its picture is framed in 80 % of the selection colour.
    c.Clear();
    TMenuItem* bold = AddItem(menu.Items(), "Bold", main);
    bold->StripImageIndex = 2;
    bold->SetChecked(true);
    bold->DrawItem(&c.canvas, row, false, 0);
    COLORREF s = GetSysColor(COLOR_HIGHLIGHT);
    // Integer arithmetic on each channel, rounded down: 215 gives 1720 / 10 = 172. The expected
    // colour has to be computed the same way, as the comparison is on the exact recorded text.
    COLORREF dimmed = RGB(GetRValue(s) * 8 / 10, GetGValue(s) * 8 / 10, GetBValue(s) * 8 / 10);
    lines = c.Recorded();
    ASSERT_FALSE(lines.empty());
    // The background is the first thing an item draws, so the first recorded line shows which
    // colour was chosen.
    EXPECT_EQ(lines[0], "FillRect 0,0,240,22 solid " + platform::gdi::ColorText(GetSysColor(COLOR_MENU)))
        << Lines(lines);
    EXPECT_NE(Lines(lines).find("FrameRect"), std::string::npos) << Lines(lines);
    EXPECT_NE(Lines(lines).find(platform::gdi::ColorText(dimmed)), std::string::npos) << Lines(lines);
    EXPECT_NE(TextLine(lines, "Bold").find(platform::gdi::ColorText(GetSysColor(COLOR_MENUTEXT))), std::string::npos);
    // Under the pointer it takes the selection's colours as any item does.
    c.Clear();
    bold->DrawItem(&c.canvas, row, false, kMenuItemSelected);
    lines = c.Recorded();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "FillRect 0,0,240,22 solid " + platform::gdi::ColorText(s)) << Lines(lines);

    // A top-level item of the bar: sunken when selected, its text a pixel higher when not.
    TMainMenu bar(main);
    TMenuItem* file = AddItem(bar.Items(), "&File", main);
    c.Clear();
    file->DrawItem(&c.canvas, {0, 0, 40, 20}, true, kMenuItemSelected);
    lines = c.Recorded();
    // A selected bar item makes exactly three records, with the edge second.
    EXPECT_EQ(lines.size(), 3u) << Lines(lines);
    EXPECT_FALSE(TextLine(lines, "File").empty()) << Lines(lines);
    ASSERT_TRUE(lines.size() > 1 && lines[1].rfind("DrawEdge 0,0,40,20", 0) == 0) << Lines(lines);
    std::string selectedText = TextLine(lines, "File");
    c.Clear();
    file->DrawItem(&c.canvas, {0, 0, 40, 20}, true, 0);
    std::string plainText = TextLine(c.Recorded(), "File");
    EXPECT_EQ(plainText.find("DrawEdge"), std::string::npos);
    ASSERT_FALSE(plainText.empty());
    // The number after the first comma is y. If the selected text is at y = 4, the plain one must
    // be at 3.
    EXPECT_EQ(std::stoi(plainText.substr(plainText.find(',') + 1)),
              std::stoi(selectedText.substr(selectedText.find(',') + 1)) - 1);

    // An item with sub-items: the Marlett arrow at its right, its square kept from the platform.
    TMenuItem* recent = AddItem(menu.Items(), "Recent", main);
    AddItem(recent, "one.txt", main);
    // Builds the platform menu with the new item before the message below looks that item up by
    // its id.
    menu.Handle();
    c.Clear();
    // From here the item is drawn as the platform asks for it, through an owner-draw message that
    // names it by id, and not by calling DrawItem directly.
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_MENU;
    draw.itemID = recent->MenuId();
    draw.hDC = c.Dc();
    draw.rcItem = row;
    ASSERT_TRUE(DrawMenuItemMessage(&menu, draw, false));
    std::string arrow = TextLine(c.Recorded(), "8");
    ASSERT_FALSE(arrow.empty()) << Lines(c.Recorded());
    EXPECT_NE(arrow.find("Marlett"), std::string::npos);
    EXPECT_GT(TextX(arrow), row.right - 22);
    // The arrow's square is cut out of the clip region after drawing, so the platform cannot paint
    // its own arrow over it. Of the 240 pixel row, x = 235 is closed while x = 210 stays open.
    EXPECT_FALSE(PtVisible(c.Dc(), row.right - 5, 10));
    EXPECT_TRUE(PtVisible(c.Dc(), row.right - 30, 10));
    draw.itemID = 0xFFFF;
    EXPECT_FALSE(DrawMenuItemMessage(&menu, draw, false)) << "an unknown id is left to the platform";
}

TEST_F(MenusTest, TheMenuCharacterRuleExecutesSelectsIgnoresOrCloses) {
    struct Entry {
        const char* caption;
        bool enabled;
    };
    // Underlined letters are tried first, and plain first letters only when none matches; case
    // does not matter. One match is executed; of several, the next after the highlight is
    // selected, going round at the end. With the highlight on 0, 'p' skips "Pa&ste", whose letter
    // is s, and reaches 2. A disabled underlined match is ignored, a disabled first-letter match
    // closes the menu.
    const struct {
        const char* name;
        std::vector<Entry> entries;
        int highlighted;
        char16_t ch;
        WORD mode;
        WORD position;
    } rows[] = {
        {"disabled match first", {{"&Open", false}, {"&Other", true}}, -1, u'o', MNC_IGNORE, 0},
        {"one match", {{"&New", true}, {"&Save", true}}, -1, u's', MNC_EXECUTE, 1},
        {"two matches after the highlight", {{"&Print", true}, {"Pa&ste", true}, {"&Paste", true}}, 0, u'p',
         MNC_SELECT, 2},
        {"two matches wrap around", {{"&Print", true}, {"&Paste", true}, {"Copy", true}}, 1, u'p', MNC_SELECT, 0},
        {"first letters", {{"Open", true}, {"Zoom", true}}, -1, u'z', MNC_EXECUTE, 1},
        {"first letters, two", {{"Zoom", true}, {"Open", true}, {"zip", true}}, -1, u'Z', MNC_SELECT, 0},
        {"disabled first letter", {{"Open", true}, {"Zoom", false}}, -1, u'z', MNC_CLOSE, 0},
        {"nothing", {{"Open", true}}, -1, u'q', MNC_IGNORE, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TPopupMenu menu(main);
        for (const Entry& e : row.entries)
            AddItem(menu.Items(), e.caption, main)->SetEnabled(e.enabled);
        HMENU handle = menu.Handle();
        // The highlight is set by position in the platform menu itself, since that handle is what
        // MenuChar is given. With -1 no entry is highlighted.
        if (row.highlighted >= 0) {
            MENUITEMINFOW info;
            info.fMask = MIIM_STATE;
            info.fState = MFS_HILITE;
            SetMenuItemInfoW(handle, static_cast<UINT>(row.highlighted), TRUE, &info);
        }
        LRESULT answer = menu.MenuChar(row.ch, handle);
        // The answer packs two values, the action in the high word and the item position in the
        // low word.
        EXPECT_EQ(HIWORD(answer), row.mode);
        EXPECT_EQ(LOWORD(answer), row.position);
    }
}

TEST_F(MenusTest, ShortcutTextsAndIds) {
    RecordShortcutKeyboardLayout();
    // A shortcut holds the key code in its low byte and the modifiers in the top bits. The keypad
    // 7 is code 103 and the digit key is the character '7', so the two get different texts.
    // Modifiers are written as Ctrl, Shift, Alt, in whatever order they were combined.
    const struct {
        TShortCut shortcut;
        const char* text;
    } rows[] = {
        {MakeShortCut(116 /* F5 */, ssCtrl | ssShift), "Ctrl+Shift+F5"},
        {MakeShortCut(103 /* keypad 7 */, 0), "7 (NumPad)"},
        {12, "5 (NumPad)"},
        {46, "Del"},
        {MakeShortCut('K', ssAlt | ssShift | ssCtrl), "Ctrl+Shift+Alt+K"},
        {MakeShortCut(8, ssAlt), "Alt+BkSp"},
        {34, "PgDn"},
        {107, "+ (NumPad)"},
        {135, "F24"},
        {'7', "7"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ShortcutLabel(row.shortcut), row.text) << row.shortcut;

    // A key beyond the named ones takes its name from the keyboard layout.
    UINT scan = MapVirtualKeyExA(0xBA /* ; */, MAPVK_VK_TO_VSC, GetKeyboardLayout(0));
    char name[64] = {};
    // The function expects the scan code from bit 16 upward, as in the lParam of a key message.
    GetKeyNameTextA(static_cast<LONG>(scan << 16), name, sizeof name);
    ASSERT_NE(name[0], 0);
    EXPECT_EQ(ShortcutLabel(MakeShortCut(0xBA /* ; */, ssCtrl)), std::string("Ctrl+") + name);
    // A key code must fit in one byte; 300 does not, and the result is 0 even though a modifier
    // was given.
    EXPECT_EQ(MakeShortCut(300, ssCtrl), 0);
    EXPECT_EQ(MakeShortCut('A', ssShift | ssCtrl | ssAlt), 0xE041);

    // A freed id is taken again, the lowest first; id 0 is never given back.
    auto a = std::make_unique<TMenuItem>(nullptr);
    auto b = std::make_unique<TMenuItem>(nullptr);
    auto c = std::make_unique<TMenuItem>(nullptr);
    std::uint16_t idB = b->MenuId(), idC = c->MenuId();
    c.reset();
    b.reset();
    // The temporary item dies at the end of this statement and returns its id. The new b can
    // therefore take idB again, which leaves idC for the item after it.
    EXPECT_EQ(TMenuItem(nullptr).MenuId(), idB);
    b = std::make_unique<TMenuItem>(nullptr);
    EXPECT_EQ(std::make_unique<TMenuItem>(nullptr)->MenuId(), idC);
    ReleaseMenuId(0);
    std::uint16_t fresh = AllocateMenuId();
    EXPECT_NE(fresh, 0);
    ReleaseMenuId(fresh);
}

// Steps run inside a menu loop, one each time it waits for input; running out cancels the
// menu and fails the test.
class LoopScript {
public:
    explicit LoopScript(testing_support::GuiHarness& gui) {
        gui.OnModalIdle([this] {
            if (steps_.empty()) {
                ADD_FAILURE() << "the menu loop waited with no step left";
                EndMenu();
                return;
            }
            auto step = std::move(steps_.front());
            // The step leaves the queue before it runs, so if it leads to another wait, the next
            // step is taken and not the same one again.
            steps_.pop_front();
            step();
        });
    }
    void Then(std::function<void()> step) { steps_.push_back(std::move(step)); }
    void Key(BYTE vk) {
        Then([vk] {
            platform::user::InjectKey(vk, false);
            platform::user::InjectKey(vk, true);
        });
    }
    bool Done() const { return steps_.empty(); }

private:
    std::deque<std::function<void()>> steps_;
};

TEST_F(MenusTest, APopupRunsItsEventShowsAndSendsTheChosenCommandToTheItem) {
    auto* control = AddControl(20, 20, 100, 40);
    TPopupMenu menu(main);
    std::vector<std::string> events;
    menu.OnPopup = [&](TObject*) {
        // The event must fire before the loop starts; the longer text would show up in the
        // comparison below if it came too late.
        events.push_back(platform::MenuLoopActive() ? "popup inside the loop" : "popup");
    };
    AddItem(menu.Items(), "&Cut", main)->OnClick = [&](TObject*) { events.push_back("cut"); };
    AddItem(menu.Items(), "&Copy", main)->OnClick = [&](TObject*) { events.push_back("copy"); };
    control->ContextMenu = &menu;

    LoopScript script(gui);
    std::vector<std::string> painted;
    script.Then([&] {
        auto popups = platform::user::OpenPopupWindows();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_TRUE(PopupMenuLoopActive());
        // The shared window measured and draws the items: the program's texts in the pop-up.
        HDC rec = platform::gdi::CreateRecordingDC(300, 200);
        platform::user::PaintPopupMenu(popups.back(), rec);
        painted = platform::gdi::RecordedLines(rec);
        DeleteDC(rec);
        // This first press highlights Cut, the press queued below moves on to Copy, and Return
        // chooses it.
        platform::user::InjectKey(VK_DOWN, false);
        platform::user::InjectKey(VK_DOWN, true);
    });
    script.Key(VK_DOWN);
    script.Key(VK_RETURN);
    // Returns only after the menu has closed, with the queued steps run inside it. The chosen
    // command then reaches its item at the latest while the queue is run empty.
    control->Deliver(WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    gui.RunUntilIdle();
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(TextLine(painted, "Cut").empty()) << Lines(painted);
    EXPECT_FALSE(TextLine(painted, "Copy").empty()) << Lines(painted);
    EXPECT_EQ(events, (std::vector<std::string>{"popup", "copy"}));
    EXPECT_EQ(menu.InvokingControl, nullptr) << "cleared when the loop ended";
    EXPECT_EQ(LastInvokingControl, control);
    EXPECT_FALSE(PopupMenuLoopActive());

    // A sub-menu about to open clicks the item that owns it; unknown ids and menus reach nobody.
    TMenuItem* recent = AddItem(menu.Items(), "&Recent", main);
    AddItem(recent, "one.txt", main);
    recent->OnClick = [&](TObject*) { events.push_back("recent opens"); };
    // Fills the platform menu again, so that the new item has a sub-menu handle to send.
    menu.Handle();
    events.clear();
    SendMessageW(PopupListWindow(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(recent->Handle()), 1);
    SendMessageW(PopupListWindow(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(CreatePopupMenu()), 1);
    SendMessageW(PopupListWindow(), WM_COMMAND, 0xFFFE, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"recent opens"}));

    // A menu without visible items runs its event and shows nothing.
    TPopupMenu empty(main);
    int popups = 0;
    empty.OnPopup = [&](TObject*) { ++popups; };
    // The script has no steps left, so a menu that did open here would fail the test through the
    // idle callback.
    empty.Popup(50, 50);
    AddItem(empty.Items(), "Hidden", main)->SetVisible(false);
    empty.Popup(50, 50);
    EXPECT_EQ(popups, 2);

    // A control that goes away is forgotten as the last invoker.
    delete control;
    EXPECT_EQ(LastInvokingControl, nullptr);
}

TEST_F(MenusTest, AContextMenuNearTheBottomOfTheScreenOpensAboveItsControl) {
    MONITORINFO monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT work = monitor.rcWork;
    // The window ends 20 pixels above the bottom of the work area, and the control starts 100
    // pixels down its client area. Fewer than 60 pixels remain below the control, too few for the
    // five entries.
    main->SetBounds(100, work.bottom - 200, 400, 180);
    gui.RunUntilIdle();
    auto* control = AddControl(10, 100, 200, 40);
    TPopupMenu menu(main);
    for (const char* caption : {"&Cut", "C&opy", "&Paste", "-", "Select &All"})
        AddItem(menu.Items(), caption, main);
    control->ContextMenu = &menu;
    RECT bounds{};
    GetWindowRect(control->Handle(), &bounds);
    const SIZE estimate = menu.EstimateSize();
    // The menu must fit above the control; otherwise the placement checked below would not be
    // possible and the test would prove nothing.
    ASSERT_LT(estimate.cy, bounds.top - work.top);

    RECT shown{};
    LoopScript script(gui);
    script.Then([&] {
        auto popups = platform::user::OpenPopupWindows();
        ASSERT_EQ(popups.size(), 1u);
        // The rectangle has to be read while the menu is open, as its window is gone once the loop
        // ends.
        GetWindowRect(popups.back(), &shown);
        EndMenu();
    });
    POINT at = control->ClientToScreenPoint({20, 30});
    control->Deliver(WM_RBUTTONUP, 0, MAKELPARAM(20, 30));
    gui.RunUntilIdle();
    EXPECT_LE(shown.bottom, bounds.top) << "above the control, not just above the point " << at.y;
    EXPECT_GE(shown.bottom - shown.top, 1);
    EXPECT_LE(shown.bottom - shown.top, estimate.cy) << "the estimate covers the real menu";
    // The control outlives the local menu, so its pointer to the menu is cleared first.
    control->ContextMenu = nullptr;
}

}  // namespace
}  // namespace app_tests
