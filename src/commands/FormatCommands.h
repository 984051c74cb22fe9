// The executors of the View commands (ids 6000-8999), of the paragraph and list commands (ids
// 9000-11999) and of the font and language commands (ids 12000-14999).
#pragma once

#include "commands/Command.h"
#include "commands/CommandPorts.h"

namespace commands {

void ExecuteParagraphCommand(const ExecutionFrame& frame);
void ExecuteFontCommand(const ExecutionFrame& frame);

}  // namespace commands

namespace commands {

// The executor of the View commands (ids 6000-8999).
void ExecuteViewCommand(const ExecutionFrame& frame);

// The setting a view command writes for the document: the print-preview copy of the rulers,
// scrollbars and status bar while the document is in print preview, else the normal one.
CommandOption ViewCopyOption(CommandOption option, const model::TDoc* document);

}  // namespace commands
