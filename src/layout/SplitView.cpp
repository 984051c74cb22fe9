#include "layout/SplitView.h"

#include <utility>

#include "framework/graphics/ServiceBitmap.h"
#include "layout/CaretScrolling.h"
#include "layout/ViewServices.h"
#include "model/CompoundFragment.h"
#include "model/DocView.h"
#include "model/Document.h"
#include "model/Selection.h"

namespace layout {

using model::SplitPaneData;
using model::TDoc;

void SavePaneView(TDoc& document, SplitPaneData& pane) {
    if (!pane.selection)
        pane.selection = model::AcquireFragment();
    pane.selection->Assign(*document.selection);
    pane.cursor = document.cursor;
    pane.scroll = document.scroll;
    pane.zoom = document.Zoom();
    pane.pageLayoutMode = document.pageLayoutMode;
    pane.viewMode = document.viewMode;
}

void ApplyPaneView(TDoc& document, const SplitPaneData& pane, bool withSelection) {
    if (pane.viewMode != document.viewMode)
        document.SetViewMode(pane.viewMode);
    if (pane.pageLayoutMode != document.pageLayoutMode || pane.zoom != document.Zoom()) {
        document.SetZoomAndLayoutMode(pane.zoom, pane.pageLayoutMode);
        document.RecomputePageMetrics();
        document.ArrangePages();
    }
    if (withSelection) {
        if (pane.selection && !model::IsFragmentEmpty(pane.selection)) {
            const model::DocRange& first = pane.selection->GetRange(0);
            const model::DocRange& last = pane.selection->Last();
            // Every range of the pane's selection comes back, kept valid and announced.
            document.SetSelection(first.start.paragraph, first.start.offset, model::SelectFlag::NoDerivedState,
                                  last.end.offset, last.end.paragraph);
            document.selection->Assign(*pane.selection);
            document.ValidateSelection();
            document.SelectionChanged();
        } else {
            document.CollapseSelection(0);
        }
        document.PushFlag(model::DocSwitch::NoScrollToCaret);
        document.SetCursor(pane.cursor.paragraph, pane.cursor.offset, pane.cursor.line, 0);
        document.PopFlag();
    }
    document.ScrollTo(pane.scroll.x, pane.scroll.y);
}

}  // namespace layout

namespace model {

using namespace layout;

namespace {

void LeaveHeaderFooter(TDoc& document) {
    if (document.IsEditingHeaderFooter())
        document.ToggleHeaderFooterMode(0, -1, nullptr);
}

void ReleasePane(SplitPaneData& pane) {
    if (pane.selection)
        ReleaseFragment(pane.selection);
    pane.selection = nullptr;
}

}  // namespace

void TDoc::ToggleSplitView() {
    LeaveHeaderFooter(*this);
    if (printPreview)
        SetPrintPreview(false, Zoom(), pageLayoutMode);
    ViewServices& services = GetViewServices();
    split.on = !split.on;
    split.vertical = services.GetSplitSettings().vertical;
    services.LayoutDocumentWindow(*this);
    if (split.on) {
        SavePaneView(*this, split.inactive);
        split.inactive.scroll.x = 0;
        RenderInactivePane();
    } else {
        ReleasePane(split.inactive);
        if (viewMode == ViewMode::DraftWrapped) {
            FlagPush noRepaint(*this, DocSwitch::NoRepaint);
            FlagPush noScroll(*this, DocSwitch::NoScrollToCaret);
            DiscardLayout();
            CompletePagination();
            SetCursor(cursor.paragraph, cursor.offset, cursor.line, 0);
        }
    }
    services.InvalidateWindow(*this);
}

void TDoc::SwapSplitPanes() {
    LeaveHeaderFooter(*this);
    split.position = kSplitPositionScale - split.position;
    split.activeSecond = !split.activeSecond;
    GetViewServices().LayoutDocumentWindow(*this);
}

void TDoc::RenderInactivePane() {
    if (!split.on)
        return;
    LeaveHeaderFooter(*this);
    ViewServices& services = GetViewServices();
    if (!split.paneBitmap) {
        split.paneBitmap = std::make_unique<TServiceBitmap>();
        split.paneBitmap->AllocateBits();
    }
    services.SetBusy(true);
    {
        FlagPush noRepaint(*this, DocSwitch::NoRepaint);
        FlagPush noScroll(*this, DocSwitch::NoScrollToCaret);
        // Painting the other pane leaves a selection made by a find as the find's own.
        FlagPush keepFind(*this, DocSwitch::KeepFindState);
        SplitPaneData active;
        SavePaneView(*this, active);
        split.activeSecond = !split.activeSecond;
        services.LayoutDocumentWindow(*this);
        ApplyPaneView(*this, split.inactive, true);
        SavePaneView(*this, split.inactive);
        services.LayoutDocumentWindow(*this);

        // The pane's picture is painted through the shared painter into the pane's own bitmap.
        TServiceBitmap* shared = ServiceBitmap;
        ServiceBitmap = split.paneBitmap.get();
        const std::uint8_t spotlightWas = spotlight;
        spotlight = 0;
        PaintView(nullptr, nullptr);
        spotlight = spotlightWas;
        ServiceBitmap = shared;
        services.PaintPaneRulers(*this, *split.paneBitmap);

        split.activeSecond = !split.activeSecond;
        services.LayoutDocumentWindow(*this);
        ApplyPaneView(*this, active, true);
        ReleasePane(active);
        services.LayoutDocumentWindow(*this);
    }
    if (services.GetSplitSettings().dimInactive && split.paneBitmap->Bits()) {
        std::uint32_t* bits = split.paneBitmap->Bits();
        const std::size_t count = static_cast<std::size_t>(split.paneBitmap->Width) * split.paneBitmap->Height;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t p = bits[i];
            bits[i] = ((((p >> 16) & 0xFF) * 10 / 12) << 16) | ((((p >> 8) & 0xFF) * 10 / 12) << 8) | ((p & 0xFF) * 10 / 12);
        }
    }
    services.InvalidateWindow(*this);
    services.SetBusy(false);
    split.renderPending = false;
}

void TDoc::SwitchSplitPane(bool keepSelection) {
    if (!split.on)
        return;
    LeaveHeaderFooter(*this);
    ViewServices& services = GetViewServices();
    services.SetBusy(true);
    {
        FlagPush noRepaint(*this, DocSwitch::NoRepaint);
        FlagPush noScroll(*this, DocSwitch::NoScrollToCaret);
        SplitPaneData old = std::exchange(split.inactive, SplitPaneData{});
        SavePaneView(*this, split.inactive);
        split.activeSecond = !split.activeSecond;
        services.LayoutDocumentWindow(*this);
        SplitPaneData viewOnly = old;
        viewOnly.selection = nullptr;
        const POINT target = old.scroll;
        viewOnly.scroll = scroll;
        ApplyPaneView(*this, viewOnly, false);
        if (viewMode == ViewMode::DraftWrapped)
            DiscardLayout();
        CompletePagination();
        if (!keepSelection)
            ApplyPaneView(*this, old, true);
        ScrollTo(target.x, target.y);
        ReleasePane(old);
        services.LayoutDocumentWindow(*this);
        services.InvalidateWindow(*this);
    }
    services.SetBusy(false);
    RenderInactivePane();
    services.RefreshUserInterface();
}

void TDoc::FollowIntoNextPane() {
    if (split.on && GetViewServices().GetSplitSettings().followJumps)
        SwitchSplitPane(true);
}

}  // namespace model
