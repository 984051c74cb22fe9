// Keyboard layouts compiled from xkb-data: characters by layout and modifiers, the key that
// types a character, dead keys, scan-code and name look-ups, and switching layouts.

#include <gtest/gtest.h>

#include <string>

#include "../WindowSpy.h"
#include "platform/Keyboard.h"
#include "platform/keyboard/KeyboardLayouts.h"

namespace {

using platform::keyboard::InstallLayouts;

// Builds a layout handle with the language id in both halves: 1033 is 0x0409, which gives
// 0x04090409.
HKL Hkl(LCID lcid) { return reinterpret_cast<HKL>(static_cast<uintptr_t>(lcid | (lcid << 16))); }

// The fixed headless world: us, de, fr, es, ru and gr installed, us active.
class LayoutsTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so missing layout data gives one
    // clear message and not many wrong characters.
    void SetUp() override { ASSERT_TRUE(InstallLayouts({"us", "de", "fr", "es", "ru", "gr"})) << "xkb-data missing"; }
    // The installed layouts are shared by the process, so later tests get us alone again.
    void TearDown() override { InstallLayouts({"us"}); }
};

// The values are separate bits so that they can be combined, as in kCaps | kShift.
enum Mods { kNone = 0, kShift = 1, kCaps = 2, kAltGr = 4, kCtrl = 8 };

// Returns the text that a key gives with the modifiers, worked out from a key state built here and
// not from the real keyboard. A key without text (0) and a dead key (negative) both give an empty
// string.
std::u16string Type(HKL hkl, UINT vk, int mods) {
    BYTE state[256] = {};
    // The high bit 0x80 means held down, while the low bit 0x01 used for Caps Lock below means
    // toggled on.
    if (mods & kShift) state[VK_SHIFT] = 0x80;
    if (mods & kCaps) state[VK_CAPITAL] = 0x01;
    // AltGr is seen as Ctrl and Alt together, so kAltGr sets both keys, whereas kCtrl sets Ctrl
    // alone.
    if (mods & (kAltGr | kCtrl)) state[VK_CONTROL] = 0x80;
    if (mods & kAltGr) state[VK_MENU] = 0x80;
    char16_t buffer[4] = {};
    int n = ToUnicodeEx(vk, 0, state, buffer, 4, 0, hkl);
    return n > 0 ? std::u16string(buffer, n) : std::u16string();
}

TEST_F(LayoutsTest, CharactersByLayoutKeyAndModifiers) {
    struct Row {
        LCID layout;
        UINT vk;
        int mods;
        std::u16string expected;
    };
    // Caps Lock and Shift cancel out for letters, so both together give a small a. Ctrl+C gives
    // 0x03, C being the third letter, and does so on the Russian layout as well, where the key
    // itself types a Cyrillic letter.
    const Row rows[] = {
        {1033, 'A', kNone, u"a"},          {1033, 'A', kShift, u"A"},        {1033, 'A', kCaps, u"A"},
        {1033, 'A', kCaps | kShift, u"a"}, {1033, '2', kShift, u"@"},        {1033, VK_OEM_1, kShift, u":"},
        {1033, 'C', kCtrl, u"\x03"},        {1033, 'A', kAltGr, u""},         {1033, VK_RETURN, kNone, u"\r"},
        {1033, VK_DELETE, kNone, u""},     {1033, VK_F4, kNone, u""},
        {1031, 'Z', kNone, u"z"},          {1031, 'Y', kNone, u"y"},         {1031, '2', kShift, u"\""},
        {1031, 'Q', kAltGr, u"@"},         {1031, '7', kAltGr, u"{"},        {1031, VK_OEM_MINUS, kNone, u"ß"},
        {1031, VK_OEM_1, kNone, u"ö"},     {1031, VK_OEM_7, kShift, u"Ä"},   {1031, 'E', kAltGr, u"€"},
        {1036, 'A', kNone, u"a"},          {1036, '1', kNone, u"&"},         {1036, '1', kShift, u"1"},
        {1036, '2', kNone, u"é"},          {1036, 'M', kNone, u"m"},
        {3082, VK_OEM_1, kNone, u"ñ"},     {3082, VK_OEM_1, kShift, u"Ñ"},
        {1049, 'Q', kNone, u"й"},          {1049, 'Q', kShift, u"Й"},        {1049, 'C', kCtrl, u"\x03"},
        {1032, 'A', kNone, u"α"},          {1032, 'W', kNone, u"ς"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.layout << " vk " << row.vk << " mods " << row.mods);
        EXPECT_EQ(Type(Hkl(row.layout), row.vk, row.mods), row.expected);
    }
}

TEST_F(LayoutsTest, KeysTypedOnUsGiveRussianWords) {
    std::u16string typed;
    for (char16_t c : std::u16string(u"ghbdtn")) {
        // The low byte of the result is the virtual key and bit 0x100 asks for Shift. So the key
        // that types g on the us layout is pressed again on the Russian one, where it gives п.
        SHORT key = VkKeyScanExW(c, Hkl(1033));
        ASSERT_NE(key, -1);
        typed += Type(Hkl(1049), key & 0xFF, (key & 0x100) ? kShift : kNone);
    }
    EXPECT_EQ(typed, u"привет");
}

TEST_F(LayoutsTest, VkKeyScanFindsKeyAndShiftStatePerLayout) {
    struct Row {
        LCID layout;
        char16_t c;
        SHORT expected;
    };
    // The high byte holds the modifiers: 1 Shift, 2 Ctrl, 4 Alt. 0x141 is Shift+A, 0x243 is
    // Ctrl+C, and 0x651 is Q with Ctrl and Alt, that is AltGr. A character the layout cannot type
    // gives -1, as é does on us.
    const Row rows[] = {
        {1033, u'a', 'A'},    {1033, u'A', 0x141},  {1033, u'@', 0x132},   {1033, u'*', 0x138},
        {1033, u'\r', VK_RETURN}, {1033, 0x03, 0x243}, {1033, u'é', -1},
        {1031, u'z', 'Z'},    {1031, u'@', 0x651},  {1031, u'ß', VK_OEM_MINUS}, {1031, u'^', VK_OEM_3},
        {1036, u'a', 'A'},    {1036, u'1', 0x131},  {1036, u'&', '1'},
        {1049, u'й', 'Q'},    {1049, u'Ж', 0x100 | VK_OEM_1}, {1032, u'α', 'A'},
        {3082, u'ñ', VK_OEM_1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.layout << " U+" << std::hex << int(row.c));
        EXPECT_EQ(VkKeyScanExW(row.c, Hkl(row.layout)), row.expected);
    }
    EXPECT_EQ(VkKeyScanExW(u'a', Hkl(0x0411)), -1) << "a layout that is not installed";
}

TEST_F(LayoutsTest, DeadKeysMarkTheNextLetter) {
    BYTE state[256] = {};
    char16_t out[4] = {};
    HKL de = Hkl(1031);
    struct Row {
        UINT dead;
        UINT next;
        std::u16string expected;
    };
    const Row rows[] = {
        {VK_OEM_3, 'E', u"ê"},          // ^ then e
        {VK_OEM_PLUS, 'E', u"é"},       // ´ then e
        {VK_OEM_3, 'Q', u"^q"},         // no q with a circumflex: both come
        {VK_OEM_3, VK_SPACE, u"^"},     // space gives the spacing form
        {VK_OEM_3, VK_OEM_3, u"^^"},    // the dead key twice
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.dead << " " << row.next);
        // A dead key returns -1 and puts its spacing form in the buffer. The accent is remembered
        // between calls and not in the state array, so the order of calls matters: the next key of
        // a row has to use it up before the next row begins.
        ASSERT_EQ(ToUnicodeEx(row.dead, 0, state, out, 4, 0, de), -1);
        EXPECT_EQ(out[0], row.dead == VK_OEM_3 ? u'^' : u'´');
        int n = ToUnicodeEx(row.next, 0, state, out, 4, 0, de);
        // When no combined letter exists the call returns 2 and delivers the accent and the
        // letter, as in "^q".
        EXPECT_EQ(std::u16string(out, n > 0 ? n : 0), row.expected);
    }
    // Flag 4 looks without consuming the dead key.
    ASSERT_EQ(ToUnicodeEx(VK_OEM_3, 0, state, out, 4, 0, de), -1);
    // The peek and the real call after it both give â; the third call gives a plain a, which shows
    // that the second one consumed the accent.
    EXPECT_EQ(ToUnicodeEx('A', 0, state, out, 4, 4, de), 1);
    EXPECT_EQ(out[0], u'â');
    EXPECT_EQ(ToUnicodeEx('A', 0, state, out, 4, 0, de), 1);
    EXPECT_EQ(out[0], u'â');
    EXPECT_EQ(ToUnicodeEx('A', 0, state, out, 4, 0, de), 1);
    EXPECT_EQ(out[0], u'a');
}

TEST_F(LayoutsTest, KeypadFollowsTheVirtualKeyNumLockGave) {
    using platform::keyboard::ActiveLayout;
    auto us = ActiveLayout();
    // XKB key codes are the evdev codes plus 8.
    const uint32_t kp1 = 79 + 8, kp5 = 76 + 8, kpDot = 83 + 8;
    // A keypad key has two virtual keys: vkNumLock with Num Lock on and vk with it off. Digits
    // come from the first kind, so VK_NUMPAD5 types 5 while VK_CLEAR, the same key without Num
    // Lock, types nothing.
    EXPECT_EQ(us->Key(kp1).vkNumLock, VK_NUMPAD0 + 1);
    EXPECT_EQ(us->Key(kp1).vk, VK_END);
    EXPECT_FALSE(us->Key(kp1).extended) << "the keypad End is not the extended End";
    EXPECT_EQ(us->Key(kp5).vk, VK_CLEAR);
    EXPECT_EQ(us->Key(kpDot).vkNumLock, VK_DECIMAL);
    // A null layout handle stands for the active layout, here us.
    EXPECT_EQ(Type(nullptr, VK_NUMPAD0 + 5, kNone), u"5");
    EXPECT_EQ(Type(nullptr, VK_DECIMAL, kNone), u".");
    EXPECT_EQ(Type(nullptr, VK_CLEAR, kNone), u"");
    EXPECT_EQ(Type(nullptr, VK_END, kNone), u"");
    // The navigation cluster's keys, not the keypad's, stand for the navigation codes.
    EXPECT_EQ(MapVirtualKeyExW(VK_END, MAPVK_VK_TO_VSC_EX, nullptr), 0xE04Fu);
    EXPECT_EQ(MapVirtualKeyExW(VK_NUMPAD0 + 1, MAPVK_VK_TO_VSC_EX, nullptr), 0x4Fu);
}

TEST_F(LayoutsTest, MainBlockKeysGetDistinctVirtualKeys) {
    // Moved letters (German Z, French A/Q/M) must never leave two keys with one code.
    for (const char* name : {"us", "de", "fr", "es", "ru", "gr"}) {
        SCOPED_TRACE(name);
        auto layout = platform::keyboard::Layout::Compile(name);
        ASSERT_TRUE(layout);
        // Maps a virtual key to the evdev code that claimed it. Zero can mean unclaimed because no
        // code in the list below is 0.
        int owner[256] = {};
        for (uint32_t evdev : {2u, 11u, 12u, 13u, 16u, 21u, 26u, 27u, 30u, 39u, 40u, 41u, 43u, 44u, 50u, 51u,
                               52u, 53u, 86u}) {
            BYTE vk = layout->Key(evdev + 8).vk;
            ASSERT_NE(vk, 0) << evdev;
            EXPECT_EQ(owner[vk], 0) << "vk " << int(vk) << " on " << evdev << " and " << owner[vk];
            owner[vk] = static_cast<int>(evdev);
        }
    }
    auto de = platform::keyboard::Layout::Compile("de");
    auto fr = platform::keyboard::Layout::Compile("fr");
    // The evdev codes name positions: 21 is Y on a us keyboard and 44 is Z, and the German layout
    // swaps the two.
    EXPECT_EQ(de->Key(21 + 8).vk, 'Z');
    EXPECT_EQ(de->Key(44 + 8).vk, 'Y');
    EXPECT_EQ(fr->Key(16 + 8).vk, 'A');
    EXPECT_EQ(fr->Key(39 + 8).vk, 'M');
    // The unshifted key types & in French, yet its virtual key stays the digit.
    EXPECT_EQ(fr->Key(2 + 8).vk, '1');
}

TEST_F(LayoutsTest, ScanCodesAndKeyNames) {
    EXPECT_EQ(MapVirtualKeyExW('A', MAPVK_VK_TO_VSC, nullptr), 0x1Eu);
    // MAPVK_VSC_TO_VK gives the general VK_SHIFT, while the EX form in the next two lines tells
    // left from right and understands the 0xE0 prefix.
    EXPECT_EQ(MapVirtualKeyExW(0x2A, MAPVK_VSC_TO_VK, nullptr), VK_SHIFT);
    EXPECT_EQ(MapVirtualKeyExW(0x36, MAPVK_VSC_TO_VK_EX, nullptr), VK_RSHIFT);
    EXPECT_EQ(MapVirtualKeyExW(0xE01D, MAPVK_VSC_TO_VK_EX, nullptr), VK_RCONTROL);
    EXPECT_EQ(MapVirtualKeyExW('A', MAPVK_VK_TO_CHAR, nullptr), UINT('A'));
    // The top bit marks a dead key, and the low part, 0x5E, is the character ^.
    EXPECT_EQ(MapVirtualKeyExW(VK_OEM_3, MAPVK_VK_TO_CHAR, Hkl(1031)), 0x8000005Eu) << "dead ^";
    EXPECT_EQ(MapVirtualKeyExW('A', 99, nullptr), 0u);

    struct Row {
        LCID layout;
        LONG lParam;
        std::u16string name;
    };
    // The lParam is laid out as in a key message: the scan code sits in bits 16 to 23, and bit 24
    // marks an extended key. Bit 25 asks not to tell left from right, so 0x36, the right Shift, is
    // called just "Shift".
    const Row rows[] = {
        {1033, 0x1E << 16, u"A"},         {1033, 0x01 << 16, u"Esc"},
        {1033, (0x1D << 16) | (1 << 24), u"Right Ctrl"}, {1033, 0x4F << 16, u"Num 1"},
        {1033, (0x4F << 16) | (1 << 24), u"End"},        {1033, 0x3E << 16, u"F4"},
        {1033, 0x44 << 16, u"F10"},        {1033, (0x36 << 16) | (1 << 25), u"Shift"},
        {1031, 0x0C << 16, u"ß"},          {1031, 0x29 << 16, u"^"},
        {1049, 0x10 << 16, u"Й"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.layout << " " << std::hex << row.lParam);
        // The name look-up takes no layout handle, so the wanted layout must be made active first.
        ASSERT_NE(ActivateKeyboardLayout(Hkl(row.layout), 0), nullptr);
        char16_t name[32];
        int n = GetKeyNameTextW(row.lParam, name, 32);
        EXPECT_EQ(std::u16string(name, n), row.name);
    }
    char small[3];
    // Three bytes hold two characters and the terminator, and the returned length leaves the
    // terminator out.
    EXPECT_EQ(GetKeyNameTextA(0x1C << 16, small, 3), 2) << "cut to the buffer";
    EXPECT_STREQ(small, "En");
}

TEST_F(LayoutsTest, ToAsciiUsesTheLayoutLanguagePage) {
    BYTE state[256] = {};
    WORD chars = 0;
    EXPECT_EQ(ToAsciiEx('Q', 0, state, &chars, 0, Hkl(1049)), 1);
    // The character comes back in the low byte, encoded in the code page of the layout's language
    // and not of the system.
    EXPECT_EQ(chars & 0xFF, 0xE9) << "й in code page 1251";
    EXPECT_EQ(ToAsciiEx('A', 0, state, &chars, 0, Hkl(1032)), 1);
    EXPECT_EQ(chars & 0xFF, 0xE1) << "α in code page 1253";
    // The reverse look-up reads the same byte through the same page and finds the key again,
    // unshifted.
    EXPECT_EQ(SHORT(VkKeyScanExA(char(0xE9), Hkl(1049))), 'Q');
}

TEST_F(LayoutsTest, SwitchingAndLoadingLayouts) {
    // Replaces the six layouts of SetUp so that the list counts below start from one.
    InstallLayouts({"us"});
    EXPECT_EQ(GetKeyboardLayout(0), Hkl(1033));
    // The name is the language id in hexadecimal: 0x419 is 1049.
    HKL ru = LoadKeyboardLayoutW(u"00000419", 0);
    ASSERT_EQ(ru, Hkl(1049));
    EXPECT_EQ(LoadKeyboardLayoutW(u"00000419", 0), ru) << "loaded once";
    EXPECT_EQ(LoadKeyboardLayoutW(u"nonsense", 0), nullptr);
    // This name is well formed but matches no layout; the one before it is not a number at all.
    EXPECT_EQ(LoadKeyboardLayoutW(u"00000BAD", 0), nullptr);
    HKL list[4] = {};
    // With no buffer the call just returns the number of layouts.
    ASSERT_EQ(GetKeyboardLayoutList(0, nullptr), 2);
    ASSERT_EQ(GetKeyboardLayoutList(4, list), 2);
    EXPECT_EQ(list[1], ru);
    // The return value is the layout that was active before, so us comes back although ru is
    // active from here on.
    EXPECT_EQ(ActivateKeyboardLayout(reinterpret_cast<HKL>(HKL_NEXT), 0), Hkl(1033));
    EXPECT_EQ(GetKeyboardLayout(0), ru);
    EXPECT_EQ(Type(nullptr, 'Q', kNone), u"й") << "the active layout types";
    EXPECT_EQ(ActivateKeyboardLayout(reinterpret_cast<HKL>(HKL_NEXT), 0), ru) << "wraps";
    EXPECT_EQ(ActivateKeyboardLayout(Hkl(0x0411), 0), nullptr);
    // The failed activation above left the active layout alone: it is still us, reached by the
    // wrap.
    EXPECT_EQ(GetKeyboardLayout(0), Hkl(1033));
}

}  // namespace

namespace window_tests {
namespace {

class LayoutInputTest : public WindowTest {
protected:
    void TearDown() override {
        // Resets the shared layouts before the base class takes down its window environment.
        InstallLayouts({"us"});
        WindowTest::TearDown();
    }
};

TEST_F(LayoutInputTest, TranslateMessageTypesThroughTheActiveLayoutAndTellsTheFocus) {
    HWND top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
    SetFocus(top);
    ASSERT_TRUE(InstallLayouts({"us", "de"}));
    gui.RunUntilIdle();
    // Messages from creating the window and installing layouts are dropped, so the count below
    // covers the switch alone.
    spy().log.clear();
    ActivateKeyboardLayout(reinterpret_cast<HKL>(HKL_NEXT), 0);
    gui.RunUntilIdle();
    ASSERT_EQ(spy().Of(top, WM_INPUTLANGCHANGE).size(), 1u);
    // The message carries the new layout's handle: 1031 is 0x0407, repeated in both halves.
    EXPECT_EQ(spy().Of(top, WM_INPUTLANGCHANGE)[0].lParam, 0x04070407);
    gui.Press('Z');
    gui.Press(VK_OEM_3);  // dead ^
    // The dead key and O arrive as a single ô, whereas the next pair gives two WM_CHAR messages, ^
    // and q.
    gui.Press('O');
    gui.Press(VK_OEM_3);
    gui.Press('Q');  // no q with a circumflex
    std::u16string typed;
    for (const Seen& s : spy().Of(top, WM_CHAR))
        typed += static_cast<char16_t>(s.wParam);
    EXPECT_EQ(typed, u"zô^q");
    // The two dead key presses are reported as WM_DEADCHAR, so the ^ in the typed text comes from
    // the pair that did not combine.
    ASSERT_EQ(spy().Of(top, WM_DEADCHAR).size(), 2u);
    EXPECT_EQ(spy().Of(top, WM_DEADCHAR)[0].wParam, static_cast<WPARAM>(u'^'));
}

}  // namespace
}  // namespace window_tests
