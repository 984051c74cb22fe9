// The Word binary writer's frame: the writing context every writing routine shares, the FIB
// image with its fixed values, the streams of the compound file, and WriteWordDoc, the save
// dispatcher's writer of format code 1, which runs the writing steps in their order inside one
// guard and always undoes what it did to the document.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "formats/winword/WordRead.h"
#include "model/FormatRecords.h"

namespace files {
struct SaveFrame;
}
namespace model {
class TDoc;
class TSection;
class TShape;
class TStyle;
}  // namespace model

namespace formats {

// FIB fields the writer fills beyond the reader's table.
namespace FibOut {
inline constexpr int nFib = 0x02, nFibBack = 0x0C, fcMac = 0x1C, csw = 0x20, cslw = 0x3E, cbMac = 0x40,
                     cpnBteChp = 0x74, cpnBtePap = 0x80, cpnBteLvc = 0x8C, cbRgFcLcb = 0x98, fcPlcfBteLvc = 0x34A,
                     fcSttbListNames = 0x372, cswNew = 0x5BA, nFibNew = 0x5BC;
}
namespace FibFlag {
inline constexpr std::uint16_t HasPicture = 0x0008, ExtendedChars = 0x1000;
}

// A stream of the storage being written, with the position of its next byte.
struct WordOutStream {
    IStream* stream = nullptr;
    std::uint32_t position = 0;
};

// A 512-byte formatting page under construction (characters or paragraphs).
struct WordFkpPage {
    std::uint8_t bytes[512] = {};
    int runs = 0;
    int free = 511;  // bytes left; byte 511 is the run count
    int low = 511;   // the lowest offset used by a property block
};

// Everything one call of WriteWordDoc shares with its steps; nothing outlives it.
struct WordWriteContext {
    explicit WordWriteContext(files::SaveFrame& frame);
    ~WordWriteContext();
    WordWriteContext(const WordWriteContext&) = delete;
    WordWriteContext& operator=(const WordWriteContext&) = delete;

    files::SaveFrame& frame;
    model::TDoc& document;
    IStorage* storage = nullptr;
    WordOutStream word, table, data;  // "WordDocument", "1Table", "Data" (made on first use)
    std::uint8_t fib[kFibSize] = {};

    // Text: written from fcMin on, as UTF-16 or, when every character fits code page 1252,
    // as 8-bit text.
    std::uint32_t fcMin = kFibSize, fcMac = kFibSize;
    bool unicode = true;
    std::vector<std::uint8_t> textBuffer;  // flushed to "WordDocument" when full
    std::int32_t ccpText = 0, ccpFtn = 0, ccpHdd = 0, ccpEdn = 0;
    // The story being written (model::Story) and the CP at which it starts.
    int story = 0;
    std::int32_t storyStartCp = 0;
    // Where the last paragraph run ended: the next paragraph's run starts there.
    std::uint32_t paragraphRunEnd = kFibSize;
    // Field marks by model story: story CP, then the two bytes of the FLD.
    struct FieldMark {
        std::int32_t cp;
        std::uint8_t ch, flt;
    };
    std::vector<FieldMark> fieldMarks[4];
    // Bookmarks in the order they start, with document-wide CPs; the end is an index into
    // bookmarkEnds (-1 while open).
    struct BookmarkOut {
        std::u16string name;
        std::int32_t start = 0;
        std::int32_t end = -1;
        std::uint32_t handle = 0;
    };
    std::vector<BookmarkOut> bookmarks;
    std::vector<std::int32_t> bookmarkEnds;
    std::int32_t collapsedCount = 0;
    // Notes by kind (0 footnotes, 1 endnotes): reference CPs with their FRD and body, and the
    // CPs at which each note's text starts in its story.
    struct NoteOut {
        std::int32_t cp;
        std::uint16_t frd;
        std::uint32_t body;
    };
    std::vector<NoteOut> notes[2];
    std::vector<std::int32_t> noteTextCps[2];
    // The indent of the table being written (the smallest over its rows) and the paragraphs it
    // was found over (the stories are not written in paragraph order).
    std::int32_t tableIndent = 0;
    int tableFirstParagraph = 0, tableLastParagraph = -1;
    // While a note's automatic reference number in the text is written: the writer's reference
    // style of its kind, which the number's run carries; else -1. The number that opens the note's own
    // text goes without it: read back, it would take the style's formatting as its own, which
    // the document keeps in its reference format instead.
    std::int32_t noteReferenceIstd = -1;
    std::vector<std::int32_t> headerCps;
    // Floating shapes of the main text (0) and of the header story (1): the shape, its id, the
    // story CP of its anchor and its FSPA.
    struct ShapeOut {
        model::TShape* shape;
        std::uint32_t spid;
        std::int32_t cp;
        WordBuffer fspa;
    };
    std::vector<ShapeOut> floatingShapes[2];
    // The fields whose end has not been written yet, innermost last.
    std::vector<std::uint32_t> openFields;
    // The character format of the run being written and where the run began.
    model::CharFormat runFormat{};
    model::CharFormat runStyleFormat{};
    std::uint32_t runStart = kFibSize;
    std::int32_t paragraphStyle = 0;  // the istd of the paragraph being written

    // Formatting pages: the work pages and the finished pages of each kind.
    WordFkpPage chpxPage, papxPage;
    WordBuffer chpxPages, papxPages;
    // Huge paragraph properties already stored in "Data", by their bytes after the istd.
    std::map<WordBuffer, std::uint32_t> hugePapx;

    // The paragraphs of the saved range (the main text unless a range is saved).
    int rangeFirst = 0, rangeLast = 0;
    int privateParagraph = -1;  // where the private bookmarks go
    // Sections: the CP at which each ends, and the section.
    std::vector<std::pair<std::int32_t, const model::TSection*>> sections;

    // The Word font number of each document font (-1: not written), and the document fonts by
    // Word font number.
    std::vector<std::int32_t> fontNumbers;
    std::vector<std::int32_t> fontsWritten;
    // The istd of each paragraph style of the document.
    std::vector<std::int32_t> styleNumbers;
    // The resolved character format of each paragraph style (by document style index).
    std::vector<model::CharFormat> styleChars;
    std::vector<model::ParFormat> stylePars;

    // Picture bullets in the order the list tables number them, and each used list's level
    // indexes among them (-1: the level has none), by list number - 1.
    std::vector<model::TShape*> pictureBullets;
    std::vector<std::vector<std::int32_t>> pictureBulletIndexes;
    // The caret's private bookmark ("_CursorPos_p_o"), empty when none is written; whether the
    // private bookmarks and bullet pictures went into the main text's last paragraph yet.
    std::u16string caretBookmark;
    bool privateItemsWritten = false;

    std::uint8_t result = 2;
    // For tests: the step of that number (1-based, see WriteWordDoc) throws.
    int failAtStep = 0;

    // Stream helpers; each throws WordWriteError when the stream does not take the bytes.
    void Write(WordOutStream& stream, const void* bytes, std::size_t count);
    void Seek(WordOutStream& stream, std::uint32_t position);
    // Writes a whole table to "1Table" when it is not empty and sets its fc/lcb pair.
    void WriteTable(const WordBuffer& bytes, int fcField);
    WordOutStream& EnsureDataStream();

    void SetFib16(int at, std::uint16_t value);
    void SetFib32(int at, std::uint32_t value);
};

struct WordWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Little-endian appends.
inline void Put8(WordBuffer& b, std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
inline void Put16(WordBuffer& b, std::uint32_t v) {
    Put8(b, v);
    Put8(b, v >> 8);
}
inline void Put32(WordBuffer& b, std::uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}

// The save dispatcher's writer of format code 1: 0 when the whole file was written and put in
// place, 2 otherwise (the target is then as it was).
int WriteWordDoc(files::SaveFrame& frame);
// The same, failing at the given step (1-based) for tests; 0 fails nowhere.
int WriteWordDocFailingAt(files::SaveFrame& frame, int step);
// Registers WriteWordDoc with the save dispatcher; start-up calls it once.
void RegisterWordWriter();


}  // namespace formats
