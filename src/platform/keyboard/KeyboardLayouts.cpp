/*
 * Translates between key codes, virtual keys and characters for layouts compiled with
 * libxkbcommon. Layout::Compile builds a keymap, and LayoutBuilder::Fill copies what is needed
 * into plain tables, after which the layout is shared as const. A registry behind one mutex caches
 * compiled layouts and holds the installed list with its active index, falling back to the US
 * layout when nothing is installed. KeyToUnicode reads the tables and carries a dead key from one
 * call to the next in a thread-local, so the keys of one text must come in order on one thread.
 */
#include "platform/keyboard/KeyboardLayouts.h"

#include <unicode/normalizer2.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/User.h"
#include "platform/backend/Backend.h"
#include "platform/core/Input.h"

namespace platform::keyboard {
namespace {

// evdev codes of the main block and the US virtual key at each position: VK codes are stored
// data, so keys that are not letters or digits keep the US key's code on every layout.
struct Position {
    uint8_t evdev;
    BYTE vk;
};
// Order matters: the first key to type a letter keeps its code, and spare codes are handed out
// from the front. Each code appears once, so there are as many codes as keys.
constexpr Position kUsPositions[] = {
    {2, '1'}, {3, '2'}, {4, '3'}, {5, '4'}, {6, '5'}, {7, '6'}, {8, '7'}, {9, '8'}, {10, '9'}, {11, '0'},
    {12, VK_OEM_MINUS}, {13, VK_OEM_PLUS}, {16, 'Q'}, {17, 'W'}, {18, 'E'}, {19, 'R'}, {20, 'T'},
    {21, 'Y'}, {22, 'U'}, {23, 'I'}, {24, 'O'}, {25, 'P'}, {26, VK_OEM_4}, {27, VK_OEM_6}, {30, 'A'},
    {31, 'S'}, {32, 'D'}, {33, 'F'}, {34, 'G'}, {35, 'H'}, {36, 'J'}, {37, 'K'}, {38, 'L'},
    {39, VK_OEM_1}, {40, VK_OEM_7}, {41, VK_OEM_3}, {43, VK_OEM_5}, {44, 'Z'}, {45, 'X'}, {46, 'C'},
    {47, 'V'}, {48, 'B'}, {49, 'N'}, {50, 'M'}, {51, VK_OEM_COMMA}, {52, VK_OEM_PERIOD}, {53, VK_OEM_2},
    {86, VK_OEM_102},
};

// Keys outside the main block, by evdev code: (vk, vk with NumLock, set-1 scan, extended).
struct Fixed {
    uint8_t evdev;
    BYTE vk, vkNumLock, scan;
    bool extended;
};
// Keypad and navigation keys share scan codes: 71 (keypad 7) and 102 (Home) both have 0x47, and
// only the extended flag tells them apart. Where vk and vkNumLock are equal, NumLock makes no
// difference.
constexpr Fixed kFixedKeys[] = {
    {1, VK_ESCAPE, VK_ESCAPE, 0x01, false}, {14, VK_BACK, VK_BACK, 0x0E, false},
    {15, VK_TAB, VK_TAB, 0x0F, false}, {28, VK_RETURN, VK_RETURN, 0x1C, false},
    {29, VK_LCONTROL, VK_LCONTROL, 0x1D, false}, {42, VK_LSHIFT, VK_LSHIFT, 0x2A, false},
    {54, VK_RSHIFT, VK_RSHIFT, 0x36, false}, {55, VK_MULTIPLY, VK_MULTIPLY, 0x37, false},
    {56, VK_LMENU, VK_LMENU, 0x38, false}, {57, VK_SPACE, VK_SPACE, 0x39, false},
    {58, VK_CAPITAL, VK_CAPITAL, 0x3A, false}, {69, VK_NUMLOCK, VK_NUMLOCK, 0x45, false},
    {70, VK_SCROLL, VK_SCROLL, 0x46, false}, {71, VK_HOME, VK_NUMPAD0 + 7, 0x47, false},
    {72, VK_UP, VK_NUMPAD0 + 8, 0x48, false}, {73, VK_PRIOR, VK_NUMPAD0 + 9, 0x49, false},
    {74, VK_SUBTRACT, VK_SUBTRACT, 0x4A, false}, {75, VK_LEFT, VK_NUMPAD0 + 4, 0x4B, false},
    {76, VK_CLEAR, VK_NUMPAD0 + 5, 0x4C, false}, {77, VK_RIGHT, VK_NUMPAD0 + 6, 0x4D, false},
    {78, VK_ADD, VK_ADD, 0x4E, false}, {79, VK_END, VK_NUMPAD0 + 1, 0x4F, false},
    {80, VK_DOWN, VK_NUMPAD0 + 2, 0x50, false}, {81, VK_NEXT, VK_NUMPAD0 + 3, 0x51, false},
    {82, VK_INSERT, VK_NUMPAD0, 0x52, false}, {83, VK_DELETE, VK_DECIMAL, 0x53, false},
    {87, VK_F11, VK_F11, 0x57, false}, {88, VK_F12, VK_F12, 0x58, false},
    {96, VK_RETURN, VK_RETURN, 0x1C, true}, {97, VK_RCONTROL, VK_RCONTROL, 0x1D, true},
    {98, VK_DIVIDE, VK_DIVIDE, 0x35, true}, {99, VK_SNAPSHOT, VK_SNAPSHOT, 0x37, true},
    {100, VK_RMENU, VK_RMENU, 0x38, true}, {102, VK_HOME, VK_HOME, 0x47, true},
    {103, VK_UP, VK_UP, 0x48, true}, {104, VK_PRIOR, VK_PRIOR, 0x49, true},
    {105, VK_LEFT, VK_LEFT, 0x4B, true}, {106, VK_RIGHT, VK_RIGHT, 0x4D, true},
    {107, VK_END, VK_END, 0x4F, true}, {108, VK_DOWN, VK_DOWN, 0x50, true},
    {109, VK_NEXT, VK_NEXT, 0x51, true}, {110, VK_INSERT, VK_INSERT, 0x52, true},
    {111, VK_DELETE, VK_DELETE, 0x53, true}, {119, VK_PAUSE, VK_PAUSE, 0x45, false},
    {125, VK_LWIN, VK_LWIN, 0x5B, true}, {126, VK_RWIN, VK_RWIN, 0x5C, true},
    {127, VK_APPS, VK_APPS, 0x5D, true},
};

// Layout names to languages; the LCID is the HKL's low word.
struct LayoutLanguage {
    const char* name;
    LCID lcid;
};
// LayoutNameOfLanguage falls back to the first entry of the same primary language, so us has to
// stay ahead of gb and ie.
constexpr LayoutLanguage kLanguages[] = {
    {"us", 1033}, {"gb", 2057}, {"de", 1031}, {"fr", 1036}, {"es", 3082}, {"ru", 1049}, {"gr", 1032},
    {"it", 1040}, {"pt", 2070}, {"br", 1046}, {"nl", 1043}, {"be", 2067}, {"ch", 2055}, {"at", 3079},
    {"dk", 1030}, {"se", 1053}, {"no", 1044}, {"fi", 1035}, {"is", 1039}, {"ie", 6153}, {"pl", 1045},
    {"cz", 1029}, {"sk", 1051}, {"hu", 1038}, {"ro", 1048}, {"bg", 1026}, {"ua", 1058}, {"by", 1059},
    {"lt", 1063}, {"lv", 1062}, {"ee", 1061}, {"si", 1060}, {"hr", 1050}, {"rs", 3098}, {"ba", 5146},
    {"mk", 1071}, {"al", 1052}, {"tr", 1055}, {"il", 1037}, {"ara", 1025}, {"ir", 1065}, {"af", 1164},
    {"pk", 1056}, {"in", 1081}, {"bd", 2117}, {"lk", 1115}, {"np", 1121}, {"th", 1054}, {"vn", 1066},
    {"jp", 1041}, {"kr", 1042}, {"cn", 2052}, {"tw", 1028}, {"ca", 3084}, {"latam", 2058},
    {"ge", 1079}, {"am", 1067}, {"az", 1068}, {"kz", 1087}, {"uz", 1091}, {"mt", 1082}, {"fo", 1080},
    {"mn", 1104}, {"ph", 1124}, {"id", 1057}, {"my", 1086},
};

// Dead keysyms, the combining mark they add and their spacing form.
struct DeadKey {
    uint32_t keysym;
    char16_t combining, spacing;
};
constexpr DeadKey kDeadKeys[] = {
    {XKB_KEY_dead_grave, 0x0300, u'`'},        {XKB_KEY_dead_acute, 0x0301, 0x00B4},
    {XKB_KEY_dead_circumflex, 0x0302, u'^'},   {XKB_KEY_dead_tilde, 0x0303, u'~'},
    {XKB_KEY_dead_macron, 0x0304, 0x00AF},     {XKB_KEY_dead_breve, 0x0306, 0x02D8},
    {XKB_KEY_dead_abovedot, 0x0307, 0x02D9},   {XKB_KEY_dead_diaeresis, 0x0308, 0x00A8},
    {XKB_KEY_dead_abovering, 0x030A, 0x02DA},  {XKB_KEY_dead_doubleacute, 0x030B, 0x02DD},
    {XKB_KEY_dead_caron, 0x030C, 0x02C7},      {XKB_KEY_dead_cedilla, 0x0327, 0x00B8},
    {XKB_KEY_dead_ogonek, 0x0328, 0x02DB},
};

const DeadKey* FindDead(uint32_t keysym) {
    for (const DeadKey& d : kDeadKeys)
        if (d.keysym == keysym)
            return &d;
    return nullptr;
}

// Only plain Latin letters and ASCII digits count. A Cyrillic or accented keysym gives 0, and its
// key is then placed by US position.
BYTE LetterOrDigit(uint32_t keysym) {
    if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z)
        return static_cast<BYTE>(keysym - XKB_KEY_a + 'A');
    if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z)
        return static_cast<BYTE>(keysym);
    if (keysym >= XKB_KEY_0 && keysym <= XKB_KEY_9)
        return static_cast<BYTE>(keysym);
    return 0;
}

xkb_context* Context() {
    // Compiled layouts outlive everything else; the context is never freed.
    static xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    return context;
}

// Learns a key's modifier bits by pressing it in a scratch state, because the bits depend on the
// keymap. A held modifier is read while the key is down; a lock key is pressed and released first,
// so that what remains is the locked mask. Keycode 0, for a key that was not found, gives no bits.
xkb_mod_mask_t ModsOfKey(xkb_keymap* keymap, uint32_t keycode, bool locked) {
    if (!keycode)
        return 0;
    xkb_state* state = xkb_state_new(keymap);
    if (!state)
        return 0;
    xkb_state_update_key(state, keycode, XKB_KEY_DOWN);
    if (locked)
        xkb_state_update_key(state, keycode, XKB_KEY_UP);
    xkb_mod_mask_t mods =
        xkb_state_serialize_mods(state, locked ? XKB_STATE_MODS_LOCKED : XKB_STATE_MODS_DEPRESSED);
    xkb_state_unref(state);
    return mods;
}

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<const Layout>> installed;
    size_t active = 0;
    std::map<std::string, std::shared_ptr<const Layout>> compiled;
};

Registry& Layouts() {
    static auto* registry = new Registry;  // never destroyed: windows may outlive statics
    return *registry;
}

// Splits "de(nodeadkeys)" into layout and variant.
std::shared_ptr<const Layout> CompileNamed(const std::string& full) {
    // For "de(nodeadkeys)" the bracket is at 2 and the size is 14, so the layout is "de" and the
    // variant the 10 characters from index 3. Without a closing bracket at the end the whole
    // string is taken as the layout.
    std::string layout = full, variant;
    if (size_t open = full.find('('); open != std::string::npos && full.back() == ')') {
        layout = full.substr(0, open);
        variant = full.substr(open + 1, full.size() - open - 2);
    }
    auto& r = Layouts();
    {
        std::lock_guard lock(r.mutex);
        if (auto it = r.compiled.find(full); it != r.compiled.end())
            return it->second;
    }
    // The lock is not held while compiling, so two threads may compile the same name; each returns
    // its own result and the later one stays in the cache. Failures are not cached and are tried
    // again on the next call.
    auto compiled = Layout::Compile(layout, variant);
    std::lock_guard lock(r.mutex);
    if (compiled)
        r.compiled[full] = compiled;
    return compiled;
}

// The caller holds r.mutex. The cache is therefore used directly: CompileNamed would lock the same
// non-recursive mutex again and hang. If the US layout does not compile either, the list stays
// empty and callers have to handle that.
void EnsureDefault(Registry& r) {
    if (!r.installed.empty())
        return;
    std::shared_ptr<const Layout> us;
    if (auto it = r.compiled.find("us"); it != r.compiled.end())
        us = it->second;
    else if ((us = Layout::Compile("us")))
        r.compiled["us"] = us;
    if (us)
        r.installed.push_back(us);
}

thread_local char16_t pendingDead = 0;  // the combining mark of a dead key awaiting its letter

}  // namespace

struct LayoutBuilder {
    // Runs while Compile still has the only reference, before the layout becomes const. Keycodes
    // are evdev codes plus 8. The steps build on each other: the main block is placed from the
    // keysyms, and the reverse map at the end needs every key in place.
    static void Fill(Layout& out, xkb_keymap* keymap) {
        xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
        xkb_mod_index_t capsIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CAPS);
        xkb_mod_mask_t shift = shiftIndex == XKB_MOD_INVALID ? 0 : 1u << shiftIndex;
        xkb_mod_mask_t caps = capsIndex == XKB_MOD_INVALID ? 0 : 1u << capsIndex;
        xkb_mod_mask_t numLock = ModsOfKey(keymap, 69 + 8, true);
        uint32_t level3Key = 0;
        for (uint32_t kc = 8; kc < 256 && !level3Key; ++kc) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap, kc, 0, 0, &syms) > 0 &&
                syms[0] == XKB_KEY_ISO_Level3_Shift)
                level3Key = kc;
        }
        xkb_mod_mask_t level3 = ModsOfKey(keymap, level3Key, false);

        xkb_state* state = xkb_state_new(keymap);
        for (uint32_t kc = 8; kc < 256; ++kc) {
            for (unsigned combo = 0; combo < kModifierCombos; ++combo) {
                // With no AltGr key in the keymap these combinations would only repeat the plain
                // ones.
                if ((combo & kLevel3) && !level3)
                    continue;
                xkb_mod_mask_t depressed = ((combo & kShift) ? shift : 0) | ((combo & kLevel3) ? level3 : 0);
                xkb_mod_mask_t locked = ((combo & kCaps) ? caps : 0) | ((combo & kNumLock) ? numLock : 0);
                xkb_state_update_mask(state, depressed, 0, locked, 0, 0, 0);
                xkb_level_index_t level = xkb_state_key_get_level(state, kc, 0);
                if (combo & kLevel3) {
                    // AltGr gives a character only where it reaches a level of its own.
                    xkb_state_update_mask(state, depressed & ~level3, 0, locked, 0, 0, 0);
                    // The same level with and without AltGr means that AltGr adds nothing, so the
                    // entry is left out instead of repeating the plain character. Otherwise the
                    // full mask is set again, because the keysym below is read from this state.
                    if (xkb_state_key_get_level(state, kc, 0) == level)
                        continue;
                    xkb_state_update_mask(state, depressed, 0, locked, 0, 0, 0);
                }
                out.keysyms_[kc][combo] = xkb_state_key_get_one_sym(state, kc);
            }
        }
        xkb_state_unref(state);

        for (const Fixed& f : kFixedKeys)
            out.keys_[f.evdev + 8] = {f.vk, f.vkNumLock, f.scan, f.extended};
        for (int i = 0; i < 12; ++i) {  // F13-F24
            BYTE vk = static_cast<BYTE>(VK_F12 + 1 + i);
            // F13 to F23 run from 0x64 to 0x6E; F24 breaks the row with 0x76.
            out.keys_[183 + 8 + i] = {vk, vk, static_cast<BYTE>(i < 11 ? 0x64 + i : 0x76), false};
        }
        for (int i = 0; i < 10; ++i)  // F1-F10
            out.keys_[59 + 8 + i] = {static_cast<BYTE>(VK_F1 + i), static_cast<BYTE>(VK_F1 + i),
                                     static_cast<BYTE>(0x3B + i), false};

        // A layout may put AltGr on a key of its own (xkb's LVL3): it is Right Alt too.
        for (uint32_t kc = 8; kc < 256; ++kc)
            if (!out.keys_[kc].vk && out.keysyms_[kc][0] == XKB_KEY_ISO_Level3_Shift)
                out.keys_[kc] = {VK_RMENU, VK_RMENU, 0x38, true};

        // Main block: letters and digits by keysym, the rest by US position; a key whose
        // position code a moved letter took gets a code left free.
        bool used[256]{};
        std::vector<const Position*> pending;
        for (const Position& p : kUsPositions) {
            uint32_t kc = p.evdev + 8;
            BYTE vk = LetterOrDigit(out.keysyms_[kc][0]);
            // A digit on a position that is no digit key in the US layout is ignored, so it cannot
            // take the code from the digit row.
            if (!vk || (vk >= '0' && vk <= '9' && !(p.vk >= '0' && p.vk <= '9')))
                vk = 0;
            if (!vk && p.vk >= '0' && p.vk <= '9' && LetterOrDigit(out.keysyms_[kc][kShift]) == p.vk)
                vk = p.vk;  // digits on the shifted level (French)
            if (vk && !used[vk]) {
                // In the main block evdev numbers equal the set-1 scan codes, so p.evdev serves as
                // the scan code. On a German layout the key at 21 types z and gets 'Z', and the
                // one at 44 gets 'Y'.
                out.keys_[kc] = {vk, vk, p.evdev, false};
                used[vk] = true;
            } else {
                pending.push_back(&p);
            }
        }
        std::vector<const Position*> unplaced;
        // Needs a pass of its own: a letter further down the table may still claim a code, so all
        // letters and digits are placed before any key falls back to its US code.
        for (const Position* p : pending) {
            if (!used[p->vk]) {
                out.keys_[p->evdev + 8] = {p->vk, p->vk, p->evdev, false};
                used[p->vk] = true;
            } else {
                unplaced.push_back(p);
            }
        }
        for (const Position* p : unplaced)
            for (const Position& spare : kUsPositions)
                if (!used[spare.vk]) {
                    // On a French layout M sits at 39, so the key at 50 finds 'M' taken and gets
                    // VK_OEM_1, the first code left free. Codes given out all come from this table
                    // and are used once, so a spare remains for every unplaced key.
                    out.keys_[p->evdev + 8] = {spare.vk, spare.vk, p->evdev, false};
                    used[spare.vk] = true;
                    break;
                }

        // Virtual key → key code; the navigation cluster wins over the keypad.
        for (uint32_t kc = 255; kc >= 8; --kc) {
            const KeyCode& k = out.keys_[kc];
            // Enters the NumLock meaning of keypad keys: VK_NUMPAD0 + 7 leads to keycode 79 (71 +
            // 8).
            if (k.vkNumLock && k.vkNumLock != k.vk)
                out.keycodeOfVk_[k.vkNumLock] = static_cast<uint8_t>(kc);
        }
        for (uint32_t kc = 255; kc >= 8; --kc) {
            const KeyCode& k = out.keys_[kc];
            // Going down, VK_HOME first meets the extended key at 110 (102 + 8); keypad 7 at 79 is
            // not extended and cannot replace it. Among extended keys with one code the lowest
            // keycode wins.
            if (k.vk && (!out.keycodeOfVk_[k.vk] || k.extended))
                out.keycodeOfVk_[k.vk] = static_cast<uint8_t>(kc);
        }
        // The rule above picks the extended keypad Enter (96 + 8), so the main Enter key is put
        // back by hand.
        out.keycodeOfVk_[VK_RETURN] = 28 + 8;
        // Generic modifier codes name the left keys.
        out.keycodeOfVk_[VK_SHIFT] = out.keycodeOfVk_[VK_LSHIFT];
        out.keycodeOfVk_[VK_CONTROL] = out.keycodeOfVk_[VK_LCONTROL];
        out.keycodeOfVk_[VK_MENU] = out.keycodeOfVk_[VK_LMENU];
    }
};

std::shared_ptr<const Layout> Layout::Compile(const std::string& layout, const std::string& variant) {
    xkb_context* context = Context();
    if (!context || layout.empty())
        return nullptr;
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = layout.c_str();
    names.variant = variant.empty() ? nullptr : variant.c_str();
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return nullptr;
    auto out = std::make_shared<Layout>();
    out->name_ = variant.empty() ? layout : layout + "(" + variant + ")";
    LCID lcid = LanguageOfLayoutName(layout);
    // A name missing from the table passes as US English, so the handle is never null, which
    // LayoutOf would read as the active layout.
    out->lcid_ = lcid ? lcid : 1033;
    LayoutBuilder::Fill(*out, keymap);
    xkb_keymap_unref(keymap);
    return out;
}

HKL Layout::Handle() const {
    // The language id fills both halves: German, 1031 or 0x0407, gives 0x04070407. Variants of one
    // layout therefore share a handle.
    return reinterpret_cast<HKL>(static_cast<uintptr_t>(lcid_ | (lcid_ << 16)));
}

const KeyCode& Layout::Key(uint32_t keycode) const {
    static const KeyCode none{};
    return keycode < 256 ? keys_[keycode] : none;
}

uint32_t Layout::KeycodeOf(BYTE vk) const { return keycodeOfVk_[vk]; }

uint32_t Layout::Keysym(uint32_t keycode, unsigned modifiers) const {
    return keycode < 256 && modifiers < kModifierCombos ? keysyms_[keycode][modifiers] : 0;
}

LCID LanguageOfLayoutName(const std::string& name) {
    std::string base = name.substr(0, name.find('('));
    for (const LayoutLanguage& l : kLanguages)
        if (base == l.name)
            return l.lcid;
    return 0;
}

// An exact match comes first, then one on the low 10 bits, the primary language: 4105 (0x1009) is
// not listed, but its 9 matches 1033 (0x0409), which gives "us". Without either the result is
// empty.
std::string LayoutNameOfLanguage(LCID lcid) {
    for (const LayoutLanguage& l : kLanguages)
        if (l.lcid == lcid)
            return l.name;
    // Another sublanguage of the same language.
    for (const LayoutLanguage& l : kLanguages)
        if ((l.lcid & 0x3FF) == (lcid & 0x3FF))
            return l.name;
    return {};
}

std::shared_ptr<const Layout> ActiveLayout() {
    auto& r = Layouts();
    std::lock_guard lock(r.mutex);
    EnsureDefault(r);
    return r.installed.empty() ? nullptr : r.installed[std::min(r.active, r.installed.size() - 1)];
}

std::shared_ptr<const Layout> LayoutOf(HKL hkl) {
    if (!hkl)
        return ActiveLayout();
    auto& r = Layouts();
    std::lock_guard lock(r.mutex);
    EnsureDefault(r);
    for (auto& l : r.installed)
        if (l->Handle() == hkl)
            return l;
    return nullptr;
}

bool InstallLayouts(const std::vector<std::string>& names) {
    std::vector<std::shared_ptr<const Layout>> list;
    for (const std::string& n : names)
        if (auto l = CompileNamed(n))
            list.push_back(l);
    // Names that do not compile have been dropped, so list positions can differ from those in
    // names. If none is left, the installed layouts and the active index stay as they were.
    if (list.empty())
        return false;
    auto& r = Layouts();
    std::lock_guard lock(r.mutex);
    r.installed = std::move(list);
    r.active = 0;
    return true;
}

std::vector<std::shared_ptr<const Layout>> InstalledLayouts(size_t* active) {
    auto& r = Layouts();
    std::lock_guard lock(r.mutex);
    EnsureDefault(r);
    if (active)
        *active = std::min(r.active, r.installed.empty() ? 0 : r.installed.size() - 1);
    return r.installed;
}

HKL AddLayout(const std::string& name) {
    auto layout = CompileNamed(name);
    if (!layout)
        return nullptr;
    auto& r = Layouts();
    std::lock_guard lock(r.mutex);
    EnsureDefault(r);
    // Layouts are told apart by handle alone: adding "de(nodeadkeys)" while "de" is installed
    // changes nothing and returns the handle of "de".
    for (auto& l : r.installed)
        if (l->Handle() == layout->Handle())
            return l->Handle();
    r.installed.push_back(layout);
    return layout->Handle();
}

void ActivateLayoutIndex(size_t index, bool moveServerGroup) {
    // Carried out of the inner block so that the backend and message calls run without the lock; a
    // call back into the registry would hang on the non-recursive mutex.
    HKL hkl = nullptr;
    {
        auto& r = Layouts();
        std::lock_guard lock(r.mutex);
        EnsureDefault(r);
        if (index >= r.installed.size() || index == r.active)
            return;
        r.active = index;
        hkl = r.installed[index]->Handle();
    }
    if (moveServerGroup)
        backend::Current().SelectKeyboardGroup(index);
    if (HWND focus = GetFocus())
        PostMessageW(focus, WM_INPUTLANGCHANGE, 1 /* DEFAULT_CHARSET */, reinterpret_cast<LPARAM>(hkl));
}

namespace {

// The keysym of a virtual key with a key state, or 0; ctrlOnly reports Ctrl without Alt.
uint32_t KeysymOf(const Layout& layout, UINT vk, const BYTE* state, bool* ctrlOnly) {
    // Bit 0x80 means held down, and the generic, left or right entry will do. Caps Lock below uses
    // 0x01, the toggle bit.
    bool shift = (state[VK_SHIFT] | state[VK_LSHIFT] | state[VK_RSHIFT]) & 0x80;
    bool ctrl = (state[VK_CONTROL] | state[VK_LCONTROL] | state[VK_RCONTROL]) & 0x80;
    bool alt = (state[VK_MENU] | state[VK_LMENU] | state[VK_RMENU]) & 0x80;
    *ctrlOnly = ctrl && !alt;
    uint32_t kc = layout.KeycodeOf(static_cast<BYTE>(vk));
    if (!kc)
        return 0;
    // Ctrl and Alt together count as AltGr and select the third level; Alt alone changes nothing
    // in the lookup.
    unsigned combo = (shift ? kShift : 0) | ((state[VK_CAPITAL] & 0x01) ? kCaps : 0) | (ctrl && alt ? kLevel3 : 0);
    // The virtual key already says which half of a keypad key was meant.
    if ((vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) || vk == VK_DECIMAL)
        combo |= kNumLock;
    return layout.Keysym(kc, combo);
}

char16_t CharacterOfKeysym(uint32_t keysym) {
    // libxkbcommon turns Delete into 0x7F, while on Windows the key types no character.
    if (keysym == XKB_KEY_Delete || keysym == XKB_KEY_KP_Delete)
        return 0;
    if (keysym == XKB_KEY_KP_Enter)
        return u'\r';
    uint32_t c = xkb_keysym_to_utf32(keysym);
    // One char16_t cannot hold a character above 0xFFFF, so such a keysym counts as having none.
    return c && c < 0x10000 ? static_cast<char16_t>(c) : 0;
}

// A letter with a dead key's mark, or 0 when Unicode has no single character for it.
char16_t Compose(char16_t base, char16_t combining) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return 0;
    // e with 0x0301 gives 0x00E9. A pair without a composed form, such as x with 0x0301, comes
    // back negative and becomes 0.
    UChar32 composed = nfc->composePair(base, combining);
    return composed > 0 && composed < 0x10000 ? static_cast<char16_t>(composed) : 0;
}

}  // namespace

// Returns -1 for a dead key that now waits for its letter, 0 for no character, else 1 or 2
// characters. With 0x4 in flags the pending mark is read but neither set nor cleared, so a caller
// can look ahead without disturbing the typing.
int KeyToUnicode(const Layout& layout, UINT vk, const BYTE* state, char16_t* buffer, int cch, UINT flags) {
    bool keepState = flags & 0x4;
    bool ctrlOnly = false;
    uint32_t keysym = KeysymOf(layout, vk, state, &ctrlOnly);
    char16_t out[2] = {};
    int count = 0;
    const DeadKey* dead = ctrlOnly ? nullptr : FindDead(keysym);
    if (dead) {
        // The two may differ: grave and then acute gives the grave's spacing form, found through
        // the pending mark, followed by the acute's.
        if (pendingDead) {
            // A dead key twice gives its spacing form twice, as Windows does.
            out[0] = out[1] = dead->spacing;
            count = 2;
            for (const DeadKey& d : kDeadKeys)
                if (d.combining == pendingDead)
                    out[0] = d.spacing;
            if (!keepState)
                pendingDead = 0;
        } else {
            if (!keepState)
                pendingDead = dead->combining;
            if (cch >= 1 && buffer)
                buffer[0] = dead->spacing;
            return -1;
        }
    } else {
        char16_t c = ctrlOnly ? user::ControlCharacter(static_cast<BYTE>(vk)) : CharacterOfKeysym(keysym);
        // Leaves before the pending mark is touched, so pressing Shift between a dead key and its
        // letter does not lose the accent.
        if (!c)
            return 0;
        if (pendingDead && !ctrlOnly) {
            char16_t spacing = 0;
            for (const DeadKey& d : kDeadKeys)
                if (d.combining == pendingDead)
                    spacing = d.spacing;
            // With an acute pending, a space gives 0x00B4 alone, e gives the single composed
            // letter, and x, which has no composed form, gives 0x00B4 and x as two characters.
            if (c == u' ') {
                out[count++] = spacing;
            } else if (char16_t composed = Compose(c, pendingDead)) {
                out[count++] = composed;
            } else {
                out[count++] = spacing;
                out[count++] = c;
            }
            if (!keepState)
                pendingDead = 0;
        } else {
            out[count++] = c;
        }
    }
    // Writes at most cch characters but returns the full count, so with room for one of two the
    // result is still 2.
    int n = 0;
    for (; n < count && n < cch && buffer; ++n)
        buffer[n] = out[n];
    return count;
}

int TranslatedCharacters(BYTE vk, const BYTE* keyState, char16_t* chars) {
    auto layout = ActiveLayout();
    if (!layout) {
        // Without any layout the fixed US table answers, and dead keys do not occur. Otherwise
        // chars needs room for two characters, and -1 for a dead key is passed on to the caller.
        chars[0] = user::UsCharacter(vk, keyState);
        return chars[0] ? 1 : 0;
    }
    return KeyToUnicode(*layout, vk, keyState, chars, 2, 0);
}

}  // namespace platform::keyboard
