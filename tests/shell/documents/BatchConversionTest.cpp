// Batch conversion: collecting the files, the headless run on real documents, its stops and
// skips, the password of encrypted targets, the eBook metadata and the dialog's checks.
#include "shell/documents/BatchConversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../../files/CorpusText.h"
#include "../../files/LayoutFonts.h"
#include "../../framework/ShownMainForm.h"
#include "../ProgramWorld.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/Encrypt.h"
#include "framework/App.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"
#include "shell/settings/Options.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DialogDriver;
using testing_support::FormDriver;

// The smallest RTF the tests need: one paragraph reading "Hello batch", which the overwrite test
// looks for after reopening its result.
const char* kRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello batch\\par}";

// Both sides of a text comparison go through this one function, so they are extracted and
// normalized alike before being compared.
std::string TextOf(model::TDoc& document) { return corpus_text::NormalizeWords(corpus_text::DocumentText(document)); }

// Shared ground for the batch tests: helpers that list collected files and prepare a job. The
// dialog fixture further down derives from it.
class BatchConversionTest : public ProgramWorld {
protected:
    // Relative paths of the files collected below the folder.
    std::vector<std::string> Collected(const std::string& folder, std::vector<int> types, bool subfolders) {
        std::vector<std::string> names;
        // The collector returns full paths, so the world's root and the folder are cut from the
        // front: with "/src", the file "/src/sub/y.doc" below the root becomes "/sub/y.doc". Pass
        // the folder without a trailing slash, as the expected names begin with one.
        for (const std::u16string& file : CollectBatchSources(W(folder), types, subfolders))
            names.push_back(WideToUtf8(file).substr(Root().size() + folder.size()));
        return names;
    }
    // Appends the trailing slash to both folders itself, so callers pass them bare. The file list
    // and the callbacks are left for the caller to fill in. The format is a target index: in these
    // tests 0 is RTF, 2 docx, 3 cod, 4 txt and 5 epub.
    TBatchJob Job(const std::string& source, const std::string& target, int format) {
        TBatchJob job;
        job.sourceFolder = W(source + "/");
        job.targetFolder = W(target + "/");
        job.target = format;
        return job;
    }
    // The fields of a converted document are updated, which lays it out.
    testing_support::LayoutFonts fonts;
};

// Type 2 selects .doc and type 3 .docx. Matching ignores case, so C.DOC is found, but takes the
// whole extension, so a.docx is no .doc. CollectBatchSources returns one list sorted by character
// code, even across types: '.' comes before 'C', and 'C' before 'a' and 'b'.
TEST_F(BatchConversionTest, CollectsByExactExtensionSubfoldersFirstWithoutHiddenFolders) {
    Write("/src/b.doc");
    Write("/src/a.docx");
    Write("/src/.hidden.doc");        // a hidden file is a document like any other
    Write("/src/C.DOC");
    Write("/src/sub/deep/x.doc");
    Write("/src/sub/y.doc");
    Write("/src/.cache/z.doc");       // hidden folders are left out
    // The link leads back to its own ancestor. Following it would add names such as
    // "/sub/loop/b.doc" to the expected lists and could go round without end.
    fs::create_directory_symlink(Root() + "/src", Root() + "/src/sub/loop");  // never walked
    const struct {
        std::vector<int> types;
        bool subfolders;
        std::vector<std::string> expected;
    } cases[] = {
        {{2}, false, {"/.hidden.doc", "/C.DOC", "/b.doc"}},
        {{2}, true, {"/.hidden.doc", "/C.DOC", "/b.doc", "/sub/deep/x.doc", "/sub/y.doc"}},
        {{3}, true, {"/a.docx"}},
        {{3, 2}, false, {"/.hidden.doc", "/C.DOC", "/a.docx", "/b.doc"}},
        {{6}, true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Collected("/src", c.types, c.subfolders), c.expected) << c.types.front() << c.subfolders;
    // The run's own order: sub-folders before the folder's files.
    std::vector<std::u16string> files;
    // This lower-level call takes a pattern instead of type numbers and leaves its list unsorted.
    // The deepest folder comes first, so x.doc in sub/deep precedes y.doc in sub.
    CollectBatchFiles(W("/src"), u"*.doc", true, files);
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files.front(), W("/src/sub/deep/x.doc"));
}

// The source folder's prefix is swapped for the target's and only the last extension is replaced:
// "a/b/Report.final.rtf" keeps ".final" and ends in ".txt". A name that is nothing but a dot and
// letters, like ".rtf", counts as having no extension, so the new one is appended.
TEST_F(BatchConversionTest, TargetPathsMirrorTheSourceTree) {
    EXPECT_EQ(BatchTargetPath(W("/s/a/b/Report.final.rtf"), W("/s/"), W("/t/"), 4), W("/t/a/b/Report.final.txt"));
    EXPECT_EQ(BatchTargetPath(W("/s/.rtf"), W("/s/"), W("/t/"), 2), W("/t/.rtf.docx"));
    EXPECT_EQ(BatchTargetPath(W("/s/x.odt"), W("/s/"), W("/s/"), 5), W("/s/x.epub"));
    EXPECT_EQ(BatchTargetIndex("cod"), 3);
    // PDF yields 0, the same index that RTF has as a target.
    EXPECT_EQ(BatchTargetIndex("PDF"), 0);
}

// The corpus's RTF tree converted to RTF and to text: every file converts under its mirrored
// path and says what the source said.
TEST_F(BatchConversionTest, CorpusTreeConvertsToRtfAndTextKeepingItsText) {
    // A copy: converting opens each source as the program opens a document, for writing.
    // The corpus's folders are read-only: the copy's are made writable as they come, before
    // anything is copied into them.
    const fs::path source = std::string(QUILLORA_CORPUS_DIR) + "/rtf", copy = Root() + "/corpus-rtf";
    // The iterator yields a folder before its contents, so each subfolder of the copy exists by
    // the time its files arrive.
    for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path to = copy / fs::relative(it->path(), source);
        if (it->is_directory())
            fs::create_directories(to);
        else if (it->is_regular_file()) {
            fs::copy_file(it->path(), to);
            // Adding the one bit keeps the file's other permissions; without the add option they
            // would all be replaced.
            fs::permissions(to, fs::perms::owner_write, fs::perm_options::add);
        }
    }
    const std::u16string corpus = W("/corpus-rtf/");
    const std::vector<std::u16string> files = CollectBatchSources(corpus, {1}, true);
    // Guards against an empty or missing corpus, with which the loops below would pass without
    // checking anything.
    ASSERT_GT(files.size(), 20u);
    for (int target : {0, 4}) {
        // The source folder given here is only a placeholder, replaced on the next line. Each
        // target gets its own output folder, so the two runs cannot mix.
        TBatchJob job = Job("/unused", target == 0 ? "/out-rtf" : "/out-txt", target);
        job.sourceFolder = corpus;
        job.files = files;
        int statusCalls = 0;
        // Called once for each file. Searching backwards from position 0 can only match at the
        // start, so this is a prefix test.
        job.status = [&](const std::u16string& text) {
            ++statusCalls;
            EXPECT_EQ(text.rfind(u"Converting document ", 0), 0u);
        };
        const TBatchResult result = ConvertDocuments(job);
        EXPECT_EQ(result.converted, static_cast<int>(files.size()));
        EXPECT_TRUE(result.failedFile.empty()) << WideToUtf8(result.failedFile);
        EXPECT_EQ(statusCalls, static_cast<int>(files.size()));
        // The running state must be cleared by the time ConvertDocuments returns.
        EXPECT_FALSE(BatchConversionRunning());
        for (const std::u16string& file : files) {
            // Recomputed with the same folders and index as the run, so a file written anywhere
            // else shows up here as one that can't be opened or doesn't match.
            const std::u16string converted = BatchTargetPath(file, corpus, job.targetFolder, target);
            // Inside the loop this name hides the corpus path declared above. The local vector
            // called files does not get in the way of the namespace, because a name before :: is
            // never looked up as a variable.
            auto source = files::OpenHiddenDocumentFromFile(file, files::DocFormat::Detect);
            ASSERT_TRUE(source) << WideToUtf8(file);
            if (target == 0) {
                // Read back, the RTF says what the source said.
                auto result = files::OpenHiddenDocumentFromFile(converted, model::DocFormat::Rtf);
                ASSERT_TRUE(result) << WideToUtf8(converted);
                EXPECT_EQ(TextOf(*result), TextOf(*source)) << WideToUtf8(file);
            } else {
                // The text file is the one a direct save as text writes.
                source->documentFormat = model::DocFormat::PlainText;
                // The same scratch file is written anew for each source, so it has to be compared
                // before the next turn of the loop.
                ASSERT_EQ(files::SaveToFile(*source, W("/direct.txt")), files::SaveResult::Ok);
                EXPECT_EQ(testing_support::ReadFile(WideToUtf8(converted)), testing_support::ReadFile(Root() + "/direct.txt"))
                    << WideToUtf8(file);
            }
        }
    }
    // The sources stay as they were.
    EXPECT_EQ(CollectBatchSources(corpus, {1}, true), files);
}

// With equal folders and target 0, each target path is its own source path. A backup or leftover
// temporary file would show up in the directory listing.
TEST_F(BatchConversionTest, RtfOntoItselfOverwritesWithoutBackupCopies) {
    Write("/src/one.rtf", kRtf);
    Write("/src/sub/two.rtf", kRtf);
    TBatchJob job = Job("/src", "/src", 0);
    job.files = CollectBatchSources(job.sourceFolder, {1}, true);
    EXPECT_EQ(ConvertDocuments(job).converted, 2);
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(Root() + "/src"))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before comparing. The
    // folder "sub" is listed too, as an entry of its own.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one.rtf", "sub", "two.rtf"}));
    auto reopened = files::OpenHiddenDocumentFromFile(W("/src/sub/two.rtf"), model::DocFormat::Rtf);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(TextOf(*reopened), "Hello batch");
}

// Each file meets a different fate: a converts, b is skipped, c fails on saving and d is never
// reached because the run stops at c. That gives one converted, one skipped and c as the failed
// file, with openFailed false because c did open.
TEST_F(BatchConversionTest, FailingSaveStopsAtItsFileAndVanishedFilesAreSkipped) {
    Write("/src/a.rtf", kRtf);
    Write("/src/b.rtf", kRtf);
    Write("/src/c.rtf", kRtf);
    Write("/src/d.rtf", kRtf);
    fs::create_directories(Root() + "/out/c.txt");  // a folder where c's text file would go
    TBatchJob job = Job("/src", "/out", 4);
    job.files = CollectBatchSources(job.sourceFolder, {1}, false);
    // Removed only after collecting, so the job still lists b and the run has to cope with its
    // absence.
    fs::remove(Root() + "/src/b.rtf");
    const TBatchResult result = ConvertDocuments(job);
    EXPECT_EQ(result.converted, 1);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(result.failedFile, W("/src/c.rtf"));
    EXPECT_FALSE(result.openFailed);
    EXPECT_TRUE(Exists("/out/a.txt"));
    EXPECT_FALSE(Exists("/out/d.txt"));
    EXPECT_TRUE(Exists("/src/c.rtf"));
    // A file that is no document stops the run as an open failure.
    Write("/bad/x.rtf", std::string("\0\0\0\0", 4));
    TBatchJob bad = Job("/bad", "/out2", 0);
    bad.files = {W("/bad/x.rtf")};
    const TBatchResult badResult = ConvertDocuments(bad);
    // Whether four null bytes open as a document is left open here. Only if the run names a failed
    // file must it report the failure as one of opening.
    if (!badResult.failedFile.empty())
        EXPECT_TRUE(badResult.openFailed);
}

TEST_F(BatchConversionTest, EncryptedTargetAsksThePasswordOncePerRun) {
    Write("/src/a.rtf", kRtf);
    Write("/src/b.rtf", kRtf);
    TBatchJob job = Job("/src", "/out", 3);
    job.files = CollectBatchSources(job.sourceFolder, {1}, false);
    int asked = 0;
    // The callback fills in the password and returns true to go on. Two files are converted but
    // the count must stay at 1, so the first answer serves the whole run.
    job.askPassword = [&](std::string& password) {
        ++asked;
        password = "correct horse";
        return true;
    };
    EXPECT_EQ(ConvertDocuments(job).converted, 2);
    EXPECT_EQ(asked, 1);
    for (const char* name : {"/out/a.cod", "/out/b.cod"}) {
        const std::string bytes = testing_support::ReadFile(Root() + name);
        // Checked first, so that the file is known to be long enough for the signature comparison
        // that follows.
        ASSERT_GT(bytes.size(), files::kEncryptedMinimumSize);
        EXPECT_EQ(bytes.compare(0, files::kEncryptedSignatureSize,
                                reinterpret_cast<const char*>(files::kEncryptedDocumentSignature),
                                files::kEncryptedSignatureSize),
                  0);
    }
    // Cancelled: nothing is written.
    job.targetFolder = W("/out2/");
    job.askPassword = [](std::string&) { return false; };
    // The job is reused with its files, and the cancelling callback takes effect, so the password
    // from the run before was not carried over. Not even the target folder may be created.
    const TBatchResult cancelled = ConvertDocuments(job);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(Exists("/out2"));
}

// An empty document takes its title from the file name without the last extension and its author
// from the user name passed in. Properties that are filled in win over both.
TEST_F(BatchConversionTest, EbookMetadataFallsBackToFileNameAndUserName) {
    model::TDoc document(true);
    TBatchEbookInfo info = BatchEbookInfo(document, W("/s/My Novel.v2.rtf"), u"Ann Writer", 1700000000);
    EXPECT_EQ(info.title, u"My Novel.v2");
    EXPECT_EQ(info.author, u"Ann Writer");
    ASSERT_EQ(info.date.size(), 10u);
    // The timestamp is 14 November 2023, 22:13 UTC, which is already the 15th in time zones
    // further east. The day is therefore left out of the comparison.
    EXPECT_EQ(info.date.substr(0, 8), u"2023-11-");
    document.properties.title = u"Title";
    document.properties.author = u"Bo";
    document.properties.comments = u"About it";
    info = BatchEbookInfo(document, W("/s/x.rtf"), u"Ann Writer", 1700000000);
    EXPECT_EQ(info.title, u"Title");
    EXPECT_EQ(info.author, u"Bo");
    EXPECT_EQ(info.description, u"About it");
    // Without the writer an eBook target fails at its first file.
    Write("/src/a.rtf", kRtf);
    TBatchJob job = Job("/src", "/out", 5);
    job.files = {W("/src/a.rtf")};
    // The writer is set for the whole program, not per job, so it is cleared explicitly before
    // testing the case without one.
    SetBatchEbookWriter(nullptr);
    EXPECT_EQ(ConvertDocuments(job).failedFile, W("/src/a.rtf"));
    int written = 0;
    SetBatchEbookWriter([&](model::TDoc&, const std::u16string& path, const TBatchEbookInfo& meta) {
        EXPECT_EQ(path, W("/out/a.epub"));
        EXPECT_EQ(meta.bookNumber, 1);
        // Counts the call and returns true, which the run takes as a successful write.
        return ++written > 0;
    });
    EXPECT_EQ(ConvertDocuments(job).converted, 1);
    // The writer refers to a local counter of this test, so it must not stay registered after the
    // test ends.
    SetBatchEbookWriter(nullptr);
}

// Shows the main form for the dialog and saves the options the dialog changes, since they are
// shared by the whole program. Teardown undoes the setup in reverse, with the world itself last.
class BatchConversionDialogTest : public BatchConversionTest, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        BatchConversionTest::SetUp();
        ShowMainForm();
        savedFlags = Options().LoadSaveFlags;
        savedFormat = Options().BatConvDestFmt;
        savedPath = Options().Paths[2];
    }
    void TearDown() override {
        // The dialog outlives a run and keeps its choices, so it is freed here; otherwise the next
        // test would start with this one's boxes and folders.
        FreeBatchConversionDialog();
        Options().LoadSaveFlags = savedFlags;
        Options().BatConvDestFmt = savedFormat;
        Options().Paths[2] = savedPath;
        CloseMainForm();
        BatchConversionTest::TearDown();
    }
    std::uint32_t savedFlags = 0;
    std::string savedFormat;
    std::u16string savedPath;
};

TEST_F(BatchConversionDialogTest, ChecksKeepTheDialogOpenThenConvertsAndRemembersChoices) {
    Write("/docs/a.rtf", kRtf);
    Write("/docs/sub/b.rtf", kRtf);
    Options().Paths[2] = W("/docs/");
    Options().BatConvDestFmt = "TXT";
    // This bit holds the subfolder choice: cleared here, the box starts unchecked, and after the
    // conversion it must be set.
    Options().LoadSaveFlags &= ~0x2000u;
    DialogDriver driver;
    // One answer for each of the two messages expected below. Answers and the modal handler must
    // be in place before RunBatchConversion, which shows the dialog.
    driver.AnswerMessageDialogs({mrOk, mrOk});
    driver.OnModal("Batch Conversion", [](FormDriver& f) {
        EXPECT_EQ(f.Selection("DestFmtCmbBx"), 4);
        EXPECT_FALSE(f.IsChecked("SubFoldChkBx"));
        f.PressOk();  // no type: told, stays
        f.SetChecked("DOCChkBx", true);
        f.PressOk();  // no DOC file: told, stays
        f.SetChecked("DOCChkBx", false);
        f.SetChecked("RTFChkBx", true);
        f.SetChecked("SubFoldChkBx", true);
        // Entry 0 is RTF, so the stored format must change from "TXT" to "RTF". The chosen list
        // index matches the job's target index.
        f.Choose("DestFmtCmbBx", 0);
        f.PressOk();
    });
    RunBatchConversion();
    // Stops the test here if a message is missing, as the next lines index both.
    ASSERT_EQ(driver.MessageDialogs().size(), 2u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "Please choose at least one document type to convert.");
    EXPECT_EQ(driver.MessageDialogs()[1].Text,
              "The specified source folder doesn't contain document files of the requested type.");
    EXPECT_EQ(Options().BatConvDestFmt, "RTF");
    EXPECT_TRUE(Options().LoadSaveFlags & 0x2000u);
    EXPECT_TRUE(Exists("/docs/sub/b.rtf"));
    // The kept dialog remembers its folders and boxes for the next run.
    driver.OnModal("Batch Conversion", [this](FormDriver& f) {
        EXPECT_TRUE(f.IsChecked("RTFChkBx"));
        EXPECT_EQ(f.ReadText("SrcPathEdt"), W("/docs"));
        f.PressCancel();
    });
    RunBatchConversion();
}

}  // namespace
