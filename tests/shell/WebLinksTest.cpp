/*
 * Checks how the shell takes web addresses apart, opens link targets, and writes and resolves
 * shortcut files. The address tests call plain functions. OpenLinkTest runs OpenLinkTarget with
 * its ways out replaced: FakeOpener notes what would go to the desktop's opener, MessageDlgHook
 * keeps each question and answers it, and LinkTargetHooks take the documents and the clipboard
 * text. The outcome is then read from what was asked, opened or copied. ShortcutTest works on real
 * files below ProgramWorld's root.
 */
#include "shell/WebLinks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FakeOpener.h"
#include "ProgramWorld.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/Utf8.h"
#include "shell/settings/Options.h"
#include "shell/settings/StoredPaths.h"

namespace {

namespace fs = std::filesystem;

TEST(WebAddresses, ResolveAgainstABase) {
    // The last part of the base path is dropped before joining: from b/c/d stays b/c/, "../"
    // climbs to b/, and "../g" ends at b/g. The base's own ";p?q" survives only where the address
    // is empty or a bare fragment. A full address replaces the base, and without a base the
    // address stays as it is.
    const struct { const char16_t* base; const char16_t* address; const char16_t* resolved; } cases[] = {
        {u"http://a/b/c/d;p?q", u"../g", u"http://a/b/g"},
        {u"http://a/b/c/d;p?q", u"g?y", u"http://a/b/c/g?y"},
        {u"http://a/b/c/d;p?q", u"", u"http://a/b/c/d;p?q"},
        {u"http://a/b/c/d;p?q", u"./g/.", u"http://a/b/c/g/"},
        {u"http://a/b/c/d;p?q", u"../..", u"http://a/"},
        {u"http://a/b/c/d;p?q", u"#s", u"http://a/b/c/d;p?q#s"},
        {u"http://a/b/c/d;p?q", u"/g", u"http://a/g"},
        {u"http://a/b/c/d", u"https://x/y", u"https://x/y"},
        {u"", u"pic.png", u"pic.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.address));
        TURLComponents parts;
        EXPECT_EQ(WideToUtf8(ResolveUrl(c.base, c.address, &parts)), WideToUtf8(c.resolved));
    }
    // The third argument receives the parts of the resolved address, not of the one passed in: the
    // host comes from the base, the query from "g?y", and the path is the joined one without its
    // leading slash.
    TURLComponents parts;
    ResolveUrl(u"http://a/b/c/d", u"g?y", &parts);
    EXPECT_EQ(parts.Host, u"a");
    EXPECT_EQ(parts.Path, u"b/c/g");
    EXPECT_EQ(parts.Query, u"y");
}

TEST(WebAddresses, ParseSplitsTheParts) {
    // A drive letter is read as a scheme, with its case and the backslash kept, so a Windows path
    // does not come back as a file address.
    const TURLComponents drive = ParseUrl(u"C:\\x");
    EXPECT_EQ(drive.Scheme, u"C");
    EXPECT_EQ(drive.Path, u"\\x");
    // The blanks around the address go and the scheme is lowered. The slash after the host is not
    // part of Path; AbsolutePath records it.
    const TURLComponents web = ParseUrl(u"  HTTPS://host.org/a/b;p?q=1#frag ");
    EXPECT_EQ(web.Scheme, u"https");
    EXPECT_EQ(web.Host, u"host.org");
    EXPECT_EQ(web.Path, u"a/b");
    EXPECT_TRUE(web.AbsolutePath);
    EXPECT_EQ(web.Params, u"p");
    EXPECT_EQ(web.Query, u"q=1");
    EXPECT_EQ(web.Fragment, u"frag");
    // Backslashes are accepted in a file address: the server becomes the host, and the rest of the
    // path gets forward slashes.
    const TURLComponents file = ParseUrl(u"file:\\\\server\\share\\doc.rtf");
    EXPECT_TRUE(file.IsFile);
    EXPECT_EQ(file.Host, u"server");
    EXPECT_EQ(file.Path, u"share/doc.rtf");
}

TEST(WebAddresses, WhatLooksLikeAnAddress) {
    const struct { const char16_t* text; bool address; } cases[] = {
        {u"www.ab", true},          {u"J.Smith", false},         {u"example.Com", false},
        {u"example.com", true},     {u"example.COM", true},      {u"a@b.cd", true},
        {u"http://x.io", true},     {u"version 4.2", false},      {u"x.de", true},
        {u"", false},               {u"end.", false},            {u"mailto:a@b.cd", true},
        {u"ftp://1.2.3.4/", true},  {u"notes.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksLikeWebAddress(c.text), c.address) << WideToUtf8(c.text);
    EXPECT_EQ(EnsureUrlScheme(u"www.ab"), u"www.ab");
    EXPECT_EQ(EnsureUrlScheme(u"example.com"), u"http://example.com");
    EXPECT_EQ(EnsureUrlScheme(u"Mailto:a@b.cd"), u"Mailto:a@b.cd");
}

// The hooks are global and their lambdas capture this, so TearDown has to clear them before the
// fixture is destroyed; otherwise a later test would call into a dead object. The option flags
// outlive a test too and are put back. ProgramWorld is set up first and torn down last.
class OpenLinkTest : public ProgramWorld {
protected:
    void SetUp() override {
        ProgramWorld::SetUp();
        savedFlags = Options().LoadSaveFlags;
        MessageDlgHook = [this](const TMessageDlgInfo& info) -> std::optional<int> {
            asked.push_back(info);
            return answer;
        };
        // Claims just the path a test has put into openDocument. Returning false for others lets
        // OpenLinkTarget go on to its next choice.
        LinkTargetHooks().ActivateOpenDocument = [this](const std::u16string& path) {
            if (path != openDocument)
                return false;
            activated.push_back(path);
            return true;
        };
        LinkTargetHooks().OpenInProgram = [this](const std::u16string& path) {
            openedInProgram.push_back(path);
            return true;
        };
        LinkTargetHooks().PutTextOnClipboard = [this](const std::u16string& text) { clipboard = text; };
    }
    void TearDown() override {
        MessageDlgHook = nullptr;
        LinkTargetHooks() = {};
        Options().LoadSaveFlags = savedFlags;
        ProgramWorld::TearDown();
    }
    FakeOpener opener;
    std::vector<TMessageDlgInfo> asked;
    // The reply to each question: 7 is No and 6 is Yes, as in IDNO and IDYES. With No preset, a
    // file that needs the question stays closed until a test sets 6.
    int answer = 7;
    std::u16string openDocument, clipboard;
    std::vector<std::u16string> activated, openedInProgram;
    std::uint32_t savedFlags = 0;
};

TEST_F(OpenLinkTest, AddressesGoToTheOpenerAsOneArgument) {
    const struct { const char16_t* target; const char* call; } cases[] = {
        {u" https://x.org/a b \"q\" ", "[https://x.org/a b \"q\"]"},
        {u"www.ab", "[www.ab]"},
        {u"example.com", "[http://example.com]"},
        {u"a@b.cd", "[MAILTO:a@b.cd]"},
        {u"mailto:a@b.cd", "[mailto:a@b.cd]"},
        {u"--help.org", "[http://--help.org]"},
    };
    for (const auto& c : cases) {
        opener.Clear();
        OpenLinkTarget(c.target);
        EXPECT_EQ(opener.Calls(), std::vector<std::string>{c.call}) << WideToUtf8(c.target);
    }
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(clipboard.empty());
}

TEST_F(OpenLinkTest, AFailingBrowserLeavesTheAddressOnTheClipboard) {
    opener.ExitWith(3);
    OpenLinkTarget(u"example.org");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text,
              "Error launching Web browser.\rYou might wish to visit this URL manually:\r\rhttp://example.org\r\r"
              "Quillora has placed this URL onto the clipboard.");
    EXPECT_EQ(clipboard, u"http://example.org");

    // "Not found" is the opener's own answer and reported by it.
    asked.clear();
    clipboard.clear();
    opener.ExitWith(2);
    OpenLinkTarget(u"example.org");
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(clipboard.empty());

    // A mail link fails with a message of its own, which does not mention the clipboard.
    opener.ExitWith(4);
    OpenLinkTarget(u"a@b.cd");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text, "Error launching mail client.");
}

TEST_F(OpenLinkTest, DocumentsOpenInTheProgram) {
    // This document is never written to disk: a path that ActivateOpenDocument claims is settled
    // there.
    openDocument = W("/docs/open.rtf");
    OpenLinkTarget(openDocument);
    EXPECT_EQ(activated, std::vector<std::u16string>{openDocument});

    Options().LoadSaveFlags |= 0x100;
    const std::u16string document = Utf8ToWide(Write("/docs/other.rtf"));
    const std::u16string picture = Utf8ToWide(Write("/docs/pic.png"));
    OpenLinkTarget(document);
    OpenLinkTarget(u"file://" + picture);
    EXPECT_EQ(openedInProgram, (std::vector<std::u16string>{document, picture}));
    EXPECT_TRUE(opener.Calls().empty());
    EXPECT_TRUE(asked.empty());

    // With the option off a document is another file: asked about first.
    Options().LoadSaveFlags &= ~0x100u;
    // Yes lets the file go on to the opener, whose call shows that the program did not take the
    // document itself.
    answer = 6;
    OpenLinkTarget(document);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(opener.Calls(), std::vector<std::string>{"[" + WideToUtf8(document) + "]"});
}

TEST_F(OpenLinkTest, OtherFilesAskWithNoAsTheDefault) {
    const std::u16string file = Utf8ToWide(Write("/docs/data file.xyz"));
    OpenLinkTarget(file);
    ASSERT_EQ(asked.size(), 1u);
    // This sets the question apart from a refusal, which carries kNoOptionalMessage.
    EXPECT_EQ(asked[0].OptionalMessage, 15);
    EXPECT_EQ(asked[0].DefaultButton, mbNo);
    EXPECT_NE(asked[0].Text.find("Opening " + WideToUtf8(file) + "\r\r"), std::string::npos);
    EXPECT_TRUE(opener.Calls().empty());

    answer = 6;
    OpenLinkTarget(file);
    EXPECT_EQ(opener.Calls(), std::vector<std::string>{"[" + WideToUtf8(file) + "]"});

    // A web page or a picture is opened without the question; a missing file is reported.
    asked.clear();
    opener.Clear();
    OpenLinkTarget(Utf8ToWide(Write("/docs/page.htm")));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(opener.Calls().size(), 1u);
    // The same exit code 2 brought no message for a web address, but for a local file the user is
    // told which path failed.
    opener.ExitWith(2);
    OpenLinkTarget(W("/docs/gone.png"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text, "Unable to open \"" + Root() + "/docs/gone.png\".\rHyperlink might be associated with an obsolete file.");
}

TEST_F(OpenLinkTest, ProgramsScriptsAndLaunchersAreNeverOpened) {
    // With Yes as the standing answer, a question asked by mistake would lead to an opener call
    // and fail the last check.
    answer = 6;
    Options().LoadSaveFlags &= ~0x100u;
    // The contents count as well as the name: notes.txt and trick.png begin with "#!", and tool
    // has no ending but an ELF header. The literal is split after \x7f because the E that follows
    // would be read as another hex digit.
    const std::string refused[] = {
        Write("/bin/run.sh", "echo hi\n"),
        Write("/bin/tool", "\x7f" "ELF\x02\x01"),
        Write("/bin/notes.txt", "#!/bin/sh\nrm -rf ~\n"),
        Write("/bin/app.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/true\n"),
        Write("/bin/trick.png", "#!/bin/sh\n"),
        Write("/bin/setup.exe", "MZ"),
    };
    for (const std::string& path : refused) {
        asked.clear();
        OpenLinkTarget(Utf8ToWide(path));
        ASSERT_EQ(asked.size(), 1u) << path;
        EXPECT_EQ(asked[0].OptionalMessage, kNoOptionalMessage) << path;
        EXPECT_NE(asked[0].Text.find("does not open such files"), std::string::npos) << path;
    }
    EXPECT_TRUE(opener.Calls().empty());
}

class ShortcutTest : public ProgramWorld {};

TEST_F(ShortcutTest, AFavouriteResolvesToItsStoredPath) {
    const std::u16string userFiles = GetProgramFolder(kUserFilesFolder);
    // The blanks and quotes in the name test how the path is written into the link. The target
    // itself is never created, so resolving cannot depend on its existence.
    const std::u16string target = userFiles + u"Letters/My \"best\" letter.rtf";
    const std::u16string stored = EncodeStoredPath(target);
    ASSERT_EQ(stored[0], u'%');
    const std::u16string link = W("/fav/My letter.rtf.desktop");
    fs::create_directories(Root() + "/fav");
    ASSERT_TRUE(CreateShortcut(link, target, stored, u"A note", userFiles));
    EXPECT_TRUE(IsShortcutFile(link));
    // The outside validator is used only where it is installed. The single quotes in its command
    // are needed for the blank in the link's name.
    if (std::system("command -v desktop-file-validate > /dev/null") == 0) {
        const std::string command = "desktop-file-validate '" + WideToUtf8(link) + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << testing_support::ReadFile(WideToUtf8(link));
    }
    EXPECT_EQ(ResolveShortcut(link), target);
    // Without the stored path the link's own address serves.
    const std::u16string plain = W("/fav/plain.desktop");
    ASSERT_TRUE(CreateShortcut(plain, target, u"", u"", u""));
    EXPECT_EQ(ResolveShortcut(plain), target);
    EXPECT_EQ(ReadInternetShortcutUrl(plain).rfind(u"file:///", 0), 0u);
}

TEST_F(ShortcutTest, UnreadableLinksResolveToThemselves) {
    // Only the [Desktop Entry] group counts, so web.desktop skips the URL=x before it. An
    // application gives its program without the quotes and the %f. A directory or an entry without
    // a type comes back as its own path despite its URL, and a null text leaves the file
    // unwritten.
    const struct { const char* name; const char* text; const char* resolved; } cases[] = {
        {"/l/missing.desktop", nullptr, "/l/missing.desktop"},
        {"/l/garbage.desktop", "no entry here\n", "/l/garbage.desktop"},
        {"/l/app.desktop", "[Desktop Entry]\nType=Application\nExec=\"/opt/my app/run\" %f\n", "/opt/my app/run"},
        {"/l/web.desktop", "[Other]\nURL=x\n[Desktop Entry]\r\nType=Link\r\nURL=https://x.org/a\r\n", "https://x.org/a"},
        {"/l/folder.desktop", "[Desktop Entry]\nType=Directory\nURL=https://x.org/b\nExec=/bin/true\n", "/l/folder.desktop"},
        {"/l/untyped.desktop", "[Desktop Entry]\nURL=https://x.org/c\n", "/l/untyped.desktop"},
    };
    for (const auto& c : cases) {
        const std::u16string path = W(c.name);
        if (c.text)
            Write(c.name, c.text);
        // Results below /l/ are this test's own files and need the root in front. The second
        // letter tells them from "/opt/my app/run", which is expected as it stands.
        const std::string expected = c.resolved[0] == '/' && c.resolved[1] == 'l' ? Root() + c.resolved : c.resolved;
        EXPECT_EQ(WideToUtf8(ResolveShortcut(path)), expected) << c.name;
    }
}

// The line must begin with "URL=" exactly: a leading blank or small letters do not count. The line
// end is not part of the address, and a file that cannot be read gives an empty one.
TEST(InternetShortcuts, TheUrlLine) {
    EXPECT_EQ(InternetShortcutUrlOfText("[InternetShortcut]\r\nURL=https://a.b/c\r\n"), u"https://a.b/c");
    EXPECT_EQ(InternetShortcutUrlOfText("[InternetShortcut]\nIconIndex=0\n"), u"");
    EXPECT_EQ(InternetShortcutUrlOfText(" URL=x\nurl=y\n"), u"");
    EXPECT_EQ(ReadInternetShortcutUrl(u"/no/such/file.url"), u"");
}

}  // namespace
