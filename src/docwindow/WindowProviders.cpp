/*
 * Answers what the model, layout and editing layers ask about a document's window. Most calls look
 * up the document's form through FormOf and pass the request on, doing nothing when there is no
 * such form. The three provider objects hold no state; what lasts is kept in the form or the
 * document. Selection changes come in through a plain routine that works out which lines to
 * invalidate, and installing or removing the providers sets or clears all the hooks together.
 */
#include "docwindow/WindowProviders.h"

#include <algorithm>

#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "layout/BoxLayout.h"
#include "layout/BoxWalk.h"
#include "layout/CaretScrolling.h"
#include "layout/Lines.h"
#include "layout/PaintView.h"
#include "layout/ViewArrange.h"
#include "docwindow/DocWindowServices.h"
#include "docwindow/Ruler.h"
#include "docwindow/SplitPanes.h"
#include "editing/Typing.h"
#include "framework/App.h"
#include "model/Document.h"
#include "model/SelectionRepaint.h"
#include "model/Tables.h"
#include "platform/Menus.h"
#include "platform/User.h"

namespace docwindow {

namespace {

// The document switch that makes ViewScrolled refresh the caret and rulers along with the scroll
// bars.
constexpr int kUpdateCaretOnScroll = 11;

// Static objects, because the layers are handed their addresses when the providers are installed.
WindowDocumentServices documentServices;
WindowViewServices viewServices;
WindowEditingHost editingHost;

// The form must still point back at the document, so a form detached from it counts as none.
TDocForm* FormOf(model::TDoc& document) {
    TDocForm* form = DocFormOf(document);
    return form && form->Doc == &document ? form : nullptr;
}

// The lines the ranges touch, across the text area, are painted again at the window's next paint.
void RepaintSelectionChange(model::TDoc& document, const model::DocRange* ranges, int count) {
    // Collects the touched lines into one band in the form's client pixels and invalidates the
    // part inside the text area. Ranges on pages out of view add nothing.
    TDocForm* form = FormOf(document);
    if (!form || !form->HasWindow() || count <= 0)
        return;
    const RECT& area = form->TextArea;
    // The highlight of a cell's or row's end covers the whole cell or row, and a spotlight that
    // follows the selection lights other lines: the whole view is painted again.
    bool whole = layout::SpotlightMovedSincePaint(document);
    for (int k = 0; k < count && !whole; ++k)
        whole = model::RangeHoldsCellOrRowEnd(document, ranges[k]);
    RECT band{};
    int first = -1, last = -1;
    if (whole)
        band = area;
    else if (!layout::VisiblePageRange(document, first, last))
        return;
    for (int k = 0; k < count && !whole; ++k) {
        const model::DocRange& range = ranges[k];
        // Clamped so that a range reaching past the last paragraph does not index beyond it.
        const int lastParagraph = std::min(range.end.paragraph, document.ParagraphCount() - 1);
        for (int p = std::max(0, range.start.paragraph); p <= lastParagraph; ++p) {
            const model::TPar& par = *document.Paragraph(p);
            for (int i = 0; i < par.LineCount(); ++i) {
                const layout::TLine& line = *layout::LineAt(par, i);
                if (!line.Box)
                    continue;
                // Both tests keep lines that only touch the range: a line covering offsets 10 to
                // 30 is repainted for a range starting at 30 and skipped for one starting at 31.
                const bool beforeStart = p == range.start.paragraph && line.CharOffset + line.CharCount < range.start.offset;
                const bool afterEnd = p == range.end.paragraph && line.CharOffset > range.end.offset;
                if (beforeStart || afterEnd)
                    continue;
                layout::TPage* page = layout::PageOfBox(*line.Box);
                // A box on no page gets -1, which lies below a first visible page of 0 or more.
                const int index = page ? document.pages.IndexOf(page) : -1;
                if (index < first || index > last)
                    continue;
                const POINT origin = layout::MapBoxScreenPointToAncestor(line.Box, POINT{0, 0}, nullptr);
                const int top = area.top + origin.y + document.TwipsToPixelsY(line.Top) - document.scroll.y;
                const int bottom = area.top + origin.y + document.TwipsToPixelsY(line.Top + layout::GetLineShownHeight(line)) - document.scroll.y;
                const RECT r{area.left, top - 1, area.right, bottom + 1};
                // UnionRect ignores an empty rectangle, so the first line sets the band instead of
                // stretching it from 0,0.
                UnionRect(&band, &band, &r);
            }
        }
    }
    RECT shown{};
    if (IntersectRect(&shown, &band, &area))
        InvalidateRect(form->Handle(), &shown, FALSE);
    // The other pane shows the same document, so it is repainted too, as a whole.
    if (form->InactivePane && form->InactivePane->Visible)
        form->InactivePane->Invalidate();
}

}  // namespace

void* WindowDocumentServices::CreateDocumentWindow(model::TDoc& document) {
    auto* form = new TDocForm(nullptr, &document);
    TForm* frame = App ? App->MainWindowForm : nullptr;
    if (frame && frame->FormStyle == fsMDIForm) {
        // A document window shows as it takes the MDI style, unless it is to wait unshown.
        const bool unshown = UnshownDocumentWindows::Active();
        // The flag is up only while the style changes. Afterwards it is cleared together with the
        // asked-visible flag, and Visible is set to false.
        if (unshown)
            form->FormFlags |= ffBeingCreated;
        form->SetFormStyle(fsMDIChild);
        if (unshown) {
            form->FormFlags &= static_cast<std::uint8_t>(~(ffBeingCreated | ffAskedVisible));
            form->Visible = false;
        }
    }
    // ReleaseDocumentWindow casts this back to TDocForm, so the pointer must be turned into void*
    // from exactly that type.
    return static_cast<void*>(form);
}

void WindowDocumentServices::ReleaseDocumentWindow(model::TDoc& document, void* window, bool freeNow) {
    auto* form = static_cast<TDocForm*>(window);
    if (!form)
        return;
    // The form lets go of the document first, since it may outlive this call: without freeNow, a
    // form that has a window is only queued for freeing, so that a message it is still handling
    // can finish.
    form->DetachDocument();
    if (freeNow || !form->HasWindow())
        delete form;
    else
        form->FreeLater();
}

void WindowDocumentServices::DocumentFileChanged(model::TDoc& document) {
    if (TDocForm* form = FormOf(document))
        form->UpdateIcon();
}

// On false, window and area are left untouched, so the caller must check the result before using
// them.
bool WindowDocumentServices::GetTextArea(model::TDoc& document, HWND& window, RECT& area) {
    TDocForm* form = FormOf(document);
    if (!form || !form->HasWindow())
        return false;
    window = form->Handle();
    area = form->TextArea;
    return true;
}

void WindowDocumentServices::UpdateRulers(model::TDoc& document, bool horizontalOnly) {
    TDocForm* form = FormOf(document);
    if (!form)
        return;
    // Each ruler repaints only when something it shows changed.
    if (form->Ruler && form->Ruler->Visible)
        form->Ruler->RefreshFromDocument();
    if (!horizontalOnly && form->VerRuler && form->VerRuler->Visible)
        form->VerRuler->RefreshFromDocument();
}

void WindowDocumentServices::SetScrollBars(model::TDoc& document, SIZE range, SIZE page) {
    if (TDocForm* form = FormOf(document))
        form->SetScrollRanges(range, page);
}

void WindowDocumentServices::HideCaret(model::TDoc& document) {
    if (TDocForm* form = FormOf(document))
        form->HideCaret();
}

void WindowDocumentServices::UpdateCaret(model::TDoc& document) {
    if (TDocForm* form = FormOf(document))
        form->UpdateCaret();
}

void WindowDocumentServices::ViewScrolled(model::TDoc& document) {
    TDocForm* form = FormOf(document);
    if (!form)
        return;
    // Scroll bars follow each scroll of a document with a form; caret and rulers only when the
    // switch is on. The shell is told in either case, after the form is up to date.
    form->UpdateScrollBars();
    if (document.Switch(kUpdateCaretOnScroll)) {
        form->UpdateCaret();
        UpdateRulers(document, false);
    }
    GetDocWindowServices().InvalidateUI();
    GetDocWindowServices().DocumentScrolled(document);
}

void WindowDocumentServices::DocumentDestroyed(model::TDoc& document) {
    // Keeps the active document from pointing at a destroyed one; another active document stays.
    if (ActiveDocument() == &document)
        SetActiveDocument(nullptr);
}

void WindowViewServices::LayoutDocumentWindow(model::TDoc& document) {
    if (TDocForm* form = FormOf(document))
        form->UpdateLayout(form->ClientArea());
}

void WindowViewServices::InvalidateWindow(model::TDoc& document) {
    TDocForm* form = FormOf(document);
    if (!form || !form->HasWindow())
        return;
    InvalidateRect(form->Handle(), nullptr, FALSE);
    if (form->InactivePane && form->InactivePane->Visible)
        form->InactivePane->Invalidate();
}

// Records where the text and rulers stand for TSVInactivePane::Paint, which uses them after the
// form's own areas have moved on. It must therefore be called while TextArea and the rulers are
// set for the pane being pictured.
void WindowViewServices::PaintPaneRulers(model::TDoc& document, TServiceBitmap& pane) {
    TDocForm* form = FormOf(document);
    if (!form)
        return;
    form->InactivePaneText = form->TextArea;
    // Emptied first, so that a ruler hidden since the last picture leaves no old rectangle behind.
    form->InactivePaneRulers.clear();
    for (TRuler* ruler : {form->Ruler, form->VerRuler}) {
        if (!ruler || !ruler->Visible || !pane.DC())
            continue;
        ruler->PaintCurrentViewInto(pane.DC());
        // Listed only once it is painted, because the pane copies these rectangles straight out of
        // the picture.
        form->InactivePaneRulers.push_back(ruler->BoundsRect());
    }
}

void WindowEditingHost::UpdateCaret(model::TDoc& document) {
    if (TDocForm* form = FormOf(document))
        form->UpdateCaret();
}

// A jump (a followed link, a bookmark, a return point) brings the caret into the window.
void WindowEditingHost::ScrollToCaret(model::TDoc& document) {
    TDocForm* form = FormOf(document);
    if (!form)
        return;
    // A caret put at a text place finds its line and page (the status bar shows the page).
    if (document.cursor.line < 0) {
        // Works on a copy, so a position that cannot be laid out leaves the cursor unchanged. The
        // scroll below is asked for either way.
        model::DocPosition at = document.cursor;
        if (document.EnsurePositionLaidOut(at, true)) {
            document.cursor = at;
            form->UpdateCaret();
        }
    }
    document.ScrollToCaret(0);
}

void WindowEditingHost::RepaintAll(model::TDoc& document) {
    if (FormOf(document))
        document.Repaint();
}

// Goes to this file's own object, whichever document services are installed at the time.
void WindowEditingHost::ResetRulers(model::TDoc& document) { documentServices.UpdateRulers(document, false); }

void WindowEditingHost::RefreshUserInterface(model::TDoc&) { GetDocWindowServices().InvalidateUI(); }

int WindowEditingHost::FirstPageOfParagraph(model::TDoc& document, int paragraph) {
    // Asks the layout directly, so it needs no window.
    return layout::FirstPageChangedByParagraph(document, paragraph);
}

bool WindowEditingHost::PageContinuesContent(model::TDoc& document, int page) {
    return layout::PageContinuesContent(document, page);
}

void WindowEditingHost::ActivateDocument(model::TDoc& document) { ActivateDocumentWindow(document); }

void InstallDocumentWindowProviders() {
    // The insert state below is read at each query and not stored here, so a change of it takes
    // effect without installing again.
    model::SetDocumentServices(&documentServices);
    layout::SetViewServices(&viewServices);
    editing::SetEditingHost(&editingHost);
    // Typing types over text while the main window's insert state says so.
    editing::SetOvertypeQuery([] { return GetDocWindowServices().Overtype(); });
    model::SetSelectionRepaintRoutine(RepaintSelectionChange);
}

void RemoveDocumentWindowProviders() {
    // Clears the same five hooks that the install sets; a hook added there needs its line here
    // too.
    model::SetDocumentServices(nullptr);
    layout::SetViewServices(nullptr);
    editing::SetEditingHost(nullptr);
    editing::SetOvertypeQuery(nullptr);
    model::SetSelectionRepaintRoutine(nullptr);
}

}  // namespace docwindow
