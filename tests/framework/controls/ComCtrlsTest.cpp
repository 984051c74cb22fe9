// Common controls over the headless platform: tabbed pages, track bars, progress bars, up-down
// buttons and the hot-key edit with a fake hot-key manager.

#include "../AppFixture.h"

#include <string>

#include "framework/Streams.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/FormWriter.h"
#include "platform/CommCtrl.h"
#include "platform/Controls.h"
#include "platform/Keyboard.h"
#include "platform/core/Input.h"

namespace app_tests {
namespace {

using ComControlsTest = ControlsOnFormTest;

// ---- Page control

class PageControlTest : public ComControlsTest {
protected:
    void SetUp() override {
        ComControlsTest::SetUp();
        // The sheets are attached one after the other, so an index into the sheets vector is also
        // the page index at the start of every test.
        pages = Place<TPageControl>(10, 10, 300, 200);
        for (const char* name : {"A", "B", "C"}) {
            auto* sheet = new TTabSheet(main);
            sheet->SetText(name);
            sheet->SetPageControl(pages);
            sheets.push_back(sheet);
        }
        app->DrainMessages();
    }
    // Reads the tab strip rather than the sheets, so a sheet whose tab is hidden is missing here
    // although it still counts as a page.
    std::vector<std::u16string> TabTexts() {
        std::vector<std::u16string> texts;
        for (int i = 0; i < pages->Tabs.Count(); ++i)
            texts.push_back(pages->Tabs.GetWide(i));
        return texts;
    }
    // Ctrl+Tab (with Shift, backwards) as the form's dialog key.
    void CtrlTab(bool shift) {
        // The dialog key carries only VK_TAB, so the modifiers have to be held down in the
        // keyboard state while it is delivered. They are released afterwards so that the next call
        // starts clean.
        Down(VK_CONTROL);
        if (shift)
            Down(VK_SHIFT);
        EXPECT_EQ(main->Deliver(CM_DIALOGKEY, VK_TAB, 0), 1);
        if (shift)
            Up(VK_SHIFT);
        Up(VK_CONTROL);
    }
    TPageControl* pages = nullptr;
    std::vector<TTabSheet*> sheets;
};

TEST_F(PageControlTest, SheetsGetTabsAndTheFirstIsActive) {
    EXPECT_EQ(TabTexts(), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    EXPECT_TRUE(sheets[0]->Visible);
    EXPECT_FALSE(sheets[1]->Visible);
    EXPECT_EQ(pages->Tabs.GetObject(2), sheets[2]);
    sheets[1]->SetText("Bee");
    EXPECT_EQ(TabTexts(), (std::vector<std::u16string>{u"A", u"Bee", u"C"})) << "a caption renames its tab";
}

TEST_F(PageControlTest, FocusingAControlOnAHiddenSheetShowsThatSheet) {
    auto* edit = new TEdit(main);
    // The first sheet is active, so the edit starts out on a hidden page and cannot take the focus
    // until its sheet is shown.
    edit->SetParent(sheets[2]);
    app->DrainMessages();
    edit->FocusShowingPage();
    app->DrainMessages();
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_TRUE(sheets[2]->Visible);
    EXPECT_EQ(GetFocus(), edit->Handle());
}

TEST_F(PageControlTest, SheetsFillTheDisplayAreaTwoPixelsLower) {
    RECT expected = pages->ClientArea();
    // With FALSE the message turns the rectangle of the whole control into the display area below
    // the tabs, writing the result into the same rectangle.
    SendMessageW(pages->Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&expected));
    // Only the top moves; the bottom edge stays, which leaves a sheet two pixels shorter than the
    // display area.
    expected.top += 2;
    RECT bounds = sheets[0]->BoundsRect();
    EXPECT_TRUE(EqualRect(&bounds, &expected)) << bounds.left << "," << bounds.top << "," << bounds.right << ","
                                               << bounds.bottom;
}

TEST_F(PageControlTest, CtrlTabSkipsHiddenTabsAndWrapsBothWays) {
    // Tab index and page index part ways here: B has no tab and answers -1, while C moves from tab
    // 1 + 1 down to tab 1. Ctrl+Tab from A must therefore land on C.
    sheets[1]->SetTabVisible(false);
    EXPECT_EQ(TabTexts(), (std::vector<std::u16string>{u"A", u"C"}));
    EXPECT_EQ(sheets[1]->TabIndex(), -1);
    EXPECT_EQ(sheets[2]->TabIndex(), 1);
    int changes = 0;
    pages->OnChange = [&](TObject*) { ++changes; };

    CtrlTab(false);
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_EQ(pages->TabIndex(), 1);
    EXPECT_EQ(changes, 1);
    pages->SetActivePage(sheets[0]);
    CtrlTab(true);
    EXPECT_EQ(pages->ActivePage(), sheets[2]) << "backwards from the first wraps to the last";
    EXPECT_FALSE(sheets[0]->Visible);
}

TEST_F(PageControlTest, HidingTheActiveTabActivatesTheNewlySelectedOne) {
    // With A gone, B slides into tab 0. The selected index stays 0 although the sheet behind it is
    // another one, so the active page has to be looked up again and not judged by the index.
    sheets[0]->SetTabVisible(false);
    EXPECT_EQ(pages->TabIndex(), 0);
    EXPECT_EQ(pages->ActivePage(), sheets[1]);
    EXPECT_TRUE(sheets[1]->Visible);
    EXPECT_FALSE(sheets[0]->Visible);
    sheets[0]->SetTabVisible(true);
    EXPECT_EQ(TabTexts(), (std::vector<std::u16string>{u"A", u"B", u"C"})) << "the tab returns in page order";
}

TEST_F(PageControlTest, ClickingATabActivatesItsSheet) {
    int changes = 0;
    pages->OnChange = [&](TObject*) { ++changes; };
    RECT tab;
    // The tab's place is asked from the window because its width depends on the caption and font;
    // three pixels in from the corner is inside the tab.
    SendMessageW(pages->Handle(), TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&tab));
    gui.Click(pages->Handle(), {tab.left + 3, tab.top + 3});
    app->DrainMessages();
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_EQ(changes, 1);
}

TEST_F(PageControlTest, TabsSurviveRecreatingTheWindow) {
    // The second page is chosen because a fresh tab control would select the first: index 1
    // afterwards must have been carried over.
    pages->SetActivePage(sheets[1]);
    pages->RecreateWindow();
    EXPECT_EQ(TabTexts(), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    EXPECT_EQ(pages->Tabs.GetObject(1), sheets[1]);
    EXPECT_EQ(pages->TabIndex(), 1);
}

TEST_F(PageControlTest, AFreedSheetLeavesItsPageControl) {
    // The pointer in sheets[1] is dead from here on, so only the other entries may be used. C
    // moves up from page 2 to page 1.
    delete sheets[1];
    EXPECT_EQ(TabTexts(), (std::vector<std::u16string>{u"A", u"C"}));
    EXPECT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(sheets[2]->GetPageIndex(), 1);
}

TEST_F(PageControlTest, SheetsRoundTripThroughAFormStreamInPageOrder) {
    // The reader creates objects by the class names in the stream, so the classes have to be
    // registered before the read.
    RegisterStdControls();
    RegisterComControls();
    pages->SetName("Pages");
    for (std::size_t i = 0; i < sheets.size(); ++i)
        sheets[i]->SetName("Sheet" + std::to_string(i));
    // With B hidden and C active, the active page has page index 2 but tab index 1. A reader that
    // mixed up the two would activate the wrong sheet.
    sheets[1]->SetTabVisible(false);
    pages->SetActivePage(sheets[2]);
    auto* button = new TButton(main);
    button->SetName("Go");
    button->SetText("Go on");
    button->SetParent(sheets[2]);
    // A plain tab control has no sheets to rebuild its tabs from, so its two tabs must be written
    // out. The page control is the opposite case.
    auto* strip = Place<TTabControl>(10, 220, 200, 30);
    strip->SetName("Strip");
    strip->Tabs.Add("x");
    strip->Tabs.Add("y");

    TMemoryStream stream;
    WriteFormData(stream, main);
    // Writing leaves the position at the end, so the stream is rewound before reading.
    stream.MoveTo(0);
    // Both forms hold components of the same names; the lookups below start from the copy so that
    // they cannot find the originals.
    TForm copy(nullptr);
    stream.ReadFormData(&copy);

    auto* read = FindComponentAs<TPageControl>(&copy, "Pages");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->PageCount(), 3);
    std::vector<std::string> names, captions;
    for (TTabSheet* page : read->Pages()) {
        names.push_back(page->Name());
        captions.push_back(page->Text());
        EXPECT_EQ(page->PageControl(), read);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Sheet0", "Sheet1", "Sheet2"}));
    EXPECT_EQ(captions, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(read->Pages()[1]->TabVisible());
    ASSERT_EQ(read->Tabs.Count(), 2) << "the tabs come from the sheets, not written a second time";
    EXPECT_EQ(read->Tabs.GetWide(1), u"C");
    EXPECT_EQ(read->ActivePage(), read->Pages()[2]);
    EXPECT_TRUE(read->Pages()[2]->Visible);
    EXPECT_FALSE(read->Pages()[0]->Visible);
    auto* readButton = FindComponentAs<TButton>(&copy, "Go");
    ASSERT_NE(readButton, nullptr);
    EXPECT_EQ(readButton->Parent(), read->Pages()[2]);
    EXPECT_EQ(readButton->Text(), "Go on");
    auto* readStrip = FindComponentAs<TTabControl>(&copy, "Strip");
    ASSERT_NE(readStrip, nullptr);
    EXPECT_EQ(readStrip->Tabs.Count(), 2);
    EXPECT_EQ(readStrip->Top(), 220);
}

// ---- Track bar, progress bar, up-down

TEST_F(ComControlsTest, ATrackBarSetsItsWindowUpInOrderAndClampsThePosition) {
    auto* bar = new Recording<TTrackBar>(main);
    bar->SetBounds(10, 10, 150, 45);
    bar->SetParent(main);
    bar->EnsureWindow();
    std::vector<UINT> sent;
    // The log also holds the messages of window creation. Only the track bar numbers from
    // TBM_SETPOS to TBM_SETLINESIZE are kept, in the order they arrived.
    for (const TMessage& m : bar->Log)
        if (m.Msg >= TBM_SETPOS && m.Msg <= TBM_SETLINESIZE && m.Msg != TBM_GETPOS)
            sent.push_back(m.Msg);
    // The range must go in before the position, because a track bar limits a new position to the
    // range it has at that moment.
    EXPECT_EQ(sent, (std::vector<UINT>{TBM_SETLINESIZE, TBM_SETPAGESIZE, TBM_SETRANGEMIN, TBM_SETRANGEMAX, TBM_SETPOS,
                                       TBM_SETTICFREQ}));

    // The maximum is 10 here, so 15 is cut to 10 both in the object and in the window.
    bar->SetPosition(15);
    EXPECT_EQ(bar->Position(), 10);
    EXPECT_EQ(SendMessageW(bar->Handle(), TBM_GETPOS, 0, 0), 10);

    int changes = 0;
    bar->OnChange = [&](TObject*) { ++changes; };
    // Moves the thumb in the window without telling the object. The scroll message then goes to
    // the form, which passes it to the bar; its high word is 0, so the 4 can only come from asking
    // the window.
    SendMessageW(bar->Handle(), TBM_SETPOS, TRUE, 4);
    SendMessageW(main->Handle(), WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(bar->Handle()));
    EXPECT_EQ(bar->Position(), 4) << "read back from the window";
    EXPECT_EQ(changes, 1);

    // Turning the bar swaps 150 by 45 into a width of 45. The position must survive the change of
    // window style.
    bar->SetOrientation(trVertical);
    EXPECT_EQ(bar->Width(), 45);
    EXPECT_TRUE(GetWindowLongPtrW(bar->Handle(), GWL_STYLE) & TBS_VERT);
    EXPECT_EQ(SendMessageW(bar->Handle(), TBM_GETPOS, 0, 0), 4);
}

TEST_F(ComControlsTest, AProgressBarKeepsItsPositionUntilItHasAWindow) {
    auto* bar = new TProgressBar(main);
    // No window exists yet, so range and position are held in the object and sent once
    // EnsureWindow makes one.
    bar->SetRange(10, 50);
    bar->SetPosition(30);
    bar->SetParent(main);
    bar->EnsureWindow();
    EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETPOS, 0, 0), 30);
    // TRUE asks for the lower limit, FALSE would ask for the upper one.
    EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETRANGE, TRUE, 0), 10);
    bar->SetRange(0, 50);
    EXPECT_EQ(bar->Position(), 0) << "a lower minimum moves the position to it";
}

TEST_F(ComControlsTest, AnUpDownTellsTheDirectionOfAThumbPosition) {
    auto* updown = Place<TUpDown>(10, 10, 17, 25);
    std::vector<int> directions;
    updown->OnClick = [&](TObject*, int direction) { directions.push_back(direction); };
    // Each position is compared with the one before: 5 is a rise (0), 3 a fall (1), the second 3
    // no change and no call, 4 a rise (0). Four messages give three calls.
    for (int position : {5, 3, 3, 4})
        SendMessageW(main->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position),
                     reinterpret_cast<LPARAM>(updown->Handle()));
    EXPECT_EQ(directions, (std::vector<int>{0, 1, 0}));
}

// ---- Hot-key edit

class ChordHotKeys : public THotKeyManager {
public:
    // A code holds the modifiers in its low byte, the first key in the next and the second key in
    // the third. Only Ctrl+K, 0x4B04, starts a chord here.
    bool IsChordPrefix(std::uint32_t code) override { return code == (4u | ('K' << 8)); }
};

class HotKeyTest : public ComControlsTest {
protected:
    void SetUp() override {
        ComControlsTest::SetUp();
        // The manager is in place before the edit gets any key, since it decides whether a key
        // waits for a second one. The focus comes last, after both controls exist.
        SetHotKeyManager(&manager);
        hotKey = Place<THotKey>(10, 10, 150, 25);
        other = Place<TEdit>(10, 40, 150, 25);
        Focus(hotKey);
    }
    void TearDown() override {
        // The manager is a member of the fixture, so the global pointer is cleared before the
        // fixture goes away.
        SetHotKeyManager(nullptr);
        ComControlsTest::TearDown();
    }
    void Chord(std::initializer_list<BYTE> keys) {
        // All keys go down in order before any comes up, so the modifiers named first are still
        // held when the last key arrives.
        for (BYTE vk : keys)
            Down(vk);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            Up(*it);
    }
    ChordHotKeys manager;
    THotKey* hotKey = nullptr;
    TEdit* other = nullptr;
};

TEST_F(HotKeyTest, AChordPrefixWaitsForItsSecondKey) {
    EXPECT_EQ(hotKey->Text(), "(None)");
    Chord({VK_CONTROL, 'K'});
    EXPECT_EQ(hotKey->Text(), "Ctrl+K, ");
    EXPECT_TRUE(hotKey->Waiting());
    // B comes without a modifier. Alone it would be no hot key, but as the second stroke it is
    // taken and gives 0x424B04.
    Press('B');
    EXPECT_FALSE(hotKey->Waiting());
    EXPECT_EQ(hotKey->HotKey(), 4u | ('K' << 8) | ('B' << 16));
    EXPECT_EQ(hotKey->Text(), "Ctrl+K, B");
}

TEST_F(HotKeyTest, LeavingWhileWaitingDropsTheIncompleteCode) {
    Chord({VK_CONTROL, 'K'});
    // Leaving resets the whole code to 0; it does not settle for Ctrl+K as a one-stroke key.
    Focus(other);
    EXPECT_EQ(hotKey->HotKey(), 0u);
    EXPECT_EQ(hotKey->Text(), "(None)");
}

TEST_F(HotKeyTest, KeysThatTypeOrCannotBeHotKeysChangeNothing) {
    Press(VK_ESCAPE);
    EXPECT_EQ(hotKey->HotKey(), 0u);
    EXPECT_EQ(hotKey->Text(), "(None)");
    Press('A');
    EXPECT_EQ(hotKey->HotKey(), 0u);
    EXPECT_EQ(hotKey->Text(), "(None)") << "typing a letter is no hot key";
    Chord({VK_CONTROL, VK_SPACE});
    // Ctrl is 4 and Space is 32, which gives 4 + 32 * 256 = 8196. A key that types is accepted
    // once Ctrl is held.
    EXPECT_EQ(hotKey->HotKey(), 4u | (VK_SPACE << 8));
    Press('A');
    EXPECT_EQ(hotKey->HotKey(), 4u | (VK_SPACE << 8)) << "and leaves a captured key alone";
    // A function key types nothing, so it counts without a modifier and replaces the captured
    // Ctrl+Space.
    Press(VK_F6);
    EXPECT_EQ(hotKey->HotKey(), static_cast<std::uint32_t>(VK_F6) << 8);
}

TEST_F(HotKeyTest, HeldModifiersAreShownUntilReleased) {
    Down(VK_CONTROL);
    Down(VK_SHIFT);
    EXPECT_EQ(hotKey->Text(), "Ctrl+Shift+");
    // The text follows the keys still held, and since no main key came, nothing is left once the
    // last modifier goes up.
    Up(VK_SHIFT);
    EXPECT_EQ(hotKey->Text(), "Ctrl+");
    Up(VK_CONTROL);
    EXPECT_EQ(hotKey->Text(), "(None)");
}

}  // namespace
}  // namespace app_tests

namespace app_tests {
namespace {

TEST_F(HotKeyTest, LockKeysAndEscAreNoHotKeysAndTwoStrokesCanBeRefused) {
    // These codes are set from the program and not typed, so the check has to sit in SetHotKey
    // too; Ctrl in the code does not make such a key acceptable.
    for (BYTE key : {VK_CAPITAL, VK_ESCAPE, VK_NUMLOCK, VK_SCROLL}) {
        hotKey->SetHotKey(4u | (static_cast<std::uint32_t>(key) << 8));
        EXPECT_EQ(hotKey->HotKey(), 0u) << int(key);
        EXPECT_EQ(hotKey->Text(), "(None)");
    }
    // Without two-stroke keys a chord prefix is refused altogether: Ctrl+K neither waits nor stays
    // as a single key.
    hotKey->AllowTwoStroke = false;
    Chord({VK_CONTROL, 'K'});
    EXPECT_EQ(hotKey->HotKey(), 0u);
    EXPECT_FALSE(hotKey->Waiting());
}

}  // namespace
}  // namespace app_tests

namespace app_tests {
namespace {

TEST_F(HotKeyTest, AltCombinationsAreCapturedBeforeAnyAcceleratorSeesThem) {
    auto* button = Place<TButton>(10, 80, 75, 22);
    // The button claims Alt+O as its accelerator, so a click would show that the form had seen the
    // key before the edit.
    button->SetText("&Open");
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    Chord({VK_MENU, 'O'});
    EXPECT_EQ(clicks, 0);
    // Alt is 2 in the modifier byte.
    EXPECT_EQ(hotKey->HotKey(), 2u | ('O' << 8));
    EXPECT_EQ(hotKey->Text(), "Alt+O");
}

}  // namespace
}  // namespace app_tests
