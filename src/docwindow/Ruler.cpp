#include "docwindow/Ruler.h"

#include <algorithm>

#include "framework/ChromeColors.h"
#include "framework/Resample.h"
#include "platform/Gdi.h"

namespace docwindow {

namespace {

RulerMetrics& Metrics() {
    static RulerMetrics metrics;
    return metrics;
}

}  // namespace

TRuler::TRuler(TComponent* owner, bool vertical) : TCustomControl(owner), Vertical(vertical) {
    SetBounds(0, 0, kThickness, kThickness);
}

void TRuler::Paint(HDC dc) {
    RECT r = ClientArea();
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ChromeColors.Face));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

const RulerMetrics& GetRulerMetrics() { return Metrics(); }

void ScaleRulerMetrics() {
    static bool scaled = false;
    if (scaled)
        return;
    scaled = true;
    RulerMetrics& m = Metrics();
    for (int* value : {&m.HorizontalBandTop, &m.HorizontalBandHeight, &m.VerticalBandLeft, &m.VerticalBandWidth,
                       &m.LongTick, &m.ShortTick, &m.DefaultTabMarkHeight, &m.DefaultTabLeastGap, &m.MarginGrip,
                       &m.SectionColumnGrip})
        ScaleToScreenDpiInPlace(*value);
    m.IndentMarkerWidth = std::max(9, ScaleToScreenDpi(m.IndentMarkerWidth)) | 1;
}

}  // namespace docwindow
