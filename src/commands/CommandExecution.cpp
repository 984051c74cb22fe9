// Running a command: the steps every command passes, and the dispatch of its id to the executor
// of its range.
#include <array>

#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "framework/SystemInterface.h"
#include "model/Document.h"

namespace commands {

namespace {

struct ExecutorRange {
    CommandId first, last;
    bool withValue;
    const char* service;  // what the range waits for while it has no executor
    CommandExecutor executor;
};

// Executors of this build by range; null where the range's executor is not built yet.
std::array<ExecutorRange, 14> executors = {{
    {100, 2999, false, "the File and Tools executor (document dispatcher, file dialogs, settings)", nullptr},
    {3000, 5999, false, "the Edit and Insert executor (clipboard manager, find, Vodedi Daru)", nullptr},
    {6000, 8999, false, "the View executor (main window bars, Control Board, document window)", nullptr},
    {9000, 11999, false, "the Paragraph executor (paragraph dialogs, lists and styles panels)", nullptr},
    {12000, 14999, false, "the Font executor (font dialogs, language list)", nullptr},
    {15000, 17999, false, "the Objects executor (picture, section and table dialogs, Format Palette)", nullptr},
    {90000, 92999, false, "the Window executor (document dispatcher, window arrangement)", nullptr},
    {100000, 102999, false, "the Help executor (help manager, update check)", nullptr},
    {200000, 202999, true, "the value executor (favourites, links)", nullptr},
    {203000, 205999, true, "the value executor (Go To, insert picture)", nullptr},
    {206000, 208999, true, "the value executor (zoom)", nullptr},
    {209000, 211999, true, "the value executor (styles, tabs, outline levels)", nullptr},
    {212000, 214999, true, "the value executor (font, size, colours, underline)", nullptr},
    {215000, 217999, true, "the value executor (cell alignment)", nullptr},
}};

ExecutorRange* RangeOf(CommandId id) {
    for (ExecutorRange& range : executors)
        if (id >= range.first && id <= range.last)
            return &range;
    return nullptr;
}

}  // namespace

std::vector<PendingCommand> PendingCommands() {
    std::vector<PendingCommand> out;
    for (const ExecutorRange& range : executors)
        if (!range.executor)
            out.push_back({range.first, range.last, range.service});
    return out;
}

bool IsPendingCommand(CommandId id) {
    const ExecutorRange* range = RangeOf(id);
    return range && !range->executor;
}

CommandExecutor SetRangeExecutor(CommandId first, CommandExecutor executor) {
    ExecutorRange* range = RangeOf(first);
    if (!range)
        return nullptr;
    CommandExecutor old = range->executor;
    range->executor = executor;
    return old;
}

void TCommandManager::Dispatch(const ExecutionFrame& frame, bool withValue) {
    const ExecutorRange* range = RangeOf(frame.id);
    // Values below the value ranges, and plain ids given a value, are not dispatched.
    if (!range || range->withValue != withValue || !range->executor)
        return;
    range->executor(frame);
}

void TCommandManager::Run(CommandId id, void* value, bool withValue) {
    Shell().PrepareForCommand();
    if (model::TDoc* document = GetCommandTargetDoc())
        document->EndTemporaryHighlight();
    // An executor's error travels to the caller; the time of the last command then stays.
    if (IsCommandEnabled(id))
        Dispatch(ExecutionFrame{id, this, value}, withValue);
    ReadTickCount();
    InvalidateStateCache();
}

void TCommandManager::ExecuteCommand(CommandId id) { Run(id, nullptr, false); }

void TCommandManager::ExecuteCommandWithParam(CommandId id, void* value) { Run(id, value, true); }

}  // namespace commands
