/*
 * Lets the user tick which questions still appear and choose the answer assumed for the rest,
 * working on a copy of one byte per message. ShowOptionalMessagesDialog copies the caller's bytes
 * in, fills the list, and copies them back only on OK. List rows follow the order of
 * ListedOptionalMessages(), so a row has to be turned into a message number before its byte is
 * touched. A tick change rewrites the selected message's byte and then rebuilds the answer box
 * from it, while a choice in that box rewrites the byte alone.
 */
#include "dialogs/options/OptionalMsg.h"

#include <memory>

#include "dialogs/format/FormatDialog.h"
#include "framework/App.h"
#include "framework/controls/CheckLists.h"
#include "framework/forms/Hints.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"

namespace dialogs {

const TClass TOptionalMsgFormClass{"TOptionalMsgForm", &TStdDlgFormClass, &CreateComponent<TOptionalMsgForm>,
                                   {}, {}, {}};

namespace {

constexpr const char* kAnswerNames[kOptionalAnswerCount] = {"Yes", "No",        "OK",         "Cancel",
                                                            "Abort", "Retry",   "Ignore",     "All",
                                                            "No to All", "Yes to All", "Help"};
// Left out of the answer box, so a hidden message cannot be given this answer there even when its
// buttons include it.
constexpr int kCancelAnswer = 3;
// Top bit of an answer byte: the message is hidden, and the low seven bits index kAnswerNames.
// Hidden with "No" assumed is 0x80 | 1 = 0x81.
constexpr std::uint8_t kHidden = 0x80;

// The buttons mask uses the same numbering as kAnswerNames: a mask of 3 allows answers 0 (Yes) and
// 1 (No).
bool Allows(int message, int answer) { return (OptionalMessage(message).buttons >> answer) & 1; }

// Measures in pixels on a screen DC with the control's own font. The previous font has to be
// selected back before the DC is released.
int TextWidth(TControl* control, const std::u16string& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, control->Font.GetHandle());
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

// The text cut at a word or character so that it fits the width with an ellipsis after it.
std::u16string ShortenToWidth(TControl* control, const std::u16string& text, int width, bool& shortened) {
    shortened = TextWidth(control, text) > width;
    if (!shortened)
        return text;
    // Binary search for the longest prefix that fits together with the ellipsis. Rounding mid up
    // guarantees progress: with low 4 and high 5 it tries 5, where rounding down would try 4 for
    // ever. If no prefix fits, low stays 0 and the ellipsis stands alone.
    std::size_t low = 0, high = text.size();
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (TextWidth(control, text.substr(0, mid) + u"\u2026") <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return text.substr(0, low) + u"\u2026";
}

// The full text of a message for its hint: placeholders as in the list, line breaks kept.
std::string HintText(int message) {
    std::string text = OptionalMessage(message).text;
    // Digits and colons between the percent sign and the letter are skipped, so "%1:s" becomes
    // "###" and "%d" becomes "#". A percent sign that starts no such placeholder is kept, and the
    // search resumes one character later.
    for (std::size_t at = 0; (at = text.find('%', at)) != std::string::npos;) {
        std::size_t end = at + 1;
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ':'))
            ++end;
        if (end < text.size() && (text[end] == 's' || text[end] == 'd')) {
            const char* replacement = text[end] == 's' ? "###" : "#";
            text.replace(at, end + 1 - at, replacement);
            at += std::char_traits<char>::length(replacement);
        } else {
            ++at;
        }
    }
    return text;
}

}  // namespace

// Handlers are attached just to the controls that were found. A missing list or answer box makes
// ShowOptionalMessagesDialog give up; a missing label is tolerated throughout.
void TOptionalMsgForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    ChkLstBx = FindComponentAs<TCheckListBox>(this, "ChkLstBx");
    AnswerCmbBx = FindComponentAs<TComboBox>(this, "AnswerCmbBx");
    AnswerLbl = FindComponentAs<TLabel>(this, "AnswerLbl");
    if (ChkLstBx) {
        ChkLstBx->OnMouseMove = [this](TObject*, TShiftState, int x, int y) { ChkLstBxMouseMove(x, y); };
        ChkLstBx->OnClick = [this](TObject*) { ChkLstBxClick(); };
        ChkLstBx->OnClickCheck = [this](TObject*) { ChkLstBxClickCheck(); };
    }
    if (AnswerCmbBx)
        AnswerCmbBx->OnChange = [this](TObject*) { AnswerCmbBxChange(); };
}

// Needs Answers set and ChkLstBx found beforehand. Resizing pads a short answer vector with zeros,
// which count as shown messages.
void TOptionalMsgForm::Fill() {
    Answers.resize(kOptMsgsSize);
    // Room for text: a list 400 wide with rows 16 high and a scroll bar of 17 leaves 400 - 16 - 17
    // - 10 = 357 pixels.
    const int width = ChkLstBx->Width() - ChkLstBx->ItemHeight() - GetSystemMetrics(SM_CXVSCROLL) - 10;
    Shortened.clear();
    for (int message : ListedOptionalMessages()) {
        bool cut = false;
        const std::u16string text = ShortenToWidth(ChkLstBx, Utf8ToWide(OptionalMessageListText(message)), width, cut);
        // Recorded for uncut entries too, because ChkLstBxMouseMove looks it up by row.
        Shortened.push_back(cut);
        const int row = ChkLstBx->Items.AddWide(text);
        ChkLstBx->SetChecked(row, (Answers[static_cast<std::size_t>(message)] & kHidden) ? clUnchecked : clChecked);
    }
    // The click handler is run directly so that the answer box already matches the first row when
    // the dialog appears.
    ChkLstBx->SetItemIndex(0);
    ChkLstBxClick();
}

void TOptionalMsgForm::ChkLstBxMouseMove(int x, int y) {
    const int row = ChkLstBx->ItemAtPos({x, y});
    const std::vector<int>& listed = ListedOptionalMessages();
    std::string hint;
    if (row >= 0 && row < static_cast<int>(listed.size()) && row < static_cast<int>(Shortened.size()) &&
        Shortened[static_cast<std::size_t>(row)])
        hint = HintText(listed[static_cast<std::size_t>(row)]);
    ShowHintNow(*ChkLstBx, hint, {x, y});
}

// Returns -1 when no listed row is selected; the callers test for that before indexing Answers.
int TOptionalMsgForm::SelectedMessage() const {
    const int row = ChkLstBx->GetItemIndex();
    const std::vector<int>& listed = ListedOptionalMessages();
    return row >= 0 && row < static_cast<int>(listed.size()) ? listed[static_cast<std::size_t>(row)] : -1;
}

// The box is refilled just for a hidden message, otherwise it is merely concealed. answerChoices_
// maps box positions to answer numbers: with OK and Help allowed it holds {2, 10}, so position 1
// means answer 10. A remembered answer that is not offered leaves the box without a selection.
void TOptionalMsgForm::ChkLstBxClick() {
    const int message = SelectedMessage();
    const bool hidden = message >= 0 && (Answers[static_cast<std::size_t>(message)] & kHidden);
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

// Ticking resets the byte to 0 and so forgets the assumed answer. Unticking keeps the low bits if
// the message allows that answer, else takes the first allowed one other than Cancel: byte 0 with
// OK and Cancel buttons becomes 0x80 | 2 = 0x82.
void TOptionalMsgForm::ChkLstBxClickCheck() {
    const int message = SelectedMessage();
    if (message < 0)
        return;
    std::uint8_t& answer = Answers[static_cast<std::size_t>(message)];
    if (ChkLstBx->GetChecked(ChkLstBx->GetItemIndex()) == clChecked) {
        answer = 0;
    } else {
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

// Returns false both on Cancel and when the form lacks its list or answer box; the caller's
// answers are untouched in either case.
bool ShowOptionalMessagesDialog(std::vector<std::uint8_t>& answers) {
    RegisterFormatDialogControls();
    RegisterCheckLists();
    RegisterClass(TOptionalMsgFormClass);
    std::unique_ptr<TOptionalMsgForm> form(CreateForm<TOptionalMsgForm>(nullptr));
    if (!form->ChkLstBx || !form->AnswerCmbBx)
        return false;
    form->Answers = answers;
    form->Fill();
    // Long texts stay readable in their hints.
    const int hideDelay = App ? App->HintHideDelay : 0;
    // This delay belongs to the whole application, so it is put back as soon as the modal run
    // ends; otherwise hints elsewhere would linger ten times as long.
    if (App)
        App->HintHideDelay = hideDelay * 10;
    const bool ok = form->RunModal() == mrOk;
    if (App)
        App->HintHideDelay = hideDelay;
    if (ok)
        answers = form->Answers;
    return ok;
}

}  // namespace dialogs
