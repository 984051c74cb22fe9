// The extended open and save dialogs driven through the platform dialog with their folder
// history and read-only box, and the file preview panel on its own.
#include "shell/ExtDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "../files/LayoutFonts.h"
#include "../framework/ShownMainForm.h"
#include "ProgramWorld.h"
#include "files/DocOpen.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/controls/ScrollingControls.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "framework/base/Utils.h"
#include "layout/DocPreview.h"
#include "model/Section.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "platform/CommDlg.h"
#include "platform/Controls.h"
#include "platform/Keyboard.h"
#include "shell/folders/EdtFldrHistoryLst.h"
#include "shell/folders/FileList.h"
#include "shell/folders/FilePreview.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/documents/DocFileKinds.h"
#include "shell/documents/ProgramFileFlow.h"
#include "files/FileFlow.h"
#include "model/Document.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DialogDriver;
using testing_support::FormDriver;
using testing_support::PlatformDialogDriver;

class ExtDialogs : public ProgramWorld, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        ProgramWorld::SetUp();
        ShowMainForm();
        for (const char* name : {"a", "b"}) {
            fs::create_directories(temp.Path() / name);
            std::ofstream(temp.Path() / name / "doc.rtf") << "{\\rtf1\\ansi Text\\par}";
        }
    }
    void TearDown() override {
        CloseMainForm();
        ProgramWorld::TearDown();
    }
    std::u16string Folder(const char* name) { return Utf8ToWide((temp.Path() / name).string()) + u"/"; }
    // Chooses an entry of the history drop-down as the user ends it.
    static void ChooseHistory(TExOpenDialog& dialog, int index) {
        FormDriver f(dialog.HistoryPanel);
        f.Choose("HistoryCombo", index);
        TComboBox* combo = dialog.HistoryCombo;
        SendMessageW(GetParent(combo->Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo->Handle()), CBN_SELENDOK),
                     reinterpret_cast<LPARAM>(combo->Handle()));
    }
    static std::u16string NameBox(PlatformDialogDriver& d) { return d.ReadText(kFileDlgNameBox); }

    testing_support::TempFolder temp;
    TFileList history{TFileList::kFolders};
};

TEST_F(ExtDialogs, AConfirmedOpenRemembersTheFolderAndReadsTheReadOnlyBox) {
    DialogDriver driver;
    TExOpenDialog dialog(main);
    dialog.Title = "Open Document";
    dialog.Filter = "Documents (*.rtf)|*.rtf";
    dialog.History = &history;
    dialog.ReadOnlyWanted = true;
    dialog.InitialDir = Folder("a");
    driver.OnPlatformDialog("Open Document", [&](PlatformDialogDriver& d) {
        ASSERT_NE(dialog.HistoryCombo, nullptr);
        // An empty history offers only its editor.
        ASSERT_EQ(dialog.HistoryCombo->Items.GetCount(), 1);
        EXPECT_EQ(dialog.HistoryCombo->Items.GetWide(0), kEditHistoryEntry);
        EXPECT_TRUE(dialog.ReadOnlyBox->Visible);
        {
            // The caption fits on one line beside the mark (it wrapped in the OK button's width).
            const std::u16string caption = u"Open as read-only";
            HDC dc = GetDC(nullptr);
            HGDIOBJ old = SelectObject(
                dc, reinterpret_cast<HFONT>(SendMessageW(dialog.ReadOnlyBox->Handle(), WM_GETFONT, 0, 0)));
            SIZE size{};
            GetTextExtentPoint32W(dc, caption.data(), static_cast<int>(caption.size()), &size);
            SelectObject(dc, old);
            ReleaseDC(nullptr, dc);
            EXPECT_GE(dialog.ReadOnlyBox->Width(), size.cx + GetSystemMetrics(SM_CXMENUCHECK));
            EXPECT_LE(dialog.ReadOnlyBox->Left() + dialog.ReadOnlyBox->Width(), dialog.HistoryPanel->Width());
        }
        ASSERT_NE(dialog.Preview, nullptr);
        FormDriver(dialog.HistoryPanel).SetChecked("ReadOnlyBox", true);
        d.TypeFileName(u"doc.rtf");
        d.PressOk();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(dialog.ReadOnlyWanted);
    ASSERT_EQ(history.Count(), 1);
    EXPECT_EQ(history.GetWide(0), Folder("a"));

    // A locked history does not take the folder; an unchecked box gives a writable open.
    history.Locked = true;
    dialog.ReadOnlyWanted = true;
    dialog.InitialDir = Folder("b");
    driver.OnPlatformDialog("Open Document", [&](PlatformDialogDriver& d) {
        d.TypeFileName(u"doc.rtf");
        d.PressOk();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_FALSE(dialog.ReadOnlyWanted);
    ASSERT_EQ(history.Count(), 1);
    EXPECT_EQ(history.GetWide(0), Folder("a"));
}

TEST_F(ExtDialogs, TheSaveDialogHasNoReadOnlyBox) {
    DialogDriver driver;
    TExSaveDialog dialog(main);
    dialog.Title = "Save As";
    dialog.Filter = "Documents (*.rtf)|*.rtf";
    dialog.History = &history;
    dialog.ReadOnlyWanted = true;
    dialog.InitialDir = Folder("b");
    driver.OnPlatformDialog("Save As", [&](PlatformDialogDriver& d) {
        EXPECT_FALSE(dialog.ReadOnlyBox->Visible);
        d.TypeFileName(u"new.rtf");
        d.PressOk();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_FALSE(dialog.ReadOnlyWanted);
    EXPECT_EQ(dialog.FileName, Folder("b") + u"new.rtf");
    EXPECT_EQ(history.GetWide(0), Folder("b"));
}

// Save As and Save Picture As: another type chosen gives the name its extension, so a Word
// document saved as RTF is not written under its ".doc" name over the original.
TEST_F(ExtDialogs, ChoosingAnotherSaveTypeGivesTheNameThatTypesExtension) {
    model::TDoc document(true);
    DialogDriver driver;
    files::SaveDialogRequest request;
    request.title = u"Save Document As";
    request.fileName = Folder("b") + u"report.v2.doc";
    request.filterIndex = FormatToSaveFilterIndex(1);
    driver.OnPlatformDialog("Save Document As", [&](PlatformDialogDriver& d) {
        EXPECT_EQ(NameBox(d), u"report.v2.doc");
        for (const auto& [type, name] : {std::pair{0, u"report.v2.rtf"}, {2, u"report.v2.docx"}, {3, u"report.v2.cod"},
                                         {4, u"report.v2.txt"}}) {
            d.ChooseType(type);
            EXPECT_EQ(NameBox(d), name) << type;
        }
        d.ChooseType(2);
        d.PressOk();
    });
    ASSERT_TRUE(ProgramFileFlow().SaveAsDialog(document, request));
    EXPECT_EQ(request.fileName, Folder("b") + u"report.v2.docx");
    EXPECT_EQ(request.filterIndex, 3);

    files::PictureDialogRequest picture;
    picture.title = u"Save Picture As";
    picture.fileName = Folder("b") + u"chart";
    picture.type = 0;
    driver.OnPlatformDialog("Save Picture As", [&](PlatformDialogDriver& d) {
        d.ChooseType(5);
        EXPECT_EQ(NameBox(d), u"chart.png");
        d.ChooseType(3);
        d.PressOk();
    });
    ASSERT_TRUE(ProgramFileFlow().SavePictureDialog(document, picture));
    EXPECT_EQ(picture.fileName, Folder("b") + u"chart.jpg");
    EXPECT_EQ(picture.type, 3);
}

// A name typed with another type's extension chooses that type, so a user who types "x.docx"
// while the box says RTF gets a Word file rather than RTF under a Word name.
TEST_F(ExtDialogs, ATypedExtensionOfAnotherTypeChoosesThatType) {
    model::TDoc document(true);
    DialogDriver driver;
    struct Case {
        const char16_t* typed;
        int startFormat;
        int filterIndex;  // chosen, 1-based
    } const cases[] = {
        {u"letter.docx", 0, 3},  // RTF in the box, a Word 2007 name
        {u"Letter.DOC", 2, 2},   // the extension's case does not matter
        {u"notes.bak", 2, 3},    // no type of ours: the box holds
        {u"plain.txt", 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.typed));
        files::SaveDialogRequest request;
        request.title = u"Save Document As";
        request.fileName = Folder("b") + u"doc.rtf";
        request.filterIndex = FormatToSaveFilterIndex(c.startFormat);
        driver.OnPlatformDialog("Save Document As", [&](PlatformDialogDriver& d) {
            d.TypeFileName(c.typed);
            d.PressOk();
        });
        ASSERT_TRUE(ProgramFileFlow().SaveAsDialog(document, request));
        EXPECT_EQ(request.fileName, Folder("b") + c.typed);
        EXPECT_EQ(request.filterIndex, c.filterIndex);
    }

    files::PictureDialogRequest picture;
    picture.title = u"Save Picture As";
    picture.fileName = Folder("b") + u"chart";
    picture.type = 0;
    driver.OnPlatformDialog("Save Picture As", [&](PlatformDialogDriver& d) {
        d.TypeFileName(u"chart.PNG");
        d.PressOk();
    });
    ASSERT_TRUE(ProgramFileFlow().SavePictureDialog(document, picture));
    EXPECT_EQ(picture.type, 5);
}

TEST_F(ExtDialogs, HistoryFoldersMoveTheDialogAndKeepTheTypedName) {
    history.AddWide(Folder("b"));
    history.AddWide(Utf8ToWide((temp.Path() / "gone").string()) + u"/");
    DialogDriver driver;
    TExOpenDialog dialog(main);
    dialog.Title = "Open Document";
    dialog.History = &history;
    dialog.InitialDir = Folder("a");
    driver.OnPlatformDialog("Open Document", [&](PlatformDialogDriver& d) {
        // Two folders, the separator, the three commands.
        ASSERT_EQ(dialog.HistoryCombo->Items.GetCount(), 6);
        EXPECT_EQ(dialog.HistoryCombo->Items.GetWide(3), kRemoveObsoleteEntry);
        d.TypeFileName(u"typed name");
        ChooseHistory(dialog, 0);
        EXPECT_EQ(d.Folder() + u"/", Folder("b"));
        EXPECT_EQ(NameBox(d), u"typed name");
        EXPECT_EQ(dialog.HistoryCombo->GetItemIndex(), 0);
        // A folder that is gone: no move, the name stays.
        ChooseHistory(dialog, 1);
        EXPECT_EQ(d.Folder() + u"/", Folder("b"));
        EXPECT_EQ(NameBox(d), u"typed name");
        // The separator selects nothing.
        ChooseHistory(dialog, 2);
        EXPECT_EQ(dialog.HistoryCombo->GetItemIndex(), -1);
        // Remove Obsolete drops the missing folder; Remove All empties even a locked list.
        ChooseHistory(dialog, 3);
        ASSERT_EQ(history.Count(), 1);
        EXPECT_EQ(history.GetWide(0), Folder("b"));
        EXPECT_EQ(dialog.HistoryCombo->Items.GetCount(), 5);
        history.Locked = true;
        ChooseHistory(dialog, 3);
        EXPECT_EQ(history.Count(), 0);
        EXPECT_EQ(dialog.HistoryCombo->Items.GetCount(), 1);
        d.PressCancel();
    });
    EXPECT_FALSE(dialog.Execute());
}

TEST_F(ExtDialogs, PictureDialogsKeepTheirOwnHistory) {
    TFileList& docs = GetOptionsHolder().Recent(kDocPaths);
    TFileList& pictures = GetOptionsHolder().Recent(kPicPaths);
    docs.Clear();
    pictures.Clear();
    DialogDriver driver;
    TExOpenDialog dialog(main);
    dialog.Title = "Open Picture";
    dialog.PictureDialog = true;
    dialog.InitialDir = Folder("a");
    driver.OnPlatformDialog("Open Picture", [&](PlatformDialogDriver& d) {
        EXPECT_TRUE(dialog.Preview->PictureMode);
        EXPECT_FALSE(dialog.ReadOnlyBox->Visible);
        d.TypeFileName(u"doc.rtf");
        d.PressOk();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(pictures.Count(), 1);
    EXPECT_EQ(docs.Count(), 0);
    pictures.Clear();
}

// The zip, web page, eBook and project dialogs are extended dialogs without the preview: each
// has its title and type, and a confirmed one puts its folder into the document folders.
TEST_F(ExtDialogs, TheSingleFileDialogsKeepTheFolderHistory) {
    TFileList& docs = GetOptionsHolder().Recent(kDocPaths);
    std::ofstream(temp.Path() / "b" / "team.qlpj") << "doc.rtf";
    struct Case {
        TExFileDialogKind kind;
        const char* title;
        const char16_t* name;
    };
    for (const Case& c : {Case{TExFileDialogKind::Zip, "Save Document(s) As Zip...", u"pack.zip"},
                          Case{TExFileDialogKind::WebPage, "Save Document As Web Page...", u"page.htm"},
                          Case{TExFileDialogKind::Ebook, "Save Document As eBook...", u"book.epub"},
                          Case{TExFileDialogKind::SaveProject, "Save Document Project As...", u"new.qlpj"},
                          Case{TExFileDialogKind::OpenProject, "Open Document Project", u"team.qlpj"}}) {
        SCOPED_TRACE(c.title);
        docs.Clear();
        DialogDriver driver;
        bool ran = false;
        driver.OnPlatformDialog(c.title, [&](PlatformDialogDriver& d) {
            ran = true;
            d.TypeFileName(Folder("b") + c.name);
            d.PressOk();
        });
        std::u16string path = u"proposed";
        ASSERT_TRUE(ChooseFileWithExDialog(c.kind, path));
        EXPECT_TRUE(ran);
        EXPECT_EQ(path, Folder("b") + c.name);
        ASSERT_EQ(docs.Count(), 1);
        EXPECT_EQ(docs.GetWide(0), Folder("b"));
    }
    docs.Clear();
}

TEST_F(ExtDialogs, TheHistoryEditorRemovesAddsAndLocks) {
    history.AddWide(Folder("a"));
    history.AddWide(Folder("b"));
    DialogDriver driver;
    driver.OnModal("Edit Folder History List", [&](FormDriver& f) {
        EXPECT_EQ(f.Selection("LstBx"), 0);
        EXPECT_TRUE(f.IsEnabled("DelBtn"));
        f.Click("DelBtn");
        EXPECT_EQ(f.Selection("LstBx"), 0);
        // Adding the folder already listed selects it instead of listing it twice.
        driver.OnModal("Choose a folder to add to the history list:", [](FormDriver& browser) { browser.PressOk(); });
        f.Click("AddBtn");
        EXPECT_EQ(f.FindAs<TListBox>("LstBx")->Items.GetCount(), 1);
        f.SetChecked("LockChkBx", true);
        f.PressOk();
    });
    ASSERT_TRUE(EditFolderHistory(history));
    ASSERT_EQ(history.Count(), 1);
    EXPECT_EQ(history.GetWide(0), Folder("b"));
    EXPECT_TRUE(history.Locked);

    // Cancel changes nothing, even after a removal.
    driver.OnModal("Edit Folder History List", [&](FormDriver& f) {
        f.Click("DelBtn");
        EXPECT_FALSE(f.IsEnabled("DelBtn"));
        f.PressCancel();
    });
    EXPECT_FALSE(EditFolderHistory(history));
    EXPECT_EQ(history.Count(), 1);
}

// ---- The preview panel

class FilePreview : public ProgramWorld, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        ProgramWorld::SetUp();
        ShowMainForm();
        files::InstallPreviewLoader();
        panel = new TFilePreviewPanel(main);
        panel->SetParent(main);
        panel->ModeSetting = &mode;
        panel->Setup(RECT{0, 0, 260, 300});
        gui.RunUntilIdle();
    }
    void TearDown() override {
        delete panel;
        layout::SetPreviewLoader(nullptr);
        CloseMainForm();
        ProgramWorld::TearDown();
    }
    std::u16string Picture(const char* name, int w, int h) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(w, h);
        const std::u16string path = Utf8ToWide(temp.File(name));
        bitmap.SaveToFile(path);
        return path;
    }
    std::u16string Text(const char* name, const std::string& content) {
        std::ofstream(temp.File(name), std::ios::binary) << content;
        return Utf8ToWide(temp.File(name));
    }
    std::u16string Corpus(const std::string& relative) {
        return Utf8ToWide(testing_support::OpenableCopy(temp, testing_support::CorpusPath(relative)));
    }

    testing_support::TempFolder temp;
    testing_support::LayoutFonts fonts;
    DialogDriver driver;  // any message box shown by a preview fails the test
    std::uint8_t mode = kReadablePreview;
    TFilePreviewPanel* panel = nullptr;
};

TEST_F(FilePreview, PicturesShowAtTheirSizeOrShrunkAndAreReadOnce) {
    panel->PictureMode = true;
    mode = kNoPreview;  // picture dialogs preview whatever the mode
    const std::u16string small = Picture("small.bmp", 20, 10);
    panel->ShowFile(small);
    ASSERT_TRUE(panel->Valid());
    ASSERT_NE(panel->Shown(), nullptr);
    EXPECT_EQ(panel->Shown()->GetWidth(), 20);
    EXPECT_EQ(panel->InfoText().rfind(u" (20x10), ", 0), 0u);
    EXPECT_TRUE(panel->PreviewButtonShown());
    panel->ShowFile(small);
    EXPECT_EQ(panel->ReadCount(), 1);

    panel->ShowFile(Picture("large.bmp", 1000, 500));
    ASSERT_TRUE(panel->Valid());
    EXPECT_LE(panel->Shown()->GetWidth(), panel->Area()->Width());
    EXPECT_NEAR(panel->Shown()->GetWidth(), 2 * panel->Shown()->GetHeight(), 2);

    fs::remove(WideToUtf8(small));
    panel->ShowFile(small);
    EXPECT_FALSE(panel->Valid());
    EXPECT_FALSE(panel->PreviewButtonShown());
    // A damaged picture shows nothing either.
    panel->ShowFile(Text("broken.png", "\x89PNG\r\n\x1a\nnot really"));
    EXPECT_FALSE(panel->Valid());
}

TEST_F(FilePreview, DocumentModesReadOnlyWhenAPreviewIsWanted) {
    const std::u16string rtf =
        Text("props.rtf", "{\\rtf1\\ansi{\\info{\\title Plans}{\\author Ana}{\\creatim\\yr2024\\mo3\\dy5}}Text\\par}");
    mode = kNoPreview;
    panel->ShowFile(rtf);
    EXPECT_EQ(panel->ReadCount(), 0);
    EXPECT_FALSE(panel->Valid());

    panel->SetMode(kPropertiesPreview);
    panel->ShowFile(rtf);
    ASSERT_TRUE(panel->Valid());
    EXPECT_FALSE(panel->PreviewButtonShown());
    const auto& lines = panel->PropertyLines();
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], (std::pair<std::u16string, std::u16string>{u"Title:", u"Plans"}));
    EXPECT_EQ(lines[1].second, u"");  // no subject: "(None)" in grey
    EXPECT_EQ(lines[8].first, u"Created on:");

    // A plain-text file has only its creation time.
    panel->FormatHint = 6;
    panel->ShowFile(Text("plain.txt", "Just text\n"));
    ASSERT_TRUE(panel->Valid());
    ASSERT_EQ(panel->PropertyLines().size(), 1u);
    EXPECT_EQ(panel->PropertyLines()[0].first, u"Created on:");

    panel->FormatHint = 7;
    panel->SetMode(kPageLayoutPreview);
    EXPECT_EQ(mode, kPageLayoutPreview);
    panel->ShowFile(rtf);
    EXPECT_TRUE(panel->Valid());
    EXPECT_TRUE(panel->PreviewButtonShown());
    ASSERT_NE(panel->PreviewDocument(), nullptr);
    EXPECT_GE(panel->PreviewDocument()->pages.Count(), 1);
    // Readable: the text at its own size on a page as wide as the view, without margins, taller
    // than the view, so the scroll bar works.
    panel->SetMode(kReadablePreview);
    ASSERT_TRUE(panel->Valid());
    ASSERT_NE(panel->PreviewDocument(), nullptr);
    EXPECT_EQ(panel->PreviewDocument()->Zoom(), 100);
    const model::PageSetup& page = panel->PreviewDocument()->Section(0)->pageSetup;
    EXPECT_EQ(page.leftMargin, 0);
    EXPECT_EQ(page.topMargin, 0);
    EXPECT_EQ(page.pageHeight, 31680);
    EXPECT_EQ(page.pageWidth,
              PixelsToTwips(panel->Area()->Width() - 4 - GetSystemMetrics(SM_CXVSCROLL)));
    EXPECT_TRUE(panel->ScrollBar()->Visible);
    EXPECT_GT(panel->ScrollBar()->Max(), 0);
    panel->ScrollBar()->SetPosition(panel->ScrollBar()->Max());
    gui.RunUntilIdle();
    EXPECT_EQ(panel->PreviewDocument()->scroll.y, panel->ScrollBar()->Max());

    // A damaged document: nothing, quietly.
    panel->FormatHint = 1;
    panel->ShowFile(Corpus("bad/made/doc-truncated-512.doc"));
    EXPECT_FALSE(panel->Valid());
    EXPECT_FALSE(panel->PreviewButtonShown());
}

// The readable preview shrinks a picture wider than the panel to the panel's width, in
// proportion, and leaves a small one at its size, whether it is in the line or floats.
TEST_F(FilePreview, TheReadablePreviewKeepsPicturesWithinThePanelsWidth) {
    const std::string png =
        "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000d49444154789c63f8cf0004ff0107"
        "0001ffe2239e590000000049454e44ae426082";
    auto inLine = [&](int width, int height) {
        return "{\\pict\\pngblip\\picw2\\pich1\\picwgoal" + std::to_string(width) + "\\pichgoal" +
               std::to_string(height) + " " + png + "}";
    };
    auto floating = [&](int width, int height) {
        return "{\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright" + std::to_string(100 + width) +
               "\\shpbottom" + std::to_string(200 + height) +
               "\\shpwr3{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv " + inLine(2, 1) + "}}}}";
    };
    const struct {
        const char* what;
        std::string picture;
        bool large;
    } cases[] = {
        {"a 20-inch picture in the line", inLine(28800, 14400), true},
        {"a half-inch picture in the line", inLine(720, 360), false},
        {"a floating 20-inch picture", floating(28800, 14400), true},
        {"a floating half-inch picture", floating(720, 360), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        panel->ShowFile(Text("pictures.rtf", "{\\rtf1\\ansi " + c.picture + "\\par}"));
        ASSERT_TRUE(panel->Valid());
        const model::TDoc* document = panel->PreviewDocument();
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(document->shapes.Count(), 1);
        const int pageWidth = document->Section(0)->pageSetup.pageWidth;
        const auto* shape = model::LookupModelObjectAs<model::TShape>(
            static_cast<std::uint32_t>(document->shapes.GetInt(0)), model::ModelObjectKind::Shape);
        ASSERT_NE(shape, nullptr);
        int width = 0, height = 0;  // in twips, as laid out
        if (shape->Props().wrapMode == model::wmInline) {
            const auto [scaleX, scaleY] = shape->GetScalePercent();
            width = shape->Props().naturalWidth * scaleX / 100;
            height = shape->Props().naturalHeight * scaleY / 100;
        } else {
            width = shape->Props().rect.right - shape->Props().rect.left;
            height = shape->Props().rect.bottom - shape->Props().rect.top;
        }
        if (!c.large) {
            EXPECT_EQ(std::make_pair(width, height), std::make_pair(720, 360));
            continue;
        }
        EXPECT_LE(width, pageWidth);
        // Scales are whole percents: a picture may fall short of the edge by one per cent of it.
        EXPECT_GE(width, pageWidth - 28800 / 100);
        EXPECT_NEAR(width, 2 * height, 1);
    }
}

TEST_F(FilePreview, TheLargePreviewsOpenMaximisedAndCloseWithEsc) {
    // A picture larger than the screen: maximised, the zoom below 100 %.
    panel->PictureMode = true;
    panel->ShowFile(Picture("huge.bmp", 3000, 2400));
    ASSERT_TRUE(panel->Valid());
    bool shown = false;
    driver.OnModal("TForm", [&](FormDriver& f) {
        shown = true;
        EXPECT_EQ(f.Form()->WindowState(), wsMaximized);
        const std::string caption = WideToUtf8(f.Form()->Caption);
        ASSERT_EQ(caption.rfind("Preview (zoom: ", 0), 0u) << caption;
        EXPECT_LT(std::stoi(caption.substr(15)), 100);
        f.PressKey(VK_ESCAPE);
    });
    panel->OpenLarge();
    EXPECT_TRUE(shown);

    // A smaller picture opens at its size; a dragged edge keeps the aspect, 120 pixels at least.
    panel->ShowFile(Picture("wide.bmp", 400, 200));
    shown = false;
    driver.OnModal("TForm", [&](FormDriver& f) {
        shown = true;
        TForm& form = *f.Form();
        EXPECT_EQ(form.WindowState(), wsNormal);
        EXPECT_EQ(form.ClientWidth(), 406);
        form.SetClientWidth(306);
        testing_support::PumpApp();
        EXPECT_EQ(form.ClientHeight(), 156);
        form.SetClientWidth(56);
        testing_support::PumpApp();
        EXPECT_EQ(form.ClientWidth(), 126);
        EXPECT_EQ(form.ClientHeight(), 66);
        f.PressKey(VK_ESCAPE);
    });
    panel->OpenLarge();
    EXPECT_TRUE(shown);

    // A document: its pages in a maximised window that pages with the keys.
    panel->PictureMode = false;
    mode = kPageLayoutPreview;
    panel->Forget();
    panel->ShowFile(Corpus("rtf/pandoc/table_nested.rtf"));
    ASSERT_TRUE(panel->Valid());
    shown = false;
    driver.OnModal("Document Preview", [&](FormDriver& f) {
        shown = true;
        EXPECT_EQ(f.Form()->Width(), GetSystemMetrics(SM_CXSCREEN));
        // The scroll bars stand along the right and bottom edges and follow the keys.
        auto* vertical = f.FindAs<TScrollBar>("PreviewVertical");
        auto* horizontal = f.FindAs<TScrollBar>("PreviewHorizontal");
        ASSERT_TRUE(vertical && horizontal);
        EXPECT_EQ(vertical->Left() + vertical->Width(), f.Form()->ClientWidth());
        EXPECT_EQ(horizontal->Top() + horizontal->Height(), f.Form()->ClientHeight());
        EXPECT_GT(vertical->Max(), 0);
        f.PressKey(VK_NEXT);
        EXPECT_GT(vertical->Position(), 0);
        f.PressKey(VK_END);
        EXPECT_EQ(vertical->Position(), vertical->Max());
        // Moving the bar scrolls the view back to the top.
        vertical->SetPosition(0);
        f.PressKey(VK_DOWN);
        EXPECT_EQ(vertical->Position(), std::max(1, (f.Form()->ClientHeight() - horizontal->Height()) / 20));
        f.PressKey(VK_ESCAPE);
    });
    panel->OpenLarge();
    EXPECT_TRUE(shown);
}

// What the clip-name popup's Preview button opens: a document's first page in the sizeable
// picture window, not the full-screen page view; a file that cannot be read opens nothing.
TEST_F(FilePreview, AFileShownForAClipOpensItsFirstPageInTheSizeableWindow) {
    int shown = 0;
    driver.OnModal("TForm", [&](FormDriver& f) {
        ++shown;
        TForm& form = *f.Form();
        EXPECT_EQ(WideToUtf8(form.Caption).rfind("Preview (zoom: ", 0), 0u) << WideToUtf8(form.Caption);
        EXPECT_TRUE(GetWindowLongW(form.Handle(), GWL_STYLE) & WS_THICKFRAME);
        f.PressKey(VK_ESCAPE);
    });
    ShowFileInPreviewWindow(Corpus("rtf/pandoc/table_nested.rtf"), false);
    EXPECT_EQ(shown, 1);
    ShowFileInPreviewWindow(Corpus("bad/made/doc-truncated-512.doc"), false);
    ShowFileInPreviewWindow(Text("missing.png", "not a picture"), true);
    EXPECT_EQ(shown, 1);
}

TEST(DocumentPreviewKeys, PageLineAndEndsStayWithinTheDocument) {
    struct Case {
        int key, from, expected;
    };
    // A view 500 high over a document 2,000 high: a page is 450, a line 25, the end 1,500.
    for (const Case& c : {Case{VK_NEXT, 0, 450}, Case{VK_NEXT, 1400, 1500}, Case{VK_PRIOR, 300, 0},
                          Case{VK_END, 0, 1500}, Case{VK_HOME, 900, 0}, Case{VK_DOWN, 0, 25}, Case{VK_UP, 10, 0}})
        EXPECT_EQ(DocumentPreviewScroll(c.key, c.from, 500, 2000), c.expected) << c.key << " from " << c.from;
    // A document shorter than the view does not scroll.
    EXPECT_EQ(DocumentPreviewScroll(VK_NEXT, 0, 500, 300), 0);
}

TEST(DrawBitmapFitted, SmallBitmapsStandCentredAtTheirSizeLargeOnesShrink) {
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(100, 100);
    HDC dc = target.GetCanvas()->GetHandle();
    TBitmap small;
    small.SetPixelFormat(pf24bit);
    small.SetSize(20, 10);
    RECT all{0, 0, 20, 10};
    HBRUSH red = CreateSolidBrush(0x0000FF);
    FillRect(small.GetCanvas()->GetHandle(), &all, red);
    DrawBitmapFitted(dc, RECT{0, 0, 100, 100}, 0xFFFFFF, &small);
    EXPECT_EQ(GetPixel(dc, 40, 45) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(GetPixel(dc, 59, 54) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(GetPixel(dc, 39, 45) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(GetPixel(dc, 40, 55) & 0xFFFFFF, 0xFFFFFFu);
    // 400×100 into 100×100: 100×25, centred vertically.
    TBitmap wide;
    wide.SetPixelFormat(pf24bit);
    wide.SetSize(400, 100);
    RECT whole{0, 0, 400, 100};
    FillRect(wide.GetCanvas()->GetHandle(), &whole, red);
    DrawBitmapFitted(dc, RECT{0, 0, 100, 100}, 0xFFFFFF, &wide);
    EXPECT_EQ(GetPixel(dc, 50, 50) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(GetPixel(dc, 50, 30) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(GetPixel(dc, 50, 40) & 0xFFFFFF, 0x0000FFu);
    DeleteObject(red);
}

TEST(ImagePreviewFit, LargePicturesOpenMaximisedAndSmallOnesKeepAWidth) {
    const TImagePreviewFit large = FitImagePreview(4000, 2000, 1264, 800);
    EXPECT_TRUE(large.maximised);
    EXPECT_EQ(large.width, 1264);
    EXPECT_EQ(large.zoom, 31);
    EXPECT_EQ(ImagePreviewCaption(large.zoom), u"Preview (zoom: 31%)");
    const TImagePreviewFit fits = FitImagePreview(400, 300, 1264, 800);
    EXPECT_FALSE(fits.maximised);
    EXPECT_EQ(fits.zoom, 100);
    const TImagePreviewFit tiny = FitImagePreview(60, 30, 1264, 800);
    EXPECT_EQ(tiny.width, 120);
    EXPECT_EQ(tiny.height, 60);
    // Dragging an edge keeps the aspect and never goes under 120 pixels wide.
    EXPECT_EQ(KeepImageAspect(400, 200, 300, 999, true, false).cy, 150);
    EXPECT_EQ(KeepImageAspect(400, 200, 999, 100, false, true).cx, 200);
    EXPECT_EQ(KeepImageAspect(400, 200, 30, 999, true, false).cx, 120);
    EXPECT_EQ(KeepImageAspect(400, 200, 300, 200, true, true).cx, 400);
}

}  // namespace
