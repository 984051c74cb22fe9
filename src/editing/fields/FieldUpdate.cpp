#include "editing/fields/FieldUpdate.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "editing/DeleteText.h"
#include "editing/EditingHost.h"
#include "editing/fields/Fields.h"
#include "editing/fields/FieldResults.h"
#include "editing/Formatting.h"
#include "editing/ObjectTags.h"
#include "editing/SwapOperations.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "framework/Utf8.h"
#include "layout/Boxes.h"
#include "layout/PaintBoxes.h"
#include "layout/Pagination.h"
#include "model/CompoundFragment.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "platform/Time.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TField;

namespace {

constexpr int kForcingMark = TempFlag::HeaderFooterLayoutRequested;  // 28
constexpr int kBatchMark = 117;
constexpr int kFieldUpdateKeepTypingLanguage = TypingTempFlag::KeepTypingLanguage;
constexpr int kFieldUpdateReplaceFlags = 4096;

// The page and section a header or footer is being laid out for.
struct PageInLayout {
    int pageNumber = 0;
    model::TSection* section = nullptr;
} g_page;

FieldCodeSet Codes(std::initializer_list<int> codes) {
    FieldCodeSet set;
    for (int code : codes)
        set.set(static_cast<std::size_t>(code));
    return set;
}

// A header or footer field whose result cannot be rewritten as plain text.
bool FieldResultIsComplex(TDoc& document, const TField& field, const DocRange& range) {
    if (range.start.paragraph != range.end.paragraph)
        return true;
    bool complex = false;
    model::ForEachParagraphTag(*document.Paragraph(range.start.paragraph), [&](int, int chars, int type, std::uint32_t value) {
        if (chars < range.start.offset || chars > range.end.offset)
            return true;
        const bool inside = chars < range.end.offset;
        if (type == model::TagType::Shape && inside)
            complex = true;
        else if ((type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd) && value != field.Handle() &&
                 chars > range.start.offset && inside)
            complex = true;
        return !complex;
    });
    return complex;
}

void WriteResult(TDoc& document, FieldResult& result, DocPosition& cursor, model::TCompoundFragment& selection) {
    TField* field = result.field;
    const DocRange old = result.range;
    if (result.inPlace) {
        std::string narrow(result.text.begin(), result.text.end());
        (new TFastReplaceTextOperation(old.start.paragraph, old.start.offset, std::move(narrow)))->Execute(document);
        return;
    }
    model::CharFormat inForce;
    {
        FlagPush atPosition(document, FieldFlag::FormatAtPosition);
        inForce = CharFormatAt(document, DocPosition{old.start.paragraph, old.start.offset + 1});
    }
    bool formatSet = false;
    for (int slot = 0; slot < model::CharSlot::Count; ++slot) {
        if (result.format[slot] == inForce[slot])
            result.format[slot] = model::kMixed;
        formatSet = formatSet || result.format[slot] != model::kMixed;
    }
    // Fields nested in the old result go with it.
    std::vector<TField*> near;
    GetObjectsNearRange(document, old, near);
    for (TField* inner : near) {
        DocRange own;
        if (inner != field && inner->kind == model::FieldKind::Field && GetFieldRange(document, *inner, own) &&
            model::ComparePositions(own.start, old.start) >= 0 && model::ComparePositions(own.end, old.end) <= 0)
            RemoveObject(document, inner);
    }
    DocPosition end;
    {
        FlagPush language(document, kFieldUpdateKeepTypingLanguage);
        end = ReplaceObjectText(document, field, old, result.text, kFieldUpdateReplaceFlags);
    }
    if (model::PositionsEqual(end, old.end) && !formatSet)
        return;
    if (cursor.paragraph == old.end.paragraph && cursor.offset > old.start.offset &&
        cursor.paragraph == end.paragraph) {
        if (cursor.offset < old.end.offset)
            cursor.offset = std::min(cursor.offset, end.offset);
        else
            cursor.offset += end.offset - old.end.offset;
    }
    if (formatSet) {
        const DocRange written{old.start, end};
        FormatCharacters(document, nullptr, &written, result.format, kFormatNoSelectionRestore);
    }
    if (!document.Switch(FieldFlag::KeepSelection)) {
        model::ShiftRangesAfterEdit(selection, old, DocRange{old.start, end});
        selection.Normalize();
    }
}

void UpdateFieldsAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<UpdateFieldsArguments*>(arguments))
        UpdateFields(document, args->fragment, args->range, args->codes);
}

void ChangeFieldPropertiesAction(TDoc& document, ActionArguments* arguments) {
    if (auto* args = dynamic_cast<ChangeFieldPropertiesArguments*>(arguments))
        ChangeFieldProperties(document, args->fields, args->code, args->arguments);
}

// The new field's placeholder gives way to its result in the same undo step.
void UpdateNewField(TDoc& document, ActionArguments* arguments) {
    auto* inserted = dynamic_cast<InsertFieldArguments*>(arguments);
    DocRange range;
    if (!inserted || !inserted->object || !GetFieldRange(document, *inserted->object, range))
        return;
    UpdateFieldsArguments update;
    update.range = range;
    update.codes.set(inserted->object->fieldCode);
    PerformGrouped(document, EditAction::UpdateFields, &update);
}

void PageFieldUpdater(TDoc& document, std::uint32_t object, int pageNumber, model::TSection* section) {
    DocRange range;
    if (model::DocObjectRange(document, object, range))
        UpdateHeaderFooterFields(document, pageNumber - 1, range, section);
}

void PaintedHeaderFooterUpdater(TDoc& document, const DocRange& story, const layout::TPage& page) {
    UpdateHeaderFooterFields(document, page.PageNumber, story, page.Section);
}

TOperation::FieldTexts CaptureFieldTexts(TDoc& document, std::uint32_t headerFooter) {
    TOperation::FieldTexts texts;
    DocRange story;
    if (!model::DocObjectRange(document, headerFooter, story))
        return texts;
    const FieldCodeSet codes = AllUpdatedFieldCodes();
    for (int p = story.start.paragraph; p <= story.end.paragraph && p < document.ParagraphCount(); ++p) {
        model::NormalizeParagraphStream(*document.Paragraph(p));
        std::vector<TField*> starting;
        model::ForEachParagraphTag(*document.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (type == model::TagType::ObjectStart)
                if (TField* field = model::FieldFromHandle(value); field && field->kind == model::FieldKind::Field &&
                                                                   field->fieldCode < codes.size() &&
                                                                   codes.test(field->fieldCode))
                    starting.push_back(field);
            return true;
        });
        for (TField* field : starting) {
            DocRange range;
            std::u16string text;
            if (GetFieldRange(document, *field, range))
                document.GetRangeTextW(range, 0, text);
            texts.emplace_back(field->Handle(), WideToUtf8(text));
        }
    }
    return texts;
}

void RestoreFieldTexts(TDoc& document, std::uint32_t headerFooter, const TOperation::FieldTexts& texts) {
    for (const auto& [handle, text] : texts)
        if (TField* field = model::FieldFromHandle(handle))
            field->numberText = Utf8ToWide(text);
    DocRange story;
    if (!model::DocObjectRange(document, headerFooter, story))
        return;
    document.BeginOperation(nullptr);
    {
        FlagPush stored(document, FieldFlag::StoredResults);
        UpdateFields(document, nullptr, story, AllUpdatedFieldCodes());
    }
    document.EndOperation();
}

}  // namespace

FieldCodeSet AllUpdatedFieldCodes() {
    return Codes({10, 15, 16, 17, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29, 31, 32, 33, 37, 65, 66, 69, 72});
}
FieldCodeSet PageDependentFieldCodes() { return Codes({10, 26, 33, 37, 66, 72}); }
FieldCodeSet HeaderFooterRefreshCodes() {
    FieldCodeSet set = AllUpdatedFieldCodes();
    set.reset(33);
    set.reset(65);
    return set;
}

void UpdateFields(TDoc& document, const model::TCompoundFragment* fragment, const DocRange& range,
                  const FieldCodeSet& codes) {
    const bool headerFooterPage = document.Switch(FieldFlag::HeaderFooterPage);
    bool viewSwitched = false;
    if ((codes & PageDependentFieldCodes()).any() && !headerFooterPage && !document.Switch(FieldFlag::StoredResults)) {
        if (document.viewMode != 0) {
            document.EnterTemporaryViewMode(0);
            viewSwitched = true;
        }
        document.CompletePagination();
    }
    std::vector<DocRange> ranges;
    if (fragment)
        for (int i = 0; i < fragment->Count(); ++i)
            ranges.push_back(fragment->GetRange(i));
    else
        ranges.push_back(range);
    FieldUpdateContext context;
    context.document = &document;
    context.story = ranges.empty() ? 0 : document.GetStoryOfParagraph(ranges.front().start.paragraph);
    context.section = headerFooterPage ? g_page.section : nullptr;
    context.pageNumber = g_page.pageNumber;

    std::vector<FieldResult> updated;
    std::vector<TField*> handled;
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
        std::vector<TField*> candidates;
        GetObjectsNearRange(document, *r, candidates);
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            TField* field = *it;
            DocRange own;
            if (field->kind != model::FieldKind::Field || field->fieldCode >= codes.size() ||
                !codes.test(field->fieldCode) || !GetFieldRange(document, *field, own))
                continue;
            DocRange overlap;
            const bool emptyField = model::IsRangeEmpty(own);
            if (!model::IntersectRanges(&overlap, own, *r) &&
                !(emptyField && model::RangeTouchesPosition(own.start, *r)))
                continue;
            if (context.story == model::Story::HeadersFooters && FieldResultIsComplex(document, *field, own))
                continue;
            if (std::find(handled.begin(), handled.end(), field) != handled.end())
                continue;
            handled.push_back(field);
            FieldUpdateContext fieldContext = context;
            if (!fieldContext.section && !headerFooterPage)
                fieldContext.section = nullptr;  // the field's own section
            FieldResult result;
            ComputeFieldResult(*field, result, fieldContext);
            context.statisticsDone = fieldContext.statisticsDone;
            context.words = fieldContext.words;
            context.characters = fieldContext.characters;
            RecordFieldResult(result, context, updated);
        }
    }
    // A field inside another updated field is rewritten with it.
    std::vector<FieldResult> kept;
    for (const FieldResult& inner : updated) {
        const bool nested = std::any_of(updated.begin(), updated.end(), [&](const FieldResult& outer) {
            return outer.field != inner.field && model::RangeContainsPosition(inner.range.start, outer.range) &&
                   model::ComparePositions(inner.range.end, outer.range.end) <= 0 &&
                   !model::RangesEqual(inner.range, outer.range);
        });
        if (!nested)
            kept.push_back(inner);
    }

    DocPosition cursor = document.cursor;
    std::unique_ptr<model::TCompoundFragment, void (*)(model::TCompoundFragment*)> selection(
        model::CloneFragment(*document.selection), model::ReleaseFragment);
    for (FieldResult& result : kept) {
        RebuildFieldIndex(document);
        const auto& objects = FieldIndexOf(document).objects;
        if (std::none_of(objects.begin(), objects.end(), [&](const IndexedObject& o) { return o.field == result.field; }))
            continue;
        WriteResult(document, result, cursor, *selection);
    }

    model::TPostActions& post = document.GetPostActions();
    DocRange story;
    document.GetCurrentStoryRange(story);
    cursor.paragraph = std::min(cursor.paragraph, story.end.paragraph);
    cursor.offset = std::min(cursor.offset, std::max(0, document.ParLength(cursor.paragraph) - 1));
    post.cursor = cursor;
    post.selection->Assign(*selection);
    document.cursor = cursor;
    if (!document.Switch(TempFlag::OperationRunning))
        document.selection->Assign(*selection);
    if (viewSwitched)
        document.LeaveTemporaryViewMode(true);
}

void UpdateAllFields(TDoc& document, const model::TCompoundFragment* fragment, const DocRange& range) {
    RebuildFieldIndex(document);
    if (FieldIndexOf(document).objects.empty())
        return;
    document.CompletePagination();
    UpdateFieldsArguments args;
    args.fragment = fragment;
    args.range = range;
    args.codes = AllUpdatedFieldCodes();
    document.PerformOperation(EditAction::UpdateFields, &args);
    document.CompletePagination();
}

void UpdateHeaderFooterFields(TDoc& document, int pageIndex, const DocRange& given, model::TSection* section) {
    FlagPush page(document, FieldFlag::HeaderFooterPage), keep(document, FieldFlag::KeepSelection),
        shapes(document, TempFlag::KeepSelectedShapes);
    const PageInLayout saved = g_page;
    g_page.pageNumber = pageIndex + 1;
    g_page.section = section ? section : document.GetSectionOfPage(pageIndex);
    const DocPosition cursor = document.cursor;
    DocRange range = given;
    if (range.end.paragraph >= 0 && range.end.paragraph < document.ParagraphCount())
        range.end.offset = document.ParLength(range.end.paragraph);
    document.BeginOperation(nullptr);
    const bool wasClean = !document.Switch(IndexFlag::FieldIndexStale);
    UpdateFields(document, nullptr, range, AllUpdatedFieldCodes());
    if (wasClean && document.Switch(IndexFlag::FieldIndexStale))
        RebuildFieldIndex(document);
    document.EndOperation();
    g_page = saved;
    document.cursor = cursor;
}

bool PageDependentFieldsPending(const TDoc& document) {
    return document.PaginatedToEnd() && document.Switch(FieldFlag::ResultsPending) && !document.Switch(kBatchMark) &&
           document.viewMode == 0;
}

void RefreshPageDependentFields(TDoc& document, bool forced) {
    if (!PageDependentFieldsPending(document))
        return;
    const bool needed =
        document.Switch(kForcingMark) || HeadersFootersContainFieldTypes(document, HeaderFooterRefreshCodes());
    if (needed && !forced && document.pages.Count() >= kLargeDocumentPages &&
        ((GetTickCount() - Host().LastInputTick()) & 0x7FFFFFFF) < kRefreshIdleMs)
        return;
    document.SetSwitch(FieldFlag::ResultsPending, false);
    if (!needed)
        return;
    FieldIndexState& index = FieldIndexOf(document);
    FieldCodeSet counts;
    counts.set(27);
    counts.set(28);
    if (HeadersFootersContainFieldTypes(document, counts)) {
        model::DocStatistics statistics;
        document.ComputeStatistics(false, statistics);
        index.storedWords = statistics.words;
        index.storedCharacters = statistics.characters;
    }
    index.storedPages = document.pages.Count();
    index.storedSectionPages.clear();
    for (int s = 0; s < document.SectionCount(); ++s) {
        const model::TSection* section = document.Section(s);
        index.storedSectionPages.push_back(section->lastPage - section->firstPage + 1);
    }
    const DocPosition cursor = document.cursor;
    document.SetSwitch(FieldFlag::StoredCounts, true);
    document.Paginate(0, INT_MAX);
    document.SetSwitch(FieldFlag::StoredCounts, false);
    if (document.IsEditingHeaderFooter())
        document.RefreshEditedHeaderFooter();
    document.cursor = cursor;
    Host().RepaintAll(document);
    document.SetSwitch(kForcingMark, false);
}

void ChangeFieldProperties(TDoc& document, const std::vector<TField*>& fields, int code,
                           const std::vector<std::u16string>& arguments) {
    for (std::size_t i = fields.size(); i-- > 0;) {
        TField* field = fields[i];
        if (!field)
            continue;
        std::u16string instruction = FieldKeyword(code).substr(0, 255);
        if (i < arguments.size() && !arguments[i].empty())
            instruction += u" " + arguments[i];
        (new TChangeFieldPropsOperation(field, static_cast<std::uint8_t>(code), std::move(instruction)))
            ->Execute(document);
        DocRange range;
        if (GetFieldRange(document, *field, range)) {
            FieldCodeSet only;
            only.set(static_cast<std::size_t>(code));
            UpdateFields(document, nullptr, range, only);
        }
    }
}

void InstallFieldUpdate() {
    SetActionRoutine(EditAction::UpdateFields, UpdateFieldsAction);
    SetActionRoutine(EditAction::ChangeFieldProperties, ChangeFieldPropertiesAction);
    SetActionFollowUp(EditAction::InsertField, UpdateNewField);
    layout::SetPageFieldUpdater(PageFieldUpdater);
    layout::SetHeaderFooterFieldUpdater(PaintedHeaderFooterUpdater);
    SetHeaderFooterFieldTextHooks(CaptureFieldTexts, RestoreFieldTexts);
}

}  // namespace editing
