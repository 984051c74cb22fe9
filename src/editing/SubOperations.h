// Sub-operations that record text and paragraph changes: inserting and deleting a range of
// formatted text, swapping paragraph format attributes and sorting paragraphs. Each holds
// exactly the state it replaced and swaps it with the document's, so undo and redo are one
// application.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editing/UndoHistory.h"
#include "model/Document.h"

namespace editing {

// Document switches that sub-operations raise for the updates after an edit.
namespace SubOpFlag {
enum : int {
    SectionRangesStale = 29,
    FieldIndexStale = 90,
    OutlineStale = 127,
    ListNumbersStale = 152,
    StylesStale = 168,
};
}  // namespace SubOpFlag

// The character attribute slots that the tags in front of a stream position set.
struct AttributeState {
    std::int32_t value[model::CharSlot::Count] = {};
    bool present[model::CharSlot::Count] = {};
};
AttributeState AttributeStateAt(const model::TPar& paragraph, int position);
// The attribute tags that turn format `from` into format `to`. Unset slots stand for the
// program's default format, which every paragraph starts from (normalisation drops the tags
// that set it), not for the document's default, which may differ (its language, for one).
std::string AttributeFixup(const model::TDoc& document, const AttributeState& from, const AttributeState& to);

// Deletes a range of text and puts it back. While the text is out of the document the
// sub-operation owns it, together with the objects that went with it: the section records
// whose breaks it holds (out of the section list), the table rows of its row ends, the
// document objects whose start tags it holds (out of the object list) and the shapes of its
// pictures and shape anchors (marked excluded meanwhile). Applying it also moves the positions
// that other views keep of the document, and records a user's edit in the ring of recent edits.
class TInsDelOperation : public TSubOperation {
public:
    // A deletion from (startPar, startOffset) up to (endPar, endOffset), character offsets.
    TInsDelOperation(int startPar, int startOffset, int endPar, int endOffset);
    // An insertion at (paragraph, offset) of paragraph streams: every one but the last carries
    // its own paragraph end and is a paragraph with its format; the last joins the text after
    // the insertion point, which keeps the format of the insertion paragraph.
    struct BlockParagraph {
        std::string stream;
        model::ParFormat format{};
    };
    TInsDelOperation(int paragraph, int offset, std::vector<BlockParagraph> block);
    ~TInsDelOperation() override;
    TInsDelOperation(const TInsDelOperation&) = delete;
    TInsDelOperation& operator=(const TInsDelOperation&) = delete;

    void Undo(model::TDoc& document) override { Apply(document); }
    void Redo(model::TDoc& document) override { Apply(document); }
    // 1: the next application deletes; 0: it inserts.
    std::uint8_t Direction() const { return direction_; }
    // The objects of an inserted block belong to someone else: the step never frees them.
    void KeepObjectsElsewhere() { ownsObjects_ = false; }
    // Where the text ends while it is in the document (character offset in the end paragraph).
    int EndParagraph() const { return endPar_; }
    // Text within one paragraph: no paragraph end, section break or row end comes or goes.
    bool ChangesOnlyStreamOf(int paragraph) const override { return startPar_ == paragraph && endPar_ == paragraph; }
    int EndOffset() const { return endOffset_; }

private:
    using SavedParagraph = BlockParagraph;
    void Apply(model::TDoc& document);
    bool Delete(model::TDoc& document);
    bool Insert(model::TDoc& document);
    // Where layout starts again: a section that a section break comes into or leaves is laid
    // out again from its first paragraph, whose pages took the old section's settings.
    int SectionStartBeforeEdit(model::TDoc& document, bool inserting) const;
    void DetachObjects(model::TDoc& document, const std::string& bytes);
    void AttachObjects(model::TDoc& document);
    struct EdgeRun;
    static EdgeRun RunAt(const model::TPar& paragraph, int offset, int cut, int fixup);
    static bool RunStillHolds(const model::TPar& paragraph, int offset, const EdgeRun& kept);
    void KeepEdgeRuns(model::TDoc& document);
    bool RestoreEdgeRuns(model::TDoc& document);

    std::uint8_t direction_ = 1;
    int startPar_, startOffset_, endPar_, endOffset_;
    // Once the text has been in the document, the byte positions it took are kept, so that
    // tags standing at its edges are told apart from the text's own.
    bool positionsKnown_ = false;
    int cut_ = 0;         // stream position of the range start in the start paragraph
    int endCut_ = 0;      // stream position of the range end in the end paragraph
    int fixupLength_ = 0;  // attribute tags written after the cut to keep the following format
    std::string startTail_;  // the removed bytes (the whole removed part within one paragraph)
    std::vector<SavedParagraph> middle_;
    std::string endHead_;
    model::ParFormat startFormat_{};
    // Sections whose break went with the text, with the list index each left from.
    std::vector<std::pair<int, model::TSection*>> sections_;
    struct HeldObject {
        std::unique_ptr<model::TField> object;
        std::uint32_t partner;  // handle of the note body or reference mark linked to it, 0 none
    };
    std::vector<HeldObject> heldObjects_;
    std::vector<std::uint32_t> excludedShapes_;  // shapes this step marked excluded
    bool ownsObjects_ = true;
    // A user's edit (decided at the first application): the ring of recent edits follows it.
    std::int8_t userEdit_ = -1;
    // The start paragraph as this sub-operation left it, and the formats at the edges of the
    // text it holds: when something else rewrote the paragraph meanwhile (normalisation drops
    // redundant tags), the byte positions no longer hold and the text goes back by its
    // character offset with tags that keep both its format and that of the text after it.
    std::size_t leftStream_ = 0;
    std::size_t rightStream_ = 0;  // the end paragraph, likewise, when the text spans paragraphs
    // The last deletion met a rewritten paragraph and normalised the join: the text goes back by
    // its character offset with tags for the formats on both sides.
    bool restoreByOffsets_ = false;
    AttributeState cutState_, endState_;
    // The object tags (handle, end tag) standing right before the text when it was deleted:
    // text put back by its offset goes after them and before object tags that came there since.
    std::vector<std::pair<std::uint32_t, bool>> tagsBeforeCut_;
    // The runs of zero-width tags at the text's edges as this sub-operation last left them: with
    // the text in the document, the run before its first character and the one after its last
    // (one run when it has none); without it, the run where the two sides meet, with the format
    // tags written there. Normalisation merges, drops and reorders the tags of such a run, which
    // changes no character's format but leaves the byte positions wrong. Where the run standing
    // there means the same (the same format before and after it, the same object tags), the kept
    // run is put back byte for byte and the positions hold again, so that the text and the tags
    // around it come back exactly as they were.
    struct EdgeRun {
        std::string bytes;
        int cut = 0;     // where the text starts (or, for the run after it, ends) in the run
        int fixup = 0;   // without the text: the length of the format tags written at the cut
        model::CharFormat before{};  // the format in force where the run starts
    };
    bool edgeRunsKnown_ = false;
    EdgeRun startRun_, endRun_;
};

// Swaps packed paragraph format attributes with recorded values.
class TFormatParsOperation : public TSubOperation {
public:
    struct Attribute {
        std::uint8_t index;
        std::int32_t value;
    };
    struct Record {
        std::int32_t paragraph;
        std::vector<Attribute> attributes;
    };
    explicit TFormatParsOperation(std::vector<Record> records) : records_(std::move(records)) {}
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }

private:
    std::vector<Record> records_;
};

// Sorts a span of paragraphs by their plain text. The first application sorts and records
// every exchange; later ones replay the exchanges, reversed each time, without comparing.
class TSortParsOperation : public TSubOperation {
public:
    TSortParsOperation(int first, int last, bool descending)
        : first_(first), last_(last), descending_(descending) {}
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }
    const std::vector<std::pair<int, int>>& Swaps() const { return swaps_; }

    // The comparison used by the first sort; tests replace it to see it is not called again.
    using Compare = int (*)(const std::string& a, const std::string& b);
    static Compare compare;

private:
    void Sort(model::TDoc& document, int lo, int hi);
    int CompareAt(model::TDoc& document, int a, int b) const;
    void Exchange(model::TDoc& document, int a, int b);

    int first_, last_;
    bool descending_;
    bool done_ = false;
    std::vector<std::pair<int, int>> swaps_;
};

// Moves count paragraphs from source so that the first stands at target, and keeps the inverse
// move. With fromStory/toStory set the paragraphs also change story (story counts follow).
class TMoveParsOperation : public TSubOperation {
public:
    TMoveParsOperation(int source, int count, int target, int fromStory = -1, int toStory = -1)
        : source_(source), count_(count), target_(target), fromStory_(fromStory), toStory_(toStory) {}
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }

private:
    int source_, count_, target_;
    int fromStory_, toStory_;
};

// Points the shapes placed by pictures and shape anchors in paragraphs first..last at them.
void ReanchorShapes(model::TDoc& document, int first, int last);

// Stream positions of character boundaries: where character n starts (tags before it stay in
// front of it), and where the character before n ends (tags after it come later).
int CharStartPosition(const model::TPar& paragraph, int n);
int CharEndPosition(const model::TPar& paragraph, int n);

}  // namespace editing
