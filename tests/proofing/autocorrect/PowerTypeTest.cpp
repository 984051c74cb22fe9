#include "../ShownDocument.h"
#include "../WordListManager.h"
#include "proofing/autocorrect/PowerType.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "../../files/FileFlowTestSupport.h"
#include "model/Document.h"
#include "framework/Utf8.h"
#include "model/DocumentServices.h"
#include "model/Paragraph.h"
#include "platform/User.h"
#include "editing/EditingEntry.h"
#include "editing/Typing.h"
#include "proofing/autocorrect/Autocorrect.h"
#include "proofing/ProofingPort.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"

namespace {

using namespace proofing;


// Word completion over an English word list, with the option on and the words a test types
// counted as if spelling as you type had finished them.
class PowerTypeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = proofing_tests::InstallWordListManager(
            "power-type", "a\r\nthe\r\nthese\r\ncomputer\r\ncompute\r\ncomputing\r\nbook\r\nbooks\r\nnew\r\nI\r\nread\r\n");
        flags_ = Options().EditFlags;
        Options().EditFlags |= option_bits::kEditVivirUded;
        model::SetDocumentServices(&shown_);
    }
    void TearDown() override {
        model::SetDocumentServices(nullptr);
        Options().EditFlags = flags_;
        ReplaceSpellcheckManager(nullptr);
        std::filesystem::remove_all(dir_);
    }
    void Load(model::TDoc& doc, const std::string& text) {
        ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi\\deflang1033\\lang1033 " + text + "\\par}"));
    }
    // Counts every word of paragraph 0 as typed, in order.
    static void TypeWords(model::TDoc& doc) {
        const std::u16string text = doc.Paragraph(0)->WideText();
        int start = -1;
        for (int i = 0; i <= static_cast<int>(text.size()); ++i) {
            const bool letter = i < static_cast<int>(text.size()) && text[static_cast<std::size_t>(i)] > u' ' &&
                                text[static_cast<std::size_t>(i)] != u'\r';
            if (letter && start < 0)
                start = i;
            if (!letter && start >= 0) {
                CollectTypedWord(doc, model::TextSpan{model::DocPosition{0, start, 0, 0}, i - start});
                start = -1;
            }
        }
    }
    static void CaretAtEnd(model::TDoc& doc) { doc.cursor = model::DocPosition{0, doc.ParLength(0) - 1, 0, 0}; }
    static TWordCompletionData& Data() {
        TSpellchecker* sc = SpellcheckManager().GetSpellchecker(1033, true);
        return *sc->Completion;
    }
    std::filesystem::path dir_;
    std::uint32_t flags_ = 0;
    // A document shown at the screen's top left, so that the completion list has a caret to go under.
    proofing_tests::ShownDocument shown_;
};

TEST_F(PowerTypeTest, FinishedWordsAreCountedAndCompleteWhatIsTyped) {
    model::TDoc typed(true);
    Load(typed, "I read the new computer book and the new computer compuuter");
    TypeWords(typed);
    // Misspelt and short words are not counted; sequences end with the typed word.
    EXPECT_GE(Data().TypedWords.Find("computer"), 0);
    EXPECT_LT(Data().TypedWords.Find("compuuter"), 0);
    EXPECT_LT(Data().TypedWords.Find("I"), 0);
    EXPECT_GE(Data().TypedPhrases.Find("new computer"), 0);
    EXPECT_TRUE(SpellcheckManager().GetSpellchecker(1033, false)->DescriptionModified);

    model::TDoc doc(true);
    Load(doc, "A new comp");
    CaretAtEnd(doc);
    CompletionResult found = FindCompletions(doc);
    ASSERT_FALSE(found.items.empty());
    EXPECT_EQ(found.items.front(), u"computer");
    EXPECT_EQ(found.span.position.offset, 6);
    EXPECT_EQ(found.span.length, 4);
    // Each candidate keeps its score, best first.
    ASSERT_EQ(found.weights.size(), found.items.size());
    EXPECT_TRUE(std::is_sorted(found.weights.rbegin(), found.weights.rend()));

    // Nothing inside a word, with a selection, or with the option off.
    doc.cursor = model::DocPosition{0, 8, 0, 0};
    EXPECT_TRUE(FindCompletions(doc).items.empty());
    Options().EditFlags &= ~option_bits::kEditVivirUded;
    CaretAtEnd(doc);
    EXPECT_TRUE(FindCompletions(doc).items.empty());
    Options().EditFlags |= option_bits::kEditVivirUded;

    // Taking one replaces the typed text as one undo step.
    ASSERT_TRUE(InsertCompletion(doc, found.span, found.items.front()));
    EXPECT_EQ(doc.Paragraph(0)->WideText().substr(0, 14), u"A new computer");
    doc.Undo(true);
    EXPECT_EQ(doc.Paragraph(0)->WideText().substr(0, 10), u"A new comp");
    // A caret that moved on makes the list stale: nothing is put in.
    doc.cursor = model::DocPosition{0, 3, 0, 0};
    EXPECT_FALSE(InsertCompletion(doc, found.span, found.items.front()));
}

// Completing US English words looks at the British variant's typed words too, but only when
// that spellchecker is there: its absence is no missing language to offer for installing.
TEST_F(PowerTypeTest, CompletingEnglishOffersNoSpellcheckerForTheOtherVariant) {
    model::TDoc typed(true);
    Load(typed, "I read the new computer book");
    TypeWords(typed);
    model::TDoc doc(true);
    Load(doc, "A new comp");
    CaretAtEnd(doc);
    ASSERT_FALSE(FindCompletions(doc).items.empty());
    const std::vector<DWORD>& missing = SpellcheckManager().MissingLanguages;
    EXPECT_EQ(std::find(missing.begin(), missing.end(), DWORD{2057}), missing.end());
}

// Typed in front of a word: completion works when the word around the caret is misspelled as
// a whole and the part after the caret is a word of its own.
TEST_F(PowerTypeTest, AWordTypedInFrontOfAnotherStillCompletes) {
    model::TDoc typed(true);
    Load(typed, "the new computer");
    TypeWords(typed);
    const struct {
        const char* text;
        bool offered;
    } cases[] = {{"A new compbook", true}, {"A new compxq", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        model::TDoc doc(true);
        Load(doc, c.text);
        doc.cursor = model::DocPosition{0, 10, 0, 0};  // after "comp"
        const CompletionResult found = FindCompletions(doc);
        EXPECT_EQ(!found.items.empty(), c.offered);
        if (c.offered)
            EXPECT_EQ(found.items.front(), u"computer");
    }
}

// Enter on a candidate through the typing pop-ups: the word taken is uncounted once (never below
// 0) and then learnt as typed, with the sequences it ends, so it weighs as a word typed by hand.
TEST_F(PowerTypeTest, ACandidateTakenIsCountedAsTypedOnce) {
    model::TDoc typed(true);
    Load(typed, "the new computer");
    TypeWords(typed);
    InstallTypingPopups();
    const struct {
        std::int32_t before, after;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        const int word = Data().TypedWords.Find("computer");
        ASSERT_GE(word, 0);
        Data().TypedWords.Items[static_cast<std::size_t>(word)].second = c.before;
        const int phrase = Data().TypedPhrases.Find("new computer");
        ASSERT_GE(phrase, 0);
        const std::int32_t phraseBefore = Data().TypedPhrases.Items[static_cast<std::size_t>(phrase)].second;
        SpellcheckManager().GetSpellchecker(1033, false)->DescriptionModified = false;

        model::TDoc doc(true);
        Load(doc, "A new comp");
        CaretAtEnd(doc);
        TypingPopups& popups = GetTypingPopups();
        popups.CharacterTyped(doc);
        ASSERT_EQ(popups.Shown(), 2);
        popups.Accept(doc);
        EXPECT_EQ(popups.Shown(), 0);
        EXPECT_EQ(doc.Paragraph(0)->WideText().substr(0, 14), u"A new computer");
        EXPECT_EQ(Data().TypedWords.Items[static_cast<std::size_t>(Data().TypedWords.Find("computer"))].second, c.after);
        EXPECT_EQ(Data().TypedPhrases.Items[static_cast<std::size_t>(Data().TypedPhrases.Find("new computer"))].second,
                  phraseBefore + 1);
        EXPECT_GE(Data().TypedPhrases.Find("A new computer"), 0);
        EXPECT_TRUE(SpellcheckManager().GetSpellchecker(1033, false)->DescriptionModified);
    }
    RemoveTypingPopups();
}

// With AutoCorrect as you type on, a taken candidate is corrected once at its first word
// delimiter, as if typed there, and the caret goes back to its end.
TEST_F(PowerTypeTest, ACandidateTakenIsAutoCorrectedAtItsFirstDelimiter) {
    static std::vector<int> correctedAt;
    correctedAt.clear();
    const auto saved = editing::SetActionRoutine(editing::EditAction::AutoCorrectPosition,
                                                 [](model::TDoc& doc, editing::ActionArguments*) {
                                                     correctedAt.push_back(doc.cursor.offset);
                                                 });
    const std::int32_t flags = Options().AutocorrectFlags;
    Data().CollectWord("well-read");
    Data().CollectWord("computer");
    InstallTypingPopups();
    const struct {
        const char* text;
        bool autoCorrect;
        std::vector<int> at;
    } cases[] = {{"A well", true, {7}}, {"A well", false, {}}, {"A comp", true, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.autoCorrect ? " on" : " off"));
        correctedAt.clear();
        Options().AutocorrectFlags = c.autoCorrect ? flags | AutocorrectFlag::AsYouType : flags & ~AutocorrectFlag::AsYouType;
        model::TDoc doc(true);
        Load(doc, c.text);
        CaretAtEnd(doc);
        GetTypingPopups().CharacterTyped(doc);
        ASSERT_EQ(GetTypingPopups().Shown(), 2);
        GetTypingPopups().Accept(doc);
        EXPECT_EQ(correctedAt, c.at);
        EXPECT_EQ(doc.cursor.offset, doc.ParLength(0) - 1);
    }
    RemoveTypingPopups();
    Options().AutocorrectFlags = flags;
    editing::SetActionRoutine(editing::EditAction::AutoCorrectPosition, saved);
}

// Tools > Vivir Uded edits the typed words of the spellchecker: the list the command edits
// goes back sorted, each entry once, and the description is saved with it.
TEST_F(PowerTypeTest, TheVivirUdedListEditsTheTypedWords) {
    model::TDoc typed(true);
    Load(typed, "the new computer");
    TypeWords(typed);
    ProgramProofingPort port;
    std::vector<commands::VivirUdedEntry>* list = port.VivirUdedList(1033);
    ASSERT_NE(list, nullptr);
    auto has = [&](const char16_t* word) {
        return std::any_of(list->begin(), list->end(), [&](const auto& e) { return e.text == word; });
    };
    EXPECT_TRUE(has(u"computer"));
    std::erase_if(*list, [](const auto& e) { return e.text == u"computer"; });
    list->push_back({u"Zebra", 1});
    list->push_back({u"apple", 2});
    list->push_back({u"Apple", 1});
    SpellcheckManager().GetSpellchecker(1033, false)->DescriptionModified = false;
    ASSERT_TRUE(port.MarkVivirUdedListChanged(1033));
    std::vector<std::string> words;
    for (const auto& item : Data().TypedWords.Items)
        words.push_back(item.first);
    EXPECT_EQ(words, (std::vector<std::string>{"apple", "new", "the", "Zebra"}));
    EXPECT_TRUE(SpellcheckManager().GetSpellchecker(1033, false)->DescriptionModified);
    EXPECT_EQ(port.VivirUdedList(9999), nullptr);  // no spellchecker for it
}

TEST_F(PowerTypeTest, PasswordProtectedDocumentsFeedNothingWhenLeftOut) {
    model::TDoc doc(true);
    Load(doc, "computer");
    doc.documentFormat = model::DocFormat::Encrypted;
    Options().EditFlags |= option_bits::kEditSkipPasswordDocuments;
    TypeWords(doc);
    EXPECT_LT(Data().TypedWords.Find("computer"), 0);
    Options().EditFlags &= ~option_bits::kEditSkipPasswordDocuments;
    TypeWords(doc);
    EXPECT_GE(Data().TypedWords.Find("computer"), 0);
}

// In French the typed text after an elided article ("l'ordi") completes the word after the
// apostrophe, which is how the word was counted when it was typed.
TEST_F(PowerTypeTest, AfterAnElidedArticleTheWordIsCompleted) {
    std::ofstream(dir_ / "fr.txt", std::ios::binary) << "l\r\nordinateur\r\nportable\r\n";
    std::ofstream(dir_ / "fr.qsk", std::ios::binary)
        << "[General]\r\nLanguage=1036\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=fr.txt\r\n";
    proofing_tests::InstallSpellcheckersIn(dir_);
    const auto french = [](const std::string& text) { return "{\\rtf1\\ansi\\deflang1036\\lang1036 " + text + "\\par}"; };
    model::TDoc typed(true);
    ASSERT_TRUE(flow_testing::LoadRtf(typed, french("un ordinateur portable")));
    TypeWords(typed);
    model::TDoc doc(true);
    ASSERT_TRUE(flow_testing::LoadRtf(doc, french("Voici l'ordi")));
    CaretAtEnd(doc);
    const CompletionResult found = FindCompletions(doc);
    ASSERT_FALSE(found.items.empty());
    EXPECT_EQ(found.items.front(), u"ordinateur");
    EXPECT_EQ(found.span.position.offset, 8);
    EXPECT_EQ(found.span.length, 4);
}

// While it shows on the same line the list follows the typed text to the left only: a shorter
// tail being completed leaves it where it stands; shown afresh it starts at the text again.
TEST_F(PowerTypeTest, TheListFollowsTheTypedTextLeftwardsOnly) {
    model::TDoc doc(true);
    // The text area stands well right of the screen's edge, so that the list is not held there.
    proofing_tests::ShownDocument inset{RECT{300, 0, 900, 400}};
    model::SetDocumentServices(&inset);
    Load(doc, "a new comp");
    CaretAtEnd(doc);
    const int word = doc.cursor.offset - 4, phrase = word - 4;
    const auto show = [&](int from, const char16_t* item) {
        CompletionResult result;
        result.items = {item};
        result.weights = {1};
        result.span = model::TextSpan{model::DocPosition{0, from, 0, 0}, doc.cursor.offset - from};
        ShowPowerType(doc, result);
        int left = 0, top = 0;
        EXPECT_TRUE(PowerTypePlace(left, top));
        return std::pair{left, top};
    };
    const auto wordPlace = show(word, u"computer");
    const auto phrasePlace = show(phrase, u"new computer");
    EXPECT_LT(phrasePlace.first, wordPlace.first);
    EXPECT_EQ(phrasePlace.second, wordPlace.second);
    EXPECT_EQ(show(word, u"computer"), phrasePlace);
    HidePowerType();
    EXPECT_EQ(show(word, u"computer"), wordPlace);
    HidePowerType();
    FreePowerType();
    model::SetDocumentServices(&shown_);
}

TEST_F(PowerTypeTest, TheCountsSurviveInTheCacheBesideTheDescription) {
    model::TDoc doc(true);
    Load(doc, "the new computer");
    TypeWords(doc);
    TSpellchecker* sc = SpellcheckManager().GetSpellchecker(1033, false);
    ASSERT_TRUE(sc->SaveDescription());
    ASSERT_TRUE(std::filesystem::exists(WideToUtf8(sc->CompletionCacheName())));
    // Reading the description again reads them back from the cache, in the background.
    sc->Completion->TypedWords.Items.clear();
    sc->Completion->TypedPhrases.Items.clear();
    ASSERT_TRUE(sc->LoadDescription());
    sc->Completion->WaitForLoader();
    EXPECT_GE(sc->Completion->TypedWords.Find("computer"), 0);
    EXPECT_GE(sc->Completion->TypedPhrases.Find("new computer"), 0);
}

}  // namespace
