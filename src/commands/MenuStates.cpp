// Menu item states before a menu shows: enabled, checked, default, visible and the captions that
// follow the document; the cell-alignment reading of the table menu; the three lists of the
// menu bar built between their placeholders (favourites, recent documents, open windows).
#include <algorithm>
#include <cstdio>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandInternal.h"
#include "commands/CommandMenus.h"
#include "commands/CommandPorts.h"
#include "commands/HotKeys.h"
#include "commands/MenuResources.h"
#include "docwindow/ActiveDocument.h"
#include "editing/EditingEntry.h"
#include "editing/fields/FieldIndex.h"
#include "editing/tables/TableSelection.h"
#include "editing/UndoHistory.h"
#include "framework/Menus.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Lists.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/Tables.h"

namespace commands {

namespace {

// Differs from the -1 that means no cell and from the alignments 0 to 2 that the menu tests for,
// so a mixed selection checks no alignment item.
constexpr std::int32_t kMixedValue = static_cast<std::int32_t>(0x80000000u);

// The format with each "%s" or "%d" replaced by the next argument.
std::string MenuStatesFill(const std::string& format, std::initializer_list<std::string> arguments) {
    std::string out;
    auto next = arguments.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Placeholders are filled in order whichever letter they use, and those beyond the last
        // argument stay as they are. Inserted text is not scanned again, so a "%s" inside a file
        // name survives.
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd') &&
            next != arguments.end()) {
            out += *next++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string Number(std::size_t n) {
    return std::to_string(n);
}

constexpr int kPageRefField = 37;
constexpr int kStyleRefField = 63;

// The field kinds whose fields can be updated and edited from their menu.
bool IsUpdatableFieldKind(int code) {
    return code == 10 || (code >= 15 && code <= 23) || (code >= 26 && code <= 29) || (code >= 31 && code <= 33) ||
           code == 37 || code == 65 || code == 66 || code == 69 || code == 72;
}

// The first argument of a field instruction (after its type), without its quotes.
std::u16string FieldArgument(const std::u16string& instruction) {
    // For the instruction PAGEREF "intro" \h, the first space is found at 7, the argument starts
    // at 8 with a quote, and intro is returned. A string that is empty, blank or has a type alone
    // gives an empty result.
    std::size_t at = instruction.find_first_not_of(u' ');
    at = instruction.find(u' ', at == std::u16string::npos ? 0 : at);
    if (at == std::u16string::npos)
        return {};
    at = instruction.find_first_not_of(u' ', at);
    if (at == std::u16string::npos)
        return {};
    if (instruction[at] == u'"') {
        // A quoted argument may contain spaces. Without a closing quote, the rest of the
        // instruction is taken.
        const std::size_t end = instruction.find(u'"', at + 1);
        return instruction.substr(at + 1, end == std::u16string::npos ? std::u16string::npos : end - at - 1);
    }
    const std::size_t end = instruction.find(u' ', at);
    return instruction.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
}

// The commands whose item shows their checked state.
bool ShowsCheckState(CommandId id) {
    // Being listed here or in the ranges below settles an item's check mark in the first branch of
    // UpdateMenuItem, so the branches that follow it there do not see these ids.
    static const std::initializer_list<CommandId> kSingle = {
        290, 291, 825, 828, 875, 3485, 3486, 3675, 4534, 4535, 5315, 5316, 6000, 6020, 6131, 6132, 6500, 6510,
        7000, 7200, 7300, 7340, 8110, 8120, 8125, 15088, 15095, 15096, 16100};
    static const std::pair<CommandId, CommandId> kRanges[] = {
        {700, 706}, {3670, 3672}, {5801, 5803}, {6070, 6072}, {6075, 6079}, {6120, 6125}, {6170, 6190},
        {6420, 6479}, {6505, 6507}, {6520, 6528}, {8100, 8102}, {8129, 8132}, {9320, 9322}};
    if (CommandIn(id, kSingle))
        return true;
    for (auto [first, last] : kRanges)
        if (id >= first && id <= last)
            return true;
    return false;
}

std::string DoubleAmpersands(const std::string& text) {
    // A single ampersand in a caption underlines the next letter instead of showing. Doubling it
    // makes "R&D" appear as written, so names from outside go through here.
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

std::string MenuStatesFileNameOf(const std::u16string& path) {
    // Both kinds of slash count; a path without one is returned whole.
    const std::size_t slash = path.find_last_of(u"/\\");
    return WideToUtf8(slash == std::u16string::npos ? path : path.substr(slash + 1));
}

std::string WithKey(CommandId id, const std::string& caption) {
    // Without a hot key manager the caption stays plain, and asking here does not bring one into
    // being.
    return HotKeyManagerExists() ? HotKeyManager().MenuCaptionWithKey(id, caption) : caption;
}

// "one" when count is 1, else the format filled with count.
std::string CountCaption(std::size_t count, const char* one, const char* several) {
    // The singular text is used as it stands, without a number: 1 picture gives "Pic&ture" and 3
    // give "Pic&tures (3)".
    return count == 1 ? std::string(one) : MenuStatesFill(several, {Number(count)});
}

TMenuItem* MenuStatesNewItem(TComponent* owner, const std::string& caption, CommandId tag) {
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    item->Tag = tag;
    return item;
}

}  // namespace

void TCommandManager::UpdateMenuItem(TMenuItem* item, TMenu* menu) {
    // Sub-items are handled first, so a whole menu is brought up to date from its root, even below
    // items that have no command themselves.
    for (int i = 0; i < item->GetCount(); ++i)
        UpdateMenuItem(item->GetItem(i), menu);
    const CommandId tag = item->Tag;
    // Items with tag 0, such as generated separators and the disabled "(Empty)" line, keep the
    // state they were given.
    if (tag == 0)
        return;
    const bool enabled = IsCommandEnabled(tag);
    item->SetEnabled(enabled);
    // The three values start from the item's present state. A tag with no branch below therefore
    // keeps its visibility, check mark and caption, and has just its enabled state refreshed.
    bool visible = item->Visible();
    bool checked = item->Checked();
    std::string caption = item->Caption();
    // Some states differ between the menu bar and context menus that hold the same command,
    // chiefly the check mark and the default item.
    const bool menuBar = dynamic_cast<TMainMenu*>(menu) != nullptr;
    model::TDoc* d = GetCommandTargetDoc();
    auto checkState = [&] { return GetCommandCheckState(tag) == 1; };
    MenuHost& host = MenuServices();

    // The first matching branch of this chain wins, so the order of the tests matters where a tag
    // could fit two. Tags that need more than one treatment get it in the separate tests after the
    // chain.
    if (ShowsCheckState(tag)) {
        checked = checkState();
    } else if (tag == 5800) {
        checked = checkState();
        item->SetDefault(true);
    } else if (tag == 6133) {
        checked = checkState();
        visible = enabled;
    } else if (CommandIn(tag, {6060, 6065, 6080, 6081, 6100, 6140})) {
        // In a context menu these commands lose their check mark even when their state holds.
        checked = menuBar && checkState();
    } else if (CommandIn(tag, {349, 350, 150315, 150320})) {
        visible = host.InsertedPicturesListed();
    } else if (tag == 646 || tag == 150333) {
        visible = Shell().Option(CommandOption::DocumentBarPosition) == 0;
    } else if (tag == 660) {
        caption = Shell().Option(CommandOption::PortableCopy) ? "Install to PC..." : "Install to Removable Drive...";
    } else if (tag == 811) {
        caption = MenuStatesFill(caption, {WideToUtf8(host.SpellcheckLanguageName())});
    } else if (tag == 814) {
        visible = Proofing().HasIgnoredWords();
    } else if (tag == 880 || tag == 150330) {
        // 150330 is a companion of 880 and shows when that command is enabled, whatever its own
        // state.
        visible = tag == 880 ? enabled : IsCommandEnabled(880);
    } else if (tag >= 1000 && tag <= 1099) {
        // Outside the menu bar, the item for the default format of new documents is the default
        // one: format 3 makes that tag 1003.
        item->SetDefault(!menuBar && tag == 1000 + host.DefaultNewDocumentFormat());
    } else if (CommandIn(tag, {1250, 1251, 1300, 1301, 90300, 90301})) {
        // These are the anchors and end markers between which RebuildLists puts the generated
        // lists. They must stay in the menu to be found again, but hidden.
        visible = false;
    } else if (tag == 3360) {
        // The item is named after the paste command that would run by default. A caption built
        // afresh has lost its hot key text, hence WithKey.
        caption = WithKey(3360, GetEditVerbCaption(GetDefaultPasteCommand()));
    } else if (tag >= 3381 && tag <= 3384) {
        visible = enabled;
        item->SetDefault(enabled && tag == GetDefaultPasteCommand());
    } else if (tag == 3677) {
        visible = Proofing().SavedSearchesExist();
    } else if (tag == 3720) {
        checked = !Shell().Overwrite();
    } else if (tag == 3840 || tag == 3860) {
        caption = tag == 3840 ? "&Undo" : "&Redo";
        if (enabled && d) {
            const editing::DocHistory& history = editing::HistoryOf(*d);
            // lastDone is the operation Undo would take back, and the one after it is what Redo
            // would repeat: with lastDone at 4, Undo names operation 4 and Redo operation 5. If
            // there is no such operation, the bare word stays.
            if (const editing::TOperation* op = editing::OperationAt(*d, tag == 3860 ? history.lastDone + 1 : history.lastDone))
                caption += " " + DoubleAmpersands(editing::OperationKindName(op->kind));
        }
        caption = WithKey(tag, caption);
    } else if (tag == 4510 || tag == 4511) {
        if (d)
            visible = !editing::FieldIndexOf(*d).bookmarkNames.empty();
    } else if (CommandIn(tag, {5057, 5058, 5063, 5064, 5080, 5081, 5085, 5086}) && d) {
        // Brings the selection lists up to date; they are read right after it, so the order
        // matters.
        PrepareSelectionObjects(*d);
        const auto& lists = editing::FieldIndexOf(*d).selection;
        // These tags act on footnotes, the others on endnotes. 5058 belongs here because
        // converting to endnotes starts from footnotes, so the footnotes decide whether the
        // caption is plural.
        const bool footnotes = CommandIn(tag, {5058, 5063, 5080, 5085});
        const bool several = (footnotes ? lists.footnotes.size() : lists.endnotes.size()) > 1;
        static const std::pair<CommandId, const char*> kTexts[] = {
            {5057, "&Convert To Footnote"}, {5058, "&Convert To Endnote"}, {5063, "&Delete Footnote"},
            {5064, "&Delete Endnote"}, {5080, "&Select Footnote Reference"}, {5081, "&Select Endnote Reference"},
            {5085, "Se&lect Footnote"}, {5086, "Selec&t Endnote"}};
        for (auto [id, text] : kTexts)
            if (id == tag)
                caption = std::string(text) + (several ? "s" : "");
    } else if (tag == 5200) {
        item->SetDefault(true);
    } else if (tag == 6400) {
        caption = checkState() ? "&Hide" : "&Show";
    } else if (CommandIn(tag, {9240, 9243, 9246}) && d && d->ParagraphCount() > 0) {
        // The cursor's paragraph number is forced into range; the test for at least one paragraph
        // keeps the upper bound from falling below 0.
        const model::ParFormat& format = d->Paragraph(std::clamp(d->cursor.paragraph, 0, d->ParagraphCount() - 1))->format;
        const std::int32_t before = model::GetParFormatAttr(format, model::ParAttr::SpaceBefore);
        const std::int32_t after = model::GetParFormatAttr(format, model::ParAttr::SpaceAfter);
        bool second = false;
        if (tag == 9240) {
            second = before == 240;
        } else if (tag == 9243) {
            second = after == 240;
        } else if (before == after || (before != 240 && after != 240)) {
            second = before == 240 && after == 240;
            visible = true;
        } else {
            visible = false;
        }
        static const char* const kTexts[3][2] = {{"Add Spacing &Before", "Remove Spacing &Before"},
                                                 {"Add Spacing &After", "Remove Spacing &After"},
                                                 {"Add &Spacing Before && After", "Remove &Spacing Before && After"}};
        caption = WithKey(tag, kTexts[tag == 9240 ? 0 : tag == 9243 ? 1 : 2][second ? 1 : 0]);
    } else if (tag >= 12600 && tag <= 12602) {
        visible = host.LanguageHistoryListed();
    } else if (tag == 15000) {
        item->SetDefault(!menuBar && enabled && !host.PictureFormatDialogOpen());
    } else if ((tag >= 15050 && tag <= 15057) || tag == 15089) {
        visible = enabled;
    } else if (CommandIn(tag, {15100, 15103, 16121, 16122})) {
        item->SetBreak(2);
    }
    // The wrap and position pictures of a picture's menus are framed when their command holds.
    if ((tag >= 15081 && tag <= 15087) || (tag >= 15097 && tag <= 15105))
        checked = enabled && checkState();
    // A separate test because 16121 and 16122 have already matched the chain above for their
    // break. The nine tags form a grid of three by three, vertical first: 16125 is offset 5, so
    // vertical 1 and horizontal 2. Their caption is emptied.
    if (tag >= 16120 && tag <= 16128) {
        caption.clear();
        std::int32_t vertical = -1, horizontal = -1;
        if (enabled)
            GetCellAlignment(vertical, horizontal);
        checked = enabled && vertical == (tag - 16120) / 3 && horizontal == (tag - 16120) % 3;
    } else if (tag == 16150) {
        static const char* const kTexts[] = {"Delete Cells...", "Delete Columns", "Delete Rows",
                                             "Delete Table",    "Insert Table",   "Convert Text to Table"};
        // The selection kind picks the caption by position; a kind outside 0 to 5, or no document,
        // falls back to the first or to kind 0, which is the same text.
        const int kind = d ? editing::GetTableSelectionKind(*d) : 0;
        caption = kTexts[kind >= 0 && kind < 6 ? kind : 0];
    } else if (tag == 90400) {
        const std::vector<model::TDoc*> open = Shell().OpenDocuments();
        if (Shell().SideBySide()) {
            caption = "Close Side by Side";
        } else if (open.size() == 2) {
            // With exactly two documents open, the one that is not the target can be named. With
            // any other number, the caption ends in dots.
            model::TDoc* other = open[0] == d ? open[1] : open[0];
            caption = MenuStatesFill("View Side by Side With \"%s\"", {DoubleAmpersands(MenuStatesFileNameOf(other->fileName))});
        } else {
            caption = "View Side by Side With ...";
        }
        caption = WithKey(tag, caption);
    } else if (CommandIn(tag, {150200, 150202, 150222, 150224, 150225, 150226, 150350}) && d) {
        PrepareSelectionObjects(*d);
        const auto& lists = editing::FieldIndexOf(*d).selection;
        switch (tag) {
        case 150200: caption = CountCaption(SelectedPictures(*d).size(), "Pic&ture", "Pic&tures (%d)"); break;
        case 150202: caption = CountCaption(lists.dropCaps.size(), "Drop Cap", "Drop Caps (%d)"); break;
        case 150222: caption = CountCaption(lists.hyperlinks.size(), "&Hyperlink", "&Hyperlinks (%d)"); break;
        case 150224: caption = CountCaption(lists.footnotes.size(), "&Footnote", "&Footnotes (%d)"); break;
        case 150225: caption = CountCaption(lists.endnotes.size(), "&Endnote", "&Endnotes (%d)"); break;
        case 150226:
            caption = MenuStatesFill("&Footnotes (%d) && Endnotes (%d)", {Number(lists.footnotes.size()), Number(lists.endnotes.size())});
            break;
        case 150350: caption = CountCaption(lists.headings.size(), "Heading", "Headings (%d)"); break;
        }
    } else if (tag == 150201) {
        // Of the selected pictures, only those that are horizontal rules count here.
        std::size_t lines = 0;
        if (d) {
            PrepareSelectionObjects(*d);
            for (model::TShape* shape : SelectedPictures(*d))
                lines += shape->IsHorizontalRule() ? 1 : 0;
        }
        // The menu shows for one line at least; without a document it names one.
        caption = CountCaption(std::max<std::size_t>(lines, 1), "Horizon&tal Line", "Horizon&tal Lines (%d)");
    } else if ((tag == 150210 || tag == 150211) && d && d->ParagraphCount() > 0) {
        const model::ParFormat& format = d->Paragraph(std::clamp(d->cursor.paragraph, 0, d->ParagraphCount() - 1))->format;
        const model::TAutoList* list =
            model::ListFromHandle(static_cast<std::uint32_t>(model::GetParFormatAttr(format, model::ParAttr::List)));
        // The list is that of the cursor's paragraph, not of the whole selection. A paragraph
        // without a list takes the plain wording.
        const bool outline = list && list->GetListKind() == 2;
        caption = tag == 150210 ? (outline ? "Bulleted Outline &List" : "Bulleted &List")
                                : (outline ? "Numbered Outline &List" : "Numbered &List");
    } else if ((tag == 150220 || tag == 4900 || tag == 4930) && d) {
        PrepareSelectionObjects(*d);
        const auto& fields = editing::FieldIndexOf(*d).selection.fields;
        if (tag != 150220) {
            // The first selected field alone decides whether the field commands are shown.
            visible = !fields.empty() && IsUpdatableFieldKind(fields.front()->fieldCode);
        } else if (!fields.empty()) {
            const model::TField& first = *fields.front();
            std::string name;
            model::GetFieldDisplayName(first, name);
            // For these two kinds the name alone says little, so the field's first argument is
            // added in quotes.
            if (first.fieldCode == kStyleRefField || first.fieldCode == kPageRefField)
                name = MenuStatesFill("%s - \"%s\"", {name, WideToUtf8(FieldArgument(first.instruction))});
            // Several fields are named after the first one, with their number behind: "&Fields
            // (Page) (3)". With no field selected, the caption is left as it was.
            caption = fields.size() == 1 ? MenuStatesFill("&Field (%s)", {name})
                                         : MenuStatesFill("&Fields (%s) (%d)", {name, Number(fields.size())});
        }
    } else if ((tag == 5075 || tag == 5076) && d) {
        const int story = d->GetStoryOfParagraph(d->cursor.paragraph);
        // Inside a note the command leads back to the reference in the text, elsewhere to the
        // note, and the caption says which.
        const bool inNote = story == (tag == 5075 ? model::Story::Footnotes : model::Story::Endnotes);
        caption = tag == 5075 ? (inNote ? "&Go To Footnote Reference" : "&Go To Footnote")
                              : (inNote ? "&Go To Endnote Reference" : "&Go To Endnote");
    } else if (tag >= 15650 && tag <= 15653) {
        checked = false;
        if (enabled && d) {
            const model::TSection* section = d->GetSectionOfParagraph(d->cursor.paragraph);
            if (section)
                checked = tag - 15650 == section->format.breakKind;
        }
    } else if (tag == 150205) {
        visible = IsCommandEnabled(15050);
    } else if (tag == 150310 || tag == 150311) {
        visible = IsCommandEnabled(15650);
    } else if (tag == 150340) {
        const int count = Shell().DocumentBarSelectionCount();
        // A single selected document is not worth a group of its own, so the item appears from two
        // on.
        visible = count > 1;
        caption = MenuStatesFill("Se&lected Documents (%d)", {std::to_string(count)});
    }
    item->SetVisible(visible);
    item->SetChecked(checked);
    // An unchanged caption is not set again.
    if (caption != item->Caption())
        item->SetCaption(caption);
}

void TCommandManager::GetCellAlignment(std::int32_t& vertical, std::int32_t& horizontal) {
    // Both stay -1 when no paragraph in question lies in a table cell, which matches no alignment
    // item.
    vertical = horizontal = -1;
    model::TDoc* d = GetCommandTargetDoc();
    if (!d || d->ParagraphCount() == 0)
        return;
    bool first = true;
    auto take = [&](int par) {
        // Paragraphs outside tables and those that merely end a row have no cell alignment.
        // Skipping them keeps them from turning a uniform selection into a mixed one.
        if (par < 0 || par >= d->ParagraphCount() || !d->IsInTable(par) || d->IsRowEndParagraph(par))
            return;
        const model::TTableRow* row = d->GetRowProps(par);
        const int cell = d->GetCellIndex(par);
        // The cell index is checked against the row's record before it is used to read from the
        // cells.
        if (!row || cell < 0 || cell >= row->record.cellCount)
            return;
        const std::int32_t v = row->record.cells[cell].verticalAlign;
        const std::int32_t h = model::GetParFormatAttr(d->Paragraph(par)->format, model::ParAttr::Alignment);
        if (first) {
            vertical = v;
            horizontal = h;
            first = false;
            return;
        }
        // Each direction is judged apart. Cells aligned top left and top right keep one vertical
        // value but a mixed horizontal one. Once mixed, a direction stays so, since no real
        // alignment equals the marker.
        if (vertical != v)
            vertical = kMixedValue;
        if (horizontal != h)
            horizontal = kMixedValue;
    };
    // Without a selection, the cursor's paragraph alone counts.
    if (!d->HasSelection() || !d->selection) {
        take(d->cursor.paragraph);
        return;
    }
    const model::TCompoundFragment& selection = *d->selection;
    for (int r = 0; r < selection.Count(); ++r) {
        const model::DocRange& range = selection.GetRange(r);
        // Every paragraph of each range is looked at, so two differently aligned paragraphs within
        // one cell also make the horizontal value mixed.
        for (int p = range.start.paragraph; p <= range.end.paragraph; ++p)
            take(p);
    }
}

// ---- separators of generated lists

void TCommandManager::TidyMenuItemSeparators(TMenuItem* parent) {
    if (!parent)
        return;
    // TidyMenuSeparators works on plain entries, so the items' captions, tags and visibility are
    // copied, tidied, and compared with the real items afterwards.
    std::vector<MenuEntry> entries;
    for (int i = 0; i < parent->GetCount(); ++i) {
        const TMenuItem* item = parent->GetItem(i);
        entries.push_back({item->Caption(), item->Tag, item->Visible()});
    }
    std::vector<MenuEntry> kept = entries;
    TidyMenuSeparators(kept);
    // The tidy only removes separators: walk both lists together and free those it dropped.
    std::size_t k = 0;
    // The index moves on only past a kept item. Freeing one takes it out of the parent, which
    // brings the next item to the same index.
    for (int i = 0; i < parent->GetCount();) {
        TMenuItem* item = parent->GetItem(i);
        if (k < kept.size() && kept[k].caption == item->Caption() && kept[k].id == item->Tag) {
            ++k;
            ++i;
        } else {
            FreeMenuItem(item);
        }
    }
}

namespace {

// Walks every submenu of the bar; at each anchor, the items up to its end marker are freed and
// the list is inserted after it. True when an anchor was found.
template <typename Insert>
void RebuildLists(TMenuItem* parent, CommandId anchor, CommandId endMarker, Insert insert) {
    // Sub-menus come first, so an anchor is found at any depth before this level itself changes.
    for (int i = 0; i < parent->GetCount(); ++i)
        if (parent->GetItem(i)->GetCount() > 0)
            RebuildLists(parent->GetItem(i), anchor, endMarker, insert);
    bool found = false;
    int end = -1;
    // Walking backwards meets an end marker before the anchor it belongs to. On a first build
    // without a marker, end stays -1 and nothing is freed.
    for (int i = parent->GetCount() - 1; i >= 0; --i) {
        const CommandId tag = parent->GetItem(i)->Tag;
        if (tag == endMarker) {
            end = i;
        } else if (tag == anchor) {
            if (end > i)
                for (int j = end; j > i; --j)
                    FreeMenuItem(parent->GetItem(j));
            insert(parent, i + 1);
            end = -1;
            found = true;
        }
    }
    if (found)
        TCommandManager::TidyMenuItemSeparators(parent);
}

}  // namespace

void TCommandManager::UpdateFavouritesMenu(TMenu* menuBar) {
    // The work is done just when the flag asks for it, and the flag is cleared at the end, so
    // showing the menu again costs nothing until something sets it.
    if (!(flags & CommandFlag::RebuildFavourites) || !menuBar)
        return;
    MenuHost& host = MenuServices();
    // The list is kept as a member because the menu items refer to it by position, both while they
    // are built and when they are clicked.
    favourites = host.CollectFilesRecursive(host.FavouritesFolder(), u"*.desktop");
    RebuildLists(menuBar->Items(), 1250, 1251, [this](TMenuItem* parent, int index) { InsertFavouriteItems(parent, index); });
    flags &= ~static_cast<std::uint32_t>(CommandFlag::RebuildFavourites);
}

void TCommandManager::UpdateRecentMenu(TMenu* menuBar) {
    // While there is no dispatcher the flag stays set, so the list is built on a later call.
    if (!(flags & CommandFlag::RebuildRecentDocuments) || !menuBar || !MenuServices().DispatcherExists())
        return;
    RebuildLists(menuBar->Items(), 1300, 1301, [this](TMenuItem* parent, int index) { InsertRecentItems(parent, index); });
    flags &= ~static_cast<std::uint32_t>(CommandFlag::RebuildRecentDocuments);
}

void TCommandManager::UpdateWindowMenu(TMenu* menuBar) {
    if (!(flags & CommandFlag::RebuildWindowList) || !menuBar)
        return;
    RebuildLists(menuBar->Items(), 90300, 90301, [this](TMenuItem* parent, int index) { InsertWindowItems(parent, index); });
    flags &= ~static_cast<std::uint32_t>(CommandFlag::RebuildWindowList);
}

void TCommandManager::InsertFavouriteItems(TMenuItem* parent, int index) {
    if (!parent || favourites.empty())
        return;
    MenuHost& host = MenuServices();
    TComponent* owner = parent->Owner();
    std::u16string folder = host.FavouritesFolder();
    // The closing slash makes the prefix match whole folder names and leaves the relative paths
    // without a slash in front.
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    // The tree is built under a temporary parent, so it can be sorted by itself before its top
    // level moves into the real menu.
    TMenuItem holder(nullptr);
    for (std::size_t i = 0; i < favourites.size(); ++i) {
        std::u16string relative = favourites[i];
        if (relative.compare(0, folder.size(), folder) == 0)
            relative.erase(0, folder.size());
        TMenuItem* level = &holder;
        std::size_t start = 0;
        // Each part before a slash becomes a folder item, found again by caption or created.
        // "Work/Letters/plan.desktop" goes through Work, then Letters inside it, and leaves start
        // at the file name.
        for (std::size_t slash; (slash = relative.find(u'/', start)) != std::u16string::npos; start = slash + 1) {
            const std::string name = DoubleAmpersands(WideToUtf8(relative.substr(start, slash - start)));
            TMenuItem* found = nullptr;
            // Tag 1 marks a folder. Files have tags of 0 or below, so a file with the same caption
            // is not mistaken for one.
            for (int j = level->GetCount() - 1; j >= 0 && !found; --j)
                if (level->GetItem(j)->Tag == 1 && level->GetItem(j)->Caption() == name)
                    found = level->GetItem(j);
            if (!found) {
                found = MenuStatesNewItem(owner, name, 1);
                level->Add(found);
            }
            level = found;
        }
        // A path ending in a slash stands for a folder without files. Its "(Empty)" line has tag
        // 0, so UpdateMenuItem does not enable it again.
        if (start == relative.size()) {
            TMenuItem* empty = MenuStatesNewItem(owner, "(Empty)", 0);
            empty->SetEnabled(false);
            level->Add(empty);
            continue;
        }
        const std::u16string target = host.ResolveShortcut(favourites[i]);
        // The caption is the file name of the shortcut's target, or the shortcut's own name when
        // it cannot be resolved. The tag is the negated position in favourites: the entry at 5
        // gets -5.
        TMenuItem* leaf = MenuStatesNewItem(owner, DoubleAmpersands(MenuStatesFileNameOf(target.empty() ? relative.substr(start) : target)),
                                  -static_cast<CommandId>(i));
        leaf->OnClick = [this](TObject* sender) { FavouriteItemClick(dynamic_cast<TComponent*>(sender)); };
        level->Add(leaf);
    }
    // Folders before files, each by caption ignoring case, at every level.
    std::vector<TMenuItem*> pending{&holder};
    while (!pending.empty()) {
        TMenuItem* level = pending.back();
        pending.pop_back();
        std::vector<TMenuItem*> items;
        // The items are taken out of their level without being freed, sorted, and added back;
        // folders are then queued to get the same treatment.
        while (level->GetCount() > 0) {
            items.push_back(level->GetItem(0));
            level->Delete(0);
        }
        std::stable_sort(items.begin(), items.end(), [](const TMenuItem* a, const TMenuItem* b) {
            const bool folderA = a->Tag == 1, folderB = b->Tag == 1;
            if (folderA != folderB)
                return folderA;
            return CompareTextW(Utf8ToWide(a->Caption()), Utf8ToWide(b->Caption())) < 0;
        });
        for (TMenuItem* item : items) {
            level->Add(item);
            if (item->Tag == 1)
                pending.push_back(item);
        }
    }
    // The list is framed by separators and closed by a hidden marker, up to which RebuildLists
    // frees it next time. Surplus separators are tidied there.
    holder.Insert(0, MenuStatesNewItem(owner, "-", 0));
    holder.Add(MenuStatesNewItem(owner, "-", 0));
    TMenuItem* marker = MenuStatesNewItem(owner, "?", 1251);
    marker->SetVisible(false);
    holder.Add(marker);
    for (int i = 0; holder.GetCount() > 0; ++i) {
        TMenuItem* item = holder.GetItem(0);
        holder.Delete(0);
        // Moves the finished top level into the menu in order, leaving the temporary parent empty
        // when it is destroyed.
        parent->Insert(index + i, item);
    }
}

void TCommandManager::FavouriteItemClick(TComponent* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    // Folder items have tag 1 and are refused, as is a position beyond the present list.
    if (!item || item->Tag > 0 || static_cast<std::size_t>(-item->Tag) >= favourites.size())
        return;
    const std::u16string target = MenuServices().ResolveShortcut(favourites[static_cast<std::size_t>(-item->Tag)]);
    // The target is resolved again at the click, and the event is played only when the document
    // did open.
    if (!target.empty() && Shell().OpenPath(target))
        MenuServices().PlayEvent(2020);
}

void TCommandManager::InsertRecentItems(TMenuItem* parent, int index) {
    const std::vector<std::u16string> recent = MenuServices().RecentDocuments();
    if (!parent || recent.empty())
        return;
    TComponent* owner = parent->Owner();
    auto run = [this](TObject* sender) { MenuItemClick(dynamic_cast<TComponent*>(sender)); };
    // Everything is inserted at the same index, so the code runs from the bottom up. The menu then
    // reads: separator, documents, separator, Remove Obsolete, Remove All, separator, hidden
    // marker.
    TMenuItem* marker = MenuStatesNewItem(owner, "?", 1301);
    marker->SetVisible(false);
    parent->Insert(index, marker);
    parent->Insert(index, MenuStatesNewItem(owner, "-", 0));
    TMenuItem* all = MenuStatesNewItem(owner, "Remove All", 343);
    all->OnClick = run;
    parent->Insert(index, all);
    TMenuItem* obsolete = MenuStatesNewItem(owner, "Remove Obsolete", 340);
    obsolete->OnClick = run;
    parent->Insert(index, obsolete);
    parent->Insert(index, MenuStatesNewItem(owner, "-", 0));
    // From last to first, so that the first document of the list ends up on top. As with
    // favourites, the tag is the negated position.
    for (int i = static_cast<int>(recent.size()) - 1; i >= 0; --i) {
        const std::u16string shown = MenuServices().ShortenPathForDisplay(recent[static_cast<std::size_t>(i)]);
        TMenuItem* entry = MenuStatesNewItem(owner, DoubleAmpersands(WideToUtf8(shown)), -i);
        entry->OnClick = [this](TObject* sender) { RecentItemClick(dynamic_cast<TComponent*>(sender)); };
        parent->Insert(index, entry);
    }
    parent->Insert(index, MenuStatesNewItem(owner, "-", 0));
    TidyMenuItemSeparators(parent);
}

void TCommandManager::RecentItemClick(TComponent* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    const std::vector<std::u16string> recent = MenuServices().RecentDocuments();
    // The list is fetched anew at the click, so the position is checked against its present
    // length.
    if (!item || item->Tag > 0 || static_cast<std::size_t>(-item->Tag) >= recent.size())
        return;
    // Opened as the file it is, any format, and recorded again at the top of the list; it is no
    // safe copy being restored (that would make Save ask for a new name).
    if (Shell().OpenDocument(recent[static_cast<std::size_t>(-item->Tag)], 7, 0))
        MenuServices().PlayEvent(2020);
}

void TCommandManager::InsertWindowItems(TMenuItem* parent, int index) {
    const std::vector<model::TDoc*> open = Shell().OpenDocuments();
    if (!parent || open.empty())
        return;
    TComponent* owner = parent->Owner();
    model::TDoc* active = docwindow::ActiveDocument();
    auto run = [this](TObject* sender) { MenuItemClick(dynamic_cast<TComponent*>(sender)); };
    TMenuItem* marker = MenuStatesNewItem(owner, "?", 90301);
    marker->SetVisible(false);
    parent->Insert(index, marker);
    parent->Insert(index, MenuStatesNewItem(owner, "-", 0));
    const int count = static_cast<int>(open.size());
    // At most nine windows are listed, as their access keys are single digits from 1 to 9.
    const int numbered = std::min(9, count);
    if (count > 9) {
        TMenuItem* other = MenuStatesNewItem(owner, "O&ther...", 90100);
        other->OnClick = run;
        // "Other..." is checked when the active document is not among the first nine: the search
        // then ends at the tenth position, which exists because there are more than nine.
        other->SetChecked(std::find(open.begin(), open.begin() + 9, active) == open.begin() + 9);
        parent->Insert(index, other);
    }
    for (int i = numbered - 1; i >= 0; --i) {
        model::TDoc* document = open[static_cast<std::size_t>(i)];
        const std::u16string shown = MenuServices().ShortenPathForDisplay(MenuServices().DocumentCaption(*document));
        // The first window reads "&1" plus its name and has tag 90105, the ninth has 90113. Unlike
        // the recent documents, these tags are commands and go to MenuItemClick.
        TMenuItem* entry = MenuStatesNewItem(owner, "&" + std::to_string(i + 1) + " " + DoubleAmpersands(WideToUtf8(shown)), 90105 + i);
        entry->OnClick = run;
        entry->SetChecked(document == active);
        parent->Insert(index, entry);
    }
    parent->Insert(index, MenuStatesNewItem(owner, "-", 0));
    TidyMenuItemSeparators(parent);
}

CommandBarPort::Counts SelectionBannerCounts() {
    CommandBarPort::Counts counts;
    // Without a document or paragraphs, the counts are returned as they were constructed.
    model::TDoc* d = CommandManager().GetCommandTargetDoc();
    if (!d || d->ParagraphCount() == 0)
        return counts;
    counts.documentOpen = true;
    // The old lists are discarded first, so the counts describe the selection as it is now.
    editing::InvalidateSelectionLists(*d);
    const auto& lists = editing::CollectSelectionObjects(*d, editing::kAnyFieldCode);
    counts.hyperlinks = static_cast<int>(lists.hyperlinks.size());
    counts.footnotes = static_cast<int>(lists.footnotes.size());
    counts.endnotes = static_cast<int>(lists.endnotes.size());
    counts.dropCaps = static_cast<int>(lists.dropCaps.size());
    for (const model::TShape* shape : SelectedPictures(*d))
        ++(shape->IsHorizontalRule() ? counts.lines : counts.pictures);
    const model::ParFormat& format = d->Paragraph(std::clamp(d->cursor.paragraph, 0, d->ParagraphCount() - 1))->format;
    const model::TAutoList* list =
        model::ListFromHandle(static_cast<std::uint32_t>(model::GetParFormatAttr(format, model::ParAttr::List)));
    // Both flags get the same value, from the list of the cursor's paragraph: true when its kind
    // is 2, the outline kind that UpdateMenuItem also tests.
    counts.bulletedOutline = counts.numberedOutline = list && list->GetListKind() == 2;
    return counts;
}

}  // namespace commands
