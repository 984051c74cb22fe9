// The executor of the Edit and Insert menus (ids 3000-5999): typing breaks and special
// characters, deletion, the clipboard and the Vodedi Daru, undo, selections, paragraph and case
// operations, bookmarks, fields and notes.
#pragma once

#include <string>
#include <vector>

#include "commands/Command.h"

namespace model {
class TDoc;
}

namespace commands {

void ExecuteEditInsertCommand(const ExecutionFrame& frame);

// Deletes the target document's selection (forward for the Delete key and Cut); a range holding
// a note's closing mark is refused with an explanation and nothing is deleted.
void DeleteSelection(bool forward);

// After a selection command: the main window's mouse tool applies itself to the new selection
// (Format Brush, highlight, font colour).
void ApplyToolAfterSelection();

// The paste commands run the editing entry's paste (action 14) on the clipboard the clipboard
// manager gives it; they are pending while there is no clipboard. A call installed here takes
// the place of that paste: the source kind (0 the clipboard), the paste command (3360,
// 3380-3384) and the clipboard format (0: chosen by the content).
using PasteCall = void (*)(model::TDoc& document, int source, int command, unsigned format);
// Test-only by design: the program pastes through the clipboard manager.
PasteCall SetPasteCall(PasteCall call);
bool PasteCallInstalled();

// The case setting of inserted dates applied: 1 upper case, 2 lower case, 3 the first character
// upper case, 4 every run of letters and digits starting with a capital.
std::u16string ApplyDateCase(const std::u16string& text, int setting);
// The field type of a date or time format of the language's list: DATE (31) for its date
// formats, TIME (32) for the time formats after them.
int DateTimeFieldType(int formatIndex, unsigned language);

// The text shown when a deletion would remove a note's last paragraph mark.
extern const char16_t* const kNoteEndDeletionText;

// The drop caps the selection touches become the selection; false when it touches none.
bool SelectDropCapsOfSelection(model::TDoc& document);
// Drop Cap format: the Drop Cap dialog on the settings the selected drop caps share (those
// that differ mixed) and the first one's letters; OK changes them all in one step, "None"
// removes them.
void FormatDropCapsOfSelection(model::TDoc& document);

}  // namespace commands
