// The word-list editor: the buttons follow the typed entry, a loaded file keeps one sorted copy
// of each accepted word, and OK with an unadded entry asks first.
#include "dialogs/StrListEdit.h"

#include <gtest/gtest.h>

#include "DialogWorld.h"
#include "dialogs/DialogServices.h"
#include "framework/testing/DialogDriver.h"
#include "platform/testing/DialogAnswers.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

class StrListEditTest : public dialogs_test::DialogWorld {
protected:
    // Wide items are switched on before the first word goes in. The words keep the order given
    // here, which lets a test see whether the dialog sorted its own copy or the caller's list.
    static void Fill(TStringList& list, std::initializer_list<const char16_t*> words) {
        list.WideItems = true;
        for (const char16_t* w : words)
            list.AddWide(w);
    }
    // Takes the base class, so it reads the caller's list and the form's Working list alike.
    static std::vector<std::u16string> Items(const TStrings& list) {
        std::vector<std::u16string> items;
        for (int i = 0; i < list.Count(); ++i)
            items.push_back(list.GetWide(i));
        return items;
    }
};

TEST_F(StrListEditTest, TheButtonsFollowTheEntryAndCancelKeepsTheList) {
    TStringList words;
    Fill(words, {u"pear", u"apple", u"plum"});
    DialogDriver driver;
    driver.OnModal("Dictionary \"mine\"", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TStrLstEditForm*>(f.Form());
        // Working is a sorted copy; the caller's list still starts with pear, as the last check of
        // this test shows.
        EXPECT_EQ(Items(form.Working), (std::vector<std::u16string>{u"apple", u"pear", u"plum"}));
        EXPECT_EQ(f.ReadText("MainLbl"), u"&Words:");
        // A word already in the list can be deleted but not added again. An empty entry allows
        // neither.
        f.SetText("StrEdt", u"pear");
        EXPECT_FALSE(f.IsEnabled("AddBtn"));
        EXPECT_TRUE(f.IsEnabled("DelBtn"));
        f.SetText("StrEdt", u"");
        EXPECT_FALSE(f.IsEnabled("AddBtn"));
        EXPECT_FALSE(f.IsEnabled("DelBtn"));
        f.SetText("StrEdt", u"fig");
        f.Click("AddBtn");
        // fig sorts between apple and pear, so the new word is selected at index 1.
        EXPECT_EQ(form.StrLstBx->GetItemIndex(), 1);
        // The list is now apple, fig, pear, plum. Deleting plum at index 3 leaves three words, so
        // the selection falls back to index 2.
        f.SetText("StrEdt", u"plum");
        f.Click("DelBtn");
        EXPECT_EQ(Items(form.Working), (std::vector<std::u16string>{u"apple", u"fig", u"pear"}));
        EXPECT_EQ(form.StrLstBx->GetItemIndex(), 2) << "the last entry went: the new last is selected";
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::EditWordList(u"Dictionary \"mine\"", u"&Words:", words));
    // Neither the sorting nor the added and deleted words reached the caller's list.
    EXPECT_EQ(Items(words), (std::vector<std::u16string>{u"pear", u"apple", u"plum"}));
}

TEST_F(StrListEditTest, ADictionaryOpensWithTheWordTheUserWasLookingAt) {
    TStringList words;
    Fill(words, {u"apple"});
    DialogDriver driver;
    driver.OnModal("Dictionary \"mine\"", [&](FormDriver& f) {
        // The word passed by the caller is already typed in, but not yet added: AddBtn is enabled,
        // and the list gets the word through the click.
        EXPECT_EQ(f.ReadText("StrEdt"), u"Quillora");
        EXPECT_TRUE(f.IsEnabled("AddBtn"));
        f.Click("AddBtn");
        f.PressOk();
    });
    EXPECT_TRUE(dialogs::EditDictionaryWords(u"Dictionary \"mine\"", u"&Words:", words, u"Quillora"));
    // apple comes before Quillora, so the order ignores case; by character code the capital Q
    // would come first.
    EXPECT_EQ(Items(words), (std::vector<std::u16string>{u"apple", u"Quillora"}));
}

TEST_F(StrListEditTest, LoadingKeepsOneSortedCopyOfEachAcceptedWord) {
    // Mixes both kinds of line end with two blank lines, repeated words and one the validator
    // rejects. Of the eight lines pear, fig and apple are left.
    const std::string file = folder.Write("words.txt", "pear\r\n\r\nfig\napple\nbad\npear\n\nfig\n");
    TStringList words;
    Fill(words, {u"kiwi"});
    testing_support::FileDialogAnswers files({std::u16string(file.begin(), file.end())});
    DialogDriver driver;
    driver.OnModal("Words", [&](FormDriver& f) {
        f.Click("LoadBtn");
        f.PressOk();
    });
    dialogs::StringListEdit edit;
    edit.caption = u"Words";
    // Returns true for a word to keep; a rejected word is left out while the rest of the file is
    // still loaded.
    edit.itemValidator = [](const std::u16string& word) { return word != u"bad"; };
    EXPECT_TRUE(dialogs::EditStringList(words, edit));
    // kiwi is gone: loading replaces the list instead of adding to it.
    EXPECT_EQ(Items(words), (std::vector<std::u16string>{u"apple", u"fig", u"pear"}));
}

TEST_F(StrListEditTest, OkWithAnUnaddedEntryAsksAndNoKeepsTheDialog) {
    TStringList words;
    Fill(words, {u"one"});
    DialogDriver driver;
    driver.OnModal("Words", [&](FormDriver& f) {
        f.SetText("StrEdt", u"two");
        // 7 is IDNO. It is queued just before the OK it answers, and it is the sole answer, since
        // the second OK must not ask.
        driver.AnswerMessageDialogs({7});
        f.PressOk();
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        EXPECT_EQ(driver.MessageDialogs()[0].Text,
                  "Are you sure that you want close this dialog without adding \"two\" to the list?");
        EXPECT_EQ(driver.MessageDialogs()[0].OptionalMessage, 42);
        // ModalResult has to stay mrNone, because any other value would end the modal loop. The
        // typed word is kept as well, so the user can still add it.
        EXPECT_EQ(f.Form()->ModalResult, mrNone) << "No keeps the dialog open";
        EXPECT_EQ(f.ReadText("StrEdt"), u"two");
        // Once two is in the list there is no unadded entry left, and OK closes without a
        // question.
        f.Click("AddBtn");
        f.PressOk();
    });
    dialogs::StringListEdit edit;
    // No validator is set here, and the dialog accepts the word without one.
    edit.caption = u"Words";
    EXPECT_TRUE(dialogs::EditStringList(words, edit));
    EXPECT_EQ(Items(words), (std::vector<std::u16string>{u"one", u"two"}));
}

}  // namespace
