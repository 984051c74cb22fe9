// The AutoCorrect options dialog driven by script.
#include "proofing/autocorrect/AutocorrectOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/Keyboard.h"

#include "../../framework/ShownMainForm.h"
#include "framework/controls/StdCtrls.h"
#include "framework/base/Utils.h"
#include "commands/CommandPorts.h"
#include "framework/testing/DialogDriver.h"
#include "proofing/autocorrect/Autocorrect.h"
#include "../../files/FileFlowTestSupport.h"
#include "editing/Typing.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "proofing/autocorrect/AutoFormat.h"
#include "proofing/autocorrect/AutocorrectBox.h"
#include "proofing/autocorrect/AutocorrectDocument.h"
#include "proofing/autocorrect/AutocorrectRules.h"
#include "proofing/EditLangSpecificFlags.h"
#include "framework/controls/CheckLists.h"
#include "shell/settings/IniFile.h"
#include "shell/settings/Options.h"

namespace {

using namespace proofing;
using testing_support::DialogDriver;
using testing_support::FormDriver;

class AutocorrectOptionsTest : public ::testing::Test, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        ShowMainForm();
        AutocorrectManager().Clear();
        AutocorrectManager().SetStorage(&settings);
        savedFlags = Options().AutocorrectFlags;
        Options().AutocorrectFlags = kDefaultAutocorrectFlags;
    }
    void TearDown() override {
        AutocorrectManager().Clear();
        AutocorrectManager().SetStorage(nullptr);
        Options().AutocorrectFlags = savedFlags;
        SetAutocorrectListEditor(nullptr);
        CloseMainForm();
    }
    static constexpr const char* kCaption = "TAutocorrectOptionsForm";

    TIniFile settings{u"", true, false};
    std::int32_t savedFlags = 0;
};

TEST_F(AutocorrectOptionsTest, TypingAReplaceTextFindsItsPairAndTheButtonsFollow) {
    DialogDriver driver;
    driver.OnModal(kCaption, [&](FormDriver& f) {
        auto& form = *static_cast<TAutocorrectOptionsForm*>(f.Form());
        f.SetText("RplcEdt", u"(tm)");
        const int index = AutocorrectManager().GetLangOptions(9).FindReplaceKey(u"(tm)");
        EXPECT_EQ(form.RplcLstBx->GetItemIndex(), index);
        EXPECT_FALSE(f.IsEnabled("AddBtn"));
        // The list keys in the replace edit bring the list back to the typed pair.
        for (const BYTE key : {VK_DOWN, VK_NEXT, VK_UP, VK_PRIOR}) {
            form.RplcLstBx->SetItemIndex(0);
            f.SetText("RplcEdt", u"(tm)");
            form.RplcLstBx->SetItemIndex(0);
            f.PressKey(key);
            EXPECT_EQ(form.RplcLstBx->GetItemIndex(), index) << int(key);
            EXPECT_EQ(f.ReadText("RplcEdt"), u"(tm)");
        }
        // Any change, a check box's too, brings the typed pair back into view and selects it.
        form.RplcLstBx->SetItemIndex(-1);
        form.RplcLstBx->SetTopIndex(form.RplcLstBx->Items.Count() - 1);
        f.SetChecked("FmtUrlChkBx", !f.IsChecked("FmtUrlChkBx"));
        EXPECT_EQ(form.RplcLstBx->GetItemIndex(), index);
        EXPECT_EQ(form.RplcLstBx->GetTopIndex(), index);
        f.SetText("WithEdt", u"\u2122");
        EXPECT_FALSE(f.IsEnabled("RplcBtn"));  // the same pair
        f.SetText("WithEdt", u"TM");
        EXPECT_TRUE(f.IsEnabled("RplcBtn"));
        // At most 32 characters of replace text.
        f.SetText("RplcEdt", std::u16string(33, u'x'));
        EXPECT_EQ(f.ReadText("RplcEdt").size(), 32u);
        EXPECT_TRUE(f.IsEnabled("AddBtn"));
        // OK with a pair not yet added asks first; No keeps the dialog open.
        driver.AnswerMessageDialogs({7});
        f.PressOk();
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        EXPECT_EQ(driver.MessageDialogs()[0].OptionalMessage, 42);
        EXPECT_EQ(driver.MessageDialogs()[0].Text, "Are you sure that you want close this dialog without adding \"" +
                                                        std::string(32, 'x') + "\" to the list?");
        EXPECT_EQ(f.Form()->ModalResult, mrNone);
        f.Click("AddBtn");
        EXPECT_FALSE(f.IsEnabled("AddBtn"));
        f.PressOk();
    });
    ShowAutocorrectOptions(0x0409, {});
    const TAutocorrectLangOptions& english = AutocorrectManager().GetLangOptions(9);
    EXPECT_EQ(english.GetReplacePair(english.FindReplaceKey(std::u16string(32, u'x'))).With, u"TM");
    EXPECT_EQ(english.MaxReplaceLength, 32);
}

TEST_F(AutocorrectOptionsTest, CancelRestoresPairsExceptionsAndFlags) {
    SetAutocorrectListEditor([](const std::u16string&, const std::u16string&, int, std::function<bool(const std::u16string&)> check,
                                std::vector<std::u16string>& items) {
        EXPECT_FALSE(check(u"a||b"));  // would split into two lines at the next start
        items.push_back(u"kWh");
        return true;
    });
    const TAutocorrectLangOptions before = *AutocorrectManager().GetLangOptions(9).CreateCopy();
    DialogDriver driver;
    driver.OnModal(kCaption, [&](FormDriver& f) {
        // The language (primary id 9) is named, as its default variant, in the window's caption.
        EXPECT_EQ(f.Form()->GetTextW(), u"AutoCorrect Options: English (United States)");
        f.Choose("RplcLstBx", 0);
        f.Click("DelBtn");
        f.SetText("RplcEdt", u"qqq");
        f.SetText("WithEdt", u"quick");
        f.Click("AddBtn");
        f.Click("OtherExBtn");
        f.SetChecked("CapSentChkBx", false);
        f.Click("FrQuotesRadBtn");
        EXPECT_TRUE(AutocorrectManager().GetLangOptions(9).IsException(u"kWh"));
        f.PressCancel();
    });
    ShowAutocorrectOptions(9, {});
    const TAutocorrectLangOptions& after = AutocorrectManager().GetLangOptions(9);
    EXPECT_EQ(after.RplcTxt, before.RplcTxt);
    EXPECT_EQ(after.OtherEx, before.OtherEx);
    EXPECT_EQ(after.Quotes, before.Quotes);
    EXPECT_EQ(Options().AutocorrectFlags, kDefaultAutocorrectFlags);
}

TEST_F(AutocorrectOptionsTest, TheOrdinalsButtonShowsOnlyForLanguagesWithTheirOwnList) {
    struct Row {
        int language;
        bool visible;
    } rows[] = {{19, true}, {5, false}, {7, false}, {9, false}, {10, false}, {11, false},
                {12, false}, {16, false}, {20, false}, {22, false}};
    for (const Row& row : rows) {
        DialogDriver driver;
        driver.OnModal(kCaption, [&](FormDriver& f) {
            EXPECT_EQ(f.IsVisible("OrdinalBtn"), row.visible) << row.language;
            f.PressCancel();
        });
        ShowAutocorrectOptions(row.language, {});
    }
}

TEST_F(AutocorrectOptionsTest, ListEntriesAreChecked) {
    struct Row {
        const char16_t* entry;
        bool capital;
    } rows[] = {{u"approx.", true}, {u"e.g.", true}, {u"x.", true}, {u".", false}, {u"abc", false}, {u"a b.", false},
                {u"a||b.", false}};
    for (const Row& row : rows) EXPECT_EQ(ValidCapitalException(row.entry), row.capital);
}

}  // namespace

namespace {

// Answers the symbol chooser with a set character and remembers what it was asked.
class PickingDialogs : public commands::DialogsPort {
public:
    std::uint32_t ChooseSymbol(std::u16string& font, std::uint32_t code, const std::vector<std::uint32_t>* preset,
                               int) override {
        askedFont = font;
        askedCode = code;
        offered = preset ? *preset : std::vector<std::uint32_t>{};
        if (pick) font = u"Wingdings";
        return pick;
    }
    std::uint32_t pick = 0, askedCode = 0;
    std::u16string askedFont;
    std::vector<std::uint32_t> offered;
};

TEST_F(AutocorrectOptionsTest, CharacterMapButtonsInsertTheChosenCharacter) {
    PickingDialogs dialogs;
    commands::InstallDialogsPort(&dialogs);
    DialogDriver driver;
    driver.OnModal(kCaption, [&](FormDriver& f) {
        auto& form = *static_cast<TAutocorrectOptionsForm*>(f.Form());
        // At the end of the With row, level with the list's right edge; the edit ends 3 pixels
        // before it, and it is centred on the edit (as near as an even side allows).
        TControl* button = f.Find("CharMapBtn");
        EXPECT_EQ(button->Left() + button->Width(), form.RplcLstBx->Left() + form.RplcLstBx->Width());
        EXPECT_EQ(form.WithEdt->Left() + form.WithEdt->Width() + ScaleForUi(3), button->Left());
        EXPECT_EQ(button->Width(), button->Height());
        EXPECT_LE(std::abs((button->Top() + button->Height() / 2) - (form.WithEdt->Top() + form.WithEdt->Height() / 2)), 2);
        // The character goes in at the edit's caret, not over its whole text.
        f.SetText("WithEdt", u"ab");
        dialogs.pick = 0x00A9;
        f.Click("CharMapBtn");
        EXPECT_EQ(f.ReadText("WithEdt"), u"ab\u00A9");
        // The chooser starts on the last choice; cancelling it changes nothing.
        dialogs.pick = 0;
        f.Click("CharMapBtn");
        EXPECT_EQ(dialogs.askedFont, u"Wingdings");
        EXPECT_EQ(dialogs.askedCode, 0x00A9u);
        EXPECT_EQ(f.ReadText("WithEdt"), u"ab\u00A9");
        // The smart-space edits offer only the characters the sets may hold.
        driver.OnModal("TAutocorrectRulesForm", [&](FormDriver& rules) {
            rules.SetText("LEdt", u"# (");
            dialogs.pick = u'@';
            rules.Click("LCharMapBtn");
            EXPECT_EQ(dialogs.askedFont, u"Times New Roman");
            EXPECT_NE(std::find(dialogs.offered.begin(), dialogs.offered.end(), u'@'), dialogs.offered.end());
            EXPECT_EQ(std::find(dialogs.offered.begin(), dialogs.offered.end(), u'A'), dialogs.offered.end());
            EXPECT_EQ(rules.ReadText("LEdt"), u"# ( @");
            dialogs.pick = u'A';
            rules.Click("LCharMapBtn");
            EXPECT_EQ(rules.ReadText("LEdt"), u"# ( @");
            rules.PressCancel();
        });
        f.Click("RulesBtn");
        f.PressCancel();
    });
    ShowAutocorrectOptions(9, {});
    commands::InstallDialogsPort(nullptr);
}

TEST(SmartSpaceEdit, AChosenCharacterIsAppendedOnce) {
    const struct {
        const char16_t* text;
        char16_t c;
        const char16_t* result;
        int at;
    } rows[] = {
        {u"", u'#', u"#", 0},
        {u"# (", u'@', u"# ( @", 4},
        {u"# ( ", u'@', u"# ( @", 4},
        {u"# ( @", u'(', u"# ( @", 2},
    };
    for (const auto& row : rows) {
        int at = -1;
        EXPECT_EQ(SmartSpaceEditWithChar(row.text, row.c, at), row.result);
        EXPECT_EQ(at, row.at);
    }
}

TEST_F(AutocorrectOptionsTest, SmartSpaceRulesAndTheLanguagesOwnFlags) {
    // The edit lists what a space belongs next to; taking a character out puts it into the set.
    TAutocorrectLangOptions& french = AutocorrectManager().GetLangOptions(12);
    const std::u16string shown = SmartSpaceEditText(french.SL);
    EXPECT_EQ(shown.find(u'#'), std::u16string::npos);  // no space after #
    EXPECT_EQ(SmartSpaceSetFromEdit(french.SL, shown), french.SL);
    DialogDriver driver;
    driver.OnModal("TAutocorrectOptionsForm", [&](FormDriver& f) {
        EXPECT_TRUE(f.IsVisible("MoreOptBtn"));
        driver.OnModal("TAutocorrectRulesForm", [&](FormDriver& rules) {
            rules.SetText("LEdt", u"# \u00AB");
            rules.SetChecked("NbspBox", false);
            rules.PressOk();
        });
        f.Click("RulesBtn");
        EXPECT_FALSE(french.NonbrSpcs);
        EXPECT_EQ(french.SL.find(u'#'), std::u16string::npos);
        EXPECT_NE(french.SL.find(u'('), std::u16string::npos);  // not in the edit: no space after it
        driver.OnModal("TLangSpecificFlagsForm", [&](FormDriver& flags) {
            auto& form = *static_cast<TLangSpecificFlagsForm*>(flags.Form());
            EXPECT_EQ(form.ChkLstBx->Items.Count(), 3);
            form.ChkLstBx->SetChecked(1, 1);  // thousands separation
            flags.PressOk();
        });
        f.Click("MoreOptBtn");
        EXPECT_TRUE(french.Flags & 2);
        f.PressCancel();
    });
    ShowAutocorrectOptions(12, {});
    // Cancel of the options dialog takes all of it back.
    EXPECT_TRUE(french.NonbrSpcs);
    EXPECT_FALSE(french.Flags & 2);
    EXPECT_EQ(french.SL, DefaultSmartSpaceSet(12, true));
}

}  // namespace

namespace {

// The review box of the pass, driven by script.
TEST_F(AutocorrectOptionsTest, TheReviewBoxAnswersAndAddsExceptions) {
    SetAutocorrectPassUi(&ProgramAutocorrectPassUi());
    editing::InstallTyping();
    InstallAutocorrectActions();
    model::TDoc doc(false);
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi\\deflang1033\\plain\\lang1033 The teh and adn.\\par}"));
    DialogDriver driver;
    driver.OnModal("TAutocorrectForm", [&](FormDriver& f) {
        // Centred low over the main window, where it hides least of the text.
        TForm& box = *f.Form();
        EXPECT_EQ(box.Top() + box.Height(), main->Top() + main->Height());
        EXPECT_LE(std::abs(2 * box.Left() + box.Width() - (2 * main->Left() + main->Width())), 1);
        EXPECT_EQ(f.ReadText("Lbl2"), u"Replace\r\"teh\" with\r\"the\"");
        EXPECT_TRUE(f.IsVisible("ExceptBtn"));
        f.Click("ExceptBtn");
    });
    driver.OnModal("TAutocorrectForm", [&](FormDriver& f) {
        // The change blinks: undone at the sixth tick, shown again at the seventh.
        auto shown = [&] {
            std::u16string t = doc.Paragraph(0)->WideText();
            return t.find(u"and and") != std::u16string::npos;
        };
        for (int tick = 1; tick <= 5; ++tick) SendMessageW(f.Form()->Handle(), WM_TIMER, 8, 0);
        EXPECT_TRUE(shown());
        SendMessageW(f.Form()->Handle(), WM_TIMER, 8, 0);
        EXPECT_FALSE(shown());
        f.Click("AcceptBtn");  // accepted while undone: shown again
    });
    driver.OnModal("Information", [&](FormDriver& f) { f.PressOk(); });
    EXPECT_TRUE(AutoCorrectDocument(doc));
    std::u16string text = doc.Paragraph(0)->WideText();
    text.pop_back();
    EXPECT_EQ(text, u"The teh and and.");
    EXPECT_TRUE(AutocorrectManager().GetLangOptions(9).IsException(u"teh"));
    SetAutocorrectPassUi(nullptr);
    FreeAutocorrectReviewBox();
}

}  // namespace
