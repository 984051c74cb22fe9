// Swap sub-operations for document-wide settings: the default language, the note-separator flags
// and the end of a multiple selection's overtype mode.
#pragma once

#include <cstdint>

#include "editing/EditingEntry.h"
#include "editing/UndoHistory.h"
#include "model/Document.h"

namespace editing {

class TChangeDefLangOperation : public TSubOperation {
public:
    explicit TChangeDefLangOperation(std::uint16_t language) : language_(language) {}
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }

private:
    std::uint16_t language_;
};

// Bit 0 draws the separator above footnotes, bit 1 above endnotes.
class TNoteSeparatorOperation : public TSubOperation {
public:
    explicit TNoteSeparatorOperation(std::uint8_t flags) : flags_(flags) {}
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }

private:
    std::uint8_t flags_;
};

// Filed without being performed by the command that starts the mode, so that stepping back or
// forward over that command leaves the mode.
class TDeactivate_OvertypeMulSelection_Operation : public TSubOperation {
public:
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override { Undo(document); }
};

// The document's default language as one undoable step; the same language, or no open
// operation, records nothing.
void ChangeDefaultLanguage(model::TDoc& document, std::uint16_t language);

struct ChangeDefaultLanguageArguments : ActionArguments {
    std::uint16_t language = 0;
};

// Action 24.
void InstallDefaultLanguage();

}  // namespace editing
