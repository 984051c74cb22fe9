// The in-process clipboard and global memory: formats round-trip byte for byte, relatives are
// converted on read, the sequence number and the viewer chain follow each session.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "WindowSpy.h"
#include "platform/Clipboard.h"
#include "platform/DragDrop.h"
#include "platform/Gdi.h"
#include "platform/Metafile.h"
#include "platform/clipboard/ClipboardFormats.h"

#include <zlib.h>

namespace window_tests {
namespace {

using platform::clipboard::BlockBytes;
using platform::clipboard::NewBlock;

TEST(GlobalMemoryTest, FixedAndMovableBlocks) {
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 8);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed block's handle is its address
    EXPECT_EQ(GlobalSize(fixed), 8u);

    // GHND combines movable with zero-initialised, which is why the four bytes are expected to be
    // zero before anything is written.
    HGLOBAL movable = GlobalAlloc(GHND, 4);
    ASSERT_TRUE(movable);
    auto* bytes = static_cast<BYTE*>(GlobalLock(movable));
    ASSERT_TRUE(bytes);
    EXPECT_NE(static_cast<void*>(bytes), movable);
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);
    std::memcpy(bytes, "abcd", 4);
    EXPECT_EQ(GlobalHandle(bytes), movable);
    // GlobalUnlock returns FALSE once the lock count reaches zero, so after the single lock above
    // FALSE means success.
    EXPECT_FALSE(GlobalUnlock(movable));
    // Growing from 4 to 6 bytes must keep the handle and the contents; the two new bytes are
    // expected to read as zero.
    EXPECT_EQ(GlobalReAlloc(movable, 6, GMEM_MOVEABLE), movable);
    EXPECT_EQ(BlockBytes(movable), std::string("abcd\0\0", 6));

    EXPECT_EQ(GlobalFree(movable), nullptr);
    EXPECT_EQ(GlobalFree(fixed), nullptr);
    // Freed handles fail for good.
    EXPECT_EQ(GlobalLock(movable), nullptr);
    EXPECT_EQ(GlobalSize(fixed), 0u);
    // GlobalFree returns null on success and the handle itself on failure, so a second free hands
    // the same handle back.
    EXPECT_EQ(GlobalFree(movable), movable);
}

// Fixture with a top-level window that owns the clipboard sessions. Copy and Read each run a
// complete session from open to close; tests that need a clipboard handle itself open the
// clipboard on their own, because such a handle belongs to the clipboard and is examined while the
// session lasts.
class ClipboardTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        owner = TopLevel();
    }
    // One session that empties the clipboard and sets the formats.
    void Copy(std::initializer_list<std::pair<UINT, HANDLE>> formats) {
        // Once SetClipboardData succeeds, the clipboard owns the handle, so callers pass fresh
        // blocks and do not free them. An empty list just empties the clipboard. The assertions
        // leave only this helper, not the calling test.
        ASSERT_TRUE(OpenClipboard(owner));
        ASSERT_TRUE(EmptyClipboard());
        for (auto [format, data] : formats)
            ASSERT_EQ(SetClipboardData(format, data), data);
        ASSERT_TRUE(CloseClipboard());
    }
    std::string Read(UINT format) {
        EXPECT_TRUE(OpenClipboard(owner));
        // The bytes are copied out before the clipboard closes, as the block is not the caller's
        // to keep.
        std::string bytes = BlockBytes(GetClipboardData(format));
        CloseClipboard();
        return bytes;
    }
    static HBITMAP TwoByTwo() {
        // Each value is 0x00RRGGBB: red and green in the top row, blue and white in the bottom
        // row. Four different colours let a test notice flipped rows, swapped columns or exchanged
        // channels.
        const DWORD pixels[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 2;
        // A negative height means the rows are given from the top down, so the first two pixels
        // are the upper row.
        info.bmiHeader.biHeight = -2;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        HDC screen = GetDC(nullptr);
        HBITMAP bitmap = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, pixels, &info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        return bitmap;
    }
    static HENHMETAFILE Picture() {
        // The frame is in hundredths of a millimetre, so the picture is 20 mm by 10 mm. The tests
        // look for the width of 2000 again after conversion.
        RECT frame{0, 0, 2000, 1000};
        HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
        Rectangle(dc, 10, 10, 50, 30);
        return CloseEnhMetaFile(dc);
    }

    HWND owner = nullptr;
};

// Gives the UTF-16 code units as raw bytes plus a two-byte terminator, the layout of
// CF_UNICODETEXT. The five letters of "Grüße" make 12 bytes.
std::string Utf16Bytes(std::u16string_view text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2) + std::string(2, '\0');
}

TEST_F(ClipboardTest, EveryMemoryFormatRoundTripsItsBytes) {
    char library[32];
    std::snprintf(library, sizeof library, "QILCLIPLIB%d", 4242);
    // Lengths are spelled out where the data holds zero bytes, since a plain literal would end at
    // the first one. The CF_LOCALE entry is the little-endian LCID 0x0407.
    const std::pair<UINT, std::string> table[] = {
        {CF_TEXT, std::string("plain\0", 6)},
        {CF_UNICODETEXT, Utf16Bytes(u"Grüße")},
        {CF_DIB, std::string(40, '\x01')},
        {CF_LOCALE, std::string("\x07\x04\0\0", 4)},
        {RegisterClipboardFormatW(u"Rich Text Format"), "{\\rtf1 x}"},
        {RegisterClipboardFormatW(u"HTML Format"), "Version:0.9\r\n<b>x</b>"},
        {RegisterClipboardFormatW(u"Column Block"), std::string("\x02\0\0\0", 4)},
        {RegisterClipboardFormatW(u"Table Selection Type"), std::string(1, '\x03')},
        {RegisterClipboardFormatW(u"Non-whole Words"), std::string(1, '\x01')},
        {RegisterClipboardFormatA(library), "clip"},
    };
    for (const auto& [format, bytes] : table) {
        SCOPED_TRACE(format);
        // Each Copy empties the clipboard first, so every format is tested alone and cannot be
        // satisfied by the one before it.
        Copy({{format, NewBlock(bytes)}});
        EXPECT_TRUE(IsClipboardFormatAvailable(format));
        EXPECT_EQ(Read(format), bytes);
    }
    // Registered names come back as given and compare without case.
    char16_t name[64];
    // The upper-case spelling comes second, so it must find the existing format, and the name read
    // back is the spelling registered first.
    UINT rtf = RegisterClipboardFormatW(u"RICH TEXT FORMAT");
    EXPECT_EQ(rtf, RegisterClipboardFormatW(u"Rich Text Format"));
    ASSERT_GT(GetClipboardFormatNameW(rtf, name, 64), 0);
    EXPECT_EQ(std::u16string(name), u"Rich Text Format");
    // Registered formats have numbers from 0xC000 up, clear of the predefined CF_ values.
    EXPECT_GE(rtf, 0xC000u);
}

TEST_F(ClipboardTest, HandleFormatsAreOwnedAndRead) {
    HBITMAP bitmap = TwoByTwo();
    HENHMETAFILE picture = Picture();
    // The size is noted before the clipboard takes the picture, to show below that the handover
    // leaves its contents alone.
    UINT emfSize = GetEnhMetaFileBits(picture, 0, nullptr);
    Copy({{CF_BITMAP, bitmap}, {CF_ENHMETAFILE, picture}});
    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_EQ(GetClipboardData(CF_BITMAP), bitmap);
    EXPECT_EQ(GetClipboardData(CF_ENHMETAFILE), picture);
    EXPECT_EQ(GetEnhMetaFileBits(picture, 0, nullptr), emfSize);

    // The relatives: a DIB of the bitmap's pixels, a Windows metafile of the picture.
    std::string dib = BlockBytes(GetClipboardData(CF_DIB));
    // A 40-byte header and two rows: two pixels of 3 bytes make 6, padded to a multiple of four
    // gives 8, so 16 bytes of pixels.
    ASSERT_GE(dib.size(), 40u + 16u);
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    EXPECT_EQ(header.biWidth, 2);
    EXPECT_EQ(header.biHeight, 2);
    EXPECT_EQ(header.biBitCount, 24);
    // Bottom-up: the last row first; blue, green, red bytes.
    EXPECT_EQ(dib.substr(40, 6), std::string("\xFF\0\0\xFF\xFF\xFF", 6));
    // The second stored row starts at 40 + 8 = 48 and is the top row of the image: red, then
    // green.
    EXPECT_EQ(dib.substr(48, 6), std::string("\0\0\xFF\0\xFF\0", 6));

    HGLOBAL pictBlock = GetClipboardData(CF_METAFILEPICT);
    ASSERT_TRUE(pictBlock);
    METAFILEPICT pict;
    // The block is copied into a local struct rather than cast, which avoids any question of
    // alignment.
    std::memcpy(&pict, BlockBytes(pictBlock).data(), sizeof pict);
    EXPECT_EQ(pict.mm, MM_ANISOTROPIC);
    // For MM_ANISOTROPIC the extents are in hundredths of a millimetre, so the width equals that
    // of the picture's frame.
    EXPECT_EQ(pict.xExt, 2000);
    // A Windows metafile header alone takes 18 bytes; more than that means records follow it.
    EXPECT_GT(GetMetaFileBitsEx(pict.hMF, 0, nullptr), 18u);
    ASSERT_TRUE(CloseClipboard());

    // Emptying frees what the clipboard owned.
    Copy({});
    BITMAP info;
    // Both calls return 0 for a handle that no longer exists, which shows that the objects went
    // with the session that owned them.
    EXPECT_EQ(GetObjectW(bitmap, sizeof info, &info), 0);
    EXPECT_EQ(GetEnhMetaFileBits(picture, 0, nullptr), 0u);
}

TEST_F(ClipboardTest, RelativesAreMadeOnRead) {
    // CF_TEXT from Unicode text through the ANSI page of the user's language (1252 here).
    Copy({{CF_UNICODETEXT, NewBlock(Utf16Bytes(u"Grüße"))}});
    EXPECT_EQ(Read(CF_TEXT), std::string("Gr\xFC\xDF" "e\0", 6));
    // Only Unicode text was set, yet a locale is on offer as well, because it is made for text
    // that comes without one.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_LOCALE));
    LCID lcid = 0;
    std::memcpy(&lcid, Read(CF_LOCALE).data(), 4);
    EXPECT_EQ(lcid, 1033u);

    // And back, through the page of the text's own locale: Russian makes 1251.
    LCID russian = 0x0419;
    // The locale is set in the same session as the text. The bytes CF F0 E8 are "При" in page 1251
    // but other letters in 1252, so the result shows which page was used.
    Copy({{CF_TEXT, NewBlock(std::string("\xCF\xF0\xE8\0", 4))},
          {CF_LOCALE, NewBlock(std::string(reinterpret_cast<const char*>(&russian), 4))}});
    EXPECT_EQ(Read(CF_UNICODETEXT), Utf16Bytes(u"При"));

    // A bitmap from a DIB, and a picture from a Windows metafile.
    HBITMAP source = TwoByTwo();
    Copy({{CF_BITMAP, source}});
    std::string dib = Read(CF_DIB);
    // The DIB bytes go back as the only format, so the bitmap read next must be built from them
    // and cannot be the original.
    Copy({{CF_DIB, NewBlock(dib)}});
    ASSERT_TRUE(OpenClipboard(owner));
    auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_TRUE(bitmap);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // With the rows upside down this pixel would be blue instead of red, and the one at (1, 1)
    // green instead of white.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    // The bitmap belongs to the clipboard, so it is taken out of the DC before the DC goes and
    // before a later session frees it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ASSERT_TRUE(CloseClipboard());

    Copy({{CF_ENHMETAFILE, Picture()}});
    ASSERT_TRUE(OpenClipboard(owner));
    // The next Copy empties the clipboard and frees the metafile there, so a separate copy is made
    // for setting again.
    HANDLE pict = platform::clipboard::CopyFormatData(CF_METAFILEPICT, GetClipboardData(CF_METAFILEPICT));
    ASSERT_TRUE(CloseClipboard());
    Copy({{CF_METAFILEPICT, pict}});
    ASSERT_TRUE(OpenClipboard(owner));
    auto emf = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
    ENHMETAHEADER header{};
    ASSERT_TRUE(GetEnhMetaFileHeader(emf, sizeof header, &header));
    // The size passes through rounding on its way to a Windows metafile and back, so 0.3 mm of
    // difference is allowed.
    EXPECT_NEAR(header.rclFrame.right - header.rclFrame.left, 2000, 30);
    ASSERT_TRUE(CloseClipboard());

    // A DIB whose pixels run past its block is not turned into a bitmap.
    std::string broken = dib.substr(0, 44);
    Copy({{CF_DIB, NewBlock(broken)}});
    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
    ASSERT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, SessionsOwnersAndErrors) {
    // The number is compared with its value at the start, since earlier tests in the same process
    // may have raised it.
    DWORD before = GetClipboardSequenceNumber();
    Copy({{CF_TEXT, NewBlock(std::string("a\0", 2))}, {CF_UNICODETEXT, NewBlock(Utf16Bytes(u"a"))}});
    EXPECT_EQ(GetClipboardSequenceNumber(), before + 1);  // once per session, not per format
    EXPECT_EQ(GetClipboardOwner(), owner);
    // Reading leaves the number alone.
    Read(CF_TEXT);
    EXPECT_EQ(GetClipboardSequenceNumber(), before + 1);

    // The real formats in the order set, then the relatives.
    ASSERT_TRUE(OpenClipboard(owner));
    std::vector<UINT> formats;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
        formats.push_back(f);
    // CF_LOCALE was not set by Copy; it is the relative made for the text, and so comes last.
    EXPECT_EQ(formats, (std::vector<UINT>{CF_TEXT, CF_UNICODETEXT, CF_LOCALE}));
    // Another thread cannot open it meanwhile.
    BOOL opened = TRUE;
    DWORD error = 0;
    std::thread([&] {
        opened = OpenClipboard(nullptr);
        // The last error is kept per thread, so it must be read inside the thread that failed. The
        // join right after makes both locals ready to check.
        error = GetLastError();
    }).join();
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(CloseClipboard());

    // Calls that need the clipboard open fail without it.
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_EQ(SetClipboardData(CF_TEXT, NewBlock("x")), nullptr);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);

    // The owner hears WM_DESTROYCLIPBOARD when another empties it; a gone owner is none.
    HWND other = TopLevel();
    // Messages from the earlier sessions are dropped, so the count below covers only the takeover
    // by the other window.
    spy().log.clear();
    ASSERT_TRUE(OpenClipboard(other));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(spy().Messages(owner, {WM_DESTROYCLIPBOARD}).size(), 1u);
    EXPECT_EQ(GetClipboardOwner(), other);
    DestroyWindow(other);
    EXPECT_EQ(GetClipboardOwner(), nullptr);
}

TEST_F(ClipboardTest, ViewerChainHearsEachCopy) {
    HWND first = TopLevel(), second = TopLevel();
    // SetClipboardViewer puts the window at the head and returns the former head, which the new
    // viewer must remember. After both calls the chain runs from second to first.
    HWND nextOfFirst = SetClipboardViewer(first);
    EXPECT_EQ(nextOfFirst, nullptr);
    HWND nextOfSecond = SetClipboardViewer(second);
    EXPECT_EQ(nextOfSecond, first);
    // Each viewer passes WM_DRAWCLIPBOARD and WM_CHANGECBCHAIN on, as the Parts' viewers do.
    spy().react = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        // A reference, so that the chain change below updates the test's own variable, which is
        // checked later.
        HWND& next = hwnd == second ? nextOfSecond : nextOfFirst;
        if (msg == WM_DRAWCLIPBOARD && next)
            SendMessageW(next, msg, wParam, lParam);
        // The wParam is the leaving window and the lParam the one after it. The viewer whose next
        // window is leaving relinks past it; any other viewer passes the message along.
        if (msg == WM_CHANGECBCHAIN) {
            if (reinterpret_cast<HWND>(wParam) == next)
                next = reinterpret_cast<HWND>(lParam);
            else if (next)
                SendMessageW(next, msg, wParam, lParam);
            return 0;
        }
        return std::nullopt;
    };
    spy().log.clear();
    Copy({{CF_UNICODETEXT, NewBlock(Utf16Bytes(u"x"))}});
    EXPECT_EQ(spy().Messages(second, {WM_DRAWCLIPBOARD}).size(), 1u);
    // The clipboard notifies only the head of the chain, so the first viewer hears of the copy
    // because the second forwards it.
    EXPECT_EQ(spy().Messages(first, {WM_DRAWCLIPBOARD}).size(), 1u);
    Read(CF_UNICODETEXT);  // reading tells no one
    EXPECT_EQ(spy().Messages(second, {WM_DRAWCLIPBOARD}).size(), 1u);

    // The first viewer leaves: the second is told and skips it from then on.
    ChangeClipboardChain(first, nullptr);
    auto told = spy().Of(second, WM_CHANGECBCHAIN);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(told[0].wParam), first);
    // The first viewer was the end of the chain, so the second now has nothing after it.
    EXPECT_EQ(nextOfSecond, nullptr);
    spy().log.clear();
    Copy({{CF_UNICODETEXT, NewBlock(Utf16Bytes(u"y"))}});
    EXPECT_EQ(spy().Messages(second, {WM_DRAWCLIPBOARD}).size(), 1u);
    EXPECT_TRUE(spy().Messages(first, {WM_DRAWCLIPBOARD}).empty());

    // The head leaving makes its next the head, with no message.
    ChangeClipboardChain(second, nullptr);
    EXPECT_EQ(GetClipboardViewer(), nullptr);
}

TEST(ClipboardFormsTest, HtmlHeaderFramesThePage) {
    std::string page = "<html><body><b>bold</b></body></html>";
    std::string cf = platform::clipboard::HtmlWithHeader(page, "https://example.org/a");
    // Reads the decimal number after a header field, or gives -1 when the field is absent. The
    // offsets count bytes from the start of the whole text, header included, so they index cf
    // directly.
    auto number = [&](const char* name) {
        size_t at = cf.find(name);
        return at == std::string::npos ? -1L : std::stol(cf.substr(at + std::strlen(name)));
    };
    long start = number("StartHTML:"), end = number("EndHTML:");
    EXPECT_EQ(cf.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)), page);
    long fragmentStart = number("StartFragment:"), fragmentEnd = number("EndFragment:");
    EXPECT_EQ(cf.substr(static_cast<size_t>(fragmentStart), static_cast<size_t>(fragmentEnd - fragmentStart)),
              "<b>bold</b>");
    EXPECT_NE(cf.find("SourceURL:https://example.org/a\r\n"), std::string::npos);
    // Stripping the header must give back exactly the page that was framed, without the header's
    // own lines.
    EXPECT_EQ(platform::clipboard::HtmlWithoutHeader(cf), page);
    // Headers lying about their offsets give what follows them, never bytes outside.
    EXPECT_EQ(platform::clipboard::HtmlWithoutHeader("Version:0.9\r\nStartHTML:5\r\nEndHTML:99999\r\n<p>x</p>"),
              "<p>x</p>");
}

TEST(ClipboardFormsTest, DraggedLinksBecomeOneLinkDescriptor) {
    std::u16string moz = u"https://example.org/page\nThe page";
    // The input is UTF-16 text handed over as raw bytes: the address, a newline, then the title.
    // The length is therefore twice the number of units.
    HGLOBAL block = platform::clipboard::LinkDescriptorFromMozUrl(
        {reinterpret_cast<const char*>(moz.data()), moz.size() * 2});
    ASSERT_TRUE(block);
    std::string bytes = BlockBytes(block);
    // A 4-byte item count is followed by one 332-byte FILEDESCRIPTORA.
    ASSERT_EQ(bytes.size(), 4u + 332u);
    EXPECT_EQ(bytes.substr(0, 6), std::string("\1\0\0\0\0\x80", 6));  // one item, the link flag
    // The name field lies 72 bytes into the descriptor, after the count. It holds the address and
    // not the title, and c_str() ends it at the terminator.
    EXPECT_EQ(std::string(bytes.c_str() + 4 + 72), "https://example.org/page");
    GlobalFree(block);
    EXPECT_EQ(platform::clipboard::LinkDescriptorFromMozUrl(""), nullptr);
}

TEST(ClipboardFormsTest, UriListsTakeLocalFilesOnly) {
    // Of the six lines, two survive. The comment, the http address, the file on another host and
    // the path with an encoded NUL are left out; an empty host and localhost both mean this
    // machine.
    HGLOBAL drop = platform::clipboard::DropFromUriList(
        "# comment\r\nfile:///tmp/a%20b.txt\r\nhttp://example.org/x\r\nfile://localhost/tmp/%C3%BC\r\n"
        "file://elsewhere/tmp/c\r\nfile:///tmp/nul%00x\r\n");
    ASSERT_TRUE(drop);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    ASSERT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    char16_t path[64];
    DragQueryFileW(drop, 0, path, 64);
    EXPECT_EQ(std::u16string(path), u"/tmp/a b.txt");
    // Without a buffer the call returns the length, not counting the terminator: "/tmp/ü" is 6
    // units, as the two encoded bytes become one letter.
    EXPECT_EQ(DragQueryFileW(drop, 1, nullptr, 0), 6u);
    DragQueryFileW(drop, 1, path, 64);
    EXPECT_EQ(std::u16string(path), u"/tmp/ü");
    // Going back, the path is percent-encoded as UTF-8 again, and the localhost form comes out
    // with an empty host.
    EXPECT_EQ(platform::clipboard::UriListFromDrop(drop), "file:///tmp/a%20b.txt\r\nfile:///tmp/%C3%BC\r\n");
    DragFinish(drop);
    EXPECT_EQ(platform::clipboard::DropFromUriList("https://example.org/\r\n"), nullptr);
}

// A decoder for the PNG files the platform writes (8-bit RGB, unfiltered rows), standing in
// for the framework's codec that start-up installs.
bool DecodeOwnPng(std::string_view png, std::string* dib) {
    // PNG stores numbers with the high byte first. Each char goes through BYTE, or a value of 0x80
    // and up could be sign-extended and spoil the higher bits.
    auto u32 = [&](size_t at) {
        return (static_cast<uint32_t>(static_cast<BYTE>(png[at])) << 24) |
               (static_cast<uint32_t>(static_cast<BYTE>(png[at + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<BYTE>(png[at + 2])) << 8) | static_cast<BYTE>(png[at + 3]);
    };
    // 33 bytes are the 8-byte signature and the complete 25-byte IHDR chunk, so the width at 16
    // and the height at 20 can be read.
    if (png.size() < 33 || png.substr(1, 3) != "PNG")
        return false;
    uint32_t width = u32(16), height = u32(20);
    std::string packed;
    // A chunk is a length, a type, the data and a checksum, hence the step of 12 plus the length.
    // The data of several IDAT chunks form one zlib stream, so they are joined before unpacking.
    for (size_t at = 8; at + 8 <= png.size();) {
        uint32_t length = u32(at);
        if (png.substr(at + 4, 4) == "IDAT")
            packed.append(png.substr(at + 8, length));
        at += 12 + length;
    }
    // Each row has one filter byte before its pixels: a 2 by 2 image unpacks to 2 * (1 + 6) = 14
    // bytes.
    uLongf rawSize = static_cast<uLongf>(height * (1 + 3 * width));
    std::string raw(rawSize, '\0');
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK)
        return false;
    BITMAPINFOHEADER header;
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(width);
    // PNG rows run from the top down, which a DIB expresses by a negative height.
    header.biHeight = -static_cast<LONG>(height);
    header.biPlanes = 1;
    header.biBitCount = 24;
    // DIB rows are padded to a multiple of four bytes: a width of 2 gives (6 + 3) & ~3 = 8.
    size_t stride = (width * 3 + 3) & ~3u;
    dib->assign(sizeof header + stride * height, '\0');
    std::memcpy(dib->data(), &header, sizeof header);
    // The 1 added to the source index skips the row's filter byte. For the first pixel of row 1 at
    // width 2, blue is read from 7 + 1 + 2 = 10 and written as the first byte of the second DIB
    // row.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)  // RGB to BGR
                (*dib)[sizeof header + y * stride + x * 3 + c] = raw[y * (1 + 3 * width) + 1 + x * 3 + (2 - c)];
    return true;
}

TEST_F(ClipboardTest, PicturesCrossAsPngThroughTheInstalledDecoder) {
    using platform::clipboard::DibFromPng;
    using platform::clipboard::PngFromDib;
    Copy({{CF_BITMAP, TwoByTwo()}});
    std::string dib = Read(CF_DIB);
    HGLOBAL block = NewBlock(dib);
    std::string png = PngFromDib(block);
    GlobalFree(block);
    ASSERT_EQ(png.substr(0, 4), "\x89PNG");

    // The decoder is shared by the whole process, so the installed one is kept and put back at the
    // end for the tests that follow.
    auto previous = platform::clipboard::SetPngDecoder(nullptr);
    EXPECT_EQ(DibFromPng(png), nullptr);  // no decoder: PNG cannot be read
    platform::clipboard::SetPngDecoder(DecodeOwnPng);
    HGLOBAL back = DibFromPng(png);
    ASSERT_TRUE(back);
    // The same pixels, whichever way up the rows come.
    Copy({{CF_DIB, back}});
    ASSERT_TRUE(OpenClipboard(owner));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetClipboardData(CF_BITMAP));
    // These two corners catch a flip: upside down, (1, 0) would be white and (0, 1) red.
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
    SelectObject(dc, old);
    DeleteDC(dc);
    CloseClipboard();
    // A decoder's answer that is no DIB is refused.
    platform::clipboard::SetPngDecoder([](std::string_view, std::string* dib) {
        *dib = "short";
        return true;
    });
    EXPECT_EQ(DibFromPng(png), nullptr);
    platform::clipboard::SetPngDecoder(previous);
}

}  // namespace
}  // namespace window_tests
