#include "shell/HelpManager.h"

#include <gtest/gtest.h>

#include "FakeOpener.h"
#include "ProgramWorld.h"
#include "framework/testing/DialogDriver.h"
#include "shell/WebLinks.h"
#include "shell/settings/Options.h"

namespace {

class HelpManagerTest : public ProgramWorld {
protected:
    void SetUp() override {
        ProgramWorld::SetUp();
        savedBase = Options().HelpBase;
        Options().HelpBase = u"https://help.example/en/help";
        SetHelpTickSource([this] { return tick; });
        FreeHelpManager();
    }
    void TearDown() override {
        FreeHelpManager();
        SetHelpTickSource(nullptr);
        Options().HelpBase = savedBase;
        ProgramWorld::TearDown();
    }
    // The opener's record of a file address below the root.
    std::string Opened(const std::string& relative, const std::string& anchor = "") const {
        return "[" + WideToUtf8(PathToFileUrl(W(relative))) + anchor + "]";
    }
    FakeOpener opener;
    testing_support::DialogDriver driver;
    std::uint64_t tick = 0;
    std::u16string savedBase;
};

TEST_F(HelpManagerTest, AnIdOpensItsPageOnceWithinThreeSeconds) {
    GetHelpManager().ShowHelp(24550);
    EXPECT_EQ(opener.Calls(), std::vector<std::string>{"[https://help.example/en/help/_general_settings.htm#Measurements]"});
    EXPECT_EQ(driver.Sounds(), std::vector<int>{8300});

    tick = 2999;
    GetHelpManager().ShowHelp(6000);
    EXPECT_EQ(opener.Calls().size(), 1u);
    tick = 3000;
    GetHelpManager().ShowHelp(6000);
    ASSERT_EQ(opener.Calls().size(), 2u);
    EXPECT_EQ(opener.Calls()[1], "[https://help.example/en/help/find_replace.htm]");

    // The contents, and an id without a page.
    tick = 10000;
    GetHelpManager().ShowHelp(1);
    ShowHelpForId(100000);
    ASSERT_EQ(opener.Calls().size(), 3u);
    EXPECT_EQ(opener.Calls()[2], "[https://help.example/en/help/]");
    EXPECT_EQ(driver.Sounds(), (std::vector<int>{8300, 8300, 8300}));
}

TEST_F(HelpManagerTest, TheFirstRequestAndATickPastThirtyOneBitsOpen) {
    // The first request opens even right after the system started.
    tick = 100;
    GetHelpManager().ShowHelp(2500);
    EXPECT_EQ(opener.Calls().size(), 1u);
    // Three seconds later across the 31-bit boundary: still three seconds.
    tick = 0x7FFFFFF0ull;
    GetHelpManager().ShowHelp(2500);
    tick += 3001;
    GetHelpManager().ShowHelp(2500);
    EXPECT_EQ(opener.Calls().size(), 3u);
}

TEST_F(HelpManagerTest, TheIndexAndTheBase) {
    const struct { int id; const char16_t* page; } rows[] = {
        {2500, u"_doc_formats.htm"}, {15010, u"lists_2.htm#_2_3"}, {218505, u"_xe_new.htm"},
        {300000, u"hotkeys_cursor.htm"}, {100000, u""}, {2501, u""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GetHelpManager().PageOf(row.id), row.page) << row.id;
    // Without a base address and without pages beside the program help opens nothing and says
    // why, for a page and for the contents.
    Options().HelpBase = u"";
    GetHelpManager().ShowHelp(2500);
    ShowHelpForId(100000);
    EXPECT_TRUE(opener.Calls().empty());
    EXPECT_TRUE(driver.Sounds().empty());
    ASSERT_EQ(driver.MessageDialogs().size(), 2u);
    for (const TMessageDlgInfo& shown : driver.MessageDialogs())
        EXPECT_EQ(shown.Text.rfind("The help pages are not available: no address is set for them", 0), 0u) << shown.Text;
}

// The pages shipped beside the program stand in for a help site not set; a local copy goes to
// the browser whole, with its anchor and without the question asked before opening other files,
// and its folder's address opens the start page. A missing page, or no browser, is told with the
// page's file.
TEST_F(HelpManagerTest, ThePagesBesideTheProgram) {
    Options().HelpBase = u"";
    Write("/prog/help/en/help/index.htm");
    Write("/prog/help/en/help/lists_2.htm");
    EXPECT_EQ(HelpBaseAddress(), PathToFileUrl(W("/prog/help/en/help/")));
    GetHelpManager().ShowHelp(15010);
    tick = 5000;
    ShowHelpForId(100000);
    EXPECT_EQ(opener.Calls(), (std::vector<std::string>{Opened("/prog/help/en/help/lists_2.htm", "#_2_3"),
                                                        Opened("/prog/help/en/help/index.htm")}))
        << "the anchor is kept";
    EXPECT_TRUE(driver.MessageDialogs().empty());
    // Tips and support are pages of a help site only.
    EXPECT_EQ(ProgramWebPage(kTipsPage), u"");
    EXPECT_EQ(ProgramWebPage(kSupportPage), u"");

    // A folder of one's own, its name with a blank, set as the base.
    Write("/my help/_font_format.htm");
    Options().HelpBase = PathToFileUrl(W("/my help"));
    opener.Clear();
    tick = 10000;
    GetHelpManager().ShowHelp(9000);
    EXPECT_EQ(opener.Calls(), std::vector<std::string>{Opened("/my help/_font_format.htm")});
    tick = 15000;
    GetHelpManager().ShowHelp(6000);
    tick = 20000;
    opener.ExitWith(3);
    GetHelpManager().ShowHelp(9000);
    ASSERT_EQ(driver.MessageDialogs().size(), 2u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text,
              "The page cannot be shown: its file is missing.\r\r" + Root() + "/my help/find_replace.htm");
    EXPECT_EQ(driver.MessageDialogs()[1].Text,
              "No web browser could be started to show the page. Open this file in a web browser:\r\r" + Root() +
                  "/my help/_font_format.htm");
}

TEST_F(HelpManagerTest, TheProgramsWebPages) {
    const std::u16string savedHost = Options().UpdateHost;
    const auto savedPages = Options().WebPages;
    Options().UpdateHost = u"www.quillora.example";
    Options().WebPages[3] = u"https://social.example/quillora";
    const struct { int index; const char16_t* address; } rows[] = {
        {0, u"https://www.quillora.example/"}, {1, u"https://www.quillora.example/en/news/"},
        {2, u""}, {3, u"https://social.example/quillora"}, {4, u""},
        {5, u"https://help.example/en/help/tips.htm"}, {6, u"https://help.example/en/help/support.htm"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ProgramWebPage(row.index), row.address) << row.index;
    // A page without an address says so instead of doing nothing.
    OpenProgramWebPage(2);
    EXPECT_TRUE(opener.Calls().empty());
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    OpenProgramWebPage(1);
    EXPECT_EQ(opener.Calls(), std::vector<std::string>{"[https://www.quillora.example/en/news/]"});
    Options().UpdateHost = savedHost;
    Options().WebPages = savedPages;
}

}  // namespace
