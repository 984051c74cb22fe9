// Save as eBook: the book's file name and metadata (remembered per document in the settings),
// its cover picture, the options for margins, fonts, lists and notes, then the EPUB book and,
// when a converter is at hand, a MOBI copy made by that outside program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/epub/EpubWriter.h"

class TBitmap;

namespace model {
class TDoc;
class TShape;
}

namespace formats {

// "2012", "2012-07" and "2012-07-31" pass; "2012-7" does not.
bool IsValidPublicationDate(std::u16string_view text);
// The message that refuses the metadata, empty when it is fine.
std::string CheckEbookMetadata(const TSaveDocAsEbook_Options& metadata);

// The settings blob of one document's metadata: per non-empty field a three-letter tag, a
// 32-bit little-endian byte length and the UTF-16LE text.
std::string EncodeEbookMeta(const TSaveDocAsEbook_Options& metadata);
TSaveDocAsEbook_Options DecodeEbookMeta(std::string_view data);
// The key metadata is kept under: the document's path, or "Vodedi Daru" for the collecting
// document.
std::u16string EbookMetaKey(const model::TDoc& document);
// The metadata proposed for a book: remembered for the key, else from the document's
// properties, the file name and today's date, with the publisher and rights of the book saved
// last.
TSaveDocAsEbook_Options ProposeEbookMetadata(model::TDoc& document, const std::u16string& epubPath);
// Remembers the non-empty fields under the key and makes it the book saved last.
void RememberEbookMetadata(const std::u16string& key, const TSaveDocAsEbook_Options& metadata);

// A cover entry of the dialog: a picture of the document or one loaded from a file.
struct TAvailableCover {
    std::uint32_t shape = 0;
    int paragraph = -1;
    int offset = 0;
    bool chosen = false;
    std::u16string file;  // a picture from a file
    std::shared_ptr<TBitmap> thumbnail;
};
// Up to ten cover candidates of the main text; the one the "_ebook_cover" bookmark names, or
// without it the first, is chosen.
std::vector<TAvailableCover> FindAvailableCovers(model::TDoc& document);
// The picture scaled with its proportions into a square of size - 4 pixels, centred on a
// window-coloured square of size pixels; null when it cannot be drawn.
std::shared_ptr<TBitmap> MakeCoverThumbnail(model::TShape& shape, int size);
// A cover entry for a picture file, with its thumbnail; false when the file is no picture.
bool LoadCoverFromFile(const std::u16string& path, int thumbnailSize, TAvailableCover& cover);
// Applies the choice (index into covers, -1 for "(None)") as one undoable step; false when
// nothing changed. A picture from a file becomes a new first paragraph, centred and zoomed to
// fit.
bool ApplyEbookCoverChoice(model::TDoc& document, const std::vector<TAvailableCover>& covers, int selected);

// The converter's argument vector: the setting split at spaces, each "%1" the book's path as
// one element (an empty setting means "\"%1\"", whose quotes are dropped); the program first.
std::vector<std::string> KindleGenArguments(const std::string& program, const std::string& setting,
                                            const std::string& epubPath);
// Starts the MOBI converter for the book: "kindlegen" in the program folder or the user files
// folder with the setting's arguments, else "ebook-convert" on PATH with the book and the
// .mobi beside it. Nothing waits for it. Without either, the optional notice says how to get
// one. True when a converter was started.
bool RunKindleGen(const std::u16string& epubPath);

// What the command asks of the user. Tests and the main window replace them; by default the
// file dialog and the forms run.
struct SaveAsEbookUi {
    std::function<bool(model::TDoc& document, std::u16string& path)> chooseFile;
    // Edits the metadata, the cover choice and the settings; false when cancelled.
    std::function<bool(model::TDoc& document, const std::u16string& path, TSaveDocAsEbook_Options& metadata,
                       std::vector<TAvailableCover>& covers, int& selected, EbookSettings& settings)>
        editBook;
    std::function<void(const std::string& message)> showError;
};
void SetSaveAsEbookUi(SaveAsEbookUi ui);

// The options of the settings' "LoadSave" section the dialog changes.
void StoreEbookSettings(const EbookSettings& settings);

// The "Save As eBook" command on a document: true when the book was written.
bool SaveAsEbook(model::TDoc& document);

}  // namespace formats
