/*
 * Collects what a document writer produces in one program-wide buffer and sends it to the target
 * file, or straight to a memory block in a memory save. SaveToFileReplacing opens the file, runs
 * the writer, flushes what is left and puts the file in place; meanwhile the WriteOutput functions
 * pass their bytes to Append, which calls FlushOutputBuffer when they no longer fit. The frame's
 * waiting and written counters tell what is still in the buffer and what has reached the file.
 * CollectUsedFontsAndColors must run before ListNumber and ColorNumber can give usable numbers.
 */
#include "files/WriterBuffer.h"

#include <algorithm>
#include <cstring>

#include "files/FileFlow.h"
#include "framework/CodePages.h"
#include "framework/DateTime.h"
#include "framework/Exceptions.h"
#include "framework/Utf8.h"
#include "model/Borders.h"
#include "model/DocObjects.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Styles.h"
#include "model/Tables.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "platform/ServicePorts.h"

namespace files {

using namespace model;

namespace {

// Its size is the capacity; the valid bytes are the first frame.waiting ones. The position lives
// in the frame but the bytes are shared, so two file saves with bytes waiting at the same time
// would overwrite each other.
std::vector<std::uint8_t> outputBuffer;
OutputCipher outputCipher = nullptr;
EncryptedEnvelope encryptedEnvelope;
WriteErrorHandler writeErrorHandler;
SaveProgressSink* progressSink = nullptr;
bool selectionCopyInProgress = false;

// A memory save bypasses the buffer and leaves waiting and written alone; without a memory block
// its bytes are dropped. A file save flushes first when the new bytes do not fit, so one call's
// data is never split across two flushes.
void Append(const void* data, std::size_t count, SaveFrame& frame) {
    if (frame.options.toMemory) {
        if (frame.options.memory)
            frame.options.memory->Append(data, static_cast<int>(count));
        return;
    }
    if (static_cast<std::size_t>(frame.waiting) + count > outputBuffer.size()) {
        FlushOutputBuffer(frame);
        // A block larger than the whole buffer makes it grow, rounded up to an even size: 70001
        // bytes give 70002, 70000 stay 70000. After the flush nothing is waiting, so the block
        // starts at offset 0.
        if (outputBuffer.size() < count)
            outputBuffer.resize((count + 1) & ~static_cast<std::size_t>(1));
    }
    std::memcpy(outputBuffer.data() + frame.waiting, data, count);
    frame.waiting += static_cast<std::int64_t>(count);
}

bool IsColorValue(std::int32_t value) {
    return static_cast<std::uint32_t>(value) != kAutoColor && value != kMixed;
}

// The marks and colours the pre-pass gathers; colours keep their first-seen order.
class UsageCollector {
public:
    explicit UsageCollector(SaveFrame& frame) : frame_(frame) {}

    // The list grows to reach the index, with the gap marked unused: font 5 on an empty list makes
    // six entries, of which only the last is 1.
    void Font(std::int32_t font) {
        if (font < 0 || font == kMixed)
            return;
        if (static_cast<std::size_t>(font) >= frame_.usedFonts.size())
            frame_.usedFonts.resize(static_cast<std::size_t>(font) + 1, 0);
        frame_.usedFonts[static_cast<std::size_t>(font)] = 1;
    }
    // Takes the value as it comes, the automatic colour included; CollectUsedFontsAndColors
    // removes the values that need no entry once everything is gathered. The search keeps
    // duplicates out, so a colour keeps the place of its first use.
    void Color(std::int32_t value) {
        const auto color = static_cast<std::uint32_t>(value);
        if (std::find(frame_.colors.begin(), frame_.colors.end(), color) == frame_.colors.end())
            frame_.colors.push_back(color);
    }
    void Pattern(COLORREF color, std::int32_t percent) {
        if (HasShadingPattern(percent))
            Color(static_cast<std::int32_t>(color));
    }
    // The order of first use becomes the list number that ListNumber returns, so a list is added
    // once and never moved. A handle that leads to no list is skipped.
    void List(std::int32_t handle) {
        if (handle == 0 || handle == kMixed)
            return;
        TAutoList* list = ListFromHandle(static_cast<std::uint32_t>(handle));
        if (list && std::find(frame_.usedLists.begin(), frame_.usedLists.end(), list) == frame_.usedLists.end())
            frame_.usedLists.push_back(list);
    }
    void Border(const model::Border& border) {
        if (border.style != kBorderNone && border.style != kMixed)
            Color(static_cast<std::int32_t>(border.color));
    }
    // The mixed test comes before the lookup because a mixed value is no handle to a border set,
    // and 0 means there are no borders to look up.
    void ParFormat(const model::ParFormat& format) {
        if (!IsParFormatAttrMixed(format, ParAttr::Borders) && GetParFormatAttr(format, ParAttr::Borders) != 0) {
            const BorderSet set = GetBorderSet(GetParFormatAttr(format, ParAttr::Borders));
            for (const model::Border* b : {&set.left, &set.top, &set.right, &set.bottom, &set.between})
                Border(*b);
        }
        const std::int32_t shading = GetParFormatAttr(format, ParAttr::Shading);
        if (IsColorValue(shading))
            Color(shading);
    }
    void CharColors(const CharFormat& format) {
        // Mixed means the format does not set this colour, so there is nothing to number.
        for (const int slot : {CharSlot::UnderlineColor, CharSlot::TextColor, CharSlot::BackColor})
            if (format[slot] != kMixed)
                Color(format[slot]);
    }
    void Row(std::uint32_t handle) {
        const TTableRow* row = TableRowFromHandle(handle);
        if (!row)
            return;
        // Row fills are written as well, so they need a number too.
        const TableRowRecord& record = row->record;
        Color(static_cast<std::int32_t>(record.shading));
        Pattern(record.patternColor, record.shadingPercent);
        for (const model::Border& border : record.borders)
            Border(border);
        for (int i = 0; i < row->CellCount(); ++i) {
            const TableCell& cell = record.cells[i];
            for (const model::Border& border : cell.borders)
                Border(border);
            Color(static_cast<std::int32_t>(cell.shading));
            Pattern(cell.patternColor, cell.shadingPercent);
        }
    }

private:
    SaveFrame& frame_;
};

}  // namespace

// Numbers start at 1, which leaves 0 free for a list that was not collected: the third entry of
// usedLists is list 3.
int SaveFrame::ListNumber(const TAutoList* list) const {
    for (std::size_t i = 0; i < usedLists.size(); ++i)
        if (usedLists[i] == list)
            return static_cast<int>(i) + 1;
    return 0;
}

// The clock is read on the first call and the result kept in savedAt, where 0 stands for not read
// yet. Later calls return the same time even if the save takes minutes. Milliseconds are passed as
// 0, so the value is exact to the second.
double SaveFrame::SavingTime() {
    if (savedAt != 0)
        return savedAt;
    const SYSTEMTIME now = DecodeDateTime(Now());
    savedAt = EncodeDate(now.wYear, now.wMonth, now.wDay) + EncodeTime(now.wHour, now.wMinute, now.wSecond, 0);
    // One condition that fails is enough to leave the document's own date alone, for example a
    // save of a range only.
    const bool ownFile = !(options.flags & SaveFlag::Copy) && !options.toMemory && options.wholeDocument &&
                         !options.backup && !options.safeCopy && !options.clipboard;
    if (ownFile && document)
        document->properties.modified = savedAt;
    return savedAt;
}

// The search starts at 1 because entry 0 is the automatic colour put there by
// CollectUsedFontsAndColors. With the list automatic, red, blue, blue gives 2, and a colour that
// was not collected gives 0.
int SaveFrame::ColorNumber(std::uint32_t color) const {
    for (std::size_t i = 1; i < colors.size(); ++i)
        if (colors[i] == color)
            return static_cast<int>(i);
    return 0;
}

// Only ever grows the buffer, so a size reached for one large block is kept for later saves.
void EnsureOutputBufferSize(std::size_t size) {
    if (outputBuffer.size() < size)
        outputBuffer.resize(size);
}

std::size_t OutputBufferSize() { return outputBuffer.size(); }

void SetOutputBufferSizeForTesting(std::size_t size) { outputBuffer.assign(size, 0); }

// Like the other two writers below, it clears pendingDelimiter after the bytes are out. Code that
// writes a control word must therefore set the flag after its output call, not before.
void WriteOutputBytes(const void* data, std::size_t count, SaveFrame& frame) {
    Append(data, count, frame);
    frame.pendingDelimiter = false;
}

void WriteOutputChar(std::uint8_t byte, SaveFrame& frame) {
    Append(&byte, 1, frame);
    frame.pendingDelimiter = false;
}

void WriteOutputWord(std::uint16_t value, SaveFrame& frame) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
    Append(bytes, 2, frame);
    frame.pendingDelimiter = false;
}

// Enciphers the waiting bytes once, then writes them until all are in the file or the save is
// aborted. The counters change only at the end, so after an abort waiting still holds the old
// count and SaveToFileReplacing resets it.
void FlushOutputBuffer(SaveFrame& frame) {
    if (frame.waiting == 0)
        return;
    if (frame.options.format == DocFormat::Encrypted) {
        // An encrypted document never goes out in the clear.
        if (!outputCipher)
            RaiseAbort();
        // The header of an encrypted document stays readable.
        const std::int64_t plain = frame.written == 0 ? std::min<std::int64_t>(kEncryptedHeaderSize, frame.waiting) : 0;
        // This stands outside the write loop because the bytes are changed in place: a retry must
        // send the same enciphered bytes, not encipher them again. With 100 bytes waiting in the
        // first flush, 42 stay plain and 58 are enciphered; in later flushes plain is 0.
        outputCipher(outputBuffer.data() + plain, static_cast<std::size_t>(frame.waiting - plain));
    }
    std::int64_t done = 0;
    while (done < frame.waiting) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so a larger buffer goes out in pieces of at most 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::int64_t>(frame.waiting - done, 1 << 30));
        const bool ok = frame.file && frame.file != INVALID_HANDLE_VALUE &&
                        WriteFile(frame.file, outputBuffer.data() + done, chunk, &written, nullptr);
        // A write cut short by a full disk has still put its first bytes in the file: a retry goes
        // on after them instead of writing them a second time.
        done += written;
        // A short write is no error in itself. If 60 of 100 bytes were written, the next round
        // asks for the other 40, and only a round that writes nothing or reports an error reaches
        // the handler.
        if (ok && written > 0)
            continue;
        // Nothing written without an error is a full disk.
        frame.failure = ok ? ERROR_DISK_FULL : GetLastError();
        if (!writeErrorHandler)
            RaiseAbort();
        // Set before the handler runs, so that if the user declines, the abort leaves both the
        // error code and the fact that it was shown in the frame.
        frame.failureTold = true;
        if (!writeErrorHandler(WideToUtf8(WriteFailureText(SaveTargetName(frame), frame.failure))))
            RaiseAbort();
        // The user chose to retry, so the error is forgotten; otherwise a save that succeeds in
        // the end would still carry a failure.
        frame.failure = 0;
        frame.failureTold = false;
    }
    frame.written += frame.waiting;
    frame.waiting = 0;
}

std::u16string WriteFailureText(const std::u16string& path, DWORD error) {
    const std::u16string reason = FileErrorReason(path, error, true);
    return u"Error writing file \"" + path + u"\"." + (reason.empty() ? u"" : u"\n\n" + reason);
}

const std::u16string& SaveTargetName(const SaveFrame& frame) {
    return frame.targetPath.empty() ? frame.options.name : frame.targetPath;
}

void SetOutputCipher(OutputCipher cipher) { outputCipher = cipher; }
OutputCipher GetOutputCipher() { return outputCipher; }

void SetEncryptedEnvelope(const EncryptedEnvelope& envelope) { encryptedEnvelope = envelope; }

const EncryptedEnvelope& GetEncryptedEnvelope() { return encryptedEnvelope; }

void SetWriteErrorHandler(WriteErrorHandler handler) { writeErrorHandler = std::move(handler); }
QUILLORA_SERVICE_PORT(SetWriteErrorHandler, writeErrorHandler != nullptr);

void SetSaveProgressSink(SaveProgressSink* sink) { progressSink = sink; }
QUILLORA_SERVICE_PORT(SetSaveProgressSink, progressSink != nullptr);
SaveProgressSink* GetSaveProgressSink() { return progressSink; }

void SetSelectionCopyInProgress(bool copying) { selectionCopyInProgress = copying; }

// Backup is tested before safe copy, so a save with both flags is announced as a backup. Those two
// name the target, while an ordinary save names the document's own file when there is a document.
std::string SaveProgressText(const SaveFrame& frame) {
    const std::string name = WideToUtf8(frame.options.name);
    if (frame.options.backup)
        return "Creating backup for \"" + name + "\" ...";
    if (frame.options.safeCopy)
        return "Creating a Safe Copy for \"" + name + "\" ...";
    const std::u16string& document = frame.document ? frame.document->fileName : frame.options.name;
    return "Saving document \"" + WideToUtf8(document) + "\" ...";
}

// Neither a silent save nor the copy of a selection shows its progress.
bool SaveShowsProgress(const SaveFrame& frame) {
    return progressSink && !frame.options.silent && !frame.options.toMemory && !selectionCopyInProgress;
}

void ShowSaveProgress(SaveFrame& frame) {
    if (!SaveShowsProgress(frame) || !frame.document)
        return;
    int first = 0;
    int last = frame.document->ParagraphCount() - 1;
    if (!frame.options.wholeDocument) {
        first = frame.options.range.start.paragraph;
        last = frame.options.range.end.paragraph;
    }
    // Both ends count: a range from paragraph 3 to paragraph 7 gives a maximum of 5.
    progressSink->ShowProgress(SaveProgressText(frame), last - first + 1);
}

void EndSaveProgress(const SaveFrame& frame, bool complete) {
    if (SaveShowsProgress(frame))
        progressSink->EndProgress(complete);
}

// Reports only when the low eight bits of the counter are 0, at paragraphs 0, 256, 512 and so on,
// which keeps the sink from being called for each paragraph.
void UpdateSaveProgress(SaveFrame& frame) {
    if ((frame.paragraphCounter & 0xFF) != 0 || frame.options.toMemory || frame.options.silent ||
        selectionCopyInProgress || !progressSink)
        return;
    progressSink->SetProgress(frame.paragraphCounter);
}

// Rebuilds the three tables from the list table when asked, the styles, the paragraphs with their
// tags, and the levels of the lists found. The order of these passes decides the list and colour
// numbers, so changing it renumbers the output. The frame must have a document.
void CollectUsedFontsAndColors(SaveFrame& frame) {
    TDoc& doc = *frame.document;
    UsageCollector use(frame);
    frame.usedFonts.clear();
    frame.usedLists.clear();
    frame.colors.clear();
    use.Font(doc.defaultCharFormat[CharSlot::Font] != kMixed ? doc.defaultCharFormat[CharSlot::Font]
                                                               : DefaultCharFormat()[CharSlot::Font]);
    // Done first, so that with allLists the numbers follow the document's list table and not the
    // order of use.
    if (frame.options.allLists)
        for (const auto& list : doc.lists)
            use.List(static_cast<std::int32_t>(list->Handle()));
    for (std::int32_t i = 0; i < doc.styleList->Count(); ++i) {
        const TStyle& style = (*doc.styleList)[i];
        use.ParFormat(style.parFormat);
        use.Font(style.format[CharSlot::Font]);
        use.CharColors(style.format);
        use.List(GetParFormatAttr(style.parFormat, ParAttr::List));
    }
    for (int p = 0; p < doc.ParagraphCount(); ++p) {
        const TPar& par = *doc.Paragraph(p);
        use.List(GetParFormatAttr(par.format, ParAttr::List));
        use.ParFormat(par.format);
        // The callback returns true throughout because every tag of the paragraph has to be seen.
        ForEachParagraphTag(par, [&](int, int, int type, std::uint32_t value) {
            const auto v = static_cast<std::int32_t>(value);
            if (type == CharSlot::Font)
                use.Font(v);
            else if (type == CharSlot::UnderlineColor || type == CharSlot::TextColor || type == CharSlot::BackColor)
                use.Color(v);
            else if (type == TagType::RowEnd)
                use.Row(value);
            return true;
        });
    }
    // Runs after the styles and paragraphs because only then is usedLists complete. The calls
    // inside add fonts and colours but no lists, so the loop's iterators stay valid.
    for (TAutoList* list : frame.usedLists) {
        for (int level = 0; level < list->UsedLevels(); ++level) {
            const TListLevel& l = list->levels[level];
            use.Font(l.charFormat[CharSlot::Font]);
            for (const int slot : {CharSlot::TextColor, CharSlot::BackColor})
                if (l.charFormat[slot] != kMixed)
                    use.Color(l.charFormat[slot]);
        }
    }
    if (frame.forWordBinary && model::FontManager) {
        use.Font(model::FontManager->SymbolIndex());
        use.Font(DefaultCharFormat()[CharSlot::Font]);
    }
    frame.eastAsianFonts = false;
    for (std::size_t i = 0; i < frame.usedFonts.size(); ++i) {
        if (!frame.usedFonts[i])
            continue;
        const int charset = FontCharsetOf(static_cast<std::int32_t>(i));
        if (charset == 128 || charset == 134 || charset == 136)
            frame.eastAsianFonts = true;
    }
    // The automatic colour may have been gathered anywhere in the list. It is removed and put back
    // at the front, so that it occurs once and has index 0, which ColorNumber relies on.
    std::erase_if(frame.colors, [](std::uint32_t c) { return c == 0x80000000u || c == kAutoColor; });
    frame.colors.insert(frame.colors.begin(), kAutoColor);
}

// Takes the first end tag that follows a start tag of the same object; an end tag met before any
// start is ignored. If the pair is incomplete, the result comes from DocObjectRange instead.
bool LocateObjectRange(TDoc& doc, std::uint32_t object, DocRange& out) {
    // The tags are what the text says; a field's stored range is only as fresh as the index.
    bool started = false, ended = false;
    for (int p = 0; p < doc.ParagraphCount() && !ended; ++p) {
        ForEachParagraphTag(*doc.Paragraph(p), [&](int, int chars, int type, std::uint32_t value) {
            if (value != object)
                return true;
            if (type == TagType::ObjectStart) {
                // Start and end are both set here, so out is an empty range until the end tag
                // moves its end, possibly into a later paragraph.
                MakeDocRange(p, chars, p, chars, out);
                started = true;
            } else if (type == TagType::ObjectEnd && started) {
                MakeDocPosition(p, chars, out.end);
                ended = true;
            }
            // Returning false stops the walk through this paragraph, and the loop condition then
            // ends the outer one.
            return !ended;
        });
    }
    return ended || DocObjectRange(doc, object, out);
}

// True when the field starts and ends in one paragraph whose only character is the paragraph end,
// and which anchors no shapes. The stored range is just the starting value; LocateObjectRange
// replaces it with what the tags say.
bool IsLoneFieldParagraph(const TField& field, SaveFrame& frame) {
    DocRange range = field.range;
    LocateObjectRange(*frame.document, field.Handle(), range);
    if (range.start.paragraph != range.end.paragraph || range.start.paragraph < 0 ||
        range.start.paragraph >= frame.document->ParagraphCount())
        return false;
    TPar& par = *frame.document->Paragraph(range.start.paragraph);
    if (par.Length() != 1 || par.PlainText().Data()[0] != CharCode::ParagraphEnd)
        return false;
    NormalizeParagraphStream(par);
    return !(par.flags & ParFlag::AnchorsShapes);
}

// Charset 2 is given code page 1252 directly, without going through the charset lookup.
unsigned CharsetToCodePage(std::int32_t fontIndex) {
    const int charset = FontCharsetOf(fontIndex);
    return charset == 2 ? 1252u : CodePageOfCharset(static_cast<UINT>(charset));
}

// Changes the caller's frame: it is turned into a file save with fresh counters, whatever it was
// set up for. On failure frame.failure may hold the system error, and failureTold says whether a
// message has already been shown.
int SaveToFileReplacing(const std::u16string& path, SaveFrame& frame, const FileWriter& writer) {
    HANDLE file = CreateFileForReplaceW(path.c_str());
    if (file == INVALID_HANDLE_VALUE || file == nullptr) {
        frame.failure = GetLastError();
        return 2;
    }
    frame.file = file;
    // A target that is already set is kept, so messages go on naming that file even when path is a
    // different one.
    if (frame.targetPath.empty())
        frame.targetPath = path;
    frame.options.toMemory = false;
    frame.waiting = frame.written = 0;
    EnsureOutputBufferSize(kOutputBufferMinimum);
    int result = 2;
    // The last flush is inside the try block because it can abort like any other write. Exceptions
    // stop here and become result 2, so callers check the return value and need no handler of
    // their own.
    try {
        result = writer(frame);
        if (result == 0)
            FlushOutputBuffer(frame);
    } catch (...) {
        result = 2;
    }
    // Bytes left over from a failed writer are discarded, and the frame lets go of the handle
    // before it is closed or committed, so a late flush cannot write to it.
    frame.waiting = 0;
    frame.file = nullptr;
    if (result != 0) {
        CloseHandle(file);  // the temporary file goes; the old file stays
        return 2;
    }
    if (CommitFileReplace(file))
        return 0;
    frame.failure = GetLastError();
    return 2;
}

}  // namespace files
