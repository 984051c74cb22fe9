// The Edit executor's commands on the objects the selection holds: selecting, copying and
// deleting fields and hyperlinks, removing them while keeping their text, deleting notes, and
// following hyperlinks.
#include <algorithm>
#include <vector>

#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "commands/EditCommandsInternal.h"
#include "editing/DeleteText.h"
#include "editing/EditingEntry.h"
#include "editing/EditingHost.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "editing/Hyperlinks.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Document.h"

namespace commands {

namespace EditAction = editing::EditAction;
using model::DocPosition;
using model::DocRange;
using model::TDoc;

namespace {

// The objects' ranges, sorted by start and merged.
std::vector<DocRange> ObjectRanges(TDoc& doc, const std::vector<model::TField*>& objects) {
    std::vector<DocRange> ranges;
    for (model::TField* object : objects) {
        DocRange range;
        if (editing::GetFieldRange(doc, *object, range))
            ranges.push_back(range);
    }
    std::sort(ranges.begin(), ranges.end(), [](const DocRange& a, const DocRange& b) { return Before(a.start, b.start); });
    std::vector<DocRange> merged;
    for (const DocRange& range : ranges) {
        if (!merged.empty() && !Before(merged.back().end, range.start)) {
            if (Before(merged.back().end, range.end))
                merged.back().end = range.end;
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

}  // namespace

bool SelectObjects(TDoc& doc, const std::vector<model::TField*>& objects) {
    const std::vector<DocRange> ranges = ObjectRanges(doc, objects);
    if (ranges.empty())
        return false;
    model::FlagPush noCaret(doc, editing::TempFlag::NoCaretUpdate);
    doc.selection->SetCount(static_cast<int>(ranges.size()));
    for (std::size_t i = 0; i < ranges.size(); ++i)
        doc.selection->GetRange(static_cast<int>(i)) = ranges[i];
    if (!doc.IsInSelection(doc.cursor))
        doc.cursor = ranges.front().start;
    doc.SelectionChanged();
    if (doc.window) {
        if (doc.IsSelectionOffScreen())
            doc.ScrollToCaret(1);
        doc.Repaint();
    }
    editing::InvalidateSelectionLists(doc);
    Shell().RefreshBars();
    return true;
}


void CopyObjects(TDoc& doc, const std::vector<model::TField*>& objects) {
    model::TCompoundFragment* saved = model::CloneFragment(*doc.selection);
    const DocPosition cursor = doc.cursor;
    if (SelectObjects(doc, objects))
        CommandManager().ExecuteCommand(3340);
    doc.selection->Assign(*saved);
    model::ReleaseFragment(saved);
    doc.cursor = cursor;
    doc.SelectionChanged();
    editing::InvalidateSelectionLists(doc);
    Shell().RefreshBars();
}

// Copy on the hyperlink menu: the text of the copy is the links' addresses, one a line, so it
// pastes anywhere as the addresses; the formatted copy keeps the links themselves.
void CopyHyperlinks(TDoc& doc) {
    const std::vector<model::TField*> links = SelectionLists(doc).hyperlinks;
    struct Addresses {
        Addresses(const std::vector<model::TField*>& links) { Shell().SetCopiedHyperlinks(links); }
        ~Addresses() { Shell().SetCopiedHyperlinks({}); }
    } addresses(links);
    CopyObjects(doc, links);
}

// Removes the objects and their text as one undo step.
void DeleteObjects(TDoc& doc, const std::vector<model::TField*>& objects) {
    if (!SelectObjects(doc, objects))
        return;
    if (doc.SelectionTouchesNoteEnd()) {
        Inform(kNoteEndDeletionText);
        return;
    }
    doc.operationKindOverride = static_cast<std::uint8_t>(editing::OperationKind::DeleteText);
    editing::RemoveObjectsArguments remove;
    remove.objects = objects;
    doc.PerformOperation(EditAction::RemoveObjects, &remove);
    editing::DeleteTextArguments deletion;
    deletion.fragment = doc.selection;
    editing::PerformGrouped(doc, EditAction::DeleteText, &deletion);
    doc.operationKindOverride = editing::kNoKindOverride;
}

void RemoveKeepingText(TDoc& doc, const std::vector<model::TField*>& objects) {
    if (objects.empty())
        return;
    editing::RemoveObjectsArguments remove;
    remove.objects = objects;
    doc.PerformOperation(EditAction::RemoveObjects, &remove);
}

// The fields (not hyperlinks) the selection touches, or the field at the cursor.
std::vector<model::TField*> SelectedFields(TDoc& doc) {
    editing::RebuildFieldIndex(doc);
    std::vector<model::TField*> fields;
    if (doc.HasSelection()) {
        std::vector<DocRange> ranges;
        for (int i = 0; i < doc.selection->Count(); ++i)
            ranges.push_back(doc.selection->GetRange(i));
        editing::GetFieldsInRanges(doc, ranges, fields, editing::kAnyFieldCode, model::FieldKind::Field);
    } else if (model::TField* f =
                   editing::FindField(doc, doc.cursor, nullptr, model::FieldKind::Field, editing::kAnyFieldCode)) {
        fields.push_back(f);
    }
    std::erase_if(fields, [](model::TField* f) { return f->fieldCode == model::FieldCode::Hyperlink; });
    return fields;
}


const editing::FieldIndexState::SelectionLists& SelectionLists(TDoc& doc) {
    editing::RebuildFieldIndex(doc);
    editing::InvalidateSelectionLists(doc);
    return editing::CollectSelectionObjects(doc, editing::kAnyFieldCode);
}

// The reference marks of the selected notes (footnotes, endnotes or both).
std::vector<model::TField*> References(const std::vector<model::TField*>& bodies) {
    std::vector<model::TField*> marks;
    for (model::TField* body : bodies)
        if (body->linked)
            marks.push_back(body->linked);
    return marks;
}

void DeleteNotes(TDoc& doc, const std::vector<model::TField*>& bodies) {
    if (!SelectObjects(doc, References(bodies)))
        return;
    editing::DeleteTextArguments deletion;
    deletion.fragment = doc.selection;
    doc.PerformOperation(EditAction::DeleteText, &deletion);
}

// Follows every selected hyperlink, first to last; several are followed only when the user
// agrees to wait.
void OpenHyperlinks(TDoc& doc) {
    const std::vector<model::TField*> links = SelectionLists(doc).hyperlinks;
    if (links.size() > 1 &&
        !editing::Host().AskOptional(51, "Opening multiple hyperlinks at once may take a long time and cause your "
                                         "computer to respond slowly.\r\rDo you want to proceed?"))
        return;
    for (model::TField* link : links)
        editing::FollowHyperlink(doc, link);
}

}  // namespace commands
