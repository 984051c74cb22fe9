#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "ChildProcess.h"
#include "platform/Kernel.h"
#include "platform/testing/Testing.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempFolder;

// Every name in the folder, so a leftover temporary file shows.
std::string Listing(const TempFolder& folder) {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names += entry.path().filename().string() + ";";
    return names;
}

bool WriteAll(HANDLE h, const std::string& bytes) {
    DWORD written = 0;
    return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
}

TEST(SafeReplace, CommitGivesTheNewFileWithTheOldPermissions) {
    TempFolder folder;
    std::string target = folder.Write("doc.rtf", "old contents");
    chmod(target.c_str(), 0640);

    HANDLE h = CreateFileForReplaceA(target.c_str());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteAll(h, "new"));
    EXPECT_EQ(ReadFile(target), "old contents");  // nothing visible before the commit
    ASSERT_TRUE(CommitFileReplace(h));
    EXPECT_FALSE(CloseHandle(h));  // the commit closed it

    EXPECT_EQ(ReadFile(target), "new");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Listing(folder), "doc.rtf;");

    // A target that does not exist yet is created.
    std::string fresh = folder.File("new.rtf");
    h = CreateFileForReplaceA(fresh.c_str());
    ASSERT_TRUE(WriteAll(h, "first"));
    ASSERT_TRUE(CommitFileReplace(h));
    EXPECT_EQ(ReadFile(fresh), "first");
}

TEST(SafeReplace, ClosingWithoutCommitKeepsTheOldFile) {
    TempFolder folder;
    std::string target = folder.Write("doc.rtf", "old contents");
    HANDLE h = CreateFileForReplaceA(target.c_str());
    ASSERT_TRUE(WriteAll(h, "half of the new"));
    CloseHandle(h);
    EXPECT_EQ(ReadFile(target), "old contents");
    EXPECT_EQ(Listing(folder), "doc.rtf;");
}

TEST(SafeReplace, AWriterFailingMidwayLeavesTheOldFileWhole) {
    TempFolder folder;
    std::string old(10000, 'o');
    std::string target = folder.Write("doc.rtf", old);
    // The child may write only 4 KiB per file, so its save of 64 KiB fails part way, as on a
    // full disk; it then gives up the way a caller does, by closing the handle.
    int code = test_child::RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        HANDLE h = CreateFileForReplaceA(target.c_str());
        if (h == INVALID_HANDLE_VALUE)
            return 1;
        std::string big(65536, 'n');
        DWORD written = 0;
        if (WriteFile(h, big.data(), static_cast<DWORD>(big.size()), &written, nullptr))
            return 2;
        if (GetLastError() != ERROR_DISK_FULL || written != 4096)
            return 3;
        CloseHandle(h);
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(target), old);
    EXPECT_EQ(Listing(folder), "doc.rtf;");
}

// Saves killed midway leave no temporary file once the next save into the folder has run;
// a temporary a live writer holds, and names that are not ours, stay.
TEST(SafeReplace, KilledSavesLeaveNoTemporaryFiles) {
    TempFolder folder;
    std::string target = folder.Write("doc.rtf", "old");
    for (int i = 0; i < 5; ++i) {
        int code = test_child::RunInChild([&] {
            HANDLE h = CreateFileForReplaceA(target.c_str());
            if (h == INVALID_HANDLE_VALUE || !WriteAll(h, std::string(100000, 'n')))
                return 1;
            raise(SIGKILL);
            return 2;
        });
        EXPECT_EQ(code, -1);
    }
    // What a killed save leaves where the file system gives temporaries a name from the start.
    folder.Write(".~q0123456789abcdef.tmp", "stale");
    const std::string held = folder.Write(".~qfedcba9876543210.tmp", "held");
    const int holder = open(held.c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    folder.Write(".~qnot-ours.tmp", "x");
    EXPECT_EQ(ReadFile(target), "old");

    HANDLE h = CreateFileForReplaceA(target.c_str());
    ASSERT_TRUE(WriteAll(h, "new"));
    ASSERT_TRUE(CommitFileReplace(h));
    close(holder);
    EXPECT_EQ(ReadFile(target), "new");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{".~qfedcba9876543210.tmp", ".~qnot-ours.tmp", "doc.rtf"}));
}

TEST(SafeReplace, ATargetOpenWithoutSharedWritesIsNotReplaced) {
    TempFolder folder;
    std::string target = folder.Write("doc.rtf", "old");
    HANDLE h = CreateFileForReplaceA(target.c_str());
    ASSERT_TRUE(WriteAll(h, "new"));

    // Someone opens the document for reading and denies writers while we write.
    HANDLE lock = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(CommitFileReplace(h));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(Listing(folder), "doc.rtf;");

    // While it stays open a new replace is refused at once.
    EXPECT_EQ(CreateFileForReplaceA(target.c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(lock);
}

TEST(SafeReplace, ErrorsAndLinks) {
    TempFolder folder;
    EXPECT_EQ(CreateFileForReplaceA(folder.File("none/doc.rtf").c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(CreateFileForReplaceA(folder.Path().c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // A plain handle is no replace.
    std::string plain = folder.Write("plain.txt", "p");
    HANDLE h = CreateFileA(plain.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(CommitFileReplace(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(h);

    // A link is followed: the file behind it gets the new contents and the link stays.
    std::string real = folder.Write("real.rtf", "old");
    std::string link = folder.File("link.rtf");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    h = CreateFileForReplaceA(link.c_str());
    ASSERT_TRUE(WriteAll(h, "new"));
    ASSERT_TRUE(CommitFileReplace(h));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "new");

    // A read-only target stays as it is, for a user that permissions stop.
    chmod(folder.Path().c_str(), 0777);
    std::string readOnly = folder.Write("ro.rtf", "keep");
    chmod(readOnly.c_str(), 0444);
    int code = test_child::RunInChild(
        [&] {
            HANDLE r = CreateFileForReplaceA(readOnly.c_str());
            return r == INVALID_HANDLE_VALUE ? static_cast<int>(GetLastError()) : 0;
        },
        true);
    EXPECT_EQ(code, static_cast<int>(ERROR_ACCESS_DENIED));
}

}  // namespace
