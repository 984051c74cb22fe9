/*
 * Plays a recorded enhanced metafile into a device context, scaled to fit a destination rectangle.
 * PlayEnhMetaFile checks its arguments and hands the bytes to PlayEmfBytes, which saves the DC,
 * feeds the records to a Player and restores the DC. The Player keeps its own copy of the recorded
 * mapping state and converts coordinates through one combined matrix, so the DC receives points
 * already in the destination's logical units. Start must run before the first Play, because it
 * sets the frame mapping, the clip limits and the default DC state. Shapes are either drawn at
 * once or, between the path records, collected as figures that a later fill, stroke or clip record
 * consumes.
 */
#include "platform/metafile/EmfPlayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/Kernel.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Region.h"
#include "platform/metafile/EmfFile.h"

namespace platform::metafile {

namespace {

struct PointD {
    double x = 0, y = 0;
};

// An affine map: x' = a*x + c*y + e, y' = b*x + d*y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    PointD Apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
    // this after first.
    Affine After(const Affine& first) const {
        // Order matters: the argument is applied to the point before this map. If first doubles x
        // and this adds 10, the result has a = 2 and e = 10, so x = 3 becomes 16; the other order
        // would give 26.
        return {a * first.a + c * first.b, b * first.a + d * first.b, a * first.c + c * first.d,
                b * first.c + d * first.d, a * first.e + c * first.f + e, b * first.e + d * first.f + f};
    }
    // Mirroring still counts as aligned, since a and d may be negative. Callers must therefore
    // sort the mapped corners before passing a box on.
    bool AxisAligned() const { return b == 0 && c == 0; }
};

Affine FromXform(const XFORM& x) {
    // XFORM multiplies row vectors, so eM12 is the share of x in y' and lands in b, while eM21 is
    // the share of y in x' and lands in c. Swapping the two would reverse rotations.
    return {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
}

constexpr double kLimit = 1 << 27;  // coordinates handed to the GDI stay well inside int
constexpr int kMaxPenWidth = 256;    // wider pens of a picture are drawn this wide

int Round(double v) {
    // NaN differs from itself. It would pass through the clamp unchanged, and lround has no
    // defined result for it, so it becomes 0 here.
    if (!(v == v))
        return 0;
    // Clamping to 2^27 in size also leaves room for arithmetic on the results: two rounded values
    // differ by at most 2^28, which an int still holds.
    return static_cast<int>(std::lround(std::clamp(v, -kLimit, kLimit)));
}

// The recorded picture's mapping state: window and viewport origins and extents plus the world
// transform. It is a plain value so that a save record can copy it whole. The extents start at 1,
// and records giving a zero extent or scale term are refused, because Recompute divides by wex and
// wey.
struct Mapping {
    int mapMode = MM_TEXT;
    double wox = 0, woy = 0, wex = 1, wey = 1, vox = 0, voy = 0, vex = 1, vey = 1;
    Affine world;
};

enum class ObjKind { None, Pen, Brush, Font, Palette };

// A slot of the picture's handle table. The slot owns its handle, and the kind is checked on
// lookup so that an index recorded for a pen cannot be used as a brush.
struct Obj {
    ObjKind kind = ObjKind::None;
    HGDIOBJ handle = nullptr;
};

// A run of connected points in a path, already mapped to destination logical units. A later change
// of the recorded transform therefore does not move them.
struct Figure {
    std::vector<PointD> points;
    bool closed = false;
};

// Minimum sizes of the records the player reads, by type.
DWORD MinSize(DWORD type) {
    // These sizes cover just the fixed fields, so Play can read those without further checks;
    // variable data such as points, strings and bitmaps is tested separately with Fits. For
    // example, text records need 76 bytes because the last fixed field read is the four bytes at
    // offset 72. A case that reads a new field must have its size raised here.
    switch (type) {
    case EMR_HEADER: return 88;
    case EMR_EOF: return 20;
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16: return 28;
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: return 32;
    case EMR_SETWINDOWEXTEX: case EMR_SETWINDOWORGEX: case EMR_SETVIEWPORTEXTEX: case EMR_SETVIEWPORTORGEX:
    case EMR_SETBRUSHORGEX: case EMR_MOVETOEX: case EMR_LINETO: case EMR_OFFSETCLIPRGN: return 16;
    case EMR_SETPIXELV: return 20;
    case EMR_SETMAPMODE: case EMR_SETBKMODE: case EMR_SETPOLYFILLMODE: case EMR_SETROP2: case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN: case EMR_SETTEXTCOLOR: case EMR_SETBKCOLOR: case EMR_RESTOREDC: case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT: case EMR_SELECTPALETTE: return 12;
    case EMR_EXCLUDECLIPRECT: case EMR_INTERSECTCLIPRECT: case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX:
    case EMR_ELLIPSE: case EMR_RECTANGLE: case EMR_FILLPATH: case EMR_STROKEPATH: case EMR_STROKEANDFILLPATH:
        return 24;
    case EMR_SETWORLDTRANSFORM: return 32;
    case EMR_MODIFYWORLDTRANSFORM: return 36;
    case EMR_CREATEPEN: return 28;
    case EMR_CREATEBRUSHINDIRECT: return 24;
    case EMR_ANGLEARC: return 28;
    case EMR_ROUNDRECT: return 32;
    case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO: return 40;
    case EMR_CREATEPALETTE: return 16;
    case EMR_FILLRGN: return 32;
    case EMR_FRAMERGN: return 40;
    case EMR_INVERTRGN: case EMR_PAINTRGN: return 28;
    case EMR_EXTSELECTCLIPRGN: return 16;
    case EMR_BITBLT: return 100;
    case EMR_STRETCHBLT: return 108;
    case EMR_SETDIBITSTODEVICE: return 76;
    case EMR_STRETCHDIBITS: return 80;
    case EMR_EXTCREATEFONTINDIRECTW: return 12 + sizeof(LOGFONTW);
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: return 76;
    case EMR_CREATEMONOBRUSH: case EMR_CREATEDIBPATTERNBRUSHPT: return 32;
    case EMR_EXTCREATEPEN: return 52;
    case EMR_SELECTCLIPPATH: return 12;
    // Eight bytes hold the type and size that start a record, which is enough for records whose
    // case reads no further fields.
    default: return 8;
    }
}

// A DIB inside a record, copied out aligned for the GDI once its header, colour table and
// pixels are known to fit where the record says they are.
struct DibCopy {
    // Storage is in 32-bit words because offsets inside a record need not be aligned for the
    // header struct or the pixel rows. Info() points into this vector, so the DibCopy must outlive
    // its use.
    std::vector<std::uint32_t> info;
    std::vector<std::uint32_t> bits;
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

bool CopyDib(const RecordView& r, DWORD offBmi, DWORD cbBmi, DWORD offBits, DWORD cbBits, UINT usage, DibCopy& dib) {
    // The header size is tested first because the copied header is read below to work out the real
    // sizes.
    if (cbBmi < sizeof(BITMAPINFOHEADER) || !r.Fits(offBmi, cbBmi) || !r.Fits(offBits, cbBits))
        return false;
    // Rounds up to whole words and adds a spare zeroed one, so the buffer is never empty: 41 bytes
    // give 11 + 1 = 12 words.
    dib.info.assign((cbBmi + 3) / 4 + 1, 0);
    std::memcpy(dib.info.data(), r.p + offBmi, cbBmi);
    std::uint64_t infoBytes = 0, bitsBytes = 0;
    // The sizes the header implies are compared with the sizes the record claims. Without this, a
    // header describing a large image over a short pixel block would make the GDI read past the
    // copy.
    if (!DibSizes(dib.Info()->bmiHeader, usage, infoBytes, bitsBytes) || infoBytes > cbBmi || bitsBytes > cbBits)
        return false;
    dib.bits.assign((bitsBytes + 3) / 4 + 1, 0);
    // Copies what the header calls for, not cbBits, so surplus bytes in the record are ignored.
    std::memcpy(dib.bits.data(), r.p + offBits, bitsBytes);
    return true;
}

// Holds the state of one playback. It does not save or restore the caller's DC state itself; that
// has to be done around it, and the restore must come before destruction, while the picture's
// objects still exist.
class Player {
public:
    Player(HDC hdc, const ENHMETAHEADER& header) : hdc_(hdc), header_(header) {
        // Slot 0 stands for the metafile itself and is never handed out, so usable indices run
        // from 1 to nHandles - 1. The minimum of one keeps slot 0 present when the header claims
        // no handles.
        objects_.resize(std::max<std::size_t>(header.nHandles, 1));
    }
    ~Player() {
        // Pictures may end without deleting what they created, so leftover handles are released
        // here. They should no longer be selected in the DC by then.
        for (Obj& o : objects_)
            if (o.handle)
                DeleteObject(o.handle);
        if (baseClip_)
            DeleteObject(baseClip_);
    }
    void Start(const RECT& rect);
    void Play(const RecordView& r);

private:
    // Recorded logical → destination logical.
    void Recompute() {
        // Builds the page step as viewport = (window - wox) * vex / wex + vox, then chains world,
        // page and device maps. With wox 100, wex 1000, vex 500 and vox 20, a is 0.5 and e is -30,
        // so x = 300 gives 120. It has to run after each change to map_ or device_, since drawing
        // reads total_ alone.
        const Mapping& m = map_;
        Affine page{m.vex / m.wex, 0, 0, m.vey / m.wey, 0, 0};
        page.e = m.vox - m.wox * page.a;
        page.f = m.voy - m.woy * page.d;
        total_ = device_.After(page.After(m.world));
    }
    PointD P(double x, double y) const { return total_.Apply(x, y); }
    POINT Pi(double x, double y) const {
        PointD p = P(x, y);
        return {Round(p.x), Round(p.y)};
    }
    // The length of a mapped unit step along x, which stays correct under rotation and is never
    // negative. It scales pen widths and text advances, where a sign from mirroring would be
    // wrong.
    double ScaleX() const { return std::hypot(total_.a, total_.b); }
    double ScaleY() const { return std::hypot(total_.c, total_.d); }
    void SetFixedExtents();
    void FixIsotropic();

    void Lines(std::vector<PointD> points, bool closed, bool fill);
    void MultiPolygon(const std::vector<std::vector<PointD>>& polygons, bool fill);
    void LineFromCurrent(const std::vector<PointD>& points);
    std::vector<PointD> EllipsePoints(const RECT& box, double from, double to, bool full) const;
    HRGN RegionFromDevice(const BYTE* data, std::uint64_t size);
    HRGN RegionFromFigures();
    void FillRegion(HRGN region, HBRUSH brush);
    void Text(const RecordView& r, bool wide);
    void Bits(const RecordView& r, DWORD offBmi, DWORD cbBmi, DWORD offBits, DWORD cbBits, UINT usage,
              const RECT& dest, RECT src, DWORD rop, bool srcFromTop);
    // Returns null for index 0, an index past the table or a slot of another kind. The pointer
    // refers into objects_ and the slot keeps ownership of the handle.
    Obj* Object(DWORD index, ObjKind kind) {
        if (index == 0 || index >= objects_.size() || objects_[index].kind != kind)
            return nullptr;
        return &objects_[index];
    }
    // Takes ownership of the handle in every case: on a bad index it is deleted at once, so
    // callers need no cleanup. A null handle leaves the slot as it was.
    bool NewObject(DWORD index, ObjKind kind, HGDIOBJ handle) {
        if (index == 0 || index >= objects_.size() || !handle) {
            if (handle)
                DeleteObject(handle);
            return false;
        }
        // A picture may reuse an index without deleting it first; the previous object would leak
        // if it were simply overwritten.
        if (objects_[index].handle)
            DeleteObject(objects_[index].handle);
        objects_[index] = {kind, handle};
        return true;
    }
    // Callers must have checked that count points fit in the record, because the reserve and the
    // reads trust count.
    template <typename Read>
    std::vector<PointD> ReadPoints(DWORD count, std::uint64_t offset, std::uint64_t stride, Read read) const {
        std::vector<PointD> out;
        out.reserve(count);
        for (DWORD i = 0; i < count; ++i)
            out.push_back(read(offset + i * stride));
        return out;
    }
    // Reads 16-bit pairs (4 bytes a point) or 32-bit pairs (8 bytes) and maps them with the
    // current total_, so everything after this works in destination units.
    std::vector<PointD> Points(const RecordView& r, DWORD count, std::uint64_t offset, bool shorts) const {
        if (shorts)
            return ReadPoints(count, offset, 4, [&](std::uint64_t o) { return P(r.I16(o), r.I16(o + 2)); });
        return ReadPoints(count, offset, 8, [&](std::uint64_t o) { return P(r.I32(o), r.I32(o + 4)); });
    }
    static std::vector<PointD> Bezier(PointD start, const std::vector<PointD>& controls);

    HDC hdc_;
    ENHMETAHEADER header_;
    Affine device_;  // reference device → destination logical
    // World, page and device maps combined; derived by Recompute and not to be set elsewhere.
    Affine total_;
    Mapping map_;
    // Runs in step with the DC's own save stack: entry i is the mapping at the picture's save
    // number i + 1.
    std::vector<Mapping> saved_;
    std::vector<Obj> objects_;
    // The current position in destination logical units, without clipping. It is tracked here
    // because the DC's own position is moved to clipped points while drawing.
    PointD current_;
    // While this is true, Lines and LineFromCurrent add to path_ instead of drawing. The end-path
    // record clears the flag but keeps the figures for the record that uses them.
    bool inPath_ = false;
    std::vector<Figure> path_;
    // The caller's clip region at the start, or null when there was none. Records that reset the
    // clipping return to this rather than to no clipping at all.
    HRGN baseClip_ = nullptr;
    // Drawing is clipped here, around the destination's clip box, before it reaches the GDI:
    // a picture's far-off coordinates would otherwise make the rasteriser walk millions of rows.
    double limitL_ = -kLimit, limitT_ = -kLimit, limitR_ = kLimit, limitB_ = kLimit;
    // The same limits in device units, used for regions, which are not expressed in logical units.
    RECT deviceLimit_{-(1 << 27), -(1 << 27), 1 << 27, 1 << 27};

    // The edges count as inside. A NaN coordinate fails the comparisons and is treated as outside.
    bool Inside(const PointD& p) const { return p.x >= limitL_ && p.x <= limitR_ && p.y >= limitT_ && p.y <= limitB_; }
    std::vector<PointD> ClipPolygon(const std::vector<PointD>& points) const;
    bool ClipSegment(PointD& a, PointD& b) const;
    RECT ClampRect(double l, double t, double r, double b) const {
        return {Round(std::clamp(l, limitL_, limitR_)), Round(std::clamp(t, limitT_, limitB_)),
                Round(std::clamp(r, limitL_, limitR_)), Round(std::clamp(b, limitT_, limitB_))};
    }
};

// Sutherland–Hodgman against the limit box: inside the box the clipped polygon fills the same
// pixels as the original.
std::vector<PointD> Player::ClipPolygon(const std::vector<PointD>& points) const {
    // Runs four passes, one for each side of the box, with every pass taking the previous pass's
    // output. An empty list passes through unchanged, and a polygon wholly outside comes back
    // empty.
    std::vector<PointD> out = points;
    auto pass = [&](auto inside, auto cross) {
        std::vector<PointD> in = std::move(out);
        out.clear();
        for (std::size_t i = 0; i < in.size(); ++i) {
            const PointD& cur = in[i];
            // For i = 0 this wraps to the last point, so the closing edge is clipped too.
            const PointD& prev = in[(i + in.size() - 1) % in.size()];
            // Going in adds the crossing and then the point; staying in adds the point; going out
            // adds just the crossing. The crossing must come before the point on entry or the
            // outline would fold over.
            if (inside(cur)) {
                if (!inside(prev))
                    out.push_back(cross(prev, cur));
                out.push_back(cur);
            } else if (inside(prev)) {
                out.push_back(cross(prev, cur));
            }
        }
    };
    auto atX = [](double x) {
        return [x](const PointD& a, const PointD& b) {
            // cross is called only when the two points lie on different sides of the line, so the
            // divisor is not zero. An edge from x = -10 to x = 30 cut at 0 gives t = 0.25.
            double t = (x - a.x) / (b.x - a.x);
            return PointD{x, a.y + t * (b.y - a.y)};
        };
    };
    auto atY = [](double y) {
        return [y](const PointD& a, const PointD& b) {
            double t = (y - a.y) / (b.y - a.y);
            return PointD{a.x + t * (b.x - a.x), y};
        };
    };
    pass([&](const PointD& p) { return p.x >= limitL_; }, atX(limitL_));
    pass([&](const PointD& p) { return p.x <= limitR_; }, atX(limitR_));
    pass([&](const PointD& p) { return p.y >= limitT_; }, atY(limitT_));
    pass([&](const PointD& p) { return p.y <= limitB_; }, atY(limitB_));
    return out;
}

// Liang–Barsky; false when the segment misses the limit box.
bool Player::ClipSegment(PointD& a, PointD& b) const {
    // t0 and t1 bound the visible part of the segment, as fractions from a to b. Each of the four
    // sides can only narrow that span.
    double t0 = 0, t1 = 1, dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - limitL_, limitR_ - a.x, a.y - limitT_, limitB_ - a.y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side, so dividing would fail. It is either outside for
        // its whole length or not limited by this side.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        // A negative p means the segment enters across this side and raises t0; a positive p means
        // it leaves and lowers t1. From x = -10 to 30 with a left limit of 0, p is -40 and q is
        // -10, so entry is at t = 0.25.
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // Both ends are worked out from the original a before either argument is overwritten.
    PointD start{a.x + t0 * dx, a.y + t0 * dy}, end{a.x + t1 * dx, a.y + t1 * dy};
    a = start;
    b = end;
    return true;
}

void Player::Start(const RECT& rect) {
    // The frame (0.01 mm) in reference pixels, mapped onto rect; near-identity maps are snapped so
    // that a picture played at its own size lands on the same pixels.
    double pxPerX = 0, pxPerY = 0;
    ReferencePixelsPerHimetric(header_, pxPerX, pxPerY);
    double fl = header_.rclFrame.left * pxPerX, fr = header_.rclFrame.right * pxPerX;
    double ft = header_.rclFrame.top * pxPerY, fb = header_.rclFrame.bottom * pxPerY;
    // A frame narrower than half a reference pixel gives no usable scale, so the recorded bounds
    // stand in for it. Width and height are decided separately.
    if (fr - fl < 0.5) {
        fl = header_.rclBounds.left;
        fr = header_.rclBounds.right;
    }
    if (fb - ft < 0.5) {
        ft = header_.rclBounds.top;
        fb = header_.rclBounds.bottom;
    }
    auto axis = [](double from0, double from1, double to0, double to1, double& scale, double& offset) {
        // Maps from0 to to0 with a linear scale; a range still too small to divide by gets scale
        // 1. For example, a frame of 801 pixels onto 800 gives about 0.99875, which is within
        // 0.002 of 1 and is snapped, and an offset of 9.97 becomes 10.
        scale = from1 - from0 > 0.5 ? (to1 - to0) / (from1 - from0) : 1;
        if (std::abs(scale - 1) < 0.002)
            scale = 1;
        offset = to0 - from0 * scale;
        if (std::abs(offset - std::round(offset)) < 0.05)
            offset = std::round(offset);
    };
    axis(fl, fr, rect.left, rect.right, device_.a, device_.e);
    axis(ft, fb, rect.top, rect.bottom, device_.d, device_.f);
    Recompute();

    // The picture starts from the default state, inside the caller's clipping.
    baseClip_ = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 only when the DC has a clip region. Otherwise the empty region made
    // above must be dropped, since selecting it later would clip everything away.
    if (GetClipRgn(hdc_, baseClip_) != 1) {
        DeleteObject(baseClip_);
        baseClip_ = nullptr;
    }
    RECT visible;
    if (GetClipBox(hdc_, &visible) != ERROR) {
        // 2 * 256 + 64 = 576 units beyond the visible area. Shapes cut at the limit box gain
        // artificial edges along it, and the margin keeps those edges out of view even with the
        // widest pen.
        constexpr int kMargin = 2 * kMaxPenWidth + 64;
        limitL_ = visible.left - kMargin, limitT_ = visible.top - kMargin;
        limitR_ = visible.right + kMargin, limitB_ = visible.bottom + kMargin;
        POINT corners[2] = {{Round(limitL_), Round(limitT_)}, {Round(limitR_), Round(limitB_)}};
        // Corners are converted with the DC's mapping and sorted afterwards, because that mapping
        // may flip an axis.
        LPtoDP(hdc_, corners, 2);
        deviceLimit_ = {std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                        std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
        if (limitL_ > limitR_)
            std::swap(limitL_, limitR_);
        if (limitT_ > limitB_)
            std::swap(limitT_, limitB_);
    }
    SelectObject(hdc_, GetStockObject(BLACK_PEN));
    SelectObject(hdc_, GetStockObject(WHITE_BRUSH));
    SelectObject(hdc_, GetStockObject(SYSTEM_FONT));
    SetTextColor(hdc_, RGB(0, 0, 0));
    SetBkColor(hdc_, RGB(255, 255, 255));
    SetBkMode(hdc_, OPAQUE);
    SetROP2(hdc_, R2_COPYPEN);
    SetStretchBltMode(hdc_, BLACKONWHITE);
    SetPolyFillMode(hdc_, ALTERNATE);
    SetTextAlign(hdc_, 0);
    SetBrushOrgEx(hdc_, 0, 0, nullptr);
}

// Sets the extents that the fixed map modes imply, so that Recompute needs no case for them.
// Isotropic and anisotropic modes fall to the default and keep the extents they have.
void Player::SetFixedExtents() {
    double unitsPerMm = 0;
    switch (map_.mapMode) {
    case MM_LOMETRIC: unitsPerMm = 10; break;
    case MM_HIMETRIC: unitsPerMm = 100; break;
    case MM_LOENGLISH: unitsPerMm = 100 / 25.4; break;
    case MM_HIENGLISH: unitsPerMm = 1000 / 25.4; break;
    case MM_TWIPS: unitsPerMm = 1440 / 25.4; break;
    case MM_TEXT: map_.wex = map_.wey = map_.vex = map_.vey = 1; return;
    default: return;
    }
    double pxPerMmX = 0, pxPerMmY = 0;
    ReferencePixelsPerHimetric(header_, pxPerMmX, pxPerMmY);
    // The helper gives pixels per 0.01 mm; times 100 makes it pixels per millimetre.
    pxPerMmX *= 100;
    pxPerMmY *= 100;
    // The window extent is the number of units in a millimetre and the viewport extent the pixels
    // in one, so their quotient is pixels per unit. In MM_LOMETRIC at 4 pixels per mm that is 4 /
    // 10 = 0.4.
    map_.wex = map_.wey = unitsPerMm;
    map_.vex = pxPerMmX;
    // Negative because y grows upwards in the metric, English and twips modes but downwards on the
    // device.
    map_.vey = -pxPerMmY;
}

void Player::FixIsotropic() {
    if (map_.mapMode != MM_ISOTROPIC)
        return;
    // Shrinks the viewport extent on the axis with the larger scale until both scales agree in
    // size, keeping its sign. Window 100 by 100 and viewport 200 by -300 give scales 2 and -3, so
    // vey becomes -200.
    double xs = map_.vex / map_.wex, ys = map_.vey / map_.wey;
    if (std::abs(xs) < std::abs(ys))
        map_.vey = std::copysign(std::abs(map_.wey * xs), map_.vey);
    else
        map_.vex = std::copysign(std::abs(map_.wex * ys), map_.vex);
}

std::vector<PointD> Player::Bezier(PointD start, const std::vector<PointD>& controls) {
    // Flattens the curves into lines. Each group of three controls adds 16 points and its last
    // control starts the next curve; a remainder of one or two controls is ignored. Three controls
    // give 17 points including the start.
    std::vector<PointD> out{start};
    PointD p0 = start;
    for (std::size_t i = 0; i + 2 < controls.size(); i += 3) {
        PointD p1 = controls[i], p2 = controls[i + 1], p3 = controls[i + 2];
        for (int step = 1; step <= 16; ++step) {
            double t = step / 16.0, u = 1 - t;
            out.push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                           u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
        }
        p0 = p3;
    }
    return out;
}

// Points of an ellipse arc in destination units, counter-clockwise from angle `from` to `to`
// (radians, y up), in the recorded logical box.
std::vector<PointD> Player::EllipsePoints(const RECT& box, double from, double to, bool full) const {
    // Sums and differences are taken in double because recorded 32-bit edges could overflow as
    // integers. The absolute radii accept a box with swapped corners.
    double cx = (static_cast<double>(box.left) + box.right) / 2, cy = (static_cast<double>(box.top) + box.bottom) / 2;
    double rx = std::abs(static_cast<double>(box.right) - box.left) / 2, ry = std::abs(static_cast<double>(box.bottom) - box.top) / 2;
    if (full)
        to = from + 2 * std::numbers::pi;
    // Makes the sweep positive, so the arc always runs counter-clockwise. Equal angles become a
    // full turn, while 3 to -3 becomes 3 to about 3.28.
    while (to <= from)
        to += 2 * std::numbers::pi;
    // A full turn uses 64 steps and shorter arcs a share of that, but at least 4. A quarter turn
    // gets 16 steps and so 17 points.
    int steps = std::clamp(static_cast<int>((to - from) / (2 * std::numbers::pi) * 64), 4, 64);
    std::vector<PointD> out;
    for (int i = 0; i <= steps; ++i) {
        double t = from + (to - from) * i / steps;
        // The sine is subtracted because the angle counts y upwards while the box is treated as y
        // down. Mapping each point separately lets rotated or sheared ellipses come out right.
        out.push_back(P(cx + rx * std::cos(t), cy - ry * std::sin(t)));
    }
    return out;
}

// The common end point for polylines and polygons, taking points in destination units. Inside a
// path it stores a figure and draws nothing. With fill it draws a polygon with the current pen and
// brush; without, it draws lines, adding the closing one itself when closed is set.
void Player::Lines(std::vector<PointD> points, bool closed, bool fill) {
    if (points.empty())
        return;
    if (inPath_) {
        path_.push_back({std::move(points), closed});
        return;
    }
    bool inside = std::all_of(points.begin(), points.end(), [&](const PointD& p) { return Inside(p); });
    if (fill && !inside)
        points = ClipPolygon(points);
    if (!fill && closed)
        points.push_back(points.front());
    // Clipping an outline as a polygon would draw lines along the limit box, so its segments are
    // cut and drawn one by one. One that misses the box is skipped.
    if (!fill && !inside) {
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            PointD a = points[i], b = points[i + 1];
            if (ClipSegment(a, b)) {
                POINT segment[2] = {{Round(a.x), Round(a.y)}, {Round(b.x), Round(b.y)}};
                Polyline(hdc_, segment, 2);
            }
        }
        return;
    }
    std::vector<POINT> ints;
    for (const PointD& p : points)
        ints.push_back({Round(p.x), Round(p.y)});
    // Clipping may leave no points at all, in which case nothing is drawn.
    if (ints.size() >= 2)
        (fill ? Polygon : Polyline)(hdc_, ints.data(), static_cast<int>(ints.size()));
}

void Player::LineFromCurrent(const std::vector<PointD>& points) {
    if (points.empty())
        return;
    if (inPath_) {
        // The lines need an open figure to extend. When there is none, or the last one is closed,
        // a new figure begins at the current position.
        if (path_.empty() || path_.back().closed)
            path_.push_back({{current_}, false});
        path_.back().points.insert(path_.back().points.end(), points.begin(), points.end());
    } else {
        // The walk continues from the unclipped points. Starting from a clipped end would change
        // the slope of the next segment.
        PointD from = current_;
        for (const PointD& p : points) {
            PointD a = from, b = p;
            if (ClipSegment(a, b)) {
                MoveToEx(hdc_, Round(a.x), Round(a.y), nullptr);
                LineTo(hdc_, Round(b.x), Round(b.y));
            }
            from = p;
        }
    }
    // Updated in both branches and without clipping, so the next relative record continues from
    // the recorded position.
    current_ = points.back();
}

void Player::FillRegion(HRGN region, HBRUSH brush) {
    if (region && brush)
        FillRgn(hdc_, region, brush);
}

void Player::MultiPolygon(const std::vector<std::vector<PointD>>& polygons, bool fill) {
    // In a path the polygons are just stored as separate figures, and a single polygon needs no
    // combined fill.
    if (inPath_ || polygons.size() == 1) {
        for (const auto& polygon : polygons)
            Lines(polygon, true, fill);
        return;
    }
    if (fill) {
        // Polygons that overlap or form holes must be filled as one shape under the DC's fill
        // mode; filled one by one, a hole would be painted over. RegionFromFigures reads path_, so
        // the polygons are placed there for the call and the previous path is put back afterwards.
        std::vector<Figure> saved = std::move(path_);
        path_.clear();
        for (const auto& polygon : polygons)
            path_.push_back({polygon, true});
        HRGN region = RegionFromFigures();
        path_ = std::move(saved);
        FillRegion(region, static_cast<HBRUSH>(GetCurrentObject(hdc_, OBJ_BRUSH)));
        if (region)
            DeleteObject(region);
    }
    // The region fill leaves no border, so the outlines are drawn separately, after the fill so
    // that it does not cover them.
    for (const auto& polygon : polygons)
        Lines(polygon, true, false);
}

// Turns the figures in path_ into one region in device units, using the DC's current fill mode.
// Open figures are treated as closed. The caller must delete the returned handle.
HRGN Player::RegionFromFigures() {
    std::vector<POINT> points;
    std::vector<int> counts;
    for (const Figure& figure : path_) {
        std::vector<PointD> clipped = ClipPolygon(figure.points);
        // Fewer than three points enclose no area. This drops the single-point figures that move
        // records leave behind and polygons clipped away completely.
        if (clipped.size() < 3)
            continue;
        for (const PointD& p : clipped) {
            POINT q{Round(p.x), Round(p.y)};
            LPtoDP(hdc_, &q, 1);
            points.push_back(q);
        }
        counts.push_back(static_cast<int>(clipped.size()));
    }
    gdi::Region region = gdi::Region::FromPolygons(points.data(), counts.data(), static_cast<int>(counts.size()),
                                                   GetPolyFillMode(hdc_));
    return gdi::AddRegion(std::move(region));
}

// A region in reference-device units, in the destination's device units.
HRGN Player::RegionFromDevice(const BYTE* data, std::uint64_t size) {
    // Region data is recorded in reference-device units, so it goes through device_ alone;
    // applying total_ would add the recorded world and page mapping a second time. The caller
    // deletes the result.
    std::vector<RECT> rects;
    if (!ParseRegionData(data, size, rects))
        return nullptr;
    gdi::Region region;
    for (const RECT& r : rects) {
        PointD a = device_.Apply(r.left, r.top), b = device_.Apply(r.right, r.bottom);
        POINT q[2] = {{Round(a.x), Round(a.y)}, {Round(b.x), Round(b.y)}};
        LPtoDP(hdc_, q, 2);
        RECT box{std::min(q[0].x, q[1].x), std::min(q[0].y, q[1].y), std::max(q[0].x, q[1].x),
                 std::max(q[0].y, q[1].y)};
        // Limits each rectangle to the area around the visible part. Rectangles that end up empty
        // add nothing to the union.
        box = {std::max(box.left, deviceLimit_.left), std::max(box.top, deviceLimit_.top),
               std::min(box.right, deviceLimit_.right), std::min(box.bottom, deviceLimit_.bottom)};
        if (box.right > box.left && box.bottom > box.top)
            region = gdi::Region::Combine(region, gdi::Region(box), RGN_OR);
    }
    return gdi::AddRegion(std::move(region));
}

void Player::Bits(const RecordView& r, DWORD offBmi, DWORD cbBmi, DWORD offBits, DWORD cbBits, UINT usage,
                  const RECT& dest, RECT src, DWORD rop, bool srcFromTop) {
    // A source rectangle reaching beyond any bitmap is damage.
    for (LONG v : {src.left, src.top, src.right, src.bottom})
        if (v < -kMaxBitmapDimension || v > kMaxBitmapDimension)
            return;
    DibCopy dib;
    if (!CopyDib(r, offBmi, cbBmi, offBits, cbBits, usage, dib))
        return;
    const BITMAPINFO* bmi = dib.Info();
    LONG height = std::abs(bmi->bmiHeader.biHeight);
    // BitBlt sources count y from the top; StretchDIBits from the bottom of a bottom-up DIB.
    LONG ySrc = src.top;
    // Converts a top row into a count from the bottom. In a bottom-up bitmap 100 rows high, 20
    // rows starting at the top have ySrc = 100 - 0 - 20 = 80. A top-down bitmap needs no change.
    if (srcFromTop && bmi->bmiHeader.biHeight > 0)
        ySrc = Round(static_cast<double>(height) - src.top - src.bottom);
    // Adding in double keeps a position near the end of the integer range from overflowing when
    // the size is added.
    PointD a = P(dest.left, dest.top), b = P(static_cast<double>(dest.left) + dest.right, static_cast<double>(dest.top) + dest.bottom);
    if (!Inside(a) || !Inside(b)) {
        // Only the part inside the limit box is drawn, from the matching part of the source.
        if (b.x <= a.x || b.y <= a.y || src.right <= 0 || src.bottom <= 0)
            return;
        bool bottomUp = bmi->bmiHeader.biHeight > 0;
        double sx0 = src.left, sx1 = src.left + static_cast<double>(src.right);
        // Source rows are counted from the top here, the direction in which the destination grows,
        // and are turned back for a bottom-up bitmap afterwards.
        double sy0 = bottomUp ? static_cast<double>(height) - ySrc - src.bottom : ySrc, sy1 = sy0 + src.bottom;
        double cx0 = std::max(a.x, limitL_), cx1 = std::min(b.x, limitR_);
        double cy0 = std::max(a.y, limitT_), cy1 = std::min(b.y, limitB_);
        if (cx1 <= cx0 || cy1 <= cy0)
            return;
        // Maps the cut edges back into the source in proportion. If 1000 destination units show
        // 100 source columns and the first 200 units are cut off, the source starts at column 20
        // and is 80 wide.
        double nx0 = sx0 + (cx0 - a.x) * (sx1 - sx0) / (b.x - a.x), nx1 = sx0 + (cx1 - a.x) * (sx1 - sx0) / (b.x - a.x);
        double ny0 = sy0 + (cy0 - a.y) * (sy1 - sy0) / (b.y - a.y), ny1 = sy0 + (cy1 - a.y) * (sy1 - sy0) / (b.y - a.y);
        // At least one row and column remain, so a heavily enlarged pixel that covers the whole
        // visible area is still drawn.
        src = {Round(nx0), Round(ny0), std::max(1, Round(nx1) - Round(nx0)), std::max(1, Round(ny1) - Round(ny0))};
        ySrc = bottomUp ? height - src.top - src.bottom : src.top;
        a = {cx0, cy0};
        b = {cx1, cy1};
    }
    StretchDIBits(hdc_, Round(a.x), Round(a.y), Round(b.x) - Round(a.x), Round(b.y) - Round(a.y), src.left, ySrc,
                  src.right, src.bottom, dib.bits.data(), bmi, usage, rop);
}

void Player::Text(const RecordView& r, bool wide) {
    POINT ref = r.Point(36);
    DWORD count = r.U32(44), offString = r.U32(48), options = r.U32(52), offDx = r.U32(72);
    RECT clip = r.Rect(56);
    std::uint64_t charBytes = wide ? 2 : 1;
    // The product is formed in 64 bits, so a large count cannot wrap round and pass the check.
    if (count > (1u << 20) || !r.Fits(offString, count * charBytes))
        return;
    // Text is passed on as UTF-16. Narrow characters are widened byte by byte, without code page
    // conversion.
    std::u16string text(count, u'\0');
    if (wide)
        std::memcpy(text.data(), r.p + offString, std::size_t{count} * 2);
    else
        std::copy(r.p + offString, r.p + offString + count, text.begin());
    std::vector<int> dx;
    bool pdy = (options & ETO_PDY) != 0;
    // With ETO_PDY every character has a pair, its x advance followed by its y advance, so twice
    // as many values must fit.
    std::uint64_t dxCount = pdy ? std::uint64_t{count} * 2 : count;
    if (offDx && r.Fits(offDx, dxCount * 4)) {
        // Advances are scaled as running sums, so rounding does not drift along the line.
        double sx = ScaleX(), sy = ScaleY();
        double sumX = 0, sumY = 0;
        int doneX = 0, doneY = 0;
        for (DWORD i = 0; i < count; ++i) {
            sumX += r.I32(offDx + (pdy ? 8 * i : 4 * i));
            // Three advances of 3 at scale 1.5 reach 4.5, 9 and 13.5, rounded to 5, 9 and 14,
            // giving steps of 5, 4 and 5. Rounding each advance alone would give 5, 5, 5 and end
            // one unit too far.
            int nextX = Round(sumX * sx);
            dx.push_back(nextX - doneX);
            doneX = nextX;
            if (pdy) {
                sumY += r.I32(offDx + 8 * i + 4);
                int nextY = Round(sumY * sy);
                dx.push_back(nextY - doneY);
                doneY = nextY;
            }
        }
    } else {
        // Without an advance array the flag must go too, since it promises pairs of values that
        // are not supplied.
        options &= ~ETO_PDY;
    }
    POINT at = Pi(ref.x, ref.y);
    RECT box{};
    const RECT* boxPtr = nullptr;
    // The rectangle has a meaning only with these options. Its corners are sorted because the
    // mapping may mirror an axis.
    if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
        PointD a = P(clip.left, clip.top), b = P(clip.right, clip.bottom);
        box = {Round(std::min(a.x, b.x)), Round(std::min(a.y, b.y)), Round(std::max(a.x, b.x)),
               Round(std::max(a.y, b.y))};
        boxPtr = &box;
    }
    ExtTextOutW(hdc_, at.x, at.y, options & (ETO_OPAQUE | ETO_CLIPPED | ETO_PDY), boxPtr, text.data(), count,
                dx.empty() ? nullptr : dx.data());
}

// Carries out one record. Bad values cause an early return with the state unchanged. A case that
// alters map_ must leave by break, because the Recompute after the switch is what brings total_ up
// to date.
void Player::Play(const RecordView& r) {
    if (r.size < MinSize(r.type))
        return;  // too short for its fields: skipped
    auto i32 = [&](std::uint64_t o) { return r.I32(o); };
    switch (r.type) {
    // Coordinate spaces.
    case EMR_SETMAPMODE: {
        int mode = i32(8);
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
            return;
        int old = map_.mapMode;
        map_.mapMode = mode;
        // Fixed modes get their extents here. Going from anisotropic to isotropic keeps the
        // extents already set.
        if (mode != MM_ANISOTROPIC && !(mode == MM_ISOTROPIC && old == MM_ANISOTROPIC))
            SetFixedExtents();
        break;
    }
    case EMR_SETWINDOWEXTEX:
    case EMR_SETVIEWPORTEXTEX: {
        // In the other map modes the extents are fixed by the mode, so the record has no effect.
        if (map_.mapMode != MM_ISOTROPIC && map_.mapMode != MM_ANISOTROPIC)
            return;
        double x = i32(8), y = i32(12);
        if (x == 0 || y == 0)
            return;
        (r.type == EMR_SETWINDOWEXTEX ? map_.wex : map_.vex) = x;
        (r.type == EMR_SETWINDOWEXTEX ? map_.wey : map_.vey) = y;
        // Isotropic mode needs its viewport corrected after any change of extent, as the new
        // values may have unequal scales.
        FixIsotropic();
        break;
    }
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX: {
        if (map_.mapMode != MM_ISOTROPIC && map_.mapMode != MM_ANISOTROPIC)
            return;
        double xn = i32(8), xd = i32(12), yn = i32(16), yd = i32(20);
        if (xn == 0 || xd == 0 || yn == 0 || yd == 0)
            return;
        double& ex = r.type == EMR_SCALEWINDOWEXTEX ? map_.wex : map_.vex;
        double& ey = r.type == EMR_SCALEWINDOWEXTEX ? map_.wey : map_.vey;
        ex = ex * xn / xd;
        ey = ey * yn / yd;
        FixIsotropic();
        break;
    }
    case EMR_SETWINDOWORGEX: map_.wox = i32(8), map_.woy = i32(12); break;
    case EMR_SETVIEWPORTORGEX: map_.vox = i32(8), map_.voy = i32(12); break;
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM: {
        XFORM x{r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28)};
        Affine m = FromXform(x);
        // Rejects the whole matrix if any term is infinite, NaN or huge, since one such term would
        // spoil the mapped points that follow. The finite test is needed because NaN passes the
        // size comparison.
        for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
            if (!std::isfinite(v) || std::abs(v) > kLimit)
                return;
        DWORD mode = r.type == EMR_SETWORLDTRANSFORM ? MWT_SET : r.U32(32);
        switch (mode) {
        case MWT_IDENTITY: map_.world = Affine{}; break;
        // Left multiplication applies the new matrix to a point before the existing world
        // transform; right multiplication applies it after.
        case MWT_LEFTMULTIPLY: map_.world = map_.world.After(m); break;
        case MWT_RIGHTMULTIPLY: map_.world = m.After(map_.world); break;
        case MWT_SET: map_.world = m; break;
        default: return;
        }
        break;
    }
    case EMR_SAVEDC:
        if (saved_.size() >= 1024)
            return;
        // The DC save and the mapping save must happen together, or a later restore would pair one
        // state with the wrong other.
        SaveDC(hdc_);
        saved_.push_back(map_);
        break;
    case EMR_RESTOREDC: {
        int relative = i32(8);
        int depth = static_cast<int>(saved_.size());
        // Only relative restores to levels the picture itself saved are accepted. Going deeper
        // would undo the save made by PlayEmfBytes and change the caller's state.
        if (relative >= 0 || -relative > depth)
            return;
        RestoreDC(hdc_, relative);
        // With three saves and a relative value of -2, the mapping comes from saved_[1] and one
        // entry remains, matching the DC's stack after the same restore.
        map_ = saved_[static_cast<std::size_t>(depth + relative)];
        saved_.resize(static_cast<std::size_t>(depth + relative));
        break;
    }

    // Modes and colours.
    case EMR_SETBKMODE: SetBkMode(hdc_, i32(8)); break;
    case EMR_SETPOLYFILLMODE: SetPolyFillMode(hdc_, i32(8)); break;
    case EMR_SETROP2: SetROP2(hdc_, i32(8)); break;
    case EMR_SETSTRETCHBLTMODE: SetStretchBltMode(hdc_, i32(8)); break;
    // TA_UPDATECP would make the GDI take the text position from the DC's current position, which
    // does not follow the recorded one; Text passes an explicit point instead.
    case EMR_SETTEXTALIGN: SetTextAlign(hdc_, r.U32(8) & ~TA_UPDATECP); break;
    // The top byte of a COLORREF can mark a palette index or palette-relative colour; masking it
    // leaves plain RGB.
    case EMR_SETTEXTCOLOR: SetTextColor(hdc_, r.U32(8) & 0xFFFFFF); break;
    case EMR_SETBKCOLOR: SetBkColor(hdc_, r.U32(8) & 0xFFFFFF); break;
    case EMR_SETBRUSHORGEX: {
        POINT p = Pi(i32(8), i32(12));
        SetBrushOrgEx(hdc_, p.x, p.y, nullptr);
        break;
    }

    // Objects.
    case EMR_CREATEPEN: {
        int width = i32(16);
        // Widths 0 and 1 stay as they are, so thin lines remain thin at any scale. Otherwise the
        // width is scaled with the mapping in force at creation: 3 at scale 2 gives 6, and 200 at
        // scale 2 is held at 256.
        double scaled = width > 1 ? std::min(width * ScaleX(), static_cast<double>(kMaxPenWidth)) : width;
        NewObject(r.U32(8), ObjKind::Pen, CreatePen(i32(12) & 0xF, std::max(0, Round(scaled)), r.U32(24) & 0xFFFFFF));
        break;
    }
    case EMR_EXTCREATEPEN: {
        // Geometric pens become cosmetic ones of the same width and colour.
        int width = i32(32);
        double scaled = width > 1 ? std::min(width * ScaleX(), static_cast<double>(kMaxPenWidth)) : width;
        UINT style = r.U32(28) & PS_STYLE_MASK;
        // These two styles cannot be made through CreatePen, so a solid line replaces them.
        if (style == PS_USERSTYLE || style == PS_ALTERNATE)
            style = PS_SOLID;
        NewObject(r.U32(8), ObjKind::Pen, CreatePen(static_cast<int>(style), std::max(0, Round(scaled)), r.U32(40) & 0xFFFFFF));
        break;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        LOGBRUSH log{r.U32(12), r.U32(16) & 0xFFFFFF, r.U32(20)};
        // For pattern styles lbHatch would hold a handle or pointer, which means nothing when read
        // from a record. Such a brush becomes solid in the recorded colour.
        if (log.lbStyle != BS_SOLID && log.lbStyle != BS_NULL && log.lbStyle != BS_HATCHED)
            log = {BS_SOLID, log.lbColor, 0};
        if (log.lbStyle == BS_HATCHED && log.lbHatch > HS_DIAGCROSS)
            log.lbHatch = HS_CROSS;
        NewObject(r.U32(8), ObjKind::Brush, CreateBrushIndirect(&log));
        break;
    }
    case EMR_CREATEDIBPATTERNBRUSHPT:
    case EMR_CREATEMONOBRUSH: {
        UINT usage = r.U32(12) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS;
        DibCopy dib;
        if (!CopyDib(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28), usage, dib))
            return;
        const BITMAPINFO* bmi = dib.Info();
        if (bmi->bmiHeader.biWidth > 256 || std::abs(bmi->bmiHeader.biHeight) > 256)
            return;  // patterns are small; a larger one is damage
        HBITMAP bitmap = CreateDIBitmap(nullptr, &bmi->bmiHeader, CBM_INIT, dib.bits.data(), bmi, usage);
        if (!bitmap)
            return;
        // The brush does not depend on the bitmap afterwards, so the bitmap is deleted whether or
        // not the brush was created.
        NewObject(r.U32(8), ObjKind::Brush, CreatePatternBrush(bitmap));
        DeleteObject(bitmap);
        break;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        LOGFONTW log;
        std::memcpy(&log, r.p + 12, sizeof log);
        // The recorded face name may fill its array without a terminator; this forces one.
        log.lfFaceName[LF_FACESIZE - 1] = 0;
        // ScaleY is never negative, so the sign of the height survives, and with it the choice
        // between character height and cell height. A width of 0 also stays 0, which leaves the
        // choice to the font mapper.
        log.lfHeight = std::clamp(Round(log.lfHeight * ScaleY()), -100000, 100000);
        log.lfWidth = std::clamp(Round(log.lfWidth * ScaleX()), 0, 100000);
        NewObject(r.U32(8), ObjKind::Font, CreateFontIndirectW(&log));
        break;
    }
    case EMR_CREATEPALETTE: {
        DWORD count = r.U16(14);
        if (!r.Fits(16, std::uint64_t{count} * 4) || count == 0)
            return;
        // One word holds the version and entry count, followed by one word for each entry. Using
        // 32-bit words also gives the LOGPALETTE its alignment.
        std::vector<std::uint32_t> buffer(1 + count, 0);
        auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
        log->palVersion = 0x300;
        log->palNumEntries = static_cast<WORD>(count);
        std::memcpy(log->palPalEntry, r.p + 16, count * 4);
        NewObject(r.U32(8), ObjKind::Palette, CreatePalette(log));
        break;
    }
    case EMR_SELECTOBJECT: {
        DWORD index = r.U32(8);
        if (index & ENHMETA_STOCK_OBJECT) {
            DWORD stock = index & ~ENHMETA_STOCK_OBJECT;
            // Index 9 is a gap in the numbering of stock objects, and DC_PEN is the highest one
            // accepted.
            if (stock <= DC_PEN && stock != 9)
                SelectObject(hdc_, GetStockObject(static_cast<int>(stock)));
            return;
        }
        // A slot has a single kind, so at most one of these lookups succeeds. Palettes are left
        // out because they have to go through SelectPalette.
        for (ObjKind kind : {ObjKind::Pen, ObjKind::Brush, ObjKind::Font})
            if (Obj* o = Object(index, kind))
                SelectObject(hdc_, o->handle);
        break;
    }
    case EMR_SELECTPALETTE: {
        DWORD index = r.U32(8);
        if (index == (ENHMETA_STOCK_OBJECT | DEFAULT_PALETTE))
            SelectPalette(hdc_, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), TRUE);
        else if (Obj* o = Object(index, ObjKind::Palette))
            SelectPalette(hdc_, static_cast<HPALETTE>(o->handle), TRUE);
        break;
    }
    case EMR_REALIZEPALETTE: RealizePalette(hdc_); break;
    case EMR_DELETEOBJECT: {
        DWORD index = r.U32(8);
        if (index == 0 || index >= objects_.size() || !objects_[index].handle)
            return;
        // A selected object stays usable until another replaces it.
        DeleteObject(objects_[index].handle);
        // Clearing the slot keeps the destructor from deleting the handle again and makes later
        // lookups fail.
        objects_[index] = {};
        break;
    }

    // Clipping.
    case EMR_INTERSECTCLIPRECT:
    case EMR_EXCLUDECLIPRECT: {
        RECT c = r.Rect(8);
        PointD a = P(c.left, c.top), b = P(c.right, c.bottom);
        int l = Round(std::min(a.x, b.x)), t = Round(std::min(a.y, b.y)), rt = Round(std::max(a.x, b.x)),
            bt = Round(std::max(a.y, b.y));
        if (r.type == EMR_INTERSECTCLIPRECT)
            IntersectClipRect(hdc_, l, t, rt, bt);
        else
            ExcludeClipRect(hdc_, l, t, rt, bt);
        break;
    }
    case EMR_EXTSELECTCLIPRGN: {
        DWORD cb = r.U32(8);
        int mode = i32(12);
        if (mode < RGN_AND || mode > RGN_COPY)
            return;
        // An empty region with RGN_COPY means resetting the clipping, which here returns to the
        // caller's region. Other modes without data do nothing.
        if (cb == 0) {
            if (mode == RGN_COPY)
                SelectClipRgn(hdc_, baseClip_);
            return;
        }
        if (!r.Fits(16, cb))
            return;
        HRGN region = RegionFromDevice(r.p + 16, cb);
        if (!region)
            return;
        if (mode == RGN_COPY) {
            // A recorded replacement is meant relative to the whole picture, so the caller's
            // region is restored first and then intersected. Copying directly would let the
            // picture draw outside the caller's clipping.
            SelectClipRgn(hdc_, baseClip_);
            ExtSelectClipRgn(hdc_, region, baseClip_ ? RGN_AND : RGN_COPY);
        } else {
            ExtSelectClipRgn(hdc_, region, mode);
        }
        DeleteObject(region);
        break;
    }
    case EMR_OFFSETCLIPRGN: {
        double dx = i32(8) * total_.a, dy = i32(12) * total_.d;
        POINT q[2] = {{0, 0}, {Round(dx), Round(dy)}};
        LPtoDP(hdc_, q, 2);
        OffsetClipRgn(hdc_, q[1].x - q[0].x, q[1].y - q[0].y);
        break;
    }

    // Lines and shapes.
    case EMR_MOVETOEX:
        current_ = P(i32(8), i32(12));
        // A move within a path starts a new open figure, so following lines do not connect to the
        // previous one.
        if (inPath_)
            path_.push_back({{current_}, false});
        break;
    case EMR_LINETO: LineFromCurrent({P(i32(8), i32(12))}); break;
    case EMR_POLYLINE: case EMR_POLYGON: case EMR_POLYBEZIER: case EMR_POLYLINETO: case EMR_POLYBEZIERTO:
    case EMR_POLYLINE16: case EMR_POLYGON16: case EMR_POLYBEZIER16: case EMR_POLYLINETO16: case EMR_POLYBEZIERTO16: {
        // The 16-bit record types are numbered above the 32-bit ones in this group, so a
        // comparison tells them apart.
        bool shorts = r.type >= EMR_POLYBEZIER16;
        DWORD count = r.U32(24);
        if (!r.Fits(28, std::uint64_t{count} * (shorts ? 4 : 8)))
            return;
        std::vector<PointD> points = Points(r, count, 28, shorts);
        switch (r.type) {
        case EMR_POLYLINE: case EMR_POLYLINE16: Lines(std::move(points), false, false); break;
        case EMR_POLYGON: case EMR_POLYGON16: Lines(std::move(points), true, true); break;
        case EMR_POLYLINETO: case EMR_POLYLINETO16: LineFromCurrent(points); break;
        case EMR_POLYBEZIERTO: case EMR_POLYBEZIERTO16: {
            std::vector<PointD> curve = Bezier(current_, points);
            // The curve's first point is the current position, from which LineFromCurrent already
            // starts.
            curve.erase(curve.begin());
            LineFromCurrent(curve);
            break;
        }
        default:
            if (!points.empty())
                Lines(Bezier(points[0], std::vector<PointD>(points.begin() + 1, points.end())), false, false);
            break;
        }
        break;
    }
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: {
        bool shorts = r.type >= EMR_POLYPOLYLINE16;
        DWORD polys = r.U32(24), total = r.U32(28);
        std::uint64_t pointsAt = 32 + std::uint64_t{polys} * 4;
        if (!r.Fits(32, std::uint64_t{polys} * 4) || !r.Fits(pointsAt, std::uint64_t{total} * (shorts ? 4 : 8)))
            return;
        // Summed in 64 bits: two counts of 2^31 would wrap to 0 in 32 bits and could match a total
        // of 0. Once the sum equals total, the slices below cannot run past the points read.
        std::uint64_t sum = 0;
        for (DWORD i = 0; i < polys; ++i)
            sum += r.U32(32 + 4 * i);
        if (sum != total)
            return;  // the counts must add up to the points the record holds
        std::vector<PointD> all = Points(r, total, pointsAt, shorts);
        std::vector<std::vector<PointD>> groups;
        std::size_t at = 0;
        for (DWORD i = 0; i < polys; ++i) {
            DWORD n = r.U32(32 + 4 * i);
            groups.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                                all.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
        }
        bool polygon = r.type == EMR_POLYPOLYGON || r.type == EMR_POLYPOLYGON16;
        if (polygon)
            MultiPolygon(groups, true);
        else
            for (auto& group : groups)
                Lines(std::move(group), false, false);
        break;
    }
    case EMR_RECTANGLE:
    case EMR_ELLIPSE: {
        RECT box = r.Rect(8);
        PointD a = P(box.left, box.top), b = P(box.right, box.bottom);
        bool fits = Inside(a) && Inside(b);
        // The GDI's own box calls suit only unrotated shapes outside a path. A rectangle may be
        // clamped to the limits, but clamping an ellipse's box would change its curve, so an
        // ellipse reaching outside is drawn as a clipped polygon.
        if (!inPath_ && total_.AxisAligned() && (fits || r.type == EMR_RECTANGLE)) {
            if (!fits) {
                // Only the clamped part can show; its border falls outside the limit box.
                RECT c = ClampRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
                Rectangle(hdc_, c.left, c.top, c.right, c.bottom);
                return;
            }
            int l = Round(std::min(a.x, b.x)), t = Round(std::min(a.y, b.y)), rt = Round(std::max(a.x, b.x)),
                bt = Round(std::max(a.y, b.y));
            if (r.type == EMR_RECTANGLE)
                Rectangle(hdc_, l, t, rt, bt);
            else
                Ellipse(hdc_, l, t, rt, bt);
            return;
        }
        if (r.type == EMR_RECTANGLE)
            Lines({P(box.left, box.top), P(box.right, box.top), P(box.right, box.bottom), P(box.left, box.bottom)},
                  true, true);
        else
            Lines(EllipsePoints(box, 0, 0, true), true, true);
        break;
    }
    case EMR_ROUNDRECT: {
        RECT box = r.Rect(8);
        // The corner ellipse may not be larger than the box, otherwise neighbouring corners would
        // cross.
        double w = std::min(std::abs(static_cast<double>(i32(24))), std::abs(static_cast<double>(box.right) - box.left));
        double h = std::min(std::abs(static_cast<double>(i32(28))), std::abs(static_cast<double>(box.bottom) - box.top));
        double l = std::min(box.left, box.right), t = std::min(box.top, box.bottom);
        double rt = std::max(box.left, box.right), bt = std::max(box.top, box.bottom);
        std::vector<PointD> points;
        // Each row is a corner's centre and its starting angle in units of pi: top right, top
        // left, bottom left, bottom right. Every corner turns a quarter in 8 steps, and the
        // straight sides arise from joining the last point of one corner to the first of the next.
        const double corners[4][3] = {{rt - w / 2, t + h / 2, 0}, {l + w / 2, t + h / 2, 0.5},
                                      {l + w / 2, bt - h / 2, 1}, {rt - w / 2, bt - h / 2, 1.5}};
        for (const auto& c : corners)
            for (int i = 0; i <= 8; ++i) {
                double a = (c[2] + i / 16.0) * std::numbers::pi;
                points.push_back(P(c[0] + w / 2 * std::cos(a), c[1] - h / 2 * std::sin(a)));
            }
        Lines(std::move(points), true, true);
        break;
    }
    case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO: {
        RECT box = r.Rect(8);
        POINT s = r.Point(24), e = r.Point(32);
        double cx = (static_cast<double>(box.left) + box.right) / 2, cy = (static_cast<double>(box.top) + box.bottom) / 2;
        double from = std::atan2(-(s.y - cy), s.x - cx), to = std::atan2(-(e.y - cy), e.x - cx);
        std::vector<PointD> arc = EllipsePoints(box, from, to, false);
        if (r.type == EMR_ARC) {
            Lines(std::move(arc), false, false);
        } else if (r.type == EMR_ARCTO) {
            // Joins the current position to the start of the arc with a line and leaves the
            // current position at its end.
            LineFromCurrent(arc);
        } else {
            // A pie closes through the centre; a chord is closed directly from end to start.
            if (r.type == EMR_PIE)
                arc.push_back(P(cx, cy));
            Lines(std::move(arc), true, true);
        }
        break;
    }
    case EMR_ANGLEARC: {
        POINT c = r.Point(8);
        double radius = r.U32(16);
        double start = r.F32(20) * std::numbers::pi / 180, sweep = r.F32(24) * std::numbers::pi / 180;
        if (!std::isfinite(start) || !std::isfinite(sweep) || radius > kLimit)
            return;
        // Limits the sweep to one full turn in either direction; a negative sweep runs clockwise.
        // The arc always has 33 points, however short it is.
        sweep = std::clamp(sweep, -2 * std::numbers::pi, 2 * std::numbers::pi);
        std::vector<PointD> arc;
        for (int i = 0; i <= 32; ++i) {
            double t = start + sweep * i / 32;
            arc.push_back(P(c.x + radius * std::cos(t), c.y - radius * std::sin(t)));
        }
        LineFromCurrent(arc);
        break;
    }
    case EMR_SETPIXELV: {
        POINT p = Pi(i32(8), i32(12));
        SetPixelV(hdc_, p.x, p.y, r.U32(16) & 0xFFFFFF);
        break;
    }

    // Paths.
    case EMR_BEGINPATH:
        inPath_ = true;
        path_.clear();
        break;
    case EMR_ENDPATH: inPath_ = false; break;
    case EMR_ABORTPATH:
        inPath_ = false;
        path_.clear();
        break;
    case EMR_CLOSEFIGURE:
        if (!path_.empty()) {
            // The current position returns to where the figure began. Since the figure is now
            // closed, a following line opens a new figure from that point.
            path_.back().closed = true;
            current_ = path_.back().points.front();
        }
        break;
    case EMR_FILLPATH:
    case EMR_STROKEPATH:
    case EMR_STROKEANDFILLPATH:
    case EMR_SELECTCLIPPATH: {
        // The path must have been ended first. Were the flag still set, Lines would append to
        // path_ while the loop below walks through it.
        if (inPath_)
            return;
        if (r.type == EMR_SELECTCLIPPATH) {
            int mode = i32(8);
            HRGN region = RegionFromFigures();
            if (region && mode >= RGN_AND && mode <= RGN_COPY)
                ExtSelectClipRgn(hdc_, region, mode);
            if (region)
                DeleteObject(region);
        } else {
            // Filling comes before stroking so that the outline stays on top.
            if (r.type != EMR_STROKEPATH) {
                HRGN region = RegionFromFigures();
                FillRegion(region, static_cast<HBRUSH>(GetCurrentObject(hdc_, OBJ_BRUSH)));
                if (region)
                    DeleteObject(region);
            }
            // When filling as well, open figures are outlined as closed, to match the filled area.
            if (r.type != EMR_FILLPATH)
                for (const Figure& figure : path_)
                    Lines(figure.points, figure.closed || r.type == EMR_STROKEANDFILLPATH, false);
        }
        // A path is used up by the record that draws or selects it, so a second such record finds
        // nothing.
        path_.clear();
        break;
    }

    // Regions.
    case EMR_FILLRGN:
    case EMR_FRAMERGN:
    case EMR_INVERTRGN:
    case EMR_PAINTRGN: {
        DWORD cb = r.U32(24);
        // The region data follows the fixed fields, whose length depends on whether the record
        // carries a brush index and a frame size.
        std::uint64_t at = r.type == EMR_FILLRGN ? 32 : r.type == EMR_FRAMERGN ? 40 : 28;
        if (!r.Fits(at, cb))
            return;
        Obj* brush = nullptr;
        if (r.type == EMR_FILLRGN || r.type == EMR_FRAMERGN) {
            DWORD index = r.U32(28);
            HBRUSH stock = nullptr;
            if (index & ENHMETA_STOCK_OBJECT) {
                DWORD n = index & ~ENHMETA_STOCK_OBJECT;
                // The stock brushes are numbered from WHITE_BRUSH, 0, to NULL_BRUSH, 5; higher
                // numbers are pens, fonts and the like.
                if (n > NULL_BRUSH)
                    return;
                stock = static_cast<HBRUSH>(GetStockObject(static_cast<int>(n)));
            } else if (!(brush = Object(index, ObjKind::Brush))) {
                return;  // an index outside the table, or not a brush
            }
            HRGN region = RegionFromDevice(r.p + at, cb);
            HBRUSH handle = stock ? stock : static_cast<HBRUSH>(brush->handle);
            if (r.type == EMR_FILLRGN) {
                FillRegion(region, handle);
            } else if (region) {
                int w = std::clamp(Round(i32(32) * std::abs(device_.a)), 1, 1024);
                int h = std::clamp(Round(i32(36) * std::abs(device_.d)), 1, 1024);
                FrameRgn(hdc_, region, handle, w, h);
            }
            if (region)
                DeleteObject(region);
            return;
        }
        HRGN region = RegionFromDevice(r.p + at, cb);
        if (!region)
            return;
        if (r.type == EMR_INVERTRGN)
            InvertRgn(hdc_, region);
        else
            PaintRgn(hdc_, region);
        DeleteObject(region);
        break;
    }

    // Bitmaps.
    case EMR_BITBLT:
    case EMR_STRETCHBLT: {
        RECT dest{i32(24), i32(28), i32(32), i32(36)};  // x, y, width, height
        DWORD rop = r.U32(40);
        DWORD offBmi = r.U32(84), cbBmi = r.U32(88), offBits = r.U32(92), cbBits = r.U32(96);
        // No bitmap in the record means the raster operation works with the brush and destination
        // alone. The rectangle is clamped to the limits, which cannot show because the cut lies
        // outside the visible area.
        if (cbBmi == 0) {
            PointD a = P(dest.left, dest.top), b = P(static_cast<double>(dest.left) + dest.right, static_cast<double>(dest.top) + dest.bottom);
            RECT c = ClampRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
            PatBlt(hdc_, c.left, c.top, c.right - c.left, c.bottom - c.top, rop);
            return;
        }
        // A plain blit has no source size of its own and takes the destination's; the stretching
        // record carries both.
        RECT src{i32(44), i32(48), dest.right, dest.bottom};
        if (r.type == EMR_STRETCHBLT)
            src.right = i32(100), src.bottom = i32(104);
        Bits(r, offBmi, cbBmi, offBits, cbBits, r.U32(80) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS, dest,
             src, rop, true);
        break;
    }
    case EMR_STRETCHDIBITS: {
        RECT dest{i32(24), i32(28), i32(72), i32(76)};
        RECT src{i32(32), i32(36), i32(40), i32(44)};
        UINT usage = r.U32(64) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS;
        Bits(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), usage, dest, src, r.U32(68), false);
        break;
    }
    case EMR_SETDIBITSTODEVICE: {
        RECT src{i32(32), i32(36), i32(40), i32(44)};
        DWORD offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56), cbBits = r.U32(60);
        // Bits repeats these checks, but the header is read here before that call and must be
        // known to lie inside the record.
        if (cbBmi < sizeof(BITMAPINFOHEADER) || !r.Fits(offBmi, cbBmi) || !r.Fits(offBits, cbBits))
            return;
        // Only whole images: the band's start and count must cover the DIB.
        BITMAPINFOHEADER h;
        std::memcpy(&h, r.p + offBmi, sizeof h);
        // The height is widened to 64 bits before abs, because the most negative 32-bit value has
        // no positive counterpart.
        if (r.U32(68) != 0 || r.U32(72) < static_cast<DWORD>(std::abs(std::int64_t{h.biHeight})))
            return;
        UINT usage = r.U32(64) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS;
        Bits(r, offBmi, cbBmi, offBits, cbBits, usage, {i32(24), i32(28), src.right, src.bottom}, src, SRCCOPY,
             false);
        break;
    }

    // Text.
    case EMR_EXTTEXTOUTW: Text(r, true); break;
    case EMR_EXTTEXTOUTA: Text(r, false); break;

    default: break;  // unknown and unneeded records are skipped
    }
    // Reached by the cases that break, whether or not they changed the mapping.
    Recompute();
}

}  // namespace

bool PlayEmfBytes(HDC hdc, const BYTE* data, std::size_t length, const RECT& rect) {
    const ENHMETAHEADER header = ReadEnhMetaHeader(data, length);
    // Remembers the absolute save level, so the restore at the end also undoes saves that the
    // picture left open.
    int level = SaveDC(hdc);
    if (!level)
        return false;
    bool ok = true;
    {
        Player player(hdc, header);
        player.Start(rect);
        ok = ForEachRecord(data, length, [&](const RecordView& r) {
            if (r.type == EMR_EOF)
                return false;
            if (r.type != EMR_HEADER)
                player.Play(r);
            return true;
        });
        // Must run while player still exists: it puts the caller's objects back into the DC, so
        // the destructor at the closing brace deletes handles that are no longer selected.
        RestoreDC(hdc, level);
    }
    return ok;
}

}  // namespace platform::metafile

using namespace platform;
using namespace platform::metafile;

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hemf, const RECT* rect) {
    auto object = GetEnhMetafile(hemf);
    if (!object)
        return FALSE;
    // A missing rectangle or an unknown DC sets the error code here; for a bad metafile handle
    // this function sets none itself.
    if (!rect || !gdi::GetDc(hdc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return PlayEmfBytes(hdc, object->bytes.data(), object->bytes.size(), *rect) ? TRUE : FALSE;
}
