// What the units of the Edit and Insert executor share among themselves.
#pragma once

#include <string>
#include <vector>

#include "editing/fields/FieldIndex.h"

namespace model {
class TDoc;
class TField;
struct DocPosition;
}  // namespace model

namespace commands {

// An information message with an OK button.
void Inform(const std::u16string& text);
// The paragraph's length in characters.
int Length(const model::TDoc& doc, int par);
// The character at the offset of the paragraph; 0 outside it.
char16_t CharAt(const model::TDoc& doc, int par, int offset);
// Whether a comes before b in the document.
bool Before(const model::DocPosition& a, const model::DocPosition& b);
// The widest text width (twips) of the sections the selection touches, or of the page setup at
// the cursor without a selection: the room a horizontal line may span.
int WidestTextWidth(model::TDoc& doc);
// Selects the objects' ranges; false when there is none.
bool SelectObjects(model::TDoc& doc, const std::vector<model::TField*>& objects);
// The selection's lists of fields by kind, the field index rebuilt first.
const editing::FieldIndexState::SelectionLists& SelectionLists(model::TDoc& doc);

// The message of a deletion that would take a note's last paragraph mark.
extern const char16_t* const kNoteEndDeletionText;

// The commands on the objects the selection holds (ObjectCommands.cpp).
// Copies the objects with their text, the selection left as it was.
void CopyObjects(model::TDoc& doc, const std::vector<model::TField*>& objects);
// Copies the selected hyperlinks, their addresses as the copy's plain text.
void CopyHyperlinks(model::TDoc& doc);
// Removes the objects and their text as one undo step.
void DeleteObjects(model::TDoc& doc, const std::vector<model::TField*>& objects);
// Removes the objects, keeping their text.
void RemoveKeepingText(model::TDoc& doc, const std::vector<model::TField*>& objects);
// The fields (not hyperlinks) the selection touches, or the field at the cursor.
std::vector<model::TField*> SelectedFields(model::TDoc& doc);
// The reference marks of the selected notes (footnotes, endnotes or both).
std::vector<model::TField*> References(const std::vector<model::TField*>& bodies);
// Deletes the notes (their reference marks and with them their text).
void DeleteNotes(model::TDoc& doc, const std::vector<model::TField*>& bodies);
// Follows every selected hyperlink, first to last; several only when the user agrees to wait.
void OpenHyperlinks(model::TDoc& doc);

// The document's window takes the keyboard focus back (from a side panel or a bar that ran the
// command), so the user's next keys go to the text.
void FocusDocumentWindow(model::TDoc& doc);

// The text with its quotes and backslashes escaped for a field's instruction.

// The index and the tables of contents (TocIndexCommands.cpp).
void NewIndexEntry(model::TDoc& doc);
void AutoMark(model::TDoc& doc);
void UpdateTocPageNumbers(model::TDoc& doc);
void TableOfContentsFlow(model::TDoc& doc, int id);
void UpdateTableOfContents(model::TDoc& doc);
void DeleteTableOfContents(model::TDoc& doc);
void IndexFlow(model::TDoc& doc, int id);

}  // namespace commands
