#include "formats/winword/WordWrite.h"

#include <algorithm>
#include <cstring>

#include "files/DocFormats.h"
#include "files/DocSave.h"
#include "files/WriterBuffer.h"
#include "formats/winword/WordWriteProps.h"
#include "formats/winword/WordWriteTables.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "platform/Nls.h"
#include "platform/Storage.h"

namespace formats {

namespace {

constexpr std::size_t kTextBufferSize = 64 * 1024;
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

IStream* CreateWordStream(IStorage* storage, const char16_t* name) {
    IStream* stream = nullptr;
    if (storage->CreateStream(name, kCreateMode, 0, 0, &stream) != S_OK || !stream)
        throw WordWriteError("cannot create a stream");
    return stream;
}

void ReleaseStream(WordOutStream& stream) {
    if (stream.stream)
        stream.stream->Release();
    stream = {};
}

// The zero FIB with the values every file written has.
void InitFib(WordWriteContext& context) {
    std::memset(context.fib, 0, sizeof context.fib);
    context.SetFib16(Fib::wIdent.word97, kWord97Ident);
    context.SetFib16(FibOut::nFib, 0x00C1);
    context.SetFib16(Fib::lid.word97, 0x0409);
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

void FlushText(WordWriteContext& context) {
    if (context.textBuffer.empty())
        return;
    context.Write(context.word, context.textBuffer.data(), context.textBuffer.size());
    context.textBuffer.clear();
}

// One UTF-16 unit of the main text in the run's format.
void EmitChar(WordWriteContext& context, char16_t c, const model::CharFormat& format) {
    if (std::memcmp(&format, &context.runFormat, sizeof format) != 0) {
        EndCharacterRun(context);
        context.runFormat = format;
    }
    context.textBuffer.push_back(static_cast<std::uint8_t>(c));
    context.textBuffer.push_back(static_cast<std::uint8_t>(c >> 8));
    context.fcMac += 2;
    ++context.ccpText;
    if (context.textBuffer.size() >= kTextBufferSize)
        FlushText(context);
}

// The text of a special character of the model in Word's text (0: none).
char16_t SpecialText(std::uint32_t code) {
    namespace CC = model::CharCode;
    switch (code) {
    case CC::Tab: return u'\t';
    case CC::LineBreak: return 0x0B;
    case CC::PageBreak: return 0x0C;
    case CC::ColumnBreak: return 0x0E;
    case CC::NonBreakingSpace: return 0xA0;
    case CC::NonBreakingHyphen: return 0x1E;
    case CC::OptionalHyphen: return 0x1F;
    case CC::EmDash: return 0x2014;
    case CC::EnDash: return 0x2013;
    case CC::EnSpace: return 0x2002;
    case CC::EmSpace: return 0x2003;
    case CC::QuarterEmSpace: return 0x2005;
    default: return 0;
    }
}

const model::TSection* SectionOfHandle(const model::TDoc& document, std::uint32_t handle) {
    for (int s = 0; s < document.SectionCount(); ++s)
        if (document.Section(s)->Handle() == handle)
            return document.Section(s);
    return nullptr;
}

void WriteParagraph(WordWriteContext& context, const model::TPar& par) {
    model::TDoc& document = context.document;
    const std::int32_t styleCount = document.styleList->Count();
    std::int32_t style = model::GetParFormatAttr(par.format, model::ParAttr::Style);
    if (style < 0 || style >= styleCount)
        style = 0;
    const std::uint16_t istd = static_cast<std::uint16_t>(
        static_cast<std::size_t>(style) < context.styleNumbers.size() ? context.styleNumbers[style] : 0);
    EndCharacterRun(context);
    context.runStyleFormat = static_cast<std::size_t>(style) < context.styleChars.size()
                                 ? context.styleChars[style]
                                 : document.defaultCharFormat;
    const std::uint32_t parStart = context.fcMac;
    model::CharFormat state = document.defaultCharFormat;
    const std::uint8_t* data = par.Stream().Data();
    const int size = par.Stream().Size();
    const model::TSection* sectionEnd = nullptr;
    bool mark = false;
    for (int pos = 0; pos < size;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            const unsigned page = files::CharsetToCodePage(state[model::CharSlot::Font]);
            const char* bytes = reinterpret_cast<const char*>(data + pos);
            const int wide = MultiByteToWideChar(page, 0, bytes, length, nullptr, 0);
            std::u16string text(static_cast<std::size_t>(std::max(wide, 0)), u'\0');
            if (wide > 0)
                MultiByteToWideChar(page, 0, bytes, length, text.data(), wide);
            for (const char16_t c : text)
                EmitChar(context, c, state);
            pos += length;
            continue;
        }
        if (length != model::kTagSize) {
            pos += length;
            continue;
        }
        const int type = data[pos + 1];
        const std::uint32_t value = model::TagValueAt(data, pos);
        pos += length;
        if (type <= model::TagType::LastAttribute) {
            state[type] = static_cast<std::int32_t>(value);
        } else if (type == model::TagType::Special) {
            if (value == model::CharCode::ParagraphEnd || value == model::CharCode::CellEnd ||
                value == model::CharCode::RowEnd || value == model::CharCode::SectionBreak)
                mark = true;
            else if (const char16_t c = SpecialText(value))
                EmitChar(context, c, state);
        } else if (type == model::TagType::Wide) {
            EmitChar(context, static_cast<char16_t>(value), state);
        } else if (type == model::TagType::SectionBreak) {
            sectionEnd = SectionOfHandle(document, value);
            mark = true;
        } else if (type == model::TagType::CellEnd || type == model::TagType::RowEnd) {
            mark = true;
        }
    }
    // The story's closing paragraph has no mark; the reader makes it again after the last one.
    if (!mark && context.fcMac == parStart)
        return;
    // The paragraph mark keeps the format in force at the end; a section's last paragraph ends
    // with the section mark.
    EmitChar(context, sectionEnd ? 0x0C : 0x0D, state);
    EndCharacterRun(context);
    if (sectionEnd)
        context.sections.emplace_back(context.ccpText, sectionEnd);
    const bool heading = style < styleCount && (*document.styleList)[style].IsHeading();
    WordBuffer papx;
    EncodePapx(par.format,
               static_cast<std::size_t>(style) < context.stylePars.size() ? context.stylePars[style]
                                                                             : model::AllMixedParFormat(),
               istd, heading, context, papx);
    StoreHugePapx(papx, context);
    AddPapxToFkp(parStart, context.fcMac, papx, context);
}

// Runs the writing steps; a failing one throws.
void RunSteps(WordWriteContext& context) {
    int step = 0;
    const auto next = [&] {
        if (++step == context.failAtStep)
            throw WordWriteError("step failed");
    };
    next();
    AssignFontNumbers(context);
    next();
    AddWriterStyles(context);
    next();
    WriteStyleSheet(context);
    next();
    WriteDocumentText(context);
    next();
    WriteListTables(context);
    WritePieceTable(context);
    WriteFontTable(context);
    WriteDop(context);
    WriteAssocStrings(context);
    next();
    context.SetFib32(Fib::fcMin.word97, context.fcMin);
    context.SetFib32(FibOut::fcMac, context.fcMac);
    context.SetFib32(Fib::ccpText.word97, static_cast<std::uint32_t>(context.ccpText));
    context.SetFib32(FibOut::cbMac, context.word.position);
    context.Seek(context.word, 0);
    context.Write(context.word, context.fib, kFibSize);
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

WordWriteContext::WordWriteContext(files::SaveFrame& frame) : frame(frame), document(*frame.document) {
    textBuffer.reserve(kTextBufferSize);
    model::ClearCharAttrs(runFormat);
}

WordWriteContext::~WordWriteContext() {
    ReleaseStream(data);
    ReleaseStream(table);
    ReleaseStream(word);
}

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
    SetFib32(fcField, table.position);
    SetFib32(fcField + 4, static_cast<std::uint32_t>(bytes.size()));
    Write(table, bytes.data(), bytes.size());
}

WordOutStream& WordWriteContext::EnsureDataStream() {
    if (!data.stream)
        data.stream = CreateWordStream(storage, u"Data");
    return data;
}

void WordWriteContext::SetFib16(int at, std::uint16_t value) {
    fib[at] = static_cast<std::uint8_t>(value);
    fib[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void WordWriteContext::SetFib32(int at, std::uint32_t value) {
    SetFib16(at, static_cast<std::uint16_t>(value));
    SetFib16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

void WriteDocumentText(WordWriteContext& context) {
    model::TDoc& document = context.document;
    context.fcMin = context.fcMac = context.runStart = kFibSize;
    context.Seek(context.word, kFibSize);
    for (int p = 0; p < document.ParagraphCount(); ++p)
        if (document.GetStoryOfParagraph(p) == model::Story::Main)
            WriteParagraph(context, *document.Paragraph(p));
    if (context.ccpText == 0) {
        // An empty main text still ends with a paragraph mark.
        context.runFormat = document.defaultCharFormat;
        EmitChar(context, 0x0D, document.defaultCharFormat);
        EndCharacterRun(context);
        WordBuffer papx;
        Put16(papx, 0);
        AddPapxToFkp(kFibSize, context.fcMac, papx, context);
    }
    FlushText(context);
    // The last section ends with the text.
    if (document.SectionCount() > 0 &&
        (context.sections.empty() || context.sections.back().first < context.ccpText)) {
        const model::TSection* last = document.Section(document.SectionCount() - 1);
        context.sections.emplace_back(context.ccpText, last);
    }
    WriteFormattingPages(context);
    WriteSectionTable(context);
}

void WritePieceTable(WordWriteContext& context) {
    // One Unicode piece over the whole text.
    WordBuffer clx;
    Put8(clx, 0x02);
    Put32(clx, 16);
    Put32(clx, 0);
    Put32(clx, static_cast<std::uint32_t>(context.ccpText));
    Put16(clx, 0);
    Put32(clx, context.fcMin);
    Put16(clx, 0);
    context.WriteTable(clx, Fib::fcClx.word97);
}

int WriteWordDoc(files::SaveFrame& frame) { return WriteWordDocImpl(frame, 0); }

int WriteWordDocFailingAt(files::SaveFrame& frame, int step) { return WriteWordDocImpl(frame, step); }

void RegisterWordWriter() { files::RegisterDocumentWriter(files::DocFormat::Doc, WriteWordDoc); }

}  // namespace formats
