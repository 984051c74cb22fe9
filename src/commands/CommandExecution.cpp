// Running a command: the steps every command passes, and the dispatch of its id to the executor
// of its range.
#include <algorithm>
#include <array>

#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "commands/EditCommands.h"
#include "commands/FileToolsCommands.h"
#include "commands/FormatCommands.h"
#include "docwindow/DocForm.h"
#include "framework/SystemInterface.h"
#include "model/Document.h"

namespace commands {

namespace {

// One row of the dispatch table: an inclusive span of command ids and the function that runs them.
// The spans do not overlap, so an id has at most one row; ids between them, such as 18000 to
// 89999, have none. A new row must keep clear of the others, because RangeOf stops at the first
// match.
struct ExecutorRange {
    CommandId first, last;
    // How the call must come in: true for ids run through ExecuteCommandWithParam, false for those
    // of ExecuteCommand. Dispatch drops a call whose kind differs from this flag, so 206000
    // through ExecuteCommand reaches no executor; 4225 and 4226 are the exception.
    bool withValue;
    const char* service;  // what the range waits for while it has no executor
    // Null makes the whole range pending and turns Dispatch into a return without a call. The
    // table is not const because SetRangeExecutor writes this field at run time.
    CommandExecutor executor;
};

// Executors of this build by range; null where the range's executor is not built yet.
std::array<ExecutorRange, 14> executors = {{
    {100, 2999, false, "the File and Tools executor (document dispatcher, file dialogs, settings)", ExecuteFileToolsCommand},
    {3000, 5999, false, "the Edit and Insert executor (clipboard manager, find, Vodedi Daru)", ExecuteEditInsertCommand},
    {6000, 8999, false, "the View executor (main window bars, Control Board, document window)", ExecuteViewCommand},
    {9000, 11999, false, "the Paragraph executor (paragraph dialogs, lists and styles panels)", ExecuteParagraphCommand},
    {12000, 14999, false, "the Font executor (font dialogs, language list)", ExecuteFontCommand},
    {15000, 17999, false, "the Objects executor (picture, section and table dialogs, Format Palette)", ExecuteObjectsCommand},
    {90000, 92999, false, "the Window executor (document dispatcher, window arrangement)", ExecuteWindowCommand},
    {100000, 102999, false, "the Help executor (help manager, update check)", ExecuteHelpCommand},
    {200000, 202999, true, "the value executor (favourites, links)", ExecuteLinkValueCommand},
    {203000, 205999, true, "the value executor (Go To, insert picture)", ExecuteInsertValueCommand},
    {206000, 208999, true, "the value executor (zoom)", ExecuteZoomValueCommand},
    {209000, 211999, true, "the value executor (styles, tabs, outline levels)", ExecuteStyleValueCommand},
    {212000, 214999, true, "the value executor (font, size, colours, underline)", ExecuteFontValueCommand},
    {215000, 217999, true, "the value executor (cell alignment)", ExecuteCellValueCommand},
}};

// Commands whose state or work needs a service that is missing from this build (never), or a
// port group that its owner has not installed.
enum class Needs { Never, Shell, Proofing, Panels, Dialogs, Formats, Paste, AutoCorrect };
// A need that holds whichever executor serves the ids, unlike UnbuiltCommands, whose rows are tied
// to one executor. Rows may overlap, and overlapping rows add up: the id stays pending until no
// matching row has its group missing.
struct ServiceNeed {
    CommandId first, last;
    Needs group;
    const char* service;
};
// The order of the rows does not decide whether an id is pending, since one matching row with a
// missing group is enough. Ids 825 to 828 stand twice, under Proofing and under Shell, and wait
// for both; 4531 needs the panels through the row 4530 to 4533 and the dialogs through its own.
const ServiceNeed kServiceNeeds[] = {
    {3360, 3360, Needs::Paste, "the clipboard of the clipboard manager"},
    {3380, 3384, Needs::Paste, "the clipboard of the clipboard manager"},
    {3400, 3400, Needs::Paste, "the clipboard of the clipboard manager"},
    {645, 646, Needs::Shell, "the toolbar customisation window"},
    {230, 230, Needs::Formats, "the web-page export"},
    {231, 231, Needs::Formats, "the eBook export"},
    {235, 235, Needs::Shell, "the backup copies of the backup options"},
    {240, 240, Needs::Dialogs, "the Document Properties dialog"},
    {850, 850, Needs::AutoCorrect, "AutoCorrect of documents"},
    {863, 863, Needs::Dialogs, "the Vivir Uded editor"},
    {870, 870, Needs::Proofing, "the hyphenation options dialog"},
    {825, 828, Needs::Proofing, "the spellcheck manager"},
    {825, 828, Needs::Shell, "the settings"},
    {864, 864, Needs::Proofing, "the Vivir Uded lists of the spellcheckers"},
    {100, 125, Needs::Shell, "the document dispatcher"},
    {140, 160, Needs::Shell, "the document dispatcher"},
    {202, 202, Needs::Shell, "the zip save dialog"},
    {220, 225, Needs::Shell, "the document dispatcher"},
    {290, 291, Needs::Shell, "the main window"},
    {300, 325, Needs::Shell, "the document dispatcher's e-mail hand-over"},
    {340, 352, Needs::Shell, "the file histories"},
    {355, 355, Needs::Shell, "the clipboard manager"},
    {122, 123, Needs::Shell, "the backup options"},
    {233, 233, Needs::Shell, "the batch-conversion dialog"},
    {260, 260, Needs::Dialogs, "the Page Settings dialog"},
    {620, 620, Needs::Dialogs, "the quick-personalisation dialog"},
    {640, 640, Needs::Dialogs, "the Options dialog"},
    {641, 641, Needs::Shell, "the Sounds dialog"},
    {643, 644, Needs::Dialogs, "the Formats & Templates and Status Bar dialogs"},
    {800, 819, Needs::Proofing, "the spellcheck manager"},
    {860, 860, Needs::AutoCorrect, "the AutoCorrect options"},
    {890, 890, Needs::Proofing, "the overused-words window"},
    {831, 831, Needs::Dialogs, "the Options dialog"},
    {1270, 1270, Needs::Shell, "the Organize Favorites dialog"},
    {647, 647, Needs::Dialogs, "the Factory Settings dialog"},
    {647, 660, Needs::Shell, "the main window"},
    {700, 706, Needs::Shell, "the main window"},
    {845, 845, Needs::Shell, "the main window"},
    {1000, 1099, Needs::Shell, "the document dispatcher"},
    {1311, 1312, Needs::Shell, "the document dispatcher"},
    {1400, 1400, Needs::Shell, "the writing data of the document dispatcher"},
    {360, 360, Needs::Shell, "the main window"},
    {1260, 1260, Needs::Shell, "the document dispatcher"},
    {1313, 1316, Needs::Shell, "the document dispatcher"},
    {1401, 1428, Needs::Shell, "the document dispatcher and the document bar"},
    {3460, 3460, Needs::Shell, "the Vodedi Daru"},
    {3340, 3340, Needs::Shell, "the clipboard manager"},
    {3420, 3420, Needs::Shell, "the clipboard manager"},
    {3485, 3486, Needs::Shell, "the settings"},
    {3720, 3720, Needs::Shell, "the main window"},
    {3480, 3480, Needs::Shell, "the Vodedi Daru"},
    {3440, 3445, Needs::Shell, "the Vodedi Daru"},
    {6100, 6140, Needs::Shell, "the main window"},
    {90060, 90080, Needs::Shell, "the main window"},
    {90105, 90113, Needs::Shell, "the document dispatcher"},
    {90400, 90407, Needs::Shell, "the document dispatcher"},
    {816, 816, Needs::Proofing, "the spellchecker"},
    {3678, 3679, Needs::Proofing, "the find panel"},
    {4530, 4533, Needs::Panels, "the bookmarks panel"},
    {4531, 4531, Needs::Dialogs, "the one-line text dialog"},
    {5303, 5303, Needs::Shell, "the open-document dialog"},
    {3600, 3600, Needs::Shell, "the Open Picture dialog"},
    {3605, 3605, Needs::Shell, "the Open Picture dialog"},
    {204500, 204500, Needs::Shell, "the Open Picture dialog"},
    {3540, 3560, Needs::Shell, "the date and time formats"},
    {3620, 3620, Needs::Shell, "the document dispatcher"},
    {4260, 4300, Needs::Shell, "the date and time formats"},
    {4537, 4537, Needs::Dialogs, "the one-line text dialog"},
    {5212, 5212, Needs::Dialogs, "the one-line text dialog"},
    {4230, 4242, Needs::Shell, "the settings"},
    {5800, 5803, Needs::Shell, "the settings"},
    {4536, 4536, Needs::Panels, "the bookmarks panel"},
    {5200, 5213, Needs::Panels, "the clip library panel"},
    {5215, 5215, Needs::Shell, "the Clip Library Options dialog"},
    {5305, 5305, Needs::Panels, "the index panel"},
    {5320, 5320, Needs::Panels, "the index panel"},
    {5310, 5310, Needs::Panels, "the index panel"},
    {5352, 5355, Needs::Panels, "the selections panel"},
    {6550, 6583, Needs::Panels, "the headings panel"},
    {9330, 9335, Needs::Panels, "the lists panel"},
    {9601, 9620, Needs::Panels, "the styles panel"},
    {15660, 15675, Needs::Panels, "the sections panel"},
    {15800, 15835, Needs::Panels, "the Format Palette"},
};

// Commands of a built executor that it does not run yet, each with the service it waits for;
// they are pending while that executor serves their range.
struct UnbuiltCommands {
    // Both ends are inclusive and must lie in one executor range, because Unbuilt looks the range
    // up by the first id alone. The executor named here is compared with the one now in the table,
    // not called.
    CommandId first, last;
    CommandExecutor executor;
    const char* service;
    // A row that leaves the group out is pending for as long as its executor serves the range,
    // since Missing answers true for Never.
    Needs group = Needs::Never;  // pending only while this group is missing
};
// These rows act together with kServiceNeeds: 3400 needs the paste call there and the Paste
// Special dialog here, and is pending until both are present. A row can also cover a whole range,
// as 90000 to 92999 does, which is then pending without the shell although its executor is in the
// table.
const UnbuiltCommands kUnbuilt[] = {
    {9000, 9000, ExecuteParagraphCommand, "the paragraph dialog", Needs::Dialogs},
    {9001, 9002, ExecuteParagraphCommand, "the paragraph conditions of the Find/Replace window", Needs::Proofing},
    {9060, 9060, ExecuteParagraphCommand, "the toolbars' style box", Needs::Shell},
    {9235, 9235, ExecuteParagraphCommand, "the spacing menu of the toolbar button", Needs::Shell},
    {9280, 9280, ExecuteParagraphCommand, "the tabs dialog", Needs::Dialogs},
    {9285, 9285, ExecuteParagraphCommand, "the borders dialog", Needs::Dialogs},
    {9300, 9300, ExecuteParagraphCommand, "the style list dialog", Needs::Panels},
    {9301, 9302, ExecuteParagraphCommand, "the style conditions of the Find/Replace window", Needs::Proofing},
    {9315, 9315, ExecuteParagraphCommand, "the list dialog", Needs::Panels},
    {9320, 9322, ExecuteParagraphCommand, "the list gallery", Needs::Panels},
    {9530, 9531, ExecuteParagraphCommand, "the symbol-bullet and picture-bullet dialogs", Needs::Panels},
    {9560, 9561, ExecuteParagraphCommand, "the list dialog", Needs::Panels},
    {9600, 9625, ExecuteParagraphCommand, "the styles panel", Needs::Panels},
    {12000, 12000, ExecuteFontCommand, "the font dialog", Needs::Dialogs},
    {12001, 12002, ExecuteFontCommand, "the font conditions of the Find/Replace window", Needs::Proofing},
    {12060, 12080, ExecuteFontCommand, "the toolbars' font and size boxes", Needs::Shell},
    {12300, 12300, ExecuteFontCommand, "the Proportional Font Scaling dialog", Needs::Dialogs},
    {12440, 12440, ExecuteFontCommand, "the language chooser", Needs::Dialogs},
    {12441, 12442, ExecuteFontCommand, "the language conditions of the Find/Replace window", Needs::Proofing},
    {12445, 12445, ExecuteFontCommand, "the Default Language dialog", Needs::Dialogs},
    {12600, 12600, ExecuteFontCommand, "the language manager's history", Needs::Shell},
    {6070, 6072, ExecuteViewCommand, "the toolbar band of the main window", Needs::Shell},
    {6073, 6079, ExecuteViewCommand, "the toolbar band of the main window", Needs::Shell},
    {6160, 6160, ExecuteViewCommand, "the Zoom dialog", Needs::Dialogs},
    {6200, 6200, ExecuteViewCommand, "the Zoom dialog", Needs::Dialogs},
    {6400, 6400, ExecuteViewCommand, "the document dispatcher", Needs::Shell},
    {6420, 6465, ExecuteViewCommand, "the Control Board", Needs::Panels},
    {6501, 6507, ExecuteViewCommand, "the Control Board", Needs::Panels},
    {7000, 7000, ExecuteViewCommand, "full-screen mode of the main window", Needs::Shell},
    {8120, 8122, ExecuteViewCommand, "the Spotlight Settings dialog", Needs::Dialogs},
    {8127, 8127, ExecuteViewCommand, "the split-settings menu", Needs::Shell},
    {209100, 209100, ExecuteStyleValueCommand, "the tabs dialog", Needs::Dialogs},
    {90000, 92999, ExecuteWindowCommand, "the document dispatcher's window arrangement", Needs::Shell},
    {100000, 102999, ExecuteHelpCommand, "the help manager", Needs::Shell},
    {200000, 202999, ExecuteLinkValueCommand, "the favourites and the opening of links", Needs::Shell},
    {15000, 15000, ExecuteObjectsCommand, "the Picture dialog", Needs::Dialogs},
    {15001, 15001, ExecuteObjectsCommand, "the wrapping menu of the toolbar button", Needs::Shell},
    {15049, 15049, ExecuteObjectsCommand, "the picture-quality menu of the toolbar button", Needs::Shell},
    {15110, 15110, ExecuteObjectsCommand, "the Horizontal Line dialog", Needs::Dialogs},
    {15500, 15500, ExecuteObjectsCommand, "the Apply Document Template dialog", Needs::Dialogs},
    {15600, 15600, ExecuteObjectsCommand, "the Columns dialog", Needs::Dialogs},
    {15640, 15640, ExecuteObjectsCommand, "the section-break menu of the toolbar button", Needs::Shell},
    {15643, 15643, ExecuteObjectsCommand, "the Control Board", Needs::Panels},
    {15700, 15700, ExecuteObjectsCommand, "the Page Numbering Format dialog", Needs::Dialogs},
    {15750, 15750, ExecuteObjectsCommand, "the Insert Page Numbers dialog", Needs::Dialogs},
    {15900, 15900, ExecuteObjectsCommand, "the Insert Table dialog", Needs::Dialogs},
    {15930, 15930, ExecuteObjectsCommand, "the Insert Cells dialog", Needs::Dialogs},
    {15940, 15940, ExecuteObjectsCommand, "the table menus of the toolbar buttons", Needs::Shell},
    {15950, 15950, ExecuteObjectsCommand, "the table menus of the toolbar buttons", Needs::Shell},
    {16000, 16000, ExecuteObjectsCommand, "the Table Properties dialog", Needs::Dialogs},
    {16111, 16111, ExecuteObjectsCommand, "the Split Cells dialog", Needs::Dialogs},
    {16150, 16150, ExecuteObjectsCommand, "the Delete Cells dialog", Needs::Dialogs},
    {16160, 16160, ExecuteObjectsCommand, "the Convert Table to Text dialog", Needs::Dialogs},
    {16170, 16170, ExecuteObjectsCommand, "the cell-alignment menu of the toolbar button", Needs::Shell},
    {16180, 16180, ExecuteObjectsCommand, "the cell-shading palette of the toolbar button", Needs::Shell},
    {17000, 17002, ExecuteObjectsCommand, "the search for similar formatting", Needs::Proofing},
    {17005, 17005, ExecuteObjectsCommand, "the formatting comparison of the formatting panel", Needs::Panels},
    {3400, 3400, ExecuteEditInsertCommand, "the Paste Special dialog", Needs::Dialogs},
    {3520, 3520, ExecuteEditInsertCommand, "the Date & Time dialog", Needs::Dialogs},
    {3580, 3580, ExecuteEditInsertCommand, "the Symbols & Characters dialog", Needs::Dialogs},
    {3590, 3590, ExecuteEditInsertCommand, "the Horizontal Line dialog", Needs::Dialogs},
    {3595, 3595, ExecuteEditInsertCommand, "the Drop Cap dialog", Needs::Dialogs},
    {3630, 3630, ExecuteEditInsertCommand, "the Field dialog", Needs::Dialogs},
    {3640, 3641, ExecuteEditInsertCommand, "the Find/Replace window", Needs::Proofing},
    {3645, 3648, ExecuteEditInsertCommand, "the Find/Replace window", Needs::Proofing},
    {3670, 3672, ExecuteEditInsertCommand, "the settings", Needs::Shell},
    {3675, 3675, ExecuteEditInsertCommand, "the settings", Needs::Shell},
    {3676, 3676, ExecuteEditInsertCommand, "the Find/Replace window", Needs::Proofing},
    {3678, 3679, ExecuteEditInsertCommand, "the find panel's saved searches", Needs::Proofing},
    {4040, 4040, ExecuteEditInsertCommand, "the toolbar menus", Needs::Shell},
    {4500, 4500, ExecuteEditInsertCommand, "the Go To dialog", Needs::Dialogs},
    {4538, 4538, ExecuteEditInsertCommand, "the pop-up string browser", Needs::Dialogs},
    {4540, 4541, ExecuteEditInsertCommand, "the Hyperlink dialog", Needs::Dialogs},
    {4930, 4930, ExecuteEditInsertCommand, "the Field dialog", Needs::Dialogs},
    {5050, 5050, ExecuteEditInsertCommand, "the Footnote & Endnote dialog", Needs::Dialogs},
    {5074, 5074, ExecuteEditInsertCommand, "the Footnote & Endnote dialog", Needs::Dialogs},
    {5260, 5260, ExecuteEditInsertCommand, "the Clip Library page", Needs::Panels},
    {5300, 5301, ExecuteEditInsertCommand, "the index-entry dialog", Needs::Dialogs},
};

bool Missing(Needs group, CommandId id);

// Asks the ports anew at every call and keeps no result, so installing a port changes the answers
// of IsPendingCommand and PendingCommands at once, with no step to refresh them. Never has no port
// behind it and always counts as missing.
bool Missing(Needs group) {
    switch (group) {
    case Needs::Never: return true;
    case Needs::Shell: return !Shell().Installed();
    case Needs::Proofing: return !Proofing().Installed();
    case Needs::Panels: return !Panels().Installed();
    case Needs::Dialogs: return !Dialogs().Installed();
    case Needs::Formats: return !Formats().Installed();
    case Needs::Paste: return !PasteCallInstalled();
    case Needs::AutoCorrect: return InstalledAutoCorrectPort() == nullptr;
    }
    return true;
}

// The dialogs may run some of their commands before the port is complete.
bool Missing(Needs group, CommandId id) {
    // The AutoCorrect options are also the proofing port's to show.
    if (group == Needs::AutoCorrect && id == 860)
        return InstalledAutoCorrectPort() == nullptr && !Proofing().Installed();
    // Dialogs are asked per command, so 640 may be runnable while 260 is still pending. The id
    // passed in therefore matters: for a row of kServiceNeeds IsPendingCommand gives the id it was
    // asked about, while PendingCommands and Unbuilt give the row's first id, which then speaks
    // for the whole row.
    return group == Needs::Dialogs ? !Dialogs().Runs(id) : Missing(group);
}

// Finds the row by a linear scan with both ends included: 2999 gives the first row, 3000 the
// second, 50 or 18000 null. The pointer leads into the table itself, so a write through it changes
// what Dispatch does next.
ExecutorRange* RangeOf(CommandId id) {
    for (ExecutorRange& range : executors)
        if (id >= range.first && id <= range.last)
            return &range;
    return nullptr;
}

// Tells whether a row of kUnbuilt applies now. Two conditions must hold: the executor named in the
// row is still the one in the table, and its group is missing. After SetRangeExecutor(9000, other)
// the rows of ExecuteParagraphCommand stop counting, whatever the ports say, because the new
// executor is taken to run those ids.
bool Unbuilt(const UnbuiltCommands& unbuilt) {
    const ExecutorRange* range = RangeOf(unbuilt.first);
    return range && range->executor == unbuilt.executor && Missing(unbuilt.group, unbuilt.first);
}

}  // namespace

// Collects the list table by table: ranges without an executor, then needs of services, then rows
// of built executors. Entries are not merged, so the same ids can come more than once, as 825 to
// 828 do while both Proofing and Shell are missing; a caller that counts ids must allow for that.
std::vector<PendingCommand> PendingCommands() {
    std::vector<PendingCommand> out;
    for (const ExecutorRange& range : executors) {
        if (!range.executor)
            out.push_back({range.first, range.last, range.service});
    }
    for (const ServiceNeed& need : kServiceNeeds)
        if (Missing(need.group, need.first))
            out.push_back({need.first, need.last, need.service});
    for (const UnbuiltCommands& unbuilt : kUnbuilt)
        if (Unbuilt(unbuilt))
            out.push_back({unbuilt.first, unbuilt.last, unbuilt.service});
    return out;
}

// Applies the three tests of PendingCommands to one id, in the same order, and stops at the first
// that holds. False does not mean that the command can run: an id outside the ranges, such as
// 18000, is not pending either, and Dispatch ignores it.
bool IsPendingCommand(CommandId id) {
    const ExecutorRange* range = RangeOf(id);
    if (range && !range->executor)
        return true;
    for (const ServiceNeed& need : kServiceNeeds)
        if (id >= need.first && id <= need.last && Missing(need.group, id))
            return true;
    for (const UnbuiltCommands& unbuilt : kUnbuilt)
        if (id >= unbuilt.first && id <= unbuilt.last && Unbuilt(unbuilt))
            return true;
    return false;
}

// Swaps the executor of a whole range; any id inside the range finds it, so 9000 and 9500 do the
// same. The old executor comes back so that the caller can restore it with a second call. A null
// result has two meanings: the id has no range, or the range had no executor.
CommandExecutor SetRangeExecutor(CommandId first, CommandExecutor executor) {
    ExecutorRange* range = RangeOf(first);
    if (!range)
        return nullptr;
    CommandExecutor old = range->executor;
    range->executor = executor;
    return old;
}

// Toolbar buttons that only open their menu (or the cell-shading palette): run from a menu or
// a key, the button's menu drops down (the button brought into view first).
constexpr CommandId kToolbarMenuCommands[] = {4040, 8127, 9235, 15001, 15049, 15640, 15670, 15940, 15950, 16170, 16180};

void TCommandManager::Dispatch(const ExecutionFrame& frame, bool withValue) {
    // The menu commands are tested before the range is looked up, so they reach the shell even
    // while their range has no executor. With a value the test is skipped: 4040 then falls through
    // to the range check, where its plain range refuses the value.
    if (!withValue && std::find(std::begin(kToolbarMenuCommands), std::end(kToolbarMenuCommands), frame.id) !=
                          std::end(kToolbarMenuCommands)) {
        Shell().DropDownToolbarMenu(frame.id);
        return;
    }
    const ExecutorRange* range = RangeOf(frame.id);
    // Values below the value ranges, and plain ids given a value, are not dispatched; Previous
    // and Next take a browse kind for one step (the page keys turn whole pages with it).
    const bool browseWithKind = withValue && (frame.id == 4225 || frame.id == 4226);
    // 9000 with a value finds the Paragraph range, whose withValue is false, and is dropped, while
    // 4225 with a value finds the Edit range and passes through browseWithKind. The null test of
    // the range comes first, since the other conditions read its fields.
    if (!range || (range->withValue != withValue && !browseWithKind) || !range->executor)
        return;
    // The value in the frame is null for calls through ExecuteCommand. The executor behind 4225
    // and 4226 gets these ids both ways, with a browse kind and without.
    range->executor(frame);
}

// The common path of both public entry points. Preparing the shell, ending the temporary highlight
// and forgetting the search origin come before the enabled check, so they happen for a disabled
// command too; only the dispatch depends on IsCommandEnabled. Without a target document the
// highlight and search steps are skipped and the command still goes on.
void TCommandManager::Run(CommandId id, void* value, bool withValue) {
    Shell().PrepareForCommand();
    // Ids 3640 to 3679 and the steps 4225 and 4226 leave the search origin in place, so 3645
    // followed by 4225 continues one series, while 3680 or 9000 between them makes the document
    // forget it.
    if (model::TDoc* document = GetCommandTargetDoc()) {
        document->EndTemporaryHighlight();
        // The find commands go on from where their series began; any other ends it.
        if ((id < 3640 || id > 3679) && id != 4225 && id != 4226)
            docwindow::ForgetSearchOrigin(*document);
    }
    // An executor's error travels to the caller; the time of the last command then stays.
    if (IsCommandEnabled(id))
        Dispatch(ExecutionFrame{id, this, value}, withValue);
    // These two steps also follow a command that was disabled or dropped. The cache is invalidated
    // after the dispatch and not before it, because states asked for during the command could fill
    // it with answers that the command then makes outdated.
    ReadTickCount();
    InvalidateStateCache();
}

void TCommandManager::ExecuteCommand(CommandId id) { Run(id, nullptr, false); }

// The flag and not the pointer marks a value call, so a null value still counts as one and reaches
// the value ranges.
void TCommandManager::ExecuteCommandWithParam(CommandId id, void* value) { Run(id, value, true); }

}  // namespace commands
