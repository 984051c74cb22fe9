/*
 * Runs a modal dialog that edits a three-byte page number placement and draws a page thumbnail of
 * it. ShowPageNumbersDialog creates the form, Start loads the placement into the controls and
 * wires their handlers, and Placement reads it back, both for each preview paint and for the
 * result on OK. The controls are the only store of the choice, so the caller's placement stays as
 * it was unless the dialog ends with mrOk. The format button is outside that rule: it runs a
 * command at once.
 */
#include "dialogs/references/PageNumFrm.h"

#include "dialogs/format/FormatDialog.h"

#include <algorithm>
#include <memory>

#include "commands/Command.h"
#include "docwindow/ActiveDocument.h"
#include "editing/UndoHistory.h"
#include "framework/forms/DlgButtons.h"
#include "framework/controls/Panels.h"
#include "model/Document.h"
#include "model/PageThumbnail.h"

namespace dialogs {

const TClass TPageNumFormClass{"TPageNumForm", &TStdDlgFormClass, &CreateComponent<TPageNumForm>, {}, {}, {}};

namespace {

constexpr int kPageNumFrmHelpContext = 21000;
constexpr int kPageNumberingFormatCommand = 15700;
// These match the positions that Start gives the two texts in AlignCmbBx.
constexpr std::uint8_t kInside = 3, kOutside = 4;

}  // namespace

void TPageNumForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    PosCmbBx = FindComponentAs<TComboBox>(this, "PosCmbBx");
    AlignCmbBx = FindComponentAs<TComboBox>(this, "AlignCmbBx");
    FirstPageChkBx = FindComponentAs<TCheckBox>(this, "FirstPageChkBx");
    FmtBtn = FindComponentAs<TButton>(this, "FmtBtn");
    PreviewImg = FindComponentAs<TPaintBox>(this, "PreviewImg");
}

void TPageNumForm::Start(const PageNumberPlacement& placement) {
    SetHelpTopic(kPageNumFrmHelpContext);
    // The item index is the stored byte, so the order of both lists is part of the placement's
    // encoding and must not change.
    for (const char* text : {"Top of page (Header)", "Bottom of page (Footer)"})
        PosCmbBx->Items.Add(text);
    for (const char* text : {"Left", "Center", "Right", "Inside", "Outside"})
        AlignCmbBx->Items.Add(text);
    // A byte beyond its choices takes the default placement's.
    PosCmbBx->SetItemIndex(placement[0] <= 1 ? placement[0] : 1);
    AlignCmbBx->SetItemIndex(placement[1] <= kOutside ? placement[1] : 2);
    // With the two lines above, a placement of {7, 9, 5} opens as footer, right and ticked.
    FirstPageChkBx->SetChecked(placement[2] <= 1 ? placement[2] != 0 : true);
    auto repaint = [this](TObject*) {
        if (PreviewImg)
            PreviewImg->Invalidate();
    };
    PosCmbBx->OnChange = repaint;
    AlignCmbBx->OnChange = repaint;
    if (PreviewImg)
        PreviewImg->OnPaint = [this](TObject*) { DrawPreview(); };
    // A format change is made at once: closing no longer takes anything back.
    FmtBtn->OnClick = [this](TObject*) {
        model::TDoc* document = docwindow::ActiveDocument();
        // The operation counts around the command show whether it changed the document. When they
        // are equal, the button keeps its Cancel text.
        const int before = document ? editing::OperationCount(*document) : 0;
        commands::CommandManager().ExecuteCommand(kPageNumberingFormatCommand);
        if (document && editing::OperationCount(*document) != before)
            if (TDlgButton* cancel = ButtonRow ? ButtonRow->Button(dbCancel) : nullptr)
                cancel->SetText("Close");
    };
}

PageNumberPlacement TPageNumForm::Placement() const {
    // With nothing selected the index is -1, which the cast would turn into 255; the lower bound
    // makes it 0.
    return {static_cast<std::uint8_t>(std::max(0, PosCmbBx->GetItemIndex())),
            static_cast<std::uint8_t>(std::max(0, AlignCmbBx->GetItemIndex())),
            static_cast<std::uint8_t>(FirstPageChkBx->Checked() ? 1 : 0)};
}

void TPageNumForm::DrawPreview() {
    TCanvas& canvas = PreviewImg->Canvas;
    const RECT client = PreviewImg->ClientArea();
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(client);
    // The initialised setup is what gets drawn when there is no active document to supply its own.
    model::PageSetup setup;
    model::InitPageSetup(setup);
    if (model::TDoc* document = docwindow::ActiveDocument())
        document->GetCursorPageSetup(setup);
    const PageNumberPlacement placement = Placement();
    // Inside and outside show two facing pages.
    setup.mirrorMargins = placement[1] == kInside || placement[1] == kOutside ? 1 : 0;
    model::PageNumberMark mark;
    mark.position = placement[0];
    mark.alignment = placement[1];
    const RECT area{client.left, client.top - 10, client.right, client.bottom};
    model::DrawPageThumbnail(canvas, area, setup, nullptr, &mark, model::ApplyTo::WholeDocument, 0);
}

bool ShowPageNumbersDialog(PageNumberPlacement& placement) {
    RegisterFormatDialogControls();
    RegisterClass(TPageNumFormClass);
    std::unique_ptr<TPageNumForm> form(CreateForm<TPageNumForm>(nullptr));
    // Start and Placement use these four controls without checking them. The preview box may be
    // missing, which is why its uses in Start are guarded.
    if (!form->PosCmbBx || !form->AlignCmbBx || !form->FirstPageChkBx || !form->FmtBtn)
        return false;
    form->Start(placement);
    if (form->RunModal() != mrOk)
        return false;
    placement = form->Placement();
    return true;
}

}  // namespace dialogs
