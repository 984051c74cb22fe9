// The proofing subsystem as the commands see it: the Spellcheck command on the target
// document, and the spelling questions of the command states.
#pragma once

#include "commands/CommandPorts.h"

namespace proofing {

class TProofingCommands : public commands::ProofingPort {
public:
    bool Installed() const override { return true; }
    bool MisspellingAtCursor(model::TDoc& document) override;
    bool IsSpeltCorrectly(std::uint16_t language, const std::u16string& word) override;
    std::u16string FirstSuggestion(std::uint16_t language, const std::u16string& word) override;
    std::u16string LanguageName(std::uint16_t language) override;
    bool Spellcheck(model::TDoc& document) override;
    bool RecheckDocuments() override;
};

// The program's instance, installed at start-up.
TProofingCommands& ProofingCommands();

}  // namespace proofing
