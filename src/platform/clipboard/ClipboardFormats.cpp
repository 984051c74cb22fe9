/*
 * Converts clipboard data between the handles programs hold, the byte forms the desktop exchanges,
 * and formats that can stand in for one another. Most conversions copy a block into a byte string,
 * work on that, and pack the result into a new block, so the input handle stays as it was and the
 * result is the caller's to free. RenderForDesktop chooses the way out by target, TakeFromDesktop
 * the way in, and Synthesize the step between two local formats. Failure shows as null, false or
 * an empty string. The state kept between calls is the PNG decoder, guarded by a mutex, and the
 * table of forms, built on first use.
 */
#include "platform/clipboard/ClipboardFormats.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/DragDrop.h"
#include "platform/Gdi.h"
#include "platform/Metafile.h"
#include "platform/Nls.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/PngWriter.h"
#include "platform/ServicePorts.h"

namespace platform::clipboard {
namespace {

// A DIB larger than this is refused on the way in (16384 × 16384 at 32 bits).
constexpr std::uint64_t kMaxDibBytes = std::uint64_t{1} << 30;

// Asks for the length first, then converts into a string of exactly that size. The input length is
// passed explicitly, so no terminator is added; UnicodeBlock adds it later. A failed conversion
// gives an empty string.
std::u16string Widen(std::string_view bytes, UINT page) {
    // The conversion call treats a zero length as an error, so empty text is answered here.
    if (bytes.empty())
        return {};
    int n = MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(std::max(n, 0)), u'\0');
    MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

// The reverse of Widen, with the same two calls. No flag is asked for when a character is missing
// from the page, so callers aren't told about lost characters.
std::string Narrow(std::u16string_view text, UINT page) {
    if (text.empty())
        return {};
    int n = WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Text blocks end at their first terminator, whatever size the block has.
std::u16string UnicodeOfBlock(HGLOBAL block) {
    std::string bytes = BlockBytes(block);
    // Halving the size drops an odd last byte, which can't be a whole UTF-16 unit.
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text.substr(0, text.find(u'\0'));
}

std::string AnsiOfBlock(HGLOBAL block) {
    std::string bytes = BlockBytes(block);
    return bytes.substr(0, bytes.find('\0'));
}

// The one extra unit stays zero and is the terminator that readers of CF_UNICODETEXT look for:
// "ab" makes a block of 6 bytes.
HGLOBAL UnicodeBlock(std::u16string_view text) {
    std::string bytes((text.size() + 1) * 2, '\0');
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return NewBlock(bytes);
}

HGLOBAL AnsiBlock(std::string_view text) {
    std::string bytes(text);
    bytes.push_back('\0');
    return NewBlock(bytes);
}

// Where a packed DIB's pixels start, and whether the header and pixels fit the block.
bool DibLayout(std::string_view dib, BITMAPINFOHEADER* header, size_t* bitsOffset) {
    if (dib.size() < sizeof(BITMAPINFOHEADER))
        return false;
    // Copied out because the bytes of a string view need not be aligned for the structure.
    std::memcpy(header, dib.data(), sizeof *header);
    // A negative height means rows stored top-down and is accepted. INT32_MIN is refused because
    // it has no positive counterpart in 32 bits.
    if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biSize > dib.size() || header->biWidth <= 0 ||
        header->biHeight == 0 || header->biHeight == INT32_MIN || header->biPlanes != 1)
        return false;
    int bits = header->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    if (header->biCompression != BI_RGB && header->biCompression != BI_BITFIELDS)
        return false;
    // Zero colours used means the full table at 8 bits and below (256 entries at 8 bits) and no
    // table above that. A count given for deeper images still takes up room before the pixels.
    std::uint64_t colors = header->biClrUsed ? header->biClrUsed : (bits <= 8 ? 1u << bits : 0);
    if (colors > 256 && bits <= 8)
        return false;
    // With a 40-byte header and 8 bits per pixel the pixels start at 40 + 256 * 4 = 1064. The sum
    // is done in 64 bits, so a huge colour count can't wrap round to a small offset.
    std::uint64_t offset = header->biSize + colors * 4;
    // The plain header is followed by three 4-byte colour masks. Larger headers hold the masks
    // inside themselves, so nothing is added for them.
    if (header->biCompression == BI_BITFIELDS && header->biSize == sizeof(BITMAPINFOHEADER))
        offset += 12;
    std::uint64_t rows = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(header->biHeight)));
    // Rows are padded to four bytes: a 24-bit row 3 pixels wide has 9 bytes of colour and takes
    // 12.
    std::uint64_t image = static_cast<std::uint64_t>(gdi::RowBytes(header->biWidth, bits, 4)) * rows;
    if (image > kMaxDibBytes || offset + image > dib.size())
        return false;
    *bitsOffset = static_cast<size_t>(offset);
    return true;
}

// Builds a device bitmap from a packed DIB, or returns null when DibLayout refuses it. The layout
// check has to come first, since CreateDIBitmap reads the colours and pixels through bare
// pointers. The caller deletes the bitmap.
HBITMAP BitmapFromDibBytes(std::string_view dib) {
    BITMAPINFOHEADER header;
    size_t offset = 0;
    if (!DibLayout(dib, &header, &offset))
        return nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBitmap(screen, &header, CBM_INIT, dib.data() + offset,
                                    reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// 24-bit bottom-up, the form every reader takes.
HGLOBAL DibFromBitmap(HBITMAP bitmap) {
    BITMAP info{};
    if (!GetObjectW(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return nullptr;
    BITMAPINFOHEADER header;
    header.biSize = sizeof header;
    header.biWidth = info.bmWidth;
    header.biHeight = info.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Checked against the limit before the buffer is allocated, so an enormous bitmap fails here
    // and not in the allocation.
    std::uint64_t image = static_cast<std::uint64_t>(gdi::RowBytes(info.bmWidth, 24, 4)) * info.bmHeight;
    if (image > kMaxDibBytes)
        return nullptr;
    header.biSizeImage = static_cast<DWORD>(image);
    std::string bytes(sizeof header + image, '\0');
    std::memcpy(bytes.data(), &header, sizeof header);
    HDC screen = GetDC(nullptr);
    // The header at the front of the buffer tells GetDIBits which layout to write, so it must be
    // copied in before this call. The positive height asks for bottom-up rows.
    int lines = GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), bytes.data() + sizeof header,
                          reinterpret_cast<BITMAPINFO*>(bytes.data()), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // Fewer lines than asked for means a partly filled picture, which is dropped.
    return lines == info.bmHeight ? NewBlock(bytes) : nullptr;
}

// Renders the enhanced metafile as old-style records and wraps the resulting handle in a
// METAFILEPICT block. The block then owns the metafile; FreeFormatData releases both.
HGLOBAL PictFromEnhMetafile(HENHMETAFILE emf) {
    ENHMETAHEADER header{};
    if (!GetEnhMetaFileHeader(emf, sizeof header, &header))
        return nullptr;
    HDC screen = GetDC(nullptr);
    UINT size = GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, screen);
    std::vector<BYTE> wmf(size);
    bool ok = size && GetWinMetaFileBits(emf, size, wmf.data(), MM_ANISOTROPIC, screen) == size;
    ReleaseDC(nullptr, screen);
    HMETAFILE hmf = ok ? SetMetaFileBitsEx(size, wmf.data()) : nullptr;
    if (!hmf)
        return nullptr;
    METAFILEPICT pict;
    pict.mm = MM_ANISOTROPIC;
    // The frame rectangle is in hundredths of a millimetre, the unit METAFILEPICT uses for its
    // extents, so the size carries over without scaling.
    pict.xExt = header.rclFrame.right - header.rclFrame.left;
    pict.yExt = header.rclFrame.bottom - header.rclFrame.top;
    pict.hMF = hmf;
    // Until the block exists nothing else refers to the metafile, so a failed allocation has to
    // delete it here.
    HGLOBAL block = NewBlock({reinterpret_cast<const char*>(&pict), sizeof pict});
    if (!block)
        DeleteMetaFile(hmf);
    return block;
}

bool ReadPict(HGLOBAL block, METAFILEPICT* pict) {
    std::string bytes = BlockBytes(block);
    if (bytes.size() < sizeof *pict)
        return false;
    std::memcpy(pict, bytes.data(), sizeof *pict);
    return true;
}

// The extents in the METAFILEPICT are passed along because the bare records don't carry the
// picture's physical size. The source block and its metafile stay with their owner.
HENHMETAFILE EnhMetafileFromPict(HGLOBAL block) {
    METAFILEPICT pict;
    if (!ReadPict(block, &pict))
        return nullptr;
    UINT size = GetMetaFileBitsEx(pict.hMF, 0, nullptr);
    std::vector<BYTE> wmf(size);
    if (!size || GetMetaFileBitsEx(pict.hMF, size, wmf.data()) != size)
        return nullptr;
    return SetWinMetaFileBits(size, wmf.data(), nullptr, &pict);
}

HMETAFILE CopyWinMetafile(HMETAFILE hmf) {
    UINT size = GetMetaFileBitsEx(hmf, 0, nullptr);
    std::vector<BYTE> wmf(size);
    if (!size || GetMetaFileBitsEx(hmf, size, wmf.data()) != size)
        return nullptr;
    return SetMetaFileBitsEx(size, wmf.data());
}

// Made on first use and never destroyed, so the lock can be taken at any point of startup or
// shutdown.
std::mutex& DecoderMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

PngDecoder& Decoder() {
    static auto* decoder = new PngDecoder;
    return *decoder;
}

// The header's offsets, as "Name:" followed by a number; −1 when absent.
long long HeaderNumber(std::string_view header, std::string_view name) {
    // The name is searched for with its colon and the digits must follow it directly;
    // "StartHTML:0000000105" gives 105. A written −1 comes back the same as an absent field, which
    // HtmlWithoutHeader relies on.
    size_t at = header.find(name);
    if (at == std::string_view::npos)
        return -1;
    at += name.size();
    long long value = 0;
    bool any = false, negative = at < header.size() && header[at] == '-';
    // Stopping once the value reaches 2^40 keeps the multiplication from overflowing. The result
    // is then far past any real text, so the caller's bounds check turns it down.
    for (at += negative; at < header.size() && header[at] >= '0' && header[at] <= '9' && value < (1LL << 40); ++at) {
        value = value * 10 + (header[at] - '0');
        any = true;
    }
    return any ? (negative ? -value : value) : -1;
}

size_t FindNoCase(std::string_view text, std::string_view what, size_t from = 0) {
    // The start is clamped to the text's size, so passing npos searches nothing and gives npos.
    auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                          what.begin(), what.end(), [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
    return it == text.end() ? std::string_view::npos : static_cast<size_t>(it - text.begin());
}

// A file:// URI's local path, percent escapes decoded; false for other schemes, other hosts
// and escapes that hide a NUL.
bool PathOfFileUri(std::string_view uri, std::string* path) {
    if (FindNoCase(uri, "file://") != 0)
        return false;
    std::string_view rest = uri.substr(7);
    // Nine characters are removed, not ten, so the slash that begins the path stays.
    if (FindNoCase(rest, "localhost/") == 0)
        rest.remove_prefix(9);
    if (rest.empty() || rest[0] != '/')
        return false;
    path->clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        unsigned escaped = 0;
        const char* digits = rest.data() + i + 1;
        // Both characters must be hex digits: "/a%20b" becomes "/a b". A malformed or cut-off
        // escape such as "%zz" is kept as it stands.
        if (rest[i] == '%' && i + 2 < rest.size() &&
            std::from_chars(digits, digits + 2, escaped, 16).ptr == digits + 2) {
            if (escaped == 0)
                return false;
            path->push_back(static_cast<char>(escaped));
            i += 2;
        } else {
            path->push_back(rest[i]);
        }
    }
    return true;
}

}  // namespace

// Copies out the whole block, including whatever follows a terminator. A block of size zero, or
// one that can't be locked, gives an empty string, so callers can't tell the two apart.
std::string BlockBytes(HGLOBAL block) {
    SIZE_T size = GlobalSize(block);
    const void* data = size ? GlobalLock(block) : nullptr;
    if (!data)
        return {};
    std::string bytes(static_cast<const char*>(data), size);
    GlobalUnlock(block);
    return bytes;
}

// The result is movable memory, as clipboard handles are expected to be, and belongs to the
// caller. Empty input skips the lock, since there is nothing to copy.
HGLOBAL NewBlock(std::string_view bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!block)
        return nullptr;
    if (!bytes.empty()) {
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    return block;
}

// How a handle is released depends on its format: GDI objects and enhanced metafiles have their
// own calls, and the rest is global memory. The format passed must be the one the handle was made
// for.
void FreeFormatData(UINT format, HANDLE data) {
    if (!data)
        return;
    switch (format) {
        case CF_BITMAP:
        case CF_PALETTE:
            DeleteObject(data);
            return;
        case CF_ENHMETAFILE:
            DeleteEnhMetaFile(static_cast<HENHMETAFILE>(data));
            return;
        // The metafile's handle is stored inside the block, so it is read and deleted before the
        // block is freed below.
        case CF_METAFILEPICT: {
            METAFILEPICT pict;
            if (ReadPict(data, &pict))
                DeleteMetaFile(pict.hMF);
            break;
        }
        default:
            break;
    }
    GlobalFree(data);
}

// Makes a deep copy by format, so that the copy and the original can each be freed with
// FreeFormatData. Null means there was nothing to copy or the copy failed.
HANDLE CopyFormatData(UINT format, HANDLE data) {
    if (!data)
        return nullptr;
    switch (format) {
        case CF_BITMAP:
            return CopyImage(data, IMAGE_BITMAP, 0, 0, 0);
        case CF_PALETTE: {
            PALETTEENTRY entries[256];
            UINT count = GetPaletteEntries(static_cast<HPALETTE>(data), 0, 256, entries);
            std::vector<BYTE> room(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
            auto* palette = reinterpret_cast<LOGPALETTE*>(room.data());
            palette->palVersion = 0x300;
            palette->palNumEntries = static_cast<WORD>(count);
            std::memcpy(palette->palPalEntry, entries, count * sizeof(PALETTEENTRY));
            return CreatePalette(palette);
        }
        case CF_ENHMETAFILE:
            return CopyEnhMetaFileW(static_cast<HENHMETAFILE>(data), nullptr);
        case CF_METAFILEPICT: {
            METAFILEPICT pict;
            // The handle in the local structure is replaced by a copy. Copying the block alone
            // would leave two blocks naming one metafile, and freeing both would delete it twice.
            if (!ReadPict(data, &pict) || !(pict.hMF = CopyWinMetafile(pict.hMF)))
                return nullptr;
            HGLOBAL block = NewBlock({reinterpret_cast<const char*>(&pict), sizeof pict});
            if (!block)
                DeleteMetaFile(pict.hMF);
            return block;
        }
        default:
            return NewBlock(BlockBytes(data));
    }
}

// Each pair here needs a matching branch in Synthesize, or the format would be listed and then
// read as null. Pairs point at each other, which doesn't loop because AddSynthesized walks only
// the entries present when it starts.
std::vector<UINT> SynthesizedFrom(UINT format) {
    switch (format) {
        case CF_TEXT:
            return {CF_UNICODETEXT, CF_LOCALE};
        case CF_UNICODETEXT:
            return {CF_TEXT, CF_LOCALE};
        case CF_BITMAP:
            return {CF_DIB};
        case CF_DIB:
            return {CF_BITMAP};
        case CF_ENHMETAFILE:
            return {CF_METAFILEPICT};
        case CF_METAFILEPICT:
            return {CF_ENHMETAFILE};
        default:
            return {};
    }
}

UINT CodePageOfLocale(HANDLE localeBlock) {
    std::string bytes = BlockBytes(localeBlock);
    if (bytes.size() >= 4) {
        LCID lcid;
        std::memcpy(&lcid, bytes.data(), 4);
        DWORD page = 0;
        // With LOCALE_RETURN_NUMBER the answer is a 4-byte number written into the text buffer,
        // hence the cast and the length of 2 UTF-16 units. Locales without an ANSI page answer 0
        // and fall through to the system's page.
        if (GetLocaleInfoW(lcid, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<char16_t*>(&page),
                           2) &&
            page && IsValidCodePage(page))
            return page;
    }
    return GetACP();
}

// Makes a new handle of the wanted format and leaves the source alone. The code page matters only
// between the two text formats. Null means the pair isn't supported or the conversion failed.
HANDLE Synthesize(UINT wanted, UINT source, HANDLE data, UINT codePage) {
    // The locale comes from the user's settings, not from the text, so this is answered before the
    // source format is looked at.
    if (wanted == CF_LOCALE) {
        LCID lcid = GetUserDefaultLCID();
        return NewBlock({reinterpret_cast<const char*>(&lcid), sizeof lcid});
    }
    if (wanted == CF_TEXT && source == CF_UNICODETEXT)
        return AnsiBlock(Narrow(UnicodeOfBlock(data), codePage));
    if (wanted == CF_UNICODETEXT && source == CF_TEXT)
        return UnicodeBlock(Widen(AnsiOfBlock(data), codePage));
    if (wanted == CF_DIB && source == CF_BITMAP)
        return DibFromBitmap(static_cast<HBITMAP>(data));
    if (wanted == CF_BITMAP && source == CF_DIB)
        return BitmapFromDibBytes(BlockBytes(data));
    if (wanted == CF_METAFILEPICT && source == CF_ENHMETAFILE)
        return PictFromEnhMetafile(static_cast<HENHMETAFILE>(data));
    if (wanted == CF_ENHMETAFILE && source == CF_METAFILEPICT)
        return EnhMetafileFromPict(data);
    return nullptr;
}

// ---- the desktop's forms ----

std::string HtmlWithHeader(std::string_view html, std::string_view sourceUrl) {
    std::string page(html);
    // Some browsers offer text/html as UTF-16 with a byte-order mark.
    if (page.size() >= 2 && static_cast<BYTE>(page[0]) == 0xFF && static_cast<BYTE>(page[1]) == 0xFE) {
        std::u16string wide((page.size() - 2) / 2, u'\0');
        std::memcpy(wide.data(), page.data() + 2, wide.size() * 2);
        page = Narrow(wide, CP_UTF8);
    }
    // Without markers or a body tag the whole page is the fragment. Both offsets count UTF-8 bytes
    // from the start of the page, so the UTF-16 conversion above has to be done first.
    size_t fragmentStart = 0, fragmentEnd = page.size();
    size_t startMark = page.find("<!--StartFragment-->"), endMark = page.find("<!--EndFragment-->");
    // The start marker is 20 characters long. An end marker that comes earlier than the end of the
    // start marker is ignored, and the body tag is tried instead.
    if (startMark != std::string::npos && endMark != std::string::npos && endMark >= startMark + 20) {
        fragmentStart = startMark + 20;
        fragmentEnd = endMark;
    } else if (size_t body = FindNoCase(page, "<body"); body != std::string::npos) {
        size_t open = page.find('>', body);
        // Searching from the tag's closing bracket finds the end that follows this body. For
        // "<body>Hi</body>" the fragment runs from 6 to 8.
        size_t close = FindNoCase(page, "</body", open);
        if (open != std::string::npos) {
            fragmentStart = open + 1;
            fragmentEnd = close == std::string::npos ? page.size() : close;
        }
    }
    // Cut at the first line break, so the address stays a single header line.
    std::string url(sourceUrl.substr(0, sourceUrl.find_first_of("\r\n")));
    auto header = [&](size_t base) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\n"
                      "EndFragment:%010zu\r\n",
                      base, base + page.size(), base + fragmentStart, base + fragmentEnd);
        std::string out = text;
        if (!url.empty())
            out += "SourceURL:" + url + "\r\n";
        return out;
    };
    // Offsets are padded to ten digits, so the header is as long with a base of 0 as with the real
    // one. Without an address it is 105 bytes, and "<body>Hi</body>" gets StartHTML 105, EndHTML
    // 120, StartFragment 111 and EndFragment 113.
    size_t base = header(0).size();
    return header(base) + page;
}

// Takes the page out of CF_HTML by the offsets in its header, falling back step by step when they
// are missing or wrong. Only the text before the first "<" is searched, so words in the page can't
// pass for header fields.
std::string HtmlWithoutHeader(std::string_view cfHtml) {
    size_t headerEnd = cfHtml.find('<');
    std::string_view header = cfHtml.substr(0, headerEnd);
    long long start = HeaderNumber(header, "StartHTML:"), end = HeaderNumber(header, "EndHTML:");
    // The whole page is preferred. If either of its offsets is absent or −1, both are taken from
    // the fragment, so the two pairs are never mixed.
    if (start < 0 || end < 0) {
        start = HeaderNumber(header, "StartFragment:");
        end = HeaderNumber(header, "EndFragment:");
    }
    // "Version:0.9" reads as 0, so a negative answer means the field isn't there.
    if (HeaderNumber(header, "Version:") < 0 && start < 0)
        return std::string(cfHtml);  // no header at all
    // With a header whose offsets don't fit the text, everything from the first tag on is used, or
    // nothing when there is no tag.
    if (start < 0 || end < start || static_cast<unsigned long long>(end) > cfHtml.size())
        return std::string(headerEnd == std::string_view::npos ? std::string_view{} : cfHtml.substr(headerEnd));
    return std::string(cfHtml.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

HGLOBAL LinkDescriptorFromMozUrl(std::string_view mozUrl) {
    // Mozilla writes "address\ntitle" in UTF-16.
    std::u16string wide(mozUrl.size() / 2, u'\0');
    std::memcpy(wide.data(), mozUrl.data(), wide.size() * 2);
    // Only the address is kept; the title after the line break is dropped.
    std::string address = Narrow(wide.substr(0, wide.find_first_of(u"\r\n")), CP_ACP);
    // One FILEDESCRIPTORA: flags, class id, size, point, attributes, three times, the size in
    // two halves, then the name (260 bytes).
    constexpr size_t kDescriptor = 4 + 16 + 8 + 8 + 4 + 3 * 8 + 4 + 4 + 260;
    constexpr DWORD kLinkFlag = 0x8000;
    // The name field has 260 bytes including its terminator, so the longest address that fits is
    // 259. A longer one is refused, since a shortened address would point elsewhere.
    if (address.empty() || address.size() >= 260)
        return nullptr;
    std::string block(4 + kDescriptor, '\0');
    DWORD items = 1;
    std::memcpy(block.data(), &items, 4);
    std::memcpy(block.data() + 4, &kLinkFlag, 4);
    // The descriptor is 332 bytes and follows the 4-byte count, so the name starts at 4 + 332 -
    // 260 = 76. The fields not written stay zero.
    std::memcpy(block.data() + 4 + kDescriptor - 260, address.data(), address.size());
    return NewBlock(block);
}

HGLOBAL DropFromPaths(const std::vector<std::u16string>& paths) {
    DROPFILES header;
    std::string bytes(sizeof header, '\0');
    std::memcpy(bytes.data(), &header, sizeof header);
    for (const std::u16string& path : paths)
        bytes.append(reinterpret_cast<const char*>(path.c_str()), (path.size() + 1) * 2);
    // Each path was added with its own terminator; one more ends the list, which is how readers
    // know where to stop.
    bytes.append(2, '\0');
    return NewBlock(bytes);
}

std::string UriListFromDrop(HGLOBAL drop) {
    std::string list;
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The first call returns the length without the terminator. The second is told one more,
        // and its terminator lands on the one the string already keeps.
        std::u16string path(DragQueryFileW(drop, i, nullptr, 0), u'\0');
        DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
        std::string uri = "file://";
        for (char c : Narrow(path, CP_UTF8)) {
            auto b = static_cast<unsigned char>(c);
            if (std::isalnum(b) || std::strchr("/-._~", c)) {
                uri.push_back(c);
            } else {
                char escape[4];
                std::snprintf(escape, sizeof escape, "%%%02X", b);
                uri += escape;
            }
        }
        list += uri + "\r\n";
    }
    return list;
}

// A list without a single usable local path gives null, not an empty drop.
HGLOBAL DropFromUriList(std::string_view uriList) {
    std::vector<std::u16string> paths = PathsFromUriList(uriList);
    return paths.empty() ? nullptr : DropFromPaths(paths);
}

// Reads one URI per line, in order, keeping duplicates. Lines that are empty, start with "#" or
// don't name a local file are skipped without failing the rest.
std::vector<std::u16string> PathsFromUriList(std::string_view uriList) {
    std::vector<std::u16string> paths;
    while (!uriList.empty()) {
        size_t end = uriList.find('\n');
        std::string_view line = uriList.substr(0, end);
        uriList.remove_prefix(end == std::string_view::npos ? uriList.size() : end + 1);
        // Lines normally end in CR LF and only the LF was cut off; a CR left behind would become
        // part of the file name.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        std::string path;
        if (!line.empty() && line[0] != '#' && PathOfFileUri(line, &path))
            paths.push_back(Widen(path, CP_UTF8));
    }
    return paths;
}

// Goes through a temporary bitmap, which is deleted only after the encoder is done with it.
// Unreadable input gives an empty string, which makes RenderForDesktop return false.
std::string PngFromDib(HGLOBAL dib) {
    HBITMAP bitmap = BitmapFromDibBytes(BlockBytes(dib));
    auto object = gdi::GetBitmap(bitmap);
    std::string png = object ? gdi::EncodePng(*object) : std::string();
    if (bitmap)
        DeleteObject(bitmap);
    return png;
}

// Installs a decoder and hands back the previous one, so a caller can restore it. An empty one
// turns PNG reading off.
PngDecoder SetPngDecoder(PngDecoder decoder) {
    std::lock_guard lock(DecoderMutex());
    return std::exchange(Decoder(), std::move(decoder));
}
QUILLORA_SERVICE_PORT(SetPngDecoder, Decoder() != nullptr);

HGLOBAL DibFromPng(std::string_view png) {
    PngDecoder decoder;
    {
        std::lock_guard lock(DecoderMutex());
        // The decoder is copied under the lock and run after the lock is released, so a slow image
        // doesn't hold up SetPngDecoder, and a change meanwhile doesn't affect this call.
        decoder = Decoder();
    }
    std::string dib;
    BITMAPINFOHEADER header;
    size_t offset = 0;
    // The decoder's output must pass the same layout check as any other DIB before it becomes
    // clipboard data.
    if (!decoder || !decoder(png, &dib) || !DibLayout(dib, &header, &offset))
        return nullptr;
    return NewBlock(dib);
}

HGLOBAL DibFromBmpFile(std::string_view bmp) {
    constexpr size_t kFileHeader = 14;
    if (bmp.size() < kFileHeader + sizeof(BITMAPINFOHEADER) || bmp[0] != 'B' || bmp[1] != 'M')
        return nullptr;
    DWORD bitsAt = 0;
    // Bytes 10 to 13 of a BMP file say where the pixels start, counted from the start of the file
    // and not from the info header.
    std::memcpy(&bitsAt, bmp.data() + 10, 4);
    std::string_view info = bmp.substr(kFileHeader);
    BITMAPINFOHEADER header;
    size_t offset = 0;
    // The header and colours as they stand, then the pixels from where the file says they are.
    if (bitsAt < kFileHeader || bitsAt > bmp.size() || !DibLayout(info, &header, &offset) ||
        offset > bitsAt - kFileHeader)
        return nullptr;
    // A packed DIB has no field for the pixels' position, so any gap in the file is closed. For a
    // 24-bit image with its pixels at 70, the 40 header bytes are kept, file bytes 54 to 69 are
    // dropped and the rest follows.
    std::string dib(info.substr(0, offset));
    dib.append(bmp.substr(bitsAt));
    // Checked again because the first check counted the gap as pixels; without it the remaining
    // bytes may be too few.
    if (!DibLayout(dib, &header, &offset))
        return nullptr;
    return NewBlock(dib);
}

// Order matters: FormsOffered takes the first target on offer for each format, so UTF8_STRING wins
// over STRING and PNG over BMP. Rows marked false are read from other programs but not published.
// Clipboard entries keep pointers into this vector, so it must not change once built.
const std::vector<DesktopForm>& DesktopForms() {
    static const std::vector<DesktopForm> forms = [] {
        UINT rtf = RegisterClipboardFormatW(u"Rich Text Format");
        UINT html = RegisterClipboardFormatW(u"HTML Format");
        return std::vector<DesktopForm>{
            {CF_UNICODETEXT, "UTF8_STRING"},
            {CF_UNICODETEXT, "text/plain;charset=utf-8"},
            {CF_UNICODETEXT, "STRING"},
            {CF_UNICODETEXT, "TEXT", false},
            {CF_UNICODETEXT, "text/plain", false},
            {rtf, "text/rtf"},
            {rtf, "application/rtf", false},
            {html, "text/html"},
            {CF_DIB, "image/png"},
            {CF_DIB, "image/bmp", false},
            {CF_HDROP, "text/uri-list"},
            {RegisterClipboardFormatW(u"FileGroupDescriptor"), "text/x-moz-url", false},
            {RegisterClipboardFormatW(u"Column Block"), "application/x-quillora-column-block"},
            {RegisterClipboardFormatW(u"Table Selection Type"), "application/x-quillora-table-selection-type"},
            {RegisterClipboardFormatW(u"Non-whole Words"), "application/x-quillora-non-whole-words"},
            {CF_LOCALE, "application/x-quillora-locale"},
            {CF_ENHMETAFILE, "image/x-emf"},
        };
    }();
    return forms;
}

// Returns false when there are no bytes, and PublishToDesktop then leaves the target out. The
// handle is only read and stays with the clipboard.
bool RenderForDesktop(const DesktopForm& form, HANDLE data, std::string* bytes) {
    std::string_view target = form.target;
    if (form.format == CF_UNICODETEXT) {
        // X's STRING is Latin-1; its superset 1252 keeps the quotes and dashes.
        *bytes = Narrow(UnicodeOfBlock(data), target == "STRING" ? 1252 : CP_UTF8);
    } else if (target == "text/html") {
        *bytes = HtmlWithoutHeader(AnsiOfBlock(data));
    } else if (target == "text/rtf") {
        *bytes = AnsiOfBlock(data);
    } else if (form.format == CF_DIB) {
        *bytes = PngFromDib(data);
    } else if (form.format == CF_HDROP) {
        *bytes = UriListFromDrop(data);
    } else if (form.format == CF_ENHMETAFILE) {
        // The first call only reports the size and the second fills the buffer. A size of zero
        // leaves it empty, and the function returns false.
        bytes->assign(GetEnhMetaFileBits(static_cast<HENHMETAFILE>(data), 0, nullptr), '\0');
        GetEnhMetaFileBits(static_cast<HENHMETAFILE>(data), static_cast<UINT>(bytes->size()),
                           reinterpret_cast<BYTE*>(bytes->data()));
    } else {
        *bytes = BlockBytes(data);
    }
    return !bytes->empty();
}

// The counterpart of RenderForDesktop: turns a target's bytes into a new handle of the form's
// format, which the caller owns. Null means the bytes couldn't be converted. The source address is
// used for HTML alone.
HANDLE TakeFromDesktop(const DesktopForm& form, std::string_view bytes, std::string_view sourceUrl) {
    std::string_view target = form.target;
    if (form.format == CF_UNICODETEXT) {
        // The same page as on the way out, so text published as STRING reads back unchanged.
        UINT page = target == "STRING" ? 1252 : CP_UTF8;
        return UnicodeBlock(Widen(bytes.substr(0, bytes.find('\0')), page));
    }
    // HTML isn't cut at the first zero byte as plain text and RTF are, because it may be UTF-16,
    // where ordinary letters contain zero bytes.
    if (target == "text/html")
        return AnsiBlock(HtmlWithHeader(bytes, sourceUrl));
    if (target == "text/rtf" || target == "application/rtf")
        return AnsiBlock(bytes.substr(0, bytes.find('\0')));
    if (target == "image/png")
        return DibFromPng(bytes);
    if (target == "image/bmp")
        return DibFromBmpFile(bytes);
    if (form.format == CF_HDROP)
        return DropFromUriList(bytes);
    if (target == "text/x-moz-url")
        return LinkDescriptorFromMozUrl(bytes);
    if (form.format == CF_ENHMETAFILE)
        return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
    // The remaining targets carry the block's bytes unchanged in both directions.
    return NewBlock(bytes);
}

}  // namespace platform::clipboard
