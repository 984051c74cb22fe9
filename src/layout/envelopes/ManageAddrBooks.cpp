/*
 * Keeps address books as text files in which a blank line ends an entry, the first line of an
 * entry is its name and the rest its address. Reading parses a file and normalises the result;
 * writing produces the same form but does not normalise, so code that adds an entry normalises the
 * list before saving. The set of books is read from disk at each request rather than cached, which
 * is why the dialog lists them again after its own changes and when activated. The user files
 * folder and the desktop's file manager are reached through one replaceable service object.
 */
#include "layout/envelopes/ManageAddrBooks.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "framework/forms/CommonDialogs.h"
#include "framework/Exceptions.h"
#include "framework/FileUtils.h"
#include "framework/Format.h"
#include "framework/forms/MessageDialogs.h"
#include "platform/Dialogs.h"
#include "framework/controls/StdCtrls.h"
#include "framework/StringLists.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "layout/envelopes/EditAddr.h"
#include "layout/envelopes/EditAddrBook.h"
#include "model/DocumentServices.h"
#include "platform/Shell.h"
#include "platform/ServicePorts.h"

namespace layout {

namespace {

// In use while nothing is installed. It holds its own envelope settings, so values changed here
// are not carried over to an object installed later.
AddressBookServices manageAddrBooksDefaultServices;
AddressBookServices* manageAddrBooksInstalledServices = nullptr;

// Paths travel through this code as UTF-16 and turn into UTF-8 only here, at the border to the
// file system library.
std::filesystem::path FsPath(const std::u16string& path) { return std::filesystem::path(WideToUtf8(path)); }

std::u16string Cut(std::u16string text, std::size_t limit) {
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

// Only breaks at the end go; breaks between lines and trailing spaces stay. Text made of breaks
// alone becomes empty.
std::u16string WithoutTrailingBreaks(std::u16string text) {
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n'))
        text.pop_back();
    return text;
}

// A trailing " (digits)" of a name, removed.
std::u16string WithoutNumberSuffix(const std::u16string& name) {
    // The shortest suffix, a space and one digit in brackets, takes four characters, so anything
    // shorter is returned as it came.
    if (name.size() < 4 || name.back() != u')')
        return name;
    // Starts on the closing bracket and walks left over the digits. For "Ann (12)" i goes from 7
    // to 5, the bracket is found at 4 and the space at 3, and the first three characters, "Ann",
    // are returned.
    std::size_t i = name.size() - 1;
    std::size_t digits = 0;
    while (i > 0 && name[i - 1] >= u'0' && name[i - 1] <= u'9') {
        --i;
        ++digits;
    }
    // The test i < 2 comes before the two look-backs, so neither index can fall below zero. "Ann
    // ()" and "Ann(2)" fail here and keep their full text.
    if (digits == 0 || i < 2 || name[i - 1] != u'(' || name[i - 2] != u' ')
        return name;
    return name.substr(0, i - 2);
}

// Puts the text in place of the %s of one of the UTF-8 messages below and returns the result as
// UTF-16, ready for AddressBookMessage.
std::u16string Quoted(const char* format, const std::u16string& text) {
    return Utf8ToWide(FormatWideText(format, text));
}

const char kUnreadableBook[] =
    "The Address Book \"%s\" cannot be read, so it cannot be edited. The file was left as it is.";
const char kUnwritableBook[] =
    "The Address Book \"%s\" could not be saved. Its previous contents were kept.";
const char kNoBooksQuestion[] =
    "No address books are currently available.\rCreating Address Books is easy with the Address Book "
    "Editor.\rWould you like to launch the Address Book Editor right now?";
const char kAbsentAddressQuestion[] =
    "You have just created an envelope with the following delivery address:\r\r%s\r\rThis address is absent from "
    "your Quillora Address Book(s).\rWould you like to add it to one of your Address Books?";
const char kOutsideFolder[] = "All Address Books should be saved to their assigned folder:\r\"%s\"";

}  // namespace

std::u16string AddressBookServices::UserFilesFolder() { return model::GetDocumentServices().UserFilesFolder(); }

bool AddressBookServices::OpenFolder(const std::u16string& folder) {
    return platform::OpenWithDesktop(WideToUtf8(folder)) != FALSE;
}

// The pointer is kept as given and used by each later call, so the object must live until it is
// replaced or null is passed.
void SetAddressBookServices(AddressBookServices* services) { manageAddrBooksInstalledServices = services; }
QUILLORA_SERVICE_PORT(SetAddressBookServices, manageAddrBooksInstalledServices != nullptr);
AddressBookServices& GetAddressBookServices() { return manageAddrBooksInstalledServices ? *manageAddrBooksInstalledServices : manageAddrBooksDefaultServices; }

std::u16string AddressBooksFolder() {
    std::u16string folder = GetAddressBookServices().UserFilesFolder();
    // One slash is added below, so those at the end are taken off first: "/home/ann//" gives
    // "/home/ann/Address Books". Lists and prefix tests compare such paths as text.
    while (folder.size() > 1 && folder.back() == u'/')
        folder.pop_back();
    return folder + u"/Address Books";
}

std::u16string AddressBookName(const std::u16string& fileName) { return RemoveFileExtW(ExtractFileNameW(fileName)); }

std::vector<std::u16string> ListAddressBooks() {
    std::vector<std::u16string> books;
    std::error_code error;
    const std::filesystem::path root = FsPath(AddressBooksFolder());
    // A folder not created yet gives an empty list, not an error.
    if (!std::filesystem::is_directory(root, error))
        return books;
    // Sub-folders without read permission are passed over. Any other failure while advancing ends
    // the walk, and the books found up to then are returned.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // An error here skips just this entry: the increment that follows sets the error variable
        // anew before the loop condition looks at it.
        if (!it->is_regular_file(error))
            continue;
        const std::u16string path = Utf8ToWide(it->path().string());
        if (HasFileExtW(path, ".txt"))
            books.push_back(path);
    }
    // Books in different sub-folders can share a display name; the stable sort leaves those in the
    // order the walk met them.
    std::stable_sort(books.begin(), books.end(), [](const std::u16string& a, const std::u16string& b) {
        return CompareLocaleIgnoreCaseW(AddressBookName(a).c_str(), AddressBookName(b).c_str()) < 0;
    });
    return books;
}

BookRead ReadAddressBook(const std::u16string& fileName, TEnvAddressList& list) {
    list.clear();
    std::error_code error;
    const std::filesystem::path path = FsPath(fileName);
    // A failed check is told apart from an absent file: with an error set, the book may well
    // exist, and taking it for missing would let a caller write over it.
    if (!std::filesystem::exists(path, error))
        return error ? BookRead::Unreadable : BookRead::Missing;
    if (!std::filesystem::is_regular_file(path, error))
        return BookRead::Unreadable;
    TStringList lines;
    try {
        lines.LoadFromFile(fileName);
    } catch (const Exception&) {
        return BookRead::Unreadable;
    }
    const int count = lines.Count();
    int i = 0;
    // Each round reads one entry. The lines "Ann", "1 High St", "Leeds" and a blank one give the
    // name "Ann" and the address "1 High St\r\nLeeds"; several blank lines in a row count as one
    // separator.
    while (i < count) {
        while (i < count && lines.GetWide(i).empty())
            ++i;
        if (i >= count)
            break;
        TEnvAddress entry;
        entry.name = Cut(lines.GetWide(i++), kMaxAddrNameLength);
        std::u16string address;
        // Only a line with no characters ends the address. A line holding a single space belongs
        // to it, which WriteAddressBook relies on to keep blank address lines.
        while (i < count && !lines.GetWide(i).empty()) {
            if (!address.empty())
                address += u"\r\n";
            address += lines.GetWide(i++);
        }
        entry.address = Cut(WithoutTrailingBreaks(address), kMaxAddressLength);
        // A name with no address line below it is dropped, so it will be gone from the file once
        // the list is saved again.
        if (!entry.name.empty() && !entry.address.empty())
            list.push_back(std::move(entry));
    }
    NormalizeAddressBook(list);
    return BookRead::Ok;
}

// Entries are taken in list order, and the first to claim a name keeps it with its own spelling.
// With "Ann" at address A followed by "ann" at address B, the second becomes "ann (2)"; had both
// addresses been the same, it would be dropped.
void NormalizeAddressBook(TEnvAddressList& list) {
    // The index by name folded to lower case; the sort for display follows the locale.
    std::map<std::u16string, TEnvAddress> index;
    for (TEnvAddress& entry : list) {
        std::u16string key = LowerCaseW(entry.name);
        auto found = index.find(key);
        if (found == index.end()) {
            index.emplace(std::move(key), std::move(entry));
            continue;
        }
        if (LowerCaseW(found->second.address) == LowerCaseW(entry.address))
            continue;
        // An existing number is removed before counting, so a second, different "Ann (2)" becomes
        // "Ann (3)" when that is free, and not "Ann (2) (2)".
        const std::u16string base = WithoutNumberSuffix(entry.name);
        // The index holds finitely many names, so a free number is always reached. The search
        // starts at 2 because the plain name counts as the first.
        for (int n = 2;; ++n) {
            std::u16string name = base + u" (" + Utf8ToWide(std::to_string(n)) + u")";
            key = LowerCaseW(name);
            if (index.find(key) == index.end()) {
                entry.name = std::move(name);
                index.emplace(std::move(key), std::move(entry));
                break;
            }
        }
    }
    // The entries were moved into the index, leaving emptied ones in the list, so it is cleared
    // and filled again from there.
    list.clear();
    for (auto& [key, entry] : index)
        list.push_back(std::move(entry));
    // The index yields its entries in order of folded name, and the stable sort keeps that order
    // for names the locale comparison treats as equal.
    std::stable_sort(list.begin(), list.end(), [](const TEnvAddress& a, const TEnvAddress& b) {
        return CompareLocaleIgnoreCaseW(a.name.c_str(), b.name.c_str()) < 0;
    });
}

bool WriteAddressBook(const std::u16string& fileName, const TEnvAddressList& list) {
    TStringList lines;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The separator goes between entries only, so an empty list writes no lines at all.
        if (i > 0)
            lines.AddWide(u"");
        lines.AddWide(list[i].name);
        TStringList address;
        address.SetWideText(list[i].address);
        for (int j = 0; j < address.Count(); ++j) {
            const std::u16string line = address.GetWide(j);
            // An empty line inside an address would read back as the end of the entry, and the
            // next line would become a name. A single space keeps the address in one piece.
            lines.AddWide(line.empty() ? u" " : line);
        }
    }
    try {
        lines.SaveToFile(fileName);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

bool SaveAddressBook(const std::u16string& fileName, const TEnvAddressList& list) {
    if (WriteAddressBook(fileName, list))
        return true;
    AddressBookMessage(Quoted(kUnwritableBook, fileName), mkError, ButtonBit(mbOK));
    return false;
}

bool LoadAddressBookForEditing(const std::u16string& fileName, TEnvAddressList& list) {
    // A missing book passes as an empty list, ready to be filled. Only an unreadable one stops the
    // caller, whose later save would otherwise replace contents it never saw.
    if (ReadAddressBook(fileName, list) != BookRead::Unreadable)
        return true;
    AddressBookMessage(Quoted(kUnreadableBook, fileName), mkError, ButtonBit(mbOK));
    return false;
}

// Numbers are tried from 1 upwards, so gaps are filled: with 1 and 3 present the result is number
// 2. The name is not reserved; the file comes into being only when something writes it.
std::u16string ProposeAddressBookName(const std::u16string& folder) {
    for (int n = 1;; ++n) {
        std::u16string name = u"My Address Book " + Utf8ToWide(std::to_string(n)) + u".txt";
        std::error_code error;
        if (!std::filesystem::exists(FsPath(folder + u"/" + name), error))
            return name;
    }
}

int AddressBookMessage(const std::u16string& text, std::uint8_t kind, std::uint16_t buttons,
                       std::uint8_t optionalMessage) {
    // The dialog takes its parameters from one shared record, so all four are set before it runs.
    MessageDlgInfo.Text = WideToUtf8(text);
    MessageDlgInfo.Kind = kind;
    MessageDlgInfo.Buttons = buttons;
    MessageDlgInfo.OptionalMessage = optionalMessage;
    const int result = RunMessageDlg();
    // Reset once the dialog has closed, so that a later message which does not set this field will
    // not show the optional message of this one.
    MessageDlgInfo.OptionalMessage = kNoOptionalMessage;
    return result;
}

void SetDialogCaption(TForm* form, const std::u16string& text) {
    form->Caption = text;
    form->SetTextW(text);
}

// The list is not checked again after the manager closes, so the result is false even if the user
// has just created a book there.
bool EnsureAddressBooksExist() {
    if (!ListAddressBooks().empty())
        return true;
    if (AddressBookMessage(Utf8ToWide(kNoBooksQuestion), mkConfirmation, ButtonBit(mbYes) | ButtonBit(mbNo)) == IDYES)
        ShowAddressBookManager();
    return false;
}

void OfferToAddAddress(const std::u16string& delivery) {
    const std::u16string address = WithoutTrailingBreaks(delivery);
    // An address of nothing but spaces and breaks is not worth offering, and no question is asked.
    if (address.find_first_not_of(u" \r\n") == std::u16string::npos)
        return;
    const std::u16string folded = LowerCaseW(address);
    // The result of the read is not needed here: a book that is missing or unreadable leaves the
    // entries empty and so matches nothing.
    for (const std::u16string& book : ListAddressBooks()) {
        TEnvAddressList entries;
        ReadAddressBook(book, entries);
        for (const TEnvAddress& entry : entries)
            if (LowerCaseW(entry.address) == folded)
                return;
    }
    if (AddressBookMessage(Quoted(kAbsentAddressQuestion, address), mkConfirmation, ButtonBit(mbYes) | ButtonBit(mbNo),
                           13) != IDYES)
        return;
    if (!EnsureAddressBooksExist())
        return;
    // The first address line is proposed as the name. An address of one line has no break, so find
    // returns npos and substr takes the whole text.
    std::u16string name = Cut(address.substr(0, address.find(u'\r')), kMaxAddrNameLength);
    std::u16string edited = address;
    std::u16string book;
    // EditAddress may change the name and the address and fills in the chosen book; a cancelled
    // dialog or no chosen book ends the offer with nothing written.
    if (!EditAddress(name, edited, &book, true) || book.empty())
        return;
    TEnvAddressList entries;
    // The book is read afresh just before the entry is added, and an unreadable one stops here,
    // before the save could replace it.
    if (!LoadAddressBookForEditing(book, entries))
        return;
    entries.push_back({name, edited});
    NormalizeAddressBook(entries);
    SaveAddressBook(book, entries);
}

// ---- The manager

const TClass TManageAddrBookFrmClass{"TManageAddrBookFrm", &TStdDlgFormClass,
                                     &CreateComponent<TManageAddrBookFrm>, {}, {}, {}};

TManageAddrBookFrm::TManageAddrBookFrm(TComponent* owner) : TStdDlgForm(owner) { SetHelpTopic(kAddrBookManagerHelp); }

void TManageAddrBookFrm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    FolderEdt = FindComponentAs<TEdit>(this, "FolderEdt");
    BooksLstBx = FindComponentAs<TListBox>(this, "BooksLstBx");
    ViewBtn = FindComponentAs<TButton>(this, "ViewBtn");
    NewBtn = FindComponentAs<TButton>(this, "NewBtn");
    EditBtn = FindComponentAs<TButton>(this, "EditBtn");
    DeleteBtn = FindComponentAs<TButton>(this, "DeleteBtn");
    NewBookDlg = FindComponentAs<TSaveDialog>(this, "NewBookDlg");
    // Handlers are attached only once every control has been found, which lets them and
    // RefreshBooks use the pointers without checking. With one absent, the dialog stays without
    // behaviour.
    if (!FolderEdt || !BooksLstBx || !ViewBtn || !NewBtn || !EditBtn || !DeleteBtn || !NewBookDlg)
        return;
    NewBookDlg->FolderKind = -1;
    ViewBtn->OnClick = [this](TObject*) {
        const std::u16string folder = AddressBooksFolder();
        std::error_code error;
        std::filesystem::create_directories(FsPath(folder), error);
        GetAddressBookServices().OpenFolder(folder);
    };
    NewBtn->OnClick = [this](TObject*) { NewBtnClick(); };
    EditBtn->OnClick = [this](TObject*) { EditBtnClick(); };
    DeleteBtn->OnClick = [this](TObject*) { DeleteBtnClick(); };
    BooksLstBx->OnDblClick = [this](TObject*) {
        // A double-click must follow the button's state: with no books the list shows only a
        // placeholder row.
        if (EditBtn->Enabled)
            EditBtnClick();
    };
    // Picks up books added or removed outside the dialog while another window was active.
    OnActivate = [this](TObject*) { RefreshBooks(); };
    RefreshBooks();
}

std::u16string TManageAddrBookFrm::SelectedBook() const {
    // Without books the list still has its placeholder row, which must not be taken for a book.
    // Otherwise row n of the list is element n of books_.
    if (!BooksLstBx || books_.empty())
        return {};
    const int index = BooksLstBx->GetItemIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= books_.size())
        return {};
    return books_[static_cast<std::size_t>(index)];
}

void TManageAddrBookFrm::RefreshBooks() {
    // Must come first: the selected row is looked up in the old books_, which is replaced below.
    const std::u16string selected = SelectedBook();
    const std::u16string folder = AddressBooksFolder();
    std::error_code error;
    std::filesystem::create_directories(FsPath(folder), error);
    FolderEdt->SetTextW(folder);
    books_ = ListAddressBooks();
    BooksLstBx->Items.BeginUpdate();
    BooksLstBx->Items.Clear();
    for (const std::u16string& book : books_)
        BooksLstBx->Items.AddWide(AddressBookName(book));
    if (books_.empty())
        BooksLstBx->Items.AddWide(u"(No Address Books available)");
    BooksLstBx->Items.EndUpdate();
    BooksLstBx->SetEnabled(!books_.empty());
    EditBtn->SetEnabled(!books_.empty());
    DeleteBtn->SetEnabled(!books_.empty());
    SelectBook(selected);
}

void TManageAddrBookFrm::SelectBook(const std::u16string& path) {
    if (books_.empty())
        return;
    // Matches by full path, since two books may show the same name. When the path is gone, as
    // after a deletion, or empty, the first book is selected.
    int index = 0;
    for (std::size_t i = 0; i < books_.size(); ++i)
        if (books_[i] == path)
            index = static_cast<int>(i);
    BooksLstBx->SetItemIndex(index);
}

void TManageAddrBookFrm::NewBtnClick() {
    const std::u16string folder = AddressBooksFolder();
    std::error_code error;
    std::filesystem::create_directories(FsPath(folder), error);
    NewBookDlg->InitialDir = folder;
    NewBookDlg->FileName = ProposeAddressBookName(folder);
    if (!NewBookDlg->Execute())
        return;
    std::u16string path = ExpandFileNameW(NewBookDlg->FileName);
    // Only ".txt" files are listed, so a book under another extension would never appear.
    // "Club.doc" becomes "Club.doc.txt".
    if (!HasFileExtW(path, ".txt"))
        path += u".txt";
    // Both paths are expanded so that they compare as text. The slash at the end keeps out a
    // neighbour such as "Address Books Old", which begins with the same characters; sub-folders
    // are accepted.
    const std::u16string prefix = ExpandFileNameW(folder) + u"/";
    if (path.compare(0, prefix.size(), prefix) != 0) {
        AddressBookMessage(Quoted(kOutsideFolder, folder), mkWarning, ButtonBit(mbOK));
        return;
    }
    // A file that already exists is neither emptied nor refused; it is simply selected in the list
    // below.
    if (!FileExistsW(path) && !WriteAddressBook(path, {})) {
        AddressBookMessage(Quoted(kUnwritableBook, path), mkError, ButtonBit(mbOK));
        return;
    }
    RefreshBooks();
    // RefreshBooks restores the former selection, so the new book is selected after it.
    SelectBook(path);
}

void TManageAddrBookFrm::EditBtnClick() {
    const std::u16string book = SelectedBook();
    if (book.empty())
        return;
    EditAddressBook(book);
    RefreshBooks();
}

void TManageAddrBookFrm::DeleteBtnClick() {
    const std::u16string book = SelectedBook();
    if (book.empty())
        return;
    if (AddressBookMessage(u"Are you sure that you want to delete the selected Address Book?", mkConfirmation,
                           ButtonBit(mbYes) | ButtonBit(mbNo)) != IDYES)
        return;
    std::error_code error;
    // remove returns false without an error when the file was already gone; this too is reported
    // as a failed deletion, and the refresh then takes the book off the list.
    if (!std::filesystem::remove(FsPath(book), error) || error)
        AddressBookMessage(Quoted("The Address Book \"%s\" could not be deleted.", book), mkError, ButtonBit(mbOK));
    RefreshBooks();
}

void ShowAddressBookManager() {
    RegisterStdControls();
    RegisterCommonDialogs();
    RegisterClass(TManageAddrBookFrmClass);
    // The form is created without an owner, so the unique_ptr is what destroys it after the modal
    // run, also when that ends by an exception.
    std::unique_ptr<TManageAddrBookFrm> dialog(CreateForm<TManageAddrBookFrm>(nullptr));
    dialog->RunModal();
}

}  // namespace layout
