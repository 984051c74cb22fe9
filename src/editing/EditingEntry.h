// The editing entry: action codes, operation kinds and their names, the temporary flags the
// entry works with, the typed argument records of the actions, and the action table through
// which TDoc::PerformOperation runs every undoable change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Document.h"

namespace editing {

namespace EditAction {
enum : int {
    ChangePageSettings = 0, FormatParagraphs, FormatCharacters, StepCharacterAttribute,
    ApplyFormatBrush, ShrinkPageCount, FormatTabs, ResetToStyleFormatting, StepParagraphFormat,
    ApplyStyle, FormatStyleList = 10, UpdateStyleFromSelection, TypeFormattedText, TypeText,
    Paste, VodediDaruInsert, DeleteText, ReplaceRangeWithText, CopyRangeTo, JoinParagraphs,
    SplitParagraphs = 20, SortParagraphs, MoveParagraphs, ConvertText, ChangeDefaultLanguage,
    AutoCorrectPosition, AutoCorrectRanges, FormatSections, AddBookmark, RemoveBookmark,
    InsertIndexEntry = 30, MarkAllIndexEntries, EditFieldCode, DeactivateHyperlink,
    DeactivateSelectedHyperlinks, InsertHyperlink, ShowHyperlinkAddresses, BuildTableOfContents,
    RemoveFieldWithLinks, InsertFieldObject, InsertField = 40, UpdateFields, RemoveObjects,
    ChangeSectionBreak, ToggleSameAsPrevious, JoinSections, InsertSymbol, SetPageNumbering,
    CreateEnvelope, ChangeHyphenationOptions, ChangeFieldProperties = 50, ApplyList,
    RemoveListFormatting, DeleteList, ReplaceListByCopy, ConvertListNumbersToText,
    ReducePictureColours, StepListNumberSize, FormatList, InsertNote, ConvertNotes = 60,
    InsertTable, MoveToNextCell, FormatTableRows, MergeCells, SplitCells, SplitTable, DeleteCells,
    DistributeRowsEvenly, DistributeColumnsEvenly, InsertAtTableInsertionPoint = 70,
    InsertRowsAbove, InsertRowsBelow, InsertColumnsLeft, InsertColumnsRight, InsertCells,
    AlignJoinedTableColumns, ConvertTableToText, ConvertTextToTable, ChangeDocumentProperties,
    BuildIndex = 80, LockRanges, SetNoteSeparators, BeginMultiSelectionOvertype,
    SetFastNavigationMark, FormatShapes, ApplyDropCaps = 86,
    Count = 87
};
}  // namespace EditAction

namespace OperationKind {
enum : int {
    Operation = 0, ChangePageSettings = 1, ShrinkPageCount = 4, FormatParagraph = 5, FormatTabs = 6,
    ApplyStyle = 7, FormatDocumentStyles = 8, FontFormat = 9, FormatBrush = 10, Highlight = 11, FontColor = 12, Paste = 13,
    TextInput = 15, InsertSymbol = 16, DeleteText = 20, JoinParagraphs = 24, SplitParagraphs = 25,
    SortParagraphs = 26, UpdateStyle = 27, KeyboardLayouts = 28, ChangeDefaultLanguage = 40,
    AutoCorrect = 41, FormatSections = 42, FormatBookmarks = 43, FormatHyperlinks = 44,
    TableOfContents = 46, InsertField = 47, RemoveFields = 48, UpdateFields = 49,
    HeaderAndFooter = 51, PageNumbers = 53, Lists = 58, MoveParagraphs = 59, FormatTable = 62, Index = 64,
    LockSelection = 65, FastNavigation = 67, DropCaps = 68,
    Count = 69
};
}  // namespace OperationKind

// The name shown after "&Undo" and "&Redo"; empty for a number outside the table.
const char* OperationKindName(int kind);

inline constexpr std::uint8_t kNoKindOverride = 255;

// Temporary flags of a document by their numbers.
namespace TempFlag {
enum : int {
    KeepSelectedShapes = 18,
    HeaderFooterLayoutRequested = 28,
    LayoutSuspended = 33,
    TypingFormatChanged = 35,
    ChangedMark = 37,
    NoCaretUpdate = 39,
    KeystrokeScrolling = 40,
    UndoRunning = 42,
    UndoOrRedoRunning = 43,
    LinkedUndoRunning = 44,
    PrivateDocument = 65,
    OperationCommitted = 109,
    UserTextEdit = 111,
    OperationRunning = 112,
    PostActionsRunning = 113,
    LayoutRequested = 116,
    MessageShown = 118,
    RulersStale = 119,
    PaintingDeferred = 121,
    VodediDaruInserting = 123,
    WholeParagraphMode = 131,
    WholeParagraphSetup = 132,
    KeepStatusText = 142,
    DeletingText = 143,
    PastingThroughEntry = 173,
};
}  // namespace TempFlag

using model::FlagPush;

// Arguments of one action; each action reads its own record type.
struct ActionArguments {
    virtual ~ActionArguments() = default;
};

struct TypeTextArguments : ActionArguments {
    std::string text;
    int flags = 0;
};

struct FormatCharactersArguments : ActionArguments {
    model::TCompoundFragment* fragment = nullptr;  // null: the selection
    model::DocRange* range = nullptr;
    model::CharFormat attributes{};
    std::uint8_t flags = 0;
};

// Actions 7 and 8 choose their kind from these.
struct ResetToStyleArguments : ActionArguments {
    model::TCompoundFragment* fragment = nullptr;
    model::DocRange* range = nullptr;
    std::uint8_t characters = 0;
};

struct StepParagraphFormatArguments : ActionArguments {
    model::TCompoundFragment* fragment = nullptr;
    model::DocRange* range = nullptr;
    std::uint8_t stepKind = 0;  // 6 and 7 step list levels
    std::int32_t step = 0;
};

struct FormatStyleListArguments : ActionArguments {
    void* info = nullptr;
    bool newStyleList = false;
};

struct ConvertTextArguments : ActionArguments {
    model::TCompoundFragment* fragment = nullptr;
    model::DocRange* range = nullptr;
    std::uint8_t mode = 0;  // 0-6
    std::int32_t flags = 0;
    void* choice = nullptr;
};

struct ShrinkPageCountArguments : ActionArguments {
    bool succeeded = false;  // written by the routine
};

struct SortParagraphsArguments : ActionArguments {
    std::int32_t first = 0, last = 0;
    std::uint8_t descending = 0;
    bool duplicatesPossible = false;  // written by the routine
};

struct BuildTableOfContentsArguments : ActionArguments {
    void* options = nullptr;
    std::int32_t entryCount = 0;  // written by the routine
};

struct RemoveFieldWithLinksArguments : ActionArguments {
    std::vector<std::string> bookmarks;  // collected before the routine runs
};

struct RemoveBookmarkArguments : ActionArguments {
    std::string name;
};

struct InsertSymbolArguments : ActionArguments {
    std::int32_t character = 0;
    std::string fontName;
    std::uint8_t fromKeyboard = 0;
};

struct BuildIndexArguments : ActionArguments {
    std::int32_t options = 0;
    // The routine reports whether the entries and their pages came out as before the run.
    bool settled = true;
    int runs = 0;
    std::u16string instruction = u"INDEX";  // of the new INDEX field
};

// An index whose entries keep moving across a page boundary is rebuilt at most this often.
inline constexpr int kMaxIndexRuns = 4;

using ActionRoutine = void (*)(model::TDoc& document, ActionArguments* arguments);
// Installs the routine of an action and returns the one it replaces; the units that own the
// routines install them at start-up. An action without a routine records nothing.
ActionRoutine SetActionRoutine(int action, ActionRoutine routine);
// Follow-ups that need other units' lookups (table of contents, new field, page numbering) are
// installed the same way; they run only after a commit.
ActionRoutine SetActionFollowUp(int action, ActionRoutine followUp);

// The kind an action records with these arguments.
int ActionOperationKind(int action, const ActionArguments* arguments);
bool ActionIsUserTextEdit(int action);

// Runs another action from a follow-up so that one undo takes back both: the committed
// operation is marked as continuing its predecessor. kind: kind override, or kNoKindOverride.
void PerformGrouped(model::TDoc& document, int action, ActionArguments* arguments,
                    int kind = kNoKindOverride);

}  // namespace editing
