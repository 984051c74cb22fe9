// The context menus of the document window: the menu put together from the cached menus by
// what lies under the pointer, and the spelling menu of a marked word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TPopupMenu;

namespace model {
class TDoc;
}

namespace docwindow {

struct SpellWord;
class DocWindowServices;

// The parts of the context menu, one bit each, in the order they are shown.
namespace ContextPart {
inline constexpr std::uint16_t Clipboard = 0x0001, TextFormat = 0x0002, Picture = 0x0004,
                               HorizontalLine = 0x0008, Field = 0x0010, Hyperlink = 0x0020,
                               TableOfContents = 0x0040, Footnote = 0x0080, Endnote = 0x0100,
                               FootEndnote = 0x0200, BulletList = 0x0400, NumberList = 0x0800,
                               Table = 0x1000, Index = 0x2000, Heading = 0x4000, DropCap = 0x8000;
}

// The menu resources of the set parts in order, an empty name for a separator: one goes between
// consecutive parts except before the hyperlink part after fields and before the table of
// contents after fields or hyperlinks.
std::vector<std::string> ContextMenuParts(std::uint16_t parts);

// Fills a pop-up with the spelling menu of a word of the document the spellcheck manager checked:
// the resource by what is wrong with it, the suggestions, the user dictionaries, the recent
// languages and, with a selection, the clipboard items. The dynamic items act on the document.
void BuildSpellMenu(TPopupMenu& menu, model::TDoc& document, const SpellWord& checked, DocWindowServices& services);

}  // namespace docwindow
