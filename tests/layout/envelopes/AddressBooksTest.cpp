// Address books: reading and normalising, safe writing, the manager, the editor and the
// single-address form, driven as a user would.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../framework/ShownMainForm.h"
#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "layout/envelopes/EditAddr.h"
#include "layout/envelopes/EditAddrBook.h"
#include "layout/envelopes/ManageAddrBooks.h"
#include "platform/CommDlg.h"
#include "platform/Controls.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/Testing.h"

namespace {

using namespace layout;
using testing_support::DialogDriver;
using testing_support::FormDriver;
using testing_support::PlatformDialogDriver;
namespace fs = std::filesystem;

// Places the user's files in a folder the test chooses and notes the folders it is asked to open
// instead of opening them, always reporting success.
class RecordingServices : public AddressBookServices {
public:
    explicit RecordingServices(std::u16string folder) : folder_(std::move(folder)) {}
    std::u16string UserFilesFolder() override { return folder_; }
    bool OpenFolder(const std::u16string& folder) override {
        opened.push_back(folder);
        return true;
    }
    std::vector<std::u16string> opened;

private:
    std::u16string folder_;
};

// While alive, files written by this process may hold only a few bytes, as on a full disk.
class TinyFileLimit {
public:
    // Going over the limit raises SIGXFSZ, which by default ends the process; ignored, it lets the
    // write fail with an error instead. The signal is therefore silenced before the limit drops,
    // and the destructor undoes the two in reverse. The hard limit stays as it was, since an
    // ordinary process could not raise it again. The limit holds for the whole process, so keep
    // the object's scope small.
    TinyFileLimit() {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = {8, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~TinyFileLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

// Chooses a combo box item and ends the choice as the drop-down list does when it closes.
void ChooseInCombo(FormDriver& f, const std::string& name, const std::u16string& text) {
    // Selecting the item is not enough for the form: it acts on the CBN_SELENDOK notification,
    // which a list closed by a user sends to the parent. Pumping afterwards handles what that
    // posted before the test reads the form.
    f.Choose(name, text);
    HWND combo = f.FindAs<TComboBox>(name)->Handle();
    SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(combo));
    testing_support::PumpApp();
}

class AddressBooksTest : public ::testing::Test, protected app_tests::ShownMainForm {
protected:
    // The services are set once the main form is up and withdrawn before it closes, so they are in
    // place for the whole body of a test.
    void SetUp() override {
        ShowMainForm();
        SetAddressBookServices(&services);
    }
    void TearDown() override {
        SetAddressBookServices(nullptr);
        CloseMainForm();
    }
    // The folder does not exist until a test or the code under test creates it. Book("") yields
    // this path with a trailing slash, which some checks cut off.
    std::string Books() const { return temp.Path().string() + "/Address Books"; }
    std::u16string Book(const std::string& name) const { return Utf8ToWide(Books() + "/" + name); }
    // Creating the parent folder first lets a name include a sub-folder, such as "Sub/Work.txt".
    std::u16string WriteBook(const std::string& name, const std::string& text) const {
        fs::create_directories(fs::path(Books() + "/" + name).parent_path());
        testing_support::WriteFile(Books() + "/" + name, text);
        return Book(name);
    }

    // Must stay declared before the services, whose initialiser reads its path.
    testing_support::TempFolder temp;
    RecordingServices services{Utf8ToWide(temp.Path().string())};
};

TEST_F(AddressBooksTest, ReadingNormalisesNamesAndKeepsEmptyAddressLines) {
    // In the first case the second Smith takes the name "Smith (2)", so the entry that has that
    // name in the file moves on to "Smith (3)". In the second, two entries equal but for case
    // become one with the first spelling, and the extra blank line between them adds nothing. The
    // third shows that bare line feeds are accepted too. The cuts are at 128 characters for a name
    // and 512 for an address.
    const struct {
        const char* name;
        std::string file;
        TEnvAddressList expected;
    } cases[] = {
        {"clashing names are numbered",
         "Smith\r\n1 Elm St\r\n\r\nSmith\r\n2 Oak St\r\n\r\nSmith (2)\r\n3 Ash St\r\n",
         {{u"Smith", u"1 Elm St"}, {u"Smith (2)", u"2 Oak St"}, {u"Smith (3)", u"3 Ash St"}}},
        {"same name and address in another case collapse",
         "jones\r\n5 High St\r\n\r\n\r\nJones\r\n5 HIGH ST\r\n",
         {{u"jones", u"5 High St"}}},
        {"entries sort without regard to case; a name without address is dropped",
         "beta\nb\n\nAlpha\na\n\nLonely\n",
         {{u"Alpha", u"a"}, {u"beta", u"b"}}},
        {"long names and addresses are cut",
         std::string(200, 'n') + "\n" + std::string(600, 'a') + "\n",
         {{std::u16string(128, u'n'), std::u16string(512, u'a')}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TEnvAddressList list;
        ASSERT_EQ(ReadAddressBook(WriteBook("Case.txt", c.file), list), BookRead::Ok);
        EXPECT_EQ(list, c.expected);
    }

    // An address line meant to be empty is written as one space and reads back the same.
    const TEnvAddressList written = {{u"M\u00FCller", u"Hauptstra\u00DFe 1\r\n \r\nBerlin"}};
    // A blank line separates entries in the file, so a truly empty address line would end the
    // address early; the single space keeps it part of the entry.
    ASSERT_TRUE(WriteAddressBook(Book("Round.txt"), written));
    // The file opens with a UTF-8 byte order mark, and its last line has no line break. The
    // literals are split because a hex escape takes in the hex digits after it: the "e" would
    // otherwise join 9F.
    EXPECT_EQ(testing_support::ReadFile(Books() + "/Round.txt"),
              std::string("\xEF\xBB\xBF") + "M\xC3\xBC" "ller\r\nHauptstra\xC3\x9F" "e 1\r\n \r\nBerlin");
    TEnvAddressList read;
    ASSERT_EQ(ReadAddressBook(Book("Round.txt"), read), BookRead::Ok);
    EXPECT_EQ(read, written);
    EXPECT_EQ(SpaceEmptyLines(u"a\r\n\r\n\r\nb"), u"a\r\n \r\n \r\nb");
}

TEST_F(AddressBooksTest, MissingIsEmptyUnreadableIsNotAndAFailedWriteKeepsTheOldBook) {
    // Filled beforehand, so that the check for an empty list proves that reading a missing book
    // clears it.
    TEnvAddressList list{{u"x", u"y"}};
    EXPECT_EQ(ReadAddressBook(Book("None.txt"), list), BookRead::Missing);
    EXPECT_TRUE(list.empty());
    // A folder with a book's name is there but cannot be read as a file, which must not pass for a
    // missing, and so empty, book.
    fs::create_directories(Books() + "/Folder.txt");
    EXPECT_EQ(ReadAddressBook(Book("Folder.txt"), list), BookRead::Unreadable);
    EXPECT_FALSE(WriteAddressBook(Book("Folder.txt"), {{u"a", u"b"}}));

    const std::string old = "Smith\r\n1 Elm St\r\n";
    const std::u16string book = WriteBook("Old.txt", old);
    {
        // The entry is longer than the 8 bytes allowed, so writing stops partway. The old text
        // must survive that, which rules out truncating the book before the new text is complete.
        // The block ends the limit before further books are written.
        TinyFileLimit full;
        EXPECT_FALSE(WriteAddressBook(book, {{u"Someone", u"Somewhere far away"}}));
    }
    EXPECT_EQ(testing_support::ReadFile(Books() + "/Old.txt"), old);

    // Books in sub-folders are listed by file name; other files are not.
    WriteBook("Sub/Work.txt", "");
    WriteBook("notes.csv", "");
    std::vector<std::u16string> names;
    for (const std::u16string& path : ListAddressBooks())
        names.push_back(AddressBookName(path));
    // "Folder.txt" is absent although its name fits, as it is a folder; "Work" is listed although
    // its file is empty.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Old", u"Work"}));
}

TEST_F(AddressBooksTest, ManagerCreatesBooksInItsFolderOnly) {
    // The manager is modal and does not return until closed, so its steps and answers are queued
    // here first and run inside the call near the end. Dialogs opened from within are likewise
    // registered before the click that opens them.
    DialogDriver driver;
    driver.AnswerMessageDialogs({mrOk});
    driver.OnModal("Address Books", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("FolderEdt"), Book("").substr(0, Book("").size() - 1));
        // The notice is itself a row of the list, so the buttons must go by the books and not by
        // the number of rows.
        EXPECT_EQ(f.FindAs<TListBox>("BooksLstBx")->Items.GetWide(0), u"(No Address Books available)");
        EXPECT_FALSE(f.IsEnabled("EditBtn"));
        EXPECT_FALSE(f.IsEnabled("DeleteBtn"));
        SendMessageW(f.Form()->Handle(), WM_HELP, 0, 0);
        EXPECT_EQ(driver.HelpTopics(), std::vector<int>{36500});
        f.Click("ViewBtn");
        EXPECT_EQ(services.opened, std::vector<std::u16string>{Book("").substr(0, Book("").size() - 1)});

        // A name outside the folder is refused and nothing is made.
        driver.OnPlatformDialog("Create New Address Book", [&](PlatformDialogDriver& d) {
            EXPECT_EQ(d.ReadText(kFileDlgNameBox), u"My Address Book 1.txt");
            d.TypeFileName(Utf8ToWide(temp.Path().string() + "/Elsewhere.txt"));
            d.PressOk();
        });
        f.Click("NewBtn");
        EXPECT_FALSE(fs::exists(temp.Path() / "Elsewhere.txt"));

        // The proposed name takes the smallest free number; the extension is added.
        WriteBook("My Address Book 1.txt", "");
        // The file was written without the form's knowledge, so its list has to be read again.
        static_cast<TManageAddrBookFrm*>(f.Form())->RefreshBooks();
        driver.OnPlatformDialog("Create New Address Book", [&](PlatformDialogDriver& d) {
            EXPECT_EQ(d.ReadText(kFileDlgNameBox), u"My Address Book 2.txt");
            d.TypeFileName(u"Friends");
            d.PressOk();
        });
        f.Click("NewBtn");
        EXPECT_TRUE(f.IsEnabled("EditBtn"));
        EXPECT_EQ(f.FindAs<TListBox>("BooksLstBx")->GetSelectedTextW(), u"Friends");
        f.PressCancel();
    });
    ShowAddressBookManager();
    EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text,
              "All Address Books should be saved to their assigned folder:\r\"" + Books() + "\"");
    // Creating a book takes effect at once: the file remains although the manager was left with
    // Cancel. It is truly empty, without even a byte order mark.
    EXPECT_TRUE(fs::is_regular_file(Books() + "/Friends.txt"));
    EXPECT_EQ(fs::file_size(Books() + "/Friends.txt"), 0u);
}

TEST_F(AddressBooksTest, EditingWritesTheBookOrSaysWhyNotAndKeepsIt) {
    // An unreadable book is reported and never opened for editing.
    fs::create_directories(Books() + "/Broken.txt");
    DialogDriver driver;
    driver.AnswerMessageDialogs({mrOk});
    EXPECT_FALSE(EditAddressBook(Book("Broken.txt")));
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_NE(driver.MessageDialogs()[0].Text.find("cannot be read"), std::string::npos);

    const std::string old = "Smith\r\n1 Elm St\r\n";
    const std::u16string book = WriteBook("Home.txt", old);
    // Three answers are for the blank values in the new entry and one for the failed save. With
    // the message about the broken book that makes the five counted below, at indexes 0, 1 to 3,
    // and 4.
    driver.AnswerMessageDialogs({mrOk, mrOk, mrOk, mrOk});
    driver.OnModal("Edit Address Book - Home", [&](FormDriver& f) {
        EXPECT_TRUE(f.IsVisible("HintLbl"));
        EXPECT_EQ(f.ReadText("SelAddrMemo"), u"1 Elm St");
        // A new entry needs a name and an address.
        driver.OnModal("New Address", [&](FormDriver& a) {
            EXPECT_FALSE(a.IsVisible("BookCmbBx"));
            a.PressOk();  // blank: told so, stays open
            a.SetText("NameEdt", u"Brown");
            a.PressOk();
            // A lone line break counts as a blank address, so this is the third refusal.
            a.SetText("AddrMemo", u"\r");
            a.PressOk();
            a.SetText("AddrMemo", u"9 Mill Rd\r\rLeeds");
            a.PressOk();
        });
        f.Click("NewBtn");
        // The bare carriage returns have become full line breaks, and the empty middle line holds
        // a space, as the file format needs.
        EXPECT_EQ(f.ReadText("SelAddrMemo"), u"9 Mill Rd\r\n \r\nLeeds");
        {
            // The disk is full: the error shows and the dialog stays open.
            TinyFileLimit full;
            f.PressOk();
        }
        // The failed save left the book as it was and the dialog open with its edits, so the
        // second OK, now without the limit, can save them.
        EXPECT_EQ(testing_support::ReadFile(Books() + "/Home.txt"), old);
        f.PressOk();
    });
    EXPECT_TRUE(EditAddressBook(book));
    EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
    ASSERT_EQ(driver.MessageDialogs().size(), 5u);
    for (int i : {1, 2, 3})
        EXPECT_EQ(driver.MessageDialogs()[i].Text, "This value cannot be blank.");
    EXPECT_NE(driver.MessageDialogs()[4].Text.find("could not be saved"), std::string::npos);
    // The new entry is sorted in before Smith. This ASCII-only book starts without the byte order
    // mark that the one with umlauts gets.
    EXPECT_EQ(testing_support::ReadFile(Books() + "/Home.txt"),
              std::string("Brown\r\n9 Mill Rd\r\n \r\nLeeds\r\n\r\nSmith\r\n1 Elm St"));
}

TEST_F(AddressBooksTest, ChoosingAddressesRemembersTheBookAndASingleName) {
    WriteBook("Home.txt", "Ann\r\nA St\r\n\r\nBob\r\nB St\r\n\r\nCy\r\nC St\r\n");
    WriteBook("Work.txt", "Dee\r\nD St\r\n");
    // The book is remembered by its path below the user's files folder, and the dialog opens on
    // it, hence Dee's address first.
    services.Options().LastAddrBook = u"Address Books/Work.txt";
    DialogDriver driver;
    driver.OnModal("Choose Address From Address Book", [&](FormDriver& f) {
        EXPECT_FALSE(f.IsVisible("NewBtn"));
        EXPECT_FALSE(f.IsVisible("HintLbl"));
        EXPECT_TRUE(f.IsVisible("ManageBtn"));
        EXPECT_EQ(f.ReadText("SelAddrMemo"), u"D St");
        ChooseInCombo(f, "BookCmbBx", u"Home");
        f.Choose("AddrLstBx", u"Bob");
        f.PressOk();
    });
    TEnvAddressList chosen;
    ASSERT_TRUE(ChooseAddresses({}, chosen, false));
    EXPECT_EQ(chosen, (TEnvAddressList{{u"Bob", u"B St"}}));
    // Accepting the dialog stores the book switched to and, as a single address was chosen, its
    // name.
    EXPECT_EQ(services.Options().LastAddrBook, u"Address Books/Home.txt");
    EXPECT_EQ(services.Options().LastAddr, u"Bob");

    driver.OnModal("Choose Addresses", [&](FormDriver& f) {
        f.FindAs<TWinControl>("AddrLstBx")->TakeFocus();
        // The key goes to the focused control, so the list takes the focus first; Ctrl+A then
        // selects its entries. With several selected there is no one address to show, and the memo
        // is empty.
        f.PressKey('A', false, true);
        EXPECT_EQ(f.ReadText("SelAddrMemo"), u"");
        f.PressOk();
    });
    chosen.clear();
    ASSERT_TRUE(ChooseAddresses({}, chosen, true));
    // Three entries, not Work's one, show that the second dialog opened on the book remembered
    // from the first.
    EXPECT_EQ(chosen.size(), 3u);
    EXPECT_EQ(driver.Failures(), std::vector<std::string>{});
}

}  // namespace
