// The Edit and Insert commands run through the command manager on documents read from RTF,
// with the editing entry's routines installed and a fake shell and file flow around them.
#include "commands/EditCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "../docwindow/DocWindowFixture.h"
#include "../editing/DropCapFakes.h"
#include "../files/PictureFixtures.h"
#include "CommandTestSupport.h"
#include "editing/Bookmarks.h"
#include "editing/DeleteText.h"
#include "editing/DropCaps.h"
#include "editing/EditingEntry.h"
#include "editing/EditingHost.h"
#include "editing/EditPositions.h"
#include "editing/Paste.h"
#include "editing/sections/SectionNoteEditing.h"
#include "editing/SymbolsAndEnvelopes.h"
#include "commands/BrowseCommands.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/FieldUpdate.h"
#include "editing/fields/IndexBuilding.h"
#include "editing/fields/TableOfContents.h"
#include "editing/Hyperlinks.h"
#include "editing/fields/Fields.h"
#include "framework/Utf8.h"
#include "editing/ParagraphOperations.h"
#include "editing/tables/TableFormat.h"
#include "editing/tables/TableRows.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "files/FileFlow.h"
#include "files/RtfWriter.h"
#include "files/PasteTransfer.h"
#include "model/CompoundFragment.h"
#include "layout/Boxes.h"
#include "model/DocObjects.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/SectionEditing.h"
#include "model/Shapes.h"

namespace commands_test {
namespace {

using commands::CommandId;
using commands::CommandOption;

// Messages and sounds of the commands.
class RecordingFlow : public files::FileFlow {
public:
    // Installs itself as the file flow for as long as the object lives. The destructor sets null
    // and does not put back an earlier flow, so two of these must not overlap.
    RecordingFlow() { files::SetFileFlow(this); }
    ~RecordingFlow() override { files::SetFileFlow(nullptr); }
    // The returned answer plays the button the user pressed. It is Ok until a test sets another
    // value, and the same value answers every message until it is changed, so a command that asks
    // twice gets the same reply twice.
    int Message(int kind, const std::u16string& text, int, bool) override {
        messages.push_back(text);
        kinds.push_back(kind);
        return answer;
    }
    void PlaySound(int sound) override { sounds.push_back(sound); }
    // Samples the command manager's flags and export parameter at the moment of the call, because
    // the command clears its marks before Run returns and a test could no longer see them. It
    // answers false, so the command goes on as it would without a chosen destination.
    bool SaveAsDialog(model::TDoc&, files::SaveDialogRequest& request) override {
        saveTitles.push_back(request.title);
        flagsWhileSaving = commands::CommandManager().flags;
        exportWhileSaving = commands::CommandManager().exportParameter;
        return false;
    }
    std::vector<std::u16string> saveTitles;
    std::uint32_t flagsWhileSaving = 0;
    // Starts at -1, which differs from the 255 that the test expects, so a dialog that was never
    // reached cannot pass for one that saw the right parameter.
    int exportWhileSaving = -1;
    std::vector<std::u16string> messages;
    std::vector<int> kinds;
    std::vector<int> sounds;
    int answer = files::FlowAnswer::Ok;
};

// The shell seen by the commands under test. Some methods replay what a test put into the public
// fields (chosen, bank, keystrokes), others record what the command passed in, and the
// WhileWriting fields hold snapshots of state that exists only during a call. Options live in the
// map of the base class, so a test can preset one and read back what a command stored.
class EditShell : public FakeShell {
public:
    // The snapshots and the counter come before the throw, so a failing write still counts as one
    // write and still shows the flags it ran under. The throw stands for a clipboard that cannot
    // take the data and has to be caught by the command.
    bool WriteSelectionToClipboard(model::TDoc& document) override {
        linksWhileWriting = copiedLinks;
        flagsWhileWriting = commands::CommandManager().flags;
        exportWhileWriting = commands::CommandManager().exportParameter;
        ++writes;
        if (failWrite)
            throw std::runtime_error("no memory");
        return true;
    }
    void CloseClipboard() override { ++closes; }
    // Keeps the list currently handed over. The command sets it before the write and empties it
    // afterwards, so the write copies it to linksWhileWriting, which is the only place a test can
    // still find the links.
    void SetCopiedHyperlinks(std::vector<model::TField*> links) override { copiedLinks = std::move(links); }
    std::vector<model::TField*> copiedLinks, linksWhileWriting;
    model::TDoc* VodediDaru() const override { return bank; }
    // Only counts the call and leaves the bank's text alone. A test can therefore tell this path
    // from an ordinary deletion, which would have removed the text.
    bool EmptyVodediDaru() override { return ++emptied, true; }
    // The comma makes the result true whatever value is stored. Returning the assignment itself
    // would report failure whenever an option is switched to 0.
    bool SetOption(CommandOption option, std::int32_t value) override { return options[option] = value, true; }
    // An empty chosen list plays the cancelled dialog: choice.files becomes empty and the result
    // is false.
    bool ChooseDocumentsToOpen(OpenChoice& choice) override {
        choice.files = chosen;
        return !chosen.empty();
    }
    std::vector<std::u16string> chosen;
    // Thirty equal patterns, so the indexes 2 and 20 used by the date tests are both in range. As
    // the pattern is the same for every language and index, a difference between two inserted
    // dates has to come from the command's own handling of language or index.
    std::vector<std::u16string> DateTimeFormats(std::uint16_t) const override {
        return std::vector<std::u16string>(30, u"d MMMM yyyy");
    }

    std::uint32_t flagsWhileWriting = 0;
    int exportWhileWriting = -1;
    int writes = 0, closes = 0, emptied = 0;
    bool failWrite = false;
    model::TDoc* bank = nullptr;
    bool bankComesForward = false;
    bool KeystrokeSoundsOn() const override { return keystrokes; }
    model::TDoc* LoadVodediDaru() override { return bank; }
    std::array<std::uint8_t, 8> DropCapProps() const override { return dropCapProps; }
    std::u16string DropCapFont() const override { return dropCapFont; }
    void SetDropCap(const std::array<std::uint8_t, 8>& record, const std::u16string& font) override {
        dropCapProps = record;
        dropCapFont = font;
    }
    // The record holds the position in byte 0, the number of lines in byte 1 and the distance in
    // bytes 2 and 3, low byte first. This start value means position 1, three lines, distance 0.
    std::array<std::uint8_t, 8> dropCapProps{1, 3, 0, 0, 0, 0, 0, 0};
    std::u16string dropCapFont;
    // Stands in for the bank's copy: the selection's text typed at the bank's cursor.
    bool CopySelectionToVodediDaru(model::TDoc& source) override {
        if (bankComesForward)  // as the bank's window does when it first opens
            docwindow::SetActiveDocument(bank);
        // The text is narrowed from UTF-16 units to single bytes, which keeps it intact for ASCII
        // only, so selections copied in these tests must stay ASCII. It goes in through
        // PerformOperation so that the copy becomes an operation in the bank's undo history, which
        // the undo of Append relies on.
        std::u16string text;
        source.GetRangeTextW(source.selection->GetRange(0), 0, text);
        editing::TypeTextArguments args;
        args.text = std::string(text.begin(), text.end());
        bank->PerformOperation(editing::EditAction::TypeText, &args);
        return true;
    }
    // Records the request and reads nothing, so the paths given by a test need not exist.
    bool InsertDocumentFile(model::TDoc&, const std::u16string& path, int format, int flags) override {
        inserted.push_back({path, format, flags});
        return true;
    }
    bool EndOpenFlow() override { return ++openFlowsEnded, true; }
    void SetInsertingClip(bool on) override { insertingClip = on; }
    bool insertingClip = false;
    struct Insertion {
        std::u16string path;
        int format, flags;
        bool operator==(const Insertion&) const = default;
    };
    std::vector<Insertion> inserted;
    int openFlowsEnded = 0;
    bool keystrokes = false;
};

// The table commands of the Objects executor, standing in while that executor is not built.
std::vector<CommandId>& ObjectCommands() {
    // One list for the whole test program, since the executor is a plain function and has no
    // fixture to store into. SetUp empties it, otherwise ids from an earlier test would be counted
    // again.
    static std::vector<CommandId> ids;
    return ids;
}
// Notes each command that reaches the Objects range. For 16112 it also performs the table split on
// the target document, so that the caller finds the document changed as after the real command;
// other ids leave no effect but the note.
void RunObjectCommand(const commands::ExecutionFrame& frame) {
    ObjectCommands().push_back(frame.id);
    if (frame.id == 16112)
        if (model::TDoc* doc = frame.manager->GetCommandTargetDoc()) {
            editing::ActionArguments none;
            doc->PerformOperation(editing::EditAction::SplitTable, &none);
        }
}

// Gives each test a command manager, a fake shell, a recording file flow and the editing routines
// the commands call. A test opens a document with Open, places the cursor or selection, calls Run
// with a command number, and then looks at the document, at the shell's records and at the flow's
// messages and sounds. The ports and executors are global, so TearDown has to take back what SetUp
// installed.
class EditCommandsTest : public docwindow_test::DocWindowTest {
protected:
    // The shell port is in place before the manager is created. Paste, section notes, hyperlinks,
    // indexes and tables of contents are left out on purpose of this list: tests that need them
    // install them, and others check that the commands count as pending without them.
    void SetUp() override {
        DocWindowTest::SetUp();
        commands::InstallShellPort(&edit);
        commands::CreateCommandManager();
        editing::InstallTyping();
        editing::InstallTextDeletion();
        editing::InstallTableRows();
        editing::InstallTableFormat();
        editing::InstallParagraphOperations();
        editing::InstallBookmarks();
        editing::InstallFieldOperations();
        editing::InstallFieldUpdate();
        ObjectCommands().clear();
        // SetRangeExecutor returns the executor it replaces. It is kept so that TearDown can put
        // it back for tests that do not use this fixture.
        savedObjects = commands::SetRangeExecutor(15000, &RunObjectCommand);
    }
    // Runs in the reverse order of SetUp. The active document is dropped first, and the shell port
    // is removed only after the manager is destroyed, so the manager has its shell until the end.
    // The port points at a member of this fixture and would dangle if it stayed installed.
    void TearDown() override {
        commands::SetRangeExecutor(15000, savedObjects);
        docwindow::SetActiveDocument(nullptr);
        commands::DestroyCommandManager();
        commands::InstallShellPort(nullptr);
        DocWindowTest::TearDown();
    }
    commands::TCommandManager& Manager() { return commands::CommandManager(); }
    // A windowed document read from RTF text, active and laid out.
    model::TDoc& Open(const std::string& body) {
        // Adds the RTF header and a font table with one font, so a body starts directly with its
        // own groups or paragraphs. A body that brings a style sheet, a header or page settings
        // puts them first, which places them right after the font table.
        const std::string bytes = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + body + "}";
        auto doc = std::make_unique<model::TDoc>(false);
        {
            // The open context works on the document and on the raw bytes. The inner scope ends
            // it, fix-ups included, before the document is stored, laid out and activated.
            files::OpenContext open(*doc, bytes.data(), bytes.size());
            EXPECT_TRUE(files::ReadRtf(open));
            files::RunPostLoadFixUps(open);
        }
        model::TDoc& result = *doc;
        docs.push_back(std::move(doc));
        Relayout(result);
        Cursor(result, 0, 0);
        docwindow::SetActiveDocument(&result);
        // Just the newest document is listed as open. Earlier ones stay owned by docs, so pointers
        // to them remain valid and a test can work with two documents, as the bank tests do.
        edit.open = {&result};
        // Enabled states cached for the document active before would otherwise be answered for
        // this one.
        Manager().InvalidateStateCache();
        return result;
    }
    void Run(CommandId id) { Manager().ExecuteCommand(id); }
    bool Enabled(CommandId id) {
        // The cache is dropped before each question because tests move the cursor or edit between
        // two calls. The check also leaves its reason behind, so LastReason read right after
        // Enabled belongs to this command.
        Manager().InvalidateStateCache();
        return Manager().IsCommandEnabled(id);
    }
    // The loop stops one short of ParLength, which counts the paragraph mark: "abc" has length 4
    // and yields three characters, an empty paragraph has length 1 and yields an empty string.
    // Other characters of the paragraph stay in, so a page break at its start shows up as the
    // first character and some tests cut it off with substr(1).
    static std::u16string Text(model::TDoc& doc, int par) {
        std::u16string text;
        for (int o = 0; o + 1 < doc.ParLength(par); ++o)
            text += doc.Paragraph(par)->WideCharAt(o);
        return text;
    }
    // Mind the order of the arguments: the end offset comes before the end paragraph, as in
    // SetSelection. Select(doc, 0, 4, 0, 7, 0) takes offsets 4 to 7 of paragraph 0. The cursor is
    // put at the end of the range, and SelectionChanged comes last so that it sees both.
    static void Select(model::TDoc& doc, int sp, int so, int flags, int eo, int ep) {
        doc.SetSelection(sp, so, flags, eo, ep);
        doc.cursor = model::DocPosition{ep, eo};
        doc.SelectionChanged();
    }
    // Sets an empty selection, with start and end at the same place, together with the cursor.
    // Setting the cursor alone would leave an older selection for the next command to act on.
    static void Cursor(model::TDoc& doc, int par, int offset) {
        doc.SetSelection(par, offset, 0, offset, par);
        doc.cursor = model::DocPosition{par, offset};
        doc.SelectionChanged();
    }

    EditShell edit;
    RecordingFlow flow;
    commands::CommandExecutor savedObjects = nullptr;
};

// The two rows have different right edges, 2000 and 3000. That makes it visible after a deletion
// whether the lower row took over the upper table's width or kept its own.
const char* kTwoTables =
    "\\trowd\\cellx2000\\intbl A\\cell\\row\\pard\\par"
    "\\trowd\\cellx3000\\intbl B\\cell\\row\\pard After\\par";

// --- breaks ----------------------------------------------------------------------------------------

TEST_F(EditCommandsTest, PageBreakAddsParagraphEndsAroundItUnlessAtAParagraphStart) {
    struct Case {
        int offset;
        int paragraphsAdded;
        int breakParagraph;
    };
    // At offset 2 the text is cut into "ab", the break and "cd": two paragraphs more, with the
    // break in paragraph 1. At offset 0 there is nothing to cut off in front, so the break becomes
    // paragraph 0 and only one paragraph is added.
    for (const Case& c : {Case{2, 2, 1}, Case{0, 1, 0}}) {
        model::TDoc* doc = &Open("\\pard abcd\\par");
        const int before = doc->ParagraphCount();
        Cursor(*doc, 0, c.offset);
        Run(3002);
        EXPECT_EQ(doc->ParagraphCount() - before, c.paragraphsAdded) << c.offset;
        EXPECT_EQ(doc->ParLength(c.breakParagraph), 2) << c.offset;  // the page break and its mark
        EXPECT_EQ(Text(*doc, c.breakParagraph + 1), c.offset ? u"cd" : u"abcd") << c.offset;
        // One undo has to remove the break and the paragraph ends typed around it, however many
        // operations the command needed.
        Run(3840);
        EXPECT_EQ(doc->ParagraphCount(), before);
        EXPECT_EQ(Text(*doc, 0), u"abcd");
    }
}

// Command 3081 in the middle of "abcd" leaves "ab" in the first section. The second section must
// begin exactly with the text after the cursor, without an empty paragraph between.
TEST_F(EditCommandsTest, SectionBreakStartsASectionOfItsKind) {
    model::TDoc* doc = &Open("\\pard abcd\\par");
    Cursor(*doc, 0, 2);
    Run(3081);
    ASSERT_EQ(doc->SectionCount(), 2);
    EXPECT_EQ(Text(*doc, doc->Section(1)->firstParagraph), u"cd");
}

// Enter at offset 0 of the first cell cannot put a paragraph before the table by normal typing, so
// the command passes on to the table split, 16112, of the Objects range. The fake executor records
// the id, which shows the route that was taken.
TEST_F(EditCommandsTest, EnterAtTheVeryStartOfATableSplitsItInstead) {
    model::TDoc* doc = &Open("\\pard Before\\par\\trowd\\cellx2000\\intbl A\\cell\\row\\pard After\\par");
    const int before = doc->ParagraphCount();
    Cursor(*doc, 1, 0);
    Run(3000);
    EXPECT_EQ(ObjectCommands(), std::vector<CommandId>{16112});
    // The end of "Before" lies outside the table, so the same command types a normal paragraph end
    // and the recorded list keeps its single entry. The count was taken before the split, hence a
    // lower bound instead of an exact number.
    Cursor(*doc, 0, 6);
    Run(3000);
    EXPECT_EQ(ObjectCommands().size(), 1u);
    EXPECT_GE(doc->ParagraphCount(), before + 1);
}

// --- deletion --------------------------------------------------------------------------------------

TEST_F(EditCommandsTest, BackspaceAtTheStartOfTheStoryChangesNothing) {
    model::TDoc* doc = &Open("\\pard abc\\par");
    Cursor(*doc, 0, 0);
    Run(3220);
    EXPECT_EQ(Text(*doc, 0), u"abc");
    // No operation may be recorded either, or the next undo would appear to do nothing. The
    // document comes from Open with an empty history, so the count is exactly zero.
    EXPECT_EQ(editing::OperationCount(*doc), 0);
    EXPECT_TRUE(flow.sounds.empty());
}

// Delete and Backspace over one character leave an operation that carries a direction and a class
// in the two low bits of its flags: 1 when a letter went, 2 when a space went. The undo history
// uses such marks to tell which keystrokes belong together.
TEST_F(EditCommandsTest, DeletingAWordCharacterGroupsWithTyping) {
    struct Case {
        CommandId id;
        int offset;
        std::u16string left;
        std::uint8_t flag;
    };
    for (const Case& c : {Case{3200, 1, u"ac", 1}, Case{3220, 2, u"ac", 1}, Case{3200, 1, u"abc", 2}}) {
        // The third case needs a space to delete, so the expected flag also picks the document: "a
        // bc" with the cursor at 1 loses its space and becomes "abc", while "abc" loses its "b"
        // and becomes "ac".
        model::TDoc* doc = &Open(c.flag == 2 ? "\\pard a bc\\par" : "\\pard abc\\par");
        Cursor(*doc, 0, c.offset);
        Run(c.id);
        const editing::TOperation* last = editing::LastOperation(*doc);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(Text(*doc, 0), c.left) << c.id;
        EXPECT_EQ(last->keystrokeDirection, editing::KeystrokeDirection::Deleting);
        EXPECT_EQ(last->flags & 3, c.flag) << c.id;
        EXPECT_EQ(flow.sounds.back(), 2300);
    }
}

// Runs the same deletion with the option on and off. Both times the paragraph between the tables
// goes; only with the option on does a second operation join them and give the lower row the upper
// row's width.
TEST_F(EditCommandsTest, DeletingTheEmptyParagraphBetweenTwoTablesJoinsThemWhenTheOptionIsOn) {
    for (int on : {1, 0}) {
        edit.options[CommandOption::JoinTablesAfterDeletion] = on;
        model::TDoc* doc = &Open(kTwoTables);
        int empty = 0;
        // Walks over the paragraphs of the first table to the first one outside it, so the test
        // does not depend on how many paragraphs a row takes up in the model.
        while (doc->IsInTable(empty))
            ++empty;
        ASSERT_TRUE(doc->IsInTable(empty + 1));
        Cursor(*doc, empty, 0);
        const int before = editing::OperationCount(*doc);
        Run(3200);
        // With the separating paragraph gone, its index now belongs to the second table's row, so
        // the row looked at here is the lower one.
        ASSERT_TRUE(doc->IsInTable(empty)) << on;
        const model::TTableRow* lower = doc->GetRowProps(empty);
        ASSERT_NE(lower, nullptr);
        // Right edge 2000 means that the lower row was fitted to the upper table, 3000 that it
        // stayed a table of its own. The operation count agrees with it: the deletion alone is
        // one, deletion and join are two.
        EXPECT_EQ(lower->record.cells[0].right, on ? 2000 : 3000) << on;
        EXPECT_EQ(editing::OperationCount(*doc) - before, on ? 2 : 1) << on;
    }
}

TEST_F(EditCommandsTest, DeletingANotesClosingMarkIsRefused) {
    model::TDoc* doc = &Open("\\pard a{\\super\\chftn{\\footnote\\pard\\plain\\chftn Note}} b\\par");
    const int note = doc->GetStoryStart(model::Story::Footnotes);
    ASSERT_GT(doc->StoryCount(model::Story::Footnotes), 0);
    const int length = doc->ParLength(note);
    // Every deletion that reaches the mark: Delete before it, a selection over it.
    for (int i = 0; i < length; ++i) {
        Cursor(*doc, note, i);
        // The position of the closing mark is searched for by asking the document about each
        // one-character range, so the test does not assume where in the note paragraph the mark
        // stands. Once it is found, both ways of deleting it are tried and the loop ends with the
        // return.
        if (doc->RangeTouchesNoteEnd(model::DocRange{{note, i}, {note, i + 1}})) {
            flow.messages.clear();
            Run(3200);
            ASSERT_EQ(flow.messages.size(), 1u);
            EXPECT_EQ(flow.messages[0], commands::kNoteEndDeletionText);
            // A selection from the start of the note over its whole length includes the mark, so
            // nothing of it may be deleted, not even the note's text before the mark. The
            // unchanged length shows this.
            Select(*doc, note, 0, 0, length, note);
            Run(3200);
            EXPECT_EQ(flow.messages.size(), 2u);
            EXPECT_EQ(doc->ParLength(note), length);
            return;
        }
    }
    // Reached only when no range touched the mark. Without this failure the test would pass
    // without having tried a single deletion.
    ADD_FAILURE() << "no closing mark found";
}

// When the selected document is the bank and the range covers its whole main story, Delete hands
// the work to the shell. The fake shell only counts, so the text still being there proves that the
// ordinary deletion did not run as well.
TEST_F(EditCommandsTest, DeleteOverTheWholeVodediDaruEmptiesIt) {
    model::TDoc* doc = &Open("\\pard one\\par\\pard two\\par");
    edit.bank = doc;
    model::DocRange all;
    doc->GetMainStoryRange(all);
    Select(*doc, all.start.paragraph, all.start.offset, 0, all.end.offset, all.end.paragraph);
    Run(3200);
    EXPECT_EQ(edit.emptied, 1);
    EXPECT_EQ(Text(*doc, 0), u"one");
}

// --- clipboard -------------------------------------------------------------------------------------

TEST_F(EditCommandsTest, CopyMarksTheWriteAndPlaysItsSoundUnlessTheVodediDaruCollects) {
    // The same copy is made with collecting off and on. The mark and the export parameter 255 must
    // be set during the write in both cases, and the mark must be gone afterwards; only the sound
    // 2320 depends on the option.
    for (int collects : {0, 1}) {
        edit.options[CommandOption::VodediDaruCollects] = collects;
        flow.sounds.clear();
        model::TDoc* doc = &Open("\\pard abc\\par");
        Select(*doc, 0, 0, 0, 2, 0);
        Run(3340);
        EXPECT_TRUE(edit.flagsWhileWriting & commands::CommandFlag::ClipboardOutput);
        EXPECT_EQ(edit.exportWhileWriting, 255);
        EXPECT_FALSE(Manager().flags & commands::CommandFlag::ClipboardOutput);
        EXPECT_EQ(flow.sounds, collects ? std::vector<int>{} : std::vector<int>{2320});
    }
}

// Copy and Cut alike: the failure is told, the clipboard closed, and Cut keeps the text the
// clipboard never took.
TEST_F(EditCommandsTest, AFailingCopyIsReportedAndStillClosesTheClipboard) {
    for (CommandId id : {3340, 3420}) {
        flow.messages.clear();
        // Messages and closes are reset for each command, so Copy and Cut each have to report once
        // and close once on their own account.
        edit.closes = 0;
        model::TDoc* doc = &Open("\\pard abc\\par");
        Select(*doc, 0, 0, 0, 2, 0);
        edit.failWrite = true;
        Run(id);
        ASSERT_EQ(flow.messages.size(), 1u) << id;
        EXPECT_EQ(flow.messages[0],
                  u"Error copying data to the clipboard. This error might be caused by lack of system resources.");
        EXPECT_EQ(edit.closes, 1);
        EXPECT_FALSE(Manager().flags & commands::CommandFlag::ClipboardOutput);
        EXPECT_EQ(Text(*doc, 0), u"abc") << id;
    }
}

// The selection covers offsets 0 to 2, so "ab" leaves the text once it was written and "c"
// remains. The last sound is the one of Cut, 2360, not the one of Copy.
TEST_F(EditCommandsTest, CutCopiesThenDeletes) {
    model::TDoc* doc = &Open("\\pard abc\\par");
    Select(*doc, 0, 0, 0, 2, 0);
    Run(3420);
    EXPECT_EQ(edit.writes, 1);
    EXPECT_EQ(Text(*doc, 0), u"c");
    EXPECT_EQ(flow.sounds.back(), 2360);
}

TEST_F(EditCommandsTest, PasteWaitsForTheEditingEntrysPaste) {
    model::TDoc* doc = &Open("\\pard abc\\par");
    // A command counts as pending while something it depends on is not installed. This fixture
    // installs neither the paste routine nor a paste clipboard, so the two paste commands are
    // pending, while Delete has its routine from SetUp.
    EXPECT_TRUE(commands::IsPendingCommand(3360));
    EXPECT_TRUE(commands::IsPendingCommand(3400));
    EXPECT_FALSE(commands::IsPendingCommand(3200));
}

// --- paragraphs, case, undo ------------------------------------------------------------------------

TEST_F(EditCommandsTest, ParagraphCommandsAndUndoRunTheirActions) {
    model::TDoc* doc = &Open("\\pard b\\par\\pard a\\par\\pard c\\par");
    Select(*doc, 0, 0, 0, 1, 1);
    // Sorting reorders the two paragraphs touched by the selection, "b" and "a", and leaves the
    // third alone. The selection ends at offset 1 of paragraph 1, so touching a paragraph is
    // enough to include it.
    Run(3930);
    EXPECT_EQ(Text(*doc, 0), u"a");
    EXPECT_EQ(Text(*doc, 1), u"b");
    Run(3840);
    EXPECT_EQ(Text(*doc, 0), u"b");
    EXPECT_EQ(flow.sounds.back(), 2540);
    Run(3860);
    EXPECT_EQ(Text(*doc, 0), u"a");
    EXPECT_EQ(flow.sounds.back(), 2560);
    const int paragraphs = doc->StoryCount(model::Story::Main);
    Select(*doc, 0, 0, 0, 1, 1);
    // Joining replaces the paragraph mark between "a" and "b" by a space, so one paragraph less
    // remains and the words do not run together.
    Run(3920);
    EXPECT_EQ(doc->StoryCount(model::Story::Main), paragraphs - 1);
    EXPECT_EQ(Text(*doc, 0), u"a b");
}

TEST_F(EditCommandsTest, SelectionCommandsSelectTheirUnit) {
    model::TDoc* doc = &Open("\\pard One two. Three\\par\\pard Next\\par");
    struct Case {
        CommandId id;
        int startOffset, endParagraph, endOffset;
    };
    // Offset 5 lies in "two", which covers 4 to 7. The paragraph selection ends at 15, that is
    // fourteen characters and the mark, and the whole text ends at offset 5 of the second
    // paragraph, after "Next" and its mark.
    for (const Case& c : {Case{3760, 4, 0, 7}, Case{3800, 0, 0, 15}, Case{3740, 0, 1, 5}}) {
        Cursor(*doc, 0, 5);
        Run(c.id);
        ASSERT_TRUE(doc->HasSelection()) << c.id;
        const model::DocRange& r = doc->selection->GetRange(0);
        EXPECT_EQ(r.start.offset, c.startOffset) << c.id;
        EXPECT_EQ(r.end.paragraph, c.endParagraph) << c.id;
        EXPECT_EQ(r.end.offset, c.endOffset) << c.id;
    }
    // The selected word's other occurrences are looked for, as after a double click.
    Cursor(*doc, 0, 5);
    Run(3760);
    EXPECT_FALSE(doc->occurrences.text.empty());
}

// --- bookmarks and notes ---------------------------------------------------------------------------

TEST_F(EditCommandsTest, BookmarkNamesAreCheckedInOrder) {
    // The host catches the messages of the name check. A bookmark named taken_name is first put on
    // offsets 5 to 8, so that the later cases have a name to collide with and a place to jump to.
    MessageMenuHost host;
    model::TDoc* doc = &Open("\\pard text and more\\par");
    editing::AddBookmarkArguments add;
    add.name = u"taken_name";
    Select(*doc, 0, 5, 0, 8, 0);
    doc->PerformOperation(editing::EditAction::AddBookmark, &add);
    Cursor(*doc, 0, 0);
    struct Case {
        std::u16string name;
        std::string message;
        std::u16string accepted;
    };
    // The cases show which check comes first. "1a#b" breaks two rules, yet the message is about
    // the character, so characters are checked before the first letter. "taken name" collides with
    // taken_name, so spaces are turned into underscores before the comparison. A leading
    // underscore is accepted unless the whole name is reserved.
    for (const Case& c : {
             Case{u"  ", "This value cannot be blank."},
             Case{u"_PictureBullets", "\"_PictureBullets\" is a reserved bookmark name. Please choose another name."},
             Case{u"1a#b", "Bookmark names cannot contain the following character:\r\r#"},
             Case{u"a\u201cb", "Bookmark names cannot contain the following character:\r\r\u201c"},
             Case{u"1abc", "Bookmark names must begin with a letter."},
             Case{u"taken name", "Bookmark \"taken_name\" already exists. Please choose another name."},
             Case{u"my mark", "", u"my_mark"},
             Case{u"_my", "", u"_my"},
         }) {
        SCOPED_TRACE(WideToUtf8(c.name));
        host.messages.clear();
        // The check takes the name by reference and rewrites it, so it gets a copy. For accepted
        // names the rewritten form is compared, for instance "my mark" becoming "my_mark".
        std::u16string name = c.name;
        EXPECT_EQ(Manager().ValidateBookmarkName(name), c.message.empty());
        EXPECT_EQ(host.messages.empty() ? "" : host.messages.back(), c.message);
        if (c.message.empty()) {
            EXPECT_EQ(name, c.accepted);
        }
    }
    // The taken name took the document to the bookmark that has it.
    EXPECT_TRUE(doc->HasSelection() ? doc->selection->GetRange(0).start.offset == 5 : doc->cursor.offset == 5);
    EXPECT_EQ(host.refreshes, 1);
}

// Both references stand in paragraph 0, each followed by its own note text. The letters around
// them give cursor positions before, between and after the two marks.
const char* kTwoNotes =
    "\\pard a{\\super\\chftn{\\footnote\\pard\\plain\\chftn First}} b{\\super\\chftn{\\footnote\\pard\\plain\\chftn "
    "Second}} c\\par";

// Starting behind the last mark there is nothing ahead to find, so 5068 moves back onto the last
// reference instead of leaving the cursor where it is. Running it again must not move, and 5067
// must then reach the first one.
TEST_F(EditCommandsTest, NextFootnoteAfterTheLastReferenceStaysOnTheLast) {
    model::TDoc* doc = &Open(kTwoNotes);
    const int end = doc->ParLength(0) - 1;
    Cursor(*doc, 0, end);
    Run(5068);
    const model::DocPosition last = doc->cursor;
    EXPECT_EQ(last.paragraph, 0);
    EXPECT_LT(last.offset, end);
    Run(5068);
    EXPECT_EQ(doc->cursor.offset, last.offset);
    Run(5067);
    EXPECT_LT(doc->cursor.offset, last.offset);
}

// Browsing footnotes from inside the footnote texts goes from text to text; at the last (or
// first) note it stays there. From the main text it goes by the reference marks.
TEST_F(EditCommandsTest, BrowsingFootnotesInsideTheirTextsGoesFromNoteToNote) {
    model::TDoc* doc = &Open(kTwoNotes);
    edit.options[CommandOption::BrowseObject] = commands::BrowseKind::Footnote;
    const int notes = doc->GetStoryStart(model::Story::Footnotes);
    ASSERT_GT(notes, 0);
    // Leaves out the first character of the note paragraph, which is the note's number mark. In
    // the main text it returns a fixed string, so a command that jumps to the wrong story shows up
    // in the comparison of visited texts.
    auto noteText = [&] {
        return doc->GetStoryOfParagraph(doc->cursor.paragraph) == model::Story::Footnotes
                   ? Text(*doc, doc->cursor.paragraph).substr(1)
                   : u"(main text)";
    };
    Cursor(*doc, notes, 2);
    std::vector<std::u16string> visited;
    // Starting in "First", two steps forward give "Second" twice, because the second step has
    // nowhere to go. Two steps back give "First" twice for the same reason.
    for (CommandId id : {4226, 4226, 4225, 4225}) {
        Run(id);
        visited.push_back(noteText());
    }
    EXPECT_EQ(visited, (std::vector<std::u16string>{u"Second", u"Second", u"First", u"First"}));
    EXPECT_EQ(doc->cursor.offset, 0);
    Cursor(*doc, 0, 0);
    Run(4226);
    EXPECT_EQ(doc->cursor.paragraph, 0);
    EXPECT_GT(doc->cursor.offset, 0);
}

// The reference position is remembered before the jump. The second run of the same command must
// come back to exactly that paragraph and offset, not just to the main text.
TEST_F(EditCommandsTest, GoToFootnoteTogglesBetweenReferenceAndText) {
    model::TDoc* doc = &Open(kTwoNotes);
    Cursor(*doc, 0, 0);
    Run(5068);
    const model::DocPosition reference = doc->cursor;
    Run(5065);
    EXPECT_EQ(doc->GetStoryOfParagraph(doc->cursor.paragraph), model::Story::Footnotes);
    Run(5065);
    EXPECT_EQ(doc->cursor.paragraph, reference.paragraph);
    EXPECT_EQ(doc->cursor.offset, reference.offset);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Plays the one-line prompt from a queue. Each call stores the text that was proposed and takes
// the next answer; an empty queue means cancelled, which also ends a command that keeps asking. A
// prompt with a length limit other than 40 counts as refused, so a changed limit makes the test
// fail.
class BookmarkDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    bool OneLineText(const std::u16string& caption, std::u16string& text, int maxLength) override {
        proposed.push_back(text);
        if (answers.empty())
            return false;
        text = answers.front();
        answers.erase(answers.begin());
        return maxLength == 40;
    }
    std::vector<std::u16string> answers, proposed;
};

TEST_F(EditCommandsTest, ANewBookmarkIsCheckedAndStoredWithUnderscores) {
    MessageMenuHost host;
    BookmarkDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    model::TDoc* doc = &Open("\\pard text\\par");
    // No panels port is installed: the reserved name is refused in any case all the same.
    dialogs.answers = {u"1abc", u"_picturebullets", u"my mark"};
    // One run of the command asks three times: each refused name brings a message and a new
    // prompt, and the third answer is accepted. That is why three proposals but only two messages
    // are recorded.
    Run(4537);
    commands::InstallDialogsPort(nullptr);
    EXPECT_EQ(dialogs.proposed.size(), 3u);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0], "Bookmark names must begin with a letter.");
    EXPECT_EQ(host.messages[1], "\"_picturebullets\" is a reserved bookmark name. Please choose another name.");
    EXPECT_FALSE(editing::BookmarkExists(*doc, u"_picturebullets"));
    EXPECT_TRUE(editing::BookmarkExists(*doc, u"my_mark"));
}

// The field shows a stale 9 while its bookmark stands behind one page break, hence on page 2. Text
// returns the field's result only, so after the update the paragraph reads just "2".
TEST_F(EditCommandsTest, UpdatingAPageReferenceShowsItsPage) {
    editing::InstallFieldUpdate();
    model::TDoc* doc = &Open(
        "\\pard {\\field{\\*\\fldinst PAGEREF here}{\\fldrslt 9}}\\par\\page\\pard {\\*\\bkmkstart here}b{\\*\\bkmkend here}\\par");
    // The layout is reset so that the page number has to come from a layout made for the update
    // and not from the one Open left behind.
    doc->ResetPageLayout();
    Select(*doc, 0, 0, 0, doc->ParLength(0) - 1, 0);
    Run(4900);
    EXPECT_EQ(Text(*doc, 0), u"2");
}

// --- browsing and headings -----------------------------------------------------------------------

const char* kFields =
    "\\pard a{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} b{\\field{\\*\\fldinst XE \"e\"}{\\fldrslt x}} "
    "c{\\field{\\*\\fldinst SYMBOL 65}{\\fldrslt A}} d{\\field{\\*\\fldinst HYPERLINK \"http://example.org\"}"
    "{\\fldrslt link}} e{\\field{\\*\\fldinst DATE}{\\fldrslt today}} f\\par";

// The number of texts expected is also the number of steps taken, and the repeated last entry
// checks that browsing stays when nothing follows. The text has five fields in a row; browsing by
// field stops only at PAGE and DATE and passes over the index entry, the symbol and the hyperlink.
TEST_F(EditCommandsTest, NextFieldAndNextHyperlinkSkipEachOther) {
    struct Case {
        int kind;
        std::vector<std::u16string> found;
    };
    for (const Case& c : {Case{commands::BrowseKind::Hyperlink, {u"link", u"link"}},
                          Case{commands::BrowseKind::Field, {u"1", u"today", u"today"}}}) {
        edit.options[CommandOption::BrowseObject] = c.kind;
        model::TDoc* doc = &Open(kFields);
        std::vector<std::u16string> found;
        for (std::size_t i = 0; i < c.found.size(); ++i) {
            Run(4226);
            std::u16string text;
            if (doc->HasSelection())
                doc->GetRangeTextW(doc->selection->GetRange(0), 0, text);
            found.push_back(text);
        }
        EXPECT_EQ(found, c.found) << c.kind;
    }
}

// Copy on the hyperlink menu hands the links to the clipboard for the time of the copy (their
// addresses become its text).
TEST_F(EditCommandsTest, CopyingAHyperlinkCopiesItsAddress) {
    model::TDoc* doc = &Open(kFields);
    // Finds the field with the given code through a freshly built index and puts the cursor one
    // character past the start of its range, which is inside the field. FAIL leaves only this
    // lambda, so the test goes on with the cursor unmoved and its later checks fail too.
    auto cursorInField = [&](int code) {
        editing::RebuildFieldIndex(*doc);
        for (const editing::IndexedObject& object : editing::FieldIndexOf(*doc).objects) {
            model::DocRange range;
            if (object.field->fieldCode == code && editing::GetFieldRange(*doc, *object.field, range))
                return Cursor(*doc, range.start.paragraph, range.start.offset + 1);
        }
        FAIL() << code;
    };
    cursorInField(model::FieldCode::Hyperlink);
    Run(4555);
    EXPECT_EQ(edit.writes, 1);
    ASSERT_EQ(edit.linksWhileWriting.size(), 1u);
    EXPECT_EQ(edit.linksWhileWriting[0]->fieldCode, model::FieldCode::Hyperlink);
    // The list must be empty again after the command, or the next ordinary copy would still carry
    // the links. What the write saw is kept in linksWhileWriting.
    EXPECT_TRUE(edit.copiedLinks.empty());
}

// Works on a sample document whose paragraphs 0 to 2 are headings, with body text in paragraph 3.
// The tests rely on that layout of the file.
class HeadingsTest : public EditCommandsTest {
protected:
    // The Open of the base fixture reads a file but does not activate the document for commands,
    // so the steps that end EditCommandsTest::Open are repeated here.
    model::TDoc& Headings() {
        model::TDoc& doc = DocWindowTest::Open("rtf/pandoc/heading.rtf");
        docwindow::SetActiveDocument(&doc);
        edit.open = {&doc};
        Manager().InvalidateStateCache();
        return doc;
    }
    static int Collapsed(model::TDoc& doc, int par) {
        return model::GetParFormatAttr(doc.Paragraph(par)->format, model::ParAttr::Collapsed);
    }
};

// Command 5810 collapses and 5811 expands; neither is a toggle. The second 5810 therefore has to
// leave the heading collapsed and the paragraph below it hidden.
TEST_F(HeadingsTest, CollapseOnACollapsedHeadingChangesNothing) {
    model::TDoc& doc = Headings();
    Cursor(doc, 2, 0);
    Run(5810);
    ASSERT_EQ(Collapsed(doc, 2), 1);
    EXPECT_TRUE(doc.IsHiddenParagraph(3));
    Run(5810);
    EXPECT_EQ(Collapsed(doc, 2), 1);
    EXPECT_TRUE(doc.IsHiddenParagraph(3));
    Run(5811);
    EXPECT_EQ(Collapsed(doc, 2), 0);
    EXPECT_FALSE(doc.IsHiddenParagraph(3));
}

TEST_F(HeadingsTest, ExpandAllMovesAHiddenCursorToTheTopmostExpandedHeading) {
    model::TDoc& doc = Headings();
    Cursor(doc, 3, 2);
    // Collapsing all headings hides paragraph 3 with the cursor in it, so the cursor has to move
    // to a paragraph that is still shown, heading 0. It is then placed back into the hidden text
    // by hand to try the expanding command from there.
    Run(5812);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(Collapsed(doc, p), 1) << p;
    EXPECT_EQ(doc.cursor.paragraph, 0);
    Cursor(doc, 3, 2);  // hidden under the headings
    Run(5813);
    EXPECT_EQ(doc.cursor.paragraph, 0);
    EXPECT_EQ(doc.cursor.offset, 0);
    EXPECT_FALSE(doc.IsHiddenParagraph(3));
}

// The headings are paragraphs 0, 1 and 2. The first step reaches 1, the next two end on 2 because
// there is no heading after it, and one step back gives 1 again.
TEST_F(HeadingsTest, NextHeadingFromTheLastHeadingStays) {
    model::TDoc& doc = Headings();
    edit.options[CommandOption::BrowseObject] = commands::BrowseKind::Heading;
    Cursor(doc, 0, 0);
    Run(4226);
    EXPECT_EQ(doc.cursor.paragraph, 1);
    Run(4226);
    Run(4226);
    EXPECT_EQ(doc.cursor.paragraph, 2);
    Run(4225);
    EXPECT_EQ(doc.cursor.paragraph, 1);
}

// Command 4242 only stores the browse kind in the options. Command 5800 switches the highlighting
// of instances, and a message appears when it is switched off but not when it is switched on
// again, so the message count stays at one.
TEST_F(EditCommandsTest, BrowseKindsAndInstanceOptions) {
    Open("\\pard text\\par");
    Run(4242);
    EXPECT_EQ(edit.options[CommandOption::BrowseObject], commands::BrowseKind::Table);
    edit.options[CommandOption::InstancesHighlight] = 1;
    Run(5800);
    EXPECT_EQ(edit.options[CommandOption::InstancesHighlight], 0);
    ASSERT_EQ(flow.messages.size(), 1u);
    Run(5800);
    EXPECT_EQ(edit.options[CommandOption::InstancesHighlight], 1);
    EXPECT_EQ(flow.messages.size(), 1u);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(EditCommandsTest, AutoMarkSkipsRowsWithAnEmptyCellAndReportsTheNewEntries) {
    editing::InstallFieldOperations();
    // The process id in the file name keeps test programs that run at the same time from
    // overwriting each other's list.
    const std::filesystem::path list =
        std::filesystem::temp_directory_path() / ("quillora-concordance-" + std::to_string(getpid()) + ".rtf");
    // The stream is a temporary that closes at the end of the statement, so the whole list is on
    // disk before the command opens it. The rows cover a plain pair, a blank second cell, an entry
    // with quotation marks, and a search word that appears a second time.
    std::ofstream(list) << "{\\rtf1\\ansi\\pard Words\\par"
                           "\\trowd\\cellx2000\\cellx4000\\intbl apple\\cell Fruit\\cell\\row"
                           "\\trowd\\cellx2000\\cellx4000\\intbl pear\\cell \\cell\\row"
                           "\\trowd\\cellx2000\\cellx4000\\intbl plum\\cell Plums \"x\"\\cell\\row"
                           "\\trowd\\cellx2000\\cellx4000\\intbl apple\\cell Other\\cell\\row\\pard\\par}";
    model::TDoc* doc = &Open("\\pard apple pear\\par\\pard apple plum\\par");
    edit.chosen = {Utf8ToWide(list.string())};
    Run(5303);
    // The file is removed before the first ASSERT, which would leave the test at once and the file
    // behind.
    std::filesystem::remove(list);
    ASSERT_EQ(flow.messages.size(), 1u);
    EXPECT_EQ(flow.messages[0], u"New entries added: 3");
    std::vector<std::u16string> entries;
    for (model::TField* entry : editing::CollectIndexEntryFields(*doc, false))
        entries.push_back(entry->instruction);
    // "apple" occurs in both paragraphs and gives Fruit twice, "plum" gives the third entry.
    // "pear" is skipped for its blank cell, and the second "apple" row adds nothing, so the first
    // row for a word wins. Quotation marks inside an entry are escaped with a backslash in the
    // instruction.
    EXPECT_EQ(entries, (std::vector<std::u16string>{u"XE \"Fruit\"", u"XE \"Fruit\"", u"XE \"Plums \\\"x\\\"\""}));
}

// A list document that can be read but holds no table must end in a message naming the chosen
// file, not in a report of zero entries.
TEST_F(EditCommandsTest, AutoMarkWithoutATwoColumnTableSaysSo) {
    const std::filesystem::path list =
        std::filesystem::temp_directory_path() / ("quillora-nolist-" + std::to_string(getpid()) + ".rtf");
    std::ofstream(list) << "{\\rtf1\\ansi\\pard no table\\par}";
    Open("\\pard apple\\par");
    edit.chosen = {Utf8ToWide(list.string())};
    Run(5303);
    std::filesystem::remove(list);
    ASSERT_EQ(flow.messages.size(), 1u);
    EXPECT_EQ(flow.messages[0], u"The \"" + edit.chosen[0] + u"\" document doesn't contain a two-column table.");
}

// The format copies of the paragraph and font executors, standing in with one change each.
void TypeOneLetter(const commands::ExecutionFrame& frame) {
    // Types "p" for 9040 and "f" for any other command of the two ranges it stands in for. Each
    // call leaves its own operation, so a command that runs both makes two steps that one undo has
    // to take back together.
    editing::TypeTextArguments args;
    args.text = frame.id == 9040 ? "p" : "f";
    frame.manager->GetCommandTargetDoc()->PerformOperation(editing::EditAction::TypeText, &args);
}

TEST_F(EditCommandsTest, StepsThatBelongTogetherUndoAsOne) {
    struct Case {
        const char* name;
        std::string body;
        int par, offset;
        CommandId id;
    };
    const Case cases[] = {
        {"page break in a table", "\\pard x\\par\\trowd\\cellx2000\\intbl AB\\cell\\row\\pard After\\par", 1, 1, 3002},
        {"page number field", "\\pard abc\\par", 0, 1, 3570},
        {"paste all formatting", "\\pard abc\\par", 0, 1, 3511},
    };
    const commands::CommandExecutor paragraphs = commands::SetRangeExecutor(9000, &TypeOneLetter);
    const commands::CommandExecutor fonts = commands::SetRangeExecutor(12000, &TypeOneLetter);
    // The format clipboard must be marked as filled, or pasting all formatting would have nothing
    // to paste. It is global, like the two executors, so all three are set back at the end of the
    // test.
    commands::FontFormatClipboard().filled = true;
    for (const Case& c : cases) {
        model::TDoc* doc = &Open(c.body);
        std::vector<std::u16string> before;
        for (int p = 0; p < doc->ParagraphCount(); ++p)
            before.push_back(Text(*doc, p));
        Cursor(*doc, c.par, c.offset);
        const int operations = editing::OperationCount(*doc);
        Run(c.id);
        EXPECT_GT(editing::OperationCount(*doc), operations) << c.name;
        // Either the number of paragraphs or the text of the paragraph with the cursor must differ
        // from before. Without this a command that did nothing would pass the undo check below.
        EXPECT_NE(doc->ParagraphCount() == static_cast<int>(before.size()) && Text(*doc, c.par) == before[c.par], true)
            << c.name;
        // A single undo has to restore every paragraph, however many operations were added. In the
        // table case that includes the split around the page break, in the formatting case both
        // typed letters.
        Run(3840);
        std::vector<std::u16string> after;
        for (int p = 0; p < doc->ParagraphCount(); ++p)
            after.push_back(Text(*doc, p));
        EXPECT_EQ(after, before) << c.name;
    }
    commands::FontFormatClipboard().filled = false;
    commands::SetRangeExecutor(9000, paragraphs);
    commands::SetRangeExecutor(12000, fonts);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(EditCommandsTest, DatesGoInAsDateOrTimeFieldsByTheLanguagesList) {
    editing::InstallFieldOperations();
    editing::InstallFieldUpdate();
    edit.options[CommandOption::DatesAsFields] = 1;
    struct Case {
        int lang, code;
    };
    // Both languages get the same list of patterns from the fake shell, so the field code differs
    // only through the language of the text: 31 for 1036 and 32 for 1033.
    for (const Case& c : {Case{1036, 31}, Case{1033, 32}}) {
        model::TDoc* doc = &Open("\\pard\\plain\\lang" + std::to_string(c.lang) + " texte\\par");
        Cursor(*doc, 0, 2);
        // The date commands count upwards with the index of the format: 4280 stands for index 20
        // and 4262, in the next test, for index 2, so both start from 4260.
        Run(4280);  // the format at index 20
        auto codes = [&] {
            editing::RebuildFieldIndex(*doc);
            std::vector<int> out;
            for (const editing::IndexedObject& object : editing::FieldIndexOf(*doc).objects)
                out.push_back(object.field->fieldCode);
            return out;
        };
        EXPECT_EQ(codes(), std::vector<int>{c.code}) << c.lang;
        EXPECT_EQ(flow.sounds.back(), 2460);
        Run(3840);
        EXPECT_TRUE(codes().empty()) << c.lang;
        EXPECT_EQ(Text(*doc, 0), u"texte");
    }
}

// A typed date is tagged with its own language even where the document types in another one,
// and keeps its parts together where that language's AutoCorrect asks for non-breaking spaces.
TEST_F(EditCommandsTest, ATypedDateTakesItsLanguageAndItsNonBreakingSpaces) {
    struct FrenchSpaces : commands::AutoCorrectPort {
        void AutoCorrectDocument(model::TDoc&) override {}
        void ShowOptions(std::uint16_t, const std::u16string&) override {}
        // The low ten bits of a Windows language id are the primary language, whatever the region.
        // 1036 is 0x40C and leaves 12, French; 1033 is 0x409 and leaves 9, so the English date
        // keeps its ordinary spaces.
        bool NonBreakingSpaces(std::uint16_t language) const override { return (language & 0x3FF) == 12; }
    } autoCorrect;
    commands::InstallAutoCorrectPort(&autoCorrect);
    for (const int lang : {1036, 1033}) {
        model::TDoc* doc = &Open("\\pard\\plain\\lang" + std::to_string(lang) + " x\\par");
        // 1031 differs from both languages of the loop. If the date were tagged with the
        // document's typing language, the check at offset 3 would find 1031, and the default
        // itself must come out unchanged.
        doc->defaultLanguage = 1031;
        Cursor(*doc, 0, 1);
        Run(4262);  // the date format at index 2
        const std::u16string date = Text(*doc, 0).substr(1);
        ASSERT_GT(date.size(), 5u) << lang;
        // The search starts at index 1, so a space directly behind the "x" does not count. From
        // there on an ordinary space may occur only in the English date, and a non-breaking one
        // only in the French.
        EXPECT_EQ(date.find(u' ', 1) == std::u16string::npos, lang == 1036) << lang;
        EXPECT_EQ(date.find(static_cast<char16_t>(model::CharCode::NonBreakingSpace)) != std::u16string::npos,
                  lang == 1036)
            << lang;
        EXPECT_EQ(doc->GetLanguageAt(0, 3), lang);
        EXPECT_EQ(doc->defaultLanguage, 1031);
    }
    commands::InstallAutoCorrectPort(nullptr);
}

// Setting 1 makes everything upper case, 4 capitalises each word and 3 only the very first
// character. As "13 december 2026" begins with a digit, setting 3 leaves it unchanged, so "monday"
// is needed to see its effect. The accented letter checks that capitalising a word does not
// disturb the characters after the first.
TEST(DateCaseTest, EachSettingChangesTheFormattedDate) {
    const std::pair<int, std::u16string> cases[] = {
        {0, u"13 december 2026"}, {1, u"13 DECEMBER 2026"}, {2, u"13 december 2026"},
        {3, u"13 december 2026"}, {4, u"13 December 2026"}};
    for (const auto& [setting, expected] : cases)
        EXPECT_EQ(commands::ApplyDateCase(u"13 december 2026", setting), expected) << setting;
    EXPECT_EQ(commands::ApplyDateCase(u"lundi 13 d\u00e9cembre", 4), u"Lundi 13 D\u00e9cembre");
    EXPECT_EQ(commands::ApplyDateCase(u"monday", 3), u"Monday");
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Rebuilds the index first, since a command or an undo may just have changed the fields. The index
// lists other objects too, such as note references, so only those of kind Field are returned, in
// the order of the index.
std::vector<int> FieldCodes(model::TDoc& doc) {
    editing::RebuildFieldIndex(doc);
    std::vector<int> out;
    for (const editing::IndexedObject& object : editing::FieldIndexOf(doc).objects)
        if (object.field->kind == model::FieldKind::Field)
            out.push_back(object.field->fieldCode);
    return out;
}

TEST_F(EditCommandsTest, FieldAndHyperlinkCommandsActOnTheSelectedObjects) {
    editing::InstallFieldOperations();
    model::TDoc* doc = &Open(kFields);
    const std::u16string text = Text(*doc, 0);
    const std::vector<int> all = FieldCodes(*doc);
    ASSERT_EQ(all.size(), 5u);
    // The selection ends before the paragraph mark, so it holds all five fields and nothing of the
    // next paragraph.
    Select(*doc, 0, 0, 0, doc->ParLength(0) - 1, 0);
    Run(4920);  // every field but the hyperlink becomes its text
    EXPECT_EQ(FieldCodes(*doc), std::vector<int>{model::FieldCode::Hyperlink});
    // Turning a field into text keeps the result it showed, so the paragraph reads the same
    // although four fields are gone. Undo must bring back the same codes in the same order.
    EXPECT_EQ(Text(*doc, 0), text);
    Run(3840);
    EXPECT_EQ(FieldCodes(*doc), all);

    Select(*doc, 0, 0, 0, doc->ParLength(0) - 1, 0);
    Run(4565);  // the hyperlink goes with its text, in one step
    EXPECT_EQ(FieldCodes(*doc).size(), 4u);
    EXPECT_EQ(Text(*doc, 0).find(u"link"), std::u16string::npos);
    Run(3840);
    EXPECT_EQ(Text(*doc, 0), text);
    EXPECT_EQ(FieldCodes(*doc), all);
}

// With the one-character reference mark selected, 5075 goes to the note and, run again, back to
// the mark. Command 5063 on the selected mark takes the note's text along with it, which the
// smaller footnote story shows.
TEST_F(EditCommandsTest, NoteCommandsSwitchAndDelete) {
    model::TDoc* doc = &Open(kTwoNotes);
    Cursor(*doc, 0, 0);
    Run(5068);  // onto the first reference
    const model::DocPosition reference = doc->cursor;
    Select(*doc, reference.paragraph, reference.offset, 0, reference.offset + 1, reference.paragraph);
    Run(5075);
    EXPECT_EQ(doc->GetStoryOfParagraph(doc->cursor.paragraph), model::Story::Footnotes);
    Run(5075);
    EXPECT_EQ(doc->cursor.paragraph, reference.paragraph);
    EXPECT_EQ(doc->cursor.offset, reference.offset);
    const int notes = doc->StoryCount(model::Story::Footnotes);
    // The selection is set again because the jumps to the note and back have moved the cursor away
    // from it.
    Select(*doc, reference.paragraph, reference.offset, 0, reference.offset + 1, reference.paragraph);
    Run(5063);
    EXPECT_LT(doc->StoryCount(model::Story::Footnotes), notes);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Sixty words are enough to wrap over several lines in the test window, which the tests on
// laid-out lines need. The text ends with a space before the paragraph mark.
std::string LongParagraph() {
    std::string text = "\\pard ";
    for (int i = 0; i < 60; ++i)
        text += "word" + std::to_string(i) + " ";
    return text + "\\par";
}

TEST_F(EditCommandsTest, SelectCurrentLineTakesTheLaidOutLineAndAppliesTheMouseTool) {
    model::TDoc* doc = &Open(LongParagraph());
    const std::u16string text = Text(*doc, 0);
    Cursor(*doc, 0, 0);
    edit.mouseMode = commands::MouseMode::FormatBrush;
    Run(3780);
    ASSERT_TRUE(doc->HasSelection());
    const int lineEnd = doc->selection->GetRange(0).end.offset;
    EXPECT_GT(lineEnd, 5);
    // A line end short of the text's end proves that the paragraph really wrapped; otherwise the
    // command might have selected the whole paragraph and still look right.
    EXPECT_LT(lineEnd, static_cast<int>(text.size()));
    EXPECT_EQ(ObjectCommands(), std::vector<CommandId>{15550});  // the Format Brush applies itself
    // The mouse tool is put back so that the second selection does not run the Format Brush again.
    edit.mouseMode = 0;
    // The offset where a line ends is also where the next begins, so the cursor goes one character
    // further to stand in the second line without doubt.
    Cursor(*doc, 0, lineEnd + 1);
    Run(3780);  // the second line starts where the first ended
    ASSERT_TRUE(doc->HasSelection());
    EXPECT_EQ(doc->selection->GetRange(0).start.offset, lineEnd);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(EditCommandsTest, DuplicateAndSpecialCharactersTypeIntoTheText) {
    model::TDoc* doc = &Open("\\pard abc def\\par");
    Select(*doc, 0, 0, 0, 3, 0);
    Run(3500);
    const std::u16string duplicated = Text(*doc, 0);
    // The copy goes directly behind the selection. The test requires the original in front, a
    // second "abc" after it and the unchanged " def" at the end, and leaves open how the copies
    // are spaced.
    EXPECT_EQ(duplicated.substr(0, 3), u"abc");
    EXPECT_NE(duplicated.find(u"abc", 3), std::u16string::npos) << std::string(duplicated.begin(), duplicated.end());
    EXPECT_EQ(duplicated.substr(duplicated.size() - 4), u" def");
    Run(3840);
    EXPECT_EQ(Text(*doc, 0), u"abc def");

    Cursor(*doc, 0, 3);
    Run(3004);
    EXPECT_EQ(Text(*doc, 0), u"abc\u00a9 def");
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(EditCommandsTest, NextPageStopsOnTheLastPageAndPreviousOnTheFirst) {
    model::TDoc* doc = &Open("\\pard one\\par\\page\\pard two\\par\\page\\pard three\\par");
    edit.options[CommandOption::BrowseObject] = commands::BrowseKind::Page;
    // Works on a copy of the cursor, because EnsurePositionLaidOut fills in the page of the
    // position it gets. Pages count from 0.
    auto page = [&] {
        model::DocPosition at = doc->cursor;
        doc->EnsurePositionLaidOut(at, false);
        return at.page;
    };
    Cursor(*doc, 0, 1);
    ASSERT_EQ(page(), 0);
    std::vector<int> pages;
    for (CommandId id : {4226, 4226, 4226, 4225, 4225, 4225}) {
        Run(id);
        pages.push_back(page());
    }
    // From page 0 the steps forward give 1, 2 and again 2, the steps back 1, 0 and again 0:
    // browsing stops at either end and does not wrap round.
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 2, 1, 0, 0}));
}

// The page keys of Whole Pages, Two Pages and Print Preview turn pages through Previous and Next
// with the page kind given for the one step; the user's browse object stays as it was.
TEST_F(EditCommandsTest, PreviousAndNextGivenAKindBrowseByItOnce) {
    model::TDoc* doc = &Open("\\pard one\\par\\page\\pard two\\par\\page\\pard three\\par");
    edit.options[CommandOption::BrowseObject] = commands::BrowseKind::Heading;
    Cursor(*doc, 0, 1);
    std::int32_t kind = commands::BrowseKind::Page;
    // The kind travels as a pointer to a local value and applies to this one call. The option is
    // set to Heading, and the text has no headings, so landing on page 1 shows that the parameter
    // was used.
    Manager().ExecuteCommandWithParam(4226, &kind);
    model::DocPosition at = doc->cursor;
    doc->EnsurePositionLaidOut(at, false);
    EXPECT_EQ(at.page, 1);
    EXPECT_EQ(edit.options[CommandOption::BrowseObject], commands::BrowseKind::Heading);
}

// The page browsed to shows its top edge 10 pixels below the window's top, whatever the caret
// scrolling would choose; Shift held extends the selection to it.
TEST_F(EditCommandsTest, BrowsingByPageShowsThePageTopAndShiftExtendsTheSelection) {
    model::TDoc* doc = &Open("\\pard one\\par\\page\\pard two\\par\\page\\pard three\\par\\page\\pard four\\par");
    edit.options[CommandOption::BrowseObject] = commands::BrowseKind::Page;
    // Takes the page's top edge from the layout, so the expected scroll position follows from the
    // page sizes and no pixel number has to be written down.
    auto pageTop = [&](int page) { return doc->pages.GetAs<layout::TPage>(page)->ScreenBounds.top; };
    auto pageOf = [&](model::DocPosition at) {
        doc->EnsurePositionLaidOut(at, false);
        return at.page;
    };
    Cursor(*doc, 0, 1);
    Run(4226);
    EXPECT_EQ(doc->scroll.y, pageTop(1) - 10);
    EXPECT_EQ(pageOf(doc->cursor), 1);
    EXPECT_FALSE(doc->HasSelection());
    Run(4226);
    EXPECT_EQ(doc->scroll.y, pageTop(2) - 10);
    Run(4225);
    EXPECT_EQ(doc->scroll.y, pageTop(1) - 10);
    // Remembered as the place where the extended selection has to start.
    const model::DocPosition onPage1 = doc->cursor;

    // Shift is released right after the command, so it is held for this one step alone. The step
    // goes from page 1 to page 2, with the selection starting at the old cursor and the cursor at
    // its far end.
    gui.KeyDown(VK_SHIFT);
    Run(4226);
    gui.KeyUp(VK_SHIFT);
    ASSERT_TRUE(doc->HasSelection());
    const model::DocRange& r = doc->selection->GetRange(0);
    EXPECT_EQ(std::pair(r.start.paragraph, r.start.offset), std::pair(onPage1.paragraph, onPage1.offset));
    EXPECT_EQ(pageOf(doc->cursor), 2);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(EditCommandsTest, NextGraphicFromASelectedFloatingShapeTakesTheNextOneOfItsParagraph) {
    const std::string png = picture_fixtures::Hex(picture_fixtures::PngBytes(2, 2));
    // Paragraph 0 reads "a", "b", a picture, "c", with a floating shape anchored after "a" that
    // takes up no character; the inline picture is therefore at offset 2. Paragraph 1 has its
    // picture at offset 1.
    model::TDoc* doc = &Open(
        "\\pard a{\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright400\\shpbottom500\\shpwr3"
        "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + png + "}}}}}b{\\pict\\pngblip " + png +
        "}c\\par\\pard d{\\pict\\pngblip " + png + "}e\\par");
    edit.options[CommandOption::BrowseObject] = commands::BrowseKind::Graphic;
    std::uint32_t floating = 0;
    // The list of shapes can hold inline pictures too, so the floating one is recognised by its
    // wrap mode. The lookup result is checked for null before it is used.
    for (int i = 0; i < doc->shapes.Count(); ++i) {
        const auto handle = static_cast<std::uint32_t>(doc->shapes.GetInt(i));
        const auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
        if (shape && shape->Props().wrapMode != model::wmInline)
            floating = handle;
    }
    ASSERT_NE(floating, 0u);
    Cursor(*doc, 0, 0);
    doc->selectedShapes = {floating};
    // Gives paragraph, start offset and length, so {0, 2, 1} means that exactly the one picture
    // character at offset 2 of paragraph 0 is selected.
    auto selected = [&] {
        const model::DocRange& r = doc->selection->GetRange(0);
        return std::vector<int>{r.start.paragraph, r.start.offset, r.end.offset - r.start.offset};
    };
    Run(4226);
    EXPECT_EQ(selected(), (std::vector<int>{0, 2, 1}));
    // Moving on to an inline picture selects text and must drop the shape selection, so that the
    // two kinds of selection do not exist side by side.
    EXPECT_TRUE(doc->selectedShapes.empty());
    Run(4226);
    EXPECT_EQ(selected(), (std::vector<int>{1, 1, 1}));
    Run(4226);  // none after it: it stays
    EXPECT_EQ(selected(), (std::vector<int>{1, 1, 1}));
    Run(4225);
    EXPECT_EQ(selected(), (std::vector<int>{0, 2, 1}));
    Run(4225);  // the floating shape anchored in the paragraph
    EXPECT_EQ(doc->selectedShapes.size(), 1u);
}

// A floating shape has no character that the caret could scroll to. Starting from an unscrolled
// window, the command has to scroll down to the third page for it by itself.
TEST_F(EditCommandsTest, NextGraphicScrollsAFloatingShapeOnALaterPageIntoView) {
    const std::string png = picture_fixtures::Hex(picture_fixtures::PngBytes(2, 2));
    model::TDoc* doc = &Open(
        "\\pard a\\par\\page\\pard b\\par\\page\\pard c{\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright400"
        "\\shpbottom500\\shpwr3{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + png +
        "}}}}}d\\par");
    edit.options[CommandOption::BrowseObject] = commands::BrowseKind::Graphic;
    Cursor(*doc, 0, 0);
    ASSERT_EQ(doc->scroll.y, 0);
    Run(4226);
    ASSERT_EQ(doc->selectedShapes.size(), 1u);
    EXPECT_GT(doc->scroll.y, 0);
    // The cursor stands at the anchor's paragraph ("c", after two page breaks) with its page known.
    model::DocPosition anchor{doc->cursor.paragraph, 0};
    // The anchor's page is worked out afresh and compared with the page stored in the cursor. A
    // cursor that was moved without its page would still hold 0, which the last check rules out.
    ASSERT_TRUE(doc->EnsurePositionLaidOut(anchor, false));
    EXPECT_EQ(doc->cursor.paragraph, 2);
    EXPECT_EQ(doc->cursor.page, anchor.page);
    EXPECT_GT(doc->cursor.page, 0);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Command 5350 locks the selection when nothing is locked and releases everything when something
// is, whatever is selected. Command 5351 only adds: first "one", then "three" at offsets 8 to 13.
TEST_F(EditCommandsTest, LockSelectionLocksThenUnlocksEverything) {
    model::TDoc* doc = &Open("\\pard one two three\\par");
    auto locked = [&] {
        editing::RebuildFieldIndex(*doc);
        return editing::FieldIndexOf(*doc).lockedRanges.size();
    };
    Select(*doc, 0, 0, 0, 3, 0);
    Run(5350);
    EXPECT_EQ(locked(), 1u);
    Select(*doc, 0, 8, 0, 13, 0);
    Run(5351);
    EXPECT_EQ(locked(), 2u);
    // Include has nothing to add while every selected range is locked already.
    Select(*doc, 0, 8, 0, 13, 0);
    EXPECT_FALSE(Enabled(5351));
    // The check made just before stores why the command is disabled; 102 is the reason for a
    // selection that is locked already.
    EXPECT_EQ(Manager().LastReason(), 102);
    Run(5350);
    EXPECT_EQ(locked(), 0u);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(EditCommandsTest, DeletingInsideALongParagraphOnScreenKeepsItsLinesWhole) {
    model::TDoc* doc = &Open(LongParagraph());
    const std::u16string before = Text(*doc, 0);
    Select(*doc, 0, 10, 0, 200, 0);
    Run(3200);  // Delete over a selection spanning lines
    // The selection from 10 to 200 removes 190 characters. The single Delete at 20 then works on
    // the shortened, newly wrapped paragraph and makes it 191 in all.
    EXPECT_EQ(Text(*doc, 0).size(), before.size() - 190);
    Cursor(*doc, 0, 20);
    Run(3200);
    EXPECT_EQ(Text(*doc, 0).size(), before.size() - 191);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// A clipboard holding one text, as the clipboard manager offers it to paste.
class TextClipboard : public editing::PasteClipboard {
public:
    explicit TextClipboard(std::string text) : text_(std::move(text)) {}
    bool Open(int) override { return true; }
    void Close() override {}
    int ContentKind() override { return editing::ClipContent::Text; }
    std::vector<std::uint32_t> Formats() override { return {editing::ClipFormat::Text}; }
    std::uint32_t NamedFormat(std::string_view) override { return 0; }
    // Notes every format it is asked for, also those it refuses, so a test can check which format
    // a paste ended up with. The data is filled in even then, and only the result tells the caller
    // that it must not be used.
    bool GetData(std::uint32_t format, std::string& data) override {
        asked.push_back(format);
        data = text_;
        return format == editing::ClipFormat::Text;
    }
    std::vector<std::u16string> Files() override { return {}; }
    bool HistoryItem(std::uint32_t&, std::string&) override { return false; }
    std::vector<std::uint32_t> asked;

private:
    std::string text_;
};

// A chosen format of 0 plays the cancelled dialog. The counter shows that the dialog did open,
// which the document cannot show after a cancel.
class PasteSpecialDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    bool PasteSpecial(model::TDoc&, std::uint32_t& format) override {
        ++runs;
        format = chosen;
        return chosen != 0;
    }
    std::uint32_t chosen = 0;
    int runs = 0;
};

class PasteCommandsTest : public EditCommandsTest {
protected:
    // Installs the transfer and the paste routine but no clipboard, so that a test can watch the
    // commands change from pending to available when it sets one.
    void SetUp() override {
        EditCommandsTest::SetUp();
        files::InstallPasteTransfer();
        editing::InstallPaste();
    }
    // The clipboard is a member of this fixture, so the global pointer to it is cleared before the
    // fixture goes away. Clearing the dialogs port here also covers a test that left early through
    // an ASSERT.
    void TearDown() override {
        editing::SetPasteClipboard(nullptr);
        editing::SetPasteTransfer(nullptr);
        commands::InstallDialogsPort(nullptr);
        EditCommandsTest::TearDown();
    }
    TextClipboard clipboard{"XY"};
};

TEST_F(PasteCommandsTest, PasteInsertsTheClipboardAsOneUndoStepOnceThereIsAClipboard) {
    model::TDoc* doc = &Open("\\pard abc\\par");
    EXPECT_TRUE(commands::IsPendingCommand(3360));
    editing::SetPasteClipboard(&clipboard);
    EXPECT_FALSE(commands::IsPendingCommand(3360));
    EXPECT_FALSE(commands::IsPendingCommand(3384));
    Cursor(*doc, 0, 1);
    Run(3360);
    // The pasted word gets a space on each side here. At the end of the paragraph, as in the Paste
    // Special test, it gets only the one in front.
    EXPECT_EQ(Text(*doc, 0), u"a XY bc");  // spaced as a whole word
    EXPECT_EQ(flow.sounds.back(), 2340);
    Run(3840);
    // The added spaces belong to the same step as the text, so one undo leaves none of them
    // behind.
    EXPECT_EQ(Text(*doc, 0), u"abc");
}

TEST_F(PasteCommandsTest, PasteSpecialPastesTheChosenFormatWithItsSoundAndNothingWhenCancelled) {
    PasteSpecialDialogs dialogs;
    editing::SetPasteClipboard(&clipboard);
    model::TDoc* doc = &Open("\\pard abc\\par");
    EXPECT_TRUE(commands::IsPendingCommand(3400));  // no Paste Special dialog yet
    commands::InstallDialogsPort(&dialogs);
    EXPECT_FALSE(commands::IsPendingCommand(3400));
    Cursor(*doc, 0, 3);
    // Counting from here allows the test to see both that the cancelled run adds no sound and that
    // the real one adds exactly one.
    const std::size_t sounds = flow.sounds.size();
    Run(3400);  // cancelled
    EXPECT_EQ(dialogs.runs, 1);
    EXPECT_EQ(Text(*doc, 0), u"abc");
    EXPECT_EQ(flow.sounds.size(), sounds) << "a cancelled Paste Special is silent";
    dialogs.chosen = editing::ClipFormat::Text;
    Run(3400);
    EXPECT_EQ(Text(*doc, 0), u"abc XY");
    ASSERT_EQ(flow.sounds.size(), sounds + 1);
    EXPECT_EQ(flow.sounds.back(), 2340) << "the paste's sound, once";
    // The last content asked for is the chosen format; the text's locale is asked after it.
    std::vector<std::uint32_t> content;
    for (std::uint32_t format : clipboard.asked)
        if (format != editing::ClipFormat::Locale)
            content.push_back(format);
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(content.back(), editing::ClipFormat::Text);
}

// --- notes, last edit, hyphenation ---------------------------------------------------------------

class NoteCommandsTest : public EditCommandsTest {
protected:
    void SetUp() override {
        EditCommandsTest::SetUp();
        editing::InstallSectionNoteEditing();
    }
    // Counts the note references of one kind in a fresh index. Footnotes and endnotes are the same
    // kind of object there and differ only in the endnote field.
    static int References(model::TDoc& doc, bool endnotes) {
        editing::RebuildFieldIndex(doc);
        int count = 0;
        for (const editing::IndexedObject& object : editing::FieldIndexOf(doc).objects)
            if (object.field->kind == model::FieldKind::NoteReference && (object.field->endnote != 0) == endnotes)
                ++count;
        return count;
    }
};

TEST_F(NoteCommandsTest, InsertFootnoteAddsANoteAndFromInsideANoteGoesBackToItsReference) {
    model::TDoc* doc = &Open("\\pard abc\\par");
    Cursor(*doc, 0, 2);
    // The note's mark goes in at offset 2 and takes one character, so the end of the mark, to
    // which the second run returns, is offset 3.
    Run(5051);
    EXPECT_EQ(References(*doc, false), 1);
    EXPECT_EQ(doc->GetStoryOfParagraph(doc->cursor.paragraph), model::Story::Footnotes);
    const int operations = editing::OperationCount(*doc);
    Run(5051);  // inside the note: back to the end of its mark, no second note
    EXPECT_EQ(References(*doc, false), 1);
    // The second run only moves the cursor. An unchanged operation count proves that nothing was
    // inserted and removed again either.
    EXPECT_EQ(editing::OperationCount(*doc), operations);
    EXPECT_EQ(doc->cursor.paragraph, 0);
    EXPECT_EQ(doc->cursor.offset, 3);
    Run(5052);
    EXPECT_EQ(References(*doc, true), 1);
    Run(3840);
    EXPECT_EQ(References(*doc, true), 0);
}

TEST_F(NoteCommandsTest, ConvertCommandsChangeTheSelectedNotesKind) {
    model::TDoc* doc = &Open(kTwoNotes);
    Select(*doc, 0, 0, 0, doc->ParLength(0) - 1, 0);
    Run(5058);  // both footnotes become endnotes
    EXPECT_EQ(References(*doc, false), 0);
    EXPECT_EQ(References(*doc, true), 2);
    // Offsets 0 to 2 hold the "a" and the first mark, so one of the two endnotes is turned back
    // and the other must stay as it is.
    Select(*doc, 0, 0, 0, 2, 0);  // the first reference only
    Run(5059);
    EXPECT_EQ(References(*doc, false), 1);
    EXPECT_EQ(References(*doc, true), 1);
    // Commands 5050 and 5074 open a dialog and stay pending as long as no dialogs port is
    // installed; 5057 does without one.
    EXPECT_TRUE(commands::IsPendingCommand(5050));
    EXPECT_TRUE(commands::IsPendingCommand(5074));
    EXPECT_FALSE(commands::IsPendingCommand(5057));
}

TEST_F(EditCommandsTest, NavigateAmongRecentLocationsGoesBackToTheLastEdit) {
    // The list of edit positions is global. It is cleared before the test so that no older
    // position is found, and after it so that no position of this document is left for others.
    editing::ClearEditPositions();
    model::TDoc* doc = &Open("\\pard one\\par\\pard two\\par\\pard three\\par");
    Cursor(*doc, 1, 3);
    editing::RecordEditPosition(*doc, model::DocPosition{1, 3});
    Cursor(*doc, 2, 0);
    Run(3820);
    EXPECT_EQ(doc->cursor.paragraph, 1);
    EXPECT_EQ(doc->cursor.offset, 3);
    editing::ClearEditPositions();
}

TEST_F(EditCommandsTest, ToggleAutomaticHyphenationInvertsTheDocumentsSettingAndUndoes) {
    editing::InstallSymbolsAndEnvelopes();
    model::TDoc* doc = &Open("\\pard abc\\par");
    // 500 differs from the 360 that a new document has, so a toggle that also wrote back default
    // hyphenation options would be noticed.
    doc->hyphenationZone = 500;
    // The toggle works on the document alone, while 870 needs the options dialog of the proofing
    // port, which is not installed here.
    EXPECT_FALSE(commands::IsPendingCommand(875));
    EXPECT_TRUE(commands::IsPendingCommand(870));
    Run(875);
    EXPECT_EQ(doc->autoHyphenation, 1);
    EXPECT_EQ(doc->hyphenationZone, 500);
    Run(3840);
    EXPECT_EQ(doc->autoHyphenation, 0);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// --- hyperlinks, tables of contents, indexes --------------------------------------------------------

TEST_F(EditCommandsTest, OpenFollowsTheLinkAndBackAndForwardWalkItsHistory) {
    editing::InstallHyperlinks();
    model::TDoc* doc = &Open(
        "\\pard {\\field{\\*\\fldinst HYPERLINK \\\\l \"here\"}{\\fldrslt go}} x\\par"
        "\\pard y {\\*\\bkmkstart here}b{\\*\\bkmkend here}\\par");
    // Back is disabled while no link has been followed. Following one fills the history, going
    // back makes Forward available, and each of the two then returns to its own end of the jump.
    EXPECT_FALSE(Enabled(4546));
    Cursor(*doc, 0, 1);
    Run(4545);
    EXPECT_EQ(doc->cursor.paragraph, 1);
    EXPECT_TRUE(Enabled(4546));
    EXPECT_FALSE(Enabled(4547));
    Run(4546);
    EXPECT_EQ(doc->cursor.paragraph, 0);
    EXPECT_TRUE(Enabled(4547));
    Run(4547);
    EXPECT_EQ(doc->cursor.paragraph, 1);
}

TEST_F(EditCommandsTest, DisplayUrlsIsOfferedOnlyForALinkShowingOtherText) {
    editing::InstallHyperlinks();
    model::TDoc* doc = &Open(
        "\\pard {\\field{\\*\\fldinst HYPERLINK \"http://a.org/\"}{\\fldrslt click}} x "
        "{\\field{\\*\\fldinst HYPERLINK \"http://b.org/\"}{\\fldrslt http://b.org/}}\\par");
    Cursor(*doc, 0, 2);
    ASSERT_TRUE(Enabled(4561));
    Run(4561);
    // The first link's text is replaced by its address. It is then 13 characters long, so with the
    // three characters between them the second link begins at offset 16, and offset 20 used below
    // lies inside it.
    EXPECT_EQ(Text(*doc, 0), u"http://a.org/ x http://b.org/");
    Cursor(*doc, 0, 2);
    EXPECT_FALSE(Enabled(4561));
    // Reason 35 is given for both links now: the first one shows its address since the command
    // ran, the second one did from the start.
    EXPECT_EQ(Manager().LastReason(), 35);
    Cursor(*doc, 0, 20);
    EXPECT_FALSE(Enabled(4561));
    EXPECT_EQ(Manager().LastReason(), 35);
}

TEST_F(EditCommandsTest, IndexFieldCommandsSelectDeactivateAndDeleteTheIndex) {
    const std::string body =
        "\\pard a {\\field{\\*\\fldinst INDEX}{\\fldrslt apple 1}} z\\par";
    // Adds up the comparison results, true counting as 1, so this gives the number of fields with
    // the code for INDEX after a rebuild of the index.
    auto indexes = [](model::TDoc& doc) {
        editing::RebuildFieldIndex(doc);
        int count = 0;
        for (const editing::IndexedObject& object : editing::FieldIndexOf(doc).objects)
            count += object.field->fieldCode == 8;  // INDEX
        return count;
    };
    model::TDoc* doc = &Open(body);
    // "a " takes offsets 0 and 1, so offset 4 lies within the result "apple 1", which the command
    // has to find from a bare cursor.
    Cursor(*doc, 0, 4);
    ASSERT_TRUE(Enabled(5332));
    Run(5332);
    std::u16string selected;
    doc->GetRangeTextW(doc->selection->GetRange(0), 0, selected);
    EXPECT_EQ(selected, u"apple 1");
    Run(5334);  // deactivate: the text stays
    EXPECT_EQ(indexes(*doc), 0);
    EXPECT_EQ(Text(*doc, 0), u"a apple 1 z");
    doc = &Open(body);
    Cursor(*doc, 0, 4);
    Run(5335);  // delete: the text goes too
    EXPECT_EQ(indexes(*doc), 0);
    // Both spaces around the field belong to the surrounding text and stay, which is why two of
    // them stand side by side.
    EXPECT_EQ(Text(*doc, 0), u"a  z");
    Run(3840);
    EXPECT_EQ(indexes(*doc), 1);
}

TEST_F(EditCommandsTest, TableOfContentsCommandsBuildRebuildAndDeleteTheTable) {
    editing::InstallTableOfContents();
    model::TDoc* doc = &Open("{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}"
                             "\\pard\\s1 Alpha\\par\\pard\\s0 body\\par\\pard\\s1 Beta\\par");
    const int count = doc->ParagraphCount();
    Cursor(*doc, 0, 0);
    ASSERT_TRUE(Enabled(4600));
    Run(4600);  // no dialog yet: the remembered options
    // Four paragraphs are added: the title, one entry for each of the two headings, and an empty
    // paragraph. The body paragraph has no heading style and gets no entry.
    ASSERT_EQ(doc->ParagraphCount(), count + 4);
    EXPECT_EQ(Text(*doc, 0), u"Table Of Contents");
    EXPECT_EQ(Text(*doc, 1), u"Alpha\t1");
    EXPECT_EQ(Text(*doc, 2), u"Beta\t1");
    EXPECT_EQ(Text(*doc, 3), u"");
    EXPECT_EQ(Text(*doc, 4), u"Alpha");
    // The laid-out tab before the page number keeps its stop in the tag; the file keeps the tab.
    EXPECT_NE(files::WriteRtfToString(*doc).find("Alpha\\tab"), std::string::npos);

    Cursor(*doc, 1, 2);
    ASSERT_TRUE(Enabled(4620));
    Run(4620);  // rebuilt in place
    // An unchanged count shows that the rebuilt table replaced the old one; a second table would
    // have added another four paragraphs.
    EXPECT_EQ(doc->ParagraphCount(), count + 4);
    EXPECT_EQ(Text(*doc, 1), u"Alpha\t1");

    Cursor(*doc, 1, 2);
    ASSERT_TRUE(Enabled(4655));
    Run(4655);
    EXPECT_EQ(editing::FindField(*doc, {0, 0}, nullptr, model::DocObjectKind::Field, editing::kTocFieldCode), nullptr);
    EXPECT_EQ(Text(*doc, 0), u"");
    Run(3840);  // one undo brings the whole table back
    EXPECT_EQ(Text(*doc, 1), u"Alpha\t1");
    // After the undo the field itself must be found again at the first entry, not only the text of
    // the entries.
    EXPECT_NE(editing::FindField(*doc, {1, 1}, nullptr, model::DocObjectKind::Field, editing::kTocFieldCode), nullptr);
}

TEST_F(EditCommandsTest, NewIndexOffersToModifyTheIndexTheDocumentHas) {
    editing::InstallIndexBuilding();
    const struct {
        int answer;
        int indexes;
    } cases[] = {{files::FlowAnswer::Yes, 1}, {files::FlowAnswer::No, 2}, {files::FlowAnswer::Cancel, 1}};
    // With Yes the existing index in paragraph 1 is rebuilt and remains the only one. With No a
    // second one is added at the cursor in paragraph 2. With Cancel nothing changes and the cursor
    // stays in paragraph 2.
    for (const auto& c : cases) {
        model::TDoc* doc = &Open("\\pard apple{\\field{\\*\\fldinst XE \"apple\"}{\\fldrslt }}\\par"
                                 "\\pard {\\field{\\*\\fldinst INDEX}{\\fldrslt old}}\\par\\pard end\\par");
        Cursor(*doc, 2, 0);
        flow.answer = c.answer;
        flow.messages.clear();
        Run(5295);
        ASSERT_EQ(flow.messages.size(), 1u) << c.answer;
        EXPECT_NE(flow.messages[0].find(u"already contains an index"), std::u16string::npos);
        editing::RebuildFieldIndex(*doc);
        int indexes = 0;
        for (const editing::IndexedObject& object : editing::FieldIndexOf(*doc).objects)
            indexes += object.field->fieldCode == 8;
        EXPECT_EQ(indexes, c.indexes) << c.answer;
        if (c.answer == files::FlowAnswer::Cancel)
            EXPECT_EQ(doc->cursor.paragraph, 2);
        else
            EXPECT_EQ(Text(*doc, c.answer == files::FlowAnswer::Yes ? 1 : 2), u"apple, 1") << c.answer;
    }
    flow.answer = files::FlowAnswer::Ok;
}

TEST_F(EditCommandsTest, NewIndexReadsThePagesOfAFreshLayout) {
    editing::InstallIndexBuilding();
    model::TDoc* doc = &Open("\\pard a\\par\\page\\pard pear{\\field{\\*\\fldinst XE \"pear\"}{\\fldrslt }}\\par"
                             "\\pard end\\par");
    // The entry stands behind one page break, so its number is 2. With the layout reset, the
    // command has to lay the document out before it collects the numbers.
    doc->ResetPageLayout();
    Cursor(*doc, 2, 0);
    Run(5295);
    EXPECT_EQ(Text(*doc, 2), u"pear, 2");
}

TEST_F(EditCommandsTest, UpdatePageNumbersOnlyRefreshesThePageReferencesOfTheTable) {
    model::TDoc* doc = &Open(
        "\\pard {\\field{\\*\\fldinst TOC \\\\o}{\\fldrslt Part {\\field{\\*\\fldinst PAGEREF here}{\\fldrslt 9}}}}\\par"
        "\\page\\pard {\\*\\bkmkstart here}b{\\*\\bkmkend here}\\par");
    doc->ResetPageLayout();
    Cursor(*doc, 0, 1);
    ASSERT_TRUE(Enabled(4630));
    Run(4630);
    // Only the nested page reference changes, from 9 to 2. A full rebuild would have dropped
    // "Part", because the document has no heading that could produce it.
    EXPECT_EQ(Text(*doc, 0), u"Part 2");
    // A table built without page numbers has nothing to update.
    doc = &Open("\\pard {\\field{\\*\\fldinst TOC \\\\o \\\\n}{\\fldrslt Part}}\\par");
    Cursor(*doc, 0, 1);
    // The \n switch leaves page numbers out of the table. Rebuilding is still possible, updating
    // the numbers is not, and reason 58 says so.
    EXPECT_TRUE(Enabled(4620));
    EXPECT_FALSE(Enabled(4630));
    EXPECT_EQ(Manager().LastReason(), 58);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(EditCommandsTest, TypedBreaksPlayTheKeystrokeSoundOnlyWhenItIsOn) {
    const struct {
        bool on;
        CommandId id;
        bool plays;
    } cases[] = {{false, 3000, false}, {true, 3000, true}, {true, 3081, true}, {true, 3004, false}};
    // Enter and the section break count as typed keys, the special character 3004 does not. The
    // sound 12400 is counted over the whole list, since a command may play other sounds besides.
    for (const auto& c : cases) {
        edit.keystrokes = c.on;
        model::TDoc* doc = &Open("\\pard abc\\par");
        Cursor(*doc, 0, 1);
        flow.sounds.clear();
        Run(c.id);
        EXPECT_EQ(std::count(flow.sounds.begin(), flow.sounds.end(), 12400), c.plays ? 1 : 0) << c.id;
    }
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// The answer stands for the button: 0 cancels, 1 inserts one entry, 8 marks all occurrences. The
// instruction is recorded but not changed, so the commands continue with what they proposed
// themselves.
class IndexEntryDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    int IndexEntry(model::TDoc&, const std::u16string& text, std::u16string& instruction) override {
        texts.push_back(text);
        instructions.push_back(instruction);
        return answer;
    }
    int answer = 0;
    std::vector<std::u16string> texts, instructions;
};

TEST_F(EditCommandsTest, NewIndexEntryInsertsTheEntryOrMarksEveryOccurrence) {
    IndexEntryDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    auto entries = [](model::TDoc& doc) {
        std::vector<std::u16string> out;
        for (model::TField* entry : editing::CollectIndexEntryFields(doc, false))
            out.push_back(entry->instruction);
        return out;
    };
    // The entries mark the first occurrence of each paragraph.
    model::TDoc* doc = &Open("\\pard say \\'93pear\\'94\\par\\pard a pear\\par\\pard pear b\\par");
    Select(*doc, 0, 3, 0, 10, 0);  // " “pear”" with its leading space
    Run(5300);  // cancelled
    EXPECT_TRUE(entries(*doc).empty());
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.texts[0], u"\u201cpear\u201d");
    // Without a selection the word around the cursor is proposed. The quotation marks of the first
    // case do not appear here, as this "pear" has none.
    Cursor(*doc, 1, 3);  // in the second "pear"
    dialogs.answer = 8;
    Run(5300);
    EXPECT_EQ(dialogs.instructions.back(), u"XE \"pear\"");
    // Marking all occurrences gives one entry in each of the three paragraphs, the quoted "pear"
    // included, and the message states the same number.
    EXPECT_EQ(entries(*doc).size(), 3u);
    ASSERT_FALSE(flow.messages.empty());
    EXPECT_EQ(flow.messages.back(), u"New entries added: 3");
    // A selection over two paragraphs proposes nothing, not the word at the caret.
    dialogs.answer = 0;
    Select(*doc, 1, 2, 0, 3, 2);
    Run(5300);
    EXPECT_EQ(dialogs.texts.back(), u"");
    EXPECT_EQ(dialogs.instructions.back(), u"XE \"\"");
    doc = &Open("\\pard a \\\\b\\par");
    // The selection takes the backslash and the "b". A backslash has a meaning of its own in a
    // field instruction, so the entry must contain it doubled.
    Select(*doc, 0, 2, 0, 4, 0);
    dialogs.answer = 1;
    Run(5301);
    EXPECT_EQ(entries(*doc), std::vector<std::u16string>{u"XE \"\\\\b\""});
    commands::InstallDialogsPort(nullptr);
    EXPECT_TRUE(commands::IsPendingCommand(5300));
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(EditCommandsTest, InsertFileInsertsEachChosenDocumentOrOnlyTheFirstIntoSeveralRanges) {
    model::TDoc* doc = &Open("\\pard one two\\par");
    Run(3620);  // the dialog cancelled
    EXPECT_TRUE(edit.inserted.empty());
    EXPECT_EQ(edit.openFlowsEnded, 0);
    edit.chosen = {u"/tmp/a.rtf", u"/tmp/b.txt"};
    Run(3620);
    EXPECT_EQ(edit.inserted, (std::vector<EditShell::Insertion>{{u"/tmp/a.rtf", 0, 0}, {u"/tmp/b.txt", 0, 0}}));
    // Ending the open flow happens once for the whole choice, not once for each of the two files,
    // and not at all after a cancelled dialog.
    EXPECT_EQ(edit.openFlowsEnded, 1);
    edit.inserted.clear();
    doc->SetSelection(0, 0, 0, 2, 0);
    // Adds a second range, offsets 4 to 6, to the selection of 0 to 2. With several places to
    // insert into, only the first of the two chosen files is used.
    model::InsertFragmentRange(*doc->selection, 1, model::DocRange{{0, 4}, {0, 6}});
    Run(3620);
    EXPECT_EQ(edit.inserted.size(), 1u);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Plays the Selection panel. The highlighted list is what the user marked there, and the bookmark
// and index commands passed on to the panel are noted in one common list.
class SelectionPanels : public commands::PanelsPort {
public:
    bool Installed() const override { return true; }
    bool SelectionFragmentSelected() const override { return !highlighted.empty(); }
    int SelectedBookmarkCount() const override { return 1; }
    bool BookmarkPanelCommand(int command) override { return commands.push_back(command), true; }
    bool IndexPanelCommand(int command) override { return commands.push_back(command), true; }
    std::vector<model::TField*> SelectedLockedRanges() const override { return highlighted; }
    std::vector<model::TField*> highlighted;
    std::vector<int> commands;
};

TEST_F(EditCommandsTest, LockedFragmentsHighlightedInTheSelectionPanelAreReselectedCopiedExcludedAndDeleted) {
    SelectionPanels panels;
    commands::InstallPanelsPort(&panels);
    model::TDoc* doc = &Open("\\pard one two three four\\par\\pard {\\*\\bkmkstart m}z{\\*\\bkmkend m}\\par");
    auto locked = [&] {
        editing::RebuildFieldIndex(*doc);
        return editing::FieldIndexOf(*doc).lockedRanges;
    };
    // Run from the Selection panel, which holds the focus, the commands give it back to the text.
    auto runFromPanel = [&](int id) {
        // Taking the focus away first is what makes the check meaningful: the document's window
        // must have regained it through the command.
        SetFocus(nullptr);
        Run(id);
        EXPECT_EQ(GetFocus(), Form(*doc)->Handle()) << id;
    };
    Select(*doc, 0, 0, 0, 3, 0);
    runFromPanel(5350);
    Select(*doc, 0, 8, 0, 13, 0);
    runFromPanel(5351);
    ASSERT_EQ(locked().size(), 2u);
    // Highlights the second locked range, "three" at offsets 8 to 13. Reselecting it has to select
    // that range and put the cursor at its start, although the cursor stood elsewhere.
    panels.highlighted = {locked()[1]};
    Cursor(*doc, 0, 20);
    runFromPanel(5355);
    ASSERT_TRUE(doc->HasSingleSelection());
    EXPECT_EQ(doc->selection->GetRange(0).start.offset, 8);
    EXPECT_EQ(doc->cursor.offset, 8);
    Cursor(*doc, 0, 20);
    // Copying the highlighted range writes once without showing it in the document: the cursor
    // stays at 20 and nothing is selected afterwards.
    Run(5354);
    EXPECT_EQ(edit.writes, 1);
    EXPECT_FALSE(doc->HasSelection());
    EXPECT_EQ(doc->cursor.offset, 20);
    Run(5352);  // exclude the highlighted one
    EXPECT_EQ(locked().size(), 1u);
    // The list is read again because the range highlighted before has just been excluded; the one
    // left is "one" at the start.
    panels.highlighted = {locked()[0]};
    runFromPanel(5353);
    EXPECT_EQ(Text(*doc, 0), u"two three four");  // with its space, by Smart Cut & Paste
    Run(4533);
    EXPECT_EQ(panels.commands, std::vector<int>{4533});
    commands::InstallPanelsPort(nullptr);
    EXPECT_TRUE(commands::IsPendingCommand(5353));
    EXPECT_TRUE(commands::IsPendingCommand(4533));
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Records the type and arguments it is opened with, then replaces the type and fills each argument
// with the chosen text. The number of arguments stays as the command set it, so the test also sees
// how many fields were offered.
class FieldDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    bool FieldDialog(model::TDoc&, int& type, std::vector<std::u16string>& arguments) override {
        givenTypes.push_back(type);
        given.push_back(arguments);
        if (!ok)
            return false;
        type = chosenType;
        for (std::u16string& argument : arguments)
            argument = chosenArguments;
        return true;
    }
    bool ok = true;
    int chosenType = 0;
    std::u16string chosenArguments;
    std::vector<int> givenTypes;
    std::vector<std::vector<std::u16string>> given;
};

TEST_F(EditCommandsTest, FieldDialogInsertsAndChangesFieldsAsOneUndoStep) {
    FieldDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    // Supplies the keyword for a field code: PAGE for 33 and DATE for any other, which is enough
    // for the two types used here. It is global and is set back to null at the end.
    editing::SetFieldKeywordLookup([](int code) -> std::string_view { return code == 33 ? "PAGE" : "DATE"; });
    model::TDoc* doc = &Open("\\pard ab\\par");
    auto instructions = [&] {
        editing::RebuildFieldIndex(*doc);
        std::vector<std::u16string> out;
        for (const editing::IndexedObject& object : editing::FieldIndexOf(*doc).objects)
            out.push_back(object.field->instruction);
        return out;
    };
    Cursor(*doc, 0, 1);
    dialogs.chosenType = 33;
    dialogs.chosenArguments = u"\\* Arabic";
    Run(3630);
    // 255 and a single empty argument mean that no field is given yet. When the selected field is
    // changed further down, the dialog receives its type 33 and its instruction without the
    // keyword.
    EXPECT_EQ(dialogs.givenTypes.back(), 255);
    EXPECT_EQ(dialogs.given.back(), std::vector<std::u16string>{u""});
    ASSERT_EQ(instructions(), std::vector<std::u16string>{u"PAGE \\* Arabic"});
    Select(*doc, 0, 0, 0, doc->ParLength(0) - 1, 0);
    dialogs.chosenType = 31;
    dialogs.chosenArguments = u"\\@ \"yyyy\"";
    Run(4930);
    EXPECT_EQ(dialogs.givenTypes.back(), 33);
    EXPECT_EQ(dialogs.given.back(), std::vector<std::u16string>{u"\\* Arabic"});
    EXPECT_EQ(instructions(), std::vector<std::u16string>{u"DATE \\@ \"yyyy\""});
    // Changing the field and inserting it are one step each: the first undo brings back the PAGE
    // field, the second removes it and leaves the plain "ab".
    Run(3840);
    EXPECT_EQ(instructions(), std::vector<std::u16string>{u"PAGE \\* Arabic"});
    Run(3840);
    EXPECT_TRUE(instructions().empty());
    EXPECT_EQ(Text(*doc, 0), u"ab");
    dialogs.ok = false;
    Run(3630);
    EXPECT_TRUE(instructions().empty());
    editing::SetFieldKeywordLookup(nullptr);
    commands::InstallDialogsPort(nullptr);
    EXPECT_TRUE(commands::IsPendingCommand(3630));
    EXPECT_TRUE(commands::IsPendingCommand(4930));
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Each window notes the number of the command that opens it, so one list shows both which windows
// came up and in which order.
class WindowDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    bool ShowInsertSymbol(model::TDoc&) override { return calls.push_back(3580), true; }
    bool ShowGoTo(model::TDoc&) override { return calls.push_back(4500), true; }
    bool ShowHyperlinkDialog(model::TDoc&, int command) override { return calls.push_back(command), true; }
    bool ShowDateTimeDialog(std::uint16_t&, int& formatIndex) override {
        calls.push_back(3520);
        // The index is set even when the dialog is cancelled. A command that overlooked the false
        // result would insert a date, and the text check would catch it.
        formatIndex = 20;
        return dateOk;
    }
    bool dateOk = false;
    std::vector<int> calls;
};

// All calls go into one list, with a range of numbers for each method: 100 plus the page, 200 plus
// the action, 300 and 301 for saved searches, 400 for hyphenation, 500 and 501 for browsing back
// and on.
class FindProofing : public commands::ProofingPort {
public:
    bool Installed() const override { return true; }
    bool ShowFindReplace(int page) override { return calls.push_back(100 + page), true; }
    bool RepeatFindAction(int action) override { return calls.push_back(200 + action), true; }
    bool BrowseFind(bool next) override {
        // False means that there is no search to repeat, which makes the command open the Find
        // page. The browsing flag is read during the call, because only then is it expected to be
        // set.
        if (!searched)
            return false;
        browsingWhileFinding = (commands::CommandManager().flags & commands::CommandFlag::Browsing) != 0;
        return calls.push_back(next ? 501 : 500), true;
    }
    bool searched = false, browsingWhileFinding = false;
    bool SaveCurrentSearch() override { return calls.push_back(300), true; }
    bool EditSavedSearches() override { return calls.push_back(301), true; }
    bool FindPanelHasSavableSearch() const override { return true; }
    bool SavedSearchesExist() const override { return true; }
    int ShowHyphenationOptions(std::uint8_t& autoHyphenation, std::uint8_t&, std::int32_t& zone, std::int32_t& limit,
                               std::uint16_t) override {
        calls.push_back(400);
        // The values are written whatever the answer is. With the answer 1, cancelled, the command
        // must throw them away; with 0 it must apply them.
        autoHyphenation = 1;
        zone = 720;
        limit = 3;
        return answer;
    }
    int answer = 1;
    std::vector<int> calls;
};

// A command other than a find ends a series of finds, so the next one starts at the cursor.
TEST_F(EditCommandsTest, CommandsOtherThanFindsForgetTheSearchOrigin) {
    model::TDoc* doc = &Open("\\pard abc\\par");
    for (const auto& [id, kept] : {std::pair<CommandId, bool>{3645, true}, {4226, true}, {3820, false}}) {
        // Set anew before each command. The origin counts as kept as long as its paragraph is
        // still 0; 3820 is the one command here that is not a find and has to clear it.
        doc->searchOrigin = model::DocPosition{0, 2, 0, 0};
        Run(id);
        EXPECT_EQ(doc->searchOrigin.paragraph == 0, kept) << id;
    }
}

// Browsing by find repeats the last search in the browse direction; before any search the
// Find page opens instead.
TEST_F(EditCommandsTest, BrowsingByFindRepeatsTheLastSearch) {
    FindProofing proofing;
    commands::InstallProofingPort(&proofing);
    Open("\\pard abc\\par");
    edit.options[CommandOption::BrowseObject] = commands::BrowseKind::Find;
    Run(4226);
    EXPECT_EQ(proofing.calls, std::vector<int>{100});
    proofing.calls.clear();
    proofing.searched = true;
    Run(4226);
    Run(4225);
    commands::InstallProofingPort(nullptr);
    EXPECT_EQ(proofing.calls, (std::vector<int>{501, 500}));
    EXPECT_TRUE(proofing.browsingWhileFinding);
}

TEST_F(EditCommandsTest, DialogAndFindCommandsReachTheirWindowsOnceInstalled) {
    editing::InstallSymbolsAndEnvelopes();
    WindowDialogs dialogs;
    FindProofing proofing;
    model::TDoc* doc = &Open("\\pard abc\\par");
    for (CommandId id : {3520, 3580, 4500, 4540, 3640, 3645, 3676, 3678, 870})
        EXPECT_TRUE(commands::IsPendingCommand(id)) << id;
    commands::InstallDialogsPort(&dialogs);
    commands::InstallProofingPort(&proofing);
    // Replace All Next (3648) is the window's Replace All; 3649 is no command.
    for (CommandId id : {3520, 3580, 4500, 4540, 3640, 3641, 3645, 3648, 3649, 3676, 3678, 3679})
        Run(id);
    EXPECT_EQ(dialogs.calls, (std::vector<int>{3520, 3580, 4500, 4540}));
    // The numbers follow from the fake: 3640 and 3641 open pages 0 and 1, 3645 and 3648 repeat
    // with actions 0 and 3, 3676 asks for page -1 and so gives 99, and 3678 and 3679 give 300 and
    // 301. Nothing is recorded for 3649.
    EXPECT_EQ(proofing.calls, (std::vector<int>{100, 101, 200, 203, 99, 300, 301}));
    EXPECT_EQ(Text(*doc, 0), u"abc");  // the Date & Time dialog was cancelled
    EXPECT_EQ(edit.options[CommandOption::UseFindPanel], 1);
    Run(3675);
    EXPECT_EQ(edit.options[CommandOption::UseFindPanel], 0);
    Run(3671);
    EXPECT_EQ(edit.options[CommandOption::FindExactMatch], 1);

    Run(870);  // cancelled
    // The dialog had written 720 before it was cancelled, so 360 shows that the command works on
    // copies and stores them only on OK.
    EXPECT_EQ(doc->hyphenationZone, 360);
    proofing.answer = 0;
    Run(870);
    EXPECT_EQ(doc->autoHyphenation, 1);
    EXPECT_EQ(doc->hyphenationZone, 720);
    EXPECT_EQ(doc->hyphenationLimit, 3);
    commands::InstallProofingPort(nullptr);
    commands::InstallDialogsPort(nullptr);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(EditCommandsTest, SaveSelectionAsMarksTheSavingForTheWritersWhileItRuns) {
    model::TDoc* doc = &Open("\\pard abc\\par");
    EXPECT_FALSE(commands::IsPendingCommand(3680));
    Select(*doc, 0, 0, 0, 2, 0);
    Run(3680);
    ASSERT_EQ(flow.saveTitles, std::vector<std::u16string>{u"Save Selection As"});
    // The mark is set while the save dialog runs and gone afterwards, although the dialog returned
    // false. Left behind, it would make a later save of the whole document look like one of the
    // selection.
    EXPECT_TRUE(flow.flagsWhileSaving & commands::CommandFlag::SavingSelection);
    EXPECT_EQ(flow.exportWhileSaving, 255);
    EXPECT_FALSE(Manager().flags & commands::CommandFlag::SavingSelection);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Sets the number format 4 and the kind Endnote on every call and leaves the outcome to the
// answer: 0 applies the settings and inserts a note, 1 cancels, 2 applies the settings only. The
// lists show the mode and the kind each call was opened with.
class NoteDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    int ShowNoteDialog(model::TDoc&, int mode, model::NoteSettings& footnotes, model::NoteSettings&, int&,
                       std::uint8_t& noteKind, std::u16string&) override {
        modes.push_back(mode);
        offeredKinds.push_back(noteKind);
        footnotes.numberFormat = 4;
        noteKind = kind;
        return answer;
    }
    int answer = 1;
    std::uint8_t kind = editing::NoteKind::Endnote;
    std::vector<int> modes;
    std::vector<int> offeredKinds;
};

// Records the note settings that section formatting applies.
class NoteSettingsEditing : public model::SectionEditing {
public:
    // The remaining operations do nothing, and InsertPlainText returns the position it was given,
    // so only a change of note settings leaves a trace in the test.
    void BeginOperation(model::TDoc&, const char*) override {}
    bool EndOperation(model::TDoc&) override { return true; }
    model::DocPosition InsertPlainText(model::TDoc&, std::string_view, const model::DocPosition& at) override {
        return at;
    }
    void ChangePageSettings(model::TDoc&, const model::PageSetup&, const model::DocRange&) override {}
    void FormatSections(model::TDoc&, const model::DocRange&, const model::SectionFormat&) override {}
    void ChangeNoteSettings(model::TDoc&, const model::DocRange&, const model::NoteSettings& footnotes,
                            const model::NoteSettings&) override {
        formats.push_back(footnotes.numberFormat);
    }
    void ChangeSectionBreak(model::TDoc&, int, int) override {}
    std::vector<int> formats;
};

TEST_F(NoteCommandsTest, FootnoteAndEndnoteDialogAppliesItsSettingsThenInsertsTheNote) {
    NoteDialogs dialogs;
    NoteSettingsEditing sections;
    commands::InstallDialogsPort(&dialogs);
    model::SetSectionEditing(&sections);
    model::TDoc* doc = &Open("\\pard abc\\par");
    Cursor(*doc, 0, 1);
    // The dialog has already filled in its values here. Neither the settings nor an endnote may
    // reach the document when the answer is cancel.
    Run(5050);  // cancelled
    EXPECT_TRUE(sections.formats.empty());
    EXPECT_EQ(References(*doc, true), 0);
    dialogs.answer = 0;
    Run(5050);
    EXPECT_EQ(sections.formats, std::vector<int>{4});
    EXPECT_EQ(References(*doc, true), 1);
    Run(3840);
    EXPECT_EQ(References(*doc, true), 0);
    dialogs.answer = 2;
    Run(5074);  // options only
    // The second 4 comes from the options command. It applies the settings like the dialog before,
    // but no note is added; the modes 0 and 1 tell the two commands apart.
    EXPECT_EQ(sections.formats, (std::vector<int>{4, 4}));
    EXPECT_EQ(References(*doc, true), 0);
    EXPECT_EQ(dialogs.modes, (std::vector<int>{0, 0, 1}));
    // the kind chosen on OK is offered next; a cancelled choice is not kept
    EXPECT_EQ(dialogs.offeredKinds, (std::vector<int>{1, 1, 2}));
    model::SetSectionEditing(nullptr);
    commands::InstallDialogsPort(nullptr);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Stores what it was offered, then overwrites all four values with the chosen ones and accepts.
// The comparison operator lets a test compare the whole list of offers at once.
class DropCapDialogs : public commands::DialogsPort {
public:
    struct Values {
        int position, lines, distance;
        std::u16string font;
        bool operator==(const Values&) const = default;
    };
    bool Installed() const override { return true; }
    bool ShowDropCapDialog(model::TDoc&, const std::u16string& preview, int& position, int& lines, int& distance,
                           std::u16string& font) override {
        previews.push_back(preview);
        offered.push_back({position, lines, distance, font});
        position = chosen.position;
        lines = chosen.lines;
        distance = chosen.distance;
        font = chosen.font;
        return true;
    }
    Values chosen{1, 2, 0, u""};
    std::vector<std::u16string> previews;
    std::vector<Values> offered;
};

TEST_F(EditCommandsTest, DropCapMakesTheParagraphsDropCapAndNoneRemovesIt) {
    editing::InstallDropCaps();
    editing_test::LinearMeasurer measurer;
    editing::SetDropCapMeasurer(&measurer);
    DropCapDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    model::TDoc* doc = &Open("\\pard Hello there\\par");
    Cursor(*doc, 0, 3);
    Run(3595);
    // The preview is the letter the drop cap is made of, the paragraph's first, although the
    // cursor stands at offset 3.
    EXPECT_EQ(dialogs.previews, std::vector<std::u16string>{u"H"});
    EXPECT_NE(model::GetDropCapObject(*doc->Paragraph(0)), nullptr);
    // Position 0 means no drop cap. The removal is not done by this command but handed to 15132 of
    // the Objects range, which the fake executor only records.
    dialogs.chosen.position = 0;
    Run(3595);
    EXPECT_EQ(ObjectCommands(), std::vector<CommandId>{15132});
    commands::InstallDialogsPort(nullptr);
    editing::SetDropCapMeasurer(nullptr);
}

// The dialog opens on the settings' "DropCapProps" and "DropCapFont" and writes its choice back
// (the record's last four bytes untouched); a record out of range offers the defaults, and a
// field left empty keeps the value offered.
TEST_F(EditCommandsTest, DropCapOffersTheRememberedSettingsAndWritesTheChoiceBack) {
    editing::InstallDropCaps();
    editing_test::LinearMeasurer measurer;
    editing::SetDropCapMeasurer(&measurer);
    DropCapDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    model::TDoc* doc = &Open("\\pard Hello\\par\\pard There\\par");
    constexpr int kEmpty = static_cast<int>(editing::DropCapOptions::kKeep);
    // Bytes 2 and 3 hold 0x012C, which is 300, and that is the distance the dialog must be
    // offered. The bytes 9, 8, 7, 6 are there to show that the last four survive the writing back.
    edit.dropCapProps = {2, 4, 0x2C, 0x01, 9, 8, 7, 6};
    edit.dropCapFont = u"Georgia";
    dialogs.chosen = {1, 5, 120, u"Courier New"};
    Run(3595);
    // The distance 120 fits into the low byte, so the high byte changes from 1 to 0; a leftover
    // high byte would turn it into 376.
    EXPECT_EQ(edit.dropCapProps, (std::array<std::uint8_t, 8>{1, 5, 120, 0, 9, 8, 7, 6}));
    EXPECT_EQ(edit.dropCapFont, u"Courier New");
    edit.dropCapProps = {0x80, 11, 0xFF, 0xFF, 0, 0, 0, 0};  // mixed position, 11 lines, -1 twip
    dialogs.chosen = {2, kEmpty, kEmpty, u""};
    Cursor(*doc, 1, 0);
    Run(3595);
    EXPECT_EQ(dialogs.offered, (std::vector<DropCapDialogs::Values>{{2, 4, 300, u"Georgia"}, {1, 3, 0, u"Courier New"}}));
    // The two numbers left empty fall back to the offered defaults, 3 lines and distance 0, and
    // are stored as such. An empty font is stored as empty, even though Courier New had been
    // offered.
    EXPECT_EQ(edit.dropCapProps, (std::array<std::uint8_t, 8>{2, 3, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(edit.dropCapFont.empty());
    ASSERT_NE(model::GetDropCapObject(*doc->Paragraph(1)), nullptr);
    EXPECT_EQ(model::GetDropCapObject(*doc->Paragraph(1))->dropCap->lines, 3);
    commands::InstallDialogsPort(nullptr);
    editing::SetDropCapMeasurer(nullptr);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

// Accepts the line as proposed and records its properties and the width it may fill.
class LineDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    bool ShowHorizontalLineDialog(model::TDoc&, std::string& properties, int width) override {
        widths.push_back(width);
        given.push_back(properties);
        return true;
    }
    std::vector<int> widths;
    std::vector<std::string> given;
};

TEST_F(PasteCommandsTest, AHorizontalLineInsertedMidParagraphStandsInItsOwnParagraph) {
    LineDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    model::TDoc* doc = &Open("\\paperw12240\\margl1440\\margr1800\\pard abcdef\\par");
    Cursor(*doc, 0, 3);
    const int end = doc->GetStoryEnd(model::Story::Main);
    Run(3590);
    ASSERT_EQ(dialogs.given.size(), 1u);
    EXPECT_NE(dialogs.given[0].find("fHorizRule"), std::string::npos);
    // The width offered is the page width less both margins, 9000 twips here. The two margins
    // differ, so taking one of them twice would give another number.
    EXPECT_EQ(dialogs.widths[0], 12240 - 1440 - 1800);
    // Two paragraphs are added in the middle of the text: one for the line itself and one for
    // "def" behind it. A single undo has to take back the line and both breaks.
    ASSERT_EQ(doc->GetStoryEnd(model::Story::Main), end + 2);
    EXPECT_EQ(Text(*doc, 0), u"abc");
    EXPECT_EQ(doc->ParLength(1), 2);  // the line and its paragraph mark
    EXPECT_EQ(Text(*doc, 2), u"def");
    Run(3840);
    EXPECT_EQ(doc->GetStoryEnd(model::Story::Main), end);
    EXPECT_EQ(Text(*doc, 0), u"abcdef");
}

// The line fits its paragraph to the one it goes into, as a clip does: in an indented paragraph
// it is indented too.
TEST_F(PasteCommandsTest, AHorizontalLineTakesTheIndentOfItsPlace) {
    LineDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    // Reports the flag the command sets through the shell, so the paste code sees it for exactly
    // as long as the command keeps it on. It holds a pointer because the value changes during the
    // run.
    struct ClipHost : editing::EditingHost {
        const bool* inserting = nullptr;
        bool InsertingClip() override { return *inserting; }
    } host;
    host.inserting = &edit.insertingClip;
    editing::SetEditingHost(&host);
    model::TDoc* doc = &Open("\\pard\\li720 abcdef\\par");
    Cursor(*doc, 0, 3);
    Run(3590);
    // The host is a local object, so it is uninstalled before the first ASSERT could leave the
    // test with the pointer still set.
    editing::SetEditingHost(nullptr);
    ASSERT_EQ(doc->ParLength(1), 2);
    EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(1)->format, model::ParAttr::LeftIndent), 720);
    EXPECT_EQ(Text(*doc, 0), u"abc");
    EXPECT_EQ(Text(*doc, 2), u"def");
    EXPECT_FALSE(edit.insertingClip);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(EditCommandsTest, AppendAndCutToVodediDaruAddTheSelectionOnAParagraphOfItsOwn) {
    // The bank is opened first, which makes the second document the active one that the commands
    // take their selection from.
    model::TDoc* bank = &Open("\\pard kept\\par");
    edit.bank = bank;
    model::TDoc* doc = &Open("\\pard one two\\par");
    // Keystroke sounds are on, so a break typed into the bank like a user's key would add a sound
    // to the list checked below.
    edit.keystrokes = true;
    const int paragraphs = bank->ParagraphCount();
    Select(*doc, 0, 0, 0, 3, 0);
    Run(3440);
    EXPECT_EQ(Text(*bank, 0), u"kept");
    EXPECT_EQ(Text(*bank, 1), u"one");
    EXPECT_EQ(Text(*doc, 0), u"one two");
    EXPECT_EQ(flow.sounds, std::vector<int>{2380});  // the break typed into the bank is silent
    model::TDoc* active = docwindow::ActiveDocument();
    // Undo works on the active document, so the bank is made active for this one command and the
    // other document is put back afterwards.
    docwindow::SetActiveDocument(bank);
    Run(3840);  // the break and the copy undo together
    docwindow::SetActiveDocument(active);
    EXPECT_EQ(Text(*bank, 0), u"kept");
    EXPECT_EQ(bank->ParagraphCount(), paragraphs);
    flow.sounds.clear();
    Select(*doc, 0, 4, 0, 7, 0);
    Run(3445);
    EXPECT_EQ(Text(*bank, 1), u"two");
    EXPECT_EQ(Text(*doc, 0).find(u"two"), std::u16string::npos);
    // Cutting plays the sound of the copy into the bank and then its own. Without a bank the text
    // must stay, since a deletion would lose it.
    EXPECT_EQ(flow.sounds, (std::vector<int>{2380, 2385}));
    // Without a bank to take it, Cut to Vodedi Daru leaves the text where it is.
    edit.bank = nullptr;
    Select(*doc, 0, 0, 0, 3, 0);
    Run(3445);
    EXPECT_EQ(Text(*doc, 0).substr(0, 3), u"one");
}

// Cut to Vodedi Daru deletes from the document it copied from, also when the bank's window came
// forward meanwhile; what the document keeps (a note's closing mark, a refused deletion) does
// not stay in the bank either.
TEST_F(EditCommandsTest, CutToVodediDaruTakesFromTheDocumentOnlyWhatTheBankKeeps) {
    model::TDoc* bank = &Open("\\pard kept\\par");
    edit.bank = bank;
    edit.bankComesForward = true;
    model::TDoc* doc = &Open("\\pard one two{\\super\\chftn{\\footnote\\pard\\plain\\chftn Note}}\\par\\pard\\intbl x\\cell\\row\\pard after\\par");
    Select(*doc, 0, 4, 0, 7, 0);
    Run(3445);
    EXPECT_EQ(Text(*bank, 1), u"two");
    EXPECT_EQ(Text(*doc, 0).find(u"two"), std::u16string::npos);
    // Counted after the cut that worked. The refused cuts below must bring the bank back to this
    // number, so text copied before the refusal has to be removed again.
    const int paragraphs = bank->ParagraphCount();

    const int note = doc->GetStoryStart(model::Story::Footnotes);
    struct Case {
        const char* name;
        model::DocRange range;
        const char16_t* message;
    } cases[] = {
        {"a note's closing mark", {{note, 1}, {note, doc->ParLength(note)}}, commands::kNoteEndDeletionText},
        {"from inside a paragraph into a table", {{0, 2}, {1, 1}},
         u"The selection could not be removed from the document, so it was not moved to the Vodedi Daru."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy brings the bank's window forward, so the source document is made active again
        // before each case.
        docwindow::SetActiveDocument(doc);
        flow.messages.clear();
        const std::u16string before = Text(*doc, c.range.start.paragraph);
        Select(*doc, c.range.start.paragraph, c.range.start.offset, 0, c.range.end.offset, c.range.end.paragraph);
        Run(3445);
        ASSERT_EQ(flow.messages.size(), 1u);
        EXPECT_EQ(flow.messages[0], c.message);
        EXPECT_EQ(Text(*doc, c.range.start.paragraph), before);
        EXPECT_EQ(bank->ParagraphCount(), paragraphs);
        EXPECT_EQ(Text(*bank, 1), u"two");
    }
}

// The paragraph end put before the collected text is the program's, not a keystroke of the
// user's: AutoCorrect as you type does not run on the bank's last word.
TEST_F(EditCommandsTest, TheBreakTypedIntoTheVodediDaruIsNotAutoCorrected) {
    struct CorrectingPort : commands::AutoCorrectPort {
        void AutoCorrectDocument(model::TDoc&) override {}
        void ShowOptions(std::uint16_t, const std::u16string&) override {}
        bool AsYouType() const override { return true; }
    } autoCorrect;
    // The replacement routine is a lambda without captures, so the counter it raises has to be
    // static. It keeps its value between runs and is therefore set to 0 first.
    static int corrections;
    corrections = 0;
    const auto saved = editing::SetActionRoutine(editing::EditAction::AutoCorrectPosition,
                                                 [](model::TDoc&, editing::ActionArguments*) { ++corrections; });
    commands::InstallAutoCorrectPort(&autoCorrect);
    model::TDoc* bank = &Open("\\pard teh\\par");
    edit.bank = bank;
    model::TDoc* doc = &Open("\\pard one\\par");
    Select(*doc, 0, 0, 0, 3, 0);
    Run(3440);
    EXPECT_EQ(Text(*bank, 1), u"one");
    EXPECT_EQ(corrections, 0);
    Cursor(*doc, 0, 3);
    // Shows that the correction is really active in this set-up. Without it, the zero above could
    // just mean that the routine is never called.
    Run(3000);  // the user's own Enter is corrected as before
    EXPECT_EQ(corrections, 1);
    commands::InstallAutoCorrectPort(nullptr);
    editing::SetActionRoutine(editing::EditAction::AutoCorrectPosition, saved);
    edit.bank = nullptr;
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

TEST_F(EditCommandsTest, SelectCurrentPageTakesTheTextLinesOfTheCursorsPage) {
    // The page breaks start the paragraphs of "two" and "four"; each belongs to the page it ends.
    model::TDoc* doc = &Open("\\pard one\\par\\page\\pard two\\par\\pard three\\par\\page\\pard four\\par");
    // The first character of these two paragraphs is the page break, which is cut off before the
    // comparison.
    ASSERT_EQ(Text(*doc, 1).substr(1), u"two");
    ASSERT_EQ(Text(*doc, 3).substr(1), u"four");
    Cursor(*doc, 2, 2);
    Run(3805);
    ASSERT_TRUE(doc->HasSingleSelection());
    const model::DocRange r = doc->selection->GetRange(0);
    // The selection starts behind the break in paragraph 1, since that break belongs to the first
    // page, and ends behind the one in paragraph 3, which closes the page the cursor is on. The
    // text "four" is left out.
    EXPECT_EQ(std::vector<int>({r.start.paragraph, r.start.offset, r.end.paragraph, r.end.offset}),
              std::vector<int>({1, 1, 3, 1}));
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

class PickingDialogs : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    // Keeps the list and picks its last entry, so a command that ignores the choice and goes to
    // the first bookmark is noticed.
    bool BrowseStringList(const std::vector<std::u16string>& list, std::u16string& picked) override {
        offered = list;
        picked = list.back();
        return true;
    }
    std::vector<std::u16string> offered;
};

TEST_F(EditCommandsTest, ShowBookmarksGoesToTheBookmarkPickedFromTheList) {
    PickingDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    model::TDoc* doc = &Open("\\pard {\\*\\bkmkstart first}a{\\*\\bkmkend first} b\\par"
                             "\\pard c {\\*\\bkmkstart second}d{\\*\\bkmkend second}\\par");
    Cursor(*doc, 0, 0);
    Run(4538);
    EXPECT_EQ(dialogs.offered, (std::vector<std::u16string>{u"first", u"second"}));
    EXPECT_EQ(doc->cursor.paragraph, 1);
    // In "c d" the second bookmark begins at offset 2, so the cursor is placed at its start.
    EXPECT_EQ(doc->cursor.offset, 2);
    commands::InstallDialogsPort(nullptr);
}

}  // namespace
}  // namespace commands_test
namespace commands_test {
namespace {

// Whole paragraphs with nowhere after them (the story's end, a table) are duplicated into a
// paragraph of their own; no empty paragraph is left over and one undo takes it all back.
TEST_F(EditCommandsTest, DuplicateAtTheStoryEndOrBeforeATableMakesWholeParagraphs) {
    struct Case {
        const char* name;
        const char* rtf;
        int sp, ep;  // whole paragraphs sp to ep, marks included
        std::vector<std::u16string> after;
    };
    // Paragraphs of headers and footers are numbered after those of the main text. In the two
    // header cases the numbers are 0 for "abc", 1 for an empty paragraph, 2 for "one" and 3 for
    // "two", so 3 is the end of the header's story.
    const Case cases[] = {
        {"the last paragraph", "\\pard abc\\par\\pard xyz\\par", 1, 1, {u"abc", u"xyz", u"xyz"}},
        {"the whole story", "\\pard abc\\par\\pard xyz\\par", 0, 1, {u"abc", u"xyz", u"abc", u"xyz"}},
        {"a header's end", "{\\header \\pard one\\par\\pard two\\par}\\pard abc\\par", 3, 3, {u"abc", u"", u"one", u"two", u"two"}},
        {"an edited header above a footer", "{\\header \\pard one\\par\\pard two\\par}{\\footer \\pard foot\\par}\\pard abc\\par",
         3, 3, {u"abc", u"", u"one", u"two", u"two", u"foot"}},
        {"before a table", "\\pard abc\\par\\trowd\\cellx2000\\intbl A\\cell\\row\\pard After\\par", 0, 0,
         {u"abc", u"abc", u"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::TDoc* doc = &Open(c.rtf);
        // Only the case with a footer marks the header as being edited. There the copy must end up
        // in the header, in front of the footer's "foot".
        if (doc->Section(0)->headerFooter[model::HeaderSlot::Footer])
            doc->editedHeaderFooter = doc->Section(0)->headerFooter[model::HeaderSlot::Header];
        std::vector<std::u16string> before;
        for (int p = 0; p < doc->ParagraphCount(); ++p)
            before.push_back(Text(*doc, p));
        // ParLength as the end offset takes the last paragraph's mark into the selection, which
        // makes it a selection of whole paragraphs.
        Select(*doc, c.sp, 0, 0, doc->ParLength(c.ep), c.ep);
        Run(3500);
        for (std::size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(Text(*doc, static_cast<int>(i)), c.after[i]) << i;
        // The paragraph behind the listed ones, if there is one outside a table, may not consist
        // of a mark alone; that would be a remainder of making room for the copy.
        if (const int next = static_cast<int>(c.after.size()); next < doc->ParagraphCount() && !doc->IsInTable(next))
            EXPECT_NE(doc->ParLength(static_cast<int>(c.after.size())), 1) << "no empty paragraph left over";
        ASSERT_TRUE(doc->HasSelection());
        // The copy starts in the paragraph behind the last one selected: for the whole story,
        // paragraphs 0 and 1, that is paragraph 2.
        EXPECT_EQ(doc->selection->GetRange(0).start.paragraph, c.ep + 1) << "the copy is selected";
        Run(3840);
        ASSERT_EQ(doc->ParagraphCount(), static_cast<int>(before.size()));
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(Text(*doc, static_cast<int>(i)), before[i]) << i;
    }
}

}  // namespace
}  // namespace commands_test
