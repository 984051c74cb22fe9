// The pure swap sub-operations: each holds one piece of document state and exchanges it with the
// document's, so that undo and redo are the same application.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editing/UndoHistory.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Tables.h"

namespace editing {

// Changes nothing; asks for layout from a page and a full repaint.
class TNullOperation : public TSubOperation {
public:
    explicit TNullOperation(int page) : page_(page) {}
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }

private:
    int page_;
};

class TChangeDocPropsOperation : public TSubOperation {
public:
    explicit TChangeDocPropsOperation(model::DocumentProperties properties) : properties_(std::move(properties)) {}
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }

private:
    model::DocumentProperties properties_;
};

// The object's text: a field instruction or a bookmark name.
class TEditFieldOperation : public TSubOperation {
public:
    TEditFieldOperation(model::TField* object, std::u16string text) : object_(object), text_(std::move(text)) {}
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }

private:
    model::TField* object_;  // not owned
    std::u16string text_;
};

class TChangeFieldPropsOperation : public TSubOperation {
public:
    TChangeFieldPropsOperation(model::TField* field, std::uint8_t code, std::u16string text)
        : field_(field), code_(code), text_(std::move(text)) {}
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }

private:
    model::TField* field_;  // not owned
    std::uint8_t code_;
    std::u16string text_;
};

// Characters from an offset on, in the stream and the plain-text copy; tags are stepped over.
class TFastReplaceTextOperation : public TSubOperation {
public:
    TFastReplaceTextOperation(int paragraph, int offset, std::string text)
        : paragraph_(paragraph), offset_(offset), text_(std::move(text)) {}
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }

private:
    int paragraph_, offset_;
    std::string text_;
};

// One special character: paragraph end, column, line or page break (tag 23) or cell end (26).
class TFastReplaceTextOperation2 : public TSubOperation {
public:
    TFastReplaceTextOperation2(int paragraph, int offset, std::uint8_t code)
        : paragraph_(paragraph), offset_(offset), code_(code) {}
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }

private:
    int paragraph_, offset_;
    std::uint8_t code_;
};

// Row properties: only the 32-bit words that differ are recorded, as (value, word) pairs per
// row followed by the pair count and the row's index.
class TFormatRowsOperation : public TSubOperation {
public:
    TFormatRowsOperation(std::vector<model::TTableRow*> rows, const std::vector<model::TableRowRecord>& records,
                         int tableParagraph);
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }
    bool Empty() const { return differences_.empty(); }

private:
    std::vector<model::TTableRow*> rows_;  // not owned
    std::vector<std::int32_t> differences_;
    int tableParagraph_;
};

}  // namespace editing
