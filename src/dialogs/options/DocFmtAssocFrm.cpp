/*
 * Edits which format new documents get and which template belongs to each of five formats.
 * ShowDocFormatsDialog copies the caller's record into the form, the handlers change only that
 * copy, and OK copies it back. The list and the combo box hold the same five rows, and a row
 * number indexes the names, the format codes and the templates alike. Folder and chooser calls go
 * to the installed services if there are any, else to the document dispatcher.
 */
#include "dialogs/options/DocFmtAssocFrm.h"

#include <filesystem>
#include <memory>

#include "dialogs/format/FormatDialog.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "shell/documents/DocDisp.h"
#include "shell/MessageBoxes.h"

namespace dialogs {

const TClass TDocFmtAssocFormClass{"TDocFmtAssocForm", &TStdDlgFormClass, &CreateComponent<TDocFmtAssocForm>,
                                   {}, {}, {}};

namespace {

constexpr int kDocFmtAssocFrmHelpContext = 2500;
constexpr const char* kFormatNames[5] = {"Rich Text Format", "MS Word DOC", "MS Word DOCX", "Encrypted Document",
                                         "Plain Text"};

// A borrowed pointer: the services must stay alive for as long as they are installed.
const DocTemplateServices* docFmtAssocFrmCurrentServices = nullptr;

std::u16string TemplatesFolder() {
    if (docFmtAssocFrmCurrentServices)
        return docFmtAssocFrmCurrentServices->templatesFolder();
    return DocDispatcherExists() ? DocDispatcher().GetTemplatesFolder() : std::u16string();
}

bool ChooseTemplate(std::u16string& name) {
    if (docFmtAssocFrmCurrentServices)
        return docFmtAssocFrmCurrentServices->chooseTemplate(name);
    return DocDispatcherExists() && DocDispatcher().ChooseDocumentTemplate(name);
}

// A name that starts with a slash is taken as a full path. Otherwise exactly one slash joins the
// folder and the name: "/t" and "a.rtf" give "/t/a.rtf", and so does "/t/". An empty folder leaves
// the name as it is.
std::u16string TemplatePath(const std::u16string& name) {
    if (!name.empty() && name.front() == u'/')
        return name;
    std::u16string folder = TemplatesFolder();
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    return folder + name;
}

}  // namespace

void SetDocTemplateServices(const DocTemplateServices* services) { docFmtAssocFrmCurrentServices = services; }

void TDocFmtAssocForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    LstBx = FindComponentAs<TListBox>(this, "LstBx");
    CmbBx = FindComponentAs<TComboBox>(this, "CmbBx");
    TemplEdt = FindComponentAs<TEdit>(this, "TemplEdt");
    if (LstBx)
        LstBx->OnClick = [this](TObject*) { LstBxClick(); };
    if (CmbBx)
        CmbBx->OnChange = [this](TObject*) { CmbBxChange(); };
    if (TButton* change = FindComponentAs<TButton>(this, "ChangeBtn"))
        change->OnClick = [this](TObject*) { ChangeBtnClick(); };
}

void TDocFmtAssocForm::Fill() {
    // A format code outside the writable ones leaves row 0 selected. Codes are not row numbers:
    // code 4 sits in row 3 and code 6 in row 4.
    int selected = 0;
    for (int i = 0; i < 5; ++i) {
        LstBx->Items.Add(kFormatNames[i]);
        CmbBx->Items.Add(kFormatNames[i]);
        if (kWritableFormats[i] == Record.DefDocFmt)
            selected = i;
    }
    CmbBx->SetItemIndex(selected);
    LstBx->SetItemIndex(0);
    // Called directly so that the first row's template name appears at once. This also checks its
    // file, so a missing template is reported before the dialog is up.
    LstBxClick();
}

void TDocFmtAssocForm::LstBxClick() {
    const int row = LstBx->GetItemIndex();
    if (row < 0 || row >= 5)
        return;
    const std::u16string& name = Record.Templates[static_cast<std::size_t>(row)];
    TemplEdt->SetTextW(name);
    // With an error code, exists reports failure as false instead of throwing, so a path that
    // can't be examined gets the same message as a missing file.
    std::error_code error;
    const std::u16string path = TemplatePath(name);
    if (!std::filesystem::exists(WideToUtf8(path), error))
        ShowErrorMessageFmt("Cannot open file \"%s\".", path);
}

void TDocFmtAssocForm::ChangeBtnClick() {
    const int row = LstBx->GetItemIndex();
    if (row < 0 || row >= 5)
        return;
    // The chooser works on a copy, so a cancelled choice leaves the record as it was.
    std::u16string name = Record.Templates[static_cast<std::size_t>(row)];
    if (ChooseTemplate(name)) {
        Record.Templates[static_cast<std::size_t>(row)] = name;
        // Shows the new name and checks that its file exists.
        LstBxClick();
    }
}

void TDocFmtAssocForm::CmbBxChange() {
    const int row = CmbBx->GetItemIndex();
    if (row >= 0 && row < 5)
        Record.DefDocFmt = kWritableFormats[row];
}

bool ShowDocFormatsDialog(TDefDocTemplates& templates) {
    RegisterFormatDialogControls();
    RegisterClass(TDocFmtAssocFormClass);
    std::unique_ptr<TDocFmtAssocForm> form(CreateForm<TDocFmtAssocForm>(nullptr));
    if (!form->LstBx || !form->CmbBx || !form->TemplEdt)
        return false;
    form->SetHelpTopic(kDocFmtAssocFrmHelpContext);
    form->Record = templates;
    form->Fill();
    if (form->RunModal() != mrOk)
        return false;
    templates = form->Record;
    return true;
}

}  // namespace dialogs
