// The menu loader: the compiled bytes of a "_MENU" resource become menu items.
#include "commands/MenuResources.h"

#include <utility>
#include <vector>

#include "framework/App.h"
#include "framework/FileUtils.h"
#include "framework/forms/Forms.h"
#include "framework/Menus.h"

namespace commands {

namespace {

// The first byte of an entry is a caption length unless it is one of these two markers, so a
// caption can have at most 253 bytes.
constexpr std::uint8_t kSubItems = 0xFE;
constexpr std::uint8_t kEndOfLevel = 0xFF;
// Deeper lists are not read: no menu of the program nests beyond a few levels.
constexpr int kMaxDepth = 16;
// The replacements load resources themselves; a resource that names itself stops here.
int g_loadDepth = 0;

// Notes an item filled from another resource and how many sub-items it had at that moment. Later
// ones come from the outer data and are appended behind, which lets LoadMenuFromBytes cut them off
// from the end.
struct Replaced {
    TMenuItem* item;
    int keep;
};

class Parser {
public:
    Parser(const std::uint8_t* data, std::size_t size, TComponent* owner) : data_(data), size_(size), owner_(owner) {}

    // Reads one level into parent; false when the data ended inside a sub-list or broke off,
    // which ends the whole parse.
    bool Level(TMenuItem* parent, int depth) {
        TMenuItem* last = nullptr;
        while (pos_ < size_) {
            const std::uint8_t byte = data_[pos_];
            // The closing byte is left unread here: the caller of a nested level steps over it,
            // and at the top level it ends the parse.
            if (byte == kEndOfLevel)
                return true;
            if (byte == kSubItems) {
                if (depth + 1 > kMaxDepth)
                    return false;
                ++pos_;
                // Sub-items with no item before them have nowhere to go: read and dropped.
                TMenuItem scratch(nullptr);
                TMenuItem* target = last ? last : &scratch;
                if (!Level(target, depth + 1))
                    return false;
                ++pos_;  // the closing byte
                continue;
            }
            const std::size_t length = byte;
            // An entry takes 1 length byte, the caption and 4 id bytes, so a caption of 5 needs
            // 10. The subtraction cannot wrap, because the loop condition keeps pos_ below size_.
            if (size_ - pos_ < 1 + length + 4)
                return false;
            const char* caption = reinterpret_cast<const char*>(data_ + pos_ + 1);
            const std::uint8_t* id = data_ + pos_ + 1 + length;
            auto* item = new TMenuItem(owner_);
            item->SetCaption(std::string(caption, length));
            // Little-endian, put together byte by byte so the data needs no alignment: 2A 0D 00 00
            // gives 0x0D2A, which is 3370.
            item->Tag = static_cast<std::int32_t>(static_cast<std::uint32_t>(id[0]) | static_cast<std::uint32_t>(id[1]) << 8 |
                                                  static_cast<std::uint32_t>(id[2]) << 16 |
                                                  static_cast<std::uint32_t>(id[3]) << 24);
            if (item->Tag == 3370 || item->Tag == 16119) {
                const bool paste = item->Tag == 3370;
                item->SetCaption(paste ? "Pa&ste Options" : "Cell Alignment");
                LoadSubmenuFromResource(item, paste ? "PASTEOPTIONS" : "CELLALIGN");
                replaced.push_back({item, item->GetCount()});
            }
            parent->Add(item);
            last = item;
            pos_ += 1 + length + 4;
        }
        // Running out of bytes is a normal end at the top level, but inside a sub-list it means
        // the end byte is missing.
        return depth == 0;
    }

    std::vector<Replaced> replaced;

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    TComponent* owner_;
};

TComponent* ItemOwner(TComponent* fallback) {
    // Items belong to the main window's form once there is one, and to the fallback before that.
    return App && App->MainWindowForm ? static_cast<TComponent*>(App->MainWindowForm) : fallback;
}

bool LoadResourceInto(TMenuItem* parent, const std::string& name, TComponent* owner) {
    // Loads may nest three deep, at depths 0 to 2; a fourth is refused and adds nothing.
    if (g_loadDepth > 2)
        return false;
    std::size_t size = 0;
    const void* data = LoadResourceData(name.c_str(), "_MENU", size);
    if (!data)
        return false;
    ++g_loadDepth;
    const bool dropped = LoadMenuFromBytes(parent, static_cast<const std::uint8_t*>(data), size, owner);
    --g_loadDepth;
    return dropped;
}

}  // namespace

bool LoadMenuFromBytes(TMenuItem* parent, const std::uint8_t* data, std::size_t size, TComponent* owner) {
    if (!parent || !data)
        return false;
    Parser parser(data, size, owner);
    // The result is not needed, since items read before a broken entry stay in parent.
    parser.Level(parent, 0);
    bool dropped = false;
    for (const Replaced& entry : parser.replaced)
        while (entry.item->GetCount() > entry.keep) {
            FreeMenuItem(entry.item->GetItem(entry.item->GetCount() - 1));
            dropped = true;
        }
    return dropped;
}

bool LoadMenuFromResource(TMenu* menu, const std::string& name) {
    if (!menu)
        return false;
    return LoadResourceInto(menu->Items(), name, ItemOwner(menu));
}

void LoadSubmenuFromResource(TMenuItem* item, const std::string& name) {
    if (!item)
        return;
    TComponent* owner = item->Owner() ? item->Owner() : ItemOwner(nullptr);
    TMenuItem loaded(nullptr);
    LoadResourceInto(&loaded, name, owner);
    for (int i = 0; loaded.GetCount() > 0; ++i) {
        TMenuItem* top = loaded.GetItem(0);
        // Delete(0) takes the item out of the temporary parent without freeing it. Inserting at 0,
        // 1, 2 and so on keeps the resource's order ahead of the sub-items already there.
        loaded.Delete(0);
        item->Insert(i, top);
    }
}

TMenuItem* FindMenuItemByTag(TMenuItem* root, std::int32_t tag) {
    if (!root)
        return nullptr;
    // The root itself is not compared with the tag.
    for (int i = root->GetCount() - 1; i >= 0; --i) {
        TMenuItem* item = root->GetItem(i);
        if (TMenuItem* found = FindMenuItemByTag(item, tag))
            return found;
        if (item->Tag == tag)
            return item;
    }
    return nullptr;
}

TMenuItem* FindMenuItemByTag(TMenu* menu, std::int32_t tag) {
    return menu ? FindMenuItemByTag(menu->Items(), tag) : nullptr;
}

void FreeMenuItem(TMenuItem* item) {
    delete item;  // the item frees its sub-items and leaves its parent
}

}  // namespace commands
