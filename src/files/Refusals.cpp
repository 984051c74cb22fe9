/*
 * Works out why a file would not open and words it for the user. RefusalOfUndetectedFile serves a
 * file that matched no format: it goes by the first bytes to the compound-file or the ZIP
 * examination, and otherwise weighs the extension against the content. RefusalOfFailedRead serves
 * a reader that gave up, and prefers the refusal already stored in the context. Both return a kind
 * with a phrase, and RefusalSentence sets the phrase into the sentence of that kind. An empty
 * Refusal means there is no objection to opening the file as text.
 */
#include "files/Refusals.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "files/DocFormats.h"
#include "files/OpenContext.h"
#include "files/UnpackedZip.h"
#include "platform/Storage.h"

namespace files {

namespace {

constexpr std::uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The length is tested before the compare, so memcmp stays inside the bytes between pos and end; a
// file shorter than the signature does not match.
bool HeadStartsWith(const OpenContext& context, const void* bytes, int count) {
    return context.Ahead() >= count && std::memcmp(context.pos, bytes, static_cast<std::size_t>(count)) == 0;
}

bool IsCompoundFile(const OpenContext& context) { return HeadStartsWith(context, kCompoundSignature, 8); }
bool IsZipArchive(const OpenContext& context) { return HeadStartsWith(context, "PK\x03\x04", 4); }

// Text has no NUL bytes (unless it is UTF-16, which starts with its byte order mark) and few
// control characters besides tabs, line and page breaks.
bool LooksLikeText(const OpenContext& context) {
    if (HeadStartsWith(context, "\xFF\xFE", 2) || HeadStartsWith(context, "\xFE\xFF", 2))
        return true;
    int controls = 0;
    for (const std::uint8_t* p = context.pos; p < context.end; ++p) {
        if (*p == 0)
            return false;
        if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f' && *p != 0x1A)
            ++controls;
    }
    // Up to one byte in twenty may be such a control character: 1000 bytes pass with 50 of them
    // (50 * 20 = 1000) and fail with 51. Empty content passes, since 0 <= 0.
    return controls * 20 <= context.Ahead();
}

class StreamReader {
public:
    // The storage is borrowed: the caller keeps it open while the reader is in use and releases it
    // itself.
    explicit StreamReader(IStorage* storage) : storage_(storage) {}
    // S_OK for a stream that can be read, STG_E_FILENOTFOUND for one that is not there, and
    // another error for one that is listed but cannot be followed through the file.
    HRESULT Status(const char16_t* name) const {
        IStream* stream = nullptr;
        const HRESULT result = storage_->OpenStream(name, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &stream);
        if (stream)
            stream->Release();
        return result;
    }
    // A stream that is listed but broken counts as present, so a damaged EncryptionInfo still
    // marks the file as encrypted.
    bool Has(const char16_t* name) const { return Status(name) != STG_E_FILENOTFOUND; }
    // The stream's first bytes; fewer when it is shorter, none when it cannot be read.
    ULONG Read(const char16_t* name, std::uint8_t* out, ULONG count) const {
        IStream* stream = nullptr;
        if (storage_->OpenStream(name, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &stream) != S_OK)
            return 0;
        ULONG read = 0;
        // A read that does not return S_OK counts as no bytes, whatever it may have put into out
        // before.
        if (stream->Read(out, count, &read) != S_OK)
            read = 0;
        stream->Release();
        return read;
    }

private:
    IStorage* storage_;
};

// The scheme an encrypted package's EncryptionInfo names by its version, as " using ..."; empty
// when the stream cannot be read or names none the user would know.
std::u16string PackageEncryptionScheme(const StreamReader& streams) {
    std::uint8_t version[4] = {};
    if (streams.Read(u"EncryptionInfo", version, sizeof version) < sizeof version)
        return {};
    // Both numbers are little-endian 16-bit values: the bytes 04 00 04 00 give 4.4, Agile, and 03
    // 00 02 00 give 3.2, Standard.
    const unsigned major = version[0] | (version[1] << 8), minor = version[2] | (version[3] << 8);
    if (major == 4 && minor == 4)
        return u" using Agile encryption";
    if (major >= 2 && major <= 4 && minor == 2)
        return u" using Standard encryption";
    if ((major == 3 || major == 4) && minor == 3)
        return u" using Extensible encryption";
    return {};
}

Refusal CompoundFileRefusal(const OpenContext& context) {
    // The temporary copy is examined when there is one, otherwise the file under its own name.
    const std::u16string& path = context.temporaryCopy.empty() ? context.fileName : context.temporaryCopy;
    IStorage* storage = nullptr;
    if (path.empty() || StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &storage) != S_OK)
        return {RefusalKind::Damaged, u"its compound-file structure is broken"};
    const StreamReader streams(storage);
    Refusal refusal;
    std::uint8_t fib[16] = {};
    // The encryption streams come first: an encrypted package has no WordDocument stream and would
    // otherwise end in the last branch, as a file that is not a document.
    if (streams.Has(u"EncryptedPackage") || streams.Has(u"EncryptionInfo")) {
        refusal = {RefusalKind::Encrypted, u"an encrypted Office Open XML package" + PackageEncryptionScheme(streams)};
    } else if (const HRESULT word = streams.Status(u"WordDocument"); word != S_OK && word != STG_E_FILENOTFOUND) {
        refusal = {RefusalKind::Damaged, BrokenStreamDetail(u"WordDocument")};
    } else if (word == S_OK) {
        const ULONG read = streams.Read(u"WordDocument", fib, sizeof fib);
        // The array was zeroed, so a short read leaves zeros here and the read < 4 test turns it
        // into damage. A header EC A5 C1 00 gives ident 0xA5EC and version 193, both valid, and so
        // reaches the last of the answers below.
        const unsigned ident = fib[0] | (fib[1] << 8);
        const unsigned version = fib[2] | (fib[3] << 8);
        // Versions run from 101 (Word 6) to a few hundred; outside that the header is damaged.
        if (read < 4 || version > 0x400)
            refusal = {RefusalKind::Damaged, u"the header of its Word text is not valid"};
        else if (version <= 100)
            refusal = {RefusalKind::UnsupportedVersion, u"a Word file older than Word 6"};
        else if (ident != 0xA5DC && ident != 0xA5EC) {
            // Only Word 6/95 and Word 97 and later carry these two identifiers; any other (such
            // as 0xA699, written by some Word 95 files) is a Word version the reader never saw.
            static const char16_t digits[] = u"0123456789ABCDEF";
            std::u16string hex;
            // Four bits at a time from the top: 0xA699 gives A, 6, 9, 9.
            for (int shift = 12; shift >= 0; shift -= 4)
                hex += digits[(ident >> shift) & 0xF];
            refusal = {RefusalKind::UnsupportedVersion, u"an unsupported Word version (identifier 0x" + hex + u")"};
        }
        else
            refusal = {RefusalKind::Damaged, u"its Word text cannot be read"};
    } else {
        refusal = {RefusalKind::NotADocument, u"a compound file without Word text, such as a spreadsheet or a presentation"};
    }
    // The branches above set the refusal instead of returning, so that they all pass this release.
    storage->Release();
    return refusal;
}

Refusal ZipArchiveRefusal(OpenContext& context) {
    TUnpackedZip* zip = context.zip.get();
    // Tested before the entry count, so that an archive stopped by a limit is reported as too
    // large even when it holds no entries.
    if (zip && !zip->LimitReached.empty())
        return {RefusalKind::TooLarge, zip->LimitReached};
    if (!zip || zip->Count() == 0)
        return {RefusalKind::Damaged, u"its ZIP structure is broken"};
    std::string manifest;
    if (ReadZipEntry(*zip, zip->Prefix + u"META-INF/manifest.xml", manifest) &&
        manifest.find("encryption-data") != std::string::npos)
        return {RefusalKind::Encrypted, u"an OpenDocument file protected by a password"};
    // One of these four parts is enough to treat the archive as a document with something wrong in
    // it; the answer here needs all four to be absent.
    if (zip->IndexOf(zip->Prefix + u"[Content_Types].xml") < 0 && zip->IndexOf(zip->Prefix + u"content.xml") < 0 &&
        zip->IndexOf(zip->Prefix + u"word/document.xml") < 0 && zip->IndexOf(zip->Prefix + u"mimetype") < 0)
        return {RefusalKind::NotADocument, u"a ZIP archive that is neither a DOCX nor an ODT document"};
    std::string content;
    // Both tests are needed: a content.xml without a body does not show what kind of document it
    // is, and falls to the damaged answer below.
    if (ReadZipEntry(*zip, zip->Prefix + u"content.xml", content) && content.find("<office:body") != std::string::npos &&
        content.find("<office:text") == std::string::npos)
        return {RefusalKind::NotADocument, u"an OpenDocument file that is not a text document"};
    return {RefusalKind::Damaged, u"a part of its package is missing or damaged"};
}

}  // namespace

std::u16string BrokenStreamDetail(std::u16string_view stream) {
    return u"the sectors of its stream \"" + std::u16string(stream) +
           u"\" loop or end before the stream does, so its Word text cannot be read";
}

std::u16string RefusalSentence(const Refusal& refusal) {
    switch (refusal.kind) {
    case RefusalKind::None: return {};
    case RefusalKind::Damaged: return u"The file is damaged: " + refusal.detail + u".";
    case RefusalKind::Encrypted:
        return u"The document is protected by a password (" + refusal.detail + u"), which this program cannot open.";
    case RefusalKind::TooLarge: return u"The document is too large to open: " + refusal.detail + u".";
    case RefusalKind::TooDeep: return u"The document is nested too deeply: " + refusal.detail + u".";
    case RefusalKind::UnsupportedVersion:
        return u"The file was written by a version this program cannot read: " + refusal.detail + u".";
    case RefusalKind::NotADocument: return u"The file is not a document this program reads: " + refusal.detail + u".";
    }
    return {};
}

Refusal RefusalOfUndetectedFile(OpenContext& context) {
    if (IsCompoundFile(context))
        return CompoundFileRefusal(context);
    if (IsZipArchive(context))
        return ZipArchiveRefusal(context);
    const int named = FormatOfExtension(context.fileName);
    // This relies on the order of the format codes: an unknown extension (negative) and the codes
    // from PlainText up raise no objection. Neither does a file with a document's extension whose
    // bytes look like text.
    if (named < 0 || named >= model::DocFormat::PlainText || LooksLikeText(context))
        return {};
    // Word for Windows 1 and 2 wrote no compound file; their header starts with its own mark.
    const unsigned ident = context.Ahead() >= 2 ? context.pos[0] | (context.pos[1] << 8) : 0;
    // Fewer than two bytes leave ident at 0, which matches none of these marks.
    if (named == model::DocFormat::Doc && (ident == 0xA59B || ident == 0xA59C || ident == 0xA5DB))
        return {RefusalKind::UnsupportedVersion, u"a Word for Windows 1 or 2 file"};
    return {RefusalKind::NotADocument, u"its content does not match its extension \"" + FormatExtension(named) + u"\""};
}

Refusal RefusalOfFailedRead(OpenContext& context, int format) {
    if (context.refusal)
        return context.refusal;
    // A package format without an opened archive goes here too: the null zip then gives the answer
    // about a broken ZIP structure.
    if (context.zip || format == model::DocFormat::Docx || format == model::DocFormat::Odt)
        return ZipArchiveRefusal(context);
    if (format == model::DocFormat::Doc)
        return {RefusalKind::Damaged, u"its Word text cannot be read"};
    return {RefusalKind::Damaged, u"its content cannot be read"};
}

}  // namespace files
