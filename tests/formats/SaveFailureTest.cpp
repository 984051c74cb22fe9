// Saves that cannot write their file, in each format the program saves its documents in: the
// user is told why, the document stays modified and the old file stays as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../files/FileFlowTestSupport.h"
#include "../files/RtfTestSupport.h"
#include "files/DocFormats.h"
#include "files/DocSave.h"
#include "files/RtfWriter.h"
#include "formats/docx/DocxWriter.h"
#include "formats/winword/WordWrite.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/testing/ScopedPermissionChecks.h"
#include "platform/testing/Testing.h"

namespace {

namespace fs = std::filesystem;

// Files of this process cannot grow past the limit while it lives: writes beyond fail as on a
// full disk (and the signal such a write raises is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    sighandler_t oldHandler_;
};

struct FormatCase {
    int format;
    const char* extension;
};

}  // namespace

TEST(SaveFailure, AFullDiskIsToldWithItsReasonAndTheOldFileStays) {
    testing_support::TempFolder temp;
    flow_testing::ScriptedFlow flow(temp.Path().string());
    rtf_testing::FixedFonts fonts;
    formats::RegisterWordWriter();
    formats::RegisterDocxWriter();
    files::RegisterDocumentWriter(model::DocFormat::Rtf, flow_testing::WriteRtfDocument);
    // Text enough for every format to pass the limit, in words that do not pack away.
    std::string rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 4000; ++i)
        rtf += "Word" + std::to_string(i * 7919 % 100003) + (i % 12 == 11 ? "\\par " : " ");
    rtf += "}";
    for (const FormatCase& c : {FormatCase{model::DocFormat::Rtf, ".rtf"}, FormatCase{model::DocFormat::Doc, ".doc"},
                                FormatCase{model::DocFormat::Docx, ".docx"}}) {
        SCOPED_TRACE(c.extension);
        model::TDoc doc(true);
        ASSERT_TRUE(flow_testing::LoadRtf(doc, rtf));
        const std::string old = "the old file, whole";
        const std::string target = temp.Write(std::string("target") + c.extension, old);
        doc.SetModified(true);
        flow.messages.clear();
        files::SaveOptions options;
        options.format = c.format;
        options.name = u"a name that is not the target";
        int result;
        {
            FileSizeLimit limit(16 * 1024);
            result = files::SaveDocument(doc, options, Utf8ToWide(target));
        }
        EXPECT_EQ(result, files::SaveResult::Failed);
        EXPECT_TRUE(doc.Modified());
        EXPECT_EQ(testing_support::ReadFile(target), old);
        ASSERT_EQ(flow.messages.size(), 1u);
        EXPECT_NE(flow.messages[0].find("Error writing file \"" + target + "\"."), std::string::npos) << flow.messages[0];
        EXPECT_NE(flow.messages[0].find("The disk is full."), std::string::npos) << flow.messages[0];
        for (const auto& entry : fs::directory_iterator(temp.Path()))
            EXPECT_EQ(entry.path().filename().string().find("target" + std::string(c.extension) + "."), std::string::npos)
                << "a temporary file was left: " << entry.path();
    }
    files::RegisterDocumentWriter(model::DocFormat::Doc, nullptr);
    files::RegisterDocumentWriter(model::DocFormat::Docx, nullptr);
}

// A folder the user may not write in: a save over a file in it and a new file there are both
// told as such, in every format; the document stays modified and the old file whole.
TEST(SaveFailure, AFolderWithoutWritePermissionIsToldAsSuch) {
    testing_support::TempFolder temp;
    flow_testing::ScriptedFlow flow(temp.Path().string());
    rtf_testing::FixedFonts fonts;
    formats::RegisterWordWriter();
    formats::RegisterDocxWriter();
    files::RegisterDocumentWriter(model::DocFormat::Rtf, flow_testing::WriteRtfDocument);
    const fs::path folder = temp.Path() / "locked";
    fs::create_directories(folder);
    for (const FormatCase& c : {FormatCase{model::DocFormat::Rtf, ".rtf"}, FormatCase{model::DocFormat::Doc, ".doc"},
                                FormatCase{model::DocFormat::Docx, ".docx"}})
        testing_support::WriteFile((folder / (std::string("old") + c.extension)).string(), "the old file, whole");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const testing_support::ScopedPermissionChecks checked;
    for (const FormatCase& c : {FormatCase{model::DocFormat::Rtf, ".rtf"}, FormatCase{model::DocFormat::Doc, ".doc"},
                                FormatCase{model::DocFormat::Docx, ".docx"}}) {
        SCOPED_TRACE(c.extension);
        const std::string old = (folder / (std::string("old") + c.extension)).string();
        model::TDoc doc(true);
        ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1 Some text.\\par}"));
        doc.SetModified(true);
        flow.messages.clear();
        files::SaveOptions options;
        options.format = c.format;
        EXPECT_EQ(files::SaveDocument(doc, options, Utf8ToWide(old)), files::SaveResult::Failed);
        EXPECT_TRUE(doc.Modified());
        EXPECT_EQ(testing_support::ReadFile(old), "the old file, whole");
        EXPECT_EQ(flow.messages,
                  std::vector<std::string>{"Error writing file \"" + old + "\".\n\nYou have no permission to write there."});
    }
    // Save As to a new name there is stopped before anything is written.
    flow.messages.clear();
    const std::string fresh = (folder / "new.docx").string();
    EXPECT_FALSE(files::ConfirmTargetCreatable(Utf8ToWide(fresh)));
    EXPECT_EQ(flow.messages,
              std::vector<std::string>{"Cannot create file \"" + fresh + "\".\n\nYou have no permission to write there."});
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
    fs::permissions(folder, fs::perms::owner_all);
    files::RegisterDocumentWriter(model::DocFormat::Doc, nullptr);
    files::RegisterDocumentWriter(model::DocFormat::Docx, nullptr);
}
