// Drop caps as editing steps: making, changing and removing the drop-cap object at a
// paragraph's start, checking that a drop cap still stands on a letter after an edit, and
// keeping a drop cap alive while the text at a paragraph's start is replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// Font measurements for sizing a drop cap, in twips, of a character format at its own size.
class DropCapMeasurer {
public:
    virtual ~DropCapMeasurer() = default;
    struct LineMetrics {
        int ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
    };
    virtual bool Line(const model::CharFormat& format, LineMetrics& out) = 0;
    // The greatest height above the baseline and depth below it of the characters' glyphs.
    virtual bool Glyphs(const model::CharFormat& format, std::u16string_view text, int& above, int& below) = 0;
};
// Not owned; null restores the measuring through the program's fonts.
void SetDropCapMeasurer(DropCapMeasurer* measurer);

// The size (slot Size) and lowering (slot VertPos) that make the drop-cap letters of a paragraph
// fill `lines` lines. text: the letters; body: the format at the paragraph's start; format: the
// drop cap's own format (its font and size), completed here. False when nothing fits or
// nothing can be measured; format then keeps its size.
bool SizeDropCap(const model::ParFormat& paragraph, const model::CharFormat& body, std::u16string_view text,
                 int lines, model::CharFormat& format);

// Makes or changes the drop cap of a paragraph; false when the paragraph cannot have one (not
// in the main story, in a table, or, for a new one, not starting with a letter).
bool MakeDropCap(model::TDoc& document, int paragraph, const DropCapOptions& options,
                 std::u16string_view font = {});
// Removes the object; the drop-cap text stays.
void RemoveDropCap(model::TDoc& document, model::TField* object);
void RemoveSelectedDropCaps(model::TDoc& document);
// Removes the drop caps of the paragraphs whose letters begin inside the range.
void RemoveDropCapsIn(model::TDoc& document, const model::DocRange& range);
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
    std::u16string font;                    // empty: the paragraph's own font
};
// Action 86.
void ApplyDropCapsAction(model::TDoc& document, ActionArguments* arguments);
void InstallDropCaps();

}  // namespace editing
