// "Spellcheckers & Dictionaries": the installed spellcheckers, the main dictionaries of the
// selected one and its user dictionaries (add, create, remove, edit), and removing a spellchecker
// from the computer. Every change acts on the spellchecker files at once; a backup of those files
// taken before the first change lets Cancel, of this dialog or of the Options dialog around it,
// put them back.
#pragma once

#include <functional>
#include <string>

#include "framework/forms/BaseForms.h"

class TButton;
class TListBox;

namespace proofing {
class TSpellchecker;
class TSpellcheckManager;
}  // namespace proofing

namespace dialogs {

extern const TClass TSpellcheckEditFormClass;

// The spellcheck folder and the reloading of the spellcheckers from it; tests put their own in.
struct SpellcheckFileServices {
    std::function<std::u16string()> folder;  // ends with "/"
    std::function<void(proofing::TSpellcheckManager& manager)> reload;
};
// Null puts the program's own back.
void SetSpellcheckFileServices(const SpellcheckFileServices* services);

// The backup of the spellchecker files inside the spellcheck folder. Back-up does nothing while a
// backup exists; restore and drop do nothing without one.
void BackUpSpellcheckFiles();
void RestoreSpellcheckFiles();
void DropSpellcheckBackup();
bool SpellcheckBackupExists();

class TSpellcheckEditForm : public TStdDlgForm {
public:
    explicit TSpellcheckEditForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TSpellcheckEditFormClass; }

    void Refresh();
    void SystemLstBxClick();
    void UsrLexLstBxClick();
    void BtnClick(TObject* sender);
    proofing::TSpellchecker* Selected() const;

    int SelectedSystem = 0;
    int SelectedUserLexicon = -1;
    TListBox *SystemLstBx = nullptr, *UsrLexLstBx = nullptr, *MainLexLstBx = nullptr;
    TButton *UninstallBtn = nullptr, *AddUsrLexBtn = nullptr, *RmvUsrLexBtn = nullptr, *NewUsrLexBtn = nullptr,
            *EdtLexBtn = nullptr;

protected:
    void ResourcesRead() override;

private:
    void Uninstall();
    void AddUserDictionary();
    void NewUserDictionary();
    void RefreshUserList();
};

void ShowSpellcheckersDialog();

}  // namespace dialogs
