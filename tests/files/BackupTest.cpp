// Backup copies: stamps and names of backups.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "FileFlowTestSupport.h"
#include "editing/UndoHistory.h"
#include "files/Backup.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "platform/testing/Testing.h"

using namespace files;

namespace {

SYSTEMTIME At(int year, int month, int day, int hour, int minute) {
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    return time;
}

}  // namespace

TEST(BackupNames, StampsAndBaseNames) {
    EXPECT_EQ(BackupStamp(At(2026, 3, 7, 9, 5)), u" 26-03-07 0905");
    struct Case {
        const char16_t* name;
        const char16_t* base;
    } cases[] = {
        {u"Letter 26-03-07 0905.rtf", u"Letter.rtf"},
        {u"Letter 26-03-07 0905", u"Letter"},
        {u"Letter 26-03-07 09a5.rtf", u""},
        {u"Letter 26/03-07 0905.rtf", u""},
        {u"Letter.rtf", u""},
        {u"26-03-07 0905.rtf", u""},
        {u"Report.final 26-12-31 2359.docx", u"Report.final.docx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BackupBaseName(c.name), c.base) << WideToUtf8(c.name);
}

TEST(BackupNames, PathsAndShortening) {
    const SYSTEMTIME time = At(2026, 12, 14, 16, 30);
    EXPECT_EQ(BackupFilePath(u"/b/", u"/docs/Letter.rtf", time, false), u"/b/Letter 26-12-14 1630.rtf");
    EXPECT_EQ(BackupFilePath(u"/b/", u"/docs/Letter.rtf", time, true), u"/b/Letter.rtf/Letter 26-12-14 1630.rtf");
    // Too long: shortened with "..." before the extension, within 255 characters.
    const std::u16string longName(300, u'x');
    const std::u16string path = BackupFilePath(u"/b/", u"/docs/" + longName + u"....rtf", time, false);
    EXPECT_LT(path.size(), 256u);
    EXPECT_EQ(path.substr(path.size() - 21), u"... 26-12-14 1630.rtf");
    EXPECT_EQ(BackupBaseName(path.substr(3)), path.substr(3, path.size() - 3 - 18) + u".rtf");
    // Names of many bytes stay within the 255-byte limit of a name.
    const std::u16string wide(120, u'\u00E9');
    const std::u16string widePath = BackupFilePath(u"/b/", u"/d/" + wide + u".txt", time, false);
    EXPECT_LE(WideToUtf8(widePath.substr(3)).size(), 255u);
    EXPECT_NE(widePath.find(u"... 26-12-14 1630.txt"), std::u16string::npos);
}

namespace {

namespace fs = std::filesystem;

class BackupFlow : public flow_testing::ScriptedFlow {
public:
    using ScriptedFlow::ScriptedFlow;
    std::uint32_t LoadSaveFlags() override { return flags; }
    files::BackupSettings Backups() override { return settings; }
    std::uint32_t flags = BackupOption::MakeBackups | BackupOption::DeleteOld;
    files::BackupSettings settings;
};

class BackupTest : public ::testing::Test {
protected:
    BackupTest() : flow(temp.Path().string()) {
        flow.settings.folder = Utf8ToWide((temp.Path() / "backups").string());
        source = temp.Write("Letter.rtf", "{\\rtf1 x}");
    }
    // The source's modification time, minutes from a fixed start.
    void Touch(const std::string& path, int minutes) {
        fs::last_write_time(path, start + std::chrono::minutes(minutes));
    }
    std::vector<std::string> Backups() {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(temp.Path() / "backups"))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool Backup(unsigned flags = 0) { return MakeBackupCopy(nullptr, Utf8ToWide(source), flags | BackupFlag::TargetNames); }

    testing_support::TempFolder temp;
    BackupFlow flow;
    std::string source;
    fs::file_time_type start = fs::file_time_type::clock::now() - std::chrono::hours(24);
};

}  // namespace

// Backups within the minimum interval are skipped unless forced; each document keeps its count.
TEST_F(BackupTest, MinimumIntervalAndKeptCount) {
    Touch(source, 0);
    ASSERT_TRUE(Backup());
    EXPECT_EQ(Backups().size(), 1u);
    Touch(source, 1);  // within the default 5 minutes
    ASSERT_TRUE(Backup());
    EXPECT_EQ(Backups().size(), 1u);
    ASSERT_TRUE(Backup(BackupFlag::Always));
    EXPECT_EQ(Backups().size(), 2u);
    flow.settings.maxFiles = 0;  // keeps one
    Touch(source, 30);
    ASSERT_TRUE(Backup());
    ASSERT_EQ(Backups().size(), 1u);
    EXPECT_EQ(BackupBaseName(Utf8ToWide(Backups()[0])), u"Letter.rtf");
    // Switched off: nothing happens.
    flow.flags = 0;
    Touch(source, 60);
    ASSERT_TRUE(Backup());
    EXPECT_EQ(Backups().size(), 1u);
}

// Old backups go by age; files without a valid stamp are never counted or deleted.
TEST_F(BackupTest, OnlyStampedFilesArePruned) {
    const fs::path folder = temp.Path() / "backups";
    fs::create_directories(folder);
    const std::string oldBackup = (folder / "Other 20-01-01 1200.rtf").string();
    const std::string oldDocument = (folder / "Thesis.rtf").string();
    const std::string oddStamp = (folder / "Letter 26-0x-01 1200.rtf").string();
    for (const std::string& path : {oldBackup, oldDocument, oddStamp}) {
        testing_support::WriteFile(path, "x");
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    }
    Touch(source, 0);
    ASSERT_TRUE(Backup());
    EXPECT_FALSE(fs::exists(oldBackup));
    EXPECT_TRUE(fs::exists(oldDocument));
    EXPECT_TRUE(fs::exists(oddStamp));
    EXPECT_EQ(Backups().size(), 3u);
}

// A failed copy asks Retry/Cancel; Cancel gives false.
TEST_F(BackupTest, FailedCopyAsks) {
    flow.flags |= BackupOption::FolderPerDocument;
    fs::create_directories(temp.Path() / "backups");
    testing_support::WriteFile((temp.Path() / "backups" / "Letter.rtf").string(), "blocks the folder");
    flow.flags &= ~static_cast<std::uint32_t>(BackupOption::DeleteOld);
    Touch(source, 0);
    flow.answers = {FlowAnswer::Retry, FlowAnswer::Cancel};
    EXPECT_FALSE(Backup());
    ASSERT_EQ(flow.messages.size(), 2u);
    EXPECT_EQ(flow.messages[0].rfind("Error creating backup file\r\r", 0), 0u);
}

// A backup made of a document records its state as backed up, so the timed backup does not make
// the same copy again; a backup that is not made (switched off, or too recent) records nothing.
TEST_F(BackupTest, ADocumentsBackupMarksItsStateBackedUp) {
    model::TDoc doc(true);
    doc.fileName = Utf8ToWide(source);
    editing::DocHistory& history = editing::HistoryOf(doc);
    history.lastDone = 3;
    flow.flags = 0;
    Touch(source, 0);
    ASSERT_TRUE(MakeBackupCopy(&doc, u"", 0));
    EXPECT_EQ(history.backupMark, editing::kNoMark);
    ASSERT_TRUE(MakeBackupCopy(&doc, u"", BackupFlag::EvenWhenOff));
    EXPECT_EQ(Backups().size(), 1u);
    EXPECT_EQ(history.backupMark, 3);
    history.lastDone = 4;
    Touch(source, 1);  // within the minimum interval
    ASSERT_TRUE(MakeBackupCopy(&doc, u"", BackupFlag::EvenWhenOff));
    EXPECT_EQ(history.backupMark, 3);
}

// The Vodedi Daru is backed up from its bank file and under that file's name, not its title.
TEST_F(BackupTest, TheVodediDaruIsBackedUpFromItsBankFile) {
    struct Bank : model::DocumentServices {
        std::u16string BankFilePath() override { return path; }
        std::u16string path;
    } bank;
    bank.path = Utf8ToWide(temp.Write("Daru.qvd", "{\\rtf1 bank}"));
    model::SetDocumentServices(&bank);
    model::TDoc doc(true);
    doc.fileName = u"Vodedi Daru";
    doc.SetSwitch(model::DocSwitch::VodediDaru, true);
    const bool made = MakeBackupCopy(&doc, u"", BackupFlag::Always);
    model::SetDocumentServices(nullptr);
    ASSERT_TRUE(made);
    const std::vector<std::string> names = Backups();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(BackupBaseName(Utf8ToWide(names[0])), u"Daru.qvd");
}
