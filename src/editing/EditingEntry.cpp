#include "editing/EditingEntry.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "editing/EditingHost.h"
#include "editing/Formatting.h"
#include "editing/UndoHistory.h"
#include "model/CompoundFragment.h"
#include "layout/ViewChanges.h"
#include "platform/ServicePorts.h"

namespace editing {

using model::TDoc;

namespace {

// An edit whose steps all put text in or take it out of the caret's paragraph, and that leaves
// that paragraph as it found it (a letter typed over the same letter, a word replaced by
// itself, text typed and taken out again by the same edit), changes nothing: its steps are
// taken back instead of being recorded, so that the undo list never offers a step that does
// nothing. The paragraph is compared as its stream, which holds its text, formats and object
// tags.
class UnchangedEditCheck {
public:
    explicit UnchangedEditCheck(TDoc& document) : paragraph_(document.cursor.paragraph) {
        if (paragraph_ < 0 || paragraph_ >= document.ParagraphCount())
            return;
        paragraphs_ = document.ParagraphCount();
        const model::TPar& paragraph = *document.Paragraph(paragraph_);
        before_.assign(paragraph.Stream().View());
        format_ = paragraph.format;
        armed_ = true;
    }
    // True when the operation's steps were taken back.
    bool TakeBackWhenUnchanged(TDoc& document, TOperation& operation) const {
        // An edit that ran others of its own (recorded on their own) is left alone: the
        // paragraph may be as it was only together with theirs.
        if (!armed_ || operation.Count() == 0 || document.ParagraphCount() != paragraphs_ ||
            LatestOperationSerial() != operation.serial)
            return false;
        for (int i = 0; i < operation.Count(); ++i) {
            if (!operation.Item(i)->ChangesOnlyStreamOf(paragraph_))
                return false;
        }
        const model::TPar& paragraph = *document.Paragraph(paragraph_);
        if (paragraph.Stream().View() != before_ || !model::ParFormatsEqual(paragraph.format, format_))
            return false;
        operation.UndoAndClear(document);
        return true;
    }

private:
    int paragraph_;
    bool armed_ = false;
    int paragraphs_ = 0;
    std::string before_;
    model::ParFormat format_{};
};

const char* const kKindNames[OperationKind::Count] = {
    "operation", "change page settings", "save selection to file", "save picture to file",
    "shrink page count", "format paragraph", "format tabs", "apply style",
    "format document styles", "font format", "format brush", "highlight", "font color", "paste",
    "paste all formatting", "text input", "insert symbol", "insert picture", "insert file",
    "insert function", "delete text", "Drag & Drop", "replace text", "Find/Replace",
    "join paragraphs", "split paragraphs", "sort paragraphs", "update style",
    "convert between keyboard layouts", "upper case", "lower case", "invert case",
    "change case (sentence)", "change case (heading)", "change font character set",
    "calculate expression", "format picture", "apply document template", "spellcheck",
    "change language", "change default language", "AutoCorrect", "format sections",
    "format bookmarks", "format hyperlinks", "deactivate hyperlinks", "Table Of Contents",
    "insert field", "remove fields", "update fields", "change section break",
    "Header and Footer", "Same as Previous", "Page Numbers", "Envelope", "Add to Clip Library",
    "Insert Clip", "Hyphenation", "Lists", "move paragraphs", "footnotes/endnotes", "thesaurus",
    "format table", "change document properties", "index", "lock/unlock selection",
    "horizontal line", "fast navigation", "drop caps",
};

// Kinds of the action table, by action; actions 7, 8, 10 and 23 choose theirs from the arguments.
const std::uint8_t kActionKinds[EditAction::Count] = {
    1,  5,  9,  9,  10, 4,  6,  5,  5,  7,   // 0-9
    7,  27, 15, 15, 13, 13, 20, 15, 13, 24,  // 10-19
    25, 26, 59, 28, 40, 41, 41, 42, 43, 43,  // 20-29
    64, 64, 0,  44, 45, 44, 44, 46, 48, 47,  // 30-39
    47, 49, 48, 50, 52, 42, 16, 53, 54, 57,  // 40-49
    49, 58, 58, 58, 58, 58, 36, 58, 58, 60,  // 50-59
    60, 62, 62, 62, 62, 62, 62, 62, 62, 62,  // 60-69
    62, 62, 62, 62, 62, 62, 41, 62, 62, 63,  // 70-79
    64, 65, 42, 0,  0,  36, 68,              // 80-86
};

ActionRoutine routines[EditAction::Count] = {};
ActionRoutine followUps[EditAction::Count] = {};

bool ValidAction(int action) { return action >= 0 && action < EditAction::Count; }

bool CaretAction(int action) {
    return action == EditAction::ChangePageSettings || action == EditAction::ShrinkPageCount ||
           action == EditAction::UpdateStyleFromSelection;
}

template <typename T>
T* ArgumentsAs(ActionArguments* arguments) {
    return dynamic_cast<T*>(arguments);
}

void RunRoutine(TDoc& document, int action, ActionArguments* arguments) {
    ActionRoutine routine = routines[action];
    if (!routine)
        return;
    switch (action) {
    case EditAction::VodediDaruInsert: {
        FlagPush inserting(document, TempFlag::VodediDaruInserting);
        routine(document, arguments);
        break;
    }
    case EditAction::DeleteText: {
        // Selected floating shapes are found on the laid-out pages: all of them must exist.
        if (!document.selectedShapes.empty())
            document.CompletePagination();
        FlagPush deleting(document, TempFlag::DeletingText);
        routine(document, arguments);
        break;
    }
    case EditAction::BuildIndex: {
        // The entries' pages are read from a complete print layout.
        const bool laidOut = document.window != nullptr;
        const bool temporary = laidOut && document.viewMode != 0;
        if (temporary)
            document.EnterTemporaryViewMode(0);
        if (laidOut)
            document.CompletePagination();
        struct Leave {
            TDoc& d;
            bool active;
            ~Leave() {
                if (active)
                    d.LeaveTemporaryViewMode(true);
            }
        } leave{document, temporary};
        routine(document, arguments);
        break;
    }
    case EditAction::Paste: {
        document.SetSwitch(TempFlag::PastingThroughEntry, true);
        struct Clear {
            TDoc& d;
            ~Clear() { d.SetSwitch(TempFlag::PastingThroughEntry, false); }
        } clear{document};
        routine(document, arguments);
        break;
    }
    default:
        routine(document, arguments);
    }
}

// Follow-ups that this unit can run on its own; the others are installed by their units.
void RunFollowUp(TDoc& document, int action, ActionArguments* arguments,
                 const model::CharFormat& savedCursorFormat) {
    switch (action) {
    case EditAction::FormatCharacters:
    case EditAction::ChangeDefaultLanguage:
        Host().RestartSpellcheck(document);
        break;
    case EditAction::InsertSymbol: {
        // The caret's own format comes back for what is typed next; the text around the symbol
        // keeps its format, so the word rule of formatting without a selection is off here.
        FormatCharactersArguments format;
        format.attributes = savedCursorFormat;
        format.flags = kFormatCaretOnly;
        PerformGrouped(document, EditAction::FormatCharacters, &format, OperationKind::InsertSymbol);
        break;
    }
    default:
        if (followUps[action])
            followUps[action](document, arguments);
    }
}

// After sorting, equal paragraphs stand next to each other; the user may select the repeats.
void OfferDuplicateSelection(TDoc& document, int first, int last) {
    last = std::min(last, document.ParagraphCount() - 1);
    std::vector<int> duplicates;
    for (int i = std::max(first + 1, 1); i <= last; ++i)
        if (document.Paragraph(i)->PlainText().View() == document.Paragraph(i - 1)->PlainText().View())
            duplicates.push_back(i);
    if (duplicates.empty() ||
        !Host().AskOptional(43, "The current selection includes several paragraphs with identical text. "
                                "Would you like Quillora to select all the duplicate items?"))
        return;
    document.cursor = model::DocPosition{duplicates.front(), 0};
    model::TCompoundFragment& selection = *document.selection;
    selection.SetCount(static_cast<int>(duplicates.size()));
    for (std::size_t i = 0; i < duplicates.size(); ++i)
        selection.GetRange(static_cast<int>(i)) =
            model::DocRange{{duplicates[i], 0}, {duplicates[i], document.ParLength(duplicates[i])}};
    selection.Normalize();
    document.SelectionChanged();
    Host().RefreshUserInterface(document);
    Host().RepaintAll(document);
}

void RunAfterSteps(TDoc& document, int action, ActionArguments* arguments) {
    switch (action) {
    case EditAction::FormatCharacters:
    case EditAction::StepCharacterAttribute:
    case EditAction::ResetToStyleFormatting:
        if (document.Switch(TempFlag::TypingFormatChanged)) {
            Host().UpdateCaret(document);
            Host().RefreshUserInterface(document);
        }
        break;
    case EditAction::ShrinkPageCount:
        if (auto* shrink = ArgumentsAs<ShrinkPageCountArguments>(arguments); !shrink || !shrink->succeeded) {
            Host().RepaintAll(document);
            Host().ShowInformation("Cannot shrink page count.");
        }
        break;
    case EditAction::Paste:
    case EditAction::CopyRangeTo:
        if (!document.Switch(TempFlag::KeepStatusText))
            Host().ClearStatusMessage();
        break;
    case EditAction::BuildTableOfContents:
        if (auto* toc = ArgumentsAs<BuildTableOfContentsArguments>(arguments); toc && toc->entryCount == 0)
            Host().ShowInformation(
                "Quillora found no paragraph associated with \"Heading\" styles in this document.\r"
                "The Table Of Contents for this document could not be created.\r\r"
                "Note: Quillora scans for \"Heading\" styles starting from current cursor position\r"
                "down to end of documents, or till another Table Of Contents is encountered.\r"
                "You might need to re-position the cursor to a proper location,\r"
                "or create \"Heading\" style associations for this document.");
        break;
    case EditAction::RemoveFieldWithLinks: {
        auto* remove = ArgumentsAs<RemoveFieldWithLinksArguments>(arguments);
        if (!remove || remove->bookmarks.empty())
            break;
        if (!Host().AskOptional(16, "Quillora is removing a Table of Contents.\r\r"
                                    "Would you like the corresponding bookmarks to be removed too?"))
            break;
        for (const std::string& name : remove->bookmarks) {
            RemoveBookmarkArguments bookmark;
            bookmark.name = name;
            PerformGrouped(document, EditAction::RemoveBookmark, &bookmark, OperationKind::RemoveFields);
        }
        break;
    }
    case EditAction::SplitCells:
        PerformGrouped(document, EditAction::DistributeRowsEvenly, nullptr, OperationKind::FormatTable);
        break;
    case EditAction::BuildIndex:
        // Entries that move back and forth across a page boundary never settle: the rebuilds
        // are bounded and the last index stays.
        if (auto* index = ArgumentsAs<BuildIndexArguments>(arguments);
            index && !index->settled && index->runs < kMaxIndexRuns) {
            // The caret stands after the new index: the run again starts before the last character of
            // its last paragraph, so that it replaces that index instead of adding a second one.
            if (document.cursor.paragraph > 0) {
                const int paragraph = document.cursor.paragraph - 1;
                document.cursor = model::DocPosition{paragraph, std::max(0, document.ParLength(paragraph) - 2), 0, 0};
                model::ResetFragment(*document.selection);
            }
            PerformGrouped(document, EditAction::BuildIndex, index);
        }
        break;
    case EditAction::SortParagraphs:
        if (auto* sort = ArgumentsAs<SortParagraphsArguments>(arguments); sort && sort->duplicatesPossible)
            OfferDuplicateSelection(document, sort->first, sort->last);
        break;
    default:
        break;
    }
}

}  // namespace

const char* OperationKindName(int kind) {
    return kind >= 0 && kind < OperationKind::Count ? kKindNames[kind] : "";
}

ActionRoutine SetActionRoutine(int action, ActionRoutine routine) {
    if (!ValidAction(action))
        return nullptr;
    ActionRoutine old = routines[action];
    routines[action] = routine;
    return old;
}
// Every editing action has its routine: each editing unit installs its own at start-up.
QUILLORA_SERVICE_PORT(SetActionRoutine, std::all_of(std::begin(routines), std::end(routines),
                                                    [](ActionRoutine routine) { return routine != nullptr; }));

ActionRoutine SetActionFollowUp(int action, ActionRoutine followUp) {
    if (!ValidAction(action))
        return nullptr;
    ActionRoutine old = followUps[action];
    followUps[action] = followUp;
    return old;
}

int ActionOperationKind(int action, const ActionArguments* arguments) {
    if (!ValidAction(action))
        return OperationKind::Operation;
    switch (action) {
    case EditAction::ResetToStyleFormatting:
        if (auto* reset = dynamic_cast<const ResetToStyleArguments*>(arguments))
            return reset->characters ? OperationKind::FontFormat : OperationKind::FormatParagraph;
        break;
    case EditAction::StepParagraphFormat:
        if (auto* step = dynamic_cast<const StepParagraphFormatArguments*>(arguments))
            return step->stepKind == 6 || step->stepKind == 7 ? OperationKind::Lists
                                                              : OperationKind::FormatParagraph;
        break;
    case EditAction::FormatStyleList:
        if (auto* list = dynamic_cast<const FormatStyleListArguments*>(arguments))
            return list->newStyleList ? OperationKind::FormatDocumentStyles : OperationKind::ApplyStyle;
        break;
    case EditAction::ConvertText:
        if (auto* convert = dynamic_cast<const ConvertTextArguments*>(arguments))
            return OperationKind::KeyboardLayouts + (convert->mode <= 6 ? convert->mode : 0);
        break;
    default:
        break;
    }
    return kActionKinds[action];
}

bool ActionIsUserTextEdit(int action) {
    switch (action) {
    case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20:
    case 37: case 39: case 40: case 46: case 48: case 59: case 61: case 64: case 65:
    case 66: case 67: case 70: case 71: case 72: case 73: case 74: case 75: case 77: case 78:
        return true;
    default:
        return false;
    }
}

void PerformGrouped(TDoc& document, int action, ActionArguments* arguments, int kind) {
    if (kind != kNoKindOverride)
        document.operationKindOverride = static_cast<std::uint8_t>(kind);
    if (auto* index = dynamic_cast<BuildIndexArguments*>(arguments))
        ++index->runs;
    // The call's own operation lands right after the last done one; its own follow-ups come
    // after it, so "the last operation" would be the wrong one to mark.
    const int index = HistoryOf(document).lastDone + 1;
    const std::int32_t serialBefore = LatestOperationSerial();
    document.PerformOperation(action, arguments);
    // An override the nested call did not use must not rename the next operation.
    document.operationKindOverride = kNoKindOverride;
    TOperation* op = OperationAt(document, index);
    if (op && op->serial > serialBefore)
        op->flags |= OperationFlag::Continues;
    else
        document.SetSwitch(TempFlag::OperationCommitted, true);
}

}  // namespace editing

namespace model {

void TDoc::PerformOperation(int action, editing::ActionArguments* arguments) {
    using namespace editing;
    if (!ValidAction(action))
        return;
    BeginEdit(this);
    SetSwitch(TempFlag::OperationRunning, true);
    SetSwitch(TempFlag::PaintingDeferred, true);
    SetSwitch(TempFlag::OperationCommitted, false);
    SetSwitch(TempFlag::MessageShown, false);
    HistoryOf(*this).stepsTakenBack = false;
    if (!Switch(TempFlag::WholeParagraphSetup))
        SetSwitch(TempFlag::WholeParagraphMode, false);
    if (!Host().TransferActive())
        Host().ForgetFastNavigationReturn();

    // The busy state ends however the call ends.
    struct EndBusy {
        TDoc& d;
        ~EndBusy() {
            EndEdit();
            d.SetSwitch(TempFlag::OperationRunning, false);
            d.SetSwitch(TempFlag::RulersStale, false);
            d.SetSwitch(TempFlag::PaintingDeferred, false);
            layout::ForgetViewLayout();
        }
    };
    {
        EndBusy busy{*this};
        auto op = std::make_unique<TOperation>(*this, OperationKind::Operation);
        op->kind = static_cast<std::uint8_t>(ActionOperationKind(action, arguments));
        const CharFormat savedCursorFormat = cursorFormat;
        GetPostActions().cursor = cursor;
        // Typing, deleting and splitting or joining paragraphs change the text of the cursor's
        // paragraph only: their post-actions paint again just the lines that changed, found by
        // comparing the view's layout before and after.
        if ((action == EditAction::TypeText || action == EditAction::DeleteText ||
             action == EditAction::JoinParagraphs || action == EditAction::SplitParagraphs) &&
            window && !IsHidden())
            layout::RememberViewLayout(*this, op->serial);
        if (action == EditAction::ConvertText)
            SetSwitch(TempFlag::PaintingDeferred, false);
        if (ActionIsUserTextEdit(action))
            SetSwitch(TempFlag::UserTextEdit, true);
        const UnchangedEditCheck unchanged(*this);
        try {
            RunRoutine(*this, action, arguments);
        } catch (...) {
            EndOperation();
            SetSwitch(TempFlag::UserTextEdit, false);
            throw;
        }
        EndOperation();
        SetSwitch(TempFlag::UserTextEdit, false);
        if (Switch(TempFlag::RulersStale))
            Host().ResetRulers(*this);
        if (unchanged.TakeBackWhenUnchanged(*this, *op))
            HistoryOf(*this).stepsTakenBack = true;

        if (op->Count() > 0 && !Switch(TempFlag::PrivateDocument)) {
            CaptureFieldTextsAfter(*this, *op);
            if (CaretAction(action)) {
                FlagPush noCaret(*this, TempFlag::NoCaretUpdate);
                ApplyPostActions();
            } else {
                ApplyPostActions();
            }
            if (operationKindOverride != kNoKindOverride) {
                op->kind = operationKindOverride;
                operationKindOverride = kNoKindOverride;
            }
            CommitOperation(op.release());
            SetSwitch(TempFlag::OperationCommitted, true);
            SetSwitch(TempFlag::ChangedMark, false);
            RunFollowUp(*this, action, arguments, savedCursorFormat);
            SetSwitch(TempFlag::OperationCommitted, true);
        } else if (std::exchange(HistoryOf(*this).stepsTakenBack, false)) {
            ApplyPostActions();
        }
    }
    RunAfterSteps(*this, action, arguments);
    if (Switch(TempFlag::MessageShown))
        Host().UpdateCaret(*this);
}

}  // namespace model
