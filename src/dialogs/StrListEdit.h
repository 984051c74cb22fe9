// The word-list editor: one modal dialog that edits a sorted list of words or phrases (user
// dictionaries, favourite fonts, exceptions), typed freely or picked from given values, with
// optional loading and saving as a text file and the caller's checks of an entry and of the list.
#pragma once

#include <functional>
#include <string>

#include "framework/forms/BaseForms.h"
#include "framework/StringLists.h"

class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TListBox;

namespace dialogs {

extern const TClass TStrLstEditFormClass;

using TStrListItemCheck = std::function<bool(const std::u16string& entry)>;
using TStrListCloseCheck = std::function<bool(TStrings& list)>;
using TStrListInitialiser = std::function<void(class TStrLstEditForm& form)>;

// A text the next editor puts into its entry field (then cleared).
extern std::u16string StrListEditInitialText;

class TStrLstEditForm : public TStdDlgForm {
public:
    explicit TStrLstEditForm(TComponent* owner);
    const TClass* ClassType() const override { return &TStrLstEditFormClass; }

    void Start(const TStrings& list, const TStrings* predefined);
    // The entry the buttons act on: the combo box's or the edit's text.
    std::u16string EntryText() const;
    void UpdateButtons();
    void StrLstBxClick();
    void AddBtnClick();
    void DelBtnClick();
    void DelAllBtnClick();
    void LoadBtnClick();
    void SaveBtnClick();

    TStringList Working;
    TStringList Predefined;
    bool HasPredefined = false;
    TStrListItemCheck ItemValidator;
    TStrListCloseCheck CloseValidator;
    bool EventsOn = false;
    bool NoListScroll = false;

    TLabel* MainLbl = nullptr;
    TEdit* StrEdt = nullptr;
    TComboBox* PredefCmbBx = nullptr;
    TListBox* StrLstBx = nullptr;
    TButton* AddBtn = nullptr;
    TButton* DelBtn = nullptr;
    TButton* DelAllBtn = nullptr;
    TButton* LoadBtn = nullptr;
    TButton* SaveBtn = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    void ShowList();
};

struct StringListEdit {
    const TStrings* predefined = nullptr;
    std::u16string caption;
    TStrListInitialiser initialiser;
    TStrListCloseCheck closeValidator;
    TStrListItemCheck itemValidator;
    bool loadAndSave = true;
    int helpTopic = 0;
    std::u16string label;
    // Lines ("\r" between them) explaining the entries, shown under the list.
    std::u16string explanation;
};

// True on OK, with the list replaced by the edited, sorted list; Cancel leaves it as it was.
bool EditStringList(TStrings& list, const StringListEdit& edit);

}  // namespace dialogs
