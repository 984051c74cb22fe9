#include "shell/startup/FileAssociations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/Testing.h"

namespace fs = std::filesystem;

namespace {

using testing_support::ScopedEnv;
using testing_support::TempFolder;

TEST(VersionTextToNumber, PartsWeighsAndLimits) {
    const std::pair<const char16_t*, std::int32_t> rows[] = {
        {u"4.2.2.2", 40202002}, {u"4.2", 40200000},      {u"4.2.2.2.7", 40202009},
        {u"4.x.1", 40001000},   {u"", 0},                {u"4", 40000000},
        {u"4..5", 40005000},    {u"214.7", 2140700000}, {u"214.99.999.999", INT32_MAX},
        {u"215", INT32_MAX},    {u"99999999999", 0},  // a part beyond 32 bits is no number
        {u"-1", -10000000},
    };
    for (const auto& [text, number] : rows)
        EXPECT_EQ(VersionTextToNumber(text), number) << std::string(text, text + std::char_traits<char16_t>::length(text));
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool RunsCleanly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
bool Have(const char* program) { return !platform::FindProgramOnPath(program).empty(); }

TEST(FileAssociations, DesktopEntryAndMimePackageInTheDataHome) {
    TempFolder home;
    const std::string data = (home.Path() / "data").string();
    const std::string program = "/opt/my apps/quillora";
    ASSERT_TRUE(RegisterFileAssociationsIn(data, program));

    const std::string entry = ReadAll(fs::path(data) / kDesktopEntryName);
    // A program path with blanks is one quoted token, followed by the field code.
    EXPECT_NE(entry.find("\nExec=\"/opt/my apps/quillora\" %F\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=\"/opt/my apps/quillora\" -p %F\n"), std::string::npos);
    for (const char* type : {"application/x-quillora-project;", "application/x-quillora-encrypted;",
                             "application/msword;", "application/rtf;", "text/plain;", "application/x-mswrite;",
                             "application/vnd.openxmlformats-officedocument.wordprocessingml.document;",
                             "application/vnd.oasis.opendocument.text;"})
        EXPECT_NE(entry.find(type), std::string::npos) << type;
    EXPECT_NE(ReadAll(fs::path(data) / kMimePackageName).find("<glob pattern=\"*.qlpj\"/>"), std::string::npos);
    // The program's icon and our two types' icons, as scalable icons of the hicolor theme.
    for (const char* icon : {"icons/hicolor/scalable/apps/quillora.svg",
                             "icons/hicolor/scalable/mimetypes/application-x-quillora-project.svg",
                             "icons/hicolor/scalable/mimetypes/application-x-quillora-encrypted.svg"})
        EXPECT_NE(ReadAll(fs::path(data) / icon).find("<svg"), std::string::npos) << icon;
    // The default programs are left alone.
    EXPECT_FALSE(fs::exists(fs::path(data) / "applications/mimeapps.list"));
    EXPECT_FALSE(fs::exists(home.Path() / "config/mimeapps.list"));

    if (Have("desktop-file-validate")) {
        EXPECT_TRUE(RunsCleanly("desktop-file-validate '" + data + "/" + kDesktopEntryName + "'"));
    }
    if (Have("update-mime-database")) {
        // The desktop's MIME database of the data home knows our two types.
        ScopedEnv dataHome("XDG_DATA_HOME", data);
        EXPECT_EQ(platform::MimeTypeOfFileName("Plan.qlpj"), "application/x-quillora-project");
        EXPECT_EQ(platform::MimeTypeOfFileName("secret.cod"), "application/x-quillora-encrypted");
        // The desktop's own query (through gio, as a GNOME session asks it).
        if (Have("xdg-mime") && Have("gio")) {
            for (const auto& [name, type] : {std::pair{"Plan.qlpj", "application/x-quillora-project"},
                                             std::pair{"secret.cod", "application/x-quillora-encrypted"}}) {
                const std::string file = home.Write(name, "some bytes");
                const std::string command = "XDG_DATA_HOME='" + data + "' XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype '" +
                                            file + "' 2>/dev/null";
                std::string answer;
                if (FILE* pipe = popen(command.c_str(), "r")) {
                    char buffer[256];
                    while (std::fgets(buffer, sizeof buffer, pipe))
                        answer += buffer;
                    pclose(pipe);
                }
                EXPECT_EQ(answer, std::string(type) + "\n") << name;
            }
        }
    }

    RemoveFileAssociationsIn(data);
    EXPECT_FALSE(fs::exists(fs::path(data) / kDesktopEntryName));
    EXPECT_FALSE(fs::exists(fs::path(data) / kMimePackageName));
    EXPECT_FALSE(fs::exists(fs::path(data) / "icons/hicolor/scalable/apps/quillora.svg"));
}

TEST(FileAssociations, ExecQuotingOfAwkwardPaths) {
    const std::string entry = DesktopEntryText("/p/a \"q\" $x\\y 100%/quillora");
    EXPECT_NE(entry.find("Exec=\"/p/a \\\\\"q\\\\\" \\\\$x\\\\\\\\y 100%%/quillora\" %F"), std::string::npos) << entry;
}

TEST(FileAssociations, RemovalNeverFollowsALink) {
    TempFolder home;
    const fs::path data = home.Path() / "data";
    fs::create_directories(data / "applications");
    const std::string precious = home.Write("precious.desktop", "keep");
    fs::create_symlink(precious, data / kDesktopEntryName);
    RemoveFileAssociationsIn(data.string());
    EXPECT_FALSE(fs::is_symlink(data / kDesktopEntryName));
    EXPECT_EQ(ReadAll(precious), "keep");
}

// An installed copy under a prefix: its files, its log and a user's data around it.
class Uninstaller : public ::testing::Test {
protected:
    struct Host : TUninstallHost {
        bool running = false, yes = true;
        int asked = 0;
        std::vector<std::pair<std::string, int>> messages;
        bool OtherInstanceRunning() override { return running; }
        bool Confirm(const std::string&) override {
            ++asked;
            return yes;
        }
        void Message(const std::string& text, int kind) override { messages.emplace_back(text, kind); }
    };

    Uninstaller() {
        prefix = root.Path() / "prefix";
        for (const char* folder : {"bin", "share/quillora/sub", "share/quillora/kept"})
            fs::create_directories(prefix / folder);
        for (const char* file : {"bin/quillora", "share/quillora/a.txt", "share/quillora/sub/b.txt"})
            Write(prefix / file);
        Write(prefix / "share/quillora/kept/user-notes.txt");  // not the installer's
        outside = root.Path() / "outside.txt";
        Write(outside);
        fs::create_directories(root.Path() / "elsewhere");
        Write(root.Path() / "elsewhere/victim.txt");
        fs::create_directory_symlink(root.Path() / "elsewhere", prefix / "share/quillora/link");
        fs::create_directories(root.Path() / "common");
        Write(root.Path() / "common/cache.bin");
        fs::create_directories(root.Path() / "userfiles");
        Write(root.Path() / "userfiles/letter.doc");

        places.programPath = (prefix / "bin/quillora").string();
        places.programFolder = (prefix / "bin").string() + "/";
        places.prefix = prefix.string();
        places.dataHome = (root.Path() / "data").string();
        places.commonDataFolder = (root.Path() / "common").string() + "/";
        places.userFilesFolder = (root.Path() / "userfiles").string() + "/";
        RegisterFileAssociationsIn(places.dataHome, places.programPath);
        platform::SetRegistryFile((root.Path() / "registry.txt").string());
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quillora Word Processor\\General", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
        RegCloseKey(key);
    }
    ~Uninstaller() override { platform::SetRegistryFile(""); }

    static void Write(const fs::path& path) { std::ofstream(path) << "x"; }
    void WriteLog(const std::vector<std::string>& lines) {
        std::ofstream log(prefix / "bin/Install.log");
        for (const std::string& line : lines)
            log << line << "\r\n";
    }
    static bool KeyExists() {
        HKEY key = nullptr;
        const bool exists =
            RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillora Word Processor", 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (key)
            RegCloseKey(key);
        return exists;
    }

    TempFolder root;
    fs::path prefix, outside;
    TUninstallPlaces places;
    Host host;
};

TEST_F(Uninstaller, RemovesTheLoggedInstallationLastLineFirst) {
    const std::string p = prefix.string();
    fs::create_directories(root.Path() / "Desktop");
    const fs::path launcher = fs::canonical(root.Path() / "Desktop") / "quillora.desktop";
    Write(launcher);
    places.launchers = {launcher.string()};
    WriteLog({"Installer 1.0 log", "Made Dir: " + p + "/share/quillora", "Made Dir: " + p + "/share/quillora/sub",
              "File Copy: " + p + "/share/quillora/sub/b.txt", "Made Dir: " + p + "/share/quillora/kept",
              "File Copy: " + p + "/bin/quillora", "File Copy: " + p + "/share/quillora/a.txt",
              "File Copy: " + outside.string(), "File Copy: " + p + "/share/quillora/link/victim.txt",
              "File Copy: " + p + "/share/quillora/../../../outside.txt", "file copy: " + p + "/share/quillora/a.txt",
              "File Copy: " + launcher.string()});
    RunUninstaller(host, places);
    // The launcher the install wrote outside the prefix goes too.
    EXPECT_FALSE(fs::exists(launcher));

    EXPECT_EQ(host.asked, 1);
    // The sub folder went once its file had gone: the log is undone from its end.
    EXPECT_FALSE(fs::exists(prefix / "share/quillora/sub"));
    EXPECT_FALSE(fs::exists(prefix / "share/quillora/a.txt"));
    EXPECT_FALSE(fs::exists(prefix / "bin/quillora"));
    EXPECT_FALSE(fs::exists(prefix / "bin/Install.log"));
    // A logged folder that holds other files stays, and so does its parent.
    EXPECT_TRUE(fs::exists(prefix / "share/quillora/kept/user-notes.txt"));
    EXPECT_TRUE(fs::exists(prefix));
    // Nothing outside the prefix, and nothing reached through a link.
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(root.Path() / "elsewhere/victim.txt"));
    // The common data, the settings key and the associations go; the user's files stay.
    EXPECT_FALSE(fs::exists(root.Path() / "common"));
    EXPECT_FALSE(KeyExists());
    EXPECT_FALSE(fs::exists(fs::path(places.dataHome) / kDesktopEntryName));
    EXPECT_TRUE(fs::exists(root.Path() / "userfiles/letter.doc"));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first,
              "Uninstallation complete.\rYou might need to remove the following folder manually:\r\r" +
                  places.userFilesFolder);
}

// With everything the install made gone, its folder and the prefix above "bin" go as well.
TEST_F(Uninstaller, LeavesNoEmptyInstallFolderBehind) {
    const std::string p = prefix.string();
    fs::remove_all(prefix / "share/quillora/kept");
    fs::remove(prefix / "share/quillora/link");
    WriteLog({"Installer 1.0 log", "Made Dir: " + p + "/bin", "Made Dir: " + p + "/share",
              "Made Dir: " + p + "/share/quillora", "Made Dir: " + p + "/share/quillora/sub",
              "File Copy: " + p + "/share/quillora/sub/b.txt", "File Copy: " + p + "/bin/quillora",
              "File Copy: " + p + "/share/quillora/a.txt"});
    RunUninstaller(host, places);
    EXPECT_FALSE(fs::exists(prefix));
    EXPECT_TRUE(fs::exists(root.Path() / "userfiles/letter.doc"));
}

TEST_F(Uninstaller, RemovesNothingWhenStopped) {
    WriteLog({"File Copy: " + prefix.string() + "/bin/quillora"});
    struct Row {
        const char* name;
        bool running, yes, log;
        int kind;
        std::string message;
    };
    const std::string logPath = (prefix / "bin/Install.log").string();
    const Row rows[] = {
        {"running instance", true, true, true, 2,
         "There are running instances of Quillora Word Processor on your computer.\rPlease close them first."},
        {"answered No", false, false, true, -1, ""},
        {"no log", false, true, false, 1, "Cannot open install log file (\"" + logPath + "\").\rUnable to uninstall."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host = Host{};
        host.running = row.running;
        host.yes = row.yes;
        if (!row.log)
            fs::remove(logPath);
        RunUninstaller(host, places);
        EXPECT_EQ(host.asked, row.running ? 0 : 1);
        if (row.kind < 0) {
            EXPECT_TRUE(host.messages.empty());
        } else {
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0], std::make_pair(row.message, row.kind));
        }
        EXPECT_TRUE(fs::exists(prefix / "bin/quillora"));
        EXPECT_TRUE(fs::exists(root.Path() / "common/cache.bin"));
        EXPECT_TRUE(KeyExists());
        EXPECT_TRUE(fs::exists(fs::path(places.dataHome) / kDesktopEntryName));
    }
}

}  // namespace
