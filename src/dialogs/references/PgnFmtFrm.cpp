/*
 * Lets the user choose a page number style and either continue the numbering or start it at a
 * number. Start fills the controls and attaches handlers that write into the form's own Numbering
 * record, and Refresh carries the start value of that record back into the radio buttons and the
 * number edit. The Updating flag is raised while code sets those controls, so that the handlers
 * take only the user's changes. The caller's record can change only after OK.
 */
#include "dialogs/references/PgnFmtFrm.h"

#include "dialogs/format/FormatDialog.h"

#include <memory>

#include "framework/controls/NumEdits.h"
#include "model/NumberStyles.h"

namespace dialogs {

const TClass TPgnFmtFormClass{"TPgnFmtForm", &TStdDlgFormClass, &CreateComponent<TPgnFmtForm>, {}, {}, {}};

namespace {

// Styles 0 to 4 are listed in order, so the list index is the style number itself.
constexpr int kStyleCount = 5;
constexpr std::int32_t kPgnFmtFrmMaxStart = 32766;

}  // namespace

std::u16string PageNumberSample(int style) {
    std::u16string text;
    for (int n = 1; n <= 7; ++n)
        text += model::FormatListNumber(n, style) + u", ";
    return text + u"...";
}

void TPgnFmtForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    CmbBx = FindComponentAs<TComboBox>(this, "CmbBx");
    ContBtn = FindComponentAs<TRadioButton>(this, "ContBtn");
    RestartBtn = FindComponentAs<TRadioButton>(this, "RestartBtn");
    InitNumUpDnEdt = FindComponentAs<TValEdit>(this, "InitNumUpDnEdt");
}

void TPgnFmtForm::Start(const PageNumbering& numbering) {
    for (int style = 0; style < kStyleCount; ++style)
        CmbBx->Items.AddWide(PageNumberSample(style));
    InitNumUpDnEdt->SetMin(0);
    InitNumUpDnEdt->SetMax(kPgnFmtFrmMaxStart);
    // Set before OnValChange is attached, so this first value cannot be taken for a start the user
    // typed.
    InitNumUpDnEdt->SetValue(1);
    Numbering = numbering;
    CmbBx->OnChange = [this](TObject*) {
        // Only the low byte is replaced: format 0x0302 with item 4 chosen becomes 0x0304. An index
        // of -1 has to be kept out, as it would set every bit.
        if (!Updating && CmbBx->GetItemIndex() >= 0)
            Numbering.format = (Numbering.format & ~0xFF) | CmbBx->GetItemIndex();
    };
    ContBtn->OnClick = [this](TObject*) {
        if (Updating || !ContBtn->Checked())
            return;
        Numbering.start = -1;
        Refresh();
    };
    RestartBtn->OnClick = [this](TObject*) {
        if (Updating || !RestartBtn->Checked())
            return;
        // Restarting proposes 1, and Refresh puts it into the edit before the focus goes there.
        Numbering.start = 1;
        Refresh();
        InitNumUpDnEdt->TakeFocus();
    };
    InitNumUpDnEdt->OnValChange = [this](TObject*) {
        if (Updating || !InitNumUpDnEdt->IsValid())
            return;
        // Typing or spinning while "Continue" is ticked starts the numbering here.
        if (!RestartBtn->Checked()) {
            // Without the flag, the button's click handler could set the start back to 1 and move
            // the focus while the user is typing.
            Updating = true;
            RestartBtn->SetChecked(true);
            Updating = false;
        }
        Numbering.start = InitNumUpDnEdt->Value();
        Refresh();
    };
    Refresh();
    CmbBx->SetItemIndex(Numbering.format & 0xFF);
}

void TPgnFmtForm::Refresh() {
    Updating = true;
    if (Numbering.start == -1) {
        ContBtn->SetChecked(true);
        InitNumUpDnEdt->SetUndefined(true);
    } else {
        RestartBtn->SetChecked(true);
        // The edit is rewritten only when it does not already show the start value. Its own change
        // handler calls Refresh, and text being typed must not be replaced under the user.
        if (!InitNumUpDnEdt->IsValid() || InitNumUpDnEdt->Value() != Numbering.start || InitNumUpDnEdt->Undefined()) {
            InitNumUpDnEdt->SetUndefined(false);
            InitNumUpDnEdt->SetValue(Numbering.start);
        }
    }
    Updating = false;
}

// The number matters only for a restart; while continuing, the edit is set undefined and is not
// validated.
bool TPgnFmtForm::OkAccepted() { return ContBtn->Checked() || InitNumUpDnEdt->Validate(); }

bool ShowPageNumberFormatDialog(PageNumbering& numbering) {
    RegisterFormatDialogControls();
    RegisterClass(TPgnFmtFormClass);
    std::unique_ptr<TPgnFmtForm> form(CreateForm<TPgnFmtForm>(nullptr));
    if (!form->CmbBx || !form->ContBtn || !form->RestartBtn || !form->InitNumUpDnEdt)
        return false;
    form->Start(numbering);
    if (form->RunModal() != mrOk)
        return false;
    if (form->Numbering.format != numbering.format || form->Numbering.start != numbering.start)
        numbering = form->Numbering;
    return true;
}

}  // namespace dialogs
