#include "layout/DocPreview.h"

#include <algorithm>

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/graphics/Graphics.h"
#include "layout/Boxes.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/DocView.h"
#include "model/Fonts.h"
#include "model/Section.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/ServicePorts.h"

namespace layout {

namespace {

PreviewLoader previewLoader = nullptr;
PreviewStatusText previewStatus = nullptr;

// Pushes the loading text for the life of the object.
class LoadingStatus {
public:
    explicit LoadingStatus(const std::u16string& fileName) {
        if (!previewStatus)
            return;
        const std::u16string::size_type slash = fileName.find_last_of(u'/');
        const std::u16string text =
            u"Loading preview of \"" + (slash == std::u16string::npos ? fileName : fileName.substr(slash + 1)) + u"\"...";
        previewStatus(&text);
        pushed_ = true;
    }
    ~LoadingStatus() {
        if (pushed_ && previewStatus)
            previewStatus(nullptr);
    }

private:
    bool pushed_ = false;
};

void ForgetCachedFonts() {
    if (model::FontManager)
        model::FontManager->ForgetCurrentFont();
}

}  // namespace

void SetPreviewLoader(PreviewLoader loader) { previewLoader = loader; }
QUILLORA_SERVICE_PORT(SetPreviewLoader, previewLoader != nullptr);
void SetPreviewStatusText(PreviewStatusText show) { previewStatus = show; }
QUILLORA_SERVICE_PORT(SetPreviewStatusText, previewStatus != nullptr);

TDocPreviewer::~TDocPreviewer() { Clear(); }

void TDocPreviewer::Clear() {
    document_.reset();
    loaded_ = false;
}

bool TDocPreviewer::Load(const std::u16string& fileName, int format) {
    Clear();
    if (!previewLoader)
        return false;
    document_ = std::make_unique<model::TDoc>(true);
    const LoadingStatus status(fileName);
    if (!previewLoader(*document_, fileName, format)) {
        document_.reset();
        return false;
    }
    loaded_ = true;
    return true;
}

bool PaintDocumentFirstPage(model::TDoc& doc, TBitmap& bitmap, bool fitToWidth, bool relayout, const POINT* pageAt,
                            int zoom) {
    const int width = bitmap.GetWidth(), height = bitmap.GetHeight();
    if (width <= 0 || height <= 0)
        return false;
    // No window: the view paints into a bitmap of this size.
    doc.arrangement.paintViewSize = SIZE{width, height};
    doc.viewMode = model::ViewMode::PrintLayout;
    if (fitToWidth) {
        doc.SetPageLayoutMode(model::PageLayoutMode::TextWidth);
    } else {
        doc.pageLayoutMode = 0;
        doc.SetZoom(zoom, nullptr);
    }
    // The first page is all a preview shows; nothing beyond it is laid out.
    if (relayout)
        doc.ResetPageLayout();
    if (relayout || doc.pages.Count() == 0)
        doc.Paginate(0, 1);
    doc.ArrangePages();
    doc.SetSwitch(model::DocSwitch::PaginatedToEnd, true);
    doc.arrangement.singlePage = true;
    doc.arrangement.paintDirectly = true;
    doc.scroll = POINT{0, 0};
    RECT page{};
    if (pageAt && doc.pages.Count() > 0) {
        page = doc.pages.GetAs<TPage>(0)->ScreenBounds;
        doc.scroll = POINT{page.left - pageAt->x, page.top - pageAt->y};
        page = RECT{page.left - doc.scroll.x, page.top - doc.scroll.y, page.right - doc.scroll.x, page.bottom - doc.scroll.y};
    }

    ForgetCachedFonts();
    HDC dc = bitmap.GetCanvas()->GetHandle();
    SetStretchBltMode(dc, HALFTONE);
    SetBkMode(dc, TRANSPARENT);
    doc.PaintView(dc, nullptr);
    if (pageAt) {
        // Around a placed page lies the page colour, not the space between pages.
        TCanvas& canvas = *bitmap.GetCanvas();
        canvas.Brush()->SetColor(static_cast<TColor>(model::ColorManager().ActivePalette().Color(model::cePageBackground)));
        for (const RECT& band : {RECT{0, 0, width, page.top}, RECT{0, page.bottom, width, height},
                                 RECT{0, page.top, page.left, page.bottom}, RECT{page.right, page.top, width, page.bottom}})
            if (band.left < band.right && band.top < band.bottom)
                canvas.FillRect(band);
    }
    bitmap.GetCanvas()->Changed();
    ForgetCachedFonts();
    return true;
}

bool TDocPreviewer::PaintFirstPage(TBitmap& bitmap, bool fitToWidth) {
    if (!loaded_ || !document_)
        return false;
    model::TDoc& doc = *document_;
    if (!fitToWidth) {
        const model::PageSetup& setup = doc.GetPageSetupSection(0)->pageSetup;
        const int ppi = ScreenPpi();
        const int width = MulDiv(setup.pageWidth, ppi, 1440) + 20;
        const int height = MulDiv(setup.pageHeight, ppi, 1440) + 20;
        bitmap.SetSize(std::max(width, kMinPreviewWidth), std::max(height, kMinPreviewHeight));
    }
    return PaintDocumentFirstPage(doc, bitmap, fitToWidth, false);
}

}  // namespace layout
