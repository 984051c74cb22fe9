/*
 * Turns picture fields that point to a file or web address into pictures held by the document.
 * ResolveLinkedPictures collects the fields, finds each one's target, gets a local file for it
 * directly or by download, decodes it through LoadPictureShape and puts the result into the text.
 * A field is unlinked once its place holds a real picture; one that cannot be resolved stays in
 * the document. The size cap, time-out and downloader come from one shared options object. The
 * text is handled as paragraph streams, in which a zero byte begins a tag, and edits build a new
 * stream and then set it.
 */
#include "files/LinkedPictures.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "editing/DocumentInsertion.h"
#include "editing/fields/FieldIndex.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"
#include "platform/Files.h"
#include "platform/Internet.h"
#include "platform/Time.h"

namespace files {

namespace {

bool DownloadLinkedPicture(const std::string& url, const std::string& target, std::int64_t maxBytes, int timeoutMs);
// Shared by all documents: the caps and the downloader are read at the time of use, so a change
// applies from the next picture on.
LinkedPictureOptions options;

constexpr int kIncludePicture = 67;

// The shape tag between the field's start and end tags, 0 when there is none.
std::uint32_t PictureInside(model::TDoc& doc, const model::TField& field, const model::DocRange& range) {
    // Kept from one paragraph to the next, so a shape is found even when it stands in a later
    // paragraph than the field's start tag.
    bool inside = false;
    for (int p = range.start.paragraph; p <= range.end.paragraph && p < doc.ParagraphCount(); ++p) {
        const model::TPar& par = *doc.Paragraph(p);
        const std::uint8_t* s = par.Stream().Data();
        const int size = par.Stream().Size();
        // Stepping by whole items keeps a zero byte inside a tag's value from being taken for the
        // start of another tag.
        for (int at = 0; at < size; at += model::StreamItemLength(s, at, size)) {
            if (s[at] != 0)
                continue;
            const int type = model::TagTypeAt(s, at);
            const std::uint32_t value = model::TagValueAt(s, at);
            if (type == model::TagType::ObjectStart && value == field.Handle())
                inside = true;
            else if (type == model::TagType::ObjectEnd && value == field.Handle())
                return 0;
            else if (inside && type == model::TagType::Shape)
                return value;
        }
    }
    return 0;
}

// "scheme://host/path", "C:\path" or a plain path.
struct Address {
    std::u16string scheme, host, path;
};

Address SplitAddress(const std::u16string& text) {
    Address address;
    const std::size_t colon = text.find(u':');
    // Without a colon, or with one in first place, there is no scheme and the whole text is the
    // path.
    if (colon == std::u16string::npos || colon == 0) {
        address.path = text;
        return address;
    }
    address.scheme = text.substr(0, colon);
    for (char16_t& c : address.scheme)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    std::u16string rest = text.substr(colon + 1);
    if (rest.compare(0, 2, u"//") == 0) {
        const std::size_t slash = rest.find(u'/', 2);
        // The host ends at the next slash; without one, the rest is all host and the path stays
        // empty.
        address.host = rest.substr(2, slash == std::u16string::npos ? std::u16string::npos : slash - 2);
        address.path = slash == std::u16string::npos ? u"" : rest.substr(slash);
    } else {
        address.path = rest;
    }
    return address;
}

// A regular file no larger than the cap, else empty.
std::string LocalPicturePath(const Address& address) {
    std::u16string path;
    if (address.scheme.empty() || address.scheme == u"file")
        path = address.host.empty() ? address.path : u"//" + address.host + address.path;
    else if (address.scheme.size() == 1)
        path = address.scheme + u":" + address.path;
    else
        return {};
    const std::string name = WideToUtf8(path);
    const DWORD attributes = GetFileAttributesA(name.c_str());
    // Directories and system files are refused before anything is opened.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM)))
        return {};
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    LARGE_INTEGER size{};
    // The size is taken from the opened file. An empty file is refused too, and one of exactly
    // maxBytes still fits.
    const bool fits = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= options.maxBytes;
    CloseHandle(file);
    return fits ? name : std::string();
}


// Replaces the character at the field's start (its first character after the start tag) by a
// shape tag.
void PlacePicture(model::TDoc& doc, const model::TField& field, const model::DocRange& range, model::TShape& shape) {
    // The search is confined to the first paragraph of the range, where the start tag stands.
    model::TPar& par = *doc.Paragraph(range.start.paragraph);
    const std::uint8_t* s = par.Stream().Data();
    const int size = par.Stream().Size();
    bool started = false;
    // With the field's start tag, "AB" and its end tag in the stream, the result is the start tag,
    // the shape tag, "B" and the end tag. Other tags between the start tag and the first character
    // are stepped over and kept.
    for (int at = 0; at < size;) {
        const int n = model::StreamItemLength(s, at, size);
        const bool tag = s[at] == 0 && n == model::kTagSize;
        const int type = tag ? model::TagTypeAt(s, at) : -1;
        if (tag && type == model::TagType::ObjectStart && model::TagValueAt(s, at) == field.Handle()) {
            started = true;
        } else if (started && (!tag || type == model::TagType::Special || type == model::TagType::Wide ||
                               type == model::TagType::Shape)) {
            if (type == model::TagType::ObjectEnd)
                break;
            TMemory stream;
            stream.Append(s, at);
            model::AppendParagraphTag(stream, model::TagType::Shape, shape.Handle());
            // A tag is dropped whole, a plain character as one byte. The old bytes are still
            // needed here, so the paragraph gets its new stream only after this copy.
            stream.Append(s + at + (tag ? n : 1), size - at - (tag ? n : 1));
            par.SetStream(stream.Data(), stream.Size());
            return;
        } else if (started && type == model::TagType::ObjectEnd && model::TagValueAt(s, at) == field.Handle()) {
            break;
        }
        at += n;
    }
    // An empty result: the picture goes right after the start tag.
    TMemory stream;
    // Reached when the end tag, or the end of the paragraph, comes before a character to replace.
    // The stream is copied item by item with the shape tag added, so nothing is lost.
    for (int at = 0; at < size;) {
        const int n = model::StreamItemLength(s, at, size);
        stream.Append(s + at, n);
        if (s[at] == 0 && n == model::kTagSize && model::TagTypeAt(s, at) == model::TagType::ObjectStart &&
            model::TagValueAt(s, at) == field.Handle())
            model::AppendParagraphTag(stream, model::TagType::Shape, shape.Handle());
        at += n;
    }
    par.SetStream(stream.Data(), stream.Size());
}

// A new empty file in the temporary folder for a download; empty when none can be made.
std::string NewTempFile() {
    char folder[1024];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    // When the buffer is too small GetTempPathA returns the length it needs, so a length of 1024
    // or more means the folder was not written.
    if (length == 0 || length >= sizeof folder)
        return {};
    // Lives across calls, so two names made within the same tick still differ.
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = std::string(folder) + "qlp" + std::to_string(GetTickCount()) + "-" +
                                 std::to_string(++serial) + ".tmp";
        // CREATE_NEW fails when the name is taken, so a file of someone else is not overwritten;
        // the next attempt has a new serial. After 100 failures the result is empty.
        HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return name;
        }
    }
    return {};
}

// "Image/PNG" passes, "text/html" fails at its first character. A text shorter than the prefix
// fails at its terminating zero, so the loop does not read past it.
bool StartsWithImageType(const char16_t* type) {
    const std::u16string_view prefix = u"image/";
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char16_t c = type[i] >= u'A' && type[i] <= u'Z' ? static_cast<char16_t>(type[i] + 32) : type[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The downloader used unless another is installed: the platform's network calls, which fetch
// https only (an http link fails to open and stays a placeholder, like any failed download);
// a response that declares a type other than a picture is refused.
bool DownloadLinkedPicture(const std::string& url, const std::string& target, std::int64_t maxBytes, int timeoutMs) {
    HINTERNET session = InternetOpenW(u"Quillora Word Processor", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session)
        return false;
    // These limits apply to connecting and to single receives; the whole transfer is timed in the
    // loop below.
    const DWORD timeout = static_cast<DWORD>(std::max(timeoutMs, 1));
    InternetSetOptionW(session, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
    InternetSetOptionW(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    // Taken before the request is opened, so connecting counts towards the total time.
    const DWORD started = GetTickCount();
    bool ok = false;
    HINTERNET request = InternetOpenUrlW(session, Utf8ToWide(url).c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    if (request) {
        DWORD status = 0, size = sizeof status;
        char16_t type[128] = {};
        // One character is held back and the buffer starts as zeros, so the type has a terminating
        // zero for StartsWithImageType.
        DWORD typeSize = sizeof type - sizeof(char16_t);
        DWORD length = 0, lengthSize = sizeof length;
        const bool typed = HttpQueryInfoW(request, HTTP_QUERY_CONTENT_TYPE, type, &typeSize, nullptr);
        const bool sized = HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length,
                                          &lengthSize, nullptr);
        HANDLE file = INVALID_HANDLE_VALUE;
        // A response without a type or a length is still accepted: the loop then enforces the
        // size, and the codecs judge the content later. A declared length above the cap is refused
        // before a byte is stored.
        if (HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
            status == 200 && (!typed || StartsWithImageType(type)) && (!sized || length <= maxBytes))
            file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            std::vector<char> buffer(32768);
            std::int64_t total = 0;
            DWORD read = 0;
            ok = true;
            while (ok) {
                if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
                    ok = false;
                    break;
                }
                if (read == 0)
                    break;
                total += read;
                DWORD written = 0;
                // The limits are tested before the write, so the file does not grow past the cap:
                // with 33554432 bytes allowed, a body of that size passes and one more byte fails.
                // The elapsed time catches a server that sends a little now and then, each piece
                // within the receive time-out. Unsigned subtraction keeps it right when the tick
                // counter wraps.
                ok = total <= maxBytes && static_cast<int>(GetTickCount() - started) <= timeoutMs &&
                     WriteFile(file, buffer.data(), read, &written, nullptr) && written == read;
            }
            CloseHandle(file);
            // An empty body counts as a failure. A partly written file is left for the caller, and
            // DownloadPictureToTempFile deletes it.
            ok = ok && total > 0;
        }
        InternetCloseHandle(request);
    }
    InternetCloseHandle(session);
    return ok;
}

}  // namespace

// Data in memory takes precedence: when it is given, the file is not opened. The caller owns the
// shape and has to add it to the document.
std::unique_ptr<model::TShape> LoadPictureShape(model::TDoc& doc, const std::string& file, const void* data,
                                                std::size_t size) {
    std::string bytes;
    if (data) {
        bytes.assign(static_cast<const char*>(data), size);
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return nullptr;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The data of the file is kept (bitmaps and GIFs as PNG, Windows metafiles as enhanced ones),
    // so the path only names it for the format by its extension.
    std::unique_ptr<model::TShape> shape =
        editing::MakePictureShape(doc, data ? std::string() : file, bytes, editing::PictureFormat::Detect);
    if (!shape)
        return nullptr;
    model::TDocGraphic& picture = shape->Picture();
    // A picture the codecs cannot decode would paint as nothing: the reader leaves it out, unless
    // it is only too large to draw. That one keeps its data and the size its header gives, so that
    // saving the document keeps it too.
    picture.SetUnloaded(false);
    // Still unloaded after being told to load means that decoding failed.
    if (picture.IsUnloaded())
        return editing::PictureTooLargeToDraw(bytes) ? std::move(shape) : nullptr;
    if (picture.NaturalWidth() > 0 && picture.NaturalHeight() > 0) {
        shape->Props().naturalWidth = picture.NaturalWidth();
        shape->Props().naturalHeight = picture.NaturalHeight();
    }
    // Decoding above was needed for the check and the natural size. Over the memory limit the
    // bitmap is let go again, and the shape is returned all the same.
    if (model::IsPictureMemoryOverLimit())
        picture.SetUnloaded(true);
    return shape;
}

void SetLinkedPictureOptions(const LinkedPictureOptions& given) { options = given; }
// Refers to the live options, so a later SetLinkedPictureOptions shows through it.
const LinkedPictureOptions& GetLinkedPictureOptions() { return options; }

bool IsPicturePlaceholder(model::TDocGraphic& picture) {
    // Fetching the bitmap can load the picture, so the earlier state is noted and, over the memory
    // limit, restored at the end.
    const bool wasUnloaded = picture.IsUnloaded();
    std::unique_ptr<TBitmap> bitmap = picture.GetBitmap();
    // A picture that gives no bitmap is not taken for a placeholder.
    bool white = bitmap != nullptr;
    if (bitmap) {
        // Three bytes a pixel from here on: the white test covers width * 3 bytes and leaves out
        // padding at the end of a row.
        bitmap->SetPixelFormat(pf24bit);
        const int height = bitmap->GetHeight();
        const int width = bitmap->GetWidth();
        // At a height of 100 a third is 33: rows 0 to 32 and 67 to 99 are tested, rows 33 to 66
        // are skipped. At a height of 1 or 2 a third is 0 and the skip would cover each row, hence
        // the height test.
        const int third = height / 3;
        for (int row = 0; row < height && white; ++row) {
            // Pictures too small to have thirds are examined whole.
            if (height >= 3 && row >= third && row < height - third)
                continue;
            const auto* pixels = static_cast<const std::uint8_t*>(bitmap->GetScanLine(row));
            white = std::all_of(pixels, pixels + width * 3, [](std::uint8_t b) { return b == 0xFF; });
        }
    }
    if (wasUnloaded && model::IsPictureMemoryOverLimit())
        picture.SetUnloaded(true);
    return white;
}

namespace {

// Takes the field's tags out of the paragraphs of its range (character offsets stay) and frees it.
void Unlink(OpenContext& context, model::TField& field, const model::DocRange& range) {
    model::TDoc& doc = context.document;
    for (int p = range.start.paragraph; p <= range.end.paragraph && p < doc.ParagraphCount(); ++p) {
        model::TPar& par = *doc.Paragraph(p);
        TMemory stream;
        const std::uint8_t* s = par.Stream().Data();
        const int size = par.Stream().Size();
        for (int at = 0; at < size;) {
            const int n = model::StreamItemLength(s, at, size);
            // The value has to match as well as the tag type, so the tags of other fields in these
            // paragraphs stay.
            const bool mine = s[at] == 0 && n == model::kTagSize &&
                              (model::TagTypeAt(s, at) == model::TagType::ObjectStart ||
                               model::TagTypeAt(s, at) == model::TagType::ObjectEnd) &&
                              model::TagValueAt(s, at) == field.Handle();
            if (!mine)
                stream.Append(s + at, n);
            at += n;
        }
        par.SetStream(stream.Data(), stream.Size());
    }
    // Has to come before the field is freed, or the list would keep a dangling pointer.
    std::erase(context.fieldsToRemove, &field);
    // A field belongs either to the context's list or to the document, and it is released by the
    // one that owns it.
    auto owned = std::find_if(context.objects.begin(), context.objects.end(),
                              [&](const std::unique_ptr<model::TField>& o) { return o.get() == &field; });
    if (owned != context.objects.end())
        context.objects.erase(owned);
    else
        doc.ReleaseObject(&field);
}

}  // namespace

void UnlinkIncludePictureField(OpenContext& context, model::TField& field) {
    model::DocRange range{};
    // A field whose range cannot be found is left alone, neither untagged nor freed.
    if (editing::GetFieldRange(context.document, field, range))
        Unlink(context, field, range);
    editing::MarkFieldIndexDirty(context.document);
}

void ResolveLinkedPictures(OpenContext& context) {
    model::TDoc& doc = context.document;
    // The index is built anew so that the entries walked below match the text as it is now.
    editing::RebuildFieldIndex(doc);
    // Ranges are taken once: unlinking removes tags only, so character offsets stay.
    std::vector<std::pair<model::TField*, model::DocRange>> fields;
    for (const editing::IndexedObject& entry : editing::FieldIndexOf(doc).objects) {
        model::DocRange range{};
        // The range is looked up last, so a field that cannot be located does not use up one of
        // the 1000 places.
        if (entry.field->kind == model::FieldKind::Field && entry.field->fieldCode == kIncludePicture &&
            fields.size() < kMaxLinkedPictures && editing::GetFieldRange(doc, *entry.field, range))
            fields.emplace_back(entry.field, range);
    }
    // Paired with PopFlag at the end; the loop leaves a field with continue, not return, so that
    // the pair stays balanced.
    doc.PushFlag(99);
    // Failures are kept as well, so ten fields with the same dead address cost one time-out, not
    // ten.
    std::map<std::u16string, std::string> downloaded;  // address → file, empty when it failed
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        model::TField& field = *it->first;
        const model::DocRange& range = it->second;
        auto* existing = model::LookupModelObjectAs<model::TShape>(PictureInside(doc, field, range),
                                                                   model::ModelObjectKind::Shape);
        // The field already shows a real picture: only the link goes, and nothing is read or
        // fetched.
        if (existing && !IsPicturePlaceholder(existing->Picture())) {
            Unlink(context, field, range);
            continue;
        }
        std::u16string target;
        // The first argument that does not begin with a backslash is the target; those that do are
        // passed over as switches.
        for (const std::u16string& argument : model::TokenizeFieldInstruction(field.instruction))
            if (!argument.empty() && argument[0] != u'\\') {
                target = argument;
                break;
            }
        if (target.empty())
            continue;
        // The instruction is reduced to the quoted target, without its switches. This form remains
        // when the picture cannot be had.
        field.instruction = u"INCLUDEPICTURE \"" + model::EscapeFieldArgument(target) + u"\"";
        const Address address = SplitAddress(target);
        std::string file;
        if (address.scheme == u"http" || address.scheme == u"https") {
            if (!options.download)
                continue;
            auto known = downloaded.find(target);
            if (known == downloaded.end())
                known = downloaded.emplace(target, DownloadPictureToTempFile(target)).first;
            file = known->second;
        } else {
            file = LocalPicturePath(address);
        }
        if (file.empty())
            continue;
        std::unique_ptr<model::TShape> shape = LoadPictureShape(doc, file);
        if (!shape)
            continue;
        // The shape in the text is reused: it gets the new picture and natural size, while its tag
        // and other properties stay. The loaded shape is only a carrier and is dropped.
        if (existing) {
            existing->SetPicture(shape->TakePicture());
            existing->Props().naturalWidth = shape->Props().naturalWidth;
            existing->Props().naturalHeight = shape->Props().naturalHeight;
        } else {
            // The document takes ownership of the shape, and PlacePicture writes its handle into
            // the text.
            PlacePicture(doc, field, range, *doc.AddShape(std::move(shape)));
        }
        // Reached only with a picture in place; the fields skipped above keep their tags and can
        // be resolved later.
        Unlink(context, field, range);
    }
    // The index still lists the freed fields, so it has to be rebuilt before its next use.
    editing::MarkFieldIndexDirty(doc);
    // Deleted after the loop because several fields can share one file; the shapes hold the data
    // themselves.
    for (const auto& entry : downloaded)
        if (!entry.second.empty())
            DeleteFileA(entry.second.c_str());
    doc.PopFlag();
}

std::string LocalPictureFile(const std::u16string& address) { return LocalPicturePath(SplitAddress(address)); }

std::unique_ptr<model::TShape> LoadPictureBytes(model::TDoc& document, const void* data, std::size_t size) {
    // Size 0 is answered here, so LoadPictureShape is not asked to decode nothing.
    return size ? LoadPictureShape(document, std::string(), data, size) : nullptr;
}

// The file is created first, which reserves its name, and the downloader then fills it. On success
// the caller owns the file and has to delete it, as ResolveLinkedPictures does. An installed
// downloader receives the caps as arguments and has to apply them itself.
std::string DownloadPictureToTempFile(const std::u16string& address) {
    const PictureDownloader download = options.downloader ? options.downloader : DownloadLinkedPicture;
    std::string saved = NewTempFile();
    if (!saved.empty() && !download(WideToUtf8(address), saved, options.maxBytes, options.timeoutMs)) {
        DeleteFileA(saved.c_str());
        saved.clear();
    }
    return saved;
}

}  // namespace files
