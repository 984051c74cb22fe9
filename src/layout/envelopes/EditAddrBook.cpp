/*
 * Runs one dialog in two roles: editing an address book, and choosing one or several addresses
 * from the available books. In Edit mode the buttons change entries_ in memory, and OkAccepted
 * hands the result to SaveAddressBook. In the choosing modes entries_ is loaded again whenever
 * another book is picked, and ChooseAddresses copies the selection out after OK. Setup has to run
 * before RunModal, since it sets the mode that the handlers consult. Importing from another book
 * opens the choosing role on top of the editor.
 */
#include "layout/envelopes/EditAddrBook.h"

#include <algorithm>
#include <memory>

#include "framework/forms/CommonDialogs.h"
#include "framework/Format.h"
#include "framework/forms/MessageDialogs.h"
#include "platform/Dialogs.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "layout/envelopes/EditAddr.h"
#include "layout/envelopes/ImportCSV.h"

namespace layout {

const TClass TEditAddrBookFrmClass{"TEditAddrBookFrm", &TStdDlgFormClass, &CreateComponent<TEditAddrBookFrm>,
                                   {}, {}, {}};

namespace {

// The path relative to the user files folder, as "LastAddrBook" keeps it.
std::u16string RelativeToUserFiles(const std::u16string& path) {
    // The slash belongs to the prefix so that a sibling folder does not match: with the folder
    // /u/files, /u/files/a becomes a, while /u/files2/a is returned unchanged.
    const std::u16string prefix = GetAddressBookServices().UserFilesFolder() + u"/";
    return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

void RegisterEditorClasses() {
    RegisterStdControls();
    RegisterCommonDialogs();
    RegisterClass(TEditAddrBookFrmClass);
}

}  // namespace

TEditAddrBookFrm::TEditAddrBookFrm(TComponent* owner) : TStdDlgForm(owner) {}

void TEditAddrBookFrm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    BookLbl = FindComponentAs<TLabel>(this, "BookLbl");
    BookCmbBx = FindComponentAs<TComboBox>(this, "BookCmbBx");
    AddrLstBx = FindComponentAs<TListBox>(this, "AddrLstBx");
    SelAddrMemo = FindComponentAs<TMemo>(this, "SelAddrMemo");
    HintLbl = FindComponentAs<TLabel>(this, "HintLbl");
    NewBtn = FindComponentAs<TButton>(this, "NewBtn");
    ModifyBtn = FindComponentAs<TButton>(this, "ModifyBtn");
    DeleteBtn = FindComponentAs<TButton>(this, "DeleteBtn");
    ImportBookBtn = FindComponentAs<TButton>(this, "ImportBookBtn");
    ImportCsvBtn = FindComponentAs<TButton>(this, "ImportCsvBtn");
    ManageBtn = FindComponentAs<TButton>(this, "ManageBtn");
    OpenCsvDlg = FindComponentAs<TOpenDialog>(this, "OpenCsvDlg");
    if (!BookCmbBx || !AddrLstBx || !SelAddrMemo || !HintLbl || !NewBtn || !ModifyBtn || !DeleteBtn ||
        !ImportBookBtn || !ImportCsvBtn || !ManageBtn || !OpenCsvDlg)
        return;
    OpenCsvDlg->FolderKind = -1;
    AddrLstBx->SelectAllOnCtrlA = true;
    AddrLstBx->OnClick = [this](TObject*) { UpdateSelection(); };
    // A double click edits the entry in Edit mode; in the choosing modes it closes the dialog as
    // OK, provided that something is selected.
    AddrLstBx->OnDblClick = [this](TObject*) {
        if (mode_ == AddrBookMode::Edit)
            ModifyBtnClick();
        else if (AddrLstBx->GetSelCount() > 0 || AddrLstBx->GetItemIndex() >= 0)
            ModalResult = mrOk;
    };
    BookCmbBx->OnChange = [this](TObject*) {
        const int index = BookCmbBx->GetItemIndex();
        // Picking the book already shown is ignored, which keeps the current selection. book_ is
        // set before LoadBook because LoadBook reads it.
        if (index >= 0 && static_cast<std::size_t>(index) < books_.size() && books_[static_cast<std::size_t>(index)] != book_) {
            book_ = books_[static_cast<std::size_t>(index)];
            LoadBook();
        }
    };
    NewBtn->OnClick = [this](TObject*) { NewBtnClick(); };
    ModifyBtn->OnClick = [this](TObject*) { ModifyBtnClick(); };
    DeleteBtn->OnClick = [this](TObject*) { DeleteBtnClick(); };
    ImportBookBtn->OnClick = [this](TObject*) { ImportBookClick(); };
    ImportCsvBtn->OnClick = [this](TObject*) { ImportCsvClick(); };
    ManageBtn->OnClick = [this](TObject*) {
        // The set of books may differ once the manager closes. ListBooks goes first because it can
        // move book_ to another book, which LoadBook then reads.
        ShowAddressBookManager();
        ListBooks();
        LoadBook();
    };
}

bool TEditAddrBookFrm::Setup(AddrBookMode mode, const std::u16string& book, const std::u16string& excluded) {
    // These fields are set before anything else because ListBooks, LoadBook and UpdateSelection,
    // all reached from here, depend on them.
    mode_ = mode;
    book_ = book;
    excluded_ = excluded;
    if (!AddrLstBx)
        return false;
    const bool editing = mode == AddrBookMode::Edit;
    if (editing)
        SetDialogCaption(this, Utf8ToWide(FormatWideText("Edit Address Book - %s", AddressBookName(book))));
    else
        SetDialogCaption(this, mode == AddrBookMode::ChooseOne ? u"Choose Address From Address Book" : u"Choose Addresses");
    const bool several = mode != AddrBookMode::ChooseOne;
    AddrLstBx->SetMultiSelect(several);
    AddrLstBx->SetExtendedSelect(several);
    HintLbl->SetVisible(several);
    for (TButton* button : {NewBtn, ModifyBtn, DeleteBtn, ImportBookBtn, ImportCsvBtn})
        button->SetVisible(editing);
    // The heading of the import buttons goes with them.
    if (TLabel* importLabel = FindComponentAs<TLabel>(this, "ImportLbl"))
        importLabel->SetVisible(editing);
    ManageBtn->SetVisible(!editing);
    ListBooks();
    if (editing) {
        BookCmbBx->SetEnabled(false);
        // An unreadable book makes Setup return false, and EditAddressBook then ends without
        // showing the dialog. The choosing modes load through LoadBook instead and stay open
        // whatever it finds.
        if (ReadAddressBook(book_, entries_) == BookRead::Unreadable) {
            LoadAddressBookForEditing(book_, entries_);
            return false;
        }
        FillList({});
        return true;
    }
    LoadBook();
    return true;
}

void TEditAddrBookFrm::ListBooks() {
    books_.clear();
    if (mode_ == AddrBookMode::Edit) {
        books_.push_back(book_);
    } else {
        for (const std::u16string& path : ListAddressBooks())
            if (path != excluded_)
                books_.push_back(path);
        // A current book that is empty, excluded or no longer listed gives way to the first one
        // offered. With books A and B, A excluded and A current, book_ becomes B; with none left
        // it becomes empty, which LoadBook shows as an empty list.
        if (std::find(books_.begin(), books_.end(), book_) == books_.end())
            book_ = books_.empty() ? std::u16string() : books_.front();
    }
    BookCmbBx->Items.BeginUpdate();
    BookCmbBx->Items.Clear();
    for (const std::u16string& path : books_)
        BookCmbBx->Items.AddWide(AddressBookName(path));
    BookCmbBx->Items.EndUpdate();
    const auto at = std::find(books_.begin(), books_.end(), book_);
    BookCmbBx->SetItemIndex(at == books_.end() ? -1 : static_cast<int>(at - books_.begin()));
}

void TEditAddrBookFrm::LoadBook() {
    // Clearing first keeps the previous book's entries from staying on show when book_ is empty.
    entries_.clear();
    if (!book_.empty() && ReadAddressBook(book_, entries_) == BookRead::Unreadable)
        LoadAddressBookForEditing(book_, entries_);
    FillList(GetAddressBookServices().Options().LastAddr);
}

void TEditAddrBookFrm::FillList(const std::u16string& select) {
    AddrLstBx->Items.BeginUpdate();
    AddrLstBx->Items.Clear();
    for (const TEnvAddress& entry : entries_)
        AddrLstBx->Items.AddWide(entry.name);
    AddrLstBx->Items.EndUpdate();
    // The first row is the fallback when no entry bears the wanted name, and -1 stands for an
    // empty list. The loop does not stop at a match, so among equal names the last one is
    // selected.
    int index = entries_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!select.empty() && entries_[i].name == select)
            index = static_cast<int>(i);
    if (index >= 0) {
        // SelectedEntries reads GetSelected in a multi-select list and GetItemIndex otherwise.
        // Without this call a multi-select list would have a current row but no chosen entry.
        if (AddrLstBx->MultiSelect())
            AddrLstBx->SetSelected(index, true);
        AddrLstBx->SetItemIndex(index);
    }
    UpdateSelection();
}

// Row numbers serve directly as indexes into entries_. That holds only while the two run in step,
// so any change to entries_ has to be followed by FillList.
TEnvAddressList TEditAddrBookFrm::SelectedEntries() {
    TEnvAddressList chosen;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const int index = static_cast<int>(i);
        if (AddrLstBx->MultiSelect() ? AddrLstBx->GetSelected(index) : AddrLstBx->GetItemIndex() == index)
            chosen.push_back(entries_[i]);
    }
    return chosen;
}

// The address is shown only for a single entry, as the memo has room for one meaning at a time. OK
// stays enabled in Edit mode even with nothing selected, because there it saves the book rather
// than returning a choice.
void TEditAddrBookFrm::UpdateSelection() {
    const TEnvAddressList chosen = SelectedEntries();
    SelAddrMemo->SetTextW(chosen.size() == 1 ? chosen.front().address : std::u16string());
    ModifyBtn->SetEnabled(chosen.size() == 1);
    DeleteBtn->SetEnabled(!chosen.empty());
    if (TDlgButton* ok = ButtonRow ? ButtonRow->Button(dbOk) : nullptr)
        ok->SetEnabled(mode_ == AddrBookMode::Edit || !chosen.empty());
}

// The common last step of adding, modifying, deleting and importing. The row to select is given by
// name, since an index taken before NormalizeAddressBook need not fit the list after it.
void TEditAddrBookFrm::AddEntries(const TEnvAddressList& added, const std::u16string& select) {
    entries_.insert(entries_.end(), added.begin(), added.end());
    NormalizeAddressBook(entries_);
    if (AddrLstBx->MultiSelect())
        for (int i = 0; i < AddrLstBx->Items.Count(); ++i)
            AddrLstBx->SetSelected(i, false);
    FillList(select);
}

void TEditAddrBookFrm::NewBtnClick() {
    std::u16string name, address;
    if (!EditAddress(name, address, nullptr, false))
        return;
    AddEntries({{name, address}}, name);
}

void TEditAddrBookFrm::ModifyBtnClick() {
    const TEnvAddressList chosen = SelectedEntries();
    if (chosen.size() != 1)
        return;
    std::u16string name = chosen.front().name, address = chosen.front().address;
    if (!EditAddress(name, address, nullptr, false))
        return;
    // The old entry is removed only after the editor returned OK, so cancelling loses nothing. The
    // search finds an element because chosen holds a copy taken from entries_.
    entries_.erase(std::find(entries_.begin(), entries_.end(), chosen.front()));
    AddEntries({{name, address}}, name);
}

void TEditAddrBookFrm::DeleteBtnClick() {
    const TEnvAddressList chosen = SelectedEntries();
    if (chosen.empty())
        return;
    if (AddressBookMessage(u"Are you sure that you want to delete the selected address(es)?", mkConfirmation,
                           ButtonBit(mbYes) | ButtonBit(mbNo), 21) != IDYES)
        return;
    // Finds the position of the first entry to be deleted, which must happen before the erase
    // below shifts the rest.
    int first = static_cast<int>(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (std::find(chosen.begin(), chosen.end(), entries_[i]) != chosen.end()) {
            first = static_cast<int>(i);
            break;
        }
    std::erase_if(entries_, [&](const TEnvAddress& e) { return std::find(chosen.begin(), chosen.end(), e) != chosen.end(); });
    // After the erase, the same position holds the entry that followed the first deleted one,
    // limited to the last entry left. Deleting B and C from A, B, C, D gives min(1, 1) and selects
    // D; deleting only D gives min(3, 2) and selects C.
    const std::size_t nearest = std::min<std::size_t>(static_cast<std::size_t>(first), entries_.empty() ? 0 : entries_.size() - 1);
    // Nothing is added here; the call is made to rebuild the list and select the neighbour.
    AddEntries({}, entries_.empty() ? std::u16string() : entries_[nearest].name);
}

void TEditAddrBookFrm::ImportBookClick() {
    bool other = false;
    // The edited book is left out of the chooser, so without another book the chooser would have
    // nothing to offer.
    for (const std::u16string& path : ListAddressBooks())
        other = other || path != book_;
    if (!other) {
        AddressBookMessage(u"No other Quillora Address Book is available. Note that you can only import addresses from "
                           u"proprietary Quillora Address Books.",
                           mkInformation, ButtonBit(mbOK));
        return;
    }
    TEnvAddressList imported;
    // Passing book_ as the excluded book prevents importing it into itself. It also tells
    // ChooseAddresses to leave the remembered book and address alone.
    if (ChooseAddresses({}, imported, true, book_) && !imported.empty())
        AddEntries(imported, imported.front().name);
}

void TEditAddrBookFrm::ImportCsvClick() {
    if (!OpenCsvDlg->Execute())
        return;
    const std::optional<TEnvAddressList> imported = ImportAddressesFromCSV(OpenCsvDlg->FileName);
    // No value ends the import without a message here, whereas an empty list goes on and is
    // reported as 0 addresses.
    if (!imported)
        return;
    AddEntries(*imported, imported->empty() ? std::u16string() : imported->front().name);
    AddressBookMessage(Utf8ToWide(FormatInt("Imported %d address(es).", static_cast<int>(imported->size()))),
                       mkInformation, ButtonBit(mbOK));
}

// In Edit mode the result of the save decides whether OK is accepted; in the choosing modes at
// least one entry must be selected.
bool TEditAddrBookFrm::OkAccepted() {
    if (mode_ == AddrBookMode::Edit)
        return SaveAddressBook(book_, entries_);
    return !SelectedEntries().empty();
}

bool EditAddressBook(const std::u16string& fileName) {
    RegisterEditorClasses();
    std::unique_ptr<TEditAddrBookFrm> dialog(CreateForm<TEditAddrBookFrm>(nullptr));
    if (!dialog->Setup(AddrBookMode::Edit, fileName))
        return false;
    return dialog->RunModal() == mrOk;
}

bool ChooseAddresses(const std::u16string& book, TEnvAddressList& list, bool multiple, const std::u16string& excluded) {
    RegisterEditorClasses();
    std::unique_ptr<TEditAddrBookFrm> dialog(CreateForm<TEditAddrBookFrm>(nullptr));
    std::u16string start = book;
    // The option holds a path relative to the user files folder, so the folder is put back in
    // front before ListBooks compares it with full paths.
    if (start.empty() && !GetAddressBookServices().Options().LastAddrBook.empty())
        start = GetAddressBookServices().UserFilesFolder() + u"/" + GetAddressBookServices().Options().LastAddrBook;
    dialog->Setup(multiple ? AddrBookMode::ChooseMany : AddrBookMode::ChooseOne, start, excluded);
    if (dialog->RunModal() != mrOk)
        return false;
    const TEnvAddressList chosen = dialog->SelectedEntries();
    // The choice is appended, so entries already in the caller's list stay in front.
    list.insert(list.end(), chosen.begin(), chosen.end());
    EnvelopeOptions& options = GetAddressBookServices().Options();
    // Only a choice without an excluded book is remembered. LastAddr changes only for a single
    // address; after choosing several, the earlier name is kept while the book is still updated.
    if (excluded.empty()) {
        options.LastAddrBook = RelativeToUserFiles(dialog->Book());
        if (chosen.size() == 1)
            options.LastAddr = chosen.front().name;
        GetAddressBookServices().SaveOptions();
    }
    return true;
}

}  // namespace layout
