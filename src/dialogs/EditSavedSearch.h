// "Edit Saved Searches": renames and deletes the find window's saved searches and describes each
// in words. It works on the live list and puts it back on Cancel.
#pragma once

#include <string>

#include "framework/forms/BaseForms.h"

class TButton;
class TListBox;
class TMemo;

namespace proofing {
struct TFindFormat;
struct TSavedSearch;
}

namespace dialogs {

// The lines describing a find (k 0) or replace (k 1) format; empty for an empty format.
std::string DescribeSearchFormat(const proofing::TFindFormat& format, int k);
// The description the dialog shows, lines separated by CR LF.
std::string DescribeSavedSearch(const proofing::TSavedSearch& search);

extern const TClass TEditSavedSearchFormClass;

class TEditSavedSearchForm : public TStdDlgForm {
public:
    explicit TEditSavedSearchForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TEditSavedSearchFormClass; }
    // Sorts the list by name and shows it with the name selected (the first row when absent).
    void FillList(const std::u16string& select);
    void RenBtnClick();
    void DelBtnClick();

    TListBox* LstBx = nullptr;
    TButton* RenBtn = nullptr;
    TButton* DelBtn = nullptr;
    TMemo* DescMemo = nullptr;

protected:
    void ResourcesRead() override;
};

// Command 3679; on OK the edited list is stored, on Cancel the list is as before.
void ShowEditSavedSearchesDialog();

}  // namespace dialogs
