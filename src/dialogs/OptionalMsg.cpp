/*
 * Lets the user choose which optional messages still appear and which answer stands in for a
 * hidden one. One byte per message carries the state: the top bit means hidden and the low seven
 * bits hold the answer's index, so a ticked row is a message that is shown.
 * ShowOptionalMessagesDialog gives the form a copy of these bytes, Fill turns them into ticks, and
 * the click handlers edit the copy and rebuild the answer box. The caller's bytes change only on
 * OK.
 */
#include "dialogs/OptionalMsg.h"

#include <memory>

#include "dialogs/FormatDialog.h"
#include "framework/CheckLists.h"
#include "framework/StdCtrls.h"
#include "shell/MessageBoxes.h"
#include "shell/Options.h"

namespace dialogs {

const TClass TOptionalMsgFormClass{"TOptionalMsgForm", &TStdDlgFormClass, &CreateComponent<TOptionalMsgForm>,
                                   {}, {}, {}};

namespace {

// The position is the bit number in a message's button mask and also the value stored in the low
// seven bits, so the order must not change.
constexpr const char* kAnswerNames[kOptionalAnswerCount] = {"Yes", "No",        "OK",         "Cancel",
                                                            "Abort", "Retry",   "Ignore",     "All",
                                                            "No to All", "Yes to All", "Help"};
constexpr int kCancelAnswer = 3;
constexpr std::uint8_t kHidden = 0x80;

bool Allows(int message, int answer) { return (OptionalMessage(message).buttons >> answer) & 1; }

}  // namespace

void TOptionalMsgForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    ChkLstBx = FindComponentAs<TCheckListBox>(this, "ChkLstBx");
    AnswerCmbBx = FindComponentAs<TComboBox>(this, "AnswerCmbBx");
    AnswerLbl = FindComponentAs<TLabel>(this, "AnswerLbl");
    if (ChkLstBx) {
        ChkLstBx->OnClick = [this](TObject*) { ChkLstBxClick(); };
        ChkLstBx->OnClickCheck = [this](TObject*) { ChkLstBxClickCheck(); };
    }
    if (AnswerCmbBx)
        AnswerCmbBx->OnChange = [this](TObject*) { AnswerCmbBxChange(); };
}

// Resizing first gives messages missing from a shorter saved list a zero byte, which means shown.
// Rows are added in the order of ListedOptionalMessages, which SelectedMessage relies on to turn a
// row back into a message.
void TOptionalMsgForm::Fill() {
    Answers.resize(kOptMsgsSize);
    for (int message : ListedOptionalMessages()) {
        const int row = ChkLstBx->Items.Add(OptionalMessageListText(message));
        ChkLstBx->SetChecked(row, (Answers[static_cast<std::size_t>(message)] & kHidden) ? clUnchecked : clChecked);
    }
    ChkLstBx->SetItemIndex(0);
    ChkLstBxClick();
}

int TOptionalMsgForm::SelectedMessage() const {
    const int row = ChkLstBx->GetItemIndex();
    const std::vector<int>& listed = ListedOptionalMessages();
    return row >= 0 && row < static_cast<int>(listed.size()) ? listed[static_cast<std::size_t>(row)] : -1;
}

void TOptionalMsgForm::ChkLstBxClick() {
    const int message = SelectedMessage();
    const bool hidden = message >= 0 && (Answers[static_cast<std::size_t>(message)] & kHidden);
    // answerChoices_ maps each combo row to its answer index, as Cancel and answers without a
    // button are left out. With buttons 0x0B (Yes, No, Cancel) and byte 0x81, the choices are {0,
    // 1} and row 1, "No", is selected. A remembered answer that is not offered leaves no row
    // selected.
    if (hidden && AnswerCmbBx) {
        AnswerCmbBx->Items.Clear();
        answerChoices_.clear();
        const int remembered = Answers[static_cast<std::size_t>(message)] & 0x7F;
        int selected = -1;
        for (int answer = 0; answer < kOptionalAnswerCount; ++answer)
            if (answer != kCancelAnswer && Allows(message, answer)) {
                if (answer == remembered)
                    selected = static_cast<int>(answerChoices_.size());
                answerChoices_.push_back(answer);
                AnswerCmbBx->Items.Add(kAnswerNames[answer]);
            }
        AnswerCmbBx->SetItemIndex(selected);
    }
    if (AnswerCmbBx)
        AnswerCmbBx->SetVisible(hidden);
    if (AnswerLbl)
        AnswerLbl->SetVisible(hidden);
}

void TOptionalMsgForm::ChkLstBxClickCheck() {
    const int message = SelectedMessage();
    if (message < 0)
        return;
    std::uint8_t& answer = Answers[static_cast<std::size_t>(message)];
    if (ChkLstBx->GetChecked(ChkLstBx->GetItemIndex()) == clChecked) {
        answer = 0;
    } else {
        // A hidden message needs an answer it can give, so one that is not allowed is replaced by
        // the first allowed answer except Cancel. For a message with only OK (mask 4), byte 0
        // becomes 0x82.
        int kept = answer & 0x7F;
        if (!Allows(message, kept) || kept == kCancelAnswer)
            for (int candidate = 0; candidate < kOptionalAnswerCount; ++candidate)
                if (candidate != kCancelAnswer && Allows(message, candidate)) {
                    kept = candidate;
                    break;
                }
        answer = static_cast<std::uint8_t>(kHidden | kept);
    }
    ChkLstBxClick();
}

void TOptionalMsgForm::AnswerCmbBxChange() {
    const int message = SelectedMessage();
    const int choice = AnswerCmbBx->GetItemIndex();
    if (message < 0 || choice < 0 || choice >= static_cast<int>(answerChoices_.size()))
        return;
    Answers[static_cast<std::size_t>(message)] =
        static_cast<std::uint8_t>(kHidden | answerChoices_[static_cast<std::size_t>(choice)]);
}

bool ShowOptionalMessagesDialog(std::vector<std::uint8_t>& answers) {
    RegisterFormatDialogControls();
    RegisterCheckLists();
    RegisterClass(TOptionalMsgFormClass);
    std::unique_ptr<TOptionalMsgForm> form(CreateForm<TOptionalMsgForm>(nullptr));
    if (!form->ChkLstBx || !form->AnswerCmbBx)
        return false;
    form->Answers = answers;
    form->Fill();
    const bool ok = form->RunModal() == mrOk;
    if (ok)
        answers = form->Answers;
    return ok;
}

}  // namespace dialogs
