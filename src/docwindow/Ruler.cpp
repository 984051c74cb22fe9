#include "docwindow/Ruler.h"

#include <algorithm>

#include "framework/Resample.h"

namespace docwindow {

namespace {

RulerMetrics& Metrics() {
    static RulerMetrics metrics;
    return metrics;
}

}  // namespace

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
