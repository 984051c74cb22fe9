/*
 * Lets the user go to, change and delete the active document's index entries from a list whose
 * rows carry the fields themselves. Commands arrive by id through IndexPanelCommand or from a
 * double click, and changes run as document operations, after which the field index is marked
 * dirty. What has to survive a rebuild of the list is kept per document in its SidePanelView: the
 * remembered entry and the top row. A top row stored as its bitwise complement, thus negative,
 * asks the next build to scroll to the remembered entry.
 */
#include "panels/IndexPanel.h"

#include <algorithm>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "editing/EditingEntry.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "framework/controls/ControlServices.h"
#include "layout/Lines.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "panels/ControlBrd.h"
#include "panels/PanelPages.h"

// There is no creator function here; the panel is made by the factory given to RegisterListPage.
const TClass panels::TIndexPanelClass{"TIndexPanel", &TListBoxExClass, nullptr, {}, {}, {}};

namespace panels {

namespace {

using model::TDoc;
using model::TField;

// Set by the constructor and cleared by the destructor; it is how commands find the panel, and
// null means the page does not exist.
TIndexPanel* indexPanelThePanel = nullptr;

// Whether a line of the laid-out paragraph starts at offset (an unknown layout counts as no).
bool LineStartsAt(TDoc& document, const model::DocPosition& at) {
    const model::TPar* par = document.Paragraph(at.paragraph);
    if (!par || !par->IsLaidOut())
        return false;
    for (int i = 0; i < par->LineCount(); ++i)
        if (const layout::TLine* line = layout::LineAt(*par, i); line && line->CharOffset == at.offset)
            return true;
    return false;
}

}  // namespace

void DeleteIndexEntries(TDoc& document, const std::vector<TField*>& entries) {
    if (entries.empty())
        return;
    // The override applies to this one operation and is reset straight after, so later operations
    // get their own kind.
    document.operationKindOverride = static_cast<std::uint8_t>(editing::OperationKind::Index);
    editing::RemoveObjectsArguments remove;
    remove.objects = entries;
    document.PerformOperation(editing::EditAction::RemoveObjects, &remove);
    document.operationKindOverride = editing::kNoKindOverride;
    editing::MarkFieldIndexDirty(document);
}

void ChangeIndexEntryCode(TDoc& document, TField& entry, const std::u16string& code) {
    editing::EditFieldCodeArguments arguments;
    arguments.object = &entry;
    arguments.text = code;
    document.PerformOperation(editing::EditAction::EditFieldCode, &arguments);
    editing::MarkFieldIndexDirty(document);
}

bool IndexEntryPreviewRange(TDoc& document, const TField& entry, model::DocRange& range) {
    if (!editing::GetFieldRange(document, entry, range))
        return false;
    if (model::IsRangeEmpty(range)) {
        // For a field at offset 5 in a paragraph of length 10, the range becomes 4 to 6. If a line
        // starts at 5 it becomes 5 to 6, so the preview does not reach back into the line above.
        // At offset 9 the end stays put, because 9 is the paragraph's last offset.
        if (range.start.offset > 0 && !LineStartsAt(document, range.start))
            --range.start.offset;
        if (range.end.offset < document.ParLength(range.end.paragraph) - 1)
            ++range.end.offset;
    }
    return true;
}

// ---- The panel

TIndexPanel::TIndexPanel(TComponent* owner) : TListPagePanel(owner, 5310) {
    indexPanelThePanel = this;
    OnDblClick = [this](TObject*) { GoToSelectedEntry(); };
    OnClick = [this](TObject*) {
        RememberSelection();
        RequestCommandRefresh();
    };
}

TIndexPanel::~TIndexPanel() {
    // A panel created later may have taken over the pointer, which must then be left alone.
    if (indexPanelThePanel == this)
        indexPanelThePanel = nullptr;
}

void TIndexPanel::RememberSelection() {
    TDoc* document = docwindow::ActiveDocument();
    const int row = View().Selected();
    if (!document || !Ready || row < 0)
        return;
    SidePanelView& view = ViewOf(*document);
    // A row beyond Rows clears the remembered entry, yet the scroll position is still stored.
    view.indexEntry = row < static_cast<int>(Rows.size()) ? Rows[static_cast<std::size_t>(row)].object : nullptr;
    view.indexTop = GetTopIndex();
}

// The row must be a valid index into Rows, as it is not checked here. For a field without text the
// two results differ: shown may start one character early, while at is the field's true start.
bool TIndexPanel::HoverRange(TDoc& document, int row, model::DocRange& shown, model::DocPosition& at) {
    const auto& entry = *static_cast<const TField*>(Rows[static_cast<std::size_t>(row)].object);
    model::DocRange own;
    if (!IndexEntryPreviewRange(document, entry, shown) || !editing::GetFieldRange(document, entry, own))
        return false;
    at = own.start;
    return true;
}

void TIndexPanel::GoToSelectedEntry() {
    TDoc* document = docwindow::ActiveDocument();
    const int row = View().Selected();
    if (!Ready || !document || row < 0 || row >= static_cast<int>(Rows.size()))
        return;
    const auto* entry = static_cast<const TField*>(Rows[static_cast<std::size_t>(row)].object);
    // The highlight and any header or footer editing are dealt with before the field's range is
    // read, so the range matches the state in which the caret is placed.
    if (document->highlight.state != 0)
        document->AcceptTemporaryHighlight(true);
    if (document->IsEditingHeaderFooter())
        commands::CommandManager().ExecuteCommand(7200);
    model::DocRange range;
    if (!entry || !editing::GetFieldRange(*document, *entry, range))
        return;
    {
        // The flag is held only inside these braces; scrolling to the caret comes after it is
        // lifted.
        model::FlagPush push(*document, editing::TempFlag::NoCaretUpdate);
        document->SetCursor(range.start.paragraph, range.start.offset, 0, 4);
    }
    document->ScrollToCaret(1);
    SidePanelView& view = ViewOf(*document);
    view.indexEntry = entry;
    docwindow::FocusDocumentWindow(*document);
    RequestCommandRefresh();
}

void TIndexPanel::EditSelectedEntry() {
    TDoc* document = docwindow::ActiveDocument();
    const std::vector<TField*> chosen = SelectedEntries();
    if (!document || chosen.size() != 1 || !chosen.front())
        return;
    TField& entry = *chosen.front();
    // The dialog works on a copy, so cancelling leaves the field untouched, and an OK without a
    // change performs no operation and adds no undo step.
    std::u16string code = entry.instruction;
    if (commands::Dialogs().ModifyIndexEntry(*document, code) != 1)
        return;
    if (code != entry.instruction)
        ChangeIndexEntryCode(*document, entry, code);
    SidePanelView& view = ViewOf(*document);
    view.indexEntry = &entry;
    // The complement is negative even for the first row: 0 becomes -1 and 12 becomes -13. The max
    // keeps a top index of -1 from turning into 0, which would read as a plain position.
    view.indexTop = ~std::max(GetTopIndex(), 0);
    RequestCommandRefresh();
}

void TIndexPanel::DeleteSelectedEntries() {
    TDoc* document = docwindow::ActiveDocument();
    if (!document || Placeholder)
        return;
    // The picks are taken before the rows are brought up to date (a refill would drop them);
    // of those, only the entries the document still has are deleted.
    std::vector<TField*> chosen = SelectedEntries();
    // Asked while the rows and the selection are still as the user left them, before the update
    // and the deletion change both.
    const void* kept = ObjectKeptAfterDeletion();
    ControlServices().UpdateUI();
    // The picks belong to the document that was active at the start, so nothing is deleted if the
    // update left another one active.
    if (docwindow::ActiveDocument() != document)
        return;
    const std::vector<TField*>& current = editing::CollectIndexEntryFields(*document, false);
    // The picks are compared by address and not dereferenced, so a field that went away during the
    // update is simply dropped.
    std::erase_if(chosen, [&](TField* entry) { return std::find(current.begin(), current.end(), entry) == current.end(); });
    if (chosen.empty())
        return;
    DeleteIndexEntries(*document, chosen);
    SidePanelView& view = ViewOf(*document);
    view.indexEntry = kept;
    view.indexTop = ~std::max(GetTopIndex(), 0);
    RequestCommandRefresh();
}

TIndexPanel* IndexPanel() { return indexPanelThePanel; }

bool IndexPanelCommand(int command) {
    // After New Index Entry, also before the page was first shown.
    if (command == 5300) {
        if (TDoc* document = docwindow::ActiveDocument())
            RememberNewIndexEntry(*document);
        return true;
    }
    // The remaining commands work on selected rows and so need the panel.
    TIndexPanel* panel = indexPanelThePanel;
    if (!panel)
        return false;
    switch (command) {
    case 5320: panel->GoToSelectedEntry(); return true;
    case 5305: panel->EditSelectedEntry(); return true;
    case 5310: panel->DeleteSelectedEntries(); return true;
    default: return false;
    }
}

void RememberNewIndexEntry(TDoc& document) {
    const TField* found = nullptr;
    model::DocPosition foundAt{};
    // Keeps the entry with the latest start at or before the caret, whatever order the fields come
    // in. With starts 3, 10 and 20 and the caret at 12, 3 is replaced by 10 and 20 is skipped.
    for (TField* field : editing::CollectIndexEntryFields(document, false)) {
        model::DocRange range;
        if (!field || !editing::GetFieldRange(document, *field, range) ||
            model::ComparePositions(range.start, document.cursor) > 0)
            continue;
        if (!found || model::ComparePositions(foundAt, range.start) < 0) {
            found = field;
            foundAt = range.start;
        }
    }
    if (!found)
        return;
    SidePanelView& view = ViewOf(document);
    view.indexEntry = found;
    // A value that is already negative is left as it is, since a second complement would cancel
    // the request: -13 would turn back into 12.
    if (view.indexTop >= 0)
        view.indexTop = ~view.indexTop;
    RequestCommandRefresh();
}

void RegisterIndexPage() {
    RegisterListPage(
        kIndexPage, [](TControlBoard& owner) -> TListPagePanel* { return new TIndexPanel(&owner); }, BuildIndexEntriesPage);
}

}  // namespace panels
