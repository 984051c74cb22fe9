/*
 * Lists a document's bookmarks in a side panel and a modal chooser, and turns the user's choices
 * into undoable edits. Panel commands arrive through BookmarkPanelCommand, or a double click, act
 * on the active document and the selected rows, then record in the document's SidePanelView which
 * bookmark to show and request a refresh. Bookmarks and hyperlinks are fields found through the
 * field index, so edits that touch them mark the index dirty and readers rebuild it before
 * looking. Undo grouping works by comparing operation serials before and after a step. The chooser
 * edits nothing in the text; it gives back a name that its caller uses.
 */
#include "panels/BookmarkFrm.h"

#include <algorithm>
#include <array>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "editing/Bookmarks.h"
#include "editing/EditingEntry.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "editing/Hyperlinks.h"
#include "editing/UndoHistory.h"
#include "framework/controls/ControlServices.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/forms/DlgButtons.h"
#include "framework/forms/Hints.h"
#include "framework/controls/StdCtrls.h"
#include "framework/controls/StrEdit.h"
#include "framework/Utf8.h"
#include "layout/Lines.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/CompoundFragment.h"
#include "model/FieldInstructions.h"
#include "panels/ControlBrd.h"
#include "panels/PanelPages.h"
#include "platform/Keyboard.h"
#include "platform/Nls.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "framework/base/Utils.h"

// The panel has no factory because the lambda in RegisterBookmarksPage constructs it with its
// board as owner. The form does have one, and ChooseBookmark registers its class before creating
// it.
const TClass panels::TBookmarkPanelClass{"TBookmarkPanel", &TListBoxExClass, nullptr, {}, {}, {}};
const TClass panels::TBookmarkFormClass{"TBookmarkForm", &TStdDlgFormClass,
                                        &CreateComponent<panels::TBookmarkForm>, {}, {}, {}};

namespace panels {

namespace {

using model::TDoc;
using model::TField;

// Sorted, as the name checks search them.
constexpr std::array<char16_t, 59> kSeparators = {
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x10, 0x12, 0x13, 0x14,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x3A, 0x3B, 0x3C,
    0x3D, 0x3E, 0x3F, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x7B, 0x7C, 0x7D, 0x7E, 0x00A1, 0x00A9, 0x00AB,
    0x00AE, 0x00BB, 0x00BF, 0x201C, 0x201D, 0x201E, 0x2026, 0x20AC, 0x2122};
constexpr std::array<char16_t, 10> kQuotes = {0x0022, 0x0027, 0x0060, 0x00AC, 0x00BB,
                                              0x2018, 0x2019, 0x201C, 0x201D, 0x201E};
constexpr char16_t kReservedName[] = u"_PictureBullets";
// A bit in TOperation::flags, combined with the others by ContinueLastOperation so that flags
// already set survive.
constexpr int kOperationContinues = 4;

bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    // CompareStringW can call strings of different lengths equal, for example when one spells an
    // accented letter with a combining mark. Such names count as different here. Case is folded by
    // the user's locale, not by code unit.
    if (a.size() != b.size())
        return false;
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                          static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

// Marks the operation recorded last to undo with the one before it, when an operation was
// recorded since serial.
void ContinueLastOperation(TDoc& document, std::int32_t serial) {
    // An unchanged serial means the step recorded nothing. Flagging the last operation then would
    // tie an older, unrelated edit to the one before it.
    if (document.GetLastOperationSerial() == serial)
        return;
    if (editing::TOperation* last = editing::LastOperation(document))
        last->flags |= kOperationContinues;
}

// Set by the panel's constructor and cleared by its destructor; it does not own the panel. Null
// means there is no page, and BookmarkPanelCommand then declines every id.
TBookmarkPanel* bookmarkFrmThePanel = nullptr;

void GoToSelectedBookmark(TBookmarkPanel& panel) {
    TDoc* document = docwindow::ActiveDocument();
    const std::vector<TField*> chosen = panel.SelectedBookmarks();
    if (!panel.Ready || !document || chosen.empty())
        return;
    // A running highlight holds a saved cursor and selection of its own, so it is settled before
    // the jump moves the cursor.
    if (document->highlight.state != 0)
        document->AcceptTemporaryHighlight(true);
    // With several rows selected the jump goes to the first in row order.
    editing::GoToBookmark(*document, chosen.front()->instruction, false, nullptr);
    docwindow::FocusDocumentWindow(*document);
}

void RenameSelectedBookmark(TBookmarkPanel& panel) {
    ControlServices().UpdateUI();
    TDoc* document = docwindow::ActiveDocument();
    const std::vector<TField*> chosen = panel.SelectedBookmarks();
    if (!document || chosen.size() != 1)
        return;
    TField* bookmark = chosen.front();
    // Copied, not referenced: the rename changes the field's instruction, and the old name is
    // still needed for the comparison below.
    const std::u16string old = bookmark->instruction;
    std::u16string name = old;
    StrEditMaxLength = kBookmarkNameLength;
    // The dialog checks entries through ValidateBookmarkRename, which explains a refusal to the
    // user itself. Cancelling leaves the document untouched.
    if (!ShowStringEditDialog(name, "Rename bookmark",
                              [&panel](const std::u16string& text) { return ValidateBookmarkRename(panel, text); }))
        return;
    if (name == old)
        return;
    // The question is passed as a callback because RenameBookmark knows only after the rename
    // whether hyperlinks lead to the old name. Without such links the user is not asked; a result
    // other than 6 leaves them as they are.
    RenameBookmark(*document, *bookmark, name, [] {
        return ShowOptionalMessage(
                   "The bookmark that you just renamed was the target of one or several hypertext links present in "
                   "this document. As a consequence, these hyperlinks are now inoperative.\r\rWould you like "
                   "Quillora to update these hypertext links so that in the future they use the renamed bookmark "
                   "as a target?",
                   3, 45) == 6;
    });
    SidePanelView& view = ViewOf(*document);
    view.bookmark = bookmark;
    // The complement stores the top row as a negative number, 0 as -1 and 5 as -6, which keeps it
    // apart from the plain index the click handler stores. The max stops a negative index from
    // turning into a plain one.
    view.bookmarksTop = ~std::max(panel.GetTopIndex(), 0);
    editing::CheckBrokenBookmarkLinks(*document);
    RequestCommandRefresh();
}

void DeleteSelectedBookmarks(TBookmarkPanel& panel) {
    ControlServices().UpdateUI();
    TDoc* document = docwindow::ActiveDocument();
    if (!document || panel.Placeholder)
        return;
    // Asked before the deletion, while the rows and the selection still describe the bookmarks
    // that are there.
    const void* keep = panel.ObjectKeptAfterDeletion();
    // The names are copied out first because deleting works by name, and the field pointers need
    // not outlive the edits.
    std::vector<std::u16string> names;
    for (TField* bookmark : panel.SelectedBookmarks())
        names.push_back(bookmark->instruction);
    DeleteBookmarks(*document, names);
    SidePanelView& view = ViewOf(*document);
    view.bookmark = keep;
    view.bookmarksTop = ~std::max(panel.GetTopIndex(), 0);
    editing::CheckBrokenBookmarkLinks(*document);
    RequestCommandRefresh();
}

}  // namespace

bool IsBookmarkSeparator(char16_t c) { return std::binary_search(kSeparators.begin(), kSeparators.end(), c); }

bool IsBookmarkQuote(char16_t c) { return std::find(kQuotes.begin(), kQuotes.end(), c) != kQuotes.end(); }

std::u16string ReplaceBookmarkCharacters(std::u16string name, bool separators) {
    // One code unit is replaced by one, so the length never changes. "Bob's notes" becomes "Bob_s
    // notes" with the quote set alone and "Bob_s_notes" with both sets.
    for (char16_t& c : name)
        if (IsBookmarkQuote(c) || (separators && IsBookmarkSeparator(c)))
            c = u'_';
    return name;
}

std::string BookmarkRenameProblem(const std::u16string& name, const std::vector<std::u16string>& others,
                                  bool& reserved) {
    // Cleared first, so that the caller's flag is true only when the reserved name is the reason
    // for the refusal.
    reserved = false;
    // This test has to come first, since the digit test below reads name[0].
    if (name.empty())
        return "This value cannot be blank.";
    if (SameNameIgnoringCase(name, kReservedName)) {
        reserved = true;
        return "\"" + WideToUtf8(name) + "\" is a reserved bookmark name. Please choose another name.";
    }
    if (name[0] >= u'0' && name[0] <= u'9')
        return "Bookmark names must begin with a letter.";
    // Names are compared in the form they have after quotes are replaced: "Bob's" is refused when
    // another bookmark is called "bob_s".
    const std::u16string cleaned = ReplaceBookmarkCharacters(name, false);
    for (const std::u16string& other : others)
        if (SameNameIgnoringCase(other, cleaned))
            return "Bookmark \"" + WideToUtf8(cleaned) + "\" already exists. Please choose another name.";
    return {};
}

std::vector<TField*> HyperlinksToBookmark(TDoc& document, const std::u16string& name) {
    // The index may be stale after an edit such as the rename that precedes this call, so it is
    // rebuilt before its objects are read.
    editing::RebuildFieldIndex(document);
    std::vector<TField*> links;
    for (const editing::IndexedObject& object : editing::FieldIndexOf(document).objects) {
        TField* field = object.field;
        if (!field || field->kind != model::FieldKind::Field || field->fieldCode != model::FieldCode::Hyperlink)
            continue;
        std::u16string address, bookmark;
        model::ParseHyperlinkArgs(field->instruction, address, bookmark);
        // A link with an address leads to another place even if its bookmark part has the same
        // name, so it is left out.
        if (address.empty() && SameNameIgnoringCase(bookmark, name))
            links.push_back(field);
    }
    return links;
}

std::u16string RenameBookmark(TDoc& document, TField& bookmark, const std::u16string& newName,
                              const std::function<bool()>& askUpdate) {
    const std::u16string old = bookmark.instruction;
    // Cleaning comes before the comparison with the old name. Typing "My notes" for a bookmark
    // called "My_notes" gives the same name, so nothing is recorded and the result is empty. A
    // cleaned name of 45 units keeps its first 40.
    const std::u16string name = ReplaceBookmarkCharacters(newName, true).substr(0, kBookmarkNameLength);
    if (name == old || name.empty())
        return {};
    // The override gives the operation the bookmark kind instead of that of a field code edit. It
    // is reset right after the call so that later operations keep their own kinds.
    document.operationKindOverride = static_cast<std::uint8_t>(editing::OperationKind::FormatBookmarks);
    editing::EditFieldCodeArguments arguments;
    arguments.object = &bookmark;
    arguments.text = name;
    document.PerformOperation(editing::EditAction::EditFieldCode, &arguments);
    document.operationKindOverride = editing::kNoKindOverride;
    editing::MarkFieldIndexDirty(document);
    // Links are searched by the old name, since their instructions still carry it after the
    // bookmark itself has changed.
    const std::vector<TField*> links = HyperlinksToBookmark(document, old);
    if (!links.empty() && askUpdate && askUpdate()) {
        TDoc::BeginEdit(&document);
        // All links are edited inside this one operation, so a single undo restores them together.
        // The rename stays a separate step, since the two are not joined by ContinueLastOperation.
        auto* operation = new editing::TOperation(document, editing::OperationKind::FormatHyperlinks);
        for (TField* link : links) {
            std::u16string address, target, tip;
            // The tip is read back so that the rebuilt instruction keeps it; only the target
            // changes. The address is written empty because HyperlinksToBookmark returns only
            // links without one.
            model::ParseHyperlinkArgs(link->instruction, address, target, &tip);
            editing::EditFieldCode(document, link, model::BuildFieldHyperlink(u"", name, tip));
        }
        document.EndOperation();
        // The current cursor is handed to the post actions before they are applied, as the link
        // edits are not meant to move the user elsewhere.
        document.GetPostActions().cursor = document.cursor;
        document.ApplyPostActions();
        document.CommitOperation(operation);
        TDoc::EndEdit();
        editing::MarkFieldIndexDirty(document);
    }
    return name;
}

void DeleteBookmarks(TDoc& document, const std::vector<std::u16string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Taken anew for each name, so that ContinueLastOperation can tell whether this very
        // removal recorded an operation.
        const std::int32_t serial = document.GetLastOperationSerial();
        document.operationKindOverride = static_cast<std::uint8_t>(editing::OperationKind::FormatBookmarks);
        editing::RemoveBookmarkArguments arguments;
        arguments.name = WideToUtf8(names[i]);
        document.PerformOperation(editing::EditAction::RemoveBookmark, &arguments);
        document.operationKindOverride = editing::kNoKindOverride;
        // The first removal starts the group and is not tied to what came before it. With three
        // names the second and third operations carry the flag, so one undo brings back all three.
        if (i > 0)
            ContinueLastOperation(document, serial);
    }
    editing::MarkFieldIndexDirty(document);
}

void LinkSelectionToBookmark(TDoc& document, const std::u16string& name) {
    // Two serials are kept, one before the old links are deactivated and one after. If they go
    // from 10 to 11 and the insertion makes it 12, operation 12 is tied to 11. If the selection
    // held no links, both are 10 and the insertion stands alone instead of being joined to an
    // earlier edit.
    const std::int32_t before = document.GetLastOperationSerial();
    document.operationKindOverride = static_cast<std::uint8_t>(editing::OperationKind::FormatHyperlinks);
    document.PerformOperation(editing::EditAction::DeactivateSelectedHyperlinks, nullptr);
    document.operationKindOverride = editing::kNoKindOverride;
    const std::int32_t serial = document.GetLastOperationSerial();
    editing::InsertHyperlinkArguments arguments;
    arguments.instruction = model::BuildFieldHyperlink(u"", name, u"");
    document.PerformOperation(editing::EditAction::InsertHyperlink, &arguments);
    if (serial != before)
        ContinueLastOperation(document, serial);
    editing::MarkFieldIndexDirty(document);
}

// ---- The panel

TBookmarkPanel::TBookmarkPanel(TComponent* owner) : TListPagePanel(owner, 4533) {
    // The newest panel becomes the one that commands act on. The destructor clears the pointer
    // only if it still refers to the panel being destroyed, so a newer one stays reachable.
    bookmarkFrmThePanel = this;
    OnDblClick = [this](TObject*) { GoToSelectedBookmark(*this); };
    OnClick = [this](TObject*) {
        TDoc* document = docwindow::ActiveDocument();
        const int row = GetItemIndex();
        // The placeholder row stands for no bookmark, and the index can be -1 or beyond the rows,
        // so nothing is remembered then. The command refresh below is requested all the same.
        if (document && !Placeholder && row >= 0 && row < static_cast<int>(Rows.size())) {
            SidePanelView& view = ViewOf(*document);
            view.bookmark = Rows[static_cast<std::size_t>(row)].object;
            view.bookmarksTop = GetTopIndex();
        }
        RequestCommandRefresh();
    };
}

TBookmarkPanel::~TBookmarkPanel() {
    if (bookmarkFrmThePanel == this)
        bookmarkFrmThePanel = nullptr;
}

// In a paragraph of length 10 an empty range at offset 5 becomes 4 to 6; if 5 begins a line it
// becomes 5 to 6. At offset 9, just before the end mark, it becomes 8 to 9. In an empty paragraph
// it stays empty. A range that already holds text is left as it is.
void WidenPointBookmark(TDoc& document, model::DocRange& range) {
    if (!model::IsRangeEmpty(range))
        return;
    // Widened back only on its own line: a character at the end of the line above would show
    // the highlight far from the bookmark.
    model::DocPosition start = range.start;
    // Stays false when the position cannot be laid out or has no line; the range is then widened
    // back as usual.
    bool lineStart = false;
    if (document.EnsurePositionLaidOut(start, false))
        if (const layout::TLine* line = layout::LineAt(*document.Paragraph(start.paragraph), start.line))
            lineStart = line->CharOffset == start.offset;
    if (range.start.offset > 0 && !lineStart)
        --range.start.offset;
    // The paragraph's end mark is no character to show.
    if (range.end.offset < document.ParLength(range.end.paragraph) - 1)
        ++range.end.offset;
}

bool TBookmarkPanel::HoverRange(TDoc& document, int row, model::DocRange& shown, model::DocPosition& at) {
    // The row is not checked here, so the caller must pass one that exists and stands for a
    // bookmark.
    const auto& bookmark = *static_cast<const TField*>(Rows[static_cast<std::size_t>(row)].object);
    if (!editing::GetFieldRange(document, bookmark, shown))
        return false;
    // Taken before widening, so the position given back is the bookmark's own and not the
    // character before it.
    at = shown.start;
    WidenPointBookmark(document, shown);
    return true;
}

TBookmarkPanel* BookmarkPanel() { return bookmarkFrmThePanel; }

bool ValidateBookmarkRename(TBookmarkPanel& panel, const std::u16string& name) {
    std::vector<std::u16string> others;
    const int selected = panel.GetItemIndex();
    // The current row is left out, otherwise a bookmark would clash with itself and a change of
    // case alone, "intro" to "Intro", would be refused.
    for (int i = 0; i < static_cast<int>(panel.Rows.size()); ++i)
        if (i != selected)
            others.push_back(panel.Rows[static_cast<std::size_t>(i)].text);
    bool reserved = false;
    const std::string problem = BookmarkRenameProblem(name, others, reserved);
    if (problem.empty())
        return true;
    ShowInfoMessage(problem);
    return false;
}

void HighlightBookmark(TDoc& document, TField* bookmark) {
    ViewOf(document).bookmark = bookmark;
    RequestCommandRefresh();
}

// True means the id belongs to this page, even when nothing could be done, for example without a
// document or with two bookmarks selected for 4536. Ids 4534 and 4535, which the chooser's sort
// buttons send, are not handled here.
bool BookmarkPanelCommand(int command) {
    TBookmarkPanel* panel = bookmarkFrmThePanel;
    if (!panel)
        return false;
    TDoc* document = docwindow::ActiveDocument();
    switch (command) {
    case 4530: GoToSelectedBookmark(*panel); return true;
    case 4532: RenameSelectedBookmark(*panel); return true;
    case 4533: DeleteSelectedBookmarks(*panel); return true;
    case 4536: {
        const std::vector<TField*> chosen = panel->SelectedBookmarks();
        if (!document || chosen.size() != 1)
            return true;
        LinkSelectionToBookmark(*document, chosen.front()->instruction);
        ViewOf(*document).bookmark = chosen.front();
        RequestCommandRefresh();
        return true;
    }
    default: return false;
    }
}

// ---- The chooser

void TBookmarkForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    NameEdt = dynamic_cast<TEdit*>(FindComponent(this, "NameEdt"));
    NameLstBx = dynamic_cast<TListBox*>(FindComponent(this, "NameLstBx"));
    NBtn = dynamic_cast<TRadioButton*>(FindComponent(this, "NBtn"));
    LBtn = dynamic_cast<TRadioButton*>(FindComponent(this, "LBtn"));
    // The handlers are attached only when all four controls were found, so they need not expect a
    // partly loaded form.
    if (!NameEdt || !NameLstBx || !NBtn || !LBtn)
        return;
    NameEdt->LinkedListBox = NameLstBx;
    NameEdt->OnChange = [this](TObject*) { NameEdtChange(); };
    NameLstBx->OnClick = [this](TObject*) { NameLstBxClick(); };
    // The list box passes itself as sender, by which DlgButtonClick tells a double click from a
    // dialog button.
    NameLstBx->OnDblClick = [this](TObject* sender) { DlgButtonClick(sender); };
    NBtn->OnClick = [this](TObject*) { SortClick(); };
    LBtn->OnClick = [this](TObject*) { SortClick(); };
}

void TBookmarkForm::FillBookmarkList(const std::u16string& name) {
    if (!Document || !NameLstBx)
        return;
    // Read the flag the other way round: false while code changes the controls, true when the
    // handlers may react. The early return above comes before it is cleared, so the handlers are
    // never left switched off.
    Updating = false;
    editing::RebuildFieldIndex(*Document);
    NameLstBx->Items.Clear();
    const bool byName = commands::Shell().Option(commands::CommandOption::BookmarksByName) != 0;
    std::vector<std::u16string> names;
    for (const PageRow& row : BookmarkRows(*Document, byName))
        names.push_back(row.text);
    for (const std::u16string& listed : names)
        NameLstBx->Items.AddWide(listed);
    if (!names.empty()) {
        const auto found = std::find(names.begin(), names.end(), name);
        // The match is exact. An empty name, as ChooseBookmark passes on opening, is not found and
        // selects row 0.
        NameLstBx->SetItemIndex(found == names.end() ? 0 : static_cast<int>(found - names.begin()));
    }
    if (ButtonRow)
        if (TDlgButton* ok = ButtonRow->Button(dbOk))
            ok->SetEnabled(!names.empty());
    Updating = true;
}

void TBookmarkForm::NameEdtChange() {
    if (!Updating || !NameEdt || !NameLstBx)
        return;
    const std::u16string typed = NameEdt->GetTextW();
    if (typed.empty())
        return;
    for (int i = 0; i < NameLstBx->Items.Count(); ++i) {
        const std::u16string item = NameLstBx->Items.GetWide(i);
        // Case is ignored and the list order decides: "ch" brings "Chapter1" to the top before a
        // later "chapter2".
        if (item.size() >= typed.size() && SameNameIgnoringCase(item.substr(0, typed.size()), typed)) {
            NameLstBx->SetTopIndex(i);
            return;
        }
    }
}

void TBookmarkForm::NameLstBxClick() {
    if (!Updating || !NameLstBx || !NameEdt)
        return;
    const int index = NameLstBx->GetItemIndex();
    if (index < 0)
        return;
    // Without this, putting the name into the edit could run NameEdtChange and scroll the list
    // under the user's click.
    Updating = false;
    NameEdt->SetTextW(NameLstBx->Items.GetWide(index));
    Updating = true;
}

void TBookmarkForm::SortClick() {
    if (!Updating || !Document || !NBtn)
        return;
    // The command runs before the refill because FillBookmarkList reads the sort option anew and
    // does not look at the buttons.
    commands::CommandManager().ExecuteCommand(NBtn->Checked() ? 4534 : 4535);
    const int index = NameLstBx->GetItemIndex();
    // Saved before the refill clears the list, so that the same bookmark is selected again at its
    // new row.
    const std::u16string selected = index >= 0 ? NameLstBx->Items.GetWide(index) : std::u16string();
    editing::MarkFieldIndexDirty(*Document);
    FillBookmarkList(selected);
    NameEdtChange();
}

void TBookmarkForm::DlgButtonClick(TObject* button) {
    if (button == NameLstBx && NameEdt) {
        // A double click closes the form here with the edit's text, without going through
        // OkAccepted.
        Chosen = NameEdt->GetTextW();
        ModalResult = mrOk;
        return;
    }
    TStdDlgForm::DlgButtonClick(button);
}

bool TBookmarkForm::OkAccepted() {
    // A missing edit counts as empty text and returns in the branch below, so the code after it
    // can use NameEdt without a test.
    const std::u16string typed = NameEdt ? NameEdt->GetTextW() : std::u16string();
    if (typed.empty()) {
        ShowInfoMessage("This value cannot be blank.");
        if (NameEdt && NameEdt->HasWindow())
            NameEdt->TakeFocus();
        return false;
    }
    // Unlike the scrolling while typing, this needs the whole name with the same case: "chapter1"
    // does not pick "Chapter1".
    bool listed = false;
    for (int i = 0; NameLstBx && i < NameLstBx->Items.Count() && !listed; ++i)
        listed = NameLstBx->Items.GetWide(i) == typed;
    if (!listed) {
        ShowInfoMessageFmt("The \"%s\" bookmark could not be found in this document.", typed);
        if (NameEdt->HasWindow())
            NameEdt->TakeFocus();
        return false;
    }
    Chosen = typed;
    return true;
}

bool ChooseBookmark(TDoc& document, std::u16string& name) {
    RegisterStdControls();
    RegisterClass(TBookmarkFormClass);
    std::unique_ptr<TBookmarkForm> form(CreateForm<TBookmarkForm>(nullptr));
    if (!form->NameLstBx)
        return false;
    form->Document = &document;
    const bool byName = commands::Shell().Option(commands::CommandOption::BookmarksByName) != 0;
    // Checking a button may call SortClick, which would run a sort command just because the
    // chooser opened. The flag holds it off.
    form->Updating = false;
    (byName ? form->NBtn : form->LBtn)->SetChecked(true);
    form->Updating = true;
    form->FillBookmarkList({});
    // The name field starts with the highlighted bookmark, so that OK on the opened chooser picks
    // what it shows instead of refusing an empty name.
    form->NameLstBxClick();
    // The caller's name is written only on success, so it keeps its value when the chooser is
    // cancelled.
    if (form->RunModal() != mrOk || form->Chosen.empty())
        return false;
    name = form->Chosen;
    return true;
}

void RegisterBookmarksPage() {
    RegisterListPage(
        kBookmarksPage, [](TControlBoard& owner) -> TListPagePanel* { return new TBookmarkPanel(&owner); },
        BuildBookmarksPage);
}

}  // namespace panels
