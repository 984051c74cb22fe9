// Edit Saved Searches driven by script: the description of a search, renaming refused for
// another's name in other case, and deletions that Cancel puts back.
#include "dialogs/EditSavedSearch.h"

#include <gtest/gtest.h>

#include "DialogWorld.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "proofing/find/SavedSearches.h"

namespace {

using proofing::TSavedSearch;
using testing_support::DialogDriver;
using testing_support::FormDriver;

// Builds small saved searches and checks how they are described, renamed and deleted. The dialog
// tests replace the shared list with three known searches, let queued handlers work the modal
// dialog, and read the list back while the dialog is open or after it closes. Deletions reach the
// shared list at once, so Cancel has to restore it, while OK leaves it as it is. The fixture puts
// the earlier list back and saves it before the shared teardown.
TSavedSearch Search(const char16_t* name, std::uint8_t options, const char16_t* find = u"", const char16_t* replace = u"") {
    TSavedSearch search;
    search.Name = name;
    search.Options = options;
    search.FindText = find;
    search.ReplaceText = replace;
    // Both formats start cleared so that they add nothing to a description; the style case sets
    // its own style afterwards.
    proofing::ClearFindFormat(search.FindFormat);
    proofing::ClearFindFormat(search.ReplaceFormat);
    return search;
}

class EditSavedSearchTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        saved = proofing::SavedSearches();
        // The dialog lists these as Alpha, beta, gamma, so its row numbers differ from the
        // positions here.
        proofing::SavedSearches() = {Search(u"beta", 1, u"b"), Search(u"Alpha", 2 | 8, u"a*"), Search(u"gamma", 0, u"g")};
    }
    void TearDown() override {
        proofing::SavedSearches() = saved;
        proofing::SaveSavedSearches();
        DialogWorld::TearDown();
    }
    static std::vector<std::u16string> Names() {
        std::vector<std::u16string> names;
        for (const TSavedSearch& s : proofing::SavedSearches())
            names.push_back(s.Name);
        return names;
    }
    // Hides the DialogWorld member of the same name; that class's own SetUp and TearDown still use
    // theirs for the options.
    std::vector<TSavedSearch> saved;
};

TEST(SavedSearchDescription, OptionsAndTextsInWords) {
    EXPECT_EQ(dialogs::DescribeSavedSearch(Search(u"x", 2 | 8, u"a*")), "Find what:\r\na*\r\n\r\nOptions: use wildcards.")
        << "whole words is left out with wildcards";
    EXPECT_EQ(dialogs::DescribeSavedSearch(Search(u"x", 1 | 2, u"a", u"b")),
              "Find what:\r\na\r\n\r\nReplace with:\r\nb\r\n\r\nOptions: whole words, exact match.");
    // With no find text and no options set, those sections are left out and only the style line
    // remains.
    TSavedSearch styled = Search(u"x", 0);
    styled.ReplaceFormat.Style = u"Quote";
    EXPECT_EQ(dialogs::DescribeSavedSearch(styled), "\r\nApply \"Quote\" style to found text.");
}

TEST_F(EditSavedSearchTest, RenamingToAnothersNameInOtherCaseIsRefused) {
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("TEditSavedSearchForm", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TEditSavedSearchForm*>(f.Form());
        EXPECT_EQ(form.LstBx->Items.GetWide(0), u"Alpha") << "sorted without regard to case";
        // No row has been chosen yet, so this shows that the dialog opens with its first row,
        // Alpha, selected.
        EXPECT_EQ(f.ReadText("DescMemo"), u"Find what:\r\na*\r\n\r\nOptions: use wildcards.");
        f.Choose("LstBx", 1);  // beta
        f.Click("RenBtn");
        f.PressOk();
    });
    // Queued after the outer handler but before the dialog is shown; it runs inside the click on
    // RenBtn.
    driver.OnModal("TStrEditForm", [&](FormDriver& f) {
        f.SetText("Edt", u"GAMMA");
        f.PressOk();
        EXPECT_TRUE(f.Form()->Visible) << "refused";
        f.SetText("Edt", u"delta");
        f.PressOk();
    });
    dialogs::ShowEditSavedSearchesDialog();
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "This name is already used by another saved search.");
    // The shared list itself is now in the dialog's sorted order; it began as beta, Alpha, gamma.
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Alpha", u"delta", u"gamma"}));
}

TEST_F(EditSavedSearchTest, CancelBringsDeletedSearchesBack) {
    DialogDriver driver;
    driver.OnModal("TEditSavedSearchForm", [&](FormDriver& f) {
        f.Choose("LstBx", 2);
        f.Click("DelBtn");
        EXPECT_EQ(f.Selection("LstBx"), 1) << "the previous one after the last";
        f.Click("DelBtn");
        // gamma and beta have left the shared list while the dialog is still open; Cancel has to
        // bring both back.
        EXPECT_EQ(Names().size(), 1u);
        f.PressCancel();
    });
    dialogs::ShowEditSavedSearchesDialog();
    EXPECT_EQ(Names().size(), 3u);
    driver.OnModal("TEditSavedSearchForm", [&](FormDriver& f) {
        // No row is chosen first: the dialog opens with a selection, and a deletion leaves another
        // row selected until the list is empty.
        for (int i = 0; i < 3; ++i)
            f.Click("DelBtn");
        EXPECT_FALSE(f.IsEnabled("RenBtn"));
        EXPECT_FALSE(f.IsEnabled("DelBtn"));
        f.PressOk();
    });
    dialogs::ShowEditSavedSearchesDialog();
    EXPECT_TRUE(Names().empty());
}

}  // namespace
