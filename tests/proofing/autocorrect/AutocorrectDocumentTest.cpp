/*
 * Runs AutoCorrectDocument over short RTF texts and answers its questions from a script instead of
 * a dialog. A typical test loads a body, queues answers, runs the pass, then compares the
 * questions asked, the resulting text and the closing message. The action routines, option flags,
 * autocorrect manager and pass UI are shared by the whole program, so the fixture replaces them
 * before each test and puts them back or clears them after it. Tests that install further services
 * take those pointers back themselves where they point at locals.
 */
#include "editing/Formatting.h"
#include "editing/Paste.h"
#include "editing/lists/ListFormatting.h"
#include "files/ListGalleryResource.h"
#include "files/PasteTransfer.h"
#include "model/Paragraph.h"
#include "proofing/autocorrect/AutocorrectDocument.h"

#include <gtest/gtest.h>

#include <deque>

#include "../../files/FileFlowTestSupport.h"
#include "../../files/PictureFixtures.h"
#include "editing/EditingEntry.h"
#include "editing/Typing.h"
#include "framework/Utf8.h"
#include "layout/CollapsedHeadings.h"
#include "layout/ViewServices.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "model/Paragraph.h"
#include "proofing/autocorrect/Autocorrect.h"
#include "proofing/autocorrect/AutoFormat.h"
#include "shell/settings/IniFile.h"
#include "shell/settings/Options.h"

namespace {

using namespace proofing;

// A review box that answers from a script and records the questions.
class ScriptedBox : public TAutocorrectPassUi {
public:
    // Used up front to back, one per blocking question. Once the queue is empty each further
    // question is answered Accept, so a test that queues nothing accepts everything.
    std::deque<int> answers;
    std::vector<std::u16string> questions, words, messages;
    // A non-blocking call returns before anything is recorded, so it neither uses up an answer nor
    // counts as a question.
    int Review(model::TDoc&, const std::u16string& text, const std::u16string& word, int, bool nonBlocking) override {
        if (nonBlocking) return ReviewResult::None;
        questions.push_back(text);
        words.push_back(word);
        if (answers.empty()) return ReviewResult::Accept;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Information(const std::u16string& text) override { messages.push_back(text); }
};

class AutocorrectDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetActionRoutine hands back the routine it replaces, so passing nullptr is how the
        // current one is read. Both are saved before the installs below, so that TearDown restores
        // what stood there before the fixture.
        previousTyping = editing::SetActionRoutine(editing::EditAction::AutoCorrectPosition, nullptr);
        previousRule = editing::SetActionRoutine(editing::EditAction::AutoCorrectRanges, nullptr);
        editing::InstallTyping();
        InstallAutocorrectActions();
        SetAutocorrectAcceptedWordTest(nullptr);
        AutocorrectManager().Clear();
        AutocorrectManager().SetStorage(&settings);
        savedFlags = Options().AutocorrectFlags;
        Options().AutocorrectFlags = kDefaultAutocorrectFlags;
        SetAutocorrectPassUi(&box);
    }
    void TearDown() override {
        // The box and the settings are members of the fixture, and the program holds only their
        // addresses. Both pointers must be cleared here, before the members are destroyed.
        SetAutocorrectPassUi(nullptr);
        editing::SetActionRoutine(editing::EditAction::AutoCorrectPosition, previousTyping);
        editing::SetActionRoutine(editing::EditAction::AutoCorrectRanges, previousRule);
        AutocorrectManager().Clear();
        AutocorrectManager().SetStorage(nullptr);
        Options().AutocorrectFlags = savedFlags;
    }
    // Language 1033 is 0x0409, whose primary id is 9, so these texts use the options found under
    // GetLangOptions(9). The cursor goes back to the start because the pass begins where it
    // stands. A failed ASSERT leaves only this helper, not the test that called it.
    void Load(const std::string& body) {
        ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi\\deflang1033\\plain\\lang1033 " + body + "}"));
        doc.cursor = model::DocPosition{};
    }
    // The last character of WideText is the paragraph's end, which the expectations leave out. The
    // check for empty text is needed because pop_back on an empty string is undefined.
    std::string Text(int paragraph = 0) {
        std::u16string text = doc.Paragraph(paragraph)->WideText();
        if (!text.empty()) text.pop_back();
        return WideToUtf8(text);
    }

    model::TDoc doc{false};
    TIniFile settings{u"", true, false};
    ScriptedBox box;
    std::int32_t savedFlags = 0;
    editing::ActionRoutine previousTyping = nullptr, previousRule = nullptr;
};

TEST_F(AutocorrectDocumentTest, NothingToCorrectReportsNoChangesWithoutTheBox) {
    Load("All is well here.\\par");
    EXPECT_TRUE(AutoCorrectDocument(doc));
    EXPECT_TRUE(box.questions.empty());
    EXPECT_EQ(box.messages, std::vector<std::u16string>{u"AutoCorrect complete.\r0 change(s) made."});
}

TEST_F(AutocorrectDocumentTest, RejectAllOnAPairStillOffersOtherPairs) {
    Load("The teh cat, teh dog adn more.\\par");
    // The first "teh" is rejected for the whole pass, so the second "teh" raises no question and
    // the next one is about "adn". Two questions and one accepted change give the count of 1 in
    // the message.
    box.answers = {ReviewResult::RejectAll, ReviewResult::Accept};
    EXPECT_TRUE(AutoCorrectDocument(doc));
    ASSERT_EQ(box.questions.size(), 2u);
    EXPECT_EQ(box.questions[0], u"Replace\r\"teh\" with\r\"the\"");
    EXPECT_EQ(box.words[1], u"adn");
    EXPECT_EQ(Text(), "The teh cat, teh dog and more.");
    EXPECT_EQ(box.messages.back(), u"AutoCorrect complete.\r1 change(s) made.");
    // The decisions last one pass.
    EXPECT_TRUE(AutocorrectManager().GetLangOptions(9).ReplaceDecisions.empty());
}

TEST_F(AutocorrectDocumentTest, AcceptAllOfARuleStopsAskingAndOneUndoTakesBackTheAcceptedChanges) {
    Load("One. two. three. four.\\par");
    box.answers = {ReviewResult::AcceptAll};
    EXPECT_TRUE(AutoCorrectDocument(doc));
    // Three sentences start in lower case, but AcceptAll on the first leaves a single recorded
    // question. The one Undo below then has to revert all three capitals together.
    EXPECT_EQ(box.questions, std::vector<std::u16string>{u"Capitalize first letter of sentence"});
    EXPECT_EQ(Text(), "One. Two. Three. Four.");
    doc.Undo(true);
    EXPECT_EQ(Text(), "One. two. three. four.");
}

TEST_F(AutocorrectDocumentTest, AutoCorrectAllKeepsRejectedRulesRejected) {
    Load("One. two teh. THis adn.\\par");
    // Rule 3 rejected for the pass; then everything else accepted without questions.
    box.answers = {ReviewResult::RejectAll, ReviewResult::AutoCorrectAll};
    EXPECT_TRUE(AutoCorrectDocument(doc));
    EXPECT_EQ(box.questions.size(), 2u);
    // "two" keeps its small letter through the rejected rule. The second question, at "teh",
    // switches to AutoCorrectAll, so "THis" and "adn" change without being asked about.
    EXPECT_EQ(Text(), "One. two the. This and.");
}

TEST_F(AutocorrectDocumentTest, CancelKeepsAcceptedChangesWithoutAMessage) {
    Load("The teh and adn and teh.\\par");
    box.answers = {ReviewResult::Accept, ReviewResult::Cancel};
    EXPECT_FALSE(AutoCorrectDocument(doc));
    // The first "teh" was accepted and stays changed. Cancel came at "adn", so that change is
    // taken back and the last "teh" is never reached.
    EXPECT_EQ(Text(), "The the and adn and teh.");
    EXPECT_TRUE(box.messages.empty());
    EXPECT_FALSE(doc.HasSelection());  // the undone change is not left selected
}

TEST_F(AutocorrectDocumentTest, FromTheMiddleThePassWrapsToTheTop) {
    Load("First teh.\\par Second adn.\\par");
    // Starting in the second paragraph, the pass asks about "adn" first and reaches "teh" only
    // after wrapping round.
    doc.cursor.paragraph = 1;
    EXPECT_TRUE(AutoCorrectDocument(doc));
    ASSERT_EQ(box.words.size(), 2u);
    EXPECT_EQ(box.words[0], u"adn");
    EXPECT_EQ(box.words[1], u"teh");
}

// Text under a collapsed heading is out of sight: a selection over it asks about none of it.
TEST_F(AutocorrectDocumentTest, ASelectionPassesOverTextUnderACollapsedHeading) {
    layout::InstallCollapsedHeadingHooks();
    Load("Heading teh.\\par Hidden adn.\\par Shown teh.\\par");
    // Paragraph 1 has a deeper level than paragraph 0 and so falls under it. Paragraph 2 is level
    // with paragraph 0, which ends the collapsed range and keeps it visible.
    const int levels[] = {0, 9, 0};
    for (int p = 0; p < 3; ++p)
        model::SetParFormatAttr(doc.Paragraph(p)->format, model::ParAttr::OutlineLevel, levels[p]);
    model::SetParFormatAttr(doc.Paragraph(0)->format, model::ParAttr::Collapsed, 1);
    // The attributes were written straight into the paragraph formats, so the collapsed ranges
    // must be marked stale before anything asks which paragraphs are hidden.
    doc.MarkCollapsedRangesDirty();
    ASSERT_TRUE(doc.IsHiddenParagraph(1));
    doc.SetSelection(0, 0, 0, doc.ParLength(2) - 1, 2);
    EXPECT_TRUE(AutoCorrectDocument(doc));
    EXPECT_EQ(box.words, (std::vector<std::u16string>{u"teh", u"teh"}));
    EXPECT_EQ(Text(1), "Hidden adn.");
}

// The pass shows its progress on the status bar, one step per paragraph, drawn full at its end
// (left where it stood on Cancel), and shows the special symbols while it asks.
TEST_F(AutocorrectDocumentTest, ThePassShowsItsProgressAndTheSpecialSymbols) {
    struct Watch : model::DocumentServices, layout::ViewServices {
        std::u16string message;
        // The -1 values mean "never set", which lets the cancelled run below show that no final
        // position was sent.
        int maximum = -1, steps = 0, position = -1, ended = 0;
        void BeginStatusProgress(int max, const std::u16string& text) override { maximum = max, message = text; }
        void StepStatusProgress() override { ++steps; }
        void SetStatusProgressPosition(int at) override { position = at; }
        void EndStatusProgress() override { ++ended; }
    } watch;
    model::SetDocumentServices(&watch);
    layout::SetViewServices(&watch);
    struct Box : ScriptedBox {
        layout::ViewServices* view = nullptr;
        std::vector<bool> symbolsShown;
        int Review(model::TDoc& d, const std::u16string& t, const std::u16string& w, int l, bool nonBlocking) override {
            // Sampled at the moment of asking, since the symbols are hidden again by the time the
            // pass returns.
            if (!nonBlocking) symbolsShown.push_back(view->SpecialSymbolsShown());
            return ScriptedBox::Review(d, t, w, l, nonBlocking);
        }
    } asking;
    asking.view = &watch;
    SetAutocorrectPassUi(&asking);
    Load("First teh.\\par Second.\\par Third adn.\\par");
    EXPECT_TRUE(AutoCorrectDocument(doc));
    EXPECT_EQ(watch.message, u"Performing AutoCorrect ...");
    EXPECT_EQ(watch.maximum, 3);
    EXPECT_EQ(watch.steps, 3);
    EXPECT_EQ(watch.position, 3);
    EXPECT_EQ(watch.ended, 1);
    EXPECT_EQ(asking.symbolsShown, (std::vector<bool>{true, true}));
    EXPECT_FALSE(watch.SpecialSymbolsShown());  // hidden again, as they were

    // Only the position is reset. The count of ended runs carries over from the first pass, so 2
    // below means this pass closed its progress once as well.
    watch.position = -1;
    asking.answers = {ReviewResult::Cancel};
    Load("First teh.\\par Second adn.\\par");
    EXPECT_FALSE(AutoCorrectDocument(doc));
    EXPECT_EQ(watch.position, -1);
    EXPECT_EQ(watch.ended, 2);
    // The objects registered above are locals of this test, so every global pointer to them is
    // taken back before they go out of scope.
    SetAutocorrectPassUi(&box);
    layout::SetViewServices(nullptr);
    model::SetDocumentServices(nullptr);
}

TEST_F(AutocorrectDocumentTest, SpacingRulesOfThePass) {
    // The rows that come out unchanged matter as much as the others: two spaces after a full stop
    // stay, and no space is put into numbers, web addresses, abbreviations, file names or
    // "item(s)".
    struct Row {
        const char* rtf;
        const char* result;
    } rows[] = {{"One  two.\\par", "One two."},
                {"One ( two ) three , four.\\par", "One (two) three, four."},
                {"One.  Two.\\par", "One.  Two."},
                {"Red,green and blue;more.\\par", "Red, green and blue; more."},
                {"Pi is 3.14, see www.x.com or e.g. file.txt and item(s).\\par",
                 "Pi is 3.14, see www.x.com or e.g. file.txt and item(s)."}};
    auto pass = [&](const std::string& rtf) {
        model::TDoc fresh(false);
        EXPECT_TRUE(flow_testing::LoadRtf(fresh, rtf));
        // Assigned rather than appended, so an answer left over from a row that asked nothing
        // cannot pile up for the next one.
        box.answers = {ReviewResult::AutoCorrectAll};
        EXPECT_TRUE(AutoCorrectDocument(fresh));
        std::u16string text = fresh.Paragraph(0)->WideText();
        text.pop_back();
        return WideToUtf8(text);
    };
    for (const Row& row : rows)
        EXPECT_EQ(pass(std::string("{\\rtf1\\ansi\\deflang1033\\plain\\lang1033 ") + row.rtf + "}"), row.result) << row.rtf;
    // A picture is no break: of the spaces before it one stays (made non-breaking, as before a
    // punctuation mark), where a break would have taken them all.
    const std::string picture = "{\\pict\\pngblip\\picw4\\pich3\\picwgoal300\\pichgoal300 " +
                                picture_fixtures::Hex(picture_fixtures::PngBytes(4, 3)) + "}";
    const std::string withPicture = pass("{\\rtf1\\ansi\\deflang1033\\plain\\lang1033 One   " + picture + " two.\\par}");
    // In the model's text \v is the non-breaking space and \n stands for the picture. The three
    // spaces before the picture have shrunk to one \v, and the ordinary space after it is kept.
    EXPECT_EQ(withPicture, "One\v\n two.");
    // French: a space inside the guillemets becomes a non-breaking one.
    EXPECT_EQ(pass("{\\rtf1\\ansi\\deflang1036\\plain\\lang1036 Il dit \\u171? oui \\u187?.\\par}"),
              "Il dit \xC2\xAB\voui\v\xC2\xBB.");
}

}  // namespace

namespace {

TEST_F(AutocorrectDocumentTest, ThePassOffersListsAndLinesForTypedLabelsAndDashes) {
    editing::InstallListFormatting();
    files::InstallListGalleryForEditing();
    files::InstallPasteTransfer();
    // With text replacement off, the replacement pairs take no part and only the list and line
    // questions are expected.
    Options().AutocorrectFlags &= ~AutocorrectFlag::ReplaceText;
    Load("1.\\tab First\\par Plain\\par ---\\par");
    box.answers = {ReviewResult::Accept, ReviewResult::Accept};
    EXPECT_TRUE(AutoCorrectDocument(doc));
    EXPECT_EQ(box.questions, (std::vector<std::u16string>{u"Replace manual bulleting or numbering with automatic",
                                                          u"Replace hyphens with horizontal line"}));
    EXPECT_NE(model::GetParFormatAttr(doc.Paragraph(0)->format, model::ParAttr::List), 0);
    // The typed "1." and its tab are gone from the text because the list now supplies the number.
    EXPECT_EQ(Text(0), "First");
    EXPECT_EQ(model::GetParFormatAttr(doc.Paragraph(1)->format, model::ParAttr::List), 0);
    // The horizontal line goes in as a picture character in place of the three hyphens.
    EXPECT_EQ(doc.Paragraph(2)->PlainText().Data()[0], model::CharCode::Picture);
    // A single Undo takes back both the list and the line, though they were accepted separately.
    doc.Undo(true);
    EXPECT_EQ(Text(0), "1.\tFirst");
    EXPECT_EQ(Text(2), "---");
    editing::SetPasteTransfer(nullptr);
    editing::SetListGalleryLookup(nullptr);
}

TEST_F(AutocorrectDocumentTest, AWordThatEndsTheParagraphIsCorrectedToo) {
    // No space or punctuation follows "teh", so the paragraph's end alone has to count as the end
    // of the word.
    Load("First teh\\par");
    EXPECT_TRUE(AutoCorrectDocument(doc));
    EXPECT_EQ(Text(), "First the");
}

}  // namespace
