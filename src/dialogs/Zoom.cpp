/*
 * Runs two zoom dialogs over one shared set of controls. The Zoom form sends a change to the
 * target document at once through the zoom command and then reads the document back into the
 * controls; leaving without OK puts the remembered zoom back. The Default Zoom form changes only
 * its own Value, which goes to the options on OK. In both, Ready starts false and SetControls
 * turns it on, so SetControls must run once before user changes are heard.
 */
#include "dialogs/Zoom.h"

#include <memory>

#include "commands/Command.h"
#include "commands/FormatCommands.h"
#include "dialogs/format/FormatDialog.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "model/Document.h"
#include "shell/settings/Options.h"
#include "shell/mainwindow/MainForm.h"

namespace dialogs {

const TClass TZoomFormClass{"TZoomForm", &TStdDlgFormClass, &CreateComponent<TZoomForm>, {}, {}, {}};
const TClass TDefZoomFormClass{"TDefZoomForm", &TStdDlgFormClass, &CreateComponent<TDefZoomForm>, {}, {}, {}};

namespace {

constexpr int kZoomHelpContext = 215100;
constexpr int kZoomCommand = 206100;

// Asked for again at each use instead of being stored, since the target can change or be gone.
model::TDoc* TargetDocument() { return commands::CommandManager().GetCommandTargetDoc(); }

// Kind 0 applies the percentage; 1 to 4 are the fitted kinds for BtnPage, BtnText, BtnWhole and
// BtnTwo. The field's limit of 500 fits the 16-bit percentage.
void RunZoom(int percent, int kind) {
    commands::ZoomValue value{static_cast<std::uint16_t>(percent), static_cast<std::uint8_t>(kind)};
    commands::CommandManager().ExecuteCommandWithParam(kZoomCommand, &value);
}

// Touches only a button whose state differs. The silence itself comes from the caller's Ready
// being false, which makes the click handler return early.
void CheckSilently(TRadioButton* radio, bool checked) {
    if (radio && radio->Checked() != checked)
        radio->SetChecked(checked);
}

}  // namespace

// Must follow Find, because controls not found yet are skipped and would stay without a handler.
void ZoomControls::OnChange(const std::function<void(TObject*)>& handler) {
    for (TRadioButton* radio : {Btn200, BTn100, Btn75, BtnPage, BtnText, BtnWhole, BtnTwo})
        if (radio)
            radio->OnClick = handler;
    if (Edt)
        Edt->OnValChange = handler;
}

void ZoomControls::Find(TComponent* form) {
    Edt = FindComponentAs<TValEdit>(form, "Edt");
    Btn200 = FindComponentAs<TRadioButton>(form, "Btn200");
    BTn100 = FindComponentAs<TRadioButton>(form, "BTn100");
    Btn75 = FindComponentAs<TRadioButton>(form, "Btn75");
    BtnPage = FindComponentAs<TRadioButton>(form, "BtnPage");
    BtnText = FindComponentAs<TRadioButton>(form, "BtnText");
    BtnWhole = FindComponentAs<TRadioButton>(form, "BtnWhole");
    BtnTwo = FindComponentAs<TRadioButton>(form, "BtnTwo");
    if (Edt) {
        Edt->SetMin(10);
        Edt->SetMax(500);
    }
}

// Checked before the dialogs call SetControls, which uses the controls without null checks.
bool ZoomControls::Complete() const {
    return Edt && Btn200 && BTn100 && Btn75 && BtnPage && BtnText && BtnWhole && BtnTwo;
}

// --- Zoom ---------------------------------------------------------------------------------

TZoomForm::TZoomForm(TComponent* owner) : TStdDlgForm(owner) {}

void TZoomForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    Controls.Find(this);
    DefBtn = FindComponentAs<TButton>(this, "DefBtn");
    Controls.OnChange([this](TObject* sender) { ControlChange(sender); });
    if (DefBtn)
        DefBtn->OnClick = [](TObject*) { ShowDefaultZoomDialog(); };
}

void TZoomForm::ControlChange(TObject* sender) {
    model::TDoc* document = TargetDocument();
    if (!Ready || !document)
        return;
    // A fitted kind is sent together with the document's present percentage.
    int percent = document->Zoom();
    int kind = 0;
    const ZoomControls& c = Controls;
    if (sender == c.Edt) {
        // Typing passes through unfinished values: the "5" on the way to "50" is below 10 and
        // leaves the document as it is.
        if (!c.Edt->IsValid())
            return;
        percent = c.Edt->Value();
    } else if (sender == c.Btn200 || sender == c.BTn100 || sender == c.Btn75) {
        // A button that is being unchecked may report as well; only the newly checked one counts.
        if (!static_cast<TRadioButton*>(sender)->Checked())
            return;
        percent = sender == c.Btn200 ? 200 : sender == c.BTn100 ? 100 : 75;
    } else if (sender == c.BtnPage || sender == c.BtnText || sender == c.BtnWhole || sender == c.BtnTwo) {
        if (!static_cast<TRadioButton*>(sender)->Checked())
            return;
        kind = sender == c.BtnPage ? 1 : sender == c.BtnText ? 2 : sender == c.BtnWhole ? 3 : 4;
    }
    RunZoom(percent, kind);
    // Reads back what the command really did, so a fitted kind shows the percentage it came to.
    SetControls();
}

void TZoomForm::SetControls() {
    model::TDoc* document = TargetDocument();
    if (!document)
        return;
    // Keeps the updates below from coming back through ControlChange as new zoom commands.
    Ready = false;
    const int percent = document->Zoom();
    const int kind = document->pageLayoutMode;
    Controls.Edt->SetValue(percent);
    CheckSilently(Controls.BtnPage, kind == 1);
    CheckSilently(Controls.BtnText, kind == 2);
    CheckSilently(Controls.BtnWhole, kind == 3);
    CheckSilently(Controls.BtnTwo, kind == 4);
    // The fixed buttons need kind 0: a fitted zoom that happens to be 75 percent checks its own
    // button, not Btn75.
    CheckSilently(Controls.Btn200, kind == 0 && percent == 200);
    CheckSilently(Controls.BTn100, kind == 0 && percent == 100);
    CheckSilently(Controls.Btn75, kind == 0 && percent == 75);
    Ready = true;
}

bool TZoomForm::OkAccepted() { return Controls.Edt->Validate(); }

void ShowZoomDialog() {
    model::TDoc* document = TargetDocument();
    if (!document)
        return;
    RegisterFormatDialogControls();
    RegisterClass(TZoomFormClass);
    RegisterClass(TDefZoomFormClass);
    std::unique_ptr<TZoomForm> form(CreateForm<TZoomForm>(nullptr));
    if (!form->Controls.Complete())
        return;
    form->SetHelpTopic(kZoomHelpContext);
    // Remembered before the form can change anything, since its changes reach the document at
    // once.
    const int percent = document->Zoom();
    const int kind = document->pageLayoutMode;
    // Fitting to the page needs pages; the draft view that wraps to the window has no text
    // width of its own either.
    const bool printLayout = document->viewMode == 0;
    for (TRadioButton* radio : {form->Controls.BtnPage, form->Controls.BtnWhole, form->Controls.BtnTwo})
        radio->SetEnabled(printLayout);
    form->Controls.BtnText->SetEnabled(document->viewMode != 2);
    form->SetControls();
    const int result = form->RunModal();
    form.reset();
    // The percentage first, so that a fitted kind that cannot be worked out (no window yet)
    // still finds the old percentage.
    if (result != mrOk && TargetDocument() == document) {
        RunZoom(percent, 0);
        if (kind != 0)
            RunZoom(percent, kind);
    }
    if (MainForm)
        MainForm->UpdateUI();
}

// --- Default Zoom -------------------------------------------------------------------------

TDefZoomForm::TDefZoomForm(TComponent* owner) : TStdDlgForm(owner) {}

void TDefZoomForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    Controls.Find(this);
    ChkBx = FindComponentAs<TCheckBox>(this, "ChkBx");
    Controls.OnChange([this](TObject* sender) { ControlChange(sender); });
    if (ChkBx)
        ChkBx->OnClick = [this](TObject* sender) { ControlChange(sender); };
}

void TDefZoomForm::ControlChange(TObject* sender) {
    if (!Ready)
        return;
    const ZoomControls& c = Controls;
    if (sender == ChkBx) {
        // Switching off forgets the earlier choice: 75 becomes 0, and switching on again gives
        // 100.
        Value = Value == 0 ? 100 : 0;
    } else if (sender == c.Edt) {
        if (!c.Edt->IsValid())
            return;
        Value = c.Edt->Value();
    } else if (auto* radio = dynamic_cast<TRadioButton*>(sender)) {
        if (!radio->Checked())
            return;
        // The one button left for the last case is BtnTwo, since the handler is set on these seven
        // radio buttons only.
        Value = radio == c.Btn200   ? 200
                : radio == c.BTn100 ? 100
                : radio == c.Btn75  ? 75
                : radio == c.BtnPage ? -1
                : radio == c.BtnText ? -2
                : radio == c.BtnWhole ? -3
                                      : -4;
    }
    SetControls();
}

void TDefZoomForm::SetControls() {
    Ready = false;
    const bool on = Value != 0;
    if (ChkBx->Checked() != on)
        ChkBx->SetChecked(on);
    // A fitted kind has no percentage of its own, so the field is emptied, as it is when the box
    // is unchecked.
    if (Value > 0)
        Controls.Edt->SetValue(Value);
    else
        Controls.Edt->SetText("");
    Controls.Edt->SetEnabled(on);
    const std::pair<TRadioButton*, int> radios[] = {{Controls.Btn200, 200}, {Controls.BTn100, 100},
                                                    {Controls.Btn75, 75},   {Controls.BtnPage, -1},
                                                    {Controls.BtnText, -2}, {Controls.BtnWhole, -3},
                                                    {Controls.BtnTwo, -4}};
    for (const auto& [radio, value] : radios) {
        radio->SetEnabled(on);
        CheckSilently(radio, Value == value);
    }
    Ready = true;
}

bool TDefZoomForm::OkAccepted() {
    // An empty field is normal for a fitted kind and must not stop OK.
    if (!ChkBx->Checked() || Controls.Edt->Text().empty())
        return true;
    return Controls.Edt->Validate();
}

void ShowDefaultZoomDialog() {
    RegisterFormatDialogControls();
    RegisterClass(TDefZoomFormClass);
    std::unique_ptr<TDefZoomForm> form(CreateForm<TDefZoomForm>(nullptr));
    if (!form->Controls.Complete() || !form->ChkBx)
        return;
    form->SetHelpTopic(kZoomHelpContext);
    // The form edits a copy, so any result but OK leaves the option unchanged.
    form->Value = Options().DefZoom;
    form->SetControls();
    if (form->RunModal() == mrOk)
        Options().DefZoom = form->Value;
}

}  // namespace dialogs
