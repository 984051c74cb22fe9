// Windows metafiles (16-bit records) to enhanced metafiles and back.
//
// A WMF's records are translated one by one into EMF records in a picture whose viewport is the
// METAFILEPICT size; the WMF's own window origin and extent then map its coordinates onto it.
// The way back writes the window as the EMF's frame in reference pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Kernel.h"
#include "platform/Nls.h"
#include "platform/gdi/Region.h"
#include "platform/nls/CodePages.h"
#include "platform/metafile/EmfFile.h"

namespace platform::metafile {

namespace {

// Translates pictures both ways between Windows metafiles and enhanced metafiles.
// SetWinMetaFileBits checks the headers, settles the picture size, runs WmfToEmf over the records,
// and registers the assembled result; GetWinMetaFileBits runs EmfToWmf and copies the bytes out.
// Each converter makes one forward pass and carries the state that later records depend on: the
// window origin, the object slots and the character set of the selected font. Both number objects
// through a SlotTable, so slots have to be taken and freed in the same order as the creation and
// deletion records, or later selections would name the wrong object.
constexpr DWORD kPlaceableKey = 0x9AC6CDD7;
constexpr WORD META_DIBCREATEPATTERNBRUSH = 0x0142;
constexpr WORD META_ROUNDRECT = 0x061C;

// WMF functions that make an object: each takes the lowest free slot, even the kinds we do not
// translate, so later slot numbers stay right.
bool CreatesObject(WORD function) {
    switch (function) {
    case META_CREATEPENINDIRECT: case META_CREATEBRUSHINDIRECT: case META_CREATEFONTINDIRECT:
    case META_CREATEPALETTE: case META_DIBCREATEPATTERNBRUSH:
    case 0x01F9:  // META_CREATEPATTERNBRUSH
    case 0x06FF:  // META_CREATEREGION
        return true;
    default: return false;
    }
}

// One WMF record: its function and its 16-bit parameters, read safely.
struct WmfRecord {
    // The parameters start after the 6-byte record header and point into the caller's data, so a
    // record is usable only while that data lives.
    WORD function = 0;
    const BYTE* params = nullptr;
    std::size_t bytes = 0;  // parameter bytes
    // Counts from the first parameter: Has(5) needs 10 bytes. Callers test the highest word they
    // need plus one.
    bool Has(std::size_t words) const { return words * 2 <= bytes; }
    WORD W(std::size_t i) const {
        // A word that is not wholly inside the record reads as 0, so a short record yields zeros
        // instead of bytes of the next one.
        WORD v = 0;
        if (Has(i + 1))
            std::memcpy(&v, params + 2 * i, 2);
        return v;
    }
    SHORT S(std::size_t i) const { return static_cast<SHORT>(W(i)); }
    // The low word comes first: words 0x0020 and 0x00CC make 0x00CC0020.
    DWORD D(std::size_t i) const { return W(i) | (DWORD{W(i + 1)} << 16); }
};

// Reads WMF records in file order and appends their EMF equivalents to one RecordWriter. Convert
// walks the file and hands each record to Record, which writes directly, through Simple, or
// through Dib for bitmaps. After a successful Convert the caller takes the records from Out and
// the handle count from Handles; the EMF header is not written here.
class WmfToEmf {
public:
    explicit WmfToEmf(SIZE framePx) : framePx_(framePx) {}
    bool Convert(const BYTE* data, std::size_t size, std::size_t start);
    RecordWriter& Out() { return w_; }
    // Handle 0 of an EMF stands for the metafile itself, so object slots start at handle 1 and the
    // count is one higher than the table's size.
    DWORD Handles() const { return static_cast<DWORD>(slots_.Size()) + 1; }

private:
    // For records made up of nothing but 32-bit fields. The signed 16-bit values that callers pass
    // are widened with their sign.
    void Simple(DWORD type, std::initializer_list<LONG> values) {
        w_.Begin(type);
        for (LONG v : values)
            w_.I32(v);
        w_.End();
    }
    void Record(const WmfRecord& r);
    int NewSlot() { return static_cast<int>(slots_.Take()); }
    bool Valid(WORD slot) const { return slots_.Used(slot); }
    void Dib(const WmfRecord& r, std::size_t dibWord, RECT dest, RECT src, DWORD rop, UINT usage, bool srcFromTop);

    SIZE framePx_;
    RecordWriter w_;
    // Mirrors the object table a WMF player builds: slot n is the number the file's select and
    // delete records use, and it becomes EMF handle n + 1.
    SlotTable slots_;
    std::size_t maxSlots_ = 0;
    // Kept because META_OFFSETWINDOWORG is relative, while the EMF record written for it is
    // absolute.
    POINT windowOrg_{};
    // A WMF's text is 8-bit in the code page of the selected font's character set: the fonts'
    // sets by slot, and the set of the font in use.
    std::map<WORD, BYTE> fontCharsets_;
    BYTE textCharset_ = ANSI_CHARSET;
};

// The single-byte code page a font's character set writes its text in; 0 where the bytes are
// taken as they stand (symbol and OEM fonts map bytes to their own glyphs).
UINT TextCodePage(BYTE charset) {
    if (charset == SYMBOL_CHARSET || charset == OEM_CHARSET || charset == MAC_CHARSET)
        return 0;
    // Both sets are read as Western text, so the result does not depend on the code page of the
    // machine.
    if (charset == ANSI_CHARSET || charset == DEFAULT_CHARSET)
        return 1252;
    CHARSETINFO info;
    // With TCI_SRCCHARSET the function takes the character set's value itself in the pointer
    // argument, not the address of one, hence the casts. A set it does not know gives 0, and its
    // bytes then pass through unchanged.
    return TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<std::uintptr_t>(charset)), &info, TCI_SRCCHARSET)
               ? info.ciACP
               : 0;
}

// One byte of text as UTF-16 in that page: a single-byte page through its table (given as
// table); in a double-byte page, a byte the page does not map alone (a lead byte) stays as it is.
char16_t TextUnit(BYTE byte, UINT page, const char16_t* table) {
    // Bytes below 0x80 are taken as ASCII in each page. One byte gives exactly one unit, which
    // keeps the character count and the spacing array of the text record in step.
    if (page == 0 || byte < 0x80)
        return byte;
    if (table)
        return table[byte];
    const char narrow = static_cast<char>(byte);
    char16_t wide = 0;
    return MultiByteToWideChar(page, 0, &narrow, 1, &wide, 1) == 1 ? wide : static_cast<char16_t>(byte);
}

// The way back: one UTF-16 unit as a byte of that page; "?" for a character the page lacks.
BYTE TextByte(char16_t unit, UINT page) {
    if (page != 0 && unit >= 0x80) {
        char narrow = 0;
        BOOL lacking = FALSE;
        // The one-byte buffer makes a character that needs two bytes fail the call, so it becomes
        // "?" like a character the page lacks. In page 1252 the euro sign 0x20AC becomes the
        // single byte 0x80.
        if (WideCharToMultiByte(page, 0, &unit, 1, &narrow, 1, nullptr, &lacking) == 1 && !lacking)
            return static_cast<BYTE>(narrow);
        return '?';
    }
    // Without a page, or for ASCII, the unit is its own byte; anything from 0x100 up cannot be
    // stored in one.
    return unit < 0x100 ? static_cast<BYTE>(unit) : '?';
}

// Writes a packed DIB, header and colours followed directly by pixels, as EMR_STRETCHDIBITS. In
// both rectangles right and bottom hold the width and height, not the far edges. dibWord is the
// parameter word where the DIB starts, and srcFromTop says that src.top counts from the image's
// top row. A DIB that does not fit in the record writes nothing.
void WmfToEmf::Dib(const WmfRecord& r, std::size_t dibWord, RECT dest, RECT src, DWORD rop, UINT usage,
                   bool srcFromTop) {
    std::size_t at = dibWord * 2;
    if (at + sizeof(BITMAPINFOHEADER) > r.bytes)
        return;
    BITMAPINFOHEADER h;
    std::memcpy(&h, r.params + at, sizeof h);
    std::uint64_t infoBytes = 0, bitsBytes = 0;
    // The sizes are worked out from the file's own header, so they are compared with the record
    // before a byte is copied; the 64-bit sum keeps large values from wrapping.
    if (!DibSizes(h, usage, infoBytes, bitsBytes) || at + infoBytes + bitsBytes > r.bytes)
        return;
    LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // EMR_STRETCHDIBITS counts the source of a bottom-up DIB from its bottom row. For a height of
    // 100, a source at 10 from the top and 20 high starts at 100 - 10 - 20 = 70. A negative
    // biHeight means the rows already run from the top.
    if (srcFromTop && h.biHeight > 0)
        src.top = height - src.top - src.bottom;
    // The pixels have to start on a 4-byte boundary: 46 bytes of header and palette indexes round
    // up to (46 + 3) / 4 * 4 = 48.
    DWORD infoSize = static_cast<DWORD>((infoBytes + 3) / 4 * 4);
    w_.Begin(EMR_STRETCHDIBITS);
    // Bounds include their last pixel, so a width of 10 at x = 5 ends at 14.
    w_.Rect({dest.left, dest.top, dest.left + dest.right - 1, dest.top + dest.bottom - 1});
    for (LONG v : {dest.left, dest.top, src.left, src.top, src.right, src.bottom})
        w_.I32(v);
    // The fixed part of this record is 80 bytes, its 8-byte header included. The colours follow at
    // once and the pixels come after the padded colours; both offsets count from the start of the
    // record.
    w_.U32(80);
    w_.U32(infoSize);
    w_.U32(80 + infoSize);
    w_.U32(static_cast<DWORD>(bitsBytes));
    w_.U32(usage);
    w_.U32(rop);
    w_.I32(dest.right);
    w_.I32(dest.bottom);
    w_.Raw(r.params + at, infoBytes);
    for (std::uint64_t i = infoBytes; i < infoSize; ++i)
        w_.Raw("", 1);
    w_.Raw(r.params + at + infoBytes, bitsBytes);
    w_.End();
}

void WmfToEmf::Record(const WmfRecord& r) {
    // Copies a point list whose x, y pairs have the same 16-bit layout in both formats, so the
    // words go over unchanged. If the count claims more points than the record holds, nothing is
    // written.
    auto pointsRecord = [&](DWORD type, std::size_t countWord, std::size_t firstWord, std::size_t count) {
        if (!r.Has(firstWord + 2 * count))
            return false;
        w_.Begin(type);
        // An empty rectangle, with right and bottom before left and top: no bounds are worked out
        // for the shape.
        w_.Rect({0, 0, -1, -1});
        w_.U32(static_cast<DWORD>(count));
        for (std::size_t i = 0; i < count; ++i) {
            w_.U16(r.W(firstWord + 2 * i));
            w_.U16(r.W(firstWord + 2 * i + 1));
        }
        w_.End();
        (void)countWord;
        return true;
    };
    if (CreatesObject(r.function)) {
        // The slot is taken before the parameters are checked. A record that proves too short then
        // still uses up its number, and the objects after it keep theirs.
        int slot = NewSlot();
        DWORD index = static_cast<DWORD>(slot) + 1;
        switch (r.function) {
        case META_CREATEPENINDIRECT:
            // The pen's width is a point in both formats; only x is carried over and y is written
            // as 0. The colour starts at word 3, after both halves of the width.
            if (r.Has(5))
                Simple(EMR_CREATEPEN, {static_cast<LONG>(index), r.W(0), r.S(1), 0, static_cast<LONG>(r.D(3))});
            break;
        case META_CREATEBRUSHINDIRECT:
            if (r.Has(4))
                Simple(EMR_CREATEBRUSHINDIRECT, {static_cast<LONG>(index), r.W(0), static_cast<LONG>(r.D(1)), r.W(3)});
            break;
        case META_CREATEFONTINDIRECT: {
            if (!r.Has(9))
                break;
            LOGFONTW log;
            log.lfHeight = r.S(0);
            log.lfWidth = r.S(1);
            log.lfEscapement = r.S(2);
            log.lfOrientation = r.S(3);
            log.lfWeight = r.S(4);
            // Five 16-bit values take bytes 0 to 9, eight single-byte fields take 10 to 17, and
            // the face name runs from byte 18 on.
            const BYTE* b = r.params + 10;
            log.lfItalic = b[0], log.lfUnderline = b[1], log.lfStrikeOut = b[2], log.lfCharSet = b[3];
            log.lfOutPrecision = b[4], log.lfClipPrecision = b[5], log.lfQuality = b[6], log.lfPitchAndFamily = b[7];
            // The name ends at a zero byte, at the end of the record or after LF_FACESIZE - 1
            // characters, whichever comes first. Its bytes are widened one by one, without a code
            // page.
            for (std::size_t i = 0; i + 1 < LF_FACESIZE && 18 + i < r.bytes && r.params[18 + i]; ++i)
                log.lfFaceName[i] = r.params[18 + i];
            WriteFontRecord(w_, index, log);
            // Remembered by slot because the text records name no font: selecting this slot later
            // decides how their bytes are read.
            fontCharsets_[static_cast<WORD>(slot)] = log.lfCharSet;
            break;
        }
        case META_CREATEPALETTE: {
            WORD count = r.W(1);
            // Each palette entry is two words, after two words of version and count. An empty
            // palette writes no record but still holds its slot.
            if (!r.Has(2 + 2 * std::size_t{count}) || count == 0)
                break;
            w_.Begin(EMR_CREATEPALETTE);
            w_.U32(index);
            w_.U16(0x300);
            w_.U16(count);
            w_.Raw(r.params + 4, std::size_t{count} * 4);
            w_.End();
            break;
        }
        case META_DIBCREATEPATTERNBRUSH: {
            // The style and usage words come before the DIB, so its header starts at byte 4, and 2
            // + 20 words are needed before the header can be read.
            if (r.W(0) != BS_DIBPATTERNPT || !r.Has(2 + 20))
                break;
            BITMAPINFOHEADER h;
            std::memcpy(&h, r.params + 4, sizeof h);
            UINT usage = r.W(1) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS;
            std::uint64_t infoBytes = 0, bitsBytes = 0;
            if (!DibSizes(h, usage, infoBytes, bitsBytes) || 4 + infoBytes + bitsBytes > r.bytes)
                break;
            DWORD infoSize = static_cast<DWORD>((infoBytes + 3) / 4 * 4);
            w_.Begin(EMR_CREATEDIBPATTERNBRUSHPT);
            // Six 32-bit fields after the 8-byte record header put the colours at offset 32.
            for (DWORD v : {index, usage, 32u, infoSize, 32u + infoSize, static_cast<DWORD>(bitsBytes)})
                w_.U32(v);
            w_.Raw(r.params + 4, infoBytes);
            for (std::uint64_t i = infoBytes; i < infoSize; ++i)
                w_.Raw("", 1);
            w_.Raw(r.params + 4 + infoBytes, bitsBytes);
            w_.End();
            break;
        }
        default: break;
        }
        return;
    }
    switch (r.function) {
    case META_SETWINDOWORG:
        // WMF stores y before x here, so word 1 is x and word 0 is y.
        windowOrg_ = {r.S(1), r.S(0)};
        Simple(EMR_SETWINDOWORGEX, {windowOrg_.x, windowOrg_.y});
        break;
    case META_OFFSETWINDOWORG:
        // From an origin of (10, 20), an offset of x = -3 and y = 5 writes the absolute origin (7,
        // 25).
        windowOrg_ = {windowOrg_.x + r.S(1), windowOrg_.y + r.S(0)};
        Simple(EMR_SETWINDOWORGEX, {windowOrg_.x, windowOrg_.y});
        break;
    case META_SETWINDOWEXT:
        // A zero extent leaves no scale to map with, so the record is dropped and the earlier
        // extents stay in force.
        if (r.S(0) != 0 && r.S(1) != 0)
            Simple(EMR_SETWINDOWEXTEX, {r.S(1), r.S(0)});
        break;
    // The picture's own mapping decides where the window goes; the WMF's viewport and map mode
    // would undo it.
    case META_SETMAPMODE: case META_SETVIEWPORTORG: case META_SETVIEWPORTEXT: case META_OFFSETVIEWPORTORG: break;
    case META_SETBKMODE: Simple(EMR_SETBKMODE, {r.W(0)}); break;
    case META_SETROP2: Simple(EMR_SETROP2, {r.W(0)}); break;
    case META_SETPOLYFILLMODE: Simple(EMR_SETPOLYFILLMODE, {r.W(0)}); break;
    case META_SETSTRETCHBLTMODE: Simple(EMR_SETSTRETCHBLTMODE, {r.W(0)}); break;
    case META_SETTEXTALIGN: Simple(EMR_SETTEXTALIGN, {r.W(0)}); break;
    case META_SETBKCOLOR: Simple(EMR_SETBKCOLOR, {static_cast<LONG>(r.D(0))}); break;
    case META_SETTEXTCOLOR: Simple(EMR_SETTEXTCOLOR, {static_cast<LONG>(r.D(0))}); break;
    case META_MOVETO: Simple(EMR_MOVETOEX, {r.S(1), r.S(0)}); break;
    case META_LINETO: Simple(EMR_LINETO, {r.S(1), r.S(0)}); break;
    // The WMF order is bottom, right, top, left; reading the words backwards gives the left, top,
    // right, bottom of the EMF rectangle. The ellipse, arc and clip records are turned round in
    // the same way.
    case META_RECTANGLE: Simple(EMR_RECTANGLE, {r.S(3), r.S(2), r.S(1), r.S(0)}); break;
    case META_ELLIPSE: Simple(EMR_ELLIPSE, {r.S(3), r.S(2), r.S(1), r.S(0)}); break;
    case META_ROUNDRECT: Simple(EMR_ROUNDRECT, {r.S(5), r.S(4), r.S(3), r.S(2), r.S(1), r.S(0)}); break;
    case META_ARC: case META_PIE: case META_CHORD: {
        DWORD type = r.function == META_ARC ? EMR_ARC : r.function == META_PIE ? EMR_PIE : EMR_CHORD;
        Simple(type, {r.S(7), r.S(6), r.S(5), r.S(4), r.S(3), r.S(2), r.S(1), r.S(0)});
        break;
    }
    case META_INTERSECTCLIPRECT: Simple(EMR_INTERSECTCLIPRECT, {r.S(3), r.S(2), r.S(1), r.S(0)}); break;
    case META_EXCLUDECLIPRECT: Simple(EMR_EXCLUDECLIPRECT, {r.S(3), r.S(2), r.S(1), r.S(0)}); break;
    case META_SETPIXEL: Simple(EMR_SETPIXELV, {r.S(3), r.S(2), static_cast<LONG>(r.D(0))}); break;
    case META_SAVEDC: Simple(EMR_SAVEDC, {}); break;
    case META_RESTOREDC:
        // Only the form that counts back from the latest save is carried over, such as -1 for the
        // last one. Zero and positive levels are dropped.
        if (r.S(0) < 0)
            Simple(EMR_RESTOREDC, {r.S(0)});
        break;
    case META_POLYGON: pointsRecord(EMR_POLYGON16, 0, 1, r.W(0)); break;
    case META_POLYLINE: pointsRecord(EMR_POLYLINE16, 0, 1, r.W(0)); break;
    case META_POLYPOLYGON: {
        std::size_t polys = r.W(0), total = 0;
        if (!r.Has(1 + polys))
            break;
        for (std::size_t i = 0; i < polys; ++i)
            total += r.W(1 + i);
        std::size_t first = 1 + polys;
        // The total comes from the counts themselves, so this one check covers the points of every
        // polygon before the record is begun.
        if (!r.Has(first + 2 * total))
            break;
        w_.Begin(EMR_POLYPOLYGON16);
        w_.Rect({0, 0, -1, -1});
        w_.U32(static_cast<DWORD>(polys));
        w_.U32(static_cast<DWORD>(total));
        // The counts grow from 16 to 32 bits while the points stay 16-bit.
        for (std::size_t i = 0; i < polys; ++i)
            w_.U32(r.W(1 + i));
        for (std::size_t i = 0; i < 2 * total; ++i)
            w_.U16(r.W(first + i));
        w_.End();
        break;
    }
    case META_PATBLT: {
        w_.Begin(EMR_BITBLT);
        LONG x = r.S(5), y = r.S(4), cx = r.S(3), cy = r.S(2);
        w_.Rect({x, y, x + cx - 1, y + cy - 1});
        for (LONG v : {x, y, cx, cy})
            w_.I32(v);
        w_.U32(r.D(0));
        w_.I32(0);
        w_.I32(0);
        XFORM identity;
        w_.Raw(&identity, sizeof identity);
        // These are the source's background colour, usage, offsets and sizes. A zero header size
        // marks a blit without a source bitmap, the same test EmfToWmf uses to turn EMR_BITBLT
        // back into META_PATBLT.
        for (int i = 0; i < 6; ++i)
            w_.U32(0);
        w_.End();
        break;
    }
    case META_SELECTOBJECT:
        if (Valid(r.W(0))) {
            Simple(EMR_SELECTOBJECT, {r.W(0) + 1});
            // Only font slots are in the map, so selecting a pen or brush leaves the text's
            // character set alone.
            if (const auto font = fontCharsets_.find(r.W(0)); font != fontCharsets_.end())
                textCharset_ = font->second;
        }
        break;
    case META_SELECTPALETTE:
        if (Valid(r.W(0)))
            Simple(EMR_SELECTPALETTE, {r.W(0) + 1});
        break;
    case META_REALIZEPALETTE: Simple(EMR_REALIZEPALETTE, {}); break;
    case META_DELETEOBJECT:
        if (Valid(r.W(0))) {
            Simple(EMR_DELETEOBJECT, {r.W(0) + 1});
            // The next creation record can take this number again, as it would in a player. The
            // character set goes with it; otherwise a pen made in the same slot would change how
            // text is read when it is selected.
            slots_.Free(r.W(0));
            fontCharsets_.erase(r.W(0));
        }
        break;
    case META_TEXTOUT:
    case META_EXTTEXTOUT: {
        std::size_t count = 0, textAt = 0;
        LONG x = 0, y = 0;
        UINT options = 0;
        RECT box{0, 0, -1, -1};
        if (r.function == META_TEXTOUT) {
            count = r.W(0);
            textAt = 2;
            // The string is padded to whole words and the position follows it, y first. With 5
            // characters it fills words 1 to 3, so y is word 4 and x is word 5.
            std::size_t after = 1 + (count + 1) / 2;
            y = r.S(after), x = r.S(after + 1);
            if (!r.Has(after + 2))
                break;
        } else {
            y = r.S(0), x = r.S(1), count = r.W(2), options = r.W(3) & (ETO_OPAQUE | ETO_CLIPPED);
            textAt = 8;
            // The rectangle is present only when one of the two options is set. It takes four
            // words and moves the string from byte 8 to byte 16.
            if (options) {
                box = {r.S(4), r.S(5), r.S(6), r.S(7)};
                textAt = 16;
            }
            if (textAt + count > r.bytes)
                break;
        }
        if (textAt + count > r.bytes)
            break;
        // Spacing starts on a word boundary after the string: 5 bytes from offset 8 end at 13, so
        // the spacing is looked for at 14.
        std::size_t dxAt = textAt + (count + 1) / 2 * 2;
        // The spacing array is optional, and its presence shows only in the record's length. It is
        // used when there is a value for each character, and otherwise left out altogether.
        bool hasDx = r.function == META_EXTTEXTOUT && dxAt + count * 2 <= r.bytes;
        w_.Begin(EMR_EXTTEXTOUTW);
        w_.Rect({0, 0, -1, -1});
        w_.U32(GM_COMPATIBLE);
        w_.F32(0);
        w_.F32(0);
        w_.Point({x, y});
        w_.U32(static_cast<DWORD>(count));
        // The fixed part of EMR_EXTTEXTOUTW is 76 bytes. The string takes two bytes a character,
        // padded to 4: 5 characters fill 12 bytes, and the spacing starts at 88.
        DWORD offString = 76, offDx = 76 + static_cast<DWORD>((count * 2 + 3) / 4 * 4);
        w_.U32(offString);
        w_.U32(options);
        w_.Rect(box);
        w_.U32(hasDx ? offDx : 0);
        // The page belongs to the font selected at this point in the file, so the bytes have to be
        // converted here, in record order.
        const UINT page = TextCodePage(textCharset_);
        const char16_t* table = page ? platform::nls::SingleByteToUnicode(page) : nullptr;
        for (std::size_t i = 0; i < count; ++i)
            w_.U16(TextUnit(r.params[textAt + i], page, table));
        // Fills the odd half of a 4-byte unit, to match the rounding in offDx.
        if (count % 2)
            w_.U16(0);
        if (hasDx)
            for (std::size_t i = 0; i < count; ++i)
                w_.I32(static_cast<SHORT>(r.params[dxAt + 2 * i] | (r.params[dxAt + 2 * i + 1] << 8)));
        w_.End();
        break;
    }
    case META_STRETCHDIB:
        // The usage word puts the DIB at word 11, one later than in META_DIBSTRETCHBLT. The source
        // rows are already counted as EMR_STRETCHDIBITS counts them, so they are not turned round.
        if (r.Has(11))
            Dib(r, 11, {r.S(10), r.S(9), r.S(8), r.S(7)}, {r.S(6), r.S(5), r.S(4), r.S(3)}, r.D(0),
                r.W(2) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS, false);
        break;
    case META_DIBSTRETCHBLT:
        if (r.Has(10))
            Dib(r, 10, {r.S(9), r.S(8), r.S(7), r.S(6)}, {r.S(5), r.S(4), r.S(3), r.S(2)}, r.D(0), DIB_RGB_COLORS,
                true);
        break;
    case META_DIBBITBLT:
        // This blit does not stretch, so words 5 and 4 serve as the width and height of both the
        // destination and the source.
        if (r.Has(8))
            Dib(r, 8, {r.S(7), r.S(6), r.S(5), r.S(4)}, {r.S(3), r.S(2), r.S(5), r.S(4)}, r.D(0), DIB_RGB_COLORS,
                true);
        break;
    default: break;  // escapes and records we do not draw
    }
}

// Walks the records from start, the first byte after the WMF header. Returns false when a record's
// size is impossible or the output grows beyond kMaxMetafileBytes; what was written by then is not
// meant to be used.
bool WmfToEmf::Convert(const BYTE* data, std::size_t size, std::size_t start) {
    // The picture's own mapping: the whole viewport is the frame.
    Simple(EMR_SETMAPMODE, {MM_ANISOTROPIC});
    // Extents count only in a scalable map mode, so the mode is set first. This window also gives
    // a WMF that sets no extent of its own a scale of one unit to a pixel.
    Simple(EMR_SETWINDOWEXTEX, {framePx_.cx, framePx_.cy});
    Simple(EMR_SETVIEWPORTEXTEX, {framePx_.cx, framePx_.cy});
    std::size_t offset = start;
    while (offset + 6 <= size) {
        DWORD words;
        std::memcpy(&words, data + offset, 4);
        WmfRecord r;
        std::memcpy(&r.function, data + offset + 4, 2);
        // The size is in words and includes its own 3-word header. A smaller one, zero above all,
        // would keep the loop from moving past the record. The product is taken in 64 bits so that
        // a huge size cannot wrap to a small one.
        if (words < 3 || std::uint64_t{words} * 2 > size - offset)
            return false;
        r.params = data + offset + 6;
        r.bytes = std::size_t{words} * 2 - 6;
        offset += std::size_t{words} * 2;
        if (r.function == META_EOF)
            return true;
        Record(r);
        if (w_.Size() > kMaxMetafileBytes)
            return false;
    }
    return true;  // a missing EOF record ends the picture where the data ends
}

}  // namespace

}  // namespace platform::metafile

using namespace platform;
using namespace platform::metafile;

// Returns a new enhanced metafile, or null with the last error set for arguments or data that are
// refused here. Both plain WMF data and data with a 22-byte placeable header in front are
// accepted. The picture argument matters only for the size and may be null.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC reference, const METAFILEPICT* picture) {
    if (!data || size < 18 || size > kMaxMetafileBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::size_t start = 0;
    DWORD key;
    std::memcpy(&key, data, 4);
    std::optional<SIZE> placeableSize;  // 0.01 mm
    if (key == kPlaceableKey) {
        // The placeable header's 22 bytes come before the ordinary 18-byte one, and both have to
        // be there before they are read.
        if (size < 22 + 18) {
            SetLastError(kErrorInvalidData);
            return nullptr;
        }
        SHORT box[4];
        WORD inch;
        std::memcpy(box, data + 6, 8);
        std::memcpy(&inch, data + 14, 2);
        if (inch == 0)
            inch = 1440;
        // The box is in units of 1/inch, and an inch is 2540 hundredths of a millimetre: a box
        // 2880 wide at 1440 units to the inch gives 5080, or 50.8 mm. The absolute value allows
        // for a box with its corners swapped.
        placeableSize = SIZE{static_cast<LONG>(std::abs(box[2] - box[0]) * 2540LL / inch),
                             static_cast<LONG>(std::abs(box[3] - box[1]) * 2540LL / inch)};
        start = 22;
    }
    WORD type, headerWords, version;
    std::memcpy(&type, data + start, 2);
    std::memcpy(&headerWords, data + start + 2, 2);
    std::memcpy(&version, data + start + 4, 2);
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x100 && version != 0x300)) {
        SetLastError(kErrorInvalidData);
        return nullptr;
    }
    // The size: the caller's picture extents, else the placeable box, else 10 cm square.
    SIZE frame{10000, 10000};
    // Only these two modes give the extents in 0.01 mm. With another mode, or an extent that is
    // not positive, the choice falls through to the placeable box.
    if (picture && (picture->mm == MM_ANISOTROPIC || picture->mm == MM_ISOTROPIC) && picture->xExt > 0 &&
        picture->yExt > 0)
        frame = {picture->xExt, picture->yExt};
    else if (placeableSize && placeableSize->cx > 0 && placeableSize->cy > 0)
        frame = *placeableSize;
    SIZE device, micrometers;
    if (!ReferenceDevice(reference, device, micrometers))
        return nullptr;
    // Pixels per inch from the reference device's size: 1920 pixels over 508000 micrometres give
    // 96. At that density the default of 10000 becomes 10000 * 96 / 2540, rounded to 378 pixels.
    // The minimum of 1 keeps the window and viewport extents from being zero.
    double dpiX = device.cx * 25400.0 / micrometers.cx, dpiY = device.cy * 25400.0 / micrometers.cy;
    SIZE framePx{static_cast<LONG>(std::max(1.0, std::round(frame.cx * dpiX / 2540))),
                 static_cast<LONG>(std::max(1.0, std::round(frame.cy * dpiY / 2540)))};
    WmfToEmf converter(framePx);
    if (!converter.Convert(data, size, start + 18)) {
        SetLastError(kErrorInvalidData);
        return nullptr;
    }
    EmfHeaderFields fields;
    // Bounds are in pixels and include the last one, while the frame keeps the size in 0.01 mm.
    // Convert has to come first, since the handle count is known only after all the records have
    // been read.
    fields.bounds = {0, 0, framePx.cx - 1, framePx.cy - 1};
    fields.frame = {0, 0, frame.cx, frame.cy};
    fields.handles = converter.Handles();
    fields.device = device;
    fields.micrometers = micrometers;
    return AddEnhMetafile(AssembleEmf(converter.Out(), fields));
}

namespace platform::metafile {

namespace {

// Rounds before limiting, so a coordinate outside the 16-bit range sticks at its edge instead of
// wrapping: 40000 becomes 32767, not -25536.
SHORT Clamp16(double v) {
    return static_cast<SHORT>(std::clamp<double>(std::round(v), -32768, 32767));
}

// Builds a whole WMF in out_ from an enhanced metafile. Convert leaves room for the header, sends
// each record to Record and fills the header in last. Records are written between Begin and End,
// which share one start position, so one must be closed before the next is begun. An object is
// used for one conversion, since nothing resets its state.
class EmfToWmf {
public:
    std::vector<BYTE> Convert(const EnhMetafileObject& emf);

private:
    void Begin(WORD function) {
        // The first two words hold the place of the record's size, which End fills in once the
        // length is known.
        start_ = out_.size();
        W(0), W(0), W(function);
    }
    void End() {
        // WMF sizes count 16-bit words, so a record with an odd number of bytes gets one more.
        if ((out_.size() - start_) % 2)
            out_.push_back(0);
        DWORD words = static_cast<DWORD>((out_.size() - start_) / 2);
        std::memcpy(out_.data() + start_, &words, 4);
        // The file header has to state the largest record in words, so each finished record is
        // measured here.
        maxRecord_ = std::max(maxRecord_, words);
    }
    void W(WORD v) { out_.push_back(static_cast<BYTE>(v)), out_.push_back(static_cast<BYTE>(v >> 8)); }
    void S(double v) { W(static_cast<WORD>(Clamp16(v))); }
    void D(DWORD v) { W(static_cast<WORD>(v)), W(static_cast<WORD>(v >> 16)); }
    void Raw(const BYTE* p, std::size_t n) { out_.insert(out_.end(), p, p + n); }
    void Simple(WORD function, std::initializer_list<double> params) {
        Begin(function);
        for (double v : params)
            S(v);
        End();
    }
    int NewSlot() { return static_cast<int>(slots_.Take()); }
    void Record(const RecordView& r);
    void Points(WORD function, const RecordView& r, DWORD count, std::uint64_t at, bool shorts);
    void PointList(const RecordView& r, DWORD count, std::uint64_t at, bool shorts);
    int StockSlot(DWORD stock);
    void Select(DWORD index);
    // Device rectangles of regions, in logical units under MM_TEXT.
    RECT Logical(const RECT& d) const {
        // Undoes the offset between window and viewport: with a window origin of 100 and a
        // viewport origin of 20, device 50 becomes logical 130. The 64-bit sum cannot overflow
        // before it is limited to the 16-bit range.
        auto shift = [](LONG v, LONG window, LONG viewport) {
            return static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t{v} + window - viewport, -32768, 32767));
        };
        return {shift(d.left, window_.x, viewport_.x), shift(d.top, window_.y, viewport_.y),
                shift(d.right, window_.x, viewport_.x), shift(d.bottom, window_.y, viewport_.y)};
    }
    void PatBlts(const std::vector<RECT>& rects, DWORD rop);

    std::vector<BYTE> out_;
    std::size_t start_ = 0;
    DWORD maxRecord_ = 0;
    // Each slot is taken together with writing a creation record and freed together with a
    // deletion record. A player hands out the lowest free number in the same way, which is the
    // only link between a WMF object and its number.
    SlotTable slots_;
    std::map<DWORD, int> emfToSlot_;
    std::map<DWORD, int> stockSlots_;
    // The character sets of the picture's fonts by EMF index, and the set of the font in use:
    // a WMF's text is written in its code page.
    std::map<DWORD, BYTE> fontCharsets_;
    BYTE textCharset_ = ANSI_CHARSET;
    // The brush a new DC starts with, so a region filled before any selection has something to put
    // back.
    DWORD brush_ = ENHMETA_STOCK_OBJECT | WHITE_BRUSH;
    POINT window_{}, viewport_{};
    POINT frameOrigin_{};  // the frame's top left in reference pixels

    // The WMF window origin that puts the EMF's logical units where its device mapping did,
    // relative to the frame the picture box shows.
    void WindowOrigin() {
        // WMF takes y first. With a window of 100, a viewport of 20 and a frame starting at 15,
        // the origin is 95; logical 130 then lands at 35, which is device 50 counted from the
        // frame's edge.
        Simple(META_SETWINDOWORG, {static_cast<double>(window_.y) - viewport_.y + frameOrigin_.y,
                                   static_cast<double>(window_.x) - viewport_.x + frameOrigin_.x});
    }
};

// Gives the slot that stands in for a stock object, writing its creation record on first use.
// Since it may write a record, it must not be called between Begin and End. These slots are never
// freed, because deletions look only in emfToSlot_.
int EmfToWmf::StockSlot(DWORD stock) {
    auto it = stockSlots_.find(stock);
    if (it != stockSlots_.end())
        return it->second;
    // WMF has no stock objects: the ones a picture selects are made once.
    int slot = NewSlot();
    switch (stock) {
    case WHITE_BRUSH: case LTGRAY_BRUSH: case GRAY_BRUSH: case DKGRAY_BRUSH: case BLACK_BRUSH: case NULL_BRUSH: {
        // Indexed by the stock number, which runs from WHITE_BRUSH at 0 to NULL_BRUSH at 5:
        // GRAY_BRUSH is 2 and gives 128. The last entry only keeps the index in range, as a null
        // brush has no colour.
        static const BYTE kGray[] = {255, 192, 128, 64, 0, 0};
        BYTE g = kGray[stock];
        Begin(META_CREATEBRUSHINDIRECT);
        W(stock == NULL_BRUSH ? BS_NULL : BS_SOLID), D(RGB(g, g, g)), W(0);
        End();
        break;
    }
    case WHITE_PEN: case BLACK_PEN: case NULL_PEN:
        Begin(META_CREATEPENINDIRECT);
        W(stock == NULL_PEN ? PS_NULL : PS_SOLID), W(0), W(0), D(stock == WHITE_PEN ? RGB(255, 255, 255) : 0);
        End();
        break;
    default: {
        Begin(META_CREATEFONTINDIRECT);
        // Nine zero words are the fixed part of a WMF font with no face name, which leaves the
        // choice of font to the player.
        for (int i = 0; i < 9; ++i)
            W(0);
        End();
        break;
    }
    }
    stockSlots_[stock] = slot;
    return slot;
}

void EmfToWmf::Select(DWORD index) {
    int slot = -1;
    if (index & ENHMETA_STOCK_OBJECT) {
        DWORD stock = index & ~ENHMETA_STOCK_OBJECT;
        // Number 9 belongs to no stock object, and a palette is not selected by this record.
        // Numbers beyond DEFAULT_GUI_FONT are left out too, so StockSlot sees only brushes, pens
        // and fonts.
        if (stock > DEFAULT_GUI_FONT || stock == 9 || stock == DEFAULT_PALETTE)
            return;
        slot = StockSlot(stock);
    } else {
        auto it = emfToSlot_.find(index);
        // A handle with no slot is one whose creation was not translated or that has been deleted;
        // the previous selection then stays.
        if (it == emfToSlot_.end())
            return;
        slot = it->second;
    }
    Simple(META_SELECTOBJECT, {static_cast<double>(slot)});
}

// EMF points (16 or 32 bits, already checked to fit) as 16-bit x, y pairs.
void EmfToWmf::PointList(const RecordView& r, DWORD count, std::uint64_t at, bool shorts) {
    for (DWORD i = 0; i < count; ++i) {
        if (shorts)
            S(r.I16(at + 4 * i)), S(r.I16(at + 4 * i + 2));
        else
            S(r.I32(at + 8 * i)), S(r.I32(at + 8 * i + 4));
    }
}

void EmfToWmf::Points(WORD function, const RecordView& r, DWORD count, std::uint64_t at, bool shorts) {
    // The WMF count is a signed 16-bit value, so a longer list is dropped whole rather than cut.
    // The points are checked to fit before Begin, so no half-written record is left behind.
    if (count > 0x7FFF || !r.Fits(at, std::uint64_t{count} * (shorts ? 4 : 8)))
        return;
    Begin(function);
    W(static_cast<WORD>(count));
    PointList(r, count, at, shorts);
    End();
}

void EmfToWmf::PatBlts(const std::vector<RECT>& rects, DWORD rop) {
    for (const RECT& d : rects) {
        RECT r = Logical(d);
        Begin(META_PATBLT);
        // The parameters run from operation to height, width, y and x, and the size is taken after
        // the conversion to 16-bit logical units.
        D(rop), S(r.bottom - r.top), S(r.right - r.left), S(r.top), S(r.left);
        End();
    }
}

void EmfToWmf::Record(const RecordView& r) {
    auto i32 = [&](std::uint64_t o) { return static_cast<double>(r.I32(o)); };
    switch (r.type) {
    case EMR_SETWINDOWORGEX:
        // EMF offsets count from the start of the record, so the first field is at 8, after type
        // and size. The viewport's origin is folded into the window's, so a change to either one
        // writes a new window origin.
        window_ = r.Point(8);
        WindowOrigin();
        break;
    case EMR_SETWINDOWEXTEX: Simple(META_SETWINDOWEXT, {i32(12), i32(8)}); break;
    case EMR_SETVIEWPORTORGEX:
        viewport_ = r.Point(8);
        WindowOrigin();
        break;
    case EMR_SETBKMODE: Simple(META_SETBKMODE, {i32(8)}); break;
    case EMR_SETROP2: Simple(META_SETROP2, {i32(8)}); break;
    case EMR_SETPOLYFILLMODE: Simple(META_SETPOLYFILLMODE, {i32(8)}); break;
    case EMR_SETSTRETCHBLTMODE: Simple(META_SETSTRETCHBLTMODE, {i32(8)}); break;
    case EMR_SETTEXTALIGN: Simple(META_SETTEXTALIGN, {i32(8)}); break;
    case EMR_SETTEXTCOLOR: Begin(META_SETTEXTCOLOR), D(r.U32(8)), End(); break;
    case EMR_SETBKCOLOR: Begin(META_SETBKCOLOR), D(r.U32(8)), End(); break;
    case EMR_MOVETOEX: Simple(META_MOVETO, {i32(12), i32(8)}); break;
    case EMR_LINETO: Simple(META_LINETO, {i32(12), i32(8)}); break;
    case EMR_RECTANGLE: Simple(META_RECTANGLE, {i32(20), i32(16), i32(12), i32(8)}); break;
    case EMR_ELLIPSE: Simple(META_ELLIPSE, {i32(20), i32(16), i32(12), i32(8)}); break;
    case EMR_ARC: case EMR_CHORD: case EMR_PIE: {
        WORD f = r.type == EMR_ARC ? META_ARC : r.type == EMR_PIE ? META_PIE : META_CHORD;
        Simple(f, {i32(36), i32(32), i32(28), i32(24), i32(20), i32(16), i32(12), i32(8)});
        break;
    }
    case EMR_INTERSECTCLIPRECT: Simple(META_INTERSECTCLIPRECT, {i32(20), i32(16), i32(12), i32(8)}); break;
    case EMR_EXCLUDECLIPRECT: Simple(META_EXCLUDECLIPRECT, {i32(20), i32(16), i32(12), i32(8)}); break;
    case EMR_SETPIXELV: Begin(META_SETPIXEL), D(r.U32(16)), S(i32(12)), S(i32(8)), End(); break;
    case EMR_SAVEDC: Simple(META_SAVEDC, {}); break;
    case EMR_RESTOREDC: Simple(META_RESTOREDC, {i32(8)}); break;
    case EMR_POLYLINE: Points(META_POLYLINE, r, r.U32(24), 28, false); break;
    case EMR_POLYGON: Points(META_POLYGON, r, r.U32(24), 28, false); break;
    case EMR_POLYLINE16: Points(META_POLYLINE, r, r.U32(24), 28, true); break;
    case EMR_POLYGON16: Points(META_POLYGON, r, r.U32(24), 28, true); break;
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYGON16: {
        bool shorts = r.type == EMR_POLYPOLYGON16;
        DWORD polys = r.U32(24), total = r.U32(28);
        std::uint64_t at = 32 + std::uint64_t{polys} * 4;
        // The points come after the counts, so a fit here covers the counts as well, and they can
        // be read below.
        if (polys > 0x7FFF || total > 0x7FFF || !r.Fits(at, std::uint64_t{total} * (shorts ? 4 : 8)))
            return;
        std::uint64_t sum = 0;
        for (DWORD i = 0; i < polys; ++i)
            sum += r.U32(32 + 4 * i);
        // A WMF has no field for the total; its reader adds up the counts. If they disagreed with
        // the points written, the reader would run past them or leave some over.
        if (sum != total)
            return;
        Begin(META_POLYPOLYGON);
        W(static_cast<WORD>(polys));
        for (DWORD i = 0; i < polys; ++i)
            W(static_cast<WORD>(r.U32(32 + 4 * i)));
        PointList(r, total, at, shorts);
        End();
        break;
    }
    case EMR_CREATEPEN: {
        int slot = NewSlot();
        emfToSlot_[r.U32(8)] = slot;
        Begin(META_CREATEPENINDIRECT);
        W(static_cast<WORD>(r.U32(12))), S(i32(16)), W(0), D(r.U32(24));
        End();
        break;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        int slot = NewSlot();
        emfToSlot_[r.U32(8)] = slot;
        Begin(META_CREATEBRUSHINDIRECT);
        W(static_cast<WORD>(r.U32(12))), D(r.U32(16)), W(static_cast<WORD>(r.U32(20)));
        End();
        break;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        // Checked before the slot is taken: a slot without a creation record would shift the
        // numbers of all objects created later.
        if (!r.Fits(12, sizeof(LOGFONTW)))
            return;
        LOGFONTW log;
        std::memcpy(&log, r.p + 12, sizeof log);
        int slot = NewSlot();
        emfToSlot_[r.U32(8)] = slot;
        fontCharsets_[r.U32(8)] = log.lfCharSet;
        Begin(META_CREATEFONTINDIRECT);
        S(log.lfHeight), S(log.lfWidth), S(log.lfEscapement), S(log.lfOrientation), S(log.lfWeight);
        BYTE bytes[8] = {log.lfItalic, log.lfUnderline, log.lfStrikeOut, log.lfCharSet, log.lfOutPrecision,
                         log.lfClipPrecision, log.lfQuality, log.lfPitchAndFamily};
        Raw(bytes, 8);
        BYTE face[LF_FACESIZE] = {};
        // The face name is a fixed field of LF_FACESIZE bytes that stays zero after the name.
        // Characters from 0x100 up do not fit in a byte and become "?".
        for (int i = 0; i + 1 < LF_FACESIZE && log.lfFaceName[i]; ++i)
            face[i] = log.lfFaceName[i] < 0x100 ? static_cast<BYTE>(log.lfFaceName[i]) : '?';
        Raw(face, LF_FACESIZE);
        End();
        break;
    }
    case EMR_CREATEDIBPATTERNBRUSHPT: {
        DWORD offBmi = r.U32(16), cbBmi = r.U32(20), offBits = r.U32(24), cbBits = r.U32(28);
        if (!r.Fits(offBmi, cbBmi) || !r.Fits(offBits, cbBits))
            return;
        int slot = NewSlot();
        emfToSlot_[r.U32(8)] = slot;
        Begin(META_DIBCREATEPATTERNBRUSH);
        W(BS_DIBPATTERNPT), W(static_cast<WORD>(r.U32(12)));
        // In the EMF the colours and the pixels each have an offset of their own; a WMF holds a
        // packed DIB, so they are written one right after the other.
        Raw(r.p + offBmi, cbBmi);
        Raw(r.p + offBits, cbBits);
        End();
        break;
    }
    case EMR_SELECTOBJECT:
        if (r.U32(8) == (ENHMETA_STOCK_OBJECT | WHITE_BRUSH) || (r.U32(8) & ENHMETA_STOCK_OBJECT) == 0 ||
            (r.U32(8) & ~ENHMETA_STOCK_OBJECT) <= NULL_BRUSH)
            brush_ = r.U32(8);
        // Fonts the picture made are found by handle. Stock fonts have no entry, so their set
        // follows from the stock number; a pen or brush matches neither way and leaves the set as
        // it was.
        if (const auto font = fontCharsets_.find(r.U32(8)); font != fontCharsets_.end()) {
            textCharset_ = font->second;
        } else if (r.U32(8) & ENHMETA_STOCK_OBJECT) {
            // The stock fonts write the Western page, the OEM one its own.
            const DWORD stock = r.U32(8) & ~ENHMETA_STOCK_OBJECT;
            if (stock >= static_cast<DWORD>(OEM_FIXED_FONT) && stock <= static_cast<DWORD>(DEFAULT_GUI_FONT))
                textCharset_ = stock == static_cast<DWORD>(OEM_FIXED_FONT) ? OEM_CHARSET : ANSI_CHARSET;
        }
        Select(r.U32(8));
        break;
    case EMR_DELETEOBJECT: {
        auto it = emfToSlot_.find(r.U32(8));
        if (it == emfToSlot_.end())
            return;
        Simple(META_DELETEOBJECT, {static_cast<double>(it->second)});
        // Freed along with the deletion record, so the next object gets the number a player will
        // give it. The character set is erased before the iterator that names its key becomes
        // invalid.
        slots_.Free(static_cast<std::size_t>(it->second));
        fontCharsets_.erase(it->first);
        emfToSlot_.erase(it);
        break;
    }
    case EMR_FILLRGN:
    case EMR_FRAMERGN:
    case EMR_INVERTRGN:
    case EMR_PAINTRGN: {
        // Region records become rectangles of PATBLT, with the region's brush selected around them.
        std::uint64_t at = r.type == EMR_FILLRGN ? 32 : r.type == EMR_FRAMERGN ? 40 : 28;
        // The region data starts at 28 after the bounds and the data size; a fill has a brush
        // handle in between, and a frame has the brush and two stroke sizes, which gives 32 and
        // 40.
        std::vector<RECT> rects;
        if (!r.Fits(at, r.U32(24)) || !ParseRegionData(r.p + at, r.U32(24), rects))
            return;
        // Inverting needs no brush and painting uses the one already selected, so neither changes
        // the selection.
        if (r.type == EMR_INVERTRGN || r.type == EMR_PAINTRGN) {
            PatBlts(rects, r.type == EMR_INVERTRGN ? DSTINVERT : PATCOPY);
            return;
        }
        if (r.type == EMR_FRAMERGN) {
            // A stroke of zero or less still draws one unit, and the upper limit bounds the work
            // of eroding the region.
            LONG w = std::clamp<LONG>(r.I32(32), 1, 1024), h = std::clamp<LONG>(r.I32(36), 1, 1024);
            gdi::Region region;
            for (const RECT& b : rects)
                region = gdi::Region::Combine(region, gdi::Region(b), RGN_OR);
            // The frame is what erosion by the stroke's size takes off the region. It is done on
            // the union of the rectangles, so edges they share inside the region are not framed.
            rects = gdi::Region::Combine(region, gdi::Erode(region, w, h), RGN_DIFF).Rects();
        }
        DWORD before = brush_;
        Select(r.U32(28));
        PatBlts(rects, PATCOPY);
        Select(before);
        break;
    }
    case EMR_EXTSELECTCLIPRGN: {
        // WMF has no region records we write; a copied clip becomes its bounding rectangle,
        // intersected (the clip the picture starts with is none).
        std::vector<RECT> rects;
        // Other ways of combining, and a copy without data, which resets the clip, are left out.
        if (r.U32(12) != RGN_COPY || r.U32(8) == 0 || !r.Fits(16, r.U32(8)) ||
            !ParseRegionData(r.p + 16, r.U32(8), rects) || rects.empty())
            return;
        // Starts from the first rectangle and grows: (0, 0, 10, 10) and (20, 5, 30, 15) give (0,
        // 0, 30, 15). The box is in device units until Logical converts it.
        RECT box = rects[0];
        for (const RECT& b : rects)
            box = {std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
                   std::max(box.bottom, b.bottom)};
        box = Logical(box);
        Simple(META_INTERSECTCLIPRECT, {double(box.bottom), double(box.right), double(box.top), double(box.left)});
        break;
    }
    case EMR_ROUNDRECT:
        Simple(META_ROUNDRECT, {i32(28), i32(24), i32(20), i32(16), i32(12), i32(8)});
        break;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYLINE16: {
        bool shorts = r.type == EMR_POLYPOLYLINE16;
        DWORD polys = r.U32(24), total = r.U32(28);
        std::uint64_t at = 32 + std::uint64_t{polys} * 4;
        if (!r.Fits(32, std::uint64_t{polys} * 4) || !r.Fits(at, std::uint64_t{total} * (shorts ? 4 : 8)))
            return;
        std::uint64_t done = 0;
        // WMF has no record for several polylines, so each one becomes a META_POLYLINE of its own.
        // The running count finds its points: after a line of 3 points in 16 bits, the next starts
        // 12 bytes further on. It grows even when Points drops a line that is too long, so the
        // later ones stay aligned.
        for (DWORD i = 0; i < polys && done <= total; ++i) {
            DWORD n = r.U32(32 + 4 * i);
            if (done + n > total)
                return;
            Points(META_POLYLINE, r, n, at + done * (shorts ? 4 : 8), shorts);
            done += n;
        }
        break;
    }
    case EMR_BITBLT:
    case EMR_STRETCHBLT: {
        LONG x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
        DWORD rop = r.U32(40), offBmi = r.U32(84), cbBmi = r.U32(88), offBits = r.U32(92), cbBits = r.U32(96);
        // No bitmap header means no source, so only the operation and the destination rectangle
        // are left to write.
        if (cbBmi == 0) {
            Begin(META_PATBLT);
            D(rop), S(cy), S(cx), S(y), S(x);
            End();
            return;
        }
        if (!r.Fits(offBmi, cbBmi) || !r.Fits(offBits, cbBits))
            return;
        // EMR_BITBLT has no source size and copies one to one, so the destination's size stands
        // in; EMR_STRETCHBLT gives its own at offsets 100 and 104. Both can then be written as the
        // one stretching record.
        LONG sx = r.I32(44), sy = r.I32(48), scx = cx, scy = cy;
        if (r.type == EMR_STRETCHBLT)
            scx = r.I32(100), scy = r.I32(104);
        Begin(META_DIBSTRETCHBLT);
        D(rop), S(scy), S(scx), S(sy), S(sx), S(cy), S(cx), S(y), S(x);
        Raw(r.p + offBmi, cbBmi);
        Raw(r.p + offBits, cbBits);
        End();
        break;
    }
    case EMR_STRETCHDIBITS: {
        DWORD offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56), cbBits = r.U32(60);
        if (!r.Fits(offBmi, cbBmi) || !r.Fits(offBits, cbBits))
            return;
        Begin(META_STRETCHDIB);
        D(r.U32(68)), W(static_cast<WORD>(r.U32(64)));
        // Source height, width, y and x, then the same for the destination: the reverse of the
        // order in which WmfToEmf reads words 3 to 10.
        S(i32(44)), S(i32(40)), S(i32(36)), S(i32(32)), S(i32(76)), S(i32(72)), S(i32(28)), S(i32(24));
        Raw(r.p + offBmi, cbBmi);
        Raw(r.p + offBits, cbBits);
        End();
        break;
    }
    case EMR_EXTTEXTOUTW: {
        DWORD count = r.U32(44), offString = r.U32(48), options = r.U32(52), offDx = r.U32(72);
        if (count > 0x7FFF || !r.Fits(offString, std::uint64_t{count} * 2))
            return;
        // With ETO_PDY the array holds x and y pairs, which WMF spacing has no place for. The text
        // is then written without spacing, as it is when the array does not fit in the record.
        bool hasDx = offDx && r.Fits(offDx, std::uint64_t{count} * 4) && !(options & ETO_PDY);
        options &= ETO_OPAQUE | ETO_CLIPPED;
        Begin(META_EXTTEXTOUT);
        S(i32(40)), S(i32(36)), W(static_cast<WORD>(count)), W(static_cast<WORD>(options));
        // The rectangle may be there only when one of these options is set, because a reader tells
        // from them where the string starts.
        if (options)
            S(i32(56)), S(i32(60)), S(i32(64)), S(i32(68));
        const UINT page = TextCodePage(textCharset_);
        // Each UTF-16 unit gives one byte, so the count written above and the spacing below still
        // match the string.
        for (DWORD i = 0; i < count; ++i)
            out_.push_back(TextByte(static_cast<char16_t>(r.U16(offString + 2 * i)), page));
        // Pads the string to a word, since the spacing is read from the next even offset.
        if (count % 2)
            out_.push_back(0);
        if (hasDx)
            for (DWORD i = 0; i < count; ++i)
                S(r.I32(offDx + 4 * i));
        End();
        break;
    }
    default: break;
    }
}

std::vector<BYTE> EmfToWmf::Convert(const EnhMetafileObject& emf) {
    ENHMETAHEADER h = emf.Header();
    // Room for the 9-word file header, which needs the final size, object count and largest
    // record, and so is written last.
    out_.resize(18);
    // The window is the frame in reference pixels, so a reader's anisotropic mapping of the
    // picture box lands on the drawing.
    double pxX = 0, pxY = 0;
    ReferencePixelsPerHimetric(h, pxX, pxY);
    // The frame is in 0.01 mm: at 96 pixels per inch a left edge of 2540 becomes 96. This has to
    // be set before WindowOrigin, which adds it to every origin written.
    frameOrigin_ = {static_cast<LONG>(std::lround(h.rclFrame.left * pxX)), static_cast<LONG>(std::lround(h.rclFrame.top * pxY))};
    WindowOrigin();
    // Height comes before width, and an empty frame still gets an extent of 1, as a zero extent
    // could not be mapped.
    Simple(META_SETWINDOWEXT, {std::max(1.0, (h.rclFrame.bottom - h.rclFrame.top) * pxY),
                               std::max(1.0, (h.rclFrame.right - h.rclFrame.left) * pxX)});
    // Returning false ends the walk, at the EOF record or once the output is over the limit.
    // Convert does not report the second case; GetWinMetaFileBits finds it by testing the size
    // again.
    ForEachRecord(emf.bytes.data(), emf.bytes.size(), [&](const RecordView& r) {
        if (r.type == EMR_EOF)
            return false;
        if (r.type != EMR_HEADER)
            Record(r);
        return out_.size() <= kMaxMetafileBytes;
    });
    Begin(META_EOF);
    End();
    // The header: type 1 (memory), 9 words, version 3.
    DWORD words = static_cast<DWORD>(out_.size() / 2);
    WORD header[9] = {1, 9, 0x300, static_cast<WORD>(words), static_cast<WORD>(words >> 16),
                      static_cast<WORD>(std::min<std::size_t>(slots_.Size(), 0xFFFF)), static_cast<WORD>(maxRecord_),
                      static_cast<WORD>(maxRecord_ >> 16), 0};
    std::memcpy(out_.data(), header, sizeof header);
    return out_;
}

}  // namespace

}  // namespace platform::metafile

// Called with null data it returns the size needed, and with a buffer it copies the picture and
// returns the bytes written; 0 means failure. The picture is converted anew on each call, and the
// map mode and reference DC have no effect on it.
UINT GetWinMetaFileBits(HENHMETAFILE hemf, UINT size, BYTE* data, INT, HDC) {
    auto object = GetEnhMetafile(hemf);
    if (!object)
        return 0;
    std::vector<BYTE> wmf = EmfToWmf().Convert(*object);
    if (wmf.size() > kMaxMetafileBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (!data)
        return static_cast<UINT>(wmf.size());
    // The buffer must hold the whole picture; nothing is copied into one that is too small.
    if (size < wmf.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, wmf.data(), wmf.size());
    return static_cast<UINT>(wmf.size());
}
