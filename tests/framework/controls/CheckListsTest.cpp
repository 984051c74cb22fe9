// The check list box over the headless platform: checks toggled and ranged by clicks with
// Shift and Ctrl, Space on a grayed item, Ctrl+A, and the select-all box following the states.

#include "../AppFixture.h"

#include <vector>

#include "framework/controls/CheckLists.h"
#include "platform/Controls.h"
#include "platform/Keyboard.h"
#include "platform/core/Input.h"

namespace app_tests {
namespace {

// Drives the list by messages sent to its window and compares the states of all eight items at
// once, so a change that spills onto a neighbouring item shows up too.
class CheckListTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        list = new TCheckListBox(main);
        list->SetParent(main);
        list->SetBounds(10, 10, 200, 200);
        list->EnsureWindow();
        for (const char* item : {"zero", "one", "two", "three", "four", "five", "six", "seven"})
            list->Items.Add(item);
        // Counts reports, not items: a click that flips four items still adds one.
        list->OnClickCheck = [this](TObject*) { ++clickChecks; };
    }
    // A press and release on an item: on its check or on its text.
    void Click(int index, bool onCheck, WPARAM keys = 0) {
        RECT r = list->ItemRect(index);
        // Two pixels in lands on the check itself; 20 past CheckWidth lands on the text.
        int x = onCheck ? r.left + 2 : r.left + list->CheckWidth + 20;
        LPARAM at = MAKELPARAM(x, (r.top + r.bottom) / 2);
        // The press carries MK_LBUTTON because the button is down at that moment; the release
        // carries only the modifier keys.
        SendMessageW(list->Handle(), WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
        SendMessageW(list->Handle(), WM_LBUTTONUP, keys, at);
        app->DrainMessages();
    }
    std::vector<int> States() {
        std::vector<int> states;
        for (int i = 0; i < list->Items.Count(); ++i)
            states.push_back(list->GetChecked(i));
        return states;
    }
    void Press(BYTE vk) {
        // The second argument tells a release from a press. Draining after each lets the list
        // handle the press before the release arrives.
        platform::user::InjectKey(vk, false);
        app->DrainMessages();
        platform::user::InjectKey(vk, true);
        app->DrainMessages();
    }

    TCheckListBox* list = nullptr;
    int clickChecks = 0;
};

TEST_F(CheckListTest, ShiftClicksCheckAndCtrlShiftClicksFlipARange) {
    EXPECT_TRUE(GetWindowLongPtrW(list->Handle(), GWL_STYLE) & LBS_OWNERDRAWFIXED);
    // Item 4 is checked beforehand so that the Shift range 3 to 6 runs over a checked item: it
    // must stay 1, where a flip would make it 0.
    list->SetChecked(4, clChecked);
    Click(3, true);
    EXPECT_EQ(States(), (std::vector<int>{0, 0, 0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(clickChecks, 1);
    Click(6, false, MK_SHIFT);
    EXPECT_EQ(States(), (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 0})) << "checked, even those already checked";
    EXPECT_EQ(clickChecks, 2) << "one report for the range";

    // Items 3 to 6 now stand at 1, 1, 0, 1, so flipping them gives 0, 0, 1, 0. Setting states from
    // code adds no report: the count goes from 2 to 3 through the click alone.
    list->SetChecked(5, clUnchecked);
    // The range runs from the item index to the clicked item, so the index is put back to 3 first.
    list->SetItemIndex(3);
    Click(6, false, MK_SHIFT | MK_CONTROL);
    EXPECT_EQ(States(), (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(clickChecks, 3);
}

TEST_F(CheckListTest, APlainClickOnTheTextOnlySelects) {
    Click(2, false);
    EXPECT_EQ(list->GetItemIndex(), 2);
    EXPECT_EQ(States(), std::vector<int>(8, 0));
    EXPECT_EQ(clickChecks, 0);
}

TEST_F(CheckListTest, SpaceTogglesAndAGrayedItemBecomesUnchecked) {
    list->SetChecked(2, clGrayed);
    list->SetItemIndex(2);
    // Injected keys go to the focused window; without the focus the presses below would miss the
    // list.
    list->TakeFocus();
    app->DrainMessages();
    ASSERT_EQ(GetFocus(), list->Handle());
    Press(VK_SPACE);
    EXPECT_EQ(list->GetChecked(2), clUnchecked);
    Press(VK_SPACE);
    EXPECT_EQ(list->GetChecked(2), clChecked);
    EXPECT_EQ(clickChecks, 2);
    EXPECT_EQ(list->GetChecked(100), clUnchecked) << "items beyond the states count as unchecked";
}

TEST_F(CheckListTest, TheSelectAllBoxFollowsTheStatesAndSetsThemAll) {
    list->AddSelectAllBox();
    TCheckBox* box = list->SelectAllBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Text(), "select all");
    EXPECT_EQ(box->Parent(), main);
    EXPECT_EQ(box->Top(), list->Top() + list->Height() + GetSystemMetrics(SM_CXEDGE));
    EXPECT_EQ(box->TabOrder(), list->TabOrder() + 1);
    EXPECT_FALSE(box->Checked());

    for (int i = 0; i < 8; ++i)
        list->SetChecked(i, clChecked);
    EXPECT_TRUE(box->Checked());
    list->SetChecked(5, clUnchecked);
    EXPECT_FALSE(box->Checked());

    // Item 5 is still unchecked here, so the box really goes from off to on and has to fill that
    // gap.
    box->SetChecked(true);
    EXPECT_EQ(States(), std::vector<int>(8, 1));
    EXPECT_TRUE(box->Checked());
    box->SetChecked(false);
    EXPECT_EQ(States(), std::vector<int>(8, 0));

    // Ctrl+A takes the first item's state flipped for every item; a grayed first item counts
    // as not checked.
    list->TakeFocus();
    app->DrainMessages();
    // In the second turn items 1 to 7 are still checked from the first and only item 0 is grayed;
    // all of them ending at 1 shows that the first item decides for the rest.
    for (std::uint8_t first : {clUnchecked, clGrayed}) {
        list->SetChecked(0, first);
        platform::user::InjectKey(VK_CONTROL, false);
        Press('A');
        platform::user::InjectKey(VK_CONTROL, true);
        app->DrainMessages();
        EXPECT_EQ(States(), std::vector<int>(8, 1)) << int(first);
        EXPECT_TRUE(box->Checked());
    }
}

}  // namespace
}  // namespace app_tests
