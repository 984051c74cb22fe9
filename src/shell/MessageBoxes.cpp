/*
 * Shows the program's modal message boxes and decides how each is answered when no dialog can run.
 * The info, warning, error, optional and deferred entry points all end in ShowMessageBox, which
 * pauses spellchecking, fills the shared MessageDlgInfo record, runs the dialog and then restores
 * what it changed. An optional message is one the user may have answered for good: its number
 * travels through g_optionalIndex for a single call, and its answer is a byte in the settings
 * record, reached through the dialog services object. Those services must be installed before
 * remembered answers can be looked up here. Messages that cannot be shown at once wait in a
 * first-in, first-out queue until a caller takes them and shows them.
 */
#include "shell/MessageBoxes.h"

#include <cstdio>
#include <deque>
#include <exception>
#include <utility>

#include "framework/App.h"
#include "framework/Format.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/Utf8.h"
#include "platform/Dialogs.h"
#include "platform/User.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/TextHelpers.h"
#include "shell/sound/SoundManager.h"
#include "shell/startup/CommandLine.h"
#include "platform/ServicePorts.h"

namespace {

// The position in this table is the message number, which is also the index into the saved
// answers, so entries must keep their places and a retired one stays as an empty slot. The first
// value is a button mask in which bit n offers button n: 11 is 1 + 2 + 8, so it offers buttons 0,
// 1 and 3. A mask of 0 marks an unused slot.
const TOptionalMessage kOptionalMessages[kOptionalMessageCount] = {
    {3, // 0
     "File \"%s\" is used by another program. Make a copy?"},
    {3, // 1
     "You are trying to open \"%s\". This document is already being edited in Quillora.\rDo you want "
     "to ignore all possible changes made to the currently open document and revert to the version of "
     "\"%0:s\" that was last saved on your hard drive?"},
    {3, // 2
     "\"%s\" contains formatting which will be lost as a result of saving as \"%s\".\r\rPress \"Yes\" "
     "to save in format \"%1:s\".\r\rPress \"No\" to select another format."},
    {11, // 3
     "Document \"%s\" has been edited by another application. Saving will discard all changes made to "
     "that document by the other application. Save document?"},
    {3, // 4
     "Quillora has found Safe Copies (%d). Restore documents?"},
    {0, ""},  // 5
    {11, // 6
     "Document \"%s\" has been modified. Save changes?"},
    {0, ""},  // 7
    {66, // 8
     "Quillora has detected potential problems regarding the page size specified for this document. "
     "In order to print documents properly in two-sided mode, Quillora needs to know the size of the "
     "paper sheets actually loaded in your printer tray.\r\rIf the format of the paper sheets in your "
     "printer tray and the document page size match, please click \"Ignore\".\r\rIf the format of the "
     "paper sheets in your printer tray and the document page size do not match, please click \"No\" "
     "to specify the size of the paper sheets actually loaded in your printer tray."},
    {3, // 9
     "Style with name \"%s\" is absent from the document style list.\rAdd as new style to the "
     "document style list using the formatting of the selected text?"},
    {3, // 10
     "The \"%s\" font is unavailable on this system. Use this font anyway?"},
    {0, ""},  // 11
    {11, // 12
     "The system clipboard contains uncoded data copied from an encrypted document. Do you want to "
     "leave that data available to other applications?"},
    {3, // 13
     "You have just created an envelope with the following delivery address:\r\r%s\r\rThis address is "
     "absent from your Quillora Address Book(s).\rWould you like to add it to one of your Address "
     "Books?"},
    {3, // 14
     "Quillora has finished checking the current selection. Would you like to spellcheck the "
     "remainder of this document?"},
    {3, // 15
     "Opening %s\r\rSome files can contain viruses or otherwise be harmful to your computer.\rIt is "
     "important to be certain that this file is from a trustworthy source.\r\rWould you like to open "
     "this file?"},
    {3, // 16
     "Quillora is removing a Table of Contents.\r\rWould you like the corresponding bookmarks to be "
     "removed too?"},
    {0, ""},  // 17
    {3, // 18
     "The active document has envelope(s) attached. Would you like to print the attached envelope(s) "
     "too?"},
    {3, // 19
     "Quillora has reached one end of the document.\rWould you like to relaunch searching from the "
     "other end of this document?"},
    {3, // 20
     "Do you want to remove this header/footer and use that of the previous section instead?"},
    {3, // 21
     "Are you sure that you want to delete the selected address(es)?"},
    {3, // 22
     "Are you sure that you want to delete the \"%s\" clip?"},
    {11, // 23
     "One or more margins are set outside the printable area of the default printer.\r\rIf you click "
     "\"Yes\", Quillora will set minimal values for these margins, and return you to the \"Page "
     "Settings\" dialog.\r\rIf you click \"No\", the current margin values will be kept, and the "
     "\"Page Settings\" dialog will be closed.\r\rIf you click \"Cancel\", no change will be made to "
     "the current margin values and you will be returned to the \"Page Settings\" dialog."},
    {11, // 24
     "The margins of section %d are set outside the printable area of your printer. Fragments of your "
     "document might not print correctly if you print it as is.\r\rClick \"Yes\" if you want Quillora "
     "to print your document with additional scaling so that none of it gets cut off. Note that the "
     "page text and graphics will print with a slightly smaller size.\r\rClick \"No\" if you still "
     "want to print your document as is. Please bear in mind that some portions of your document "
     "might not print correctly.\r\rClick \"Cancel\" if you want to abort printing, and adjust your "
     "document margins manually."},
    {11, // 25
     "One or more of your document page margins are too small for the current printing options. "
     "Fragments of your document might not print if you print it as is with the current printing "
     "options.\r\rClick \"Yes\" if you want Quillora to print your document with additional scaling "
     "so that none of it gets cut off. Note that the page text and graphics will print with a "
     "slightly smaller size.\r\rClick \"No\" if you still want to print your document as is. Please "
     "bear in mind that some portions of your document might not print correctly.\r\rClick \"Cancel\" "
     "if you want to abort printing, and adjust your document margins manually."},
    {4, // 26
     "The hyphenation module is not installed. Please use the setup of Quillora to install the "
     "hyphenation module."},
    {4, // 27
     "Sorry but the hyphenation module currently doesn't support the \"%s\" language."},
    {3, // 28
     "Manual and Automatic hyphenation cannot be run concurrently. Automatic hyphenation will be "
     "switched off for this document if you choose to proceed with manual hyphenation.\r\rClick "
     "\"Yes\" if you still want to launch manual hyphenation.\r\rClick \"No\" to return to the "
     "hyphenation dialog."},
    {3, // 29
     "Quillora has finished checking the current selection. Would you like to spellcheck the "
     "remainder of this header/footer?"},
    {3, // 30
     "Quillora has finished checking the body of this document. Would you like to spellcheck its "
     "headers and footers now?"},
    {3, // 31
     "Quillora has finished checking the active header/footer. Would you like to spellcheck the other "
     "headers/footers of this document now?"},
    {11, // 32
     "The \"%s\" bookmark could not be found in this document.\r\rClick \"Yes\" if you still want to "
     "create a hyperlink to this non-existent bookmark.\r\rClick \"No\" to choose a target from the "
     "existing bookmarks."},
    {11, // 33
     "Quillora is about to paste clipboard data into the Vodedi Daru.\r\rPress \"Yes\" if you want "
     "the clipboard data to be appended to the current Vodedi Daru contents.\r\rPress \"No\" if you "
     "want the clipboard data to be inserted into the Vodedi Daru at its current insertion point."},
    {3, // 34
     "No calculable expression is currently selected in this document.\rWould you like Quillora to "
     "try to detect, then select such an expression in the document?"},
    {4, // 35
     "A word of caution. You have associated the \"%s\" style with the highlighted list format. From "
     "now on, the list-formatting properties of the target style will automatically be used in "
     "combination with those of any other style(s) already associated with the chosen list "
     "format.\r\rOf course, you can use the top panel in this dialog to make changes to any level "
     "belonging to this list format. But be aware that such changes might affect other styles already "
     "associated with this list format.\r\rIf you want to adjust the list formatting options of the "
     "target style without affecting other related styles, you must first dissociate the target style "
     "from the highlighted list format. Use the dedicated buttons on the right (bottom half of this "
     "dialog)."},
    {0, ""},  // 36
    {3, // 37
     "Quillora has finished searching the selection.\rWould you like to search the remainder of this "
     "document?"},
    {3, // 38
     "One or several hyperlinks in this document are referring to bookmarks that no longer exist. "
     "Would you like Quillora to select these hyperlinks?\r\rWhen they are selected, you can "
     "deactivate, or delete them all at one go.\r\rIf you want to deal with these hyperlinks one by "
     "one, do no forget to format the multiple selection in any suitable way first so that you do not "
     "lose track of the hyperlinks."},
    {3, // 39
     "The Quillora Vivir Uded feature needs Spellcheck-As-You-Type (Tools | Options > Spellcheck) to "
     "be active.\r\rDo you want to enable Spellcheck-As-You-Type?"},
    {3, // 40
     "Spellcheck-As-You-Type is required by the Quillora Vivir Uded feature (Tools | Vivir Uded). "
     "Disabling Spellcheck-As-You-Type will also disable Vivir Uded.\r\rDo you still want to disable "
     "Spellcheck-As-You-Type?"},
    {3, // 41
     "Spellcheck-As-You-Type is now enabled. Would you like to also enable the Quillora Vivir Uded "
     "feature (Tools | Vivir Uded)?"},
    {3, // 42
     "Are you sure that you want close this dialog without adding \"%s\" to the list?"},
    {3, // 43
     "The current selection includes several paragraphs with identical text. Would you like Quillora "
     "to select all the duplicate items?"},
    {3, // 44
     "Currently, none of the document pages use this %s. Accordingly, it cannot be viewed or edited "
     "in the document window.\r\rTo view or edit this %s in the document window, please create the "
     "appropriate pages for Section %d, and try again. You might also need to adjust the settings at "
     "the bottom of the \"Section properties\" box."},
    {3, // 45
     "The bookmark that you just renamed was the target of one or several hypertext links present in "
     "this document. As a consequence, these hyperlinks are now inoperative.\r\rWould you like "
     "Quillora to update these hypertext links so that in the future they use the renamed bookmark as "
     "a target?"},
    {0, ""},  // 46
    {0, ""},  // 47
    {4, // 48
     "Spellchecking complete.\r%d change(s) made.%s"},
    {4, // 49: nothing is downloaded; the note names the system package to install
     "No spellchecker is installed for language %s.\r\rTo check its spelling, install the system package "
     "\"%s\"; Quillora finds its dictionary the next time it starts."},
    {3, // 50
     "This document contains text that is potentially marked as belonging to a wrong language or "
     "dialect. As a result, the Quillora AutoCorrect, spellchecker, and various tools might work "
     "incorrectly regarding this document.\r\rDoes this document contain text belonging exclusively "
     "to the following language/dialect:\r\r%s"},
    {3, // 51
     "Opening multiple hyperlinks at once may take a long time and cause your computer to respond "
     "slowly.\r\rDo you want to proceed?"},
    {4, // 52
     "The \"%s\" command is currently unavailable because %s."},
    {4, // 53
     "Quillora saved the eBook in the EPUB format. To create a MOBI file as well, install a MOBI "
     "converter (the Debian package calibre provides one) or put the kindlegen program in the "
     "program folder."},
    {4, // 54
     "Quillora was denied full access to the following file(s):\r\r%s\r\rPlease make sure that "
     "Quillora is not blocked by your security software (antivirus, firewall, etc).\r\rYou might need "
     "to whitelist the home folder and the main executable of Quillora with your security "
     "software:\r\r%s\r%s"},
};

// Stands in for an index outside the table, so OptionalMessage can return a reference in that case
// too. Its mask of 0 makes callers treat it like an empty slot.
const TOptionalMessage kUnused{0, ""};

// While set, ShowMessageBox answers mrCancel at once and QueueMessage drops what it is given.
bool g_silent = false;
// Carries the message number from ShowOptionalMessage into the ShowMessageBox call it makes. It
// must be back at kNoOptionalMessage afterwards, or the next plain box would be taken for an
// optional one.
std::uint8_t g_optionalIndex = kNoOptionalMessage;
std::deque<TDeferredMessage> g_queue;
TMessageBoxHooks g_messageBoxesHooks;

// This is a bit of Options().SCFlags. It has nothing to do with the 0x80 in a remembered answer
// byte, which marks that an answer is stored.
constexpr std::uint32_t kSpellAsYouType = 0x80;
// The spell-as-you-type bit the outermost open message box keeps aside, and how many are open.
std::uint32_t g_spellingKeptAside = 0;
// Boxes can nest, so this is a count and not a flag. g_spellingKeptAside has a meaning only while
// the count is above zero.
int g_spellingPausedDepth = 0;
constexpr int kLanguageEnglishUs = 1033;
// The value is a position in kOptionalMessages and has to follow that entry if it is ever given
// another number.
constexpr int kOpenWithoutAsking = 15;  // the question before opening a file from a link

// The system's own box (which also writes the text to stderr), for a program that can no longer
// run dialogs.
void ShowSystemMessage(const std::string& text) {
    // Message text is UTF-8 throughout, while MessageBoxExW takes UTF-16. The box's result is not
    // used, since both callers answer mrCancel themselves.
    const std::u16string wide = Utf8ToWide(text);
    MessageBoxExW(nullptr, wide.c_str(), nullptr, MB_TASKMODAL | MB_ICONERROR, kLanguageEnglishUs);
}

// App is tested first because a box may be asked for while there is no application object; that
// case counts as not terminating.
bool ProgramTerminating() { return App && App->Terminated; }

// The remembered answers live in the settings record; the boxes of the message dialog are the
// program's own.
class TShellMessageDlgServices : public TMessageDlgServices {
public:
    // Returns the stored byte: 0x80 says an answer is remembered and the low seven bits hold the
    // button number, so 0x81 means button 1 was remembered. Zero means nothing is remembered. The
    // button is not checked against the message's mask here; ShowMessageBox does that.
    std::uint8_t RememberedAnswer(int message) override {
        const std::vector<std::uint8_t>& bytes = Options().OptMsgs;
        // The saved array may be shorter than the table, for example when the settings hold no
        // answers yet, so its real size is checked as well as the message number.
        if (message < 0 || message >= kOptionalMessageCount || static_cast<std::size_t>(message) >= bytes.size())
            return 0;
        const std::uint8_t byte = bytes[static_cast<std::size_t>(message)];
        // Opening a linked file is asked every time, whatever a hand-edited file says.
        if (message == kOpenWithoutAsking && (byte & 0x80) && (byte & 0x7F) == mbYes)
            return 0;
        return byte;
    }
    // Stores the byte in the layout RememberedAnswer reads. A remembered Yes for the linked-file
    // question is dropped without notice, while a remembered No for it is kept.
    void SetRememberedAnswer(int message, std::uint8_t answer) override {
        if (message < 0 || message >= kOptionalMessageCount)
            return;
        if (message == kOpenWithoutAsking && (answer & 0x80) && (answer & 0x7F) == mbYes)
            return;
        std::vector<std::uint8_t>& bytes = Options().OptMsgs;
        // The array grows to full size before the write, and the added bytes are zero, so the
        // other messages still read as not remembered. kOptMsgsSize must be at least
        // kOptionalMessageCount for the index below to stay in range. A longer array is left as it
        // is.
        if (bytes.size() < kOptMsgsSize)
            bytes.resize(kOptMsgsSize);
        bytes[static_cast<std::size_t>(message)] = answer;
    }
    // The leading :: picks the global function; without it the method would call itself. The
    // notice goes through ShowMessageBox like any other box, and by then the outer box has already
    // taken the optional number.
    int ShowInfoMessage(const std::string& text) override { return ::ShowInfoMessage(text); }
    int ShowWarningMessage(const std::string& text) override { return ::ShowWarningMessage(text); }
};

// The dialog code is given a pointer to this object, so it has static storage and outlives each
// install and uninstall.
TShellMessageDlgServices g_services;

// Replaces "%s", "%d" and their numbered forms ("%0:s") for the list of optional messages.
std::string ListForm(const std::string& text) {
    // Makes one pass over the text, turning a template with line breaks and placeholders into a
    // single line. Message 48 starts "Spellchecking complete.\r%d change(s) made.%s" and comes out
    // as "Spellchecking complete. # change(s) made.###".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // A run of breaks gives one space, because the second break finds the space left by
            // the first. A break that follows a space adds nothing.
            if (out.empty() || out.back() != ' ')
                out += ' ';
            continue;
        }
        if (c == '%') {
            // Looks past digits and colons without moving i, so that a percent sign that starts no
            // placeholder is still copied as plain text. For "%0:s", j passes the 0 and the colon
            // and stops at the s.
            std::size_t j = i + 1;
            while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ':'))
                ++j;
            if (j < text.size() && (text[j] == 's' || text[j] == 'd')) {
                out += text[j] == 's' ? "###" : "#";
                // Leaves i on the placeholder's letter; the loop's own increment then steps over
                // it.
                i = j;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace

// ---- Boxes

std::uint32_t WithSpellingKeptAside(std::uint32_t flags) {
    // While a box is open, SCFlags lacks the spell-as-you-type bit, so code that needs the user's
    // real setting passes the flags through here. With the bit kept aside, 0x01 comes back as
    // 0x81; with no box open the flags return unchanged.
    return g_spellingPausedDepth > 0 ? flags | g_spellingKeptAside : flags;
}

int ShowMessageBox(const std::string& text, std::uint8_t kind, std::uint16_t buttons) {
    return ShowMessageBox(text, kind, buttons, TMessageBoxCaptions{});
}

// Returns a modal result, not a button number. The order matters: the answers that need no dialog
// come first, then the spelling pause with its guard, then the optional number, and the dialog
// after these.
int ShowMessageBox(const std::string& text, std::uint8_t kind, std::uint16_t buttons, const TMessageBoxCaptions& own) {
    // The answer is mrCancel even when the mask offers no such button, so callers must be ready
    // for it from any box.
    if (g_silent)
        return mrCancel;
    // A print from the command line with no display: the text goes to standard error and the
    // box is answered as Esc would answer it, so the print never waits for a click.
    if (IsRunningWithoutDisplay()) {
        std::fprintf(stderr, "quillora: %s\n", text.c_str());
        // The first button offered in the order Cancel, No, OK decides the result. A Yes/No
        // question therefore gives the result for No, and a plain notice gives mrOk.
        return (buttons & ButtonBit(mbCancel)) ? mrCancel
               : (buttons & ButtonBit(mbNo))   ? MsgDlgButtonResults[mbNo]
               : (buttons & ButtonBit(mbOK))   ? mrOk
                                               : mrCancel;
    }

    // No spellchecking while the box is open: the bit is kept aside and the manager paused.
    const bool pauseSpelling = static_cast<bool>(g_messageBoxesHooks.SetSpellcheckPaused);
    // The hook's presence is decided once, above. Without it neither the flags nor the depth are
    // touched, and the guard below is created inactive.
    std::uint32_t savedFlags = 0;
    if (pauseSpelling) {
        savedFlags = Options().SCFlags;
        // Only the outermost box records the bit, since a nested one finds it already cleared and
        // would record 0. With SCFlags at 0x81, the outer box saves 0x81, keeps 0x80 aside and
        // leaves 0x01; a nested box saves 0x01 and puts 0x01 back, and the outer one finally
        // restores 0x81.
        if (g_spellingPausedDepth++ == 0)
            g_spellingKeptAside = savedFlags & kSpellAsYouType;
        g_messageBoxesHooks.SetSpellcheckPaused((savedFlags & kSpellAsYouType) != 0);
        Options().SCFlags &= ~kSpellAsYouType;
    }
    // Undoes the pause on each way out, including the early return while terminating and an
    // exception the dialog handler below does not catch.
    struct Restore {
        bool active;
        std::uint32_t flags;
        void Done() {
            if (!active)
                return;
            // Cleared first so that the destructor does nothing after an explicit Done; a second
            // run would lower the depth twice.
            active = false;
            --g_spellingPausedDepth;
            Options().SCFlags = flags;
            // Tested again because the hooks can be changed while the dialog is running.
            if (g_messageBoxesHooks.SetSpellcheckPaused)
                g_messageBoxesHooks.SetSpellcheckPaused(false);
        }
        ~Restore() { Done(); }
    } restore{pauseSpelling, savedFlags};

    // The optional index belongs to this box alone: a box shown from inside its dialog (the
    // re-enable notice) is a plain one.
    const std::uint8_t optional = std::exchange(g_optionalIndex, kNoOptionalMessage);
    // A remembered answer counts only for a button this message offers (as in the dialog).
    bool remembered = false;
    if (optional != kNoOptionalMessage) {
        const std::uint8_t byte = MessageDlgServices().RememberedAnswer(optional);
        const int index = byte & 0x7F;
        // The range test comes before the shift because the low seven bits can reach 127. A byte
        // of 0x81 gives index 1: it counts for mask 3, where bit 1 is set, but not for mask 4.
        remembered = (byte & 0x80) && index < kMsgDlgButtonCount && (buttons & (1u << index));
    }
    // The remembered flag only decides whether the program comes to the front and plays a sound.
    // RunMessageDlg is called either way and supplies the answer.
    const bool terminating = ProgramTerminating();

    HWND appWindow = App ? App->Handle : nullptr;
    // Noted before the dialog runs, so that a window the dialog brings into view can be hidden
    // again afterwards.
    const bool appWindowVisible = appWindow && IsWindowVisible(appWindow);
    if (!remembered && !terminating && appWindow) {
        // If another dialog is already open, that one is brought forward and not the main window
        // behind it. GetLastActivePopup gives back the window itself when it has no popups.
        if (HWND popup = GetLastActivePopup(appWindow))
            SetForegroundWindow(popup);
    }
    // Kinds below mkPlain have a sound event of their own, numbered 1000 plus the kind, so kind 2
    // plays event 1002. The remaining kinds are silent.
    if (!remembered && kind < mkPlain)
        PlayEventSound(1000 + kind);

    // The guard puts the spelling flags back on this return too, but the two hooks at the end of
    // the function are not called.
    if (terminating) {
        ShowSystemMessage(text);
        return mrCancel;
    }

    // RunMessageDlg takes no arguments, so the box is described through this shared record.
    // Ampersands are escaped so that one in a file name is shown and not read as an access-key
    // mark. The system box and standard error get the unescaped text.
    MessageDlgInfo.Text = EscapeAmpersands(text);
    MessageDlgInfo.Kind = kind;
    MessageDlgInfo.Buttons = buttons;
    MessageDlgInfo.OptionalMessage = optional;
    MessageDlgInfo.ButtonCaptions = own.captions;
    MessageDlgInfo.WideButtons = own.wide;
    int result;
    try {
        result = RunMessageDlg();
    } catch (const std::exception&) {
        // If the dialog cannot be built or fails while running, the user still gets the text, and
        // the caller sees the same result as for a cancelled box.
        ShowSystemMessage(text);
        result = mrCancel;
    }
    // Cleared after a failed run as well, so the record does not go on naming an optional message
    // once its box is gone.
    MessageDlgInfo.OptionalMessage = kNoOptionalMessage;

    // Applies when the window was hidden before the box and is visible now; a window that was
    // already visible is left alone.
    if (appWindow && !appWindowVisible && IsWindowVisible(appWindow))
        ShowWindow(appWindow, SW_HIDE);
    // Called explicitly, ahead of the destructor, so that the hooks below already see the user's
    // own spelling flags.
    restore.Done();
    if (g_messageBoxesHooks.InvalidateUI)
        g_messageBoxesHooks.InvalidateUI();
    // Reached only when the dialog path was taken, with or without an exception. Silent mode, a
    // run without a display and termination all return earlier.
    if (g_messageBoxesHooks.MessageBoxShown)
        g_messageBoxesHooks.MessageBoxShown();
    return result;
}

// These three offer just the OK button, yet the result can still be mrCancel, for instance in
// silent mode.
int ShowInfoMessage(const std::string& text) { return ShowMessageBox(text, mkInformation, ButtonBit(mbOK)); }
int ShowWarningMessage(const std::string& text) { return ShowMessageBox(text, mkWarning, ButtonBit(mbOK)); }
int ShowErrorMessage(const std::string& text) { return ShowMessageBox(text, mkError, ButtonBit(mbOK)); }

// The format is UTF-8 and the inserted text UTF-16; FormatWideText joins them into the UTF-8
// string the boxes expect.
int ShowInfoMessageFmt(const std::string& format, const std::u16string& text) {
    return ShowInfoMessage(FormatWideText(format, text));
}
int ShowWarningMessageFmt(const std::string& format, const std::u16string& text) {
    return ShowWarningMessage(FormatWideText(format, text));
}
int ShowErrorMessageFmt(const std::string& format, const std::u16string& text) {
    return ShowErrorMessage(FormatWideText(format, text));
}

// ---- Optional messages

const TOptionalMessage& OptionalMessage(int index) {
    // Negative and too large numbers get the empty entry, so callers need a single test, on the
    // button mask, for both a bad number and an unused slot.
    if (index < 0 || index >= kOptionalMessageCount)
        return kUnused;
    return kOptionalMessages[index];
}

// The text shown is the caller's, with its placeholders already filled in; the table supplies only
// the buttons. Number 5, an empty slot, is therefore asked as a Yes/No question whose answer is
// not remembered.
int ShowOptionalMessage(const std::string& text, std::uint8_t kind, int index) {
    const TOptionalMessage& entry = OptionalMessage(index);
    if (entry.buttons == 0)  // no such message: ask it as a plain question
        return ShowMessageBox(text, kind, ButtonBit(mbYes) | ButtonBit(mbNo));
    // The cast loses nothing needed here: a nonzero mask proves the number is inside the table.
    g_optionalIndex = static_cast<std::uint8_t>(index);
    struct Reset {
        // ShowMessageBox normally takes the number itself, but its silent and no-display returns
        // happen before that point. Without this reset the number would stick to the next plain
        // box.
        ~Reset() { g_optionalIndex = kNoOptionalMessage; }
    } reset;
    return ShowMessageBox(text, kind, entry.buttons);
}

const std::vector<int>& ListedOptionalMessages() {
    // Gives the order for a list of these messages, so a position here is not a message number:
    // the second place holds message 54. Each table entry with a nonzero mask appears once, and
    // the empty slots 5, 7, 11, 17, 36, 46 and 47 are left out. A new message has to be added by
    // hand.
    static const std::vector<int> order = {0,  54, 3,  4,  1,  2,  6,  53, 25, 24, 23, 18, 8,  15, 51, 32,
                                           38, 45, 16, 35, 9,  10, 12, 33, 22, 19, 37, 14, 29, 30, 31, 39,
                                           40, 41, 48, 49, 50, 26, 27, 28, 13, 21, 20, 44, 42, 34, 43, 52};
    return order;
}

// An empty slot or a number outside the table gives an empty string.
std::string OptionalMessageListText(int index) { return ListForm(OptionalMessage(index).text); }

// ---- The deferred queue

void QueueMessage(const std::string& text, std::uint8_t kind, std::uint16_t buttons, std::uint8_t index) {
    // Silence is judged when the message is queued. One that is already waiting when silent mode
    // starts stays in the queue, and showing it then returns mrCancel.
    if (g_silent)
        return;
    g_queue.push_back({text, kind, buttons, index});
}

// Returns false and leaves the argument untouched when nothing is waiting. The entry is off the
// queue before the caller shows it, so code running inside that box can queue or take messages
// without meeting the same one again.
bool TakeDeferredMessage(TDeferredMessage& message) {
    if (g_queue.empty())
        return false;
    message = std::move(g_queue.front());
    g_queue.pop_front();
    return true;
}

int DeferredMessageCount() { return static_cast<int>(g_queue.size()); }

int ShowDeferredMessage(const TDeferredMessage& message) {
    // With a message number, the buttons stored in the queue are ignored and the table's mask is
    // used, so a remembered answer can apply. Without one, the queued buttons count.
    if (message.index != kNoOptionalMessage)
        return ShowOptionalMessage(message.text, message.kind, message.index);
    return ShowMessageBox(message.text, message.kind, message.buttons);
}

// ---- Program-wide state

void SetSilentMode(bool silent) { g_silent = silent; }
bool SilentMode() { return g_silent; }

// Returns the live record by reference, so whoever installs the hooks assigns its members
// directly. ShowMessageBox looks at them anew on each call.
TMessageBoxHooks& MessageBoxHooks() { return g_messageBoxesHooks; }
// The condition holds once all three hooks are set, although ShowMessageBox itself also works with
// some of them empty.
QUILLORA_SERVICE_PORT(MessageBoxHooks, g_messageBoxesHooks.SetSpellcheckPaused && g_messageBoxesHooks.InvalidateUI &&
                                          g_messageBoxesHooks.MessageBoxShown);

void InstallMessageBoxServices() { SetMessageDlgServices(&g_services); }
// Only withdraws the pointer. The services object is static, so nothing is freed and it can be
// installed again later.
void UninstallMessageBoxServices() { SetMessageDlgServices(nullptr); }
