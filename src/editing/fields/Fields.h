// Creating, changing and removing fields, index entries and locked ranges as editing steps:
// the routines of the actions that insert a field around a placeholder, insert a prepared
// object, edit an instruction, remove objects, mark index entries and lock or unlock ranges.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editing/EditingEntry.h"
#include "model/DocObjects.h"
#include "model/Document.h"

namespace editing {

// The keyword of a Word field code 0-95 as instructions spell it; the shell's table of field
// types is installed at start-up. Unwired, every keyword is empty.
using FieldKeywordLookup = std::string_view (*)(int code);
void SetFieldKeywordLookup(FieldKeywordLookup lookup);
std::u16string FieldKeyword(int code);

// Post-actions as most object routines leave them: caret at the cursor, the selection kept.
void UsualPostActions(model::TDoc& document);
// The selection's ranges, or the empty range at the cursor without a selection.
std::vector<model::DocRange> SelectionRangesOrCursor(model::TDoc& document);

// A new object owned by the document (not yet in the text).
model::TField* NewDocumentObject(model::TDoc& document, int kind, int fieldCode, std::u16string instruction);

// Takes both tags of the object out of the text; the text between them stays.
void RemoveObject(model::TDoc& document, model::TField* object);
// The innermost field of the code at the cursor, or at the selection's start when the cursor
// lies outside the selection.
model::TField* FindFieldAtCaret(model::TDoc& document, model::DocRange* range, int code);
// Types the placeholder ("a" for NUMWORDS, else "?") and puts a new field around it.
model::TField* InsertField(model::TDoc& document, int code, std::u16string_view extra);
// The prepared object's tags at the cursor, as an empty object.
void InsertFieldObject(model::TDoc& document, model::TField* object);
void EditFieldCode(model::TDoc& document, model::TField* object, std::u16string text);
// Replaces the text of an object's range keeping the object around the new text: its tags come
// out, the text is replaced (ReplaceRangeWithText with the flags) and the tags go back around
// it (the start after the object tags already there, the end before them). Returns the new end.
model::DocPosition ReplaceObjectText(model::TDoc& document, model::TField* object, const model::DocRange& range,
                                     const std::u16string& text, int flags);
// Removes the object and every PAGEREF or HYPERLINK field that starts inside its range.
void RemoveFieldWithLinks(model::TDoc& document, model::TField* object);
void InsertIndexEntry(model::TDoc& document, std::u16string_view text);
// For each pair, one XE field per paragraph at the first whole-word occurrence of the search
// text that does not carry that entry already.
void MarkAllIndexEntries(model::TDoc& document, const std::vector<std::u16string>& searchTexts,
                         const std::vector<std::u16string>& entryTexts);
// unlock: the locked-range objects to remove; null locks the selection's ranges.
void LockRanges(model::TDoc& document, const std::vector<model::TField*>* unlock);
// Some range of the selection (or the cursor) is not locked yet: Include would add it.
bool SelectionHasUnlockedRange(model::TDoc& document);

struct InsertFieldArguments : ActionArguments {
    int code = 0;
    std::u16string extra;
    model::TField* object = nullptr;  // written by the routine
};
struct InsertFieldObjectArguments : ActionArguments {
    model::TField* object = nullptr;  // owned by the document already
};
struct EditFieldCodeArguments : ActionArguments {
    model::TField* object = nullptr;
    std::u16string text;
};
struct RemoveObjectsArguments : ActionArguments {
    std::vector<model::TField*> objects;
};
struct IndexEntryArguments : ActionArguments {
    std::u16string text;
};
struct MarkAllIndexEntriesArguments : ActionArguments {
    std::vector<std::u16string> searchTexts, entryTexts;
};
struct LockRangesArguments : ActionArguments {
    bool unlock = false;
    std::vector<model::TField*> objects;  // with unlock
};

void InstallFieldOperations();

}  // namespace editing
