// The document dispatcher on a headless MDI frame: opening, the limit, the already-open
// question, the blank start document, view modes, closing, pictures, safe copies, start-up,
// projects and templates.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>

#include "../../docwindow/HeadlessMdiFrame.h"
#include "../../files/RtfTestSupport.h"
#include "../FakeOpener.h"
#include "../ProgramWorld.h"
#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "commands/Toolbars.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "docwindow/WindowProviders.h"
#include "shell/sound/SoundManager.h"
#include "editing/Formatting.h"
#include "editing/fields/FieldIndex.h"
#include "editing/Hyperlinks.h"
#include "editing/Typing.h"
#include "editing/ParagraphOperations.h"
#include "editing/Paste.h"
#include "editing/UndoHistory.h"
#include "files/DocOpen.h"
#include "files/FileFlow.h"
#include "files/PasteTransfer.h"
#include "framework/App.h"
#include "framework/FileUtils.h"
#include "framework/controls/ScrollBarEx.h"
#include "framework/graphics/ServiceBitmap.h"
#include "layout/Pagination.h"
#include "layout/ParLines.h"
#include "layout/ViewArrange.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"
#include "model/Styles.h"
#include "platform/DragDrop.h"
#include "platform/Kernel.h"
#include "platform/PrivateFiles.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/OutsideTools.h"
#include "shell/folders/TempFiles.h"
#include "shell/documents/DocDisp.h"
#include "shell/documents/DocFileKinds.h"
#include "shell/documents/DocProject.h"
#include "shell/mainwindow/FloatingWindows.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"

namespace {

// One paragraph reading "Hello". It is the default content for every file the tests write without
// giving a text, whatever its extension, so a ".txt" made from it still holds RTF.
constexpr char kHelloRtf[] = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}Hello\\par}";

// Takes the user's place: questions are answered from queues that a test fills beforehand, and
// what was asked is kept for checking afterwards. The plain fields are read by the dispatcher
// through the overrides, so a test must set them before the call that needs them.
class RecordingDispatcherHost : public TDocDispatcherHost {
public:
    // Only the text and the optional argument are kept, because the tests tell questions apart by
    // those two; kind and buttons are dropped.
    struct Shown {
        std::string text;
        int optional;
    };
    int Message(const std::u16string& text, int kind, int buttons, int optional) override {
        messages.push_back({WideToUtf8(text), optional});
        // Answers are used up in order, one for each message. With {4, 2} the first message gets 4
        // and the second gets 2.
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        // With nothing queued the answer is 2, the standard Cancel result, so a message a test did
        // not expect is never taken for a Yes.
        return 2;
    }
    model::TDoc* VodediDaruDocument() override { return vodedi; }
    int StartMode() override { return startMode; }
    std::vector<std::u16string> CommandLineFiles() override { return commandLine; }
    bool DontSaveSettingsSwitch() override { return dontSaveSettings; }
    void PostQuit() override { quit = true; }
    bool QueryClose(model::TDoc&) override { return allowClose; }
    // The path goes both ways: the caller's proposal is recorded before it is overwritten. An
    // empty queue acts as a cancelled dialog and leaves the path as it came.
    bool ChooseTemplateFile(std::u16string& path) override {
        offered.push_back(path);
        if (chosen.empty())
            return false;
        path = chosen.front();
        chosen.pop_front();
        return true;
    }

    std::vector<Shown> messages;
    // Standard dialog results: 2 Cancel, 4 Retry, 5 Ignore, 6 Yes, 7 No. Leftover answers stay
    // queued for the next message, so each test assigns the whole queue anew.
    std::deque<int> answers;
    std::deque<std::u16string> chosen;
    std::vector<std::u16string> offered, commandLine;
    // Not owned here. The fixture's member of the same name owns the document and frees it after
    // the dispatcher is gone.
    model::TDoc* vodedi = nullptr;
    int startMode = 0;
    bool dontSaveSettings = false, quit = false, allowClose = true;
};

// The new-document command as the File commands run it: a document from the default template.
void NewDocumentStandIn(const commands::ExecutionFrame& frame) {
    // Other ids that reach this executor are ignored.
    if (frame.id == 100)
        DocDispatcher().NewDocument({}, -1, 0);
}

// The shell as the command states see it: installed, so that the new-document command runs.
class InstalledShell : public commands::ShellPort {
public:
    bool Installed() const override { return true; }
    bool CanOpenMoreDocuments() const override { return true; }
};

// Gives each test a fresh dispatcher over a scratch file tree and a headless frame, with the
// options that steer opening set to known values. Options, the command executor and the shell port
// are global, so whatever SetUp changes there has to be undone in TearDown.
class DocDispTest : public ProgramWorld, protected docwindow_test::HeadlessMdiFrame {
protected:
    void SetUp() override {
        // The base comes first because the steps below already rely on the scratch tree, through
        // Root() and W().
        ProgramWorld::SetUp();
        OpenFrame(1200, 900, false);
        // The call hands back the executor that was installed before; TearDown puts it back.
        savedExecutor = commands::SetRangeExecutor(100, NewDocumentStandIn);
        commands::InstallShellPort(&shell);
        TOptions& o = Options();
        // The order of the values must match both the tuple type of the field and the std::tie in
        // TearDown. An option changed by a test but missing here would leak into the tests after
        // it.
        saved = {o.GeneralFlags, o.NewDocMaximize, o.ViewMode, o.ViewModeTXT, o.Templates, o.DefDocFmt, o.Paths};
        // Off by default, so that document counts are not upset by a blank start document. Tests
        // about that document switch the option on themselves.
        o.GeneralFlags &= ~option_bits::kGeneralNewDocumentAtStart;
        o.GeneralFlags &= ~0x02000000u;
        o.NewDocMaximize = false;
        // The two view modes differ on purpose, 0 for ordinary documents and 2 for plain text, so
        // a document's viewMode shows which of the two options was used for it.
        o.ViewMode = 0;
        o.ViewModeTXT = 2;
        o.Templates = {};
        o.DefDocFmt = 0;
        // Several tests compare the recent list's top entry or its length, which only means
        // something when it starts empty.
        GetOptionsHolder().Recent(kRecentDocs).Clear();
        CreateDocDispatcher();
        DocDispatcher().SetHost(&host);
        // Directs the search for safe copies to the scratch tree. A test that clears this gets the
        // program's own choice of folder.
        DocDispatcher().safeCopyFolder = W("/safe/");
        std::filesystem::create_directories(Root() + "/safe");
    }
    void TearDown() override {
        // The dispatcher goes before the document in vodedi is freed, since it can still be
        // holding that document through the host.
        DestroyDocDispatcher();
        vodedi.reset();
        // Lets messages still queued by the closing windows run while the frame and the options
        // they may use are still in place.
        gui.RunUntilIdle();
        commands::SetRangeExecutor(100, savedExecutor);
        commands::InstallShellPort(nullptr);
        commands::DestroyCommandManager();
        TOptions& o = Options();
        // The mirror of the tuple built in SetUp; the members must stand in the same order.
        std::tie(o.GeneralFlags, o.NewDocMaximize, o.ViewMode, o.ViewModeTXT, o.Templates, o.DefDocFmt, o.Paths) = saved;
        CloseFrame();
        ProgramWorld::TearDown();
    }

    // Writes the file below the scratch root and returns its full path, so a call can be passed
    // straight to an opening method. The argument is relative to the root although it starts with
    // a slash.
    std::u16string Document(const std::string& relative, const std::string& text = kHelloRtf) {
        Write(relative, text);
        return W(relative);
    }
    TDocDispatcher& D() { return DocDispatcher(); }
    std::size_t Count() { return D().Documents().size(); }
    static bool Untitled(model::TDoc& document) { return document.Switch(model::DocSwitch::NeverSaved); }

    commands::CommandExecutor savedExecutor = nullptr;
    // Options as they were before SetUp, in the order in which SetUp stores them and TearDown ties
    // them.
    std::tuple<std::uint32_t, bool, std::int32_t, std::int32_t, std::array<std::u16string, 5>, int,
               std::array<std::u16string, 6>>
        saved;
    RecordingDispatcherHost host;
    InstalledShell shell;
    // Empty except in the test that needs it. It must outlive the dispatcher, which TearDown sees
    // to by destroying the dispatcher first.
    std::unique_ptr<model::TDoc> vodedi;
};

TEST_F(DocDispTest, OpeningAnOpenUnmodifiedDocumentActivatesAndRecordsIt) {
    std::filesystem::create_directories(Root() + "/home/.local/share");
    const std::u16string a = Document("/docs/a.rtf"), b = Document("/docs/b.rtf");
    // Opened without being recorded, so that finding this file at the top of the recent list later
    // can only be due to the second request for it.
    ASSERT_TRUE(D().OpenDocument(a, 7, OpenFlag::NotRecorded));
    ASSERT_TRUE(D().OpenDocument(b, 7, 0));
    EXPECT_EQ(ActiveDocument(), D().Documents().back());
    // The result is false although the request succeeded: true stands for a document newly opened,
    // and here an open one was only brought forward.
    EXPECT_FALSE(D().OpenPath(a));
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(ActiveDocument()->fileName, a);
    EXPECT_EQ(GetOptionsHolder().Recent(kRecentDocs).GetWide(0), a);
    EXPECT_TRUE(host.messages.empty());
    // The desktop's recent files list both, once each.
    EXPECT_FALSE(D().OpenPath(a));
    const std::string recent = testing_support::ReadFile(Root() + "/home/.local/share/recently-used.xbel");
    // The closing quote is part of the search text, so a longer address that merely begins with
    // this one does not match.
    const std::string uri = "<bookmark href=\"file://" + WideToUtf8(a) + "\"";
    EXPECT_NE(recent.find(uri), std::string::npos);
    // The first and the last occurrence being the same place proves that the entry exists once,
    // even after two requests for the file.
    EXPECT_EQ(recent.find(uri), recent.rfind(uri));
    EXPECT_NE(recent.find("b.rtf"), std::string::npos);
}

TEST_F(DocDispTest, AModifiedOpenDocumentAsksBeforeReadingItAgain) {
    const std::u16string a = Document("/docs/a.rtf");
    ASSERT_TRUE(D().OpenDocument(a, 7, 0));
    model::TDoc* first = D().Documents().front();
    // An unmodified document would simply be activated; the modified state is what brings up the
    // question.
    first->SetModified(true);
    host.answers = {7};  // No: the open document answers
    EXPECT_FALSE(D().OpenDocument(a, 7, 0));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].optional, 1);
    EXPECT_NE(host.messages[0].text.find("already being edited"), std::string::npos);
    EXPECT_EQ(D().Documents().front(), first);

    // During start-up nothing is asked.
    D().flags |= DispatcherFlag::StartingUp;
    // The answer queue is empty by now, so a question would show up as a second message. The flag
    // is set by hand here, which tests the rule without running the whole start-up.
    EXPECT_FALSE(D().OpenDocument(a, 7, 0));
    D().flags &= static_cast<std::uint16_t>(~DispatcherFlag::StartingUp);
    EXPECT_EQ(host.messages.size(), 1u);

    host.answers = {6};  // Yes: read again
    EXPECT_TRUE(D().OpenDocument(a, 7, 0));
    // Reading again replaces the document instead of adding one: the count stays at 1 and the
    // changes are gone. The pointer kept in first is not used past this point, because the old
    // document may no longer exist.
    ASSERT_EQ(Count(), 1u);
    EXPECT_FALSE(D().Documents().front()->Modified());
}

TEST_F(DocDispTest, TheHundredthDocumentOpensTheNextIsRefusedAProjectStillCounts) {
    // Makes 99 documents, leaving room for exactly one more. The file opened next is the hundredth
    // and must still be accepted.
    for (int i = 0; i < kMaxOpenDocuments - 1; ++i)
        ASSERT_TRUE(D().NewDocument({}, 0, 0)) << i;
    const std::u16string a = Document("/docs/a.rtf");
    EXPECT_TRUE(D().OpenDocument(a, 7, 0));
    EXPECT_EQ(Count(), 100u);
    // Both ways of getting another document, opening and creating, are refused, and each one
    // reports it, which gives the two messages counted below.
    EXPECT_FALSE(D().OpenPath(Document("/docs/b.rtf")));
    EXPECT_FALSE(D().NewDocument({}, 0, 0));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_NE(host.messages[0].text.find("No more than 100 documents"), std::string::npos);
    // A project is accepted at the limit: it closes the documents and opens its own.
    Write("/docs/p.qlpj", WideToUtf8(a));
    // The limit must not be checked before the file is known to be a project, since a project
    // first makes room by closing what is open: 100 documents go and 1 comes.
    EXPECT_TRUE(D().OpenPath(W("/docs/p.qlpj")));
    ASSERT_EQ(Count(), 1u);
    EXPECT_EQ(D().Documents().front()->fileName, a);
}

TEST_F(DocDispTest, TheBlankStartDocumentGivesWayOnlyWhileUnused) {
    // The blank document gives way only with this option on; the next test does the same without
    // it and ends up with both documents.
    Options().GeneralFlags |= option_bits::kGeneralNewDocumentAtStart;
    model::TDoc* blank = D().CreateBlankDocument();
    ASSERT_NE(blank, nullptr);
    EXPECT_TRUE(Untitled(*blank));
    ASSERT_TRUE(D().OpenDocument(Document("/docs/a.rtf"), 7, 0));
    // The opened file took the blank document's place, so 1 is left rather than 2. The pointer in
    // blank must not be followed from here on.
    ASSERT_EQ(Count(), 1u);
    EXPECT_FALSE(Untitled(*D().Documents().front()));

    // Not the first document since the start: it stays.
    ASSERT_NE(D().CreateBlankDocument(), nullptr);
    ASSERT_TRUE(D().OpenDocument(Document("/docs/b.rtf"), 7, 0));
    // The file from before, the second blank document and the new file. Being blank and unused is
    // not enough: the document must also be the first since the start.
    EXPECT_EQ(Count(), 3u);
}

TEST_F(DocDispTest, TheBlankStartDocumentStaysWithoutTheOption) {
    // SetUp has switched the option off, so the blank document counts as one the user wanted and
    // is kept beside the opened file.
    ASSERT_NE(D().CreateBlankDocument(), nullptr);
    ASSERT_TRUE(D().OpenDocument(Document("/docs/a.rtf"), 7, 0));
    EXPECT_EQ(Count(), 2u);
}

TEST_F(DocDispTest, PlainTextAndUnknownExtensionsOpenInThePlainTextViewMode) {
    struct Row {
        const char* name;
        int viewMode;
    };
    // All four files have the same RTF content, so the extension alone makes the difference. The
    // last row shows that its letter case does not matter.
    for (const Row& row : {Row{"/docs/a.txt", 2}, Row{"/docs/a.abc", 2}, Row{"/docs/a.rtf", 0}, Row{"/docs/a.RTF", 0}}) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(D().OpenDocument(Document(row.name), 7, 0));
        EXPECT_EQ(D().Documents().back()->viewMode, row.viewMode);
    }
}

TEST_F(DocDispTest, ClosingTheLastMaximisedDocumentKeepsMaximize) {
    ASSERT_TRUE(D().OpenDocument(Document("/docs/a.rtf"), 7, 0));
    model::TDoc* document = D().Documents().front();
    // SetUp set the option to false and nothing here touches it, so finding it true after the
    // close proves that closing carried the window's state over.
    static_cast<docwindow::TDocForm*>(document->window)->SetWindowState(wsMaximized);
    D().CloseDocument(document, true);
    EXPECT_TRUE(Options().NewDocMaximize);
    EXPECT_EQ(Count(), 0u);
    EXPECT_EQ(ActiveDocument(), nullptr);
}

TEST_F(DocDispTest, ClosingADocumentTellsTheClosedHookOnce) {
    // Static because the hook is a lambda without captures. It therefore survives a repeated run
    // in the same process and has to be emptied first.
    static std::vector<model::TDoc*> closed;
    closed.clear();
    SetDocumentClosedHook([](model::TDoc& document) { closed.push_back(&document); });
    ASSERT_TRUE(D().OpenDocument(Document("/docs/a.rtf"), 7, 0));
    // Kept only to compare addresses. After the close the pointer may dangle, so it must not be
    // followed.
    model::TDoc* document = D().Documents().front();
    D().CloseDocument(document, true);
    // The hook is global; it is removed before the check so that a later test cannot call into
    // this one.
    SetDocumentClosedHook(nullptr);
    EXPECT_EQ(closed, std::vector<model::TDoc*>{document});
}

// Print preview takes the preview's zoom and palette and gives the earlier ones back, keeping
// the zoom the user chose in it for the next preview; closing the only document while it shows
// in preview gives it its earlier zoom first.
TEST_F(DocDispTest, PrintPreviewTakesItsOwnZoomAndPaletteAndGivesThemBack) {
    // Static so that the hook further down, which captures nothing, can store into it.
    static int zoomWhenClosed = 0;
    TOptionsHolder& holder = GetOptionsHolder();
    // The fixture does not save these two settings, so the test keeps and restores them itself.
    const auto savedPreview = std::make_pair(holder.PreviewZoomFactor, holder.PreviewZoomKind);
    holder.PreviewZoomFactor = 60;
    holder.PreviewZoomKind = 0;
    ASSERT_TRUE(D().OpenDocument(Document("/docs/a.rtf"), 7, 0));
    model::TDoc* document = D().Documents().front();
    // An ordinary zoom that differs from both preview zooms, 60 and 75, so each check below can
    // tell which one is in force.
    document->SetZoom(130, nullptr);
    model::TColorManager& colors = model::ColorManager();

    EXPECT_TRUE(D().SetPrintPreview(*document, true));
    EXPECT_TRUE(document->printPreview);
    EXPECT_EQ(document->Zoom(), 60);
    // Addresses are compared: the colour manager must have switched palettes, not merely hold one
    // with equal colours.
    EXPECT_EQ(&colors.ActivePalette(), &colors.GetDefaultPalette());
    // Asking for the state it already has reports false. Were it treated as a new entry, the
    // preview's 60 would be remembered as the earlier zoom and 130 would be lost.
    EXPECT_FALSE(D().SetPrintPreview(*document, true));
    // Stands for the user zooming inside the preview. It goes into the settings on leaving, while
    // the document itself returns to 130.
    document->SetZoom(75, nullptr);
    EXPECT_TRUE(D().SetPrintPreview(*document, false));
    EXPECT_FALSE(document->printPreview);
    EXPECT_EQ(document->Zoom(), 130);
    EXPECT_EQ(holder.PreviewZoomFactor, 75);
    EXPECT_EQ(&colors.ActivePalette(), &colors.UserPalette());

    ASSERT_TRUE(D().SetPrintPreview(*document, true));
    // The second preview starts from the 75 chosen in the first one, not from the original 60.
    EXPECT_EQ(document->Zoom(), 75);
    // Reads the zoom at the moment of closing, the last point at which the document can still be
    // asked. It must be 130 by then, so the preview's zoom has to be undone before the hook runs.
    SetDocumentClosedHook([](model::TDoc& closed) { zoomWhenClosed = closed.Zoom(); });
    D().CloseDocument(document, true);
    SetDocumentClosedHook(nullptr);
    EXPECT_EQ(zoomWhenClosed, 130);
    // The active palette is global, so the user's palette is put back for later tests whatever the
    // close left active.
    colors.UseUserPalette();
    std::tie(holder.PreviewZoomFactor, holder.PreviewZoomKind) = savedPreview;
}

// The browse button that opens the "Select object" toolbar stays down while it shows and comes
// up when it hides.
TEST_F(DocDispTest, TheBrowseButtonStaysDownWhileTheSelectObjectToolbarShows) {
    commands::ComputeButtonMetrics(false, 0);
    ASSERT_TRUE(D().OpenDocument(Document("/docs/a.rtf"), 7, 0));
    docwindow::TDocForm* form = docwindow::DocFormOf(*D().Documents().front());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(ShowSelectObjectToolbar());
    // The held part is set on the document's own scroll bar although the toolbar is a separate
    // window, so showing and hiding the toolbar must both reach the form.
    EXPECT_EQ(form->VertScrollBar->HeldPart(), sbpExtra2);
    SelectObjectToolbar()->HideToolbar();
    EXPECT_EQ(form->VertScrollBar->HeldPart(), sbpNone);
    // Hiding does not free the toolbar; it is destroyed here, before TearDown takes the frame
    // down.
    DestroySelectObjectToolbar();
}

// This document belongs to the host and not to the dispatcher. Opening its marker path lists it
// among the open documents; closing takes it off the list and hides the window, but leaves
// document and window alive.
TEST_F(DocDispTest, ClosingTheVodediDaruHidesIt) {
    vodedi = std::make_unique<model::TDoc>(false);
    // The switch marks the document as the special one. It is checked again after the close,
    // because losing it would make the document an ordinary one.
    vodedi->SetSwitch(model::DocSwitch::VodediDaru, true);
    host.vodedi = vodedi.get();
    ASSERT_TRUE(D().OpenDocument(VodediDaruMarker(), 7, 0));
    ASSERT_EQ(Count(), 1u);
    D().CloseDocument(vodedi.get(), true);
    EXPECT_EQ(Count(), 0u);
    // The document can still be used here because the fixture owns it; for an ordinary document
    // this access after closing would not be allowed.
    ASSERT_NE(vodedi->window, nullptr);
    EXPECT_TRUE(vodedi->Switch(model::DocSwitch::VodediDaru));
    EXPECT_FALSE(IsWindowVisible(static_cast<docwindow::TDocForm*>(vodedi->window)->Handle()));
}

// While a new encrypted document asks for its password, its window is not on the screen yet:
// it shows once, placed, when the document is ready.
TEST_F(DocDispTest, ANewDocumentsWindowShowsOnlyOnceItsQuestionsAreAnswered) {
    // This document is visible, which gives the count taken during the password question a known
    // base of 1.
    ASSERT_TRUE(D().NewDocument({}, 0, 0));
    // Replaces the global file flow for as long as it lives and puts the previous one back on
    // destruction, also when an ASSERT leaves the test early.
    struct PasswordFlow : files::FileFlow {
        PasswordFlow() : previous(&files::GetFileFlow()) { files::SetFileFlow(this); }
        ~PasswordFlow() override { files::SetFileFlow(previous); }
        bool AskNewPassword(std::string& password) override {
            // Counts the document windows on the screen at the very moment the password is asked.
            // The cast skips forms that are not document windows.
            for (int i = 0; i < App->FormList.Count(); ++i)
                if (auto* form = dynamic_cast<docwindow::TDocForm*>(App->FormList.GetAs<TForm>(i)))
                    if (form->HasWindow() && IsWindowVisible(form->Handle()))
                        ++visible;
            password = "password1";
            return true;
        }
        files::FileFlow* previous;
        int visible = 0;
    } flow;
    // The encrypted format is what makes creation stop for a password and so run the count above.
    ASSERT_TRUE(D().NewDocument({}, model::DocFormat::Encrypted, 0));
    EXPECT_EQ(flow.visible, 1);  // the document there before
    ASSERT_EQ(Count(), 2u);
    model::TDoc* made = D().Documents().back();
    EXPECT_TRUE(IsWindowVisible(static_cast<docwindow::TDocForm*>(made->window)->Handle()));
}

TEST_F(DocDispTest, AMissingFileOpensNothing) {
    EXPECT_FALSE(D().OpenPath(W("/docs/none.rtf")));
    EXPECT_EQ(Count(), 0u);
    // A failed attempt must not add to the tally of opened documents either, since the blank start
    // document's rule depends on what has been opened since the start.
    EXPECT_EQ(D().OpenedCount(), 0);
}

TEST_F(DocDispTest, APictureBecomesAnUntitledDocumentNamedAfterIt) {
    // A picture gets into its new document through the editing operations, so these have to be
    // installed before the file is opened.
    editing::InstallPaste();
    editing::InstallFormatting();
    editing::InstallParagraphOperations();
    files::InstallPasteTransfer();
    const std::string png = testing_support::ReadFile(QUILLORA_SOURCE_DIR "/resources/pictures/Cat.png");
    Write("/pics/Cat.png", png);
    ASSERT_TRUE(D().OpenPath(W("/pics/Cat.png")));
    ASSERT_EQ(Count(), 1u);
    model::TDoc* document = D().Documents().front();
    EXPECT_TRUE(Untitled(*document));
    // Inserting the picture is an edit, yet the result has to look like a fresh document: not
    // modified and with nothing to undo. Otherwise closing it untouched would ask about saving,
    // and an undo would take the picture away.
    EXPECT_FALSE(document->Modified());
    EXPECT_EQ(editing::OperationCount(*document), 0);
    EXPECT_TRUE(document->fileName.ends_with(u"/Cat.rtf")) << WideToUtf8(document->fileName);
    EXPECT_GT(document->shapes.Count(), 0);
    EXPECT_EQ(model::GetParFormatAttr(document->Paragraph(0)->format, model::ParAttr::Alignment), 1);

    // The name is taken: the second picture document keeps its own.
    Write("/other/Cat.png", png);
    ASSERT_TRUE(D().OpenPath(W("/other/Cat.png")));
    ASSERT_EQ(Count(), 2u);
    EXPECT_FALSE(D().Documents().back()->fileName.ends_with(u"/Cat.rtf"));
}

// --- several documents at once -----------------------------------------------------------------

// A drop of files as the desktop's drag and drop hands it over.
HDROP MakeDrop(const std::vector<std::u16string>& paths) {
    // The layout a drop carries: each path ends with a null and one more null ends the list. Two
    // paths a and b become a, null, b, null, null.
    std::u16string list;
    for (const std::u16string& path : paths)
        list += path + u'\0';
    list += u'\0';
    // The header is followed directly by the list, at two bytes for each UTF-16 unit. The size
    // includes the final null, which is already part of the string.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(DROPFILES) + list.size() * 2);
    auto* bytes = static_cast<char*>(GlobalLock(block));
    DROPFILES header;
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + sizeof header, list.data(), list.size() * 2);
    GlobalUnlock(block);
    // The drop handle is the memory block itself. It passes to the caller, who has to release it
    // with DragFinish.
    return static_cast<HDROP>(block);
}

// The first paragraph's text without its end.
std::u16string FirstParagraphText(model::TDoc& document) {
    model::DocRange range{};
    // The range starts at paragraph 0, offset 0, and runs over the whole paragraph, so its text
    // can still carry the paragraph's end mark.
    range.end.offset = document.ParLength(0);
    std::u16string text;
    document.GetRangeTextW(range, 0, text);
    // Cuts every character below the space from the tail, which takes the end mark and would also
    // take a trailing tab. Spaces stay, so a stray separator after the last link would still be
    // noticed.
    while (!text.empty() && text.back() < u' ')
        text.pop_back();
    return text;
}

// Adds the editing operations that a drop into a document works through. The tests using the plain
// fixture drop files only to open them.
class DroppedFilesTest : public DocDispTest {
protected:
    void SetUp() override {
        DocDispTest::SetUp();
        editing::InstallPaste();
        editing::InstallFormatting();
        editing::InstallParagraphOperations();
        editing::InstallHyperlinks();
        editing::InstallTyping();
        files::InstallPasteTransfer();
        png = testing_support::ReadFile(QUILLORA_SOURCE_DIR "/resources/pictures/Cat.png");
    }
    std::string png;
};

TEST_F(DroppedFilesTest, OneUndoRemovesThreeDroppedPictures) {
    ASSERT_TRUE(D().NewDocument({}, 0, 0));
    model::TDoc* document = D().Documents().front();
    std::vector<std::u16string> paths;
    for (const char* name : {"/pics/a.png", "/pics/b.png", "/pics/c.png"}) {
        Write(name, png);
        paths.push_back(W(name));
    }
    // Measured before the drop, so that the undo can be checked against the exact earlier length
    // and not merely for being shorter.
    const int length = document->ParLength(0);
    HDROP drop = MakeDrop(paths);
    // The second argument selects what is done with the files. In these tests 0 opens them, 1
    // inserts them into the active document and 2 inserts links to them.
    D().HandleDroppedFiles(drop, 1);
    // The test made the drop and releases it; handling a drop does not free it.
    DragFinish(drop);
    EXPECT_EQ(document->shapes.Count(), 3);
    // Three separate operations are on record, yet one undo has to take back all of them, so they
    // must have been joined into one step.
    EXPECT_EQ(editing::OperationCount(*document), 3);
    EXPECT_GT(document->ParLength(0), length);
    document->Undo(true);
    // -1 means that no operation is left as done: the whole history has been walked back.
    EXPECT_EQ(editing::HistoryOf(*document).lastDone, -1);
    EXPECT_EQ(document->ParLength(0), length);
}

TEST_F(DroppedFilesTest, WithCtrlDroppedFilesBecomeHyperlinksSplitBySingleSpaces) {
    ASSERT_TRUE(D().NewDocument({}, 0, 0));
    model::TDoc* document = D().Documents().front();
    // A quote or a backslash in a name must not end or bend the link's address.
    const std::vector<std::u16string> paths = {Document("/docs/a.rtf"), Document("/docs/say \"b\".rtf"),
                                               Document("/docs/c\\d.rtf")};
    D().HandleDroppedPaths(paths, 2);
    const std::u16string expected = paths[0] + u" " + paths[1] + u" " + paths[2];
    EXPECT_EQ(FirstParagraphText(*document), expected);
    // Start offset of the current link in the paragraph. A path of 20 characters covers offsets 0
    // to 19, the space is at 20, and the next link starts at 21, which is the path's size plus 1.
    int at = 0;
    for (const std::u16string& path : paths) {
        // Looks one character past the start, so that the position is inside the link and not on
        // the border with the space before it.
        model::TField* link = editing::FindField(*document, {0, at + 1}, nullptr, model::FieldKind::Field,
                                                 model::FieldCode::Hyperlink);
        ASSERT_NE(link, nullptr);
        std::u16string address, bookmark;
        model::ParseHyperlinkArgs(link->instruction, address, bookmark);
        // The address is parsed back out of the field's instruction. It equals the raw path only
        // if quotes and backslashes were escaped on writing and restored on reading.
        EXPECT_EQ(address, path);
        at += static_cast<int>(path.size()) + 1;
    }
    // One undo empties the paragraph, so the links and the spaces between them form a single step.
    document->Undo(true);
    EXPECT_EQ(FirstParagraphText(*document), u"");
}

TEST_F(DroppedFilesTest, ADroppedInternetShortcutInsertsItsAddress) {
    ASSERT_TRUE(D().NewDocument({}, 0, 0));
    // The extension is in capitals and the lines end with CR and LF, as such files often come;
    // both must be accepted.
    Write("/docs/site.URL", "[InternetShortcut]\r\nURL=https://example.org/a\r\n");
    HDROP drop = MakeDrop({W("/docs/site.URL")});
    D().HandleDroppedFiles(drop, 1);
    DragFinish(drop);
    // What lands in the text is the address stored in the shortcut, not the shortcut's own path.
    EXPECT_NE(FirstParagraphText(*D().Documents().front()).find(u"https://example.org/a"), std::u16string::npos);
}

TEST_F(DroppedFilesTest, ADroppedLinkOpensItsTarget) {
    const std::u16string target = Document("/docs/a.rtf");
    // A symbolic link has to be followed to its target before opening, or the document would carry
    // the link's name and could be opened a second time under its real one.
    std::filesystem::create_symlink(WideToUtf8(target), Root() + "/docs/link.rtf");
    // The address in a desktop entry is percent-encoded: "b%20c.rtf" has to be decoded to "b
    // c.rtf" before a file of that name can be found.
    Write("/docs/b.desktop", "[Desktop Entry]\nType=Link\nName=b\nURL=file://" + Root() + "/docs/b%20c.rtf\n");
    Document("/docs/b c.rtf");
    HDROP drop = MakeDrop({W("/docs/link.rtf"), W("/docs/b.desktop")});
    D().HandleDroppedFiles(drop, 0);
    DragFinish(drop);
    ASSERT_EQ(Count(), 2u);
    EXPECT_EQ(D().Documents()[0]->fileName, target);
    EXPECT_EQ(D().Documents()[1]->fileName, W("/docs/b c.rtf"));
}

TEST_F(DocDispTest, DroppedFilesOpenPastAFailureAndStopAtTheLimit) {
    const std::u16string a = Document("/docs/a.rtf"), c = Document("/docs/c.rtf");
    // The missing file stands in the middle, so the last one opens only if a failure does not end
    // the loop.
    D().HandleDroppedPaths({a, W("/docs/missing.rtf"), c}, 0);
    ASSERT_EQ(Count(), 2u);
    EXPECT_EQ(D().Documents()[1]->fileName, c);

    while (Count() < static_cast<std::size_t>(kMaxOpenDocuments))
        ASSERT_TRUE(D().NewDocument({}, 0, 0));
    // Drops whatever was reported for the missing file, so that the count below covers the second
    // drop alone.
    host.messages.clear();
    D().HandleDroppedPaths({Document("/docs/d.rtf"), Document("/docs/e.rtf")}, 0);
    EXPECT_EQ(Count(), static_cast<std::size_t>(kMaxOpenDocuments));
    // Two files were dropped but there is only one message: the first refusal ends the drop,
    // otherwise every further file would repeat it.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("No more than 100 documents"), std::string::npos);
}

TEST_F(DocDispTest, SameNamedAttachmentsAreNumbered) {
    // The first file keeps its name and later ones get a number before the extension, counted from
    // 1. Only the name without its folder is compared.
    EXPECT_EQ(MailAttachmentNames({u"/a/x.rtf", u"/b/x.rtf", u"/c/x.rtf", u"/c/y"}),
              (std::vector<std::u16string>{u"x.rtf", u"x (1).rtf", u"x (2).rtf", u"y"}));
}

TEST_F(DocDispTest, AModifiedDocumentIsSentAsATemporaryCopy) {
    const std::u16string a = Document("/docs/a.rtf"), b = Document("/docs/b.rtf");
    ASSERT_TRUE(D().OpenDocument(a, 7, 0));
    ASSERT_TRUE(D().OpenDocument(b, 7, 0));
    // Only the second document has changes that its file lacks. The first can be sent as the file
    // on disk, with no copy made.
    D().Documents()[1]->SetModified(true);
    std::vector<TDocDispatcher::PreparedFile> files;
    ASSERT_TRUE(D().PrepareFilesForSending(D().Documents(), files));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, a);
    EXPECT_FALSE(files[0].temporary);
    EXPECT_TRUE(files[1].temporary);
    EXPECT_NE(files[1].path, b);
    // Taken out of the list, so that the check after the deletion does not depend on what that
    // call leaves in it.
    const std::u16string copy = files[1].path;
    EXPECT_TRUE(FileExistsW(copy));
    TDocDispatcher::DeleteTemporaryCopies(files);
    EXPECT_FALSE(FileExistsW(copy));
    // Cleaning up may remove only the copies. Deleting by path without looking at the temporary
    // mark would destroy the user's own files.
    EXPECT_TRUE(FileExistsW(b));

    // Packed under the documents' own names; a failure leaves no archive.
    EXPECT_TRUE(D().PackDocumentsToZip(D().Documents(), W("/out.zip")));
    EXPECT_TRUE(Exists("/out.zip"));
    EXPECT_FALSE(D().PackDocumentsToZip(D().Documents(), W("/missing/folder/out.zip")));
}

// Mail goes to the desktop's mail helper with the documents attached; a helper that finds no
// mail program, or no helper at all, is reported in words rather than by nothing happening.
TEST_F(DocDispTest, MailingSaysWhenNoMailProgramTakesTheDocuments) {
    const std::u16string a = Document("/docs/a.rtf");
    ASSERT_TRUE(D().OpenDocument(a, 7, 0));
    // Stands in for the desktop's mail helper and records the arguments of each call.
    FakeOpener mailer("xdg-email");
    EXPECT_TRUE(D().SendDocumentsByMail(D().Documents()));
    ASSERT_EQ(mailer.Calls().size(), 1u);
    // A search that may only match at position 0, which makes it a test for the beginning; the
    // attached path follows and is not spelled out.
    EXPECT_EQ(mailer.Calls()[0].rfind("[--attach][", 0), 0u) << mailer.Calls()[0];
    EXPECT_TRUE(host.messages.empty());

    // xdg-email ends with 3 when a tool it needs cannot be found, which here is the mail program.
    mailer.ExitWith(3);
    EXPECT_FALSE(D().SendDocumentsByMail(D().Documents()));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text.rfind("Error launching mail client: no mail program is set up on this desktop.", 0), 0u)
        << host.messages[0].text;

    // Declared before the changed PATH, so it is destroyed after it: PATH is restored first, and
    // only then does the folder it points to go.
    testing_support::TempFolder emptyBin;
    testing_support::ScopedEnv noHelper("PATH", emptyBin.Path().string());
    EXPECT_FALSE(D().SendDocumentsByMail(D().Documents()));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_NE(host.messages[1].text.find("(xdg-email, from the xdg-utils package) is not installed"), std::string::npos)
        << host.messages[1].text;
}

TEST_F(DocDispTest, AFastNavigationSlotWhoseMarkWentIsEmptied) {
    ASSERT_TRUE(D().OpenDocument(Document("/docs/a.rtf"), 7, 0));
    ASSERT_TRUE(D().OpenDocument(Document("/docs/b.rtf"), 7, 0));
    model::TDoc* a = D().Documents()[0];
    // A mark that was never put into the document, so looking for its handle there fails just as
    // it does after the mark has been deleted.
    auto gone = std::make_unique<model::TField>();
    gone->flags = 8;
    D().fastNavSlots[1] = {a, {gone->Handle()}};
    // A slot without a mark names the document alone; going to it only has to activate that
    // document.
    D().fastNavSlots[2] = {a, {}};
    EXPECT_FALSE(D().GoToFastNavSlot(1));
    // The failed visit clears the slot at once, so it does not keep pointing to a place that is
    // gone.
    EXPECT_EQ(D().fastNavSlots[1].document, nullptr);
    EXPECT_TRUE(D().GoToFastNavSlot(2));
    EXPECT_EQ(ActiveDocument(), a);
    // The second document was active because it was opened last; it is remembered as the place to
    // go back to.
    EXPECT_EQ(D().fastNavReturn, D().Documents()[1]);
    // A closed document takes its slots with it.
    D().CloseDocument(a, true);
    // Without this the slot would keep a pointer to a document that no longer exists.
    EXPECT_EQ(D().fastNavSlots[2].document, nullptr);
}

TEST_F(DocDispTest, EndingSideBySideAfterOneClosedRestoresTheOther) {
    ASSERT_TRUE(D().OpenDocument(Document("/docs/a.rtf"), 7, 0));
    ASSERT_TRUE(D().OpenDocument(Document("/docs/b.rtf"), 7, 0));
    model::TDoc* a = D().Documents()[0];
    model::TDoc* b = D().Documents()[1];
    auto* form = static_cast<docwindow::TDocForm*>(a->window);
    // Bounds unlike any the arrangement would give, so that getting them back cannot be a
    // coincidence.
    form->SetBounds(10, 20, 300, 200);
    const RECT before = form->BoundsRect();
    D().SideBySide(a, b);
    EXPECT_NE(D().flags & DispatcherFlag::SideBySide, 0);
    // Makes sure the arrangement really changed the window; otherwise the comparison at the end
    // would prove nothing.
    EXPECT_NE(form->BoundsRect().right - form->BoundsRect().left, 300);
    D().CloseDocument(b, true);
    // A pair cannot exist with one document, so the close ends the mode by itself and gives the
    // remaining window its earlier bounds.
    EXPECT_EQ(D().flags & DispatcherFlag::SideBySide, 0);
    const RECT after = form->BoundsRect();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
}

// In step, a document of the pair scrolled takes the other along at the distance they had when
// the option came on; out of step, or for a document outside the pair, nothing follows.
TEST_F(DocDispTest, SideBySideInStepScrollsTheOtherAtTheirDistance) {
    // 300 paragraphs in each document, enough for the scroll positions of up to 500 used below.
    std::string longText = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}";
    for (int i = 0; i < 300; ++i)
        longText += "A line of text that keeps the document long enough to scroll.\\par ";
    longText += "}";
    ASSERT_TRUE(D().OpenDocument(Document("/docs/a.rtf", longText), 7, 0));
    ASSERT_TRUE(D().OpenDocument(Document("/docs/b.rtf", longText), 7, 0));
    ASSERT_TRUE(D().OpenDocument(Document("/docs/c.rtf", longText), 7, 0));
    model::TDoc* a = D().Documents()[0];
    model::TDoc* b = D().Documents()[1];
    model::TDoc* c = D().Documents()[2];
    // The main window hands every scroll of a document window to the dispatcher.
    struct Forwarding : docwindow::DocWindowServices {
        Forwarding() { docwindow::SetDocWindowServices(this); }
        ~Forwarding() override { docwindow::SetDocWindowServices(nullptr); }
        void DocumentScrolled(model::TDoc& document) override { DocDispatcher().FollowSideBySideScroll(document); }
    } forwarding;
    D().SideBySide(a, b);
    // Pagination is completed first, so that the full height is known and no scroll position is
    // cut short. All three then start from 0.
    for (model::TDoc* doc : {a, b, c}) {
        doc->CompletePagination();
        doc->ScrollTo(0, 0);
    }
    // Switched off explicitly, so that the offset of 40 can be set up without the other document
    // following.
    D().SetSideBySideSynchronised(false);
    b->ScrollTo(0, 40);
    EXPECT_EQ(a->scroll.y, 0);
    // The distance is fixed at this moment: b stands 40 below a. So a at 300 takes b to 340, and b
    // at 200 takes a to 160.
    D().SetSideBySideSynchronised(true);
    a->ScrollTo(0, 300);
    EXPECT_EQ(b->scroll.y, 340);
    b->ScrollTo(0, 200);
    EXPECT_EQ(a->scroll.y, 160);
    // The third document is not one of the pair, so its scroll must leave both where they are.
    c->ScrollTo(0, 500);
    EXPECT_EQ(a->scroll.y, 160);
    D().SetSideBySideSynchronised(false);
    a->ScrollTo(0, 20);
    EXPECT_EQ(b->scroll.y, 200);
}

// --- safe copies and start-up ------------------------------------------------------------------

TEST_F(DocDispTest, SafeCopiesAreFoundEmptyOnesDeletedLockedOnesLeftAlone) {
    Write("/safe/~Qil1.qsf", kHelloRtf);
    Write("/safe/~Qil2.qsf", "");
    Write("/safe/~Qil3.qsf", kHelloRtf);
    Write("/safe/other.tmp", kHelloRtf);
    // Holding the lock imitates another running copy of the program that is still using this safe
    // copy.
    HANDLE locked = files::LockDocumentFile(W("/safe/~Qil3.qsf"));
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(D().FindSafeCopies());
    CloseHandle(locked);
    // One of four files is left: the second was empty, the third is locked, and the fourth does
    // not have the name of a safe copy.
    EXPECT_EQ(D().SafeCopies(), std::vector<std::u16string>{W("/safe/~Qil1.qsf")});
    EXPECT_FALSE(Exists("/safe/~Qil2.qsf"));
    EXPECT_TRUE(Exists("/safe/~Qil3.qsf"));

    host.answers = {6};
    // Keeps start-up from writing the templates, which has nothing to do with this test.
    host.dontSaveSettings = true;
    D().StartUp();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Quillora has found Safe Copies (1). Restore documents?");
    EXPECT_EQ(host.messages[0].optional, 4);
    ASSERT_EQ(Count(), 1u);
    EXPECT_TRUE(files::FileStateOf(*D().Documents().front()).restoredFromSafeCopy);
    // Its unknown extension does not make it a plain-text document: it comes back in the view
    // of RTF documents.
    EXPECT_EQ(D().Documents().front()->viewMode, Options().ViewMode);
}

TEST_F(DocDispTest, SafeCopiesAreSoughtInThePrivateCacheFolderOnly) {
    // An empty setting makes the dispatcher use its own folder instead of the one SetUp gave it.
    D().safeCopyFolder.clear();
    const std::u16string cache = platform::PrivateCacheFolderW(u"safe-copies");
    ASSERT_FALSE(cache.empty());
    EXPECT_EQ(cache.rfind(W("/home/"), 0), 0u);  // below this user's home, which outlives a restart
    // Write() takes paths below the scratch root, so the root's length is cut from the full path
    // first.
    Write(WideToUtf8(cache.substr(W("").size())) + "~Qil7.qsf", kHelloRtf);
    // The name fits the pattern just as well, so the folder alone keeps this file from being
    // found.
    Write(WideToUtf8(GetTempFolder().substr(W("").size())) + "~Qil8.qsf", kHelloRtf);
    ASSERT_TRUE(D().FindSafeCopies());
    EXPECT_EQ(D().SafeCopies(), std::vector<std::u16string>{cache + u"~Qil7.qsf"});
}

TEST_F(DocDispTest, DeclinedSafeCopiesAreDeleted) {
    Write("/safe/~Qil1.qsf", kHelloRtf);
    ASSERT_TRUE(D().FindSafeCopies());
    // No answer is queued, so the question about restoring gets 2, which counts as declining.
    host.dontSaveSettings = true;
    D().StartUp();
    EXPECT_FALSE(Exists("/safe/~Qil1.qsf"));
    EXPECT_EQ(Count(), 0u);
}

TEST_F(DocDispTest, PrintModeReopensNothingAndMakesNoBlankDocument) {
    // Both this option and the saved session would normally lead to a document, so an empty list
    // shows that print mode passes over the two.
    Options().GeneralFlags |= option_bits::kGeneralNewDocumentAtStart;
    D().docsToReload = u";" + Document("/docs/a.rtf");
    host.startMode = 2;
    host.dontSaveSettings = true;
    D().StartUp();
    EXPECT_EQ(Count(), 0u);
    EXPECT_TRUE(host.quit);
}

TEST_F(DocDispTest, StartUpReopensTheSessionOpensTheCommandLineAndStopsAtTheFirstFailure) {
    Options().GeneralFlags |= option_bits::kGeneralNewDocumentAtStart;
    D().docsToReload = u";" + Document("/docs/a.rtf");
    host.startMode = 1;
    host.dontSaveSettings = true;
    // The missing file stands before c.rtf on purpose. Unlike a drop, the command line stops at
    // its first failure, so c.rtf is not opened.
    host.commandLine = {Document("/docs/b.rtf"), W("/docs/missing.rtf"), Document("/docs/c.rtf")};
    D().StartUp();
    // One document from the session and one from the command line. The blank document asked for by
    // the option is left out because something was opened.
    ASSERT_EQ(Count(), 2u);
    EXPECT_EQ(D().Documents()[0]->fileName, W("/docs/a.rtf"));
    EXPECT_EQ(D().Documents()[1]->fileName, W("/docs/b.rtf"));
    EXPECT_EQ(ActiveDocument()->fileName, W("/docs/b.rtf"));
    // Reopened documents are not recorded; command-line ones are.
    EXPECT_EQ(GetOptionsHolder().Recent(kRecentDocs).Count(), 1);
    EXPECT_EQ(D().flags & DispatcherFlag::StartingUp, 0);
}

TEST_F(DocDispTest, GoingFromOneWindowToTheNextIsHeardExceptWhileStartingUp) {
    // Every document-window change asks for the activation sound; the manager's mute count at
    // that moment decides whether it is heard.
    struct Listening : docwindow::DocWindowServices {
        Listening() { docwindow::SetDocWindowServices(this); }
        ~Listening() override { docwindow::SetDocWindowServices(nullptr); }
        // Records whether the sound would be audible, true only for a mute count of 0. The event
        // itself does not matter here.
        void PlayEventSound(int event) override { heard.push_back(SoundManager->MuteCount == 0); }
        std::vector<bool> heard;
    } listening;
    // The headless program may run without a sound manager. One is made only when missing, and
    // only then removed again at the end.
    const bool hadManager = SoundManager != nullptr;
    if (!hadManager)
        SoundManager = new TSoundManager;
    // The session names a document twice: the second time its window is brought back to the front.
    const std::u16string a = Document("/docs/a.rtf");
    D().docsToReload = a + u";" + Document("/docs/b.rtf") + u";" + a;
    host.startMode = 0;
    host.dontSaveSettings = true;
    D().StartUp();
    ASSERT_EQ(Count(), 2u);
    EXPECT_EQ(ActiveDocument(), D().Documents()[0]);
    // Guards the next check: with no request at all, finding none that was heard would prove
    // nothing.
    EXPECT_FALSE(listening.heard.empty());
    EXPECT_EQ(std::count(listening.heard.begin(), listening.heard.end(), true), 0);

    // Afterwards the same change is heard.
    listening.heard.clear();
    EXPECT_NE(docwindow::DocFormOf(*D().Documents()[0]), nullptr);
    D().Activate(*D().Documents()[1], false);
    EXPECT_EQ(ActiveDocument(), D().Documents()[1]);
    // Exactly one request and audible, so the mute count is back at 0 after start-up.
    EXPECT_EQ(listening.heard, std::vector<bool>{true});
    if (!hadManager) {
        delete SoundManager;
        SoundManager = nullptr;
    }
}

TEST_F(DocDispTest, StartUpMakesTheBlankDocumentWhenNothingOpened) {
    Options().GeneralFlags |= option_bits::kGeneralNewDocumentAtStart;
    host.dontSaveSettings = true;
    D().StartUp();
    ASSERT_EQ(Count(), 1u);
    // Nothing was queued to open, so the option now has its effect; compare the start in print
    // mode, where it has none.
    EXPECT_TRUE(Untitled(*D().Documents().front()));
}

// --- projects -------------------------------------------------------------------------------------

TEST_F(DocDispTest, AProjectOpensItsDocumentsAndActivatesTheMarkedOne) {
    const std::u16string a = Document("/docs/a.rtf"), b = Document("/docs/b.rtf");
    // One document to a line, with a star before the one to activate. The star is on the first
    // line, so it has to win over the document opened last.
    Write("/docs/p.qlpj", "*" + WideToUtf8(a) + "\r\nb.rtf\r\n");
    ASSERT_TRUE(D().OpenPath(W("/docs/p.qlpj")));
    ASSERT_EQ(Count(), 2u);
    EXPECT_EQ(D().Documents()[1]->fileName, b);  // a bare name lies beside the project
    EXPECT_EQ(ActiveDocument()->fileName, a);
    ASSERT_NE(D().Project(), nullptr);
    EXPECT_EQ(D().Project()->path, W("/docs/p.qlpj"));
    // The same project again is refused; the session names the project.
    EXPECT_FALSE(D().OpenPath(W("/docs/p.qlpj")));
    EXPECT_EQ(D().SessionValue(), W("/docs/p.qlpj"));
}

TEST_F(DocDispTest, AProjectMovedToAnotherMountOpensItsDocumentsThere) {
    MountAt("/e /f");
    Document("/f/docs/a.rtf");
    Document("/f/docs/b.rtf");
    // The project lies on /f but names files on /e, where none exist. Both are found at the same
    // place on its own mount, so that one is used.
    Write("/f/p.qlpj", Root() + "/e/docs/a.rtf\r\n" + Root() + "/e/docs/b.rtf");
    ASSERT_TRUE(D().OpenPath(W("/f/p.qlpj")));
    ASSERT_EQ(Count(), 2u);
    EXPECT_EQ(D().Documents()[0]->fileName, W("/f/docs/a.rtf"));

    // Only part of it moved: the written paths are used.
    Document("/e/docs/c.rtf");
    Write("/f/q.qlpj", Root() + "/e/docs/a.rtf\r\n" + Root() + "/e/docs/c.rtf");
    ASSERT_TRUE(D().OpenPath(W("/f/q.qlpj")));
    // All files must be found beside the project for the new mount to count, and c.rtf is not on
    // /f. The written paths then apply: a.rtf is missing on /e and only c.rtf opens.
    ASSERT_EQ(Count(), 1u);
    EXPECT_EQ(D().Documents()[0]->fileName, W("/e/docs/c.rtf"));
}

TEST_F(DocDispTest, OnlyTheFirstHundredLinesOfAProjectOpen) {
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += WideToUtf8(Document("/docs/d" + std::to_string(i) + ".rtf")) + "\n";
    Write("/docs/p.qlpj", text);
    ASSERT_TRUE(D().OpenPath(W("/docs/p.qlpj")));
    EXPECT_EQ(Count(), 100u);
    // The list is cut to 100 lines before anything is opened. Had all 150 been tried, the document
    // limit would have reported itself.
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(DocDispTest, TheNextStartReopensTheProjectRatherThanItsDocuments) {
    const std::u16string a = Document("/docs/a.rtf"), b = Document("/docs/b.rtf");
    Write("/docs/p.qlpj", WideToUtf8(a) + "\r\n*" + WideToUtf8(b));
    ASSERT_TRUE(D().OpenPath(W("/docs/p.qlpj")));
    const std::u16string session = D().SessionValue();
    EXPECT_EQ(session, W("/docs/p.qlpj"));

    // Destroying and creating the dispatcher plays the part of a restart. The host is lost with
    // the old one and must be set again.
    DestroyDocDispatcher();
    CreateDocDispatcher();
    D().SetHost(&host);
    D().docsToReload = session;
    host.dontSaveSettings = true;
    // Opening the project earlier may have left entries, so the list is emptied to show that the
    // reopening adds none.
    GetOptionsHolder().Recent(kRecentDocs).Clear();
    D().StartUp();
    ASSERT_NE(D().Project(), nullptr);
    ASSERT_EQ(Count(), 2u);
    EXPECT_EQ(ActiveDocument()->fileName, b);
    // Reopened documents do not enter the recent lists.
    EXPECT_EQ(GetOptionsHolder().Recent(kRecentDocs).Count(), 0);
}

TEST_F(DocDispTest, AUtf16ProjectIsRefusedSilently) {
    // The length is given explicitly because the text contains nulls, which would otherwise end it
    // after the first character. 6 characters at two bytes each make 12.
    Write("/docs/p.qlpj", std::string("/\0a\0.\0r\0t\0f\0", 12));
    EXPECT_FALSE(D().OpenPath(W("/docs/p.qlpj")));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(D().Project(), nullptr);
}

TEST_F(DocDispTest, ADocumentRefusingToCloseKeepsTheProjectOut) {
    ASSERT_TRUE(D().OpenDocument(Document("/docs/a.rtf"), 7, 0));
    Write("/docs/p.qlpj", WideToUtf8(Document("/docs/b.rtf")));
    host.allowClose = false;
    // The open documents are asked before anything is closed or replaced, so one refusal leaves
    // both the list and the project as they were.
    EXPECT_FALSE(D().OpenPath(W("/docs/p.qlpj")));
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(D().Project(), nullptr);
}

TEST_F(DocDispTest, AProjectThatCannotBeWrittenKeepsItsOldContent) {
    Write("/docs/p.qlpj", "old");
    // While the lock is held every attempt to write fails, which makes each answer to the error
    // message testable.
    HANDLE lock = files::LockDocumentFile(W("/docs/p.qlpj"));
    ASSERT_NE(lock, nullptr);
    model::TDoc a(true);
    a.fileName = u"/d/a.rtf";
    TDocProject project;
    host.answers = {4, 2};  // Retry, then Cancel
    // Two attempts and two messages: Retry leads to the second, and Cancel ends it with false.
    EXPECT_FALSE(project.Save(W("/docs/p.qlpj"), {&a}, nullptr));
    CloseHandle(lock);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].text, "Error writing file \"" + Root() + "/docs/p.qlpj\".");
    EXPECT_EQ(testing_support::ReadFile(Root() + "/docs/p.qlpj"), "old");
    // Ignore goes on without the file.
    lock = files::LockDocumentFile(W("/docs/p.qlpj"));
    host.answers = {5};
    // Ignore reports success although nothing was written, so the caller carries on; the old
    // content must still be there.
    EXPECT_TRUE(project.Save(W("/docs/p.qlpj"), {&a}, nullptr));
    CloseHandle(lock);
    EXPECT_EQ(testing_support::ReadFile(Root() + "/docs/p.qlpj"), "old");
    EXPECT_TRUE(project.Save(W("/docs/p.qlpj"), {&a}, nullptr));
    // A single path with no star, because no active document was given, and no line break after
    // the last line.
    EXPECT_EQ(testing_support::ReadFile(Root() + "/docs/p.qlpj"), "/d/a.rtf");
}

TEST_F(DocDispTest, TheSessionListsSavedDocumentsOnly) {
    ASSERT_TRUE(D().OpenDocument(Document("/docs/a.rtf"), 7, 0));
    ASSERT_TRUE(D().NewDocument({}, 0, 0));
    // The new document has never been saved and has no file to reopen, so it is left out. With no
    // project open the value begins with a semicolon.
    EXPECT_EQ(D().SessionValue(), u";" + W("/docs/a.rtf"));
}

// --- templates ------------------------------------------------------------------------------------

TEST_F(DocDispTest, StartUpWritesTheMissingTemplatesUnlessSettingsAreNotSaved) {
    host.dontSaveSettings = true;
    D().StartUp();
    const std::u16string folder = D().GetTemplatesFolder();
    // The folder path already ends with a separator, so names are appended to it directly.
    EXPECT_FALSE(FileExistsW(folder + u"Normal.rtf"));
    DestroyDocDispatcher();
    CreateDocDispatcher();
    D().SetHost(&host);
    host.dontSaveSettings = false;
    D().StartUp();
    for (const char16_t* name : {u"Normal.rtf", u"Plain.rtf", u"Vodedi Daru.rtf"})
        EXPECT_TRUE(FileExistsW(folder + name)) << WideToUtf8(name);
}

TEST_F(DocDispTest, BuiltInTemplatesCarryTheirStyles) {
    for (const char16_t* name : {u"Normal.rtf", u"Plain.rtf"}) {
        SCOPED_TRACE(WideToUtf8(name));
        model::TDoc document(true);
        ASSERT_TRUE(D().LoadBuiltInTemplate(D().GetTemplatesFolder() + name, document));
        // The first letter tells the two templates apart; the expectations below turn on it.
        const bool normal = name[0] == u'N';
        const int style = document.styleList->FindStyle(u"Normal");
        ASSERT_GE(style, 0);
        // The sizes 24 and 20 differ, so other tests can use them to recognise which built-in
        // template a document came from.
        EXPECT_EQ((*document.styleList)[style].format[model::CharSlot::Size], normal ? 24 : 20);
        EXPECT_EQ(document.styleList->FindStyle(u"Heading 1") >= 0, normal);
        EXPECT_EQ(document.styleList->FindStyle(u"Heading 3") >= 0, normal);
    }
}

TEST_F(DocDispTest, AMissingTemplateIsReportedAndTheBuiltInNormalUsed) {
    // Entry 4 belongs to the plain text format. A bare name is looked up in the templates folder,
    // as the path in the message shows.
    Options().Templates[4] = u"Missing.rtf";
    ASSERT_TRUE(D().NewDocument({}, model::DocFormat::PlainText, 0));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Cannot open file \"" + WideToUtf8(D().GetTemplatesFolder()) + "Missing.rtf\".");
    model::TDoc* document = D().Documents().back();
    EXPECT_EQ(document->documentFormat, model::DocFormat::PlainText);
    EXPECT_EQ(document->viewMode, 2);
    EXPECT_TRUE(Untitled(*document));
    EXPECT_FALSE(document->Modified());
    const int style = document->styleList->FindStyle(u"Normal");
    ASSERT_GE(style, 0);
    // Size 24 identifies the built-in Normal template. The fallback is that one and not Plain,
    // which has 20, even for a plain text document.
    EXPECT_EQ((*document->styleList)[style].format[model::CharSlot::Size], 24);
}

TEST_F(DocDispTest, AnOpenTemplateIsUsedWithItsUnsavedChangesAndStaysOpen) {
    D().InstallTemplates();
    const std::u16string normal = D().GetTemplatesFolder() + u"Normal.rtf";
    ASSERT_TRUE(D().OpenDocument(normal, 7, 0));
    model::TDoc* open = D().Documents().front();
    // Changed in memory only and never saved. A new document can get 1234 only from the open
    // template, not from its file.
    open->defaultTabWidth = 1234;
    open->SetModified(true);
    ASSERT_TRUE(D().NewDocument({}, 0, 0));
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(D().Documents().back()->defaultTabWidth, 1234);
    // Using the template neither saves it nor resets its state.
    EXPECT_TRUE(open->Modified());
}

TEST_F(DocDispTest, TheChooserKeepsToTheTemplatesFolder) {
    D().InstallTemplates();
    const std::u16string folder = D().GetTemplatesFolder();
    Write(WideToUtf8(folder.substr(W("").size())) + "Sub/letter.rtf", kHelloRtf);
    // The first choice lies outside the folder and is turned down with a message; the chooser is
    // then offered again and the second choice accepted.
    host.chosen = {Document("/docs/outside.rtf"), folder + u"Sub/letter.rtf"};
    std::u16string name;
    ASSERT_TRUE(D().ChooseDocumentTemplate(name));
    // The result is relative to the templates folder, the form in which the template options hold
    // their names.
    EXPECT_EQ(name, u"Sub/letter.rtf");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("Document templates should be stored under this folder"), std::string::npos);
    EXPECT_EQ(host.offered.size(), 2u);
}

TEST_F(DocDispTest, TheTemplateListEndsWithTheBuiltInPaths) {
    const std::u16string folder = D().GetTemplatesFolder();
    ASSERT_TRUE(D().EnsureTemplatesFolder());
    Write(WideToUtf8(folder.substr(W("").size())) + "Mine.doc", kHelloRtf);
    const std::vector<std::u16string> list = D().ListTemplates();
    // The templates were not installed, so only "Mine.doc" exists on disk. The two built-in paths
    // are listed all the same, since they can be loaded without a file.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], folder + u"Mine.doc");
    EXPECT_EQ(list[1], folder + u"Normal.rtf");
    EXPECT_EQ(list[2], folder + u"Plain.rtf");
}

TEST_F(DocDispTest, AChangeToTheDefaultTemplateIsSavedIntoIt) {
    D().InstallTemplates();
    host.answers = {6};
    // The change is a callback applied to the template after a Yes. 1800 fits the text shown: at
    // 1440 twips to the inch it is an inch and a quarter.
    ASSERT_TRUE(D().ChangeDefaultTemplate(u"Tabs every inch and a quarter.",
                                          [](model::TDoc& document) { document.defaultTabWidth = 1800; }));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Tabs every inch and a quarter.\r\rThis change will affect all new documents created from the "
              "\"Normal.rtf\" template.");
    ASSERT_TRUE(D().NewDocument({}, 0, 0));
    // The new document shows that the change reached the template itself and not just a copy of it
    // in memory.
    EXPECT_EQ(D().Documents().back()->defaultTabWidth, 1800);
    // No: nothing changes.
    host.answers = {7};
    // Had the callback run in spite of the No, the next document would have 360.
    EXPECT_FALSE(D().ChangeDefaultTemplate(u"x", [](model::TDoc& document) { document.defaultTabWidth = 360; }));
    ASSERT_TRUE(D().NewDocument({}, 0, 0));
    EXPECT_EQ(D().Documents().back()->defaultTabWidth, 1800);
}

TEST_F(DocDispTest, FormatTemplatesFollowTheirKeys) {
    // Entry 2 belongs to Docx and is returned just as it is stored. The other formats have no
    // entry and fall back to a built-in name, plain text to Plain and Odt to Normal.
    Options().Templates[2] = u"Wide.docx";
    EXPECT_EQ(D().GetFormatTemplatePath(model::DocFormat::Docx), u"Wide.docx");
    EXPECT_EQ(D().GetFormatTemplatePath(model::DocFormat::PlainText), u"Plain.rtf");
    EXPECT_EQ(D().GetFormatTemplatePath(model::DocFormat::Odt), u"Normal.rtf");
    // The comparison ignores letter case but needs the file directly in the templates folder, so
    // the same name in a subfolder is an ordinary template.
    EXPECT_TRUE(D().IsBuiltInTemplatePath(D().GetTemplatesFolder() + u"plain.RTF"));
    EXPECT_FALSE(D().IsBuiltInTemplatePath(D().GetTemplatesFolder() + u"Sub/Plain.rtf"));
}

}  // namespace

namespace {

// An independent word processor reads the built-in templates with their page and styles.
TEST(BuiltInTemplates, LibreOfficeConvertsThemWithTheirStyles) {
    // The command's output is discarded and only its exit code counts. Without LibreOffice the
    // test is skipped, not failed.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice is not installed";
    testing_support::TempFolder folder;
    const std::string source = QUILLORA_SOURCE_DIR "/resources/rtf/";
    // The "fodt" format is a single uncompressed XML file, so styles and page size can be checked
    // with plain text searches.
    ASSERT_TRUE(testing_support::ConvertWithLibreOffice({source + "Normal.rtf", source + "Plain.rtf"}, "fodt",
                                                        folder.File("out")));
    const std::string normal = testing_support::ReadFile(folder.File("out/Normal.fodt"));
    const std::string plain = testing_support::ReadFile(folder.File("out/Plain.fodt"));
    for (const char* heading : {"Heading 1", "Heading 2", "Heading 3"})
        EXPECT_NE(normal.find(std::string("style:display-name=\"") + heading + "\""), std::string::npos) << heading;
    EXPECT_NE(normal.find("fo:page-width=\"8.5in\" fo:page-height=\"11in\""), std::string::npos);
    EXPECT_NE(normal.find("Times New Roman"), std::string::npos);
    EXPECT_NE(plain.find("Courier New"), std::string::npos);
    // Plain must not carry heading styles. Checking this separately keeps a mix-up of the two
    // files from going unnoticed.
    EXPECT_EQ(plain.find("display-name=\"Heading 1\""), std::string::npos);
}

}  // namespace
