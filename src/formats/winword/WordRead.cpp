/*
 * Turns a Word file in a compound storage into the open document and reports a refusal where it
 * cannot. ReadWordDoc builds one context on the stack, and ReadWordDocument takes it through the
 * main stream, the header, the encryption check and then the parts. The header comes first because
 * its ident sets word97, which picks every later field offset and table entry size. Bytes reach
 * the reading steps through ReadStreamAt, which throws WordReadError on damage; ReadWordDocument
 * catches it, so no step has to pass failures back. The context's destructor gives up the streams
 * on every way out.
 */
#include "formats/winword/WordRead.h"

#include <algorithm>
#include <exception>
#include <new>

#include "files/DocFormats.h"
#include "files/FileFlow.h"
#include "files/ReaderFields.h"
#include "files/Refusals.h"
#include "formats/winword/WordStories.h"
#include "formats/winword/WordTables.h"
#include "model/Document.h"
#include "platform/Storage.h"

namespace formats {

namespace {

// %s takes the file name; ReadWordDocument adds a blank line and the refusal's sentence, which
// names the scheme.
constexpr char16_t kEncryptedMessage[] =
    u"Document \"%s\" cannot be opened because Quillora doesn't support MS Word encrypted documents.";

// Opens a stream of the storage for reading; false when it is not there or cannot be followed
// through the file (then named in out as broken).
bool OpenWordStream(IStorage* storage, const char16_t* name, WordStream& out) {
    // On success out owns one reference, to be given up through ReleaseWordStream. On failure
    // out.stream stays as it was, so callers must pass a WordStream that holds nothing.
    IStream* stream = nullptr;
    const HRESULT opened = storage->OpenStream(name, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &stream);
    if (opened != S_OK || !stream) {
        if (stream)
            stream->Release();
        // A stream that is simply not there leaves brokenName null. Callers tell "missing" from
        // "broken" by this when they choose their message.
        if (opened != STG_E_FILENOTFOUND)
            out.brokenName = name;
        return false;
    }
    STATSTG stat;
    // STATFLAG_NONAME keeps Stat from allocating a name string that would have to be freed here.
    if (stream->Stat(&stat, STATFLAG_NONAME) != S_OK) {
        stream->Release();
        return false;
    }
    out.stream = stream;
    out.size = stat.cbSize.QuadPart;
    return true;
}

void ReleaseWordStream(WordStream& stream) {
    if (stream.stream)
        stream.stream->Release();
    // Clearing the whole struct makes a second release harmless and also forgets the size and
    // brokenName.
    stream = {};
}

// Reads the FIB from the start of "WordDocument"; a shorter stream leaves the rest zero.
void ReadFib(WordReadContext& context) {
    const std::int64_t size = std::min<std::uint64_t>(context.wordStream.size, kFibSize);
    // The first 0x20 bytes hold the ident, the flags at 0x0A and fcMin at 0x18. Fields past a
    // short header's end stay zero, so their tables have length 0 and read as empty.
    if (size < 0x20)
        throw WordReadError(u"its Word header is cut short");
    ReadStreamAt(context.wordStream, 0, context.fib, size);
    const std::uint16_t ident = ReadU16(context.fib);
    if (ident != kWord97Ident && ident != kWord6Ident)
        throw WordReadError(u"a Word file of a kind this program does not know",
                            files::RefusalKind::UnsupportedVersion);
    context.word97 = ident == kWord97Ident;
}

// The password scheme of an encrypted file, named as the user may know it. Word 97 files say in
// the first bytes of their table stream (the encryption header's version) which one they use.
std::u16string WordEncryptionScheme(WordReadContext& context) {
    // Needs word97 to be set, so ReadFib must have run. The XOR flag is tested before the table
    // stream is opened, as that scheme is named without any version bytes.
    const std::uint16_t flags = FibWord(context, Fib::flags);
    if (!context.word97)
        return u"Word 6/95 XOR obfuscation";
    if (flags & FibFlag::Obfuscated)
        return u"Word 97-2003 XOR obfuscation";
    WordStream table;
    std::uint8_t version[4] = {};
    // The stream has just been opened, so the read starts at its beginning without a seek. A
    // failed open or a short stream falls through to the unknown kind.
    const bool read = OpenWordStream(context.storage, (flags & FibFlag::WhichTableStream) ? u"1Table" : u"0Table", table) &&
                      table.size >= sizeof version && table.stream->Read(version, sizeof version, nullptr) == S_OK;
    ReleaseWordStream(table);
    // Two 16-bit numbers, major first: bytes 01 00 01 00 give 1.1, plain RC4, while 02 00 02 00
    // give 2.2, CryptoAPI.
    const std::uint16_t major = ReadU16(version), minor = ReadU16(version + 2);
    if (read && major == 1 && minor == 1)
        return u"Word 97-2003 RC4 encryption";
    if (read && major >= 2 && major <= 4 && minor == 2)
        return u"Word 97-2003 RC4 CryptoAPI encryption";
    return u"Word 97-2003 encryption of an unknown kind";
}

// Steps 3 to 8 of the reading order: streams, document tables, bin tables, progress, text.
bool ReadWordParts(WordReadContext& context) {
    files::OpenContext& open = context.open;
    const std::uint16_t flags = FibWord(context, Fib::flags);
    if (context.word97) {
        // The flag alone decides which table stream counts; the other one is not tried when this
        // one is missing.
        const char16_t* table = (flags & FibFlag::WhichTableStream) ? u"1Table" : u"0Table";
        if (!OpenWordStream(context.storage, table, context.tableStream))
            throw WordReadError(context.tableStream.brokenName
                                    ? files::BrokenStreamDetail(table)
                                    : u"its table stream \"" + std::u16string(table) + u"\" is missing");
        // The result is ignored on purpose: with no stream here, ReadStreamAt throws only once
        // something asks for picture or field data.
        OpenWordStream(context.storage, u"Data", context.dataStream);  // absent until a read needs it
    } else {
        for (WordStream* stream : {&context.tableStream, &context.dataStream}) {
            *stream = context.wordStream;
            // All three names share one IStream, so each copy needs its own reference for the
            // destructor to release. They share its seek position too: a read at offset -1 goes on
            // from wherever the last read through any of them ended.
            stream->stream->AddRef();
        }
    }
    ReadWordDop(context);
    // A load for the properties alone ends here as a success, before any text table is touched.
    if (context.document.Switch(model::DocSwitch::PropertiesOnly)) {
        ReadWordProperties(context);
        return true;
    }
    ReadWordBookmarks(context);
    for (auto [buffer, field] : {std::pair{&context.plcffndRef, Fib::fcPlcffndRef},
                                 {&context.plcffndTxt, Fib::fcPlcffndTxt},
                                 {&context.plcfendRef, Fib::fcPlcfendRef},
                                 {&context.plcfendTxt, Fib::fcPlcfendTxt},
                                 {&context.plcfHdd, Fib::fcPlcfhdd},
                                 {&context.plcftxbxTxt, Fib::fcPlcftxbxTxt},
                                 {&context.plcfHdrtxbxTxt, Fib::fcPlcfHdrtxbxTxt}})
        ReadFibTable(*buffer, field, context);
    ReadWordFonts(context);
    ReadWordLists(context);
    ReadWordProperties(context);
    ReadWordStyles(context);
    ReadBtePlc(context.btePapx, FibLong(context, Fib::fcPlcfbtePapx), FibLcb(context, Fib::fcPlcfbtePapx), context);
    ReadBtePlc(context.bteChpx, FibLong(context, Fib::fcPlcfbteChpx), FibLcb(context, Fib::fcPlcfbteChpx), context);

    files::FileFlow& flow = files::GetFileFlow();
    // With an unknown file size or in silent mode progressStep stays 0, which means that no bar is
    // shown.
    if (open.fileSize >= 0 && !flow.SilentMode()) {
        std::int64_t total = 0;
        for (FibField field : {Fib::ccpText, Fib::ccpFtn, Fib::ccpHdd, Fib::ccpEdn})
            total += FibLong(context, field);
        flow.ShowProgress(files::FormatFlowText(u"Loading document \"%s\" ...", open.fileName), total);
        // One percent of the characters, but at least 1: 25000 characters give a step of 250,
        // while 40 would give 0 and so turn the bar off.
        context.run.progressStep = std::max<std::int64_t>(total / 100, 1);
    }
    ReadWordStories(context);
    return true;
}

}  // namespace

WordReadContext::WordReadContext(files::OpenContext& open)
    : open(open), document(open.document), storage(static_cast<IStorage*>(open.wordStorage)) {
    // Every property starts as unset, so that a value set by a modifier can be told from one never
    // mentioned.
    FillUnset(sprms.pap);
    FillUnset(sprms.chp);
    FillUnset(sprms.sep);
    sprms.pic = {kUnset, kUnset};
    model::InitBorderSet(sprms.borders);
}

// Also runs when reading stopped halfway, as streams never opened are null and skipped. The
// storage is not released, since it belongs to the open flow.
WordReadContext::~WordReadContext() {
    ReleaseWordStream(dataStream);
    ReleaseWordStream(tableStream);
    ReleaseWordStream(wordStream);
}

std::uint16_t FibWord(const WordReadContext& context, FibField field) {
    // Offset 0 normally marks a field the generation lacks, but the ident really lies at 0 in
    // both, hence the test of word97. Without it, fcDggInfo in a Word 6 file would return the
    // ident's bytes instead of 0.
    const std::uint16_t at = context.word97 ? field.word97 : field.word6;
    return (at || field.word97 == 0) && at + 2 <= kFibSize ? ReadU16(context.fib + at) : 0;
}

std::uint32_t FibLong(const WordReadContext& context, FibField field) {
    const std::uint16_t at = context.word97 ? field.word97 : field.word6;
    return (at || field.word97 == 0) && at + 4 <= kFibSize ? ReadU32(context.fib + at) : 0;
}

std::uint32_t FibLcb(const WordReadContext& context, FibField fcField) {
    // No fc field lies at offset 0, so 0 always means absent here. For fcPlcfbteChpx in Word 97
    // the length is read at 0xFA + 4 = 0xFE.
    const std::uint16_t at = context.word97 ? fcField.word97 : fcField.word6;
    return at && at + 8 <= kFibSize ? ReadU32(context.fib + at + 4) : 0;
}

void ReadStreamAt(WordStream& stream, std::int64_t offset, void* buffer, std::int64_t length) {
    if (length <= 0)
        return;
    if (!stream.stream)
        throw WordReadError(stream.brokenName ? files::BrokenStreamDetail(stream.brokenName)
                                              : u"a stream of its Word text is missing");
    if (offset >= 0) {
        // Both values are non-negative signed 64-bit numbers at this point, so their unsigned sum
        // cannot wrap. Reads at offset -1 skip this check and rely on the byte count below.
        if (static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(length) > stream.size)
            throw WordReadError(u"a part of its Word text reaches past the end of its stream");
        LARGE_INTEGER move{};
        move.QuadPart = offset;
        if (stream.stream->Seek(move, STREAM_SEEK_SET, nullptr) != S_OK)
            throw WordReadError(u"its compound file cannot be read to the end");
    }
    if (length > 0x7FFFFFFF)
        throw WordReadError(u"a part of it is larger than 2 GB", files::RefusalKind::TooLarge);
    ULONG read = 0;
    // The count is compared as well as the result, because a stream may report success with fewer
    // bytes at its end.
    if (stream.stream->Read(buffer, static_cast<ULONG>(length), &read) != S_OK || read != static_cast<ULONG>(length))
        throw WordReadError(u"its compound file cannot be read to the end");
}

void ReadFcLcb(WordBuffer& buffer, std::uint32_t fc, std::uint32_t lcb, WordReadContext& context) {
    buffer.clear();
    if (lcb == 0)
        return;
    // The sum is made in 64 bits: fc 0xFFFFFFF0 with lcb 0x20 would wrap to 0x10 in 32 bits and
    // pass. A stream that is not open has size 0 and fails here too.
    if (std::uint64_t{fc} + lcb > context.tableStream.size)
        throw WordReadError(u"a table of its Word text lies outside the stream that holds it");
    buffer.resize(lcb);
    ReadStreamAt(context.tableStream, fc, buffer.data(), lcb);
}

void ReadFibTable(WordBuffer& buffer, FibField fcField, WordReadContext& context) {
    ReadFcLcb(buffer, FibLong(context, fcField), FibLcb(context, fcField), context);
}

void ReadBtePlc(WordBinTable& table, std::uint32_t fc, std::uint32_t lcb, WordReadContext& context) {
    ReadFcLcb(table.data, fc, lcb, context);
    table.count = PlcCount(lcb, context.word97 ? 4 : 2);
    table.current = 0;
}

std::int32_t PlcCount(std::uint32_t lcb, std::uint32_t entrySize) {
    // A PLC has one more CP than entries, and the 4 taken off is that extra CP. With 28 bytes and
    // 2-byte entries, 24 / 6 gives 4 entries: 5 CPs in 20 bytes and 8 bytes of data.
    return lcb < 4 ? 0 : static_cast<std::int32_t>((lcb - 4) / (4 + entrySize));
}

std::int32_t PlcCp(const WordBuffer& plc, std::int32_t i) {
    const std::size_t at = 4 * static_cast<std::size_t>(i);
    // Only the buffer's bounds are checked, so the caller keeps i within the count; beyond it,
    // entry data would be read as a CP. Outside the buffer the result is 0, the same as a real CP
    // of 0.
    return i >= 0 && at + 4 <= plc.size() ? static_cast<std::int32_t>(ReadU32(plc.data() + at)) : 0;
}

const std::uint8_t* PlcEntry(const WordBuffer& plc, std::int32_t count, std::uint32_t entrySize, std::int32_t i) {
    if (i < 0 || i >= count)
        return nullptr;
    // Entries start after count + 1 CPs, so count must be the one PlcCount gave for the same
    // entrySize. With 4 entries of 2 bytes, entry 1 lies at 4 * 5 + 2 = 22.
    const std::size_t at = 4 * (static_cast<std::size_t>(count) + 1) + std::size_t{entrySize} * i;
    return at + entrySize <= plc.size() ? plc.data() + at : nullptr;
}

bool ReadWordDoc(files::OpenContext& open) {
    if (!open.wordStorage)
        return false;
    WordReadContext context(open);
    return ReadWordDocument(context);
}

bool ReadWordDocument(WordReadContext& context) {
    files::OpenContext& open = context.open;
    if (!context.storage)
        return false;
    bool ok = false;
    try {
        if (!OpenWordStream(context.storage, u"WordDocument", context.wordStream))
            throw WordReadError(context.wordStream.brokenName ? files::BrokenStreamDetail(u"WordDocument")
                                                              : u"its WordDocument stream is missing");
        ReadFib(context);
        if (FibWord(context, Fib::flags) & FibFlag::Encrypted) {
            // The message is this reader's, naming the scheme; the open flow adds none of its own.
            const files::Refusal refusal{files::RefusalKind::Encrypted, WordEncryptionScheme(context)};
            files::GetFileFlow().Message(files::FlowMessage::Information,
                                         files::FormatFlowText(kEncryptedMessage, open.fileName) + u"\n\n" +
                                             files::RefusalSentence(refusal),
                                         files::FlowButtons::Ok, false);
            // Marks the load as ended by the user, since the message has already been shown.
            // Nothing of the text has been built yet, so leaving before the clean-up below is
            // fine.
            open.userCancelled = true;
            return false;
        }
        ok = ReadWordParts(context);
    } catch (const WordReadError& error) {
        // Short reads, tables and text outside their streams: the open flow says which.
        open.Refuse(error.refusal.kind, error.refusal.detail);
        ok = false;
    } catch (const std::bad_alloc&) {
        open.Refuse(files::RefusalKind::TooLarge, u"reading it needs more memory than is free");
        ok = false;
    } catch (const std::exception&) {
        ok = false;
    }
    // What was built so far stays; objects still open are closed.
    if (open.paragraph) {
        try {
            files::CloseOpenFields(open);
        } catch (...) {
            // Nothing may escape from the clean-up, but a failure in it still turns a complete
            // read into a failed one.
            ok = false;
        }
    }
    return ok;
}

void RegisterWordReader() { files::RegisterDocumentReader(files::DocFormat::Doc, ReadWordDoc); }

}  // namespace formats
