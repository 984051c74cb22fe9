// The page side of a printer DC: GDI calls made on the DC come here (as a metafile DC's go to
// its recorder) and become Cairo drawing on the current page of a PDF or PostScript surface,
// in device pixels. Only what paper can show is accepted: calls that read the destination
// (XOR, inversion) are refused.
#pragma once

#include <cairo.h>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/MetaSink.h"
#include "platform/gdi/Region.h"

namespace platform::print {

class PageSink : public gdi::MetaSink {
public:
    // The context of the page being drawn (device pixels), null between pages.
    cairo_t* page = nullptr;

    void Draw(gdi::DeviceContext& dc, const gdi::MetaCall& call) override;
    void SaveDc(gdi::DeviceContext&) override {}
    void RestoreDc(gdi::DeviceContext&, int) override {}
    bool Accepts(const gdi::DeviceContext& dc, const gdi::MetaCall& call) const override;
    cairo_t* BeginVector(gdi::DeviceContext& dc, const gdi::Region& clip) override;
    void EndVector(gdi::DeviceContext& dc) override;
    // Ends the drawing state that vector calls share; called before anything else draws on the
    // page and before the page is shown or dropped.
    void CloseVector();

private:
    // Consecutive vector calls with the same clip (the glyph runs of a line) share one saved
    // state: the clip is set once and the font Cairo chose stays in place between them.
    bool vectorOpen_ = false;
    bool vectorWholePage_ = false;
    gdi::Region vectorClip_;
};

}  // namespace platform::print
