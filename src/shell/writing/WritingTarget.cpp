// The writing target: the per-document state, its counting, its panel and its dialog.
#include "shell/writing/WritingTarget.h"

#include <algorithm>
#include <memory>

#include "framework/App.h"
#include "framework/Format.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "editing/UndoHistory.h"
#include "model/Document.h"
#include "model/ParStatistics.h"
#include "shell/documents/DocDisp.h"
#include "shell/settings/Options.h"
#include "shell/sound/SoundManager.h"

const TClass TTargetFormClass{"TTargetForm", &TStdDlgFormClass, &CreateComponent<TTargetForm>, {}, {}, {}};

// Returns a copy, so a caller can hold the state from before an update and compare it with the
// state afterwards.
TWritingTarget WritingTargetOf(const model::TDoc& document) { return document.writingTarget; }

std::int32_t CountForWritingTarget(model::TDoc& document, int kind) {
    model::DocStatistics record;
    model::StatisticsCounter counter(document, record);
    // Paragraph numbers run on through the stories, so one loop from 0 to the end of the endnotes
    // covers them. Every call walks the whole range, which is why the idle pass limits how often
    // it counts.
    const int last = document.GetStoryEnd(model::Story::Endnotes);
    for (int paragraph = 0; paragraph <= last; ++paragraph)
        model::CountStatisticsStretch(counter, paragraph, 0, document.ParLength(paragraph));
    switch (kind) {
    case kTargetCharsWithoutSpaces:
        return record.charactersWithoutSpaces;
    case kTargetCharsWithSpaces:
        return record.characters;
    default:
        // With QuickStatistics on, the word count comes from the record; otherwise it is half the
        // number of entries in the counter's word list.
        return document.Switch(model::DocSwitch::QuickStatistics) ? record.words
                                                                  : static_cast<std::int32_t>(counter.words.size() / 2);
    }
}

void SetWritingTarget(model::TDoc& document, bool on, std::int32_t amount, int kind) {
    if (!on) {
        RemoveWritingTarget(document);
        return;
    }
    amount = std::clamp(amount, kMinWritingTarget, kMaxWritingTarget);
    kind = std::clamp(kind, 0, 2);
    TWritingTarget& target = document.writingTarget;
    // A baseline is only comparable with counts of the same kind, so a change of kind needs a new
    // one. If just the amount changes, the baseline stays and the text added so far still counts:
    // with a baseline of 100 and a count of 130, raising the target from 50 to 200 leaves the
    // progress at 30.
    if (!target.Set() || target.kind != kind || target.baseline < 0) {
        target.kind = static_cast<std::uint8_t>(kind);
        target.progress = 0;
        target.baseline = CountForWritingTarget(document, kind);
    } else if (target.Reached()) {
        target.progress = 0;  // counted again at the next idle pass
    }
    target.amount = amount;
    Options().WritingTarget = amount;
    Options().WritingTargetType = kind;
}

void RemoveWritingTarget(model::TDoc& document) { document.writingTarget = TWritingTarget{}; }

bool UpdateWritingTarget(model::TDoc& document) {
    TWritingTarget& target = document.writingTarget;
    // A reached target is left alone until it is set again or removed, so the sound is not
    // repeated on later passes.
    if (!target.Set() || target.Reached())
        return false;
    // A target read from a file without its baseline counts from the text as it was opened.
    if (target.baseline < 0)
        target.baseline = CountForWritingTarget(document, target.kind);
    // Negative when more text was removed than added since the baseline; the panel relies on that
    // sign for its note. With a baseline of 500 and a count of 480 the progress is -20.
    const std::int64_t progress =
        static_cast<std::int64_t>(CountForWritingTarget(document, target.kind)) - target.baseline;
    if (progress >= target.amount) {
        target.progress = kWritingTargetReached;
        PlayEventSound(kWritingTargetEvent);
        return true;
    }
    target.progress = static_cast<std::int32_t>(progress);
    return false;
}

namespace {

// What the last count was made for: the document, its text (by its place in the undo history)
// and its target. The same again needs no count.
struct CountKey {
    std::uint32_t document = 0;
    std::uint64_t edits = 0;
    std::int32_t amount = 0, baseline = 0;
    std::uint8_t kind = 0;
    bool operator==(const CountKey&) const = default;
};
CountKey lastKey;
unsigned long long lastCount = 0;

}  // namespace

// Clears the key only if it belongs to this document. Left in place, it would make a later
// document with the same serial number and matching state look already counted.
void ForgetWritingTarget(const model::TDoc& document) {
    if (document.serialNumber == lastKey.document)
        lastKey = CountKey{};
}

bool WritingTargetIdle(model::TDoc& document, unsigned long long now) {
    const TWritingTarget before = WritingTargetOf(document);
    if (!before.Set() || before.Reached())
        return false;
    // The half-second limit holds only for the document counted last, so switching to another one
    // counts at once. The key is not updated here, so an edit made in the meantime is still
    // noticed by a later pass.
    if (document.serialNumber == lastKey.document && now - lastCount < 500)
        return false;
    // The target's amount, baseline and kind are part of the key because a change in the dialog
    // can require a new count without any edit to the text.
    const CountKey key{document.serialNumber, editing::EditStateKey(document), before.amount, before.baseline, before.kind};
    if (key == lastKey)
        return false;
    lastKey = key;
    lastCount = now;
    const bool reached = UpdateWritingTarget(document);
    // Progress is compared with the copy taken at the top, so an edit that leaves the count
    // unchanged causes no refresh.
    return reached || WritingTargetOf(document).progress != before.progress;
}

TWritingTargetPanel WritingTargetPanel(const TWritingTarget& target) {
    TWritingTargetPanel panel;
    if (!target.Set())
        return panel;
    panel.reached = target.Reached();
    // A reached target holds a marker instead of a real count, so the amount itself is shown;
    // negative progress shows as 0.
    const std::int32_t shown = panel.reached ? target.amount : std::max(target.progress, 0);
    const char* format = target.kind == kTargetWords ? "   %d of %d words   " : "   %d of %d chars   ";
    panel.text = Utf8ToWide(FormatArgs(format, shown, target.amount));
    // 250 of 1,000 gives 250, a quarter of the panel. The product is formed in 64 bits so that it
    // cannot overflow before the division.
    panel.fillPerMille =
        panel.reached ? 1000 : static_cast<int>(static_cast<std::int64_t>(shown) * 1000 / target.amount);
    panel.removedMore = !panel.reached && target.progress < 0;
    if (panel.removedMore)
        panel.hint = u"\r\rNote: after setting the writing target, you removed more text than added.";
    return panel;
}

// --- the dialog --------------------------------------------------------------------------------

void TTargetForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    SetHelpTopic(20030);
    // The controls are looked up by name in the loaded form, and the other methods check these
    // pointers for null before using them.
    ChkBx = FindComponentAs<TCheckBox>(this, "ChkBx");
    Edt = FindComponentAs<TUpDownEdit>(this, "Edt");
    CmbBx = FindComponentAs<TComboBox>(this, "CmbBx");
    if (ChkBx)
        ChkBx->OnClick = [this](TObject*) { ChkBxClick(); };
}

void TTargetForm::ChkBxClick() {
    if (!ChkBx)
        return;
    const bool on = ChkBx->Checked();
    if (Edt)
        Edt->SetEnabled(on);
    if (CmbBx)
        CmbBx->SetEnabled(on);
}

void TTargetForm::Start(const model::TDoc& document) {
    if (!ChkBx || !Edt || !CmbBx)
        return;
    const TWritingTarget target = WritingTargetOf(document);
    ChkBx->SetChecked(target.Set());
    Edt->SetValue(target.Set() ? target.amount : std::clamp(Options().WritingTarget, kMinWritingTarget, kMaxWritingTarget));
    CmbBx->SetItemIndex(target.Set() ? target.kind : std::clamp(Options().WritingTargetType, 0, 2));
    // Called directly so that the amount and kind boxes start out enabled or disabled to match the
    // check box just set.
    ChkBxClick();
}

bool TTargetForm::OkAccepted() {
    // A checked box needs an amount the edit accepts (it says why when it does not).
    return !ChkBx || !ChkBx->Checked() || (Edt && Edt->Validate());
}

bool ShowWritingTargetDialog(model::TDoc& document) {
    RegisterStdControls();
    RegisterNumEdits();
    RegisterClass(TTargetFormClass);
    // Removed before the dialog is filled, so the box starts unchecked with the remembered amount
    // and kind, and OK with the box checked counts from the present text. The removal stands even
    // if the dialog is then cancelled.
    if (WritingTargetOf(document).Reached())
        RemoveWritingTarget(document);
    std::unique_ptr<TTargetForm> dialog(CreateForm<TTargetForm>(nullptr));
    dialog->Start(document);
    if (dialog->RunModal() != mrOk)
        return false;
    // A missing check box counts as unchecked and so removes the target. The other fallbacks are
    // an amount of 0, which SetWritingTarget raises to the minimum of 10, and words as the kind.
    SetWritingTarget(document, dialog->ChkBx && dialog->ChkBx->Checked(), dialog->Edt ? dialog->Edt->Value() : 0,
                     dialog->CmbBx ? dialog->CmbBx->GetItemIndex() : kTargetWords);
    return true;
}

// The dispatcher is checked first, so that no active document is asked for before it exists.
bool ShowWritingTargetDialog() {
    model::TDoc* document = DocDispatcherExists() ? ActiveDocument() : nullptr;
    return document && ShowWritingTargetDialog(*document);
}
