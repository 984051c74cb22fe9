// The rulers' pixel metrics. They are given at 96 pixels per inch and scaled once at start-up
// to the screen, when the toolbar pictures are prepared; the rulers themselves draw with them.
#pragma once

#include "framework/Controls.h"

namespace docwindow {

// The horizontal or vertical ruler of a document window. The window places it in its band
// (kThickness pixels); the ruler paints its face there.
class TRuler : public TCustomControl {
public:
    explicit TRuler(TComponent* owner, bool vertical = false);
    static constexpr int kThickness = 24;
    bool Vertical = false;
    // A mouse mode of the ruler (a drag) is running.
    bool Dragging = false;
    bool GuideLinesShown = false;
    void EraseGuideLines() { GuideLinesShown = false; }

protected:
    void Paint(HDC dc) override;
};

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
    int IndentMarkerWidth = 7;  // at least 9 once scaled, and odd
    int SectionColumnGrip = 7;
};

const RulerMetrics& GetRulerMetrics();
// Scales the metrics to the screen; later calls do nothing.
void ScaleRulerMetrics();

}  // namespace docwindow
