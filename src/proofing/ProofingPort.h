// What the commands ask of proofing, search and the text tools: the program's answers to the
// command manager's proofing port.
#pragma once

#include "commands/CommandPorts.h"

namespace proofing {

class ProgramProofingPort : public commands::ProofingPort {
public:
    bool Installed() const override { return true; }
    bool ShowFindReplace(int page) override;
    bool RepeatFindAction(int action) override;
    bool FindPanelHasSavableSearch() const override;
    bool SavedSearchesExist() const override;
    bool SaveCurrentSearch() override;
};

// The port start-up installs in the command manager.
ProgramProofingPort& ProofingPortOfProgram();

}  // namespace proofing
