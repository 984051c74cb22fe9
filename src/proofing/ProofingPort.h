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
    // Spelling (ProofingCommands.cpp): the Spellcheck command on the target document and the
    // spelling questions of the command states.
    bool MisspellingAtCursor(model::TDoc& document) override;
    bool IsSpeltCorrectly(std::uint16_t language, const std::u16string& word) override;
    std::u16string FirstSuggestion(std::uint16_t language, const std::u16string& word) override;
    std::u16string LanguageName(std::uint16_t language) override;
    bool Spellcheck(model::TDoc& document) override;
    bool RecheckDocuments() override;
};

// The port start-up installs in the command manager.
ProgramProofingPort& ProofingPortOfProgram();

}  // namespace proofing
