// The ring of the five most recent edit positions across all open documents, which "go to
// last edit" cycles through, and the shifting of the positions that other views keep of a
// document (the ring's entries, the inactive pane of a split view) through an edit.
#pragma once

#include <array>
#include <cstdint>

#include "model/CompoundFragment.h"
#include "model/Document.h"

namespace editing {

inline constexpr int kEditPositionSlots = 5;

struct EditPositionEntry {
    std::uint32_t document = 0;  // the document's serial number; 0 marks a free entry
    model::DocPosition position{};
    std::uint32_t stamp = 0;  // GetTickCount at recording
};

// The open document with this serial number, null when it is closed; installed by the document
// set. Without one only the current document's entries can be checked and visited.
using DocumentLookup = model::TDoc* (*)(std::uint32_t serial);
void SetDocumentLookup(DocumentLookup lookup);

const std::array<EditPositionEntry, kEditPositionSlots>& EditPositionRing();
void ClearEditPositions();

// Positions in the header and footer story are not recorded; the same position is kept once.
void RecordEditPosition(model::TDoc& document, const model::DocPosition& position);
void ForgetEditPosition(model::TDoc& document, const model::DocPosition& position);
void ForgetEditPositionsIn(model::TDoc& document, const model::TCompoundFragment& fragment);
// The entries of a closed document; the document set calls it, and the ring drops them itself
// the next time it is used when an open-document query is installed.
void ForgetDocumentEditPositions(std::uint32_t serial);

// Where "go to last edit" goes from the current document's cursor: the first entry after the
// cursor in (document serial, position) order, wrapping around to the first. False when the
// ring is empty. The ring is cleaned on the way: entries of closed documents, entries no longer
// inside their own document's text or in its header and footer story, and duplicates go.
bool NextEditLocation(model::TDoc& current, std::uint32_t& document, model::DocPosition& position);

// The text of removed was deleted, then that of inserted inserted (either may be an empty range
// at (0, 0)): the ring's entries of the document and the split view's inactive selection and
// cursor follow.
void ShiftPositionsThroughEdit(model::TDoc& document, const model::DocRange& removed, const model::DocRange& inserted);

// Command 3820 "Navigate among recent locations" from the current document: back to the document
// set's return point when it holds one, else to the next ring entry after the caret (wrapping
// around); with an empty ring only the caret is brought into view.
inline constexpr int kGoToLastEditCommand = 3820;
void GoToLastEdit(model::TDoc& current);
// Whether GoToLastEdit is moving the cursor right now (the caret indicator asks).
bool GoToLastEditRunning();

}  // namespace editing
