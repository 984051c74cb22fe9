// The index of a document's objects (fields, bookmarks, notes, header/footer stories, locked
// ranges, shape anchors, drop caps), derived from the object tags of the paragraph streams and
// rebuilt lazily: the objects in stream order with their ranges and nesting, the bookmark name
// lists and the locked ranges, and the position queries built on them.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Document.h"

namespace editing {

inline constexpr int kAnyObjectKind = 255;
inline constexpr int kAnyFieldCode = 255;
inline constexpr std::int32_t kFullRebuild = static_cast<std::int32_t>(0x80000000u);
inline constexpr std::int32_t kToLastParagraph = 0x7FFFFFFF;

namespace IndexFlag {
enum : int {
    Opening = 52,         // the document is being read: names are used as they stand
    FieldIndexStale = 90,  // the dirty mark
    TouchingLookup = 97,   // a position right after an object's end counts as inside it
};
}  // namespace IndexFlag

using FieldCodeSet = std::bitset<96>;

struct IndexedObject {
    model::TField* field;
    model::TField* enclosingStart;  // the object around the start tag, null at top level
    model::TField* enclosingEnd;    // the object around the end tag
};

struct FieldIndexState {
    std::vector<IndexedObject> objects;  // stream order
    std::vector<std::pair<std::u16string, model::TField*>> bookmarkNames;  // document order
    std::vector<std::pair<std::u16string, model::TField*>> sortedNames;    // by name
    std::vector<model::TField*> lockedRanges;
    // The locked ranges' extents in the same order, and a copy sorted, merged and without
    // empty ranges; one empty range when there are none.
    model::TCompoundFragment lockedFragment;
    model::TCompoundFragment lockedNormalized;
    // Tags lifted out of a range being deleted, until they are restored.
    struct LiftedTag {
        model::TField* object;
        bool isEnd;
        model::DocPosition position;
    };
    std::vector<LiftedTag> lifted;
    int deletionDepth = 0;
    std::vector<model::TField*> indexEntries;  // XE fields, valid until the next rebuild
    bool indexEntriesValid = false;
    // What commands and panels ask of the selection (CollectSelectionObjects), valid until a
    // caller clears the mark; a rebuild leaves them.
    struct SelectionLists {
        std::vector<model::TField*> fields;  // of the code asked for
        std::vector<model::TField*> hyperlinks;
        std::vector<model::TField*> footnotes, endnotes, notes;  // note bodies; notes: both
        std::vector<model::TField*> tableOfContents, index;
        std::vector<int> headings;  // paragraph indexes
        std::vector<model::TField*> dropCaps;
        bool valid = false;
    } selection;
    // Navigation state kept with the index because it lives as long as the document: the
    // bookmark gone to last and the hyperlinks followed, by handle, so that an object freed
    // meanwhile is passed over.
    std::uint32_t lastBookmark = 0;
    std::vector<std::uint32_t> linkHistory;
    int linkPosition = -1;
    bool goingForward = false;
    // Counts the header and footer fields show, stored by the refresh of page-dependent fields.
    std::int32_t storedPages = 0, storedWords = 0, storedCharacters = 0;
    std::vector<std::int32_t> storedSectionPages;
    bool built = false;  // a partial refresh needs the lists of a full rebuild
    std::int32_t spanFirst = kFullRebuild;
    std::int32_t spanLast = kToLastParagraph;
};

// The index of the document, created (dirty) on first use.
FieldIndexState& FieldIndexOf(model::TDoc& document);
// Sets the dirty mark; the next query rebuilds all of the index.
void MarkFieldIndexDirty(model::TDoc& document);
// The view hatches the locked ranges of the index (LockedRangesOf, sorted and merged).
const model::TCompoundFragment* LockedRangesOf(model::TDoc& document);
void InstallLockedRangesOverlay();
// Gives the model this index for the questions it asks of the document's objects.
void InstallDocObjectIndex();

// Brings the index up to date when the dirty mark is set.
void RebuildFieldIndex(model::TDoc& document);
// Refreshes only the positions of the tags in paragraphs first..last (the lists stay) and
// clears the dirty mark: for an edit that moved no tags into or out of those paragraphs.
void RebuildFieldIndexSpan(model::TDoc& document, int first, int last);

bool GetFieldRange(model::TDoc& document, const model::TField& object, model::DocRange& out);
// The objects meeting or touching the range, with every object enclosing them.
void GetObjectsNearRange(model::TDoc& document, const model::DocRange& range, std::vector<model::TField*>& out);
// The innermost object of the kind (kAnyObjectKind: any kind but bookmarks, note bodies,
// header/footer stories, locked ranges and drop caps) and field code at the position; of two
// with equal ranges the later. Null when none.
model::TField* FindField(model::TDoc& document, const model::DocPosition& position, model::DocRange* range,
                         int kind, int fieldCode, const FieldCodeSet& excluded = {});
// Adds every object of the kind (-1 any) and code whose range overlaps one of the ranges by at
// least one character and is not listed yet.
// Every object of the kind whose range holds the character at the position, innermost first.
void FindFieldsAround(model::TDoc& document, const model::DocPosition& position, int kind,
                      std::vector<model::TField*>& out);
void GetFieldsInRanges(model::TDoc& document, const std::vector<model::DocRange>& ranges,
                       std::vector<model::TField*>& out, int fieldCode, int kind);
bool BookmarkExists(model::TDoc& document, std::u16string_view name);
// The XE fields in document order, or by entry text (then position) when sortByName is set.
const std::vector<model::TField*>& CollectIndexEntryFields(model::TDoc& document, bool sortByName);
// Fills the selection lists from the selection, or from the cursor without one; fieldCode
// kAnyFieldCode asks for no field list and returns at once while the lists are valid.
const FieldIndexState::SelectionLists& CollectSelectionObjects(model::TDoc& document, int fieldCode);
void InvalidateSelectionLists(model::TDoc& document);
// A field of one of the codes lies wholly inside the header/footer story.
bool HeadersFootersContainFieldTypes(model::TDoc& document, const FieldCodeSet& codes);

}  // namespace editing
