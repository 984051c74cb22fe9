// "Insert Table" (or "Convert Text to Table" over selected text), with the "Default
// Properties" menu of the default-table document.
#pragma once

#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TValEdit;
class TRadioButton;
class TEdit;
class TPanel;
class TSpeedButton;
class TPopupMenu;
class TMenuItem;

namespace dialogs {

// What the dialog starts from and gives back.
struct InsertTableChoice {
    bool converting = false;
    // Converting: the selected part of each selected paragraph.
    std::vector<std::u16string> paragraphs;
    int columns = 5;
    int rows = 5;
    // Converting: 9 tabs, 44 commas, another character, 0 paragraph marks.
    char16_t separator = 0;
    // The document being edited is the default-table document ("Default Properties" is off).
    bool editingDefaultTable = false;
    // The default-table document's path; "Restore" deletes it.
    std::u16string defaultTablePath;
    // Out: "Edit" asked for the default-table document (the dialog closed with Cancel).
    bool editDefaultTable = false;
};

// The separator the selected paragraphs share: tab, comma or hyphen (the no-break hyphen and
// the dashes counting as hyphens) when every paragraph holds it the same number of times,
// else 0 (paragraph marks).
char16_t GuessTableSeparator(const std::vector<std::u16string>& paragraphs);
// The columns a separator gives: the fewest separators in a paragraph + 1, at most 63; 1 for
// paragraph marks.
int ColumnsForSeparator(const std::vector<std::u16string>& paragraphs, char16_t separator);

extern const TClass TInsTableFormClass;

class TInsTableForm : public TStdDlgForm {
public:
    explicit TInsTableForm(TComponent* owner);
    const TClass* ClassType() const override { return &TInsTableFormClass; }

    // After the mode and the limits are set.
    void InitControls(InsertTableChoice& choice);
    void ControlChange(TObject* sender);
    void DefBtnClick();
    void DefMenuItem1Click();
    void DefMenuItem2Click();
    char16_t Separator() const;

    InsertTableChoice* Choice = nullptr;
    bool Ready = false;

    TPanel* SeparatePanel = nullptr;
    TPanel* SizePanel = nullptr;
    TRadioButton *ParRadBtn = nullptr, *TabRadBtn = nullptr, *CommaRadBtn = nullptr, *OtherRadBtn = nullptr;
    TEdit* OtherEdt = nullptr;
    TValEdit* ColEdt = nullptr;
    TValEdit* RowEdt = nullptr;
    TSpeedButton* DefBtn = nullptr;
    TPopupMenu* DefPopupMenu = nullptr;
    TMenuItem *DefMenuItem1 = nullptr, *DefMenuItem2 = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

// Closes the default-table document at path when it is open in a window, first asking when it
// holds unsaved changes (closing it unasked would lose them), then deletes its file. False when
// the user keeps the document: nothing is closed or deleted then.
bool ReleaseDefaultTableDocument(const std::u16string& path);

// Runs the dialog; true on OK with the choice written.
bool ShowInsertTableDialog(const std::u16string& title, InsertTableChoice& choice);

}  // namespace dialogs
