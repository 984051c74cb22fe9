// The AutoCorrect options dialog of one language: the global AutoCorrect switches, the
// language's quotation style and lists, and the replace pairs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TButton;
class TCheckBox;
class TEdit;
class TListBox;
class TRadioButton;

namespace proofing {

class TAutocorrectLangOptions;

extern const TClass TAutocorrectOptionsFormClass;

class TAutocorrectOptionsForm : public TStdDlgForm {
public:
    explicit TAutocorrectOptionsForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TAutocorrectOptionsFormClass; }
    // Edits the language's options in place.
    void Setup(TAutocorrectLangOptions& options, const std::u16string& languageName);
    // The controls from the options and flags; the list is synchronised unless asked not to.
    void RefreshControls(bool fromList = false);
    void ControlChange(TObject* sender);

    TCheckBox *AsYouTypeChkBx = nullptr, *InitCapsChkBx = nullptr, *CapSentChkBx = nullptr, *CapsLockChkBx = nullptr,
              *RmvSpacesChkBx = nullptr, *RplcQuotesChkBx = nullptr, *FmtUrlChkBx = nullptr, *OrdinalChkBx = nullptr,
              *FractChkBx = nullptr, *NumberingChkBx = nullptr, *HRChkBx = nullptr, *RplcChkBx = nullptr,
              *SplchkChkBx = nullptr;
    TRadioButton* QuoteRadBtns[4] = {};
    TButton *CapSentExceptBtn = nullptr, *RulesBtn = nullptr, *OrdinalBtn = nullptr, *FileExtsBtn = nullptr,
            *OtherExBtn = nullptr, *MoreOptBtn = nullptr, *AddBtn = nullptr, *RplcBtn = nullptr, *DelBtn = nullptr,
            *LoadBtn = nullptr, *SaveBtn = nullptr, *RestoreBtn = nullptr;
    TEdit *RplcEdt = nullptr, *WithEdt = nullptr;
    TListBox* RplcLstBx = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    void FillList();
    void SyncList(TObject* sender);
    void ListClick();
    void AddClick();
    void ReplaceClick();
    void DeleteClick();
    void RestoreClick();
    void LoadClick();
    void SaveClick();
    void EditList(int which);
    void SelectLine(int index);

    TAutocorrectLangOptions* options_ = nullptr;
    bool refreshing_ = false;
};

// Shows the options of the language (the low 10 bits count), with a text to replace offered
// when one is given. OK keeps what the dialog changed; Cancel restores it all.
void ShowAutocorrectOptions(int language, const std::u16string& replace);

// The common list editor the dialog's list buttons open (caption, label, help topic, the check
// of one entry, the items edited in place; false when cancelled). Start-up installs the
// dialogs' editor; without one the lists cannot be edited.
using AutocorrectListEditor =
    std::function<bool(const std::u16string& caption, const std::u16string& label, int helpTopic,
                       std::function<bool(const std::u16string&)> check, std::vector<std::u16string>& items)>;
void SetAutocorrectListEditor(AutocorrectListEditor editor);

// An entry of the capital exceptions: longer than one character, ending in . ! or ?, and no
// separator but - and . before its last character. A list entry never holds "||", which the
// settings use between lines.
bool ValidCapitalException(const std::u16string& entry);
bool ValidListEntry(const std::u16string& entry);

// Installs the commands of AutoCorrect (the pass over a document and this dialog).
void InstallAutocorrectCommands();

}  // namespace proofing
