// The open and save dialogs driven through their own modal loop: the list by filter, folders
// typed or set, multi-select answers and the bounded buffer, the save checks, and the hook
// with an extension panel.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "DialogTesting.h"
#include "platform/CommDlg.h"
#include "platform/nls/CodePages.h"
#include "platform/testing/DialogAnswers.h"
#include "platform/testing/Testing.h"

namespace dialog_tests {
namespace {

using testing_support::GuiHarness;

// Drives GetOpenFileNameW and GetSaveFileNameW over a small temporary folder tree. Each test
// adjusts the shared record, queues steps with gui.ScriptModal and makes the blocking call; the
// steps inject input and note what the dialog shows, and the assertions read the answer from the
// buffer and the record afterwards. Hook writes the messages it receives to a log that the tests
// filter or clear to isolate one event. Where several calls follow one another they reuse the same
// record, so values left by one call carry into the next unless reset.
std::u16string U16(const std::string& s) {
    return platform::nls::BytesToUtf16(CP_UTF8, s);
}

// Points at the running fixture's hookLog and is null between tests, when Hook ignores its
// messages.
std::vector<std::string>* g_hookLog = nullptr;

// A code not listed here is logged as "?", so it still takes up a line in the log.
const char* NoteName(UINT code) {
    if (code == CDN_INITDONE)
        return "INITDONE";
    if (code == CDN_SELCHANGE)
        return "SELCHANGE";
    if (code == CDN_FOLDERCHANGE)
        return "FOLDERCHANGE";
    if (code == CDN_TYPECHANGE)
        return "TYPECHANGE";
    if (code == CDN_FILEOK)
        return "FILEOK";
    return "?";
}

constexpr int kPanelEdit = 500;

// Its window is a child of the dialog, not the dialog itself, so the standard buttons are looked
// up through GetParent. Returning 0 leaves the default handling in place, which for CDN_FILEOK
// means the choice is accepted.
UINT_PTR Hook(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
    if (!g_hookLog)
        return 0;
    switch (msg) {
        case WM_INITDIALOG: {
            auto* ofn = reinterpret_cast<OPENFILENAMEW*>(lParam);
            g_hookLog->push_back("INITDIALOG " + std::to_string(ofn->lCustData));
            // A control of the caller's in the extension panel, right of the OK button.
            RECT ok;
            GetWindowRect(GetDlgItem(GetParent(hwnd), IDOK), &ok);
            // Maps the button's two corners into the hook window's coordinates, in which the new
            // edit is placed 20 pixels to the right of the button.
            MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&ok), 2);
            HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, ok.right + 20, 10,
                                        120, 22, hwnd, reinterpret_cast<HMENU>(kPanelEdit), nullptr, nullptr);
            (void)edit;
            break;
        }
        case WM_NOTIFY: {
            auto* note = reinterpret_cast<OFNOTIFYW*>(lParam);
            std::string line = NoteName(note->hdr.code);
            // The index is read from the record at the moment of the notification, so the log
            // would show a record updated too late.
            if (note->hdr.code == CDN_TYPECHANGE)
                line += " " + std::to_string(note->lpOFN->nFilterIndex);
            g_hookLog->push_back(line);
            break;
        }
        case WM_DESTROY: g_hookLog->push_back("DESTROY"); break;
        case WM_WINDOWPOSCHANGED: g_hookLog->push_back("WINDOWPOSCHANGED"); break;
    }
    return 0;
}

class FileDialogTest : public ::testing::Test {
protected:
    // Builds D with a subfolder, one file for each filter and a dot file, and beside it x for
    // moving to. The record starts in D with the RTF type chosen and the hook enabled.
    void SetUp() override {
        g_hookLog = &hookLog;
        namespace fs = std::filesystem;
        fs::create_directories(temp.Path() / "D" / "sub");
        fs::create_directories(temp.Path() / "x");
        temp.Write("D/a.rtf", "{\\rtf1}");
        temp.Write("D/b.doc", "doc");
        // It matches *.rtf, but the lists the tests expect leave it out.
        temp.Write("D/.hidden.rtf", "{\\rtf1}");
        temp.Write("x/c.rtf", "{\\rtf1}");
        folder = U16((temp.Path() / "D").string());
        // The buffer is 8 units longer than nMaxFile says and is filled with a marker value, so a
        // write past the stated end can be seen.
        buffer.assign(kBuffer + 8, static_cast<char16_t>(0xABCD));
        buffer[0] = 0;
        // Pairs of name and pattern, closed by an empty string: the literal's own NUL follows the
        // last one written. nFilterIndex counts the pairs from 1.
        ofn.lpstrFilter = u"RTF\0*.rtf\0All\0*\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = kBuffer;
        // The record keeps only a pointer, so the string is a member and lives as long as the
        // record.
        ofn.lpstrInitialDir = folder.c_str();
        ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLEHOOK;
        ofn.lpfnHook = Hook;
        ofn.lCustData = 7;
    }
    void TearDown() override { g_hookLog = nullptr; }

    // The dialog is the active window while a step runs, so the helpers built on this are of use
    // only inside steps.
    static HWND Frame() { return GetActiveWindow(); }
    static HWND Item(int id) { return GetDlgItem(Frame(), id); }
    static std::vector<std::string> ListItems() {
        std::vector<std::string> out;
        HWND list = Item(kFileDlgList);
        for (LRESULT i = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
            char16_t text[256] = {};
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            std::u16string t = text;
            // Narrows each UTF-16 unit to a char, which is enough for the ASCII names used here.
            out.emplace_back(t.begin(), t.end());
        }
        return out;
    }
    // Asks the list for the item's rectangle, so the click follows the list's own layout. With
    // shift the key is held round the click, which extends the selection from the item clicked
    // before.
    static void ClickItem(int index, bool shift = false) {
        HWND list = Item(kFileDlgList);
        RECT r;
        SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        if (shift)
            platform::user::InjectKey(VK_SHIFT, false);
        ClickAt(list, {r.left + 5, (r.top + r.bottom) / 2});
        if (shift)
            platform::user::InjectKey(VK_SHIFT, true);
    }
    static void FocusItem(int id) { SendMessageW(Frame(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE); }
    static std::u16string FolderPath() {
        char16_t path[1024] = {};
        SendMessageW(Frame(), CDM_GETFOLDERPATH, 1024, reinterpret_cast<LPARAM>(path));
        return path;
    }
    // Matches by prefix and keeps the log's order, so "INITDIALOG" also finds "INITDIALOG 7".
    std::vector<std::string> Only(std::initializer_list<std::string> kinds) const {
        std::vector<std::string> out;
        for (const auto& line : hookLog)
            for (const auto& k : kinds)
                if (line.rfind(k, 0) == 0)
                    out.push_back(line);
        return out;
    }
    // The answer in the buffer up to its NUL (several names: up to the double NUL), NULs shown
    // as "|".
    std::string Answer(bool several = false) const {
        std::string out;
        // Stops one short of the end so that looking at the next unit stays inside the buffer. A
        // folder F with a.rtf and b.rtf reads as "F|a.rtf|b.rtf|" with several set, and as "F|"
        // without.
        for (std::size_t i = 0; i + 1 < buffer.size(); ++i) {
            if (buffer[i] != 0) {
                out.push_back(static_cast<char>(buffer[i]));
                continue;
            }
            out.push_back('|');
            if (!several || buffer[i + 1] == 0)
                break;
        }
        return out;
    }
    std::string Path(const std::string& relative) const { return (temp.Path() / relative).string(); }

    static constexpr DWORD kBuffer = 16384;
    GuiHarness gui;
    testing_support::TempFolder temp;
    std::u16string folder;
    std::vector<char16_t> buffer;
    OPENFILENAMEW ofn;
    std::vector<std::string> hookLog;
};

TEST_F(FileDialogTest, TheFilterListsFoldersThenItsFilesAndATypedFolderMovesThere) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::vector<std::string> first, second;
    std::u16string moved;
    gui.ScriptModal({
        [&] {
            first = ListItems();
            FocusItem(kFileDlgTypeBox);
            // In the closed type box Down picks the next type at once, and the next step finds the
            // list refilled.
            Tap(VK_DOWN);
        },
        [&] {
            second = ListItems();
            // Drops the notifications from opening and from the type change, so the single
            // FOLDERCHANGE expected later belongs to the typed folder.
            hookLog.clear();
            Chord({VK_MENU, 'N'});
            // Taken relative to the folder on show, D, and not to the process's current directory,
            // so it leads to x beside D.
            TypeKeys(u"../x/");
            Tap(VK_RETURN);
        },
        [&] {
            moved = FolderPath();
            Tap(VK_ESCAPE);
        },
    });
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // The folder comes first and is not filtered. The dot file is missing although its extension
    // fits.
    EXPECT_EQ(first, (std::vector<std::string>{"sub", "a.rtf"}));
    EXPECT_EQ(second, (std::vector<std::string>{"sub", "a.rtf", "b.doc"}));
    EXPECT_EQ(moved, U16(Path("x")));
    EXPECT_EQ(Only({"FOLDERCHANGE"}), (std::vector<std::string>{"FOLDERCHANGE"}));
    EXPECT_EQ(ofn.nFilterIndex, 2u);  // the type change reached the record at once
    EXPECT_EQ(std::filesystem::current_path(), cwd);  // moving about never changes it
}

// Two clicks on item 0 in one step make the double click that opens sub. Alt+U then leads back to
// D, where the list again follows the RTF type.
TEST_F(FileDialogTest, DoubleClickEntersAFolderAndUpAndTheFolderBoxGoBack) {
    std::u16string inSub, afterUp, lastInBox;
    std::vector<std::string> subList;
    gui.ScriptModal({
        [&] { ClickItem(0), ClickItem(0); },  // sub
        [&] {
            inSub = FolderPath();
            HWND box = Item(kFileDlgFolderBox);
            LRESULT n = SendMessageW(box, CB_GETCOUNT, 0, 0);
            char16_t text[1024] = {};
            SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(SendMessageW(box, CB_GETCURSEL, 0, 0)),
                         reinterpret_cast<LPARAM>(text));
            // The folder box should list the current folder last and have it selected; otherwise
            // the text stays empty and the comparison with inSub fails.
            lastInBox = n > 0 && SendMessageW(box, CB_GETCURSEL, 0, 0) == n - 1 ? text : u"";
            Chord({VK_MENU, 'U'});
        },
        [&] {
            afterUp = FolderPath();
            subList = ListItems();
            Tap(VK_ESCAPE);
        },
    });
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(inSub, U16(Path("D/sub")));
    EXPECT_EQ(lastInBox, inSub);
    EXPECT_EQ(afterUp, U16(Path("D")));
    EXPECT_EQ(subList, (std::vector<std::string>{"sub", "a.rtf"}));
}

TEST_F(FileDialogTest, AWildcardFiltersTheListAndTheFolderBoxMovesToAnAncestor) {
    std::vector<std::string> filtered;
    std::u16string typed, above;
    gui.ScriptModal({
        [&] { TypeKeys(u"*.doc"), Tap(VK_RETURN); },
        [&] {
            filtered = ListItems();
            typed = TextOf(Item(kFileDlgNameBox));
            FocusItem(kFileDlgFolderBox);
            // The entry above D is its parent, the temporary folder itself, and choosing it moves
            // the dialog there.
            Tap(VK_UP);  // the folder above, in the closed box
        },
        [&] {
            above = FolderPath();
            Tap(VK_ESCAPE);
        },
    });
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    // The typed pattern takes the place of the chosen type: b.doc shows and a.rtf does not, though
    // the type is still RTF. Folders stay listed.
    EXPECT_EQ(filtered, (std::vector<std::string>{"sub", "b.doc"}));
    EXPECT_EQ(typed, u"*.doc");  // kept, as the pattern in use
    EXPECT_EQ(above, U16(temp.Path().string()));
}

TEST_F(FileDialogTest, MultiSelectAnswersTheFolderThenTheNames) {
    // A second RTF file makes the list sub, a.rtf, b.rtf, so the two clicks take items 1 and 2.
    temp.Write("D/b.rtf", "{\\rtf1}");
    ofn.Flags |= OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    gui.ScriptModal({
        [&] { ClickItem(1); },        // a.rtf (sub is item 0)
        [&] { ClickItem(2, true); },  // through b.rtf
        [&] { Tap(VK_RETURN); },
    });
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(Answer(true), Path("D") + "|a.rtf|b.rtf|");
    // The first name starts after the folder and its NUL: a folder of 6 characters gives offset 7.
    EXPECT_EQ(ofn.nFileOffset, Path("D").size() + 1);

    // One file alone comes back as its path.
    gui.ScriptModal({[&] { ClickItem(2); }, [&] { Tap(VK_RETURN); }});
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(Answer(), Path("D/b.rtf") + "|");
}

TEST_F(FileDialogTest, AnAnswerLongerThanTheBufferWritesNothingPastIt) {
    // Only the stated size shrinks; the vector keeps its length, so everything from index 10 on
    // must still hold the marker.
    ofn.nMaxFile = 10;
    gui.ScriptModal({[&] { TypeKeys(u"a.rtf"), Tap(VK_RETURN); }});
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    for (std::size_t i = 10; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xABCD) << i;

    // An initial name without its NUL inside the buffer is refused before any window.
    std::fill(buffer.begin(), buffer.begin() + 10, u'n');
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_INVALIDFILENAME);
}

TEST_F(FileDialogTest, SaveAsksBeforeReplacingAndAddsTheDefaultExtension) {
    // Answers the one message box with No and records its text and type for the checks below.
    testing_support::MessageBoxAnswers asked({IDNO});
    // Leaves out OFN_ENABLEHOOK, so Hook takes no part in this test.
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    ofn.lpstrDefExt = u"rtf";
    bool stillOpen = false;
    gui.ScriptModal({
        [&] { TypeKeys(u"a"), Tap(VK_RETURN); },  // a.rtf exists: No keeps the dialog
        [&] {
            stillOpen = IsWindowVisible(Frame()) && Item(kFileDlgNameBox);
            // The refused name is still in the box, so it is cleared before the next one is typed.
            SetWindowTextW(Item(kFileDlgNameBox), u"");
            TypeKeys(u"report"), Tap(VK_RETURN);
        },
    });
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_TRUE(stillOpen);
    // One question only: a.rtf exists, while report.rtf is new and is accepted without asking.
    ASSERT_EQ(asked.Calls().size(), 1u);
    EXPECT_NE(asked.Calls()[0].text.find(u"a.rtf\" already exists"), std::u16string::npos);
    EXPECT_EQ(asked.Calls()[0].type & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(Answer(), Path("D/report.rtf") + "|");
    EXPECT_FALSE(ofn.Flags & OFN_EXTENSIONDIFFERENT);
    // nFileExtension is the index of the first character after the dot, here the r of rtf.
    EXPECT_EQ(buffer[ofn.nFileExtension], u'r');

    gui.ScriptModal({[&] { TypeKeys(u"report.txt"), Tap(VK_RETURN); }});
    // The buffer also supplies the initial name, so the previous answer has to be emptied before
    // the next call.
    buffer[0] = 0;
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(Answer(), Path("D/report.txt") + "|");
    // The typed extension is kept as it is, and the flag reports that it differs from the default,
    // rtf.
    EXPECT_TRUE(ofn.Flags & OFN_EXTENSIONDIFFERENT);

    // The hook's CDM_SETDEFEXT changes the extension added.
    gui.ScriptModal({[&] {
        SendMessageW(Frame(), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(u"txt"));
        TypeKeys(u"notes"), Tap(VK_RETURN);
    }});
    buffer[0] = 0;
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(Answer(), Path("D/notes.txt") + "|");
    // The call before left this flag set in the same record. It must be cleared now, because txt
    // has become the default.
    EXPECT_FALSE(ofn.Flags & OFN_EXTENSIONDIFFERENT);

    // A type chosen in the dialog gives its own extension; a type of every file keeps the last.
    ofn.lpstrFilter = u"RTF\0*.rtf\0Word\0*.docx;*.doc\0All\0*.*\0";
    // One Down reaches Word, whose first pattern gives docx. Two pass over Word to All, where *.*
    // names no extension, so the record's rtf is used; the txt set by message lasted for its own
    // dialog only.
    for (const auto& [downs, expected] : {std::pair{1, "D/memo.docx"}, std::pair{2, "D/memo.rtf"}}) {
        // The init-capture makes a copy, because in C++17 a lambda cannot capture a structured
        // binding by name.
        gui.ScriptModal({[&, downs = downs] {
            FocusItem(kFileDlgTypeBox);
            for (int i = 0; i < downs; ++i)
                Tap(VK_DOWN);
            Chord({VK_MENU, 'N'});
            TypeKeys(u"memo"), Tap(VK_RETURN);
        }});
        // The dialog writes the chosen type back to the record, so the index is reset for the next
        // round to count its Downs from RTF.
        ofn.nFilterIndex = 1;
        buffer[0] = 0;
        ASSERT_TRUE(GetSaveFileNameW(&ofn));
        EXPECT_EQ(Answer(), Path(expected) + "|");
    }
    // The type the dialog opens with counts as chosen: Save As of a Word document, its type
    // already in the box, adds ".docx" to a bare name, not the default extension.
    ofn.nFilterIndex = 2;
    gui.ScriptModal({[&] { TypeKeys(u"letter"), Tap(VK_RETURN); }});
    buffer[0] = 0;
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(Answer(), Path("D/letter.docx") + "|");
}

TEST_F(FileDialogTest, AnExtensionPanelGrowsTheDialogAndItsControlsTakeInput) {
    // Registers the panel's size under the name that lpTemplateName gives below; a name without a
    // registered size is refused, as the last test shows.
    platform::SetExtensionPanelSize(u"PANEL", 160, 40);
    ofn.Flags |= OFN_ENABLETEMPLATE;
    ofn.lpTemplateName = u"PANEL";
    RECT client{}, part{};
    std::u16string typed, picked;
    std::vector<std::string> beforeSet;
    std::u16string afterSet;
    gui.ScriptModal({
        [&] {
            GetClientRect(Frame(), &client);
            HWND partWindow = GuiHarness::FindControl(Frame(), kFileDlgStandardPart);
            GetWindowRect(partWindow, &part);
            MapWindowPoints(nullptr, Frame(), reinterpret_cast<POINT*>(&part), 2);
            // The edit is a child of the hook's window and not of the frame, so GetDlgItem on the
            // frame would not find it. The click gives it the focus for the typing that follows.
            ClickControl(GuiHarness::FindControl(Frame(), kPanelEdit));
            TypeKeys(u"hey");
        },
        [&] {
            typed = TextOf(GuiHarness::FindControl(Frame(), kPanelEdit));
            ClickItem(1);
        },
        [&] {
            char16_t path[261] = {};
            SendMessageW(GetParent(GuiHarness::FindControl(Frame(), kPanelEdit)) == Frame() ? Frame() : Frame(),
                         CDM_GETFILEPATH, 261, reinterpret_cast<LPARAM>(path));
            picked = path;
            // A copy of the log up to here, so that what SetFolder and closing add can be counted
            // apart.
            beforeSet = hookLog;
            // Takes the hook's window, the edit's parent, and a folder relative to the one on
            // show. The move is complete on return, as the path is read at once.
            EXPECT_TRUE(platform::SetFolder(GetParent(GuiHarness::FindControl(Frame(), kPanelEdit)), u"sub"));
            afterSet = FolderPath();
            Tap(VK_ESCAPE);
        },
    });
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(part.left, 0);
    EXPECT_EQ(part.top, 0);
    // The standard part keeps its place at the top left, so the panel's 160 by 40 appears as extra
    // client area to the right and below.
    EXPECT_EQ(client.right - part.right, 160);
    EXPECT_EQ(client.bottom - part.bottom, 40);
    EXPECT_EQ(typed, u"hey");
    // The message returns the selected name joined to the current folder.
    EXPECT_EQ(picked, U16(Path("D/a.rtf")));
    EXPECT_EQ(afterSet, U16(Path("D/sub")));
    EXPECT_EQ(Only({"INITDIALOG", "INITDONE", "DESTROY"}),
              (std::vector<std::string>{"INITDIALOG 7", "INITDONE", "DESTROY"}));
    EXPECT_EQ(hookLog.size() - beforeSet.size(), 2u);  // FOLDERCHANGE, then DESTROY
    EXPECT_EQ(hookLog[beforeSet.size()], "FOLDERCHANGE");
}

TEST_F(FileDialogTest, ASizableDialogLaysItsPartOutAgainAndReturnsReadOnly) {
    // Without OFN_HIDEREADONLY the dialog offers its read-only box, which Alt+R checks further
    // down.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_ENABLEHOOK;
    RECT okBefore{}, okAfter{}, listBefore{}, listAfter{};
    bool hookMoved = false;
    gui.ScriptModal({
        [&] {
            GetWindowRect(Item(IDOK), &okBefore);
            GetWindowRect(Item(kFileDlgList), &listBefore);
            RECT frame;
            GetWindowRect(Frame(), &frame);
            // Cleared so that a WINDOWPOSCHANGED from opening the dialog is not taken for one
            // caused by the resize.
            hookLog.clear();
            MoveWindow(Frame(), frame.left, frame.top, frame.right - frame.left + 100, frame.bottom - frame.top + 50, TRUE);
        },
        [&] {
            GetWindowRect(Item(IDOK), &okAfter);
            GetWindowRect(Item(kFileDlgList), &listAfter);
            hookMoved = std::find(hookLog.begin(), hookLog.end(), "WINDOWPOSCHANGED") != hookLog.end();
            Chord({VK_MENU, 'R'});
        },
        [&] { Chord({VK_MENU, 'N'}), TypeKeys(u"a.rtf"), Tap(VK_RETURN); },
    });
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    // OK keeps its distance from the bottom right corner, so it moves by the 100 and 50 the frame
    // grew, while the list takes up the same amounts as size.
    EXPECT_EQ(okAfter.left - okBefore.left, 100);
    EXPECT_EQ(okAfter.top - okBefore.top, 50);
    EXPECT_EQ(listAfter.right - listAfter.left, listBefore.right - listBefore.left + 100);
    EXPECT_EQ(listAfter.bottom - listAfter.top, listBefore.bottom - listBefore.top + 50);
    EXPECT_TRUE(hookMoved);
    EXPECT_TRUE(ofn.Flags & OFN_READONLY);
    EXPECT_EQ(Answer(), Path("D/a.rtf") + "|");
}

TEST_F(FileDialogTest, RefusalsBeforeAnyWindowAndTheInterceptor) {
    ofn.Flags |= OFN_ENABLETEMPLATE;
    // No panel size is registered under this name, so the call fails before a window opens and
    // needs no script.
    ofn.lpTemplateName = u"NO SUCH PANEL";
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);

    // From here the calls take their answers from this list, where an empty one means cancel. The
    // unknown template is still set in the record, yet the first call succeeds, so the answer is
    // used ahead of the template lookup.
    testing_support::FileDialogAnswers answers({u"/tmp/answer.rtf", std::nullopt});
    ofn.lpstrTitle = u"Save Picture As";
    EXPECT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(Answer(), "/tmp/answer.rtf|");
    // "/tmp/" has 5 characters, so the name starts at index 5.
    EXPECT_EQ(ofn.nFileOffset, 5);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    // The cancel also clears the error left by the refused template.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    ASSERT_EQ(answers.Calls().size(), 2u);
    EXPECT_TRUE(answers.Calls()[0].save);
    EXPECT_EQ(answers.Calls()[0].title, u"Save Picture As");
    EXPECT_FALSE(answers.Calls()[1].save);
}

}  // namespace
}  // namespace dialog_tests
