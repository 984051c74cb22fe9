// Menus read from their "_MENU" resources: the menu bar, the context menus and the toolbar
// drop-down menus are built at run time from the compiled lists (resources/menus). Every item
// carries its command in its tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TComponent;
class TMenu;
class TMenuItem;

namespace commands {

// Fills the items of the menu from the resource of that name (nothing for a missing one);
// true when sub-items that the resource gave the Paste Options (3370) or Cell Alignment (16119)
// item were dropped for the ones those items load.
bool LoadMenuFromResource(TMenu* menu, const std::string& name);
// Puts the top-level items of the resource, in their order, ahead of the item's sub-items.
void LoadSubmenuFromResource(TMenuItem* item, const std::string& name);
// Appends the items the compiled bytes describe to parent, owned by owner. A list cut short or
// nested too deep keeps the items read whole and reads nothing past the end.
bool LoadMenuFromBytes(TMenuItem* parent, const std::uint8_t* data, std::size_t size, TComponent* owner);
// The item with the tag below root: sub-items from the last to the first, depth first, each
// item after its own sub-items; null when none has it.
TMenuItem* FindMenuItemByTag(TMenuItem* root, std::int32_t tag);
TMenuItem* FindMenuItemByTag(TMenu* menu, std::int32_t tag);
// Frees an item with its sub-items.
void FreeMenuItem(TMenuItem* item);

}  // namespace commands
