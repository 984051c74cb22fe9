#include "editing/UndoHistory.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "editing/EditingEntry.h"
#include "editing/EditingHost.h"
#include "editing/SubOperations.h"
#include "editing/Typing.h"
#include "editing/lists/ListNumbering.h"
#include "editing/tables/TableSelection.h"
#include "layout/CaretScrolling.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/ViewArrange.h"
#include "layout/ViewChanges.h"
#include "model/CompoundFragment.h"
#include "model/OutlineState.h"
#include "model/DocumentServices.h"

namespace editing {

using model::TDoc;

namespace {

std::int32_t operationSerial = 0;

std::int32_t* Marks(DocHistory& history, int i) {
    std::int32_t* marks[] = {&history.savedMark, &history.safeCopyMark, &history.backupMark};
    return marks[i];
}

// Grouped keystrokes must have ended in the same paragraph, at most one character apart.
bool AdjacentKeystrokes(const TOperation& a, const TOperation& b) {
    return a.keystrokeDirection == b.keystrokeDirection &&
           a.cursorAfter.paragraph == b.cursorAfter.paragraph &&
           std::abs(a.cursorAfter.offset - b.cursorAfter.offset) <= 1;
}

bool Has(const TOperation& op, std::uint8_t bit) { return (op.flags & bit) != 0; }

void RunSubOperations(TDoc& document, TOperation& op, bool undo) {
    const bool progress = !Host().QuietMode() && op.Count() >= kProgressThreshold;
    if (progress)
        Host().BeginProgress(op.Count(), std::string(undo ? "Undoing " : "Redoing ") +
                                             OperationKindName(op.kind) + " ...");
    const int n = op.Count();
    for (int done = 1; done <= n; ++done) {
        document.GetPostActions().scrollX = kNoMark;
        if (undo)
            op.Item(n - done)->Undo(document);
        else
            op.Item(done - 1)->Redo(document);
        if (progress)
            Host().StepProgress(done);
    }
    if (progress)
        Host().EndProgress();
    model::TPostActions& record = document.GetPostActions();
    record.selection->Assign(undo ? *op.selectionBefore : *op.selectionAfter);
    record.cursor = undo ? op.cursorBefore : op.cursorAfter;
}

void UndoOrRedoOne(TDoc& document, TOperation& op, bool undo);

// The other half of a cross-document change follows only while it is the operation that is
// next in its own document, and never bounces back.
void FollowLink(TDoc& document, TOperation& op, bool undo) {
    TOperation* other = op.Linked();
    if (!other || document.Switch(TempFlag::LinkedUndoRunning) || !other->document)
        return;
    TDoc& otherDoc = *other->document;
    DocHistory& history = HistoryOf(otherDoc);
    const int index = undo ? history.lastDone : history.lastDone + 1;
    if (index < 0 || index >= static_cast<int>(history.operations.size()) ||
        history.operations[index].get() != other)
        return;
    otherDoc.SetSwitch(TempFlag::LinkedUndoRunning, true);
    UndoOrRedoOne(otherDoc, *other, undo);
    history.lastDone += undo ? -1 : 1;
    otherDoc.ApplyPostActions();
    otherDoc.SetModified(history.lastDone != history.savedMark);
    history.changedSinceSafeCopy = history.lastDone != history.safeCopyMark;
    otherDoc.SetSwitch(TempFlag::LinkedUndoRunning, false);
    if (TDoc* activate = undo ? op.documentAfterUndo : op.documentAfterRedo)
        Host().ActivateDocument(*activate);
}

FieldTextCapture g_captureTexts = nullptr;
FieldTextRestore g_restoreTexts = nullptr;

void UndoOrRedoOne(TDoc& document, TOperation& op, bool undo) {
    const TOperation::FieldTexts& texts = undo ? op.fieldTextsAfter : op.fieldTextsBefore;
    if (g_restoreTexts && !texts.empty()) {
        const model::DocPosition cursor = document.cursor;
        g_restoreTexts(document, undo ? op.headerFooterAfter : op.headerFooterBefore, texts);
        document.cursor = cursor;
    }
    RunSubOperations(document, op, undo);
    FollowLink(document, op, undo);
}

// The end of undo, redo and their "all" forms: post-actions, modified state, user interface.
void FinishHistoryStep(TDoc& document, bool applyPostActions, bool scroll) {
    DocHistory& history = HistoryOf(document);
    if (applyPostActions) {
        if (!scroll) {
            FlagPush noCaret(document, TempFlag::NoCaretUpdate);
            document.ApplyPostActions();
        } else {
            document.ApplyPostActions();
        }
    }
    document.SetSwitch(TempFlag::UndoRunning, false);
    document.SetSwitch(TempFlag::UndoOrRedoRunning, false);
    document.SetSwitch(TempFlag::KeystrokeScrolling, false);
    if (applyPostActions) {
        document.SetModified(history.lastDone != history.savedMark);
        if (!document.Switch(TempFlag::LinkedUndoRunning))
            Host().RefreshUserInterface(document);
    }
    history.changedSinceSafeCopy = history.lastDone != history.safeCopyMark;
    document.SetSwitch(TempFlag::ChangedMark, false);
    Host().RestartSpellcheck(document);
    TDoc::EndEdit();
}

}  // namespace

void SetHeaderFooterFieldTextHooks(FieldTextCapture capture, FieldTextRestore restore) {
    g_captureTexts = capture;
    g_restoreTexts = restore;
}

void CaptureFieldTextsAfter(TDoc& document, TOperation& operation) {
    operation.headerFooterAfter = document.editedHeaderFooter;
    if (operation.headerFooterAfter && g_captureTexts)
        operation.fieldTextsAfter = g_captureTexts(document, operation.headerFooterAfter);
}

TOperation::TOperation(TDoc& doc, int kindValue)
    : serial(++operationSerial),
      kind(static_cast<std::uint8_t>(kindValue)),
      document(&doc),
      selectionBefore(new model::TCompoundFragment()),
      selectionAfter(new model::TCompoundFragment()),
      cursorBefore(doc.cursor) {
    selectionBefore->Assign(*doc.selection);
    headerFooterBefore = doc.editedHeaderFooter;
    if (headerFooterBefore && g_captureTexts)
        fieldTextsBefore = g_captureTexts(doc, headerFooterBefore);
    doc.BeginOperation(this);
}

TOperation::~TOperation() {
    if (linked_)
        linked_->linked_ = nullptr;
    // Not given back to the fragment pool: a long history would flood it, and the pool's
    // per-release memory check walks the whole heap.
    delete selectionBefore;
    delete selectionAfter;
}

void TOperation::UndoFrom(TDoc& doc, int first) {
    first = std::max(first, 0);
    while (Count() > first) {
        items_.back()->Undo(doc);
        items_.pop_back();
    }
}

void TOperation::LinkWith(TOperation& other) {
    linked_ = &other;
    other.linked_ = this;
}

DocHistory& HistoryOf(TDoc& document) {
    if (!document.history)
        document.history = std::make_unique<DocHistory>();
    return static_cast<DocHistory&>(*document.history);
}

int OperationCount(TDoc& document) { return static_cast<int>(HistoryOf(document).operations.size()); }

TOperation* OperationAt(TDoc& document, int index) {
    DocHistory& history = HistoryOf(document);
    if (index < 0 || index >= static_cast<int>(history.operations.size()))
        return nullptr;
    return history.operations[index].get();
}

TOperation* LastOperation(TDoc& document) { return OperationAt(document, OperationCount(document) - 1); }

std::int32_t LatestOperationSerial() { return operationSerial; }

std::int32_t NextRedoSerial(TDoc& document) {
    TOperation* next = OperationAt(document, HistoryOf(document).lastDone + 1);
    return next ? next->serial : 0;
}

std::uint64_t EditStateKey(TDoc& document) {
    if (!document.history)
        return 0;
    const auto last = static_cast<std::uint32_t>(document.GetLastOperationSerial());
    return (static_cast<std::uint64_t>(last) << 32) | static_cast<std::uint32_t>(NextRedoSerial(document));
}

void MarkSaved(TDoc& document) {
    DocHistory& history = HistoryOf(document);
    history.savedMark = history.lastDone;
}

void MarkSafeCopy(TDoc& document) {
    DocHistory& history = HistoryOf(document);
    history.safeCopyMark = history.lastDone;
    history.changedSinceSafeCopy = false;
}

void MarkBackup(TDoc& document) {
    DocHistory& history = HistoryOf(document);
    history.backupMark = history.lastDone;
}

bool GetUndoCommandState(TDoc& document, bool redo, std::string& text) {
    DocHistory& history = HistoryOf(document);
    TOperation* op = OperationAt(document, redo ? history.lastDone + 1 : history.lastDone);
    if (!op) {
        text = redo ? "there is no operation to redo" : "there is no operation to undo";
        return false;
    }
    text = std::string(redo ? "&Redo " : "&Undo ") + OperationKindName(op->kind);
    return true;
}

}  // namespace editing

namespace model {

using editing::DocHistory;
using editing::HistoryOf;
using editing::kNoMark;
using editing::TOperation;
using editing::TempFlag::ChangedMark;

void TDoc::BeginOperation(TOperation* operation) {
    DocHistory& history = HistoryOf(*this);
    history.stack.push_back(operation);
    history.open = operation;
}

void TDoc::EndOperation() {
    DocHistory& history = HistoryOf(*this);
    if (!history.stack.empty())
        history.stack.pop_back();
    history.open = history.stack.empty() ? nullptr : history.stack.back();
}

void TDoc::AddSubOperation(editing::TSubOperation* subOperation) {
    DocHistory& history = HistoryOf(*this);
    if (history.open)
        history.open->Add(subOperation);
    else
        delete subOperation;
}

void TDoc::CommitOperation(TOperation* operation) {
    std::unique_ptr<TOperation> op(operation);
    if (!op || op->Count() == 0)
        return;
    DocHistory& history = HistoryOf(*this);
    SetModified(true);
    if (!op->selectionAfterChosen)
        op->selectionAfter->Assign(*selection);
    op->cursorAfter = cursor;
    if (!Switch(editing::TempFlag::NoCaretUpdate))
        op->flags |= editing::OperationFlag::CaretUpdates;
    for (int i = 0; i < 3; ++i) {
        std::int32_t* mark = editing::Marks(history, i);
        if (*mark != kNoMark && *mark > history.lastDone)
            *mark = kNoMark;
    }
    history.operations.resize(history.lastDone + 1);
    history.operations.push_back(std::move(op));
    history.lastDone = static_cast<std::int32_t>(history.operations.size()) - 1;
    history.changedSinceSafeCopy = true;
    SetSwitch(ChangedMark, false);
    editing::Host().RefreshUserInterface(*this);
}

void TDoc::Undo(bool applyPostActions) {
    using namespace editing;
    DocHistory& history = HistoryOf(*this);
    BeginEdit(this);
    SetSwitch(TempFlag::UndoRunning, true);
    SetSwitch(TempFlag::UndoOrRedoRunning, true);
    const bool group = Host().GroupUndo();
    int count = 0, spaces = 0;
    bool scroll = true;
    TOperation* lastUndone = nullptr;
    while (history.lastDone >= 0) {
        TOperation& op = *history.operations[history.lastDone];
        SetSwitch(TempFlag::KeepSelectedShapes, false);
        UndoOrRedoOne(*this, op, true);
        scroll = Has(op, OperationFlag::CaretUpdates);
        lastUndone = &op;
        --history.lastDone;
        ++count;
        if (Has(op, OperationFlag::Space))
            ++spaces;
        if (history.lastDone < 0)
            break;
        const TOperation& prev = *history.operations[history.lastDone];
        if (group && AdjacentKeystrokes(prev, op)) {
            const bool prevWord = Has(prev, OperationFlag::WordCharacter);
            const bool opWord = Has(op, OperationFlag::WordCharacter);
            if ((prevWord && opWord) ||
                (prevWord && Has(op, OperationFlag::Space) && count == 1 && spaces == 1) ||
                (Has(prev, OperationFlag::Space) && opWord && spaces == 0))
                continue;
        }
        if (!Has(op, OperationFlag::Continues))
            break;
    }
    if (count == 1 && (lastUndone->flags & (OperationFlag::WordCharacter | OperationFlag::Space)))
        SetSwitch(TempFlag::KeystrokeScrolling, true);
    FinishHistoryStep(*this, applyPostActions, scroll);
}

void TDoc::Redo() {
    using namespace editing;
    DocHistory& history = HistoryOf(*this);
    BeginEdit(this);
    SetSwitch(TempFlag::UndoOrRedoRunning, true);
    const bool group = Host().GroupUndo();
    const int size = static_cast<int>(history.operations.size());
    int count = 0, spaces = 0;
    bool scroll = true;
    TOperation* lastRedone = nullptr;
    while (history.lastDone < size - 1) {
        TOperation& op = *history.operations[history.lastDone + 1];
        SetSwitch(TempFlag::KeepSelectedShapes, false);
        UndoOrRedoOne(*this, op, false);
        scroll = Has(op, OperationFlag::CaretUpdates);
        lastRedone = &op;
        ++history.lastDone;
        ++count;
        if (Has(op, OperationFlag::Space))
            ++spaces;
        if (history.lastDone >= size - 1)
            break;
        const TOperation& next = *history.operations[history.lastDone + 1];
        if (group && AdjacentKeystrokes(op, next)) {
            const bool opWord = Has(op, OperationFlag::WordCharacter);
            const bool nextWord = Has(next, OperationFlag::WordCharacter);
            if ((opWord && nextWord) || (opWord && Has(next, OperationFlag::Space) && spaces == 0) ||
                (Has(op, OperationFlag::Space) && nextWord && count == 1 && spaces == 1))
                continue;
        }
        if (!Has(next, OperationFlag::Continues))
            break;
    }
    if (count == 1 && (lastRedone->flags & (OperationFlag::WordCharacter | OperationFlag::Space)))
        SetSwitch(TempFlag::KeystrokeScrolling, true);
    FinishHistoryStep(*this, true, scroll);
}

void TDoc::UndoAll() {
    using namespace editing;
    DocHistory& history = HistoryOf(*this);
    BeginEdit(this);
    SetSwitch(TempFlag::UndoRunning, true);
    SetSwitch(TempFlag::UndoOrRedoRunning, true);
    bool scroll = true;
    while (history.lastDone >= 0) {
        TOperation& op = *history.operations[history.lastDone];
        UndoOrRedoOne(*this, op, true);
        scroll = Has(op, OperationFlag::CaretUpdates);
        --history.lastDone;
    }
    FinishHistoryStep(*this, true, scroll);
}

void TDoc::RedoAll() {
    using namespace editing;
    DocHistory& history = HistoryOf(*this);
    BeginEdit(this);
    SetSwitch(TempFlag::UndoOrRedoRunning, true);
    bool scroll = true;
    while (history.lastDone < static_cast<int>(history.operations.size()) - 1) {
        TOperation& op = *history.operations[history.lastDone + 1];
        UndoOrRedoOne(*this, op, false);
        scroll = Has(op, OperationFlag::CaretUpdates);
        ++history.lastDone;
    }
    FinishHistoryStep(*this, true, scroll);
}

// Drops the done part of the history; the redo tail stays redoable. A mark at or above last done
// moves with its operation (the current state becomes -1, "nothing done"); only a mark of a
// state that is dropped can no longer be reached.
void TDoc::ClearUndo() {
    DocHistory& history = HistoryOf(*this);
    for (int i = 0; i < 3; ++i) {
        std::int32_t* mark = editing::Marks(history, i);
        if (*mark == kNoMark)
            continue;
        *mark = *mark >= history.lastDone ? *mark - history.lastDone - 1 : kNoMark;
    }
    history.operations.erase(history.operations.begin(),
                             history.operations.begin() + (history.lastDone + 1));
    history.lastDone = -1;
    editing::Host().RefreshUserInterface(*this);
}

void TDoc::ClearRedo() {
    DocHistory& history = HistoryOf(*this);
    for (int i = 0; i < 3; ++i) {
        std::int32_t* mark = editing::Marks(history, i);
        if (*mark != kNoMark && *mark > history.lastDone)
            *mark = kNoMark;
    }
    history.operations.resize(history.lastDone + 1);
    editing::Host().RefreshUserInterface(*this);
}

std::int32_t TDoc::GetLastOperationSerial() {
    TOperation* last = editing::LastOperation(*this);
    return last ? last->serial : 0;
}

TPostActions& TDoc::GetPostActions() {
    DocHistory& history = HistoryOf(*this);
    const bool suspended = !history.stack.empty() && history.stack.back() == nullptr;
    return postActions[suspended ? 1 : 0];
}

// Re-layout starts one page before the change, and further back while pages carry content over
// from their predecessors; the earliest request of an operation wins.
void TDoc::MarkChangedFromParagraph(int paragraph) {
    using namespace editing;
    model::SetOutlineChanged(*this, true);
    if (Switch(TempFlag::LayoutSuspended))
        return;
    int page = Host().FirstPageOfParagraph(*this, paragraph);
    if (page < 0)
        return;
    TPostActions& record = GetPostActions();
    if (page > 0)
        --page;
    if (record.firstPage == kNoPage || page < record.firstPage) {
        while (page > 0 && Host().PageContinuesContent(*this, page))
            --page;
        record.firstPage = page;
    }
    record.repaint = DocRange{};
    if (HistoryOf(*this).open) {
        SetSwitch(TempFlag::LayoutRequested, true);
        if (GetStoryOfParagraph(paragraph) == Story::HeadersFooters)
            SetSwitch(TempFlag::HeaderFooterLayoutRequested, true);
    }
}

namespace {

// Temporary flags of the post-actions.
namespace PostFlag {
enum : int {
    PaginatingForEdit = 31,
    AfterEdit = 34,
    ScrollingPaused = 38,
    KeepFittedZoom = 14,
    NoSpotlightRepaint = 110,
    CursorStaysPut = 114,
    LayoutFromWindow = 151,
    CursorPlaced = 161,
    InactivePaneStale = 166,
};
}  // namespace PostFlag

// The steps that need a window: layout of the requested pages, the caret, scrolling, repaint.
bool HasView(const TDoc& document) { return document.window != nullptr && !document.IsHidden(); }

// A cursor in the header and footer story goes onto the page: the start of the page's header,
// else of its footer. False when the page shows neither.
bool ClampIntoPageHeaderFooter(TDoc& document, int page, DocPosition& position) {
    std::uint32_t header = 0, footer = 0;
    if (page < 0 || !document.GetPageHeaderFooter(page, header, footer))
        return false;
    for (std::uint32_t object : {header, footer}) {
        int first = 0, last = -1;
        if (object && document.GetHeaderFooterRange(object, first, last)) {
            if (position.paragraph < first || position.paragraph > last)
                position = DocPosition{first, 0, page, 0};
            position.offset = std::min(position.offset, std::max(0, document.ParLength(position.paragraph) - 1));
            return true;
        }
    }
    return false;
}

}  // namespace

// Carries out the requests of the record once: re-layout, cursor and selection, scrolling and
// one repaint. Hidden documents only take over the cursor and selection.
void TDoc::ApplyPostActions() {
    using namespace editing::TempFlag;
    using PostFlag::CursorStaysPut;
    TPostActions& record = postActions[0];
    model::SetOutlineChanged(*this, true);
    editing::Host().ApplyPostActions(*this, record);
    const bool view = HasView(*this);
    // The layout a keystroke edit remembered before it changed the text; renumbered lists
    // change other paragraphs' numbers, so they paint the whole view.
    layout::ViewLayoutSnapshot layoutBefore = layout::TakeViewLayout(*this, editing::LatestOperationSerial());
    if (Switch(editing::SubOpFlag::ListNumbersStale) || Switch(UndoOrRedoRunning))
        layoutBefore.valid = false;

    // 1. Start. The find panel learns of the change. List numbers marked stale (flag 152) are
    // rebuilt here in one pass by the list numbering.
    SetSwitch(PostActionsRunning, true);
    if (AreOccurrencesShown())
        ClearOccurrenceHighlight();
    GetDocumentServices().DocumentEdited(*this);
    editing::RebuildListNumbersIfStale(*this);
    SetSwitch(PostFlag::AfterEdit, true);
    SetSwitch(PostFlag::LayoutFromWindow, false);

    // 2. Scrolling neither updates the caret nor repaints meanwhile.
    PushFlagCleared(DocSwitch::UpdateCaretOnScroll);
    PushFlag(DocSwitch::NoRepaint);
    PushFlag(PostFlag::ScrollingPaused);
    PushFlag(PostFlag::KeepFittedZoom);
    const POINT scrollBefore = scroll;

    // 3. The requested pages are laid out again, with the cursor where it is going.
    if (view && record.firstPage != kNoPage) {
        const DocPosition saved = cursor;
        cursor.paragraph = record.cursor.paragraph;
        cursor.offset = record.cursor.offset;
        int first = -1, last = -1;
        layout::VisiblePageRange(*this, first, last);
        int target = std::max<int>(record.firstPage, last);
        if (IsEditingHeaderFooter())
            target = std::max(target, static_cast<int>(editedHeaderFooterPage));
        if (!(viewMode != 0 && HasPositionedShapes()))
            target += 5;
        PushFlag(PostFlag::PaginatingForEdit);
        Paginate(record.firstPage, target);
        PopFlag();
        cursor = saved;
    }

    // 4. The cursor, kept out of the header and footer story unless that is being edited.
    DocPosition requested = record.cursor;
    requested.paragraph = std::clamp(requested.paragraph, 0, ParagraphCount() - 1);
    requested.offset = std::clamp(requested.offset, 0, std::max(0, ParLength(requested.paragraph)));
    bool leftHeaderFooter = false;
    const bool requestedInHeaderFooter = GetStoryOfParagraph(requested.paragraph) == Story::HeadersFooters;
    if (IsEditingHeaderFooter()) {
        int first = 0, last = -1;
        if (!GetHeaderFooterRange(editedHeaderFooter, first, last) || requested.paragraph < first ||
            requested.paragraph > last) {
            if (requestedInHeaderFooter)
                ClampIntoPageHeaderFooter(*this, editedHeaderFooterPage, requested);
            ResetFragment(*record.selection);
            selectedShapes.clear();
            editedHeaderFooter = 0;
            editedHeaderFooterPage = -1;
            leftHeaderFooter = true;
        }
    } else if (requestedInHeaderFooter) {
        if (!ClampIntoPageHeaderFooter(*this, std::min(cursor.page, pages.Count() - 1), requested) &&
            GetStoryOfParagraph(cursor.paragraph) != Story::HeadersFooters)
            requested = cursor;
        ResetFragment(*record.selection);
        selectedShapes.clear();
    }
    cursor = requested;
    if (leftHeaderFooter)
        editing::Host().RestartSpellcheck(*this);

    // 5. A changed selection repaints everything.
    bool wholeRepaint = leftHeaderFooter || !selection->Equals(*record.selection);
    // A caret that moved is a changed selection, but it shows no highlight either way: for the
    // lines-only repaint of a keystroke only a highlight that appears, goes or changes counts.
    const auto noHighlight = [](const TCompoundFragment* f) { return f->Count() == 0 || IsFragmentEmpty(f); };
    const bool highlightKept = !leftHeaderFooter && (selection->Equals(*record.selection) ||
                                                     (noHighlight(selection) && noHighlight(record.selection)));

    // 6. Whether to scroll.
    bool scrolling = !Switch(NoCaretUpdate);
    if (view && !IsFragmentEmpty(record.selection)) {
        const DocRange& first = record.selection->GetRange(0);
        if (IsRangeVisible(first)) {
            scrolling = false;
        } else if (!Switch(CursorStaysPut)) {
            cursor.paragraph = first.start.paragraph;
            cursor.offset = first.start.offset;
        }
        cursor.line = 0x7FFFFFFF;
    }

    // 7. While a header or footer is edited, the cursor stays inside the one it is in.
    if (IsEditingHeaderFooter()) {
        if (record.firstPage != kNoPage) {
            editedHeaderFooterPage = std::clamp<int>(editedHeaderFooterPage, 0, std::max(0, pages.Count() - 1));
            std::uint32_t header = 0, footer = 0;
            if (GetPageHeaderFooter(editedHeaderFooterPage, header, footer)) {
                int first = 0, last = -1;
                const bool inFooter = footer && GetHeaderFooterRange(footer, first, last) &&
                                      cursor.paragraph >= first && cursor.paragraph <= last;
                const std::uint32_t object = inFooter ? footer : header;
                if (object && object != editedHeaderFooter) {
                    editedHeaderFooter = object;
                    if (GetHeaderFooterRange(object, first, last))
                        cursor = DocPosition{first, 0, editedHeaderFooterPage, 0};
                }
            }
        }
        int first = 0, last = -1;
        if (GetHeaderFooterRange(editedHeaderFooter, first, last) &&
            (cursor.paragraph < first || cursor.paragraph > last))
            cursor = DocPosition{first, 0, editedHeaderFooterPage, 0};
        editing::Host().RestartSpellcheck(*this);
    }

    // 8. A covered cell of a merged table cell shows nothing of its own: the cursor goes to the
    // start of the cell above that owns the merge, where the user sees the merged text.
    if (IsInCoveredMergedCell(cursor.paragraph)) {
        cursor.paragraph = editing::GetMergeOwnerParagraph(*this, cursor.paragraph);
        cursor.offset = 0;
    }

    // 9. The selection.
    selection->Assign(*record.selection);
    if (view && !IsFragmentEmpty(selection)) {
        ValidateSelection();
        anchor = selection->GetRange(0).start;
        // Under collapsed headings: a selection wholly hidden is laid out at its ends; otherwise
        // a hidden cursor goes to the first range end that shows.
        if (UpdateCollapsedRanges() > 0) {
            const auto hidden = [this](int paragraph) {
                int first = -1, last = -1;
                FindCollapsedRange(paragraph, first, last);
                return first >= 0;
            };
            const int count = selection->Count();
            bool allHidden = true;
            for (int i = 0; i < count && allHidden; ++i) {
                const DocRange& range = selection->GetRange(i);
                allHidden = hidden(range.start.paragraph) && hidden(range.end.paragraph);
            }
            if (allHidden) {
                for (int i = 0; i < count; ++i) {
                    DocPosition start = selection->GetRange(i).start, end = selection->GetRange(i).end;
                    EnsurePositionLaidOut(start, false);
                    EnsurePositionLaidOut(end, false);
                }
            } else if (hidden(cursor.paragraph)) {
                for (int i = 0; i < count; ++i) {
                    const DocRange& range = selection->GetRange(i);
                    if (!hidden(range.start.paragraph) || !hidden(range.end.paragraph)) {
                        const DocPosition& to = !hidden(range.start.paragraph) ? range.start : range.end;
                        cursor = DocPosition{to.paragraph, to.offset, cursor.page, 0};
                        break;
                    }
                }
            }
        }
    }

    // 10. The selection is signalled and the caret recomputed.
    bool scrolled = false;
    if (view) {
        SelectionChanged();
        EnsurePositionLaidOut(cursor, false);
        GetDocumentServices().HideCaret(*this);
        UpdateCaretShape();
        ComputeCaretPosition();
        // 11. Scroll.
        if (HasSelection() || selectedShapes.empty()) {
            if (scrolling && record.scrollX == kNoPage) {
                ScrollToCaret(Switch(KeystrokeScrolling) ? 3 : 0);
            } else if (scrolling) {
                // A point inside a line's box: the square 50 pixels left of and above it is shown.
                DocPosition at{record.scrollParagraph, record.scrollOffset, 0, 0};
                if (at.paragraph >= 0 && at.paragraph < ParagraphCount() && EnsurePositionLaidOut(at, false) &&
                    at.page >= 0 && at.page < pages.Count()) {
                    const layout::TLine* line = layout::LineAt(*Paragraph(at.paragraph), at.line);
                    if (line && line->Box) {
                        const POINT inPage = layout::MapBoxPointToPage(line->Box, POINT{record.scrollX, record.scrollY});
                        const RECT page = pages.GetAs<layout::TPage>(at.page)->ScreenBounds;
                        const int x = page.left + TwipsToPixelsX(inPage.x), y = page.top + TwipsToPixelsY(inPage.y);
                        const POINT origin = ComputeScrollOrigin(RECT{x - 50, y - 50, x, y}, 0);
                        ScrollTo(origin.x, origin.y);
                        scrolled = true;
                    }
                }
            }
        } else if (scrolling) {
            // Selected shapes without a text selection: their boxes are brought into view, unless
            // the one selected shape already shows in part.
            layout::ScrollSelectedShapesIntoView(*this, selectedShapes.size() == 1);
            scrolled = true;
        }
    }
    // 12. What to repaint: the range when nothing else moved, else the whole view.
    const bool scrollMoved = scroll.x != scrollBefore.x || scroll.y != scrollBefore.y;
    const bool rangeOnly = !wholeRepaint && !scrollMoved &&
                           (record.repaint.start.paragraph != record.repaint.end.paragraph ||
                            record.repaint.start.offset != record.repaint.end.offset);
    const DocRange repaintRange = record.repaint;
    // A keystroke's re-layout paints the lines that differ: a line the edit left with the same
    // text, formatting and breaks is not painted again, wherever it moved along its paragraph.
    // A key that scrolled the view up or down (a line added at the window's bottom) moves the
    // drawn pixels as a scroll does, then paints the uncovered strip and those lines.
    std::vector<RECT> changedRects;
    const bool scrolledVertically = scrollMoved && scroll.x == scrollBefore.x;
    bool linesOnly = view && highlightKept && (!scrollMoved || scrolledVertically) && record.firstPage != kNoPage &&
                     layoutBefore.valid && !IsSpotlightActive() &&
                     layout::ChangedViewRects(layoutBefore, layout::SnapshotVisibleLayout(*this), changedRects,
                                              scrollMoved);

    // 13. The record starts afresh; the flags of step 2 go.
    record.Reset();
    PopFlags(4);
    if (view && !Switch(PostFlag::NoSpotlightRepaint)) {
        // The scroll's pixel move paints the whole view itself when it could not move them.
        bool painted = false;
        if (scrollMoved && linesOnly) {
            const int to = scroll.y;
            scroll.y = scrollBefore.y;
            linesOnly = layout::ScrollViewPixels(*this, to - scrollBefore.y, true);
            painted = !linesOnly;
        }
        if (scrollMoved)
            GetDocumentServices().ViewScrolled(*this);
        if (rangeOnly) {
            TCompoundFragment* fragment = AcquireFragment();
            InsertFragmentRange(*fragment, 0, repaintRange);
            PaintView(nullptr, fragment);
            ReleaseFragment(fragment);
        } else if (linesOnly) {
            // The scroll refreshed the rulers already.
            const bool suspended = std::exchange(caret.rulerUpdatesSuspended, caret.rulerUpdatesSuspended || scrollMoved);
            layout::RepaintViewRects(*this, changedRects);
            caret.rulerUpdatesSuspended = suspended;
        } else if (!painted) {
            Repaint();
        }
    }

    // 14. The cursor is placed, without scrolling when that was off or already done.
    {
        const bool still = !scrolling || scrolled;
        if (still)
            PushFlag(NoCaretUpdate);
        if (view)
            PlaceCursor(cursor, 0);
        if (still)
            PopFlag();
    }
    SetSwitch(PostFlag::CursorPlaced, false);

    // 15. The end. The character format at the cursor, held back while the edit ran (a list
    // ended by Enter), is taken now, so that toggles and toolbars see the caret's own format.
    if (Switch(editing::TypingTempFlag::ListEnded)) {
        SetSwitch(editing::TypingTempFlag::ListEnded, false);
        if (!HasSelection())
            TakeFormatsAtCursor();
    }
    editing::Host().RefreshUserInterface(*this);
    // A block selected by moving paragraphs keeps the cursor put for this record only.
    SetSwitch(CursorStaysPut, false);
    SetSwitch(KeepSelectedShapes, false);
    SetSwitch(PostFlag::InactivePaneStale, true);
    // The other pane of a split window shows the change once the user pauses: nothing else
    // repaints it, and its stale mark alone waits for a paint that never comes.
    if (split.on)
        split.renderPending = true;
    record.cursor = cursor;
    SetSwitch(PostActionsRunning, false);
}

}  // namespace model
