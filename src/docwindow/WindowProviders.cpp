#include "docwindow/WindowProviders.h"

#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "layout/CaretScrolling.h"
#include "docwindow/DocWindowServices.h"
#include "docwindow/Ruler.h"
#include "docwindow/SplitPanes.h"
#include "editing/Typing.h"
#include "framework/App.h"
#include "model/Document.h"
#include "platform/Menus.h"
#include "platform/User.h"

namespace docwindow {

namespace {

constexpr int kUpdateCaretOnScroll = 11;

WindowDocumentServices documentServices;
WindowViewServices viewServices;
WindowEditingHost editingHost;

TDocForm* FormOf(model::TDoc& document) {
    TDocForm* form = DocFormOf(document);
    return form && form->Doc == &document ? form : nullptr;
}

}  // namespace

void* WindowDocumentServices::CreateDocumentWindow(model::TDoc& document) {
    auto* form = new TDocForm(nullptr, &document);
    TForm* frame = App ? App->MainWindowForm : nullptr;
    if (frame && frame->FormStyle == fsMDIForm)
        form->SetFormStyle(fsMDIChild);
    return static_cast<void*>(form);
}

void WindowDocumentServices::ReleaseDocumentWindow(model::TDoc& document, void* window, bool freeNow) {
    auto* form = static_cast<TDocForm*>(window);
    if (!form)
        return;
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
    form->UpdateScrollBars();
    if (document.Switch(kUpdateCaretOnScroll)) {
        form->UpdateCaret();
        UpdateRulers(document, false);
    }
    GetDocWindowServices().InvalidateUI();
    GetDocWindowServices().DocumentScrolled(document);
}

void WindowDocumentServices::DocumentDestroyed(model::TDoc& document) {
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

void WindowEditingHost::ResetRulers(model::TDoc& document) { documentServices.UpdateRulers(document, false); }

void WindowEditingHost::RefreshUserInterface(model::TDoc&) { GetDocWindowServices().InvalidateUI(); }

int WindowEditingHost::FirstPageOfParagraph(model::TDoc& document, int paragraph) {
    return layout::FirstPageChangedByParagraph(document, paragraph);
}

bool WindowEditingHost::PageContinuesContent(model::TDoc& document, int page) {
    return layout::PageContinuesContent(document, page);
}

void WindowEditingHost::ActivateDocument(model::TDoc& document) { ActivateDocumentWindow(document); }

void InstallDocumentWindowProviders() {
    model::SetDocumentServices(&documentServices);
    layout::SetViewServices(&viewServices);
    editing::SetEditingHost(&editingHost);
    // Typing types over text while the main window's insert state says so.
    editing::SetOvertypeQuery([] { return GetDocWindowServices().Overtype(); });
}

void RemoveDocumentWindowProviders() {
    model::SetDocumentServices(nullptr);
    layout::SetViewServices(nullptr);
    editing::SetEditingHost(nullptr);
    editing::SetOvertypeQuery(nullptr);
}

}  // namespace docwindow
