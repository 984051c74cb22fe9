#include "framework/Registry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/Testing.h"

namespace {

// Points the current user's store at a file of its own for each test.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetRegistryFile(store_); }
    void TearDown() override { platform::SetRegistryFile(""); }
    void Restart() { platform::SetRegistryFile(store_); }

    testing_support::TempFolder folder_;
    std::string store_ = folder_.File("registry.txt");
};

TEST_F(RegistryTest, PathsNestRelativeToTheCurrentKey) {
    TRegistry registry;
    EXPECT_EQ(registry.RootKey(), HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey("Software"));
    EXPECT_EQ(registry.CurrentPath(), "Software");
    ASSERT_TRUE(registry.OpenKey("Software\\A"));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Software\\A");
    EXPECT_TRUE(registry.KeyExists("\\Software\\Software\\A"));
    EXPECT_FALSE(registry.KeyExists("\\Software\\A"));

    ASSERT_TRUE(registry.OpenKey("\\Software\\A"));
    EXPECT_EQ(registry.CurrentPath(), "Software\\A");
    EXPECT_TRUE(registry.KeyExists("\\Software\\A"));

    registry.CloseKey();
    EXPECT_EQ(registry.CurrentKey(), nullptr);
    EXPECT_EQ(registry.CurrentPath(), "");
    EXPECT_TRUE(registry.KeyExists("Software\\Software"));  // from the root again
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTree) {
    TRegistry registry;
    for (const char* path : {"\\Q\\A\\B\\C", "\\Q\\A\\B2", "\\Q\\A\\B\\D", "\\Q\\Keep"}) {
        ASSERT_TRUE(registry.OpenKey(path));
        registry.WriteInteger("n", 1);
    }
    ASSERT_TRUE(registry.OpenKey("\\Q"));
    EXPECT_TRUE(registry.DeleteKey("A"));
    EXPECT_FALSE(registry.KeyExists("\\Q\\A"));
    EXPECT_FALSE(registry.KeyExists("\\Q\\A\\B\\C"));
    EXPECT_TRUE(registry.KeyExists("\\Q\\Keep"));
    EXPECT_EQ(registry.CurrentPath(), "Q");  // the current key is back
    TRegKeyInfo info;
    ASSERT_TRUE(registry.GetKeyInfo(info));
    EXPECT_EQ(info.NumSubKeys, 1u);
    EXPECT_FALSE(registry.DeleteKey("A"));
}

TEST_F(RegistryTest, ValuesSurviveARestartOfTheStore) {
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("\\Software\\Quillora"));
        EXPECT_EQ(registry.WriteInteger("Width", -640), ERROR_SUCCESS);
        EXPECT_EQ(registry.WriteBool("Maximized", true), ERROR_SUCCESS);
        EXPECT_EQ(registry.WriteString("Folder", "/home/\xC3\xA9"), ERROR_SUCCESS);
        EXPECT_EQ(registry.WriteStringW(u"Title", u"\u00C9t\u00E9"), ERROR_SUCCESS);
        const BYTE padded[] = {'a', 'b', 'c', 0, 0, 0};
        RegSetValueExA(registry.CurrentKey(), "Padded", 0, REG_SZ, padded, sizeof padded);
    }
    Restart();
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quillora"));
    EXPECT_EQ(registry.ReadInteger("Width"), -640);
    EXPECT_TRUE(registry.ReadBool("Maximized"));
    EXPECT_EQ(registry.ReadString("Folder"), "/home/\xC3\xA9");
    EXPECT_EQ(registry.ReadString("Title"), "\xC3\x89t\xC3\xA9");
    EXPECT_EQ(registry.GetDataSize("Padded"), 6);
    EXPECT_EQ(registry.ReadString("Padded"), "abc");
    EXPECT_FALSE(registry.ValueExists("Missing"));
    EXPECT_EQ(registry.GetDataSize("Missing"), -1);
    EXPECT_EQ(registry.ReadString("Missing"), "");
}

TEST_F(RegistryTest, FailedOpenLeavesNoCurrentKey) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software"));
    registry.SetRootKey(HKEY_LOCAL_MACHINE);  // read-only here
    EXPECT_EQ(registry.CurrentKey(), nullptr);
    EXPECT_FALSE(registry.OpenKey("Software"));
    EXPECT_EQ(registry.CurrentKey(), nullptr);
    EXPECT_NE(registry.WriteInteger("n", 1), ERROR_SUCCESS);
    EXPECT_FALSE(registry.ValueExists("n"));
}

}  // namespace
