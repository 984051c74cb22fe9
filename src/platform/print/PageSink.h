// The page side of a printer DC: GDI calls made on the DC come here (as a metafile DC's go to
// its recorder) and become drawing on the canvas of the current page (our PDF writer's, or
// Cairo's for PostScript), in device pixels. Only what paper can show is accepted: calls that read the destination
// (XOR, inversion) are refused.
#pragma once

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/MetaSink.h"
#include "platform/gdi/Region.h"
#include "platform/print/PageCanvas.h"

namespace platform::print {

class PageSink : public gdi::MetaSink {
public:
    // The canvas of the page being drawn (device pixels), null between pages.
    PageCanvas* page = nullptr;

    void Draw(gdi::DeviceContext& dc, const gdi::MetaCall& call) override;
    void SaveDc(gdi::DeviceContext&) override {}
    void RestoreDc(gdi::DeviceContext&, int) override {}
    bool Accepts(const gdi::DeviceContext& dc, const gdi::MetaCall& call) const override;
    PageCanvas* BeginVector(gdi::DeviceContext& dc, const gdi::Region& clip) override;
    void EndVector(gdi::DeviceContext& dc) override;
    // Ends the drawing state that vector calls share; called before anything else draws on the
    // page and before the page is shown or dropped.
    void CloseVector();

private:
    // Consecutive vector calls with the same clip (the glyph runs of a line) share one saved
    // state: the clip is set once for all of them.
    bool vectorOpen_ = false;
    bool vectorWholePage_ = false;
    gdi::Region vectorClip_;
};

}  // namespace platform::print
