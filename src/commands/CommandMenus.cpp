// The command manager's menus: preparing loaded menus (click handler, key texts, owner
// drawing), updating them before they show, the access-key repair of the menu bar, running a
// clicked item, and the merged context menu made of several popup menus.
#include "commands/CommandMenus.h"

#include <algorithm>
#include <cctype>
#include <cwctype>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "commands/HotKeys.h"
#include "commands/MenuResources.h"
#include "commands/Toolbars.h"
#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/controls/Controls.h"
#include "framework/forms/Forms.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/Document.h"

namespace commands {

namespace {

// The pointer starts at this object and InstallMenuHost goes back to it on null, so MenuServices
// can dereference it without a check.
MenuHost g_defaultHost;
MenuHost* g_commandMenusHost = &g_defaultHost;

// The file name of a path (after its last separator).
std::u16string CommandMenusFileNameOf(const std::u16string& path) {
    // Either slash counts as a separator. A path without one is returned whole, and a path ending
    // in one gives an empty name.
    const std::size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The item's toolbar picture, framed while its command holds, and its caption in one line,
// drawn in the rectangle in the colours the menu chose for the item.
void DrawItemPicture(TMenuItem* item, TCanvas* canvas, const RECT& rect) {
    canvas->FillRect(rect);
    int x = rect.left + 3;
    const int index = GetCommandImageIndex(item->Tag);
    const int y = rect.top + (rect.bottom - rect.top - IconSize) / 2;
    // The strip is a row of square cells, and an index of 0 or less counts as no picture. With
    // IconSize 16, index 5 copies the columns 80 to 96.
    if (TBitmap* strip = ToolbarImageStrip(); strip && index > 0 && IconSize > 0) {
        canvas->CopyRect(RECT{x, y, x + IconSize, y + IconSize}, strip->GetCanvas(),
                         RECT{index * IconSize, 0, (index + 1) * IconSize, IconSize});
        if (item->Checked()) {
            TBrush* brush = canvas->Brush();
            // FrameRect draws with the brush, so the brush borrows the text colour for the frame
            // and gets its own colour back before the caption is drawn.
            const TColor fill = brush->Color();
            brush->SetColor(canvas->Font()->Color());
            // The frame lies two pixels outside the picture and relies on the room the measuring
            // handler asks for. With IconSize 16 the item is at least 22 high, so the picture
            // starts 3 below the top and the frame runs from 1 to 21.
            canvas->FrameRect(RECT{x - 2, y - 2, x + IconSize + 2, y + IconSize + 2});
            brush->SetColor(fill);
        }
    } else if (item->Checked() && IconSize > 0 && item->Tag != 150204) {
        // Without a picture the column holds a tick.
        TPen* pen = canvas->Pen();
        const TColor old = pen->Color();
        pen->SetColor(canvas->Font()->Color());
        const int s = IconSize;
        // The second pass, one pixel lower, makes the tick two pixels thick. For a size of 20 it
        // runs from (4, 10) down to (8, 15) and up to (16, 5), relative to the picture's corner.
        for (int d = 0; d < 2; ++d) {
            canvas->MoveTo(x + s / 5, y + s / 2 + d);
            canvas->LineTo(x + s * 2 / 5, y + s * 3 / 4 + d);
            canvas->LineTo(x + s * 4 / 5, y + s / 4 + d);
        }
        pen->SetColor(old);
    }
    // The text moves past the picture column even when the item has no picture, so that captions
    // with and without one line up.
    if (IconSize > 0 && item->Tag != 150204)
        x += IconSize + 6;
    std::string text;
    const std::string& caption = item->Caption();
    // The owner-drawn text carries no access-key mark: an ampersand is dropped and the character
    // after it kept, so "Cut && &Paste" is drawn as "Cut & Paste". Anything after a tab is left
    // out.
    for (std::size_t i = 0; i < caption.size() && caption[i] != '\t'; ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        text += caption[i];
    }
    if (item->Tag == 150204)  // the separator above the wrap styles heads them
        text = "Wrapping style";
    if (!text.empty())
        canvas->TextOut(x, rect.top + (rect.bottom - rect.top - canvas->TextHeight()) / 2, text);
}

// Items of the picture galleries (the picture positions and the cell alignments) show only
// their command's picture, centred, framed while the command is checked.
void DrawPictureOnlyItem(TMenuItem* item, TCanvas* canvas, bool selected, const RECT& rect) {
    // Unlike DrawItemPicture, which uses the colours already on the canvas, this handler picks its
    // own from the selected flag.
    const TMenuColors& colors = MenuColors();
    canvas->Brush()->SetColor(selected ? colors.Selection : colors.Background);
    canvas->FillRect(rect);
    const int index = GetCommandImageIndex(item->Tag);
    TBitmap* strip = ToolbarImageStrip();
    if (!strip || index <= 0 || IconSize <= 0)
        return;
    const int x = (rect.left + rect.right - IconSize) / 2, y = (rect.top + rect.bottom - IconSize) / 2;
    canvas->CopyRect(RECT{x, y, x + IconSize, y + IconSize}, strip->GetCanvas(),
                     RECT{index * IconSize, 0, (index + 1) * IconSize, IconSize});
    if (item->Checked()) {
        canvas->Brush()->SetColor(selected ? colors.SelectionText : colors.Text);
        canvas->FrameRect(RECT{x - 2, y - 2, x + IconSize + 2, y + IconSize + 2});
    }
}

ToolbarMenuDrawing MakeDefaultDrawing() {
    ToolbarMenuDrawing drawing;
    // The sizes are only ever raised, so an item that already needs more room keeps it.
    drawing.measurePicture = [](TMenuItem*, TCanvas*, int& height, int& width) {
        height = std::max(height, IconSize + 6);
        width = std::max(width, IconSize + 8);
    };
    drawing.drawPicture = [](TMenuItem* item, TCanvas* canvas, bool, const RECT& rect) {
        DrawItemPicture(item, canvas, rect);
    };
    drawing.drawCommandImage = DrawPictureOnlyItem;
    return drawing;
}

// The upper-cased access key of a caption: the character after the first '&' that is not
// itself followed by '&'; 0 when there is none.
char16_t AccessKey(const std::u16string& caption) {
    // The loop stops one short of the end because an ampersand there has no character to mark. In
    // "Save && &Exit" the doubled pair is skipped as a whole and the result is 'E'.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        return static_cast<char16_t>(std::towupper(caption[i + 1]));
    }
    return 0;
}

bool IsLetterOrDigit(char16_t c) {
    // iswalnum follows the current C locale, so which letters outside ASCII can become access keys
    // depends on it.
    return std::iswalnum(static_cast<wint_t>(c)) != 0;
}

}  // namespace

std::u16string MenuHost::DocumentCaption(model::TDoc& document) const {
    return CommandMenusFileNameOf(document.fileName);
}

// True means the name is refused. The message goes through the virtual ShowMessage, which does
// nothing in this class, so a host that does not override it refuses silently.
bool MenuHost::BookmarkNameReserved(const std::u16string& name) {
    // The picture bullets' own bookmark, in any case.
    if (!SameTextW(name, u"_PictureBullets"))
        return false;
    ShowMessage("\"" + WideToUtf8(name) + "\" is a reserved bookmark name. Please choose another name.");
    return true;
}

int MenuHost::TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params) {
    return TrackPopupMenuEx(menu, flags, x, y, owner, params);
}

// The host must stay alive until another one is installed, since only its address is kept.
void InstallMenuHost(MenuHost* host) {
    g_commandMenusHost = host ? host : &g_defaultHost;
}

MenuHost& MenuServices() {
    return *g_commandMenusHost;
}

ToolbarMenuDrawing& ToolbarMenuHandlers() {
    // Built on the first call and handed out by reference, so handlers can be replaced.
    // PrepareMenuItem copies them into the items, so a replacement reaches only the menus prepared
    // after it.
    static ToolbarMenuDrawing drawing = MakeDefaultDrawing();
    return drawing;
}

// ---- preparing

void TCommandManager::PrepareMenu(TMenu* menu) {
    if (menu)
        for (int i = menu->Items()->GetCount() - 1; i >= 0; --i)
            PrepareMenuItem(menu->Items()->GetItem(i));
}

void TCommandManager::PrepareMenuItem(TMenuItem* item) {
    // The children come before the tag check, because a submenu whose own tag is 0 can still hold
    // command items.
    for (int i = item->GetCount() - 1; i >= 0; --i)
        PrepareMenuItem(item->GetItem(i));
    const CommandId tag = item->Tag;
    if (tag == 0)
        return;
    // An item that brings its own handler keeps it. The handler set here captures the manager,
    // which must therefore outlive the item.
    if (!item->OnClick)
        item->OnClick = [this](TObject* sender) { MenuItemClick(dynamic_cast<TComponent*>(sender)); };
    // The old key text is cut off first, so preparing the same item again replaces it instead of
    // adding a second one.
    std::string caption = item->Caption();
    if (const std::size_t tab = caption.find('\t'); tab != std::string::npos)
        caption.erase(tab);
    // Commands 90105 to 90113 get no key text, and neither does any item while there is no hot key
    // manager.
    if (!(tag >= 90105 && tag <= 90113) && HotKeyManagerExists())
        caption = HotKeyManager().MenuCaptionWithKey(tag, caption);
    const ToolbarMenuDrawing& drawing = ToolbarMenuHandlers();
    if ((tag >= 15081 && tag <= 15087) || tag == 150204 || (tag >= 15097 && tag <= 15105)) {
        item->OnMeasureItem = drawing.measurePicture;
        item->OnDrawItem = drawing.drawPicture;
        if (tag >= 15097) {
            caption.clear();
            item->OnDrawItem = drawing.drawCommandImage;
        }
    } else if (tag >= 16120 && tag <= 16128) {
        item->StripImageIndex = GetCommandImageIndex(tag);
        item->OnMeasureItem = drawing.measurePicture;
        item->OnDrawItem = drawing.drawCommandImage;
        // The picture stands for the item. With an empty caption it also has no access key, so
        // FixMnemonic passes over it.
        caption.clear();
    } else if (!item->OnDrawItem && item->GlyphIndex < 0) {
        // Items drawn the ordinary way show their command's toolbar picture, so the menus and
        // the toolbars teach the same pictures.
        item->StripImageIndex = GetCommandImageIndex(tag);
    }
    item->SetCaption(caption);
}

void TCommandManager::UpdateMenu(TMenu* menu) {
    if (!menu)
        return;
    TMenuItem* root = menu->Items();
    // The cached command states are dropped once before the pass, so that the items are not
    // updated from states kept from an earlier one.
    InvalidateStateCache();
    for (int i = 0; i < root->GetCount(); ++i)
        UpdateMenuItem(root->GetItem(i), menu);
    // Access keys are compared only after all items have been updated. Going from the last item
    // down to the second makes later items give way: the first keeps its key, so "&File" followed
    // by "&Format" becomes "&File" and "F&ormat".
    for (int i = root->GetCount() - 1; i >= 1; --i)
        FixMnemonic(root->GetItem(i));
}

void TCommandManager::FixMnemonic(TMenuItem* item) {
    TMenuItem* parent = item ? item->Parent() : nullptr;
    if (!parent)
        return;
    std::u16string caption = Utf8ToWide(item->Caption());
    const char16_t key = AccessKey(caption);
    if (!key)
        return;
    // Collects the upper-cased access keys of the siblings. Hidden and disabled siblings count
    // too, as their state is not looked at.
    std::u16string taken;
    for (int i = 0; i < parent->GetCount(); ++i)
        if (parent->GetItem(i) != item)
            if (char16_t other = AccessKey(Utf8ToWide(parent->GetItem(i)->Caption())))
                taken += other;
    if (taken.find(key) == std::u16string::npos)
        return;
    // The caption is rebuilt without its access-key mark while doubled ampersands stay doubled, so
    // that a single new mark can be put in.
    std::u16string plain;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) {
            if (caption[i + 1] == u'&') {
                plain += u"&&";
                ++i;
            }
            continue;
        }
        plain += caption[i];
    }
    // The search ends at the tab so that the mark cannot land in the key text. If every letter and
    // digit before it is taken, the caption is set without a mark and the item has no access key.
    for (std::size_t i = 0; i < plain.size() && plain[i] != u'\t'; ++i) {
        if (plain[i] == u'&') {
            ++i;  // a doubled ampersand
            continue;
        }
        if (IsLetterOrDigit(plain[i]) && taken.find(static_cast<char16_t>(std::towupper(plain[i]))) == std::u16string::npos) {
            plain.insert(i, 1, u'&');
            break;
        }
    }
    item->SetCaption(WideToUtf8(plain));
}

// ---- running

void TCommandManager::MenuItemClick(TComponent* sender) {
    if (!sender)
        return;
    // While toolbars are being customised, a click on a control of a command bar first makes that
    // bar the chosen one; the command is still looked up and run afterwards.
    if (MenuServices().ToolbarCustomising())
        if (auto* control = dynamic_cast<TControl*>(sender); control && control->Parent() &&
                                                             MenuServices().CustomisingCommandBar(control->Parent()) >= 0)
            SelectCustomizedToolbar(control->Parent());
    auto* item = dynamic_cast<TMenuItem*>(sender);
    CommandId id = 0;
    if (item)
        id = item->Tag;
    else if (!MenuServices().ButtonCommand(sender, id))
        return;
    // The flag describes this one command only. It is cleared on the normal way out and when the
    // command throws, or the next command would also appear to come from a popup menu.
    if (item && dynamic_cast<TPopupMenu*>(item->ParentMenu()))
        flags |= CommandFlag::FromPopupMenu;
    try {
        ExecuteCommand(id);
    } catch (...) {
        flags &= ~static_cast<std::uint32_t>(CommandFlag::FromPopupMenu);
        throw;
    }
    flags &= ~static_cast<std::uint32_t>(CommandFlag::FromPopupMenu);
}

void TCommandManager::SelectCustomizedToolbar(TComponent* control) {
    if (!MenuServices().ToolbarCustomising() || !control)
        return;
    int bar = MenuServices().CustomisingCommandBar(control);
    // The component may be the bar itself or a control on it, so its parent is tried second. If
    // neither is a bar, the earlier choice stays.
    if (bar < 0)
        if (auto* asControl = dynamic_cast<TControl*>(control); asControl && asControl->Parent())
            bar = MenuServices().CustomisingCommandBar(asControl->Parent());
    if (bar >= 0)
        customizedToolbar = bar;
}

// ---- the merged popup

void TCommandManager::CopyMenuItem(TMenuItem* target, const TMenuItem* source) {
    if (!target || !source)
        return;
    // Each copy gets the target's owner, which the recursion passes down to the submenus.
    // Properties are copied one by one, so one that is not listed here does not reach the merged
    // menu.
    auto* copy = new TMenuItem(target->Owner());
    copy->SetCaption(source->Caption());
    copy->SetChecked(source->Checked());
    copy->SetEnabled(source->Enabled());
    copy->SetDefault(source->Default());
    copy->SetVisible(source->Visible());
    copy->SetBreak(source->Break());
    copy->OnClick = source->OnClick;
    copy->OnMeasureItem = source->OnMeasureItem;
    copy->OnDrawItem = source->OnDrawItem;
    copy->StripImageIndex = source->StripImageIndex;
    copy->GlyphIndex = source->GlyphIndex;
    copy->Tag = source->Tag;
    target->Add(copy);
    for (int i = 0; i < source->GetCount(); ++i)
        CopyMenuItem(copy, source->GetItem(i));
}

int TCommandManager::ShowMergedPopupMenu(int x, int y, const std::vector<TPopupMenu*>& menus, const TPMPARAMS* params) {
    // The previous popup lives until this point, not just until its tracking ends. The pointer is
    // cleared before the new one is created, so it does not dangle if that throws.
    delete mergedPopup;
    mergedPopup = nullptr;
    // Kept by the command manager, which frees it with the next one or when it goes.
    mergedPopup = new TPopupMenu(nullptr);
    // A null entry stands for a separator, and those at the end are dropped: A, null, B, null
    // gives A's items, a separator and B's items. Nulls at the start or in a row each still add
    // one.
    std::size_t count = menus.size();
    while (count > 0 && !menus[count - 1])
        --count;
    TMenuItem* root = mergedPopup->Items();
    for (std::size_t i = 0; i < count; ++i) {
        TPopupMenu* menu = menus[i];
        if (!menu) {
            auto* separator = new TMenuItem(mergedPopup);
            separator->SetCaption("-");
            root->Add(separator);
            continue;
        }
        // The source menu's own handler runs before the copying, so that changes it makes to its
        // items are carried into the copies.
        if (menu->OnPopup)
            menu->OnPopup(menu);
        for (int j = 0; j < menu->Items()->GetCount(); ++j)
            CopyMenuItem(root, menu->Items()->GetItem(j));
    }
    // The copies are updated, not the source menus, and before the handle is taken for showing.
    // This also settles access keys that clash only because items of several menus now stand
    // together.
    UpdateMenu(mergedPopup);
    HMENU handle = mergedPopup->Handle();
    return MenuServices().TrackPopupMenu(handle, TPM_VERTICAL | TPM_RIGHTBUTTON, x, y, PopupListWindow(), params);
}

}  // namespace commands
