/*
 * Runs the find and replace operations against small RTF documents and checks the resulting text,
 * formatting, selection and scroll position. A scripted window supplies the answers and records
 * each message and question, so a test sets the texts and options, starts an operation and then
 * compares what the document and the window hold. The find options, the replace format, the search
 * hooks and the document services are reached through free functions and outlive a single test, so
 * whoever changes them puts them back. The later tests use a real document window, because pages
 * and scrolling matter there.
 */
#include "proofing/find/FindOperations.h"

#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "../../docwindow/DocWindowFixture.h"
#include "../../files/FileFlowTestSupport.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "proofing/find/FindMatcher.h"
#include "proofing/find/FindPattern.h"

namespace {

using namespace proofing;

// A Find/Replace window that records what it was told and answers questions from a list.
class ScriptedUi : public TFindUi {
public:
    std::vector<std::string> messages;
    // Ids in the order asked. The tests below meet 19 when a search reaches the document's end and
    // 37 when it reaches the end of a searched selection.
    std::vector<int> questions;
    // Taken from the front, one for each question. Once the list is empty every question is
    // answered No, so a test that queues nothing declines them all.
    std::deque<bool> answers;
    bool more = false;
    bool formatBox = false;
    int scopeChoice = -1;
    std::u16string clipboard;
    // The page last asked for through ShowAndFocus; -1 means that the window was not opened.
    int shown = -1;
    std::vector<std::string> progress;
    int cancelAfter = -1;  // Cancelled() turns true after this many questions of it
    int cancelChecks = 0;
    bool windowShown = false;
    // Runs parallel to messages: entry i tells whether the window was visible when message i was
    // given.
    std::vector<bool> shownAtMessages;

    // Hides the window and returns its state from before in one step, so the caller can tell an
    // open window from one that was hidden already.
    bool HideForOperation() override { return std::exchange(windowShown, false); }
    void ShowAfterOperation() override { windowShown = true; }
    void ShowAndFocus(int page) override { shown = page; }
    bool MoreShown() override { return more; }
    bool findPage = false;
    std::u16string pageFind = u"cat", pageReplace = u"dog";
    // The texts are written even when the result is false, so a caller has to go by the result and
    // not by whether the strings were filled.
    bool FindPageSearch(std::u16string& find, std::u16string& replace) override {
        find = pageFind;
        replace = pageReplace;
        return findPage;
    }
    bool FormatBoxChecked() override { return formatBox; }
    int ScopeChoice() override { return scopeChoice; }
    void Information(const std::string& text) override {
        messages.push_back(text);
        shownAtMessages.push_back(windowShown);
    }
    // The id is recorded before an answer is looked for, so questions also lists those answered No
    // for want of a scripted answer.
    bool Question(const std::string&, int id) override {
        questions.push_back(id);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void BeginProgress(const std::string& text, int) override { progress.push_back(text); }
    // A negative cancelAfter short-circuits, so nothing is counted and nothing is cancelled. With
    // cancelAfter 40 the first 40 calls return false and the 41st returns true; with 0 the very
    // next call does, provided none were counted before.
    bool Cancelled() override { return cancelAfter >= 0 && ++cancelChecks > cancelAfter; }
    bool ClipboardText(std::u16string& text) override {
        text = clipboard;
        return !clipboard.empty();
    }
};

class FindOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitFindPatterns();
        // The options are shared by all tests in the process, so they are cleared here as well as
        // in TearDown; a wildcard flag left behind would change how the next test's find text is
        // read.
        FindOptions() = 0;
        operations.SetUi(&ui);
    }
    void TearDown() override { FindOptions() = 0; }
    void Load(const std::string& body) { ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi " + body + "}")); }
    // Each paragraph's end comes out as "\r\n", also the last one's, which is why many tests
    // compare just the beginning of the result.
    std::string Text() {
        model::DocRange all{};
        doc.GetWholeDocumentRange(all);
        std::u16string text;
        doc.GetMultiParagraphText(all, 0, text);
        return WideToUtf8(text);
    }
    // Reads the first range alone; a selection of several matches has more, counted by
    // selection->Count().
    std::string Selected() {
        std::u16string text;
        doc.GetMultiParagraphText(doc.selection->GetRange(0), 0, text);
        return WideToUtf8(text);
    }
    model::TDoc doc{true};
    // Declared before operations and therefore destroyed after it, so the pointer given to SetUi
    // outlives the object that received it.
    ScriptedUi ui;
    TFindOperations operations;
};

TEST_F(FindOperationsTest, AnEmptyFindTextAsksForOneByTheWindowsState) {
    Load("text\\par");
    // The message names the format box only when the larger form of the window is shown, and its
    // wording then depends on whether that box is checked.
    struct Row {
        bool more, formatBox;
        const char* message;
    } rows[] = {{false, false, kFindSpecifyText}, {true, false, kFindSpecifyTextOrFormatBox}, {true, true, kFindSpecifyTextOrFormat}};
    for (const Row& row : rows) {
        ui.messages.clear();
        ui.more = row.more;
        ui.formatBox = row.formatBox;
        operations.FindNext(doc);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0], row.message);
        EXPECT_EQ(ui.shown, 0);
    }
    // An unclosed group is refused when the pattern is read: the general message comes first, then
    // two carriage returns and the particular reason.
    operations.FindText = u"(a";
    FindOptions() = kFindWildcards;
    ui.messages.clear();
    operations.FindNext(doc);
    EXPECT_EQ(ui.messages[0], std::string(kFindPatternInvalid) + "\r\rMissing closing bracket \")\".");
}

// The keys' actions (Find Next, Replace All Next) before the window ran a search: the window
// opens on its page, unless the side panel's find page shows the search (with its replace box
// for replacing), which then runs at once.
TEST_F(FindOperationsTest, TheKeysRunASearchSetUpOnTheSidePanelsFindPage) {
    // Kind 0 is Find Next and 3 is Replace All. The one row that really replaces stands last,
    // because it changes the document that all rows share.
    struct Row {
        int kind;
        bool findPage, more;
        int shown;
        const char* text;
    } rows[] = {{3, false, true, 1, "a cat and a cat"},
                {3, true, false, 1, "a cat and a cat"},
                {0, false, false, 0, "a cat and a cat"},
                {0, true, false, -1, "a cat and a cat"},
                {3, true, true, -1, "a dog and a dog"}};
    Load("a cat and a cat\\par");
    for (const Row& row : rows) {
        // A new object for each row has no search behind it, which is the state under test; one
        // that had already searched would carry its history into the next row.
        TFindOperations fresh;
        fresh.SetUi(&ui);
        // Row four leaves "cat" selected, so the selection and the cursor go back to the start for
        // the next row.
        doc.SetSelection(0, 0, 0, 0, 0);
        doc.cursor = model::DocPosition{0, 0, 0, 0};
        // When the side panel has the search, the texts stay empty here, so a search that runs can
        // have taken them from FindPageSearch alone.
        if (!row.findPage) {  // the texts of an earlier search in the window
            fresh.FindText = u"cat";
            fresh.ReplaceText = u"dog";
        }
        ui.findPage = row.findPage;
        ui.more = row.more;
        ui.shown = -1;
        fresh.RunCommand(doc, row.kind);
        EXPECT_EQ(ui.shown, row.shown) << row.kind << row.findPage << row.more;
        // "a cat and a cat" has 15 characters, so the cut drops the paragraph's end.
        EXPECT_EQ(Text().substr(0, 15), row.text) << row.kind << row.findPage << row.more;
        // Of these rows just the Find Next that ran leaves a selection; a replacement and an
        // opened window leave none.
        EXPECT_EQ(doc.HasSelection(), row.kind == 0 && row.findPage);
    }
}

TEST_F(FindOperationsTest, SelectionScopes) {
    Load("one two three four five six seven\\par second paragraph\\par");
    // Three words (13 characters) are too little to count as a scope, seven words (33 characters)
    // are enough, and a short selection counts too once it crosses into another paragraph.
    struct Row {
        int sp, so, ep, eo;
        int scope;
    } rows[] = {{0, 0, 0, 13, 0}, {0, 0, 0, 33, 1}, {0, 4, 1, 3, 1}};
    for (const Row& row : rows) {
        doc.searchScopeMode = 0;
        // The end is passed offset first and paragraph second, the reverse of the start.
        doc.SetSelection(row.sp, row.so, 0, row.eo, row.ep);
        EXPECT_EQ(operations.GetSelectionScope(doc), row.scope) << row.eo;
    }
    // Text equal to the find text is no scope.
    doc.searchScopeMode = 0;
    // The same 33 characters gave scope 1 above, so the changed result comes from the find text
    // alone. It keeps a match that was just selected from being taken for the area to search.
    doc.SetSelection(0, 0, 0, 33, 0);
    operations.FindText = u"one two three four five six seven";
    EXPECT_EQ(operations.GetSelectionScope(doc), 0);
}

TEST_F(FindOperationsTest, FindNextSelectsEachMatchThenReportsTheEnd) {
    Load("a cat and a cat\\par");
    operations.FindText = u"cat";
    operations.FindNext(doc);
    EXPECT_EQ(Selected(), "cat");
    // In "a cat and a cat" the matches begin at offsets 2 and 12; the second search has to go on
    // behind the first match to reach 12.
    EXPECT_EQ(doc.selection->GetRange(0).start.offset, 2);
    operations.FindNext(doc);
    EXPECT_EQ(doc.selection->GetRange(0).start.offset, 12);
    operations.FindNext(doc);  // the end: asked to go on from the start, answered No
    EXPECT_EQ(ui.questions, std::vector<int>{19});
    EXPECT_EQ(ui.messages, std::vector<std::string>{kNoInstanceFound});
    EXPECT_TRUE(operations.FindUsed);
    // LastAction uses the numbers RunCommand takes: 0 here for Find Next, 3 after Replace All.
    EXPECT_EQ(operations.LastAction, 0);
}

TEST_F(FindOperationsTest, ASearchedSelectionGoesOnToTheRestOfTheDocument) {
    Load("cat one\\par two cat\\par three cat\\par");
    doc.SetSelection(1, 0, 0, 7, 1);  // "two cat" is no scope; the paragraphs are
    // Covers paragraphs 0 and 1 in full. Each holds one match, so the third search is the one that
    // runs out of selection and uses up the single queued Yes.
    doc.SetSelection(0, 0, 0, 7, 1);
    operations.FindText = u"cat";
    ui.answers = {true};
    operations.FindNext(doc);
    // Mode 1 stands for searching within the selection, 2 for the remainder after the user agreed
    // to go on, and 0 for no such scope.
    EXPECT_EQ(doc.searchScopeMode, 1);
    EXPECT_EQ(doc.selection->GetRange(0).start.paragraph, 0);
    operations.FindNext(doc);
    EXPECT_EQ(doc.selection->GetRange(0).start.paragraph, 1);
    operations.FindNext(doc);  // the end of the selection: Yes searches the remainder
    EXPECT_EQ(ui.questions, std::vector<int>{37});
    EXPECT_EQ(doc.searchScopeMode, 2);
    EXPECT_EQ(doc.selection->GetRange(0).start.paragraph, 2);
}

// Answered No, the wrap-around question leaves the selection, the caret and the view where they
// were when it came up, however the view moved while it was asked.
TEST_F(FindOperationsTest, NoToTheWrapQuestionPutsTheViewBack) {
    class MovingUi : public ScriptedUi {
    public:
        model::TDoc* doc = nullptr;
        bool Question(const std::string& text, int id) override {
            // Moves the view on both axes before the answer is given, so restoring just one of
            // them would show in the checks below.
            doc->scroll = POINT{40, 5000};
            return ScriptedUi::Question(text, id);
        }
    } moving;
    moving.doc = &doc;
    operations.SetUi(&moving);
    Load("cat one\\par two\\par three\\par");
    doc.SetSwitch(model::DocSwitch::ScrollUnclamped, true);
    doc.SetSwitch(model::DocSwitch::NoRepaint, true);
    doc.SetSelection(1, 0, 0, 3, 1);
    doc.cursor = model::DocPosition{1, 3, 0, 0};
    doc.scroll = POINT{0, 700};
    // Called directly, without a search before it, so that nothing else can move the selection or
    // the view. With no answer queued the question gets a No, hence false.
    EXPECT_FALSE(operations.AskToContinue(doc));
    EXPECT_EQ(moving.questions, std::vector<int>{19});
    EXPECT_EQ(doc.scroll.x, 0);
    EXPECT_EQ(doc.scroll.y, 700);
    EXPECT_EQ(Selected(), "two");
    EXPECT_EQ(doc.cursor.offset, 3);
}

TEST_F(FindOperationsTest, ReplaceAllBuildsReplacementsInOneUndoableStep) {
    // In the replacements \2\1 swaps the two groups, so "ab" becomes "ba"; ^& inserts the match,
    // so ^&^& doubles "b" and gives "abb"; ^c inserts the clipboard, here "Z", so x^cy gives
    // "xZy".
    struct Row {
        const char* body;
        const char16_t* find;
        const char16_t* replace;
        bool wildcards;
        const char* result;
        int count;
    } rows[] = {
        {"a cat, a cat\\par", u"cat", u"dog", false, "a dog, a dog", 2},
        {"ab xy ab\\par", u"(a)(b)", u"\\2\\1", true, "ba xy ba", 2},
        {"ab\\par", u"b", u"^&^&", false, "abb", 1},
        {"aqa\\par", u"q", u"x^cy", false, "axZya", 1},
        {"one\\par two\\par three\\par", u"^p", u"", false, "onetwothree", 2},  // the last mark stays
        {"a\\tab b\\par", u"^t", u"^p", false, "a\r\nb", 1},
    };
    for (const Row& row : rows) {
        // Each row has its own document, so the single undo further down can take back nothing but
        // this row's replacements.
        model::TDoc fresh(true);
        ASSERT_TRUE(flow_testing::LoadRtf(fresh, std::string("{\\rtf1\\ansi ") + row.body + "}"));
        ui.messages.clear();
        ui.clipboard = u"Z";
        FindOptions() = row.wildcards ? kFindWildcards : 0;
        operations.FindText = row.find;
        operations.ReplaceText = row.replace;
        const std::string before = [&] {
            model::DocRange all{};
            fresh.GetWholeDocumentRange(all);
            std::u16string text;
            fresh.GetMultiParagraphText(all, 0, text);
            return WideToUtf8(text);
        }();
        operations.FindAll(fresh, true, false);
        model::DocRange all{};
        fresh.GetWholeDocumentRange(all);
        std::u16string text;
        fresh.GetMultiParagraphText(all, 0, text);
        // Strips the line ends behind the last paragraph; a break inside the text, as in "a\r\nb",
        // stays and is compared.
        std::string got = WideToUtf8(text);
        while (!got.empty() && (got.back() == '\n' || got.back() == '\r')) got.pop_back();
        EXPECT_EQ(got, row.result) << WideToUtf8(row.find);
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages.back(), "Search complete. Replaced " + std::to_string(row.count) + " occurrence(s).");
        fresh.Undo(true);
        // The range is taken anew after the undo, because the replacements had changed the length
        // of the text.
        fresh.GetWholeDocumentRange(all);
        fresh.GetMultiParagraphText(all, 0, text);
        EXPECT_EQ(WideToUtf8(text), before) << "one undo takes every replacement back";
    }
    EXPECT_TRUE(operations.ReplaceUsed);
    EXPECT_EQ(operations.LastAction, 3);
}

// "xabx" becomes "xb-ax": each group moves together with its own attributes, so the "b" stays
// italic in front and the "a" stays bold behind the hyphen.
TEST_F(FindOperationsTest, SwappedGroupsKeepTheirOwnFormatting) {
    Load("x{\\b a}{\\i b}x\\par");
    FindOptions() = kFindWildcards;
    operations.FindText = u"(a)(b)";
    operations.ReplaceText = u"\\2-\\1";
    operations.FindAll(doc, true, true);
    EXPECT_EQ(Text().substr(0, 5), "xb-ax");
    // The attributes at a position are those of the character before it.
    model::CharFormat format{};
    // Offset 2 reads the "b" at index 1, and offset 4 below reads the "a" at index 3.
    doc.GetCharAttrsInParagraph(0, 2, format);
    EXPECT_EQ(format[model::CharSlot::Italic], 1);
    EXPECT_NE(format[model::CharSlot::Bold], 1);
    doc.GetCharAttrsInParagraph(0, 4, format);
    EXPECT_EQ(format[model::CharSlot::Bold], 1);
    EXPECT_NE(format[model::CharSlot::Italic], 1);
}

TEST_F(FindOperationsTest, AReplaceFormatAloneChangesOnlyFormattingAlsoAtTheStoryEnd) {
    Load("one\\par two\\par");
    operations.FindText = u"^p";
    // An empty replacement normally deletes the match. With a replace format set it means keep the
    // text and change its formatting, so no paragraphs are joined.
    operations.ReplaceText = u"";
    ReplaceFormat().Chars[model::CharSlot::Bold] = 1;
    operations.FindAll(doc, true, true);
    EXPECT_EQ(doc.ParagraphCount(), 2);  // no mark deleted, the last one formatted too
    model::CharFormat format{};
    // "two" has three characters, so offset 4 lies behind the paragraph mark and reads the mark's
    // format; offset 2 reads the "w", which must stay as it was.
    doc.GetCharAttrsInParagraph(1, 4, format);
    EXPECT_EQ(format[model::CharSlot::Bold], 1);
    doc.GetCharAttrsInParagraph(1, 2, format);
    EXPECT_NE(format[model::CharSlot::Bold], 1);
    // With text, the new text takes the format.
    operations.FindText = u"two";
    operations.ReplaceText = u"2";
    // Takes bold out of the replace format again, so that the second run sets italic alone.
    ReplaceFormat().Chars[model::CharSlot::Bold] = kNoCharCondition;
    ReplaceFormat().Chars[model::CharSlot::Italic] = 1;
    operations.FindAll(doc, true, true);
    doc.GetCharAttrsInParagraph(1, 1, format);
    EXPECT_EQ(format[model::CharSlot::Italic], 1);
    // TearDown resets the options but not this format, which would otherwise reach the tests that
    // follow.
    ClearFindFormat(ReplaceFormat());
}

// The window is painted before Replace All asks whether to go on and before it tells its count,
// so the replaced text is what the user sees meanwhile (the operation holds repainting back
// while it works).
TEST_F(FindOperationsTest, ReplaceAllPaintsTheDocumentBeforeItAsksAndTells) {
    class CountingPaints : public model::DocumentServices {
    public:
        // A ruler update serves as the sign that the document was brought up to date on screen.
        void UpdateRulers(model::TDoc&, bool) override { ++paints; }
        int paints = 0;
    } services;
    model::SetDocumentServices(&services);
    class TellingUi : public ScriptedUi {
    public:
        // Keeps a reference and not a copy of the count, so each question or message reads the
        // number of paints up to that moment.
        explicit TellingUi(const int& paints) : paints_(paints) {}
        void Information(const std::string& text) override {
            ScriptedUi::Information(text);
            paintsWhenSpoken.push_back(paints_);
        }
        bool Question(const std::string& text, int id) override {
            paintsWhenSpoken.push_back(paints_);
            return ScriptedUi::Question(text, id);
        }
        std::vector<int> paintsWhenSpoken;

    private:
        const int& paints_;
    } telling(services.paints);
    operations.SetUi(&telling);
    Load("a cat sat\\par the cat ran\\par the end\\par");
    operations.FindText = u"cat";
    operations.ReplaceText = u"dog";
    telling.answers = {false};
    operations.FindAll(doc, true, false);
    // The services and the window are locals of this test, so both are detached before they go out
    // of scope; the fixture's operations object lives longer than they do.
    model::SetDocumentServices(nullptr);
    operations.SetUi(&ui);
    EXPECT_EQ(Text().substr(0, 9), "a dog sat");
    // Entry 0 belongs to the question and entry 1 to the closing message. The second must be
    // larger, which shows a further paint between the two.
    ASSERT_EQ(telling.paintsWhenSpoken.size(), 2u);
    EXPECT_GE(telling.paintsWhenSpoken[0], 1) << "asked before the document was painted";
    EXPECT_GT(telling.paintsWhenSpoken[1], telling.paintsWhenSpoken[0]) << "told before the document was painted";
}

TEST_F(FindOperationsTest, ReplaceAllInASelectionFollowsTheGrowingText) {
    Load("cat cat\\par cat cat\\par cat\\par");
    // The selection ends at offset 7 of the second paragraph, but replacing its first "cat" moves
    // the second one to offsets 6 to 9. An end that stayed at 7 would cut that match off, so it
    // has to move along with the text.
    doc.SetSelection(0, 0, 0, 7, 1);
    operations.FindText = u"cat";
    operations.ReplaceText = u"tiger";
    operations.FindAll(doc, true, false);
    EXPECT_EQ(Text(), "tiger tiger\r\ntiger tiger\r\ncat\r\n");
    EXPECT_EQ(ui.questions, std::vector<int>{37});  // then asked about the rest, answered No
}

// The hyphen belongs to neither group and so has no formatting of its own to keep; it takes bold
// and italic because both letters of the match have them.
TEST_F(FindOperationsTest, NewTextTakesWhatTheWholeMatchShares) {
    Load("x{\\b\\i ab}x\\par");
    FindOptions() = kFindWildcards;
    operations.FindText = u"(a)(b)";
    operations.ReplaceText = u"\\1-\\2";
    operations.FindAll(doc, true, true);
    EXPECT_EQ(Text().substr(0, 5), "xa-bx");
    model::CharFormat format{};
    doc.GetCharAttrsInParagraph(0, 3, format);  // the hyphen
    EXPECT_EQ(format[model::CharSlot::Bold], 1);
    EXPECT_EQ(format[model::CharSlot::Italic], 1);
}

TEST_F(FindOperationsTest, FindAndSelectAll) {
    Load("x a x b x\\par x\\par");
    operations.FindText = u"x";
    operations.FindAll(doc, false, false);
    // Each match is a range of its own: three in the first paragraph and one in the second.
    EXPECT_EQ(doc.selection->Count(), 4);
    EXPECT_EQ(ui.messages.back(), "Search complete. Quillora found and selected 4 occurrence(s).");
    EXPECT_TRUE(ui.questions.empty());  // begun at the document's start, it has seen everything
    EXPECT_EQ(doc.searchScopeMode, 0);
}

// Both operations run with the window out of the way; only Replace All brings it back, so that the
// matches Find & Select All selected stay in view.
TEST_F(FindOperationsTest, TheWindowStepsAsideForSelectAllAndReplaceAll) {
    for (const bool replaceToo : {false, true}) {
        Load("x a x\\par");
        ui.windowShown = true;
        ui.shownAtMessages.clear();
        operations.FindText = u"x";
        operations.ReplaceText = u"y";
        operations.FindAll(doc, replaceToo, false);
        ASSERT_EQ(ui.shownAtMessages.size(), 1u);
        // The message comes while the window is still hidden in both cases, so Replace All brings
        // it back after telling its count.
        EXPECT_FALSE(ui.shownAtMessages[0]) << replaceToo;
        EXPECT_EQ(ui.windowShown, replaceToo);
    }
    ui.windowShown = false;  // a hidden window is not brought out by Replace All
    operations.FindAll(doc, true, false);
    EXPECT_FALSE(ui.windowShown);
}

TEST_F(FindOperationsTest, WordOccurrencesSitAtWordBoundaries) {
    // The RTF escape gives an e with an acute accent. The words begin at offsets 0, 4, 11, 15 and
    // 21, and "concat" does not count, because its "cat" starts inside a word.
    Load("cat concat Cat cat's caf\\'e9\\par");
    model::TCompoundFragment found;
    // Emptied before every call, so each count below is that of one call alone.
    found.SetCount(0);
    FindWordOccurrences(doc, 0, u"cat", false, found);
    ASSERT_EQ(found.Count(), 2);  // "Cat" loosely; "cat's" is one word
    EXPECT_EQ(found.GetRange(0).start.offset, 0);
    EXPECT_EQ(found.GetRange(1).start.offset, 11);
    found.SetCount(0);
    // With true the case has to agree, which leaves out "Cat". The loose comparison below also
    // ignores accents, so "cafe" finds the accented word.
    FindWordOccurrences(doc, 0, u"cat", true, found);
    EXPECT_EQ(found.Count(), 1);
    found.SetCount(0);
    FindWordOccurrences(doc, 0, u"cafe", false, found);
    EXPECT_EQ(found.Count(), 1);
    EXPECT_EQ(FindOptions(), 0);  // the user's find state is left as it was
}

TEST_F(FindOperationsTest, ALongReplaceAllShowsProgressAndEscKeepsWhatWasDoneAsOneStep) {
    std::string body;
    for (int i = 0; i < 150; ++i) body += "cat\\par ";
    Load(body);
    operations.FindText = u"cat";
    operations.ReplaceText = u"dog";
    // Must be fewer than the times this run asks about Esc; otherwise all 150 paragraphs would be
    // replaced and the check for a remaining "cat" would fail.
    ui.cancelAfter = 40;
    operations.FindAll(doc, true, false);
    EXPECT_EQ(ui.progress, std::vector<std::string>{"Searching... Press Esc to cancel."});
    const std::string text = Text();
    EXPECT_NE(text.find("dog"), std::string::npos);
    EXPECT_NE(text.find("cat"), std::string::npos);  // stopped part way
    EXPECT_TRUE(ui.messages.empty());                 // Esc ended it: no message
    doc.Undo(true);
    EXPECT_EQ(Text().find("dog"), std::string::npos);
}

TEST_F(FindOperationsTest, SelectAllStopsAtTheLargestSelection) {
    std::string body;
    std::string line;
    for (int i = 0; i < 1000; ++i) line += "x ";
    // 40 paragraphs of 1000 matches make 40000, well above the limit of 32767 that the message
    // names.
    for (int p = 0; p < 40; ++p) body += line + "\\par ";
    Load(body);
    operations.FindText = u"x";
    operations.FindAll(doc, false, false);
    EXPECT_EQ(doc.selection->Count(), kMaxSelectedMatches);
    EXPECT_EQ(ui.messages.back(),
              "Quillora found too many items. They cannot all be selected together.\rOnly the first 32767 items were "
              "actually selected.");
}

// A search processes queued messages once a second; meanwhile the operations are busy, so that
// the window's buttons and the side panel start no second search. Esc pressed then ends it, and
// the operations are free again afterwards.
TEST_F(FindOperationsTest, ALongSearchIsBusyWhileMessagesRun) {
    // The text has no "b", so the pattern cannot match, and its many stars leave the matcher a
    // great number of ways to divide the a's before it can give up. That keeps it running long
    // enough for messages to be processed.
    Load(std::string(10000, 'a') + "\\par");
    operations.FindText = u"*a*a*a*a*b";
    FindOptions() = kFindWildcards;
    int pumps = 0;
    bool busyWhilePumping = false;
    bool escape = false;
    TSearchHooks hooks;
    // Stands for the message loop and runs in the middle of the search, the one moment at which
    // Busy can be seen set from outside.
    hooks.ProcessMessages = [&] {
        ++pumps;
        busyWhilePumping = operations.Busy;
        escape = true;      // the matcher stops
        ui.cancelAfter = 0;  // and the operation hears of Esc
    };
    hooks.Cancelled = [&] { return escape; };
    SetSearchHooks(hooks);
    EXPECT_FALSE(operations.FindNext(doc));
    // The hooks refer to locals of this test, so they are removed before those end. One pump is
    // expected, because the first already asks the matcher to stop.
    SetSearchHooks({});
    EXPECT_EQ(pumps, 1);
    EXPECT_TRUE(busyWhilePumping);
    EXPECT_FALSE(operations.Busy);
    EXPECT_TRUE(ui.messages.empty());  // Esc ended it: no message
}

// A match found pages further on in a document window is scrolled into view and the cursor
// knows its page (the status bar shows it), also when the search went round from the other end.
class FindInWindowTest : public docwindow_test::DocWindowTest {
protected:
    void SetUp() override {
        // The base class sets up its window environment first, and TearDown goes the other way
        // round, ending with the base.
        DocWindowTest::SetUp();
        InitFindPatterns();
        FindOptions() = 0;
        operations.SetUi(&ui);
    }
    void TearDown() override {
        FindOptions() = 0;
        DocWindowTest::TearDown();
    }
    ScriptedUi ui;
    TFindOperations operations;
};

TEST_F(FindInWindowTest, AFoundMatchIsScrolledIntoViewWithItsPage) {
    model::TDoc& doc = OpenBytes("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard first\\par\\page\\pard second\\par"
                                 "\\page\\pard the cat\\par}",
                                 "cat.rtf");
    operations.FindText = u"cat";
    for (bool round : {false, true}) {
        SCOPED_TRACE(round ? "from the other end" : "forward");
        // Back to the top for each pass; otherwise the scroll position left by the first pass
        // would satisfy the check in the second.
        doc.ScrollTo(0, 0);
        ASSERT_EQ(doc.scroll.y, 0);
        if (round) {
            // The second pass starts behind the match, so the search comes to the end and needs
            // this Yes to go round to the start. The first pass finds the match without a
            // question.
            ui.answers = {true};
            doc.SetSelection(2, 8, 0, 8, 2);
            doc.cursor = model::DocPosition{2, 8, 0, 0};
        } else {
            doc.SetSelection(0, 0, 0, 0, 0);
            doc.cursor = model::DocPosition{};
        }
        operations.FindNext(doc);
        ASSERT_TRUE(doc.HasSelection());
        EXPECT_EQ(doc.selection->GetRange(0).start.paragraph, 2);
        // Pages count from 0, so the text behind the two page breaks is on page 2.
        EXPECT_EQ(doc.cursor.page, 2);
        EXPECT_GT(doc.scroll.y, 0);
        EXPECT_TRUE(doc.IsCaretVisible()) << "view at " << doc.scroll.y << ", caret at " << doc.caret.position.y;
    }
}

TEST(FindEscapes, WildcardCharactersAreEscaped) {
    // With true each wildcard character gets a backslash in front, and a backslash itself is
    // doubled, so the text stands for itself in a wildcard search. With false it comes back
    // unchanged.
    EXPECT_EQ(EscapeWildcards(u"a(b)*?[c]{d}|<e>@\\", true), u"a\\(b\\)\\*\\?\\[c\\]\\{d\\}\\|\\<e\\>\\@\\\\");
    EXPECT_EQ(EscapeWildcards(u"a(b)", false), u"a(b)");
}

}  // namespace
