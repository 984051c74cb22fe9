// The Clip Library page on a temporary library: which parts show for a folder and a page
// height, the hints of the clip list, when a drag out starts and what it offers, and the Delete
// key.
#include "panels/ClipLibPage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../commands/CommandTestSupport.h"
#include "../framework/ShownMainForm.h"
#include "commands/CommandBar.h"
#include "files/FileFlow.h"
#include "framework/controls/Panels.h"
#include "framework/controls/TreeViewEx.h"
#include "framework/Utf8.h"
#include "panels/ClipLibrary.h"
#include "panels/ClipPreviews.h"
#include "platform/DragDrop.h"
#include "shell/settings/Options.h"

namespace {

namespace fs = std::filesystem;
using panels::TClipLibPanel;

// The fixture combines a shown main window with a clip library in a temporary folder. A test sets
// any options first, then calls MakePage, then ChooseFolder, which works on the page made before
// it.
class ClipPageTest : public app_tests::ShownMainForm, public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs side by side out of each other's folder.
        // What an earlier run with the same name left behind is removed before anything is
        // written.
        root = fs::temp_directory_path() / ("quillora-clippage-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        // The options are shared by the whole program, so the values are kept here before the
        // lines below change them, and TearDown puts them back.
        savedFolder = Options().ClipLibraryFolder;
        savedRecent = Options().RecentClip;
        savedFlags = Options().ClipLibFlags;
        savedEdit = Options().EditFlags;
        Options().ClipLibraryFolder = Utf8ToWide((root / "Clip Library").string());
        Options().ClipLibFlags = 3;
        Options().RecentClip.clear();
        Options().EditFlags |= 1;
        // The library and the preview cache outlive a test. Dropping them after the folder option
        // has changed makes the next use start from the temporary folder instead of the clips of
        // the test before.
        panels::FreeClipLibrary();
        panels::FreeInlinePreviewCache();
        // "Misc" gets two clips, the first with a name wider than the list and the second a short
        // one, for the hint test. "Symbols" gets a single character, for the thumbnails.
        Write("Misc/A clip with a name far too long to fit in the narrow list of the page.rtf");
        Write("Misc/b.rtf");
        Write("Symbols/Star.rtf", "{\\rtf1 *\\par}");
        ShowMainForm(600);
    }
    void TearDown() override {
        // The page sits in the main window, so it goes before the window closes. A test that made
        // no page leaves the pointer null, and deleting null does nothing.
        delete page;
        CloseMainForm();
        panels::FreeClipLibrary();
        panels::FreeInlinePreviewCache();
        Options().ClipLibraryFolder = savedFolder;
        Options().RecentClip = savedRecent;
        Options().ClipLibFlags = savedFlags;
        Options().EditFlags = savedEdit;
        fs::remove_all(root);
    }
    // Creates the folders on the way to the file. The stream is a temporary that closes at the end
    // of its statement, so the file is complete on disk when the function returns.
    void Write(const std::string& relative, const std::string& text = "{\\rtf1 Clip\\par}") {
        const fs::path path = root / "Clip Library" / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // A folder must be given with its final slash, as in "Misc/", because the folder look-up
    // compares whole paths.
    std::u16string Path(const std::string& relative) const {
        return Utf8ToWide((root / "Clip Library" / relative).string());
    }
    // Places the page in the window before it is refreshed, then lets the pending events run, so
    // that a test sees the finished layout.
    TClipLibPanel& MakePage(int width, int height) {
        page = new TClipLibPanel(main);
        page->SetBounds(0, 0, width, height);
        page->SetParent(main);
        panels::RefreshClipLibraryPage(*page);
        gui.RunUntilIdle();
        return *page;
    }
    // SelectFolder moves the selection, and FolderChange, called by hand, brings the rest of the
    // page into line with it. A failed assertion here leaves this helper, not the test that called
    // it.
    void ChooseFolder(const std::string& relative) {
        ASSERT_TRUE(page->SelectFolder(panels::FindClipFolder(panels::ClipLibrary().Root(), Path(relative))));
        page->FolderChange();
        gui.RunUntilIdle();
    }

    fs::path root;
    std::u16string savedFolder, savedRecent;
    std::int32_t savedFlags = 0;
    std::uint32_t savedEdit = 0;
    TClipLibPanel* page = nullptr;
};

TEST_F(ClipPageTest, TheFolderAndThePageHeightDecideThumbnailsAndThePreviewArea) {
    MakePage(220, 700);
    // The root folder first: no files, the disabled "(None)" entry.
    EXPECT_EQ(page->List->Items.Count(), 1);
    EXPECT_EQ(WideToUtf8(page->List->Items.GetWide(0)), "(None)");
    EXPECT_FALSE(page->List->Enabled);

    // An ordinary folder at a good height gets the list and the preview area, and its first clip
    // is selected without further action.
    ChooseFolder("Misc/");
    EXPECT_FALSE(page->ThumbnailMode);
    EXPECT_FALSE(page->Thumbnails->Visible);
    EXPECT_TRUE(page->PreviewAreaShown());
    EXPECT_EQ(page->List->Items.Count(), 2);
    EXPECT_EQ(page->List->GetItemIndex(), 0);

    // The page height is the same as for "Misc", so the folder alone accounts for the switch to
    // thumbnails and the missing preview area.
    ChooseFolder("Symbols/");
    EXPECT_TRUE(page->ThumbnailMode);
    EXPECT_TRUE(page->Thumbnails->Visible);
    EXPECT_FALSE(page->PreviewAreaShown());

    // Too low for the list and a preview: no preview area whatever the folder.
    page->SetBounds(0, 0, 220, 250);
    // Uses the folder that did have a preview area at 700 pixels, so the height of 250 must be
    // what takes it away.
    ChooseFolder("Misc/");
    page->Relayout();
    EXPECT_FALSE(page->PreviewAreaShown());
}

// The preview box stands below the preview button, not under its lower edge.
TEST_F(ClipPageTest, ThePreviewBoxStartsBelowThePreviewButton) {
    MakePage(220, 700);
    ChooseFolder("Misc/");
    ASSERT_TRUE(page->PreviewAreaShown());
    // A button at top 4 with height 20 covers rows 4 to 23, and the test asks for more than 4 + 20
    // - 1 = 23: row 24 is the first one allowed.
    EXPECT_GT(page->PreviewBox->Top(), page->PreviewButton->Top() + page->PreviewButton->Height() - 1);
    EXPECT_LE(page->PreviewBox->Top() + page->PreviewBox->Height(), page->PreviewArea->Height());
}

TEST_F(ClipPageTest, TheRecentClipFollowsTheListAndPicksItsFolderAgain) {
    // Set before the page is made, because the first refresh is what looks at the recent clip and
    // picks its folder. "b.rtf" sorts after the long name, so row 1 is expected.
    Options().RecentClip = Path("Misc/b.rtf");
    MakePage(220, 700);
    EXPECT_EQ(WideToUtf8(page->CurrentFolderPath), WideToUtf8(Path("Misc/")));
    EXPECT_EQ(page->List->GetItemIndex(), 1);
    page->List->SetItemIndex(0);
    // Carries the list's new row into the recent clip option, which other parts then read.
    page->SyncSelection();
    EXPECT_EQ(WideToUtf8(Options().RecentClip), WideToUtf8(page->ClipPath(0)));
}

// A double click on a folder opens or closes its branch, as its box does.
TEST_F(ClipPageTest, ADoubleClickOnAFolderOpensOrClosesItsBranch) {
    MakePage(220, 700);
    // No folder was chosen, so the selected node is the library's root, and it starts open. This
    // local hides the fixture's folder path of the same name.
    TTreeNodeEx* root = page->Tree->Root.FindNode(page->Tree->SelectedId);
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(root->Collapsed);
    for (const bool collapsed : {true, false}) {
        page->Tree->OnDblClick(page->Tree);
        EXPECT_EQ(root->Collapsed, collapsed);
    }
}

TEST_F(ClipPageTest, OnlyANameCutShortGetsAHint) {
    MakePage(220, 700);
    ChooseFolder("Misc/");
    // The middle of each row is used as the pointer's height, so the test does not depend on the
    // row height of the font.
    const RECT first = page->List->ItemRect(0), second = page->List->ItemRect(1);
    page->ClipListMouseMove(0, 10, (first.top + first.bottom) / 2);
    EXPECT_EQ(page->List->Hint, "A clip with a name far too long to fit in the narrow list of the page");
    // Moving on to the short name must clear the hint, or the long name would stay up over the
    // wrong row.
    page->ClipListMouseMove(0, 10, (second.top + second.bottom) / 2);
    EXPECT_EQ(page->List->Hint, "");
}

TEST_F(ClipPageTest, ADragStartsOnlyOnceThePointerHasMovedFivePixels) {
    MakePage(220, 700);
    ChooseFolder("Misc/");
    int drags = 0;
    // Stands in for the real drag, which would take over the mouse. The comma expression counts
    // the call and then reports true, as for a drag that ran.
    page->StartDrag = [&] { return ++drags, true; };
    // farther: a second move 20 pixels away while the button is still held.
    struct Case {
        int dx, dy;
        TShiftState shift;
        int drags, dragsAfterFarther;
    };
    // Each press is at (20, 10). Moves of 3 or 4 pixels are too short, yet leave the press
    // waiting, so the farther move to (40, 30) starts the drag. Five pixels across, or 7 down with
    // 2 across, start it at once, and the farther move adds none. With Ctrl held neither move
    // starts one.
    for (const Case& c : {Case{3, 0, ssLeft, 0, 1}, Case{0, -4, ssLeft, 0, 1}, Case{5, 0, ssLeft | ssCtrl, 0, 0},
                          Case{5, 0, ssLeft, 1, 1}, Case{-2, 7, ssLeft, 1, 1}}) {
        drags = 0;
        page->ClipListMouseDown(mbLeft, ssLeft, 20, 10);
        page->ClipListMouseMove(c.shift, 20 + c.dx, 10 + c.dy);
        EXPECT_EQ(drags, c.drags) << c.dx << "," << c.dy;
        page->ClipListMouseMove(c.shift, 40, 30);  // one drag per press at most
        EXPECT_EQ(drags, c.dragsAfterFarther) << c.dx << "," << c.dy;
        // A move without a button tells the page that the press is over. Otherwise the state of
        // one case would run into the next.
        page->ClipListMouseMove(0, 40, 30);  // released
    }
    page->ClipListMouseMove(ssLeft, 60, 60);  // no press before
    // The counter still holds the 1 of the last case, so an unchanged 1 means that this move
    // started nothing.
    EXPECT_EQ(drags, 1);
}

TEST(ClipDragData, OnlyTheProgramsPrivateFormatIsOffered) {
    const std::uint32_t format = RegisterClipboardFormatA("QILCLIPLIB-test");
    // The object is counted by references; the test holds one and gives it back with the last
    // Release.
    IDataObject* data = panels::NewClipDragData(format);
    FORMATETC wanted{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data->QueryGetData(&wanted), S_OK);
    EXPECT_EQ(data->QueryGetData(&text), DV_E_FORMATETC);
    STGMEDIUM medium;
    EXPECT_EQ(data->GetData(&text, &medium), DV_E_FORMATETC);
    EXPECT_EQ(data->GetData(&wanted, &medium), S_OK);
    // The request succeeds although there is no memory behind it. A receiver must take the
    // presence of the format as the message and not read from the handle.
    EXPECT_EQ(medium.hGlobal, nullptr);
    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC got;
    ULONG fetched = 0;
    EXPECT_EQ(formats->Next(1, &got, &fetched), S_OK);
    EXPECT_EQ(got.cfFormat, format);
    // S_FALSE on the second call means the list has ended, so the private format is the one entry.
    EXPECT_EQ(formats->Next(1, &got, &fetched), S_FALSE);
    formats->Release();
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &formats), E_NOTIMPL);
    // The pointer still held the enumerator released above, so null here proves that the refused
    // call cleared it and leaves a caller nothing stale to release.
    EXPECT_EQ(formats, nullptr);
    data->Release();
}

// The Delete key in the clip list asks to delete the clip, and goes no further.
class RecordingFlow : public files::FileFlow {
public:
    // Makes itself the program's flow for as long as it lives, and the destructor takes it out
    // again, so the pointer does not outlast the object.
    RecordingFlow() { files::SetFileFlow(this); }
    ~RecordingFlow() override { files::SetFileFlow(nullptr); }
    // Answers No to whatever is asked, so the clip file stays and the recorded text is the result
    // to look at.
    int Message(int, const std::u16string& text, int, bool) override {
        messages.push_back(WideToUtf8(text));
        return files::FlowAnswer::No;
    }
    std::vector<std::string> messages;
};

class ClipPanelsPort : public commands::PanelsPort {
public:
    // Tells the commands that a clip is selected on a visible page. Which clip it is comes from
    // the recent clip option, so the test must call SyncSelection before pressing the key.
    bool Installed() const override { return true; }
    bool ClipSelected() const override { return true; }
    bool ClipLibraryPageShown() const override { return true; }
    std::u16string CurrentClip() const override { return Options().RecentClip; }
};

TEST_F(ClipPageTest, DeleteInTheListAsksToDeleteTheClip) {
    commands_test::FakeShell shell;
    // The shell port is in place before the command manager is created, and the end of the test
    // undoes the steps in reverse. Both ports are locals, so the program's pointers to them are
    // cleared before they go out of scope.
    commands::InstallShellPort(&shell);
    commands::CreateCommandManager();
    ClipPanelsPort port;
    commands::InstallPanelsPort(&port);
    RecordingFlow flow;
    MakePage(220, 700);
    ChooseFolder("Misc/");
    page->List->SetItemIndex(1);
    page->SyncSelection();
    // A key press goes to the control with the focus, so without this the list would not get the
    // Delete key.
    page->List->TakeFocus();
    gui.KeyDown(VK_DELETE);
    gui.RunUntilIdle();
    // Exactly one question: had the key travelled on from the list to the program's own Delete
    // command, there could be a second message.
    ASSERT_EQ(flow.messages.size(), 1u);
    EXPECT_EQ(flow.messages[0], "Are you sure that you want to delete the \"b\" clip?");
    commands::InstallPanelsPort(nullptr);
    commands::DestroyCommandManager();
    commands::InstallShellPort(nullptr);
}

}  // namespace
