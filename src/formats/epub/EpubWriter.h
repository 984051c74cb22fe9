// The EPUB writer: a document as an EPUB 2 book. The main text is divided into XHTML page files
// (at headings, forced page breaks and full-page pictures, merged again up to a size limit), the
// notes go to pages of their own, one style sheet with classes per heading level serves every
// page, and the package document, the navigation file and the container file are zipped with
// the mimetype entry first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace model {
class TDoc;
class TShape;
}  // namespace model

namespace formats {

// The book's metadata, in the order the Save As eBook dialog shows it, and the bookmarks that
// mark the table of contents and the start of the text (found by the export).
struct TSaveDocAsEbook_Options {
    std::u16string title, author, subject, description, publisher, identifier, coverage, rights, price, date;
    std::u16string tocBookmark, startBookmark;
};

// The options that shape a book (the settings' "LoadSave" section).
struct EbookSettings {
    bool saveMargins = false;
    int marginUnit = 2;                                   // 0 %, 1 in, 2 cm, 3 em, 4 pt, 5 px
    std::array<std::string, 4> margins{"0.5", "0.5", "0.5", "0.5"};  // left, right, top, bottom
    int fontSave = 1;                                     // 0 none, 1 named, 2 named and embedded
    std::vector<std::u16string> embedExceptions;          // families never embedded
    bool forceManualLists = false;
    bool sizeControl = true;                              // keep page files under 250,000 bytes
    bool continuousNotes = true;
    bool encloseNoteRefs = true;
};
// The program's options as a book uses them.
EbookSettings CurrentEbookSettings();

// 'Jean de La Fontaine' gives 'La Fontaine, Jean de'; 'Martin Luther King Jr.' gives
// 'King, Martin Luther Jr.'.
std::u16string AuthorFileAs(std::u16string_view author);
// twips / base / 10 to three decimals: 110 over 22 gives ".5em"; 0 gives "0".
std::string TwipsToEm(std::int32_t twips, std::int32_t baseHalfPoints);
// The two-letter code of a primary language id; "en" for one not listed.
std::string EpubLanguageCode(int primaryLanguage);
// UTF-8 with '"', '&', '<' and '>' as entities.
std::string EpubEscapeAttr(std::u16string_view text);
// The title the first page gets in the navigation when it has none of its own.
std::u16string EpubTitlePageName(int primaryLanguage);

// A picture large enough to be a book's cover: zoomed to fit, or at least 200 by 200 pixels.
bool IsCoverCandidate(model::TShape& shape);

// What one write of the package measured, for the size control.
struct EpubWriteStats {
    int pages = 0;
    std::int64_t totalSize = 0;
    std::int64_t largestPage = 0;
    int mergeable = 0;
};

// Writes the book to path (replacing an existing file only when the whole book was written).
// Raises std::runtime_error with a message on failure; the temporary folder is always removed.
void ExportEbook(model::TDoc& document, const std::u16string& path, TSaveDocAsEbook_Options& metadata,
                 const EbookSettings& settings);
// One write with the given page size limit (characters of text per page); for tests and the
// size control.
EpubWriteStats WriteEpubOnce(model::TDoc& document, const std::u16string& path,
                             const TSaveDocAsEbook_Options& metadata, const EbookSettings& settings,
                             std::int64_t limit);

}  // namespace formats
