// The objects executor: the table commands that work through their own editing step and the
// gridlines setting. Every command first ends the overtype mode of a multiple selection, and
// the main window refreshes after each.
#include "commands/CommandPorts.h"
#include "commands/FormatCommands.h"
#include "editing/EditingEntry.h"
#include "editing/Typing.h"
#include "model/Document.h"

namespace commands {

namespace {

// The table commands and the editing action each performs.
struct TableAction {
    CommandId id;
    int action;
};
constexpr TableAction kTableActions[] = {
    {15910, editing::EditAction::InsertRowsAbove},      {15911, editing::EditAction::InsertRowsBelow},
    {15920, editing::EditAction::InsertColumnsLeft},    {15921, editing::EditAction::InsertColumnsRight},
    {16112, editing::EditAction::SplitTable},           {16155, editing::EditAction::DistributeRowsEvenly},
    {16156, editing::EditAction::DistributeColumnsEvenly},
};

}  // namespace

void ExecuteObjectsCommand(const ExecutionFrame& frame) {
    model::TDoc* document = frame.manager->GetCommandTargetDoc();
    if (document)
        editing::EndMultiSelectionOvertype(*document);
    if (frame.id == 16100) {
        Shell().SetOption(CommandOption::TableGridlines, Shell().Option(CommandOption::TableGridlines) ? 0 : 1);
        Shell().RelayoutAllWindows();
    }
    for (const TableAction& entry : kTableActions) {
        if (entry.id == frame.id && document) {
            editing::ActionArguments none;
            document->PerformOperation(entry.action, &none);
        }
    }
    Shell().RequestRefresh();
}

}  // namespace commands
