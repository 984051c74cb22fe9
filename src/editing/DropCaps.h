// Drop caps as editing steps: making, changing and removing the drop-cap object at a
// paragraph's start, checking that a drop cap still stands on a letter after an edit, and
// keeping a drop cap alive while the text at a paragraph's start is replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "editing/EditingEntry.h"
#include "model/DocObjects.h"
#include "model/Document.h"

namespace editing {

// Settings to give; a kKeep value leaves the current one.
struct DropCapOptions {
    static constexpr std::int32_t kKeep = static_cast<std::int32_t>(0x80000000u);
    std::int32_t position = kKeep;  // 1 dropped, 2 in the margin
    std::int32_t lines = kKeep;
    std::int32_t distance = kKeep;
};

// Makes or changes the drop cap of a paragraph; false when the paragraph cannot have one (not
// in the main story, in a table, or, for a new one, not starting with a letter).
bool MakeDropCap(model::TDoc& document, int paragraph, const DropCapOptions& options);
// Removes the object; the drop-cap text stays.
void RemoveDropCap(model::TDoc& document, model::TField* object);
void RemoveSelectedDropCaps(model::TDoc& document);
// A drop cap that no longer starts on a character above the space goes.
void ValidateDropCaps(model::TDoc& document, int paragraph);

// Around replacing text at a paragraph's start: the drop cap is taken off before and put back
// over the same characters afterwards when the paragraph is still long enough.
// True when a drop cap was taken off.
bool LiftDropCap(model::TDoc& document, const model::DocPosition& position);
void RestoreDropCap(model::TDoc& document);

struct ApplyDropCapsArguments : ActionArguments {
    std::vector<model::TField*> objects;   // their paragraphs; empty: the selection or the cursor
    std::optional<DropCapOptions> options;  // none: remove the selection's drop caps
};
// Action 86.
void ApplyDropCapsAction(model::TDoc& document, ActionArguments* arguments);
void InstallDropCaps();

}  // namespace editing
