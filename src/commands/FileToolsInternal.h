// What the units of the File and Tools executor share among themselves.
#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "commands/Command.h"

namespace model {
class TDoc;
}

namespace commands {

// Each runs the command when it is one of its unit's and returns whether it was.
bool RunToolsCommand(const ExecutionFrame& frame);
bool RunDocumentBarCommand(const ExecutionFrame& frame);

// The zip save dialog and the archive; the zipped mail.
void SaveAsZip(const std::vector<model::TDoc*>& documents);
void MailZipped(const std::vector<model::TDoc*>& documents);
// A program event sound; none while a MuteSounds lives.
void PlayEvent(int event);
struct MuteSounds {
    MuteSounds();
    ~MuteSounds();
    MuteSounds(const MuteSounds&) = delete;
    MuteSounds& operator=(const MuteSounds&) = delete;
};
std::u16string DecimalText(std::int64_t value);

// The current project's file name without folder and extension.
std::u16string ProjectDisplayName();

}  // namespace commands
