// The running program's answers to what the hot keys, the spelling commands and the editing
// layer ask of it: key texts, commands started by a key, the system-wide hot key of "Show next
// misspelling" and the idle jump it asks for, characters typed by their code, the ignore list
// and the selected misspelt word, and the fast-navigation return point of "Go to last edit".
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "app/StartUpTable.h"
#include "commands/Command.h"
#include "commands/CommandMenus.h"
#include "commands/CommandPorts.h"
#include "commands/HotKeys.h"
#include "commands/ToolbarGalleries.h"
#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "editing/EditingEntry.h"
#include "editing/EditingHost.h"
#include "editing/Typing.h"
#include "framework/App.h"
#include "framework/testing/DialogDriver.h"
#include "framework/Menus.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "platform/Keyboard.h"
#include "platform/Menus.h"
#include "platform/core/Input.h"
#include "proofing/spelling/SpellAsYouType.h"
#include "shell/documents/DocDisp.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/startup/StartUp.h"

#include "ProgramWorld.h"

namespace {

class ProgramKeys : public app_tests::ProgramWorld {
protected:
    static void Type(model::TDoc& document, const std::string& text) {
        editing::TypeTextArguments typed;
        typed.text = text;
        document.PerformOperation(editing::EditAction::TypeText, &typed);
    }
    static std::u16string Text(model::TDoc& document, int paragraph = 0) {
        return document.Paragraph(paragraph)->WideText();
    }
    // Keys as the keyboard gives them: held in order, let go in reverse.
    static void Chord(std::initializer_list<BYTE> keys) { app_tests::Chord(keys); }
    static void CheckInBackground(model::TDoc& document) {
        for (int i = 0; i < 1000 && document.backgroundSpellState == proofing::kSpellRunning; ++i)
            proofing::BackgroundSpellcheckTick(document);
        Settle();
    }
};

// Menus and hints name a command's first key; a key with Ctrl that runs Close All closes every
// document, while Close All from the menu with Ctrl held keeps the active one.
TEST_F(ProgramKeys, KeyTextsAndCommandsStartedByAKey) {
    const std::string first = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    const std::string second = CopyOfCorpus("rtf/pandoc/bookmark.rtf");
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    routines.runLoop = [&] {
        Settle();
        commands::ShellPort& shell = commands::Shell();
        EXPECT_EQ(shell.HotKeyText(3340), u"Ctrl+C");
        EXPECT_EQ(shell.HotKeyText(642), u"") << "Hot Keys... has no key of its own";
        EXPECT_FALSE(shell.CommandFromHotKey());

        commands::THotKeyManager& keys = commands::HotKeyManager();
        const commands::HotKeyCode closeAll = commands::MakeHotKey(commands::kCtrlBit | commands::kShiftBit, 'J');
        keys.AddCommandKey(160, closeAll);
        model::TDoc* active = ActiveDocument();
        ASSERT_EQ(DocDispatcher().Documents().size(), 2u);
        for (model::TDoc* document : DocDispatcher().Documents())
            document->SetModified(false);
        SetFocus(docwindow::DocFormOf(*active)->Handle());
        Chord({VK_CONTROL, VK_SHIFT, 'J'});
        EXPECT_TRUE(DocDispatcher().Documents().empty()) << "the key's Ctrl does not keep the active document";
        EXPECT_FALSE(shell.CommandFromHotKey());
        PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && !App->Terminated; ++i)
            Settle();
    };
    EXPECT_EQ(RunProgram({Utf8ToWide(first), Utf8ToWide(second)}, routines), 0);
}

// "Show next misspelling" registers its own system-wide key again and asks the idle work for
// the jump: the caret goes to the next misspelling and its menu opens. While the background
// check runs without a find the request waits for it.
TEST_F(ProgramKeys, ShowNextMisspellingJumpsAtTheNextQuietMoment) {
    Run([&](model::TDoc& document) {
        ASSERT_TRUE(Options().SCFlags & option_bits::kSpellAsYouTypeOn);
        commands::ShellPort& shell = commands::Shell();
        commands::TCommandManager& manager = commands::CommandManager();
        int menus = 0;
        gui.OnModalIdle([&] {
            ++menus;
            EndMenu();
        });
        // The user gave the command a key of its own: Ctrl+Shift+F7.
        constexpr BYTE kF7 = 0x76;
        commands::HotKeyManager().AddCommandKey(845, commands::MakeHotKey(commands::kCtrlBit | commands::kShiftBit, kF7));
        Type(document, "Thiss line has a tesst in it.");
        proofing::RestartBackgroundSpellcheck(document);
        document.SetCursor(0, 0, 0, 0);
        ASSERT_EQ(document.backgroundSpellState, proofing::kSpellRunning);

        manager.ExecuteCommand(845);
        EXPECT_TRUE(shell.NextMisspellingRequested());
        EXPECT_EQ(commands::HotKeyManager().registeredIds, std::vector<commands::CommandId>{845});
        Settle();
        EXPECT_TRUE(shell.NextMisspellingRequested()) << "the check has found nothing yet";
        EXPECT_EQ(document.cursor.offset, 0);

        CheckInBackground(document);
        ASSERT_EQ(document.backgroundSpellState, proofing::kSpellMisspellings)
            << "no English spellchecker in the program's spellcheck folder";
        gui.Advance(20);
        Settle();
        EXPECT_FALSE(shell.NextMisspellingRequested());
        EXPECT_EQ(document.cursor.offset, 5) << "after \"Thiss\"";
        EXPECT_EQ(menus, 1);

        // Its system-wide key runs it again, to the next word.
        Chord({VK_CONTROL, VK_SHIFT, kF7});
        gui.Advance(20);
        Settle();
        EXPECT_EQ(document.cursor.offset, 22) << "after \"tesst\"";
        EXPECT_EQ(menus, 2);
        gui.OnModalIdle(nullptr);
    });
}

// Characters typed by their code with Alt held on the keypad reach the document window with
// their digits as typed (a leading zero picks the Windows character set over the DOS one), and
// Alt+X turns the code before the caret into its character.
TEST_F(ProgramKeys, CharactersByCodeReachTheDocumentWindow) {
    Run([&](model::TDoc& document) {
        commands::HotKeyHost& host = commands::HotKeyServices();
        EXPECT_TRUE(host.DocumentTakesInput(document));
        host.InsertCharacterCode(document, u"65");
        host.InsertCharacterCode(document, u"0233");
        host.InsertCharacterCode(document, u"233");
        EXPECT_EQ(Text(document).substr(0, 3), u"A\u00E9\u0398");
        Type(document, " 263a");
        host.ConvertCharacterCode(document);
        EXPECT_EQ(Text(document).substr(0, 5), u"A\u00E9\u0398 \u263A");

        // The font-colour key's value becomes the colour the button applies.
        host.SetCurrentColor(false, 0x00FF00);
        EXPECT_EQ(commands::CurrentFontColor, 0x00FF00u);
        host.SetCurrentColor(true, 0x0000FF);
        EXPECT_EQ(commands::CurrentHighlightColor, 0x0000FFu);
    });
}

// The spelling menu's ignore list: Ignore All fills it, Clear Ignored Words shows only then and
// empties it. Add to Dictionary with a selection needs the selection to be one misspelt word.
TEST_F(ProgramKeys, IgnoredWordsAndTheSelectedMisspeltWord) {
    Run([&](model::TDoc& document) {
        commands::ProofingPort& proofing = commands::Proofing();
        commands::TCommandManager& manager = commands::CommandManager();
        Type(document, "Thiss line has a tesst in it.");
        proofing::RestartBackgroundSpellcheck(document);
        CheckInBackground(document);
        ASSERT_EQ(document.backgroundSpellState, proofing::kSpellMisspellings)
            << "no English spellchecker in the program's spellcheck folder";

        struct Case {
            const char* name;
            int start, end;
            bool misspelt;
        };
        for (const Case& c : {Case{"misspelt word", 0, 5, true}, Case{"with the blank after it", 0, 6, true},
                              Case{"correct word", 6, 10, false}, Case{"two words", 0, 10, false},
                              Case{"part of a word", 1, 4, false}}) {
            SCOPED_TRACE(c.name);
            document.SetSelection(0, c.start, 0, c.end, 0);
            EXPECT_EQ(proofing.SelectedWordMisspelt(document), c.misspelt);
            EXPECT_EQ(manager.IsCommandEnabled(816), c.misspelt);
        }

        document.SetSelection(0, 2, 0, 2, 0);
        docwindow::SpellWord word;
        ASSERT_TRUE(proofing.CheckWordAtCaret(document, word));
        EXPECT_FALSE(proofing.HasIgnoredWords());
        manager.ExecuteCommand(813);
        EXPECT_TRUE(proofing.HasIgnoredWords());
        manager.ExecuteCommand(814);
        EXPECT_FALSE(proofing.HasIgnoredWords());
    });
}

// "Go to last edit" right after a jump to a fast-navigation slot goes back to where the jump
// started, cursor and selection; an edit after the jump forgets that place.
TEST_F(ProgramKeys, GoToLastEditReturnsFromAFastNavigationJump) {
    const std::string first = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    const std::string second = CopyOfCorpus("rtf/pandoc/bookmark.rtf");
    Run([&](model::TDoc&) {
        const std::vector<model::TDoc*> open = DocDispatcher().Documents();
        ASSERT_EQ(open.size(), 2u);
        model::TDoc& from = *ActiveDocument();
        model::TDoc& to = *(open[0] == &from ? open[1] : open[0]);
        from.SetCursor(0, 5, 0, 0);
        from.SetSelection(0, 2, 0, 5, 0);
        Settle();
        const model::DocPosition kept = from.cursor;
        ASSERT_TRUE(from.HasSelection());
        DocDispatcher().fastNavSlots[3] = {&to, {}};
        ASSERT_TRUE(DocDispatcher().GoToFastNavSlot(3));
        Settle();
        EXPECT_EQ(ActiveDocument(), &to);
        commands::CommandManager().ExecuteCommand(3820);
        Settle();
        EXPECT_EQ(ActiveDocument(), &from);
        EXPECT_TRUE(from.HasSelection());
        EXPECT_EQ(from.cursor.paragraph, kept.paragraph);
        EXPECT_EQ(from.cursor.offset, kept.offset);

        ASSERT_TRUE(DocDispatcher().GoToFastNavSlot(3));
        Settle();
        Type(to, "x");
        Settle();
        EXPECT_EQ(DocDispatcher().fastNavReturn, nullptr) << "an edit forgets the return point";
        for (model::TDoc* document : open)
            document->SetModified(false);
    }, {Utf8ToWide(first), Utf8ToWide(second)});
}

// A place marked from the Fast Navigation panel is where Ctrl and its digit go: the panel and
// the key share the slots (the key once looked in slots nothing filled).
TEST_F(ProgramKeys, CtrlDigitGoesToThePlaceMarkedInTheFastNavigationPanel) {
    const std::string path = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    Run([&](model::TDoc& document) {
        document.SetCursor(0, 5, 0, 0);
        editing::FastNavigationArguments mark;
        mark.slot = 3;
        document.PerformOperation(editing::EditAction::SetFastNavigationMark, &mark);
        Settle();
        document.SetCursor(1, 0, 0, 0);
        ASSERT_TRUE(commands::HotKeyManager().ExecuteKey(commands::MakeHotKey(commands::kCtrlBit, '3')));
        Settle();
        EXPECT_EQ(document.cursor.paragraph, 0);
        EXPECT_EQ(document.cursor.offset, 5);
        document.SetModified(false);
    }, {Utf8ToWide(path)});
}

// The editing layer reads the edit options the user set, and new links look as they say.
TEST_F(ProgramKeys, TheEditingLayerReadsTheUsersOptions) {
    Run([&](model::TDoc&) {
        editing::EditingHost& host = editing::Host();
        const std::uint32_t kept = Options().EditFlags;
        for (std::uint32_t flags : {0x0u, 0x2u | 0x20u, 0x80u}) {
            Options().EditFlags = flags;
            EXPECT_EQ(host.GroupUndo(), (flags & 0x2) != 0);
            EXPECT_EQ(static_cast<std::uint32_t>(host.EditFlags()), flags);
        }
        Options().EditFlags = kept;
        Options().HLinkColor = 0x008000;
        Options().HLinkULine = 0;
        const model::CharFormat link = host.HyperlinkFormat();
        EXPECT_EQ(link[model::CharSlot::TextColor], 0x008000);
        EXPECT_EQ(link[model::CharSlot::Underline], 0);
    });
}

// A clip of the clip library takes the size of the place it goes to, unless Ctrl was held
// (it keeps its own formatting).
TEST_F(ProgramKeys, AClipTakesItsPlacesFormattingUnlessCtrlWasHeld) {
    const std::filesystem::path clip = root.Path() / "Big clip.rtf";
    {
        std::ofstream out(clip, std::ios::binary);
        out << "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs40 Clip}";
    }
    Run([&](model::TDoc& document) {
        struct Case {
            const char* name;
            int flags;
            bool ownSize;
        };
        Type(document, "x");
        const std::u16string before = Text(document);
        for (const Case& c : {Case{"a clip", 0x80, false}, Case{"a clip with Ctrl held", 0x80 | 0x200, true},
                              Case{"a plain file", 0, true}}) {
            SCOPED_TRACE(c.name);
            model::CharFormat place;
            const model::DocPosition at = document.cursor;
            document.GetCharAttrsInParagraph(at.paragraph, at.offset - 1, place);
            ASSERT_NE(place[model::CharSlot::Size], 40);
            ASSERT_TRUE(commands::Shell().InsertDocumentFile(document, Utf8ToWide(clip.string()), 7, c.flags));
            model::CharFormat inserted;
            document.GetCharAttrsInParagraph(at.paragraph, at.offset + 1, inserted);
            EXPECT_EQ(inserted[model::CharSlot::Size], c.ownSize ? 40 : place[model::CharSlot::Size]);
            EXPECT_EQ(DocDispatcher().flags & 0x380, 0) << "the clip flags last only while it goes in";
            for (int i = 0; i < 5 && Text(document) != before; ++i)
                document.Undo(true);
            ASSERT_EQ(Text(document), before);
        }
    });
}

}  // namespace

// Ctrl+F6 and Ctrl+Tab step to the next document window, Ctrl+Shift+F6 back, from the document
// with the focus; Ctrl+F4 closes the active one.
TEST_F(ProgramKeys, TheWindowKeysStepThroughTheDocumentsAndCloseOne) {
    const std::string first = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    const std::string second = CopyOfCorpus("rtf/pandoc/bookmark.rtf");
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    routines.runLoop = [&] {
        Settle();
        ASSERT_EQ(DocDispatcher().Documents().size(), 2u);
        for (model::TDoc* document : DocDispatcher().Documents())
            document->SetModified(false);
        model::TDoc* was = ActiveDocument();
        SetFocus(docwindow::DocFormOf(*was)->Handle());
        Settle();
        constexpr BYTE kF4 = 0x73, kF6 = 0x75;
        const std::vector<std::vector<BYTE>> steps = {{VK_CONTROL, kF6}, {VK_CONTROL, VK_TAB}, {VK_CONTROL, VK_SHIFT, kF6}};
        for (const std::vector<BYTE>& keys : steps) {
            for (BYTE key : keys) {
                platform::user::InjectKey(key, false);
                App->DrainMessages();
            }
            for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
                platform::user::InjectKey(*it, true);
                App->DrainMessages();
            }
            Settle();
            model::TDoc* now = ActiveDocument();
            EXPECT_NE(now, was) << keys.size() << " keys ending in " << int(keys.back());
            EXPECT_EQ(GetFocus(), docwindow::DocFormOf(*now)->Handle());
            was = now;
        }
        Chord({VK_CONTROL, kF4});
        ASSERT_EQ(DocDispatcher().Documents().size(), 1u);
        EXPECT_NE(DocDispatcher().Documents().front(), was);
        PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && !App->Terminated; ++i)
            Settle();
    };
    EXPECT_EQ(RunProgram({Utf8ToWide(first), Utf8ToWide(second)}, routines), 0);
}

// With the last document closed the keys reach the main window: Ctrl+N starts a document,
// Ctrl+O asks for one and F12 (Save As) says why it cannot run instead of doing nothing.
TEST_F(ProgramKeys, WithNoDocumentOpenTheFileKeysStillAnswer) {
    Run([&](model::TDoc& document) {
        document.SetModified(false);
        constexpr BYTE kF4 = 0x73, kF12 = 0x7B;
        Chord({VK_CONTROL, kF4});
        ASSERT_TRUE(DocDispatcher().Documents().empty());
        Chord({VK_CONTROL, 'N'});
        ASSERT_EQ(DocDispatcher().Documents().size(), 1u);
        DocDispatcher().Documents().front()->SetModified(false);
        Chord({VK_CONTROL, kF4});
        ASSERT_TRUE(DocDispatcher().Documents().empty());

        testing_support::DialogDriver driver;
        bool asked = false;
        driver.OnPlatformDialog("Open Document", [&](testing_support::PlatformDialogDriver& d) {
            asked = true;
            d.PressCancel();
        });
        Chord({VK_CONTROL, 'O'});
        EXPECT_TRUE(asked);
        driver.AnswerMessageDialogs({mrOk});
        Chord({kF12});
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        EXPECT_EQ(driver.MessageDialogs()[0].Text.rfind("The \"Save As\" command is currently unavailable because", 0), 0u)
            << driver.MessageDialogs()[0].Text;
        // A blank document for the end of the run.
        Chord({VK_CONTROL, 'N'});
    });
}

// Minimize All leaves each document window a caption bar of its own along the bottom of the
// document area, the layout untouched; Undo Minimize All gives each its maximised state back.
TEST_F(ProgramKeys, MinimizeAllLinesUpCaptionBarsAndItsUndoMaximisesThemAgain) {
    const std::string first = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    const std::string second = CopyOfCorpus("rtf/pandoc/bookmark.rtf");
    TProgramRoutines routines;
    routines.startUp = &app::RunStartUpTable;
    routines.shutDown = &app::RunShutDownTable;
    routines.runLoop = [&] {
        Settle();
        ASSERT_EQ(DocDispatcher().Documents().size(), 2u);
        std::vector<HWND> windows;
        for (model::TDoc* document : DocDispatcher().Documents()) {
            windows.push_back(docwindow::DocFormOf(*document)->Handle());
            ASSERT_TRUE(IsZoomed(windows.back()));
        }
        commands::CommandManager().ExecuteCommand(90060);
        Settle();
        RECT bars[2];
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(IsIconic(windows[i]));
            GetWindowRect(windows[i], &bars[i]);
            EXPECT_LT(bars[i].bottom - bars[i].top, 40) << "a caption bar, not a window of the least size";
        }
        RECT overlap;
        EXPECT_FALSE(IntersectRect(&overlap, &bars[0], &bars[1]));
        commands::CommandManager().ExecuteCommand(90080);
        Settle();
        for (HWND window : windows)
            EXPECT_TRUE(IsZoomed(window));
        for (model::TDoc* document : DocDispatcher().Documents())
            document->SetModified(false);
        PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && !App->Terminated; ++i)
            Settle();
    };
    EXPECT_EQ(RunProgram({Utf8ToWide(first), Utf8ToWide(second)}, routines), 0);
}
