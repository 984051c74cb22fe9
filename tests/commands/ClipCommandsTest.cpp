// The clip commands on a temporary clip library: deleting to the Trash, renaming without
// replacing, editing only documents and pictures, inserting Symbols clips.
#include "commands/ClipCommands.h"
#include "editing/EditingHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CommandTestSupport.h"
#include "editing/EditingHost.h"
#include "files/FileFlow.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "platform/testing/ScopedEnv.h"

namespace commands_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;

// Stands in for the program's file flow for as long as it lives: the constructor registers it
// through SetFileFlow and the destructor clears that again. As a fixture member it is therefore
// already registered when SetUp runs, though its library folder stays empty until SetUp fills it
// in.
class ClipFlow : public files::FileFlow {
public:
    ClipFlow() { files::SetFileFlow(this); }
    ~ClipFlow() override { files::SetFileFlow(nullptr); }
    // Records the text of every message, whatever its kind, and only then picks the reply.
    // Questions get the preset answer, Yes unless a test changes it; other kinds get Ok.
    int Message(int kind, const std::u16string& text, int, bool) override {
        messages.push_back(WideToUtf8(text));
        return kind == files::FlowMessage::Question ? answer : files::FlowAnswer::Ok;
    }
    std::u16string ClipLibraryFolder() override { return library; }
    std::vector<std::string> messages;
    int answer = files::FlowAnswer::Yes;
    std::u16string library;
};

// Holds the clip panel's state in plain fields. An empty current path means that no clip is
// selected, so setting current to an empty string also makes ClipSelected false. The list changes
// only when a test changes it, so a deleted clip still has its place in it.
class ClipPanels : public commands::PanelsPort {
public:
    bool Installed() const override { return true; }
    bool ClipSelected() const override { return !current.empty(); }
    bool ClipLibraryPageShown() const override { return true; }
    std::u16string CurrentClip() const override { return current; }
    std::vector<std::u16string> ClipList() const override { return list; }
    bool SetCurrentClip(const std::u16string& path) override { return current = path, true; }
    bool RefreshClipLibrary() override { return ++refreshes, true; }
    std::u16string current;
    std::vector<std::u16string> list;
    int refreshes = 0;
};

class ClipDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    // Hands out the queued answers in order, one per prompt. Once the queue is empty it returns
    // false and leaves the text alone, so a command that asks again after a refused answer is not
    // fed forever.
    bool OneLineText(const std::u16string& caption, std::u16string& text, int) override {
        captions.push_back(WideToUtf8(caption));
        if (answers.empty())
            return false;
        text = answers.front();
        answers.erase(answers.begin());
        return true;
    }
    std::vector<std::string> captions;
    std::vector<std::u16string> answers;
};

class ClipShell : public FakeShell {
public:
    bool OpenPath(const std::u16string& path) override { return opened.push_back(WideToUtf8(path)), true; }
    bool InsertDocumentFile(model::TDoc&, const std::u16string& path, int format, int flags) override {
        // Stores the smart-cut state as it is at the moment of insertion. The command may switch
        // it back before it returns, so looking at the field afterwards would not show what the
        // insertion ran under.
        inserted.push_back({WideToUtf8(path), flags, smartCutOff});
        return true;
    }
    // The field holds the opposite of the argument: passing true clears smartCutOff.
    bool SetSmartCutAndPaste(bool on) override { return smartCutOff = !on, true; }
    // What a copy would put on the clipboard: the selected text and whether it goes as text only.
    bool WriteSelectionToClipboard(model::TDoc& document) override {
        std::string text;
        // Walks the whole document, not just the selected part; whether anything is selected is
        // recorded separately. Characters below the space are dropped and each paragraph ends with
        // a bar, so two paragraphs "Dear friend" and "Bye" give "Dear friend|Bye|".
        for (int p = 0; p < document.ParagraphCount(); ++p) {
            for (char16_t c : document.Paragraph(p)->WideText())
                if (c >= u' ')
                    text += WideToUtf8(std::u16string(1, c));
            text += "|";
        }
        // The copying flag and the command target are read during the call, because the copy test
        // expects both to be back to their usual values once the command is done.
        copies.push_back({text, document.HasSelection(),
                          (commands::CommandManager().flags & commands::CommandFlag::CopyingClip) != 0,
                          commands::CommandManager().GetCommandTargetDoc() == &document});
        return true;
    }
    struct Insert {
        std::string path;
        int flags;
        bool smartCutOff;
    };
    std::vector<std::string> opened;
    std::vector<Insert> inserted;
    bool smartCutOff = false;
    struct Copy {
        std::string text;
        bool selected, textOnly, target;
    };
    std::vector<Copy> copies;
};

class ClipCommandsTest : public CommandTest {
protected:
    // The base set-up runs first, so the ports installed after it are the ones in place when the
    // test body starts.
    void SetUp() override {
        CommandTest::SetUp();
        commands::InstallShellPort(&clipShell);
        commands::InstallPanelsPort(&panels);
        commands::InstallDialogsPort(&dialogs);
        // The process id and test name keep the folders of test processes running side by side
        // apart. Removing the folder first clears what an earlier run with the same id may have
        // left.
        root = fs::temp_directory_path() / ("quillora-clips-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "library" / "Misc");
        fs::create_directories(root / "data");
        flow.library = Utf8ToWide((root / "library").string());
        // The Trash is looked up under XDG_DATA_HOME, so pointing it into the temporary folder
        // keeps deleted clips out of the user's real Trash and lets the test look at them.
        data.emplace("XDG_DATA_HOME", (root / "data").string());
    }
    void TearDown() override {
        commands::InstallPanelsPort(nullptr);
        commands::InstallDialogsPort(nullptr);
        // Drops the environment override before the folder it names is removed. The optional
        // exists for this, and because the value can only be set once root is known.
        data.reset();
        fs::remove_all(root);
        CommandTest::TearDown();
    }
    // Writes a clip below the library folder, creating its subfolders and overwriting a file of
    // that name, and returns the full path. The temporary stream closes at the end of its
    // statement, so the content is on disk before a command sees the path.
    std::u16string Clip(const std::string& relative, const std::string& text = "clip") {
        const fs::path path = root / "library" / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return Utf8ToWide(path.string());
    }
    void Run(commands::CommandId id) { Manager().ExecuteCommand(id); }

    MessageMenuHost menuHost;
    ClipShell clipShell;
    ClipPanels panels;
    ClipDialogs dialogs;
    ClipFlow flow;
    fs::path root;
    std::optional<ScopedEnv> data;
};

TEST_F(ClipCommandsTest, DeletingAClipMovesItToTheTrashAndPicksTheNextCurrentClip) {
    struct Case {
        int clips, deleted, current;  // current: the index made current, -1 none
    };
    // Indexes refer to the list as it was before the deletion. Deleting the last of three (2)
    // falls back to the one before it (1), deleting the first (0) moves on to the next (1), and
    // deleting the only clip leaves none.
    for (const Case& c : {Case{3, 2, 1}, Case{3, 0, 1}, Case{1, 0, -1}}) {
        panels.list.clear();
        for (int i = 0; i < c.clips; ++i)
            panels.list.push_back(Clip("Misc/clip" + std::to_string(i) + ".rtf"));
        const std::u16string deleted = panels.list[c.deleted];
        panels.current = deleted;
        Run(5205);
        EXPECT_FALSE(fs::exists(WideToUtf8(deleted))) << c.deleted;
        EXPECT_EQ(panels.current, c.current < 0 ? u"" : panels.list[c.current]) << c.deleted;
        const fs::path trash = root / "data" / "Trash";
        const std::string name = fs::path(WideToUtf8(deleted)).filename().string();
        // A trashed file has two parts: the file itself under files, and a description of the same
        // name plus .trashinfo under info.
        EXPECT_TRUE(fs::exists(trash / "info" / (name + ".trashinfo")));
        EXPECT_TRUE(fs::exists(trash / "files" / name));
        // The cases reuse the names clip0, clip1 and so on. Without this clean-up, clip0.rtf
        // trashed in the second case would still be there to satisfy the checks of the third.
        for (const std::u16string& clip : panels.list)
            fs::remove(WideToUtf8(clip));
        fs::remove_all(trash);
    }
}

TEST_F(ClipCommandsTest, DeletingAsksFirstAndNoKeepsTheClip) {
    panels.current = Clip("Misc/keep.rtf");
    flow.answer = files::FlowAnswer::No;
    Run(5205);
    ASSERT_EQ(flow.messages.size(), 1u);
    EXPECT_EQ(flow.messages[0], "Are you sure that you want to delete the \"keep\" clip?");
    EXPECT_TRUE(fs::exists(WideToUtf8(panels.current)));
}

TEST_F(ClipCommandsTest, RenamingOntoAnExistingNameIsRefusedAndReplacesNothing) {
    const std::u16string clip = Clip("Misc/old.rtf", "old");
    Clip("Misc/Other.rtf", "other");
    panels.current = clip;
    // One command run uses up all three answers: "other" clashes with Other.rtf despite the
    // different case, "bad:name" has a forbidden character, and "new" is accepted. The two
    // refusals arrive through the menu host, not through the file flow.
    dialogs.answers = {u"other", u"bad:name", u"new"};
    Run(5212);
    ASSERT_EQ(menuHost.messages.size(), 2u);
    EXPECT_EQ(menuHost.messages[0],
              "A clip with same name (\"other\") is already present in the current clip folder. Please choose a "
              "different name.");
    EXPECT_EQ(menuHost.messages[1], "The clip name contains invalid character: \":\"");
    EXPECT_EQ(testing_support::ReadFile((root / "library/Misc/Other.rtf").string()), "other");
    // The typed name has no extension; the clip keeps its own .rtf, and its content moves with it.
    EXPECT_EQ(testing_support::ReadFile((root / "library/Misc/new.rtf").string()), "old");
    EXPECT_EQ(panels.current, Utf8ToWide((root / "library/Misc/new.rtf").string()));
}

TEST_F(ClipCommandsTest, ClipNamesAreChecked) {
    panels.current = Clip("Misc/Letter.rtf");
    Clip("Misc/Memo.rtf");
    Clip("Misc/Plain.txt");
    // An empty message marks a name that must be accepted. The current clip is Letter.rtf, which
    // is why "LETTER" passes while "memo" clashes with Memo.rtf; "Plain" is free because only
    // Plain.txt exists.
    struct Row {
        const char* name;
        std::u16string text;
        const char* message;
    } rows[] = {
        {"128 characters", std::u16string(128, u'a'), ""},
        {"129 characters", std::u16string(129, u'a'), "The clip name is too long."},
        {"its own name in other case", u"LETTER", ""},
        {"another clip's name in other case", u"memo",
         "A clip with same name (\"memo\") is already present in the current clip folder. Please choose a different "
         "name."},
        {"a name taken only with another extension", u"Plain", ""},
        {"a brace", u"a{b", "The clip name contains invalid character: \"{\""},
        {"a bracket", u"a]b", "The clip name contains invalid character: \"]\""},
        {"a character above 127", u"caf\u00e9 \u00bb", ""},
        {"empty", u"", "This value cannot be blank."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        menuHost.messages.clear();
        EXPECT_EQ(Manager().ValidateClipName(row.text), !*row.message);
        EXPECT_EQ(menuHost.messages.empty() ? "" : menuHost.messages.back(), row.message);
    }
}

TEST_F(ClipCommandsTest, RenameNeverReplacesAFileThatAppearsMeanwhile) {
    const std::u16string from = Clip("Misc/a.rtf", "a");
    const std::u16string to = Clip("Misc/b.rtf", "b");
    // Calls the rename step directly, past the name check, as if the target had been created after
    // that check. The different contents show that neither file was touched.
    EXPECT_FALSE(commands::RenameWithoutReplacing(from, to));
    EXPECT_EQ(testing_support::ReadFile(WideToUtf8(to)), "b");
    EXPECT_EQ(testing_support::ReadFile(WideToUtf8(from)), "a");
}

TEST_F(ClipCommandsTest, EditOpensOnlyDocumentsAndPictures) {
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    const fs::path record = root / "opened.txt";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");

    panels.current = Clip("Misc/letter.rtf");
    Run(5210);
    ASSERT_EQ(clipShell.opened.size(), 1u);

    for (const char* refused : {"Misc/run.sh", "Misc/app.desktop"}) {
        flow.messages.clear();
        panels.current = Clip(refused);
        Run(5210);
        ASSERT_EQ(flow.messages.size(), 1u) << refused;
        EXPECT_EQ(flow.messages[0], "Unable to launch editor for clip \"" + WideToUtf8(panels.current) + "\".");
    }
    // A picture name on a program is refused as well.
    flow.messages.clear();
    panels.current = Clip("Misc/trick.png");
    // The content is the same harmless text as in other clips; the execute permission alone makes
    // the picture count as a program.
    fs::permissions(WideToUtf8(panels.current), fs::perms::owner_all);
    Run(5210);
    EXPECT_EQ(flow.messages.size(), 1u);

    // Spaces and quotes in the name show that the path reaches the opener as one unchanged
    // argument.
    panels.current = Clip("Misc/photo with 'quote'.png");
    Run(5210);
    // The opener runs on its own, so the test polls for up to 200 times 10 ms, about two seconds.
    // The shell creates the record file before printf fills it, hence the short extra wait below.
    for (int i = 0; i < 200 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(testing_support::ReadFile(record.string()), WideToUtf8(panels.current));
    // Still one: the picture went to the outside opener, not through OpenPath.
    EXPECT_EQ(clipShell.opened.size(), 1u);
}

TEST_F(ClipCommandsTest, ASymbolsClipGoesInWithoutSmartSpacing) {
    auto doc = ReadDoc("{\\rtf1\\ansi\\pard text\\par}");
    Activate(*doc);
    // The symbol goes first, so the plain clip after it also shows that smart spacing was switched
    // back on in between.
    for (const char* clip : {"symbols/arrows/right.rtf", "Misc/plain.rtf"}) {
        panels.current = Clip(clip);
        Run(5200);
    }
    ASSERT_EQ(clipShell.inserted.size(), 2u);
    EXPECT_EQ(clipShell.inserted[0].flags, 0x180);
    EXPECT_TRUE(clipShell.inserted[0].smartCutOff);
    EXPECT_EQ(clipShell.inserted[1].flags, 0x80);
    EXPECT_FALSE(clipShell.inserted[1].smartCutOff);
    EXPECT_FALSE(clipShell.smartCutOff);

    // With Smart Cut & Paste off, a symbol leaves it off (it was switched on afterwards).
    struct SmartCutOffHost : editing::EditingHost {
        // Clears bit 0x20, which reports Smart Cut & Paste as off, and leaves the other flags set.
        int EditFlags() override { return 0x2095BF & ~0x20; }
    } host;
    editing::SetEditingHost(&host);
    // The fake shell's state and the host's flags are separate, so both must be set to off to
    // agree.
    clipShell.smartCutOff = true;
    panels.current = Clip("symbols/arrows/right.rtf");
    Run(5200);
    // The host is a local object, so it is unregistered before the next ASSERT, which could leave
    // the test early with the pointer still registered.
    editing::SetEditingHost(nullptr);
    ASSERT_EQ(clipShell.inserted.size(), 3u);
    EXPECT_TRUE(clipShell.smartCutOff);
}

// Copy to Clipboard copies the whole clip from a hidden document, never the active one: a
// plain-text clip as text alone, a formatted one with its formatting; a clip that is gone
// copies nothing and says nothing. The active document stays the command target afterwards.
TEST_F(ClipCommandsTest, CopyToClipboardCopiesTheWholeClipFromAHiddenDocument) {
    auto doc = ReadDoc("{\\rtf1\\ansi\\pard active text\\par}");
    Activate(*doc);
    const struct {
        const char* clip;
        const char* content;
        const char* text;
        bool textOnly;
    } cases[] = {
        {"Misc/letter.rtf", "{\\rtf1\\ansi\\pard Dear \\b friend\\b0\\par\\pard Bye\\par}", "Dear friend|Bye|", false},
        {"Misc/note.txt", "plain words\nsecond line\n", "plain words|second line|", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        clipShell.copies.clear();
        panels.current = Clip(c.clip, c.content);
        Run(5213);
        ASSERT_EQ(clipShell.copies.size(), 1u);
        // Compares only the start of the text, so further paragraphs at the end of the loaded clip
        // do not matter.
        EXPECT_EQ(clipShell.copies[0].text.rfind(c.text, 0), 0u) << clipShell.copies[0].text;
        EXPECT_TRUE(clipShell.copies[0].selected);
        EXPECT_EQ(clipShell.copies[0].textOnly, c.textOnly);
        // During the copy the command target is the clip's own document; the next check shows that
        // the active one is the target again afterwards.
        EXPECT_TRUE(clipShell.copies[0].target);
        EXPECT_EQ(Manager().GetCommandTargetDoc(), doc.get());
        EXPECT_EQ(Manager().flags & commands::CommandFlag::CopyingClip, 0u);
    }
    clipShell.copies.clear();
    // Only builds the path and creates no file, so the command meets a clip that is missing from
    // disk.
    panels.current = Utf8ToWide((root / "library" / "Misc" / "gone.rtf").string());
    Run(5213);
    EXPECT_TRUE(clipShell.copies.empty());
    EXPECT_TRUE(flow.messages.empty());
}

}  // namespace
}  // namespace commands_test
