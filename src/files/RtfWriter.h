// The RTF writer: a document or a range of it as RTF, arranged so that the RTF reader rebuilds
// the same model. The writer tracks the character and paragraph state a reader has at each
// point and writes only what changes. RtfWriter.cpp holds the entry, the emitters, text,
// character and paragraph properties and table rows; RtfWriterTables.cpp the document tables,
// information, sections, headers and footers, notes, fields, bookmarks, pictures and shapes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/RtfKeywords.h"
#include "files/WriterBuffer.h"
#include "model/DocPosition.h"
#include "model/FormatRecords.h"

namespace model {
class TDoc;
class TField;
class TPar;
class TSection;
}  // namespace model

namespace files {

inline constexpr const char* kRtfGenerator = "Quillora 4.2.2.2;";

// What a push of the writer's state stack keeps.
struct RtfWriterState {
    model::ParFormat par;
    model::CharFormat chars;
};

class RtfWriteContext {
public:
    explicit RtfWriteContext(SaveFrame& saveFrame);

    SaveFrame& frame;
    model::TDoc& doc;
    bool raw = false;             // 8-bit output, "\" CR as paragraph end, no line breaks
    bool nativePictures = false;  // pictures as PNG or JPEG rather than Windows metafiles
    bool inStylesheet = false;
    bool inListTable = false;
    bool inSymbolResult = false;  // nothing of a SYMBOL field's result is written
    bool inListText = false;
    bool tableOutput = false;
    model::TField* pendingNote = nullptr;  // a note reference waiting for its mark; not owned
    int noteGroups = 0;           // footnote groups being written
    model::CharFormat chars{};    // what a reader has now
    model::CharFormat fieldResultChars{};  // of the first result character of a field starting
    model::ParFormat par{};
    int paragraph = -1;           // being written
    // A run of table paragraphs whose row never ends (as some files end): written as ordinary
    // paragraphs, since a reader drops table text that no row end closes.
    int looseFirst = -1, looseLast = -1;
    std::vector<RtfWriterState> stack;
    struct OpenObject {
        std::uint32_t handle;
        int paragraph;  // where its start was written
    };
    std::vector<OpenObject> openObjects;  // objects whose start was written, oldest first
    // The written range: first paragraph and offset, last paragraph and end offset.
    int firstParagraph = 0, firstOffset = 0, lastParagraph = 0, lastOffset = 0;
    bool hasFootnotes = false, hasEndnotes = false;
    int styleCount = 0;           // n: the "Default Paragraph Font" character style
    // Ranges of the objects that hold notes, headers and footers, found from their tags when
    // no field index answers; filled on first use.
    std::unordered_map<std::uint32_t, model::DocRange> storyObjects;
    bool storyObjectsKnown = false;

    // The state a reader has after "plain" (before "f" and "fs").
    model::CharFormat PlainChars() const;
    // The paragraph format a reader has after "pard".
    static const model::ParFormat& PardFormat();
};

// The program-wide count of internal RTF transfers in progress.
void BeginInternalRtfSave();
void EndInternalRtfSave();
int InternalRtfSaveCount();

// The format a paragraph is written with: its own, out of the table for a run no row end closes.
model::ParFormat RtfParagraphFormat(const RtfWriteContext& wc, int paragraph);

// Emitters; all append to the output and keep the delimiter flag.
void WriteRtfControlWord(RtfWriteContext& wc, int index);
void WriteRtfGroupStart(RtfWriteContext& wc, int index);
void WriteRtfIgnorableStart(RtfWriteContext& wc, int index);
void WriteRtfGroupEnd(RtfWriteContext& wc);
void WriteRtfToggle(RtfWriteContext& wc, int index, bool on);
void WriteRtfNumber(RtfWriteContext& wc, int index, std::int32_t value);
void WriteRtfNumberGroup(RtfWriteContext& wc, int index, std::int32_t value);
void WriteRtfUnicode(RtfWriteContext& wc, char16_t unit);
void WriteRtfString(RtfWriteContext& wc, std::string_view text);
void WriteRtfCommandString(RtfWriteContext& wc, std::string_view text);
// A carriage return and line feed; a control word before it is ended with a space first, so a
// reader that joins lines cannot run it into the text that follows.
void WriteRtfLineBreak(RtfWriteContext& wc);
void WriteRtfText(RtfWriteContext& wc, std::string_view text);
void WriteRtfText(RtfWriteContext& wc, std::u16string_view text);
int WriteRtfBytes(RtfWriteContext& wc, const std::uint8_t* bytes, int count);
void WriteRtfParagraphEnd(RtfWriteContext& wc);

void WriteRtfCharAttr(RtfWriteContext& wc, int slot, std::int32_t value);
// Brings the reader's character state to chars, slot 0 first.
void WriteRtfCharState(RtfWriteContext& wc, const model::CharFormat& chars);
// Writes format against state; true when anything was written. extraListTab: a list tab stop
// at that position added for this output only (0 none).
bool WriteRtfParFormat(RtfWriteContext& wc, const model::ParFormat& format, const model::ParFormat& state,
                       std::int32_t extraListTab = 0);
void WriteRtfBorder(RtfWriteContext& wc, int sideWord, const model::Border& border, bool paragraph);
// endOffset -1: to the paragraph's end.
void WriteRtfParagraph(RtfWriteContext& wc, int paragraph, int startOffset, int endOffset);
// Whether a paragraph of first..last lies in a table row.
bool RangeHasRows(const model::TDoc& doc, int first, int last);
void PushRtfWriterState(RtfWriteContext& wc);
void PopRtfWriterState(RtfWriteContext& wc);

// 0 on success, 2 when writing failed or was cancelled.
int WriteRtf(SaveFrame& frame);
// A memory save of the whole document (the pre-pass included), for copies and tests.
std::string WriteRtfToString(model::TDoc& document, const SaveOptions& options = {});

}  // namespace files
