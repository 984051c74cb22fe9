// The File, Tools and document-bar commands run through the command manager with a fake shell
// and a scripted file flow; documents are files in a temporary folder.
#include "commands/FileToolsCommands.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../files/FileFlowTestSupport.h"
#include "CommandTestSupport.h"
#include "commands/FormatBrushPickup.h"
#include "files/DocSave.h"
#include "files/RtfWriter.h"
#include "framework/FileUtils.h"
#include "model/DocObjects.h"
#include "model/DocumentServices.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/SectionEditing.h"

namespace commands_test {
namespace {

namespace fs = std::filesystem;
using commands::CommandId;
namespace MouseMode = commands::MouseMode;
namespace FlowAnswer = files::FlowAnswer;

// Thin adapter with the plain function signature that RegisterDocumentWriter takes. The fixture
// registers it for format 0, so Save All runs the real RTF writer and the tests can look for the
// document's text in the saved file.
int WriteRtfDocument(files::SaveFrame& frame) { return files::WriteRtf(frame); }

// The shell port as a recorder with scripted answers. Each override logs what a command asked for
// in a public field, or answers from one that the test has set beforehand. The list of open
// documents, the options, the mouse mode and the brush formats are not declared here but inherited
// from FakeShell.
class FileShell : public FakeShell {
public:
    bool CommandFromHotKey() const override { return fromHotKey; }
    bool CtrlDown() const override { return ctrl; }
    // Copies the count of forgotten opening paths at the moment the dialog would appear, which
    // lets a test check the order of the two calls and not just that both happened. An empty file
    // list plays the part of a cancelled dialog.
    bool ChooseDocumentsToOpen(OpenChoice& choice) override {
        forgottenBeforeOpenDialog = openingPathsForgotten;
        choice = openChoice;
        return !openChoice.files.empty();
    }
    // The path goes in as the place where the dialog starts and comes out as the choice. Each call
    // uses up one answer from the front, so a command that asks again gets the next one, and
    // running out of answers means Cancel.
    bool ChooseTemplate(std::u16string& path) override {
        templateStarts.push_back(WideToUtf8(path));
        if (templateAnswers.empty())
            return false;
        path = Utf8ToWide(templateAnswers.front());
        templateAnswers.erase(templateAnswers.begin());
        return true;
    }
    bool NewDocumentFromTemplate(const std::u16string& path) override {
        // push_back returns nothing, so the comma expression supplies the true that reports
        // success. The one-line recorders below use the same form.
        return openedPaths.push_back("template " + WideToUtf8(path)), true;
    }
    // The incremented counter is converted to bool: from 1 upwards it is true, so the call reports
    // success and is counted in one expression.
    bool ForgetOpeningPath() override { return ++openingPathsForgotten; }
    // The limit is compared with everything in openedPaths, so documents made from templates count
    // as well.
    bool CanOpenMoreDocuments() const override { return openedPaths.size() < openLimit; }
    // The entry is the path, the format number and, if the flag is on at this moment, "
    // read-only". A test therefore sees whether SetOpenReadOnly came before the opening, as in
    // "/d/a.rtf 2 read-only".
    bool OpenDocument(const std::u16string& path, int format, int flags) override {
        openedPaths.push_back(WideToUtf8(path) + " " + std::to_string(format) + (readOnly ? " read-only" : ""));
        return true;
    }
    bool SetOpenReadOnly(bool on) override { return readOnly = on, true; }
    // Ending the flow also drops the read-only flag, so a test that finds it off and the count at
    // 1 knows that the command finished the flow.
    bool EndOpenFlow() override { return readOnly = false, ++openFlowsEnded; }
    bool NewDocument(int format) override {
        created.push_back(format);
        return true;
    }
    // Logs before answering, so a document that refuses is in the list too. With refuses left null
    // every document agrees to close.
    bool QueryCloseDocument(model::TDoc& document) override {
        queried.push_back(&document);
        return &document != refuses;
    }
    // Only takes the document out of the open list. The fixture's docs still owns it, so the
    // pointers in closed stay valid and a test may read a document after it was closed.
    bool CloseDocument(model::TDoc& document, int flags) override {
        closed.push_back(&document);
        std::erase(open, &document);
        return true;
    }
    std::vector<model::TDoc*> DocumentBarSelection() const override { return selection; }
    int DocumentBarSelectionCount() const override { return static_cast<int>(selection.size()); }
    bool SetDocumentBarSelection(const std::vector<model::TDoc*>& documents) override {
        selection = documents;
        return true;
    }
    // Keeps the proposed name and then cancels, so the zip commands get no further than their
    // proposal.
    bool ChooseZipFile(std::u16string& name) override {
        proposed.push_back(name);
        return false;
    }
    // Writes a small real file instead of an archive, because the mail test checks on disk that
    // the file is there while it is mailed and gone afterwards.
    bool SaveDocumentsAsZip(const std::vector<model::TDoc*>& documents, const std::u16string& path) override {
        zipPaths.push_back(path);
        std::ofstream(fs::path(WideToUtf8(path))) << "zip";
        return true;
    }
    bool MailFile(const std::u16string& path, const std::u16string& name) override {
        mailed.push_back({path, name});
        // Must be looked up during the call: the command deletes its archive once mailing is over,
        // so a later check could not tell whether it had existed.
        mailedExisted = fs::exists(WideToUtf8(path));
        return true;
    }
    bool MailDocuments(const std::vector<model::TDoc*>& documents) override {
        mailedDocuments.push_back(documents);
        return true;
    }
    bool WritingStatisticsStored() const override { return true; }
    std::u16string BackupFolder() const override { return backupFolder; }
    bool BackupFilesDialog() override { return dialogs.emplace_back("backup files"), true; }
    bool SoundsDialog() override { return dialogs.emplace_back("sounds"), true; }
    bool BatchConversionDialog() override { return dialogs.emplace_back("batch conversion"), true; }
    bool OrganizeFavouritesDialog() override { return dialogs.emplace_back("favourites"), true; }
    bool SetOption(commands::CommandOption option, std::int32_t value) override {
        options[option] = value;
        return true;
    }
    bool RelayoutAllWindows() override { return ++relayouts; }
    bool ClearClipboardHistory() override { return ++historyClears; }
    bool ResetWritingData(model::TDoc* document) override {
        writingResets.push_back(document);
        return true;
    }
    bool TrimHistory(int history, bool all) override {
        trims.push_back({history, all});
        return true;
    }
    // Stores the state in the document itself, where the print preview test reads it back.
    bool SetPrintPreview(model::TDoc& document, bool on) override {
        document.printPreview = on;
        return true;
    }
    // With closeAccepted false this plays a user who keeps the window open, which has to undo a
    // planned restart.
    bool CloseMainWindow() override { return closeAccepted; }
    bool SetRestartAfterExit(const std::vector<std::u16string>& arguments) override {
        restart = arguments;
        return true;
    }
    bool ClearRestartAfterExit() override {
        restart.clear();
        return true;
    }
    std::u16string SettingsFileNameSwitch() const override { return settingsName; }
    bool SetMouseMode(int mode) override {
        mouseMode = mode;
        return true;
    }
    bool SetFormatBrushFormats(const model::CharFormat& chars, const model::ParFormat& paragraph) override {
        brushChars = chars;
        brushPar = paragraph;
        return true;
    }
    bool NextMisspellingRequested() const override { return nextMisspelling; }
    // The assignment is also the result: it sets the flag that NextMisspellingRequested reports
    // and returns true.
    bool RequestNextMisspelling() override { return nextMisspelling = true; }
    bool HidePowerType() override { return ++wordListHidden; }
    bool RegisterSystemHotKeys(int only) override {
        registered.push_back(only);
        return true;
    }
    bool ProjectOpen() const override { return !project.empty(); }
    std::u16string ProjectPath() const override { return project; }
    bool SaveProject() override { return ++projectSaves; }
    bool SetProject(const std::u16string& path) override {
        project = path;
        return true;
    }
    // An empty projectChoice means Cancel. Unlike the template answers, the choice is not used up
    // and serves each later call until the test changes it.
    bool ChooseProjectFile(std::u16string& path) override {
        if (projectChoice.empty())
            return false;
        path = projectChoice;
        return true;
    }

    bool fromHotKey = false, ctrl = false, closeAccepted = true, nextMisspelling = false, mailedExisted = false;
    // The one document that will not close; null means none.
    model::TDoc* refuses = nullptr;
    std::vector<int> created, registered;
    std::vector<model::TDoc*> queried, closed, selection;
    std::vector<std::u16string> proposed, zipPaths, restart;
    std::vector<std::pair<std::u16string, std::u16string>> mailed;
    std::vector<std::pair<int, bool>> trims;
    std::u16string settingsName, project, projectChoice;
    int wordListHidden = 0, projectSaves = 0, historyClears = 0, relayouts = 0;
    std::vector<std::vector<model::TDoc*>> mailedDocuments;
    std::vector<model::TDoc*> writingResets;
    std::u16string backupFolder;
    std::vector<std::string> dialogs;
    OpenChoice openChoice;
    std::vector<std::string> openedPaths;
    // High enough not to matter unless a test lowers it.
    std::size_t openLimit = 100;
    bool readOnly = false;
    int openFlowsEnded = 0, openingPathsForgotten = 0, forgottenBeforeOpenDialog = 0;
    std::vector<std::string> templateStarts, templateAnswers;
};

// Adds to the scripted flow a log of the sounds played, by which tests tell a completed command
// from a cancelled one, and a templates folder inside the test's own folder. The folder's path
// ends in a slash, and the template test appends names to it directly.
class SoundFlow : public flow_testing::ScriptedFlow {
public:
    explicit SoundFlow(const std::string& folder) : ScriptedFlow(folder), templates_(Utf8ToWide(folder) + u"/templates/") {}
    void PlaySound(int sound) override { sounds.push_back(sound); }
    std::u16string TemplatesFolder() override { return templates_; }
    std::u16string templates_;
    std::vector<int> sounds;
};

// The fixture shared by the tests below. It owns the temporary folder, the scripted flow, the
// shell and the documents; Run sends a command number through the command manager, and the test
// then reads what flow and files recorded. Documents are owned by docs, while files.open holds
// plain pointers to those that count as open.
class FileToolsTest : public CommandTest {
protected:
    FileToolsTest() : flow(temp.Path().string()) {
        // The subfolder exists from the start, so a test that counts the entries of the temporary
        // folder has to include it.
        fs::create_directories(temp.Path() / "tmp");
        files::RegisterDocumentWriter(0, WriteRtfDocument);
    }
    void SetUp() override {
        CommandTest::SetUp();
        // Comes after the base set-up, so that the shell the commands reach in the end is this
        // FileShell.
        commands::InstallShellPort(&files);
    }
    void Run(CommandId id) { Manager().ExecuteCommand(id); }

    // A document with its own file in the temporary folder, made the open ones' last.
    model::TDoc& AddDocument(const std::string& name, const std::string& text = "Text") {
        // The model gets the given text while the file on disk gets other content. As long as the
        // file still says "old", the document has not been saved.
        auto doc = ReadDoc("{\\rtf1\\ansi " + text + "\\par}");
        doc->fileName = Utf8ToWide(temp.Write(name, "{\\rtf1 old\\par}"));
        docs.push_back(std::move(doc));
        files.open.push_back(docs.back().get());
        // The active document is the first open one, not the one just added. Commands for a single
        // document therefore act on the first document a test adds, as long as that one stays
        // open.
        docwindow::SetActiveDocument(files.open.front());
        return *docs.back();
    }
    // Pointers in the order of adding. Closed documents are included, because docs does not shrink
    // when the shell closes one.
    std::vector<model::TDoc*> Documents() const {
        std::vector<model::TDoc*> out;
        for (const auto& doc : docs)
            out.push_back(doc.get());
        return out;
    }

    // The order of these members matters: flow is constructed from temp.Path(), and members are
    // initialised in the order of their declaration, so temp has to stand before flow.
    testing_support::TempFolder temp;
    SoundFlow flow;
    FileShell files;
    std::vector<std::unique_ptr<model::TDoc>> docs;
};

// With Ctrl held, Close All from the menu spares the target document, here the first one. The
// second half leaves ctrl on and only adds fromHotKey, because a hot key may itself contain Ctrl,
// which then must not count as the wish to keep a document.
TEST_F(FileToolsTest, CloseAllKeepsTheTargetOnlyForCtrlFromTheMenu) {
    model::TDoc& first = AddDocument("a.rtf");
    AddDocument("b.rtf");
    files.ctrl = true;
    Run(160);
    EXPECT_EQ(files.open, std::vector<model::TDoc*>{&first});
    EXPECT_EQ(flow.sounds, std::vector<int>{2040});

    AddDocument("c.rtf");
    files.fromHotKey = true;
    Run(160);
    EXPECT_TRUE(files.open.empty());
    EXPECT_EQ(files.closed.back(), &first);  // last to first
}

// All documents are asked before any is closed, so one refusal leaves every one open.
TEST_F(FileToolsTest, CloseAllClosesNoneWhenOneRefusesAndAsksAboutTheProjectWhenNoneIsLeft) {
    AddDocument("a.rtf");
    model::TDoc& second = AddDocument("b.rtf");
    AddDocument("c.rtf");
    files.refuses = &second;
    Run(160);
    EXPECT_EQ(files.open.size(), 3u);
    EXPECT_TRUE(files.closed.empty());
    // The middle one of three refuses, so the walk ends after two questions from whichever side it
    // starts, and the remaining document is not asked.
    EXPECT_EQ(files.queried.size(), 2u);

    files.refuses = nullptr;
    files.project = Utf8ToWide(temp.File("Book.qlpj"));
    flow.answers = {FlowAnswer::Yes, FlowAnswer::Cancel};  // close the project; then cancel its save question
    Run(160);
    // Cancelling the project's save question does not bring the documents back: they are closed,
    // and only the project stays open.
    EXPECT_TRUE(files.open.empty());
    ASSERT_EQ(flow.messages.size(), 2u);
    EXPECT_EQ(flow.messages[0], "Would you like to close the active document project \"Book\"?");
    EXPECT_EQ(flow.messages[1], "Would you like to save the active document project \"Book\" before closing?");
    EXPECT_TRUE(files.ProjectOpen());
}

TEST_F(FileToolsTest, OpenStopsAtTheDocumentLimit) {
    // Three files, read-only, with room for two. The 3 of the choice reaches OpenDocument as
    // format 2.
    files.openChoice = {{u"/d/a.rtf", u"/d/b.doc", u"/d/c.txt"}, 3, true};
    files.openLimit = 2;
    Run(120);
    // The encoding answer of an earlier opening is forgotten before the files are chosen.
    EXPECT_EQ(files.forgottenBeforeOpenDialog, 1);
    EXPECT_EQ(files.openedPaths, (std::vector<std::string>{"/d/a.rtf 2 read-only", "/d/b.doc 2 read-only"}));
    EXPECT_EQ(flow.sounds, (std::vector<int>{2020, 2020}));
    // The read-only flag belongs to one opening only. It must be off again even though the limit
    // stopped the command before its third file.
    EXPECT_FALSE(files.readOnly);
    EXPECT_EQ(files.openFlowsEnded, 1);
    // Two paths are recorded and the limit is 2, so CanOpenMoreDocuments says no. The count of
    // ended flows staying at 1 shows that the command returned early.
    Run(120);  // at the limit: no dialog, nothing more
    EXPECT_EQ(files.openFlowsEnded, 1);
}

// Templates must lie under the templates folder; the choice is remembered for the next time.
TEST_F(FileToolsTest, TemplatesComeFromTheTemplatesFolder) {
    // The file of this document lies outside the templates folder and serves as the wrong first
    // answer.
    AddDocument("a.rtf");
    const std::string folder = WideToUtf8(flow.TemplatesFolder());
    fs::create_directories(folder + "letters");
    const std::string letter = folder + "letters/Letter.rtf";
    std::ofstream(letter) << "{\\rtf1 x}";
    // The first path is rejected with the message and the chooser comes up again, which takes the
    // second. Both times it starts in the templates folder, since nothing has been remembered yet.
    files.templateAnswers = {temp.File("a.rtf"), letter};
    Run(105);
    EXPECT_EQ(flow.messages, std::vector<std::string>{"Document templates should be stored under this folder (or any "
                                                      "of its subfolders):\r\r" + folder});
    EXPECT_EQ(files.templateStarts, (std::vector<std::string>{folder, folder}));
    files.templateAnswers = {letter};
    // This command opens the template itself as a document, with format 7, where 105 made a new
    // document from it. Its chooser starts at the letter chosen before.
    Run(125);
    EXPECT_EQ(files.templateStarts.back(), letter);
    EXPECT_EQ(files.openedPaths, (std::vector<std::string>{"template " + letter, letter + " 7"}));
    EXPECT_EQ(flow.sounds, (std::vector<int>{2000, 2020}));
    // One for each of the two commands, although the first of them showed its chooser twice.
    EXPECT_EQ(files.openingPathsForgotten, 2);
}

TEST_F(FileToolsTest, ZipNamesForOneOrSeveralDocumentsAndTheZippedMail) {
    model::TDoc& report = AddDocument("Report.rtf");
    AddDocument("b.rtf");
    AddDocument("c.doc");
    // 202 takes the active document and proposes its name; 225 takes all the open ones and
    // proposes their number, hence Report.zip and 3_Documents.zip.
    Run(202);
    Run(225);
    // Proposed beside the first document; for one never saved, in the last save folder.
    const std::u16string beside = ExtractFilePathW(report.fileName);
    // An empty folder would let the comparison below pass with bare file names, so the test stops
    // here in that case.
    ASSERT_FALSE(beside.empty());
    report.SetSwitch(model::DocSwitch::NeverSaved, true);
    flow.lastFolder = u"/last/saved/";
    Run(202);
    report.SetSwitch(model::DocSwitch::NeverSaved, false);
    EXPECT_EQ(files.proposed,
              (std::vector<std::u16string>{beside + u"Report.zip", beside + u"3_Documents.zip", u"/last/saved/Report.zip"}));
    EXPECT_TRUE(files.zipPaths.empty());  // the dialogs cancelled

    const std::u16string folder = flow.TemporaryFolder();
    Run(325);
    ASSERT_EQ(files.mailed.size(), 1u);
    EXPECT_EQ(files.mailed[0], std::make_pair(folder + u"3_docs.zip", std::u16string(u"3_docs.zip")));
    EXPECT_TRUE(files.mailedExisted);
    // The archive existed while it was mailed and is deleted afterwards.
    EXPECT_FALSE(fs::exists(WideToUtf8(folder) + "3_docs.zip"));

    // A file of that name in the way: the archive takes a free private name, still mailed as 3_docs.zip.
    std::ofstream(WideToUtf8(folder) + "3_docs.zip") << "someone else's";
    Run(325);
    ASSERT_EQ(files.mailed.size(), 2u);
    // The path on disk and the name shown in the mail are separate arguments, so the private name
    // does not reach the recipient.
    EXPECT_EQ(ExtractFileNameW(files.mailed[1].first).rfind(u"~Qil", 0), 0u);
    EXPECT_TRUE(files.mailed[1].first.ends_with(u".zip"));
    EXPECT_EQ(files.mailed[1].second, u"3_docs.zip");
    EXPECT_FALSE(fs::exists(WideToUtf8(files.mailed[1].first)));
    // The command may remove only the archive it made itself; the other file keeps its content.
    EXPECT_EQ(testing_support::ReadFile(WideToUtf8(folder) + "3_docs.zip"), "someone else's");
    // One sound for each of the two mails. The cancelled zip dialogs above played none.
    EXPECT_EQ(flow.sounds, (std::vector<int>{2120, 2120}));
}

// Save All goes through the documents in order and a cancelled Save As ends it. What was saved
// before stays saved, what comes after is left untouched, and no sound is played because the
// command did not finish.
TEST_F(FileToolsTest, SaveAllStopsAtACancelledUntitledDocument) {
    model::TDoc& first = AddDocument("a.rtf", "First");
    model::TDoc& untitled = AddDocument("Document2.rtf");
    model::TDoc& third = AddDocument("c.rtf", "Third");
    // Changed documents are what the command has to save; the test follows the flag together with
    // the file on disk.
    for (model::TDoc* doc : Documents())
        doc->SetModified(true);
    untitled.SetSwitch(model::DocSwitch::NeverSaved, true);
    Run(220);
    EXPECT_FALSE(first.Modified());
    EXPECT_NE(testing_support::ReadFile(WideToUtf8(first.fileName)).find("First"), std::string::npos);
    EXPECT_EQ(flow.dialogs.size(), 1u);  // the untitled document's Save As, cancelled
    EXPECT_TRUE(third.Modified());
    // The disk still holds what AddDocument wrote, so the third document was not reached.
    EXPECT_EQ(testing_support::ReadFile(WideToUtf8(third.fileName)), "{\\rtf1 old\\par}");
    EXPECT_TRUE(flow.sounds.empty());

    // Without the switch the document has a file to go to, so the second run asks nothing, gets as
    // far as the third document and plays its one sound.
    untitled.SetSwitch(model::DocSwitch::NeverSaved, false);
    Run(220);
    EXPECT_FALSE(third.Modified());
    EXPECT_EQ(flow.sounds, std::vector<int>{2060});
}

TEST_F(FileToolsTest, NewDocumentsHistoriesAndPrintPreview) {
    model::TDoc& doc = AddDocument("a.rtf");
    Run(100);
    Run(1002);
    // The plain command passes -1, where no particular format is named, and 1002 passes format 2.
    EXPECT_EQ(files.created, (std::vector<int>{-1, 2}));
    EXPECT_EQ(flow.sounds, (std::vector<int>{2000, 2000}));

    // Cleared first, so that the check below sees only the flags these commands raise. The pairs
    // in trims are the history's number and whether all of it goes: 343 gives {0, true} and 340
    // gives {0, false}.
    Manager().flags = 0;
    for (CommandId id : {343, 340, 346, 349, 352})
        Run(id);
    EXPECT_EQ(files.trims,
              (std::vector<std::pair<int, bool>>{{0, true}, {0, false}, {2, true}, {3, false}, {1, true}}));
    EXPECT_EQ(Manager().flags, commands::CommandFlag::RebuildRecentDocuments);

    // Print Preview from header and footer editing leaves that editing first.
    RecordingExecutors::ran().clear();
    // SetRangeExecutor returns the executor it replaces. It has to be put back, because the table
    // outlives this test. The recorder's list is shared in the same way and is therefore emptied
    // first.
    auto viewExecutor = commands::SetRangeExecutor(6000, &RecordingExecutors::Record);
    doc.editedHeaderFooter = 1;
    Run(290);
    commands::SetRangeExecutor(6000, viewExecutor);
    // Exactly one command was passed on, the one that leaves header and footer editing.
    EXPECT_EQ(RecordingExecutors::ran(), std::vector<CommandId>{7200});
    EXPECT_EQ(doc.printPreview, 1);
    Run(291);
    EXPECT_EQ(doc.printPreview, 0);
}

// The brush names the picked paragraph's style (its number means another style, or none, in
// another document) and carries the picked rows with only their picked cells.
TEST_F(FileToolsTest, TheBrushCarriesTheStyleByNameAndThePickedRows) {
    // In RTF a \clvertal word belongs to the cell whose \cellx comes next. Here that is the second
    // cell of each row, centred in the first row and at the bottom in the second, so the two rows
    // can be told apart by cells[1].
    model::TDoc& doc = AddDocument("a.rtf",
                                   "{\\stylesheet{\\s0 Normal;}{\\s1 Quote;}{\\s2 Aside;}}\\pard one\\par\\pard\\s2 two\\par"
                                   "\\trowd\\cellx1000\\clvertalc\\cellx2000\\intbl a\\cell b\\cell\\row"
                                   "\\trowd\\cellx1000\\clvertalb\\cellx2000\\intbl c\\cell d\\cell\\row\\pard after");
    // Over a paragraph end: the cursor paragraph's style, by name, and no style number.
    Select(doc, 0, 1, 1, 1);
    Run(702);
    editing::FormatBrushState brush = commands::CarriedFormatBrush();
    EXPECT_EQ(brush.styleName, u"Aside");
    // The number is cleared to kMixed while the name is kept, so pasting has to look the style up
    // by name in the target document.
    EXPECT_EQ(model::GetParFormatAttr(brush.paragraph, model::ParAttr::Style), model::kMixed);
    EXPECT_TRUE(brush.rows.empty());
    // The same command switches the brush off again. Each pick-up below is followed by such a run,
    // because otherwise the next one would end the brush instead of picking up anew.
    Run(702);
    // Inside one paragraph: no style at all.
    Select(doc, 1, 0, 1, 2);
    Run(702);
    EXPECT_TRUE(commands::CarriedFormatBrush().styleName.empty());
    Run(702);

    // The second row: its row values with both its cells; the whole table: both rows.
    const int rowA = 2, rowC = 5;
    model::DocRange range{};
    doc.GetRowRange(rowC, range);
    Select(doc, range.start.paragraph, range.start.offset, range.end.paragraph, range.end.offset);
    Run(702);
    brush = commands::CarriedFormatBrush();
    // The kind is 2 for a whole row and 3, further down, for the whole table.
    EXPECT_EQ(brush.tableSelectionKind, 2);
    ASSERT_EQ(brush.rows.size(), 1u);
    EXPECT_EQ(brush.rows[0].cellCount, 2);
    // The value 2 comes from \clvertalb in the second row; the first row's \clvertalc gives 1.
    EXPECT_EQ(brush.rows[0].cells[1].verticalAlign, 2);
    Run(702);
    doc.GetTableRange(rowA, range);
    Select(doc, range.start.paragraph, range.start.offset, range.end.paragraph, range.end.offset);
    Run(702);
    brush = commands::CarriedFormatBrush();
    EXPECT_EQ(brush.tableSelectionKind, 3);
    ASSERT_EQ(brush.rows.size(), 2u);
    EXPECT_EQ(brush.rows[0].cells[1].verticalAlign, 1);
    EXPECT_EQ(brush.rows[1].cells[1].verticalAlign, 2);
    Run(702);

    // A Format Palette item replaces all of it.
    commands::LoadFormatBrush(model::AllMixedCharFormat(), model::AllMixedParFormat());
    brush = commands::CarriedFormatBrush();
    EXPECT_TRUE(brush.styleName.empty());
    EXPECT_TRUE(brush.rows.empty());
}

// Command 702 switches the format brush on and off and 704 the highlighter. While the brush is on,
// 704 changes the brush's background colour instead of the mode, and with a selection it formats
// the text and leaves the mode alone.
TEST_F(FileToolsTest, MouseTools) {
    model::TDoc& doc = AddDocument("a.rtf", "\\qc one\\par two");
    Run(702);
    EXPECT_EQ(files.mouseMode, MouseMode::FormatBrush);
    EXPECT_NE(files.brushChars[model::CharSlot::Size], model::kMixed);  // taken from the cursor
    // Within one paragraph the brush picks up no paragraph format; over a paragraph end it does.
    EXPECT_EQ(std::memcmp(files.brushPar.bytes, model::AllMixedParFormat().bytes, sizeof files.brushPar.bytes), 0);
    // Turns the brush off, so that the run after the new selection picks up formats again.
    Run(702);
    Select(doc, 0, 0, 1, 1);
    Run(702);
    EXPECT_NE(std::memcmp(files.brushPar.bytes, model::AllMixedParFormat().bytes, sizeof files.brushPar.bytes), 0);
    // The selection is collapsed because 704 acts on the text at once when there is one, as the
    // end of this test shows.
    doc.CollapseSelection(0);
    Run(704);  // changes the brush, not the mode
    EXPECT_EQ(files.mouseMode, MouseMode::FormatBrush);
    // kMixed means that the brush no longer sets this attribute.
    EXPECT_EQ(files.brushChars[model::CharSlot::BackColor], model::kMixed);
    Run(702);
    EXPECT_EQ(files.mouseMode, MouseMode::Normal);

    Run(704);
    EXPECT_EQ(files.mouseMode, MouseMode::Highlight);
    Run(704);
    EXPECT_EQ(files.mouseMode, MouseMode::Normal);

    // With a selection the highlight is applied at once and the mode stays normal.
    Select(doc, 0, 0, 0, 4);
    RecordingExecutors::ran().clear();
    // The highlight is applied by passing another command, 12500, to the range registered at
    // 12000. Recording that range shows the request without formatting the text.
    auto fontExecutor = commands::SetRangeExecutor(12000, &RecordingExecutors::Record);
    Run(704);
    commands::SetRangeExecutor(12000, fontExecutor);
    EXPECT_EQ(RecordingExecutors::ran(), std::vector<CommandId>{12500});
    EXPECT_EQ(doc.operationKindOverride, 11);
    EXPECT_EQ(files.mouseMode, MouseMode::Normal);
}

// Records the page settings the orientation change applies.
class PageEditing : public model::SectionEditing {
public:
    void BeginOperation(model::TDoc&, const char*) override {}
    bool EndOperation(model::TDoc&) override { return true; }
    model::DocPosition InsertPlainText(model::TDoc&, std::string_view, const model::DocPosition& at) override {
        return at;
    }
    void ChangePageSettings(model::TDoc&, const model::PageSetup& setup, const model::DocRange& range) override {
        applied.push_back({setup, range});
    }
    void FormatSections(model::TDoc&, const model::DocRange&, const model::SectionFormat&) override {}
    void ChangeNoteSettings(model::TDoc&, const model::DocRange&, const model::NoteSettings&,
                            const model::NoteSettings&) override {}
    void ChangeSectionBreak(model::TDoc&, int, int) override {}
    std::vector<std::pair<model::PageSetup, model::DocRange>> applied;
};

TEST_F(FileToolsTest, OrientationInOneSectionAppliesToTheWholeDocument) {
    model::TDoc& doc = AddDocument("a.rtf", "one\\par two\\par three");
    // The cursor stands in the middle paragraph, so a range that starts at paragraph 0 cannot come
    // from the selection.
    Select(doc, 1, 1, 1, 1);
    PageEditing editing;
    model::SetSectionEditing(&editing);
    Run(265);
    // Uninstalled before the first ASSERT, which leaves the test at once when it fails. The global
    // pointer would otherwise outlive the local object.
    model::SetSectionEditing(nullptr);
    ASSERT_EQ(editing.applied.size(), 1u);
    const auto& [setup, range] = editing.applied[0];
    EXPECT_EQ(setup.orientation, 1);
    // Only the orientation carries a value here. The width stays mixed, so it is left to whoever
    // applies the record and is not imposed on the sections.
    EXPECT_EQ(setup.pageWidth, model::kMixed);
    EXPECT_EQ(setup.mirrorMargins, 0x80);
    EXPECT_EQ(range.start.paragraph, 0);
    EXPECT_EQ(range.start.offset, 0);
    EXPECT_EQ(range.end.paragraph, doc.GetStoryEnd(model::Story::Main));
}

// Three ways to choose what is mailed: 300 takes the active document, 320 all the open ones, and
// 1423 the document bar's selection in the order of that selection, hence b before a.
TEST_F(FileToolsTest, MailClipboardHistoryWritingDataAndProjectSaveAs) {
    model::TDoc& a = AddDocument("a.rtf");
    model::TDoc& b = AddDocument("b.rtf");
    Run(300);
    Run(320);
    files.selection = {&b, &a};
    Run(1423);
    EXPECT_EQ(files.mailedDocuments,
              (std::vector<std::vector<model::TDoc*>>{{&a}, {&a, &b}, {&b, &a}}));
    EXPECT_EQ(flow.sounds, (std::vector<int>{2120, 2120, 2120}));
    Run(355);
    EXPECT_EQ(files.historyClears, 1);
    Run(1401);
    // One reset with a null document, so the request is not tied to the active one.
    EXPECT_EQ(files.writingResets, std::vector<model::TDoc*>{nullptr});

    // Save As of the project: the same path in other capitals changes nothing.
    files.project = u"/p/Book.qlpj";
    files.projectChoice = u"/p/BOOK.qlpj";
    Run(1314);
    EXPECT_EQ(files.project, u"/p/Book.qlpj");
    EXPECT_EQ(files.projectSaves, 0);
    files.projectChoice = u"/p/Other.qlpj";
    Run(1314);
    EXPECT_EQ(files.project, u"/p/Other.qlpj");
    EXPECT_EQ(files.projectSaves, 1);
}

// An English spellchecker that knows "hello", and "Paris" only with its capital.
class FakeProofing : public commands::ProofingPort {
public:
    bool Installed() const override { return true; }
    // Hands out a pointer to the vector itself, so the command edits list in place. Any language
    // but 1033 gets null, which is how a language without a spellchecker looks to the command.
    std::vector<commands::VivirUdedEntry>* VivirUdedList(std::uint16_t language) override {
        return language == 1033 ? &list : nullptr;
    }
    bool MarkVivirUdedListChanged(std::uint16_t) override { return ++changes; }
    // Compares exactly: "Hello", "HELLO" and "paris" all count as wrong, which makes the command
    // look for the right capitals.
    bool IsSpeltCorrectly(std::uint16_t, const std::u16string& word) override { return word == u"Paris" || word == u"hello"; }
    // Supplies the capital for the one word that needs it; an empty string means no suggestion.
    std::u16string FirstSuggestion(std::uint16_t, const std::u16string& word) override {
        return word == u"paris" ? u"Paris" : u"";
    }
    std::u16string LanguageName(std::uint16_t) override { return u"French"; }
    bool RecheckDocuments() override { return ++rechecks; }
    std::u16string ProblemWord() override { return u"teh"; }
    bool IgnoreWord(const std::u16string& word) override { return ignored.push_back(word), true; }
    bool ClearIgnoredWords() override { return ignored.clear(), true; }
    bool MisspellingAtCursor(model::TDoc&) override { return true; }
    std::uint16_t ProblemLanguage() override { return 1036; }
    bool HasCustomDictionary() override { return hasDictionary; }
    // From here on HasCustomDictionary says yes, so the question about creating one comes only
    // once.
    bool CreateCustomDictionary() override { return hasDictionary = true; }
    bool AddToCustomDictionary(const std::u16string& word) override { return calls.push_back("add " + WideToUtf8(word)), true; }
    bool EditCustomDictionary(const std::u16string& word) override { return calls.push_back("edit " + WideToUtf8(word)), true; }
    bool AutoCorrectOptions(std::uint16_t language, const std::u16string& word) override {
        return calls.push_back("autocorrect " + std::to_string(language) + " " + WideToUtf8(word)), true;
    }
    bool Spellcheck(model::TDoc&) override { return calls.push_back("spellcheck"), true; }
    bool ShowOverusedWords() override { return calls.push_back("overused"), true; }
    bool hasDictionary = false;
    std::vector<std::string> calls;
    std::vector<std::u16string> ignored;
    std::vector<commands::VivirUdedEntry> list;
    int changes = 0, rechecks = 0;
};

// The same fixture with the proofing port installed. The port is a global pointer to a member of
// this object, so TearDown has to clear it before the object goes; it does so in the reverse order
// of SetUp.
class ProofingTest : public FileToolsTest {
protected:
    void SetUp() override {
        FileToolsTest::SetUp();
        commands::InstallProofingPort(&proofing);
    }
    void TearDown() override {
        commands::InstallProofingPort(nullptr);
        FileToolsTest::TearDown();
    }
    FakeProofing proofing;
};

TEST_F(ProofingTest, AddToVivirUded) {
    // Exactly the longest text allowed. With the "b" in front it becomes 64 characters and has to
    // be refused.
    const std::string long63(63, 'a');
    // The first blank after \lang1033 ends the control word and the other two are text, so the
    // first paragraph also checks that leading blanks are cut off.
    model::TDoc& doc = AddDocument("a.rtf", "\\lang1033   Hello\\par Paris\\par " + long63 + "\\par b" + long63 +
                                                "\\par HELLO\\par {\\lang1036 Bonjour}");
    auto add = [&](int paragraph) {
        // The last position is left out, so the selection stays inside the paragraph and does not
        // take in its end.
        Select(doc, paragraph, 0, paragraph, doc.ParLength(paragraph) - 1);
        Run(864);
    };
    for (int paragraph : {0, 1, 2, 3, 4})
        add(paragraph);
    // Five texts give three entries: the 64-character one is refused and HELLO is counted with
    // hello.
    ASSERT_EQ(proofing.list.size(), 3u);
    EXPECT_EQ(proofing.list[0].text, u"hello");
    EXPECT_EQ(proofing.list[0].uses, 2);  // HELLO counted, the form with fewer capitals kept
    // "paris" is not spelt correctly and its first suggestion is "Paris", so the capital is part
    // of the word and is kept. "Hello" loses its capital because "hello" is correct.
    EXPECT_EQ(proofing.list[1].text, u"Paris");
    EXPECT_EQ(proofing.list[2].text, Utf8ToWide(long63));
    EXPECT_EQ(flow.messages, std::vector<std::string>{"The string that you want to add to Vivir Uded is overlong. "
                                                      "The maximum allowed is 63 characters."});
    // This paragraph is in language 1036, for which the port has no list. The command explains
    // that and adds nothing.
    add(5);
    EXPECT_EQ(flow.messages.back(),
              "Vivir Uded is not available for the \"French\" language because you do not have a spellchecker for "
              "this language. Please install a spellchecker for \"French\" first.");
    EXPECT_EQ(proofing.list.size(), 3u);
}

TEST_F(ProofingTest, IgnoreAllAndClearIgnoredWords) {
    AddDocument("a.rtf");
    Run(813);
    EXPECT_EQ(proofing.ignored, std::vector<std::u16string>{u"teh"});
    Run(814);
    EXPECT_TRUE(proofing.ignored.empty());
    // One recheck each for ignoring and for clearing, since both change which words are marked.
    EXPECT_EQ(proofing.rechecks, 2);
}

TEST_F(ProofingTest, CustomDictionaryAndOtherProofingTools) {
    AddDocument("a.rtf", "\\lang1033 text");
    // The refusal has to end the command: the list of calls at the end contains only one "add
    // teh", from the later run.
    flow.answers = {FlowAnswer::No};
    Run(816);  // no dictionary, none made: nothing added
    EXPECT_EQ(flow.messages, std::vector<std::string>{"No custom dictionary is currently available for this language "
                                                      "(French). Would you like to create one?"});
    // With Yes the dictionary is created and the command that asked goes on, so "edit teh" comes
    // first in the list.
    flow.answers = {FlowAnswer::Yes};
    Run(817);
    Run(816);  // the dictionary exists now: no question
    EXPECT_EQ(flow.messages.size(), 2u);
    // Two commands lead to the AutoCorrect options. 819 passes the problem word with its language,
    // 1036, while 860 passes no word and the language of the text, 1033.
    Run(819);
    Run(860);
    Run(800);
    Run(890);
    EXPECT_EQ(proofing.calls, (std::vector<std::string>{"edit teh", "add teh", "autocorrect 1036 teh",
                                                        "autocorrect 1033 ", "spellcheck", "overused"}));
}

// Follows command 825 through five runs. Turning spellcheck off takes Vivir Uded with it after a
// question and remembers that in VivirUdedRestore; turning it on offers to bring Vivir Uded back
// for as long as that note is set.
TEST_F(ProofingTest, SpellcheckAsYouTypeAndVivirUded) {
    using commands::CommandOption;
    AddDocument("a.rtf");
    files.options[CommandOption::VivirUded] = 1;
    flow.answers = {FlowAnswer::No};
    Run(825);
    EXPECT_EQ(files.Option(CommandOption::SpellcheckAsYouType), 1);
    EXPECT_EQ(files.Option(CommandOption::VivirUded), 1);
    // The answer No leaves all as it was, so nothing is rechecked.
    EXPECT_EQ(proofing.rechecks, 0);

    flow.answers = {FlowAnswer::Yes};
    Run(825);
    EXPECT_EQ(files.Option(CommandOption::SpellcheckAsYouType), 0);
    EXPECT_EQ(files.Option(CommandOption::VivirUded), 0);
    EXPECT_EQ(files.Option(CommandOption::VivirUdedRestore), 1);

    flow.answers = {FlowAnswer::No};
    Run(825);  // on again: the offer to bring Vivir Uded back, declined
    // Off again without a question, because Vivir Uded is already off. The declined offer did not
    // clear the restore note, so the next run can repeat it.
    Run(825);
    flow.answers = {FlowAnswer::Yes};
    Run(825);  // the offer returns
    // Five runs but four messages, as the fourth run asked nothing.
    EXPECT_EQ(flow.messages.size(), 4u);
    EXPECT_EQ(flow.messages[2].rfind("Spellcheck-As-You-Type is now enabled.", 0), 0u);
    EXPECT_EQ(flow.messages[3], flow.messages[2]);
    EXPECT_EQ(files.Option(CommandOption::VivirUded), 1);
    // Accepting the offer uses the note up.
    EXPECT_EQ(files.Option(CommandOption::VivirUdedRestore), 0);
    // Four of the five runs changed something. Each of those rechecks the documents once and lays
    // the windows out once.
    EXPECT_EQ(proofing.rechecks, 4);
    EXPECT_EQ(files.relayouts, 4);
}

// The dialogs port played by a user who agrees to everything. Most dialogs only log their name;
// PageSettings keeps the record it was shown, then changes the left margin and chooses the
// selected sections.
class FactoryDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    bool FactorySettings() override { return true; }
    bool QuickPersonalisation() override { return ran.emplace_back("personalisation"), true; }
    bool Options(int page) override { return ran.emplace_back("options " + std::to_string(page)), true; }
    bool StatusBarSettings() override { return ran.emplace_back("status bar"), true; }
    bool FormatsAndTemplates() override { return ran.emplace_back("formats"), true; }
    bool PageSettings(model::TDoc&, model::PageSetup& setup, int& applyTo) override {
        // Copied before the margin is changed, so shown is what the command filled in and not the
        // dialog's answer.
        shown = setup;
        setup.leftMargin = 720;
        applyTo = model::ApplyTo::SelectedSections;
        return true;
    }
    std::vector<std::string> ran;
    model::PageSetup shown;
};

// Page Settings over two sections shows the fields they differ in as mixed and applies the
// dialog's record to its choice.
TEST_F(FileToolsTest, PageSettingsMixTheSelectedSections) {
    model::TDoc& doc = AddDocument("a.rtf", "\\margl1000 one\\sect\\sectd\\margl2000 two");
    ASSERT_EQ(doc.SectionCount(), 2);
    // Runs from the first section into the second, so both take part in the record.
    Select(doc, 0, 0, 1, 2);
    FactoryDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    PageEditing editing;
    model::SetSectionEditing(&editing);
    Run(260);
    // Both ports are cleared before any further check, since they point to local objects and a
    // failing ASSERT would leave the test early.
    model::SetSectionEditing(nullptr);
    commands::InstallDialogsPort(nullptr);
    // The margins are 1000 and 2000, so no single value can be shown.
    EXPECT_EQ(dialogs.shown.leftMargin, model::kMixed);
    // A field in which the sections agree keeps its common value.
    EXPECT_EQ(dialogs.shown.pageWidth, doc.Section(0)->pageSetup.pageWidth);
    ASSERT_FALSE(editing.applied.empty());
    EXPECT_EQ(editing.applied[0].first.leftMargin, 720);
}

// A formats port that reports itself as installed, which is what takes the two export commands off
// the pending list, and logs which export was called.
class RecordingFormats : public commands::FormatsPort {
public:
    bool Installed() const override { return true; }
    bool ExportWebPage(model::TDoc&) override { return ran.emplace_back("web page"), true; }
    bool ExportEbook(model::TDoc&) override { return ran.emplace_back("ebook"), true; }
    std::vector<std::string> ran;
};

TEST_F(FileToolsTest, DialogsAndTheBackupFolder) {
    AddDocument("a.rtf");
    EXPECT_TRUE(commands::IsPendingCommand(230));
    EXPECT_TRUE(commands::IsPendingCommand(231));
    RecordingFormats formats;
    commands::InstallFormatsPort(&formats);
    // Whether a command is pending is worked out from the installed port at each call, so it
    // changes with installing and back again with removing.
    EXPECT_FALSE(commands::IsPendingCommand(231));
    Run(230);
    Run(231);
    commands::InstallFormatsPort(nullptr);
    EXPECT_TRUE(commands::IsPendingCommand(231));
    EXPECT_EQ(formats.ran, (std::vector<std::string>{"web page", "ebook"}));
    FactoryDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    for (CommandId id : {620, 640, 644, 643})
        Run(id);
    commands::InstallDialogsPort(nullptr);
    // The -1 is what command 640 passes where no particular options page is asked for.
    EXPECT_EQ(dialogs.ran, (std::vector<std::string>{"personalisation", "options -1", "status bar", "formats"}));
    for (CommandId id : {123, 641, 233, 1270})
        Run(id);
    EXPECT_EQ(files.dialogs, (std::vector<std::string>{"backup files", "sounds", "batch conversion", "favourites"}));

    // The backup folder is made and handed to xdg-open as one argument, spaces and quotes intact.
    const fs::path bin = temp.Path() / "bin";
    fs::create_directories(bin);
    const std::string record = temp.File("opened.txt");
    // printf repeats its format for each argument, so the script writes the number of arguments
    // and then each one, all ending in "|". It writes to a .part file and renames it, so the
    // waiting loop below cannot see a half-written record.
    temp.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record + ".part' && mv '" + record +
                                   ".part' '" + record + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // Two levels that do not exist yet, with a blank and quotes in the name. A command line pasted
    // together for a shell would split or change it.
    const std::string folder = temp.File("my \"backups\"/deep");
    files.backupFolder = Utf8ToWide(folder);
    // Copied into a string at once, since the pointer from getenv may no longer be valid after
    // setenv.
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    Run(122);
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(fs::is_directory(folder));
    // The opener runs on its own and may finish after the command has returned. The loop waits up
    // to 200 times 10 ms, about two seconds.
    for (int i = 0; i < 200 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A count of 1 shows that the whole path arrived as a single argument.
    EXPECT_EQ(testing_support::ReadFile(record), "1|" + folder + "|");
}

// Factory Settings prepares a restart and then closes the main window. The arguments are kept as a
// list, so a settings name with quotes, blanks or something that looks like a switch stays one
// argument.
TEST_F(FileToolsTest, FactorySettingsRestartWithAnArgumentVectorAndNextMisspelling) {
    AddDocument("a.rtf");
    EXPECT_TRUE(commands::IsPendingCommand(647));  // no dialogs installed
    FactoryDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    files.settingsName = u"my \"odd\" -x settings.ini";
    Run(647);
    EXPECT_EQ(files.restart, (std::vector<std::u16string>{u"-dls", u"-sfn", u"my \"odd\" -x settings.ini"}));
    // The user keeps the window open, so the prepared restart has to be withdrawn, or a later
    // ordinary exit would start the program again.
    files.closeAccepted = false;
    Run(647);
    EXPECT_TRUE(files.restart.empty());
    // Without a settings name of its own the command still passes one, the default file name, as
    // the last argument.
    files.settingsName.clear();
    files.closeAccepted = true;
    Run(647);
    EXPECT_EQ(files.restart.back(), u"Quillora.ini");
    commands::InstallDialogsPort(nullptr);

    Run(845);
    Run(845);  // already requested: nothing more
    EXPECT_EQ(files.wordListHidden, 1);
    // The first run hides the word list and registers the hot key for 845. The second finds the
    // request already made and does neither.
    EXPECT_EQ(files.registered, std::vector<int>{845});
}

TEST_F(FileToolsTest, ProjectsNewAndClose) {
    model::TDoc& a = AddDocument("a.rtf");
    AddDocument("b.rtf");
    files.project = u"/p/Old.qlpj";
    files.projectChoice = Utf8ToWide(temp.File("New.qlpj"));
    // Cancel at the question about the old project has to leave it in place although a new file
    // could be chosen.
    flow.answers = {FlowAnswer::Cancel};
    Run(1311);
    EXPECT_EQ(files.project, u"/p/Old.qlpj");

    // A single No is enough to close the project, and its documents stay open.
    flow.answers = {FlowAnswer::No};
    Run(1316);
    EXPECT_FALSE(files.ProjectOpen());
    EXPECT_EQ(files.open.size(), 2u);

    files.project = u"/p/Old.qlpj";
    // A changed document would normally be asked about. Here it is closed without a question and
    // keeps its changed flag, so it was not saved on the way either.
    a.SetModified(true);
    flow.answers = {FlowAnswer::No};
    Run(1311);  // closes the old project and its documents without questions
    EXPECT_EQ(files.project, files.projectChoice);
    EXPECT_TRUE(files.open.empty());
    EXPECT_TRUE(files.queried.empty());
    EXPECT_TRUE(a.Modified());
}

TEST_F(FileToolsTest, SelectionSavedAsProjectFile) {
    model::TDoc& a = AddDocument("a.rtf");
    // The accented name is given as UTF-8 bytes. It decides the encoding of the project file
    // further down.
    model::TDoc& accented = AddDocument("caf\xC3\xA9.rtf");
    model::TDoc& c = AddDocument("c.rtf");
    files.projectChoice = Utf8ToWide(temp.File("Set.qlpj"));
    const std::string project = temp.File("Set.qlpj");
    Run(1420);
    EXPECT_EQ(files.selection.size(), 3u);
    // Both paths fit in plain ASCII, so the file has no byte order mark. The lines are joined by
    // CR LF, with none after the last.
    files.selection = {&a, &c};
    Run(1428);
    EXPECT_EQ(testing_support::ReadFile(project),
              "*" + WideToUtf8(a.fileName) + "\r\n" + WideToUtf8(c.fileName));
    // The star is gone: it marks the active document, which is a, and not the first line. The
    // order is that of the selection, and the accented path makes the file start with the UTF-8
    // mark.
    files.selection = {&c, &accented};
    Run(1428);
    EXPECT_EQ(testing_support::ReadFile(project),
              std::string(kUtf8Bom) + WideToUtf8(c.fileName) + "\r\n" + WideToUtf8(accented.fileName));
    // Writing goes through a private file beside the target, and none of those may remain.
    for (const auto& entry : fs::directory_iterator(temp.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind("~Qil", 0), std::string::npos) << entry.path();
    Run(1421);
    EXPECT_TRUE(files.selection.empty());
}

// A write that fails half-way leaves the old project file whole; Cancel gives up.
TEST_F(FileToolsTest, FailingProjectWriteKeepsTheOldFile) {
    const std::string path = temp.Write("Old.qlpj", "old project");
    // 65536 bytes, far above the limit of 4096 set below, so the write breaks off partway.
    const std::string big(1 << 16, 'x');
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Passing the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error instead, and that is the path under test.
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, because an ordinary process may raise it again up to the
    // unchanged hard limit.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    flow.answers = {FlowAnswer::Retry, FlowAnswer::Cancel};
    const bool written = commands::WriteProjectFile(Utf8ToWide(path), big);
    // Restored before any check, since limit and signal handling hold for the whole process,
    // including the test's own output files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(written);
    // One message for each attempt: Retry leads to a second failing write, and Cancel ends the
    // command.
    EXPECT_EQ(flow.messages, std::vector<std::string>(2, "Error writing file \"" + path + "\"."));
    EXPECT_EQ(testing_support::ReadFile(path), "old project");
    // The old project and the tmp folder; a half-written private file would make it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 2);  // and tmp/
}

// Links between combined documents point inside the combination; the current directory stays.
TEST_F(FileToolsTest, CombinedLinksResolveAgainstTheFirstDocumentsFolder) {
    model::TDoc& a = AddDocument("a.rtf");
    model::TDoc& b = AddDocument("b.rtf");
    fs::create_directories(temp.Path() / "sub");
    temp.Write("sub/c.rtf", "{\\rtf1 c\\par}");
    // Builds a field with an instruction and a one-letter result. A switch is written with four
    // backslashes in these strings: C++ turns them into two, and RTF reads those as one.
    auto link = [](const std::string& instruction) {
        return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt x}}";
    };
    const std::string bPath = WideToUtf8(b.fileName);
    // Four cases: a relative address and a file address of a combined document, which both shrink
    // to their bookmark; a file that is not among the combined ones, which stays; and a link to a
    // combined document without a bookmark, which stays because there is no place inside to point
    // to.
    auto combined = ReadDoc("{\\rtf1\\ansi " + link("HYPERLINK \"b.rtf\" \\\\l \"end\" \\\\o \"Tip\"") + " " +
                            link("HYPERLINK \"file://" + bPath + "\" \\\\l \"top\"") + " " +
                            link("HYPERLINK \"sub/c.rtf\" \\\\l \"top\"") + " " + link("HYPERLINK \"a.rtf\"") +
                            "\\par}");
    const fs::path cwd = fs::current_path();
    // There is no b.rtf in this folder, so resolving against the current directory would miss the
    // match with the second document.
    fs::current_path(temp.Path() / "sub");  // a relative address is not taken from here
    commands::RewriteCombinedLinks(*combined, {&a, &b});
    EXPECT_EQ(fs::current_path(), temp.Path() / "sub");
    // The directory belongs to the whole process, so it is put back before the other checks and
    // before the temporary folder goes.
    fs::current_path(cwd);
    std::vector<std::string> instructions;
    for (int p = 0; p < combined->ParagraphCount(); ++p)
        model::ForEachParagraphTag(*combined->Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            // Only tags that start an object carry a handle. For other tags, and for a handle that
            // yields no field, the pointer is null and the tag is passed over.
            if (model::TField* field = type == model::TagType::ObjectStart ? model::FieldFromHandle(value) : nullptr)
                instructions.push_back(WideToUtf8(field->instruction));
            return true;
        });
    EXPECT_EQ(instructions.size(), 4u);
    EXPECT_NE(std::find(instructions.begin(), instructions.end(), "HYPERLINK \\l \"end\" \\o \"Tip\""),
              instructions.end());
    EXPECT_NE(std::find(instructions.begin(), instructions.end(), "HYPERLINK \\l \"top\""), instructions.end());
    EXPECT_NE(std::find(instructions.begin(), instructions.end(), "HYPERLINK \"sub/c.rtf\" \\l \"top\""),
              instructions.end());
    EXPECT_NE(std::find(instructions.begin(), instructions.end(), "HYPERLINK \"a.rtf\""), instructions.end());
}

// Catches the message that the statistics command would show, so that its text, caption and sound
// can be checked.
class MessageServices : public model::DocumentServices {
public:
    void ShowPlainMessage(model::TDoc&, const std::u16string& text, const std::u16string& caption, int sound) override {
        shown = WideToUtf8(text);
        shownCaption = WideToUtf8(caption);
        shownSound = sound;
    }
    std::string shown, shownCaption;
    int shownSound = 0;
};

TEST_F(FileToolsTest, StatisticsOfTheSelectedDocuments) {
    std::string many;
    // 600 words in each of four documents give 2400 in all, shown with a blank between the
    // thousands as "2 400".
    for (int i = 0; i < 600; ++i)
        many += "word ";
    for (const char* name : {"a.rtf", "b.rtf", "c.rtf", "d.doc"})
        AddDocument(name, many);
    docs.back()->documentFormat = 1;
    for (model::TDoc* doc : Documents())
        doc->viewMode = 1;  // draft: no pages
    files.selection = Documents();
    // Also checks that the command leaves the selection as it was, which the end offset of 4 shows
    // afterwards.
    Select(*docs[0], 0, 0, 0, 4);  // a selection does not narrow the count
    MessageServices services;
    model::SetDocumentServices(&services);
    Run(1426);
    model::SetDocumentServices(nullptr);
    EXPECT_EQ(docs[0]->selection->GetRange(0).end.offset, 4);
    EXPECT_EQ(services.shownCaption, "Selected Documents Statistics");
    EXPECT_EQ(services.shownSound, 2160);
    EXPECT_EQ(services.shown.rfind("Words: 2 400\rSentences: ", 0), 0u) << services.shown;
    // The size is read from disk, where each file holds the 15 characters written by AddDocument,
    // so 4 times 15 is 60 and the long text does not count. Several formats are listed with the
    // number of documents in each.
    EXPECT_NE(services.shown.find("\r\r\rFile size: 60 bytes\rFormat: Rich Text Format (3), MS Word DOC (1)"),
              std::string::npos)
        << services.shown;

    // Takes out the DOC document. With one format left, its name stands alone without a count.
    files.selection.pop_back();
    // One document outside draft view is enough to bring back the line with the pages, which then
    // comes first.
    files.selection[0]->viewMode = 0;
    const std::string rtfOnly = WideToUtf8(commands::SelectedDocumentsStatisticsText(files.selection));
    EXPECT_TRUE(rtfOnly.ends_with("Format: Rich Text Format")) << rtfOnly;
    EXPECT_EQ(rtfOnly.rfind("Pages: ", 0), 0u) << rtfOnly;
}

}  // namespace
}  // namespace commands_test
