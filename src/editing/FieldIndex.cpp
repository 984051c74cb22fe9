/*
 * Keeps a per-document index of the objects whose start and end tags lie in the paragraphs, and
 * answers lookups by position, range, bookmark name and index entry from it. Lookups first call
 * RebuildFieldIndex, which walks the tags only while the stale switch is set, so a change to tags
 * or text before them must set that switch. The walk writes positions into the fields themselves,
 * and the index holds pointers to them. Entries stand in the order of their start tags, which the
 * binary search relies on. GetObjectsNearRange returns a generous candidate list that its callers
 * then filter exactly.
 */
#include "editing/FieldIndex.h"

#include <algorithm>

#include "editing/UndoHistory.h"
#include "model/ParagraphTags.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TField;

namespace {

// Kinds that FindField passes over when asked for any object; they are found only when asked for
// by kind.
bool InSetA(int kind) {
    return kind == model::FieldKind::Bookmark || kind == model::FieldKind::NoteBody ||
           kind == model::FieldKind::HeaderFooter || kind == model::FieldKind::LockedRange ||
           kind == model::FieldKind::DropCap;
}
// For these kinds FindField uses the touching test instead of the containing one, whatever the
// lookup switch says.
bool InSetB(int kind) { return kind == model::FieldKind::NoteBody || kind == model::FieldKind::HeaderFooter; }

// Both ends count: within one paragraph an object at 3-5 touches a range at 5-9.
bool Touches(const TField& object, const DocRange& range) {
    return model::ComparePositions(object.range.start, range.end) <= 0 &&
           model::ComparePositions(object.range.end, range.start) >= 0;
}

// Walks the object tags of paragraphs first..last with their character offsets.
template <typename Visit>
void WalkObjectTags(TDoc& document, int first, int last, Visit visit) {
    for (int p = first; p <= last; ++p) {
        model::ForEachParagraphTag(*document.Paragraph(p), [&](int, int chars, int type, std::uint32_t value) {
            if (type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd)
                if (TField* object = model::FieldFromHandle(value))
                    visit(*object, type == model::TagType::ObjectStart, p, chars);
            return true;
        });
    }
}

void FullRebuild(TDoc& document, FieldIndexState& index) {
    std::vector<IndexedObject> objects;
    std::vector<std::pair<std::u16string, TField*>> names;
    std::vector<TField*> locked;
    std::vector<TField*> stack;
    // Searches from the back because an object's end tag usually follows soon after its start.
    // Gives -1 for an end tag whose start was not met.
    auto slotOf = [&](TField* object) {
        for (std::size_t i = objects.size(); i-- > 0;)
            if (objects[i].field == object)
                return static_cast<int>(i);
        return -1;
    };
    WalkObjectTags(document, 0, document.ParagraphCount() - 1, [&](TField& object, bool start, int p, int chars) {
        if (start) {
            model::MakeDocPosition(p, chars, object.range.start);
            // Without its end tag an object ends where it starts.
            object.range.end = object.range.start;
            // The innermost object open at this start tag becomes enclosingStart; enclosingEnd is
            // filled at the end tag. The two differ when objects overlap: with A start, B start, A
            // end, B end, B gets A as enclosingStart and A gets B as enclosingEnd.
            objects.push_back({&object, stack.empty() ? nullptr : stack.back(), nullptr});
            stack.push_back(&object);
            if (object.kind == model::FieldKind::Bookmark && !(object.flags & model::FieldFlag::HiddenBookmark))
                names.emplace_back(object.instruction, &object);
            if (object.kind == model::FieldKind::LockedRange)
                locked.push_back(&object);
        } else {
            model::MakeDocPosition(p, chars, object.range.end);
            // Overlapping objects need not close in reverse order, so the object is looked up in
            // the stack and may be erased from its middle. The base() of the next reverse iterator
            // points at the same element.
            const auto at = std::find(stack.rbegin(), stack.rend(), &object);
            if (at != stack.rend())
                stack.erase(std::next(at).base());
            const int slot = slotOf(&object);
            if (slot >= 0)
                objects[static_cast<std::size_t>(slot)].enclosingEnd = stack.empty() ? nullptr : stack.back();
        }
    });
    index.objects = std::move(objects);
    index.lockedRanges = std::move(locked);
    // The pairs compare by name, field and order, so the sort is skipped when the bookmarks are
    // unchanged. The stable sort keeps equal names in document order.
    if (names != index.bookmarkNames || index.sortedNames.size() != names.size()) {
        index.bookmarkNames = std::move(names);
        index.sortedNames = index.bookmarkNames;
        std::stable_sort(index.sortedNames.begin(), index.sortedNames.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
}

const IndexedObject* Entry(const FieldIndexState& index, const TField* object) {
    for (const IndexedObject& entry : index.objects)
        if (entry.field == object)
            return &entry;
    return nullptr;
}

}  // namespace

// Creates the index on first use and marks it stale, so the first lookup builds it. It is kept
// with the document's history.
FieldIndexState& FieldIndexOf(TDoc& document) {
    DocHistory& history = HistoryOf(document);
    if (!history.fieldIndex) {
        history.fieldIndex = std::make_shared<FieldIndexState>();
        document.SetSwitch(IndexFlag::FieldIndexStale, true);
    }
    return *history.fieldIndex;
}

// Needed when objects were added, removed or nested differently, since a span walk refreshes
// positions only.
void MarkFieldIndexDirty(TDoc& document) {
    FieldIndexOf(document).spanFirst = kFullRebuild;
    document.SetSwitch(IndexFlag::FieldIndexStale, true);
}

void RebuildFieldIndex(TDoc& document) {
    FieldIndexState& index = FieldIndexOf(document);
    if (!document.Switch(IndexFlag::FieldIndexStale))
        return;
    // An index never built takes the full walk even if a span is set, because a span walk adds no
    // entries.
    if (index.spanFirst == kFullRebuild || !index.built) {
        FullRebuild(document, index);
        index.built = true;
    } else {
        const int last = index.spanLast == kToLastParagraph ? document.ParagraphCount() - 1
                                                            : std::min(index.spanLast, document.ParagraphCount() - 1);
        // Updates the range ends whose tags lie in the span and leaves the entry list, nesting and
        // bookmark names as they were. The set and order of tags must therefore be unchanged since
        // the last full walk.
        WalkObjectTags(document, std::max(0, index.spanFirst), last, [](TField& object, bool start, int p, int chars) {
            model::MakeDocPosition(p, chars, start ? object.range.start : object.range.end);
        });
    }
    index.indexEntriesValid = false;
    document.SetSwitch(IndexFlag::FieldIndexStale, false);
}

// Sets the stale switch itself, so the walk happens even if the index was current. The span is
// lent for this one call and the previous one put back.
void RebuildFieldIndexSpan(TDoc& document, int first, int last) {
    FieldIndexState& index = FieldIndexOf(document);
    const std::int32_t savedFirst = index.spanFirst, savedLast = index.spanLast;
    index.spanFirst = first;
    index.spanLast = last;
    document.SetSwitch(IndexFlag::FieldIndexStale, true);
    RebuildFieldIndex(document);
    index.spanFirst = savedFirst;
    index.spanLast = savedLast;
}

// Looks the object up by address and leaves out untouched when it is not in the index.
bool GetFieldRange(TDoc& document, const TField& object, DocRange& out) {
    RebuildFieldIndex(document);
    if (!Entry(FieldIndexOf(document), &object))
        return false;
    out = object.range;
    return true;
}

void GetObjectsNearRange(TDoc& document, const DocRange& range, std::vector<TField*>& out) {
    RebuildFieldIndex(document);
    const std::vector<IndexedObject>& objects = FieldIndexOf(document).objects;
    if (objects.empty()) {
        out.clear();
        return;
    }
    // Gives the first entry that does not start before the position, or some entry starting
    // exactly there. With starts 2, 5 and 9 in one paragraph, position 6 gives slot 2; a position
    // after the last start gives the list's size.
    auto search = [&](const DocPosition& position) {
        unsigned lo = 0, hi = static_cast<unsigned>(objects.size());
        while (lo < hi) {
            const unsigned mid = (lo + hi) / 2;
            const int order = model::ComparePositions(objects[mid].field->range.start, position);
            if (order == 0)
                return mid;
            if (order < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    std::size_t lo = search(range.start), hi = search(range.end);
    // The entry before the found slot may reach into the range, so one step back is taken
    // untested; further steps need a touching neighbour. This is why candidates can lie outside
    // the range.
    if (lo > 0) {
        --lo;
        while (lo > 0 && Touches(*objects[lo - 1].field, range))
            --lo;
    }
    if (hi < lo)
        hi = lo;
    // A range that ends after the last start yields a slot past the list, which is pulled back to
    // the last entry.
    if (hi >= objects.size())
        hi = objects.size() - 1;
    else
        while (hi + 1 < objects.size() && Touches(*objects[hi + 1].field, range))
            ++hi;
    out.clear();
    for (std::size_t i = lo; i <= hi; ++i)
        out.push_back(objects[i].field);
    // Objects that enclose the candidates from far away are candidates too.
    const FieldIndexState& index = FieldIndexOf(document);
    // Take an outer object at 0-100 holding others at 10-12 and 20-22, and the range 50-51. The
    // step back reaches 20-22 and stops, since 10-12 does not touch the range; this chain then
    // brings in the outer object.
    for (TField* up = objects[lo].enclosingStart; up; ) {
        if (std::find(out.begin(), out.end(), up) == out.end())
            out.insert(out.begin(), up);
        const IndexedObject* entry = Entry(index, up);
        up = entry ? entry->enclosingStart : nullptr;
    }
    for (TField* up = objects[hi].enclosingEnd; up; ) {
        if (std::find(out.begin(), out.end(), up) == out.end())
            out.push_back(up);
        const IndexedObject* entry = Entry(index, up);
        up = entry ? entry->enclosingEnd : nullptr;
    }
}

TField* FindField(TDoc& document, const DocPosition& position, DocRange* range, int kind, int fieldCode,
                  const FieldCodeSet& excluded) {
    DocRange at;
    model::MakeCollapsedRange(position.paragraph, position.offset, at);
    std::vector<TField*> candidates;
    GetObjectsNearRange(document, at, candidates);
    // Decides whether a position at the very edge of an object is judged by the touching test or
    // by the containing one.
    const bool touching = document.Switch(IndexFlag::TouchingLookup) || InSetB(kind);
    TField* result = nullptr;
    for (TField* object : candidates) {
        if (kind == kAnyObjectKind ? InSetA(object->kind) : object->kind != kind)
            continue;
        if ((fieldCode != kAnyFieldCode && object->fieldCode != fieldCode) ||
            (object->fieldCode < excluded.size() && excluded.test(object->fieldCode)))
            continue;
        if (!(touching ? model::RangeTouchesPosition(position, object->range)
                       : model::RangeContainsPosition(position, object->range)))
            continue;
        // Prefers the innermost object: a later candidate replaces the result only if it lies
        // within it, and with equal ranges the later one wins. A candidate that merely overlaps
        // the result is passed over.
        if (!result || (model::ComparePositions(object->range.start, result->range.start) >= 0 &&
                        model::ComparePositions(object->range.end, result->range.end) <= 0))
            result = object;
    }
    if (result && range)
        *range = result->range;
    return result;
}

// Appends to out without clearing it, and a field met in several ranges, or already in out, is
// listed once. Kind -1 accepts bookmarks and note bodies too, unlike the any-kind lookup of
// FindField.
void GetFieldsInRanges(TDoc& document, const std::vector<DocRange>& ranges, std::vector<TField*>& out,
                       int fieldCode, int kind) {
    std::vector<TField*> candidates;
    for (const DocRange& range : ranges) {
        GetObjectsNearRange(document, range, candidates);
        for (TField* object : candidates) {
            if ((kind != -1 && object->kind != kind) || (fieldCode != kAnyFieldCode && object->fieldCode != fieldCode))
                continue;
            if (model::IntersectRanges(nullptr, object->range, range) &&
                std::find(out.begin(), out.end(), object) == out.end())
                out.push_back(object);
        }
    }
}

// While the document is opening, the answer comes from the names as last indexed, without a
// rebuild. Hidden bookmarks are not among them, and names compare by code unit, so case matters.
bool BookmarkExists(TDoc& document, std::u16string_view name) {
    if (!document.Switch(IndexFlag::Opening))
        RebuildFieldIndex(document);
    const auto& sorted = FieldIndexOf(document).sortedNames;
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), name,
                                     [](const auto& entry, std::u16string_view n) { return entry.first < n; });
    return at != sorted.end() && at->first == name;
}

}  // namespace editing

namespace editing {

namespace {

// The entry text of an XE field: its first quoted argument, else what follows the field name.
std::u16string_view EntryText(const TField& field) {
    // XE "Apple" \b gives Apple, and a missing closing quote takes the rest. Without quotes XE
    // Apple gives Apple, and an instruction without a space gives an empty text. The view points
    // into the field's instruction, so it must not outlive a change to it.
    std::u16string_view text = field.instruction;
    const std::size_t open = text.find(u'"');
    if (open != std::u16string_view::npos) {
        const std::size_t close = text.find(u'"', open + 1);
        return text.substr(open + 1, close == std::u16string_view::npos ? std::u16string_view::npos : close - open - 1);
    }
    const std::size_t space = text.find(u' ');
    return space == std::u16string_view::npos ? std::u16string_view{} : text.substr(space + 1);
}

}  // namespace

const std::vector<TField*>& CollectIndexEntryFields(TDoc& document, bool sortByName) {
    RebuildFieldIndex(document);
    FieldIndexState& index = FieldIndexOf(document);
    // The list is reused until the next rebuild, in the order chosen by the call that filled it.
    if (index.indexEntriesValid)
        return index.indexEntries;
    index.indexEntries.clear();
    for (const IndexedObject& entry : index.objects)
        if (entry.field->kind == model::FieldKind::Field && entry.field->fieldCode == model::FieldCode::IndexEntry)
            index.indexEntries.push_back(entry.field);
    if (sortByName)
        std::stable_sort(index.indexEntries.begin(), index.indexEntries.end(), [](const TField* a, const TField* b) {
            // Equal entry texts fall back to document order.
            const int order = EntryText(*a).compare(EntryText(*b));
            return order != 0 ? order < 0 : model::ComparePositions(a->range.start, b->range.start) < 0;
        });
    index.indexEntriesValid = true;
    return index.indexEntries;
}

bool HeadersFootersContainFieldTypes(TDoc& document, const FieldCodeSet& codes) {
    if (document.StoryCount(model::Story::HeadersFooters) == 0)
        return false;
    const int first = document.GetStoryStart(model::Story::HeadersFooters);
    const int last = first + document.StoryCount(model::Story::HeadersFooters) - 1;
    DocRange story;
    model::MakeDocRange(first, 0, last, document.Paragraph(last)->Length(), story);
    std::vector<TField*> candidates;
    GetObjectsNearRange(document, story, candidates);
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        const TField& field = **it;
        // Candidates may start before the story or enclose it, so both ends are checked against
        // its paragraphs.
        if (field.kind == model::FieldKind::Field && field.fieldCode < codes.size() && codes.test(field.fieldCode) &&
            field.range.start.paragraph >= first && field.range.end.paragraph <= last)
            return true;
    }
    return false;
}

}  // namespace editing
