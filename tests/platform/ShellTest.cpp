/*
 * Checks the shell layer: special folders, drive types, the running-instance lock, process start,
 * the trash and opening a target with the desktop's opener. Most tests build their own world in a
 * temporary folder and point environment variables or the system-info root at it, then compare
 * results and error codes. The ScopedEnv objects are declared after the folder they point into, so
 * they are destroyed before it. Environment and system-info root are shared by the whole process,
 * so a test that changes them has to put them back.
 */
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/testing/ScopedEnv.h"
#include "platform/testing/Testing.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

// Passes the path back even when the call fails. The buffer is not initialised, so this counts on
// a failing call leaving a terminated string there; the first lookup in SpecialFolders expects it
// to be empty.
std::string FolderOf(int csidl, HRESULT* result = nullptr) {
    char16_t path[MAX_PATH];
    HRESULT hr = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    if (result)
        *result = hr;
    std::u16string wide(path);
    return std::string(wide.begin(), wide.end());  // the fixture paths are ASCII
}

TEST(UserDirs, ParsesTheShellForm) {
    // One line for each rule: $HOME expands, an escaped quote loses its backslash and a trailing
    // slash goes. A relative path, $HOMEX (a different variable) and an unclosed quote all give an
    // empty result, the same as a name that is not listed.
    const std::string text =
        "# comment\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"/\"\n"
        "XDG_MUSIC_DIR=\"relative/music\"\n"
        "XDG_PICTURES_DIR=\"/srv/pictures\"\n"
        "XDG_VIDEOS_DIR=\"$HOMEX/videos\"\n"
        "XDG_TEMPLATES_DIR=\"$HOME/unclosed\n";
    struct Row {
        const char* name;
        const char* expected;
    };
    const Row rows[] = {
        {"XDG_DESKTOP_DIR", "/home/u/Desktop"},    {"XDG_DOCUMENTS_DIR", "/home/u/My \"Docs\""},
        {"XDG_MUSIC_DIR", ""},                     {"XDG_PICTURES_DIR", "/srv/pictures"},
        {"XDG_VIDEOS_DIR", ""},                    {"XDG_TEMPLATES_DIR", ""},
        {"XDG_DOWNLOAD_DIR", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::ParseUserDirsValue(text, row.name, "/home/u"), row.expected);
    }
}

TEST(SpecialFolders, FollowXdgAndAreCreatedOnRequest) {
    TempFolder home;
    const std::string h = home.Path().string();
    ScopedEnv homeEnv("HOME", h);
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    // A relative value does not count, so the common data folder below falls back to .local/share
    // under HOME. With XDG_CONFIG_HOME unset, user-dirs.dirs is likewise looked for in HOME's
    // .config.
    ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
    fs::create_directories(h + "/.config");
    home.Write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");

    HRESULT hr = S_OK;
    EXPECT_EQ(FolderOf(CSIDL_PERSONAL, &hr), "");  // missing and not asked to create
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FolderOf(CSIDL_PERSONAL | CSIDL_FLAG_CREATE, &hr), h + "/Dokumente");
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(fs::is_directory(h + "/Dokumente"));
    // A folder made on request is open to its owner only, mode 0700.
    EXPECT_EQ(fs::status(h + "/Dokumente").permissions() & fs::perms::all, fs::perms::owner_all);

    EXPECT_EQ(FolderOf(CSIDL_APPDATA | CSIDL_FLAG_CREATE), h + "/.config");
    EXPECT_EQ(FolderOf(CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE), h + "/.local/share");
    EXPECT_EQ(FolderOf(CSIDL_MYPICTURES), h);  // no entry: the home folder
    FolderOf(0x77, &hr);
    EXPECT_EQ(hr, E_INVALIDARG);
}

// A fixture system: mountinfo plus sysfs block devices, one on USB, one fixed disk.
class DriveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string r = root_.Path().string();
        fs::create_directories(r + "/proc/self");
        // The third field is the device number that ties a mount to sysfs: 8:17 leads to sdb1 and
        // 8:1 to sda1. \040 is mountinfo's octal escape for a blank, so the stick's mount point
        // reads "/media/u/STICK ONE".
        root_.Write("proc/self/mountinfo",
                    "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                    "2 1 8:17 / /media/u/STICK\\040ONE rw shared:1 - vfat /dev/sdb1 rw\n"
                    "3 1 0:40 / /net rw - nfs4 server:/ rw\n"
                    "4 1 0:22 / /run rw - tmpfs tmpfs rw\n"
                    "5 1 8:1 /home /home rw - ext4 /dev/sda1 rw\n");
        for (const char* disk : {"devices/pci0/usb1/1-1/block/sdb/sdb1", "devices/pci0/ata1/block/sda/sda1"})
            fs::create_directories(r + "/sys/" + disk);
        // Both disks say 0 here, so this flag cannot tell the stick from the fixed disk; in sysfs
        // it is the usb1 part of the device path that sets them apart.
        root_.Write("sys/devices/pci0/usb1/1-1/block/sdb/removable", "0\n");
        root_.Write("sys/devices/pci0/ata1/block/sda/removable", "0\n");
        fs::create_directories(r + "/sys/dev/block");
        // The link's target is resolved from sys/dev/block, so two steps up lead to sys, where
        // devices lies.
        fs::create_directory_symlink("../../devices/pci0/usb1/1-1/block/sdb/sdb1", r + "/sys/dev/block/8:17");
        fs::create_directory_symlink("../../devices/pci0/ata1/block/sda/sda1", r + "/sys/dev/block/8:1");
        platform::SetSystemInfoRoot(r);
    }
    // The root is process-wide and outlives the fixture, so it is reset while root_ still exists;
    // otherwise later tests would go on looking into this folder.
    void TearDown() override { platform::SetSystemInfoRoot(""); }
    TempFolder root_;
};

TEST_F(DriveFixture, MountPointsAndTypes) {
    struct Row {
        const char16_t* path;
        const char* mount;
        UINT type;
    };
    // The deepest mount that holds the path as a whole folder wins. STICK ONEX therefore falls
    // through to "/", on 8:1, and counts as fixed.
    const Row rows[] = {
        {u"/media/u/STICK ONE/Docs/a.rtf", "/media/u/STICK ONE", DRIVE_REMOVABLE},
        {u"/media/u/STICK ONEX/a.rtf", "/", DRIVE_FIXED},  // a prefix of a name is not a folder
        {u"/home/u/a.rtf", "/home", DRIVE_FIXED},
        {u"/net/share/a.rtf", "/net", DRIVE_REMOTE},
        {u"/run/x", "/run", DRIVE_RAMDISK},
    };
    for (const Row& row : rows) {
        std::u16string wide(row.path);
        std::string path(wide.begin(), wide.end());
        SCOPED_TRACE(path);
        EXPECT_EQ(platform::MountPointOf(path), row.mount);
        EXPECT_EQ(GetDriveTypeW(row.path), row.type);
    }
    EXPECT_EQ(GetDriveTypeW(u"relative"), DRIVE_NO_ROOT_DIR);
}

TEST(Instances, AnotherHolderIsSeenAndOursIsNot) {
    TempFolder temp;
    ScopedEnv runtime("XDG_RUNTIME_DIR", temp.Path().string());
    ASSERT_TRUE(platform::RegisterRunningInstance());
    EXPECT_FALSE(platform::OtherInstanceRunning());

    char folder[1024];
    ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
    // flock ties a lock to the open file description, so a second open in this same process can
    // act as another instance. The shared lock is taken without LOCK_NB: if our own registration
    // held an exclusive one, the test would wait here. Closing the descriptor drops the lock.
    int other = open((std::string(folder) + "instances.lock").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_SH), 0);  // a second instance
    EXPECT_TRUE(platform::OtherInstanceRunning());
    close(other);
    EXPECT_FALSE(platform::OtherInstanceRunning());
}

}  // namespace

namespace {

TEST(Processes, SpawnsFromAnArgumentVectorInTheFolder) {
    TempFolder folder;
    // The quotes and blanks reach the program as one argument: no shell sees them.
    const std::string odd = "a b\"c;$(x)";
    ASSERT_TRUE(platform::SpawnDetached({"/usr/bin/touch", odd}, folder.Path().string()));
    // The program runs detached, so its file may appear late: up to 200 waits of 10 ms, about two
    // seconds.
    for (int i = 0; i < 200 && !fs::exists(folder.Path() / odd); ++i)
        usleep(10000);
    EXPECT_TRUE(fs::exists(folder.Path() / odd));

    EXPECT_FALSE(platform::SpawnDetached({"touch", "x"}, ""));  // only absolute programs
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(platform::SpawnDetached({folder.File("missing")}, ""));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Processes, UserNameFollowsTheBufferRules) {
    DWORD size = 0;
    EXPECT_FALSE(GetUserNameW(nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The count includes the terminator, so more than 1 means that the name is not empty. The
    // second call has to report the same count as the first asked for.
    ASSERT_GT(size, 1u);
    std::u16string name(size, u'\0');
    ASSERT_TRUE(GetUserNameW(name.data(), &size));
    EXPECT_EQ(name.size(), size);
    EXPECT_EQ(IsUserAnAdmin() != FALSE, geteuid() == 0);
}

}  // namespace

namespace {

TEST(Trash, MovesIntoTheHomeTrashWithARecord) {
    TempFolder root;
    const std::string r = root.Path().string();
    ScopedEnv data("XDG_DATA_HOME", r + "/data");
    root.Write("a b%.txt", "1");
    fs::create_directories(r + "/dir/inner");
    ASSERT_TRUE(platform::MoveToTrash(r + "/a b%.txt"));
    root.Write("a b%.txt", "2");
    ASSERT_TRUE(platform::MoveToTrash(r + "/a b%.txt"));  // same name: a second entry
    // The trailing slash must not become part of the name: the entry is "dir", with its contents.
    ASSERT_TRUE(platform::MoveToTrash(r + "/dir/"));

    EXPECT_FALSE(fs::exists(r + "/a b%.txt"));
    EXPECT_EQ(testing_support::ReadFile(r + "/data/Trash/files/a b%.txt"), "1");
    EXPECT_EQ(testing_support::ReadFile(r + "/data/Trash/files/a b%.txt.2"), "2");
    EXPECT_TRUE(fs::is_directory(r + "/data/Trash/files/dir/inner"));
    const std::string info = testing_support::ReadFile(r + "/data/Trash/info/a b%.txt.trashinfo");
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test; the date after it changes with each run. In the path a blank becomes %20 and a percent
    // sign %25, while slashes stay.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + r + "/a%20b%25.txt\nDeletionDate=", 0), 0u) << info;
    EXPECT_EQ(fs::status(r + "/data/Trash").permissions() & fs::perms::all, fs::perms::owner_all);

    EXPECT_FALSE(platform::MoveToTrash(r + "/missing"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Three moves gave three records; the failed one must not leave a record behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(r + "/data/Trash/info"), fs::directory_iterator()), 3);
}

}  // namespace

namespace {

// ShellExecute returns a number dressed up as a handle: above 32 means success, lower values are
// error codes.
int OpenResult(const char16_t* verb, const char16_t* file, const char16_t* parameters = nullptr) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(ShellExecuteW(nullptr, verb, file, parameters, nullptr, 1)));
}

}  // namespace

TEST(ShellOpen, TheOpenerGetsOneArgumentAndItsExitCodeCounts) {
    TempFolder folder;
    const fs::path bin = folder.Path() / "bin";
    fs::create_directories(bin);
    const std::string record = folder.File("calls");
    const std::string code = folder.File("code");
    testing_support::WriteFile((bin / "xdg-open").string(),
                               "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '" + record + "'\nexit $(/bin/cat '" + code + "')\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    ScopedEnv path("PATH", bin.string());
    // xdg-open's exit codes: 2 is a missing file, 3 a missing tool and 4 a failed action; the last
    // two both come back as no association.
    const struct { const char* exit; int result; } cases[] = {{"0", 42}, {"2", SE_ERR_FNF}, {"3", SE_ERR_NOASSOC}, {"4", SE_ERR_NOASSOC}};
    for (const auto& c : cases) {
        testing_support::WriteFile(code, c.exit);
        EXPECT_EQ(OpenResult(u"open", u"https://x.org/a b \"q\"; ls"), c.result) << c.exit;
    }
    std::string calls;
    for (int i = 0; i < 4; ++i)
        calls += "1|https://x.org/a b \"q\"; ls|";
    EXPECT_EQ(testing_support::ReadFile(record), calls);
    // Other verbs, parameters and option-like targets never reach the opener.
    testing_support::WriteFile(code, "0");
    EXPECT_EQ(OpenResult(u"runas", u"/bin/sh"), SE_ERR_ACCESSDENIED);
    EXPECT_EQ(OpenResult(u"open", u"/bin/sh", u"-c id"), SE_ERR_NOASSOC);
    EXPECT_EQ(OpenResult(nullptr, u"--manual"), SE_ERR_NOASSOC);
    EXPECT_EQ(OpenResult(nullptr, u"/tmp/x.pdf"), 42);
    EXPECT_EQ(testing_support::ReadFile(record), calls + "1|/tmp/x.pdf|");
    // Hides the opener by pointing PATH at a folder that does not exist. It is destroyed before
    // the earlier PATH override, so the values unwind in the right order.
    ScopedEnv none("PATH", folder.File("nowhere"));
    EXPECT_EQ(OpenResult(u"open", u"/tmp/x.pdf"), SE_ERR_NOASSOC);
}
