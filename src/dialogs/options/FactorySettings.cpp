/*
 * Runs a small modal dialog with two actions: one button launches a separate copy of the program
 * with two switches, the other asks for confirmation and ends the dialog with result 6. Nothing
 * here resets settings itself; the caller acts on the returned number. Launching, counting
 * instances and finding the program file go through a table of functions, which
 * SetFactorySettingsServices can replace.
 */
#include "dialogs/options/FactorySettings.h"

#include <memory>

#include "dialogs/format/FormatDialog.h"
#include "framework/forms/DlgButtons.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "shell/MessageBoxes.h"
#include "shell/startup/ExitProgram.h"
#include "shell/startup/HandOver.h"

namespace dialogs {

const TClass TFactSettingsFormClass{"TFactSettingsForm", &TStdDlgFormClass, &CreateComponent<TFactSettingsForm>,
                                    {}, {}, {}};

namespace {

constexpr int kFactorySettingsHelpContext = 233000;
constexpr int kSwitchResult = 6;

const FactorySettingsServices& FactorySettingsSystemServices() {
    static const FactorySettingsServices services{
        [](const std::u16string& program, const std::vector<std::u16string>& arguments) {
            // The program path is the first element and each argument stays an element of its own,
            // so a path with spaces needs no quoting here.
            std::vector<std::string> argv{WideToUtf8(program)};
            for (const std::u16string& argument : arguments)
                argv.push_back(WideToUtf8(argument));
            return platform::SpawnDetached(argv, {}) != FALSE;
        },
        [] { return CountRunningInstances(); },
        [] { return !FindRunningInstance(3).empty(); },
        &ProgramFilePath};
    return services;
}

// Borrowed, not owned: a table set here must outlive its use by the dialog.
const FactorySettingsServices* current = nullptr;

const FactorySettingsServices& CurrentFactorySettingsServices() { return current ? *current : FactorySettingsSystemServices(); }

}  // namespace

void SetFactorySettingsServices(const FactorySettingsServices* services) { current = services; }

TFactSettingsForm::TFactSettingsForm(TComponent* owner) : TStdDlgForm(owner) { ButtonRow->ButtonSet = dbsOk; }

void TFactSettingsForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    // Either lookup can give null; ShowFactorySettingsDialog checks both before running the form.
    Btn1 = dynamic_cast<TButton*>(FindComponent(this, "Btn1"));
    Btn2 = dynamic_cast<TButton*>(FindComponent(this, "Btn2"));
    if (Btn1)
        Btn1->OnClick = [this](TObject*) { Btn1Click(); };
    if (Btn2)
        Btn2->OnClick = [this](TObject*) { Btn2Click(); };
    // One button closes: "Close", the default and the cancel button.
    if (TDlgButton* close = ButtonRow->Button(dbOk)) {
        close->SetText("Close");
        close->Cancel = true;
    }
}

void TFactSettingsForm::Btn1Click() {
    const FactorySettingsServices& services = CurrentFactorySettingsServices();
    // A second test copy is not started, and the click ends without a message.
    if (services.testCopyRuns())
        return;
    const std::u16string program = services.programFile();
    // An unknown program path and a failed launch share one message, and the dialog stays open.
    if (program.empty() || !services.launch(program, {u"-dls", u"-dss"}))
        ShowErrorMessage("The test copy of Quillora could not be started.");
}

void TFactSettingsForm::Btn2Click() {
    // The count includes this instance, so 1 means it runs alone.
    if (CurrentFactorySettingsServices().countInstances() > 1) {
        ShowInfoMessage("Please close other running instances of Quillora.");
        return;
    }
    // 6 is the Yes answer, as with IDYES; with a different answer ModalResult stays as it was and
    // the dialog stays open.
    if (ShowMessageBox("Are you sure that you want to switch to factory settings of Quillora?", 3, 1 | 2) == 6)
        ModalResult = kSwitchResult;
}

int ShowFactorySettingsDialog() {
    RegisterFormatDialogControls();
    RegisterClass(TFactSettingsFormClass);
    std::unique_ptr<TFactSettingsForm> form(CreateForm<TFactSettingsForm>(nullptr));
    // A form without both buttons is not shown; 0 cannot be mistaken for the switch result.
    if (!form->Btn1 || !form->Btn2)
        return 0;
    form->SetHelpTopic(kFactorySettingsHelpContext);
    return form->RunModal();
}

}  // namespace dialogs
