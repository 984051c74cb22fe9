#include "editing/fields/Fields.h"

#include <memory>

#include "editing/ObjectTags.h"
#include "editing/SwapOperations.h"
#include "editing/Typing.h"
#include "editing/fields/FieldIndex.h"
#include "editing/shapes/ShapeOperations.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "platform/Nls.h"
#include "platform/ServicePorts.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TField;

namespace {

FieldKeywordLookup g_keywords = nullptr;

// Inserts an empty object at the position: start before the tags there, end after them.
void InsertEmptyObject(TDoc& document, TField* object, const DocPosition& at) {
    (new TInsDelFieldOperation(false, object, ObjectTagMode::Both, {at.paragraph, at.offset, 0},
                               {at.paragraph, at.offset, kAfterAllTags}, 0))
        ->Execute(document);
}

bool IsWordCharacter(char16_t c) { return IsCharAlphaNumericW(c) != 0; }

// The first whole-word occurrence of the search text, not ending on the paragraph's end mark;
// -1 when none.
int FindWholeWord(const std::u16string& text, const std::u16string& search) {
    if (search.empty())
        return -1;
    const bool wordStart = IsWordCharacter(search.front());
    const bool wordEnd = IsWordCharacter(search.back());
    for (std::size_t at = text.find(search); at != std::u16string::npos; at = text.find(search, at + 1)) {
        const std::size_t end = at + search.size();
        if (end >= text.size())
            break;
        if (wordStart && at > 0 && IsWordCharacter(text[at - 1]))
            continue;
        if (wordEnd && IsWordCharacter(text[end]))
            continue;
        return static_cast<int>(at);
    }
    return -1;
}

void InsertFieldAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<InsertFieldArguments*>(arguments))
        args->object = InsertField(document, args->code, args->extra);
}
void InsertFieldObjectAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<InsertFieldObjectArguments*>(arguments))
        InsertFieldObject(document, args->object);
}
void EditFieldCodeAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<EditFieldCodeArguments*>(arguments))
        EditFieldCode(document, args->object, args->text);
}
void RemoveObjectsAction(TDoc& document, ActionArguments* arguments) {
    auto* args = dynamic_cast<RemoveObjectsArguments*>(arguments);
    if (!args)
        return;
    for (auto it = args->objects.rbegin(); it != args->objects.rend(); ++it)
        RemoveObject(document, *it);
    UsualPostActions(document);
}
void IndexEntryAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<IndexEntryArguments*>(arguments))
        InsertIndexEntry(document, args->text);
}
void MarkAllAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<MarkAllIndexEntriesArguments*>(arguments))
        MarkAllIndexEntries(document, args->searchTexts, args->entryTexts);
}
void LockRangesAction(TDoc& document, ActionArguments* arguments) {
    auto* args = dynamic_cast<LockRangesArguments*>(arguments);
    LockRanges(document, args && args->unlock ? &args->objects : nullptr);
}

}  // namespace

void SetFieldKeywordLookup(FieldKeywordLookup lookup) { g_keywords = lookup; }
QUILLORA_SERVICE_PORT(SetFieldKeywordLookup, g_keywords != nullptr);

void UsualPostActions(TDoc& document) {
    model::TPostActions& post = document.GetPostActions();
    post.selection->Assign(*document.selection);
    post.cursor = document.cursor;
}

std::vector<DocRange> SelectionRangesOrCursor(TDoc& document) {
    std::vector<DocRange> ranges;
    if (document.HasSelection()) {
        for (int i = 0; i < document.selection->Count(); ++i)
            ranges.push_back(document.selection->GetRange(i));
    } else {
        ranges.push_back({document.cursor, document.cursor});
    }
    return ranges;
}

std::u16string FieldKeyword(int code) {
    if (!g_keywords || code < 0 || code > 95)
        return {};
    const std::string_view name = g_keywords(code);
    return name == "?" ? std::u16string() : Utf8ToWide(name);
}

TField* NewDocumentObject(TDoc& document, int kind, int fieldCode, std::u16string instruction) {
    auto owned = std::make_unique<TField>();
    owned->kind = static_cast<std::uint8_t>(kind);
    owned->fieldCode = static_cast<std::uint8_t>(fieldCode);
    owned->instruction = std::move(instruction);
    TField* object = owned.get();
    document.AdoptObject(std::move(owned));
    return object;
}

void RemoveObject(TDoc& document, TField* object) {
    DocRange range;
    if (!object || !GetFieldRange(document, *object, range))
        return;
    // A floating shape leaves the drawing order with its anchor.
    if (object->kind == model::FieldKind::ShapeAnchor)
        if (const auto* shape = model::LookupModelObjectAs<model::TShape>(object->shape, model::ModelObjectKind::Shape);
            shape && shape->Props().wrapMode != model::wmInline)
            (new TRemoveShapeFromZOrderOperation(object->shape))->Execute(document);
    (new TInsDelFieldOperation(true, object, ObjectTagMode::Both, {range.start.paragraph, range.start.offset, 0},
                               {range.end.paragraph, range.end.offset, 0}, 0))
        ->Execute(document);
    model::TPostActions& post = document.GetPostActions();
    post.cursor = document.cursor;
    post.cursor.line = 0;
    post.selection->Assign(*document.selection);
}

TField* FindFieldAtCaret(TDoc& document, DocRange* range, int code) {
    DocPosition at = document.cursor;
    if (document.HasSelection() && !document.IsInSelection(at))
        at = document.selection->GetRange(0).start;
    return FindField(document, at, range, model::FieldKind::Field, code);
}

TField* InsertField(TDoc& document, int code, std::u16string_view extra) {
    TypedText placeholder;
    placeholder.narrow = code == 27 ? "a" : "?";
    TypeText(document, placeholder, 0);
    document.CollapseSelection(0);
    std::u16string instruction = FieldKeyword(code);
    if (!extra.empty())
        instruction += u" " + std::u16string(extra);
    TField* object = NewDocumentObject(document, model::FieldKind::Field, code, std::move(instruction));
    const DocPosition cursor = document.cursor;
    (new TInsDelFieldOperation(false, object, ObjectTagMode::Both,
                               {cursor.paragraph, cursor.offset - 1, kAfterAllTags}, {cursor.paragraph, cursor.offset, 0},
                               0))
        ->Execute(document);
    UsualPostActions(document);
    return object;
}

void InsertFieldObject(TDoc& document, TField* object) {
    if (!object)
        return;
    const DocPosition at = document.cursor;
    (new TInsDelFieldOperation(false, object, ObjectTagMode::Both, {at.paragraph, at.offset, kAfterAllTags},
                               {at.paragraph, at.offset, 0}, 0))
        ->Execute(document);
    UsualPostActions(document);
}

void EditFieldCode(TDoc& document, TField* object, std::u16string text) {
    if (!object)
        return;
    (new TEditFieldOperation(object, std::move(text)))->Execute(document);
    UsualPostActions(document);
}

DocPosition ReplaceObjectText(TDoc& document, TField* object, const DocRange& range, const std::u16string& text,
                              int flags) {
    // Objects that end where this one ends (a link or a table of contents around a page
    // reference) keep the new text inside them: innermost first.
    RebuildFieldIndex(document);
    std::vector<TField*> enclosing;
    {
        const std::vector<IndexedObject> objects = FieldIndexOf(document).objects;
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            DocRange other;
            if (it->field != object && GetFieldRange(document, *it->field, other) &&
                model::ComparePositions(other.start, range.start) <= 0 && model::ComparePositions(other.end, range.end) == 0)
                enclosing.push_back(it->field);
        }
        std::stable_sort(enclosing.begin(), enclosing.end(), [&](TField* a, TField* b) {
            DocRange ra, rb;
            GetFieldRange(document, *a, ra);
            GetFieldRange(document, *b, rb);
            return model::ComparePositions(ra.start, rb.start) > 0;
        });
    }
    ToggleObjectTag(document, object, range.end.paragraph, range.end.offset, 0, true, true);
    ToggleObjectTag(document, object, range.start.paragraph, range.start.offset, 0, true, false);
    TypedText typed;
    typed.wide = text;
    typed.isWide = true;
    ReplaceRangeWithText(document, range.start, range.end, typed, flags);
    const DocPosition end = document.cursor;
    ToggleObjectTag(document, object, range.start.paragraph, range.start.offset, kAfterAllTags, false, false);
    // The end goes before tags that came back at the same place, so that the object keeps to
    // its own text.
    ToggleObjectTag(document, object, end.paragraph, end.offset, 0, false, true);
    if (!enclosing.empty()) {
        RebuildFieldIndex(document);
        for (TField* other : enclosing) {
            DocRange now;
            if (!GetFieldRange(document, *other, now) || model::ComparePositions(now.end, end) == 0)
                continue;
            ToggleObjectTag(document, other, now.end.paragraph, now.end.offset, 0, true, true);
            ToggleObjectTag(document, other, end.paragraph, end.offset, kAfterAllTags, false, true);
        }
    }
    MarkFieldIndexDirty(document);
    return end;
}

void RemoveFieldWithLinks(TDoc& document, TField* object) {
    DocRange range;
    if (!object || !GetFieldRange(document, *object, range))
        return;
    RemoveObject(document, object);
    RebuildFieldIndex(document);
    const std::vector<IndexedObject> objects = FieldIndexOf(document).objects;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        TField* field = it->field;
        if (field->kind != model::FieldKind::Field ||
            (field->fieldCode != model::FieldCode::PageRef && field->fieldCode != model::FieldCode::Hyperlink))
            continue;
        DocRange own;
        if (GetFieldRange(document, *field, own) && model::RangeContainsPosition(own.start, range))
            RemoveObject(document, field);
    }
}

void InsertIndexEntry(TDoc& document, std::u16string_view text) {
    for (const DocRange& range : SelectionRangesOrCursor(document))
        InsertEmptyObject(document, NewDocumentObject(document, model::FieldKind::Field, model::FieldCode::IndexEntry,
                                                      std::u16string(text)),
                          range.start);
    UsualPostActions(document);
}

void MarkAllIndexEntries(TDoc& document, const std::vector<std::u16string>& searchTexts,
                         const std::vector<std::u16string>& entryTexts) {
    DocRange editable;
    document.GetEditableRange(editable);
    const std::size_t pairs = std::min(searchTexts.size(), entryTexts.size());
    for (std::size_t pair = 0; pair < pairs; ++pair) {
        const std::u16string& search = searchTexts[pair];
        for (int p = 0; p <= editable.end.paragraph && p < document.ParagraphCount(); ++p) {
            if (document.ParLength(p) <= static_cast<int>(search.size()))
                continue;
            const std::u16string text = document.Paragraph(p)->WideText();
            const int at = FindWholeWord(text, search);
            if (at < 0)
                continue;
            const DocPosition position{p, at};
            {
                FlagPush touching(document, IndexFlag::TouchingLookup);
                const TField* entry = FindField(document, position, nullptr, model::FieldKind::Field,
                                                model::FieldCode::IndexEntry);
                if (entry && entry->instruction == entryTexts[pair])
                    continue;
            }
            if (FindField(document, position, nullptr, model::FieldKind::Field, 8) ||
                FindField(document, position, nullptr, model::FieldKind::Field, model::FieldCode::Toc))
                continue;
            InsertEmptyObject(document,
                              NewDocumentObject(document, model::FieldKind::Field, model::FieldCode::IndexEntry,
                                                entryTexts[pair]),
                              position);
        }
    }
    UsualPostActions(document);
}

namespace {

// The extents of the locked ranges there are now.
std::vector<DocRange> LockedRangeExtents(TDoc& document) {
    RebuildFieldIndex(document);
    std::vector<DocRange> extents;
    for (TField* locked : FieldIndexOf(document).lockedRanges) {
        DocRange range;
        if (GetFieldRange(document, *locked, range))
            extents.push_back(range);
    }
    return extents;
}

bool RangeListed(const std::vector<DocRange>& ranges, const DocRange& wanted) {
    for (const DocRange& range : ranges)
        if (model::RangesEqual(range, wanted))
            return true;
    return false;
}

}  // namespace

bool SelectionHasUnlockedRange(TDoc& document) {
    const std::vector<DocRange> existing = LockedRangeExtents(document);
    for (const DocRange& range : SelectionRangesOrCursor(document))
        if (!RangeListed(existing, range))
            return true;
    return false;
}

void LockRanges(TDoc& document, const std::vector<TField*>* unlock) {
    if (unlock) {
        for (auto it = unlock->rbegin(); it != unlock->rend(); ++it)
            RemoveObject(document, *it);
        UsualPostActions(document);
        return;
    }
    const std::vector<DocRange> existing = LockedRangeExtents(document);
    const std::vector<DocRange> ranges = SelectionRangesOrCursor(document);
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        if (RangeListed(existing, *it))
            continue;
        TField* object = NewDocumentObject(document, model::FieldKind::LockedRange, 0, {});
        (new TInsDelFieldOperation(false, object, ObjectTagMode::Both,
                                   {it->start.paragraph, it->start.offset, 0},
                                   {it->end.paragraph, it->end.offset, kAfterAllTags}, 0))
            ->Execute(document);
    }
    model::TPostActions& post = document.GetPostActions();
    post.cursor = model::FragmentTouchesPosition(document.cursor, *document.selection)
                      ? document.cursor
                      : document.selection->GetRange(0).start;
    model::ResetFragment(*post.selection);
}

void InstallFieldOperations() {
    SetActionRoutine(EditAction::InsertIndexEntry, IndexEntryAction);
    SetActionRoutine(EditAction::MarkAllIndexEntries, MarkAllAction);
    SetActionRoutine(EditAction::EditFieldCode, EditFieldCodeAction);
    SetActionRoutine(EditAction::InsertFieldObject, InsertFieldObjectAction);
    SetActionRoutine(EditAction::InsertField, InsertFieldAction);
    SetActionRoutine(EditAction::RemoveObjects, RemoveObjectsAction);
    SetActionRoutine(EditAction::LockRanges, LockRangesAction);
}

}  // namespace editing
