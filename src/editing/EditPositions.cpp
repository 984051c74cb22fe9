/*
 * Keeps up to five edit positions, shared by all documents, in one file-wide ring. Recording fills
 * a free entry or replaces the oldest, and edits shift the entries of the document they change.
 * Going to the last edit first tries the host's return point, then asks the ring for the next
 * location after the cursor. That search also cleans and reorders the ring, so an entry's index
 * says nothing about its age.
 */
#include "editing/EditPositions.h"

#include <algorithm>

#include "editing/EditingHost.h"
#include "platform/Time.h"
#include "platform/ServicePorts.h"

namespace editing {

using model::DocPosition;
using model::TDoc;

namespace {

std::array<EditPositionEntry, kEditPositionSlots> ring;
bool navigating = false;
DocumentLookup lookup = nullptr;

// The range is half-open: with a story start of 40 and a count of 3, paragraphs 40 to 42 belong to
// it and 43 does not.
bool EditPositionsInHeaderFooterStory(const TDoc& document, int paragraph) {
    const int first = document.GetStoryStart(model::Story::HeadersFooters);
    return document.StoryCount(model::Story::HeadersFooters) > 0 && paragraph >= first &&
           paragraph < first + document.StoryCount(model::Story::HeadersFooters);
}

// Compares just paragraph and offset; positions that differ in their other fields count as the
// same place.
bool SamePlace(const DocPosition& a, const DocPosition& b) {
    return a.paragraph == b.paragraph && a.offset == b.offset;
}

// Without a lookup nothing is freed, since a closed document could not be told from an open one.
void FreeClosedDocuments() {
    if (!lookup)
        return;
    for (EditPositionEntry& entry : ring)
        if (entry.document != 0 && !lookup(entry.document))
            entry = {};
}

// The entry's own document, when it can be found.
TDoc* DocumentOf(TDoc& current, const EditPositionEntry& entry) {
    // The current document is matched by serial first, so its entries resolve even when no lookup
    // is installed.
    if (entry.document == current.serialNumber)
        return &current;
    return lookup ? lookup(entry.document) : nullptr;
}

// The position shifted as a collapsed range would be; text inserted at it goes after it.
DocPosition Shifted(const DocPosition& position, const model::DocRange& removed, const model::DocRange& inserted) {
    model::TCompoundFragment one;
    one.SetSingleRange(position.paragraph, position.offset, position.paragraph, position.offset);
    model::ShiftRangesAfterEdit(one, removed, inserted);
    // Starting from a copy keeps the position's other fields; only paragraph and offset come from
    // the shifted range.
    DocPosition out = position;
    out.paragraph = one.GetRange(0).start.paragraph;
    out.offset = one.GetRange(0).start.offset;
    return out;
}

}  // namespace

void SetDocumentLookup(DocumentLookup documents) { lookup = documents; }
QUILLORA_SERVICE_PORT(SetDocumentLookup, lookup != nullptr);

// Returns the live ring: a held reference sees entries move when NextEditLocation sorts them.
const std::array<EditPositionEntry, kEditPositionSlots>& EditPositionRing() { return ring; }

void ClearEditPositions() { ring = {}; }

void ForgetEditPosition(TDoc& document, const DocPosition& position) {
    for (EditPositionEntry& entry : ring)
        if (entry.document == document.serialNumber && SamePlace(entry.position, position))
            entry = {};
}

void ForgetEditPositionsIn(TDoc& document, const model::TCompoundFragment& fragment) {
    for (EditPositionEntry& entry : ring)
        if (entry.document == document.serialNumber && model::FragmentTouchesPosition(entry.position, fragment))
            entry = {};
}

void ForgetDocumentEditPositions(std::uint32_t serial) {
    for (EditPositionEntry& entry : ring)
        if (entry.document == serial)
            entry = {};
}

void RecordEditPosition(TDoc& document, const DocPosition& position) {
    // Removing the same place first makes a repeated edit refresh its entry with a new stamp
    // instead of taking a second slot.
    ForgetEditPosition(document, position);
    if (document.serialNumber == 0 || EditPositionsInHeaderFooterStory(document, position.paragraph))
        return;
    FreeClosedDocuments();
    // Entries are checked again here because shifting through edits changes their paragraph
    // numbers after they were recorded.
    for (EditPositionEntry& entry : ring)
        if (entry.document == document.serialNumber && EditPositionsInHeaderFooterStory(document, entry.position.paragraph))
            entry = {};
    int slot = -1;
    for (int i = kEditPositionSlots - 1; i >= 0 && slot < 0; --i)
        if (ring[i].document == 0)
            slot = i;
    if (slot < 0) {
        // The oldest; of equal stamps the highest-numbered.
        slot = kEditPositionSlots - 1;
        // With stamps 50, 20, 20, 70, 90 the slot goes from 4 to 3 to 2 and stays there, as the
        // comparison is strict.
        for (int i = kEditPositionSlots - 2; i >= 0; --i)
            if (ring[i].stamp < ring[slot].stamp)
                slot = i;
    }
    ring[slot] = {document.serialNumber, position, static_cast<std::uint32_t>(GetTickCount())};
}

bool NextEditLocation(TDoc& current, std::uint32_t& document, DocPosition& position) {
    FreeClosedDocuments();
    // Each entry is checked against its own document: one that has shrunk since must not send
    // the cursor past its end.
    for (EditPositionEntry& entry : ring)
        if (TDoc* owner = entry.document != 0 ? DocumentOf(current, entry) : nullptr)
            if (entry.position.paragraph < 0 || entry.position.paragraph >= owner->ParagraphCount() ||
                EditPositionsInHeaderFooterStory(*owner, entry.position.paragraph))
                entry = {};
    // Free entries have serial 0 and so sort before those of any document.
    auto before = [](const EditPositionEntry& a, const EditPositionEntry& b) {
        if (a.document != b.document)
            return a.document < b.document;
        return model::ComparePositions(a.position, b.position) < 0;
    };
    std::stable_sort(ring.begin(), ring.end(), before);
    // Sorting has made equal places neighbours, so one pass is enough; of a run of duplicates the
    // last survives. Shifting can create them, when a deletion collapses several positions into
    // one.
    for (int i = 0; i + 1 < kEditPositionSlots; ++i)
        if (ring[i].document != 0 && ring[i].document == ring[i + 1].document &&
            SamePlace(ring[i].position, ring[i + 1].position))
            ring[i] = {};
    // Freed duplicates sort first again.
    std::stable_sort(ring.begin(), ring.end(), before);
    // Holds the first reachable entry as the wrap-around result until one after the cursor
    // replaces it.
    const EditPositionEntry* first = nullptr;
    for (const EditPositionEntry& entry : ring) {
        if (entry.document == 0 || !DocumentOf(current, entry))
            continue;
        if (!first)
            first = &entry;
        // With the cursor in document 3 at paragraph 10 and entries at 3/4, 3/12 and 5/1, this
        // picks 3/12. From exactly 3/12 it picks 5/1, because an entry at the cursor itself does
        // not count as later; from 5/1 nothing is later and 3/4 is used.
        if ((entry.document == current.serialNumber && model::ComparePositions(entry.position, current.cursor) > 0) ||
            entry.document > current.serialNumber) {
            first = &entry;
            break;
        }
    }
    if (!first)
        return false;
    document = first->document;
    position = first->position;
    return true;
}

void ShiftPositionsThroughEdit(TDoc& document, const model::DocRange& removed, const model::DocRange& inserted) {
    // The test for 0 keeps free entries untouched when the document itself has serial 0.
    for (EditPositionEntry& entry : ring)
        if (entry.document != 0 && entry.document == document.serialNumber)
            entry.position = Shifted(entry.position, removed, inserted);
    if (!document.split.on)
        return;
    model::SplitPaneData& pane = document.split.inactive;
    // The inactive pane may have no selection; its cursor is shifted either way.
    if (pane.selection)
        model::ShiftRangesAfterEdit(*pane.selection, removed, inserted);
    pane.cursor = Shifted(pane.cursor, removed, inserted);
}

bool GoToLastEditRunning() { return navigating; }

void GoToLastEdit(TDoc& current) {
    // The destructor clears the flag on every way out, including the early returns and exceptions.
    struct Running {
        Running() { navigating = true; }
        ~Running() { navigating = false; }
    } running;
    EditingHost& host = Host();
    TDoc* returnDocument = nullptr;
    DocPosition returnCursor{};
    // The fragment is acquired, not owned by a guard, so both the return-point path and the ring
    // path must release it.
    model::TCompoundFragment* returnSelection = model::AcquireFragment();
    if (host.ReturnPoint(returnDocument, returnCursor, *returnSelection) && returnDocument) {
        host.ActivateWindow(*returnDocument);
        {
            // Both flags are held only while cursor and selection change; the block closes before
            // ScrollToCaret.
            model::FlagPush noCaret(*returnDocument, 39);
            model::FlagPush noScroll(*returnDocument, 13);
            returnDocument->cursor = returnCursor;
            returnDocument->selection->Assign(*returnSelection);
            returnDocument->SelectionChanged();
        }
        host.ScrollToCaret(*returnDocument);
        host.RepaintAll(*returnDocument);
        // Dropping the used point lets the next call move on to the ring.
        host.DropReturnPoint();
        model::ReleaseFragment(returnSelection);
        return;
    }
    model::ReleaseFragment(returnSelection);
    std::uint32_t serial = 0;
    DocPosition position{};
    if (!NextEditLocation(current, serial, position)) {
        host.ScrollToCaret(current);
        return;
    }
    TDoc* target = serial == current.serialNumber ? &current : lookup ? lookup(serial) : nullptr;
    if (!target)
        return;
    host.ActivateWindow(*target);
    host.PlaceCursor(*target, position, 4);
    host.RefreshMainWindowState();
}

}  // namespace editing
