#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "platform/Kernel.h"
#include "platform/testing/Testing.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempFolder;

TEST(MoveFile, ReplacesOnlyWhenAsked) {
    TempFolder folder;
    std::string from = folder.Write("from.txt", "new");
    std::string to = folder.Write("to.txt", "old");

    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadFile(to), "old");
    EXPECT_EQ(ReadFile(from), "new");

    ASSERT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadFile(to), "new");
    EXPECT_FALSE(std::filesystem::exists(from));

    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(MoveFileExA(to.c_str(), folder.File("none/x.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // A file kept open without shared writes is neither replaced nor deleted.
    std::string other = folder.Write("other.txt", "other");
    HANDLE lock = CreateFileA(to.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(MoveFileExA(other.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(DeleteFileA(to.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(lock);
    EXPECT_TRUE(DeleteFileA(to.c_str()));
}

TEST(CopyFile, CopiesWholeWithTheSourcePermissions) {
    TempFolder folder;
    std::string from = folder.Write("from.txt", std::string(200000, 'c'));
    chmod(from.c_str(), 0604);
    std::string to = folder.Write("to.txt", "old");

    EXPECT_FALSE(CopyFileA(from.c_str(), to.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadFile(to), "old");

    ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE));
    EXPECT_EQ(ReadFile(to), ReadFile(from));
    struct stat st;
    ASSERT_EQ(stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);

    EXPECT_FALSE(CopyFileA(folder.File("missing").c_str(), to.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);  // no leftovers
}

TEST(Folders, CreateRemoveAndDeleteErrors) {
    TempFolder folder;
    std::string sub = folder.File("sub");
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryA(folder.File("none/sub").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    std::string file = folder.Write("sub/file.txt", "x");
    EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectoryA(file.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(DeleteFileA(sub.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_FALSE(DeleteFileA(file.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(RemoveDirectoryW(u"/nonexistent-quillora"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(RemoveDirectoryA(sub.c_str()));
}

TEST(FileAttributes, FromTheFileSystem) {
    TempFolder folder;
    chmod(folder.Path().c_str(), 0777);
    std::string plain = folder.Write("plain.txt", "");
    std::string readOnly = folder.Write("ro.txt", "");
    chmod(readOnly.c_str(), 0444);
    std::string fifo = folder.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    // Checked as a user that permissions stop, so read-only shows. Only root can check as
    // another user; a developer's own run sees its own file as writable.
    const DWORD plainAttributes = geteuid() == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    int code = test_child::RunInChild(
        [&] {
            struct {
                std::string path;
                DWORD attributes;
            } cases[] = {
                {plain, plainAttributes},  // owned by someone else (as root), 0644
                {readOnly, FILE_ATTRIBUTE_READONLY},
                {folder.Path().string(), FILE_ATTRIBUTE_DIRECTORY},
                {fifo, FILE_ATTRIBUTE_SYSTEM},
            };
            int row = 1;
            for (const auto& c : cases) {
                if (GetFileAttributesA(c.path.c_str()) != c.attributes)
                    return row;
                ++row;
            }
            return 0;
        },
        true);
    EXPECT_EQ(code, 0) << "first wrong row";

    EXPECT_EQ(GetFileAttributesA(plain.c_str()), FILE_ATTRIBUTE_NORMAL);  // the owner may write it
    EXPECT_EQ(GetFileAttributesA(folder.File("missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // A pipe is never opened, so nothing blocks on it.
    EXPECT_EQ(CreateFileA(fifo.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    ULARGE_INTEGER freeToCaller, total, totalFree;
    ASSERT_TRUE(GetDiskFreeSpaceExW(nullptr, &freeToCaller, &total, &totalFree));
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_LE(freeToCaller.QuadPart, total.QuadPart);
}

FILETIME FileTimeOf(time_t seconds) {
    return platform::MakeFileTime((static_cast<ULONGLONG>(seconds) + 11644473600ULL) * 10000000ULL);
}

TEST(FileTimes, DosAndLocalTimes) {
    WORD date = 0, time = 0;
    FILETIME t = FileTimeOf(1705311047);  // 2024-01-15 09:30:47 UTC
    ASSERT_TRUE(FileTimeToDosDateTime(&t, &date, &time));
    EXPECT_EQ(date, (44 << 9) | (1 << 5) | 15);
    EXPECT_EQ(time, (9 << 11) | (30 << 5) | 23);  // two-second steps
    FILETIME before1980 = FileTimeOf(315532799);
    EXPECT_FALSE(FileTimeToDosDateTime(&before1980, &date, &time));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Central Europe: one hour ahead in winter, two in summer, each at its own date.
    std::string saved = getenv("TZ") ? getenv("TZ") : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    FILETIME winter = FileTimeOf(1705311047), summer = FileTimeOf(1720000000), local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&winter, &local));
    EXPECT_EQ(platform::FileTimeValue(local) - platform::FileTimeValue(winter), 3600ULL * 10000000ULL);
    ASSERT_TRUE(FileTimeToLocalFileTime(&summer, &local));
    EXPECT_EQ(platform::FileTimeValue(local) - platform::FileTimeValue(summer), 7200ULL * 10000000ULL);
    if (saved.empty())
        unsetenv("TZ");
    else
        setenv("TZ", saved.c_str(), 1);
    tzset();
}

}  // namespace
