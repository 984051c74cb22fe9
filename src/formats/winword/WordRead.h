// The Word binary reader's frame: the reading context shared by every reading routine, the FIB
// fields of both generations (Word 97-2003 and Word 6/95), reading from the compound file's
// streams with every offset and length checked against the stream, and ReadWordDoc, the open
// flow's reader for format code 1, which runs the reading steps in their order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/OpenContext.h"
#include "framework/base/Bytes.h"
#include "formats/winword/WordSprms.h"

class IStorage;
class IStream;

namespace formats {

// A FIB field: its byte offset in a Word 97 FIB and in a Word 6 FIB (0: Word 6 has none).
struct FibField {
    std::uint16_t word97;
    std::uint16_t word6;
};

namespace Fib {
inline constexpr FibField wIdent{0x00, 0x00};
inline constexpr FibField lid{0x06, 0x06};
inline constexpr FibField flags{0x0A, 0x0A};
inline constexpr FibField fcMin{0x18, 0x18};
inline constexpr FibField ccpText{0x4C, 0x34};
inline constexpr FibField ccpFtn{0x50, 0x38};
inline constexpr FibField ccpHdd{0x54, 0x3C};
inline constexpr FibField ccpMcr{0x58, 0x40};
inline constexpr FibField ccpAtn{0x5C, 0x44};
inline constexpr FibField ccpEdn{0x60, 0x48};
inline constexpr FibField ccpTxbx{0x64, 0x4C};
inline constexpr FibField ccpHdrTxbx{0x68, 0x50};
// Each fc below is followed by its lcb four bytes on.
inline constexpr FibField fcStshf{0xA2, 0x60};
inline constexpr FibField fcPlcffndRef{0xAA, 0x68};
inline constexpr FibField fcPlcffndTxt{0xB2, 0x70};
inline constexpr FibField fcPlcfsed{0xCA, 0x88};
inline constexpr FibField fcPlcfhdd{0xF2, 0xB0};
inline constexpr FibField fcPlcfbteChpx{0xFA, 0xB8};
inline constexpr FibField fcPlcfbtePapx{0x102, 0xC0};
inline constexpr FibField fcSttbfffn{0x112, 0xD0};
inline constexpr FibField fcPlcffldMom{0x11A, 0xD8};
inline constexpr FibField fcPlcffldHdr{0x122, 0xE0};
inline constexpr FibField fcPlcffldFtn{0x12A, 0xE8};
inline constexpr FibField fcSttbfbkmk{0x142, 0x100};
inline constexpr FibField fcPlcfbkf{0x14A, 0x108};
inline constexpr FibField fcPlcfbkl{0x152, 0x110};
inline constexpr FibField fcDop{0x192, 0x150};
inline constexpr FibField fcSttbfAssoc{0x19A, 0x158};
inline constexpr FibField fcClx{0x1A2, 0x160};
inline constexpr FibField fcPlcspaMom{0x1DA, 0};
inline constexpr FibField fcPlcspaHdr{0x1E2, 0};
inline constexpr FibField fcPlcfendRef{0x20A, 0x1D2};
inline constexpr FibField fcPlcfendTxt{0x212, 0x1DA};
inline constexpr FibField fcPlcffldEdn{0x21A, 0x1E2};
inline constexpr FibField fcDggInfo{0x22A, 0};
inline constexpr FibField fcPlcftxbxTxt{0x25A, 0x222};
inline constexpr FibField fcPlcffldTxbx{0x262, 0x22A};
inline constexpr FibField fcPlcfHdrtxbxTxt{0x26A, 0x232};
inline constexpr FibField fcPlcffldHdrTxbx{0x272, 0x23A};
inline constexpr FibField fcPlcfLst{0x2E2, 0};
inline constexpr FibField fcPlfLfo{0x2EA, 0};
}  // namespace Fib

namespace FibFlag {
enum : std::uint16_t { Complex = 0x0004, Encrypted = 0x0100, WhichTableStream = 0x0200, Obfuscated = 0x8000 };
}

inline constexpr std::uint16_t kWord97Ident = 0xA5EC;
inline constexpr std::uint16_t kWord6Ident = 0xA5DC;
inline constexpr int kFibSize = 1536;
inline constexpr int kDopSize = 500;

using WordBuffer = std::vector<std::uint8_t>;

// The stories of the file's text, in the order of their counts in the FIB.
namespace WordStory {
enum : int { Main = 0, Footnotes = 1, Headers = 2, Annotations = 3, Endnotes = 4, TextBoxes = 5, HeaderTextBoxes = 6 };
}

// A bin table (PlcfBteChpx or PlcfBtePapx) read whole, with its entry count.
struct WordBinTable {
    WordBuffer data;
    std::int32_t count = 0;
    std::int32_t current = 0;
};

// One open stream of the storage with its size; the reference is the context's.
struct WordStream {
    IStream* stream = nullptr;
    std::uint64_t size = 0;
    // A stream listed in the file whose sectors cannot be followed (they loop or stop short of
    // its size) is not opened; its name is kept for the message of a read that needs it.
    const char16_t* brokenName = nullptr;
};

// A formatting run of an FKP page (kind 0 characters, 1 paragraphs) and the page it came from.
struct WordFkpRun {
    std::int64_t startFc = -1, endFc = -1;  // [startFc, endFc) is the run; empty before the first
    std::int32_t page = -1;                 // the page the run came from
    std::int32_t cachedPage = -1;           // the page held in bytes
    bool exhausted = false;                 // the bin table ran out (files without fComplex)
    std::int32_t wrapShift = 0;             // how far the last wrapped page number lay off
    std::uint8_t bytes[512] = {};
};

// A paragraph of a text box, kept aside until its anchor is met.
struct WordSavedParagraph {
    model::ParFormat format{};
    std::vector<std::uint8_t> stream;
};
using WordTextBox = std::vector<WordSavedParagraph>;

// The run state of the text reader: the formatting in effect and what was last written as tags.
struct WordRunState {
    WordFkpRun fkp[2];
    PapStaging pap;          // the paragraph run's staging
    ChpStaging chp;          // the character run's staging
    model::ParFormat par{};  // the effective paragraph format
    model::CharFormat chars{};    // the effective character format of the run
    model::CharFormat styleChars{};  // the paragraph style's character format
    model::CharFormat written{};  // the slots last written as tags into the current paragraph
    model::CharFormat segmentChars{};  // chars with the font of the current code-page segment
    unsigned segmentPage = 0xFFFFFFFFu;  // the segment's code page; all ones: any
    // The property modifiers of the piece being read (a grpprl of the CLX or one Prm0 sprm).
    const std::uint8_t* pieceSprms = nullptr;
    std::size_t pieceSprmsLength = 0;
    std::uint8_t prm0[4] = {};
    // The special-character and deleted flags the piece's modifiers set (kUnset: none).
    std::int32_t pieceSpecial = kUnset, pieceDeleted = kUnset;
    int story = 0;
    // The fields open around the text, innermost last: true while in its instruction; fields
    // nested deeper than the reader follows are counted apart and read as text.
    std::vector<bool> fieldInstruction;
    std::size_t fieldsTooDeep = 0;
    // Per open field, alongside: its instruction text and the object made for it (null: none
    // yet, or the field builder made none).
    std::vector<std::u16string> fieldText;
    std::vector<model::TField*> fieldObject;
    std::vector<int> fieldType;  // the begin mark's field type (flt); 255 when the file gives none
    // The begin mark's place in the data stream, where a form field keeps its state (kUnset: none).
    std::vector<std::int32_t> fieldData;
    std::vector<std::int64_t> sectionStarts;  // main-text CPs at which a section starts
    // The events of the text: the next CP that has one, the next start and end entries of the
    // bookmark tables, and the bookmarks placed so far by their end index (null: none).
    std::int64_t nextEvent = 0;
    std::int32_t nextBookmarkStart = 0, nextBookmarkEnd = 0;
    std::vector<model::TField*> bookmarksByEnd;
    // The bookmarks begun in the story being read (a header or footer counts as a story of its
    // own) and not ended yet: an end in another story leaves them open, the story's end ends them.
    std::vector<model::TField*> storyBookmarks;
    // The story being read as the document keeps it, and the CP at which the file's story starts
    // (events are found by CPs counted over all the stories).
    int documentStory = 0;
    std::int64_t storyStart = 0, storyEnd = 0;
    // Notes: the next entries of the reference and text tables, the reference marks met so far
    // by note number (null: a deleted reference), the reference whose end tag is due at
    // noteEndCp (-1: none), the note body being read, and whether the text read is left out
    // (the note of a deleted reference, header text that belongs to no section).
    std::int32_t nextNoteRef[2] = {}, nextNoteText[2] = {};
    std::vector<model::TField*> noteRefs[2];
    model::TField* pendingNoteRef = nullptr;
    std::int64_t noteEndCp = -1;
    model::TField* noteBody = nullptr;
    bool skipText = false;
    bool charDeleted = false;  // the character at the event position is a tracked deletion
    // Headers and footers: the next entry of the header table, the story object being read with
    // the paragraph it started in, and the section and kind the next story goes to.
    std::int32_t nextHeader = 0;
    model::TField* header = nullptr;
    int headerStart = -1;
    std::int32_t headerSection = -1, headerKind = 0;
    // The text boxes of the main text (0) and of the headers (1) by number, and the next entry
    // of the text-box table of the story being read.
    std::vector<WordTextBox> textBoxes[2];
    std::int32_t nextTextBox = 0;
    // Paragraphs marked as collapsed headings, marked when the text has been read.
    std::vector<model::TPar*> collapsedParagraphs;
    // While inside the picture bullets' private bookmark: the index of its end; the pictures
    // read there are the lists' bullet pictures, not text. -1 outside it.
    std::int32_t pictureBulletsEnd = -1;
    // The load's progress bar: the CP it last showed and the least step worth showing (0: no
    // bar is shown).
    std::int64_t progressShown = 0, progressStep = 0;
};

// A shape of the drawing records: its id and type, and where its shape container lies in the
// drawing data.
struct WordDrawnShape {
    std::uint32_t spid = 0;
    std::uint16_t type = 0;
    std::size_t at = 0, size = 0;
};

// The drawing data of a Word 97 file, read the first time a drawn object is met.
struct WordDrawing {
    bool read = false;
    WordBuffer dggInfo, anchors, headerAnchors;  // DggInfo, PlcSpaMom, PlcSpaHdr
    std::vector<std::pair<std::size_t, std::size_t>> bses;  // offset and size of each BSE record
    std::vector<WordDrawnShape> shapes;
    std::unordered_map<std::uint32_t, std::size_t> shapeOfId;  // index in shapes by shape id
};

// Everything one call of ReadWordDoc shares with its reading routines; nothing outlives it.
struct WordReadContext {
    explicit WordReadContext(files::OpenContext& open);
    ~WordReadContext();
    WordReadContext(const WordReadContext&) = delete;
    WordReadContext& operator=(const WordReadContext&) = delete;

    files::OpenContext& open;
    model::TDoc& document;
    bool word97 = false;
    IStorage* storage = nullptr;  // the open flow's
    WordStream wordStream;        // "WordDocument"
    WordStream tableStream;       // "1Table"/"0Table"; Word 6: "WordDocument"
    WordStream dataStream;        // "Data" (may be absent); Word 6: "WordDocument"
    std::uint8_t fib[kFibSize] = {};
    std::uint8_t dop[kDopSize] = {};

    // PLCs read whole.
    WordBuffer plcfBkf, plcfBkl, sttbfBkmk;
    WordBuffer plcffndRef, plcffndTxt, plcfendRef, plcfendTxt;
    WordBuffer plcfHdd, plcftxbxTxt, plcfHdrtxbxTxt;
    // The header table's CPs with every section's six entries in place and without the
    // separators' entries (see NormalizeWordHeaderTable).
    std::vector<std::int64_t> headerCps;
    WordBuffer listTable, listOverrides;  // Word 97 only
    WordBuffer plcfSed;
    WordBuffer plcfFld;  // the field marks of the story being read
    WordBinTable bteChpx, btePapx;

    // The document-font index of each font number of the file, and its character set.
    std::vector<std::int32_t> fontMap;
    std::vector<std::uint8_t> fontCharsets;
    // The file's list table (Word 97): the document's lists are copies made per list override.
    std::vector<std::unique_ptr<model::TAutoList>> fileLists;
    // Bookmark objects in the order of the bookmark tables, waiting for their places in the text.
    std::vector<std::unique_ptr<model::TField>> bookmarks;
    model::TSection* section = nullptr;  // the section being read; the document's
    WordDrawing drawing;
    // The shape that first took each picture, by where the picture's data lies (see
    // WordPictures.cpp), so that a picture many marks or anchors name is converted and stored
    // once; 0 for data that gave no picture.
    std::unordered_map<std::uint64_t, std::uint32_t> pictureShapes;

    // What the property modifiers work on.
    WordSprmState sprms;
    WordRunState run;
};

// Thrown on a seek or read that fails or comes up short, on tables and text outside their
// stream and on other damage the reader cannot go on past. It says why in the user's words;
// ReadWordDoc turns it into a failed read that gives the open flow that reason.
class WordReadError : public files::ReadError {
public:
    // The detail completes "The file is damaged: ..." (or the kind's own sentence).
    explicit WordReadError(std::u16string detail, files::RefusalKind kind = files::RefusalKind::Damaged)
        : files::ReadError("the Word binary reader gave up"), refusal{kind, std::move(detail)} {}
    files::Refusal refusal;
};

template <typename T>
T FibValue(T word6, T word97, const WordReadContext& context) {
    return context.word97 ? word97 : word6;
}
// The field's 16- or 32-bit value in the document's generation; 0 for a field its generation
// lacks.
std::uint16_t FibWord(const WordReadContext& context, FibField field);
std::uint32_t FibLong(const WordReadContext& context, FibField field);
// The lcb that follows an fc field.
std::uint32_t FibLcb(const WordReadContext& context, FibField fcField);

// Nothing for a length of 0 or below; an offset of 0 or above seeks there first, -1 reads on.
// Exactly length bytes or WordReadError.
void ReadStreamAt(WordStream& stream, std::int64_t offset, void* buffer, std::int64_t length);
// The buffer takes lcb bytes of the table stream from fc; fc + lcb must lie inside the stream,
// checked before anything is allocated.
void ReadFcLcb(WordBuffer& buffer, std::uint32_t fc, std::uint32_t lcb, WordReadContext& context);
// Reads the FIB's fc/lcb pair of that field from the table stream.
void ReadFibTable(WordBuffer& buffer, FibField fcField, WordReadContext& context);
// A bin table with its entry count (4-byte page numbers in Word 97, 2-byte in Word 6).
void ReadBtePlc(WordBinTable& table, std::uint32_t fc, std::uint32_t lcb, WordReadContext& context);

// The entry count of a PLC of lcb bytes with entries of entrySize bytes: (lcb - 4) / (4 +
// entrySize), none below 4 bytes.
std::int32_t PlcCount(std::uint32_t lcb, std::uint32_t entrySize);
// The i-th CP of a PLC (i from 0 to count).
std::int32_t PlcCp(const WordBuffer& plc, std::int32_t i);
// The i-th data entry of a PLC of count entries; null when it lies outside the buffer.
const std::uint8_t* PlcEntry(const WordBuffer& plc, std::int32_t count, std::uint32_t entrySize, std::int32_t i);

// The open flow's reader of format code 1.
bool ReadWordDoc(files::OpenContext& open);
// The reading order over a context made on an open context that holds the storage.
bool ReadWordDocument(WordReadContext& context);
// Registers ReadWordDoc with the open flow; start-up calls it once.
void RegisterWordReader();

}  // namespace formats
