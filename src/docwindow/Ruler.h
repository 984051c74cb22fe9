// The rulers' pixel metrics. They are given at 96 pixels per inch and scaled once at start-up
// to the screen, when the toolbar pictures are prepared; the rulers themselves draw with them.
#pragma once

#include <string>

#include "docwindow/RulerModel.h"
#include "framework/controls/Controls.h"

class THintWindow;

namespace docwindow {

inline constexpr std::int32_t kNoRulerValue = static_cast<std::int32_t>(0x80000000u);

// What lies under a point of a ruler.
namespace RulerHitKind {
enum : int {
    Nothing = 0, TabSelector, LeftMarginArea, LeftMarginGrip, Band, RightMarginGrip, RightMarginArea,
    FirstIndent, HangingIndent, LeftIndentBox, RightIndent, TabStop, BesideBand, TopMarginArea,
    TopMarginGrip, BottomMarginArea, BottomMarginGrip, GapBody, GapLeftEdge, GapGrip, GapRightEdge,
    TableColumnMark,
};
}  // namespace RulerHitKind

struct RulerHit {
    int kind = RulerHitKind::Nothing;
    int offset = 0;  // the point's distance from the element's reference position (pixels)
    int column = -1;  // gap hits: the column before the gap
    int tab = kNoRulerValue;  // tab hits: the stop's index
};

// A tab stop's glyph as the filled rectangles it is drawn with, in pixels from its stem's left
// (x) and the band's bottom (y): └ left, ┴ centre and decimal (with the dot), ┘ right, │ bar.
// Painting draws them and a press hits the stop across their extent.
struct TabGlyphPart {
    int left, top, right, bottom;
};
struct TabGlyphShape {
    int count;
    TabGlyphPart parts[3];
    int Left() const;
    int Right() const;
};
const TabGlyphShape& TabGlyph(int alignment);

// The mouse edit a ruler runs: what is dragged, its values at the press and now.
struct RulerModeInfo {
    enum : std::uint8_t { None = 0, Margin, Indent, Tab, GapEdge, GapMove };
    std::uint8_t mode = None;
    bool guideLinesShown = false;
    int grabOffset = 0;
    int marginPixels = 0;
    int guide[3] = {kNoRulerValue, kNoRulerValue, kNoRulerValue};
    std::string tipText;  // UTF-8
    THintWindow* tip = nullptr;
    // 0 left, 1 right, 2 top, 3 bottom margin; 4 header, 5 footer distance.
    std::uint8_t marginKind = 0;
    std::int32_t startValue = 0, currentValue = 0;
    // 0 first line, 1 left keeping the first line, 2 left with the first line, 3 right.
    std::uint8_t indentPart = 0;
    model::ParFormat startFormat{}, workingFormat{};
    int tabIndex = 0;
    std::int32_t tabStart = 0, tabPosition = 0;
    bool tabRemoved = false;
    std::uint8_t gapSide = 0;
    int column = 0;
    std::int32_t width = 0, spacing = 0, nextWidth = 0;
    std::int32_t newSpacing = 0, newWidth = 0, newNextWidth = 0;
};

// The horizontal or vertical ruler of a document window. The window places it in its band
// (kThickness pixels); the ruler paints its face there.
class TRuler : public TCustomControl {
public:
    explicit TRuler(TComponent* owner, bool vertical = false);
    ~TRuler() override;
    static constexpr int kThickness = 24;
    bool Vertical = false;
    // A mouse mode of the ruler (a drag) is running.
    bool Dragging = false;
    bool GuideLinesShown = false;
    // Removes the guide lines drawn across the document window.
    void EraseGuideLines();
    // What lies under a point of the ruler.
    RulerHit HitTest(int x, int y) const;
    // The guide line and the position tip of the running edit at a position along the ruler.
    void ShowDragFeedback(int position);
    RulerModeInfo ModeInfo;
    // The new-tab ghost: the position (pixels along the ruler) a click would add a stop at,
    // kNoRulerValue when not shown.
    int GhostTab = kNoRulerValue;
    // The hint for a point (UTF-8, empty for none) and the re-show time it asks for.
    std::string HintAt(int x, int y, int& askAgainAfter) const;

    // Takes a new snapshot of the window's document and repaints when anything this ruler
    // shows differs from the one painted last. True when it repainted.
    bool RefreshFromDocument();
    // Stores the snapshot, lays the ruler out again and repaints it.
    void Redraw(const RulerSnapshot& snapshot);
    // The cursor's text column: its left end in pixels from the left margin, the pixels from its
    // right end to the right margin and its width in twips.
    void GetColumnExtent(int& left, int& right, int& widthTwips) const;
    // Paints the ruler's face from the stored snapshot into dc at (0, 0).
    void PaintFace(HDC dc);
    // Paints the ruler as the document's view now shows it into target at the ruler's place,
    // then forgets what it showed, so that it takes the window's view afresh when it paints next.
    void PaintCurrentViewInto(HDC target);

    bool Painted = false;
    std::uint8_t StateBits = 0;  // bit 0: the snapshot is frozen
    RulerSnapshot Snapshot;
    RulerLayout Layout;
    // Repaints counted for the window's refresh logic.
    int PaintCount = 0;

    // The tab selector square at the horizontal ruler's left end.
    bool InTabSelector(int x, int y) const;

protected:
    void Paint(HDC dc) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void ControlProc(TMessage& message) override;

private:
    // A press in the band adds a stop of the selector's kind at the snapped position.
    bool PlaceTabStop(int x, int y);
    void BeginMode(const RulerHit& hit, int along);
    void DragStep(int along, int x, int y);
    void ApplyMode();
    void CancelRulerMode();
    void DoubleClick(const RulerHit& hit);
    void UpdateGhost(int x, int y);
    int ElementPosition() const;
    int PixelsToTwips(int pixels) const;
    // The tab position a point of the band snaps to (twips from the left reference).
    int SnappedBandPosition(int x) const;
    class TDocForm* Form() const;
    void InvertGuideLines();
    void RepaintHorizontalRulers();

public:
    // Frees the position tip.
    void ReleaseTip();

private:
    bool frozen_ = false;
    model::TDoc* Document() const;
    RulerSnapshot TakeSnapshot() const;
};

// The tab kind chosen in the rulers' tab selector (program-wide): 0 left, 1 centre, 2 right,
// 3 decimal, 4 bar.
int RulerTabKind();
void SetRulerTabKind(int kind);

struct RulerMetrics {
    int HorizontalBandTop = 5;
    int HorizontalBandHeight = 13;
    int VerticalBandLeft = 5;
    int VerticalBandWidth = 14;
    int LongTick = 5;
    int ShortTick = 2;
    int DefaultTabMarkHeight = 3;
    int DefaultTabLeastGap = 10;
    int MarginGrip = 3;
    int IndentMarkerWidth = 9;  // the larger of 9 and the scaled 7, odd
    int SectionColumnGrip = 7;
};

const RulerMetrics& GetRulerMetrics();
// Scales the metrics to the screen; later calls do nothing.
void ScaleRulerMetrics();

}  // namespace docwindow
