// Saving documents: the dispatcher's replace of the target, failures that leave everything as
// it was, the save commands' questions by script, and safe copies.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "FileFlowTestSupport.h"
#include "RtfTestSupport.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/PlainText.h"
#include "files/RtfWriter.h"
#include "files/SaveSelection.h"
#include "files/WriterBuffer.h"
#include "model/Tables.h"
#include "platform/Kernel.h"
#include "platform/testing/Testing.h"

using namespace files;
using flow_testing::ScriptedFlow;

namespace {

namespace fs = std::filesystem;

using flow_testing::FailingWriter;
using flow_testing::WriteRtfDocument;

// Plain text: each paragraph's plain bytes.
int TextWriter(SaveFrame& frame) {
    for (int i = 0; i < frame.document->ParagraphCount(); ++i)
        WriteOutputBytes(frame.document->Paragraph(i)->PlainText().Data(),
                         static_cast<std::size_t>(frame.document->Paragraph(i)->Length()), frame);
    return 0;
}

bool IsLocked(const std::string& path) {
    HANDLE writer = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (writer == INVALID_HANDLE_VALUE)
        return true;
    CloseHandle(writer);
    return false;
}

std::string MemorySave(model::TDoc& document) { return WriteRtfToString(document); }

class DocSaveTest : public ::testing::Test {
protected:
    DocSaveTest() : flow(temp.Path().string()) { fs::create_directories(temp.Path() / "tmp"); }
    ~DocSaveTest() override {
        RegisterDocumentWriter(0, WriteRtfDocument);
        RegisterDocumentWriter(6, WritePlainText);
    }

    // A hidden document opened from a file written with the bytes.
    void OpenFile(model::TDoc& document, const std::string& name, const std::string& bytes) {
        DocOpeningOptions options;
        options.fileName = Utf8ToWide(temp.Write(name, bytes));
        options.format = 7;
        ASSERT_TRUE(OpenDocument(document, options));
    }
    void LoadMemory(model::TDoc& document, const std::string& rtf) {
        ASSERT_TRUE(flow_testing::LoadRtf(document, rtf));
    }

    testing_support::TempFolder temp;
    ScriptedFlow flow;
    rtf_testing::FixedFonts fonts;
};

}  // namespace

// Save writes the document's own file anew: no old bytes remain behind a shorter document,
// the file is locked again, and the document is unmodified.
TEST_F(DocSaveTest, SaveReplacesTheFileAndLocksItAgain) {
    model::TDoc doc(true);
    const std::string original = "{\\rtf1 Short\\par{\\*\\padding " + std::string(5000, 'x') + "}}";
    OpenFile(doc, "own.rtf", original);
    const std::string path = WideToUtf8(doc.fileName);
    doc.SetModified(true);
    ASSERT_EQ(Save(doc), 0);
    const std::string saved = testing_support::ReadFile(path);
    EXPECT_LT(saved.size(), original.size());
    EXPECT_EQ(saved, MemorySave(doc));
    EXPECT_FALSE(doc.Modified());
    ASSERT_NE(doc.fileHandle, nullptr);
    EXPECT_TRUE(IsLocked(path));
    EXPECT_EQ(FileStateOf(doc).fileSize, static_cast<std::int64_t>(saved.size()));
}

// A writer that fails half-way leaves the old file byte for byte, and the document its name,
// lock and modified mark; the same for Save As onto another existing file.
TEST_F(DocSaveTest, FailedWriterLeavesOldFilesAndDocumentAsTheyWere) {
    model::TDoc doc(true);
    const std::string original = "{\\rtf1 Original\\par}";
    OpenFile(doc, "own.rtf", original);
    const std::string path = WideToUtf8(doc.fileName);
    const std::string other = temp.Write("other.rtf", "{\\rtf1 Other\\par}");
    doc.SetModified(true);
    RegisterDocumentWriter(0, FailingWriter);
    EXPECT_EQ(Save(doc), 2);
    EXPECT_EQ(testing_support::ReadFile(path), original);
    EXPECT_EQ(WideToUtf8(doc.fileName), path);
    EXPECT_TRUE(doc.Modified());
    EXPECT_NE(doc.fileHandle, nullptr);
    EXPECT_TRUE(IsLocked(path));

    EXPECT_EQ(SaveAs(doc, Utf8ToWide(other), false), 2);
    EXPECT_EQ(testing_support::ReadFile(other), "{\\rtf1 Other\\par}");
    EXPECT_EQ(WideToUtf8(doc.fileName), path);
    EXPECT_TRUE(IsLocked(path));
    EXPECT_FALSE(IsLocked(other));
    for (const auto& entry : fs::directory_iterator(temp.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".~q", 0), std::string::npos) << entry.path();
}

// A successful save clears never-saved, title suggestion, opened-as-copy and restored, and the
// document takes the written format and the new name, locked.
TEST_F(DocSaveTest, SaveAsClearsSwitchesAndTakesTheNewFile) {
    model::TDoc doc(true);
    LoadMemory(doc, "{\\rtf1 Text\\par}");
    for (int n : {50, 51, 72})
        doc.SetSwitch(n, true);
    FileStateOf(doc).restoredFromSafeCopy = true;
    const std::string path = temp.File("new.rtf");
    ASSERT_EQ(SaveAs(doc, Utf8ToWide(path), false), 0);
    for (int n : {50, 51, 72})
        EXPECT_FALSE(doc.Switch(n)) << n;
    EXPECT_FALSE(FileStateOf(doc).restoredFromSafeCopy);
    EXPECT_EQ(WideToUtf8(doc.fileName), path);
    EXPECT_EQ(doc.documentFormat, 0);
    EXPECT_NE(testing_support::ReadFile(path).find("Text\\par"), std::string::npos);
    flow.silent = false;
    ASSERT_EQ(SaveAs(doc, Utf8ToWide(path), false), 0);
    EXPECT_TRUE(IsLocked(path));
    EXPECT_EQ(flow.recent.back(), path);
}

// A document written anywhere inside the clip library is a clip there: the library is read
// again, and the file is no recent file. A folder that only begins with the library's name is not the library.
TEST_F(DocSaveTest, SavingIntoTheClipLibraryMarksItChanged) {
    struct ClipFlow : ScriptedFlow {
        using ScriptedFlow::ScriptedFlow;
        std::u16string ClipLibraryFolder() override { return library; }
        void ClipLibraryChanged() override { ++changes; }
        std::u16string library;
        int changes = 0;
    };
    ClipFlow clips(temp.Path().string());
    clips.library = Utf8ToWide(temp.File("Clips"));  // as the settings hold it, no final separator
    for (const char* folder : {"Clips/Tables", "Clips 2"})
        fs::create_directories(temp.File(folder));
    model::TDoc doc(true);
    LoadMemory(doc, "{\\rtf1 Text\\par}");
    // Clips are reached through the library: they do not join the recent files.
    const struct {
        const char* file;
        int changes;
        std::size_t recent;
    } rows[] = {{"Clips/Tables/Quick.rtf", 1, 0}, {"Clips/Top.rtf", 2, 0}, {"Clips 2/Other.rtf", 2, 1}, {"outside.rtf", 2, 2}};
    for (const auto& row : rows) {
        ASSERT_EQ(SaveAs(doc, Utf8ToWide(temp.File(row.file)), false), 0) << row.file;
        EXPECT_EQ(clips.changes, row.changes) << row.file;
        EXPECT_EQ(clips.recent.size(), row.recent) << row.file;
    }
    // A copy written to another file counts as well.
    ASSERT_EQ(SaveToFile(doc, Utf8ToWide(temp.File("Clips/Copy.rtf")), false), 0);
    EXPECT_EQ(clips.changes, 3);
}

// The status bar's save progress is taken down when the save ends, drawn full only when the
// file was written; a silent save shows none.
TEST_F(DocSaveTest, SaveProgressEndsWithTheSave) {
    struct Sink : SaveProgressSink {
        void ShowProgress(const std::string&, int) override { events.push_back("show"); }
        void SetProgress(int) override {}
        void EndProgress(bool complete) override { events.push_back(complete ? "end full" : "end"); }
        std::vector<std::string> events;
    } sink;
    model::TDoc doc(true);
    OpenFile(doc, "own.rtf", "{\\rtf1 One\\par Two\\par}");
    flow.silent = false;
    SetSaveProgressSink(&sink);
    const int saved = SaveToFile(doc, Utf8ToWide(temp.File("copy.rtf")));
    RegisterDocumentWriter(0, [](SaveFrame&) -> int { return SaveResult::Failed; });
    const int failed = SaveToFile(doc, Utf8ToWide(temp.File("failed.rtf")));
    RegisterDocumentWriter(0, WriteRtfDocument);
    flow.silent = true;
    const int quiet = SaveToFile(doc, Utf8ToWide(temp.File("quiet.rtf")));
    SetSaveProgressSink(nullptr);
    EXPECT_EQ(saved, SaveResult::Ok);
    EXPECT_NE(failed, SaveResult::Ok);
    EXPECT_EQ(quiet, SaveResult::Ok);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"show", "end full", "show", "end"}));
}

// A file written for the backups says so in the progress, takes the progress down when it is
// written (the timed backup left "Creating backup for" in the status bar), and leaves the
// document as it was; the mark lasts only for that write, so the next copy is an ordinary save.
TEST_F(DocSaveTest, BackupWriteCarriesTheBackupMarkOnlyForItsOwnWrite) {
    struct Sink : SaveProgressSink {
        void ShowProgress(const std::string& text, int) override { texts.push_back(text); }
        void SetProgress(int) override {}
        void EndProgress(bool complete) override { texts.push_back(complete ? "end full" : "end"); }
        std::vector<std::string> texts;
    } sink;
    model::TDoc doc(true);
    OpenFile(doc, "own.rtf", "{\\rtf1 Own\\par}");
    const std::u16string own = doc.fileName;
    doc.SetModified(true);
    const std::string backup = temp.File("~Qil1.tmp");
    flow.silent = false;  // progress is shown only outside silent mode
    SetSaveProgressSink(&sink);
    const int backupResult = SaveBackupToFile(doc, Utf8ToWide(backup));
    const int copyResult = SaveToFile(doc, Utf8ToWide(temp.File("copy.rtf")));
    SetSaveProgressSink(nullptr);
    ASSERT_EQ(backupResult, 0);
    ASSERT_EQ(copyResult, 0);
    EXPECT_EQ(sink.texts, (std::vector<std::string>{"Creating backup for \"" + WideToUtf8(own) + "\" ...", "end full",
                                                    "Saving document \"" + WideToUtf8(own) + "\" ...", "end full"}));
    EXPECT_FALSE(FileStateOf(doc).writingBackup);
    EXPECT_EQ(testing_support::ReadFile(backup), MemorySave(doc));
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(doc.fileName, own);
}

// Save As by script: an open document's path is refused with the warning, a cancelled dialog
// gives 1, a target that cannot be created gives 2 after Cancel.
TEST_F(DocSaveTest, SaveAsDialogResults) {
    model::TDoc doc(true), other(true);
    LoadMemory(doc, "{\\rtf1 Text\\par}");
    other.fileName = Utf8ToWide(temp.File("open.rtf"));
    flow.openDocuments = {&doc, &other};
    const std::string target = temp.File("saved.rtf");
    flow.dialogAnswers = {{u"", other.fileName, 1}, {u"", Utf8ToWide(target), 1}};
    EXPECT_EQ(SaveAs(doc, u"x.rtf", true), 0);
    ASSERT_EQ(flow.messages.size(), 1u);
    EXPECT_EQ(flow.messages[0].rfind("You cannot overwrite open documents. A document with same name (\"" +
                                         WideToUtf8(other.fileName) + "\")", 0),
              0u);
    EXPECT_EQ(flow.dialogs[0].title, u"Save Document As");
    EXPECT_TRUE(fs::exists(target));

    EXPECT_EQ(SaveAs(doc, u"x.rtf", true), 1);  // no answer left: cancelled

    flow.messages.clear();
    flow.dialogAnswers = {{u"", Utf8ToWide(temp.File("missing/folder/x.rtf")), 1}};
    flow.answers = {FlowAnswer::Cancel};
    EXPECT_EQ(SaveAs(doc, u"x.rtf", true), 2);
    EXPECT_EQ(flow.messages, std::vector<std::string>{"Cannot create file \"" + temp.File("missing/folder/x.rtf") +
                                                      "\".\n\nThe folder does not exist."});
    EXPECT_EQ(WideToUtf8(doc.fileName), target);
}

// The Vodedi Daru saved as a file of its own proposes its name with the format last chosen,
// keeps its own format (its bank stays RTF) and its changes, and the file joins the recent
// files; saved into its bank file it becomes unmodified, and the bank file is no recent file.
TEST_F(DocSaveTest, TheVodediDaruKeepsItsFormatAndItsBankFileOutOfTheRecentFiles) {
    struct Bank : model::DocumentServices {
        std::u16string BankFilePath() override { return path; }
        std::u16string path;
    } bank;
    // The Vodedi Daru's Save As shares its format memory with Save Selection As.
    struct Restore {
        ~Restore() {
            model::SetDocumentServices(nullptr);
            SetLastSelectionFormat(DocFormat::Rtf);
        }
    } restore;
    SetLastSelectionFormat(DocFormat::Rtf);
    bank.path = Utf8ToWide(temp.File("Daru.qvd"));
    model::SetDocumentServices(&bank);
    model::TDoc doc(true);
    LoadMemory(doc, "{\\rtf1 Collected\\par}");
    doc.fileName = bank.path;
    doc.SetSwitch(model::DocSwitch::VodediDaru, true);
    doc.SetSwitch(model::DocSwitch::NeverSaved, true);  // its own name, not one from its text
    flow.loadSaveFlags = LoadSaveFlag::ProposeFileNames;
    doc.SetModified(true);
    flow.lastFolder = Utf8ToWide(temp.Path().string()) + u"/";
    const std::string text = temp.File("notes.txt");
    flow.dialogAnswers = {{u"", Utf8ToWide(text), FormatToSaveFilterIndex(DocFormat::PlainText)}};
    ASSERT_EQ(SaveAs(doc, doc.fileName, true), 0);
    EXPECT_EQ(flow.dialogs[0].fileName, flow.lastFolder + u"Vodedi Daru.rtf");
    EXPECT_NE(testing_support::ReadFile(text).find("Collected"), std::string::npos);
    EXPECT_EQ(doc.documentFormat, DocFormat::Rtf);
    EXPECT_EQ(doc.fileName, bank.path);
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(flow.recent, std::vector<std::string>{text});

    EXPECT_EQ(SaveAs(doc, doc.fileName, true), 1);  // no answer: cancelled
    EXPECT_EQ(flow.dialogs[1].fileName, flow.lastFolder + u"Vodedi Daru.txt");
    EXPECT_EQ(SaveCopyAs(doc), 1);
    EXPECT_EQ(flow.dialogs[2].fileName, flow.lastFolder + u"Vodedi Daru.rtf");

    ASSERT_EQ(Save(doc), 0);
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(testing_support::ReadFile(temp.File("Daru.qvd")).rfind("{\\rtf", 0), 0u);
    EXPECT_EQ(flow.recent, std::vector<std::string>{text});
}

// Save on an ODT document shows the refusal and proposes the default format's filter and
// extension; a document in the temporary folder proposes the last document folder.
TEST_F(DocSaveTest, SaveProposesAnotherFormatOrFolder) {
    model::TDoc doc(true);
    LoadMemory(doc, "{\\rtf1 Text\\par}");
    doc.documentFormat = 3;
    doc.fileName = Utf8ToWide(temp.File("doc.odt"));
    EXPECT_EQ(Save(doc), 1);
    ASSERT_EQ(flow.messages.size(), 1u);
    EXPECT_EQ(flow.messages[0], "This version of Quillora doesn't support saving documents in the \"OpenDocument ODF\" "
                                "format. Please choose another format.");
    ASSERT_EQ(flow.dialogs.size(), 1u);
    EXPECT_EQ(flow.dialogs[0].filterIndex, 1);
    EXPECT_EQ(flow.dialogs[0].fileName, Utf8ToWide(temp.File("doc.rtf")));

    doc.documentFormat = 0;
    doc.fileName = Utf8ToWide(temp.File("tmp/~Qil9.rtf"));
    flow.lastFolder = u"/home/user/Documents/";
    EXPECT_EQ(Save(doc), 1);
    ASSERT_EQ(flow.dialogs.size(), 2u);
    EXPECT_EQ(flow.dialogs[1].fileName, u"/home/user/Documents/~Qil9.rtf");
}

// Save As Template refuses a folder it cannot make, proposes the templates folder with the
// default format, sends a path outside it back to the dialog, and writes a copy: the document
// keeps its own name.
TEST_F(DocSaveTest, SaveAsTemplateKeepsToTheTemplatesFolder) {
    model::TDoc doc(true);
    OpenFile(doc, "letter.txt", "Dear all\n");
    const std::u16string own = doc.fileName;
    temp.Write("blocker", "");
    flow.templatesFolder = Utf8ToWide(temp.File("blocker/Templates")) + u"/";
    EXPECT_EQ(SaveAsTemplate(doc), 2);
    EXPECT_EQ(flow.messages,
              std::vector<std::string>{"Cannot create folder \"" + WideToUtf8(flow.templatesFolder) + "\"."});
    EXPECT_TRUE(flow.dialogs.empty());

    flow.messages.clear();
    flow.templatesFolder = Utf8ToWide(temp.File("Templates")) + u"/";
    const std::u16string inside = flow.templatesFolder + u"Letters/Letter.rtf";
    fs::create_directories(temp.Path() / "Templates" / "Letters");
    flow.dialogAnswers = {{u"", Utf8ToWide(temp.File("Letter.rtf")), 1}, {u"", inside, 1}};
    ASSERT_EQ(SaveAsTemplate(doc), 0);
    ASSERT_EQ(flow.dialogs.size(), 2u);
    EXPECT_EQ(flow.dialogs[0].title, u"Save Document As Template...");
    EXPECT_EQ(flow.dialogs[0].fileName, flow.templatesFolder + u"letter.rtf");
    EXPECT_EQ(flow.dialogs[0].filterIndex, 1);
    ASSERT_EQ(flow.messages.size(), 1u);
    EXPECT_EQ(flow.messages[0], "Document templates should be stored under this folder (or any of its subfolders):\r\r" +
                                    WideToUtf8(flow.templatesFolder));
    EXPECT_EQ(testing_support::ReadFile(WideToUtf8(inside)).rfind("{\\rtf", 0), 0u);
    EXPECT_FALSE(fs::exists(temp.File("Letter.rtf")));
    EXPECT_EQ(doc.fileName, own);
    EXPECT_EQ(doc.documentFormat, DocFormat::PlainText);
}

// A format whose writer is not installed is refused like an unsaveable one, and Save As
// proposes the default format.
TEST_F(DocSaveTest, UnregisteredWriterIsRefusedLikeAnUnsaveableFormat) {
    model::TDoc doc(true);
    LoadMemory(doc, "{\\rtf1 Text\\par}");
    doc.documentFormat = 1;
    doc.fileName = Utf8ToWide(temp.File("word.doc"));
    flow.dialogAnswers = {{u"", Utf8ToWide(temp.File("word.rtf")), 1}};
    EXPECT_EQ(Save(doc), 0);
    ASSERT_FALSE(flow.messages.empty());
    EXPECT_EQ(flow.messages[0], "This version of Quillora doesn't support saving documents in the \"MS Word DOC\" "
                                "format. Please choose another format.");
    EXPECT_EQ(flow.dialogs[0].fileName, Utf8ToWide(temp.File("word.rtf")));
    EXPECT_EQ(doc.documentFormat, 0);
    EXPECT_FALSE(fs::exists(temp.File("word.doc")));
}

// The plain-text loss question comes once per document, and only when something would be
// lost.
TEST_F(DocSaveTest, PlainTextLossQuestionOncePerDocument) {
    RegisterDocumentWriter(6, TextWriter);
    const std::string question = "contains formatting which will be lost as a result of saving as \"Plain Text\"";
    {
        model::TDoc plain(true);
        LoadMemory(plain, "{\\rtf1 One\\par Two\\par}");
        flow.dialogAnswers = {{u"", Utf8ToWide(temp.File("plain.txt")), 5}};
        EXPECT_EQ(SaveAs(plain, u"plain", true), 0);
        EXPECT_TRUE(flow.messages.empty());
        EXPECT_EQ(plain.documentFormat, 6);
    }
    model::TDoc doc(true);
    LoadMemory(doc, "{\\rtf1 One\\tab Two\\par}");
    doc.fileName = Utf8ToWide(temp.File("old.doc"));
    flow.dialogAnswers = {{u"", Utf8ToWide(temp.File("a.txt")), 5}, {u"", Utf8ToWide(temp.File("b.txt")), 5}};
    flow.answers = {FlowAnswer::Yes};
    EXPECT_EQ(SaveAs(doc, u"a", true), 0);
    EXPECT_EQ(SaveAs(doc, u"b", true), 0);
    ASSERT_EQ(flow.messages.size(), 1u);
    EXPECT_NE(flow.messages[0].find(question), std::string::npos);
    // The question names the file about to be written, not the one the document came from.
    EXPECT_NE(flow.messages[0].find("\"" + temp.File("a.txt") + "\""), std::string::npos) << flow.messages[0];
    EXPECT_EQ(flow.messages[0].find("old.doc"), std::string::npos) << flow.messages[0];
    EXPECT_NE(flow.messages[0].find("Press \"Yes\" to save in format \"Plain Text\"."), std::string::npos);

    // No: another format is asked for, with the default format forced.
    model::TDoc other(true);
    LoadMemory(other, "{\\rtf1 \\b Bold\\b0  plain\\par}");
    flow.messages.clear();
    flow.dialogs.clear();
    flow.dialogAnswers = {{u"", Utf8ToWide(temp.File("c.txt")), 5}, {u"", Utf8ToWide(temp.File("c.rtf")), 1}};
    flow.answers = {FlowAnswer::No};
    EXPECT_EQ(SaveAs(other, u"c", true), 0);
    EXPECT_EQ(flow.messages.size(), 1u);
    ASSERT_EQ(flow.dialogs.size(), 2u);
    EXPECT_EQ(flow.dialogs[1].filterIndex, 1);
    EXPECT_EQ(other.documentFormat, 0);
    EXPECT_FALSE(fs::exists(temp.File("c.txt")));
}

// A safe copy is an owner-only file in a private folder; reopening it restores the document's
// name, format and modified mark; a successful Save deletes it.
TEST_F(DocSaveTest, SafeCopyIsPrivateAndRestoresTheDocument) {
    const std::string original = temp.File("docs/letter.doc");
    std::string safeCopy;
    {
        model::TDoc doc(true);
        LoadMemory(doc, "{\\rtf1 Dear reader\\par}");
        doc.fileName = Utf8ToWide(original);
        doc.documentFormat = 1;
        doc.SetModified(true);
        editing::HistoryOf(doc).changedSinceSafeCopy = true;
        SaveSafeCopy(doc);
        ASSERT_TRUE(doc.Switch(model::DocSwitch::HasSafeCopy));
        safeCopy = WideToUtf8(doc.safeCopyName);
        EXPECT_EQ(fs::path(safeCopy).extension(), ".qsf");
        EXPECT_EQ(fs::path(safeCopy).parent_path(), temp.Path() / "safe");
        struct stat st {};
        ASSERT_EQ(stat(safeCopy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(stat((temp.Path() / "safe").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(IsLocked(safeCopy));
        EXPECT_FALSE(editing::HistoryOf(doc).changedSinceSafeCopy);
        // A crash: the copy stays.
        CloseHandle(doc.safeCopyHandle);
        doc.safeCopyHandle = nullptr;
        doc.SetSwitch(model::DocSwitch::HasSafeCopy, false);
    }
    model::TDoc restored(true);
    DocOpeningOptions options;
    options.fileName = Utf8ToWide(safeCopy);
    options.format = 0;
    ASSERT_TRUE(OpenDocument(restored, options));
    EXPECT_EQ(WideToUtf8(restored.fileName), original);
    EXPECT_EQ(restored.documentFormat, 1);
    EXPECT_TRUE(restored.Modified());
    EXPECT_TRUE(restored.Switch(model::DocSwitch::HasSafeCopy));
    EXPECT_EQ(WideToUtf8(restored.safeCopyName), safeCopy);
    EXPECT_EQ(restored.fileHandle, nullptr);

    // Save goes through Save As (the document was restored); Word binary has no writer here,
    // so the loss-free RTF is chosen.
    fs::create_directories(temp.Path() / "docs");
    flow.dialogAnswers = {{u"", Utf8ToWide(temp.File("docs/letter.rtf")), 1}};
    ASSERT_EQ(Save(restored), 0);
    EXPECT_FALSE(fs::exists(safeCopy));
    EXPECT_FALSE(restored.Switch(model::DocSwitch::HasSafeCopy));
    EXPECT_TRUE(restored.safeCopyName.empty());
}

// Rows without cell edges (as tables made in the program start) are given equal shares of the text width before writing.
TEST_F(DocSaveTest, RowsWithoutEdgesGetEqualSharesOfTheTextWidth) {
    model::TDoc doc(true);
    LoadMemory(doc, "{\\rtf1\\paperw12240\\margl1440\\margr1440\\trowd\\intbl A\\cell B\\cell\\row\\pard After\\par}");
    std::vector<model::TTableRow*> rows;
    model::DocRange range{};
    doc.GetTableRows(0, rows, range);
    ASSERT_EQ(rows.size(), 1u);
    rows[0]->record.left = 0;
    for (int c = 0; c < 2; ++c)
        rows[0]->record.cells[c].right = model::kEdgeNotComputed;
    const std::string rtf = SaveRangeToMemory(doc);
    EXPECT_NE(rtf.find("\\cellx4680"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\cellx9360"), std::string::npos) << rtf;
}

// Words typed into a text file leave nothing that plain text would lose, so saving it asks no
// loss question; a typed tab is a special character and asks.
TEST_F(DocSaveTest, TypedWordsInATextFileAskNoLossQuestion) {
    model::TDoc doc(true);
    OpenFile(doc, "typed.txt", "Hello there\nSecond line\n");
    const auto type = [&](model::DocPosition at, const char* text) {
        doc.cursor = at;
        editing::TypedText typed;
        typed.narrow = text;
        editing::TypeText(doc, typed, 0);
    };
    type({0, 0}, "Well, ");
    type({1, 6}, " new\rpara and more");
    EXPECT_FALSE(HasFormatLosses(doc, nullptr, DocFormat::PlainText));
    type({0, 3}, "\t");
    EXPECT_TRUE(HasFormatLosses(doc, nullptr, DocFormat::PlainText));
}

// Formatting that differs between paragraphs counts as a loss for plain text, also when one
// paragraph keeps the default formatting and carries no formatting of its own; formatting that
// is the same everywhere does not.
TEST_F(DocSaveTest, PlainTextLossesAcrossParagraphs) {
    const struct {
        const char* rtf;
        bool losses;
    } cases[] = {
        {"{\\rtf1 One\\par Two\\par}", false},
        {"{\\rtf1 \\b One\\par Two\\par}", false},
        {"{\\rtf1 {\\b One\\par}Two\\par}", true},
        {"{\\rtf1 One\\par{\\i Two\\par}}", true},
        {"{\\rtf1 One\\par\\fs40 Two\\par}", true},
        {"{\\rtf1 One\\par\\qc Two\\par}", true},
    };
    for (const auto& c : cases) {
        model::TDoc doc(true);
        LoadMemory(doc, c.rtf);
        EXPECT_EQ(HasFormatLosses(doc, nullptr, DocFormat::PlainText), c.losses) << c.rtf;
        EXPECT_FALSE(HasFormatLosses(doc, nullptr, DocFormat::Rtf)) << c.rtf;
    }
}
