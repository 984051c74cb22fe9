/*
 * Creates, looks up, describes and deletes the GDI objects that a program holds by handle. Objects
 * sit in the shared HandleTable behind shared pointers, so a holder of the pointer keeps an object
 * alive after its handle has been removed. The creation functions check their input, fill in a
 * fresh object and register it through AddObject, which turns a zero handle into a last error.
 * Stock objects are built together on first use and carry isStock, which makes deleting them a
 * successful no-op and blocks edits to the stock palette.
 */
#include "platform/gdi/Objects.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/Kernel.h"
#include "platform/gdi/DeviceContext.h"

namespace platform::gdi {

namespace {

// Bounds both the array and the index check in GetStockObject. GetStock fills 19 of the 20 slots;
// the remaining one stays null and is returned as null.
constexpr int kStockCount = 20;

// The default bitmap is held apart from the indexed objects, so GetStockObject cannot return it;
// DefaultBitmap does.
struct Stock {
    HGDIOBJ objects[kStockCount] = {};
    HBITMAP defaultBitmap = nullptr;
};

// The flag is set before the object enters the table, so it can never be found by handle while
// still looking deletable. Unlike AddObject, this sets no error when the table returns zero.
std::uintptr_t AddStock(HandleKind kind, std::shared_ptr<GdiObject> object) {
    object->isStock = true;
    return HandleTable::Instance().Add(kind, std::move(object));
}

HGDIOBJ StockPen(UINT style, COLORREF color, bool dcPen = false) {
    auto pen = std::make_shared<PenObject>();
    pen->log.lopnStyle = style;
    pen->log.lopnWidth.x = 1;
    pen->log.lopnColor = color;
    pen->isDcPen = dcPen;
    return reinterpret_cast<HGDIOBJ>(AddStock(HandleKind::Pen, pen));
}

HGDIOBJ StockBrush(UINT style, COLORREF color, bool dcBrush = false) {
    auto brush = std::make_shared<BrushObject>();
    brush->log.lbStyle = style;
    brush->log.lbColor = color;
    brush->isDcBrush = dcBrush;
    return reinterpret_cast<HGDIOBJ>(AddStock(HandleKind::Brush, brush));
}

// A positive height asks for a cell height and a negative one for a character height, as usual in
// a LOGFONT. The copy stops at LF_FACESIZE - 1 characters, which keeps the last element free for
// the terminator.
HGDIOBJ StockFont(const char16_t* face, LONG height, BYTE pitch) {
    auto font = std::make_shared<FontObject>();
    font->log.lfHeight = height;
    font->log.lfWeight = 400;
    font->log.lfCharSet = 0;
    font->log.lfPitchAndFamily = pitch;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i)
        font->log.lfFaceName[i] = face[i];
    return reinterpret_cast<HGDIOBJ>(AddStock(HandleKind::Font, font));
}

// The local static is initialised once, on the first call, and the language makes concurrent first
// callers wait for it. Later calls return the same handles, so callers may compare stock handles
// for equality.
const Stock& GetStock() {
    static const Stock stock = [] {
        Stock s;
        s.objects[WHITE_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
        s.objects[LTGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(192, 192, 192));
        s.objects[GRAY_BRUSH] = StockBrush(BS_SOLID, RGB(128, 128, 128));
        s.objects[DKGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(64, 64, 64));
        s.objects[BLACK_BRUSH] = StockBrush(BS_SOLID, RGB(0, 0, 0));
        s.objects[NULL_BRUSH] = StockBrush(BS_NULL, 0);
        s.objects[WHITE_PEN] = StockPen(PS_SOLID, RGB(255, 255, 255));
        s.objects[BLACK_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0));
        s.objects[NULL_PEN] = StockPen(PS_NULL, 0);
        s.objects[OEM_FIXED_FONT] = StockFont(u"Terminal", 12, 1);
        s.objects[ANSI_FIXED_FONT] = StockFont(u"Courier", 12, 1);
        s.objects[ANSI_VAR_FONT] = StockFont(u"MS Sans Serif", 12, 2);
        s.objects[SYSTEM_FONT] = StockFont(u"System", 16, 2);
        s.objects[DEVICE_DEFAULT_FONT] = StockFont(u"System", 16, 2);
        s.objects[SYSTEM_FIXED_FONT] = StockFont(u"Fixedsys", 15, 1);
        s.objects[DEFAULT_GUI_FONT] = StockFont(u"MS Shell Dlg", -11, 0);
        auto palette = std::make_shared<PaletteObject>();
        // The colours are written as 0xRRGGBB and split into bytes: 0xC0DCC0 gives red 192, green
        // 220, blue 192. Their order fixes the palette indices, so inserting a colour would shift
        // those after it.
        for (std::uint32_t c : {0x000000u, 0x800000u, 0x008000u, 0x808000u, 0x000080u, 0x800080u, 0x008080u,
                                0xC0C0C0u, 0xC0DCC0u, 0xA6CAF0u, 0xFFFBF0u, 0xA0A0A4u, 0x808080u, 0xFF0000u,
                                0x00FF00u, 0xFFFF00u, 0x0000FFu, 0xFF00FFu, 0x00FFFFu, 0xFFFFFFu}) {
            PALETTEENTRY e;
            e.peRed = (c >> 16) & 0xFF;
            e.peGreen = (c >> 8) & 0xFF;
            e.peBlue = c & 0xFF;
            palette->entries.push_back(e);
        }
        s.objects[DEFAULT_PALETTE] = reinterpret_cast<HGDIOBJ>(AddStock(HandleKind::Palette, palette));
        s.objects[DC_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255), true);
        s.objects[DC_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0), true);
        // A one by one monochrome bitmap. It is flagged and registered by hand here instead of
        // through AddStock, and DeleteObject has a matching stock check of its own for bitmaps.
        BitmapFormat mono;
        mono.bitsPerPixel = 1;
        auto bitmap = BitmapObject::Create(1, 1, true, mono);
        bitmap->isStock = true;
        s.defaultBitmap = MakeHandle<HBITMAP>(HandleTable::Instance().Add(HandleKind::Bitmap, bitmap));
        return s;
    }();
    return stock;
}

// The kind is passed along with the handle, so a pen handle is not taken for a brush. Callers test
// the result for null and treat that as a bad handle.
template <typename T>
std::shared_ptr<T> Lookup(void* handle, HandleKind kind) {
    return HandleTable::Instance().GetAs<T>(reinterpret_cast<std::uintptr_t>(handle), kind);
}

}  // namespace

// A non-negative sysColor is an index that is looked up again on each call, so the brush follows
// later changes to the system colours; log.lbColor is then ignored. A negative value means the
// fixed colour in log.
COLORREF BrushObject::Color() const {
    return sysColor >= 0 ? GetSysColor(sysColor) : log.lbColor;
}

std::shared_ptr<PenObject> GetPen(HPEN pen) { return Lookup<PenObject>(pen, HandleKind::Pen); }
std::shared_ptr<BrushObject> GetBrush(HBRUSH brush) { return Lookup<BrushObject>(brush, HandleKind::Brush); }
std::shared_ptr<FontObject> GetFont(HFONT font) { return Lookup<FontObject>(font, HandleKind::Font); }
std::shared_ptr<PaletteObject> GetPalette(HPALETTE palette) {
    return Lookup<PaletteObject>(palette, HandleKind::Palette);
}

// Zero from the table means the object was not registered. The error is set here so that the
// creation functions can return the result without checking it.
std::uintptr_t AddObject(HandleKind kind, std::shared_ptr<HandleObject> object) {
    std::uintptr_t h = HandleTable::Instance().Add(kind, std::move(object));
    if (h == 0)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

// Accepts null so that the result of a failed bitmap creation can be passed straight in; no error
// is set here in that case.
HBITMAP AddBitmap(std::shared_ptr<BitmapObject> bitmap) {
    if (!bitmap)
        return nullptr;
    return MakeHandle<HBITMAP>(AddObject(HandleKind::Bitmap, std::move(bitmap)));
}

HBITMAP DefaultBitmap() {
    return GetStock().defaultBitmap;
}

}  // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

// An index out of range gives null and leaves the last error alone.
HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index >= kStockCount)
        return nullptr;
    return GetStock().objects[index];
}

// Leaves lopnWidth.y alone because CreatePenIndirect overwrites it with 0 in the stored pen.
HPEN CreatePen(int style, int width, COLORREF color) {
    LOGPEN log;
    log.lopnStyle = static_cast<UINT>(style);
    log.lopnWidth.x = width;
    log.lopnColor = color;
    return CreatePenIndirect(&log);
}

HPEN CreatePenIndirect(const LOGPEN* log) {
    // The mask limits the range check to the style bits. Other bits in lopnStyle neither cause a
    // refusal nor get stripped from the stored pen.
    if (!log || (log->lopnStyle & PS_STYLE_MASK) > PS_ALTERNATE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto pen = std::make_shared<PenObject>();
    pen->log = *log;
    // Negative widths become 0, so a width of -3 is stored as 0, and GetObjectW reports the
    // adjusted value, not the one passed in.
    pen->log.lopnWidth.x = std::max<LONG>(0, log->lopnWidth.x);
    pen->log.lopnWidth.y = 0;
    return MakeHandle<HPEN>(AddObject(HandleKind::Pen, pen));
}

// lbHatch needs no value here, since CreateBrushIndirect clears it for solid brushes.
HBRUSH CreateSolidBrush(COLORREF color) {
    LOGBRUSH log;
    log.lbStyle = BS_SOLID;
    log.lbColor = color;
    return CreateBrushIndirect(&log);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    LOGBRUSH log;
    log.lbStyle = BS_HATCHED;
    log.lbColor = color;
    // A negative hatch turns into a huge unsigned value, so the single upper bound check in
    // CreateBrushIndirect rejects it too.
    log.lbHatch = static_cast<ULONG_PTR>(hatch);
    return CreateBrushIndirect(&log);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    LOGBRUSH log;
    log.lbStyle = BS_PATTERN;
    // For BS_PATTERN the lbHatch field carries the bitmap handle, and CreateBrushIndirect casts it
    // back.
    log.lbHatch = reinterpret_cast<ULONG_PTR>(bitmap);
    return CreateBrushIndirect(&log);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* log) {
    if (!log) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto brush = std::make_shared<BrushObject>();
    // The whole description is kept, so a pattern brush's lbHatch still holds the caller's handle
    // value, which may outlive the bitmap it named. The pixels to use are those in pattern.
    brush->log = *log;
    switch (log->lbStyle) {
    case BS_SOLID:
    case BS_NULL: brush->log.lbHatch = 0; break;
    case BS_HATCHED:
        if (log->lbHatch > static_cast<ULONG_PTR>(HS_DIAGCROSS)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        break;
    case BS_PATTERN: {
        auto source = GetBitmap(reinterpret_cast<HBITMAP>(log->lbHatch));
        if (!source) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // The brush keeps its own copy: the caller may delete or draw on the bitmap later.
        auto copy = BitmapObject::Create(source->Width(), source->Height(), true, source->Format());
        // No error is set here when the copy cannot be created.
        if (!copy)
            return nullptr;
        // The copy's stride serves as the row length for both bitmaps, which relies on equal width
        // and format giving source rows at least that long.
        for (int y = 0; y < source->Height(); ++y)
            std::memcpy(copy->Row(y), source->Row(y), static_cast<std::size_t>(copy->Stride()));
        brush->pattern = std::move(copy);
        break;
    }
    default: SetLastError(ERROR_NOT_SUPPORTED); return nullptr;
    }
    return MakeHandle<HBRUSH>(AddObject(HandleKind::Brush, brush));
}

HFONT CreateFontIndirectW(const LOGFONTW* log) {
    if (!log) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto font = std::make_shared<FontObject>();
    font->log = *log;
    return MakeHandle<HFONT>(AddObject(HandleKind::Font, font));
}

// palPalEntry is the start of a trailing array, so the caller must supply palNumEntries entries in
// memory directly after the header. Zero entries are refused, so a palette made here is never
// empty.
HPALETTE CreatePalette(const LOGPALETTE* log) {
    if (!log || log->palVersion != 0x300 || log->palNumEntries == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto palette = std::make_shared<PaletteObject>();
    palette->entries.assign(log->palPalEntry, log->palPalEntry + log->palNumEntries);
    return MakeHandle<HPALETTE>(AddObject(HandleKind::Palette, palette));
}

// The device context is ignored: the colours come from HalftoneTable, in the same 0xRRGGBB layout
// as the stock palette's list.
HPALETTE CreateHalftonePalette(HDC) {
    auto palette = std::make_shared<PaletteObject>();
    for (std::uint32_t c : HalftoneTable()) {
        PALETTEENTRY e;
        e.peRed = (c >> 16) & 0xFF;
        e.peGreen = (c >> 8) & 0xFF;
        e.peBlue = c & 0xFF;
        palette->entries.push_back(e);
    }
    return MakeHandle<HPALETTE>(AddObject(HandleKind::Palette, palette));
}

// With a null buffer this returns the palette's size, whatever start and count are. Otherwise it
// returns the number of entries copied, which may be less than count.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    auto object = GetPalette(palette);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    UINT total = static_cast<UINT>(object->entries.size());
    if (!entries)
        return total;
    if (start >= total)
        return 0;
    // The check above guarantees start < total, so the subtraction cannot wrap. With 20 entries,
    // start 18 and count 5, this gives min(5, 2) = 2.
    UINT n = std::min(count, total - start);
    std::copy_n(object->entries.begin() + start, n, entries);
    return n;
}

// Overwrites existing entries and never grows the palette; a range running past the end is cut
// short. The stock palette is refused because it is shared by all its users.
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    auto object = GetPalette(palette);
    if (!object || object->isStock || !entries) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT total = static_cast<UINT>(object->entries.size());
    if (start >= total)
        return 0;
    UINT n = std::min(count, total - start);
    std::copy_n(entries, n, object->entries.begin() + start);
    return n;
}

// Packs the entries as 0xRRGGBB on each call, so edits made by SetPaletteEntries count at once. An
// entry of 192, 220, 192 becomes 0xC0DCC0. A bad handle or an empty palette gives CLR_INVALID
// without setting an error.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    auto object = GetPalette(palette);
    if (!object || object->entries.empty())
        return CLR_INVALID;
    std::vector<std::uint32_t> table;
    for (const PALETTEENTRY& e : object->entries)
        table.push_back((std::uint32_t{e.peRed} << 16) | (e.peGreen << 8) | e.peBlue);
    return NearestIndex(table, ToPixel(color));
}

BOOL UnrealizeObject(HGDIOBJ object) {
    // Brush origins are taken at each draw and palettes are never realised against hardware,
    // so there is nothing to reset; the handle must still be valid.
    HandleKind kind = HandleTable::Instance().KindOf(reinterpret_cast<std::uintptr_t>(object));
    if (kind != HandleKind::Brush && kind != HandleKind::Palette) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
    auto value = reinterpret_cast<std::uintptr_t>(object);
    switch (HandleTable::Instance().KindOf(value)) {
    case HandleKind::Pen: return OBJ_PEN;
    case HandleKind::Brush: return OBJ_BRUSH;
    case HandleKind::Font: return OBJ_FONT;
    case HandleKind::Bitmap: return OBJ_BITMAP;
    case HandleKind::Region: return OBJ_REGION;
    case HandleKind::Palette: return OBJ_PAL;
    case HandleKind::EnhMetafile: return OBJ_ENHMETAFILE;
    case HandleKind::Dc: {
        auto dc = HandleTable::Instance().GetAs<DeviceContext>(value, HandleKind::Dc);
        // A context that is gone by the time of this second lookup still reports OBJ_DC, as does a
        // live one that is neither memory nor metafile.
        return !dc ? OBJ_DC : dc->kind == DcKind::Memory ? OBJ_MEMDC : dc->kind == DcKind::Metafile ? OBJ_ENHMETADC : OBJ_DC;
    }
    default: SetLastError(ERROR_INVALID_HANDLE); return 0;
    }
}

// Device contexts and enhanced metafiles are refused with ERROR_INVALID_HANDLE, as are unknown
// handles.
BOOL DeleteObject(HGDIOBJ object) {
    auto value = reinterpret_cast<std::uintptr_t>(object);
    HandleTable& table = HandleTable::Instance();
    HandleKind kind = table.KindOf(value);
    switch (kind) {
    case HandleKind::Pen:
    case HandleKind::Brush:
    case HandleKind::Font:
    case HandleKind::Palette:
    case HandleKind::Region:
    case HandleKind::Bitmap: break;
    default: SetLastError(ERROR_INVALID_HANDLE); return FALSE;
    }
    auto gdiObject = table.GetAs<GdiObject>(value, kind);
    // Deleting a stock object reports success but leaves it in the table, so its shared handle
    // stays valid for other users.
    if (gdiObject && gdiObject->isStock)
        return TRUE;
    if (kind == HandleKind::Bitmap) {
        auto bitmap = table.GetAs<BitmapObject>(value, kind);
        // A bitmap that vanished after the kind was read counts as already deleted.
        if (!bitmap || bitmap->isStock)
            return TRUE;
        // A DC drawing on it keeps its own reference, but GDI refuses the deletion so that the
        // caller deselects first; we do the same.
        if (bitmap->selectedCount > 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    // Pens, brushes and fonts still selected stay alive in their DC until deselected.
    table.Remove(value, kind);
    return TRUE;
}

// Returns the bytes written, or the size needed when buffer is null. A short buffer gets a
// truncated structure, not an error.
int GetObjectW(HGDIOBJ object, int size, void* buffer) {
    auto value = reinterpret_cast<std::uintptr_t>(object);
    HandleTable& table = HandleTable::Instance();
    // With size 4 and 16 bytes needed, 4 are copied and 4 is returned. A zero or negative size
    // copies nothing and returns 0, which also keeps a negative value from being cast to a huge
    // length.
    auto copyOut = [&](const void* data, int needed) {
        if (!buffer)
            return needed;
        int n = std::min(size, needed);
        if (n <= 0)
            return 0;
        std::memcpy(buffer, data, static_cast<std::size_t>(n));
        return n;
    };
    switch (table.KindOf(value)) {
    case HandleKind::Pen: {
        auto pen = table.GetAs<PenObject>(value, HandleKind::Pen);
        return copyOut(&pen->log, sizeof(LOGPEN));
    }
    case HandleKind::Brush: {
        auto brush = table.GetAs<BrushObject>(value, HandleKind::Brush);
        // Works on a copy so that the current system colour can be reported without changing the
        // stored brush.
        LOGBRUSH log = brush->log;
        log.lbColor = brush->Color();
        return copyOut(&log, sizeof(LOGBRUSH));
    }
    case HandleKind::Font: {
        auto font = table.GetAs<FontObject>(value, HandleKind::Font);
        return copyOut(&font->log, sizeof(LOGFONTW));
    }
    case HandleKind::Palette: {
        auto palette = table.GetAs<PaletteObject>(value, HandleKind::Palette);
        // For a palette just the entry count is reported, as a WORD; the colours are read with
        // GetPaletteEntries.
        WORD count = static_cast<WORD>(palette->entries.size());
        return copyOut(&count, sizeof(WORD));
    }
    case HandleKind::Bitmap: {
        auto bitmap = table.GetAs<BitmapObject>(value, HandleKind::Bitmap);
        DIBSECTION ds;
        ds.dsBm.bmType = 0;
        ds.dsBm.bmWidth = bitmap->Width();
        ds.dsBm.bmHeight = bitmap->Height();
        ds.dsBm.bmWidthBytes = static_cast<LONG>(bitmap->Stride());
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = static_cast<WORD>(bitmap->Bpp());
        if (!bitmap->IsDib())
            return copyOut(&ds.dsBm, sizeof(BITMAP));
        ds.dsBm.bmBits = bitmap->Bits();
        // A DIB yields the full DIBSECTION when the buffer can hold all of it. A smaller buffer
        // gets the leading BITMAP part, and a null buffer returns the size of BITMAP even for a
        // DIB.
        if (size < static_cast<int>(sizeof(DIBSECTION)) || !buffer)
            return copyOut(&ds.dsBm, sizeof(BITMAP));
        const BitmapFormat& f = bitmap->Format();
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = bitmap->Width();
        // A negative height marks rows stored top down: a top-down bitmap 480 rows high reports
        // -480.
        ds.dsBmih.biHeight = bitmap->TopDown() ? -bitmap->Height() : bitmap->Height();
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = static_cast<WORD>(bitmap->Bpp());
        ds.dsBmih.biCompression = f.bitfields ? BI_BITFIELDS : BI_RGB;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(bitmap->ImageBytes());
        ds.dsBmih.biClrUsed = static_cast<DWORD>(f.colorTable.size());
        // Tests the same flag that chose BI_BITFIELDS above, so the three colour masks are filled
        // in exactly when the header announces them.
        if (f.bitfields)
            std::copy_n(f.masks, 3, ds.dsBitfields);
        return copyOut(&ds, sizeof(DIBSECTION));
    }
    default: SetLastError(ERROR_INVALID_HANDLE); return 0;
    }
}
