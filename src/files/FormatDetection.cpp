#include "files/FormatDetection.h"

#include <cstring>
#include <string>

#include "files/DocFormats.h"
#include "files/FileFlow.h"
#include "files/UnpackedZip.h"
#include "platform/Kernel.h"

namespace files {

namespace {

// The bytes of the source's start: the first read buffer.
const std::uint8_t* Head(const OpenContext& context) { return context.pos; }
int HeadSize(const OpenContext& context) { return context.Ahead(); }

// The file size, or the buffer size of a memory source.
std::int64_t SourceSize(const OpenContext& context) {
    return context.fileSize >= 0 ? context.fileSize : context.Ahead();
}

std::uint16_t Word16(const OpenContext& context, int offset) {
    if (offset + 2 > HeadSize(context))
        return 0;
    return static_cast<std::uint16_t>(Head(context)[offset] | (Head(context)[offset + 1] << 8));
}

bool IsRtf(OpenContext& context) {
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
    if (size <= 0 || size % 128 != 0)
        return false;
    const std::uint16_t magic = Word16(context, 0);
    return (magic == 0xBE31 || magic == 0xBE32) && Word16(context, 4) == 0xAB00;
}

bool ReadContainerEntry(OpenContext& context, const char16_t* name, std::string& data) {
    if (!OpenZipContainer(context))
        return false;
    return ReadZipEntry(*context.zip, context.zip->Prefix + name, data);
}

bool IsDocx(OpenContext& context) {
    std::string types;
    if (!ReadContainerEntry(context, u"[Content_Types].xml", types))
        return false;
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
    if (index < 0 || context.zip->Entry(index).Size != kMimeType.size())
        return false;
    std::string data;
    return ReadZipEntry(*context.zip, key, data) && data == kMimeType;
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

bool VerifyDocumentFormat(int format, OpenContext& context) {
    // A detector never reports an error: whatever fails counts as a refusal.
    try {
        return Test(format, context);
    } catch (...) {
        return false;
    }
}

int DetectDocumentFormat(OpenContext& context) {
    for (int format = DocFormat::Write; format >= DocFormat::Rtf; --format)
        if (VerifyDocumentFormat(format, context))
            return format;
    return DocFormat::PlainText;
}

bool OpenZipContainer(OpenContext& context) {
    if (context.zip)
        return true;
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

// FIXME: the compound-file reader of the platform is not in this tree yet; until it is, no
// file counts as Word binary (such files are read as plain text).
bool IsWordBinaryFile(OpenContext& context) {
    if (context.wordBinaryAnswer != 0)
        return context.wordBinaryAnswer == 1;
    context.wordBinaryAnswer = 2;
    return false;
}

void ReleaseWordStorage(OpenContext& context) { context.wordStorage = nullptr; }

}  // namespace files
