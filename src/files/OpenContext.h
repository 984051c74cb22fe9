// What every document reader works inside while it fills a document: the input window over the
// file or memory being read, the document and the paragraph being built, the tab stops and
// borders under construction, and the small services all readers share.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/Borders.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/Styles.h"
#include "model/TabStops.h"
#include "files/Refusals.h"
#include "model/Tables.h"
#include "platform/Types.h"

class TUnpackedZip;
class TXmlPullReader;
class TXML;

namespace files {

// Reads up to n bytes into out; 0 at the end of the data, negative on a read error.
using ReadSource = std::function<int(std::uint8_t* out, int n)>;

// Thrown by readers for input they cannot go on with; the reader's entry point catches it.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kReadWindowSize = 65536;
// Refill when fewer bytes than this remain ahead of the read position.
inline constexpr int kReadAheadMinimum = 32;

class OpenContext {
public:
    // Reads from a source through a 64 KiB window.
    OpenContext(model::TDoc& document, ReadSource source);
    // Reads a copy of the bytes (readers decode in place, so the caller's memory stays as it is).
    OpenContext(model::TDoc& document, const void* data, std::size_t size);
    // Objects not handed over yet go to the document.
    ~OpenContext();
    OpenContext(const OpenContext&) = delete;
    OpenContext& operator=(const OpenContext&) = delete;
    // The document takes the objects read so far (TDoc::AdoptObject); the list empties.
    void HandObjectsToDocument();

    model::TDoc& document;
    model::TPar* paragraph;  // the paragraph being built, owned by the document

    // The input window: [pos, end) are the buffered bytes not yet read.
    std::uint8_t* pos = nullptr;
    std::uint8_t* end = nullptr;
    bool endOfFile = false;
    std::int64_t consumed = 0;  // bytes before the window's start
    int Ahead() const { return static_cast<int>(end - pos); }
    std::int64_t Offset() const { return consumed + (pos - buffer_.data()); }

    model::TTabTable tabs;         // pending stops of the paragraph being built
    model::BorderSet borders{};    // pending borders of the paragraph being built

    // Document objects read so far, owned here until they are handed to the document.
    std::vector<std::unique_ptr<model::TField>> objects;
    // Objects whose end tag is still to come, in the order they started; not owned.
    std::vector<model::TField*> openObjects;
    // SHAPE fields, removed after loading; not owned.
    std::vector<model::TField*> fieldsToRemove;
    // The document is read for insertion into a header or footer.
    bool intoHeaderFooter = false;

    // Inputs of the fix-ups after loading.
    std::vector<std::u16string> namesInUse;  // bookmark names of the document receiving this one
    bool repairTables = false;                // the reader met tables
    bool closeUnterminatedRows = false;
    std::int32_t format = model::DocFormat::Rtf;  // of the file being read
    bool keepStyleLanguages = false;  // the opening option that keeps the languages of styles
    // Pictures read as list bullets, in file order; owned by the document.
    std::vector<model::TShape*> listPictures;

    // The file's list table; list overrides make the document's lists from these. The first
    // is an empty list that no override names.
    std::vector<std::unique_ptr<model::TAutoList>> fileLists;
    bool listTableRead = false;
    // Character styles read from the file, apart from the document's paragraph styles.
    model::TStyleList characterStyles;
    bool styleOverridesSeen = false;
    // What an automatically saved file says about the document it was saved for.
    std::u16string autosavedName;
    std::int32_t formatBeforeAutosave = static_cast<std::int32_t>(0x80000000u);

    // The source as the open flow sees it. A file source knows its size (-1 for memory and
    // streams): refills then read the rest of a file of up to 65,568 bytes in one go, else
    // exactly 64 KiB.
    std::int64_t fileSize = -1;
    std::u16string fileName;       // the file read, for messages and the detectors
    HANDLE file = nullptr;         // not owned: the document's handle or the copy's
    bool verifying = false;        // the first fill: an encrypted document is not deciphered
    bool userCancelled = false;    // a reader or a read error ended the load without a message
    // Why a reader gave up, when it can say; the first reason given stays.
    Refusal refusal;
    void Refuse(RefusalKind kind, std::u16string detail) {
        if (!refusal)
            refusal = {kind, std::move(detail)};
    }
    // What a reader changed or left out of a document it did open, in the user's words, each
    // told once (a based-on chain cut short, a part over the limits).
    std::vector<std::u16string> changes;
    // The styles of the file's style sheet read so far (TakeFileStyle).
    std::int32_t fileStylesTaken = 0;
    // The automatic styles (a package's direct formatting) read so far, counted on their own.
    std::int32_t automaticStylesTaken = 0;
    void NoteChange(const std::u16string& change) {
        for (const std::u16string& known : changes)
            if (known == change)
                return;
        changes.push_back(change);
    }
    // Detection state: the Word binary test's answer (0 untested, 1 yes, 2 no), and what the
    // container detectors opened for the readers.
    int wordBinaryAnswer = 0;
    void* wordStorage = nullptr;   // the IStorage kept open for the Word binary reader (a reference)
    std::u16string storageCopy;    // the private copy a read-only file's storage was opened on
    bool readOnly = false;         // the document is opened read-only
    bool withoutQuestions = false; // a preview or other hidden load: readers ask nothing
    std::u16string temporaryCopy;  // a private copy read in place of the file; deleted at the end
    std::u16string temporaryFolder;  // a ZIP container's extraction folder; deleted at the end
    std::unique_ptr<TUnpackedZip> zip;
    model::TDoc* templateDocument = nullptr;  // of Write and plain-text files; not owned
    // The caret position a reader found in the file (-1: none).
    std::int32_t caretParagraph = -1, caretOffset = 0;
    // Empties the window and reads again from the source's current position (0 consumed).
    void RestartReading();

private:
    friend void RefillReadBuffer(OpenContext& context);
    std::vector<std::uint8_t> buffer_;
    ReadSource source_;
};

// Asks every read under way to stop at its next refill, as a read error does (the program is
// asked to end while a long open runs); cleared by passing false.
void RequestReadStop(bool stop = true);
bool ReadStopRequested();
// Moves the unread tail to the window's start and reads more behind it; no effect at the end of
// the data. A read error throws ReadError.
void RefillReadBuffer(OpenContext& context);
inline void EnsureReadAhead(OpenContext& context) {
    if (context.Ahead() < kReadAheadMinimum && !context.endOfFile)
        RefillReadBuffer(context);
}

// 0 → the user's default language; 1-255 → primary language with the default sub-language.
std::int32_t MapReaderLanguage(std::int32_t number);
// Length of the leading run of ordinary text bytes (not control bytes, "\", "{", "}", 150,
// 151 or 160), at most count.
int ScanPlainByteRun(const std::uint8_t* bytes, int count);
// The cell definition a reader starts each cell with.
void ResetCellDefinition(model::TableCell& cell);
// The paragraph's closing paragraph end becomes a cell end, as the last paragraph of a cell
// read ends; false (and nothing changed) when the paragraph does not close with one.
bool EndParagraphAsCell(model::TPar& par);
// Horizontally merged cells of a row just read: bit i of joined marks cell i as continuing
// cell i - 1. Such a cell joins the cell before it, which then reaches to its right edge; an empty
// one leaves nothing, the text of another follows the first cell's text. rowEnd is the paragraph
// that takes the row mark; nothing is joined when the cells before it, back to storyStart, are not
// exactly the row's cells.
void JoinMergedCells(model::TDoc& doc, int rowEnd, int storyStart, model::TableRowRecord& row, std::uint64_t joined);
// A paragraph that becomes a row's end holds nothing but the row mark: the object tags that
// readers wrote into it (bookmarks begun or ended between the cells) are taken out before, and
// put back around the row after: the starts, and the ends of objects begun there, at the start
// of the paragraph that follows the row, the other ends at the end of the row's last cell
// paragraph (the following one when there is none).
struct RowEndObjectTags {
    std::vector<std::uint32_t> starts, ends;
};
RowEndObjectTags TakeRowEndObjectTags(const model::TPar& rowEnd);
void PlaceRowEndObjectTags(const RowEndObjectTags& tags, model::TPar& next, model::TPar* lastCell);
// Index of the last style whose file number is number; 0 when none.
std::int32_t FindStyleIndexByNumber(const model::TStyleList& styles, std::int32_t number);
// The document list of that list id records the override number; false when none has the id.
bool AddListOverrideReference(std::int32_t listId, std::int32_t overrideNumber, OpenContext& context);
// Gives each child of a streamed document body to read, as TXmlPullReader::ReadEach does, while
// the load's progress bar follows the share of the body read (a file opened by the user only).
bool ReadBodyWithProgress(OpenContext& context, TXmlPullReader& body, const std::function<bool(TXML*)>& read,
                          const std::function<void()>& atEnd = nullptr);

}  // namespace files
