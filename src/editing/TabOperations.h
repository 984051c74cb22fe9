// Tab settings as one undoable step: the document's default tab width and, optionally, one tab
// table given to a set of paragraphs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "editing/SubOperations.h"
#include "editing/UndoHistory.h"
#include "model/Document.h"
#include "model/Forward.h"

namespace editing {

class TFormatTabsOperation : public TSubOperation {
public:
    // tabTable kMixed leaves the paragraphs' tab tables as they are.
    TFormatTabsOperation(std::int32_t defaultTabWidth, std::int32_t tabTable, std::vector<int> paragraphs)
        : defaultTabWidth_(defaultTabWidth), tabTable_(tabTable), paragraphs_(std::move(paragraphs)) {}
    void Undo(model::TDoc& document) override { Apply(document); }
    void Redo(model::TDoc& document) override { Apply(document); }
    bool Done() const { return done_; }

private:
    void Apply(model::TDoc& document);

    std::int32_t defaultTabWidth_;
    std::int32_t tabTable_;
    std::vector<int> paragraphs_;
    // The paragraphs' tab tables: a swap, so each application takes the change back or again.
    std::unique_ptr<TFormatParsOperation> inner_;
    bool done_ = false;
};

// The document's hyphenation options: automatic hyphenation, capitals, the zone and the limit
// of consecutive hyphenated lines.
class TChangeHyphOptionsOperation : public TSubOperation {
public:
    struct Options {
        std::uint8_t autoHyphenation = 0;
        std::uint8_t hyphenateCapitals = 1;
        std::int32_t hyphenationZone = 360;
        std::int32_t hyphenationLimit = 0;
    };
    explicit TChangeHyphOptionsOperation(const Options& options) : options_(options) {}
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }

private:
    Options options_;
};

}  // namespace editing
