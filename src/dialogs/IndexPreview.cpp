/*
 * Builds a throwaway document holding one index and draws it into a bitmap.
 * BuildIndexPreviewDocument loads a sample from the program's resources, narrows its page to the
 * preview, runs the index command at its end and deletes the text before it. PaintIndexPreview
 * then lays that document out at the bitmap's size and paints it. The caller owns the document
 * between the two calls, so one build can be painted more than once.
 */
#include "dialogs/IndexPreview.h"

#include <algorithm>

#include "editing/DeleteText.h"
#include "editing/EditingEntry.h"
#include "editing/PageSettings.h"
#include "files/DocOpen.h"
#include "framework/Bitmaps.h"
#include "framework/Canvas.h"
#include "framework/FileUtils.h"
#include "framework/Graphics.h"
#include "files/DocFormats.h"
#include "model/Document.h"
#include "model/DocView.h"
#include "model/Fonts.h"
#include "model/Section.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"

namespace dialogs {

namespace {

constexpr std::int32_t kLongestPage = 31680;  // twips
constexpr std::int32_t kSideMargin = 144;

int PixelsToTwips(int pixels) {
    // Without a known screen resolution 96 is used; 380 pixels at 96 per inch are 380 * 1440 / 96
    // = 5700 twips.
    const int ppi = ScreenPixelsPerInch > 0 ? ScreenPixelsPerInch : 96;
    return MulDiv(pixels, 1440, ppi);
}

// The painter keeps the last font it chose; the sample's fonts are not the windows' ones.
void ForgetCachedFonts() {
    if (model::FontManager)
        model::FontManager->ForgetCurrentFont();
}

}  // namespace

std::unique_ptr<model::TDoc> BuildIndexPreviewDocument(const std::u16string& code, int widthPixels) {
    std::size_t size = 0;
    const void* data = LoadResourceData("INDEXPREVIEW", "DOCTEMPLATE", size);
    if (!data || size == 0)
        return nullptr;
    std::unique_ptr<model::TDoc> sample = files::OpenHiddenDocumentFromMemory(data, size, model::DocFormat::Rtf);
    if (!sample || sample->ParagraphCount() == 0)
        return nullptr;
    model::TDoc& doc = *sample;
    const int last = doc.GetStoryEnd(model::Story::Main);

    editing::ChangePageSettingsArguments page;
    model::ClearPageSetup(page.settings);
    // The 20 pixels are the two borders. A preview too narrow for them is taken as 0 and then
    // raised to 1440 twips, so the page stays wider than its two 144-twip margins.
    page.settings.pageWidth = std::max(1440, PixelsToTwips(std::max(0, widthPixels - 20)));
    page.settings.pageHeight = kLongestPage;
    page.settings.leftMargin = kSideMargin;
    page.settings.rightMargin = kSideMargin;
    page.settings.topMargin = 0;
    page.settings.bottomMargin = kSideMargin;
    page.range.start = model::DocPosition{0, 0};
    page.range.end = model::DocPosition{last, 0};
    doc.PerformOperation(editing::EditAction::ChangePageSettings, &page);

    // The index is built at the caret, so the caret goes behind the sample's entries first; last
    // also marks where the deletion below ends.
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
    return sample;
}

bool PaintIndexPreview(model::TDoc& doc, TBitmap& picture) {
    const int width = picture.GetWidth(), height = picture.GetHeight();
    if (width <= 0 || height <= 0)
        return false;
    doc.arrangement.paintViewSize = SIZE{width, height};
    doc.viewMode = model::ViewMode::PrintLayout;
    doc.pageLayoutMode = 0;
    doc.SetZoom(100, nullptr);
    doc.ResetPageLayout();
    doc.Paginate(0, 1);
    doc.ArrangePages();
    doc.SetSwitch(model::DocSwitch::PaginatedToEnd, true);
    doc.arrangement.singlePage = true;
    doc.arrangement.paintDirectly = true;
    doc.scroll = POINT{0, 0};
    ForgetCachedFonts();
    HDC dc = picture.GetCanvas()->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    doc.PaintView(dc, nullptr);
    // The view was drawn through the raw device context, so the canvas has to be told that its
    // content changed.
    picture.GetCanvas()->Changed();
    ForgetCachedFonts();
    return true;
}

}  // namespace dialogs
