// The rulers' pixel metrics. They are given at 96 pixels per inch and scaled once at start-up
// to the screen, when the toolbar pictures are prepared; the rulers themselves draw with them.
#pragma once

#include "docwindow/RulerModel.h"
#include "framework/Controls.h"

namespace docwindow {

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
    void EraseGuideLines() { GuideLinesShown = false; }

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

private:
    // A press in the band adds a stop of the selector's kind at the snapped position.
    bool PlaceTabStop(int x, int y);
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
