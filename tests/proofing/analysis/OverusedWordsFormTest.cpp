// The Overused Words window driven as a user would: the repetition search with its message,
// Always Ignore, the frequency list with its occurrences, and the overlong sentences.
#include "proofing/analysis/OverusedWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "../../files/FileFlowTestSupport.h"
#include "../../framework/ShownMainForm.h"
#include "commands/CommandBar.h"
#include "docwindow/ActiveDocument.h"
#include "framework/forms/Hints.h"
#include "framework/forms/BaseForms.h"
#include "framework/controls/ComCtrls.h"
#include "framework/Menus.h"
#include "framework/controls/NumEdits.h"
#include "commands/CommandPorts.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "platform/clipboard/ClipboardFormats.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/Pixels.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "proofing/analysis/OverusedWordsData.h"
#include "proofing/analysis/WordFrequencies.h"
#include "shell/clipboard/ClipboardManager.h"
#include "shell/settings/Options.h"
#include "shell/startup/StartUp.h"

namespace {

using namespace proofing;
using testing_support::DialogDriver;
using testing_support::FormDriver;
namespace fs = std::filesystem;

// Fixture for tests that work the real window over a document loaded from RTF. It builds on the
// shown main form, keeps the word data's cache in a folder of its own, and puts back the option
// values it changes. A typical test calls Load, then Shown, then clicks buttons by name and checks
// the document's selection, the list rows or the options.
class OverusedWordsFormTest : public ::testing::Test, protected app_tests::ShownMainForm {
protected:
    // The control classes are registered before any form is shown. The cache folder is set before
    // the word data is freed, so whatever is loaded next uses this test's folder and not objects
    // left by an earlier test.
    void SetUp() override {
        RegisterStdControls();
        RegisterComControls();
        RegisterMenuClasses();
        RegisterPanelClasses();
        RegisterFormClasses();
        RegisterNumEdits();
        ShowMainForm();
        folder = fs::path(::testing::TempDir()) / ("overused-form-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        SetOverusedWordsCacheFolder(Utf8ToWide(folder.string()));
        FreeOverusedWordsData();
        saved[0] = Options().OWFlags;
        saved[1] = Options().OWMinDistance;
        saved[2] = Options().OWSentSize;
        // 91 is 64 + 16 + 8 + 2 + 1. The view-button test relies on these bits: 64 lists phrases,
        // 16 groups forms and 8 puts unwanted entries first, while 4 (alphabetical) and 32
        // (numerals) are off.
        Options().OWFlags = 91;
        Options().OWMinDistance = 15;
        Options().OWSentSize = 25;
        Options().OWCustomDataRead = false;
        savedData = Options().OWCustomData;
        StartingUp = false;
    }
    // The window goes first, while the document it works on is still there. The active document is
    // cleared next, because the fixture owns that document and destroys it after TearDown.
    void TearDown() override {
        FreeOverusedWordsForm();
        docwindow::SetActiveDocument(nullptr);
        FreeOverusedWordsData();
        SetOverusedWordsCacheFolder(u"");
        fs::remove_all(folder);
        Options().OWFlags = saved[0];
        Options().OWMinDistance = saved[1];
        Options().OWSentSize = saved[2];
        Options().OWCustomData = savedData;
        CloseMainForm();
    }
    // Wraps the body in an RTF header that sets language 1033, whose primary language is 9; that
    // is why the tests change GetOverusedWordsData(9) to influence this document. Selection and
    // cursor are put at the start, so searches begin there and the offsets in the tests count from
    // 0. The ASSERT leaves only this helper, not the calling test.
    void Load(const std::string& body) {
        doc = std::make_unique<model::TDoc>(true);
        ASSERT_TRUE(flow_testing::LoadRtf(*doc, "{\\rtf1\\ansi\\deflang1033\\plain\\lang1033 " + body + "}"));
        doc->SetSelection(0, 0, 0, 0, 0);
        doc->cursor = model::DocPosition{0, 0, 0, 0};
        docwindow::SetActiveDocument(doc.get());
    }
    // Opens the window on a page: 0 for repetitions, 1 for frequencies, 2 for overlong sentences.
    // Pending messages are handled before it returns, so tests see a settled window. Call Load
    // first, since the window works on the active document.
    TOverusedWordsForm& Shown(int page) {
        ShowOverusedWordsWindow();
        TOverusedWordsForm& form = ShowOverusedWords();
        form.SelectPage(page);
        gui.RunUntilIdle();
        return form;
    }

    // The list's rows as "text count", "!" before an unwanted one; the items hold the texts.
    static std::vector<std::string> Rows(TOverusedWordsForm& form) {
        // Reads the form's entries and checks on the way that the list box agrees with them in
        // number and text. A row such as "!cats 1" is an unwanted entry with one occurrence.
        std::vector<std::string> rows;
        EXPECT_EQ(form.WordLstBx->Items.Count(), static_cast<int>(form.Entries().size()));
        for (std::size_t i = 0; i < form.Entries().size(); ++i) {
            const FrequencyListEntry& entry = form.Entries()[i];
            EXPECT_EQ(WideToUtf8(form.WordLstBx->Items.GetWide(static_cast<int>(i))), entry.text);
            rows.push_back((entry.unwanted ? "!" : "") + entry.text + " " + std::to_string(entry.occurrences.size()));
        }
        return rows;
    }
    // With no row highlighted the index is negative and the result is empty, so a lost highlight
    // shows up as a failed comparison and not as a bad access.
    static std::string SelectedText(TOverusedWordsForm& form) {
        const int index = form.WordLstBx->GetItemIndex();
        return index < 0 ? std::string() : form.Entries()[static_cast<std::size_t>(index)].text;
    }

    fs::path folder;
    std::unique_ptr<model::TDoc> doc;
    std::int32_t saved[3] = {};
    std::vector<std::uint8_t> savedData;
};

// The offsets follow from the text: the first "dog" starts at 2 and the first "cat" at 27. A find
// selects both words of the pair, hence a selection count of 2.
TEST_F(OverusedWordsFormTest, RepetitionsAreSelectedAndCanBeIgnored) {
    Load("A dog dog barked. Then one cat cat hissed.\\par");
    TOverusedWordsForm& form = Shown(0);
    form.MinDistUpDnEdt->SetValue(1);
    FormDriver f(&form);
    DialogDriver driver;
    f.Click("NextBtn");
    ASSERT_EQ(doc->selection->Count(), 2);
    EXPECT_EQ(doc->selection->GetRange(0).start.offset, 2);
    EXPECT_TRUE(form.IgnoreBtn->Enabled);
    // "dog,dog" is ignored from now on: the next search finds the cats.
    f.Click("IgnoreBtn");
    EXPECT_TRUE(GetOverusedWordsData(9).IgnoredPairs.Contains("dog,dog"));
    // Back to the start, so that the search passes the two dogs again. Finding the cats from here
    // shows that the pair was skipped because it is ignored, not because the cursor was already
    // behind it.
    doc->cursor = model::DocPosition{0, 0, 0, 0};
    f.Click("NextBtn");
    ASSERT_EQ(doc->selection->Count(), 2);
    EXPECT_EQ(doc->selection->GetRange(0).start.offset, 27);
    // The answer is set before the click, because the message opens while the click is still being
    // handled.
    driver.AnswerMessageDialogs({1});
    f.Click("NextBtn");
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_NE(driver.MessageDialogs()[0].Text.find("No word repetitions."), std::string::npos);
}

// "dog" stands at offsets 0, 8 and 17, "cat" at 4 and 21. Selecting all occurrences gives three
// ranges; the next-occurrence button then leaves a single one, the second at 8.
TEST_F(OverusedWordsFormTest, FrequenciesListTheWordsAndSelectTheirOccurrences) {
    Load("dog cat dog bird dog cat\\par");
    TOverusedWordsForm& form = Shown(1);
    form.RefreshFrequencies(false);
    // At least three, not exactly three: the list may also hold phrases, such as "dog cat", which
    // occurs twice here.
    ASSERT_GE(form.WordLstBx->Items.Count(), 3);
    const std::vector<std::string> rows = Rows(form);
    EXPECT_EQ(rows[0], "dog 3");
    EXPECT_EQ(rows[1], "cat 2");
    FormDriver f(&form);
    f.Click("SelAllBtn");
    EXPECT_EQ(doc->selection->Count(), 3);
    f.Click("NextOccurBtn");
    EXPECT_EQ(doc->selection->Count(), 1);
    EXPECT_EQ(doc->selection->GetRange(0).start.offset, 8);
}

// A phrase said once is listed only because it is marked unwanted. Taking the mark away must
// therefore remove the whole row, not just the "!".
TEST_F(OverusedWordsFormTest, AnUnwantedPhraseSaidOnceLeavesTheListWithItsMark) {
    GetOverusedWordsData(9).UnwantedWords.Add("big dog");
    Load("A big dog ran home. A cat sat.\\par");
    TOverusedWordsForm& form = Shown(1);
    form.RefreshFrequencies(false);
    // Unwanted entries stand first (flag 8 of the defaults).
    ASSERT_GE(form.WordLstBx->Items.Count(), 1);
    EXPECT_EQ(Rows(form)[0], "!big dog 1");
    form.WordLstBx->SetItemIndex(0);
    // The row was set from code, so the buttons are brought up to date explicitly before their
    // state is checked.
    form.UpdateControls();
    EXPECT_TRUE(form.RmvFromUnwantedBtn->Enabled);
    EXPECT_FALSE(form.AddToUnwantedBtn->Enabled);
    FormDriver f(&form);
    f.Click("RmvFromUnwantedBtn");
    EXPECT_FALSE(GetOverusedWordsData(9).UnwantedWords.Contains("big dog"));
    for (const std::string& row : Rows(form))
        EXPECT_EQ(row.find("big dog"), std::string::npos);
    // The editor's list replaces the unwanted words and the document counts again.
    SetOverusedListEditor([](const std::u16string&, const std::u16string&, TStrings& lines, const OverusedListRules&) {
        // Stands in for the list editor: it replaces the lines and returns true, as if the user
        // had confirmed. The blanks round "cat" check that the words are trimmed before they are
        // stored.
        lines.Clear();
        lines.AddWide(u" cat ");
        return true;
    });
    f.Click("UnwantedBtn");
    // The editor hook is set for the whole program, so it is taken out again before other tests
    // could run into it.
    SetOverusedListEditor(nullptr);
    EXPECT_EQ(GetOverusedWordsData(9).UnwantedWords.items, (std::vector<std::string>{"cat"}));
    EXPECT_EQ(Rows(form)[0], "!cat 1");

    // "+" marks the highlighted word, which then stands first.
    form.WordLstBx->SetItemIndex(form.WordLstBx->Items.Count() - 1);
    // Kept before the click, since the click reorders the list: the same text and count must come
    // back with "!" in front.
    const std::string last = Rows(form).back();
    f.Click("AddToUnwantedBtn");
    const std::vector<std::string> rows = Rows(form);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1], "!" + last);  // after "cat", the other unwanted entry said once
}

// "+" marks the word in the tables of the other open documents too, and a new list of unwanted
// words has every table counted again.
TEST_F(OverusedWordsFormTest, UnwantedChangesReachEveryOpenDocument) {
    // A shell that reports just the documents the test puts into it, which is how the window
    // learns of documents other than the active one.
    struct Documents : commands::ShellPort {
        std::vector<model::TDoc*> open;
        std::vector<model::TDoc*> OpenDocuments() const override { return open; }
    } shell;
    model::TDoc other(true);
    ASSERT_TRUE(flow_testing::LoadRtf(other, "{\\rtf1\\ansi\\deflang1033\\plain\\lang1033 A cat and a cat.\\par}"));
    // Counted directly, because this document is never the active one. Its table has to exist
    // before the click for there to be a row to mark.
    ASSERT_TRUE(CountWordFrequencies(other));
    Load("The cat sat.\\par");
    shell.open = {doc.get(), &other};
    commands::ShellPort* previous = &commands::Shell();
    commands::InstallShellPort(&shell);
    TOverusedWordsForm& form = Shown(1);
    form.RefreshFrequencies(false);
    const std::vector<std::string> rows = Rows(form);
    const auto cat = std::find(rows.begin(), rows.end(), "cat 1");
    ASSERT_NE(cat, rows.end());
    form.WordLstBx->SetItemIndex(static_cast<int>(cat - rows.begin()));
    form.UpdateControls();
    FormDriver f(&form);
    f.Click("AddToUnwantedBtn");
    // Looks in the document's stored table without counting again, so it shows what the click
    // itself changed. A text missing from the table gives false.
    auto unwantedIn = [](const model::TDoc& document, const std::string& text) {
        for (const FrequencyRow& row : FrequencyRows(document))
            if (row.text == text) return row.unwanted;
        return false;
    };
    EXPECT_TRUE(unwantedIn(other, "cat"));
    // The stamp is still valid: "+" marked the row in place, and the table needs no new count.
    EXPECT_NE(other.frequencies.stamp1, model::kStaleFrequencyStamp);

    SetOverusedListEditor([](const std::u16string&, const std::u16string&, TStrings& lines, const OverusedListRules&) {
        lines.Clear();
        return true;
    });
    f.Click("UnwantedBtn");
    SetOverusedListEditor(nullptr);
    // A replaced list can change which entries belong in the table, as with phrases said once, so
    // here the stamp becomes stale and the document has to be counted again.
    EXPECT_EQ(other.frequencies.stamp1, model::kStaleFrequencyStamp);
    // The port is a local object, so the previous one must be back before the test ends.
    commands::InstallShellPort(previous);
}

// Presses each of the six view buttons and follows the effect through three places: the buttons'
// own state, the rows and the option flags.
TEST_F(OverusedWordsFormTest, ViewButtonsSortGroupAndFilterTheFrequencies) {
    GetOverusedWordsData(9).UnwantedWords.Add("cats");
    Load("We go home. They went home. She has gone home. The 42 cats and 42 dogs go home.\\par");
    TOverusedWordsForm& form = Shown(1);
    form.RefreshFrequencies(false);
    FormDriver f(&form);
    // The buttons are pressed by position, through a click at their centre on the page that holds
    // them.
    auto press = [&](int position) {
        gui.Advance(1000);  // apart, not a double click
        commands::TCommandBarButton* button = form.ViewButtons[static_cast<std::size_t>(position)];
        f.ClickAt("StatsTabSheet", POINT{button->Left() + button->Width() / 2, button->Top() + button->Height() / 2});
    };
    // One digit per button from left to right, 1 for pressed: alphabetical, by frequency, unwanted
    // first, grouped forms, numerals, phrases. "011101" has alphabetical and numerals up and the
    // rest down.
    auto down = [&] {
        std::string states;
        for (commands::TCommandBarButton* button : form.ViewButtons)
            states += button->DownState ? '1' : '0';
        return states;
    };
    auto has = [&](const std::string& row) {
        const std::vector<std::string> rows = Rows(form);
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    };
    // The defaults: by frequency, unwanted first, grouped forms, phrases, no numerals.
    EXPECT_EQ(down(), "011101");
    std::vector<std::string> rows = Rows(form);
    ASSERT_GE(rows.size(), 3u);
    // First in spite of its single occurrence, because unwanted entries precede the sorting by
    // frequency.
    EXPECT_EQ(rows[0], "!cats 1");
    // "go" occurs twice, "went" and "gone" once each, which makes the 4 of the group. "home" also
    // has 4 and follows it.
    EXPECT_EQ(rows[1].substr(0, 5), "go / ");  // go, went and gone: 4
    EXPECT_EQ(rows[1].substr(rows[1].size() - 2), " 4");
    EXPECT_NE(rows[1].find("went"), std::string::npos);
    EXPECT_NE(rows[1].find("gone"), std::string::npos);
    EXPECT_EQ(rows[2], "home 4");
    EXPECT_TRUE(has("go home 2"));
    EXPECT_FALSE(has("42 2"));

    // Alphabetical, and back: the order changes, the buttons follow the option.
    press(0);
    EXPECT_EQ(down(), "101101");
    EXPECT_TRUE(Options().OWFlags & 4);
    rows = Rows(form);
    EXPECT_EQ(rows[0], "!cats 1");
    // The check starts at the second row, because the unwanted "cats" keeps its place at the top
    // whatever the order.
    EXPECT_TRUE(std::is_sorted(rows.begin() + 1, rows.end(),
                               [](const std::string& a, const std::string& b) { return CompareWords(a, b) < 0; }));
    press(1);
    EXPECT_EQ(down(), "011101");
    EXPECT_EQ(Rows(form)[2], "home 4");

    // Unwanted entries stay in their place once the third button is up.
    press(2);
    // The entry is now sorted among the others by its count of 1, but it keeps its "!" mark.
    EXPECT_EQ(Rows(form)[0].substr(0, 5), "go / ");
    EXPECT_TRUE(has("!cats 1"));
    press(2);

    // Without grouping the forms stand alone; the highlighted group's first form stays highlighted,
    // and grouping again finds the group that holds it.
    form.WordLstBx->SetItemIndex(1);
    press(3);
    EXPECT_EQ(down(), "011001");
    EXPECT_TRUE(has("go 2") && has("went 1") && has("gone 1"));
    EXPECT_EQ(SelectedText(form), "go");
    press(3);
    EXPECT_EQ(SelectedText(form).substr(0, 5), "go / ");

    // Numerals on, phrases off.
    press(4);
    press(5);
    EXPECT_EQ(down(), "011110");
    EXPECT_TRUE(has("42 2"));
    EXPECT_FALSE(has("go home 2"));
    // The mask 0x7C covers the five view flags, 4 to 64. They began as 0x58 (64 + 16 + 8); the
    // last two clicks set 32 for numerals and cleared 64 for phrases, which gives 0x38 (32 + 16 +
    // 8).
    EXPECT_EQ(Options().OWFlags & 0x7C, 0x38);
}

// Pixels of text in red (anti-aliased edges included).
int RedPixels(const testing_support::Image& image, const RECT& rect) {
    // Black text fails the test for red and white paper fails those for green and blue, so neither
    // is counted. The right and bottom edges of the rectangle are excluded, as usual for a RECT.
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const COLORREF c = image.At(x, y);
            count += GetRValue(c) >= 160 && GetGValue(c) <= 100 && GetBValue(c) <= 100;
        }
    return count;
}

// Checks the drawing by pixels, then the tip. Row 0 is unwanted and too long for the list, row 1
// is a short ordinary entry for comparison.
TEST_F(OverusedWordsFormTest, EntriesAreDrawnWithTheirCountsAndCutOnesGetTheWholeTextInATip) {
    const std::string phrase = "extraordinarily complicated international negotiations continued";
    GetOverusedWordsData(9).UnwantedWords.Add(phrase);
    Load("Extraordinarily complicated international negotiations continued. Extraordinarily complicated "
         "international negotiations continued. A cat.\\par");
    TOverusedWordsForm& form = Shown(1);
    form.RefreshFrequencies(false);
    const std::vector<std::string> rows = Rows(form);
    ASSERT_GE(rows.size(), 3u);
    // CompareWords and not ==, because the document writes the phrase with a capital and the
    // unwanted list without.
    ASSERT_EQ(CompareWords(rows[0], "!" + phrase + " 2"), 0);  // unwanted, first, and too long for the row
    ASSERT_EQ(rows[1], "complicated 2");
    // No highlight, so that both rows are painted in their ordinary colours when the picture is
    // taken.
    form.WordLstBx->SetItemIndex(-1);
    gui.RunUntilIdle();
    HBITMAP bitmap = testing_support::GuiHarness::SnapshotClient(form.WordLstBx->Handle());
    const testing_support::Image image = testing_support::Image::Of(bitmap);
    DeleteObject(bitmap);
    ASSERT_TRUE(image.Valid());
    // The rectangles are in the list's client coordinates, the same as those of the picture.
    const RECT cut = form.WordLstBx->ItemRect(0), plain = form.WordLstBx->ItemRect(1);
    EXPECT_GT(RedPixels(image, cut), 10);
    EXPECT_EQ(RedPixels(image, plain), 0);

    // The cut entry: its text ends 15 pixels before the bold count, which ends 4 pixels from the edge.
    TCanvas& canvas = form.WordLstBx->Canvas;
    // The count is measured with the list's own font in bold, as it is drawn; another font would
    // shift every rectangle below.
    canvas.Font()->Assign(&form.WordLstBx->Font);
    canvas.Font()->SetStyle(fsBold);
    // For example, with a right edge at 200 and a "2" that is 7 pixels wide, the count starts at
    // 189, the gap runs from 174 to 189 and the text must end by 174.
    const int countLeft = cut.right - 4 - canvas.TextWidthW(u"2");
    // (The focus frame may run round the row: its edge pixels are left out.)
    const RECT gap{countLeft - 15, cut.top + 1, countLeft, cut.bottom - 1};
    const RECT margin{cut.right - 4, cut.top + 1, cut.right - 1, cut.bottom - 1};
    const RECT count{countLeft, cut.top, cut.right - 4, cut.bottom};
    const RECT text{cut.left + 4, cut.top, gap.left, cut.bottom};
    // Taken one pixel inside the corner, left of where the text begins, so it is the background
    // colour.
    const COLORREF paper = image.At(cut.left + 1, cut.top + 1);
    // Gap and margin must be nothing but background. The count and text areas must have fewer
    // background pixels than their whole area, which means that something is drawn in them.
    EXPECT_TRUE(testing_support::ExpectFilled(image, gap, paper));
    EXPECT_TRUE(testing_support::ExpectFilled(image, margin, paper));
    EXPECT_LT(testing_support::CountPixels(image, count, paper), (count.right - count.left) * (count.bottom - count.top));
    EXPECT_LT(testing_support::CountPixels(image, text, paper), (text.right - text.left) * (text.bottom - text.top));

    // The tip: only over an entry the list cuts, with the whole text, asked again as the pointer moves.
    auto ask = [&](int index) {
        // Sends the list the message that asks for a hint, with the pointer at mid-height of the
        // row. The list fills in the structure passed by address; a text left empty means no tip.
        const RECT row = form.WordLstBx->ItemRect(index);
        THintInfo info;
        info.Control = form.WordLstBx;
        info.ClientCursor = POINT{20, (row.top + row.bottom) / 2};
        form.WordLstBx->Deliver(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
        return info;
    };
    const THintInfo shortRow = ask(1);
    EXPECT_TRUE(shortRow.Text.empty());
    const THintInfo longRow = ask(0);
    EXPECT_EQ(CompareWords(longRow.Text, phrase), 0);
    EXPECT_TRUE(longRow.RectAsGiven);
    EXPECT_EQ(longRow.AskAgainAfter, 100);
    ASSERT_NE(longRow.WindowClass, nullptr);
    // The tip window lies over the row: 2 pixels left of it, 1 above, 2 taller, wider than the list.
    std::unique_ptr<THintWindow> tip(longRow.WindowClass(nullptr));
    const RECT measured = tip->MeasureTip(0, longRow.Text);
    tip->ShowTip(measured, longRow.Text);
    RECT shown{};
    GetWindowRect(tip->Handle(), &shown);
    const POINT rowOnScreen = form.WordLstBx->ClientToScreenPoint({cut.left, cut.top});
    EXPECT_EQ(shown.left, rowOnScreen.x - 2);
    EXPECT_EQ(shown.top, rowOnScreen.y - 1);
    EXPECT_EQ(shown.bottom - shown.top, cut.bottom - cut.top + 2);
    EXPECT_GT(shown.right - shown.left, form.WordLstBx->Width());
}

// While the frequencies are counted, messages are handled: the program's windows are disabled
// meanwhile, this one included, and enabled again afterwards.
TEST_F(OverusedWordsFormTest, CountingDisablesTheProgramsWindowsMeanwhile) {
    // The window opens on page 0 so that the frequencies are first wanted once the watch is in
    // place.
    Load("one two two\\par");
    TOverusedWordsForm& form = Shown(0);
    struct Watch : model::DocumentServices {
        HWND windows[2] = {};
        std::vector<bool> enabled;
        // Called when counting begins, which is the moment to record whether each watched window
        // is enabled.
        void BeginStatusProgress(int, const std::u16string&) override {
            for (HWND window : windows)
                enabled.push_back(IsWindowEnabled(window) != FALSE);
        }
    } watch;
    watch.windows[0] = main->Handle();
    watch.windows[1] = form.Handle();
    model::DocumentServices& before = model::GetDocumentServices();
    model::SetDocumentServices(&watch);
    form.SelectPage(1);
    form.RefreshFrequencies(false);
    model::SetDocumentServices(&before);
    // Exactly two entries, one per window: choosing the page and refreshing together start the
    // progress only once.
    EXPECT_EQ(watch.enabled, (std::vector<bool>{false, false}));
    EXPECT_TRUE(IsWindowEnabled(watch.windows[0]));
    EXPECT_TRUE(IsWindowEnabled(watch.windows[1]));
    // Makes sure that counting really took place and the checks above were not met by doing
    // nothing.
    EXPECT_FALSE(form.Entries().empty());
}

// No two-word phrase repeats in this text, so only the four words are listed. The accented letter
// shows that the text travels as Unicode.
TEST_F(OverusedWordsFormTest, SendToClipboardPutsEveryEntryWithItsCount) {
    EXPECT_EQ(GroupedCount(999), "999");
    EXPECT_EQ(GroupedCount(1000), "1 000");
    EXPECT_EQ(GroupedCount(1234567), "1 234 567");

    Load("dog cat dog caf\\'e9 dog bird cat\\par");
    TOverusedWordsForm& form = Shown(1);
    form.RefreshFrequencies(false);
    CreateClipboardManager();
    // The manager is given the main window before the menu command puts anything on the clipboard.
    ClipboardManager().SetWindow(main->Handle());
    ASSERT_NE(form.WordLstBx->GetContextMenu(), nullptr);
    TMenuItem* send = form.WordLstBx->GetContextMenu()->Items()->GetItem(0);
    EXPECT_EQ(send->Caption(), "Send to &Clipboard");
    send->OnClick(send);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The bytes are copied while the clipboard is open, because the handle belongs to the
    // clipboard and must not be used after closing.
    const std::string bytes = platform::clipboard::BlockBytes(GetClipboardData(CF_UNICODETEXT));
    CloseClipboard();
    FreeClipboardManager();
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    // The block ends in a terminator and may be larger than its text, so trailing zeros are
    // dropped before comparing.
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    // Tab between entry and count, CR LF between rows, and no line break after the last one.
    EXPECT_EQ(text, u"dog\t3\r\ncat\t2\r\nbird\t1\r\ncaf\u00e9\t1");
}

TEST_F(OverusedWordsFormTest, CustomGroupsAreEditedAsSoundLines) {
    // Words are trimmed and empty ones dropped, and a line left with fewer than two words goes
    // away. With true only exact pairs stay: "a,b,c" and "x" are both removed.
    EXPECT_EQ(NormalizeGroupLines({" close , closing,, ", "lonely", "bad,worse, worst"}, false),
              (std::vector<std::string>{"close,closing", "bad,worse,worst"}));
    EXPECT_EQ(NormalizeGroupLines({"a, b", "a,b,c", "x"}, true), (std::vector<std::string>{"a,b"}));

    Load("The colour and the colours.\\par");
    TOverusedWordsForm& form = Shown(0);
    // The editor explains the lines and takes only sound ones.
    const struct { const char16_t* line; bool pair, accepted; } lines[] = {
        {u"close,closing", false, true}, {u"bad,worse,worst", false, true}, {u"close", false, false},
        {u"close,", false, false},       {u"a,,b", false, false},           {u"", false, false},
        {u"a,b", true, true},            {u"a,b,c", true, false},           {u"a, b", true, true},
    };
    for (const auto& row : lines)
        EXPECT_EQ(AcceptsGroupLine(row.line, row.pair), row.accepted) << WideToUtf8(row.line) << " " << row.pair;
    std::u16string caption, explanation;
    // Starts as true, so the later check fails if the editor is never called.
    bool takesBareWord = true;
    SetOverusedListEditor([&](const std::u16string& title, const std::u16string&, TStrings& lines, const OverusedListRules& rules) {
        caption = title;
        explanation = rules.explanation;
        takesBareWord = rules.accepts && rules.accepts(u"shade");
        lines.Clear();
        lines.AddWide(u"shade , tint");
        return true;
    });
    FormDriver f(&form);
    f.Click("HomophoneBtn");
    SetOverusedListEditor(nullptr);
    // Only the fixed beginnings are compared: 12 characters of the caption, and 33 of the
    // explanation, up to the CR that ends its first line.
    EXPECT_EQ(caption.substr(0, 12), u"Homophones: ");
    EXPECT_EQ(explanation.substr(0, 33), u"Enter sets of two or more words.\r");
    EXPECT_FALSE(takesBareWord);
    TOverusedWords_LangData& english = GetOverusedWordsData(9);
    EXPECT_EQ(english.CustomHomophones, (std::vector<std::string>{"shade,tint"}));
    // The index answers for the new pair at once, so it was rebuilt from the edited lines and not
    // just the list replaced.
    EXPECT_TRUE(english.InSameGroup("shade", "tint", english.CustomHomophoneIndex));
    EXPECT_FALSE(Options().OWCustomData.empty());
}

TEST_F(OverusedWordsFormTest, OverlongSentencesAreFoundFromTheirPage) {
    // Takes the place of the status bar and records what the window shows there and whether it is
    // cleared.
    struct StatusNote : model::DocumentServices {
        std::u16string note;
        bool cleared = false;
        void ShowStatusNote(const std::u16string& text) override { note = text; }
        void ClearStatusNote() override { cleared = true; }
    } statusNote;
    model::SetDocumentServices(&statusNote);
    // Resets the services even when an ASSERT leaves the test early. Declared after statusNote, it
    // is destroyed before it, so no pointer to a dead object remains.
    struct Restore {
        ~Restore() { model::SetDocumentServices(nullptr); }
    } restore;
    Load("Short one. This one has six words now. End.\\par");
    TOverusedWordsForm& form = Shown(2);
    // The sentence starting at offset 11 has exactly six words, so finding it shows that a
    // sentence of the set size already counts as overlong.
    form.SentSizeEdt->SetValue(6);
    FormDriver f(&form);
    DialogDriver driver;
    f.Click("SentNextBtn");
    EXPECT_EQ(doc->selection->GetRange(0).start.offset, 11);
    EXPECT_EQ(Options().OWSentSize, 6);
    // The word count shows on the status bar until the window loses the focus; then the bar's
    // panels come back.
    EXPECT_EQ(statusNote.note, u"Words in sentence: 6");
    // The handler is called directly to stand for the window losing the focus.
    form.OnDeactivate(&form);
    EXPECT_TRUE(statusNote.cleared);
    driver.AnswerMessageDialogs({1});
    f.Click("SentNextBtn");
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_NE(driver.MessageDialogs()[0].Text.find("No overlong sentences."), std::string::npos);
}

}  // namespace
