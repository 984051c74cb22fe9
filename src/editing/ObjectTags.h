// Putting document-object tags into the text and taking them out as undoable steps, and the two
// halves around every deletion of text that decide which object tags survive it: tags lifted
// out of the range before the text goes and put back at the collapse point afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "editing/UndoHistory.h"
#include "model/DocObjects.h"
#include "model/Document.h"

namespace editing {

namespace ObjectTagMode {
enum : std::uint8_t { Start = 1, End = 2, Both = 3 };
}
namespace ObjectTagOption {
enum : std::uint8_t {
    KeptElsewhere = 1,  // the object is never freed by the sub-operation
    MarkRemoved = 2,    // the object carries kRemovedObjectFlag while out of the text
};
}
inline constexpr std::uint8_t kRemovedObjectFlag = 4;
inline constexpr int kAfterAllTags = 0x7FFFFFFF;

namespace LiftFlag {
enum : int { WholeStory = 82, KeepEdgeObjects = 85, KeepAllObjects = 86, BlockInsertion = 87, MovingParagraphs = 88 };
}

// Inserts or removes the start and/or end tag of a document object. Positions are character
// offsets; `skip` counts the object tags already at the position that the tag stands behind.
class TInsDelFieldOperation : public TSubOperation {
public:
    struct TagPlace {
        int paragraph = 0;
        int offset = 0;
        int skip = 0;
    };
    // inDocument: the tags are in the text now and the first application removes them.
    TInsDelFieldOperation(bool inDocument, model::TField* object, std::uint8_t mode, TagPlace start, TagPlace end,
                          std::uint8_t options);
    ~TInsDelFieldOperation() override;
    TInsDelFieldOperation(const TInsDelFieldOperation&) = delete;
    TInsDelFieldOperation& operator=(const TInsDelFieldOperation&) = delete;
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }

private:
    bool inDocument_;
    model::TField* object_;
    std::unique_ptr<model::TField> taken_;  // the document's object while this step has removed it
    std::uint8_t mode_;
    TagPlace start_, end_;
    std::uint8_t options_;
};

// One tag of an object as an executed sub-operation: remove = false inserts it at the position
// behind `skip` object tags, remove = true takes it out.
void ToggleObjectTag(model::TDoc& document, model::TField* object, int paragraph, int offset, int skip, bool remove,
                     bool isEnd);
// Both tags of a new object: the start before every object tag at its position, the end after.
void InsertObjectTags(model::TDoc& document, model::TField* object, int startPar, int startOffset, int endPar,
                      int endOffset);

// Before paragraphs first..last move as a block: a tag there whose partner lies outside the
// block leaves it for the nearest place outside that stays put (an end tag the end of the
// paragraph before, a start tag the start of the paragraph after), so that every object keeps
// its start before its end wherever the block goes.
void KeepObjectsWhole(model::TDoc& document, int first, int last);

// Before text in range is deleted (replaceMode false) or replaced: objects wholly inside go as
// undoable steps, other tags inside are lifted out and remembered.
void LiftObjectTags(model::TDoc& document, const model::DocRange& range, bool replaceMode);
// After the deletion: the lifted tags go back at position1 (those that stood there) or position2.
void RestoreObjectTags(model::TDoc& document, const model::DocPosition& position1, const model::DocPosition& position2);

}  // namespace editing
