/*
 * Paints the horizontal and vertical rulers of a document window and adds a tab stop where the
 * band is clicked. The document's state is first taken as a snapshot, from which a pixel layout is
 * computed; RefreshFromDocument replaces the two when something shown has changed, and Paint does
 * so when they are not valid. A short-lived Painter then draws them into the shared service
 * bitmap, which is copied to the window. Snapshot and Layout must be replaced together, since
 * painting and hit testing read both. The tab selector's kind, the metrics, the fonts and the list
 * of rulers are shared by the whole program.
 */
#include "docwindow/Ruler.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "framework/forms/AttentionFrame.h"
#include "framework/App.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Resample.h"
#include "framework/graphics/ServiceBitmap.h"
#include "model/Colors.h"
#include "editing/EditingEntry.h"
#include "editing/sections/PageSettings.h"
#include "model/Document.h"
#include "model/NumberStyles.h"
#include "model/TabStops.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"
#include "framework/base/Units.h"

namespace docwindow {

namespace {

// The one writable instance: GetRulerMetrics hands it out as const, and ScaleRulerMetrics changes
// it in place.
RulerMetrics& Metrics() {
    static RulerMetrics metrics;
    return metrics;
}

// The kind shown in the tab selector and given to a newly placed stop. One value serves all
// rulers, and SetRulerTabKind keeps it within 0 to 4.
int tabKind = 0;

// The document's switches that hold painting back while its layout is rebuilt.
constexpr int kRepaintPending = 119;
constexpr int kPaintSuspended = 121;

// Every ruler of the program, for the repaint after the tab selector changes.
std::vector<TRuler*>& AllRulers() {
    // Made on first use, so a ruler can register itself whatever the order of static
    // initialisation.
    static std::vector<TRuler*> rulers;
    return rulers;
}

// The colour elements a ruler paints with.
enum RulerColor { rcBackground = 7, rcMargin = 8, rcCore = 9, rcText = 10, rcTab = 11, rcGreyTab = 12, rcNewTab = 13 };

// The two fonts live for the program: one upright, one turned for the vertical ruler.
HFONT RulerFont(bool vertical) {
    // A font is made at the first request, with the face and scale of that moment; a later change
    // of either does not reach it.
    static HFONT fonts[2] = {nullptr, nullptr};
    HFONT& font = fonts[vertical ? 1 : 0];
    if (!font) {
        LOGFONTW lf{};
        lf.lfHeight = -ScaleToScreenDpi(9);  // 7 points at 96 pixels per inch
        lf.lfWeight = 400;
        // GDI counts in tenths of a degree, so 900 turns the text by 90 degrees and it reads
        // upwards.
        lf.lfEscapement = lf.lfOrientation = vertical ? 900 : 0;
        const std::u16string& face = MessageFontFace();
        // At most LF_FACESIZE - 1 characters are copied, which leaves the zeroed last one as the
        // terminator.
        const std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
        std::copy_n(face.begin(), n, lf.lfFaceName);
        font = CreateFontIndirectW(&lf);
    }
    return font;
}

// Draws one ruler face in a single run. It holds references to the bitmap, snapshot, layout and
// drag state, so it must not outlive them; PaintFace builds and runs it in one statement.
class Painter {
public:
    Painter(TServiceBitmap& bitmap, const RulerSnapshot& s, const RulerLayout& l, bool vertical, int width, int height,
            int ghost, const RulerModeInfo& drag)
        : b(bitmap), s(s), l(l), vertical(vertical), width(width), height(height), ghost(ghost), drag(drag) {
        model::TColorManager& manager = model::ColorManager();
        // A preview is painted with the default palette, whatever palette is active.
        palette = s.preview ? &manager.GetDefaultPalette() : &manager.ActivePalette();
    }

    TColor C(int element) const { return static_cast<TColor>(palette->Color(element)); }
    void Fill(const RECT& r, int element) { b.FillRect(r, C(element)); }

    // Later steps paint over earlier ones: the band covers the background, cells and column gaps
    // cover the scale, and markers and stops come on top. At a row end the indents and tabs are
    // left out, but the selector is still drawn.
    void Run() {
        Fill(RECT{0, 0, width, height}, rcBackground);
        if (vertical) {
            Fill(l.topMargin, rcMargin);
            Fill(l.bottomMargin, rcMargin);
        } else if (s.viewMode == 0) {
            Fill(l.leftMargin, rcMargin);
            Fill(l.rightMargin, rcMargin);
        }
        Fill(l.band, rcCore);
        Scale();
        if (!vertical) {
            Cells();
            ColumnGaps();
            if (!s.rowEnd) {
                Indents();
                Tabs();
                // Where a click would add a stop: the selector's kind in the new-tab colour.
                if (ghost != kNoRulerValue)
                    Glyph(tabKind, ghost, l.band.bottom, C(rcNewTab));
            }
            TabSelector();
        }
    }

private:
    int Px(int twips) const { return RulerPixels(s, twips, vertical); }

    void Label(int center, int number) {
        const std::u16string text = [&] {
            // Digits and a minus sign are ASCII, so widening byte by byte is enough.
            const std::string a = std::to_string(number);
            return std::u16string(a.begin(), a.end());
        }();
        HDC dc = b.DC();
        HGDIOBJ old = SelectObject(dc, RulerFont(vertical));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, static_cast<COLORREF>(C(rcText)));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
        if (vertical) {
            const int x = l.band.left + ((l.band.right - l.band.left) - size.cy) / 2;
            // The extent is measured as if the text were level, so cx is its length along the
            // ruler. Turned text runs upwards from its origin: with cx = 12 it starts 6 below the
            // centre and ends 6 above.
            TextOutW(dc, x, center + size.cx / 2, text.data(), static_cast<int>(text.size()));
        } else {
            const int y = l.band.top + ((l.band.bottom - l.band.top) - size.cy) / 2;
            TextOutW(dc, center - size.cx / 2, y, text.data(), static_cast<int>(text.size()));
        }
        SelectObject(dc, old);
    }

    void Tick(int at, int length) {
        if (vertical) {
            const int mid = l.band.left + (l.band.right - l.band.left) / 2;
            // FillArea takes left, top, colour, bottom, right, with the colour in the middle;
            // bottom and right are exclusive.
            b.FillArea(mid - length / 2, at, C(rcText), at + 1, mid - length / 2 + length);
        } else {
            const int mid = l.band.top + (l.band.bottom - l.band.top) / 2;
            b.FillArea(at, mid - length / 2, C(rcText), mid - length / 2 + length, at + 1);
        }
    }

    // Labels and ticks from the zero point, forwards over after pixels and backwards over before.
    void Scale() {
        const RulerMetrics& m = GetRulerMetrics();
        const RulerScale& sc = l.scale;
        const int unit = s.unit;
        const int parts = std::max(1, sc.subdivisions);
        // A middle tick exists only for an even number of parts; with 5 parts there is none to
        // lengthen.
        const bool longMiddle = GetRulerUnit(unit).longMiddleTick && parts % 2 == 0;
        if (sc.majorStep <= 0)
            return;
        for (int direction : {1, -1}) {
            const int limit = direction > 0 ? l.scaleAfter : l.scaleBefore;
            for (int a = 0;; ++a) {
                // Steps are in hundredths of the unit. The distance is converted from the whole
                // product instead of being added up, so rounding does not build up along the
                // ruler.
                const int stepTwips = UnitHundredthsToTwips(a * sc.majorStep, unit);
                // The second test ends the loop even if the pixel distance never passes the limit.
                if (Px(stepTwips) > limit + 1 || a > 10000)
                    break;
                // The zero point gets no number. With a major step of 200, a = 3 is labelled 600 /
                // 100 = 6.
                if (a > 0)
                    Label(l.zero + direction * Px(stepTwips), a * sc.majorStep / 100);
                for (int k = 1; k < parts; ++k) {
                    // The part is added to the start of its step, in 64 bits so that the product
                    // cannot overflow. A step of 1440 twips in 4 parts puts ticks at 360, 720 and
                    // 1080 past the label.
                    const long long twips = UnitHundredthsToTwips(a * sc.majorStep, unit) +
                                            (static_cast<long long>(UnitHundredthsToTwips(sc.majorStep, unit)) * k) / parts;
                    const int px = Px(static_cast<int>(twips));
                    if (px > limit)
                        break;
                    Tick(l.zero + direction * px, longMiddle && 2 * k == parts ? m.LongTick : m.ShortTick);
                }
            }
        }
    }

    void Cells() {
        for (const auto& pair : s.cells) {
            // A pair with a missing edge has no span to paint.
            if (pair[0] == kNoCellEdge || pair[1] == kNoCellEdge)
                continue;
            const int a = l.zero + Px(pair[0]);
            // At least one pixel wide, so a span that shrinks to nothing in pixels still shows.
            const int z = std::max(a + 1, l.zero + Px(pair[1]));
            Fill(RECT{a, l.band.top, z, l.band.bottom}, rcMargin);
        }
    }

    // Draws the gaps between section columns over the band and scale, with a 2-pixel background
    // strip outside either edge. The dotted grip appears when the widths are unequal and the gap
    // is wider than the grip; the edge lines need more than twice the grip.
    void ColumnGaps() {
        const int grip = GetRulerMetrics().SectionColumnGrip;
        for (int i = 0; i < l.gapCount; ++i) {
            const RECT& g = l.gaps[i];
            Fill(RECT{g.left - 2, g.top, g.left, g.bottom}, rcBackground);
            Fill(RECT{g.right, g.top, g.right + 2, g.bottom}, rcBackground);
            Fill(g, rcMargin);
            const int w = g.right - g.left;
            if (!s.section.equalWidths && w > grip) {
                const int x0 = g.left + (w - grip) / 2;
                // Starting odd rows one pixel further right turns the steps of 2 into a chequered
                // pattern.
                for (int y = g.top + 1; y < g.bottom - 1; ++y)
                    for (int x = x0 + (y & 1); x < x0 + grip; x += 2)
                        b.SetPixel(x, y, C(rcCore));
            }
            if (w > 2 * grip) {
                // The line pairs mirror each other: both leave 3 pixels between themselves and
                // their edge of the gap.
                for (int x : {g.left + 3, g.right - 5}) {
                    b.FillArea(x, g.top + 3, C(rcCore), g.bottom - 3, x + 1);
                    b.FillArea(x + 1, g.top + 3, C(rcText), g.bottom - 3, x + 2);
                }
            }
        }
    }

    // One hourglass half: a triangle of rows narrowing by 2 pixels, pointing down from top
    // (down) or up from bottom; outline and fill colours.
    void Triangle(int x, int edge, bool down, TColor outline, TColor fill) {
        // The width must be odd to give a centre column; ScaleRulerMetrics sees to that. A width
        // of 9 gives 5 rows, 9, 7, 5, 3 and 1 pixels wide.
        const int w = GetRulerMetrics().IndentMarkerWidth;
        const int rows = (w + 1) / 2;
        for (int r = 0; r < rows; ++r) {
            const int half = (w - 1) / 2 - r;
            // Row 0 is the base, at the band edge; the point lies rows-1 away.
            const int y = down ? edge + r : edge - 1 - r;
            b.FillArea(x - half, y, fill, y + 1, x + half + 1);
            b.SetPixel(x - half, y, outline);
            b.SetPixel(x + half, y, outline);
            if (r == 0)
                b.FillArea(x - half, y, outline, y + 1, x + half + 1);
        }
    }

    // The first-line marker, the hanging marker with its box, or both.
    void LeftMarkers(int firstX, int leftX, bool first, bool left, TColor outline, TColor fill) {
        if (first)
            Triangle(firstX, l.band.top, true, outline, fill);
        if (!left)
            return;
        Triangle(leftX, l.band.bottom, false, outline, fill);
        const int w = GetRulerMetrics().IndentMarkerWidth;
        // The box is as wide as the triangle's base and hangs below the band, cut off at the
        // ruler's lower edge.
        const RECT box{leftX - (w - 1) / 2, l.band.bottom, leftX + (w - 1) / 2 + 1, std::min(height, l.band.bottom + w / 2)};
        b.FillRect(box, fill);
        b.FrameRect(box, outline);
    }

    void Indents() {
        // While an indent is dragged its markers stay grey where they started.
        if (drag.mode == RulerModeInfo::Indent) {
            // Works on a copy with the indents from the start of the drag put back, so the usual
            // layout code yields the old marker places. Attributes that are mixed in the common
            // format stay mixed.
            RulerSnapshot before = s;
            for (int attr : {model::ParAttr::FirstIndent, model::ParAttr::LeftIndent, model::ParAttr::RightIndent}) {
                const int value = model::GetParFormatAttr(drag.startFormat, attr);
                model::SetParFormatAttr(before.first, attr, value);
                if (!model::IsParFormatAttrMixed(before.common, attr))
                    model::SetParFormatAttr(before.common, attr, value);
            }
            const RulerLayout old = ComputeRulerLayout(before, false);
            // Part 3 is the right indent, 0 the first-line marker alone and 1 the left marker
            // alone; other values take both left markers. The grey ones are drawn first, so the
            // live markers lie on top.
            const int part = drag.indentPart;
            if (part == 3)
                Triangle(old.rightIndentX, l.band.bottom, false, C(rcGreyTab), C(rcMargin));
            else
                LeftMarkers(old.firstIndentX, old.leftIndentX, part != 1, part != 0, C(rcGreyTab), C(rcMargin));
        }
        // Mixed indents grey both left markers together; the right marker has its own flag.
        const bool grey = l.indentsMixed;
        LeftMarkers(l.firstIndentX, l.leftIndentX, true, true, C(grey ? rcGreyTab : rcText), C(grey ? rcMargin : rcCore));
        const TColor rOutline = C(l.rightMixed ? rcGreyTab : rcText), rFill = C(l.rightMixed ? rcMargin : rcCore);
        Triangle(l.rightIndentX, l.band.bottom, false, rOutline, rFill);
    }

    // Parts are placed relative to the stop's x and the given bottom line, so negative tops reach
    // upwards. Tabs, the ghost and the selector share this drawing.
    void Glyph(int kind, int x, int bottom, TColor color) {
        const TabGlyphShape& glyph = TabGlyph(kind);
        for (int i = 0; i < glyph.count; ++i) {
            const TabGlyphPart& part = glyph.parts[i];
            b.FillArea(x + part.left, bottom + part.top, color, bottom + part.bottom, x + part.right);
        }
    }

    // Draws the custom stops and then the default ones past the last of them. If the selection's
    // stops are mixed, neither kind is drawn, as there is no common table to show.
    void Tabs() {
        const RulerMetrics& m = GetRulerMetrics();
        const int tabs = model::GetParFormatAttr(s.common, model::ParAttr::Tabs);
        const bool mixed = model::IsParFormatAttrMixed(s.common, model::ParAttr::Tabs);
        int last = 0;
        // A dragged stop stays grey where it started; the table shown holds it at its new place.
        if (drag.mode == RulerModeInfo::Tab)
            if (const model::TTabTable* start = model::TabManager().GetTabTable(
                    model::GetParFormatAttr(drag.startFormat, model::ParAttr::Tabs)))
                if (drag.tabIndex >= 0 && drag.tabIndex < start->Count())
                    Glyph(model::UnpackTabStop(start->Stop(drag.tabIndex)).alignment,
                          l.zero + Px(s.leftReference + drag.tabStart), l.band.bottom, C(rcGreyTab));
        if (!mixed) {
            if (const model::TTabTable* table = model::TabManager().GetTabTable(tabs)) {
                for (int i = 0; i < table->Count(); ++i) {
                    const model::UnpackedTabStop stop = model::UnpackTabStop(table->Stop(i));
                    last = std::max(last, stop.position);
                    Glyph(stop.alignment, l.zero + Px(s.leftReference + stop.position), l.band.bottom, C(rcTab));
                }
            }
            const int step = s.defaultTab;
            // A step of zero would divide by zero below, and marks closer than the least gap are
            // left out.
            if (step > 0 && Px(step) >= m.DefaultTabLeastGap) {
                const int end = l.scaleAfter;
                // Starts at the first multiple of the step beyond the last custom stop: with a
                // step of 720, a last stop at 1000 gives 1440, and one at exactly 1440 gives 2160.
                for (int t = (last / step + 1) * step; Px(t) <= end; t += step) {
                    const int x = l.zero + Px(s.leftReference + t);
                    b.FillArea(x, l.band.bottom, C(rcText), l.band.bottom + m.DefaultTabMarkHeight, x + 1);
                }
            }
        }
    }

    void TabSelector() {
        // InTabSelector tests against the same 24 unscaled pixels, so the two must change
        // together.
        const int size = ScaleToScreenDpi(24), box = ScaleToScreenDpi(17), at = ScaleToScreenDpi(3);
        Fill(RECT{0, 0, size, std::min(size, height)}, rcBackground);
        const RECT frame{at, at, at + box, at + box};
        b.FrameRect(frame, C(rcMargin));
        b.FillArea(frame.left + 1, frame.top + 1, C(rcCore), frame.top + 2, frame.right - 1);
        b.FillArea(frame.left + 1, frame.top + 1, C(rcCore), frame.bottom - 1, frame.left + 2);
        // Unscaled, the stem covers x 11 to 13 and so straddles the middle of the 24-pixel square;
        // its foot rests at y 15.
        Glyph(tabKind, size / 2 - 1, size / 2 + 3, C(rcText));
    }

    TServiceBitmap& b;
    const RulerSnapshot& s;
    const RulerLayout& l;
    bool vertical;
    int width, height;
    int ghost;
    const RulerModeInfo& drag;
    model::TColorPalette* palette;
};

}  // namespace

// Shapes are given relative to the stop, with the 2-pixel stem starting at the stop itself. The
// foot extends right for a left stop, left for a right stop and both ways for a centred one; any
// other alignment gets the bare stem.
const TabGlyphShape& TabGlyph(int alignment) {
    static constexpr TabGlyphPart kStem{0, -6, 2, 0};
    static const TabGlyphShape kLeft{2, {kStem, {0, -2, 6, 0}}};
    static const TabGlyphShape kCentre{2, {{-3, -2, 5, 0}, kStem}};
    static const TabGlyphShape kDecimal{3, {{-3, -2, 5, 0}, kStem, {3, -5, 5, -3}}};
    static const TabGlyphShape kRight{2, {kStem, {-4, -2, 2, 0}}};
    static const TabGlyphShape kBar{1, {kStem}};
    switch (alignment) {
    case model::taLeft: return kLeft;
    case model::taCenter: return kCentre;
    case model::taDecimal: return kDecimal;
    case model::taRight: return kRight;
    default: return kBar;
    }
}

int TabGlyphShape::Left() const {
    // Starts from the first part, so a shape needs at least one. A right stop gives -4 here, from
    // its foot.
    int left = parts[0].left;
    for (int i = 1; i < count; ++i)
        left = std::min(left, parts[i].left);
    return left;
}

int TabGlyphShape::Right() const {
    int right = parts[0].right;
    for (int i = 1; i < count; ++i)
        right = std::max(right, parts[i].right);
    return right;
}

int RulerTabKind() { return tabKind; }
// Stores the kind without repainting; RepaintHorizontalRulers brings the selectors up to date.
void SetRulerTabKind(int kind) { tabKind = std::clamp(kind, 0, 4); }

TRuler::TRuler(TComponent* owner, bool vertical) : TCustomControl(owner), Vertical(vertical) {
    SetBounds(0, 0, kThickness, kThickness);
    AllRulers().push_back(this);
}

TRuler::~TRuler() {
    ReleaseTip();
    // A ruler left in the list would be reached after its destruction by the next
    // RepaintHorizontalRulers.
    std::erase(AllRulers(), this);
}

bool TRuler::InTabSelector(int x, int y) const {
    const int size = ScaleToScreenDpi(24);
    return !Vertical && x >= 0 && y >= 0 && x < size && y < size;
}

// Vertical rulers are passed over, as they show no tab selector.
void TRuler::RepaintHorizontalRulers() {
    for (TRuler* ruler : AllRulers())
        if (!ruler->Vertical && ruler->HasWindow() && ruler->Visible)
            ruler->Invalidate();
}

// Returns false when the point or state does not allow a stop here, and true once the click is
// used up, even if no stop was added. The test relies on the stored layout, so the ruler must have
// been painted.
bool TRuler::PlaceTabStop(int x, int y) {
    model::TDoc* document = Document();
    const RECT& band = Layout.band;
    if (Vertical || !document || !Painted || Snapshot.rowEnd || x < band.left || x >= band.right || y < band.top ||
        y >= band.bottom)
        return false;
    const std::int32_t tabs = model::GetParFormatAttr(Snapshot.common, model::ParAttr::Tabs);
    // Mixed stops count as no table, so the new table then holds the clicked stop alone.
    const model::TTabTable* current =
        model::IsParFormatAttrMixed(Snapshot.common, model::ParAttr::Tabs) ? nullptr : model::TabManager().GetTabTable(tabs);
    if (current && current->Count() >= model::kMaxTabStops) {
        Invalidate();
        GetDocWindowServices().ShowMessage(u"Too many tab stops.");
        return true;
    }
    const int position = SnappedBandPosition(x);
    // A place outside the column or one that already has a stop ends the click without an edit.
    if (position <= 0 || position > Layout.columnWidth || (current && model::HasTabStop(*current, position)))
        return true;
    // The current table is read-only here, so its stops are copied, the new one is added and
    // sorted in, and the result is interned for the operation.
    model::TTabTable table;
    if (current)
        for (int i = 0; i < current->Count(); ++i)
            table.AddInt(static_cast<std::int32_t>(current->Stop(i)));
    model::AddTabStop(table, model::PackTabStop(position, tabKind, model::tlNone));
    model::SortTabStops(table);
    editing::FormatTabsArguments arguments;
    arguments.defaultTabWidth = document->defaultTabWidth;
    arguments.tabTable = model::InternTabTable(table);
    document->PerformOperation(editing::EditAction::FormatTabs, &arguments);
    GetDocWindowServices().PlayEventSound(11060);
    return true;
}

model::TDoc* TRuler::Document() const {
    auto* form = dynamic_cast<TDocForm*>(Parent());
    return form ? form->Doc : nullptr;
}

// Requires that Document() is not null, which the callers in this code check first. The origin is
// the text area's corner in ruler coordinates: a text area at 60 and a ruler at 20 give 40.
RulerSnapshot TRuler::TakeSnapshot() const {
    auto* form = dynamic_cast<TDocForm*>(Parent());
    const POINT origin{form->TextArea.left - Left(), form->TextArea.top - Top()};
    return TakeRulerSnapshot(*form->Doc, origin, SIZE{form->TextAreaWidth, form->TextAreaHeight});
}

// Returns true when a new snapshot was taken over and a repaint asked for. A ruler that is not
// validly painted skips the comparison and is redrawn.
bool TRuler::RefreshFromDocument() {
    if ((StateBits & 1) || !Document())
        return false;
    RulerSnapshot next = TakeSnapshot();
    if (Dragging) {
        // A mouse edit changes the stored snapshot for its feedback: only the scroll follows.
        next = Snapshot;
        next.scroll = Document()->scroll;
    }
    if (Painted && !RulerSnapshotsDiffer(Snapshot, next, Vertical))
        return false;
    Redraw(next);
    return true;
}

void TRuler::Redraw(const RulerSnapshot& snapshot) {
    Snapshot = snapshot;
    Layout = ComputeRulerLayout(Snapshot, Vertical);
    // Counts snapshots taken over, here and in Paint; a repaint from the stored snapshot does not
    // add to it.
    ++PaintCount;
    Painted = true;
    // The face is painted from the stored snapshot when the window paints next.
    if (HasWindow() && Visible)
        Invalidate();
}

void TRuler::GetColumnExtent(int& left, int& right, int& widthTwips) const {
    left = Layout.columnLeft;
    right = Layout.columnRight;
    widthTwips = Snapshot.textWidth;
}

// Draws the stored snapshot into the service bitmap and copies it to dc. With a null dc the face
// stays in the bitmap for the caller to copy.
void TRuler::PaintFace(HDC dc) {
    const int w = Width(), h = Height();
    if (!ServiceBitmap || w <= 0 || h <= 0)
        return;
    TServiceBitmap& b = *ServiceBitmap;
    const RECT oldClip = b.Clip;
    // Keeps drawing within both the ruler and the bitmap. The former clip is put back below
    // because the bitmap is shared.
    b.Clip = RECT{0, 0, std::min(w, b.Width), std::min(h, b.Height)};
    Painter(b, Snapshot, Layout, Vertical, w, h, GhostTab, ModeInfo).Run();
    b.Clip = oldClip;
    if (dc)
        BitBlt(dc, 0, 0, w, h, b.DC(), 0, 0, SRCCOPY);
}

void TRuler::PaintCurrentViewInto(HDC target) {
    if (!Document() || !ServiceBitmap)
        return;
    Snapshot = TakeSnapshot();
    Layout = ComputeRulerLayout(Snapshot, Vertical);
    // The preview of a new stop is set aside for this picture and put back afterwards.
    const int ghost = std::exchange(GhostTab, kNoRulerValue);
    PaintFace(nullptr);
    GhostTab = ghost;
    BitBlt(target, Left(), Top(), Width(), Height(), ServiceBitmap->DC(), 0, 0, SRCCOPY);
    // The snapshot now belongs to the view just drawn, so the next Paint must take a fresh one.
    Painted = false;
    if (HasWindow() && Visible)
        Invalidate();
}

void TRuler::Paint(HDC dc) {
    model::TDoc* document = Document();
    if (!document || !ServiceBitmap) {
        RECT r = ClientArea();
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ChromeColors.Face));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        return;
    }
    auto* form = dynamic_cast<TDocForm*>(Parent());
    if (!form->IsUsable())
        return;
    if (model::TDoc::EditNesting() > 0 || document->Switch(kPaintSuspended)) {
        // Leaves a note on the document that a repaint is owed, and draws nothing while its layout
        // may be incomplete.
        document->SetSwitch(kRepaintPending, true);
        return;
    }
    if (GetDocWindowServices().RelayingOutForPrinting()) {
        // The main window's picture taken before the re-layout stands in for the ruler.
        HDC snapshot = GetDocWindowServices().SnapshotDC();
        TForm* frame = App ? App->MainWindowForm : nullptr;
        if (snapshot && frame && frame->HasWindow()) {
            POINT own{0, 0}, main{0, 0};
            ClientToScreen(Handle(), &own);
            ClientToScreen(frame->Handle(), &main);
            // Both origins are taken to screen coordinates to find the ruler within the main
            // window's picture: 300 and 100 across give a source x of 200.
            BitBlt(dc, 0, 0, Width(), Height(), snapshot, own.x - main.x, own.y - main.y, SRCCOPY);
        }
        return;
    }
    if (!Painted) {
        Snapshot = TakeSnapshot();
        Layout = ComputeRulerLayout(Snapshot, Vertical);
        ++PaintCount;
        Painted = true;
    }
    PaintFace(dc);
    // Drawn on the window after the copy, so the frame never enters the service bitmap.
    DrawAttentionFrameIf(AttentionFlag::Rulers, this, this, dc);
}

const RulerMetrics& GetRulerMetrics() { return Metrics(); }

void ScaleRulerMetrics() {
    static bool scaled = false;
    // The metrics are scaled in place, so a second pass would enlarge them again.
    if (scaled)
        return;
    scaled = true;
    RulerMetrics& m = Metrics();
    for (int* value : {&m.HorizontalBandTop, &m.HorizontalBandHeight, &m.VerticalBandLeft, &m.VerticalBandWidth,
                       &m.LongTick, &m.ShortTick, &m.DefaultTabMarkHeight, &m.DefaultTabLeastGap, &m.MarginGrip,
                       &m.SectionColumnGrip})
        ScaleToScreenDpiInPlace(*value);
    // Never below 9, and the lowest bit is set to make it odd: 14 becomes 15, so the marker has a
    // centre column for its point.
    m.IndentMarkerWidth = std::max(9, ScaleToScreenDpi(m.IndentMarkerWidth)) | 1;
}

}  // namespace docwindow
