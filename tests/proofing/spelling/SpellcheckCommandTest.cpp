// The Spellcheck command driven through its dialog: changes with their count and their undo,
// doubled words, the question about the rest of the document, uncoded text; and the dialog's
// own rules: Change All in a single-word check, the add-replacement button, the word-case
// question and the user dictionary made on demand.
#include "../WordListManager.h"
#include "proofing/spelling/SpellcheckCommand.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../../files/FileFlowTestSupport.h"
#include "../../framework/ShownMainForm.h"
#include "framework/App.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"
#include "model/Section.h"
#include "proofing/ProofingPort.h"
#include "proofing/autocorrect/Autocorrect.h"
#include "proofing/spelling/SpellWords.h"
#include "shell/settings/IniFile.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckForm.h"
#include "proofing/spelling/SpellcheckManager.h"

namespace {

using namespace proofing;
using testing_support::DialogDriver;
using testing_support::FormDriver;

class SpellcheckCommand : public ::testing::Test, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        dir_ = proofing_tests::InstallWordListManager(
            "spell-command", "the\r\ndog\r\nend\r\nran\r\nhad\r\none\r\ntwo\r\nthree\r\nParis\r\n");
        SetSpellcheckDialogPort(&AskSpellcheckDialog);
        SpellcheckCommandServices services;
        services.askOptional = [this](int id, const std::u16string&) {
            questions.push_back(id);
            return std::find(yes.begin(), yes.end(), id) != yes.end();
        };
        services.inform = [this](int, const std::u16string& text) { messages.push_back(WideToUtf8(text)); };
        services.languageName = [](DWORD) { return std::u16string(u"English"); };
        services.singleWord = [this] { return singleWord; };
        services.chooseLanguage = [this](DWORD&) {
            ++languageQuestions;
            return false;
        };
        services.beginProgress = [this](int maximum, const std::u16string& text) {
            progress.push_back(-maximum);
            progressText = WideToUtf8(text);
        };
        services.stepProgress = [this](int position) { progress.push_back(position); };
        services.endProgress = [this] { progress.push_back(1000); };
        SetSpellcheckCommandServices(services);
        ShowMainForm();
    }
    void TearDown() override {
        FreeSpellcheckDialog();
        CloseMainForm();
        SetSpellcheckCommandServices({});
        SetSpellcheckDialogPort({});
        ReplaceSpellcheckManager(nullptr);
        std::filesystem::remove_all(dir_);
    }

    void Load(model::TDoc& doc, const std::string& text, int language = 1033) {
        ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi\\deflang" + std::to_string(language) + "\\lang" +
                                                   std::to_string(language) + " " + text + "\\par}"));
    }
    static std::string Text(model::TDoc& doc) {
        std::string text;
        doc.GetSpanAnsiText(model::TextSpan{model::DocPosition{0, 0, 0, 0}, doc.ParLength(0) - 1}, text);
        return text;
    }
    int Run(model::TDoc& doc) { return SpellcheckManager().Spellcheck(doc, kSpellcheckCommand, model::DocRange{}); }
    TSpellchecker& English() { return *SpellcheckManager().GetSpellchecker(1033, true); }

    std::filesystem::path dir_;
    std::vector<int> questions;
    std::vector<int> yes;  // the optional questions answered Yes
    std::vector<std::string> messages;
    int languageQuestions = 0;
    bool singleWord = false;
    std::vector<int> progress;  // -maximum at the start, the positions, 1000 at the end
    std::string progressText;
};

// The dialog first stands centred low over the main window, away from the text it asks about;
// moved by the user, it keeps its new place for the next word.
TEST_F(SpellcheckCommand, TheDialogStandsLowOverTheMainWindowUntilMoved) {
    model::TDoc doc(true);
    Load(doc, "teh dgo end");
    DialogDriver driver;
    int height = 0;
    driver.OnModal("TSpellcheckForm", [&](FormDriver& f) {
        TForm& dialog = *f.Form();
        height = dialog.Height();
        EXPECT_EQ(dialog.Top() + dialog.Height(), main->Top() + main->Height());
        EXPECT_LE(std::abs(2 * dialog.Left() + dialog.Width() - (2 * main->Left() + main->Width())), 1);
        dialog.SetBounds(7, 9, dialog.Width(), dialog.Height());
        f.Click("ChangeBtn");
    });
    driver.OnModal("TSpellcheckForm", [&](FormDriver& f) {
        EXPECT_EQ(f.Form()->Left(), 7);
        EXPECT_EQ(f.Form()->Top(), 9);
        EXPECT_EQ(f.Form()->Height(), height) << "the same size at each showing";
        f.Click("ChangeBtn");
    });
    EXPECT_EQ(Run(doc), 2);
}

TEST_F(SpellcheckCommand, ChangesAreCountedAndUndoneAsOneChain) {
    model::TDoc doc(true);
    Load(doc, "teh dgo teh end");
    DialogDriver driver;
    const int firstDelay = App->FirstHintDelay, hideDelay = App->HintHideDelay;
    driver.OnModal("TSpellcheckForm", [&](FormDriver& f) {
        // Hints come three times later and stay four times longer while the dialog is up.
        EXPECT_EQ(App->FirstHintDelay, firstDelay * 3);
        EXPECT_EQ(App->HintHideDelay, hideDelay * 4);
        EXPECT_EQ(f.Form()->Caption, u"Spellcheck - English");
        EXPECT_EQ(f.ReadText("MisspeltWordLbl"), u"&Missing from the dictionary:");
        EXPECT_EQ(f.ReadText("MisspeltWordEdt"), u"teh");
        EXPECT_EQ(f.ReadText("RplcWithEdt"), u"the");
        f.Click("ChangeAllBtn");
    });
    driver.OnModal("TSpellcheckForm", [](FormDriver& f) {
        EXPECT_EQ(f.ReadText("MisspeltWordEdt"), u"dgo");
        f.Click("ChangeBtn");
    });
    EXPECT_EQ(Run(doc), 3);  // the second teh is changed without asking
    EXPECT_EQ(App->FirstHintDelay, firstDelay);
    EXPECT_EQ(App->HintHideDelay, hideDelay);
    EXPECT_EQ(Text(doc), "the dog the end");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Spellchecking complete.\r3 change(s) made.");
    EXPECT_FALSE(English().ChangeAllList) << "the change-all list lives for one command";
    doc.Undo(true);
    EXPECT_EQ(Text(doc), "teh dgo teh end");
}

// An empty replacement is no change: Enter on a word without suggestions passes it over as
// Ignore does. Only a replacement the user emptied deletes the word, after a Yes.
TEST_F(SpellcheckCommand, AnEmptyReplacementDeletesTheWordOnlyWhenTheUserEmptiedItAndAgrees) {
    model::TDoc doc(true);
    Load(doc, "the xqzvkj end");
    DialogDriver driver;
    driver.OnModal("TSpellcheckForm", [](FormDriver& f) {
        EXPECT_EQ(f.ReadText("MisspeltWordEdt"), u"xqzvkj");
        EXPECT_EQ(f.ReadText("RplcWithEdt"), u"");
        EXPECT_FALSE(f.IsEnabled("SuggestLstBx"));
        f.PressKey(VK_RETURN);
        EXPECT_EQ(f.Form()->ModalResult, mrOk);
    });
    EXPECT_EQ(Run(doc), 0);
    EXPECT_EQ(Text(doc), "the xqzvkj end");
    EXPECT_TRUE(driver.MessageDialogs().empty()) << "nothing was asked";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].find("1 change"), std::string::npos) << messages[0];

    // Change All with the untouched empty edit changes nothing either.
    messages.clear();
    driver.OnModal("TSpellcheckForm", [](FormDriver& f) { f.Click("ChangeAllBtn"); });
    EXPECT_EQ(Run(doc), 0);
    EXPECT_EQ(Text(doc), "the xqzvkj end");

    // Emptied by the user: No keeps the dialog open with the edit to fill, Yes deletes.
    model::TDoc typo(true);
    Load(typo, "teh end");
    driver.AnswerMessageDialogs({7, 6});
    driver.OnModal("TSpellcheckForm", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("RplcWithEdt"), u"the");
        f.SetText("RplcWithEdt", u"");
        f.PressKey(VK_RETURN);
        EXPECT_EQ(f.Form()->ModalResult, 0) << "No: the dialog stays";
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        EXPECT_NE(driver.MessageDialogs()[0].Text.find("\"teh\" will be deleted"), std::string::npos)
            << driver.MessageDialogs()[0].Text;
        f.Click("ChangeBtn");
    });
    EXPECT_EQ(Run(typo), 1);
    EXPECT_EQ(driver.MessageDialogs().size(), 2u);
    EXPECT_EQ(Text(typo), " end");
}

TEST_F(SpellcheckCommand, DoubledWordsUnlessALexiconHoldsThePhrase) {
    model::TDoc doc(true);
    Load(doc, "the the end");
    doc.cursor = model::DocPosition{0, 11, 0, 0};
    DialogDriver driver;
    driver.OnModal("TSpellcheckForm", [](FormDriver& f) {
        EXPECT_EQ(f.ReadText("MisspeltWordLbl"), u"&Doubled words:");
        EXPECT_EQ(f.ReadText("MisspeltWordEdt"), u"the the");
        EXPECT_EQ(f.ReadText("RplcWithEdt"), u"the");
        f.Click("ChangeBtn");
    });
    EXPECT_EQ(Run(doc), 1);
    EXPECT_EQ(Text(doc), "the end");
    EXPECT_EQ(doc.cursor.offset, 7) << "the caret keeps its place after the shorter text";

    // "had had" is reported until the phrase is a word of the lexicons.
    model::TDoc had(true);
    Load(had, "had had ran");
    driver.OnModal("TSpellcheckForm", [](FormDriver& f) {
        EXPECT_EQ(f.ReadText("MisspeltWordEdt"), u"had had");
        f.Click("IgnoreBtn");
    });
    EXPECT_EQ(Run(had), 0);
    English().IgnoreAll("had had");
    Run(had);  // no dialog now
    EXPECT_EQ(driver.Ran().size(), 2u);
}

// Change All on a doubled pair changes the pairs met later without asking again.
TEST_F(SpellcheckCommand, ChangeAllOnADoubledPairChangesTheLaterPairs) {
    model::TDoc doc(true);
    Load(doc, "the the end the the");
    DialogDriver driver;
    driver.OnModal("TSpellcheckForm", [](FormDriver& f) {
        EXPECT_EQ(f.ReadText("MisspeltWordEdt"), u"the the");
        f.Click("ChangeAllBtn");
    });
    EXPECT_EQ(Run(doc), 2);
    EXPECT_EQ(Text(doc), "the end the");
    EXPECT_EQ(driver.Ran().size(), 1u);
}

// The status bar's progress runs over the paragraphs checked and ends with the command.
TEST_F(SpellcheckCommand, TheProgressFollowsTheParagraphsPassed) {
    model::TDoc doc(true);
    Load(doc, "one\\par two\\par three");
    doc.cursor = model::DocPosition{0, 0, 0, 0};
    Run(doc);
    EXPECT_EQ(progressText, "Spellchecking ...");
    EXPECT_EQ(progress, (std::vector<int>{-3, 1, 2, 1000}));
}

// Ordinals of the language's AutoCorrect list are no misspellings; other number-and-letter
// words still are.
TEST_F(SpellcheckCommand, OrdinalsArePassedOver) {
    InstallAutocorrectManager();
    AutocorrectManager().Clear();
    model::TDoc doc(true);
    Load(doc, "the 21st end 21xt");
    DialogDriver driver;
    driver.OnModal("TSpellcheckForm", [](FormDriver& f) {
        EXPECT_EQ(f.ReadText("MisspeltWordEdt"), u"21xt");
        f.Click("IgnoreBtn");
    });
    Run(doc);
    EXPECT_EQ(driver.Ran().size(), 1u);
    // The background check marks only the other word.
    EXPECT_EQ(SpellcheckManager().Spellcheck(doc, kSpellcheckRange, model::DocRange{model::DocPosition{0, 0, 0, 0},
                                                                                    model::DocPosition{0, 17, 0, 0}}),
              1);
    AutocorrectManager().Clear();
}

TEST_F(SpellcheckCommand, ASelectionAsksAboutTheRestOnlyWhenSomeRemains) {
    model::TDoc doc(true);
    Load(doc, "one two three");
    doc.SetSelection(0, 0, 0, 3, 0);
    doc.cursor = model::DocPosition{0, 3, 0, 0};
    Run(doc);
    EXPECT_EQ(questions, std::vector<int>{14});
    // The check over, the caret stands where the command began.
    EXPECT_FALSE(doc.HasSelection());
    EXPECT_EQ(doc.cursor.offset, 3);
    questions.clear();
    doc.SetSelection(0, 0, 0, doc.ParLength(0) - 1, 0);
    Run(doc);
    EXPECT_TRUE(questions.empty());
}

// A change that shortens the selection's text moves the place where the rest of the document
// begins: Yes to the question checks every word after the selection.
TEST_F(SpellcheckCommand, TheRestAfterASelectionStartsWhereTheChangedSelectionEnds) {
    model::TDoc doc(true);
    Load(doc, "the the end wrod");
    doc.SetSelection(0, 0, 0, 11, 0);
    yes = {14};
    DialogDriver driver;
    driver.OnModal("TSpellcheckForm", [](FormDriver& f) {
        EXPECT_EQ(f.ReadText("MisspeltWordEdt"), u"the the");
        f.Click("ChangeBtn");
    });
    driver.OnModal("TSpellcheckForm", [](FormDriver& f) {
        EXPECT_EQ(f.ReadText("MisspeltWordEdt"), u"wrod");
        f.Click("IgnoreBtn");
    });
    EXPECT_EQ(Run(doc), 1);
    EXPECT_EQ(driver.Ran().size(), 2u);
    EXPECT_EQ(Text(doc), "the end wrod");
}

// After the body the headers and footers are offered; Yes checks each of them in turn and the
// caret ends in the body again.
TEST_F(SpellcheckCommand, HeadersAndFootersFollowTheBodyWhenWanted) {
    auto storyText = [](model::TDoc& doc, int slot) {
        int first = 0, last = 0;
        std::string text;
        if (doc.GetHeaderFooterRange(doc.Section(0)->headerFooter[slot], first, last))
            doc.GetSpanAnsiText(model::TextSpan{model::DocPosition{first, 0, 0, 0}, doc.ParLength(first) - 1}, text);
        return text;
    };
    for (const bool wanted : {false, true}) {
        model::TDoc doc(true);
        ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi\\deflang1033\\lang1033 {\\header teh end\\par}"
                                               "{\\footer one twoo\\par}the dgo\\par}"));
        ASSERT_EQ(storyText(doc, model::HeaderSlot::Header), "teh end");
        yes = wanted ? std::vector<int>{30} : std::vector<int>{};
        questions.clear();
        messages.clear();
        DialogDriver driver;
        for (const char* word : {"dgo", "teh", "twoo"})
            if (wanted || word == std::string("dgo"))
                driver.OnModal("TSpellcheckForm", [word](FormDriver& f) {
                    EXPECT_EQ(f.ReadText("MisspeltWordEdt"), Utf8ToWide(word));
                    f.Click("ChangeBtn");
                });
        doc.cursor = model::DocPosition{0, 0, 0, 0};
        EXPECT_EQ(Run(doc), wanted ? 3 : 1);
        EXPECT_EQ(questions, std::vector<int>{30});
        EXPECT_EQ(storyText(doc, model::HeaderSlot::Header), wanted ? "the end" : "teh end");
        EXPECT_EQ(storyText(doc, model::HeaderSlot::Footer), wanted ? "one two" : "one twoo");
        EXPECT_FALSE(doc.IsEditingHeaderFooter());
        EXPECT_EQ(Text(doc), "the dog");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], wanted ? "Spellchecking complete.\r3 change(s) made." : "Spellchecking complete.\r1 change(s) made.");
    }
}

TEST_F(SpellcheckCommand, UncodedTextEndsWithTheLanguageQuestion) {
    model::TDoc doc(true);
    Load(doc, "teh dgo", 1024);
    Run(doc);
    EXPECT_EQ(languageQuestions, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Utf8ToWide(messages[0]), kNoLanguageCoding);
}

// The word at the caret as the spelling menu sees it: inside a word, just after it behind
// punctuation, a doubled pair, a correct word and no word at all.
TEST_F(SpellcheckCommand, TheWordAtTheCaretIsFoundAndRemembered) {
    const struct {
        const char* text;
        int caret;
        const char* word;
        bool misspelt, doubled;
    } rows[] = {
        {"the dgo end", 5, "dgo", true, false},
        {"the dgo, end", 8, "dgo", true, false},
        {"the the end", 6, "the", true, true},
        {"the dog end", 5, "dog", false, false},
        {"  ", 1, "", false, false},
    };
    for (const auto& row : rows) {
        model::TDoc doc(true);
        Load(doc, row.text);
        doc.cursor = model::DocPosition{0, row.caret, 0, 0};
        SpellcheckManager().FindMisspeltWordAtCaret(doc);
        const TMisspeltWordAtCaretPos& found = SpellcheckManager().WordAtCaret;
        EXPECT_EQ(found.Word, row.word) << row.text;
        EXPECT_EQ(found.Misspelt, row.misspelt) << row.text;
        EXPECT_EQ(found.Doubled, row.doubled) << row.text;
        EXPECT_EQ(found.DoubledText, row.doubled ? "the the" : "") << row.text;
        const auto& suggestions = SpellcheckManager().Suggestions;
        EXPECT_EQ(std::find(suggestions.begin(), suggestions.end(), "dog") != suggestions.end(),
                  row.misspelt && !row.doubled)
            << row.text;
    }
}

// Mode 5 puts a text in place of the word under the caret as one change to undo.
TEST_F(SpellcheckCommand, ReplacingTheWordUnderTheCaret) {
    model::TDoc doc(true);
    Load(doc, "the dgo end");
    doc.cursor = model::DocPosition{0, 5, 0, 0};
    SpellcheckManager().FindMisspeltWordAtCaret(doc);
    EXPECT_EQ(SpellcheckManager().Spellcheck(doc, kSpellcheckReplace, model::DocRange{}, u"dog"), 1);
    EXPECT_EQ(Text(doc), "the dog end");
    EXPECT_EQ(doc.cursor.offset, 7);
    // Without a fresh look the word is found where the caret stands now.
    doc.cursor = model::DocPosition{0, 9, 0, 0};
    EXPECT_EQ(SpellcheckManager().Spellcheck(doc, kSpellcheckReplace, model::DocRange{}, u"finish"), 1);
    EXPECT_EQ(Text(doc), "the dog finish");
    doc.Undo(true);
    EXPECT_EQ(Text(doc), "the dog end");
    EXPECT_TRUE(messages.empty()) << "no completion message";
}

TEST_F(SpellcheckCommand, ChangeAllInASingleWordCheckAsksForTheWholeDocument) {
    model::TDoc doc(true);
    Load(doc, "teh end");
    singleWord = true;
    DialogDriver driver;
    driver.AnswerMessageDialogs({6});
    driver.OnModal("TSpellcheckForm", [](FormDriver& f) {
        EXPECT_FALSE(f.IsEnabled("IgnoreBtn"));
        f.Click("ChangeAllBtn");
    });
    EXPECT_EQ(Run(doc), 0);
    EXPECT_EQ(Text(doc), "teh end");
    EXPECT_TRUE(SpellcheckManager().Flags & kSpellManagerDialogCommand);
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    // The command that started the check takes the request once.
    ProgramProofingPort port;
    EXPECT_TRUE(port.TakeWholeSpellcheckRequest());
    EXPECT_FALSE(port.TakeWholeSpellcheckRequest());
    EXPECT_FALSE(SpellcheckManager().Flags & kSpellManagerDialogCommand);
}

TEST_F(SpellcheckCommand, AReplacementAmongTheSuggestionsCannotBeAdded) {
    model::TDoc doc(true);
    Load(doc, "tho");
    DialogDriver driver;
    driver.OnModal("TSpellcheckForm", [](FormDriver& f) {
        EXPECT_FALSE(f.IsEnabled("AddReplacementToLexBtn"));
        // Down in the replacement takes the next suggestion, which can still not be added.
        const std::u16string first = f.ReadText("RplcWithEdt");
        f.SetText("RplcWithEdt", first);
        f.PressKey(VK_DOWN);
        EXPECT_NE(f.ReadText("RplcWithEdt"), first);
        EXPECT_FALSE(f.IsEnabled("AddReplacementToLexBtn"));
        f.SetText("RplcWithEdt", u"thee");
        EXPECT_TRUE(f.IsEnabled("AddReplacementToLexBtn"));
        f.Click("CloseBtn");
    });
    EXPECT_EQ(Run(doc), 0);
    EXPECT_TRUE(messages.empty()) << "a closed dialog stops the command";
}

TEST_F(SpellcheckCommand, AddingWithoutAUserDictionaryOffersOne) {
    model::TDoc doc(true);
    Load(doc, "zorp end");
    DialogDriver driver;
    driver.AnswerMessageDialogs({6});
    driver.OnModal("TSpellcheckForm", [](FormDriver& f) {
        EXPECT_FALSE(f.IsEnabled("LexCmbBx"));
        f.Click("AddToLexBtn");
    });
    Run(doc);
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_NE(driver.MessageDialogs()[0].Text.find("No custom dictionary is currently available for this language "
                                                    "(English)"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "My Dictionary 1.tlx"));
    EXPECT_EQ(English().SpellcheckWord("zorp", -1, false, nullptr, 1033), kWordCorrect);
}

TEST_F(SpellcheckCommand, TheWordCaseQuestion) {
    struct Row {
        const char* word;
        DWORD language;
        const char* preselected;  // null: not asked
        const char* choose;       // null: cancelled
        const char* stored;
        const char16_t* lowerChoice;  // the spellings shown under the first choice
    } rows[] = {
        {"NASA", 1033, "RadBtn3", "RadBtn3", "NASA", u"nasa\rNasa\rNASA"},
        {"Paris", 1033, "RadBtn2", "RadBtn1", "paris", u"paris\rParis\rPARIS"},
        {"Paris", 1033, "RadBtn2", nullptr, "Paris", u"paris\rParis\rPARIS"},
        // A capital after a hyphen, and after an apostrophe only in English and the elision
        // languages.
        {"JEAN-LUC", 1036, "RadBtn3", "RadBtn2", "Jean-Luc", u"jean-luc\rJean-Luc\rJEAN-LUC"},
        {"O'NEIL", 1033, "RadBtn3", "RadBtn2", "O'Neil", u"o'neil\rO'Neil\rO'NEIL"},
        {"O'NEIL", 1031, "RadBtn3", "RadBtn2", "O'neil", u"o'neil\rO'neil\rO'NEIL"},
        {"McDonald", 1033, nullptr, nullptr, "McDonald", nullptr},
        {"eBay", 1033, nullptr, nullptr, "eBay", nullptr},
        {"lower", 1033, nullptr, nullptr, "lower", nullptr},
        {"X", 1033, nullptr, nullptr, "X", nullptr},
    };
    for (const Row& row : rows) {
        DialogDriver driver;
        if (row.preselected) {
            driver.OnModal("TAdjustWordCaseFrm", [&](FormDriver& f) {
                EXPECT_TRUE(f.IsChecked(row.preselected)) << row.word;
                EXPECT_EQ(f.ReadText("L1"), row.lowerChoice) << row.word;
                if (!row.choose) {
                    f.PressCancel();
                    return;
                }
                f.SetChecked(row.choose, true);
                f.PressOk();
            });
        }
        std::string word = row.word;
        EXPECT_EQ(AskWordCase(word, row.language), row.choose || !row.preselected) << row.word;
        EXPECT_EQ(word, row.stored);
        EXPECT_EQ(driver.Ran().size(), row.preselected ? 1u : 0u) << row.word;
    }
}

}  // namespace

namespace {

TEST_F(SpellcheckCommand, ChangeAllAddsTheAutoCorrectPairWhenSwitchedOn) {
    TIniFile settings{u"", true, false};
    InstallAutocorrectManager();
    AutocorrectManager().Clear();
    AutocorrectManager().SetStorage(&settings);
    const std::int32_t savedFlags = Options().AutocorrectFlags;
    for (const bool on : {false, true}) {
        Options().AutocorrectFlags = on ? kDefaultAutocorrectFlags | AutocorrectFlag::ChangeAllAdds
                                        : kDefaultAutocorrectFlags & ~AutocorrectFlag::ChangeAllAdds;
        model::TDoc doc(true);
        Load(doc, "the dgo ran");
        DialogDriver driver;
        driver.OnModal("TSpellcheckForm", [](FormDriver& f) {
            EXPECT_EQ(f.ReadText("MisspeltWordEdt"), u"dgo");
            f.Click("ChangeAllBtn");
        });
        Run(doc);
        TAutocorrectLangOptions& english = AutocorrectManager().GetLangOptions(1033);
        const int index = english.FindReplaceKey(u"dgo");
        EXPECT_EQ(index >= 0, on);
        if (index >= 0) EXPECT_EQ(english.GetReplacePair(index).With, u"dog");
    }
    Options().AutocorrectFlags = savedFlags;
    GetOptionsHolder().Unregister(SettingsSlot::AutoCorrect);
    AutocorrectManager().Clear();
    AutocorrectManager().SetStorage(nullptr);
}

}  // namespace
