// The combo box that keeps the item reached with the keys after Esc, opens with the arrows and
// sounds when it drops, its preview window beside the dropped list, and the scroll bar with a
// page size.

#include "../AppFixture.h"

#include <vector>

#include "framework/controls/AdvComboBox.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/controls/ControlServices.h"
#include "framework/controls/SclBar95.h"
#include "platform/Controls.h"
#include "platform/Keyboard.h"

namespace app_tests {
namespace {

class SoundLog : public TControlServices {
public:
    void PlayEventSound(int event) override { sounds.push_back(event); }
    std::vector<int> sounds;
};

class AdvComboBoxTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetControlServices(&services);
        combo = new TAdvComboBox(main);
        combo->SetParent(main);
        combo->SetBounds(10, 10, 150, 25);
        combo->EnsureWindow();
        for (const char* item : {"Arial", "Courier", "Georgia", "Times"})
            combo->Items.Add(item);
        combo->SetItemIndex(0);
        combo->OnChange = [this](TObject*) { ++changes; };
        SetFocus(combo->EditHandle());
        app->DrainMessages();
    }
    void TearDown() override {
        SetControlServices(nullptr);
        AppTest::TearDown();
    }
    void Key(WORD vk) {
        SendMessageW(combo->EditHandle(), WM_KEYDOWN, vk, 0);
        app->DrainMessages();
    }
    std::u16string EditText() {
        char16_t buffer[64] = {};
        GetWindowTextW(combo->EditHandle(), buffer, 64);
        return buffer;
    }

    SoundLog services;
    TAdvComboBox* combo = nullptr;
    int changes = 0;
};

TEST_F(AdvComboBoxTest, DownOpensTheListWhichMovesQuietlyAndEscKeepsTheItemReached) {
    Key(VK_DOWN);
    EXPECT_TRUE(combo->GetDroppedDown());
    EXPECT_EQ(combo->GetItemIndex(), 0) << "opening moves nothing";
    EXPECT_EQ(services.sounds, std::vector<int>{kComboDropSound});

    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(combo->GetItemIndex(), 2);
    EXPECT_EQ(changes, 0) << "moving in the dropped list reports no change";
    Key(VK_ESCAPE);
    EXPECT_FALSE(combo->GetDroppedDown());
    EXPECT_EQ(combo->GetItemIndex(), 2);
    EXPECT_EQ(EditText(), u"Georgia");
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(combo->Cancelled()) << "the cancel ends with the close-up";

    // Nothing lingers: the next change of the selection shows in the edit.
    combo->SetItemIndex(3);
    EXPECT_EQ(EditText(), u"Times");
}

TEST_F(AdvComboBoxTest, AfterACancelTheNextSelectionChangeAndTheEditResetAreIgnored) {
    int closeUps = 0;
    combo->OnCloseUp = [&](TObject*) { ++closeUps; };
    combo->Deliver(CN_COMMAND, MAKEWPARAM(0, CBN_SELENDCANCEL));
    EXPECT_TRUE(combo->Cancelled());
    SendMessageW(combo->EditHandle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"reset"));
    EXPECT_EQ(EditText(), u"Arial");
    combo->Deliver(CN_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE));
    EXPECT_FALSE(combo->Cancelled());

    combo->Deliver(CN_COMMAND, MAKEWPARAM(0, CBN_SELENDCANCEL));
    combo->Deliver(CN_COMMAND, MAKEWPARAM(0, CBN_CLOSEUP));
    EXPECT_EQ(closeUps, 1);
    EXPECT_FALSE(combo->Cancelled());
}

TEST_F(AdvComboBoxTest, EnterInTheDroppedListChoosesTheItem) {
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_RETURN);
    EXPECT_EQ(combo->GetItemIndex(), 1);
    EXPECT_EQ(EditText(), u"Courier");
    EXPECT_EQ(changes, 1);
}

TEST_F(AdvComboBoxTest, ThePreviewShowsBesideTheListAndChainsTheIdleHandler) {
    int previousRuns = 0;
    app->IdleHandler = [&]() { ++previousRuns; };
    std::vector<int> painted;
    auto* hint = new TComboBoxHint(combo, [&](TComboBoxHint*, HDC, int index) { painted.push_back(index); }, 40, 120);
    SetPageBackgroundQuery([]() -> COLORREF { return RGB(250, 240, 230); });
    combo->SetDroppedDown(true);
    app->DrainMessages();
    ASSERT_TRUE(hint->HasWindow());
    EXPECT_TRUE(IsWindowVisible(hint->Handle()));
    EXPECT_EQ(hint->Color, static_cast<TColor>(RGB(250, 240, 230)));
    RECT r{};
    GetWindowRect(hint->Handle(), &r);
    POINT origin = combo->ClientOrigin();
    int dropped = static_cast<int>(SendMessageW(combo->Handle(), CB_GETDROPPEDWIDTH, 0, 0));
    EXPECT_EQ(r.left, origin.x + dropped);
    EXPECT_EQ(r.top, origin.y + combo->Height());

    app->IdleHandler();
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.back(), 0);
    EXPECT_EQ(previousRuns, 1);
    std::size_t count = painted.size();
    app->IdleHandler();
    EXPECT_EQ(painted.size(), count) << "no repaint while the index stays";
    SendMessageW(combo->EditHandle(), WM_KEYDOWN, VK_DOWN, 0);
    app->IdleHandler();
    EXPECT_EQ(painted.back(), 1);
    // Inside a modal dialog no idle pass runs: the tip's own timer follows the list.
    SendMessageW(combo->EditHandle(), WM_KEYDOWN, VK_DOWN, 0);
    gui.Advance(60);
    EXPECT_EQ(painted.back(), 2);
    count = painted.size();

    SendMessageW(combo->EditHandle(), WM_KEYDOWN, VK_RETURN, 0);
    app->DrainMessages();
    EXPECT_FALSE(IsWindowVisible(hint->Handle()));
    int before = previousRuns;
    app->IdleHandler();
    EXPECT_EQ(previousRuns, before + 1) << "the previous handler is back";
    EXPECT_EQ(painted.size(), count);
    SetPageBackgroundQuery(nullptr);
    delete hint;
}

TEST_F(AdvComboBoxTest, ThePreviewGoesLeftOfABoxNearTheMonitorsRightEdge) {
    int screen = GetSystemMetrics(SM_CXSCREEN);
    main->SetBounds(screen - 200, 100, 190, 200);
    auto* hint = new TComboBoxHint(combo, nullptr, 40, 120);
    combo->SetDroppedDown(true);
    app->DrainMessages();
    RECT r{};
    GetWindowRect(hint->Handle(), &r);
    EXPECT_EQ(r.left, combo->ClientOrigin().x - 120);
    combo->SetDroppedDown(false);
    delete hint;
}

TEST_F(AppTest, TheScrollBar95AppliesItsPageAndClampsItsSteps) {
    auto* bar = new TScrollBar95(main);
    bar->SetParent(main);
    bar->SetKind(sbVertical);
    bar->SetBounds(0, 0, 17, 100);
    bar->SetParams(5, 0, 30);
    bar->LargeChange = 10;
    bar->EnsureWindow();
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_PAGE;
    ASSERT_TRUE(GetScrollInfo(bar->Handle(), SB_CTL, &info));
    EXPECT_EQ(info.nPage, 18u);
    bar->SetPageSize(7);
    ASSERT_TRUE(GetScrollInfo(bar->Handle(), SB_CTL, &info));
    EXPECT_EQ(info.nPage, 7u);

    int changes = 0;
    bar->OnChange = [&](TObject*) { ++changes; };
    bar->Deliver(CN_VSCROLL, SB_PAGEUP);
    EXPECT_EQ(bar->Position(), 0);
    bar->Deliver(CN_VSCROLL, SB_LINEUP);
    EXPECT_EQ(bar->Position(), 0);
    for (int i = 0; i < 4; ++i)
        bar->Deliver(CN_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(bar->Position(), 30);
    bar->Deliver(CN_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(bar->Position(), 30);
    EXPECT_EQ(changes, 4);
}

}  // namespace
}  // namespace app_tests
