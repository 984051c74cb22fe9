#include "proofing/ProofingPort.h"

#include "proofing/find/FindOperations.h"
#include "proofing/find/FindReplaceForm.h"
#include "proofing/find/SavedSearches.h"
#include "framework/controls/StdCtrls.h"

namespace proofing {

bool ProgramProofingPort::ShowFindReplace(int page) {
    AdoptStoredFindOptions();
    FindReplaceForm().ShowFindReplace(page);
    return true;
}

bool ProgramProofingPort::RepeatFindAction(int action) {
    // The window answers the operations' questions, so it exists before any search runs.
    FindReplaceForm();
    AdoptStoredFindOptions();
    model::TDoc* document = FindTargetDocument();
    if (!document || action < 0 || action > 3)
        return false;
    FindOperations().RunCommand(*document, action);
    return true;
}

bool ProgramProofingPort::BrowseFind(bool next) {
    FindReplaceForm();
    AdoptStoredFindOptions();
    model::TDoc* document = FindTargetDocument();
    if (!document || !FindOperations().FindUsed)
        return false;
    const std::uint8_t options = FindOptions();
    FindOptions() = next ? options & ~kFindBackward : options | kFindBackward;
    struct Restore {
        std::uint8_t options;
        ~Restore() { FindOptions() = options; }
    } restore{options};
    FindOperations().FindNext(*document);
    ResetSearchOrigin(*document);
    return true;
}

bool ProgramProofingPort::FindPanelHasSavableSearch() const {
    return FindReplaceFormExists() && FindReplaceForm().FindCmbBx && !FindReplaceForm().FindCmbBx->GetTextW().empty();
}

bool ProgramProofingPort::SavedSearchesExist() const { return !SavedSearches().empty(); }

bool ProgramProofingPort::EditSavedSearches() { return proofing::EditSavedSearches(); }

bool ProgramProofingPort::ChooseFindStyle(int box) { return ChooseConditionStyle(box); }
bool ProgramProofingPort::ChooseFindCondition(int box, int condition) { return ChooseCondition(box, condition); }

bool ProgramProofingPort::SaveCurrentSearch() { return FindReplaceForm().SaveCurrentSearch(); }

ProgramProofingPort& ProofingPortOfProgram() {
    static ProgramProofingPort port;
    return port;
}

}  // namespace proofing
