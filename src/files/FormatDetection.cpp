/*
 * Decides a document's format by running one signature or content test per format code. The tests
 * of leading bytes need just the first read buffer, while the container tests open a ZIP or a
 * compound storage and leave it in the shared OpenContext for later use. Opening either one
 * disturbs the document's file handle, so the code moves the read position back to the end of the
 * buffered bytes, or closes the handle and opens it again. After a successful Word binary test,
 * ReleaseWordStorage has to be called to drop the storage and give a writable document its handle
 * back.
 */
#include "files/FormatDetection.h"

#include <cstring>
#include <string>
#include <vector>

#include "files/DocFormats.h"
#include "files/FileFlow.h"
#include "files/UnpackedZip.h"
#include "platform/Kernel.h"
#include "platform/Storage.h"

namespace files {

namespace {

// The bytes of the source's start: the first read buffer.
const std::uint8_t* Head(const OpenContext& context) { return context.pos; }
int HeadSize(const OpenContext& context) { return context.Ahead(); }

// The file size, or the buffer size of a memory source.
std::int64_t SourceSize(const OpenContext& context) {
    // A negative fileSize means there is no file to measure, so the buffered bytes are the whole
    // source.
    return context.fileSize >= 0 ? context.fileSize : context.Ahead();
}

// Little-endian: the bytes 31 BE at offset 0 give 0xBE31. A word that does not lie wholly in the
// buffer reads as 0, which matches none of the values IsWrite looks for.
std::uint16_t Word16(const OpenContext& context, int offset) {
    if (offset + 2 > HeadSize(context))
        return 0;
    return static_cast<std::uint16_t>(Head(context)[offset] | (Head(context)[offset + 1] << 8));
}

bool IsRtf(OpenContext& context) {
    // The signature has five bytes but the source needs six, so a file holding nothing else is
    // refused. The HeadSize test keeps memcmp inside the buffer.
    return SourceSize(context) >= 6 && HeadSize(context) >= 5 && std::memcmp(Head(context), "{\\rtf", 5) == 0;
}

bool IsEncrypted(OpenContext& context) {
    return SourceSize(context) >= 59 && HeadSize(context) >= 10 &&
           std::memcmp(Head(context), kEncryptedSignature, 10) == 0;
}

// The value at offset 96 is not tested: old Write files (and the one public sample) hold 0
// there.
bool IsWrite(OpenContext& context) {
    const std::int64_t size = SourceSize(context);
    // The size must be a whole multiple of 128: 1280 bytes pass, 1300 do not. Zero is tested apart
    // because 0 % 128 is 0 as well.
    if (size <= 0 || size % 128 != 0)
        return false;
    const std::uint16_t magic = Word16(context, 0);
    return (magic == 0xBE31 || magic == 0xBE32) && Word16(context, 4) == 0xAB00;
}

// The container's Prefix goes in front of the name, as in IsOdt, so callers pass names relative to
// it.
bool ReadContainerEntry(OpenContext& context, const char16_t* name, std::string& data) {
    if (!OpenZipContainer(context))
        return false;
    return ReadZipEntry(*context.zip, context.zip->Prefix + name, data);
}

bool IsDocx(OpenContext& context) {
    std::string types;
    if (!ReadContainerEntry(context, u"[Content_Types].xml", types))
        return false;
    // The declared content types are searched as text, without parsing the XML. A document and a
    // template both count; a package that declares neither is refused.
    const std::string base = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
    return types.find(base + "document.main+xml") != std::string::npos ||
           types.find(base + "template.main+xml") != std::string::npos;
}

bool IsOdt(OpenContext& context) {
    static constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.text";
    if (!OpenZipContainer(context))
        return false;
    const std::u16string key = context.zip->Prefix + u"mimetype";
    const int index = context.zip->IndexOf(key);
    std::string data;
    if (index < 0) {
        // Some writers leave the type entry out: the content itself then says it is a text
        // document (a spreadsheet's or a drawing's body has another element).
        return ReadZipEntry(*context.zip, context.zip->Prefix + u"content.xml", data) &&
               data.find("<office:document-content") != std::string::npos &&
               data.find("<office:text") != std::string::npos;
    }
    // The type has 39 characters, so an entry of another size is refused before its content is
    // read.
    if (context.zip->Entry(index).Size != kMimeType.size())
        return false;
    return ReadZipEntry(*context.zip, key, data) && data == kMimeType;
}

// The document's handle again after the storage let the file go, placed after what was read.
void ReopenAfterStorage(OpenContext& context, const std::u16string& path, std::int64_t buffered) {
    // This asks for write access, so it can succeed only once the storage, which denies writers,
    // has been released.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // On failure context.file stays null, the value the other functions test for;
    // INVALID_HANDLE_VALUE would pass for an open file there.
    if (file == INVALID_HANDLE_VALUE)
        return;
    context.file = file;
    LARGE_INTEGER at{};
    // With offset 0 and 4096 bytes buffered, the next read from the file starts at 4096, so
    // nothing is read twice or skipped.
    at.QuadPart = buffered;
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
}

bool Test(int format, OpenContext& context) {
    switch (format) {
    case DocFormat::Rtf: return IsRtf(context);
    case DocFormat::Doc: return IsWordBinaryFile(context);
    case DocFormat::Docx: return IsDocx(context);
    case DocFormat::Odt: return IsOdt(context);
    case DocFormat::Encrypted: return IsEncrypted(context);
    case DocFormat::Write: return IsWrite(context);
    default: return true;
    }
}

}  // namespace

// A refusal can still leave results in the context: an opened container or the stored Word answer
// serves the next test.
bool VerifyDocumentFormat(int format, OpenContext& context) {
    // A detector never reports an error: whatever fails counts as a refusal.
    try {
        return Test(format, context);
    } catch (...) {
        return false;
    }
}

int DetectDocumentFormat(OpenContext& context) {
    // The codes from Rtf to Write have to be consecutive and each needs a case in Test: a code
    // without one would reach the default there and be accepted at once.
    for (int format = DocFormat::Write; format >= DocFormat::Rtf; --format)
        if (VerifyDocumentFormat(format, context))
            return format;
    return DocFormat::PlainText;
}

bool OpenZipContainer(OpenContext& context) {
    // The DOCX and ODT tests share one container, so the second uses what the first one opened.
    if (context.zip)
        return true;
    // The signature is checked before a folder is made, so a file that is no ZIP leaves no
    // temporary folder.
    if (!context.file || context.fileSize < 4 || HeadSize(context) < 4 ||
        std::memcmp(Head(context), "PK\x03\x04", 4) != 0)
        return false;
    if (context.temporaryFolder.empty())
        context.temporaryFolder = GetFileFlow().CreateTemporaryFolder();
    if (context.temporaryFolder.empty())
        return false;
    // The container maps the file; the read position after the buffered bytes is kept.
    const std::int64_t buffered = context.Offset() + context.Ahead();
    SetFilePointer(context.file, 0, nullptr, FILE_BEGIN);
    context.zip = std::make_unique<TUnpackedZip>(context.file, context.temporaryFolder);
    LARGE_INTEGER back{};
    back.QuadPart = buffered;
    SetFilePointerEx(context.file, back, nullptr, FILE_BEGIN);
    return true;
}

bool IsWordBinaryFile(OpenContext& context) {
    // 0 means not tested yet, 1 yes and 2 no.
    if (context.wordBinaryAnswer != 0)
        return context.wordBinaryAnswer == 1;
    // Refusal is recorded in advance, so each early return below, and an exception too, leaves a
    // remembered "no".
    context.wordBinaryAnswer = 2;
    if (!context.file || context.fileName.empty())
        return false;
    const std::u16string path = context.temporaryCopy.empty() ? context.fileName : context.temporaryCopy;
    if (StgIsStorageFile(path.c_str()) != S_OK)
        return false;
    // The storage denies writers, which the document's own handle would be: a writable
    // document lets its handle go; a read-only one is tested on a private copy.
    const std::int64_t buffered = context.Offset() + context.Ahead();
    std::u16string opened = path;
    if (context.readOnly) {
        if (!CopyToPrivateFile(path, context.storageCopy))
            return false;
        opened = context.storageCopy;
    } else {
        // From here until the file is reopened, context.file is null and OpenZipContainer would
        // refuse the document.
        CloseHandle(context.file);
        context.file = nullptr;
    }
    IStorage* storage = nullptr;
    IStream* stream = nullptr;
    std::uint8_t fib[1536] = {};
    ULONG read = 0;
    // The chain stops at the first failure and leaves the later pointers null, hence the null
    // tests before the releases. The two words examined below need four bytes.
    bool word = StgOpenStorage(opened.c_str(), nullptr, STGM_DIRECT_SWMR | STGM_SHARE_DENY_WRITE | STGM_READWRITE,
                               nullptr, 0, &storage) == S_OK &&
                storage->OpenStream(u"WordDocument", nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &stream) == S_OK &&
                stream->Read(fib, sizeof fib, &read) == S_OK && read >= 4;
    if (stream)
        stream->Release();
    if (word) {
        // Little-endian again: the bytes EC A5 give 0xA5EC.
        const unsigned ident = fib[0] | (fib[1] << 8);
        const unsigned version = fib[2] | (fib[3] << 8);
        word = (ident == 0xA5DC || ident == 0xA5EC) && version > 100;
    }
    if (word) {
        context.wordBinaryAnswer = 1;
        // The context now owns the storage reference; a writable document has no handle until
        // ReleaseWordStorage runs.
        context.wordStorage = storage;
        return true;
    }
    // The storage has to go first: while it is open it denies the writable handle and keeps the
    // private copy in use.
    if (storage)
        storage->Release();
    if (!context.readOnly)
        ReopenAfterStorage(context, path, buffered);
    else if (!context.storageCopy.empty()) {
        DeleteFileW(context.storageCopy.c_str());
        context.storageCopy.clear();
    }
    return false;
}

void ReleaseWordStorage(OpenContext& context) {
    // Without a storage there is nothing to undo, so a second call does nothing.
    if (!context.wordStorage)
        return;
    static_cast<IStorage*>(context.wordStorage)->Release();
    context.wordStorage = nullptr;
    if (!context.storageCopy.empty()) {
        DeleteFileW(context.storageCopy.c_str());
        context.storageCopy.clear();
    }
    // A read-only document kept its handle throughout, so only a writable one is reopened.
    if (!context.file && !context.readOnly)
        ReopenAfterStorage(context, context.temporaryCopy.empty() ? context.fileName : context.temporaryCopy,
                           context.Offset() + context.Ahead());
}

bool CopyToPrivateFile(const std::u16string& path, std::u16string& copy) {
    copy = GetFileFlow().MakeTemporaryFile(u".tmp");
    if (copy.empty())
        return false;
    // Sharing for writing lets the open succeed while another handle has write access to the file.
    HANDLE from = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // TRUNCATE_EXISTING needs the file to exist: it fills the one MakeTemporaryFile made instead
    // of creating another.
    HANDLE to = from == INVALID_HANDLE_VALUE ? INVALID_HANDLE_VALUE
                                             : CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                                           FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = from != INVALID_HANDLE_VALUE && to != INVALID_HANDLE_VALUE;
    std::vector<std::uint8_t> block(1 << 16);
    while (ok) {
        DWORD got = 0, put = 0;
        if (!ReadFile(from, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
            ok = false;
            break;
        }
        // A successful read of 0 bytes is the end of the file. A file of 150000 bytes takes blocks
        // of 65536, 65536 and 18928; an empty one gives an empty copy and still succeeds.
        if (got == 0)
            break;
        ok = WriteFile(to, block.data(), got, &put, nullptr) && put == got;
    }
    if (from != INVALID_HANDLE_VALUE)
        CloseHandle(from);
    if (to != INVALID_HANDLE_VALUE)
        CloseHandle(to);
    // Both handles are closed by now, which the deletion needs because the target was opened
    // without sharing.
    if (!ok) {
        DeleteFileW(copy.c_str());
        copy.clear();
    }
    return ok;
}

}  // namespace files
