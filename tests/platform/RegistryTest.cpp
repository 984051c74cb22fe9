#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "platform/testing/Testing.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempFolder;

// The bytes of a literal, embedded NULs included, without the literal's own terminator.
template <std::size_t N>
std::string B(const char (&bytes)[N]) {
    return std::string(bytes, N - 1);
}

// Every test gets its own store file; the store goes back to its default place afterwards.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        storeFile_ = folder_.File("registry.txt");
        platform::SetRegistryFile(storeFile_);
    }
    void TearDown() override { platform::SetRegistryFile(""); }

    // Forgets the tree so the next call reads the file again, as a new run of the program would.
    void Restart() { platform::SetRegistryFile(storeFile_); }

    HKEY Create(const char* path, HKEY root = HKEY_CURRENT_USER) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS)
            << path;
        return key;
    }
    LONG Open(const char* path, HKEY* key, REGSAM access = KEY_ALL_ACCESS) {
        return RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, access, key);
    }
    bool Exists(const char* path) {
        HKEY key = nullptr;
        if (Open(path, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    std::vector<std::string> SubKeys(HKEY key) {
        std::vector<std::string> names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = sizeof name;
            if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(name, length);
        }
        return names;
    }
    // The value's type and bytes, or the error as type.
    std::pair<DWORD, std::string> Query(HKEY key, const char* name) {
        DWORD type = 0, size = 0;
        LONG result = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
        if (result != ERROR_SUCCESS)
            return {static_cast<DWORD>(result), "error"};
        std::string data(size, '\0');
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size),
                  ERROR_SUCCESS);
        return {type, data.substr(0, size)};
    }
    LONG Set(HKEY key, const char* name, DWORD type, const std::string& data) {
        return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                              static_cast<DWORD>(data.size()));
    }

    TempFolder folder_;
    std::string storeFile_;
};

TEST_F(RegistryTest, KeysNestAndKeepTheCaseTheyWereCreatedWith) {
    DWORD disposition = 0;
    HKEY deep = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quillora Word Processor\\Internal", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &deep, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(deep);

    // Names compare without regard to case, also beyond ASCII; a trailing backslash is ignored.
    HKEY product = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\quillora WORD processor\\", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &product, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    HKEY accented = Create("Ébauche", product);
    RegCloseKey(accented);
    EXPECT_TRUE(Exists("software\\Quillora Word Processor\\éBAUCHE"));

    // Paths are relative to the handle they are given with; subkeys list in case-blind order,
    // letters beyond ASCII after it as on Windows.
    RegCloseKey(Create("alpha", product));
    RegCloseKey(Create("Zulu\\Deeper", product));
    EXPECT_EQ(SubKeys(product), (std::vector<std::string>{"alpha", "Internal", "Zulu", "Ébauche"}));
    EXPECT_TRUE(Exists("Software\\Quillora Word Processor\\Zulu\\Deeper"));
    EXPECT_FALSE(Exists("Software\\Quillora Word Processor\\Zulu\\Deeper\\Deepest"));
    RegCloseKey(product);

    struct BadPath {
        const char* path;
        LONG error;
    };
    const BadPath bad[] = {
        {"\\Software", ERROR_BAD_PATHNAME},
        {"Software\\\\Quillora", ERROR_BAD_PATHNAME},
        {"\\", ERROR_BAD_PATHNAME},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.path);
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, row.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  row.error);
        EXPECT_EQ(Open(row.path, &key), row.error);
    }
    std::string tooLong(256, 'k');
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, tooLong.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ValuesOfEveryTypeRoundTripAndSurviveARestart) {
    std::string allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes += static_cast<char>(b);
    struct Row {
        const char* name;
        DWORD type;
        std::string data;
    };
    const std::vector<Row> rows = {
        {"Text", REG_SZ, B("Grüße \"quoted\" \\ back\tslash\0")},
        {"TrailingNuls", REG_SZ, B("abc\0\0\0")},
        {"NoTerminator", REG_SZ, "abc"},
        {"Empty", REG_SZ, B("\0")},
        {"LastRunVer", REG_DWORD, B("\x52\x6f\x65\x02")},
        {"AllBits", REG_DWORD, B("\xff\xff\xff\xff")},
        {"Blob", REG_BINARY, allBytes},
        {"NoData", REG_BINARY, ""},
        {"List", REG_MULTI_SZ, B("a\0bc\0\0")},
        {"Odd type", 0x1234, "\x01\x02"},
        {"name \"with\" \\ and\nline", REG_SZ, B("x\0")},
        {"", REG_SZ, B("default\0")},
    };
    HKEY key = Create("Software\\Values");
    for (const auto& row : rows)
        ASSERT_EQ(Set(key, row.name, row.type, row.data), ERROR_SUCCESS) << row.name;
    RegCloseKey(Create("Software\\Values\\Empty child"));

    auto check = [&](HKEY k) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(Query(k, row.name), std::make_pair(row.type, row.data));
        }
        // Values enumerate in the order they were first set.
        char name[64];
        DWORD nameLength = sizeof name;
        ASSERT_EQ(RegEnumValueA(k, 4, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(std::string(name, nameLength), "LastRunVer");
    };
    check(key);
    RegCloseKey(key);

    Restart();
    ASSERT_EQ(Open("software\\values", &key), ERROR_SUCCESS);
    check(key);
    EXPECT_EQ(SubKeys(key), std::vector<std::string>{"Empty child"});

    // Setting again replaces type and data in place and survives too.
    ASSERT_EQ(Set(key, "TEXT", REG_DWORD, B("\x07\0\0\0")), ERROR_SUCCESS);
    RegCloseKey(key);
    Restart();
    ASSERT_EQ(Open("Software\\Values", &key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "text"), std::make_pair(REG_DWORD, B("\x07\0\0\0")));
    char name[16];
    DWORD nameLength = sizeof name;
    ASSERT_EQ(RegEnumValueA(key, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name), "Text");  // the name keeps its first spelling
    RegCloseKey(key);
}

TEST_F(RegistryTest, WideStringsMeetTheNarrowCalls) {
    HKEY key = Create("Software\\Wide");
    const std::u16string text = u"Grüße €\0";
    ASSERT_EQ(RegSetValueExW(key, u"Näme", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "NÄME"), std::make_pair(REG_SZ, B("Grüße €\0")));

    ASSERT_EQ(Set(key, "Narrow", REG_SZ, B("é\0")), ERROR_SUCCESS);
    char16_t buffer[8] = {};
    DWORD size = sizeof buffer, type = 0;
    ASSERT_EQ(RegQueryValueExW(key, u"narrow", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::u16string(buffer, 2), std::u16string(u"é\0", 2));

    // Binary data of the W call is stored byte for byte.
    const BYTE raw[] = {0xff, 0x00, 0x41};
    ASSERT_EQ(RegSetValueExW(key, u"Raw", 0, REG_BINARY, raw, 3), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "Raw"), std::make_pair(REG_BINARY, B("\xff\0A")));
    RegCloseKey(key);
}

TEST_F(RegistryTest, BuffersFollowTheWindowsSizeRules) {
    HKEY key = Create("Software\\Sizes");
    ASSERT_EQ(Set(key, "Text", REG_SZ, B("hello\0")), ERROR_SUCCESS);
    ASSERT_EQ(Set(key, "A much longer value name", REG_BINARY, std::string(40, 'x')), ERROR_SUCCESS);
    RegCloseKey(Create("Software\\Sizes\\Child"));
    RegCloseKey(Create("Software\\Sizes\\Longest child name"));

    // A null buffer asks for the size; a short one gets ERROR_MORE_DATA, the size and the type,
    // and is left alone.
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    char small[3] = {'#', '#', '#'};
    size = sizeof small;
    type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(small, 3), "###");
    char exact[6];
    size = sizeof exact;
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), &size), ERROR_SUCCESS);
    EXPECT_STREQ(exact, "hello");
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);  // exists

    // Enumerated names: the buffer size includes the terminator, the length returned does not.
    char name[5];
    DWORD nameLength = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(nameLength, 6u);
    char fits[6];
    nameLength = sizeof fits;
    EXPECT_EQ(RegEnumKeyExA(key, 0, fits, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(nameLength, 5u);
    EXPECT_STREQ(fits, "Child");
    nameLength = sizeof fits;
    EXPECT_EQ(RegEnumKeyExA(key, 2, fits, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxValueName,
                               &maxValue, nullptr, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxSubKey, 18u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxValueName, 24u);
    EXPECT_EQ(maxValue, 40u);
    EXPECT_NE(platform::FileTimeValue(written), 0u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTreeAndItsHandles) {
    HKEY inner = Create("Software\\Doomed\\Middle\\Inner");
    ASSERT_EQ(Set(inner, "v", REG_DWORD, std::string(4, '\1')), ERROR_SUCCESS);
    RegCloseKey(Create("Software\\Doomed\\Sibling"));
    RegCloseKey(Create("Software\\Kept"));

    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "software\\DOOMED"), ERROR_SUCCESS);
    EXPECT_FALSE(Exists("Software\\Doomed"));
    EXPECT_FALSE(Exists("Software\\Doomed\\Middle\\Inner"));
    EXPECT_TRUE(Exists("Software\\Kept"));
    // A handle still open inside the deleted tree fails from now on; closing it still works.
    EXPECT_EQ(Query(inner, "v").first, ERROR_KEY_DELETED);
    EXPECT_EQ(Set(inner, "w", REG_DWORD, std::string(4, '\0')), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(inner), ERROR_SUCCESS);

    // Re-creating the key gives a fresh, empty one.
    HKEY again = Create("Software\\Doomed");
    EXPECT_TRUE(SubKeys(again).empty());
    RegCloseKey(again);

    Restart();
    EXPECT_TRUE(Exists("Software\\Doomed"));
    EXPECT_FALSE(Exists("Software\\Doomed\\Middle"));
    EXPECT_TRUE(Exists("Software\\Kept"));

    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "No\\Such\\Path"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(Exists("Software\\Kept"));
}

TEST_F(RegistryTest, MissingThingsGiveFileNotFoundAndOtherRootsStayEmpty) {
    HKEY key = Create("Software\\Present");
    EXPECT_EQ(Query(key, "absent").first, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "absent"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(Set(key, "gone", REG_SZ, B("x\0")), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "GONE"), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "gone").first, ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    HKEY out = nullptr;
    EXPECT_EQ(Open("Software\\Absent", &out), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Open("Absent\\Deeper", &out), ERROR_FILE_NOT_FOUND);

    SetLastError(12345);
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_USERS}) {
        EXPECT_EQ(RegOpenKeyExA(root, "Software", 0, KEY_READ, &out), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegCreateKeyExA(root, ".cod", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
                  ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegDeleteKeyA(root, "Software"), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(Set(root, "v", REG_SZ, B("x\0")), ERROR_ACCESS_DENIED);
    }
    // The sign-extended form of a root works as the root.
    auto hkcr64 = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0xFFFFFFFF80000000ull));
    EXPECT_EQ(RegOpenKeyExA(hkcr64, "x", 0, KEY_READ, &out), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetLastError(), 12345u);  // the Reg* calls return their error instead

    // Handles: closed ones and made-up ones fail.
    key = Create("Software\\Present");
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Query(key, "x").first, ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AHandleGrantsOnlyTheAccessItWasOpenedWith) {
    RegCloseKey(Create("Software\\Rights\\Child"));
    HKEY reader = nullptr;
    ASSERT_EQ(Open("Software\\Rights", &reader, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(reader), std::vector<std::string>{"Child"});
    EXPECT_EQ(Set(reader, "v", REG_SZ, B("x\0")), ERROR_ACCESS_DENIED);
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyExA(reader, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_ACCESS_DENIED);
    RegCloseKey(reader);

    HKEY writer = nullptr;
    ASSERT_EQ(Open("Software\\Rights", &writer, KEY_SET_VALUE), ERROR_SUCCESS);
    EXPECT_EQ(Set(writer, "v", REG_SZ, B("x\0")), ERROR_SUCCESS);
    EXPECT_EQ(Query(writer, "v").first, ERROR_ACCESS_DENIED);
    RegCloseKey(writer);
}

TEST_F(RegistryTest, ADamagedStoreReadsAsEmptyAndIsKeptBeforeTheFirstWrite) {
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"not a store", "\x7f" "ELF garbage\n\x01\x02"},
        {"empty file", ""},
        {"newer version", "QuilloraRegistry 2\nkey \"Software\"\n"},
        {"unclosed quote", "QuilloraRegistry 1\nkey \"Software\n"},
        {"bad escape", "QuilloraRegistry 1\nkey \"Soft\\qware\"\n"},
        {"odd hex", "QuilloraRegistry 1\nkey \"S\"\n\"v\" binary abc\n"},
        {"dword too large", "QuilloraRegistry 1\nkey \"S\"\n\"v\" dword 4294967296\n"},
        {"backslash in a level", "QuilloraRegistry 1\nkey \"A\\\\B\"\n"},
        {"unknown line", "QuilloraRegistry 1\nkey \"S\"\nfrobnicate\n"},
    };
    for (const auto& [name, text] : damaged) {
        SCOPED_TRACE(name);
        TempFolder folder;
        std::string file = folder.Write("registry.txt", text);
        platform::SetRegistryFile(file);

        HKEY out = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &out), ERROR_FILE_NOT_FOUND);
        DWORD subKeys = 99;
        EXPECT_EQ(RegQueryInfoKeyA(HKEY_CURRENT_USER, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(subKeys, 0u);
        EXPECT_EQ(ReadFile(file), text);  // reading leaves it alone
        EXPECT_FALSE(std::filesystem::exists(file + ".bad"));

        HKEY key = Create("Fresh");
        RegCloseKey(key);
        EXPECT_EQ(ReadFile(file + ".bad"), text);
        platform::SetRegistryFile(file);
        EXPECT_TRUE(Exists("Fresh"));
    }
}

TEST_F(RegistryTest, AcceptsHandWrittenStoresWithCommentsAndCrLf) {
    std::string file = folder_.Write("registry.txt",
                                     "; settings\r\n"
                                     "QuilloraRegistry 1\r\n"
                                     "\"RootValue\" dword 7\r\n"
                                     "  key  \"Software\"   \"Quillora Word Processor\"\r\n"
                                     "# a comment\r\n"
                                     "\"Name\" sz \"caf\\xc3\\xa9\"\r\n"
                                     "\"Bytes\" binary 00FF\r\n");
    Restart();
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "rootvalue"), std::make_pair(REG_DWORD, B("\7\0\0\0")));
    HKEY key = nullptr;
    ASSERT_EQ(Open("Software\\Quillora Word Processor", &key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "Name"), std::make_pair(REG_SZ, B("café\0")));
    EXPECT_EQ(Query(key, "Bytes"), std::make_pair(REG_BINARY, B("\0\xff")));
    RegCloseKey(key);
    EXPECT_TRUE(Exists("Software"));  // levels named only on the way exist too
}

TEST_F(RegistryTest, AChangeThatCannotBeWrittenIsUndone) {
    // The store's folder is a plain file, so nothing can be written below it.
    std::string blocker = folder_.Write("blocker", "x");
    platform::SetRegistryFile(blocker + "/quillora/registry.txt");

    HKEY key = nullptr;
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(Open("Software", &key, KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(Set(HKEY_CURRENT_USER, "v", REG_SZ, B("x\0")), ERROR_SUCCESS);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "v").first, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, AStoreThatCannotBeWrittenIsReadOnlyAndKept) {
    RegCloseKey(Create("Software\\Settings"));
    std::string before = ReadFile(storeFile_);
    chmod(folder_.Path().c_str(), 0755);
    // The store is written private to its owner; here it is one the other user may read.
    EXPECT_EQ(std::filesystem::status(storeFile_).permissions(), std::filesystem::perms::owner_read |
                                                                     std::filesystem::perms::owner_write);
    // Run as root the checks go to an unprivileged user in a child; a developer's own run
    // cannot change user, so the file is made read-only for its owner instead.
    chmod(storeFile_.c_str(), geteuid() == 0 ? 0644 : 0444);

    // A user who may not write the file reads it but gets no write access.
    int code = test_child::RunInChild(
        [&] {
            platform::SetRegistryFile(storeFile_);
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Settings", 0, KEY_READ, &key) != ERROR_SUCCESS)
                return 1;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Settings", 0, KEY_ALL_ACCESS, &key) != ERROR_ACCESS_DENIED)
                return 2;
            if (RegDeleteKeyA(HKEY_CURRENT_USER, "Software") != ERROR_ACCESS_DENIED)
                return 3;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, "Other", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) !=
                ERROR_ACCESS_DENIED)
                return 4;
            return 0;
        },
        true);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(storeFile_), before);

    // A store path that is no file at all reads as empty and is never replaced.
    std::filesystem::create_directory(folder_.File("folder.txt"));
    platform::SetRegistryFile(folder_.File("folder.txt"));
    HKEY key = nullptr;
    EXPECT_EQ(Open("Software", &key, KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Other", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_TRUE(std::filesystem::is_directory(folder_.File("folder.txt")));
}

TEST_F(RegistryTest, TheDefaultStoreLivesInTheXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old != nullptr ? old : "";
    std::string config = (folder_.Path() / "config").string();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    platform::SetRegistryFile("");
    EXPECT_EQ(platform::RegistryFile(), config + "/quillora/registry.txt");
    RegCloseKey(Create("Software"));
    EXPECT_TRUE(std::filesystem::exists(config + "/quillora/registry.txt"));
    struct stat st;
    ASSERT_EQ(stat((config + "/quillora").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (old != nullptr)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                std::string path = "Software\\T" + std::to_string(t) + "\\K" + std::to_string(i);
                HKEY key = nullptr;
                if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr) != ERROR_SUCCESS)
                    continue;
                DWORD n = static_cast<DWORD>(i);
                RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4);
                RegCloseKey(key);
            }
        });
    for (auto& thread : threads)
        thread.join();
    Restart();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 10; ++i) {
            std::string path = "Software\\T" + std::to_string(t) + "\\K" + std::to_string(i);
            HKEY key = nullptr;
            ASSERT_EQ(Open(path.c_str(), &key, KEY_READ), ERROR_SUCCESS) << path;
            EXPECT_EQ(Query(key, "n").second, std::string(reinterpret_cast<const char*>(&i), 4)) << path;
            RegCloseKey(key);
        }
}

}  // namespace
