#include "../WordListManager.h"
#include "proofing/spelling/SpellAsYouType.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../../files/FileFlowTestSupport.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/ProofingCache.h"
#include "proofing/spelling/SpellWords.h"
#include "proofing/spelling/SpellcheckCommand.h"
#include "proofing/spelling/SpellcheckManager.h"

namespace {

using namespace proofing;

// A program-wide manager over an English word list, documents read from RTF that count as
// shown in a window, and a clock the test moves.
class AsYouType : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = proofing_tests::InstallWordListManager(
            "as-you-type", "a\r\nthe\r\ndog\r\nran\r\nhome\r\nfast\r\nand\r\nhad\r\nto\r\ngo\r\nwent\r\nit\r\nwas\r\n");
        InstallSpellAsYouType();
        SpellAsYouTypeServices services;
        services.shownInWindow = [this](model::TDoc& document) { return &document != hidden_; };
        services.now = [this] { return now_; };
        SetSpellAsYouTypeServices(services);
    }
    void TearDown() override {
        SetSpellAsYouTypeServices({});
        ReplaceSpellcheckManager(nullptr);
        std::filesystem::remove_all(dir_);
    }

    void Load(model::TDoc& doc, const std::string& text, int language = 1033) {
        ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi\\deflang" + std::to_string(language) + "\\lang" +
                                                   std::to_string(language) + " " + text + "\\par}"));
    }

    // Runs timer ticks until the pass has ended (or the count runs out).
    void Finish(model::TDoc& doc, int ticks = 200) {
        for (int i = 0; i < ticks && doc.backgroundSpellState == kSpellRunning; ++i) BackgroundSpellcheckTick(doc);
    }

    // The words of paragraph 0 that carry a misspelling mark.
    static std::vector<std::string> Marked(model::TDoc& doc, int paragraph = 0) {
        std::vector<std::string> words;
        model::TPar& par = *doc.Paragraph(paragraph);
        if (!par.proofing) return words;
        for (const model::SpellMark& mark : model::ProofingOf(par).marks) {
            std::string word;
            doc.GetSpanAnsiText(model::TextSpan{model::DocPosition{paragraph, mark.key1, 0, 0}, mark.key2 - mark.key1}, word);
            words.push_back(word);
        }
        return words;
    }

    static void PutCaret(model::TDoc& doc, int paragraph, int offset) {
        doc.cursor = model::DocPosition{paragraph, offset, 0, 0};
    }

    std::filesystem::path dir_;
    std::uint64_t now_ = 1000;
    model::TDoc* hidden_ = nullptr;
};

TEST_F(AsYouType, APassEndsInTheStateOfWhatItFound) {
    struct Row {
        const char* text;
        int language;
        std::uint8_t state;
        std::vector<std::string> marked;
    } rows[] = {
        {"the dog ran home", 1033, kSpellCleanPass, {}},
        {"the dgo ran hmoe", 1033, kSpellMisspellings, {"dgo", "hmoe"}},
        {"the dog ran ran home", 1033, kSpellMisspellings, {"ran"}},  // a doubled word
        {"it had had to go", 1033, kSpellMisspellings, {"had"}},       // no lexicon holds the phrase
        {"der Hund", 1031, kSpellLanguageProblems, {"der", "Hund"}},   // no German spellchecker
        {"the dog", 1024, kSpellLanguageProblems, {}},                 // uncoded text
    };
    for (const Row& row : rows) {
        model::TDoc doc(true);
        Load(doc, row.text, row.language);
        EXPECT_EQ(doc.backgroundSpellState, kSpellNotStarted);
        BackgroundSpellcheckTick(doc);
        Finish(doc);
        EXPECT_EQ(doc.backgroundSpellState, row.state) << row.text;
        EXPECT_EQ(Marked(doc), row.marked) << row.text;
        // A restart takes the paragraphs' caches over and ends where the first pass did.
        RestartBackgroundSpellcheck(doc);
        Finish(doc);
        EXPECT_EQ(doc.backgroundSpellState, row.state) << "again: " << row.text;
    }
}

// The pass brings back the plain text of each paragraph it checks and lets go again only those it
// brought back; the marks are those of paragraphs whose texts are held.
TEST_F(AsYouType, ThePassLetsGoOnlyThePlainTextsItBroughtBack) {
    const std::string text = "the dgo ran home\\par it was fast\\par went hmoe and had to go";
    model::TDoc held(true), released(true);
    Load(held, text);
    Load(released, text);
    for (int i = 0; i < held.ParagraphCount(); ++i) held.Paragraph(i)->PlainText();
    released.ReleasePlainTexts();
    released.Paragraph(1)->PlainText();  // held by someone before the pass
    ASSERT_TRUE(released.Paragraph(0)->PlainTextReleased());
    for (model::TDoc* doc : {&held, &released}) {
        BackgroundSpellcheckTick(*doc);
        Finish(*doc);
        EXPECT_EQ(doc->backgroundSpellState, kSpellMisspellings);
    }
    // (Reading the marked words back brings the texts back: the texts are looked at first.)
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(released.Paragraph(i)->PlainTextReleased(), i != 1) << "paragraph " << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Marked(released, i), Marked(held, i)) << "paragraph " << i;
    EXPECT_EQ(Marked(held, 0), std::vector<std::string>{"dgo"});
    EXPECT_EQ(Marked(held, 2), std::vector<std::string>{"hmoe"});
}

TEST_F(AsYouType, TheWordBeingTypedWaitsUntilTheCaretLeavesIt) {
    model::TDoc doc(true);
    Load(doc, "the dog ran hmoe");
    RestartBackgroundSpellcheck(doc);
    PutCaret(doc, 0, 16);  // just after "hmoe"
    NotePendingWord(doc, false);
    ASSERT_TRUE(doc.pendingWord);
    Finish(doc);
    // The pass reached the end but waits for the pending word.
    EXPECT_EQ(doc.backgroundSpellState, kSpellRunning);
    EXPECT_TRUE(Marked(doc).empty());
    // The caret moves into another word: the word left is checked at once.
    PutCaret(doc, 0, 5);
    model::CursorLeftPendingWord(doc);
    EXPECT_FALSE(doc.pendingWord);
    EXPECT_EQ(Marked(doc), std::vector<std::string>{"hmoe"});
    Finish(doc);
    EXPECT_EQ(doc.backgroundSpellState, kSpellMisspellings);
}

TEST_F(AsYouType, ALetterTypedOntoTheWordKeepsItPendingASpaceEndsIt) {
    model::TDoc doc(true);
    Load(doc, "the hmo");
    auto setText = [&](const std::string& text) {
        const std::string stream = text + std::string("\0\x17\x02\0\0\0\x01", 7);
        doc.Paragraph(0)->SetStream(stream.data(), static_cast<int>(stream.size()));
    };
    RestartBackgroundSpellcheck(doc);
    PutCaret(doc, 0, 7);
    NotePendingWord(doc, false);
    setText("the hmoe");
    PutCaret(doc, 0, 8);
    CharacterTyped(doc);
    EXPECT_TRUE(doc.pendingWord);
    EXPECT_EQ(doc.pendingWordSpan.length, 4);
    EXPECT_TRUE(Marked(doc).empty());
    setText("the hmoe ");
    PutCaret(doc, 0, 9);
    CharacterTyped(doc);
    EXPECT_FALSE(doc.pendingWord);
    EXPECT_EQ(Marked(doc), std::vector<std::string>{"hmoe"});
    // The typing sound for a possible misspelling asks whether the word before the space is marked.
    EXPECT_TRUE(model::MisspellingEndsAt(*doc.Paragraph(0), 8));
    EXPECT_FALSE(model::MisspellingEndsAt(*doc.Paragraph(0), 3)) << "the";
    EXPECT_FALSE(model::MisspellingEndsAt(*doc.Paragraph(0), 7)) << "inside the word";
}

TEST_F(AsYouType, APendingWordIsCheckedAfterFiveSeconds) {
    model::TDoc doc(true);
    Load(doc, "the dgo");
    RestartBackgroundSpellcheck(doc);
    PutCaret(doc, 0, 7);
    NotePendingWord(doc, false);
    now_ += kPendingWordWaitMs - 1;
    Finish(doc, 50);
    EXPECT_TRUE(doc.pendingWord);
    EXPECT_TRUE(Marked(doc).empty());
    now_ += 1;
    BackgroundSpellcheckTick(doc);
    EXPECT_FALSE(doc.pendingWord);
    EXPECT_EQ(Marked(doc), std::vector<std::string>{"dgo"});
}

TEST_F(AsYouType, NothingRunsWithTheOptionOffOrWithoutAWindow) {
    model::TDoc doc(true);
    Load(doc, "the dgo");
    SpellcheckManager().SCFlags &= ~kSpellAsYouType;
    PutCaret(doc, 0, 7);
    NotePendingWord(doc, false);
    EXPECT_FALSE(doc.pendingWord);
    BackgroundSpellcheckTick(doc);
    EXPECT_EQ(doc.backgroundSpellState, kSpellNotStarted);
    EXPECT_TRUE(Marked(doc).empty());

    SpellcheckManager().SCFlags |= kSpellAsYouType;
    model::TDoc unseen(true);
    Load(unseen, "the dgo");
    hidden_ = &unseen;
    RestartBackgroundSpellcheck(unseen);
    BackgroundSpellcheckTick(unseen);
    EXPECT_EQ(unseen.backgroundSpellState, kSpellNotStarted);
}

TEST_F(AsYouType, ChangedTextAndChangedDictionariesAreCheckedAgain) {
    model::TDoc doc(true);
    Load(doc, "the dgo ran");
    model::TPar& par = *doc.Paragraph(0);
    CheckLineSpelling(doc, par, 0, doc.ParLength(0));
    EXPECT_TRUE(model::IsSpellCacheCurrent(par, 0, doc.ParLength(0)));
    EXPECT_EQ(Marked(doc), std::vector<std::string>{"dgo"});
    // The paragraph's text changes: nothing of it counts as checked any more.
    par.StreamChanged();
    EXPECT_FALSE(model::IsSpellCacheCurrent(par, 0, doc.ParLength(0)));
    EXPECT_TRUE(Marked(doc).empty());
    CheckLineSpelling(doc, par, 0, doc.ParLength(0));
    // A new dictionary generation makes the cache stale; the word added is correct then.
    TSpellchecker* english = SpellcheckManager().GetSpellchecker(1033, true);
    ASSERT_NE(english, nullptr);
    english->IgnoreAll("dgo");
    EXPECT_FALSE(model::IsSpellCacheCurrent(par, 0, doc.ParLength(0)));
    CheckLineSpelling(doc, par, 0, doc.ParLength(0));
    EXPECT_TRUE(Marked(doc).empty());
}

// Painting a line far into a paragraph checks that line alone; the pass checks the rest and
// joins it, keeping the line's mark once.
TEST_F(AsYouType, ALineIsCheckedAloneAndThePassTakesTheRest) {
    model::TDoc doc(true);
    Load(doc, "the dgo ran home and the dog went hmoe fast");
    model::TPar& par = *doc.Paragraph(0);
    const int line = 29;  // "went hmoe fast"; the check widens "ent" to the whole word
    CheckLineSpelling(doc, par, line + 1, doc.ParLength(0));
    EXPECT_EQ(Marked(doc), std::vector<std::string>{"hmoe"});
    EXPECT_TRUE(model::IsSpellCacheCurrent(par, line, doc.ParLength(0)));
    EXPECT_FALSE(model::IsSpellCacheCurrent(par, 0, line));
    RestartBackgroundSpellcheck(doc);
    Finish(doc);
    EXPECT_EQ(doc.backgroundSpellState, kSpellMisspellings);
    EXPECT_EQ(Marked(doc), (std::vector<std::string>{"dgo", "hmoe"}));
    EXPECT_TRUE(model::IsSpellCacheCurrent(par, 0, doc.ParLength(0)));
}

TEST_F(AsYouType, TheStatusBarJumpGoesToTheNextMisspelling) {
    model::TDoc doc(true);
    Load(doc, "the dgo ran hmoe");
    RestartBackgroundSpellcheck(doc);
    Finish(doc);
    ASSERT_EQ(doc.backgroundSpellState, kSpellMisspellings);
    PutCaret(doc, 0, 0);
    EXPECT_TRUE(JumpToNextProblem(doc));
    EXPECT_EQ(doc.cursor.offset, 7);  // the end of "dgo"
    EXPECT_TRUE(JumpToNextProblem(doc));
    EXPECT_EQ(doc.cursor.offset, 16);
    EXPECT_TRUE(JumpToNextProblem(doc));  // round again from the start
    EXPECT_EQ(doc.cursor.offset, 7);
}

TEST_F(AsYouType, TheJumpFollowsTheStateOfThePass) {
    int menus = 0;
    SpellAsYouTypeServices services;
    services.shownInWindow = [](model::TDoc&) { return true; };
    services.now = [this] { return now_; };
    services.showMisspeltWordMenu = [&menus](model::TDoc&) { ++menus; };
    SetSpellAsYouTypeServices(services);

    // Text in a language without a spellchecker: the jump goes to it and offers the menu.
    model::TDoc german(true);
    Load(german, "der Hund", 1031);
    RestartBackgroundSpellcheck(german);
    Finish(german);
    ASSERT_EQ(german.backgroundSpellState, kSpellLanguageProblems);
    PutCaret(german, 0, 8);
    EXPECT_TRUE(JumpToNextProblem(german));
    EXPECT_EQ(menus, 1);

    // A clean pass has nowhere to go.
    model::TDoc clean(true);
    Load(clean, "the dog ran home");
    RestartBackgroundSpellcheck(clean);
    Finish(clean);
    EXPECT_FALSE(JumpToNextProblem(clean));

    // A document never checked starts its pass instead.
    model::TDoc fresh(true);
    Load(fresh, "the dgo");
    ASSERT_EQ(fresh.backgroundSpellState, kSpellNotStarted);
    EXPECT_FALSE(JumpToNextProblem(fresh));
    EXPECT_EQ(fresh.backgroundSpellState, kSpellRunning);
    EXPECT_EQ(menus, 1);
}

TEST(DoubledWords, APairIsTheSameWordTwiceWithSpacesBetween) {
    struct Row {
        const char* text;
        bool pair;
    } rows[] = {{"the the", true}, {"The  the", true}, {"the then", false}, {"12 12", false},
                {"the, the", false}, {"a a", true}};
    for (const Row& row : rows) {
        const std::string_view text(row.text);
        const int firstEnd = static_cast<int>(text.find_first_of(" ,"));
        const int secondStart = static_cast<int>(text.find_last_of(' ')) + 1;
        EXPECT_EQ(IsDoubledPair(text, 0, firstEnd, secondStart, static_cast<int>(text.size())), row.pair) << row.text;
    }
}

}  // namespace
