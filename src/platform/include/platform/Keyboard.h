// Virtual keys, key state, synthetic keys and hot keys.
//
// VK codes are stored in settings and hot-key tables, so they keep the Windows values. Until
// keymaps arrive, keys map to characters by the US layout.
#pragma once

#include "platform/Types.h"

inline constexpr BYTE VK_LBUTTON = 0x01;
inline constexpr BYTE VK_RBUTTON = 0x02;
inline constexpr BYTE VK_CANCEL = 0x03;
inline constexpr BYTE VK_MBUTTON = 0x04;
inline constexpr BYTE VK_BACK = 0x08;
inline constexpr BYTE VK_TAB = 0x09;
inline constexpr BYTE VK_CLEAR = 0x0C;
inline constexpr BYTE VK_RETURN = 0x0D;
inline constexpr BYTE VK_SHIFT = 0x10;
inline constexpr BYTE VK_CONTROL = 0x11;
inline constexpr BYTE VK_MENU = 0x12;
inline constexpr BYTE VK_PAUSE = 0x13;
inline constexpr BYTE VK_CAPITAL = 0x14;
inline constexpr BYTE VK_ESCAPE = 0x1B;
inline constexpr BYTE VK_SPACE = 0x20;
inline constexpr BYTE VK_PRIOR = 0x21;
inline constexpr BYTE VK_NEXT = 0x22;
inline constexpr BYTE VK_END = 0x23;
inline constexpr BYTE VK_HOME = 0x24;
inline constexpr BYTE VK_LEFT = 0x25;
inline constexpr BYTE VK_UP = 0x26;
inline constexpr BYTE VK_RIGHT = 0x27;
inline constexpr BYTE VK_DOWN = 0x28;
inline constexpr BYTE VK_SELECT = 0x29;
inline constexpr BYTE VK_PRINT = 0x2A;
inline constexpr BYTE VK_EXECUTE = 0x2B;
inline constexpr BYTE VK_SNAPSHOT = 0x2C;
inline constexpr BYTE VK_INSERT = 0x2D;
inline constexpr BYTE VK_DELETE = 0x2E;
inline constexpr BYTE VK_HELP = 0x2F;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
inline constexpr BYTE VK_LWIN = 0x5B;
inline constexpr BYTE VK_RWIN = 0x5C;
inline constexpr BYTE VK_APPS = 0x5D;
inline constexpr BYTE VK_NUMPAD0 = 0x60;
inline constexpr BYTE VK_NUMPAD9 = 0x69;
inline constexpr BYTE VK_MULTIPLY = 0x6A;
inline constexpr BYTE VK_ADD = 0x6B;
inline constexpr BYTE VK_SEPARATOR = 0x6C;
inline constexpr BYTE VK_SUBTRACT = 0x6D;
inline constexpr BYTE VK_DECIMAL = 0x6E;
inline constexpr BYTE VK_DIVIDE = 0x6F;
inline constexpr BYTE VK_F1 = 0x70;
inline constexpr BYTE VK_F4 = 0x73;
inline constexpr BYTE VK_F6 = 0x75;
inline constexpr BYTE VK_F10 = 0x79;
inline constexpr BYTE VK_F11 = 0x7A;
inline constexpr BYTE VK_F12 = 0x7B;
inline constexpr BYTE VK_F24 = 0x87;
inline constexpr BYTE VK_NUMLOCK = 0x90;
inline constexpr BYTE VK_SCROLL = 0x91;
inline constexpr BYTE VK_LSHIFT = 0xA0;
inline constexpr BYTE VK_RSHIFT = 0xA1;
inline constexpr BYTE VK_LCONTROL = 0xA2;
inline constexpr BYTE VK_RCONTROL = 0xA3;
inline constexpr BYTE VK_LMENU = 0xA4;
inline constexpr BYTE VK_RMENU = 0xA5;
inline constexpr BYTE VK_OEM_1 = 0xBA;       // ;:
inline constexpr BYTE VK_OEM_PLUS = 0xBB;    // =+
inline constexpr BYTE VK_OEM_COMMA = 0xBC;   // ,<
inline constexpr BYTE VK_OEM_MINUS = 0xBD;   // -_
inline constexpr BYTE VK_OEM_PERIOD = 0xBE;  // .>
inline constexpr BYTE VK_OEM_2 = 0xBF;       // /?
inline constexpr BYTE VK_OEM_3 = 0xC0;       // `~
inline constexpr BYTE VK_OEM_4 = 0xDB;       // [{
inline constexpr BYTE VK_OEM_5 = 0xDC;       // \|
inline constexpr BYTE VK_OEM_6 = 0xDD;       // ]}
inline constexpr BYTE VK_OEM_7 = 0xDE;       // '"
inline constexpr BYTE VK_OEM_102 = 0xE2;
inline constexpr BYTE VK_PROCESSKEY = 0xE5;
// A key that carries one UTF-16 unit instead of a key (typed text that no key makes): its
// WM_KEYDOWN has the unit in bits 32-47 of wParam (the low word stays VK_PACKET), and
// TranslateMessage makes it a WM_CHAR.
inline constexpr BYTE VK_PACKET = 0xE7;

// The key's state as the messages retrieved so far left it: bit 15 down, bit 0 toggled.
SHORT GetKeyState(int vk);
// The device's state now: bit 15 down.
SHORT GetAsyncKeyState(int vk);
// 256 bytes of the retrieved-message state: 0x80 down, 0x01 toggled.
BOOL GetKeyboardState(BYTE* state);
BOOL SetKeyboardState(const BYTE* state);

inline constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x0001;
inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
inline constexpr DWORD KEYEVENTF_UNICODE = 0x0004;
// Feeds this process's input only; a zero scan code takes the key's own.
void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extraInfo);

inline constexpr UINT MOD_ALT = 0x0001;
inline constexpr UINT MOD_CONTROL = 0x0002;
inline constexpr UINT MOD_SHIFT = 0x0004;
inline constexpr UINT MOD_WIN = 0x0008;
inline constexpr UINT MOD_NOREPEAT = 0x4000;

// WM_HOTKEY (wParam id, lParam modifiers | vk << 16) goes to the window, instead of the key's
// own messages, while one of our windows holds the focus or the capture. No global grab.
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk);
BOOL UnregisterHotKey(HWND hwnd, int id);

// Keyboard layouts. An HKL's low word is the layout's language (LCID), its high word the device,
// which is the same language: the German layout is 0x04070407.
HKL GetKeyboardLayout(DWORD threadId);  // every thread shares the process's active layout
int GetKeyboardLayoutList(int count, HKL* list);  // count 0 asks for the number
inline constexpr UINT WM_INPUTLANGCHANGEREQUEST = 0x0050;
inline constexpr UINT WM_INPUTLANGCHANGE = 0x0051;  // wParam charset, lParam the HKL
inline constexpr UINT HKL_PREV = 0;
inline constexpr UINT HKL_NEXT = 1;
inline constexpr UINT KLF_ACTIVATE = 0x0001;
// Returns the previously active layout; WM_INPUTLANGCHANGE goes to the focus window.
HKL ActivateKeyboardLayout(HKL hkl, UINT flags);
// Installs a layout by its identifier ("00000407"), compiled from xkb-data.
HKL LoadKeyboardLayoutW(const char16_t* klid, UINT flags);

// Characters of a key with a key state: the count, -1 for a dead key (its spacing form is
// stored), 0 for none. Flag bit 2 leaves the dead-key state alone.
int ToUnicodeEx(UINT vk, UINT scan, const BYTE* keyState, char16_t* buffer, int cch, UINT flags, HKL hkl);
int ToUnicode(UINT vk, UINT scan, const BYTE* keyState, char16_t* buffer, int cch, UINT flags);
// The same in the ANSI page of the layout's language, one byte per character into chars.
int ToAsciiEx(UINT vk, UINT scan, const BYTE* keyState, WORD* chars, UINT flags, HKL hkl);
int ToAscii(UINT vk, UINT scan, const BYTE* keyState, WORD* chars, UINT flags);

// Key and shift state that type a character: low byte the VK, high byte 1 Shift, 2 Ctrl,
// 4 Alt (6 is AltGr); -1 when the layout cannot type it.
SHORT VkKeyScanExW(char16_t ch, HKL hkl);
SHORT VkKeyScanExA(char ch, HKL hkl);
SHORT VkKeyScanW(char16_t ch);

inline constexpr UINT MAPVK_VK_TO_VSC = 0;
inline constexpr UINT MAPVK_VSC_TO_VK = 1;
inline constexpr UINT MAPVK_VK_TO_CHAR = 2;
inline constexpr UINT MAPVK_VSC_TO_VK_EX = 3;
inline constexpr UINT MAPVK_VK_TO_VSC_EX = 4;
UINT MapVirtualKeyExW(UINT code, UINT mapType, HKL hkl);
UINT MapVirtualKeyExA(UINT code, UINT mapType, HKL hkl);
UINT MapVirtualKeyW(UINT code, UINT mapType);

// Names of keys from key-message data (scan code in bits 16-23, extended bit 24): fixed
// English names for keys without a character, else the key's character in upper case.
int GetKeyNameTextW(LONG lParam, char16_t* buffer, int cch);
int GetKeyNameTextA(LONG lParam, char* buffer, int cch);  // UTF-8

// Input methods: text an input method committed reaches the focused window as one WM_IME_CHAR
// per UTF-16 unit; while those are handled, the window's input context answers the whole text
// as its composition result (GCS_RESULTSTR).
using HIMC = void*;
inline constexpr DWORD GCS_RESULTSTR = 0x0800;
HIMC ImmGetContext(HWND hwnd);
// Bytes copied (or, with no buffer, needed); 0 when there is no result.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bytes);
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
