// The commands on the clip library's current clip: inserting it, deleting it to the Trash,
// editing, renaming and copying it to the clipboard.
#pragma once

#include <string>

namespace model {
class TDoc;
}

namespace commands {

// Runs id when it is a clip command (5200, 5205, 5210, 5212, 5213, 5215) and returns whether it
// was.
bool RunClipCommand(model::TDoc* document, int id);

// The clip 5200 inserts instead of the Clip Library's current clip while it is set: a Quick
// Table chosen in the toolbar's gallery. Empty when none.
const std::u16string& QuickTableClip();
void SetQuickTableClip(const std::u16string& path);

// Puts the clip file in at the caret: a picture as a pasted picture, any other clip as an
// inserted document (the clip's own formatting unless Ctrl is down).
void InsertClipFile(model::TDoc& document, const std::u16string& clip);

// The longest name a clip may be given (the Rename Clip dialog's limit and its check's).
constexpr int kMaxClipName = 128;

// A picture clip by its extension (.bmp, .emf, .wmf, .jpg, .jpeg, .gif, .png).
bool IsPictureClip(const std::u16string& path);

// Moves the file to its new name unless a file of that name exists; false when it did not move.
bool RenameWithoutReplacing(const std::u16string& from, const std::u16string& to);

}  // namespace commands
