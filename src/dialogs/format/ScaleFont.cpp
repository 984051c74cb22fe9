#include "dialogs/format/ScaleFont.h"

#include <memory>

#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "shell/settings/Options.h"

namespace dialogs {

const TClass TScaleFontFormClass{"TScaleFontForm", &TStdDlgFormClass, &CreateComponent<TScaleFontForm>, {}, {}, {}};

void TScaleFontForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    Edt = dynamic_cast<TUpDownEdit*>(FindComponent(this, "Edt"));
}

bool TScaleFontForm::OkAccepted() { return Edt->Validate(); }

bool ShowScaleFontDialog(int& percent) {
    RegisterStdControls();
    RegisterNumEdits();
    RegisterClass(TScaleFontFormClass);
    std::unique_ptr<TScaleFontForm> form(CreateForm<TScaleFontForm>(nullptr));
    if (!form->Edt)
        return false;
    form->SetHelpTopic(17000);
    form->Edt->SetValue(Options().FntScale);
    if (form->RunModal() != mrOk)
        return false;
    Options().FntScale = form->Edt->Value();
    percent = form->Edt->Value();
    return percent != 100;
}

}  // namespace dialogs
