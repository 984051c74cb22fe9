#include "files/DocFormats.h"

#include <array>

#include "files/Encrypt.h"
#include "files/OpenContext.h"
#include "files/PlainText.h"
#include "files/RtfReader.h"
#include "files/RtfWriter.h"
#include "files/WriterBuffer.h"
#include "platform/core/Ascii.h"

namespace files {

namespace {

struct FormatEntry {
    const char16_t* displayName;
    const char16_t* filter;
    const char16_t* extension;
    const char16_t* shortName;
    bool saveable;
};

constexpr std::array<FormatEntry, DocFormat::Count> kFormats = {{
    {u"Rich Text Format", u"Rich Text Format (*.rtf)|*.rtf", u".rtf", u"RTF", true},
    {u"MS Word DOC", u"MS Word DOC (*.doc)|*.doc", u".doc", u"DOC", true},
    {u"MS Word DOCX", u"MS Word DOCX (*.docx)|*.docx", u".docx", u"DOCX", true},
    {u"OpenDocument ODF", u"OpenDocument ODF (*.odt)|*.odt", u".odt", u"ODT", false},
    {u"Encrypted Document", u"Encrypted Documents (*.cod)|*.cod", u".cod", u"COD", true},
    {u"Windows Write", u"Windows Write (*.wri)|*.wri", u".wri", u"WRI", false},
    {u"Plain Text", u"Text Files (*.txt)|*.txt", u".txt", u"TXT", true},
}};

const FormatEntry* Entry(int format) {
    return format >= 0 && format < DocFormat::Count ? &kFormats[static_cast<std::size_t>(format)] : nullptr;
}

// Where the name's extension starts (its dot); npos when the last part has none.
std::size_t DocFormatsExtensionStart(const std::u16string& path) {
    const std::size_t dot = path.rfind(u'.');
    const std::size_t slash = path.rfind(u'/');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return std::u16string::npos;
    return dot;
}

bool ReadRtfDocument(OpenContext& context) { return ReadRtf(context, DocFormat::Rtf); }

// The read buffer deciphers an encrypted document (asking its password on the first fill);
// the RTF reader starts behind the header.
bool ReadEncryptedDocument(OpenContext& context) { return ReadRtf(context, DocFormat::Encrypted); }

int WriteRtfDocument(SaveFrame& frame) { return WriteRtf(frame); }

// Format 4 is RTF inside the encryption envelope; without the envelope nothing is written, so
// that no encrypted document ever goes to disk in the clear.
int WriteEncryptedDocument(SaveFrame& frame) {
    if (!GetEncryptedEnvelope().writeHeader || !GetOutputCipher() || frame.options.toMemory)
        return 2;
    return WriteRtf(frame);
}

struct Registry {
    std::array<DocumentReader, DocFormat::Count> readers{};
    std::array<DocumentWriter, DocFormat::Count> writers{};
    DocumentReader htmlClipboardReader = nullptr;
    DocumentWriter htmlWriter = nullptr;
    Registry() {
        readers[DocFormat::Rtf] = ReadRtfDocument;
        readers[DocFormat::Encrypted] = ReadEncryptedDocument;
        InstallEncryptedWriter();
        writers[DocFormat::Rtf] = WriteRtfDocument;
        writers[DocFormat::Encrypted] = WriteEncryptedDocument;
        readers[DocFormat::PlainText] = ReadPlainText;
        writers[DocFormat::PlainText] = WritePlainText;
    }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

std::u16string FormatDisplayName(int format) { return Entry(format) ? Entry(format)->displayName : u""; }
std::u16string FormatFilter(int format) { return Entry(format) ? Entry(format)->filter : u""; }
std::u16string FormatExtension(int format) { return Entry(format) ? Entry(format)->extension : u""; }
std::u16string FormatShortName(int format) { return Entry(format) ? Entry(format)->shortName : u""; }

int FormatOfExtension(const std::u16string& path) {
    const std::size_t dot = DocFormatsExtensionStart(path);
    if (dot == std::u16string::npos)
        return -1;
    std::u16string extension;
    for (std::size_t i = dot; i < path.size(); ++i)
        extension += platform::LowerAscii(path[i]);
    for (int format = 0; format < DocFormat::Count; ++format)
        if (extension == kFormats[static_cast<std::size_t>(format)].extension)
            return format;
    return -1;
}

std::u16string ChangeFileExtension(const std::u16string& path, int format) {
    const std::size_t dot = DocFormatsExtensionStart(path);
    return (dot == std::u16string::npos ? path : path.substr(0, dot)) + FormatExtension(format);
}

bool CanSaveFormat(int format) {
    if (format >= DocFormat::Count)
        format = DocFormat::PlainText;
    const FormatEntry* entry = Entry(format);
    return entry && entry->saveable && FindDocumentWriter(format) != nullptr;
}

int FormatToSaveFilterIndex(int format) {
    if (!Entry(format))
        return 1;
    int index = format + 1;
    for (int code = 0; code < format; ++code)
        if (!kFormats[static_cast<std::size_t>(code)].saveable)
            --index;
    return index;
}

int SaveFilterIndexToFormat(int index) {
    int listed = 0;
    for (int format = 0; format < DocFormat::Count; ++format)
        if (kFormats[static_cast<std::size_t>(format)].saveable && ++listed == index)
            return format;
    return DocFormat::Rtf;
}

std::u16string SaveDialogFilter() {
    std::u16string filter;
    for (const FormatEntry& entry : kFormats)
        if (entry.saveable)
            filter += (filter.empty() ? u"" : u"|") + std::u16string(entry.filter);
    return filter;
}

void RegisterDocumentReader(int format, DocumentReader reader) {
    if (format == DocFormat::HtmlClipboard)
        registry().htmlClipboardReader = reader;
    else if (Entry(format))
        registry().readers[static_cast<std::size_t>(format)] = reader;
}

void RegisterDocumentWriter(int format, DocumentWriter writer) {
    if (Entry(format))
        registry().writers[static_cast<std::size_t>(format)] = writer;
}

void RegisterHtmlWriter(DocumentWriter writer) { registry().htmlWriter = writer; }

DocumentReader FindDocumentReader(int format) {
    if (format == DocFormat::HtmlClipboard)
        return registry().htmlClipboardReader;
    // Every unknown code is read as plain text.
    if (!Entry(format))
        format = DocFormat::PlainText;
    return registry().readers[static_cast<std::size_t>(format)];
}

DocumentWriter FindDocumentWriter(int format) {
    // ODT and Write documents are written as RTF; unknown codes as plain text.
    if (format == DocFormat::Odt || format == DocFormat::Write)
        format = DocFormat::Rtf;
    if (!Entry(format))
        format = DocFormat::PlainText;
    return registry().writers[static_cast<std::size_t>(format)];
}

DocumentWriter FindHtmlWriter() { return registry().htmlWriter; }

}  // namespace files
