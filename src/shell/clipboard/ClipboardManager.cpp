/*
 * Carries content between documents, the system clipboard, a drag-and-drop object and the clip
 * history. Open lists the offered formats in formats_, from the drop object if one is set and
 * otherwise from the clipboard, and data can be read until Close. CopyDocument needs the system
 * clipboard open; it and RenderFormat get their text formats from RenderInto, with a scratch copy
 * of the selection where the document cannot be written directly. History items keep their data in
 * temporary files that are deleted with the item. One shared manager is created on demand and
 * installed as the current paste clipboard.
 */
#include "shell/clipboard/ClipboardManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "commands/CommandPorts.h"
#include "editing/EditingEntry.h"
#include "editing/Paste.h"
#include "editing/tables/TableSelection.h"
#include "files/DocFormats.h"
#include "files/DocSave.h"
#include "files/PlainText.h"
#include "files/SaveSelection.h"
#include "files/WriterBuffer.h"
#include "framework/FileUtils.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/Memory.h"
#include "framework/Streams.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/ObjectHandles.h"
#include "model/Selection.h"
#include "model/Shapes.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"
#include "platform/Clipboard.h"
#include "platform/DragDrop.h"
#include "platform/Files.h"
#include "platform/Metafile.h"
#include "platform/Nls.h"
#include "platform/PrivateFiles.h"
#include "platform/Time.h"
#include "shell/clipboard/ClippyBank.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionBits.h"
#include "shell/folders/TempFiles.h"

namespace {

// Owns the one manager; FreeClipboardManager must run before anything the manager's destructor
// uses goes away.
std::unique_ptr<TClipboardManager> gManager;

constexpr std::uint32_t kCfText = 1, kCfBitmap = 2, kCfMetafilePict = 3, kCfDib = 8, kCfUnicodeText = 13,
                        kCfEnhMetafile = 14, kCfHdrop = 15;

bool IsPictureFormat(std::uint32_t format) {
    return format == kCfBitmap || format == kCfMetafilePict || format == kCfDib || format == kCfEnhMetafile;
}

// Copies the block and leaves it to its owner. GlobalSize may report more than was asked for at
// allocation, so text can carry stray bytes after its terminator; CutAtNul removes them where that
// matters.
std::string GlobalBytes(HGLOBAL block) {
    if (!block)
        return {};
    const SIZE_T size = GlobalSize(block);
    const void* data = GlobalLock(block);
    if (!data)
        return {};
    std::string bytes(static_cast<const char*>(data), size);
    GlobalUnlock(block);
    return bytes;
}

// Asks for at least one byte, because a movable block of size 0 has no memory to lock. The block
// belongs to the caller until SetClipboardData accepts it.
HGLOBAL GlobalFromBytes(std::string_view bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    if (!block)
        return nullptr;
    void* data = GlobalLock(block);
    if (!data) {
        GlobalFree(block);
        return nullptr;
    }
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

std::string MetafileBytes(HENHMETAFILE metafile) {
    if (!metafile)
        return {};
    // The first call, without a buffer, only asks for the size; the second fills the string.
    const UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
    if (size == 0)
        return {};
    std::string bytes(size, '\0');
    GetEnhMetaFileBits(metafile, size, reinterpret_cast<BYTE*>(bytes.data()));
    return bytes;
}

// Reads past the end give 0 instead of failing. Each byte goes through unsigned char, since a
// negative char would spread its sign over the higher bits. The bytes 28 00 00 00 (hex) give 40.
std::uint32_t Le32(std::string_view bytes, std::size_t at) {
    if (at + 4 > bytes.size())
        return 0;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// Lowest byte first, the order BMP headers need whatever the machine's own order is.
void PutLe32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// A BMP file of a packed DIB: the file header in front, pointing past the colour table.
std::string BmpFileOfDib(std::string_view dib) {
    if (dib.size() < 40)
        return {};
    const std::uint32_t headerSize = Le32(dib, 0);
    if (headerSize < 12 || headerSize > dib.size())
        return {};
    std::uint32_t colours = 0, bitCount = 0, compression = 0;
    if (headerSize >= 40) {
        // Bytes 14 and 15 hold the bit count, so the upper half of the four bytes read, which
        // belongs to the next field, is masked off.
        bitCount = Le32(dib, 14) & 0xFFFF;
        compression = Le32(dib, 16);
        colours = Le32(dib, 32);
        // A colour count of 0 means the full table for depths up to 8 bits: 8 bits give 256
        // colours. With a 40-byte header the pixels then start at 14 + 40 + 1024 = 1078.
        if (colours == 0 && bitCount <= 8)
            colours = 1u << bitCount;
    }
    // Computed in 64 bits, because a huge colour count in a damaged block would wrap round in 32
    // bits and slip past the size check below.
    std::uint64_t offset = 14ull + headerSize + 4ull * colours;
    if (headerSize == 40 && compression == 3)  // the three masks of BI_BITFIELDS
        offset += 12;
    if (offset > 14ull + dib.size())
        return {};
    std::string file("BM", 2);
    PutLe32(file, static_cast<std::uint32_t>(14 + dib.size()));
    PutLe32(file, 0);
    PutLe32(file, static_cast<std::uint32_t>(offset));
    file.append(dib);
    return file;
}

// Writes each unit low byte first and adds no terminator; callers append the two zero bytes
// themselves.
std::string BytesOfWide(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2 + 2);
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Cuts text formats at their terminator.
void CutAtNul(std::uint32_t format, std::string& bytes) {
    if (format == kCfText) {
        if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos)
            bytes.resize(nul);
    } else if (format == kCfUnicodeText) {
        // Goes by whole units. Byte by byte, the units 0041 and 4100 (bytes 41 00 00 41) would
        // seem to hold a terminator in the middle.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            if (bytes[i] == 0 && bytes[i + 1] == 0) {
                bytes.resize(i);
                break;
            }
    }
}

bool WriteWholeFile(const std::u16string& path, std::string_view bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Empty input is a success that leaves an empty file; a short write counts as a failure.
    const bool ok = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                      written == bytes.size());
    CloseHandle(file);
    return ok;
}

// Whether the position lies between a word character and something else (or an end).
bool AtWordBoundary(model::TDoc& document, const model::DocPosition& at) {
    // In "cat dog" offset 3 is a boundary, as a space follows the t, while offset 1 lies between
    // two letters and is not.
    const std::u16string& text = document.Paragraph(at.paragraph)->WideText();
    if (at.offset <= 0 || at.offset >= static_cast<int>(text.size()))
        return true;
    return !IsCharAlphaNumericW(text[static_cast<std::size_t>(at.offset) - 1]) ||
           !IsCharAlphaNumericW(text[static_cast<std::size_t>(at.offset)]);
}

// The one language of the selection's text; 0 when it holds several.
std::uint32_t SingleLanguage(model::TDoc& document) {
    model::CharFormat attributes{};
    document.GetFragmentCharAttrs(*document.selection, attributes);
    const std::int32_t language = attributes[model::CharSlot::Language];
    // Text without a language set, or with a value below 0, is treated like mixed text.
    if (language == model::kMixed || language <= 0)
        return 0;
    return static_cast<std::uint32_t>(language);
}

// The range from the first selected range's start to the last one's end.
model::DocRange CoveringRange(const model::TCompoundFragment& selection) {
    // Needs at least one range; callers come here only with a selection. Both ends are compared
    // for each range, so the ranges need not be stored in document order.
    model::DocRange range = selection.GetRange(0);
    for (int i = 1; i < selection.Count(); ++i) {
        const model::DocRange& next = selection.GetRange(i);
        if (model::ComparePositions(next.start, range.start) < 0)
            range.start = next.start;
        if (model::ComparePositions(range.end, next.end) < 0)
            range.end = next.end;
    }
    return range;
}

// Whether the selection is written from the document itself: one range, or whole rows of a
// table, which go as those rows. Other table cells go through a copy holding only them.
bool RenderedDirectly(model::TDoc& document) {
    if (document.IsSelectionOneRange())
        return true;
    if (!document.IsCellSelection(*document.selection))
        return false;
    // The other kinds of cell selection return false, since one range from the first cell to the
    // last would also take in cells that were not selected.
    const std::uint8_t kind = editing::GetTableSelectionKind(document);
    return kind == editing::TableSelectionKind::WholeRows || kind == editing::TableSelectionKind::WholeTable;
}

// A private copy of the selection, and the range of it to render: the copy's text without its
// closing paragraph mark. Edit option bit 5 is off while it is copied.
std::unique_ptr<TClippyBank> ScratchCopy(model::TDoc& document, model::DocRange& range) {
    // The option is changed in the shared settings, so it has to be put back right after the
    // copying. The range refers to the scratch document, which the caller must keep alive while
    // rendering.
    const std::uint32_t flags = Options().EditFlags;
    Options().EditFlags &= ~0x20u;
    auto scratch = std::make_unique<TClippyBank>(&document);
    scratch->CopySelectionFrom(document);
    Options().EditFlags = flags;
    range = scratch->ContentRange();
    return scratch;
}

// The picture of a selection that is one inline picture, or of the first selected shape when
// only shapes are selected; null otherwise.
model::TDocGraphic* CopiedPicture(model::TDoc& document, bool shapesOnly) {
    // With shapesOnly set, selectedShapes must not be empty, as its first entry is read; callers
    // derive the flag from that very test. The picture stays the document's.
    if (!shapesOnly)
        return files::SingleInlinePicture(document);
    auto* shape =
        model::LookupModelObjectAs<model::TShape>(document.selectedShapes.front(), model::ModelObjectKind::Shape);
    return shape && shape->Picture().Kind() != model::GraphicKind::None ? &shape->Picture() : nullptr;
}

// The picture as a packed DIB (a BMP file without its file header); empty when it cannot be
// decoded.
std::string PictureDib(model::TDocGraphic& picture) {
    std::unique_ptr<TBitmap> bitmap = picture.GetBitmap();
    if (!bitmap)
        return {};
    TMemoryStream stream;
    bitmap->SaveToStream(stream);
    // The first 14 bytes are the BMP file header, which a packed DIB lacks; a stream no longer
    // than that holds no picture.
    if (stream.Size() <= 14)
        return {};
    return std::string(static_cast<const char*>(stream.Memory()) + 14, static_cast<std::size_t>(stream.Size() - 14));
}

}  // namespace

// --- pure helpers ------------------------------------------------------------------------------

std::string MakeClipboardHtml(std::string_view page) {
    if (page.empty())
        return {};
    static constexpr char kHeader[] =
        "Version:0.9\r\nStartHTML:%.10d\r\nEndHTML:%.10d\r\nStartFragment:%.10d\r\nEndFragment:%.10d\r\n";
    // The header's length must be known before its numbers are written. Each of the four "%.10d"
    // takes 5 characters and prints 10, hence the 20 extra: 85 + 20 = 105 bytes, whatever the
    // offsets are.
    const long long header = static_cast<long long>(sizeof kHeader - 1) + 20;
    constexpr std::string_view kStart = "<!--StartFragment-->\r\n";
    constexpr std::string_view kEnd = "<!--EndFragment-->\r\n";
    const std::size_t start = page.find(kStart);
    const std::size_t end = page.find(kEnd);
    const long long size = static_cast<long long>(page.size());
    // A page without the marks has the whole page as its fragment.
    const long long fragmentStart = start == std::string_view::npos ? header : header + static_cast<long long>(start) + 22;
    // The fragment starts after the 22 characters of the start mark and its line break, and ends 2
    // before the end mark, leaving out the line break in front of it.
    long long fragmentEnd = end == std::string_view::npos ? header + size : header + static_cast<long long>(end) - 2;
    // With nothing between the marks the end would fall 2 before the start: marks at 100 and 122
    // give 227 and 225. It is raised to 227, an empty fragment.
    fragmentEnd = std::max(fragmentEnd, fragmentStart);
    char text[160];
    std::snprintf(text, sizeof text, kHeader, static_cast<int>(header), static_cast<int>(header + size),
                  static_cast<int>(fragmentStart), static_cast<int>(fragmentEnd));
    std::string block(text);
    block.append(page);
    return block;
}

// Takes the first "SourceURL:" in the block and reads up to the first character that is not
// allowed, which a line break is. Without the key the result is empty.
std::string ReadClipboardSourceUrl(std::string_view cfHtml) {
    constexpr std::string_view kKey = "SourceURL:";
    const std::size_t at = cfHtml.find(kKey);
    if (at == std::string_view::npos)
        return {};
    // Decides where the address stops. Blanks are allowed inside it; control characters, brackets,
    // braces, the caret, the backquote, the bar and five bytes above 0x7F end it.
    auto allowed = [](unsigned char c) {
        if (c == ' ' || c == '\t')
            return true;
        if (c >= '!' && c <= '~')
            return std::strchr("[]^`{|}", c) == nullptr;
        if (c >= 0x80)
            return c != 0x84 && c != 0x93 && c != 0x94 && c != 0xAB && c != 0xBB;
        return false;
    };
    std::size_t end = at + kKey.size();
    while (end < cfHtml.size() && allowed(static_cast<unsigned char>(cfHtml[end])))
        ++end;
    std::string_view url = cfHtml.substr(at + kKey.size(), end - at - kKey.size());
    // Blanks pass the test above, so those around the address have to be trimmed here.
    while (!url.empty() && (url.front() == ' ' || url.front() == '\t'))
        url.remove_prefix(1);
    while (!url.empty() && (url.back() == ' ' || url.back() == '\t'))
        url.remove_suffix(1);
    return std::string(url);
}

std::uint32_t NormalizeClipboardLocale(std::uint32_t value) { return editing::NormalizeClipboardLocale(value); }

// Builds a one-line quoted caption from the first 75 units at most. Leading blanks and line breaks
// go first, so the first line with text is used: "  Hello", a line break and "world" give "Hello".
// Text of blanks alone gives an empty caption, which AddHistoryItem replaces by a numbered one.
std::u16string TextHistoryCaption(std::u16string_view text, std::size_t blockBytes) {
    std::u16string_view part = text.substr(0, std::min<std::size_t>(text.size(), 75));
    if (const std::size_t nul = part.find(u'\0'); nul != std::u16string_view::npos)
        part = part.substr(0, nul);
    while (!part.empty() && part.front() <= 32)
        part.remove_prefix(1);
    std::size_t cut = part.find(u'\r');
    if (cut == std::u16string_view::npos)
        cut = part.find(u'\n');
    if (cut != std::u16string_view::npos)
        part = part.substr(0, cut);
    while (!part.empty() && part.back() <= 32)
        part.remove_suffix(1);
    if (part.empty())
        return {};
    std::u16string caption(part);
    // Goes by the size of the whole block, not by what was cut above, so a long text with a short
    // first line gets the dots too.
    if (blockBytes > 151)
        caption += u"...";
    return u"\"" + caption + u"\"";
}

// The item owns its temporary file: dropping an item from the history, or giving up while one is
// being made, deletes the file.
TClipHistoryItem::~TClipHistoryItem() {
    if (!file.empty())
        DeleteFileW(file.c_str());
}

std::string LoadHistoryItemData(const TClipHistoryItem& item) {
    std::string bytes;
    ReadWholeFileW(item.file, bytes);
    // Binary kinds come back whole, since a zero byte is ordinary data in them. Everything else,
    // RTF and HTML included, is cut at its terminator.
    switch (item.format) {
    case kCfBitmap:
    case kCfDib:
    case kCfEnhMetafile:
    case kCfHdrop:
    case kUnreadableClipFormat: return bytes;
    case kCfUnicodeText: CutAtNul(kCfUnicodeText, bytes); return bytes;
    default: CutAtNul(kCfText, bytes); return bytes;
    }
}

// --- the manager ---------------------------------------------------------------------------------

TClipboardManager::TClipboardManager() {
    // Windows gives every program the same number for the same name, but the number is known only
    // at run time. That is why these formats are members and not constants like the standard ones.
    rtf_ = RegisterClipboardFormatA(std::string(editing::kRtfFormatName).c_str());
    html_ = RegisterClipboardFormatA(std::string(editing::kHtmlFormatName).c_str());
    fileDescriptor_ = RegisterClipboardFormatA(std::string(editing::kFileDescriptorFormatName).c_str());
    fileContents_ = RegisterClipboardFormatA("FileContents");
    columnBlock_ = RegisterClipboardFormatA(std::string(editing::kColumnBlockFormatName).c_str());
    tableSelectionType_ = RegisterClipboardFormatA(std::string(editing::kTableSelectionTypeFormatName).c_str());
    nonWholeWords_ = RegisterClipboardFormatA(std::string(editing::kNonWholeWordsFormatName).c_str());
    // The module handle becomes part of the format's name, in decimal.
    const std::string library =
        "QILCLIPLIB" + std::to_string(reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)));
    clipLibrary_ = RegisterClipboardFormatA(library.c_str());
    SetRichTextClipboardFormat(static_cast<std::int32_t>(rtf_));
}

TClipboardManager::~TClipboardManager() {
    // Releases the system clipboard if this manager still holds it; other programs could not open
    // it otherwise.
    Close();
    history_.clear();
}

void TClipboardManager::SetDropData(IDataObject* data) {
    // The listed formats belong to the old source, so that one is closed and the next Open lists
    // afresh.
    if (open_)
        Close();
    drop_ = data;
}

// An unknown name gives 0, which HasFormat treats as not offered.
std::uint32_t TClipboardManager::NamedFormat(std::string_view name) {
    if (name == editing::kRtfFormatName)
        return rtf_;
    if (name == editing::kHtmlFormatName)
        return html_;
    if (name == editing::kFileDescriptorFormatName)
        return fileDescriptor_;
    if (name == editing::kColumnBlockFormatName)
        return columnBlock_;
    if (name == editing::kTableSelectionTypeFormatName)
        return tableSelectionType_;
    if (name == editing::kNonWholeWordsFormatName)
        return nonWholeWords_;
    if (name == "FileContents")
        return fileContents_;
    return 0;
}

// Opening twice is harmless: the second call returns true and keeps the list. Close does not count
// the calls, so one Close ends it for everybody.
bool TClipboardManager::Open(int waitMs) {
    if (open_)
        return true;
    formats_.clear();
    // A drop leaves openedClipboard_ false, which is how the copying methods know that they must
    // not write.
    if (drop_) {
        ListDropFormats();
        open_ = true;
        return true;
    }
    const ULONGLONG started = GetTickCount64();
    while (!OpenClipboard(window_)) {
        // The clipboard can be held by another program for a moment. A wait of 0 gives one try;
        // with 50 it is tried about every 10 ms until 50 ms have passed.
        if (waitMs <= 0 || GetTickCount64() - started >= static_cast<ULONGLONG>(waitMs))
            return false;
        Sleep(10);
    }
    openedClipboard_ = true;
    open_ = true;
    // Windows lists the formats in the order they were placed, followed by those it can convert
    // to; GetContentClass and GetTextFormat go by this order.
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format))
        formats_.push_back(format);
    return true;
}

// The list of formats is kept, so HasFormat still answers, but GetRawData refuses until the next
// Open.
void TClipboardManager::Close() {
    if (openedClipboard_)
        CloseClipboard();
    openedClipboard_ = false;
    open_ = false;
}

void TClipboardManager::ListDropFormats() {
    IEnumFORMATETC* records = nullptr;
    if (drop_->EnumFormatEtc(DATADIR_GET, &records) != S_OK || !records)
        return;
    FORMATETC record;
    ULONG fetched = 0;
    while (records->Next(1, &record, &fetched) == S_OK && fetched == 1) {
        // Skips records made for a particular device, views other than the content itself, and
        // data offered only by means such as streams or files, which the readers here do not
        // handle.
        if (record.ptd || record.dwAspect != DVASPECT_CONTENT ||
            !(record.tymed & (TYMED_HGLOBAL | TYMED_GDI | TYMED_MFPICT | TYMED_ENHMF)))
            continue;
        if (record.cfFormat == fileDescriptor_) {
            // Only a single dragged link: at most one item, the first with the link flag.
            STGMEDIUM medium;
            FORMATETC asked = record;
            asked.tymed = TYMED_HGLOBAL;
            if (drop_->GetData(&asked, &medium) != S_OK)
                continue;
            const std::string bytes = GlobalBytes(medium.hGlobal);
            ReleaseStgMedium(&medium);
            // The count of items stands at byte 0 and the first item's flags at byte 4, so fewer
            // than 8 bytes cannot be judged. Real dragged files fail this test and are not taken
            // for a link.
            if (bytes.size() < 8 || Le32(bytes, 0) > 1 || !(Le32(bytes, 4) & 0x8000))
                continue;
        }
        // A source may offer one format by several means; it is listed once, at its first place.
        if (std::find(formats_.begin(), formats_.end(), record.cfFormat) == formats_.end())
            formats_.push_back(record.cfFormat);
    }
    records->Release();
}

// Format 0 stands for an unknown name or a failed registration and must not match.
bool TClipboardManager::HasFormat(std::uint32_t format) const {
    return format != 0 && std::find(formats_.begin(), formats_.end(), format) != formats_.end();
}

int TClipboardManager::GetContentClass() {
    // RTF and then HTML win wherever they stand in the list. After them the first picture or file
    // format decides, and text counts only when there is neither: text followed by a DIB is a
    // picture.
    if (HasFormat(rtf_))
        return editing::ClipContent::Rtf;
    if (HasFormat(html_))
        return editing::ClipContent::Html;
    bool text = false;
    for (const std::uint32_t format : formats_) {
        if (format == kCfText || format == kCfUnicodeText)
            text = true;
        else if (IsPictureFormat(format))
            return editing::ClipContent::Picture;
        else if (format == kCfHdrop)
            return editing::ClipContent::Files;
        else if (drop_ && format == fileDescriptor_)
            return editing::ClipContent::Text;
    }
    return text ? editing::ClipContent::Text : editing::ClipContent::Nothing;
}

// Gives the format number, or -1 for none; the result is signed and wide so that it can hold both.
std::int64_t TClipboardManager::GetTextFormat() {
    for (const std::uint32_t format : formats_) {
        if (format != kCfText && format != kCfUnicodeText && !(drop_ && format == fileDescriptor_))
            continue;
        std::string bytes;
        // On the clipboard a format whose data cannot be read is passed over. A drop's data is not
        // fetched just for this question.
        if (!drop_ && !GetRawData(format, bytes))
            continue;
        // Unicode text is preferred even when plain text is listed first, as it loses no
        // characters.
        if (format == kCfText && HasFormat(kCfUnicodeText))
            return kCfUnicodeText;
        return format;
    }
    return -1;
}

std::uint32_t TClipboardManager::GetPasteFormat() {
    switch (GetContentClass()) {
    case editing::ClipContent::Text: {
        const std::int64_t text = GetTextFormat();
        return text < 0 ? 0 : static_cast<std::uint32_t>(text);
    }
    case editing::ClipContent::Rtf: return rtf_;
    case editing::ClipContent::Html: return html_;
    case editing::ClipContent::Files: return kCfHdrop;
    default: break;
    }
    // Reached for pictures and also when nothing usable is listed. In the latter case the last
    // line still names a format, so callers learn only from reading the data that there is none.
    if (HasFormat(kCfBitmap))
        return kCfBitmap;
    // The clipboard converts the old metafile kind itself; a drop must offer the new one.
    if (HasFormat(kCfEnhMetafile) || (!drop_ && HasFormat(kCfMetafilePict)))
        return kCfEnhMetafile;
    if (HasFormat(kCfDib))
        return kCfDib;
    return kCfMetafilePict;
}

// Gives false for a closed source, a format not listed, a failed read and empty data alike; bytes
// is then empty, so callers need no further test.
bool TClipboardManager::GetRawData(std::uint32_t format, std::string& bytes) {
    bytes.clear();
    if (!open_ || !HasFormat(format))
        return false;
    if (drop_) {
        FORMATETC asked;
        asked.cfFormat = static_cast<CLIPFORMAT>(format);
        // A metafile comes as a handle of its own kind; everything else is asked for as a memory
        // block, the only other kind read below.
        asked.tymed = format == kCfEnhMetafile ? TYMED_ENHMF : TYMED_HGLOBAL;
        STGMEDIUM medium;
        if (drop_->GetData(&asked, &medium) != S_OK)
            return false;
        if (medium.tymed == TYMED_ENHMF)
            bytes = MetafileBytes(medium.hEnhMetaFile);
        else if (medium.tymed == TYMED_HGLOBAL)
            bytes = GlobalBytes(medium.hGlobal);
        // The bytes were copied above, so the medium can go back to its source, also when its kind
        // was not one of the two.
        ReleaseStgMedium(&medium);
        return !bytes.empty();
    }
    if (format == kCfBitmap)  // the bitmap as the clipboard converts it
        format = kCfDib;
    // The handle stays the clipboard's: it is only copied from and must not be freed here.
    HANDLE data = GetClipboardData(format);
    if (!data)
        return false;
    bytes = format == kCfEnhMetafile ? MetafileBytes(static_cast<HENHMETAFILE>(data)) : GlobalBytes(data);
    return !bytes.empty();
}

// The format is changed to the one that was really read, so callers must use it afterwards and not
// the one they asked for. When nothing can be read it stays as it was.
bool TClipboardManager::GetDataWithFallback(std::uint32_t& format, std::string& bytes) {
    if (GetRawData(format, bytes))
        return true;
    for (const std::uint32_t other : {kCfText, kCfUnicodeText, rtf_, html_, kCfEnhMetafile, kCfDib})
        if (HasFormat(other) && GetRawData(other, bytes)) {
            format = other;
            return true;
        }
    return false;
}

// Differs from GetRawData in the picture formats, which get a file header and come as a complete
// BMP file. A DIB too damaged for that gives false.
bool TClipboardManager::GetData(std::uint32_t format, std::string& data) {
    std::string bytes;
    if (!GetRawData(format, bytes))
        return false;
    if (format == kCfBitmap || format == kCfDib) {
        data = BmpFileOfDib(bytes);
        return !data.empty();
    }
    data = std::move(bytes);
    return true;
}

std::vector<std::u16string> TClipboardManager::Files() {
    std::vector<std::u16string> files;
    std::string bytes;
    if (!GetRawData(kCfHdrop, bytes))
        return files;
    // DragQueryFileW wants a memory block, so the bytes go into a new one. Clipboard and drop are
    // thus read the same way, and this block is ours to free.
    HGLOBAL drop = GlobalFromBytes(bytes);
    if (!drop)
        return files;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length leaves out the terminator that the second call writes, hence one more unit
        // for the buffer and the resize afterwards.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::u16string path(length + 1, u'\0');
        DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(length);
        files.push_back(std::move(path));
    }
    GlobalFree(drop);
    return files;
}

bool TClipboardManager::HistoryItem(std::uint32_t& format, std::string& data) {
    // Answers only while PasteHistoryItem runs; at other times a paste takes the clipboard's own
    // content.
    if (!pasting_)
        return false;
    format = static_cast<std::uint32_t>(pasting_->format);
    data = LoadHistoryItemData(*pasting_);
    if (format == kCfBitmap || format == kCfDib) {
        format = kCfDib;  // the item's file is a BMP file already
    }
    return true;
}

std::uint32_t TClipboardManager::GetLocale() { return editing::ClipboardLocale(*this); }

int TClipboardManager::OfferedTableSelectionKind() {
    std::string bytes;
    // 255 stands for no table selection offered; otherwise the first byte is the kind that
    // RenderInto wrote.
    if (!GetRawData(tableSelectionType_, bytes) || bytes.empty())
        return 255;
    return static_cast<unsigned char>(bytes[0]);
}

bool TClipboardManager::CaptureContent() {
    std::uint32_t format = GetPasteFormat();
    // Both kinds of bitmap, and both kinds of metafile, are captured under one number, so the same
    // picture does not look new because it was listed differently.
    if (format == kCfBitmap)
        format = kCfDib;
    else if (format == kCfMetafilePict)
        format = kCfEnhMetafile;
    std::string bytes;
    if (!GetDataWithFallback(format, bytes))
        return false;
    // Stray bytes after the terminator would make an unchanged text look new. The format used here
    // is the one actually read.
    CutAtNul(format, bytes);
    // Copying the same text twice gives true and then false. Copied files count as new each time,
    // even when the list is the same.
    const bool fresh = format == kCfHdrop || capturedFormat_ != static_cast<std::int64_t>(format) || bytes != captured_;
    capturedFormat_ = format;
    captured_ = std::move(bytes);
    return fresh;
}

void TClipboardManager::ReadSourceURL() {
    // Cleared first, so that content without HTML leaves both empty and not with the values of the
    // clip before.
    rawHtml_.clear();
    sourceUrl_.clear();
    if (!HasFormat(html_) || !GetRawData(html_, rawHtml_))
        return;
    sourceUrl_ = ReadClipboardSourceUrl(rawHtml_);
}

// --- copying -----------------------------------------------------------------------------------

bool TClipboardManager::RenderInto(model::TDoc& source, model::TDoc& copy, const model::DocRange* range,
                                   std::uint32_t format, std::string& bytes) {
    bytes.clear();
    // Asked of the source, because copy may be a scratch document that does not have the user's
    // selection.
    const int tableKind = source.HasSelection() && source.IsCellSelection(*source.selection)
                              ? editing::GetTableSelectionKind(source)
                              : 0;
    // Writes copy into memory in the given format; an empty string means failure. The options come
    // by value, so the changes here stay local. Without a range they keep their own extent.
    auto saveToMemory = [&](files::SaveOptions options) {
        TMemory memory;
        options.toMemory = true;
        options.memory = &memory;
        options.silent = true;
        options.clipboard = true;
        options.flags |= files::SaveFlag::Copy;
        if (range) {
            options.wholeDocument = false;
            options.range = *range;
        }
        options.tableSelectionKind = tableKind;
        if (files::SaveDocument(copy, options) != files::SaveResult::Ok)
            return std::string();
        return std::string(memory.View());
    };
    if (format == kCfUnicodeText || format == kCfText) {
        // When links are being copied, the text is their targets and not what the document shows,
        // one to a line. An address a.htm with the bookmark top becomes a.htm#top; null entries
        // are skipped.
        if (!hyperlinks_.empty()) {
            std::u16string text;
            for (model::TField* field : hyperlinks_) {
                if (!field)
                    continue;
                std::u16string address, bookmark;
                model::ParseHyperlinkArgs(field->instruction, address, bookmark);
                if (!text.empty())
                    text += u"\r\n";
                text += address;
                if (!bookmark.empty())
                    text += u"#" + bookmark;
            }
            bytes = format == kCfUnicodeText ? BytesOfWide(text) + std::string(2, '\0') : WideToUtf8(text) + '\0';
            return true;
        }
        files::SaveOptions options;
        options.format = model::DocFormat::PlainText;
        options.lineEnds = files::LineEnd::CrLf;
        options.textEncoding = format == kCfUnicodeText ? files::TextEncoding::Utf16Le : files::SystemTextEncoding();
        bytes = saveToMemory(options);
        if (bytes.empty())
            return false;
        // Clipboard text must end in a zero: two bytes for UTF-16, one for the other encodings.
        bytes.append(format == kCfUnicodeText ? 2 : 1, '\0');
        return true;
    }
    if (format == rtf_) {
        files::SaveOptions options;
        options.format = model::DocFormat::Rtf;
        // With only shapes selected there is no text range, so the flag tells the writer what to
        // take.
        if (!source.HasSelection() && !source.selectedShapes.empty())
            options.flags |= files::SaveFlag::ShapesOnly;
        bytes = saveToMemory(options);
        if (bytes.empty())
            return false;
        bytes += '\0';
        return true;
    }
    if (format == html_) {
        if (!files::FindHtmlWriter())
            return false;
        // The web page is written to a real file and read back, not saved to memory like the other
        // formats. The folder's name ends in a slash, which is cut off for creating it.
        const std::u16string folder = HtmlClipFolder();
        // Ours alone, inside the private temporary folder.
        if (!platform::CreatePrivateFolderW(folder.substr(0, folder.size() - 1).c_str()))
            return false;
        const std::u16string path = folder + u"clip.htm";
        files::SaveOptions options;
        options.format = model::DocFormat::Rtf;
        options.flags = files::SaveFlag::Html | files::SaveFlag::Copy;
        options.silent = true;
        options.clipboard = true;
        if (range) {
            options.wholeDocument = false;
            options.range = *range;
        }
        // Kept across the save to clip.htm, so the document has its own name afterwards whatever
        // the save does to it.
        const std::u16string name = copy.fileName;
        const bool written = files::SaveDocument(copy, options, path) == files::SaveResult::Ok;
        copy.fileName = name;
        std::string page;
        if (written && !ReadWholeFileW(path, page))
            page.clear();
        DeleteFileW(path.c_str());
        // A failed save or read leaves the page empty, and an empty page gives an empty block, so
        // all failures end in false here.
        bytes = MakeClipboardHtml(page);
        return !bytes.empty();
    }
    // Only the presence of these formats counts; the single byte is there because a block cannot
    // be empty.
    if (format == columnBlock_ || format == nonWholeWords_) {
        bytes.assign(1, '\1');
        return true;
    }
    if (format == tableSelectionType_) {
        bytes.assign(1, static_cast<char>(editing::GetTableSelectionKind(source)));
        return true;
    }
    if (format == kClipFormatLocale) {
        const std::uint32_t language = SingleLanguage(source);
        // Text in several languages offers no locale at all instead of a wrong one.
        if (language == 0)
            return false;
        bytes.clear();
        PutLe32(bytes, language);
        return true;
    }
    return false;
}

// Renders a single format on demand without touching the clipboard; an empty result means the
// format cannot be given.
std::string TClipboardManager::RenderFormat(model::TDoc& document, std::uint32_t format) {
    const bool shapesOnly = !document.HasSelection() && !document.selectedShapes.empty();
    if (IsPictureFormat(format)) {
        model::TDocGraphic* picture = CopiedPicture(document, shapesOnly);
        if (!picture)
            return {};
        // Called for its effect and not its value: it loads the picture, which has to happen
        // before the kind and the metafile are read.
        picture->NaturalWidth();
        if (format == kCfEnhMetafile || format == kCfMetafilePict)
            return picture->Kind() == model::GraphicKind::Metafile ? MetafileBytes(picture->Metafile()) : std::string();
        return PictureDib(*picture);
    }
    // Shapes on their own are served only by the picture formats above.
    if (!document.HasSelection())
        return {};
    // Declared out here so that the scratch document lives until RenderInto has finished with it.
    std::unique_ptr<TClippyBank> scratch;
    model::TDoc* copy = &document;
    model::DocRange range{};
    // The web-page writer writes a whole document: it is given a copy of the selection.
    if (RenderedDirectly(document) && format != html_) {
        range = CoveringRange(*document.selection);
    } else {
        scratch = ScratchCopy(document, range);
        copy = &scratch->Document();
    }
    std::string bytes;
    if (!RenderInto(document, *copy, &range, format, bytes))
        return {};
    return bytes;
}

namespace {

// Where the pixels of a packed DIB start: after the header, its colour masks and its colour
// table; 0 when the block is too short to hold them.
std::size_t DibBitsOffset(const std::string& dib) {
    if (dib.size() < sizeof(BITMAPINFOHEADER))
        return 0;
    BITMAPINFOHEADER header;
    // Copied into a structure of its own, as the string's bytes need not be aligned for one.
    std::memcpy(&header, dib.data(), sizeof header);
    std::size_t offset = header.biSize;
    // The three colour masks follow the header only when it is the 40-byte kind; longer headers
    // contain them.
    if (header.biCompression == BI_BITFIELDS && header.biSize == sizeof(BITMAPINFOHEADER))
        offset += 12;
    std::size_t colors = header.biClrUsed;
    // At 4 bits a count of 0 means 16 colours of 4 bytes, so the pixels start at 40 + 64 = 104. At
    // 24 bits there is no table and they start at 40.
    if (colors == 0 && header.biBitCount <= 8)
        colors = std::size_t{1} << header.biBitCount;
    offset += colors * sizeof(RGBQUAD);
    return offset < dib.size() ? offset : 0;
}

}  // namespace

// Sets medium only on success. The handle in it is a new one, which whoever receives the medium
// has to release.
bool TClipboardManager::RenderPicture(model::TDoc& document, std::uint32_t format, STGMEDIUM& medium) {
    if (format != kCfEnhMetafile && format != kCfBitmap)
        return false;
    const bool shapesOnly = !document.HasSelection() && !document.selectedShapes.empty();
    model::TDocGraphic* picture = CopiedPicture(document, shapesOnly);
    if (!picture)
        return false;
    picture->NaturalWidth();  // loads it
    if (format == kCfEnhMetafile && picture->Kind() == model::GraphicKind::Metafile && picture->Metafile()) {
        // A copy is given away, because the receiver destroys the handle and the document still
        // needs its own.
        HENHMETAFILE copy = CopyEnhMetaFileW(picture->Metafile(), nullptr);
        if (!copy)
            return false;
        medium = STGMEDIUM{};
        medium.tymed = TYMED_ENHMF;
        medium.hEnhMetaFile = copy;
        return true;
    }
    const std::string dib = PictureDib(*picture);
    const std::size_t bits = DibBitsOffset(dib);
    if (bits == 0)
        return false;
    // Points into dib, so that string must stay alive and unchanged until the drawing is done.
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    // A negative height marks a DIB stored from the top row down; only its size matters here.
    const int width = info->bmiHeader.biWidth, height = std::abs(info->bmiHeader.biHeight);
    if (format == kCfBitmap) {
        // The screen's device context decides the colour format of the new bitmap and is given
        // back at once, before the result is checked.
        HDC screen = GetDC(nullptr);
        HBITMAP bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, dib.data() + bits, info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        if (!bitmap)
            return false;
        medium = STGMEDIUM{};
        medium.tymed = TYMED_GDI;
        medium.hBitmap = bitmap;
        return true;
    }
    // A metafile that draws the pixels over the picture's natural size (hundredths of a millimetre).
    const int twipsWide = picture->NaturalWidth(), twipsHigh = picture->NaturalHeight();
    // There are 1440 twips and 2540 hundredths of a millimetre to the inch, so 2880 twips give
    // 5080. A picture without a natural size is taken at 96 pixels to the inch: 192 pixels give
    // 5080 too.
    const RECT frame{0, 0, twipsWide > 0 ? MulDiv(twipsWide, 2540, 1440) : MulDiv(width, 2540, 96),
                     twipsHigh > 0 ? MulDiv(twipsHigh, 2540, 1440) : MulDiv(height, 2540, 96)};
    HDC recorder = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    if (!recorder)
        return false;
    StretchDIBits(recorder, 0, 0, width, height, 0, 0, width, height, dib.data() + bits, info, DIB_RGB_COLORS, SRCCOPY);
    // Ends the recording and frees the recorder's device context as well, so no separate release
    // is needed.
    HENHMETAFILE metafile = CloseEnhMetaFile(recorder);
    if (!metafile)
        return false;
    medium = STGMEDIUM{};
    medium.tymed = TYMED_ENHMF;
    medium.hEnhMetaFile = metafile;
    return true;
}

bool TClipboardManager::CopyDocument(model::TDoc& document) {
    // Open must have succeeded on the system clipboard; a drop source cannot be written to.
    if (!openedClipboard_)
        return false;
    const bool shapesOnly = !document.HasSelection() && !document.selectedShapes.empty();
    if (!document.HasSelection() && !shapesOnly)
        return false;
    // One range is rendered from the document itself; several go through a scratch copy.
    std::unique_ptr<TClippyBank> scratch;
    model::TDoc* copy = &document;
    model::DocRange range{};
    // Stays null when only shapes are selected, and RenderInto then works without a range.
    const model::DocRange* rendered = nullptr;
    if (!shapesOnly) {
        if (RenderedDirectly(document)) {
            range = CoveringRange(*document.selection);
        } else {
            scratch = ScratchCopy(document, range);
            copy = &scratch->Document();
        }
        rendered = &range;
    }
    // Done only after the checks and the scratch copy, so a call with nothing to copy leaves the
    // old content alone. Emptying also makes our window the clipboard's owner, which
    // ContentFromEncryptedDocument relies on.
    EmptyClipboard();
    // The order counts: programs that read the clipboard commonly take the first format they
    // understand, so the richest come first.
    std::vector<std::uint32_t> list;
    if (!plainTextCopy_) {
        if (files::FindHtmlWriter())
            list.push_back(html_);
        list.push_back(rtf_);
    }
    // One picture goes as a picture (its metafile too when it is one); shapes alone as the
    // first shape's picture; anything else as text.
    model::TDocGraphic* picture = CopiedPicture(document, shapesOnly);
    if (picture) {
        picture->NaturalWidth();  // loads it
        if (picture->Kind() == model::GraphicKind::Metafile && picture->Metafile())
            list.push_back(kCfEnhMetafile);
        list.push_back(kCfDib);
    } else if (!shapesOnly) {
        list.push_back(kCfUnicodeText);
    }
    const model::TCompoundFragment& selection = *document.selection;
    // A column block also sets nonWhole below, as its edges can run through words.
    const bool columnBlock = selection.ColumnBlock != 0;
    if (columnBlock)
        list.push_back(columnBlock_);
    bool nonWhole = columnBlock || shapesOnly || picture || !document.IsSelectionOneRange();
    if (!nonWhole && document.HasSelection()) {
        // At this point the selection is known to be one range, so range 0 is all of it. From "cat
        // dog", copying "cat" is whole words, while copying "at" adds the mark.
        const model::DocRange& only = selection.GetRange(0);
        nonWhole = !AtWordBoundary(document, only.start) || !AtWordBoundary(document, only.end);
    }
    if (nonWhole)
        list.push_back(nonWholeWords_);
    if (!plainTextCopy_ && document.HasSelection() && document.IsCellSelection(selection))
        list.push_back(tableSelectionType_);
    // Offered only when RenderInto will be able to give it, which needs one language throughout.
    if (document.HasSelection() && SingleLanguage(document) != 0)
        list.push_back(kClipFormatLocale);

    bool any = false;
    // A format that cannot be made is left out and the rest still go; the result is true as soon
    // as one was placed.
    for (const std::uint32_t format : list) {
        if (format == kCfEnhMetafile) {
            // An accepted handle belongs to the clipboard from then on, so a copy is handed over
            // and not the document's own metafile.
            if (HENHMETAFILE copy = CopyEnhMetaFileW(picture->Metafile(), nullptr); copy && SetClipboardData(format, copy))
                any = true;
            continue;
        }
        if (format == kCfDib) {
            const std::string dib = PictureDib(*picture);
            if (HGLOBAL block = dib.empty() ? nullptr : GlobalFromBytes(dib); block && SetClipboardData(format, block))
                any = true;
            continue;
        }
        std::string bytes;
        // The web-page writer writes a whole document: it is given a copy of the selection.
        if (format == html_ && copy == &document && rendered) {
            model::DocRange pageRange{};
            const std::unique_ptr<TClippyBank> page = ScratchCopy(document, pageRange);
            if (!RenderInto(document, page->Document(), &pageRange, format, bytes) || bytes.empty())
                continue;
        } else if (!RenderInto(document, *copy, rendered, format, bytes) || bytes.empty()) {
            continue;
        }
        HGLOBAL block = GlobalFromBytes(bytes);
        if (block && SetClipboardData(format, block))
            any = true;
    }
    // Noted even when no format was placed, since the old content is gone by now. Later checks use
    // these two to tell where the content came from.
    lastCopiedFormat_ = document.documentFormat;
    lastCopyFromBank_ = document.Switch(model::DocSwitch::VodediDaru);
    return any;
}

void TClipboardManager::SetText(std::string_view text) {
    // Empty text leaves the clipboard's content as it is instead of clearing it.
    if (text.empty() || !openedClipboard_)
        return;
    EmptyClipboard();
    std::string bytes(text);
    bytes += '\0';
    if (HGLOBAL block = GlobalFromBytes(bytes))
        SetClipboardData(kCfText, block);
}

void TClipboardManager::SetWideText(std::u16string_view text) {
    if (text.empty() || !openedClipboard_)
        return;
    EmptyClipboard();
    // The units go in low byte first, and the two zero bytes added next end the text.
    std::string bytes = BytesOfWide(text);
    bytes.append(2, '\0');
    if (HGLOBAL block = GlobalFromBytes(bytes))
        SetClipboardData(kCfUnicodeText, block);
}

bool TClipboardManager::ContentFromEncryptedDocument() const {
    // Copying in another program changes the owner and so ends this state by itself. The window is
    // tested first, because a clipboard without an owner gives null and would equal a window not
    // yet set.
    return lastCopiedFormat_ == model::DocFormat::Encrypted && window_ && GetClipboardOwner() == window_;
}

// --- the history ---------------------------------------------------------------------------------

void TClipboardManager::AddHistoryItem() {
    // A limit of 0 or less switches the history off, and while collecting is on the clips go to
    // the Vodedi Daru instead.
    const int limit = Options().Histories;
    if (limit <= 0 || commands::Shell().Option(commands::CommandOption::VodediDaruCollects))
        return;
    // Text copied from an encrypted document never lands in a file.
    if (ContentFromEncryptedDocument())
        return;
    // From here on the item owns the temporary file, so the early returns below delete it again.
    auto item = std::make_unique<TClipHistoryItem>();
    item->file = MakeTempFileName(u".tmp");
    if (item->file.empty())
        return;
    std::uint32_t format = GetPasteFormat();
    std::string bytes;
    if (!GetDataWithFallback(format, bytes))
        return;
    item->format = static_cast<std::int32_t>(format);
    // Pictures are stored as complete BMP files, the form in which HistoryItem hands them to a
    // paste.
    if (format == kCfBitmap || format == kCfDib)
        bytes = BmpFileOfDib(bytes);
    WriteWholeFile(item->file, bytes);
    std::string text;
    // The caption comes from the Unicode text even when the item itself holds RTF or HTML, whose
    // markup would be unreadable in a list.
    if (HasFormat(kCfUnicodeText) && GetRawData(kCfUnicodeText, text))
        item->caption = TextHistoryCaption(editing::WideOfBytes(text), text.size());
    if (item->caption.empty()) {
        // Counts only clips without a text caption, and goes on after the history is cleared: the
        // third one, if a picture, is "Clip 3 (picture)".
        ++untitledCounter_;
        const bool picture = format == kCfBitmap || format == kCfDib || format == kCfEnhMetafile ||
                             HasFormat(kCfBitmap) || HasFormat(kCfDib);
        const std::string caption =
            "Clip " + std::to_string(untitledCounter_) + (picture ? " (picture)" : "");
        item->caption = Utf8ToWide(caption);
    }
    ReadSourceURL();
    item->rawHtml = std::move(rawHtml_);
    item->sourceUrl = std::move(sourceUrl_);
    // A string that was moved from may still hold something, so both are cleared explicitly.
    rawHtml_.clear();
    sourceUrl_.clear();
    // The newest stands first, so trimming takes the oldest from the end.
    history_.insert(history_.begin(), std::move(item));
    TrimHistory(limit);
}

// A negative limit counts as 0. Removing an item destroys it, and its file goes with it.
void TClipboardManager::TrimHistory(int limit) {
    const std::size_t keep = static_cast<std::size_t>(std::max(limit, 0));
    while (history_.size() > keep)
        history_.pop_back();
}

void TClipboardManager::ClearHistory() { history_.clear(); }

void TClipboardManager::PasteHistoryItem(int index) {
    if (index < 0 || index >= static_cast<int>(history_.size()))
        return;
    // While this is set, HistoryItem hands out the item's data, which is how the paste command
    // started below gets it.
    pasting_ = history_[static_cast<std::size_t>(index)].get();
    // Clears the pointer even when the command throws; left set, later pastes would go on taking
    // this item.
    struct Reset {
        TClipHistoryItem*& item;
        ~Reset() { item = nullptr; }
    } reset{pasting_};
    if (runCommand)
        runCommand(editing::PasteCommand::Paste);
    pasting_ = nullptr;
    // Taken out of its slot first, so that erasing destroys an empty pointer and not the item with
    // its file. Pasting index 2 of a, b, c, d gives c, a, b, d.
    auto item = std::move(history_[static_cast<std::size_t>(index)]);
    history_.erase(history_.begin() + index);
    history_.insert(history_.begin(), std::move(item));
}

// --- the Vodedi Daru and exit --------------------------------------------------------------------

TClippyBank& TClipboardManager::GetClippyBank() {
    // Created and loaded at the first use, so a session that does not need it does not read the
    // file.
    if (!bank_) {
        bank_ = std::make_unique<TClippyBank>(nullptr);
        bank_->LoadFromFile(GetClippyBankPath());
    }
    return *bank_;
}

// The slash at the end is part of the result: RenderInto appends the file name to it, and both
// users cut it off to name the folder.
std::u16string TClipboardManager::HtmlClipFolder() const { return GetTempFolder() + u"QilHTMLClip/"; }

// False means that the user cancelled and the program must stay open.
bool TClipboardManager::CanClose() {
    // Looks at bank_ directly, as GetClippyBank would load the document just to find it unchanged.
    if (bank_ && bank_->Document().Modified())
        bank_->Save();
    if (ContentFromEncryptedDocument()) {
        const int answer = ShowOptionalMessage(OptionalMessage(12).text, 3, 12);
        if (answer == 2)
            return false;
        // Answer 7 clears the clipboard, waiting up to ten seconds for it; any answer other than 2
        // and 7 leaves the content there. If it cannot be opened, closing goes on regardless.
        if (answer == 7 && Open(10000)) {
            if (openedClipboard_)
                EmptyClipboard();
            Close();
        }
    }
    const std::u16string folder = HtmlClipFolder();
    const std::u16string bare = folder.substr(0, folder.size() - 1);
    RemoveDirectoryW(bare.c_str());  // only an empty folder goes
    return true;
}

TClipboardManager& ClipboardManager() {
    if (!gManager)
        gManager = std::make_unique<TClipboardManager>();
    return *gManager;
}

// Lets callers ask without creating the manager, which ClipboardManager() would do.
bool ClipboardManagerExists() { return gManager != nullptr; }

void CreateClipboardManager() {
    if (!gManager)
        gManager = std::make_unique<TClipboardManager>();
}

void FreeClipboardManager() {
    // The paste code holds a plain pointer, so it is cleared before the manager is destroyed.
    // Another clipboard installed in the meantime is left in place.
    if (gManager && editing::CurrentPasteClipboard() == gManager.get())
        editing::SetPasteClipboard(nullptr);
    gManager.reset();
}

void InstallClipboardManager(HWND window) {
    CreateClipboardManager();
    // The window has to be set before the first copy: Open passes it to Windows, and ownership of
    // the clipboard is judged by it.
    gManager->SetWindow(window);
    editing::SetPasteClipboard(gManager.get());
    editing::SetActionRoutine(editing::EditAction::VodediDaruInsert, PasteVodediDaruAction);
}
