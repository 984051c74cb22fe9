/*
 * Keeps a picture's drawing properties as a sorted list of id/value pairs and turns its size,
 * offsets and wrap polygon into rectangles for layout and resizing. ResolveShapeRect takes the
 * stored offsets and a description of the page and returns the placed rectangle;
 * RelativizeShapeRect goes back the same way after a move. The wrap methods without a rectangle
 * argument work from TShape::rect, which the placement functions do not set themselves. The wrap
 * rectangles are cached in the shape, so a change to its size, polygon or wrap mode has to be
 * followed by InvalidateWrap.
 */
#include "model/Shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "framework/graphics/Graphics.h"
#include "model/DocGraphic.h"
#include "model/ObjectHandles.h"
#include "platform/Gdi.h"
#include "framework/base/Consts.h"
#include "platform/Kernel.h"
#include "platform/ServicePorts.h"

namespace model {

namespace {

// Multiplies in 64 bits so that a large twip value times 21600 does not overflow before the
// division. The result is cut toward zero, and a zero denominator gives 0.
int Scale(int value, int numerator, int denominator) {
    return denominator == 0 ? 0 : static_cast<int>(static_cast<std::int64_t>(value) * numerator / denominator);
}

}  // namespace

// The property names, numbers and defaults are the program's one table (shared constants).
std::string_view ShapePropName(int id) {
    return ShapePropertyName(id);
}

std::int32_t ShapePropDefault(int id) {
    return static_cast<std::int32_t>(ShapePropertyDefault(id));
}

int ShapePropByName(std::string_view name) {
    return FindShapeProperty(name);
}

// Built once and shared by reference. HasWrapPolygon compares against it point by point, so the
// same square started at another corner counts as a polygon of its own.
const std::vector<POINT>& DefaultWrapPolygon() {
    static const std::vector<POINT> polygon = {{kWrapUnit, 0}, {kWrapUnit, kWrapUnit}, {0, kWrapUnit}, {0, 0}};
    return polygon;
}

// Call it after wrapMode has been changed, with the earlier state in wasFloating; without a switch
// between inline and floating nothing happens. A natural size of 2880 x 1440 at 50 percent becomes
// the rectangle {0, 0, 1440, 720}. A rectangle that already has an area is kept.
void CarrySizeAcrossFloating(TShapeProps& props, bool wasFloating) {
    const bool floating = props.wrapMode != wmInline;
    const auto rounded = [](double v) { return static_cast<std::int32_t>(std::lround(v)); };
    if (!wasFloating && floating && (props.rect.right <= props.rect.left || props.rect.bottom <= props.rect.top)) {
        props.rect = {0, 0, rounded(static_cast<double>(props.naturalWidth) * props.scaleX / 100.0),
                      rounded(static_cast<double>(props.naturalHeight) * props.scaleY / 100.0)};
    } else if (wasFloating && !floating && props.naturalWidth > 0 && props.naturalHeight > 0 &&
               props.rect.right > props.rect.left && props.rect.bottom > props.rect.top) {
        // The scale never goes below 5 percent: a width of 100 on a natural 2880 rounds to 3 and
        // is stored as 5. The rectangle stays as it is, so a later switch to floating finds it
        // again.
        props.scaleX = std::max(5, rounded((props.rect.right - props.rect.left) * 100.0 / props.naturalWidth));
        props.scaleY = std::max(5, rounded((props.rect.bottom - props.rect.top) * 100.0 / props.naturalHeight));
    }
}

// ---------------------------------------------------------------------------------------------
// TShapeProps

TShapeProps::TShapeProps() {
    // Added directly rather than through SetProp, which would drop the value if it equalled the
    // table's default.
    pairs_.emplace_back(spShapeType, kPictureFrameShape);
}

// The binary search relies on pairs_ being in ascending id order. An absent id yields the table's
// default, or kNoShapeProp if it has none; that value is negative, so tests of the form "> 0" read
// it as off.
std::int32_t TShapeProps::GetProp(int id) const {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), id, [](const auto& p, int v) { return p.first < v; });
    if (it != pairs_.end() && it->first == id) return it->second;
    return ShapePropDefault(id);
}

// Tells a stored pair from a table default, which GetProp cannot: callers use it to leave explicit
// values alone.
bool TShapeProps::HasProp(int id) const {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), id, [](const auto& p, int v) { return p.first < v; });
    return it != pairs_.end() && it->first == id;
}

void TShapeProps::SetProp(int id, std::int32_t value) {
    // Aspect locking and layout-in-cell are written even at their defaults.
    const bool keepDefault = id == spLockAspectRatio || id == spLayoutInCell;
    // Dropping defaults keeps a value that was set and then reset from leaving a pair behind,
    // which Equals and ToRtf would otherwise see.
    if (value == kNoShapeProp || (!keepDefault && value == ShapePropDefault(id))) {
        RemoveProp(id);
        return;
    }
    // The position found is also the insertion point that keeps the ids ascending, as the lookups
    // need.
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), id, [](const auto& p, int v) { return p.first < v; });
    if (it != pairs_.end() && it->first == id)
        it->second = value;
    else
        pairs_.insert(it, {id, value});
}

void TShapeProps::RemoveProp(int id) {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), id, [](const auto& p, int v) { return p.first < v; });
    if (it != pairs_.end() && it->first == id) pairs_.erase(it);
}

// Pairs are compared as stored, so an aspect lock written at its default differs from an absent
// one although GetProp returns the same for both.
bool TShapeProps::Equals(const TShapeProps& o) const {
    auto samePolygon = [&] {
        // The sizes must be compared first: this form of std::equal reads as many points from the
        // other polygon as this one has.
        return wrapPolygon.size() == o.wrapPolygon.size() &&
               std::equal(wrapPolygon.begin(), wrapPolygon.end(), o.wrapPolygon.begin(),
                          [](const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; });
    };
    return naturalWidth == o.naturalWidth && naturalHeight == o.naturalHeight && scaleX == o.scaleX &&
           scaleY == o.scaleY && fitToPage == o.fitToPage && fitScale == o.fitScale && wrapMode == o.wrapMode &&
           wrapSide == o.wrapSide && zOrder == o.zOrder && rect.left == o.rect.left && rect.top == o.rect.top &&
           rect.right == o.rect.right && rect.bottom == o.rect.bottom && samePolygon() && pairs_ == o.pairs_;
}

// Fewer than three points enclose no area and count as no polygon, and so does the default square.
// Callers then fall back to the plain rectangle.
bool TShapeProps::HasWrapPolygon() const {
    if (wrapPolygon.size() < 3) return false;
    const auto& d = DefaultWrapPolygon();
    if (wrapPolygon.size() != d.size()) return true;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (wrapPolygon[i].x != d[i].x || wrapPolygon[i].y != d[i].y) return true;
    }
    return false;
}

// Only the pairs are written; natural size, scales, wrap mode, wrap polygon and rectangle are not
// part of the text.
std::string TShapeProps::ToRtf() const {
    std::string text;
    char group[96];
    for (const auto& [id, value] : pairs_) {
        const std::string name(ShapePropertyName(id));
        if (name.empty()) continue;
        // The fixed text takes 17 characters and the number at most 11, so a name of up to 67
        // characters fits the buffer with its terminator.
        std::snprintf(group, sizeof group, "{\\sp{\\sn %s}{\\sv %d}}", name.c_str(), value);
        text += group;
    }
    return text;
}

namespace {
// Null until SetShapeRtfReader is called; FromRtf fails as long as it is.
ShapeRtfReader g_rtfReader = nullptr;
}

void SetShapeRtfReader(ShapeRtfReader reader) {
    g_rtfReader = reader;
}
QUILLORA_SERVICE_PORT(SetShapeRtfReader, g_rtfReader != nullptr);

bool TShapeProps::FromRtf(std::string_view groups) {
    if (!g_rtfReader) return false;
    // The groups are wrapped as the property block of a picture in a minimal document, because the
    // reader takes whole documents.
    const std::string rtf = "{\\rtf1\\ansi{\\pict{\\*\\picprop" + std::string(groups) + "}}}";
    // Reading into a separate object leaves these properties untouched on failure. On success
    // everything is replaced, sizes and wrap polygon included, not merged.
    TShapeProps read;
    if (!g_rtfReader(rtf, read)) return false;
    *this = std::move(read);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TShape

TShape::TShape(TDoc* document)
    : document_(document), picture_(std::make_unique<TDocGraphic>(this)), props_(std::make_unique<TShapeProps>()) {
    // The handle is what a tag in the text refers to; the destructor withdraws it before the
    // members are destroyed.
    handle_ = RegisterModelObject(ModelObjectKind::Shape, this);
}

TShape::~TShape() {
    UnregisterModelObject(handle_);
}

// A new empty picture goes in at once because Picture() dereferences the pointer without a test.
// The picture handed out loses its link to this shape, which its new owner may outlive.
std::unique_ptr<TDocGraphic> TShape::TakePicture() {
    auto taken = std::move(picture_);
    picture_ = std::make_unique<TDocGraphic>(this);
    taken->SetShape(nullptr);
    return taken;
}

// Null is accepted and means an empty picture, so picture_ is never null. The new picture is
// linked to this shape whichever shape it came from.
void TShape::SetPicture(std::unique_ptr<TDocGraphic> picture) {
    picture_ = picture ? std::move(picture) : std::make_unique<TDocGraphic>(this);
    picture_->SetShape(this);
}

// Both limits are accepted: 2 stays 2, while 1 or 31681 gives 30.
std::int32_t HorizontalRuleHeight(const TShapeProps& props) {
    const std::int32_t height = props.GetProp(spHeightHR);
    return height < 2 || height > 31680 ? 30 : height;
}

// A positive height is kept even where HorizontalRuleHeight does not accept it: a stored 1 stays 1
// here but is read there as 30.
void SetDefaultHorizontalLineProps(TShapeProps& props) {
    props.SetProp(spShapeType, 1);
    if (!props.HasProp(spHeightHR) || props.GetProp(spHeightHR) <= 0)
        props.SetProp(spHeightHR, 30);
    props.SetProp(spFilled, 1);
    props.SetProp(spLine, 0);
    props.SetProp(spStandardHR, 1);
    props.SetProp(spNoShadeHR, 1);
    props.SetProp(spHorizRule, 1);
}

// One stored value above zero is enough. HasProp is asked first so that a table default alone
// cannot turn a picture into a rule.
bool TShape::IsHorizontalRule() const {
    for (int id : {spPctHR, spHeightHR, spWidthHR, spHorizRule}) {
        if (props_->HasProp(id) && props_->GetProp(id) > 0) return true;
    }
    return false;
}

// Fitting to the page overrides both scales with one factor; scaleX and scaleY stay stored and
// apply again once fitToPage is cleared.
std::pair<int, int> TShape::GetScalePercent() const {
    if (props_->fitToPage) return {props_->fitScale, props_->fitScale};
    return {props_->scaleX, props_->scaleY};
}

int TShape::GetWrapMode(bool viewWithoutPages) const {
    const int mode = props_->wrapMode;
    if (viewWithoutPages && mode != wmInline && mode != wmTopBottom) return wmSquare;
    return mode;
}

// Tight or through wrap without a polygon of its own does not count, since its outline is just the
// rectangle.
bool TShape::IsBehindOrTight() const {
    if (props_->GetProp(spBehindDocument) > 0) return true;
    return (props_->wrapMode == wmTight || props_->wrapMode == wmThrough) && props_->HasWrapPolygon();
}

// Moves the placed rectangle only for vertical references 2 and 3, and only without an anchorBox.
// The cached wrap rectangles are relative to the shape, so they stay valid.
void TShape::ShiftWithParagraph(int dy) {
    const int ref = props_->GetProp(spPosRelV);
    if (anchorBox == nullptr && (ref == 2 || ref == 3)) {
        rect.top += dy;
        rect.bottom += dy;
    }
}

int TShape::GetWrapSide(const RECT& r, int columnRight) const {
    if (props_->wrapSide != wsLargest) return props_->wrapSide;
    // Twice the centre is compared with the full column width, which avoids halving. In a column
    // of 9000, a shape from 1000 to 3000 gives 4000, so text goes to its right; a sum of exactly
    // 9000 leaves both sides.
    const long long shapeCentre2 = static_cast<long long>(r.left) + r.right;
    if (shapeCentre2 > columnRight) return wsLeft;
    if (shapeCentre2 < columnRight) return wsRight;
    return wsBoth;
}

RECT TShape::GetWrapExclusion(const RECT& r, int columnRight) const {
    RECT out = r;
    const int mode = props_->wrapMode;
    if (mode == wmSquare || mode == wmTight || mode == wmThrough) {
        // Distances are stored in EMU, 635 to the twip: 114300 widens the area by 180 twips. Tight
        // and through wrap take only the side distances, top-and-bottom wrap only the vertical
        // ones.
        out.left -= props_->GetProp(spWrapDistLeft) / kEmuPerTwip;
        out.right += props_->GetProp(spWrapDistRight) / kEmuPerTwip;
    }
    if (mode == wmTopBottom || mode == wmSquare) {
        out.top -= props_->GetProp(spWrapDistTop) / kEmuPerTwip;
        out.bottom += props_->GetProp(spWrapDistBottom) / kEmuPerTwip;
    }
    if (mode == wmTopBottom) {
        out.left = 0;
        out.right = columnRight;
    } else if (mode == wmSquare || mode == wmTight || mode == wmThrough) {
        // The side names where text may stand, so the opposite side is closed up to the column
        // edge: with text on the left, the area reaches right to columnRight. The max and min keep
        // a shape that overhangs the column fully covered.
        const int side = GetWrapSide(r, columnRight);
        if (side == wsLeft) out.right = std::max<LONG>(out.right, columnRight);
        if (side == wsRight) out.left = std::min<LONG>(out.left, 0);
    }
    return out;
}

// Starts from the rectangle and only grows. Polygon points may lie outside 0..21600: an x of -2160
// on a shape 1000 wide moves the left bound out by 100.
RECT TShape::GetWrapBounds() const {
    RECT out = rect;
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    if (!props_->HasWrapPolygon()) return out;
    for (const POINT& p : props_->wrapPolygon) {
        const LONG x = rect.left + Scale(p.x, w, kWrapUnit);
        const LONG y = rect.top + Scale(p.y, h, kWrapUnit);
        out.left = std::min(out.left, x);
        out.right = std::max(out.right, x);
        out.top = std::min(out.top, y);
        out.bottom = std::max(out.bottom, y);
    }
    return out;
}

// Clearing the list also empties what an earlier GetWrapRectangles reference shows, so don't hold
// that reference across this call.
void TShape::InvalidateWrap() {
    flags &= static_cast<std::uint8_t>(~kWrapCached);
    wrapRects_.clear();
}

// The polygon becomes a GDI region, the region a list of rectangles, and these are merged and, for
// tight wrap, bridged. The coordinates are relative to the shape's top left, so moving the shape
// needs no new calculation but resizing does.
const std::vector<RECT>& TShape::GetWrapRectangles() {
    if (flags & kWrapCached) return wrapRects_;
    wrapRects_.clear();
    const auto& polygon = props_->HasWrapPolygon() ? props_->wrapPolygon : DefaultWrapPolygon();
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    std::vector<POINT> points;
    points.reserve(polygon.size());
    // Eighths of a twip: 21600 units span the rectangle, 8 eighths per twip.
    for (const POINT& p : polygon) points.push_back({Scale(p.x, w, kWrapUnit / 8), Scale(p.y, h, kWrapUnit / 8)});
    std::vector<RECT> rects;
    // If the region cannot be created the list stays empty, and that empty result is cached too.
    // The region is a GDI object and must be deleted after reading.
    if (HRGN region = CreatePolygonRgn(points.data(), static_cast<int>(points.size()), WINDING)) {
        rects = RegionRects(region);
        DeleteObject(region);
    }
    // Merge bands that continue a rectangle straight down (or nearly, for thin bands).
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // After a merge the scan restarts behind i, because the taller rectangle may now touch one
        // that was skipped before.
        for (std::size_t j = i + 1; j < rects.size();) {
            RECT& a = rects[i];
            const RECT& b = rects[j];
            const bool touches = b.top == a.bottom;
            const bool same = b.left == a.left && b.right == a.right;
            // Slanted edges break into many thin bands; a small deviation is dropped to keep the
            // list short. {0, 0, 80, 8} followed by {2, 8, 79, 11} becomes {0, 0, 80, 11}, with
            // the sides of the upper one.
            const bool near = b.bottom - b.top <= 4 && std::abs(b.left - a.left) <= 4 && std::abs(b.right - a.right) <= 4;
            if (touches && (same || near)) {
                a.bottom = b.bottom;
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                j = i + 1;
            } else {
                ++j;
            }
        }
    }
    // Tight wrap keeps text out of gaps between parts of the outline; through wrap leaves them
    // open. {0, 0, 40, 80} and {100, 20, 140, 60} get the bridge {40, 20, 100, 60}.
    if (props_->wrapMode == wmTight) {
        // Fixed before the loop so that the bridges appended below are not bridged themselves.
        // Appending may move the vector's storage, which is why a and b are fetched anew in each
        // pass.
        const std::size_t count = rects.size();
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t j = 0; j < count; ++j) {
                const RECT& a = rects[i];
                const RECT& b = rects[j];
                if (b.left < a.right || i == j) continue;
                const LONG top = std::max(a.top, b.top);
                const LONG bottom = std::min(a.bottom, b.bottom);
                if (top < bottom && a.right < b.left) rects.push_back({a.right, top, b.left, bottom});
            }
        }
    }
    wrapRects_ = std::move(rects);
    flags |= kWrapCached;
    return wrapRects_;
}

std::pair<int, int> TShape::GetPixelSize() const {
    // Screen pixels at 96 per inch: 15 twips each.
    auto pixels = [](int twips) { return std::clamp(MulDiv(twips, 96, 1440), 0, 4000); };
    return {pixels(props_->naturalWidth), pixels(props_->naturalHeight)};
}

std::vector<RECT> TShape::GetHandleRects(const RECT& screen) {
    constexpr int kSize = 8;
    const int w = screen.right - screen.left;
    const int h = screen.bottom - screen.top;
    const int midX = screen.left + (w - kSize) / 2;
    const int midY = screen.top + (h - kSize) / 2;
    const int right = screen.right - kSize;
    const int bottom = screen.bottom - kSize;
    // Below 24 pixels the middle handles are left out, so a position in the list is not always a
    // handle number: on a narrow shape the second entry is the top right corner, which
    // ResizeByHandle knows as 3.
    const bool wide = w >= 3 * kSize;
    const bool tall = h >= 3 * kSize;
    std::vector<RECT> handles;
    auto add = [&](int x, int y) { handles.push_back({x, y, x + kSize, y + kSize}); };
    add(screen.left, screen.top);
    if (wide) add(midX, screen.top);
    add(right, screen.top);
    if (tall) add(right, midY);
    add(right, bottom);
    if (wide) add(midX, bottom);
    add(screen.left, bottom);
    if (tall) add(screen.left, midY);
    return handles;
}

// Uses the same choice of polygon as GetWrapRectangles, so what is drawn matches what text wraps
// around.
std::vector<POINT> TShape::GetScreenWrapPolygon(const RECT& screen) const {
    const auto& polygon = props_->HasWrapPolygon() ? props_->wrapPolygon : DefaultWrapPolygon();
    std::vector<POINT> out;
    out.reserve(polygon.size());
    for (const POINT& p : polygon) {
        out.push_back({screen.left + MulDiv(p.x, screen.right - screen.left, kWrapUnit),
                       screen.top + MulDiv(p.y, screen.bottom - screen.top, kWrapUnit)});
    }
    return out;
}

// Changes only the placed rectangle; the stored rectangle and the scales in the properties are
// left to the caller. Numbers outside 1 to 8 do nothing.
void TShape::ResizeByHandle(int handle, double factorX, double factorY) {
    if (handle < 1 || handle > 8) return;
    const bool corner = handle == 1 || handle == 3 || handle == 5 || handle == 7;
    // With the aspect ratio locked the larger factor wins for both directions: 1.2 and 1.5 resize
    // by 1.5. Edge handles ignore the lock.
    if (corner && props_->GetProp(spLockAspectRatio) > 0) factorX = factorY = std::max(factorX, factorY);
    // Edge handles change one dimension only.
    if (handle == 2 || handle == 6) factorX = 1.0;
    if (handle == 4 || handle == 8) factorY = 1.0;
    auto scaled = [](LONG size, double factor) {
        // Limiting before the cast keeps the value within int, and a zero or negative factor ends
        // at 72 twips. NaN passes through the clamp because its comparisons are false, so it is
        // caught separately before the cast.
        const double value = std::clamp(size * factor + 0.5, 72.0, static_cast<double>(1 << 28));
        return std::isnan(value) ? 72 : static_cast<int>(value);
    };
    const int width = scaled(rect.right - rect.left, factorX);
    const int height = scaled(rect.bottom - rect.top, factorY);
    // Handles: 1 top left, 2 top, 3 top right, 4 right, 5 bottom right, 6 bottom, 7 bottom left, 8 left.
    if (handle == 1 || handle == 7 || handle == 8)
        rect.left = rect.right - width;
    else
        rect.right = rect.left + width;
    if (handle == 1 || handle == 2 || handle == 3)
        rect.top = rect.bottom - height;
    else
        rect.bottom = rect.top + height;
    InvalidateWrap();
}

// Does not set wrapMode; that is up to the caller. The shape must be the owner of these
// properties, because its picture is read and its wrap cache dropped.
void TShapeProps::ConvertFloating(TShape& shape, bool toFloating, const TInlineAnchor& anchor) {
    TShapeProps& p = *this;
    if (!toFloating) {
        // The ids are collected first because RemoveProp erases from pairs_, which would
        // invalidate the iteration. The aspect lock survives, as it also applies to an inline
        // picture.
        std::vector<int> named;
        for (const auto& pair : pairs_) {
            if (pair.first != spLockAspectRatio && !ShapePropertyName(pair.first).empty()) named.push_back(pair.first);
        }
        for (int id : named) p.RemoveProp(id);
        TDocGraphic& picture = shape.Picture();
        if (picture.Kind() != GraphicKind::None) {
            p.naturalWidth = picture.NaturalWidth();
            p.naturalHeight = picture.NaturalHeight();
        }
        // The natural size has just been refreshed from the picture, and the scales are taken
        // against it: a rectangle 1440 wide on a natural 2880 gives 50. This must precede clearing
        // the rectangle.
        if (p.naturalWidth > 0 && p.naturalHeight > 0) {
            p.scaleX = MulDiv(p.rect.right - p.rect.left, 100, p.naturalWidth);
            p.scaleY = MulDiv(p.rect.bottom - p.rect.top, 100, p.naturalHeight);
        }
        p.rect = RECT{};
        shape.InvalidateWrap();
        return;
    }
    p.RemoveProp(spShapeType);
    p.SetProp(spShapeType, kPictureFrameShape);
    const int height = Scale(p.naturalHeight, p.scaleY, 100);
    const int width = Scale(p.naturalWidth, p.scaleX, 100);
    p.rect.left = anchor.x;
    // Puts the bottom edge on the line's baseline, where the inline picture stood. With lineTop
    // 1000, spaceAbove 120, ascent 800 and height 600, the top is 1320 and the bottom 1920.
    p.rect.top = anchor.lineTop + anchor.spaceAbove + anchor.ascent - height;
    p.rect.right = p.rect.left + width;
    p.rect.bottom = p.rect.top + height;
    // The two codes differ: paragraph alignment 1 (centre) becomes position 2 and 2 (right)
    // becomes 3; left and justified use the stored offset. Here and below, a value already present
    // is kept.
    if (!p.HasProp(spPosH)) p.SetProp(spPosH, anchor.paragraphAlignment == 1 ? 2 : anchor.paragraphAlignment == 2 ? 3 : 0);
    if (!p.HasProp(spPosV)) p.SetProp(spPosV, 0);
    if (!p.HasProp(spPosRelH)) p.SetProp(spPosRelH, 2);
    if (!p.HasProp(spPosRelV)) p.SetProp(spPosRelV, 2);
    if (!p.HasProp(spLayoutInCell)) p.SetProp(spLayoutInCell, 1);
    // The rectangle was computed from scaleX and scaleY, so the page-fit factor must no longer
    // override them.
    p.fitToPage = 0;
    shape.InvalidateWrap();
}

bool TShape::MakeSolidColorGraphic() {
    std::int32_t fill = props_->GetProp(spFillColor);
    // Built aside so that the old picture stays in place if the colour cannot be set.
    auto picture = std::make_unique<TDocGraphic>(this);
    if (!picture->SetSolidColor(static_cast<COLORREF>(fill))) return false;
    picture_ = std::move(picture);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Placement

namespace {

struct References {
    int alignH, alignV, refH, refV;
};

// Works on a copy, so the stored references stay as they are. Views without pages and anchors in
// tables are forced to 2 first, which keeps the page-side rules below from applying to them.
References EffectiveReferences(const TShapeProps& p, const TShapePlacement& place) {
    References r{p.GetProp(spPosH), p.GetProp(spPosV), p.GetProp(spPosRelH), p.GetProp(spPosRelV)};
    if (place.viewWithoutPages || place.anchorInTable) r.refH = r.refV = 2;
    const bool even = place.pageIndex % 2 == 0;
    // References 6 and 7 depend on the page's parity, counted from index 0. On an even index a
    // horizontal 6 becomes the right margin strip (5) and 7 the left one (4); vertically it is the
    // other way round.
    if (r.refH == 6) r.refH = even ? 5 : 4;
    else if (r.refH == 7) r.refH = even ? 4 : 5;
    if (r.refV == 6) r.refV = even ? 4 : 5;
    else if (r.refV == 7) r.refV = even ? 5 : 4;
    // In a header or footer a margin reference is replaced: centred and bottom-aligned shapes go
    // by the whole page, the others by reference 4, where an absolute offset counts from the
    // page's top edge.
    if (r.refV == 0 && place.inHeaderFooter) r.refV = (r.alignV == 2 || r.alignV == 3) ? 1 : 4;
    return r;
}

// The left edge for an alignment; offset is the stored left for absolute placement.
int HorizontalPosition(int align, int ref, int offset, int w, const TShapePlacement& pl) {
    const int PW = pl.pageWidth, ML = pl.marginLeft, MR = pl.marginRight;
    // The frames are the area between the margins (0), the page (1), the left and right margin
    // strips (4 and 5) and otherwise the column. On a page 12240 wide with margins of 1800, a
    // shape 2000 wide centred in frame 0 starts at 1800 + (8640 - 2000) / 2 = 5120.
    switch (ref) {
    case 0:
        return align == 1 ? ML : align == 2 ? ML + (PW - ML - MR - w) / 2 : align == 3 ? PW - MR - w : offset + ML;
    case 1:
        // Aligned to the page: flush with its left or right edge, as vertically with its top
        // and bottom (not against the margins, which would push a wide picture off the page).
        return align == 1 ? 0 : align == 2 ? (PW - w) / 2 : align == 3 ? PW - w : offset;
    case 4:
        return align == 1 ? 0 : align == 2 ? (ML - w) / 2 : align == 3 ? ML - w : offset;
    case 5:
        return align == 1 ? PW - MR : align == 2 ? PW - (MR - w) / 2 - w : align == 3 ? PW - w : offset + PW - MR;
    default: {
        const int indent = pl.viewWithoutPages ? 0 : pl.indentLeft;
        const int x = align == 1 ? indent
                      : align == 2 ? (pl.columnWidth - w) / 2
                      : align == 3 ? pl.columnWidth - pl.indentRight - w
                                   : offset;
        return x + pl.columnLeft;
    }
    }
}

int VerticalPosition(int align, int ref, int offset, int h, const TShapePlacement& pl) {
    const int PH = pl.pageHeight, TM = pl.marginTop, BM = pl.marginBottom;
    const int TMs = pl.sectionTopMargin, BMs = pl.sectionBottomMargin;
    // Frame 0 uses the margins as laid out, while the strips 4 and 5 use the section's own values,
    // so the two can differ on the same page.
    switch (ref) {
    case 0:
        return align == 1 ? TM : align == 2 ? TM + (PH - TM - BM - h) / 2 : align == 3 ? PH - BM - h : offset + TM;
    case 1:
        return align == 1 ? 0 : align == 2 ? (PH - h) / 2 : align == 3 ? PH - h : offset;
    case 4:
        return align == 1 ? 0 : align == 2 ? (TMs - h) / 2 : align == 3 ? TMs - h : offset;
    case 5:
        return align == 1 ? PH - BMs : align == 2 ? PH - (BMs + h) / 2 : align == 3 ? PH - h : offset + PH - BMs;
    default: {
        const int y = align == 2 ? pl.anchorBoxTop - h / 2 : offset;
        return y + pl.anchorLineY + pl.anchorBoxTop;
    }
    }
}

}  // namespace

RECT ResolveShapeRect(TShape& shape, const RECT& stored, const TShapePlacement& place) {
    References r = EffectiveReferences(shape.Props(), place);
    // Offsets come from files; bounded, the sums below cannot overflow.
    constexpr LONG kLimit = 1 << 28;
    RECT offsets{std::clamp(stored.left, -kLimit, kLimit), std::clamp(stored.top, -kLimit, kLimit),
                 std::clamp(stored.right, -kLimit, kLimit), std::clamp(stored.bottom, -kLimit, kLimit)};
    const int w = offsets.right - offsets.left;
    const int h = offsets.bottom - offsets.top;
    // Applies only when no alignment from 1 to 3 is stored. In a column of 9000, offsets from 6500
    // to 8500 are 6500 from the left and 500 from the right, so the shape is aligned right; a tie
    // between left and right goes left.
    if (place.viewWithoutPages && (r.alignH == 0 || r.alignH > 3)) {
        // Choose the nearest of left, centre and right for views that have no page to place on.
        const long long dLeft = std::llabs(offsets.left);
        // Centre is a candidate only for top-and-bottom wrap; otherwise its distance is set so
        // high that it cannot win.
        const long long dCentre = shape.Props().wrapMode == wmTopBottom
                                      ? std::llabs(offsets.left + w / 2 - place.columnWidth / 2)
                                      : (1LL << 62);
        const long long dRight = std::llabs(place.columnWidth - offsets.right);
        if (dRight < dLeft && dRight < dCentre)
            r.alignH = 3;
        else if (dLeft <= dCentre && dLeft <= dRight)
            r.alignH = 1;
        else
            r.alignH = 2;
        shape.effectiveAlignment = static_cast<std::uint8_t>(r.alignH);
        // The vertical offset is dropped here. The height was taken above, so it is not affected.
        offsets.bottom -= offsets.top;
        offsets.top = 0;
    }
    RECT placed;
    placed.left = HorizontalPosition(r.alignH, r.refH, offsets.left, w, place);
    placed.top = VerticalPosition(r.alignV, r.refV, offsets.top, h, place);
    placed.right = placed.left + w;
    placed.bottom = placed.top + h;
    return placed;
}

// Returns the offsets without storing them, but does change the references and alignments. The
// page description must be that of the page the shape was dropped on, as references 6 and 7 are
// resolved by its index.
RECT RelativizeShapeRect(TShape& shape, const RECT& placed, const TShapePlacement& place) {
    TShapeProps& p = shape.Props();
    if (p.GetProp(spPosRelH) == 3) p.SetProp(spPosRelH, 2);
    if (p.GetProp(spPosRelV) == 3) p.SetProp(spPosRelV, 2);
    if (place.anchorInTable) {
        p.SetProp(spPosRelH, 2);
        p.SetProp(spPosRelV, 2);
    }
    // A moved shape keeps an absolute offset from its reference frames.
    p.SetProp(spPosH, 0);
    p.SetProp(spPosV, 0);
    // Must follow the changes above: in a header or footer the vertical reference also depends on
    // the alignment, which is now 0.
    const References r = EffectiveReferences(p, place);
    const int w = placed.right - placed.left;
    const int h = placed.bottom - placed.top;
    RECT out;
    // With alignment and offset both 0 the position functions return the frame's origin. A shape
    // placed at 5000 in frame 0 with a left margin of 1800 is stored as 3200, and ResolveShapeRect
    // adds the 1800 back.
    out.left = placed.left - HorizontalPosition(0, r.refH, 0, w, place);
    out.top = placed.top - VerticalPosition(0, r.refV, 0, h, place);
    out.right = out.left + w;
    out.bottom = out.top + h;
    return out;
}

}  // namespace model
