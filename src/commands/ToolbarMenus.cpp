/*
 * Fills the drop-down menus of the toolbar buttons: one menu shared by the ordinary buttons, one
 * for underline styles and one for languages. Each is created when first asked for and emptied and
 * refilled whenever it pops up, so it shows the document and the histories as they are at that
 * moment. The shared menu takes the command of the button that opened it, loads that command's
 * menu resource, has the command manager prepare it and then adds live entries such as recent
 * files or date formats. Histories and their actions come from an exchangeable host. Two helpers
 * work out the height and the columns a menu can use.
 */
#include "commands/ToolbarMenus.h"

#include <algorithm>
#include <memory>

#include "commands/CommandBar.h"
#include "commands/CommandMenus.h"
#include "commands/CommandInternal.h"
#include "commands/CommandPorts.h"
#include "commands/MenuResources.h"
#include "commands/EditCommands.h"
#include "editing/Paste.h"
#include "framework/DateTime.h"
#include "framework/graphics/Canvas.h"
#include "framework/Menus.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Selection.h"
#include "platform/ServicePorts.h"

namespace commands {

namespace {

ToolbarMenuHost toolbarMenusDefaultHost;
// Not owned here: whoever installs a host must keep it alive until another one, or null, is
// installed.
ToolbarMenuHost* toolbarMenusInstalledHost = nullptr;
std::unique_ptr<TPopupMenu> dropDownMenu;
std::unique_ptr<TPopupMenu> underlineMenu;
std::unique_ptr<TPopupMenu> languageMenu;
// The command whose menu was built last. It is set at the start of each build and keeps its value
// after the menu closes.
CommandId currentCommand = 0;
// The shared glyph strip's spellchecker mark.
constexpr int kSpellcheckerGlyph = 13;

struct ResourceRow {
    CommandId id;
    const char* resource;
};
// A command without a row gets no resource menu here. The date and time buttons, 3540 and 3560,
// are missing because their entries are all made when the menu opens, and 3620 is handled by name
// in BuildDropDownMenu.
constexpr ResourceRow kResourceRows[] = {
    {100, "NEW"},          {120, "OPEN"},
    {200, "SAVEDOCAS"},    {300, "EMAIL"},
    {640, "SETTINGS"},     {850, "AUTOCORRECT"},
    {1260, "FAVORITES"},   {3360, "PASTEOPTIONS"},
    {3485, "CLIPPYBANKCOLLECTSDATA"},
    {3580, "SYMBOL"},      {3600, "INSPIC"},
    {3740, "SELECT"},      {4040, "CASE"},
    {8127, "SPLITSETTINGS"}, {9235, "SPACEBEFOREAFTER"},
    {15001, "PICLAYOUT"},  {15049, "REDUCEPICTUREQUALITY"},
    {15640, "SECTBREAK"},  {15670, "INSSECTBREAK"},
    {15810, "FMTPALEDIT"}, {15940, "INSERTTABLEITEM"},
    {15950, "TABLESELECT"}, {16170, "CELLALIGN"},
    {100000, "HELP"},      {101120, "WEB"},
};

// The drop-downs the galleries draw themselves.
bool IsGalleryCommand(CommandId id) {
    // Keeps BuildDropDownMenu from putting an "(Empty)" entry into the menus of these commands.
    switch (id) {
    case 702: case 704: case 705: case 12150: case 16180: case 9320: case 9321: case 9322:
    case 12160: case 12440: case 15600: case 15900:
        return true;
    default:
        return false;
    }
}

// What the tag means is up to the caller: a position in a history, a command number, an underline
// code or a negated language id. The click handler has to match that choice.
TMenuItem* ToolbarMenusNewItem(TComponent* owner, const std::u16string& caption, std::int32_t tag) {
    auto* item = new TMenuItem(owner);
    item->SetCaptionW(caption);
    item->Tag = tag;
    return item;
}

TMenuItem* Separator(TComponent* owner) {
    auto* item = new TMenuItem(owner);
    item->SetCaption("-");
    return item;
}

// A path as a menu caption: every "&" doubled.
std::u16string PathCaption(const std::u16string& path) {
    // A single "&" in a caption marks the access key and disappears, so "R&D.rtf" has to be passed
    // as "R&&D.rtf" to be shown correctly. This is for display; the click handlers keep the
    // unchanged path.
    std::u16string caption;
    for (char16_t c : path) {
        caption += c;
        if (c == u'&')
            caption += u'&';
    }
    return caption;
}

void ClearItems(TPopupMenu* menu) {
    TMenuItem* root = menu->Items();
    // Items are taken from the end so that the rest don't shift, and each is removed before it is
    // freed so that the root never holds a pointer to a deleted item.
    while (root->GetCount() > 0) {
        TMenuItem* item = root->GetItem(root->GetCount() - 1);
        root->Remove(item);
        FreeMenuItem(item);
    }
}

void AddClipboardHistory(TPopupMenu* menu) {
    const std::vector<std::u16string> history = ToolbarMenuServices().ClipboardHistory();
    // Without a history neither the separators nor the clear entry are added, so the menu ends
    // with its resource items.
    if (history.empty())
        return;
    TMenuItem* root = menu->Items();
    root->Add(Separator(menu));
    for (std::size_t i = 0; i < history.size(); ++i) {
        TMenuItem* item = ToolbarMenusNewItem(menu, history[i], static_cast<std::int32_t>(i));
        // The tag is the entry's position in the history as it was when the menu was built. The
        // clear entry below works differently: its tag goes through MenuItemClick like that of an
        // ordinary menu item.
        item->OnClick = [item](TObject*) { ToolbarMenuServices().PasteHistoryEntry(item->Tag); };
        root->Add(item);
    }
    root->Add(Separator(menu));
    TMenuItem* clear = ToolbarMenusNewItem(menu, u"Cl&ear Clipboard History", 355);
    clear->OnClick = [](TObject* sender) { CommandManager().MenuItemClick(dynamic_cast<TComponent*>(sender)); };
    root->Add(clear);
}

// The files of a history, each inserting its file into the command-target document.
void AddFileHistory(TPopupMenu* menu, const std::vector<std::u16string>& files, bool pictures) {
    TMenuItem* root = menu->Items();
    for (std::size_t i = 0; i < files.size(); ++i) {
        TMenuItem* item = ToolbarMenusNewItem(menu, PathCaption(files[i]), static_cast<std::int32_t>(i));
        // The handler keeps its own copy of the path, because the list passed in can be a
        // temporary that is gone by the time the user clicks.
        const std::u16string path = files[i];
        item->OnClick = [path, pictures](TObject*) {
            // The target is looked up at the click and not when the menu is built, so the file
            // goes into the document that is current then. Without one the click does nothing.
            model::TDoc* document = CommandManager().GetCommandTargetDoc();
            if (!document)
                return;
            if (pictures)
                editing::InsertFileAsPaste(*document, path, 0);
            else
                Shell().InsertDocumentFile(*document, path, 7, 0);
            Shell().RequestRefresh();
        };
        root->Add(item);
    }
}

// The date (or time) formats of the language at the selection, each showing the present
// moment; the language's default format is checked. A click inserts the date in that format.
void AddDateTimeFormats(TPopupMenu* menu, bool time) {
    model::TDoc* document = CommandManager().GetCommandTargetDoc();
    if (!document)
        return;
    // With a selection, the language is taken at the start of its first range, otherwise at the
    // cursor.
    const model::DocPosition at = document->HasSelection() ? document->selection->GetRange(0).start : document->cursor;
    const unsigned language = document->GetLanguageAt(at.paragraph, at.offset);
    const std::vector<std::u16string> formats = Shell().DateTimeFormats(static_cast<std::uint16_t>(language));
    const int chosen = Shell().DefaultDateTimeFormat(static_cast<std::uint16_t>(language), time);
    // Read once, so that all the samples show the same moment even if the clock moves on during
    // the loop.
    const TDateTime now = Now();
    // The tags run from 4260 to 4300, so at most the first 41 formats can be offered. The tag
    // follows the format's index even where formats are skipped: index 5 is always 4265, whichever
    // entries are shown before it.
    for (int i = 0; i < static_cast<int>(formats.size()) && 4260 + i <= 4300; ++i) {
        // Type 32 marks a time format. The time menu keeps just those and the date menu keeps the
        // others.
        if ((DateTimeFieldType(i, language) == 32) != time)
            continue;
        TMenuItem* item = ToolbarMenusNewItem(menu, FormatDateTimeW(formats[i], language, now), 4260 + i);
        item->SetChecked(i == chosen);
        item->OnClick = [](TObject* sender) { CommandManager().MenuItemClick(dynamic_cast<TComponent*>(sender)); };
        menu->Items()->Add(item);
    }
}

}  // namespace

void InstallToolbarMenuHost(ToolbarMenuHost* host) { toolbarMenusInstalledHost = host; }
QUILLORA_SERVICE_PORT(InstallToolbarMenuHost, toolbarMenusInstalledHost != nullptr);
// Falls back to the built-in host, so callers get a valid reference whether or not one has been
// installed.
ToolbarMenuHost& ToolbarMenuServices() { return toolbarMenusInstalledHost ? *toolbarMenusInstalledHost : toolbarMenusDefaultHost; }

// An empty result means that the command has no resource, and BuildDropDownMenu then loads
// nothing.
std::string DropDownMenuResource(CommandId id) {
    for (const ResourceRow& row : kResourceRows)
        if (row.id == id)
            return row.resource;
    return {};
}

TPopupMenu* ToolbarDropDownMenu() {
    if (!dropDownMenu) {
        dropDownMenu = std::make_unique<TPopupMenu>(nullptr);
        TPopupMenu* menu = dropDownMenu.get();
        menu->OnPopup = [menu](TObject*) {
            CommandId id = 0;
            // If something other than a command bar button opens the menu, no sound event is
            // played and the menu is built for command 0, which has neither a resource nor a live
            // list.
            if (auto* button = dynamic_cast<TCommandBarButton*>(menu->InvokingControl)) {
                MenuServices().PlayEvent(400);
                id = button->Command();
            }
            BuildDropDownMenu(menu, id);
        };
    }
    return dropDownMenu.get();
}

// The items are freed first, while their menu still exists. Pointers handed out earlier become
// invalid here; the next request creates a new menu.
void FreeToolbarDropDownMenu() {
    for (std::unique_ptr<TPopupMenu>* menu : {&dropDownMenu, &underlineMenu, &languageMenu}) {
        if (*menu)
            ClearItems(menu->get());
        menu->reset();
    }
}

// The order here is the order in the menu. The codes go unchanged into each item's tag, are
// compared with the current style and are passed to the command, so they must be values the
// document uses.
const std::vector<std::int32_t>& UnderlineStyleChoices() {
    static const std::vector<std::int32_t> choices{0, 2, 1, 3, 6, 4, 20, 7, 23, 39, 55, 9, 25, 10, 26, 11, 27, 43};
    return choices;
}

// Unlike the shared menu, this one has fixed contents whichever control opens it; the button check
// just decides whether the sound event is played.
TPopupMenu* ToolbarUnderlineMenu() {
    if (!underlineMenu) {
        underlineMenu = std::make_unique<TPopupMenu>(nullptr);
        TPopupMenu* menu = underlineMenu.get();
        menu->OnPopup = [menu](TObject*) {
            if (dynamic_cast<TCommandBarButton*>(menu->InvokingControl))
                MenuServices().PlayEvent(400);
            BuildUnderlineMenu(menu);
        };
    }
    return underlineMenu.get();
}

TPopupMenu* ToolbarLanguageMenu() {
    if (!languageMenu) {
        languageMenu = std::make_unique<TPopupMenu>(nullptr);
        TPopupMenu* menu = languageMenu.get();
        menu->OnPopup = [menu](TObject*) {
            if (dynamic_cast<TCommandBarButton*>(menu->InvokingControl))
                MenuServices().PlayEvent(400);
            BuildLanguageMenu(menu);
        };
    }
    return languageMenu.get();
}

void BuildLanguageMenu(TPopupMenu* menu) {
    currentCommand = 12440;
    ClearItems(menu);
    TCommandManager& manager = CommandManager();
    // The resource items are prepared and updated before the languages go in, because the tags of
    // the languages are negated ids and not commands.
    LoadMenuFromResource(menu, "LNGHIST");
    manager.PrepareMenu(menu);
    manager.UpdateMenu(menu);
    const std::vector<ToolbarMenuHost::Language> history = ToolbarMenuServices().LanguageHistory();
    // Going backwards and inserting at the top keeps the order of the history: for A, B, C the
    // inserts are C, then B, then A, and the menu reads A, B, C above the resource items.
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        TMenuItem* item = ToolbarMenusNewItem(menu, it->name, -it->id);
        item->OnClick = [item](TObject*) { CommandManager().SetLanguageItemClick(item); };
        // Languages a spellchecker serves carry the spellchecker mark.
        if (Proofing().HasSpellchecker(static_cast<std::uint16_t>(it->id)))
            item->GlyphIndex = kSpellcheckerGlyph;
        menu->Items()->Insert(0, item);
    }
}

namespace {

// A negative tag means an item shown as text, whose width follows its caption. The others show a
// line sample and get a fixed width, since their caption is a mere blank.
void MeasureUnderlineItem(TMenuItem* item, TCanvas* canvas, int& height, int& width) {
    if (item->IsSeparator()) {
        height = UiScaled(10);
        return;
    }
    height = canvas->TextHeight() + 2 * UiScaled(3);
    width = item->Tag < 0 ? canvas->TextWidthW(Utf8ToWide(item->Caption())) + UiScaled(10) : UiScaled(100);
}

// Drawn in the colours the menu chose for the item's state (hot, checked or plain), so the
// current style stands out and every sample keeps its contrast.
void DrawUnderlineItem(TMenuItem* item, TCanvas* canvas, bool, const RECT& rect) {
    canvas->FillRect(rect);
    if (item->IsSeparator()) {
        const int mid = (rect.top + rect.bottom) / 2;
        canvas->Brush()->SetColor(MenuColors().GrayText);
        canvas->FillRect({rect.left + UiScaled(3), mid, rect.right - UiScaled(3), mid + 1});
        return;
    }
    if (item->Tag < 0) {
        const std::u16string caption = Utf8ToWide(item->Caption());
        // A clear brush keeps the text from painting a box over the background just filled. It is
        // set back to solid afterwards because the canvas is shared with the drawing that follows.
        canvas->Brush()->SetStyle(bsClear);
        canvas->TextOutW(rect.left + (rect.right - rect.left - canvas->TextWidthW(caption)) / 2,
                         (rect.top + rect.bottom - canvas->TextHeight()) / 2, caption);
        canvas->Brush()->SetStyle(bsSolid);
        return;
    }
    // The brush takes over the text colour the menu chose for this state, so that a sample filled
    // with the brush contrasts with the background like text does.
    canvas->Brush()->SetColor(canvas->Font()->Color());
    ToolbarMenuServices().DrawUnderlineSample(canvas, {rect.left + UiScaled(6), rect.top, rect.right - UiScaled(6), rect.bottom},
                                              item->Tag);
}

}  // namespace

void BuildUnderlineMenu(TPopupMenu* menu) {
    currentCommand = 12160;
    ClearItems(menu);
    FormattingSnapshot current;
    TakeFormattingSnapshot(CommandManager(), 12160, current);
    // If the current underline is not among the choices, no item is checked.
    const std::int32_t style = current.chars[model::CharSlot::Underline];
    for (std::int32_t code : UnderlineStyleChoices()) {
        TMenuItem* item = ToolbarMenusNewItem(menu, u" ", code);
        item->SetChecked(code == style);
        item->OnMeasureItem = MeasureUnderlineItem;
        item->OnDrawItem = DrawUnderlineItem;
        item->OnClick = [item](TObject*) {
            // The command takes its parameter by address, so the code is copied into a local
            // variable that lives through the call.
            std::int32_t code = item->Tag;
            CommandManager().ExecuteCommandWithParam(212400, &code);
        };
        menu->Items()->Add(item);
    }
}

CommandId CurrentDropDownCommand() { return currentCommand; }

void BuildDropDownMenu(TPopupMenu* menu, CommandId id) {
    currentCommand = id;
    ClearItems(menu);
    TCommandManager& manager = CommandManager();
    const std::string resource = DropDownMenuResource(id);
    std::vector<std::u16string> insertedDocuments;
    if (id == 3620) {
        insertedDocuments = ToolbarMenuServices().InsertedDocuments();
        // The resource is left out when there are no documents, so that the menu can stay empty
        // and get its "(No history)" entry below.
        if (!insertedDocuments.empty())
            LoadMenuFromResource(menu, "INSFILE");
    } else if (!resource.empty()) {
        LoadMenuFromResource(menu, resource);
        if (id == 120) {
            // Recent files go directly behind the item tagged 1300; if the resource has no such
            // item, the menu is left without them. The favourites below use 1250 in the same way,
            // followed by a clean-up of the separators.
            if (TMenuItem* anchor = FindMenuItemByTag(menu, 1300))
                manager.InsertRecentItems(menu->Items(), menu->Items()->IndexOf(anchor) + 1);
        } else if (id == 1260) {
            if (TMenuItem* anchor = FindMenuItemByTag(menu, 1250))
                manager.InsertFavouriteItems(menu->Items(), menu->Items()->IndexOf(anchor) + 1);
            TCommandManager::TidyMenuItemSeparators(menu->Items());
        }
    }
    manager.PrepareMenu(menu);
    manager.UpdateMenu(menu);
    // The live lists come after the preparation: their tags are list positions, not commands.
    switch (id) {
    case 3360: AddClipboardHistory(menu); break;
    case 3540: AddDateTimeFormats(menu, false); break;
    case 3560: AddDateTimeFormats(menu, true); break;
    case 3600: AddFileHistory(menu, ToolbarMenuServices().InsertedPictures(), true); break;
    case 3620: AddFileHistory(menu, insertedDocuments, false); break;
    default: break;
    }
    // A disabled entry tells the user that there is nothing to choose, where an empty menu might
    // not appear at all.
    if (!IsGalleryCommand(id) && menu->Items()->GetCount() == 0) {
        TMenuItem* empty = ToolbarMenusNewItem(menu, id == 3620 ? u"(No history)" : u"(Empty)", 0);
        empty->SetEnabled(false);
        menu->Items()->Add(empty);
    }
}

// Gives the larger of the spaces below and above the control, less a small margin. With a work
// area from 0 to 1040 and a button from 100 to 132 there are 908 pixels below and 100 above, so
// the result is 902 at normal scale. Without a control the whole height of the work area counts.
int MenuDropRoom(const TControl* control) {
    POINT top{0, 0}, bottom{0, 0};
    if (control) {
        top = control->ClientToScreenPoint({0, 0});
        bottom = control->ClientToScreenPoint({0, control->Height()});
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // The main screen's size is the fallback for when the monitor can't be queried.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(MonitorFromPoint(top, MONITOR_DEFAULTTONEAREST), &monitor))
        work = monitor.rcWork;
    const int room = control ? std::max(static_cast<int>(work.bottom - bottom.y), static_cast<int>(top.y - work.top))
                             : static_cast<int>(work.bottom - work.top);
    return room - UiScaled(6);
}

MenuColumns ArrangeMenuColumns(TMenuItem* item, int availableHeight, int itemHeight) {
    MenuColumns result;
    const int count = item ? item->GetCount() : 0;
    if (count == 0 || itemHeight <= 0)
        return result;
    // At least one row, even if the height doesn't fit a single item, because the next line
    // divides by this number.
    const int rows = std::max(1, std::min(12, availableHeight / itemHeight));
    result.columns = (count + rows - 1) / rows;
    // Spreads the items evenly instead of filling the first columns to the limit. With 30 items
    // and 12 possible rows there are 3 columns of 10, with breaks at items 10 and 20, not 12, 12
    // and 6.
    result.rowsPerColumn = (count + result.columns - 1) / result.columns;
    // Every item is written, including those without a break, so breaks left from an earlier
    // arrangement are cleared.
    for (int i = 0; i < count; ++i)
        item->GetItem(i)->SetBreak(i != 0 && i % result.rowsPerColumn == 0 ? 2 : 0);
    return result;
}

}  // namespace commands
