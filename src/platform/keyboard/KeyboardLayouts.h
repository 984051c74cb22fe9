// Keyboard layouts compiled from xkb-data with xkbcommon: X key codes (evdev + 8) to virtual
// keys and set-1 scan codes, and characters by modifier state. A compiled layout is an
// immutable table, so every thread may read it without a lock; the list of installed layouts
// and the active one are process-wide.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Keyboard.h"

namespace platform::keyboard {

// Modifier combinations a layout table is computed for.
enum Modifier : unsigned { kShift = 1, kCaps = 2, kLevel3 = 4, kNumLock = 8, kModifierCombos = 16 };

struct KeyCode {
    BYTE vk = 0;         // with NumLock off
    BYTE vkNumLock = 0;  // with NumLock on (differs only on the keypad)
    BYTE scan = 0;
    bool extended = false;
};

class Layout {
public:
    // Compiles an xkb layout ("de", "fr(bepo)" or "de" with variant "nodeadkeys"); null when
    // xkb-data lacks it.
    static std::shared_ptr<const Layout> Compile(const std::string& layout, const std::string& variant = {});

    const std::string& Name() const { return name_; }
    LCID Language() const { return lcid_; }
    HKL Handle() const;

    // X key code (8-255) to Windows key; vk 0 for keys we do not map.
    const KeyCode& Key(uint32_t keycode) const;
    // The X key code that makes a virtual key, 0 when none.
    uint32_t KeycodeOf(BYTE vk) const;
    // The keysym a key gives with a Modifier combination (0 when that level has none).
    uint32_t Keysym(uint32_t keycode, unsigned modifiers) const;

private:
    std::string name_;
    LCID lcid_ = 1033;
    KeyCode keys_[256]{};
    uint8_t keycodeOfVk_[256]{};
    uint32_t keysyms_[256][kModifierCombos]{};
    friend struct LayoutBuilder;
};

// The language of an xkb layout name ("de" → 1031); 0 when the table lacks it.
LCID LanguageOfLayoutName(const std::string& name);
// The layout name for a language (1049 → "ru"); empty when none.
std::string LayoutNameOfLanguage(LCID lcid);

// Installed layouts, in the order of the X server's groups when the X11 back end runs.
std::shared_ptr<const Layout> ActiveLayout();
std::shared_ptr<const Layout> LayoutOf(HKL hkl);  // null for an unknown handle; null hkl: active
// Replaces the installed list by these layout names (variants as "de(nodeadkeys)"); the first
// becomes active. Names that do not compile are left out; false when none compiled.
bool InstallLayouts(const std::vector<std::string>& names);
// The installed list and the active index.
std::vector<std::shared_ptr<const Layout>> InstalledLayouts(size_t* active);
// Compiles and appends a layout unless it is installed; its handle, null when it cannot compile.
HKL AddLayout(const std::string& name);
// Activates the installed layout at this index (an X group), telling the focus window. The
// program's own switch also moves the server's group; one the server reports (a state notice
// or a key's group) is only followed: locking the server to it again would undo a newer switch
// still on its way, and the two would chase each other for good.
void ActivateLayoutIndex(size_t index, bool moveServerGroup = true);

// The characters a key gives through a layout, as ToUnicodeEx counts them.
int KeyToUnicode(const Layout& layout, UINT vk, const BYTE* keyState, char16_t* buffer, int cch, UINT flags);
// What TranslateMessage posts for a key down through the active layout: up to two characters
// (count), -1 with the spacing form for a dead key, 0 for none.
int TranslatedCharacters(BYTE vk, const BYTE* keyState, char16_t* chars);

}  // namespace platform::keyboard
