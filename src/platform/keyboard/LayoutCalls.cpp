// The Windows keyboard-layout calls over the compiled layouts.
#include <unicode/uchar.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>

#include <cstring>
#include <string>

#include "platform/Kernel.h"
#include "platform/Keyboard.h"
#include "platform/Nls.h"
#include "platform/keyboard/KeyboardLayouts.h"

using platform::keyboard::Layout;
using platform::keyboard::LayoutOf;

namespace {

// Resolves a handle for the calls below. A null handle means the active layout, so a null result
// is treated as a bad handle, and the error is already set when the caller sees it.
std::shared_ptr<const Layout> LayoutOrError(HKL hkl) {
    auto layout = LayoutOf(hkl);
    if (!layout)
        SetLastError(ERROR_INVALID_PARAMETER);
    return layout;
}

// The locale gives its ANSI code page as decimal text, so the digits are added up by hand: "1251"
// goes 1, 12, 125, 1251. A failed lookup, text that doesn't start with a digit, or a page of 0
// falls back to 1252, so callers get a nonzero page.
UINT AnsiPageOf(LCID lcid) {
    char16_t text[8] = {};
    if (GetLocaleInfoW(lcid, LOCALE_IDEFAULTANSICODEPAGE, text, 8) <= 0)
        return 1252;
    UINT page = 0;
    for (const char16_t* p = text; *p >= u'0' && *p <= u'9'; ++p)
        page = page * 10 + (*p - u'0');
    return page ? page : 1252;
}

// Left and right modifiers and extended scan codes for MAPVK_VSC_TO_VK_EX.
BYTE VkOfScan(const Layout& layout, UINT scan, bool distinguish) {
    // An E0 prefix in the high byte marks an extended key: 0xE01D looks for scan code 0x1D with
    // the extended flag, and plain 0x1D for the same code without it.
    bool extended = (scan & 0xFF00) == 0xE000;
    BYTE code = static_cast<BYTE>(scan & 0xFF);
    // Valid X key codes start at 8. The first mapped key with this scan code and flag wins, so the
    // result depends on key code order if two keys share a pair.
    for (uint32_t kc = 8; kc < 256; ++kc) {
        const auto& k = layout.Key(kc);
        if (k.vk && k.scan == code && k.extended == extended) {
            if (!distinguish) {
                // Without the EX map type the caller expects the generic modifier, so the sided
                // keys are folded into one.
                if (k.vk == VK_LSHIFT || k.vk == VK_RSHIFT) return VK_SHIFT;
                if (k.vk == VK_LCONTROL || k.vk == VK_RCONTROL) return VK_CONTROL;
                if (k.vk == VK_LMENU || k.vk == VK_RMENU) return VK_MENU;
            }
            return k.vk;
        }
    }
    return 0;
}

// A fixed key name. The scan code alone is not enough: 0x1C is Enter, and with the extended flag
// it is Num Enter.
struct KeyName {
    BYTE scan;
    bool extended;
    const char16_t* name;
};
// Keys whose name doesn't depend on the layout. F1 to F10 are missing because KeyNameOf computes
// them, and character keys because it asks the active layout.
constexpr KeyName kKeyNames[] = {
    {0x01, false, u"Esc"}, {0x0E, false, u"Backspace"}, {0x0F, false, u"Tab"}, {0x1C, false, u"Enter"},
    {0x1D, false, u"Ctrl"}, {0x2A, false, u"Shift"}, {0x36, false, u"Right Shift"},
    {0x37, false, u"Num *"}, {0x38, false, u"Alt"}, {0x39, false, u"Space"}, {0x3A, false, u"Caps Lock"},
    {0x45, false, u"Pause"}, {0x46, false, u"Scroll Lock"}, {0x47, false, u"Num 7"}, {0x48, false, u"Num 8"},
    {0x49, false, u"Num 9"}, {0x4A, false, u"Num -"}, {0x4B, false, u"Num 4"}, {0x4C, false, u"Num 5"},
    {0x4D, false, u"Num 6"}, {0x4E, false, u"Num +"}, {0x4F, false, u"Num 1"}, {0x50, false, u"Num 2"},
    {0x51, false, u"Num 3"}, {0x52, false, u"Num 0"}, {0x53, false, u"Num Del"}, {0x57, false, u"F11"},
    {0x58, false, u"F12"}, {0x1C, true, u"Num Enter"}, {0x1D, true, u"Right Ctrl"}, {0x35, true, u"Num /"},
    {0x37, true, u"Prnt Scrn"}, {0x38, true, u"Right Alt"}, {0x45, false, u"Num Lock"},
    {0x47, true, u"Home"}, {0x48, true, u"Up"}, {0x49, true, u"Page Up"}, {0x4B, true, u"Left"},
    {0x4D, true, u"Right"}, {0x4F, true, u"End"}, {0x50, true, u"Down"}, {0x51, true, u"Page Down"},
    {0x52, true, u"Insert"}, {0x53, true, u"Delete"}, {0x5B, true, u"Left Windows"},
    {0x5C, true, u"Right Windows"}, {0x5D, true, u"Application"},
};

// Takes the lParam of a key message: scan code in bits 16-23, extended flag in bit 24, "don't
// care" in bit 25. Fixed names are tried first, then the character the active layout gives the key
// without modifiers. An empty string means the key has no name.
std::u16string KeyNameOf(LONG lParam) {
    BYTE scan = static_cast<BYTE>((lParam >> 16) & 0xFF);
    bool extended = (lParam >> 24) & 1;
    bool dontCare = (lParam >> 25) & 1;
    if (dontCare && scan == 0x36)
        scan = 0x2A;  // "don't care" names the left key of a pair
    if (dontCare && (scan == 0x1D || scan == 0x38))
        extended = false;
    // Pause and Num Lock share 0x45: the layout's own key code tells them apart.
    if (scan == 0x45)
        return extended ? u"Num Lock" : u"Pause";
    // Scan codes 0x3B to 0x43 become the digits 1 to 9, so 0x3D gives '1' + 2, "F3". 0x44 is F10,
    // which needs two digits and so its own case.
    if (scan >= 0x3B && scan <= 0x44 && !extended)
        return u"F" + std::u16string(scan == 0x44 ? u"10" : std::u16string(1, char16_t(u'1' + scan - 0x3B)));
    for (const KeyName& k : kKeyNames)
        if (k.scan == scan && k.extended == extended)
            return k.name;
    auto layout = LayoutOf(nullptr);
    // Extended keys get names from the table alone. The layout search below matches only keys
    // without the flag.
    if (!layout || extended)
        return {};
    for (uint32_t kc = 8; kc < 256; ++kc) {
        const auto& key = layout->Key(kc);
        if (key.vk && key.scan == scan && !key.extended) {
            // Combination 0 is the unmodified level, and the result is put in upper case to match
            // a key's label. Zero means the keysym has no character of its own, as with dead keys.
            uint32_t c = u_toupper(xkb_keysym_to_utf32(layout->Keysym(kc, 0)));
            if (!c) {
                // A dead key is named by its spacing form.
                char16_t buffer[2];
                BYTE state[256] = {};
                if (platform::keyboard::KeyToUnicode(*layout, key.vk, state, buffer, 2, 0x4) == -1)
                    return std::u16string(1, buffer[0]);
                return {};
            }
            // The name is built from one UTF-16 unit, so a character beyond U+FFFF gives no name
            // rather than half a surrogate pair.
            return c < 0x10000 ? std::u16string(1, static_cast<char16_t>(c)) : std::u16string();
        }
    }
    return {};
}

}  // namespace

// The thread argument is ignored because the active layout is process-wide. With no layout, the
// result is the handle with 0x0409 (1033, the default language of Layout) in both halves.
HKL GetKeyboardLayout(DWORD) {
    auto layout = LayoutOf(nullptr);
    return layout ? layout->Handle() : reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04090409));
}

int GetKeyboardLayoutList(int count, HKL* list) {
    std::vector<HKL> all;
    for (auto& layout : platform::keyboard::InstalledLayouts(nullptr))
        all.push_back(layout->Handle());
    // A count of 0 asks for the size. It has to be answered before the pointer check, since such a
    // caller may pass a null list.
    if (count == 0)
        return static_cast<int>(all.size());
    if (!list || count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A short list is filled as far as it goes: with three layouts and a count of 2, two handles
    // are written and 2 is returned.
    int n = std::min(count, static_cast<int>(all.size()));
    for (int i = 0; i < n; ++i)
        list[i] = all[i];
    return n;
}

// Switches by handle or by one step through the installed list, and returns the handle that was
// active before. The flags are ignored.
HKL ActivateKeyboardLayout(HKL hkl, UINT) {
    size_t active = 0;
    auto all = platform::keyboard::InstalledLayouts(&active);
    if (all.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HKL previous = all[active]->Handle();
    auto value = reinterpret_cast<uintptr_t>(hkl);
    // One past the end stands for "not found" and is still there after the search if no handle
    // matched.
    size_t index = all.size();
    if (value == HKL_NEXT)
        index = (active + 1) % all.size();
    else if (value == HKL_PREV)
        index = (active + all.size() - 1) % all.size();
    else
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i]->Handle() == hkl)
                index = i;
    if (index == all.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    platform::keyboard::ActivateLayoutIndex(index);
    return previous;
}

// Accepts a name of exactly eight hex digits. "00000407" becomes 0x407 (1031), which
// LayoutNameOfLanguage turns into "de", and AddLayout compiles or finds that layout.
HKL LoadKeyboardLayoutW(const char16_t* klid, UINT flags) {
    LCID lcid = 0;
    int digits = 0;
    for (const char16_t* p = klid; p && *p; ++p, ++digits) {
        int v = (*p >= u'0' && *p <= u'9') ? *p - u'0'
              : (*p >= u'a' && *p <= u'f') ? *p - u'a' + 10
              : (*p >= u'A' && *p <= u'F') ? *p - u'A' + 10 : -1;
        // A character that is not hex, or a ninth digit, resets the count. The length test below
        // then refuses the name, as it does a null or short one.
        if (v < 0 || digits >= 8) {
            digits = 0;
            break;
        }
        lcid = (lcid << 4) | static_cast<LCID>(v);
    }
    // Only the low word, the language, picks the layout. Names that differ only in the high word,
    // such as "00010407" and "00000407", load the same one.
    std::string name = digits == 8 ? platform::keyboard::LayoutNameOfLanguage(lcid & 0xFFFF) : std::string();
    HKL hkl = name.empty() ? nullptr : platform::keyboard::AddLayout(name);
    if (!hkl) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flags & KLF_ACTIVATE)
        ActivateKeyboardLayout(hkl, 0);
    return hkl;
}

int ToUnicodeEx(UINT vk, UINT, const BYTE* keyState, char16_t* buffer, int cch, UINT flags, HKL hkl) {
    // A null buffer is accepted when cch is not positive, because nothing can be written then. The
    // key must fit a byte, as it indexes the layout by virtual key.
    if (!keyState || vk > 0xFF || (cch > 0 && !buffer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto layout = LayoutOrError(hkl);
    if (!layout)
        return 0;
    return platform::keyboard::KeyToUnicode(*layout, vk, keyState, buffer, cch, flags);
}

int ToUnicode(UINT vk, UINT scan, const BYTE* keyState, char16_t* buffer, int cch, UINT flags) {
    return ToUnicodeEx(vk, scan, keyState, buffer, cch, flags, nullptr);
}

// Types through the wide call, then converts to the ANSI page of the layout's language. A dead key
// arrives as -1 with one spacing character, so one character is converted and -1 is returned
// again.
int ToAsciiEx(UINT vk, UINT scan, const BYTE* keyState, WORD* chars, UINT flags, HKL hkl) {
    if (!chars) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto layout = LayoutOrError(hkl);
    char16_t wide[2] = {};
    int n = layout ? ToUnicodeEx(vk, scan, keyState, wide, 2, flags, hkl) : 0;
    if (n == 0)
        return 0;
    int count = n < 0 ? 1 : n;
    char bytes[4] = {};
    BOOL lossy = FALSE;
    int written = WideCharToMultiByte(AnsiPageOf(layout->Language()), 0, wide, count, bytes, sizeof bytes,
                                      nullptr, &lossy);
    // A character the page lacks is not typed at all, never as a stand-in '?'.
    if (written != count || lossy)
        return 0;
    // Both bytes are copied even for a single character. The buffer was zeroed, so the second byte
    // is then 0.
    std::memcpy(chars, bytes, 2);
    return n < 0 ? -1 : count;
}

int ToAscii(UINT vk, UINT scan, const BYTE* keyState, WORD* chars, UINT flags) {
    return ToAsciiEx(vk, scan, keyState, chars, flags, nullptr);
}

// Finds the key for a character by trying keys through KeyToUnicode. The result has the virtual
// key in the low byte and the modifiers in the high byte: 1 Shift, 2 Ctrl, 4 Alt. It is -1 when no
// key fits.
SHORT VkKeyScanExW(char16_t ch, HKL hkl) {
    auto layout = LayoutOrError(hkl);
    if (!layout)
        return -1;
    using platform::keyboard::kLevel3;
    using platform::keyboard::kShift;
    const unsigned combos[] = {0, kShift, kLevel3, kShift | kLevel3};
    // Runs parallel to combos: the third level is reached with Ctrl+Alt, so it reports 0x600, and
    // 0x700 with Shift.
    const SHORT states[] = {0, 0x100, 0x600, 0x700};
    // Fewer modifiers first, the keypad last: Shift+8 types '*' before the keypad's own key
    // does, and a plain dead ^ before an AltGr one.
    auto isKeypad = [](uint32_t kc) {
        // X key codes are evdev codes plus 8, so X code 63 is tested as evdev 55.
        uint32_t evdev = kc - 8;
        return evdev == 55 || (evdev >= 71 && evdev <= 83) || evdev == 96 || evdev == 98;
    };
    for (bool keypad : {false, true})
        for (int i = 0; i < 4; ++i)
            for (uint32_t kc = 8; kc < 256; ++kc) {
                const auto& key = layout->Key(kc);
                // The keypad pass uses the NumLock codes, so keypad digits are found as such. A
                // key counts only if its virtual key maps back to it, which skips further keys
                // sharing the same code.
                BYTE vk = keypad ? key.vkNumLock : key.vk;
                if (!vk || vk == VK_DELETE || isKeypad(kc) != keypad || layout->KeycodeOf(vk) != kc)
                    continue;
                char16_t buffer[2];
                BYTE state[256] = {};
                if (combos[i] & kShift) state[VK_SHIFT] = 0x80;
                if (combos[i] & kLevel3) state[VK_CONTROL] = state[VK_MENU] = 0x80;
                // Dead keys type their spacing form.
                int n = platform::keyboard::KeyToUnicode(*layout, vk, state, buffer, 2, 0x4);
                if ((n == 1 || n == -1) && buffer[0] == ch)
                    return static_cast<SHORT>(states[i] | vk);
            }
    // Reached only if no key types the control character directly. It becomes Ctrl plus a letter:
    // 3 gives 0x200 | 'C', which is 0x243.
    if (ch >= 1 && ch <= 26)
        return static_cast<SHORT>(0x200 | ('A' + ch - 1));
    return -1;
}

SHORT VkKeyScanExA(char ch, HKL hkl) {
    auto layout = LayoutOrError(hkl);
    if (!layout)
        return -1;
    char16_t wide = 0;
    if (MultiByteToWideChar(AnsiPageOf(layout->Language()), 0, &ch, 1, &wide, 1) != 1)
        return -1;
    return VkKeyScanExW(wide, hkl);
}

SHORT VkKeyScanW(char16_t ch) { return VkKeyScanExW(ch, nullptr); }

UINT MapVirtualKeyExW(UINT code, UINT mapType, HKL hkl) {
    auto layout = LayoutOrError(hkl);
    if (!layout)
        return 0;
    switch (mapType) {
        case MAPVK_VK_TO_VSC:
        case MAPVK_VK_TO_VSC_EX: {
            // A code above 255 would be cut to a byte and name a different key, so it counts as
            // having no key and gives 0.
            uint32_t kc = code < 256 ? layout->KeycodeOf(static_cast<BYTE>(code)) : 0;
            if (!kc)
                return 0;
            const auto& key = layout->Key(kc);
            return key.scan | (mapType == MAPVK_VK_TO_VSC_EX && key.extended ? 0xE000u : 0u);
        }
        case MAPVK_VSC_TO_VK:
        case MAPVK_VSC_TO_VK_EX:
            return VkOfScan(*layout, code, mapType == MAPVK_VSC_TO_VK_EX);
        case MAPVK_VK_TO_CHAR: {
            uint32_t kc = code < 256 ? layout->KeycodeOf(static_cast<BYTE>(code)) : 0;
            if (!kc)
                return 0;
            uint32_t keysym = layout->Keysym(kc, 0);
            // A letter key answers with its own code if the layout's plain character is below
            // 0x80. On a layout with other letters there, such as Cyrillic, the character itself
            // is looked up below.
            if (code >= 'A' && code <= 'Z' && xkb_keysym_to_utf32(keysym) < 0x80)
                return code;  // letters come in upper case
            char16_t buffer[2];
            BYTE state[256] = {};
            int n = platform::keyboard::KeyToUnicode(*layout, code, state, buffer, 2, 0x4);
            // The top bit marks a dead key, with its spacing form in the low bits. A key giving
            // two characters returns 0.
            if (n == -1)
                return 0x80000000u | buffer[0];
            return n == 1 ? buffer[0] : 0;
        }
    }
    // Only an unknown map type reaches this. A key without a mapping returned 0 above, with no
    // error set here.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

UINT MapVirtualKeyExA(UINT code, UINT mapType, HKL hkl) {
    UINT result = MapVirtualKeyExW(code, mapType, hkl);
    // Only characters depend on the code page, and those below 0x80 need no conversion, so the
    // other results pass through unchanged.
    if (mapType != MAPVK_VK_TO_CHAR || (result & 0xFFFF) < 0x80)
        return result;
    auto layout = LayoutOf(hkl);
    char16_t wide = static_cast<char16_t>(result & 0xFFFF);
    char byte = 0;
    BOOL lossy = FALSE;
    if (!layout || WideCharToMultiByte(AnsiPageOf(layout->Language()), 0, &wide, 1, &byte, 1, nullptr, &lossy) != 1 ||
        lossy)
        return 0;
    // Keeps the dead-key bit. The cast to BYTE stops a negative char from spreading its sign: 0xE9
    // would otherwise become 0xFFFFFFE9.
    return (result & 0x80000000u) | static_cast<BYTE>(byte);
}

UINT MapVirtualKeyW(UINT code, UINT mapType) { return MapVirtualKeyExW(code, mapType, nullptr); }

int GetKeyNameTextW(LONG lParam, char16_t* buffer, int cch) {
    if (!buffer || cch <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string name = KeyNameOf(lParam);
    // A long name is cut to leave room for the terminator. The return value doesn't count the
    // terminator, and a key without a name gives an empty string and 0.
    int n = std::min(static_cast<int>(name.size()), cch - 1);
    std::memcpy(buffer, name.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return n;
}

int GetKeyNameTextA(LONG lParam, char* buffer, int cch) {
    if (!buffer || cch <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string name = KeyNameOf(lParam);
    // One UTF-16 unit takes at most three bytes in UTF-8, so the conversion fits.
    std::string utf8(name.size() * 3, '\0');
    int n = name.empty() ? 0
                         : WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), utf8.data(),
                                               static_cast<int>(utf8.size()), nullptr, nullptr);
    n = std::clamp(n, 0, cch - 1);
    // If the first byte left out is a continuation byte, the cut is inside a character. "É" is C3
    // 89: with room for one byte, n goes from 1 to 0 and the name comes out empty.
    while (n > 0 && n < static_cast<int>(utf8.size()) && (utf8[n] & 0xC0) == 0x80)
        --n;  // never cut inside a character
    std::memcpy(buffer, utf8.data(), n);
    buffer[n] = 0;
    return n;
}
