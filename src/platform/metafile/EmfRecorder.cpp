/*
 * Turns drawing calls on a metafile DC into EMF records and, at the end, into a metafile handle.
 * CreateEnhMetaFileW builds a DC with a Recorder attached as its sink, and CloseEnhMetaFile
 * detaches it, destroys the DC and assembles the file. In between, Draw first writes the DC
 * settings that differ from what a player would already have, then creates and selects the objects
 * the call needs, then writes the drawing record itself. That order matters, because a record is
 * played against whatever state and objects came before it. The shared memory of the player's
 * state is one Written value, pushed and popped together with the DC's own save levels.
 */
#include "platform/metafile/EmfRecorder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "platform/Kernel.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/MetaSink.h"
#include "platform/gdi/Region.h"
#include "platform/metafile/EmfFile.h"

namespace platform::metafile {

using gdi::DeviceContext;
using gdi::MetaCall;
using gdi::MetaOp;

// Copies an area of a bitmap into a 32-bit DIB; a monochrome bitmap takes the colour zero for its
// 0 bits and one for its 1 bits. The area is cut to the bitmap first, so the result may be smaller
// than asked: -3 to 20 on a bitmap 10 wide becomes 0 to 10. The right edge is clamped against the
// already clamped left, so an area outside gives width 0 and no pixels, never a negative size.
DibBytes DibFromBitmap(const gdi::BitmapObject& bitmap, RECT area, COLORREF zero, COLORREF one) {
    DibBytes dib;
    area.left = std::clamp<LONG>(area.left, 0, bitmap.Width());
    area.right = std::clamp<LONG>(area.right, area.left, bitmap.Width());
    area.top = std::clamp<LONG>(area.top, 0, bitmap.Height());
    area.bottom = std::clamp<LONG>(area.bottom, area.top, bitmap.Height());
    int w = area.right - area.left, h = area.bottom - area.top;
    BITMAPINFOHEADER header;
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = static_cast<DWORD>(std::size_t(w) * h * 4);
    dib.info.resize(sizeof header);
    std::memcpy(dib.info.data(), &header, sizeof header);
    dib.bits.resize(std::size_t(w) * h * 4);
    // At least one element, so the buffer exists even when the clamped width is 0.
    std::vector<std::uint32_t> row(std::size_t(std::max(w, 1)));
    bool mono = bitmap.IsMonoDdb();
    for (int y = 0; y < h; ++y) {
        bitmap.ReadRaw(area.top + y, area.left, w, row.data());
        // The positive biHeight makes this a bottom-up DIB, so the rows are stored in reverse:
        // with h = 3, source row 0 goes to output row 2.
        auto* out = reinterpret_cast<std::uint32_t*>(dib.bits.data()) + std::size_t(h - 1 - y) * w;
        for (int x = 0; x < w; ++x)
            out[x] = mono ? gdi::ToPixel(row[x] ? one : zero) : bitmap.PixelFromRaw(row[x]) & 0xFFFFFF;
    }
    return dib;
}

namespace {

// What the records written so far have set in a player's DC.
struct Written {
    // These defaults have to match a freshly created DC. A setting equal to its default produces
    // no record, so a wrong default here would leave the player with a different value.
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    UINT textAlign = 0;
    POINT brushOrigin;
    POINT position;
    int mapMode = MM_TEXT;
    POINT windowOrigin;
    POINT viewportOrigin;
    SIZE windowExtent{1, 1};
    SIZE viewportExtent{1, 1};
    std::optional<gdi::Region> clip;
    // Objects are compared by key and not by handle. The numbers are stock object indices: 7 is
    // BLACK_PEN, 0 is WHITE_BRUSH and 13 is SYSTEM_FONT, the objects a new DC has selected.
    std::string pen = "stock 7";
    std::string brush = "stock 0";
    std::string font = "stock 13";
};

bool SamePoint(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }
bool SameSize(SIZE a, SIZE b) { return a.cx == b.cx && a.cy == b.cy; }

// Finds a stock object by comparing handles and returns an empty string for anything else.
// DC_BRUSH and DC_PEN are left out because their colour belongs to the DC, so they are recorded as
// ordinary objects with the colour of the moment.
std::string StockKey(HGDIOBJ object) {
    for (int i = WHITE_BRUSH; i <= DC_PEN; ++i)
        if (i != DC_BRUSH && i != DC_PEN && object && GetStockObject(i) == object)
            return "stock " + std::to_string(i);
    return {};
}

// The key is the kind followed by the raw bytes of the value, so equal values share one table
// entry whatever their handles. The string is built with an explicit length and keeps zero bytes,
// which lets WriteObject copy the value back out.
template <typename T>
std::string BytesKey(const char* kind, const T& value) {
    return std::string(kind) + std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// The sink of one metafile DC. The DC holds the recorder, and the recorder holds only the DC's
// handle, so neither keeps the other alive in a cycle.
class Recorder : public gdi::MetaSink {
public:
    Recorder(HDC hdc, const RECT* frame, std::u16string description, SIZE devicePixels, SIZE deviceMicrometers)
        : hdc_(hdc), description_(std::move(description)), device_(devicePixels), micrometers_(deviceMicrometers) {
        if (frame)
            frame_ = *frame;
        // The header is written at the end, when its fields are known.
    }

    void Draw(DeviceContext& dc, const MetaCall& call) override;
    // Settings are synced before the save record, so values changed beforehand are part of the
    // saved level and need not be written again after the restore. Pen, brush and font are not
    // synced here; the next drawing call that needs them compares them with the restored keys.
    void SaveDc(DeviceContext& dc) override {
        Sync(dc);
        Simple(EMR_SAVEDC, {});
        stack_.push_back(written_);
    }
    void RestoreDc(DeviceContext&, int relative) override {
        int depth = static_cast<int>(stack_.size());
        // Only negative levels that exist are recorded. With three saved levels, -1 takes
        // stack_[2] and leaves two, while -3 takes stack_[0] and leaves none; 0, 1 or -4 write
        // nothing.
        if (relative >= 0 || -relative > depth)
            return;
        Simple(EMR_RESTOREDC, {static_cast<DWORD>(relative)});
        // Going back to the saved copy keeps written_ equal to what the player has after the same
        // restore. The object table is not rolled back, since created objects outlive a restore.
        written_ = stack_[static_cast<std::size_t>(depth + relative)];
        stack_.resize(static_cast<std::size_t>(depth + relative));
    }

    std::vector<BYTE> Finish();
    bool Overflowed() const { return overflow_; }

private:
    // Writes one complete record made of 32-bit values only.
    void Simple(DWORD type, std::initializer_list<DWORD> values) {
        w_.Begin(type);
        for (DWORD v : values)
            w_.U32(v);
        w_.End();
    }
    void Sync(DeviceContext& dc);
    void SyncObjects(DeviceContext& dc, bool pen, bool brush, bool font);
    DWORD ObjectIndex(const std::string& key, HGDIOBJ handle, DeviceContext& dc);
    // For brushes passed with a call and not selected into the DC. It may write delete and create
    // records, so it must run before the record that uses the index is begun.
    DWORD BrushIndex(HBRUSH brush, DeviceContext& dc) { return ObjectIndex(BrushKey(brush, dc), brush, dc); }
    std::string PenKey(const DeviceContext& dc) const;
    std::string BrushKey(HBRUSH brush, const DeviceContext& dc) const;
    std::string FontKey(const DeviceContext& dc) const;
    void WriteObject(DWORD index, const std::string& key, HGDIOBJ handle, DeviceContext& dc);
    void Include(RECT device);
    // Maps a logical rectangle to device units and widens it by pad on each side; right and bottom
    // stay exclusive, as Include expects.
    RECT Bounds(const DeviceContext& dc, RECT logical, int pad) {
        RECT r = dc.ToDeviceRect(logical);
        return {r.left - pad, r.top - pad, r.right + pad, r.bottom + pad};
    }
    // The whole pen width is used on each side, at least one pixel, which more than covers the
    // half that lies outside the line.
    int PenPad(const DeviceContext& dc) const { return std::max(1, dc.ScaleX(dc.state.penObject->log.lopnWidth.x)); }
    void WriteRegion(DWORD type, const std::vector<RECT>& rects, std::initializer_list<DWORD> before,
                     std::initializer_list<DWORD> after);
    void Blit(DeviceContext& dc, const MetaCall& call);
    void Dib(DeviceContext& dc, const MetaCall& call);
    void Text(DeviceContext& dc, const MetaCall& call);

    HDC hdc_;
    std::optional<RECT> frame_;
    std::u16string description_;
    SIZE device_;
    SIZE micrometers_;
    RecordWriter w_;
    Written written_;
    // One entry for each save level not yet restored.
    std::vector<Written> stack_;
    std::map<std::string, DWORD> objects_;  // object key → table index
    SlotTable slots_;                       // index = slot + 1: 0 is the metafile itself
    // Union of everything drawn, in device units with inclusive right and bottom; unset until
    // something non-empty is drawn.
    std::optional<RECT> bounds_;
    // Set once the records pass kMaxMetafileBytes and never cleared; Draw then ignores further
    // calls and CloseEnhMetaFile fails.
    bool overflow_ = false;
};

// Takes a rectangle with exclusive right and bottom, skips empty ones and stores the union
// inclusively. For example {10, 10, 20, 20} and then {0, 15, 5, 30} give {0, 10, 19, 29}.
void Recorder::Include(RECT r) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    RECT inclusive{r.left, r.top, r.right - 1, r.bottom - 1};
    if (!bounds_)
        bounds_ = inclusive;
    else
        bounds_ = RECT{std::min(bounds_->left, inclusive.left), std::min(bounds_->top, inclusive.top),
                       std::max(bounds_->right, inclusive.right), std::max(bounds_->bottom, inclusive.bottom)};
}

std::string Recorder::PenKey(const DeviceContext& dc) const {
    if (std::string stock = StockKey(dc.state.pen); !stock.empty())
        return stock;
    LOGPEN log = dc.state.penObject->log;
    // The DC pen has no colour of its own, so its key is built from the DC's current pen colour. A
    // colour change gives a new key and with it a new pen record.
    if (dc.state.penObject->isDcPen)
        log = {PS_SOLID, {1, 0}, dc.state.dcPenColor};
    return BytesKey("pen ", log);
}

// Builds the key that decides whether two brushes can share a table entry. Colours that depend on
// the system or the DC are resolved now, so the picture keeps the colours it was drawn with.
std::string Recorder::BrushKey(HBRUSH brush, const DeviceContext& dc) const {
    auto value = reinterpret_cast<std::uintptr_t>(brush);
    // A small handle value stands for a system colour index plus one, the GDI convention:
    // COLOR_WINDOW + 1 is 6 and reads colour 5. This has to be tested before the value is used as
    // a real handle.
    if (value > 0 && value <= static_cast<std::uintptr_t>(kSysColorCount))
        return BytesKey("brush ", LOGBRUSH{BS_SOLID, GetSysColor(static_cast<int>(value - 1)), 0});
    if (std::string stock = StockKey(brush); !stock.empty())
        return stock;
    auto object = gdi::GetBrush(brush);
    // An unknown brush is recorded as stock object 5, NULL_BRUSH, which paints nothing.
    if (!object)
        return "stock 5";
    if (object->isDcBrush)
        return BytesKey("brush ", LOGBRUSH{BS_SOLID, dc.state.dcBrushColor, 0});
    if (object->sysColor >= 0)
        return BytesKey("brush ", LOGBRUSH{BS_SOLID, GetSysColor(object->sysColor), 0});
    if (object->log.lbStyle == BS_PATTERN && object->pattern) {
        // Each pattern brush is its own object: its bitmap is written once, with the colours
        // a monochrome pattern takes from the DC.
        return "pattern " + std::to_string(reinterpret_cast<std::uintptr_t>(brush)) + " " +
               std::to_string(dc.state.textColor) + " " + std::to_string(dc.state.bkColor);
    }
    // lbHatch has a meaning only for hatched brushes here. Setting it to 0 otherwise keeps
    // leftover values from making equal brushes look different.
    LOGBRUSH log{object->log.lbStyle, object->log.lbColor, object->log.lbStyle == BS_HATCHED ? object->log.lbHatch : 0};
    return BytesKey("brush ", log);
}

std::string Recorder::FontKey(const DeviceContext& dc) const {
    if (std::string stock = StockKey(dc.state.font); !stock.empty())
        return stock;
    if (!dc.state.fontObject)
        return "stock 13";
    return BytesKey("font ", dc.state.fontObject->log);
}

// Returns the index a record uses to name an object, writing the create record the first time a
// key is seen. The handle is needed only for pattern brushes, whose pixels are not in the key.
DWORD Recorder::ObjectIndex(const std::string& key, HGDIOBJ handle, DeviceContext& dc) {
    // Stock objects need no table entry: "stock 7" becomes 0x80000007, the stock flag with the
    // index in the low bits.
    if (key.rfind("stock ", 0) == 0)
        return ENHMETA_STOCK_OBJECT | static_cast<DWORD>(std::stoi(key.substr(6)));
    auto it = objects_.find(key);
    if (it != objects_.end())
        return it->second;
    // Objects stay in the table while the file is small; past 64 the unselected ones go.
    if (objects_.size() >= 64) {
        for (auto i = objects_.begin(); i != objects_.end();) {
            // An object selected in any saved level counts as in use too, because a later restore
            // makes the player select it again without a new select record.
            bool selected = i->first == written_.pen || i->first == written_.brush || i->first == written_.font;
            for (const Written& saved : stack_)
                selected = selected || i->first == saved.pen || i->first == saved.brush || i->first == saved.font;
            if (selected) {
                ++i;
                continue;
            }
            Simple(EMR_DELETEOBJECT, {i->second});
            // The freed slot can be taken again, so one index may name different objects at
            // different points of the file. The delete record must therefore come before the next
            // create with that index.
            slots_.Free(i->second - 1);
            i = objects_.erase(i);
        }
    }
    DWORD index = static_cast<DWORD>(slots_.Take()) + 1;
    objects_[key] = index;
    WriteObject(index, key, handle, dc);
    return index;
}

// Pens, brushes and fonts are rebuilt from the bytes in the key, so what is written is exactly
// what was compared. Only patterns go back to the handle for their bitmap.
void Recorder::WriteObject(DWORD index, const std::string& key, HGDIOBJ handle, DeviceContext& dc) {
    // The first space ends the kind; later bytes of the value may contain spaces as well, but find
    // stops at the first.
    auto payload = [&](auto& value) { std::memcpy(&value, key.data() + key.find(' ') + 1, sizeof value); };
    if (key.rfind("pen ", 0) == 0) {
        LOGPEN log;
        payload(log);
        Simple(EMR_CREATEPEN, {index, log.lopnStyle, static_cast<DWORD>(log.lopnWidth.x), 0, log.lopnColor});
    } else if (key.rfind("brush ", 0) == 0) {
        LOGBRUSH log;
        payload(log);
        Simple(EMR_CREATEBRUSHINDIRECT, {index, log.lbStyle, log.lbColor, static_cast<DWORD>(log.lbHatch)});
    } else if (key.rfind("font ", 0) == 0) {
        LOGFONTW log;
        payload(log);
        WriteFontRecord(w_, index, log);
    } else if (key.rfind("pattern ", 0) == 0) {
        // A key of this kind exists only when BrushKey has just found the brush and its pattern
        // through the same handle.
        auto object = gdi::GetBrush(static_cast<HBRUSH>(handle));
        const gdi::BitmapObject& pattern = *object->pattern;
        DibBytes dib = DibFromBitmap(pattern, {0, 0, pattern.Width(), pattern.Height()}, dc.state.textColor,
                                     dc.state.bkColor);
        w_.Begin(EMR_CREATEDIBPATTERNBRUSHPT);
        w_.U32(index);
        w_.U32(DIB_RGB_COLORS);
        // The fixed part is 32 bytes: 8 for record type and size, then six 32-bit fields. The
        // header follows at 32 and, being 40 bytes long, puts the pixels at 72.
        w_.U32(32);
        w_.U32(static_cast<DWORD>(dib.info.size()));
        w_.U32(32 + static_cast<DWORD>(dib.info.size()));
        w_.U32(static_cast<DWORD>(dib.bits.size()));
        w_.Raw(dib.info.data(), dib.info.size());
        w_.Raw(dib.bits.data(), dib.bits.size());
        w_.End();
    }
}

// The caller names the kinds its record uses, so an object that is selected but never drawn with
// takes no space in the file.
void Recorder::SyncObjects(DeviceContext& dc, bool pen, bool brush, bool font) {
    auto select = [&](std::string& written, const std::string& key, HGDIOBJ handle) {
        if (written == key)
            return;
        // The old key stays in written until the new object is selected. ObjectIndex may clear out
        // the table, and the object the player still has selected must survive that.
        DWORD index = ObjectIndex(key, handle, dc);
        Simple(EMR_SELECTOBJECT, {index});
        written = key;
    };
    if (pen)
        select(written_.pen, PenKey(dc), dc.state.pen);
    if (brush)
        select(written_.brush, BrushKey(dc.state.brush, dc), dc.state.brush);
    if (font)
        select(written_.font, FontKey(dc), dc.state.font);
}

// Writes a record for each DC setting that differs from written_ and updates the copy at once;
// unchanged settings cost nothing. Pen, brush and font are left to SyncObjects.
void Recorder::Sync(DeviceContext& dc) {
    const gdi::DcState& s = dc.state;
    Written& w = written_;
    auto mode = [&](DWORD type, auto& have, auto want) {
        if (have != want) {
            Simple(type, {static_cast<DWORD>(want)});
            have = want;
        }
    };
    // The mapping mode goes first, because setting extents has no effect while a fixed mode is
    // active.
    if (w.mapMode != s.mapMode) {
        Simple(EMR_SETMAPMODE, {static_cast<DWORD>(s.mapMode)});
        w.mapMode = s.mapMode;
        // Players set the extents of the fixed modes themselves; the scalable modes keep theirs.
        if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) {
            // For a fixed mode the extents are only noted as known, which keeps the two
            // comparisons below from writing records for them.
            w.windowExtent = s.windowExtent;
            w.viewportExtent = s.viewportExtent;
        }
    }
    // The window extent is written before the viewport extent, the order MM_ISOTROPIC needs, as it
    // adjusts the viewport to the window.
    if (!SameSize(w.windowExtent, s.windowExtent)) {
        Simple(EMR_SETWINDOWEXTEX, {static_cast<DWORD>(s.windowExtent.cx), static_cast<DWORD>(s.windowExtent.cy)});
        w.windowExtent = s.windowExtent;
    }
    if (!SameSize(w.viewportExtent, s.viewportExtent)) {
        Simple(EMR_SETVIEWPORTEXTEX,
               {static_cast<DWORD>(s.viewportExtent.cx), static_cast<DWORD>(s.viewportExtent.cy)});
        w.viewportExtent = s.viewportExtent;
    }
    if (!SamePoint(w.windowOrigin, s.windowOrigin)) {
        Simple(EMR_SETWINDOWORGEX, {static_cast<DWORD>(s.windowOrigin.x), static_cast<DWORD>(s.windowOrigin.y)});
        w.windowOrigin = s.windowOrigin;
    }
    if (!SamePoint(w.viewportOrigin, s.viewportOrigin)) {
        Simple(EMR_SETVIEWPORTORGEX,
               {static_cast<DWORD>(s.viewportOrigin.x), static_cast<DWORD>(s.viewportOrigin.y)});
        w.viewportOrigin = s.viewportOrigin;
    }
    if (!SamePoint(w.brushOrigin, s.brushOrigin)) {
        Simple(EMR_SETBRUSHORGEX, {static_cast<DWORD>(s.brushOrigin.x), static_cast<DWORD>(s.brushOrigin.y)});
        w.brushOrigin = s.brushOrigin;
    }
    mode(EMR_SETTEXTCOLOR, w.textColor, s.textColor);
    mode(EMR_SETBKCOLOR, w.bkColor, s.bkColor);
    mode(EMR_SETBKMODE, w.bkMode, s.bkMode);
    mode(EMR_SETROP2, w.rop2, s.rop2);
    mode(EMR_SETSTRETCHBLTMODE, w.stretchMode, s.stretchMode);
    mode(EMR_SETPOLYFILLMODE, w.polyFillMode, s.polyFillMode);
    // Text records carry their own reference point, so the current position is never followed.
    mode(EMR_SETTEXTALIGN, w.textAlign, s.textAlign & ~TA_UPDATECP);
    if (w.clip != s.clip) {
        // A region size of 0 together with RGN_COPY removes the clip region. An empty region is a
        // different case: it is written with its data and clips everything away.
        if (!s.clip) {
            Simple(EMR_EXTSELECTCLIPRGN, {0, RGN_COPY});
        } else {
            std::vector<BYTE> data = RegionDataBytes(s.clip->Rects());
            w_.Begin(EMR_EXTSELECTCLIPRGN);
            w_.U32(static_cast<DWORD>(data.size()));
            w_.U32(RGN_COPY);
            w_.Raw(data.data(), data.size());
            w_.End();
        }
        w.clip = s.clip;
    }
}

// Shared layout of the region records: bounds, size of the region data, extra fields, then the
// data. The brush index is passed in before and the frame's stroke size in after, which gives the
// field order of EMR_FRAMERGN.
void Recorder::WriteRegion(DWORD type, const std::vector<RECT>& rects, std::initializer_list<DWORD> before,
                           std::initializer_list<DWORD> after) {
    std::vector<BYTE> data = RegionDataBytes(rects);
    // An inclusive box whose right and bottom lie below its left and top is empty; it is kept when
    // there are no rectangles.
    RECT box{0, 0, -1, -1};
    if (!rects.empty()) {
        // The bounding box sits 16 bytes into the region data, after the four 32-bit fields that
        // open RGNDATAHEADER. Its right and bottom are exclusive there and inclusive in the
        // record.
        std::memcpy(&box, data.data() + 16, sizeof box);
        box.right -= 1;
        box.bottom -= 1;
    }
    w_.Begin(type);
    w_.Rect(box);
    w_.U32(static_cast<DWORD>(data.size()));
    for (DWORD v : before)
        w_.U32(v);
    for (DWORD v : after)
        w_.U32(v);
    w_.Raw(data.data(), data.size());
    w_.End();
}

void Recorder::Draw(DeviceContext& dc, const MetaCall& call) {
    if (overflow_)
        return;
    Sync(dc);
    const RECT& r = call.rect;
    switch (call.op) {
    case MetaOp::LineTo: {
        SyncObjects(dc, true, false, false);
        // A move is written only when the player's position is not the start of this line. A line
        // from (10, 10) to (50, 10) and on to (50, 40) takes one move and two line records.
        if (!SamePoint(written_.position, dc.state.position))
            Simple(EMR_MOVETOEX, {static_cast<DWORD>(dc.state.position.x), static_cast<DWORD>(dc.state.position.y)});
        Simple(EMR_LINETO, {static_cast<DWORD>(r.left), static_cast<DWORD>(r.top)});
        // Playing the line record moves the player's position to its end, so the copy has to
        // follow.
        written_.position = {r.left, r.top};
        POINT a = dc.state.position;
        // Both end points belong to the line, hence the + 1 on the exclusive edges.
        Include(Bounds(dc, {std::min(a.x, r.left), std::min(a.y, r.top), std::max(a.x, r.left) + 1,
                            std::max(a.y, r.top) + 1}, PenPad(dc)));
        break;
    }
    case MetaOp::Polyline:
    case MetaOp::Polygon: {
        bool polygon = call.op == MetaOp::Polygon;
        // A polyline is not filled, so the brush is selected only for a polygon.
        SyncObjects(dc, true, polygon, false);
        // The box starts from the first point, so the call must carry at least one.
        RECT box{call.points[0].x, call.points[0].y, call.points[0].x, call.points[0].y};
        for (int i = 1; i < call.count; ++i) {
            box.left = std::min(box.left, call.points[i].x);
            box.top = std::min(box.top, call.points[i].y);
            box.right = std::max(box.right, call.points[i].x);
            box.bottom = std::max(box.bottom, call.points[i].y);
        }
        RECT device = Bounds(dc, {box.left, box.top, box.right + 1, box.bottom + 1}, PenPad(dc));
        Include(device);
        w_.Begin(polygon ? EMR_POLYGON : EMR_POLYLINE);
        w_.Rect({device.left, device.top, device.right - 1, device.bottom - 1});
        w_.U32(static_cast<DWORD>(call.count));
        for (int i = 0; i < call.count; ++i)
            w_.Point(call.points[i]);
        w_.End();
        break;
    }
    case MetaOp::Rectangle:
    case MetaOp::Ellipse:
        SyncObjects(dc, true, true, false);
        Simple(call.op == MetaOp::Rectangle ? EMR_RECTANGLE : EMR_ELLIPSE,
               {static_cast<DWORD>(r.left), static_cast<DWORD>(r.top), static_cast<DWORD>(r.right),
                static_cast<DWORD>(r.bottom)});
        Include(Bounds(dc, r, 0));
        break;
    case MetaOp::FillRect:
    case MetaOp::FrameRect:
    case MetaOp::InvertRect: {
        // Rectangles of a given brush become regions in device units, which name their brush.
        RECT device = dc.ToDeviceRect(r);
        if (device.right <= device.left || device.bottom <= device.top)
            break;
        Include(device);
        // BrushIndex is evaluated as an argument, so any create record is finished before
        // WriteRegion begins its own. The {1, 1} is the stroke size of the frame.
        if (call.op == MetaOp::InvertRect)
            WriteRegion(EMR_INVERTRGN, {device}, {}, {});
        else if (call.op == MetaOp::FillRect)
            WriteRegion(EMR_FILLRGN, {device}, {BrushIndex(call.brush, dc)}, {});
        else
            WriteRegion(EMR_FRAMERGN, {device}, {BrushIndex(call.brush, dc)}, {1, 1});
        break;
    }
    case MetaOp::FillRgn:
    case MetaOp::FrameRgn:
    case MetaOp::InvertRgn:
    case MetaOp::PaintRgn: {
        auto region = gdi::GetRegion(call.region);
        if (!region)
            break;
        // Region rectangles are already in device units and go in without mapping.
        std::vector<RECT> rects = region->region.Rects();
        Include(region->region.Bounds());
        // This record has no brush field and uses the selected brush, so the brush must be
        // selected first; fill and frame records name theirs by index.
        if (call.op == MetaOp::PaintRgn) {
            SyncObjects(dc, false, true, false);
            WriteRegion(EMR_PAINTRGN, rects, {}, {});
        } else if (call.op == MetaOp::InvertRgn) {
            WriteRegion(EMR_INVERTRGN, rects, {}, {});
        } else if (call.op == MetaOp::FillRgn) {
            WriteRegion(EMR_FILLRGN, rects, {BrushIndex(call.brush, dc)}, {});
        } else {
            WriteRegion(EMR_FRAMERGN, rects, {BrushIndex(call.brush, dc)},
                        {static_cast<DWORD>(call.stroke.cx), static_cast<DWORD>(call.stroke.cy)});
        }
        break;
    }
    case MetaOp::SetPixel:
        Simple(EMR_SETPIXELV, {static_cast<DWORD>(r.left), static_cast<DWORD>(r.top), call.color});
        Include(Bounds(dc, r, 0));
        break;
    case MetaOp::PatBlt:
    case MetaOp::BitBlt:
    case MetaOp::StretchBlt: Blit(dc, call); break;
    case MetaOp::StretchDIBits: Dib(dc, call); break;
    case MetaOp::TextOut: Text(dc, call); break;
    }
    // Checked after the call is written, so the records may pass the limit by the size of one call
    // before recording stops.
    if (w_.Size() > kMaxMetafileBytes)
        overflow_ = true;
}

// Records pattern and bitmap transfers. The source pixels are copied into the record at the time
// of the call, so later changes to the source DC do not affect the picture.
void Recorder::Blit(DeviceContext& dc, const MetaCall& call) {
    SyncObjects(dc, false, true, false);
    const RECT& r = call.rect;
    Include(Bounds(dc, r, 0));
    // Drops the high byte, which carries flags such as CAPTUREBLT and is not part of the raster
    // operation.
    DWORD rop = call.rop & 0x00FFFFFF;
    // The operation depends on the source when its result bits for source 0 and source 1 differ;
    // shifting by two lines these up. SRCCOPY, 0xCC0020, leaves 0x330000 and needs a source, while
    // PATCOPY, 0xF00021, leaves 0 and does not.
    bool needsSource = ((rop >> 2) ^ rop) & 0x330000;
    std::shared_ptr<DeviceContext> source = needsSource ? gdi::GetDc(call.source) : nullptr;
    DibBytes dib;
    // The metafile DC itself cannot serve as source, since its surface does not hold the picture.
    if (source && source->surface && source.get() != &dc) {
        // The source rectangle holds its width and height in right and bottom: {5, 5, 20, 10}
        // covers 5 to 25 across and 5 to 15 down.
        const RECT& s = call.sourceRect;
        RECT area = source->ToSurface(source->ToDeviceRect({s.left, s.top, s.left + s.right, s.top + s.bottom}));
        dib = DibFromBitmap(*source->surface, area, dc.state.textColor, dc.state.bkColor);
    } else if (needsSource) {
        return;  // nothing to read the source from
    }
    // The source size is taken from the DIB header, because DibFromBitmap may have cut the area to
    // the bitmap.
    std::uint64_t width = 0, height = 0;
    if (!dib.info.empty()) {
        BITMAPINFOHEADER header;
        std::memcpy(&header, dib.info.data(), sizeof header);
        width = static_cast<std::uint64_t>(header.biWidth);
        height = static_cast<std::uint64_t>(header.biHeight);
    }
    // Without a source it is a BITBLT, as readers expect of pattern blits.
    bool stretch = !dib.info.empty();
    w_.Begin(stretch ? EMR_STRETCHBLT : EMR_BITBLT);
    RECT device = dc.ToDeviceRect(r);
    w_.Rect({device.left, device.top, device.right - 1, device.bottom - 1});
    w_.I32(r.left);
    w_.I32(r.top);
    w_.I32(r.right - r.left);
    w_.I32(r.bottom - r.top);
    w_.U32(rop);
    // The source origin is 0, 0 because the DIB holds only the copied area.
    w_.I32(0);
    w_.I32(0);
    XFORM identity;
    w_.Raw(&identity, sizeof identity);
    w_.U32(dc.state.bkColor);
    w_.U32(DIB_RGB_COLORS);
    // The fixed part of EMR_STRETCHBLT is 108 bytes, the 100 of EMR_BITBLT plus the source width
    // and height. The 40-byte header starts there and the pixels at 148; without a source all
    // offsets and sizes are 0.
    DWORD offBmi = dib.info.empty() ? 0 : 108;
    w_.U32(offBmi);
    w_.U32(static_cast<DWORD>(dib.info.size()));
    w_.U32(dib.info.empty() ? 0 : offBmi + static_cast<DWORD>(dib.info.size()));
    w_.U32(static_cast<DWORD>(dib.bits.size()));
    if (stretch) {
        w_.I32(static_cast<LONG>(width));
        w_.I32(static_cast<LONG>(height));
    }
    w_.Raw(dib.info.data(), dib.info.size());
    w_.Raw(dib.bits.data(), dib.bits.size());
    w_.End();
}

void Recorder::Dib(DeviceContext& dc, const MetaCall& call) {
    // The image is decoded once here, so the record holds a plain 32-bit DIB of any source format.
    const BITMAPINFOHEADER& h = call.info->bmiHeader;
    std::uint64_t infoBytes = 0, bitsBytes = 0;
    // Nothing is recorded when the pixels are missing or DibSizes rejects the header; the height
    // is negated and the buffers sized only after this check.
    if (!call.bits || !DibSizes(h, call.usage, infoBytes, bitsBytes))
        return;
    int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    BITMAPINFO decodedInfo;
    decodedInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    decodedInfo.bmiHeader.biWidth = width;
    decodedInfo.bmiHeader.biHeight = height;
    decodedInfo.bmiHeader.biPlanes = 1;
    decodedInfo.bmiHeader.biBitCount = 32;
    void* pixels = nullptr;
    HBITMAP decoded = CreateDIBSection(nullptr, &decodedInfo, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!decoded)
        return;
    // SetDIBits returns the number of lines it set, so 0 means the source could not be decoded.
    // The record is then left out, but the temporary bitmap is still deleted below.
    bool ok = SetDIBits(hdc_, decoded, 0, static_cast<UINT>(height), call.bits, call.info, call.usage) > 0;
    if (ok) {
        SyncObjects(dc, false, true, false);
        const RECT& r = call.rect;
        RECT device = dc.ToDeviceRect(r);
        Include(device);
        // A top-down source measures its y from the top; the bottom-up copy from the bottom.
        const RECT& s = call.sourceRect;
        // With a height of 100, a top-down source at top 10 and 20 lines high starts at 100 - 10 -
        // 20 = 70 in the copy.
        LONG ySrc = h.biHeight < 0 ? height - s.top - s.bottom : s.top;
        DWORD infoSize = sizeof(BITMAPINFOHEADER), bitsSize = static_cast<DWORD>(std::size_t(width) * height * 4);
        w_.Begin(EMR_STRETCHDIBITS);
        w_.Rect({device.left, device.top, device.right - 1, device.bottom - 1});
        for (LONG v : {r.left, r.top, s.left, ySrc, s.right, s.bottom})
            w_.I32(v);
        // The fixed fields end at byte 80, where the 40-byte header begins; the pixels follow at
        // 120.
        w_.U32(80);
        w_.U32(infoSize);
        w_.U32(80 + infoSize);
        w_.U32(bitsSize);
        w_.U32(DIB_RGB_COLORS);
        w_.U32(call.rop & 0x00FFFFFF);
        w_.I32(r.right - r.left);
        w_.I32(r.bottom - r.top);
        w_.Raw(&decodedInfo.bmiHeader, infoSize);
        w_.Raw(pixels, bitsSize);
        w_.End();
    }
    // The pixels belong to this bitmap, so it can go only after they have been copied into the
    // record.
    DeleteObject(decoded);
}

// Records a string with an explicit advance for each character, so the spacing on playback does
// not depend on the player measuring the text again.
void Recorder::Text(DeviceContext& dc, const MetaCall& call) {
    SyncObjects(dc, false, false, true);
    std::size_t n = call.text.size();
    std::vector<int> dx(n, 0);
    // Advances given by the caller are taken as they are; there must be one for each character.
    if (call.dx) {
        std::copy(call.dx, call.dx + n, dx.begin());
    } else if (n) {
        std::vector<int> ends(n, 0);
        int fit = 0;
        GetTextExtentExPointW(hdc_, call.text.data(), static_cast<int>(n), 0, &fit, ends.data(), nullptr);
        // The extents are running totals, so an advance is the difference from the one before: 7,
        // 12, 20 become 7, 5, 8.
        for (std::size_t i = 0; i < n; ++i)
            dx[i] = ends[i] - (i ? ends[i - 1] : 0);
    }
    long long total = 0;
    for (int d : dx)
        total += d;
    // The bounds: the advances along the baseline from the reference point as aligned, the
    // font's height across it; rotated text takes that box in every direction.
    TEXTMETRICW tm;
    if (!GetTextMetricsW(hdc_, &tm))
        tm = {};
    int x = call.rect.left, y = call.rect.top;
    // A negative total counts as 0 and a huge one is cut to 16777216, which keeps the box ordered
    // and the sums below small.
    long long span = std::clamp<long long>(total, 0, 1 << 24);
    long long left = x, right = x + span, top = y, bottom = y + tm.tmHeight;
    // TA_CENTER contains the TA_RIGHT bit, so it serves as the mask for the horizontal alignment.
    // With x = 100 and a span of 40, the box runs 100 to 140 by default, 60 to 100 for right and
    // 80 to 120 for centre.
    switch (dc.state.textAlign & TA_CENTER) {
    case TA_RIGHT: left = x - span, right = x; break;
    case TA_CENTER: left = x - span / 2, right = x + span / 2; break;
    default: break;
    }
    // TA_BASELINE likewise masks the vertical bits. With y = 50, ascent 12 and descent 4, baseline
    // text covers 38 to 54.
    switch (dc.state.textAlign & TA_BASELINE) {
    case TA_BASELINE: top = y - tm.tmAscent, bottom = y + tm.tmDescent; break;
    case TA_BOTTOM: top = y - tm.tmHeight, bottom = y; break;
    default: break;
    }
    // lfEscapement counts tenths of a degree, so multiples of 3600 are full turns and leave the
    // text level.
    if (dc.state.fontObject && dc.state.fontObject->log.lfEscapement % 3600 != 0) {
        long long reach = span + tm.tmHeight;
        left = x - reach, right = x + reach, top = y - reach, bottom = y + reach;
    }
    // Half the integer range on each side, so that even the widest box has a width that fits in 32
    // bits.
    auto clampInt = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    RECT logical{clampInt(left), clampInt(top), clampInt(right), clampInt(bottom)};
    RECT device = dc.ToDeviceRect(logical);
    Include(device);
    // For opaque text the source rectangle is the background that gets filled, which can reach
    // beyond the characters.
    if (call.options & ETO_OPAQUE)
        Include(dc.ToDeviceRect(call.sourceRect));

    w_.Begin(EMR_EXTTEXTOUTW);
    w_.Rect({device.left, device.top, device.right - 1, device.bottom - 1});
    w_.U32(GM_COMPATIBLE);
    w_.F32(0);
    w_.F32(0);
    w_.Point({x, y});
    w_.U32(static_cast<DWORD>(n));
    // The string starts at byte 76, after the fixed fields. It is padded to four bytes so the
    // advances are aligned: three characters take 6 bytes, padded to 8, and the advances start at
    // 84.
    DWORD offString = 76;
    DWORD offDx = offString + static_cast<DWORD>((n * 2 + 3) / 4 * 4);
    // Only these two options give the rectangle a meaning; without them an empty one is written.
    UINT options = call.options & (ETO_OPAQUE | ETO_CLIPPED);
    w_.U32(offString);
    w_.U32(options);
    w_.Rect(options ? call.sourceRect : RECT{0, 0, -1, -1});
    w_.U32(offDx);
    w_.Raw(call.text.data(), n * 2);
    // Fills the padding counted in offDx; an odd number of 16-bit characters is always two bytes
    // short.
    if (n % 2)
        w_.U16(0);
    for (int d : dx)
        w_.I32(d);
    w_.End();
}

// Fills in the header fields that depend on the whole recording and assembles the file. It uses
// only the recorder's own data, so it still works after the DC is gone.
std::vector<BYTE> Recorder::Finish() {
    EmfHeaderFields fields;
    if (bounds_) {
        fields.bounds = *bounds_;
        // 0.01 mm per pixel of the reference device.
        double kx = micrometers_.cx / 10.0 / std::max<LONG>(device_.cx, 1);
        // For example, 1000 pixels over 250000 micrometres give 25 units per pixel, so device
        // position 40 becomes 1000, which is 10 mm.
        double ky = micrometers_.cy / 10.0 / std::max<LONG>(device_.cy, 1);
        fields.frame = {static_cast<LONG>(std::lround(bounds_->left * kx)),
                        static_cast<LONG>(std::lround(bounds_->top * ky)),
                        static_cast<LONG>(std::lround(bounds_->right * kx)),
                        static_cast<LONG>(std::lround(bounds_->bottom * ky))};
    }
    // A frame given by the caller replaces the one computed from the drawing.
    if (frame_)
        fields.frame = *frame_;
    // One more than the slots, for entry 0.
    fields.handles = static_cast<DWORD>(slots_.Size()) + 1;
    fields.device = device_;
    fields.micrometers = micrometers_;
    fields.description = description_;
    return AssembleEmf(w_, fields);
}

}  // namespace

}  // namespace platform::metafile

using namespace platform;
using namespace platform::metafile;

// Creates the recording DC. Only metafiles in memory are supported, so a file name fails with
// ERROR_NOT_SUPPORTED before anything is allocated.
HDC CreateEnhMetaFileW(HDC reference, const char16_t* fileName, const RECT* frame, const char16_t* description) {
    if (fileName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    SIZE pixels, micrometers;
    if (!ReferenceDevice(reference, pixels, micrometers))
        return nullptr;
    // The description is an application name and a picture name, each ending in a zero, then a
    // second zero.
    std::u16string text;
    if (description) {
        const char16_t* p = description;
        // Each piece is read up to its own zero, and an empty piece ends the loop. "App" and "Pic"
        // give 4 + 4 characters, and the closing zero makes 9.
        for (int part = 0; part < 2 && *p; ++part) {
            std::u16string piece(p);
            text += piece;
            text += u'\0';
            p += piece.size() + 1;
        }
        text += u'\0';
    }
    // The drawing also lands on a monochrome surface as large as the reference device and the
    // frame, so that clip boxes, visibility tests and excluded rectangles see the whole page.
    // Its pixels are never read.
    LONG width = pixels.cx, height = pixels.cy;
    if (frame) {
        // The frame is in 0.01 mm, so times 10 gives micrometres. A right edge of 10000 on a
        // device of 1000 pixels and 250000 micrometres needs 400 pixels; the 64-bit product keeps
        // large frames from overflowing.
        width = std::max<LONG>(width, static_cast<LONG>(std::int64_t{frame->right} * pixels.cx * 10 / micrometers.cx));
        height = std::max<LONG>(height, static_cast<LONG>(std::int64_t{frame->bottom} * pixels.cy * 10 / micrometers.cy));
    }
    // Limits each side; at one bit per pixel the largest surface takes 32 MB.
    constexpr LONG kMaxSurface = 16384;
    HBITMAP surface = CreateBitmap(std::min(width, kMaxSurface), std::min(height, kMaxSurface), 1, 1, nullptr);
    HDC hdc = surface ? CreateCompatibleDC(nullptr) : nullptr;
    auto dc = gdi::GetDc(hdc);
    // The surface is not yet tied to a DC at this point, so it has to be deleted here.
    if (!dc) {
        if (surface)
            DeleteObject(surface);
        return nullptr;
    }
    SelectObject(hdc, surface);
    dc->ownedBitmap = surface;
    dc->kind = gdi::DcKind::Metafile;
    // The recorder is attached last, so selecting the surface happens with no sink in place.
    dc->meta = std::make_shared<Recorder>(hdc, frame, text, pixels, micrometers);
    return hdc;
}

// Ends the recording and returns the finished metafile. A DC without a recorder is left untouched
// and gives ERROR_INVALID_HANDLE; with one, the DC is destroyed even if the recording then fails.
HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
    auto dc = gdi::GetDc(hdc);
    auto recorder = dc ? std::dynamic_pointer_cast<Recorder>(dc->meta) : nullptr;
    if (!recorder) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The local pointer keeps the recorder alive, and detaching it first means nothing done while
    // deleting the DC can add records.
    dc->meta.reset();
    DeleteDC(hdc);
    // A recording that grew too large lacks its later calls, so it is dropped as a whole and no
    // partial picture is returned.
    if (recorder->Overflowed()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return AddEnhMetafile(recorder->Finish());
}
