/*
 * Writes a document as a Word binary compound file. The save entry points create the storage, and
 * one context object carries the streams, the in-memory FIB and the running counts through a fixed
 * chain of steps. Those steps write text and tables first and note in the FIB where they landed;
 * the FIB itself goes to the start of the main stream last. An exception in the chain leaves the
 * result at failure. Either way the writer's styles are taken out of the document and the streams
 * released before the storage is committed or dropped.
 */
#include "formats/winword/WordWrite.h"

#include <algorithm>
#include <cstring>

#include "files/DocFormats.h"
#include "files/DocSave.h"
#include "files/WriterBuffer.h"
#include "formats/winword/WordWriteProps.h"
#include "formats/winword/WordWriteTables.h"
#include "formats/winword/WordWriteText.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "platform/Nls.h"
#include "platform/Storage.h"

namespace formats {

namespace {

constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

// The caller owns the returned reference; the context's destructor gives it back.
IStream* CreateWordStream(IStorage* storage, const char16_t* name) {
    IStream* stream = nullptr;
    if (storage->CreateStream(name, kCreateMode, 0, 0, &stream) != S_OK || !stream)
        throw WordWriteError("cannot create a stream");
    return stream;
}

void ReleaseStream(WordOutStream& stream) {
    if (stream.stream)
        stream.stream->Release();
    // Clearing the pointer makes a second call harmless, and the position starts again at 0.
    stream = {};
}

// The zero FIB with the values every file written has.
void InitFib(WordWriteContext& context) {
    std::memset(context.fib, 0, sizeof context.fib);
    context.SetFib16(Fib::wIdent.word97, kWord97Ident);
    context.SetFib16(FibOut::nFib, 0x00C1);
    context.SetFib16(Fib::lid.word97, 0x0409);
    // The table stream bit must agree with the stream name "1Table" used when the streams are
    // created.
    context.SetFib16(Fib::flags.word97, FibFlag::WhichTableStream | FibFlag::ExtendedChars);
    context.SetFib16(FibOut::nFibBack, 0x0065);
    context.SetFib32(Fib::fcMin.word97, kFibSize);
    context.SetFib16(FibOut::csw, 14);
    context.SetFib16(FibOut::cslw, 22);
    context.SetFib16(FibOut::cbRgFcLcb, 0x00A4);
    context.fib[0x03FA] = 0x02;
    context.fib[0x03FC] = 0xD9;
    context.SetFib16(FibOut::cswNew, 2);
    context.SetFib16(FibOut::nFibNew, 0x010C);
}

// Runs the writing steps; a failing one throws.
void RunSteps(WordWriteContext& context) {
    int step = 0;
    const auto next = [&] {
        // The counter is raised before the test, so 0 never matches. There are six checkpoints: 1
        // fails before any work, 2 after the font numbers, 6 after the tables but before the final
        // FIB.
        if (++step == context.failAtStep)
            throw WordWriteError("step failed");
    };
    next();
    AssignFontNumbers(context);
    next();
    AddWriterStyles(context);
    CollectPictureBullets(context);
    AddPrivateBookmarks(context);
    next();
    WriteStyleSheet(context);
    next();
    WriteDocumentText(context);
    next();
    WriteNotePlcs(context);
    WriteBookmarkTables(context);
    WriteFieldPlcs(context);
    WriteListTables(context);
    WritePieceTable(context);
    WriteFontTable(context);
    WriteDop(context);
    WriteAssocStrings(context);
    next();
    // These values are final only once the text is written, so they replace the starting ones
    // here.
    context.SetFib32(Fib::fcMin.word97, context.fcMin);
    context.SetFib32(FibOut::fcMac, context.fcMac);
    context.SetFib32(Fib::ccpText.word97, static_cast<std::uint32_t>(context.ccpText));
    context.SetFib32(Fib::ccpFtn.word97, static_cast<std::uint32_t>(context.ccpFtn));
    context.SetFib32(Fib::ccpHdd.word97, static_cast<std::uint32_t>(context.ccpHdd));
    context.SetFib32(Fib::ccpEdn.word97, static_cast<std::uint32_t>(context.ccpEdn));
    // Must come before the seek, which sets the tracked position back to 0.
    context.SetFib32(FibOut::cbMac, context.word.position);
    context.Seek(context.word, 0);
    context.Write(context.word, context.fib, kFibSize);
    // Reached only when no step threw; until then the result stays 2.
    context.result = 0;
}

int WriteWordDocImpl(files::SaveFrame& frame, int failAtStep) {
    if (!frame.document || frame.targetPath.empty())
        return files::SaveResult::Failed;
    IStorage* storage = nullptr;
    if (StgCreateDocfile(frame.targetPath.c_str(), kCreateMode, 0, &storage) != S_OK || !storage)
        return files::SaveResult::Failed;
    std::uint8_t result = 2;
    {
        // The inner block ends the context's life, and with it the stream references, before the
        // commit and the storage's release.
        WordWriteContext context(frame);
        context.storage = storage;
        context.failAtStep = failAtStep;
        try {
            context.word.stream = CreateWordStream(storage, u"WordDocument");
            context.table.stream = CreateWordStream(storage, u"1Table");
            InitFib(context);
            RunSteps(context);
        } catch (...) {
            // The result stays 2; the clean-up runs all the same.
        }
        // Outside the try block, so it runs after success and failure alike, even when the chain
        // stopped before any style was added.
        RemoveWriterStyles(*frame.document);
        result = context.result;
    }
    // Only a whole file replaces the target: released without commit, the storage leaves the
    // target as it was.
    if (result == 0 && storage->Commit(STGC_DEFAULT) != S_OK)
        result = 2;
    storage->Release();
    return result == 0 ? files::SaveResult::Ok : files::SaveResult::Failed;
}

}  // namespace

// The frame's document must not be null, since it is bound to a reference here; WriteWordDocImpl
// checks that first.
WordWriteContext::WordWriteContext(files::SaveFrame& frame) : frame(frame), document(*frame.document) {
    textBuffer.reserve(64 * 1024);
    model::ClearCharAttrs(runFormat);
}

WordWriteContext::~WordWriteContext() {
    ReleaseStream(data);
    ReleaseStream(table);
    ReleaseStream(word);
}

// A short write counts as a failure, and the position moves only after a full one. A count of 0
// returns before the stream is looked at, so it succeeds even without a stream.
void WordWriteContext::Write(WordOutStream& stream, const void* bytes, std::size_t count) {
    if (count == 0)
        return;
    ULONG written = 0;
    if (!stream.stream || stream.stream->Write(bytes, static_cast<ULONG>(count), &written) != S_OK ||
        written != count)
        throw WordWriteError("stream write failed");
    stream.position += static_cast<std::uint32_t>(count);
}

void WordWriteContext::Seek(WordOutStream& stream, std::uint32_t position) {
    LARGE_INTEGER move{};
    move.QuadPart = position;
    if (!stream.stream || stream.stream->Seek(move, STREAM_SEEK_SET, nullptr) != S_OK)
        throw WordWriteError("stream seek failed");
    stream.position = position;
}

void WordWriteContext::WriteTable(const WordBuffer& bytes, int fcField) {
    if (bytes.empty())
        return;
    // The offset is taken before Write moves it: 20 bytes at position 300 store 300 and 20, and
    // the next table starts at 320. An empty table leaves its pair untouched.
    SetFib32(fcField, table.position);
    SetFib32(fcField + 4, static_cast<std::uint32_t>(bytes.size()));
    Write(table, bytes.data(), bytes.size());
}

WordOutStream& WordWriteContext::EnsureDataStream() {
    // Created on first use, so a document that needs no such data gets no "Data" stream.
    if (!data.stream)
        data.stream = CreateWordStream(storage, u"Data");
    return data;
}

void WordWriteContext::SetFib16(int at, std::uint16_t value) {
    fib[at] = static_cast<std::uint8_t>(value);
    fib[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Low half first: 0x00010203 is stored as 03 02 01 00. The four bytes from the given offset must
// lie inside the FIB.
void WordWriteContext::SetFib32(int at, std::uint32_t value) {
    SetFib16(at, static_cast<std::uint16_t>(value));
    SetFib16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

int WriteWordDoc(files::SaveFrame& frame) { return WriteWordDocImpl(frame, 0); }

int WriteWordDocFailingAt(files::SaveFrame& frame, int step) { return WriteWordDocImpl(frame, step); }

void RegisterWordWriter() { files::RegisterDocumentWriter(files::DocFormat::Doc, WriteWordDoc); }

}  // namespace formats
