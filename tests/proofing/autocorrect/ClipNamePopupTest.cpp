/*
 * Follows a typed clip name from the asterisks in the text to the inserted clip. FindClipTrigger
 * yields a search mode and a name, TClipNameList fills its items through the installed
 * ClipLibraryAccess, and the popup functions show that list for the text before the cursor and
 * insert, preview or cancel. The fixture supplies a library over a temporary folder, and a stub
 * shell stands in for document insertion. The library, shell port, preview callback, popup and
 * ClipLibFlags are shared by the whole process, so tests that change them put them back before
 * they end.
 */
#include "proofing/autocorrect/ClipNamePopup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "../../files/FileFlowTestSupport.h"
#include "commands/CommandPorts.h"
#include "editing/EditingEntry.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "framework/forms/Forms.h"
#include "framework/graphics/Bitmaps.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "platform/Keyboard.h"
#include "proofing/autocorrect/PowerType.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/settings/Options.h"

namespace {

using namespace proofing;
namespace fs = std::filesystem;

// Works one UTF-16 unit at a time, so the length stays the same and SearchClipLibrary can compare
// the first wanted.size() units of both names.
std::u16string Lower(std::u16string text) {
    for (char16_t& c : text)
        c = LowerCaseCharW(c);
    return text;
}

// A clip library over a temporary folder, searched straight from the disk.
class FolderLibrary : public ClipLibraryAccess {
public:
    explicit FolderLibrary(fs::path root) : root_(std::move(root)) {}
    void PrepareForSearch() override { ++prepared; }
    // Mode 1 looks for files and mode 2 for folders, at any depth, whose name starts with the
    // prefix. Mode 3 lists the Letters folder, which plays the current folder here, and ignores
    // the prefix. Results are appended; the list is not cleared first.
    void SearchClipLibrary(const std::u16string& prefix, int mode, std::vector<ClipListing>& list) override {
        const std::u16string wanted = Lower(prefix);
        if (mode == 3) {
            FolderClips(Folder(root_ / "Letters"), list);
            return;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            const bool folder = entry.is_directory();
            // Skips folders when files are wanted and files when folders are wanted.
            if (folder != (mode == 2))
                continue;
            // A clip is matched without its extension, so abc.png counts as abc. A folder keeps
            // its full name, as stem would cut it at a dot.
            const std::u16string name = Utf8ToWide((folder ? entry.path().filename() : entry.path().stem()).string());
            if (Lower(name).compare(0, wanted.size(), wanted) != 0)
                continue;
            // A folder item carries its own path in both fields, so either one can be handed to
            // FolderClips.
            if (folder)
                list.push_back({Folder(entry.path()), Folder(entry.path()), true});
            else
                list.push_back({Utf8ToWide(entry.path().string()), Folder(entry.path().parent_path()), false});
        }
    }
    void FolderClips(const std::u16string& folder, std::vector<ClipListing>& list) override {
        for (const auto& entry : fs::directory_iterator(fs::path(WideToUtf8(folder))))
            if (entry.is_regular_file())
                list.push_back({Utf8ToWide(entry.path().string()), folder, false});
    }
    // The closing slash in the pattern relies on Folder, which appends one; without it a clip
    // directly in Images would not be recognised.
    bool IsImagesOrSymbolsFolder(const std::u16string& folder) override {
        return folder.find(u"/Images/") != std::u16string::npos;
    }
    // Pictures of the Images folder are small red squares.
    TBitmap* ClipPreview(const ClipListing& item) override {
        if (!IsImagesOrSymbolsFolder(item.folder))
            return nullptr;
        // Drawn once and kept by the library, so callers get a borrowed pointer that stays valid
        // as long as the library does.
        if (!red_) {
            red_ = std::make_unique<TBitmap>();
            red_->SetPixelFormat(pf24bit);
            red_->SetSize(40, 40);
            HDC dc = red_->GetCanvas()->GetHandle();
            RECT all{0, 0, 40, 40};
            HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(dc, &all, brush);
            DeleteObject(brush);
        }
        return red_.get();
    }
    int ClipPreviewHeight() override { return 40; }
    std::unique_ptr<TBitmap> red_;
    static std::u16string Folder(const fs::path& path) { return Utf8ToWide(path.string()) + u"/"; }
    int prepared = 0;

private:
    fs::path root_;
};

class ClipNamePopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("clips_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (const char* file : {"Letters/Abc letter.rtf", "Letters/abcdef.txt", "Letters/zeta.rtf", "Images/abc.png",
                                 "abcd folder/inside.rtf"}) {
            fs::create_directories((root_ / file).parent_path());
            std::ofstream(root_ / file) << "x";
        }
        // Made apart from the loop because no file lies in it; it matches the prefix abce and
        // gives OpenFolder nothing to list.
        fs::create_directories(root_ / "abce empty");
        library_ = std::make_unique<FolderLibrary>(root_);
        SetClipLibraryAccess(library_.get());
    }
    void TearDown() override {
        // The installed pointer is cleared first, while library_ still exists; the fixture
        // destroys that object after TearDown.
        SetClipLibraryAccess(nullptr);
        fs::remove_all(root_);
    }
    // Shortens each clip to its folder and file name, such as Images:abc.png, so the expected
    // values do not depend on the temporary root.
    static std::vector<std::string> Names(const TClipNameList& list) {
        std::vector<std::string> names;
        for (const ClipListing& item : list.Items)
            names.push_back(fs::path(WideToUtf8(item.path)).lexically_normal().parent_path().filename().string() + ":" +
                            fs::path(WideToUtf8(item.path)).filename().string());
        return names;
    }
    fs::path root_;
    std::unique_ptr<FolderLibrary> library_;
};

TEST(ClipTrigger, AsterisksAndNamesDecideTheSearch) {
    // Mode is the number of asterisks, 0 meaning no trigger, and start is the index of the first
    // one: 4 in "see *abc". One or two asterisks need at least three letters after them, so *ab
    // and **ab fail; three work with a shorter name or none, and four fail. An asterisk straight
    // after a digit, as in 5*abcd, does not count.
    struct Case {
        const char* text;
        int mode;
        const char* name;
        int start;
    } cases[] = {
        {"*ab", 0, "", -1},      {"see *abc", 1, "abc", 4}, {"**abc", 2, "abc", 0}, {"**ab", 0, "", -1},
        {"***", 3, "", 0},       {"x ***ab", 3, "ab", 2},   {"****", 0, "", -1},    {"****abc", 0, "", -1},
        {"5*abcd", 0, "", -1},   {"*abc def", 1, "abc def", 0},   {"no star", 0, "", -1},
    };
    for (const Case& c : cases) {
        const ClipTrigger trigger = FindClipTrigger(Utf8ToWide(c.text));
        EXPECT_EQ(trigger.mode, c.mode) << c.text;
        EXPECT_EQ(WideToUtf8(trigger.name), c.name) << c.text;
        EXPECT_EQ(trigger.start, c.start) << c.text;
    }
}

TEST_F(ClipNamePopupTest, TypedNamesListClipsFoldersOrTheCurrentFolder) {
    TClipNameList list;
    EXPECT_FALSE(list.Update(u"*ab"));
    // A name too short to trigger must not cost a library search, so even the preparation has not
    // run.
    EXPECT_EQ(library_->prepared, 0);

    ASSERT_TRUE(list.Update(u"*abc"));
    // Directory iteration has no promised order, so the fixed order expected here has to come from
    // the list itself.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Images:abc.png", "Letters:Abc letter.rtf", "Letters:abcdef.txt"}));
    EXPECT_EQ(list.MainLabel(), u"Press Enter to insert highlighted clip:");
    EXPECT_TRUE(list.Previews);  // one clip lies in Images
    EXPECT_EQ(library_->prepared, 1);

    // The highlight stays on an item that is still listed.
    list.Highlighted = 2;
    ASSERT_TRUE(list.Update(u"*abcd"));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Letters:abcdef.txt"}));
    // The highlight follows the clip, not the index: abcdef.txt was item 2 and is now item 0 of a
    // list of one.
    EXPECT_EQ(list.Highlighted, 0);
    EXPECT_FALSE(list.Previews);
    // Widening the name again finds the highlighted clip at its new place.
    ASSERT_TRUE(list.Update(u"*abc"));
    EXPECT_EQ(list.Highlighted, 2);

    // A name may hold spaces, as clip file names do.
    ASSERT_TRUE(list.Update(u"see *abc l"));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Letters:Abc letter.rtf"}));
    EXPECT_FALSE(list.Update(u"see *abc x"));

    ASSERT_TRUE(list.Update(u"***"));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Letters:Abc letter.rtf", "Letters:abcdef.txt", "Letters:zeta.rtf"}));
    EXPECT_FALSE(list.Update(u"****"));
    EXPECT_TRUE(list.Items.empty());

    ASSERT_TRUE(list.Update(u"**abc"));
    ASSERT_EQ(list.Items.size(), 2u);
    EXPECT_TRUE(list.Items[0].isFolder);
    EXPECT_EQ(list.MainLabel(), u"Press Enter to open highlighted folder:");
}

TEST_F(ClipNamePopupTest, EnterOnAFolderListsItsClipsAndAnEmptyOneSaysSo) {
    TClipNameList list;
    ASSERT_TRUE(list.Update(u"**abcd"));
    ASSERT_TRUE(list.OpenFolder(list.Items[0].path));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"abcd folder:inside.rtf"}));

    testing_support::DialogDriver driver;
    // The answer is queued beforehand because the message comes up inside OpenFolder, which
    // returns after it is closed.
    driver.AnswerMessageDialogs({mrOk});
    ASSERT_TRUE(list.Update(u"**abce"));
    EXPECT_FALSE(list.OpenFolder(list.Items[0].path));
    EXPECT_TRUE(list.Items.empty());
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "This folder is empty.");
}

TEST(ClipNamePopupPlacement, OpensUnderTheCaretOrAboveItNearTheBottom) {
    const RECT work{0, 0, 1000, 700};
    const SIZE popup{200, 150};
    // First row: 220 + 150 = 370 fits in 700, so the popup starts at the bottom of the caret.
    // Second: 620 + 150 = 770 does not, so it ends at the caret's top, 600 - 150 = 450. Third: 950
    // + 200 = 1150 passes the right edge, so x becomes 1000 - 200 = 800.
    struct Case {
        RECT caret;
        POINT at;
    } cases[] = {
        {{100, 200, 101, 220}, {100, 220}},  // room below
        {{100, 600, 101, 620}, {100, 450}},  // above the line
        {{950, 200, 951, 220}, {800, 220}},  // kept inside at the right
    };
    for (const Case& c : cases) {
        const POINT at = PlaceClipPopup(c.caret, popup, work);
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
    }
}

TEST_F(ClipNamePopupTest, TypingANameOpensThePopupOnlyWithTheOptionAndEscTakesTheNameOut) {
    const std::int32_t flags = Options().ClipLibFlags;
    model::TDoc doc(true);
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi see *abc\\par}"));
    // Offset 8 is just behind "see *abc"; the trigger is looked for in the text that ends at the
    // cursor.
    doc.cursor = model::DocPosition{0, 8, 0, 0};
    Options().ClipLibFlags = flags & ~0x04;
    EXPECT_FALSE(UpdateClipNamePopup(doc));
    EXPECT_FALSE(ClipNamePopupShown());

    Options().ClipLibFlags = flags | 0x04;
    ASSERT_TRUE(UpdateClipNamePopup(doc));
    EXPECT_TRUE(ClipNamePopupShown());
    int current = -1, count = 0, rows = 0;
    ASSERT_TRUE(ClipNamePopupList(current, count, rows));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(current, 0);
    SetClipNamePopupItem(2);
    ASSERT_TRUE(ClipNamePopupList(current, count, rows));
    EXPECT_EQ(current, 2);

    CancelClipNamePopup(doc);
    EXPECT_FALSE(ClipNamePopupShown());
    EXPECT_EQ(doc.Paragraph(0)->WideText().substr(0, 4), u"see ");
    // Four characters are left, and ParLength also counts the paragraph mark.
    EXPECT_EQ(doc.ParLength(0), 5);
    doc.Undo(true);
    EXPECT_EQ(doc.Paragraph(0)->WideText().substr(0, 8), u"see *abc");
    FreeClipNamePopup();
    Options().ClipLibFlags = flags;
}

// Replaces a range of the first paragraph with text as one operation of its own, as typing does.
void ReplaceAsOneOperation(model::TDoc& document, int from, int to, const std::u16string& text) {
    model::TDoc::BeginEdit(&document);
    // The unique_ptr owns the operation while the text changes and hands it over with release at
    // the commit. Equal from and to make a plain insertion, and an empty text makes a deletion.
    auto operation = std::make_unique<editing::TOperation>(document, editing::OperationKind::TextInput);
    editing::TypedText typed;
    typed.isWide = true;
    typed.wide = text;
    editing::ReplaceRangeWithText(document, model::DocPosition{0, from, 0, 0}, model::DocPosition{0, to, 0, 0}, typed, 0);
    document.EndOperation();
    document.ApplyPostActions();
    document.CommitOperation(operation.release());
    model::TDoc::EndEdit();
}

// Inserts a clip in the given operations (two by default, as an insertion with follow-up edits
// of its own makes).
class ClipInsertingShell : public commands::ShellPort {
public:
    bool InsertDocumentFile(model::TDoc& document, const std::u16string& path, int, int flags) override {
        inserted.emplace_back(path, flags);
        for (const std::u16string& part : parts) {
            // Read again for each part, since inserting one moves the cursor to its end; that is
            // how "]" lands behind "[clip".
            const int at = document.cursor.offset;
            ReplaceAsOneOperation(document, at, at, part);
        }
        return true;
    }
    std::vector<std::pair<std::u16string, int>> inserted;
    std::vector<std::u16string> parts{u"[clip", u"]"};
};

// Through the typing pop-ups the document window drives: a name with a space lists its clip,
// Enter puts the clip in place of the typed name, and one undo brings the name back.
TEST_F(ClipNamePopupTest, EnterOnAClipReplacesTheTypedNameAsOneUndoStep) {
    const std::int32_t flags = Options().ClipLibFlags;
    Options().ClipLibFlags = flags | 0x04;
    ClipInsertingShell shell;
    commands::InstallShellPort(&shell);
    InstallTypingPopups();
    model::TDoc doc(true);
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi see *abc l\\par}"));
    doc.cursor = model::DocPosition{0, 10, 0, 0};
    const auto text = [&] { return doc.Paragraph(0)->WideText().substr(0, static_cast<std::size_t>(doc.ParLength(0)) - 1); };
    TypingPopups& popups = GetTypingPopups();
    popups.CharacterTyped(doc);
    ASSERT_EQ(popups.Shown(), 1);
    int current = -1, count = 0, rows = 0;
    ASSERT_TRUE(popups.List(current, count, rows));
    EXPECT_EQ(count, 1);
    popups.Accept(doc);
    EXPECT_EQ(popups.Shown(), 0);
    ASSERT_EQ(shell.inserted.size(), 1u);
    EXPECT_NE(shell.inserted[0].first.find(u"Letters/Abc letter.rtf"), std::u16string::npos);
    EXPECT_EQ(text(), u"see [clip]");
    // Accept removed the name and the shell added two operations, yet one undo has to take back
    // all three.
    doc.Undo(true);
    EXPECT_EQ(text(), u"see *abc l");
    doc.Redo();
    EXPECT_EQ(text(), u"see [clip]");

    // With the typed name already gone, the insertion is an undo step of its own, not joined
    // to the edit before it.
    shell.parts = {u"[clip]"};
    // Offset 10 is the end of "see [clip]". The seven characters added put the cursor at 17, and
    // the later deletion of 11 to 17 removes *abcde but leaves the space.
    ReplaceAsOneOperation(doc, 10, 10, u" *abcde");
    ASSERT_EQ(doc.cursor.offset, 17);
    popups.CharacterTyped(doc);
    ASSERT_EQ(popups.Shown(), 1);
    ReplaceAsOneOperation(doc, 11, 17, u"");
    ASSERT_EQ(text(), u"see [clip] ");
    popups.Accept(doc);
    EXPECT_EQ(text(), u"see [clip] [clip]");
    doc.Undo(true);
    // Had the insertion been joined to the deletion before it, this undo would also have brought
    // *abcde back.
    EXPECT_EQ(text(), u"see [clip] ");
    RemoveTypingPopups();
    // The shell is a local object, so the port is reset before it goes out of scope.
    commands::InstallShellPort(nullptr);
    Options().ClipLibFlags = flags;
}

// Clips of the Images folder list with their pictures, rows as high as the pictures; the
// Preview button shows the highlighted clip while the popup stays open, and is hidden for folders.
TEST_F(ClipNamePopupTest, PicturesShowInTheListAndThePreviewButtonShowsTheHighlightedClip) {
    const std::int32_t flags = Options().ClipLibFlags;
    Options().ClipLibFlags = flags | 0x04;
    model::TDoc doc(true);
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi see *abc\\par}"));
    doc.cursor = model::DocPosition{0, 8, 0, 0};
    std::vector<std::pair<std::u16string, bool>> shown;
    bool stayedOpen = false;
    // The callback stands in for the real preview and captures local variables by reference, so it
    // is removed again before the test ends.
    SetClipPreviewShower([&](const std::u16string& path, bool picture) {
        shown.emplace_back(path, picture);
        // A focus change while the preview is up does not close the popup.
        HideClipNamePopup();
        stayedOpen = ClipNamePopupShown();
    });
    ASSERT_TRUE(UpdateClipNamePopup(doc));
    EXPECT_TRUE(ClipNamePopupPreviewButtonShown());
    // The pictures are 40 pixels high, so at least 2 more are left for the row's edges.
    EXPECT_GE(ClipNamePopupItemHeight(), 42);
    // The list: "Abc letter", "abcdef", then the picture "abc" of Images (sorted by path).
    int current = -1, count = 0, rows = 0;
    ASSERT_TRUE(ClipNamePopupList(current, count, rows));
    // The picture's row is found by drawing each item into a bitmap of its own and testing a
    // pixel, so the test does not depend on the sort order. Point (10, 10) lies well inside the 40
    // by 40 red square.
    int picture = -1;
    for (int i = 0; i < count; ++i) {
        TBitmap canvas;
        canvas.SetPixelFormat(pf24bit);
        canvas.SetSize(200, ClipNamePopupItemHeight());
        HDC dc = canvas.GetCanvas()->GetHandle();
        DrawClipNamePopupItem(dc, i, RECT{0, 0, 200, ClipNamePopupItemHeight()}, false);
        if (GetPixel(dc, 10, 10) == RGB(255, 0, 0))
            picture = i;
    }
    ASSERT_GE(picture, 0) << "no item drew its picture";
    SetClipNamePopupItem(picture);
    ASSERT_TRUE(PreviewHighlightedClip());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].first.find(u"Images/abc.png"), std::u16string::npos);
    EXPECT_TRUE(shown[0].second);
    EXPECT_TRUE(stayedOpen);
    // A document clip is shown as a document.
    SetClipNamePopupItem(picture == 0 ? 1 : 0);
    ASSERT_TRUE(PreviewHighlightedClip());
    EXPECT_FALSE(shown.back().second);
    // The same call that left the popup open during the preview closes it now that no preview is
    // running.
    HideClipNamePopup();
    EXPECT_FALSE(ClipNamePopupShown());

    // Folders: no Preview button.
    model::TDoc folders(true);
    ASSERT_TRUE(flow_testing::LoadRtf(folders, "{\\rtf1\\ansi see **abc\\par}"));
    folders.cursor = model::DocPosition{0, 9, 0, 0};
    ASSERT_TRUE(UpdateClipNamePopup(folders));
    EXPECT_FALSE(ClipNamePopupPreviewButtonShown());
    EXPECT_FALSE(PreviewHighlightedClip());
    SetClipPreviewShower(nullptr);
    FreeClipNamePopup();
    Options().ClipLibFlags = flags;
}

}  // namespace
