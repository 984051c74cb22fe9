/*
 * Checks the shell's helpers for cursor, keys, work area, system sounds and global memory. The
 * SystemUtils fixture pairs a GuiHarness, which feeds input and records what the screen shows,
 * with one visible window at a known place, so coordinates can be worked out by hand. SchemeSounds
 * keeps the registry in a temporary file, fills it through SetSound and compares the beeps the
 * harness recorded. The other tests use neither fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Keyboard.h"
#include "platform/Registry.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/Testing.h"
#include "shell/SystemUtils.h"

namespace {

// The popup has no border, so its client area is the whole window: x from 100 to 299 and y from 50
// to 149. The numbers in the cursor test rest on this.
class SystemUtils : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"SystemUtilsTest";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, u"SystemUtilsTest", u"", WS_POPUP | WS_VISIBLE, 100, 50, 200, 100, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_TRUE(window_);
        SetFocus(window_);
        gui_.RunUntilIdle();
    }
    void TearDown() override {
        // The window goes first, since a class cannot be unregistered while a window of it exists.
        DestroyWindow(window_);
        UnregisterClassW(u"SystemUtilsTest", nullptr);
    }

    testing_support::GuiHarness gui_;
    HWND window_ = nullptr;
};

TEST_F(SystemUtils, CursorPositionRelativeToAControl) {
    // Client (10, 20) plus the window's origin (100, 50) is screen (110, 70).
    gui_.MoveTo(window_, {10, 20});
    EXPECT_EQ(GetCursorScreenPos().x, 110);
    EXPECT_EQ(GetCursorScreenPos().y, 70);
    EXPECT_EQ(GetCursorPosInControl(window_).x, 10);
    EXPECT_EQ(GetCursorPosInControl(window_).y, 20);
    EXPECT_TRUE(IsCursorOverControl(window_));

    // The client rectangle's right and bottom edges are outside it.
    for (POINT outside : {POINT{300, 60}, POINT{99, 60}, POINT{150, 150}, POINT{150, 49}}) {
        // Each point misses by one pixel on one side: 100 + 200 = 300 and 50 + 100 = 150 are the
        // first past the far edges, 99 and 49 the last before the near ones.
        gui_.MoveTo(nullptr, outside);
        EXPECT_FALSE(IsCursorOverControl(window_)) << outside.x << "," << outside.y;
    }
    // A point outside is converted without clamping: 400 - 100 = 300 and 30 - 50 = -20.
    gui_.MoveTo(nullptr, {400, 30});
    EXPECT_EQ(GetCursorPosInControl(window_).x, 300);
    EXPECT_EQ(GetCursorPosInControl(window_).y, -20);
}

// The new cursor has to arrive in the control's own variable, the return value, GetCursor and the
// screen, with no mouse move in between to bring it there.
TEST_F(SystemUtils, SetCursorNowShowsTheControlsNewCursorAtOnce) {
    HCURSOR controlCursor = nullptr;
    const HCURSOR hand = SetCursorNow(controlCursor, IDC_HAND);
    ASSERT_TRUE(hand);
    EXPECT_EQ(controlCursor, hand);
    EXPECT_EQ(hand, LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(GetCursor(), hand);
    EXPECT_EQ(gui_.Screen().CursorShape(), hand);
}

TEST_F(SystemUtils, KeyStates) {
    gui_.KeyDown(VK_SHIFT);
    EXPECT_TRUE(IsKeyDown(VK_SHIFT));
    EXPECT_EQ(GetAsyncShiftState(), kShiftDown);
    gui_.KeyDown(VK_CONTROL);
    EXPECT_EQ(GetAsyncShiftState(), kShiftDown | kCtrlDown);
    // Both keys are released before Alt goes down, so a nonzero state below could only come from
    // Alt.
    gui_.KeyUp(VK_SHIFT);
    gui_.KeyUp(VK_CONTROL);
    EXPECT_FALSE(IsKeyDown(VK_SHIFT));
    gui_.KeyDown(VK_MENU);  // Alt is not reported
    EXPECT_EQ(GetAsyncShiftState(), 0);
    gui_.KeyUp(VK_MENU);
}

TEST_F(SystemUtils, WorkAreaOfTheMainWindowsMonitorOrTheSystem) {
    RECT system{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &system, 0);
    MONITORINFO info{};
    // GetMonitorInfoW needs cbSize filled in beforehand to know which structure it is given.
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &info);
    for (HWND mainWindow : {window_, static_cast<HWND>(nullptr)}) {
        const RECT expected = mainWindow ? info.rcWork : system;
        const RECT area = GetWorkArea(mainWindow);
        EXPECT_EQ(area.left, expected.left);
        EXPECT_EQ(area.right, expected.right);
        EXPECT_EQ(area.bottom, expected.bottom);
        // Two zeroed rectangles would pass the comparisons above; this check makes sure that a
        // real area was read.
        EXPECT_GT(area.right, area.left);
    }
}

TEST(SystemUtilsPure, RoomForAnAutoHiddenTaskbarIsTakenOnItsSide) {
    // The start is 0, 0, 800, 600. On the left or top the origin moves by 1 and the size shrinks
    // by 1, so the far edge stays at 800 or 600; on the right or bottom only the size shrinks.
    // Edge -1 changes nothing.
    const struct {
        int edge;
        int left, top, width, height;
    } rows[] = {
        {ABE_LEFT, 1, 0, 799, 600}, {ABE_TOP, 0, 1, 800, 599},   {ABE_RIGHT, 0, 0, 799, 600},
        {ABE_BOTTOM, 0, 0, 800, 599}, {-1, 0, 0, 800, 600},
    };
    for (const auto& row : rows) {
        int left = 0, top = 0, width = 800, height = 600;
        LeaveRoomForAutoHideTaskbar(left, top, width, height, row.edge);
        EXPECT_EQ(left, row.left) << row.edge;
        EXPECT_EQ(top, row.top) << row.edge;
        EXPECT_EQ(width, row.width) << row.edge;
        EXPECT_EQ(height, row.height) << row.edge;
    }
    int left = 0, top = 0, width = 800, height = 600;
    LeaveRoomForAutoHideTaskbar(left, top, width, height);  // no such taskbar here
    EXPECT_EQ(width, 800);
    EXPECT_EQ(ThemedBorderPadding(), 0);
}

class SchemeSounds : public ::testing::Test {
protected:
    void SetUp() override { platform::SetRegistryFile(folder_.File("registry.txt")); }
    void TearDown() override { platform::SetRegistryFile(""); }

    // Stores the file under the event's .Current key, where Windows keeps the sounds in use. A
    // failed ASSERT_EQ leaves only this function, not the test that called it.
    static void SetSound(const std::string& name, const std::string& file) {
        HKEY key = nullptr;
        const std::string path = "AppEvents\\Schemes\\Apps\\.Default\\System\\" + name + "\\.Current";
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The null name addresses the key's default value, and the size of a REG_SZ value counts
        // the terminating zero, hence the + 1.
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                       static_cast<DWORD>(file.size() + 1));
        RegCloseKey(key);
    }

    testing_support::TempFolder folder_;
};

TEST_F(SchemeSounds, MessageBoxTypesSoundWhenTheSchemeHasTheirSound) {
    SetSound("Question", "");
    SetSound("Exclamation", "/usr/share/sounds/exclamation.wav");
    SetSound("Hand", "/usr/share/sounds/hand.wav");
    EXPECT_EQ(ReadSchemeSoundFile("Hand"), "/usr/share/sounds/hand.wav");
    EXPECT_EQ(ReadSchemeSoundFile("Asterisk"), "");

    testing_support::GuiHarness gui;
    // In turn: 0x20 (question) gives 0x30, 0x40 (asterisk) nothing, 0x10 (hand) 0x10, 0x30
    // (exclamation) 0x30 and 0 gives 0, so five calls leave four beeps.
    for (UINT type : {0x20u, 0x40u, 0x10u, 0x30u, 0u}) PlaySystemBeep(type);
    // The empty question borrows the exclamation sound; the asterisk has none; a type without a
    // scheme entry sounds as it is.
    EXPECT_EQ(gui.Screen().Beeps(), (std::vector<UINT>{0x30, 0x10, 0x30, 0}));

    // With the exclamation emptied as well, the question has nothing left to borrow and the count
    // stays at 4.
    SetSound("Exclamation", "");
    PlaySystemBeep(0x20);
    EXPECT_EQ(gui.Screen().Beeps().size(), 4u);
}

TEST(CopyGlobalMemoryTest, CopiesTheBytesIntoANewMovableBlock) {
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 3);
    // The three bytes have no terminating zero, so the copy is compared with memcmp. A fixed block
    // has no lock count and needs no unlock, unlike the movable copy, which is unlocked before it
    // is freed.
    std::memcpy(GlobalLock(fixed), "xyz", 3);
    HGLOBAL copy = CopyGlobalMemory(fixed);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, fixed);
    EXPECT_EQ(GlobalSize(copy), 3u);
    EXPECT_EQ(std::memcmp(GlobalLock(copy), "xyz", 3), 0);
    GlobalUnlock(copy);
    EXPECT_EQ(CopyGlobalMemory(nullptr), nullptr);
    GlobalFree(copy);
    GlobalFree(fixed);
    EXPECT_EQ(CopyGlobalMemory(fixed), nullptr);  // freed: no block any more
}

}  // namespace
