/*
 * Derives an index of a document's objects (fields, bookmarks, notes, locked ranges, drop caps)
 * from the start and end tags in its paragraph streams, and answers lookups by position, range,
 * name and selection from it. The positions live in the TField objects themselves; the index keeps
 * pointers in stream order with the nesting around each one. A stale switch on the document says
 * when it must be derived again, and the lookups call RebuildFieldIndex first, which returns at
 * once while that switch is off. Range queries go through GetObjectsNearRange, which gives
 * candidates that callers must still test. Lists built on top, such as index entries and selection
 * objects, carry valid flags of their own.
 */
#include "editing/fields/FieldIndex.h"

#include <algorithm>

#include "editing/Bookmarks.h"
#include "editing/EditingEntry.h"
#include "editing/UndoHistory.h"
#include "layout/PaintView.h"
#include "model/ParagraphTags.h"
#include "platform/Nls.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TField;

namespace {

// Bookmark names are one name whatever their case ("Methods" and "methods" are the same): the
// order of the by-name list, which the existence test searches.
int BookmarkNameOrder(std::u16string_view a, std::u16string_view b) {
    const int order = CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
    // The API answers 1, 2 or 3 with CSTR_EQUAL being 2, so the subtraction gives -1, 0 or 1 like
    // an ordinary comparison.
    return order - CSTR_EQUAL;
}

// Kinds that FindField passes over when asked for kAnyObjectKind; they are found only when asked
// for by their own kind.
bool InSetA(int kind) {
    return kind == model::FieldKind::Bookmark || kind == model::FieldKind::NoteBody ||
           kind == model::FieldKind::HeaderFooter || kind == model::FieldKind::LockedRange ||
           kind == model::FieldKind::DropCap;
}
// Kinds that FindField matches by touching even when the TouchingLookup switch is off.
bool InSetB(int kind) { return kind == model::FieldKind::NoteBody || kind == model::FieldKind::HeaderFooter; }

// Both ends count: in one paragraph an object at 5..10 touches a range 10..12, and a collapsed
// range at 5 or at 10.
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

// One pass over all tags, with a stack of the objects still open. Start tags append to the object
// list, so it is ordered by start position, which the binary search in GetObjectsNearRange depends
// on. Ranges are written straight into the objects, while the lists are built aside and moved into
// the index at the end.
void FullRebuild(TDoc& document, FieldIndexState& index) {
    std::vector<IndexedObject> objects;
    std::vector<std::pair<std::u16string, TField*>> names;
    std::vector<TField*> locked;
    std::vector<TField*> stack;
    auto slotOf = [&](TField* object) {
        // Searched from the back, so the latest entry of an object is the one found; -1 means an
        // end tag came without a start tag before it.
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
            // The enclosing object is read before this one is pushed, otherwise it would enclose
            // itself.
            objects.push_back({&object, stack.empty() ? nullptr : stack.back(), nullptr});
            stack.push_back(&object);
            // Hidden bookmarks stay in the object list but get no name entry, so BookmarkExists
            // does not report them.
            if (object.kind == model::FieldKind::Bookmark && !(object.flags & model::FieldFlag::HiddenBookmark))
                names.emplace_back(object.instruction, &object);
            if (object.kind == model::FieldKind::LockedRange)
                locked.push_back(&object);
        } else {
            model::MakeDocPosition(p, chars, object.range.end);
            // Objects may overlap instead of nesting, so the ending one need not be on top of the
            // stack. With the tags A start, B start, A end, B end, A is taken out from under B: B
            // has A as its enclosingStart, A has B as its enclosingEnd, and B has no enclosingEnd.
            const auto at = std::find(stack.rbegin(), stack.rend(), &object);
            // A reverse iterator's base() is one element further on, hence the std::next to erase
            // the element that was found.
            if (at != stack.rend())
                stack.erase(std::next(at).base());
            const int slot = slotOf(&object);
            if (slot >= 0)
                objects[static_cast<std::size_t>(slot)].enclosingEnd = stack.empty() ? nullptr : stack.back();
        }
    });
    index.objects = std::move(objects);
    index.lockedRanges = std::move(locked);
    // Sorting is skipped when names and objects are the same as last time. The size test also
    // catches a sorted list that is out of step with the stream-order list.
    if (names != index.bookmarkNames || index.sortedNames.size() != names.size()) {
        index.bookmarkNames = std::move(names);
        index.sortedNames = index.bookmarkNames;
        // Names that differ only in case compare equal, and the stable sort leaves them in stream
        // order.
        std::stable_sort(index.sortedNames.begin(), index.sortedNames.end(),
                         [](const auto& a, const auto& b) { return BookmarkNameOrder(a.first, b.first) < 0; });
    }
}

// A linear search. The pointer leads into index.objects, so it must not be kept across a rebuild;
// null means the object has no start tag in the document as last indexed.
const IndexedObject* Entry(const FieldIndexState& index, const TField* object) {
    for (const IndexedObject& entry : index.objects)
        if (entry.field == object)
            return &entry;
    return nullptr;
}

}  // namespace

// Creates the index on first use and marks it stale, so that the first lookup fills it.
FieldIndexState& FieldIndexOf(TDoc& document) {
    DocHistory& history = HistoryOf(document);
    if (!history.fieldIndex) {
        history.fieldIndex = std::make_shared<FieldIndexState>();
        document.SetSwitch(IndexFlag::FieldIndexStale, true);
    }
    return *history.fieldIndex;
}

// Needed after a change that adds, removes or reorders object tags, because a span rebuild
// refreshes positions only.
void MarkFieldIndexDirty(TDoc& document) {
    FieldIndexOf(document).spanFirst = kFullRebuild;
    document.SetSwitch(IndexFlag::FieldIndexStale, true);
}

// Brings the index up to date if the stale switch is set. A full rebuild runs when requested or
// when none has run yet; otherwise only the paragraphs of the span are walked, and the object
// list, nesting and names stay as they are.
void RebuildFieldIndex(TDoc& document) {
    FieldIndexState& index = FieldIndexOf(document);
    if (!document.Switch(IndexFlag::FieldIndexStale))
        return;
    if (index.spanFirst == kFullRebuild || !index.built) {
        FullRebuild(document, index);
        index.built = true;
    } else {
        // The span may have been noted when the document had more paragraphs, so its end is held
        // to the last one that exists.
        const int last = index.spanLast == kToLastParagraph ? document.ParagraphCount() - 1
                                                            : std::min(index.spanLast, document.ParagraphCount() - 1);
        WalkObjectTags(document, std::max(0, index.spanFirst), last, [](TField& object, bool start, int p, int chars) {
            // Each tag updates just its own end of the range. An object that starts in the span
            // and ends after it keeps its old end, so the span must cover every paragraph whose
            // number or offsets changed.
            model::MakeDocPosition(p, chars, start ? object.range.start : object.range.end);
        });
    }
    // Done after a span rebuild too: the fragments hold copies of the ranges, which would
    // otherwise keep the old positions.
    if (index.lockedRanges.empty()) {
        model::ResetFragment(index.lockedFragment);
    } else {
        index.lockedFragment.SetCount(static_cast<int>(index.lockedRanges.size()));
        for (std::size_t i = 0; i < index.lockedRanges.size(); ++i)
            index.lockedFragment.GetRange(static_cast<int>(i)) = index.lockedRanges[i]->range;
    }
    // Only the copy is normalized, so that range i of lockedFragment still belongs to
    // lockedRanges[i].
    index.lockedNormalized.Assign(index.lockedFragment);
    index.lockedNormalized.Normalize();
    // The index entry list is selected from the objects and may be ordered by position, so it is
    // gathered again after any rebuild.
    index.indexEntriesValid = false;
    document.SetSwitch(IndexFlag::FieldIndexStale, false);
}

// Refreshes the positions in the given paragraphs at once, then puts the previously noted span
// back. Only suitable when the set and order of the objects are unchanged, unless no full rebuild
// has run yet, in which case one runs here.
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

bool GetFieldRange(TDoc& document, const TField& object, DocRange& out) {
    RebuildFieldIndex(document);
    // An object whose tags are no longer in the streams still carries its last range; the index
    // lookup keeps that from being handed out. On false, out is left as it was.
    if (!Entry(FieldIndexOf(document), &object))
        return false;
    out = object.range;
    return true;
}

// Collects the objects that may meet the range, a superset: callers filter it. With objects
// starting at 2, 10 and 20 in one paragraph and a range 12..15, both searches give index 2, lo
// steps back to 1, and the objects at 10 and 20 come out although the last one lies behind the
// range.
void GetObjectsNearRange(TDoc& document, const DocRange& range, std::vector<TField*>& out) {
    RebuildFieldIndex(document);
    const std::vector<IndexedObject>& objects = FieldIndexOf(document).objects;
    if (objects.empty()) {
        out.clear();
        return;
    }
    auto search = [&](const DocPosition& position) {
        unsigned lo = 0, hi = static_cast<unsigned>(objects.size());
        while (lo < hi) {
            const unsigned mid = (lo + hi) / 2;
            const int order = model::ComparePositions(objects[mid].field->range.start, position);
            // Among objects with equal starts this may be any of them; the widening loops below
            // pick up the neighbours that touch the range.
            if (order == 0)
                return mid;
            if (order < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // Without an exact hit this is the first object starting after the position, or the list
        // size when there is none.
        return lo;
    };
    std::size_t lo = search(range.start), hi = search(range.end);
    if (lo > 0) {
        // The object before the hit starts earlier but may reach into the range, so it is taken
        // without a test; further ones are taken only while they touch.
        --lo;
        while (lo > 0 && Touches(*objects[lo - 1].field, range))
            --lo;
    }
    // Keeps the pair ordered and within the list, since hi is used as an inclusive index below.
    if (hi < lo)
        hi = lo;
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
    // Inserting at the front puts each outer object before the inner one it encloses. The widening
    // loop stops at the first object that does not touch, so a long object that starts before a
    // run of short ones is reached only by this climb.
    for (TField* up = objects[lo].enclosingStart; up; ) {
        if (std::find(out.begin(), out.end(), up) == out.end())
            out.insert(out.begin(), up);
        const IndexedObject* entry = Entry(index, up);
        up = entry ? entry->enclosingStart : nullptr;
    }
    // The same climb from the last candidate along the objects still open at its end, which differ
    // from those open at its start when objects overlap.
    for (TField* up = objects[hi].enclosingEnd; up; ) {
        if (std::find(out.begin(), out.end(), up) == out.end())
            out.push_back(up);
        const IndexedObject* entry = Entry(index, up);
        up = entry ? entry->enclosingEnd : nullptr;
    }
}

// Finds the innermost object at the position that fits the kind and code and is not excluded;
// range is written only when one is found.
TField* FindField(TDoc& document, const DocPosition& position, DocRange* range, int kind, int fieldCode,
                  const FieldCodeSet& excluded) {
    DocRange at;
    model::MakeCollapsedRange(position.paragraph, position.offset, at);
    std::vector<TField*> candidates;
    GetObjectsNearRange(document, at, candidates);
    const bool touching = document.Switch(IndexFlag::TouchingLookup) || InSetB(kind);
    TField* result = nullptr;
    for (TField* object : candidates) {
        if (kind == kAnyObjectKind ? InSetA(object->kind) : object->kind != kind)
            continue;
        // The size test comes first because a field code may lie beyond the set, and such a code
        // counts as not excluded.
        if ((fieldCode != kAnyFieldCode && object->fieldCode != fieldCode) ||
            (object->fieldCode < excluded.size() && excluded.test(object->fieldCode)))
            continue;
        if (!(touching ? model::RangeTouchesPosition(position, object->range)
                       : model::RangeContainsPosition(position, object->range)))
            continue;
        // A candidate replaces the result only when it lies within it. Around position 7, 5..10
        // replaces 0..20, but 5..15 does not replace 0..10. For equal ranges the later candidate
        // wins.
        if (!result || (model::ComparePositions(object->range.start, result->range.start) >= 0 &&
                        model::ComparePositions(object->range.end, result->range.end) <= 0))
            result = object;
    }
    if (result && range)
        *range = result->range;
    return result;
}

// Lists every containing object of the kind, innermost first. Unlike FindField it tests
// containment only, whatever the TouchingLookup switch says.
void FindFieldsAround(TDoc& document, const DocPosition& position, int kind, std::vector<TField*>& out) {
    DocRange at;
    model::MakeCollapsedRange(position.paragraph, position.offset, at);
    std::vector<TField*> candidates;
    GetObjectsNearRange(document, at, candidates);
    out.clear();
    for (TField* object : candidates)
        if (object->kind == kind && model::RangeContainsPosition(position, object->range))
            out.push_back(object);
    // Of two starting together the shorter is inside, and of two with equal ranges the later
    // in the stream, which the reversal puts first.
    std::reverse(out.begin(), out.end());
    // Later starts come first, then earlier ends: 0..20, 5..10 and 5..8 come out as 5..8, 5..10,
    // 0..20.
    std::stable_sort(out.begin(), out.end(), [](const TField* a, const TField* b) {
        const int start = model::ComparePositions(a->range.start, b->range.start);
        return start != 0 ? start > 0 : model::ComparePositions(a->range.end, b->range.end) < 0;
    });
}

// Appends to out without clearing it. An object already there, or one that meets several of the
// ranges, is listed once. A kind of -1 takes all kinds, including those FindField skips for
// kAnyObjectKind.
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

bool BookmarkExists(TDoc& document, std::u16string_view name) {
    // While the document is being opened the names are searched as they stand, without a rebuild.
    if (!document.Switch(IndexFlag::Opening))
        RebuildFieldIndex(document);
    const auto& sorted = FieldIndexOf(document).sortedNames;
    // Must use the same order as the sort in FullRebuild, or the binary search would miss names.
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), name, [](const auto& entry, std::u16string_view n) {
        return BookmarkNameOrder(entry.first, n) < 0;
    });
    return at != sorted.end() && BookmarkNameOrder(at->first, name) == 0;
}

}  // namespace editing

namespace editing {

namespace {

// The entry text of an XE field: its first quoted argument, else what follows the field name.
std::u16string_view FieldIndexEntryText(const TField& field) {
    // For XE "Cats" the quotes are at 3 and 8, so 4 characters from 4 are taken. A missing closing
    // quote takes the rest of the text, and an instruction without quote or space gives an empty
    // text. The result is a view into the instruction and lasts only as long as that string.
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

// The list belongs to the index and is refilled in place after a rebuild, so callers must not hold
// on to its contents across edits.
const std::vector<TField*>& CollectIndexEntryFields(TDoc& document, bool sortByName) {
    RebuildFieldIndex(document);
    FieldIndexState& index = FieldIndexOf(document);
    if (index.indexEntriesValid)
        return index.indexEntries;
    index.indexEntries.clear();
    for (const IndexedObject& entry : index.objects)
        if (entry.field->kind == model::FieldKind::Field && entry.field->fieldCode == model::FieldCode::IndexEntry)
            index.indexEntries.push_back(entry.field);
    if (sortByName)
        std::stable_sort(index.indexEntries.begin(), index.indexEntries.end(), [](const TField* a, const TField* b) {
            const std::u16string_view ta = FieldIndexEntryText(*a), tb = FieldIndexEntryText(*b);
            const int order = CompareStringW(LOCALE_SYSTEM_DEFAULT, SORT_STRINGSORT, ta.data(), static_cast<int>(ta.size()),
                                             tb.data(), static_cast<int>(tb.size()));
            // A return of 0 means the comparison failed; it is treated like equal texts, and the
            // position decides.
            if (order != CSTR_EQUAL && order != 0)
                return order == CSTR_LESS_THAN;
            return model::ComparePositions(a->range.start, b->range.start) < 0;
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
        // The candidates can include neighbours and enclosing objects from other stories. If the
        // story takes up paragraphs 40 to 45, a field in paragraph 39 may be among them and is
        // dropped by the paragraph test.
        if (field.kind == model::FieldKind::Field && field.fieldCode < codes.size() && codes.test(field.fieldCode) &&
            field.range.start.paragraph >= first && field.range.end.paragraph <= last)
            return true;
    }
    return false;
}

}  // namespace editing

namespace editing {

namespace {

bool IsNoteBodyOrMark(const TField& object) {
    return object.kind == model::FieldKind::NoteBody || object.kind == model::FieldKind::NoteReference;
}

// Null is ignored, so lookup results can be passed in directly.
void AddOnce(std::vector<TField*>& list, TField* object) {
    if (object && std::find(list.begin(), list.end(), object) == list.end())
        list.push_back(object);
}

// A note body, or the body a reference mark leads to, into the footnote or endnote list.
void AddNote(FieldIndexState::SelectionLists& lists, TField* object) {
    // A reference mark without a linked body yields null here and adds nothing.
    TField* body = object && object->kind == model::FieldKind::NoteReference ? object->linked : object;
    if (body && body->kind == model::FieldKind::NoteBody)
        AddOnce(body->endnote ? lists.endnotes : lists.footnotes, body);
}

// By the position of each body's reference mark; equal positions keep their order.
void SortByReferenceMark(std::vector<TField*>& notes) {
    // A body without a linked mark is placed by its own start.
    auto markOf = [](const TField* body) { return body->linked ? body->linked->range.start : body->range.start; };
    std::stable_sort(notes.begin(), notes.end(), [&](const TField* a, const TField* b) {
        return model::ComparePositions(markOf(a), markOf(b)) < 0;
    });
}

// Outline levels below 9 are headings; one inside a collapsed range, where first is no longer -1,
// does not count.
bool IsVisibleHeading(TDoc& document, int paragraph) {
    if (paragraph < 0 || paragraph >= document.ParagraphCount() ||
        model::OutlineLevelOf(document, paragraph) >= 9)
        return false;
    int first = -1, last = -1;
    document.FindCollapsedRange(paragraph, first, last);
    return first == -1;
}

// The object at the position, first by containment, then also touching its end.
TField* FindAtCursor(TDoc& document, const DocPosition& position, int kind, int fieldCode) {
    // An object containing the position wins over one that merely touches it, which is why the
    // switch is set only for the second lookup.
    if (TField* found = FindField(document, position, nullptr, kind, fieldCode))
        return found;
    FlagPush touching(document, IndexFlag::TouchingLookup);
    return FindField(document, position, nullptr, kind, fieldCode);
}

}  // namespace

// These lists depend on the caret and selection as well as on the streams, so they have a flag
// apart from the index's stale switch. The next CollectSelectionObjects call gathers them anew.
void InvalidateSelectionLists(TDoc& document) { FieldIndexOf(document).selection.valid = false; }

// Gathers the objects the selection meets or, without a selection, those at the caret. The lists
// are reused only for kAnyFieldCode; a particular code gathers again because the fields list holds
// the fields of the code last asked for.
const FieldIndexState::SelectionLists& CollectSelectionObjects(TDoc& document, int fieldCode) {
    FieldIndexState::SelectionLists& lists = FieldIndexOf(document).selection;
    if (lists.valid && fieldCode == kAnyFieldCode)
        return lists;
    if (fieldCode != kAnyFieldCode)
        lists.fields.clear();
    for (auto* list : {&lists.hyperlinks, &lists.footnotes, &lists.endnotes, &lists.notes, &lists.tableOfContents,
                       &lists.index, &lists.dropCaps})
        list->clear();
    lists.headings.clear();
    const int main = model::Story::Main;
    auto inMain = [&](int paragraph) { return document.GetStoryOfParagraph(paragraph) == main; };
    if (document.HasSelection() && document.selection) {
        const model::TCompoundFragment& selection = *document.selection;
        // Remembers what was already taken, so that an object reaching across several selected
        // ranges is handled once.
        std::vector<TField*> counted, candidates;
        for (int r = 0; r < selection.Count(); ++r) {
            const DocRange range = selection.GetRange(r);
            GetObjectsNearRange(document, range, candidates);
            for (TField* object : candidates) {
                if (std::find(counted.begin(), counted.end(), object) != counted.end() ||
                    !model::IntersectRanges(nullptr, object->range, range))
                    continue;
                if (object->kind == model::FieldKind::Field) {
                    if (object->fieldCode == model::FieldCode::Hyperlink)
                        AddOnce(lists.hyperlinks, object);
                    else if (fieldCode != kAnyFieldCode && object->fieldCode == fieldCode)
                        AddOnce(lists.fields, object);
                    else
                        continue;
                    counted.push_back(object);
                } else if (IsNoteBodyOrMark(*object)) {
                    AddNote(lists, object);
                    counted.push_back(object);
                } else if (object->kind == model::FieldKind::DropCap) {
                    // The object counts only while the paragraph it starts in still carries the
                    // drop cap flag.
                    const int p = object->range.start.paragraph;
                    if (p >= 0 && p < document.ParagraphCount() && (document.Paragraph(p)->flags & model::ParFlag::DropCap))
                        AddOnce(lists.dropCaps, object);
                }
            }
            if (range.start.paragraph >= 0 && range.start.paragraph < document.ParagraphCount() &&
                inMain(range.start.paragraph)) {
                const int last = std::min(range.end.paragraph, document.ParagraphCount() - 1);
                // When one range ends and the next begins in the same paragraph, the comparison
                // with the last entry keeps its heading from being listed twice.
                for (int p = range.start.paragraph; p <= last; ++p)
                    if (IsVisibleHeading(document, p) && (lists.headings.empty() || lists.headings.back() != p))
                        lists.headings.push_back(p);
            }
        }
        const DocRange first = selection.GetRange(0);
        const DocPosition lastEnd = selection.Last().end;
        auto spanning = [&](int code, std::vector<TField*>& list) {
            TField* found = FindField(document, first.start, nullptr, model::FieldKind::Field, code);
            if (found && (model::ComparePositions(found->range.start, first.start) <= 0 ||
                          model::ComparePositions(found->range.end, lastEnd) >= 0))
                list.push_back(found);
        };
        spanning(model::FieldCode::Toc, lists.tableOfContents);
        spanning(8, lists.index);
    } else {
        const DocPosition cursor = document.cursor;
        if (fieldCode != kAnyFieldCode)
            AddOnce(lists.fields, FindAtCursor(document, cursor, model::FieldKind::Field, fieldCode));
        AddOnce(lists.hyperlinks, FindAtCursor(document, cursor, model::FieldKind::Field, model::FieldCode::Hyperlink));
        // A reference mark with a body is preferred; otherwise the caret may be inside a note body
        // itself.
        TField* note = FindAtCursor(document, cursor, model::FieldKind::NoteReference, kAnyFieldCode);
        AddNote(lists, note && note->linked ? note : FindAtCursor(document, cursor, model::FieldKind::NoteBody,
                                                                    kAnyFieldCode));
        AddOnce(lists.tableOfContents, FindAtCursor(document, cursor, model::FieldKind::Field, model::FieldCode::Toc));
        AddOnce(lists.index, FindAtCursor(document, cursor, model::FieldKind::Field, 8));
        if (cursor.paragraph >= 0 && cursor.paragraph < document.ParagraphCount()) {
            if (inMain(cursor.paragraph) &&
                model::OutlineLevelOf(document, cursor.paragraph) < 9)
                lists.headings.push_back(cursor.paragraph);
            AddOnce(lists.dropCaps, model::GetDropCapObject(*document.Paragraph(cursor.paragraph)));
        }
    }
    // Notes are ordered as their marks appear in the text; the combined list then holds all
    // footnotes followed by all endnotes.
    SortByReferenceMark(lists.footnotes);
    SortByReferenceMark(lists.endnotes);
    lists.notes = lists.footnotes;
    lists.notes.insert(lists.notes.end(), lists.endnotes.begin(), lists.endnotes.end());
    lists.valid = true;
    return lists;
}

// Null when the document has no locked ranges. Otherwise the pointer leads into the index, and the
// next rebuild overwrites what it points to.
const model::TCompoundFragment* LockedRangesOf(model::TDoc& document) {
    RebuildFieldIndex(document);
    const FieldIndexState& index = FieldIndexOf(document);
    return index.lockedRanges.empty() ? nullptr : &index.lockedNormalized;
}

// Hands over the function rather than the ranges, so each request goes through a rebuild if the
// index is stale.
void InstallLockedRangesOverlay() { layout::SetLockedRangesProvider(LockedRangesOf); }

namespace {

// The model asks this index for the targets of NOTEREF fields and the reference marks of note
// bodies (note numbers, pagination, the HTML and EPUB writers).
class FieldEngineObjectIndex : public model::DocObjectIndex {
public:
    void Update(TDoc& document) override { RebuildFieldIndex(document); }
    TField* FindBookmark(TDoc& document, std::u16string_view name) override {
        // The qualification is needed: the unqualified name would find this member function and
        // call it again.
        return editing::FindBookmark(document, name);
    }
    TField* ObjectAt(TDoc& document, const DocPosition& position, int kind) override {
        return FindField(document, position, nullptr, kind, kAnyFieldCode);
    }
    void ObjectsAt(TDoc& document, const DocPosition& position, int kind, std::vector<TField*>& out) override {
        FindFieldsAround(document, position, kind, out);
    }
};

}  // namespace

void InstallDocObjectIndex() {
    // The model is given the address of this object, so it must outlive the call; a static lasts
    // until the program ends.
    static FieldEngineObjectIndex index;
    model::SetDocObjectIndex(&index);
}

}  // namespace editing
