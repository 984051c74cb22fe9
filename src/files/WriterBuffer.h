// The output side shared by every document writer: the save frame of one save, the program-wide
// output buffer with its flush to the target file (or the memory block of a memory save), what
// runs before a writer starts (used fonts, colours and lists), the save progress, and the
// whole-file save through a replace so that a failed write leaves the old file as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/Memory.h"
#include "model/DocPosition.h"
#include "model/Document.h"
#include "platform/Types.h"

namespace model {
class TAutoList;
class TField;
}  // namespace model

namespace files {

inline constexpr int kOutputBufferMinimum = 65536;
// Plain bytes at the head of an encrypted document.
inline constexpr int kEncryptedHeaderSize = 42;

// Bits of SaveOptions::flags that the writers read.
namespace SaveFlag {
enum : std::uint32_t {
    Copy = 0x01,           // the target is not the document's own file
    Html = 0x02,           // the HTML writer writes the document
    NoParAfterRow = 0x04,  // no paragraph end after a row the range closes
    LastRowOpen = 0x08,    // the range's last row gets no "row" after its last cell
    NoObjects = 0x10,      // document objects are not written
    ShapesOnly = 0x20,     // only the document's floating shapes are written
};
}  // namespace SaveFlag

// What a writer is asked to write and where.
struct SaveOptions {
    int format = model::DocFormat::Rtf;
    bool toMemory = false;
    TMemory* memory = nullptr;  // the target of a memory save; not owned
    bool wholeDocument = true;         // false: only range is written
    model::DocRange range{};
    std::u16string name;               // the target's name, for messages
    std::uint32_t flags = 0;           // SaveFlag bits
    bool backup = false;
    bool safeCopy = false;
    bool selection = false;            // a selection or clip is written to a file of its own
    bool vodediDaru = false;
    bool settingsDocument = false;     // a document kept in the settings
    bool clipboard = false;            // a clipboard copy is written
    bool tableTransfer = false;        // a table transfer is written
    int tableSelectionKind = 0;        // of the command state, for a clipboard copy
    bool silent = false;
    bool supercompact = false;         // "Save s&upercompact RTF documents"
    bool saveCaretPosition = false;    // "Save cursor &position"
    std::int32_t textEncoding = 1;     // of plain-text saves
    std::uint8_t lineEnds = 0;
    bool allLists = false;             // every list of the list table, used or not (the list gallery)

    // The caret position goes into the file: into the document's own file when the user asks
    // for it, and always into the copies kept for it (safe copies, the Vodedi Daru).
    bool KeepsCaret() const { return safeCopy || vodediDaru || (saveCaretPosition && !(flags & SaveFlag::Copy)); }
};

// The caret a saved file keeps: while a header or footer is edited, the position kept for the
// main text.
inline const model::DocPosition& SavedCaret(const model::TDoc& document) {
    return document.editedHeaderFooter ? document.headerFooterReturn : document.cursor;
}

// One save: options, document, output counters and what the pre-pass collected.
struct SaveFrame {
    SaveOptions options;
    model::TDoc* document = nullptr;  // not owned
    HANDLE file = nullptr;            // not owned; the target of a file save
    // The file a save replaces; writers that build the file by other means (compound files,
    // packages) write it there themselves, replacing it only when complete.
    std::u16string targetPath;
    std::int64_t waiting = 0;         // bytes in the output buffer
    std::int64_t written = 0;         // bytes already written to the file
    std::int32_t paragraphCounter = 0;
    bool pendingDelimiter = false;    // the last output was a control word
    std::vector<std::uint32_t> colors;
    std::vector<std::uint8_t> usedFonts;       // by document-font index
    std::vector<model::TAutoList*> usedLists;  // list number n is usedLists[n - 1]; not owned
    bool eastAsianFonts = false;
    bool forWordBinary = false;
    double savedAt = 0;  // read once by SavingTime
    // Why the file could not be written (a system error code, 0 while none is known), and
    // whether the user has been told already.
    DWORD failure = 0;
    bool failureTold = false;

    // The time of this save, to the second, which every writer gives the file as its
    // modification date, so that all formats and all parts of a package agree. Saving the
    // document's own file also gives the document that date (the save-date field and the
    // statistics show it); a copy, backup, safe copy or clipboard file leaves it alone.
    double SavingTime();

    bool IsFontUsed(std::int32_t font) const {
        return font >= 0 && static_cast<std::size_t>(font) < usedFonts.size() && usedFonts[font];
    }
    // 0 for a list that is not used.
    int ListNumber(const model::TAutoList* list) const;
    // The RTF colour number: its index in the colour list, 0 (automatic) when absent.
    int ColorNumber(std::uint32_t color) const;
};

// The program-wide buffer; a file save makes it at least kOutputBufferMinimum bytes first.
void EnsureOutputBufferSize(std::size_t size);
std::size_t OutputBufferSize();
// Only for tests: sets the size exactly.
void SetOutputBufferSizeForTesting(std::size_t size);

void WriteOutputBytes(const void* data, std::size_t count, SaveFrame& frame);
void WriteOutputChar(std::uint8_t byte, SaveFrame& frame);
// Low byte first: 0x0A0D writes CR, then LF.
void WriteOutputWord(std::uint16_t value, SaveFrame& frame);
inline void WriteOutputText(std::string_view text, SaveFrame& frame) {
    WriteOutputBytes(text.data(), text.size(), frame);
}
void FlushOutputBuffer(SaveFrame& frame);

// Enciphers the bytes of an encrypted document in place; installed by the encryption manager.
using OutputCipher = void (*)(std::uint8_t* bytes, std::size_t count);
void SetOutputCipher(OutputCipher cipher);
OutputCipher GetOutputCipher();

// The plain header and the trailer of an encrypted document, written by the encryption
// manager around a writer's output.
struct EncryptedEnvelope {
    void (*writeHeader)(SaveFrame& frame) = nullptr;
    void (*writeTrailer)(SaveFrame& frame) = nullptr;
};
void SetEncryptedEnvelope(const EncryptedEnvelope& envelope);
const EncryptedEnvelope& GetEncryptedEnvelope();

// "Error writing file "path"." and, when the error code says why, the reason in a sentence of
// its own (a full disk, no permission to write, a folder that does not exist).
std::u16string WriteFailureText(const std::u16string& path, DWORD error);
// The file a save writes, for its messages: the target, else the name the options give.
const std::u16string& SaveTargetName(const SaveFrame& frame);

// Asked when a flush fails, with the message text; true to retry. Without a handler the save
// is cancelled.
using WriteErrorHandler = std::function<bool(const std::string& message)>;
void SetWriteErrorHandler(WriteErrorHandler handler);

// The status text and progress bar of a save; installed by the main window.
class SaveProgressSink {
public:
    virtual ~SaveProgressSink() = default;
    virtual void ShowProgress(const std::string& text, int maximum) = 0;
    virtual void SetProgress(int position) = 0;
    // The save is over: the bar is drawn full first when it succeeded, then taken down.
    virtual void EndProgress(bool complete) = 0;
};
// Not owned; null removes it.
void SetSaveProgressSink(SaveProgressSink* sink);
SaveProgressSink* GetSaveProgressSink();
// Set while a copy of the selection is being made (no progress is shown).
void SetSelectionCopyInProgress(bool copying);
std::string SaveProgressText(const SaveFrame& frame);
void ShowSaveProgress(SaveFrame& frame);
void EndSaveProgress(const SaveFrame& frame, bool complete);
void UpdateSaveProgress(SaveFrame& frame);

void CollectUsedFontsAndColors(SaveFrame& frame);
// The text between an object's start and end tags, found from the tags themselves; the
// object's stored range when its tags are not in the document. False for no object.
bool LocateObjectRange(model::TDoc& doc, std::uint32_t object, model::DocRange& out);
bool IsLoneFieldParagraph(const model::TField& field, SaveFrame& frame);
unsigned CharsetToCodePage(std::int32_t fontIndex);

// Writes a whole file through the platform's replace: the writer (0 on success) fills a
// temporary file beside the target, which replaces the target only when everything was
// written. Returns 0 on success and 2 when the file could not be created, written or put in
// place; the old file is then unchanged.
using FileWriter = std::function<int(SaveFrame& frame)>;
int SaveToFileReplacing(const std::u16string& path, SaveFrame& frame, const FileWriter& writer);

}  // namespace files
