#include "layout/HeaderFooterView.h"

#include <algorithm>

#include "layout/Boxes.h"
#include "layout/Pagination.h"
#include "layout/ViewArrange.h"
#include "model/Document.h"

namespace layout {

bool ScrollToHeaderFooter(model::TDoc& document) {
    if (!document.IsEditingHeaderFooter())
        return false;
    const TPage* page = GetPage(document, document.editedHeaderFooterPage);
    if (!page)
        return false;
    const TBox* area = page->HeaderObject == document.editedHeaderFooter ? page->HeaderBox : page->FooterBox;
    if (!area)
        return false;
    const int margin = std::min(50, static_cast<int>(ViewClientSize(document).cy) / 8);
    const int x = document.scroll.x + 15;
    const RECT shown{x, page->ScreenBounds.top + document.TwipsToPixelsY(area->Bounds.top) - margin, x,
                     page->ScreenBounds.top + document.TwipsToPixelsY(area->Bounds.bottom) + margin};
    const POINT origin = document.ComputeScrollOrigin(shown, 0);
    document.ScrollTo(origin.x, origin.y);
    return true;
}

}  // namespace layout

int model::TDoc::GetFooterTextOffset() const {
    if (!IsEditingHeaderFooter())
        return 0;
    const layout::TPage* page = layout::GetPage(const_cast<TDoc&>(*this), editedHeaderFooterPage);
    if (!page || !page->FooterBox || page->FooterObject != editedHeaderFooter || page->FooterBox->Count() == 0)
        return 0;
    const layout::TBox& area = *page->FooterBox;
    return area.Bounds.top + area.SubBox(0)->Bounds.top - (page->Height() - layout::PageBottomMargin(*page));
}
