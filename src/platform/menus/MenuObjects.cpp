// Menu objects and the calls that build, change and read them.

#include <algorithm>
#include <cstring>

#include "platform/Kernel.h"
#include "platform/core/Utf8.h"
#include "platform/menus/MenuObject.h"

namespace platform::user {
namespace {

// Keeps menus as objects in the handle table and carries out the calls that build, change and read
// them. AppendMenuW and InsertMenuW turn their flags into a record and go through InsertMenuItemW,
// where Apply fills the new item; the other calls find items through FindMenuItem. Sub-menus are
// linked by handle, not by pointer, so a link can outlive its menu and is looked up again at each
// use. Item pointers lead into a vector and die when an item is inserted or erased. Nothing here
// repaints: a bar shows changes after DrawMenuBar.
MenuPtr NewMenu(bool popup) {
    auto m = std::make_shared<MenuObject>();
    m->popup = popup;
    m->handle = MakeHandle<HMENU>(HandleTable::Instance().Add(HandleKind::Menu, m));
    return m;
}

// Takes the handle out of the table before going down into the sub-menus, so a menu reached a
// second time is no longer found and the recursion ends there. The local pointer keeps the items
// alive during the loop.
void Destroy(HMENU handle) {
    auto object = HandleTable::Instance().Remove(HandleValue(handle), HandleKind::Menu);
    auto m = std::dynamic_pointer_cast<MenuObject>(object);
    if (!m)
        return;
    for (MenuItem& item : m->items)
        if (item.submenu)
            Destroy(item.submenu);
}

// Takes what the mask says from the record into the item.
bool Apply(MenuItem& item, const MENUITEMINFOW& info) {
    // The one step that can fail comes first, so a false return leaves the item untouched. A null
    // handle is allowed and detaches the sub-menu.
    if (info.fMask & MIIM_SUBMENU) {
        if (info.hSubMenu && !GetMenuObject(info.hSubMenu))
            return false;
        item.submenu = info.hSubMenu;
    }
    if (info.fMask & (MIIM_TYPE | MIIM_FTYPE))
        item.type = info.fType;
    if (info.fMask & MIIM_STATE)
        item.state = info.fState & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    if (info.fMask & MIIM_ID)
        item.id = info.wID;
    if (info.fMask & MIIM_CHECKMARKS) {
        item.checkedBitmap = info.hbmpChecked;
        item.uncheckedBitmap = info.hbmpUnchecked;
    }
    if (info.fMask & MIIM_DATA)
        item.data = info.dwItemData;
    // Judged by the type just stored above. MIIM_STRING replaces the text, or clears it for a
    // separator or bitmap; MIIM_TYPE replaces it for textual items alone; MIIM_FTYPE leaves it as
    // it was. A null pointer gives empty text.
    bool textual = !(item.type & (MFT_SEPARATOR | MFT_BITMAP));
    if ((info.fMask & MIIM_STRING) || ((info.fMask & MIIM_TYPE) && textual))
        item.text = info.dwTypeData && textual ? std::u16string(info.dwTypeData) : std::u16string();
    // Cleared whatever the mask held, so the next layout measures the item again.
    item.measured = false;
    return true;
}

// The flags of AppendMenuW / InsertMenuW as an item record.
MENUITEMINFOW FromFlags(UINT flags, UINT_PTR newItem, const char16_t* text) {
    MENUITEMINFOW info;
    info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    info.fType = flags & (MF_BITMAP | MF_MENUBARBREAK | MF_MENUBREAK | MF_OWNERDRAW | MF_SEPARATOR | MF_RIGHTJUSTIFY);
    info.fState = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    if (flags & MF_POPUP) {
        // For a pop-up, newItem is the sub-menu's handle. It is also stored, cut to 32 bits, as
        // the item's id, by which FindMenuItem can match the opener.
        info.hSubMenu = MakeHandle<HMENU>(newItem);
        info.wID = static_cast<UINT>(newItem);
    } else {
        info.wID = static_cast<UINT>(newItem);
    }
    // The cast merely fits the record's field; Apply copies the characters and does not write
    // through the pointer.
    info.dwTypeData = const_cast<char16_t*>(text);
    return info;
}

// The item a call names by command or by position; null (ERROR_NOT_FOUND) when absent. The
// menu stays alive in the handle table for the call.
MenuItem* ItemOf(HMENU menu, UINT item, bool byPosition) {
    MenuPtr m = GetMenuObject(menu);
    if (!m)
        return nullptr;
    // The pointer returned leads into the items vector, so callers must finish with it before
    // inserting or erasing there.
    MenuItem* it = FindMenuItem(m, item, byPosition);
    if (!it)
        SetLastError(ERROR_NOT_FOUND);
    return it;
}

std::string ToUtf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400
        // + 0x200 = 0x1F600. A half without its partner becomes U+FFFD.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace

// Sets the last error on failure. Code that expects stale handles, such as IsMenu and the walks
// through sub-menus, asks the table directly and leaves the error alone.
MenuPtr GetMenuObject(HMENU menu) {
    auto m = HandleTable::Instance().GetAs<MenuObject>(HandleValue(menu), HandleKind::Menu);
    if (!m)
        SetLastError(ERROR_INVALID_MENU_HANDLE);
    return m;
}

// By command, the first match wins: this menu's plain items, then its sub-menus in order, depth
// first. The holder and position are written only when something is found, so callers may preset
// them. A null menu finds nothing, which lets the recursion pass over dead sub-menus.
MenuItem* FindMenuItem(MenuPtr& menu, UINT item, bool byPosition, MenuPtr* holder, int* position) {
    if (!menu)
        return nullptr;
    if (byPosition) {
        if (item >= menu->items.size())
            return nullptr;
        if (holder)
            *holder = menu;
        if (position)
            *position = static_cast<int>(item);
        return &menu->items[item];
    }
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        MenuItem& it = menu->items[i];
        if (!it.submenu && it.id == item) {
            if (holder)
                *holder = menu;
            if (position)
                *position = static_cast<int>(i);
            return &it;
        }
    }
    // Sub-menus are searched after the menu's own items; a sub-menu item matches by its id too.
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        MenuItem& it = menu->items[i];
        if (!it.submenu)
            continue;
        MenuPtr sub = HandleTable::Instance().GetAs<MenuObject>(HandleValue(it.submenu), HandleKind::Menu);
        // The contents are tried before the opener itself, so an id used by both yields the item
        // inside.
        if (MenuItem* found = FindMenuItem(sub, item, false, holder, position))
            return found;
        if (it.id == item) {
            if (holder)
                *holder = menu;
            if (position)
                *position = static_cast<int>(i);
            return &it;
        }
    }
    return nullptr;
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

HMENU CreateMenu() {
    return NewMenu(false)->handle;
}

HMENU CreatePopupMenu() {
    return NewMenu(true)->handle;
}

// Destroys the sub-menus too. Items or windows that still hold the handle are not updated; their
// later lookups find nothing.
BOOL DestroyMenu(HMENU menu) {
    if (!GetMenuObject(menu))
        return FALSE;
    Destroy(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    return HandleTable::Instance().GetAs<MenuObject>(HandleValue(menu), HandleKind::Menu) != nullptr;
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
    MenuPtr m = GetMenuObject(menu);
    if (!m)
        return FALSE;
    if (!info || info->cbSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    MenuPtr holder = m;
    int position = static_cast<int>(m->items.size());
    if (byPosition) {
        // Limited before the cast, or 0xFFFFFFFF would turn into -1. With three items, 0xFFFFFFFF
        // becomes 0x7FFFFFFF and then 3, which appends.
        position = std::min<int>(static_cast<int>(std::min<UINT>(item, 0x7FFFFFFF)), position);
    } else if (!FindMenuItem(m, item, false, &holder, &position)) {
        holder = m;
        position = static_cast<int>(m->items.size());  // an unknown command appends
    }
    // Filled before the vector is touched, so a bad sub-menu handle leaves the menu as it was.
    MenuItem fresh;
    if (!Apply(fresh, *info)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    holder->items.insert(holder->items.begin() + position, std::move(fresh));
    return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
    MenuItem* it = info ? ItemOf(menu, item, byPosition != FALSE) : nullptr;
    if (!it)
        return FALSE;
    // Works on a copy, so the stored item changes only once Apply has accepted the record.
    MenuItem copy = *it;
    if (!Apply(copy, *info))
        return FALSE;
    *it = std::move(copy);
    return TRUE;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
    MenuItem* it = info ? ItemOf(menu, item, byPosition != FALSE) : nullptr;
    if (!it)
        return FALSE;
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE))
        info->fType = it->type;
    if (info->fMask & MIIM_STATE)
        info->fState = it->state;
    if (info->fMask & MIIM_ID)
        info->wID = it->id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = it->submenu;
    if (info->fMask & MIIM_CHECKMARKS) {
        info->hbmpChecked = it->checkedBitmap;
        info->hbmpUnchecked = it->uncheckedBitmap;
    }
    if (info->fMask & MIIM_DATA)
        info->dwItemData = it->data;
    if (info->fMask & (MIIM_TYPE | MIIM_STRING)) {
        // On entry cch is the buffer's size with the terminator; on return it is the full text
        // length, even if the copy was cut. Text of 10 with cch 5 copies 4 units and a terminator
        // and gives back 10. A null buffer just asks for the length. The test for zero keeps cch -
        // 1 from wrapping.
        if (info->dwTypeData && info->cch > 0) {
            std::size_t n = std::min<std::size_t>(it->text.size(), info->cch - 1);
            std::copy_n(it->text.begin(), n, info->dwTypeData);
            info->dwTypeData[n] = 0;
        }
        info->cch = static_cast<UINT>(it->text.size());
    }
    return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, const char16_t* text) {
    MENUITEMINFOW info = FromFlags(flags, newItem, text);
    return InsertMenuItemW(menu, position, (flags & MF_BYPOSITION) != 0, &info);
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR newItem, const char16_t* text) {
    MENUITEMINFOW info = FromFlags(flags, newItem, text);
    // The largest position is clamped to the item count by InsertMenuItemW, which puts the item
    // last.
    return InsertMenuItemW(menu, 0xFFFFFFFFu, TRUE, &info);
}

namespace {

BOOL Take(HMENU menu, UINT position, UINT flags, bool destroySubmenu) {
    MenuPtr m = GetMenuObject(menu);
    if (!m)
        return FALSE;
    // By command, the item may sit in a sub-menu, so the erase goes to the holder and not
    // necessarily to the menu passed in.
    MenuPtr holder;
    int index = -1;
    if (!FindMenuItem(m, position, (flags & MF_BYPOSITION) != 0, &holder, &index)) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    // Read before the erase, which destroys the item. Destroying the sub-menu last means the
    // holder no longer has this item pointing at it.
    HMENU sub = holder->items[static_cast<std::size_t>(index)].submenu;
    holder->items.erase(holder->items.begin() + index);
    if (destroySubmenu && sub)
        Destroy(sub);
    return TRUE;
}

// Copies text into a caller's buffer of size units (the terminator included) and gives the
// length copied; without a buffer, the whole length. keep(n) says whether n units may be cut
// there, so a character is never cut in two.
template <typename Char, typename Keep>
int CopyText(const std::basic_string<Char>& text, Char* buffer, int size, Keep keep) {
    if (!buffer || size <= 0)
        return static_cast<int>(text.size());
    // Leaves one unit for the terminator, then steps back to a place where a cut is allowed. For
    // the UTF-8 bytes C3 A9 and a size of 2, n starts at 1, A9 is a continuation byte, and n drops
    // to 0: an empty string instead of half a character. keep is called only with n inside the
    // text.
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    while (n > 0 && n < text.size() && !keep(n))
        --n;
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<int>(n);
}

}  // namespace

// A sub-menu of the item survives, and the caller is then responsible for its handle; DeleteMenu
// destroys it with the item.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    return Take(menu, position, flags, false);
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    return Take(menu, position, flags, true);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItem* it = ItemOf(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!it)
        return static_cast<DWORD>(-1);
    DWORD old = it->state & MF_CHECKED;
    // Flags without MF_CHECKED clear the mark. The measured size stays valid, because pop-up items
    // reserve the check column whether checked or not.
    it->state = (it->state & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

// Returns the earlier grey and disabled bits, not success: 0 means the item was enabled, and -1
// that it was not found. Flags with neither bit enable it.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItem* it = ItemOf(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!it)
        return -1;
    UINT old = it->state & (MF_GRAYED | MF_DISABLED);
    it->state = (it->state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(old);
}

int GetMenuStringW(HMENU menu, UINT item, char16_t* buffer, int size, UINT flags) {
    MenuItem* it = ItemOf(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!it)
        return 0;
    // A low surrogate at n means the cut would part it from its first half.
    return CopyText(it->text, buffer, size, [&](std::size_t n) { return (it->text[n] & 0xFC00) != 0xDC00; });
}

int GetMenuStringA(HMENU menu, UINT item, char* buffer, int size, UINT flags) {
    MenuItem* it = ItemOf(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!it)
        return 0;
    // Converted before copying, so size and the returned length count UTF-8 bytes, not UTF-16
    // units.
    std::string text = ToUtf8(it->text);
    return CopyText(text, buffer, size, [&](std::size_t n) { return (static_cast<unsigned char>(text[n]) & 0xC0) != 0x80; });
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItem* it = ItemOf(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!it)
        return 0xFFFFFFFFu;
    UINT state = it->state | (it->type & (MF_BITMAP | MF_MENUBARBREAK | MF_MENUBREAK | MF_OWNERDRAW | MF_SEPARATOR |
                                          MF_RIGHTJUSTIFY));
    if (it->submenu) {
        MenuPtr sub = HandleTable::Instance().GetAs<MenuObject>(HandleValue(it->submenu), HandleKind::Menu);
        UINT count = sub ? static_cast<UINT>(std::min<std::size_t>(sub->items.size(), 0xFF)) : 0;
        // For an opener the second byte holds the sub-menu's item count, so the item's higher bits
        // are dropped and the count is capped at 255. A checked opener with three items gives
        // 0x008 | 0x010 | 0x300 = 0x318. A sub-menu already destroyed counts as 0.
        state = (state & 0xFF) | MF_POPUP | (count << 8);
    }
    return state;
}

int GetMenuItemCount(HMENU menu) {
    MenuPtr m = GetMenuObject(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

HMENU GetSubMenu(HMENU menu, int position) {
    MenuPtr m = GetMenuObject(menu);
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size())
        return nullptr;
    return m->items[static_cast<std::size_t>(position)].submenu;
}

UINT GetMenuItemID(HMENU menu, int position) {
    MenuPtr m = GetMenuObject(menu);
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size())
        return 0xFFFFFFFFu;
    const MenuItem& it = m->items[static_cast<std::size_t>(position)];
    // An opener has no command to report and gives the same value as a bad position, although its
    // id field may be set.
    return it.submenu ? 0xFFFFFFFFu : it.id;
}

BOOL SetMenuInfo(HMENU menu, const MENUINFO* info) {
    MenuPtr m = GetMenuObject(menu);
    if (!m || !info) {
        // Replaces the error GetMenuObject may have set, so a bad handle and a null record report
        // the same code.
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Copies just the fields named in the mask, so the others keep their values in the menu and
    // its sub-menus alike.
    auto apply = [&](MenuObject& target) {
        if (info->fMask & MIM_BACKGROUND)
            target.info.hbrBack = info->hbrBack;
        if (info->fMask & MIM_MAXHEIGHT)
            target.info.cyMax = info->cyMax;
        if (info->fMask & MIM_HELPID)
            target.info.dwContextHelpID = info->dwContextHelpID;
        if (info->fMask & MIM_MENUDATA)
            target.info.dwMenuData = info->dwMenuData;
        if (info->fMask & MIM_STYLE)
            target.info.dwStyle = info->dwStyle;
    };
    apply(*m);
    if (info->fMask & MIM_APPLYTOSUBMENUS) {
        // A work list instead of recursion: sub-menus found on the way are added to it, so the
        // settings reach all depths. Handles whose menu is gone are skipped.
        std::vector<HMENU> todo;
        for (auto& it : m->items)
            if (it.submenu)
                todo.push_back(it.submenu);
        while (!todo.empty()) {
            MenuPtr sub = HandleTable::Instance().GetAs<MenuObject>(HandleValue(todo.back()), HandleKind::Menu);
            todo.pop_back();
            if (!sub)
                continue;
            apply(*sub);
            for (auto& it : sub->items)
                if (it.submenu)
                    todo.push_back(it.submenu);
        }
    }
    return TRUE;
}

BOOL GetMenuInfo(HMENU menu, MENUINFO* info) {
    MenuPtr m = GetMenuObject(menu);
    if (!m || !info)
        return FALSE;
    // The whole record is copied over the caller's, so its mask and size are saved and put back.
    // The other fields are filled in whatever the mask asks for.
    DWORD mask = info->fMask;
    DWORD size = info->cbSize;
    *info = m->info;
    info->fMask = mask;
    info->cbSize = size;
    return TRUE;
}
