// The Find/Replace window driven as a user would: finding, replacing, the question at the end of
// the document, the histories and their settings, the More/Less layout, the option boxes, tabs
// typed into a box, the scope line and the format hints.
#include "proofing/find/FindReplaceForm.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../../files/FileFlowTestSupport.h"
#include "../../framework/ShownMainForm.h"
#include "commands/CommandPorts.h"
#include "docwindow/ActiveDocument.h"
#include "framework/forms/BaseForms.h"
#include "framework/controls/ComCtrls.h"
#include "framework/controls/Controls.h"
#include "framework/Menus.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/controls/StrEdit.h"
#include "framework/Utf8.h"
#include "platform/Controls.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"
#include "proofing/find/FindPattern.h"
#include "proofing/find/SavedSearches.h"
#include "shell/settings/Options.h"
#include "shell/startup/StartUp.h"
#include "framework/base/Utils.h"

namespace {

using namespace proofing;
using testing_support::DialogDriver;
using testing_support::FormDriver;

class FindReplaceFormTest : public ::testing::Test, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        RegisterStdControls();
        RegisterComControls();
        RegisterMenuClasses();
        RegisterPanelClasses();
        RegisterFormClasses();
        ShowMainForm();
        InitFindPatterns();
        savedOptions_[0] = Options().FindTextFlags;
        savedOptions_[1] = Options().FindReplaceSize;
        savedOptions_[2] = Options().Histories;
        savedHistories_[0] = Options().FindHistory;
        savedHistories_[1] = Options().ReplaceHistory;
        Options().FindTextFlags = 0;
        Options().FindReplaceSize = 0;
        Options().FindHistory.clear();
        Options().ReplaceHistory.clear();
        savedSearches_ = Options().SavedSearches;
        Options().SavedSearches.clear();
        LoadSavedSearches();
        StartingUp = false;
    }
    void TearDown() override {
        commands::InstallShellPort(nullptr);
        FreeFindReplaceForm();
        docwindow::SetActiveDocument(nullptr);
        FindOptions() = 0;
        Options().FindTextFlags = savedOptions_[0];
        Options().FindReplaceSize = savedOptions_[1];
        Options().Histories = savedOptions_[2];
        Options().FindHistory = savedHistories_[0];
        Options().ReplaceHistory = savedHistories_[1];
        Options().SavedSearches = savedSearches_;
        LoadSavedSearches();
        CloseMainForm();
    }
    void Load(const std::string& body) {
        docs_.push_back(std::make_unique<model::TDoc>(true));
        ASSERT_TRUE(flow_testing::LoadRtf(*docs_.back(), "{\\rtf1\\ansi " + body + "}"));
        docwindow::SetActiveDocument(docs_.back().get());
    }
    model::TDoc& Doc() { return *docs_.back(); }
    // A combo box's notification to its parent, as the platform sends it.
    void Notify(TComboBox* box, WORD code) {
        SendMessageW(GetParent(box->Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box->Handle()), code),
                     reinterpret_cast<LPARAM>(box->Handle()));
        gui.RunUntilIdle();
    }
    // The More/Less switch, a speed button on the panel.
    void ClickMoreLess(FormDriver& f, TFindReplaceForm& form) {
        const TSpeedButton* button = form.MoreLessBtn;
        f.ClickAt("Panel", {button->Left() + button->Width() / 2, button->Top() + button->Height() / 2});
    }
    std::string Text() {
        model::DocRange all{};
        Doc().GetWholeDocumentRange(all);
        std::u16string text;
        Doc().GetMultiParagraphText(all, 0, text);
        return WideToUtf8(text);
    }
    int SelectionStart() { return Doc().selection->GetRange(0).start.offset; }
    TFindReplaceForm& Shown(int page) {
        TFindReplaceForm& form = FindReplaceForm();
        form.ShowFindReplace(page);
        gui.RunUntilIdle();
        return form;
    }
    std::vector<std::u16string> Items(TComboBox* box) {
        std::vector<std::u16string> items;
        for (int i = 0; i < box->Items.Count(); ++i)
            items.push_back(box->Items.GetWide(i));
        return items;
    }

    std::vector<std::unique_ptr<model::TDoc>> docs_;
    std::int32_t savedOptions_[3] = {};
    std::vector<std::u16string> savedHistories_[2];
    std::string savedSearches_;
};

// Find Next selects each match, the end asks whether to go on from the start; Replace All
// reports its count and the histories keep both texts.
TEST_F(FindReplaceFormTest, FindsReplacesAndAsksAtTheEnd) {
    Load("a cat and a cat\\par");
    TFindReplaceForm& form = Shown(0);
    FormDriver f(&form);
    DialogDriver driver;
    f.SetText("FindCmbBx", u"cat");
    f.Click("FindNextBtn");
    EXPECT_EQ(SelectionStart(), 2);
    f.Click("FindNextBtn");
    EXPECT_EQ(SelectionStart(), 12);
    EXPECT_EQ(std::count(driver.Sounds().begin(), driver.Sounds().end(), 2500), 2);  // one per match
    // At the end: Yes goes on from the start.
    driver.AnswerMessageDialogs({6});  // Yes
    f.Click("FindNextBtn");
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Kind, 3);
    EXPECT_EQ(SelectionStart(), 2);

    form.ShowFindReplace(1);
    gui.RunUntilIdle();
    EXPECT_TRUE(f.IsVisible("ReplaceCmbBx"));
    EXPECT_TRUE(f.IsVisible("RplcAllBtn"));
    f.SetText("ReplaceCmbBx", u"dog");
    driver.AnswerMessageDialogs({mrOk, mrOk});
    f.Click("RplcAllBtn");
    EXPECT_EQ(Text(), "a dog and a dog\r\n");
    ASSERT_GE(driver.MessageDialogs().size(), 2u);
    EXPECT_EQ(driver.MessageDialogs().back().Text, "Search complete. Replaced 2 occurrence(s).");
    EXPECT_EQ(Options().FindHistory, std::vector<std::u16string>{u"cat"});
    EXPECT_EQ(Options().ReplaceHistory, std::vector<std::u16string>{u"dog"});

    // Replace replaces the found text and finds the next.
    Load("one two one\\par");
    f.SetText("FindCmbBx", u"one");
    f.SetText("ReplaceCmbBx", u"1");
    f.Click("FindNextBtn");
    f.Click("RplcBtn");
    EXPECT_EQ(Text(), "1 two one\r\n");
    EXPECT_EQ(SelectionStart(), 6);
}

// The settings' items with F0 on top, an equal text moved to the top (case counts only under
// Exact match), the lists cut to "Histories" except during start-up.
TEST_F(FindReplaceFormTest, HistoriesKeepTheirOrderAndLength) {
    Options().FindHistory = {u"F0", u"F1", u"F2"};
    Options().ReplaceHistory = {u"R0"};
    Options().Histories = 3;
    TFindReplaceForm& form = FindReplaceForm();
    EXPECT_EQ(Items(form.FindCmbBx), (std::vector<std::u16string>{u"F0", u"F1", u"F2"}));
    EXPECT_EQ(Items(form.ReplaceCmbBx), std::vector<std::u16string>{u"R0"});
    EXPECT_EQ(form.FindCmbBx->GetTextW(), u"");

    struct Row {
        std::uint8_t options;
        const char16_t* added;
        std::vector<std::u16string> expected;
    } rows[] = {
        {0, u"f1", {u"f1", u"F0", u"F2"}},
        {kFindExactMatch, u"f0", {u"f0", u"f1", u"F0"}},
        {0, u"", {u"f0", u"f1", u"F0"}},
    };
    for (const Row& row : rows) {
        FindOptions() = row.options;
        form.AddToHistory(0, row.added);
        EXPECT_EQ(Items(form.FindCmbBx), row.expected) << WideToUtf8(row.added);
    }
    EXPECT_EQ(Options().FindHistory, rows[2].expected);

    StartingUp = true;
    form.AddToHistory(0, u"long");
    StartingUp = false;
    EXPECT_EQ(form.FindCmbBx->Items.Count(), 4);
    Options().Histories = 1;
    form.TrimHistories();
    EXPECT_EQ(Items(form.FindCmbBx), std::vector<std::u16string>{u"long"});
    EXPECT_EQ(Options().FindHistory, std::vector<std::u16string>{u"long"});
}

// More/Less sizes the window and Less drops the formats; wildcards take Whole words away and
// give the tick back; a tab in a box becomes ^t; the options and More persist.
TEST_F(FindReplaceFormTest, OptionsAndLayoutFollowTheControls) {
    // Each change asks for the interface to be refreshed (the side panel's find page follows).
    struct CountingShell : commands::ShellPort {
        bool Installed() const override { return true; }
        void RequestRefresh() override { ++refreshes; }
        int refreshes = 0;
    } shell;
    commands::InstallShellPort(&shell);
    Load("text\\par");
    TFindReplaceForm& form = Shown(1);
    FormDriver f(&form);
    EXPECT_EQ(form.ClientHeight(), ScaleForUi(145));
    EXPECT_FALSE(f.IsVisible("OptPanel"));
    f.SetText("ReplaceCmbBx", u"kept");
    shell.refreshes = 0;
    ClickMoreLess(f, form);
    EXPECT_GT(shell.refreshes, 0);
    EXPECT_EQ(f.ReadText("ReplaceCmbBx"), u"kept");
    EXPECT_TRUE(form.More);
    EXPECT_EQ(form.ClientHeight(), ScaleForUi(225));
    EXPECT_TRUE(f.IsVisible("OptPanel"));
    EXPECT_EQ(form.MoreLessBtn->GetTextW(), u"Less");
    EXPECT_EQ(Options().FindReplaceSize, 1);

    f.SetChecked("WholeWordsChkBx", true);
    EXPECT_EQ(FindOptions(), kFindWholeWords);
    f.SetChecked("WildcardChkBx", true);
    EXPECT_FALSE(f.IsChecked("WholeWordsChkBx"));
    EXPECT_FALSE(f.IsEnabled("WholeWordsChkBx"));
    f.SetChecked("WildcardChkBx", false);
    EXPECT_TRUE(f.IsChecked("WholeWordsChkBx"));
    EXPECT_TRUE(f.IsEnabled("WholeWordsChkBx"));
    f.Choose("DirectionCmbBx", u"Backward");
    Notify(form.DirectionCmbBx, CBN_SELENDOK);  // the drop-down list closes on the choice
    EXPECT_EQ(FindOptions(), kFindWholeWords | kFindBackward);
    EXPECT_EQ(Options().FindTextFlags, kFindWholeWords | kFindBackward);

    f.SetChecked("FindFmtChkBx", true);
    f.SetChecked("RplcFmtChkBx", true);
    FindFormat().Style = u"Heading 1";
    ReplaceFormat().Style = u"Normal";
    EXPECT_TRUE(form.FormatButtons[0][0]->Visible);
    ClickMoreLess(f, form);
    EXPECT_FALSE(form.More);
    EXPECT_EQ(form.ClientHeight(), ScaleForUi(145));
    EXPECT_FALSE(f.IsChecked("FindFmtChkBx"));
    EXPECT_FALSE(f.IsChecked("RplcFmtChkBx"));
    EXPECT_TRUE(IsFindFormatEmpty(FindFormat()));
    EXPECT_TRUE(IsFindFormatEmpty(ReplaceFormat()));

    // A pasted tab (the edit part tells of its new text).
    for (TComboBox* box : {form.FindCmbBx, form.ReplaceCmbBx}) {
        box->SetTextW(u"a\tb");
        Notify(box, CBN_EDITCHANGE);
        EXPECT_EQ(box->GetTextW(), u"a^tb");
    }
}

// The word at the cursor becomes the find text (escaped under wildcards); the scope radios show
// for two whole words with "selection" chosen and not for half a word.
TEST_F(FindReplaceFormTest, TheDocumentGivesTheFindTextAndTheScope) {
    Load("one (two) three four\\par");
    Doc().cursor.offset = 6;
    FindOptions() = kFindWildcards;
    Options().FindTextFlags = kFindWildcards;
    TFindReplaceForm& form = Shown(0);
    FormDriver f(&form);
    EXPECT_EQ(f.ReadText("FindCmbBx"), u"two");

    // Half a word, one character, two whole words; the selection as the scope or not.
    struct Row {
        int start, end;
        std::uint8_t mode;
        bool radios, selectionChosen;
        const char* label;
    } rows[] = {{0, 2, 0, false, false, ""},
                {4, 5, 0, false, false, ""},
                {0, 9, 0, true, false, ""},
                {0, 9, 1, true, true, ""},
                {0, 2, 1, false, false, "Searching selection"}};
    for (const Row& row : rows) {
        Doc().SetSelection(0, row.start, 0, row.end, 0);
        Doc().searchScopeMode = row.mode;
        form.UpdateScopeLabel();
        EXPECT_EQ(form.SelRadBtn->Visible, row.radios) << row.start << "-" << row.end;
        if (row.radios)
            EXPECT_EQ(form.SelRadBtn->Checked(), row.selectionChosen) << row.start << "-" << row.end;
        EXPECT_EQ(WideToUtf8(form.SearchScopeLbl->GetTextW()), row.label);
    }
    Doc().searchScopeMode = 0;
    Doc().SetSelection(0, 0, 0, 9, 0);
    form.ShowFindReplace(0);
    EXPECT_EQ(f.ReadText("FindCmbBx"), u"one \\(two\\)");
    Doc().searchScopeMode = 2;
    form.UpdateScopeLabel();
    EXPECT_EQ(form.SearchScopeLbl->GetTextW(), u"Searching document remainder");
    // In a paragraph of 128 characters or more even one selected character counts.
    for (const int length : {127, 128}) {
        Load(std::string(static_cast<std::size_t>(length), 'x') + "\\par");
        Doc().SetSelection(0, 3, 0, 4, 0);
        form.UpdateScopeLabel();
        EXPECT_EQ(form.SelRadBtn->Visible, length == 128) << length;
    }
}

// The format buttons' hints, the special-symbol menus' entries and what choosing one inserts.
TEST_F(FindReplaceFormTest, HintsAndSpecialSymbols) {
    TFindReplaceForm& form = FindReplaceForm();
    EXPECT_EQ(form.FormatHint(0, 0), "No font format specified to search for");
    EXPECT_EQ(form.FormatHint(1, 1), "No paragraph format specified to format found text with");
    EXPECT_EQ(form.FormatHint(1, 2), "No style specified to apply to found text");
    EXPECT_EQ(form.FormatHint(0, 3), "No language specified to search for");
    FindFormat().Chars[model::CharSlot::Bold] = 1;
    EXPECT_EQ(form.FormatHint(0, 0).rfind("Search for ", 0), 0u) << form.FormatHint(0, 0);
    EXPECT_NE(form.FormatHint(0, 0), "Search for ");
    ReplaceFormat().Style = u"Title";
    EXPECT_EQ(form.FormatHint(1, 2), "Apply \"Title\" style to found text");

    const auto find = TFindReplaceForm::SymbolEntries(0);
    const auto replace = TFindReplaceForm::SymbolEntries(1);
    EXPECT_EQ(find.size(), 21u);
    EXPECT_EQ(replace.size(), 13u);
    EXPECT_EQ(find.front().second, "&Paragraph End Mark");
    EXPECT_EQ(replace.back(), (std::pair<std::u16string, std::string>{u"^c", "Clipboard Contents"}));
    form.ShowFindReplace(1);
    gui.RunUntilIdle();
    form.InsertSymbol(1, u"^&");
    EXPECT_EQ(form.ReplaceCmbBx->GetTextW(), u"^&");
}

// The "Style" buttons run the style chooser on their own condition: OK stores the name (empty
// for none) and the window shows it, Cancel keeps the condition, no chooser changes nothing.
std::vector<std::u16string> offeredStyles;
std::u16string chosenStyle;
bool styleChosen = false;
bool FakeStyleChooser(std::u16string& name) {
    offeredStyles.push_back(name);
    if (styleChosen)
        name = chosenStyle;
    return styleChosen;
}

TEST_F(FindReplaceFormTest, TheStyleButtonsChooseTheStyleOfTheirCondition) {
    Load("text\\par");
    TFindReplaceForm& form = Shown(1);
    offeredStyles.clear();
    FindFormat().Style = u"Heading 1";
    EXPECT_FALSE(ChooseConditionStyle(0)) << "no chooser installed";
    SetFindStyleChooser(&FakeStyleChooser);
    styleChosen = true;
    chosenStyle = u"Quote";
    EXPECT_TRUE(ChooseConditionStyle(0));
    EXPECT_EQ(FindFormat().Style, u"Quote");
    EXPECT_EQ(form.FormatHint(0, 2), "Search for \"Quote\" style");
    EXPECT_TRUE(ReplaceFormat().Style.empty()) << "the other condition is left alone";
    ReplaceFormat().Style = u"Title";
    styleChosen = false;
    EXPECT_FALSE(ChooseConditionStyle(1));
    EXPECT_EQ(ReplaceFormat().Style, u"Title") << "Cancel keeps it";
    styleChosen = true;
    chosenStyle.clear();
    EXPECT_TRUE(ChooseConditionStyle(1));
    EXPECT_TRUE(ReplaceFormat().Style.empty()) << "an empty name sets none";
    EXPECT_EQ(offeredStyles, (std::vector<std::u16string>{u"Heading 1", u"Title", u"Title"}));
    SetFindStyleChooser(nullptr);
    ClearFindFormat(FindFormat());
    ClearFindFormat(ReplaceFormat());
}

// The Font, Paragraph and Language buttons run their dialogs on their own condition. With the
// find conditions "Chapter" style and bold, Find & Select All selects exactly the bold chapter
// headings; Replace All with the replace language French marks just those.
int fontDialogFlags = 0;
std::u16string languageCaption;
bool BoldFontDialog(model::CharFormat& format, int flags) {
    fontDialogFlags = flags;
    format[model::CharSlot::Bold] = 1;
    return true;
}
bool FrenchLanguageDialog(std::uint32_t& language, const std::u16string& caption) {
    languageCaption = caption;
    language = 1036;
    return true;
}
bool CancelledParagraphDialog(model::ParFormat&) { return false; }

TEST_F(FindReplaceFormTest, TheFontAndLanguageConditionsFindAndMarkTheBoldHeadings) {
    Load("{\\stylesheet{\\s0 Normal;}{\\s1 Chapter;}}\\pard\\s1 {\\b Bold heading}\\par\\pard\\s1 Plain heading\\par"
         "\\pard {\\b Bold body}\\par\\pard\\s1 {\\b Second bold}\\par");
    TFindReplaceForm& form = Shown(0);
    EXPECT_FALSE(ChooseCondition(0, 0)) << "no dialog installed";
    SetFindConditionDialogs({&BoldFontDialog, &CancelledParagraphDialog, &FrenchLanguageDialog});
    form.SetMore(true);
    gui.RunUntilIdle();
    FormDriver f(&form);
    DialogDriver driver;
    f.Click("FindFmtChkBx");
    FindFormat().Style = u"Chapter";
    ASSERT_TRUE(ChooseCondition(0, 0));
    EXPECT_EQ(fontDialogFlags, 1 | 8);
    EXPECT_EQ(FindFormat().Chars[model::CharSlot::Language], kNoCharCondition) << "the font leaves the language";
    EXPECT_FALSE(ChooseCondition(0, 1)) << "a cancelled dialog changes nothing";
    f.SetText("FindCmbBx", u"");
    Doc().SetSelection(0, 0, 0, 0, 0);
    Doc().cursor = model::DocPosition{0, 0, 0, 0};
    // At the end it offers to go on from the start, which would find the same two again: No.
    driver.AnswerMessageDialogs({7, mrOk});
    f.Click("FindAllBtn");
    ASSERT_EQ(Doc().selection->Count(), 2);
    EXPECT_EQ(Doc().selection->GetRange(0).start.paragraph, 0);
    EXPECT_EQ(Doc().selection->GetRange(1).start.paragraph, 3);

    form.ShowFindReplace(1);
    gui.RunUntilIdle();
    f.Click("RplcFmtChkBx");
    ASSERT_TRUE(ChooseCondition(1, 3));
    EXPECT_EQ(languageCaption, u"Replace with Language");
    EXPECT_NE(form.FormatHint(1, 3).find("French"), std::string::npos) << form.FormatHint(1, 3);
    Doc().SetSelection(0, 0, 0, 0, 0);
    Doc().cursor = model::DocPosition{0, 0, 0, 0};
    driver.AnswerMessageDialogs({mrOk, mrOk});
    f.Click("RplcAllBtn");
    EXPECT_EQ(driver.MessageDialogs().back().Text, "Search complete. Replaced 2 occurrence(s).");
    for (int p = 0; p < 4; ++p) {
        model::CharFormat chars{};
        Doc().GetCharAttrsAt(model::DocPosition{p, 1, 0, 0}, chars);
        EXPECT_EQ(chars[model::CharSlot::Language] == 1036, p == 0 || p == 3) << p;
    }
    SetFindConditionDialogs({});
    ClearFindFormat(FindFormat());
    ClearFindFormat(ReplaceFormat());
}

// A saved search is five paragraphs with the option digits and the name in the header; the
// value reads back to the same list and writes the same value again; names sort without case.
TEST_F(FindReplaceFormTest, SavedSearchesRoundTrip) {
    TSavedSearch a;
    a.Name = u"zeta \u00E9t\u00E9";
    a.Options = kFindExactMatch | kFindWildcards;
    a.MoreShown = true;
    a.FindText = u"(\\{x\\}) ^t";
    a.ReplaceText = u"\\1";
    ClearFindFormat(a.FindFormat);
    ClearFindFormat(a.ReplaceFormat);
    a.FindFormat.Style = u"Heading 1";
    TSavedSearch b = a;
    b.Name = u"Alpha";
    b.Options = kFindWholeWords;
    b.MoreShown = false;
    b.FindText = u"plain";
    b.ReplaceText.clear();
    b.FindFormat.Style.clear();
    const std::string value = SavedSearchesValue({a, b});
    EXPECT_EQ(value.find('\r'), std::string::npos);
    EXPECT_NE(value.find("4101" "1zeta"), std::string::npos);
    const std::vector<TSavedSearch> read = ParseSavedSearches(value);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Name, u"Alpha");
    EXPECT_EQ(read[1].Name, a.Name);
    EXPECT_EQ(read[1].Options, a.Options);
    EXPECT_TRUE(read[1].MoreShown);
    EXPECT_EQ(read[1].FindText, a.FindText);
    EXPECT_EQ(read[1].ReplaceText, a.ReplaceText);
    EXPECT_EQ(read[1].FindFormat.Style, u"Heading 1");
    EXPECT_EQ(read[0].Options, kFindWholeWords);
    EXPECT_EQ(SavedSearchesValue(read), SavedSearchesValue({b, a}));

    // Character and paragraph conditions travel in the styles "f1" and "r1".
    TSavedSearch formatted = b;
    formatted.FindFormat.Chars[model::CharSlot::Bold] = 1;
    model::SetParFormatAttr(formatted.FindFormat.Paragraph, model::ParAttr::Alignment, 1);
    formatted.ReplaceFormat.Chars[model::CharSlot::Italic] = 1;
    const std::string withFormats = SavedSearchesValue({formatted});
    EXPECT_EQ(withFormats.find('\n'), std::string::npos);
    const std::vector<TSavedSearch> back = ParseSavedSearches(withFormats);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].FindFormat.Chars[model::CharSlot::Bold], 1);
    EXPECT_EQ(model::GetParFormatAttr(back[0].FindFormat.Paragraph, model::ParAttr::Alignment), 1);
    EXPECT_EQ(back[0].ReplaceFormat.Chars[model::CharSlot::Italic], 1);
    EXPECT_EQ(back[0].ReplaceFormat.Chars[model::CharSlot::Bold], kNoCharCondition);
    EXPECT_TRUE(model::IsParFormatAttrMixed(back[0].FindFormat.Paragraph, model::ParAttr::Style));
    EXPECT_EQ(SavedSearchesValue(back), withFormats);

    // Not whole groups of five: nothing; a malformed header ends the list there.
    EXPECT_TRUE(ParseSavedSearches("{\\rtf1\\ansi 41000name\\par x\\par y\\par z}").empty());
    std::string broken = SavedSearchesValue({b, a});
    broken.replace(broken.find("41011zeta"), 9, "3zeta....");
    EXPECT_EQ(ParseSavedSearches(broken).size(), 1u);
}

// Saving the current search: a name asked with the find text proposed, a name used in another
// case refused, an equal search named instead of saved; applying one sets the window.
TEST_F(FindReplaceFormTest, SavingAndApplyingSearches) {
    RegisterStrEditForm();
    Load("text\\par");
    TFindReplaceForm& form = Shown(0);
    FormDriver f(&form);
    f.SetText("FindCmbBx", u"needle");
    DialogDriver driver;
    driver.OnModal("Save Search As...", [](FormDriver& d) {
        EXPECT_EQ(d.ReadText("Edt"), u"needle");
        d.PressOk();
    });
    EXPECT_TRUE(form.SaveCurrentSearch());
    ASSERT_EQ(SavedSearches().size(), 1u);
    EXPECT_EQ(SavedSearches()[0].Name, u"needle");
    EXPECT_FALSE(Options().SavedSearches.empty());

    driver.AnswerMessageDialogs({1});
    EXPECT_FALSE(form.SaveCurrentSearch());
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "The current search has already been saved as \"needle\".");

    f.SetText("FindCmbBx", u"haystack");
    driver.AnswerMessageDialogs({1});
    driver.OnModal("Save Search As...", [](FormDriver& d) {
        d.SetText("Edt", u"NEEDLE");
        d.PressOk();  // refused: the dialog stays
        d.SetText("Edt", u"");
        d.PressOk();
        d.SetText("Edt", u"Hay");
        d.PressOk();
    });
    driver.AnswerMessageDialogs({1, 1});
    EXPECT_TRUE(form.SaveCurrentSearch());
    ASSERT_GE(driver.MessageDialogs().size(), 3u);
    EXPECT_EQ(driver.MessageDialogs()[1].Text, kSearchNameUsed);
    EXPECT_EQ(driver.MessageDialogs()[2].Text, kSearchNameBlank);
    ASSERT_EQ(SavedSearches().size(), 2u);
    EXPECT_EQ(SavedSearches()[0].Name, u"Hay");

    // Applying keeps the direction and ticks a Format box whose format is set.
    TSavedSearch styled = SavedSearches()[1];
    styled.Name = u"styled";
    styled.MoreShown = true;
    styled.Options = kFindWholeWords;
    styled.FindFormat.Style = u"Quote";
    AddSavedSearch(styled);
    FindOptions() = kFindBackward | kFindExactMatch;
    form.ApplySavedSearch(2);
    EXPECT_EQ(FindOptions(), kFindBackward | kFindWholeWords);
    EXPECT_TRUE(form.More);
    EXPECT_TRUE(form.FindFmtChkBx->Checked());
    EXPECT_EQ(form.FindCmbBx->GetTextW(), u"needle");
    EXPECT_EQ(FindFormat().Style, u"Quote");
}

// The saved searches fill their submenu before its separator, afresh on every opening, and an
// item applies its search.
TEST_F(FindReplaceFormTest, SavedSearchMenuListsAndAppliesTheSearches) {
    Load("text\\par");
    TFindReplaceForm& form = FindReplaceForm();
    for (const char16_t* name : {u"zeta", u"Alpha"}) {
        TSavedSearch search;
        search.Name = name;
        search.FindText = std::u16string(name) + u" text";
        AddSavedSearch(search);
    }
    TPopupMenu menu(nullptr);
    auto item = [&menu](const std::string& caption, std::int32_t tag) {
        auto* added = new TMenuItem(&menu);
        added->SetCaption(caption);
        added->Tag = tag;
        return added;
    };
    menu.Items()->Add(item("&Whole Words", 3670));
    TMenuItem* saved = item("&Saved Searches", 0);
    menu.Items()->Add(saved);
    saved->Add(item("stale", 0));
    saved->Add(item("-", 3677));
    saved->Add(item("&Save Current Search...", 3678));
    auto captions = [saved] {
        std::vector<std::string> list;
        for (int i = 0; i < saved->GetCount(); ++i)
            list.push_back(saved->GetItem(i)->Caption());
        return list;
    };
    const std::vector<std::string> expected = {"Alpha", "zeta", "-", "&Save Current Search..."};
    FillSavedSearchMenu(menu.Items());
    EXPECT_EQ(captions(), expected);
    FillSavedSearchMenu(menu.Items());
    EXPECT_EQ(captions(), expected);
    saved->GetItem(1)->Click();
    EXPECT_EQ(form.FindCmbBx->GetTextW(), u"zeta text");
}

// A command that changed the stored find options is followed by the find state and the window's
// boxes; a settings change also cuts the histories. A find state set directly stays.
TEST_F(FindReplaceFormTest, StoredOptionsAndSettingsChangesAreTakenUp) {
    Load("text\\par");
    TFindReplaceForm& form = Shown(0);
    form.UpdateLayout(false);
    Options().FindTextFlags = kFindWholeWords | kFindWildcards;
    EXPECT_TRUE(AdoptStoredFindOptions());
    EXPECT_EQ(FindOptions(), kFindWholeWords | kFindWildcards);
    EXPECT_TRUE(form.WildcardChkBx->Checked());
    EXPECT_FALSE(form.WholeWordsChkBx->Enabled);
    FindOptions() = kFindExactMatch;
    EXPECT_FALSE(AdoptStoredFindOptions());
    EXPECT_EQ(FindOptions(), kFindExactMatch);

    Options().Histories = 5;
    for (const char16_t* text : {u"a", u"b", u"c"})
        form.AddToHistory(0, text);
    Options().Histories = 1;
    Options().FindTextFlags = 0;
    FindSettingsChanged();
    EXPECT_EQ(Items(form.FindCmbBx), std::vector<std::u16string>{u"c"});
    EXPECT_EQ(FindOptions(), 0);
}

}  // namespace
