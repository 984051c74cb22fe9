#include "shell/startup/CheckForUpdate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <filesystem>

#include "../../framework/ShownMainForm.h"
#include "../FakeOpener.h"
#include "../ProgramWorld.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "platform/testing/LoopbackHttp.h"
#include "shell/settings/Options.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FormDriver;
using testing_support::LoopbackHttpsServer;

const char kThreeReleases[] =
    "[General]\r\nUpdate_Count=3\r\nUpdate_URL=/download/4.2.2.3.html\r\nBeta_Version=4.2.2.4\r\n"
    "Beta_URL=https://updates.example/beta\r\n"
    "[Update_1]\r\nVersion=4.2.2.1\r\nRelease_Date=20250101\r\nDetails=Old\r\n"
    "[Update_2]\r\nVersion=4.2.2.3\r\nRelease_Date=20260301\r\nDetails=First line||Second line\r\n"
    "[Update_3]\r\nVersion=4.2.2.2\r\nRelease_Date=20260401\r\nDetails=Third\r\n";

class UpdateCheckTest : public ProgramWorld {
protected:
    void SetUp() override {
        ProgramWorld::SetUp();
        saved = {Options().GeneralFlags, Options().LastChkForUpd, Options().UpdateHost};
    }
    void TearDown() override {
        Options().GeneralFlags = std::get<0>(saved);
        Options().LastChkForUpd = std::get<1>(saved);
        Options().UpdateHost = std::get<2>(saved);
        ProgramWorld::TearDown();
    }
    std::u16string ListFile(const std::string& text) { return Utf8ToWide(Write("/list.txt", text)); }

    std::tuple<std::uint32_t, std::int32_t, std::u16string> saved;
};

TEST_F(UpdateCheckTest, TheMonthlyCheckIsDueAfterThirtyDayNumbers) {
    Options().GeneralFlags |= 0x10;
    Options().UpdateHost = u"updates.example";
    Options().LastChkForUpd = SettingsDayNumber(2025, 12, 31);
    EXPECT_EQ(SettingsDayNumber(2026, 1, 30) - Options().LastChkForUpd, 23);
    EXPECT_FALSE(IsUpdateCheckDueOn(SettingsDayNumber(2026, 1, 30)));
    EXPECT_TRUE(IsUpdateCheckDueOn(SettingsDayNumber(2026, 2, 7)));
    Options().UpdateHost = u"";
    EXPECT_FALSE(IsUpdateCheckDueOn(SettingsDayNumber(2026, 6, 1)));
    Options().UpdateHost = u"updates.example";
    Options().GeneralFlags &= ~0x10u;
    EXPECT_FALSE(IsUpdateCheckDueOn(SettingsDayNumber(2026, 6, 1)));
}

TEST_F(UpdateCheckTest, NewerSectionsAreTakenFromTheFirstNewerOne) {
    const TUpdateList list = ReadUpdateList(ListFile(kThreeReleases), u"updates.example");
    EXPECT_TRUE(list.newer);
    EXPECT_EQ(list.latestVersion, u"4.2.2.2");
    const std::string details = WideToUtf8(list.details);
    EXPECT_EQ(details.rfind("Version 4.2.2.2 (released on ", 0), 0u) << details;
    const std::size_t second = details.find("Version 4.2.2.3 (released on ");
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(details.find(")\r\n-------\r\nFirst line\r\nSecond line\r\n\r\n", second), std::string::npos) << details;
    EXPECT_EQ(details.find("4.2.2.1"), std::string::npos);
    EXPECT_EQ(list.releasePage, u"https://updates.example/download/4.2.2.3.html");
    EXPECT_EQ(list.betaPage, u"https://updates.example/beta");

    // Only https addresses are taken from the list.
    const struct { const char* url; const char16_t* page; } addresses[] = {
        {"http://evil.example/setup.exe", u""}, {"file:///bin/sh", u""}, {"/bin/sh", u"https://updates.example/bin/sh"},
        {"HTTPS://cdn.example/r", u"HTTPS://cdn.example/r"}, {"C:\\setup.exe", u""}, {"", u""},
    };
    for (const auto& a : addresses) {
        const std::string text = std::string("[General]\nUpdate_URL=") + a.url + "\nBeta_URL=" + a.url + "\n";
        const TUpdateList other = ReadUpdateList(ListFile(text), u"updates.example");
        EXPECT_EQ(other.releasePage, a.page) << a.url;
        EXPECT_FALSE(other.newer);
        if (std::string(a.url).rfind("HTTPS", 0) != 0) {
            EXPECT_EQ(other.betaPage, u"") << a.url;
        }
    }
}

class UpdateDialogTest : public UpdateCheckTest, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        UpdateCheckTest::SetUp();
        ShowMainForm();
    }
    void TearDown() override {
        CloseMainForm();
        UpdateCheckTest::TearDown();
    }
    testing_support::TrustLoopbackAuthority trust;
    FakeOpener opener;
    testing_support::DialogDriver driver;
};

TEST_F(UpdateDialogTest, UpdateOpensTheReleasePageAndCloses) {
    LoopbackHttpsServer server(LoopbackHttpsServer::Reply("text/plain", kThreeReleases));
    const std::string host = server.Url("").substr(8);
    Options().UpdateHost = Utf8ToWide(host);
    Options().LastChkForUpd = 0;
    driver.OnModal("Check for Updates", [](FormDriver& f) {
        EXPECT_FALSE(f.IsVisible("DetailsMemo"));
        f.PressOk();
        EXPECT_TRUE(f.IsVisible("DetailsMemo"));
        EXPECT_FALSE(f.IsVisible("AutoBx"));
        EXPECT_EQ(WideToUtf8(f.ReadText("Lbl2")).rfind("Version 4.2.2.2 of Quillora is available.\r", 0), 0u);
        EXPECT_EQ(WideToUtf8(f.ReadText("DetailsMemo")).rfind("Version 4.2.2.2 (released on ", 0), 0u);
        f.Click("MoreBtn");
        f.PressOk();
    });
    RunUpdateCheck();
    EXPECT_EQ(driver.Ran().size(), 1u);
    EXPECT_NE(server.LastRequest().find("GET /update_quillora_en.txt "), std::string::npos);
    EXPECT_EQ(driver.Sounds(), std::vector<int>{1002});
    EXPECT_EQ(opener.Calls(), (std::vector<std::string>{"[https://" + host + "/en/news/release_notes.php?v=4.2.2.2]",
                                                         "[https://" + host + "/download/4.2.2.3.html]"}));
    EXPECT_EQ(Options().LastChkForUpd, TodayDayNumber());
}

TEST_F(UpdateDialogTest, NoNewerReleaseGivesTheBetaQuestionOrTheLatestVersionMessage) {
    const struct { const char* beta; bool question; } cases[] = {{"4.2.2.3", true}, {"4.2.2.2", false}};
    for (const auto& c : cases) {
        LoopbackHttpsServer server(LoopbackHttpsServer::Reply(
            "text/plain", std::string("[General]\nUpdate_Count=1\nBeta_Version=") + c.beta +
                              "\nBeta_URL=https://beta.example/\n[Update_1]\nVersion=4.2.2.2\n"));
        Options().UpdateHost = Utf8ToWide(server.Url("").substr(8));
        opener.Clear();
        driver.AnswerMessageDialogs({6});
        driver.OnModal("Check for Updates", [](FormDriver& f) { f.PressOk(); });
        RunUpdateCheck();
        ASSERT_FALSE(driver.MessageDialogs().empty());
        const std::string text = driver.MessageDialogs().back().Text;
        if (c.question) {
            EXPECT_NE(text.find("a new beta version of Quillora - 4.2.2.3 - is available"), std::string::npos) << text;
            EXPECT_EQ(opener.Calls(), std::vector<std::string>{"[https://beta.example/]"});
        } else {
            EXPECT_EQ(text, "You are using the latest version of Quillora.\r\rPlease try checking at a later date.");
            EXPECT_TRUE(opener.Calls().empty());
        }
    }
    EXPECT_EQ(std::count(driver.Sounds().begin(), driver.Sounds().end(), 1002), 0);
}

TEST_F(UpdateDialogTest, WithoutAnUpdateAddressNothingIsContacted) {
    Options().UpdateHost.clear();
    driver.AnswerMessageDialogs({mrOk});
    driver.OnModal("Check for Updates", [](FormDriver& f) {
        f.PressOk();
        EXPECT_TRUE(f.IsVisible("AutoBx"));  // still the first page
        f.PressCancel();
    });
    RunUpdateCheck();
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text.rfind("No update address is set for this copy of Quillora", 0), 0u);
    EXPECT_TRUE(opener.Calls().empty());
}

// ---- The refresh of the user's files

std::string StampBytes(double stamp) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &stamp, 8);
    return bytes;
}

std::string StampHeader(double stamp) {
    static const char kHex[] = "0123456789abcdef";
    std::string line = "*";
    for (unsigned char b : StampBytes(stamp)) {
        line += kHex[b >> 4];
        line += kHex[b & 15];
    }
    return line;
}

class RefreshUserFilesTest : public ProgramWorld {
protected:
    void Stamps(double user, double common) {
        Write("/home/.config/quillora/install_stamp", StampBytes(user));
        Write("/home/.local/share/quillora/Hidden/install_stamp", StampBytes(common));
    }
    std::string Public(const std::string& rest) { return Write("/home/.local/share/quillora/Public/" + rest, "new " + rest); }
    void Log(const std::string& text) { Write("/home/.local/share/quillora/Update.log", text); }
    std::string UserFile(const std::string& rest) {
        const std::string path = Root() + "/home/Quillora/" + rest;
        return fs::exists(path) ? testing_support::ReadFile(path) : std::string("(none)");
    }
    int registered = 0;
    std::function<void()> count = [this] { ++registered; };
};

TEST_F(RefreshUserFilesTest, EqualStampsCopyNothing) {
    Stamps(100.5, 100.5);
    const std::string file = Public("Templates/a.qtf");
    Log(StampHeader(200) + "\r\n" + file + "\r\n");
    RefreshInstalledUserFiles(count);
    EXPECT_EQ(registered, 0);
    EXPECT_EQ(UserFile("Templates/a.qtf"), "(none)");
}

TEST_F(RefreshUserFilesTest, ANewerBlockCopiesOnlyPublicFilesSafely) {
    Stamps(100, 300);
    const std::string early = Public("early.txt");
    const std::string fresh = Public("Templates/Letter.qtf");
    const std::string kept = Public("Clips/mine.rtf");
    const std::string older = Public("older.txt");
    const std::string outside = Write("/elsewhere/x.txt");
    const std::string publicRoot = Root() + "/home/.local/share/quillora/Public/";
    Write("/home/Quillora/Clips/mine.rtf", "the user's own");
    fs::create_directories(Root() + "/home/Quillora/Linked");
    fs::create_symlink(Root() + "/elsewhere", Root() + "/home/Quillora/Linked/out");
    Public("Linked/out/x.txt");
    Log(early + "\n" + StampHeader(50) + "\n" + older + "\n" + StampHeader(250) + "\n" + fresh + "\n" + kept + "\\!\n" +
        outside + "\n" + publicRoot + "../Hidden/install_stamp\n" + publicRoot + "Linked/out/x.txt\n*short\n" + early + "\n");
    RefreshInstalledUserFiles(count);
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(UserFile("Templates/Letter.qtf"), "new Templates/Letter.qtf");
    EXPECT_EQ(UserFile("Clips/mine.rtf"), "the user's own");
    EXPECT_EQ(UserFile("early.txt"), "(none)");
    EXPECT_EQ(UserFile("older.txt"), "(none)");
    EXPECT_EQ(UserFile("x.txt"), "(none)");
    EXPECT_FALSE(fs::exists(Root() + "/home/Hidden/install_stamp"));
    EXPECT_EQ(testing_support::ReadFile(Root() + "/elsewhere/x.txt"), "x");
    // The hidden common data came along, and with it the newer stamp: a second run does nothing.
    EXPECT_EQ(testing_support::ReadFile(Root() + "/home/.config/quillora/install_stamp"), StampBytes(300));
    RefreshInstalledUserFiles(count);
    EXPECT_EQ(registered, 1);
}

}  // namespace
