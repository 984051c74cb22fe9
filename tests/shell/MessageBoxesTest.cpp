// The program's message boxes driven through the dialog test driver: silent mode, remembered
// answers of optional messages, the "Do not ask again" box, Esc, ampersands, the terminating
// fallback, the deferred queue, the list of optional messages and the spellcheck pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/controls/NumEdits.h"
#include "framework/testing/DialogDriver.h"
#include "platform/Dialogs.h"
#include "platform/testing/GuiHarness.h"
#include "shell/MessageBoxes.h"
#include "shell/startup/CommandLine.h"
#include "shell/settings/Options.h"
#include "shell/documents/ProgramFileFlow.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// Runs each test with its own application and a visible main form. The options, hooks, silent mode
// and message queue belong to the whole program, so SetUp puts the options in a known state and
// TearDown undoes whatever a test left behind.
class MessageBoxesTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<TApp>();
        main = new TForm(nullptr);
        main->SetBounds(50, 50, 500, 400);
        app->MainWindowForm = main;
        main->Show();
        gui.RunUntilIdle();
        savedMsgs = Options().OptMsgs;
        savedFlags = Options().SCFlags;
        // A zero byte means the message is asked, so no test starts with a remembered answer.
        Options().OptMsgs.assign(kOptMsgsSize, 0);
        InstallMessageBoxServices();
    }
    void TearDown() override {
        UninstallMessageBoxServices();
        // The tests' hooks capture local variables by reference, and those are gone by now; a hook
        // left in place would write to dead memory at the next box.
        MessageBoxHooks() = {};
        SetSilentMode(false);
        // A message still queued would come out in the next test that empties the queue.
        TDeferredMessage drop;
        while (TakeDeferredMessage(drop)) {
        }
        Options().OptMsgs = savedMsgs;
        Options().SCFlags = savedFlags;
        MessageDlgInfo = TMessageDlgInfo{};
        // The form was made without an owner, so it is deleted by hand, while the application that
        // refers to it still exists.
        delete main;
        app.reset();
    }
    // The stored answer of one message: bit 7 says it is remembered, the low bits name the button.
    // 0x80 is Yes, 0x81 No, 0x82 OK and 0x83 Cancel.
    static std::uint8_t Byte(int index) { return Options().OptMsgs[static_cast<std::size_t>(index)]; }

    testing_support::GuiHarness gui;
    std::unique_ptr<TApp> app;
    TForm* main = nullptr;
    std::vector<std::uint8_t> savedMsgs;
    std::uint32_t savedFlags = 0;
};

constexpr std::uint16_t kYesNo = ButtonBit(mbYes) | ButtonBit(mbNo);

TEST_F(MessageBoxesTest, SilentModeAnswersCancelAtOnceAndQueuesNothing) {
    DialogDriver driver;
    int refreshed = 0;
    MessageBoxHooks().InvalidateUI = [&] { ++refreshed; };
    {
        // Silent mode lasts as long as this object, so it must be off again after the block.
        TSilentMessages silent;
        // The result is 2, Cancel, although the box offers only Yes and No: silent mode does not
        // look at the buttons.
        EXPECT_EQ(ShowMessageBox("Delete it?", mkConfirmation, kYesNo), 2);
        EXPECT_EQ(ShowOptionalMessage(OptionalMessage(6).text, mkConfirmation, 6), 2);
        QueueMessage("later", mkWarning, ButtonBit(mbOK));
    }
    EXPECT_FALSE(SilentMode());
    EXPECT_TRUE(driver.MessageDialogs().empty());
    EXPECT_EQ(DeferredMessageCount(), 0);
    EXPECT_EQ(refreshed, 0);
}

// A command-line print without a display cannot be answered: every box is answered at once
// as Esc would answer it, and none is shown.
TEST_F(MessageBoxesTest, WithoutADisplayBoxesAreAnsweredAsEscWouldAnswerThem) {
    DialogDriver driver;
    // TearDown does not reset this flag. The checks up to the reset are EXPECTs, so a failing one
    // still lets the test reach it.
    SetRunningWithoutDisplay(true);
    EXPECT_EQ(ShowInfoMessage("Document \"x.docx\" was opened with changes."), mrOk);
    // Esc means No when there is no Cancel button, and Cancel as soon as there is one. Silent mode
    // differs here, as it gives Cancel for both.
    EXPECT_EQ(ShowMessageBox("Keep it?", mkConfirmation, kYesNo), MsgDlgButtonResults[mbNo]);
    EXPECT_EQ(ShowMessageBox("Keep it?", mkConfirmation, kYesNo | ButtonBit(mbCancel)), mrCancel);
    SetRunningWithoutDisplay(false);
    EXPECT_TRUE(driver.MessageDialogs().empty());
}

TEST_F(MessageBoxesTest, RememberedAnswersAnswerWithoutShowingOnlyForOfferedButtons) {
    struct Case {
        int index;
        // Read as bit 7 plus a button: 0x81 on message 6 is No, so the result is 7 with no box.
        // 0xFF leaves 127, which is no button, so the question is asked.
        std::uint8_t byte;
        int answer;  // given to a dialog that shows
        int result;
        bool shown;
    } cases[] = {
        {52, 0x82, 1, 1, false},  // OK remembered
        {6, 0x81, 6, 7, false},   // No remembered
        {6, 0x01, 6, 6, true},    // bit 7 clear: asked
        {9, 0x83, 7, 7, true},    // Cancel is not a button of message 9
        {9, 0xFF, 7, 7, true},    // no such button at all
        {15, 0x80, 7, 7, true},   // opening a linked file never answers Yes by itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Options().OptMsgs.assign(kOptMsgsSize, 0);
        Options().OptMsgs[static_cast<std::size_t>(c.index)] = c.byte;
        // A new driver for each case, so its list holds only the boxes of that case.
        DialogDriver driver;
        if (c.shown)
            driver.AnswerMessageDialogs({c.answer});
        EXPECT_EQ(ShowOptionalMessage(OptionalMessage(c.index).text, mkConfirmation, c.index), c.result);
        EXPECT_EQ(driver.MessageDialogs().size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(driver.MessageDialogs()[0].OptionalMessage, c.index);
            // The box takes its buttons from the table of optional messages, as the call passes
            // none.
            EXPECT_EQ(driver.MessageDialogs()[0].Buttons, OptionalMessage(c.index).buttons);
        }
    }
}

// The file layer's optional questions (a file held by another program, formatting lost by a
// save, a file changed by another program) are asked as their optional messages: shown with
// "Do not ask again", or answered by the user's remembered answer. Other questions stay plain.
TEST_F(MessageBoxesTest, TheFileLayersOptionalQuestionsAreAskedAsTheirOptionalMessages) {
    const struct Case {
        std::u16string text;
        int buttons;  // the file layer's set
        bool optional;
        int index;    // the optional message shown, 255 for a plain one
    } cases[] = {
        {u"File \"/tmp/a.doc\" is used by another program. Make a copy?", files::FlowButtons::YesNo, true, 0},
        {u"\"/tmp/a.doc\" contains formatting which will be lost as a result of saving as \"Plain Text\".\r\rPress "
         u"\"Yes\" to save in format \"Plain Text\".\r\rPress \"No\" to select another format.",
         files::FlowButtons::YesNo, true, 2},
        {u"Document \"/tmp/a.doc\" has been edited by another application. Saving will discard all changes made to "
         u"that document by the other application. Save document?",
         files::FlowButtons::YesNoCancel, true, 3},
        {u"Cannot open file \"/tmp/a.doc\".", files::FlowButtons::RetryCancel, false, kNoOptionalMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        DialogDriver driver;
        driver.AnswerMessageDialogs({6});
        // The call passes no message number, only the finished text and a flag. The number the
        // driver sees must therefore come from recognising the text, whatever file name stands in
        // it.
        EXPECT_EQ(ProgramFileFlow().Message(files::FlowMessage::Question, c.text, c.buttons, c.optional), 6);
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        EXPECT_EQ(driver.MessageDialogs()[0].OptionalMessage, c.index);
    }
    // "Do not ask again" answered No before: no box.
    Options().OptMsgs[2] = 0x81;
    DialogDriver driver;
    // Asked as a warning this time, not a question: the text still leads to message 2 and its
    // remembered No.
    EXPECT_EQ(ProgramFileFlow().Message(files::FlowMessage::Warning, cases[1].text, files::FlowButtons::YesNo, true),
              files::FlowAnswer::No);
    EXPECT_TRUE(driver.MessageDialogs().empty());
}

TEST_F(MessageBoxesTest, AShortBlockOfAnswersCountsAsAskingTheRest) {
    // Ten bytes cover messages 0 to 9 only, so message 52 has no byte and must be asked, not read
    // past the end.
    Options().OptMsgs.assign(10, 0x80);
    DialogDriver driver;
    driver.AnswerMessageDialogs({1});
    EXPECT_EQ(ShowOptionalMessage(OptionalMessage(52).text, mkInformation, 52), 1);
    EXPECT_EQ(driver.MessageDialogs().size(), 1u);
    // Storing an answer beyond the end first brings the block to its full size: the ten old bytes
    // stay, the new ones are zero, and 52 gets its answer.
    MessageDlgServices().SetRememberedAnswer(52, 0x82);
    ASSERT_EQ(Options().OptMsgs.size(), kOptMsgsSize);
    EXPECT_EQ(Byte(52), 0x82);
    EXPECT_EQ(Byte(9), 0x80);
    EXPECT_EQ(Byte(30), 0);
}

TEST_F(MessageBoxesTest, TheBoxRemembersTheClickedAnswerButNeverCancelNorYesForLinkedFiles) {
    struct Case {
        const char* what;
        int index;
        // Runs inside the open box, after the "Do not ask again" box has been ticked, and must
        // close it, or the modal loop would go on.
        std::function<void(FormDriver&)> press;
        int result;
        std::uint8_t stored;
    } cases[] = {
        {"No on 6", 6, [](FormDriver& f) { f.PressMessageButton(mbNo); }, 7, 0x81},
        {"Cancel on 6", 6, [](FormDriver& f) { f.PressMessageButton(mbCancel); }, 2, 0},
        {"Yes on 15", 15, [](FormDriver& f) { f.PressMessageButton(mbYes); }, 6, 0},
        {"No on 15", 15, [](FormDriver& f) { f.PressMessageButton(mbNo); }, 7, 0x81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options().OptMsgs.assign(kOptMsgsSize, 0);
        DialogDriver driver;
        driver.OnModal("TMessageDlgForm", [&](FormDriver& f) {
            EXPECT_EQ(f.ReadText("OptionalBox"), u"Do not a&sk again");
            f.SetChecked("OptionalBox", true);
            c.press(f);
        });
        EXPECT_EQ(ShowOptionalMessage(OptionalMessage(c.index).text, mkConfirmation, c.index), c.result);
        // No gives 7 and is stored as 0x80 + 1. Cancel on 6 and Yes on 15 are returned to the
        // caller but leave the byte at 0, so the next time the question comes up again.
        EXPECT_EQ(Byte(c.index), c.stored);
    }
}

// The note that a language has no spellchecker names the package to install and asks
// nothing: it has an OK button, not Yes and No.
TEST_F(MessageBoxesTest, TheMissingSpellcheckerNoteAsksNoQuestion) {
    DialogDriver driver;
    driver.AnswerMessageDialogs({1});
    // The text is the caller's, with the language filled in; number 49 alone decides the buttons.
    ShowOptionalMessage("No spellchecker is installed for language German.", mkInformation, 49);
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Buttons, ButtonBit(mbOK));
    EXPECT_EQ(OptionalMessageListText(49).find("Would you like"), std::string::npos);
}

TEST_F(MessageBoxesTest, AnOkMessageStoppedFromShowingSaysHowToReEnableIt) {
    DialogDriver driver;
    driver.OnModal("TMessageDlgForm", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("OptionalBox"), u"Do not &show this message again");
        f.SetChecked("OptionalBox", true);
        // This answer is for the notice that opens once the present box has closed; without it,
        // nothing would be lined up to close that second box.
        driver.AnswerMessageDialogs({1});
        f.PressOk();
    });
    EXPECT_EQ(ShowOptionalMessage("Spellchecking complete.\r0 change(s) made.", mkInformation, 48), 1);
    EXPECT_EQ(Byte(48), 0x82);
    ASSERT_EQ(driver.MessageDialogs().size(), 2u);
    const TMessageDlgInfo& notice = driver.MessageDialogs()[1];
    // Searching backwards from position 0 can only match at the start, so this checks how the text
    // begins.
    EXPECT_EQ(notice.Text.rfind("You have just disabled an optional message.", 0), 0u);
    EXPECT_EQ(notice.Kind, mkInformation);
    // The notice is a plain message, so it has no box of its own to tick and cannot be switched
    // off in turn.
    EXPECT_EQ(notice.OptionalMessage, kNoOptionalMessage);
    // Shown once more, it answers at once.
    EXPECT_EQ(ShowOptionalMessage("Spellchecking complete.", mkInformation, 48), 1);
    // Still the two boxes from before: neither the message nor the notice came up again.
    EXPECT_EQ(driver.MessageDialogs().size(), 2u);
}

TEST_F(MessageBoxesTest, EscAnswersNoOnQuestionsAndOkOnNoticesAndAmpersandsShowAsThemselves) {
    struct Case {
        std::function<int()> show;
        int result;
    } cases[] = {
        {[] { return ShowOptionalMessage(OptionalMessage(9).text, mkConfirmation, 9); }, 7},
        {[] { return ShowInfoMessage("Done."); }, 1},
        {[] { return ShowMessageBox("Keep it?", mkConfirmation, kYesNo | ButtonBit(mbCancel)); }, 2},
    };
    for (const Case& c : cases) {
        DialogDriver driver;
        // Nothing is pressed but Esc, so the result shows which button the box ties to it: No for
        // message 9, OK for a notice, Cancel where it is offered.
        driver.OnModal("TMessageDlgForm", [](FormDriver& f) { f.PressKey(VK_ESCAPE); });
        EXPECT_EQ(c.show(), c.result);
    }
    DialogDriver driver;
    driver.AnswerMessageDialogs({1});
    ShowErrorMessageFmt("Cannot open \"%s\".", u"Tom & Jerry.rtf");
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    // A single ampersand in a dialog's text marks an access key and is not shown, so the one in
    // the file name is doubled on the way in.
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "Cannot open \"Tom && Jerry.rtf\".");
    EXPECT_EQ(driver.MessageDialogs()[0].Kind, mkError);
    EXPECT_EQ(driver.MessageDialogs()[0].Buttons, ButtonBit(mbOK));
}

TEST_F(MessageBoxesTest, WhileTheProgramTerminatesTheSystemBoxShowsTheTextAndTheResultIsCancel) {
    DialogDriver driver;
    // This answers the system's message box; the program's own dialogs take theirs from
    // AnswerMessageDialogs.
    driver.AnswerMessages({IDOK});
    app->Terminated = true;
    // The system box is answered OK, 1, but the caller gets 2: while the program ends, the answer
    // is not passed on.
    EXPECT_EQ(ShowMessageBox("Settings could not be saved.", mkError, ButtonBit(mbOK)), 2);
    // Put back before TearDown takes the form and the application apart.
    app->Terminated = false;
    EXPECT_TRUE(driver.MessageDialogs().empty());
    ASSERT_EQ(driver.MessageCalls().size(), 1u);
    EXPECT_EQ(driver.MessageCalls()[0].text, u"Settings could not be saved.");
    // Masked, so both flags must be set while other bits of the type may be anything.
    EXPECT_EQ(driver.MessageCalls()[0].type & (MB_ICONERROR | MB_TASKMODAL), MB_ICONERROR | MB_TASKMODAL);
}

TEST_F(MessageBoxesTest, QueuedMessagesComeOutInOrderAndShowAsRaised) {
    QueueMessage("first", mkWarning, ButtonBit(mbOK));
    QueueMessage(OptionalMessage(4).text, mkConfirmation, 0, 4);
    QueueMessage("third", mkError, ButtonBit(mbOK));
    // Set after the message was queued: the remembered answer is looked up when the message is
    // shown, not when it is raised.
    Options().OptMsgs[4] = 0x80;  // Yes remembered
    DialogDriver driver;
    // Two answers for three messages, because the second one answers itself with 6, Yes, and opens
    // no box.
    driver.AnswerMessageDialogs({1, 1});
    std::vector<int> results;
    TDeferredMessage m;
    while (TakeDeferredMessage(m))
        results.push_back(ShowDeferredMessage(m));
    EXPECT_EQ(results, (std::vector<int>{1, 6, 1}));
    ASSERT_EQ(driver.MessageDialogs().size(), 2u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "first");
    EXPECT_EQ(driver.MessageDialogs()[1].Text, "third");
}

TEST_F(MessageBoxesTest, TheOptionalMessagesListShowsEveryUsedMessageOnceWithPlaceholdersMarked) {
    const std::vector<int>& listed = ListedOptionalMessages();
    ASSERT_EQ(listed.size(), 48u);
    std::set<int> used;
    // A message counts as used when it has buttons; the unused numbers keep their place in the
    // table, so the stored bytes keep their meaning.
    for (int i = 0; i < kOptionalMessageCount; ++i)
        if (OptionalMessage(i).buttons)
            used.insert(i);
    // Compared as sets, since the list may be in another order than the numbers.
    EXPECT_EQ(std::set<int>(listed.begin(), listed.end()), used);
    for (int unused : {5, 7, 11, 17, 36, 46, 47})
        EXPECT_EQ(std::string(OptionalMessage(unused).text), "");
    EXPECT_EQ(OptionalMessage(55).buttons, 0);
    // In the list a name is shown as "###" and a number as "#", in place of the values a real box
    // would have.
    EXPECT_EQ(OptionalMessageListText(0), "File \"###\" is used by another program. Make a copy?");
    EXPECT_EQ(OptionalMessageListText(4), "Quillora has found Safe Copies (#). Restore documents?");
    // The list text runs on with a space before "Press", where the file layer's text of this
    // message has two line breaks.
    EXPECT_EQ(OptionalMessageListText(2).rfind(
                  "\"###\" contains formatting which will be lost as a result of saving as \"###\". Press \"Yes\"", 0),
              0u);
    EXPECT_EQ(std::string(OptionalMessage(12).text).find("Windows"), std::string::npos);
    // The buttons are a bit set: 11 is 8 + 2 + 1, three buttons, and 66 is 64 + 2, two buttons.
    EXPECT_EQ(OptionalMessage(12).buttons, 11);
    EXPECT_EQ(OptionalMessage(8).buttons, 66);
}

TEST_F(MessageBoxesTest, SpellcheckingPausesWhileABoxIsOpenAndTheWholeProgramSeesTheBox) {
    std::vector<bool> pauses;
    int refreshed = 0, told = 0;
    MessageBoxHooks().SetSpellcheckPaused = [&](bool paused) { pauses.push_back(paused); };
    MessageBoxHooks().InvalidateUI = [&] { ++refreshed; };
    MessageBoxHooks().MessageBoxShown = [&] { ++told; };
    // Bit 0x80 is the one the box clears while it is open, so it has to be on first for the test
    // to see it go and come back.
    Options().SCFlags |= 0x80;
    const std::uint32_t flags = Options().SCFlags;
    DialogDriver driver;
    driver.OnModal("TMessageDlgForm", [&](FormDriver& f) {
        EXPECT_EQ(Options().SCFlags & 0x80, 0u) << "no checking while the box is open";
        // Settings saved while the box is open (the program closed under it) keep the option.
        EXPECT_EQ(WithSpellingKeptAside(Options().SCFlags), flags);
        f.PressOk();
    });
    EXPECT_EQ(ShowWarningMessage("Careful."), 1);
    EXPECT_EQ(Options().SCFlags, flags);
    EXPECT_EQ(WithSpellingKeptAside(flags & ~0x80u), flags & ~0x80u) << "no box open: the flags as they are";
    // One pause when the box opens and one release when it closes, in this order and with none
    // left over.
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(told, 1);
}

TEST_F(MessageBoxesTest, TheNumericEditsWarnThroughTheProgramsBoxes) {
    int refreshed = 0;
    MessageBoxHooks().InvalidateUI = [&] { ++refreshed; };
    DialogDriver driver;
    driver.AnswerMessageDialogs({1});
    // Goes through the service the numeric edits use, not the message box function itself; the
    // refresh hook running shows that the program's own box was reached.
    NumEditServices().ShowWarningMessage("The specified number is invalid.");
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Kind, mkWarning);
    EXPECT_EQ(refreshed, 1);
}

}  // namespace
