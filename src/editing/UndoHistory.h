// The undo history of a document: operations made of sub-operations, the open-operation stack,
// the saved, safe-copy and backup marks, undo and redo with keystroke grouping, and the
// post-actions record that is applied after every change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/Document.h"

namespace editing {

inline constexpr std::int32_t kNoMark = static_cast<std::int32_t>(0x80000000u);

// One recorded change that can be swapped back and forth. It has already been made when it is
// filed with the open operation.
class TSubOperation {
public:
    virtual ~TSubOperation() = default;
    virtual void Undo(model::TDoc& document) = 0;
    virtual void Redo(model::TDoc& document) = 0;
    // True when the step changes the paragraph's stream (its text, formats and object tags) and
    // nothing else: an edit made of such steps changed nothing when the stream is as it was.
    virtual bool ChangesOnlyStreamOf(int /*paragraph*/) const { return false; }
    // Makes the change and files the sub-operation (ownership passes to the document).
    void Execute(model::TDoc& document) {
        Redo(document);
        document.AddSubOperation(this);
    }
};

namespace OperationFlag {
enum : std::uint8_t {
    WordCharacter = 1,  // a word character was typed or deleted
    Space = 2,          // a space was typed, or a space or no-break space deleted
    Continues = 4,      // undone and redone together with the operation before it
    CaretUpdates = 8,   // performed with caret and scroll updates
};
}  // namespace OperationFlag

namespace KeystrokeDirection {
enum : std::uint8_t { Typing = 0, Deleting = 1 };
}

class TOperation {
public:
    // Takes the next serial, copies the selection and cursor and opens itself on the document.
    TOperation(model::TDoc& document, int kind);
    ~TOperation();
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    TSubOperation* Item(int i) const { return items_[i].get(); }
    void Add(TSubOperation* subOperation) { items_.emplace_back(subOperation); }
    // Takes back every sub-operation, last first, and frees them: an operation being built that
    // turns out to change nothing.
    void UndoAndClear(model::TDoc& document) { UndoFrom(document, 0); }
    // The same for the sub-operations from index first on: a part of the operation that left
    // the document as it was.
    void UndoFrom(model::TDoc& document, int first);

    // Both operations of a cross-document change point at each other.
    void LinkWith(TOperation& other);
    TOperation* Linked() const { return linked_; }

    // Field result texts of the header or footer being edited, with their field handles.
    using FieldTexts = std::vector<std::pair<std::uint32_t, std::string>>;
    FieldTexts fieldTextsBefore, fieldTextsAfter;
    std::uint32_t headerFooterBefore = 0, headerFooterAfter = 0;
    std::int32_t serial = 0;
    std::uint8_t flags = 0;
    std::uint8_t keystrokeDirection = KeystrokeDirection::Typing;
    std::uint8_t kind = 0;
    model::TDoc* document;  // not owned
    model::TCompoundFragment* selectionBefore;  // owned
    model::TCompoundFragment* selectionAfter;   // owned
    model::DocPosition cursorBefore{}, cursorAfter{};
    // Set when the operation chose the selection redo gives (the range it changed): committing
    // then keeps it instead of taking the document's selection.
    bool selectionAfterChosen = false;
    model::TDoc* documentAfterUndo = nullptr;
    model::TDoc* documentAfterRedo = nullptr;

private:
    std::vector<std::unique_ptr<TSubOperation>> items_;
    TOperation* linked_ = nullptr;
};

struct FieldIndexState;

class DocHistory : public model::TDocHistory {
public:
    // The document's object index, derived from its streams (FieldIndex).
    std::shared_ptr<FieldIndexState> fieldIndex;
    std::vector<std::unique_ptr<TOperation>> operations;  // oldest first
    std::int32_t lastDone = -1;
    std::int32_t savedMark = -1;
    std::int32_t safeCopyMark = kNoMark;
    std::int32_t backupMark = kNoMark;
    bool changedSinceSafeCopy = false;
    // Nesting of open operations; a null entry suspends recording.
    std::vector<TOperation*> stack;
    TOperation* open = nullptr;
    // An edit took its own steps back because they left the document as it was: nothing is
    // recorded, but the caret and selection still go where the edit put them.
    bool stepsTakenBack = false;
};

DocHistory& HistoryOf(model::TDoc& document);
int OperationCount(model::TDoc& document);
TOperation* OperationAt(model::TDoc& document, int index);
TOperation* LastOperation(model::TDoc& document);
// The serial of the newest operation created in this run, 0 before the first.
std::int32_t LatestOperationSerial();
// Serial of the operation after the last done one, 0 when there is none.
std::int32_t NextRedoSerial(model::TDoc& document);
// The document's place in its undo history: it changes with every edit, undo and redo. (The last
// operation's serial alone stays the same through undo and redo.) 0 for a document without one.
std::uint64_t EditStateKey(model::TDoc& document);

// Saving, safe copies and timed backups remember the state they wrote.
void MarkSaved(model::TDoc& document);
void MarkSafeCopy(model::TDoc& document);
void MarkBackup(model::TDoc& document);

// The field engine captures the results of the fields of a header or footer being edited, and
// gives them back before an undo or redo, so that the results the layout wrote for other pages
// meanwhile do not stand in the way of the recorded steps.
using FieldTextCapture = TOperation::FieldTexts (*)(model::TDoc& document, std::uint32_t headerFooter);
using FieldTextRestore = void (*)(model::TDoc& document, std::uint32_t headerFooter, const TOperation::FieldTexts& texts);
void SetHeaderFooterFieldTextHooks(FieldTextCapture capture, FieldTextRestore restore);
// Called by the editing entry before the post-actions of an operation.
void CaptureFieldTextsAfter(model::TDoc& document, TOperation& operation);

// Sub-operations with this many items or more show their progress while undone or redone.
inline constexpr int kProgressThreshold = 50;

// The undo and redo commands: their menu text ("&Undo font format") when enabled, else the
// reason they are disabled.
inline constexpr int kUndoCommand = 3840;
inline constexpr int kRedoCommand = 3860;
bool GetUndoCommandState(model::TDoc& document, bool redo, std::string& text);

}  // namespace editing
