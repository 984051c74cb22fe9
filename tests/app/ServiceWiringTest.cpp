// Services of the upper subsystems reaching the running program through the start-up table:
// the status bar's spelling panel, the Options dialog's recheck, the symbols window's font list
// after the fonts change, the clip library page after a symbol export or a save into the
// library, and the conversion between keyboard layouts over the system's layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/StartUpTable.h"
#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "commands/CommandBar.h"
#include "commands/HotKeys.h"
#include "commands/CustomizeToolbars.h"
#include "framework/controls/CheckLists.h"
#include "commands/Toolbars.h"
#include "dialogs/options/EditColPal.h"
#include "dialogs/BrowseStringList.h"
#include "dialogs/options/GUIColor.h"
#include "dialogs/InsertSymbolFrm.h"
#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "editing/EditingEntry.h"
#include "editing/fields/FieldResults.h"
#include "editing/styles/StyleOperations.h"
#include "editing/SymbolsAndEnvelopes.h"
#include "files/DocSave.h"
#include "files/Encrypt.h"
#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "framework/controls/TreeViewEx.h"
#include "framework/Utf8.h"
#include "layout/BoxWalk.h"
#include "layout/envelopes/Envelopes.h"
#include "layout/print/PrintServices.h"
#include "layout/print/PrintServices.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "model/Fonts.h"
#include "model/Paragraph.h"
#include "model/Styles.h"
#include "model/Tables.h"
#include "panels/ClipLibPage.h"
#include "panels/ControlBrd.h"
#include "platform/Keyboard.h"
#include "platform/GdiText.h"
#include "platform/Kernel.h"
#include "platform/Menus.h"
#include "platform/clipboard/ClipboardFormats.h"
#include "platform/core/Input.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/Testing.h"
#include "proofing/spelling/SpellAsYouType.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "shell/clipboard/ClippyBank.h"
#include "shell/documents/DocDisp.h"
#include "shell/Languages.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/startup/StartUp.h"
#include "shell/mainwindow/StatusBar.h"
#include "shell/settings/StoredPaths.h"
#include "shell/folders/TempFiles.h"

#include "ProgramWorld.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

class ProgramWiring : public app_tests::ProgramWorld {
protected:
    static void Type(model::TDoc& document, const std::string& text) {
        editing::TypeTextArguments typed;
        typed.text = text;
        document.PerformOperation(editing::EditAction::TypeText, &typed);
    }
    // The background spellcheck run to its end, as the main window's timer runs it.
    static void CheckInBackground(model::TDoc& document) {
        proofing::RestartBackgroundSpellcheck(document);
        for (int i = 0; i < 1000 && document.backgroundSpellState == proofing::kSpellRunning; ++i)
            proofing::BackgroundSpellcheckTick(document);
        Settle();
    }
    static POINT PanelCentre(int panel) {
        const RECT r = MainForm->StatusBar->PanelRect(panel);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

// A click on the spelling state moves the caret to the next misspelling and offers the word's
// spelling menu; the next click goes on to the one after it. Without spelling as you type
// the click offers the panel's options.
TEST_F(ProgramWiring, TheSpellingPanelMovesToTheNextMisspelling) {
    Run([&](model::TDoc& document) {
        ASSERT_TRUE(Options().SCFlags & option_bits::kSpellAsYouTypeOn);
        Type(document, "Thiss line has a tesst in it.");
        CheckInBackground(document);
        ASSERT_EQ(document.backgroundSpellState, proofing::kSpellMisspellings)
            << "no English spellchecker in the program's spellcheck folder";
        document.SetCursor(0, 0, 0, 0);
        MainForm->UpdateUI();
        TStatusBar& bar = *MainForm->StatusBar;
        EXPECT_EQ(bar.SpellState(), proofing::kSpellMisspellings);
        EXPECT_NE(bar.HintAt(PanelCentre(kSpellPanel)).find("Potential misspellings detected"), std::string::npos);
        int menus = 0;
        gui.OnModalIdle([&] {
            ++menus;
            EndMenu();
        });
        gui.Click(bar.Handle(), PanelCentre(kSpellPanel));
        EXPECT_EQ(document.cursor.offset, 5) << "after \"Thiss\"";
        gui.Advance(1000);  // a click of its own, not the second half of a double click
        gui.Click(bar.Handle(), PanelCentre(kSpellPanel));
        EXPECT_EQ(document.cursor.offset, 22) << "after \"tesst\"";
        EXPECT_EQ(menus, 2) << "each jump offers the spelling menu of the word";
        // While the bookmark browser is open the bar takes no clicks.
        ASSERT_NE(dialogs::BrowseStringListAt({u"one", u"two"}, POINT{10, 10}, nullptr), nullptr);
        gui.Advance(1000);
        gui.Click(bar.Handle(), PanelCentre(kSpellPanel));
        EXPECT_EQ(menus, 2);
        EXPECT_EQ(document.cursor.offset, 22);
        delete dialogs::OpenStringBrowser();
        Settle();
        // With spelling as you type off the click offers the panel's options instead.
        Options().SCFlags &= ~option_bits::kSpellAsYouTypeOn;
        MainForm->UpdateUI();
        EXPECT_EQ(bar.SpellState(), 0);
        gui.Advance(1000);
        gui.Click(bar.Handle(), PanelCentre(kSpellPanel));
        EXPECT_EQ(menus, 3);
        EXPECT_EQ(document.cursor.offset, 22);
        gui.OnModalIdle(nullptr);
        Options().SCFlags |= option_bits::kSpellAsYouTypeOn;
    });
}

// A click in a document feeds the random pool the encryption draws from, and ends a two-key
// chord begun on the keyboard: after Ctrl+K and a click the next key is a key of its own.
TEST_F(ProgramWiring, AClickInADocumentFeedsTheRandomPoolAndForgetsAChordPrefix) {
    Run([&](model::TDoc& document) {
        Type(document, "Some words to click on.");
        Settle();
        HWND window = docwindow::DocFormOf(document)->Handle();
        app_tests::Chord({VK_CONTROL, 'K'});
        ASSERT_TRUE(commands::HotKeyManager().IsChordPrefix(commands::HotKeyManager().currentKey));
        const auto pool = files::EncryptionManager().SaveWholeState();
        const docwindow::TDocForm& form = *docwindow::DocFormOf(document);
        gui.Click(window, POINT{form.TextArea.left + 40, form.TextArea.top + 40});
        Settle();
        const auto after = files::EncryptionManager().SaveWholeState();
        EXPECT_TRUE(pool.pool != after.pool || pool.poolPosition != after.poolPosition);
        EXPECT_EQ(commands::HotKeyManager().currentKey, 0u);
    });
}

// OK in the Options dialog reloads the spellcheckers and checks the open documents again;
// Cancel leaves the finished check alone.
TEST_F(ProgramWiring, TheOptionsDialogRechecksTheDocumentsOnOkOnly) {
    Run([&](model::TDoc& document) {
        Type(document, "A tesst.");
        CheckInBackground(document);
        ASSERT_EQ(document.backgroundSpellState, proofing::kSpellMisspellings);
        for (const bool ok : {false, true}) {
            DialogDriver driver;
            driver.OnModal("Options", [ok, &document](FormDriver& f) {
                // The background check waits while the dialog is open.
                proofing::RestartBackgroundSpellcheck(document);
                const model::DocPosition from = document.spellResumePos;
                for (int i = 0; i < 5; ++i)
                    SendMessageW(MainForm->Handle(), WM_TIMER, 9, 0);
                EXPECT_EQ(document.backgroundSpellState, proofing::kSpellRunning);
                EXPECT_TRUE(document.spellResumePos.paragraph == from.paragraph &&
                            document.spellResumePos.offset == from.offset);
                if (!ok)
                    CheckInBackground(document);  // finished again, as Cancel should leave it
                ok ? f.PressOk() : f.PressCancel();
            });
            const std::int32_t generation = proofing::SpellcheckManager().Generation;
            commands::CommandManager().ExecuteCommand(640);
            Settle();
            EXPECT_EQ(int{document.backgroundSpellState}, ok ? proofing::kSpellRunning : proofing::kSpellMisspellings) << ok;
            EXPECT_EQ(proofing::SpellcheckManager().Generation > generation, ok) << ok;
        }
    });
}

// The box face renamed in its name table: a font file that can be added and removed again.
std::string RenamedBoxFont(const std::string& name) {
    HRSRC res = FindResourceA(nullptr, "QUILLORABOX", RT_RCDATA);
    EXPECT_NE(res, nullptr);
    const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, res)));
    std::string bytes(data, SizeofResource(nullptr, res));
    std::string from("\0B\0o\0x", 6), to;
    for (char c : name)
        to += std::string(1, '\0') + c;
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at))
        bytes.replace(at, from.size(), to);
    return bytes;
}

std::vector<std::u16string> FontBoxItems(const dialogs::TInsertSymbolForm& window) {
    std::vector<std::u16string> items;
    for (int i = 0; i < window.FontCmbBx->Items.Count(); ++i)
        items.push_back(window.FontCmbBx->Items.GetWide(i));
    return items;
}

bool Lists(const std::vector<std::u16string>& items, const std::u16string& name) {
    return std::find(items.begin(), items.end(), name) != items.end();
}

// The symbols window follows the installed fonts (the system's font-change message) and the
// favourite-font settings.
TEST_F(ProgramWiring, TheSymbolsWindowListsTheFontsAsTheyChange) {
    Run([&](model::TDoc&) {
        dialogs::ShowInsertSymbol();
        dialogs::TInsertSymbolForm& window = *dialogs::InsertSymbolWindow();
        ASSERT_FALSE(Lists(FontBoxItems(window), u"Quillora Pad"));
        // A font file joins the system's set; the change message reaches the main window.
        const std::string path = root.Write("pad.ttf", RenamedBoxFont("Pad"));
        const std::u16string wide = Utf8ToWide(path);
        ASSERT_EQ(AddFontResourceW(wide.c_str()), 1);
        SendMessageW(MainForm->Handle(), WM_FONTCHANGE, 0, 0);
        ASSERT_TRUE(Lists(FontBoxItems(window), u"Quillora Pad"));
        window.FontCmbBx->SetItemIndex(window.FontCmbBx->Items.IndexOfWide(u"Quillora Pad"));
        window.FontCmbBxChange();
        EXPECT_EQ(window.CharMap->FontName, u"Quillora Pad");
        // It leaves again: the grid falls back to the face that stands for Arial.
        ASSERT_TRUE(RemoveFontResourceW(wide.c_str()));
        SendMessageW(MainForm->Handle(), WM_FONTCHANGE, 0, 0);
        EXPECT_FALSE(Lists(FontBoxItems(window), u"Quillora Pad"));
        EXPECT_NE(window.CharMap->FontName, u"Quillora Pad");
        EXPECT_TRUE(Lists(FontBoxItems(window), window.CharMap->FontName));
        EXPECT_EQ(window.FontCmbBx->GetTextW(), window.CharMap->FontName);
        // "Use My Favorite Fonts only" with one favourite: the box lists just that one, and
        // all of them again once the option is off.
        const std::size_t all = FontBoxItems(window).size();
        Options().FavFonts = {"Liberation Serif"};
        Options().GeneralFlags |= option_bits::kGeneralFavouriteFontsOnly;
        OptionsApplied();
        EXPECT_EQ(FontBoxItems(window), std::vector<std::u16string>{u"Liberation Serif"});
        Options().GeneralFlags &= ~option_bits::kGeneralFavouriteFontsOnly;
        OptionsApplied();
        const std::vector<std::u16string> items = FontBoxItems(window);
        ASSERT_EQ(items.size(), all);
        EXPECT_EQ(items.front(), u"Liberation Serif") << "the favourites come first";
        dialogs::FreeInsertSymbol();
    });
}

// "Send to Clipboard" puts the selected character on the clipboard in its font; the font box's
// tip previews that character in the font under the pointer (a space where the font lacks it).
TEST_F(ProgramWiring, TheSymbolsWindowSendsItsCharacterToTheClipboard) {
    Run([&](model::TDoc&) {
        dialogs::ShowInsertSymbol();
        dialogs::TInsertSymbolForm& window = *dialogs::InsertSymbolWindow();
        window.SetFontAndChar(u"Liberation Serif", 0x263A);
        ASSERT_EQ(window.CharMap->SelChar, 0x263Au) << "Liberation Serif has the white smiling face";
        FormDriver(&window).Click("CopyBtn");
        Settle();
        ASSERT_TRUE(OpenClipboard(nullptr));
        const std::string text = platform::clipboard::BlockBytes(GetClipboardData(CF_UNICODETEXT));
        const UINT rtfFormat = RegisterClipboardFormatA("Rich Text Format");
        const std::string rtf = platform::clipboard::BlockBytes(GetClipboardData(rtfFormat));
        CloseClipboard();
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[1]) << 8, 0x263A);
        EXPECT_NE(rtf.find("Liberation Serif"), std::string::npos);
        EXPECT_NE(rtf.find("\\u9786"), std::string::npos);

        ASSERT_NE(window.FontHint, nullptr) << "the font box has its preview tip";
        const int serif = window.FontCmbBx->Items.IndexOfWide(u"Liberation Serif");
        ASSERT_GE(serif, 0);
        const commands::FontPreview preview = window.FontHintPreview(serif);
        EXPECT_EQ(preview.face, u"Liberation Serif");
        EXPECT_EQ(preview.points, 32);
        EXPECT_EQ(preview.text, u"\u263A");
        for (int i = 0; i < window.FontCmbBx->Items.Count(); ++i)
            if (!model::FontManager->FontHasChar(window.FontCmbBx->Items.GetWide(i), 0x263A)) {
                EXPECT_EQ(window.FontHintPreview(i).text, u" ") << WideToUtf8(window.FontCmbBx->Items.GetWide(i));
                break;
            }
        EXPECT_TRUE(window.FontHintPreview(-1).face.empty());
        dialogs::FreeInsertSymbol();
    });
}

// A symbol exported from the symbols window shows selected on the Clip Library page, whose
// list takes the focus; a document saved into the library shows there too. The page follows
// the chrome colour.
TEST_F(ProgramWiring, ClipsWrittenIntoTheLibraryShowOnTheClipLibraryPage) {
    Run([&](model::TDoc& document) {
        commands::Shell().SetOption(commands::CommandOption::ControlBoardShown, 1);
        panels::ShowControlBoardPage(panels::kClipLibraryPage);
        Settle();
        ASSERT_TRUE(panels::ClipPageOnView());
        panels::TClipLibPanel& page = *panels::ClipLibPanel();
        dialogs::ShowInsertSymbol();
        dialogs::TInsertSymbolForm& window = *dialogs::InsertSymbolWindow();
        window.SetFontAndChar(u"Liberation Sans", 65);
        FormDriver(&window).Click("ClipBtn");
        const std::u16string symbol = Options().ClipLibraryFolder + u"/Symbols/Liberation Sans (#00065).rtf";
        ASSERT_TRUE(std::filesystem::exists(WideToUtf8(symbol)));
        EXPECT_EQ(page.CurrentFolderPath, Options().ClipLibraryFolder + u"/Symbols/");
        ASSERT_GE(page.List->GetItemIndex(), 0);
        EXPECT_EQ(page.ClipPath(page.List->GetItemIndex()), symbol);
        EXPECT_TRUE(page.List->HasFocus());
        // Save As into the library folder.
        Type(document, "Kind regards");
        const std::u16string saved = Options().ClipLibraryFolder + u"/Symbols/Regards.rtf";
        ASSERT_EQ(files::SaveAs(document, saved, false), files::SaveResult::Ok);
        Settle();
        std::vector<std::u16string> shown;
        for (int i = 0; i < page.List->Items.Count(); ++i)
            shown.push_back(page.ClipPath(i));
        EXPECT_TRUE(Lists(shown, saved));
        dialogs::FreeInsertSymbol();
        // A new chrome colour reaches the page at once.
        const std::uint32_t chrome = dialogs::CurrentChromeColor();
        dialogs::SetChromeColor(0x204060);
        commands::ApplyChromeChange();
        EXPECT_NE(commands::BarBackground, RGB(255, 255, 255));
        EXPECT_EQ(static_cast<COLORREF>(page.Color), commands::BarBackground);
        EXPECT_EQ(static_cast<COLORREF>(page.Tree->Color), commands::BarBackground);
        dialogs::SetChromeColor(chrome);
        commands::ApplyChromeChange();
    });
}

// Text typed with the US layout while Russian was meant: the command asks for the two layouts
// among the system's and converts the selection.
TEST_F(ProgramWiring, ConvertingBetweenLayoutsOffersTheSystemLayouts) {
    // The conversion leaves the target layout active; later tests type with the one before.
    struct RestoreLayout {
        HKL previous = GetKeyboardLayout(0);
        ~RestoreLayout() { ActivateKeyboardLayout(previous, 0); }
    } restore;
    ASSERT_NE(LoadKeyboardLayoutW(u"00000419", 0), nullptr) << "xkb-data missing";
    Run([&](model::TDoc& document) {
        Type(document, "ghbdtn");
        document.SetSelection(0, 0, 0, 6, 0);
        ASSERT_NE(LayoutManager, nullptr);
        LayoutManager->Reload();
        const int us = LayoutManager->IndexOfLanguage(1033);
        const int ru = LayoutManager->IndexOfLanguage(1049);
        ASSERT_NE(us, ru);
        DialogDriver driver;
        int rows = 0;
        driver.OnModal("Convert Between Keyboard Layouts", [&](FormDriver& f) {
            rows = f.FindAs<TListBox>("SrcBx")->Items.Count();
            f.Choose("SrcBx", us);
            f.Choose("DestBx", ru);
            f.PressOk();
        });
        commands::CommandManager().ExecuteCommand(3960);
        Settle();
        EXPECT_EQ(rows, LayoutManager->Count());
        EXPECT_EQ(WideToUtf8(document.Paragraph(0)->WideText().substr(0, 6)), "привет");
    });
}

// The envelope dialog's Font buttons edit the address style of the kept template: bold chosen
// for the delivery address is in the template text afterwards, the return address unchanged.
TEST_F(ProgramWiring, TheEnvelopeAddressFontIsEditedInTheFontDialog) {
    Run([&](model::TDoc&) {
        DialogDriver driver;
        driver.OnModal("TFontFormatForm", [](FormDriver& f) {
            f.SetChecked("BChkBx", true);
            f.PressOk();
        });
        std::string addrFont;
        ASSERT_TRUE(layout::GetEnvelopeServices().EditAddressFont(addrFont, layout::kEnvelopeAddressStyleId));
        const std::unique_ptr<model::TDoc> styles = editing::OpenEnvelopeTemplate(addrFont);
        ASSERT_NE(styles, nullptr);
        const auto& list = *styles->styleList;
        EXPECT_EQ(list[list.FindBuiltIn(layout::kEnvelopeAddressStyleId)].format[model::CharSlot::Bold], 1);
        EXPECT_NE(list[list.FindBuiltIn(layout::kEnvelopeAddressStyleId + 1)].format[model::CharSlot::Bold], 1);
        // Cancel keeps the text as it was.
        driver.OnModal("TFontFormatForm", [](FormDriver& f) { f.PressCancel(); });
        std::string kept = addrFont;
        EXPECT_FALSE(layout::GetEnvelopeServices().EditAddressFont(kept, layout::kEnvelopeAddressStyleId + 1));
        EXPECT_EQ(kept, addrFont);
    });
}

// The envelope dialog's Preview: the envelope page as it prints, wider than high, with the
// address in the picture's lower right part.
TEST_F(ProgramWiring, TheEnvelopePreviewShowsTheEnvelopePage) {
    Run([&](model::TDoc&) {
        layout::EnvelopeRequest request;
        request.delivery = u"Ann Reader\r\n1 Elm St";
        request.omitReturn = true;
        TBitmap picture;
        ASSERT_TRUE(layout::PaintEnvelopePreview(request, picture));
        const int width = picture.GetWidth(), height = picture.GetHeight();
        EXPECT_GT(width, height);
        // Ink only where the address goes: right of 30 % and below 40 % of the envelope (the
        // text area's corner mark at the left edge aside). At the top it would have lost its
        // place: the first paragraph of a document gets no space before.
        int inked = 0, stray = 0;
        HDC dc = picture.GetCanvas()->GetHandle();
        for (int y = 0; y < height; y += 2)
            for (int x = 4; x < width; x += 2) {
                if (GetPixel(dc, x, y) == RGB(255, 255, 255))
                    continue;
                (x > width * 3 / 10 && y > height * 4 / 10 ? inked : stray)++;
            }
        EXPECT_GT(inked, 20);
        EXPECT_EQ(stray, 0);
    });
}

// After a print of the document's own pages, the attached envelopes are offered through the
// Envelopes dialog: their pages selected, so that it opens ready to print them; afterwards the
// cursor stands at the end of the main story.
TEST_F(ProgramWiring, PrintingTheAttachedEnvelopesOpensTheDialogOnTheirPages) {
    Run([&](model::TDoc& document) {
        Type(document, "A letter\rwith two paragraphs");
        ASSERT_EQ(layout::InsertEnvelopes(document, {u"Ann Reader\r\n1 Elm St", u"Bo Writer\r\n2 Oak Rd"},
                                          std::nullopt, false),
                  2);
        document.CompletePagination();
        const int envelopes = layout::GetPrintServices().CountTrailingEnvelopePages(document);
        ASSERT_EQ(envelopes, 2);
        const int first = document.pages.Count() - envelopes;
        document.MoveCursorTo(model::DocPosition{0, 0, 0, 0}, 1, 0);
        DialogDriver driver;
        int selectedFrom = -1, selectedTo = -1;
        driver.OnModal("Envelopes", [&](FormDriver& f) {
            EXPECT_TRUE(f.IsChecked("SelectedRdBtn"));
            const model::DocRange selected = document.selection->GetRange(0);
            selectedFrom = selected.start.paragraph;
            selectedTo = selected.end.paragraph;
            f.Click("CloseBtn");
        });
        layout::GetPrintServices().PrintEnvelopes(document, first);
        EXPECT_EQ(driver.Ran(), std::vector<std::string>{"Envelopes"});
        int paragraph = -1, offset = -1;
        ASSERT_TRUE(layout::PageStartPosition(document, first, paragraph, offset));
        EXPECT_GT(paragraph, 1) << "the letter is not selected";
        EXPECT_EQ(selectedFrom, paragraph);
        const int last = document.GetStoryEnd(model::Story::Main);
        EXPECT_EQ(selectedTo, last);
        EXPECT_FALSE(document.HasSelection());
        EXPECT_EQ(document.cursor.paragraph, last);
        EXPECT_EQ(document.cursor.offset, document.ParLength(last) - 1) << "before the last paragraph mark";

        // From the letter without a selection, the Envelopes command finds the envelopes at the
        // end and offers them too.
        document.MoveCursorTo(model::DocPosition{0, 0, 0, 0}, 1, 0);
        driver.OnModal("Envelopes", [&](FormDriver& f) {
            EXPECT_TRUE(f.IsChecked("SelectedRdBtn"));
            f.Click("CloseBtn");
        });
        commands::CommandManager().ExecuteCommand(1200);
        EXPECT_EQ(document.cursor.paragraph, last);
    });
}

// A print (of the document or of envelopes) keeps a picture of the main window for the document
// windows to show while the document is laid out at printer resolution; a nested print keeps
// the outer one's picture, and the last drop frees it.
TEST_F(ProgramWiring, PrintsKeepTheMainWindowsPictureForTheDocumentWindows) {
    Run([&](model::TDoc& document) {
        docwindow::DocWindowServices& windows = docwindow::GetDocWindowServices();
        ASSERT_FALSE(windows.RelayingOutForPrinting());
        layout::GetPrintServices().TakeWindowSnapshot(document);
        ASSERT_TRUE(windows.RelayingOutForPrinting());
        HDC picture = windows.SnapshotDC();
        ASSERT_NE(picture, nullptr);
        HWND main = MainForm->Handle();
        RECT client{};
        GetClientRect(main, &client);
        // The picture is what the window shows: compare a row of pixels across its middle.
        HBITMAP shown = testing_support::GuiHarness::SnapshotClient(main);
        HDC shownDc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(shownDc, shown);
        int differing = 0, inked = 0;
        for (int x = 0; x < client.right; x += 7) {
            const COLORREF pixel = GetPixel(shownDc, x, client.bottom / 2);
            differing += GetPixel(picture, x, client.bottom / 2) != pixel;
            inked += pixel != RGB(255, 255, 255);
        }
        SelectObject(shownDc, old);
        DeleteDC(shownDc);
        DeleteObject(shown);
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 0) << "the row crosses more than white paper";

        layout::GetEnvelopeServices().TakeWindowSnapshot(document);
        EXPECT_EQ(windows.SnapshotDC(), picture);
        layout::GetEnvelopeServices().DropWindowSnapshot(document);
        EXPECT_TRUE(windows.RelayingOutForPrinting());
        layout::GetPrintServices().DropWindowSnapshot(document);
        EXPECT_FALSE(windows.RelayingOutForPrinting());
        EXPECT_EQ(windows.SnapshotDC(), nullptr);
    });
}

// A print brings page counts in headers and footers up to date at once, even in a document of
// over a thousand pages that the idle refresh leaves alone while the user is busy.
TEST_F(ProgramWiring, APrintRefreshesPageCountsWithoutWaitingForQuiet) {
    Run([&](model::TDoc& document) {
        std::string text;
        for (int i = 0; i < 1199; ++i)
            text += "x\r";
        Type(document, text + "x");
        for (int p = document.GetStoryStart(model::Story::Main) + 1; p <= document.GetStoryEnd(model::Story::Main); ++p)
            model::SetParFormatAttr(document.Paragraph(p)->format, model::ParAttr::PageBreakBefore, 1);
        document.DiscardLayout();
        document.CompletePagination();
        ASSERT_GE(document.pages.Count(), 1000);
        document.SetSwitch(editing::FieldFlag::ResultsPending, true);
        document.SetSwitch(editing::TempFlag::HeaderFooterLayoutRequested, true);
        // The user has just moved the mouse: the idle refresh waits.
        PostMessageW(MainForm->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        Settle();
        ASSERT_TRUE(document.Switch(editing::FieldFlag::ResultsPending));
        layout::GetPrintServices().RefreshPageDependentFields(document);
        EXPECT_FALSE(document.Switch(editing::FieldFlag::ResultsPending));
        EXPECT_FALSE(document.Switch(editing::TempFlag::HeaderFooterLayoutRequested));
    });
}

// The find and instance-highlighting options of the shell port live in the settings' bits
// (two of them mean "off"), so that the commands, their check marks and the Options dialog agree.
TEST_F(ProgramWiring, TheFindAndInstanceOptionsLiveInTheirSettingsBits) {
    Run([&](model::TDoc&) {
        using commands::CommandOption;
        struct Case {
            CommandOption option;
            std::uint32_t TOptions::*field;
            std::uint32_t bit;
            bool setMeansOn;
        };
        const Case cases[] = {
            {CommandOption::FindExactMatch, nullptr, 0x1, true},
            {CommandOption::FindWholeWords, nullptr, 0x2, true},
            {CommandOption::FindWildcards, nullptr, 0x8, true},
            {CommandOption::UseFindPanel, &TOptions::EditFlags, option_bits::kEditFindInWindow, false},
            {CommandOption::InstancesHighlight, &TOptions::EditFlags, option_bits::kEditNoInstanceHighlight, false},
            {CommandOption::InstancesExact, &TOptions::EditFlags, option_bits::kEditInstancesExactMatch, true},
            {CommandOption::InstancesEnterSelects, &TOptions::EditFlags, option_bits::kEditEnterSelectsInstances, true},
            {CommandOption::InstancesHover, &TOptions::EditFlags, option_bits::kEditNoInstanceHoverPreview, false},
        };
        for (const Case& c : cases) {
            const int option = static_cast<int>(c.option);
            auto bitSet = [&] {
                return c.field ? (Options().*c.field & c.bit) != 0
                               : (static_cast<std::uint32_t>(Options().FindTextFlags) & c.bit) != 0;
            };
            for (int value : {1, 0, 1}) {
                ASSERT_TRUE(commands::Shell().SetOption(c.option, value)) << option;
                EXPECT_EQ(bitSet(), (value != 0) == c.setMeansOn) << option << " " << value;
                EXPECT_EQ(commands::Shell().Option(c.option), value) << option;
            }
        }
        // The settings' default: highlighting, Enter selecting and hover previews are on.
        const std::uint32_t defaults = TOptions{}.EditFlags;
        EXPECT_EQ(defaults & option_bits::kEditNoInstanceHighlight, 0u);
        EXPECT_NE(defaults & option_bits::kEditEnterSelectsInstances, 0u);
        EXPECT_EQ(defaults & option_bits::kEditNoInstanceHoverPreview, 0u);
        // 5802 and 5803 turn their bits over and show the state as their check mark.
        for (int id : {5802, 5803}) {
            const std::uint8_t before = commands::CommandManager().GetCommandCheckState(id);
            commands::CommandManager().ExecuteCommand(id);
            EXPECT_NE(commands::CommandManager().GetCommandCheckState(id), before) << id;
            commands::CommandManager().ExecuteCommand(id);
            EXPECT_EQ(commands::CommandManager().GetCommandCheckState(id), before) << id;
        }
    });
}

// The browse kind chosen in the Select object window is kept for Previous and Next, whose hints
// name it; the program starts browsing by page.
TEST_F(ProgramWiring, TheChosenBrowseKindHoldsForPreviousAndNext) {
    Run([&](model::TDoc&) {
        commands::TCommandManager& manager = commands::CommandManager();
        EXPECT_EQ(manager.GetCommandHint(4226, 2), "Next page");
        manager.ExecuteCommand(4231);
        EXPECT_EQ(commands::Shell().Option(commands::CommandOption::BrowseObject), 1);
        EXPECT_EQ(manager.GetCommandHint(4225, 2), "Previous graphic");
        EXPECT_EQ(manager.GetCommandCheckState(4231), 1);
        EXPECT_EQ(manager.GetCommandCheckState(4234), 0);
        manager.ExecuteCommand(4234);
        EXPECT_EQ(manager.GetCommandHint(4226, 2), "Next page");
    });
}

// A selected word highlights its other instances only while highlighting is on, and Enter
// selects them all only while its option asks for it.
TEST_F(ProgramWiring, EnterSelectsTheHighlightedInstancesAsTheOptionsSay) {
    Run([&](model::TDoc& document) {
        Type(document, "cat dog cat bird cat");
        auto selectFirstWord = [&] {
            document.SetSelection(0, 0, 0, 3, 0);
            document.FindSelectedWordOccurrences();
            for (int i = 0; i < 50 && document.occurrences.state >= 0; ++i)
                Settle();
        };
        auto enter = [&] {
            platform::user::InjectKey(VK_RETURN, false);
            platform::user::InjectKey(VK_RETURN, true);
            Settle();
        };
        commands::Shell().SetOption(commands::CommandOption::InstancesHighlight, 0);
        selectFirstWord();
        EXPECT_FALSE(document.AreOccurrencesShown());

        commands::Shell().SetOption(commands::CommandOption::InstancesHighlight, 1);
        commands::Shell().SetOption(commands::CommandOption::InstancesEnterSelects, 1);
        selectFirstWord();
        ASSERT_TRUE(document.AreOccurrencesShown());
        enter();
        ASSERT_EQ(document.selection->Count(), 3);
        EXPECT_EQ(document.selection->GetRange(2).start.offset, 17);
        EXPECT_EQ(document.ParagraphCount(), 1);

        commands::Shell().SetOption(commands::CommandOption::InstancesEnterSelects, 0);
        selectFirstWord();
        ASSERT_TRUE(document.AreOccurrencesShown());
        enter();
        EXPECT_EQ(document.ParagraphCount(), 2);  // Enter took the selected word's place
    });
}

// Customize Toolbars offers the chrome colour picker for the toolbar background: a preset picked
// in its panel tints the bars once it settles and marks the layout changed; Cancel gives the old
// colour back.
TEST_F(ProgramWiring, TheCustomizeToolbarsColourBoxTintsTheBars) {
    Run([&](model::TDoc&) {
        commands::TToolbarSettings& layout = commands::GetToolbarManager().ActiveSettings();
        const std::uint32_t before = layout.BackgroundColor;
        const COLORREF barBefore = commands::BarBackground;
        commands::CommandManager().ExecuteCommand(645);
        Settle();
        commands::TCustomizeToolbarsForm* window = commands::CustomizeToolbarsWindow();
        ASSERT_NE(window, nullptr);
        auto* box = dynamic_cast<dialogs::TGUIColorPalComboBox*>(window->ColorCmbBx);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->Visible);
        box->OpenPalette();
        Settle();
        dialogs::TGUIColorPal& palette = *box->DropDownForm->Palette;
        const std::uint32_t dark = dialogs::kDarkChromePresets[1];
        ASSERT_NE(before & 0xFFFFFF, dark);
        palette.ControlChange(palette.Swatches[8]);
        palette.ApplyPending();
        box->DropDownForm->Close();
        Settle();
        EXPECT_EQ(layout.BackgroundColor, dark);
        EXPECT_TRUE(layout.Modified);
        EXPECT_NE(commands::BarBackground, barBefore) << "the bars take the new tint";
        ASSERT_NE(window->ButtonRow, nullptr);
        window->DlgButtonClick(window->ButtonRow->Button(dbCancel));
        Settle();
        EXPECT_EQ(commands::GetToolbarManager().ActiveSettings().BackgroundColor, before);
        EXPECT_EQ(commands::BarBackground, barBefore);
    });
}

// While Customize Toolbars is open a click on a toolbar selects it; its bar has a sizing border and a
// dragged width shows at once; Cancel takes the width and the border away. F1 while an advanced
// tooltip shows opens the tooltip's command help, not the window's. Larger buttons make the band
// taller at once.
TEST_F(ProgramWiring, TheSelectedToolbarsBorderSizesItUntilCancel) {
    Run([&](model::TDoc&) {
        commands::TToolbarSettings& layout = commands::GetToolbarManager().ActiveSettings();
        const int before = layout.ToolbarWidths[1];
        commands::CommandManager().ExecuteCommand(645);
        Settle();
        commands::TCustomizeToolbarsForm* window = commands::CustomizeToolbarsWindow();
        ASSERT_NE(window, nullptr);
        // A click on a toolbar picks it in the window.
        commands::TCommandBar* bar = MainForm->Band->Bars[1];
        ASSERT_NE(commands::SelectedToolbar, 1);
        TControl* first = bar->ChildAt(0);
        const LPARAM at = MAKELPARAM(first->Left() + 3, first->Top() + 3);
        SendMessageW(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(bar->Handle(), WM_LBUTTONUP, 0, at);
        Settle();
        EXPECT_EQ(commands::SelectedToolbar, 1);
        const auto& listed = window->ListedToolbars;
        const auto line = std::find(listed.begin(), listed.end(), 1) - listed.begin();
        EXPECT_EQ(window->EnabledListBox->GetItemIndex(), static_cast<int>(line));
        ASSERT_TRUE(bar->EdgeSizer && bar->EdgeSizer->Enabled);
        const int x = bar->Width() - 1, wider = bar->Width() + 30;
        SendMessageW(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 4));
        SendMessageW(bar->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 30, 4));
        SendMessageW(bar->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x + 30, 4));
        Settle();
        EXPECT_EQ(layout.ToolbarWidths[1], wider);
        EXPECT_EQ(bar->Width(), wider);
        EXPECT_TRUE(window->DefBtn->Enabled);

        struct : TBaseFormServices {
            void ShowHelpTopic(int topic) override { topics.push_back(topic); }
            std::vector<int> topics;
        } help;
        TBaseFormServices& installed = BaseFormServices();
        SetBaseFormServices(&help);
        commands::HotKeyManager().tooltipHelpId = 4711;
        SendMessageW(window->EnabledListBox->Handle(), WM_KEYDOWN, VK_F1, 0);
        commands::HotKeyManager().tooltipHelpId = 0;
        SetBaseFormServices(&installed);
        EXPECT_EQ(help.topics, std::vector<int>{4711});

        // Larger buttons: the band grows with the bars, none of them cut off.
        ASSERT_LT(layout.ButtonSize, 2);
        const int bandBefore = MainForm->Band->Height();
        window->BtnSizeCmbBx->SetItemIndex(2);
        window->ControlChange(window->BtnSizeCmbBx);
        Settle();
        EXPECT_GT(MainForm->Band->Height(), bandBefore);
        for (commands::TCommandBar* each : MainForm->Band->Bars)
            if (each->Visible)
                EXPECT_LE(each->Top() + each->Height(), MainForm->Band->Height()) << each->Tag;

        window->DlgButtonClick(window->ButtonRow->Button(dbCancel));
        Settle();
        EXPECT_EQ(commands::GetToolbarManager().ActiveSettings().ToolbarWidths[1], before);
        EXPECT_EQ(MainForm->Band->Height(), bandBefore);
        EXPECT_FALSE(bar->EdgeSizer->Enabled);
    });
}

}  // namespace

// In the classic style, Customize Toolbars offers the commands of every category for the classic
// toolbar: one dragged from the palette onto it stays there after OK.
TEST_F(ProgramWiring, ACommandOfAnyCategoryJoinsTheClassicToolbar) {
    Run([&](model::TDoc&) {
        commands::TCommandManager& manager = commands::CommandManager();
        manager.ExecuteCommand(6079);
        Settle();
        commands::TCommandBar* classic = MainForm->Band->Bars[commands::kClassicToolbar];
        ASSERT_TRUE(classic->Visible);
        manager.ExecuteCommand(645);
        Settle();
        commands::TCustomizeToolbarsForm* window = commands::CustomizeToolbarsWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->ListedToolbars.front(), commands::kClassicToolbar);
        window->EnabledListBox->SetItemIndex(0);
        window->ControlChange(window->EnabledListBox);
        Settle();
        ASSERT_TRUE(window->CatCmbBx->Visible);
        EXPECT_TRUE(window->CatLbl->Visible);
        // The second category ("Edit"): its commands not yet on the toolbar.
        window->CatCmbBx->SetItemIndex(1);
        window->ControlChange(window->CatCmbBx);
        Settle();
        commands::TCommandBar* palette = window->Palette;
        ASSERT_TRUE(palette->Visible);
        commands::CommandId picked = 0;
        TControl* item = nullptr;
        for (int i = 0; i < palette->ChildCount() && !item; ++i)
            if (auto* button = dynamic_cast<commands::TCommandBarButton*>(palette->ChildAt(i)))
                if (button->Command() != commands::kSeparatorCommand && button->Command() != commands::kRowBreakCommand) {
                    item = button;
                    picked = button->Command();
                }
        ASSERT_NE(item, nullptr) << "the palette offers more than the separator and the row break";
        const std::vector<commands::CommandId>& before = commands::ClassicToolbarCommands();
        ASSERT_EQ(std::find(before.begin(), before.end(), picked), before.end());
        TControl* first = classic->ChildAt(0);
        classic->OnDragDrop(classic, item, first->Left() + 2, first->Top() + first->Height() / 2);
        Settle();
        window->DlgButtonClick(window->ButtonRow->Button(dbOk));
        Settle();
        const auto& custom = commands::GetToolbarManager().ClassicSettings.CustomCommands[commands::kClassicToolbar];
        ASSERT_TRUE(custom);
        EXPECT_EQ(custom->front(), picked);
        EXPECT_NE(MainForm->Band->Bars[commands::kClassicToolbar]->FindCommandControl(picked), nullptr);
        manager.ExecuteCommand(6078);
        Settle();
    });
}

namespace {

// The services the start-up table installs for the lower layers answer with the program's own
// parts: the middle button scrolls 5 % of the pointer's offset beyond 16 pixels, the Vodedi
// Daru's bank file is the one in the user files folder, a document's format template comes
// from the templates folder, and Distribute Rows Evenly measures the rows as the pages hold
// them (unmeasured rows would keep their automatic height of 0).
class StartUpServices : public app_tests::ProgramWorld {};

TEST_F(StartUpServices, AnswerWithTheProgramsOwnParts) {
    Run([&](model::TDoc& document) {
        docwindow::DocWindowServices& window = docwindow::GetDocWindowServices();
        const POINT still = window.MiddleButtonScrollStep(POINT{110, 210}, POINT{100, 200});
        const POINT down = window.MiddleButtonScrollStep(POINT{100, 300}, POINT{100, 200});
        EXPECT_EQ(still.x, 0);
        EXPECT_EQ(still.y, 0);
        EXPECT_EQ(down.x, 0);
        EXPECT_EQ(down.y, 5);

        EXPECT_EQ(model::GetDocumentServices().BankFilePath(), GetClippyBankPath());

        bool owned = false;
        model::TDoc* formatTemplate = editing::FormatTemplateOf(document, owned);
        ASSERT_NE(formatTemplate, nullptr);
        EXPECT_NE(formatTemplate, &document);
        EXPECT_GT(formatTemplate->styleList->Count(), 0);
        if (owned)
            delete formatTemplate;

        document.cursor = model::DocPosition{0, 0, 0, 0};
        document.InsertTable(2, 1, false, nullptr);
        document.SetCursor(0, 0, 0, 0);
        editing::TypeTextArguments typed;
        typed.text = "one\rtwo\rthree\rfour";
        document.PerformOperation(editing::EditAction::TypeText, &typed);
        document.Paginate(0, 1000);
        document.SetCursor(0, 0, 0, 0);
        ASSERT_TRUE(document.IsInTable(0));
        document.PerformOperation(editing::EditAction::DistributeRowsEvenly, nullptr);
        const model::TTableRow* first = document.GetRowProps(0);
        ASSERT_NE(first, nullptr);
        EXPECT_GT(first->record.height, 0);
    });
}

}  // namespace

namespace {

// The view options live in the "View" flags and the lower layers read them there: command 8110
// stores its bit, the pages lose and regain their white space, printing shows it for the time
// of the print; the centred Draft view, the plain-text encoding and line breaks of new
// documents and "Update fields on print" come from the options too.
class ViewOptionServices : public app_tests::ProgramWorld {};

TEST_F(ViewOptionServices, FollowTheStoredOptions) {
    Run([&](model::TDoc& document) {
        TOptions& o = Options();
        const TOptions saved = o;
        commands::TCommandManager& manager = commands::CommandManager();
        o.ViewFlags &= ~option_bits::kViewWhiteSpaceHidden;
        if (document.viewMode != 0)
            document.SetViewMode(0);
        document.CompletePagination();
        document.ArrangePages();
        const RECT shown = document.GetPageRect(0);

        manager.ExecuteCommand(8110);
        Settle();
        EXPECT_NE(o.ViewFlags & option_bits::kViewWhiteSpaceHidden, 0u);
        EXPECT_EQ(manager.GetCommandCheckState(8110), 1);
        EXPECT_TRUE(model::GetDocumentServices().HideWhiteSpace());
        EXPECT_TRUE(layout::GetPrintServices().WhiteSpaceHidden());
        document.CompletePagination();
        document.ArrangePages();
        const RECT hidden = document.GetPageRect(0);
        EXPECT_LT(hidden.bottom - hidden.top, shown.bottom - shown.top) << "the page keeps only its text";

        // Printing shows the white space and hides it again afterwards.
        layout::GetPrintServices().ToggleWhiteSpace(document);
        EXPECT_FALSE(model::GetDocumentServices().HideWhiteSpace());
        layout::GetPrintServices().ToggleWhiteSpace(document);
        EXPECT_TRUE(model::GetDocumentServices().HideWhiteSpace());

        manager.ExecuteCommand(8110);
        Settle();
        EXPECT_EQ(o.ViewFlags & option_bits::kViewWhiteSpaceHidden, 0u);
        EXPECT_EQ(manager.GetCommandCheckState(8110), 0);
        document.CompletePagination();
        document.ArrangePages();
        const RECT again = document.GetPageRect(0);
        EXPECT_EQ(again.bottom - again.top, shown.bottom - shown.top);

        for (const bool centred : {false, true}) {
            o.ViewFlags = centred ? (o.ViewFlags | option_bits::kViewCentredDraft) : (o.ViewFlags & ~option_bits::kViewCentredDraft);
            EXPECT_EQ(model::GetDocumentServices().CentreDraftView(), centred);
        }
        for (const bool update : {false, true}) {
            o.GeneralFlags = update ? (o.GeneralFlags | option_bits::kGeneralUpdateFieldsOnPrint)
                                    : (o.GeneralFlags & ~option_bits::kGeneralUpdateFieldsOnPrint);
            EXPECT_EQ(layout::GetPrintServices().UpdateFieldsBeforePrinting(), update);
        }

        struct Case {
            std::int32_t encoding, lineEnd;
            int documentEncoding, documentLineBreaks;
        };
        for (const Case c : {Case{3, 1, 3, 1}, Case{-1, 2, 1, 2}, Case{0, 0, 0, 0}}) {
            o.TxtEncoding = c.encoding;
            o.TxtLineEnd = c.lineEnd;
            model::TDoc fresh(true);
            EXPECT_EQ(fresh.textEncoding, c.documentEncoding) << c.encoding;
            EXPECT_EQ(fresh.lineBreaks, c.documentLineBreaks) << c.lineEnd;
        }
        o = saved;
    });
}

}  // namespace

namespace {

// Middle-button scrolling runs on the main window's timer 11: each tick moves the active
// document 5 % of the pointer's offset beyond 16 pixels, the release ends the mode and the
// ticks stop moving it.
class MiddleButtonTimer : public app_tests::ProgramWorld {};

TEST_F(MiddleButtonTimer, ScrollsTheActiveDocumentOnEachTick) {
    Run([&](model::TDoc& document) {
        editing::TypeTextArguments typed;
        for (int i = 0; i < 120; ++i)
            typed.text += "A line of text to scroll over.\r";
        document.PerformOperation(editing::EditAction::TypeText, &typed);
        document.SetCursor(0, 0, 0, 0);
        document.CompletePagination();
        Settle();
        docwindow::TDocForm* form = docwindow::DocFormOf(document);
        ASSERT_NE(form, nullptr);
        const HWND window = form->Handle();
        document.ScrollTo(0, 0);
        const POINT origin{100, 100};
        gui.MoveTo(window, origin);
        SendMessageW(window, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(origin.x, origin.y));
        gui.MoveTo(window, POINT{origin.x, origin.y + 10});
        SendMessageW(MainForm->Handle(), WM_TIMER, 11, 0);
        EXPECT_EQ(document.scroll.y, 0) << "nothing within 16 pixels";
        gui.MoveTo(window, POINT{origin.x, origin.y + 216});
        SendMessageW(MainForm->Handle(), WM_TIMER, 11, 0);
        EXPECT_EQ(document.scroll.y, 10);
        SendMessageW(MainForm->Handle(), WM_TIMER, 11, 0);
        EXPECT_EQ(document.scroll.y, 20);
        gui.MoveTo(window, POINT{origin.x, origin.y - 116});
        SendMessageW(MainForm->Handle(), WM_TIMER, 11, 0);
        EXPECT_EQ(document.scroll.y, 15) << "upwards by 5 % of 116";
        SendMessageW(window, WM_MBUTTONUP, 0, MAKELPARAM(origin.x, origin.y - 116));
        SendMessageW(MainForm->Handle(), WM_TIMER, 11, 0);
        EXPECT_EQ(document.scroll.y, 15);
    });
}

}  // namespace
