/*
 * Reacts to clipboard changes while the program is idle. ChangeMessageReceived, or Watch when no
 * message came, sets a request; RunCheck later opens the clipboard, captures its content, feeds
 * the history and, while collecting is on, lets Collect paste into the Vodedi Daru's document. The
 * request stays set until the clipboard could be opened and its formats were listed or waited for
 * long enough. Watch and ChangeMessageReceived share lastSequence_, which tells an answered change
 * from an unanswered one.
 */
#include "shell/clipboard/ClipboardCollector.h"

#include <algorithm>

#include "commands/CommandPorts.h"
#include "editing/EditingEntry.h"
#include "editing/Paste.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "platform/Clipboard.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/clipboard/ClipboardManager.h"
#include "shell/clipboard/ClippyBank.h"
#include "shell/sound/SoundManager.h"

namespace {

// "Edit" Flags bit: the Vodedi Daru collects plain text.
// "Autocorrect" Flags bit: AutoCorrect as you type.
constexpr std::int32_t kAutocorrectAsYouType = 0x1;
// In the same milliseconds as the now value the caller hands to Watch and WatchdogDueIn.
constexpr ULONGLONG kWatchdogMs = 5000;
// Idle passes a check waits for another program's data to arrive.
constexpr int kEmptyPassLimit = 20;

// The end is offset ParLength - 1 of the last main-story paragraph; with a length of 1 that is
// offset 0.
bool CursorAtEnd(model::TDoc& document) {
    const int last = std::max(document.GetStoryEnd(model::Story::Main), 0);
    return document.cursor.paragraph == last && document.cursor.offset >= document.ParLength(last) - 1;
}

// Sets the selection and the cursor together, so the two agree on the place.
void CollapseTo(model::TDoc& document, const model::DocPosition& at) {
    document.selection->SetSingleRange(at.paragraph, at.offset, at.paragraph, at.offset);
    document.cursor = at;
}

}  // namespace

void TClipboardCollector::RunCheck() {
    if (!checkRequested_)
        return;
    {
        // Another program's data is fetched in the background: the idle pass never waits.
        platform::clipboard::NonBlockingClipboardReads nonBlocking;
        // A wait of 0 means a single try; on failure the request is still set and the next idle
        // pass tries again.
        if (!manager_.Open(0))
            return;
    }
    // Closes the clipboard on every way out below, exceptions included; left open, it would lock
    // out other programs.
    struct CloseAfter {
        TClipboardManager& manager;
        ~CloseAfter() { manager.Close(); }
    } close{manager_};
    // Nothing listed yet may be another program's data still on its way: a few more passes.
    if (manager_.Formats().empty() && ++emptyPasses_ < kEmptyPassLimit)
        return;
    // Empty passes 1 to 19 returned above with the request kept; the 20th gets here and gives up.
    checkRequested_ = false;
    emptyPasses_ = 0;
    if (!manager_.CanPaste())
        return;
    const bool fresh = manager_.CaptureContent();
    if (!fresh)
        return;
    if (Options().EditFlags & option_bits::kEditClipboardHistory) {
        // A failure in the history must not keep the content from being collected below.
        try {
            manager_.AddHistoryItem();
        } catch (...) {
        }
    }
    const bool collecting = commands::Shell().Option(commands::CommandOption::VodediDaruCollects) != 0;
    const bool enabled = !hooks.mainWindowEnabled || hooks.mainWindowEnabled();
    // What came from the Vodedi Daru itself, or from an encrypted document, is not collected.
    if (!collecting || !enabled || manager_.LastCopyFromVodediDaru() || manager_.ContentFromEncryptedDocument())
        return;
    bool collected = false;
    {
        // Silences the sounds of the paste itself; the scope ends before the collected event is
        // played.
        MutedSounds muted;
        collected = Collect();
    }
    if (collected)
        PlayEventSound(kVodediDaruCollectedEvent);
    if (hooks.invalidateUI)
        hooks.invalidateUI();
}

bool TClipboardCollector::Collect() {
    model::TDoc& bank = manager_.GetClippyBank().Document();
    if (hooks.leaveHeaderFooter)
        hooks.leaveHeaderFooter(bank);
    // Answer 2 cancels, 6 moves to the end first, and any other answer pastes where the cursor
    // stands.
    if (!CursorAtEnd(bank)) {
        const int answer = ShowOptionalMessage(OptionalMessage(kVodediDaruWhereToPasteMessage).text, 3,
                                               kVodediDaruWhereToPasteMessage);
        if (answer == 2)
            return false;
        if (answer == 6) {
            const int last = std::max(bank.GetStoryEnd(model::Story::Main), 0);
            CollapseTo(bank, {last, std::max(bank.ParLength(last) - 1, 0)});
        }
    }
    // Starts a new paragraph between clips. Autocorrection as you type is switched off just for
    // this typed Enter, and the user's flags are put back afterwards.
    if (!manager_.GetClippyBank().IsEmpty() && !bank.HasSelection()) {
        const std::int32_t autocorrect = Options().AutocorrectFlags;
        Options().AutocorrectFlags &= ~kAutocorrectAsYouType;
        editing::TypeTextArguments enter;
        enter.text = "\r";
        bank.PerformOperation(editing::EditAction::TypeText, &enter);
        Options().AutocorrectFlags = autocorrect;
    }
    const bool plain = (Options().EditFlags & option_bits::kEditCollectPlainText) != 0;
    if (!plain && hooks.applyTemplateNormal)
        hooks.applyTemplateNormal(bank, manager_.IsPlainText());
    // The paste reads the clipboard the manager holds open.
    editing::PasteClipboard* previous = editing::CurrentPasteClipboard();
    editing::SetPasteClipboard(&manager_);
    editing::PasteArguments paste;
    paste.data.source = editing::PasteSource::Clipboard;
    paste.data.command = plain ? editing::PasteCommand::AsEnvironment : editing::PasteCommand::Paste;
    bank.PerformOperation(editing::EditAction::Paste, &paste);
    editing::SetPasteClipboard(previous);
    return true;
}

void TClipboardCollector::ChangeMessageReceived() {
    awaitingMessage_ = false;
    // Marks the current number as dealt with, so the next Watch does not take the same change for
    // an unanswered one.
    lastSequence_ = GetClipboardSequenceNumber();
    RequestCheck();
}

void TClipboardCollector::Watch(ULONGLONG now) {
    const DWORD sequence = GetClipboardSequenceNumber();
    // The number found at the first look is where the program starts, not a change.
    if (!watching_) {
        watching_ = true;
        lastSequence_ = sequence;
        return;
    }
    // A further change before the time is up starts the five seconds anew.
    if (sequence != lastSequence_) {
        lastSequence_ = sequence;
        sequenceChangedAt_ = now;
        awaitingMessage_ = true;
        return;
    }
    if (awaitingMessage_ && now - sequenceChangedAt_ >= kWatchdogMs) {
        awaitingMessage_ = false;
        if (hooks.rejoinViewerChain)
            hooks.rejoinViewerChain();
        RequestCheck();
    }
}

ULONGLONG TClipboardCollector::WatchdogDueIn(ULONGLONG now) const {
    if (!awaitingMessage_)
        return 0;
    const ULONGLONG waited = now - sequenceChangedAt_;
    // Overdue gives 1, since 0 means that nothing is awaited. After 1200 ms the answer is 3800.
    return waited >= kWatchdogMs ? 1 : kWatchdogMs - waited;
}
