// "Optional Messages": which numbered questions are shown, and the answer assumed for those that
// are not.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/forms/BaseForms.h"

class TCheckListBox;
class TComboBox;
class TLabel;

namespace dialogs {

extern const TClass TOptionalMsgFormClass;

// The answers of the optional messages by index: 0 Yes, 1 No, 2 OK, 3 Cancel, 4 Abort, 5 Retry,
// 6 Ignore, 7 All, 8 No to All, 9 Yes to All, 10 Help.
inline constexpr int kOptionalAnswerCount = 11;

class TOptionalMsgForm : public TStdDlgForm {
public:
    explicit TOptionalMsgForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TOptionalMsgFormClass; }

    void Fill();
    void ChkLstBxClick();
    void ChkLstBxClickCheck();
    void AnswerCmbBxChange();
    // Over an entry shortened to fit, the hint is the message's whole text.
    void ChkLstBxMouseMove(int x, int y);

    std::vector<std::uint8_t> Answers;
    // Entries cut with an ellipsis to fit the list, by row.
    std::vector<bool> Shortened;
    TCheckListBox* ChkLstBx = nullptr;
    TComboBox* AnswerCmbBx = nullptr;
    TLabel* AnswerLbl = nullptr;

protected:
    void ResourcesRead() override;

private:
    int SelectedMessage() const;
    std::vector<int> answerChoices_;
};

// Runs the dialog on the answers (one byte per message); OK writes them back.
bool ShowOptionalMessagesDialog(std::vector<std::uint8_t>& answers);

}  // namespace dialogs
