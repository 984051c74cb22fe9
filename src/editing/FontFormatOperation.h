// Character formatting of a range as an undoable step: the attribute tags of the applied slots
// are replaced inside the range, set at its start and restored at its end.
#pragma once

#include <string>
#include <vector>

#include "editing/UndoHistory.h"
#include "model/Document.h"

namespace editing {

// Applies the set slots of `attributes` (slots holding model::kMixed are left alone) from
// (firstPar, startOffset) up to (lastPar, endOffset). The first application rewrites the
// paragraphs; from then on the step swaps each paragraph's stream with the one it keeps, so
// undo and redo give back the exact bytes.
class TFormatFontOperation : public TSubOperation {
public:
    TFormatFontOperation(int firstPar, int startOffset, int lastPar, int endOffset, const model::CharFormat& attributes);
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override;

private:
    struct SavedStream {
        int paragraph;
        std::string stream;
    };
    std::string Formatted(model::TDoc& document, model::TPar& paragraph, int from, int to) const;
    void Swap(model::TDoc& document);

    int firstPar_, startOffset_, lastPar_, endOffset_;
    model::CharFormat attributes_;
    bool done_ = false;
    std::vector<SavedStream> saved_;
};

}  // namespace editing
