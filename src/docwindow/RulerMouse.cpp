// The rulers' mouse half: what lies under a point, the drags of margins, indents, tab stops and
// column gaps with their guide lines and position tip, the releases that apply one change, the
// double-click commands, the new-tab ghost and the hints.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "docwindow/Ruler.h"
#include "editing/EditingEntry.h"
#include "editing/Formatting.h"
#include "editing/sections/PageSettings.h"
#include "editing/sections/SectionNoteEditing.h"
#include "framework/App.h"
#include "framework/controls/ControlServices.h"
#include "framework/forms/Hints.h"
#include "framework/graphics/Resample.h"
#include "framework/base/Units.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/NumberStyles.h"
#include "model/TabStops.h"
#include "platform/Gdi.h"

namespace docwindow {

namespace {

using K = int;
namespace H = RulerHitKind;

// Sound numbers handed to PlayEventSound. DragStep also uses the margin, indent and drag-tab ones
// as its mark that a step changed something, so they must not be 0.
constexpr int kSelectorSound = 11000;
constexpr int kMarginSound = 11020;
constexpr int kIndentSound = 11040;
constexpr int kPlaceTabSound = 11060;
constexpr int kDragTabSound = 11080;
// The commands that DoubleClick runs for the element under the pointer.
constexpr int kPageSettingsCommand = 260, kParagraphFormatCommand = 9000, kColumnsCommand = 15600, kTablePropertiesCommand = 16000;
// Takes a pointer to a stop index as its parameter, holding kNoRulerValue when no stop was hit.
constexpr int kTabsWithStop = 209100;
// The position tip holds one line.
constexpr int kTipWrapWidth = 1000;
// Pushed on the document just around the indent change and popped straight after it.
constexpr int kRulerMouseNoCaretUpdate = 39;

// The end is excluded: 5 to 10 holds 5 but not 10. Neighbouring ranges can therefore share a bound
// without both claiming a pixel.
bool In(int v, int a, int b) { return v >= a && v < b; }
bool InRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Replaces the first %s alone and does not scan the value, so a percent sign in the value does no
// harm. A format without %s comes back unchanged.
std::string Fill(const char* format, const std::string& value) {
    std::string out(format);
    const std::size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

// Returns a reference so that one numbering, that of marginKind, serves both reading and writing.
// Any kind outside 0 to 4 reaches the footer distance, so callers must pass 0 to 5.
std::int32_t& MarginField(model::PageSetup& setup, int kind) {
    switch (kind) {
    case 0: return setup.leftMargin;
    case 1: return setup.rightMargin;
    case 2: return setup.topMargin;
    case 3: return setup.bottomMargin;
    case 4: return setup.headerDistance;
    default: return setup.footerDistance;
    }
}

// The stops of a table index as a list of packed values.
void CopyTabs(std::int32_t index, model::TTabTable& out) {
    // A mixed value is no table index and is not looked up. In that case, and when no table is
    // found, nothing is added; the stops are appended, so callers pass an empty table.
    if (index != model::kMixed)
        if (const model::TTabTable* table = model::TabManager().GetTabTable(index))
            for (int i = 0; i < table->Count(); ++i)
                out.AddInt(static_cast<std::int32_t>(table->Stop(i)));
}

// The dragged stop's table: the original without the stop, with it at the new place unless removed.
std::int32_t MovedTabTable(const RulerModeInfo& m) {
    // Builds on the format at the press, not on the last step's result. Earlier positions of the
    // drag therefore leave no stops behind, and tabIndex keeps pointing to the right stop.
    model::TTabTable table;
    CopyTabs(model::GetParFormatAttr(m.startFormat, model::ParAttr::Tabs), table);
    // An index outside the table yields the original stops unchanged.
    if (m.tabIndex < 0 || m.tabIndex >= table.Count())
        return model::InternTabTable(table);
    // Unpacked before the deletion, because the moved stop keeps its alignment and leader.
    const model::UnpackedTabStop old = model::UnpackTabStop(table.Stop(m.tabIndex));
    table.Delete(m.tabIndex);
    if (!m.tabRemoved)
        model::AddTabStop(table, model::PackTabStop(m.tabPosition, old.alignment, old.leader));
    // The stop may have passed its neighbours, so the order is restored before the table is
    // interned.
    model::SortTabStops(table);
    return model::InternTabTable(table);
}

// The sections a range touches are laid out in the same columns.
bool SectionsShareColumns(model::TDoc& doc, const model::DocRange& range) {
    // Compares each section with the first. No sections at all counts as not shared, which sends a
    // column change to the cursor's section instead.
    const std::vector<model::TSection*> sections = doc.GetSectionsOfRange(range);
    if (sections.empty() || !sections.front())
        return false;
    const model::SectionFormat& a = sections.front()->format;
    for (const model::TSection* section : sections) {
        const model::SectionFormat& b = section->format;
        if (b.columnCount != a.columnCount || b.equalWidths != a.equalWidths || b.spacing != a.spacing)
            return false;
        // The single columns are compared even when both sections are set to equal widths.
        for (int c = 0; c < a.columnCount && c < model::kMaxColumns; ++c)
            if (b.columns[c].width != a.columns[c].width || b.columns[c].spaceAfter != a.columns[c].spaceAfter)
                return false;
    }
    return true;
}

}  // namespace

TDocForm* TRuler::Form() const { return dynamic_cast<TDocForm*>(Parent()); }

// Rounds to the nearest twip, alike on both sides of zero: at 110 pixels per inch, 7 pixels are
// (10080 + 55) / 110 = 92 twips and -7 pixels are -92.
int TRuler::PixelsToTwips(int pixels) const {
    const int ppi = Vertical ? Snapshot.ppiY : Snapshot.ppiX;
    // Guards the division below.
    if (ppi <= 0)
        return 0;
    const long long t = static_cast<long long>(pixels) * 1440;
    return static_cast<int>(t >= 0 ? (t + ppi / 2) / ppi : -((-t + ppi / 2) / ppi));
}

// Snapping works on the distance from the scale's zero; the cell's left reference comes off
// afterwards. Outside a table that reference is 0 and both distances are the same.
int TRuler::SnappedBandPosition(int x) const {
    return model::SnapRulerPosition(PixelsToTwips(x - Layout.zero), model::kNoSnapCandidate, nullptr, false) -
           Snapshot.leftReference;
}

// ---- Hit test ----------------------------------------------------------------------------------

RulerHit TRuler::HitTest(int x, int y) const {
    // On the horizontal ruler the later tests overwrite the earlier ones, so their order is the
    // priority: band and margins first, then table marks, column gaps, indent markers and, on top
    // of all, tab stops.
    RulerHit hit;
    const RulerLayout& l = Layout;
    const RulerSnapshot& s = Snapshot;
    // Without a painted ruler the layout does not yet describe anything on the screen.
    if (!Painted)
        return hit;
    if (Vertical) {
        // There are no margin areas or grips to find while the white space is hidden.
        if (s.whiteSpaceHidden && !s.preview)
            return hit;
        if (InRect(l.topMargin, x, y)) {
            hit.kind = H::TopMarginArea;
            hit.offset = y - l.band.top;
        } else if (InRect(l.bottomMargin, x, y)) {
            hit.kind = H::BottomMarginArea;
            hit.offset = y - l.band.bottom;
        } else if (InRect(l.band, x, y)) {
            hit.kind = H::Band;
        } else if (x >= l.band.left && x < l.band.right && In(y, l.band.top - GetRulerMetrics().MarginGrip, l.band.top)) {
            // The grip is the strip that the layout cut off the margin area. The offset is
            // measured from the band's edge, so here it runs from minus the grip's width to -1.
            hit.kind = H::TopMarginGrip;
            hit.offset = y - l.band.top;
        } else if (x >= l.band.left && x < l.band.right && In(y, l.band.bottom, l.band.bottom + GetRulerMetrics().MarginGrip)) {
            hit.kind = H::BottomMarginGrip;
            hit.offset = y - l.band.bottom;
        }
        return hit;
    }
    // The selector shares its place with nothing else, so the search ends here.
    if (InTabSelector(x, y)) {
        hit.kind = H::TabSelector;
        return hit;
    }
    // Margin areas, margin grips and column gaps can be hit in view mode 0 only; the other modes
    // leave the band, table marks, indents and tabs.
    const bool print = s.viewMode == 0;
    const bool bandRows = In(y, l.band.top, l.band.bottom);
    if (print && InRect(l.leftMargin, x, y)) {
        hit.kind = H::LeftMarginArea;
        hit.offset = x - l.band.left;
    } else if (print && InRect(l.rightMargin, x, y)) {
        hit.kind = H::RightMarginArea;
        hit.offset = x - l.band.right;
    } else if (In(x, l.band.left, l.band.right)) {
        hit.kind = bandRows ? H::Band : H::BesideBand;
        hit.offset = x - l.band.left;
    } else if (print && bandRows && In(x, l.band.left - GetRulerMetrics().MarginGrip, l.band.left)) {
        hit.kind = H::LeftMarginGrip;
        hit.offset = x - l.band.left;
    } else if (print && bandRows && In(x, l.band.right, l.band.right + GetRulerMetrics().MarginGrip)) {
        hit.kind = H::RightMarginGrip;
        hit.offset = x - l.band.right;
    }
    // Table column marks.
    if (bandRows)
        for (const auto& pair : s.cells) {
            // Skips the places of the array that the row did not fill.
            if (pair[0] == kNoCellEdge || pair[1] == kNoCellEdge)
                continue;
            const int a = l.zero + RulerPixels(s, pair[0]);
            // Without padding both ends of the mark fall on one pixel; it is kept at least one
            // pixel wide so that it can still be hit.
            const int z = std::max(a + 1, l.zero + RulerPixels(s, pair[1]));
            if (In(x, a, z)) {
                hit.kind = H::TableColumnMark;
                hit.offset = x - a;
            }
        }
    // Column gaps in print layout.
    if (print && s.columnCount > 1 && bandRows)
        for (int i = 0; i < l.gapCount; ++i) {
            const RECT& g = l.gaps[i];
            // The gap can be caught two pixels outside either side, which makes each edge four
            // pixels wide. For a gap from 100 to 140 the left edge takes 98 to 101 and the right
            // edge 138 to 141.
            if (!In(x, g.left - 2, g.right + 2))
                continue;
            hit.column = i;
            const int grip = GetRulerMetrics().SectionColumnGrip;
            // With a grip width of 7, the gap from 100 to 140 has its grip at 117 to 123. Columns
            // of equal width have no grip, and the middle then counts as the gap's body.
            const int centre = (g.left + g.right) / 2;
            if (x < g.left + 2) {
                hit.kind = H::GapLeftEdge;
                hit.offset = x - g.left;
            } else if (x >= g.right - 2) {
                hit.kind = H::GapRightEdge;
                hit.offset = x - g.right;
            } else if (!s.section.equalWidths && std::abs(x - centre) <= grip / 2 && y >= g.top + 2 && y < g.bottom - 2) {
                hit.kind = H::GapGrip;
                hit.offset = x - centre;
            } else {
                hit.kind = H::GapBody;
                hit.offset = x - g.left;
            }
        }
    // At a row's end there is no cell to measure from, so indents and tabs cannot be hit.
    if (!s.rowEnd) {
        const int w = GetRulerMetrics().IndentMarkerWidth;
        // A marker 9 pixels wide reaches 4 pixels to each side and takes 5 rows. In a band 13 high
        // the first-line marker has the top 5 rows, the left and right markers the bottom 5, and
        // the box the 5 rows below the band.
        const int half = (w - 1) / 2, rows = (w + 1) / 2;
        auto near = [&](int markerX) { return std::abs(x - markerX) <= half; };
        if (near(l.firstIndentX) && In(y, l.band.top, l.band.top + rows)) {
            hit.kind = H::FirstIndent;
            hit.offset = x - l.firstIndentX;
        } else if (near(l.leftIndentX) && In(y, l.band.bottom - rows, l.band.bottom)) {
            hit.kind = H::HangingIndent;
            hit.offset = x - l.leftIndentX;
        } else if (near(l.leftIndentX) && In(y, l.band.bottom, l.band.bottom + w / 2 + 1)) {
            hit.kind = H::LeftIndentBox;
            hit.offset = x - l.leftIndentX;
        } else if (near(l.rightIndentX) && In(y, l.band.bottom - rows, l.band.bottom)) {
            hit.kind = H::RightIndent;
            hit.offset = x - l.rightIndentX;
        }
        // The tab stops' glyphs.
        const std::int32_t tabs = model::GetParFormatAttr(s.common, model::ParAttr::Tabs);
        // When the selected paragraphs have different tabs there is no common table, and no stop
        // can be hit.
        if (tabs != model::kMixed)
            if (const model::TTabTable* table = model::TabManager().GetTabTable(tabs))
                for (int i = 0; i < table->Count(); ++i) {
                    const model::UnpackedTabStop stop = model::UnpackTabStop(table->Stop(i));
                    // Stops are stored relative to the cell's left reference, so it is added
                    // before the conversion to pixels.
                    const int at = l.zero + RulerPixels(s, s.leftReference + stop.position);
                    const TabGlyphShape& glyph = TabGlyph(stop.alignment);
                    // Seven rows count, from 6 above the band's bottom to the row just under it.
                    // The loop runs on, so where glyphs overlap the stop with the higher index
                    // wins.
                    if (In(x, at + glyph.Left(), at + glyph.Right()) && In(y, l.band.bottom - 6, l.band.bottom + 1)) {
                        hit.kind = H::TabStop;
                        hit.tab = i;
                        hit.offset = x - at;  // from the stem, where the stop stands
                    }
                }
    }
    return hit;
}

// ---- Presses -----------------------------------------------------------------------------------

void TRuler::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TDocForm* form = Form();
    if (button != mbLeft || !form || !form->Doc) {
        TCustomControl::MouseDown(button, shift, x, y);
        return;
    }
    if (App)
        App->DropHint();
    if (form->HasWindow())
        form->Update();
    form->HideCaret();
    if (GhostTab != kNoRulerValue) {
        GhostTab = kNoRulerValue;
        Invalidate();
    }
    // HitTest reports nothing while Painted is false, so the ruler takes the document's state
    // first.
    if (!Painted)
        RefreshFromDocument();
    const RulerHit hit = HitTest(x, y);
    // Kept through the drag and taken off the pointer's position at each move; otherwise the
    // element would jump to the pointer at the first step.
    ModeInfo.grabOffset = hit.offset;
    ModeInfo.tipText.clear();
    // Handled before the switch below, so the second press of a double-click starts no drag and
    // places no stop.
    if (shift & ssDouble) {
        DoubleClick(hit);
        return;
    }
    switch (hit.kind) {
    case H::TabSelector:
        // The next kind, bar wrapping round to left; every horizontal ruler shows it.
        SetRulerTabKind((RulerTabKind() + 1) % 5);
        RepaintHorizontalRulers();
        GetDocWindowServices().PlayEventSound(kSelectorSound);
        return;
    case H::Band:
        // Tab stops belong to the horizontal ruler; a press in the vertical band does nothing.
        if (!Vertical)
            PlaceTabStop(x, y);
        return;
    case H::LeftMarginGrip: case H::RightMarginGrip: case H::TopMarginGrip: case H::BottomMarginGrip:
    case H::FirstIndent: case H::HangingIndent: case H::LeftIndentBox: case H::RightIndent:
    case H::TabStop: case H::GapLeftEdge: case H::GapGrip: case H::GapRightEdge:
        // Taking off the offset gives the element's own position. A right indent marker at 500
        // caught at 497 has offset -3, and 497 + 3 is 500 again.
        BeginMode(hit, (Vertical ? y : x) - hit.offset);
        return;
    // Margin areas, gap bodies and table marks do not react to a single press; they have hints and
    // double-click commands.
    default:
        return;
    }
}

// Records what is dragged and its values at the press. The document is not touched until the
// release; each step works from these start values.
void TRuler::BeginMode(const RulerHit& hit, int along) {
    RulerModeInfo& m = ModeInfo;
    const RulerSnapshot& s = Snapshot;
    switch (hit.kind) {
    case H::LeftMarginGrip: case H::RightMarginGrip: case H::TopMarginGrip: case H::BottomMarginGrip: {
        m.mode = RulerModeInfo::Margin;
        int kind = hit.kind == H::LeftMarginGrip ? 0 : hit.kind == H::RightMarginGrip ? 1 : hit.kind == H::TopMarginGrip ? 2 : 3;
        // While a header or footer is edited the grips move the edges of its band.
        if (Vertical && s.headerFooter)
            kind = !s.footerEdited ? (kind == 2 ? 4 : 2) : (kind == 2 ? 3 : 5);
        // With the header edited the top grip becomes 4 and the bottom one 2, as the band ends at
        // the top margin. With the footer edited they become 3 and 5.
        m.marginKind = static_cast<std::uint8_t>(kind);
        // A copy, since MarginField needs a setup it may write to and the snapshot is read-only
        // here.
        model::PageSetup setup = s.setup;
        m.startValue = m.currentValue = MarginField(setup, kind);
        const RECT& page = Layout.page;
        const bool fromStart = kind == 0 || kind == 2 || kind == 4;
        const int edge = Vertical ? (fromStart ? page.top : page.bottom) : (fromStart ? page.left : page.right);
        // The drag adds the difference from this distance to startValue. A grip that has not moved
        // therefore gives back the exact twips and not a value rounded through pixels.
        m.marginPixels = std::abs(along - edge);
        break;
    }
    case H::FirstIndent: case H::HangingIndent: case H::LeftIndentBox: case H::RightIndent: {
        m.mode = RulerModeInfo::Indent;
        // Relies on the four indent kinds standing next to each other in RulerHitKind, in the
        // order first line, hanging, box, right.
        m.indentPart = static_cast<std::uint8_t>(hit.kind - H::FirstIndent);
        // The format the markers were drawn from: the first paragraph's where the common one is mixed.
        model::ParFormat f = s.common;
        for (int attr : {model::ParAttr::FirstIndent, model::ParAttr::LeftIndent})
            model::SetParFormatAttr(f, attr, model::GetParFormatAttr(Layout.indentsMixed ? s.first : s.common, attr));
        model::SetParFormatAttr(f, model::ParAttr::RightIndent,
                                model::GetParFormatAttr(Layout.rightMixed ? s.first : s.common, model::ParAttr::RightIndent));
        // The start format stays as it is and gives the snap candidates; the working one takes
        // each step and is applied at the release.
        m.startFormat = m.workingFormat = f;
        break;
    }
    case H::TabStop: {
        m.mode = RulerModeInfo::Tab;
        m.tabIndex = hit.tab;
        // MovedTabTable reads the original stops from here at each step.
        m.startFormat = s.common;
        model::TTabTable table;
    CopyTabs(model::GetParFormatAttr(s.common, model::ParAttr::Tabs), table);
        m.tabStart = m.tabPosition = hit.tab >= 0 && hit.tab < table.Count() ? model::UnpackTabStop(table.Stop(hit.tab)).position : 0;
        m.tabRemoved = false;
        break;
    }
    default: {
        // Anything that is not a margin, indent or tab is one of the three draggable gap kinds,
        // given how MouseDown calls this.
        m.mode = hit.kind == H::GapGrip ? RulerModeInfo::GapMove : RulerModeInfo::GapEdge;
        m.gapSide = hit.kind == H::GapRightEdge ? 1 : 0;
        m.column = hit.column;
        model::ColumnGeometry a, b;
        model::GetColumnGeometry(s.section, s.setup, hit.column, a);
        model::GetColumnGeometry(s.section, s.setup, hit.column + 1, b);
        m.width = m.newWidth = a.width;
        // The space from the end of one column to the start of the next. The dragging of unequal
        // columns shares out these three numbers, and what one of them gains another loses.
        m.spacing = m.newSpacing = b.x - a.x - a.width;
        m.nextWidth = m.newNextWidth = b.width;
        break;
    }
    }
    Dragging = true;
    if (TDocForm* form = Form())
        form->SetFlags(0, true);
    // With the mouse captured, moves and the release arrive even when the pointer has left the
    // ruler.
    CaptureMouse(true);
    // Comes last because ElementPosition depends on the mode and values set above.
    ShowDragFeedback(ElementPosition());
}

// Where the dragged element stands now, pixels along the ruler.
int TRuler::ElementPosition() const {
    // Reads the layout, so during a drag it must be called after Redraw has laid out the new
    // values.
    const RulerModeInfo& m = ModeInfo;
    const RulerLayout& l = Layout;
    switch (m.mode) {
    case RulerModeInfo::Margin:
        // The top of the band is the header distance, the top margin outside header editing, or
        // the bottom margin while a footer is edited. The other kinds lie at its bottom.
        if (Vertical)
            return m.marginKind == 4 || (m.marginKind == 2 && !Snapshot.headerFooter) ? l.band.top
                   : m.marginKind == 3 && Snapshot.headerFooter                    ? l.band.top
                                                                                    : l.band.bottom;
        return m.marginKind == 0 ? l.band.left : l.band.right;
    case RulerModeInfo::Indent:
        // The hanging marker and the box under it share one position.
        return m.indentPart == 0 ? l.firstIndentX : m.indentPart == 3 ? l.rightIndentX : l.leftIndentX;
    case RulerModeInfo::Tab:
        return l.zero + RulerPixels(Snapshot, Snapshot.leftReference + m.tabPosition);
    case RulerModeInfo::GapEdge:
        if (m.column >= 0 && m.column < l.gapCount)
            return m.gapSide == 0 ? l.gaps[m.column].left : l.gaps[m.column].right;
        return 0;
    case RulerModeInfo::GapMove:
        if (m.column >= 0 && m.column < l.gapCount)
            return (l.gaps[m.column].left + l.gaps[m.column].right) / 2;
        return 0;
    default:
        return 0;
    }
}

// ---- Moves -------------------------------------------------------------------------------------

void TRuler::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    TDocForm* form = Form();
    // Without a document there is nothing to hit or drag.
    if (!form || !form->Doc)
        return;
    if (ModeInfo.mode == RulerModeInfo::None) {
        const RulerHit hit = HitTest(x, y);
        int cursor = 1;
        // The range test holds because GapLeftEdge, GapGrip and GapRightEdge follow each other;
        // the gap's body lies outside it and keeps the normal pointer.
        if (hit.kind == H::LeftMarginGrip || hit.kind == H::RightMarginGrip ||
            (hit.kind >= H::GapLeftEdge && hit.kind <= H::GapRightEdge))
            cursor = 5;
        else if (hit.kind == H::TopMarginGrip || hit.kind == H::BottomMarginGrip)
            cursor = 3;
        ControlServices().SetCursorNow(this, cursor);
        // The ghost shows where a click would add a stop, so it is not updated while the left
        // button is down.
        if (!(shift & ssLeft))
            UpdateGhost(x, y);
        return;
    }
    // The position where the dragged element should stand, not the pointer's.
    const int along = (Vertical ? y : x) - ModeInfo.grabOffset;
    DragStep(along, x, y);
    // Beyond the ruler's ends the document scrolls under the drag.
    const int length = Vertical ? Height() : Width();
    const int pointer = Vertical ? y : x;
    if (pointer < 0 || pointer >= length)
        form->StartAutoScroll(POINT{x, y}, MK_LBUTTON);
    else
        form->StopAutoScroll();
}

// Works out the new value, puts it into a copy of the snapshot and redraws the ruler from that
// copy. If the value is the same as before, sound stays 0 and nothing is redrawn. The document
// changes only at the release.
void TRuler::DragStep(int p, int x, int y) {
    RulerModeInfo& m = ModeInfo;
    // Redraw stores what it is given, so this copy already holds the result of the previous step.
    RulerSnapshot s = Snapshot;
    const RulerLayout& l = Layout;
    int sound = 0;
    // The callers below pass the value at the press as the candidate.
    auto snap = [](int value, int candidate) { return model::SnapRulerPosition(value, candidate, nullptr, true); };
    switch (m.mode) {
    case RulerModeInfo::Margin: {
        const bool fromStart = m.marginKind == 0 || m.marginKind == 2 || m.marginKind == 4;
        const int edge = Vertical ? (fromStart ? l.page.top : l.page.bottom) : (fromStart ? l.page.left : l.page.right);
        // The distance inward from the page edge that the margin is measured from, so right and
        // bottom margins grow as the pointer moves back.
        const int d = fromStart ? p - edge : edge - p;
        // A margin of 1440 twips starts at 96 pixels on a 96 pixel inch; dragged to 100 pixels it
        // becomes 1440 + 60 = 1500 before snapping. Beyond the page's edge it is 0.
        int value = d < 0 ? 0 : snap(m.startValue + PixelsToTwips(d - m.marginPixels), m.startValue);
        model::PageSetup& setup = s.setup;
        // Margins leave at least 180 twips, an eighth of an inch, for the text: on a page 12240
        // wide with a right margin of 1440 the left one ends at 10620. Header and footer distances
        // end at 40 percent of the page height.
        switch (m.marginKind) {
        case 0: value = std::min(value, setup.pageWidth - setup.rightMargin - 180); break;
        case 1: value = std::min(value, setup.pageWidth - setup.leftMargin - 180); break;
        case 2: value = std::min(value, setup.pageHeight - setup.bottomMargin - 180); break;
        case 3: value = std::min(value, setup.pageHeight - setup.topMargin - 180); break;
        default: value = std::min(value, setup.pageHeight * 40 / 100); break;
        }
        // The limits above can turn negative when the opposite margin nearly fills the page.
        value = std::max(0, value);
        if (value == m.currentValue)
            break;
        m.currentValue = value;
        sound = kMarginSound;
        // A bottom margin above the edited footer's distance is not shown.
        if (!(m.marginKind == 3 && s.headerFooter && value < setup.footerDistance))
            MarginField(setup, m.marginKind) = value;
        const int oldWidth = s.textWidth;
        // Both copies of the width must agree: the layout reads the snapshot's and passes the
        // setup on to the column geometry.
        s.textWidth = setup.textWidth = setup.pageWidth - setup.leftMargin - setup.rightMargin;
        // Unequal columns that no longer fill the text width are scaled to it, spacings kept.
        model::SectionFormat& f = s.section;
        // Columns of equal width need no scaling here, as they carry no widths of their own to
        // correct.
        if (!Vertical && f.columnCount > 1 && !f.equalWidths && s.textWidth != oldWidth) {
            int widths = 0, spacings = 0;
            for (int c = 0; c < f.columnCount; ++c) {
                widths += f.columns[c].width;
                if (c + 1 < f.columnCount)
                    spacings += f.columns[c].spaceAfter;
            }
            // Widths 3000 and 5000 with a spacing of 720 fill 8720. If the text shrinks to 7120,
            // then 6400 remain for the columns, which become 2400 and 4000.
            if (widths > 0 && widths + spacings != s.textWidth)
                for (int c = 0; c < f.columnCount; ++c)
                    f.columns[c].width = MulDiv(f.columns[c].width, std::max(0, s.textWidth - spacings), widths);
        }
        break;
    }
    case RulerModeInfo::Indent: {
        model::ParFormat& w = m.workingFormat;
        const int width = l.columnWidth;
        const int left = model::GetParFormatAttr(w, model::ParAttr::LeftIndent);
        const int first = model::GetParFormatAttr(w, model::ParAttr::FirstIndent);
        const int startLeft = model::GetParFormatAttr(m.startFormat, model::ParAttr::LeftIndent);
        const int startFirst = model::GetParFormatAttr(m.startFormat, model::ParAttr::FirstIndent);
        // Measured from the scale's zero, while t below is measured from the cell's left
        // reference, as indents are stored.
        const int raw = PixelsToTwips(p - l.zero);
        const int t = raw - s.leftReference;
        const int pageLeft = s.setup.leftMargin, pageRight = s.setup.rightMargin;
        int newLeft = left, newFirst = first, newRight = model::GetParFormatAttr(w, model::ParAttr::RightIndent);
        switch (m.indentPart) {
        case 0:
            // The pointer gives the first line's place, and the left indent is taken off it. With
            // a left indent of 720, a place of 1080 means 360 and a place of 360 means -360. The
            // limits keep the line between the page's left edge and the column's right end.
            newFirst = std::clamp(snap(t, startLeft + startFirst) - left, -pageLeft - left, width - left);
            break;
        case 1:
            // The first line stays in place while the left indent moves under it: from 720 and 0
            // to a left indent of 1080, the first-line indent becomes -360 and the line still
            // starts at 720.
            newLeft = std::clamp(snap(t, startLeft), -pageLeft, width);
            newFirst = left + first - newLeft;
            break;
        case 2:
            // The first-line indent is left alone, and since it is relative, the first line
            // travels along.
            newLeft = std::clamp(snap(t, startLeft), -pageLeft, width);
            break;
        default:
            // The right indent counts back from the column's right end. In a column 9360 wide, a
            // marker at 8640 means 720. It may reach into the right margin as far as the page's
            // edge.
            newRight = std::clamp(snap(width - raw - s.rightReference,
                                       model::GetParFormatAttr(m.startFormat, model::ParAttr::RightIndent)),
                                  -pageRight, width);
            break;
        }
        if (newLeft == left && newFirst == first && newRight == model::GetParFormatAttr(w, model::ParAttr::RightIndent))
            break;
        model::SetParFormatAttr(w, model::ParAttr::LeftIndent, newLeft);
        model::SetParFormatAttr(w, model::ParAttr::FirstIndent, newFirst);
        model::SetParFormatAttr(w, model::ParAttr::RightIndent, newRight);
        // A mixed attribute stays mixed in the common format, so its markers keep being drawn from
        // the first paragraph, which does take the new value.
        for (int attr : {model::ParAttr::LeftIndent, model::ParAttr::FirstIndent, model::ParAttr::RightIndent}) {
            const int v = model::GetParFormatAttr(w, attr);
            model::SetParFormatAttr(s.first, attr, v);
            if (!model::IsParFormatAttrMixed(s.common, attr))
                model::SetParFormatAttr(s.common, attr, v);
        }
        sound = kIndentSound;
        break;
    }
    case RulerModeInfo::Tab: {
        // The left reference is added for the snapping and taken off again, so the candidate and
        // the position are measured from the same zero.
        const int position = snap(PixelsToTwips(p - l.zero), m.tabStart + s.leftReference) - s.leftReference;
        // A stop must stand right of the reference. A position of 0 or less removes it, just like
        // leaving the ruler does.
        if (InRect(l.tabDrag, x, y) && position > 0) {
            model::TTabTable table;
    CopyTabs(model::GetParFormatAttr(m.startFormat, model::ParAttr::Tabs), table);
            // Searched in the original stops, where the dragged one still stands at its old place
            // and must not block itself.
            const int other = model::FindTabStop(table, position);
            if (other >= 0 && other != m.tabIndex)
                break;  // another stop stands there: this one stays where it is
            // A stop that comes back onto the ruler at its last position is still a change, since
            // it has to be shown again.
            if (position == m.tabPosition && !m.tabRemoved)
                break;
            m.tabPosition = position;
            m.tabRemoved = false;
            sound = kDragTabSound;
        } else {
            // Already shown as removed, so further moves outside need no redraw.
            if (m.tabRemoved)
                return;
            // Off the ruler: the stop is shown only grey where it started.
            m.tabRemoved = true;
            EraseGuideLines();
            ReleaseTip();
            // With tabRemoved set, the table comes back without the stop. This path redraws by
            // itself and plays no sound.
            model::SetParFormatAttr(s.common, model::ParAttr::Tabs, MovedTabTable(m));
            Redraw(s);
            return;
        }
        model::SetParFormatAttr(s.common, model::ParAttr::Tabs, MovedTabTable(m));
        break;
    }
    case RulerModeInfo::GapEdge:
    case RulerModeInfo::GapMove: {
        model::SectionFormat& f = s.section;
        const int i = m.column;
        // The last column has no gap after it.
        if (i < 0 || i + 1 >= f.columnCount)
            return;
        model::ColumnGeometry g;
        model::GetColumnGeometry(Snapshot.section, Snapshot.setup, i, g);
        const int b = PixelsToTwips(p - l.band.left);
        model::ColumnGeometry start;
        model::GetColumnGeometry(Snapshot.section, Snapshot.setup, 0, start);
        // Where the column before the gap begins, measured from the first column, as b is measured
        // from the band's left end.
        const int left = g.x - start.x;
        if (m.mode == RulerModeInfo::GapEdge && f.equalWidths) {
            const RulerUnitInfo& unit = GetRulerUnit(s.unit);
            // Half of one tick of the unit: an inch has 8 parts, so the step is 1440 / 16 = 90
            // twips. The 0.5 rounds to the nearest twip, and at least 1 keeps the search below
            // moving.
            const int step = std::max(1, static_cast<int>(
                                             UnitHundredthsToTwips(unit.baseStep, s.unit) / (2.0 * std::max(1, unit.subdivisions)) + 0.5));
            const int n = f.columnCount, total = s.textWidth;
            // Where the dragged edge would stand with a given spacing. Two columns in 9360 with
            // 720 between them are 4320 wide, so the gap's left edge is at 4320 and its right edge
            // at 5040.
            auto edgeAt = [&](int spacing) {
                const int w = (total - (n - 1) * spacing) / n;
                return m.gapSide == 0 ? i * (w + spacing) + w : (i + 1) * (w + spacing);
            };
            // Changing the spacing changes all columns, so the edge does not follow the pointer
            // directly; instead the spacing whose edge comes closest is looked for. The present
            // spacing is replaced only by one that is strictly closer.
            int best = f.spacing, bestDistance = std::abs(edgeAt(f.spacing) - b);
            for (int spacing = 0; spacing <= total && (total - (n - 1) * spacing) > 0; spacing += step)
                if (std::abs(edgeAt(spacing) - b) < bestDistance) {
                    best = spacing;
                    bestDistance = std::abs(edgeAt(spacing) - b);
                }
            if (best == m.newSpacing)
                break;
            f.spacing = m.newSpacing = best;
            sound = kMarginSound;
        } else if (m.mode == RulerModeInfo::GapEdge) {
            int spacing;
            // Moving the right edge takes from or gives to the next column; the column before
            // keeps its width. The spacing may take four fifths of the two together: of 720 + 4280
            // at most 4000.
            if (m.gapSide == 1) {
                spacing = std::max(0, std::min((m.spacing + m.nextWidth) * 4 / 5, b - m.width - left));
                // Limited a second time because snapping may have carried the value past either
                // end.
                spacing = std::clamp(snap(spacing, m.spacing), 0, (m.spacing + m.nextWidth) * 4 / 5);
                m.newWidth = m.width;
                m.newNextWidth = m.spacing + m.nextWidth - spacing;
            } else {
                // Moving the left edge shares width and spacing between the column before and the
                // gap. The gap's right end stays in place, and the spacing is the distance from
                // the pointer to it.
                spacing = std::max(0, std::min((m.width + m.spacing) * 4 / 5, m.width + left + m.spacing - b));
                spacing = std::clamp(snap(spacing, m.spacing), 0, (m.width + m.spacing) * 4 / 5);
                m.newWidth = m.width + m.spacing - spacing;
                m.newNextWidth = m.nextWidth;
            }
            if (spacing == m.newSpacing)
                break;
            m.newSpacing = spacing;
            f.columns[i].spaceAfter = spacing;
            f.columns[i].width = m.newWidth;
            f.columns[i + 1].width = m.newNextWidth;
            sound = kMarginSound;
        } else {
            // Moves the whole gap with its spacing kept. The pointer stands at the gap's middle,
            // so half the spacing is taken off to get the width of the column before.
            int w = std::max(std::min(720, m.width), b - m.spacing / 2 - left);
            w = snap(w, m.width);
            // Both columns keep at least 720 twips, half an inch, or their width at the press if
            // that was smaller. With 4000 and 3000 the first can grow to 6280.
            w = std::max(std::min(720, m.width), std::min(w, std::max(m.width + m.nextWidth - 720, m.width)));
            if (w == m.newWidth)
                break;
            m.newWidth = w;
            m.newNextWidth = m.width + m.nextWidth - w;
            f.columns[i].width = m.newWidth;
            f.columns[i + 1].width = m.newNextWidth;
            sound = kMarginSound;
        }
        break;
    }
    default:
        return;
    }
    // No sound was chosen, which means that the step left the value as it was.
    if (!sound)
        return;
    GetDocWindowServices().PlayEventSound(sound);
    // The new layout has to be there first, because ElementPosition below takes the guide line's
    // place from it.
    Redraw(s);
    if (!(m.mode == RulerModeInfo::Tab && m.tabRemoved))
        ShowDragFeedback(ElementPosition());
}

// ---- Releases ----------------------------------------------------------------------------------

void TRuler::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    TDocForm* form = Form();
    if (button != mbLeft || !form || !form->Doc)
        return;
    // A plain click ends here. MouseDown hid the caret, so the form is asked to settle whether it
    // is to be shown again.
    if (ModeInfo.mode == RulerModeInfo::None) {
        form->UpdateCaretWanted();
        return;
    }
    // Taken before the cancel, which sets the mode back to None.
    const RulerModeInfo info = ModeInfo;
    if (info.mode == RulerModeInfo::Tab) {
        // Applied while the mode still shows the dragged stop; the cancel then takes the
        // snapshot again from the changed document. The guide line goes first: the change
        // repaints the text under it, and inverting it afterwards would draw it back.
        EraseGuideLines();
        ReleaseTip();
        ApplyMode();
        form->CancelMode();
        return;
    }
    // Freezing stops CancelRulerMode from taking a fresh snapshot. ApplyMode needs the dragged
    // one: the new columns are read from Snapshot.section.
    frozen_ = true;
    StateBits |= 1;
    form->CancelMode();
    frozen_ = false;
    StateBits &= ~1;
    ModeInfo = info;
    ApplyMode();
    // Clears the drag's values, so that the next mouse move hit-tests instead of dragging on.
    ModeInfo = RulerModeInfo{};
}

// Carries out the finished drag as one operation on the document, and does nothing if the value
// ended where it began. It reads both ModeInfo and Snapshot, so both must still describe the drag.
void TRuler::ApplyMode() {
    model::TDoc* doc = Document();
    if (!doc)
        return;
    const RulerModeInfo& m = ModeInfo;
    switch (m.mode) {
    case RulerModeInfo::Margin: {
        if (m.currentValue == m.startValue)
            return;
        int kind = m.marginKind;
        // The ruler shows mirrored margins exchanged on left-hand pages.
        if (kind <= 1 && Snapshot.setup.mirrorMargins && Snapshot.leftHandPage)
            kind = 1 - kind;
        int value = m.currentValue;
        // A bottom margin hidden behind the footer distance was not shown, so it is not applied.
        // With a footer distance of 720 and a start of 1440, a release at 600 goes back to 1440
        // and changes nothing, while one at 720 is applied.
        if (m.marginKind == 3 && Snapshot.headerFooter && Snapshot.footerEdited) {
            const int footer = Snapshot.setup.footerDistance;
            if (!(value > footer || (value == footer && value < m.startValue)))
                value = m.startValue;
        } else if (m.marginKind == 2 && Snapshot.headerFooter && !Snapshot.footerEdited) {
            // The same rule for the top margin against the header distance.
            const int header = Snapshot.setup.headerDistance;
            if (!(value > header || (value == header && value < m.startValue)))
                value = m.startValue;
        }
        if (value == m.startValue)
            return;
        editing::ChangePageSettingsArguments arguments;
        // The settings are cleared first, so the operation carries the one dragged value and no
        // other field of the snapshot.
        model::ClearPageSetup(arguments.settings);
        MarginField(arguments.settings, kind) = value;
        // The selection when it is one range holding the cursor, else the cursor; whole sections.
        model::DocRange range{doc->cursor, doc->cursor};
        if (doc->HasSelection() && doc->selection->Count() == 1) {
            const model::DocRange& r = doc->selection->GetRange(0);
            if (model::RangeTouchesPosition(doc->cursor, r))
                range = r;
        }
        const model::TSection* first = doc->GetPageSetupSection(range.start.paragraph);
        const model::TSection* last = doc->GetSectionOfParagraph(range.end.paragraph);
        // Sections that follow with a continuous break begin on the same page, so they must take
        // the new margin too. The test for next == last keeps the loop from standing still.
        while (last && last->lastParagraph + 1 < doc->ParagraphCount()) {
            const model::TSection* next = doc->GetSectionOfParagraph(last->lastParagraph + 1);
            if (!next || next == last || next->format.breakKind != model::SectionBreakKind::Continuous)
                break;
            last = next;
        }
        const int lastParagraph = last ? last->lastParagraph : range.end.paragraph;
        // From the start of the first section to the end of the last paragraph's text. Where no
        // section was found, the range's own paragraphs are used.
        model::MakeDocRange(first ? first->firstParagraph : range.start.paragraph, 0, lastParagraph,
                            doc->ParLength(lastParagraph), arguments.range);
        doc->PerformOperation(editing::EditAction::ChangePageSettings, &arguments);
        return;
    }
    case RulerModeInfo::Indent: {
        editing::FormatParagraphsArguments arguments;
        // Mixed attributes stand for no change; the ones set below are those the operation is to
        // alter.
        arguments.format = model::AllMixedParFormat();
        const model::ParFormat& w = m.workingFormat;
        // Dragging the hanging marker alters both the left and the first-line indent, so these two
        // go together. A right indent drag leaves them out, and paragraphs that differ in them
        // stay different.
        if (m.indentPart == 3) {
            model::SetParFormatAttr(arguments.format, model::ParAttr::RightIndent, model::GetParFormatAttr(w, model::ParAttr::RightIndent));
        } else {
            model::SetParFormatAttr(arguments.format, model::ParAttr::FirstIndent, model::GetParFormatAttr(w, model::ParAttr::FirstIndent));
            model::SetParFormatAttr(arguments.format, model::ParAttr::LeftIndent, model::GetParFormatAttr(w, model::ParAttr::LeftIndent));
        }
        // The fragment belongs to this call and is released after the operation has used it.
        arguments.fragment = doc->GetSelectionOrParagraph();
        doc->PushFlag(kRulerMouseNoCaretUpdate);
        doc->PerformOperation(editing::EditAction::FormatParagraphs, &arguments);
        doc->PopFlag();
        model::ReleaseFragment(arguments.fragment);
        return;
    }
    case RulerModeInfo::Tab: {
        // A stop put back where it started is no change, whereas a removed one is, wherever it was
        // last seen.
        if (!m.tabRemoved && m.tabPosition == m.tabStart)
            return;
        editing::FormatTabsArguments arguments;
        // The operation sets the default width along with the table, so the present one is passed
        // on.
        arguments.defaultTabWidth = doc->defaultTabWidth;
        arguments.tabTable = MovedTabTable(m);
        doc->PerformOperation(editing::EditAction::FormatTabs, &arguments);
        GetDocWindowServices().PlayEventSound(kPlaceTabSound);
        return;
    }
    case RulerModeInfo::GapEdge:
    case RulerModeInfo::GapMove: {
        // An edge drag is judged by the spacing and a gap move by the width, since a move keeps
        // the spacing.
        const bool changed = m.mode == RulerModeInfo::GapEdge ? m.newSpacing != m.spacing : m.newWidth != m.width;
        if (!changed)
            return;
        // The selected sections with a selection in the main text, else the cursor's section.
        editing::FormatSectionsArguments arguments;
        // Holds the columns as the last drag step left them, thanks to the frozen snapshot.
        arguments.format = Snapshot.section;
        arguments.format.breakKind = editing::KeepingSectionFormat().breakKind;
        // One set of columns goes to all sections in the range, so the selection is used only if
        // its sections already share theirs.
        if (doc->HasSelection() && doc->selection->Count() == 1 &&
            doc->GetStoryOfParagraph(doc->cursor.paragraph) == model::Story::Main &&
            model::RangeTouchesPosition(doc->cursor, doc->selection->GetRange(0)) &&
            SectionsShareColumns(*doc, doc->selection->GetRange(0))) {
            arguments.range = doc->selection->GetRange(0);
        } else {
            const int first = doc->GetSectionOfParagraph(doc->cursor.paragraph)->firstParagraph;
            model::MakeCollapsedRange(first, 0, arguments.range);
        }
        doc->PerformOperation(editing::EditAction::FormatSections, &arguments);
        return;
    }
    default:
        return;
    }
}

// ---- Cancel, double-click, right button, ghost and hints ---------------------------------------

void TRuler::CancelRulerMode() {
    // The ghost goes even when no drag is running.
    if (GhostTab != kNoRulerValue) {
        GhostTab = kNoRulerValue;
        Invalidate();
    }
    // A cancel that comes again after the first finds no mode and stops here.
    if (ModeInfo.mode == RulerModeInfo::None)
        return;
    ReleaseTip();
    // Erased before the mode ends and the ruler is redrawn, while the guide positions still match
    // what is on the window.
    EraseGuideLines();
    ModeInfo.mode = RulerModeInfo::None;
    Dragging = false;
    if (TDocForm* form = Form())
        form->SetFlags(0, true);
    // Unless frozen, the drag's live values go: the snapshot is taken again.
    if (!frozen_ && Document())
        Redraw(TakeSnapshot());
    // Given up last, when the mode is already None, so a message caused by the release finds no
    // drag to cancel.
    if (HoldsMouse())
        CaptureMouse(false);
}

void TRuler::ReleaseTip() {
    delete ModeInfo.tip;
    // A null pointer makes ShowDragFeedback create a new tip for the next drag.
    ModeInfo.tip = nullptr;
}

void TRuler::DoubleClick(const RulerHit& hit) {
    DocWindowServices& services = GetDocWindowServices();
    // Every double-click on the vertical ruler opens the page settings, whatever lies under it.
    if (Vertical) {
        services.ExecuteCommand(kPageSettingsCommand);
        return;
    }
    std::int32_t stop = kNoRulerValue;
    switch (hit.kind) {
    case H::TabSelector:
        // The second press of a double-click does what a single press does, so two quick clicks
        // move the selector on by two kinds.
        SetRulerTabKind((RulerTabKind() + 1) % 5);
        RepaintHorizontalRulers();
        services.PlayEventSound(kSelectorSound);
        return;
    case H::FirstIndent: case H::HangingIndent: case H::LeftIndentBox: case H::RightIndent:
        services.ExecuteCommand(kParagraphFormatCommand);
        return;
    case H::TabStop:
        stop = hit.tab;
        [[fallthrough]];
    case H::Band: case H::BesideBand:
        // The address of a local is passed, so it is valid during the call and must not be kept.
        services.ExecuteCommandWithParam(kTabsWithStop, &stop);
        return;
    case H::GapBody: case H::GapLeftEdge: case H::GapGrip: case H::GapRightEdge:
        services.ExecuteCommand(kColumnsCommand);
        return;
    case H::TableColumnMark:
        services.ExecuteCommand(kTablePropertiesCommand);
        return;
    default:
        // Margin areas, margin grips and points beside everything else open the page settings.
        if (hit.kind <= H::TableColumnMark)
            services.ExecuteCommand(kPageSettingsCommand);
        return;
    }
}

void TRuler::UpdateGhost(int x, int y) {
    TDocForm* form = Form();
    int ghost = kNoRulerValue;
    // No ghost on the vertical ruler, during a drag in the document, at a row's end or before the
    // first painting.
    if (!Vertical && form && form->Doc && !form->Doc->IsMouseDragActive() && !Snapshot.rowEnd && Painted &&
        InRect(Layout.band, x, y)) {
        const int position = SnappedBandPosition(x);
        const std::int32_t tabs = model::GetParFormatAttr(Snapshot.common, model::ParAttr::Tabs);
        model::TTabTable table;
    CopyTabs(tabs, table);
        // The place must lie inside the text column and hold no stop yet. The ghost stands at the
        // snapped position, not under the pointer: 720 twips at 96 pixels per inch are drawn 48
        // pixels from the reference.
        if (position > 0 && position <= Layout.columnWidth && !model::HasTabStop(table, position))
            ghost = Layout.zero + RulerPixels(Snapshot, Snapshot.leftReference + position);
    }
    // Repaints only when the ghost moves to another pixel, not on each mouse move.
    if (ghost != GhostTab) {
        GhostTab = ghost;
        Invalidate();
    }
}

std::string TRuler::HintAt(int x, int y, int& askAgainAfter) const {
    askAgainAfter = 0;
    // No layout has been shown yet, so there is nothing to explain.
    if (!Painted)
        return {};
    const RulerHit hit = HitTest(x, y);
    const RulerSnapshot& s = Snapshot;
    const model::PageSetup& setup = s.setup;
    auto value = [](int twips) { return FormatTwipsInUnit(twips); };
    const bool mirror = setup.mirrorMargins != 0;
    const bool outsideLeft = s.leftHandPage;  // mirrored: the outside margin is on the left
    std::string text;
    const char* notSameFirst = " (selected paragraphs have not the same value of first line indent/outdent each)";
    const char* notSameLeft = " (selected paragraphs have not the same value of left indent each)";
    const char* notSameRight = " (selected paragraphs have not the same value of right indent each)";
    // The same choice the layout made for the markers, so the hint names the value that is drawn.
    const model::ParFormat& drawn = Layout.indentsMixed ? s.first : s.common;
    switch (hit.kind) {
    case H::TabSelector: text = "Tab selector switch"; break;
    case H::LeftMarginArea:
        // With mirrored margins a left-hand page has its outside margin on the left, and the right
        // margin's texts below are exchanged to match.
        text = Fill(!mirror ? "Page left margin (%s)" : outsideLeft ? "Page outside margin (%s)" : "Page inside margin (%s)",
                    value(setup.leftMargin));
        break;
    case H::LeftMarginGrip:
        text = !mirror ? "Change page left margin" : outsideLeft ? "Change page outside margin" : "Change page inside margin";
        break;
    case H::Band:
        // The band has a hint only while the ghost is shown. It asks again after 250 instead of
        // 500, because its text changes as the ghost moves along.
        if (GhostTab != kNoRulerValue) {
            text = Fill("Add new tab position: %s", value(PixelsToTwips(GhostTab - Layout.zero) - s.leftReference));
            askAgainAfter = 250;
            return text;
        }
        break;
    case H::RightMarginGrip:
        text = !mirror ? "Change page right margin" : outsideLeft ? "Change page inside margin" : "Change page outside margin";
        break;
    case H::RightMarginArea:
        text = Fill(!mirror ? "Page right margin (%s)" : outsideLeft ? "Page inside margin (%s)" : "Page outside margin (%s)",
                    value(setup.rightMargin));
        break;
    case H::FirstIndent: {
        const int first = model::GetParFormatAttr(drawn, model::ParAttr::FirstIndent);
        // The wording tells the sign, so the number is shown without it: -360 appears as an
        // outdent of 360 twips in the chosen unit.
        text = Fill(first < 0 ? "First line outdent (%s)" : "First line indent (%s)", value(std::abs(first)));
        if (Layout.indentsMixed)
            text += notSameFirst;
        break;
    }
    case H::HangingIndent:
    case H::LeftIndentBox:
        text = Fill("Left indent (%s)", value(model::GetParFormatAttr(drawn, model::ParAttr::LeftIndent)));
        if (Layout.indentsMixed)
            text += notSameLeft;
        break;
    case H::RightIndent:
        text = Fill("Right indent (%s)",
                    value(model::GetParFormatAttr(Layout.rightMixed ? s.first : s.common, model::ParAttr::RightIndent)));
        if (Layout.rightMixed)
            text += notSameRight;
        break;
    case H::TabStop: {
        model::TTabTable table;
    CopyTabs(model::GetParFormatAttr(s.common, model::ParAttr::Tabs), table);
        if (hit.tab >= 0 && hit.tab < table.Count())
            text = Fill("Tab position (%s)", value(model::UnpackTabStop(table.Stop(hit.tab)).position));
        break;
    }
    case H::TopMarginArea:
        // While a footer is edited the area above the band is not a top margin. The text stays
        // empty and no hint appears; the bottom area does the same for a header.
        if (s.headerFooter && s.footerEdited)
            break;
        // With a header edited the area ends at the header distance, so that is the value given.
        text = Fill("Top margin (%s)", value(s.headerFooter ? setup.headerDistance : setup.topMargin));
        break;
    case H::TopMarginGrip: text = "Change top margin"; break;
    case H::BottomMarginArea:
        if (s.headerFooter && !s.footerEdited)
            break;
        text = Fill("Bottom margin (%s)", value(s.headerFooter ? setup.footerDistance : setup.bottomMargin));
        break;
    case H::BottomMarginGrip: text = "Change bottom margin"; break;
    case H::GapBody:
        // A column of -1 means no gap was hit; otherwise there is a next column to measure to.
        if (hit.column >= 0) {
            model::ColumnGeometry a, b;
            model::GetColumnGeometry(s.section, setup, hit.column, a);
            model::GetColumnGeometry(s.section, setup, hit.column + 1, b);
            text = Fill("Column spacing: %s", value(b.x - a.x - a.width));
        }
        break;
    case H::GapLeftEdge:
    case H::GapRightEdge: text = "Change column spacing"; break;
    case H::GapGrip: text = "Resize columns"; break;
    default: break;
    }
    if (!text.empty())
        askAgainAfter = 500;
    return text;
}

void TRuler::ControlProc(TMessage& m) {
    switch (m.Msg) {
    // The ruler ends its own drag before the inherited handling sees the message.
    case WM_CANCELMODE:
        CancelRulerMode();
        TCustomControl::ControlProc(m);
        return;
    // A press of the right button cancels a running drag through the form, before any further
    // handling.
    case WM_RBUTTONDOWN:
        if (TDocForm* form = Form())
            form->CancelMode();
        TCustomControl::ControlProc(m);
        return;
    // No more moves arrive once the pointer is outside, so the ghost has to be taken away here.
    case CM_MOUSELEAVE:
        if (GhostTab != kNoRulerValue) {
            GhostTab = kNoRulerValue;
            Invalidate();
        }
        TCustomControl::ControlProc(m);
        return;
    case CM_HINTSHOW: {
        auto* info = reinterpret_cast<THintInfo*>(m.LParam);
        // During a drag the position tip already shows the value. A result of 1 tells the hint
        // code to show nothing, and 0 lets the hint appear.
        if (!info || HoldsMouse()) {
            m.Result = 1;
            return;
        }
        int again = 0;
        info->Text = HintAt(info->ClientCursor.x, info->ClientCursor.y, again);
        if (info->Text.empty()) {
            info->AskAgainAfter = 0;
            info->HideAfter = 0;
            m.Result = 1;
            return;
        }
        info->Position.y += 5;
        info->AskAgainAfter = again;
        m.Result = 0;
        return;
    }
    default:
        TCustomControl::ControlProc(m);
        return;
    }
}

// ---- Feedback ----------------------------------------------------------------------------------

namespace {

// Inverts the guide line's pixels across the window: 0, 2 and 4 of every 8 (or only 0 when
// sparse), in lineWidth adjacent lines.
void InvertGuideLine(HDC dc, bool vertical, int at, int from, int to, int lineWidth, bool sparse) {
    // The pattern is counted from the line's start, so a second call with the same arguments
    // inverts the same pixels and restores the picture. With vertical set, the line runs from left
    // to right.
    for (int i = from; i < to; ++i) {
        const int k = (i - from) % 8;
        if (sparse ? k != 0 : (k != 0 && k != 2 && k != 4))
            continue;
        RECT px = vertical ? RECT{i, at, i + 1, at + lineWidth} : RECT{at, i, at + lineWidth, i + 1};
        InvertRect(dc, &px);
    }
}

}  // namespace

// Draws the stored guide lines onto the document window, or removes them drawn a second time.
void TRuler::InvertGuideLines() {
    TDocForm* form = Form();
    if (!form || !form->HasWindow())
        return;
    // Drawn straight onto the window, outside its painting. Each call must therefore be matched by
    // a second one with unchanged guide values before the text beneath is repainted.
    HDC dc = GetDC(form->Handle());
    const RECT area = form->TextArea;
    const int lineWidth = std::max(1, ScaleToScreenDpi(1));
    for (int i = 0; i < 3; ++i) {
        if (ModeInfo.guide[i] == kNoRulerValue)
            continue;
        // Across the window, perpendicular to the ruler: a vertical ruler's lines run sideways.
        const int at = (Vertical ? Top() : Left()) + ModeInfo.guide[i];
        // The guide is kept in ruler pixels; with the ruler's own place added it is in the
        // window's coordinates, like the text area. The first line gets the dense pattern, the two
        // side lines the sparse one.
        if (Vertical)
            InvertGuideLine(dc, true, at, area.left, area.right, lineWidth, i > 0);
        else
            InvertGuideLine(dc, false, at, area.top, area.bottom, lineWidth, i > 0);
    }
    ReleaseDC(form->Handle(), dc);
}

void TRuler::EraseGuideLines() {
    RulerModeInfo& m = ModeInfo;
    // Inverting lines that are not on the screen would draw them, so the flag decides.
    if (m.guideLinesShown)
        InvertGuideLines();
    // The guide values are cleared only after the inversion above, which still needs them.
    m.guideLinesShown = false;
    for (int& g : m.guide)
        g = kNoRulerValue;
    GuideLinesShown = false;
}

// Moves the guide lines and the tip to a new place: the old lines are erased first, then the tip
// is placed, and the new lines are stored and inverted.
void TRuler::ShowDragFeedback(int position) {
    RulerModeInfo& m = ModeInfo;
    TDocForm* form = Form();
    if (!form)
        return;
    std::string text;
    switch (m.mode) {
    case RulerModeInfo::Margin: text = FormatTwipsInUnit(m.currentValue); break;
    case RulerModeInfo::Indent: {
        const int attr = m.indentPart == 0   ? model::ParAttr::FirstIndent
                         : m.indentPart == 3 ? model::ParAttr::RightIndent
                                             : model::ParAttr::LeftIndent;
        text = FormatTwipsInUnit(model::GetParFormatAttr(m.workingFormat, attr));
        break;
    }
    case RulerModeInfo::Tab: text = FormatTwipsInUnit(m.tabPosition); break;
    case RulerModeInfo::GapEdge: text = FormatTwipsInUnit(m.newSpacing); break;
    case RulerModeInfo::GapMove:
        // Moving a gap changes two columns, so both widths are shown side by side.
        text = FormatTwipsInUnit(m.newWidth) + "     " + FormatTwipsInUnit(m.newNextWidth);
        break;
    default: return;
    }
    // Same place and same text: erasing and drawing again would only flicker.
    if (m.guideLinesShown && position == m.guide[0] && text == m.tipText)
        return;
    EraseGuideLines();
    // One tip window serves the whole drag; it is hidden while it is measured and moved.
    if (!m.tip)
        m.tip = new THintWindow(nullptr);
    else if (m.tip->HasWindow())
        ShowWindow(m.tip->Handle(), SW_HIDE);
    m.tip->Color = clInfoBk;
    if (HasWindow()) {
        RECT rect = m.tip->MeasureTip(kTipWrapWidth, text);
        // The tip stands 20 pixels beyond the ruler's edge and one pixel past the guide line, so
        // it does not cover the line.
        POINT at = Vertical ? POINT{Width() + 20, position + 1} : POINT{position + 1, Height() + 20};
        // The text with two widths is centred on the gap instead.
        if (m.mode == RulerModeInfo::GapMove && !Vertical)
            at.x = position - (rect.right - rect.left) / 2;
        ClientToScreen(Handle(), &at);
        OffsetRect(&rect, at.x, at.y);
        m.tip->ShowTip(rect, text);
    }
    m.guide[0] = position;
    if (m.mode == RulerModeInfo::GapMove) {
        const int half = RulerPixels(Snapshot, m.spacing / 2, Vertical);
        // The side lines mark the gap's two edges. A spacing of 720 twips at 96 pixels per inch
        // puts them 24 pixels to either side; at 3 pixels or less they would run into the middle
        // line and are left out.
        if (half > 3) {
            m.guide[1] = position - half;
            m.guide[2] = position + half;
        }
    }
    InvertGuideLines();
    // Set after the drawing, so that EraseGuideLines knows there is something to invert back.
    m.guideLinesShown = true;
    GuideLinesShown = true;
    m.tipText = text;
}

}  // namespace docwindow
