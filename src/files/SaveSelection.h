// Save Selection As: the selection written as a document of any saveable format, without
// changing the document. Selections of several ranges, with shapes, or table selections saved
// as DOCX go through a scratch copy of the selection.
#pragma once

#include <string>

namespace model {
class TDoc;
class TDocGraphic;
}

namespace files {

// Writes the document's selection to the file in the format; false when cancelled or failed,
// and then no file is left behind.
bool WriteSelectionToFile(model::TDoc& document, const std::u16string& path, int format);
// The command: 0 saved, 1 cancelled, 2 failed.
int SaveSelectionAs(model::TDoc& document);
// The name a clip of the selection is proposed under: the text from the selection's start to
// the end of its first paragraph or cell (or the selection's end when nearer), without
// trailing word separators, at most 50 characters, made a valid file name. Empty when no text
// remains.
std::u16string ProposeClipName(model::TDoc& document);
// Characters below 32 and those no file name may hold become spaces; the ends are trimmed.
std::u16string MakeValidFileName(const std::u16string& name);

// The picture of a selection that is one inline picture, else null.
model::TDocGraphic* SingleInlinePicture(model::TDoc& document);

// Add To Clip Library for a selection that is not a single inline picture: the selection saved
// as a document clip inside the clip library folder ("Images" and "Tables" made when missing).
// 0 saved, 1 cancelled, 2 failed or no library folder.
int AddSelectionToClipLibrary(model::TDoc& document);

// The Add To Clip Library command: a single inline picture becomes a picture clip (the "Save
// Picture As" dialog, the picture written in the chosen type), anything else a document clip.
// 0 saved, 1 cancelled, 2 failed or no library folder.
int AddToClipLibrary(model::TDoc& document);

// The format the last Save Selection As used (RTF at first).
int LastSelectionFormat();
void SetLastSelectionFormat(int format);

}  // namespace files
