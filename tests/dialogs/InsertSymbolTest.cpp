// The Symbols & Characters window and the symbol chooser driven as a user would: codes typed in
// either base, inserting into a real document, the mode-2 chooser's refusal, favourites, and
// exporting a symbol to the clip library.
#include "dialogs/InsertSymbolFrm.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "DialogWorld.h"
#include "editing/DeleteText.h"
#include "editing/UndoHistory.h"
#include "commands/HotKey.h"
#include "commands/HotKeys.h"
#include "framework/controls/ComCtrls.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/Hints.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "model/Fonts.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// The bit of Options().GeneralFlags that opens the window in hexadecimal; pressing DecBtn must
// clear it.
constexpr std::uint32_t kHexOption = 0x100000;

TEST(FavouriteSymbols, LinesThatDoNotParseAreDropped) {
    // Two of the eight lines survive, in their given order. The rest fail on a code below 32 (31),
    // a code beyond 16 bits (70000), an empty font name, a missing code, a code with a letter
    // after its digit (6x), and a line with too many fields.
    const auto favourites = dialogs::ParseFavouriteSymbols(
        {"Arial\t65", "Symbol\t31", "Symbol\t70000", "\t66", "Arial", "Arial\t6x", "Times New Roman\t8482", "a\t1\t2"});
    ASSERT_EQ(favourites.size(), 2u);
    EXPECT_EQ(favourites[0], (std::pair<std::u16string, std::uint32_t>{u"Arial", 65}));
    EXPECT_EQ(favourites[1], (std::pair<std::u16string, std::uint32_t>{u"Times New Roman", 8482}));
}

TEST(SymbolClips, FileNamesStayInsideTheSymbolsFolder) {
    struct Case {
        std::u16string font;
        std::uint32_t code;
        std::u16string name;
    };
    // The code is written in decimal and padded to five digits, so 65 gives 00065 and 0xF04A gives
    // 61514. Characters that could form a path or are not allowed in a file name are dropped from
    // the font name: "../../etc/x" leaves "etcx".
    const Case cases[] = {
        {u"Arial", 65, u"Arial (#00065).rtf"},
        {u"Wingdings", 0xF04A, u"Wingdings (#61514).rtf"},
        {u"../../etc/x", 65, u"etcx (#00065).rtf"},
        {u"a/b:c*", 8482, u"abc (#08482).rtf"},
    };
    for (const Case& c : cases) {
        const std::u16string name = dialogs::SymbolClipFileName(c.font, c.code);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(name.find(u'/'), std::u16string::npos);
    }
    // Here the slash turns into an underscore instead of vanishing, since "1/4" would otherwise
    // read as "14".
    EXPECT_EQ(dialogs::SpecialClipFileName(u"1/4 Em Space"), u"1_4 Em Space.rtf");
}

class InsertSymbolTest : public dialogs_test::DialogWorld {
protected:
    // The window goes first, while the world it was opened in still stands. Tests that have
    // already freed it themselves come through here as well, so freeing must tolerate a window
    // that is gone.
    void TearDown() override {
        dialogs::FreeInsertSymbol();
        DialogWorld::TearDown();
    }
    // Opens the window on the given font and code. Both go into the options before the window is
    // shown, because it takes its starting selection from there. The reference is good only until
    // FreeInsertSymbol. The default 0x41 is the letter A, decimal 65.
    dialogs::TInsertSymbolForm& Window(const std::u16string& font = u"Liberation Sans", std::int32_t code = 0x41) {
        Options().InsSymbolFont = font;
        Options().InsSymbolChar = code;
        dialogs::ShowInsertSymbol();
        gui.RunUntilIdle();
        return *dialogs::InsertSymbolWindow();
    }
};

TEST_F(InsertSymbolTest, ACodeTypedInHexadecimalShowsInDecimalAfterTheSwitch) {
    // The flag has to be set before Window(), which opens the form with the base it finds in the
    // options.
    Options().GeneralFlags |= kHexOption;
    dialogs::TInsertSymbolForm& window = Window();
    FormDriver f(&window);
    EXPECT_TRUE(f.IsChecked("HexBtn"));
    EXPECT_EQ(f.ReadText("CodeEdt"), u"0041");
    f.SetText("CodeEdt", u"2122");
    // Typing alone moves the grid's selection; no button is pressed. 0x2122 is 8482 in decimal,
    // the value expected after the switch.
    EXPECT_EQ(window.CharMap->SelChar, 0x2122u);
    f.Click("DecBtn");
    EXPECT_EQ(f.ReadText("CodeEdt"), u"8482");
    // The chosen base reaches the options at once, without the window being closed.
    EXPECT_EQ(Options().GeneralFlags & kHexOption, 0u);
    EXPECT_EQ(window.CharMap->SelChar, 0x2122u);
}

// On the first page no control stands over another: the "Hot key:" label covered the bottom
// of the favourite symbols' grid.
TEST_F(InsertSymbolTest, TheFirstPagesControlsDoNotOverlap) {
    dialogs::TInsertSymbolForm& window = Window();
    // The grid's parent is the page itself. Its direct children share one coordinate system, so
    // their BoundsRect values can be compared as they are.
    TWinControl* page = window.CharMap->Parent();
    ASSERT_NE(page, nullptr);
    std::vector<TControl*> shown;
    for (int i = 0; i < page->ChildCount(); ++i)
        if (TControl* control = page->ChildAt(i); control->Visible)
            shown.push_back(control);
    // Guards against an empty pass: with few or no visible controls the loops below would compare
    // next to nothing and still succeed.
    ASSERT_GT(shown.size(), 10u);
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            // IntersectRect succeeds only for a shared area that is not empty, so controls that
            // merely touch, one ending at 100 and the next starting there, do not count as
            // overlapping.
            const RECT a = shown[i]->BoundsRect(), b = shown[j]->BoundsRect();
            RECT meet{};
            EXPECT_FALSE(IntersectRect(&meet, &a, &b)) << shown[i]->Name() << " and " << shown[j]->Name();
        }
}

TEST_F(InsertSymbolTest, InsertPutsTheCharacterAtTheCaretInItsFontAsOneUndoStep) {
    model::TDoc& doc = OpenCorpusDocument();
    doc.cursor = {0, 0, 0, 0};
    const std::u16string before = doc.Paragraph(0)->WideText();
    dialogs::TInsertSymbolForm& window = Window(u"Liberation Serif");
    FormDriver f(&window);
    DialogDriver driver;
    // Not a number in decimal: refused, nothing inserted.
    f.SetText("CodeEdt", u"20AC");
    // The answer is queued before the click, because the message box is modal and Click does not
    // return until it has been answered.
    driver.AnswerMessageDialogs({1});
    f.Click("InsertBtn");
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "The specified number is invalid.");
    EXPECT_EQ(doc.Paragraph(0)->WideText(), before);

    f.SetText("CodeEdt", u"8364");
    f.Click("InsertBtn");
    const std::u16string after = doc.Paragraph(0)->WideText();
    // This must hold before after[0] is read below; 8364 is 0x20AC, the euro sign.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after[0], u'\u20AC');
    // The format at a position is that of the character before it, so offset 1 reads the character
    // at index 0.
    const std::int32_t font = editing::CharFormatAt(doc, {0, 1})[model::CharSlot::Font];
    EXPECT_EQ(model::FontManager->GetFontName(font), u"Liberation Serif");
    // A single Undo has to take back both the character and its font.
    doc.Undo(true);
    EXPECT_EQ(doc.Paragraph(0)->WideText(), before);
}

// Only the inserted character takes the grid's font: the caret's format put back after the
// insertion must not spread over the word the character joined, whatever font the text has.
TEST_F(InsertSymbolTest, TheWordBesideAnInsertedSymbolKeepsItsFont) {
    // "Alpha " is in Liberation Serif and "beta" in Liberation Sans. No text uses the default
    // font, Times New Roman, so a fall back to it would show up as well.
    const std::string path = folder.Write(
        "alpha.rtf",
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}{\\f1 Liberation Serif;}{\\f2 Liberation Sans;}}"
        "\\f1 Alpha \\f2 beta\\par}");
    struct Case {
        model::DocPosition caret;
        int symbolAt;
        const char16_t* code;
    };
    // Before a word, inside it and after it; a letter joins the word it is put in.
    const Case cases[] = {{{0, 0, 0, 0}, 0, u"8482"}, {{0, 2, 0, 0}, 2, u"8482"}, {{0, 5, 0, 0}, 5, u"8482"},
                          {{0, 0, 0, 0}, 0, u"233"},  {{0, 2, 0, 0}, 2, u"233"}};
    for (const Case& c : cases) {
        // The file is opened afresh for each case, so an earlier insertion cannot shift the
        // offsets of the next.
        model::TDoc& doc = OpenRtfDocument(path);
        doc.MoveCursorTo(c.caret, 1, 0);
        const std::u16string before = doc.Paragraph(0)->WideText();
        // Copied before the insertion, to be compared with the caret's format afterwards.
        const model::CharFormat caretFormat = doc.cursorFormat;
        dialogs::TInsertSymbolForm& window = Window(u"Liberation Sans", 0x2122);
        FormDriver f(&window);
        f.SetText("CodeEdt", c.code);
        f.Click("InsertBtn");
        dialogs::FreeInsertSymbol();
        ASSERT_EQ(doc.Paragraph(0)->WideText().size(), before.size() + 1);
        auto fontAt = [&](int offset) {
            // The added 1 turns a character's index into the position just after it, where its
            // format is read.
            return model::FontManager->GetFontName(editing::CharFormatAt(doc, {0, offset + 1})[model::CharSlot::Font]);
        };
        // With the caret at 2 the text becomes "Al", the symbol, then "pha beta": index 2 must be
        // Liberation Sans, and 0, 1, 3, 4 and 5 Liberation Serif.
        for (int offset = 0; offset <= 5; ++offset)
            EXPECT_EQ(fontAt(offset), offset == c.symbolAt ? u"Liberation Sans" : u"Liberation Serif")
                << "caret at " << c.caret.offset << ", code " << WideToUtf8(c.code) << ", character " << offset;
        // Five letters, the symbol and the space fill indexes 0 to 6 in all cases, so 7 is the "b"
        // of "beta", which must keep the font it had.
        EXPECT_EQ(fontAt(7), u"Liberation Sans");
        // The text typed next goes on in the caret's own format.
        EXPECT_EQ(doc.cursorFormat[model::CharSlot::Font], caretFormat[model::CharSlot::Font]);
    }
}

TEST_F(InsertSymbolTest, AFixedFontChooserOnlySaysTheCodeIsMissing) {
    DialogDriver driver;
    // The script is registered before ChooseSymbol is called, since that call blocks until the
    // dialog closes; the script runs inside it.
    driver.OnModal("Symbols & Characters", [&](FormDriver& f) {
        EXPECT_FALSE(f.IsVisible("FontCmbBx"));
        EXPECT_FALSE(f.IsVisible("FavCharMap"));
        EXPECT_EQ(f.ReadText("InsertBtn"), u"OK");
        // 99 is not among the preset codes 65 to 67, so the chooser shows the message and stays
        // open. 66 is among them and closes it with that code.
        f.SetText("CodeEdt", u"99");
        driver.AnswerMessageDialogs({1});
        f.Click("InsertBtn");
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        EXPECT_EQ(driver.MessageDialogs()[0].Text, "The selected font has no character with code 99.");
        f.SetText("CodeEdt", u"66");
        f.Click("InsertBtn");
    });
    std::u16string font = u"Liberation Sans";
    const std::vector<std::uint32_t> preset{0x41, 0x42, 0x43};
    EXPECT_EQ(dialogs::ChooseSymbol(font, 0x41, &preset, 2), 0x42u);
    EXPECT_EQ(font, u"Liberation Sans");
    EXPECT_EQ(driver.MessageDialogs().size(), 1u) << "no question about other fonts";
}

TEST_F(InsertSymbolTest, FavouritesHoldOneEntryPerCharacterAndFont) {
    // The favourites must be in the options before the window opens, as it fills its grid from
    // them then.
    Options().FavSymbols = {"Liberation Serif\t31", "Liberation Serif\t66"};
    dialogs::TInsertSymbolForm& window = Window();
    FormDriver f(&window);
    ASSERT_EQ(window.FavCharMap->Chars.size(), 1u) << "the line of code 31 is dropped";
    f.Click("AddToFavBtn");
    // The second click finds Liberation Sans 65 already listed and adds nothing.
    f.Click("AddToFavBtn");
    f.Choose("FontCmbBx", u"Liberation Serif");
    window.FontCmbBxChange();  // the driver's Choose tells a combo box's owner nothing
    f.SetText("CodeEdt", u"65");
    f.Click("AddToFavBtn");
    // New entries go to the end. Code 65 stands twice because the font is part of what makes an
    // entry distinct.
    EXPECT_EQ(window.FavouriteLines(),
              (std::vector<std::string>{"Liberation Serif\t66", "Liberation Sans\t65", "Liberation Serif\t65"}));
    // The options follow each change while the window is still open.
    EXPECT_EQ(Options().FavSymbols, window.FavouriteLines());
    // The tip of a favourite names its font and code; an empty cell has none.
    auto tipAt = [&](int cell) {
        THintInfo info;
        // Three pixels into the cell, in the first row. Cells 0 to 2 hold the favourites, so cell
        // 5 is empty.
        info.ClientCursor = {cell * window.FavCharMap->CellWidth + 3, 3};
        // The message carries the address of info, and the handler has filled in Text by the time
        // Deliver returns.
        window.FavCharMap->Deliver(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
        return info.Text;
    };
    EXPECT_EQ(tipAt(2), "Liberation Serif (65)");
    EXPECT_EQ(tipAt(5), "");
    // The magnified glyph names the favourite it shows while the favourites grid has the focus,
    // and the tip follows the selection; over the character grid's glyph there is none.
    auto press = [&](dialogs::TCharMap* grid, int x, int y) {
        // SendMessageW returns only after the window has handled the click; running until idle
        // then lets posted work, such as repainting, finish before anything is checked.
        SendMessageW(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(grid->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        gui.RunUntilIdle();
    };
    press(window.FavCharMap, 2 * window.FavCharMap->CellWidth + 3, 3);
    THintInfo glyphTip;
    window.Preview->Deliver(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&glyphTip));
    EXPECT_EQ(glyphTip.Text, "Liberation Serif (65)");
    EXPECT_EQ(glyphTip.AskAgainAfter, 1000);
    press(window.FavCharMap, 3, 3);
    EXPECT_EQ(window.Preview->HintText(), "Liberation Serif (66)");
    press(window.CharMap, 3, 3);
    EXPECT_EQ(window.Preview->HintText(), "");
    // Deleting the last favourite selects the one before it; deleting all leaves none selected.
    press(window.FavCharMap, 2 * window.FavCharMap->CellWidth + 3, 3);
    // Favourite 2 is deleted and the selection falls back to 1. The next two clicks delete 1 and
    // then 0 without a new selection being made in between.
    f.Click("DelFavBtn");
    EXPECT_EQ(window.FavCharMap->SelIndex, 1);
    f.Click("DelFavBtn");
    f.Click("DelFavBtn");
    EXPECT_TRUE(window.FavCharMap->Chars.empty());
    EXPECT_FALSE(f.IsEnabled("DelFavBtn"));
    // The character map's own selection is kept: its first cell, the space, was clicked last.
    EXPECT_EQ(Options().InsSymbolFont, u"Liberation Serif");
    EXPECT_EQ(Options().InsSymbolChar, 32);
}

TEST_F(InsertSymbolTest, ExportingWritesTheClipIntoTheSymbolsFolder) {
    const std::string library = folder.Path().string() + "/Clip Library";
    // Only the library folder is made here; the export has to create its Symbols subfolder.
    std::filesystem::create_directories(library);
    Options().ClipLibraryFolder = Utf8ToWide(library);
    std::vector<std::u16string> told;
    // The hook holds a reference to the local list, so it must be removed before the test returns.
    dialogs::SetSymbolClipHook([&](const std::u16string& path) { told.push_back(path); });
    dialogs::TInsertSymbolForm& window = Window(u"Liberation Sans", 65);
    FormDriver f(&window);
    f.Click("ClipBtn");
    const std::string symbol = library + "/Symbols/Liberation Sans (#00065).rtf";
    EXPECT_TRUE(std::filesystem::exists(symbol));
    EXPECT_EQ(Options().RecentClip, Utf8ToWide(symbol));
    // The special characters' page exports the character its command types.
    window.PageControl->SetActivePage(window.PageControl->Pages()[1]);
    f.Choose("SpecSymbLstBx", 7);
    f.Click("ClipBtn");
    const std::string special = library + "/Symbols/1_4 Em Space.rtf";
    EXPECT_TRUE(std::filesystem::exists(special));
    // RTF writes a Unicode character as its decimal code: 8197 is U+2005, the four-per-em space.
    EXPECT_NE(testing_support::ReadFile(special).find("\\u8197"), std::string::npos);
    // The hook is called once for each export, in order, with the full path of the file.
    EXPECT_EQ(told, (std::vector<std::u16string>{Utf8ToWide(symbol), Utf8ToWide(special)}));
    dialogs::SetSymbolClipHook(nullptr);
}

TEST_F(InsertSymbolTest, TheHotKeyOfASymbolIsReplacedOrCleared) {
    // The manager must exist before the window asks it for the symbol's key.
    commands::CreateHotKeyManager();
    commands::THotKeyManager& manager = commands::HotKeyManager();
    const commands::HotKeyCode first = commands::MakeHotKey(commands::kCtrlBit | commands::kAltBit, 'Q');
    const commands::HotKeyCode second = commands::MakeHotKey(commands::kCtrlBit | commands::kAltBit, 'J');
    // A line holds font, code and key. Both lines share code 65 and the same key, so only the font
    // tells them apart, and the line for Symbol must survive both changes below.
    manager.symbolKeys = {"Symbol\t65\t" + std::to_string(first), "Liberation Sans\t65\t" + std::to_string(first)};
    dialogs::TInsertSymbolForm& window = Window(u"Liberation Sans", 65);
    FormDriver f(&window);
    EXPECT_EQ(f.ReadText("HotKeyEdt"), Utf8ToWide(commands::THotKeyManager::KeyText(first)));
    DialogDriver driver;
    driver.OnModal("Hot Key", [&](FormDriver& d) {
        static_cast<commands::THotKeyForm*>(d.Form())->HotKey->SetHotKey(second);
        d.PressOk();
    });
    f.Click("HotKeyBtn");
    // The new key replaces the old one in the same line; no second line is added.
    EXPECT_EQ(manager.symbolKeys, (std::vector<std::string>{"Symbol\t65\t" + std::to_string(first),
                                                            "Liberation Sans\t65\t" + std::to_string(second)}));
    EXPECT_EQ(f.ReadText("HotKeyEdt"), Utf8ToWide(commands::THotKeyManager::KeyText(second)));
    driver.OnModal("Hot Key", [&](FormDriver& d) {
        d.Click("ClearBtn");
        d.PressOk();
    });
    f.Click("HotKeyBtn");
    // Clearing removes the whole line rather than keeping one without a key.
    EXPECT_EQ(manager.symbolKeys, (std::vector<std::string>{"Symbol\t65\t" + std::to_string(first)}));
    EXPECT_EQ(f.ReadText("HotKeyEdt"), u"(None)");
    // The window is freed before the manager, so that it never outlives the object it reads its
    // hot keys from.
    dialogs::FreeInsertSymbol();
    commands::DestroyHotKeyManager();
}

}  // namespace
