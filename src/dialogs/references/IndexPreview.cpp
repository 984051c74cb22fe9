#include "dialogs/references/IndexPreview.h"

#include <algorithm>

#include "editing/DeleteText.h"
#include "editing/EditingEntry.h"
#include "editing/sections/PageSettings.h"
#include "files/DocOpen.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/FileUtils.h"
#include "framework/graphics/Graphics.h"
#include "framework/controls/ScrollingControls.h"
#include "layout/DocPreview.h"
#include "layout/PaintBoxes.h"
#include "files/DocFormats.h"
#include "model/Document.h"
#include "model/DocView.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "platform/Kernel.h"
#include "platform/User.h"

namespace dialogs {

namespace {

constexpr std::int32_t kLongestPage = 31680;  // twips
constexpr std::int32_t kSideMargin = 144;

int PixelsToTwips(int pixels) {
    const int ppi = ScreenPpi();
    return MulDiv(pixels, 1440, ppi);
}

}  // namespace

std::unique_ptr<model::TDoc> BuildIndexPreviewDocument(const std::u16string& code, int widthPixels,
                                                       const model::TDoc* styleSource, bool lineBetween) {
    std::size_t size = 0;
    const void* data = LoadResourceData("INDEXPREVIEW", "DOCTEMPLATE", size);
    if (!data || size == 0)
        return nullptr;
    std::unique_ptr<model::TDoc> sample = files::OpenHiddenDocumentFromMemory(data, size, model::DocFormat::Rtf);
    if (!sample || sample->ParagraphCount() == 0)
        return nullptr;
    model::TDoc& doc = *sample;
    const int last = doc.GetStoryEnd(model::Story::Main);
    // The index looks as it would in the document: its "index" styles are the document's.
    if (styleSource && styleSource->styleList && styleSource->styleList->Count() > 0 && doc.styleList)
        doc.styleList->AssignFrom(*styleSource->styleList);

    editing::ChangePageSettingsArguments page;
    model::ClearPageSetup(page.settings);
    page.settings.pageWidth = std::max(1440, PixelsToTwips(std::max(0, widthPixels - 20)));
    page.settings.pageHeight = kLongestPage;
    page.settings.leftMargin = kSideMargin;
    page.settings.rightMargin = kSideMargin;
    page.settings.topMargin = 0;
    page.settings.bottomMargin = kSideMargin;
    page.range.start = model::DocPosition{0, 0};
    page.range.end = model::DocPosition{last, 0};
    doc.PerformOperation(editing::EditAction::ChangePageSettings, &page);

    doc.SetCursor(last, 0, 0, 0);
    editing::BuildIndexArguments index;
    index.instruction = code;
    doc.PerformOperation(editing::EditAction::BuildIndex, &index);

    // Only the index stays: the sample text before the paragraph that held the caret goes.
    if (last > 0) {
        editing::DeleteTextArguments deletion;
        deletion.range = model::DocRange{model::DocPosition{0, 0}, model::DocPosition{last, 0}};
        doc.PerformOperation(editing::EditAction::DeleteText, &deletion);
    }
    // The index's columns: equal, a narrow gap, the document's line between them.
    bool changed = false;
    for (int i = 0; i < doc.SectionCount(); ++i) {
        model::SectionFormat& format = doc.Section(i)->format;
        if (format.columnCount <= 1)
            continue;
        format.equalWidths = 1;
        format.spacing = kSideMargin;
        format.lineBetween = lineBetween ? 1 : 0;
        changed = true;
    }
    if (changed)
        doc.ResetPageLayout();
    return sample;
}

TScrollBox* PutPreviewInScrollBox(TControl& picture, int width, int height) {
    auto* box = new TScrollBox(picture.Owner());
    box->SetBounds(picture.Left(), picture.Top(), picture.Width(), picture.Height());
    box->SetParent(picture.Parent());
    picture.SetParent(box);
    // The box has a sunken client edge on both sides.
    const int border = box->BorderStyle == 1 ? 2 * GetSystemMetrics(SM_CXEDGE) : 0;
    if (width <= 0)
        width = std::max(1, picture.Width() - border - GetSystemMetrics(SM_CXVSCROLL));
    picture.SetBounds(0, 0, width, std::max(1, height));
    return box;
}

int IndexPreviewHeight() {
    const int ppi = ScreenPpi();
    return MulDiv(kLongestPage, ppi, 1440);
}

bool PaintIndexPreview(model::TDoc& doc, TBitmap& picture) {
    // A sample of an index, not a page: no guides of the text area.
    const layout::PreviewPainting noGuides;
    return layout::PaintDocumentFirstPage(doc, picture, false, true);
}

}  // namespace dialogs
