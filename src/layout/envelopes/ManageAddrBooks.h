// Address books: plain text files under "<user files>/Address Books" that hold the names and
// addresses envelopes are addressed from. Reading, normalising and safe writing of one book, the
// list of books, the "Envelopes" settings they share with the envelope dialog, the services the
// dialogs need of the program above the layout, and the manager dialog.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TButton;
class TEdit;
class TListBox;
class TSaveDialog;

namespace layout {

struct TEnvAddress {
    std::u16string name;     // at most 128 characters
    std::u16string address;  // at most 512 characters, lines separated by CR LF
    bool operator==(const TEnvAddress&) const = default;
};
using TEnvAddressList = std::vector<TEnvAddress>;

inline constexpr std::size_t kMaxAddrNameLength = 128;
inline constexpr std::size_t kMaxAddressLength = 512;
inline constexpr int kAddrBookManagerHelp = 36500;

// Settings of section "Envelopes", held by the program's options.
struct EnvelopeOptions {
    std::u16string LastAddrBook;  // relative to the user files folder
    std::u16string LastAddr;
    std::u16string CSVNames;  // one field name a line
    std::u16string RetAddr;   // lines separated by CR LF
    std::string CSVTemplate;
    std::string AddrFont;
    std::array<std::uint8_t, 3> Flags{0, 5, 0};  // omit return address, feed method, face up
    std::int32_t Width = 9360, Height = 5220;
    std::int32_t DALeft = 4000, DATop = 5000, RALeft = 1000, RATop = 1000;
};

// What address books and envelopes need of the program above the layout. Start-up installs the
// program's own; the defaults keep the settings in memory and serve tests.
class AddressBookServices {
public:
    virtual ~AddressBookServices() = default;
    // The user files folder (no trailing separator); the default asks the document services.
    virtual std::u16string UserFilesFolder();
    // The live "Envelopes" settings, and storing them.
    virtual EnvelopeOptions& Options() { return options_; }
    virtual void SaveOptions() {}
    // Opens a folder in the desktop's file manager; false when that failed.
    virtual bool OpenFolder(const std::u16string& folder);
    // The help of a dialog's help context.
    virtual void ShowHelp(int context) {}

private:
    EnvelopeOptions options_;
};
// Not owned; null restores the defaults.
void SetAddressBookServices(AddressBookServices* services);
AddressBookServices& GetAddressBookServices();

// "<user files>/Address Books" (no trailing separator).
std::u16string AddressBooksFolder();
// The "*.txt" files of the folder and its sub-folders, full paths, ordered by book name.
std::vector<std::u16string> ListAddressBooks();
// A book's display name: its file name without folder and extension.
std::u16string AddressBookName(const std::u16string& fileName);

enum class BookRead { Ok, Missing, Unreadable };
// Reads and normalises a book into list. A missing book is empty; one that exists but cannot be
// read leaves list empty and says so, so that no caller takes it for an empty book.
BookRead ReadAddressBook(const std::u16string& fileName, TEnvAddressList& list);
// Sorts by name without regard to case, drops entries equal in name and address (ignoring case)
// and numbers clashing names " (2)", " (3)" ...
void NormalizeAddressBook(TEnvAddressList& list);
// Writes the book through a temporary file that replaces it only when complete; false, with the
// old file untouched, when that failed.
bool WriteAddressBook(const std::u16string& fileName, const TEnvAddressList& list);
// The same with the error shown to the user.
bool SaveAddressBook(const std::u16string& fileName, const TEnvAddressList& list);
// Reads a book for editing: an unreadable one is reported and false returned.
bool LoadAddressBookForEditing(const std::u16string& fileName, TEnvAddressList& list);

// "My Address Book %d.txt" with the smallest number not in use in the folder.
std::u16string ProposeAddressBookName(const std::u16string& folder);

// The program's message box (kind and buttons of the message dialog); the modal result.
int AddressBookMessage(const std::u16string& text, std::uint8_t kind, std::uint16_t buttons,
                       std::uint8_t optionalMessage = 255);

// Sets a dialog's caption, as the form's Caption and its window's text.
void SetDialogCaption(TForm* form, const std::u16string& text);

// True when a book exists; otherwise offers the manager and returns false.
bool EnsureAddressBooksExist();
// The manager dialog.
void ShowAddressBookManager();
// After an envelope for one addressee: when no book holds the address (ignoring case), asks
// whether to add it and, on Yes, to which book and under which name.
void OfferToAddAddress(const std::u16string& address);

extern const TClass TManageAddrBookFrmClass;

class TManageAddrBookFrm : public TStdDlgForm {
public:
    explicit TManageAddrBookFrm(TComponent* owner);
    const TClass* ClassType() const override { return &TManageAddrBookFrmClass; }

    // Creates the folder, lists its books again and keeps the selection by name.
    void RefreshBooks();
    // The full path of the selected book, empty without one.
    std::u16string SelectedBook() const;

    TEdit* FolderEdt = nullptr;
    TListBox* BooksLstBx = nullptr;
    TButton* ViewBtn = nullptr;
    TButton* NewBtn = nullptr;
    TButton* EditBtn = nullptr;
    TButton* DeleteBtn = nullptr;
    TSaveDialog* NewBookDlg = nullptr;

protected:
    void ResourcesRead() override;

private:
    void SelectBook(const std::u16string& name);
    void NewBtnClick();
    void EditBtnClick();
    void DeleteBtnClick();

    std::vector<std::u16string> books_;
};

}  // namespace layout
