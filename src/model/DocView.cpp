/*
 * Works out zoom factors and scroll positions and switches a document between its normal, preview
 * and temporary view states. The zoom setters here hand SetZoomPercent a value clamped to
 * kMinZoom..kMaxZoom. SetPrintPreview and EnterTemporaryViewMode save the current state in the
 * document and their counterparts put it back, so entry and exit must pair. SetViewMode and the
 * temporary mode discard the layout, with switches pushed for the time it takes and popped in
 * reverse order. The DocumentServices defaults let the model run without a window.
 */
#include "model/DocView.h"

#include <algorithm>

#include "model/DocumentServices.h"
#include "model/Paragraph.h"

namespace model {

// Without a document window there is no view to serve.
bool DocumentServices::GetTextArea(TDoc&, HWND&, RECT&) { return false; }
void DocumentServices::UpdateRulers(TDoc&, bool) {}
void DocumentServices::SetScrollBars(TDoc&, SIZE, SIZE) {}
void DocumentServices::HideCaret(TDoc&) {}
void DocumentServices::UpdateCaret(TDoc&) {}
void DocumentServices::ViewScrolled(TDoc&) {}
void DocumentServices::PageCountChanged(TDoc&) {}
bool DocumentServices::HideWhiteSpace() { return false; }
bool DocumentServices::CentreDraftView() { return false; }
bool DocumentServices::PicturePlaceholders() { return false; }
bool DocumentServices::AnticipatoryScrolling() { return false; }
void DocumentServices::CollapsedRangesChanged(TDoc&) {}
bool DocumentServices::FindPanelHighlights(const TDoc&) { return false; }
void DocumentServices::BeginStatusProgress(int, const std::u16string&) {}
void DocumentServices::StepStatusProgress() {}
void DocumentServices::SetStatusProgressPosition(int) {}
void DocumentServices::EndStatusProgress() {}
void DocumentServices::ShowStatusNote(const std::u16string&) {}
void DocumentServices::ClearStatusNote() {}
void DocumentServices::ShowPlainMessage(TDoc&, const std::u16string&, const std::u16string&, int) {}
std::u16string DocumentServices::BankFilePath() { return {}; }
void DocumentServices::DocumentFileChanged(TDoc&) {}
void DocumentServices::DocumentEdited(TDoc&) {}

namespace {

int DocViewClamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

int PercentOf(long long numerator, long long denominator) {
    if (denominator <= 0)
        return 0;
    return static_cast<int>(numerator * 100 / denominator);
}

// Rounds halves away from 0 on both sides. The numerator turns negative in a window narrower than
// the 40 pixels taken off: width 30 against a text width of 600 gives -2, which the final clamp
// lifts to 10.
int RoundedPercentOf(long long numerator, long long denominator) {
    if (denominator <= 0)
        return 0;
    const long long scaled = numerator * 100;
    return static_cast<int>(scaled >= 0 ? (scaled + denominator / 2) / denominator
                                         : -((-scaled + denominator / 2) / denominator));
}

}  // namespace

LayoutZoom ComputeLayoutModeZoom(const LayoutZoomInput& in) {
    LayoutZoom out;
    out.zoom = in.zoom;
    const bool hasWindow = in.clientWidth > 0 && in.clientHeight > 0;
    if (hasWindow && in.viewMode == ViewMode::PrintLayout) {
        const long long w = in.clientWidth, h = in.clientHeight;
        switch (in.pageLayoutMode) {
        case PageLayoutMode::PageWidth:
            out.zoom = PercentOf(w - 20, in.pageWidth);
            break;
        case PageLayoutMode::TextWidth:
            out.zoom = RoundedPercentOf(w - 40, in.textWidth);
            break;
        case PageLayoutMode::WholePages:
        case PageLayoutMode::TwoPages: {
            const bool two = in.pageLayoutMode == PageLayoutMode::TwoPages;
            int zoom = two ? PercentOf(w - 33, 2LL * in.pageWidth) : PercentOf(w - 20, in.pageWidth);
            // Fitted by width; when the page would then be taller than the window, fit by height.
            if (in.pageHeight > 0 && static_cast<long long>(in.pageHeight) * zoom / 100 > h - 20)
                zoom = PercentOf(h - 20, in.pageHeight);
            // A page of 800 by 1100 in a 1020 by 900 window first gets 125 by width; 1375 pixels
            // of height exceed 880, so the height fit of 80 wins.
            out.zoom = zoom;
            out.scrollToPageTop = true;
            break;
        }
        default:
            break;
        }
    } else if (hasWindow && in.viewMode == ViewMode::DraftWrapped &&
               in.pageLayoutMode == PageLayoutMode::TextWidth) {
        // The 57 pixel margin holds at 96 ppi and grows with the screen: 85 at 144 ppi.
        const int margin = 57 * std::max(1, in.screenPpi) / 96;
        out.zoom = PercentOf(static_cast<long long>(in.clientWidth) - margin, in.textWidth);
    }
    out.zoom = DocViewClamp(out.zoom, kMinZoom, kMaxZoom);
    return out;
}

// The lower bound of 0 on the maximum matters where the canvas is smaller than the window:
// std::clamp needs its low bound not above its high one.
POINT ClampScrollPoint(POINT point, SIZE canvas, SIZE client) {
    const LONG maxX = std::max<LONG>(0, canvas.cx - client.cx);
    const LONG maxY = std::max<LONG>(0, canvas.cy - client.cy);
    return POINT{std::clamp<LONG>(point.x, 0, maxX), std::clamp<LONG>(point.y, 0, maxY)};
}

void TDoc::SetZoom(int percent, const ZoomAnchor* anchor) {
    const int oldZoom = zoom_;
    // The view's place at 100 %: the anchor's document point, else the window's top left.
    const POINT screen = anchor ? anchor->screen : POINT{0, 0};
    const POINT at = anchor ? anchor->document : POINT{scroll.x + screen.x, scroll.y + screen.y};
    // Taken before SetZoomPercent replaces zoom_. From 100 to 200 with document x 400 under screen
    // x 100, the scroll becomes 800 - 100 = 700, which keeps that point in place.
    const long long x100 = static_cast<long long>(at.x) * 100 / oldZoom;
    const long long y100 = static_cast<long long>(at.y) * 100 / oldZoom;
    SetZoomPercent(DocViewClamp(percent, kMinZoom, kMaxZoom));
    if (Switch(DocSwitch::NoWindowUpdates))
        return;
    const long long x = x100 * zoom_ / 100 - screen.x;
    const long long y = y100 * zoom_ / 100 - screen.y;
    scroll = POINT{static_cast<LONG>(std::max(0LL, x)), static_cast<LONG>(std::max(0LL, y))};
}

void TDoc::SetZoomAndLayoutMode(int percent, int mode) {
    SetZoomPercent(DocViewClamp(percent, kMinZoom, kMaxZoom));
    pageLayoutMode = static_cast<std::uint8_t>(mode);
}

void TDoc::SaveZoom(int previewZoom, int previewMode) {
    savedZoom = zoom_;
    savedPageLayoutMode = pageLayoutMode;
    SetZoomAndLayoutMode(previewZoom, previewMode);
}

void TDoc::RestoreSavedZoom() { SetZoomAndLayoutMode(savedZoom, savedPageLayoutMode); }

void TDoc::SetPrintPreview(bool on, int previewZoom, int previewMode) {
    // A repeated call must not save again, or the preview's own zoom and mode would overwrite the
    // values to return to.
    if (on == (printPreview != 0))
        return;
    if (on) {
        savedViewMode = viewMode;
        savedScroll = scroll;
        SaveZoom(previewZoom, previewMode);
        viewMode = ViewMode::PrintLayout;
        printPreview = 1;
    } else {
        RestoreSavedZoom();
        viewMode = savedViewMode;
        scroll = savedScroll;
        printPreview = 0;
    }
}

bool TDoc::IsSpotlightActive() const { return spotlight && !printPreview; }

void TDoc::DiscardLayout() {
    for (int i = 0; i < ParagraphCount(); ++i)
        Paragraph(i)->Reformat(false, 0);
    ClearPages();
}

void TDoc::SetViewMode(int mode) {
    if (mode == viewMode)
        return;
    viewMode = static_cast<std::uint8_t>(mode);
    PushFlag(DocSwitch::NoRepaint);
    PushFlag(14);
    PushFlag(16);
    DiscardLayout();
    PopFlags(3);
}

// Leaves six entries on the switch stack: two that last until the scroll position is restored,
// then four around the layout. They stay there while the mode lasts, so pushes made meanwhile must
// be popped before LeaveTemporaryViewMode.
void TDoc::EnterTemporaryViewMode(int mode) {
    if (mode != ViewMode::PrintLayout && IsEditingHeaderFooter())
        ToggleHeaderFooterMode(0, 0, nullptr);
    savedViewMode = viewMode;
    savedViewScroll = scroll;
    PushFlag(14);
    PushFlag(7);
    viewMode = static_cast<std::uint8_t>(mode);
    PushFlag(DocSwitch::NoRepaint);
    PushFlag(14);
    PushFlag(16);
    PushFlagCleared(DocSwitch::UpdateCaretOnScroll);
    DiscardLayout();
    SetSwitch(DocSwitch::TemporaryViewMode, true);
}

// Without restore the current mode and scroll position stay, but the switches are still popped.
void TDoc::LeaveTemporaryViewMode(bool restore) {
    if (!Switch(DocSwitch::TemporaryViewMode))
        return;
    if (restore) {
        viewMode = savedViewMode;
        DiscardLayout();
    }
    PopFlags(4);
    // Pagination and the caret follow when the layout engine next runs.
    if (restore && postActions[0].firstPage == kNoPage)
        scroll = savedViewScroll;
    // The first two entries of EnterTemporaryViewMode go last, so switch 14 is still on while the
    // scroll position is set.
    PopFlags(2);
    SetSwitch(DocSwitch::TemporaryViewMode, false);
}

}  // namespace model
