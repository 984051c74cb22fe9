// The address book editor and chooser: edits one book's entries (new, modify, delete, import
// from another book or a CSV file), or lets the user choose one or several addresses from a
// book for an envelope.
#pragma once

#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "layout/envelopes/ManageAddrBooks.h"

class TButton;
class TComboBox;
class TLabel;
class TListBox;
class TMemo;
class TOpenDialog;

namespace layout {

enum class AddrBookMode { Edit, ChooseOne, ChooseMany };

extern const TClass TEditAddrBookFrmClass;

class TEditAddrBookFrm : public TStdDlgForm {
public:
    explicit TEditAddrBookFrm(TComponent* owner);
    const TClass* ClassType() const override { return &TEditAddrBookFrmClass; }

    // Edit mode works on book; the choose modes start at book and list every book but excluded.
    // False when the edited book cannot be read (the user was told).
    bool Setup(AddrBookMode mode, const std::u16string& book, const std::u16string& excluded = {});
    const std::u16string& Book() const { return book_; }
    const TEnvAddressList& Entries() const { return entries_; }
    // The selected entries in list order.
    TEnvAddressList SelectedEntries();

    TLabel* BookLbl = nullptr;
    TComboBox* BookCmbBx = nullptr;
    TListBox* AddrLstBx = nullptr;
    TMemo* SelAddrMemo = nullptr;
    TLabel* HintLbl = nullptr;
    TButton* NewBtn = nullptr;
    TButton* ModifyBtn = nullptr;
    TButton* DeleteBtn = nullptr;
    TButton* ImportBookBtn = nullptr;
    TButton* ImportCsvBtn = nullptr;
    TButton* ManageBtn = nullptr;
    TOpenDialog* OpenCsvDlg = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    void ListBooks();
    void LoadBook();
    void FillList(const std::u16string& select);
    void UpdateSelection();
    void AddEntries(const TEnvAddressList& added, const std::u16string& select);
    void NewBtnClick();
    void ModifyBtnClick();
    void DeleteBtnClick();
    void ImportBookClick();
    void ImportCsvClick();

    AddrBookMode mode_ = AddrBookMode::Edit;
    std::u16string book_, excluded_;
    std::vector<std::u16string> books_;
    TEnvAddressList entries_;
};

// The editor on a book; on OK the book is written. False when cancelled or unreadable.
bool EditAddressBook(const std::u16string& fileName);
// The chooser; on OK the chosen entries are appended to list, the book becomes the last book
// and a single chosen name the last address. excluded is left out of the books offered.
bool ChooseAddresses(const std::u16string& book, TEnvAddressList& list, bool multiple,
                     const std::u16string& excluded = {});

}  // namespace layout
